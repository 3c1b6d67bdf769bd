import { expect, test } from 'vitest';
import { createRoot } from 'solid-js';
import { createDisclosure, type Disclosure } from './createDisclosure';

test.each<[string, (d: Disclosure) => void, boolean]>([
  ['starts closed', () => {}, false],
  ['open', (d) => d.open(), true],
  ['open twice stays open', (d) => (d.open(), d.open()), true],
  ['open then close', (d) => (d.open(), d.close()), false],
  ['toggle from closed', (d) => d.toggle(), true],
  ['toggle twice', (d) => (d.toggle(), d.toggle()), false],
  ['setOpen true then false', (d) => (d.setOpen(true), d.setOpen(false)), false],
])('createDisclosure: %s', (_, act, open) => {
  createRoot((dispose) => {
    const disclosure = createDisclosure();
    act(disclosure);
    expect(disclosure.isOpen()).toBe(open);
    dispose();
  });
});
