/*
 * Keeps the 2D side of the visual server: trees of canvas items with their recorded draw commands,
 * the materials, lights and occluders attached to them, and the walk that turns a canvas into draw
 * calls. Setters resolve an RID to its object and store state there; nothing is drawn at that
 * moment. For a frame, _render_canvas takes a snapshot of the canvas's children,
 * _render_canvas_item recurses through them and links visible items into per-z lists, and
 * _draw_canvas_z_buckets hands those lists to the rasterizer. Child order is drawing order within
 * one z, so the child lists must keep their order through removals and raises. The walk also
 * writes results such as clip owner, transform and opacity into the items themselves, so an item
 * holds the data of one walk at a time.
 */
#include "servers/visual/visual_server_raster.h"

#include "core/error_macros.h"
#include "core/math/triangulate.h"
#include "core/sort.h"

#include <cstring>

// Section index:
//   [canvases]   canvases, canvas items and their commands, materials
//   [lights]     canvas lights, light occluders and occluder polygons
//   [rendering]  the per-frame walk of a canvas

// ---------------------------------------------------------------------------
// [children]

static VisualServerRaster::CanvasItem *_child_item(VisualServerRaster::CanvasItem *p_entry) {
	// Two overloads give one view of both entry types, so that ChildList can be written once: an
	// item's list holds plain pointers, a canvas's list holds entries that also carry mirroring. A
	// null result marks a hole.
	return p_entry;
}

static VisualServerRaster::CanvasItem *_child_item(const VisualServerRaster::CanvasChild &p_entry) {
	return p_entry.item;
}

static void _clear_child(VisualServerRaster::CanvasItem *&r_entry) {
	r_entry = nullptr;
}

static void _clear_child(VisualServerRaster::CanvasChild &r_entry) {
	r_entry = VisualServerRaster::CanvasChild();
}

template <class T>
int VisualServerRaster::ChildList<T>::slot_of(const CanvasItem *p_item) const {
	// parent_slot is a hint that must be confirmed: the item may belong to another list, where the
	// same number names a different child. Comparing the slot's content makes this an ownership
	// test in constant time, without a search.
	const int slot = p_item->parent_slot;
	if (slot < 0 || slot >= slots.size() || _child_item(slots[slot]) != p_item)
		return -1;
	return slot;
}

template <class T>
bool VisualServerRaster::ChildList<T>::append(const T &p_entry) {
	CanvasItem *item = _child_item(p_entry);
	// push_back returns true on failure. The slot is then set to -1, so slot_of cannot find the
	// item in any list.
	if (slots.push_back(p_entry)) {
		item->parent_slot = -1;
		return false;
	}
	item->parent_slot = slots.size() - 1;
	return true;
}

// Squeezes the holes out while keeping the order, and renumbers the moved items. With slots [A,
// hole, B], B moves to slot 1, its parent_slot becomes 1 and the list shrinks to two entries.
template <class T>
void VisualServerRaster::ChildList<T>::_close_up() {
	if (!holes)
		return;
	T *w = &slots[0]; // a private copy when a snapshot shares the array
	const int n = slots.size();
	int kept = 0;
	for (int i = 0; i < n; i++) {
		CanvasItem *item = _child_item(w[i]);
		if (!item)
			continue;
		// kept never exceeds i, so an entry is only written to a slot that has already been read.
		w[kept] = w[i];
		item->parent_slot = kept;
		kept++;
	}
	slots.resize(kept);
	holes = 0;
}

template <class T>
void VisualServerRaster::ChildList<T>::_empty_slot(int p_slot) {
	// The item must be reached through its slot before the slot is cleared or cut off, or its old
	// number would stay behind.
	_child_item(slots[p_slot])->parent_slot = -1;
	const int last = slots.size() - 1;
	// A removal in the middle leaves a hole, so no later child has to be moved or renumbered. The
	// last slot is never left as a hole: with [A, hole, B], removing B also drops the hole and
	// leaves [A] with holes at 0.
	if (p_slot < last) {
		_clear_child(slots[p_slot]);
		holes++;
	} else {
		// The end: dropped, with the holes before it.
		int n = last;
		while (n > 0 && !_child_item(slots[n - 1])) {
			n--;
			holes--;
		}
		slots.resize(n);
	}
}

template <class T>
bool VisualServerRaster::ChildList<T>::remove(CanvasItem *p_item) {
	const int slot = slot_of(p_item);
	if (slot < 0)
		return false;
	_empty_slot(slot);
	// Closing up costs a pass over the whole list, so it waits until holes outnumber children.
	// Starting from [A, B, C], removing A leaves one hole against two children and nothing moves;
	// removing B makes two against one, and the list becomes [C].
	if (holes > count())
		_close_up();
	return true;
}

// Moves an item to the end of the order and returns its new slot, or -1 when it is not in this
// list. Raising A in [A, B, C] gives [hole, B, C, A] and slot 3. The whole entry is copied, so
// data stored beside the item travels with it.
template <class T>
int VisualServerRaster::ChildList<T>::raise(CanvasItem *p_item) {
	const int slot = slot_of(p_item);
	// Since the last slot is never a hole, being in it means the item is already drawn last among
	// its siblings.
	if (slot < 0 || slot == slots.size() - 1)
		return slot;
	// Appended before its slot is emptied: out of memory, nothing changes.
	const T entry = slots[slot];
	if (slots.push_back(entry)) {
		EXPLAIN("Out of memory: a canvas item was not raised.");
		FAIL_NOW_V(slot);
	}
	_clear_child(slots[slot]);
	holes++;
	// Set before the possible close-up, which renumbers the item again; the return value is
	// therefore read from the item and not from a saved slot.
	p_item->parent_slot = slots.size() - 1;
	if (holes > count())
		_close_up();
	return p_item->parent_slot;
}

// Hands out the list without holes, so callers may use entries without a null check. The reference
// follows later changes to the list; the frame walk takes a copy of it for that reason.
template <class T>
const Vector<T> &VisualServerRaster::ChildList<T>::ordered() {
	_close_up();
	return slots;
}

// The member templates are defined in this source file, so both entry types have to be
// instantiated here for other files to link against them.
template class VisualServerRaster::ChildList<VisualServerRaster::CanvasItem *>;
template class VisualServerRaster::ChildList<VisualServerRaster::CanvasChild>;

// ---------------------------------------------------------------------------
// [canvases]

RID VisualServerRaster::canvas_create() {
	Canvas *canvas = memnew(Canvas);
	CHECK_COND_V(!canvas, RID());
	return canvas_owner.make_rid(canvas);
}

void VisualServerRaster::canvas_set_item_mirroring(RID p_canvas, RID p_item, const Vector2 &p_mirroring) {
	Canvas *canvas = canvas_owner.get(p_canvas);
	CHECK_COND(!canvas);
	CanvasItem *canvas_item = _canvas_item_get(p_item);
	CHECK_COND(!canvas_item);
	// Mirroring is stored in the canvas's entry, not in the item, so this works for direct
	// children of the canvas only. An item deeper in the tree gives -1 and is reported.
	int idx = canvas->child_items.slot_of(canvas_item);
	// clang-format off
	CHECK_COND(idx==-1);
	// clang-format on
	canvas->child_items.entry(idx).mirror = p_mirroring;
}

Vector2 VisualServerRaster::canvas_get_item_mirroring(RID p_canvas, RID p_item) {
	Canvas *canvas = canvas_owner.get(p_canvas);
	CHECK_COND_V(!canvas, Point2());
	CanvasItem *canvas_item = canvas_item_owner.owns(p_item) ? canvas_item_owner.get(p_item) : nullptr;
	// An unknown item is treated like one that is not a child: both end in -1, one report and a
	// zero vector, which is also what an unmirrored entry returns.
	int idx = canvas_item ? canvas->child_items.slot_of(canvas_item) : -1;
	// clang-format off
	CHECK_COND_V(idx==-1, Point2());
	// clang-format on
	return canvas->child_items.entry(idx).mirror;
}

void VisualServerRaster::canvas_set_modulate(RID p_canvas, const Color &p_color) {
	Canvas *canvas = canvas_owner.get(p_canvas);
	CHECK_COND(!canvas);
	canvas->modulate = p_color;
}

RID VisualServerRaster::canvas_item_create() {
	CanvasItem *canvas_item = memnew(CanvasItem);
	CHECK_COND_V(!canvas_item, RID());
	RID rid = canvas_item_owner.make_rid(canvas_item);
	canvas_item->self = rid;
	// The insertion may fail for lack of memory without losing the item: _canvas_item_parent_item
	// asks the owner when the index has no answer.
	if (rid.is_valid())
		canvas_item_index.insert(rid.get_id(), canvas_item);
	return rid;
}

