/*
 * Keeps a sparse grid of tiles and turns it into drawing, collision, navigation and
 * light-occlusion objects on the engine's servers. The cells in tile_map are the source;
 * quadrant_map is derived from them and groups neighbouring cells so that a group shares one
 * physics body and its canvas items. Editing a cell marks its quadrant dirty, and one deferred
 * _update_dirty_quadrants pass rebuilds the marked quadrants from the tile set. Changing the
 * layout drops the quadrants and regroups the same cells. Quadrants hold pointers into tile_map,
 * so they have to go before the cells they point at.
 */
#include "scene/2d/tile_map.h"

#include "core/core_string_names.h"
#include "core/object_type_db.h"
#include "core/real_to_int.h"
#include "scene/2d/navigation2d.h"
#include "scene/main/scene_main_loop.h"
#include "scene/resources/world_2d.h"
#include "servers/physics_2d_server.h"
#include "servers/visual_server.h"

#include <cstdint>

namespace {

// Shared by the emit calls and the registration in _bind_methods, so the two names cannot drift
// apart.
const char *const TILE_MAP_SETTINGS_CHANGED = "settings_changed";

// The stored form's flag bits (the cell word keeps them at 24-26).
const uint32_t TILE_DATA_FLIP_X = 1u << 29;
const uint32_t TILE_DATA_FLIP_Y = 1u << 30;
const uint32_t TILE_DATA_TRANSPOSE = 1u << 31;

} // namespace

// The bodies, canvas items and occluders are server objects held by id, so they have to be freed
// by hand; clear() does that through _erase_quadrant.
TileMap::~TileMap() {
	clear();
	if (tile_set.is_valid()) {
		tile_set->disconnect(CoreStringNames::singleton->changed, this, "_recreate_quadrants");
	}
}

// ---------------------------------------------------------------------------
// Quadrants
// ---------------------------------------------------------------------------

TileMap::PosKey TileMap::_quadrant_key(const PosKey &p_k) const {
	// Integer division truncates toward zero. With a size of 16, cells -15 to 15 share key 0 and
	// cells -31 to -16 share key -1, so a quadrant with a negative key reaches back beyond its
	// first cell.
	const int qs = _get_quadrant_size();
	return PosKey(p_k.x / qs, p_k.y / qs);
}

// Makes the quadrant and its physics body, but no canvas items: those come from the next
// _update_dirty_quadrants pass. The new quadrant is not yet marked dirty, which is left to the
// caller.
Map<TileMap::PosKey, TileMap::Quadrant>::Element *TileMap::_create_quadrant(const PosKey &p_qk) {
	const int qs = _get_quadrant_size();
	Physics2DServer *ps = Physics2DServer::get_singleton();
	Quadrant q;
	// The quadrant's origin is the world position of its first cell. Canvas items and collision
	// shapes are placed relative to it, so a cell's own offset has q.pos subtracted later.
	q.pos = _map_to_world(p_qk.x * qs, p_qk.y * qs) + get_cell_draw_offset();
	if (tile_origin == TILE_ORIGIN_CENTER) {
		q.pos += Vector2(cell_size_x / 2, cell_size_y / 2);
	}
	Matrix32 xform;
	xform.set_origin(q.pos);
	q.body = ps->body_create(use_kinematic ? Physics2DServer::BODY_MODE_KINEMATIC : Physics2DServer::BODY_MODE_STATIC, false);
	ps->body_attach_object_instance_ID(q.body, get_instance_ID());
	ps->body_set_layer_mask(q.body, collision_layer);
	ps->body_set_collision_mask(q.body, collision_mask);
	ps->body_set_param(q.body, Physics2DServer::BODY_PARAM_FRICTION, friction);
	ps->body_set_param(q.body, Physics2DServer::BODY_PARAM_BOUNCE, bounce);
	// Outside the tree there is no global transform and no world, so the body waits with a local
	// transform and no space. Entering the tree supplies both.
	if (is_inside_tree()) {
		xform = get_global_transform() * xform;
		ps->body_set_space(q.body, get_world_2d()->get_space());
	}
	ps->body_set_state(q.body, Physics2DServer::BODY_STATE_TRANSFORM, xform);
	// Both flags are consumed at the end of the next update pass: one recomputes the bounding
	// rectangle, the other restores the drawing order, since the new quadrant may sort between
	// existing ones.
	rect_cache_dirty = true;
	quadrant_order_dirty = true;
	return quadrant_map.insert(p_qk, q);
}

// The navigation polygons and light occluders of a quadrant, which leave
// with the tree.
void TileMap::_free_quadrant_extras(Quadrant &q) {
	// Polygons are created only while navigation is set, so a null pointer here means there are
	// none to remove. The pointer must still be valid when this runs, which is why leaving the
	// tree resets it afterwards.
	if (navigation) {
		for (Map<PosKey, Quadrant::NavPoly>::Element *E = q.navpoly_ids.front(); E; E = E->next()) {
			navigation->navpoly_remove(E->get().id);
		}
	}
	q.navpoly_ids.clear();
	for (Map<PosKey, Quadrant::Occluder>::Element *E = q.occluder_instances.front(); E; E = E->next()) {
		VisualServer::get_singleton()->free(E->get().id);
	}
	q.occluder_instances.clear();
}

// Releases what the quadrant owns on the servers, then the map entry itself. Q is dangling
// afterwards, so callers must not touch it again. The cells stay in tile_map.
void TileMap::_erase_quadrant(Map<PosKey, Quadrant>::Element *Q) {
	Quadrant &q = Q->get();
	Physics2DServer::get_singleton()->free(q.body);
	for (int i = 0; i < q.canvas_items.size(); i++) {
		VisualServer::get_singleton()->free(q.canvas_items[i]);
	}
	q.canvas_items.clear();
	// The list node is a member of the quadrant, so it must be unlinked before the map entry is
	// destroyed, or the dirty list would point into freed memory.
	if (q.dirty_list.in_list()) {
		dirty_quadrant_list.remove(&q.dirty_list);
	}
	_free_quadrant_extras(q);
	quadrant_map.erase(Q);
	rect_cache_dirty = true;
}

// Marks a quadrant for rebuilding and queues at most one pass however many cells change: a
// thousand set_cell calls in a row lead to a single deferred _update_dirty_quadrants.
void TileMap::_make_quadrant_dirty(Map<PosKey, Quadrant>::Element *Q) {
	Quadrant &q = Q->get();
	if (!q.dirty_list.in_list()) {
		dirty_quadrant_list.add(&q.dirty_list);
	}
	if (pending_update) {
		return;
	}
	pending_update = true;
	// No call is queued outside the tree, but pending_update stays true. The pass is run directly
	// when the map enters the tree.
	if (!is_inside_tree()) {
		return;
	}
	call_deferred("_update_dirty_quadrants");
}

