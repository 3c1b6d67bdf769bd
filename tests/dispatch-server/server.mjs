// A stand-in for the game server's dispatch resource: the HTTP API and the realtime link the
// console talks to, with state held in memory from a JSON scenario and a control interface for tests.
import { randomUUID } from 'node:crypto';
import { readFile, stat } from 'node:fs/promises';
import http from 'node:http';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { Server as SocketServer } from 'socket.io';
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
  /** path -> [{ status, body, raw, times }] */
  const failures = new Map();
  /** path -> delay in ms */
  const delays = new Map();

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
  const emitChannelState = (key) => {
    const entry = channelEntry(key);
    io.emit('channelState', { frequency: key, ...entry });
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
    'POST /radio/dispatch/alert/trigger': (req, body) => {
      state.activeAlerts[frequencyKey(body.frequency)] = { name: body.alertType };
      return [200, { success: true }];
    },
    'POST /radio/dispatch/alert/clear': (req, body) => {
      delete state.activeAlerts[frequencyKey(body.frequency)];
      return [200, { success: true }];
    },
    'POST /radio/dispatch/alert/oneshot': () => [200, { success: true }],
    'POST /radio/dispatch/broadcast': () => [200, { success: true }],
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
      io.emit('patchCreated', patch);
      return [200, { success: true, patch }];
    },
    'POST /api/patch/remove': (req, body) => {
      const before = state.activePatches.length;
      state.activePatches = state.activePatches.filter((p) => p.id !== body.id);
      if (state.activePatches.length === before) return [404, { error: 'Patch not found' }];
      io.emit('patchRemoved', { id: body.id });
      return [200, { success: true }];
    },
  };
  const unauthenticated = new Set(['GET /api/health', 'POST /radio/dispatch/auth', 'POST /radio/dispatch/reauth', 'GET /api/status']);

  const control = {
    'GET /__control/state': () => [200, { ...state, sessions: [...sessions.entries()].map(([id, s]) => ({ id, ...s })) }],
    'GET /__control/requests': () => [200, requests],
    'GET /__control/events': () => [200, events],
    'POST /__control/clear-log': () => {
      requests.length = 0;
      events.length = 0;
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
    'POST /__control/talk': (req, body) => {
      const key = frequencyKey(body.frequency);
      const entry = channelEntry(key);
      if (body.state) entry.activeTalkers.includes(body.serverId) || entry.activeTalkers.push(body.serverId);
      else removeFrom(entry.activeTalkers, body.serverId);
      io.emit('talkingState', { serverId: body.serverId, frequency: key, state: Boolean(body.state) });
      return [200, { ok: true }];
    },
    'POST /__control/voice': (req, body) => {
      io.emit('voice', { data: body.data, serverId: body.serverId, frequency: frequencyKey(body.frequency), encoding: body.encoding ?? 'opus' });
      return [200, { ok: true }];
    },
    'POST /__control/emit': (req, body) => {
      if (typeof body.event !== 'string') return [400, { error: 'event (text) is required' }];
      io.emit(body.event, body.payload);
      return [200, { ok: true }];
    },
    'POST /__control/drop': () => {
      io.disconnectSockets(true);
      return [200, { ok: true }];
    },
    'POST /__control/set': (req, body) => {
      // Replaces top-level members of the state, e.g. { panicStatus: {...} } or { authMethod: "discord" }.
      if (!body || typeof body !== 'object') return [400, { error: 'an object of state members is required' }];
      Object.assign(state, structuredClone(body));
      return [200, { ok: true }];
    },
    'POST /__control/reset': () => {
      state = freshState(initial);
      sessions.clear();
      failures.clear();
      delays.clear();
      requests.length = 0;
      events.length = 0;
      return [200, { ok: true }];
    },
  };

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
      if (await serveVoiceFeed(req, res, url, text, (event, payload) => io.emit(event, payload))) return;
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
        const [status, answer] = controlHandler(req, body, base);
        return send(res, status, answer);
      }
      const handler = routes[route];
      if (!handler) return serveStatic(res, url.pathname);
      requests.push({ route, headers: { authorization: req.headers.authorization, 'x-session-id': req.headers['x-session-id'], 'content-type': req.headers['content-type'] }, body: text === '' ? undefined : body });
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

  const io = new SocketServer(server, { cors: { origin: true, credentials: false } });
  io.use((socket, next) => {
    const { authToken, sessionId, serverId } = socket.handshake.auth ?? {};
    const session = sessions.get(String(sessionId ?? ''));
    if (!session || session.token !== authToken) return next(new Error('unauthorized'));
    socket.data.serverId = serverId;
    next();
  });
  io.on('connection', (socket) => {
    const record = (event, payload) => events.push({ socket: socket.id, event, payload });
    record('connection', socket.handshake.auth?.serverId);
    socket.onAny((event, payload) => record(event, payload));
    socket.on('heartbeat', () => socket.emit('heartbeat_response', { time: Date.now() }));
    socket.on('setSpeakerChannel', (frequency) => {
      const id = socket.data.serverId;
      for (const [key, entry] of Object.entries(state.channels)) {
        if (entry.speakers.includes(id)) {
          removeFrom(entry.speakers, id);
          emitChannelState(key);
        }
      }
      if (frequency !== null && frequency !== undefined) {
        const key = frequencyKey(frequency);
        channelEntry(key).speakers.push(id);
        emitChannelState(key);
      }
    });
    socket.on('addListeningChannel', (frequency) => {
      const key = frequencyKey(frequency);
      const entry = channelEntry(key);
      entry.listeners.includes(socket.data.serverId) || entry.listeners.push(socket.data.serverId);
      emitChannelState(key);
    });
    socket.on('removeListeningChannel', (frequency) => {
      const key = frequencyKey(frequency);
      removeFrom(channelEntry(key).listeners, socket.data.serverId);
      emitChannelState(key);
    });
    socket.on('updateUserInfo', (info) => {
      if (info && typeof info === 'object') state.players[String(socket.data.serverId)] = { name: info.name, nacId: info.nacId ?? '' };
    });
  });

  await new Promise((resolve) => server.listen(port, host, resolve));
  const actualPort = server.address().port;
  return {
    url: `http://${host}:${actualPort}`,
    port: actualPort,
    io,
    get state() {
      return state;
    },
    sessions,
    requests,
    events,
    async close() {
      io.close();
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
