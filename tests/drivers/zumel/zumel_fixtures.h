#pragma once

// Writes small IT, XM, S3M and MOD modules byte by byte, following the
// layouts the loaders read (see the comments at the top of each loader), so
// that every field of a fixture is known to the test that reads it back.
// Nothing here is copied from an existing module.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace zumel_fixture {

struct Bytes {
	std::vector<uint8_t> b;
	bool big_endian = false;

	size_t size() const { return b.size(); }
	void u8(int v) { b.push_back(uint8_t(v)); }
	void u16(int v) {
		if (big_endian) {
			u8(v >> 8);
			u8(v);
		} else {
			u8(v);
			u8(v >> 8);
		}
	}
	void u32(uint32_t v) {
		if (big_endian) {
			u16(int(v >> 16));
			u16(int(v & 0xFFFF));
		} else {
			u16(int(v & 0xFFFF));
			u16(int(v >> 16));
		}
	}
	void text(const std::string &s, size_t n) {
		for (size_t i = 0; i < n; i++) {
			u8(i < s.size() ? s[i] : 0);
		}
	}
	void zeros(size_t n) { b.insert(b.end(), n, 0); }
	void pad_to(size_t n) {
		if (b.size() < n) {
			zeros(n - b.size());
		}
	}
	void put32(size_t at, uint32_t v) {
		for (int i = 0; i < 4; i++) {
			b[at + i] = uint8_t(v >> (8 * i));
		}
	}
	void put16(size_t at, int v) {
		b[at] = uint8_t(v);
		b[at + 1] = uint8_t(v >> 8);
	}
	void append(const std::vector<uint8_t> &o) { b.insert(b.end(), o.begin(), o.end()); }
};

// Bits least significant first, as the IT decompressor reads them.
struct BitWriter {
	std::vector<uint8_t> out;
	uint32_t bit = 0;
	void put(uint32_t v, int n) {
		for (int i = 0; i < n; i++, bit++) {
			if ((bit & 7) == 0) {
				out.push_back(0);
			}
			out.back() |= uint8_t(((v >> i) & 1) << (bit & 7));
		}
	}
};

// Compresses frames in the IT block scheme: small deltas at a narrow width
// (3 bits for 8-bit data, 4 for 16-bit), others at the full width, with the
// width-change codes of both branches. With p_twice the deltas are of the
// deltas (the second integration).
inline std::vector<uint8_t> it_compress(const std::vector<int> &p_frames, bool p_16bits, bool p_twice) {
	std::vector<uint8_t> file;
	const size_t block = p_16bits ? 16384 : 32768;
	const int top = p_16bits ? 17 : 9;
	const int narrow = p_16bits ? 4 : 3;
	const int mask = p_16bits ? 0xFFFF : 0xFF;
	for (size_t start = 0; start < p_frames.size(); start += block) {
		BitWriter w;
		int width = top;
		int prev1 = 0, prev2 = 0;
		const size_t end = std::min(p_frames.size(), start + block);
		for (size_t i = start; i < end; i++) {
			int d = p_frames[i] - prev1;
			int d1 = d;
			if (p_twice) {
				d = d1 - prev2;
			}
			// Wrapped to the data's width, signed.
			d &= mask;
			if (d > mask / 2) {
				d -= mask + 1;
			}
			const int lo = -(1 << (narrow - 1)) + 1, hi = (1 << (narrow - 1)) - 1;
			const bool small = d >= lo && d <= hi;
			if (small && width != narrow) {
				// From the full width: bit top-1 set, width = (v + 1) & 0xFF.
				w.put((1u << (top - 1)) | uint32_t(narrow - 1), top);
				width = narrow;
			} else if (!small && width != top) {
				// From the narrow width: the marker, then w - 1 where the
				// new width is w + 1 (w not below the current width).
				w.put(1u << (narrow - 1), narrow);
				w.put(uint32_t(top - 2), p_16bits ? 4 : 3);
				width = top;
			}
			// The full width keeps its top bit clear: the value as it is.
			w.put(uint32_t(d) & (width == top ? uint32_t(mask) : ((1u << width) - 1)), width);
			prev1 = p_frames[i];
			prev2 = d1;
		}
		file.push_back(uint8_t(w.out.size()));
		file.push_back(uint8_t(w.out.size() >> 8));
		file.insert(file.end(), w.out.begin(), w.out.end());
	}
	return file;
}

// A pattern cell in the song's own encoding (what the loaders produce).
struct Cell {
	int row, channel;
	int note, instrument, volume, command, parameter;
};

// ------------------------------------------------------------------ IT

struct ITFixture {
	std::vector<uint8_t> bytes;
	std::vector<Cell> cells_p0;
	std::vector<int> plain8, packed8, packed16;
	std::vector<int> stereo16[2];
	size_t sample_header_at[4];
	size_t instrument_at;
	size_t pattern_at[2];
};

inline std::vector<uint8_t> it_pack_cells(const std::vector<Cell> &p_cells, int p_rows) {
	std::vector<uint8_t> out;
	int row = 0;
	for (const Cell &c : p_cells) {
		while (row < c.row) {
			out.push_back(0);
			row++;
		}
		out.push_back(uint8_t(0x80 | (c.channel + 1)));
		uint8_t m = 0;
		if (c.note != 255)
			m |= 1;
		if (c.instrument != 255)
			m |= 2;
		if (c.volume != 255)
			m |= 4;
		if (c.command != 255)
			m |= 8;
		out.push_back(m);
		if (m & 1)
			out.push_back(uint8_t(c.note == 254 ? 255 : (c.note == 253 ? 254 : c.note)));
		if (m & 2)
			out.push_back(uint8_t(c.instrument + 1));
		if (m & 4)
			out.push_back(uint8_t(c.volume));
		if (m & 8) {
			out.push_back(uint8_t(c.command + 1));
			out.push_back(uint8_t(c.parameter));
		}
	}
	while (row < p_rows) {
		out.push_back(0);
		row++;
	}
	return out;
}

