#ifndef ORVANE_MODULES_GRIDMAP_GRID_MAP_H
#define ORVANE_MODULES_GRIDMAP_GRID_MAP_H

// GridMap: a sparse 3D grid of cells, each holding one item of a MeshLibrary
// and one of 24 orientations.
//
// Cells: an ordered map from a 64-bit IndexKey to one 32-bit Cell word.
// IndexKey packs x, y and z as 16-bit two's-complement fields at bits 0, 16
// and 32 (bits 48-63 zero); keys order as unsigned 64-bit numbers, so by z,
// then y, then x, each as an unsigned 16-bit pattern (0, the positives, then
// -32768 up to -1). Cell: item in bits 0-15, orientation in 16-20, the
// reserved byte in 21-28 (written 0), 29-31 zero.
//
// Octants: cubes of octant_size cells a side, further split by area. An
// OctantKey adds the 16-bit area id at bits 48-63, so area leads its order.
// The octant coordinate is the cell coordinate divided by octant_size,
// truncating toward zero: octant 0 spans 2 * octant_size - 1 cells on each
// axis. Each octant owns one static body (from the first rebuild that finds
// an item with a shape in it) and, per item it holds, one
// visual-server multimesh with one instance per cell and one visual
// instance of it.
//
// Invariants: a key is in the cell map (cell_map once the cells of a load
// are filed in it, see cells_unfiled) exactly when it is in the cells of the
// ItemInstances of its item inside the octant computed from it; an
// ItemInstances exists only while its cells are not empty; an octant exists
// only while its items are not empty. Every coordinate stored lies in
// -32768..32767 and every item in 0..65535 (the setter refuses others), so
// the key computed from a stored cell always leads back to the same octant.
//
// Changes queue one deferred "_update_dirty_map_callback" per message-queue
// flush while the node is inside the world; outside it, dirty octants wait
// for the world entry, which rebuilds them.
//
// Stored form: ten settings, "data" (three 32-bit integers per cell: the key
// as two words, low word first, then the cell word; and "baked" meshes keyed
// by Plane(x, y, z, area)) and five properties per area "areas/<id>/...".

#include "core/dvector.h"
#include "core/map.h"
#include "core/math/triangle_mesh.h"
#include "core/set.h"
#include "scene/3d/spatial.h"
#include "scene/resources/mesh_library.h"
#include "scene/resources/multimesh.h"

#include "core/slot_allocator.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

class BakedLightInstance;

// The elements of a grid map's cell map and of its octants' cell sets: fixed
// slots cut from large blocks and reused through a free list, shared by every
// grid map. A load of 1e5 cells makes 1e5 of them at once (the octants'
// sets follow as each is first used); from a block they cost a
// fraction of a heap call each, and a fill in key order leaves them side by
// side. When the last slot comes back the blocks are kept, idle, for the
// next map (a level freed and another loaded): the pool holds at most what
// the most cells alive at once needed, 128 bytes a cell. Thread-safe; a
// load takes it for its thread with a Batch.
struct GridMapCellPolicy : SlotPolicy {
	static constexpr size_t SLOT_SIZE = 64;
	// 64 KiB a block: its header and 1,023 slots.
	static constexpr size_t FIRST_SLOTS = 1023;
	static constexpr size_t MOST_SLOTS = 1023;
	static constexpr SlotRelease RELEASE = SlotRelease::IDLE;
	static constexpr bool COUNT_LIVE = true;
	static constexpr bool RELEASE_WHEN_EMPTY = true;
	typedef SlotSpinLock Lock;
	static constexpr bool BATCHES = true;
	static constexpr const char *NAME = "GridMapCellAllocator";
};
typedef SharedSlotAllocator<GridMapCellPolicy> GridMapCellAllocator;

