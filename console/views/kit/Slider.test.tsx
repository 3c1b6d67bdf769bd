import { describe, expect, test, vi } from 'vitest';
import { Slider } from './Slider';
import { mount, settle } from './testing';

const thumbs = (root: HTMLElement) => root.querySelectorAll('[data-scope="slider"][data-part="thumb"]');

describe('Slider', () => {
  test.each([
    ['one value', { value: [40] }, 1],
    ['two values', { value: [20, 80] }, 2],
    ['a default value', { defaultValue: [10, 50] }, 2],
    ['more than three values', { value: [1, 2, 3, 4, 5] }, 3],
  ])('%s gives its thumbs', (_, props, count) => {
    const { root } = mount(() => <Slider min={0} max={100} {...props} />);
    expect(thumbs(root)).toHaveLength(count);
  });

  test('the thumb reports its value to assistive technology', () => {
    const { root } = mount(() => <Slider min={0} max={100} value={[65]} aria-label={['SFX Volume']} />);
    const thumb = thumbs(root)[0];
    expect([thumb.getAttribute('role'), thumb.getAttribute('aria-valuenow'), thumb.getAttribute('aria-label')]).toEqual([
      'slider',
      '65',
      'SFX Volume',
    ]);
  });

  test.each([
    ['neither label nor value', {}, { label: null, value: null }],
    ['a label', { label: 'Voice Volume' }, { label: 'Voice Volume', value: null }],
    ['the value', { showValue: true }, { label: null, value: '30' }],
    ['both', { label: 'Voice Volume', showValue: true }, { label: 'Voice Volume', value: '30' }],
  ])('with %s asked for, the row shows it', (_, props, shown) => {
    const { root } = mount(() => <Slider value={[30]} {...props} />);
    expect(root.querySelector('[data-part="label"]')?.textContent ?? null).toBe(shown.label);
    expect(root.querySelector('[data-part="value-text"]')?.textContent ?? null).toBe(shown.value);
  });

  test('keys move the thumb by the step and report the new value list', async () => {
    const onValueChange = vi.fn();
    const { root } = mount(() => <Slider min={0} max={100} step={5} defaultValue={[50]} onValueChange={onValueChange} />);
    const thumb = thumbs(root)[0] as HTMLElement;
    thumb.focus();
    thumb.dispatchEvent(new KeyboardEvent('keydown', { key: 'ArrowRight', bubbles: true }));
    await settle();
    expect(onValueChange).toHaveBeenLastCalledWith([55]);
  });
});
