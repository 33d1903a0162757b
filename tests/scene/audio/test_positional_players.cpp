// The 2D and 3D positional sound nodes against the stand-in spatial servers:
// the source each owns while inside the tree (2D) or a world (3D), the
// parameters and transform it sends, and the sample players' voice calls.

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

#include "core/math/math_funcs.h"
#include "core/message_queue.h"
#include "scene/2d/sample_player_2d.h"
#include "scene/3d/spatial_sample_player.h"
#include "scene/audio/sound_room_params.h"
#include "scene/main/scene_main_loop.h"
#include "scene/main/viewport.h"
#include "scene/resources/mesh.h"
#include "servers/physics/physics_server_sw.h"
#include "servers/physics_2d/physics_2d_server_sw.h"
#include "tests/scene/2d/canvas_recording_server.h"
#include "tests/scene/audio/sound_scene_test.h"
#include "tests/support/audio_test_servers.h"
#include "tests/support/core_test_support.h"
#include "tests/support/scene_test_support.h"

namespace {

typedef std::vector<std::string> Log;

class PositionalPlayersTest : public SoundSceneTest {
protected:
	Ref<SampleLibrary> lib;
	Ref<Sample> sample;

	void SetUp() override {
		SoundSceneTest::SetUp();
		// SetUp runs for each test but types are registered once per process; Node2D and Spatial
		// are asked for first because other tests in the program may have added them.
		static bool registered = false;
		if (!registered) {
			registered = true;
			if (!ObjectTypeDB::type_exists("Node2D"))
				ObjectTypeDB::register_type<Node2D>();
			if (!ObjectTypeDB::type_exists("Spatial"))
				ObjectTypeDB::register_type<Spatial>();
			ObjectTypeDB::register_type<SamplePlayer2D>();
			ObjectTypeDB::register_type<SpatialSamplePlayer>();
			ObjectTypeDB::register_type<SoundRoomParams>();
		}
		sample = Ref<Sample>(memnew(Sample));
		// No data is filled in, since only calls are compared. The default mix rate of 44100
		// matters: the 66150 expected below is worked out from it.
		sample->create(Sample::FORMAT_PCM16, false, 8);
		lib = Ref<SampleLibrary>(memnew(SampleLibrary));
		lib->add_sample("a", sample);
	}
	void TearDown() override {
		lib.unref();
		sample.unref();
		SoundSceneTest::TearDown();
	}
	// Runs a fixed step, the queued messages and an idle step, so that a change a node has put off
	// reaches the server before the log is read.
	void frame() {
		tree->iteration(1 / 60.0f);
		MessageQueue::get_singleton()->flush();
		tree->idle(1 / 60.0f);
	}
	// The calls made on a source, without its number.
	static Log on_source(const Log &p_calls) {
		Log out;
		for (const std::string &c : p_calls) {
			// For source_set_param 12 0 -3 the name is source_set_param, the rest is 12 0 -3, and
			// the result is source_set_param 0 -3.
			std::string name = c.substr(0, c.find(' '));
			std::string rest = c.substr(c.find(' ') + 1);
			// With only the number left, as in free 12, there is no second blank and the name
			// stands alone.
			std::string args = rest.find(' ') == std::string::npos ? "" : rest.substr(rest.find(' '));
			out.push_back(name + args);
		}
		return out;
	}
};

TEST_F(PositionalPlayersTest, SoundPlayer2DOwnsASourceWhileInTheTree) {
	SamplePlayer2D *p = memnew(SamplePlayer2D);
	EXPECT_EQ(p->get_param(SoundPlayer2D::PARAM_ATTENUATION_MAX_DISTANCE), 2048);
	EXPECT_EQ(p->get_param(SoundPlayer2D::PARAM_ATTENUATION_MIN_DISTANCE), 1);
	p->set_param(SoundPlayer2D::PARAM_VOLUME_DB, -3);
	p->set_pos(Point2(10, 20));
	EXPECT_TRUE(ss2->calls.empty());
	{
		ErrorCapture errors;
		EXPECT_EQ(p->get_param(SoundPlayer2D::Param(5)), 0);
		p->set_param(SoundPlayer2D::Param(5), 1);
		EXPECT_EQ(errors.texts(), Log(2, "Index p_param out of size (PARAM_MAX)."));
	}

	root()->add_child(p);
	// Param 0 carries the -3 and the transform the 10 20 stored before entry; the rest are
	// defaults, and the polyphony goes last.
	EXPECT_EQ(on_source(ss2->calls), Log({ "source_create", "source_set_param 0 -3", "source_set_param 1 1", "source_set_param 2 1", "source_set_param 3 2048", "source_set_param 4 1", "source_set_transform 10 20", "source_set_polyphony 1" }));
	ASSERT_EQ(ss2->sources.size(), 1u);
	uint32_t space = ss2->sources.begin()->second.space;
	EXPECT_EQ(space, root()->cast_to<Viewport>()->find_world_2d()->get_sound_space().get_id());

	ss2->calls.clear();
	p->set_pos(Point2(5, 6));
	frame();
	EXPECT_EQ(on_source(ss2->calls), Log({ "source_set_transform 5 6" }));

	ss2->calls.clear();
	root()->remove_child(p);
	EXPECT_EQ(on_source(ss2->calls), Log({ "free" }));
	EXPECT_TRUE(ss2->sources.empty());
	ss2->calls.clear();
	p->set_param(SoundPlayer2D::PARAM_PITCH_SCALE, 2);
	EXPECT_EQ(p->play("a"), -1);
	EXPECT_FALSE(p->is_voice_active(0));
	EXPECT_TRUE(ss2->calls.empty());
	memdelete(p);
}

TEST_F(PositionalPlayersTest, SamplePlayer2DVoices) {
	SamplePlayer2D *p = memnew(SamplePlayer2D);
	p->set_sample_library(lib);
	root()->add_child(p);
	// One voice: every play reuses voice 0.
	EXPECT_EQ(p->play("a"), 0);
	EXPECT_EQ(p->play("a"), 0);
	p->set_polyphony(4);
	std::vector<int> voices;
	for (int i = 0; i < 5; i++)
		voices.push_back(p->play("a"));
	// Each play takes the voice after the last one modulo 4: the last was 0, so 1, 2, 3, 0, 1.
	EXPECT_EQ(voices, std::vector<int>({ 1, 2, 3, 0, 1 }));
	// A voice asked for by number becomes the last one, so the next play takes 3.
	EXPECT_EQ(p->play("a", 2), 2);
	EXPECT_EQ(p->play("a"), 3);
	EXPECT_TRUE(p->is_voice_active(3));
	EXPECT_EQ(p->play("missing"), -1);

	// An entry's pitch reaches the mix rate (truncated), its volume a call.
	lib->sample_set_pitch_scale("a", 1.5);
	lib->sample_set_volume_db("a", -6);
	ss2->calls.clear();
	{
		ErrorCapture errors;
		EXPECT_EQ(p->play("a", 7), -1);
		EXPECT_EQ(errors.texts(), Log({ "Index to_play out of size (source->voices.size()).", "Index p_voice out of size (source->voices.size())." }));
	}
	// 44100 * 1.5 = 66150. The server turns voice 7 down with -1, and the volume call then carries
	// that -1, which draws the second report.
	EXPECT_EQ(on_source(ss2->calls), Log({ "source_play_sample " + std::to_string(sample->get_rid().get_id()) + " 66150 7", "source_voice_set_volume_scale_db -1 -6" }));

	ErrorCapture errors;
	p->set_polyphony(65);
	p->set_polyphony(-1);
	EXPECT_EQ(errors.texts(), Log(2, "Condition ' p_voice_count<0 || p_voice_count>64 ' is true."));
	errors.clear();
	EXPECT_EQ(p->get_polyphony(), 4);
	p->set_polyphony(40); // stored; the server clips to 32
	EXPECT_EQ(p->get_polyphony(), 40);
	ss2->calls.clear();
	errors.clear();
	p->stop_all();
	// stop_all goes by the node's stored 40, one call a voice, and the server holds 32, so 40 - 32
	// = 8 are refused.
	EXPECT_EQ(ss2->calls.size(), 40u);
	EXPECT_EQ(errors.count(), 8u); // 32 to 39
	memdelete(p);
}

TEST_F(PositionalPlayersTest, SamplePlayer2DRandomPitch) {
	SamplePlayer2D *p = memnew(SamplePlayer2D);
	p->set_sample_library(lib);
	root()->add_child(p);
	lib->sample_set_pitch_scale("a", 2);
	// Off: no pitch call, the generator untouched.
	Math::seed(7);
	ss2->calls.clear();
	p->play("a");
	EXPECT_EQ(ss2->calls_with("source_voice_set_pitch_scale").size(), 0u);
	const uint32_t next = Math::rand();
	Math::seed(7);
	// The draw after the play equals the first draw after seeding with 7, so the play drew
	// nothing.
	EXPECT_EQ(Math::rand(), next);

	p->set_random_pitch_scale(0.5);
	for (int i = 0; i < 20; i++) {
		Math::seed(100 + i);
		// Takes the number the player is about to draw; seeding again below rewinds the generator.
		// It holds only while play makes this draw first, with the same range.
		const double r = Math::random(-0.5, 0.5);
		// Up and down are even as ratios: 0.5 gives 1.5, and -0.5 gives 1 / 1.5, about 0.667.
		const float factor = r > 0 ? 1 + r : 1 / (1 - r);
		Math::seed(100 + i);
		ss2->calls.clear();
		p->play("a");
		Log pitch = ss2->calls_with("source_voice_set_pitch_scale");
		ASSERT_EQ(pitch.size(), 1u);
		std::ostringstream expected;
		// The 2 is the library entry's pitch scale, and 0 the only voice of this player.
		expected << "source_voice_set_pitch_scale " << ss2->sources.begin()->first << " 0 " << factor * 2.0f;
		EXPECT_EQ(pitch[0], expected.str());
		EXPECT_GE(factor, 1 / 1.5f);
		EXPECT_LE(factor, 1.5f);
	}
	memdelete(p);
}

TEST_F(PositionalPlayersTest, PlayPropertyAndHint) {
	SamplePlayer2D *p = memnew(SamplePlayer2D);
	root()->add_child(p);
	p->set("play/play", "a"); // no library: ignored
	EXPECT_EQ(String(p->get("play/play")), "");
	List<PropertyInfo> props;
	p->get_property_list(&props);
	bool seen = false;
	for (const List<PropertyInfo>::Element *E = props.front(); E; E = E->next()) {
		if (E->get().name == "play/play") {
			seen = true;
			EXPECT_EQ(E->get().hint_string, "");
			EXPECT_EQ(E->get().usage, (uint32_t)PROPERTY_USAGE_EDITOR);
		}
	}
	EXPECT_TRUE(seen);
	EXPECT_EQ(sample_library_play_hint(lib), ",a");

	p->set_sample_library(lib);
	p->set_polyphony(3);
	ss2->calls.clear();
	// The name is kept as the property's value though the library lacks it, and nothing is sent.
	p->set("play/play", "missing");
	EXPECT_EQ(String(p->get("play/play")), "missing");
	EXPECT_TRUE(ss2->calls.empty());
	p->set("play/play", "");
	// One stop for each of the 3 voices, playing or not.
	EXPECT_EQ(on_source(ss2->calls), Log({ "source_stop_voice 0", "source_stop_voice 1", "source_stop_voice 2" }));
	memdelete(p);
}

TEST_F(PositionalPlayersTest, SpatialPlayersOwnASourceWhileInAWorld) {
	SpatialSamplePlayer *p = memnew(SpatialSamplePlayer);
	p->set_param(SpatialPlayer::PARAM_EMISSION_CONE_DEGREES, 90);
	p->set_sample_library(lib);
	p->set_polyphony(4);
	EXPECT_EQ(p->play("a"), -1);
	EXPECT_TRUE(ss->calls.empty());
	{
		ErrorCapture errors;
		EXPECT_EQ(p->get_param(SpatialPlayer::Param(7)), 0);
		EXPECT_EQ(p->get_param(SpatialPlayer::Param(-1)), 0);
		EXPECT_EQ(errors.count(), 2u);
	}
	root()->add_child(p);
	// One create, seven parameters and the polyphony: nine calls. Param 5 holds the 90 set before
	// entry.
	EXPECT_EQ(on_source(ss->calls), Log({ "source_create", "source_set_param 0 0", "source_set_param 1 1", "source_set_param 2 1", "source_set_param 3 100", "source_set_param 4 1", "source_set_param 5 90", "source_set_param 6 -6", "source_set_polyphony 4" }));
	EXPECT_EQ(ss->sources.begin()->second.space, root()->cast_to<Viewport>()->find_world()->get_sound_space().get_id());
	EXPECT_EQ(p->play("a"), 1);
	EXPECT_EQ(p->play("a", 2), 2);
	EXPECT_EQ(p->play("a"), 3);
	lib->sample_set_pitch_scale("a", 0.999);
	sample->set_mix_rate(22050);
	ss->calls.clear();
	EXPECT_EQ(p->play("a"), 0);
	// 22050 * 0.999 = 22027.95, cut to 22027. A play that names no voice passes -2, and an entry
	// whose volume was left alone sends no volume call.
	EXPECT_EQ(on_source(ss->calls), Log({ "source_play_sample " + std::to_string(sample->get_rid().get_id()) + " 22027 -2" }));

	ss->calls.clear();
	root()->remove_child(p);
	EXPECT_EQ(on_source(ss->calls), Log({ "free" }));
	EXPECT_FALSE(p->is_voice_active(0));
	// Back in a world: a new source with the stored values.
	ss->calls.clear();
	root()->add_child(p);
	EXPECT_EQ(ss->calls.size(), 9u);
	EXPECT_EQ(ss->sources.size(), 1u);
	memdelete(p);
	EXPECT_TRUE(ss->sources.empty());
}

TEST_F(PositionalPlayersTest, SpatialPlayerGizmoMesh) {
	SpatialSamplePlayer *p = memnew(SpatialSamplePlayer);
	EXPECT_FALSE(p->_can_gizmo_scale());
	for (float degrees : { 180.0f, 90.0f, 0.0f }) {
		SCOPED_TRACE(degrees);
		p->set_param(SpatialPlayer::PARAM_EMISSION_CONE_DEGREES, degrees);
		Ref<Mesh> mesh = p->_get_gizmo_geometry();
		ASSERT_TRUE(mesh.is_valid());
		ASSERT_EQ(mesh->get_surface_count(), 2);
		DVector<Vector3> cone = mesh->surface_get_arrays(0)[Mesh::ARRAY_VERTEX];
		DVector<Vector3> cone_normals = mesh->surface_get_arrays(0)[Mesh::ARRAY_NORMAL];
		DVector<Vector3> speaker = mesh->surface_get_arrays(1)[Mesh::ARRAY_VERTEX];
		EXPECT_EQ(cone.size(), 784 * 3);
		EXPECT_EQ(speaker.size(), 140 * 3);
		EXPECT_EQ(mesh->surface_get_primitive_type(0), Mesh::PRIMITIVE_TRIANGLES);
		Ref<FixedMaterial> m = mesh->surface_get_material(0);
		ASSERT_TRUE(m.is_valid());
		EXPECT_EQ(m->get_blend_mode(), Material::BLEND_MODE_ADD);
		// The first vertex is the pole (0, 0, -1); the vertex of ring 1,
		// segment 0 lies at the cone's step from it about +X.
		EXPECT_NEAR(cone[0].z, -1, 1e-6);
		// The cone is cut into 24 steps from the pole: 90 degrees gives 3.75 degrees a step, so
		// ring 1 lies at z = -cos(3.75 degrees), about -0.9979.
		const float step = degrees * 0.017453292519943295 / 24;
		const Vector3 ring1 = cone[2]; // c3 = p(1, 1): also one step down
		EXPECT_NEAR(ring1.z, -std::cos(step), 1e-5);
		// The last triangle closes the fan at the origin, normal +Z.
		EXPECT_EQ(cone[cone.size() - 1], Vector3());
		EXPECT_EQ(cone_normals[cone.size() - 1], Vector3(0, 0, 1));
		if (degrees == 0) {
			// At 0 degrees the rings shrink onto the pole. Only the first vertex of each triangle
			// is looked at, so the closing vertex at the origin, the last of all, is left out.
			for (int i = 0; i < cone.size() - 1; i += 3)
				ASSERT_NEAR(cone[i].z, -1, 1e-6) << i;
		}
	}
	memdelete(p);
}

TEST_F(PositionalPlayersTest, SoundRoomParamsSendsTheWholeSetOnEntry) {
	SoundRoomParams *r = memnew(SoundRoomParams);
	EXPECT_EQ(r->get_reverb_mode(), SoundRoomParams::REVERB_HALL);
	EXPECT_EQ(r->get_param(SoundRoomParams::PARAM_ATTENUATION_HF_CUTOFF), 5000);
	EXPECT_EQ(r->get_param(SoundRoomParams::PARAM_ATTENUATION_HF_FLOOR_DB), -24);
	EXPECT_EQ(r->get_param(SoundRoomParams::PARAM_ATTENUATION_REVERB_SCALE), 0);
	{
		ErrorCapture errors;
		// Parameters run from 0 to 10 and modes from 0 to 3, so 11 and 4 are just out of range.
		r->set_param(SoundRoomParams::Params(11), 1);
		r->set_reverb_mode(SoundRoomParams::Reverb(4));
		EXPECT_EQ(r->get_param(SoundRoomParams::Params(11)), 0);
		EXPECT_EQ(errors.texts(), Log({ "Index p_param out of size (PARAM_MAX).", "Index p_mode out of size (4).", "Index p_param out of size (PARAM_MAX)." }));
	}
	r->set_param(SoundRoomParams::PARAM_DOPPLER_FACTOR, 2);
	r->set_force_params_to_all_sources(true);
	EXPECT_TRUE(ss->calls.empty());

	root()->add_child(r);
	const std::string space = std::to_string(root()->cast_to<Viewport>()->find_world()->get_sound_space().get_id());
	Log expected;
	// By parameter index: the 2 at index 1 is the Doppler factor set above, the others are
	// defaults.
	const char *values[] = { "1", "2", "1", "0", "0", "0", "1", "5000", "-24", "1", "0" };
	for (int i = 0; i < 11; i++)
		expected.push_back("room_set_param " + space + " " + std::to_string(i) + " " + values[i]);
	expected.push_back("room_set_reverb " + space + " 3");
	expected.push_back("room_set_force_params_to_all_sources " + space + " 1");
	EXPECT_EQ(ss->calls, expected);

	ss->calls.clear();
	r->set_reverb_mode(SoundRoomParams::REVERB_SMALL);
	EXPECT_EQ(ss->calls, Log({ "room_set_reverb " + space + " 0" }));
	root()->remove_child(r);
	ss->calls.clear();
	r->set_param(SoundRoomParams::PARAM_PITCH_SCALE, 3);
	EXPECT_TRUE(ss->calls.empty());
	root()->add_child(r);
	// 11 parameters, the reverb mode and the force flag: 13 calls, sent in full again on this
	// second entry.
	EXPECT_EQ(ss->calls.size(), 13u);
	memdelete(r);
}

} // namespace
