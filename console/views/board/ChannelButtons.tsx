// The icon buttons of a channel card's header: join or leave, scan, and hold to talk on the channel.
import Headphones from 'lucide-solid/icons/headphones';
import LogIn from 'lucide-solid/icons/log-in';
import LogOut from 'lucide-solid/icons/log-out';
import Mic from 'lucide-solid/icons/mic';
import { Show, type JSX } from 'solid-js';
import { joinChannel, leaveChannel, startScanning, stopScanning } from '../../core/actions/channels';
import { startChannelPtt, stopChannelPtt } from '../../core/actions/ptt';
import { dispatchState } from '../../core/state';
import { cn } from '../cn';
import { holdKeyStarts, isHoldKey } from '../holdKeys';
import { buttonClass } from '../kit';
import { repeatedIcon } from '../repeatedIcon';
import { createTouchHold } from '../createTouchHold';

// Plain buttons in the kit's ghost icon look: a board has thousands of them.
const iconButton = (look: string) => buttonClass({ variant: 'ghost', size: 'icon' }, cn('size-7 shrink-0 rounded-md', look));
const idleLook = 'text-[var(--text-secondary)] hover:!bg-[var(--bg-hover)] hover:text-[var(--text-primary)]';
const activeLook = '!bg-[var(--accent-raw)] text-white hover:!bg-[var(--accent-raw)] hover:text-white';
const joinIcon = repeatedIcon(LogIn);
const leaveIcon = repeatedIcon(LogOut);
const scanIcon = repeatedIcon(Headphones);
const talkIcon = repeatedIcon(Mic);

/** An icon button that shows its state in colour; its label is also its tooltip. */
function ToggleIconButton(props: { pressed: boolean; label: string; onClick: () => void; children: JSX.Element }) {
  return (
    <button
      type="button"
      class={iconButton(props.pressed ? activeLook : idleLook)}
      title={props.label}
      aria-label={props.label}
      aria-pressed={props.pressed}
      onClick={() => props.onClick()}
    >
      {props.children}
    </button>
  );
}

export function JoinButton(props: { frequency: string; current: boolean }) {
  return (
    <ToggleIconButton
      pressed={props.current}
      label={props.current ? 'Leave channel' : 'Join channel'}
      onClick={() => (props.current ? leaveChannel() : joinChannel(props.frequency))}
    >
      <Show when={props.current} fallback={joinIcon()}>
        {leaveIcon()}
      </Show>
    </ToggleIconButton>
  );
}

export function ScanButton(props: { frequency: string; scanned: boolean }) {
  return (
    <ToggleIconButton
      pressed={props.scanned}
      label={props.scanned ? 'Stop scanning' : 'Scan channel'}
      onClick={() => (props.scanned ? stopScanning(props.frequency) : startScanning(props.frequency))}
    >
      {scanIcon()}
    </ToggleIconButton>
  );
}

/** Transmits on this channel alone while held: by mouse, touch, or Space or Enter while focused. */
export function HoldToTalkButton(props: { frequency: string }) {
  const active = () => dispatchState.channelPttActive && dispatchState.channelPttFrequency === props.frequency;
  const start = () => startChannelPtt(props.frequency);
  const release = () => stopChannelPtt();
  const releaseIfActive = () => {
    if (active()) stopChannelPtt();
  };
  const touch = createTouchHold(start, release);
  return (
    <button
      type="button"
      class={iconButton(active() ? '!bg-red-500 text-white hover:!bg-red-500 hover:text-white' : idleLook)}
      title="Hold to transmit on this channel"
      aria-label="Hold to transmit on this channel"
      aria-pressed={active()}
      onMouseDown={(e) => {
        e.preventDefault();
        start();
      }}
      onMouseUp={release}
      onMouseLeave={releaseIfActive}
      on:touchstart={touch.start}
      on:touchend={touch.end}
      on:touchcancel={touch.cancel}
      onContextMenu={(e) => e.preventDefault()}
      onKeyDown={(e) => {
        if (holdKeyStarts(e)) start();
      }}
      onKeyUp={(e) => {
        if (isHoldKey(e)) release();
      }}
      onBlur={releaseIfActive}
    >
      {talkIcon()}
    </button>
  );
}
