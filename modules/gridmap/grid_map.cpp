#include "modules/gridmap/grid_map.h"

#include "scene/3d/light.h"

// Index of this file:
// [cells]      set_cell_item, the getters, the deferred rebuild
// [octants]    building, placing and freeing an octant's server objects
// [settings]   library, cell size, octant size, centring, scale, lifecycle
// [areas]      area records and the cell-to-area rule
// [baking]     bake_geometry, the baked light hookup
// [stored]     _set, _get, _get_property_list
// [script]     set_clip and the bound methods

#include "core/message_queue.h"
#include "core/object_type_db.h"
#include "core/print_string.h"
#include "scene/3d/baked_light_instance.h"
#include "scene/3d/light.h"
#include "scene/main/scene_main_loop.h"
#include "scene/resources/material.h"
#include "scene/scene_string_names.h"
#include "scene/resources/surface_tool.h"
#include "servers/physics_server.h"
#include "servers/visual/visual_server_raster.h"
#include "servers/visual_server.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <mutex>
#include <new>
#include <vector>

// The coordinate checks of the cell operations: the long-standing bound of
// 1 << 20 with its own report, then the range a 16-bit key holds (a larger
// value would alias another cell while its octant came from the full value).
// INT_MIN counts as out of bounds without being negated.
#define GRIDMAP_CHECK_COORD(m_v, m_text)                                   \
	do {                                                                   \
		if ((m_v) <= -(1 << 20) || (m_v) >= (1 << 20)) {                   \
			_err_print_error(__FUNCTION__, __FILE__, __LINE__, m_text);    \
			return;                                                        \
		}                                                                  \
		CHECK_COND((m_v) < CELL_COORD_MIN || (m_v) > CELL_COORD_MAX);      \
	} while (0)

#define GRIDMAP_CHECK_COORD_V(m_v, m_text, m_ret)                          \
	do {                                                                   \
		if ((m_v) <= -(1 << 20) || (m_v) >= (1 << 20)) {                   \
			_err_print_error(__FUNCTION__, __FILE__, __LINE__, m_text);    \
			return m_ret;                                                  \
		}                                                                  \
		CHECK_COND_V((m_v) < CELL_COORD_MIN || (m_v) > CELL_COORD_MAX, m_ret); \
	} while (0)

#define GRIDMAP_CHECK_CELL(m_ret)                                                               \
	GRIDMAP_CHECK_COORD_V(p_x, "Index ((p_x<0)?(-(p_x)):(p_x)) out of size (1<<20).", m_ret); \
	GRIDMAP_CHECK_COORD_V(p_y, "Index ((p_y<0)?(-(p_y)):(p_y)) out of size (1<<20).", m_ret); \
	GRIDMAP_CHECK_COORD_V(p_z, "Index ((p_z<0)?(-(p_z)):(p_z)) out of size (1<<20).", m_ret)

namespace {

// Whether a real truncates toward zero to a value a 16-bit field holds.
bool gridmap_fits_int16(double p_v) {
	return std::isfinite(p_v) && p_v > -32769.0 && p_v < 32768.0;
}

} // namespace

// ---------------------------------------------------------------------------
// [cells]
// ---------------------------------------------------------------------------

static_assert(sizeof(GridMap::CellMap::Element) <= GridMapCellAllocator::SLOT_SIZE, "a cell map element fits a slot");
static_assert(sizeof(GridMap::CellSet::Element) <= GridMapCellAllocator::SLOT_SIZE, "a cell set element fits a slot");

static_assert(sizeof(GridMap::OctantMap::Element) <= GridMapRecordAllocator::SLOT_SIZE, "an octant map element fits a slot");
static_assert(sizeof(GridMap::Octant::ItemMap::Element) <= GridMapRecordAllocator::SLOT_SIZE, "an item map element fits a slot");

int GridMap::_area_of(const IndexKey &p_key) const {
	const int x = p_key.x(), y = p_key.y(), z = p_key.z();
	for (const Map<int, Area *>::Element *E = area_map.front(); E; E = E->next()) {
		const Area &a = *E->get();
		if (a.from.x() <= x && x < a.to.x() && a.from.y() <= y && y < a.to.y() && a.from.z() <= z && z < a.to.z()) {
			return E->key();
		}
	}
	return 0;
}

GridMap::OctantKey GridMap::_octant_key_of(int p_x, int p_y, int p_z) const {
	return OctantKey::make(p_x / octant_size, p_y / octant_size, p_z / octant_size, _area_of(IndexKey::make(p_x, p_y, p_z)));
}

GridMap::OctantKey GridMap::_octant_key_of(const IndexKey &p_key, const OctantDivider &p_div) const {
	return OctantKey::make(p_div(p_key.x()), p_div(p_key.y()), p_div(p_key.z()), _area_of(p_key));
}

RID GridMap::_room_of(const OctantKey &p_key) const {
	const Map<int, Area *>::Element *E = area_map.find(p_key.area());
	return E ? E->get()->instance : RID();
}

RID GridMap::_baked_light_rid() const {
	return baked_light_instance ? baked_light_instance->get_baked_light_instance() : RID();
}

void GridMap::set_cell_item(int p_x, int p_y, int p_z, int p_item, int p_orientation) {
	GRIDMAP_CHECK_COORD(p_x, "Index ((p_x<0)?(-(p_x)):(p_x)) out of size (1<<20).");
	GRIDMAP_CHECK_COORD(p_y, "Index ((p_y<0)?(-(p_y)):(p_y)) out of size (1<<20).");
	GRIDMAP_CHECK_COORD(p_z, "Index ((p_z<0)?(-(p_z)):(p_z)) out of size (1<<20).");
	// The cell keeps 16 bits of the item while the octant files it under
	// the full id: a larger id would change at the next rebuild.
	CHECK_COND(p_item > ITEM_MAX);
	// The cell keeps five bits of the turn: 100 would be stored as 4, -1 as
	// 31. Emptying a cell takes no turn.
	if (p_item >= 0) {
		CHECK_INDEX(p_orientation, ORIENTATION_COUNT);
	}

	VisualServer *vs = VisualServer::get_singleton();
	PhysicsServer *ps = PhysicsServer::get_singleton();
	if (!baked_lock && !pending_baked.empty()) {
		pending_baked = Dictionary();
	}

	const IndexKey key = IndexKey::make(p_x, p_y, p_z);
	const OctantKey octantkey = _octant_key_of(p_x, p_y, p_z);
	_make_loaded_objects();
	loaded_fill.reset();

	if (CellMap::Element *C = _cells().find(key)) {
		const int prev_item = C->get().item();
		OctantMap::Element *O = octant_map.find(octantkey);
		CHECK_COND(!O);
		Octant &g = O->get();
		Octant::ItemMap::Element *I = g.items.find(prev_item);
		CHECK_COND(!I);
		CHECK_COND(!I->get().cells.has(key));

		Octant::ItemInstances &ii = I->get();
		ii.cells.erase(key);
		if (ii.cells.empty()) {
			vs->free(ii.multimesh_instance);
			vs->free(ii.multimesh);
			g.items.erase(I);
		}
		if ((g.items.empty() || !baked_lock) && g.baked_mesh.is_valid()) {
			vs->free(g.baked_instance);
			g.baked_instance = RID();
			g.baked_mesh = Ref<Mesh>();
		}
		if (g.items.empty()) {
			if (g.static_body.is_valid()) {
				ps->free(g.static_body);
			}
			if (g.debug_mesh.is_valid()) {
				vs->free(g.debug_mesh);
				vs->free(g.debug_instance);
			}
			octant_map.erase(O);
		} else {
			g.dirty = true;
		}
		cell_map.erase(C);
		_queue_dirty_map();
	}

	if (p_item < 0) {
		return;
	}

	OctantMap::Element *O = octant_map.find(octantkey);
	Octant &g = O ? O->get() : *_octant_create(octantkey);
	Octant::ItemMap::Element *I = g.items.find(p_item);
	Octant::ItemInstances &ii = I ? I->get() : *_item_instances_create(g, octantkey, p_item, _item_parts(p_item));

	ii.cells.insert(key);
	g.dirty = true;
	_queue_dirty_map();

	cell_map.insert(key, Cell::make(p_item, p_orientation));
}

GridMap::Octant *GridMap::_octant_create(const OctantKey &p_key) {
	OctantMap::Element *O = octant_map.insert(p_key, Octant());
	CHECK_COND_V(!O, nullptr);
	Octant *g = &O->get();
	_octant_setup(*g);
	return g;
}

void GridMap::_octant_setup(Octant &g) {
	SceneTree *st = SceneTree::get_singleton();
	if (st && st->is_debugging_collisions_hint()) {
		VisualServer *vs = VisualServer::get_singleton();
		g.debug_mesh = vs->mesh_create();
		g.debug_instance = vs->instance_create();
		vs->instance_set_base(g.debug_instance, g.debug_mesh);
		if (is_inside_world()) {
			vs->instance_set_scenario(g.debug_instance, get_world()->get_scenario());
			vs->instance_set_transform(g.debug_instance, get_global_transform());
		}
	}
}

void GridMap::_octant_make_body(Octant &g) {
	PhysicsServer *ps = PhysicsServer::get_singleton();
	g.static_body = ps->body_create(PhysicsServer::BODY_MODE_STATIC, false);
	ps->body_attach_object_instance_ID(g.static_body, get_instance_ID());
	if (is_inside_world()) {
		ps->body_set_state(g.static_body, PhysicsServer::BODY_STATE_TRANSFORM, get_global_transform());
		ps->body_set_space(g.static_body, get_world()->get_space());
	}
}

void GridMap::_make_item_multimesh(Octant::ItemInstances &ii) const {
	VisualServer *vs = VisualServer::get_singleton();
	ii.multimesh = vs->multimesh_create();
	vs->multimesh_set_mesh(ii.multimesh, ii.mesh.is_valid() ? ii.mesh->get_rid() : RID());
}

void GridMap::_make_item_instance(Octant::ItemInstances &ii) const {
	VisualServer *vs = VisualServer::get_singleton();
	ii.multimesh_instance = vs->instance_create();
	vs->instance_set_base(ii.multimesh_instance, ii.multimesh);
	// A new instance has no baked light: it is set only when there is one.
	const RID baked_light = _baked_light_rid();
	if (baked_light.is_valid()) {
		vs->instance_geometry_set_baked_light(ii.multimesh_instance, baked_light);
	}
}

GridMap::ItemParts GridMap::_item_parts(int p_item) const {
	ItemParts parts;
	if (theme.is_valid() && theme->has_item(p_item)) {
		parts.mesh = theme->get_item_mesh(p_item);
		parts.shape = theme->get_item_shape(p_item);
	}
	return parts;
}

GridMap::Octant::ItemInstances *GridMap::_item_instances_create(Octant &g, const OctantKey &p_key, int p_item, const ItemParts &p_parts, bool p_objects) {
	// Filled in place: a copy would take and drop every reference again.
	Octant::ItemMap::Element *I = g.items.insert(p_item, Octant::ItemInstances());
	CHECK_COND_V(!I, nullptr);
	_item_instances_setup(g, p_key, I->get(), p_parts, p_objects);
	return &I->get();
}

void GridMap::_item_instances_setup(Octant &g, const OctantKey &p_key, Octant::ItemInstances &ii, const ItemParts &p_parts, bool p_objects) {
	VisualServer *vs = VisualServer::get_singleton();
	ii.mesh = p_parts.mesh;
	ii.shape = p_parts.shape;
	if (p_objects) {
		_make_item_multimesh(ii);
		_make_item_instance(ii);
	}
	if (!baked_lock) {
		if (g.baked_instance.is_valid()) {
			vs->free(g.baked_instance);
			g.baked_instance = RID();
		}
		if (g.baked_mesh.is_valid()) {
			g.baked_mesh = Ref<Mesh>();
		}
		if (p_objects && is_inside_world()) {
			vs->instance_set_scenario(ii.multimesh_instance, get_world()->get_scenario());
			vs->instance_set_transform(ii.multimesh_instance, get_global_transform());
			if (p_key.area() != 0) {
				vs->instance_set_room(ii.multimesh_instance, _room_of(p_key));
			}
		}
	}
}

int GridMap::get_cell_item(int p_x, int p_y, int p_z) const {
	GRIDMAP_CHECK_CELL(INVALID_CELL_ITEM);
	const CellMap::Element *C = _cells().find(IndexKey::make(p_x, p_y, p_z));
	return C ? C->get().item() : int(INVALID_CELL_ITEM);
}

int GridMap::get_cell_item_orientation(int p_x, int p_y, int p_z) const {
	GRIDMAP_CHECK_CELL(-1);
	const CellMap::Element *C = _cells().find(IndexKey::make(p_x, p_y, p_z));
	return C ? C->get().orientation() : -1;
}

void GridMap::_queue_dirty_map() {
	if (awaiting_update || !is_inside_world()) {
		return;
	}
	// A full queue refuses and reports; the flag stays set all the same, and
	// the next world entry rebuilds what is dirty.
	MessageQueue::get_singleton()->push_call(this, "_update_dirty_map_callback");
	awaiting_update = true;
}

namespace {

// The largest buffers a load and a rebuild fill, kept from one for the next
// (a level freed and another loaded): fresh pages for them cost more than
// the writes. Held at most at the size of the largest: 4 bytes a cell for
// the order of a load's cells and 4 for each cell's record while it loads
// (16 or 20, with a bit for each cell of their box, for cells grouped out
// of key order), 8 or 16 a cell for sorting stored cells out of key order,
// 24 bytes for each item record it kept, 16 for each it met and 16 for each
// slot of its record table (two to four a record), and 16 bytes a cell a
// rebuild gathers, beside the slots the slot pool keeps.
template <class T>
class GridMapSpare {
	std::mutex lock;
	std::vector<T> spare;

public:
	// An empty vector, with the capacity given back last.
	void take(std::vector<T> &r_vector) {
		std::lock_guard<std::mutex> guard(lock);
		r_vector.swap(spare);
		r_vector.clear();
	}
	// A vector of p_size elements, with the capacity given back last, for a
	// caller that writes each element before it reads it: those the last
	// holder left are not cleared (fresh ones are).
	void take_sized(std::vector<T> &r_vector, size_t p_size) {
		std::lock_guard<std::mutex> guard(lock);
		r_vector.swap(spare);
		r_vector.resize(p_size);
	}
	void give_back(std::vector<T> &p_vector) {
		std::lock_guard<std::mutex> guard(lock);
		if (p_vector.capacity() > spare.capacity()) {
			p_vector.swap(spare);
		}
	}
};

template <class T>
GridMapSpare<T> &gridmap_spare() {
	// Never destroyed: a grid map freed during exit still finds it.
	static GridMapSpare<T> *spare = new GridMapSpare<T>;
	return *spare;
}

// A vector taken from the spare for one scope: empty, or of p_size
// elements that the holder writes before reading (see take_sized).
template <class T>
struct GridMapSpareLease {
	std::vector<T> vector;
	GridMapSpareLease() { gridmap_spare<T>().take(vector); }
	explicit GridMapSpareLease(size_t p_size) { gridmap_spare<T>().take_sized(vector, p_size); }
	~GridMapSpareLease() { gridmap_spare<T>().give_back(vector); }
};

// The least and greatest cell coordinates of cells whose boxes are one box
// moved by each cell's origin: as the origin grows with each coordinate
// (the cell size is above 0), the corners of those two cells' boxes are the
// bounds, the same floats a merge of every cell's box gives.
struct GridMapCoordSpan {
	int x0 = GridMap::CELL_COORD_MAX, y0 = GridMap::CELL_COORD_MAX, z0 = GridMap::CELL_COORD_MAX;
	int x1 = GridMap::CELL_COORD_MIN, y1 = GridMap::CELL_COORD_MIN, z1 = GridMap::CELL_COORD_MIN;

	_FORCE_INLINE_ void grow(int p_x, int p_y, int p_z) {
		grow_x(p_x);
		grow_yz(p_y, p_z);
	}
	_FORCE_INLINE_ void grow_x(int p_x) {
		x0 = MIN(x0, p_x);
		x1 = MAX(x1, p_x);
	}
	_FORCE_INLINE_ void grow_yz(int p_y, int p_z) {
		y0 = MIN(y0, p_y);
		z0 = MIN(z0, p_z);
		y1 = MAX(y1, p_y);
		z1 = MAX(z1, p_z);
	}
};

// The origins of cells p_index[0 .. p_count - 1] (in key order) into the
// transforms from p_xforms on, and their coordinates into the span: each
// axis's origin is the coordinate times the cell size plus the offset,
// worked out for y and z only where the row (the key above x) changes.
// Kept apart from the fill's other state, so that the loop holds its own in
// registers.
struct GridMapOriginFill {
	const float size;
	const float ofs_x, ofs_y, ofs_z;
	GridMapCoordSpan span;
	uint64_t row = ~uint64_t(0);
	float origin_y = 0, origin_z = 0;

	GridMapOriginFill(float p_size, float p_ofs_x, float p_ofs_y, float p_ofs_z)
	    : size(p_size), ofs_x(p_ofs_x), ofs_y(p_ofs_y), ofs_z(p_ofs_z) {}

	template <class CellAt>
	_FORCE_INLINE_ void fill(const CellAt &p_cell_at, const int *p_index, int p_count, Transform *p_xforms) {
		GridMapCoordSpan s = span;
		uint64_t r = row;
		float oy = origin_y, oz = origin_z;
		const float sz = size, ox = ofs_x;
		for (int j = 0; j < p_count; j++, p_xforms++) {
			const uint64_t key = p_cell_at(p_index[j]).key.key;
			if ((key >> 16) != r) {
				r = key >> 16;
				const int y = int16_t(uint16_t(key >> 16)), z = int16_t(uint16_t(key >> 32));
				s.grow_yz(y, z);
				oy = y * sz + ofs_y;
				oz = z * sz + ofs_z;
			}
			const int x = int16_t(uint16_t(key));
			s.grow_x(x);
			p_xforms->origin = Vector3(x * sz + ox, oy, oz);
		}
		span = s;
		row = r;
		origin_y = oy;
		origin_z = oz;
	}
};

} // namespace

