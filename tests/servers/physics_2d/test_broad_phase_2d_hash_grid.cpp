// The hash-grid broad phase on its own: ids, cells at the borders, pair and
// unpair callbacks (strict overlap, closed segments), static elements,
// culls, and bounds that would walk millions of cells (huge, NaN, infinite)
// or a table and cell size out of range. Owners are fake pointers: the
// broad phase only compares them.

#include <gtest/gtest.h>

#include "core/globals.h"
#include "servers/physics_2d/broad_phase_2d_hash_grid.h"
#include "tests/support/object_test_support.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace {

struct PairLog {
	std::vector<std::string> events;
	int live = 0;
};

CollisionObject2DSW *fake_owner(intptr_t p_n) {
	return reinterpret_cast<CollisionObject2DSW *>(p_n * 16);
}

void *log_pair(CollisionObject2DSW *A, int, CollisionObject2DSW *B, int, void *p_log) {
	PairLog *log = static_cast<PairLog *>(p_log);
	log->events.push_back("pair " + std::to_string(intptr_t(A) / 16) + " " + std::to_string(intptr_t(B) / 16));
	log->live++;
	return p_log;
}

void log_unpair(CollisionObject2DSW *A, int, CollisionObject2DSW *B, int, void *, void *p_log) {
	PairLog *log = static_cast<PairLog *>(p_log);
	log->events.push_back("unpair " + std::to_string(intptr_t(A) / 16) + " " + std::to_string(intptr_t(B) / 16));
	log->live--;
}

// Callbacks that name both shapes and check that an unpair hands back what
// its pair returned.
void *log_pair_shapes(CollisionObject2DSW *A, int p_a, CollisionObject2DSW *B, int p_b, void *p_log) {
	std::vector<std::string> *log = static_cast<std::vector<std::string> *>(p_log);
	std::string name = std::to_string(intptr_t(A) / 16) + "." + std::to_string(p_a) + " " + std::to_string(intptr_t(B) / 16) + "." + std::to_string(p_b);
	log->push_back("pair " + name);
	return reinterpret_cast<void *>(intptr_t(log->size()) * 16);
}

void log_unpair_shapes(CollisionObject2DSW *A, int p_a, CollisionObject2DSW *B, int p_b, void *p_data, void *p_log) {
	std::vector<std::string> *log = static_cast<std::vector<std::string> *>(p_log);
	log->push_back("unpair " + std::to_string(intptr_t(A) / 16) + "." + std::to_string(p_a) + " " + std::to_string(intptr_t(B) / 16) + "." + std::to_string(p_b) + " of " + std::to_string(intptr_t(p_data) / 16));
}

// The grid as its description gives it, written plainly: a pair record for
// every couple that shares a cell, with the count of cells they share, and
// a virtual cell shared with any element covering more than 4096 cells;
// move enters the new cells (pair attempts), takes the virtual cell's
// relations for the new bounds then drops those of the old, leaves the old
// cells (unpair attempts over the element's pairs in id order, dynamic
// partners then static ones), then walks the pairs in id order for
// overlaps that began or ended. The engine's events must be these, in this
// order, with the pair's own user data handed back.
struct GridModel {
	struct El {
		intptr_t owner;
		int sub;
		bool st = false;
		Rect2 bounds;
	};
	struct Pair {
		int shared = 0;
		bool overlapping = false;
		intptr_t ud = 0;
	};
	typedef std::pair<int64_t, int64_t> Cell;
	std::map<BroadPhase2DSW::ID, El> els;
	std::map<Cell, std::map<BroadPhase2DSW::ID, int>> cells[2]; // dynamic, static: each element's count
	std::map<std::pair<BroadPhase2DSW::ID, BroadPhase2DSW::ID>, Pair> pairs;
	std::vector<std::string> log;
	BroadPhase2DSW::ID last = 0;

