#include "core/math/quick_hull.h"

#include "core/error_macros.h"
#include "core/kept_blocks.h"
#include "core/map.h"
#include "core/math/aabb.h"
#include "core/sort.h"

#include <cmath>
#include <cstring>
#include <new>
#include <utility>
#if defined(__SSE__)
#include <xmmintrin.h>
#endif

uint32_t QuickHull::debug_stop_after = 0xFFFFFFFF;

// A point counts as outside a face only beyond this height, which keeps
// nearly coplanar points from spawning slivers.
static const double QH_OVER_EPSILON = 0.0001;

// A face is lit by a new point only when the point lies above its plane by
// more than this share of the cloud's extent (the largest coordinate): the
// rounding of a plane and a distance is a few parts in 10^7 of it, so a
// point that lies in a face's plane (a grid, a ring of a round mesh) is not
// taken to see the face by rounding, which cut lit regions into pieces and
// left edges with more than two faces. Never more than half the outside
// tolerance, so the face a point was taken from is always lit.
static const double QH_LIT_SHARE = 1e-6;

// How far under a face's plane the apex may lie when that face is lit to
// mend the outline of a lit region (see _outline_is_loop): the hull then
// gives up at most this much of the region under the face, and points there
// stay inside it within this depth.
static const double QH_OUTLINE_DEPTH = QH_OVER_EPSILON * 10;

// Two faces merge only where every corner of the one merged away lies this
// close to the plane the merged face keeps: the outside tolerance, or, for
// clouds far out, this share of the extent (well above a plane's rounding).
static const double QH_MERGE_SHARE = 1e-5;

// The largest real_t at or under p_limit: for any real_t x, x > p_limit
// exactly when x is above it, so a comparison with a double limit can be
// made between real_ts.
static real_t _qh_real_under(double p_limit) {
	real_t r = real_t(p_limit);
	while (double(r) > p_limit) {
		r = std::nextafter(r, real_t(-INFINITY));
	}
	return r;
}

// Four lanes of real_ts, read and written without assuming alignment.
static_assert(sizeof(real_t) == 4, "the planes are tested four float lanes at a time");
typedef real_t _qh_lanes __attribute__((vector_size(16)));
typedef int32_t _qh_lane_mask __attribute__((vector_size(16)));
static _FORCE_INLINE_ _qh_lanes _qh_load(const real_t *p_src) {
	_qh_lanes v;
	memcpy(&v, p_src, sizeof(v));
	return v;
}

// Bit i set where lane i of p_mask is: one instruction with SSE.
static _FORCE_INLINE_ uint32_t _qh_lane_bits(_qh_lane_mask p_mask) {
#if defined(__SSE__)
	return uint32_t(_mm_movemask_ps(reinterpret_cast<__m128>(p_mask)));
#else
	return uint32_t(p_mask[0] & 1) | uint32_t(p_mask[1] & 2) | uint32_t(p_mask[2] & 4) | uint32_t(p_mask[3] & 8);
#endif
}

// p_at % p_count for 0 <= p_at < 2 * p_count: the walks around a loop step
// at most one turn past its end, and need no division for each step.
static _FORCE_INLINE_ int _qh_wrap(int p_at, int p_count) {
	return p_at >= p_count ? p_at - p_count : p_at;
}

// The square root of a real_t, as Math::sqrt's double rounded to a real_t
// gives it: a double holds more than twice a float's significand and two
// bits, so its square root rounded again to a float is the float square
// root rounded once. The float root takes less than the double root and the
// two conversions around it.
static _FORCE_INLINE_ real_t _qh_sqrt(real_t p_v) {
	return std::sqrt(p_v);
}

// p_v.length(), bit for bit (see _qh_sqrt).
static _FORCE_INLINE_ real_t _qh_length(const Vector3 &p_v) {
	return _qh_sqrt(p_v.length_squared());
}

// p_v.normalized(), bit for bit, from p_v's squared length p_length_squared
// (see _qh_sqrt).
static _FORCE_INLINE_ Vector3 _qh_normalized(const Vector3 &p_v, real_t p_length_squared) {
	const real_t length = _qh_sqrt(p_length_squared);
	if (length == 0) {
		return Vector3();
	}
	const real_t inverse = real_t(1.0) / length;
	return Vector3(p_v.x * inverse, p_v.y * inverse, p_v.z * inverse);
}

// |p_v| (0 for -0: every use compares it).
static inline real_t _qh_abs(real_t p_v) {
	return std::fabs(p_v);
}

// The unit direction of (p_line x p_to) x p_line: from the line along
// p_line towards a point p_to off it. Its length grows as the cube of the
// cloud's size, and its square passed the float range for a box of half
// size 3e6 (the direction came out zero, and the start of the hull with
// it), so such a direction is found in double.
static Vector3 _qh_across(const Vector3 &p_line, const Vector3 &p_to) {
	Vector3 n = p_line.cross(p_to).cross(p_line);
	const real_t length_squared = n.length_squared();
	if (std::isfinite(length_squared)) {
		return _qh_normalized(n, length_squared);
	}
	const double lx = p_line.x, ly = p_line.y, lz = p_line.z;
	const double cx = ly * p_to.z - lz * p_to.y;
	const double cy = lz * p_to.x - lx * p_to.z;
	const double cz = lx * p_to.y - ly * p_to.x;
	const double x = cy * lz - cz * ly;
	const double y = cz * lx - cx * lz;
	const double z = cx * ly - cy * lx;
	const double l = std::sqrt(x * x + y * y + z * z);
	return l == 0 ? Vector3() : Vector3(x / l, y / l, z / l);
}

// Plane(p_1, p_2, p_3), bit for bit, where the compiler can see it: the
// build makes a plane for every face it adds and for every edge of the lit
// region it tests, and the call out to the plane's source cost a tenth of
// the build. Normals too long for a float's square take Plane's own path.
static _FORCE_INLINE_ Plane _qh_plane(const Vector3 &p_1, const Vector3 &p_2, const Vector3 &p_3) {
	const Vector3 a = p_1 - p_3;
	const Vector3 b = p_1 - p_2;
	Vector3 normal = a.cross(b);
	const real_t length_squared = normal.length_squared();
	if (!std::isfinite(length_squared)) {
		return Plane(p_1, p_2, p_3);
	}
	normal = _qh_normalized(normal, length_squared);
	return Plane(normal, normal.dot(p_1));
}

namespace {
// A scratch array of one build: cleared for every step without giving its
// block back, so that the steps after the first few allocate nothing (an
// engine Vector frees its block when resized to nothing, and a step's
// arrays grew again through every power of two).
template <class T>
class _Scratch {
	Vector<T> block;
	// block's elements and their number, kept beside it: a step pushes a few
	// dozen elements, and each push asked the block for both.
	T *data = nullptr;
	int room = 0;
	int count = 0;

public:
	int size() const { return count; }
	T *ptr() { return data; }
	const T *ptr() const { return data; }
	T &operator[](int p_index) { return data[p_index]; }
	const T &operator[](int p_index) const { return data[p_index]; }
	void clear() { count = 0; }
	// Room for p_size elements (those past the old size are unset); false
	// when there is no memory for them.
	bool resize(int p_size) {
		if (p_size > room) {
			int grown = room < 16 ? 16 : room;
			while (grown < p_size) {
				grown *= 2;
			}
			if (block.resize(grown) != OK) {
				return false;
			}
			data = block.ptr();
			room = grown;
		}
		count = p_size;
		return true;
	}
	void push_back(const T &p_value) {
		if (resize(count + 1)) {
			data[count - 1] = p_value;
		}
	}
};
} // namespace

namespace {
// The transient blocks of a build (see KeptBlocks), one set per thread.
enum _KeptBlock {
	QH_VALID,
	QH_SNAPPED,
	QH_TABLE,
	QH_POOL,
	QH_POINT_NEXT,
	QH_CORNERS,
	QH_RET_FACES,
	QH_TRI,
	QH_ORDER,
	QH_BY_RANK,
	QH_OUT_OF_SLOT,
	QH_PARTNER,
	QH_MERGED_INTO,
	QH_ERASED,
	QH_MERGED,
	QH_EDGE_KEYS,
	QH_SPARE,
	QH_BUCKET,
	QH_LOOP_RUNS,
	QH_LOOP_SIDES,
	QH_BLOCK_COUNT
};
typedef KeptBlocks<QH_BLOCK_COUNT> _BuildBlocks;

// What a thread keeps between builds, at most: the blocks of a hull of
// about 100,000 points.
static const size_t QH_KEPT_CAP = size_t(64) << 20;

_BuildBlocks &_build_blocks() {
	static thread_local _BuildBlocks blocks;
	return blocks;
}

// p_count elements of T made in a kept block, destroyed with this (so on
// every way out of a build); ptr() is null when there was no memory.
template <class T>
class _Placed {
	T *data = nullptr;
	int count = 0;

public:
	_Placed(_BuildBlocks &r_blocks, int p_block, int p_count) {
		data = r_blocks.room<T>(p_block, p_count);
		for (; data && count < p_count; count++) {
			new (&data[count]) T;
		}
	}
	_Placed(const _Placed &) = delete;
	_Placed &operator=(const _Placed &) = delete;
	~_Placed() {
		for (int i = 0; i < count; i++) {
			data[i].~T();
		}
	}
	T *ptr() { return data; }
};

// Beside the loop of each face merged into while a walked hull's faces
// merge, the side of a triangle each of its edges came from, in the same
// order (see the merge). The runs lie in one kept block instead of a heap
// block per face: a run that is full moves to the end of the block with
// twice the room, and the room it left is not used again (the runs of a
// build take at most four times their final sizes).
class _LoopSides {
	struct Run {
		int at; // -1: the face has no run
		int size;
		int room;
	};
	_BuildBlocks &blocks;
	Run *runs = nullptr;
	int *sides = nullptr;
	size_t used = 0;

	// Room for p_room more sides at the end of the block; false when there
	// is no memory for them.
	bool _grow(int p_room) {
		int *fresh = blocks.room<int>(QH_LOOP_SIDES, used + size_t(p_room), used);
		if (!fresh) {
			return false;
		}
		sides = fresh;
		return true;
	}

public:
	explicit _LoopSides(_BuildBlocks &r_blocks) : blocks(r_blocks) {}