struct GridMap::LoadedRecord {
	const LoadedCells *owner;
	int begin;      // into owner->order
	int count;      // cells
	uint32_t turns; // bit i: a cell has orientation i
};

struct GridMap::LoadedCells {
	// The cells, each key once: the stored words as read (shared, not
	// copied; three words a cell, the cell word unchecked) or, where sorted
	// is not empty, a sorted copy. In key order unless key_ordered is
	// false: stored words out of key order, grouped by record without
	// sorting them (see GridMapDenseGrouping), which the cell map sorts
	// when it is first filed.
	DVector<int> words;
	std::vector<CellEntry> sorted;
	int count = 0;
	bool key_ordered = true;
	// The cells' indices grouped by item record: each record's cells
	// side by side in key order, the records in the order of the rebuild's
	// walk (octant by octant in key order, item by item within one).
	std::vector<int> order;
	// By record (LoadedFill::walk lists them in the rebuild's order).
	std::vector<LoadedRecord> records;
	// Each coordinate's least and greatest value among the cells and the
	// items they hold, ascending (or a wider span and more items: those of
	// stored cells before repeats were dropped); known once bounded.
	struct Bounds {
		int x_lo = 0, x_hi = 0, y_lo = 0, y_hi = 0, z_lo = 0, z_hi = 0;
		std::vector<int> items;
	};
	Bounds bounds;
	bool bounded = false;
	~LoadedCells();

	// Calls p_visit with a function that gives the i-th cell.
	template <class Visit>
	void visit(const Visit &p_visit) const {
		if (!sorted.empty()) {
			const CellEntry *const cells = sorted.data();
			p_visit([cells](int i) { return cells[i]; });
		} else {
			DVector<int>::Read r = words.read();
			const int *const stored = r.ptr();
			p_visit([stored](int i) { return _stored_cell(stored, i); });
		}
	}
};

GridMap::LoadedCells::~LoadedCells() {
	gridmap_spare<int>().give_back(order);
	gridmap_spare<LoadedRecord>().give_back(records);
}

// The records of a load, for the rebuild that follows it.
struct GridMap::LoadedFill {
	// Each octant's item records, octant by octant in key order and within
	// one in item order.
	std::vector<int> walk;
	// Whether an item instance may have been given a transform since the
	// load made it (else each stands at the identity).
	bool placed = false;
	// The records' multimeshes and instances are not made yet: a load
	// outside the world leaves them to the rebuild that fills them, which
	// makes each multimesh just before it fills it and the instance just
	// after (one pass over each record's server objects instead of two,
	// and no instance to queue for an update while its multimesh fills).
	bool objects_pending = false;
};

void GridMap::_make_loaded_objects() const {
	if (!loaded_fill || !loaded_fill->objects_pending) {
		return;
	}
	loaded_fill->objects_pending = false;
	for (OctantMap::Element *O = octant_map.front(); O; O = O->next()) {
		for (Octant::ItemMap::Element *I = O->get().items.front(); I; I = I->next()) {
			Octant::ItemInstances &ii = I->get();
			if (!ii.multimesh.is_valid()) {
				_make_item_multimesh(ii);
				_make_item_instance(ii);
			}
		}
	}
}

const GridMap::OctantMap &GridMap::get_octant_map() const {
	_make_loaded_objects();
	return octant_map;
}

void GridMap::ItemCells::defer(const LoadedRecord *p_record) {
	_file();
	if (!set.empty() || p_record->count <= 0) {
		return;
	}
	pending = p_record;
}

int GridMap::ItemCells::size() const {
	return pending ? pending->count : set.size();
}

void GridMap::ItemCells::_file() const {
	if (!pending) {
		return;
	}
	const LoadedRecord record = *pending;
	pending = nullptr;
	const LoadedCells &loaded = *record.owner;
	bool filed = false;
	loaded.visit([&](const auto &p_cell_at) {
		const int *const cells = loaded.order.data() + record.begin;
		filed = set.build_from_ascending(record.count, [&p_cell_at, cells](int i) { return p_cell_at(cells[i]).key; });
	});
	if (!filed) {
		PRINT_ERROR("Out of memory while filing a grid map's cells; the octant's cell set is left empty.");
	}
}

struct GridMap::UpdateGather {
	~UpdateGather() { gridmap_spare<CellEntry>().give_back(found); }

	// One per item of a dirty octant, octant by octant in key order and
	// within one in item order.
	struct Entry {
		const Octant::ItemInstances *ii = nullptr;
		int item = 0;
		const CellSet::Element *next = nullptr; // the set's next key to meet
		int begin = 0;                          // into found
		int count = 0;                          // found so far
		bool broken = false;                    // the walk met keys out of step with the set
	};
	bool used = false;
	std::vector<Entry> entries;
	std::vector<CellEntry> found; // each entry's cells side by side
	// Each octant's first entry and entry count, in key order.
	struct OctantEntries {
		uint64_t key;
		int first;
		int count;
	};
	std::vector<OctantEntries> octants;

	void add_octant(uint64_t p_key, int p_first, int p_count) { octants.push_back({ p_key, p_first, p_count }); }
	const OctantEntries *find_octant(uint64_t p_key) const {
		const auto O = std::lower_bound(octants.begin(), octants.end(), p_key, [](const OctantEntries &o, uint64_t k) { return o.key < k; });
		return O != octants.end() && O->key == p_key ? &*O : nullptr;
	}
};

void GridMap::_update_octants_now() {
	if (loaded_fill) {
		_update_loaded_octants(nullptr);
	} else {
		UpdateGather gather;
		_gather_dirty_cells(gather);
		for (OctantMap::Element *E = octant_map.front(); E; E = E->next()) {
			_octant_update(E, &gather);
		}
	}
	awaiting_update = false;
}

void GridMap::_update_dirty_map_callback() {
	if (!awaiting_update) {
		return;
	}
	_update_octants_now();
}

// ---------------------------------------------------------------------------
// [octants]
// ---------------------------------------------------------------------------

Vector3 GridMap::_cell_origin(const IndexKey &p_key) const {
	const float half = cell_size * 0.5f;
	return Vector3(p_key.x() * cell_size + (center_x ? half : 0), p_key.y() * cell_size + (center_y ? half : 0), p_key.z() * cell_size + (center_z ? half : 0));
}

bool GridMap::_cell_is_clipped(const IndexKey &p_key) const {
	if (!clip) {
		return false;
	}
	const float coord = clip_axis == Vector3::AXIS_X ? p_key.x() : clip_axis == Vector3::AXIS_Y ? p_key.y() : p_key.z();
	return (clip_above && coord > clip_floor) || (!clip_above && coord < clip_floor);
}

Transform GridMap::_cell_transform(const IndexKey &p_key, const Cell &p_cell) const {
	Transform xform;
	xform.origin = _cell_origin(p_key);
	if (_cell_is_clipped(p_key)) {
		xform.basis = Matrix3(0, 0, 0, 0, 0, 0, 0, 0, 0);
		return xform;
	}
	xform.basis.set_orthogonal_index(p_cell.orientation());
	xform.basis.scale(Vector3(cell_scale, cell_scale, cell_scale));
	return xform;
}

Transform GridMap::_baked_placement(const OctantKey &p_key) const {
	Transform xform = get_global_transform();
	const Vector3 ofs = Vector3(p_key.x(), p_key.y(), p_key.z()) * (octant_size * cell_size);
	xform.origin += xform.basis.xform(ofs);
	return xform;
}

void GridMap::_gather_dirty_cells(UpdateGather &r_gather) const {
	r_gather.used = false;
	int64_t dirty_cells = 0;
	int dirty_items = 0;
	for (const OctantMap::Element *O = octant_map.front(); O; O = O->next()) {
		if (!O->get().dirty) {
			continue;
		}
		for (const Octant::ItemMap::Element *I = O->get().items.front(); I; I = I->next()) {
			dirty_cells += I->get().cells.size();
			dirty_items++;
		}
	}
	// Below a quarter of the cells the searches of the dirty octants cost
	// less than a walk of every cell.
	if (dirty_cells == 0 || dirty_cells * 4 < int64_t(_cell_count())) {
		return;
	}
	r_gather.entries.reserve(dirty_items);
	r_gather.octants.reserve(octant_map.size());
	gridmap_spare<CellEntry>().take(r_gather.found);
	r_gather.found.resize(size_t(dirty_cells));
	int begin = 0;
	for (const OctantMap::Element *O = octant_map.front(); O; O = O->next()) {
		if (!O->get().dirty) {
			continue;
		}
		r_gather.add_octant(O->key().key, int(r_gather.entries.size()), O->get().items.size());
		for (const Octant::ItemMap::Element *I = O->get().items.front(); I; I = I->next()) {
			UpdateGather::Entry e;
			e.ii = &I->get();
			e.item = I->key();
			e.next = I->get().cells.front();
			e.begin = begin;
			begin += I->get().cells.size();
			r_gather.entries.push_back(e);
		}
	}
	// The entries last met, by octant and item: a row of cells along x
	// meets each octant of the row again at the next row.
	struct Met {
		uint64_t octant = 0;
		int item = -1;
		int entry = -1; // -1: no dirty octant holds that item
	};
	Met met[64];
	const OctantDivider div(octant_size);
	for (const CellMap::Element *C = _cells().front(); C; C = C->next()) {
		const int item = C->get().item();
		const OctantKey ok = _octant_key_of(C->key(), div);
		Met &m = met[((ok.key + uint64_t(item)) * 0x9E3779B97F4A7C15ull) >> 58];
		if (m.item != item || m.octant != ok.key) {
			m.octant = ok.key;
			m.item = item;
			m.entry = -1;
			if (const UpdateGather::OctantEntries *O = r_gather.find_octant(ok.key)) {
				for (int i = O->first; i < O->first + O->count; i++) {
					if (r_gather.entries[i].item == item) {
						m.entry = i;
						break;
					}
				}
			}
		}
		if (m.entry < 0) {
			continue;
		}
		UpdateGather::Entry &e = r_gather.entries[m.entry];
		if (e.broken) {
			continue;
		}
		if (!e.next || !(e.next->get() == C->key())) {
			e.broken = true;
			continue;
		}
		CellEntry &f = r_gather.found[size_t(e.begin + e.count)];
		f.key = C->key();
		f.cell = C->get();
		e.count++;
		e.next = e.next->next();
	}
	r_gather.used = true;
}

void GridMap::_octant_update(const OctantKey &p_key) {
	CHECK_COND(!octant_map.has(p_key));
	_octant_update(octant_map.find(p_key), nullptr);
}

void GridMap::_octant_update(OctantMap::Element *p_octant, const UpdateGather *p_gather) {
	Octant &g = p_octant->get();
	if (!g.dirty) {
		return;
	}
	VisualServer *vs = VisualServer::get_singleton();
	PhysicsServer *ps = PhysicsServer::get_singleton();
	_octant_begin_update(g);
	DVector<Vector3> outline;
	std::vector<CellEntry> searched;

	// This octant's gathered entries, in item order.
	int gathered = 0, gathered_end = 0;
	if (p_gather && p_gather->used) {
		if (const UpdateGather::OctantEntries *G = p_gather->find_octant(p_octant->key().key)) {
			gathered = G->first;
			gathered_end = G->first + G->count;
		}
	}

	for (Octant::ItemMap::Element *E = g.items.front(); E; E = E->next()) {
		Octant::ItemInstances &ii = E->get();
		const CellEntry *found = nullptr;
		int found_count = 0;
		const UpdateGather::Entry *ge = gathered < gathered_end ? &p_gather->entries[gathered] : nullptr;
		if (ge && ge->ii == &ii) {
			gathered++;
		} else {
			ge = nullptr;
		}
		if (ge && !ge->broken && ge->count == ii.cells.size()) {
			// Every key of the set met in the walk, in the set's order: the
			// cells a search of each key finds.
			found = p_gather->found.data() + ge->begin;
			found_count = ge->count;
		} else {
			// Only the cells that are found get an instance, so no instance
			// at the end is left with a stale transform.
			searched.clear();
			searched.reserve(ii.cells.size());
			const CellMap::Element *last = nullptr;
			for (CellSet::Element *F = ii.cells.front(); F; F = F->next()) {
				// A run of cells along x is a run in the cell map too: the
				// next element after the last one found is tried before a
				// search.
				const CellMap::Element *C = last ? last->next() : nullptr;
				if (!C || !(C->key() == F->get())) {
					C = _cells().find(F->get());
				}
				CHECK_CONTINUE(!C);
				searched.push_back({ C->key(), C->get() });
				last = C;
			}
			found = searched.data();
			found_count = int(searched.size());
		}
		// The instances go to the server as MultiMesh would send them, with
		// its bound on the count.
		const RID multimesh = ii.multimesh;
		if (found_count > MultiMesh::MAX_INSTANCES) {
			_err_print_error(__FUNCTION__, __FILE__, __LINE__, "Condition ' p_count < 0 || p_count > MAX_INSTANCES ' is true.");
		} else {
			vs->multimesh_set_instance_count(multimesh, found_count);
		}
		const AABB mesh_aabb = ii.mesh.is_valid() ? ii.mesh->get_aabb() : AABB();
		// A cell's basis depends only on its orientation (or the clip), and
		// its box is the mesh box turned by that basis, then moved by the
		// cell's origin: basis and turned box are made once per basis, and
		// the boxes are merged as corners, their extent taken once at the
		// end. An orientation past the table is reported at each cell, so
		// its transform is made (and the report given) each time.
		struct TurnedBox {
			Matrix3 basis;
			Vector3 from, to;
		};
		// By orientation, the last for a clipped cell; each made when first
		// needed (bit i of `made`).
		alignas(TurnedBox) unsigned char turned_storage[sizeof(TurnedBox) * 33];
		TurnedBox *const turned = reinterpret_cast<TurnedBox *>(turned_storage);
		uint64_t made = 0;
		// The cells go in chunks: first each cell's transform and box, in
		// plain arithmetic, then the server calls of the chunk, across which
		// little more than the transforms' place stays live (a float held
		// across a call lives on the stack).
		enum {
			CHUNK = 64,
		};
		// Each filled before it is read.
		alignas(Transform) unsigned char xforms_storage[sizeof(Transform) * CHUNK];
		Transform *const xforms = reinterpret_cast<Transform *>(xforms_storage);
		const float size = cell_size;
		const float half = size * 0.5f;
		const float ofs_x = center_x ? half : 0, ofs_y = center_y ? half : 0, ofs_z = center_z ? half : 0;
		const bool clipping = clip;
		const bool shaped = ii.shape.is_valid();
		const RID shape_rid = shaped ? ii.shape->get_rid() : RID();
		const bool outlined = shaped && g.debug_mesh.is_valid();
		const RID body = g.static_body;
		const Color white(1, 1, 1, 1);
		// The first cell's corners replace these in the first MIN and MAX.
		const float inf = std::numeric_limits<float>::infinity();
		Vector3 from(inf, inf, inf), to(-inf, -inf, -inf);
		for (int base = 0; base < found_count; base += CHUNK) {
			const int chunk = MIN(int(CHUNK), found_count - base);
			const CellEntry *const cells = found + base;
			// Each cell's basis: made (and reported, for an orientation
			// past the table) where it is not known yet.
			unsigned char turns[CHUNK];
			bool one_turn = true;
			const auto make_turn = [&](const Transform &p_xform, int p_turn) {
				const AABB box = Transform(p_xform.basis, Vector3()).xform(mesh_aabb);
				new (&turned[p_turn]) TurnedBox{ p_xform.basis, box.pos, box.pos + box.size };
				made |= uint64_t(1) << p_turn;
			};
			// Without a clip a cell's turn is its orientation: the chunk's
			// orientations are gathered first, then each basis not known yet
			// is made from the first cell of that orientation. A clip, or an
			// orientation past the table (reported at each of its cells),
			// takes the walk cell by cell.
			uint32_t seen = 0;
			if (!clipping) {
				for (int j = 0; j < chunk; j++) {
					const int orientation = cells[j].cell.orientation();
					turns[j] = (unsigned char)orientation;
					seen |= uint32_t(1) << orientation;
				}
			}
			if (!clipping && !(seen >> 24)) {
				one_turn = !(seen & (seen - 1));
				for (uint32_t left = seen & ~uint32_t(made); left; left &= left - 1) {
					const int turn = __builtin_ctz(left);
					int j = 0;
					while (turns[j] != turn) {
						j++;
					}
					make_turn(_cell_transform(cells[j].key, cells[j].cell), turn);
				}
			} else {
				for (int j = 0; j < chunk; j++) {
					const int orientation = cells[j].cell.orientation();
					const int turn = clipping && _cell_is_clipped(cells[j].key) ? 32 : orientation;
					turns[j] = (unsigned char)turn;
					one_turn &= turn == turns[0];
					if (!((made >> turn) & 1) || orientation >= 24) {
						const Transform xform = _cell_transform(cells[j].key, cells[j].cell);
						if (!((made >> turn) & 1)) {
							make_turn(xform, turn);
						}
					}
				}
			}
			if (one_turn) {
				// Every cell's box is the same box moved by its origin: the
				// chunk's bounds come from its coordinate span.
				const TurnedBox &t = turned[turns[0]];
				GridMapCoordSpan span;
				for (int j = 0; j < chunk; j++) {
					const IndexKey key = cells[j].key;
					const int x = key.x(), y = key.y(), z = key.z();
					new (&xforms[j]) Transform(t.basis, Vector3(x * size + ofs_x, y * size + ofs_y, z * size + ofs_z));
					span.grow(x, y, z);
				}
				const Vector3 cell_from = Vector3(span.x0 * size + ofs_x, span.y0 * size + ofs_y, span.z0 * size + ofs_z) + t.from;
				const Vector3 cell_to = Vector3(span.x1 * size + ofs_x, span.y1 * size + ofs_y, span.z1 * size + ofs_z) + t.to;
				from = Vector3(MIN(from.x, cell_from.x), MIN(from.y, cell_from.y), MIN(from.z, cell_from.z));
				to = Vector3(MAX(to.x, cell_to.x), MAX(to.y, cell_to.y), MAX(to.z, cell_to.z));
			}
			// No call in here: the bounds stay in registers.
			for (int j = 0; !one_turn && j < chunk; j++) {
				const IndexKey key = cells[j].key;
				const Vector3 origin(key.x() * size + ofs_x, key.y() * size + ofs_y, key.z() * size + ofs_z);
				const TurnedBox &t = turned[turns[j]];
				new (&xforms[j]) Transform(t.basis, origin);
				const Vector3 cell_from = origin + t.from;
				const Vector3 cell_to = origin + t.to;
				from = Vector3(MIN(from.x, cell_from.x), MIN(from.y, cell_from.y), MIN(from.z, cell_from.z));
				to = Vector3(MAX(to.x, cell_to.x), MAX(to.y, cell_to.y), MAX(to.z, cell_to.z));
			}
			for (int j = 0; j < chunk; j++) {
				vs->multimesh_instance_set_transform(multimesh, base + j, xforms[j]);
				vs->multimesh_instance_set_color(multimesh, base + j, white);
				// A clipped cell's zero basis hides its instance; its shape
				// is left out, since no body can collide with (or invert) a
				// shape of no volume.
				if (shaped && turns[j] != 32) {
					ps->body_add_shape(body, shape_rid, xforms[j]);
					if (outlined) {
						ii.shape->add_vertices_to_array(outline, xforms[j]);
					}
				}
			}
		}
		vs->multimesh_set_aabb(multimesh, found_count ? AABB(from, to - from) : AABB());
	}
	_octant_end_update(g, outline);
}

