/*
 * Drives an interactive contact test between two rendered shapes. init() builds the scene once,
 * input_event() changes only transform_b, and idle() sends both transforms to the visual server,
 * runs Cylinder2CylinderTest() and places the markers from its result. That function first tries
 * the closest points of the two axes; if those do not lie on both segments, it tries the segment
 * ends, which share one neCollisionResult so that the deepest contact wins. init() has to run
 * before idle(), which uses the RIDs created there.
 */
#include "main/tests/test_misc.h"

#include "core/math/geometry.h"
#include "core/os/main_loop.h"
#include "core/print_string.h"
#include "servers/visual_server.h"

#include <math.h>

// Two equal cylinders tested against each other every frame, without the
// physics server. The test treats them as capsules: each axis is a segment
// through its transform's origin along the basis's second column, and the
// ends are rounded. Cylinder A stays at the origin; the mouse moves and
// turns B. Each frame prints whether they collide, and the depth when they
// do; two small cubes mark the contact points.
//
// Where the contact normal would divide by zero (axes that cross, or two
// end points at one place), the axis case takes the unit cross product of
// the two axes and the end-point case the unit direction between the two
// origins, or +y, so the contact points stay finite.

namespace TestMisc {

struct TConvex {
	float radius;
	float half_height;
};

// The contact fields have a meaning only while collided is true. The end tests also use depth as
// the best value found so far.
struct neCollisionResult {
	float depth = 0;
	bool collided = false;
	Matrix3 contact_frame;
	Vector3 point_a;
	Vector3 point_b;

	void set_normal(const Vector3 &p_n) { contact_frame.set_axis(2, p_n); }
};

// The squares are summed in double and only the root is narrowed to float, which keeps precision
// for very short vectors.
static float dlength(const Vector3 &p_v) {
	return (float)sqrt((double)p_v.x * p_v.x + (double)p_v.y * p_v.y + (double)p_v.z * p_v.z);
}

// A unit vector along p_v, or p_fallback when p_v has no length.
static Vector3 unit_or(const Vector3 &p_v, const Vector3 &p_fallback) {
	const float len = dlength(p_v);
	return len > 0 ? p_v * (1.0f / len) : p_fallback;
}

struct ConvexTestResult {
	Vector3 edge_a[2];
	Vector3 edge_b[2];
	bool valid = false;
	Vector3 closest_a;
	Vector3 closest_b;
	float distance = 0;

