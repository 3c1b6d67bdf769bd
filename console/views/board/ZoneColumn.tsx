// One zone of the board: a scrolling column of channel cards under the zone's header card, or,
// folded, a narrow strip that still shows when anyone in the zone transmits.
import { createMemo, createSignal, For, onCleanup, Show, untrack } from 'solid-js';
import { toggleZoneCollapsed } from '../../core/collapseState';
import type { Zone } from '../../core/records';
import { cn } from '../cn';
import { buildLater } from './buildLater';
import { ChannelCard } from './ChannelCard';

export function ZoneColumn(props: { zone: Zone; last?: boolean; buildCardsLater?: boolean }) {
  // Whether the cards wait is decided when the column is made; they are built once either way.
  const buildCardsLater = untrack(() => props.buildCardsLater);
  const [cardsBuilt, setCardsBuilt] = createSignal(!buildCardsLater);
  if (buildCardsLater) onCleanup(buildLater(() => setCardsBuilt(true)));
  const activeCount = createMemo(() => props.zone.channels.reduce((n, channel) => n + channel.users.length, 0));
  const transmitting = createMemo(() => props.zone.channels.some((channel) => channel.users.some((u) => u.transmitting)));
  const toggle = () => toggleZoneCollapsed(props.zone.id);
  const nacText = () => (props.zone.nacIds.length > 0 ? props.zone.nacIds.join(', ') : 'None');

  return (
    <section
      class={cn(
        // Columns and cards out of sight are neither laid out nor painted: a board can be many windows wide.
        'zone-column relative h-full overflow-hidden bg-[var(--muted)]/30 transition-all duration-300 ease-[ease] [content-visibility:auto]',
        !props.last && 'border-r border-[var(--border)]',
        props.zone.collapsed ? 'w-[120px] max-w-[120px] min-w-[120px] flex-none' : 'min-w-[350px] flex-1 basis-0',
      )}
      aria-label={props.zone.name}
      data-zone-id={props.zone.id}
      data-collapsed={props.zone.collapsed ? 'true' : 'false'}
      data-transmitting={transmitting() ? 'true' : undefined}
    >
      <Show
        when={!props.zone.collapsed}
        fallback={
          <button
            type="button"
            class={cn(
              'flex h-full min-h-[200px] w-full flex-col items-center justify-center gap-2 py-4 transition-colors focus-visible:ring-2 focus-visible:ring-[var(--ring)] focus-visible:outline-none focus-visible:ring-inset',
              transmitting() ? 'bg-[var(--accent-raw)]/10 hover:bg-[var(--accent-raw)]/20' : 'hover:bg-[var(--bg-hover)]',
            )}
            aria-expanded="false"
            onClick={toggle}
          >
            <Show when={transmitting()}>
              <span class="size-2 animate-pulse rounded-full bg-[var(--accent-raw)] shadow-[0_0_6px_var(--accent-raw)]" aria-hidden="true" />
            </Show>
            <span
              class={cn('text-sm font-semibold [writing-mode:vertical-rl]', transmitting() ? 'text-[var(--accent-raw)]' : 'text-[var(--text-primary)]')}
            >
              {props.zone.name}
            </span>
            <span
              class={cn('text-xs font-medium [writing-mode:vertical-rl]', activeCount() > 0 ? 'text-[var(--accent-raw)]' : 'text-[var(--text-secondary)]')}
            >
              {activeCount()} active
            </span>
          </button>
        }
      >
        <div class="h-full overflow-y-auto p-4">
          <button
            type="button"
            class="mb-6 block w-full rounded-lg border border-[var(--border)] bg-[var(--bg-secondary)] px-4 py-3 text-left shadow-sm transition-colors hover:bg-[var(--bg-hover)] focus-visible:ring-2 focus-visible:ring-[var(--ring)] focus-visible:outline-none"
            aria-expanded="true"
            onClick={toggle}
          >
            <span class="flex items-center gap-2">
              <span class="text-lg text-[var(--text-secondary)]" aria-hidden="true">
                ▼
              </span>
              <span class="min-w-0 text-lg font-semibold break-words text-[var(--text-primary)]">{props.zone.name}</span>
              <span
                class={cn(
                  'ml-auto shrink-0 rounded-full px-2 py-0.5 text-xs font-bold whitespace-nowrap',
                  activeCount() > 0 ? 'bg-[var(--accent-raw)] text-white' : 'bg-[var(--bg-hover)] text-[var(--text-secondary)]',
                )}
              >
                {activeCount()} active
              </span>
            </span>
            <span class="mt-1 block text-xs text-[var(--text-secondary)]">NAC IDs: {nacText()}</span>
          </button>
          <div class="flex flex-col gap-4">
            <Show when={cardsBuilt()}>
              <For each={props.zone.channels}>{(channel) => <ChannelCard channel={channel} zoneNacIds={props.zone.nacIds} />}</For>
            </Show>
          </div>
        </div>
      </Show>
    </section>
  );
}
