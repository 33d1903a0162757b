#pragma once

// World2D: one 2D world. Owns a canvas (visual server), a 2D physics space
// with its default area set from the project settings, and a 2D sound space;
// and its visibility indexer.
//
// SpatialIndexer2DT is that indexer: a uniform grid of 100-unit cells that
// tells notifiers when a viewer (a viewport) starts or stops sharing a cell
// with them. Cells hold the notifiers covering them; a viewer sees every
// notifier of every occupied cell in its range. Notifier and viewer are
// Objects with `_enter_viewport(V*)` and `_exit_viewport(V*)`.
//
// Calls out reach scripts (signals), which may register, move, remove or
// free notifiers and viewers of this very indexer. So every delivery walks a
// list made before the first call, and checks before each call that both
// objects still exist (by instance ID) and are still registered.
//
// Rectangles come from scripts and transforms: a rectangle that is not
// finite, or whose cells do not fit 32 bits, is refused; a notifier covers
// at most MAX_NOTIFIER_CELLS cells (a larger one is refused); a viewer's
// range is walked through the occupied cells when it holds more cells than
// there are occupied ones, so a huge view costs no more than the grid.

#include "core/map.h"
#include "core/math/math_2d.h"
#include "core/object.h"
#include "core/resource.h"
#include "core/vector.h"

#include <algorithm>
#include <cmath>
#include <set>
#include <vector>

template <class N, class V>
class SpatialIndexer2DT {
public:
	static constexpr int CELL_SIZE = 100;
	static constexpr int64_t MAX_NOTIFIER_CELLS = 1 << 16;

	// Columns x0..x1 and rows y0..y1, both ends included; empty when x1 < x0
	// or y1 < y0.
	struct CellRange {
		int x0 = 0, y0 = 0, x1 = -1, y1 = -1;
		int64_t count() const { return (x1 < x0 || y1 < y0) ? 0 : ((int64_t)x1 - x0 + 1) * ((int64_t)y1 - y0 + 1); }
		bool has(int x, int y) const { return x >= x0 && x <= x1 && y >= y0 && y <= y1; }
	};

	// The cells of a rectangle: its corners truncated toward zero, then
	// divided by the cell size toward zero (so cell 0 is twice as wide).
	// False for a rectangle that is not finite or leaves the 32-bit range.
	static bool cell_range(const Rect2 &p_rect, CellRange &r_range) {
		const double c[4] = { p_rect.pos.x, p_rect.pos.y, (double)p_rect.pos.x + p_rect.size.x, (double)p_rect.pos.y + p_rect.size.y };
		for (double v : c) {
			if (!std::isfinite(v) || v <= -2147483648.0 || v >= 2147483648.0)
				return false;
		}
		r_range.x0 = (int)c[0] / CELL_SIZE;
		r_range.y0 = (int)c[1] / CELL_SIZE;
		r_range.x1 = (int)c[2] / CELL_SIZE;
		r_range.y1 = (int)c[3] / CELL_SIZE;
		return true;
	}

private:
	// y in the high half: keys order by row, then column (each unsigned).
	static uint64_t _key(int x, int y) { return (uint64_t)(uint32_t)x | ((uint64_t)(uint32_t)y << 32); }
	static int _key_x(uint64_t k) { return (int)(uint32_t)k; }
	static int _key_y(uint64_t k) { return (int)(uint32_t)(k >> 32); }

	struct NotifierData {
		Rect2 rect;
		uint32_t id = 0;
	};
	struct ViewerData {
		Map<N *, uint64_t> seen; // notifier -> pass in which it was last seen
		Rect2 rect;
		uint32_t id = 0;
	};

	Map<uint64_t, Map<N *, int>> cells; // occupied cells -> notifiers with their ref counts
	Map<N *, NotifierData> notifiers;
	Map<V *, ViewerData> viewers;
	bool changed = false;
	uint64_t pass = 0;

	void _update_cells(N *p_notifier, const CellRange &p_range, bool p_add) {
		for (int x = p_range.x0; x <= p_range.x1; x++) {
			for (int y = p_range.y0; y <= p_range.y1; y++) {
				uint64_t key = _key(x, y);
				if (p_add) {
					cells[key][p_notifier]++;
					continue;
				}
				typename Map<uint64_t, Map<N *, int>>::Element *E = cells.find(key);
				CHECK_CONTINUE(!E);
				typename Map<N *, int>::Element *F = E->get().find(p_notifier);
				CHECK_CONTINUE(!F);
				if (--F->get() == 0) {
					E->get().erase(F);
					if (E->get().empty())
						cells.erase(E);
				}
			}
		}
	}

