// A busy server for looking at the board: several zones, long names, a panic, an active alert, a
// patch, another dispatch console, talkers, a trunked channel, an empty channel. Plain ESM, so the
// integration tests stage the program's views on the same board.
export const populatedBoard = {
  version: '5.9',
  useCallsignSystem: true,
  zones: {
    county: {
      name: 'County Sheriff',
      nacIds: ['141'],
      Channels: {
        1: { frequency: 154.755, name: 'Dispatch 1' },
        2: { frequency: '155.100', name: 'Tac 2' },
        3: { frequency: 155.475, name: 'Countywide Mutual Aid Interoperability' },
        4: { frequency: 460, name: 'Trunk', type: 'trunked', frequencyRange: [460, 470] },
      },
    },
    city: {
      name: 'City Police and Fire Department',
      nacIds: ['293', '294'],
      Channels: {
        1: { frequency: 453.5, name: 'City Main' },
        2: { frequency: 453.75, name: 'Fire Ground' },
        3: { frequency: 453.9, name: 'Records' },
      },
    },
    highway: {
      name: 'Highway',
      nacIds: [],
      Channels: { 1: { frequency: 39.1, name: 'Patrol' } },
    },
  },
  alerts: {
    signal100: { name: 'Signal 100', isPersistent: true, color: '#ff0000', tones: { activate: 'ALERT_A', deactivate: 'ALERT_B' } },
    hold: { name: 'Hold Traffic', isPersistent: true },
    tone: { name: 'Attention Tone', isPersistent: false, tone: 'ALERT_C' },
  },
  players: {
    7: { name: 'Officer Reyes', nacId: '141' },
    12: { name: 'Deputy Park', nacId: '141' },
    31: { name: 'Medic 4', nacId: '293' },
    44: { name: 'Lieutenant Alexandria Montgomery-Whitfield', nacId: '141' },
    52: { name: 'Engine 12', nacId: '294' },
    53: { name: 'Ladder 3', nacId: '294' },
    61: { name: 'Trooper Vance', nacId: '' },
    '-2001': { name: 'Dispatch West', nacId: '' },
  },
  channels: {
    '154.755': { speakers: [7, 12, -2001], listeners: [7, 12], activeTalkers: [7] },
    '155.475': { speakers: [44], listeners: [44], activeTalkers: [] },
    '465.5': { speakers: [31], listeners: [31], activeTalkers: [31] },
    '453.5': { speakers: [52], listeners: [52, 53], activeTalkers: [] },
    '453.75': { speakers: [53], listeners: [53], activeTalkers: [] },
    '39.1': { speakers: [61], listeners: [61], activeTalkers: [] },
  },
  panicStatus: { '155.475': [44] },
  activeAlerts: { '453.5': { name: 'Signal 100' } },
  activePatches: [{ id: 'p1', label: 'City ops', frequencies: [453.5, 453.75] }],
};
