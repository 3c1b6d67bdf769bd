// The zones board: the transmission-log column, then one column per zone, side by side.
import { For, Show } from 'solid-js';
import { dispatchState } from '../../core/state';
import { TxLogPanel } from '../txlog/TxLogPanel';
import './board.css';
import { columnsBuiltAtOnce } from './buildLater';
import { ZoneColumn } from './ZoneColumn';

export function ZonesView() {
  const atOnce = columnsBuiltAtOnce();
  return (
    <Show when={dispatchState.zones.length > 0} fallback={<NoZones />}>
      <div class="zones-board flex h-full min-w-full" data-board-zones={dispatchState.zoneCount} data-board-channels={dispatchState.channelCount}>
        <Show when={dispatchState.settings.transmissionLogEnabled}>
          <TxLogPanel />
        </Show>
        <For each={dispatchState.zones}>
          {(zone, index) => <ZoneColumn zone={zone} last={index() === dispatchState.zones.length - 1} buildCardsLater={index() >= atOnce} />}
        </For>
      </div>
    </Show>
  );
}

function NoZones() {
  return (
    <div class="flex h-full items-center justify-center p-8" data-board-zones="0">
      <div class="rounded-lg border border-[var(--border)] bg-[var(--bg-secondary)] p-6 text-center text-[var(--text-secondary)]">
        No zones configured — add zones in your <code class="text-[var(--text-primary)]">config.lua</code> or via the in-game admin panel.
      </div>
    </div>
  );
}
