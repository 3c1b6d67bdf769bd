// The send side of the realtime link, shared by every action: events go to the current link and
// are dropped without one; the dispatcher's identity payload is built here and nowhere else.
import { core, dispatcherServerId, dispatchState } from './state';

export function hasRealtimeSocket(): boolean {
  return core.realtimeSocket !== undefined;
}

/** Hands an event to the current link; a link that is still connecting queues it. */
export function sendEvent(name: string, ...args: unknown[]): void {
  core.realtimeSocket?.send(name, ...args);
}

export interface UserInfoPayload {
  name: string;
  callsign: string;
  nacId: string;
  serverId: number;
}

/** `updateUserInfo`: the callsign is both the display name and the callsign. */
export function userInfoPayload(callsign: string): UserInfoPayload {
  return { name: callsign, callsign, nacId: dispatchState.nacId, serverId: dispatcherServerId };
}

export function sendUserInfo(callsign: string): void {
  sendEvent('updateUserInfo', userInfoPayload(callsign));
}
