// An open flag for menus and dialogs that the view opens and closes itself.
import { createSignal, type Accessor } from 'solid-js';

export interface Disclosure {
  isOpen: Accessor<boolean>;
  open(): void;
  close(): void;
  toggle(): void;
  setOpen(open: boolean): void;
}

export function createDisclosure(): Disclosure {
  const [isOpen, setOpen] = createSignal(false);
  return {
    isOpen,
    open: () => setOpen(true),
    close: () => setOpen(false),
    toggle: () => setOpen((open) => !open),
    setOpen: (open: boolean) => setOpen(open),
  };
}
