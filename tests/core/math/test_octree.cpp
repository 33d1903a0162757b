#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <random>
#include <set>
#include <vector>

#include "core/math/octree.h"
#include "tests/support/core_test_support.h"

namespace {

struct Obj {
	int tag = 0;
};

typedef Octree<Obj, true> PairTree;

// Records the pair events of one octree as a set of live (a, b) tags.
struct PairLog {
	std::set<std::pair<int, int>> live;
	int pairs = 0;
	int unpairs = 0;
	bool bad_unpair = false;

	static std::pair<int, int> key(Obj *a, Obj *b) { return { std::min(a->tag, b->tag), std::max(a->tag, b->tag) }; }
	static void *pair(void *self, OctreeElementID, Obj *a, int, OctreeElementID, Obj *b, int) {
		PairLog *log = static_cast<PairLog *>(self);
		log->pairs++;
		log->live.insert(key(a, b));
		return (void *)(intptr_t)(a->tag * 1000 + b->tag);
	}
	static void unpair(void *self, OctreeElementID, Obj *a, int, OctreeElementID, Obj *b, int, void *data) {
		PairLog *log = static_cast<PairLog *>(self);
		log->unpairs++;
		intptr_t d = (intptr_t)data;
		// The callback data comes back; the elements may arrive in either order.
		if (d != a->tag * 1000 + b->tag && d != b->tag * 1000 + a->tag)
			log->bad_unpair = true;
		log->live.erase(key(a, b));
	}
	void attach(PairTree &tree) {
		tree.set_pair_callback(pair, this);
		tree.set_unpair_callback(unpair, this);
	}
};

bool overlap(const AABB &a, const AABB &b) {
	for (int i = 0; i < 3; i++) {
		if (!(a.pos[i] < b.pos[i] + b.size[i] && b.pos[i] < a.pos[i] + a.size[i]))
			return false;
	}
	return true;
}

std::set<int> tags(Obj **res, int n) {
	std::set<int> out;
	for (int i = 0; i < n; i++)
		out.insert(res[i]->tag);
	return out;
}

TEST(Octree, IdsRunUpwardAndRefusedBoxesConsumeNone) {
	ErrorCapture errors;
	Octree<Obj> tree;
	Obj a, b;
	EXPECT_EQ(tree.create(&a, AABB(Vector3(), Vector3(1, 1, 1))), 1u);
	EXPECT_EQ(tree.create(&b, AABB(Vector3(2, 2, 2), Vector3(1, 1, 1))), 2u);
	const float nan = std::numeric_limits<float>::quiet_NaN();
	const float inf = std::numeric_limits<float>::infinity();
	const AABB refused[] = {
		AABB(Vector3(nan, 0, 0), Vector3(1, 1, 1)),
		AABB(Vector3(0, 0, 0), Vector3(nan, 1, 1)),
		AABB(Vector3(inf, 0, 0), Vector3(1, 1, 1)),
		AABB(Vector3(0, -inf, 0), Vector3(1, 1, 1)),
		AABB(Vector3(0, 0, 0), Vector3(1, inf, 1)),
		AABB(Vector3(0, 0, 2e15), Vector3(1, 1, 1)),
		AABB(Vector3(0, 0, 0), Vector3(1, 1, -1)),
		// In range, but no root up to an edge of 1e15 encloses it.
		AABB(Vector3(-1e15, 0, 0), Vector3(1e15, 1, 1)),
	};
	for (const AABB &box : refused) {
		int octants = tree.get_octant_count();
		EXPECT_EQ(tree.create(&a, box), 0u);
		EXPECT_EQ(tree.get_octant_count(), octants);
	}
	EXPECT_EQ(tree.create(&a, AABB(Vector3(), Vector3(1, 1, 1))), 3u);
	// The upper-limit report carries its explanation.
	bool explained = false;
	for (const CapturedError &e : errors.get())
		explained |= e.detail == "Octree upper size limit reeached, does the AABB supplied contain NAN?";
	EXPECT_TRUE(explained);

	// A refused move leaves the element where it was.
	tree.move(1, AABB(Vector3(nan, nan, nan), Vector3(1, 1, 1)));
	EXPECT_EQ(tree.get_aabb(1), AABB(Vector3(), Vector3(1, 1, 1)));
	EXPECT_TRUE(tree.check_consistency());
}

TEST(Octree, FirstRootGrowsAlternatelyAlongX) {
	Octree<Obj> tree;
	Obj a;
	tree.create(&a, AABB(Vector3(0.25, 0.25, 0.25), Vector3(0.1, 0.1, 0.1)));
	EXPECT_EQ(tree.get_root_box(), AABB(Vector3(), Vector3(1, 1, 1)));

	Octree<Obj> far_tree;
	far_tree.create(&a, AABB(Vector3(100, 0, 0), Vector3(1, 1, 1)));
	// 0/1 -> -1/2 -> -1/4 -> -5/8 -> -5/16 -> -21/32 -> -21/64 -> -85/128 -> -85/256
	EXPECT_EQ(far_tree.get_root_box(), AABB(Vector3(-85, -85, -85), Vector3(256, 256, 256)));
}

TEST(Octree, QueriesHonourStrictAndInclusiveTests) {
	Octree<Obj> tree;
	Obj a{ 1 }, b{ 2 }, flat{ 3 };
	tree.create(&a, AABB(Vector3(0, 0, 0), Vector3(1, 1, 1)), 0, false, 1);
	tree.create(&b, AABB(Vector3(3, 0, 0), Vector3(1, 1, 1)), 0, false, 2);
	// Flat on x = 2, which is also a plane dividing octants.
	tree.create(&flat, AABB(Vector3(2, 0, 0), Vector3(0, 1, 1)), 0, false, 4);
	Obj *res[8];

	EXPECT_EQ(tags(res, tree.cull_aabb(AABB(Vector3(1, 0, 0), Vector3(1, 1, 1)), res, 8)), std::set<int>{});
	EXPECT_EQ(tags(res, tree.cull_aabb(AABB(Vector3(0.5, 0.5, 0.5), Vector3(3, 0.1, 0.1)), res, 8)), (std::set<int>{ 1, 2, 3 }));
	EXPECT_EQ(tags(res, tree.cull_point(Vector3(1, 1, 1), res, 8)), std::set<int>{ 1 });
	EXPECT_EQ(tags(res, tree.cull_point(Vector3(2, 0.5, 0.5), res, 8)), std::set<int>{ 3 });
	EXPECT_EQ(tags(res, tree.cull_segment(Vector3(-1, 0.5, 0.5), Vector3(5, 0.5, 0.5), res, 8)), (std::set<int>{ 1, 2, 3 }));
	// Masks filter by type bits; a limit stops the walk.
	EXPECT_EQ(tags(res, tree.cull_aabb(AABB(Vector3(-1, -1, -1), Vector3(9, 9, 9)), res, 8, nullptr, 2)), std::set<int>{ 2 });
	EXPECT_EQ(tree.cull_aabb(AABB(Vector3(-1, -1, -1), Vector3(9, 9, 9)), res, 8, nullptr, 0), 0);
	EXPECT_EQ(tree.cull_aabb(AABB(Vector3(-1, -1, -1), Vector3(9, 9, 9)), res, 2), 2);

	Vector<Plane> planes;
	planes.push_back(Plane(Vector3(1, 0, 0), 1.5)); // keeps x <= 1.5
	EXPECT_EQ(tags(res, tree.cull_convex(planes, res, 8)), std::set<int>{ 1 });
	EXPECT_EQ(tags(res, tree.cull_convex(Vector<Plane>(), res, 8)), (std::set<int>{ 1, 2, 3 }));

	// An empty tree answers without advancing its pass.
	Octree<Obj> empty;
	uint64_t pass = empty.get_pass();
	EXPECT_EQ(empty.cull_aabb(AABB(Vector3(), Vector3(1, 1, 1)), res, 8), 0);
	EXPECT_EQ(empty.get_pass(), pass);
}

// A convex cull keeps exactly the boxes AABB::intersects_convex_shape
// keeps, for one plane to more than eight (four planes are tested a step),
// with boxes on the grid the planes pass through, so that many support
// corners lie on a plane (distance exactly 0: inside) and others just over.
TEST(Octree, ConvexCullsKeepWhatTheBoxTestKeeps) {
	Octree<Obj> tree;
	std::vector<Obj> objs;
	std::vector<AABB> boxes;
	const Vector3 sizes[] = { Vector3(1, 1, 1), Vector3(2, 1, 0.5), Vector3(0, 1, 1), Vector3(1, 0, 3) };
	for (int x = -4; x <= 4; x++) {
		for (int z = -4; z <= 4; z++) {
			for (int k = 0; k < 4; k++)
				boxes.push_back(AABB(Vector3(x, (x + z + k) % 3, z), sizes[k]));
		}
	}
	objs.resize(boxes.size());
	for (size_t i = 0; i < boxes.size(); i++) {
		objs[i].tag = int(i);
		ASSERT_NE(tree.create(&objs[i], boxes[i], 0, false, 1), 0u);
	}
	// Outward normals; a box over any plane is outside.
	const Plane all[] = {
		Plane(Vector3(1, 0, 0), 2),
		Plane(Vector3(-1, 0, 0), 3),
		Plane(Vector3(0, 0, 1), 1),
		Plane(Vector3(0, 0, -1), 2),
		Plane(Vector3(0, 1, 0), 2),
		Plane(Vector3(0, -1, 0), 0),
		Plane(Vector3(1, 1, 0).normalized(), 1),
		Plane(Vector3(-1, 0, 1).normalized(), 2),
		Plane(Vector3(1, -1, -1).normalized(), 2),
		Plane(Vector3(0, 0, 1), 0.5),
	};
	const int most = int(sizeof(all) / sizeof(all[0]));
	for (int count = 1; count <= most; count++) {
		for (int first = 0; first + count <= most; first += count) {
			Vector<Plane> planes;
			for (int i = 0; i < count; i++)
				planes.push_back(all[first + i]);
			std::set<int> want;
			for (size_t i = 0; i < boxes.size(); i++) {
				if (boxes[i].intersects_convex_shape(&planes[0], count))
					want.insert(int(i));
			}
			std::vector<Obj *> res(boxes.size());
			const int n = tree.cull_convex(planes, res.data(), int(res.size()));
			EXPECT_EQ(n, int(want.size())) << count << " planes from " << first;
			EXPECT_EQ(tags(res.data(), n), want) << count << " planes from " << first;
		}
	}
}

// Under an octant wholly inside every plane, boxes within the highest such
// octant are kept without their own test: a cull keeps exactly what the
// box test keeps for regions that take in whole octants, cut others and
// hold the whole tree, over a grid of unit boxes on both sides of the
// octants' seams, boxes larger than the octants they sit in and flat ones.
TEST(Octree, ConvexCullsOverOctantsWhollyInsideKeepWhatTheBoxTestKeeps) {
	Octree<Obj> tree;
	std::vector<Obj> objs;
	std::vector<AABB> boxes;
	for (int x = -16; x <= 16; x++) {
		for (int z = -16; z <= 16; z++)
			boxes.push_back(AABB(Vector3(x * 1.5f - 0.5f, (x * z) % 3, z * 1.5f - 0.5f), Vector3(1, 1, 1)));
	}
	boxes.push_back(AABB(Vector3(-3, 0, -3), Vector3(6, 6, 6)));
	boxes.push_back(AABB(Vector3(9, -1, -20), Vector3(2, 2, 40)));
	boxes.push_back(AABB(Vector3(-30, 0, -30), Vector3(60, 0, 60)));
	boxes.push_back(AABB(Vector3(-12.5f, 0, 4), Vector3(0, 2, 2)));
	objs.resize(boxes.size());
	for (size_t i = 0; i < boxes.size(); i++) {
		objs[i].tag = int(i);
		ASSERT_NE(tree.create(&objs[i], boxes[i], 0, false, 1), 0u);
	}
	// Outward normals; a box over any plane is outside.
	auto box_planes = [](const Vector3 &p_lo, const Vector3 &p_hi) {
		Vector<Plane> planes;
		planes.push_back(Plane(Vector3(1, 0, 0), p_hi.x));
		planes.push_back(Plane(Vector3(-1, 0, 0), -p_lo.x));
		planes.push_back(Plane(Vector3(0, 1, 0), p_hi.y));
		planes.push_back(Plane(Vector3(0, -1, 0), -p_lo.y));
		planes.push_back(Plane(Vector3(0, 0, 1), p_hi.z));
		planes.push_back(Plane(Vector3(0, 0, -1), -p_lo.z));
		return planes;
	};
	struct Case {
		const char *name;
		Vector<Plane> planes;
	};
	std::vector<Case> cases;
	cases.push_back({ "a box over most of the grid", box_planes(Vector3(-12.25f, -1, -12.25f), Vector3(12.25f, 4, 12.25f)) });
	cases.push_back({ "a box over one corner", box_planes(Vector3(0, -1, 0), Vector3(30, 4, 30)) });
	cases.push_back({ "a box over all of it", box_planes(Vector3(-100, -100, -100), Vector3(100, 100, 100)) });
	cases.push_back({ "a slab along x", box_planes(Vector3(-100, -100, 2), Vector3(100, 100, 5.5f)) });
	{
		// A pyramid from (0, 2, 40) looking down -z, a quarter turn wide,
		// cut at z 30 and -10.
		Vector<Plane> planes;
		const Vector3 eye(0, 2, 40);
		for (const Vector3 &side : { Vector3(1, 0, 1), Vector3(-1, 0, 1), Vector3(0, 1, 1), Vector3(0, -1, 1) }) {
			const Vector3 n = side.normalized();
			planes.push_back(Plane(n, n.dot(eye)));
		}
		planes.push_back(Plane(Vector3(0, 0, 1), 30));
		planes.push_back(Plane(Vector3(0, 0, -1), 10));
		cases.push_back({ "a pyramid", planes });
	}
	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		std::set<int> want;
		for (size_t i = 0; i < boxes.size(); i++) {
			if (boxes[i].intersects_convex_shape(&c.planes[0], c.planes.size()))
				want.insert(int(i));
		}
		std::vector<Obj *> res(boxes.size());
		const int n = tree.cull_convex(c.planes, res.data(), int(res.size()));
		EXPECT_EQ(n, int(want.size()));
		EXPECT_EQ(tags(res.data(), n), want);
	}
}

