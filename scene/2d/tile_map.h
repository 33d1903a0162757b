#ifndef ORVANE_SCENE_2D_TILE_MAP_H
#define ORVANE_SCENE_2D_TILE_MAP_H

// TileMap: a sparse grid of tiles of a TileSet, laid out in square,
// isometric or custom cells.
//
// Cells: an ordered map from a 16-bit (x, y) key to one 32-bit word (below).
// Keys order by y, then x, so every walk over cells or quadrants is row by
// row; it decides the stored form, get_used_cells and the draw order.
//
// Quadrants: square blocks of cells (quadrant_size a side; one cell each in
// y-sort mode) keyed by the cell key divided by the size, truncating toward
// zero, so quadrant 0 spans 2 * size - 1 columns. Each owns its server
// objects: canvas items (one per run of tiles sharing a material), one
// physics body, navigation polygons and light occluders. A changed cell
// marks its quadrant dirty (linked at the head of the dirty list); one
// deferred update pass rebuilds every dirty quadrant.
//
// Invariants: every cell belongs to the quadrant of its quadrant key, whose
// cell list holds its key; a quadrant with no cell is erased at once; the
// quadrant lists stay in key order.
//
// Stored form ("tile_data"): two 32-bit integers per cell in key order: x in
// bits 0-15 and y in bits 16-31 of the first; in the second, the id in bits
// 0-23 (24-bit two's complement), flip_x in bit 29, flip_y in bit 30,
// transpose in bit 31. (In memory the three flags sit at bits 24-26.)

#include "core/map.h"
#include "core/self_list.h"
#include "core/vset.h"
#include "scene/2d/node_2d.h"
#include "scene/resources/tile_set.h"

class Navigation2D;

class TileMap : public Node2D {
	OV_CLASS(TileMap, Node2D);

public:
	enum Mode : int {
		MODE_SQUARE,
		MODE_ISOMETRIC,
		MODE_CUSTOM
	};
	enum HalfOffset : int {
		HALF_OFFSET_X,
		HALF_OFFSET_Y,
		HALF_OFFSET_DISABLED,
	};
	enum TileOrigin : int {
		TILE_ORIGIN_TOP_LEFT,
		TILE_ORIGIN_CENTER
	};
	enum {
		INVALID_CELL = -1
	};

	struct PosKey {
		int16_t x = 0;
		int16_t y = 0;
		// Row by row.
		bool operator<(const PosKey &p_k) const { return y == p_k.y ? x < p_k.x : y < p_k.y; }
		bool operator==(const PosKey &p_k) const { return x == p_k.x && y == p_k.y; }
		PosKey() {}
		// Coordinates keep their low 16 bits: the cell setters refuse those
		// that do not fit, the stored tile data holds nothing else.
		PosKey(int p_x, int p_y)
		    : x(int16_t(uint16_t(p_x))), y(int16_t(uint16_t(p_y))) {}
	};

	// Bits 0-23 the tile id (two's complement), 24 flip_x, 25 flip_y,
	// 26 transpose, 27-31 zero.
	struct Cell {
		uint32_t bits = 0;
		int id() const { return int32_t(bits << 8) >> 8; }
		bool flip_h() const { return bits & (1u << 24); }
		bool flip_v() const { return bits & (1u << 25); }
		bool transpose() const { return bits & (1u << 26); }
	};

private:
	// A cell of a quadrant: its key, and its element in the cell map (which
	// stays put until the cell is erased, and the cell leaves its quadrant
	// first), so the update pass reads the cell without a search.
	struct QuadrantCell {
		PosKey key;
		Map<PosKey, Cell>::Element *cell = nullptr;
		bool operator<(const QuadrantCell &p_c) const { return key < p_c.key; }
		QuadrantCell() {}
		QuadrantCell(const PosKey &p_key, Map<PosKey, Cell>::Element *p_cell)
		    : key(p_key), cell(p_cell) {}
	};

	struct Quadrant {
		Vector2 pos; // origin in the map's local pixels
		Vector<RID> canvas_items;
		RID body;
		SelfList<Quadrant> dirty_list;

		struct NavPoly {
			int id = 0;
			Matrix32 xform;
		};
		struct Occluder {
			RID id;
			Matrix32 xform;
		};
		Map<PosKey, NavPoly> navpoly_ids;
		Map<PosKey, Occluder> occluder_instances;
		VSet<QuadrantCell> cells; // in key order

		Quadrant()
		    : dirty_list(this) {}
		// A copy starts unlinked.
		Quadrant(const Quadrant &p_q)
		    : pos(p_q.pos), canvas_items(p_q.canvas_items), body(p_q.body), dirty_list(this), navpoly_ids(p_q.navpoly_ids), occluder_instances(p_q.occluder_instances), cells(p_q.cells) {}
		Quadrant &operator=(const Quadrant &p_q) {
			pos = p_q.pos;
			canvas_items = p_q.canvas_items;
			body = p_q.body;
			navpoly_ids = p_q.navpoly_ids;
			occluder_instances = p_q.occluder_instances;
			cells = p_q.cells;
			return *this;
		}
	};

