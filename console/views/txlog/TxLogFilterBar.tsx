// The log's three filters; the chosen one is kept with the settings.
import { For } from 'solid-js';
import { updateSettings } from '../../core/actions/settings';
import type { TransmissionLogFilter } from '../../core/records';
import { dispatchState } from '../../core/state';
import { cn } from '../cn';

const filters: Array<{ label: string; value: TransmissionLogFilter; tooltip: string }> = [
  { label: 'All', value: 'all', tooltip: 'Show transmissions from all channels' },
  { label: 'Monitored', value: 'monitored', tooltip: 'Show current channel + scanned channels' },
  { label: 'Channel', value: 'current', tooltip: 'Show current channel only' },
];

export function TxLogFilterBar() {
  return (
    <div class="flex gap-1 border-b border-[var(--border)] px-2 py-1.5" role="group" aria-label="Transmission filter">
      <For each={filters}>
        {(filter) => {
          const chosen = () => dispatchState.settings.transmissionLogFilter === filter.value;
          return (
            <button
              type="button"
              title={filter.tooltip}
              aria-pressed={chosen()}
              class={cn(
                'flex-1 rounded-sm px-2 py-0.5 text-[11px] font-medium transition-colors',
                chosen()
                  ? 'bg-[var(--accent-raw)] text-white'
                  : 'text-[var(--text-secondary)] hover:bg-[var(--bg-hover)] hover:text-[var(--text-primary)]',
              )}
              onClick={() => updateSettings({ transmissionLogFilter: filter.value })}
            >
              {filter.label}
            </button>
          );
        }}
      </For>
    </div>
  );
}
