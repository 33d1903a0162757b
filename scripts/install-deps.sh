#!/usr/bin/env bash
# Installs the Debian packages Orvane needs, in two sets:
#   run  building and running the engine (make run), with what the headless
#        demo needs: a virtual X server, key presses and a screenshot;
#   all  the run set and every test, benchmark and fuzzing tool and outside
#        reference (make test, make bench, make fuzz, CI).
# Idempotent: asks dpkg first and touches apt only when something is missing.
# When another apt or dpkg holds the package manager's lock (a fresh machine
# running its own updates), waits for it, up to ORVANE_APT_LOCK_WAIT seconds
# (600 by default).
#   usage: scripts/install-deps.sh [run|all]     (all by default)
set -euo pipefail
cd "$(dirname "$0")"

# Building and running the engine.
run_packages=(
  # build; the demo's pack is written by a Python script
  cmake ninja-build g++ ccache pkg-config python3
  # packs and compressed files: zlib, zip archives, AES-256 for encrypted
  # files; the TLS stream
  zlib1g-dev libminizip-dev libssl-dev
  # platform: X11 window, GL context (Mesa's software renderer where there is
  # no GPU), sound
  libx11-dev libxinerama-dev libxcursor-dev libgl-dev libglx-dev libgl1-mesa-dri libglew-dev libasound2-dev
  # music streams: Speex (with Ogg), Musepack, Ogg Vorbis and Opus
  libspeex-dev libogg-dev libmpcdec-dev libvorbis-dev libopusfile-dev
  # image codecs: PNG, WebP, JPEG and the ETC1 packer
  libpng-dev libwebp-dev libjpeg-dev android-libetc1-dev
  # the headless demo (scripts/run-demo.sh): a virtual X server, key
  # presses, the screenshot
  xvfb xauth xdotool imagemagick
)