// The elements of the octant map (each holding its octant's record) and of
// the octants' item maps: fixed slots cut from blocks and reused through a
// free list, shared by every grid map (a load of 1e5 cells makes some 1,700
// octants, each of which would otherwise take three heap blocks). Blocks
// are kept for the next map: at most what the most octants alive at once
// needed, three slots (480 bytes) for an octant of one item (its element,
// its item map's root and the item's element). When the last slot comes
// back the blocks go idle and the next map cuts them again from their
// start, so a level loaded after another is freed finds its records side by
// side in the order it makes them, instead of following the free list
// through the old map's slots one cache miss after the other. Thread-safe;
// a load takes it for its thread with a Batch while it makes the octants.
struct GridMapRecordPolicy : SlotPolicy {
	static constexpr size_t SLOT_SIZE = 160; // an octant map element, the larger of the two
	static constexpr size_t FIRST_SLOTS = 128;
	static constexpr size_t MOST_SLOTS = 128;
	static constexpr SlotRelease RELEASE = SlotRelease::IDLE;
	static constexpr bool COUNT_LIVE = true;
	static constexpr bool RELEASE_WHEN_EMPTY = true;
	typedef std::mutex Lock;
	static constexpr bool BATCHES = true;
	static constexpr const char *NAME = "GridMapRecordAllocator";
};
typedef SharedSlotAllocator<GridMapRecordPolicy> GridMapRecordAllocator;

class GridMap : public Spatial {
	OV_CLASS(GridMap, Spatial);

public:
	enum {
		INVALID_CELL_ITEM = -1
	};

	// Coordinates a cell key holds; the setter and getters refuse others.
	enum {
		CELL_COORD_MIN = -32768,
		CELL_COORD_MAX = 32767,
		ITEM_MAX = 65535,
		// The turns of a cell (Basis::get_orthogonal_index); the cell keeps
		// five bits, which stored files may fill past the table.
		ORIENTATION_COUNT = 24,
		OCTANT_SIZE_MIN = 1,
		OCTANT_SIZE_MAX = 1024,
	};

	struct IndexKey {
		uint64_t key = 0;

		int16_t x() const { return int16_t(uint16_t(key)); }
		int16_t y() const { return int16_t(uint16_t(key >> 16)); }
		int16_t z() const { return int16_t(uint16_t(key >> 32)); }
		// Each coordinate keeps its low 16 bits.
		static IndexKey make(int p_x, int p_y, int p_z) {
			IndexKey k;
			k.key = uint64_t(uint16_t(p_x)) | (uint64_t(uint16_t(p_y)) << 16) | (uint64_t(uint16_t(p_z)) << 32);
			return k;
		}
		bool operator<(const IndexKey &p_k) const { return key < p_k.key; }
		bool operator==(const IndexKey &p_k) const { return key == p_k.key; }
	};

	struct Cell {
		uint32_t cell = 0;

		int item() const { return int(cell & 0xFFFF); }
		int orientation() const { return int((cell >> 16) & 0x1F); }
		// The reserved byte and bits 29-31 are always written 0.
		static Cell make(int p_item, int p_orientation) {
			Cell c;
			c.cell = (uint32_t(p_item) & 0xFFFF) | ((uint32_t(p_orientation) & 0x1F) << 16);
			return c;
		}
	};

	struct OctantKey {
		uint64_t key = 0;

		int16_t x() const { return int16_t(uint16_t(key)); }
		int16_t y() const { return int16_t(uint16_t(key >> 16)); }
		int16_t z() const { return int16_t(uint16_t(key >> 32)); }
		int16_t area() const { return int16_t(uint16_t(key >> 48)); }
		static OctantKey make(int p_x, int p_y, int p_z, int p_area) {
			OctantKey k;
			k.key = IndexKey::make(p_x, p_y, p_z).key | (uint64_t(uint16_t(p_area)) << 48);
			return k;
		}
		bool operator<(const OctantKey &p_k) const { return key < p_k.key; }
		bool operator==(const OctantKey &p_k) const { return key == p_k.key; }
	};

