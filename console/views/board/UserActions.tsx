// A user row's actions: the menu, and the dialogs to send the player an alert, change its callsign
// or disconnect it. One input text serves the alert and the callsign dialog.
import { createSignal, Match, Show, Switch } from 'solid-js';
import { alertUser, disconnectUser, setPlayerCallsign } from '../../core/actions/users';
import type { ChannelUser } from '../../core/records';
import { dispatchState } from '../../core/state';
import { Button, Dialog, DialogClose, DialogContent, DialogDescription, DialogFooter, DialogTitle, Input } from '../kit';
import { ActionsMenu, BuiltOnFirstPress, MenuItem } from './ActionsMenu';

type UserDialog = 'alert' | 'callsign' | 'disconnect';

const fieldClass = 'bg-[var(--bg-primary)] border-[var(--border)] text-[var(--text-primary)] focus-visible:border-[var(--accent-raw)]';

const triggerClass = 'hover:bg-[var(--bg-primary)]';

export function UserActions(props: { user: ChannelUser; channelFrequency: string }) {
  return <BuiltOnFirstPress label="User actions" triggerClass={triggerClass} build={() => <UserActionsMenu {...props} />} />;
}

/** Built on the first press of its trigger, so it starts open. */
function UserActionsMenu(props: { user: ChannelUser; channelFrequency: string }) {
  const [menuOpen, setMenuOpen] = createSignal(true);
  const [dialog, setDialog] = createSignal<UserDialog | null>(null);
  // The last dialog shown stays mounted (closed), so its closing animation can run.
  const [shownDialog, setShownDialog] = createSignal<UserDialog | null>(null);
  const [text, setText] = createSignal('');
  let trigger: HTMLButtonElement | undefined;
  // Set by the dialog shown: its field, or Cancel where there is none. One of an earlier dialog
  // has left the page, and the focus would go nowhere.
  let focusOnOpen: HTMLElement | undefined;

  const choose = (which: UserDialog) => {
    setMenuOpen(false);
    setText('');
    setShownDialog(which);
    setDialog(which);
  };
  const close = () => setDialog(null);

  const sendAlert = () => {
    void alertUser(props.user.id, text(), props.channelFrequency);
    close();
  };
  const setCallsign = () => {
    void setPlayerCallsign(props.user.id, text());
    close();
  };
  const disconnect = () => {
    void disconnectUser(props.user.id);
    close();
  };

  const name = () => <span class="font-medium text-[var(--text-primary)]">{props.user.name}</span>;

  return (
    <>
      <ActionsMenu
        label="User actions"
        open={menuOpen()}
        onOpenChange={setMenuOpen}
        widthClass="min-w-[150px]"
        triggerClass={triggerClass}
        triggerRef={(el) => (trigger = el)}
      >
        <MenuItem class="text-[var(--text-primary)]" onClick={() => choose('alert')}>
          Send Alert
        </MenuItem>
        <Show when={dispatchState.useCallsignSystem}>
          <MenuItem class="text-[var(--text-primary)]" onClick={() => choose('callsign')}>
            Change Callsign
          </MenuItem>
        </Show>
        <MenuItem class="text-red-400 hover:bg-red-500/10 focus-visible:bg-red-500/10" onClick={() => choose('disconnect')}>
          Disconnect
        </MenuItem>
      </ActionsMenu>
      <Show when={shownDialog()}>
        {(which) => (
          <Dialog
            open={dialog() !== null}
            onOpenChange={(open) => {
              if (!open) close();
            }}
            initialFocusEl={() => (focusOnOpen?.isConnected ? focusOnOpen : null)}
            finalFocusEl={() => trigger ?? null}
          >
            <DialogContent class="max-w-sm border-[var(--border)] bg-[var(--bg-secondary)] text-[var(--text-primary)]">
              <Switch>
                <Match when={which() === 'alert'}>
                  <DialogTitle class="text-[var(--text-primary)]">Send Alert</DialogTitle>
                  <DialogDescription class="text-[var(--text-secondary)]">Send an alert message to {name()}.</DialogDescription>
                  <Input
                    ref={(el: HTMLElement) => {
                      focusOnOpen = el;
                    }}
                    variant="textarea"
                    rows={3}
                    placeholder="Alert message…"
                    aria-label="Alert message"
                    value={text()}
                    onInput={(e) => setText(e.currentTarget.value)}
                    class={`mt-4 ${fieldClass}`}
                  />
                  <Footer action="Send" onAction={sendAlert} />
                </Match>
                <Match when={which() === 'callsign'}>
                  <DialogTitle class="text-[var(--text-primary)]">Change Callsign</DialogTitle>
                  <DialogDescription class="text-[var(--text-secondary)]">
                    Set a new callsign for {name()}. Leave blank to reset.
                  </DialogDescription>
                  <Input
                    ref={(el: HTMLInputElement) => {
                      focusOnOpen = el;
                    }}
                    placeholder="New callsign…"
                    aria-label="New callsign"
                    value={text()}
                    onInput={(e) => setText(e.currentTarget.value)}
                    onKeyDown={(e) => {
                      if (e.key === 'Enter') {
                        e.preventDefault();
                        setCallsign();
                      }
                    }}
                    class={`mt-4 placeholder:text-[var(--text-secondary)] ${fieldClass}`}
                  />
                  <Footer action="Set Callsign" onAction={setCallsign} />
                </Match>
                <Match when={which() === 'disconnect'}>
                  <DialogTitle class="text-[var(--text-primary)]">Disconnect User</DialogTitle>
                  <DialogDescription class="text-[var(--text-secondary)]">
                    Are you sure you want to disconnect {name()}?
                  </DialogDescription>
                  <Footer
                    action="Disconnect"
                    onAction={disconnect}
                    actionClass="!bg-red-500 hover:!bg-red-600 text-white"
                    cancelRef={(el) => (focusOnOpen = el)}
                  />
                </Match>
              </Switch>
            </DialogContent>
          </Dialog>
        )}
      </Show>
    </>
  );
}

function Footer(props: { action: string; onAction: () => void; actionClass?: string; cancelRef?: (el: HTMLButtonElement) => void }) {
  return (
    <DialogFooter class="mt-4">
      <DialogClose>
        <Button ref={props.cancelRef} variant="outline" size="sm">
          Cancel
        </Button>
      </DialogClose>
      <Button size="sm" class={props.actionClass} onClick={props.onAction}>
        {props.action}
      </Button>
    </DialogFooter>
  );
}
