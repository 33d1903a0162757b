/*
 * Runs the 2D and 3D visibility indexers with logging viewers and notifiers, then checks the
 * server objects that World and World2D own. An indexer takes rectangles or boxes, and its update
 * calls the notifiers, which append lines to the shared events log that the tests compare. SetUp
 * empties that log, and tests clear it again between steps. Viewers and notifiers belong to the
 * fixture and are freed in TearDown, after the indexer, a local of the test body, is gone.
 * Callbacks that remove or free objects during an update get tests of their own.
 */
#include "scene/resources/world.h"
#include "scene/resources/world_2d.h"
#include "servers/physics/physics_server_sw.h"
#include "servers/physics_2d/physics_2d_server_sw.h"
#include "servers/spatial_sound/spatial_sound_server_sw.h"
#include "servers/spatial_sound_2d/spatial_sound_2d_server_sw.h"
#include "tests/scene/resources/resource_fixture.h"

#include <algorithm>
#include <functional>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace {

// Viewers and notifiers that log what the indexers tell them.
std::vector<std::string> events;

// Stands in for a viewport or a camera. The 2D indexer is handed a rectangle with each call, so
// the frustum is filled just for the 3D tests, where _add_camera receives nothing but the viewer.
class TestViewer : public Object {
	OV_CLASS(TestViewer, Object);

public:
	std::string name;
	Vector<Plane> frustum;
	Vector<Plane> get_frustum() const { return frustum; }
};

// Writes its log line before running on_enter, so the enter is recorded even when the callback
// removes notifiers or the viewer itself.
class TestNotifier : public Object {
	OV_CLASS(TestNotifier, Object);

public:
	std::string name;
	std::function<void(TestViewer *)> on_enter; // runs inside the call, as a script would

	void _enter_viewport(TestViewer *p_viewer) {
		events.push_back("enter " + name + " " + p_viewer->name);
		if (on_enter)
			on_enter(p_viewer);
	}
	void _exit_viewport(TestViewer *p_viewer) { events.push_back("exit " + name + " " + p_viewer->name); }
	// The camera calls forward to the viewport ones, so both indexers produce the same log text.
	void _enter_camera(TestViewer *p_camera) { _enter_viewport(p_camera); }
	void _exit_camera(TestViewer *p_camera) { _exit_viewport(p_camera); }
};

typedef SpatialIndexer2DT<TestNotifier, TestViewer> Grid;
typedef SpatialIndexerT<TestNotifier, TestViewer> Spatial;

class WorldTest : public RenderResourceTest {
protected:
	// Owns what make() creates. A test that frees one itself must erase it from here first, or
	// TearDown would delete it a second time.
	std::vector<Object *> objects;

	template <class T>
	T *make(const std::string &p_name) {
		T *o = memnew(T);
		o->name = p_name;
		objects.push_back(o);
		return o;
	}
	void SetUp() override {
		RenderResourceTest::SetUp();
		events.clear();
	}
	void TearDown() override {
		for (Object *o : objects)
			memdelete(o);
		RenderResourceTest::TearDown();
	}
};

TEST_F(WorldTest, GridCellsTruncateTowardZero) {
	struct Case {
		Rect2 rect;
		int x0, y0, x1, y1;
	};
	// Cells are 100 units wide and both ends of a range are inclusive. In the third case x runs
	// from 50 to 250, cells 0 to 2, while the zero height still takes one row. Because -50 and 50
	// both truncate to 0, cell 0 reaches from just above -100 to just below 100, twice the width
	// of the others.
	const Case cases[] = {
		{ Rect2(-50, -50, 10, 10), 0, 0, 0, 0 },
		{ Rect2(-150, 0, 10, 10), -1, 0, -1, 0 },
		{ Rect2(50, 50, 200, 0), 0, 0, 2, 0 },
		{ Rect2(99.9, 100, 0, 0), 0, 1, 0, 1 },
	};
	for (const Case &c : cases) {
		Grid::CellRange r;
		ASSERT_TRUE(Grid::cell_range(c.rect, r));
		EXPECT_EQ(r.x0, c.x0);
		EXPECT_EQ(r.y0, c.y0);
		EXPECT_EQ(r.x1, c.x1);
		EXPECT_EQ(r.y1, c.y1);
	}
	Grid::CellRange r;
	// NaN and infinity have no cell. 3e9 is finite yet out of range too, while a later test has a
	// view from -1e9 to 1e9 accepted.
	EXPECT_FALSE(Grid::cell_range(Rect2(NAN, 0, 1, 1), r));
	EXPECT_FALSE(Grid::cell_range(Rect2(0, 0, INFINITY, 1), r));
	EXPECT_FALSE(Grid::cell_range(Rect2(3e9, 0, 1, 1), r));
}

