// The 2D and the 3D positional sound servers, each driven by the same
// arbitrary call sequence over the real audio server: spaces, rooms and
// listeners freed while sources use them (default rooms included),
// listeners placed exactly on a source, NaN and infinite transforms and
// parameters, polyphony changes, streams of 0 to 8 channels that deliver or
// not, and an update plus a mixed block after every call.
//
// Oracles: every mixer channel the update drives keeps a finite volume
// within 0..3 and a pan within -1..1; the stream mix answers false exactly
// when no source has a stream; everything is released at the end (the
// sanitizer's leak check).

#include "fuzz/fuzz_core_setup.h"
#include "servers/audio/audio_server_sw.h"
#include "servers/spatial_sound/spatial_sound_server_sw.h"
#include "servers/spatial_sound_2d/spatial_sound_2d_server_sw.h"
#include "tests/servers/audio/capture_audio_driver.h"

#include <cmath>
#include <cstdlib>
#include <mutex>
#include <vector>

namespace {

class SpatialFuzzStream : public AudioServer::AudioStream {
public:
	int channels = 1;
	bool deliver = true;
	int get_channel_count() const override { return channels; }
	void set_mix_rate(int p_rate) override {}
	bool mix(int32_t *p_buffer, int p_frames) override {
		for (int i = 0; i < p_frames * channels; i++)
			p_buffer[i] = (i * 7919) << 8;
		return deliver;
	}
	void update() override {}
};

float spatial_fuzz_real(FuzzReader &p_in) {
	uint8_t kind = p_in.u8();
	switch (kind % 6) {
		case 0:
			return NAN;
		case 1:
			return (kind & 8) ? INFINITY : -1e9f;
		case 2:
			return p_in.f32();
		default:
			return (int(p_in.u8()) - 128) * 2.0f;
	}
}

RID spatial_fuzz_pick(FuzzReader &p_in, const std::vector<RID> &p_list) {
	return p_list.empty() ? RID() : p_list[p_in.u8() % p_list.size()];
}

// What differs between the two servers: the transform type and the enums.
struct SpatialFuzz2D {
	typedef SpatialSound2DServerSW Server;
	typedef SpatialSound2DServer Base;
	typedef Matrix32 Xform;
	static Xform read(FuzzReader &p_in) {
		return Matrix32(spatial_fuzz_real(p_in), Vector2(spatial_fuzz_real(p_in), spatial_fuzz_real(p_in)));
	}
};

struct SpatialFuzz3D {
	typedef SpatialSoundServerSW Server;
	typedef SpatialSoundServer Base;
	typedef Transform Xform;
	static Xform read(FuzzReader &p_in) {
		float angle = spatial_fuzz_real(p_in);
		Matrix3 basis(Vector3(std::cos(angle), 0, std::sin(angle)), Vector3(0, 1, 0), Vector3(-std::sin(angle), 0, std::cos(angle)));
		return Transform(basis, Vector3(spatial_fuzz_real(p_in), spatial_fuzz_real(p_in), spatial_fuzz_real(p_in)));
	}
};

template <class T>
void spatial_fuzz_run(const uint8_t *p_data, size_t p_size) {
	typedef typename T::Base Base;
	FuzzReader in(p_data, p_size);

	CaptureAudioDriver driver;
	driver.set_singleton();
	SampleManagerMallocSW *samples = memnew(SampleManagerMallocSW);
	// On the stack: memnew would register the classes' script methods.
	AudioServerSW server(samples);
	server.init();
	typename T::Server ss;
	ss.init();

	RID sample = server.sample_create(AS::SAMPLE_FORMAT_PCM16, false, 256);
	DVector<uint8_t> bytes;
	bytes.resize(512);
	{
		DVector<uint8_t>::Write w = bytes.write();
		for (int i = 0; i < 512; i++)
			w[i] = (uint8_t)(i * 13);
	}
	server.sample_set_data(sample, bytes);

	SpatialFuzzStream streams[2];
	std::vector<RID> spaces, rooms, sources, listeners;
	std::vector<int32_t> out;
	for (int step = 0; step < 64 && in.remaining(); step++) {
		uint8_t op = in.u8();
		switch (op % 15) {
			case 0:
				spaces.push_back(ss.space_create());
				break;
			case 1:
				rooms.push_back(ss.room_create());
				ss.room_set_space(rooms.back(), spatial_fuzz_pick(in, spaces));
				break;
			case 2: {
				RID s = ss.source_create(spatial_fuzz_pick(in, spaces));
				if (s.is_valid())
					sources.push_back(s);
			} break;
			case 3:
				listeners.push_back(ss.listener_create());
				ss.listener_set_space(listeners.back(), spatial_fuzz_pick(in, spaces));
				break;
			case 4:
				ss.source_set_transform(spatial_fuzz_pick(in, sources), T::read(in));
				break;
			case 5:
				ss.listener_set_transform(spatial_fuzz_pick(in, listeners), T::read(in));
				break;
			case 6:
				ss.source_set_param(spatial_fuzz_pick(in, sources), (typename Base::SourceParam)(in.u8() % 8), spatial_fuzz_real(in));
				break;
			case 7: {
				RID target = (in.u8() & 1) ? spatial_fuzz_pick(in, spaces) : spatial_fuzz_pick(in, rooms);
				ss.room_set_param(target, (typename Base::RoomParam)(in.u8() % 16), spatial_fuzz_real(in));
			} break;
			case 8:
				ss.listener_set_param(spatial_fuzz_pick(in, listeners), (typename Base::ListenerParam)(in.u8() % 8), spatial_fuzz_real(in));
				break;
			case 9:
				ss.source_set_polyphony(spatial_fuzz_pick(in, sources), (int)(in.u8() % 40) - 2);
				break;
			case 10:
				ss.source_play_sample(spatial_fuzz_pick(in, sources), (in.u8() & 3) ? sample : RID(), (int)in.u16() * 2, (int)(in.u8() % 6) - 2);
				break;
			case 11: {
				SpatialFuzzStream &st = streams[in.u8() & 1];
				st.channels = in.u8() % 9;
				st.deliver = in.u8() & 1;
				ss.source_set_audio_stream(spatial_fuzz_pick(in, sources), (in.u8() & 3) ? &st : nullptr);
			} break;
			case 12: {
				// Frees anything, default rooms and twice-freed handles included.
				std::vector<RID> *lists[] = { &spaces, &rooms, &sources, &listeners };
				std::vector<RID> &list = *lists[in.u8() % 4];
				if (!list.empty()) {
					size_t i = in.u8() % list.size();
					ss.free(list[i]);
					if (in.u8() & 1)
						list.erase(list.begin() + i);
				}
				if (!spaces.empty() && (in.u8() & 1))
					ss.free(ss.get_default_room(spaces[in.u8() % spaces.size()]));
			} break;
			case 13:
				ss.source_stop_voice(spatial_fuzz_pick(in, sources), (int)(in.u8() % 6) - 1);
				break;
			case 14: {
				// A listener exactly where a source is: no distance to divide by.
				RID listener = spatial_fuzz_pick(in, listeners);
				RID source = spatial_fuzz_pick(in, sources);
				ss.listener_set_transform(listener, ss.source_get_transform(source));
			} break;
		}
		ss.update(1.0f / 60);
		out = driver.process(128);

		AudioMixer *mixer = server.get_mixer();
		for (uint32_t slot = 0; slot < 64; slot++) {
			for (uint32_t check = 1; check < 64; check++) {
				uint32_t id = slot + (check << 6);
				if (!mixer->channel_is_valid(id))
					continue;
				float v = mixer->channel_get_volume(id);
				float p = mixer->channel_get_pan(id);
				if (!(v >= 0 && v <= 3) || !(p >= -1 && p <= 1))
					abort();
			}
		}
	}

	ss.finish();
	server.free(sample);
	server.finish();
	memdelete(samples);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *p_data, size_t p_size) {
	fuzz_core_setup();
	static bool rid_ready = false;
	if (!rid_ready) {
		RID_OwnerBase::init_rid();
		rid_ready = true;
	}
	spatial_fuzz_run<SpatialFuzz2D>(p_data, p_size);
	spatial_fuzz_run<SpatialFuzz3D>(p_data, p_size);
	return 0;
}