// Open addressing with linear probing; id 0 marks a free slot, so it cannot be used as a key.
// Inserting an id that is present replaces its item and leaves count alone. Returns false, with
// the old table intact, when a larger one cannot be allocated.
bool VisualServerRaster::CanvasItemIndex::insert(uint32_t p_id, CanvasItem *p_item) {
	// The table is kept at most half full, which guarantees the free slot that ends every probe
	// loop here. With 64 slots, the 32nd entry fits (64 > 64 is false) and the 33rd (66 > 64)
	// doubles the table to 128.
	if (!slots || (count + 1) * 2 > mask + 1) {
		const uint32_t capacity = slots ? (mask + 1) * 2 : 64;
		// Doubling a 32-bit capacity wraps to 0 at the top of its range; that is refused before
		// anything is allocated.
		CHECK_COND_V(capacity == 0, false);
		Slot *grown = (Slot *)memalloc(sizeof(Slot) * capacity);
		if (!grown)
			return false;
		memset(grown, 0, sizeof(Slot) * capacity);
		const uint32_t grown_mask = capacity - 1;
		for (uint32_t i = 0; slots && i <= mask; i++) {
			if (!slots[i].id)
				continue;
			// The home slot depends on the mask, so entries must be placed afresh in the larger
			// table; copying them to their old positions would make them unfindable.
			uint32_t j = _home(slots[i].id, grown_mask);
			while (grown[j].id)
				j = (j + 1) & grown_mask;
			grown[j] = slots[i];
		}
		if (slots)
			memfree(slots);
		slots = grown;
		mask = grown_mask;
	}
	uint32_t i = _home(p_id, mask);
	while (slots[i].id && slots[i].id != p_id)
		i = (i + 1) & mask;
	if (!slots[i].id)
		count++;
	slots[i] = Slot{ p_id, p_item };
	return true;
}

// Removes an id without leaving a marker behind. A bare free slot in the middle of a run would end
// later searches too early, so the entries after it are shifted back where needed. An id that is
// not present changes nothing.
void VisualServerRaster::CanvasItemIndex::erase(uint32_t p_id) {
	if (!slots)
		return;
	uint32_t i = _home(p_id, mask);
	while (slots[i].id != p_id) {
		if (!slots[i].id)
			return;
		i = (i + 1) & mask;
	}
	// Moves back each later entry of the run whose home slot does not lie
	// cyclically in (i, j].
	for (uint32_t j = (i + 1) & mask; slots[j].id; j = (j + 1) & mask) {
		const uint32_t home = _home(slots[j].id, mask);
		// Suppose slot 5 was freed and slot 6 is looked at. An entry with home 6 stays, as a
		// search for it starts there. One with home 5 moves to slot 5, because its search would
		// now stop at the gap. The second form covers runs that wrap: with i = 62 and j = 1 in 64
		// slots, home 63 stays and home 62 moves.
		const bool stays = i <= j ? (i < home && home <= j) : (i < home || home <= j);
		if (stays)
			continue;
		slots[i] = slots[j];
		// The moved entry leaves a new gap, which the rest of the run is then checked against; the
		// final gap is cleared after the loop.
		i = j;
	}
	slots[i] = Slot{ 0, nullptr };
	count--;
}

VisualServerRaster::CanvasItemIndex::~CanvasItemIndex() {
	if (slots)
		memfree(slots);
}

VisualServerRaster::CanvasItem *VisualServerRaster::_canvas_item_parent_item(const CanvasItem *p_item) const {
	const RID &parent = p_item->parent;
	// The parent may also be a canvas, which has a different owner. Returning null for it makes an
	// item directly under a canvas the root of its item chain.
	if (!parent.is_valid() || parent.get_owner() != &canvas_item_owner)
		return nullptr;
	CanvasItem *item = canvas_item_index.find(parent.get_id());
	return item ? item : canvas_item_owner.get_or_null(parent);
}

// Gives the item's level, where a root is level 1. The climb stops at the first item whose depth
// carries the current epoch: below a parent known to be at level 4, above is 1, known is 4 and the
// result is 5. Only p_item's result is stored, and both the climb and the result are capped at
// MAX_CANVAS_PARENT_DEPTH.
int VisualServerRaster::_canvas_item_depth(CanvasItem *p_item) {
	int above = 0; // items walked whose depth was not known
	int known = 0;
	for (CanvasItem *ci = p_item; ci && above < MAX_CANVAS_PARENT_DEPTH; ci = _canvas_item_parent_item(ci)) {
		if (ci->depth_epoch == canvas_depth_epoch) {
			known = ci->depth;
			break;
		}
		above++;
	}
	const int depth = MIN(above + known, (int)MAX_CANVAS_PARENT_DEPTH);
	p_item->depth = depth;
	p_item->depth_epoch = canvas_depth_epoch;
	return depth;
}

// Decides whether p_item may go under p_parent, changing nothing but the depth cache. Both
// branches use the same limit: a parent at level MAX - 1 is accepted and one at level MAX is
// refused.
VisualServerRaster::ParentCheck VisualServerRaster::_canvas_item_check_parent(CanvasItem *p_item, CanvasItem *p_parent) {
	// An item without children is no item's ancestor: only its own depth
	// and the parent's matter, and the parent's depth is mostly known (an
	// item entering a tree comes right after its parent).
	if (p_item->child_items.count() == 0) {
		// Being its own parent is the one cycle a childless item can form, so this comparison
		// replaces the climb.
		if (p_parent == p_item)
			return PARENT_IS_DESCENDANT;
		return _canvas_item_depth(p_parent) >= MAX_CANVAS_PARENT_DEPTH ? PARENT_TOO_DEEP : PARENT_OK;
	}
	// Walks up from the new parent. Items only ever join an acyclic tree, so
	// the walk ends at a root; the bound keeps a pathological chain from
	// costing a walk of its whole length on every parenting. A root item is
	// level 1, so a parent met at depth MAX - 1 would put p_item past MAX.
	int depth = 0;
	// The identity test comes before the depth test, so a cycle found within the limit is reported
	// as a cycle.
	for (CanvasItem *ci = p_parent; ci; depth++) {
		if (ci == p_item)
			return PARENT_IS_DESCENDANT;
		if (depth >= MAX_CANVAS_PARENT_DEPTH - 1)
			return PARENT_TOO_DEEP;
		ci = _canvas_item_parent_item(ci);
	}
	return PARENT_OK;
}

// Moves an item under a canvas, under another item, or under nothing when p_parent is not valid.
// The check for cycles and depth comes first, so a refused move leaves the item where it was. The
// item joins the new parent as its last child.
void VisualServerRaster::canvas_item_set_parent(RID p_item, RID p_parent) {
	changes++;
	CanvasItem *canvas_item = _canvas_item_get(p_item);
	CHECK_COND(!canvas_item);

	// An item made its own ancestor would make the frame walk endless.
	if (p_parent.is_valid() && canvas_item_owner.owns(p_parent)) {
		switch (_canvas_item_check_parent(canvas_item, canvas_item_owner.get(p_parent))) {
			case PARENT_OK:
				break;
			case PARENT_IS_DESCENDANT:
				EXPLAIN("A canvas item cannot be parented to itself or to one of its descendants.");
				// FAIL_NOW leaves the method, so neither of these cases falls through into the
				// next one or into the move below.
				FAIL_NOW();
			case PARENT_TOO_DEEP:
				EXPLAIN("A canvas item cannot be parented deeper than " + itos(MAX_CANVAS_PARENT_DEPTH) + " levels.");
				FAIL_NOW();
		}
	}

	// The item's depth changes, and with it its descendants'.
	if (canvas_item->child_items.count() == 0)
		canvas_item->depth_epoch = 0;
	else
		canvas_depth_epoch++;

	// The old parent is resolved again by ownership, since its RID may no longer name a living
	// object. In that case there is no list to leave, and forgetting the RID is enough.
	if (canvas_item->parent.is_valid()) {
		if (canvas_owner.owns(canvas_item->parent)) {
			canvas_owner.get(canvas_item->parent)->child_items.remove(canvas_item);
		} else if (canvas_item_owner.owns(canvas_item->parent)) {
			canvas_item_owner.get(canvas_item->parent)->child_items.remove(canvas_item);
		}
		// Cleared before the new parent is examined: with a valid RID that names neither a canvas
		// nor an item, the method fails below and the item ends up without a parent.
		canvas_item->parent = RID();
	}

	if (p_parent.is_valid()) {
		if (canvas_owner.owns(p_parent)) {
			// A new entry is built on each move, so mirroring set under the previous canvas is not
			// carried over and has to be set again.
			Canvas::ChildItem ci;
			ci.item = canvas_item;
			canvas_owner.get(p_parent)->child_items.append(ci);
		} else if (canvas_item_owner.owns(p_parent)) {
			canvas_item_owner.get(p_parent)->child_items.append(canvas_item);
		} else {
			EXPLAIN("Invalid parent");
			FAIL_NOW();
		}
	}
	canvas_item->parent = p_parent;
}

RID VisualServerRaster::canvas_item_get_parent(RID p_item) {
	CanvasItem *canvas_item = _canvas_item_get(p_item);
	CHECK_COND_V(!canvas_item, RID());
	return canvas_item->parent;
}

