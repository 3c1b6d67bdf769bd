// How the broadcast and patch dialogs name a frequency: by the channel that has it, else by
// the frequency itself.
import { formatFrequency } from '../../core/frequency';
import type { Channel, Zone } from '../../core/records';
import { dispatchState } from '../../core/state';

function findChannel(text: string): { zone: Zone; channel: Channel } | undefined {
  for (const zone of dispatchState.zones) {
    for (const channel of zone.channels) if (channel.frequency === text) return { zone, channel };
  }
  return undefined;
}

/** "Tac 2 (155.1 MHz)" for a known channel, else "155.1 MHz". */
export function channelLabel(frequency: string): string {
  const found = findChannel(frequency);
  return found ? `${found.channel.name} (${frequency} MHz)` : `${frequency} MHz`;
}

export interface FrequencyDescription {
  zoneName: string;
  channelName: string;
  freqDisplay: string;
}

/**
 * A patch member by its channel. An unknown one that is a whole number of more than three digits
 * is read as kilohertz (154755 is 154.755 MHz); any other shows as the frequency it is, so a
 * member with decimals keeps its one point.
 */
export function describeFrequency(frequency: number | string): FrequencyDescription {
  const text = String(frequency);
  const found = findChannel(formatFrequency(frequency) ?? text);
  if (found) return { zoneName: found.zone.name, channelName: found.channel.name, freqDisplay: `${found.channel.frequency} MHz` };
  const shown = /^\d{4,}$/.test(text) ? `${text.slice(0, -3)}.${text.slice(-3)}` : (formatFrequency(frequency) ?? text);
  const display = `${shown} MHz`;
  return { zoneName: '', channelName: display, freqDisplay: display };
}

export interface PatchOption {
  frequency: string;
  channelName: string;
  zoneName: string;
  label: string;
  active: boolean;
}

/** Every non-trunked channel, zones interleaved: each zone's first channel, then each zone's second, and so on. */
export function patchChannelOptions(): PatchOption[] {
  const perZone = dispatchState.zones
    .map((zone) =>
      zone.channels
        .filter((channel) => channel.channelType !== 'trunked')
        .map((channel) => ({
          frequency: channel.frequency,
          channelName: channel.name,
          zoneName: zone.name,
          label: `${zone.name} / ${channel.name}`,
          active: channel.users.length > 0,
        })),
    )
    .filter((options) => options.length > 0);
  const longest = Math.max(0, ...perZone.map((options) => options.length));
  const result: PatchOption[] = [];
  for (let i = 0; i < longest; i++) {
    for (const options of perZone) if (i < options.length) result.push(options[i]!);
  }
  return result;
}
