// Stand-in for the transmission-log column: the column's shell only, so the board can place it.
// The full panel (entries, filter, pop-out) replaces this file.
import { dispatchState } from '../../core/state';

export function TxLogPanel() {
  return (
    <aside
      class="txlog-panel flex h-full flex-col overflow-hidden border-r border-[var(--border)] bg-[var(--bg-secondary)] transition-all duration-300"
      style={dispatchState.transmissionLogCollapsed ? { flex: '0 0 auto', width: '40px' } : { flex: '0 0 280px', 'min-width': '280px', 'max-width': '280px' }}
      aria-label="TX Log"
    >
      <div class="px-3 py-2 text-sm font-semibold text-[var(--text-primary)]">TX Log</div>
    </aside>
  );
}
