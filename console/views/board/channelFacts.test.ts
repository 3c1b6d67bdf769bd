import { describe, expect, test } from 'vitest';
import type { Patch } from '../../core/records';
import { attentionTone, plainToggle, signal100, user } from '../testing/board';
import { activeAlertColor, alertItemColor, alertItemLabel, countSuffix, dispatchConsolesFirst, isPatched } from './channelFacts';

describe('channel facts', () => {
  const patches: Patch[] = [
    { id: 'p1', label: 'Main and tac', frequencies: [154.755, '155.100'] },
    { id: 'p2', label: 'Odd members', frequencies: ['nonsense', null as unknown as string] },
  ];
  test.each([
    ['a numeric member', '154.755', true],
    ['a text member written with trailing zeros', '155.1', true],
    ['a frequency in no patch', '460', false],
    ['an unreadable frequency matches nothing, not even an unreadable member', 'abc', false],
  ])('isPatched: %s', (_, frequency, expected) => {
    expect(isPatched(frequency, patches)).toBe(expected);
  });

  test('a patch whose member list is not a list patches nothing', () => {
    expect(isPatched('154.755', [{ id: 'bad', label: '', frequencies: 'oops' as unknown as string[] }])).toBe(false);
  });

  test.each([
    ['toggle, inactive', signal100, undefined, 'Trigger Signal 100', '#ff0000'],
    ['toggle, active on the channel', signal100, 'Signal 100', 'Clear Signal 100', '#ff0000'],
    ['toggle, another alert active', signal100, 'Hold Traffic', 'Trigger Signal 100', '#ff0000'],
    ['toggle without a colour', plainToggle, undefined, 'Trigger Hold Traffic', '#dc2626'],
    ['one-shot, whatever is active', attentionTone, 'Attention Tone', 'Attention Tone', '#059669'],
  ])('menu item of an alert: %s', (_, alert, active, label, color) => {
    expect([alertItemLabel(alert, active), alertItemColor(alert)]).toEqual([label, color]);
  });

  test.each([
    ['the first configured alert of that name', 'Signal 100', '#ff0000'],
    ['an alert configured without a colour', 'Hold Traffic', '#dc2626'],
    ['a name the configuration does not know', 'Unknown', '#dc2626'],
  ])('colour of an active alert: %s', (_, name, color) => {
    expect(activeAlertColor(name, [signal100, plainToggle, { ...signal100, color: '#00ff00' }])).toBe(color);
  });

  test('dispatch consoles come first, each group keeping its order; an already ordered list stays the same list', () => {
    const list = [user(7), user(-2001), user(12), user(-3002)];
    expect(dispatchConsolesFirst(list).map((u) => u.id)).toEqual(['-2001', '-3002', '7', '12']);
    const ordered = [user(-2001), user(7)];
    expect(dispatchConsolesFirst(ordered)).toBe(ordered);
    const players = [user(7), user(12)];
    expect(dispatchConsolesFirst(players)).toBe(players);
  });

  test.each([
    [0, ' users'],
    [1, ' user'],
    [2, ' users'],
  ])('%i%s', (count, suffix) => {
    expect(countSuffix(count, 'user')).toBe(suffix);
  });
});
