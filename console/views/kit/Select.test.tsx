import { describe, expect, test, vi } from 'vitest';
import { createSignal, For } from 'solid-js';
import { Dialog, DialogContent } from './Dialog';
import { Select, SelectOption, SelectPlaceholder } from './Select';
import { mount, settle } from './testing';

const trigger = () => document.querySelector<HTMLButtonElement>('[data-scope="select"][data-part="trigger"]')!;
const listedValues = () =>
  [...document.querySelectorAll<HTMLElement>('[data-scope="select"][data-part="item"]')].map((item) => item.dataset.value);

async function openList() {
  trigger().click();
  await settle();
}

describe('Select', () => {
  test.each([
    ['no placeholder given', undefined, 'Select...'],
    ['a placeholder given', 'Select theme…', 'Select theme…'],
  ])('with nothing selected and %s it shows the placeholder', (_, placeholder, shown) => {
    mount(() => (
      <Select>
        {placeholder !== undefined && <SelectPlaceholder>{placeholder}</SelectPlaceholder>}
        <SelectOption value="dark">Dark</SelectOption>
      </Select>
    ));
    expect(trigger().textContent).toBe(shown);
  });

  test('a selected option shows its content in the trigger, and follows the value', () => {
    const [value, setValue] = createSignal(['basic']);
    mount(() => (
      <Select value={value()}>
        <SelectOption value="dark">Dark</SelectOption>
        <SelectOption value="basic">
          <em>Basic</em>
        </SelectOption>
      </Select>
    ));
    expect(trigger().querySelector('em')?.textContent).toBe('Basic');
    setValue(['dark']);
    expect(trigger().textContent).toBe('Dark');
    setValue([]);
    expect(trigger().textContent).toBe('Select...');
  });

  test('several selected options show as chips', () => {
    mount(() => (
      <Select multiple value={['a', 'c']}>
        <SelectOption value="a">Alpha</SelectOption>
        <SelectOption value="b">Bravo</SelectOption>
        <SelectOption value="c">Charlie</SelectOption>
      </Select>
    ));
    const chips = [...trigger().querySelectorAll('.bg-accent')].map((chip) => chip.textContent);
    expect(chips).toEqual(['Alpha', 'Charlie']);
  });

  test('the list holds the declared options in order; later ones are not added', async () => {
    const [extra, setExtra] = createSignal<string[]>([]);
    mount(() => (
      <Select>
        <SelectOption value="dark-minimal">Dark Minimal</SelectOption>
        <For each={['dark', 'dark-blue']}>{(id) => <SelectOption value={id}>{id}</SelectOption>}</For>
        <For each={extra()}>{(id) => <SelectOption value={id}>{id}</SelectOption>}</For>
      </Select>
    ));
    setExtra(['neon']);
    await openList();
    expect(listedValues()).toEqual(['dark-minimal', 'dark', 'dark-blue']);
  });

  test('an option label is its text, or its value when its children are not text', () => {
    const { root } = mount(() => (
      <Select name="theme">
        <SelectOption value="dark">Dark</SelectOption>
        <SelectOption value="basic">
          <span>Basic look</span>
        </SelectOption>
      </Select>
    ));
    const hidden = [...root.querySelectorAll('select option')].filter((o) => (o as HTMLOptionElement).value !== '');
    expect(hidden.map((o) => [(o as HTMLOptionElement).value, o.textContent])).toEqual([
      ['dark', 'Dark'],
      ['basic', 'basic'],
    ]);
  });

  test('choosing an option reports the new value list', async () => {
    const onValueChange = vi.fn();
    mount(() => (
      <Select onValueChange={onValueChange}>
        <SelectOption value="dark">Dark</SelectOption>
        <SelectOption value="basic">Basic</SelectOption>
      </Select>
    ));
    await openList();
    const basic = document.querySelector<HTMLElement>('[data-part="item"][data-value="basic"]')!;
    basic.click();
    await settle();
    expect(onValueChange).toHaveBeenLastCalledWith(['basic']);
  });

  test.each([
    ['SelectOption', () => <SelectOption value="x">X</SelectOption>],
    ['SelectPlaceholder', () => <SelectPlaceholder>Pick</SelectPlaceholder>],
  ])('%s outside a Select fails with a clear message', (name, view) => {
    expect(() => mount(view)).toThrow(`${name} must be used within a Select`);
  });

  test.each([
    ['on the page', false, 'BODY'],
    ['in a modal dialog: inside its panel, which hides and covers what lies outside it', true, 'panel'],
  ])('the list is placed %s', async (_, inDialog, placedIn) => {
    const select = () => (
      <Select>
        <SelectOption value="dark">Dark</SelectOption>
      </Select>
    );
    mount(() =>
      inDialog ? (
        <Dialog open>
          <DialogContent>{select()}</DialogContent>
        </Dialog>
      ) : (
        select()
      ),
    );
    await settle();
    await openList();
    const list = document.querySelector('[data-scope="select"][data-part="positioner"]')!.parentElement!;
    expect(list.closest('[data-scope="dialog"][data-part="content"]') ? 'panel' : list.parentElement!.tagName).toBe(placedIn);
  });
});