	// Truncating division of a stored cell coordinate (|v| <= 32768) by the
	// octant size (1..1024) with one multiplication: the reciprocal's error,
	// below 2^-16 for such v, never reaches the next quotient (at least 1/size
	// away), so the result equals v / size.
	struct OctantDivider {
		uint64_t magic;
		explicit OctantDivider(int p_size)
		    : magic((uint64_t(1) << 32) / uint64_t(p_size) + 1) {}
		int operator()(int p_v) const {
			const int q = int((uint64_t(p_v < 0 ? -int64_t(p_v) : int64_t(p_v)) * magic) >> 32);
			return p_v < 0 ? -q : q;
		}
	};

	typedef Map<IndexKey, Cell, ::Comparator<IndexKey>, GridMapCellAllocator> CellMap;
	typedef Set<IndexKey, ::Comparator<IndexKey>, GridMapCellAllocator> CellSet;

	// One load's cells in key order, with the order that groups them by
	// item record; kept by the map until it is cleared. A LoadedRecord is
	// one record's share of them.
	struct LoadedCells;
	struct LoadedRecord;

	// An item record's cells, in key order. A load leaves them in its
	// LoadedCells, and each record's set is built from its cells there on
	// its first use other than size(): the rebuild that follows a load
	// reads the loaded cells themselves, and most records are never
	// searched or edited.
	class ItemCells {
		mutable CellSet set;
		mutable const LoadedRecord *pending = nullptr; // one pointer: a slot holds the record
		void _file() const;

	public:
		// p_run's cells, for an empty record; p_run must outlive the record.
		void defer(const LoadedRecord *p_record);
		int size() const;
		bool empty() const { return size() == 0; }
		const CellSet::Element *front() const {
			_file();
			return set.front();
		}
		CellSet::Element *front() {
			_file();
			return set.front();
		}
		bool has(const IndexKey &p_key) const {
			_file();
			return set.has(p_key);
		}
		CellSet::Element *insert(const IndexKey &p_key) {
			_file();
			return set.insert(p_key);
		}
		void erase(const IndexKey &p_key) {
			_file();
			set.erase(p_key);
		}
		bool _is_valid() const {
			_file();
			return set._is_valid();
		}
	};

	// What an octant or item record made empty by its map is given when
	// the map is built at once (Map::build_from_ascending gives each
	// element a value): nothing, instead of an empty one to copy.
	struct Fresh {};

	struct Octant {
		struct ItemInstances {
			ItemCells cells;
			Ref<Mesh> mesh;
			Ref<Shape> shape;
			// The visual server's multimesh itself, made and freed with the
			// instance: no resource object stands between (an octant of one
			// cell would spend more on that than on its drawing). A load
			// outside the world leaves both empty until the rebuild that
			// fills the multimesh or their first other use (see
			// _make_loaded_objects).
			RID multimesh;
			RID multimesh_instance;

			ItemInstances &operator=(Fresh) { return *this; }
		};

		typedef Map<int, ItemInstances, ::Comparator<int>, GridMapRecordAllocator> ItemMap;

		Ref<Mesh> baked_mesh;
		RID baked_instance;
		RID debug_mesh;
		RID debug_instance;
		bool dirty = true;
		RID static_body; // empty until an item of the octant has a shape
		ItemMap items;

		Octant &operator=(Fresh) { return *this; }
	};
	// Each octant's record lives in its element.
	typedef Map<OctantKey, Octant, ::Comparator<OctantKey>, GridMapRecordAllocator> OctantMap;

	struct Area {
		struct Portal {
			Transform xform;
			RID instance;
			~Portal();
		};

		String name;
		RID base_portal; // made by the constructor, a unit square
		RID instance;    // the room instance; nothing makes one, so it stays empty
		IndexKey from;   // inclusive corner
		IndexKey to;     // exclusive corner
		Vector<Portal> portals;
		float portal_disable_distance = 0;
		Color portal_disable_color = Color(0, 0, 0, 1);
		bool exterior_portal = false;

		Area();
		~Area();
	};

	// A light taken into a bake, in world space.
	struct BakeLight {
		int type = 0; // VisualServer::LightType
		Vector3 pos;
		Vector3 dir;  // the light's global basis column 2
		float param[10] = {};
	};

private:
	struct UpdateGather;
	struct LoadedFill;