	static bool in_grid(const Rect2 &r) { return r != Rect2() && std::isfinite(r.pos.x) && std::isfinite(r.pos.y) && std::isfinite(r.size.x) && std::isfinite(r.size.y); }
	static int64_t cell(real_t v) { return int64_t(std::floor(double(float(v / 128.0f)))); }
	static bool large(const Rect2 &r) { return in_grid(r) && (cell(r.pos.x + r.size.x) - cell(r.pos.x) + 1) * (cell(r.pos.y + r.size.y) - cell(r.pos.y) + 1) > 4096; }
	static bool overlap(const Rect2 &a, const Rect2 &b) { return !(a.pos.x >= b.pos.x + b.size.x || b.pos.x >= a.pos.x + a.size.x || a.pos.y >= b.pos.y + b.size.y || b.pos.y >= a.pos.y + a.size.y); }
	bool can_pair(BroadPhase2DSW::ID a, BroadPhase2DSW::ID b) { return a != b && els[a].owner != els[b].owner && !(els[a].st && els[b].st); }
	static std::pair<BroadPhase2DSW::ID, BroadPhase2DSW::ID> key(BroadPhase2DSW::ID a, BroadPhase2DSW::ID b) { return { std::min(a, b), std::max(a, b) }; }
	std::string name(BroadPhase2DSW::ID a, BroadPhase2DSW::ID b) { return std::to_string(els[a].owner) + "." + std::to_string(els[a].sub) + " " + std::to_string(els[b].owner) + "." + std::to_string(els[b].sub); }
	std::vector<BroadPhase2DSW::ID> partners(BroadPhase2DSW::ID a) { // in id order
		std::vector<BroadPhase2DSW::ID> r;
		for (auto &P : pairs)
			if (P.first.first == a || P.first.second == a)
				r.push_back(P.first.first == a ? P.first.second : P.first.first);
		std::sort(r.begin(), r.end());
		return r;
	}
	void pair_attempt(BroadPhase2DSW::ID a, BroadPhase2DSW::ID b) { pairs[key(a, b)].shared++; }
	void unpair_attempt(BroadPhase2DSW::ID a, BroadPhase2DSW::ID b) {
		Pair &p = pairs[key(a, b)];
		if (--p.shared > 0)
			return;
		if (p.overlapping)
			log.push_back("unpair " + name(a, b) + " of " + std::to_string(p.ud));
		pairs.erase(key(a, b));
	}
	void walk(const Rect2 &r, const std::function<void(const Cell &)> &f) {
		for (int64_t x = cell(r.pos.x); x <= cell(r.pos.x + r.size.x); x++)
			for (int64_t y = cell(r.pos.y); y <= cell(r.pos.y + r.size.y); y++)
				f({ x, y });
	}
	void relations(BroadPhase2DSW::ID a, const Rect2 &r, bool add) {
		if (!in_grid(r))
			return;
		for (auto &E : els) {
			if (E.first == a || !can_pair(a, E.first) || !in_grid(E.second.bounds) || !(large(r) || large(E.second.bounds)))
				continue;
			if (add)
				pair_attempt(a, E.first);
			else
				unpair_attempt(a, E.first);
		}
	}
	void move(BroadPhase2DSW::ID a, Rect2 r) {
		El &e = els[a];
		if (!in_grid(r) && r != Rect2())
			r = Rect2();
		if (r == e.bounds)
			return;
		Rect2 old = e.bounds;
		if (in_grid(r) && !large(r)) {
			walk(r, [&](const Cell &c) {
				if (++cells[e.st][c][a] > 1)
					return;
				for (auto &F : cells[0][c])
					if (els[F.first].owner != e.owner)
						pair_attempt(a, F.first);
				if (!e.st)
					for (auto &F : cells[1][c])
						if (els[F.first].owner != e.owner)
							pair_attempt(a, F.first);
			});
		}
		// The virtual cell: the new bounds' relations come before the old
		// ones go (a partner's bounds are its own, unchanged).
		relations(a, r, true);
		relations(a, old, false);
		if (in_grid(old) && !large(old)) {
			walk(old, [&](const Cell &c) {
				if (--cells[e.st][c][a] > 0)
					return;
				cells[e.st][c].erase(a);
				for (int want = 0; want < (e.st ? 1 : 2); want++)
					for (BroadPhase2DSW::ID p : partners(a))
						if (els[p].st == bool(want) && cells[want][c].count(p))
							unpair_attempt(a, p);
			});
		}
		e.bounds = r;
		for (BroadPhase2DSW::ID p : partners(a)) {
			Pair &P = pairs[key(a, p)];
			bool ov = overlap(r, els[p].bounds);
			if (ov && !P.overlapping) {
				log.push_back("pair " + name(a, p));
				P.ud = intptr_t(log.size());
			} else if (!ov && P.overlapping) {
				log.push_back("unpair " + name(a, p) + " of " + std::to_string(P.ud));
			}
			P.overlapping = ov;
		}
	}
	void set_static(BroadPhase2DSW::ID a, bool st) {
		Rect2 r = els[a].bounds;
		if (els[a].st == st)
			return;
		if (in_grid(r))
			move(a, Rect2());
		els[a].st = st;
		if (in_grid(r))
			move(a, r);
	}
};

