/*
 * Connects a 2D shape resource to its shape in the 2D physics server and answers overlap queries
 * between two such shapes. A concrete kind obtains a handle from _create_shape, hands it to the
 * constructor and pushes its parameters with _send_data; the destructor frees the server shape.
 * The four collide methods check their shape argument and pass through _collide, which makes the
 * one server query and puts the answer into form.
 */
#include "scene/resources/shape_2d.h"

#include "core/object_type_db.h"

// Static because a kind calls it in its initializer list, before its Shape2D part exists. Without
// a server the handle is empty, and later sends and the free are skipped.
RID Shape2D::_create_shape(Physics2DServer::ShapeType p_type) {
	Physics2DServer *ps = Physics2DServer::get_singleton();
	CHECK_NULL_V(ps, RID());
	return ps->shape_create(p_type);
}

void Shape2D::_send_data(const Variant &p_data) {
	Physics2DServer *ps = Physics2DServer::get_singleton();
	if (ps && shape.is_valid())
		ps->shape_set_data(shape, p_data);
}

Shape2D::Shape2D(const RID &p_rid) :
		shape(p_rid) {
}

Shape2D::~Shape2D() {
	// The server may be gone first at shutdown; it took its shapes with it.
	Physics2DServer *ps = Physics2DServer::get_singleton();
	if (ps && shape.is_valid())
		ps->free(shape);
}

// The value is stored even when no server shape can receive it. Nothing is clamped here: the range
// of 0 to 1 is only a hint on the property.
void Shape2D::set_custom_solver_bias(float p_bias) {
	custom_solver_bias = p_bias;
	Physics2DServer *ps = Physics2DServer::get_singleton();
	if (ps && shape.is_valid())
		ps->shape_set_custom_solver_bias(shape, p_bias);
}

// Answers a bool when p_contacts is false. Otherwise the answer is an empty Variant for no touch,
// or an Array of points, two per contact: 3 contacts give 6 entries. p_shape must not be null,
// since its handle is read here; the callers check that.
Variant Shape2D::_collide(const Matrix32 &p_local_xform, const Vector2 &p_local_motion, const Ref<Shape2D> &p_shape,
                          const Matrix32 &p_shape_xform, const Vector2 &p_shape_motion, bool p_contacts) {
	Physics2DServer *ps = Physics2DServer::get_singleton();
	CHECK_NULL_V(ps, Variant());
	const int max_contacts = 16;
	Vector2 result[max_contacts * 2];
	int count = 0;
	bool touch = ps->shape_collide(get_rid(), p_local_xform, p_local_motion, p_shape->get_rid(), p_shape_xform,
	                               p_shape_motion, p_contacts ? result : nullptr, p_contacts ? max_contacts : 0, count);
	if (!p_contacts)
		return touch;
	if (!touch)
		return Variant();
	// Bounds the reads below to the 32 entries of result, whatever count the server reports.
	count = CLAMP(count, 0, max_contacts);
	Array results;
	results.resize(count * 2);
	for (int i = 0; i < count * 2; i++)
		results[i] = result[i];
	return results;
}

// Two zero motions make this a test of both shapes at rest.
bool Shape2D::collide(const Matrix32 &p_local_xform, const Ref<Shape2D> &p_shape, const Matrix32 &p_shape_xform) {
	CHECK_COND_V(p_shape.is_null(), false);
	return _collide(p_local_xform, Vector2(), p_shape, p_shape_xform, Vector2(), false);
}

bool Shape2D::collide_with_motion(const Matrix32 &p_local_xform, const Vector2 &p_local_motion, const Ref<Shape2D> &p_shape,
                                  const Matrix32 &p_shape_xform, const Vector2 &p_shape_motion) {
	CHECK_COND_V(p_shape.is_null(), false);
	return _collide(p_local_xform, p_local_motion, p_shape, p_shape_xform, p_shape_motion, false);
}

Variant Shape2D::collide_and_get_contacts(const Matrix32 &p_local_xform, const Ref<Shape2D> &p_shape,
                                          const Matrix32 &p_shape_xform) {
	CHECK_COND_V(p_shape.is_null(), Variant());
	return _collide(p_local_xform, Vector2(), p_shape, p_shape_xform, Vector2(), true);
}

Variant Shape2D::collide_with_motion_and_get_contacts(const Matrix32 &p_local_xform, const Vector2 &p_local_motion,
                                                      const Ref<Shape2D> &p_shape, const Matrix32 &p_shape_xform,
                                                      const Vector2 &p_shape_motion) {
	CHECK_COND_V(p_shape.is_null(), Variant());
	return _collide(p_local_xform, p_local_motion, p_shape, p_shape_xform, p_shape_motion, true);
}

void Shape2D::_bind_methods() {
	ObjectTypeDB::bind_method(_MD("set_custom_solver_bias", "bias"), &Shape2D::set_custom_solver_bias);
	ObjectTypeDB::bind_method(_MD("get_custom_solver_bias"), &Shape2D::get_custom_solver_bias);
	ObjectTypeDB::bind_method(_MD("collide", "local_xform", "with_shape:Shape2D", "shape_xform"), &Shape2D::collide);
	ObjectTypeDB::bind_method(_MD("collide_with_motion", "local_xform", "local_motion", "with_shape:Shape2D", "shape_xform",
	                              "shape_motion"),
	                          &Shape2D::collide_with_motion);
	ObjectTypeDB::bind_method(_MD("collide_and_get_contacts:var", "local_xform", "with_shape:Shape2D", "shape_xform"),
	                          &Shape2D::collide_and_get_contacts);
	ObjectTypeDB::bind_method(_MD("collide_with_motion_and_get_contacts:var", "local_xform", "local_motion",
	                              "with_shape:Shape2D", "shape_xform", "shape_motion"),
	                          &Shape2D::collide_with_motion_and_get_contacts);
	ObjectTypeDB::add_property(get_type_static(), PropertyInfo(Variant::REAL, "custom_solver_bias", PROPERTY_HINT_RANGE, "0,1,0.001"),
	                           "set_custom_solver_bias", "get_custom_solver_bias");
}
