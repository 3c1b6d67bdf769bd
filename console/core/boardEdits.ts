// Changes to the board's user lists worked out on plain data first and then applied in one store
// change, so that users who stay keep their identity and only changed fields notify readers.
import { produce, unwrap } from 'solid-js/store';
import { aggregateTrunkedRange } from './channelHelpers';
import { hasTrunkedRange } from './frequency';
import type { Channel, ChannelUser, Zone } from './records';
import { channelStateCache, dispatchState, setDispatchState } from './state';

export interface Roster {
  speakers: number[];
  talkers: Set<number>;
  listeners: number;
}

/** Who is on a channel by the cache: a trunked channel gathers every frequency of its range. */
export function rosterOf(channel: Channel): Roster {
  if (hasTrunkedRange(channel)) {
    const aggregate = aggregateTrunkedRange(channel.frequencyRange);
    return { speakers: aggregate.speakers, talkers: new Set(aggregate.activeTalkers), listeners: aggregate.listenerCount };
  }
  const entry = channelStateCache.get(channel.frequency);
  return { speakers: entry?.speakers ?? [], talkers: new Set(entry?.activeTalkers ?? []), listeners: entry?.listeners.length ?? 0 };
}

export interface ChannelEdit {
  /** The new user list, when membership or order changed. */
  users?: ChannelUser[];
  /** Field changes of users that stay, by their index in the new list. */
  updates: Array<{ index: number; patch: Partial<ChannelUser> }>;
  listeners?: number;
}

export interface ChannelPlan extends ChannelEdit {
  zone: number;
  channel: number;
}

export function isEmptyEdit(edit: ChannelEdit): boolean {
  return !edit.users && edit.updates.length === 0 && edit.listeners === undefined;
}

/** The board as plain data, for planning without touching readers. */
export function plainZones(): Zone[] {
  return unwrap(dispatchState).zones;
}

export function countUsers(zones: Zone[], plans: ChannelPlan[] = []): number {
  const replaced = new Map(plans.filter((p) => p.users).map((p) => [`${p.zone}:${p.channel}`, p.users!.length]));
  let count = 0;
  zones.forEach((zone, zi) => zone.channels.forEach((channel, ci) => (count += replaced.get(`${zi}:${ci}`) ?? channel.users.length)));
  return count;
}

/** Applies the plans and the user count in one store change. */
export function applyChannelPlans(plans: ChannelPlan[], userCount: number): void {
  setDispatchState(
    produce((s) => {
      for (const plan of plans) {
        const channel = s.zones[plan.zone].channels[plan.channel];
        if (plan.users) channel.users = plan.users;
        for (const { index, patch } of plan.updates) Object.assign(channel.users[index], patch);
        if (plan.listeners !== undefined) channel.listeners = plan.listeners;
      }
      if (s.userCount !== userCount) s.userCount = userCount;
    }),
  );
}

/** The first user entry with this id (zones, channels, users in order) takes the talking flag. */
export function setFirstUserTransmitting(id: string, transmitting: boolean): void {
  setDispatchState(
    produce((s) => {
      for (const zone of s.zones) {
        for (const channel of zone.channels) {
          const user = channel.users.find((u) => u.id === id);
          if (user) {
            user.transmitting = transmitting;
            return;
          }
        }
      }
    }),
  );
}