void VisualServerRaster::canvas_item_set_visible(RID p_item, bool p_visible) {
	changes++;
	CanvasItem *canvas_item = _canvas_item_get(p_item);
	CHECK_COND(!canvas_item);
	canvas_item->visible = p_visible;
}

bool VisualServerRaster::canvas_item_is_visible(RID p_item) {
	CanvasItem *canvas_item = _canvas_item_get(p_item);
	CHECK_COND_V(!canvas_item, false);
	return canvas_item->visible;
}

void VisualServerRaster::canvas_item_set_light_mask(RID p_item, int p_mask) {
	changes++;
	CanvasItem *canvas_item = _canvas_item_get(p_item);
	CHECK_COND(!canvas_item);
	if (canvas_item->light_mask == p_mask)
		return;
	changes++;
	canvas_item->light_mask = p_mask;
}

void VisualServerRaster::canvas_item_set_blend_mode(RID p_item, MaterialBlendMode p_mode) {
	changes++;
	CanvasItem *canvas_item = _canvas_item_get(p_item);
	CHECK_COND(!canvas_item);
	if (canvas_item->blend_mode == p_mode)
		return;
	changes++;
	canvas_item->blend_mode = p_mode;
}

void VisualServerRaster::canvas_item_attach_viewport(RID p_item, RID p_viewport) {
	CanvasItem *canvas_item = _canvas_item_get(p_item);
	CHECK_COND(!canvas_item);
	changes++;
	// Only the RID is kept. The walk looks it up each time, so a viewport that no longer exists is
	// skipped there instead of being followed through a stale pointer.
	canvas_item->viewport = p_viewport;
}

void VisualServerRaster::canvas_item_set_transform(RID p_item, const Matrix32 &p_transform) {
	changes++;
	CanvasItem *canvas_item = _canvas_item_get(p_item);
	CHECK_COND(!canvas_item);
	canvas_item->transform = p_transform;
}

void VisualServerRaster::canvas_item_set_clip(RID p_item, bool p_clip) {
	changes++;
	CanvasItem *canvas_item = _canvas_item_get(p_item);
	CHECK_COND(!canvas_item);
	canvas_item->clip = p_clip;
}

void VisualServerRaster::canvas_item_set_distance_field_mode(RID p_item, bool p_enabled) {
	changes++;
	CanvasItem *canvas_item = _canvas_item_get(p_item);
	CHECK_COND(!canvas_item);
	canvas_item->distance_field_mode = p_enabled;
}

void VisualServerRaster::canvas_item_set_custom_rect(RID p_item, bool p_enabled, const Rect2 &p_rect) {
	changes++;
	CanvasItem *canvas_item = _canvas_item_get(p_item);
	CHECK_COND(!canvas_item);
	canvas_item->custom_rect = p_enabled;
	// Turning the custom rectangle off leaves the stored rectangle as it is; p_rect is ignored in
	// that case.
	if (p_enabled)
		canvas_item->rect = p_rect;
}

void VisualServerRaster::canvas_item_set_opacity(RID p_item, float p_opacity) {
	changes++;
	CanvasItem *canvas_item = _canvas_item_get(p_item);
	CHECK_COND(!canvas_item);
	canvas_item->opacity = p_opacity;
}

float VisualServerRaster::canvas_item_get_opacity(RID p_item, float p_ignored) {
	CanvasItem *canvas_item = _canvas_item_get(p_item);
	// The answer for an unknown item is -1, which lies outside the usual opacity range. p_ignored
	// has no influence on the result.
	CHECK_COND_V(!canvas_item, -1);
	return canvas_item->opacity;
}

void VisualServerRaster::canvas_item_set_self_opacity(RID p_item, float p_opacity) {
	changes++;
	CanvasItem *canvas_item = _canvas_item_get(p_item);
	CHECK_COND(!canvas_item);
	canvas_item->self_opacity = p_opacity;
}

float VisualServerRaster::canvas_item_get_self_opacity(RID p_item, float p_ignored) {
	CanvasItem *canvas_item = _canvas_item_get(p_item);
	CHECK_COND_V(!canvas_item, -1);
	return canvas_item->self_opacity;
}

void VisualServerRaster::canvas_item_set_on_top(RID p_item, bool p_enabled) {
	changes++;
	CanvasItem *canvas_item = _canvas_item_get(p_item);
	CHECK_COND(!canvas_item);
	canvas_item->on_top = p_enabled;
}

bool VisualServerRaster::canvas_item_is_on_top(RID p_item) {
	CanvasItem *canvas_item = _canvas_item_get(p_item);
	CHECK_COND_V(!canvas_item, false);
	return canvas_item->on_top;
}

// A new command of kind T at the end of the item's list, or null (reported)
// when memory ran out. Every command but a state change marks the item's
// rectangle stale.
template <class T>
static T *_canvas_record_command(Rasterizer::CanvasItem *p_item, bool p_marks_rect) {
	T *command = p_item->commands.add<T>();
	if (p_marks_rect)
		p_item->rect_dirty = true;
	return command;
}

// Counts the change, looks the item up and records a new command of the given
// kind as `m_var`; returns (reported) when there is no such item or memory.
#define CANVAS_ITEM_RECORD(m_var, m_kind, m_marks_rect)           \
	changes++;                                                      \
	CanvasItem *canvas_item = _canvas_item_get(p_item);             \
	CHECK_COND(!canvas_item);                                       \
	Rasterizer::CanvasItem::m_kind *m_var =                         \
			_canvas_record_command<Rasterizer::CanvasItem::m_kind>( \
					canvas_item, m_marks_rect);                     \
	CHECK_COND(!m_var)

// Fills a polygon command from checked arrays: `count` indices (or points
// when there are no indices) are drawn.
static void _fill_polygon(Rasterizer::CanvasItem::CommandPolygon *p_polygon, const Vector<Point2> &p_points, const Vector<Point2> &p_uvs, const Vector<Color> &p_colors, const Vector<int> &p_indices, int p_count, RID p_texture) {
	// Assigning a Vector shares its copy-on-write data, so recording a polygon does not duplicate
	// the caller's arrays, and later edits by the caller do not reach the command.
	p_polygon->texture = p_texture;
	p_polygon->points = p_points;
	p_polygon->uvs = p_uvs;
	p_polygon->colors = p_colors;
	p_polygon->indices = p_indices;
	p_polygon->count = p_count;
}

void VisualServerRaster::canvas_item_add_line(RID p_item, const Vector2 &p_from, const Vector2 &p_to, const Color &p_color, float p_width) {
	// The macro declares both canvas_item and the named command and returns from the method on
	// failure, so the lines after it can fill the command without a null check. It can appear once
	// per scope and expects the parameter to be called p_item.
	CANVAS_ITEM_RECORD(line, CommandLine, true);
	line->color = p_color;
	line->from = p_from;
	line->to = p_to;
	line->width = p_width;
}

void VisualServerRaster::canvas_item_add_rect(RID p_item, const Rect2 &p_rect, const Color &p_color) {
	CANVAS_ITEM_RECORD(rect, CommandRect, true);
	rect->modulate = p_color;
	rect->rect = p_rect;
}

void VisualServerRaster::canvas_item_add_circle(RID p_item, const Vector2 &p_pos, float p_radius, const Color &p_color) {
	CANVAS_ITEM_RECORD(circle, CommandCircle, true);
	circle->color = p_color;
	circle->pos = p_pos;
	circle->radius = p_radius;
}

// Negative sizes become flips; transposing swaps the axes.
static void _fix_rect_flags(Rasterizer::CanvasItem::CommandRect *p_rect, bool p_transpose) {
	typedef Rasterizer::CanvasItem::CommandRect CR;
	// Flips are worked out before the axes are swapped, so they refer to the x and y the caller
	// gave. A size of (-20, 10) with transposing sets FLIP_H and TRANSPOSE and ends as (10, 20).
	// The position is not shifted.
	if (p_rect->rect.size.x < 0) {
		p_rect->flags |= CR::RECT_FLAG_FLIP_H;
		p_rect->rect.size.x = -p_rect->rect.size.x;
	}
	if (p_rect->rect.size.y < 0) {
		p_rect->flags |= CR::RECT_FLAG_FLIP_V;
		p_rect->rect.size.y = -p_rect->rect.size.y;
	}
	if (p_transpose) {
		p_rect->flags |= CR::RECT_FLAG_TRANSPOSE;
		SWAP(p_rect->rect.size.x, p_rect->rect.size.y);
	}
}

void VisualServerRaster::canvas_item_add_texture_rect(RID p_item, const Rect2 &p_rect, RID p_texture, bool p_tile, const Color &p_modulate, bool p_transpose) {
	CANVAS_ITEM_RECORD(rect, CommandRect, true);
	rect->modulate = p_modulate;
	rect->rect = p_rect;
	// Has to be assigned before _fix_rect_flags, which adds its bits with |=; in the other order
	// this line would wipe them out.
	rect->flags = p_tile ? Rasterizer::CanvasItem::CommandRect::RECT_FLAG_TILE : 0;
	rect->texture = p_texture;
	_fix_rect_flags(rect, p_transpose);
}

