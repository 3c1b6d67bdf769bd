// The console's on/off switch with its label; the whole is clickable.
import { Switch as KitSwitch } from '@ark-ui/solid/switch';
import { Show, type JSX } from 'solid-js';
import { cn } from '../cn';

export interface SwitchProps {
  checked?: boolean;
  defaultChecked?: boolean;
  onCheckedChange?: (checked: boolean) => void;
  disabled?: boolean;
  invalid?: boolean;
  readOnly?: boolean;
  required?: boolean;
  name?: string;
  value?: string | number;
  form?: string;
  id?: string;
  class?: string;
  /** The label beside the switch. */
  children?: JSX.Element;
}

export function Switch(props: SwitchProps) {
  return (
    <KitSwitch.Root
      checked={props.checked}
      defaultChecked={props.defaultChecked}
      onCheckedChange={(details) => props.onCheckedChange?.(details.checked)}
      disabled={props.disabled}
      invalid={props.invalid}
      readOnly={props.readOnly}
      required={props.required}
      name={props.name}
      value={props.value}
      form={props.form}
      id={props.id}
      class={cn('inline-flex cursor-pointer items-center gap-2 data-[disabled]:cursor-not-allowed data-[disabled]:opacity-50', props.class)}
    >
      <KitSwitch.Control
        class={cn(
          'inline-flex h-6 w-11 shrink-0 items-center rounded-full border-2 border-transparent transition-colors duration-200',
          'data-[state=checked]:bg-primary data-[state=unchecked]:bg-input',
          'data-[focus-visible]:ring-2 data-[focus-visible]:ring-ring data-[focus-visible]:ring-offset-2 data-[focus-visible]:ring-offset-background',
        )}
      >
        <KitSwitch.Thumb class="pointer-events-none block size-5 rounded-full bg-background shadow-lg transition-transform duration-200 data-[state=checked]:translate-x-5 data-[state=unchecked]:translate-x-0" />
      </KitSwitch.Control>
      <Show when={props.children !== undefined}>
        <KitSwitch.Label class="text-sm font-medium">{props.children}</KitSwitch.Label>
      </Show>
      {/* Announced as a switch rather than a plain check box. */}
      <KitSwitch.HiddenInput role="switch" />
    </KitSwitch.Root>
  );
}
