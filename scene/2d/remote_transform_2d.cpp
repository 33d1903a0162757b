/*
 * Resolves the path to an instance ID when the node is ready or the path is set inside the tree,
 * then copies the global transform to that node on each transform-changed notification. Setting a
 * path pushes nothing by itself; the remote follows at the next change.
 */
#include "scene/2d/remote_transform_2d.h"

#include "core/object_type_db.h"
#include "scene/main/scene_main_loop.h"

void RemoteTransform2D::_update_cache() {
	// Cleared first, so a path that leads nowhere or to a refused node leaves no remote.
	cache = 0;
	if (!has_node(remote_node)) {
		return;
	}
	Node *node = get_node(remote_node);
	if (!node || this == node || node->is_a_parent_of(this) || this->is_a_parent_of(node)) {
		return;
	}
	cache = node->get_instance_ID();
}

void RemoteTransform2D::_update_remote() {
	if (!is_inside_tree() || !cache) {
		return;
	}
	Object *obj = ObjectDB::get_instance(cache);
	if (!obj) {
		return;
	}
	Node2D *n = obj->cast_to<Node2D>();
	if (!n || !n->is_inside_tree()) {
		return;
	}
	// Once per flush: a remote whose move queues this node again in the same
	// flush (two remote transforms driving each other's parents) waits for
	// the next one.
	uint64_t flush = get_tree()->get_transform_flush_count();
	if (flush == last_push_flush) {
		return;
	}
	// Recorded only once a usable remote is found, so an attempt that returned earlier does not
	// use up this flush.
	last_push_flush = flush;
	n->set_global_transform(get_global_transform());
}

void RemoteTransform2D::_notification(int p_what) {
	switch (p_what) {
		case NOTIFICATION_READY:
			_update_cache();
			break;
		case NOTIFICATION_TRANSFORM_CHANGED:
			if (!is_inside_tree()) {
				break;
			}
			if (cache) {
				_update_remote();
			}
			break;
	}
}

void RemoteTransform2D::set_remote_node(const NodePath &p_remote_node) {
	remote_node = p_remote_node;
	if (is_inside_tree()) {
		_update_cache();
	}
}

NodePath RemoteTransform2D::get_remote_node() const {
	return remote_node;
}

void RemoteTransform2D::_bind_methods() {
	ObjectTypeDB::bind_method(_MD("set_remote_node", "path"), &RemoteTransform2D::set_remote_node);
	ObjectTypeDB::bind_method(_MD("get_remote_node"), &RemoteTransform2D::get_remote_node);
	ObjectTypeDB::add_property(get_type_static(), PropertyInfo(Variant::NODE_PATH, "remote_path"), "set_remote_node", "get_remote_node");
}
