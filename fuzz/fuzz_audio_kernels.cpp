// The mixer's PCM kernels against the plain loop over frames of
// tests/servers/audio/mixer_kernel_reference.h: the kernels take SSE2 paths
// (pairs gathered into registers, all outputs' gains at once, the
// interpolation and gains fused) that must give the same values as that
// loop, bit for bit.
//
// Input: a kind byte (depth, stereo, four outputs, filter, send,
// interpolation, one bit each), the step (any 32-bit value, folded to at
// most 12 frames either way, the rate bound the mixer keeps), the frame
// count (1 to 1024), the start fraction, eight volumes and eight ramps
// (any 32-bit words), then the source: the remaining bytes repeated over a
// buffer of 16384 frames whose middle is the run's frame 0. Filtered
// kernels run with the identity section. Oracle: the dry and send buffers
// and the position and volumes left in the state equal the loop's.

#include "fuzz/fuzz_core_setup.h"
#include "servers/audio/audio_mixer_sw.h"
#include "tests/servers/audio/mixer_kernel_reference.h"

#include <cstdlib>
#include <vector>

namespace {

uint32_t kernel_fuzz_u32(FuzzReader &p_in) {
	const uint32_t lo = p_in.u16();
	return lo | (uint32_t)p_in.u16() << 16;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *p_data, size_t p_size) {
	fuzz_core_setup();
	FuzzReader in(p_data, p_size);
	const uint8_t kind = in.u8();
	const MixerKernelShape shape = mixer_kernel_shape(kind);
	const bool filter = mixer_kernel_filtered(kind);

	const int32_t MAX_STEP = 12 * AudioMixerSW::MIX_FRAC_LEN;
	const int32_t raw_step = (int32_t)kernel_fuzz_u32(in);
	int32_t step = raw_step % (MAX_STEP + 1);
	if (step == 0)
		step = 1;
	AudioMixerSW::ResamplerState st = {};
	st.amount = 1 + in.u16() % 1024;
	st.increment = step;
	st.pos = in.u16() & AudioMixerSW::MIX_FRAC_MASK;
	for (int k = 0; k < 4; k++) {
		st.vol[k] = (int32_t)kernel_fuzz_u32(in);
		st.reverb_vol[k] = (int32_t)kernel_fuzz_u32(in);
		st.vol_inc[k] = (int32_t)kernel_fuzz_u32(in);
		st.reverb_vol_inc[k] = (int32_t)kernel_fuzz_u32(in);
	}
	AudioMixerSW::FilterHistory hl, hr;
	st.filter_l = &hl;
	st.filter_r = &hr;
	st.coefs.b0 = 1;

	// 1024 frames of 12 source frames each reach 12288 frames from frame 0,
	// plus the interpolation's next frame: 16384 on each side is room.
	const int FRAMES = 32768, ORIGIN = 16384;
	const int stride = shape.stereo ? 2 : 1;
	const size_t bytes = (size_t)FRAMES * stride * (shape.depth / 8);
	std::vector<uint8_t> source(bytes);
	const size_t left = in.remaining();
	for (size_t i = 0; i < bytes; i++)
		source[i] = left ? p_data[p_size - left + i % left] : (uint8_t)(i * 37);
	const void *src = source.data() + (size_t)ORIGIN * stride * (shape.depth / 8);

	std::vector<int32_t> dry((size_t)st.amount * shape.outputs), send((size_t)st.amount * shape.outputs);
	for (size_t i = 0; i < dry.size(); i++) {
		dry[i] = (int32_t)(i * 2654435761u);
		send[i] = (int32_t)(i * 40503u);
	}
	std::vector<int32_t> want_dry = dry, want_send = send;
	st.reverb_buffer = send.data();
	const AudioMixerSW::ResamplerState want = mixer_kernel_reference(shape, src, st, want_dry.data(), want_send.data());
	mixer_kernel_of(shape, filter)(src, dry.data(), &st);
	if (dry != want_dry || send != want_send || st.amount != -1 || st.pos != want.pos)
		abort();
	for (int k = 0; k < shape.outputs; k++) {
		if (st.vol[k] != want.vol[k] || st.reverb_vol[k] != want.reverb_vol[k])
			abort();
	}
	return 0;
}