class BroadPhase2DTest : public ObjectTest {
protected:
	BroadPhase2DHashGrid *bp = nullptr;
	PairLog log;
	Globals *own_globals = nullptr;
	void SetUp() override {
		ObjectTest::SetUp();
		if (!Globals::get_singleton())
			own_globals = memnew(Globals);
		bp = memnew(BroadPhase2DHashGrid);
		bp->set_pair_callback(log_pair, &log);
		bp->set_unpair_callback(log_unpair, &log);
	}
	void TearDown() override {
		memdelete(bp);
		if (own_globals)
			memdelete(own_globals);
		ObjectTest::TearDown();
	}
	int cull(const Rect2 &p_rect) {
		CollisionObject2DSW *res[16];
		int idx[16];
		return bp->cull_aabb(p_rect, res, 16, idx);
	}
};

TEST_F(BroadPhase2DTest, IdsPairsAndCellBorders) {
	EXPECT_EQ(bp->create(fake_owner(1)), 1u);
	EXPECT_EQ(bp->create(fake_owner(2)), 2u);
	EXPECT_EQ(bp->create(fake_owner(3)), 3u);
	bp->remove(3);
	EXPECT_EQ(bp->create(fake_owner(3)), 4u); // never handed out again
	EXPECT_EQ(bp->get_bucket_count(), 6151u);

	bp->move(1, Rect2(0, 0, 128, 10));  // covers cells 0 and 1 on x
	bp->move(2, Rect2(128, 0, 10, 10)); // touches only: a record, no callback
	EXPECT_EQ(bp->get_pair_count(), 1);
	EXPECT_TRUE(log.events.empty());
	bp->move(2, Rect2(127, 0, 10, 10));
	ASSERT_EQ(log.events.size(), 1u);
	EXPECT_EQ(log.events[0], "pair 2 1"); // the moved element first
	bp->move(2, Rect2(127, 0, 10, 10));   // the same bounds: nothing
	EXPECT_EQ(log.events.size(), 1u);
	bp->move(2, Rect2(-1, 0, 0.5f, 10)); // cell -1 and 0
	EXPECT_EQ(log.events.back(), "unpair 2 1");
	EXPECT_TRUE(bp->check_invariants());

	// Shapes of one owner never pair; two static elements never pair.
	BroadPhase2DSW::ID same = bp->create(fake_owner(1), 1);
	bp->move(same, Rect2(0, 0, 10, 10));
	bp->set_static(1, true);
	bp->set_static(same, true);
	EXPECT_EQ(log.live, 0);
	EXPECT_TRUE(bp->check_invariants());
	bp->remove(1);
	bp->remove(2);
	bp->remove(same);
	EXPECT_EQ(bp->get_bin_count(), 0);
	EXPECT_EQ(bp->get_pair_count(), 0);
}

// Moves that stay within an element's cells change only overlaps; each side
// of a pair keeps its own copy of the overlap, so a pair that one element's
// move made must be undone by the other's, and a large element shares the
// moves' pairs throughout.
TEST_F(BroadPhase2DTest, MovesWithinTheSameCellsPairAndUnpairFromEitherSide) {
	BroadPhase2DSW::ID a = bp->create(fake_owner(1));
	BroadPhase2DSW::ID b = bp->create(fake_owner(2));
	BroadPhase2DSW::ID big = bp->create(fake_owner(3));
	bp->move(big, Rect2(-1e6f, 200, 2e6f, 1e6f)); // far below, in the large list
	bp->move(a, Rect2(10, 10, 10, 10));
	bp->move(b, Rect2(40, 10, 10, 10));
	struct Step {
		BroadPhase2DSW::ID id;
		Rect2 to;
		const char *event; // the last event after the move
		int live;
	};
	const Step steps[] = {
		{ b, Rect2(15, 12, 10, 10), "pair 2 1", 1 },
		{ b, Rect2(16, 12, 10, 10), "pair 2 1", 1 }, // still overlapping: nothing new
		{ a, Rect2(60, 10, 10, 10), "unpair 1 2", 0 }, // undone by the other side
		{ a, Rect2(20, 14, 10, 10), "pair 1 2", 1 },
		{ b, Rect2(90, 90, 10, 10), "unpair 2 1", 0 },
		{ big, Rect2(-1e6f, 95, 2e6f, 1e6f), "pair 3 2", 1 }, // the large element reaches b
		{ b, Rect2(90, 80, 10, 10), "unpair 2 3", 0 },
	};
	for (const Step &st : steps) {
		size_t before = log.events.size();
		bp->move(st.id, st.to);
		SCOPED_TRACE(st.event);
		ASSERT_FALSE(log.events.empty());
		EXPECT_EQ(log.events.back(), st.event);
		EXPECT_LE(log.events.size(), before + 1);
		EXPECT_EQ(log.live, st.live);
		EXPECT_TRUE(bp->check_invariants());
	}
}

