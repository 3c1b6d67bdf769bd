// The log's column on the zones board: expanded, folded to a strip, or torn off into a window.
import ExternalLink from 'lucide-solid/icons/external-link';
import { createSignal, Show } from 'solid-js';
import { toggleTransmissionLog } from '../../core/collapseState';
import { clearTransmissions } from '../../core/actions/settings';
import { dispatchState } from '../../core/state';
import { cn } from '../cn';
import { createNow, txLogClockMs } from './createNow';
import { countLive, filterTransmissions } from './filterTransmissions';
import { TxLogFilterBar } from './TxLogFilterBar';
import { ClearLogButton, HeaderIconButton, LiveBadge, TxLogTitle } from './TxLogHeader';
import { TxLogEntries, TxLogList } from './TxLogList';
import { TxLogPopoutWindow } from './TxLogPopoutWindow';

export function TxLogPanel() {
  const [poppedOut, setPoppedOut] = createSignal(false);
  const now = createNow(txLogClockMs);
  const shown = () => filterTransmissions();
  const live = () => countLive(shown());
  const collapsed = () => dispatchState.transmissionLogCollapsed;
  // The strip or the header's toggle, whichever is shown: the focus moves from one to the other.
  let foldToggle: HTMLButtonElement | undefined;
  const toggle = () => {
    const hadFocus = foldToggle !== undefined && document.activeElement === foldToggle;
    toggleTransmissionLog();
    if (hadFocus) foldToggle?.focus();
  };

  return (
    <Show
      when={!poppedOut()}
      fallback={
        <TxLogPopoutWindow title="TX Log" width={360} height={700} onClose={() => setPoppedOut(false)}>
          <TxLogList popout />
        </TxLogPopoutWindow>
      }
    >
      <section
        data-txlog-panel={collapsed() ? 'collapsed' : 'expanded'}
        aria-label="TX Log"
        class="flex h-full flex-col overflow-hidden rounded-md border border-[var(--border)] bg-[var(--bg-primary)]"
        style={{
          transition: 'all 0.3s ease',
          ...(collapsed()
            ? { flex: '0 0 auto', width: '40px' }
            : { flex: '0 0 280px', 'min-width': '280px', 'max-width': '280px' }),
        }}
      >
        <Show
          when={!collapsed()}
          fallback={
            <button
              type="button"
              title="Expand TX Log"
              aria-label="Expand TX Log"
              class={cn(
                'flex min-h-[200px] w-full flex-col items-center gap-2 py-3 text-xs font-semibold text-[var(--text-secondary)] hover:bg-[var(--bg-hover)]',
                live() > 0 && 'bg-[var(--accent-raw)]/10 text-[var(--accent-raw)]',
              )}
              ref={(el) => (foldToggle = el)}
              onClick={toggle}
            >
              <span style={{ 'writing-mode': 'vertical-rl' }}>TX</span>
              <Show when={live() > 0}>
                <span
                  data-txlog-live-dot=""
                  class="size-2 animate-pulse rounded-full bg-[var(--accent-raw)] shadow-[0_0_6px_var(--accent-raw)]"
                  aria-label={`${live()} live`}
                />
              </Show>
            </button>
          }
        >
          <div
            class="flex cursor-pointer select-none items-center gap-2 border-b border-[var(--border)] px-3 py-2 hover:bg-[var(--bg-hover)]"
            onClick={toggle}
          >
            {/* The keyboard's way to the fold; its click reaches the header like any press on it. */}
            <button
              ref={(el) => (foldToggle = el)}
              type="button"
              data-txlog-fold=""
              aria-expanded="true"
              title="Collapse TX Log"
              class="flex min-w-0 flex-1 cursor-pointer items-center gap-2 rounded-sm text-left focus-visible:outline-none focus-visible:ring-2 focus-visible:ring-[var(--ring)]"
            >
              <TxLogTitle />
              <LiveBadge count={live()} />
            </button>
            <HeaderIconButton title="Pop out TX Log" onClick={() => setPoppedOut(true)}>
              <ExternalLink class="size-3.5" aria-hidden="true" />
            </HeaderIconButton>
            <ClearLogButton onClear={clearTransmissions} />
            <span class="text-[10px] text-[var(--text-secondary)]" aria-hidden="true">
              {'\u25C4'}
            </span>
          </div>
          <TxLogFilterBar />
          <TxLogEntries records={shown()} now={now()} />
        </Show>
      </section>
    </Show>
  );
}
