#pragma once

// Skeleton: an ordered list of bones and the visual-server skeleton that
// skins the meshes attached to it.
//
// Invariant: a bone's parent is -1 or a lower index, so one pass in index
// order meets every parent before its children; add_bone, set_bone_parent
// and the stored form all go through the same check, so no file can make a
// cycle. Each bone's global pose is
//   parent's global pose * rest * (custom pose * pose)
// (the right operand applies first; disable_rest and enabled drop the rest
// or the pose), and the skinning transform sent to the server is the global
// pose times the inverse of the bone's global rest. Nodes bound to a bone
// are held by instance ID and get that same transform as their local one.
//
// Any number of changes inside the tree queue one NOTIFICATION_UPDATE_SKELETON
// (`dirty`); outside the tree `dirty` only records that an update is wanted,
// and entering the world queues it.

#include "core/hash_map.h"
#include "core/list.h"
#include "core/vector.h"
#include "scene/3d/spatial.h"

class Skeleton : public Spatial {
	OV_CLASS(Skeleton, Spatial);

	struct Bone {
		String name;
		bool enabled = true;
		int parent = -1;
		bool disable_rest = false;
		Transform rest;
		Transform rest_global_inverse;
		Transform pose;
		Transform pose_global;
		bool custom_pose_enable = false;
		Transform custom_pose;
		List<uint32_t> nodes_bound;
	};

	bool rest_global_inverse_dirty = true;
	Vector<Bone> bones;
	// Each bone's index by its name (names are unique and never change), so
	// adding a bone, as loading one does, costs no walk of the others.
	HashMap<String, int> bone_index;
	RID skeleton; // owned
	bool dirty = false;

	void _make_dirty();
	void _update();

protected:
	bool _get(const StringName &p_name, Variant &r_ret) const;
	bool _set(const StringName &p_name, const Variant &p_value);
	void _get_property_list(List<PropertyInfo> *p_list) const;
	void _notification(int p_what);
	static void _bind_methods();

public:
	enum {
		NOTIFICATION_UPDATE_SKELETON = 50,
	};

	virtual RES _get_gizmo_geometry() const;

	RID get_skeleton() const { return skeleton; }

	void add_bone(const String &p_name);
	int find_bone(const String &p_name) const;
	String get_bone_name(int p_bone) const;
	void set_bone_parent(int p_bone, int p_parent);
	int get_bone_parent(int p_bone) const;
	void unparent_bone_and_rest(int p_bone);
	void set_bone_disable_rest(int p_bone, bool p_disable);
	bool is_bone_rest_disabled(int p_bone) const;
	int get_bone_count() const { return bones.size(); }
	void set_bone_rest(int p_bone, const Transform &p_rest);
	Transform get_bone_rest(int p_bone) const;
	Transform get_bone_transform(int p_bone) const;
	Transform get_bone_global_pose(int p_bone) const;
	void set_bone_global_pose(int p_bone, const Transform &p_pose);
	void set_bone_enabled(int p_bone, bool p_enabled);
	bool is_bone_enabled(int p_bone) const;

	void bind_child_node_to_bone(int p_bone, Node *p_node);
	void unbind_child_node_from_bone(int p_bone, Node *p_node);
	void get_bound_child_nodes_to_bone(int p_bone, List<Node *> *p_bound) const;
	Array _get_bound_child_nodes_to_bone(int p_bone) const;

	void clear_bones();

	Transform get_bone_pose(int p_bone) const;
	void set_bone_pose(int p_bone, const Transform &p_pose);
	void set_bone_custom_pose(int p_bone, const Transform &p_custom_pose);
	Transform get_bone_custom_pose(int p_bone) const;

	void localize_rests();

	Skeleton();
	~Skeleton();
};
