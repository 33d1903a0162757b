/*
 * Builds a complete 3D physics scene inside init() and then leaves the motion to the physics
 * server. The shape kinds come first, then the space and the scenario, then the terrain and the
 * falling bodies, which need all of these. Two maps keyed by shape type pair each collision shape
 * with the mesh that pictures it, and bodies of one kind share both. After that, the server calls
 * body_changed_transform() to move the pictures, while iteration() places the camera from the
 * angles gathered by input_event().
 */
#include "main/tests/test_physics.h"

#include "core/map.h"
#include "core/math/geometry.h"
#include "core/math/math_funcs.h"
#include "core/math/quick_hull.h"
#include "core/object_type_db.h"
#include "core/os/main_loop.h"
#include "servers/physics_server.h"
#include "servers/visual_server.h"

// 35 rigid bodies of four shape kinds dropped one above the other onto a
// random triangle-mesh terrain and an infinite ground plane, all through the
// 3D physics server's and the visual server's handles (no nodes). Each body
// drags its picture along through the force-integration callback; a
// middle-button drag orbits the camera.

namespace TestPhysics {

class TestPhysicsMainLoop : public MainLoop {
	OV_CLASS(TestPhysicsMainLoop, MainLoop);

	RID light_instance;
	RID camera;
	RID scenario;
	RID space;
	float camera_yaw = 0;
	float camera_pitch = 0;
	List<RID> bodies;
	// Both maps are filled by _shape_kind() and read by test_fall() without a check, so each kind
	// that test_fall() uses must be set up in init_shapes() first.
	Map<PhysicsServer::ShapeType, RID> shape_by_type;
	Map<PhysicsServer::ShapeType, RID> mesh_by_type;
	// Returned by iteration(); it turns true only through request_quit().
	bool quit = false;

	RID _material(const Color &p_diffuse) {
		VisualServer *vs = VisualServer::get_singleton();
		RID material = vs->fixed_material_create();
		vs->fixed_material_set_param(material, VisualServer::FIXED_MATERIAL_PARAM_DIFFUSE, p_diffuse);
		return material;
	}

	// Registers one kind under the same key in both maps. The mesh must already have a surface 0,
	// because the material goes there. p_data has to suit the kind: a number for the sphere, a
	// vector for the box, a dictionary for the capsule and a point array for the convex polygon.
	void _shape_kind(PhysicsServer::ShapeType p_kind, RID p_mesh, const Color &p_colour, const Variant &p_data) {
		VisualServer::get_singleton()->mesh_surface_set_material(p_mesh, 0, _material(p_colour), false);
		mesh_by_type[p_kind] = p_mesh;
		PhysicsServer *ps = PhysicsServer::get_singleton();
		RID shape = ps->shape_create(p_kind);
		ps->shape_set_data(shape, p_data);
		shape_by_type[p_kind] = shape;
	}

	RID _convex_mesh(const Geometry::MeshData &p_md) {
		VisualServer *vs = VisualServer::get_singleton();
		RID mesh = vs->mesh_create();
		vs->mesh_add_surface_from_mesh_data(mesh, p_md);
		return mesh;
	}

protected:
	static void _bind_methods() {
		// The physics callback is set up with this name as a string, so renaming the method means
		// changing the string here and in test_fall() too.
		ObjectTypeDB::bind_method(_MD("body_changed_transform"), &TestPhysicsMainLoop::body_changed_transform);
	}

public:
	// p_visual_instance is the extra value that test_fall() hands over with the callback, which is
	// how one method serves all the falling bodies.
	void body_changed_transform(Object *p_state, RID p_visual_instance) {
		// The result is null both for a null object and for an object of another type, so a single
		// check covers the two cases.
		PhysicsDirectBodyState *state = p_state ? p_state->cast_to<PhysicsDirectBodyState>() : nullptr;
		CHECK_NULL(state);
		VisualServer::get_singleton()->instance_set_transform(p_visual_instance, state->get_transform());
	}

	void init_shapes() {
		VisualServer *vs = VisualServer::get_singleton();
		_shape_kind(PhysicsServer::SHAPE_SPHERE, vs->make_sphere_mesh(10, 20, 0.5), Color(0.7, 0.8, 3.0, 1.0), 0.5);
		// The same half extents go into the planes and the shape data, giving a cube of edge 1 in
		// both. Change them together, or the picture will no longer match what collides.
		_shape_kind(PhysicsServer::SHAPE_BOX, _convex_mesh(Geometry::build_convex_mesh(Geometry::build_box_planes(Vector3(0.5, 0.5, 0.5)))),
				Color(1.0, 0.2, 0.2, 1.0), Vector3(0.5, 0.5, 0.5));
		// The shape takes the height 1.4 while the mesh planes take 0.7, half of it; the radius is
		// 0.5 in both.
		Dictionary capsule;
		capsule["radius"] = 0.5;
		capsule["height"] = 1.4;
		_shape_kind(PhysicsServer::SHAPE_CAPSULE,
				_convex_mesh(Geometry::build_convex_mesh(Geometry::build_capsule_planes(0.5, 0.7, 12, 2, Vector3::AXIS_Z))),
				Color(0.3, 0.4, 1.0, 1.0), capsule);
		Geometry::MeshData cylinder = Geometry::build_convex_mesh(Geometry::build_cylinder_planes(0.5, 0.7, 5, Vector3::AXIS_Z));
		// The hull is built from a copy of the points into a mesh of its own.
		Vector<Vector3> points = cylinder.vertices;
		Geometry::MeshData hull;
		QuickHull::build(points, hull);
		// The shape gets the vertices of the very hull that is drawn, so outline and collision
		// agree.
		DVector<Vector3> hull_points;
		for (int i = 0; i < hull.vertices.size(); i++) {
			hull_points.push_back(hull.vertices[i]);
		}
		_shape_kind(PhysicsServer::SHAPE_CONVEX_POLYGON, _convex_mesh(hull), Color(0.8, 0.2, 0.9, 1.0), hull_points);
	}

