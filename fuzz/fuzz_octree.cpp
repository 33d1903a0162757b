// The scenario octree under random creates, moves, pairability changes,
// erases and queries, checked against a brute-force model after every
// operation: the live pair set must be exactly the overlapping pairs that
// the masks allow, and a box query must return exactly the overlapping
// elements, each once, and the same box's planes through the convex cull
// exactly those the box test keeps. Boxes come as raw floats half the
// time, so NaN, infinities, huge values and flat boxes reach the octree;
// refused ones must leave it unchanged.
//
// Input: a stream of operations, one opcode byte each:
//   0 create  (slot, box, pairable, type bit, mask)
//   1 move    (slot, box)
//   2 erase   (slot)
//   3 set_pairable (slot, pairable, mask)
//   4 query   (box)
// A box is a mode byte (even: six int16 in units of 0.25; odd: six raw
// floats) and its six numbers.

#include "core/math/octree.h"
#include "fuzz/fuzz_core_setup.h"

#include <cmath>
#include <cstdlib>
#include <set>
#include <utility>

namespace {

const int SLOTS = 32;

struct Obj {
	int slot = 0;
};

struct Model {
	bool live = false;
	OctreeElementID id = 0;
	AABB box;
	bool pairable = false;
	uint32_t type = 0, mask = 0;
};

std::set<std::pair<int, int>> live_pairs;

void *on_pair(void *, OctreeElementID, Obj *a, int, OctreeElementID, Obj *b, int) {
	if (!live_pairs.insert({ std::min(a->slot, b->slot), std::max(a->slot, b->slot) }).second)
		abort(); // paired twice
	return nullptr;
}

void on_unpair(void *, OctreeElementID, Obj *a, int, OctreeElementID, Obj *b, int, void *) {
	if (!live_pairs.erase({ std::min(a->slot, b->slot), std::max(a->slot, b->slot) }))
		abort(); // unpaired without a pair
}

AABB read_box(FuzzReader &in) {
	AABB b;
	if (in.u8() & 1) {
		for (int i = 0; i < 3; i++)
			b.pos[i] = in.f32();
		for (int i = 0; i < 3; i++)
			b.size[i] = in.f32();
	} else {
		for (int i = 0; i < 3; i++)
			b.pos[i] = in.i16() * 0.25f;
		for (int i = 0; i < 3; i++)
			b.size[i] = (in.u16() % 256) * 0.25f;
	}
	return b;
}

// What the octree accepts: finite, within 1e15, no negative size, and small
// enough that a root of edge at most about 2e15 can enclose it.
bool acceptable(const AABB &b) {
	for (int i = 0; i < 3; i++) {
		if (!std::isfinite(b.pos[i]) || !std::isfinite(b.size[i]))
			return false;
		if (std::fabs(b.pos[i]) > 1e15 || b.size[i] < 0 || b.size[i] > 1e15)
			return false;
	}
	return true;
}

bool has_surface(const AABB &b) {
	return !(b.size.x <= 0.00001 && b.size.y <= 0.00001 && b.size.z <= 0.00001);
}

// Every number a multiple of 1/8 below 2^16 in size: the tests' sums and
// halves of such boxes (and of the octants holding them) are exact.
bool on_grid(const AABB &b) {
	for (int i = 0; i < 3; i++) {
		for (real_t v : { b.pos[i], b.size[i] }) {
			if (!(std::fabs(v) < 65536) || v * 8 != std::floor(v * 8))
				return false;
		}
	}
	return true;
}

bool overlap(const AABB &a, const AABB &b) {
	for (int i = 0; i < 3; i++) {
		if (!(a.pos[i] < b.pos[i] + b.size[i] && b.pos[i] < a.pos[i] + a.size[i]))
			return false;
	}
	return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
	fuzz_core_setup();
	FuzzReader in(data, size);
	live_pairs.clear();
	Obj objs[SLOTS];
	Model model[SLOTS];
	for (int i = 0; i < SLOTS; i++)
		objs[i].slot = i;
	Octree<Obj, true> tree;
	tree.set_pair_callback(on_pair, nullptr);
	tree.set_unpair_callback(on_unpair, nullptr);

	int ops = 0;
	while (in.remaining() && ops++ < 400) {
		int op = in.u8() % 5;
		int slot = in.u8() % SLOTS;
		Model &m = model[slot];
		switch (op) {
			case 0: {
				AABB box = read_box(in);
				bool pairable = in.u8() & 1;
				uint32_t type = 1u << (in.u8() % 3);
				uint32_t mask = in.u8() % 8;
				if (m.live)
					break;
				OctreeElementID id = tree.create(&objs[slot], box, 0, pairable, type, mask);
				if (!id)
					break; // refused: nothing changed
				if (!acceptable(box))
					abort(); // a bad box got in
				m = Model{ true, id, box, pairable, type, mask };
			} break;
			case 1: {
				AABB box = read_box(in);
				if (!m.live)
					break;
				tree.move(m.id, box);
				AABB after = tree.get_aabb(m.id);
				if (!acceptable(after))
					abort(); // a bad box got in
				// A plain box with a surface is always taken as given.
				bool plain = acceptable(box) && has_surface(box);
				for (int i = 0; i < 3 && plain; i++)
					plain = std::fabs(box.pos[i]) < 1e6 && box.size[i] < 1e6;
				if (plain && after != box)
					abort();
				m.box = after;
			} break;
			case 2:
				if (!m.live)
					break;
				tree.erase(m.id);
				m.live = false;
				break;
			case 3: {
				bool pairable = in.u8() & 1;
				uint32_t mask = in.u8() % 8;
				if (!m.live)
					break;
				tree.set_pairable(m.id, pairable, m.type, mask);
				m.pairable = pairable;
				m.mask = mask;
			} break;
			case 4: {
				AABB q = read_box(in);
				if (!acceptable(q))
					break;
				Obj *res[SLOTS];
				int n = tree.cull_aabb(q, res, SLOTS);
				std::set<int> got;
				for (int i = 0; i < n; i++) {
					if (!got.insert(res[i]->slot).second)
						abort(); // reported twice
				}
				std::set<int> want;
				for (int i = 0; i < SLOTS; i++) {
					if (model[i].live && has_surface(model[i].box) && overlap(q, model[i].box))
						want.insert(i);
				}
				if (got != want)
					abort();
				// The same box as planes (its faces' outward planes, taken
				// round again past six: 1 to 12 of them by the slot byte)
				// through the convex cull, against each box's own test.
				// Only where every box is on the eighth grid, so that no sum
				// of the tests rounds: a rounded corner may put a box over a
				// plane its octant is not over, or the other way.
				bool exact = on_grid(q);
				for (int i = 0; i < SLOTS && exact; i++)
					exact = !model[i].live || on_grid(model[i].box);
				if (!exact)
					break;
				Vector<Plane> planes;
				const Vector3 end = q.pos + q.size;
				const Plane faces[6] = { Plane(Vector3(1, 0, 0), end.x), Plane(Vector3(-1, 0, 0), -q.pos.x), Plane(Vector3(0, 1, 0), end.y),
					Plane(Vector3(0, -1, 0), -q.pos.y), Plane(Vector3(0, 0, 1), end.z), Plane(Vector3(0, 0, -1), -q.pos.z) };
				for (int i = 0; i <= slot % 12; i++)
					planes.push_back(faces[i % 6]);
				n = tree.cull_convex(planes, res, SLOTS);
				got.clear();
				for (int i = 0; i < n; i++) {
					if (!got.insert(res[i]->slot).second)
						abort();
				}
				want.clear();
				for (int i = 0; i < SLOTS; i++) {
					if (model[i].live && has_surface(model[i].box) && model[i].box.intersects_convex_shape(&planes[0], planes.size()))
						want.insert(i);
				}
				if (got != want)
					abort();
			} break;
		}

		std::set<std::pair<int, int>> expected;
		for (int a = 0; a < SLOTS; a++) {
			for (int b = a + 1; b < SLOTS; b++) {
				const Model &x = model[a], &y = model[b];
				if (!x.live || !y.live || !has_surface(x.box) || !has_surface(y.box))
					continue;
				if (!x.pairable && !y.pairable)
					continue;
				if (!(x.mask & y.type) && !(y.mask & x.type))
					continue;
				if (overlap(x.box, y.box))
					expected.insert({ a, b });
			}
		}
		if (expected != live_pairs || !tree.check_consistency())
			abort();
	}
	return 0;
}
