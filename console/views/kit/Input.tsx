// The console's text field: the plain, masked and text-area forms, with an optional label,
// required marker, error, success and hint lines.
import { Field } from '@ark-ui/solid/field';
import CircleAlert from 'lucide-solid/icons/circle-exclamation-point';
import CircleCheck from 'lucide-solid/icons/circle-check';
import { createUniqueId, Match, Show, splitProps, Switch, type JSX } from 'solid-js';
import { cn } from '../cn';
import { variantTable } from './variants';

export const inputVariants = variantTable({
  base:
    'flex w-full rounded-md border border-input bg-background px-3 py-2 text-sm placeholder:text-muted-foreground ' +
    'transition duration-200 ease-out hover:border-ring/50 ' +
    'focus-visible:outline-none focus-visible:border-ring focus-visible:ring-2 focus-visible:ring-ring focus-visible:ring-offset-2 focus-visible:ring-offset-background ' +
    'disabled:cursor-not-allowed disabled:opacity-50',
  variants: {
    size: {
      default: 'h-10 text-sm',
      sm: 'h-9 text-xs',
      lg: 'h-12 text-base',
    },
    state: {
      plain: '',
      error: 'border-destructive hover:border-destructive focus-visible:border-destructive focus-visible:ring-destructive',
      success: 'border-green-500 hover:border-green-500 focus-visible:border-green-500 focus-visible:ring-green-500',
    },
  },
  defaults: { size: 'default', state: 'plain' },
});

/** The forms a field can take; the tag-list and searchable-list forms are not offered. */
export type InputForm = 'text' | 'password' | 'textarea';
export type InputSize = keyof typeof inputVariants.variants.size;

type FieldAttributes = Omit<JSX.InputHTMLAttributes<HTMLInputElement>, 'size'> &
  Omit<JSX.TextareaHTMLAttributes<HTMLTextAreaElement>, 'size' | keyof JSX.InputHTMLAttributes<HTMLInputElement>>;

export interface InputProps extends FieldAttributes {
  label?: JSX.Element;
  labelClass?: string;
  error?: JSX.Element;
  success?: JSX.Element;
  helperText?: JSX.Element;
  wrapperClass?: string;
  /** The form; without it `type` decides ("password" and "textarea" pick those forms). */
  variant?: InputForm;
  size?: InputSize;
  /** Text areas grow with their text. */
  autoresize?: boolean;
}

function formOf(variant: InputForm | undefined, type: string | undefined): InputForm {
  if (variant) return variant;
  if (type === 'password' || type === 'textarea') return type;
  return 'text';
}

export function Input(props: InputProps) {
  const [own, field] = splitProps(props, [
    'label',
    'labelClass',
    'error',
    'success',
    'helperText',
    'wrapperClass',
    'variant',
    'size',
    'type',
    'autoresize',
    'class',
    'id',
    'required',
    'disabled',
    'readOnly',
  ]);
  const generatedId = createUniqueId();
  const id = () => own.id ?? `field-${generatedId}`;
  const form = () => formOf(own.variant, own.type);
  const shown = (text: JSX.Element) => text !== undefined && text !== null && text !== false && text !== '';
  const hasError = () => shown(own.error);
  const hasSuccess = () => !hasError() && shown(own.success);
  // Decided once from which inputs are written, so the field is not rebuilt (and loses focus) when a line appears.
  const decorated = (['label', 'error', 'success', 'helperText'] as const).some((key) => key in props);
  const classes = () =>
    inputVariants(
      { size: own.size, state: hasError() ? 'error' : hasSuccess() ? 'success' : 'plain' },
      form() === 'textarea' && 'h-auto min-h-20 resize-none',
      own.class,
    );

  const control = () => (
    <Show
      when={form() === 'textarea'}
      fallback={
        <Field.Input
          {...(field as JSX.InputHTMLAttributes<HTMLInputElement>)}
          id={id()}
          type={form() === 'password' ? 'password' : own.type}
          required={own.required}
          disabled={own.disabled}
          readOnly={own.readOnly}
          aria-invalid={hasError() || undefined}
          class={classes()}
        />
      }
    >
      <Field.Textarea
        {...(field as JSX.TextareaHTMLAttributes<HTMLTextAreaElement>)}
        id={id()}
        autoresize={own.autoresize}
        required={own.required}
        disabled={own.disabled}
        readOnly={own.readOnly}
        aria-invalid={hasError() || undefined}
        class={classes()}
      />
    </Show>
  );

  return (
    <Show when={decorated} fallback={control()}>
      <Field.Root
        class={cn('flex flex-col gap-2', own.wrapperClass)}
        id={id()}
        invalid={hasError()}
        required={own.required}
        disabled={own.disabled}
        readOnly={own.readOnly}
      >
        <Show when={own.label !== undefined}>
          <Field.Label class={cn('text-sm font-medium', own.labelClass)}>
            {own.label}
            <Show when={own.required}>
              <span class="ml-0.5 text-red-500" aria-hidden="true" data-required-marker="">
                *
              </span>
            </Show>
          </Field.Label>
        </Show>
        {control()}
        <Switch
          fallback={
            <Show when={own.helperText !== undefined}>
              <Field.HelperText class="text-sm text-muted-foreground">{own.helperText}</Field.HelperText>
            </Show>
          }
        >
          <Match when={hasError()}>
            <Field.ErrorText class="flex items-center gap-1.5 text-sm text-destructive">
              <CircleAlert class="size-4 shrink-0" aria-hidden="true" />
              {own.error}
            </Field.ErrorText>
          </Match>
          <Match when={hasSuccess()}>
            <p class="flex items-center gap-1.5 text-sm text-green-600" data-part="success-text">
              <CircleCheck class="size-4 shrink-0" aria-hidden="true" />
              {own.success}
            </p>
          </Match>
        </Switch>
      </Field.Root>
    </Show>
  );
}
