// A loopback HTTP server for the updater tests. Routes are read from
// <root>/routes.json on every request: {"/path": {"status": 200,
// "file": "name", "length": "exact" | "none", "chunk_size": 1000,
// "gate": "name"}}. With a gate, the rest of the body follows its first piece
// only once <root>/<gate> exists. Every request is appended to
// <root>/requests.jsonl. Prints the port.
import { createServer } from 'node:http';
import { appendFileSync, existsSync, readFileSync } from 'node:fs';
import { join } from 'node:path';

const root = process.argv[2];

function routes() {
  try {
    return JSON.parse(readFileSync(join(root, 'routes.json'), 'utf8'));
  } catch {
    return {};
  }
}

function writeInChunks(res, bytes, size, gate) {
  let offset = 0;
  const next = () => {
    if (offset >= bytes.length) return res.end();
    if (offset > 0 && gate && !existsSync(gate)) return setTimeout(next, 5);
    res.write(bytes.subarray(offset, offset + size));
    offset += size;
    // Yield between pieces so they travel as separate reads.
    setTimeout(next, 2);
  };
  next();
}

const server = createServer((req, res) => {
  appendFileSync(join(root, 'requests.jsonl'),
    JSON.stringify({ method: req.method, url: req.url, headers: req.headers }) + '\n');
  const route = routes()[req.url];
  if (!route) {
    res.writeHead(404, 'Not Found', { 'Content-Type': 'text/plain' });
    return res.end('no such file');
  }
  const bytes = route.file ? readFileSync(join(root, route.file)) : Buffer.alloc(0);
  const headers = { 'Content-Type': route.type ?? 'application/octet-stream' };
  if (route.length !== 'none') headers['Content-Length'] = String(bytes.length);
  res.writeHead(route.status ?? 200, headers);
  if (route.status === 204) return res.end();
  writeInChunks(res, bytes, route.chunk_size ?? 65536, route.gate && join(root, route.gate));
});

server.listen(0, '127.0.0.1', () => {
  process.stdout.write(`${server.address().port}\n`);
});
