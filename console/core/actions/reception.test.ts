import { beforeEach, describe, expect, test, vi } from 'vitest';
import { core } from '../state';
import { installFakePorts, type FakePorts } from '../testing/fakePorts';
import { onConfigUpdate } from './reception';

let fake: FakePorts;

beforeEach(() => {
  fake = installFakePorts();
  vi.spyOn(console, 'log').mockImplementation(() => {});
  vi.spyOn(console, 'info').mockImplementation(() => {});
});

describe('configUpdate', () => {
  test.each([
    ['flags present switch effects', { playTransmissionEffects: false, analogTransmissionEffects: 0 }, [false, true]],
    ['absent flags keep them', {}, [true, true]],
    ['only false switches off', { playTransmissionEffects: 'no', analogTransmissionEffects: false }, [true, false]],
  ])('%s', (_, update, flags) => {
    onConfigUpdate(update);
    expect([core.playTransmissionEffects, core.analogTransmissionEffects]).toEqual(flags);
    expect(console.log).toHaveBeenCalledWith('[dispatch] Received real-time config update from admin');
  });

  test('effect settings wait for the engine, or go to it when it exists', () => {
    onConfigUpdate({ radioFx: { highpass: 300 } });
    expect(core.pendingRadioFx).toEqual({ highpass: 300 });
    const engine = fake.createEngine();
    onConfigUpdate({ radioFx: { highpass: 400 } });
    expect(engine.setRadioFxConfig).toHaveBeenCalledWith({ highpass: 400 });
  });
});
