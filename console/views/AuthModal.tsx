// The sign-in dialog: callsign plus Network Access Code, or Discord through the server.
import { Dialog } from '@ark-ui/solid/dialog';
import { createEffect, createSignal, on, Show } from 'solid-js';
import { Portal } from 'solid-js/web';
import { openEndpointModal } from '../core/actions/desktop';
import { login } from '../core/lifecycle';
import { dispatchState } from '../core/state';
import { Button, Input } from './kit';

const labelClass = 'text-[var(--text-secondary)]';
// The submit button replaces the kit's background with Discord's colour or the theme's accent.
const discordLook = 'w-full !bg-[#5865F2] text-white hover:!bg-[#4752C4]';
const accentLook = 'w-full !bg-[var(--accent-raw)] text-white hover:!bg-[color-mix(in_srgb,var(--accent-raw)_90%,transparent)]';

export function AuthModal(props: { oauthError?: string }) {
  const [callsign, setCallsign] = createSignal(dispatchState.settings.callsign || dispatchState.callsign || '');
  const [nac, setNac] = createSignal('');
  const [error, setError] = createSignal('');
  const [busy, setBusy] = createSignal(false);
  const isDiscord = () => dispatchState.authMethod === 'discord';
  let callsignField: HTMLInputElement | undefined;
  let nacField: HTMLInputElement | undefined;

  createEffect(
    on(
      () => props.oauthError,
      (text) => {
        if (text) setError(text);
      },
    ),
  );

  const submit = async (event: Event) => {
    event.preventDefault();
    setError('');
    const trimmed = callsign().trim();
    if (trimmed === '') {
      setError('Please enter a callsign');
      return;
    }
    if (!isDiscord() && nac().trim() === '') {
      setError('Please enter a Network Access Code');
      return;
    }
    setBusy(true);
    const ok = await login(trimmed, isDiscord() ? '' : nac());
    setBusy(false);
    if (!ok && !isDiscord()) {
      setError('Invalid Network Access Code');
      setCallsign('');
      setNac('');
    }
  };

  return (
    <Dialog.Root
      open={dispatchState.authModalOpen && !dispatchState.endpointModalOpen}
      closeOnEscape={false}
      closeOnInteractOutside={false}
      initialFocusEl={() => (callsign() !== '' ? nacField ?? callsignField ?? null : callsignField ?? null)}
      onOpenChange={() => {}}
    >
      <Portal>
        <Dialog.Backdrop class="fixed inset-0 z-50 bg-black/70 backdrop-blur-sm" />
        <Dialog.Positioner class="fixed inset-0 z-50 flex items-center justify-center">
          <Dialog.Content class="w-full max-w-sm rounded-lg border border-[var(--border)] bg-[var(--bg-secondary)] p-6 shadow-lg">
            <Dialog.Title class="text-xl font-semibold text-[var(--text-primary)]">Vellicor</Dialog.Title>
            <Dialog.Description
              class="mb-4 text-sm text-[var(--text-secondary)]"
              asChild={(description) => <p {...description()} />}
            >
              Sign in to continue
            </Dialog.Description>
            <form class="flex flex-col gap-3" onSubmit={submit}>
              <Input
                ref={callsignField}
                label="Callsign"
                labelClass={labelClass}
                name="callsign"
                type="text"
                placeholder="e.g. 2L-319"
                value={callsign()}
                onInput={(e) => setCallsign(e.currentTarget.value)}
              />
              <Show when={!isDiscord()}>
                <Input
                  ref={nacField}
                  label="Network Access Code"
                  labelClass={labelClass}
                  name="nac"
                  type="password"
                  placeholder="Enter NAC"
                  value={nac()}
                  onInput={(e) => setNac(e.currentTarget.value)}
                />
              </Show>
              <Show when={error() !== ''}>
                <p role="alert" class="text-sm text-red-500">
                  {error()}
                </p>
              </Show>
              <Button
                type="submit"
                loading={busy()}
                loadingText="Authenticating..."
                class={isDiscord() && !busy() ? discordLook : accentLook}
              >
                {isDiscord() ? 'Login with Discord' : 'Access Dispatch'}
              </Button>
              <Show when={dispatchState.isDesktopApp}>
                <p class="text-xs text-[var(--text-secondary)]">
                  <Button
                    type="button"
                    variant="link"
                    class="h-auto p-0 align-baseline text-xs font-normal text-[var(--text-secondary)]"
                    onClick={() => openEndpointModal(false)}
                  >
                    Change Endpoint
                  </Button>{' '}
                  ({dispatchState.desktopEndpoint || 'not set'})
                </p>
              </Show>
            </form>
          </Dialog.Content>
        </Dialog.Positioner>
      </Portal>
    </Dialog.Root>
  );
}
