#!/usr/bin/python3
# Writes ima_adpcm_reference.h: an IMA ADPCM stream and its decoded samples,
# both made by Python's audioop (an independent encoder and decoder).
# Run with Debian's /usr/bin/python3 (3.11; audioop left the standard
# library in 3.13) from this folder, and commit what it writes.
import audioop
import random
import struct
import warnings

warnings.simplefilter("ignore", DeprecationWarning)

rng = random.Random(53)
frames = 1000
pcm = []
v = 0.0
for i in range(frames):
    # A random walk with bursts, so the step index visits its whole range.
    burst = 12000 if (i // 97) % 3 == 0 else 600
    v = max(-32768.0, min(32767.0, v * 0.97 + rng.uniform(-burst, burst)))
    if i % 250 == 0:
        v = 32767.0 if (i // 250) % 2 == 0 else -32768.0
    pcm.append(int(v))
raw = struct.pack("<%dh" % frames, *pcm)
codes, _ = audioop.lin2adpcm(raw, 2, None)
decoded = audioop.adpcm2lin(codes, 2, None)[0][: frames * 2]
ref = struct.unpack("<%dh" % frames, decoded)
# audioop writes the first code in the high nibble; the engine reads it from
# the low nibble.
swapped = bytes(((b & 0x0F) << 4) | (b >> 4) for b in codes)

with open("ima_adpcm_reference.h", "w") as f:
    f.write("// Made by make_ima_adpcm_reference.py (Python's audioop); do not edit.\n")
    f.write("#pragma once\n\n#include <cstdint>\n\n")
    f.write("static const int ima_reference_frames = %d;\n" % frames)
    f.write("static const uint8_t ima_reference_codes[] = {\n")
    for i in range(0, len(swapped), 16):
        f.write("\t" + ", ".join("%d" % b for b in swapped[i : i + 16]) + ",\n")
    f.write("};\n")
    f.write("static const int16_t ima_reference_pcm[] = {\n")
    for i in range(0, len(ref), 16):
        f.write("\t" + ", ".join("%d" % s for s in ref[i : i + 16]) + ",\n")
    f.write("};\n")