	// p_faces faces without runs; false when there is no memory for them.
	bool start(int p_faces) {
		runs = blocks.room<Run>(QH_LOOP_RUNS, size_t(p_faces));
		if (!runs) {
			return false;
		}
		for (int F = 0; F < p_faces; F++) {
			runs[F] = Run{ -1, 0, 0 };
		}
		used = 0;
		return _grow(64);
	}
	bool has(int p_face) const { return runs[p_face].at >= 0; }
	int get(int p_face, int p_at) const { return sides[runs[p_face].at + p_at]; }
	void set(int p_face, int p_at, int p_side) { sides[runs[p_face].at + p_at] = p_side; }
	// A run for p_face: its triangle's own three sides.
	bool make(int p_face) {
		static constexpr int ROOM = 8;
		if (!_grow(ROOM)) {
			return false;
		}
		runs[p_face] = Run{ int(used), 3, ROOM };
		for (int k = 0; k < 3; k++) {
			sides[used + k] = p_face * 3 + k;
		}
		used += ROOM;
		return true;
	}
	// p_side placed at p_at of p_face's run, those from there on moved up.
	bool insert(int p_face, int p_at, int p_side) {
		Run &r = runs[p_face];
		if (r.size == r.room) {
			if (!_grow(r.room * 2)) {
				return false;
			}
			memcpy(sides + used, sides + r.at, sizeof(int) * size_t(r.size));
			r.at = int(used);
			used += size_t(r.room) * 2;
			r.room *= 2;
		}
		int *run = sides + r.at;
		for (int i = r.size; i > p_at; i--) {
			run[i] = run[i - 1];
		}
		run[p_at] = p_side;
		r.size++;
		return true;
	}
};

// A face of the hull being built. The faces live in a pool (see _FaceList)
// and the face list runs through prev and next; a face's outside points run
// through the list's point chain from first_point, in the order they were
// assigned, and every one lay > 0.0001 above plane when it was.
struct _HullFace {
	Plane plane; // Normal points out of the hull.
	int corners[3];
	int prev = -1;
	int next = -1;
	// Rank in the face list: smaller stands nearer the front. Faces are only
	// appended or moved to the front, so a counter at each end keeps the
	// ranks in list order without renumbering.
	int64_t list_order = 0;
	uint32_t last_visit = 0; // the expansion step that last tested this face
	uint32_t lit_step = 0;   // the expansion step that last lit this face
	int first_point = -1;
	int last_point = -1;
	int point_count = 0;
	// The face across the edge from corner i to corner i + 1, -1 for none:
	// kept while the hull is walked (see the expansion).
	int across[3] = { -1, -1, -1 };
	// Which edge of that face it is (its twin), -1 for not known: a guess
	// that is checked (see _edge_at), so a stale one costs a search only.
	int8_t twin[3] = { -1, -1, -1 };
};

// The two faces of an edge by their pool slots (-1: none): ascending runs
// smaller → larger.
struct _FaceSides {
	int ascending = -1;
	int descending = -1;
};

// The face list of one build: faces in pool slots that are reused once
// erased, linked front to back, and the chain of outside points (one link
// per input point: a point is outside one face at a time).
struct _FaceList {
	_BuildBlocks &blocks;
	_HullFace *pool = nullptr; // slots from used on are not faces yet
	int room = 0;
	int used = 0;
	int free_slot = -1; // erased slots, chained through next
	int first = -1;
	int last = -1;
	int count = 0;
	int *point_next = nullptr;

	explicit _FaceList(_BuildBlocks &r_blocks) : blocks(r_blocks) {}

	int size() const { return count; }
	_HullFace &operator[](int p_slot) { return pool[p_slot]; }
	const _HullFace &operator[](int p_slot) const { return pool[p_slot]; }

	// Appends a face as _HullFace() makes it, for the caller to fill in
	// where it lies; its slot, or -1 when there is no memory for it.
	int append() {
		int slot = free_slot;
		if (slot >= 0) {
			free_slot = pool[slot].next;
		} else {
			// Doubled when full: a resize by one slot costs a size
			// computation and a constructor loop for every face added.
			if (used == room) {
				const int grown = used < 32 ? 64 : used * 2;
				_HullFace *fresh = blocks.room<_HullFace>(QH_POOL, grown, used);
				if (!fresh) {
					return -1;
				}
				pool = fresh;
				room = grown;
			}
			slot = used++;
		}
		_HullFace &f = *new (&pool[slot]) _HullFace;
		f.prev = last;
		if (last >= 0) {
			pool[last].next = slot;
		} else {
			first = slot;
		}
		last = slot;
		count++;
		return slot;
	}
	// Appends p_face (its links and points aside); its slot, or -1 when
	// there is no memory for it.
	int push_back(const _HullFace &p_face) {
		const int slot = append();
		if (slot >= 0) {
			_HullFace &f = pool[slot];
			const int prev = f.prev;
			f = p_face;
			f.prev = prev;
			f.next = -1;
			f.first_point = f.last_point = -1;
			f.point_count = 0;
		}
		return slot;
	}
	void _unlink(int p_slot) {
		_HullFace &f = pool[p_slot];
		if (f.prev >= 0) {
			pool[f.prev].next = f.next;
		} else {
			first = f.next;
		}
		if (f.next >= 0) {
			pool[f.next].prev = f.prev;
		} else {
			last = f.prev;
		}
	}
	void erase(int p_slot) {
		_unlink(p_slot);
		pool[p_slot].corners[0] = -1; // marks the slot free
		pool[p_slot].next = free_slot;
		free_slot = p_slot;
		count--;
	}
	void move_to_front(int p_slot) {
		if (first == p_slot) {
			return;
		}
		_unlink(p_slot);
		_HullFace &f = pool[p_slot];
		f.prev = -1;
		f.next = first;
		pool[first].prev = p_slot;
		first = p_slot;
	}
	void add_point(int p_slot, int p_point) {
		_HullFace &f = pool[p_slot];
		point_next[p_point] = -1;
		if (f.last_point >= 0) {
			point_next[f.last_point] = p_point;
		} else {
			f.first_point = p_point;
		}
		f.last_point = p_point;
		f.point_count++;
	}
};

// Fewer outside points orders first.
struct _FaceCountCompare {
	const _FaceList *faces = nullptr;
	bool operator()(int a, int b) const { return (*faces)[a].point_count < (*faces)[b].point_count; }
};

struct _FaceListOrderCompare {
	const _FaceList *faces = nullptr;
	bool operator()(int a, int b) const { return (*faces)[a].list_order < (*faces)[b].list_order; }
};

// Sorts p_count elements that p_less tells apart (no two are equal, so
// every sort gives this order); p_less orders them as their keys, p_key_of
// of each, compare. The handful a step sorts (where the general sort's
// set-up costs more than the sorting) each go straight to their place, the
// number of elements before them, counted over all pairs of keys, each read
// once: the comparisons of a sort by insertion decide its branches, and
// about one in two went the way not foreseen.
template <class T, class Less, class KeyOf>
void _sort_distinct(T *p_data, int p_count, const Less &p_less, const KeyOf &p_key_of) {
	static constexpr int FEW = 24;
	if (p_count > FEW) {
		SortArray<T, Less> sorter;
		sorter.compare = p_less;
		sorter.sort(p_data, p_count);
		return;
	}
	decltype(p_key_of(*p_data)) keys[FEW];
	for (int i = 0; i < p_count; i++) {
		keys[i] = p_key_of(p_data[i]);
	}
	T placed[FEW];
	for (int i = 0; i < p_count; i++) {
		int before = 0;
		for (int j = 0; j < p_count; j++) {
			before += keys[j] < keys[i];
		}
		placed[before] = p_data[i];
	}
	for (int i = 0; i < p_count; i++) {
		p_data[i] = placed[i];
	}
}

// Edge order (larger, then smaller corner) as one compare of the keys.
struct _LitEdgeCompare {
	template <class E>
	static uint64_t key(const E &p_e) { return (uint64_t(p_e.edge.larger) << 32) | p_e.edge.smaller; }
	template <class E>
	bool operator()(const E &p_a, const E &p_b) const { return key(p_a) < key(p_b); }
};
} // namespace

// The plane through three points with the engine's default (clockwise)
// winding, turned so that the centre lies under it.
static void _orient_against(_HullFace &p_face, const Vector3 &p_center) {
	if (p_face.plane.is_point_over(p_center)) {
		int t = p_face.corners[0];
		p_face.corners[0] = p_face.corners[1];
		p_face.corners[1] = t;
		p_face.plane = Plane(-p_face.plane.normal, -p_face.plane.d);
	}
}

static bool _all_finite(const Vector3 &p_v) {
	return std::isfinite(p_v.x) && std::isfinite(p_v.y) && std::isfinite(p_v.z);
}

static bool _all_finite(const Vector<Vector3> &p_points) {
	const Vector3 *p = p_points.ptr();
	for (int i = 0; i < p_points.size(); i++) {
		if (!std::isfinite(p[i].x) || !std::isfinite(p[i].y) || !std::isfinite(p[i].z)) {
			return false;
		}
	}
	return true;
}

static _FORCE_INLINE_ uint64_t _qh_edge_key(const QuickHull::Edge &p_edge) {
	return (uint64_t(p_edge.larger) << 32) | p_edge.smaller;
}

namespace {
// The hull's edges by the number larger·2^32 + smaller (see _qh_edge_key),
// with the faces on their two sides: only looked up, entered and erased,
// never walked in order (the lit region's edges, whose order makes the new
// faces' order, are sorted), so an open table serves. Slots are probed one
// after another from the key's home; an erased entry's place is filled by
// moving back the entries after it that may stand there, so a probe never
// passes a hole. The table doubles past half full. Pointers into it hold
// until the next entry or erase.
class _HullEdgeMap {
	struct Slot {
		uint64_t key;
		_FaceSides sides;
	};
	// No edge has this key: corners are ints.
	static constexpr uint64_t EMPTY = ~uint64_t(0);

	Vector<Slot> slots;
	uint32_t mask = 0;
	int shift = 64;
	int count = 0;

	_FORCE_INLINE_ uint32_t _home(uint64_t p_key) const { return uint32_t((p_key * 0x9E3779B97F4A7C15ull) >> shift); }

