// The console's popover: not modal, focuses its content when opened and gives focus back on close.
import { Popover as KitPopover, usePopoverContext } from '@ark-ui/solid/popover';
import { createContext, createEffect, createMemo, onCleanup, Show, splitProps, untrack, useContext } from 'solid-js';
import { Portal } from 'solid-js/web';
import { cn } from '../cn';
import { watchPressOutside } from './pressOutside';

const PortalledContext = createContext<() => boolean>(() => true);

export interface PopoverProps extends Omit<KitPopover.RootProps, 'onOpenChange'> {
  /** Called with the new open state after Escape, a press outside or the trigger. */
  onOpenChange?: (open: boolean) => void;
}

export function Popover(props: PopoverProps) {
  const [own, rest] = splitProps(props, ['onOpenChange', 'portalled', 'children', 'finalFocusEl']);
  const portalled = () => own.portalled ?? true;
  // A press outside on a control leaves the focus on it, as the kit's own handling does.
  let pressedControl: HTMLElement | null = null;
  const finalFocus = () => {
    const control = pressedControl;
    pressedControl = null;
    return control ?? own.finalFocusEl?.() ?? null;
  };
  return (
    <PortalledContext.Provider value={portalled}>
      {/* Closed popovers keep nothing in the page: every user row has one. */}
      <KitPopover.Root
        lazyMount
        unmountOnExit
        {...rest}
        portalled={portalled()}
        finalFocusEl={finalFocus}
        onOpenChange={(details) => own.onOpenChange?.(details.open)}
      >
        <ClosesOnPressOutside enabled={rest.closeOnInteractOutside ?? true} onClose={(control) => (pressedControl = control)} />
        {own.children}
      </KitPopover.Root>
    </PortalledContext.Provider>
  );
}

/** Closes the open popover on a press outside its content and trigger, from the moment it opens. */
function ClosesOnPressOutside(props: { enabled: boolean; onClose: (pressedControl: HTMLElement | null) => void }) {
  const popover = usePopoverContext();
  const open = createMemo(() => popover().open);
  createEffect(() => {
    if (!props.enabled || !open()) return;
    const api = untrack(popover);
    const ids = { content: api.getContentProps().id as string, owner: (api.getTriggerProps() as Record<string, unknown>)['data-ownedby'] as string };
    const content = () => document.getElementById(ids.content);
    const trigger = `[data-scope="popover"][data-part="trigger"][data-ownedby="${ids.owner}"]`;
    const isInside = (target: Element, press: MouseEvent) => content()?.contains(target) || pointWithin(content(), press) || target.closest(trigger) !== null;
    const onClose = props.onClose;
    const stop = watchPressOutside(isInside, (target) => {
      // The press may have landed before the menu took the focus, so the pressed control is
      // remembered rather than whatever holds the focus when the menu has closed.
      onClose(target.closest<HTMLElement>(focusable));
      api.setOpen(false);
    });
    onCleanup(stop);
  });
  return null;
}

const focusable = 'button:not(:disabled), input:not(:disabled), select:not(:disabled), textarea:not(:disabled), a[href], [tabindex], [contenteditable=""], [contenteditable="true"]';

function pointWithin(element: Element | null, press: MouseEvent) {
  const box = element?.getBoundingClientRect();
  if (!box || box.width === 0 || box.height === 0) return false;
  return press.clientX >= box.left && press.clientX <= box.right && press.clientY >= box.top && press.clientY <= box.bottom;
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