	// The notifier's range, refused when not finite or over the cap.
	static bool _notifier_range(const Rect2 &p_rect, CellRange &r_range) {
		if (!cell_range(p_rect, r_range)) {
			PRINT_ERROR("Visibility rectangle is not finite or out of range.");
			return false;
		}
		if (r_range.count() > MAX_NOTIFIER_CELLS) {
			PRINT_ERROR("Visibility rectangle covers too many grid cells.");
			return false;
		}
		return true;
	}

	// Both objects still exist and are still registered here.
	bool _can_call(N *p_notifier, uint32_t p_notifier_id, V *p_viewer, uint32_t p_viewer_id) const {
		return ObjectDB::get_instance(p_notifier_id) == p_notifier && ObjectDB::get_instance(p_viewer_id) == p_viewer &&
		       notifiers.has(p_notifier) && viewers.has(p_viewer);
	}

	struct Call {
		N *notifier;
		uint32_t notifier_id;
		V *viewer;
		uint32_t viewer_id;
	};

	void _exit_all(const std::vector<Call> &p_calls, bool p_check_viewer) {
		for (const Call &c : p_calls) {
			if (ObjectDB::get_instance(c.notifier_id) != c.notifier || ObjectDB::get_instance(c.viewer_id) != c.viewer)
				continue;
			if (p_check_viewer && !viewers.has(c.viewer))
				continue;
			c.notifier->_exit_viewport(c.viewer);
		}
	}

public:
	void _notifier_add(N *p_notifier, const Rect2 &p_rect) {
		CHECK_COND(notifiers.has(p_notifier));
		CellRange range;
		if (!_notifier_range(p_rect, range))
			return;
		NotifierData &nd = notifiers[p_notifier];
		nd.rect = p_rect;
		nd.id = p_notifier->get_instance_ID();
		_update_cells(p_notifier, range, true);
		changed = true;
	}

	void _notifier_update(N *p_notifier, const Rect2 &p_rect) {
		typename Map<N *, NotifierData>::Element *E = notifiers.find(p_notifier);
		CHECK_COND(!E);
		if (E->get().rect == p_rect)
			return;
		CellRange old_range, new_range;
		if (!_notifier_range(p_rect, new_range))
			return;
		cell_range(E->get().rect, old_range);
		// Add first, so a cell both ranges cover is never emptied on the way.
		_update_cells(p_notifier, new_range, true);
		_update_cells(p_notifier, old_range, false);
		E->get().rect = p_rect;
		changed = true;
	}

	void _notifier_remove(N *p_notifier) {
		typename Map<N *, NotifierData>::Element *E = notifiers.find(p_notifier);
		CHECK_COND(!E);
		CellRange range;
		cell_range(E->get().rect, range);
		_update_cells(p_notifier, range, false);
		uint32_t id = E->get().id;
		notifiers.erase(E);

		std::vector<Call> removed;
		for (typename Map<V *, ViewerData>::Element *F = viewers.front(); F; F = F->next()) {
			if (F->get().seen.erase(p_notifier))
				removed.push_back({ p_notifier, id, F->key(), F->get().id });
		}
		_exit_all(removed, true);
		changed = true;
	}

	void _add_viewport(V *p_viewer, const Rect2 &p_rect) {
		CHECK_COND(viewers.has(p_viewer));
		CellRange range;
		if (!cell_range(p_rect, range)) {
			PRINT_ERROR("Viewport rectangle is not finite or out of range.");
			return;
		}
		ViewerData &vd = viewers[p_viewer];
		vd.rect = p_rect;
		vd.id = p_viewer->get_instance_ID();
		changed = true;
	}

	void _update_viewport(V *p_viewer, const Rect2 &p_rect) {
		typename Map<V *, ViewerData>::Element *E = viewers.find(p_viewer);
		CHECK_COND(!E);
		if (E->get().rect == p_rect)
			return;
		CellRange range;
		if (!cell_range(p_rect, range)) {
			PRINT_ERROR("Viewport rectangle is not finite or out of range.");
			return;
		}
		E->get().rect = p_rect;
		changed = true;
	}

	void _remove_viewport(V *p_viewer) {
		typename Map<V *, ViewerData>::Element *E = viewers.find(p_viewer);
		CHECK_COND(!E);
		std::vector<Call> removed;
		for (typename Map<N *, uint64_t>::Element *F = E->get().seen.front(); F; F = F->next()) {
			const typename Map<N *, NotifierData>::Element *G = notifiers.find(F->key());
			removed.push_back({ F->key(), G ? G->get().id : 0, p_viewer, E->get().id });
		}
		viewers.erase(E);
		_exit_all(removed, false);
	}

