// Waits for the next key or mouse-button press anywhere in the window, for rebinding push-to-talk.
// The press is taken before anything under it acts, and its default action is prevented.
import type { DispatchSettings } from '../../core/records';

export type PttBinding = Pick<DispatchSettings, 'pttType'> & Partial<Pick<DispatchSettings, 'pttKey' | 'pttMouseButton'>>;

/** Starts listening; the returned function stops early. */
export function captureNextPress(target: Window, onPress: (binding: PttBinding) => void): () => void {
  const stop = () => {
    target.removeEventListener('keydown', onKey, true);
    target.removeEventListener('mousedown', onMouse, true);
  };
  function onKey(event: KeyboardEvent) {
    stop();
    event.preventDefault();
    onPress({ pttType: 'keyboard', pttKey: event.key });
  }
  function onMouse(event: MouseEvent) {
    stop();
    event.preventDefault();
    // The console numbers buttons from 1 (primary), the browser from 0.
    onPress({ pttType: 'mouse', pttMouseButton: event.button + 1 });
  }
  target.addEventListener('keydown', onKey, true);
  target.addEventListener('mousedown', onMouse, true);
  return stop;
}

/** The binding as its key cap shows it. */
export function bindingLabel(settings: Pick<DispatchSettings, 'pttType' | 'pttKey' | 'pttMouseButton'>): string {
  return settings.pttType === 'mouse' ? `Mouse ${settings.pttMouseButton}` : settings.pttKey;
}
