#!/usr/bin/env python3
"""Writes the large-dictionary seeds of the fuzz targets whose parsers build
dictionaries: one value holding thousands of keys, each file just under the
64 KB that run-fuzz.sh gives those targets. A parser whose cost per key grows
with the keys already stored (a table copied on every write) runs past the
fuzz timeout on these seeds instead of passing unnoticed.

    python3 scripts/make_dictionary_seeds.py      # from the repository root
"""
import os
import struct

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "fuzz", "corpus")
LIMIT = 64 * 1024


def u32(n):
    return struct.pack("<I", n)


def text_dictionary(pairs_fmt, budget):
    """'{' + pairs + '}' with as many keys as fit in budget bytes."""
    parts = []
    size = 2
    i = 0
    while True:
        p = pairs_fmt(i)
        if size + len(p) + 2 > budget:
            break
        parts.append(p)
        size += len(p) + 2
        i += 1
    return "{" + ", ".join(parts) + "}"


def binary_dictionary(count):
    """The Variant binary form of a non-shared dictionary of count int pairs."""
    out = u32(20) + u32(count)
    for i in range(count):
        out += u32(2) + u32(i) + u32(2) + u32(i * 3)
    return out


def write(target, name, data):
    if isinstance(data, str):
        data = data.encode()
    assert len(data) <= LIMIT, (target, name, len(data))
    with open(os.path.join(ROOT, target, name), "wb") as f:
        f.write(data)


def main():
    # JSON: {"k0":0, "k1":1, ...}
    write("json", "large_object", text_dictionary(lambda i: '"k%d":%d' % (i, i), LIMIT))

    # Binary form: 4,000 pairs take 64,008 bytes.
    blob = binary_dictionary(4000)
    write("decode_variant", "large_dictionary", blob)
    write("packet_peer_get_var", "large_dictionary", blob)

    # Settings and configuration text: one key whose value is the dictionary.
    value = text_dictionary(lambda i: '"k%d":%d' % (i, i), LIMIT - 64)
    write("settings_load_text", "large_dictionary.cfg", "[application]\n\nbig=" + value + "\n")
    write("config_file", "large_dictionary.cfg", "[section]\n\nbig=" + value + "\n")

    # Binary settings: "ECFG", the entry count, then per entry the key's
    # length and bytes and the value's length and bytes.
    key = b"application/big"
    blob = binary_dictionary(3990)
    write("settings_load_binary", "large_dictionary.cfb", b"ECFG" + u32(1) + u32(len(key)) + key + u32(len(blob)) + blob)


if __name__ == "__main__":
    main()
