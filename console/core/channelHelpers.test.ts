import { beforeEach, describe, expect, test } from 'vitest';
import { classifyFrequency, isMonitored, isPatchedWithCurrent, patchedWith, resolveAlertTone } from './channelHelpers';
import { dispatchState, resetDispatchCore, setDispatchState } from './state';

beforeEach(() => {
  resetDispatchCore();
  setDispatchState({
    currentChannel: '154.755',
    scannedChannels: ['155.1'],
    activePatches: [
      { id: 1, label: 'Main and scan', frequencies: [154.755, '155.1000'] },
      { id: 2, label: 'Main and city', frequencies: ['154.755', 453.5] },
      { id: 3, label: 'Scan and fire', frequencies: ['155.1', '460.25'] },
    ],
  });
});

describe('classifyFrequency', () => {
  test.each([
    ['154.7550', { isMain: true, isScanned: false }],
    ['155.100', { isMain: false, isScanned: true }],
    [453.5, { isMain: true, isScanned: false }],
    ['460.25', { isMain: false, isScanned: true }],
    ['999', { isMain: false, isScanned: false }],
  ])('%o is %o', (frequency, expected) => {
    expect(classifyFrequency(frequency)).toEqual(expected);
  });

  test('without a joined channel, a patch with it counts for nothing', () => {
    setDispatchState('currentChannel', '');
    expect(classifyFrequency('453.5')).toEqual({ isMain: false, isScanned: false });
  });
});

describe('patch helpers', () => {
  test.each([
    ['155.1', true],
    ['453.5', true],
    ['154.755', false],
    ['460.25', false],
  ])('isPatchedWithCurrent(%s) is %o', (frequency, patched) => {
    expect(isPatchedWithCurrent(frequency)).toBe(patched);
  });

  test('patchedWith gives the key of the second frequency', () => {
    expect(patchedWith('155.1000', 154.755)).toBe('154.755');
    expect(patchedWith('460.25', 154.755)).toBeUndefined();
    expect(patchedWith('7', '7.0')).toBe('7');
  });

  test('isMonitored looks at the joined and scanned channels only', () => {
    expect([isMonitored('154.7550'), isMonitored(155.1), isMonitored('453.5')]).toEqual([true, true, false]);
    expect(dispatchState.scannedChannels).toEqual(['155.1']);
  });
});

describe('resolveAlertTone', () => {
  test.each([
    [undefined, 'activate', undefined],
    [{}, 'activate', undefined],
    [{}, 'deactivate', 'ALERT_B'],
    [{ tone: 'BEEP' }, 'activate', 'BEEP'],
    [{ tone: '', tones: { activate: '' } }, 'activate', undefined],
    [{ tone: 'BEEP', tones: { activate: 'UP', deactivate: 'DOWN' } }, 'deactivate', 'DOWN'],
    [{ tone: 'BEEP', tones: { activate: 'UP' } }, 'deactivate', 'BEEP'],
  ] as const)('%o for %s gives %o', (entry, action, tone) => {
    expect(resolveAlertTone(entry as never, action)).toBe(tone);
  });
});