void TileMap::_clear_quadrants() {
	// Each erase invalidates the element, so the loop takes the front again instead of stepping to
	// a next one.
	while (quadrant_map.size()) {
		_erase_quadrant(quadrant_map.front());
	}
}

// Rebuilds the whole grouping from tile_map. It also serves as the handler of the tile set's
// changed signal, so an edited tile is redrawn wherever it is used.
void TileMap::_recreate_quadrants() {
	_clear_quadrants();
	for (Map<PosKey, Cell>::Element *E = tile_map.front(); E; E = E->next()) {
		const PosKey qk = _quadrant_key(E->key());
		Map<PosKey, Quadrant>::Element *Q = quadrant_map.find(qk);
		if (!Q) {
			Q = _create_quadrant(qk);
			// Linked here already, so for a new quadrant _make_quadrant_dirty below finds it in
			// the list and only has the pass left to queue.
			dirty_quadrant_list.add(&Q->get().dirty_list);
		}
		// The entry keeps a pointer to the tile_map element, not a copy of the cell. Later changes
		// to the cell's bits are seen without touching the quadrant, but the element must outlive
		// the entry.
		Q->get().cells.insert(QuadrantCell(E->key(), E));
		_make_quadrant_dirty(Q);
	}
}

// Rebuilds every dirty quadrant from scratch, then the drawing order and the bounding rectangle.
// It runs as the deferred call, on entering the tree, and early from get_item_rect; a deferred
// call that arrives after an early run finds pending_update false and returns.
void TileMap::_update_dirty_quadrants() {
	if (!pending_update || !is_inside_tree()) {
		return;
	}
	if (tile_set.is_null()) {
		// Without this a map given cells before its tile set would never
		// queue another pass: _make_quadrant_dirty queues only while no
		// pass is pending.
		pending_update = false;
		return;
	}
	VisualServer *vs = VisualServer::get_singleton();
	Physics2DServer *ps = Physics2DServer::get_singleton();
	const Vector2 tofs = get_cell_draw_offset();
	const Vector2 tcenter(cell_size_x / 2, cell_size_y / 2);
	Matrix32 nav_rel;
	if (navigation) {
		nav_rel = get_relative_transform(navigation);
	}
	const bool debug_shapes = get_tree() && get_tree()->is_debugging_collisions_hint();
	const Color debug_color = debug_shapes ? get_tree()->get_debug_collisions_color() : Color();
	const Matrix32 global = get_global_transform();

	// The loop ends because each turn unlinks the first entry at its bottom. The continue
	// statements inside skip a cell, not a quadrant.
	while (dirty_quadrant_list.first()) {
		Quadrant &q = *dirty_quadrant_list.first()->self();

		// Everything the previous pass made for this quadrant goes first; the body itself is kept
		// and only loses its shapes, so its space, layers and transform survive.
		for (int i = 0; i < q.canvas_items.size(); i++) {
			vs->free(q.canvas_items[i]);
		}
		q.canvas_items.clear();
		ps->body_clear_shapes(q.body);
		_free_quadrant_extras(q);

		// Consecutive cells with the same material share one canvas item. Cells with materials A,
		// A, B, A therefore give three items, because only the previous cell's material is
		// remembered.
		RID prev_canvas_item;
		Ref<CanvasItemMaterial> prev_material;
		// Counts the shapes added to the body over all cells of the quadrant, so it equals the
		// body's own shape index. It may start at 0 because the body was just emptied.
		int shape_idx = 0;

		for (int i = 0; i < q.cells.size(); i++) {
			const PosKey &k = q.cells[i].key;
			const Cell c = q.cells[i].cell->get();
			const int id = c.id();
			// A cell whose id is absent from the tile set produces nothing, yet stays in tile_map,
			// so it shows up once the tile set has that tile and signals a change.
			if (!tile_set->has_tile(id)) {
				continue;
			}
			Ref<Texture> tex = tile_set->tile_get_texture(id);
			const Vector2 tile_ofs = tile_set->tile_get_texture_offset(id);
			// Relative to q.pos, which already holds the draw offset and, for a centred origin,
			// half a cell. With 64x64 square cells and a centred origin, q.pos of quadrant (0, 0)
			// is (32, 32) and cell (1, 0) gets (32, -32); adding tcenter below gives the half cell
			// back.
			const Vector2 offset = _map_to_world(k.x, k.y) - q.pos + tofs;
			// A tile without a texture is skipped whole: its shapes, navigation polygon and
			// occluder are not created either.
			if (tex.is_null()) {
				continue;
			}

			Ref<CanvasItemMaterial> mat = tile_set->tile_get_material(id);
			RID canvas_item;
			// The validity test matters for the first cell: a null material would equal the still
			// null prev_material, and there would be no item to draw into.
			if (prev_canvas_item.is_valid() && mat == prev_material) {
				canvas_item = prev_canvas_item;
			} else {
				canvas_item = vs->canvas_item_create();
				if (mat.is_valid()) {
					vs->canvas_item_set_material(canvas_item, mat->get_rid());
				}
				// As a child of the map's own canvas item, it follows when the map moves, so
				// _update_quadrant_transform has no canvas items to update.
				vs->canvas_item_set_parent(canvas_item, get_canvas_item());
				Matrix32 xform;
				xform.set_origin(q.pos);
				vs->canvas_item_set_transform(canvas_item, xform);
				q.canvas_items.push_back(canvas_item);
				prev_canvas_item = canvas_item;
				prev_material = mat;
			}

			Rect2 r = tile_set->tile_get_region(id);
			Size2 s = tex->get_size();
			// An empty region stands for the whole texture.
			const bool has_region = r != Rect2();
			if (has_region) {
				// The size is taken before the region is inset by fp_adjust on each side, so the
				// tile is still drawn at its full size while the sampled area pulls back from the
				// region's edges.
				s = r.size;
				r.pos += Vector2(fp_adjust, fp_adjust);
				r.size -= Vector2(fp_adjust, fp_adjust) * 2;
			}

			// Floored so that tiles start on whole pixels within the quadrant. A flip is handed to
			// the draw call as a negative size.
			Rect2 rect(offset.floor(), s);
			if (c.flip_h()) {
				rect.size.x = -rect.size.x;
			}
			if (c.flip_v()) {
				rect.size.y = -rect.size.y;
			}
			Vector2 center_ofs;
			if (tile_origin == TILE_ORIGIN_TOP_LEFT) {
				rect.pos += tile_ofs;
			} else if (tile_origin == TILE_ORIGIN_CENTER) {
				rect.pos += tcenter;
				// Distance from the tile's corner to the point that is put on the cell's centre. A
				// 32x32 tile without offset gives (16, 16).
				const Vector2 center = (s / 2) - tile_ofs;
				// Moves shapes, navigation and occluders from the cell's corner to the corner of
				// the centred tile: a 32-pixel tile in a 64-pixel cell gives 32 - 16 = 16. It
				// stays zero for a top-left origin.
				center_ofs = tcenter - (s / 2);
				// Flipping also mirrors the tile's offset around the centre. With a width of 32
				// and an offset of 5, center.x is 11: unflipped the tile starts at -11 (-16 + 5),
				// flipped at 11 - 32 = -21 (-16 - 5).
				rect.pos.x = c.flip_h() ? rect.pos.x + center.x - s.x : rect.pos.x - center.x;
				rect.pos.y = c.flip_v() ? rect.pos.y + center.y - s.y : rect.pos.y - center.y;
			}

			if (has_region) {
				tex->draw_rect_region(canvas_item, rect, r, Color(1, 1, 1), c.transpose());
			} else {
				tex->draw_rect(canvas_item, rect, false, Color(1, 1, 1), c.transpose());
			}

			const Vector<Ref<Shape2D>> shapes = tile_set->tile_get_shapes(id);
			for (int j = 0; j < shapes.size(); j++) {
				Ref<Shape2D> shape = shapes[j];
				if (shape.is_null()) {
					continue;
				}
				Matrix32 xform;
				// Shapes belong to the body, which already sits at q.pos, so that is not added
				// here. Navigation polygons and occluders have no such parent and do add it below.
				xform.set_origin(offset.floor());
				_fix_cell_transform(xform, c, tile_set->tile_get_shape_offset(id) + center_ofs, s);
				if (debug_shapes) {
					// The transform stays in force for later draw commands of this canvas item,
					// which the next cell may share; it is set back to identity after the last
					// shape.
					vs->canvas_item_add_set_transform(canvas_item, xform);
					shape->draw(canvas_item, debug_color);
				}
				ps->body_add_shape(q.body, shape->get_rid(), xform);
				// The metadata is the cell's coordinates, which lets a collision with this shape
				// be traced back to its cell. The index rises only here, so null shapes leave no
				// gap.
				ps->body_set_shape_metadata(q.body, shape_idx++, Vector2(k.x, k.y));
			}
			if (debug_shapes) {
				vs->canvas_item_add_set_transform(canvas_item, Matrix32());
			}

			if (navigation) {
				Ref<NavigationPolygon> navpoly = tile_set->tile_get_navigation_polygon(id);
				if (navpoly.is_valid()) {
					Matrix32 xform;
					xform.set_origin(offset.floor() + q.pos);
					_fix_cell_transform(xform, c, tile_set->tile_get_navigation_polygon_offset(id) + center_ofs, s);
					Quadrant::NavPoly np;
					np.id = navigation->navpoly_create(navpoly, nav_rel * xform);
					// Stored relative to the map, without nav_rel, so that
					// _update_quadrant_transform can place the polygon again when the map moves.
					// Occluders keep theirs for the same reason.
					np.xform = xform;
					q.navpoly_ids[k] = np;
				}
			}

			Ref<OccluderPolygon2D> occluder = tile_set->tile_get_light_occluder(id);
			if (occluder.is_valid()) {
				Matrix32 xform;
				xform.set_origin(offset.floor() + q.pos);
				_fix_cell_transform(xform, c, tile_set->tile_get_occluder_offset(id) + center_ofs, s);
				Quadrant::Occluder oc;
				oc.id = vs->canvas_light_occluder_create();
				oc.xform = xform;
				vs->canvas_light_occluder_set_transform(oc.id, global * xform);
				vs->canvas_light_occluder_set_polygon(oc.id, occluder->get_rid());
				vs->canvas_light_occluder_attach_to_canvas(oc.id, get_canvas());
				q.occluder_instances[k] = oc;
			}
		}

		dirty_quadrant_list.remove(dirty_quadrant_list.first());
	}

	// Cleared before item_rect_changed is reached below, so a get_item_rect call made from there
	// returns at once instead of starting another pass.
	pending_update = false;

	// Raising every item in map order leaves the highest key on top. Otherwise a quadrant created
	// late would be drawn over its neighbours whatever its position.
	if (quadrant_order_dirty) {
		for (Map<PosKey, Quadrant>::Element *E = quadrant_map.front(); E; E = E->next()) {
			const Quadrant &q = E->get();
			for (int i = 0; i < q.canvas_items.size(); i++) {
				vs->canvas_item_raise(q.canvas_items[i]);
			}
		}
		quadrant_order_dirty = false;
	}

	_recompute_rect_cache();
}

