// The header and the zones board alone in a page, on the real store and status merge, with hooks
// for the board benchmark: rendering, counting what a change rewrites, and driving talkers.
import { render } from 'solid-js/web';
import { requestStatus } from '../../../console/core/actions/board';
import { onChannelState } from '../../../console/core/actions/channels';
import { channelStateCache, dispatchState, setDispatchState } from '../../../console/core/state';
import { readChannelState } from '../../../console/core/wire/payloads';
import { ZonesView } from '../../../console/views/board/ZonesView';
import { DispatchHeader } from '../../../console/views/header/DispatchHeader';
import './page.css';

const nextFrame = () => new Promise<number>((resolve) => requestAnimationFrame(resolve));

let observer: MutationObserver | undefined;
const records: MutationRecord[] = [];

/** Where a DOM change landed: the channel card's frequency, or the part of the page outside cards. */
function placeOf(node: Node): string {
  const el = node instanceof Element ? node : node.parentElement;
  const card = el?.closest<HTMLElement>('.channel-card');
  if (card) return `card ${card.dataset.frequency}`;
  if (el?.closest('header')) return 'header';
  const zone = el?.closest<HTMLElement>('.zone-column');
  return zone ? `zone ${zone.dataset.zoneId}` : 'board';
}

function drain() {
  records.push(...(observer?.takeRecords() ?? []));
  const places = new Map<string, number>();
  for (const r of records) places.set(placeOf(r.target), (places.get(placeOf(r.target)) ?? 0) + 1);
  const result = { mutations: records.length, places: Object.fromEntries(places) };
  records.length = 0;
  return result;
}

const bench = {
  async loadBoard(sessionId: string, authToken: string) {
    setDispatchState({ sessionId, authToken, authenticated: true, hasConnected: true, healthStatus: 'connected', callsign: 'Bench' });
    await requestStatus(); // the configuration
    await requestStatus(); // the players
    return { zones: dispatchState.zoneCount, channels: dispatchState.channelCount, users: dispatchState.userCount };
  },

  /** Script time of the first render, the time until its first frame is painted, and until every card is built. */
  async renderBoard() {
    const root = document.getElementById('root')!;
    await nextFrame();
    const t0 = performance.now();
    render(
      () => (
        <>
          <DispatchHeader />
          <main class="dispatch-main">
            <ZonesView />
          </main>
        </>
      ),
      root,
    );
    const t1 = performance.now();
    await nextFrame();
    await nextFrame();
    const t2 = performance.now();
    const firstCards = root.querySelectorAll('.channel-card').length;
    // Columns past the first windowful are built after the first frame, one per task.
    while (root.querySelectorAll('.channel-card').length < dispatchState.channelCount) await nextFrame();
    const t3 = performance.now();
    observer = new MutationObserver((list) => records.push(...list));
    observer.observe(root, { subtree: true, childList: true, attributes: true, characterData: true });
    return {
      scriptMs: t1 - t0,
      firstFrameMs: t2 - t0,
      wholeBoardMs: t3 - t0,
      firstCards,
      cards: root.querySelectorAll('.channel-card').length,
      rows: root.querySelectorAll('[data-user-id]').length,
    };
  },

  /** One status fetch and merge; what it rewrote in the page. */
  async statusMerge() {
    drain();
    const t0 = performance.now();
    await requestStatus();
    const ms = performance.now() - t0;
    return { ms, ...drain() };
  },

  /** Flips the talking state of one user by the channel event the server sends. */
  toggleTalker(frequency: string, serverId: number) {
    const entry = channelStateCache.get(frequency);
    if (!entry) throw new Error(`no channel state for ${frequency}`);
    const talking = entry.activeTalkers.includes(serverId);
    const payload = readChannelState({
      frequency,
      speakers: entry.speakers,
      listeners: entry.listeners,
      activeTalkers: talking ? entry.activeTalkers.filter((id) => id !== serverId) : [...entry.activeTalkers, serverId],
    });
    if (payload) onChannelState(payload);
  },

  /** Frames per second over a span, with `talkers` users changing state `perSecond` times a second in all. */
  async frameRate(seconds: number, talkers: Array<[string, number]>, perSecond: number) {
    let tick = 0;
    const timer = talkers.length > 0 ? window.setInterval(() => bench.toggleTalker(...talkers[tick++ % talkers.length]), 1000 / perSecond) : undefined;
    const gaps: number[] = [];
    let last = await nextFrame();
    const end = last + seconds * 1000;
    while (last < end) {
      const now = await nextFrame();
      gaps.push(now - last);
      last = now;
    }
    if (timer !== undefined) window.clearInterval(timer);
    gaps.sort((a, b) => a - b);
    return {
      fps: (gaps.length * 1000) / gaps.reduce((a, b) => a + b, 0),
      p95FrameMs: gaps[Math.floor(gaps.length * 0.95)],
      longestFrameMs: gaps[gaps.length - 1],
      changes: tick,
      ...drain(),
    };
  },
};

declare global {
  interface Window {
    bench: typeof bench;
  }
}
window.bench = bench;
