import { beforeEach, describe, expect, test } from 'vitest';
import { applyZoneCollapseState, getChannelCollapsed, loadCollapseState, setChannelCollapsed, toggleZoneCollapsed } from './collapseState';
import { dispatchState, resetDispatchCore, setDispatchState } from './state';

const zone = (id: string) => ({ id, name: id, nacIds: [], channels: [], collapsed: false });

beforeEach(() => {
  resetDispatchCore();
  localStorage.clear();
});

describe('collapse state', () => {
  test('folding one zone saves the flags of every zone on the board, dropping others', () => {
    localStorage.setItem('dispatch_collapse', JSON.stringify({ zones: { gone: true }, txLog: true }));
    setDispatchState('zones', [zone('a'), zone('b')]);
    toggleZoneCollapsed('b');
    expect(loadCollapseState()).toEqual({ txLog: true, zones: { a: false, b: true } });
    setDispatchState('zones', [zone('a'), zone('b')]);
    applyZoneCollapseState();
    expect(dispatchState.zones.map((z) => z.collapsed)).toEqual([false, true]);
  });

  test('channel folds are stored per key and ignored while cards fold by themselves', () => {
    setChannelCollapsed('154.755', true);
    expect(getChannelCollapsed('154.755')).toBe(true);
    setChannelCollapsed('154.755', undefined);
    expect(getChannelCollapsed('154.755')).toBeUndefined();
    setChannelCollapsed('155.1', false);
    setDispatchState('settings', 'autoCollapseChannels', true);
    setChannelCollapsed('460', true);
    expect(getChannelCollapsed('155.1')).toBeUndefined();
    expect(loadCollapseState().channels).toEqual({ '155.1': false });
  });
});