void TileMap::_recompute_rect_cache() {
	if (!rect_cache_dirty) {
		return;
	}
	const int qs = _get_quadrant_size();
	Rect2 r_total;
	// All four corners are needed because a skewed layout turns the quadrant into a diamond. With
	// isometric 64x32 cells and a size of 16, quadrant (0, 0) has corners (0, 0), (512, 256), (0,
	// 512) and (-512, 256), so its box starts at x = -512.
	for (Map<PosKey, Quadrant>::Element *E = quadrant_map.front(); E; E = E->next()) {
		const int x = E->key().x * qs;
		const int y = E->key().y * qs;
		Rect2 r(_map_to_world(x, y), Size2());
		r.expand_to(_map_to_world(x + qs, y));
		r.expand_to(_map_to_world(x + qs, y + qs));
		r.expand_to(_map_to_world(x, y + qs));
		// The first quadrant replaces the empty rectangle instead of merging with it, or the box
		// of a distant map would stretch back to the origin.
		r_total = E == quadrant_map.front() ? r : r_total.merge(r);
	}
	if (r_total == Rect2()) {
		// Without quadrants the rectangle is a fixed 20x20 around the origin, so it is never
		// empty.
		rect_cache = Rect2(-10, -10, 20, 20);
	} else {
		// The margin is one quadrant of the larger cell side, 64 * 16 = 1024 for 64x32 cells. It
		// leaves room for tiles larger than their cell and, in square layouts, for the cells that
		// truncated keys put before the quadrant's origin.
		rect_cache = r_total.grow(real_t(MAX(cell_size_x, cell_size_y)) * qs); // in floats: cells of up to 2^31 pixels
	}
	item_rect_changed();
	rect_cache_dirty = false;
}

// An empty RID takes the bodies out of any space without freeing them.
void TileMap::_update_quadrant_space(const RID &p_space) {
	Physics2DServer *ps = Physics2DServer::get_singleton();
	for (Map<PosKey, Quadrant>::Element *E = quadrant_map.front(); E; E = E->next()) {
		ps->body_set_space(E->get().body, p_space);
	}
}