	Ref<TileSet> tile_set;
	int cell_size_x = 64;
	int cell_size_y = 64;
	int quadrant_size = 16;
	bool center_x = false;
	bool center_y = false;
	Mode mode = MODE_SQUARE;
	Matrix32 custom_transform;
	HalfOffset half_offset = HALF_OFFSET_DISABLED;
	TileOrigin tile_origin = TILE_ORIGIN_TOP_LEFT;
	bool y_sort_mode = false;
	bool use_kinematic = false;
	float friction = 1;
	float bounce = 0;
	uint32_t collision_layer = 1;
	uint32_t collision_mask = 1;

	Map<PosKey, Cell> tile_map;
	Map<PosKey, Quadrant> quadrant_map;
	SelfList<Quadrant>::List dirty_quadrant_list;
	bool pending_update = false;
	Navigation2D *navigation = nullptr;
	Rect2 rect_cache;
	bool rect_cache_dirty = true;
	bool quadrant_order_dirty = false;
	float fp_adjust = 0.00001; // inset of texture regions

	int _get_quadrant_size() const { return y_sort_mode ? 1 : quadrant_size; }
	PosKey _quadrant_key(const PosKey &p_k) const;

	Map<PosKey, Quadrant>::Element *_create_quadrant(const PosKey &p_qk);
	void _erase_quadrant(Map<PosKey, Quadrant>::Element *Q);
	void _make_quadrant_dirty(Map<PosKey, Quadrant>::Element *Q);
	void _free_quadrant_extras(Quadrant &q);
	void _recompute_rect_cache();
	void _update_quadrant_space(const RID &p_space);
	void _update_quadrant_transform();
	// Erases every quadrant, stores the value, rebuilds them all and emits
	// "settings_changed": the common form of the layout setters.
	template <class T>
	void _set_layout(T &r_field, const T &p_value);

	void _set_tile_data(const DVector<int> &p_data);
	DVector<int> _get_tile_data() const;
	void _set_old_cell_size(int p_size);
	int _get_old_cell_size() const { return cell_size_x; }

protected:
	void _notification(int p_what);
	static void _bind_methods();

public:
	void _clear_quadrants();
	void _recreate_quadrants();
	void _update_dirty_quadrants();

	void set_tileset(const Ref<TileSet> &p_tileset);
	Ref<TileSet> get_tileset() const { return tile_set; }
	void set_mode(Mode p_mode);
	Mode get_mode() const { return mode; }
	void set_half_offset(HalfOffset p_half_offset);
	HalfOffset get_half_offset() const { return half_offset; }
	void set_tile_origin(TileOrigin p_tile_origin);
	TileOrigin get_tile_origin() const { return tile_origin; }
	void set_custom_transform(const Matrix32 &p_xform);
	Matrix32 get_custom_transform() const { return custom_transform; }
	void set_cell_size(const Size2 &p_size);
	Size2 get_cell_size() const { return Size2(cell_size_x, cell_size_y); }
	void set_quadrant_size(int p_size);
	int get_quadrant_size() const { return quadrant_size; }
	void set_center_x(bool p_enable);
	bool get_center_x() const { return center_x; }
	void set_center_y(bool p_enable);
	bool get_center_y() const { return center_y; }
	void set_y_sort_mode(bool p_enable);
	bool is_y_sort_mode_enabled() const { return y_sort_mode; }
	void set_collision_use_kinematic(bool p_use_kinematic);
	bool get_collision_use_kinematic() const { return use_kinematic; }
	void set_collision_layer(uint32_t p_layer);
	uint32_t get_collision_layer() const { return collision_layer; }
	void set_collision_mask(uint32_t p_mask);
	uint32_t get_collision_mask() const { return collision_mask; }
	void set_collision_friction(float p_friction);
	float get_collision_friction() const { return friction; }
	void set_collision_bounce(float p_bounce);
	float get_collision_bounce() const { return bounce; }

	void set_cell(int p_x, int p_y, int p_tile, bool p_flip_x = false, bool p_flip_y = false, bool p_transpose = false);
	void set_cellv(const Vector2 &p_pos, int p_tile, bool p_flip_x = false, bool p_flip_y = false, bool p_transpose = false);
	int get_cell(int p_x, int p_y) const;
	bool is_cell_x_flipped(int p_x, int p_y) const;
	bool is_cell_y_flipped(int p_x, int p_y) const;
	bool is_cell_transposed(int p_x, int p_y) const;
	void clear();
	Array get_used_cells() const;

	Matrix32 get_cell_transform() const;
	Vector2 get_cell_draw_offset() const;
	Vector2 _map_to_world(int p_x, int p_y, bool p_ignore_ofs = false) const;
	Vector2 map_to_world(const Vector2 &p_pos, bool p_ignore_ofs = false) const;
	Vector2 world_to_map(const Vector2 &p_pos) const;
	void _fix_cell_transform(Matrix32 &xform, const Cell &p_cell, const Vector2 &p_offset, const Size2 &p_sc) const;

	Rect2 get_item_rect() const override;

	// For tests and benchmarks: the quadrants, in key order, and what each
	// holds of the servers.
	int get_quadrant_count() const { return quadrant_map.size(); }
	int get_dirty_quadrant_count() const;
	Vector<RID> get_quadrant_canvas_items(const Vector2 &p_quadrant_key) const;
	RID get_quadrant_body(const Vector2 &p_quadrant_key) const;
	int get_quadrant_occluder_count(const Vector2 &p_quadrant_key) const;
	int get_quadrant_navpoly_count(const Vector2 &p_quadrant_key) const;

	TileMap() {}
	~TileMap();
};

#endif // ORVANE_SCENE_2D_TILE_MAP_H