// A query flat along an axis overlaps the elements that straddle it there,
// also where it lies on a plane dividing octants: the elements straddling
// that plane are stored on both sides of it, and the walk must reach them.
TEST(Octree, FlatQueriesOnDividingPlanes) {
	Octree<Obj> tree;
	// The root is the unit cube: its children divide at 0.5, and the
	// quarter-sized octants below child 0 at 0.25.
	Obj centre{ 1 }, low{ 2 }, small{ 3 };
	// Sizes and corners are exact in binary, so faces fall where written.
	// Straddles all three planes through 0.5: stored in the eight children.
	tree.create(&centre, AABB(Vector3(0.4375, 0.4375, 0.4375), Vector3(0.125, 0.125, 0.125)), 0, false, 1);
	// Inside child 0, across x = y = z = 0.25 (stored in child 0 itself).
	tree.create(&low, AABB(Vector3(0.15625, 0.15625, 0.15625), Vector3(0.1875, 0.1875, 0.1875)), 0, false, 1);
	// Small enough for the quarter-sized octants, across x = 0.25.
	tree.create(&small, AABB(Vector3(0.1875, 0.0625, 0.0625), Vector3(0.09375, 0.09375, 0.09375)), 0, false, 1);
	ASSERT_EQ(tree.get_root_box(), AABB(Vector3(), Vector3(1, 1, 1)));

	struct Case {
		const char *name;
		AABB query;
		std::set<int> want;
	};
	const Case cases[] = {
		{ "flat on x = 0.5", AABB(Vector3(0.5, 0.25, 0.25), Vector3(0, 0.5, 0.5)), { 1 } },
		{ "flat on y = 0.5, across the root", AABB(Vector3(0, 0.5, 0), Vector3(1, 0, 1)), { 1 } },
		{ "a point at the centre", AABB(Vector3(0.5, 0.5, 0.5), Vector3()), { 1 } },
		{ "flat on x = 0.25, inside child 0", AABB(Vector3(0.25, 0, 0), Vector3(0, 0.5, 0.5)), { 2, 3 } },
		{ "flat off every dividing plane", AABB(Vector3(0.171875, 0, 0), Vector3(0, 1, 1)), { 2 } },
		{ "flat on a face of the centre box", AABB(Vector3(0.5625, 0, 0), Vector3(0, 1, 1)), {} },
		{ "flat on x = 0.5, beside the centre box", AABB(Vector3(0.5, 0.75, 0.75), Vector3(0, 0.125, 0.125)), {} },
	};
	for (const Case &c : cases) {
		Obj *res[8];
		int n = tree.cull_aabb(c.query, res, 8);
		EXPECT_EQ(n, int(tags(res, n).size())) << c.name << ": reported twice";
		EXPECT_EQ(tags(res, n), c.want) << c.name;
	}
}

