#include "scene/resources/multimesh.h"

#include <cmath>

#include "core/object_type_db.h"

void MultiMesh::register_custom_data_to_otdb() {
	ObjectTypeDB::add_resource_base_extension("mmsh", get_type_static());
}

MultiMesh::MultiMesh() {
	multimesh = VisualServer::get_singleton()->multimesh_create();
}

MultiMesh::~MultiMesh() {
	VisualServer::get_singleton()->free(multimesh);
}

void MultiMesh::set_mesh(const Ref<Mesh> &p_mesh) {
	if (mesh != p_mesh)
		mesh = p_mesh;
	VisualServer::get_singleton()->multimesh_set_mesh(multimesh, mesh.is_valid() ? mesh->get_rid() : RID());
}

void MultiMesh::set_instance_count(int p_count) {
	// A count from a file is bounded before the server allocates for it.
	CHECK_COND(p_count < 0 || p_count > MAX_INSTANCES);
	VisualServer::get_singleton()->multimesh_set_instance_count(multimesh, p_count);
}

int MultiMesh::get_instance_count() const {
	return VisualServer::get_singleton()->multimesh_get_instance_count(multimesh);
}

void MultiMesh::set_instance_transform(int p_instance, const Transform &p_transform) {
	VisualServer::get_singleton()->multimesh_instance_set_transform(multimesh, p_instance, p_transform);
}

Transform MultiMesh::get_instance_transform(int p_instance) const {
	return VisualServer::get_singleton()->multimesh_instance_get_transform(multimesh, p_instance);
}

void MultiMesh::set_instance_color(int p_instance, const Color &p_color) {
	VisualServer::get_singleton()->multimesh_instance_set_color(multimesh, p_instance, p_color);
}

Color MultiMesh::get_instance_color(int p_instance) const {
	return VisualServer::get_singleton()->multimesh_instance_get_color(multimesh, p_instance);
}

void MultiMesh::set_aabb(const AABB &p_aabb) {
	aabb = p_aabb;
	VisualServer::get_singleton()->multimesh_set_aabb(multimesh, aabb);
}

void MultiMesh::generate_aabb() {
	if (mesh.is_null())
		EXPLAIN("Cannot generate AABB if mesh is null.");
	CHECK_COND(mesh.is_null());
	const AABB mesh_aabb = mesh->get_aabb();
	aabb = AABB();
	const int count = get_instance_count();
	for (int i = 0; i < count; i++) {
		const AABB box = get_instance_transform(i).xform(mesh_aabb);
		if (i == 0)
			aabb = box;
		else
			aabb.merge_with(box);
	}
	set_aabb(aabb);
}

void MultiMesh::_set_transform_array(const DVector<Vector3> &p_array) {
	const int instance_count = get_instance_count();
	const int len = p_array.size();
	// clang-format off
	CHECK_COND((len/4) != instance_count);
	// clang-format on
	if (len == 0)
		return;
	DVector<Vector3>::Read r = p_array.read();
	for (int i = 0; i < instance_count; i++) {
		Transform t;
		t.basis[0] = r[i * 4 + 0];
		t.basis[1] = r[i * 4 + 1];
		t.basis[2] = r[i * 4 + 2];
		t.origin = r[i * 4 + 3];
		set_instance_transform(i, t);
	}
}

DVector<Vector3> MultiMesh::_get_transform_array() const {
	const int instance_count = get_instance_count();
	DVector<Vector3> array;
	if (instance_count <= 0)
		return array;
	CHECK_COND_V(array.resize(instance_count * 4) != OK, DVector<Vector3>());
	DVector<Vector3>::Write w = array.write();
	for (int i = 0; i < instance_count; i++) {
		const Transform t = get_instance_transform(i);
		w[i * 4 + 0] = t.basis[0];
		w[i * 4 + 1] = t.basis[1];
		w[i * 4 + 2] = t.basis[2];
		w[i * 4 + 3] = t.origin;
	}
	return array;
}