TEST_F(BroadPhase2DTest, CullsRectanglesAndSegments) {
	for (int i = 0; i < 10; i++) {
		BroadPhase2DSW::ID id = bp->create(fake_owner(i + 1), i);
		bp->move(id, Rect2(i * 100.0f, 0, 50, 50));
	}
	EXPECT_EQ(cull(Rect2(0, 0, 1000, 50)), 10);
	EXPECT_EQ(cull(Rect2(50, 0, 50, 50)), 0); // touching edges only
	EXPECT_EQ(cull(Rect2(40, 10, 100, 1)), 2);
	CollisionObject2DSW *res[16];
	int idx[16];
	EXPECT_EQ(bp->cull_segment(Vector2(0, 25), Vector2(1000, 25), res, 16, idx), 10);
	EXPECT_EQ(bp->cull_segment(Vector2(50, -10), Vector2(50, 100), res, 16, idx), 1); // touches an edge
	EXPECT_EQ(bp->cull_segment(Vector2(10, 10), Vector2(10, 10), res, 16, idx), 0);   // from = to
	EXPECT_EQ(bp->cull_segment(Vector2(0, 25), Vector2(1000, 25), res, 3, idx), 3);
	// NaN and infinite ends find nothing and end.
	EXPECT_EQ(bp->cull_segment(Vector2(0, 25), Vector2(NAN, 25), res, 16, idx), 0);
	EXPECT_EQ(bp->cull_segment(Vector2(-INFINITY, 25), Vector2(INFINITY, 25), res, 16, idx), 0);
	EXPECT_EQ(cull(Rect2(NAN, 0, 10, 10)), 0);
}

// One object's elements never pair with each other, so they must not cost
// each other anything either: 50,000 elements of one object in one cell
// (a body with as many shapes) enter and leave in linear time. Walking the
// cell for each of them made both quadratic (minutes). Another object's
// element in such a cell still pairs with each, and their pairs go with
// them.
TEST_F(BroadPhase2DTest, OneObjectsElementsInOneCellCostEachOtherNothing) {
	const int n = 50000;
	std::vector<BroadPhase2DSW::ID> ids;
	for (int i = 0; i < n; i++) {
		ids.push_back(bp->create(fake_owner(1), i));
		bp->move(ids.back(), Rect2(10, 10, 20, 20));
	}
	EXPECT_EQ(bp->get_pair_count(), 0);
	for (BroadPhase2DSW::ID id : ids) {
		bp->remove(id);
	}
	EXPECT_EQ(bp->get_bin_count(), 0);

	ids.clear();
	for (int i = 0; i < 3; i++) {
		ids.push_back(bp->create(fake_owner(1), i));
		bp->move(ids.back(), Rect2(10, 10, 20, 20));
	}
	BroadPhase2DSW::ID other = bp->create(fake_owner(2), 0);
	bp->move(other, Rect2(15, 15, 4, 4));
	BroadPhase2DSW::ID late = bp->create(fake_owner(1), 3); // enters a cell of two objects
	bp->move(late, Rect2(12, 12, 4, 4));
	EXPECT_EQ(bp->get_pair_count(), 4);
	EXPECT_EQ(log.live, 4);
	EXPECT_TRUE(bp->check_invariants());
	bp->remove(late);
	for (BroadPhase2DSW::ID id : ids) {
		bp->remove(id);
	}
	EXPECT_EQ(bp->get_pair_count(), 0);
	EXPECT_EQ(log.live, 0);
	bp->remove(other);
	EXPECT_EQ(bp->get_bin_count(), 0);
}