TEST(Octree, ParkedElementsWithoutSurface) {
	Octree<Obj> tree;
	Obj a{ 1 };
	OctreeElementID id = tree.create(&a, AABB(Vector3(5, 5, 5), Vector3(0.00001, 0, 0)), 0, false, 1);
	ASSERT_NE(id, 0u);
	EXPECT_FALSE(tree.has_root());
	Obj *res[4];
	tree.move(id, AABB(Vector3(5, 5, 5), Vector3(1, 1, 1)));
	EXPECT_EQ(tree.cull_point(Vector3(5.5, 5.5, 5.5), res, 4), 1);
	tree.move(id, AABB(Vector3(7, 7, 7), Vector3()));
	EXPECT_EQ(tree.get_aabb(id), AABB());
	EXPECT_FALSE(tree.has_root());
	EXPECT_EQ(tree.get_octant_count(), 0);
}

TEST(Octree, PairsFollowOverlapAndMasks) {
	PairTree tree;
	PairLog log;
	log.attach(tree);
	Obj light{ 1 }, mesh{ 2 }, other_mesh{ 3 };
	// A big pairable light and small non-pairable meshes it is interested in.
	OctreeElementID l = tree.create(&light, AABB(Vector3(-10, -10, -10), Vector3(20, 20, 20)), 0, true, 32, 2);
	OctreeElementID m = tree.create(&mesh, AABB(Vector3(1, 1, 1), Vector3(1, 1, 1)), 0, false, 2, 0);
	tree.create(&other_mesh, AABB(Vector3(2, 2, 2), Vector3(1, 1, 1)), 0, false, 2, 0);
	EXPECT_EQ(log.live, (std::set<std::pair<int, int>>{ { 1, 2 }, { 1, 3 } }));
	EXPECT_EQ(tree.get_pair_count(), 2);

	// Moving inside the container box fires nothing new.
	tree.move(m, AABB(Vector3(1.1, 1, 1), Vector3(1, 1, 1)));
	EXPECT_EQ(log.pairs, 2);
	// Far away: unpaired once, with the callback data.
	tree.move(m, AABB(Vector3(50, 50, 50), Vector3(1, 1, 1)));
	EXPECT_EQ(log.live, (std::set<std::pair<int, int>>{ { 1, 3 } }));
	EXPECT_EQ(log.unpairs, 1);
	tree.move(m, AABB(Vector3(-5, -5, -5), Vector3(1, 1, 1)));
	EXPECT_EQ(log.live.count({ 1, 2 }), 1u);

	// Dropping the mask unpairs everything; restoring it pairs again.
	tree.set_pairable(l, true, 32, 0);
	EXPECT_TRUE(log.live.empty());
	tree.set_pairable(l, true, 32, 2);
	EXPECT_EQ(log.live.size(), 2u);

	tree.erase(l);
	EXPECT_TRUE(log.live.empty());
	EXPECT_EQ(tree.get_pair_count(), 0);
	EXPECT_FALSE(log.bad_unpair);
	EXPECT_TRUE(tree.check_consistency());

	// One object's two elements never pair.
	Obj same{ 9 };
	tree.create(&same, AABB(Vector3(0, 0, 0), Vector3(4, 4, 4)), 0, true, 2, 2);
	tree.create(&same, AABB(Vector3(0, 0, 0), Vector3(4, 4, 4)), 1, true, 2, 2);
	EXPECT_EQ(log.live.count({ 9, 9 }), 0u);
}

