// What a channel card shows while a row is dragged: over the card it opens (even when folded),
// inside its user list the empty placeholder hides. Listeners run in the capture phase because
// the drag-and-sort list stops the drag events it handles from bubbling.
import { createSignal, onCleanup, onMount, type Accessor } from 'solid-js';

export const leaveResetMs = 50;
export const dropResetMs = 300;

export interface DragFeedback {
  isDragOver: Accessor<boolean>;
  isDragInList: Accessor<boolean>;
}

const leftFor = (event: DragEvent, element: HTMLElement) => !(event.relatedTarget instanceof Node && element.contains(event.relatedTarget));

export function createDragFeedback(card: () => HTMLElement | undefined, list: () => HTMLElement | undefined): DragFeedback {
  const [isDragOver, setIsDragOver] = createSignal(false);
  const [isDragInList, setIsDragInList] = createSignal(false);
  let pendingReset: number | undefined;

  const cancelReset = () => {
    if (pendingReset !== undefined) window.clearTimeout(pendingReset);
    pendingReset = undefined;
  };
  const resetAfter = (ms: number) => {
    cancelReset();
    pendingReset = window.setTimeout(() => {
      pendingReset = undefined;
      setIsDragOver(false);
    }, ms);
  };

  const onCardDragOver = (event: DragEvent) => {
    event.preventDefault();
    cancelReset();
    setIsDragOver(true);
  };
  const onCardDragLeave = (event: DragEvent) => {
    const el = card();
    if (el && leftFor(event, el)) resetAfter(leaveResetMs);
  };
  const onCardDrop = () => resetAfter(dropResetMs);
  const onListDragEnter = () => setIsDragInList(true);
  const onListDragLeave = (event: DragEvent) => {
    const el = list();
    if (el && leftFor(event, el)) setIsDragInList(false);
  };
  const onListDrop = () => setIsDragInList(false);
  const onAnyDragEnd = () => {
    cancelReset();
    setIsDragOver(false);
    setIsDragInList(false);
  };

  onMount(() => {
    const cardEl = card();
    const listEl = list();
    const listeners: Array<[EventTarget | undefined, string, (event: DragEvent) => void]> = [
      [cardEl, 'dragover', onCardDragOver],
      [cardEl, 'dragleave', onCardDragLeave],
      [cardEl, 'drop', onCardDrop],
      [listEl, 'dragenter', onListDragEnter],
      [listEl, 'dragleave', onListDragLeave],
      [listEl, 'drop', onListDrop],
      [document, 'dragend', onAnyDragEnd],
    ];
    for (const [target, type, handler] of listeners) target?.addEventListener(type, handler as EventListener, true);
    onCleanup(() => {
      for (const [target, type, handler] of listeners) target?.removeEventListener(type, handler as EventListener, true);
      cancelReset();
    });
  });

  return { isDragOver, isDragInList };
}
