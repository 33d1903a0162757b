// The Speex and Musepack playbacks' mix beside each library's plain decode
// loop, in process, on the same file: a 10-second sox tone encoded by
// speexenc (narrow-band and wide-band, mono) and by mpcenc (stereo, 44100
// Hz), made once in a temporary folder on first use.
//
// Ours: play, then mix 4096 frames at a time until the end (what a stream
// player's update asks of a playback when its ring has room). Reference:
// the loop a command-line decoder runs: Ogg pages and packets by libogg,
// speex_decode_int per frame, no trimming; for Musepack mpc_demux_decode per
// frame over a file reader and the float-to-16-bit conversion. Figures are
// frames per second of decoded sound (items_per_second).
// Checked once: the playback gives the reference's samples (Speex from the
// second packet on, after the shift the first page's trim makes; Musepack
// within one LSB, as the two round differently).
//
// Worst update: a stream player's update every 5 ms asks mix for what its
// ring has room for. With a ring that starts empty, the first call fills
// 32767 frames (what a player decodes under its lock at most), and later
// calls refill what 5 ms of playing drained. The counters give that first
// fill and the longest later call, in microseconds of the calling thread's
// CPU time (on a loaded machine the wall clock mostly shows preemption),
// against the 5000 µs period. (The Ogg Vorbis and Opus figures are in
// bench_file_streams.cpp.)

#include <benchmark/benchmark.h>

#include <ogg/ogg.h>
#include <speex/speex.h>
#include <speex/speex_header.h>

#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "drivers/mpc/audio_stream_mpc.h"
#include "drivers/speex/audio_stream_speex.h"
#include "tests/support/compressed_audio_fixtures.h"

namespace {

namespace sca = compressed_audio;

struct SpeexMpcBenchFiles {
	std::string dir;
	std::string speex_nb, speex_wb, mpc;
	std::vector<uint8_t> speex_nb_bytes, speex_wb_bytes;

	SpeexMpcBenchFiles() {
		char tmpl[] = "/tmp/orvane_stream_bench_XXXXXX";
		if (!mkdtemp(tmpl)) {
			abort();
		}
		dir = tmpl;
		speex_nb = make_speex(8000, {}, "nb");
		speex_wb = make_speex(16000, { "--wideband" }, "wb");
		sca::Tone tone;
		tone.seconds = 10;
		mpc = dir + "/stereo.mpc";
		if (!sca::make_encoded_tone(sca::Format::MUSEPACK, tone, mpc)) {
			fprintf(stderr, "bench: sox or mpcenc failed\n");
			abort();
		}
		speex_nb_bytes = sca::read_file(speex_nb);
		speex_wb_bytes = sca::read_file(speex_wb);
	}
	~SpeexMpcBenchFiles() {
		sca::run_program({ "rm", "-rf", dir });
	}