// Moves the elements ids[0 .. n) out to a far cell and back to (12, 12) in
// one mixed order (every other one out, some back and some more out, most
// out from the back, most back in), `in` telling which are in, and calls
// p_expect after each of those four steps.
static void leave_and_come_back(BroadPhase2DHashGrid *bp, const std::vector<BroadPhase2DSW::ID> &ids, std::vector<bool> &in, const std::function<void(const char *)> &p_expect) {
	const int n = int(in.size());
	auto leave = [&](int i) {
		bp->move(ids[i], Rect2(1000, 1000, 4, 4));
		in[i] = false;
	};
	auto come_back = [&](int i) {
		bp->move(ids[i], Rect2(12, 12, 4, 4));
		in[i] = true;
	};
	for (int i = 0; i < n; i += 2)
		leave(i); // gaps at every other place
	p_expect("every other one gone");
	for (int i : { 6, 7, 30, 1, 0, 39 }) {
		if (in[i])
			leave(i);
		else
			come_back(i);
	}
	p_expect("some back, some more gone");
	for (int i = n - 1; i >= 0; i--) {
		if (in[i] && i % 3 != 0)
			leave(i);
	}
	p_expect("most gone from the back");
	for (int i = 0; i < n; i++) {
		if (!in[i] && i % 5 != 0)
			come_back(i);
	}
	p_expect("most back");
}

// A cell's elements stay in id order as they leave and come back in any
// order (a leaving element leaves a gap in the cell's array that a later
// one may fill): culls list them by id, and the records stay consistent.
TEST_F(BroadPhase2DTest, ACellKeepsItsElementsInIdOrderAsTheyLeaveAndReturn) {
	const int n = 40;
	std::vector<BroadPhase2DSW::ID> ids;
	for (int i = 0; i < n; i++) {
		ids.push_back(bp->create(fake_owner(i + 1), 0));
		bp->move(ids.back(), Rect2(10, 10, 20, 20));
	}
	std::vector<bool> in(n, true);
	auto expect_in_order = [&](const char *p_step) {
		SCOPED_TRACE(p_step);
		ASSERT_TRUE(bp->check_invariants());
		CollisionObject2DSW *res[64];
		int idx[64];
		int count = bp->cull_aabb(Rect2(0, 0, 64, 64), res, 64, idx);
		std::vector<CollisionObject2DSW *> want;
		for (int i = 0; i < int(in.size()); i++) {
			if (in[i])
				want.push_back(fake_owner(i + 1));
		}
		EXPECT_EQ(std::vector<CollisionObject2DSW *>(res, res + count), want);
	};
	leave_and_come_back(bp, ids, in, expect_in_order);
	BroadPhase2DSW::ID late = bp->create(fake_owner(n + 1), 0); // after every id so far
	bp->move(late, Rect2(20, 20, 4, 4));
	ids.push_back(late);
	in.push_back(true);
	expect_in_order("a new one after the gaps");
	for (int i = 0; i <= n; i++) {
		if (in[i])
			bp->move(ids[i], Rect2(1000, 1000, 4, 4));
		in[i] = false;
	}
	expect_in_order("all gone");
	EXPECT_EQ(bp->get_bin_count(), 1); // the far cell
}

// An element's pairs stay in id order as its partners leave and come back
// in any order (a pair that goes leaves a gap in both lists that a later
// pair may fill, and the gaps go once they outnumber the pairs): the hub's
// own moves report its partners by id, never a partner that left, and the
// records stay consistent.
TEST_F(BroadPhase2DTest, AnElementKeepsItsPairsInIdOrderAsPartnersLeaveAndReturn) {
	const int n = 40;
	std::vector<BroadPhase2DSW::ID> ids;
	for (int i = 0; i < n; i++) {
		ids.push_back(bp->create(fake_owner(i + 1), 0));
		bp->set_static(ids.back(), true); // paired with the hub alone
		bp->move(ids.back(), Rect2(10 + i, 10, 4, 4));
	}
	BroadPhase2DSW::ID hub = bp->create(fake_owner(100), 0);
	bp->move(hub, Rect2(0, 0, 120, 120)); // one cell, over every partner
	std::vector<bool> in(n, true);
	auto expect_in_order = [&](const char *p_step) {
		SCOPED_TRACE(p_step);
		ASSERT_TRUE(bp->check_invariants());
		std::vector<std::string> want_unpair, want_pair;
		for (int i = 0; i < int(in.size()); i++) {
			if (in[i]) {
				want_unpair.push_back("unpair 100 " + std::to_string(i + 1));
				want_pair.push_back("pair 100 " + std::to_string(i + 1));
			}
		}
		log.events.clear();
		bp->move(hub, Rect2(110, 110, 8, 8)); // the same cell, over none
		EXPECT_EQ(log.events, want_unpair);
		log.events.clear();
		bp->move(hub, Rect2(0, 0, 120, 120));
		EXPECT_EQ(log.events, want_pair);
		EXPECT_EQ(bp->get_pair_count(), int(std::count(in.begin(), in.end(), true)));
	};
	leave_and_come_back(bp, ids, in, expect_in_order);
	bp->move(ids[20], Rect2(12, 12, 4, 4));
	in[20] = true;
	for (int i = 0; i < n; i++) {
		if (i != 20)
			bp->remove(ids[i]);
		in[i] = i == 20;
	}
	expect_in_order("all freed but one");
}