void GridMap::_octant_begin_update(Octant &g) {
	if (g.static_body.is_valid()) {
		PhysicsServer::get_singleton()->body_clear_shapes(g.static_body);
	} else {
		for (const Octant::ItemMap::Element *E = g.items.front(); E; E = E->next()) {
			if (E->get().shape.is_valid()) {
				_octant_make_body(g);
				break;
			}
		}
	}
	if (g.debug_mesh.is_valid()) {
		VisualServer::get_singleton()->mesh_clear(g.debug_mesh);
	}
}

void GridMap::_octant_end_update(Octant &g, const DVector<Vector3> &p_outline) {
	if (p_outline.size()) {
		VisualServer *vs = VisualServer::get_singleton();
		Array arr;
		arr.resize(VisualServer::ARRAY_MAX);
		arr[VisualServer::ARRAY_VERTEX] = p_outline;
		vs->mesh_add_surface(g.debug_mesh, VisualServer::PRIMITIVE_LINES, arr, Array(), false);
		SceneTree *st = SceneTree::get_singleton();
		if (st) {
			Ref<Material> m = st->get_debug_collision_material();
			vs->mesh_surface_set_material(g.debug_mesh, 0, m.is_valid() ? m->get_rid() : RID(), false);
		}
	}
	g.dirty = false;
}

void GridMap::_update_loaded_octants(const WorldPlacement *p_placement) {
	const std::unique_ptr<LoadedFill> fill = std::move(loaded_fill);
	loaded_cells->visit([&](const auto &p_cell_at) { _fill_loaded_octants(*fill, p_placement, p_cell_at); });
}

// Each record's cells are read straight from the loaded cells, through the
// order that groups them (key order within the record): each instance gets the index, transform
// and colour, the record the bounds (the least and greatest corner over its
// cells) and the body the shapes that a rebuild from the record's cell set
// gives.
template <class CellAt>
void GridMap::_fill_loaded_octants(const LoadedFill &p_fill, const WorldPlacement *p_placement, const CellAt &p_cell_at) {
	const LoadedCells &loaded = *loaded_cells;
	VisualServer *vs = VisualServer::get_singleton();
	PhysicsServer *ps = PhysicsServer::get_singleton();
	// A cell's basis depends only on its orientation (or the clip), and its
	// box is the mesh box turned by that basis, then moved by the cell's
	// origin: by item, the basis and turned box of each orientation (the
	// last for a clipped cell), each made when first needed (bit i of made).
	struct TurnedBox {
		Matrix3 basis;
		Vector3 from, to;
	};
	struct Turns {
		int item;
		AABB mesh_aabb;
		uint64_t made;
		TurnedBox turned[33];
	};
	std::vector<std::unique_ptr<Turns>> turn_tables;
	// The tables last used, by item, in front of the list: a level's few
	// kinds side by side take turns record by record.
	Turns *recent_turns[16] = {};
	const float size = cell_size;
	const float half = size * 0.5f;
	const float ofs_x = center_x ? half : 0, ofs_y = center_y ? half : 0, ofs_z = center_z ? half : 0;
	const bool clipping = clip;
	const Color white(1, 1, 1, 1);
	const float inf = std::numeric_limits<float>::infinity();
	// The cells of a record go to the server in chunks: first each cell's
	// transform and the bounds, in plain arithmetic, then one call for the
	// chunk where the server is the raster server itself (it finds the
	// multimesh once, not twice a cell), else the calls one by one.
	enum {
		CHUNK = 64,
	};
	// Each filled before it is read.
	alignas(Transform) unsigned char xforms_storage[sizeof(Transform) * CHUNK];
	Transform *const xforms = reinterpret_cast<Transform *>(xforms_storage);
	VisualServerRaster *const raster = dynamic_cast<VisualServerRaster *>(vs);
	// Sends the r_queued transforms of the chunk as instances r_sent on,
	// and counts them sent.
	const auto send_chunk = [&](RID p_multimesh, int &r_sent, int &r_queued) {
		if (raster) {
			raster->multimesh_instances_set(p_multimesh, r_sent, xforms, r_queued, white);
		} else {
			for (int j = 0; j < r_queued; j++) {
				vs->multimesh_instance_set_transform(p_multimesh, r_sent + j, xforms[j]);
				vs->multimesh_instance_set_color(p_multimesh, r_sent + j, white);
			}
		}
		r_sent += r_queued;
		r_queued = 0;
	};
	// The basis the first chunk_ready slots of the chunk hold (null: none):
	// a record of one turn then writes only each cell's origin, and the
	// basis into the slots it is the first to use, so that records of a few
	// cells whose items alternate do not each write the chunk.
	const Matrix3 *chunk_basis = nullptr;
	int chunk_ready = 0;

	size_t walk = 0;
	for (OctantMap::Element *O = octant_map.front(); O; O = O->next()) {
		// The body is placed before the rebuild fills it, the item
		// instances once their multimeshes are filled: a base changed after
		// its instance entered the scenario would queue the instance again.
		const bool enter_items = p_placement && _octant_enter_world_first(O, *p_placement);
		Octant &g = O->get();
		if (!g.dirty) {
			walk += size_t(g.items.size());
			for (Octant::ItemMap::Element *I = g.items.front(); I; I = I->next()) {
				if (!I->get().multimesh.is_valid()) {
					_make_item_multimesh(I->get());
					_make_item_instance(I->get());
				}
			}
			if (enter_items) {
				_octant_enter_world_items(O, *p_placement, !p_fill.placed);
			}
			continue;
		}
		_octant_begin_update(g);
		DVector<Vector3> outline;
		// Each item instance enters as soon as it is made and filled, while
		// the server's records of it are still at hand, instead of in a
		// walk of them all after the octant's last.
		ItemsEntry entry;
		if (enter_items) {
			entry = _octant_items_entry(O, *p_placement, !p_fill.placed);
		}
		for (Octant::ItemMap::Element *I = g.items.front(); I; I = I->next()) {
			const LoadedRecord &record = loaded.records[size_t(p_fill.walk[walk++])];
			const int *const record_cells = loaded.order.data() + record.begin;
			Octant::ItemInstances &ii = I->get();
			const bool fresh = !ii.multimesh.is_valid();
			if (fresh) {
				_make_item_multimesh(ii);
			}
			const RID multimesh = ii.multimesh;
			// The instances go to the server as MultiMesh would send them,
			// with its bound on the count.
			if (record.count > MultiMesh::MAX_INSTANCES) {
				_err_print_error(__FUNCTION__, __FILE__, __LINE__, "Condition ' p_count < 0 || p_count > MAX_INSTANCES ' is true.");
			} else {
				vs->multimesh_set_instance_count(multimesh, record.count);
			}
			const int item = I->key();
			Turns *&recent = recent_turns[item & 15];
			if (!recent || recent->item != item) {
				auto T = std::find_if(turn_tables.begin(), turn_tables.end(), [item](const std::unique_ptr<Turns> &t) { return t->item == item; });
				if (T == turn_tables.end()) {
					turn_tables.emplace_back(new Turns);
					Turns &t = *turn_tables.back();
					t.item = item;
					t.mesh_aabb = ii.mesh.is_valid() ? ii.mesh->get_aabb() : AABB();
					t.made = 0;
					recent = &t;
				} else {
					recent = T->get();
				}
			}
			Turns &t = *recent;
			Vector3 from(inf, inf, inf), to(-inf, -inf, -inf);
			int sent = 0, queued = 0;
			const auto make_turn = [&](const Transform &p_xform, int p_turn) {
				const AABB box = Transform(p_xform.basis, Vector3()).xform(t.mesh_aabb);
				new (&t.turned[p_turn]) TurnedBox{ p_xform.basis, box.pos, box.pos + box.size };
				t.made |= uint64_t(1) << p_turn;
			};
			if (!clipping && !(record.turns >> 24) && !(record.turns & (record.turns - 1))) {
				// One turn, in the table: the basis depends on nothing else
				// without a clip, and every cell's box is the same box moved
				// by its origin (see GridMapCoordSpan).
				const int turn = __builtin_ctz(record.turns);
				if (!((t.made >> turn) & 1)) {
					make_turn(_cell_transform(IndexKey(), Cell::make(item, turn)), turn);
				}
				const TurnedBox &b = t.turned[turn];
				// Bit for bit: the kinds' unturned cells share one basis.
				if (!chunk_basis || memcmp(chunk_basis, &b.basis, sizeof(Matrix3)) != 0) {
					chunk_basis = &b.basis;
					chunk_ready = 0;
				}
				GridMapOriginFill origins(size, ofs_x, ofs_y, ofs_z);
				const GridMapCoordSpan &span = origins.span;
				for (int j = 0; j < record.count;) {
					const int n = MIN(record.count - j, int(CHUNK) - queued);
					for (; chunk_ready < queued + n; chunk_ready++) {
						new (&xforms[chunk_ready]) Transform(b.basis, Vector3());
					}
					origins.fill(p_cell_at, record_cells + j, n, xforms + queued);
					j += n;
					queued += n;
					if (queued == CHUNK) {
						send_chunk(multimesh, sent, queued);
					}
				}
				send_chunk(multimesh, sent, queued);
				if (sent) {
					from = Vector3(span.x0 * size + ofs_x, span.y0 * size + ofs_y, span.z0 * size + ofs_z) + b.from;
					to = Vector3(span.x1 * size + ofs_x, span.y1 * size + ofs_y, span.z1 * size + ofs_z) + b.to;
				}
			} else {
				chunk_basis = nullptr;
				for (int j = 0; j < record.count; j++) {
					const CellEntry c = p_cell_at(record_cells[j]);
					const int orientation = c.cell.orientation();
					// A clipped cell takes the last turn. An orientation
					// past the table is reported at each of its cells,
					// so its transform is made (and the report given)
					// each time.
					const int turn = clipping && _cell_is_clipped(c.key) ? 32 : orientation;
					if (!((t.made >> turn) & 1) || orientation >= 24) {
						const Transform xform = _cell_transform(c.key, c.cell);
						if (!((t.made >> turn) & 1)) {
							make_turn(xform, turn);
						}
					}
					const TurnedBox &b = t.turned[turn];
					const IndexKey key = c.key;
					const Vector3 origin(key.x() * size + ofs_x, key.y() * size + ofs_y, key.z() * size + ofs_z);
					new (&xforms[queued++]) Transform(b.basis, origin);
					const Vector3 cell_from = origin + b.from;
					const Vector3 cell_to = origin + b.to;
					from = Vector3(MIN(from.x, cell_from.x), MIN(from.y, cell_from.y), MIN(from.z, cell_from.z));
					to = Vector3(MAX(to.x, cell_to.x), MAX(to.y, cell_to.y), MAX(to.z, cell_to.z));
					if (queued == CHUNK) {
						send_chunk(multimesh, sent, queued);
					}
				}
				send_chunk(multimesh, sent, queued);
			}
			vs->multimesh_set_aabb(multimesh, sent ? AABB(from, to - from) : AABB());
			if (fresh) {
				_make_item_instance(ii);
			}
			if (enter_items) {
				_item_instance_enter_world(ii, *p_placement, entry);
			}
			if (!ii.shape.is_valid()) {
				continue;
			}
			// A clipped cell's zero basis hides its instance; its shape is
			// left out, since no body can collide with (or invert) a shape
			// of no volume.
			const RID shape_rid = ii.shape->get_rid();
			const bool outlined = g.debug_mesh.is_valid();
			for (int j = 0; j < record.count; j++) {
				const CellEntry c = p_cell_at(record_cells[j]);
				if (clipping && _cell_is_clipped(c.key)) {
					continue;
				}
				const IndexKey key = c.key;
				const Transform xform(t.turned[c.cell.orientation()].basis, Vector3(key.x() * size + ofs_x, key.y() * size + ofs_y, key.z() * size + ofs_z));
				ps->body_add_shape(g.static_body, shape_rid, xform);
				if (outlined) {
					ii.shape->add_vertices_to_array(outline, xform);
				}
			}
		}
		_octant_end_update(g, outline);
	}
}

void GridMap::_world_placement(WorldPlacement &r_placement) const {
	r_placement.global = get_global_transform();
	r_placement.global_is_identity = r_placement.global == Transform();
	r_placement.global_state = r_placement.global;
	const Ref<World> world = get_world();
	r_placement.scenario = world.is_valid() ? world->get_scenario() : RID();
	r_placement.space = world.is_valid() ? world->get_space() : RID();
}

void GridMap::_octant_enter_world(const OctantKey &p_key) {
	CHECK_COND(!octant_map.has(p_key));
	WorldPlacement placement;
	_world_placement(placement);
	_octant_enter_world(octant_map.find(p_key), placement);
}

void GridMap::_octant_enter_world(OctantMap::Element *p_octant, const WorldPlacement &p_placement) {
	if (_octant_enter_world_first(p_octant, p_placement)) {
		_octant_enter_world_items(p_octant, p_placement, false);
	}
}

bool GridMap::_octant_enter_world_first(OctantMap::Element *p_octant, const WorldPlacement &p_placement) {
	const OctantKey &key = p_octant->key();
	Octant &g = p_octant->get();
	VisualServer *vs = VisualServer::get_singleton();
	PhysicsServer *ps = PhysicsServer::get_singleton();

	if (g.static_body.is_valid()) {
		ps->body_set_state(g.static_body, PhysicsServer::BODY_STATE_TRANSFORM, p_placement.global_state);
		ps->body_set_space(g.static_body, p_placement.space);
	}
	if (!g.debug_instance.is_valid() && !g.baked_mesh.is_valid()) {
		return true;
	}
	const Map<int, Area *>::Element *area = area_map.empty() ? nullptr : area_map.find(key.area());
	const RID room = area ? area->get()->instance : RID();
	if (g.debug_instance.is_valid()) {
		vs->instance_set_scenario(g.debug_instance, p_placement.scenario);
		vs->instance_set_transform(g.debug_instance, p_placement.global);
		if (area) {
			vs->instance_set_room(g.debug_instance, room);
		}
	}
	if (g.baked_mesh.is_valid()) {
		vs->instance_set_transform(g.baked_instance, _baked_placement(key));
		vs->instance_set_scenario(g.baked_instance, p_placement.scenario);
		if (area) {
			vs->instance_set_room(g.baked_instance, room);
		}
		return false;
	}
	return true;
}

void GridMap::_octant_enter_world_items(OctantMap::Element *p_octant, const WorldPlacement &p_placement, bool p_fresh) {
	_make_loaded_objects();
	const ItemsEntry entry = _octant_items_entry(p_octant, p_placement, p_fresh);
	for (Octant::ItemMap::Element *E = p_octant->get().items.front(); E; E = E->next()) {
		_item_instance_enter_world(E->get(), p_placement, entry);
	}
}

GridMap::ItemsEntry GridMap::_octant_items_entry(OctantMap::Element *p_octant, const WorldPlacement &p_placement, bool p_fresh) {
	ItemsEntry entry;
	const Map<int, Area *>::Element *area = area_map.empty() ? nullptr : area_map.find(p_octant->key().area());
	entry.in_area = area != nullptr;
	entry.room = area ? area->get()->instance : RID();
	// A fresh instance stands at the identity already.
	entry.place = !p_fresh || !p_placement.global_is_identity;
	if (entry.place && loaded_fill) {
		loaded_fill->placed = true;
	}
	return entry;
}

