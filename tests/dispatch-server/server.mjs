// A stand-in for the game server's dispatch resource: the HTTP API and the realtime link the
// console talks to, with state held in memory from a JSON scenario and a control interface for tests.
import { randomUUID } from 'node:crypto';
import { readFile, stat } from 'node:fs/promises';
import http from 'node:http';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { attachRealtime } from './realtime.mjs';
import { imbeControl, serveVocoderModule, vocoderModuleFile } from './imbeVoice.mjs';
import { serveSoundAssets } from './soundAssets.mjs';
import { serveVoiceFeed } from './voiceFeed.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));

export async function loadScenario(nameOrPath) {
  const file = nameOrPath.endsWith('.json') ? nameOrPath : path.join(here, 'scenarios', `${nameOrPath}.json`);
  return JSON.parse(await readFile(file, 'utf8'));
}

const contentTypes = { '.html': 'text/html', '.js': 'text/javascript', '.css': 'text/css', '.woff2': 'font/woff2', '.wasm': 'application/wasm', '.json': 'application/json' };

function frequencyKey(value) {
  const v = typeof value === 'number' ? value : parseFloat(String(value));
  if (!Number.isFinite(v)) return '0';
  const n = Math.round(v * 10000) / 10000;
  return n === 0 ? '0' : String(n);
}

function freshState(scenario) {
  const copy = structuredClone(scenario);
  return {
    authMethod: copy.authMethod ?? 'nac',
    version: copy.version ?? '1.0.0',
    serverName: copy.serverName ?? 'Stand-in',
    nacIds: copy.nacIds ?? [],
    zones: copy.zones ?? {},
    alerts: copy.alerts ?? {},
    tones: copy.tones ?? {},
    players: copy.players ?? {},
    channels: copy.channels ?? {},
    activeAlerts: copy.activeAlerts ?? {},
    panicStatus: copy.panicStatus ?? {},
    activePatches: copy.activePatches ?? [],
    useCallsignSystem: copy.useCallsignSystem ?? false,
    radioFx: copy.radioFx,
    playTransmissionEffects: copy.playTransmissionEffects ?? true,
    analogTransmissionEffects: copy.analogTransmissionEffects ?? true,
    discord: copy.discord ?? { callsign: 'Dispatch', refuse: false },
    nextPatchId: 1,
  };
}

function readBody(req) {
  return new Promise((resolve, reject) => {
    const chunks = [];
    req.on('data', (c) => chunks.push(c));
    req.on('end', () => resolve(Buffer.concat(chunks).toString('utf8')));
    req.on('error', reject);
  });
}

