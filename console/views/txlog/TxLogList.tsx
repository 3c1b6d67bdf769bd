// The log as shown in a picture-in-picture or popup window: header, filters and entries, on the
// same store as the main page.
import { For, Show } from 'solid-js';
import { clearTransmissions } from '../../core/actions/settings';
import { cn } from '../cn';
import { createNow, txLogClockMs } from './createNow';
import { countLive, filterTransmissions } from './filterTransmissions';
import { TxLogEntry } from './TxLogEntry';
import { TxLogFilterBar } from './TxLogFilterBar';
import { ClearLogButton, EmptyLogText, LiveBadge, TxLogTitle } from './TxLogHeader';

export function TxLogList(props: { popout?: boolean }) {
  const now = createNow(txLogClockMs);
  const shown = () => filterTransmissions();
  return (
    <div
      data-txlog-list=""
      class={cn('flex min-h-0 flex-col', props.popout && 'h-screen bg-[var(--bg-primary)] text-[var(--text-primary)]')}
    >
      <div class="flex items-center gap-2 border-b border-[var(--border)] px-3 py-2">
        <TxLogTitle />
        <LiveBadge count={countLive(shown())} />
        <span class="ml-auto" />
        <ClearLogButton onClear={clearTransmissions} />
      </div>
      <TxLogFilterBar />
      <TxLogEntries records={shown()} now={now()} />
    </div>
  );
}

/** The scrolling list of entries, or the empty text. */
export function TxLogEntries(props: { records: ReturnType<typeof filterTransmissions>; now: number }) {
  return (
    <div class="flex min-h-0 flex-1 flex-col gap-1.5 overflow-y-auto p-2">
      <Show when={props.records.length > 0} fallback={<EmptyLogText>No transmissions yet</EmptyLogText>}>
        <For each={props.records}>{(entry) => <TxLogEntry entry={entry} now={props.now} />}</For>
      </Show>
    </div>
  );
}
