// The realtime link to the dispatch server (Socket.IO). Opening and closing the link and its
// connect sequence live here; the incoming event handlers, heartbeat and reconnection grow with
// the realtime work.
import { io, type Socket } from 'socket.io-client';
import { fetchTones } from './alerts';
import { serverBaseUrl } from './api';
import { fetchStatus } from './board';
import { joinChannel } from './channels';
import { dispatchToaster } from '../views/toast/toasterRegistry';
import { core, dispatcherServerId, dispatchState, setDispatchState } from './state';

let realtimeSocket: Socket | undefined;
let closingOnRequest = false;
const rememberedListeningChannels = new Set<string>();
let rememberedSpeakerChannel = '';

export function hasRealtimeSocket(): boolean {
  return realtimeSocket !== undefined;
}

/** Hands an event to the current link; the client queues it until the link connects. */
export function sendEvent(name: string, ...args: unknown[]): void {
  realtimeSocket?.emit(name, ...args);
}

export function connectSocket(): void {
  if (realtimeSocket) {
    realtimeSocket.removeAllListeners();
    realtimeSocket.close();
    realtimeSocket = undefined;
  }
  realtimeSocket = io(serverBaseUrl(), {
    auth: { authToken: dispatchState.authToken, serverId: dispatcherServerId, sessionId: dispatchState.sessionId },
    reconnection: false,
    timeout: 5000,
    forceNew: true,
  });
  registerSocketHandlers(realtimeSocket);
  startHeartbeat();
}

export function disconnectSocket(): void {
  stopHeartbeat();
  stopStatusPoll();
  const socket = realtimeSocket;
  if (socket) {
    closingOnRequest = true;
    try {
      socket.close();
    } finally {
      closingOnRequest = false;
    }
    socket.removeAllListeners();
    realtimeSocket = undefined;
  }
  core.panicToasted.clear();
  core.localToneStamps.clear();
  setDispatchState({ connected: false, healthStatus: 'disconnected' });
}

function registerSocketHandlers(socket: Socket): void {
  socket.on('connect', () => onConnect(socket));
  socket.on('disconnect', () => {
    if (socket !== realtimeSocket) return;
    setDispatchState({ connected: false, healthStatus: 'disconnected' });
    stopStatusPoll();
    rememberSpeakerChannel();
    if (!closingOnRequest) scheduleReconnect();
  });
  socket.on('connect_error', (err) => {
    if (socket !== realtimeSocket) return;
    console.warn('[dispatch] Realtime link failed to connect:', err.message);
    setDispatchState('connected', false);
    scheduleReconnect();
  });
}

function onConnect(socket: Socket): void {
  if (socket !== realtimeSocket) return;
  setDispatchState({ connected: true, hasConnected: true, healthStatus: 'connected' });
  core.lastServerContact = Date.now();
  sendEvent('setDispatchSession', dispatchState.sessionId);
  sendEvent('updateUserInfo', {
    name: dispatchState.callsign,
    callsign: dispatchState.callsign,
    nacId: dispatchState.nacId,
    serverId: dispatcherServerId,
  });
  const toaster = dispatchToaster();
  toaster.create({ id: 'dispatch-loading', title: 'Loading dispatch data...', type: 'info', duration: 10000 });
  void fetchTones();
  void fetchStatus().finally(() => {
    joinFirstChannelIfNone();
    setTimeout(() => {
      toaster.update('dispatch-loading', { title: 'Dispatch panel ready!', type: 'success', duration: 3000 });
    }, 1000);
  });
  startStatusPoll(2000);
  restoreChannels();
}

export function joinFirstChannelIfNone(): void {
  const first = dispatchState.zones[0]?.channels[0];
  if (dispatchState.currentChannel === '' && first) {
    console.log('[dispatch] Auto-joining first channel: ' + first.frequency);
    joinChannel(first.frequency);
  }
}

export function startStatusPoll(intervalMs: number): void {
  stopStatusPoll();
  core.statusPollTimer = setInterval(() => {
    if (dispatchState.connected) void fetchStatus();
  }, intervalMs);
}

export function stopStatusPoll(): void {
  if (core.statusPollTimer !== undefined) clearInterval(core.statusPollTimer);
  core.statusPollTimer = undefined;
}

export function rememberSpeakerChannel(): void {
  rememberedSpeakerChannel = dispatchState.currentChannel;
}

export function restoreChannels(): void {
  if (rememberedSpeakerChannel !== '') {
    sendEvent('setSpeakerChannel', rememberedSpeakerChannel);
    setDispatchState('currentChannel', rememberedSpeakerChannel);
  }
  for (const frequency of rememberedListeningChannels) sendEvent('addListeningChannel', frequency);
}

// Heartbeat, stale detection and reconnection belong to the realtime work that follows.
export function startHeartbeat(): void {}
export function stopHeartbeat(): void {}
export function scheduleReconnect(): void {}