// Pushes the map's position to the objects that do not follow it by themselves: bodies, navigation
// polygons and occluders. Outside the tree nothing is done, as entering it runs this again.
void TileMap::_update_quadrant_transform() {
	if (!is_inside_tree()) {
		return;
	}
	const Matrix32 global = get_global_transform();
	Matrix32 nav_rel;
	if (navigation) {
		nav_rel = get_relative_transform(navigation);
	}
	for (Map<PosKey, Quadrant>::Element *E = quadrant_map.front(); E; E = E->next()) {
		Quadrant &q = E->get();
		Matrix32 xform;
		xform.set_origin(q.pos);
		Physics2DServer::get_singleton()->body_set_state(q.body, Physics2DServer::BODY_STATE_TRANSFORM, global * xform);
		if (navigation) {
			for (Map<PosKey, Quadrant::NavPoly>::Element *N = q.navpoly_ids.front(); N; N = N->next()) {
				navigation->navpoly_set_transform(N->get().id, nav_rel * N->get().xform);
			}
		}
		for (Map<PosKey, Quadrant::Occluder>::Element *O = q.occluder_instances.front(); O; O = O->next()) {
			VisualServer::get_singleton()->canvas_light_occluder_set_transform(O->get().id, global * O->get().xform);
		}
	}
}

void TileMap::_notification(int p_what) {
	switch (p_what) {
		case NOTIFICATION_ENTER_TREE: {
			// Looks for the nearest Navigation2D, starting with this node and climbing while the
			// parents are Node2D. It must come before the update pass, which creates polygons only
			// if navigation is set.
			Node2D *c = this;
			while (c) {
				navigation = c->cast_to<Navigation2D>();
				if (navigation) {
					break;
				}
				c = c->get_parent() ? c->get_parent()->cast_to<Node2D>() : nullptr;
			}
			// Leaving the tree freed every quadrant's occluders and
			// navigation polygons: a map that comes back rebuilds them all,
			// not only the quadrants that changed meanwhile.
			for (Map<PosKey, Quadrant>::Element *E = quadrant_map.front(); E; E = E->next()) {
				if (!E->get().dirty_list.in_list()) {
					dirty_quadrant_list.add(&E->get().dirty_list);
				}
			}
			// Set by force, since the pass returns at once when nothing is pending.
			pending_update = true;
			_update_dirty_quadrants();
			RID space = get_world_2d()->get_space();
			// Bodies made outside the tree still have a transform without the map's global part.
			// They are moved into place before they join the space.
			_update_quadrant_transform();
			_update_quadrant_space(space);
		} break;
		case NOTIFICATION_EXIT_TREE: {
			// Bodies and canvas items are kept for a later return; only the extras are freed, and
			// that has to happen while navigation still points at its node.
			_update_quadrant_space(RID());
			for (Map<PosKey, Quadrant>::Element *E = quadrant_map.front(); E; E = E->next()) {
				_free_quadrant_extras(E->get());
			}
			navigation = nullptr;
		} break;
		case NOTIFICATION_TRANSFORM_CHANGED:
			_update_quadrant_transform();
			break;
	}
}

// ---------------------------------------------------------------------------
// Settings
// ---------------------------------------------------------------------------

template <class T>
void TileMap::_set_layout(T &r_field, const T &p_value) {
	// Quadrant keys and origins are computed from the layout fields, so the old grouping is
	// dropped before the field changes. Cells keep their map coordinates, and listeners are told
	// only after the rebuild.
	_clear_quadrants();
	r_field = p_value;
	_recreate_quadrants();
	emit_signal(TILE_MAP_SETTINGS_CHANGED);
}

// Cells set before the first tile set survive and are grouped anew, but passing a null tile set
// erases every cell as well.
void TileMap::set_tileset(const Ref<TileSet> &p_tileset) {
	if (tile_set.is_valid()) {
		tile_set->disconnect(CoreStringNames::singleton->changed, this, "_recreate_quadrants");
	}
	_clear_quadrants();
	tile_set = p_tileset;
	if (tile_set.is_valid()) {
		tile_set->connect(CoreStringNames::singleton->changed, this, "_recreate_quadrants");
	} else {
		clear();
	}
	_recreate_quadrants();
	emit_signal(TILE_MAP_SETTINGS_CHANGED);
}

void TileMap::set_mode(Mode p_mode) {
	_set_layout(mode, p_mode);
}

void TileMap::set_half_offset(HalfOffset p_half_offset) {
	_set_layout(half_offset, p_half_offset);
}

void TileMap::set_tile_origin(TileOrigin p_tile_origin) {
	_set_layout(tile_origin, p_tile_origin);
}

void TileMap::set_custom_transform(const Matrix32 &p_xform) {
	_set_layout(custom_transform, p_xform);
}

void TileMap::set_cell_size(const Size2 &p_size) {
	// clang-format off
	CHECK_COND(p_size.x<1 || p_size.y<1);
	// clang-format on
	// A NaN passes the test above and would make the cells 0 wide.
	CHECK_COND(Math::is_nan(p_size.x) || Math::is_nan(p_size.y));
	// Done by hand and not through _set_layout, because two fields change and one rebuild serves
	// both.
	_clear_quadrants();
	cell_size_x = real_to_int32(p_size.x);
	cell_size_y = real_to_int32(p_size.y);
	_recreate_quadrants();
	emit_signal(TILE_MAP_SETTINGS_CHANGED);
}

// One number for both sides: 32 gives cells of 32x32.
void TileMap::_set_old_cell_size(int p_size) {
	set_cell_size(Size2(p_size, p_size));
}

// A size below 1 is refused and leaves the map unchanged, since cell coordinates are divided by
// the quadrant size.
void TileMap::set_quadrant_size(int p_size) {
	// clang-format off
	CHECK_COND(p_size<1);
	// clang-format on
	_set_layout(quadrant_size, p_size);
}

void TileMap::set_center_x(bool p_enable) {
	center_x = p_enable;
	_recreate_quadrants();
	emit_signal(TILE_MAP_SETTINGS_CHANGED);
}

void TileMap::set_center_y(bool p_enable) {
	center_y = p_enable;
	_recreate_quadrants();
	emit_signal(TILE_MAP_SETTINGS_CHANGED);
}

// The server sorts the children of the map's canvas item, which are the quadrants' canvas items.
// Tiles that share one item are therefore not sorted against each other.
void TileMap::set_y_sort_mode(bool p_enable) {
	_clear_quadrants();
	y_sort_mode = p_enable;
	VisualServer::get_singleton()->canvas_item_set_sort_children_by_y(get_canvas_item(), y_sort_mode);
	_recreate_quadrants();
	emit_signal(TILE_MAP_SETTINGS_CHANGED);
}