inline void it_envelope(Bytes &w, int flags, const std::vector<std::pair<int, int>> &nodes, int lb, int le, int sb, int se) {
	w.u8(flags);
	w.u8(int(nodes.size()));
	w.u8(lb);
	w.u8(le);
	w.u8(sb);
	w.u8(se);
	for (int i = 0; i < 25; i++) {
		w.u8(i < int(nodes.size()) ? nodes[i].second : 0);
		w.u16(i < int(nodes.size()) ? nodes[i].first : 0);
	}
	w.u8(0);
}

inline void it_sample_header(Bytes &w, const std::string &name, int gv, int flags, int vol, int pan, uint32_t len, uint32_t lb, uint32_t le, uint32_t c5, uint32_t data_at, int p_vibrato_depth) {
	w.text("IMPS", 4);
	w.text("file.smp", 12);
	w.u8(0);
	w.u8(gv);
	w.u8(flags);
	w.u8(vol);
	w.text(name, 26);
	w.u8(1);
	w.u8(pan);
	w.u32(len);
	w.u32(lb);
	w.u32(le);
	w.u32(c5);
	w.u32(0);
	w.u32(0);
	w.u32(data_at);
	w.u8(4);               // vibrato speed
	w.u8(p_vibrato_depth); // depth
	w.u8(16);              // rate
	w.u8(2);               // type square
}

// cmwt 0x0214 integrates compressed data once, 0x0215 twice.
// The plain fixture carries its samples' automatic vibrato and a filter
// envelope. For pitch comparisons, IT_PITCH_PLAIN drops the automatic
// vibrato (its rules differ between players on purpose) and
// IT_PITCH_ENVELOPE also turns the filter envelope into a pitch envelope
// (up 4 semitones over 12 ticks, down to -6 at tick 30, back to 0 at 40).
enum ITPitchVariant {
	IT_LOADER,
	IT_PITCH_PLAIN,
	IT_PITCH_ENVELOPE,
};

inline ITFixture write_it(int p_cmwt = 0x0214, ITPitchVariant p_variant = IT_LOADER) {
	ITFixture f;
	Bytes w;
	const int ordnum = 4, insnum = 1, smpnum = 4, patnum = 2;
	w.text("IMPM", 4);
	w.text("Fixture Song", 26);
	w.u8(0); // highlight minor: 0 becomes 4
	w.u8(8);
	w.u16(ordnum);
	w.u16(insnum);
	w.u16(smpnum);
	w.u16(patnum);
	w.u16(0x0214);
	w.u16(p_cmwt);
	w.u16(1 | 4 | 8); // stereo, instruments, linear slides
	w.u16(1);         // message attached
	w.u8(100);        // global volume
	w.u8(80);         // mixing volume
	w.u8(5);          // speed
	w.u8(140);        // tempo
	w.u8(96);         // separation
	w.u8(0);
	const size_t msg_len_at = w.size();
	w.u16(0);
	w.u32(0);
	w.text("ZUML", 4);
	for (int i = 0; i < 64; i++) {
		// 0..64 pans, 100 surround, bit 7 mute.
		w.u8(i == 1 ? 100 : (i == 2 ? 0xA0 : (i == 3 ? 70 : i)));
	}
	for (int i = 0; i < 64; i++) {
		w.u8(i == 5 ? 99 : 64 - i / 2);
	}
	w.u8(0);
	w.u8(254);
	w.u8(1);
	w.u8(230);
	const size_t tables = w.size();
	w.zeros(4 * (insnum + smpnum + patnum));
	// Extension block.
	w.u8(0);
	w.u8(3);
	w.u8(7);
	w.u8(8);
	w.u8(9);
	w.u8(10);
	for (int i = 0; i < 64; i++) {
		w.u8(i % 65);
	}
	for (int i = 0; i < 64; i++) {
		w.u8((64 - i) % 65);
	}
	// Message, with carriage returns.
	const std::string msg = "First line\rSecond line";
	w.put16(msg_len_at, int(msg.size()));
	w.put32(msg_len_at + 2, uint32_t(w.size()));
	w.text(msg, msg.size());

	// Instrument.
	f.instrument_at = w.size();
	w.put32(tables, uint32_t(w.size()));
	w.text("IMPI", 4);
	w.text("inst.iti", 13);
	w.u8(3);    // NNA fade
	w.u8(1);    // DCT note
	w.u8(2);    // DCA fade
	w.u16(300); // fadeout, above 256
	w.u8(uint8_t(int8_t(-8)));
	w.u8(60);
	w.u8(100);
	w.u8(20); // default pan 20, enabled (bit 7 clear)
	w.u8(10);
	w.u8(5);
	w.u16(0x0214);
	w.u8(2);
	w.u8(0);
	w.text("Lead", 26);
	w.u8(0x80 | 50);
	w.u8(20);
	w.u32(0);
	for (int k = 0; k < 120; k++) {
		w.u8(k == 119 ? 130 : k); // note 130 becomes 0
		w.u8(k < 60 ? 1 : (k < 118 ? 2 : 0));
	}
	it_envelope(w, 1 | 2 | 4, { { 0, 64 }, { 10, 32 }, { 20, 0 } }, 0, 2, 1, 1);
	it_envelope(w, 0, {}, 0, 0, 0, 0);
	if (p_variant == IT_PITCH_ENVELOPE) {
		it_envelope(w, 1, { { 0, 0 }, { 12, 8 }, { 30, uint8_t(int8_t(-12)) }, { 40, 0 } }, 0, 0, 0, 0);
	} else {
		it_envelope(w, 0x81, { { 10, 5 } }, 0, 0, 0, 0);
	}
	w.pad_to(f.instrument_at + 554);

	// Sample data first, then headers naming it.
	for (int i = 0; i < 100; i++) {
		f.plain8.push_back(int8_t(i * 3 - 128));
	}
	for (int i = 0; i < 50; i++) {
		f.stereo16[0].push_back(i * 500 - 12000);
		f.stereo16[1].push_back(-i * 300);
	}
	for (int i = 0; i < 40000; i++) {
		// Runs of small steps and jumps, to use both widths.
		f.packed8.push_back(int8_t((i % 7) * 2 + ((i / 100) % 2 ? 60 : -60)));
	}
	for (int i = 0; i < 20000; i++) {
		f.packed16.push_back(int16_t((i % 5) * 3 + ((i / 50) % 2 ? 20000 : -20000)));
	}
	const size_t data8 = w.size();
	for (int v : f.plain8) {
		w.u8(v);
	}
	const size_t data16 = w.size();
	for (int c = 0; c < 2; c++) {
		for (int v : f.stereo16[c]) {
			w.u16(v);
		}
	}
	const size_t packed8_at = w.size();
	w.append(it_compress(f.packed8, false, p_cmwt == 0x0215));
	const size_t packed16_at = w.size();
	w.append(it_compress(f.packed16, true, p_cmwt == 0x0215));

	struct H {
		const char *name;
		int gv, flags, vol, pan;
		uint32_t len, lb, le, c5;
		size_t data;
	} headers[4] = {
		{ "Plain8", 60, 1 | 16, 48, 0x80 | 20, 100, 10, 90, 22050, data8 },
		// Loop end past the sample, C5 rate 0.
		{ "Stereo16", 64, 1 | 2 | 4 | 16 | 64, 64, 32, 50, 5, 60, 0, data16 },
		{ "Packed8", 50, 1 | 8, 40, 10, 40000, 0, 0, 8363, packed8_at },
		{ "Packed16", 40, 1 | 2 | 8, 30, 10, 20000, 0, 0, 44100, packed16_at },
	};
	for (int i = 0; i < 4; i++) {
		f.sample_header_at[i] = w.size();
		w.put32(tables + 4 * insnum + 4 * i, uint32_t(w.size()));
		const H &h = headers[i];
		it_sample_header(w, h.name, h.gv, h.flags, h.vol, h.pan, h.len, h.lb, h.le, h.c5, uint32_t(h.data), p_variant == IT_LOADER ? 8 : 0);
	}

	// Pattern 0: 64 rows of explicit cells, then a row that reuses the
	// channel's last values through mask bits 4..7.
	f.cells_p0 = {
		{ 0, 0, 60, 0, 64, 255, 0 },
		{ 0, 3, 48, 0, 255, 'A' - 'A', 6 },
		{ 1, 0, 254, 255, 255, 255, 0 },
		{ 2, 0, 253, 255, 255, 255, 0 },
		{ 3, 63, 62, 0, 150, 'D' - 'A', 0x0F },
		{ 4, 2, 255, 255, 70, 'H' - 'A', 0x44 },
	};
	f.pattern_at[0] = w.size();
	w.put32(tables + 4 * (insnum + smpnum), uint32_t(w.size()));
	std::vector<uint8_t> p0 = it_pack_cells(f.cells_p0, 5);
	// Row 5: channel 64 (mask 0xF0, all last values); row 6: channel 64
	// with its stored mask again (bit 7 of the channel byte clear).
	const uint8_t reuse[] = { 0x80 | 64, 0xF0, 0, 64, 0 };
	p0.insert(p0.end(), reuse, reuse + sizeof(reuse));
	for (int r = 7; r < 64; r++) {
		p0.push_back(0);
	}
	w.u16(int(p0.size()));
	w.u16(64);
	w.u32(0);
	w.append(p0);
	// Pattern 1: 32 rows.
	f.pattern_at[1] = w.size();
	w.put32(tables + 4 * (insnum + smpnum) + 4, uint32_t(w.size()));
	std::vector<uint8_t> p1 = it_pack_cells({ { 31, 1, 72, 0, 255, 'X' - 'A', 0x40 } }, 32);
	w.u16(int(p1.size()));
	w.u16(32);
	w.u32(0);
	w.append(p1);
	f.bytes = w.b;
	return f;
}