// An element's records keep the order they were made in, also after many
// of them ended and the holes they left were closed up: the overlap check
// reports them in that order.
TEST(Octree, OverlapReportsFollowTheOrderRecordsWereMade) {
	struct OrderLog {
		std::vector<int> pairs, unpairs;
		static void *pair(void *self, OctreeElementID, Obj *a, int, OctreeElementID, Obj *b, int) {
			static_cast<OrderLog *>(self)->pairs.push_back(a->tag == 0 ? b->tag : a->tag);
			return nullptr;
		}
		static void unpair(void *self, OctreeElementID, Obj *a, int, OctreeElementID, Obj *b, int, void *) {
			static_cast<OrderLog *>(self)->unpairs.push_back(a->tag == 0 ? b->tag : a->tag);
		}
	};
	// Which of 40 small boxes are erased before the check, and so which remain.
	struct Case {
		const char *name;
		int keep_every; // keep tag t when t % keep_every == 0
	};
	const Case cases[] = { { "few holes", 1 }, { "half", 2 }, { "most", 4 }, { "all but one", 100 } };
	for (const Case &c : cases) {
		PairTree tree;
		OrderLog log;
		tree.set_pair_callback(OrderLog::pair, &log);
		tree.set_unpair_callback(OrderLog::unpair, &log);
		Obj big{ 0 };
		std::vector<Obj> small(40);
		// A big pairable box in the root and small boxes inside it that it pairs with.
		OctreeElementID b = tree.create(&big, AABB(Vector3(0, 0, 0), Vector3(16, 16, 16)), 0, true, 1, 2);
		std::vector<OctreeElementID> ids;
		for (int i = 0; i < 40; i++) {
			small[i].tag = i + 1;
			ids.push_back(tree.create(&small[i], AABB(Vector3(1 + i * 0.3f, 1 + (i % 5), 1 + (i % 7)), Vector3(0.5f, 0.5f, 0.5f)), 0, false, 2, 0));
		}
		std::vector<int> kept;
		for (int i = 0; i < 40; i++) {
			if ((i + 1) % c.keep_every == 0 || i == 39)
				kept.push_back(i + 1);
			else
				tree.erase(ids[i]);
		}
		ASSERT_TRUE(tree.check_consistency()) << c.name;
		log.pairs.clear();
		log.unpairs.clear();
		// Narrowed inside its octant: it leaves every small box at once.
		tree.move(b, AABB(Vector3(0, 0, 0), Vector3(0.5f, 16, 16)));
		EXPECT_EQ(log.unpairs, kept) << c.name;
		tree.move(b, AABB(Vector3(0, 0, 0), Vector3(16, 16, 16)));
		EXPECT_EQ(log.pairs, kept) << c.name;
		EXPECT_EQ(tree.get_pair_count(), int(kept.size())) << c.name;
		EXPECT_TRUE(tree.check_consistency()) << c.name;
	}
}

