// In a browser, the warning that the microphone is not available, with the two ways out.
import MicOff from 'lucide-solid/icons/mic-off';
import { Show } from 'solid-js';
import { dispatchState } from '../../core/state';
import { warningChip } from './VersionChip';

/** Chromium's own article on treating an insecure origin as secure, which names the flag. */
export const insecureOriginArticle = 'https://www.chromium.org/Home/chromium-security/deprecating-powerful-features-on-insecure-origins/';

const linkLook = 'underline hover:opacity-80';

export function MicChip() {
  return (
    <Show when={!dispatchState.isDesktopApp && !dispatchState.micReady}>
      <span
        class={warningChip}
        title="Microphone access denied — voice transmission unavailable. The desktop app handles mic access automatically."
        data-mic-chip=""
        data-warning-chip=""
      >
        <MicOff class="size-3 shrink-0" aria-hidden="true" />
        <span class="truncate">
          Mic denied —{' '}
          <a class={linkLook} href={`${window.location.origin}/radio/dispatch/installer`} title="Download the desktop app for automatic mic access">
            Get Desktop App
          </a>{' '}
          or{' '}
          <a class={linkLook} href={insecureOriginArticle} target="_blank" rel="noopener noreferrer" title="Allow mic access on HTTP by editing Chrome flags">
            edit Chrome flags
          </a>
        </span>
      </span>
    </Show>
  );
}
