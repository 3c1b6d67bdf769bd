// The core's toast operation: a 5 s toast on the "dispatch" toaster.
import { dispatchToaster } from '../views/toast/toasterRegistry';

export type NotifyType = 'info' | 'success' | 'warning' | 'error';

export function notify(text: string, type: NotifyType = 'info'): void {
  dispatchToaster()[type]({ title: text, duration: 5000 });
}