void VisualServerRaster::canvas_item_add_texture_rect_region(RID p_item, const Rect2 &p_rect, RID p_texture, const Rect2 &p_src_rect, const Color &p_modulate, bool p_transpose) {
	CANVAS_ITEM_RECORD(rect, CommandRect, true);
	rect->modulate = p_modulate;
	rect->rect = p_rect;
	rect->texture = p_texture;
	rect->source = p_src_rect;
	rect->flags = Rasterizer::CanvasItem::CommandRect::RECT_FLAG_REGION;
	_fix_rect_flags(rect, p_transpose);
}

// The item is looked up once and each region recorded as the call for one
// records it. Anything that call would report (no such item, no memory) is
// left to it, region by region.
void VisualServerRaster::canvas_item_add_texture_rect_regions(RID p_item, RID p_texture, const CanvasTextureRegion *p_regions, int p_count) {
	typedef Rasterizer::CanvasItem::CommandRect CR;
	// Recognises the item of the last lookup without asking the owner. The test against 0 keeps an
	// empty RID from matching an empty cache.
	const bool cached = p_item.get_id() == canvas_item_cache_id && p_item.get_owner() == &canvas_item_owner && canvas_item_cache_id != 0;
	// get_or_null serves as the silent test here, so that a missing item is not reported at this
	// point and then again by the fallback loop.
	CanvasItem *canvas_item = p_count > 0 && (cached || canvas_item_owner.get_or_null(p_item)) ? _canvas_item_get(p_item) : nullptr;
	int i = 0;
	if (canvas_item) {
		for (; i < p_count; i++) {
			CR *rect = canvas_item->commands.add<CR>();
			if (!rect)
				break;
			// Counted per region, as separate calls would do, so the change counter ends at the
			// same value by either route.
			changes++;
			const CanvasTextureRegion &r = p_regions[i];
			rect->modulate = r.modulate;
			rect->rect = r.rect;
			rect->texture = p_texture;
			rect->source = r.source;
			rect->flags = CR::RECT_FLAG_REGION;
			_fix_rect_flags(rect, false);
		}
		// One mark is enough for the whole batch; the rectangle's state is untouched when no
		// region was recorded.
		if (i)
			canvas_item->rect_dirty = true;
	}
	// Continues from the region where the fast loop stopped. After a complete run i equals p_count
	// and nothing is left; for an unknown item it starts at 0.
	for (; i < p_count; i++)
		canvas_item_add_texture_rect_region(p_item, p_regions[i].rect, p_texture, p_regions[i].source, p_regions[i].modulate, false);
}

void VisualServerRaster::canvas_item_add_style_box(RID p_item, const Rect2 &p_rect, RID p_texture, const Vector2 &p_topleft, const Vector2 &p_bottomright, bool p_draw_center, const Color &p_modulate) {
	CANVAS_ITEM_RECORD(style, CommandStyle, true);
	style->texture = p_texture;
	style->rect = p_rect;
	style->draw_center = p_draw_center ? 1.0 : 0.0;
	style->color = p_modulate;
	// The margins are stored in the order left, top, right, bottom.
	style->margin[0] = p_topleft.x;
	style->margin[1] = p_topleft.y;
	style->margin[2] = p_bottomright.x;
	style->margin[3] = p_bottomright.y;
}

void VisualServerRaster::canvas_item_add_primitive(RID p_item, const Vector<Vector2> &p_points, const Vector<Color> &p_colors, const Vector<Vector2> &p_uvs, RID p_texture, float p_width) {
	CANVAS_ITEM_RECORD(prim, CommandPrimitive, true);
	prim->texture = p_texture;
	prim->points = p_points;
	prim->uvs = p_uvs;
	prim->colors = p_colors;
	prim->width = p_width;
}

// Records an outline as triangles. It needs at least three points, colors for none, one or all of
// the points, and UVs either absent or one per point together with a valid texture. Triangulation
// comes before the command is added, so a polygon that cannot be split leaves no half-filled
// command in the list.
void VisualServerRaster::canvas_item_add_polygon(RID p_item, const Vector<Point2> &p_points, const Vector<Color> &p_colors, const Vector<Point2> &p_uvs, RID p_texture) {
	changes++;
	CanvasItem *canvas_item = _canvas_item_get(p_item);
	CHECK_COND(!canvas_item);
	int pointcount = p_points.size();
	// clang-format off
	CHECK_COND(pointcount<3);
	// clang-format on
	int color_size = p_colors.size();
	// clang-format off
	CHECK_COND(color_size!=0 && color_size!=1 && color_size!=pointcount);
	// clang-format on
	int uv_size = p_uvs.size();
	// clang-format off
	CHECK_COND(uv_size!=0 && (uv_size!=pointcount || !p_texture.is_valid()));
	// clang-format on

	Vector<int> indices;
	if (!Triangulate::triangulate(p_points, indices) || indices.size() == 0) {
		EXPLAIN("Bad Polygon!");
		FAIL_NOW();
	}
	Rasterizer::CanvasItem::CommandPolygon *polygon = _canvas_record_command<Rasterizer::CanvasItem::CommandPolygon>(canvas_item, true);
	CHECK_COND(!polygon);
	// The count passed is the number of indices, three per triangle: a simple pentagon splits into
	// 3 triangles and is stored with 9.
	_fill_polygon(polygon, p_points, p_uvs, p_colors, indices, indices.size(), p_texture);
}

// Records triangles the caller has already formed. p_count is in triangles and -1 means all of
// them; without indices, each three consecutive points form one. All checks precede the recording,
// so rejected input adds no command.
void VisualServerRaster::canvas_item_add_triangle_array(RID p_item, const Vector<int> &p_indices, const Vector<Point2> &p_points, const Vector<Color> &p_colors, const Vector<Point2> &p_uvs, RID p_texture, int p_count) {
	changes++;
	CanvasItem *canvas_item = _canvas_item_get(p_item);
	CHECK_COND(!canvas_item);
	int ps = p_points.size();
	// clang-format off
	CHECK_COND(!p_colors.empty() && p_colors.size()!=ps && p_colors.size()!=1);
	// clang-format on
	// clang-format off
	CHECK_COND(!p_uvs.empty() && p_uvs.size()!=ps);
	// clang-format on
	// A const copy shares the caller's array: checking it copies nothing.
	const Vector<int> indices = p_indices;
	// With 6 indices, p_count 1 draws 3 of them, p_count 3 asks for 9 and is refused below. A
	// p_count of -1 gives -3 here, which the branches replace; other negative counts stay negative
	// and are refused.
	int count = p_count * 3;
	if (indices.empty()) {
		CHECK_COND(ps % 3 != 0);
		if (p_count == -1)
			count = ps;
	} else {
		CHECK_COND(indices.size() % 3 != 0);
		if (p_count == -1)
			count = indices.size();
	}
	// The renderer reads `count` indices (or points): more than there are
	// would read past the arrays, and an index must name a point.
	CHECK_COND(count < 0 || count > (indices.empty() ? ps : indices.size()));
	// Every index is checked, including those beyond count that will not be drawn.
	for (int i = 0; i < indices.size(); i++)
		CHECK_COND(indices[i] < 0 || indices[i] >= ps);

	Rasterizer::CanvasItem::CommandPolygon *polygon = _canvas_record_command<Rasterizer::CanvasItem::CommandPolygon>(canvas_item, true);
	CHECK_COND(!polygon);
	_fill_polygon(polygon, p_points, p_uvs, p_colors, indices, count, p_texture);
}

void VisualServerRaster::canvas_item_add_triangle_array_ptr(RID p_item, int p_count, const int *p_indices, const Point2 *p_points, const Color *p_colors, const Point2 *p_uvs, RID p_texture) {
	changes++;
	CanvasItem *canvas_item = _canvas_item_get(p_item);
	CHECK_COND(!canvas_item);
	CHECK_COND(p_count <= 0);
	CHECK_COND(p_points == __null);
	Rasterizer::CanvasItem::CommandPolygonPtr *polygon = _canvas_record_command<Rasterizer::CanvasItem::CommandPolygonPtr>(canvas_item, true);
	CHECK_COND(!polygon);
	// The command keeps the bare pointers and copies no data. The caller's arrays must therefore
	// stay alive and in place for as long as the command can still be drawn.
	polygon->texture = p_texture;
	polygon->points = p_points;
	polygon->uvs = p_uvs;
	polygon->colors = p_colors;
	polygon->indices = p_indices;
	polygon->count = p_count * 3;
}

void VisualServerRaster::canvas_item_add_set_transform(RID p_item, const Matrix32 &p_transform) {
	CANVAS_ITEM_RECORD(tr, CommandTransform, false);
	tr->transform = p_transform;
}

