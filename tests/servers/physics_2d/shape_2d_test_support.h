/*
 * Builds collision shapes by type, packs the data that sets them up, and gathers contacts through
 * a plain function pointer. Shapes come back owned by the caller, and a recorder gets its contacts
 * only through the userdata pointer passed along with its callback.
 */
#pragma once

// Shapes and a contact recorder for the 2D narrow-phase tests, benchmarks and
// fuzz target.

#include "core/array.h"
#include "core/dvector.h"
#include "servers/physics_2d/collision_solver_2d_sw.h"
#include "servers/physics_2d/shape_2d_sw.h"

#include <memory>
#include <vector>

inline std::unique_ptr<Shape2DSW> make_shape_2d(Physics2DServer::ShapeType p_type) {
	switch (p_type) {
		case Physics2DServer::SHAPE_LINE:
			return std::make_unique<LineShape2DSW>();
		case Physics2DServer::SHAPE_RAY:
			return std::make_unique<RayShape2DSW>();
		case Physics2DServer::SHAPE_SEGMENT:
			return std::make_unique<SegmentShape2DSW>();
		case Physics2DServer::SHAPE_CIRCLE:
			return std::make_unique<CircleShape2DSW>();
		case Physics2DServer::SHAPE_RECTANGLE:
			return std::make_unique<RectangleShape2DSW>();
		case Physics2DServer::SHAPE_CAPSULE:
			return std::make_unique<CapsuleShape2DSW>();
		case Physics2DServer::SHAPE_CONVEX_POLYGON:
			return std::make_unique<ConvexPolygonShape2DSW>();
		case Physics2DServer::SHAPE_CONCAVE_POLYGON:
			return std::make_unique<ConcavePolygonShape2DSW>();
		default:
			return nullptr;
	}
}

// p_type must be one the overload above has a case for, as its null result is not checked here.
inline std::unique_ptr<Shape2DSW> make_shape_2d(Physics2DServer::ShapeType p_type, const Variant &p_data) {
	std::unique_ptr<Shape2DSW> s = make_shape_2d(p_type);
	s->set_data(p_data);
	return s;
}

inline DVector<Vector2> vec2_array(std::initializer_list<Vector2> p_points) {
	DVector<Vector2> arr;
	// Sized first because set writes to an index that must already exist.
	arr.resize((int)p_points.size());
	int i = 0;
	for (const Vector2 &p : p_points) {
		arr.set(i++, p);
	}
	return arr;
}

// The normal goes first, then p_d.
inline Variant line_data(const Vector2 &p_normal, real_t p_d) {
	Array arr;
	arr.resize(2);
	arr[0] = p_normal;
	arr[1] = p_d;
	return arr;
}

// The axes are the identity, so this only translates: at(3, 4) takes (1, 1) to (4, 5).
inline Matrix32 at(real_t p_x, real_t p_y) {
	return Matrix32(Vector2(1, 0), Vector2(0, 1), Vector2(p_x, p_y));
}

struct ContactPair2D {
	Vector2 a;
	Vector2 b;
};

// Collects every reported pair in order.
struct ContactRecorder2D {
	std::vector<ContactPair2D> contacts;

	// Static, so it fits a plain function pointer; p_userdata must point to a live
	// ContactRecorder2D. Pairs pile up across calls until contacts is cleared.
	static void callback(const Vector2 &p_a, const Vector2 &p_b, void *p_userdata) {
		static_cast<ContactRecorder2D *>(p_userdata)->contacts.push_back({ p_a, p_b });
	}
};
