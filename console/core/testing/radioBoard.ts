// The board of the radio tests: joined 154.755 (with the console's own row), 155.1 and the Fire
// channel 465.5 to scan, a trunked channel over 460-470, and City Main 453.5 patched with the
// joined channel.
import type { Channel, ChannelUser, Zone } from '../records';
import { dispatcherServerId, setDispatchState } from '../state';

function user(id: number | string, name: string, extra: Partial<ChannelUser> = {}): ChannelUser {
  return { id: String(id), name, transmitting: false, panic: false, ...extra };
}

function channel(frequency: string, name: string, users: ChannelUser[] = [], extra: Partial<Channel> = {}): Channel {
  return { id: frequency, frequency, name, users, listeners: 0, ...extra };
}

export function radioBoard(): Zone[] {
  return [
    {
      id: 'county',
      name: 'County',
      nacIds: [],
      collapsed: false,
      channels: [
        channel('154.755', 'Dispatch 1', [user(dispatcherServerId, '2L-319'), user(7, 'Officer Reyes', { nacId: '141' })]),
        channel('155.1', 'Tac 2', [user(31, 'Medic 4')]),
        channel('460', 'Trunk', [], { channelType: 'trunked', frequencyRange: [460, 470] }),
      ],
    },
    {
      id: 'city',
      name: 'City',
      nacIds: [],
      collapsed: false,
      channels: [channel('453.5', 'City Main', [user(12, 'Deputy Park')]), channel('465.5', 'Fire', [user(40, 'Engine 2'), user(41, 'Player 41')])],
    },
  ];
}

/** Signed in on the radio board, joined to 154.755 and scanning the given channels. */
export function onRadioBoard(scannedChannels: string[] = []): void {
  setDispatchState({ authenticated: true, sessionId: 's', authToken: 't', callsign: '2L-319', zones: radioBoard(), currentChannel: '154.755', scannedChannels });
  setDispatchState('activePatches', [{ id: 'p', label: 'Main and city', frequencies: [154.755, '453.5'] }]);
}