// ------------------------------------------------------------------ XM

struct XMFixture {
	std::vector<uint8_t> bytes;
	std::vector<int> data8, data16;
	size_t instrument_at;
};

inline XMFixture write_xm() {
	XMFixture f;
	Bytes w;
	w.text("Extended Module: ", 17);
	w.text("XM Fixture", 20);
	w.u8(0x1A);
	w.text("writer", 20);
	w.u16(0x0104);
	w.u32(276);
	w.u16(2); // song length
	w.u16(0);
	w.u16(4);   // channels
	w.u16(1);   // patterns
	w.u16(1);   // instruments
	w.u16(1);   // linear
	w.u16(3);   // speed
	w.u16(150); // BPM
	std::vector<uint8_t> orders(256, 0);
	orders[1] = 0;
	orders[2] = 7; // past the song length: not stored
	for (uint8_t o : orders) {
		w.u8(o);
	}
	// Pattern: 2 rows x 4 channels.
	std::vector<uint8_t> cells = {
		// row 0
		49, 1, 0x50, 0xA, 0x3F, // full cell: C-4+1 -> note 60, inst 0, vol 64, D3F
		0x90, 0x37,             // packed: parameter only -> J 37
		0x80,                   // empty
		0x83, 97, 2,            // note off, instrument 1
		// row 1
		0x8C, 0xCF, 0x14,       // volume 0xCF, effect K -> note off, no command
		0x9C, 0x6C, 0x0E, 0xA3, // vol 0x6C -> 104; E A3 -> D 3F
		0x98, 0x0F, 0x1F,       // F 1F -> A 1F
		0x98, 0x0F, 0x20,       // F 20 -> T 20
	};
	w.u32(9);
	w.u8(0);
	w.u16(2);
	w.u16(int(cells.size()));
	w.append(cells);
	// Instrument with two samples.
	f.instrument_at = w.size();
	const size_t ins_header_size = 263;
	w.u32(uint32_t(ins_header_size));
	w.text("XM Lead", 22);
	w.u8(0);
	w.u16(2);
	w.u32(40);
	for (int i = 0; i < 96; i++) {
		w.u8(i < 48 ? 0 : 1);
	}
	const int vol_env[][2] = { { 0, 64 }, { 4, 40 }, { 12, 0 } };
	for (int i = 0; i < 12; i++) {
		w.u16(i < 3 ? vol_env[i][0] : 0);
		w.u16(i < 3 ? vol_env[i][1] : 0);
	}
	const int pan_env[][2] = { { 0, 32 }, { 8, 64 } };
	for (int i = 0; i < 12; i++) {
		w.u16(i < 2 ? pan_env[i][0] : 0);
		w.u16(i < 2 ? pan_env[i][1] : 0);
	}
	w.u8(3);
	w.u8(2);
	w.u8(1); // vol sustain
	w.u8(0);
	w.u8(2); // vol loop
	w.u8(0);
	w.u8(0);
	w.u8(1);
	w.u8(1 | 2 | 4);
	w.u8(1);
	w.zeros(4);
	w.u16(1024); // fadeout / 16 = 64
	w.u16(0);
	w.pad_to(f.instrument_at + ins_header_size);
	for (int i = 0; i < 64; i++) {
		f.data8.push_back(int8_t(i * 4 - 100));
	}
	for (int i = 0; i < 1000; i++) {
		f.data16.push_back(int16_t(i * 37 - 15000));
	}
	// Sample headers.
	w.u32(64);
	w.u32(8);
	w.u32(32);
	w.u8(40);
	w.u8(uint8_t(int8_t(16)));
	w.u8(1);
	w.u8(255);
	w.u8(uint8_t(int8_t(12)));
	w.u8(0);
	w.text("Eight", 22);
	w.u32(2000);
	w.u32(200);
	w.u32(400);
	w.u8(64);
	w.u8(0);
	w.u8(16 | 2);
	w.u8(0);
	w.u8(0);
	w.u8(0);
	w.text("Sixteen", 22);
	// Delta-coded data.
	int prev = 0;
	for (int v : f.data8) {
		w.u8(uint8_t(v - prev));
		prev = v;
	}
	prev = 0;
	for (int v : f.data16) {
		w.u16(uint16_t(v - prev));
		prev = v;
	}
	f.bytes = w.b;
	return f;
}