	bool _resize(int p_power) {
		Vector<Slot> old = slots;
		Vector<Slot> fresh;
		if (fresh.resize(1 << p_power) != OK) {
			return false;
		}
		Slot *t = fresh.ptr();
		for (int i = 0; i < fresh.size(); i++) {
			t[i].key = EMPTY;
		}
		mask = (1u << p_power) - 1;
		shift = 64 - p_power;
		const Slot *o = old.ptr();
		for (int i = 0; i < old.size(); i++) {
			if (o[i].key != EMPTY) {
				uint32_t at = _home(o[i].key);
				while (t[at].key != EMPTY) {
					at = (at + 1) & mask;
				}
				t[at] = o[i];
			}
		}
		slots = fresh;
		return true;
	}

public:
	// Room for p_count entries without growing.
	explicit _HullEdgeMap(int p_count = 0) {
		int power = 4;
		while (power < 30 && (1 << power) < p_count * 2) {
			power++;
		}
		_resize(power);
	}

	int size() const { return count; }

	_FaceSides *getptr(uint64_t p_key) {
		Slot *t = slots.ptr();
		for (uint32_t at = _home(p_key);; at = (at + 1) & mask) {
			if (t[at].key == p_key) {
				return &t[at].sides;
			}
			if (t[at].key == EMPTY) {
				return nullptr;
			}
		}
	}
	const _FaceSides *getptr(uint64_t p_key) const { return const_cast<_HullEdgeMap *>(this)->getptr(p_key); }

	// The entry of p_key, made with no faces when there was none; null only
	// when the table could not grow.
	_FaceSides *enter(uint64_t p_key) {
		if ((count + 1) * 2 > int(mask + 1) && !_resize(32 - __builtin_clz(mask + 1))) {
			return nullptr;
		}
		Slot *t = slots.ptr();
		uint32_t at = _home(p_key);
		while (t[at].key != EMPTY) {
			if (t[at].key == p_key) {
				return &t[at].sides;
			}
			at = (at + 1) & mask;
		}
		t[at].key = p_key;
		t[at].sides = _FaceSides();
		count++;
		return &t[at].sides;
	}

	void erase(uint64_t p_key) {
		Slot *t = slots.ptr();
		uint32_t at = _home(p_key);
		while (t[at].key != p_key) {
			if (t[at].key == EMPTY) {
				return;
			}
			at = (at + 1) & mask;
		}
		// Entries after the hole move into it unless their home lies
		// (cyclically) after the hole and up to where they stand.
		uint32_t hole = at;
		for (uint32_t next = (hole + 1) & mask; t[next].key != EMPTY; next = (next + 1) & mask) {
			const uint32_t home = _home(t[next].key);
			if (((next - home) & mask) >= ((next - hole) & mask)) {
				t[hole] = t[next];
				hole = next;
			}
		}
		t[hole].key = EMPTY;
		count--;
	}

	void clear() {
		Slot *t = slots.ptr();
		for (int i = 0; i < slots.size(); i++) {
			t[i].key = EMPTY;
		}
		count = 0;
	}

	// Every key, in no particular order, into r_keys (room for size()).
	void keys(uint64_t *r_keys) const {
		const Slot *t = slots.ptr();
		int n = 0;
		for (int i = 0; i < slots.size(); i++) {
			if (t[i].key != EMPTY) {
				r_keys[n++] = t[i].key;
			}
		}
	}
};
} // namespace

// Enters the face in slot p_face as the side of its three edges that its
// corner loop runs along, in the map of hull edges. False when a side was
// already taken: the hull has stopped being a closed surface (an edge with
// more than two faces, from a degenerate cloud) and the map no longer tells
// every neighbour.
static bool _link_face(_HullEdgeMap &r_edges, const _FaceList &p_faces, int p_face) {
	bool manifold = true;
	const int *c = p_faces[p_face].corners;
	for (int i = 0; i < 3; i++) {
		uint32_t a = c[i];
		uint32_t b = c[(i + 1) % 3];
		QuickHull::Edge e(a, b);
		_FaceSides *fc = r_edges.enter(_qh_edge_key(e));
		if (!fc) {
			return false; // no room: the walk is given up
		}
		int &side = e.smaller == a ? fc->ascending : fc->descending;
		manifold = manifold && side < 0;
		side = p_face;
	}
	return manifold;
}

// Which edge of p_face joins p_a and p_b (either way round): i for the
// edge from corner i to corner i + 1; -1 when none does.
static int _edge_of(const _HullFace &p_face, int p_a, int p_b) {
	for (int i = 0; i < 3; i++) {
		const int u = p_face.corners[i];
		const int w = p_face.corners[(i + 1) % 3];
		if ((u == p_a && w == p_b) || (u == p_b && w == p_a)) {
			return i;
		}
	}
	return -1;
}

// _edge_of, trying edge p_hint first. While the hull is walked its faces'
// corners are three distinct points, so an edge joins two given corners at
// most once and the answer is the same.
static _FORCE_INLINE_ int _edge_at(const _HullFace &p_face, int p_hint, int p_a, int p_b) {
	if (p_hint >= 0) {
		const int u = p_face.corners[p_hint];
		const int w = p_face.corners[p_hint == 2 ? 0 : p_hint + 1];
		if ((u == p_a && w == p_b) || (u == p_b && w == p_a)) {
			return p_hint;
		}
	}
	return _edge_of(p_face, p_a, p_b);
}

// The corner of p_face that is neither p_a nor p_b.
// Selected without a branch on which it is (as good as random).
static _FORCE_INLINE_ int _far_corner(const _HullFace &p_face, int p_a, int p_b) {
	const int *c = p_face.corners;
	const int far0 = (c[0] != p_a) & (c[0] != p_b);
	const int far1 = (c[1] != p_a) & (c[1] != p_b);
	const int far2 = (c[2] != p_a) & (c[2] != p_b);
	// 0 when corner 0 is far, else 1 when corner 1 is, else 2 or 0.
	return c[(1 - far0) * (far1 + (1 - far1) * 2 * far2)];
}

namespace {
// A face's corner loop as the merge pass reads it: the face's own loop, or
// its triangle while it has none (a loop is made only for a face that is
// merged into, or written).
struct _LoopView {
	const int *corners;
	int size;
};
} // namespace

static _FORCE_INLINE_ _LoopView _loop_of(const Geometry::MeshData::Face &p_face, const int *p_triangle) {
	const int n = p_face.indices.size();
	return n ? _LoopView{ p_face.indices.ptr(), n } : _LoopView{ p_triangle, 3 };
}

// Whether p_other has a corner other than p_a and p_b that p_face's loop
// already passes through. Merging the two across (p_a, p_b) would give a
// loop that meets itself there (an edge with the merged face on both sides,
// or a corner visited twice), which the pass cannot pair: near-coplanar
// triangles of a dense round cloud (a sphere of thousands of points) chain
// into such loops.
static bool _touches_elsewhere(const _LoopView &p_other, const _LoopView &p_face, int p_a, int p_b) {
	for (int j = 0; j < p_other.size; j++) {
		int x = p_other.corners[j];
		if (x == p_a || x == p_b) {
			continue;
		}
		for (int k = 0; k < p_face.size; k++) {
			if (p_face.corners[k] == x) {
				return true;
			}
		}
	}
	return false;
}

// Whether p_face (corners p_face[p_i] = a, then b; its plane's normal
// p_normal) and p_other (which runs from b to a) merged across (a, b) still
// turn one way at a and at b, as both do everywhere else: the merged loop is
// then a convex polygon. The triangles of a dense round cloud lie within the
// merge tolerance of each other over a wide cap, and merging them in list
// order made notched loops (the clipping of contacts against such a face
// keeps nothing). A face's corners run clockwise seen from outside, so each
// turn (the cross of the edges into and out of a corner along the normal)
// is negative; a turn within rounding of straight counts as convex.
static bool _merge_stays_convex(const Vector<Vector3> &p_points, const _LoopView &p_other, const _LoopView &p_face, const Vector3 &p_normal, int p_i) {
	const int n = p_face.size;
	const int m = p_other.size;
	const int a = p_face.corners[p_i];
	const int before_a = p_face.corners[_qh_wrap(p_i + n - 1, n)];
	const int after_b = p_face.corners[_qh_wrap(p_i + 2, n)];
	int at = -1;
	for (int j = 0; j < m; j++) {
		if (p_other.corners[j] == a) {
			at = j;
			break;
		}
	}
	if (at < 0 || m < 3) {
		return true; // the splice below handles these loops as before
	}
	const int after_a = p_other.corners[_qh_wrap(at + 1, m)];
	const int before_b = p_other.corners[_qh_wrap(at + m - 2, m)];
	const int b = p_face.corners[_qh_wrap(p_i + 1, n)];
	const Vector3 &normal = p_normal;
	auto convex = [&](int p, int q, int r) {
		Vector3 in = p_points[q] - p_points[p];
		Vector3 out = p_points[r] - p_points[q];
		return in.cross(out).dot(normal) <= 1e-6 * _qh_length(in) * _qh_length(out);
	};
	return convex(before_a, a, after_a) && convex(before_b, b, after_b);
}

// Whether every corner of p_other lies within p_tolerance of p_plane, the
// plane the merged face keeps. Planes almost alike (normals within a few
// degrees, the same distance from the origin) can still part far from it: a
// face of a long hull whose corner lay 15 units above its neighbour's plane
// was merged into it, and with it went the separating axis the collision
// tests needed, so a sphere 2.7 units under the hull was found touching it.
static bool _merge_keeps_plane(const Vector<Vector3> &p_points, const _LoopView &p_other, const Plane &p_plane, real_t p_tolerance) {
	for (int j = 0; j < p_other.size; j++) {
		if (_qh_abs(p_plane.distance_to(p_points[p_other.corners[j]])) > p_tolerance) {
			return false;
		}
	}
	return true;
}

// Gives p_face its own loop, its triangle p_corners, unless it has one;
// false when there is no memory for it.
static bool _own_loop(Geometry::MeshData::Face &p_face, const int *p_corners) {
	if (p_face.indices.size()) {
		return true;
	}
	if (p_face.indices.resize(3) != OK) {
		return false;
	}
	memcpy(p_face.indices.ptr(), p_corners, sizeof(int) * 3);
	return true;
}

