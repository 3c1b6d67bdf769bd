// A settings line: label and description on the left, the control on the right.
import { Show, type JSX } from 'solid-js';

export function SettingsRow(props: { label: string; description?: string; children: JSX.Element }) {
  return (
    <div class="flex items-center justify-between gap-4">
      <div class="min-w-0">
        <p class="text-sm font-medium">{props.label}</p>
        <Show when={props.description}>
          <p class="text-xs text-muted-foreground">{props.description}</p>
        </Show>
      </div>
      <div class="shrink-0">{props.children}</div>
    </div>
  );
}
