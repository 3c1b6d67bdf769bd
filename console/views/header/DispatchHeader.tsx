// The bar across the top of the signed-in console: link health, callsign and counts on the left;
// version and microphone warnings, voice state, patches, settings and push-to-talk on the right.
import LinkIcon from 'lucide-solid/icons/link';
import MapIcon from 'lucide-solid/icons/map';
import Radio from 'lucide-solid/icons/radio';
import SettingsIcon from 'lucide-solid/icons/settings';
import Shield from 'lucide-solid/icons/shield';
import UsersIcon from 'lucide-solid/icons/users';
import { Show, type JSX } from 'solid-js';
import { openPatchPanel } from '../../core/actions/alerts';
import { openSettings } from '../../core/actions/settings';
import { dispatchState } from '../../core/state';
import { cn } from '../cn';
import { healthLooks, voiceLooks } from './headerLooks';
import { MicChip } from './MicChip';
import { PttButton } from './PttButton';
import { VersionChip } from './VersionChip';

const health = () => healthLooks[dispatchState.healthStatus] ?? healthLooks.disconnected;

export function DispatchHeader() {
  return (
    <header class="sticky top-0 z-50 flex items-center gap-3 border-b border-[var(--border)] bg-[var(--bg-secondary)] px-4 py-2 text-sm select-none">
      <span
        class="size-2.5 shrink-0 rounded-full"
        style={{ 'background-color': health().color }}
        role="img"
        aria-label={`Connection: ${health().word}`}
        title={health().word}
        data-health={dispatchState.healthStatus}
      />
      <span class="hidden font-semibold whitespace-nowrap text-[var(--text-primary)] xl:inline">Vellicor Panel</span>
      <Show when={dispatchState.callsign !== ''}>
        <span class="shrink-0 truncate rounded-md bg-[var(--accent-raw)] px-2 py-0.5 text-xs font-medium text-white max-w-[12rem]" title={dispatchState.callsign}>
          {dispatchState.callsign}
        </span>
      </Show>
      <div class="hidden items-center gap-4 text-xs whitespace-nowrap text-[var(--text-secondary)] lg:flex" data-header-counts="">
        <Count icon={<UsersIcon class="size-3.5" aria-hidden="true" />} label="Users: ">
          {dispatchState.userCount}
        </Count>
        <Count icon={<Radio class="size-3.5" aria-hidden="true" />} label="Channels: ">
          {dispatchState.channelCount}
        </Count>
        <Count icon={<MapIcon class="size-3.5" aria-hidden="true" />} label="Zones: ">
          {dispatchState.zoneCount}
        </Count>
        <Count icon={<Shield class="size-3.5" aria-hidden="true" />} label="Status: " color={health().color}>
          {health().word}
        </Count>
      </div>
      <div class="flex-1" />
      <VersionChip />
      <MicChip />
      <span class="flex shrink-0 items-center gap-1.5">
        <span class="text-xs">Voice:</span>
        <span class={cn('rounded-sm px-2 text-xs font-bold', voiceLooks[dispatchState.voiceStatus] ?? voiceLooks.MUTED)} data-voice-status="">
          {dispatchState.voiceStatus}
        </span>
      </span>
      <IconButton label="Frequency Patches" onClick={openPatchPanel}>
        <LinkIcon class="size-5" aria-hidden="true" />
        <Show when={dispatchState.activePatches.length > 0}>
          <span
            class="absolute -top-1 -right-1 flex h-4 min-w-4 items-center justify-center rounded-full bg-[var(--accent-raw)] px-1 text-[10px] leading-none font-bold text-white"
            data-patch-count=""
          >
            {dispatchState.activePatches.length}
          </span>
        </Show>
      </IconButton>
      <IconButton label="Settings" onClick={openSettings}>
        <SettingsIcon class="size-5" aria-hidden="true" />
      </IconButton>
      <PttButton />
    </header>
  );
}

function Count(props: { icon: JSX.Element; label: string; color?: string; children: JSX.Element }) {
  return (
    <span class="flex items-center gap-1">
      {props.icon}
      {props.label}
      <span class="font-bold text-[var(--text-primary)]" style={props.color ? { color: props.color } : undefined}>
        {props.children}
      </span>
    </span>
  );
}

function IconButton(props: { label: string; onClick: () => void; children: JSX.Element }) {
  return (
    <button
      type="button"
      class="relative shrink-0 rounded-md p-1.5 text-[var(--text-secondary)] transition-colors hover:bg-[var(--bg-hover)] focus-visible:ring-2 focus-visible:ring-[var(--ring)] focus-visible:outline-none"
      title={props.label}
      aria-label={props.label}
      onClick={() => props.onClick()}
    >
      {props.children}
    </button>
  );
}