	// Solves for the closest points of the two infinite lines, s along A and t along B. The return
	// value says only that the lines could be solved; valid says that both points also lie on the
	// segments. On a false return s and t are not assigned.
	bool ComputerEdgeContactPoint2(float &s, float &t) {
		const Vector3 da = edge_a[1] - edge_a[0];
		const Vector3 db = edge_b[1] - edge_b[0];
		const double da2 = da.dot(da);
		const double db2 = db.dot(db);
		const double eps2 = 1e-5 * 1e-5;
		if (db2 < eps2 || da2 < eps2) {
			valid = false;
			return false;
		}
		const double dadb = da.dot(db);
		const double den = da2 * db2 - dadb * dadb;
		// den is the squared length of the cross product of da and db, so it nears zero for
		// parallel axes, which have no single closest pair.
		if (fabs(den) < 1e-5) {
			valid = false;
			return false;
		}
		const Vector3 w = edge_a[0] - edge_b[0];
		const double wdb = w.dot(db);
		const double wda = w.dot(da);
		// With A from (0, 1, 0) to (0, -1, 0) and B from (1, 0, 0.8) to (-1, 0, 0.8), den is 16, s
		// and t are both 0.5 and the distance is 0.8.
		s = (float)((wdb * dadb - wda * db2) / den);
		t = (float)((wdb + s * dadb) / db2);
		valid = s >= 0 && s < 1 && t >= 0 && t < 1;
		closest_a = edge_a[0] + da * s;
		closest_b = edge_b[0] + db * t;
		distance = dlength(closest_a - closest_b);
		return true;
	}
};

// Measures to the infinite line through a and b without clamping, so it suits only points that
// project between the ends. If a and b nearly coincide, the direction is zero and foot becomes a.
float GetDistanceFromLine2(Vector3 v, Vector3 &foot, const Vector3 &a, const Vector3 &b) {
	const Vector3 ab = b - a;
	const float len = dlength(ab);
	const Vector3 u = len < 1e-5 ? Vector3() : ab * (1.0f / len);
	const float t = (v - a).dot(u);
	foot = a + u * t;
	return dlength(v - foot);
}

void TestCylinderVertVert(neCollisionResult &result, Vector3 &point_on_a, Vector3 &point_on_b, TConvex &convex_a, TConvex &convex_b, Transform &transform_a, Transform &transform_b) {
	const Vector3 diff = point_on_a - point_on_b;
	const float d = dlength(diff);
	const float pen = convex_a.radius + convex_b.radius - d;
	// An equal or shallower overlap keeps the earlier contact. The negated form also turns away a
	// NaN.
	if (!(pen > 0 && pen > result.depth)) {
		return;
	}
	result.depth = pen;
	result.collided = true;
	const Vector3 n = d > 0 ? diff * (1.0f / d) : unit_or(transform_a.origin - transform_b.origin, Vector3(0, 1, 0));
	result.set_normal(n);
	result.point_a = point_on_a - n * convex_a.radius;
	result.point_b = point_on_b + n * convex_b.radius;
}

// The arguments are ordered by edge and vertex, not by A and B, so vertex_on_a decides which
// contact point belongs to which body and keeps the normal pointing from B to A.
void TestCylinderVertEdge(neCollisionResult &result, Vector3 &edge_start, Vector3 &edge_end, Vector3 &vertex, TConvex &edge_convex, TConvex &vertex_convex, Transform &edge_transform, Transform &vertex_transform, bool vertex_on_a) {
	Vector3 foot;
	const float d = GetDistanceFromLine2(vertex, foot, edge_start, edge_end);
	const float pen = edge_convex.radius + vertex_convex.radius - d;
	if (!(pen > 0 && pen > result.depth)) {
		return;
	}
	result.collided = true;
	result.depth = pen;
	Vector3 n;
	if (vertex_on_a) {
		n = unit_or(vertex - foot, Vector3());
		result.point_a = vertex - n * vertex_convex.radius;
		result.point_b = foot + n * edge_convex.radius;
	} else {
		n = unit_or(foot - vertex, Vector3());
		result.point_a = foot - n * edge_convex.radius;
		result.point_b = vertex + n * vertex_convex.radius;
	}
	result.set_normal(n);
}

void Cylinder2CylinderTest(neCollisionResult &result, TConvex &convex_a, Transform &transform_a, TConvex &convex_b, Transform &transform_b) {
	result.collided = false;
	const Vector3 ua = transform_a.basis.get_axis(1);
	const Vector3 ub = transform_b.basis.get_axis(1);
	const float len = dlength(ub.cross(ua));
	Vector3 a0 = transform_a.origin + ua * convex_a.half_height;
	Vector3 a1 = transform_a.origin - ua * convex_a.half_height;
	Vector3 b0 = transform_b.origin + ub * convex_b.half_height;
	Vector3 b1 = transform_b.origin - ub * convex_b.half_height;

	if (len > 1e-5) {
		ConvexTestResult cr;
		cr.edge_a[0] = a0;
		cr.edge_a[1] = a1;
		cr.edge_b[0] = b0;
		cr.edge_b[1] = b1;
		float s, t;
		cr.ComputerEdgeContactPoint2(s, t);
		if (cr.valid) {
			const float pen = convex_a.radius + convex_b.radius - cr.distance;
			// Closest points inside both segments give the smallest distance there is, so without
			// overlap here no end can touch either.
			if (pen <= 0) {
				return;
			}
			result.depth = pen;
			result.collided = true;
			const Vector3 n = cr.distance > 0 ? (cr.closest_a - cr.closest_b) * (1.0f / cr.distance) : unit_or(ua.cross(ub), Vector3(0, 1, 0));
			result.set_normal(n);
			result.point_a = cr.closest_a - n * convex_a.radius;
			result.point_b = cr.closest_b + n * convex_b.radius;
			return;
		}
	}

	// Starting far below zero lets the first positive overlap in, whatever depth was passed in.
	// The value stays when nothing touches.
	result.depth = -1.0e6f;
	Vector3 *ends_a[] = { &a0, &a1 };
	for (Vector3 *p : ends_a) {
		// The end's position along B's axis, measured from b1; this relies on ub having unit
		// length. With both upright and B at (0.8, 0, 0), a0 projects to 2, takes the edge case
		// and gives depth 0.2 with contacts at (0.5, 1, 0) and (0.3, 1, 0).
		const float dot = (*p - b1).dot(ub);
		if (dot < 0) {
			TestCylinderVertVert(result, *p, b1, convex_a, convex_b, transform_a, transform_b);
		} else if (dot > 2 * convex_b.half_height) {
			TestCylinderVertVert(result, *p, b0, convex_a, convex_b, transform_a, transform_b);
		} else {
			TestCylinderVertEdge(result, b0, b1, *p, convex_b, convex_a, transform_b, transform_a, true);
		}
	}
	Vector3 *ends_b[] = { &b0, &b1 };
	for (Vector3 *q : ends_b) {
		const float dot = (*q - a1).dot(ua);
		if (dot < 0) {
			TestCylinderVertVert(result, a1, *q, convex_a, convex_b, transform_a, transform_b);
		} else if (dot > 2 * convex_a.half_height) {
			TestCylinderVertVert(result, a0, *q, convex_a, convex_b, transform_a, transform_b);
		} else {
			TestCylinderVertEdge(result, a0, a1, *q, convex_a, convex_b, transform_a, transform_b, false);
		}
	}
}

class TestMainLoop : public MainLoop {
	RID cylinder_a;
	RID cylinder_b;
	RID camera;
	RID viewport;
	RID marker_a;
	RID marker_b;
	RID scenario;
	Transform transform_a;
	Transform transform_b;
	bool quit = false;

public:
	void input_event(const InputEvent &p_event) override {
		if (p_event.type != InputEvent::MOUSE_MOTION) {
			return;
		}
		const InputEventMouseMotion &mm = p_event.mouse_motion;
		if (mm.button_mask & BUTTON_MASK_LEFT) {
			// A drag of 100 pixels moves B by one unit; y is negated because screen y grows
			// downwards.
			transform_b.origin += Vector3(mm.relative_x * 0.01, -mm.relative_y * 0.01, 0);
		}
		if (mm.button_mask & BUTTON_MASK_MIDDLE) {
			transform_b.origin.z += mm.relative_x * 0.01;
		}
		if (mm.button_mask & BUTTON_MASK_RIGHT) {
			const Matrix3 rx(Vector3(1, 0, 0), -mm.relative_y * 0.01);
			const Matrix3 ry(Vector3(0, 1, 0), mm.relative_x * 0.01);
			// Multiplying on the right turns B about its own axes, and its origin stays put.
			transform_b.basis = transform_b.basis * rx * ry;
		}
	}