void VisualServerRaster::canvas_item_add_set_blend_mode(RID p_item, MaterialBlendMode p_mode) {
	CANVAS_ITEM_RECORD(bm, CommandBlendMode, false);
	bm->blend_mode = p_mode;
}

void VisualServerRaster::canvas_item_add_clip_ignore(RID p_item, bool p_ignore) {
	CANVAS_ITEM_RECORD(ci, CommandClipIgnore, false);
	ci->ignore = p_ignore;
}

#undef CANVAS_ITEM_RECORD

void VisualServerRaster::canvas_item_set_sort_children_by_y(RID p_item, bool p_enabled) {
	changes++;
	CanvasItem *canvas_item = _canvas_item_get(p_item);
	CHECK_COND(!canvas_item);
	canvas_item->sort_children_by_y = p_enabled;
}

// The range check is more than validation: an item whose z is not relative uses this value
// unclamped as a position in the z lists, so a value outside the range would index past them.
void VisualServerRaster::canvas_item_set_z(RID p_item, int p_z) {
	// clang-format off
	CHECK_COND(p_z<CANVAS_ITEM_Z_MIN || p_z>CANVAS_ITEM_Z_MAX);
	// clang-format on
	changes++;
	CanvasItem *canvas_item = _canvas_item_get(p_item);
	CHECK_COND(!canvas_item);
	canvas_item->z = p_z;
}

void VisualServerRaster::canvas_item_set_z_as_relative_to_parent(RID p_item, bool p_enabled) {
	changes++;
	CanvasItem *canvas_item = _canvas_item_get(p_item);
	CHECK_COND(!canvas_item);
	canvas_item->z_as_relative = p_enabled;
}

void VisualServerRaster::canvas_item_set_copy_to_backbuffer(RID p_item, bool p_enabled, const Rect2 &p_rect) {
	changes++;
	CanvasItem *canvas_item = _canvas_item_get(p_item);
	CHECK_COND(!canvas_item);
	// The object exists exactly while the feature is on. Enabling it again reuses the object, and
	// the block below relies on this step having created it.
	if (p_enabled && !canvas_item->copy_to_backbuffer) {
		canvas_item->copy_to_backbuffer = memnew(Rasterizer::CanvasItem::CopyToBackbuffer);
	} else if (!p_enabled && canvas_item->copy_to_backbuffer) {
		memdelete(canvas_item->copy_to_backbuffer);
		canvas_item->copy_to_backbuffer = nullptr;
	}
	if (p_enabled) {
		canvas_item->copy_to_backbuffer->rect = p_rect;
		// An empty rectangle stands for the whole buffer and is turned into an explicit flag here.
		canvas_item->copy_to_backbuffer->full = p_rect == Rect2();
	}
}

// Empties the command list for a fresh recording. Clipping is switched off as well, so a caller
// that wants it must set it again, while children, transform, visibility and opacity are kept. The
// two pointers reset here are results of the last walk, which the next walk assigns anew.
void VisualServerRaster::canvas_item_clear(RID p_item) {
	changes++;
	CanvasItem *canvas_item = _canvas_item_get(p_item);
	CHECK_COND(!canvas_item);
	canvas_item->commands.reset();
	canvas_item->clip = false;
	canvas_item->rect_dirty = true;
	canvas_item->clip_owner = nullptr;
	canvas_item->material_source = nullptr;
}

void VisualServerRaster::canvas_item_raise(RID p_item) {
	changes++;
	CanvasItem *canvas_item = _canvas_item_get(p_item);
	CHECK_COND(!canvas_item);
	if (!canvas_item->parent.is_valid())
		return;
	// The entry moves with its mirroring.
	int idx = 0;
	if (canvas_owner.owns(canvas_item->parent)) {
		idx = canvas_owner.get(canvas_item->parent)->child_items.raise(canvas_item);
	} else if (canvas_item_owner.owns(canvas_item->parent)) {
		idx = canvas_item_owner.get(canvas_item->parent)->child_items.raise(canvas_item);
	}
	// clang-format off
	CHECK_COND(idx<0);
	// clang-format on
}

void VisualServerRaster::canvas_item_set_material(RID p_item, RID p_material) {
	changes++;
	CanvasItem *canvas_item = _canvas_item_get(p_item);
	CHECK_COND(!canvas_item);
	// Links run both ways: the item points to its material and the material keeps a set of the
	// items using it. The old material must drop the item before the pointer changes, or its set
	// would go on naming an item that has moved on. An RID that is not a material leaves the item
	// with none.
	if (canvas_item->material)
		canvas_item->material->owners.erase(canvas_item);
	canvas_item->material = nullptr;
	if (canvas_item_material_owner.owns(p_material)) {
		canvas_item->material = canvas_item_material_owner.get(p_material);
		canvas_item->material->owners.insert(canvas_item);
	}
}

void VisualServerRaster::canvas_item_set_use_parent_material(RID p_item, bool p_enabled) {
	changes++;
	CanvasItem *canvas_item = _canvas_item_get(p_item);
	CHECK_COND(!canvas_item);
	canvas_item->use_parent_material = p_enabled;
}

RID VisualServerRaster::canvas_item_material_create() {
	Rasterizer::CanvasItemMaterial *material = memnew(Rasterizer::CanvasItemMaterial);
	CHECK_COND_V(!material, RID());
	return canvas_item_material_owner.make_rid(material);
}

void VisualServerRaster::canvas_item_material_set_shader(RID p_material, RID p_shader) {
	changes++;
	Rasterizer::CanvasItemMaterial *material = canvas_item_material_owner.get(p_material);
	CHECK_COND(!material);
	material->shader = p_shader;
}

void VisualServerRaster::canvas_item_material_set_shader_param(RID p_material, const StringName &p_name, const Variant &p_value) {
	changes++;
	Rasterizer::CanvasItemMaterial *material = canvas_item_material_owner.get(p_material);
	CHECK_COND(!material);
	// Setting a nil value removes the override, after which the getter answers with the shader's
	// default again. A parameter can therefore not be stored as nil.
	if (p_value.get_type() == Variant::NIL)
		material->shader_params.erase(p_name);
	else
		material->shader_params[p_name] = p_value;
}

Variant VisualServerRaster::canvas_item_material_get_shader_param(RID p_material, const StringName &p_name) {
	Rasterizer::CanvasItemMaterial *material = canvas_item_material_owner.get(p_material);
	CHECK_COND_V(!material, Variant());
	if (!material->shader_params.has(p_name)) {
		// Without an override the answer has to come from the shader, so a material that has no
		// shader reports an error and returns nil.
		CHECK_COND_V(!material->shader.is_valid(), Variant());
		return rasterizer->shader_get_default_param(material->shader, p_name);
	}
	return material->shader_params[p_name];
}

void VisualServerRaster::canvas_item_material_set_shading_mode(RID p_material, CanvasItemShadingMode p_mode) {
	changes++;
	Rasterizer::CanvasItemMaterial *material = canvas_item_material_owner.get(p_material);
	CHECK_COND(!material);
	material->shading_mode = p_mode;
}

// ---------------------------------------------------------------------------
// [lights]

RID VisualServerRaster::canvas_light_create() {
	Rasterizer::CanvasLight *clight = memnew(Rasterizer::CanvasLight);
	CHECK_COND_V(!clight, RID());
	return canvas_light_owner.make_rid(clight);
}

void VisualServerRaster::canvas_light_attach_to_canvas(RID p_light, RID p_canvas) {
	Rasterizer::CanvasLight *clight = canvas_light_owner.get(p_light);
	CHECK_COND(!clight);
	// The light leaves its old canvas before it joins the new one, so it is listed in one canvas
	// at most. Passing an RID that is not a canvas detaches it.
	if (clight->canvas.is_valid() && canvas_owner.owns(clight->canvas))
		canvas_owner.get(clight->canvas)->lights.erase(p_light);
	if (canvas_owner.owns(p_canvas)) {
		clight->canvas = p_canvas;
		canvas_owner.get(p_canvas)->lights[p_light] = clight;
	} else {
		clight->canvas = RID();
	}
}

// Declares clight in the calling scope and returns when the light is unknown. The setters for
// two-ended ranges use clight afterwards for their second field, so the macro must stay a plain
// statement sequence and not be wrapped in a block.
#define CANVAS_LIGHT_SET(m_field, m_value)                             \
	Rasterizer::CanvasLight *clight = canvas_light_owner.get(p_light); \
	CHECK_COND(!clight);                                               \
	clight->m_field = m_value

void VisualServerRaster::canvas_light_set_enabled(RID p_light, bool p_enabled) {
	CANVAS_LIGHT_SET(enabled, p_enabled);
}

void VisualServerRaster::canvas_light_set_scale(RID p_light, float p_scale) {
	CANVAS_LIGHT_SET(scale, p_scale);
}

void VisualServerRaster::canvas_light_set_transform(RID p_light, const Matrix32 &p_transform) {
	CANVAS_LIGHT_SET(transform, p_transform);
}

