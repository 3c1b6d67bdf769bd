// The main push-to-talk button: transmits on the joined channel while held down.
import Mic from 'lucide-solid/icons/mic';
import { createEffect } from 'solid-js';
import { startPtt, stopPtt } from '../../core/actions/ptt';
import { dispatchState } from '../../core/state';
import { cn } from '../cn';
import { holdKeyStarts, isHoldKey } from '../holdKeys';
import { createTouchHold } from '../createTouchHold';
import { pttTooltip } from './headerLooks';
import './header.css';

const touchHoldClass = 'ptt-active-mobile';

/** What holds the transmission this button keyed: its release ends it, and nothing else of the button does. */
type HeldBy = 'mouse' | 'touch' | 'key';

export function PttButton() {
  // A transmission keyed elsewhere (the push-to-talk key, a mouse button) is not the button's to end.
  let heldBy: HeldBy | undefined;
  createEffect(() => {
    if (!dispatchState.pttActive) heldBy = undefined;
  });
  const press = (by: HeldBy) => {
    if (dispatchState.pttActive) return;
    startPtt();
    if (dispatchState.pttActive) heldBy = by;
  };
  /** Without `by`, whatever holds it (the button losing the focus). */
  const release = (by?: HeldBy) => {
    if (heldBy === undefined || (by !== undefined && by !== heldBy)) return;
    heldBy = undefined;
    stopPtt();
  };
  const touch = createTouchHold(
    () => {
      document.body.classList.add(touchHoldClass);
      press('touch');
    },
    () => {
      document.body.classList.remove(touchHoldClass);
      release('touch');
    },
  );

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
      onMouseDown={() => press('mouse')}
      onMouseUp={() => release('mouse')}
      onMouseLeave={() => release('mouse')}
      on:touchstart={touch.start}
      on:touchend={touch.end}
      on:touchcancel={touch.cancel}
      onKeyDown={(e) => {
        if (holdKeyStarts(e)) press('key');
      }}
      onKeyUp={(e) => {
        if (isHoldKey(e)) release('key');
      }}
      onBlur={() => release()}
    >
      <Mic class="size-3.5" aria-hidden="true" />
      PTT
    </button>
  );
}
