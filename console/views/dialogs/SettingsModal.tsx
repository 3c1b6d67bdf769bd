// The settings dialog: edits a copy of the dispatcher's settings taken at each opening. Only
// "Save Settings" applies the copy; every other way out drops it and puts the opening theme back.
import Settings from 'lucide-solid/icons/settings';
import { createEffect, createSignal, For, on, onCleanup, Show } from 'solid-js';
import { createStore, reconcile } from 'solid-js/store';
import { openEndpointModal } from '../../core/actions/desktop';
import { closeSettings, updateSettings } from '../../core/actions/settings';
import { logout } from '../../core/lifecycle';
import { defaultSettings, type DispatchSettings } from '../../core/records';
import { dispatchState } from '../../core/state';
import { cn } from '../cn';
import {
  Button,
  Dialog,
  DialogClose,
  DialogContent,
  DialogDescription,
  DialogFooter,
  DialogTitle,
  Input,
  Kbd,
  Select,
  SelectOption,
  SelectPlaceholder,
  Separator,
  Slider,
  Switch,
} from '../kit';
import { useTheme } from '../theme/ThemeProvider';
import { bindingLabel, captureNextPress } from './pttCapture';
import { SettingsRow } from './SettingsRow';

export function SettingsModal() {
  const { setTheme, themes } = useTheme();
  const [copy, setCopy] = createStore<DispatchSettings>({ ...defaultSettings });
  const [capturing, setCapturing] = createSignal(false);
  let openingTheme = dispatchState.settings.theme;
  let saved = false;
  let stopCapture: (() => void) | undefined;

  const endCapture = () => {
    stopCapture?.();
    stopCapture = undefined;
    setCapturing(false);
  };
  onCleanup(endCapture);

  createEffect(
    on(
      () => dispatchState.settingsOpen,
      (open, wasOpen) => {
        if (open) {
          setCopy(reconcile({ ...dispatchState.settings }));
          openingTheme = dispatchState.settings.theme;
          saved = false;
        } else if (wasOpen) {
          endCapture();
          if (!saved) setTheme(openingTheme);
        }
      },
    ),
  );

  const startCapture = () => {
    if (capturing()) return;
    setCapturing(true);
    stopCapture = captureNextPress(window, (binding) => {
      stopCapture = undefined;
      setCapturing(false);
      setCopy(binding);
    });
  };

  const save = () => {
    saved = true;
    updateSettings({ ...copy });
    closeSettings();
  };

  // The kit's slider and switch need ids of their own: without one, all of them share one.
  const volume = (key: 'sfxVolume' | 'voiceVolume', label: string, line: string) => (
    <div class="flex flex-col gap-2">
      <div class="flex items-center justify-between text-sm">
        <span class="font-medium">{label}</span>
        <span class="text-muted-foreground">{copy[key]}%</span>
      </div>
      <Slider
        value={[copy[key]]}
        onValueChange={([value]) => value !== undefined && setCopy(key, value)}
        min={0}
        max={100}
        step={1}
        id={`settings-${key}`}
        aria-label={[label]}
      />
      <p class="text-xs text-muted-foreground">{line}</p>
    </div>
  );

  return (
    <Dialog open={dispatchState.settingsOpen} onOpenChange={(open) => !open && closeSettings()}>
      <DialogContent class="max-w-lg">
        <DialogTitle class="flex items-center gap-2">
          <Settings class="size-5" aria-hidden="true" />
          Settings
        </DialogTitle>
        <DialogDescription>Configure your dispatch panel preferences</DialogDescription>
        <Separator class="my-4" />
        <div class="flex flex-col gap-5">
          <div class="flex flex-col gap-2">
            <div class="flex items-center justify-between">
              <label class="text-sm font-medium" for="settings-callsign">
                Callsign
              </label>
              <Button variant="destructive" size="sm" onClick={logout}>
                Logout
              </Button>
            </div>
            <Input
              id="settings-callsign"
              size="sm"
              placeholder="Your callsign"
              helperText="Update your callsign without re-logging in"
              value={copy.callsign}
              onInput={(event) => setCopy('callsign', event.currentTarget.value)}
            />
          </div>

          <SettingsRow label="PTT Key" description="Click and press a key or mouse button to rebind">
            <Button
              variant="outline"
              size="sm"
              data-capturing={capturing() ? 'true' : 'false'}
              class={cn('min-w-24', capturing() && '!bg-accent text-accent-foreground')}
              onClick={startCapture}
            >
              <Show when={capturing()} fallback={<Kbd size="lg">{bindingLabel(copy)}</Kbd>}>
                <span class="animate-pulse">Press a key or mouse button…</span>
              </Show>
            </Button>
          </SettingsRow>

          {volume('sfxVolume', 'SFX Volume', 'Tones, effects, and transmission sounds')}
          {volume('voiceVolume', 'Voice Volume', 'Received voice communications')}

          <div class="flex flex-col gap-2">
            <span class="text-sm font-medium" id="settings-theme-label">
              Theme
            </span>
            <Select
              class="w-full"
              value={[copy.theme]}
              onValueChange={([id]) => {
                if (id === undefined) return;
                setCopy('theme', id);
                setTheme(id);
              }}
              ids={{ label: 'settings-theme-label' }}
            >
              <SelectPlaceholder>Select theme…</SelectPlaceholder>
              <For each={themes}>{(theme) => <SelectOption value={theme.id}>{theme.name}</SelectOption>}</For>
            </Select>
          </div>

          <SettingsRow label="Transmission Log" description="Show a live log of all transmissions on monitored channels">
            <Switch
              id="settings-transmission-log"
              checked={copy.transmissionLogEnabled}
              onCheckedChange={(checked) => setCopy('transmissionLogEnabled', checked)}
            >
              <span class="sr-only">Transmission Log</span>
            </Switch>
          </SettingsRow>
          <SettingsRow label="Auto-Collapse Channels" description="Automatically collapse empty channels and expand when users join">
            <Switch
              id="settings-auto-collapse"
              checked={copy.autoCollapseChannels}
              onCheckedChange={(checked) => setCopy('autoCollapseChannels', checked)}
            >
              <span class="sr-only">Auto-Collapse Channels</span>
            </Switch>
          </SettingsRow>

          <Show
            when={dispatchState.isDesktopApp}
            fallback={
              <SettingsRow label="Desktop App" description="Dedicated app with global PTT, automatic mic access, and auto-updates">
                <a
                  class="text-sm font-medium text-primary underline underline-offset-4"
                  href={`${window.location.origin}/radio/dispatch/installer`}
                >
                  Download
                </a>
              </SettingsRow>
            }
          >
            <div class="flex flex-col gap-2">
              <label class="text-sm font-medium" for="settings-endpoint">
                Dispatch Endpoint
              </label>
              <div class="flex gap-2">
                <Input id="settings-endpoint" size="sm" disabled value={dispatchState.desktopEndpoint} placeholder="Not configured" />
                <Button
                  variant="outline"
                  size="sm"
                  onClick={() => {
                    closeSettings();
                    openEndpointModal(false);
                  }}
                >
                  Change
                </Button>
              </div>
            </div>
          </Show>
        </div>
        <DialogFooter>
          <DialogClose>
            <Button variant="outline">Cancel</Button>
          </DialogClose>
          <Button onClick={save}>Save Settings</Button>
        </DialogFooter>
      </DialogContent>
    </Dialog>
  );
}