// Sets r_closed to whether the faces not merged away (a face without a loop
// of its own is its triangle in p_tri) make a closed surface: every loop has
// three corners or more and visits each once, and every edge in p_edges is a
// side of exactly two loops, one running it each way, and no side is
// another edge. False when there is no memory for the check.
static bool _is_closed_surface(const Geometry::MeshData::Face *p_faces, const uint8_t *p_merged_away, const int *p_tri, int p_count, const _HullEdgeMap &p_edges, int p_point_count, bool &r_closed) {
	r_closed = false;
	int side_count = 0;
	for (int k = 0; k < p_count; k++) {
		side_count += p_merged_away[k] ? 0 : (p_faces[k].indices.size() ? p_faces[k].indices.size() : 3);
	}
	Vector<int> seen_block;
	Vector<uint64_t> side_block;
	if (seen_block.resize(p_point_count) != OK || side_block.resize(side_count) != OK) {
		return false;
	}
	int *seen = seen_block.ptr();
	for (int i = 0; i < p_point_count; i++) {
		seen[i] = -1;
	}
	// Each side as its edge's key and one bit for the way it runs (set for
	// larger to smaller).
	uint64_t *sides = side_block.ptr();
	int n = 0;
	for (int k = 0; k < p_count; k++) {
		if (p_merged_away[k]) {
			continue;
		}
		const _LoopView view = _loop_of(p_faces[k], p_tri + k * 3);
		const int size = view.size;
		const int *loop = view.corners;
		if (size < 3) {
			return true;
		}
		for (int j = 0; j < size; j++) {
			if (seen[loop[j]] == k) {
				return true;
			}
			seen[loop[j]] = k;
			const uint32_t u = loop[j], w = loop[(j + 1) % size];
			sides[n++] = (_qh_edge_key(QuickHull::Edge(u, w)) << 1) | uint64_t(u > w);
		}
	}
	SortArray<uint64_t> sorter;
	sorter.sort(sides, n);
	// Sorted, the two sides of an edge stand together, the one running up
	// first, and nothing else of that edge follows them.
	if (n % 2) {
		return true;
	}
	for (int j = 0; j < n; j += 2) {
		if ((sides[j] & 1) || sides[j + 1] != (sides[j] | 1) || (j + 2 < n && (sides[j + 2] >> 1) == (sides[j] >> 1)) || !p_edges.getptr(sides[j] >> 1)) {
			return true;
		}
	}
	r_closed = n / 2 == p_edges.size();
	return true;
}

namespace {
// Scratch of one step, per point: stamped afresh for each use, so that
// nothing needs clearing. The outline check chains a corner to the next
// one; the joining of the new faces notes the new faces whose loops run
// from the apex to the corner (side[QH_OUT]) and back (side[QH_IN]), by
// index so that a face's way round picks them without a branch.
enum {
	QH_IN = 0,
	QH_OUT = 1
};
struct _CornerScratch {
	uint32_t stamp;
	int next;
	int side[2];
	int8_t side_at[2]; // the edge of that face that runs from or to the apex
};

// One lit face's side of one of its edges, in the order the lit faces and
// their corners are met.
struct _LitSide {
	uint64_t key; // see _qh_edge_key
	int order;
	int face;       // its pool slot
	bool ascending; // the face's loop runs smaller → larger

	bool operator<(const _LitSide &p_o) const { return key != p_o.key ? key < p_o.key : order < p_o.order; }
};

// The edges of the lit faces in edge order (larger, then smaller corner),
// each with its lit faces as a Map filled side by side in the order met
// would hold them: a later side of the same sense replaces an earlier one.
struct _LitEdge {
	QuickHull::Edge edge;
	_FaceSides fc;
	int at; // the edge of the lit face, for an edge with one lit side

	bool operator<(const _LitEdge &p_o) const { return edge < p_o.edge; }
};
} // namespace

// Fills r_edges from the lit faces' sides (r_sides is scratch); false when
// there is no memory for them.
static bool _collect_lit_edges(const _FaceList &p_faces, const _Scratch<int> &p_lit_faces, _Scratch<_LitSide> &r_sides, _Scratch<_LitEdge> &r_edges) {
	const int count = p_lit_faces.size() * 3;
	if (!r_sides.resize(count) || !r_edges.resize(count)) {
		return false;
	}
	_LitSide *sides = r_sides.ptr();
	for (int l = 0; l < p_lit_faces.size(); l++) {
		const int E = p_lit_faces.ptr()[l];
		const int *c = p_faces[E].corners;
		for (int i = 0; i < 3; i++) {
			uint32_t a = c[i];
			uint32_t b = c[(i + 1) % 3];
			QuickHull::Edge e(a, b);
			sides[l * 3 + i] = { _qh_edge_key(e), l * 3 + i, E, e.smaller == a };
		}
	}
	SortArray<_LitSide> sorter;
	sorter.sort(sides, count);
	_LitEdge *edges = r_edges.ptr();
	int n = 0;
	for (int k = 0; k < count; k++) {
		if (k == 0 || sides[k].key != sides[k - 1].key) {
			edges[n].edge.smaller = uint32_t(sides[k].key & 0xFFFFFFFFu);
			edges[n].edge.larger = uint32_t(sides[k].key >> 32);
			edges[n].fc = _FaceSides();
			edges[n].at = sides[k].order % 3;
			n++;
		}
		_FaceSides &fc = edges[n - 1].fc;
		if (sides[k].ascending) {
			fc.ascending = sides[k].face;
		} else {
			fc.descending = sides[k].face;
		}
	}
	r_edges.resize(n);
	return true;
}

// What _collect_lit_edges gives of the edges with one lit side, for a hull
// being walked: every edge has at most one face running it each way, and the
// one across a lit face's edge is the face running it the other way, so an
// edge has two lit sides exactly when the face across it is lit (lit_step is
// p_step). False when there is no memory for them.
static bool _collect_horizon(const _FaceList &p_faces, const _Scratch<int> &p_lit_faces, uint32_t p_step, _Scratch<_LitEdge> &r_edges) {
	const int lit_count = p_lit_faces.size();
	if (!r_edges.resize(lit_count * 3)) {
		return false;
	}
	_LitEdge *edges = r_edges.ptr();
	const int *lit = p_lit_faces.ptr();
	int n = 0;
	for (int l = 0; l < lit_count; l++) {
		const int E = lit[l];
		const _HullFace &f = p_faces[E];
		// Every edge is written and kept only when it is on the horizon
		// (the lit region's inside and rim are mixed without a pattern a
		// branch could learn); each write has a place of its own.
		for (int i = 0; i < 3; i++) {
			const int N = f.across[i];
			const bool inside = (N >= 0) & (p_faces[N < 0 ? E : N].lit_step == p_step);
			const uint32_t a = f.corners[i];
			const uint32_t b = f.corners[i == 2 ? 0 : i + 1];
			_LitEdge &h = edges[n];
			const bool ascending = a < b;
			h.edge.smaller = ascending ? a : b;
			h.edge.larger = ascending ? b : a;
			h.fc.ascending = ascending ? E : -1;
			h.fc.descending = ascending ? -1 : E;
			h.at = i;
			n += !inside;
		}
	}
	r_edges.resize(n);
	_sort_distinct(edges, n, _LitEdgeCompare(), [](const _LitEdge &p_e) { return _LitEdgeCompare::key(p_e); });
	return true;
}

// Whether the outline of the lit faces (the edges in p_lit_edges with a lit
// face on one side only, run as that face's corner loop runs) is one simple
// loop, as it is for the faces a point sees on a convex hull. Rounding and
// the tolerances can break it where the apex lies nearly in the planes of
// the faces around it (a cloud with points far out makes long, thin faces
// whose planes round coarsely): an unlit face left inside the lit region,
// with lit faces on all its sides, or two lit fans meeting at one corner.
// Fanning such an outline gives edges with more than two faces.
// r_scratch has one entry per point; p_stamp is new for every call.
static bool _outline_is_loop(const _Scratch<_LitEdge> &p_lit_edges, uint32_t p_stamp, _CornerScratch *r_scratch) {
	int count = 0;
	int start = -1;
	for (int k = 0; k < p_lit_edges.size(); k++) {
		const QuickHull::Edge &key = p_lit_edges[k].edge;
		const _FaceSides &fc = p_lit_edges[k].fc;
		if (fc.ascending >= 0 && fc.descending >= 0) {
			continue;
		}
		const int from = fc.ascending >= 0 ? key.smaller : key.larger;
		if (r_scratch[from].stamp == p_stamp) {
			return false; // the outline leaves this corner twice
		}
		r_scratch[from].stamp = p_stamp;
		r_scratch[from].next = fc.ascending >= 0 ? key.larger : key.smaller;
		count++;
		start = from;
	}
	if (start < 0) {
		return false;
	}
	int length = 0;
	int corner = start;
	do {
		if (r_scratch[corner].stamp != p_stamp || ++length > count) {
			return false;
		}
		corner = r_scratch[corner].next;
	} while (corner != start);
	return length == count;
}

// The unlit face across the outline of p_lit_edges that p_v lies highest over,
// among those at a corner the outline leaves twice when there is such a
// corner, by its pool slot; -1 when the hull names no such face.
static int _nearest_beyond_outline(const _FaceList &p_faces, const _Scratch<_LitEdge> &p_lit_edges, const Vector3 &p_v, real_t &r_height) {
	Map<int, int> leaving;
	for (int k = 0; k < p_lit_edges.size(); k++) {
		const _FaceSides &fc = p_lit_edges[k].fc;
		if ((fc.ascending < 0) != (fc.descending < 0)) {
			leaving[fc.ascending >= 0 ? p_lit_edges[k].edge.smaller : p_lit_edges[k].edge.larger]++;
		}
	}
	int best = -1;
	bool best_pinched = false;
	for (int k = 0; k < p_lit_edges.size(); k++) {
		const _FaceSides &fc = p_lit_edges[k].fc;
		if (fc.ascending >= 0 && fc.descending >= 0) {
			continue;
		}
		const int lit = fc.ascending >= 0 ? fc.ascending : fc.descending;
		const int j = _edge_of(p_faces[lit], p_lit_edges[k].edge.smaller, p_lit_edges[k].edge.larger);
		const int N = j >= 0 ? p_faces[lit].across[j] : -1;
		if (N < 0) {
			continue;
		}
		bool pinched = false;
		for (int i = 0; i < 3; i++) {
			const Map<int, int>::Element *L = leaving.find(p_faces[N].corners[i]);
			pinched = pinched || (L && L->get() > 1);
		}
		const real_t h = p_faces[N].plane.distance_to(p_v);
		if (best < 0 || (pinched && !best_pinched) || (pinched == best_pinched && h > r_height)) {
			best = N;
			best_pinched = pinched;
			r_height = h;
		}
	}
	return best;
}