// The mode is given when a body is created, so the quadrants are rebuilt to get new bodies.
void TileMap::set_collision_use_kinematic(bool p_use_kinematic) {
	_clear_quadrants();
	use_kinematic = p_use_kinematic;
	_recreate_quadrants();
}

// The value goes to the existing bodies at once and is kept for those _create_quadrant makes
// later, so no rebuild is needed. The mask, friction and bounce setters work the same way.
void TileMap::set_collision_layer(uint32_t p_layer) {
	collision_layer = p_layer;
	for (Map<PosKey, Quadrant>::Element *E = quadrant_map.front(); E; E = E->next()) {
		Physics2DServer::get_singleton()->body_set_layer_mask(E->get().body, collision_layer);
	}
}

void TileMap::set_collision_mask(uint32_t p_mask) {
	collision_mask = p_mask;
	for (Map<PosKey, Quadrant>::Element *E = quadrant_map.front(); E; E = E->next()) {
		Physics2DServer::get_singleton()->body_set_collision_mask(E->get().body, collision_mask);
	}
}

void TileMap::set_collision_friction(float p_friction) {
	friction = p_friction;
	for (Map<PosKey, Quadrant>::Element *E = quadrant_map.front(); E; E = E->next()) {
		Physics2DServer::get_singleton()->body_set_param(E->get().body, Physics2DServer::BODY_PARAM_FRICTION, friction);
	}
}

void TileMap::set_collision_bounce(float p_bounce) {
	bounce = p_bounce;
	for (Map<PosKey, Quadrant>::Element *E = quadrant_map.front(); E; E = E->next()) {
		Physics2DServer::get_singleton()->body_set_param(E->get().body, Physics2DServer::BODY_PARAM_BOUNCE, bounce);
	}
}

// ---------------------------------------------------------------------------
// Cells
// ---------------------------------------------------------------------------

// Whether the 16-bit key holds the cell (p_x, p_y) as it is: outside, the
// key would wrap onto another cell (65536 onto 0, 40000 onto -25536).
static bool _key_holds(int p_x, int p_y) {
	return p_x >= INT16_MIN && p_x <= INT16_MAX && p_y >= INT16_MIN && p_y <= INT16_MAX;
}

// The cell at (p_x, p_y), null when there is none or none can be there.
template <class K, class V, class C, class A>
static const typename Map<K, V, C, A>::Element *_find_cell(const Map<K, V, C, A> &p_map, int p_x, int p_y) {
	return _key_holds(p_x, p_y) ? p_map.find(K(p_x, p_y)) : nullptr;
}

// Adds, changes or erases one cell and keeps tile_map and the quadrants in step: a cell in
// tile_map has exactly one entry in the quadrant of its key.
void TileMap::set_cell(int p_x, int p_y, int p_tile, bool p_flip_x, bool p_flip_y, bool p_transpose) {
	if (!_key_holds(p_x, p_y)) {
		PRINT_ERROR("TileMap cell (" + itos(p_x) + ", " + itos(p_y) + ") is out of range: cell coordinates go from -32768 to 32767.");
		return;
	}
	const PosKey pk(p_x, p_y);
	Map<PosKey, Cell>::Element *E = tile_map.find(pk);
	// Erasing a cell that does not exist is not an error.
	if (!E && p_tile == INVALID_CELL) {
		return;
	}
	const PosKey qk = _quadrant_key(pk);

	if (p_tile == INVALID_CELL) {
		tile_map.erase(E);
		Map<PosKey, Quadrant>::Element *Q = quadrant_map.find(qk);
		CHECK_COND(!Q);
		Quadrant &q = Q->get();
		// Entries are matched by key alone, hence the null pointer. The stored entry's own pointer
		// already dangles after the erase above, so it must be removed without being followed.
		q.cells.erase(QuadrantCell(pk, nullptr));
		// The last cell takes its quadrant and body with it, so no quadrant stays empty.
		if (q.cells.size() == 0) {
			_erase_quadrant(Q);
		} else {
			_make_quadrant_dirty(Q);
		}
		return;
	}

	Map<PosKey, Quadrant>::Element *Q = quadrant_map.find(qk);
	if (!E) {
		E = tile_map.insert(pk, Cell());
		if (!Q) {
			Q = _create_quadrant(qk);
		}
		Q->get().cells.insert(QuadrantCell(pk, E));
	} else {
		CHECK_COND(!Q);
		const Cell &c = E->get();
		// Setting a cell to what it already is costs no rebuild.
		if (c.id() == p_tile && c.flip_h() == p_flip_x && c.flip_v() == p_flip_y && c.transpose() == p_transpose) {
			return;
		}
	}

	// Bits 0 to 23 hold the tile id and bits 24 to 26 the flags; the upper five bits are left as
	// they were. Tile 5 flipped in x and transposed becomes 0x5000005.
	uint32_t bits = E->get().bits & ~0x7FFFFFFu;
	bits |= uint32_t(p_tile) & 0xFFFFFFu;
	bits |= (p_flip_x ? 1u << 24 : 0) | (p_flip_y ? 1u << 25 : 0) | (p_transpose ? 1u << 26 : 0);
	E->get().bits = bits;
	_make_quadrant_dirty(Q);
}

void TileMap::set_cellv(const Vector2 &p_pos, int p_tile, bool p_flip_x, bool p_flip_y, bool p_transpose) {
	set_cell(real_to_int32(p_pos.x), real_to_int32(p_pos.y), p_tile, p_flip_x, p_flip_y, p_transpose);
}

// Empty cells and coordinates outside the key range both give INVALID_CELL.
int TileMap::get_cell(int p_x, int p_y) const {
	const Map<PosKey, Cell>::Element *E = _find_cell(tile_map, p_x, p_y);
	return E ? E->get().id() : int(INVALID_CELL);
}

bool TileMap::is_cell_x_flipped(int p_x, int p_y) const {
	const Map<PosKey, Cell>::Element *E = _find_cell(tile_map, p_x, p_y);
	return E && E->get().flip_h();
}

bool TileMap::is_cell_y_flipped(int p_x, int p_y) const {
	const Map<PosKey, Cell>::Element *E = _find_cell(tile_map, p_x, p_y);
	return E && E->get().flip_v();
}

bool TileMap::is_cell_transposed(int p_x, int p_y) const {
	const Map<PosKey, Cell>::Element *E = _find_cell(tile_map, p_x, p_y);
	return E && E->get().transpose();
}

void TileMap::clear() {
	// The quadrants go first, because their entries point at elements of tile_map.
	_clear_quadrants();
	tile_map.clear();
}