TEST_F(WorldTest, GridSeesNotifiersSharingACell) {
	Grid g;
	TestViewer *v = make<TestViewer>("v");
	TestNotifier *near = make<TestNotifier>("near");
	TestNotifier *far = make<TestNotifier>("far");
	// The view lies in cell (0, 0), as does near; far starts at -150 and so falls in cell (-1, 0).
	g._add_viewport(v, Rect2(60, 60, 20, 20));
	g._notifier_add(near, Rect2(-50, -50, 10, 10)); // cell (0, 0): seen without overlapping
	g._notifier_add(far, Rect2(-150, 0, 10, 10));
	g._update();
	EXPECT_EQ(events, (std::vector<std::string>{ "enter near v" }));
	EXPECT_FALSE(g.is_changed());

	events.clear();
	// The view is set again with the same rectangle, so no enter may be repeated.
	g._update_viewport(v, Rect2(60, 60, 20, 20));
	g._update();
	EXPECT_TRUE(events.empty());

	g._notifier_update(near, Rect2(500, 0, 10, 10));
	g._update();
	EXPECT_EQ(events, (std::vector<std::string>{ "exit near v" }));
	// The cells left are (5, 0) and (-1, 0). Cell (0, 0) went away with its last notifier, though
	// the view still covers it.
	EXPECT_EQ(g.get_cell_count(), 2);
}

TEST_F(WorldTest, GridRefsAndMovesWithinCells) {
	Grid g;
	TestViewer *v = make<TestViewer>("v");
	TestNotifier *n = make<TestNotifier>("n");
	g._add_viewport(v, Rect2(0, 0, 300, 10));
	// Spans x from 50 to 250, so it holds one reference in each of the cells 0, 1 and 2.
	g._notifier_add(n, Rect2(50, 50, 200, 0));
	for (int x = 0; x < 3; x++)
		EXPECT_EQ(g.get_cell_ref(n, x, 0), 1);
	g._update();
	events.clear();
	// The new span, 55 to 255, covers the same cells. Taking the new references and dropping the
	// old must balance: a count of 2 would keep a cell alive after removal, and 0 would lose the
	// notifier.
	g._notifier_update(n, Rect2(55, 52, 200, 0));
	for (int x = 0; x < 3; x++)
		EXPECT_EQ(g.get_cell_ref(n, x, 0), 1);
	g._update();
	EXPECT_TRUE(events.empty());
}

TEST_F(WorldTest, GridRemovalsAndTwoViewers) {
	Grid g;
	TestViewer *a = make<TestViewer>("a");
	TestViewer *b = make<TestViewer>("b");
	TestNotifier *n = make<TestNotifier>("n");
	g._add_viewport(a, Rect2(0, 0, 10, 10));
	g._add_viewport(b, Rect2(0, 0, 10, 10));
	g._notifier_add(n, Rect2(0, 0, 10, 10));
	g._update();
	EXPECT_EQ(events.size(), 2u);
	// One update serves two viewers, and the pass number moves on once for each.
	EXPECT_EQ(g.get_pass(), 2u);

	events.clear();
	// Removing a viewer or a notifier sends the exits at once, without waiting for _update, and
	// leaves no pending change.
	g._remove_viewport(a);
	EXPECT_EQ(events, (std::vector<std::string>{ "exit n a" }));
	EXPECT_FALSE(g.is_changed());
	events.clear();
	g._notifier_remove(n);
	EXPECT_EQ(events, (std::vector<std::string>{ "exit n b" }));
	EXPECT_EQ(g.get_cell_count(), 0);
	events.clear();
	g._update();
	EXPECT_TRUE(events.empty());

	ErrorCapture errors;
	// Three misuses, three errors: removing n twice, adding b while it is still registered, and
	// updating a after its removal.
	g._notifier_remove(n);
	g._add_viewport(b, Rect2());
	g._update_viewport(a, Rect2());
	EXPECT_EQ(errors.count(), 3u);
}

