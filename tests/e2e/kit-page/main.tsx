// A page that shows every kit control, for browser tests only; the console build never includes it.
import { createSignal, For } from 'solid-js';
import { render } from 'solid-js/web';
import Megaphone from 'lucide-solid/icons/megaphone';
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
  Kbd,
  Popover,
  PopoverContent,
  PopoverTrigger,
  Select,
  SelectOption,
  SelectPlaceholder,
  Separator,
  Slider,
  Switch,
  createDisclosure,
} from '../../../console/views/kit';
import { startAnimationClock } from '../../../console/views/styles/animationClock';
import './gallery.css';

// The kit's spinners move by the console's animation clock, as in the console.
startAnimationClock();

const theme = new URLSearchParams(location.search).get('theme');
if (theme) document.documentElement.setAttribute('data-theme', theme);

const variants = ['default', 'destructive', 'outline', 'secondary', 'ghost', 'link'] as const;

function Gallery() {
  const [dialogOpen, setDialogOpen] = createSignal(false);
  const menu = createDisclosure();
  const [volume, setVolume] = createSignal([65]);
  const [theme, setTheme] = createSignal<string[]>([]);
  const [log, setLog] = createSignal(true);
  const [picked, setPicked] = createSignal('');

  return (
    <main class="flex flex-col gap-4 p-6">
      <section class="flex flex-wrap items-center gap-2" data-testid="buttons">
        <For each={variants}>{(variant) => <Button variant={variant}>{variant}</Button>}</For>
        <Button size="sm" variant="outline">
          Cancel
        </Button>
        <Button size="lg">Large</Button>
        <Button size="icon" variant="ghost" aria-label="Broadcast">
          <Megaphone />
        </Button>
        <Button loading loadingText="Sending...">
          Send Broadcast
        </Button>
        <Button toggle defaultPressed>
          Pressed
        </Button>
      </section>

      <section class="flex flex-wrap items-center gap-2">
        <Button data-testid="opener" onClick={() => setDialogOpen(true)}>
          Open dialog
        </Button>
        <Popover open={menu.isOpen()} onOpenChange={menu.setOpen} positioning={{ placement: 'bottom-end', gutter: 4 }}>
          <PopoverTrigger aria-label="Channel actions" class="rounded-md px-2 py-1 hover:bg-[var(--bg-hover)]">
            ⋯
          </PopoverTrigger>
          <PopoverContent class="bg-[var(--bg-primary)] p-1 [--arrow-background:var(--bg-primary)]">
            <button class="w-full rounded px-2 py-1 text-left text-xs hover:bg-[var(--bg-hover)]" onClick={() => (setPicked('alert'), menu.close())}>
              Trigger Signal 100
            </button>
            <button class="w-full rounded px-2 py-1 text-left text-xs hover:bg-[var(--bg-hover)]" onClick={() => (setPicked('broadcast'), menu.close())}>
              Broadcast Alert
            </button>
          </PopoverContent>
        </Popover>
        <span data-testid="picked">{picked()}</span>
      </section>

      <section class="flex flex-wrap items-center gap-2">
        <Badge>default</Badge>
        <Badge variant="secondary">secondary</Badge>
        <Badge variant="destructive">destructive</Badge>
        <Badge variant="outline">P</Badge>
        <Kbd size="sm">T</Kbd>
        <Kbd>F1</Kbd>
        <Kbd size="lg">Mouse 4</Kbd>
      </section>
      <Separator />

      <section class="grid max-w-md gap-4">
        <Input label="Callsign" required placeholder="Your callsign" helperText="Update your callsign without re-logging in" />
        <Input label="Server URL" error="Could not reach the server." value="http://example" />
        <Input label="Patch label" success="Looks good" value="FIRE-PD BRIDGE" size="sm" />
        <Input variant="textarea" placeholder="Enter broadcast message..." />
        <Slider label="SFX Volume" showValue min={0} max={100} step={1} value={volume()} onValueChange={setVolume} aria-label={['SFX Volume']} />
        <Switch checked={log()} onCheckedChange={setLog}>
          Transmission Log
        </Switch>
        <Select value={theme()} onValueChange={setTheme} class="w-full" data-testid="theme-select">
          <SelectPlaceholder>Select theme…</SelectPlaceholder>
          <SelectOption value="dark">Dark</SelectOption>
          <SelectOption value="basic">Basic</SelectOption>
          <SelectOption value="basic-dark">Basic Dark</SelectOption>
        </Select>
      </section>

      <div data-testid="dark-probe" class="h-4 w-16 bg-[var(--background)] text-[var(--foreground)] dark:bg-red-500 dark:text-black" />

      <Dialog open={dialogOpen()} onOpenChange={setDialogOpen}>
        <DialogContent>
          <DialogTitle>Settings</DialogTitle>
          <DialogDescription>Configure your dispatch panel preferences</DialogDescription>
          <div class="mt-4 grid gap-3">
            <Input label="Callsign" size="sm" placeholder="Your callsign" />
            <Switch defaultChecked>Auto-Collapse Channels</Switch>
          </div>
          <DialogFooter>
            <DialogClose>
              <Button variant="outline">Cancel</Button>
            </DialogClose>
            <Button>Save Settings</Button>
          </DialogFooter>
        </DialogContent>
      </Dialog>
    </main>
  );
}

render(() => <Gallery />, document.getElementById('root')!);
