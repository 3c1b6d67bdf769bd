import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { stripJsonComments, ToneManager } from './toneTables';

describe('stripJsonComments', () => {
  it.each([
    ['a line comment up to the line break', '{"A": 1} // note\n', '{"A": 1} \n'],
    ['a line comment at the end of the text', '[1] // last', '[1] '],
    ['a block comment', '{/* x */"A": 1}', '{"A": 1}'],
    ['a block comment over lines', '{\n/* one\ntwo */\n"A": 1}', '{\n\n"A": 1}'],
    ['an unterminated block comment removes the rest', '{"A": 1} /* open', '{"A": 1} '],
    ['"//" inside a string', '{"HTTP://X": "a//b"}', '{"HTTP://X": "a//b"}'],
    ['"/*" inside a string', '{"A": "/* kept */"}', '{"A": "/* kept */"}'],
    ['an escaped quote does not end the string', '{"A\\"//B": 1} // gone', '{"A\\"//B": 1} '],
    ['an escaped backslash before the closing quote', '{"A\\\\": 1} // gone', '{"A\\\\": 1} '],
    ['a line comment ending in a CR LF keeps the break', '1 // x\r\n2', '1 \r\n2'],
    ['a lone slash stays', '{"A": 1 / 2}', '{"A": 1 / 2}'],
    ['only comments', '// a\n/* b */', '\n'],
  ])('%s', (_name, text, expected) => {
    expect(stripJsonComments(text)).toBe(expected);
  });
});

// A stand-in for the server's sound assets: path -> body text (or a status).
type Served = Record<string, string | number>;
let served: Served;
let requested: string[];

beforeEach(() => {
  served = {};
  requested = [];
  vi.stubGlobal('fetch', async (url: string) => {
    requested.push(url);
    const entry = served[url];
    if (entry === undefined) return new Response('missing', { status: 404 });
    if (typeof entry === 'number') {
      if (entry === 0) throw new TypeError('Failed to fetch');
      return new Response('failed', { status: entry });
    }
    return new Response(entry, { status: 200 });
  });
});

afterEach(() => {
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
});

const step = (freq: number, duration: number, delay?: number) => (delay === undefined ? { freq, duration } : { freq, duration, delay });

describe('ToneManager tables', () => {
  it('loads the default file with comments, upper-casing names', async () => {
    served['/client/radios/default/tones.json'] = `// default radio
      { "ptt": [{"freq": 1000, "duration": 60}], /* wav */ "Bonk": [], "TX_END": [{"freq": 900, "duration": 30, "delay": 40}] }`;
    const tones = new ToneManager();
    await tones.load('default');
    expect(tones.loadedTones.get('default')).toEqual({
      PTT: [step(1000, 60)],
      BONK: [],
      TX_END: [step(900, 30, 40)],
    });
    expect(tones.getTone('default', 'ptt')).toEqual([step(1000, 60)]);
  });

  it.each([
    [
      'a model file overlays the default one',
      { 'A': [step(1, 1)], 'B': [step(2, 2)] },
      { 'B': [step(20, 20)], 'C': [step(3, 3)] },
      { A: [step(1, 1)], B: [step(20, 20)], C: [step(3, 3)] },
    ],
    [
      'names that differ only in case: the later one wins',
      { 'beep': [step(1, 1)] },
      { 'BEEP': [step(2, 2)] },
      { BEEP: [step(2, 2)] },
    ],
    ['a model without its own file takes the default entries', { 'A': [step(1, 1)] }, 404, { A: [step(1, 1)] }],
  ])('%s', async (_name, defaults, own, expected) => {
    served['/r/default/tones.json'] = JSON.stringify(defaults);
    served['/r/mx/tones.json'] = typeof own === 'number' ? own : JSON.stringify(own);
    const tones = new ToneManager('/r');
    await tones.load('mx');
    expect(tones.loadedTones.get('mx')).toEqual(expected);
    expect(requested).toEqual(['/r/default/tones.json', '/r/mx/tones.json']);
  });

  it('server tones merged while the files load stay on top of the file entries', async () => {
    served['/client/radios/default/tones.json'] = JSON.stringify({ ALERT_A: [step(853, 250)], PTT: [step(1000, 60)] });
    const tones = new ToneManager();
    const loading = tones.load('default');
    tones.merge('default', { alert_a: [step(600, 100)], siren_wail_2: [step(700, 500)] });
    await loading;
    expect(tones.loadedTones.get('default')).toEqual({
      ALERT_A: [step(600, 100)],
      PTT: [step(1000, 60)],
      SIREN_WAIL_2: [step(700, 500)],
    });
  });

  it('merging into a model that has no table creates it; merged names replace earlier ones', () => {
    const tones = new ToneManager();
    tones.merge('default', { Alert_B: [step(1, 1)] });
    tones.merge('default', { ALERT_B: [step(2, 2)], TONE_WITH_UNDERSCORES: [] });
    expect(tones.loadedTones.get('default')).toEqual({ ALERT_B: [step(2, 2)], TONE_WITH_UNDERSCORES: [] });
  });

  it('a table with entries is never requested again; an empty one is', async () => {
    const tones = new ToneManager();
    await tones.load('default');
    await tones.load('default');
    expect(requested).toEqual(['/client/radios/default/tones.json', '/client/radios/default/tones.json']);
    served['/client/radios/default/tones.json'] = '{"A": []}';
    await tones.load('default');
    await tones.load('default');
    expect(requested).toHaveLength(3);
  });

  it.each([
    ['a model falls back to "default" only when it has no table at all', 'other', 'A', [step(1, 1)]],
    ['a model with a table of its own does not fall back', 'own', 'A', null],
    ['an unknown name', 'default', 'NOPE', null],
    ['an absent name looks up the empty name', 'default', undefined, null],
    ['prototype names are not tones', 'default', 'constructor', null],
  ])('lookup: %s', (_name, model, name, expected) => {
    const tones = new ToneManager();
    tones.merge('default', { A: [step(1, 1)] });
    tones.merge('own', { B: [step(2, 2)] });
    expect(tones.getTone(model, name as string)).toEqual(expected);
  });

  it('with no table at all every lookup is null', () => {
    expect(new ToneManager().getTone('default', 'PTT')).toBeNull();
  });
});

