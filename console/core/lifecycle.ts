// The one place that sequences the console's life on the server: sign-in and sign-out, opening
// and closing the realtime link, the connect sequence, heartbeat and staleness, the status poll,
// session restores (also after a 401) and reconnection with its page-reload rule. The action
// modules do the work of each step; only this module decides what follows what.
import { expireSessionCookies } from './cookies';
import { pushDesktopSettings } from './hostSettings';
import { hasRealtimeSocket, sendEvent, sendUserInfo } from './outgoing';
import { ports, type LinkOptions, type RealtimeLink } from './ports';
import { endReception } from './receiveEffects';
import { core, dispatcherServerId, dispatchState, setDispatchState } from './state';
import { applyToneTable, requestToneTable } from './toneList';
import { closeLiveTransmissionRecords } from './transmissionLog';
import { serverBaseUrl } from './wire/http';
import * as payloads from './wire/payloads';
import { onDispatchNotification, onPatchCreated, onPatchRemoved, onServerTone } from './actions/alerts';
import { applyConfig, applyStatusAnswer, mergeStatusIntoBoard, requestConfig, requestStatus, resetBoard } from './actions/board';
import {
  joinFirstChannelIfNone,
  onChannelState,
  onListenerJoined,
  onListenerLeft,
  onPlayerInfoUpdate,
  onSpeakerJoined,
  onSpeakerLeft,
  rememberSpeakerChannel,
  restoreChannels,
} from './actions/channels';
import {
  onConfigUpdate,
  onGunshotDuringTransmission,
  onTalkingState,
  onUpdateHeliList,
  onUpdateSirenList,
  onVoice,
} from './actions/reception';
import { endPushToTalk } from './actions/ptt';
import {
  applySession,
  clearSessionFields,
  fetchServerInfo,
  reauthenticate,
  requestSignIn,
  savedSession,
  validateSession,
} from './actions/session';

export const heartbeatIntervalMs = 5000;
export const staleAfterMs = 10000;
export const sweepIntervalMs = 30000;
export const linkTimeoutMs = 5000;
/** A failure noted later than this after the first failure of its series reloads the page. */
export const reloadAfterFailingMs = 5000;

// ---- Generations: every step that waits checks that its session and link are still current

/** Ends a sequence whose session or link was replaced or ended while one of its steps waited. */
class Superseded extends Error {
  constructor() {
    super('superseded by a newer session or link');
  }
}

/** The session or link changes: whatever still waits under the old one will not act. */
function nextGeneration(): void {
  core.generation += 1;
}

/** Waits for one step of a sequence begun under `generation`; an overtaken sequence ends here. */
async function settled<T>(generation: number, step: Promise<T>): Promise<T> {
  const result = await step;
  if (generation !== core.generation) throw new Superseded();
  return result;
}

/** Runs a sequence under the current generation; one that is overtaken ends quietly with `otherwise`. */
async function whileCurrent<T>(body: (generation: number) => Promise<T>, otherwise: T): Promise<T> {
  try {
    return await body(core.generation);
  } catch (err) {
    if (err instanceof Superseded) return otherwise;
    throw err;
  }
}

// ---- Sign-in and sign-out

export function login(callsign: string, nacId: string): Promise<boolean> {
  return whileCurrent(async (generation) => {
    const session = await settled(generation, requestSignIn(callsign, nacId));
    if (!session) return false;
    applySession(session);
    connectSocket();
    return true;
  }, false);
}

/**
 * The saved session validated, else renewed by re-authentication; then the link comes up, or a
 * renewed session is announced on the live one. Nothing is applied once the sequence is overtaken.
 */
async function restoreUnder(generation: number): Promise<boolean> {
  core.lastRestoreFailure = undefined;
  const saved = savedSession();
  if (!saved) return false;
  if (await settled(generation, validateSession(saved.sessionId, saved.authToken))) {
    applySession(saved);
    if (!dispatchState.connected) connectSocket();
    return true;
  }
  const renewed = await settled(generation, reauthenticate(saved.authToken, saved.callsign));
  if ('failure' in renewed) {
    core.lastRestoreFailure = renewed.failure;
    return false;
  }
  applySession({ ...saved, sessionId: renewed.sessionId });
  if (dispatchState.connected) announceSession(renewed.sessionId);
  else connectSocket();
  return true;
}