	Transform last_transform;
	bool _in_area_instances = false; // area instances wanted; nothing sets it
	float cell_size = 2.0;
	int octant_size = 4;
	bool center_x = true;
	bool center_y = true;
	bool center_z = true;
	bool bake = false;
	float cell_scale = 1.0;
	bool clip = false;
	bool clip_above = true;
	int clip_floor = 0;
	Vector3::Axis clip_axis = Vector3::AXIS_Z;
	// While true, placing and removing cells keeps the octants' baked meshes
	// and leaves new item instances out of the scenario (a stored load).
	bool baked_lock = false;

	Ref<MeshLibrary> theme;
	// Mutable for get_octant_map(), which first makes the server objects a
	// load left for later (see _make_loaded_objects).
	mutable OctantMap octant_map;
	// Read and written through _cells(), which first files the cells of a
	// load that are not in it yet (see cells_unfiled).
	mutable CellMap cell_map;
	Map<int, Area *> area_map;
	bool awaiting_update = false;
	BakedLightInstance *baked_light_instance = nullptr; // not owned
	bool use_baked_light = false;

	// The "baked" entries of the last stored "data", kept while a stored
	// load goes on so that each area entry (whose creation rebuilds every
	// octant) can attach them again; dropped by the first edit.
	Dictionary pending_baked;
	// The item records of the last load, until the rebuild that follows it
	// fills them from the loaded cells; dropped by any edit.
	std::unique_ptr<LoadedFill> loaded_fill;
	// The cells of the last load, for the cell map and the item records not
	// filed yet; dropped when the octants are.
	std::shared_ptr<LoadedCells> loaded_cells;

	OctantKey _octant_key_of(int p_x, int p_y, int p_z) const;
	OctantKey _octant_key_of(const IndexKey &p_key, const OctantDivider &p_div) const;
	int _area_of(const IndexKey &p_key) const;
	RID _room_of(const OctantKey &p_key) const;
	RID _baked_light_rid() const;
	bool _cell_is_clipped(const IndexKey &p_key) const;
	Transform _cell_transform(const IndexKey &p_key, const Cell &p_cell) const;
	Transform _baked_placement(const OctantKey &p_key) const;
	Vector3 _cell_origin(const IndexKey &p_key) const;
	void _free_octant_objects(Octant &g);
	struct CellEntry {
		IndexKey key;
		Cell cell;
	};
	// The cell map is made at its first use from the last load's cells
	// (loaded_cells) while this is set: the rebuild that follows a load
	// reads the loaded cells, so a map that is only shown never builds its
	// cell tree.
	mutable bool cells_unfiled = false;
	// The i-th cell of stored "data" words, as read (the cell word unchecked).
	static CellEntry _stored_cell(const int *p_words, int p_i);
	void _file_cells() const;
	CellMap &_cells() {
		if (cells_unfiled) {
			_file_cells();
		}
		return cell_map;
	}
	const CellMap &_cells() const {
		if (cells_unfiled) {
			_file_cells();
		}
		return cell_map;
	}
	int _cell_count() const;
	// Remakes every octant from p_cells (its cells each key once, in key
	// order unless it says otherwise), which becomes the map's loaded
	// cells. p_stored: the stored cells of a "data" write. False, with the
	// map emptied and nothing made, only for cells out of key order that
	// the grouping cannot take as they are (a key twice, too sparse a map,
	// octants too large, areas): they are to be sorted first.
	bool _recreate_octant_data_from(const std::shared_ptr<LoadedCells> &p_cells, bool p_stored = false);
	// Null (reported) when memory runs out.
	Octant *_octant_create(const OctantKey &p_key);
	// The part of it after the octant's element is made: its outline's
	// objects, while collisions are shown.
	void _octant_setup(Octant &g);
	// Made by the first rebuild that finds an item with a shape in the
	// octant: an octant whose items have none collides with nothing, and
	// holds no body.
	void _octant_make_body(Octant &g);
	// The library's mesh and shape of an item (empty for an item it lacks).
	struct ItemParts {
		Ref<Mesh> mesh;
		Ref<Shape> shape;
	};
	ItemParts _item_parts(int p_item) const;
	// p_objects false: the record's multimesh and instance are left for
	// later (a load outside the world), see _make_loaded_objects.
	Octant::ItemInstances *_item_instances_create(Octant &g, const OctantKey &p_key, int p_item, const ItemParts &p_parts, bool p_objects = true);
	// The part of it after the record's element is made.
	void _item_instances_setup(Octant &g, const OctantKey &p_key, Octant::ItemInstances &ii, const ItemParts &p_parts, bool p_objects);
	// The two server objects of an item record, outside the scenario: the
	// multimesh of its mesh, then the instance of it.
	void _make_item_multimesh(Octant::ItemInstances &ii) const;
	void _make_item_instance(Octant::ItemInstances &ii) const;
	// The multimeshes and instances a load outside the world left for the
	// rebuild that fills them, made now for every record (in the state the
	// load would have left them) before anything else reads or changes them.
	void _make_loaded_objects() const;