TEST_F(WorldTest, GridRefusesBadRectanglesAndCapsCells) {
	Grid g;
	TestNotifier *n = make<TestNotifier>("n");
	TestViewer *v = make<TestViewer>("v");
	ErrorCapture errors;
	g._notifier_add(n, Rect2(NAN, 0, 1, 1));
	// Each side spans 1e9 / 100 = 10^7 cells. The rectangle is refused before any cell is stored,
	// so n is still unregistered and can be added again below.
	g._notifier_add(n, Rect2(0, 0, 1e9, 1e9)); // 10^14 cells
	EXPECT_EQ(g.get_cell_count(), 0);
	g._add_viewport(v, Rect2(0, 0, INFINITY, 1));
	EXPECT_EQ(errors.count(), 3u);

	// A huge view costs the occupied cells, and meets them in walk order.
	TestNotifier *m = make<TestNotifier>("m");
	g._notifier_add(n, Rect2(150, -250, 1, 1)); // cell (1, -2)
	g._notifier_add(m, Rect2(-250, 150, 1, 1)); // cell (-2, 1)
	// The view covers far more cells than the notifier refused above, yet it is accepted, as only
	// occupied cells are visited. Cell (-2, 1) comes before (1, -2), so x decides the order ahead
	// of y.
	g._add_viewport(v, Rect2(-1e9, -1e9, 2e9, 2e9));
	g._update();
	EXPECT_EQ(events, (std::vector<std::string>{ "enter m v", "enter n v" }));
}

TEST_F(WorldTest, GridCallbacksMayRemoveAndFree) {
	Grid g;
	TestViewer *v = make<TestViewer>("v");
	TestNotifier *a = make<TestNotifier>("a");
	TestNotifier *b = make<TestNotifier>("b");
	TestNotifier *c = make<TestNotifier>("c");
	g._add_viewport(v, Rect2(0, 0, 10, 10));
	g._notifier_add(a, Rect2(0, 0, 1, 1));
	g._notifier_add(b, Rect2(0, 0, 1, 1));
	g._notifier_add(c, Rect2(0, 0, 1, 1));
	// The first notifier told removes the others: one freed, one still alive.
	TestNotifier *first = std::min({ a, b, c });
	TestNotifier *others[2];
	int k = 0;
	for (TestNotifier *t : { a, b, c })
		if (t != first)
			others[k++] = t;
	first->on_enter = [&](TestViewer *) {
		g._notifier_remove(others[0]);
		g._notifier_remove(others[1]);
		// Taken off the fixture's list before the delete. The update in progress must not touch
		// this pointer again, nor call others[0], which is alive but no longer registered.
		objects.erase(std::find(objects.begin(), objects.end(), others[1]));
		memdelete(others[1]);
	};
	g._update();
	ASSERT_EQ(events.size(), 1u);
	EXPECT_EQ(events[0], "enter " + first->name + " v");

	// A viewer removed by a callback gets no further calls.
	events.clear();
	first->on_enter = [&](TestViewer *p_viewer) { g._remove_viewport(p_viewer); };
	// This removal logs an exit of its own. The limit of three events leaves room for it, for the
	// enter after the notifier is added again, and for the exit sent when the callback removes the
	// viewer.
	g._notifier_remove(first);
	TestNotifier *d = make<TestNotifier>("d");
	g._notifier_add(first, Rect2(0, 0, 1, 1));
	g._notifier_add(d, Rect2(0, 0, 1, 1));
	g._update_viewport(v, Rect2(0, 0, 20, 20));
	g._update();
	EXPECT_LE(events.size(), 3u);
}

// --- 3D indexer -------------------------------------------------------------

Vector<Plane> box_frustum(const AABB &p_box) {
	// The normals point outward, and a point is inside when its dot product with each normal is at
	// most the plane's distance. For x from -50 to 10 the pair is (1, 0, 0) at 10 and (-1, 0, 0)
	// at 50.
	Vector<Plane> planes;
	planes.push_back(Plane(Vector3(1, 0, 0), p_box.pos.x + p_box.size.x));
	planes.push_back(Plane(Vector3(-1, 0, 0), -p_box.pos.x));
	planes.push_back(Plane(Vector3(0, 1, 0), p_box.pos.y + p_box.size.y));
	planes.push_back(Plane(Vector3(0, -1, 0), -p_box.pos.y));
	planes.push_back(Plane(Vector3(0, 0, 1), p_box.pos.z + p_box.size.z));
	planes.push_back(Plane(Vector3(0, 0, -1), -p_box.pos.z));
	return planes;
}

