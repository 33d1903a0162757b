#!/usr/bin/env python3
"""Packs a game folder into one native resource pack (".pck").

    make_pack.py GAME_DIR OUT.pck [--skip GLOB ...]

Every file under GAME_DIR goes in as "res://" followed by its path inside the
folder, in sorted order, except hidden files and folders and those matching a
--skip pattern (matched against the path inside the folder and against the
file name). The engine runs the pack with "-main_pack OUT.pck", or finds it
as "data.pck" beside the game.

Layout (little-endian), as the engine's pack reader reads it:

    "OVPC", format version 0, engine major 2, minor 0, revision 0,
    16 reserved 32-bit words, the entry count, then per entry the path's
    byte length, the UTF-8 path, the 64-bit offset of the file's bytes from
    the start of the pack, their 64-bit size and the 16-byte MD5 of the
    bytes; then the files' bytes one after another.
"""
import argparse
import fnmatch
import hashlib
import os
import struct
import sys

MAGIC = b"OVPC"
FORMAT_VERSION = 0
ENGINE_VERSION = (2, 0, 0)


def collect(root, skips):
    found = []
    for folder, dirs, files in os.walk(root):
        dirs[:] = sorted(d for d in dirs if not d.startswith("."))
        for name in files:
            if name.startswith("."):
                continue
            rel = os.path.relpath(os.path.join(folder, name), root).replace(os.sep, "/")
            if any(fnmatch.fnmatch(rel, p) or fnmatch.fnmatch(name, p) for p in skips):
                continue
            found.append(rel)
    return sorted(found)


def build(root, rels):
    header = MAGIC + struct.pack("<4I", FORMAT_VERSION, *ENGINE_VERSION) + b"\0" * 64
    header += struct.pack("<i", len(rels))
    blobs = []
    for rel in rels:
        with open(os.path.join(root, rel), "rb") as f:
            blobs.append(f.read())
    paths = [("res://" + rel).encode("utf-8") for rel in rels]
    table_size = sum(4 + len(p) + 8 + 8 + 16 for p in paths)
    offset = len(header) + table_size
    table = b""
    for path, data in zip(paths, blobs):
        table += struct.pack("<i", len(path)) + path
        table += struct.pack("<QQ", offset, len(data)) + hashlib.md5(data).digest()
        offset += len(data)
    return header + table + b"".join(blobs)


def main():
    parser = argparse.ArgumentParser(description="Packs a game folder into a native resource pack.")
    parser.add_argument("game_dir")
    parser.add_argument("out")
    parser.add_argument("--skip", action="append", default=[], metavar="GLOB",
                        help="leave out files matching GLOB (repeatable)")
    args = parser.parse_args()
    if not os.path.isfile(os.path.join(args.game_dir, "engine.cfg")):
        sys.exit("make_pack: %s has no engine.cfg" % args.game_dir)
    rels = collect(args.game_dir, args.skip)
    data = build(args.game_dir, rels)
    # Written beside the target and renamed: a build never sees half a pack.
    tmp = args.out + ".tmp"
    with open(tmp, "wb") as f:
        f.write(data)
    os.replace(tmp, args.out)


if __name__ == "__main__":
    main()
