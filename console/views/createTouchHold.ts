// The touch handlers of a hold-to-talk button. They go on the button itself and are not passive:
// a passive listener (as the browser makes the page's delegated ones) cannot suppress the default,
// and then the browser scrolls, offers its long-press menu and follows a tap with an emulated
// mouse press that keys a second time.

interface TouchListener {
  handleEvent(event: TouchEvent): void;
  passive: false;
}

export interface TouchHold {
  start: TouchListener;
  end: TouchListener;
  /** A touch the platform took over (a pan or a pinch) ends the hold as a lifted finger does. */
  cancel: (event: TouchEvent) => void;
}

export function createTouchHold(press: () => void, release: () => void): TouchHold {
  return {
    start: {
      passive: false,
      handleEvent(event) {
        event.preventDefault();
        press();
      },
    },
    end: {
      passive: false,
      handleEvent(event) {
        event.preventDefault();
        release();
      },
    },
    cancel: () => release(),
  };
}
