// The broadcast dialog: an alert type, an optional tone and a message for one channel. It stays
// mounted, so a reopened dialog shows what was last chosen and typed.
import Megaphone from 'lucide-solid/icons/megaphone';
import Send from 'lucide-solid/icons/send';
import { createMemo, createSignal, For } from 'solid-js';
import { closeBroadcast, sendBroadcast } from '../../core/actions/alerts';
import { dispatchState } from '../../core/state';
import { cn } from '../cn';
import {
  Button,
  Dialog,
  DialogClose,
  DialogContent,
  DialogDescription,
  DialogFooter,
  DialogTitle,
  Input,
  Separator,
} from '../kit';
import { AlertTypeSelect, defaultAlertType } from './alertTypeSelect';
import { channelLabel } from './frequencyLabels';

const noTone = { id: 'none', name: 'No Tone' };
const labelClass = 'text-sm font-medium text-[var(--text-primary)]';

export function BroadcastAlertDialog() {
  const [alertType, setAlertType] = createSignal<string>(defaultAlertType);
  const [message, setMessage] = createSignal('');
  const [tone, setTone] = createSignal('none');
  const [sending, setSending] = createSignal(false);
  // Closing clears the store's target at once; the dialog keeps naming it while it fades out.
  const targetFreq = createMemo<string>((kept) => (dispatchState.broadcastOpen ? dispatchState.broadcastTargetFreq : kept), '');
  const target = () => channelLabel(targetFreq());
  const canSend = () => message().trim() !== '';

  const send = async () => {
    if (!canSend() || sending()) return;
    setSending(true);
    try {
      await sendBroadcast({ type: alertType(), message: message(), tone: tone(), frequency: dispatchState.broadcastTargetFreq });
    } catch (err) {
      console.warn('[dispatch] Broadcast failed:', err);
    }
    // Whatever the outcome: the core has told it already.
    setSending(false);
    closeBroadcast();
  };

  return (
    <Dialog open={dispatchState.broadcastOpen} onOpenChange={(open) => !open && closeBroadcast()}>
      <DialogContent class="max-w-md border-[var(--border)] bg-[var(--bg-secondary)] text-[var(--text-primary)]">
        <DialogTitle class="flex items-center gap-2 text-[var(--text-primary)]">
          <Megaphone class="size-5" aria-hidden="true" />
          Broadcast Alert
        </DialogTitle>
        <DialogDescription class="text-[var(--text-secondary)]">
          Broadcasting to: <span class="font-medium text-[var(--text-primary)]">{target()}</span>
        </DialogDescription>
        <Separator class="my-4" />
        <div class="flex flex-col gap-4">
          <div class="flex flex-col gap-2">
            <span class={labelClass} id="broadcast-type-label">
              Alert Type
            </span>
            <AlertTypeSelect value={alertType()} onChange={setAlertType} labelId="broadcast-type-label" />
          </div>
          <div class="flex flex-col gap-2">
            <span class={labelClass} id="broadcast-tone-label">
              Alert Tone
            </span>
            <div class="flex flex-wrap gap-1.5" role="group" aria-labelledby="broadcast-tone-label">
              <For each={[noTone, ...dispatchState.tones]}>
                {(entry) => {
                  const chosen = () => tone() === entry.id;
                  return (
                    <Button
                      size="sm"
                      variant="outline"
                      aria-pressed={chosen()}
                      class={cn(
                        'h-7 px-2.5',
                        chosen()
                          ? '!bg-[var(--accent-raw)] border-[var(--accent-raw)] text-white hover:text-white'
                          : '!bg-[var(--bg-primary)] border-[var(--border)] text-[var(--text-secondary)] hover:!bg-[var(--bg-hover)]',
                      )}
                      onClick={() => setTone(entry.id)}
                    >
                      {entry.name}
                    </Button>
                  );
                }}
              </For>
            </div>
          </div>
          <Input
            label="Message"
            labelClass={labelClass}
            variant="textarea"
            rows={3}
            placeholder="Enter broadcast message..."
            value={message()}
            onInput={(event) => setMessage(event.currentTarget.value)}
            class="border-[var(--border)] bg-[var(--bg-primary)]"
          />
          <Input
            label="Target Channel"
            labelClass={labelClass}
            readOnly
            value={target()}
            class="border-[var(--border)] bg-[var(--bg-primary)] opacity-60"
          />
        </div>
        <DialogFooter>
          <DialogClose>
            <Button variant="outline" size="sm">
              Cancel
            </Button>
          </DialogClose>
          <Button size="sm" disabled={!canSend()} loading={sending()} loadingText="Sending..." leftIcon={<Send />} onClick={send}>
            Send Broadcast
          </Button>
        </DialogFooter>
      </DialogContent>
    </Dialog>
  );
}
