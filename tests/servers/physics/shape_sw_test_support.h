/*
 * Builds shapes straight from their classes, with no physics server in between. The data helpers
 * pack parameters into the Variant that a shape's set_data takes, and make_configured makes the
 * shape and feeds it that data in one call. The placement helpers give the Transform to put a
 * shape at, and ContactRecorder3D gathers the point pairs passed to its callback.
 */
#pragma once

// Shapes, placements and a contact recorder for the 3D narrow-phase tests,
// benchmarks and fuzz targets.

#include "core/dictionary.h"
#include "core/dvector.h"
#include "core/math/quat.h"
#include "servers/physics/shape_sw.h"

#include <initializer_list>
#include <memory>
#include <vector>

// The shape comes back without data, so the caller must still call set_data on it. A type not
// listed gives null.
inline std::unique_ptr<ShapeSW> make_shape_3d(PhysicsServer::ShapeType p_type) {
	switch (p_type) {
		case PhysicsServer::SHAPE_PLANE:
			return std::make_unique<PlaneShapeSW>();
		case PhysicsServer::SHAPE_RAY:
			return std::make_unique<RayShapeSW>();
		case PhysicsServer::SHAPE_SPHERE:
			return std::make_unique<SphereShapeSW>();
		case PhysicsServer::SHAPE_BOX:
			return std::make_unique<BoxShapeSW>();
		case PhysicsServer::SHAPE_CAPSULE:
			return std::make_unique<CapsuleShapeSW>();
		case PhysicsServer::SHAPE_CONVEX_POLYGON:
			return std::make_unique<ConvexPolygonShapeSW>();
		case PhysicsServer::SHAPE_CONCAVE_POLYGON:
			return std::make_unique<ConcavePolygonShapeSW>();
		case PhysicsServer::SHAPE_HEIGHTMAP:
			return std::make_unique<HeightMapShapeSW>();
		default:
			return nullptr;
	}
}

// Returns the concrete type, so a caller can reach members that ShapeSW lacks.
template <class S>
std::unique_ptr<S> make_configured(const Variant &p_data) {
	std::unique_ptr<S> s = std::make_unique<S>();
	s->set_data(p_data);
	return s;
}

inline DVector<Vector3> vec3_array(std::initializer_list<Vector3> p_points) {
	DVector<Vector3> arr;
	arr.resize((int)p_points.size());
	int i = 0;
	for (const Vector3 &p : p_points) {
		arr.set(i++, p);
	}
	return arr;
}

inline Variant capsule_data(real_t p_radius, real_t p_height) {
	Dictionary d;
	d["radius"] = p_radius;
	d["height"] = p_height;
	return d;
}

// The number of heights is not checked here against p_width and p_depth.
inline Variant heightmap_data(int p_width, int p_depth, real_t p_cell_size, const std::vector<real_t> &p_heights) {
	DVector<real_t> h;
	h.resize((int)p_heights.size());
	for (size_t i = 0; i < p_heights.size(); i++) {
		h.set((int)i, p_heights[i]);
	}
	Dictionary d;
	d["width"] = p_width;
	d["depth"] = p_depth;
	d["cell_size"] = p_cell_size;
	d["heights"] = h;
	return d;
}

// The eight corners of the box from -p_e to p_e, x outermost.
inline DVector<Vector3> box_points(const Vector3 &p_e) {
	DVector<Vector3> pts;
	for (int i = 0; i < 8; i++) {
		// Bits 4, 2 and 1 of i pick the sign of x, y and z: i = 5 gives (+x, -y, +z).
		pts.push_back(Vector3(i & 4 ? p_e.x : -p_e.x, i & 2 ? p_e.y : -p_e.y, i & 1 ? p_e.z : -p_e.z));
	}
	return pts;
}

inline Transform at(real_t p_x, real_t p_y, real_t p_z) {
	return Transform(Matrix3(), Vector3(p_x, p_y, p_z));
}

inline Transform turned(const Vector3 &p_axis, real_t p_angle, const Vector3 &p_origin) {
	return Transform(Matrix3(p_axis.normalized(), p_angle), p_origin);
}

struct ContactPair3D {
	Vector3 a;
	Vector3 b;
};

// Collects every reported pair in order.
struct ContactRecorder3D {
	std::vector<ContactPair3D> contacts;

	// Static, so it passes as a plain function pointer; p_userdata must point to a live
	// ContactRecorder3D. Pairs add up over calls until the caller clears contacts.
	static void callback(const Vector3 &p_a, const Vector3 &p_b, void *p_userdata) {
		static_cast<ContactRecorder3D *>(p_userdata)->contacts.push_back({ p_a, p_b });
	}
};

// A placement whose Z axis (a capsule's or a ray's) points along p_dir.
inline Transform along_z(const Vector3 &p_dir, const Vector3 &p_origin) {
	Matrix3 m;
	m.from_z(p_dir.normalized());
	// from_z leaves the direction in a row, but a basis keeps its axes in columns.
	m.transpose();
	return Transform(m, p_origin);
}
