import { describe, expect, test } from 'vitest';
import { channelMatchesFrequency, displayNacId, frequencyKey, plainDecimal } from './frequency';

describe('frequencyKey', () => {
  test.each([
    [154.755, '154.755'],
    ['154.755', '154.755'],
    ['154.7550', '154.755'],
    ['154.75500', '154.755'],
    [' 154.755MHz', '154.755'],
    ['0154.75', '154.75'],
    ['460', '460'],
    [460.0, '460'],
    ['460.000', '460'],
    ['460.12345', '460.1235'],
    [460.00005, '460.0001'],
    [154.75545, '154.7555'],
    [154.75544, '154.7554'],
    [-0.00004, '0'],
    [1e-5, '0'],
    [0.0001, '0.0001'],
    [NaN, '0'],
    [Infinity, '0'],
    [1e305, '0'],
    ['-1e305', '0'],
    [1e300, '1' + '0'.repeat(300)],
    ['', '0'],
    ['abc', '0'],
    [undefined, '0'],
    [null, '0'],
    [{}, '0'],
  ])('%o gives %s', (value, key) => {
    expect(frequencyKey(value)).toBe(key);
  });
});

describe('plainDecimal', () => {
  test.each([
    [1.5e-7, '0.00000015'],
    [1.25e22, '12500000000000000000000'],
    [-0, '0'],
  ])('%o is written %s', (n, text) => {
    expect(plainDecimal(n)).toBe(text);
  });
});

describe('displayNacId', () => {
  test.each([
    [-1234, '', '4D2'],
    [-65536, '', '0000'],
    [-1048575, 'ignored', 'FFFF'],
    [12, '', undefined],
    [12, '293', '293'],
  ])('%i with NAC %o shows %o', (id, nac, shown) => {
    expect(displayNacId(id, nac)).toBe(shown);
  });
});

describe('channelMatchesFrequency', () => {
  const trunked = { frequency: '460', channelType: 'trunked', frequencyRange: [460, 470] as [number, number] };
  test.each([
    ['465.5', trunked, true],
    ['470', trunked, true],
    ['460', trunked, true],
    ['470.0001', trunked, false],
    ['465.5', { ...trunked, channelType: 'conventional' }, false],
    ['154.755', { frequency: '154.755' }, true],
  ])('%s against %o is %o', (key, channel, matches) => {
    expect(channelMatchesFrequency(key, channel)).toBe(matches);
  });
});
