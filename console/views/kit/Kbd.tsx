// A key cap, for key bindings.
import { splitProps, type JSX } from 'solid-js';
import { variantTable } from './variants';

export const kbdVariants = variantTable({
  base:
    'pointer-events-none inline-flex select-none items-center justify-center rounded-sm border border-border bg-muted px-1 ' +
    'font-mono font-medium text-muted-foreground',
  variants: {
    size: {
      sm: 'min-h-4 min-w-4 text-[9px]',
      default: 'min-h-5 min-w-5 text-[10px]',
      lg: 'min-h-6 min-w-6 text-xs',
    },
  },
  defaults: { size: 'default' },
});

export type KbdSize = keyof typeof kbdVariants.variants.size;

export interface KbdProps extends JSX.HTMLAttributes<HTMLElement> {
  size?: KbdSize;
}

export function Kbd(props: KbdProps) {
  const [own, rest] = splitProps(props, ['size', 'class']);
  return <kbd {...rest} class={kbdVariants({ size: own.size }, own.class)} />;
}
