/*
 * Ties a node to one bone of the Skeleton that is its direct parent. Entering the tree binds it
 * and leaving unbinds it, and both look the bone up by name again. A rename inside the tree
 * unbinds under the old name before binding under the new one.
 */
#include "scene/3d/bone_attachment.h"

#include "core/object_type_db.h"

static Skeleton *bone_attachment_parent_skeleton(const Node *p_node) {
	Node *parent = p_node->get_parent();
	return parent ? parent->cast_to<Skeleton>() : nullptr;
}

void BoneAttachment::_check_bind() {
	Skeleton *sk = bone_attachment_parent_skeleton(this);
	if (!sk) {
		return;
	}
	const int idx = sk->find_bone(bone_name);
	if (idx == -1) {
		return;
	}
	sk->bind_child_node_to_bone(idx, this);
	bound = true;
}

void BoneAttachment::_check_unbind() {
	if (!bound) {
		return;
	}
	Skeleton *sk = bone_attachment_parent_skeleton(this);
	if (sk) {
		const int idx = sk->find_bone(bone_name);
		if (idx != -1) {
			sk->unbind_child_node_from_bone(idx, this);
		}
	}
	// Cleared even when the parent is no Skeleton or the bone is not found, so a later exit or
	// rename does not try to unbind again.
	bound = false;
}

void BoneAttachment::set_bone_name(const String &p_name) {
	if (is_inside_tree()) {
		_check_unbind();
	}
	bone_name = p_name;
	if (is_inside_tree()) {
		_check_bind();
	}
}

bool BoneAttachment::_set(const StringName &p_name, const Variant &p_value) {
	if (p_name == "bone_name") {
		set_bone_name(p_value);
		return true;
	}
	return false;
}

bool BoneAttachment::_get(const StringName &p_name, Variant &r_ret) const {
	if (p_name == "bone_name") {
		r_ret = bone_name;
		return true;
	}
	return false;
}

void BoneAttachment::_get_property_list(List<PropertyInfo> *p_list) const {
	// Under a Skeleton the hint is a comma-separated choice of its bones, such as "hip,knee";
	// elsewhere the name is free text.
	Skeleton *sk = bone_attachment_parent_skeleton(this);
	String names;
	if (sk) {
		for (int i = 0; i < sk->get_bone_count(); i++) {
			if (i > 0) {
				names += ",";
			}
			names += sk->get_bone_name(i);
		}
	}
	p_list->push_back(PropertyInfo(Variant::STRING, "bone_name", sk ? PROPERTY_HINT_ENUM : PROPERTY_HINT_NONE, names));
}

void BoneAttachment::_notification(int p_what) {
	switch (p_what) {
		case NOTIFICATION_ENTER_TREE: {
			_check_bind();
		} break;
		case NOTIFICATION_EXIT_TREE: {
			_check_unbind();
		} break;
	}
}
