// The page of the desktop host's TX-log window: a copy of the main page's log, kept up to date
// over the "txlog" channel. Clearing empties only this copy; Join asks the main page to join.
import { createSignal, For, onCleanup, onMount, Show } from 'solid-js';
import type { TransmissionRecord } from '../../core/records';
import { createNow, txLogClockMs } from './createNow';
import { countLive } from './filterTransmissions';
import { TxLogPopoutEntry } from './TxLogEntry';
import { ClearLogButton, EmptyLogText, LiveBadge, TxLogTitle } from './TxLogHeader';
import { messageType, readSyncPayload, txlogChannelName, type TxLogMessage } from './txlogChannel';

export function TxLogPopoutPage() {
  const [transmissions, setTransmissions] = createSignal<TransmissionRecord[]>([]);
  const [currentChannel, setCurrentChannel] = createSignal('');
  const now = createNow(txLogClockMs);
  let channel: BroadcastChannel | undefined;
  const post = (message: TxLogMessage) => channel?.postMessage(message);
  const announceClosing = () => post({ type: 'popout-closed' });

  onMount(() => {
    channel = new BroadcastChannel(txlogChannelName);
    channel.onmessage = (event: MessageEvent) => {
      if (messageType(event.data) !== 'sync') return;
      const sync = readSyncPayload((event.data as { payload?: unknown }).payload);
      if (typeof sync === 'string') {
        console.warn(`[txlog] Ignoring a sync message: ${sync}`);
        return;
      }
      setTransmissions(sync.transmissions);
      setCurrentChannel(sync.currentChannel);
      if (sync.theme !== '') document.documentElement.setAttribute('data-theme', sync.theme);
    };
    post({ type: 'popout-ready' });
    window.addEventListener('beforeunload', announceClosing);
  });

  onCleanup(() => {
    window.removeEventListener('beforeunload', announceClosing);
    channel?.close();
  });

  return (
    <div class="txlog-popout flex h-screen flex-col bg-[var(--bg-primary)] text-[var(--text-primary)]">
      <div class="flex items-center gap-2 border-b border-[var(--border)] px-3 py-2">
        <TxLogTitle />
        <LiveBadge count={countLive(transmissions())} />
        <span class="ml-auto" />
        <ClearLogButton onClear={() => setTransmissions([])} />
      </div>
      <div class="flex min-h-0 flex-1 flex-col gap-1.5 overflow-y-auto p-2">
        <Show when={transmissions().length > 0} fallback={<EmptyLogText>Waiting for transmissions...</EmptyLogText>}>
          <For each={transmissions()}>
            {(entry) => (
              <TxLogPopoutEntry
                entry={entry}
                now={now()}
                currentChannel={currentChannel()}
                onJoin={(frequency) => post({ type: 'join-channel', payload: { frequency } })}
              />
            )}
          </For>
        </Show>
      </div>
    </div>
  );
}