# Tests, benchmarks and fuzzing: their tools and outside references.
test_packages=(
  # tests, benchmarks, fuzzing
  googletest libgtest-dev libgmock-dev libbenchmark-dev clang libclang-rt-14-dev
  # the fuzz build links with lld
  lld
  # mesh tests and benchmarks: the vertex remap reference of SurfaceTool::index
  libmeshoptimizer-dev
  # benchmark-only: the reference of the call-by-name benchmark
  liblua5.4-dev
  # benchmark-only outside references (never linked into the engine)
  libglm-dev rapidjson-dev libqhull-dev
  # benchmark-only: the reference tree widget of the list controls benchmark
  libfltk1.3-dev
  # 2D collision tests and benchmarks: the differential reference
  libbox2d-dev
  # 3D collision tests, benchmarks and fuzzing: the differential reference
  libbullet-dev
  # benchmark-only: the 3D visual nodes' reference (Irrlicht 1.8, its OpenGL
  # driver)
  libirrlicht-dev
  # benchmark-only: the navigation benchmarks' reference (Detour)
  librecast-dev
  # benchmark-only: the 2D physics step's second reference (Chipmunk 7)
  libchipmunk-dev
  # benchmark-only: the audio mixer's reference (OpenAL Soft's loopback device)
  libopenal-dev
  # benchmark-only: the stream rate converter's references (libsamplerate,
  # libsoxr) and the 64-voice mix beside SDL_mixer
  libsamplerate0-dev libsoxr-dev libsdl2-mixer-dev
  # pack tests: archives made and checked with the standard tools
  zip unzip openssl
  # translation tests: PO fixtures checked with msgfmt --check
  gettext
  # network tests: the TLS server and test CA (openssl), the HTTP server (python3)
  openssl python3
  # benchmark-only: the HTTP download reference
  libcurl4-openssl-dev
  # benchmark-only: the XML pull parser and XML resource reference
  libxml2-dev
  # benchmark-only: the curve flattening reference
  libcairo2-dev
  # stream tests: fixtures encoded and reference decodes (speexenc/speexdec,
  # mpcenc/mpcdec)
  speex musepack-tools
  # image tests and benchmarks: golden fixtures, PNG checking, block-decode
  # and resize references (never linked into the engine)
  imagemagick netpbm webp libjpeg-turbo-progs pngcheck etc1tool libsquish-dev libstb-dev
  # the default theme's generator (scripts/make_default_theme_data.py): PIL
  # and the DejaVu fonts its glyphs are rasterised from
  python3-pil fonts-dejavu-core
  # benchmark-only: the two-level hash map reference of theme lookups
  libabsl-dev
  # benchmark-only: the quaternion slerp of the animation sampling floor
  libeigen3-dev
  # benchmark-only: the text buffer reference of the text controls
  libfltk1.3-dev
  # benchmark-only: Qt 5 widgets, the layout and pointer-search reference of
  # the GUI benchmarks (offscreen platform, never linked into the engine)
  qtbase5-dev
  # sound tests: WAV fixtures made and decoded with sox
  sox
  # benchmark-only: the lock-free queue beside the visual server's command
  # queue (moodycamel::ConcurrentQueue, headers only)
  libconcurrentqueue-dev
  # stream tests and benchmarks: their encoders and reference decoders
  # (oggenc/oggdec, opusenc/opusdec)
  vorbis-tools opus-tools
  # test-only: the tracker player's differential reference (order, row,
  # speed, tempo and pitch per tick)
  libxmp-dev
  # benchmark-only: the tracker player's second reference (libopenmpt)
  libopenmpt-dev
  # test-only: two other players' renders of the tracker's comparison songs
  # (loudness over time against ours)
  xmp openmpt123
  # test-only: real XM modules from a game's data (its sounds/*.zik files),
  # rendered per channel through the tracker player and through xmp
  powermanga-data
  # platform tests: a virtual X server, a window manager, input injection,
  # the alert's message program (x11-utils) and the user-directory program
  xvfb xauth xdotool openbox wmctrl x11-utils xdg-user-dirs
  # GUI process tests: the X clipboard set and read from outside the engine
  xclip
  # GUI process tests: the cursor theme the engine loads its shapes from (the
  # "default" theme falls back to these), and XFixes to read the cursor the X
  # server shows
  xcursor-themes libxfixes-dev
  # test-, fuzz- and benchmark-only: the regular-expression reference
  libpcre2-dev
  # benchmark-only: the 2D frame reference of scripts/beside-love.sh and
  # scripts/sprite-frames.sh (LOVE 11.4, run as its own program), and strace
  # for the heap calls sprite-frames.sh --syscalls counts
  love strace
  # benchmark-only: the Lua 5.4 program scripts/script-vs-lua.sh runs beside
  # the engine, LuaJIT, the far mark it reports beside Lua, and GNU time,
  # which gives it each program's own peak memory and page faults
  lua5.4 luajit time
)

case "${1:-all}" in
  run) packages=("${run_packages[@]}") ;;
  all) packages=("${run_packages[@]}" "${test_packages[@]}") ;;
  *) echo "usage: $0 [run|all]" >&2; exit 2 ;;
esac

missing=()
for p in "${packages[@]}"; do
  if ! dpkg -s "$p" >/dev/null 2>&1; then
    missing+=("$p")
  fi
done

[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
if [ "$(id -u)" -ne 0 ]; then
  sudo="sudo"
fi

# apt-get, run again while another package manager held a lock when it
# failed (it may have taken one just after the wait), within the bound.
. ./apt-lock.sh
locks=(/var/lib/dpkg/lock-frontend /var/lib/dpkg/lock /var/lib/apt/lists/lock /var/cache/apt/archives/lock)
deadline=$((SECONDS + ${ORVANE_APT_LOCK_WAIT:-600}))
apt_get() {
  while true; do
    wait_for_apt_locks $((deadline > SECONDS ? deadline - SECONDS : 0)) "${locks[@]}" || true
    if DEBIAN_FRONTEND=noninteractive $sudo apt-get -o DPkg::Lock::Timeout=$((deadline > SECONDS ? deadline - SECONDS : 0)) "$@"; then
      return 0
    fi
    if [ "$SECONDS" -ge "$deadline" ] || [ -z "$(apt_locks_held "${locks[@]}")" ]; then
      return 1
    fi
  done
}

echo "install-deps: installing ${missing[*]}"
apt_get update -qq
apt_get install -y -qq --no-install-recommends "${missing[@]}"