// A segment through a cell corner: the walk steps along y on a tie, so the
// cell of the next row comes before the cell of the next column, and with
// it its element. Two elements that touch the corner from those two cells
// come out in that order.
TEST_F(BroadPhase2DTest, ASegmentThroughACornerStepsAlongYFirst) {
	BroadPhase2DSW::ID below = bp->create(fake_owner(1), 0);
	bp->move(below, Rect2(120, 128, 8, 8)); // cells (0, 1) and (1, 1)
	BroadPhase2DSW::ID right = bp->create(fake_owner(2), 0);
	bp->move(right, Rect2(128, 120, 8, 8)); // cells (1, 0) and (1, 1)
	CollisionObject2DSW *res[4];
	int idx[4];
	// From the middle of cell (0, 0) along (1, 1): the times to the next
	// column and the next row are equal.
	ASSERT_EQ(bp->cull_segment(Vector2(64, 64), Vector2(192, 192), res, 4, idx), 2);
	EXPECT_EQ(res[0], fake_owner(1));
	EXPECT_EQ(res[1], fake_owner(2));
}

// Bounds of a million units in cells of 128 would be 6 * 10^7 cells (a
// hang and gigabytes of bins); NaN and infinite bounds have no cells at
// all. Huge elements leave the grid for a list that pairs with everything.
TEST_F(BroadPhase2DTest, HugeAndNonFiniteBoundsStayCheap) {
	BroadPhase2DSW::ID big = bp->create(fake_owner(1));
	BroadPhase2DSW::ID small = bp->create(fake_owner(2));
	BroadPhase2DSW::ID far = bp->create(fake_owner(3));
	bp->move(small, Rect2(10, 10, 5, 5));
	bp->move(far, Rect2(5e6f, 5e6f, 5, 5));
	bp->move(big, Rect2(-1e6f, -1e6f, 2e6f, 2e6f));
	EXPECT_LE(bp->get_bin_count(), 2);
	EXPECT_EQ(log.live, 1); // overlaps the small one, not the far one
	EXPECT_EQ(cull(Rect2(-1e7f, -1e7f, 2e7f, 2e7f)), 3);
	EXPECT_EQ(cull(Rect2(11, 11, 1, 1)), 2);
	EXPECT_TRUE(bp->check_invariants());
	bp->move(big, Rect2(0, 0, 20, 20)); // back into the grid
	EXPECT_EQ(log.live, 1);
	EXPECT_TRUE(bp->check_invariants());
	bp->move(big, Rect2(NAN, 0, 20, 20)); // out of every cell
	bp->move(small, Rect2(0, 0, INFINITY, 20));
	EXPECT_EQ(log.live, 0);
	EXPECT_TRUE(bp->check_invariants());
	bp->move(small, Rect2(3e38f, 3e38f, 1e38f, 1e38f)); // cells past int32: clamped
	EXPECT_TRUE(bp->check_invariants());
}

