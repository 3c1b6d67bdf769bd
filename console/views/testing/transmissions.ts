// Transmission records for view tests: a small board and records on its channels.
import type { TransmissionRecord, Zone } from '../../core/records';

let serial = 0;

export function transmission(over: Partial<TransmissionRecord> = {}): TransmissionRecord {
  serial += 1;
  const startTime = over.startTime ?? 1_700_000_000_000 + serial;
  const speakerId = over.speakerId ?? String(serial);
  const frequency = over.frequency ?? '154.755';
  return {
    id: `${speakerId}_${frequency}_${startTime}`,
    speakerId,
    speakerName: `Unit ${speakerId}`,
    channelName: 'Dispatch 1',
    zoneName: 'County',
    frequency,
    startTime,
    endTime: startTime + 4000,
    crossChannel: false,
    ...over,
  };
}

export function channel(frequency: string, name: string, over: Partial<Zone['channels'][number]> = {}): Zone['channels'][number] {
  return { id: frequency, frequency, name, users: [], listeners: 0, ...over };
}

export function zone(id: string, name: string, channels: Zone['channels']): Zone {
  return { id, name, nacIds: [], channels, collapsed: false };
}
