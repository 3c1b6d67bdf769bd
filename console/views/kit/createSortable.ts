// A drag-and-sort list bound to an element for the life of the view that owns it.
import Sortable, { type Options } from 'sortablejs';
import { onCleanup, onMount } from 'solid-js';

export interface SortableHandle {
  /** The list, while the view is mounted and its element existed at mount. */
  getInstance(): Sortable | undefined;
}

export function createSortable(element: () => HTMLElement | undefined | null, options: Options): SortableHandle {
  let instance: Sortable | undefined;
  onMount(() => {
    const target = element();
    if (target) instance = Sortable.create(target, options);
  });
  onCleanup(() => {
    instance?.destroy();
    instance = undefined;
  });
  return { getInstance: () => instance };
}
