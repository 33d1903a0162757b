// The four module loaders on arbitrary bytes, then 100 ticks of playback.
// The first byte picks the loader (modulo 4: IT, XM, S3M, MOD); the rest is
// the file. Oracle, on what was loaded and what was played:
// - every load ends with one of the loader result codes;
// - sample data stays within a bound of the input's size (16 frame bytes per
//   input byte for compressed IT data, plus the 31 MOD sample headers' own
//   lengths of at most 128 KiB each): no allocation follows an unchecked
//   length;
// - loop bounds lie within their sample, pattern lengths within 1..1024,
//   envelope ticks rise from 0 and stay within the node table;
// - every voice the player drives gets a frequency of 0 or more, a volume of
//   0..512 and a pan of 0..255 or 512.
// Seeds: the modules tests/drivers/zumel/zumel_fixtures.h writes, each with
// its loader byte in front.

#include "drivers/zumel/zp_loader_it.h"
#include "drivers/zumel/zp_loader_mod.h"
#include "drivers/zumel/zp_loader_s3m.h"
#include "drivers/zumel/zp_loader_xm.h"
#include "drivers/zumel/zp_player_data.h"
#include "fuzz/fuzz_core_setup.h"
#include "tests/drivers/zumel/zumel_test_support.h"

#include <cstdio>
#include <cstdlib>
#include <memory>

static void tracker_fail(const char *p_what) {
	fprintf(stderr, "tracker oracle: %s\n", p_what);
	abort();
}

static void tracker_check_envelope(const ZPEnvelope *p_envelope) {
	const int count = p_envelope->get_node_count();
	if (count < 0 || count > ZPEnvelope::MAX_POINTS) {
		tracker_fail("envelope node count");
	}
	for (int i = 0; i < count; i++) {
		const int tick = p_envelope->get_node(i).tick_offset;
		if ((i == 0 && tick != 0) || (i > 0 && tick <= p_envelope->get_node(i - 1).tick_offset) || tick > 9999) {
			tracker_fail("envelope ticks");
		}
	}
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *p_data, size_t p_size) {
	fuzz_core_setup();
	if (p_size < 1 || p_size > (1 << 20)) {
		return 0;
	}
	MemorySampleManager samples;
	samples.max_bytes = uint64_t(p_size) * 16 + 31 * 131072 + 4096;
	MemoryFileWrapper file;
	file.set_bytes(std::vector<uint8_t>(p_data + 1, p_data + p_size));
	std::unique_ptr<ZPSong> song(new ZPSong);
	std::unique_ptr<ZPLoader> loader;
	switch (p_data[0] % 4) {
		case 0:
			loader.reset(new ZPLoader_IT(&file));
			break;
		case 1:
			loader.reset(new ZPLoader_XM(&file));
			break;
		case 2:
			loader.reset(new ZPLoader_S3M(&file));
			break;
		default:
			loader.reset(new ZPLoader_MOD(&file));
			break;
	}
	const int err = loader->load_song("fuzz", song.get(), false);
	if (err < ZPLoader::FILE_OK || err > ZPLoader::FILE_NO_MEMORY) {
		tracker_fail("result code");
	}
	if (samples.live_bytes > samples.max_bytes) {
		tracker_fail("sample memory");
	}
	for (int i = 0; i < ZPSong::MAX_SAMPLES; i++) {
		const ZPSample_ID id = song->get_sample(i)->get_sample_data();
		if (id.is_null()) {
			continue;
		}
		const int32_t len = samples.get_size(id);
		const int32_t begin = samples.get_loop_begin(id);
		const int32_t end = samples.get_loop_end(id);
		if (!samples.check(id) || begin < 0 || begin > end || end > len) {
			tracker_fail("sample loop");
		}
	}
	for (int i = 0; i < ZPSong::MAX_PATTERNS; i++) {
		const int len = song->get_pattern(i)->get_length();
		if (len < 1 || len > ZPPattern::MAX_LEN) {
			tracker_fail("pattern length");
		}
	}
	for (int i = 0; i < ZPSong::MAX_INSTRUMENTS; i++) {
		const ZPInstrument *ins = song->get_instrument(i);
		tracker_check_envelope(ins->get_volume_envelope());
		tracker_check_envelope(ins->get_pan_envelope());
		tracker_check_envelope(ins->get_pitch_filter_envelope());
	}

	RecordingMixer mixer;
	ZPPlayer player(&mixer, song.get());
	player.play_start_song();
	for (int t = 0; t < 100; t++) {
		mixer.tick();
		for (const RecordingMixer::Voice &v : mixer.voices) {
			if (v.frequency < 0 || v.volume < 0 || v.volume > 512 || v.pan < 0 || (v.pan > 255 && v.pan != 512)) {
				tracker_fail("voice values");
			}
		}
	}
	player.play_stop();
	song.reset();
	if (!samples.records.empty()) {
		tracker_fail("samples left behind");
	}
	return 0;
}
