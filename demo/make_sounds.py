#!/usr/bin/env python3
"""Writes the demo's sounds with the standard library only.

- gem.wav: a short bright chime (two rising sine notes), played where a gem
  is taken. It starts at full strength on its first sample, so a recording
  shows its onset sharply.
- lost.wav: a falling buzz, played when a hazard ends the round.
- music.xm: the background music, a tracker module of our own. One looped
  instrument (a soft square-ish wave of 32 frames) plays a bass line and a
  four-bar tune over two patterns.

Both WAV files are 16-bit mono at 22,050 Hz. Run it after changing a sound
and commit what it writes.
"""
import math
import os
import struct
import wave

HERE = os.path.dirname(os.path.abspath(__file__))
RATE = 22050


def write_wav(name, values):
    with wave.open(os.path.join(HERE, name), "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(RATE)
        w.writeframes(b"".join(struct.pack("<h", max(-32767, min(32767, int(v * 32767)))) for v in values))
    print(os.path.join(HERE, name))


def gem_sound():
    out = []
    for note, start, length in ((880.0, 0.0, 0.09), (1318.5, 0.08, 0.16)):
        first = int(start * RATE)
        count = int(length * RATE)
        while len(out) < first + count:
            out.append(0.0)
        for i in range(count):
            t = i / RATE
            # Cosine phase: the note is at full strength on its first sample.
            out[first + i] += 0.8 * math.cos(2 * math.pi * note * t) * math.exp(-t * 18)
    return out


def lost_sound():
    out = []
    phase = 0.0
    count = int(0.5 * RATE)
    for i in range(count):
        t = i / RATE
        freq = 300.0 - 220.0 * t / 0.5
        phase += freq / RATE
        square = 1.0 if (phase % 1.0) < 0.5 else -1.0
        out.append(0.5 * square * (1.0 - t / 0.5))
    return out


class Bytes:
    def __init__(self):
        self.b = bytearray()

    def u8(self, v):
        self.b += struct.pack("<B", v & 0xFF)

    def u16(self, v):
        self.b += struct.pack("<H", v)

    def u32(self, v):
        self.b += struct.pack("<I", v)

    def text(self, s, size):
        self.b += s.encode("ascii")[:size].ljust(size, b"\0")


# Notes as XM numbers: 1 is C-0, so C-4 is 49.
def note(name, octave):
    return 1 + octave * 12 + ["C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"].index(name)


ROWS = 32
CHANNELS = 2
BASS = [("C", 2), ("A", 1), ("F", 1), ("G", 1)]
TUNES = [
    [("E", 4), None, ("G", 4), None, ("C", 5), None, ("G", 4), None],
    [("A", 4), None, ("C", 5), None, ("E", 5), None, ("D", 5), ("C", 5)],
]


def pattern(tune):
    rows = []
    for row in range(ROWS):
        cells = []
        bass = BASS[row // 8]
        cells.append((note(*bass), 1, 0x30) if row % 4 == 0 else None)
        step = tune[row % 8]
        cells.append((note(*step), 1, 0x28) if step and row // 8 != 3 else None)
        rows.append(cells)
    data = bytearray()
    for cells in rows:
        for cell in cells:
            if cell is None:
                data.append(0x80)  # packed: nothing in this cell
            else:
                n, ins, vol = cell
                data += bytes([0x80 | 0x01 | 0x02 | 0x04, n, ins, 0x10 + vol])
    return data


def music():
    w = Bytes()
    w.text("Extended Module: ", 17)
    w.text("Gem Run", 20)
    w.u8(0x1A)
    w.text("make_sounds.py", 20)
    w.u16(0x0104)
    w.u32(276)  # header size, from here
    orders = [0, 1, 0, 1]
    w.u16(len(orders))
    w.u16(0)  # restart position
    w.u16(CHANNELS)
    w.u16(len(TUNES))
    w.u16(1)  # instruments
    w.u16(1)  # linear frequencies
    w.u16(6)  # speed
    w.u16(125)  # tempo
    for i in range(256):
        w.u8(orders[i] if i < len(orders) else 0)
    for tune in TUNES:
        data = pattern(tune)
        w.u32(9)
        w.u8(0)
        w.u16(ROWS)
        w.u16(len(data))
        w.b += data
    at = len(w.b)
    w.u32(263)
    w.text("Soft", 22)
    w.u8(0)
    w.u16(1)  # samples
    w.u32(40)
    w.b += bytes(96)  # every note plays sample 0
    # Volume envelope: a short decay to a sustained level.
    points = [(0, 64), (6, 40), (30, 24)]
    for i in range(12):
        w.u16(points[i][0] if i < len(points) else 0)
        w.u16(points[i][1] if i < len(points) else 0)
    w.b += bytes(48)  # no panning envelope
    w.u8(len(points))
    w.u8(0)
    w.u8(2)  # sustain at the last point
    w.u8(0)
    w.u8(0)
    w.u8(0)
    w.u8(0)
    w.u8(1 | 2)  # volume envelope on, with sustain
    w.u8(0)
    w.b += bytes(4)  # no automatic vibrato
    w.u16(256)  # fade-out after the note ends
    w.u16(0)
    w.b += bytes(at + 263 - len(w.b))
    # One looped 8-bit sample: 32 frames of a rounded square wave. A note
    # plays at 8,363 frames a second at C-4, so one 32-frame period sounds
    # the note itself (8,363 / 32 = 261.3 Hz).
    frames = 32
    values = [int(48 * math.tanh(3 * math.sin(2 * math.pi * i / frames))) for i in range(frames)]
    w.u32(frames)
    w.u32(0)  # loop start
    w.u32(frames)  # loop length
    w.u8(64)  # volume
    w.u8(0)  # fine tune
    w.u8(1)  # forward loop, 8-bit
    w.u8(128)  # panning
    w.u8(0)  # relative note
    w.u8(0)
    w.text("Soft", 22)
    prev = 0
    for v in values:
        w.u8((v - prev) & 0xFF)
        prev = v
    return bytes(w.b)


def main():
    write_wav("gem.wav", gem_sound())
    write_wav("lost.wav", lost_sound())
    path = os.path.join(HERE, "music.xm")
    with open(path, "wb") as f:
        f.write(music())
    print(path)


if __name__ == "__main__":
    main()
