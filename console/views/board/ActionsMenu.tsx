// The three-dots menus of channel cards and user rows: a popover under its trigger, closing on
// Escape and on a press outside, with full-width item rows.
import EllipsisVertical from 'lucide-solid/icons/ellipsis-vertical';
import { createSignal, Show, splitProps, type JSX } from 'solid-js';
import { cn } from '../cn';
import { Popover, PopoverContent, PopoverTrigger } from '../kit';
import { repeatedIcon } from '../repeatedIcon';

const menuIcon = repeatedIcon(EllipsisVertical, 'size-4');

const triggerLook = (extra?: string) =>
  cn(
    'inline-flex size-7 shrink-0 items-center justify-center rounded-md text-[var(--text-secondary)] transition-colors',
    'focus-visible:outline-none focus-visible:ring-2 focus-visible:ring-[var(--ring)]',
    extra,
  );

export interface MenuTriggerProps {
  /** Accessible name and tooltip of the trigger. */
  label: string;
  triggerClass?: string;
}

export interface ActionsMenuProps extends MenuTriggerProps {
  open: boolean;
  onOpenChange: (open: boolean) => void;
  /** Minimum width of the menu, e.g. "min-w-[170px]". */
  widthClass: string;
  triggerRef?: (el: HTMLButtonElement) => void;
  children: JSX.Element;
}

export function ActionsMenu(props: ActionsMenuProps) {
  return (
    <Popover open={props.open} onOpenChange={props.onOpenChange} positioning={{ placement: 'bottom-end', gutter: 4 }}>
      <PopoverTrigger ref={props.triggerRef} aria-label={props.label} title={props.label} class={triggerLook(props.triggerClass)}>
        {menuIcon()}
      </PopoverTrigger>
      <PopoverContent showArrow={false} class={cn('z-[500] w-auto border-[var(--border)] bg-[var(--bg-primary)] p-1', props.widthClass)}>
        {props.children}
      </PopoverContent>
    </Popover>
  );
}

/**
 * A board holds thousands of menus, most never opened. Until the first press only a look-alike
 * trigger stands in; the press builds the menu (`build`), which opens itself.
 */
export function BuiltOnFirstPress(props: MenuTriggerProps & { build: () => JSX.Element }) {
  const [built, setBuilt] = createSignal(false);
  return (
    <Show
      when={built()}
      fallback={
        <button
          type="button"
          aria-label={props.label}
          title={props.label}
          aria-haspopup="dialog"
          aria-expanded="false"
          class={triggerLook(props.triggerClass)}
          onClick={() => setBuilt(true)}
        >
          {menuIcon()}
        </button>
      }
    >
      {props.build()}
    </Show>
  );
}

export interface MenuItemProps extends JSX.ButtonHTMLAttributes<HTMLButtonElement> {
  icon?: JSX.Element;
}

export function MenuItem(props: MenuItemProps) {
  const [own, rest] = splitProps(props, ['icon', 'class', 'children']);
  return (
    <button
      type="button"
      {...rest}
      class={cn(
        'flex w-full items-center gap-2 rounded px-2 py-1.5 text-left text-xs whitespace-nowrap transition-colors hover:bg-[var(--bg-hover)]',
        'focus-visible:bg-[var(--bg-hover)] focus-visible:outline-none',
        own.class,
      )}
    >
      {own.icon}
      <span>{own.children}</span>
    </button>
  );
}