TEST(Octree, DestructionCallsNoCallback) {
	PairLog log;
	Obj a{ 1 }, b{ 2 };
	{
		PairTree tree;
		log.attach(tree);
		tree.create(&a, AABB(Vector3(), Vector3(2, 2, 2)), 0, true, 1, 1);
		tree.create(&b, AABB(Vector3(1, 1, 1), Vector3(2, 2, 2)), 0, true, 1, 1);
		EXPECT_EQ(log.pairs, 1);
	}
	EXPECT_EQ(log.unpairs, 0);
}

TEST(Octree, EmptyingCollapsesTheRoot) {
	Octree<Obj> tree;
	Obj one;
	OctreeElementID single = tree.create(&one, AABB(Vector3(5, 5, 5), Vector3(1, 1, 1)));
	EXPECT_EQ(tree.get_octant_count(), 3); // root, its child 7 and that one's child 0
	tree.erase(single);
	EXPECT_FALSE(tree.has_root());
	EXPECT_EQ(tree.get_octant_count(), 0);

	// Spread elements leave empty octants under a root of several children;
	// they go with the tree.
	Obj objs[4];
	OctreeElementID ids[4];
	for (int i = 0; i < 4; i++)
		ids[i] = tree.create(&objs[i], AABB(Vector3(i * 10, 0, 0), Vector3(0.5, 0.5, 0.5)));
	EXPECT_GT(tree.get_octant_count(), 1);
	for (int i = 0; i < 4; i++)
		tree.erase(ids[i]);
	EXPECT_EQ(tree.get_element_count(), 0);
	EXPECT_TRUE(tree.check_consistency());

	ErrorCapture errors;
	tree.erase(ids[0]);
	EXPECT_EQ(tree.get(ids[0]), nullptr);
	EXPECT_FALSE(tree.is_pairable(ids[0]));
	EXPECT_EQ(errors.texts(), (std::vector<std::string>{ "Condition ' !E ' is true.", "Condition ' !E ' is true. returned: __null", "Condition ' !E ' is true. returned: false" }));
}

