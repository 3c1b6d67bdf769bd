// The warning that the server runs another version than the console and, in the desktop host, the
// button that installs the server's version.
import TriangleAlert from 'lucide-solid/icons/triangle-exclamation-point';
import { Show } from 'solid-js';
import { startUpdate } from '../../core/actions/desktop';
import { dispatchState } from '../../core/state';
import { cn } from '../cn';
import { consoleVersion, updateButtonLooks, versionDiffers, versionTooltip } from './headerLooks';

/** Amber warning chips; in a narrow window the microphone chip's text gives way (its tooltip keeps all of it) before any control does. */
export const warningChip =
  'inline-flex min-w-0 items-center gap-1.5 rounded-sm border border-amber-400/30 bg-amber-400/10 px-2 py-0.5 text-xs font-medium whitespace-nowrap text-amber-400 cursor-default';

export function VersionChip() {
  return (
    <Show when={versionDiffers(dispatchState.serverVersion)}>
      <span class={cn(warningChip, 'shrink-0')} title={versionTooltip(dispatchState.serverVersion)} data-version-chip="" data-warning-chip="">
        <TriangleAlert class="size-3 shrink-0" aria-hidden="true" />
        <span class="truncate">
          v{consoleVersion} ≠ v{dispatchState.serverVersion}
        </span>
        <Show when={dispatchState.isDesktopApp}>
          <UpdateButton />
        </Show>
      </span>
    </Show>
  );
}

function UpdateButton() {
  const look = () => updateButtonLooks[dispatchState.updateStatus] ?? updateButtonLooks.idle;
  return (
    <button
      type="button"
      class={cn('shrink-0 rounded-sm px-1.5 py-px text-[10px] font-semibold transition-colors disabled:opacity-100', look().colours)}
      disabled={!look().enabled}
      title={look().tooltip(dispatchState.updateError)}
      onClick={() => void startUpdate()}
    >
      {look().label}
    </button>
  );
}
