// The broadcast channel "txlog" between the main page and the desktop host's TX-log window, and
// the checks that each side applies to what arrives on it.
import type { TransmissionRecord } from '../../core/records';

export const txlogChannelName = 'txlog';

export interface SyncPayload {
  transmissions: TransmissionRecord[];
  currentChannel: string;
  theme: string;
}

export type TxLogMessage =
  | { type: 'popout-ready' }
  | { type: 'popout-closed' }
  | { type: 'join-channel'; payload: { frequency: string } }
  | { type: 'sync'; payload: SyncPayload };

const isObject = (value: unknown): value is Record<string, unknown> =>
  typeof value === 'object' && value !== null && !Array.isArray(value);

/** The type of a message, or none for anything that is not {type, payload}. */
export function messageType(data: unknown): string | undefined {
  return isObject(data) && typeof data.type === 'string' ? data.type : undefined;
}

function isRecord(value: unknown): value is TransmissionRecord {
  return (
    isObject(value) &&
    typeof value.id === 'string' &&
    typeof value.speakerName === 'string' &&
    typeof value.channelName === 'string' &&
    typeof value.frequency === 'string' &&
    typeof value.startTime === 'number' &&
    (value.endTime === null || value.endTime === undefined || typeof value.endTime === 'number')
  );
}

/** A "sync" payload the popout page can show, or the reason it cannot. */
export function readSyncPayload(payload: unknown): SyncPayload | string {
  if (!isObject(payload)) return 'the payload is not an object';
  if (!Array.isArray(payload.transmissions)) return 'transmissions is not a list';
  const bad = payload.transmissions.findIndex((r) => !isRecord(r));
  if (bad >= 0) return `transmission ${bad} is not a transmission record`;
  if (typeof payload.currentChannel !== 'string') return 'currentChannel is not a text';
  return {
    transmissions: payload.transmissions as TransmissionRecord[],
    currentChannel: payload.currentChannel,
    theme: typeof payload.theme === 'string' ? payload.theme : '',
  };
}

/** The frequency of a "join-channel" message, or none. */
export function readJoinFrequency(payload: unknown): string | undefined {
  return isObject(payload) && typeof payload.frequency === 'string' && payload.frequency !== '' ? payload.frequency : undefined;
}
