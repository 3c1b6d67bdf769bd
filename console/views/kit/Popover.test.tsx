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
