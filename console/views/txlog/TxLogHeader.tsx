// Pieces every form of the log's header shares: the title, the live badge and "Clear log".
import Trash from 'lucide-solid/icons/trash';
import { Show } from 'solid-js';

export function TxLogTitle() {
  return <span class="text-sm font-semibold text-[var(--text-primary)]">TX Log</span>;
}

export function LiveBadge(props: { count: number }) {
  return (
    <Show when={props.count > 0}>
      <span
        data-txlog-live-badge=""
        class="rounded-full bg-[var(--accent-raw)]/20 px-1.5 py-px text-[10px] font-semibold text-[var(--accent-raw)]"
      >
        {props.count} live
      </span>
    </Show>
  );
}

export function ClearLogButton(props: { onClear: () => void }) {
  return (
    <button
      type="button"
      title="Clear log"
      aria-label="Clear log"
      class="rounded-sm p-1 text-[var(--text-secondary)] hover:bg-[var(--bg-hover)] hover:text-[var(--text-primary)]"
      onClick={(event) => {
        event.stopPropagation();
        props.onClear();
      }}
    >
      <Trash class="size-3.5" aria-hidden="true" />
    </button>
  );
}

export function EmptyLogText(props: { children: string }) {
  return <p class="px-3 py-6 text-center text-xs italic text-[var(--text-secondary)]">{props.children}</p>;
}