Array TileMap::get_used_cells() const {
	Array a;
	a.resize(tile_map.size());
	int i = 0;
	for (const Map<PosKey, Cell>::Element *E = tile_map.front(); E; E = E->next()) {
		a[i++] = Vector2(E->key().x, E->key().y);
	}
	return a;
}

// Reads pairs of integers, a position word and a tile word; an odd last integer is ignored. Cells
// go through set_cell on top of what the map already holds, which is not cleared first.
void TileMap::_set_tile_data(const DVector<int> &p_data) {
	const int pairs = p_data.size() / 2;
	DVector<int>::Read r = p_data.read();
	for (int i = 0; i < pairs; i++) {
		const uint32_t pos = uint32_t(r[i * 2]);
		const uint32_t v = uint32_t(r[i * 2 + 1]);
		// The low half is x and the high half is y, each made signed again: 0xFFFF0003 is cell (3,
		// -1).
		const int16_t x = int16_t(uint16_t(pos & 0xFFFF));
		const int16_t y = int16_t(uint16_t(pos >> 16));
		// The low 29 bits are passed as the id, of which set_cell keeps 24. The word 0x20000005 is
		// tile 5 flipped in x.
		set_cell(x, y, int(v & ((1u << 29) - 1)), v & TILE_DATA_FLIP_X, v & TILE_DATA_FLIP_Y, v & TILE_DATA_TRANSPOSE);
	}
}

DVector<int> TileMap::_get_tile_data() const {
	DVector<int> data;
	data.resize(tile_map.size() * 2);
	DVector<int>::Write w = data.write();
	int idx = 0;
	for (const Map<PosKey, Cell>::Element *E = tile_map.front(); E; E = E->next()) {
		const Cell &c = E->get();
		// Going through uint16_t stops a negative x from spreading sign bits over y: cell (-1, 2)
		// is written as 0x0002FFFF.
		w[idx++] = int32_t(uint32_t(uint16_t(E->key().x)) | (uint32_t(uint16_t(E->key().y)) << 16));
		// The flags move from bits 24-26 of the cell to bits 29-31 of the stored word, where
		// _set_tile_data looks for them.
		uint32_t v = c.bits & 0xFFFFFFu;
		v |= (c.flip_h() ? TILE_DATA_FLIP_X : 0) | (c.flip_v() ? TILE_DATA_FLIP_Y : 0) | (c.transpose() ? TILE_DATA_TRANSPOSE : 0);
		w[idx++] = int32_t(v);
	}
	return data;
}

// ---------------------------------------------------------------------------
// Layout
// ---------------------------------------------------------------------------

Matrix32 TileMap::get_cell_transform() const {
	// The two columns are the world steps for one cell along map x and map y. Isometric 64x32
	// cells step by (32, 16) and (-32, 16), so cell (1, 1) lies straight below cell (0, 0) at (0,
	// 32).
	const real_t w = cell_size_x;
	const real_t h = cell_size_y;
	switch (mode) {
		case MODE_SQUARE:
			return Matrix32(Vector2(w, 0), Vector2(0, h), Vector2());
		case MODE_ISOMETRIC:
			return Matrix32(Vector2(w * 0.5, h * 0.5), Vector2(-w * 0.5, h * 0.5), Vector2());
		case MODE_CUSTOM:
			return custom_transform;
	}
	return Matrix32();
}

// Shift from a cell's map point to where its tile is drawn. An isometric cell's point is the top
// corner of its diamond, so the tile starts half a cell to the left.
Vector2 TileMap::get_cell_draw_offset() const {
	switch (mode) {
		case MODE_SQUARE:
			return Vector2();
		case MODE_ISOMETRIC:
			return Vector2(-cell_size_x * 0.5, 0);
		case MODE_CUSTOM: {
			const Vector2 &xa = custom_transform.cols[0];
			const Vector2 &ya = custom_transform.cols[1];
			// Takes the lowest of zero and the two axis ends on each side: axes (40, 10) and (-24,
			// 30) give (-24, 0).
			return Vector2(MIN(0, MIN(xa.x, ya.x)), MIN(0, MIN(xa.y, ya.y)));
		}
	}
	return Vector2();
}

// Oddness by the low bit, which two's complement keeps for negatives.
Vector2 TileMap::_map_to_world(int p_x, int p_y, bool p_ignore_ofs) const {
	const Matrix32 t = get_cell_transform();
	Vector2 ret = t.xform(Vector2(p_x, p_y));
	if (!p_ignore_ofs) {
		// Odd rows move half a cell along the x axis of the layout, or odd columns along its y
		// axis. With 64x64 square cells and HALF_OFFSET_X, cell (2, 1) lies at (128 + 32, 64) =
		// (160, 64).
		if (half_offset == HALF_OFFSET_X && (p_y & 1)) {
			ret += t.cols[0] * 0.5;
		} else if (half_offset == HALF_OFFSET_Y && (p_x & 1)) {
			ret += t.cols[1] * 0.5;
		}
	}
	return ret;
}

Vector2 TileMap::map_to_world(const Vector2 &p_pos, bool p_ignore_ofs) const {
	return _map_to_world(real_to_int32(p_pos.x), real_to_int32(p_pos.y), p_ignore_ofs);
}

// The oddness test truncates while the result floors.
Vector2 TileMap::world_to_map(const Vector2 &p_pos) const {
	// Undoes _map_to_world. With 64x64 cells and HALF_OFFSET_X, the point (170, 70) becomes about
	// (2.66, 1.09); row 1 is odd, so x drops to 2.16 and the result is cell (2, 1). In custom mode
	// the transform must be invertible.
	Vector2 ret = get_cell_transform().affine_inverse().xform(p_pos);
	if (half_offset == HALF_OFFSET_X && (real_to_int32(ret.y) & 1)) {
		ret.x -= 0.5;
	} else if (half_offset == HALF_OFFSET_Y && (real_to_int32(ret.x) & 1)) {
		ret.y -= 0.5;
	}
	return ret.floor();
}

