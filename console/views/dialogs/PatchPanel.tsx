// The patch dialog: the server's active patches with their removal, and the form for a new one.
// The list changes only with the server's announcements.
import X from 'lucide-solid/icons/x';
import { createMemo, createSignal, For, Index, Show } from 'solid-js';
import { closePatchPanel, createPatch, removePatch } from '../../core/actions/alerts';
import { notify } from '../../core/notify';
import type { Patch } from '../../core/records';
import { dispatchState } from '../../core/state';
import { cn } from '../cn';
import {
  Badge,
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
import { describeFrequency, patchChannelOptions, type PatchOption } from './frequencyLabels';

const headingClass = 'text-xs font-semibold uppercase tracking-wide text-[var(--text-secondary)]';

export function PatchPanel() {
  const [label, setLabel] = createSignal('');
  const [selected, setSelected] = createSignal<string[]>([]);
  const [creating, setCreating] = createSignal(false);
  const [error, setError] = createSignal('');

  const options = createMemo(() => patchChannelOptions());
  const patched = createMemo(() => new Set(dispatchState.activePatches.flatMap((p) => p.frequencies.map(String))));
  const available = () => options().filter((o) => !patched().has(o.frequency) && !selected().includes(o.frequency));
  const canCreate = () => !creating() && selected().length >= 2 && label().trim() !== '';

  const select = (frequency: string) => setSelected((list) => (list.includes(frequency) ? list : [...list, frequency]));
  const unselect = (frequency: string) => setSelected((list) => list.filter((f) => f !== frequency));
  const selectedLabel = (frequency: string) => options().find((o) => o.frequency === frequency)?.label ?? `${frequency} MHz`;

  const create = async () => {
    if (!canCreate()) return;
    setError('');
    setCreating(true);
    const result = await createPatch(label().trim(), selected().map(Number));
    setCreating(false);
    if (!result.success) {
      setError(result.error);
      return;
    }
    setLabel('');
    setSelected([]);
  };

  return (
    <Dialog open={dispatchState.patchPanelOpen} onOpenChange={(open) => !open && closePatchPanel()}>
      <DialogContent class="max-w-md">
        <DialogTitle>Frequency Patches</DialogTitle>
        <DialogDescription>Bridge frequencies so audio transmits across all patched channels.</DialogDescription>
        <div class="mt-4 flex flex-col gap-2">
          <h3 class={headingClass}>Active Patches</h3>
          <Show
            when={dispatchState.activePatches.length > 0}
            fallback={<p class="text-sm italic text-[var(--text-secondary)]">No active patches</p>}
          >
            <For each={dispatchState.activePatches}>{(patch) => <PatchCard patch={patch} />}</For>
          </Show>
        </div>
        <Separator class="my-4" />
        <div class="flex flex-col gap-3">
          <h3 class={headingClass}>New Patch</h3>
          <Input
            placeholder="Patch label (e.g. FIRE-PD BRIDGE)"
            aria-label="Patch label"
            value={label()}
            onInput={(event) => setLabel(event.currentTarget.value)}
          />
          <div class="flex flex-col gap-1.5">
            <span class="text-xs text-[var(--text-secondary)]">Add frequencies:</span>
            <div class="flex max-h-[160px] flex-wrap gap-1.5 overflow-y-auto" data-patch-options="">
              <For each={available()}>{(option) => <OptionButton option={option} onPick={select} />}</For>
              <Show when={available().length === 0 && options().length > 0}>
                <p class="text-xs italic text-[var(--text-secondary)]">All frequencies in use</p>
              </Show>
            </div>
          </div>
          <Show when={selected().length > 0}>
            <div class="flex flex-wrap items-center gap-1.5" data-patch-selected="">
              <span class="text-xs text-[var(--text-secondary)]">Selected:</span>
              <For each={selected()}>
                {(frequency) => (
                  <span data-patch-chip="" class="inline-flex items-center gap-1 rounded-md border border-[var(--accent-raw)]/30 bg-[var(--accent-raw)]/15 px-2 py-0.5 text-xs text-[var(--text-primary)]">
                    {selectedLabel(frequency)}
                    <button
                      type="button"
                      aria-label={`Remove ${selectedLabel(frequency)}`}
                      class="text-[var(--text-secondary)] hover:text-[var(--text-primary)]"
                      onClick={() => unselect(frequency)}
                    >
                      ×
                    </button>
                  </span>
                )}
              </For>
            </div>
          </Show>
          <Show when={error() !== ''}>
            <p role="alert" class="text-sm text-red-500">
              {error()}
            </p>
          </Show>
        </div>
        <DialogFooter>
          <DialogClose>
            <Button variant="outline" size="sm">
              Close
            </Button>
          </DialogClose>
          <Button size="sm" disabled={!canCreate()} loading={creating()} loadingText="Creating..." onClick={create}>
            Create Patch
          </Button>
        </DialogFooter>
      </DialogContent>
    </Dialog>
  );
}

function OptionButton(props: { option: PatchOption; onPick: (frequency: string) => void }) {
  return (
    <button
      type="button"
      title={`${props.option.label} — ${props.option.frequency} MHz${props.option.active ? ' (active)' : ''}`}
      data-active={props.option.active ? 'true' : 'false'}
      class={cn(
        'max-w-[200px] truncate rounded-md border px-2 py-1 text-xs transition-colors',
        props.option.active
          ? 'border-[oklch(69.6%_0.17_162.48)]/40 bg-[oklch(69.6%_0.17_162.48)]/15 text-[oklch(76.5%_0.177_163.223)]'
          : 'border-[var(--border)] bg-[var(--bg-secondary)] text-[var(--text-secondary)] hover:border-[var(--accent-raw)] hover:text-[var(--accent-raw)]',
      )}
      onClick={() => props.onPick(props.option.frequency)}
    >
      {props.option.label}
    </button>
  );
}

function PatchCard(props: { patch: Patch }) {
  const remove = async () => {
    const result = await removePatch(props.patch.id);
    if (!result.success) notify(result.error, 'error');
  };
  return (
    <div
      data-patch-card={String(props.patch.id)}
      class="flex items-start gap-2 rounded-md border border-[var(--border)] bg-[var(--bg-secondary)] p-2.5"
    >
      <Badge variant="outline" class="px-1.5 font-mono text-[10px]">
        P
      </Badge>
      <div class="min-w-0 flex-1">
        <p class="truncate text-sm font-medium text-[var(--text-primary)]">{props.patch.label}</p>
        <Index each={props.patch.frequencies}>
          {(frequency, index) => {
            const described = () => describeFrequency(frequency());
            return (
              <div class="flex items-baseline gap-1.5 text-xs">
                <Show when={index > 0}>
                  <span class="text-[var(--accent-raw)]" aria-hidden="true">
                    ↔
                  </span>
                </Show>
                <span class="font-medium text-[var(--text-primary)]">{described().channelName}</span>
                <Show when={described().zoneName}>
                  <span class="text-[var(--text-secondary)]">({described().zoneName})</span>
                </Show>
                <span class="font-mono text-[10px] text-[var(--text-secondary)]">{described().freqDisplay}</span>
              </div>
            );
          }}
        </Index>
      </div>
      <button
        type="button"
        title="Remove patch"
        aria-label="Remove patch"
        class="rounded-sm p-1 text-[var(--text-secondary)] hover:bg-red-500/15 hover:text-red-500"
        onClick={remove}
      >
        <X class="size-4" aria-hidden="true" />
      </button>
    </div>
  );
}
