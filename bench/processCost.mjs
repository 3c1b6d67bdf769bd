// What a running program costs, read from /proc: the CPU time of the program and every process
// below it, by kind (the program's own, the web engine's renderers, its utility processes), and
// their proportional memory (PSS).
//
//   const before = processTimes(pid);
//   ... 20 s ...
//   const cost = cpuShares(before, processTimes(pid), 20);   // { program: 4.1, renderer: 3.2, ... } in % of one core
import { readFileSync, readdirSync } from 'node:fs';
import { execFileSync } from 'node:child_process';

const ticksPerSecond = Number(execFileSync('getconf', ['CLK_TCK'], { encoding: 'utf8' }).trim());

function readOr(file, fallback) {
  try {
    return readFileSync(file, 'utf8');
  } catch {
    return fallback;  // the process ended meanwhile
  }
}

/** Fields after the command name of /proc/PID/stat (the name may hold blanks and parentheses). */
function statFields(pid) {
  const text = readOr(`/proc/${pid}/stat`, '');
  return text === '' ? null : text.slice(text.lastIndexOf(')') + 2).split(' ');
}

/** `root` and every process below it, each with its parent: [[pid, parent]]. */
function processTreeWithParents(root) {
  const children = new Map();
  for (const name of readdirSync('/proc')) {
    if (!/^\d+$/.test(name)) continue;
    const fields = statFields(name);
    if (!fields) continue;
    const parent = Number(fields[1]);
    if (!children.has(parent)) children.set(parent, []);
    children.get(parent).push(Number(name));
  }
  const tree = [];
  const visit = (pid, parent) => {
    tree.push([pid, parent]);
    for (const child of children.get(pid) ?? []) visit(child, pid);
  };
  visit(root, 0);
  return tree;
}

/** `root` and every process below it. */
export function processTree(root) {
  return processTreeWithParents(root).map(([pid]) => pid);
}

const commandLine = (pid) => readOr(`/proc/${pid}/cmdline`, '').split('\0');
const switchValue = (args, name) => args.find((a) => a.startsWith(`--${name}=`))?.slice(name.length + 3);

/**
 * The program's own process, or the web engine's process type ("renderer", "utility audio",
 * "zygote", ...). A renderer is forked from a zygote and keeps its command line.
 */
export function processKind(pid, parent, root) {
  if (pid === root) return 'program';
  const args = commandLine(pid);
  const type = switchValue(args, 'type');
  if (type === 'zygote' && switchValue(commandLine(parent), 'type') === 'zygote') return 'renderer';
  if (type === 'utility') return `utility ${(switchValue(args, 'utility-sub-type') ?? '').replace(/\.mojom\..*$/, '')}`.trim();
  return type ?? 'other';
}

/** CPU ticks (user + system) and the kind of every process of the tree: Map pid -> { kind, ticks }. */
export function processTimes(root) {
  const times = new Map();
  for (const [pid, parent] of processTreeWithParents(root)) {
    const fields = statFields(pid);
    if (!fields) continue;
    times.set(pid, { kind: processKind(pid, parent, root), ticks: Number(fields[11]) + Number(fields[12]) });
  }
  return times;
}

/**
 * % of one core by kind between two readings `seconds` apart, with "all" the sum; a process that
 * started between them counts from zero, one that ended is left out.
 */
export function cpuShares(before, after, seconds) {
  const shares = { all: 0 };
  for (const [pid, { kind, ticks }] of after) {
    const used = ticks - (before.get(pid)?.ticks ?? 0);
    const share = (100 * used) / ticksPerSecond / seconds;
    shares[kind] = (shares[kind] ?? 0) + share;
    shares.all += share;
  }
  return shares;
}

/** The proportional set size of the whole tree, in MB. */
export function treePss(root) {
  let kb = 0;
  for (const pid of processTree(root)) {
    const line = readOr(`/proc/${pid}/smaps_rollup`, '').split('\n').find((l) => l.startsWith('Pss:'));
    if (line) kb += Number(line.split(/\s+/)[1]);
  }
  return kb / 1024;
}
