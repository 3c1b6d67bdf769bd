// Letting a library sound go without a click: every concern that stops a sound object uses this.
import type { SoundObject } from './howlerAdapter';

const FADE_MS = 30;
const FADE_GIVE_UP_MS = 100;

// Sounds on their way out: a second stop of one (a sweep right after its own stop) changes nothing.
const stopping = new WeakSet<SoundObject>();

/** Fades a playing sound out over 30 ms, then stops and unloads it, exactly once. */
export function fadeAndStop(sound: SoundObject): void {
  if (stopping.has(sound)) return;
  stopping.add(sound);
  if (!sound.playing()) {
    sound.stop();
    sound.unload();
    return;
  }
  let done = false;
  const finish = () => {
    if (done) return;
    done = true;
    sound.stop();
    sound.unload();
  };
  sound.once('fade', finish);
  setTimeout(finish, FADE_GIVE_UP_MS);
  sound.fade(sound.volume(), 0, FADE_MS);
}
