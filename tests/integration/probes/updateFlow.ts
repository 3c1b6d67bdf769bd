// The console's update flow on the desktop host's own bridge, evaluated into a page of the real
// program by a test. The bridge is wrapped only to count live "update-progress" subscriptions.
import { createEffect, createRoot } from 'solid-js';
import { startUpdate } from '../../../console/core/actions/desktop';
import { pageHostBridge } from '../../../console/core/hostBridge';
import { installPorts, type HostBridge } from '../../../console/core/ports';
import { dispatchState, setDispatchState } from '../../../console/core/state';

const host = pageHostBridge();
if (!host) throw new Error('no host bridge in this page');

let liveSubscriptions = 0;
const mostLiveDuringProgress: number[] = [];
const counted: HostBridge = {
  core: host.core,
  event: {
    listen: async (name, handler) => {
      const stop = await host.event.listen(name, (event) => {
        mostLiveDuringProgress.push(liveSubscriptions);
        handler(event);
      });
      liveSubscriptions += 1;
      let stopped = false;
      return () => {
        if (stopped) return;
        stopped = true;
        liveSubscriptions -= 1;
        stop();
      };
    },
  },
};
installPorts({ host: { bridge: () => counted } });
setDispatchState('isDesktopApp', true);

const progress: number[] = [];
const statuses: string[] = [];
createRoot(() => {
  createEffect(() => progress.push(dispatchState.updateProgress));
  createEffect(() => statuses.push(dispatchState.updateStatus));
});

/** One run against `endpoint`, with what it showed on the way. */
async function run(endpoint: string) {
  progress.length = 0;
  statuses.length = 0;
  mostLiveDuringProgress.length = 0;
  setDispatchState('desktopEndpoint', endpoint);
  await startUpdate();
  return {
    statuses: [...statuses],
    progress: [...progress],
    error: dispatchState.updateError,
    subscriptionsSeenByEvents: [...new Set(mostLiveDuringProgress)],
    liveAfter: liveSubscriptions,
  };
}

Object.assign(window, { __updateFlow: { run } });
