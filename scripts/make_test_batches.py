#!/usr/bin/env python3
# Writes tests/unity_groups.cmake and fuzz/fuzz_groups.cmake: the test files
# of each test executable, and the fuzz targets, put in batches of up to
# eight files that can be compiled as one file would be (see
# tests/CMakeLists.txt and fuzz/CMakeLists.txt).
#
#   cmake -G Ninja -S . -B build/batches -DCMAKE_BUILD_TYPE=Sanitize \
#       -DORVANE_TESTS=ON -DCMAKE_UNITY_BUILD=OFF
#   ninja -C build/batches $(ninja -C build/batches -t targets all | \
#       grep -oE '^(tests|fuzz)/[^:]*\.o')
#   python3 scripts/make_test_batches.py build/batches [KEEP...]
#
# KEEP: paths under tests/ or fuzz/ (files or folders) whose files stay out
# of every batch.
#
# It reads a build that compiled these files one by one: their objects (the
# names they define), their compile commands (the macros each leaves
# defined, from the preprocessor) and ninja's header lists. In a batch a
# file sees what the files before it declared, defined and included, so two
# files share a batch only when neither can change what the other means:
# - no name a file declares or defines at file scope (static or in an
#   anonymous namespace too) and no macro it leaves defined (its own or a
#   header's, X11's plain-word ones say) is an identifier of the other
#   file's code or of a header only the other includes (a clash stops the
#   build; an added overload or a macro would not);
# - no name a header of the project only one of them includes defines is
#   defined by the other or a header only the other includes, unless a
#   header both include declares it (then it is the same thing);
# - both have the same using-directives at file scope (none, mostly).
# A file added later and not named in the written files is compiled alone.
import collections
import json
import os
import re
import shlex
import subprocess
import sys
from concurrent.futures import ThreadPoolExecutor

build = os.path.abspath(sys.argv[1])
root = os.path.abspath(os.path.join(os.path.dirname(__file__), '..'))
keep = [os.path.join(root, k) for k in sys.argv[2:]]
BATCH = 8

files = []  # dicts: group (executable or 'fuzz'), src, obj, command, directory
for e in json.load(open(os.path.join(build, 'compile_commands.json'))):
    f = e['file']
    m = re.search(r' -o (\S+)', e['command'])
    if not m or any(f == k or f.startswith(k.rstrip('/') + '/') for k in keep):
        continue
    exe = re.search(r'/(\w+_tests)\.dir/', m.group(1))
    base = os.path.basename(f)
    if exe and f.startswith(root + '/tests/') and '/tests/support/' not in f and base.startswith('test_'):
        group = exe.group(1)
    elif '/orvane_fuzz.dir/' in m.group(1) and f.startswith(root + '/fuzz/fuzz_') and base != 'fuzz_main.cpp':
        group = 'fuzz'
    else:
        continue
    files.append({'group': group, 'src': f, 'command': e['command'], 'directory': e['directory'],
                  'obj': os.path.normpath(os.path.join(e['directory'], m.group(1)))})

COMPILER_MADE = re.compile(r'^(_GLOBAL__|__static_initialization|__asan|__ubsan|\.|_sub_|__tcf|_Z|orvane_fuzz_)')


def symbol_names(obj):
    names = set()
    out = subprocess.run(['nm', '-C', obj], capture_output=True, text=True).stdout
    for line in out.splitlines():
        p = line.split(' ', 2)
        if len(p) < 3:
            continue
        kind, name = p[1], p[2]
        names.update(re.findall(r'\(anonymous namespace\)::(\w+)', name))
        if kind in 'tdbrTDBR' and '(anonymous namespace)' not in name and '::' not in name.split('(')[0]:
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
SKIPPED_LINES = ('TEST', 'INSTANTIATE', 'namespace', 'using namespace', 'extern', 'template', 'public', 'private', 'protected')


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


# The identifiers of a file's code: not of its comments or string literals,
# nor, in a system header, of its preprocessor lines (which test for the
# system's own macros in every order they can come in).
CODE = re.compile(r'//[^\n]*|/\*.*?\*/|"(?:\\.|[^"\\\n])*"|\'(?:\\.|[^\'\\\n])*\'', re.S)
_words = {}


def words_of(path):
    if path not in _words:
        try:
            text = CODE.sub(' ', open(path, errors='replace').read())
        except OSError:
            text = ''
        if not path.startswith(root + '/'):
            text = re.sub(r'^\s*#.*(?:\\\n.*)*', ' ', text, flags=re.M)
        _words[path] = frozenset(re.findall(r'[A-Za-z_]\w*', text))
    return _words[path]


# The macros defined once the preprocessor has read the file (or, for the
# base of its executable, only what every file of it starts with).
def macros(entry, source=None):
    args = shlex.split(entry['command'])
    while args and not re.search(r'(c\+\+|g\+\+|clang\+\+)$', args[0]):
        args.pop(0)
    out, i = [], 0
    while i < len(args):
        a = args[i]
        if a in ('-o', '-MF', '-MT', '-MQ'):
            i += 2
            continue
        if a == '-c':
            i += 2
            continue
        if a not in ('-MD', '-MMD', '-Winvalid-pch'):
            out.append(a)
        i += 1
    out += ['-E', '-dM'] + (['-x', 'c++', '/dev/null'] if source is None else [source])
    r = subprocess.run(out, cwd=entry['directory'], capture_output=True, text=True, errors='replace')
    return {m.group(1) for m in re.finditer(r'^#define (\w+)', r.stdout, re.M)}