TEST_F(WorldTest, SpatialIndexerFramesAndFrustums) {
	Spatial s;
	TestViewer *cam = make<TestViewer>("cam");
	cam->frustum = box_frustum(AABB(Vector3(), Vector3(10, 10, 10)));
	TestNotifier *in = make<TestNotifier>("in");
	TestNotifier *out = make<TestNotifier>("out");
	TestNotifier *flat = make<TestNotifier>("flat");
	s._add_camera(cam);
	s._notifier_add(in, AABB(Vector3(1, 1, 1), Vector3(1, 1, 1)));
	s._notifier_add(out, AABB(Vector3(20, 1, 1), Vector3(1, 1, 1)));
	// Lies inside the frustum but has no size, so it must not show up in any of the logs below.
	s._notifier_add(flat, AABB(Vector3(1, 1, 1), Vector3()));
	s._update(0); // the first frame number is already "done"
	EXPECT_TRUE(events.empty());
	s._update(1);
	EXPECT_EQ(events, (std::vector<std::string>{ "enter in cam" }));
	events.clear();
	s._notifier_update(in, AABB(Vector3(30, 1, 1), Vector3(1, 1, 1)));
	// Frame 1 has been handled already, so the move goes unreported until the number changes to 2.
	s._update(1);
	EXPECT_TRUE(events.empty());
	s._update(2);
	EXPECT_EQ(events, (std::vector<std::string>{ "exit in cam" }));

	events.clear();
	s._notifier_update(out, AABB(Vector3(2, 2, 2), Vector3(1, 1, 1)));
	s._update(3);
	s._remove_camera(cam);
	EXPECT_EQ(events, (std::vector<std::string>{ "enter out cam", "exit out cam" }));

	ErrorCapture errors;
	// A NaN position and one at 2e15 are both refused on adding; the third error comes from
	// updating a camera that was removed.
	s._notifier_add(make<TestNotifier>("nan"), AABB(Vector3(NAN, 0, 0), Vector3(1, 1, 1)));
	s._notifier_add(make<TestNotifier>("big"), AABB(Vector3(2e15, 0, 0), Vector3(1, 1, 1)));
	s._update_camera(cam);
	EXPECT_EQ(errors.count(), 3u);
}

// The indexer against a brute force: random boxes (some flat), two cameras,
// moves between frames; after each update every camera must have been told
// exactly the notifiers whose box has a surface and meets its frustum.
TEST_F(WorldTest, SpatialIndexerMatchesBruteForce) {
	Spatial s;
	// The fixed seed repeats the same boxes on each run of a build, so a failing frame can be
	// reproduced.
	std::mt19937 rng(11);
	std::uniform_real_distribution<float> pos(-100, 100), size(0, 8);
	auto random_box = [&]() {
		AABB box(Vector3(pos(rng), pos(rng), pos(rng)), Vector3(size(rng), size(rng), size(rng)));
		// About one box in ten loses its size. Sizes drawn from 0 to 8 would hardly ever be flat
		// by chance, leaving the surface rule untested.
		if (rng() % 10 == 0)
			box.size = Vector3();
		return box;
	};
	std::vector<TestViewer *> cams = { make<TestViewer>("c0"), make<TestViewer>("c1") };
	// The two volumes overlap, for instance around the origin, so one notifier can be seen by both
	// cameras and must be tracked for each separately.
	cams[0]->frustum = box_frustum(AABB(Vector3(-50, -50, -50), Vector3(60, 60, 60)));
	cams[1]->frustum = box_frustum(AABB(Vector3(0, -100, -20), Vector3(100, 200, 40)));
	for (TestViewer *c : cams)
		s._add_camera(c);
	std::vector<TestNotifier *> ns;
	std::vector<AABB> boxes;
	for (int i = 0; i < 300; i++) {
		ns.push_back(make<TestNotifier>("n" + std::to_string(i)));
		boxes.push_back(random_box());
		s._notifier_add(ns.back(), boxes.back());
	}
	// Carried from frame to frame and changed only by the logged calls, while expected is rebuilt
	// from the boxes each time.
	std::set<std::string> told; // "n c", from the calls
	for (uint64_t frame = 1; frame <= 6; frame++) {
		events.clear();
		s._update(frame);
		for (const std::string &e : events) {
			// Splits at the first space: "enter n5 c0" gives "enter" and the key "n5 c0".
			std::string what = e.substr(0, e.find(' ')), who = e.substr(e.find(' ') + 1);
			// An enter for a pair already in the set, or an exit for one not in it, is caught
			// here; comparing the final sets alone would miss such repeats.
			if (what == "enter")
				EXPECT_TRUE(told.insert(who).second) << e;
			else
				EXPECT_EQ(told.erase(who), 1u) << e;
		}
		std::set<std::string> expected;
		for (size_t i = 0; i < ns.size(); i++) {
			// One side longer than 0.00001 is enough, so a thin plate or a line counts and a point
			// does not.
			bool surface = boxes[i].size.x > 0.00001 || boxes[i].size.y > 0.00001 || boxes[i].size.z > 0.00001;
			for (TestViewer *c : cams)
				if (surface && boxes[i].intersects_convex_shape(&c->frustum[0], c->frustum.size()))
					expected.insert(ns[i]->name + " " + c->name);
		}
		EXPECT_EQ(told, expected) << "frame " << frame;
		// Done after the comparison, so these moves show in the next frame. An index may be drawn
		// twice; the box list and the indexer then both keep the last box.
		for (int k = 0; k < 60; k++) {
			int i = rng() % ns.size();
			boxes[i] = random_box();
			s._notifier_update(ns[i], boxes[i]);
		}
	}
}

