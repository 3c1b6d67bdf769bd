// The dispatch server's address for the desktop host, with a live test of what is typed. The
// first-launch form stays until a server that answers as a dispatch server is applied.
import { Dialog as KitDialog } from '@ark-ui/solid/dialog';
import Check from 'lucide-solid/icons/check';
import Signal from 'lucide-solid/icons/signal';
import X from 'lucide-solid/icons/x';
import { createSignal, Match, onCleanup, Show, Switch, untrack } from 'solid-js';
import { Portal } from 'solid-js/web';
import { closeEndpointModal } from '../../core/actions/desktop';
import { applyEndpoint } from '../../core/lifecycle';
import { dispatchState } from '../../core/state';
import { Button, Dialog, DialogDescription, DialogTitle, Input, Spinner } from '../kit';
import { checkServer, endpointCandidate, type CheckStatus } from './serverCheck';

/** Typing pauses this long before the address is tested. */
export const checkDelayMs = 800;
export const endpointPlaceholder = 'http://your-server-ip:30120';

const fieldBorder: Record<CheckStatus, string> = {
  idle: '',
  checking: '',
  valid: 'border-green-500 hover:border-green-500 focus-visible:border-green-500',
  invalid: 'border-red-500 hover:border-red-500 focus-visible:border-red-500',
};
const accentLook = '!bg-[var(--accent-raw)] text-white hover:!bg-[color-mix(in_srgb,var(--accent-raw)_90%,transparent)]';

export function EndpointModal() {
  const firstLaunch = () => dispatchState.endpointModalIsFirstLaunch;
  const [text, setText] = createSignal(dispatchState.desktopEndpoint || '');
  const [status, setStatus] = createSignal<CheckStatus>('idle');
  const [message, setMessage] = createSignal('');
  const [applying, setApplying] = createSignal(false);
  let field: HTMLInputElement | undefined;
  let pendingTest: ReturnType<typeof setTimeout> | undefined;
  // Only the test of the field's current candidate may set the status.
  let currentCandidate = endpointCandidate(untrack(text));
  let open = true;

  const cancelPendingTest = () => {
    if (pendingTest !== undefined) clearTimeout(pendingTest);
    pendingTest = undefined;
  };
  onCleanup(() => {
    open = false;
    cancelPendingTest();
  });

  const onInput = (value: string) => {
    setText(value);
    cancelPendingTest();
    setStatus('idle');
    setMessage('');
    const candidate = endpointCandidate(value);
    currentCandidate = candidate;
    if (candidate === '') return;
    setStatus('checking');
    pendingTest = setTimeout(() => {
      pendingTest = undefined;
      void checkServer(candidate).then((result) => {
        if (!open || candidate !== currentCandidate) return;
        setStatus(result.status);
        setMessage(result.message);
      });
    }, checkDelayMs);
  };

  const apply = async () => {
    const candidate = endpointCandidate(text());
    if (candidate === '' || status() !== 'valid' || applying()) return;
    setApplying(true);
    try {
      await applyEndpoint(candidate);
    } finally {
      if (open) setApplying(false);
    }
  };

  return (
    <Dialog open closeOnEscape={false} closeOnInteractOutside={false} initialFocusEl={() => field ?? null}>
      <Portal>
        <KitDialog.Backdrop class="fixed inset-0 z-[10000] bg-black/80 backdrop-blur-sm" />
        <KitDialog.Positioner class="fixed inset-0 z-[10000] flex items-center justify-center p-4">
          <KitDialog.Content
            data-endpoint-dialog={firstLaunch() ? 'first-launch' : 'change'}
            class="w-full max-w-md rounded-lg border border-[var(--border)] bg-[var(--bg-secondary)] p-6 text-[var(--text-primary)] shadow-lg outline-none"
          >
            <DialogTitle class="flex items-center gap-2 text-[var(--text-primary)]">
              <Signal class="size-5 text-[var(--accent-raw)]" aria-hidden="true" />
              {firstLaunch() ? 'Configure Dispatch Server' : 'Change Endpoint'}
            </DialogTitle>
            <DialogDescription class="text-[var(--text-secondary)]">
              {firstLaunch()
                ? "Enter the URL of your FiveM server's dispatch endpoint to get started."
                : 'Update the dispatch server URL. A live connection test will run automatically.'}
            </DialogDescription>
            <form
              class="mt-5 flex flex-col gap-2"
              onSubmit={(event) => {
                event.preventDefault();
                void apply();
              }}
            >
              <Input
                ref={field}
                label="Server URL"
                labelClass="text-[var(--text-secondary)]"
                name="endpoint"
                type="text"
                inputmode="url"
                autocomplete="url"
                spellcheck={false}
                placeholder={endpointPlaceholder}
                value={text()}
                aria-invalid={status() === 'invalid' ? 'true' : undefined}
                class={fieldBorder[status()]}
                onInput={(event) => onInput(event.currentTarget.value)}
              />
              <p role="status" hidden={status() === 'idle'} class="flex items-center gap-1.5 text-sm" data-check-status={status()}>
                <Switch>
                  <Match when={status() === 'checking'}>
                    <Spinner class="text-[var(--text-secondary)]" />
                    <span class="text-[var(--text-secondary)]">Checking connection…</span>
                  </Match>
                  <Match when={status() === 'valid'}>
                    <Check class="size-4 text-green-500" aria-hidden="true" />
                    <span class="text-green-500">{message()}</span>
                  </Match>
                  <Match when={status() === 'invalid'}>
                    <X class="size-4 text-red-500" aria-hidden="true" />
                    <span class="text-red-500">{message()}</span>
                  </Match>
                </Switch>
              </p>
              <div class="mt-4 flex justify-end gap-2">
                <Show when={!firstLaunch()}>
                  <Button type="button" variant="outline" onClick={() => closeEndpointModal()}>
                    Cancel
                  </Button>
                </Show>
                <Button
                  type="submit"
                  class={accentLook}
                  disabled={status() !== 'valid'}
                  loading={applying()}
                  loadingText="Applying…"
                >
                  {'Apply & Continue'}
                </Button>
              </div>
            </form>
          </KitDialog.Content>
        </KitDialog.Positioner>
      </Portal>
    </Dialog>
  );
}
