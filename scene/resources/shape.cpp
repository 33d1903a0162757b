/*
 * Ties a 3D shape resource to its shape in the physics server and turns its outline into a debug
 * mesh. A concrete kind gets a handle from _create_shape, passes it to the constructor, then sends
 * its parameters through _send_data. The outline from _gen_debug_mesh_lines feeds both the cached
 * mesh and add_vertices_to_array.
 */
#include "scene/resources/shape.h"

#include "core/os/os.h"
#include "scene/main/scene_main_loop.h"

RID Shape::_create_shape(PhysicsServer::ShapeType p_type) {
	PhysicsServer *ps = PhysicsServer::get_singleton();
	CHECK_NULL_V(ps, RID());
	return ps->shape_create(p_type);
}

void Shape::_send_data(const Variant &p_data) {
	PhysicsServer *ps = PhysicsServer::get_singleton();
	if (ps && shape.is_valid())
		ps->shape_set_data(shape, p_data);
}

Shape::Shape(RID p_rid) :
		shape(p_rid) {
}

Shape::Shape() {
	PRINT_ERROR("Constructor must not be called!");
}

Shape::~Shape() {
	// The server may be gone first at shutdown; it took its shapes with it.
	PhysicsServer *ps = PhysicsServer::get_singleton();
	if (ps)
		ps->free(shape);
}

Ref<Mesh> Shape::get_debug_mesh() {
	if (debug_mesh_cache.is_valid())
		return debug_mesh_cache;

	Vector<Vector3> lines = _gen_debug_mesh_lines();
	// The cache is set before the emptiness test, so an empty outline also yields a lasting mesh,
	// one without surfaces.
	debug_mesh_cache = Ref<Mesh>(memnew(Mesh));
	if (lines.empty())
		return debug_mesh_cache;

	DVector<Vector3> array;
	array.resize(lines.size());
	{
		DVector<Vector3>::Write w = array.write();
		for (int i = 0; i < lines.size(); i++)
			w[i] = lines[i];
	}
	Array arr;
	arr.resize(Mesh::ARRAY_MAX);
	arr[Mesh::ARRAY_VERTEX] = array;
	debug_mesh_cache->add_surface(Mesh::PRIMITIVE_LINES, arr);

	SceneTree *st = OS::get_singleton()->get_main_loop() ? OS::get_singleton()->get_main_loop()->cast_to<SceneTree>() : nullptr;
	if (st)
		debug_mesh_cache->surface_set_material(0, st->get_debug_collision_material());
	return debug_mesh_cache;
}

// Generates the outline anew, so unlike the cached mesh it follows later parameter changes.
void Shape::add_vertices_to_array(DVector<Vector3> &p_array, const Transform &p_xform) {
	Vector<Vector3> toadd = _gen_debug_mesh_lines();
	if (toadd.empty())
		return;
	int base = p_array.size();
	p_array.resize(base + toadd.size());
	DVector<Vector3>::Write w = p_array.write();
	for (int i = 0; i < toadd.size(); i++)
		w[base + i] = p_xform.xform(toadd[i]);
}