void GridMap::_item_instance_enter_world(const Octant::ItemInstances &ii, const WorldPlacement &p_placement, const ItemsEntry &p_entry) const {
	VisualServer *vs = VisualServer::get_singleton();
	vs->instance_set_scenario(ii.multimesh_instance, p_placement.scenario);
	if (p_entry.place) {
		vs->instance_set_transform(ii.multimesh_instance, p_placement.global);
	}
	if (p_entry.in_area) {
		vs->instance_set_room(ii.multimesh_instance, p_entry.room);
	}
}

void GridMap::_octant_exit_world(const OctantKey &p_key) {
	CHECK_COND(!octant_map.has(p_key));
	_octant_exit_world(octant_map.find(p_key), Variant(get_global_transform()));
}

void GridMap::_octant_exit_world(OctantMap::Element *p_octant, const Variant &p_global_state) {
	_make_loaded_objects();
	Octant &g = p_octant->get();
	VisualServer *vs = VisualServer::get_singleton();
	PhysicsServer *ps = PhysicsServer::get_singleton();
	if (g.static_body.is_valid()) {
		ps->body_set_state(g.static_body, PhysicsServer::BODY_STATE_TRANSFORM, p_global_state);
		ps->body_set_space(g.static_body, RID());
	}
	if (g.baked_mesh.is_valid()) {
		vs->instance_set_room(g.baked_instance, RID());
		vs->instance_set_scenario(g.baked_instance, RID());
	}
	if (g.debug_instance.is_valid()) {
		vs->instance_set_room(g.debug_instance, RID());
		vs->instance_set_scenario(g.debug_instance, RID());
	}
	for (Octant::ItemMap::Element *E = g.items.front(); E; E = E->next()) {
		vs->instance_set_scenario(E->get().multimesh_instance, RID());
		vs->instance_set_room(E->get().multimesh_instance, RID());
	}
}

void GridMap::_octant_transform(const OctantKey &p_key) {
	_make_loaded_objects();
	CHECK_COND(!octant_map.has(p_key));
	Octant &g = octant_map[p_key];
	VisualServer *vs = VisualServer::get_singleton();
	const Transform global = get_global_transform();
	if (g.static_body.is_valid()) {
		PhysicsServer::get_singleton()->body_set_state(g.static_body, PhysicsServer::BODY_STATE_TRANSFORM, global);
	}
	if (g.debug_instance.is_valid()) {
		vs->instance_set_transform(g.debug_instance, global);
	}
	if (g.baked_mesh.is_valid()) {
		vs->instance_set_transform(g.baked_instance, _baked_placement(p_key));
		return;
	}
	for (Octant::ItemMap::Element *E = g.items.front(); E; E = E->next()) {
		vs->instance_set_transform(E->get().multimesh_instance, global);
	}
	if (loaded_fill) {
		loaded_fill->placed = true;
	}
}

// Bits 48-63 (the high half of the second word) are not part of a key.
inline GridMap::CellEntry GridMap::_stored_cell(const int *p_words, int p_i) {
	CellEntry e;
	e.key.key = (uint64_t(uint32_t(p_words[p_i * 3])) | (uint64_t(uint32_t(p_words[p_i * 3 + 1])) << 32)) & 0xFFFFFFFFFFFFull;
	e.cell.cell = uint32_t(p_words[p_i * 3 + 2]);
	return e;
}

namespace {

int gridmap_bit_length(uint64_t p_v) {
	return p_v ? 64 - __builtin_clzll(p_v) : 0;
}

// One pass over the cells p_at(0) .. p_at(p_count - 1): whether their keys
// ascend, each once; and into r_bounds each coordinate's least and greatest
// value and the items met, ascending.
template <class At>
bool gridmap_scan_cells(int p_count, const At &p_at, GridMap::LoadedCells::Bounds &r_bounds) {
	enum {
		ITEM_WORDS = (GridMap::ITEM_MAX + 1) / 64,
	};
	const int n = MAX(p_count, 0);
	int x_lo = GridMap::CELL_COORD_MAX, y_lo = GridMap::CELL_COORD_MAX, z_lo = GridMap::CELL_COORD_MAX;
	int x_hi = GridMap::CELL_COORD_MIN, y_hi = GridMap::CELL_COORD_MIN, z_hi = GridMap::CELL_COORD_MIN;
	uint64_t items[ITEM_WORDS];
	memset(items, 0, sizeof(items));
	// Keys are below 2^48, the first above -1: prev - key is negative
	// exactly where the keys ascend, and a key that does not sets the top
	// bit of out_of_order.
	int64_t prev = -1;
	uint64_t out_of_order = 0;
	uint64_t row = ~uint64_t(0);
	// The word of items last met, kept out of memory until another word is
	// met: the next cells' items mostly fall in it, and each write to
	// memory would wait for the last.
	uint32_t item_word = 0;
	uint64_t item_bits = 0;
	for (int i = 0; i < n; i++) {
		const auto e = p_at(i);
		const uint64_t key = e.key.key;
		out_of_order |= ~uint64_t(prev - int64_t(key));
		prev = int64_t(key);
		if ((key >> 16) != row) {
			row = key >> 16;
			const int y = int16_t(uint16_t(key >> 16)), z = int16_t(uint16_t(key >> 32));
			y_lo = MIN(y_lo, y);
			y_hi = MAX(y_hi, y);
			z_lo = MIN(z_lo, z);
			z_hi = MAX(z_hi, z);
		}
		const int x = int16_t(uint16_t(key));
		x_lo = MIN(x_lo, x);
		x_hi = MAX(x_hi, x);
		const uint32_t item = e.cell.cell & 0xFFFF;
		if ((item >> 6) != item_word) {
			items[item_word] |= item_bits;
			item_word = item >> 6;
			item_bits = 0;
		}
		item_bits |= uint64_t(1) << (item & 63);
	}
	items[item_word] |= item_bits;
	r_bounds.x_lo = x_lo;
	r_bounds.x_hi = x_hi;
	r_bounds.y_lo = y_lo;
	r_bounds.y_hi = y_hi;
	r_bounds.z_lo = z_lo;
	r_bounds.z_hi = z_hi;
	r_bounds.items.clear();
	for (int w = 0; w < ITEM_WORDS; w++) {
		for (uint64_t bits = items[w]; bits; bits &= bits - 1) {
			r_bounds.items.push_back(w * 64 + __builtin_ctzll(bits));
		}
	}
	return !(out_of_order >> 63);
}

// The bits in which the keys of cells within p_bounds may differ from each
// other: below the highest bit in which the least and greatest value of a
// coordinate differ, as unsigned 16-bit patterns (all of them for one that
// takes both signs). The highest bit is the one in which some key differs
// from the first.
uint64_t gridmap_bounds_differ(const GridMap::LoadedCells::Bounds &p_bounds) {
	const auto axis = [](int p_lo, int p_hi) -> uint64_t {
		if (p_lo < 0 && p_hi >= 0) {
			return 0xFFFF;
		}
		const uint32_t d = uint32_t(uint16_t(p_lo) ^ uint16_t(p_hi));
		return d ? (uint64_t(1) << gridmap_bit_length(d)) - 1 : 0;
	};
	return axis(p_bounds.x_lo, p_bounds.x_hi) | (axis(p_bounds.y_lo, p_bounds.y_hi) << 16) | (axis(p_bounds.z_lo, p_bounds.z_hi) << 32);
}

// The p_count items p_at(0) .. p_at(p_count - 1) into r_sorted by
// p_key(item), a key of BYTES bytes, keeping the order of equal keys: a radix sort
// from the lowest byte up, one pass a byte, passing over the bytes every key
// shares (a map's y or z, or the high bytes of small coordinates). The first
// pass reads the items where they are; p_spare is a buffer the later passes
// take turns with, so that the last one writes r_sorted.
template <int BYTES = 6, class T, class At, class Key>
void gridmap_sort_by_key(int p_count, const At &p_at, const Key &p_key, std::vector<T> &r_sorted, std::vector<T> &p_spare) {
	const int n = MAX(p_count, 0);
	uint32_t counts[BYTES * 256] = {};
	for (int i = 0; i < n; i++) {
		const uint64_t k = p_key(p_at(i));
		for (int d = 0; d < BYTES; d++) {
			counts[d * 256 + ((k >> (8 * d)) & 0xFF)]++;
		}
	}
	int varying[BYTES];
	int passes = 0;
	for (int d = 0; d < BYTES && n > 0; d++) {
		if (counts[d * 256 + ((p_key(p_at(0)) >> (8 * d)) & 0xFF)] != uint32_t(n)) {
			varying[passes++] = d;
		}
	}
	r_sorted.resize(size_t(n));
	if (passes == 0) {
		for (int i = 0; i < n; i++) {
			r_sorted[i] = p_at(i);
		}
		return;
	}
	p_spare.resize(passes > 1 ? size_t(n) : 0);
	// An odd number of passes starts in r_sorted, an even one in the spare.
	T *to = passes % 2 ? r_sorted.data() : p_spare.data();
	T *other = passes % 2 ? p_spare.data() : r_sorted.data();
	for (int j = 0; j < passes; j++) {
		const int shift = 8 * varying[j];
		uint32_t *const c = &counts[varying[j] * 256];
		uint32_t at = 0;
		for (int b = 0; b < 256; b++) {
			const uint32_t here = c[b];
			c[b] = at;
			at += here;
		}
		if (j == 0) {
			for (int i = 0; i < n; i++) {
				const T e = p_at(i);
				to[c[(p_key(e) >> shift) & 0xFF]++] = e;
			}
		} else {
			for (int i = 0; i < n; i++) {
				to[c[(p_key(other[i]) >> shift) & 0xFF]++] = other[i];
			}
		}
		std::swap(to, other);
	}
}

// The sort below, in Words: each cell's packed key (the low p_width bits
// of x, then of y, then of z, z highest) above the p_index_bits bits of its
// index. One pass packs them and counts the lowest digit, then one pass a
// digit from the lowest, each reading what the last wrote and counting the
// next digit as it goes.
template <class Word, class T, class At, class Key>
void gridmap_sort_packed_unique(int p_count, const At &p_at, const Key &p_key, const int (&p_width)[3], int p_index_bits, std::vector<T> &r_sorted) {
	enum {
		MOST_DIGIT_BITS = 10,
	};
	const int n = p_count;
	const int wx = p_width[0], wy = p_width[1], wz = p_width[2];
	const int wxy = wx + wy;
	const uint64_t mx = (uint64_t(1) << wx) - 1, my = (uint64_t(1) << wy) - 1, mz = (uint64_t(1) << wz) - 1;
	const int key_bits = wx + wy + wz;
	const int passes = (key_bits + MOST_DIGIT_BITS - 1) / MOST_DIGIT_BITS;
	const int digit_bits = passes ? (key_bits + passes - 1) / passes : 0;
	const size_t buckets = size_t(1) << digit_bits;
	const Word digit_mask = Word(buckets - 1);
	const int index_bits = p_index_bits;
	// The counts of the digit the next pass sorts by, and of the one after.
	uint32_t counts[2][size_t(1) << MOST_DIGIT_BITS];
	memset(counts[0], 0, sizeof(uint32_t) * buckets);
	// Every word is written by the pass that packs them or the one that
	// moves them, before it is read.
	GridMapSpareLease<Word> lease(size_t(n) * (passes > 0 ? 2 : 1));
	std::vector<Word> &words = lease.vector;
	Word *from = words.data();
	Word *to = passes > 0 ? from + n : from;
	for (int i = 0; i < n; i++) {
		const uint64_t k = p_key(p_at(i));
		const Word w = Word(((k & mx) | (((k >> 16) & my) << wx) | (((k >> 32) & mz) << wxy)) << index_bits) | Word(i);
		from[i] = w;
		counts[0][(w >> index_bits) & digit_mask]++;
	}
	for (int d = 0; d < passes; d++) {
		uint32_t *const c = counts[d & 1];
		uint32_t *const next = counts[(d + 1) & 1];
		uint32_t at = 0;
		for (size_t b = 0; b < buckets; b++) {
			const uint32_t here = c[b];
			c[b] = at;
			at += here;
		}
		const int shift = index_bits + d * digit_bits;
		if (d + 1 < passes) {
			memset(next, 0, sizeof(uint32_t) * buckets);
			for (int i = 0; i < n; i++) {
				const Word w = from[i];
				to[c[(w >> shift) & digit_mask]++] = w;
				next[(w >> (shift + digit_bits)) & digit_mask]++;
			}
		} else {
			for (int i = 0; i < n; i++) {
				const Word w = from[i];
				to[c[(w >> shift) & digit_mask]++] = w;
			}
		}
		std::swap(from, to);
	}
	// Equal keys lie side by side in the order given: the last of each
	// run is kept.
	const Word index_mask = Word((uint64_t(1) << index_bits) - 1);
	r_sorted.clear();
	r_sorted.reserve(size_t(n));
	for (int j = 0; j + 1 < n; j++) {
		const Word w = from[j];
		if ((from[j + 1] ^ w) >> index_bits) {
			r_sorted.push_back(p_at(int(w & index_mask)));
		}
	}
	r_sorted.push_back(p_at(int(from[n - 1] & index_mask)));
}

// The p_count cells p_at(0) .. p_at(p_count - 1) into r_sorted in the
// order of their keys p_key(cell) (48 bits: x, y and z, 16 bits each, z
// highest), each key once, the later of two equal keys kept. Each
// coordinate's bits above the highest that differs among the cells are the
// same in every key and leave the order as it is: the rest of the three,
// packed together, go with each cell's index into a 32- or 64-bit word,
// which a radix sort of up to three digits orders for most maps (a packed
// key of up to 30 bits) and which is a quarter or half the size of a cell;
// the cells are then read in that order. False, r_sorted untouched, when a
// packed key and an index do not fit 64 bits. p_differ: the bits in which
// keys may differ, when known (only the highest of each coordinate counts).
template <class T, class At, class Key>
bool gridmap_sort_unique(int p_count, const At &p_at, const Key &p_key, std::vector<T> &r_sorted, const uint64_t *p_differ = nullptr) {
	const int n = MAX(p_count, 0);
	if (n == 0) {
		r_sorted.clear();
		return true;
	}
	// The bits in which a key differs from the first (given, or found).
	uint64_t differ = 0;
	if (p_differ) {
		differ = *p_differ;
	} else {
		const uint64_t first = p_key(p_at(0));
		for (int i = 1; i < n; i++) {
			differ |= p_key(p_at(i)) ^ first;
		}
	}
	const int width[3] = { gridmap_bit_length(differ & 0xFFFF), gridmap_bit_length((differ >> 16) & 0xFFFF), gridmap_bit_length((differ >> 32) & 0xFFFF) };
	const int index_bits = gridmap_bit_length(uint64_t(n - 1));
	const int bits = width[0] + width[1] + width[2] + index_bits;
	if (bits <= 32) {
		gridmap_sort_packed_unique<uint32_t>(n, p_at, p_key, width, index_bits, r_sorted);
	} else if (bits <= 64) {
		gridmap_sort_packed_unique<uint64_t>(n, p_at, p_key, width, index_bits, r_sorted);
	} else {
		return false;
	}
	return true;
}

// The p_count cells p_at(0) .. p_at(p_count - 1), within the bounds whose
// differing key bits are p_differ, into r_sorted in key order, each key
// once, the later of two equal keys kept.
template <class Cell, class At>
void gridmap_sort_cells(int p_count, const At &p_at, uint64_t p_differ, std::vector<Cell> &r_sorted) {
	const auto key_of = [](const Cell &e) { return e.key.key; };
	if (gridmap_sort_unique(p_count, p_at, key_of, r_sorted, &p_differ)) {
		return;
	}
	{
		GridMapSpareLease<Cell> spare;
		gridmap_sort_by_key(p_count, p_at, key_of, r_sorted, spare.vector);
	}
	// Of equal keys (side by side now) the later is kept.
	size_t unique = 0;
	while (unique + 1 < r_sorted.size() && !(r_sorted[unique + 1].key == r_sorted[unique].key)) {
		unique++;
	}
	if (unique + 1 < r_sorted.size()) {
		for (size_t i = unique + 1; i < r_sorted.size(); i++) {
			if (i + 1 < r_sorted.size() && r_sorted[i + 1].key == r_sorted[i].key) {
				continue;
			}
			r_sorted[unique++] = r_sorted[i];
		}
		r_sorted.resize(unique);
	}
}

} // namespace

void GridMap::_recreate_octant_data() {
	std::shared_ptr<LoadedCells> loaded = std::make_shared<LoadedCells>();
	std::vector<CellEntry> &cells = loaded->sorted;
	const CellMap &map = _cells();
	cells.reserve(map.size());
	for (const CellMap::Element *E = map.front(); E; E = E->next()) {
		cells.push_back({ E->key(), E->get() });
	}
	loaded->count = int(cells.size());
	_recreate_octant_data_from(loaded);
}

namespace {

struct GridMapRecordSlot {
	uint64_t octant;
	int item;
	int record; // -1: empty
};

// An item record a load met: its octant and item, and where its next cell
// goes in the loaded cells' order.
struct GridMapRecordKey {
	GridMap::OctantKey octant;
	int item;
	int next;
};

// One octant's records in a load's walk: from begin up to end.
struct GridMapOctantRecords {
	int begin;
	int end;
};

// The record of one loaded cell, for the pass that groups the cells by record.
struct GridMapCellRecord {
	int record;
};

// Item records by octant key and item id, for a load: open addressing with
// linear probing, kept at most half full. The records are numbered in the
// order they are added, and the table grows by filling its slots again from
// the load's list of records. The slots are the spare's, so a level loaded
// again grows the table within the buffer the last load left.
class GridMapRecordTable {
	typedef GridMapRecordSlot Slot;
	std::vector<Slot> slots;
	const std::vector<GridMapRecordKey> &keys;
	int used = 0;
	int shift = 64;

