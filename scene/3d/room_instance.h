#pragma once

// Room: a visual instance that marks out one room of a level for the visual
// server's room culling. Its shape is a RoomBounds resource, whose server
// room becomes the instance's base; visual instances below the room through
// an unbroken chain of Spatial parents attach themselves to it on entering
// a world. The node also owns a room of the 3D spatial sound server: it
// follows the node's global transform always, gets the bounds from every
// set_room made inside the tree, and takes part in the world's sound space
// only while acoustics are simulated.
//
// compute_room_from_subtree builds the shape from the triangles the subtree
// offers (VisualInstance::get_faces with FACES_SOLID), in the room's space.

#include "scene/3d/visual_instance.h"
#include "scene/resources/room.h"

class Room : public VisualInstance {
	OV_CLASS(Room, VisualInstance);

public:
	enum {
		// Sent to the room's whole subtree when its shape is set in the tree.
		NOTIFICATION_ROOM_CHANGED = 60,
	};

private:
	Ref<RoomBounds> room;
	RID sound_room; // owned, for the node's whole life
	bool simulate_acoustics = false;
	int level = 0; // rooms above this one; kept for the node, not sent

	void _parse_node_faces(DVector<Face3> &r_faces, const Node *p_node) const;

protected:
	void _notification(int p_what);
	static void _bind_methods();

public:
	AABB get_aabb() const override;
	DVector<Face3> get_faces(uint32_t p_usage_flags) const override { return DVector<Face3>(); }

	void set_room(const Ref<RoomBounds> &p_room);
	Ref<RoomBounds> get_room() const { return room; }

	void compute_room_from_subtree();

	void set_simulate_acoustics(bool p_enable);
	bool is_simulating_acoustics() const { return simulate_acoustics; }

	RID get_sound_room() const { return sound_room; }
	int get_level() const { return level; }

	void _bounds_changed() { update_gizmo(); }

	Room();
	~Room();
};