describe('ToneManager bad tone files', () => {
  it.each([
    ['text that is not JSON', '<html>proxy error</html>', /Ignoring tone file \/client\/radios\/default\/tones.json: not JSON/],
    ['a JSON list', '[{"freq": 1}]', /Ignoring tone file \/client\/radios\/default\/tones.json: not an object of tone definitions/],
    ['a JSON text', '"PTT"', /not an object of tone definitions/],
    ['JSON null', 'null', /not an object of tone definitions/],
    ['a trailing comma', '{"A": [],}', /not JSON/],
  ])('%s leaves that part empty with a log line', async (_name, body, logged) => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    served['/client/radios/default/tones.json'] = body;
    served['/client/radios/m/tones.json'] = JSON.stringify({ OWN: [step(5, 5)] });
    const tones = new ToneManager();
    await tones.load('m');
    expect(tones.loadedTones.get('m')).toEqual({ OWN: [step(5, 5)] });
    expect(warn.mock.calls.map((c) => String(c[0]))).toEqual([expect.stringMatching(logged)]);
  });

  it('entries of the wrong type are left out, each with a log line, and the rest load', async () => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    served['/client/radios/default/tones.json'] = JSON.stringify({
      GOOD: [step(1000, 50)],
      TEXT: 'beep.wav',
      NUMBER: 5,
      OBJECT: { file: 'alert.wav' },
      STRING_FREQ: [{ freq: '1000', duration: 50 }],
      NO_DURATION: [{ freq: 1000 }],
      NEGATIVE: [{ freq: 1000, duration: -5 }],
      BAD_DELAY: [{ freq: 1000, duration: 5, delay: 'soon' }],
      NULL_DELAY: [{ freq: 1000, duration: 5, delay: null }],
    });
    const tones = new ToneManager();
    await tones.load('default');
    expect(Object.keys(tones.loadedTones.get('default')!)).toEqual(['GOOD', 'NULL_DELAY']);
    expect(warn.mock.calls.map((c) => String(c[0]).match(/Ignoring tone (\w+)/)?.[1])).toEqual([
      'TEXT', 'NUMBER', 'OBJECT', 'STRING_FREQ', 'NO_DURATION', 'NEGATIVE', 'BAD_DELAY',
    ]);
  });

  it.each([
    ['a missing file', 404],
    ['a failing server', 500],
    ['no network', 0],
  ])('%s adds nothing and says nothing', async (_name, status) => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    served['/client/radios/default/tones.json'] = status;
    const tones = new ToneManager();
    await expect(tones.load('default')).resolves.toBeUndefined();
    expect(tones.loadedTones.get('default')).toEqual({});
    expect(warn).not.toHaveBeenCalled();
  });

  it('a file of only comments is an empty table without a complaint', async () => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    served['/client/radios/default/tones.json'] = '// nothing yet\n/* later */';
    const tones = new ToneManager();
    await tones.load('default');
    expect(tones.loadedTones.get('default')).toEqual({});
    expect(warn).not.toHaveBeenCalled();
  });

  it('server tones that are not lists of steps are left out with a log line', () => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    const tones = new ToneManager();
    tones.merge('default', { ALERT_A: { file: 'alert_a.wav' }, ALERT_C: [step(1050, 150)] });
    tones.merge('default', 'not a table');
    expect(tones.loadedTones.get('default')).toEqual({ ALERT_C: [step(1050, 150)] });
    expect(warn).toHaveBeenCalledTimes(2);
  });
});