	static uint64_t _hash(uint64_t p_octant, int p_item) {
		return (p_octant ^ (uint64_t(uint32_t(p_item)) << 48) ^ (uint64_t(uint32_t(p_item)) * 0x9E3779B97F4A7C15ull)) * 0xD6E8FEB86659FD93ull;
	}

	void _place(uint64_t p_octant, int p_item, int p_record) {
		size_t at = size_t(_hash(p_octant, p_item) >> shift);
		while (slots[at].record >= 0) {
			at = (at + 1) & (slots.size() - 1);
		}
		slots[at] = Slot{ p_octant, p_item, p_record };
	}

	void _resize(size_t p_size) {
		slots.assign(p_size, Slot{ 0, 0, -1 });
		shift = 64;
		for (size_t s = p_size; s > 1; s >>= 1) {
			shift--;
		}
		for (int r = 0; r < used; r++) {
			_place(keys[size_t(r)].octant.key, keys[size_t(r)].item, r);
		}
	}

public:
	// p_keys: the records, in the order they are added.
	explicit GridMapRecordTable(const std::vector<GridMapRecordKey> &p_keys)
	    : keys(p_keys) {
		gridmap_spare<Slot>().take(slots);
		_resize(64);
	}
	~GridMapRecordTable() { gridmap_spare<Slot>().give_back(slots); }

	// The record of (p_octant, p_item); one not in the table yet is added
	// as the next record (r_added set), which the caller adds to the list.
	int find_or_add(uint64_t p_octant, int p_item, bool &r_added) {
		size_t at = size_t(_hash(p_octant, p_item) >> shift);
		while (slots[at].record >= 0) {
			if (slots[at].octant == p_octant && slots[at].item == p_item) {
				r_added = false;
				return slots[at].record;
			}
			at = (at + 1) & (slots.size() - 1);
		}
		r_added = true;
		if (size_t(used + 1) * 2 > slots.size()) {
			_resize(slots.size() * 2);
			_place(p_octant, p_item, used);
		} else {
			slots[at] = Slot{ p_octant, p_item, used };
		}
		return used++;
	}
};

// Grouping the cells of a map without areas by record, with one table by
// octant and item kind over the box of octants the cells span: a scan of
// the cells (see gridmap_scan_cells, made where they are first read) finds
// that box and the items, one pass counts each record's cells and turns
// in its slot (the slots by octant z, y and x, then by item), a walk of the
// slots in key order numbers the records, and one more pass puts each cell
// at its record's place. Octant 0 of each axis holds cells of both signs,
// which lie apart in key order: the slots take them together. A map too
// sparse for such a table (beside its cells) is left to the record table.

// One record's cell count (then where its next cell goes) and turns.
struct GridMapRecordSlotCount {
	int count;
	uint32_t turns;
};

// An item's place among a load's items, in item order.
struct GridMapItemRank {
	uint16_t rank;
};

// The places of a counting sort: each of the p_size counts becomes the sum
// of those before it.
void gridmap_counts_to_places(uint32_t *p_counts, size_t p_size) {
	uint32_t at = 0;
	for (size_t b = 0; b < p_size; b++) {
		const uint32_t here = p_counts[b];
		p_counts[b] = at;
		at += here;
	}
}

// Each cell of p_by (its slot, then itself, in the order of their ranks) to
// its record's next place in r_order, which its slot in p_slots holds.
template <class Slot>
void gridmap_cells_to_records(int p_count, const uint32_t *p_by, Slot *p_slots, int *r_order) {
	for (int j = 0; j < p_count; j++) {
		r_order[p_slots[p_by[2 * j]].count++] = int(p_by[2 * j + 1]);
	}
}

// One pass of a counting sort of cells by one digit of their ranks,
// (p_rank[c] >> p_shift) & p_mask, keeping their order otherwise: the cells
// p_from[0 .. p_count - 1] (or 0 .. p_count - 1, p_from null) each to r_to
// at its digit's next place in p_places. With p_slots each goes as two
// words, its slot p_slots[c] and itself, for a pass that reads them in
// that order (see GridMapDenseGrouping).
void gridmap_cells_by_digit(int p_count, const uint32_t *p_from, const uint32_t *p_rank, int p_shift, uint32_t p_mask, uint32_t *p_places, const uint32_t *p_slots, uint32_t *r_to) {
	if (p_slots) {
		for (int j = 0; j < p_count; j++) {
			const uint32_t c = p_from ? p_from[j] : uint32_t(j);
			uint32_t *const to = r_to + 2 * size_t(p_places[(p_rank[c] >> p_shift) & p_mask]++);
			to[0] = p_slots[c];
			to[1] = c;
		}
	} else {
		for (int j = 0; j < p_count; j++) {
			const uint32_t c = p_from ? p_from[j] : uint32_t(j);
			r_to[p_places[(p_rank[c] >> p_shift) & p_mask]++] = c;
		}
	}
}

template <class CellAt>
class GridMapDenseGrouping {
	const CellAt &cell_at;
	const int count;
	const int size;
	const GridMap::OctantDivider div;

public:
	GridMapDenseGrouping(const CellAt &p_cell_at, int p_count, int p_size)
	    : cell_at(p_cell_at), count(p_count), size(p_size), div(p_size) {}

	// The records into r_keys and r_records, in the walk's order, and each
	// cell to its record's place in r_order; false, all untouched, for a
	// map too sparse for the table. p_cell_at(i) for i below the count:
	// the cells within p_bounds, in key order, each key once, or with
	// p_key_ordered false in any order; then false too when a key comes
	// twice, or when the octants or the box of cells are too large to rank
	// the cells within their octants by counting (see count_any_order).
	bool run(const GridMap::LoadedCells::Bounds &p_bounds, const GridMap::LoadedCells *p_owner, std::vector<GridMapRecordKey> &r_keys, std::vector<GridMap::LoadedRecord> &r_records, int *r_order, bool p_key_ordered = true) {
		enum {
			// A cell's rank within its octant is sorted by in one or two
			// counting passes of at most this many bits.
			MOST_RANK_DIGIT_BITS = 12,
		};
		const int n = count;
		const std::vector<int> &kind_items = p_bounds.items;
		const int kinds = int(kind_items.size());
		const int ox_lo = div(p_bounds.x_lo), oy_lo = div(p_bounds.y_lo), oz_lo = div(p_bounds.z_lo);
		const int64_t wx = int64_t(div(p_bounds.x_hi)) - ox_lo + 1, wy = int64_t(div(p_bounds.y_hi)) - oy_lo + 1, wz = int64_t(div(p_bounds.z_hi)) - oz_lo + 1;
		// At most 2^48 octants (and 2^16 kinds): the product is worked out
		// only once it is known to stay within the bound.
		const int64_t most_slots = 4 * int64_t(n) + 4096;
		const int64_t octants = wx * wy * wz;
		if (n <= 0 || kinds <= 0 || octants > most_slots / kinds) {
			return false;
		}
		const int64_t table = octants * kinds;
		// Cells in any order: the bits of a cell's rank within its octant on
		// each axis (octant 0 holds 2 * size - 1 cells of both signs), the
		// digits that sort by the rank, and the box of cells that tells a
		// key met twice.
		const int axis_bits = gridmap_bit_length(uint64_t(2 * size - 2));
		const int rank_bits = 3 * axis_bits;
		int digit_bits[2] = { 0, 0 };
		const int64_t box_x = int64_t(p_bounds.x_hi) - p_bounds.x_lo + 1, box_y = int64_t(p_bounds.y_hi) - p_bounds.y_lo + 1;
		const int64_t box_cells = box_x * box_y * (int64_t(p_bounds.z_hi) - p_bounds.z_lo + 1);
		if (!p_key_ordered) {
			if (rank_bits > 2 * MOST_RANK_DIGIT_BITS || box_cells > 64 * int64_t(n) + (int64_t(1) << 20)) {
				return false;
			}
			digit_bits[0] = rank_bits > MOST_RANK_DIGIT_BITS ? (rank_bits + 1) / 2 : rank_bits;
			digit_bits[1] = rank_bits - digit_bits[0];
		}
		// Items whose low bytes differ are ranked by their low byte alone.
		uint8_t rank_by_low[256] = {};
		uint32_t low_used[256 / 32] = {};
		bool lows_differ = kinds <= 256;
		for (int r = 0; r < kinds && lows_differ; r++) {
			const int low = kind_items[size_t(r)] & 255;
			lows_differ = !(low_used[low >> 5] & (uint32_t(1) << (low & 31)));
			low_used[low >> 5] |= uint32_t(1) << (low & 31);
			rank_by_low[low] = uint8_t(r);
		}
		GridMapSpareLease<GridMapItemRank> rank_lease;
		if (!lows_differ) {
			rank_lease.vector.resize(GridMap::ITEM_MAX + 1);
			for (size_t r = 0; r < kind_items.size(); r++) {
				rank_lease.vector[size_t(kind_items[r])].rank = uint16_t(r);
			}
		}
		const GridMapItemRank *const rank_of = rank_lease.vector.data();

		GridMapSpareLease<GridMapRecordSlotCount> slot_lease;
		std::vector<GridMapRecordSlotCount> &slots = slot_lease.vector;
		slots.assign(size_t(table), GridMapRecordSlotCount{ 0, 0 });
		GridMapRecordSlotCount *const s = slots.data();
		// Each cell's slot, written for every cell by the pass that counts
		// them. For cells in any order, behind it: each cell's rank within
		// its octant, the cells by rank with their slots (and by the low
		// digit alone, for two digits), the counts of each digit and one bit
		// for each cell of the box.
		const size_t digit_counts[2] = { size_t(1) << digit_bits[0], digit_bits[1] ? size_t(1) << digit_bits[1] : 0 };
		const size_t rank_words = p_key_ordered ? 0 : size_t(n) * (digit_bits[1] ? 4 : 3);
		const size_t zeroed_words = p_key_ordered ? 0 : digit_counts[0] + digit_counts[1] + size_t((box_cells + 31) / 32);
		GridMapSpareLease<uint32_t> cell_lease(size_t(n) + rank_words + zeroed_words);
		uint32_t *const of_cell = cell_lease.vector.data();
		uint32_t *const cell_rank = of_cell + n;
		uint32_t *const by_rank = cell_rank + n; // two words a cell
		uint32_t *const by_low_digit = by_rank + 2 * size_t(n);
		uint32_t *const counts_of_digit = of_cell + n + rank_words;
		uint32_t *const box_seen = counts_of_digit + digit_counts[0] + digit_counts[1];
		if (zeroed_words) {
			memset(counts_of_digit, 0, zeroed_words * sizeof(uint32_t));
		}
		const int k_count = kinds;
		const int width = int(wx);
		const int height = int(wy);
		// Each cell counted in its record's slot, p_rank(item) its item's
		// place among the kinds.
		const auto count_cells = [&](const auto &p_rank) {
			uint64_t row = ~uint64_t(0);
			int row_base = 0; // the row's first slot of octant x ox_lo, over the kinds
			uint32_t ox_end = 0; // the unsigned x past the current octant's cells in the row
			int octant_base = 0; // the current octant's first slot
			for (int i = 0; i < n; i++) {
				const auto e = cell_at(i);
				const uint64_t key = e.key.key;
				const uint32_t xu = uint32_t(key & 0xFFFF);
				if ((key >> 16) != row) {
					row = key >> 16;
					const int oy = div(int16_t(uint16_t(key >> 16))), oz = div(int16_t(uint16_t(key >> 32)));
					row_base = ((oz - oz_lo) * height + (oy - oy_lo)) * width * k_count;
					ox_end = 0;
				}
				if (xu >= ox_end) {
					// The octant x of this cell, and where its cells end in the row.
					const int x = int16_t(uint16_t(xu));
					const int q = div(x);
					if (x >= 0) {
						ox_end = uint32_t(MIN(q * size + size, GridMap::CELL_COORD_MAX + 1));
					} else {
						ox_end = q ? uint32_t(uint16_t(q * size + 1)) : 0x10000u;
					}
					octant_base = row_base + (q - ox_lo) * k_count;
				}
				const uint32_t cell = e.cell.cell;
				const uint32_t item = cell & 0xFFFF;
				const int slot = octant_base + p_rank(item);
				s[slot].count++;
				s[slot].turns |= uint32_t(1) << ((cell >> 16) & 0x1F);
				of_cell[i] = uint32_t(slot);
			}
		};
		// The same for cells in any order, each also ranked within its
		// octant: on each axis the cells of an octant in key order (octant
		// 0's positive ones, then its negative ones), z highest. False when
		// a cell's key was met before.
		const auto count_any_order = [&](const auto &p_rank) {
			const int sz = size;
			const int x_lo = p_bounds.x_lo, y_lo = p_bounds.y_lo, z_lo = p_bounds.z_lo;
			const uint32_t low_digit = uint32_t(digit_counts[0] - 1);
			const int high_shift = digit_bits[0];
			uint32_t *const low_counts = counts_of_digit;
			uint32_t *const high_counts = counts_of_digit + digit_counts[0];
			const bool two_digits = digit_bits[1] > 0;
			// v's rank within octant q of its axis.
			const auto rank_in_octant = [sz](int p_v, int p_q) {
				if (p_v >= 0) {
					return p_v - p_q * sz;
				}
				return p_q < 0 ? p_v - (p_q * sz - sz + 1) : p_v + 2 * sz - 1;
			};
			// The word of the box's bits last met, kept out of memory as in
			// gridmap_scan_cells.
			int64_t seen_word = 0;
			uint32_t seen_bits = box_seen[0];
			uint64_t row = ~uint64_t(0);
			int row_base = 0;       // the row's first slot of octant x ox_lo, over the kinds
			uint32_t row_rank = 0;  // the rank's y and z bits
			int64_t row_cell = 0;   // the box's bit of the row's x 0
			uint32_t x_first = 0;   // the unsigned x of the current octant's first cell of this sign
			uint32_t x_span = 0;    // and its cells of this sign: 0, none yet in the row
			int x_offset = 0;       // x plus it is the rank
			int octant_base = 0;    // the current octant's first slot
			for (int i = 0; i < n; i++) {
				const auto e = cell_at(i);
				const uint64_t key = e.key.key;
				const uint32_t xu = uint32_t(key & 0xFFFF);
				if ((key >> 16) != row) {
					row = key >> 16;
					const int y = int16_t(uint16_t(key >> 16)), z = int16_t(uint16_t(key >> 32));
					const int oy = div(y), oz = div(z);
					row_base = ((oz - oz_lo) * height + (oy - oy_lo)) * width * k_count;
					row_rank = (uint32_t(rank_in_octant(z, oz)) << (2 * axis_bits)) | (uint32_t(rank_in_octant(y, oy)) << axis_bits);
					row_cell = ((int64_t(z) - z_lo) * box_y + (int64_t(y) - y_lo)) * box_x - x_lo;
					x_span = 0;
				}
				const int x = int16_t(uint16_t(xu));
				if (xu - x_first >= x_span) {
					const int q = div(x);
					int first, last;
					if (x >= 0) {
						first = q * sz;
						last = MIN(first + sz - 1, int(GridMap::CELL_COORD_MAX));
					} else if (q < 0) {
						last = q * sz;
						first = MAX(last - sz + 1, int(GridMap::CELL_COORD_MIN));
					} else {
						first = 1 - sz;
						last = -1;
					}
					x_first = uint32_t(uint16_t(first));
					x_span = uint32_t(last - first + 1);
					x_offset = rank_in_octant(first, q) - first;
					octant_base = row_base + (q - ox_lo) * k_count;
				}
				const int64_t at = row_cell + x;
				if ((at >> 5) != seen_word) {
					box_seen[seen_word] = seen_bits;
					seen_word = at >> 5;
					seen_bits = box_seen[seen_word];
				}
				const uint32_t bit = uint32_t(1) << (at & 31);
				if (seen_bits & bit) {
					return false;
				}
				seen_bits |= bit;
				const uint32_t cell = e.cell.cell;
				const int slot = octant_base + p_rank(cell & 0xFFFF);
				s[slot].count++;
				s[slot].turns |= uint32_t(1) << ((cell >> 16) & 0x1F);
				of_cell[i] = uint32_t(slot);
				const uint32_t rank = row_rank | uint32_t(x + x_offset);
				cell_rank[i] = rank;
				low_counts[rank & low_digit]++;
				if (two_digits) {
					high_counts[rank >> high_shift]++;
				}
			}
			box_seen[seen_word] = seen_bits;
			return true;
		};
		if (p_key_ordered) {
			if (lows_differ) {
				count_cells([&rank_by_low](uint32_t p_item) { return int(rank_by_low[p_item & 255]); });
			} else {
				count_cells([rank_of](uint32_t p_item) { return int(rank_of[p_item].rank); });
			}
		} else {
			const bool once = lows_differ ? count_any_order([&rank_by_low](uint32_t p_item) { return int(rank_by_low[p_item & 255]); })
			                              : count_any_order([rank_of](uint32_t p_item) { return int(rank_of[p_item].rank); });
			if (!once) {
				return false;
			}
		}
		// Cells in any order go to their records in the order of their ranks
		// (a counting sort by each digit, the low one first), which keeps
		// each record's cells in key order: the cells by rank, each beside
		// its slot.
		if (!p_key_ordered) {
			uint32_t *const low_counts = counts_of_digit;
			const uint32_t low_digit = uint32_t(digit_counts[0] - 1);
			gridmap_counts_to_places(low_counts, digit_counts[0]);
			if (digit_bits[1]) {
				uint32_t *const high_counts = counts_of_digit + digit_counts[0];
				gridmap_counts_to_places(high_counts, digit_counts[1]);
				gridmap_cells_by_digit(n, nullptr, cell_rank, 0, low_digit, low_counts, nullptr, by_low_digit);
				gridmap_cells_by_digit(n, by_low_digit, cell_rank, digit_bits[0], uint32_t(digit_counts[1] - 1), high_counts, of_cell, by_rank);
			} else {
				gridmap_cells_by_digit(n, nullptr, cell_rank, 0, low_digit, low_counts, of_cell, by_rank);
			}
		}
		// The records in key order of their octants, each octant's in item
		// order; each slot keeps where its record's next cell goes.
		size_t records = 0;
		for (int64_t t = 0; t < table; t++) {
			records += s[t].count > 0;
		}
		r_keys.resize(records);
		r_records.resize(records);
		GridMapRecordKey *const key_of = r_keys.data();
		GridMap::LoadedRecord *const record_of = r_records.data();
		size_t record = 0;
		int placed = 0;
		const auto in_key_order = [](int p_lo, int p_width, const auto &p_each) {
			const int hi = p_lo + p_width - 1;
			for (int v = MAX(p_lo, 0); v <= hi; v++) {
				p_each(v);
			}
			for (int v = p_lo; v <= MIN(hi, -1); v++) {
				p_each(v);
			}
		};
		in_key_order(oz_lo, int(wz), [&](int oz) {
			in_key_order(oy_lo, height, [&](int oy) {
				in_key_order(ox_lo, width, [&](int ox) {
					GridMapRecordSlotCount *const at = s + (((oz - oz_lo) * height + (oy - oy_lo)) * width + (ox - ox_lo)) * k_count;
					for (int r = 0; r < k_count; r++) {
						const int cells = at[r].count;
						if (cells > 0) {
							key_of[record] = { GridMap::OctantKey::make(ox, oy, oz, 0), kind_items[size_t(r)], placed };
							record_of[record++] = { p_owner, placed, cells, at[r].turns };
							at[r].count = placed;
							placed += cells;
						}
					}
				});
			});
		});
		if (p_key_ordered) {
			for (int i = 0; i < n; i++) {
				r_order[s[of_cell[i]].count++] = i;
			}
		} else {
			gridmap_cells_to_records(n, by_rank, s, r_order);
		}
		return true;
	}
};

// The records of a load into a map with areas, whose octants the cells'
// key order says nothing of (the area leads an octant's key), or into one
// too sparse for GridMapDenseGrouping: each cell's record by its octant
// (p_octant_of) and item, from the records last met or a table of them all,
// numbered as first met; then the records listed in the walk's order, and
// each cell put at its record's place. A run of cells that share the octant
// and item looks its record up once.
template <class OctantOf>
void gridmap_group_by_record_table(GridMap::LoadedCells &p_loaded, const OctantOf &p_octant_of, std::vector<GridMapRecordKey> &r_keys, std::vector<int> &r_walk) {
	const int count = p_loaded.count;
	GridMapRecordTable table(r_keys);
	GridMapSpareLease<GridMapCellRecord> cell_record_lease;
	std::vector<GridMapCellRecord> &cell_records = cell_record_lease.vector;
	cell_records.resize(size_t(count));
	// The records last met, by octant and item, in front of the table: a
	// row of cells along x meets each octant of the row again at the next
	// row, in the same order, and with a few kinds side by side each octant
	// holds a record of each. The octant and the item are mixed apart, so
	// that neighbouring octants' records of neighbouring items do not meet
	// in one slot.
	struct Met {
		uint64_t octant;
		int item;
		int record; // -1: empty
	};
	enum {
		MET_BITS = 10,
	};
	Met met[1 << MET_BITS];
	for (Met &m : met) {
		m = Met{ 0, 0, -1 };
	}
	uint64_t run_octant = 0;
	int run_item = -1; // none yet: the first cell starts a run
	int run_record = -1;
	p_loaded.visit([&](const auto &p_cell_at) {
		for (int i = 0; i < count; i++) {
			const auto entry = p_cell_at(i);
			const uint64_t octant = p_octant_of(entry.key).key;
			const int item = entry.cell.item();
			if (octant != run_octant || item != run_item) {
				run_octant = octant;
				run_item = item;
				Met &m = met[((octant * 0x9E3779B97F4A7C15ull) ^ (uint64_t(uint32_t(item)) * 0xD6E8FEB86659FD93ull)) >> (64 - MET_BITS)];
				if (m.record < 0 || m.octant != octant || m.item != item) {
					bool added;
					const int record = table.find_or_add(octant, item, added);
					if (added) {
						GridMap::OctantKey ok;
						ok.key = octant;
						r_keys.push_back({ ok, item, 0 });
						p_loaded.records.push_back({ &p_loaded, 0, 0, 0 });
					}
					m = Met{ octant, item, record };
				}
				run_record = m.record;
			}
			cell_records[size_t(i)].record = run_record;
			GridMap::LoadedRecord &record = p_loaded.records[size_t(run_record)];
			record.count++;
			record.turns |= uint32_t(1) << entry.cell.orientation();
		}
	});
	{
		// By item, then by octant keeping that order (items are 16 bits).
		std::vector<GridMapRecordSlot> by_item, sorted, spare;
		const int records = int(r_keys.size());
		gridmap_sort_by_key<2>(
		    records, [&r_keys](int r) { return GridMapRecordSlot{ r_keys[size_t(r)].octant.key, r_keys[size_t(r)].item, r }; },
		    [](const GridMapRecordSlot &e) { return uint64_t(uint32_t(e.item)); }, by_item, spare);
		gridmap_sort_by_key<8>(
		    records, [&by_item](int r) { return by_item[size_t(r)]; }, [](const GridMapRecordSlot &e) { return e.octant; }, sorted, spare);
		r_walk.resize(sorted.size());
		int placed = 0;
		for (size_t r = 0; r < sorted.size(); r++) {
			const int record = sorted[r].record;
			r_walk[r] = record;
			p_loaded.records[size_t(record)].begin = placed;
			r_keys[size_t(record)].next = placed;
			placed += p_loaded.records[size_t(record)].count;
		}
	}
	int *const order = p_loaded.order.data();
	for (int i = 0; i < count; i++) {
		order[r_keys[size_t(cell_records[size_t(i)].record)].next++] = i;
	}
}

} // namespace

