// One user on a channel card: status dot, name, NAC identifier, and the user's actions (or the word
// "Dispatch" for a dispatch console). The outer element carries what dragging needs to know.
import { Show } from 'solid-js';
import type { ChannelUser } from '../../core/records';
import { dispatcherServerId, dispatchState } from '../../core/state';
import { cn } from '../cn';
import { isDispatchConsole, isOwnRow } from './channelFacts';
import { UserActions } from './UserActions';

type RowLook = 'panic' | 'own-channel-tx' | 'transmitting' | 'own' | 'other-console' | 'plain';

const rowLooks: Record<RowLook, string> = {
  panic: 'panic-flash border border-transparent',
  'own-channel-tx': 'bg-orange-500/10 border border-orange-500/20',
  transmitting: 'bg-[var(--accent-raw)]/10 border border-[var(--accent-raw)]/20',
  own: 'bg-[var(--my-dispatch-bg)] border border-[var(--my-dispatch-border)]',
  'other-console': 'bg-[var(--other-dispatch-bg)] border border-[var(--other-dispatch-border)]',
  plain: 'border border-transparent hover:bg-[var(--bg-hover)]',
};

const dotLooks = {
  'own-channel-tx': 'animate-pulse bg-orange-500 shadow-[0_0_6px_var(--color-orange-500)]',
  transmitting: 'animate-pulse bg-[var(--accent-raw)] shadow-[0_0_6px_var(--accent-raw)]',
  idle: 'bg-[var(--text-secondary)]/30',
};

export function ChannelUserRow(props: { user: ChannelUser; channelFrequency: string }) {
  const own = () => isOwnRow(props.user, dispatcherServerId);
  const dispatchConsole = () => isDispatchConsole(props.user);
  const ownChannelTransmission = () => own() && props.user.transmitting && dispatchState.channelPttActive;
  const look = (): RowLook => {
    if (props.user.panic) return 'panic';
    if (ownChannelTransmission()) return 'own-channel-tx';
    if (props.user.transmitting) return 'transmitting';
    if (own()) return 'own';
    if (dispatchConsole()) return 'other-console';
    return 'plain';
  };
  const dot = () => (ownChannelTransmission() ? 'own-channel-tx' : props.user.transmitting ? 'transmitting' : 'idle');

  return (
    <div
      data-user-id={props.user.id}
      data-panic={props.user.panic ? 'true' : undefined}
      data-dispatcher={dispatchConsole() && !own() ? 'true' : undefined}
      data-transmitting={props.user.transmitting ? 'true' : undefined}
    >
      <div class={cn('flex items-center gap-3 rounded-md px-3 py-2 transition-colors', rowLooks[look()])}>
        <span class={cn('size-2 shrink-0 rounded-full', dotLooks[dot()])} aria-hidden="true" />
        <div class="min-w-0 flex-1">
          <div class="flex min-w-0 items-baseline gap-1">
            <span
              class={cn('truncate text-sm font-medium', props.user.transmitting ? 'user-name-transmitting' : 'text-[var(--text-primary)]')}
              title={props.user.name}
            >
              {props.user.name}
            </span>
            <Show when={own()}>
              <span class="shrink-0 text-xs font-normal text-[var(--text-secondary)]">(You)</span>
            </Show>
          </div>
          <Show when={props.user.nacId}>
            <div class="text-xs text-[var(--text-secondary)]">TNAC: {props.user.nacId}</div>
          </Show>
        </div>
        <Show when={!dispatchConsole()} fallback={<span class="text-xs text-[var(--text-secondary)]">Dispatch</span>}>
          <UserActions user={props.user} channelFrequency={props.channelFrequency} />
        </Show>
      </div>
    </div>
  );
}
