/*
 * Connects a mesh resource to the node's server instance and turns its morph targets into dynamic
 * properties. Setting a mesh rebuilds the track table, and the property hooks look names up in
 * that table, so the morph properties on offer change with the mesh. The skeleton is found by path
 * once the node is in the tree. Collision is built in two stages: a builder makes a detached body,
 * and a shared helper names it and adds it to the scene.
 */
#include "scene/3d/mesh_instance.h"

#include "core/method_bind.h"
#include "core/object_type_db.h"
#include "scene/3d/body_shape.h"
#include "scene/3d/physics_body.h"
#include "servers/visual_server.h"

bool MeshInstance::_set(const StringName &p_name, const Variant &p_value) {
	if (!get_instance().is_valid()) {
		return false;
	}
	Map<StringName, MorphTrack>::Element *E = morph_tracks.find(p_name);
	if (!E) {
		// False tells the caller that the name is not a morph track of this node, so it can be
		// handled elsewhere.
		return false;
	}
	// Storing first converts the Variant to float, so the server receives the same number that
	// _get later returns.
	E->get().value = p_value;
	VisualServer::get_singleton()->instance_set_morph_target_weight(get_instance(), E->get().idx, E->get().value);
	return true;
}

bool MeshInstance::_get(const StringName &p_name, Variant &r_ret) const {
	if (!get_instance().is_valid()) {
		return false;
	}
	const Map<StringName, MorphTrack>::Element *E = morph_tracks.find(p_name);
	if (!E) {
		return false;
	}
	r_ret = E->get().value;
	return true;
}

void MeshInstance::_get_property_list(List<PropertyInfo> *p_list) const {
	List<String> names;
	for (const Map<StringName, MorphTrack>::Element *E = morph_tracks.front(); E; E = E->next()) {
		// Copied into a list of strings so that the properties can be sorted by name, whatever
		// order the map or the mesh keeps. The 0 to 1 range is an editor hint; _set does not
		// clamp.
		names.push_back(E->key());
	}
	names.sort();
	for (List<String>::Element *E = names.front(); E; E = E->next()) {
		p_list->push_back(PropertyInfo(Variant::REAL, E->get(), PROPERTY_HINT_RANGE, "0,1,0.01"));
	}
}

void MeshInstance::set_mesh(const Ref<Mesh> &p_mesh) {
	if (mesh != p_mesh) {
		mesh = p_mesh;
	}
	// This also runs when the same mesh is set again: the tracks are rebuilt from its current
	// targets and every stored weight goes back to 0.
	morph_tracks.clear();
	if (mesh.is_null()) {
		// An empty base leaves the instance with nothing to draw.
		set_base(RID());
		return;
	}
	for (int i = 0; i < mesh->get_morph_target_count(); i++) {
		MorphTrack mt;
		mt.idx = i;
		mt.value = 0;
		// The name is the key, so if two targets shared a name, the later index would replace the
		// earlier one.
		morph_tracks[StringName("morph/" + String(mesh->get_morph_target_name(i)))] = mt;
	}
	set_base(mesh->get_rid());
}

void MeshInstance::set_skeleton_path(const NodePath &p_skeleton) {
	skeleton_path = p_skeleton;
	// A path can only be followed inside the tree; before that it is just stored, and tree entry
	// resolves it.
	if (is_inside_tree()) {
		_resolve_skeleton_path();
	}
}

void MeshInstance::_resolve_skeleton_path() {
	if (skeleton_path.is_empty()) {
		return;
	}
	Node *node = get_node(skeleton_path);
	// The default path is the parent, which often is not a Skeleton, so a failed cast is an
	// ordinary case and returns without an error.
	Skeleton *sk = node ? node->cast_to<Skeleton>() : nullptr;
	if (!sk) {
		return;
	}
	VisualServer::get_singleton()->instance_attach_skeleton(get_instance(), sk->get_skeleton());
}

void MeshInstance::_notification(int p_what) {
	if (p_what == NOTIFICATION_ENTER_TREE) {
		_resolve_skeleton_path();
	}
}