	void _update() {
		if (!changed)
			return;
		// Viewers registered or removed by the calls below are handled at the
		// next update.
		std::vector<V *> order;
		for (typename Map<V *, ViewerData>::Element *E = viewers.front(); E; E = E->next())
			order.push_back(E->key());

		for (V *viewer : order) {
			typename Map<V *, ViewerData>::Element *E = viewers.find(viewer);
			if (!E)
				continue;
			ViewerData &vd = E->get();
			CellRange range;
			cell_range(vd.rect, range);
			pass++;

			std::vector<Call> added;
			std::set<N *> added_set; // a notifier may cover several cells in range
			auto visit = [&](Map<N *, int> &p_cell) {
				for (typename Map<N *, int>::Element *F = p_cell.front(); F; F = F->next()) {
					typename Map<N *, uint64_t>::Element *S = vd.seen.find(F->key());
					if (S) {
						S->get() = pass;
					} else if (added_set.insert(F->key()).second) {
						added.push_back({ F->key(), notifiers[F->key()].id, viewer, vd.id });
					}
				}
			};
			if (range.count() <= cells.size()) {
				for (int x = range.x0; x <= range.x1; x++) {
					for (int y = range.y0; y <= range.y1; y++) {
						typename Map<uint64_t, Map<N *, int>>::Element *C = cells.find(_key(x, y));
						if (C)
							visit(C->get());
					}
				}
			} else {
				// Fewer occupied cells than cells in view: pick those in range,
				// in the same column-then-row order.
				std::vector<typename Map<uint64_t, Map<N *, int>>::Element *> hit;
				for (typename Map<uint64_t, Map<N *, int>>::Element *C = cells.front(); C; C = C->next()) {
					if (range.has(_key_x(C->key()), _key_y(C->key())))
						hit.push_back(C);
				}
				std::sort(hit.begin(), hit.end(), [](const auto *a, const auto *b) {
					int ax = _key_x(a->key()), bx = _key_x(b->key());
					return ax != bx ? ax < bx : _key_y(a->key()) < _key_y(b->key());
				});
				for (auto *C : hit)
					visit(C->get());
			}

			std::vector<Call> removed;
			for (typename Map<N *, uint64_t>::Element *S = vd.seen.front(); S; S = S->next()) {
				if (S->get() != pass)
					removed.push_back({ S->key(), notifiers[S->key()].id, viewer, vd.id });
			}

			// A notifier joins `seen` as it is told, so one removed by an
			// earlier call is never told it left a view it never entered.
			for (const Call &c : added) {
				if (!_can_call(c.notifier, c.notifier_id, c.viewer, c.viewer_id))
					continue;
				viewers[c.viewer].seen[c.notifier] = pass;
				c.notifier->_enter_viewport(c.viewer);
			}
			for (const Call &c : removed) {
				typename Map<V *, ViewerData>::Element *W = viewers.find(c.viewer);
				if (!W || !W->get().seen.erase(c.notifier))
					continue;
				if (_can_call(c.notifier, c.notifier_id, c.viewer, c.viewer_id))
					c.notifier->_exit_viewport(c.viewer);
			}
		}
		changed = false;
	}

	// For tests and tools.
	bool is_changed() const { return changed; }
	uint64_t get_pass() const { return pass; }
	int get_cell_count() const { return cells.size(); }
	int get_cell_ref(N *p_notifier, int p_x, int p_y) const {
		const typename Map<uint64_t, Map<N *, int>>::Element *C = cells.find(_key(p_x, p_y));
		if (!C)
			return 0;
		const typename Map<N *, int>::Element *F = C->get().find(p_notifier);
		return F ? F->get() : 0;
	}
};

class VisibilityNotifier2D;
class Viewport;
class Physics2DDirectSpaceState;

typedef SpatialIndexer2DT<VisibilityNotifier2D, Viewport> SpatialIndexer2D;

class World2D : public Resource {
	OV_CLASS(World2D, Resource);

	RID canvas;
	RID space;
	RID sound_space;
	SpatialIndexer2D *indexer = nullptr; // owned

protected:
	static void _bind_methods();

public:
	RID get_canvas() const { return canvas; }
	RID get_space() const { return space; }
	RID get_sound_space() const { return sound_space; }
	Physics2DDirectSpaceState *get_direct_space_state();

	// The visibility indexer. Viewports register on entering the tree and
	// pass their visible rectangle in canvas coordinates at every world
	// update; notifiers pass their rectangle in canvas coordinates. Both
	// must remove themselves before they are destroyed.
	void _register_viewport(Viewport *p_viewport, const Rect2 &p_rect);
	void _update_viewport(Viewport *p_viewport, const Rect2 &p_rect);
	void _remove_viewport(Viewport *p_viewport);
	void _register_notifier(VisibilityNotifier2D *p_notifier, const Rect2 &p_rect);
	void _update_notifier(VisibilityNotifier2D *p_notifier, const Rect2 &p_rect);
	void _remove_notifier(VisibilityNotifier2D *p_notifier);
	void _update();

	World2D();
	~World2D();
};
