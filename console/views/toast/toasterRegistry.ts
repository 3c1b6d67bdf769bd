// Named toasters; the console shows only "dispatch".
import { createToaster, type CreateToasterReturn } from '@ark-ui/solid/toast';

export interface ToasterConfig {
  placement?: 'top-start' | 'top' | 'top-end' | 'bottom-start' | 'bottom' | 'bottom-end';
  overlap?: boolean;
  gap?: number;
}

export type DispatchToaster = CreateToasterReturn;

const registry = new Map<string, DispatchToaster>();

export function getToaster(name = 'default', config: ToasterConfig = {}): DispatchToaster {
  let toaster = registry.get(name);
  if (!toaster) {
    toaster = createToaster({ placement: 'bottom-end', overlap: true, gap: 16, ...config });
    registry.set(name, toaster);
  }
  return toaster;
}

export const dispatchToasterConfig: ToasterConfig = { placement: 'bottom', overlap: true, gap: 12 };

export function dispatchToaster(): DispatchToaster {
  return getToaster('dispatch', dispatchToasterConfig);
}

getToaster();