// ------------------------------------------------------------------ S3M

struct S3MFixture {
	std::vector<uint8_t> bytes;
	std::vector<int> data8;
};

inline S3MFixture write_s3m() {
	S3MFixture f;
	Bytes w;
	w.text("S3M Fixture", 28);
	w.u8(0x1A);
	w.u8(16);
	w.u16(0);
	w.u16(3);  // orders
	w.u16(2);  // samples
	w.u16(1);  // patterns
	w.u16(64); // flags: bit 6 set, old effects off
	w.u16(0x1320);
	w.u16(2);
	w.text("SCRM", 4);
	w.u8(64); // global -> mixing volume
	w.u8(4);
	w.u8(125);
	w.u8(0xB0); // stereo, master 48 -> global 48
	w.u8(0);
	w.u8(252);
	w.zeros(8);
	w.u16(0);
	w.zeros(32);
	w.u8(0);
	w.u8(254);
	w.u8(255);
	const size_t pp = w.size();
	w.zeros(2 * 3);
	w.zeros(32); // default pans
	w.pad_to((w.size() + 15) & ~size_t(15));
	// Sample 0: 8-bit unsigned with a loop.
	const size_t s0 = w.size();
	w.put16(pp, int(s0 / 16));
	w.u8(1);
	w.text("s0.raw", 12);
	const size_t s0_data_at = w.size();
	w.u8(0);
	w.u16(0);
	w.u32(32);
	w.u32(4);
	w.u32(20);
	w.u8(50);
	w.u8(0);
	w.u8(0);
	w.u8(1);
	w.u32(8363);
	w.zeros(12);
	w.text("Looped", 28);
	w.text("SCRS", 4);
	// Sample 1: empty type with a name and volume.
	w.pad_to((w.size() + 15) & ~size_t(15));
	w.put16(pp + 2, int(w.size() / 16));
	w.u8(0);
	w.zeros(12 + 3 + 12);
	w.u8(33);
	w.zeros(3);
	w.u32(0);
	w.zeros(12);
	w.text("Nothing", 28);
	w.text("SCRS", 4);
	// Sample data.
	w.pad_to((w.size() + 15) & ~size_t(15));
	const size_t data = w.size() / 16;
	w.b[s0_data_at] = uint8_t(data >> 16);
	w.put16(s0_data_at + 1, int(data & 0xFFFF));
	for (int i = 0; i < 32; i++) {
		f.data8.push_back(i * 8);
		w.u8(i * 8);
	}
	// Pattern.
	w.pad_to((w.size() + 15) & ~size_t(15));
	w.put16(pp + 4, int(w.size() / 16));
	std::vector<uint8_t> p = {
		0x20 | 0,
		0x40,
		1, // C-4 -> 48, sample 0
		0x40 | 2,
		80, // volume 80 -> 64
		0x80 | 1,
		0x01,
		0x06, // A06 on channel 1
		0,
		0x20 | 3,
		0x5B,
		0, // note 71, no sample
		0x20 | 4,
		0xFE,
		2, // note cut, sample 1
		0,
	};
	for (int r = 2; r < 64; r++) {
		p.push_back(0);
	}
	w.u16(int(p.size()));
	w.append(p);
	f.bytes = w.b;
	return f;
}

// ------------------------------------------------------------------ MOD

struct MODFixture {
	std::vector<uint8_t> bytes;
	std::vector<int> data0;
};

inline uint32_t mod_cell(int sample, int period, int effect, int param) {
	return (uint32_t(sample & 0xF0) << 24) | (uint32_t(period & 0xFFF) << 16) | (uint32_t(sample & 0x0F) << 12) | (uint32_t(effect) << 8) | uint32_t(param);
}

