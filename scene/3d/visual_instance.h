#pragma once

// VisualInstance: a Spatial that drives one instance of the visual server.
// The instance is created with the node and freed with it; it belongs to
// the scenario of the node's World exactly while the node is inside a
// world, follows the node's global transform at each transform
// notification (one per flush point, however often the node moved), and is
// linked to the nearest Room or BakedLightSampler up the unbroken chain of
// Spatial parents. Derived classes give it a base (mesh, light, room,
// portal...) with set_base.
//
// The server takes an instance into a room only when the instance has a
// base and the room has bounds, and a new base leaves the room: the link is
// made again whenever either side gets its base (set_base here, and the
// room's NOTIFICATION_ROOM_CHANGED, which reaches its whole subtree), so a
// room whose bounds come at run time holds what entered it before.
//
// GeometryInstance: the visual instance of drawable geometry. Adds the
// material override, the geometry flags, the draw range, the extra culling
// margin and the link to the nearest BakedLightInstance. It keeps the
// server's visibility flag equal to FLAG_VISIBLE and the node's inherited
// visibility. Leaving a world keeps everything sent except the scenario,
// room, sampler and baked light, which the instance still holds on return.

#include "core/dvector.h"
#include "core/math/aabb.h"
#include "core/math/face3.h"
#include "scene/3d/spatial.h"
#include "scene/resources/material.h"
#include "servers/visual_server.h"

class BakedLightInstance;

class VisualInstance : public Spatial {
	OV_CLASS(VisualInstance, Spatial);

	RID instance; // owned, for the node's whole life
	uint32_t layer_mask = 1;
	bool has_base = false; // set_base was last given a valid base
	RID linked_room;       // the room instance this one was last linked to

	RID _get_visual_instance_rid() const { return instance; }
	// The room instance this one belongs in: the nearest Room up the chain
	// (unless a sampler is nearer, for geometry), once both have a base;
	// the empty RID otherwise.
	RID _room_to_link() const;
	// Links to _room_to_link() when that differs from the last link.
	void _relink_room();

protected:
	void _notification(int p_what);
	static void _bind_methods();

public:
	// The faces callers ask for: bits 0 and 1 mean drawn geometry; rooms
	// ask with FACES_SOLID (2).
	enum {
		FACES_SOLID = 2,
	};

	// The node's box and triangles in its own space; a kind of face a class
	// does not answer gives an empty array.
	virtual AABB get_aabb() const = 0;
	virtual DVector<Face3> get_faces(uint32_t p_usage_flags) const = 0;
	// get_aabb carried by the global transform (the box of the 8 corners).
	virtual AABB get_transformed_aabb() const;

	RID get_instance() const { return instance; }
	void set_base(const RID &p_base);

	void set_layer_mask(uint32_t p_mask);
	uint32_t get_layer_mask() const { return layer_mask; }

	VisualInstance();
	~VisualInstance();
};

class GeometryInstance : public VisualInstance {
	OV_CLASS(GeometryInstance, VisualInstance);

public:
	// The server's instance flags of the same numbers; 7 is the node's own.
	enum Flags : int {
		FLAG_VISIBLE = VisualServer::INSTANCE_FLAG_VISIBLE,
		FLAG_BILLBOARD = VisualServer::INSTANCE_FLAG_BILLBOARD,
		FLAG_BILLBOARD_FIX_Y = VisualServer::INSTANCE_FLAG_BILLBOARD_FIX_Y,
		FLAG_CAST_SHADOW = VisualServer::INSTANCE_FLAG_CAST_SHADOW,
		FLAG_RECEIVE_SHADOWS = VisualServer::INSTANCE_FLAG_RECEIVE_SHADOWS,
		FLAG_DEPH_SCALE = VisualServer::INSTANCE_FLAG_DEPTH_SCALE,
		FLAG_VISIBLE_IN_ALL_ROOMS = VisualServer::INSTANCE_FLAG_VISIBLE_IN_ALL_ROOMS,
		FLAG_USE_BAKED_LIGHT = 7,
		FLAG_MAX = 8,
	};

private:
	bool flags[FLAG_MAX] = { true, false, false, true, true, false, false, false };
	Ref<Material> material_override;
	float draw_range_begin = 0;
	float draw_range_end = 0; // 0: no range
	BakedLightInstance *baked_light_node = nullptr; // inside a world with FLAG_USE_BAKED_LIGHT
	int baked_light_texture_id = 0;
	float extra_cull_margin = 0; // never negative

	void _disconnect_baked_light();

protected:
	void _notification(int p_what);
	static void _bind_methods();

public:
	void set_flag(Flags p_flag, bool p_value);
	bool get_flag(Flags p_flag) const;

	void set_material_override(const Ref<Material> &p_material);
	Ref<Material> get_material_override() const { return material_override; }

	void set_draw_range_begin(float p_dist);
	float get_draw_range_begin() const { return draw_range_begin; }
	void set_draw_range_end(float p_dist);
	float get_draw_range_end() const { return draw_range_end; }

	void set_extra_cull_margin(float p_margin);
	float get_extra_cull_margin() const { return extra_cull_margin; }

	void set_baked_light_texture_id(int p_id);
	int get_baked_light_texture_id() const { return baked_light_texture_id; }

	void _baked_light_changed();
	void _find_baked_light();
	void _update_visibility();

	GeometryInstance();
};

