// The two signal-processing blocks that take numbers from outside without
// a server in front: the biquad designer (settings come from scripts and
// sound-room parameters) and the stream ring's rate converter (rates and
// channel counts come from stream files). The first byte picks the block.
//
// Designer: any mode, cutoff, resonance, gain, rate and stage count, NaN
// and infinities included. Oracle: the five coefficients are finite, both
// poles lie on or inside the unit circle up to float rounding (a section
// never grows without bound), and an impulse followed by full-scale noise
// through the section stays finite.
//
// Rate converter: `setup` with any channel count, rates (0, 1, 2^31 - 1,
// negative) and buffer sizes, then writes and mixes of any size. Oracles:
// `setup` fails exactly for channel counts other than 1, 2, 4, 6 and rates
// below 1; the writable count stays within the ring; a mix of an empty ring
// answers false and leaves the buffer alone; every value is a 16-bit sample
// in the upper half; at equal rates, while the writer keeps ahead, the
// output is the written frames one frame on (the converter steps before
// its first output frame), exactly.

#include "fuzz/fuzz_core_setup.h"
#include "servers/audio/audio_filter_sw.h"
#include "servers/audio/audio_rb_resampler.h"

#include <cmath>
#include <cstdlib>
#include <vector>

namespace {

float dsp_fuzz_real(FuzzReader &p_in, float p_scale) {
	uint8_t kind = p_in.u8();
	switch (kind % 7) {
		case 0:
			return NAN;
		case 1:
			return (kind & 8) ? INFINITY : -INFINITY;
		case 2:
			return p_in.f32();
		case 3:
			return (kind & 8) ? 1e9f : -1e9f;
		default:
			return (float)p_in.u16() / 65535.0f * p_scale;
	}
}

bool dsp_fuzz_finite(const AudioFilterSW::Coeffs &p_c) {
	return std::isfinite(p_c.a1) && std::isfinite(p_c.a2) && std::isfinite(p_c.b0) && std::isfinite(p_c.b1) && std::isfinite(p_c.b2);
}

// The largest pole radius of y[n] = ... + a1 y[n-1] + a2 y[n-2]: the roots
// of z^2 - a1 z - a2.
double dsp_fuzz_pole_radius(const AudioFilterSW::Coeffs &p_c) {
	double a1 = p_c.a1, a2 = p_c.a2;
	double disc = a1 * a1 + 4 * a2;
	if (disc < 0)
		return std::sqrt(-a2); // complex pair: |z|^2 = -a2
	double r = std::sqrt(disc);
	return std::max(std::fabs((a1 + r) / 2), std::fabs((a1 - r) / 2));
}

void dsp_fuzz_filter(FuzzReader &p_in) {
	AudioFilterSW filter;
	filter.set_mode((AudioFilterSW::Mode)(p_in.u8() % 8));
	filter.set_cutoff(dsp_fuzz_real(p_in, 30000));
	filter.set_resonance(dsp_fuzz_real(p_in, 20));
	filter.set_gain(dsp_fuzz_real(p_in, 8));
	filter.set_sampling_rate((p_in.u8() & 3) ? dsp_fuzz_real(p_in, 200000) : 44100);
	filter.set_stages((int)(p_in.u8() % 6) - 1);

	AudioFilterSW::Coeffs c;
	filter.prepare_coefficients(&c);
	if (!dsp_fuzz_finite(c))
		abort(); // a coefficient is not a number
	// Storing the design as floats moves its poles: a double real pole near
	// z = 1 (a cutoff of a few hertz with a resonance below 0.5) moves by
	// about the square root of float's rounding, 3e-4. Beyond that the
	// design itself is unstable.
	if (dsp_fuzz_pole_radius(c) > 1.0 + 1e-3)
		abort(); // the section is unstable

	AudioFilterSW::Processor processor;
	processor.set_filter(&filter);
	processor.update_coeffs();
	std::vector<float> signal(2048);
	signal[0] = 1;
	for (size_t i = 1; i < signal.size(); i++)
		signal[i] = p_in.remaining() ? (p_in.u8() - 128) / 128.0f : 0;
	processor.process(signal.data(), (int)signal.size());
	for (float v : signal) {
		if (!std::isfinite(v))
			abort(); // a stable section with bounded input blew up
	}
}

int dsp_fuzz_rate(FuzzReader &p_in) {
	static const int rates[] = { 0, 1, -1, 0x7FFFFFFF, 8000, 22050, 44100, 48000, 96000, 192000, 524288, (int)0x80000000 };
	uint8_t k = p_in.u8();
	return k < 12 ? rates[k] : (int)p_in.u16() * (k % 8 + 1);
}

void dsp_fuzz_resampler(FuzzReader &p_in) {
	const int channels = p_in.u8() % 9;
	const int src_rate = dsp_fuzz_rate(p_in);
	const bool same_rate = p_in.u8() & 1;
	const int target_rate = same_rate ? src_rate : dsp_fuzz_rate(p_in);
	const int msec = (int)p_in.i16() * (p_in.u8() % 4 + 1);
	const int minbuff = (p_in.u8() & 1) ? (int)((uint32_t)p_in.u16() << 16 | p_in.u16()) : -1;

	AudioRBResampler rb;
	Error err = rb.setup(channels, src_rate, target_rate, msec, minbuff);
	const bool valid = (channels == 1 || channels == 2 || channels == 4 || channels == 6) && src_rate >= 1 && target_rate >= 1;
	if ((err == OK) != valid)
		abort(); // set-up accepted what it must refuse, or the reverse
	if (err != OK) {
		std::vector<int32_t> out(64, 7);
		if (rb.mix(out.data(), 8))
			abort(); // a converter without a ring mixed
		return;
	}

	const int capacity = rb.get_writable_frames();
	if (capacity < 0 || capacity >= (1 << AudioRBResampler::MAX_RB_BITS))
		abort();
	// Everything written, in order, and how far the reader has consumed it
	// (the model holds only at equal rates while the writer keeps ahead).
	std::vector<int16_t> written;
	size_t read = 0;
	bool model = src_rate == target_rate;
	std::vector<int32_t> out;

	for (int step = 0; step < 48 && p_in.remaining(); step++) {
		const uint8_t op = p_in.u8();
		const int writable = rb.get_writable_frames();
		if (writable < 0 || writable > capacity)
			abort(); // the ring lost count
		if (op & 1) {
			int frames = std::min<int>(p_in.u16() % 9000, writable);
			int16_t *w = rb.get_write_buffer();
			for (int i = 0; i < frames * channels; i++) {
				int16_t v = (int16_t)((written.size() + (size_t)i) * 2654435761u >> 16);
				w[i] = v;
			}
			written.insert(written.end(), w, w + (size_t)frames * channels);
			rb.write((uint32_t)frames);
			if (rb.get_writable_frames() != writable - frames)
				abort(); // a write did not take exactly its frames
		} else {
			const int frames = p_in.u16() % 9000;
			const size_t available = (size_t)(capacity - writable);
			out.assign((size_t)frames * channels + 1, 0x5A5A5A5A);
			const bool mixed = rb.mix(out.data(), frames);
			if (out.back() != 0x5A5A5A5A)
				abort(); // wrote past the frames asked for
			if (!mixed) {
				if (available != 0 && frames > 0)
					abort(); // frames were waiting
				for (size_t i = 0; i + 1 < out.size(); i++)
					if (out[i] != 0x5A5A5A5A)
						abort(); // a refused mix touched the buffer
				continue;
			}
			if (rb.get_writable_frames() < writable)
				abort(); // the reader gave frames back to the writer
			for (size_t i = 0; i + 1 < out.size(); i++) {
				int32_t v = out[i];
				if (v & 0xFF)
					abort(); // not a 24-bit value
			}
			if (model && (size_t)frames < available) {
				for (int f = 0; f < frames; f++)
					for (int c = 0; c < channels; c++)
						if (out[(size_t)f * channels + c] != (int32_t)((uint32_t)(uint16_t)written[(read + 1 + f) * channels + c] << 16))
							abort(); // not the written frames one frame on
				read += frames;
				if ((size_t)(capacity - rb.get_writable_frames()) != written.size() / channels - read)
					abort(); // consumed other than the frames it played
			} else {
				model = false;
			}
		}
	}
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *p_data, size_t p_size) {
	fuzz_core_setup();
	FuzzReader in(p_data, p_size);
	if (in.u8() & 1)
		dsp_fuzz_resampler(in);
	else
		dsp_fuzz_filter(in);
	return 0;
}