export async function startDispatchServer({ scenario = 'basic', port = 0, host = '127.0.0.1', staticDir } = {}) {
  staticDir = staticDir && path.resolve(staticDir);
  const initial = typeof scenario === 'string' ? await loadScenario(scenario) : scenario;
  let state = freshState(initial);
  /** sessionId -> { token, callsign, nacId } */
  const sessions = new Map();
  const requests = [];
  const events = [];
  /** Every handshake of the realtime link with its outcome and time. */
  const handshakes = [];
  /** path -> [{ status, body, raw, times }] */
  const failures = new Map();
  /** path -> delay in ms */
  const delays = new Map();
  /** Until then every connection is cut as it comes (an outage). */
  let downUntil = 0;

  const issueSession = (callsign, nacId, token = randomUUID()) => {
    const sessionId = randomUUID();
    sessions.set(sessionId, { token, callsign, nacId });
    return { sessionId, authToken: token };
  };
  const sessionOf = (req) => {
    const auth = req.headers.authorization ?? '';
    const token = auth.startsWith('Bearer ') ? auth.slice(7) : '';
    const session = sessions.get(String(req.headers['x-session-id'] ?? ''));
    return session && token !== '' && session.token === token ? session : undefined;
  };
  const tokenKnown = (req) => {
    const auth = req.headers.authorization ?? '';
    const token = auth.startsWith('Bearer ') ? auth.slice(7) : '';
    return token !== '' && [...sessions.values()].some((s) => s.token === token);
  };

  const channelEntry = (key) => {
    state.channels[key] ??= { speakers: [], listeners: [], activeTalkers: [] };
    return state.channels[key];
  };
  const removeFrom = (list, id) => {
    const i = list.indexOf(id);
    if (i >= 0) list.splice(i, 1);
  };
  // Filled in once the HTTP server exists; the realtime side shares state, sessions and the event log.
  let realtime;
  const emitChannelState = (key) => realtime.emitChannelState(key);
  const emit = (event, payload) => realtime.io.emit(event, payload);

  /** The tone of an alert's configuration entry for an action. */
  const alertTone = (entry, action) => {
    const fromTones = entry?.tones?.[action];
    if (typeof fromTones === 'string' && fromTones !== '') return fromTones;
    if (typeof entry?.tone === 'string' && entry.tone !== '') return entry.tone;
    return action === 'deactivate' ? 'ALERT_B' : undefined;
  };
  const announce = (type, message, frequency, tone) => {
    emit('dispatchNotification', { type, message, frequency });
    if (tone) emit('serverTone', { tone });
  };

  const send = (res, status, body) => {
    res.writeHead(status, { 'Content-Type': 'application/json' });
    res.end(body === undefined ? '' : JSON.stringify(body));
  };

  const routes = {
    'GET /api/health': () => [200, { status: 'ok', service: 'Kestrin', serviceName: 'vellicor', serverName: state.serverName, authMethod: state.authMethod, version: state.version }],
    'POST /radio/dispatch/auth': (req, body, base) => {
      if (state.authMethod === 'discord') {
        const returnTo = body.tauriBaseURL || req.headers.origin || base;
        return [202, { redirectUri: `${base}/__oauth/discord?return=${encodeURIComponent(returnTo + '/')}` }];
      }
      if (typeof body.nacId !== 'string' || !state.nacIds.includes(body.nacId)) return [401, { success: false }];
      return [200, { success: true, ...issueSession(String(body.callsign ?? ''), body.nacId) }];
    },
    'POST /radio/dispatch/reauth': (req, body) => {
      if (!tokenKnown(req)) return [401, { success: false }];
      const token = req.headers.authorization.slice(7);
      return [200, { success: true, sessionId: issueSession(String(body.callsign ?? ''), '', token).sessionId }];
    },
    'GET /api/status': (req) => (sessionOf(req) ? [200, { ok: true }] : [401, { error: 'unauthorized' }]),
    'GET /radio/dispatch/config': () => [200, {
      zones: state.zones, alerts: state.alerts, useCallsignSystem: state.useCallsignSystem, radioFx: state.radioFx,
      playTransmissionEffects: state.playTransmissionEffects, analogTransmissionEffects: state.analogTransmissionEffects,
    }],
    'GET /radio/dispatch/status': () => [200, {
      users: state.players, activeAlerts: state.activeAlerts, activePatches: state.activePatches,
      panicStatus: state.panicStatus, channels: state.channels,
    }],
    'GET /radio/dispatch/tones': () => [200, state.tones],
    // Alerts and broadcasts are announced to every console, the sender's included: a notification
    // and the alert's tone as a server tone (which the sender skips as the echo of its own).
    'POST /radio/dispatch/alert/trigger': (req, body) => {
      const key = frequencyKey(body.frequency);
      state.activeAlerts[key] = { name: body.alertType };
      announce('alert_activated', `${body.alertType} activated on ${key} MHz`, key, alertTone(body.alertConfig, 'activate'));
      return [200, { success: true }];
    },
    'POST /radio/dispatch/alert/clear': (req, body) => {
      const key = frequencyKey(body.frequency);
      const name = body.alertType ?? state.activeAlerts[key]?.name ?? 'Alert';
      delete state.activeAlerts[key];
      // A clear that names no alert (a broadcast's) has no tone to announce.
      const tone = body.alertConfig ? alertTone(body.alertConfig, 'deactivate') : undefined;
      announce('alert_cleared', `${name} cleared on ${key} MHz`, key, tone);
      return [200, { success: true }];
    },
    'POST /radio/dispatch/alert/oneshot': (req, body) => {
      const key = frequencyKey(body.frequency);
      announce('oneshot_alert', `${body.alertConfig?.name ?? 'Alert'} on ${key} MHz`, key, alertTone(body.alertConfig, 'activate'));
      return [200, { success: true }];
    },
    'POST /radio/dispatch/broadcast': (req, body) => {
      const key = frequencyKey(body.frequency);
      if (body.isPersistent === true) state.activeAlerts[key] = { name: body.type };
      announce('broadcast_alert', String(body.message ?? ''), key, typeof body.tone === 'string' ? body.tone : undefined);
      return [200, { success: true }];
    },
    'POST /dispatch/user/alert': (req, body) => (Number.isInteger(body.userId) ? [200, { success: true }] : [400, { error: 'userId must be an integer' }]),
    'POST /dispatch/user/set-player-callsign': (req, body) => {
      if (typeof body.userId !== 'string') return [400, { error: 'userId must be a string' }];
      const player = state.players[body.userId];
      if (!player) return [404, { error: 'no such player' }];
      player.callsign = body.callsign;
      return [200, { success: true }];
    },
    'POST /dispatch/user/disconnect': (req, body) => {
      if (!Number.isInteger(body.userId)) return [400, { error: 'userId must be an integer' }];
      for (const [key, entry] of Object.entries(state.channels)) {
        removeFrom(entry.speakers, body.userId);
        removeFrom(entry.listeners, body.userId);
        removeFrom(entry.activeTalkers, body.userId);
        emitChannelState(key);
      }
      return [200, { success: true }];
    },
    'POST /radio/dispatch/switchChannel': (req, body) => {
      if (!Number.isInteger(body.serverId)) return [400, { error: 'serverId must be an integer' }];
      const from = channelEntry(frequencyKey(body.oldFrequency));
      removeFrom(from.speakers, body.serverId);
      channelEntry(frequencyKey(body.frequency)).speakers.push(body.serverId);
      emitChannelState(frequencyKey(body.oldFrequency));
      emitChannelState(frequencyKey(body.frequency));
      return [200, { success: true }];
    },
    'POST /api/patch/create': (req, body) => {
      if (!Array.isArray(body.frequencies) || body.frequencies.length < 2) return [400, { error: 'A patch needs at least two channels' }];
      const patch = { id: `patch-${state.nextPatchId++}`, label: String(body.label ?? ''), frequencies: body.frequencies };
      state.activePatches.push(patch);
      emit('patchCreated', patch);
      return [200, { success: true, patch }];
    },
    'POST /api/patch/remove': (req, body) => {
      const before = state.activePatches.length;
      state.activePatches = state.activePatches.filter((p) => p.id !== body.id);
      if (state.activePatches.length === before) return [404, { error: 'Patch not found' }];
      emit('patchRemoved', { id: body.id });
      return [200, { success: true }];
    },
  };
  const unauthenticated = new Set(['GET /api/health', 'POST /radio/dispatch/auth', 'POST /radio/dispatch/reauth', 'GET /api/status']);

  const control = {
    'GET /__control/state': () => [200, { ...state, sessions: [...sessions.entries()].map(([id, s]) => ({ id, ...s })) }],
    'GET /__control/requests': () => [200, requests],
    'GET /__control/events': () => [200, events],
    'GET /__control/handshakes': () => [200, handshakes],
    'POST /__control/clear-log': () => {
      requests.length = 0;
      events.length = 0;
      handshakes.length = 0;
      return [200, { ok: true }];
    },
    // { path: "GET /radio/dispatch/status", status: 500, body: {...} | raw: "text", times: 1 }
    'POST /__control/fail': (req, body) => {
      if (typeof body.path !== 'string' || !Number.isInteger(body.status)) return [400, { error: 'path (text) and status (integer) are required' }];
      const list = failures.get(body.path) ?? [];
      list.push({ status: body.status, body: body.body, raw: body.raw, times: body.times ?? 1 });
      failures.set(body.path, list);
      return [200, { ok: true }];
    },
    'POST /__control/slow': (req, body) => {
      if (typeof body.path !== 'string' || typeof body.delayMs !== 'number') return [400, { error: 'path (text) and delayMs (number) are required' }];
      delays.set(body.path, body.delayMs);
      return [200, { ok: true }];
    },
    'POST /__control/expire-sessions': () => {
      // Session ids lapse but tokens stay good for re-authentication.
      const kept = [...sessions.values()];
      sessions.clear();
      for (const s of kept) sessions.set(`expired-${randomUUID()}`, s);
      return [200, { ok: true }];
    },
    'POST /__control/revoke-sessions': () => {
      sessions.clear();
      return [200, { ok: true }];
    },
    'POST /__control/set': (req, body) => {
      // Replaces top-level members of the state, e.g. { panicStatus: {...} } or { authMethod: "discord" }.
      if (!body || typeof body !== 'object') return [400, { error: 'an object of state members is required' }];
      Object.assign(state, structuredClone(body));
      return [200, { ok: true }];
    },
    // The server is gone for { forMs }: links drop, open connections close and new ones are cut at once.
    'POST /__control/outage': (req, body) => {
      if (typeof body.forMs !== 'number') return [400, { error: 'forMs (number) is required' }];
      downUntil = Date.now() + body.forMs;
      // After this answer has left.
      setTimeout(() => {
        realtime.io.disconnectSockets(true);
        server.closeAllConnections();
      }, 20);
      return [200, { ok: true }];
    },
    'POST /__control/reset': () => {
      state = freshState(initial);
      sessions.clear();
      failures.clear();
      delays.clear();
      downUntil = 0;
      requests.length = 0;
      events.length = 0;
      handshakes.length = 0;
      realtime.reset();
      return [200, { ok: true }];
    },
  };

  Object.assign(control, imbeControl({ emit, frequencyKey, wasmFile: vocoderModuleFile(staticDir) }));

  async function serveStatic(res, urlPath) {
    if (!staticDir) return send(res, 404, { error: 'not found' });
    const clean = path.normalize(decodeURIComponent(urlPath)).replace(/^([/\\])+/, '');
    let file = path.join(staticDir, clean);
    if (!file.startsWith(path.resolve(staticDir))) return send(res, 403, { error: 'outside the page folder' });
    try {
      if (!(await stat(file)).isFile()) file = path.join(staticDir, 'index.html');
    } catch {
      file = path.join(staticDir, 'index.html');
    }
    const bytes = await readFile(file);
    res.writeHead(200, { 'Content-Type': contentTypes[path.extname(file)] ?? 'application/octet-stream' });
    res.end(bytes);
  }

  const server = http.createServer(async (req, res) => {
    res.setHeader('Access-Control-Allow-Origin', req.headers.origin ?? '*');
    res.setHeader('Access-Control-Allow-Headers', 'Content-Type, Authorization, X-Session-ID');
    res.setHeader('Access-Control-Allow-Methods', 'GET, POST, OPTIONS');
    if (req.method === 'OPTIONS') return send(res, 204);
    const url = new URL(req.url, `http://${req.headers.host}`);
    const base = `http://${req.headers.host}`;
    const route = `${req.method} ${url.pathname}`;
    try {
      const text = await readBody(req);
      if (await serveSoundAssets(req, res, url, text)) return;
      if (await serveVoiceFeed(req, res, url, text, emit)) return;
      if (await serveVocoderModule(req, res, url, staticDir)) return;
      if (route.startsWith('GET /__oauth/discord')) return discordReturn(res, url);
      const controlHandler = control[route];
      let body = {};
      if (text !== '') {
        try {
          body = JSON.parse(text);
        } catch {
          return send(res, 400, { error: 'body is not JSON' });
        }
      }
      if (controlHandler) {
        const [status, answer] = await controlHandler(req, body, base);
        return send(res, status, answer);
      }
      const handler = routes[route];
      if (!handler) return serveStatic(res, url.pathname);
      requests.push({ at: Date.now(), route, headers: { authorization: req.headers.authorization, 'x-session-id': req.headers['x-session-id'], 'content-type': req.headers['content-type'] }, body: text === '' ? undefined : body });
      const delay = delays.get(route);
      if (delay) await new Promise((r) => setTimeout(r, delay));
      const planned = failures.get(route);
      if (planned && planned.length > 0) {
        const failure = planned[0];
        if (--failure.times <= 0) planned.shift();
        res.writeHead(failure.status, { 'Content-Type': 'application/json' });
        return res.end(failure.raw ?? JSON.stringify(failure.body ?? { error: `planned failure ${failure.status}` }));
      }
      if (!unauthenticated.has(route) && !sessionOf(req)) return send(res, 401, { error: 'unauthorized' });
      const [status, answer] = handler(req, body, base);
      return send(res, status, answer);
    } catch (err) {
      return send(res, 500, { error: String(err?.message ?? err) });
    }
  });

  server.on('connection', (socket) => {
    if (Date.now() < downUntil) socket.destroy();
  });

  function discordReturn(res, url) {
    const returnTo = url.searchParams.get('return') ?? '/';
    const target = new URL(returnTo);
    if (state.discord.refuse) target.searchParams.set('error', 'unauthorized');
    else {
      const callsign = state.discord.callsign ?? '';
      const { sessionId, authToken } = issueSession(callsign, '');
      target.searchParams.set('session', sessionId);
      target.searchParams.set('token', authToken);
      if (callsign) target.searchParams.set('callsign', callsign);
    }
    res.writeHead(302, { Location: target.toString() });
    res.end();
  }

  realtime = attachRealtime(server, { getState: () => state, sessions, events, handshakes, frequencyKey });
  Object.assign(control, realtime.control);

  await new Promise((resolve) => server.listen(port, host, resolve));
  const actualPort = server.address().port;
  return {
    url: `http://${host}:${actualPort}`,
    port: actualPort,
    io: realtime.io,
    get state() {
      return state;
    },
    sessions,
    requests,
    events,
    handshakes,
    async close() {
      realtime.close();
      const closed = new Promise((resolve) => server.close(() => resolve()));
      // A browser's keep-alive connections would otherwise hold the close open.
      server.closeAllConnections();
      await closed;
    },
  };
}

if (process.argv[1] && fileURLToPath(import.meta.url) === path.resolve(process.argv[1])) {
  const args = Object.fromEntries(process.argv.slice(2).map((a) => a.replace(/^--/, '').split('=')));
  const server = await startDispatchServer({ scenario: args.scenario ?? 'basic', port: Number(args.port ?? 0), staticDir: args.static });
  console.log(`dispatch stand-in listening on ${server.url}`);
}
