import { describe, expect, test, vi } from 'vitest';
import { Popover, PopoverContent, PopoverTrigger } from './Popover';
import { mount, settle } from './testing';

const content = () => document.querySelector<HTMLElement>('[data-scope="popover"][data-part="content"]');

describe('Popover', () => {
  test.each([
    ['portalled with its arrow', {}, {}, { inRoot: false, arrow: true }],
    ['in place without an arrow', { portalled: false }, { showArrow: false }, { inRoot: true, arrow: false }],
  ])('%s', async (_, rootProps, contentProps, shown) => {
    const onOpenChange = vi.fn();
    const { root } = mount(() => (
      <Popover {...rootProps} onOpenChange={onOpenChange}>
        <PopoverTrigger aria-label="Channel actions">⋯</PopoverTrigger>
        <PopoverContent {...contentProps} class="bg-[var(--bg-primary)]">
          <button>Broadcast Alert</button>
        </PopoverContent>
      </Popover>
    ));
    await settle();
    expect(content()).toBeNull();
    const trigger = root.querySelector<HTMLButtonElement>('[aria-label="Channel actions"]')!;
    trigger.click();
    await settle();
    expect(onOpenChange).toHaveBeenLastCalledWith(true);
    expect(root.contains(content())).toBe(shown.inRoot);
    expect(content()!.querySelector('[data-part="arrow"]') !== null).toBe(shown.arrow);
    expect(content()!.className.split(' ')).toEqual(expect.arrayContaining(['w-72', 'bg-[var(--bg-primary)]']));
    trigger.click();
    await settle();
    expect(onOpenChange).toHaveBeenLastCalledWith(false);
  });
});

describe('Popover press outside', () => {
  const frame = () => new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve, 0)));
  const press = (target: Element, pointerType = 'mouse') =>
    target.dispatchEvent(new PointerEvent('pointerdown', { bubbles: true, composed: true, pointerType }));

  function openMenu() {
    const onOpenChange = vi.fn();
    const { root } = mount(() => (
      <>
        <p data-testid="page">Board</p>
        <button data-testid="other">Join channel</button>
        <Popover onOpenChange={onOpenChange}>
          <PopoverTrigger aria-label="Channel actions">⋯</PopoverTrigger>
          <PopoverContent>
            <button>Broadcast Alert</button>
          </PopoverContent>
        </Popover>
      </>
    ));
    const trigger = root.querySelector<HTMLButtonElement>('[aria-label="Channel actions"]')!;
    trigger.focus();
    trigger.click();
    const get = (id: string) => root.querySelector<HTMLElement>(`[data-testid="${id}"]`)!;
    return { onOpenChange, trigger, page: get('page'), other: get('other') };
  }

  // The kit begins watching a frame after opening; a press before then used to be lost.
  test.each([
    ['on the page, at once', 'page', 'at once', 'trigger'],
    ['on the page, once open', 'page', 'settled', 'trigger'],
    ['on another control, at once', 'other', 'at once', 'other'],
    ['on another control, once open', 'other', 'settled', 'other'],
  ] as const)('%s: closes, the focus on the %s', async (_, where, when, focusedAfter) => {
    const menu = openMenu();
    if (when === 'settled') {
      await frame();
      await frame();
    } else await settle();
    press(menu[where]);
    // The browser moves the focus to what the press lands on, if it takes focus.
    if (where === 'other') menu.other.focus();
    else (document.activeElement as HTMLElement | null)?.blur();
    await frame();
    await frame();
    expect(menu.onOpenChange).toHaveBeenLastCalledWith(false);
    expect(content()?.dataset.state ?? 'closed').toBe('closed');
    expect(document.activeElement).toBe(menu[focusedAfter]);
  });

  test('a press inside or on the trigger leaves it to the menu; a touch counts once it is a click', async () => {
    const menu = openMenu();
    await settle();
    press(content()!.querySelector('button')!);
    press(menu.trigger);
    press(menu.page, 'touch');
    await frame();
    expect(menu.onOpenChange).toHaveBeenLastCalledWith(true);
    menu.page.click();
    await frame();
    expect(menu.onOpenChange).toHaveBeenLastCalledWith(false);
  });
});
