// Actions on one user row: an alert to the player, the player's callsign, disconnecting, moving.
import { notify } from '../notify';
import { postForStatus } from '../wire/http';

export async function alertUser(userId: string, message: string, frequency: string): Promise<boolean> {
  const ok = await postForStatus('/dispatch/user/alert', { userId: parseInt(userId, 10), message, frequency }, 'User alert');
  if (ok) notify('Alert sent', 'success');
  return ok;
}

export async function setPlayerCallsign(userId: string, callsign: string): Promise<boolean> {
  const ok = await postForStatus('/dispatch/user/set-player-callsign', { userId, callsign }, 'Callsign change');
  if (ok) notify(callsign === '' ? 'Callsign reset' : `Callsign set to ${callsign}`, 'success');
  return ok;
}

export async function disconnectUser(userId: string): Promise<boolean> {
  const ok = await postForStatus('/dispatch/user/disconnect', { userId: parseInt(userId, 10) }, 'User disconnect');
  if (ok) notify('User disconnected', 'warning');
  return ok;
}

export function moveUserToChannel(userId: string, frequency: string, oldFrequency: string): Promise<boolean> {
  return postForStatus('/radio/dispatch/switchChannel', { serverId: parseInt(userId, 10), frequency, oldFrequency }, 'Channel move');
}
