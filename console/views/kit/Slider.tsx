// The console's slider: a rounded track, its filled range and one thumb per value (at most three).
import { Slider as KitSlider } from '@ark-ui/solid/slider';
import { Index, Show, type JSX } from 'solid-js';
import { cn } from '../cn';

const maxThumbs = 3;

export interface SliderProps {
  value?: number[];
  defaultValue?: number[];
  onValueChange?: (value: number[]) => void;
  onValueChangeEnd?: (value: number[]) => void;
  min?: number;
  max?: number;
  step?: number;
  disabled?: boolean;
  readOnly?: boolean;
  orientation?: 'horizontal' | 'vertical';
  origin?: 'start' | 'center' | 'end';
  name?: string;
  form?: string;
  id?: string;
  /** Accessible names, one per thumb. */
  'aria-label'?: string[];
  'aria-labelledby'?: string[];
  label?: JSX.Element;
  showValue?: boolean;
  class?: string;
}

export function Slider(props: SliderProps) {
  const value = () => props.value?.slice(0, maxThumbs);
  const defaultValue = () => props.defaultValue?.slice(0, maxThumbs);
  return (
    <KitSlider.Root
      value={value()}
      defaultValue={defaultValue()}
      onValueChange={(details) => props.onValueChange?.(details.value)}
      onValueChangeEnd={(details) => props.onValueChangeEnd?.(details.value)}
      min={props.min}
      max={props.max}
      step={props.step}
      disabled={props.disabled}
      readOnly={props.readOnly}
      orientation={props.orientation}
      origin={props.origin}
      name={props.name}
      form={props.form}
      id={props.id}
      aria-label={props['aria-label']}
      aria-labelledby={props['aria-labelledby']}
      class={cn(
        'flex w-full touch-none select-none flex-col gap-2 data-[disabled]:opacity-50 data-[orientation=vertical]:h-full data-[orientation=vertical]:w-auto',
        props.class,
      )}
    >
      <Show when={props.label !== undefined || props.showValue}>
        <div class="flex items-center justify-between gap-2">
          <Show when={props.label !== undefined}>
            <KitSlider.Label class="text-sm font-medium">{props.label}</KitSlider.Label>
          </Show>
          <Show when={props.showValue}>
            <KitSlider.ValueText class="text-sm text-muted-foreground" />
          </Show>
        </div>
      </Show>
      <KitSlider.Control class="relative flex items-center data-[orientation=vertical]:h-full data-[orientation=vertical]:flex-col">
        <KitSlider.Track class="relative h-2 w-full grow overflow-hidden rounded-full bg-secondary data-[orientation=vertical]:h-full data-[orientation=vertical]:w-2">
          <KitSlider.Range class="absolute h-full bg-primary data-[orientation=vertical]:w-full" />
        </KitSlider.Track>
        <KitSlider.Context>
          {(slider) => (
            <Index each={slider().value.slice(0, maxThumbs)}>
              {(_, index) => (
                <KitSlider.Thumb
                  index={index}
                  class="block size-5 rounded-full border-2 border-primary bg-background transition-colors focus-visible:outline-none focus-visible:ring-2 focus-visible:ring-ring focus-visible:ring-offset-2 focus-visible:ring-offset-background data-[disabled]:pointer-events-none"
                >
                  <KitSlider.HiddenInput />
                </KitSlider.Thumb>
              )}
            </Index>
          )}
        </KitSlider.Context>
      </KitSlider.Control>
    </KitSlider.Root>
  );
}
