import { describe, expect, test } from 'vitest';
import { Badge } from './Badge';
import { Separator } from './Separator';
import { mount } from './testing';

describe('Separator', () => {
  test.each([
    ['horizontal by default', {}, { role: 'separator', orientation: 'horizontal', size: 'h-px' }],
    ['vertical', { orientation: 'vertical' as const }, { role: 'separator', orientation: 'vertical', size: 'w-px' }],
    ['decorative', { decorative: true }, { role: 'none', orientation: null, size: 'h-px' }],
  ])('%s', (_, props, shown) => {
    const line = mount(() => <Separator {...props} />).root.firstElementChild!;
    expect([line.getAttribute('role'), line.getAttribute('aria-orientation')]).toEqual([shown.role, shown.orientation]);
    expect(line.className.split(' ')).toContain(shown.size);
  });
});

describe('Badge', () => {
  test.each([
    ['plain', {}, 'SPAN', 'cursor-default'],
    ['clickable', { clickable: true }, 'BUTTON', 'cursor-pointer'],
    ['with a press handler', { onClick: () => {} }, 'BUTTON', 'cursor-default'],
  ])('%s', (_, props, tag, cursor) => {
    const chip = mount(() => <Badge {...props}>P</Badge>).root.firstElementChild!;
    expect(chip.tagName).toBe(tag);
    expect(chip.className.split(' ')).toContain(cursor);
  });
});
