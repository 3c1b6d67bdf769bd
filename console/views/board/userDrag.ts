// Dragging a user row onto another channel card: the drag-and-sort options every card's user list
// shares, and what a drop asks of the core. The lists never keep a moved row themselves; the row
// goes back at once and only the server's answer, through the store, moves it.
import type { Options, SortableEvent } from 'sortablejs';
import { joinChannel } from '../../core/actions/channels';
import { moveUserToChannel } from '../../core/actions/users';

/** How long after a move (or join) another drop is ignored. */
export const dragMoveLockMs = 600;
export const draggingBodyClass = 'is-dragging';

/** One lock for the whole board, for the life of the page. */
let dragMoveLock = false;

export function isDragMoveLocked(): boolean {
  return dragMoveLock;
}

function releaseLockLater(): void {
  window.setTimeout(() => {
    dragMoveLock = false;
  }, dragMoveLockMs);
}

/** Puts the dragged row back where it was in its own list. */
function putBack(row: HTMLElement, source: HTMLElement, oldIndex: number | undefined): void {
  row.remove();
  const before = oldIndex === undefined ? null : source.children.item(oldIndex);
  source.insertBefore(row, before);
}

export function onUserDragStart(): void {
  document.body.classList.add(draggingBodyClass);
}

export function onUserDragEnd(event: Pick<SortableEvent, 'item' | 'from' | 'to' | 'oldIndex'>): void {
  document.body.classList.remove(draggingBodyClass);
  const row = event.item;
  const userId = row.dataset.userId;
  if (!userId) return;
  const source = event.from.dataset.frequency;
  const target = event.to.dataset.frequency;
  putBack(row, event.from, event.oldIndex);
  if (!source || !target || source === target || dragMoveLock) return;
  dragMoveLock = true;
  if (Number(userId) < 0) {
    // Only the console's own row is draggable among dispatch consoles: dropping it joins.
    joinChannel(target);
    releaseLockLater();
    return;
  }
  moveUserToChannel(userId, target, source)
    .catch((err: unknown) => console.warn('[dispatch] Channel move failed:', err))
    .finally(releaseLockLater);
}

/** Rows that stay where they are: panicking users, other consoles, and the empty-list placeholder. */
export const undraggableRows = '[data-panic="true"], [data-dispatcher="true"], .empty-channel-placeholder';

export const userListOptions: Options = {
  group: 'dispatch-users',
  animation: 150,
  ghostClass: 'sortable-ghost',
  chosenClass: 'sortable-chosen',
  dragClass: 'sortable-drag',
  filter: undraggableRows,
  // A press on a filtered row still focuses and clicks its controls.
  preventOnFilter: false,
  onStart: onUserDragStart,
  onEnd: onUserDragEnd,
};
