// Pieces every form of the log's header shares: the title, the live badge and "Clear log".
import Trash from 'lucide-solid/icons/trash';
import { Show, type JSX } from 'solid-js';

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

/** A small icon button of the header; its click does not reach the header, which folds the log. */
export function HeaderIconButton(props: { title: string; onClick: () => void; children: JSX.Element }) {
  return (
    <button
      type="button"
      title={props.title}
      aria-label={props.title}
      class="rounded-sm p-1 text-[var(--text-secondary)] hover:bg-[var(--bg-hover)] hover:text-[var(--text-primary)]"
      onClick={(event) => {
        event.stopPropagation();
        props.onClick();
      }}
    >
      {props.children}
    </button>
  );
}

export function ClearLogButton(props: { onClear: () => void }) {
  return (
    <HeaderIconButton title="Clear log" onClick={props.onClear}>
      <Trash class="size-3.5" aria-hidden="true" />
    </HeaderIconButton>
  );
}

export function EmptyLogText(props: { children: string }) {
  return <p class="px-3 py-6 text-center text-xs italic text-[var(--text-secondary)]">{props.children}</p>;
}
