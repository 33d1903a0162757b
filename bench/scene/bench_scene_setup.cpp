// What the scene benchmarks need before the first one runs: the core as
// start-up installs it (see bench/core/bench_core_setup.cpp) plus the class
// database and the core names that resources use for their "changed" signal.
// Never torn down. The OS reports OS_Unix's window size (640 x 480) unless a
// drawn benchmark (see gui/drawn_frame_rig.h) opens a window and sets its own,
// and the real clock unless a drawn scene steps its own (one frame's time a
// frame).

#include "core/core_string_names.h"
#include "core/message_queue.h"
#include "core/object_type_db.h"
#include "core/os/mutex.h"
#include "core/rid.h"
#include "core/string_db.h"
#include "drivers/unix/os_unix.h"
#include "servers/physics/physics_server_sw.h"
#include "servers/physics_2d/physics_2d_server_sw.h"
#include "servers/spatial_sound/spatial_sound_server_sw.h"
#include "servers/spatial_sound_2d/spatial_sound_2d_server_sw.h"
#include "servers/visual/visual_server_raster.h"
#include "tests/support/recording_rasterizer.h"

namespace {
class BenchSceneOS : public OS_Unix {
public:
	VideoMode video_mode;
	VideoMode get_video_mode(int p_screen = 0) const override { return video_mode; }
	// While frame_clock is on, the ticks are frame_ticks: they move only
	// when a drawn frame steps them.
	bool frame_clock = false;
	uint64_t frame_ticks = 0;
	uint64_t get_ticks_usec() const override { return frame_clock ? frame_ticks : OS_Unix::get_ticks_usec(); }
};

BenchSceneOS *bench_scene_os = nullptr;

struct BenchSceneSetup {
	BenchSceneSetup() {
		BenchSceneOS *os = new BenchSceneOS;
		bench_scene_os = os;
		os->initialize_core();
		_global_mutex = Mutex::create(true);
		StringName::setup();
		ObjectTypeDB::init();
		RID_OwnerBase::init_rid();
		CoreStringNames::create();
		memnew(MessageQueue);
	}
};

__attribute__((init_priority(101))) BenchSceneSetup bench_scene_setup;
} // namespace

// The size of the window the scene tree and the renderer draw into; 0 puts
// the default back.
void bench_scene_set_video_mode(int p_width, int p_height) {
	bench_scene_os->video_mode = p_width > 0 ? OS::VideoMode(p_width, p_height) : OS::VideoMode();
}

// The frame clock starts on the next whole millisecond: the renderer takes
// its frame time in whole milliseconds (16 or 17 for a 1/60 s frame), and
// from an arbitrary start the pattern of the two, and with it where the
// particles are in a given frame, would differ from one process to the
// next.
void bench_scene_set_frame_clock(bool p_on) {
	bench_scene_os->frame_ticks = (bench_scene_os->OS_Unix::get_ticks_usec() / 1000 + 1) * 1000;
	bench_scene_os->frame_clock = p_on;
}

void bench_scene_step_frame_clock(uint64_t p_usec) {
	bench_scene_os->frame_ticks += p_usec;
}

void bench_scene_servers() {
	static RecordingRasterizer rasterizer;
	static VisualServerRaster *vs = nullptr;
	if (VisualServer::get_singleton() != vs || !vs) {
		if (vs) {
			vs->finish();
			memdelete(vs);
		}
		rasterizer.recording = false;
		vs = memnew(VisualServerRaster(&rasterizer));
		vs->init();
	}
	if (!PhysicsServer::get_singleton())
		memnew(PhysicsServerSW);
	if (!Physics2DServer::get_singleton())
		memnew(Physics2DServerSW);
	if (!SpatialSoundServer::get_singleton())
		memnew(SpatialSoundServerSW);
	if (!SpatialSound2DServer::get_singleton())
		memnew(SpatialSound2DServerSW);
}
