// Keys that hold a focused push-to-talk button down, as a press of the mouse would.

/** Space or Enter. */
export function isHoldKey(event: KeyboardEvent): boolean {
  return event.key === ' ' || event.key === 'Enter';
}