void MultiMesh::_set_color_array(const DVector<Color> &p_array) {
	const int instance_count = get_instance_count();
	const int len = p_array.size();
	// clang-format off
	CHECK_COND(len != instance_count);
	// clang-format on
	if (len == 0)
		return;
	// The server keeps each channel as a byte, c * 255 truncated. A stored
	// byte read back from decimal text lands a hair below its value and
	// would lose one step per save; the nearest byte is what was saved.
	DVector<Color>::Read r = p_array.read();
	for (int i = 0; i < instance_count; i++) {
		Color c = r[i];
		for (int k = 0; k < 4; k++) {
			const float v = c[k] * 255.0f;
			if (v == v && v > 0 && v < 255)
				c[k] = (std::floor(v + 0.5f) + 0.5f) / 255.0f;
		}
		set_instance_color(i, c);
	}
}

DVector<Color> MultiMesh::_get_color_array() const {
	const int instance_count = get_instance_count();
	DVector<Color> array;
	if (instance_count <= 0)
		return array;
	CHECK_COND_V(array.resize(instance_count) != OK, DVector<Color>());
	DVector<Color>::Write w = array.write();
	for (int i = 0; i < instance_count; i++)
		w[i] = get_instance_color(i);
	return array;
}

void MultiMesh::_bind_methods() {
	ObjectTypeDB::bind_method(_MD("set_mesh", "mesh:Mesh"), &MultiMesh::set_mesh);
	ObjectTypeDB::bind_method(_MD("get_mesh:Mesh"), &MultiMesh::get_mesh);
	ObjectTypeDB::bind_method(_MD("set_instance_count"), &MultiMesh::set_instance_count);
	ObjectTypeDB::bind_method(_MD("get_instance_count"), &MultiMesh::get_instance_count);
	ObjectTypeDB::bind_method(_MD("set_instance_transform"), &MultiMesh::set_instance_transform);
	ObjectTypeDB::bind_method(_MD("get_instance_transform"), &MultiMesh::get_instance_transform);
	ObjectTypeDB::bind_method(_MD("set_instance_color"), &MultiMesh::set_instance_color);
	ObjectTypeDB::bind_method(_MD("get_instance_color"), &MultiMesh::get_instance_color);
	ObjectTypeDB::bind_method(_MD("set_aabb"), &MultiMesh::set_aabb);
	ObjectTypeDB::bind_method(_MD("get_aabb"), &MultiMesh::get_aabb);
	ObjectTypeDB::bind_method(_MD("generate_aabb"), &MultiMesh::generate_aabb);
	ObjectTypeDB::bind_method(_MD("_set_transform_array"), &MultiMesh::_set_transform_array);
	ObjectTypeDB::bind_method(_MD("_get_transform_array"), &MultiMesh::_get_transform_array);
	ObjectTypeDB::bind_method(_MD("_set_color_array"), &MultiMesh::_set_color_array);
	ObjectTypeDB::bind_method(_MD("_get_color_array"), &MultiMesh::_get_color_array);

	ObjectTypeDB::add_property(get_type_static(), PropertyInfo(Variant::INT, "instance_count", PROPERTY_HINT_RANGE, "0,16384,1"), "set_instance_count", "get_instance_count");
	ObjectTypeDB::add_property(get_type_static(), PropertyInfo(Variant::OBJECT, "mesh", PROPERTY_HINT_RESOURCE_TYPE, "Mesh"), "set_mesh", "get_mesh");
	ObjectTypeDB::add_property(get_type_static(), PropertyInfo(Variant::_AABB, "aabb"), "set_aabb", "get_aabb");
	ObjectTypeDB::add_property(get_type_static(), PropertyInfo(Variant::VECTOR3_ARRAY, "transform_array", PROPERTY_HINT_NONE, "", PROPERTY_USAGE_STORAGE | PROPERTY_USAGE_NETWORK), "_set_transform_array", "_get_transform_array");
	ObjectTypeDB::add_property(get_type_static(), PropertyInfo(Variant::COLOR_ARRAY, "color_array", PROPERTY_HINT_NONE, "", PROPERTY_USAGE_STORAGE | PROPERTY_USAGE_NETWORK), "_set_color_array", "_get_color_array");
}
