// Starts the real program under a private Xvfb and talks to its pages over
// the web engine's remote debugging port (Chrome DevTools Protocol).
//
//   const xvfb = await startXvfb();
//   const host = await startHost({ display: xvfb.display, dataHome: tempDir() });
//   await host.waitForLine('Global PTT monitoring initialized');
//   const page = await CdpPage.connect(host.debugPort);   // the main window's page
//   await page.invoke('get_settings');                     // { ok, value } or { ok: false, error }
//   page.close(); await closeWindow(xvfb.display, 'Vellicor Panel'); await host.waitForExit();
//   await xvfb.stop();
import { spawn, execFile } from 'node:child_process';
import { existsSync, mkdtempSync, readFileSync, readdirSync, rmSync } from 'node:fs';
import net from 'node:net';
import { after, before } from 'node:test';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { promisify } from 'node:util';
import WebSocket from 'ws';

const run = promisify(execFile);
// The build folder of this checkout unless VP_BUILD_DIR names another.
const repositoryRoot = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..', '..', '..');
export const buildDir = process.env.VP_BUILD_DIR ?? path.join(repositoryRoot, 'build');
export const programPath = path.join(buildDir, 'vellicor-panel');

export function freePort() {
  return new Promise((resolve, reject) => {
    const server = net.createServer();
    server.once('error', reject);
    server.listen(0, '127.0.0.1', () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
  });
}

export function tempDir(prefix = 'vp-test-') {
  return mkdtempSync(path.join(os.tmpdir(), prefix));
}

export function removeDir(dir) {
  rmSync(dir, { recursive: true, force: true });
}

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// An X server on a display number of its own choosing (-displayfd).
export async function startXvfb() {
  const proc = spawn('Xvfb', ['-displayfd', '3', '-screen', '0', '1600x1000x24', '-nolisten', 'tcp'], {
    stdio: ['ignore', 'ignore', 'ignore', 'pipe'],
  });
  const display = await new Promise((resolve, reject) => {
    let text = '';
    const timer = setTimeout(() => reject(new Error('Xvfb did not report a display')), 10000);
    proc.stdio[3].on('data', (chunk) => {
      text += chunk;
      if (text.includes('\n')) {
        clearTimeout(timer);
        resolve(`:${text.trim()}`);
      }
    });
    proc.once('exit', (code) => reject(new Error(`Xvfb exited with ${code}`)));
  });
  return {
    display,
    async stop() {
      if (proc.exitCode === null) {
        proc.kill('SIGTERM');
        await new Promise((r) => proc.once('exit', r));
      }
    },
  };
}

export class HostProcess {
  constructor(proc, debugPort) {
    this.proc = proc;
    this.debugPort = debugPort;
    this.lines = [];
    this.stderr = '';
    this.waiters = [];
    let partial = '';
    proc.stdout.setEncoding('utf8');
    proc.stdout.on('data', (chunk) => {
      partial += chunk;
      const parts = partial.split('\n');
      partial = parts.pop();
      for (const line of parts) this.lines.push(line);
      this.waiters.forEach((w) => w());
    });
    proc.stderr.setEncoding('utf8');
    proc.stderr.on('data', (chunk) => {
      this.stderr += chunk;
    });
    this.exited = new Promise((resolve) => {
      proc.once('exit', (code, signal) => {
        this.exitCode = code;
        this.exitSignal = signal;
        this.waiters.forEach((w) => w());
        resolve({ code, signal });
      });
    });
  }

  // Resolves with the first stdout line matching `pattern` (string: exact line).
  waitForLine(pattern, timeoutMs = 20000) {
    const matches = (line) => (typeof pattern === 'string' ? line === pattern : pattern.test(line));
    return new Promise((resolve, reject) => {
      const check = () => {
        const found = this.lines.find(matches);
        if (found !== undefined) {
          done();
          resolve(found);
        } else if (this.exitCode !== undefined) {
          done();
          reject(new Error(`program exited before printing ${pattern}:\n${this.describe()}`));
        }
      };
      const timer = setTimeout(() => {
        done();
        reject(new Error(`no line ${pattern} within ${timeoutMs} ms:\n${this.describe()}`));
      }, timeoutMs);
      const done = () => {
        clearTimeout(timer);
        this.waiters = this.waiters.filter((w) => w !== check);
      };
      this.waiters.push(check);
      check();
    });
  }

  describe() {
    return `stdout:\n${this.lines.join('\n')}\nstderr (tail):\n${this.stderr.slice(-2000)}`;
  }

  async waitForExit(timeoutMs = 20000) {
    let timer;
    const timeout = new Promise((resolve, reject) => {
      timer = setTimeout(() => reject(new Error(`program did not exit within ${timeoutMs} ms:\n${this.describe()}`)),
        timeoutMs);
    });
    // The timer goes with the exit, or it would hold the test file open for its whole length.
    return Promise.race([this.exited, timeout]).finally(() => clearTimeout(timer));
  }

  async kill() {
    if (this.exitCode === undefined && this.proc.exitCode === null) {
      this.proc.kill('SIGKILL');
      await this.exited;
    }
  }
}

// Starts build/vellicor-panel (or `program`) on `display` with its data folder under `dataHome`.
// `openFiles` sets the program's soft limit of open descriptors (the common default is 1024).
export async function startHost({ display, dataHome, env = {}, program = programPath, openFiles }) {
  const debugPort = await freePort();
  const childEnv = {
    ...process.env,
    DISPLAY: display,
    XDG_DATA_HOME: dataHome,
    QTWEBENGINE_REMOTE_DEBUGGING: String(debugPort),
    ...env,
  };
  delete childEnv.XAUTHORITY;
  if (process.getuid && process.getuid() === 0) childEnv.QTWEBENGINE_DISABLE_SANDBOX = '1';
  // prlimit runs the program in its own place, so the child is the program itself.
  const [command, args] = openFiles ? ['prlimit', [`--nofile=${openFiles}:`, '--', program]] : [program, []];
  const proc = spawn(command, args, { env: childEnv, stdio: ['ignore', 'pipe', 'pipe'] });
  return new HostProcess(proc, debugPort);
}

// The last line of a successful start-up.
export const READY_LINE = 'Global PTT monitoring initialized';

// Starts the program as startHost does, waits for its set-up and attaches to
// the page that `match` picks (the main window's): { host, page }.
export async function launchHost(options, match) {
  const host = await startHost(options);
  try {
    await host.waitForLine(READY_LINE);
    return { host, page: await CdpPage.connect(host.debugPort, match) };
  } catch (e) {
    await host.kill();
    throw e;
  }
}

// Temporary folders that go together: make() one, removeAll() at the end.
export function tempFolders(prefix) {
  const made = [];
  return {
    make() {
      const dir = tempDir(prefix);
      made.push(dir);
      return dir;
    },
    removeAll() {
      made.splice(0).forEach(removeDir);
    },
  };
}

// The usual frame of a test file: hooks that start one Xvfb for the file and
// remove its data homes at the end. `display` is set once the file runs.
export function programTestFrame(prefix) {
  const dataHomes = tempFolders(prefix);
  const frame = {
    display: undefined,
    newDataHome: () => dataHomes.make(),
    launch: (dataHome, options = {}) => launchHost({ display: frame.display, dataHome, ...options }),
  };
  let xvfb;
  before(async () => {
    if (!existsSync(programPath)) throw new Error(`build the program first: ${programPath}`);
    xvfb = await startXvfb();
    frame.display = xvfb.display;
  });
  after(async () => {
    await xvfb?.stop();
    dataHomes.removeAll();
  });
  return frame;
}

// The open descriptors and the resident memory (in bytes) of a running program.
export function openDescriptors(pid) {
  return readdirSync(`/proc/${pid}/fd`).length;
}
export function residentBytes(pid) {
  const line = readFileSync(`/proc/${pid}/status`, 'utf8').split('\n').find((l) => l.startsWith('VmRSS:'));
  return Number(line.split(/\s+/)[1]) * 1024;
}

// The DevTools targets of the program's pages.
export async function listTargets(debugPort) {
  const answer = await fetch(`http://127.0.0.1:${debugPort}/json/list`);
  return (await answer.json()).filter((t) => t.type === 'page');
}

// One call of the Chrome DevTools Protocol on the engine itself (not a page), such as SystemInfo.getInfo.
export async function engineCall(debugPort, method, params = {}) {
  const { webSocketDebuggerUrl } = await (await fetch(`http://127.0.0.1:${debugPort}/json/version`)).json();
  const engine = new CdpPage(await openSocket(webSocketDebuggerUrl), { type: 'browser', url: webSocketDebuggerUrl });
  try {
    return await engine.send(method, params);
  } finally {
    engine.close();
  }
}

async function openSocket(url) {
  const ws = new WebSocket(url);
  await new Promise((resolve, reject) => {
    ws.once('open', resolve);
    ws.once('error', reject);
  });
  return ws;
}

export class CdpPage {
  constructor(ws, target) {
    this.ws = ws;
    this.target = target;
    this.nextId = 1;
    this.pending = new Map();
    this.eventHandlers = new Map();
    ws.on('message', (data) => {
      const message = JSON.parse(String(data));
      if (message.method) {
        (this.eventHandlers.get(message.method) ?? []).forEach((handler) => handler(message.params));
        return;
      }
      const call = this.pending.get(message.id);
      if (!call) return;
      this.pending.delete(message.id);
      if (message.error) call.reject(new Error(message.error.message));
      else call.resolve(message.result);
    });
  }

  // Waits until a page whose URL satisfies `match` is listed, then attaches to it.
  static async connect(debugPort, match = (url) => url.includes('/index.html'), timeoutMs = 20000) {
    const deadline = Date.now() + timeoutMs;
    for (;;) {
      try {
        const target = (await listTargets(debugPort)).find((t) => match(t.url));
        if (target) return new CdpPage(await openSocket(target.webSocketDebuggerUrl), target);
      } catch {
        // The debugging server is not up yet.
      }
      if (Date.now() > deadline) throw new Error('no matching page in the program');
      await sleep(200);
    }
  }

  // Calls `handler` with the params of every protocol event `method` (enable its domain first).
  onEvent(method, handler) {
    this.eventHandlers.set(method, [...(this.eventHandlers.get(method) ?? []), handler]);
  }

  // Collects the page's console messages whose text starts with `prefix`, as "type: text".
  async collectConsole(prefix) {
    const seen = [];
    this.onEvent('Runtime.consoleAPICalled', ({ type, args }) => {
      const text = args.map((a) => (a.type === 'string' ? a.value : a.description ?? String(a.value))).join(' ');
      if (text.startsWith(prefix)) seen.push(`${type}: ${text}`);
    });
    await this.send('Runtime.enable');
    return seen;
  }

  send(method, params = {}) {
    const id = this.nextId++;
    return new Promise((resolve, reject) => {
      this.pending.set(id, { resolve, reject });
      this.ws.send(JSON.stringify({ id, method, params }));
    });
  }

  // Runs `expression` in the page, awaiting a promise; throws with the page's exception.
  async evaluate(expression) {
    const result = await this.send('Runtime.evaluate', {
      expression,
      awaitPromise: true,
      returnByValue: true,
    });
    if (result.exceptionDetails) {
      const ex = result.exceptionDetails.exception;
      throw new Error(ex?.description ?? JSON.stringify(ex?.value ?? result.exceptionDetails.text));
    }
    return result.result.value;
  }

  // Polls `expression` until it is truthy.
  async waitFor(expression, timeoutMs = 15000) {
    const deadline = Date.now() + timeoutMs;
    for (;;) {
      try {
        const value = await this.evaluate(expression);
        if (value) return value;
      } catch {
        // The page may be between documents.
      }
      if (Date.now() > deadline) throw new Error(`page never satisfied: ${expression}`);
      await sleep(100);
    }
  }

  // The host bridge's invoke: { ok: true, value } or { ok: false, error }.
  async invoke(command, args) {
    await this.waitFor('typeof window.__VELLICOR__ === "object"');
    return this.evaluate(
      `window.__VELLICOR__.core.invoke(${JSON.stringify(command)}, ${JSON.stringify(args ?? {})})` +
        '.then((value) => ({ ok: true, value }), (error) => ({ ok: false, error }))',
    );
  }

  close() {
    this.ws.close();
  }
}

// Closes the program's windows titled `title` like a click on the close button.
export async function closeWindow(display, title) {
  const env = { ...process.env, DISPLAY: display };
  delete env.XAUTHORITY;
  const { stdout } = await run('xdotool', ['search', '--name', `^${title}$`], { env });
  const tool = path.join(buildDir, 'tests', 'tools', 'x11-close-window');
  for (const id of stdout.split('\n').filter(Boolean)) {
    await run(tool, [id], { env });
  }
}

// Closes the main window like a user and expects the program to exit normally.
export async function closeMainWindowAndWait(display, { host, page }) {
  try {
    page?.close();
    await closeWindow(display, 'Vellicor Panel');
    const { code } = await host.waitForExit();
    if (code !== 0) throw new Error(`the program exited with ${code}\n${host.describe()}`);
  } finally {
    await host.kill();
  }
}