// p_stray_order: an order value past the song length, which the loader
// leaves out of the pattern count (other readers count it).
inline MODFixture write_mod(const char *p_signature = "M.K.", int p_channels = 4, bool p_stray_order = true) {
	MODFixture f;
	Bytes w;
	w.big_endian = true;
	w.text("MOD Fixture", 20);
	for (int j = 0; j < 31; j++) {
		w.text(j == 0 ? "Square" : (j == 1 ? "Short" : ""), 22);
		w.u16(j == 0 ? 16 : (j == 1 ? 4 : 0)); // words
		w.u8(j == 0 ? 0x0F : 3);
		w.u8(j == 0 ? 64 : 20);
		w.u16(j == 0 ? 2 : 0);
		w.u16(j == 0 ? 8 : 1); // loop length in words; 1: no loop
	}
	w.u8(2);
	w.u8(127);
	std::vector<uint8_t> orders(128, 0);
	orders[0] = 1;
	orders[1] = 0;
	orders[2] = p_stray_order ? 5 : 0; // past the song length
	for (uint8_t o : orders) {
		w.u8(o);
	}
	w.text(p_signature, 4);
	for (int p = 0; p < 2; p++) {
		for (int row = 0; row < 64; row++) {
			for (int c = 0; c < p_channels; c++) {
				uint32_t cell = 0;
				if (p == 0 && row == 0 && c == 0) {
					cell = mod_cell(1, 428, 0xC, 0x50);
				} else if (p == 0 && row == 0 && c == 1) {
					cell = mod_cell(2, 850, 0xD, 0x15);
				} else if (p == 0 && row == 1 && c == 2) {
					cell = mod_cell(0, 832, 0xE, 0x6 << 4 | 3);
				} else if (p == 1 && row == 0 && c == 3) {
					cell = mod_cell(17, 20, 0xF, 0x7D);
				}
				w.u32(cell);
			}
		}
	}
	for (int i = 0; i < 32; i++) {
		f.data0.push_back(i < 16 ? 100 : -100);
		w.u8(uint8_t(int8_t(f.data0.back())));
	}
	for (int i = 0; i < 8; i++) {
		w.u8(i);
	}
	f.bytes = w.b;
	return f;
}

// A 4-channel "M.K." song of two patterns over three orders that moves
// pitch, volume and position: slides, tone portamento, vibrato, arpeggio,
// volume slides, speed and tempo changes, a pattern break and an order jump.
inline std::vector<uint8_t> write_mod_song() {
	Bytes w;
	w.big_endian = true;
	w.text("Reference Song", 20);
	for (int j = 0; j < 31; j++) {
		w.text(j == 0 ? "Saw" : "", 22);
		w.u16(j == 0 ? 64 : 0);
		w.u8(0);
		w.u8(j == 0 ? 64 : 0);
		w.u16(0);
		w.u16(j == 0 ? 64 : 1); // the whole sample loops
	}
	w.u8(3);
	w.u8(127);
	std::vector<uint8_t> orders(128, 0);
	orders[0] = 0;
	orders[1] = 1;
	orders[2] = 0;
	for (uint8_t o : orders) {
		w.u8(o);
	}
	w.text("M.K.", 4);
	struct C {
		int pattern, row, channel, sample, period, effect, param;
	} cells[] = {
		{ 0, 0, 0, 1, 428, 0xF, 4 },    // speed 4
		{ 0, 0, 1, 1, 320, 0x0, 0x47 }, // arpeggio
		{ 0, 0, 2, 1, 214, 0x4, 0x38 }, // vibrato
		{ 0, 0, 3, 1, 428, 0x2, 0x03 }, // slide down
		{ 0, 4, 0, 0, 0, 0x1, 0x02 },   // slide up
		{ 0, 8, 0, 1, 360, 0x3, 0x08 }, // tone portamento target
		{ 0, 9, 0, 0, 0, 0x3, 0x00 },   // keeps sliding
		{ 0, 10, 0, 0, 0, 0x3, 0x00 },
		{ 0, 12, 1, 0, 0, 0xA, 0x02 },   // volume slide
		{ 0, 14, 2, 0, 0, 0x4, 0x00 },   // vibrato from memory
		{ 0, 16, 3, 1, 570, 0xF, 0x96 }, // tempo 150
		{ 0, 20, 1, 1, 453, 0xE, 0x12 }, // fine slide up
		{ 0, 24, 0, 0, 0, 0xD, 0x02 },   // break to row 2 of the next order
		{ 1, 2, 0, 1, 381, 0x0, 0x37 },
		{ 1, 6, 2, 1, 254, 0x6, 0x01 },  // vibrato + volume slide
		{ 1, 10, 3, 1, 678, 0x5, 0x10 }, // portamento + volume slide
		{ 1, 16, 1, 0, 0, 0xF, 0x03 },   // speed 3
		{ 1, 30, 3, 0, 0, 0xB, 0x02 },   // jump to order 2
	};
	for (int p = 0; p < 2; p++) {
		for (int row = 0; row < 64; row++) {
			for (int c = 0; c < 4; c++) {
				uint32_t cell = 0;
				for (const C &x : cells) {
					if (x.pattern == p && x.row == row && x.channel == c) {
						cell = mod_cell(x.sample, x.period, x.effect, x.param);
					}
				}
				w.u32(cell);
			}
		}
	}
	for (int i = 0; i < 128; i++) {
		w.u8(uint8_t(int8_t(i * 2 - 128)));
	}
	return w.b;
}

// The parts of the small four-channel XM songs below: a header (linear
// periods, tempo 125, p_orders orders all of pattern 0), one 32-row pattern
// of unpacked cells, and one instrument with one looping 256-frame 8-bit
// sample made by p_wave, every note playing it. p_envelope gives it a volume
// envelope (64, 40 at tick 6, 0 at tick 24) that key-off releases.
inline void xm_small_header(Bytes &w, const char *p_name, int p_orders, int p_speed) {
	w.text("Extended Module: ", 17);
	w.text(p_name, 20);
	w.u8(0x1A);
	w.text("writer", 20);
	w.u16(0x0104);
	w.u32(276);
	w.u16(p_orders);
	w.u16(0);
	w.u16(4);
	w.u16(1);
	w.u16(1);
	w.u16(1); // linear
	w.u16(p_speed);
	w.u16(125);
	w.zeros(256);
}

