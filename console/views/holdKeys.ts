// Keys that hold a focused push-to-talk button down, as a press of the mouse would.

/** Space or Enter. */
export function isHoldKey(event: KeyboardEvent): boolean {
  return event.key === ' ' || event.key === 'Enter';
}

/** Whether this key press starts the hold: a hold key's first press, not its auto-repeat. A hold key's own action is suppressed. */
export function holdKeyStarts(event: KeyboardEvent): boolean {
  if (!isHoldKey(event)) return false;
  event.preventDefault();
  return !event.repeat;
}
