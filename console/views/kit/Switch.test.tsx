import { describe, expect, test, vi } from 'vitest';
import { Switch } from './Switch';
import { mount, settle } from './testing';

describe('Switch', () => {
  test.each([
    ['off, pressed on the track', false, 'control', true],
    ['on, pressed on the label', true, 'label', false],
  ] as const)('%s: reports the new state', async (_, checked, part, next) => {
    const onCheckedChange = vi.fn();
    const { root } = mount(() => (
      <Switch defaultChecked={checked} onCheckedChange={onCheckedChange}>
        Transmission Log
      </Switch>
    ));
    const control = root.querySelector('[data-part="control"]')!;
    expect(control.getAttribute('data-state')).toBe(checked ? 'checked' : 'unchecked');
    (root.querySelector(`[data-part="${part}"]`) as HTMLElement).click();
    await settle();
    expect(onCheckedChange).toHaveBeenCalledWith(next);
    expect(control.getAttribute('data-state')).toBe(next ? 'checked' : 'unchecked');
  });

  test('a disabled switch does not change', async () => {
    const onCheckedChange = vi.fn();
    const { root } = mount(() => <Switch disabled onCheckedChange={onCheckedChange} />);
    (root.querySelector('[data-part="control"]') as HTMLElement).click();
    await settle();
    expect(onCheckedChange).not.toHaveBeenCalled();
    expect(root.querySelector('[data-part="label"]')).toBeNull();
  });
});
