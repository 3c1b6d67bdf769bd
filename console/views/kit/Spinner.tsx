// The turning three-quarter arc of loading states.
import LoaderCircle from 'lucide-solid/icons/loader-circle';
import { cn } from '../cn';

export function Spinner(props: { class?: string }) {
  return <LoaderCircle aria-hidden="true" data-spinner="" class={cn('size-4 animate-spin', props.class)} />;
}
