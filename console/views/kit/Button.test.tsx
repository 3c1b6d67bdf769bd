import { describe, expect, test, vi } from 'vitest';
import { createSignal } from 'solid-js';
import { Button, buttonClass } from './Button';
import { mount, settle } from './testing';

describe('buttonClass', () => {
  test.each([
    ['the variant background wins over a caller background', 'default', 'bg-[var(--bg-hover)] text-white', ['bg-primary', 'hover:bg-primary/90', 'text-white'], ['bg-[var(--bg-hover)]']],
    ['a caller hover background gives way too', 'ghost', 'hover:bg-red-500', ['hover:bg-accent'], ['hover:bg-red-500']],
    ['an important caller background is kept and applies', 'default', '!bg-red-500', ['bg-primary', '!bg-red-500'], []],
    ['a caller size replaces the size of the table', 'default', 'h-12 px-2', ['h-12', 'px-2'], ['h-10', 'px-4']],
    ['a caller text colour replaces the variant text colour', 'outline', 'text-[var(--text-secondary)]', ['text-[var(--text-secondary)]'], ['text-foreground']],
    ['an unknown variant falls back to the default look', 'neon', '', ['bg-primary', 'text-primary-foreground'], []],
  ] as const)('%s', (_, variant, extra, present, absent) => {
    const classes = buttonClass({ variant: variant as never }, extra).split(' ');
    for (const name of present) expect(classes).toContain(name);
    for (const name of absent) expect(classes).not.toContain(name);
  });
});

describe('Button', () => {
  const icon = (name: string) => <svg data-testid={name} />;

  test.each([
    ['idle', { loading: false }, { spinner: false, text: 'Send', disabled: false, left: true, right: true }],
    ['loading with a loading text', { loading: true, loadingText: 'Sending...' }, { spinner: true, text: 'Sending...', disabled: true, left: false, right: false }],
    ['loading without a loading text', { loading: true }, { spinner: true, text: 'Send', disabled: true, left: false, right: false }],
    ['disabled', { disabled: true }, { spinner: false, text: 'Send', disabled: true, left: true, right: true }],
  ])('%s: content and presses', async (_, state, shown) => {
    const onClick = vi.fn();
    const { root } = mount(() => (
      <Button {...state} leftIcon={icon('left')} rightIcon={icon('right')} onClick={onClick}>
        Send
      </Button>
    ));
    const button = root.querySelector('button')!;
    expect(button.querySelector('[data-spinner]') !== null).toBe(shown.spinner);
    expect(button.textContent).toBe(shown.text);
    expect(button.disabled).toBe(shown.disabled);
    expect(button.querySelector('[data-testid="left"]') !== null).toBe(shown.left);
    expect(button.querySelector('[data-testid="right"]') !== null).toBe(shown.right);
    button.click();
    expect(onClick).toHaveBeenCalledTimes(shown.disabled ? 0 : 1);
  });

  test('ends its loading state when the flag clears', () => {
    const [loading, setLoading] = createSignal(true);
    const { root } = mount(() => (
      <Button loading={loading()} loadingText="Sending...">
        Send Broadcast
      </Button>
    ));
    const button = root.querySelector('button')!;
    setLoading(false);
    expect([button.textContent, button.disabled, button.querySelector('[data-spinner]')]).toEqual(['Send Broadcast', false, null]);
  });

  test('the toggle form reports and shows its pressed state', async () => {
    const onPressedChange = vi.fn();
    const { root } = mount(() => (
      <Button toggle defaultPressed={false} onPressedChange={onPressedChange}>
        Mute
      </Button>
    ));
    const button = root.querySelector('button')!;
    expect(button.getAttribute('aria-pressed')).toBe('false');
    button.click();
    await settle();
    expect(onPressedChange).toHaveBeenCalledWith(true);
    expect(button.getAttribute('aria-pressed')).toBe('true');
    expect(button.hasAttribute('data-pressed')).toBe(true);
  });

  test.each([
    ['an anchor never gets the disabled attribute', 'a', false],
    ['"button" is still a button that can be disabled', 'button', true],
  ] as const)('as: %s', (_, element, disabledAttribute) => {
    const { root } = mount(() => (
      <Button as={element} disabled>
        Get Desktop App
      </Button>
    ));
    const rendered = root.firstElementChild!;
    expect(rendered.tagName.toLowerCase()).toBe(element);
    expect(rendered.hasAttribute('disabled')).toBe(disabledAttribute);
  });
});
