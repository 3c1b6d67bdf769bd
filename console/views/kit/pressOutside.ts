// Presses outside an open popup, watched from the moment it opens. The component kit begins its
// own watch a frame and a task after opening, and a press in between was lost: the menu stayed
// open, with the focus left on the page.

/**
 * Calls `onPress` with the target of each press whose target `isInside` does not claim. A touch
 * counts once it ends in a click, so a scroll that starts outside does not close anything; a press
 * on a scrollbar does not count either.
 */
export function watchPressOutside(isInside: (target: Element, press: MouseEvent) => boolean, onPress: (target: Element) => void): () => void {
  const outside = (press: MouseEvent, target: EventTarget | undefined): target is Element =>
    target instanceof Element && target.isConnected && !isInside(target, press) && !onScrollbar(target, press);
  let forgetTouch = () => {};
  const onPointerDown = (press: PointerEvent) => {
    forgetTouch();
    const target = press.composedPath()[0];
    if (press.pointerType !== 'touch') {
      if (outside(press, target)) onPress(target);
      return;
    }
    const onClick = (click: MouseEvent) => {
      if (outside(click, target)) onPress(target);
    };
    document.addEventListener('click', onClick, { capture: true, once: true });
    forgetTouch = () => document.removeEventListener('click', onClick, true);
  };
  document.addEventListener('pointerdown', onPointerDown, true);
  return () => {
    forgetTouch();
    document.removeEventListener('pointerdown', onPointerDown, true);
  };
}

function onScrollbar(target: Element, press: MouseEvent) {
  const scrollsDown = target.scrollHeight > target.clientHeight;
  const scrollsAcross = target.scrollWidth > target.clientWidth;
  return (scrollsDown && press.offsetX >= target.clientWidth) || (scrollsAcross && press.offsetY >= target.clientHeight);
}