AABB MeshInstance::get_aabb() const {
	return mesh.is_valid() ? mesh->get_aabb() : AABB();
}

DVector<Face3> MeshInstance::get_faces(uint32_t p_usage_flags) const {
	// Only the two lowest flag bits ask for faces: 1, 2 or 5 return them, while 4 gives 4 & 3 = 0
	// and an empty list.
	if (!(p_usage_flags & 3) || mesh.is_null()) {
		return DVector<Face3>();
	}
	return mesh->get_faces();
}

// One body per builder: the shape made from the mesh, at the identity.
static Node *mesh_instance_body_with(const Ref<Shape> &p_shape) {
	if (p_shape.is_null()) {
		return nullptr;
	}
	// The body is in no tree yet, so whoever receives it must add it to one or free it.
	StaticBody *static_body = memnew(StaticBody);
	static_body->add_shape(p_shape);
	return static_body;
}

Node *MeshInstance::create_trimesh_collision_node() {
	if (mesh.is_null()) {
		return nullptr;
	}
	return mesh_instance_body_with(mesh->create_trimesh_shape());
}

Node *MeshInstance::create_convex_collision_node() {
	if (mesh.is_null()) {
		return nullptr;
	}
	return mesh_instance_body_with(mesh->create_convex_shape());
}

// Adds the body the builder made, and its CollisionShape, under p_self.
static void mesh_instance_adopt_collision(MeshInstance *p_self, Node *p_body) {
	StaticBody *static_body = p_body ? p_body->cast_to<StaticBody>() : nullptr;
	// Also covers a missing mesh or a shape that could not be made, since the builders return null
	// for both.
	CHECK_COND(!static_body);
	static_body->set_name(String(p_self->get_name()) + "_col");
	p_self->add_child(static_body);
	// The owner is set after add_child because an owner must be an ancestor of the node. Sharing
	// this node's owner lets the new nodes be saved with the same scene.
	if (p_self->get_owner()) {
		static_body->set_owner(p_self->get_owner());
	}
	CollisionShape *cshape = memnew(CollisionShape);
	// Index 0 is valid because the builder adds exactly one shape; the CollisionShape node refers
	// to that same shape.
	cshape->set_shape(static_body->get_shape(0));
	static_body->add_child(cshape);
	if (p_self->get_owner()) {
		cshape->set_owner(p_self->get_owner());
	}
}

void MeshInstance::create_trimesh_collision() {
	mesh_instance_adopt_collision(this, create_trimesh_collision_node());
}

void MeshInstance::create_convex_collision() {
	mesh_instance_adopt_collision(this, create_convex_collision_node());
}

void MeshInstance::_bind_methods() {
	ObjectTypeDB::bind_method(_MD("set_mesh", "mesh:Mesh"), &MeshInstance::set_mesh);
	ObjectTypeDB::bind_method(_MD("get_mesh:Mesh"), &MeshInstance::get_mesh);
	ObjectTypeDB::bind_method(_MD("set_skeleton_path", "skeleton_path:NodePath"), &MeshInstance::set_skeleton_path);
	ObjectTypeDB::bind_method(_MD("get_skeleton_path:NodePath"), &MeshInstance::get_skeleton_path);
	ObjectTypeDB::bind_method(_MD("get_aabb"), &MeshInstance::get_aabb);
	// Scripts get only the variants that add the body to the scene; the two that return a detached
	// node are not bound.
	ObjectTypeDB::bind_method(_MD("create_trimesh_collision"), &MeshInstance::create_trimesh_collision);
	ObjectTypeDB::bind_method(_MD("create_convex_collision"), &MeshInstance::create_convex_collision);
	const StringName cls = get_type_static();
	ObjectTypeDB::add_property(cls, PropertyInfo(Variant::OBJECT, "mesh/mesh", PROPERTY_HINT_RESOURCE_TYPE, "Mesh"), "set_mesh", "get_mesh");
	ObjectTypeDB::add_property(cls, PropertyInfo(Variant::NODE_PATH, "mesh/skeleton"), "set_skeleton_path", "get_skeleton_path");
}

MeshInstance::~MeshInstance() {
	morph_tracks.clear();
}
