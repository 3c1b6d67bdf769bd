#!/usr/bin/env python3
"""drop_wasm_exports.py MODULE.wasm NAME...: removes the named exports from the module, in place.

The toolchain always exports the function table; the module's interface has no use for it, and the
loader only keeps a reference to it. Fails when a named export is missing, so a toolchain change
that renames one shows at build time.
"""
import sys

EXPORT_SECTION = 7


def read_leb(data, at):
    value, shift = 0, 0
    while True:
        byte = data[at]
        at += 1
        value |= (byte & 0x7F) << shift
        shift += 7
        if byte < 0x80:
            return value, at


def leb(value):
    out = bytearray()
    while True:
        byte = value & 0x7F
        value >>= 7
        if value:
            out.append(byte | 0x80)
        else:
            out.append(byte)
            return bytes(out)


def rewrite_exports(body, drop):
    count, at = read_leb(body, 0)
    kept = []
    seen = set()
    for _ in range(count):
        start = at
        length, at = read_leb(body, at)
        name = body[at:at + length].decode('utf-8')
        at += length + 1  # the name, then the export kind
        _, at = read_leb(body, at)  # the index
        if name in drop:
            seen.add(name)
        else:
            kept.append(body[start:at])
    missing = sorted(set(drop) - seen)
    if missing:
        raise SystemExit('no export named ' + ', '.join(missing))
    return leb(len(kept)) + b''.join(kept)


def main():
    if len(sys.argv) < 3:
        raise SystemExit('usage: drop_wasm_exports.py MODULE.wasm NAME...')
    path, drop = sys.argv[1], set(sys.argv[2:])
    data = open(path, 'rb').read()
    if data[:4] != b'\0asm':
        raise SystemExit(path + ' is not a WebAssembly module')
    out = bytearray(data[:8])
    at = 8
    while at < len(data):
        section = data[at]
        size, body_at = read_leb(data, at + 1)
        body = data[body_at:body_at + size]
        if section == EXPORT_SECTION:
            body = rewrite_exports(body, drop)
        out += bytes([section]) + leb(len(body)) + body
        at = body_at + size
    with open(path, 'wb') as f:
        f.write(out)


if __name__ == '__main__':
    main()
