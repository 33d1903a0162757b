#pragma once

// Portal: a visual instance whose base is a portal of the visual server: a
// polygon outline in the node's local XY plane, through which the server's
// room culling looks from the room the portal belongs to (the nearest Room
// up its chain of Spatial parents) into the next. The node holds the
// settings and forwards each one at once, unchanged ones too; the outline
// is held only by the server. Asked for solid faces, it answers a fan of
// triangles over its outline, so a room computed from its subtree is closed
// there.

#include "scene/3d/visual_instance.h"

class Portal : public VisualInstance {
	OV_CLASS(Portal, VisualInstance);

	RID portal; // owned
	bool enabled = true;
	float disable_distance = 50; // world units; 0: no limit
	Color disabled_color = Color(0, 0, 0, 1);
	float connect_range = 0.8f;
	AABB aabb; // stays empty: the outline lives in the server

protected:
	static void _bind_methods();
	bool _set(const StringName &p_name, const Variant &p_value);
	bool _get(const StringName &p_name, Variant &r_ret) const;
	void _get_property_list(List<PropertyInfo> *p_list) const;

public:
	AABB get_aabb() const override { return aabb; }
	DVector<Face3> get_faces(uint32_t p_usage_flags) const override;

	void set_shape(const Vector<Point2> &p_shape);
	Vector<Point2> get_shape() const;

	void set_enabled(bool p_enabled);
	bool is_enabled() const { return enabled; }
	void set_disable_distance(float p_distance);
	float get_disable_distance() const { return disable_distance; }
	void set_disabled_color(const Color &p_disabled_color);
	Color get_disabled_color() const { return disabled_color; }
	void set_connect_range(float p_range);
	float get_connect_range() const { return connect_range; }

	Portal();
	~Portal();
};