	std::string make_speex(int p_rate, const std::vector<std::string> &p_args, const char *p_name) {
		sca::Tone tone;
		tone.rate = p_rate;
		tone.channels = 1;
		tone.seconds = 10;
		tone.freqs = { 440.0 };
		const std::string spx = dir + "/" + p_name + ".spx";
		if (!sca::make_encoded_tone(sca::Format::SPEEX, tone, spx, nullptr, p_args)) {
			fprintf(stderr, "bench: sox or speexenc failed\n");
			abort();
		}
		return spx;
	}
};

// Made on first use, so that listing the benchmarks runs no program.
SpeexMpcBenchFiles &stream_bench_files() {
	static SpeexMpcBenchFiles files;
	return files;
}

Vector<uint8_t> stream_bench_vector(const std::vector<uint8_t> &p_bytes) {
	Vector<uint8_t> v;
	v.resize((int)p_bytes.size());
	memcpy(v.ptr(), p_bytes.data(), p_bytes.size());
	return v;
}

// Play, then mix p_chunk frames at a time to the end.
std::vector<int16_t> stream_bench_mix_all(AudioStreamPlayback *p_playback, int p_chunk) {
	std::vector<int16_t> out, buf((size_t)p_chunk * p_playback->get_channels());
	p_playback->play(0);
	while (p_playback->is_playing()) {
		const int n = p_playback->mix(buf.data(), p_chunk);
		out.insert(out.end(), buf.begin(), buf.begin() + (size_t)n * p_playback->get_channels());
	}
	return out;
}

// The reference Speex loop: every audio packet decoded whole, nothing
// trimmed. Returns the samples and the mode's packet length.
std::vector<int16_t> speex_reference_decode(const std::vector<uint8_t> &p_file, int *r_packet = nullptr) {
	std::vector<int16_t> out;
	ogg_sync_state sync;
	ogg_stream_state stream;
	ogg_page page;
	ogg_packet packet;
	SpeexBits bits;
	ogg_sync_init(&sync);
	speex_bits_init(&bits);
	char *dst = ogg_sync_buffer(&sync, (long)p_file.size());
	memcpy(dst, p_file.data(), p_file.size());
	ogg_sync_wrote(&sync, (long)p_file.size());
	void *decoder = nullptr;
	int frame_size = 0, frames_per_packet = 1, packets = 0;
	bool stream_live = false;
	int16_t frame[640];
	while (ogg_sync_pageout(&sync, &page) == 1) {
		if (!stream_live) {
			ogg_stream_init(&stream, ogg_page_serialno(&page));
			stream_live = true;
		}
		ogg_stream_pagein(&stream, &page);
		while (ogg_stream_packetout(&stream, &packet) == 1) {
			if (packets++ == 0) {
				SpeexHeader *h = speex_packet_to_header((char *)packet.packet, (int)packet.bytes);
				if (!h) {
					abort();
				}
				decoder = speex_decoder_init(speex_lib_get_mode(h->mode));
				speex_decoder_ctl(decoder, SPEEX_GET_FRAME_SIZE, &frame_size);
				frames_per_packet = h->frames_per_packet ? h->frames_per_packet : 1;
				speex_header_free(h);
				continue;
			}
			if (packets <= 2) {
				continue; // the comments
			}
			speex_bits_read_from(&bits, (char *)packet.packet, (int)packet.bytes);
			for (int j = 0; j < frames_per_packet; j++) {
				if (speex_decode_int(decoder, &bits, frame) != 0) {
					break;
				}
				out.insert(out.end(), frame, frame + frame_size);
			}
		}
	}
	if (r_packet) {
		*r_packet = frame_size * frames_per_packet;
	}
	if (decoder) {
		speex_decoder_destroy(decoder);
	}
	if (stream_live) {
		ogg_stream_clear(&stream);
	}
	speex_bits_destroy(&bits);
	ogg_sync_clear(&sync);
	return out;
}

// The reference Musepack loop over the library's own file reader.
std::vector<int16_t> mpc_reference_decode(const std::string &p_path) {
	std::vector<int16_t> out;
	mpc_reader reader;
	if (mpc_reader_init_stdio(&reader, p_path.c_str()) != MPC_STATUS_OK) {
		abort();
	}
	mpc_demux *demux = mpc_demux_init(&reader);
	if (!demux) {
		abort();
	}
	mpc_streaminfo info;
	mpc_demux_get_info(demux, &info);
	static float samples[MPC_DECODER_BUFFER_LENGTH];
	for (;;) {
		mpc_frame_info frame;
		frame.buffer = samples;
		if (mpc_demux_decode(demux, &frame) != MPC_STATUS_OK || frame.bits == -1) {
			break;
		}
		const size_t values = (size_t)frame.samples * info.channels;
		const size_t at = out.size();
		out.resize(at + values);
		for (size_t i = 0; i < values; i++) {
			out[at + i] = AudioStreamPlaybackMPC::float_to_sample(samples[i]);
		}
	}
	mpc_demux_exit(demux);
	mpc_reader_exit_stdio(&reader);
	return out;
}

// Ours against the reference, once per process.
void stream_bench_check() {
	static bool checked = false;
	if (checked) {
		return;
	}
	checked = true;
	SpeexMpcBenchFiles &files = stream_bench_files();
	for (const std::vector<uint8_t> *bytes : { &files.speex_nb_bytes, &files.speex_wb_bytes }) {
		Ref<AudioStreamPlaybackSpeex> pb = memnew(AudioStreamPlaybackSpeex);
		pb->set_data(stream_bench_vector(*bytes));
		const std::vector<int16_t> ours = stream_bench_mix_all(pb.ptr(), 4096);
		int packet = 0;
		const std::vector<int16_t> ref = speex_reference_decode(*bytes, &packet);
		// The first page's trim moves everything after the first frame by a
		// fixed count: find it on the second packet, then compare the rest.
		bool same = false;
		for (int shift = 0; shift <= packet && !same; shift++) {
			same = true;
			for (size_t i = packet; i + shift < ref.size() && i < ours.size() && same; i++) {
				same = ours[i] == ref[i + shift];
			}
		}
		if (!same || ours.size() + 2 * (size_t)packet < ref.size()) {
			fprintf(stderr, "bench: the Speex playback and the reference loop disagree\n");
			abort();
		}
	}
	Ref<AudioStreamPlaybackMPC> pb = memnew(AudioStreamPlaybackMPC);
	pb->set_file(String::utf8(files.mpc.c_str()));
	const std::vector<int16_t> ours = stream_bench_mix_all(pb.ptr(), 4096);
	const std::vector<int16_t> ref = mpc_reference_decode(files.mpc);
	if (ours.size() != ref.size()) {
		abort();
	}
	for (size_t i = 0; i < ours.size(); i++) {
		if (abs(ours[i] - ref[i]) > 1) {
			fprintf(stderr, "bench: the Musepack playback and the reference loop disagree\n");
			abort();
		}
	}
}

double stream_bench_thread_us() {
	timespec ts;
	clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
	return ts.tv_sec * 1e6 + ts.tv_nsec * 1e-3;
}

// Mix to the end, timing every call as a stream player's update would make
// it: the ring starts empty, then each 5 ms drains rate / 200 frames.
void stream_bench_updates(benchmark::State &p_state, AudioStreamPlayback *p_playback) {
	const int ring = 32768;
	std::vector<int16_t> buf((size_t)ring * p_playback->get_channels());
	const int drain = p_playback->get_mix_rate() / 200;
	double worst_us = 0, first_us = 0;
	for (auto _ : p_state) {
		p_playback->play(0);
		int room = ring - 1;
		bool first = true;
		while (p_playback->is_playing()) {
			const double t0 = stream_bench_thread_us();
			const int n = p_playback->mix(buf.data(), room);
			const double us = stream_bench_thread_us() - t0;
			if (first) {
				first_us = std::max(first_us, us);
				first = false;
			} else {
				worst_us = std::max(worst_us, us);
			}
			room = std::min(ring - 1, room - n + drain);
		}
	}
	p_state.counters["worst_update_us"] = worst_us;
	p_state.counters["first_fill_us"] = first_us;
}

void BM_SpeexPlayback_Mix(benchmark::State &p_state) {
	stream_bench_check();
	SpeexMpcBenchFiles &files = stream_bench_files();
	const std::vector<uint8_t> &bytes = p_state.range(0) ? files.speex_wb_bytes : files.speex_nb_bytes;
	Ref<AudioStreamPlaybackSpeex> pb = memnew(AudioStreamPlaybackSpeex);
	pb->set_data(stream_bench_vector(bytes));
	size_t frames = 0;
	for (auto _ : p_state) {
		frames += stream_bench_mix_all(pb.ptr(), 4096).size();
	}
	p_state.SetItemsProcessed((int64_t)frames);
}
BENCHMARK(BM_SpeexPlayback_Mix)->Arg(0)->Arg(1)->ArgName("wideband")->Unit(benchmark::kMillisecond);

void BM_SpeexReference_PlainDecode(benchmark::State &p_state) {
	stream_bench_check();
	SpeexMpcBenchFiles &files = stream_bench_files();
	const std::vector<uint8_t> &bytes = p_state.range(0) ? files.speex_wb_bytes : files.speex_nb_bytes;
	size_t frames = 0;
	for (auto _ : p_state) {
		frames += speex_reference_decode(bytes).size();
	}
	p_state.SetItemsProcessed((int64_t)frames);
}
BENCHMARK(BM_SpeexReference_PlainDecode)->Arg(0)->Arg(1)->ArgName("wideband")->Unit(benchmark::kMillisecond);

void BM_SpeexPlayback_Updates(benchmark::State &p_state) {
	Ref<AudioStreamPlaybackSpeex> pb = memnew(AudioStreamPlaybackSpeex);
	pb->set_data(stream_bench_vector(stream_bench_files().speex_wb_bytes));
	stream_bench_updates(p_state, pb.ptr());
}
BENCHMARK(BM_SpeexPlayback_Updates)->Unit(benchmark::kMillisecond);

void BM_MPCPlayback_Mix(benchmark::State &p_state) {
	stream_bench_check();
	Ref<AudioStreamPlaybackMPC> pb = memnew(AudioStreamPlaybackMPC);
	pb->set_file(String::utf8(stream_bench_files().mpc.c_str()));
	size_t frames = 0;
	for (auto _ : p_state) {
		frames += stream_bench_mix_all(pb.ptr(), 4096).size() / 2;
	}
	p_state.SetItemsProcessed((int64_t)frames);
}
BENCHMARK(BM_MPCPlayback_Mix)->Unit(benchmark::kMillisecond);

void BM_MPCReference_PlainDecode(benchmark::State &p_state) {
	stream_bench_check();
	const std::string path = stream_bench_files().mpc;
	size_t frames = 0;
	for (auto _ : p_state) {
		frames += mpc_reference_decode(path).size() / 2;
	}
	p_state.SetItemsProcessed((int64_t)frames);
}
BENCHMARK(BM_MPCReference_PlainDecode)->Unit(benchmark::kMillisecond);

void BM_MPCPlayback_Updates(benchmark::State &p_state) {
	Ref<AudioStreamPlaybackMPC> pb = memnew(AudioStreamPlaybackMPC);
	pb->set_file(String::utf8(stream_bench_files().mpc.c_str()));
	stream_bench_updates(p_state, pb.ptr());
}
BENCHMARK(BM_MPCPlayback_Updates)->Unit(benchmark::kMillisecond);

} // namespace
