// One radio channel on the board: its header with the channel's controls, and a body that folds
// away, holding the frequency line and the user list that rows are dragged in and out of.
import Users from 'lucide-solid/icons/users';
import { createEffect, createMemo, createSignal, For, on, Show, untrack } from 'solid-js';
import { isPatchedWithCurrent } from '../../core/channelHelpers';
import { getChannelCollapsed, setChannelCollapsed } from '../../core/collapseState';
import type { Channel } from '../../core/records';
import { dispatchState } from '../../core/state';
import { cn } from '../cn';
import { createSortable } from '../kit';
import { ChannelActionsMenu } from './ChannelActionsMenu';
import { HoldToTalkButton, JoinButton, ScanButton } from './ChannelButtons';
import { ChannelUserRow } from './ChannelUserRow';
import { activeAlertColor, countSuffix, dispatchConsolesFirst, isPatched } from './channelFacts';
import { createDragFeedback } from './createDragFeedback';
import { userListOptions } from './userDrag';

export function ChannelCard(props: { channel: Channel; zoneNacIds: readonly string[] }) {
  let cardEl: HTMLDivElement | undefined;
  let listEl: HTMLDivElement | undefined;
  let bodyEl: HTMLDivElement | undefined;
  const frequency = () => props.channel.frequency;
  // The remembered state is read once; later changes come through the card's own toggle.
  const [collapsedPref, setCollapsedPref] = createSignal<boolean | undefined>(untrack(() => getChannelCollapsed(props.channel.id)));
  const { isDragOver, isDragInList } = createDragFeedback(
    () => cardEl,
    () => listEl,
  );
  createSortable(() => listEl, userListOptions);

  const userCount = () => props.channel.users.length;
  const hasUsers = createMemo(() => userCount() > 0);
  const collapsed = createMemo(() => {
    if (isDragOver()) return false;
    const pref = collapsedPref();
    if (pref !== undefined) return pref;
    return dispatchState.settings.autoCollapseChannels && !hasUsers();
  });
  // Under auto-collapse the user count decides again whenever a card empties or fills.
  createEffect(
    on(
      hasUsers,
      () => {
        if (!dispatchState.settings.autoCollapseChannels) return;
        setCollapsedPref(undefined);
        setChannelCollapsed(props.channel.id, undefined);
      },
      { defer: true },
    ),
  );
  // The engine of the desktop program (Chromium 102) cannot animate grid rows, so the body's height
  // is animated here, from what it shows now to what it shows once folded or unfolded.
  let fold: Animation | undefined;
  createEffect(
    on(
      collapsed,
      (folding) => {
        if (!bodyEl) return;
        const from = fold?.playState === 'running' ? bodyEl.offsetHeight : folding ? bodyEl.scrollHeight : 0;
        fold?.cancel();
        const to = bodyEl.offsetHeight;
        fold = bodyEl.animate([{ height: `${from}px` }, { height: `${to}px` }], { duration: 200, easing: 'ease-in-out' });
      },
      { defer: true },
    ),
  );
  const toggle = () => {
    const next = !collapsed();
    setCollapsedPref(next);
    setChannelCollapsed(props.channel.id, next);
  };

  const trunked = () => props.channel.channelType === 'trunked';
  const current = () => dispatchState.currentChannel === frequency();
  const scanned = () => dispatchState.scannedChannels.includes(frequency());
  const patched = createMemo(() => isPatched(frequency(), dispatchState.activePatches));
  const patchedWithCurrent = createMemo(() => isPatchedWithCurrent(frequency()));
  const activeAlert = () => dispatchState.activeAlerts[frequency()];
  const alertColor = () => activeAlertColor(activeAlert() ?? '', dispatchState.alerts);
  const panic = createMemo(() => props.channel.users.some((u) => u.panic));
  const users = createMemo(() => dispatchConsolesFirst(props.channel.users));

  const frame = () => {
    // The card clips its content; its panic ring lies on its border, 1 px outside.
    if (panic()) return 'panic-flash overflow-clip [overflow-clip-margin:1px]';
    if (collapsed() && activeAlert()) return 'alert-border-pulse';
    if (current()) return 'border-[var(--accent-raw)]/30';
    return 'border-[var(--border)]';
  };

  return (
    <div
      ref={cardEl}
      class={cn(
        'channel-card overflow-hidden rounded-lg border bg-[var(--bg-secondary)] shadow-md transition-all duration-200 hover:shadow-lg',
        '[content-visibility:auto] [contain-intrinsic-size:auto_220px]',
        frame(),
      )}
      style={collapsed() && activeAlert() && !panic() ? { 'border-color': alertColor() } : undefined}
      data-frequency={frequency()}
      data-collapsed={collapsed() ? 'true' : 'false'}
    >
      {/* When the name and the controls do not fit side by side, the controls move under the name rather than squeeze it away. */}
      <div class="flex flex-wrap items-center gap-2 px-4 py-3">
        <button
          type="button"
          class="flex min-w-0 flex-auto items-center gap-2 rounded-md text-left focus-visible:ring-2 focus-visible:ring-[var(--ring)] focus-visible:outline-none"
          aria-expanded={!collapsed()}
          onClick={toggle}
        >
          <span class="shrink-0 text-xs text-[var(--text-secondary)]" aria-hidden="true">
            {collapsed() ? '►' : '▼'}
          </span>
          <span class="channel-name line-clamp-2 font-semibold break-words text-[var(--text-primary)]" title={props.channel.name}>
            {props.channel.name}
          </span>
          <Show when={patched()}>
            <span
              class="shrink-0 rounded border border-[var(--accent-raw)]/30 bg-[var(--accent-raw)]/20 px-1 text-[9px] leading-[14px] font-bold text-[var(--accent-raw)]"
              title="Patched"
            >
              P
            </span>
          </Show>
        </button>
        <div class="ml-auto flex shrink-0 items-center gap-2">
          <div class="flex flex-col items-end text-xs leading-tight whitespace-nowrap text-[var(--text-secondary)]">
            <span>
              <span class="text-[var(--text-primary)]">{userCount()}</span>
              {countSuffix(userCount(), 'user')}
            </span>
            <span>
              <span class="text-[var(--text-primary)]">{props.channel.listeners}</span>
              {countSuffix(props.channel.listeners, 'listener')}
            </span>
          </div>
          <JoinButton frequency={frequency()} current={current()} />
          <Show when={!trunked() && !current() && !patchedWithCurrent()}>
            <ScanButton frequency={frequency()} scanned={scanned()} />
            <HoldToTalkButton frequency={frequency()} />
          </Show>
          <Show when={!trunked()}>
            <ChannelActionsMenu frequency={frequency()} />
          </Show>
        </div>
      </div>
      <div ref={bodyEl} class={cn('channel-body overflow-hidden', collapsed() && 'h-0')} inert={collapsed()}>
        <div class="flex items-start justify-between gap-2 px-4 pb-3">
          <div class="min-w-0">
            <div class="text-sm text-[var(--text-secondary)]">
              {frequency()} MHz{trunked() ? ' (Trunked)' : ''}
            </div>
            <Show when={props.zoneNacIds.length > 0}>
              <div class="text-xs text-[var(--text-secondary)]">NAC: {props.zoneNacIds.join(', ')}</div>
            </Show>
          </div>
          <Show when={activeAlert()}>
            <span class="shrink-0 rounded px-2 py-0.5 text-[10px] font-bold text-white" style={{ 'background-color': alertColor() }}>
              {activeAlert()}
            </span>
          </Show>
        </div>
        <div
          ref={listEl}
          class="channel-users flex min-h-[60px] flex-col gap-1 border-t border-[var(--border)] bg-[var(--muted)]/50 py-2"
          data-frequency={frequency()}
        >
          <For each={users()}>{(user) => <ChannelUserRow user={user} channelFrequency={frequency()} />}</For>
          <Show when={userCount() === 0}>
            <div
              class={cn(
                'empty-channel-placeholder flex flex-1 items-center justify-center gap-2 text-xs text-[var(--text-secondary)]',
                isDragInList() && 'hidden',
              )}
            >
              <Users class="size-4 opacity-50" aria-hidden="true" />
              No active users
            </div>
          </Show>
        </div>
      </div>
    </div>
  );
}
