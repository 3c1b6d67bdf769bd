// The broadcast's alert type: a single choice built on the component kit's select parts, each
// type in its own colour.
import { createListCollection, Select } from '@ark-ui/solid/select';
import Check from 'lucide-solid/icons/check';
import ChevronDown from 'lucide-solid/icons/chevron-down';
import { createSignal, For } from 'solid-js';
import { Portal } from 'solid-js/web';
import { listLayerFor } from '../kit/dialogLayer';

// Tailwind's blue 400, yellow 300 and red 400 as sRGB hex: the target engine reads no oklch().
export const alertTypes = [
  { id: 'General Alert', color: 'var(--text-primary)' },
  { id: 'Information Alert', color: '#51a2ff' },
  { id: 'Priority Alert', color: '#fdc700' },
  { id: 'Emergency Alert', color: '#ff6467' },
] as const;

export const defaultAlertType = alertTypes[0].id;

const collection = createListCollection({
  items: [...alertTypes],
  itemToValue: (type) => type.id,
  itemToString: (type) => type.id,
});

const colorOf = (id: string) => alertTypes.find((t) => t.id === id)?.color ?? 'var(--text-primary)';

export function AlertTypeSelect(props: { value: string; onChange: (type: string) => void; labelId: string }) {
  const [control, setControl] = createSignal<HTMLElement>();
  return (
    <Select.Root
      collection={collection}
      value={[props.value]}
      deselectable
      onValueChange={(details) => props.onChange(details.value[0] ?? defaultAlertType)}
      positioning={{ placement: 'bottom-start', sameWidth: true, gutter: 4, strategy: 'fixed' }}
      lazyMount
      unmountOnExit
    >
      <Select.Control ref={setControl}>
        <Select.Trigger
          aria-labelledby={props.labelId}
          class="flex h-9 w-full items-center justify-between gap-2 rounded-md border border-[var(--border)] bg-[var(--bg-primary)] px-3 text-left text-sm transition-colors hover:border-[var(--accent-raw)]/50 data-[state=open]:border-[var(--accent-raw)] focus-visible:outline-none focus-visible:ring-2 focus-visible:ring-ring"
        >
          <Select.ValueText placeholder="Select type…" class="truncate" style={{ color: colorOf(props.value) }} />
          <Select.Indicator class="shrink-0 transition-transform duration-200 data-[state=open]:rotate-180">
            <ChevronDown class="size-4 text-[var(--text-secondary)]" aria-hidden="true" />
          </Select.Indicator>
        </Select.Trigger>
      </Select.Control>
      <Portal mount={listLayerFor(control())}>
        <Select.Positioner>
          <Select.Content class="rounded-md border border-[var(--border)] bg-[var(--bg-secondary)] p-1 shadow-md outline-none data-[state=open]:animate-list-in data-[state=closed]:animate-list-out">
            <For each={collection.items}>
              {(type) => (
                <Select.Item
                  item={type}
                  class="flex cursor-default select-none items-center justify-between gap-2 rounded-sm px-2 py-1.5 text-sm outline-none data-[highlighted]:bg-[var(--bg-hover)]"
                  style={{ color: type.color }}
                >
                  <Select.ItemText>{type.id}</Select.ItemText>
                  <Select.ItemIndicator>
                    <Check class="size-4 text-[var(--accent-raw)]" aria-hidden="true" />
                  </Select.ItemIndicator>
                </Select.Item>
              )}
            </For>
          </Select.Content>
        </Select.Positioner>
      </Portal>
      <Select.HiddenSelect />
    </Select.Root>
  );
}
