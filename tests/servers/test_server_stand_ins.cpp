// The null servers: singletons follow construction and deletion, wrappers own
// and forward to what they wrap, and the visual server's cursor checks refuse
// numbers past its last cursor.

#include <gtest/gtest.h>

#include "servers/audio/audio_server_sw.h"
#include "servers/physics/physics_server_sw.h"
#include "servers/physics_2d/physics_2d_server_sw.h"
#include "servers/physics_2d/physics_2d_server_wrap_mt.h"
#include "servers/visual/visual_server_raster.h"
#include "servers/visual/visual_server_wrap_mt.h"
#include "tests/support/object_test_support.h"
#include "tests/support/recording_rasterizer.h"

namespace {

// Drives each server through its base interface and reads the effect from the object underneath:
// the recording rasterizer, the raster server or the wrapped physics server. Each test builds its
// servers with memnew, checks the singleton where it matters and deletes the outermost object
// itself. The rasterizer lives on the stack, so the servers that use it have to be deleted before
// the test returns.
class ServerStandInTest : public ObjectTest {};

TEST_F(ServerStandInTest, WrappedVisualServerForwardsAndOwnsTheRasterServer) {
	RecordingRasterizer rasterizer;
	VisualServerRaster *raster = memnew(VisualServerRaster(&rasterizer));
	EXPECT_EQ(VisualServer::get_singleton(), raster);
	// Building the wrapper moves the singleton from the raster server to the wrapper. The false
	// argument leaves it without a render thread.
	VisualServerWrapMT *wrap = memnew(VisualServerWrapMT(raster, false));
	EXPECT_EQ(VisualServer::get_singleton(), wrap);
	EXPECT_FALSE(wrap->has_render_thread());

	wrap->init();
	EXPECT_FALSE(wrap->has_changed());
	// The clear colour shows through a screen viewport; setting it does not
	// ask for a frame by itself.
	wrap->set_default_clear_color(Color(1, 0, 0));
	EXPECT_FALSE(wrap->has_changed());
	RID viewport = wrap->viewport_create();
	wrap->viewport_attach_to_screen(viewport, 0);
	EXPECT_TRUE(wrap->has_changed());
	wrap->draw();
	EXPECT_FALSE(wrap->has_changed());
	EXPECT_EQ(rasterizer.count("init"), 1);
	EXPECT_EQ(rasterizer.frames, 1);
	EXPECT_EQ(rasterizer.last_clear_color, Color(1, 0, 0));

	// The same position is no change; a new one is.
	wrap->cursor_set_pos(Point2(), 0);
	// Cursor 0 still sits at the origin, so Point2() equals its stored position and no redraw is
	// asked for.
	EXPECT_FALSE(wrap->has_changed());
	wrap->cursor_set_pos(Point2(3, 4), 0);
	EXPECT_TRUE(wrap->has_changed());
	EXPECT_EQ(raster->get_cursor_pos(0), Point2(3, 4));

	wrap->finish();
	EXPECT_EQ(rasterizer.count("finish"), 1);
	// This also deletes raster, so a separate memdelete for it would free it twice.
	memdelete(wrap);
	EXPECT_EQ(VisualServer::get_singleton(), nullptr);
}

TEST_F(ServerStandInTest, CursorNumbersPastTheLastAreRefused) {
	RecordingRasterizer rasterizer;
	VisualServerRaster *raster = memnew(VisualServerRaster(&rasterizer));
	{
		ErrorCapture errors;
		// MAX_CURSORS is one past the last valid number and -1 is below the first, so each call
		// adds one error.
		raster->cursor_set_visible(false, VisualServer::MAX_CURSORS);
		raster->cursor_set_pos(Point2(1, 1), -1);
		ASSERT_EQ(errors.count(), 2u);
		EXPECT_EQ(errors.texts()[0], "Index p_cursor out of size (MAX_CURSORS).");
	}
	raster->cursor_set_visible(false, VisualServer::MAX_CURSORS - 1);
	EXPECT_FALSE(raster->is_cursor_visible(VisualServer::MAX_CURSORS - 1));
	// Software cursors start hidden.
	EXPECT_FALSE(raster->is_cursor_visible(0));
	memdelete(raster);
}

TEST_F(ServerStandInTest, Physics2DServerIsWrappedForTheDefaultThreadModel) {
	Physics2DServer *server = Physics2DServerWrapMT::init_server<Physics2DServerSW>();
	EXPECT_EQ(Physics2DServer::get_singleton(), server);
	Physics2DServerWrapMT *wrap = server->cast_to<Physics2DServerWrapMT>();
	ASSERT_NE(wrap, nullptr);
	EXPECT_FALSE(wrap->has_physics_thread());
	// The inner server is fetched to read its step counter; with no physics thread, the step has
	// already run when step() returns.
	Physics2DServerSW *inner = wrap->get_wrapped_server()->cast_to<Physics2DServerSW>();
	ASSERT_NE(inner, nullptr);
	server->init();
	server->step(1.0f / 60.0f);
	EXPECT_EQ(inner->get_step_count(), 1u);
	EXPECT_EQ(server->get_process_info(Physics2DServer::INFO_ISLAND_COUNT), 0);
	server->finish();
	memdelete(server);
	EXPECT_EQ(Physics2DServer::get_singleton(), nullptr);
}

TEST_F(ServerStandInTest, AudioServerIsTheAudioSingletonAndKeepsItsSampleManager) {
	SampleManagerMallocSW *samples = memnew(SampleManagerMallocSW);
	AudioServerSW *audio = memnew(AudioServerSW(samples));
	EXPECT_EQ(AudioServer::get_singleton(), audio);
	EXPECT_EQ(AudioServerSW::get_singleton(), audio);
	EXPECT_EQ(audio->get_sample_manager(), samples);
	memdelete(audio);
	EXPECT_EQ(AudioServer::get_singleton(), nullptr);
	// The audio server does not delete the manager it was given, so the test does, after the
	// server is gone.
	memdelete(samples);
}

} // namespace