describe('ToneManager WAV tones', () => {
  it.each([
    ['the default model', null, 'default', 'Click', ['/client/radios/default/sounds/click.wav']],
    ['another model first, then the default', null, 'mx', 'BONK', ['/client/radios/mx/sounds/bonk.wav', '/client/radios/default/sounds/bonk.wav']],
    ['no model', null, '', 'BONK', ['/client/radios/default/sounds/bonk.wav']],
    ['a WAV base URL is the only place', 'https://cdn.example/t', 'mx', 'BONK', ['https://cdn.example/t/bonk.wav']],
  ])('candidates for %s', (_name, wavBaseUrl, model, name, expected) => {
    const tones = new ToneManager();
    tones.wavBaseUrl = wavBaseUrl;
    expect(tones.wavCandidates(name, model)).toEqual(expected);
  });

  it('resolves to the first candidate that answers with success; errors are misses', async () => {
    const tones = new ToneManager();
    served['/client/radios/mx/sounds/bonk.wav'] = 0;
    served['/client/radios/default/sounds/bonk.wav'] = 'RIFF';
    expect(await tones.resolveWavUrl('BONK', 'mx')).toBe('/client/radios/default/sounds/bonk.wav');
    expect(await tones.resolveWavUrl('NONE', 'mx')).toBeNull();
  });

  it.each([
    [[], true],
    [[step(1, 1)], false],
    [{}, false],
    [null, false],
  ])('isWavTone(%j) is %s', (definition, expected) => {
    expect(ToneManager.isWavTone(definition)).toBe(expected);
  });
});

describe('ToneManager against a server that never answers', () => {
  afterEach(() => vi.useRealTimers());

  it("a tone file fails after the core's time limit with a log line, and the next load asks again", async () => {
    vi.useFakeTimers();
    const { requestTimeLimitMs } = await import('./timedFetch');
    const warnings = vi.spyOn(console, 'warn').mockImplementation(() => {});
    const url = '/client/radios/default/tones.json';
    let hang = true;
    vi.stubGlobal('fetch', (asked: string, init?: RequestInit) => {
      requested.push(asked);
      if (!hang) return Promise.resolve(new Response('{"PTT": [{"freq": 1000, "duration": 60}]}', { status: 200 }));
      return new Promise<Response>((_resolve, reject) => {
        init?.signal?.addEventListener('abort', () => reject(new DOMException('The user aborted a request.', 'AbortError')));
      });
    });
    const tones = new ToneManager();
    let loaded = false;
    const load = tones.load('default').then(() => (loaded = true));
    await vi.advanceTimersByTimeAsync(requestTimeLimitMs - 1);
    expect(loaded).toBe(false);
    await vi.advanceTimersByTimeAsync(1);
    await load;
    expect(warnings).toHaveBeenCalledWith(`[audio] No answer from ${url} within ${requestTimeLimitMs} ms`);
    expect(tones.loadedTones.get('default')).toEqual({});
    hang = false;
    await tones.load('default');
    expect(requested).toEqual([url, url]);
    expect(tones.getTone('default', 'PTT')).toEqual([step(1000, 60)]);
  });

  it('a WAV tone place that never answers is a miss, and the next place is tried', async () => {
    vi.useFakeTimers();
    const { requestTimeLimitMs } = await import('./timedFetch');
    vi.spyOn(console, 'warn').mockImplementation(() => {});
    vi.stubGlobal('fetch', (asked: string, init?: RequestInit) => {
      requested.push(asked);
      if (asked.includes('/default/')) return Promise.resolve(new Response('RIFF', { status: 200 }));
      return new Promise<Response>((_resolve, reject) => {
        init?.signal?.addEventListener('abort', () => reject(new DOMException('The user aborted a request.', 'AbortError')));
      });
    });
    const found = new ToneManager().resolveWavUrl('Click', 'vx');
    await vi.advanceTimersByTimeAsync(requestTimeLimitMs);
    expect(await found).toBe('/client/radios/default/sounds/click.wav');
    expect(requested).toEqual(['/client/radios/vx/sounds/click.wav', '/client/radios/default/sounds/click.wav']);
  });
});
