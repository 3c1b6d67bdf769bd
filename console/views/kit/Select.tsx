// The console's drop-down choice. Options are declared as children: SelectPlaceholder and
// SelectOption register themselves, then the kit select is built once from what they registered.
import { createListCollection, Select as KitSelect, useSelectContext } from '@ark-ui/solid/select';
import Check from 'lucide-solid/icons/check';
import ChevronDown from 'lucide-solid/icons/chevron-down';
import {
  children as resolveChildren,
  createContext,
  createSignal,
  For,
  Match,
  splitProps,
  Switch,
  useContext,
  untrack,
  type Accessor,
  type JSX,
} from 'solid-js';
import { Portal } from 'solid-js/web';
import { cn } from '../cn';
import { listLayerFor } from './dialogLayer';
import { variantTable } from './variants';

export interface SelectOptionRecord {
  value: string;
  label: string;
  /** Renders the option's children afresh for each place that shows them (list row, trigger). */
  content: () => JSX.Element;
}

export interface SelectRegistry {
  options: SelectOptionRecord[];
  placeholder: Accessor<string>;
  setPlaceholder(text: string): void;
  add(option: SelectOptionRecord): void;
}

export function createSelectRegistry(): SelectRegistry {
  const options: SelectOptionRecord[] = [];
  const [placeholder, setPlaceholder] = createSignal('Select...');
  return { options, placeholder, setPlaceholder, add: (option) => options.push(option) };
}

const SelectRegistryContext = createContext<SelectRegistry>();

function useSelectRegistry(part: string): SelectRegistry {
  const registry = useContext(SelectRegistryContext);
  if (!registry) throw new Error(`${part} must be used within a Select`);
  return registry;
}

export const selectTriggerVariants = variantTable({
  base:
    'flex min-w-32 items-center justify-between gap-2 rounded-md text-left text-sm ' +
    'focus-visible:outline-none focus-visible:ring-2 focus-visible:ring-ring focus-visible:ring-offset-2 focus-visible:ring-offset-background ' +
    'data-[state=open]:ring-2 data-[state=open]:ring-ring disabled:cursor-not-allowed disabled:opacity-50',
  variants: {
    variant: {
      default: 'border border-input bg-background',
      outline: 'border border-input bg-transparent hover:bg-accent',
      ghost: 'border-0 bg-transparent hover:bg-accent',
    },
    size: {
      default: 'min-h-10 px-3 py-2',
      sm: 'min-h-9 px-2.5 py-1.5 text-xs',
      lg: 'min-h-12 px-4 py-2.5 text-base',
    },
  },
  defaults: { variant: 'default', size: 'default' },
});

export type SelectVariant = keyof typeof selectTriggerVariants.variants.variant;
export type SelectSize = keyof typeof selectTriggerVariants.variants.size;

export interface SelectProps
  extends Omit<KitSelect.RootProps<SelectOptionRecord>, 'collection' | 'value' | 'onValueChange' | 'children'> {
  value?: string[];
  onValueChange?: (value: string[]) => void;
  variant?: SelectVariant;
  size?: SelectSize;
  children?: JSX.Element;
}

export function Select(props: SelectProps) {
  const [own, rest] = splitProps(props, ['value', 'onValueChange', 'variant', 'size', 'class', 'children']);
  const registry = createSelectRegistry();
  // Evaluating the children now runs their registrations before the collection is built.
  resolveChildren(() => <SelectRegistryContext.Provider value={registry}>{own.children}</SelectRegistryContext.Provider>)();
  const collection = createListCollection<SelectOptionRecord>({
    items: [...registry.options],
    itemToValue: (option) => option.value,
    itemToString: (option) => option.label,
  });
  const [control, setControl] = createSignal<HTMLElement>();

  return (
    <KitSelect.Root
      lazyMount
      unmountOnExit
      positioning={{ placement: 'bottom-start', sameWidth: true, gutter: 4, strategy: 'fixed' }}
      {...rest}
      collection={collection}
      value={own.value}
      onValueChange={(details) => own.onValueChange?.(details.value)}
    >
      <KitSelect.Control ref={setControl}>
        <KitSelect.Trigger class={selectTriggerVariants({ variant: own.variant, size: own.size }, own.class)}>
          <ChosenOptions placeholder={registry.placeholder()} />
          <KitSelect.Indicator class="shrink-0 transition-transform duration-200 data-[state=open]:rotate-180">
            <ChevronDown class="size-4 opacity-60" aria-hidden="true" />
          </KitSelect.Indicator>
        </KitSelect.Trigger>
      </KitSelect.Control>
      <Portal mount={listLayerFor(control())}>
        <KitSelect.Positioner>
          <KitSelect.Content
            class={cn(
              'max-h-[300px] w-full min-w-32 overflow-y-auto rounded-md border border-border bg-background p-1 text-foreground shadow-md outline-none',
              'data-[state=open]:animate-list-in data-[state=closed]:animate-list-out',
            )}
          >
            <For each={collection.items}>
              {(option) => (
                <KitSelect.Item
                  item={option}
                  class="relative flex w-full cursor-default select-none items-center justify-between gap-2 rounded-sm px-2 py-1.5 text-sm outline-none hover:bg-accent data-[highlighted]:bg-accent data-[disabled]:pointer-events-none data-[disabled]:opacity-50"
                >
                  <KitSelect.ItemText>{option.content()}</KitSelect.ItemText>
                  <KitSelect.ItemIndicator>
                    <Check class="size-4" aria-hidden="true" />
                  </KitSelect.ItemIndicator>
                </KitSelect.Item>
              )}
            </For>
          </KitSelect.Content>
        </KitSelect.Positioner>
      </Portal>
      <KitSelect.HiddenSelect />
    </KitSelect.Root>
  );
}

/** The trigger's text: the placeholder, the chosen option's content, or one chip per chosen option. */
function ChosenOptions(props: { placeholder: string }) {
  const select = useSelectContext();
  const chosen = () => select().selectedItems as SelectOptionRecord[];
  return (
    <Switch fallback={<span class="truncate text-muted-foreground">{props.placeholder}</span>}>
      <Match when={chosen().length === 1}>
        <span class="truncate">{chosen()[0]?.content()}</span>
      </Match>
      <Match when={chosen().length > 1}>
        <span class="flex flex-wrap gap-1">
          <For each={chosen()}>
            {(option) => <span class="rounded-sm bg-accent px-1.5 py-0.5 text-xs text-accent-foreground">{option.content()}</span>}
          </For>
        </span>
      </Match>
    </Switch>
  );
}

/** Sets the text shown while nothing is selected; renders nothing. */
export function SelectPlaceholder(props: { children: string }) {
  const registry = useSelectRegistry('SelectPlaceholder');
  untrack(() => registry.setPlaceholder(props.children));
  return null;
}

/** Declares one option; its label is its text, or its value when the children are not text. */
export function SelectOption(props: { value: string; children?: JSX.Element }) {
  const registry = useSelectRegistry('SelectOption');
  untrack(() => {
    const text = props.children;
    registry.add({
      value: props.value,
      label: typeof text === 'string' || typeof text === 'number' ? String(text) : props.value,
      content: () => props.children,
    });
  });
  return null;
}
