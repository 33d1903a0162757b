#!/usr/bin/env python3
# Writes tests/unity_groups.cmake: the test files of each test executable put
# in batches of up to eight that declare no file-local name twice, so that a
# batch compiles as one file would (see tests/CMakeLists.txt).
#
#   cmake -G Ninja -S . -B build/batches -DCMAKE_BUILD_TYPE=Sanitize \
#       -DORVANE_TESTS=ON -DCMAKE_UNITY_BUILD=OFF
#   cmake --build build/batches --target core_tests servers_tests ...
#   python3 scripts/make_test_batches.py build/batches [KEEP...] > tests/unity_groups.cmake
#
# KEEP: paths under tests/ (files or folders) whose files stay out of every
# batch, such as files other branches are changing, whose new names could
# clash with a batch they would join.
#
# It reads the test objects of a build that compiled them one by one (their
# local symbols), the sources (the names they declare at file scope) and
# ninja's header lists. A file is left out of every batch (compiled alone) when
# it defines a macro it does not undefine, has a using-directive, includes a
# system header full of plain-word macros (X11, ALSA, PCRE2), or declares for
# itself a name some header declares: each of these would change what the
# files after it in a batch mean. A file added later and not named here is
# compiled alone too.
import collections
import json
import os
import re
import subprocess
import sys

build = os.path.abspath(sys.argv[1])
root = os.path.abspath(os.path.join(os.path.dirname(__file__), '..'))
keep = [os.path.join(root, k) for k in sys.argv[2:]]
BATCH = 8

per_exe = collections.defaultdict(list)
for e in json.load(open(os.path.join(build, 'compile_commands.json'))):
    f = e['file']
    m = re.search(r' -o (\S+)', e['command'])
    exe = re.search(r'/(\w+_tests)\.dir/', m.group(1)) if m else None
    if not exe or not f.startswith(root + '/tests/') or '/tests/support/' in f:
        continue
    if not os.path.basename(f).startswith('test_') or any(f == k or f.startswith(k.rstrip('/') + '/') for k in keep):
        continue
    per_exe[exe.group(1)].append((f, os.path.normpath(os.path.join(e['directory'], m.group(1)))))

COMPILER_MADE = re.compile(r'^(_GLOBAL__|__static_initialization|__asan|__ubsan|\.|_sub_|__tcf|_Z)')


def symbol_names(obj):
    names = set()
    out = subprocess.run(['nm', '-C', obj], capture_output=True, text=True).stdout
    for line in out.splitlines():
        p = line.split(' ', 2)
        if len(p) < 3:
            continue
        kind, name = p[1], p[2]
        names.update(re.findall(r'\(anonymous namespace\)::(\w+)', name))
        if kind in 'tdbr' and '(anonymous namespace)' not in name and '::' not in name.split('(')[0]:
            base = re.sub(r'\..*', '', re.sub(r'\(.*', '', name).strip())
            if re.match(r'^[A-Za-z_]\w*$', base) and not COMPILER_MADE.match(base):
                names.add(base)
    return names


# Declarations at file scope; the code is formatted without indentation
# inside namespaces, so they start in the first column.
DECLARATIONS = [
    re.compile(r'^(?:struct|class|union|enum(?:\s+class)?)\s+(\w+)'),
    re.compile(r'^using\s+(\w+)\s*='),
    re.compile(r'^typedef\b.*?\b(\w+)\s*;'),
    re.compile(r'^#define\s+(\w+)'),
    re.compile(r'^(?:static\s+|inline\s+|constexpr\s+|const\s+|unsigned\s+|signed\s+)*'
               r'[A-Za-z_][\w:<>,\s\*&]*?[\s\*&](\w+)\s*(?:\(|=|\[|\{|;)'),
]
NOT_NAMES = {'if', 'for', 'while', 'return', 'switch', 'operator'}
SKIPPED_LINES = ('TEST', 'INSTANTIATE', 'namespace', 'extern', 'template', 'public', 'private', 'protected')


def declared_names(path):
    names = set()
    for line in open(path, errors='replace'):
        if not line or (line[0] in ' \t}/#' and not line.startswith('#define')):
            continue
        if line.startswith(SKIPPED_LINES):
            continue
        for r in DECLARATIONS:
            m = r.match(line)
            if m and m.group(1) not in NOT_NAMES:
                names.add(m.group(1))
                break
    return names


header_names = set()
for top in ('core', 'servers', 'drivers', 'scene', 'modules', 'main', 'platform', 'tests'):
    for folder, _, files in os.walk(os.path.join(root, top)):
        for h in files:
            if h.endswith('.h'):
                header_names |= declared_names(os.path.join(folder, h))

macro_heavy = set()
current = None
deps = subprocess.run(['ninja', '-C', build, '-t', 'deps'], capture_output=True, text=True).stdout
for line in deps.splitlines():
    if not line.startswith(' ') and ':' in line:
        current = os.path.normpath(os.path.join(build, line.split(':')[0]))
    elif current and re.search(r'/X11/|alsa/asoundlib|/pcre2\.h', line):
        macro_heavy.add(current)

print('# Written by scripts/make_test_batches.py: batches of test files that')
print('# declare no file-local name twice (see tests/CMakeLists.txt). A file not')
print('# named here is compiled alone.')
for exe in sorted(per_exe):
    batches = []
    for f, obj in sorted(per_exe[exe]):
        text = open(f, errors='replace').read()
        undefined = set(re.findall(r'^#undef\s+(\w+)', text, re.M))
        if re.search(r'^using namespace', text, re.M) or obj in macro_heavy or \
                any(d not in undefined for d in re.findall(r'^#define\s+(\w+)', text, re.M)):
            continue
        own = declared_names(f)
        if own & header_names:
            continue
        words = set(re.findall(r'\w+', text))
        names = own | {n for n in symbol_names(obj) if n in words}
        folder = os.path.dirname(f)
        for b in sorted(batches, key=lambda b: b['folder'] != folder):
            if len(b['files']) < BATCH and not (b['names'] & names):
                b['files'].append(f)
                b['names'] |= names
                break
        else:
            batches.append({'folder': folder, 'files': [f], 'names': set(names)})
    area = exe[:-len('_tests')]
    for i, b in enumerate(bt for bt in batches if len(bt['files']) > 1):
        print(f'orvane_test_batch({exe} {area}_{i}')
        for f in b['files']:
            print(f'  {os.path.relpath(f, root)}')
        print(')')
