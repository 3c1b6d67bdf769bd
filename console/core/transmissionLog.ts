// The transmission log: a record for every talker's start, closed at the talker's stop; newest
// first and never more than maxTransmissions.
import { produce } from 'solid-js/store';
import { placeholderName } from './channelHelpers';
import { channelMatchesFrequency, displayNacId } from './frequency';
import { maxTransmissions, type TransmissionRecord } from './records';
import { dispatchState, playerInfoCache, setDispatchState } from './state';

/** Who talks: a listed user with the id and a real name, else the player cache, else the placeholder. */
function speakerOf(id: string): { speakerName: string; nacId?: string } {
  const placeholder = placeholderName(id);
  let speakerName = placeholder;
  let nacId: string | undefined;
  for (const zone of dispatchState.zones) {
    for (const channel of zone.channels) {
      const user = speakerName === placeholder ? channel.users.find((u) => u.id === id) : undefined;
      if (user) ({ name: speakerName, nacId } = user);
    }
  }
  const cached = playerInfoCache.get(Number(id));
  if (speakerName === placeholder && typeof cached?.name === 'string' && cached.name !== '') {
    speakerName = cached.name;
    nacId = displayNacId(Number(id), typeof cached.nacId === 'string' ? cached.nacId : '');
  }
  return nacId === undefined ? { speakerName } : { speakerName, nacId };
}

/** The channel of the frequency and its zone; the last matching channel wins. */
function channelOf(key: string): { channelName: string; zoneName: string } {
  let found = { channelName: key, zoneName: '' };
  for (const zone of dispatchState.zones) {
    for (const channel of zone.channels) {
      if (channelMatchesFrequency(key, channel)) found = { channelName: channel.name, zoneName: zone.name };
    }
  }
  return found;
}

/** A repeated start of the same talker on the same channel ends the record before it. */
export function openTransmissionRecord(id: string, key: string, crossChannel: boolean, now: number): void {
  const record: TransmissionRecord = {
    id: `${id}_${key}_${now}`,
    speakerId: id,
    ...speakerOf(id),
    ...channelOf(key),
    frequency: key,
    startTime: now,
    endTime: null,
    crossChannel,
  };
  setDispatchState(
    produce((s) => {
      for (const live of s.transmissions) if (live.endTime === null && live.speakerId === id && live.frequency === key) live.endTime = now;
      s.transmissions = [record, ...s.transmissions].slice(0, maxTransmissions);
    }),
  );
}

/** The link went down: no stop of a live record will arrive any more. */
export function closeLiveTransmissionRecords(now: number): void {
  setDispatchState(
    'transmissions',
    produce((list) => {
      for (const live of list) if (live.endTime === null) live.endTime = now;
    }),
  );
}

/** Closes the newest live record of this talker on this frequency. */
export function closeTransmissionRecord(id: string, key: string, now: number): void {
  setDispatchState(
    'transmissions',
    produce((list) => {
      const live = list.find((r) => r.endTime === null && r.speakerId === id && r.frequency === key);
      if (live) live.endTime = now;
    }),
  );
}