/** Restores the saved session and brings the link up, or announces a renewed session on a live link. */
export function restoreSession(): Promise<boolean> {
  return whileCurrent(restoreUnder, false);
}

export function acceptOAuthSession(sessionId: string, token: string, callsign: string): Promise<boolean> {
  return whileCurrent(async (generation) => {
    const issuer = serverBaseUrl();
    if (!(await settled(generation, validateSession(sessionId, token)))) return false;
    applySession({ sessionId, authToken: token, callsign: callsign || 'Dispatch', alwaysStoreCallsign: true, issuer });
    connectSocket();
    return true;
  }, false);
}

/** A session renewed while the link stays connected. */
export function announceSession(sessionId: string): void {
  if (!hasRealtimeSocket()) return;
  sendEvent('setDispatchSession', sessionId);
  sendUserInfo(dispatchState.callsign);
  void fetchTonesForLink();
  startStatusPoll(500);
  void whileCurrent(async (generation) => {
    await settled(generation, fetchStatus());
    restoreChannels();
    joinFirstChannelIfNone();
  }, undefined);
}

/** Closing the link also ends the followed reception; a held push-to-talk ends first, on the old link. */
export function logout(): void {
  endPushToTalk();
  disconnectSocket();
  expireSessionCookies();
  resetBoard(clearSessionFields);
}

/**
 * The endpoint dialog's change of server: a new server means a new board and a new session.
 * The old link closes before the host is asked, so nothing of the old session reaches the new server.
 */
export async function applyEndpoint(url: string): Promise<void> {
  setDispatchState({ desktopEndpoint: url.trim().replace(/\/$/, ''), endpointModalOpen: false });
  endPushToTalk();
  disconnectSocket();
  // The old server's channel may not exist on the new one; its first channel is joined instead.
  core.rememberedSpeakerChannel = '';
  resetBoard();
  ports.audio.repoint();
  await whileCurrent(async (generation) => {
    await settled(generation, pushDesktopSettings());
    await settled(generation, fetchServerInfo());
    if (!(await restoreUnder(generation))) setDispatchState({ authenticated: false, authModalOpen: true });
  }, undefined);
}

// ---- Status and tones

/**
 * The status fetch: caches and board merge, or the configuration while the board is empty. A 401
 * starts one session restore at a time, and a failed restore signs out.
 */
export function fetchStatus(): Promise<void> {
  return whileCurrent(async (generation) => {
    const answer = await settled(generation, requestStatus());
    if (answer === 'unauthorized') return restoreAfterUnauthorized(generation);
    if (!answer) return;
    applyStatusAnswer(answer);
    if (dispatchState.zones.length === 0) {
      const config = await settled(generation, requestConfig());
      if (config) applyConfig(config);
      return;
    }
    mergeStatusIntoBoard(answer.panicStatus);
  }, undefined);
}

async function restoreAfterUnauthorized(generation: number): Promise<void> {
  if (core.restoreInFlight) return;
  core.restoreInFlight = true;
  let restored = false;
  try {
    restored = await restoreUnder(generation);
  } finally {
    core.restoreInFlight = false;
  }
  if (!restored) {
    disconnectSocket();
    setDispatchState({ authenticated: false, authModalOpen: true });
  }
}

/** The tone table of the current server, applied only while the link that asked is current. */
function fetchTonesForLink(): Promise<void> {
  return whileCurrent(async (generation) => {
    const table = await settled(generation, requestToneTable());
    if (table) applyToneTable(table);
  }, undefined);
}

export function startStatusPoll(intervalMs: number): void {
  stopStatusPoll();
  core.statusPollTimer = ports.timers.setInterval(() => {
    if (dispatchState.connected) void fetchStatus();
  }, intervalMs);
}

export function stopStatusPoll(): void {
  if (core.statusPollTimer !== undefined) ports.timers.clearInterval(core.statusPollTimer);
  core.statusPollTimer = undefined;
}

// ---- The link

function linkOptions(): LinkOptions {
  return {
    auth: { authToken: dispatchState.authToken, serverId: dispatcherServerId, sessionId: dispatchState.sessionId },
    reconnection: false,
    timeout: linkTimeoutMs,
    forceNew: true,
  };
}