// Gives a shape, polygon or occluder the same transpose and flips as its tile, then adds its
// offset. Only the axes are swapped or negated; the origin set by the caller just has the offset
// added.
void TileMap::_fix_cell_transform(Matrix32 &xform, const Cell &p_cell, const Vector2 &p_offset, const Size2 &p_sc) const {
	Size2 s = p_sc;
	Vector2 offset = p_offset;
	// Transposing comes first and swaps the size too, so the flips below mirror within the turned
	// tile: a 64x32 tile counts as 32 wide from here on.
	if (p_cell.transpose()) {
		SWAP(xform.cols[0].x, xform.cols[0].y);
		SWAP(xform.cols[1].x, xform.cols[1].y);
		SWAP(offset.x, offset.y);
		SWAP(s.x, s.y);
	}
	if (p_cell.flip_h()) {
		xform.cols[0].x = -xform.cols[0].x;
		xform.cols[1].x = -xform.cols[1].x;
		if (tile_origin == TILE_ORIGIN_TOP_LEFT) {
			// Mirrors the offset within the tile: with a width of 64, an offset of 10 becomes 54,
			// and the negated axis then extends to the left from there.
			offset.x = s.x - offset.x;
		}
	}
	if (p_cell.flip_v()) {
		xform.cols[0].y = -xform.cols[0].y;
		xform.cols[1].y = -xform.cols[1].y;
		if (tile_origin == TILE_ORIGIN_TOP_LEFT) {
			offset.y = s.y - offset.y;
		}
	}
	xform.cols[2] += offset;
}

Rect2 TileMap::get_item_rect() const {
	// Runs a pending pass now, so the rectangle includes cells set moments ago. Outside the tree
	// the pass does nothing and the last cached rectangle is returned.
	const_cast<TileMap *>(this)->_update_dirty_quadrants();
	return rect_cache;
}

// ---------------------------------------------------------------------------
// Inspection
// ---------------------------------------------------------------------------

int TileMap::get_dirty_quadrant_count() const {
	int n = 0;
	for (const SelfList<Quadrant> *e = dirty_quadrant_list.first(); e; e = e->next()) {
		n++;
	}
	return n;
}

// This and the following queries take quadrant keys, not cell coordinates: with a size of 16, cell
// (20, 3) is in quadrant (1, 0). The list holds what the last update pass made and is empty for an
// unknown quadrant.
Vector<RID> TileMap::get_quadrant_canvas_items(const Vector2 &p_quadrant_key) const {
	const Map<PosKey, Quadrant>::Element *Q = quadrant_map.find(PosKey(real_to_int32(p_quadrant_key.x), real_to_int32(p_quadrant_key.y)));
	return Q ? Q->get().canvas_items : Vector<RID>();
}

RID TileMap::get_quadrant_body(const Vector2 &p_quadrant_key) const {
	const Map<PosKey, Quadrant>::Element *Q = quadrant_map.find(PosKey(real_to_int32(p_quadrant_key.x), real_to_int32(p_quadrant_key.y)));
	return Q ? Q->get().body : RID();
}

// Also 0 while the map is outside the tree, because leaving it frees the occluders; the same goes
// for navigation polygons.
int TileMap::get_quadrant_occluder_count(const Vector2 &p_quadrant_key) const {
	const Map<PosKey, Quadrant>::Element *Q = quadrant_map.find(PosKey(real_to_int32(p_quadrant_key.x), real_to_int32(p_quadrant_key.y)));
	return Q ? Q->get().occluder_instances.size() : 0;
}

int TileMap::get_quadrant_navpoly_count(const Vector2 &p_quadrant_key) const {
	const Map<PosKey, Quadrant>::Element *Q = quadrant_map.find(PosKey(real_to_int32(p_quadrant_key.x), real_to_int32(p_quadrant_key.y)));
	return Q ? Q->get().navpoly_ids.size() : 0;
}

// ---------------------------------------------------------------------------
// Script interface
// ---------------------------------------------------------------------------