	// p_faces holds three points for each triangle. Needs space and scenario to exist, since the
	// body and its picture are put into them here.
	void make_trimesh(Vector<Vector3> p_faces, const Transform &p_xform) {
		VisualServer *vs = VisualServer::get_singleton();
		PhysicsServer *ps = PhysicsServer::get_singleton();
		RID trimesh_shape = ps->shape_create(PhysicsServer::SHAPE_CONCAVE_POLYGON);
		DVector<Vector3> faces_data;
		for (int i = 0; i < p_faces.size(); i++) {
			faces_data.push_back(p_faces[i]);
		}
		ps->shape_set_data(trimesh_shape, faces_data);
		// The triangles are read back from the shape, so the drawn mesh uses what the physics
		// server holds and not the caller's list.
		DVector<Vector3> faces = ps->shape_get_data(trimesh_shape);

		DVector<Vector3> normals;
		if (faces.size() > 2) {
			for (int k = 0; k < faces.size() / 3; k++) {
				const Vector3 a = faces[k * 3 + 0], b = faces[k * 3 + 1], c = faces[k * 3 + 2];
				// The order of the factors decides which way the face looks. With a = (0, 0, 0), b
				// = (1, 0, 0) and c = (0, 0, 1) the product is (0, 0, -1) x (-1, 0, 0) = (0, 1,
				// 0), which points up.
				Vector3 n = (a - c).cross(a - b);
				const real_t len = n.length();
				// A triangle with no area has a zero cross product; it keeps a zero normal instead
				// of being divided by 0.
				n = len == 0 ? Vector3() : n / len;
				// One copy for each corner, because the normal array must run parallel to the
				// vertex array. This gives flat shading.
				normals.push_back(n);
				normals.push_back(n);
				normals.push_back(n);
			}
		}
		RID trimesh_mesh = vs->mesh_create();
		Array arrays;
		arrays.resize(VisualServer::ARRAY_MAX);
		arrays[VisualServer::ARRAY_VERTEX] = faces;
		arrays[VisualServer::ARRAY_NORMAL] = normals;
		vs->mesh_add_surface(trimesh_mesh, VisualServer::PRIMITIVE_TRIANGLES, arrays, Array(), false);
		vs->mesh_surface_set_material(trimesh_mesh, 0, _material(Color(1.0, 0.5, 0.8, 1.0)), false);
		RID instance = vs->instance_create2(trimesh_mesh, scenario);

		RID body = ps->body_create(PhysicsServer::BODY_MODE_STATIC, false);
		ps->body_set_space(body, space);
		ps->body_add_shape(body, trimesh_shape, Transform());
		ps->body_set_state(body, PhysicsServer::BODY_STATE_TRANSFORM, p_xform);
		// The terrain has no callback to move its picture, so the instance is given the body's
		// transform once, here.
		vs->instance_set_transform(instance, p_xform);
	}

	void test_fall() {
		VisualServer *vs = VisualServer::get_singleton();
		PhysicsServer *ps = PhysicsServer::get_singleton();
		static const PhysicsServer::ShapeType shape_idx[] = {
			PhysicsServer::SHAPE_CAPSULE, PhysicsServer::SHAPE_BOX, PhysicsServer::SHAPE_SPHERE, PhysicsServer::SHAPE_CONVEX_POLYGON
		};
		// The kinds take turns: 35 is 8 * 4 + 3, so the first three kinds get nine bodies each and
		// the convex polygon eight.
		for (int i = 0; i < 35; i++) {
			const PhysicsServer::ShapeType kind = shape_idx[i % 4];
			Transform t;
			t.basis.rotate(Vector3(0.2, -1, 0), Math_PI * 0.3);
			// Heights run from 3.5 for the first body to 3.5 + 1.1 * 34 = 40.9 for the last.
			t.origin = Vector3(0.0, 3.5 + 1.1 * i, 0.7);

			RID instance = vs->instance_create2(mesh_by_type[kind], scenario);
			RID body = ps->body_create(PhysicsServer::BODY_MODE_RIGID, false);
			ps->body_set_space(body, space);
			ps->body_set_param(body, PhysicsServer::BODY_PARAM_BOUNCE, 0);
			ps->body_add_shape(body, shape_by_type[kind], Transform());
			// The instance gets no transform in this loop; its place on screen comes from this
			// callback.
			ps->body_set_force_integration_callback(body, this, "body_changed_transform", instance);
			ps->body_set_state(body, PhysicsServer::BODY_STATE_TRANSFORM, t);
			bodies.push_back(body);
		}

		// The plane gets no mesh or instance, so nothing on the screen shows it.
		RID plane_shape = ps->shape_create(PhysicsServer::SHAPE_PLANE);
		ps->shape_set_data(plane_shape, Plane(Vector3(0, 1, 0), -1));
		RID b = ps->body_create(PhysicsServer::BODY_MODE_STATIC, false);
		ps->body_set_space(b, space);
		ps->body_add_shape(b, plane_shape, Transform());
	}

