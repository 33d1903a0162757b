/*
 * Checks BSP trees before they reach the visual server and rebuilds them from the stored triangles
 * on request. Both rebuilds end in set_bounds, so a built tree passes the same check as one set
 * directly. New triangles alone leave the bounds as they are until a rebuild runs.
 */
#include "scene/resources/room.h"

#include "core/math/geometry.h"
#include "core/object_type_db.h"
#include "servers/visual_server.h"

static VisualServer *_vs() {
	return VisualServer::get_singleton();
}

// Each step down must lower the node index, so no cycle can form. Node 0 can only have leaves as
// children; node 2 may name 0 or 1, but not 2 or 3.
bool RoomBounds::is_tree_well_formed(const BSP_Tree &p_tree) {
	Vector<BSP_Tree::Node> nodes = p_tree.get_nodes();
	int plane_count = p_tree.get_planes().size();
	for (int i = 0; i < nodes.size(); i++) {
		const BSP_Tree::Node &n = nodes[i];
		if (n.plane >= plane_count)
			return false;
		for (uint16_t child : { n.over, n.under }) {
			if (child == BSP_Tree::LEAF_INSIDE || child == BSP_Tree::LEAF_OUTSIDE)
				continue;
			if (child >= i)
				return false;
		}
	}
	return true;
}

void RoomBounds::set_bounds(const BSP_Tree &p_bounds) {
	if (!is_tree_well_formed(p_bounds)) {
		// A refused tree leaves the server's bounds unchanged and emits nothing.
		EXPLAIN("Room bounds refused: a node's child does not lie below it, or a plane index is out of range.");
		CHECK_COND(!is_tree_well_formed(p_bounds));
	}
	_vs()->room_set_bounds(room, p_bounds);
	emit_changed();
}

BSP_Tree RoomBounds::get_bounds() const {
	return _vs()->room_get_bounds(room);
}

void RoomBounds::set_geometry_hint(const DVector<Face3> &p_geometry_hint) {
	geometry_hint = p_geometry_hint;
}

void RoomBounds::_regenerate_bsp() {
	// Without triangles the current bounds stay, rather than being replaced by an empty tree.
	if (geometry_hint.size() == 0)
		return;
	set_bounds(BSP_Tree(geometry_hint, 0));
}

void RoomBounds::_regenerate_bsp_cubic() {
	if (geometry_hint.size() == 0)
		return;
	real_t err = 0;
	// The wrapped geometry overwrites the hint, so a later plain rebuild starts from it too.
	geometry_hint = Geometry::wrap_geometry(geometry_hint, &err);
	set_bounds(BSP_Tree(geometry_hint, err));
}

void RoomBounds::_bind_methods() {
	ObjectTypeDB::bind_method(_MD("set_bounds", "bsp_tree"), &RoomBounds::set_bounds);
	ObjectTypeDB::bind_method(_MD("get_bounds"), &RoomBounds::get_bounds);
	ObjectTypeDB::bind_method(_MD("set_geometry_hint", "triangles"), &RoomBounds::set_geometry_hint);
	ObjectTypeDB::bind_method(_MD("get_geometry_hint"), &RoomBounds::get_geometry_hint);
	ObjectTypeDB::bind_method(_MD("regenerate_bsp"), &RoomBounds::_regenerate_bsp);
	ObjectTypeDB::bind_method(_MD("regenerate_bsp_cubic"), &RoomBounds::_regenerate_bsp_cubic);
	ObjectTypeDB::set_method_flags(get_type_static(), "regenerate_bsp", METHOD_FLAGS_DEFAULT | METHOD_FLAG_EDIT_ACTION);
	ObjectTypeDB::set_method_flags(get_type_static(), "regenerate_bsp_cubic", METHOD_FLAGS_DEFAULT | METHOD_FLAG_EDIT_ACTION);

	ObjectTypeDB::add_property(get_type_static(), PropertyInfo(Variant::DICTIONARY, "bounds"), "set_bounds", "get_bounds");
	ObjectTypeDB::add_property(get_type_static(), PropertyInfo(Variant::VECTOR3_ARRAY, "geometry_hint"), "set_geometry_hint", "get_geometry_hint");
}

RoomBounds::RoomBounds() {
	room = _vs()->room_create();
}

RoomBounds::~RoomBounds() {
	_vs()->free(room);
}
