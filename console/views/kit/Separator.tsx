// A 1 px dividing line.
import { splitProps, type JSX } from 'solid-js';
import { cn } from '../cn';

export interface SeparatorProps extends JSX.HTMLAttributes<HTMLDivElement> {
  orientation?: 'horizontal' | 'vertical';
  /** Purely visual: hidden from assistive technology. */
  decorative?: boolean;
}

export function Separator(props: SeparatorProps) {
  const [own, rest] = splitProps(props, ['orientation', 'decorative', 'class']);
  const orientation = () => own.orientation ?? 'horizontal';
  return (
    <div
      {...rest}
      role={own.decorative ? 'none' : 'separator'}
      aria-orientation={own.decorative ? undefined : orientation()}
      data-orientation={orientation()}
      class={cn('shrink-0 bg-border', orientation() === 'vertical' ? 'h-full w-px' : 'h-px w-full', own.class)}
    />
  );
}