// Random creations, moves (jitters, slides, jumps, new sizes, huge and
// non-finite bounds, the zero rectangle), static changes and removals of
// elements of a few objects, some with several shapes: the engine's events
// are the plain grid's (GridModel above), in its order and with its user
// data, after every call. A fat box or near list that missed a partner, or
// an order of the pairs that lose their cells unlike the grid's, shows as
// a log that differs.
TEST_F(BroadPhase2DTest, EventsAreThePlainGridsInItsOrder) {
	for (unsigned seed : { 1u, 2u, 3u, 4u }) {
		SCOPED_TRACE(seed);
		BroadPhase2DHashGrid *grid = memnew(BroadPhase2DHashGrid);
		std::vector<std::string> events;
		grid->set_pair_callback(log_pair_shapes, &events);
		grid->set_unpair_callback(log_unpair_shapes, &events);
		GridModel model;
		std::mt19937 rng(seed);
		auto uniform = [&](float p_lo, float p_hi) { return std::uniform_real_distribution<float>(p_lo, p_hi)(rng); };
		auto pick = [&](int p_n) { return int(rng() % unsigned(p_n)); };
		std::vector<BroadPhase2DSW::ID> ids;
		auto random_rect = [&]() {
			int kind = pick(20);
			if (kind == 0)
				return Rect2();
			if (kind == 1)
				return Rect2(uniform(-1e6f, 0), uniform(-1e6f, 0), 2e6f, 2e6f); // large
			if (kind == 2)
				return Rect2(uniform(-300, 300), uniform(-300, 300), uniform(1500, 3000), uniform(1500, 3000)); // many near cells
			if (kind == 3)
				return Rect2(NAN, 0, 10, 10);
			return Rect2(uniform(-400, 400), uniform(-400, 400), uniform(0, 120), uniform(0, 120));
		};
		for (int op = 0; op < 3000; op++) {
			int what = ids.size() < 6 ? 0 : pick(100);
			if (what < 4) {
				intptr_t owner = 1 + pick(8);
				int sub = pick(3);
				BroadPhase2DSW::ID id = grid->create(fake_owner(owner), sub);
				model.els[++model.last] = { owner, sub, false, Rect2() };
				ASSERT_EQ(id, model.last);
				ids.push_back(id);
			} else if (what < 8) {
				int i = pick(int(ids.size()));
				grid->remove(ids[i]);
				model.move(ids[i], Rect2());
				model.els.erase(ids[i]);
				ids.erase(ids.begin() + i);
			} else if (what < 12) {
				BroadPhase2DSW::ID id = ids[pick(int(ids.size()))];
				bool st = pick(2);
				grid->set_static(id, st);
				model.set_static(id, st);
			} else {
				BroadPhase2DSW::ID id = ids[pick(int(ids.size()))];
				Rect2 r = model.els[id].bounds;
				if (what < 60 && GridModel::in_grid(r) && r.size.x < 1000)
					r.pos += Vector2(uniform(-3, 3), uniform(-3, 3)); // a step of a body
				else if (what < 80 && GridModel::in_grid(r) && r.size.x < 1000)
					r.pos += Vector2(uniform(-60, 60), uniform(-60, 60));
				else
					r = random_rect();
				grid->move(id, r);
				model.move(id, r);
			}
			ASSERT_EQ(events, model.log) << "after operation " << op;
			if (op % 100 == 0) {
				ASSERT_TRUE(grid->check_invariants()) << "after operation " << op;
			}
		}
		memdelete(grid);
	}
}

TEST_F(BroadPhase2DTest, TableSizeAndCellSizeOutOfRangeFallBack) {
	struct Case {
		int64_t table;
		int64_t cell;
		uint32_t buckets;
		int cell_size;
	} cases[] = { { 4096, 128, 6151, 128 }, { int64_t(1) << 31, 128, 6151, 128 }, { 0, 0, 6151, 128 }, { 100, -5, 193, 128 }, { 100, 64, 193, 64 } };
	for (const Case &c : cases) {
		Globals::get_singleton()->set("physics_2d/bp_hash_table_size", c.table);
		Globals::get_singleton()->set("physics_2d/cell_size", c.cell);
		BroadPhase2DHashGrid *grid = memnew(BroadPhase2DHashGrid);
		EXPECT_EQ(grid->get_bucket_count(), c.buckets) << c.table;
		EXPECT_EQ(grid->get_cell_size(), c.cell_size) << c.cell;
		BroadPhase2DSW::ID id = grid->create(fake_owner(1));
		grid->move(id, Rect2(0, 0, 300, 300));
		memdelete(grid);
	}
	Globals::get_singleton()->set("physics_2d/bp_hash_table_size", 4096);
	Globals::get_singleton()->set("physics_2d/cell_size", 128);
}

} // namespace
