// The main console: theme and title follow the store; sign-in dialog, then header and board.
import { createEffect, createSignal, onMount, Show } from 'solid-js';
import { loadSettings, startConsole } from '../core/startup';
import { dispatchState } from '../core/state';
import { AuthModal } from './AuthModal';
import { ZonesView } from './board/ZonesView';
import { ConnectionStatus } from './ConnectionStatus';
import { BroadcastAlertDialog } from './dialogs/BroadcastAlertDialog';
import { PatchPanel } from './dialogs/PatchPanel';
import { SettingsModal } from './dialogs/SettingsModal';
import { EndpointModal } from './endpoint/EndpointModal';
import { DispatchHeader } from './header/DispatchHeader';
import { useTheme } from './theme/ThemeProvider';

export function DispatchApp() {
  const { setTheme } = useTheme();
  const [signInError, setSignInError] = createSignal('');
  loadSettings();

  createEffect(() => setTheme(dispatchState.settings.theme));
  createEffect(() => {
    document.title = dispatchState.callsign ? `Vellicor Panel - ${dispatchState.callsign}` : 'Vellicor Panel';
  });

  onMount(() => {
    startConsole()
      .then(setSignInError)
      .catch((err) => console.error('[dispatch] Start-up failed:', err));
  });

  return (
    <div class="dispatch-app" data-authenticated={dispatchState.authenticated ? 'true' : 'false'}>
      <Show when={dispatchState.endpointModalOpen}>
        <EndpointModal />
      </Show>
      <Show when={dispatchState.authModalOpen && !dispatchState.endpointModalOpen}>
        <AuthModal oauthError={signInError()} />
      </Show>
      <Show when={dispatchState.authenticated}>
        <DispatchHeader />
        <main class="dispatch-main">
          <Show when={dispatchState.hasConnected} fallback={<ConnectionStatus />}>
            <ZonesView />
          </Show>
        </main>
      </Show>
      <SettingsModal />
      <BroadcastAlertDialog />
      <PatchPanel />
    </div>
  );
}
