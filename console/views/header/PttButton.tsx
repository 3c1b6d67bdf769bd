// The main push-to-talk button: transmits on the joined channel while held down.
import Mic from 'lucide-solid/icons/mic';
import { startPtt, stopPtt } from '../../core/actions/ptt';
import { dispatchState } from '../../core/state';
import { cn } from '../cn';
import { holdKeyStarts, isHoldKey } from '../holdKeys';
import { pttTooltip } from './headerLooks';
import './header.css';

const touchHoldClass = 'ptt-active-mobile';

export function PttButton() {
  return (
    <button
      type="button"
      class={cn(
        'inline-flex shrink-0 items-center gap-1.5 rounded-md px-3 py-1.5 text-xs font-semibold text-white select-none transition-colors',
        'focus-visible:ring-2 focus-visible:ring-[var(--ring)] focus-visible:ring-offset-2 focus-visible:ring-offset-[var(--bg-secondary)] focus-visible:outline-none',
        dispatchState.pttActive
          ? 'ptt-transmitting bg-[#ef4444] shadow-[0_0_12px_color-mix(in_srgb,#ef4444_50%,transparent)]'
          : 'bg-[var(--accent-raw)] shadow-[0_0_12px_color-mix(in_srgb,var(--accent-raw)_40%,transparent)]',
      )}
      title={pttTooltip(dispatchState.settings)}
      aria-pressed={dispatchState.pttActive}
      onMouseDown={() => startPtt()}
      onMouseUp={() => stopPtt()}
      onMouseLeave={() => stopPtt()}
      onTouchStart={(e) => {
        e.preventDefault();
        document.body.classList.add(touchHoldClass);
        startPtt();
      }}
      onTouchEnd={(e) => {
        e.preventDefault();
        document.body.classList.remove(touchHoldClass);
        stopPtt();
      }}
      onKeyDown={(e) => {
        if (holdKeyStarts(e)) startPtt();
      }}
      onKeyUp={(e) => {
        if (isHoldKey(e)) stopPtt();
      }}
      onBlur={() => {
        if (dispatchState.pttActive) stopPtt();
      }}
    >
      <Mic class="size-3.5" aria-hidden="true" />
      PTT
    </button>
  );
}
