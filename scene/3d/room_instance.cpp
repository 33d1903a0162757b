/*
 * Joins a room's shape to the visual server and to a room of the sound server. A shape arrives
 * through set_room, directly or from compute_room_from_subtree, which gathers the subtree's
 * triangles, wraps them and builds a BSP tree from the result. set_room makes the shape the
 * instance's base, tells the subtree, then passes the bounds on to the sound room. The world
 * notifications and set_simulate_acoustics share the task of placing the sound room in a sound
 * space.
 */
#include "scene/3d/room_instance.h"

#include "core/math/geometry.h"
#include "core/method_bind.h"
#include "core/object_type_db.h"
#include "servers/spatial_sound_server.h"

AABB Room::get_aabb() const {
	if (room.is_null()) {
		return AABB();
	}
	return room->get_bounds().get_aabb();
}

void Room::set_room(const Ref<RoomBounds> &p_room) {
	if (room != p_room) {
		room = p_room;
	}
	update_gizmo();
	set_base(room.is_valid() ? room->get_rid() : RID());
	if (!is_inside_tree()) {
		return;
	}
	// The ID is taken before the notification, because afterwards this object may be gone and its
	// members must not be read; the test below only compares the pointer.
	const uint32_t id = get_instance_ID();
	propagate_notification(NOTIFICATION_ROOM_CHANGED);
	// Scripts of the subtree heard the notification and may have freed us.
	if (ObjectDB::get_instance(id) != this) {
		return;
	}
	update_gizmo();
	// This reads the member and not p_room, since a script that heard the notification may have
	// set another room.
	if (room.is_valid()) {
		SpatialSoundServer::get_singleton()->room_set_bounds(sound_room, room->get_bounds());
	}
}

// Depth first, the node before its children; nested rooms do not stop the
// walk, their geometry shapes the outer room too.
void Room::_parse_node_faces(DVector<Face3> &r_faces, const Node *p_node) const {
	struct Frame {
		const Node *node;
		int next;
	};
	// An explicit stack keeps deep trees off the call stack. next is -1 until the node's own faces
	// are taken, then the index of the child to visit: with two children it runs -1, 0, 1, 2, and
	// the node is popped.
	std::vector<Frame> stack;
	stack.push_back({ p_node, -1 });
	while (!stack.empty()) {
		Frame &f = stack.back();
		const Node *n = f.node;
		if (f.next == -1) {
			f.next = 0;
			const VisualInstance *vi = n->cast_to<VisualInstance>();
			DVector<Face3> faces = vi ? vi->get_faces(FACES_SOLID) : DVector<Face3>();
			if (faces.size()) {
				const Transform tr = vi->get_relative_transform(this);
				const int old = r_faces.size();
				const int count = faces.size();
				// The array grows before the accessor to its storage is taken. With 12 faces held
				// and 2 new ones, the loop writes entries 12 and 13.
				r_faces.resize(old + count);
				DVector<Face3>::Write w = r_faces.write();
				DVector<Face3>::Read r = faces.read();
				for (int i = 0; i < count; i++) {
					Face3 face = r[i];
					for (int j = 0; j < 3; j++) {
						face.vertices[j] = tr.xform(face.vertices[j]);
					}
					w[old + i] = face;
				}
			}
		}
		if (f.next < n->get_child_count()) {
			const Node *c = n->get_child(f.next++);
			stack.push_back({ c, -1 }); // f is invalid from here
			continue;
		}
		stack.pop_back();
	}
}

void Room::compute_room_from_subtree() {
	DVector<Face3> faces;
	_parse_node_faces(faces, this);
	// With no triangles, or none left after wrapping, the present shape stays.
	if (!faces.size()) {
		return;
	}
	float error = 0;
	DVector<Face3> wrapped = Geometry::wrap_geometry(faces, &error);
	if (!wrapped.size()) {
		return;
	}
	BSP_Tree tree(wrapped, error);
	Ref<RoomBounds> bounds = memnew(RoomBounds);
	bounds->set_bounds(tree);
	bounds->set_geometry_hint(wrapped);
	// This stays last, as the notification sent by set_room may free the node.
	set_room(bounds);
}

void Room::set_simulate_acoustics(bool p_enable) {
	if (simulate_acoustics == p_enable) {
		return;
	}
	simulate_acoustics = p_enable;
	// Outside a world the flag is enough: NOTIFICATION_ENTER_WORLD reads it and sets the space.
	if (!is_inside_world()) {
		return;
	}
	Ref<World> world = get_world();
	SpatialSoundServer::get_singleton()->room_set_space(sound_room, p_enable && world.is_valid() ? world->get_sound_space() : RID());
}

void Room::_notification(int p_what) {
	switch (p_what) {
		case NOTIFICATION_ENTER_WORLD: {
			level = 0;
			// Only the nearest room above is asked, so its level must already be set when this
			// node enters. Three nested rooms get 0, 1 and 2.
			for (Node *n = get_parent(); n; n = n->get_parent()) {
				if (Room *r = n->cast_to<Room>()) {
					level = r->level + 1;
					break;
				}
			}
			if (simulate_acoustics) {
				Ref<World> world = get_world();
				SpatialSoundServer::get_singleton()->room_set_space(sound_room, world.is_valid() ? world->get_sound_space() : RID());
			}
		} break;
		case NOTIFICATION_EXIT_WORLD: {
			if (simulate_acoustics) {
				SpatialSoundServer::get_singleton()->room_set_space(sound_room, RID());
			}
		} break;
		case NOTIFICATION_TRANSFORM_CHANGED: {
			SpatialSoundServer::get_singleton()->room_set_transform(sound_room, get_global_transform());
		} break;
	}
}

void Room::_bind_methods() {
	ObjectTypeDB::bind_method(_MD("set_room", "room:RoomBounds"), &Room::set_room);
	ObjectTypeDB::bind_method(_MD("get_room:RoomBounds"), &Room::get_room);
	ObjectTypeDB::bind_method(_MD("compute_room_from_subtree"), &Room::compute_room_from_subtree);
	ObjectTypeDB::bind_method(_MD("set_simulate_acoustics", "enable"), &Room::set_simulate_acoustics);
	ObjectTypeDB::bind_method(_MD("is_simulating_acoustics"), &Room::is_simulating_acoustics);

	const StringName cls = get_type_static();
	ObjectTypeDB::add_property(cls, PropertyInfo(Variant::OBJECT, "room/room", PROPERTY_HINT_RESOURCE_TYPE, "RoomBounds"), "set_room", "get_room");
	ObjectTypeDB::add_property(cls, PropertyInfo(Variant::BOOL, "room/simulate_acoustics"), "set_simulate_acoustics", "is_simulating_acoustics");
}

Room::Room() {
	sound_room = SpatialSoundServer::get_singleton()->room_create();
}

Room::~Room() {
	SpatialSoundServer::get_singleton()->free(sound_room);
}
