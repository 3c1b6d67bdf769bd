import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest';
import { joinChannel } from '../../core/actions/channels';
import { moveUserToChannel } from '../../core/actions/users';
import { dragMoveLockMs, onUserDragEnd, onUserDragStart } from './userDrag';

vi.mock('../../core/actions/channels', () => ({ joinChannel: vi.fn() }));
vi.mock('../../core/actions/users', () => ({ moveUserToChannel: vi.fn() }));

function list(frequency: string | undefined, ids: string[]): HTMLElement {
  const el = document.createElement('div');
  if (frequency !== undefined) el.dataset.frequency = frequency;
  for (const id of ids) {
    const row = document.createElement('div');
    if (id !== '') row.dataset.userId = id;
    row.textContent = id;
    el.append(row);
  }
  document.body.append(el);
  return el;
}

const ids = (el: HTMLElement) => [...el.children].map((c) => c.textContent);

/** What the drag-and-sort list does before it reports the end: the row sits in the target list. */
function dropRow(from: HTMLElement, oldIndex: number, to: HTMLElement, newIndex = 0) {
  const item = from.children[oldIndex] as HTMLElement;
  to.insertBefore(item, to.children[newIndex] ?? null);
  onUserDragEnd({ item, from, to, oldIndex });
  return item;
}

/** Lets the lock from an earlier case run out. */
async function unlock() {
  await vi.advanceTimersByTimeAsync(dragMoveLockMs + 10);
}

describe('dropping a user row', () => {
  beforeEach(async () => {
    vi.useFakeTimers();
    vi.mocked(moveUserToChannel).mockReset().mockResolvedValue(true);
    vi.mocked(joinChannel).mockReset();
  });
  afterEach(async () => {
    await unlock();
    vi.useRealTimers();
    document.body.innerHTML = '';
    document.body.className = '';
  });

  test('onto another channel: one move request with the user, target and source, and the row back in place', () => {
    const source = list('154.755', ['7', '12', '31']);
    const target = list('155.1', ['40']);
    onUserDragStart();
    expect(document.body.classList.contains('is-dragging')).toBe(true);
    dropRow(source, 1, target);
    expect(document.body.classList.contains('is-dragging')).toBe(false);
    expect(moveUserToChannel).toHaveBeenCalledExactlyOnceWith('12', '155.1', '154.755');
    expect([ids(source), ids(target)]).toEqual([['7', '12', '31'], ['40']]);
  });

  test('the console’s own row (a negative id) joins the target channel instead', () => {
    const source = list('154.755', ['-4242', '7']);
    const target = list('155.1', []);
    dropRow(source, 0, target);
    expect(joinChannel).toHaveBeenCalledExactlyOnceWith('155.1');
    expect(moveUserToChannel).not.toHaveBeenCalled();
    expect(ids(source)).toEqual(['-4242', '7']);
  });

  test.each([
    ['back on its own list, at another place', () => list('154.755', []), true],
    ['on a list without a frequency', () => list(undefined, []), false],
  ])('%s: nothing is asked, the row goes back', (_, makeTarget, sameList) => {
    const source = list('154.755', ['7', '12', '31']);
    const target = sameList ? source : makeTarget();
    dropRow(source, 0, target, 2);
    expect(moveUserToChannel).not.toHaveBeenCalled();
    expect(joinChannel).not.toHaveBeenCalled();
    expect(ids(source)).toEqual(['7', '12', '31']);
  });

  test('a row without a user id asks nothing', () => {
    const source = list('154.755', ['']);
    dropRow(source, 0, list('155.1', []));
    expect(moveUserToChannel).not.toHaveBeenCalled();
  });

  test('a second drop is ignored until 600 ms after the first request ended, whether it succeeded or not', async () => {
    let finish!: (ok: boolean) => void;
    vi.mocked(moveUserToChannel).mockReturnValueOnce(new Promise((resolve) => (finish = resolve)));
    const a = list('154.755', ['7', '12']);
    const b = list('155.1', []);
    dropRow(a, 0, b);
    await vi.advanceTimersByTimeAsync(5000); // the request is still running
    dropRow(a, 1, b);
    expect(moveUserToChannel).toHaveBeenCalledTimes(1);

    finish(false);
    await vi.advanceTimersByTimeAsync(dragMoveLockMs - 10);
    dropRow(a, 1, b);
    expect(moveUserToChannel).toHaveBeenCalledTimes(1);
    await vi.advanceTimersByTimeAsync(20);
    dropRow(a, 1, b);
    expect(moveUserToChannel).toHaveBeenCalledTimes(2);
  });

  test('after joining by the own row, the lock holds for 600 ms', async () => {
    const a = list('154.755', ['-4242', '7']);
    const b = list('155.1', []);
    dropRow(a, 0, b);
    dropRow(a, 1, b);
    expect(moveUserToChannel).not.toHaveBeenCalled();
    await vi.advanceTimersByTimeAsync(dragMoveLockMs);
    dropRow(a, 1, b);
    expect(moveUserToChannel).toHaveBeenCalledExactlyOnceWith('7', '155.1', '154.755');
  });

  test('a move request that throws is logged and still frees the lock', async () => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    vi.mocked(moveUserToChannel).mockRejectedValueOnce(new Error('network down'));
    const a = list('154.755', ['7', '12']);
    const b = list('155.1', []);
    dropRow(a, 0, b);
    await vi.advanceTimersByTimeAsync(dragMoveLockMs);
    expect(warn).toHaveBeenCalledWith('[dispatch] Channel move failed:', expect.any(Error));
    dropRow(a, 1, b);
    expect(moveUserToChannel).toHaveBeenCalledTimes(2);
    warn.mockRestore();
  });
});