	// The cells of the dirty octants' items, found by one walk of the cell
	// map instead of a search per run of cells: worth it when the dirty
	// octants hold a good share of the cells (a load, a world entry).
	void _gather_dirty_cells(UpdateGather &r_gather) const;
	void _octant_update(OctantMap::Element *p_octant, const UpdateGather *p_gather);
	// A rebuild's first and last steps for an octant: its body emptied (or
	// made, for an item with a shape) and its outline cleared; the outline
	// of its shapes drawn.
	void _octant_begin_update(Octant &g);
	void _octant_end_update(Octant &g, const DVector<Vector3> &p_outline);

	// What every octant entering the world takes from the node: worked out
	// once for a whole world entry.
	struct WorldPlacement {
		Transform global;
		bool global_is_identity = false;
		Variant global_state; // the transform as the body state call takes it
		RID scenario;
		RID space;
	};
	void _world_placement(WorldPlacement &r_placement) const;
	// The rebuild that follows a load: every octant's records filled in one
	// walk of the loaded cells, in their order; with p_placement, each
	// octant enters the world first.
	void _update_loaded_octants(const WorldPlacement *p_placement);
	template <class CellAt>
	void _fill_loaded_octants(const LoadedFill &p_fill, const WorldPlacement *p_placement, const CellAt &p_cell_at);
	void _octant_enter_world(OctantMap::Element *p_octant, const WorldPlacement &p_placement);
	// The two halves of it: the body and the debug and baked instances,
	// true when the item instances are to enter too (no baked mesh stands
	// for them); then the item instances. p_fresh: instances made by the
	// load, none of them placed yet, so at the identity.
	bool _octant_enter_world_first(OctantMap::Element *p_octant, const WorldPlacement &p_placement);
	void _octant_enter_world_items(OctantMap::Element *p_octant, const WorldPlacement &p_placement, bool p_fresh);
	// What each item instance of an octant takes on entering: the room of
	// its area and whether it is placed (a fresh one at the identity is not).
	struct ItemsEntry {
		bool in_area = false;
		RID room;
		bool place = true;
	};
	ItemsEntry _octant_items_entry(OctantMap::Element *p_octant, const WorldPlacement &p_placement, bool p_fresh);
	void _item_instance_enter_world(const Octant::ItemInstances &ii, const WorldPlacement &p_placement, const ItemsEntry &p_entry) const;
	// p_global_state: the node's global transform as the body state call
	// takes it, made once for a walk over every octant.
	void _octant_exit_world(OctantMap::Element *p_octant, const Variant &p_global_state);

