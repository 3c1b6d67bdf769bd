import { describe, expect, test } from 'vitest';
import { createSignal } from 'solid-js';
import { Input, type InputProps } from './Input';
import { mount, settle } from './testing';

const field = (root: HTMLElement) => root.querySelector<HTMLInputElement | HTMLTextAreaElement>('input, textarea')!;

describe('Input', () => {
  test('with only a placeholder it renders the bare field', () => {
    const { root } = mount(() => <Input placeholder="Your callsign" />);
    expect(root.children).toHaveLength(1);
    expect(root.firstElementChild!.tagName).toBe('INPUT');
    expect(field(root).placeholder).toBe('Your callsign');
  });

  test.each([
    ['a label only', { label: 'Callsign' }, { label: 'Callsign', marker: false, required: false }],
    ['a required label', { label: 'Callsign', required: true }, { label: 'Callsign*', marker: true, required: true }],
  ])('%s: the label is bound to the field', (_, props, shown) => {
    const { root } = mount(() => <Input {...props} />);
    const label = root.querySelector('label')!;
    expect(label.textContent).toBe(shown.label);
    expect(label.htmlFor).toBe(field(root).id);
    expect(field(root).id).not.toBe('');
    expect(label.querySelector('[data-required-marker]') !== null).toBe(shown.marker);
    expect(label.querySelector('[data-required-marker]')?.className ?? '').toMatch(shown.marker ? /text-red-500/ : /^$/);
    expect(field(root).required).toBe(shown.required);
  });

  test('a given id is kept and used by the label', () => {
    const { root } = mount(() => <Input id="callsign" label="Callsign" />);
    expect([field(root).id, root.querySelector('label')!.htmlFor]).toEqual(['callsign', 'callsign']);
  });

  test.each<[string, InputProps, { lines: string[]; border: string | null; invalid: boolean }]>([
    ['a hint alone', { helperText: 'Update your callsign' }, { lines: ['Update your callsign'], border: null, invalid: false }],
    ['an error hides the hint', { helperText: 'hint', error: 'Required' }, { lines: ['Required'], border: 'border-destructive', invalid: true }],
    ['a success hides the hint', { helperText: 'hint', success: 'Looks good' }, { lines: ['Looks good'], border: 'border-green-500', invalid: false }],
    ['an error wins over a success', { error: 'Taken', success: 'Looks good' }, { lines: ['Taken'], border: 'border-destructive', invalid: true }],
  ])('%s', (_, props, shown) => {
    const { root } = mount(() => <Input {...props} />);
    const lines = [...root.querySelectorAll('[data-part="helper-text"], [data-part="error-text"], [data-part="success-text"]')];
    expect(lines.map((line) => line.textContent)).toEqual(shown.lines);
    const classes = field(root).className.split(' ');
    if (shown.border) expect(classes).toContain(shown.border);
    expect(classes.includes('border-input')).toBe(shown.border === null);
    expect(field(root).getAttribute('aria-invalid') === 'true').toBe(shown.invalid);
  });

  test.each<[string, InputProps, string, string | null]>([
    ['no type', {}, 'INPUT', 'text'],
    ['type email', { type: 'email' }, 'INPUT', 'email'],
    ['type password', { type: 'password' }, 'INPUT', 'password'],
    ['variant password over type text', { variant: 'password', type: 'text' }, 'INPUT', 'password'],
    ['type textarea', { type: 'textarea' }, 'TEXTAREA', null],
    ['variant textarea', { variant: 'textarea' }, 'TEXTAREA', null],
  ])('%s picks the form', (_, props, tag, type) => {
    const { root } = mount(() => <Input {...props} />);
    expect(field(root).tagName).toBe(tag);
    if (type) expect((field(root) as HTMLInputElement).type).toBe(type);
  });

  test.each([
    ['sm', 'h-9', 'text-xs'],
    ['default', 'h-10', 'text-sm'],
    ['lg', 'h-12', 'text-base'],
  ] as const)('size %s', (size, height, text) => {
    const { root } = mount(() => <Input size={size} />);
    expect(field(root).className.split(' ')).toEqual(expect.arrayContaining([height, text]));
  });

  test('the text area cannot be resized by hand and has its minimum height', () => {
    const { root } = mount(() => <Input variant="textarea" placeholder="Enter broadcast message..." />);
    expect(field(root).className.split(' ')).toEqual(expect.arrayContaining(['resize-none', 'min-h-20']));
  });

  test('an error that appears while typing keeps the same, focused field', async () => {
    const [error, setError] = createSignal('');
    const { root } = mount(() => <Input error={error()} />);
    const before = field(root);
    before.focus();
    setError('Please enter a callsign');
    await settle();
    expect(field(root)).toBe(before);
    expect(document.activeElement).toBe(before);
    expect(root.querySelector('[data-part="error-text"]')?.textContent).toBe('Please enter a callsign');
  });

  test('attributes and events reach the field', () => {
    const typed: string[] = [];
    let element: HTMLInputElement | undefined;
    const { root } = mount(() => (
      <Input ref={element} name="callsign" value="2L-319" label="Callsign" data-probe="yes" onInput={(e) => typed.push(e.currentTarget.value)} />
    ));
    expect(element).toBe(field(root));
    expect([element!.name, element!.value, element!.dataset.probe]).toEqual(['callsign', '2L-319', 'yes']);
    element!.value = '2L-320';
    element!.dispatchEvent(new InputEvent('input', { bubbles: true }));
    expect(typed).toEqual(['2L-320']);
  });
});
