import { describe, expect, test, vi } from 'vitest';
import Sortable from 'sortablejs';
import { createSignal, Show } from 'solid-js';
import { createSortable, type SortableHandle } from './createSortable';
import { mount } from './testing';

describe('createSortable', () => {
  test('creates the list on the element at mount and destroys it with the view', () => {
    let handle!: SortableHandle;
    let list!: HTMLDivElement;
    const onEnd = vi.fn();
    const [shown, setShown] = createSignal(true);
    function Card() {
      handle = createSortable(() => list, { group: 'dispatch-users', animation: 150, ghostClass: 'sortable-ghost', onEnd });
      return (
        <div ref={list} class="channel-users">
          <div data-user-id="7">Unit 7</div>
        </div>
      );
    }
    mount(() => (
      <Show when={shown()}>
        <Card />
      </Show>
    ));
    const instance = handle.getInstance();
    expect(instance).toBeDefined();
    expect(Sortable.get(list)).toBe(instance);
    expect([instance!.option('group'), instance!.option('animation'), instance!.option('ghostClass')]).toEqual([
      expect.objectContaining({ name: 'dispatch-users' }),
      150,
      'sortable-ghost',
    ]);

    setShown(false);
    expect(Sortable.get(list)).toBeFalsy();
    expect(handle.getInstance()).toBeUndefined();
  });

  test('without an element at mount there is no list, and removal is harmless', () => {
    let handle!: SortableHandle;
    function Empty() {
      handle = createSortable(() => undefined, { group: 'dispatch-users' });
      return null;
    }
    const { unmount } = mount(() => <Empty />);
    expect(handle.getInstance()).toBeUndefined();
    expect(unmount).not.toThrow();
  });
});
