// One transmission of the log: speaker, NAC, duration, zone and channel, and a Join button for
// channels other than the joined one. The panel's entry joins through the core; the popout
// page's entry hands the join to the main page.
import { Show } from 'solid-js';
import { joinChannel } from '../../core/actions/channels';
import type { TransmissionRecord } from '../../core/records';
import { dispatchState } from '../../core/state';
import { cn } from '../cn';
import { isLive } from './filterTransmissions';
import { formatTxDuration } from './formatTxDuration';

interface EntryViewProps {
  entry: TransmissionRecord;
  now: number;
  currentChannel: string;
  onJoin: (frequency: string) => void;
}

function TxLogEntryView(props: EntryViewProps) {
  const live = () => isLive(props.entry);
  return (
    <div
      data-txlog-entry={props.entry.id}
      data-live={live() ? 'true' : 'false'}
      class={cn(
        'rounded-md border px-2.5 py-1.5 text-xs',
        live()
          ? 'border-[var(--accent-raw)]/40 bg-[var(--accent-raw)]/10'
          : 'border-[var(--border)] bg-[var(--bg-secondary)]',
      )}
    >
      <div class="flex items-center gap-1.5">
        <Show when={live()}>
          <span class="size-1.5 shrink-0 animate-pulse rounded-full bg-[var(--accent-raw)]" aria-hidden="true" />
        </Show>
        <span class={cn('truncate font-bold', live() ? 'text-[var(--accent-raw)]' : 'text-[var(--text-primary)]')}>
          {props.entry.speakerName}
        </span>
        <Show when={props.entry.nacId}>
          <span class="shrink-0 text-[var(--text-secondary)]">{props.entry.nacId}</span>
        </Show>
        <span
          data-txlog-duration=""
          class={cn('ml-auto shrink-0 font-mono tabular-nums', live() ? 'text-[var(--accent-raw)]' : 'text-[var(--text-secondary)]')}
        >
          {formatTxDuration(props.entry.startTime, props.entry.endTime, props.now)}
        </span>
      </div>
      <div class="mt-0.5 flex items-center gap-1.5 pl-3 text-[var(--text-secondary)]">
        <span class="min-w-0 truncate">
          {props.entry.zoneName ? `${props.entry.zoneName} / ` : ''}
          {props.entry.channelName}
        </span>
        <Show when={props.entry.frequency !== props.currentChannel}>
          <button
            type="button"
            title={`Join ${props.entry.channelName}`}
            aria-label={`Join ${props.entry.channelName}`}
            class="ml-auto shrink-0 rounded-sm border border-[var(--border)] px-1.5 text-[10px] font-medium text-[var(--text-secondary)] hover:border-[var(--accent-raw)] hover:text-[var(--accent-raw)]"
            onClick={(event) => {
              event.stopPropagation();
              props.onJoin(props.entry.frequency);
            }}
          >
            Join
          </button>
        </Show>
      </div>
    </div>
  );
}

export function TxLogEntry(props: { entry: TransmissionRecord; now: number; onJoin?: (frequency: string) => void }) {
  return (
    <TxLogEntryView
      entry={props.entry}
      now={props.now}
      currentChannel={dispatchState.currentChannel}
      onJoin={(frequency) => (props.onJoin ? props.onJoin(frequency) : joinChannel(frequency))}
    />
  );
}

export function TxLogPopoutEntry(props: {
  entry: TransmissionRecord;
  now: number;
  currentChannel: string;
  onJoin: (frequency: string) => void;
}) {
  return <TxLogEntryView entry={props.entry} now={props.now} currentChannel={props.currentChannel} onJoin={props.onJoin} />;
}