	void input_event(const InputEvent &p_event) override {
		if (p_event.type == InputEvent::MOUSE_MOTION && (p_event.mouse_motion.button_mask & BUTTON_MASK_MIDDLE)) {
			// A drag of 200 pixels turns the camera by 1 radian.
			camera_yaw += p_event.mouse_motion.relative_x * 0.005;
			camera_pitch -= p_event.mouse_motion.relative_y * 0.005;
		}
	}

	void init() override {
		VisualServer *vs = VisualServer::get_singleton();
		PhysicsServer *ps = PhysicsServer::get_singleton();
		camera_yaw = 0;
		camera_pitch = 0;
		// Shapes and meshes need neither space nor scenario, so they can be made first;
		// make_trimesh() and test_fall() need both and have to come later.
		init_shapes();

		space = ps->space_create();
		ps->space_set_active(space, true);

		RID light = vs->light_create(VisualServer::LIGHT_DIRECTIONAL);
		scenario = vs->scenario_create();
		vs->light_set_shadow(light, true);
		light_instance = vs->instance_create2(light, scenario);
		Transform t;
		t.rotate(Vector3(1.0, 0, 0), 0.6);
		vs->instance_set_transform(light_instance, t);

		camera = vs->camera_create();
		RID viewport = vs->viewport_create();
		vs->viewport_attach_camera(viewport, camera);
		vs->viewport_attach_to_screen(viewport, 0);
		vs->viewport_set_scenario(viewport, scenario);
		vs->camera_set_perspective(camera, 60, 0.1, 40.0);
		// This placement lasts only until iteration() runs, which overwrites it.
		vs->camera_set_transform(camera, Transform(Matrix3(), Vector3(0, 9, 12)));

		float grid[5][5];
		for (int a = 0; a < 5; a++) {
			for (int b = 0; b < 5; b++) {
				// Heights lie between 0 and 2; the scale below shrinks them to at most 0.8.
				grid[a][b] = Math::random(-1.0, 1.0) + 1.0;
			}
		}
		// Indices 0 to 4 map to -5 to 5 on x and z, so the grid is centred before tr moves it.
		auto vertex = [&](int m, int n) { return Vector3((m - 2) * 2.5, grid[m][n], (n - 2) * 2.5); };
		Vector<Vector3> faces;
		// Starts at 1 because each cell reaches back to its lower neighbours: 4 * 4 cells with two
		// triangles each give 96 points. Both triangles are wound so that make_trimesh() gets
		// upward normals.
		for (int i = 1; i < 5; i++) {
			for (int j = 1; j < 5; j++) {
				faces.push_back(vertex(i, j - 1));
				faces.push_back(vertex(i, j));
				faces.push_back(vertex(i - 1, j));
				faces.push_back(vertex(i - 1, j - 1));
				faces.push_back(vertex(i, j - 1));
				faces.push_back(vertex(i - 1, j));
			}
		}
		Transform tr;
		tr.basis.scale(Vector3(1.4, 0.4, 1.4));
		tr.origin = Vector3(-2, 1, -2);
		make_trimesh(faces, tr);

		test_fall();
		quit = false;
	}

	bool iteration(float p_time) override {
		// Rebuilt from the two angles each time, so rounding errors do not pile up. The
		// translation comes after the rotations, so that the offset turns with them and the camera
		// circles the origin.
		Transform tr_camera;
		tr_camera.rotate(Vector3(0, 1, 0), camera_yaw);
		tr_camera.rotate(Vector3(1, 0, 0), -camera_pitch);
		tr_camera.translate(Vector3(0, 2, 8));
		VisualServer::get_singleton()->camera_set_transform(camera, tr_camera);
		return quit;
	}

	bool idle(float p_time) override { return false; }
	void finish() override {}
	virtual void request_quit() { quit = true; }
};

MainLoop *test() {
	// Registration makes the bound callback reachable by name, and the check keeps a second call
	// from registering the type again.
	if (!ObjectTypeDB::type_exists("TestPhysicsMainLoop")) {
		ObjectTypeDB::register_type<TestPhysicsMainLoop>();
	}
	return memnew(TestPhysicsMainLoop);
}

} // namespace TestPhysics