TEST_F(WorldTest, SpatialIndexerCallbacksMayRemoveAndFree) {
	Spatial s;
	TestViewer *cam = make<TestViewer>("cam");
	cam->frustum = box_frustum(AABB(Vector3(), Vector3(10, 10, 10)));
	s._add_camera(cam);
	std::vector<TestNotifier *> ns = { make<TestNotifier>("a"), make<TestNotifier>("b"), make<TestNotifier>("c") };
	for (TestNotifier *n : ns)
		s._notifier_add(n, AABB(Vector3(1, 1, 1), Vector3(1, 1, 1)));
	// Whichever is told first removes the two others and frees one of them.
	for (TestNotifier *n : ns) {
		// n is captured by value, as the loop variable is gone by the time the callback runs. No
		// order of telling is assumed here, so each notifier carries the callback.
		n->on_enter = [&, n](TestViewer *) {
			std::vector<TestNotifier *> others;
			for (TestNotifier *o : ns)
				if (o != n)
					others.push_back(o);
			// Only the others lose their callbacks; the running one must not be cleared, since
			// that would destroy the function while it executes.
			for (TestNotifier *o : others)
				o->on_enter = nullptr;
			s._notifier_remove(others[0]);
			s._notifier_remove(others[1]);
			objects.erase(std::find(objects.begin(), objects.end(), others[1]));
			// Also dropped from ns, because the loop after the update reads the name of each entry
			// left there.
			ns.erase(std::find(ns.begin(), ns.end(), others[1]));
			memdelete(others[1]);
		};
	}
	s._update(1);
	ASSERT_EQ(events.size(), 1u);

	// A box refused on update leaves the notifier where it was: still seen.
	TestNotifier *first = nullptr;
	for (TestNotifier *n : ns)
		if (events[0] == "enter " + n->name + " cam")
			first = n;
	ASSERT_NE(first, nullptr);
	events.clear();
	{
		ErrorCapture errors;
		s._notifier_update(first, AABB(Vector3(INFINITY, 0, 0), Vector3(1, 1, 1)));
		EXPECT_EQ(errors.count(), 1u);
	}
	// Puts the camera up for another check, so the silence in frame 2 shows that the old box was
	// kept.
	s._update_camera(cam);
	s._update(2);
	EXPECT_TRUE(events.empty());

	// A camera removed by a callback gets no further calls.
	first->on_enter = [&](TestViewer *p_camera) { s._remove_camera(p_camera); };
	TestNotifier *d = make<TestNotifier>("d");
	TestNotifier *e = make<TestNotifier>("e");
	// Its exit is logged right away and then cleared, so the log of frame 3 starts empty.
	s._notifier_remove(first);
	events.clear();
	s._notifier_add(first, AABB(Vector3(1, 1, 1), Vector3(1, 1, 1)));
	s._notifier_add(d, AABB(Vector3(2, 2, 2), Vector3(1, 1, 1)));
	s._notifier_add(e, AABB(Vector3(3, 3, 3), Vector3(1, 1, 1)));
	s._update(3);
	// The enters told before the removal, then at once one exit for each of
	// them (the removing one included), and nothing after.
	auto first_exit = std::find_if(events.begin(), events.end(), [](const std::string &p_e) { return p_e.rfind("exit", 0) == 0; });
	ASSERT_NE(first_exit, events.end());
	// The removing notifier may be told first, second or third, so no fixed total is expected: two
	// enters must be followed by two exits, four events in all.
	long enters = first_exit - events.begin();
	EXPECT_EQ((long)events.size(), 2 * enters);
	// A search with rfind from position 0 can match only at the start, which makes this a prefix
	// test.
	for (auto it = events.begin(); it != events.end(); ++it)
		EXPECT_EQ(it->rfind(it < first_exit ? "enter" : "exit", 0), 0u) << *it;
}

