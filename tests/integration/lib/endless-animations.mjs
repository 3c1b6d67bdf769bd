// Every endless animation of a page held at its start, from the page's first script on. The
// probe reads them at their start anyway, so the pictures show that same moment; and a page
// that animates nothing draws no frames between states. A zero rate also keeps the page's
// animation clock off them.

function holdEndlessAnimations() {
  const holdAll = () => {
    for (const animation of document.getAnimations()) {
      try {
        if (animation.playbackRate === 0 || animation.effect?.getComputedTiming().iterations !== Infinity) continue;
        // A zero rate, not pause(): the program's engine stops ending a paused and replayed CSS
        // animation when its class goes.
        animation.playbackRate = 0;
        animation.currentTime = 0;
      } catch {
        // An animation whose element went away meanwhile.
      }
    }
  };
  holdAll();
  // Started by a class or an element that came in (on pseudo-elements too, hence the whole page).
  document.addEventListener('animationstart', holdAll, true);
}

/** For Page.addScriptToEvaluateOnNewDocument, an init script, or an evaluation in a loaded page. */
export const holdEndlessAnimationsSource = `(${holdEndlessAnimations})()`;