// The cells in key order, each key once: the same as placing them one by
// one with set_cell_item, without the lookups that an emptied map cannot
// answer (the cell's previous content), with the cells grouped by record
// in a few passes (see GridMapDenseGrouping, and gridmap_group_by_record_table
// for a map with areas or too sparse for it), and with each tree built at once from its sorted
// keys (when first used) instead of growing by an insert per cell.
// Every caller hands the cells in that order (a walk of the cell map, a
// stored map checked ascending, a sorted copy without repeats), so the trees
// take the order on trust instead of reading every key twice.
bool GridMap::_recreate_octant_data_from(const std::shared_ptr<LoadedCells> &p_cells, bool p_stored) {
	_clear_internal(true);
	LoadedCells &loaded = *p_cells;
	const int count = loaded.count;
	if (count <= 0) {
		return true;
	}
	if (!baked_lock && !pending_baked.empty()) {
		pending_baked = Dictionary();
	}
	// The item records, each with its octant and item; the walk below
	// lists them octant by octant in key order and within one in item
	// order.
	GridMapSpareLease<GridMapRecordKey> record_lease;
	std::vector<GridMapRecordKey> &record_keys = record_lease.vector;
	gridmap_spare<LoadedRecord>().take(loaded.records);
	// Each cell to its record's place, in key order within the record:
	// every place is written by the grouping below.
	std::vector<int> &order = loaded.order;
	gridmap_spare<int>().take_sized(order, size_t(count));
	// Every octant is new and dirty. The rebuild that follows fills every
	// record from the loaded cells in one walk of the records, each of
	// whose cells lie side by side in the order (in key order within it);
	// each record's cell set is built from them when first used (see
	// ItemCells).
	std::unique_ptr<LoadedFill> fill(new LoadedFill);
	std::vector<int> &walk = fill->walk;
	bool grouped = false;
	if (area_map.empty()) {
		// The records numbered in the walk's order.
		loaded.visit([&](const auto &p_cell_at) {
			if (!loaded.bounded) {
				gridmap_scan_cells(count, p_cell_at, loaded.bounds);
				loaded.bounded = true;
			}
			GridMapDenseGrouping<std::decay_t<decltype(p_cell_at)>> grouping(p_cell_at, count, octant_size);
			grouped = grouping.run(loaded.bounds, &loaded, record_keys, loaded.records, order.data(), loaded.key_ordered);
		});
		if (grouped) {
			walk.resize(record_keys.size());
			for (size_t r = 0; r < walk.size(); r++) {
				walk[r] = int(r);
			}
		}
	}
	if (!grouped) {
		if (!loaded.key_ordered) {
			return false;
		}
		const OctantDivider div(octant_size);
		gridmap_group_by_record_table(
		        loaded, [this, &div](const IndexKey &p_key) { return _octant_key_of(p_key, div); }, record_keys, walk);
	}
	// A stored load outside the world: nothing shows the records before the
	// world entry fills them, and their server objects are made there, one
	// record after the other (see LoadedFill::objects_pending).
	const bool defer_objects = p_stored && !is_inside_world();
	// The condition under which each item instance was just placed.
	fill->placed = !baked_lock && is_inside_world();
	fill->objects_pending = defer_objects;
	// The octants and records are made in the walk's order, so that the
	// walk meets them in the order they lie in the pool.
	{
		// Some thousands of records in a row: the pool's lock is taken once.
		GridMapRecordAllocator::Batch batch;
		// The library's parts of the items last met, by item: a level has
		// a few kinds side by side.
		struct Kind {
			int item = -1;
			ItemParts parts;
		};
		Kind kinds[16];
		// Each octant's records lie side by side in the walk, in item
		// order: its item map is built from them at once. The octants come
		// in key order, and the octant map is built from them at once too
		// (or, when memory runs out for that, octant by octant).
		GridMapSpareLease<GridMapOctantRecords> octants_lease;
		std::vector<GridMapOctantRecords> &octants = octants_lease.vector;
		for (size_t at = 0, end; at < walk.size(); at = end) {
			const uint64_t key = record_keys[size_t(walk[at])].octant.key;
			for (end = at + 1; end < walk.size() && record_keys[size_t(walk[end])].octant.key == key; end++) {
			}
			octants.push_back({ int(at), int(end) });
		}
		const bool built = octant_map.build_from_ascending(
		        int(octants.size()), [&record_keys, &walk, &octants](int o) { return record_keys[size_t(walk[size_t(octants[size_t(o)].begin)])].octant; }, [](int) { return Fresh(); });
		OctantMap::Element *next_built = built ? octant_map.front() : nullptr;
		for (const GridMapOctantRecords &o : octants) {
			const OctantKey key = record_keys[size_t(walk[size_t(o.begin)])].octant;
			OctantMap::Element *made = next_built;
			Octant *g;
			if (made) {
				next_built = made->next();
				g = &made->get();
				_octant_setup(*g);
			} else {
				g = _octant_create(key);
				if (!g) {
					break;
				}
			}
			g->dirty = true;
			const int *const records = walk.data() + o.begin;
			if (!g->items.build_from_ascending(
			        o.end - o.begin, [&record_keys, records](int i) { return record_keys[size_t(records[i])].item; }, [](int) { return Fresh(); })) {
				_free_octant_objects(*g);
				octant_map.erase(key);
				// The octants built after it have no objects yet.
				while (next_built) {
					OctantMap::Element *after = next_built;
					next_built = after->next();
					octant_map.erase(after);
				}
				PRINT_ERROR("Out of memory while making a grid map's item records; the octants after it are left out.");
				break;
			}
			const int *record = records;
			for (Octant::ItemMap::Element *I = g->items.front(); I; I = I->next(), record++) {
				const int item = I->key();
				Kind &k = kinds[item & 15];
				if (k.item != item) {
					k.item = item;
					k.parts = _item_parts(item);
				}
				_item_instances_setup(*g, key, I->get(), k.parts, !defer_objects);
				I->get().cells.defer(&loaded.records[size_t(*record)]);
			}
		}
	}
	loaded_fill = std::move(fill);
	loaded_cells = p_cells;
	cells_unfiled = true;
	_queue_dirty_map();
	return true;
}

int GridMap::_cell_count() const {
	return cells_unfiled && loaded_cells ? loaded_cells->count : cell_map.size();
}

void GridMap::_file_cells() const {
	cells_unfiled = false;
	const LoadedCells *loaded = loaded_cells.get();
	if (!loaded) {
		return;
	}
	bool filed = true;
	GridMapCellAllocator::Batch batch;
	const auto build = [&](const auto &p_cell_at) {
		filed = cell_map.build_from_ascending(
				loaded->count, [&p_cell_at](int i) { return p_cell_at(i).key; },
				[&p_cell_at](int i) {
					const Cell cell = p_cell_at(i).cell;
					return Cell::make(cell.item(), cell.orientation());
				});
	};
	if (loaded->key_ordered) {
		loaded->visit(build);
	} else {
		// Grouped by record as stored, each key once: put in key order now.
		GridMapSpareLease<CellEntry> lease;
		std::vector<CellEntry> &sorted = lease.vector;
		loaded->visit([&](const auto &p_cell_at) { gridmap_sort_cells(loaded->count, p_cell_at, gridmap_bounds_differ(loaded->bounds), sorted); });
		const CellEntry *const cells = sorted.data();
		build([cells](int i) { return cells[i]; });
	}
	if (!filed) {
		PRINT_ERROR("Out of memory while filing a grid map's loaded cells; its cell map is left empty.");
	}
}

void GridMap::_free_octant_objects(Octant &g) {
	VisualServer *vs = VisualServer::get_singleton();
	for (Octant::ItemMap::Element *E = g.items.front(); E; E = E->next()) {
		// A load's records whose objects were never made have none to free.
		if (E->get().multimesh.is_valid()) {
			vs->free(E->get().multimesh_instance);
			vs->free(E->get().multimesh);
		}
	}
	if (g.baked_instance.is_valid()) {
		vs->free(g.baked_instance);
	}
	if (g.debug_mesh.is_valid()) {
		vs->free(g.debug_mesh);
	}
	if (g.debug_instance.is_valid()) {
		vs->free(g.debug_instance);
	}
	if (g.static_body.is_valid()) {
		PhysicsServer::get_singleton()->free(g.static_body);
	}
}

void GridMap::_clear_internal(bool p_keep_areas) {
	loaded_fill.reset();
	const bool in_world = is_inside_world();
	const Variant global_state = in_world ? Variant(get_global_transform()) : Variant();
	for (OctantMap::Element *E = octant_map.front(); E; E = E->next()) {
		if (in_world) {
			_octant_exit_world(E, global_state);
		}
		_free_octant_objects(E->get());
	}
	octant_map.clear();
	cell_map.clear();
	cells_unfiled = false;
	loaded_cells.reset();
	if (p_keep_areas) {
		return;
	}
	for (Map<int, Area *>::Element *E = area_map.front(); E; E = E->next()) {
		memdelete(E->get());
	}
	area_map.clear();
}

void GridMap::clear() {
	pending_baked = Dictionary();
	_clear_internal(false);
}

// ---------------------------------------------------------------------------
// [settings]
// ---------------------------------------------------------------------------

GridMap::GridMap() {}

GridMap::~GridMap() {
	if (theme.is_valid()) {
		theme->unregister_owner(this);
	}
	_clear_internal(false);
}

void GridMap::set_theme(const Ref<MeshLibrary> &p_theme) {
	if (theme.is_valid()) {
		theme->unregister_owner(this);
	}
	theme = p_theme;
	if (theme.is_valid()) {
		theme->register_owner(this);
	}
	_recreate_octant_data();
}

void GridMap::resource_changed(const RES &p_res) {
	_recreate_octant_data();
}

// The cell sizes and scales a map takes: 0, negative or non-finite ones put
// every cell on one point or send degenerate transforms to both servers (a
// zero-basis shape per cell), and beyond 1e-6 .. 1e6 a cell's transform or
// its inverse leaves what a float resolves (the farthest octant origin,
// 32768 cells times 1024 per octant, stays finite up there).
#define GRIDMAP_CHECK_CELL_MEASURE(m_v) CHECK_COND(!std::isfinite(m_v) || m_v < 1e-6f || m_v > 1e6f)

void GridMap::set_cell_size(float p_size) {
	GRIDMAP_CHECK_CELL_MEASURE(p_size);
	cell_size = p_size;
	_recreate_octant_data();
}

void GridMap::set_octant_size(int p_size) {
	CHECK_COND(p_size < OCTANT_SIZE_MIN || p_size > OCTANT_SIZE_MAX);
	octant_size = p_size;
	_recreate_octant_data();
}

void GridMap::set_center_x(bool p_enable) {
	center_x = p_enable;
	_recreate_octant_data();
}

void GridMap::set_center_y(bool p_enable) {
	center_y = p_enable;
	_recreate_octant_data();
}

void GridMap::set_center_z(bool p_enable) {
	center_z = p_enable;
	_recreate_octant_data();
}

void GridMap::set_cell_scale(float p_scale) {
	GRIDMAP_CHECK_CELL_MEASURE(p_scale);
	cell_scale = p_scale;
	_queue_dirty_map();
}