// A crowd of small boxes gathered into one octant gives each element a link
// to every other (arrays of 8, 32, 128 and 512 links in turn). Once a first
// crowd has done so and gone, a second crowd of new elements gathering the
// same way takes the blocks the first gave back and asks the heap for
// nothing; the pairs and the tree's records stay exact throughout.
TEST(Octree, ANewCrowdReusesTheLinksAnOldOneGaveBack) {
	const int N = 150;
	PairTree tree;
	PairLog log;
	log.attach(tree);
	std::vector<Obj> objs(2 * N);
	for (int i = 0; i < 2 * N; i++)
		objs[i].tag = i;
	auto apart = [](int i) { return AABB(Vector3(20 + (i % 10) * 10, 20 + (i / 10 % 10) * 10, 20 + (i / 100) * 10), Vector3(0.5, 0.5, 0.5)); };
	// Every two overlap, all inside the octant from 1 to 3 (the root grows
	// from odd corners, so the octants of edge 2 start at odd coordinates),
	// where boxes of 0.5 are stored (0.505 > 2 / 4).
	auto together = [](int i) { return AABB(Vector3(1.05 + (i % 5) * 0.08, 1.05 + (i / 5 % 5) * 0.08, 1.05 + (i / 25) * 0.07), Vector3(0.5, 0.5, 0.5)); };
	auto crowd = [&](int p_first, bool p_record) {
		std::vector<OctreeElementID> ids;
		for (int i = 0; i < N; i++)
			ids.push_back(tree.create(&objs[p_first + i], apart(i), 0, true, 1, 1));
		if (p_record)
			TestMemoryPool::get()->begin_recording();
		for (int i = 0; i < N; i++)
			tree.move(ids[i], together(i));
		std::vector<size_t> asked;
		if (p_record)
			asked = TestMemoryPool::get()->end_recording();
		EXPECT_TRUE(asked.empty()) << asked.size() << " allocations, the first of " << (asked.empty() ? 0 : asked[0]) << " bytes";
		EXPECT_EQ(int(log.live.size()), N * (N - 1) / 2);
		EXPECT_TRUE(tree.check_consistency());
		for (int i = 0; i < N; i++)
			tree.move(ids[i], apart(i));
		EXPECT_TRUE(log.live.empty());
		for (int i = 0; i < N; i++)
			tree.erase(ids[i]);
		EXPECT_TRUE(tree.check_consistency());
	};
	crowd(0, false);
	crowd(N, true);
	EXPECT_FALSE(log.bad_unpair);
}

// Boxes creeping by steps much smaller than they are (a falling body, a
// pile settling) stay inside the slack the tree keeps around each box, and
// the overlap check then only looks at partners close by. Whoever a mover
// approaches, from any side, must still pair with it the step the boxes
// first overlap and unpair the step they part: among them the first
// element made, whose slot is 0 (a link to it, far and apart, has the same
// key as a hole).
TEST(Octree, CreepingBoxesPairAndPartTheStepTheyMeetAndLeave) {
	PairTree tree;
	PairLog log;
	log.attach(tree);
	struct Placed {
		Obj obj;
		OctreeElementID id;
		AABB box;
	};
	std::vector<Placed> placed(7);
	// A static floor first, then two static walls; then four movers, each
	// heading for one of them and passing through.
	const AABB fixed[3] = { AABB(Vector3(-10, -1, -10), Vector3(20, 1, 20)), AABB(Vector3(6, 0, -2), Vector3(1, 4, 4)), AABB(Vector3(-2, 0, 6), Vector3(4, 4, 1)) };
	for (int i = 0; i < 3; i++) {
		placed[i].obj.tag = i;
		placed[i].box = fixed[i];
		placed[i].id = tree.create(&placed[i].obj, fixed[i], 0, false, 1, 0);
	}
	struct Mover {
		Vector3 start, step;
	} movers[4] = { { Vector3(0, 8, 0), Vector3(0, -0.03, 0) }, { Vector3(0, 1, 0), Vector3(0.05, 0, 0) }, { Vector3(0, 1, 0), Vector3(0, 0, 0.04) }, { Vector3(3, 6, 3), Vector3(0.01, -0.04, 0.02) } };
	for (int i = 0; i < 4; i++) {
		Placed &p = placed[3 + i];
		p.obj.tag = 3 + i;
		p.box = AABB(movers[i].start, Vector3(1, 1, 1));
		p.id = tree.create(&p.obj, p.box, 0, true, 1, 1);
	}
	ASSERT_EQ(placed[0].id, 1u); // in slot 0
	int meetings = 0;
	for (int step = 0; step < 400; step++) {
		for (int i = 0; i < 4; i++) {
			Placed &p = placed[3 + i];
			p.box.pos += movers[i].step;
			tree.move(p.id, p.box);
		}
		std::set<std::pair<int, int>> expected;
		for (int a = 0; a < 7; a++) {
			for (int b = a + 1; b < 7; b++) {
				if (b >= 3 && overlap(placed[a].box, placed[b].box))
					expected.insert({ a, b });
			}
		}
		meetings += int(expected.size());
		ASSERT_EQ(log.live, expected) << "step " << step;
		ASSERT_TRUE(tree.check_consistency()) << "step " << step;
	}
	EXPECT_GT(meetings, 0);
	EXPECT_TRUE(log.live.count({ 0, 3 }) == 0 && log.pairs > 4);
	EXPECT_FALSE(log.bad_unpair);
}