inline void xm_small_pattern(Bytes &w, const std::vector<uint8_t> &p_cells) {
	w.u32(9);
	w.u8(0);
	w.u16(32);
	w.u16(int(p_cells.size()));
	w.append(p_cells);
}

template <typename Wave>
inline void xm_small_instrument(Bytes &w, const char *p_name, const char *p_sample_name, bool p_envelope, Wave p_wave) {
	const size_t at = w.size();
	w.u32(263);
	w.text(p_name, 22);
	w.u8(0);
	w.u16(1);
	w.u32(40);
	w.zeros(96); // every note plays sample 0
	const int points[][2] = { { 0, 64 }, { 6, 40 }, { 24, 0 } };
	for (int i = 0; i < 12; i++) {
		w.u16(p_envelope && i < 3 ? points[i][0] : 0);
		w.u16(p_envelope && i < 3 ? points[i][1] : 0);
	}
	w.zeros(48); // no pan envelope
	w.u8(p_envelope ? 3 : 0);
	w.u8(0);
	w.zeros(6);               // no sustain or loop points
	w.u8(p_envelope ? 1 : 0); // on
	w.u8(0);
	w.zeros(4); // no automatic vibrato
	w.u16(0);   // no fadeout
	w.u16(0);
	w.pad_to(at + 263);
	w.u32(256);
	w.u32(0);
	w.u32(256);
	w.u8(64);
	w.u8(0);
	w.u8(1);
	w.u8(128);
	w.u8(0);
	w.u8(0);
	w.text(p_sample_name, 22);
	int prev = 0;
	for (int i = 0; i < 256; i++) {
		const int v = p_wave(i);
		w.u8(uint8_t(v - prev));
		prev = v;
	}
}

// A 4-channel XM song with linear slides over one 32-row pattern played
// twice: slides, tone portamento, arpeggio, vibrato and fine slides on a
// single looped sample with no envelopes and no automatic vibrato.
inline std::vector<uint8_t> write_xm_song() {
	Bytes w;
	xm_small_header(w, "Linear Song", 2, 4);
	struct C {
		int row, channel, note, effect, param;
	} cells[] = {
		{ 0, 0, 49, 0x1, 0x04 }, // C-4 + 1 octave (note 60), slide up
		{ 0, 1, 49, 0x0, 0x37 }, // arpeggio
		{ 0, 2, 49, 0x4, 0x48 }, // vibrato
		{ 0, 3, 37, 0x2, 0x06 }, // slide down
		{ 4, 0, 56, 0x3, 0x10 }, // tone portamento to G
		{ 5, 0, 0, 0x3, 0x00 },
		{ 6, 0, 0, 0x3, 0x00 },
		{ 8, 3, 0, 0xE, 0x13 },   // fine slide up
		{ 9, 3, 0, 0xE, 0x25 },   // fine slide down
		{ 12, 1, 61, 0x0, 0x0C }, // arpeggio by an octave
		{ 16, 2, 0, 0x4, 0x00 },  // vibrato from memory
		{ 20, 0, 44, 0xF, 0x03 }, // speed 3
		{ 24, 3, 50, 0xF, 0x90 }, // tempo 144
	};
	std::vector<uint8_t> data;
	for (int row = 0; row < 32; row++) {
		for (int c = 0; c < 4; c++) {
			int note = 0, ins = 0, effect = 0, param = 0;
			for (const C &x : cells) {
				if (x.row == row && x.channel == c) {
					note = x.note;
					ins = x.note ? 1 : 0;
					effect = x.effect;
					param = x.param;
				}
			}
			data.push_back(uint8_t(note));
			data.push_back(uint8_t(ins));
			data.push_back(0);
			data.push_back(uint8_t(effect));
			data.push_back(uint8_t(param));
		}
	}
	xm_small_pattern(w, data);
	xm_small_instrument(w, "Pad", "Wave", false, [](int i) { return int(int8_t(i < 128 ? i - 64 : 191 - i)); });
	return w.b;
}

// An XM song of p_channels channels (1..64), one 64-row pattern played over
// and over: every channel starts a note every other row, with arpeggio,
// vibrato, slides and volume slides in turn, on an instrument with a
// looping volume envelope and a fadeout. For timing the player.
inline std::vector<uint8_t> write_xm_load(int p_channels) {
	Bytes w;
	w.text("Extended Module: ", 17);
	w.text("Load", 20);
	w.u8(0x1A);
	w.text("writer", 20);
	w.u16(0x0104);
	w.u32(276);
	w.u16(1);
	w.u16(0);
	w.u16(p_channels);
	w.u16(1);
	w.u16(1);
	w.u16(1);
	w.u16(6);
	w.u16(125);
	w.zeros(256);
	std::vector<uint8_t> data;
	const uint8_t effects[][2] = { { 0x0, 0x37 }, { 0x4, 0x46 }, { 0x1, 0x02 }, { 0xA, 0x01 }, { 0x2, 0x03 }, { 0x6, 0x10 } };
	for (int row = 0; row < 64; row++) {
		for (int c = 0; c < p_channels; c++) {
			const bool note = (row + c) % 2 == 0;
			const uint8_t *e = effects[(row + c) % 6];
			data.push_back(uint8_t(note ? 37 + (row * 7 + c * 5) % 36 : 0));
			data.push_back(uint8_t(note ? 1 : 0));
			data.push_back(uint8_t(note ? 0x10 + 40 + (c % 24) : 0));
			data.push_back(e[0]);
			data.push_back(e[1]);
		}
	}
	w.u32(9);
	w.u8(0);
	w.u16(64);
	w.u16(int(data.size()));
	w.append(data);
	const size_t at = w.size();
	w.u32(263);
	w.text("Env", 22);
	w.u8(0);
	w.u16(1);
	w.u32(40);
	w.zeros(96);
	const int env[][2] = { { 0, 64 }, { 8, 48 }, { 24, 56 }, { 40, 32 } };
	for (int i = 0; i < 12; i++) {
		w.u16(i < 4 ? env[i][0] : 0);
		w.u16(i < 4 ? env[i][1] : 0);
	}
	w.zeros(48);
	w.u8(4);
	w.u8(0);
	w.u8(1);
	w.u8(1);
	w.u8(3);
	w.u8(0);
	w.u8(0);
	w.u8(0);
	w.u8(1 | 2 | 4);
	w.u8(0);
	w.zeros(4);
	w.u16(256);
	w.u16(0);
	w.pad_to(at + 263);
	w.u32(1024);
	w.u32(0);
	w.u32(1024);
	w.u8(64);
	w.u8(0);
	w.u8(1);
	w.u8(128);
	w.u8(0);
	w.u8(0);
	w.text("Wave", 22);
	int prev = 0;
	for (int i = 0; i < 1024; i++) {
		const int v = int(100 * std::sin(i * 0.0245));
		w.u8(uint8_t(v - prev));
		prev = v;
	}
	return w.b;
}