void GridMap::_notification(int p_what) {
	switch (p_what) {
		case NOTIFICATION_ENTER_WORLD: {
			_update_area_instances();
			WorldPlacement placement;
			_world_placement(placement);
			if (loaded_fill) {
				_update_loaded_octants(&placement);
			} else {
				UpdateGather gather;
				_gather_dirty_cells(gather);
				for (OctantMap::Element *E = octant_map.front(); E; E = E->next()) {
					_octant_enter_world(E, placement);
					_octant_update(E, &gather);
				}
			}
			awaiting_update = false;
			last_transform = get_global_transform();
			if (use_baked_light) {
				_find_baked_light();
			}
		} break;
		case NOTIFICATION_EXIT_WORLD: {
			const Variant global_state = get_global_transform();
			for (OctantMap::Element *E = octant_map.front(); E; E = E->next()) {
				_octant_exit_world(E, global_state);
			}
			if (use_baked_light) {
				if (baked_light_instance) {
					baked_light_instance->disconnect(SceneStringNames::get_singleton()->baked_light_changed, this, "_baked_light_changed");
					baked_light_instance = nullptr;
				}
				_baked_light_changed();
			}
		} break;
		case NOTIFICATION_TRANSFORM_CHANGED: {
			const Transform global = get_global_transform();
			if (global == last_transform) {
				break;
			}
			for (OctantMap::Element *E = octant_map.front(); E; E = E->next()) {
				_octant_transform(E->key());
			}
			last_transform = global;
		} break;
	}
}

// ---------------------------------------------------------------------------
// [areas]
// ---------------------------------------------------------------------------

GridMap::Area::Portal::~Portal() {
	if (instance.is_valid()) {
		VisualServer::get_singleton()->free(instance);
	}
}

GridMap::Area::Area() {
	VisualServer *vs = VisualServer::get_singleton();
	base_portal = vs->portal_create();
	Vector<Vector2> points;
	points.push_back(Vector2(0, 1));
	points.push_back(Vector2(1, 1));
	points.push_back(Vector2(1, 0));
	points.push_back(Vector2(0, 0));
	vs->portal_set_shape(base_portal, points);
}

GridMap::Area::~Area() {
	VisualServer *vs = VisualServer::get_singleton();
	if (instance.is_valid()) {
		vs->free(instance);
	}
	vs->free(base_portal);
}

Error GridMap::create_area(int p_id, const AABB &p_bounds) {
	CHECK_COND_V(area_map.has(p_id), ERR_ALREADY_EXISTS);
	EXPLAIN("ID 0 is taken as global area, start from 1");
	CHECK_COND_V(p_id==0, ERR_INVALID_PARAMETER);
	// The octant key holds the id in 16 bits; a larger one would file the
	// area's cells under another area.
	CHECK_COND_V(p_id < -32768 || p_id > 32767, ERR_INVALID_PARAMETER);
	CHECK_COND_V(p_bounds.has_no_area(), ERR_INVALID_PARAMETER);
	// The corners are 16-bit cell coordinates; NaN, infinite or larger
	// bounds cannot be converted (and a NaN size passes the test above).
	const double ex = double(p_bounds.pos.x) + double(p_bounds.size.x);
	const double ey = double(p_bounds.pos.y) + double(p_bounds.size.y);
	const double ez = double(p_bounds.pos.z) + double(p_bounds.size.z);
	CHECK_COND_V(!gridmap_fits_int16(p_bounds.pos.x) || !gridmap_fits_int16(p_bounds.pos.y) || !gridmap_fits_int16(p_bounds.pos.z) || !gridmap_fits_int16(ex) || !gridmap_fits_int16(ey) || !gridmap_fits_int16(ez), ERR_INVALID_PARAMETER);

	const IndexKey from = IndexKey::make(int(p_bounds.pos.x), int(p_bounds.pos.y), int(p_bounds.pos.z));
	const IndexKey to = IndexKey::make(int(ex), int(ey), int(ez));
	for (Map<int, Area *>::Element *E = area_map.front(); E; E = E->next()) {
		const Area &a = *E->get();
		if (from.x() < a.to.x() && a.from.x() < to.x() && from.y() < a.to.y() && a.from.y() < to.y() && from.z() < a.to.z() && a.from.z() < to.z()) {
			return ERR_INVALID_PARAMETER;
		}
	}
	Area *area = memnew(Area);
	area->from = from;
	area->to = to;
	area->portal_disable_distance = 0;
	area->exterior_portal = false;
	area->name = "Area " + itos(p_id);
	area_map[p_id] = area;
	_recreate_octant_data();
	return OK;
}

AABB GridMap::area_get_bounds(int p_area) const {
	CHECK_COND_V(!area_map.has(p_area), AABB());
	const Area &a = *area_map[p_area];
	const Vector3 from(a.from.x(), a.from.y(), a.from.z());
	const Vector3 to(a.to.x(), a.to.y(), a.to.z());
	return AABB(from, to - from);
}

void GridMap::area_set_exterior_portal(int p_area, bool p_enable) {
	CHECK_COND(!area_map.has(p_area));
	Area &a = *area_map[p_area];
	if (a.exterior_portal == p_enable) {
		return;
	}
	a.exterior_portal = p_enable;
	_recreate_octant_data();
}

void GridMap::area_set_name(int p_area, const String &p_name) {
	CHECK_COND(!area_map.has(p_area));
	area_map[p_area]->name = p_name;
}

String GridMap::area_get_name(int p_area) const {
	CHECK_COND_V(!area_map.has(p_area), "");
	return area_map[p_area]->name;
}

bool GridMap::area_is_exterior_portal(int p_area) const {
	CHECK_COND_V(!area_map.has(p_area), false);
	return area_map[p_area]->exterior_portal;
}

void GridMap::area_set_portal_disable_distance(int p_area, float p_distance) {
	CHECK_COND(!area_map.has(p_area));
	area_map[p_area]->portal_disable_distance = p_distance;
}

float GridMap::area_get_portal_disable_distance(int p_area) const {
	CHECK_COND_V(!area_map.has(p_area), 0);
	return area_map[p_area]->portal_disable_distance;
}

void GridMap::area_set_portal_disable_color(int p_area, Color p_color) {
	CHECK_COND(!area_map.has(p_area));
	area_map[p_area]->portal_disable_color = p_color;
}

Color GridMap::area_get_portal_disable_color(int p_area) const {
	CHECK_COND_V(!area_map.has(p_area), Color());
	return area_map[p_area]->portal_disable_color;
}

void GridMap::erase_area(int p_area) {
	CHECK_COND(!area_map.has(p_area));
	memdelete(area_map[p_area]);
	area_map.erase(p_area);
	_recreate_octant_data();
}

int GridMap::get_unused_area_id() const {
	return area_map.empty() ? 1 : area_map.back()->key() + 1;
}

void GridMap::get_area_list(List<int> *p_areas) const {
	for (const Map<int, Area *>::Element *E = area_map.front(); E; E = E->next()) {
		p_areas->push_back(E->key());
	}
}

// No room instance is ever made, so there is nothing to reconcile: every
// area's room handle stays empty and _in_area_instances stays false.
void GridMap::_update_area_instances() {
	for (Map<int, Area *>::Element *E = area_map.front(); E; E = E->next()) {
		Area &a = *E->get();
		if (a.instance.is_valid() != _in_area_instances) {
			for (int i = 0; i < a.portals.size(); i++) {
				Area::Portal &p = a.portals[i];
				CHECK_CONTINUE(!p.instance.is_valid());
				VisualServer::get_singleton()->free(p.instance);
				p.instance = RID();
			}
			if (a.instance.is_valid()) {
				VisualServer::get_singleton()->free(a.instance);
				a.instance = RID();
			}
		}
	}
}

// ---------------------------------------------------------------------------
// [baking]
// ---------------------------------------------------------------------------

void GridMap::set_bake(bool p_bake) {
	bake = p_bake;
	if (bake) {
		return;
	}
	pending_baked = Dictionary();
	for (OctantMap::Element *E = octant_map.front(); E; E = E->next()) {
		_octant_clear_baked(E->key());
	}
}

void GridMap::_octant_clear_baked(const OctantKey &p_key) {
	CHECK_COND(!octant_map.has(p_key));
	Octant &g = octant_map[p_key];
	if (!g.baked_mesh.is_valid()) {
		return;
	}
	VisualServer::get_singleton()->free(g.baked_instance);
	g.baked_instance = RID();
	g.baked_mesh = Ref<Mesh>();
	// Outside the world there is no scenario to put the item instances in.
	if (is_inside_world()) {
		_octant_enter_world(p_key);
	}
	g.dirty = true;
	_queue_dirty_map();
}

namespace {

// A baked surface gathers the item surfaces of one material and one
// primitive; materials order by instance id (the null material, 0, first)
// so the surface order does not depend on where objects were allocated.
struct GridMapBakeSurface {
	uint64_t material = 0;
	int primitive = 0;
	bool operator<(const GridMapBakeSurface &p_b) const { return material != p_b.material ? material < p_b.material : primitive < p_b.primitive; }
};

} // namespace

void GridMap::_octant_bake(const OctantKey &p_key, const Ref<TriangleMesh> &p_tmesh, const Vector<BakeLight> &p_lights, List<Vector3> *r_prebake) {
	CHECK_COND(!octant_map.has(p_key));
	Octant &g = octant_map[p_key];

	if (r_prebake) {
		// Collect: the octant's triangles in the grid map's frame.
		for (Octant::ItemMap::Element *E = g.items.front(); E; E = E->next()) {
			const Ref<Mesh> mesh = E->get().mesh;
			if (mesh.is_null()) {
				continue;
			}
			for (CellSet::Element *F = E->get().cells.front(); F; F = F->next()) {
				const CellMap::Element *C = _cells().find(F->get());
				CHECK_CONTINUE(!C);
				Transform xform;
				xform.basis.set_orthogonal_index(C->get().orientation());
				xform.origin = _cell_origin(F->get());
				for (int s = 0; s < mesh->get_surface_count(); s++) {
					if (mesh->surface_get_primitive_type(s) != Mesh::PRIMITIVE_TRIANGLES) {
						continue;
					}
					const Array arrays = mesh->surface_get_arrays(s);
					const DVector<Vector3> verts = arrays[Mesh::ARRAY_VERTEX];
					const DVector<int> indices = arrays[Mesh::ARRAY_INDEX];
					const int vc = verts.size();
					DVector<Vector3>::Read vr = verts.read();
					if (indices.size() == 0) {
						for (int i = 0; i < vc; i++) {
							r_prebake->push_back(xform.xform(vr[i]));
						}
						continue;
					}
					// Whole triangles only: one index outside the vertices
					// drops its triangle and keeps the others aligned.
					DVector<int>::Read ir = indices.read();
					const int ic = indices.size() - indices.size() % 3;
					for (int i = 0; i < ic; i += 3) {
						const int a = ir[i], b = ir[i + 1], c = ir[i + 2];
						CHECK_CONTINUE(a < 0 || a >= vc || b < 0 || b >= vc || c < 0 || c >= vc);
						r_prebake->push_back(xform.xform(vr[a]));
						r_prebake->push_back(xform.xform(vr[b]));
						r_prebake->push_back(xform.xform(vr[c]));
					}
				}
			}
		}
		return;
	}

	if (is_inside_world()) {
		_octant_exit_world(p_key);
	}
	const Vector3 octant_origin = Vector3(p_key.x(), p_key.y(), p_key.z()) * (octant_size * cell_size);
	const float e = cell_size * 0.02f;
	// The lights are in world space, the vertices and triangles in the grid
	// map's frame: bring each light's direction into that frame.
	const Matrix3 to_local = is_inside_tree() ? get_global_transform().basis.inverse() : Matrix3();

	Map<GridMapBakeSurface, Ref<SurfaceTool>> tools;
	for (Octant::ItemMap::Element *E = g.items.front(); E; E = E->next()) {
		const Ref<Mesh> mesh = E->get().mesh;
		if (mesh.is_null()) {
			continue;
		}
		for (CellSet::Element *F = E->get().cells.front(); F; F = F->next()) {
			const CellMap::Element *C = _cells().find(F->get());
			CHECK_CONTINUE(!C);
			Transform xform;
			xform.basis.set_orthogonal_index(C->get().orientation());
			xform.origin = _cell_origin(F->get()) - octant_origin;
			for (int s = 0; s < mesh->get_surface_count(); s++) {
				const Ref<Material> material = mesh->surface_get_material(s);
				GridMapBakeSurface sk;
				sk.material = material.is_valid() ? material->get_instance_ID() : 0;
				sk.primitive = mesh->surface_get_primitive_type(s);
				Map<GridMapBakeSurface, Ref<SurfaceTool>>::Element *T = tools.find(sk);
				if (!T) {
					T = tools.insert(sk, Ref<SurfaceTool>(memnew(SurfaceTool)));
				}
				SurfaceTool &st = *T->get().ptr();
				const int first = st.vertices.size();
				st.append_from(mesh, s, xform);
				st.set_material(material);
				if (p_tmesh.is_null()) {
					continue;
				}
				for (int v = first; v < st.vertices.size(); v++) {
					SurfaceTool::Vertex &vtx = st.vertices[v];
					const Vector3 p = vtx.vertex + octant_origin;
					const Vector3 normal = p_tmesh->get_area_normal(AABB(p - Vector3(e, e, e), Vector3(e, e, e) * 2));
					if (normal == Vector3()) {
						print_line("couldn't find for vertex: " + String(p));
					}
					CHECK_CONTINUE(normal== Vector3());
					float value = 1;
					float best = 1;
					for (int l = 0; l < p_lights.size(); l++) {
						const BakeLight &light = p_lights[l];
						if (light.type != VisualServer::LIGHT_DIRECTIONAL) {
							continue;
						}
						const Vector3 from = p + normal * e;
						const Vector3 to = from + to_local.xform(light.dir) * 5000;
						Vector3 hit, hit_normal;
						const float d = light.param[5];
						if (p_tmesh->intersect_segment(from, to, hit, hit_normal) && best >= 1 - d) {
							best = 1 - d;
							value = d;
						}
					}
					vtx.color = Color(value, value, value, 1);
				}
				st.format |= Mesh::ARRAY_FORMAT_COLOR;
				Ref<FixedMaterial> fm = material;
				if (fm.is_valid()) {
					fm->set_fixed_flag(FixedMaterial::FLAG_USE_COLOR_ARRAY, true);
				}
			}
		}
	}

	g.baked_mesh = Ref<Mesh>(memnew(Mesh));
	for (Map<GridMapBakeSurface, Ref<SurfaceTool>>::Element *T = tools.front(); T; T = T->next()) {
		T->get()->commit(g.baked_mesh);
	}
	VisualServer *vs = VisualServer::get_singleton();
	g.baked_instance = vs->instance_create();
	vs->instance_set_base(g.baked_instance, g.baked_mesh->get_rid());
	if (is_inside_world()) {
		_octant_enter_world(p_key);
	}
	g.dirty = true;
	_queue_dirty_map();
}

void GridMap::bake_geometry() {
	// The lights among the direct children: kind, global origin, the global
	// basis's column 2 and the ten light parameters.
	Vector<BakeLight> lights;
	for (int i = 0; i < get_child_count(); i++) {
		Light *light = get_child(i)->cast_to<Light>();
		if (!light) {
			continue;
		}
		BakeLight bl;
		bl.type = light->get_light_type();
		const Transform xf = light->get_global_transform();
		bl.pos = xf.origin;
		bl.dir = xf.basis.get_axis(2);
		for (int p = 0; p < 10 && p < Light::PARAM_MAX; p++) {
			bl.param[p] = light->get_parameter(Light::Parameter(p));
		}
		lights.push_back(bl);
	}
	_bake_with_lights(lights);
}

void GridMap::_bake_with_lights(const Vector<BakeLight> &p_lights) {
	pending_baked = Dictionary();
	List<Vector3> prebake;
	for (OctantMap::Element *E = octant_map.front(); E; E = E->next()) {
		_octant_bake(E->key(), Ref<TriangleMesh>(), p_lights, &prebake);
	}
	Ref<TriangleMesh> tmesh = memnew(TriangleMesh);
	if (prebake.size()) {
		DVector<Vector3> faces;
		faces.resize(prebake.size());
		{
			DVector<Vector3>::Write w = faces.write();
			int i = 0;
			for (List<Vector3>::Element *E = prebake.front(); E; E = E->next()) {
				w[i++] = E->get();
			}
		}
		tmesh->create(faces);
	}
	uint64_t count = 0;
	const int total = octant_map.size();
	for (OctantMap::Element *E = octant_map.front(); E; E = E->next()) {
		if (E->get().baked_mesh.is_valid()) {
			_octant_clear_baked(E->key());
		}
		_octant_bake(E->key(), tmesh, p_lights, nullptr);
		print_line("baking " + itos(count) + "/" + itos(total));
		count++;
	}
}

void GridMap::_find_baked_light() {
	for (Node *n = get_parent(); n; n = n->get_parent()) {
		BakedLightInstance *bl = n->cast_to<BakedLightInstance>();
		if (bl) {
			baked_light_instance = bl;
			baked_light_instance->connect(SceneStringNames::get_singleton()->baked_light_changed, this, "_baked_light_changed");
			break;
		}
	}
	_baked_light_changed();
}

void GridMap::set_use_baked_light(bool p_use) {
	if (p_use == use_baked_light) {
		return;
	}
	use_baked_light = p_use;
	if (!is_inside_world()) {
		return;
	}
	if (p_use) {
		_find_baked_light();
		return;
	}
	if (baked_light_instance) {
		baked_light_instance->disconnect(SceneStringNames::get_singleton()->baked_light_changed, this, "_baked_light_changed");
		baked_light_instance = nullptr;
	}
	_baked_light_changed();
}

void GridMap::_baked_light_changed() {
	_make_loaded_objects();
	VisualServer *vs = VisualServer::get_singleton();
	const RID h = _baked_light_rid();
	for (OctantMap::Element *E = octant_map.front(); E; E = E->next()) {
		for (Octant::ItemMap::Element *F = E->get().items.front(); F; F = F->next()) {
			vs->instance_geometry_set_baked_light(F->get().multimesh_instance, h);
		}
	}
}