// A crowd in one octant gives a box jumping in and out of it a candidate
// in every other member: each jump makes its fat box again, and the near
// bits of all of them change at once, more than the near refresh takes in
// one batch. Every near bit on both sides of every link must follow, as
// must the pairs.
TEST(Octree, NearBitsFollowABoxJumpingInAndOutOfACrowd) {
	std::mt19937 rng(5);
	std::uniform_real_distribution<float> inside(0, 0.25f);
	const int N = 150;
	std::vector<Obj> objs(N + 1);
	std::vector<AABB> boxes(N + 1);
	std::vector<OctreeElementID> ids(N + 1);
	PairTree tree;
	PairLog log;
	log.attach(tree);
	for (int i = 0; i <= N; i++) {
		objs[i].tag = i;
		boxes[i] = AABB(Vector3(inside(rng), inside(rng), inside(rng)), Vector3(0.26f, 0.26f, 0.26f));
		ids[i] = tree.create(&objs[i], boxes[i], 0, true, 1, 1);
	}
	// All in the root, a cube of edge 1, so every two are candidates.
	ASSERT_EQ(tree.get_record_count(), N * (N + 1) / 2);
	int pairs_before = 0;
	for (int step = 0; step < 12; step++) {
		boxes[N].pos = step % 2 ? Vector3(0.72f, 0.72f, 0.72f) : Vector3(0.1f, 0.1f, 0.1f) + Vector3(0.01f, 0.02f, 0) * float(step);
		tree.move(ids[N], boxes[N]);
		ASSERT_TRUE(tree.check_consistency()) << "step " << step;
		std::set<std::pair<int, int>> expected;
		for (int i = 0; i <= N; i++) {
			for (int j = i + 1; j <= N; j++) {
				if (overlap(boxes[i], boxes[j]))
					expected.insert({ i, j });
			}
		}
		ASSERT_EQ(log.live, expected) << "step " << step;
		if (step % 2) {
			EXPECT_EQ(log.pairs, pairs_before); // out in the corner: no new pair
		}
		pairs_before = log.pairs;
	}
	EXPECT_EQ(tree.get_record_count(), N * (N + 1) / 2);
	EXPECT_FALSE(log.bad_unpair);
}

// A move that leaves some of an element's octants for others keeps the
// meetings on the way to both as they were rather than counting them up
// and down again. Bodies fall, creep, swell and shrink through octant
// borders: a meeting counted down twice would drop a candidate whose boxes
// still meet (the pairs must follow the boxes), one counted up and never
// down would keep a record alive after both elements are gone.
TEST(Octree, MovesThroughOctantBordersKeepTheCandidateCounts) {
	std::mt19937 rng(77);
	std::uniform_real_distribution<float> unit(0, 1);
	const int N = 90;
	struct Body {
		AABB box;
		Vector3 velocity;
		float swell = 0;
	};
	std::vector<Body> bodies(N);
	for (int i = 0; i < N; i++) {
		Body &b = bodies[i];
		float side = i % 9 == 0 ? 3.0f : 1.1f;
		b.box = AABB(Vector3((i % 10) * 1.5f - 7, 1 + (i / 10) * 1.5f, ((i * 7) % 10) * 1.5f - 7), Vector3(side, side, side));
		switch (i % 3) {
			case 0: b.velocity = Vector3(0, -0.2f - 0.1f * unit(rng), 0); break; // falls
			case 1: b.velocity = Vector3(unit(rng) - 0.5f, unit(rng) - 0.5f, unit(rng) - 0.5f) * 0.08f; break; // creeps
			default: b.swell = 0.05f; break; // grows and shrinks in place
		}
	}
	std::vector<Obj> objs(N + 1);
	for (int i = 0; i <= N; i++)
		objs[i].tag = i;
	PairTree tree;
	PairLog log;
	log.attach(tree);
	OctreeElementID floor_id = tree.create(&objs[N], AABB(Vector3(-40, -2, -40), Vector3(80, 2, 80)), 0, false, 1, 0);
	std::vector<OctreeElementID> ids;
	for (int i = 0; i < N; i++)
		ids.push_back(tree.create(&objs[i], bodies[i].box, 0, true, 1, 1));
	for (int step = 1; step <= 240; step++) {
		for (int i = 0; i < N; i++) {
			Body &b = bodies[i];
			b.box.pos += b.velocity;
			if (b.box.pos.y < 0.5f || b.box.pos.y > 30)
				b.velocity.y = -b.velocity.y;
			if (b.swell != 0) {
				float side = b.box.size.x + b.swell;
				if (side > 4 || side < 0.5f)
					b.swell = -b.swell;
				b.box.size = Vector3(side, side, side);
			}
			tree.move(ids[i], b.box);
		}
		if (step % 20 != 0)
			continue;
		ASSERT_TRUE(tree.check_consistency()) << "step " << step;
		std::set<std::pair<int, int>> expected;
		for (int i = 0; i < N; i++) {
			if (bodies[i].box.pos.y < 0)
				expected.insert({ i, N }); // the floor's top is y = 0
			for (int j = i + 1; j < N; j++) {
				if (overlap(bodies[i].box, bodies[j].box))
					expected.insert({ i, j });
			}
		}
		ASSERT_EQ(log.live, expected) << "step " << step;
	}
	EXPECT_GT(log.pairs, 100);
	for (int i = 0; i < N; i++)
		tree.erase(ids[i]);
	EXPECT_EQ(tree.get_record_count(), 0);
	tree.erase(floor_id);
	EXPECT_EQ(tree.get_element_count(), 0);
	EXPECT_TRUE(log.live.empty());
}

