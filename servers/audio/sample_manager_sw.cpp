/*
 * Stores sound data in heap blocks and hands out RIDs for them. sample_create fixes the format and
 * the block size, sample_set_data fills the block, and the remaining setters adjust playback
 * fields that need no reallocation. Each accessor first turns its RID into a record and gives up
 * with a neutral value if there is none. CHECK_COND and CHECK_COND_V leave the method when their
 * condition is true, the reverse of an assert.
 */
#include "servers/audio/sample_manager_sw.h"

#include <climits>
#include <cstring>

#include "core/error_macros.h"
#include "core/os/memory.h"
#include "core/print_string.h"

int64_t SampleManagerMallocSW::compute_length_bytes(AS::SampleFormat p_format, bool p_stereo, int p_length) {
	if (p_length < 0)
		return -1;
	// Widened before doubling, so that even INT_MAX stereo frames cannot overflow ahead of the
	// limit test below.
	int64_t n = (int64_t)p_length * (p_stereo ? 2 : 1);
	int64_t bytes;
	switch (p_format) {
		case AS::SAMPLE_FORMAT_PCM16:
			bytes = n * 2;
			break;
		case AS::SAMPLE_FORMAT_IMA_ADPCM:
			// An odd count is rounded up to a whole byte: 5 samples take 6 / 2 + 4 = 7 bytes.
			bytes = (n + (n & 1)) / 2 + 4;
			break;
		default:
			bytes = n;
			break;
	}
	// The guard is counted in, so the full block size still fits an int. A stereo PCM16 sample of
	// 100 frames has 400 data bytes in a block of 416.
	if (bytes > (int64_t)INT_MAX - GUARD_BYTES)
		return -1;
	return bytes;
}

static void _lock_audio() {
	// Without an audio server locking does nothing. Lock and unlock each look the server up, so it
	// must not appear or vanish between the two.
	if (AudioServer::get_singleton())
		AudioServer::get_singleton()->lock();
}

static void _unlock_audio() {
	if (AudioServer::get_singleton())
		AudioServer::get_singleton()->unlock();
}

RID SampleManagerMallocSW::sample_create(AS::SampleFormat p_format, bool p_stereo, int p_length) {
	EXPLAIN("IMA-ADPCM and STEREO are not a valid combination for sample format.");
	CHECK_COND_V(p_format == AS::SAMPLE_FORMAT_IMA_ADPCM && p_stereo, RID());

	// A negative length would make the guard zeroing write before the block,
	// and a huge one overflow the size: both are refused.
	int64_t length_bytes = compute_length_bytes(p_format, p_stereo, p_length);
	EXPLAIN("Sample length is negative or too large.");
	CHECK_COND_V(length_bytes < 0, RID());

	uint8_t *data = (uint8_t *)Memory::alloc_static((size_t)length_bytes + GUARD_BYTES, "audio sample");
	if (!data) {
		EXPLAIN("Cannot allocate sample of requested size.");
		FAIL_NOW_V(RID());
	}
	// Only the guard is cleared here; the sound bytes are filled by sample_set_data.
	memset(data + length_bytes, 0, GUARD_BYTES);

	Sample *s = memnew(Sample);
	s->data = data;
	s->length = p_length;
	s->length_bytes = (int)length_bytes;
	s->format = p_format;
	s->stereo = p_stereo;

	_lock_audio();
	RID rid = sample_owner.make_rid(s);
	_unlock_audio();
	// With no handle nobody could ever free the record, so it is released at once.
	if (!rid.is_valid())
		_free_sample(s);
	return rid;
}

void SampleManagerMallocSW::_free_sample(Sample *p_sample) {
	// Leaves the handle table alone, so a registered sample must be taken out of it first.
	Memory::free_static(p_sample->data);
	memdelete(p_sample);
}

void SampleManagerMallocSW::sample_set_description(RID p_sample, const String &p_description) {
	Sample *s = sample_owner.get(p_sample);
	CHECK_COND(!s);
	s->description = p_description;
}

String SampleManagerMallocSW::sample_get_description(RID p_sample) const {
	const Sample *s = sample_owner.get(p_sample);
	CHECK_COND_V(!s, String());
	return s->description;
}

AS::SampleFormat SampleManagerMallocSW::sample_get_format(RID p_sample) const {
	const Sample *s = sample_owner.get(p_sample);
	// PCM8 is also a genuine answer; is_sample tells an unknown handle from a real PCM8 sample.
	CHECK_COND_V(!s, AS::SAMPLE_FORMAT_PCM8);
	return s->format;
}

bool SampleManagerMallocSW::sample_is_stereo(RID p_sample) const {
	const Sample *s = sample_owner.get(p_sample);
	CHECK_COND_V(!s, false);
	return s->stereo;
}

int SampleManagerMallocSW::sample_get_length(RID p_sample) const {
	const Sample *s = sample_owner.get(p_sample);
	CHECK_COND_V(!s, -1);
	return s->length;
}

