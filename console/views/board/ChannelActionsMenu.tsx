// A channel card's menu: trigger or clear each configured alert on the channel, and open the
// broadcast dialog for it.
import Megaphone from 'lucide-solid/icons/megaphone';
import ShieldCheck from 'lucide-solid/icons/shield-check';
import TriangleAlert from 'lucide-solid/icons/triangle-exclamation-point';
import Volume2 from 'lucide-solid/icons/volume-2';
import { createSignal, For, Match, Show, Switch } from 'solid-js';
import { openBroadcast, triggerAlert } from '../../core/actions/alerts';
import type { AlertDefinition } from '../../core/records';
import { dispatchState } from '../../core/state';
import { Separator } from '../kit';
import { ActionsMenu, BuiltOnFirstPress, MenuItem } from './ActionsMenu';
import { alertItemColor, alertItemKind, alertItemLabel } from './channelFacts';

const triggerClass = 'hover:bg-[var(--bg-hover)]';

export function ChannelActionsMenu(props: { frequency: string }) {
  return <BuiltOnFirstPress label="Channel actions" triggerClass={triggerClass} build={() => <ChannelActions frequency={props.frequency} />} />;
}

/** Built on the first press of its trigger, so it starts open. */
function ChannelActions(props: { frequency: string }) {
  const [open, setOpen] = createSignal(true);
  const activeName = () => dispatchState.activeAlerts[props.frequency];

  const choose = (alert: AlertDefinition) => {
    void triggerAlert(props.frequency, alert);
    setOpen(false);
  };

  return (
    <ActionsMenu label="Channel actions" open={open()} onOpenChange={setOpen} widthClass="min-w-[170px]" triggerClass={triggerClass}>
      <For each={dispatchState.alerts}>
        {(alert) => (
          <MenuItem
            style={{ color: alertItemColor(alert) }}
            icon={
              <Switch>
                <Match when={alertItemKind(alert, activeName()) === 'clear'}>
                  <ShieldCheck class="size-3.5 shrink-0" aria-hidden="true" />
                </Match>
                <Match when={alertItemKind(alert, activeName()) === 'trigger'}>
                  <TriangleAlert class="size-3.5 shrink-0" aria-hidden="true" />
                </Match>
                <Match when={alertItemKind(alert, activeName()) === 'oneshot'}>
                  <Volume2 class="size-3.5 shrink-0" aria-hidden="true" />
                </Match>
              </Switch>
            }
            onClick={() => choose(alert)}
          >
            {alertItemLabel(alert, activeName())}
          </MenuItem>
        )}
      </For>
      <Show when={dispatchState.alerts.length > 0}>
        <Separator class="my-1 bg-[var(--border)]" />
      </Show>
      <MenuItem
        class="text-[var(--text-primary)]"
        icon={<Megaphone class="size-3.5 shrink-0" aria-hidden="true" />}
        onClick={() => {
          openBroadcast(props.frequency);
          setOpen(false);
        }}
      >
        Broadcast Alert
      </MenuItem>
    </ActionsMenu>
  );
}