	void init() override {
		VisualServer *vs = VisualServer::get_singleton();
		camera = vs->camera_create();
		viewport = vs->viewport_create();
		vs->viewport_attach_to_screen(viewport, 0);
		vs->viewport_attach_camera(viewport, camera);
		scenario = vs->scenario_create();
		vs->viewport_set_scenario(viewport, scenario);
		vs->camera_set_transform(camera, Transform(Matrix3(), Vector3(0, 0, 3)));

		// The 0.5 and 2.0 have to agree with the radius of 0.5 and half_height of 1 in idle(), or
		// the picture and the test drift apart.
		DVector<Plane> planes = Geometry::build_cylinder_planes(0.5, 2.0, 9, Vector3::AXIS_Y);
		RID material = vs->fixed_material_create();
		vs->fixed_material_set_param(material, VisualServer::FIXED_MATERIAL_PARAM_DIFFUSE, Color(0.8, 0.2, 0.9, 1));
		vs->material_set_flag(material, VisualServer::MATERIAL_FLAG_ONTOP, true);
		vs->material_set_flag(material, VisualServer::MATERIAL_FLAG_DOUBLE_SIDED, true);
		vs->material_set_flag(material, VisualServer::MATERIAL_FLAG_UNSHADED, true);
		RID mesh = vs->mesh_create();
		vs->mesh_add_surface_from_mesh_data(mesh, Geometry::build_convex_mesh(planes));
		vs->mesh_surface_set_material(mesh, 0, material, false);

		cylinder_a = vs->instance_create2(mesh, scenario);
		cylinder_b = vs->instance_create2(mesh, scenario);
		marker_a = vs->instance_create2(vs->get_test_cube(), scenario);
		marker_b = vs->instance_create2(vs->get_test_cube(), scenario);

		RID light = vs->light_create(VisualServer::LIGHT_DIRECTIONAL);
		vs->instance_create2(light, scenario);

		transform_b = Transform(Matrix3(), Vector3(2, 0, 0));
		quit = false;
	}

	bool idle(float p_time) override {
		VisualServer *vs = VisualServer::get_singleton();
		vs->instance_set_transform(cylinder_a, transform_a);
		vs->instance_set_transform(cylinder_b, transform_b);

		neCollisionResult res;
		TConvex a;
		a.radius = 0.5;
		a.half_height = 1;
		Cylinder2CylinderTest(res, a, transform_a, a, transform_b);
		Matrix3 m;
		if (res.collided) {
			m.scale(Vector3(0.1, 0.1, 0.1));
			vs->instance_set_transform(marker_a, Transform(m, res.point_a));
			vs->instance_set_transform(marker_b, Transform(m, res.point_b));
			print_line("depth: " + rtos(res.depth));
		} else {
			// A zero scale collapses both markers to a point, which hides them until the next
			// contact.
			m.scale(Vector3());
			vs->instance_set_transform(marker_a, Transform(m, Vector3()));
			vs->instance_set_transform(marker_b, Transform(m, Vector3()));
		}
		print_line("collided: " + itos(res.collided));
		return false;
	}

	bool iteration(float p_time) override { return quit; }
	void finish() override {}
	virtual void request_quit() { quit = true; }
};

// The new loop is not kept here, so whoever receives it owns it.
MainLoop *test() {
	return memnew(TestMainLoop);
}

} // namespace TestMisc
