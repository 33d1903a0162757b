#include "scene/resources/concave_polygon_shape.h"

#include "core/object_type_db.h"

bool ConcavePolygonShape::_set(const StringName &p_name, const Variant &p_value) {
	if (String(p_name) != "data")
		return false;
	_send_data(p_value);
	return true;
}

bool ConcavePolygonShape::_get(const StringName &p_name, Variant &r_ret) const {
	if (String(p_name) != "data")
		return false;
	PhysicsServer *ps = PhysicsServer::get_singleton();
	r_ret = ps ? ps->shape_get_data(get_rid()) : Variant();
	return true;
}

void ConcavePolygonShape::_get_property_list(List<PropertyInfo> *p_list) const {
	p_list->push_back(PropertyInfo(Variant::ARRAY, "data"));
}

void ConcavePolygonShape::set_faces(const DVector<Vector3> &p_faces) {
	_send_data(p_faces);
	notify_change_to_owners();
}

DVector<Vector3> ConcavePolygonShape::get_faces() const {
	PhysicsServer *ps = PhysicsServer::get_singleton();
	CHECK_NULL_V(ps, DVector<Vector3>());
	return ps->shape_get_data(get_rid());
}

Vector<Vector3> ConcavePolygonShape::_gen_debug_mesh_lines() {
	Set<DrawEdge> edges;
	DVector<Vector3> data = get_faces();
	int datalen = data.size();
	// clang-format off
	CHECK_COND_V((datalen%3)!=0, Vector<Vector3>());
	// clang-format on
	DVector<Vector3>::Read r = data.read();
	for (int i = 0; i < datalen; i += 3) {
		for (int j = 0; j < 3; j++) {
			DrawEdge de(r[i + j], r[i + ((j + 1) % 3)]);
			edges.insert(de);
		}
	}
	Vector<Vector3> points;
	points.resize(edges.size() * 2);
	int idx = 0;
	for (Set<DrawEdge>::Element *E = edges.front(); E; E = E->next()) {
		points[idx + 0] = E->get().a;
		points[idx + 1] = E->get().b;
		idx += 2;
	}
	return points;
}

void ConcavePolygonShape::_bind_methods() {
	ObjectTypeDB::bind_method(_MD("set_faces", "faces"), &ConcavePolygonShape::set_faces);
	ObjectTypeDB::bind_method(_MD("get_faces"), &ConcavePolygonShape::get_faces);
}

ConcavePolygonShape::ConcavePolygonShape() :
		Shape(_create_shape(PhysicsServer::SHAPE_CONCAVE_POLYGON)) {
}