void VisualServerRaster::canvas_light_set_texture(RID p_light, RID p_texture) {
	CANVAS_LIGHT_SET(texture, p_texture);
}

void VisualServerRaster::canvas_light_set_texture_offset(RID p_light, const Vector2 &p_offset) {
	CANVAS_LIGHT_SET(texture_offset, p_offset);
}

void VisualServerRaster::canvas_light_set_color(RID p_light, const Color &p_color) {
	CANVAS_LIGHT_SET(color, p_color);
}

void VisualServerRaster::canvas_light_set_height(RID p_light, float p_height) {
	CANVAS_LIGHT_SET(height, p_height);
}

void VisualServerRaster::canvas_light_set_energy(RID p_light, float p_energy) {
	CANVAS_LIGHT_SET(energy, p_energy);
}

void VisualServerRaster::canvas_light_set_z_range(RID p_light, int p_min_z, int p_max_z) {
	// The two ends are stored as given, without checking that the minimum lies below the maximum.
	CANVAS_LIGHT_SET(z_min, p_min_z);
	clight->z_max = p_max_z;
}

void VisualServerRaster::canvas_light_set_layer_range(RID p_light, int p_min_layer, int p_max_layer) {
	CANVAS_LIGHT_SET(layer_min, p_min_layer);
	clight->layer_max = p_max_layer;
}

void VisualServerRaster::canvas_light_set_item_mask(RID p_light, int p_mask) {
	CANVAS_LIGHT_SET(item_mask, p_mask);
}

void VisualServerRaster::canvas_light_set_item_shadow_mask(RID p_light, int p_mask) {
	CANVAS_LIGHT_SET(item_shadow_mask, p_mask);
}

void VisualServerRaster::canvas_light_set_mode(RID p_light, CanvasLightMode p_mode) {
	CANVAS_LIGHT_SET(mode, p_mode);
}

void VisualServerRaster::canvas_light_set_shadow_esm_multiplier(RID p_light, float p_multiplier) {
	CANVAS_LIGHT_SET(shadow_esm_multiplier, p_multiplier);
}

void VisualServerRaster::canvas_light_set_shadow_color(RID p_light, const Color &p_color) {
	CANVAS_LIGHT_SET(shadow_color, p_color);
}

void VisualServerRaster::canvas_light_set_shadow_enabled(RID p_light, bool p_enabled) {
	Rasterizer::CanvasLight *clight = canvas_light_owner.get(p_light);
	CHECK_COND(!clight);
	// A valid buffer RID is itself the sign that shadows are on; there is no separate flag.
	// Returning when the state already matches avoids creating a second buffer and losing track of
	// the first.
	if (clight->shadow_buffer.is_valid() == p_enabled)
		return;
	if (p_enabled) {
		clight->shadow_buffer = rasterizer->canvas_light_shadow_buffer_create(clight->shadow_buffer_size);
	} else {
		rasterizer->free(clight->shadow_buffer);
		clight->shadow_buffer = RID();
	}
}

void VisualServerRaster::canvas_light_set_shadow_buffer_size(RID p_light, int p_size) {
	Rasterizer::CanvasLight *clight = canvas_light_owner.get(p_light);
	CHECK_COND(!clight);
	// clang-format off
	CHECK_COND(p_size<32 || p_size>16384);
	// clang-format on
	int size = 32;
	while (size < p_size)
		size <<= 1;
	clight->shadow_buffer_size = size;
	// A live buffer has its size fixed at creation, so it is freed and made again. With shadows
	// off only the size is remembered, for the next time they are enabled.
	if (clight->shadow_buffer.is_valid()) {
		rasterizer->free(clight->shadow_buffer);
		clight->shadow_buffer = rasterizer->canvas_light_shadow_buffer_create(clight->shadow_buffer_size);
	}
}

RID VisualServerRaster::canvas_light_occluder_create() {
	Rasterizer::CanvasLightOccluderInstance *occluder = memnew(Rasterizer::CanvasLightOccluderInstance);
	CHECK_COND_V(!occluder, RID());
	return canvas_light_occluder_owner.make_rid(occluder);
}

void VisualServerRaster::canvas_light_occluder_attach_to_canvas(RID p_occluder, RID p_canvas) {
	Rasterizer::CanvasLightOccluderInstance *occluder = canvas_light_occluder_owner.get(p_occluder);
	CHECK_COND(!occluder);
	// Works like attaching a light: leave the old canvas first, then join the new one, or stay
	// detached when p_canvas is not a canvas.
	if (occluder->canvas.is_valid() && canvas_owner.owns(occluder->canvas))
		canvas_owner.get(occluder->canvas)->occluders.erase(p_occluder);
	if (canvas_owner.owns(p_canvas)) {
		occluder->canvas = p_canvas;
		canvas_owner.get(p_canvas)->occluders[p_occluder] = occluder;
	} else {
		occluder->canvas = RID();
	}
}

void VisualServerRaster::canvas_light_occluder_set_enabled(RID p_occluder, bool p_enabled) {
	Rasterizer::CanvasLightOccluderInstance *occluder = canvas_light_occluder_owner.get(p_occluder);
	CHECK_COND(!occluder);
	occluder->enabled = p_enabled;
}

// Ties an occluder to a shared polygon. The instance keeps copies of the polygon's bounds, cull
// mode and rasterizer handle, and registers itself in the polygon's owners, through which later
// changes of shape or cull mode are pushed to it. Leaving the old polygon's owners first stops
// that polygon from overwriting the copies.
void VisualServerRaster::canvas_light_occluder_set_polygon(RID p_occluder, RID p_polygon) {
	Rasterizer::CanvasLightOccluderInstance *occluder = canvas_light_occluder_owner.get(p_occluder);
	CHECK_COND(!occluder);
	if (occluder->polygon.is_valid() && canvas_light_occluder_polygon_owner.owns(occluder->polygon))
		canvas_light_occluder_polygon_owner.get(occluder->polygon)->owners.erase(occluder);
	occluder->polygon = p_polygon;
	// Cleared ahead of the lookup, so that every early exit below leaves the occluder without a
	// shape to draw.
	occluder->rasterizer_occluder = RID();
	if (!p_polygon.is_valid())
		return;
	CanvasLightOccluderPolygon *occluder_poly = canvas_light_occluder_polygon_owner.owns(p_polygon) ? canvas_light_occluder_polygon_owner.get(p_polygon) : nullptr;
	if (!occluder_poly) {
		occluder->polygon = RID();
		// The condition is certain to hold here; the macro reports the bad RID and returns, which
		// keeps the null pointer from being used below.
		CHECK_COND(!occluder_poly);
	}
	occluder_poly->owners.insert(occluder);
	occluder->rasterizer_occluder = occluder_poly->rasterizer_occluder;
	occluder->bounds = occluder_poly->bounds;
	occluder->cull_mode = occluder_poly->cull_mode;
}

void VisualServerRaster::canvas_light_occluder_set_transform(RID p_occluder, const Matrix32 &p_transform) {
	Rasterizer::CanvasLightOccluderInstance *occluder = canvas_light_occluder_owner.get(p_occluder);
	CHECK_COND(!occluder);
	occluder->transform = p_transform;
}

void VisualServerRaster::canvas_light_occluder_set_light_mask(RID p_occluder, int p_mask) {
	Rasterizer::CanvasLightOccluderInstance *occluder = canvas_light_occluder_owner.get(p_occluder);
	CHECK_COND(!occluder);
	occluder->light_mask = p_mask;
}

RID VisualServerRaster::canvas_occluder_polygon_create() {
	CanvasLightOccluderPolygon *occluder_poly = memnew(CanvasLightOccluderPolygon);
	CHECK_COND_V(!occluder_poly, RID());
	occluder_poly->rasterizer_occluder = rasterizer->canvas_light_occluder_create();
	return canvas_light_occluder_polygon_owner.make_rid(occluder_poly);
}

// Converts a chain of points into separate segments, two entries for each. Four points give 8
// entries when closed, with the last pair running from point 3 back to point 0, and 6 when open.
void VisualServerRaster::canvas_occluder_polygon_set_shape(RID p_polygon, const DVector<Vector2> &p_shape, bool p_closed) {
	int n = p_shape.size();
	// Too few points for a ring are passed on unchanged: two already form one segment, none clears
	// the shape, and a single point is refused there as an odd count.
	if (n < 3) {
		canvas_occluder_polygon_set_shape_as_lines(p_polygon, p_shape);
		return;
	}
	DVector<Vector2> lines;
	int lc = p_closed ? n * 2 : (n - 1) * 2;
	lines.resize(lc);
	{
		// The inner block ends the write and read access before the lines are passed on.
		DVector<Vector2>::Write w = lines.write();
		DVector<Vector2>::Read r = p_shape.read();
		int max = p_closed ? n : n - 1;
		for (int i = 0; i < max; i++) {
			w[i * 2 + 0] = r[i];
			// The modulo matters for the closing segment only, where i + 1 equals n; an open chain
			// stops one step earlier.
			w[i * 2 + 1] = r[(i + 1) % n];
		}
	}
	canvas_occluder_polygon_set_shape_as_lines(p_polygon, lines);
}