void SampleManagerMallocSW::sample_set_data(RID p_sample, const DVector<uint8_t> &p_buffer) {
	Sample *s = sample_owner.get(p_sample);
	CHECK_COND(!s);
	int buff_size = p_buffer.size();
	// clang-format off
	CHECK_COND(buff_size==0);
	EXPLAIN("Sample buffer size does not match sample size.");
	CHECK_COND(s->length_bytes!=buff_size);
	// clang-format on

	uint8_t *data = (uint8_t *)s->data;
	{
		// The inner block ends the read access as soon as the copy is done.
		DVector<uint8_t>::Read r = p_buffer.read();
		memcpy(data, r.ptr(), (size_t)buff_size);
	}

	// The guard frame repeats the last frame, so that the frame at index
	// `length` (which the mixer plays as the end point) and the linear
	// partner of the last frame are the sample's own last value.
	int frame_bytes = 0;
	// ADPCM packs two codes into a byte and has no whole-byte frame, so frame_bytes stays 0 and
	// its guard keeps the zeros from creation.
	if (s->format == AS::SAMPLE_FORMAT_PCM8)
		frame_bytes = s->stereo ? 2 : 1;
	else if (s->format == AS::SAMPLE_FORMAT_PCM16)
		frame_bytes = s->stereo ? 4 : 2;
	// For 100 stereo PCM16 frames, bytes 396 to 399 are repeated at 400 to 403. The size test
	// keeps the source from starting before the block.
	if (frame_bytes && s->length_bytes >= frame_bytes)
		memcpy(data + s->length_bytes, data + s->length_bytes - frame_bytes, (size_t)frame_bytes);
}

const DVector<uint8_t> SampleManagerMallocSW::sample_get_data(RID p_sample) const {
	const Sample *s = sample_owner.get(p_sample);
	CHECK_COND_V(!s, DVector<uint8_t>());
	DVector<uint8_t> out;
	// A sample without data returns the empty array, with no write access opened on it.
	if (s->length_bytes == 0)
		return out;
	out.resize(s->length_bytes);
	{
		DVector<uint8_t>::Write w = out.write();
		memcpy(w.ptr(), s->data, (size_t)s->length_bytes);
	}
	return out;
}

void *SampleManagerMallocSW::sample_get_data_ptr(RID p_sample) const {
	const Sample *s = sample_owner.get(p_sample);
	CHECK_COND_V(!s, __null);
	// This is the live block, not a copy, and the pointer dies with the sample in free.
	return s->data;
}

void SampleManagerMallocSW::sample_set_mix_rate(RID p_sample, int p_rate) {
	// clang-format off
	CHECK_COND(p_rate<1);
	// clang-format on
	Sample *s = sample_owner.get(p_sample);
	CHECK_COND(!s);
	s->mix_rate = p_rate;
}

int SampleManagerMallocSW::sample_get_mix_rate(RID p_sample) const {
	const Sample *s = sample_owner.get(p_sample);
	CHECK_COND_V(!s, -1);
	return s->mix_rate;
}

void SampleManagerMallocSW::sample_set_loop_format(RID p_sample, AS::SampleLoopFormat p_format) {
	Sample *s = sample_owner.get(p_sample);
	CHECK_COND(!s);
	s->loop_format = p_format;
}

AS::SampleLoopFormat SampleManagerMallocSW::sample_get_loop_format(RID p_sample) const {
	const Sample *s = sample_owner.get(p_sample);
	CHECK_COND_V(!s, AS::SAMPLE_LOOP_NONE);
	return s->loop_format;
}

void SampleManagerMallocSW::sample_set_loop_begin(RID p_sample, int p_pos) {
	Sample *s = sample_owner.get(p_sample);
	CHECK_COND(!s);
	// The begin must be an existing frame, 0 to length - 1, so an empty sample accepts none.
	CHECK_INDEX(p_pos, s->length);
	s->loop_begin = p_pos;
}

int SampleManagerMallocSW::sample_get_loop_begin(RID p_sample) const {
	const Sample *s = sample_owner.get(p_sample);
	CHECK_COND_V(!s, -1);
	return s->loop_begin;
}

void SampleManagerMallocSW::sample_set_loop_end(RID p_sample, int p_pos) {
	Sample *s = sample_owner.get(p_sample);
	CHECK_COND(!s);
	// The end may equal the length, one past the last frame; for 100 frames a request of 250
	// becomes 100.
	s->loop_end = p_pos < s->length ? p_pos : s->length;
}

int SampleManagerMallocSW::sample_get_loop_end(RID p_sample) const {
	const Sample *s = sample_owner.get(p_sample);
	CHECK_COND_V(!s, -1);
	return s->loop_end;
}

bool SampleManagerMallocSW::is_sample(RID p_sample) const {
	return sample_owner.owns(p_sample);
}

void SampleManagerMallocSW::free(RID p_sample) {
	// The record is fetched first because the handle no longer leads to it once it has left the
	// table.
	Sample *s = sample_owner.get(p_sample);
	CHECK_COND(!s);
	_lock_audio();
	sample_owner.free(p_sample);
	_unlock_audio();
	_free_sample(s);
}

SampleManagerMallocSW::~SampleManagerMallocSW() {
	List<RID> owned;
	// The handles are copied into a list, so removing them from the table does not disturb the
	// walk.
	sample_owner.get_owned_list(&owned);
	// In handle order, so that the report is the same on every run.
	owned.sort();
	for (List<RID>::Element *E = owned.front(); E; E = E->next()) {
		Sample *s = sample_owner.get(E->get());
		PRINT_ERROR((String("Leaked sample of size: ") + itos(s->length_bytes) + " description: " + s->description).utf8().get_data());
		sample_owner.free(E->get());
		_free_sample(s);
	}
}