// One component of Vector3::snap: x += step / 2, then x -= fmod(x, step)
// in doubles. x and the step are floats' values (24-bit significands), so
// for a quotient below 2^29 the product n * step of an integer n is exact,
// and so is |x| - n * step when it is the remainder, which fmod gives
// exactly. The division gives n exactly there: |x| - k * step, when not 0,
// is at least the finer of the two values' units in the last place, which
// puts the quotient further from k than the division's rounding reaches.
// The remainder takes the sign of x, as fmod's does.
static _FORCE_INLINE_ real_t _snap_component(real_t p_v, real_t p_step) {
	real_t x = p_v;
	x += p_step * 0.5;
	const double ax = std::fabs(double(x)), s = double(p_step);
	double r;
	if (ax < s * 536870912.0) {
		// The quotient lies in [0, 2^29]: its floor is its whole part.
		r = std::copysign(ax - double(int64_t(ax / s)) * s, double(x));
	} else {
		r = Math::fmod(x, p_step);
	}
	x -= r;
	return x;
}

static _FORCE_INLINE_ Vector3 _qh_snapped(const Vector3 &p_point, real_t p_step) {
	if (p_step == 0) {
		return p_point.snapped(p_step);
	}
	return Vector3(_snap_component(p_point.x, p_step), _snap_component(p_point.y, p_step), _snap_component(p_point.z, p_step));
}

Vector3 QuickHull::snapped(const Vector3 &p_point, real_t p_step) {
	return _qh_snapped(p_point, p_step);
}