void TileMap::_bind_methods() {
	ObjectTypeDB::bind_method(_MD("set_tileset", "tileset:TileSet"), &TileMap::set_tileset);
	ObjectTypeDB::bind_method(_MD("get_tileset:TileSet"), &TileMap::get_tileset);
	ObjectTypeDB::bind_method(_MD("set_mode", "mode"), &TileMap::set_mode);
	ObjectTypeDB::bind_method(_MD("get_mode"), &TileMap::get_mode);
	ObjectTypeDB::bind_method(_MD("set_half_offset", "half_offset"), &TileMap::set_half_offset);
	ObjectTypeDB::bind_method(_MD("get_half_offset"), &TileMap::get_half_offset);
	ObjectTypeDB::bind_method(_MD("set_custom_transform", "custom_transform"), &TileMap::set_custom_transform);
	ObjectTypeDB::bind_method(_MD("get_custom_transform"), &TileMap::get_custom_transform);
	ObjectTypeDB::bind_method(_MD("set_cell_size", "size"), &TileMap::set_cell_size);
	ObjectTypeDB::bind_method(_MD("get_cell_size"), &TileMap::get_cell_size);
	ObjectTypeDB::bind_method(_MD("_set_old_cell_size", "size"), &TileMap::_set_old_cell_size);
	ObjectTypeDB::bind_method(_MD("_get_old_cell_size"), &TileMap::_get_old_cell_size);
	ObjectTypeDB::bind_method(_MD("set_quadrant_size", "size"), &TileMap::set_quadrant_size);
	ObjectTypeDB::bind_method(_MD("get_quadrant_size"), &TileMap::get_quadrant_size);
	ObjectTypeDB::bind_method(_MD("set_tile_origin", "origin"), &TileMap::set_tile_origin);
	ObjectTypeDB::bind_method(_MD("get_tile_origin"), &TileMap::get_tile_origin);
	ObjectTypeDB::bind_method(_MD("set_center_x", "enable"), &TileMap::set_center_x);
	ObjectTypeDB::bind_method(_MD("get_center_x"), &TileMap::get_center_x);
	ObjectTypeDB::bind_method(_MD("set_center_y", "enable"), &TileMap::set_center_y);
	ObjectTypeDB::bind_method(_MD("get_center_y"), &TileMap::get_center_y);
	ObjectTypeDB::bind_method(_MD("set_y_sort_mode", "enable"), &TileMap::set_y_sort_mode);
	ObjectTypeDB::bind_method(_MD("is_y_sort_mode_enabled"), &TileMap::is_y_sort_mode_enabled);
	ObjectTypeDB::bind_method(_MD("set_collision_use_kinematic", "use_kinematic"), &TileMap::set_collision_use_kinematic);
	ObjectTypeDB::bind_method(_MD("get_collision_use_kinematic"), &TileMap::get_collision_use_kinematic);
	ObjectTypeDB::bind_method(_MD("set_collision_layer", "mask"), &TileMap::set_collision_layer);
	ObjectTypeDB::bind_method(_MD("get_collision_layer"), &TileMap::get_collision_layer);
	ObjectTypeDB::bind_method(_MD("set_collision_mask", "mask"), &TileMap::set_collision_mask);
	ObjectTypeDB::bind_method(_MD("get_collision_mask"), &TileMap::get_collision_mask);
	ObjectTypeDB::bind_method(_MD("set_collision_friction", "value"), &TileMap::set_collision_friction);
	ObjectTypeDB::bind_method(_MD("get_collision_friction"), &TileMap::get_collision_friction);
	ObjectTypeDB::bind_method(_MD("set_collision_bounce", "value"), &TileMap::set_collision_bounce);
	ObjectTypeDB::bind_method(_MD("get_collision_bounce"), &TileMap::get_collision_bounce);
	// The defaults belong to the last three arguments, so a script may call it with just x, y and
	// tile.
	ObjectTypeDB::bind_method(_MD("set_cell", "x", "y", "tile", "flip_x", "flip_y", "transpose"), &TileMap::set_cell, DEFVAL(false), DEFVAL(false), DEFVAL(false));
	ObjectTypeDB::bind_method(_MD("set_cellv", "pos", "tile", "flip_x", "flip_y", "transpose"), &TileMap::set_cellv, DEFVAL(false), DEFVAL(false), DEFVAL(false));
	ObjectTypeDB::bind_method(_MD("get_cell", "x", "y"), &TileMap::get_cell);
	ObjectTypeDB::bind_method(_MD("is_cell_x_flipped", "x", "y"), &TileMap::is_cell_x_flipped);
	ObjectTypeDB::bind_method(_MD("is_cell_y_flipped", "x", "y"), &TileMap::is_cell_y_flipped);
	ObjectTypeDB::bind_method(_MD("clear"), &TileMap::clear);
	ObjectTypeDB::bind_method(_MD("get_used_cells"), &TileMap::get_used_cells);
	ObjectTypeDB::bind_method(_MD("map_to_world", "mappos", "ignore_half_ofs"), &TileMap::map_to_world, DEFVAL(false));
	ObjectTypeDB::bind_method(_MD("world_to_map", "worldpos"), &TileMap::world_to_map);
	ObjectTypeDB::bind_method(_MD("_clear_quadrants"), &TileMap::_clear_quadrants);
	// This name and _update_dirty_quadrants are looked up as strings, by the tile set's signal
	// connection and by call_deferred, so both have to stay bound under exactly these names.
	ObjectTypeDB::bind_method(_MD("_recreate_quadrants"), &TileMap::_recreate_quadrants);
	ObjectTypeDB::bind_method(_MD("_update_dirty_quadrants"), &TileMap::_update_dirty_quadrants);
	ObjectTypeDB::bind_method(_MD("_set_tile_data"), &TileMap::_set_tile_data);
	ObjectTypeDB::bind_method(_MD("_get_tile_data"), &TileMap::_get_tile_data);

	const String cls = get_type_static();
	// The names in an enum hint stand for the values 0, 1, 2 in turn, so their order has to follow
	// the enum.
	ObjectTypeDB::add_property(cls, PropertyInfo(Variant::INT, "mode", PROPERTY_HINT_ENUM, "Square,Isometric,Custom"), "set_mode", "get_mode");
	ObjectTypeDB::add_property(cls, PropertyInfo(Variant::OBJECT, "tile_set", PROPERTY_HINT_RESOURCE_TYPE, "TileSet"), "set_tileset", "get_tileset");
	// The final 0 sets no usage flags, so the value is not stored under this name; cell/size
	// carries it.
	ObjectTypeDB::add_property(cls, PropertyInfo(Variant::INT, "cell_size", PROPERTY_HINT_RANGE, "1,8192,1", 0), "_set_old_cell_size", "_get_old_cell_size");
	ObjectTypeDB::add_property(cls, PropertyInfo(Variant::VECTOR2, "cell/size", PROPERTY_HINT_RANGE, "1,8192,1"), "set_cell_size", "get_cell_size");
	ObjectTypeDB::add_property(cls, PropertyInfo(Variant::INT, "cell/quadrant_size", PROPERTY_HINT_RANGE, "1,128,1"), "set_quadrant_size", "get_quadrant_size");
	ObjectTypeDB::add_property(cls, PropertyInfo(Variant::MATRIX32, "cell/custom_transform"), "set_custom_transform", "get_custom_transform");
	ObjectTypeDB::add_property(cls, PropertyInfo(Variant::INT, "cell/half_offset", PROPERTY_HINT_ENUM, "Offset X,Offset Y,Disabled"), "set_half_offset", "get_half_offset");
	ObjectTypeDB::add_property(cls, PropertyInfo(Variant::INT, "cell/tile_origin", PROPERTY_HINT_ENUM, "Top Left,Center"), "set_tile_origin", "get_tile_origin");
	ObjectTypeDB::add_property(cls, PropertyInfo(Variant::BOOL, "cell/y_sort"), "set_y_sort_mode", "is_y_sort_mode_enabled");
	ObjectTypeDB::add_property(cls, PropertyInfo(Variant::BOOL, "collision/use_kinematic"), "set_collision_use_kinematic", "get_collision_use_kinematic");
	ObjectTypeDB::add_property(cls, PropertyInfo(Variant::REAL, "collision/friction", PROPERTY_HINT_RANGE, "0,1,0.01"), "set_collision_friction", "get_collision_friction");
	ObjectTypeDB::add_property(cls, PropertyInfo(Variant::REAL, "collision/bounce", PROPERTY_HINT_RANGE, "0,1,0.01"), "set_collision_bounce", "get_collision_bounce");
	ObjectTypeDB::add_property(cls, PropertyInfo(Variant::INT, "collision/layers", PROPERTY_HINT_ALL_FLAGS), "set_collision_layer", "get_collision_layer");
	ObjectTypeDB::add_property(cls, PropertyInfo(Variant::INT, "collision/mask", PROPERTY_HINT_ALL_FLAGS), "set_collision_mask", "get_collision_mask");
	// The cells are flagged for storage and network use only, in the packed form _get_tile_data
	// builds.
	ObjectTypeDB::add_property(cls, PropertyInfo(Variant::INT_ARRAY, "tile_data", PROPERTY_HINT_NONE, "", PROPERTY_USAGE_STORAGE | PROPERTY_USAGE_NETWORK), "_set_tile_data", "_get_tile_data");

	ObjectTypeDB::add_signal(cls, MethodInfo(TILE_MAP_SETTINGS_CHANGED));

	BIND_CONSTANT(INVALID_CELL);
	BIND_CONSTANT(MODE_SQUARE);
	BIND_CONSTANT(MODE_ISOMETRIC);
	BIND_CONSTANT(MODE_CUSTOM);
	BIND_CONSTANT(HALF_OFFSET_X);
	BIND_CONSTANT(HALF_OFFSET_Y);
	BIND_CONSTANT(HALF_OFFSET_DISABLED);
	BIND_CONSTANT(TILE_ORIGIN_TOP_LEFT);
	BIND_CONSTANT(TILE_ORIGIN_CENTER);
}
