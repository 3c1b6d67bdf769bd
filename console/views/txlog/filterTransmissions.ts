// The records the log lists under the dispatcher's filter, newest first as the store keeps them.
import type { TransmissionRecord } from '../../core/records';
import { dispatchState } from '../../core/state';

export function filterTransmissions(): TransmissionRecord[] {
  const current = dispatchState.currentChannel;
  const records = dispatchState.transmissions;
  switch (dispatchState.settings.transmissionLogFilter) {
    case 'current':
      return current === '' ? [] : records.filter((r) => r.frequency === current);
    case 'monitored': {
      const scanned = dispatchState.scannedChannels;
      return records.filter((r) => r.frequency === current || scanned.includes(r.frequency));
    }
    default:
      return records;
  }
}

/** A record is live until the talker stops. */
export function isLive(record: Pick<TransmissionRecord, 'endTime'>): boolean {
  return record.endTime === null || record.endTime === undefined;
}

export function countLive(records: readonly Pick<TransmissionRecord, 'endTime'>[]): number {
  return records.reduce((n, r) => (isLive(r) ? n + 1 : n), 0);
}