/** Forgets the current link without any disconnect handling. */
function dropLink(): void {
  const link = core.realtimeSocket;
  if (!link) return;
  link.removeAllHandlers();
  link.close();
  core.realtimeSocket = undefined;
}

/** Opens a new link, replacing any existing one (which gets no disconnect handling). */
export function connectSocket(): void {
  nextGeneration();
  dropLink();
  const link = ports.link.open(serverBaseUrl(), linkOptions());
  core.realtimeSocket = link;
  registerSocketHandlers(link);
  startHeartbeat();
}

/** Closes the link on the console's own request: nothing reconnects afterwards. */
export function disconnectSocket(): void {
  nextGeneration();
  endReception();
  stopHeartbeat();
  stopStatusPoll();
  cancelReconnect();
  core.reconnectAttempts = 0;
  const link = core.realtimeSocket;
  if (link) {
    const wasConnected = link.connected;
    dropLink();
    if (wasConnected) handleLinkLoss(false);
  }
  core.panicToasted.clear();
  core.localToneStamps.clear();
  setDispatchState({ connected: false, healthStatus: 'disconnected' });
}

type PayloadReader<T> = (payload: unknown) => T | undefined;

function handled<T>(read: PayloadReader<T>, handle: (payload: T) => void): (payload: unknown) => void {
  return (payload) => {
    const checked = read(payload);
    if (checked !== undefined) handle(checked);
  };
}

/** Every incoming event of the catalogue with its payload check and its handler. */
const incomingEvents: Record<string, (payload: unknown) => void> = {
  ping: () => onPing(),
  heartbeat_response: () => onHeartbeatResponse(),
  channelState: handled(payloads.readChannelState, onChannelState),
  listenerJoined: handled((p) => payloads.readFrequencyEvent('listenerJoined', p), onListenerJoined),
  listenerLeft: handled((p) => payloads.readFrequencyEvent('listenerLeft', p), onListenerLeft),
  speakerJoined: handled((p) => payloads.readSpeakerEvent('speakerJoined', p), onSpeakerJoined),
  speakerLeft: handled((p) => payloads.readSpeakerEvent('speakerLeft', p), onSpeakerLeft),
  playerInfoUpdate: handled(payloads.readPlayerInfoUpdate, onPlayerInfoUpdate),
  talkingState: handled(payloads.readTalkingState, onTalkingState),
  voice: handled(payloads.readVoice, onVoice),
  updateSirenList: handled((p) => payloads.readPlayerList('updateSirenList', p), onUpdateSirenList),
  updateHeliList: handled((p) => payloads.readPlayerList('updateHeliList', p), onUpdateHeliList),
  gunshotDuringTransmission: handled(payloads.readGunshot, onGunshotDuringTransmission),
  configUpdate: handled(payloads.readConfigUpdate, onConfigUpdate),
  dispatchNotification: handled(payloads.readDispatchNotification, onDispatchNotification),
  serverTone: handled(payloads.readServerTone, onServerTone),
  patchCreated: handled(payloads.readPatchCreated, onPatchCreated),
  patchRemoved: handled(payloads.readPatchRemoved, onPatchRemoved),
};

export const incomingEventNames = Object.keys(incomingEvents);

export function registerSocketHandlers(link: RealtimeLink): void {
  link.on('connect', () => {
    if (link === core.realtimeSocket) onConnect();
  });
  link.on('disconnect', () => {
    if (link === core.realtimeSocket) handleLinkLoss(true);
  });
  link.on('connect_error', (err: unknown) => {
    if (link !== core.realtimeSocket) return;
    console.warn('[dispatch] Realtime link failed to connect:', err instanceof Error ? err.message : err);
    nextGeneration();
    setDispatchState('connected', false);
    scheduleReconnect();
  });
  for (const [event, handle] of Object.entries(incomingEvents)) {
    link.on(event, (payload: unknown) => {
      // A handler that throws would otherwise reach the client's packet loop.
      try {
        handle(payload);
      } catch (err) {
        console.error(`[dispatch] Handling ${event} failed:`, err);
      }
    });
  }
}