// ------------------------------------------------------------ comparisons
//
// One score written in each of the four formats, for renders compared with
// other players: four channels at well-separated pitches play a looped
// square wave, notes start on known rows at known volumes and stop by a
// volume of 0, so the loudness over time has a shape that does not hang on
// the phase of the waveforms. Speed changes to 4 on row 16 and the tempo to
// 150 on row 24. Only effects every player reads alike are used: a note
// with its volume, set volume, set speed and set tempo (and, where the
// formats agree on the nibbles, a volume slide down).

struct ScoreNote {
	int row, channel;
	int pitch;  // semitones above the channel's base note, -1: no note
	int volume; // 0..64
	bool slide; // a volume slide down by 4 each tick
};

inline std::vector<ScoreNote> comparison_score() {
	std::vector<ScoreNote> s;
	const int volumes[4][4] = { { 64, 40, 20, 56 }, { 48, 64, 24, 32 }, { 64, 48, 56, 64 }, { 32, 56, 40, 16 } };
	const int pitches[4] = { 0, 7, 12, 16 }; // C, G, C and E an octave up
	for (int c = 0; c < 4; c++) {
		for (int k = 0; k < 4; k++) {
			const int row = k * 8 + c * 2;
			s.push_back({ row, c, pitches[c], volumes[c][k], c == 2 && k == 1 });
			s.push_back({ std::min(row + 1 + (c + k) % 4, 31), c, -1, 0, false });
		}
	}
	std::sort(s.begin(), s.end(), [](const ScoreNote &a, const ScoreNote &b) { return a.row != b.row ? a.row < b.row : a.channel < b.channel; });
	return s;
}

// The square wave: 256 frames looped, a period of 32 frames.
inline int comparison_wave(int p_frame) {
	return (p_frame / 16) % 2 ? 64 : -64;
}

// Set speed on row 16 and set tempo on row 24, both in channel 1.
inline bool comparison_speed_row(int p_row, int p_channel) {
	return p_channel == 1 && p_row == 16;
}
inline bool comparison_tempo_row(int p_row, int p_channel) {
	return p_channel == 1 && p_row == 24;
}

inline std::vector<uint8_t> write_comparison_mod() {
	Bytes w;
	w.big_endian = true;
	w.text("Comparison", 20);
	for (int j = 0; j < 31; j++) {
		w.text(j == 0 ? "Square" : "", 22);
		w.u16(j == 0 ? 128 : 0);
		w.u8(0);
		w.u8(j == 0 ? 64 : 0);
		w.u16(0);
		w.u16(j == 0 ? 128 : 1);
	}
	w.u8(1);
	w.u8(127);
	for (int i = 0; i < 128; i++) {
		w.u8(0);
	}
	w.text("M.K.", 4);
	const int periods[] = { 428, 404, 381, 360, 340, 320, 302, 285, 269, 254, 240, 226, 214, 202, 190, 180, 170 };
	const std::vector<ScoreNote> score = comparison_score();
	for (int row = 0; row < 64; row++) {
		for (int c = 0; c < 4; c++) {
			uint32_t cell = 0;
			for (const ScoreNote &n : score) {
				if (n.row == row && n.channel == c) {
					cell = n.pitch < 0 ? mod_cell(0, 0, 0xC, 0) : mod_cell(1, periods[n.pitch], n.slide ? 0xA : 0xC, n.slide ? 0x04 : n.volume);
				}
			}
			if (comparison_speed_row(row, c)) {
				cell = mod_cell(0, 0, 0xF, 4);
			} else if (comparison_tempo_row(row, c)) {
				cell = mod_cell(0, 0, 0xF, 150);
			}
			w.u32(cell);
		}
	}
	for (int i = 0; i < 256; i++) {
		w.u8(uint8_t(int8_t(comparison_wave(i))));
	}
	return w.b;
}

// p_envelope: the instrument has a volume envelope (64 to 40 over 6 ticks,
// then to 0 at tick 24, where the note ends) and notes are released by
// key-off, which leaves such an envelope running. No fadeout: the player
// takes XM fadeouts at twice the rate of the other players.
inline std::vector<uint8_t> write_comparison_xm(bool p_envelope = false) {
	Bytes w;
	xm_small_header(w, "Comparison", 1, 6);
	const std::vector<ScoreNote> score = comparison_score();
	std::vector<uint8_t> data;
	for (int row = 0; row < 32; row++) {
		for (int c = 0; c < 4; c++) {
			int note = 0, ins = 0, vol = 0, effect = 0, param = 0;
			for (const ScoreNote &n : score) {
				if (n.row == row && n.channel == c) {
					note = n.pitch < 0 ? (p_envelope ? 97 : 0) : 49 + n.pitch;
					ins = n.pitch < 0 ? 0 : 1;
					vol = n.pitch < 0 && p_envelope ? 0 : 0x10 + n.volume;
					if (n.slide) {
						effect = 0xA;
						param = 0x04;
						vol = 0x10 + 64;
					}
				}
			}
			if (comparison_speed_row(row, c)) {
				effect = 0xF;
				param = 4;
			} else if (comparison_tempo_row(row, c)) {
				effect = 0xF;
				param = 150;
			}
			data.push_back(uint8_t(note));
			data.push_back(uint8_t(ins));
			data.push_back(uint8_t(vol));
			data.push_back(uint8_t(effect));
			data.push_back(uint8_t(param));
		}
	}
	xm_small_pattern(w, data);
	xm_small_instrument(w, "Square", "Square", p_envelope, comparison_wave);
	return w.b;
}

