/*
 * Keeps a node's scene-tree groups in step with the grid cells around it and uses those groups to
 * pass calls on. A move runs update_groups, which raises the version, lets _add_groups stamp the
 * names wanted now, and then has clear_groups leave whatever still carries an older stamp. That
 * order matters: clearing before stamping would drop groups that are still wanted. Leaving the
 * tree uses the same mechanism without the stamping, so no group survives it.
 */
#include "scene/3d/proximity_group.h"

#include "core/method_bind.h"
#include "core/object_type_db.h"
#include "scene/main/scene_main_loop.h"

#include <algorithm>
#include <cmath>

void ProximityGroup::set_cell_size(float p_size) {
	// Written as !(p_size > 0) so that NaN, for which every comparison is false, is refused too;
	// zero would make the inverse in update_groups infinite.
	CHECK_COND(!(p_size > 0) || !std::isfinite(p_size));
	cell_size = p_size;
}

void ProximityGroup::_new_group(const StringName &p_name) {
	if (!groups.has(p_name)) {
		add_to_group(p_name);
	}
	// Stamped whether new or old, so a group kept across a move is neither left nor joined again.
	groups[p_name] = group_version;
}

// The cells of one axis: from trunc(cell - r) to trunc(cell + r), plus the
// axis-wide slot where the radius is 0. The span is capped around the cell.
void ProximityGroup::_add_groups(const int *p_cell, const String &p_base, int p_axis) {
	// Each level adds one separator and one coordinate. With prefix "g", cell (2, 0, -1) and
	// radius (1, 0, 0), x = 1 alone yields "g|1||", "g|1||-1", "g|1|0|" and "g|1|0|-1".
	const String base = p_base + "|";
	const float r = grid_radius[p_axis];
	// Clamped before any conversion: past the cap it changes nothing.
	const double span = std::max(std::min((double)r, (double)MAX_RADIUS + 1), -(double)MAX_RADIUS - 1);
	if (r == 0) {
		if (p_axis == 2) {
			_new_group(base);
		} else {
			_add_groups(p_cell, base, p_axis + 1);
		}
	}
	const int64_t cell = p_cell[p_axis];
	// The casts truncate toward zero: cell 5 with radius 1.5 spans 3.5 to 6.5 and joins 3 to 6.
	// The cap limits an axis to 33 numbered cells.
	const int64_t lo = std::max<int64_t>((int64_t)((double)cell - span), cell - MAX_RADIUS);
	const int64_t hi = std::min<int64_t>((int64_t)((double)cell + span), cell + MAX_RADIUS);
	for (int64_t i = lo; i <= hi; i++) {
		const String name = base + itos(i);
		if (p_axis == 2) {
			_new_group(name);
		} else {
			_add_groups(p_cell, name, p_axis + 1);
		}
	}
}

// Prefix, cell size and radius take effect here, so changing one of them regroups nothing until
// the next call.
void ProximityGroup::update_groups() {
	if (grid_radius == Vector3()) {
		return;
	}
	const Vector3 pos = get_global_transform().origin;
	const float inv = 1.0f / cell_size;
	const Vector3 scaled = pos * inv;
	// Cells past the range of int are meaningless; such a node (or one at a
	// non-finite place) joins nothing new and leaves its old groups.
	const bool placed = std::isfinite(scaled.x) && std::isfinite(scaled.y) && std::isfinite(scaled.z) &&
			std::fabs(scaled.x) < 1e9f && std::fabs(scaled.y) < 1e9f && std::fabs(scaled.z) < 1e9f;
	group_version++;
	if (placed && std::isfinite(grid_radius.x) && std::isfinite(grid_radius.y) && std::isfinite(grid_radius.z)) {
		const int cell[3] = { Math::fast_ftoi(scaled.x), Math::fast_ftoi(scaled.y), Math::fast_ftoi(scaled.z) };
		_add_groups(cell, group_name, 0);
	}
	clear_groups();
}

void ProximityGroup::clear_groups() {
	static const int BATCH = 16;
	// Names are copied out first because erasing during the walk would invalidate the element
	// being visited. With 40 stale groups the passes remove 16, 16 and 8; another pass runs only
	// if a 17th stale one was seen.
	StringName remove_list[BATCH];
	bool more = true;
	while (more) {
		int count = 0;
		more = false;
		for (Map<StringName, uint32_t>::Element *E = groups.front(); E; E = E->next()) {
			if (E->get() == group_version) {
				continue;
			}
			if (count == BATCH) {
				more = true;
				break;
			}
			remove_list[count++] = E->key();
		}
		for (int i = 0; i < count; i++) {
			remove_from_group(remove_list[i]);
			groups.erase(remove_list[i]);
		}
	}
}

void ProximityGroup::broadcast(const String &p_name, const Variant &p_params) {
	if (!is_inside_tree()) {
		return;
	}
	// One group call goes out per joined group, and nothing here merges them for receivers that
	// share several.
	for (Map<StringName, uint32_t>::Element *E = groups.front(); E; E = E->next()) {
		get_tree()->call_group(SceneTree::GROUP_CALL_DEFAULT, E->key(), "_proximity_group_broadcast", p_name, p_params);
	}
}

void ProximityGroup::_proximity_group_broadcast(const String &p_name, const Variant &p_params) {
	if (dispatch_mode == 0) {
		Node *parent = get_parent();
		if (parent) {
			parent->call(p_name, p_params);
		}
	} else {
		emit_signal("broadcast", p_name, p_params);
	}
}

Vector<StringName> ProximityGroup::get_joined_groups() const {
	Vector<StringName> out;
	for (const Map<StringName, uint32_t>::Element *E = groups.front(); E; E = E->next()) {
		out.push_back(E->key());
	}
	return out;
}

void ProximityGroup::_notification(int p_what) {
	switch (p_what) {
		case NOTIFICATION_EXIT_TREE: {
			// With a new version and nothing stamped, every entry is stale and clear_groups
			// removes them all.
			group_version++;
			clear_groups();
		} break;
		case NOTIFICATION_TRANSFORM_CHANGED: {
			update_groups();
		} break;
	}
}

void ProximityGroup::_bind_methods() {
	ObjectTypeDB::bind_method(_MD("set_group_name", "name"), &ProximityGroup::set_group_name);
	ObjectTypeDB::bind_method(_MD("broadcast", "name", "parameters"), &ProximityGroup::broadcast);
	ObjectTypeDB::bind_method(_MD("set_dispatch_mode", "mode"), &ProximityGroup::set_dispatch_mode);
	// broadcast names this method in a string, so it must be bound under exactly that name.
	ObjectTypeDB::bind_method(_MD("_proximity_group_broadcast", "name", "params"), &ProximityGroup::_proximity_group_broadcast);
	ObjectTypeDB::bind_method(_MD("set_grid_radius", "radius"), &ProximityGroup::set_grid_radius);
	ObjectTypeDB::bind_method(_MD("get_grid_radius"), &ProximityGroup::get_grid_radius);

	const StringName cls = get_type_static();
	ObjectTypeDB::add_property(cls, PropertyInfo(Variant::VECTOR3, "grid_radius"), "set_grid_radius", "get_grid_radius");
	ObjectTypeDB::add_signal(cls, MethodInfo("broadcast", PropertyInfo(Variant::STRING, "name"), PropertyInfo(Variant::ARRAY, "parameters")));
}