void VisualServerRaster::canvas_occluder_polygon_set_shape_as_lines(RID p_polygon, const DVector<Vector2> &p_shape) {
	CanvasLightOccluderPolygon *occluder_poly = canvas_light_occluder_polygon_owner.get(p_polygon);
	CHECK_COND(!occluder_poly);
	// clang-format off
	CHECK_COND(p_shape.size()&1);
	// clang-format on
	int lc = p_shape.size();
	occluder_poly->bounds = Rect2();
	if (lc) {
		DVector<Vector2>::Read r = p_shape.read();
		for (int i = 0; i < lc; i++) {
			// The first point sets the position instead of expanding the rectangle. Otherwise the
			// origin would be included: points (10, 10) and (20, 30) give position (10, 10) and
			// size (10, 20), not a box starting at (0, 0).
			if (i == 0)
				occluder_poly->bounds.pos = r[i];
			else
				occluder_poly->bounds.expand_to(r[i]);
		}
	}
	rasterizer->canvas_light_occluder_set_polylines(occluder_poly->rasterizer_occluder, p_shape);
	// The instances hold copies of the bounds and must be brought up to date. Their rasterizer
	// handle needs no update, as the polylines are replaced behind the same handle.
	for (Set<Rasterizer::CanvasLightOccluderInstance *>::Element *E = occluder_poly->owners.front(); E; E = E->next())
		E->get()->bounds = occluder_poly->bounds;
}

void VisualServerRaster::canvas_occluder_polygon_set_cull_mode(RID p_polygon, CanvasOccluderPolygonCullMode p_mode) {
	CanvasLightOccluderPolygon *occluder_poly = canvas_light_occluder_polygon_owner.get(p_polygon);
	CHECK_COND(!occluder_poly);
	occluder_poly->cull_mode = p_mode;
	for (Set<Rasterizer::CanvasLightOccluderInstance *>::Element *E = occluder_poly->owners.front(); E; E = E->next())
		E->get()->cull_mode = p_mode;
}

// ---------------------------------------------------------------------------
// [rendering]

struct CanvasItemPtrSort {
	bool operator()(const VisualServerRaster::CanvasItem *p_left, const VisualServerRaster::CanvasItem *p_right) const {
		// Compares the y of the children's own transforms, that is, in their parent's space.
		// Children with equal y compare as equal, so this ordering does not decide which of them
		// is drawn first.
		return p_left->transform.get_origin().y < p_right->transform.get_origin().y;
	}
};

// Both ends count, hence the + 1: a range from -2 to 2 would need 5 lists.
static const int Z_RANGE = VisualServer::CANVAS_ITEM_Z_MAX - VisualServer::CANVAS_ITEM_Z_MIN + 1;

void VisualServerRaster::_render_canvas_item_viewport(VisualServer *p_self, void *p_viewport, const Rect2 &p_rect) {
	VisualServerRaster *self = static_cast<VisualServerRaster *>(p_self);
	Viewport *vp = static_cast<Viewport *>(p_viewport);
	// A viewport shown inside its own canvases (directly or through others)
	// would draw itself forever; nesting is bounded.
	if (self->viewport_nesting >= MAX_VIEWPORT_NESTING)
		return;
	// The level also selects which z buckets a walk uses, so it has to go up before the viewport
	// is drawn and come down again afterwards; otherwise the inner walk would fill the buckets of
	// the outer one.
	self->viewport_nesting++;
	self->_draw_viewport(vp, p_rect.pos.x, p_rect.pos.y, p_rect.size.x, p_rect.size.y);
	self->viewport_nesting--;
	// Drawing the viewport leaves its own rasterizer state behind, so canvas drawing is begun
	// again for the items that follow.
	self->rasterizer->canvas_begin();
}

// Asks for every line of an item the walk reads, one child ahead: the walk
// is bound by memory reads with thousands of sibling items.
static inline void _canvas_walk_prefetch(const VisualServerRaster::CanvasItem *p_item) {
	const char *bytes = reinterpret_cast<const char *>(p_item);
	for (size_t offset = 0; offset < sizeof(VisualServerRaster::CanvasItem); offset += 64)
		__builtin_prefetch(bytes + offset);
}

// Visits one item and its subtree and gathers what is visible. Order is children behind, the item
// itself, then children on top; as the z lists are filled at their ends, this is also the drawing
// order within one z. Transform, opacity, z, clip owner and material owner are passed down as the
// accumulated values of the ancestors.
void VisualServerRaster::_render_canvas_item(CanvasItem *p_canvas_item, const Matrix32 &p_transform, const Rect2 &p_clip_rect, float p_opacity, int p_z, CanvasZBuckets *r_buckets, CanvasItem *p_canvas_clip, CanvasItem *p_material_owner, int p_depth) {
	CanvasItem *ci = p_canvas_item;
	if (!ci->visible)
		return;
	// Tests the opacity inherited from above, not the item's own. If the ancestors multiply to 0.5
	// * 0.01 = 0.005, the item and its whole subtree are skipped.
	if (p_opacity < 0.007)
		return;
	// A deeper tree than any scene builds is cut rather than allowed to
	// exhaust the stack.
	if (p_depth > MAX_CANVAS_DEPTH)
		return;

	Rect2 rect = ci->get_rect();
	Matrix32 xform = p_transform * ci->transform;
	Rect2 global_rect = xform.xform(rect);
	// The transform works relative to the viewport while the clip rectangle sits at the viewport's
	// place on the screen, so the offset is added before the two are compared. visible_rect takes
	// it off again further down.
	global_rect.pos += p_clip_rect.pos;

	if (global_rect.intersects(p_clip_rect) && ci->viewport.is_valid() && viewport_owner.owns(ci->viewport)) {
		Viewport *vp = viewport_owner.get(ci->viewport);
		Point2 origin = xform.get_origin() + Point2(viewport_rect.x, viewport_rect.y);
		Point2i from((int)origin.x, (int)origin.y);
		// The size is cut to whole pixels before and after scaling: a width of 100.7 under a scale
		// of 1.5 becomes 100 and then 150. The column lengths give the scale of each axis even
		// when the item is rotated.
		Point2i size((int)rect.size.x, (int)rect.size.y);
		size.x = (int)(size.x * xform.cols[0].length());
		size.y = (int)(size.y * xform.cols[1].length());
		ci->viewport_draw = memnew(Rasterizer::CanvasItem::ViewportDraw);
		ci->viewport_draw->server = this;
		ci->viewport_draw->viewport = vp;
		ci->viewport_draw->rect = Rect2(from.x, from.y, size.x, size.y);
	} else {
		// Cleared in each walk that does not set it, because a non-null value is enough below to
		// get the item drawn.
		ci->viewport_draw = nullptr;
	}

	// An item that does not use its parent's material becomes the source for its descendants, so a
	// chain of items with the flag resolves to the nearest ancestor without it. At the top there
	// is no owner yet, and the item serves as its own source despite the flag.
	if (p_material_owner && ci->use_parent_material) {
		ci->material_source = p_material_owner;
	} else {
		p_material_owner = ci;
		ci->material_source = nullptr;
	}

	// self_opacity is left out here and applied to the item's own drawing only, so it does not
	// fade the children.
	float opacity = ci->opacity * p_opacity;

	// The snapshot shares the array (a const copy is never written, so it
	// is never copied); y-sorting sorts a copy on the scratch stack.
	const Vector<CanvasItem *> child_snapshot = ci->child_items.ordered();
	const int child_item_count = child_snapshot.size();
	CanvasItem *const *child_items = child_snapshot.ptr();
	// The scratch array is a stack shared by the whole recursion. Each level uses the part above
	// its base, and nested calls put their children above that.
	const int sorted_base = canvas_sorted_children_size;
	bool sorted = ci->sort_children_by_y && child_item_count > 1;

	// Must be settled before any child is visited, since clip_owner is passed down. A clipping
	// item becomes the clip owner for itself and its subtree; others hand on the one they were
	// given.
	if (ci->clip) {
		ci->draw_clip_rect = global_rect;
		ci->clip_owner = ci;
	} else {
		ci->clip_owner = p_canvas_clip;
	}

	if (sorted && !_scratch_reserve(canvas_sorted_children, canvas_sorted_children_capacity, sorted_base + child_item_count, 64)) {
		_err_print_error(__FUNCTION__, __FILE__, __LINE__, "Out of memory: children are drawn unsorted in this frame.");
		sorted = false;
	}
	if (sorted) {
		const int needed = sorted_base + child_item_count;
		memcpy(canvas_sorted_children + sorted_base, child_items, sizeof(CanvasItem *) * child_item_count);
		canvas_sorted_children_size = needed;
		SortArray<CanvasItem *, CanvasItemPtrSort> sorter;
		sorter.sort(canvas_sorted_children + sorted_base, child_item_count);
	}
	// Goes through the member and an offset on each call and keeps no pointer into the array,
	// because a nested item may reserve more scratch space and so move it.
	const auto child_at = [&](int p_index) { return sorted ? canvas_sorted_children[sorted_base + p_index] : child_items[p_index]; };

	if (ci->z_as_relative)
		p_z = CLAMP(p_z + ci->z, CANVAS_ITEM_Z_MIN, CANVAS_ITEM_Z_MAX);
	else
		p_z = ci->z;

	// Children drawn on top are counted on the way, so that the walk after
	// this item's own entry reads them again only when there are some:
	// with many children the first ones are out of the cache by then.
	int on_top_count = 0;
	for (int i = 0; i < child_item_count; i++) {
		CanvasItem *child = child_at(i);
		if (i + 1 < child_item_count)
			_canvas_walk_prefetch(child_at(i + 1));
		if (child->on_top) {
			on_top_count++;
			continue;
		}
		// Children are visited even if this item lies outside the clip rectangle, because they may
		// reach beyond it; each one is tested by its own rectangle.
		_render_canvas_item(child, xform, p_clip_rect, opacity, p_z, r_buckets, (CanvasItem *)ci->clip_owner, p_material_owner, p_depth + 1);
	}

	if (ci->copy_to_backbuffer)
		ci->copy_to_backbuffer->screen_rect = xform.xform(ci->copy_to_backbuffer->rect).clip(p_clip_rect);

	// Three independent reasons to be drawn: commands within view, an embedded viewport, or a
	// backbuffer copy. The copy qualifies even without commands or a visible rectangle, as later
	// items may read what it captures.
	if ((!ci->commands.empty() && p_clip_rect.intersects(global_rect)) || ci->viewport_draw || ci->copy_to_backbuffer) {
		ci->draw_transform = xform;
		ci->draw_opacity = opacity * ci->self_opacity;
		ci->visible_rect = Rect2(global_rect.pos - p_clip_rect.pos, global_rect.size);
		const int zidx = p_z - CANVAS_ITEM_Z_MIN;
		Rasterizer::CanvasItem **z_list = r_buckets->items;
		// One allocation holds both arrays: the list heads come first and the tails start Z_RANGE
		// entries later. The tail allows appending without following the list.
		Rasterizer::CanvasItem **z_last_list = z_list + Z_RANGE;
		if (z_last_list[zidx]) {
			z_last_list[zidx]->next_in_z = ci;
			z_last_list[zidx] = ci;
		} else {
			z_list[zidx] = ci;
			z_last_list[zidx] = ci;
			r_buckets->lowest = MIN(r_buckets->lowest, zidx);
			r_buckets->highest = MAX(r_buckets->highest, zidx);
		}
		// The item may still carry the link from an earlier walk; without this the list would run
		// on into items that do not belong to it.
		ci->next_in_z = nullptr;
	}

	// The count drops with each child found, so the loop ends right after the last one on top and
	// is not entered when there are none.
	for (int i = 0; on_top_count > 0 && i < child_item_count; i++) {
		CanvasItem *child = child_at(i);
		if (!child->on_top)
			continue;
		on_top_count--;
		_render_canvas_item(child, xform, p_clip_rect, opacity, p_z, r_buckets, (CanvasItem *)ci->clip_owner, p_material_owner, p_depth + 1);
	}
	// Releases this level's part of the scratch stack, so the parent's next child starts from the
	// same base.
	canvas_sorted_children_size = sorted_base;
}

