// A large server for the console benchmarks: 50 zones of 20 channels (the last of each trunked),
// 3,000 players spread over the channels, every 50th talking, one in panic.
export const ZONES = 50;
export const CHANNELS_PER_ZONE = 20;
export const PLAYERS = 3000;

export function largeScenario() {
  const zones = {};
  const channels = {};
  const players = {};
  const keys = [];
  for (let z = 0; z < ZONES; z++) {
    const Channels = {};
    for (let c = 0; c < CHANNELS_PER_ZONE; c++) {
      const frequency = Math.round((150 + z + c * 0.0125) * 10000) / 10000;
      const trunked = c === CHANNELS_PER_ZONE - 1;
      Channels[c] = trunked
        ? { frequency, name: `Z${z} trunk`, type: 'trunked', frequencyRange: [frequency, frequency + 0.01] }
        : { frequency, name: `Z${z} C${c}` };
      keys.push(String(frequency));
    }
    zones[`zone${z}`] = { name: `Zone ${z}`, nacIds: [String(100 + z)], Channels };
  }
  for (let p = 1; p <= PLAYERS; p++) {
    players[p] = { name: `Unit ${p}`, nacId: String(100 + (p % ZONES)) };
    const key = keys[p % keys.length];
    channels[key] ??= { speakers: [], listeners: [], activeTalkers: [] };
    channels[key].speakers.push(p);
    channels[key].listeners.push(p);
    if (p % 50 === 0) channels[key].activeTalkers.push(p);
  }
  return {
    scenario: { authMethod: 'nac', nacIds: ['1'], zones, players, channels, panicStatus: { [keys[3]]: [channels[keys[3]].speakers[0]] } },
    keys,
  };
}
