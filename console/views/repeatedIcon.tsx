// Icons that a board repeats thousands of times are drawn once and then copied, which costs a
// fraction of building each one afresh.
import type { LucideProps } from 'lucide-solid';
import { createRoot, type Component } from 'solid-js';

export function repeatedIcon(Icon: Component<LucideProps>, iconClass = ''): () => Node {
  let template: Element | undefined;
  return () => {
    template ??= createRoot((dispose) => {
      const drawn = (<Icon class={iconClass} aria-hidden="true" />) as Element;
      dispose();
      return drawn;
    });
    return template.cloneNode(true);
  };
}
