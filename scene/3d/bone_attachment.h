#pragma once

// BoneAttachment: a Spatial placed directly under a Skeleton that follows
// one bone, named by "bone_name". While it is inside the tree under a
// skeleton that has the bone it is bound to it, and every skeleton update
// overwrites its local transform with the bone's skinning transform.

#include "scene/3d/skeleton.h"

class BoneAttachment : public Spatial {
	OV_CLASS(BoneAttachment, Spatial);

	bool bound = false;
	String bone_name;

	void _check_bind();
	void _check_unbind();

protected:
	bool _get(const StringName &p_name, Variant &r_ret) const;
	bool _set(const StringName &p_name, const Variant &p_value);
	void _get_property_list(List<PropertyInfo> *p_list) const;
	void _notification(int p_what);
	static void _bind_methods() {}

public:
	void set_bone_name(const String &p_name);
	String get_bone_name() const { return bone_name; }
	bool is_bound() const { return bound; }

	BoneAttachment() {}
};
