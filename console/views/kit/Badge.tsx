// A small inline chip; a button when it can be pressed.
import { splitProps, type JSX } from 'solid-js';
import { Dynamic } from 'solid-js/web';
import { variantTable } from './variants';

export const badgeVariants = variantTable({
  base:
    'inline-flex items-center rounded-md border px-2.5 py-0.5 text-xs font-semibold transition-colors ' +
    'focus-visible:outline-none focus-visible:ring-2 focus-visible:ring-ring focus-visible:ring-offset-2 focus-visible:ring-offset-background',
  variants: {
    variant: {
      default: 'border-transparent bg-primary text-primary-foreground shadow hover:bg-primary/80',
      secondary: 'border-transparent bg-secondary text-secondary-foreground hover:bg-secondary/80',
      destructive: 'border-transparent bg-destructive text-destructive-foreground shadow hover:bg-destructive/80',
      outline: 'border-current text-foreground',
    },
  },
  defaults: { variant: 'default' },
});

export type BadgeVariant = keyof typeof badgeVariants.variants.variant;

export interface BadgeProps extends JSX.HTMLAttributes<HTMLElement> {
  variant?: BadgeVariant;
  clickable?: boolean;
  onClick?: JSX.EventHandlerUnion<HTMLElement, MouseEvent>;
}

export function Badge(props: BadgeProps) {
  const [own, rest] = splitProps(props, ['variant', 'clickable', 'class']);
  const pressable = () => Boolean(own.clickable || props.onClick);
  return (
    <Dynamic
      component={pressable() ? 'button' : 'span'}
      type={pressable() ? 'button' : undefined}
      {...rest}
      class={badgeVariants({ variant: own.variant }, own.clickable ? 'cursor-pointer' : 'cursor-default', own.class)}
    />
  );
}
