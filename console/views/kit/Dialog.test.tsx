import { describe, expect, test, vi } from 'vitest';
import { createSignal } from 'solid-js';
import { Button } from './Button';
import { Dialog, DialogClose, DialogCloseButton, DialogContent, DialogDescription, DialogFooter, DialogTitle } from './Dialog';
import { mount, settle } from './testing';

function SettingsDialog(props: { open: boolean; onOpenChange: (open: boolean) => void }) {
  return (
    <Dialog open={props.open} onOpenChange={props.onOpenChange}>
      <DialogContent class="max-w-md" data-probe="panel">
        <DialogTitle>Settings</DialogTitle>
        <DialogDescription>Configure your dispatch panel preferences</DialogDescription>
        <DialogFooter>
          <DialogClose>
            <Button variant="outline">Cancel</Button>
          </DialogClose>
          <Button>Save Settings</Button>
        </DialogFooter>
      </DialogContent>
    </Dialog>
  );
}

const panel = () => document.querySelector<HTMLElement>('[role="dialog"]');
const buttonNamed = (name: string) =>
  [...document.querySelectorAll<HTMLButtonElement>('[role="dialog"] button')].find((b) => b.textContent === name);

describe('Dialog', () => {
  test('a closed dialog leaves nothing in the page; an open one is titled, described and in the body', async () => {
    const [open, setOpen] = createSignal(false);
    const { root } = mount(() => <SettingsDialog open={open()} onOpenChange={setOpen} />);
    await settle();
    expect(panel()).toBeNull();
    setOpen(true);
    await settle();
    const dialog = panel()!;
    expect(root.contains(dialog)).toBe(false);
    expect(document.getElementById(dialog.getAttribute('aria-labelledby')!)?.textContent).toBe('Settings');
    const description = document.getElementById(dialog.getAttribute('aria-describedby')!);
    expect(description?.textContent).toBe('Configure your dispatch panel preferences');
    // A paragraph: the Basic themes bevel every div directly inside a dialog.
    expect(description?.tagName).toBe('P');
    expect(dialog.className.split(' ')).toEqual(expect.arrayContaining(['max-w-md', 'bg-background']));
    expect(dialog.className.split(' ')).not.toContain('max-w-lg');
    expect(dialog.dataset.probe).toBe('panel');
    // The close button comes first, with its cross and screen-reader text.
    expect(dialog.firstElementChild?.textContent).toBe('Close');
  });

  test.each([
    ['the close button', 'Close'],
    ['a child of DialogClose', 'Cancel'],
  ])('%s closes the dialog through onOpenChange', async (_, name) => {
    const onOpenChange = vi.fn();
    mount(() => <SettingsDialog open onOpenChange={onOpenChange} />);
    await settle();
    buttonNamed(name)!.click();
    await settle();
    expect(onOpenChange).toHaveBeenCalledWith(false);
  });

  test('other buttons do not close it', async () => {
    const onOpenChange = vi.fn();
    mount(() => <SettingsDialog open onOpenChange={onOpenChange} />);
    await settle();
    buttonNamed('Save Settings')!.click();
    await settle();
    expect(onOpenChange).not.toHaveBeenCalled();
  });

  test('the close button takes other children in place of its cross', async () => {
    mount(() => (
      <Dialog open>
        <DialogContent>
          <DialogCloseButton>Done</DialogCloseButton>
        </DialogContent>
      </Dialog>
    ));
    await settle();
    const labels = [...panel()!.querySelectorAll('[data-part="close-trigger"]')].map((b) => b.textContent);
    expect(labels).toEqual(['Close', 'Done']);
  });
});
