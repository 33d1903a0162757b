#!/usr/bin/env python3
"""Keeps the folder maps (README.md in core/, scene/, servers/, drivers/,
modules/ and their larger subfolders) in step with the build lists.

    check_folder_maps.py ROOT SOURCES_FILE AREA...

SOURCES_FILE holds one absolute path a line: every source file the engine
libraries are built from (tests/CMakeLists.txt writes it from the targets'
source lists). A source file belongs to the map nearest above it, up to its
area's folder; it fails when that map does not name it, or when no map covers
it. Every file a map names must exist: a name is resolved in the map's
folder, then in the folder its section's heading names, then from the source
root.

What a map names (the words between backticks):
  - the first cell of a table row: a file (`ustring.h/.cpp` names ustring.h
    and ustring.cpp), a folder (`math/`) or several (`map.h`, `set.h`);
  - elsewhere, a word with a file's extension or a trailing slash;
  - in a section whose heading names a folder (## `os/`: ...), a bare
    lowercase word names the files of that stem there (`thread` names
    os/thread.h and os/thread.cpp; `memory_pool_*` every such pair).
"""

import fnmatch
import os
import re
import sys

EXTENSIONS = ('.h', '.cpp', '.inc', '.glsl', '.py', '.txt', '.cmake', '.md', '.png', '.ttf')
TICKED = re.compile(r'`([^`]+)`')
STEM = re.compile(r'^[a-z0-9_*]+$')
FILE_WORD = re.compile(r'^[A-Za-z0-9_.*/-]+$')


def expand(word):
    """`a.h/.cpp` -> a.h, a.cpp; otherwise the word itself."""
    m = re.match(r'^(.*)\.([a-z]+)/\.([a-z]+)$', word)
    if m:
        return [m.group(1) + '.' + m.group(2), m.group(1) + '.' + m.group(3)]
    return [word]


def looks_like_file(word):
    return FILE_WORD.match(word) and not word.startswith('.') and (word.endswith('/') or word.endswith(EXTENSIONS) or '/.' in word)


def names_of(map_path):
    """(line number, word, section folder or None, is a bare stem) for every
    file name the map holds."""
    out = []
    section = None
    with open(map_path, encoding='utf-8') as f:
        for number, line in enumerate(f, 1):
            if line.startswith('#'):
                section = None
                m = re.match(r'^#+\s*`([^`]+/)`', line)
                if m:
                    section = m.group(1)
                continue
            cells = None
            if line.lstrip().startswith('|'):
                cells = line.strip().strip('|').split('|')
                if cells and re.match(r'^\s*-+\s*$', cells[0]):
                    continue
            if cells:
                for word in TICKED.findall(cells[0]):
                    out.append((number, word, section, False))
                rest = '|'.join(cells[1:])
            else:
                rest = line
            for word in TICKED.findall(rest):
                if looks_like_file(word):
                    out.append((number, word, section, False))
                elif section and STEM.match(word):
                    out.append((number, word, section, True))
    return out


def matches(base, part, stem):
    """The files or the folder under base that one part of a name stands for."""
    path = os.path.normpath(os.path.join(base, part))
    if part.endswith('/'):
        return [path] if os.path.isdir(path) else []
    parent, leaf = os.path.split(path)
    if stem:
        leaf += '.*'
    if not os.path.isdir(parent):
        return []
    return [os.path.join(parent, n) for n in os.listdir(parent) if fnmatch.fnmatchcase(n, leaf)]


def resolve(root, folder, section, word, stem):
    """The files (absolute paths) a name stands for, all its parts found in
    one place; empty when there is none. A folder stands for itself."""
    bases = ([os.path.join(folder, section)] if section else []) + [folder, root]
    for base in bases:
        hits = [matches(base, part, stem) for part in expand(word)]
        if all(hits):
            return [h for part in hits for h in part]
    return []


def main(argv):
    if len(argv) < 4:
        print(__doc__)
        return 2
    root = os.path.abspath(argv[1])
    with open(argv[2], encoding='utf-8') as f:
        sources = sorted({os.path.normpath(line.strip()) for line in f if line.strip()})
    areas = argv[3:]
    rel = lambda p: os.path.relpath(p, root)

    maps = {}
    for area in areas:
        for dirpath, dirnames, filenames in os.walk(os.path.join(root, area)):
            dirnames.sort()
            if 'README.md' in filenames:
                maps[dirpath] = os.path.join(dirpath, 'README.md')

    failures = []
    named = {}  # map folder -> files it names
    for folder, map_path in sorted(maps.items()):
        files = set()
        for number, word, section, stem in names_of(map_path):
            hits = resolve(root, folder, section, word, stem)
            if not hits:
                failures.append(f'{rel(map_path)}:{number}: names `{word}`, which is not in {rel(folder)}/')
            files.update(os.path.normpath(h) for h in hits)
        named[folder] = files

    for source in sources:
        area = next((a for a in areas if source.startswith(os.path.join(root, a) + os.sep)), None)
        if area is None:
            continue
        folder = os.path.dirname(source)
        top = os.path.join(root, area)
        while folder not in maps and folder != top:
            folder = os.path.dirname(folder)
        if folder not in maps:
            failures.append(f'{rel(source)} is in a build list, but {area}/ has no README.md to map it')
        elif source not in named[folder]:
            failures.append(f'{rel(source)} is in a build list, but {rel(maps[folder])} does not name it')

    for line in failures:
        print(line)
    if failures:
        print(f'{len(failures)} mismatch(es) between the folder maps and the build lists')
        return 1
    print(f'{len(maps)} maps agree with {len(sources)} source files')
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))
