// The core's toast operation: a 5 s toast on the toaster "dispatch".
import { ports, type ToastType } from './ports';

export type NotifyType = ToastType;

export function notify(text: string, type: NotifyType = 'info'): void {
  ports.toasts.show({ title: text, type, duration: 5000 });
}
