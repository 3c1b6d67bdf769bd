// The core's toasts shown on the views' toaster "dispatch"; start-up installs this as the toast port.
import type { ToastPort } from '../../core/ports';
import { dispatchToaster } from './toasterRegistry';

export const dispatchToastPort: ToastPort = {
  show: ({ id, title, type, duration }) => {
    dispatchToaster().create({ ...(id === undefined ? {} : { id }), title, type, duration });
  },
  update: (id, { title, type, duration }) => {
    dispatchToaster().update(id, { title, type, duration });
  },
};
