// The console's popover: not modal, focuses its content when opened and gives focus back on close.
import { Popover as KitPopover } from '@ark-ui/solid/popover';
import { createContext, Show, splitProps, useContext } from 'solid-js';
import { Portal } from 'solid-js/web';
import { cn } from '../cn';

const PortalledContext = createContext<() => boolean>(() => true);

export interface PopoverProps extends Omit<KitPopover.RootProps, 'onOpenChange'> {
  /** Called with the new open state after Escape, a press outside or the trigger. */
  onOpenChange?: (open: boolean) => void;
}

export function Popover(props: PopoverProps) {
  const [own, rest] = splitProps(props, ['onOpenChange', 'portalled']);
  const portalled = () => own.portalled ?? true;
  return (
    <PortalledContext.Provider value={portalled}>
      {/* Closed popovers keep nothing in the page: every user row has one. */}
      <KitPopover.Root
        lazyMount
        unmountOnExit
        {...rest}
        portalled={portalled()}
        onOpenChange={(details) => own.onOpenChange?.(details.open)}
      />
    </PortalledContext.Provider>
  );
}

export function PopoverTrigger(props: KitPopover.TriggerProps) {
  return <KitPopover.Trigger {...props} />;
}

export interface PopoverContentProps extends KitPopover.ContentProps {
  showArrow?: boolean;
}

export function PopoverContent(props: PopoverContentProps) {
  const [own, rest] = splitProps(props, ['showArrow', 'class', 'children']);
  const portalled = useContext(PortalledContext);
  const panel = () => (
    <KitPopover.Positioner>
      <KitPopover.Content
        {...rest}
        class={cn(
          // A view that colours the content gives the arrow the same colour through --arrow-background.
          'w-72 rounded-lg border border-border shadow-md outline-none [--arrow-background:var(--background)]',
          'data-[state=open]:animate-popover-in data-[state=closed]:animate-popover-out',
          own.class,
        )}
      >
        <Show when={own.showArrow ?? true}>
          <KitPopover.Arrow class="[--arrow-size:12px]">
            <KitPopover.ArrowTip class="border-t border-l border-border" />
          </KitPopover.Arrow>
        </Show>
        {own.children}
      </KitPopover.Content>
    </KitPopover.Positioner>
  );
  return (
    <Show when={portalled()} fallback={panel()}>
      <Portal>{panel()}</Portal>
    </Show>
  );
}
