// The loose-grid broad phase against the octree broad phase, which pairs by
// octants: the same random creates, moves (jitters inside the fat box,
// falls, teleports, boxes without a surface, flat and huge boxes), static
// changes and removals must give each call the same pair and unpair events
// (as sets: the order within a call is each one's own), the same live
// pairs, and the same culls; the grid's own walk (every neighbour link
// against a scan of all fat boxes) holds after every call. Then the
// refusals at the door and the reports for ids that name nothing.

#include <gtest/gtest.h>

#include "servers/physics/area_sw.h"
#include "servers/physics/body_sw.h"
#include "servers/physics/broad_phase_loose_grid.h"
#include "servers/physics/broad_phase_octree.h"
#include "tests/support/object_test_support.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <tuple>
#include <vector>

namespace {

class BroadPhaseLooseGridTest : public ObjectTest {};

// One shape of one object, and what a broad phase told about pairs of them.
typedef std::pair<CollisionObjectSW *, int> Shape;

struct ObjectDelete {
	void operator()(CollisionObjectSW *p_object) const { memdelete(p_object); }
};
typedef std::unique_ptr<CollisionObjectSW, ObjectDelete> ObjectHolder;

struct EventLog {
	// (begin, first shape, second shape), the shapes in address order.
	std::vector<std::tuple<bool, Shape, Shape>> events;
	// The token each live pair's callback returned.
	std::map<std::pair<Shape, Shape>, intptr_t> live;
	intptr_t next_token = 16;
	int wrong_tokens = 0;

