// Holds the board's place until the header and the zones board arrive: the transmission-log
// column, which the board renders as its first column, and the header's settings button.
import Settings from 'lucide-solid/icons/settings';
import { Show } from 'solid-js';
import { openSettings } from '../core/actions/settings';
import { dispatchState } from '../core/state';
import { TxLogPanel } from './txlog/TxLogPanel';

export function BoardStandIn() {
  return (
    <div
      class="flex h-full gap-3 p-3"
      data-board-zones={dispatchState.zoneCount}
      data-board-channels={dispatchState.channelCount}
    >
      <Show when={dispatchState.settings.transmissionLogEnabled}>
        <TxLogPanel />
      </Show>
      <button
        type="button"
        title="Settings"
        aria-label="Settings"
        class="self-start rounded-md p-1.5 text-[var(--text-secondary)] hover:bg-[var(--bg-hover)]"
        onClick={openSettings}
      >
        <Settings class="size-5" aria-hidden="true" />
      </button>
    </div>
  );
}