function onConnect(): void {
  setDispatchState({ connected: true, hasConnected: true, healthStatus: 'connected' });
  core.lastServerContact = ports.timers.now();
  core.reconnectAttempts = 0;
  sendEvent('setDispatchSession', dispatchState.sessionId);
  sendUserInfo(dispatchState.callsign);
  ports.toasts.show({ id: 'dispatch-loading', title: 'Loading dispatch data...', type: 'info', duration: 10000 });
  void fetchTonesForLink();
  // Only for this link: one replaced or closed meanwhile neither joins nor reports ready.
  void whileCurrent(async (generation) => {
    await settled(generation, fetchStatus());
    joinFirstChannelIfNone();
    ports.timers.setTimeout(() => {
      if (generation !== core.generation) return;
      ports.toasts.update('dispatch-loading', { title: 'Dispatch panel ready!', type: 'success', duration: 3000 });
    }, 1000);
  }, undefined);
  startStatusPoll(2000);
  restoreChannels();
}

/** The link went down: after a drop a reconnect follows; after the console's own close none does. */
function handleLinkLoss(reconnect: boolean): void {
  nextGeneration();
  endReception();
  closeLiveTransmissionRecords(ports.timers.now());
  setDispatchState({ connected: false, healthStatus: 'disconnected' });
  stopStatusPoll();
  ports.audio.existing()?.stopAllBackgroundSounds?.();
  rememberSpeakerChannel();
  if (reconnect) scheduleReconnect();
}

function onPing(): void {
  core.lastServerContact = ports.timers.now();
  sendEvent('pong');
}

function onHeartbeatResponse(): void {
  core.lastServerContact = ports.timers.now();
  setDispatchState('healthStatus', 'connected');
}

// ---- Heartbeat and housekeeping

export function startHeartbeat(): void {
  stopHeartbeat();
  core.heartbeatTimer = ports.timers.setInterval(heartbeatTick, heartbeatIntervalMs);
  core.sweepTimer = ports.timers.setInterval(sweepBackgroundSounds, sweepIntervalMs);
}

export function stopHeartbeat(): void {
  if (core.heartbeatTimer !== undefined) ports.timers.clearInterval(core.heartbeatTimer);
  if (core.sweepTimer !== undefined) ports.timers.clearInterval(core.sweepTimer);
  core.heartbeatTimer = undefined;
  core.sweepTimer = undefined;
}

function heartbeatTick(): void {
  const now = ports.timers.now();
  if (core.realtimeSocket?.connected) sendEvent('heartbeat', now);
  if (now - core.lastServerContact > staleAfterMs && dispatchState.connected) setDispatchState('healthStatus', 'stale');
}

/** Every 30 s: sirens and helicopters stop once nobody talks; the audio context is woken. Never creates the engine. */
export function sweepBackgroundSounds(): void {
  const engine = ports.audio.existing();
  if (!engine) return;
  const anyoneTalking = dispatchState.zones.some((zone) => zone.channels.some((c) => c.users.some((u) => u.transmitting)));
  if (!anyoneTalking) {
    engine.stopAllSirens?.();
    engine.stopAllHelis?.();
  }
  void engine.resumeAudioContext?.();
}

// ---- Reconnection

function cancelReconnect(): void {
  if (core.reconnectTimer !== undefined) ports.timers.clearTimeout(core.reconnectTimer);
  core.reconnectTimer = undefined;
}

/** Notes one failure of the link and plans the next attempt, or reloads the page. */
export function scheduleReconnect(): void {
  if (core.reconnectTimer !== undefined) return;
  core.reconnectAttempts += 1;
  const now = ports.timers.now();
  if (core.reconnectAttempts === 1) core.firstFailureAt = now;
  if (now - core.firstFailureAt > reloadAfterFailingMs) {
    console.warn(`[dispatch] Realtime link still failing after ${core.reconnectAttempts} attempts; reloading the page`);
    ports.page.reload();
    return;
  }
  const delay = Math.min(1000 * core.reconnectAttempts, 2000);
  console.info(`[dispatch] Realtime link lost; reconnecting in ${delay} ms`);
  core.reconnectTimer = ports.timers.setTimeout(() => {
    core.reconnectTimer = undefined;
    if (dispatchState.connected) return;
    // A sign-out or change of server while the restore waits ends the series with it.
    void whileCurrent(async (generation) => {
      if (!(await restoreUnder(generation))) scheduleReconnect();
    }, undefined).catch((err) => {
      console.error('[dispatch] Session restore failed:', err);
      scheduleReconnect();
    });
  }, delay);
}
