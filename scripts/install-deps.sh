#!/usr/bin/env bash
# Installs the Debian packages that building and testing Orvane need.
# Idempotent: asks dpkg first and touches apt only when something is missing.
set -euo pipefail

packages=(
  # build
  cmake ninja-build g++ ccache pkg-config
  # tests, benchmarks, fuzzing
  googletest libgtest-dev libgmock-dev libbenchmark-dev clang libclang-rt-14-dev
  # the fuzz build links with lld
  lld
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
  # benchmark-only: the 2D physics step's second reference (Chipmunk 7)
  libchipmunk-dev
  # benchmark-only: the audio mixer's reference (OpenAL Soft's loopback device)
  libopenal-dev
  # benchmark-only: the stream rate converter's references (libsamplerate,
  # libsoxr) and the 64-voice mix beside SDL_mixer
  libsamplerate0-dev libsoxr-dev libsdl2-mixer-dev
  # packs and compressed files: zlib, zip archives, AES-256 for encrypted files
  zlib1g-dev libminizip-dev libssl-dev
  # pack tests: archives made and checked with the standard tools
  zip unzip openssl
  # translation tests: PO fixtures checked with msgfmt --check
  gettext
  # platform: X11 window, GL context, sound
  libx11-dev libxinerama-dev libxcursor-dev libgl-dev libglx-dev libgl1-mesa-dri libglew-dev libasound2-dev
  # TLS stream
  libssl-dev
  # network tests: the TLS server and test CA (openssl), the HTTP server (python3)
  openssl python3
  # benchmark-only: the HTTP download reference
  libcurl4-openssl-dev
  # benchmark-only: the XML pull parser and XML resource reference
  libxml2-dev
  # benchmark-only: the curve flattening reference
  libcairo2-dev
  # Speex (with Ogg) and Musepack music streams
  libspeex-dev libogg-dev libmpcdec-dev
  # stream tests: fixtures encoded and reference decodes (speexenc/speexdec,
  # mpcenc/mpcdec)
  speex musepack-tools
  # image codecs
  libpng-dev libjpeg62-turbo-dev libwebp-dev android-libetc1-dev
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
  # compressed music streams: the Ogg Vorbis and Opus decoders
  libvorbis-dev libopusfile-dev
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
  # platform tests: a virtual X server, a window manager, input injection,
  # the alert's message program (x11-utils) and the user-directory program
  xvfb xauth xdotool openbox wmctrl x11-utils xdg-user-dirs
  # GUI process tests: the X clipboard set and read from outside the engine
  xclip
  # GUI process tests: the cursor theme the engine loads its shapes from (the
  # "default" theme falls back to these), and XFixes to read the cursor the X
  # server shows
  xcursor-themes libxfixes-dev
)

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
echo "install-deps: installing ${missing[*]}"
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
