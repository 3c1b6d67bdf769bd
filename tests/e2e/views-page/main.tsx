// The whole console page, as the console build makes it, with a handle on the store for browser
// tests: they fill the transmission log and open the dialogs whose openers (header, channel
// cards) are not on this page. Built for the tests only; the console build never includes it.
import { render } from 'solid-js/web';
import { unwrap } from 'solid-js/store';
import { openBroadcast, openPatchPanel } from '../../../console/core/actions/alerts';
import { openSettings } from '../../../console/core/actions/settings';
import { installConsolePorts } from '../../../console/core/startup';
import { dispatchState, setDispatchState } from '../../../console/core/state';
import { App } from '../../../console/views/App';
import { dispatchToastPort } from '../../../console/views/toast/toastPort';
import './views-page.css';

const handle = {
  state: dispatchState,
  set: setDispatchState,
  snapshot: () => JSON.parse(JSON.stringify(unwrap(dispatchState))),
  openSettings,
  openBroadcast,
  openPatchPanel,
};

declare global {
  interface Window {
    views: typeof handle;
  }
}

window.views = handle;
installConsolePorts(dispatchToastPort);
const root = document.getElementById('root');
if (root) render(() => <App />, root);
