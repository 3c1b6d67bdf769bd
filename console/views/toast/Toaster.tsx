// The toast region: one card per visible toast of a named toaster.
import { Toast, Toaster as ToastRegion } from '@ark-ui/solid/toast';
import { Show, splitProps, untrack, type JSX } from 'solid-js';
import { Portal } from 'solid-js/web';
import { cn } from '../cn';
import { getToaster, type DispatchToaster, type ToasterConfig } from './toasterRegistry';
import { ToastIcon } from './ToastIcon';

// transform rather than the separate translate and scale properties, which the target engine lacks.
const toastRules = `
[data-scope="toast"][data-part="group"] { z-index: 9999; pointer-events: none; }
[data-scope="toast"][data-part="root"] {
  pointer-events: auto; position: relative; width: 356px; max-width: calc(100vw - 32px);
  transform: translate(var(--x), var(--y)) scale(var(--scale)); z-index: var(--z-index);
  height: var(--height); opacity: var(--opacity); will-change: transform, opacity;
  transition: transform 400ms, opacity 400ms, height 400ms;
  transition-timing-function: cubic-bezier(0.21, 1.02, 0.73, 1);
}
[data-scope="toast"][data-part="root"][data-state="closed"] {
  transition: transform 400ms, opacity 200ms;
  transition-timing-function: cubic-bezier(0.06, 0.71, 0.55, 1);
}
/* The kit stretches a leaving toast's hover ghost with an inline scale, which the target engine lacks. */
@supports not (scale: 1) {
  [data-scope="toast"][data-part="root"] > [data-ghost="before"] { transform: scale(1, 2); }
}
@media (max-width: 640px) {
  [data-scope="toast"][data-part="group"] { left: 0 !important; right: 0 !important; width: 100%; }
  [data-scope="toast"][data-part="root"] { width: calc(100vw - 2 * var(--gap, 12px)); margin-inline: auto; }
}
`;

const borderByType: Record<string, string> = {
  success: 'border-[color-mix(in_srgb,#16a34a_50%,transparent)]',
  error: 'border-[color-mix(in_srgb,var(--destructive)_50%,transparent)]',
  warning: 'border-[color-mix(in_srgb,#ca8a04_50%,transparent)]',
  info: 'border-[color-mix(in_srgb,var(--primary)_50%,transparent)]',
  loading: 'border-[color-mix(in_srgb,var(--primary)_50%,transparent)]',
};

type RegionAttributes = Omit<JSX.HTMLAttributes<HTMLDivElement>, 'children' | 'dir'>;

export interface ToasterProps extends RegionAttributes {
  toaster?: DispatchToaster;
  name?: string;
  config?: ToasterConfig;
  class?: string;
}

export function Toaster(props: ToasterProps) {
  const [own, region] = splitProps(props, ['toaster', 'name', 'config', 'class']);
  // A region shows one toaster for its whole life.
  const toaster = untrack(() => own.toaster ?? getToaster(own.name, own.config));
  return (
    <>
      <style>{toastRules}</style>
      <Portal>
        <ToastRegion toaster={toaster} {...region}>
          {(toast) => (
            <Toast.Root
              class={cn(
                'group rounded-[var(--radius)] border border-[var(--border)] bg-[var(--background)] p-4 shadow-lg',
                borderByType[toast().type ?? 'info'],
                own.class,
              )}
            >
              <div class="flex flex-row gap-3">
                <ToastIcon type={toast().type} />
                <div class="flex min-w-0 flex-1 flex-col">
                  <Toast.Title class="text-sm font-semibold text-[var(--foreground)]">{toast().title}</Toast.Title>
                  <Show when={toast().description}>
                    <Toast.Description class="text-sm text-[var(--muted-foreground)]">{toast().description}</Toast.Description>
                  </Show>
                  <Show when={toast().action}>
                    <Toast.ActionTrigger class="mt-2 self-start text-sm text-[var(--primary)]">{toast().action?.label}</Toast.ActionTrigger>
                  </Show>
                </div>
              </div>
              <Show when={toast().type !== 'loading'}>
                <Toast.CloseTrigger
                  aria-label="Close"
                  class="absolute top-2 right-2 opacity-0 group-hover:opacity-70 hover:!opacity-100"
                >
                  <svg width="16" height="16" viewBox="0 0 24 24" fill="none" stroke="currentColor" stroke-width="2" stroke-linecap="round">
                    <path d="M18 6 6 18M6 6l12 12" />
                  </svg>
                </Toast.CloseTrigger>
              </Show>
            </Toast.Root>
          )}
        </ToastRegion>
      </Portal>
    </>
  );
}
