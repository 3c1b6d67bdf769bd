// Where a drop-down list inside a modal dialog must live. The dialog hides everything outside its
// panel from assistive technology and stacks above the page, so a list portalled to the page body
// would be unreadable and covered; inside the panel (placed with the fixed strategy, which the
// panel's scrolling does not clip) it is neither.
export function listLayerFor(anchor: Element | undefined): HTMLElement {
  return anchor?.closest<HTMLElement>('[data-scope="dialog"][data-part="content"]') ?? document.body;
}
