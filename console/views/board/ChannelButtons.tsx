// The icon buttons of a channel card's header: join or leave, scan, and hold to talk on the channel.
import Headphones from 'lucide-solid/icons/headphones';
import LogIn from 'lucide-solid/icons/log-in';
import LogOut from 'lucide-solid/icons/log-out';
import Mic from 'lucide-solid/icons/mic';
import { Show } from 'solid-js';
import { joinChannel, leaveChannel, startScanning, stopScanning } from '../../core/actions/channels';
import { startChannelPtt, stopChannelPtt } from '../../core/actions/ptt';
import { dispatchState } from '../../core/state';
import { cn } from '../cn';
import { isHoldKey } from '../holdKeys';
import { buttonClass } from '../kit';
import { repeatedIcon } from '../repeatedIcon';

// Plain buttons in the kit's ghost icon look: a board has thousands of them.
const iconButton = (look: string) => buttonClass({ variant: 'ghost', size: 'icon' }, cn('size-7 shrink-0 rounded-md', look));
const idleLook = 'text-[var(--text-secondary)] hover:!bg-[var(--bg-hover)] hover:text-[var(--text-primary)]';
const activeLook = '!bg-[var(--accent-raw)] text-white hover:!bg-[var(--accent-raw)] hover:text-white';
const joinIcon = repeatedIcon(LogIn);
const leaveIcon = repeatedIcon(LogOut);
const scanIcon = repeatedIcon(Headphones);
const talkIcon = repeatedIcon(Mic);

export function JoinButton(props: { frequency: string; current: boolean }) {
  const title = () => (props.current ? 'Leave channel' : 'Join channel');
  return (
    <button
      type="button"
      class={iconButton(props.current ? activeLook : idleLook)}
      title={title()}
      aria-label={title()}
      aria-pressed={props.current}
      onClick={() => (props.current ? leaveChannel() : joinChannel(props.frequency))}
    >
      <Show when={props.current} fallback={joinIcon()}>
        {leaveIcon()}
      </Show>
    </button>
  );
}

export function ScanButton(props: { frequency: string; scanned: boolean }) {
  const title = () => (props.scanned ? 'Stop scanning' : 'Scan channel');
  return (
    <button
      type="button"
      class={iconButton(props.scanned ? activeLook : idleLook)}
      title={title()}
      aria-label={title()}
      aria-pressed={props.scanned}
      onClick={() => (props.scanned ? stopScanning(props.frequency) : startScanning(props.frequency))}
    >
      {scanIcon()}
    </button>
  );
}

/** Transmits on this channel alone while held: by mouse, touch, or Space or Enter while focused. */
export function HoldToTalkButton(props: { frequency: string }) {
  const active = () => dispatchState.channelPttActive && dispatchState.channelPttFrequency === props.frequency;
  const press = (event: Event) => {
    event.preventDefault();
    startChannelPtt(props.frequency);
  };
  const release = () => stopChannelPtt();
  const releaseIfActive = () => {
    if (active()) stopChannelPtt();
  };
  return (
    <button
      type="button"
      class={iconButton(active() ? '!bg-red-500 text-white hover:!bg-red-500 hover:text-white' : idleLook)}
      title="Hold to transmit on this channel"
      aria-label="Hold to transmit on this channel"
      aria-pressed={active()}
      onMouseDown={press}
      onMouseUp={release}
      onMouseLeave={releaseIfActive}
      onTouchStart={press}
      onTouchEnd={release}
      onTouchCancel={release}
      onContextMenu={(e) => e.preventDefault()}
      onKeyDown={(e) => {
        if (!isHoldKey(e)) return;
        e.preventDefault();
        if (!e.repeat) startChannelPtt(props.frequency);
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