// Returns the z lists for the current nesting level, created at first use and kept for later
// frames. Separate levels let an embedded viewport walk its canvases while the outer lists are
// being drawn. Returns null, with a report, when memory runs out.
VisualServerRaster::CanvasZBuckets *VisualServerRaster::_canvas_z_buckets() {
	CanvasZBuckets &buckets = canvas_z_buckets[CLAMP(viewport_nesting, 0, (int)MAX_VIEWPORT_NESTING)];
	if (!buckets.items) {
		buckets.items = (Rasterizer::CanvasItem **)memalloc(sizeof(Rasterizer::CanvasItem *) * Z_RANGE * 2);
		CHECK_COND_V(!buckets.items, nullptr);
		// The walk takes a null tail to mean an empty list, so the memory has to start zeroed;
		// after each drawing the used entries are put back to null.
		memset(buckets.items, 0, sizeof(Rasterizer::CanvasItem *) * Z_RANGE * 2);
	}
	return &buckets;
}

// Draws the buckets in z order and leaves them empty for the next walk.
void VisualServerRaster::_draw_canvas_z_buckets(CanvasZBuckets *p_buckets, const Color &p_modulate, Rasterizer::CanvasLight *p_lights) {
	Rasterizer::CanvasItem **z_first = p_buckets->items;
	Rasterizer::CanvasItem **z_last = z_first + Z_RANGE;
	const int lowest = p_buckets->lowest;
	const int highest = p_buckets->highest;
	// Emptied before drawing: an item drawn below may draw an embedded
	// viewport, which walks its canvases with the next level's buckets.
	p_buckets->lowest = 0x7fffffff;
	p_buckets->highest = -1;
	for (int i = lowest; i <= highest; i++) {
		Rasterizer::CanvasItem *head = z_first[i];
		if (!head)
			continue;
		z_first[i] = nullptr;
		z_last[i] = nullptr;
		// Turns the index back into a z value by undoing the subtraction made when the item was
		// gathered.
		rasterizer->canvas_render_items(head, CANVAS_ITEM_Z_MIN + i, p_modulate, p_lights);
	}
}

// Walks and draws one top-level item at once. Mirrored drawing needs this: an item has a single
// next_in_z and draw_transform, so one copy must be drawn before the next walk of the same item
// overwrites them.
void VisualServerRaster::_render_canvas_item_tree(CanvasItem *p_canvas_item, const Matrix32 &p_transform, const Rect2 &p_clip_rect, const Color &p_modulate, Rasterizer::CanvasLight *p_lights) {
	CanvasZBuckets *buckets = _canvas_z_buckets();
	if (!buckets)
		return;
	_render_canvas_item(p_canvas_item, p_transform, p_clip_rect, 1.0, 0, buckets, nullptr, nullptr, 0);
	_draw_canvas_z_buckets(buckets, p_modulate, p_lights);
}

// Draws a whole canvas into viewport_rect. Without mirroring, all children share one set of z
// lists, so z orders items across the entire canvas. As soon as one child is mirrored, each child
// is walked and drawn by itself, and z then orders items only within one such pass.
void VisualServerRaster::_render_canvas(Canvas *p_canvas, const Matrix32 &p_transform, Rasterizer::CanvasLight *p_lights, bool p_begin_when_empty) {
	// A snapshot: an embedded viewport drawn during the walk must not see
	// the array move under it.
	const Vector<Canvas::ChildItem> child_items = p_canvas->child_items.ordered();
	const int l = child_items.size();

	bool has_mirror = false;
	for (int i = 0; i < l; i++) {
		if (child_items[i].mirror.x || child_items[i].mirror.y) {
			has_mirror = true;
			break;
		}
	}

	Rect2 clip_rect(viewport_rect.x, viewport_rect.y, viewport_rect.width, viewport_rect.height);
	if (!has_mirror) {
		CanvasZBuckets *buckets = _canvas_z_buckets();
		if (!buckets) {
			// Canvas drawing is begun even though nothing can be gathered, so this exit leaves the
			// rasterizer in the same state as a normal one.
			rasterizer->canvas_begin();
			return;
		}
		for (int i = 0; i < l; i++)
			_render_canvas_item(child_items[i].item, p_transform, clip_rect, 1.0, 0, buckets, nullptr, nullptr, 0);
		// The walk only gathers items: a layer with nothing to draw sets no
		// canvas state, so that the GL state the 3D view uses stays as it
		// left it from one frame to the next.
		if (buckets->highest < buckets->lowest && !p_begin_when_empty)
			return;
		rasterizer->canvas_begin();
		_draw_canvas_z_buckets(buckets, p_canvas->modulate, p_lights);
	} else {
		rasterizer->canvas_begin();
		for (int i = 0; i < l; i++) {
			const Canvas::ChildItem &ci = child_items[i];
			_render_canvas_item_tree(ci.item, p_transform, clip_rect, p_canvas->modulate, p_lights);
			if (ci.mirror.x)
				_render_canvas_item_tree(ci.item, p_transform * Matrix32(0, Vector2(ci.mirror.x, 0)), clip_rect, p_canvas->modulate, p_lights);
			if (ci.mirror.y)
				_render_canvas_item_tree(ci.item, p_transform * Matrix32(0, Vector2(0, ci.mirror.y)), clip_rect, p_canvas->modulate, p_lights);
			if (ci.mirror.y && ci.mirror.x)
				_render_canvas_item_tree(ci.item, p_transform * Matrix32(0, ci.mirror), clip_rect, p_canvas->modulate, p_lights);
		}
	}
}