// p_master: the header's master volume byte (bit 7 the stereo flag).
inline std::vector<uint8_t> write_comparison_s3m(int p_master = 0x30) {
	Bytes w;
	w.text("Comparison", 28);
	w.u8(0x1A);
	w.u8(16);
	w.u16(0);
	w.u16(2); // orders
	w.u16(1); // samples
	w.u16(1); // patterns
	w.u16(0); // flags
	w.u16(0x1320);
	w.u16(2); // unsigned samples
	w.text("SCRM", 4);
	w.u8(64);
	w.u8(6);
	w.u8(125);
	w.u8(p_master);
	w.u8(0);
	w.u8(0); // no pan table
	w.zeros(8);
	w.u16(0);
	const int settings[4] = { 0, 8, 1, 9 };
	for (int i = 0; i < 32; i++) {
		w.u8(i < 4 ? settings[i] : 255);
	}
	w.u8(0);
	w.u8(255);
	const size_t pp = w.size();
	w.zeros(2 * 2);
	w.pad_to((w.size() + 15) & ~size_t(15));
	w.put16(pp, int(w.size() / 16));
	w.u8(1);
	w.text("square.raw", 12);
	const size_t data_at = w.size();
	w.u8(0);
	w.u16(0);
	w.u32(256);
	w.u32(0);
	w.u32(256);
	w.u8(64);
	w.u8(0);
	w.u8(0);
	w.u8(1); // loop
	w.u32(8363);
	w.zeros(12);
	w.text("Square", 28);
	w.text("SCRS", 4);
	w.pad_to((w.size() + 15) & ~size_t(15));
	const size_t data = w.size() / 16;
	w.b[data_at] = uint8_t(data >> 16);
	w.put16(data_at + 1, int(data & 0xFFFF));
	for (int i = 0; i < 256; i++) {
		w.u8(comparison_wave(i) + 128);
	}
	w.pad_to((w.size() + 15) & ~size_t(15));
	w.put16(pp + 2, int(w.size() / 16));
	const std::vector<ScoreNote> score = comparison_score();
	std::vector<uint8_t> p;
	for (int row = 0; row < 64; row++) {
		for (int c = 0; c < 4; c++) {
			for (const ScoreNote &n : score) {
				if (n.row == row && n.channel == c) {
					if (n.pitch >= 0) {
						const int note = 48 + n.pitch;
						p.push_back(uint8_t(0x20 | 0x40 | c));
						p.push_back(uint8_t(((note / 12) << 4) | (note % 12)));
						p.push_back(1);
					} else {
						p.push_back(uint8_t(0x40 | c));
					}
					p.push_back(uint8_t(n.volume));
				}
			}
			if (comparison_speed_row(row, c) || comparison_tempo_row(row, c)) {
				p.push_back(uint8_t(0x80 | c));
				p.push_back(comparison_speed_row(row, c) ? 1 : 20); // A, T
				p.push_back(comparison_speed_row(row, c) ? 4 : 150);
			}
		}
		p.push_back(0);
	}
	w.u16(int(p.size()) + 2);
	w.append(p);
	return w.b;
}

// Sample mode (no instruments), signed samples; p_pans: the four channels'
// pans (0..64), all in the middle when null.
inline std::vector<uint8_t> write_comparison_it(const int *p_pans = nullptr) {
	Bytes w;
	w.text("IMPM", 4);
	w.text("Comparison", 26);
	w.u8(4);
	w.u8(16);
	w.u16(2); // orders
	w.u16(0); // instruments
	w.u16(1); // samples
	w.u16(1); // patterns
	w.u16(0x0214);
	w.u16(0x0214);
	w.u16(1 | 8); // stereo, linear slides
	w.u16(0);
	w.u8(128); // global volume
	w.u8(48);  // mixing volume
	w.u8(6);
	w.u8(125);
	w.u8(128); // separation
	w.u8(0);
	w.u16(0);
	w.u32(0);
	w.u32(0);
	for (int i = 0; i < 64; i++) {
		w.u8(i < 4 ? (p_pans ? p_pans[i] : 32) : 0x80 | 32);
	}
	for (int i = 0; i < 64; i++) {
		w.u8(64);
	}
	w.u8(0);
	w.u8(255);
	const size_t tables = w.size();
	w.zeros(4 * 2);
	const size_t data_at = w.size();
	for (int i = 0; i < 256; i++) {
		w.u8(uint8_t(int8_t(comparison_wave(i))));
	}
	w.put32(tables, uint32_t(w.size()));
	it_sample_header(w, "Square", 64, 1 | 16, 64, 32, 256, 0, 256, 8363, uint32_t(data_at), 0);
	std::vector<Cell> cells;
	for (const ScoreNote &n : comparison_score()) {
		cells.push_back({ n.row, n.channel, n.pitch < 0 ? 255 : 60 + n.pitch, n.pitch < 0 ? 255 : 0, n.volume, 255, 0 });
	}
	for (int row : { 16, 24 }) {
		Cell c = { row, 1, 255, 255, 255, row == 16 ? 'A' - 'A' : 'T' - 'A', row == 16 ? 4 : 150 };
		auto at = std::find_if(cells.begin(), cells.end(), [&](const Cell &x) { return x.row > row || (x.row == row && x.channel > 1); });
		auto same = std::find_if(cells.begin(), cells.end(), [&](const Cell &x) { return x.row == row && x.channel == 1; });
		if (same != cells.end()) {
			same->command = c.command;
			same->parameter = c.parameter;
		} else {
			cells.insert(at, c);
		}
	}
	w.put32(tables + 4, uint32_t(w.size()));
	const std::vector<uint8_t> p = it_pack_cells(cells, 32);
	w.u16(int(p.size()));
	w.u16(32);
	w.u32(0);
	w.append(p);
	return w.b;
}

} // namespace zumel_fixture