Error QuickHull::build(const Vector<Vector3> &p_points, Geometry::MeshData &r_mesh) {
	static const int face_order[4][3] = {
		{ 0, 1, 2 },
		{ 0, 1, 3 },
		{ 0, 2, 3 },
		{ 1, 2, 3 },
	};

	// NaN fails every comparison and infinity turns planes into NaN: either
	// would make the hull meaningless, so such a cloud is refused whole.
	CHECK_COND_V(!_all_finite(p_points), ERR_INVALID_PARAMETER);
	// Read without a bounds check: every index the build makes is one of
	// the cloud's.
	const Vector3 *pts = p_points.ptr();

	/* Bounding box and usable points */

	AABB aabb;
	for (int i = 0; i < p_points.size(); i++) {
		if (i == 0) {
			aabb.pos = pts[i];
		} else {
			aabb.expand_to(pts[i]);
		}
	}
	if (aabb.size == Vector3()) {
		return ERR_CANT_CREATE;
	}
	// Points far enough apart give the cloud a box of infinite size: the
	// differences between them, and every plane through them, are not finite.
	CHECK_COND_V(!_all_finite(aabb.size), ERR_INVALID_PARAMETER);

	// Of several points that snap to the same value only the first takes part.
	// The snapped values are found again through an open table of their
	// indices, hashed by bits (with -0 read as 0, since the two compare
	// equal), and told apart by the comparison a sorted set would make.
	_BuildBlocks &blocks = _build_blocks();
	// Whatever way the build ends, the thread keeps no more than the cap.
	struct _Trim {
		_BuildBlocks &blocks;
		~_Trim() { blocks.trim(QH_KEPT_CAP); }
	} trim{ blocks };
	bool *valid_points = blocks.room<bool>(QH_VALID, p_points.size());
	{
		int table_size = 8;
		while (table_size < p_points.size() * 2) {
			table_size *= 2;
		}
		Vector3 *sp = blocks.room<Vector3>(QH_SNAPPED, p_points.size());
		int *slots = blocks.room<int>(QH_TABLE, table_size);
		CHECK_COND_V(!valid_points || !sp || !slots, ERR_OUT_OF_MEMORY);
		for (int k = 0; k < table_size; k++) {
			slots[k] = -1;
		}
		bool *valid = valid_points;
		for (int i = 0; i < p_points.size(); i++) {
			sp[i] = _qh_snapped(pts[i], 0.0001);
			const float bits[3] = { float(sp[i].x + 0.0f), float(sp[i].y + 0.0f), float(sp[i].z + 0.0f) };
			uint32_t h = 2166136261u;
			for (int k = 0; k < 3; k++) {
				uint32_t u;
				memcpy(&u, &bits[k], sizeof(u));
				h = (h ^ u) * 16777619u;
			}
			h ^= h >> 15;
			int at = int(h & uint32_t(table_size - 1));
			valid[i] = true;
			while (slots[at] >= 0) {
				const Vector3 &o = sp[slots[at]];
				if (!(o < sp[i]) && !(sp[i] < o)) {
					valid[i] = false;
					break;
				}
				at = (at + 1) & (table_size - 1);
			}
			if (valid[i]) {
				slots[at] = i;
			}
		}
	}

	const bool *valid = valid_points;

	/* Starting tetrahedron */

	int simplex[4] = { 0, 0, 0, 0 };
	{
		int longest_axis = aabb.get_longest_axis_index();
		real_t max = 0, min = 0;
		for (int i = 0; i < p_points.size(); i++) {
			if (!valid[i]) {
				continue;
			}
			real_t d = pts[i].get_axis(longest_axis);
			if (i == 0 || d < min) {
				simplex[0] = i;
				min = d;
			}
			if (i == 0 || d > max) {
				simplex[1] = i;
				max = d;
			}
		}
	}
	{
		// Farthest from the line through the first two.
		real_t maxd = 0;
		Vector3 rel12 = pts[simplex[0]] - pts[simplex[1]];
		for (int i = 0; i < p_points.size(); i++) {
			if (!valid[i]) {
				continue;
			}
			Vector3 n = _qh_across(rel12, pts[simplex[0]] - pts[i]);
			real_t d = _qh_abs(n.dot(pts[simplex[0]]) - n.dot(pts[i]));
			if (i == 0 || d > maxd) {
				maxd = d;
				simplex[2] = i;
			}
		}
	}
	{
		// Farthest from the plane through the first three.
		real_t maxd = 0;
		Plane p(pts[simplex[0]], pts[simplex[1]], pts[simplex[2]]);
		for (int i = 0; i < p_points.size(); i++) {
			if (!valid[i]) {
				continue;
			}
			real_t d = _qh_abs(p.distance_to(pts[i]));
			if (i == 0 || d > maxd) {
				maxd = d;
				simplex[3] = i;
			}
		}
	}

	// Every face is oriented against this one point for the whole build.
	Vector3 center;
	for (int i = 0; i < 4; i++) {
		center += pts[simplex[i]];
	}
	center *= 0.25;

	_FaceList faces(blocks);
	faces.point_next = blocks.room<int>(QH_POINT_NEXT, p_points.size());
	CHECK_COND_V(!faces.point_next && p_points.size(), ERR_OUT_OF_MEMORY);
	int start_faces[4];
	for (int i = 0; i < 4; i++) {
		_HullFace f;
		for (int j = 0; j < 3; j++) {
			f.corners[j] = simplex[face_order[i][j]];
		}
		f.plane = Plane(pts[f.corners[0]], pts[f.corners[1]], pts[f.corners[2]]);
		_orient_against(f, center);
		start_faces[i] = faces.push_back(f);
		CHECK_COND_V(start_faces[i] < 0, ERR_OUT_OF_MEMORY);
	}

	for (int i = 0; i < p_points.size(); i++) {
		if (!valid[i]) {
			continue;
		}
		if (i == simplex[0] || i == simplex[1] || i == simplex[2] || i == simplex[3]) {
			continue;
		}
		for (int E = faces.first; E >= 0; E = faces[E].next) {
			if (faces[E].plane.distance_to(pts[i]) > QH_OVER_EPSILON) {
				faces.add_point(E, i);
				break;
			}
		}
		// A point above no face by more than the epsilon is dropped for good.
	}

	// Fewest outside points first; the list is relinked in that order.
	{
		SortArray<int, _FaceCountCompare> sorter;
		sorter.compare.faces = &faces;
		sorter.sort(start_faces, 4);
		for (int i = 0; i < 4; i++) {
			faces[start_faces[i]].prev = i > 0 ? start_faces[i - 1] : -1;
			faces[start_faces[i]].next = i < 3 ? start_faces[i + 1] : -1;
		}
		faces.first = start_faces[0];
		faces.last = start_faces[3];
	}

	// Ranks follow the list: appended faces rank after all, faces moved to
	// the front before all.
	int64_t next_back_order = 0;
	for (int E = faces.first; E >= 0; E = faces[E].next) {
		faces[E].list_order = next_back_order++;
	}
	int64_t next_front_order = -1;

	/* Expansion */

	// The faces across every face's edges (_HullFace::across), found from a
	// map of the starting faces' edges at the first step and then kept up to
	// date step by step. The walk across them finds the lit faces only while
	// the hull is a closed surface of proper triangles: a face whose corners
	// lie on one line has no normal, is never lit and would cut the walk off
	// from lit faces beyond it, and an edge with more than two faces has no
	// single neighbour. Degenerate clouds (flat ones, repeated or collinear
	// runs) can lead there; from then on every step tests every face.
	//
	// While the hull is walked every edge has at most one face running it
	// each way, and a face's neighbour across it is the one running it the
	// other way. A step keeps that: the apex is a corner of no face yet, so
	// the edges to it are shared by new faces only (two running one of them
	// the same way end the walk), and an edge of the horizon keeps the unlit
	// face across it, which runs it against the lit one (a new face running it
	// the same way as that face ends the walk).
	bool walking = false;
	bool walk_failed = false;
	real_t extent = 0;
	for (int i = 0; i < 3; i++) {
		extent = MAX(extent, MAX(_qh_abs(aabb.pos[i]), _qh_abs(aabb.pos[i] + aabb.size[i])));
	}
	const real_t lit_epsilon = MIN(extent * QH_LIT_SHARE, QH_OVER_EPSILON * 0.5);
	const real_t merge_tolerance = MAX(extent * QH_MERGE_SHARE, QH_OVER_EPSILON);

	uint32_t debug_stop = debug_stop_after;
	uint32_t step = 0;
	_Scratch<int> lit_faces;
	_Scratch<int> pointed; // see the handing on of points
	_FaceListOrderCompare lit_order;
	lit_order.faces = &faces;
	// The lit faces' edges, made afresh for every step (scratch kept).
	_Scratch<_LitSide> lit_sides;
	_Scratch<_LitEdge> lit_edges;
	// The new faces of a step, and their planes side by side for handing on
	// the lit faces' points.
	_Scratch<int> new_faces;
	_Scratch<Plane> new_planes;
	_Scratch<real_t> plane_lanes;
	// A height is above the outside tolerance exactly when above this.
	const real_t over_epsilon = _qh_real_under(QH_OVER_EPSILON);
	uint32_t scratch_stamp = 0;
	_CornerScratch *scratch = blocks.room<_CornerScratch>(QH_CORNERS, p_points.size());
	CHECK_COND_V(!scratch, ERR_OUT_OF_MEMORY);
	// Whole: the joining of new faces reads a corner's faces before it
	// knows whether they are this fan's.
	for (int i = 0; i < p_points.size(); i++) {
		scratch[i] = _CornerScratch{ 0, -1, { -1, -1 }, { -1, -1 } };
	}
	// Per new face: the lit face across its horizon edge, and which edge of
	// that face it is.
	_Scratch<int> new_from;
	_Scratch<int> new_at;
	// Per new face, once its edges are checked: the edge of the unlit face
	// across its horizon edge that it is (-1 for no such face).
	_Scratch<int> new_twin;
	const int *point_next = faces.point_next;
	while (debug_stop > 0 && faces[faces.last].point_count) {
		debug_stop--;
		step++;
		const int conflict = faces.last;

		int apex = -1;
		{
			const _HullFace &f = faces[conflict];
			real_t next_d = 0;
			for (int i = f.first_point; i >= 0; i = point_next[i]) {
				real_t d = f.plane.distance_to(pts[i]);
				if (d > next_d) {
					next_d = d;
					apex = i;
				}
			}
		}
		if (apex == -1) {
			// The report names the condition as the tools that watch the log
			// know it.
			_err_print_error(__FUNCTION__, __FILE__, __LINE__, "Condition ' next==-1 ' is true. returned: ERR_BUG");
			return ERR_BUG;
		}

		const Vector3 v = pts[apex];

		if (!walking && !walk_failed) {
			walking = true;
			_HullEdgeMap start_edges;
			for (int E = faces.first; walking && E >= 0; E = faces[E].next) {
				walking = _link_face(start_edges, faces, E) && faces[E].plane.normal != Vector3();
			}
			for (int E = faces.first; walking && E >= 0; E = faces[E].next) {
				const int *c = faces[E].corners;
				for (int i = 0; i < 3; i++) {
					const _FaceSides *M = start_edges.getptr(_qh_edge_key(Edge(c[i], c[(i + 1) % 3])));
					faces[E].across[i] = M->ascending == E ? M->descending : M->ascending;
				}
			}
			for (int E = faces.first; walking && E >= 0; E = faces[E].next) {
				const int *c = faces[E].corners;
				for (int i = 0; i < 3; i++) {
					const int N = faces[E].across[i];
					faces[E].twin[i] = N >= 0 ? _edge_of(faces[N], c[i], c[(i + 1) % 3]) : -1;
				}
			}
			walk_failed = !walking;
		}

		// The faces the apex sees: the conflict face and, across edges, every
		// face reachable through lit faces. lit_faces doubles as the queue.
		lit_faces.clear();
		if (!walking) {
			for (int E = faces.first; E >= 0; E = faces[E].next) {
				if (faces[E].plane.distance_to(v) > lit_epsilon) {
					lit_faces.push_back(E);
				}
			}
		} else {
			lit_faces.push_back(conflict);
			faces[conflict].last_visit = step;
			faces[conflict].lit_step = step;
		}
		for (int q = 0; walking && q < lit_faces.size(); q++) {
			const int L = lit_faces.ptr()[q];
			const int *c = faces[L].corners;
			for (int i = 0; i < 3; i++) {
				const int N = faces[L].across[i];
				if (N < 0 || faces[N].last_visit == step) {
					continue;
				}
				faces[N].last_visit = step;
				// A neighbour within rounding of the apex's height is lit as
				// well when the face fanned across the edge would fold back
				// over it: the apex then lies beyond the edge, and the folded
				// face would share the edge's side with the neighbour (the
				// hull stops being a closed surface, the walk is dropped and
				// every later step, testing every face, piles up faces over
				// one another without bound). It is lit too when its far
				// corner stands above the fanned face by more than a corner
				// may stand off a face it merges into: the apex, above the
				// neighbour by less than the tolerance, then lies close to the
				// edge's line, and the edge would bend inwards by far more at
				// that corner (an apex 0.00004 above a neighbour left its
				// corner 0.022 outside the hull).
				const int from = c[i], to = c[(i + 1) % 3];
				bool lit = faces[N].plane.distance_to(v) > lit_epsilon;
				if (!lit) {
					const Plane fan = _qh_plane(pts[from], pts[to], v);
					lit = fan.is_point_over(center) || fan.distance_to(pts[_far_corner(faces[N], from, to)]) > merge_tolerance;
				}
				if (lit) {
					faces[N].lit_step = step;
					lit_faces.push_back(N);
				}
			}
		}
		// The edges around the lit faces. Where rounding has broken their
		// outline (see _outline_is_loop), the unlit face across it that the
		// apex comes nearest to seeing is lit as well, one at a time, until the
		// outline is one loop: such faces nearly hold the apex in their plane,
		// and the hull gives up no more than QH_OUTLINE_DEPTH under them. When
		// that would take a face the apex lies further under, the walk is
		// given up as before. Where the outline is one loop, nothing changes.
		for (;;) {
			// Without the walk the lit faces are taken in list order (their
			// sides are met in that order, and the order in which their
			// points are handed on decides ties between apexes later). The
			// walk's edges are sorted whatever the order of their faces, and
			// only the faces with points are put in order, below.
			if (!walking) {
				_sort_distinct(lit_faces.ptr(), lit_faces.size(), lit_order, [&faces](int p_face) { return faces[p_face].list_order; });
			}
			if (walking) {
				CHECK_COND_V(!_collect_horizon(faces, lit_faces, step, lit_edges), ERR_OUT_OF_MEMORY);
			} else {
				CHECK_COND_V(!_collect_lit_edges(faces, lit_faces, lit_sides, lit_edges), ERR_OUT_OF_MEMORY);
			}
			if (!walking || _outline_is_loop(lit_edges, ++scratch_stamp, scratch)) {
				break;
			}
			real_t height = 0;
			const int beyond = _nearest_beyond_outline(faces, lit_edges, v, height);
			if (beyond < 0 || height < -QH_OUTLINE_DEPTH) {
				break;
			}
			faces[beyond].last_visit = step;
			faces[beyond].lit_step = step;
			lit_faces.push_back(beyond);
		}

		// An edge with one lit side lies on the horizon: fan it to the apex.
		// The arrays of the new faces get room for every edge first, and
		// their sizes once the fan is made.
		const int edge_count = lit_edges.size();
		CHECK_COND_V(!new_faces.resize(edge_count) || !new_planes.resize(edge_count) || !new_from.resize(edge_count) || !new_at.resize(edge_count) || !new_twin.resize(edge_count), ERR_OUT_OF_MEMORY);
		int fanned = 0;
		for (int k = 0; k < edge_count; k++) {
			const _FaceSides &fc = lit_edges[k].fc;
			if (fc.ascending >= 0 && fc.descending >= 0) {
				continue; // Inside the lit region.
			}
			const int slot = faces.append();
			CHECK_COND_V(slot < 0, ERR_OUT_OF_MEMORY);
			_HullFace &face = faces[slot];
			face.corners[0] = apex;
			face.corners[1] = lit_edges[k].edge.smaller;
			face.corners[2] = lit_edges[k].edge.larger;
			face.plane = _qh_plane(pts[apex], pts[face.corners[1]], pts[face.corners[2]]);
			_orient_against(face, center);
			face.list_order = next_back_order++;
			new_faces[fanned] = slot;
			new_planes[fanned] = face.plane;
			// One side is -1: the lit face is the sum of both and one.
			new_from[fanned] = fc.ascending + fc.descending + 1;
			new_at[fanned] = lit_edges[k].at;
			new_twin[fanned] = -1;
			fanned++;
		}
		new_faces.resize(fanned);
		new_planes.resize(fanned);
		new_from.resize(fanned);
		new_at.resize(fanned);
		new_twin.resize(fanned);

		// Hand the lit faces' points to the new faces. The planes are laid
		// out four at a time, lane by lane (normal x, y, z, d), each group
		// padded with planes through the origin without a normal, over
		// which nothing lies. A lane's height is distance_to's, the same
		// operations in the same order.
		const Plane *planes = new_planes.ptr();
		const int *news = new_faces.ptr();
		const int new_count = new_faces.size();
		const int groups = (new_count + 3) / 4;
		CHECK_COND_V(!plane_lanes.resize(groups * 16), ERR_OUT_OF_MEMORY);
		real_t *lanes = plane_lanes.ptr();
		for (int n = 0; n < groups * 4; n++) {
			real_t *g = lanes + (n / 4) * 16 + n % 4;
			const bool real = n < new_count;
			g[0] = real ? planes[n].normal.x : 0;
			g[4] = real ? planes[n].normal.y : 0;
			g[8] = real ? planes[n].normal.z : 0;
			g[12] = real ? planes[n].d : 0;
		}
		const _qh_lanes over = { over_epsilon, over_epsilon, over_epsilon, over_epsilon };
		// The lit faces with points, in list order. Which slots the lit faces
		// leave free, and so which slots the later faces take, decides
		// nothing: every order the build makes is by the faces' ranks.
		const int *handing = lit_faces.ptr();
		int handing_count = lit_faces.size();
		if (walking) {
			CHECK_COND_V(!pointed.resize(lit_faces.size()), ERR_OUT_OF_MEMORY);
			handing_count = 0;
			for (int l = 0; l < lit_faces.size(); l++) {
				const int L = lit_faces.ptr()[l];
				pointed[handing_count] = L;
				handing_count += faces[L].first_point >= 0;
			}
			_sort_distinct(pointed.ptr(), handing_count, lit_order, [&faces](int p_face) { return faces[p_face].list_order; });
			handing = pointed.ptr();
		}
		// No new face (every horizon edge fell away) takes no point: with no
		// group of planes there is nothing to read, as a padded group's
		// planes are above nothing.
		for (int l = 0; groups > 0 && l < handing_count; l++) {
			// Each point's link is read before the point is chained anew.
			int i = faces[handing[l]].first_point;
			while (i >= 0) {
				const int point = i;
				i = point_next[i];
				if (point == apex) {
					continue;
				}
				const Vector3 &p = pts[point];
				const _qh_lanes x = { p.x, p.x, p.x, p.x };
				const _qh_lanes y = { p.y, p.y, p.y, p.y };
				const _qh_lanes z = { p.z, p.z, p.z, p.z };
				auto above = [&](int p_group) {
					const real_t *g = lanes + p_group * 16;
					const _qh_lanes h = ((_qh_load(g) * x + _qh_load(g + 4) * y) + _qh_load(g + 8) * z) - _qh_load(g + 12);
					return _qh_lane_bits(h > over);
				};
				if (groups <= 2) {
					// The first new face the point is above, from the bits of
					// all: which one it is has no pattern a branch per face
					// could learn.
					const uint32_t bits = above(0) | (groups > 1 ? above(1) << 4 : 0);
					if (bits) {
						faces.add_point(news[__builtin_ctz(bits)], point);
					}
					continue;
				}
				for (int g = 0; g < groups; g++) {
					const uint32_t bits = above(g);
					if (bits) {
						faces.add_point(news[g * 4 + __builtin_ctz(bits)], point);
						break;
					}
				}
			}
		}

		if (walking) {
			// A new face's corners are the apex and its horizon edge from s
			// to l (smaller, larger), in that order unless the orientation
			// swapped the first two: edges apex→s, s→l, l→apex, or s→apex,
			// apex→l, l→s. Each edge to the apex is checked and taken in
			// face order as a loop over the corners would (a clash fails
			// the walk whichever face meets it first).
			const uint32_t fan_stamp = ++scratch_stamp;
			for (int n = 0; walking && n < new_count; n++) {
				walking = planes[n].normal != Vector3();
				if (!walking) {
					break;
				}
				const int *c = faces[news[n]].corners;
				const int swapped = c[0] != apex;
				const int sc = c[1 - swapped];
				const int lc = c[2];
				// The edges to the apex: (corner, runs from the apex, edge).
				const int tip[2][3] = { { sc, QH_IN + !swapped, 0 }, { lc, QH_IN + swapped, 2 - swapped } };
				for (int t = 0; walking && t < 2; t++) {
					_CornerScratch &corner = scratch[tip[t][0]];
					// A corner met first in this fan starts with no faces.
					const int met = corner.stamp == fan_stamp;
					corner.stamp = fan_stamp;
					corner.side[QH_IN] = met * corner.side[QH_IN] - (1 - met);
					corner.side[QH_OUT] = met * corner.side[QH_OUT] - (1 - met);
					int &side = corner.side[tip[t][1]];
					walking = side < 0;
					side = news[n];
					corner.side_at[tip[t][1]] = int8_t(tip[t][2]);
				}
				if (!walking) {
					break;
				}
				// The horizon edge: against the lit face before it, as the
				// unlit face across it runs it.
				const int ends[2] = { sc, lc };
				const int a = ends[swapped], b = ends[1 - swapped];
				const _HullFace &lit = faces[new_from[n]];
				const int j = _edge_at(lit, new_at[n], a, b);
				const int U = j >= 0 ? lit.across[j] : -1;
				const int t = U >= 0 && lit.corners[j] == a ? _edge_at(faces[U], lit.twin[j], a, b) : -1;
				walking = j >= 0 && (U < 0 || t >= 0);
				// Kept for the joining below: nothing it writes is read here.
				new_at[n] = j;
				new_twin[n] = t;
			}
			for (int n = 0; walking && n < new_count; n++) {
				_HullFace &F = faces[news[n]];
				const int swapped = F.corners[0] != apex;
				const int sc = F.corners[1 - swapped];
				const int lc = F.corners[2];
				const int h = 1 + swapped;
				// Swapped: edge 0 runs from the apex to s, edge 1 from l back;
				// else edge 0 runs from s to the apex, edge 2 from it to l.
				F.across[0] = scratch[sc].side[QH_IN + swapped];
				F.twin[0] = scratch[sc].side_at[QH_IN + swapped];
				F.across[2 - swapped] = scratch[lc].side[QH_OUT - swapped];
				F.twin[2 - swapped] = scratch[lc].side_at[QH_OUT - swapped];
				const int U = faces[new_from[n]].across[new_at[n]];
				F.across[h] = U;
				F.twin[h] = -1;
				if (U >= 0) {
					const int t = new_twin[n];
					faces[U].across[t] = news[n];
					faces[U].twin[t] = int8_t(h);
					F.twin[h] = int8_t(t);
				}
			}
			walk_failed = !walking;
		}
		for (int l = 0; l < lit_faces.size(); l++) {
			faces.erase(lit_faces.ptr()[l]);
		}

		// Faces without outside points go to the front, so the face to expand
		// next is always the last one.
		for (int n = 0; n < new_count; n++) {
			if (faces[news[n]].point_count == 0) {
				faces[news[n]].list_order = next_front_order--;
				faces.move_to_front(news[n]);
			}
		}

		// A step that lit every face left no horizon to rebuild from (possible
		// only with a degenerate or non-finite cloud).
		// clang-format off
		CHECK_COND_V(faces.size()==0, ERR_BUG);
		// clang-format on
		// A closed surface of triangles over V corners has 2V - 4 faces, and
		// each step adds one corner. More faces than that are laid over one
		// another and would keep multiplying with every step: what is left is
		// no hull.
		CHECK_COND_V(faces.size() > 2 * (int64_t)step + 4, ERR_BUG);
	}

	/* Output faces and edges */

	// The output faces in face-list order, by their place in ret_faces.
	const int ret_count = faces.size();
	_Placed<Geometry::MeshData::Face> ret_faces(blocks, QH_RET_FACES, ret_count);
	CHECK_COND_V(!ret_faces.ptr(), ERR_OUT_OF_MEMORY);
	// Looked up and erased only; the mesh's edges are written in key order
	// from the keys left at the end.
	//
	// A hull still walked when the expansion ends has one face on each side
	// of an edge at most, and every face knows the one across each edge: the
	// map is then kept as what it would hold. Each side of a triangle's edge,
	// numbered triangle · 3 + edge, names the side across (partner) and is
	// dropped once its edge is merged away (erased); a merged face's loop
	// keeps, beside its corners, the side each of its edges came from
	// (loop_from; none for a triangle not merged into: its own three); and a
	// face merged into another points on to it (merged_into), so the owner
	// of a side is found by following those links from its triangle.
	const bool by_faces = walking;
	_HullEdgeMap ret_edges(by_faces ? 0 : ret_count * 3 / 2 + 3);
	int *partner = nullptr;
	int *merged_into = nullptr;
	uint8_t *erased = nullptr;
	_LoopSides loop_from(blocks);
	// Each output triangle's corners, side by side: a face's own loop is
	// made only once it is merged into, when a neighbour merging into it
	// needs it whole, or when it is written (the faces merged away never
	// need theirs).
	int *tri = blocks.room<int>(QH_TRI, ret_count * 3);
	CHECK_COND_V(!tri, ERR_OUT_OF_MEMORY);
	// The faces' slots in list order, so that the passes below read the
	// pool without waiting on each link: the list runs all over the pool,
	// and a large hull's pool is far larger than the caches. The ranks
	// (list_order) follow the list and were handed out from two counters,
	// so the faces are placed by rank in one pass over the pool; the list
	// is walked where the ranks span too much to place them so.
	int *order = blocks.room<int>(QH_ORDER, ret_count);
	CHECK_COND_V(!order, ERR_OUT_OF_MEMORY);
	{
		const int64_t first_rank = next_front_order + 1;
		const int64_t span = next_back_order - first_rank;
		int F = 0;
		int *slot_of = span <= int64_t(faces.used) * 16 + 64 ? blocks.room<int>(QH_BY_RANK, size_t(span)) : nullptr;
		bool placed = slot_of != nullptr;
		for (int64_t r = 0; placed && r < span; r++) {
			slot_of[r] = -1;
		}
		for (int E = 0; placed && E < faces.used; E++) {
			if (faces[E].corners[0] >= 0) {
				const int64_t r = faces[E].list_order - first_rank;
				placed = r >= 0 && r < span && slot_of[r] < 0;
				if (placed) {
					slot_of[r] = E;
				}
			}
		}
		if (placed) {
			// About half the ranks are faces still there: each is written
			// and counted only when it is one.
			for (int64_t r = 0; r < span && F < ret_count; r++) {
				order[F] = slot_of[r];
				F += slot_of[r] >= 0;
			}
		}
		if (F != ret_count || (ret_count > 0 && order[0] != faces.first)) {
			F = 0;
			for (int E = faces.first; E >= 0; E = faces[E].next) {
				order[F++] = E;
			}
		}
	}
	if (by_faces) {
		int *out_of_slot = blocks.room<int>(QH_OUT_OF_SLOT, faces.used);
		partner = blocks.room<int>(QH_PARTNER, ret_count * 3);
		merged_into = blocks.room<int>(QH_MERGED_INTO, ret_count);
		erased = blocks.room<uint8_t>(QH_ERASED, ret_count * 3);
		CHECK_COND_V(!out_of_slot || !partner || !merged_into || !erased || !loop_from.start(ret_count), ERR_OUT_OF_MEMORY);
		for (int F = 0; F < ret_count; F++) {
			out_of_slot[order[F]] = F;
		}
		// Each face is read from the pool once, for its sides and its
		// output: the pool is larger than the caches, and read in list
		// order its faces come from all over it.
		Geometry::MeshData::Face *out = ret_faces.ptr();
		for (int F = 0; F < ret_count; F++) {
			const _HullFace &t = faces[order[F]];
			for (int k = 0; k < 3; k++) {
				const int N = t.across[k];
				const int j = N >= 0 ? _edge_at(faces[N], t.twin[k], t.corners[k], t.corners[(k + 1) % 3]) : -1;
				partner[F * 3 + k] = j >= 0 ? out_of_slot[N] * 3 + j : -1;
				erased[F * 3 + k] = 0;
				tri[F * 3 + k] = t.corners[k];
			}
			merged_into[F] = F;
			out[F].plane = t.plane;
		}
	}
	auto owner = [merged_into](int p_face) {
		while (merged_into[p_face] != p_face) {
			merged_into[p_face] = merged_into[merged_into[p_face]];
			p_face = merged_into[p_face];
		}
		return p_face;
	};
	auto side_of = [&loop_from](int p_face, int p_at) {
		return loop_from.has(p_face) ? loop_from.get(p_face, p_at) : p_face * 3 + p_at;
	};
	// Otherwise the faces are entered in the map of their edges.
	for (int F = 0; !by_faces && F < ret_count; F++) {
		const int E = order[F];
		ret_faces.ptr()[F].plane = faces[E].plane;
		const int *c = faces[E].corners;
		for (int i = 0; i < 3; i++) {
			tri[F * 3 + i] = c[i];
		}
		for (int i = 0; i < 3; i++) {
			uint32_t a = c[i];
			uint32_t b = c[(i + 1) % 3];
			Edge e(a, b);
			_FaceSides *G = ret_edges.enter(_qh_edge_key(e));
			CHECK_COND_V(!G, ERR_OUT_OF_MEMORY);
			if (e.smaller == a) {
				G->ascending = F;
			} else {
				G->descending = F;
			}
		}
	}

	/* Merge neighbours that lie in one plane */

	// A face merged into another is only marked here and left out when the
	// mesh is written: with repeated or collinear corners (degenerate clouds)
	// an edge can keep naming a merged face that the splice did not walk.
	// Such a face counts as no neighbour.
	uint8_t *merged_away = blocks.room<uint8_t>(QH_MERGED, ret_count);
	CHECK_COND_V(!merged_away, ERR_OUT_OF_MEMORY);
	for (int k = 0; k < ret_count; k++) {
		merged_away[k] = 0;
	}
	Geometry::MeshData::Face *rf = ret_faces.ptr();

	for (int E = 0; E < ret_count; E++) {
		if (merged_away[E]) {
			continue;
		}
		Geometry::MeshData::Face &f = rf[E];
		for (int i = 0; i < (f.indices.size() ? f.indices.size() : 3); i++) {
			const int *loop = f.indices.size() ? f.indices.ptr() : tri + E * 3;
			const int loop_size = f.indices.size() ? f.indices.size() : 3;
			int a = loop[i];
			int b = loop[_qh_wrap(i + 1, loop_size)];
			Edge e(a, b);

			const uint64_t key = _qh_edge_key(e);
			// By faces: the side this edge of the loop came from, whose
			// corners it must still join.
			const int here = by_faces ? side_of(E, i) : -1;
			const _FaceSides present;
			const _FaceSides *F = nullptr;
			if (by_faces) {
				const int turn = int(uint32_t(here) % 3);
				const bool same = tri[here] == a && tri[here - turn + (turn == 2 ? 0 : turn + 1)] == b;
				F = same && !erased[here] ? &present : nullptr;
			} else {
				F = ret_edges.getptr(key);
			}
			CHECK_CONTINUE(!F);

			// The face across runs the edge from b to a. Where the map's side
			// for a to b names another face than E, more than two faces share
			// the edge (a degenerate cloud's surface) and the one across is not
			// known: taking the other side's face, as a closed surface allows,
			// took a face running the edge as E does, and the splice made a
			// loop that visits a corner twice.
			int O = -1;
			if (by_faces) {
				O = partner[here] >= 0 ? owner(int(uint32_t(partner[here]) / 3)) : -1;
			} else {
				const bool runs_up = uint32_t(a) == e.smaller;
				O = (runs_up ? F->ascending : F->descending) == E ? (runs_up ? F->descending : F->ascending) : -1;
			}
			// clang-format off
			CHECK_CONTINUE(O==E);
			// clang-format on
			if (O < 0 || merged_away[O]) {
				_err_print_error(__FUNCTION__, __FILE__, __LINE__, "Condition ' O==__null ' is true. Continuing..:");
				continue;
			}

			const Geometry::MeshData::Face &of = rf[O];
			if (!of.plane.is_almost_like(f.plane)) {
				continue;
			}
			// The two are tested on their loops as they stand: a face merged
			// away never needs a loop of its own, and E makes its own only
			// once it takes one in.
			const _LoopView o_loop = _loop_of(of, tri + O * 3);
			if (_merge_keeps_plane(p_points, o_loop, f.plane, merge_tolerance) && !_touches_elsewhere(o_loop, _loop_of(f, tri + E * 3), a, b) &&
			    _merge_stays_convex(p_points, o_loop, _loop_of(f, tri + E * 3), f.plane.normal, i)) {
				CHECK_COND_V(!_own_loop(f, tri + E * 3), ERR_OUT_OF_MEMORY);
				// Splice O's loop into E's between a and b; O runs the shared
				// edge the other way, so walking it from a ends at (b, a).
				const int *o_corners = o_loop.corners;
				int o_index_count = o_loop.size;
				int ois = -1;
				for (int j = 0; j < o_index_count; j++) {
					if (o_corners[j] == a) {
						ois = j;
						break;
					}
				}
				if (ois != -1) {
					if (by_faces && !loop_from.has(E)) {
						CHECK_COND_V(!loop_from.make(E), ERR_OUT_OF_MEMORY);
					}
					for (int j = 0; j < o_index_count; j++) {
						int idx = o_corners[_qh_wrap(j + ois, o_index_count)];
						int idxn = o_corners[_qh_wrap(j + ois + 1, o_index_count)];
						if (idx == b && idxn == a) {
							break;
						}
						const int from = by_faces ? side_of(O, _qh_wrap(j + ois, o_index_count)) : -1;
						if (idx != a) {
							f.indices.insert(i + 1, idx);
							if (by_faces) {
								CHECK_COND_V(!loop_from.insert(E, i + 1, from), ERR_OUT_OF_MEMORY);
							}
							i++;
						} else if (by_faces && j == 0) {
							loop_from.set(E, i, from);
						}
						if (by_faces) {
							const _FaceSides *F2 = erased[from] ? nullptr : &present;
							CHECK_CONTINUE(!F2);
							continue;
						}
						Edge e2(idx, idxn);
						_FaceSides *F2 = ret_edges.getptr(_qh_edge_key(e2));
						CHECK_CONTINUE(!F2);
						if (F2->ascending == O) {
							F2->ascending = E;
						} else if (F2->descending == O) {
							F2->descending = E;
						}
					}
					if (by_faces) {
						merged_into[O] = E;
					}
				}
				if (by_faces) {
					erased[here] = 1;
					if (partner[here] >= 0) {
						erased[partner[here]] = 1;
					}
				} else {
					ret_edges.erase(key);
				}
				merged_away[O] = 1;
			}
		}
	}

	// A walked hull is a closed surface throughout, and its merges keep it
	// one. A hull that stopped being walked (a degenerate cloud) may have
	// faces laid over one another, edges shared by more than two faces, which
	// no merging can pair: such a hull bounds nothing and is refused. The
	// starting faces alone (a flat cloud, or no step taken) are given as
	// they are.
	if (!by_faces && step > 0) {
		bool closed = false;
		CHECK_COND_V(!_is_closed_surface(rf, merged_away, tri, ret_count, ret_edges, p_points.size(), closed), ERR_OUT_OF_MEMORY);
		CHECK_COND_V(!closed, ERR_BUG);
	}

	/* Write the mesh */

	int kept = 0;
	for (int k = 0; k < ret_count; k++) {
		kept += !merged_away[k];
	}
	// The kept faces' loops are handed over, not shared: nothing reads
	// ret_faces after this.
	r_mesh.faces.clear();
	CHECK_COND_V(r_mesh.faces.resize(kept) != OK, ERR_OUT_OF_MEMORY);
	Geometry::MeshData::Face *kept_faces = r_mesh.faces.ptr();
	int idx = 0;
	for (int k = 0; k < ret_count; k++) {
		if (!merged_away[k]) {
			kept_faces[idx].plane = rf[k].plane;
			CHECK_COND_V(!_own_loop(rf[k], tri + k * 3), ERR_OUT_OF_MEMORY);
			kept_faces[idx].indices = std::move(rf[k].indices);
			idx++;
		}
	}
	uint64_t *edge_keys = nullptr;
	int edge_count = 0;
	if (by_faces) {
		// Each side left once: from the lower-numbered of an edge's two.
		// Every side is written, and counted only when it is kept.
		edge_keys = blocks.room<uint64_t>(QH_EDGE_KEYS, size_t(ret_count) * 3);
		CHECK_COND_V(!edge_keys, ERR_OUT_OF_MEMORY);
		uint64_t *ek = edge_keys;
		int n = 0;
		for (int F = 0; F < ret_count; F++) {
			for (int i = 0; i < 3; i++) {
				const int k = F * 3 + i;
				const bool keep = (erased[k] == 0) & ((partner[k] < 0) | (partner[k] > k));
				ek[n] = _qh_edge_key(Edge(tri[k], tri[F * 3 + (i == 2 ? 0 : i + 1)]));
				n += keep;
			}
		}
		edge_count = n;
	} else {
		edge_keys = blocks.room<uint64_t>(QH_EDGE_KEYS, ret_edges.size());
		CHECK_COND_V(!edge_keys, ERR_OUT_OF_MEMORY);
		edge_count = ret_edges.size();
		ret_edges.keys(edge_keys);
	}
	if (edge_count < 64) {
		SortArray<uint64_t> key_sorter;
		key_sorter.sort(edge_keys, edge_count);
	} else {
		// In key order: by the smaller corner, then stably by the larger (the
		// keys differ, so this is their one sorted order).
		uint64_t *spare = blocks.room<uint64_t>(QH_SPARE, edge_count);
		int *bucket = blocks.room<int>(QH_BUCKET, p_points.size() + 1);
		CHECK_COND_V(!spare || !bucket, ERR_OUT_OF_MEMORY);
		uint64_t *from = edge_keys;
		uint64_t *to = spare;
		for (int shift = 0; shift < 64; shift += 32) {
			for (int k = 0; k <= p_points.size(); k++) {
				bucket[k] = 0;
			}
			for (int k = 0; k < edge_count; k++) {
				bucket[((from[k] >> shift) & 0xFFFFFFFFu) + 1]++;
			}
			for (int k = 0; k < p_points.size(); k++) {
				bucket[k + 1] += bucket[k];
			}
			for (int k = 0; k < edge_count; k++) {
				to[bucket[(from[k] >> shift) & 0xFFFFFFFFu]++] = from[k];
			}
			uint64_t *t = from;
			from = to;
			to = t;
		}
		// Two passes: the keys are back in edge_keys.
	}
	CHECK_COND_V(r_mesh.edges.resize(edge_count) != OK, ERR_OUT_OF_MEMORY);
	Geometry::MeshData::Edge *out_edges = r_mesh.edges.ptr();
	const uint64_t *keys = edge_keys;
	for (int k = 0; k < edge_count; k++) {
		out_edges[k].a = int(keys[k] & 0xFFFFFFFFu);
		out_edges[k].b = int(keys[k] >> 32);
	}
	r_mesh.vertices = p_points;

	return OK;
}