	void _octant_enter_world(const OctantKey &p_key);
	void _octant_exit_world(const OctantKey &p_key);
	void _octant_update(const OctantKey &p_key);
	void _octant_transform(const OctantKey &p_key);
	void _octant_clear_baked(const OctantKey &p_key);
	void _octant_bake(const OctantKey &p_key, const Ref<TriangleMesh> &p_tmesh, const Vector<BakeLight> &p_lights, List<Vector3> *r_prebake);
	void _find_baked_light();
	void _apply_baked(const Dictionary &p_baked, bool p_report_missing);
	void _update_area_instances();
	void _clear_internal(bool p_keep_areas = false);
	void _update_octants_now();

protected:
	bool _set(const StringName &p_name, const Variant &p_value);
	bool _get(const StringName &p_name, Variant &r_ret) const;
	void _get_property_list(List<PropertyInfo> *p_list) const;
	void _notification(int p_what);
	static void _bind_methods();

public:
	void set_theme(const Ref<MeshLibrary> &p_theme);
	Ref<MeshLibrary> get_theme() const { return theme; }
	void resource_changed(const RES &p_res);

	void set_bake(bool p_bake);
	bool is_baking_enabled() const { return bake; }

	// Refused (with a report, the old value kept) unless above 0 and small
	// enough that every cell and octant position stays a finite float.
	void set_cell_size(float p_size);
	float get_cell_size() const { return cell_size; }
	// Refused (with a report, the old value kept) outside 1..1024.
	void set_octant_size(int p_size);
	int get_octant_size() const { return octant_size; }
	void set_center_x(bool p_enable);
	bool get_center_x() const { return center_x; }
	void set_center_y(bool p_enable);
	bool get_center_y() const { return center_y; }
	void set_center_z(bool p_enable);
	bool get_center_z() const { return center_z; }
	// Refused (with a report) unless finite; shows at each octant's next rebuild.
	void set_cell_scale(float p_scale);
	float get_cell_scale() const { return cell_scale; }

	// A negative item empties the cell. Coordinates outside -32768..32767
	// and items above 65535 are refused with a report.
	void set_cell_item(int p_x, int p_y, int p_z, int p_item, int p_orientation = 0);
	int get_cell_item(int p_x, int p_y, int p_z) const;
	int get_cell_item_orientation(int p_x, int p_y, int p_z) const;

	// An axis outside 0..2 is refused with a report.
	void set_clip(bool p_enabled, bool p_clip_above = true, int p_floor = 0, Vector3::Axis p_axis = Vector3::AXIS_X);

	Error create_area(int p_id, const AABB &p_bounds);
	AABB area_get_bounds(int p_area) const;
	void area_set_exterior_portal(int p_area, bool p_enable);
	void area_set_name(int p_area, const String &p_name);
	String area_get_name(int p_area) const;
	bool area_is_exterior_portal(int p_area) const;
	void area_set_portal_disable_distance(int p_area, float p_distance);
	float area_get_portal_disable_distance(int p_area) const;
	void area_set_portal_disable_color(int p_area, Color p_color);
	Color area_get_portal_disable_color(int p_area) const;
	void erase_area(int p_area);
	int get_unused_area_id() const;
	void get_area_list(List<int> *p_areas) const;

	void bake_geometry();
	// The bake with the given lights; bake_geometry gathers the lights
	// among the children and calls this.
	void _bake_with_lights(const Vector<BakeLight> &p_lights);
	void set_use_baked_light(bool p_use);
	bool is_using_baked_light() const { return use_baked_light; }
	void _baked_light_changed();
	Array _get_baked_light_meshes();

	void clear();

	void _queue_dirty_map();
	void _update_dirty_map_callback();
	void _recreate_octant_data();

	// Read access for the engine's tests and tools.
	const OctantMap &get_octant_map() const;
	const CellMap &get_cell_map() const { return _cells(); }
	const Map<int, Area *> &get_area_map() const { return area_map; }
	bool is_awaiting_update() const { return awaiting_update; }
	bool get_clip() const { return clip; }
	bool get_clip_above() const { return clip_above; }
	int get_clip_floor() const { return clip_floor; }
	Vector3::Axis get_clip_axis() const { return clip_axis; }

	GridMap();
	~GridMap();
};

#endif // ORVANE_MODULES_GRIDMAP_GRID_MAP_H