headers = collections.defaultdict(set)
current = None
deps = subprocess.run(['ninja', '-C', build, '-t', 'deps'], capture_output=True, text=True).stdout
for line in deps.splitlines():
    if not line.startswith(' ') and ':' in line:
        current = os.path.normpath(os.path.join(build, line.split(':')[0]))
    elif current and line.strip():
        headers[current].add(os.path.normpath(os.path.join(build, line.strip())))

first_of_group = {}
for f in files:
    first_of_group.setdefault(f['group'], f)
with ThreadPoolExecutor(max_workers=os.cpu_count()) as pool:
    base_macros = dict(zip(first_of_group, pool.map(macros, first_of_group.values())))
    for f, m in zip(files, pool.map(lambda f: macros(f, f['src']), files)):
        f['macros'] = m - base_macros[f['group']]
    for f, n in zip(files, pool.map(lambda f: symbol_names(f['obj']), files)):
        f['symbols'] = n

for f in files:
    text = open(f['src'], errors='replace').read()
    f['words'] = words_of(f['src'])
    f['names'] = declared_names(f['src']) | (f['symbols'] & f['words'])
    f['using'] = frozenset(re.findall(r'^using namespace\s+([\w:]+)', text, re.M))
    f['headers'] = headers.get(f['obj'], set()) - {f['src']}
    f['pch'] = ' -include ' in f['command'] and 'cmake_pch' in f['command']


_declared = {}
_defined = {}
declared_in = collections.defaultdict(set)
FORWARD = re.compile(r'^(?:class|struct|union)\s+(\w+)\s*;', re.M)


def header_names(path):
    # What a header of the project declares, and what it defines (all but
    # the classes it only declares ahead).
    if path not in _declared:
        declared = frozenset(declared_names(path)) if path.startswith(root + '/') else frozenset()
        ahead = set(FORWARD.findall(open(path, errors='replace').read())) if declared else set()
        _declared[path] = declared
        _defined[path] = declared - ahead
        for n in declared:
            declared_in[n].add(path)
    return _declared[path]


def changes(a, b):
    # Whether a, read first, can change what b means: what a declares and
    # the macros it leaves defined, against the code of b and of the headers
    # only b includes; and what the project's headers only a includes define
    # against what b and the headers only b includes define (unless a header
    # both include declares it: then it is the same thing).
    seen = set(b['words'])
    b_defines = set(b['names'])
    for h in b['headers'] - a['headers']:
        seen |= words_of(h)
        header_names(h)
        b_defines |= _defined[h]
    if (a['names'] | (a['macros'] - b['macros'])) & seen:
        return True
    shared = a['headers'] & b['headers']
    for h in a['headers'] - b['headers']:
        header_names(h)
        for n in _defined[h] & b_defines:
            if not declared_in[n] & shared:
                return True
    return False


for f in files:
    for h in f['headers']:
        header_names(h)


def fits(a, b):
    return a['using'] == b['using'] and a['pch'] == b['pch'] and not changes(a, b) and not changes(b, a)


groups = collections.defaultdict(list)
for f in sorted(files, key=lambda f: f['src']):
    groups[f['group']].append(f)
batches_of = {}
for group, members in groups.items():
    # The files that fit with fewest others first, while batches have room.
    partners = {f['src']: sum(1 for g in members if g is not f and fits(f, g)) for f in members}
    batches = []
    for f in sorted(members, key=lambda f: (partners[f['src']], f['src'])):
        folder = os.path.dirname(f['src'])
        for b in sorted(batches, key=lambda b: b['folder'] != folder):
            if len(b['files']) < BATCH and all(fits(f, g) for g in b['files']):
                b['files'].append(f)
                break
        else:
            batches.append({'folder': folder, 'files': [f]})
    batches_of[group] = sorted((sorted(b['files'], key=lambda f: f['src']) for b in batches if len(b['files']) > 1),
                               key=lambda b: b[0]['src'])

with open(os.path.join(root, 'tests', 'unity_groups.cmake'), 'w') as out:
    out.write('# Written by scripts/make_test_batches.py: batches of test files that\n'
              '# cannot change what one another mean (see tests/CMakeLists.txt). A file\n'
              '# not named here is compiled alone.\n')
    for exe in sorted(g for g in batches_of if g != 'fuzz'):
        area = exe[:-len('_tests')]
        for i, b in enumerate(batches_of[exe]):
            out.write(f'orvane_test_batch({exe} {area}_{i}\n')
            for f in b:
                out.write(f'  {os.path.relpath(f["src"], root)}\n')
            out.write(')\n')

with open(os.path.join(root, 'fuzz', 'fuzz_groups.cmake'), 'w') as out:
    out.write('# Written by scripts/make_test_batches.py: batches of fuzz targets whose\n'
              '# files cannot change what one another mean (see fuzz/CMakeLists.txt).\n'
              '# A target not named here is compiled alone.\n')
    for i, b in enumerate(batches_of.get('fuzz', [])):
        names = [os.path.basename(f['src'])[len('fuzz_'):-len('.cpp')] for f in b]
        out.write(f'orvane_fuzz_batch(batch_{i}\n')
        for n in names:
            out.write(f'  {n}\n')
        out.write(')\n')

total = sum(len(v) for v in groups.values())
batched = sum(len(b) for v in batches_of.values() for b in v)
print(f'{batched} of {total} files in {sum(len(v) for v in batches_of.values())} batches')
