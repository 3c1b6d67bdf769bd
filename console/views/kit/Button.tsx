// The console's button: variants and sizes, a loading state, icons, and a toggle form.
import { Toggle } from '@ark-ui/solid/toggle';
import { Show, splitProps, untrack, type JSX, type ValidComponent } from 'solid-js';
import { Dynamic } from 'solid-js/web';
import { Spinner } from './Spinner';
import { backgroundClasses, variantTable, type VariantChoice } from './variants';

export const buttonVariants = variantTable({
  base:
    'inline-flex items-center justify-center gap-2 whitespace-nowrap rounded-md text-sm font-medium bg-none transition-colors ' +
    'focus-visible:outline-none focus-visible:ring-2 focus-visible:ring-ring focus-visible:ring-offset-2 focus-visible:ring-offset-background ' +
    'disabled:pointer-events-none disabled:opacity-50 [&_svg]:pointer-events-none [&_svg]:size-4 [&_svg]:shrink-0',
  variants: {
    variant: {
      default: 'bg-primary text-primary-foreground hover:bg-primary/90 data-[pressed]:bg-primary/80',
      destructive: 'bg-destructive text-destructive-foreground hover:bg-destructive/90 data-[pressed]:bg-destructive/80',
      outline: 'border border-input bg-background text-foreground hover:bg-accent hover:text-accent-foreground data-[pressed]:bg-accent',
      secondary: 'bg-secondary text-secondary-foreground hover:bg-secondary/80 data-[pressed]:bg-secondary/70',
      ghost: 'bg-transparent text-foreground hover:bg-accent hover:text-accent-foreground data-[pressed]:bg-accent',
      link: 'bg-transparent text-primary underline underline-offset-4',
    },
    size: {
      default: 'h-10 px-4 py-2',
      sm: 'h-9 px-3 text-xs',
      lg: 'h-11 px-8',
      icon: 'size-8',
    },
  },
  defaults: { variant: 'default', size: 'default' },
});

export type ButtonVariant = keyof typeof buttonVariants.variants.variant;
export type ButtonSize = keyof typeof buttonVariants.variants.size;

/**
 * The class list of a button. The variant's backgrounds come last, so they win over backgrounds in
 * the caller's classes; a caller that must replace them uses the important form (`!bg-red-500`).
 */
export function buttonClass(choice: VariantChoice<typeof buttonVariants.variants>, extra?: string): string {
  return buttonVariants(choice, extra, backgroundClasses(buttonVariants.pick('variant', choice.variant)));
}

export interface ButtonProps extends Omit<JSX.ButtonHTMLAttributes<HTMLButtonElement>, 'onChange'> {
  variant?: ButtonVariant;
  size?: ButtonSize;
  loading?: boolean;
  loadingText?: JSX.Element;
  leftIcon?: JSX.Element;
  rightIcon?: JSX.Element;
  /** The kit's toggle button, with its pressed state. */
  toggle?: boolean;
  pressed?: boolean;
  defaultPressed?: boolean;
  onPressedChange?: (pressed: boolean) => void;
  /** Another element type; it gets the disabled state only when it is "button". */
  as?: ValidComponent;
}

export function Button(props: ButtonProps) {
  const [own, rest] = splitProps(props, [
    'variant',
    'size',
    'loading',
    'loadingText',
    'disabled',
    'leftIcon',
    'rightIcon',
    'toggle',
    'pressed',
    'defaultPressed',
    'onPressedChange',
    'as',
    'class',
    'children',
  ]);
  const classes = () => buttonClass({ variant: own.variant, size: own.size }, own.class);
  const disabled = () => Boolean(own.disabled || own.loading);

  const content = () => (
    <>
      <Show when={own.loading}>
        <Spinner />
      </Show>
      <Show when={!own.loading}>{own.leftIcon}</Show>
      <Show when={own.loading && own.loadingText !== undefined} fallback={own.children}>
        {own.loadingText}
      </Show>
      <Show when={!own.loading}>{own.rightIcon}</Show>
    </>
  );

  // The element is chosen once, when the button is made.
  return untrack(() => {
    if (own.toggle) {
      return (
        <Toggle.Root
          {...(rest as JSX.ButtonHTMLAttributes<HTMLButtonElement>)}
          pressed={own.pressed}
          defaultPressed={own.defaultPressed}
          onPressedChange={(pressed: boolean) => own.onPressedChange?.(pressed)}
          disabled={disabled()}
          class={classes()}
        >
          {content()}
        </Toggle.Root>
      );
    }
    if (own.as !== undefined && own.as !== 'button') {
      return (
        <Dynamic component={own.as} {...rest} class={classes()}>
          {content()}
        </Dynamic>
      );
    }
    return (
      <button {...(rest as JSX.ButtonHTMLAttributes<HTMLButtonElement>)} disabled={disabled()} class={classes()}>
        {content()}
      </button>
    );
  });
}
