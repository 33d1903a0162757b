// Server registration publishes each server under two script names, in a
// fixed order, and the physics state and query classes with or without a
// way to create them by name.

#include <gtest/gtest.h>

#include "core/globals.h"
#include "core/object_type_db.h"
#include "servers/audio/audio_server_sw.h"
#include "servers/physics_2d_server.h"
#include "servers/physics_server.h"
#include "servers/register_server_types.h"
#include "servers/spatial_sound/spatial_sound_server_sw.h"
#include "servers/spatial_sound_2d/spatial_sound_2d_server_sw.h"
#include "servers/visual/visual_server_raster.h"
#include "tests/support/object_test_support.h"
#include "tests/support/recording_rasterizer.h"

namespace {

// Builds the visual, audio and positional sound servers by hand, calls register_server_types() and
// compares what Globals gained with a fixed table of names and pointers. The two physics servers
// are not built here; their pointers are read from get_singleton() after the call. Lists taken
// before and after it let the test ignore singletons that were already there.
class RegisterServerTypesTest : public ObjectTest {};

TEST_F(RegisterServerTypesTest, ServersAreGlobalSingletonsUnderBothNames) {
	// own stays null when Globals already exists, so the end of the test deletes just an instance
	// made here.
	Globals *own = Globals::get_singleton() ? nullptr : memnew(Globals);
	List<Globals::Singleton> before;
	Globals::get_singleton()->get_singletons(&before);

	RecordingRasterizer rasterizer;
	VisualServerRaster *vs = memnew(VisualServerRaster(&rasterizer));
	AudioServerSW *as = memnew(AudioServerSW);
	SpatialSoundServerSW *ss = memnew(SpatialSoundServerSW);
	SpatialSound2DServerSW *ss2d = memnew(SpatialSound2DServerSW);
	register_server_types();

	List<Globals::Singleton> after;
	Globals::get_singleton()->get_singletons(&after);
	ASSERT_EQ(after.size(), before.size() + 12);
	const struct {
		const char *name;
		Object *server;
	} expected[] = {
		{ "VisualServer", vs },
		{ "VS", vs },
		{ "AudioServer", as },
		{ "AS", as },
		{ "PhysicsServer", PhysicsServer::get_singleton() },
		{ "PS", PhysicsServer::get_singleton() },
		{ "Physics2DServer", Physics2DServer::get_singleton() },
		{ "PS2D", Physics2DServer::get_singleton() },
		{ "SpatialSoundServer", ss },
		{ "SS", ss },
		{ "SpatialSound2DServer", ss2d },
		{ "SS2D", ss2d },
	};
	// i counts over the whole list, so earlier entries are skipped and the rest line up with the
	// table: with 3 entries before, i = 3 is compared with expected[0]. The size assertion keeps
	// the index below 12.
	int i = 0;
	for (const List<Globals::Singleton>::Element *E = after.front(); E; E = E->next(), i++) {
		if (i < before.size())
			continue;
		const auto &e = expected[i - before.size()];
		EXPECT_EQ(String(E->get().name), String(e.name));
		EXPECT_EQ(E->get().ptr, e.server) << e.name;
	}

	EXPECT_TRUE(ObjectTypeDB::can_instance("PhysicsShapeQueryParameters"));
	EXPECT_TRUE(ObjectTypeDB::can_instance("Physics2DTestMotionResult"));
	EXPECT_FALSE(ObjectTypeDB::can_instance("PhysicsDirectSpaceState"));
	EXPECT_TRUE(ObjectTypeDB::type_exists("Physics2DShapeQueryResult"));
	EXPECT_EQ(ObjectTypeDB::instance("PhysicsDirectSpaceState"), nullptr);

	// Deleted in reverse order of construction, and before the stack rasterizer that vs was given
	// goes out of scope.
	memdelete(ss2d);
	memdelete(ss);
	memdelete(as);
	memdelete(vs);
	if (own)
		memdelete(own);
}

} // namespace
