// The stand-in server's realtime side on the Socket.IO server: the handshake check, channel
// membership of each console (speaker of one channel, listener of its scanned ones), relaying
// talking state and voice, heartbeat answers, and control operations for tests (drop links,
// refuse or hang handshakes, server pings, players that join, leave, move and talk).
import { Server as SocketServer } from 'socket.io';
import { relayVoice } from './voiceFeed.mjs';

/** A live session: the id is known and the token belongs to it. */
function sessionFor(sessions, auth) {
  const session = sessions.get(String(auth?.sessionId ?? ''));
  return session && typeof auth?.authToken === 'string' && session.token === auth.authToken ? session : undefined;
}

export function attachRealtime(httpServer, { getState, sessions, events, handshakes, frequencyKey }) {
  const io = new SocketServer(httpServer, { cors: { origin: true, credentials: false } });
  const record = (entry) => events.push({ at: Date.now(), ...entry });
  /** Handshakes to refuse or to leave unanswered, by count or until a time. */
  const gate = { refuse: { count: 0, until: 0 }, hang: { count: 0, until: 0 } };
  let hungHandshakes = 0;
  let answerHeartbeats = true;

  const channelEntry = (key) => {
    const state = getState();
    state.channels[key] ??= { speakers: [], listeners: [], activeTalkers: [] };
    return state.channels[key];
  };
  const removeFrom = (list, id) => {
    const i = list.indexOf(id);
    if (i >= 0) list.splice(i, 1);
  };
  const userDataOf = (entry) => {
    const players = getState().players;
    const userData = {};
    for (const id of entry.speakers) if (players[String(id)]) userData[String(id)] = players[String(id)];
    return userData;
  };
  const emitChannelState = (key) => {
    const entry = channelEntry(key);
    io.emit('channelState', { frequency: key, ...entry, userData: userDataOf(entry) });
  };
  const gateHolds = (rule) => {
    if (rule.count > 0) {
      rule.count -= 1;
      return true;
    }
    return Date.now() < rule.until;
  };

  io.use((socket, next) => {
    const auth = socket.handshake.auth ?? {};
    const base = { at: Date.now(), serverId: auth.serverId };
    if (gateHolds(gate.hang)) {
      // Never answered: the client gives up after its own timeout.
      hungHandshakes += 1;
      handshakes.push({ ...base, outcome: 'hung' });
      return;
    }
    if (gateHolds(gate.refuse)) {
      handshakes.push({ ...base, outcome: 'refused' });
      return next(new Error('refused for a while'));
    }
    if (!sessionFor(sessions, auth)) {
      handshakes.push({ ...base, outcome: 'unauthorized' });
      return next(new Error('unauthorized'));
    }
    if (!Number.isInteger(auth.serverId) || auth.serverId >= 0) {
      handshakes.push({ ...base, outcome: 'bad serverId' });
      return next(new Error('serverId must be a negative integer'));
    }
    handshakes.push({ ...base, outcome: 'accepted' });
    socket.data.serverId = auth.serverId;
    socket.data.sessionId = auth.sessionId;
    next();
  });

  io.on('connection', (socket) => {
    const id = () => socket.data.serverId;
    record({ socket: socket.id, event: 'connection', payload: id() });
    socket.onAny((event, payload) => record({ socket: socket.id, event, payload }));
    socket.on('disconnect', (reason) => {
      record({ socket: socket.id, event: 'disconnect', payload: reason });
      for (const [key, entry] of Object.entries(getState().channels)) {
        const speaking = entry.speakers.includes(id());
        const listening = entry.listeners.includes(id());
        if (!speaking && !listening) continue;
        removeFrom(entry.speakers, id());
        removeFrom(entry.listeners, id());
        removeFrom(entry.activeTalkers, id());
        emitChannelState(key);
      }
    });
    socket.on('setDispatchSession', (sessionId) => {
      if (sessions.has(String(sessionId))) socket.data.sessionId = sessionId;
    });
    socket.on('updateUserInfo', (info) => {
      if (info && typeof info === 'object') getState().players[String(id())] = { name: info.name, nacId: info.nacId ?? '' };
    });
    socket.on('heartbeat', () => {
      if (answerHeartbeats) socket.emit('heartbeat_response', { time: Date.now() });
    });
    socket.on('setSpeakerChannel', (frequency) => {
      for (const [key, entry] of Object.entries(getState().channels)) {
        if (!entry.speakers.includes(id())) continue;
        removeFrom(entry.speakers, id());
        removeFrom(entry.activeTalkers, id());
        emitChannelState(key);
      }
      socket.data.speakerChannel = undefined;
      if (frequency === null || frequency === undefined) return;
      const key = frequencyKey(frequency);
      channelEntry(key).speakers.push(id());
      socket.data.speakerChannel = key;
      emitChannelState(key);
    });
    socket.on('addListeningChannel', (frequency) => {
      const entry = channelEntry(frequencyKey(frequency));
      if (!entry.listeners.includes(id())) entry.listeners.push(id());
      emitChannelState(frequencyKey(frequency));
    });
    socket.on('removeListeningChannel', (frequency) => {
      removeFrom(channelEntry(frequencyKey(frequency)).listeners, id());
      emitChannelState(frequencyKey(frequency));
    });
    socket.on('setTalking', (talking) => {
      const onChannel = talking && typeof talking === 'object';
      const key = onChannel ? frequencyKey(talking.frequency) : socket.data.speakerChannel;
      const state = Boolean(onChannel ? talking.state : talking);
      if (!key) return;
      const entry = channelEntry(key);
      if (state && !entry.activeTalkers.includes(id())) entry.activeTalkers.push(id());
      if (!state) removeFrom(entry.activeTalkers, id());
      socket.broadcast.emit('talkingState', { serverId: id(), frequency: key, state });
    });
    socket.on('voice', (payload) => {
      const relayed = relayVoice(id(), payload);
      if (relayed.ok) socket.broadcast.emit('voice', relayed.message);
      else console.warn(`[stand-in] voice of ${id()} not relayed: ${relayed.error}`);
    });
  });

  const player = (body) => {
    if (!Number.isInteger(body.serverId) || body.serverId <= 0) return [400, { error: 'serverId (a positive integer) is required' }];
    return undefined;
  };
  const joinPlayer = (serverId, key, name, nacId) => {
    const entry = channelEntry(key);
    if (!entry.speakers.includes(serverId)) entry.speakers.push(serverId);
    if (!entry.listeners.includes(serverId)) entry.listeners.push(serverId);
    if (name !== undefined) getState().players[String(serverId)] = { name, nacId: nacId ?? '' };
    io.emit('speakerJoined', { frequency: key, serverId, ...(name === undefined ? {} : { name }), ...(nacId === undefined ? {} : { nacId }) });
    io.emit('listenerJoined', { frequency: key });
  };
  const leavePlayer = (serverId, key) => {
    const entry = channelEntry(key);
    removeFrom(entry.speakers, serverId);
    removeFrom(entry.listeners, serverId);
    removeFrom(entry.activeTalkers, serverId);
    io.emit('speakerLeft', { frequency: key, serverId });
    io.emit('listenerLeft', { frequency: key });
  };
  const forMs = (body) => (typeof body.forMs === 'number' ? body.forMs : 0);
  const times = (body) => (Number.isInteger(body.count) ? body.count : 0);

  const control = {
    'GET /__control/links': () => [200, { live: io.of('/').sockets.size, hung: hungHandshakes }],
    // Drops every link, as a server restart or a network cut would.
    'POST /__control/drop': () => {
      io.disconnectSockets(true);
      return [200, { ok: true }];
    },
    // { count } handshakes, or all of them for { forMs }, are refused.
    'POST /__control/refuse-links': (req, body) => {
      gate.refuse = { count: times(body), until: Date.now() + forMs(body) };
      return [200, { ok: true }];
    },
    // { count } handshakes, or all of them for { forMs }, get no answer at all.
    'POST /__control/hang-links': (req, body) => {
      gate.hang = { count: times(body), until: Date.now() + forMs(body) };
      return [200, { ok: true }];
    },
    'POST /__control/heartbeat': (req, body) => {
      if (typeof body.answer !== 'boolean') return [400, { error: 'answer (true or false) is required' }];
      answerHeartbeats = body.answer;
      return [200, { ok: true }];
    },
    'POST /__control/ping': () => {
      io.emit('ping');
      return [200, { ok: true }];
    },
    'POST /__control/emit': (req, body) => {
      if (typeof body.event !== 'string') return [400, { error: 'event (text) is required' }];
      io.emit(body.event, body.payload);
      return [200, { ok: true }];
    },
    'POST /__control/player-join': (req, body) => {
      const bad = player(body);
      if (bad) return bad;
      joinPlayer(body.serverId, frequencyKey(body.frequency), body.name, body.nacId);
      return [200, { ok: true }];
    },
    'POST /__control/player-leave': (req, body) => {
      const bad = player(body);
      if (bad) return bad;
      leavePlayer(body.serverId, frequencyKey(body.frequency));
      return [200, { ok: true }];
    },
    'POST /__control/player-move': (req, body) => {
      const bad = player(body);
      if (bad) return bad;
      leavePlayer(body.serverId, frequencyKey(body.from));
      joinPlayer(body.serverId, frequencyKey(body.to));
      return [200, { ok: true }];
    },
    'POST /__control/talk': (req, body) => {
      const bad = player(body);
      if (bad) return bad;
      const key = frequencyKey(body.frequency);
      const entry = channelEntry(key);
      if (body.state && !entry.activeTalkers.includes(body.serverId)) entry.activeTalkers.push(body.serverId);
      if (!body.state) removeFrom(entry.activeTalkers, body.serverId);
      io.emit('talkingState', { serverId: body.serverId, frequency: key, state: Boolean(body.state) });
      return [200, { ok: true }];
    },
    'POST /__control/voice': (req, body) => {
      io.emit('voice', { data: body.data, serverId: body.serverId, frequency: frequencyKey(body.frequency), encoding: body.encoding ?? 'opus' });
      return [200, { ok: true }];
    },
  };

  return {
    io,
    control,
    emitChannelState,
    reset() {
      gate.refuse = { count: 0, until: 0 };
      gate.hang = { count: 0, until: 0 };
      answerHeartbeats = true;
    },
    close() {
      io.close();
    },
  };
}