// --- The world resources ----------------------------------------------------

TEST_F(WorldTest, WorldsOwnTheirServerObjects) {
	// The servers are made before the first world and deleted in reverse order after the inner
	// block, whose end releases the worlds while the servers still exist.
	PhysicsServerSW *ps = memnew(PhysicsServerSW);
	Physics2DServerSW *ps2 = memnew(Physics2DServerSW);
	SpatialSoundServerSW *ss = memnew(SpatialSoundServerSW);
	SpatialSound2DServerSW *ss2 = memnew(SpatialSound2DServerSW);
	ObjectTypeDB::register_type<World>();
	ObjectTypeDB::register_type<World2D>();
	{
		Ref<World> w = memnew(World);
		EXPECT_TRUE(ps->space_is_active(w->get_space()));
		EXPECT_EQ(vs->scenarios.at(w->get_scenario().get_id()), RID());
		Ref<Environment> env = memnew(Environment);
		w->set_environment(env);
		EXPECT_EQ(vs->scenarios.at(w->get_scenario().get_id()), env->get_rid());
		// Assigning the same environment again still reaches the server: there is no early return
		// for an unchanged value.
		vs->clear_calls();
		w->set_environment(env);
		EXPECT_EQ(vs->count("scenario_set_environment"), 1);
		// A null environment is passed on as an empty RID, which detaches the previous one.
		w->set_environment(Ref<Environment>());
		EXPECT_EQ(vs->scenarios.at(w->get_scenario().get_id()), RID());
		EXPECT_EQ(w->get_base_extension(), "wrd");

		ErrorCapture errors;
		// The direct state is null until flush_queries has run, so callers must be ready for null.
		EXPECT_EQ(w->get_direct_space_state(), nullptr);
		ps->flush_queries();
		EXPECT_NE(w->get_direct_space_state(), nullptr);
		ps->step(0.1);

		Ref<World2D> w2 = memnew(World2D);
		EXPECT_TRUE(ps2->space_is_active(w2->get_space()));
		// The space's own RID is accepted where an area is expected, which is how its default
		// gravity is read: strength 98 along (0, 1).
		EXPECT_EQ((int)ps2->area_get_param(w2->get_space(), Physics2DServer::AREA_PARAM_GRAVITY), 98);
		EXPECT_EQ(Vector2(ps2->area_get_param(w2->get_space(), Physics2DServer::AREA_PARAM_GRAVITY_VECTOR)), Vector2(0, 1));
		EXPECT_FLOAT_EQ(ps2->space_get_param(w2->get_space(), Physics2DServer::SPACE_PARAM_CONTACT_MAX_SEPARATION), 1.5f);
		EXPECT_EQ(vs->canvases.count(w2->get_canvas().get_id()), 1u);
		// The id is copied out first, since w2 can no longer be asked once its only reference is
		// dropped and the canvas goes with it.
		uint32_t canvas = w2->get_canvas().get_id();
		w2.unref();
		EXPECT_EQ(vs->canvases.count(canvas), 0u);
	}
	memdelete(ss2);
	memdelete(ss);
	memdelete(ps2);
	memdelete(ps);
}

} // namespace
