import { Match, Switch } from 'solid-js';

const iconProps = { width: '20', height: '20', viewBox: '0 0 24 24', fill: 'none', 'stroke-width': '2', 'stroke-linecap': 'round', 'stroke-linejoin': 'round' } as const;

export function ToastIcon(props: { type?: string }) {
  return (
    <Switch fallback={<span class="inline-block size-5" />}>
      <Match when={props.type === 'success'}>
        <svg {...iconProps} stroke="#16a34a" data-icon="success">
          <circle cx="12" cy="12" r="10" />
          <path d="m9 12 2 2 4-4" />
        </svg>
      </Match>
      <Match when={props.type === 'error'}>
        <svg {...iconProps} stroke="var(--destructive)" data-icon="error">
          <circle cx="12" cy="12" r="10" />
          <path d="m15 9-6 6M9 9l6 6" />
        </svg>
      </Match>
      <Match when={props.type === 'warning'}>
        <svg {...iconProps} stroke="#ca8a04" data-icon="warning">
          <path d="m21.73 18-8-14a2 2 0 0 0-3.48 0l-8 14A2 2 0 0 0 4 21h16a2 2 0 0 0 1.73-3Z" />
          <path d="M12 9v4M12 17h.01" />
        </svg>
      </Match>
      <Match when={props.type === 'info'}>
        <svg {...iconProps} stroke="var(--primary)" data-icon="info">
          <circle cx="12" cy="12" r="10" />
          <path d="M12 16v-4M12 8h.01" />
        </svg>
      </Match>
      <Match when={props.type === 'loading'}>
        <svg {...iconProps} stroke="var(--primary)" class="animate-spin" data-icon="loading">
          <path d="M21 12a9 9 0 1 1-6.219-8.56" />
        </svg>
      </Match>
    </Switch>
  );
}