// Random creates, moves, pairability changes and erases against a brute-force
// model: every query and the live pair set must match.
TEST(Octree, MatchesBruteForceModel) {
	std::mt19937 rng(1234);
	std::uniform_real_distribution<float> pos(-60, 60);
	std::uniform_real_distribution<float> size(0, 12);
	PairTree tree;
	PairLog log;
	log.attach(tree);

	struct Model {
		AABB box;
		bool pairable;
		uint32_t type, mask;
	};
	const int N = 200;
	std::vector<Obj> objs(N);
	std::map<int, OctreeElementID> ids; // tag -> id
	std::map<int, Model> model;
	auto random_box = [&]() {
		AABB b(Vector3(pos(rng), pos(rng), pos(rng)), Vector3(size(rng), size(rng), size(rng)));
		if (rng() % 10 == 0)
			b.size = Vector3(); // parked
		if (rng() % 10 == 0)
			b.size.y = 0; // flat
		return b;
	};
	for (int i = 0; i < N; i++)
		objs[i].tag = i;

	for (int step = 0; step < 3000; step++) {
		int tag = rng() % N;
		int op = rng() % 4;
		if (!ids.count(tag)) {
			Model m{ random_box(), rng() % 2 == 0, 1u << (rng() % 3), (uint32_t)(rng() % 8) };
			OctreeElementID id = tree.create(&objs[tag], m.box, 0, m.pairable, m.type, m.mask);
			ASSERT_NE(id, 0u);
			ids[tag] = id;
			model[tag] = m;
		} else if (op == 0) {
			tree.erase(ids[tag]);
			ids.erase(tag);
			model.erase(tag);
		} else if (op == 1) {
			Model &m = model[tag];
			m.pairable = rng() % 2 == 0;
			m.mask = rng() % 8;
			tree.set_pairable(ids[tag], m.pairable, m.type, m.mask);
		} else {
			AABB b = random_box();
			if (op == 3 && !model[tag].box.has_no_surface())
				b = AABB(model[tag].box.pos + Vector3(0.5, -0.25, 0.1), model[tag].box.size);
			tree.move(ids[tag], b);
			model[tag].box = b;
		}

		if (step % 50 != 0)
			continue;
		ASSERT_TRUE(tree.check_consistency());
		// Pairs: overlapping boxes with a surface, a mask accepting the
		// other's type, and at least one pairable side.
		std::set<std::pair<int, int>> expected;
		for (auto &x : model) {
			for (auto &y : model) {
				if (x.first >= y.first)
					continue;
				const Model &a = x.second, &b = y.second;
				if (a.box.has_no_surface() || b.box.has_no_surface())
					continue;
				if (!a.pairable && !b.pairable)
					continue;
				if (!(a.mask & b.type) && !(b.mask & a.type))
					continue;
				if (overlap(a.box, b.box))
					expected.insert({ x.first, y.first });
			}
		}
		ASSERT_EQ(log.live, expected) << "step " << step;

		AABB q = random_box();
		q.size += Vector3(5, 5, 5);
		std::set<int> want;
		for (auto &x : model) {
			if (!x.second.box.has_no_surface() && overlap(q, x.second.box))
				want.insert(x.first);
		}
		Obj *res[N];
		int n = tree.cull_aabb(q, res, N);
		ASSERT_EQ(n, (int)tags(res, n).size()) << "duplicates";
		ASSERT_EQ(tags(res, n), want) << "step " << step;
	}
	EXPECT_FALSE(log.bad_unpair);
}

} // namespace
