#!/usr/bin/env bash
# Peak heap of a scripted listing, measured with valgrind's massif: a 316-record database and
# a 30,000-record file (damaged by its count, listed whole) must peak at the same heap, since
# the listing holds one record at a time.
#   bench/dir_memory.sh [path/to/equipdb]
set -euo pipefail
bin=$(realpath "${1:-build/equipdb}")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

peak() {  # records
    python3 - "$1" <<'PY'
import struct, sys
k = int(sys.argv[1])
rec = lambda n: struct.pack('<h10s11f7f20s', n & 0x7fff, b'T', *([1.0] * 11), *([2.0] * 7), b'P')
with open('db', 'wb') as f:
    f.write(struct.pack('<h', min(k, 32767)))
    for n in range(1, k + 1):
        f.write(rec(n))
# title key, open, "ok" key, "dir", a key per record and one for the damage notice, then Esc
with open('script', 'wb') as f:
    f.write(b'k2 db\nk' + b'\x1b[B' * 4 + b'\r' + b'k' * (k + 1) + b'\x1b')
PY
    valgrind --tool=massif --massif-out-file=massif.out "$bin" < script > /dev/null 2>&1 || true
    grep -o 'mem_heap_B=[0-9]*' massif.out | cut -d= -f2 | sort -n | tail -1
}

a=$(peak 316)
b=$(peak 30000)
echo "peak heap, listing of 316 records:    $a bytes"
echo "peak heap, listing of 30,000 records: $b bytes"
[ "$a" = "$b" ] && echo "same" || { echo "DIFFERENT"; exit 1; }
