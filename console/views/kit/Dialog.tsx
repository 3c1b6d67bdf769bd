// The console's modal dialog on the component kit: backdrop, centred panel, title, description,
// close button, footer, and close triggers.
import { Dialog as KitDialog, useDialogContext } from '@ark-ui/solid/dialog';
import X from 'lucide-solid/icons/x';
import { children as resolveChildren, createRenderEffect, onCleanup, Show, splitProps, type JSX } from 'solid-js';
import { Portal } from 'solid-js/web';
import { cn } from '../cn';

export interface DialogProps extends Omit<KitDialog.RootProps, 'onOpenChange'> {
  /** Called with the new open state after Escape, a press outside or a close trigger. */
  onOpenChange?: (open: boolean) => void;
}

/** Modal: focus stays inside, the page does not scroll, focus goes back to the opener on close. */
export function Dialog(props: DialogProps) {
  const [own, rest] = splitProps(props, ['onOpenChange']);
  // Closed dialogs keep nothing in the page: a board has many of them.
  return <KitDialog.Root lazyMount unmountOnExit {...rest} onOpenChange={(details) => own.onOpenChange?.(details.open)} />;
}

export type DialogContentProps = KitDialog.ContentProps;

export function DialogContent(props: DialogContentProps) {
  const [own, rest] = splitProps(props, ['class', 'children']);
  return (
    <Portal>
      <KitDialog.Backdrop class="fixed inset-0 z-50 bg-black/80 backdrop-blur-sm data-[state=open]:animate-backdrop-in data-[state=closed]:animate-backdrop-out" />
      <KitDialog.Positioner class="fixed inset-0 z-50 flex items-center justify-center p-4">
        <KitDialog.Content
          {...rest}
          class={cn(
            'relative max-h-full w-full max-w-lg overflow-y-auto rounded-lg border border-border bg-background p-6 shadow-lg outline-none',
            'data-[state=open]:animate-dialog-in data-[state=closed]:animate-dialog-out',
            own.class,
          )}
        >
          <DialogCloseButton />
          {own.children}
        </KitDialog.Content>
      </KitDialog.Positioner>
    </Portal>
  );
}

export function DialogTitle(props: KitDialog.TitleProps) {
  const [own, rest] = splitProps(props, ['class']);
  return <KitDialog.Title {...rest} class={cn('text-lg font-semibold text-foreground', own.class)} />;
}

/** A paragraph, so the Basic themes' bevel for blocks inside a dialog leaves it alone. */
export function DialogDescription(props: KitDialog.DescriptionProps) {
  const [own, rest] = splitProps(props, ['class']);
  return (
    <KitDialog.Description
      {...rest}
      class={cn('mt-2 text-sm text-muted-foreground', own.class)}
      asChild={(description) => <p {...description()} />}
    />
  );
}

export function DialogCloseButton(props: KitDialog.CloseTriggerProps) {
  const [own, rest] = splitProps(props, ['class', 'children']);
  return (
    <KitDialog.CloseTrigger
      {...rest}
      class={cn(
        'absolute top-6 right-6 rounded-sm opacity-70 transition-opacity hover:opacity-100',
        'focus-visible:outline-none focus-visible:ring-2 focus-visible:ring-ring focus-visible:ring-offset-2 focus-visible:ring-offset-background',
        own.class,
      )}
    >
      <Show
        when={own.children}
        fallback={
          <>
            <X class="size-4" aria-hidden="true" />
            <span class="sr-only">Close</span>
          </>
        }
      >
        {own.children}
      </Show>
    </KitDialog.CloseTrigger>
  );
}

export function DialogFooter(props: JSX.HTMLAttributes<HTMLDivElement>) {
  const [own, rest] = splitProps(props, ['class']);
  return <div {...rest} class={cn('mt-6 flex flex-col-reverse gap-2 sm:flex-row sm:justify-end', own.class)} />;
}

/** Makes its one child (a kit Button, for instance) close the dialog when pressed. */
export function DialogClose(props: { children: JSX.Element }) {
  const dialog = useDialogContext();
  const child = resolveChildren(() => props.children);
  createRenderEffect(() => {
    const close = () => dialog().setOpen(false);
    const elements = child.toArray().filter((node): node is HTMLElement => node instanceof HTMLElement);
    for (const element of elements) element.addEventListener('click', close);
    onCleanup(() => {
      for (const element of elements) element.removeEventListener('click', close);
    });
  });
  return <>{child()}</>;
}