	static std::pair<Shape, Shape> key(Shape p_a, Shape p_b) { return p_a < p_b ? std::make_pair(p_a, p_b) : std::make_pair(p_b, p_a); }
	std::vector<std::tuple<bool, Shape, Shape>> take() {
		std::vector<std::tuple<bool, Shape, Shape>> out;
		out.swap(events);
		std::sort(out.begin(), out.end());
		return out;
	}
};

void *log_pair(CollisionObjectSW *A, int p_a, CollisionObjectSW *B, int p_b, void *p_log) {
	EventLog *log = static_cast<EventLog *>(p_log);
	const std::pair<Shape, Shape> k = EventLog::key({ A, p_a }, { B, p_b });
	log->events.emplace_back(true, k.first, k.second);
	const intptr_t token = log->next_token;
	log->next_token += 16;
	log->wrong_tokens += log->live.count(k) != 0;
	log->live[k] = token;
	return reinterpret_cast<void *>(token);
}

void log_unpair(CollisionObjectSW *A, int p_a, CollisionObjectSW *B, int p_b, void *p_data, void *p_log) {
	EventLog *log = static_cast<EventLog *>(p_log);
	const std::pair<Shape, Shape> k = EventLog::key({ A, p_a }, { B, p_b });
	log->events.emplace_back(false, k.first, k.second);
	auto found = log->live.find(k);
	log->wrong_tokens += found == log->live.end() || found->second != reinterpret_cast<intptr_t>(p_data);
	if (found != log->live.end())
		log->live.erase(found);
}

void log_to(BroadPhaseSW &p_broad_phase, EventLog &p_log) {
	p_broad_phase.set_pair_callback(log_pair, &p_log);
	p_broad_phase.set_unpair_callback(log_unpair, &p_log);
}

std::vector<Shape> sorted_results(CollisionObjectSW **p_results, int *p_indices, int p_count) {
	std::vector<Shape> out;
	for (int i = 0; i < p_count; i++)
		out.emplace_back(p_results[i], p_indices[i]);
	std::sort(out.begin(), out.end());
	return out;
}

TEST_F(BroadPhaseLooseGridTest, PairsAndCullsAreTheOctreesOverRandomChanges) {
	std::vector<ObjectHolder> objects;
	for (int i = 0; i < 40; i++)
		objects.emplace_back(memnew(BodySW));
	for (int i = 0; i < 4; i++)
		objects.emplace_back(memnew(AreaSW));
	struct Entry {
		CollisionObjectSW *object;
		int subindex;
		BroadPhaseSW::ID grid_id = 0, octree_id = 0;
		AABB box;
		bool is_static = false;
	};
	std::vector<Entry> entries;
	for (size_t i = 0; i < objects.size(); i++) {
		for (int s = 0; s < 1 + int(i % 3 == 0); s++)
			entries.push_back({ objects[i].get(), s, 0, 0, AABB(), false });
	}

	BroadPhaseLooseGrid grid;
	BroadPhaseOctree octree;
	EventLog grid_log, octree_log;
	log_to(grid, grid_log);
	log_to(octree, octree_log);

	std::mt19937 rng(20261228);
	auto uniform = [&](float p_lo, float p_hi) { return std::uniform_real_distribution<float>(p_lo, p_hi)(rng); };
	auto random_box = [&]() {
		const int kind = int(rng() % 10);
		if (kind == 0)
			return AABB(Vector3(uniform(0, 12), uniform(0, 12), uniform(0, 12)), Vector3()); // no surface
		if (kind == 1)
			return AABB(Vector3(uniform(-40, 0), uniform(-2, 2), uniform(-40, 0)), Vector3(uniform(20, 80), 0, uniform(20, 80))); // a flat floor
		if (kind == 2)
			return AABB(Vector3(uniform(-500, 500), uniform(-500, 500), uniform(-500, 500)), Vector3(uniform(0.1f, 300), uniform(0.1f, 300), uniform(0.1f, 300)));
		// Mostly boxes of about one unit, crowded in a small room.
		return AABB(Vector3(uniform(0, 12), uniform(0, 12), uniform(0, 12)), Vector3(uniform(0.05f, 2.5f), uniform(0.05f, 2.5f), uniform(0.05f, 2.5f)));
	};
	int pairs_seen = 0;
	for (int op = 0; op < 5000; op++) {
		Entry &e = entries[rng() % entries.size()];
		const int what = int(rng() % 20);
		if (!e.grid_id) {
			e.grid_id = grid.create(e.object, e.subindex);
			e.octree_id = octree.create(e.object, e.subindex);
			e.is_static = rng() % 4 == 0;
			grid.set_static(e.grid_id, e.is_static);
			octree.set_static(e.octree_id, e.is_static);
			e.box = random_box();
			grid.move(e.grid_id, e.box);
			octree.move(e.octree_id, e.box);
		} else if (what == 0) {
			grid.remove(e.grid_id);
			octree.remove(e.octree_id);
			e.grid_id = e.octree_id = 0;
		} else if (what == 1) {
			e.is_static = !e.is_static;
			grid.set_static(e.grid_id, e.is_static);
			octree.set_static(e.octree_id, e.is_static);
		} else {
			if (what < 12) {
				// A nudge that mostly stays inside the fat box, or a fall.
				const float step = what < 8 ? 0.03f : 0.4f;
				e.box.pos += Vector3(uniform(-step, step), uniform(-2 * step, step * 0.5f), uniform(-step, step));
			} else {
				e.box = random_box();
			}
			grid.move(e.grid_id, e.box);
			octree.move(e.octree_id, e.box);
		}
		const auto grid_events = grid_log.take();
		ASSERT_EQ(grid_events, octree_log.take()) << "operation " << op;
		pairs_seen += int(grid_events.size());
		ASSERT_EQ(grid.get_pair_count(), octree.get_pair_count()) << "operation " << op;
		ASSERT_TRUE(grid.check_consistency()) << "operation " << op;
		if (op % 25 == 0) {
			CollisionObjectSW *results[2][64];
			int indices[2][64];
			const AABB query = random_box();
			const int max = op % 50 == 0 ? 64 : 3;
			const int g = grid.cull_aabb(query, results[0], max, indices[0]);
			const int o = octree.cull_aabb(query, results[1], max, indices[1]);
			if (max == 64)
				EXPECT_EQ(sorted_results(results[0], indices[0], g), sorted_results(results[1], indices[1], o)) << "operation " << op;
			else
				EXPECT_EQ(g, o) << "operation " << op;
			const Vector3 from(uniform(-2, 14), uniform(-2, 14), uniform(-2, 14));
			const Vector3 to = op % 100 == 0 ? from : Vector3(uniform(-2, 14), uniform(-2, 14), uniform(-2, 14));
			const int gs = grid.cull_segment(from, to, results[0], 64, indices[0]);
			const int os = octree.cull_segment(from, to, results[1], 64, indices[1]);
			EXPECT_EQ(sorted_results(results[0], indices[0], gs), sorted_results(results[1], indices[1], os)) << "operation " << op;
		}
	}
	// The scene crowds its room enough to have made and ended many pairs.
	EXPECT_GT(pairs_seen, 1000) << pairs_seen;
	for (Entry &e : entries) {
		if (!e.grid_id)
			continue;
		grid.remove(e.grid_id);
		octree.remove(e.octree_id);
	}
	EXPECT_EQ(grid_log.take(), octree_log.take());
	EXPECT_EQ(grid.get_pair_count(), 0);
	EXPECT_TRUE(grid_log.live.empty());
	EXPECT_EQ(grid_log.wrong_tokens, 0);
	EXPECT_EQ(octree_log.wrong_tokens, 0);
	EXPECT_TRUE(grid.check_consistency());
}

// A query that finds many occupied cells at once: a box of half a unit
// moved through a lattice of 1,000 small boxes, one to a cell of the fine
// level, and culls over the lattice. Pairs and culls must be the octree's.
TEST_F(BroadPhaseLooseGridTest, AQueryOverManyOccupiedCellsFindsThemAll) {
	ObjectHolder lattice_object(memnew(BodySW)), mover_object(memnew(BodySW));
	BroadPhaseLooseGrid grid;
	BroadPhaseOctree octree;
	EventLog grid_log, octree_log;
	log_to(grid, grid_log);
	log_to(octree, octree_log);
	const float pitch = 0.125f;
	for (int i = 0; i < 1000; i++) {
		const BroadPhaseSW::ID g = grid.create(lattice_object.get(), i);
		const BroadPhaseSW::ID o = octree.create(lattice_object.get(), i);
		grid.set_static(g, false);
		octree.set_static(o, false);
		const AABB box(Vector3(i % 10, (i / 10) % 10, i / 100) * pitch + Vector3(0.01f, 0.01f, 0.01f), Vector3(0.1f, 0.1f, 0.1f));
		grid.move(g, box);
		octree.move(o, box);
	}
	ASSERT_TRUE(grid.check_consistency());
	const BroadPhaseSW::ID g = grid.create(mover_object.get(), 0);
	const BroadPhaseSW::ID o = octree.create(mover_object.get(), 0);
	grid.set_static(g, false);
	octree.set_static(o, false);
	// Through the lattice in small steps, then across it in jumps.
	std::vector<Vector3> path;
	for (int k = 0; k <= 30; k++)
		path.push_back(Vector3(-0.6f, 0.3f, 0.35f).linear_interpolate(Vector3(1.4f, 0.45f, 0.6f), k / 30.0f));
	for (const Vector3 &p : { Vector3(0.4f, 0.4f, 0.4f), Vector3(0.9f, 0.1f, 0.7f), Vector3(0.2f, 0.8f, 0.1f), Vector3(2, 2, 2) })
		path.push_back(p);
	int pairs_seen = 0;
	for (size_t k = 0; k < path.size(); k++) {
		const AABB box(path[k], Vector3(0.5f, 0.5f, 0.5f));
		grid.move(g, box);
		octree.move(o, box);
		const auto grid_events = grid_log.take();
		ASSERT_EQ(grid_events, octree_log.take()) << "move " << k;
		pairs_seen += int(grid_events.size());
		ASSERT_EQ(grid.get_pair_count(), octree.get_pair_count()) << "move " << k;
		if (k % 6 == 0) {
			ASSERT_TRUE(grid.check_consistency()) << "move " << k;
		}
	}
	EXPECT_GT(pairs_seen, 200);
	static CollisionObjectSW *results[2][1024];
	static int indices[2][1024];
	for (const AABB &query : { AABB(Vector3(0.3f, 0.3f, 0.3f), Vector3(0.6f, 0.6f, 0.6f)), AABB(Vector3(-1, -1, -1), Vector3(3, 3, 3)) }) {
		const int gc = grid.cull_aabb(query, results[0], 1024, indices[0]);
		const int oc = octree.cull_aabb(query, results[1], 1024, indices[1]);
		EXPECT_GT(gc, 100);
		EXPECT_EQ(sorted_results(results[0], indices[0], gc), sorted_results(results[1], indices[1], oc));
	}
	EXPECT_EQ(grid_log.wrong_tokens, 0);
}

// Fat boxes that only share a face are neighbours even when they lie in
// different cells: a unit box's fat box reaches a sixteenth past it, and a
// second unit box placed 1.125 away on either side of each axis, in the
// next cell, touches it exactly. Both placing orders. Far boxes of the
// same size fill the level, so that the search goes by cells.
TEST_F(BroadPhaseLooseGridTest, FatBoxesTouchingAcrossCellsAreNeighbours) {
	ObjectHolder a_object(memnew(BodySW)), b_object(memnew(BodySW)), far_object(memnew(BodySW));
	const Vector3 unit(1, 1, 1);
	for (int axis = 0; axis < 3; axis++) {
		for (float side : { -1.125f, 1.125f }) {
			for (bool a_first : { true, false }) {
				BroadPhaseLooseGrid grid;
				for (int i = 0; i < 32; i++)
					grid.move(grid.create(far_object.get(), i), AABB(Vector3(50 + 3 * i, 50, 50), unit));
				const BroadPhaseSW::ID a = grid.create(a_object.get(), 0);
				const BroadPhaseSW::ID b = grid.create(b_object.get(), 0);
				grid.set_static(a, false);
				grid.set_static(b, false);
				Vector3 b_pos(0.5f, 0.5f, 0.5f);
				b_pos[axis] += side;
				const std::pair<BroadPhaseSW::ID, AABB> order[2] = { { a, AABB(Vector3(0.5f, 0.5f, 0.5f), unit) }, { b, AABB(b_pos, unit) } };
				for (int k = 0; k < 2; k++) {
					const auto &placed = order[a_first ? k : 1 - k];
					grid.move(placed.first, placed.second);
				}
				EXPECT_TRUE(grid.check_consistency()) << "axis " << axis << " side " << side << " a first " << a_first;
				EXPECT_EQ(grid.get_pair_count(), 0);
			}
		}
	}
}

TEST_F(BroadPhaseLooseGridTest, BadBoxesAndUnknownIdsAreReportedAsTheOctreeReportsThem) {
	ObjectHolder body(memnew(BodySW));
	BroadPhaseLooseGrid grid;
	BroadPhaseOctree octree;
	const BroadPhaseSW::ID g = grid.create(body.get(), 0);
	const BroadPhaseSW::ID o = octree.create(body.get(), 0);
	EXPECT_EQ(g, 1u);
	EXPECT_EQ(grid.create(body.get(), 1), 2u);
	grid.set_static(g, false);
	octree.set_static(o, false);
	const float nan = std::nanf("");
	const float inf = INFINITY;
	const AABB bad[] = {
		AABB(Vector3(nan, 0, 0), Vector3(1, 1, 1)),
		AABB(Vector3(0, 0, 0), Vector3(1, nan, 1)),
		AABB(Vector3(0, -inf, 0), Vector3(1, 1, 1)),
		AABB(Vector3(0, 0, 0), Vector3(1, 1, inf)),
		AABB(Vector3(2e15f, 0, 0), Vector3(1, 1, 1)),
		AABB(Vector3(0, 0, 0), Vector3(-1, 1, 1)),
		AABB(Vector3(0, 0, 0), Vector3(1, 2e15f, 1)),
		AABB(Vector3(0, 0, 6e14f), Vector3(1, 1, 9e14f)), // reaches past 1e15
	};
	for (size_t k = 0; k < sizeof(bad) / sizeof(bad[0]); k++) {
		const AABB &box = bad[k];
		std::vector<std::string> texts[2];
		{
			ErrorCapture errors;
			grid.move(g, box);
			texts[0] = errors.texts();
		}
		{
			ErrorCapture errors;
			octree.move(o, box);
			texts[1] = errors.texts();
		}
		EXPECT_FALSE(texts[0].empty()) << k;
		EXPECT_EQ(texts[0], texts[1]) << k;
	}
	EXPECT_TRUE(grid.check_consistency());

	struct Call {
		std::function<void(BroadPhaseSW &)> call;
		std::vector<std::string> texts;
	} calls[] = {
		{ [](BroadPhaseSW &p) { p.move(77, AABB(Vector3(), Vector3(1, 1, 1))); }, { "Condition ' !found ' is true." } },
		{ [](BroadPhaseSW &p) { p.remove(77); }, { "Condition ' !E ' is true." } },
		{ [](BroadPhaseSW &p) { EXPECT_EQ(p.get_object(77), nullptr); }, { "Condition ' !E ' is true. returned: __null", "Condition ' !it ' is true. returned: __null" } },
		{ [](BroadPhaseSW &p) { p.set_static(77, true); }, { "Condition ' !E ' is true. returned: __null", "Condition ' !it ' is true." } },
		{ [](BroadPhaseSW &p) { EXPECT_EQ(p.get_subindex(77), -1); }, { "Condition ' !E ' is true. returned: -1" } },
		{ [](BroadPhaseSW &p) { EXPECT_TRUE(p.is_static(77)); }, { "Condition ' !E ' is true. returned: false" } },
	};
	for (const Call &c : calls) {
		ErrorCapture errors;
		c.call(grid);
		EXPECT_EQ(errors.texts(), c.texts);
	}
	EXPECT_TRUE(grid.check_consistency());
}

} // namespace
