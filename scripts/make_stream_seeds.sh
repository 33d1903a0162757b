#!/usr/bin/env bash
# Writes the seeds of the stream_speex and stream_mpc fuzz targets
# (fuzz/corpus/<name>/): short tones made by sox, encoded by speexenc and
# mpcenc, each behind the targets' five control bytes (see
# fuzz/fuzz_stream_playback.h), plus truncated and bit-flipped copies
# (the Ogg pages of a flipped Speex file get their checksums back, so the
# damage reaches the decoder). Run from the source root; commit what it
# writes.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

sox -n -r 8000 -c 1 -b 16 "$tmp/nb.wav" synth 0.7 sine 440
sox -n -r 16000 -c 1 -b 16 "$tmp/wb.wav" synth 0.5 sine 300
sox -n -r 32000 -c 1 -b 16 "$tmp/uwb.wav" synth 0.4 sine 500
speexenc "$tmp/nb.wav" "$tmp/nb.spx" 2>/dev/null
speexenc --wideband --nframes 2 "$tmp/wb.wav" "$tmp/wb.spx" 2>/dev/null
speexenc --ultra-wideband "$tmp/uwb.wav" "$tmp/uwb.spx" 2>/dev/null

sox -n -r 44100 -c 2 -b 16 "$tmp/stereo.wav" synth 0.25 sine 440 sine 660
sox -n -r 32000 -c 1 -b 16 "$tmp/mono.wav" synth 0.3 sine 440
mpcenc --silent --overwrite --quality 2 "$tmp/stereo.wav" "$tmp/stereo.mpc"
mpcenc --silent --overwrite --quality 2 "$tmp/mono.wav" "$tmp/mono.mpc"

python3 - "$tmp" "$root/fuzz/corpus" <<'PY'
import os, sys
tmp, corpus = sys.argv[1], sys.argv[2]

def ogg_crc(data):
    crc = 0
    for b in data:
        crc ^= b << 24
        for _ in range(8):
            crc = ((crc << 1) ^ 0x04C11DB7) if crc & 0x80000000 else crc << 1
            crc &= 0xFFFFFFFF
    return crc

def fix_ogg_checksums(data):
    data = bytearray(data)
    at = 0
    while at + 27 <= len(data) and data[at:at + 4] == b'OggS':
        segs = data[at + 26]
        end = at + 27 + segs + sum(data[at + 27:at + 27 + segs])
        if end > len(data):
            break
        data[at + 22:at + 26] = b'\0\0\0\0'
        data[at + 22:at + 26] = ogg_crc(bytes(data[at:end])).to_bytes(4, 'little')
        at = end
    return bytes(data)

def flip(data, offsets):
    data = bytearray(data)
    for i, o in enumerate(offsets):
        if o < len(data):
            data[o] ^= 1 << (i % 8)
    return bytes(data)

def read(name):
    with open(os.path.join(tmp, name), 'rb') as f:
        return f.read()

def write(target, name, control, data):
    os.makedirs(os.path.join(corpus, target), exist_ok=True)
    with open(os.path.join(corpus, target, name), 'wb') as f:
        f.write(bytes(control) + data)

nb, wb, uwb = read('nb.spx'), read('wb.spx'), read('uwb.spx')
write('stream_speex', 'narrow', [0x00, 20, 0, 0, 0], nb)
write('stream_speex', 'narrow_loop', [0x01, 40, 1, 0, 0], nb)
write('stream_speex', 'wide_2_per_packet_replay', [0x04, 16, 2, 0, 0], wb)
write('stream_speex', 'ultra_wide_loop', [0x01, 32, 3, 0, 0], uwb)
write('stream_speex', 'cut_in_headers', [0x00, 20, 0, 0, 0], nb[:150])
write('stream_speex', 'cut_in_audio_loop', [0x01, 20, 0, 0, 0], nb[:1300])
write('stream_speex', 'flipped_audio', [0x01, 24, 0, 0, 0], fix_ogg_checksums(flip(nb, range(400, 1500, 37))))
write('stream_speex', 'flipped_header', [0x00, 12, 0, 0, 0], fix_ogg_checksums(flip(wb, [28 + 36, 28 + 64, 28 + 70])))

stereo, mono = read('stereo.mpc'), read('mono.mpc')
write('stream_mpc', 'stereo', [0x00, 20, 0, 0, 0], stereo)
write('stream_mpc', 'mono_loop', [0x01, 48, 0, 0, 0], mono)
write('stream_mpc', 'stereo_replay', [0x04, 8, 2, 0, 0], stereo)
write('stream_mpc', 'cut_in_audio_loop', [0x01, 20, 0, 0, 0], stereo[:1500])
write('stream_mpc', 'cut_in_header', [0x00, 8, 0, 0, 0], stereo[:40])
write('stream_mpc', 'flipped_audio', [0x00, 24, 1, 0, 0], flip(stereo, range(200, 2500, 53)))
write('stream_mpc', 'flipped_header', [0x00, 12, 0, 0, 0], flip(mono, [10, 17, 21]))
PY
