// Mounting kit components in the test page; everything mounted is removed after each test.
import { afterEach } from 'vitest';
import { render } from 'solid-js/web';
import type { JSX } from 'solid-js';

// What the component kit's positioning and pointer handling expect of a browser and jsdom lacks.
if (!('ResizeObserver' in globalThis)) {
  globalThis.ResizeObserver = class {
    observe() {}
    unobserve() {}
    disconnect() {}
  };
}
if (!('PointerEvent' in globalThis)) {
  (globalThis as { PointerEvent: unknown }).PointerEvent = class extends MouseEvent {
    readonly pointerType: string;
    constructor(type: string, init: PointerEventInit = {}) {
      super(type, init);
      this.pointerType = init.pointerType ?? 'mouse';
    }
  };
}
if (!Element.prototype.scrollTo) Element.prototype.scrollTo = () => {};
// The channel card's fold animates through the Web Animations API, which jsdom lacks: here it ends at once.
if (!Element.prototype.animate) {
  Element.prototype.animate = function () {
    return { playState: 'finished', cancel() {} } as unknown as Animation;
  };
}

const mounted: Array<() => void> = [];

afterEach(() => {
  while (mounted.length) mounted.pop()!();
  document.body.innerHTML = '';
});

export function mount(view: () => JSX.Element): { root: HTMLElement; unmount: () => void } {
  const root = document.createElement('div');
  document.body.append(root);
  const dispose = render(view, root);
  let done = false;
  const unmount = () => {
    if (done) return;
    done = true;
    dispose();
    root.remove();
  };
  mounted.push(unmount);
  return { root, unmount };
}

/** Lets the component kit's machines and effects settle. */
export const settle = () => new Promise((resolve) => setTimeout(resolve, 0));