Array GridMap::_get_baked_light_meshes() {
	if (theme.is_null()) {
		return Array();
	}
	Array meshes;
	for (CellMap::Element *E = _cells().front(); E; E = E->next()) {
		const int item = E->get().item();
		if (!theme->has_item(item)) {
			continue;
		}
		const Ref<Mesh> mesh = theme->get_item_mesh(item);
		if (mesh.is_null()) {
			continue;
		}
		Transform xform;
		xform.basis.set_orthogonal_index(E->get().orientation());
		xform.basis.scale(Vector3(cell_scale, cell_scale, cell_scale));
		xform.origin = _cell_origin(E->key());
		meshes.push_back(xform);
		meshes.push_back(mesh);
	}
	return meshes;
}

// ---------------------------------------------------------------------------
// [stored]
// ---------------------------------------------------------------------------

// Attaches stored baked meshes to the octants whose keys they name. An
// entry whose key cannot be an octant key, or whose value is no mesh, is
// reported and skipped; so is one naming no octant when p_report_missing
// (the later passes of a stored load skip those quietly: their area may
// come later).
void GridMap::_apply_baked(const Dictionary &p_baked, bool p_report_missing) {
	VisualServer *vs = VisualServer::get_singleton();
	List<Variant> keys;
	p_baked.get_key_list(&keys);
	for (List<Variant>::Element *E = keys.front(); E; E = E->next()) {
		const Plane pl = E->get();
		// Looked up without inserting: a NaN key is never found again, and a
		// lookup that added an entry for it would double the stored data
		// with every area that applies it again.
		const Variant *value = p_baked.getptr(E->get());
		Ref<Mesh> b;
		if (value) {
			b = *value;
		}
		CHECK_CONTINUE(!b.is_valid());
		CHECK_CONTINUE(!gridmap_fits_int16(pl.normal.x) || !gridmap_fits_int16(pl.normal.y) || !gridmap_fits_int16(pl.normal.z) || !gridmap_fits_int16(pl.d));
		const OctantKey ok = OctantKey::make(int(pl.normal.x), int(pl.normal.y), int(pl.normal.z), int(pl.d));
		// A stored load gives the areas after the data: a key of an area
		// not made yet waits for it (the area's entry applies it again).
		if ((!p_report_missing || (ok.area() != 0 && !area_map.has(ok.area()))) && !octant_map.has(ok)) {
			continue;
		}
		CHECK_CONTINUE(!octant_map.has(ok));
		Octant &g = octant_map[ok];
		// Two keys that truncate to one octant: the later replaces the
		// earlier, whose instance goes first.
		if (g.baked_instance.is_valid()) {
			vs->free(g.baked_instance);
		}
		g.baked_mesh = b;
		g.baked_instance = vs->instance_create();
		vs->instance_set_base(g.baked_instance, b->get_rid());
		vs->instance_geometry_set_baked_light(g.baked_instance, _baked_light_rid());
	}
	// The item instances made under baked_lock stay out of the scenario;
	// inside the world the octants are placed again, showing the baked mesh.
	if (is_inside_world()) {
		for (OctantMap::Element *E = octant_map.front(); E; E = E->next()) {
			_octant_enter_world(E->key());
		}
	}
}

bool GridMap::_set(const StringName &p_name, const Variant &p_value) {
	const String name = p_name;
	if (name == "theme/theme") {
		set_theme(p_value);
	} else if (name == "theme/bake") {
		set_bake(p_value);
	} else if (name == "lighting/bake") {
		set_use_baked_light(p_value);
	} else if (name == "cell/size") {
		set_cell_size(p_value);
	} else if (name == "cell/octant_size") {
		set_octant_size(p_value);
	} else if (name == "cell/center_x") {
		set_center_x(p_value);
	} else if (name == "cell/center_y") {
		set_center_y(p_value);
	} else if (name == "cell/center_z") {
		set_center_z(p_value);
	} else if (name == "cell/scale") {
		set_cell_scale(p_value);
	} else if (name == "data") {
		const Dictionary d = p_value;
		Dictionary baked;
		if (d.has("baked")) {
			baked = d["baked"];
		}
		// The stored cells go straight into the rebuild (the same as storing
		// them and rebuilding from a copy).
		DVector<int> cells;
		if (d.has("cells")) {
			cells = d["cells"];
			const int amount = cells.size();
			CHECK_COND_V(amount%3, false);
		}
		baked_lock = !baked.empty();
		if (d.has("cells")) {
			const int amount = cells.size();
			DVector<int>::Read r = cells.read();
			const int count = amount / 3;
			const int *const words = r.ptr();
			const auto stored = [words](int i) { return _stored_cell(words, i); };
			// A saved map is in key order, each key once, and is read in
			// place. So are other orders in a map without areas, grouped by
			// record without sorting the cells, when every key is there once
			// (and the cells are not too sparse for that); the rest is
			// sorted into a copy first, the later of two equal keys kept.
			// The pass that tells also bounds the cells for the grouping,
			// and for the sort.
			LoadedCells::Bounds bounds;
			const bool ascending = gridmap_scan_cells(count, stored, bounds);
			bool loaded = false;
			if (ascending || area_map.empty()) {
				std::shared_ptr<LoadedCells> in_place = std::make_shared<LoadedCells>();
				in_place->words = cells;
				in_place->count = count;
				in_place->key_ordered = ascending;
				in_place->bounds = bounds;
				in_place->bounded = true;
				loaded = _recreate_octant_data_from(in_place, true);
			}
			if (!loaded) {
				const uint64_t differ = gridmap_bounds_differ(bounds);
				std::shared_ptr<LoadedCells> sorted = std::make_shared<LoadedCells>();
				sorted->bounds = std::move(bounds);
				sorted->bounded = true;
				gridmap_sort_cells(count, stored, differ, sorted->sorted);
				sorted->count = int(sorted->sorted.size());
				_recreate_octant_data_from(sorted, true);
			}
		} else {
			_recreate_octant_data();
		}
		baked_lock = false;
		if (!baked.empty()) {
			_apply_baked(baked, true);
			// Kept for the area entries that follow in a stored load.
			pending_baked = baked;
		}
	} else if (name.begins_with("areas/")) {
		const int which = name.get_slicec('/', 1).to_int();
		const String what = name.get_slicec('/', 2);
		if (what == "bounds") {
			CHECK_COND_V(area_map.has(which), false);
			// Creating the area rebuilds every octant; a stored load's baked
			// meshes are kept out of the way and attached again after.
			const Dictionary baked = pending_baked;
			baked_lock = !baked.empty();
			create_area(which, p_value);
			baked_lock = false;
			if (!baked.empty()) {
				_apply_baked(baked, false);
				pending_baked = baked;
			}
			return true;
		}
		CHECK_COND_V(!area_map.has(which), false);
		if (what == "name") {
			area_set_name(which, p_value);
		} else if (what == "disable_distance") {
			area_set_portal_disable_distance(which, p_value);
		} else if (what == "disable_color") {
			area_set_portal_disable_color(which, p_value);
		} else if (what == "exterior_portal") {
			const Dictionary baked = pending_baked;
			baked_lock = !baked.empty();
			area_set_exterior_portal(which, p_value);
			baked_lock = false;
			if (!baked.empty()) {
				_apply_baked(baked, false);
				pending_baked = baked;
			}
		} else {
			return false;
		}
	} else {
		return false;
	}
	return true;
}

bool GridMap::_get(const StringName &p_name, Variant &r_ret) const {
	const String name = p_name;
	if (name == "theme/theme") {
		r_ret = get_theme();
	} else if (name == "theme/bake") {
		r_ret = is_baking_enabled();
	} else if (name == "lighting/bake") {
		r_ret = is_using_baked_light();
	} else if (name == "cell/size") {
		r_ret = get_cell_size();
	} else if (name == "cell/octant_size") {
		r_ret = get_octant_size();
	} else if (name == "cell/center_x") {
		r_ret = get_center_x();
	} else if (name == "cell/center_y") {
		r_ret = get_center_y();
	} else if (name == "cell/center_z") {
		r_ret = get_center_z();
	} else if (name == "cell/scale") {
		r_ret = get_cell_scale();
	} else if (name == "data") {
		Dictionary d;
		DVector<int> cells;
		cells.resize(_cells().size() * 3);
		{
			DVector<int>::Write w = cells.write();
			int i = 0;
			for (const CellMap::Element *E = _cells().front(); E; E = E->next(), i++) {
				w[i * 3 + 0] = int32_t(uint32_t(E->key().key));
				w[i * 3 + 1] = int32_t(uint32_t(E->key().key >> 32));
				w[i * 3 + 2] = int32_t(E->get().cell);
			}
		}
		d["cells"] = cells;
		Dictionary baked;
		for (const OctantMap::Element *E = octant_map.front(); E; E = E->next()) {
			if (E->get().baked_mesh.is_valid()) {
				const OctantKey &k = E->key();
				baked[Plane(k.x(), k.y(), k.z(), k.area())] = E->get().baked_mesh;
			}
		}
		if (!baked.empty()) {
			d["baked"] = baked;
		}
		r_ret = d;
	} else if (name.begins_with("areas/")) {
		const int which = name.get_slicec('/', 1).to_int();
		const String what = name.get_slicec('/', 2);
		if (what == "bounds") {
			r_ret = area_get_bounds(which);
		} else if (what == "name") {
			r_ret = area_get_name(which);
		} else if (what == "disable_distance") {
			r_ret = area_get_portal_disable_distance(which);
		} else if (what == "disable_color") {
			r_ret = area_get_portal_disable_color(which);
		} else if (what == "exterior_portal") {
			r_ret = area_is_exterior_portal(which);
		} else {
			return false;
		}
	} else {
		return false;
	}
	return true;
}

void GridMap::_get_property_list(List<PropertyInfo> *p_list) const {
	p_list->push_back(PropertyInfo(Variant::OBJECT, "theme/theme", PROPERTY_HINT_RESOURCE_TYPE, "MeshLibrary"));
	p_list->push_back(PropertyInfo(Variant::BOOL, "theme/bake"));
	p_list->push_back(PropertyInfo(Variant::BOOL, "lighting/bake"));
	p_list->push_back(PropertyInfo(Variant::REAL, "cell/size", PROPERTY_HINT_RANGE, "0.01,16384,0.01"));
	p_list->push_back(PropertyInfo(Variant::INT, "cell/octant_size", PROPERTY_HINT_RANGE, "1,1024,1"));
	p_list->push_back(PropertyInfo(Variant::BOOL, "cell/center_x"));
	p_list->push_back(PropertyInfo(Variant::BOOL, "cell/center_y"));
	p_list->push_back(PropertyInfo(Variant::BOOL, "cell/center_z"));
	p_list->push_back(PropertyInfo(Variant::REAL, "cell/scale"));
	p_list->push_back(PropertyInfo(Variant::DICTIONARY, "data", PROPERTY_HINT_NONE, "", PROPERTY_USAGE_STORAGE));
	for (const Map<int, Area *>::Element *E = area_map.front(); E; E = E->next()) {
		const String base = "areas/" + itos(E->key()) + "/";
		p_list->push_back(PropertyInfo(Variant::_AABB, base + "bounds", PROPERTY_HINT_NONE, "", PROPERTY_USAGE_STORAGE));
		p_list->push_back(PropertyInfo(Variant::STRING, base + "name", PROPERTY_HINT_NONE, "", PROPERTY_USAGE_STORAGE));
		p_list->push_back(PropertyInfo(Variant::REAL, base + "disable_distance", PROPERTY_HINT_NONE, "", PROPERTY_USAGE_STORAGE));
		p_list->push_back(PropertyInfo(Variant::COLOR, base + "disable_color", PROPERTY_HINT_NONE, "", PROPERTY_USAGE_STORAGE));
		p_list->push_back(PropertyInfo(Variant::BOOL, base + "exterior_portal", PROPERTY_HINT_NONE, "", PROPERTY_USAGE_STORAGE));
	}
}

// ---------------------------------------------------------------------------
// [script]
// ---------------------------------------------------------------------------

void GridMap::set_clip(bool p_enabled, bool p_clip_above, int p_floor, Vector3::Axis p_axis) {
	// The axis picks a key coordinate; any other value has no coordinate.
	CHECK_COND(p_axis < Vector3::AXIS_X || p_axis > Vector3::AXIS_Z);
	if (!p_enabled && !clip) {
		return;
	}
	if (clip && p_enabled && clip_floor == p_floor && p_clip_above == clip_above && p_axis == clip_axis) {
		return;
	}
	clip = p_enabled;
	clip_floor = p_floor;
	clip_axis = p_axis;
	clip_above = p_clip_above;
	for (OctantMap::Element *E = octant_map.front(); E; E = E->next()) {
		E->get().dirty = true;
	}
	awaiting_update = true;
	_update_octants_now();
}

void GridMap::_bind_methods() {
	ObjectTypeDB::bind_method(_MD("set_theme", "theme:MeshLibrary"), &GridMap::set_theme);
	ObjectTypeDB::bind_method(_MD("get_theme:MeshLibrary"), &GridMap::get_theme);
	ObjectTypeDB::bind_method(_MD("set_bake", "enable"), &GridMap::set_bake);
	ObjectTypeDB::bind_method(_MD("is_baking_enabled"), &GridMap::is_baking_enabled);
	ObjectTypeDB::bind_method(_MD("set_cell_size", "size"), &GridMap::set_cell_size);
	ObjectTypeDB::bind_method(_MD("get_cell_size"), &GridMap::get_cell_size);
	ObjectTypeDB::bind_method(_MD("set_octant_size", "size"), &GridMap::set_octant_size);
	ObjectTypeDB::bind_method(_MD("get_octant_size"), &GridMap::get_octant_size);
	ObjectTypeDB::bind_method(_MD("set_cell_item", "x", "y", "z", "item", "orientation"), &GridMap::set_cell_item, DEFVAL(0));
	ObjectTypeDB::bind_method(_MD("get_cell_item", "x", "y", "z"), &GridMap::get_cell_item);
	ObjectTypeDB::bind_method(_MD("get_cell_item_orientation", "x", "y", "z"), &GridMap::get_cell_item_orientation);
	ObjectTypeDB::bind_method(_MD("_update_dirty_map_callback"), &GridMap::_update_dirty_map_callback);
	ObjectTypeDB::bind_method(_MD("resource_changed"), &GridMap::resource_changed);
	ObjectTypeDB::bind_method(_MD("set_center_x", "enable"), &GridMap::set_center_x);
	ObjectTypeDB::bind_method(_MD("get_center_x"), &GridMap::get_center_x);
	ObjectTypeDB::bind_method(_MD("set_center_y", "enable"), &GridMap::set_center_y);
	ObjectTypeDB::bind_method(_MD("get_center_y"), &GridMap::get_center_y);
	ObjectTypeDB::bind_method(_MD("set_center_z", "enable"), &GridMap::set_center_z);
	ObjectTypeDB::bind_method(_MD("get_center_z"), &GridMap::get_center_z);
	ObjectTypeDB::bind_method(_MD("set_clip", "enabled", "clipabove", "floor", "axis"), &GridMap::set_clip, DEFVAL(true), DEFVAL(0), DEFVAL(Vector3::AXIS_X));
	ObjectTypeDB::bind_method(_MD("create_area", "id", "area"), &GridMap::create_area);
	ObjectTypeDB::bind_method(_MD("area_get_bounds", "area"), &GridMap::area_get_bounds);
	ObjectTypeDB::bind_method(_MD("area_set_exterior_portal", "area", "enable"), &GridMap::area_set_exterior_portal);
	ObjectTypeDB::bind_method(_MD("area_set_name", "area", "name"), &GridMap::area_set_name);
	ObjectTypeDB::bind_method(_MD("area_get_name", "area"), &GridMap::area_get_name);
	ObjectTypeDB::bind_method(_MD("area_is_exterior_portal", "area"), &GridMap::area_is_exterior_portal);
	ObjectTypeDB::bind_method(_MD("area_set_portal_disable_distance", "area", "distance"), &GridMap::area_set_portal_disable_distance);
	ObjectTypeDB::bind_method(_MD("area_get_portal_disable_distance", "area"), &GridMap::area_get_portal_disable_distance);
	ObjectTypeDB::bind_method(_MD("area_set_portal_disable_color", "area", "color"), &GridMap::area_set_portal_disable_color);
	ObjectTypeDB::bind_method(_MD("area_get_portal_disable_color", "area"), &GridMap::area_get_portal_disable_color);
	ObjectTypeDB::bind_method(_MD("erase_area", "area"), &GridMap::erase_area);
	ObjectTypeDB::bind_method(_MD("get_unused_area_id"), &GridMap::get_unused_area_id);
	ObjectTypeDB::bind_method(_MD("bake_geometry"), &GridMap::bake_geometry);
	ObjectTypeDB::bind_method(_MD("_baked_light_changed"), &GridMap::_baked_light_changed);
	ObjectTypeDB::bind_method(_MD("set_use_baked_light", "use"), &GridMap::set_use_baked_light);
	ObjectTypeDB::bind_method(_MD("is_using_baked_light"), &GridMap::is_using_baked_light);
	ObjectTypeDB::bind_method(_MD("_get_baked_light_meshes"), &GridMap::_get_baked_light_meshes);
	ObjectTypeDB::set_method_flags(get_type_static(), "bake_geometry", METHOD_FLAGS_DEFAULT | METHOD_FLAG_EDIT_ACTION);
	ObjectTypeDB::bind_method(_MD("clear"), &GridMap::clear);
	BIND_CONSTANT(INVALID_CELL_ITEM);
}
