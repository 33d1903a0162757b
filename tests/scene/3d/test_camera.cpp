#include "scene/3d/camera.h"
#include "scene/3d/interpolated_camera.h"
#include "tests/scene/3d/test_geometry.h"
#include "tests/scene/3d/tree_3d_test.h"

#include <cmath>

namespace {

class CameraTest : public Tree3DTest {
protected:
	void SetUp() override {
		Tree3DTest::SetUp();
		register_3d_test_types();
	}
	std::string rid(const Camera *p_camera) { return std::to_string(p_camera->get_camera().get_id()); }
	// A viewport of the given rect under the root, sharing its world.
	Viewport *viewport(const Rect2 &p_rect) {
		Viewport *vp = memnew(Viewport);
		vp->set_rect(p_rect);
		root()->add_child(vp);
		return vp;
	}
	Camera *camera_in(Node *p_parent, const char *p_name, const Vector3 &p_pos = Vector3()) { return add<Camera>(p_parent, p_name, p_pos); }
};

TEST_F(CameraTest, DefaultsAndProjectionPushes) {
	vs->calls.clear();
	Camera *c = memnew(Camera);
	EXPECT_EQ(c->get_projection(), Camera::PROJECTION_PERSPECTIVE);
	EXPECT_EQ(c->get_fov(), 60);
	EXPECT_FLOAT_EQ(c->get_znear(), 0.1f);
	EXPECT_EQ(c->get_zfar(), 100);
	EXPECT_EQ(c->get_size(), 1);
	EXPECT_EQ(c->get_keep_aspect_mode(), Camera::KEEP_HEIGHT);
	EXPECT_EQ(c->get_visible_layers(), 1048575u);
	EXPECT_FALSE(c->is_current());
	EXPECT_EQ(vs->filtered("camera_set_perspective"), (std::vector<std::string>{ "camera_set_perspective(" + rid(c) + ",60,0.1,100)" }));
	EXPECT_EQ(vs->camera_get_visible_layers(c->get_camera()), 0xfffffu);

	vs->calls.clear();
	c->set_perspective(60, 0.1f, 100);
	EXPECT_TRUE(vs->filtered("camera_set").empty());
	c->set("near", 0.1f); // every accepted key pushes again
	EXPECT_EQ(vs->count("camera_set_perspective"), 1);
	c->set("projection", 5); // unknown projection: kept, still pushed
	EXPECT_EQ(c->get_projection(), Camera::PROJECTION_PERSPECTIVE);
	EXPECT_EQ(vs->count("camera_set_perspective"), 2);
	c->set("vaspect", true);
	EXPECT_EQ(c->get_keep_aspect_mode(), Camera::KEEP_WIDTH);
	{
		// A stored aspect mode that names none is refused before it becomes
		// the enum.
		ErrorCapture errors;
		bool valid = true;
		c->set("keep_aspect", 2, &valid);
		c->set("keep_aspect", -1, &valid);
		EXPECT_FALSE(valid);
		EXPECT_EQ(c->get_keep_aspect_mode(), Camera::KEEP_WIDTH);
		EXPECT_EQ(errors.texts(), std::vector<std::string>(2, "Condition ' keep < KEEP_WIDTH || keep > KEEP_HEIGHT ' is true. returned: false"));
	}
	EXPECT_TRUE(static_cast<VisualServer *>(vs)->camera_is_using_vertical_aspect(c->get_camera()));

	// Saved forms keep only the projection in use.
	c->set_orthogonal(3, 0.5f, 50);
	EXPECT_EQ(vs->filtered("camera_set_orthogonal").back(), "camera_set_orthogonal(" + rid(c) + ",3,0.5,50)");
	List<PropertyInfo> props;
	c->get_property_list(&props);
	std::vector<std::string> names;
	bool after = false;
	for (List<PropertyInfo>::Element *E = props.front(); E; E = E->next()) {
		if (E->get().name == "Camera")
			after = true;
		else if (after && !String(E->get().name).begins_with("script/"))
			names.push_back(String(E->get().name).utf8().get_data());
	}
	EXPECT_EQ(names, (std::vector<std::string>{ "projection", "size", "sizex", "near", "far", "keep_aspect", "current", "visible_layers", "environment", "h_offset", "v_offset" }));

	// Non-finite settings are refused; the camera keeps its values.
	ErrorCapture errors;
	c->set_perspective(NAN, 0.1f, 100);
	c->set_orthogonal(2, INFINITY, 100);
	EXPECT_EQ(errors.count(), 2u);
	EXPECT_EQ(c->get_projection(), Camera::PROJECTION_ORTHOGONAL);
	EXPECT_EQ(c->get_size(), 3);
	memdelete(c);
}

TEST_F(CameraTest, CurrentCameraProtocol) {
	Viewport *vp = viewport(Rect2(0, 0, 100, 100));
	// Neither marked: the first in tree order takes the role when the viewport is ready.
	Spatial *holder = memnew(Spatial);
	Camera *a = memnew(Camera);
	a->set_name("A");
	Camera *b = memnew(Camera);
	b->set_name("B");
	holder->add_child(a);
	holder->add_child(b);
	Viewport *vp2 = memnew(Viewport);
	vp2->set_rect(Rect2(0, 0, 50, 50));
	vp2->add_child(holder);
	root()->add_child(vp2);
	EXPECT_EQ(vp2->get_camera(), a);

	// The current camera leaves: the next in tree order takes over; the
	// leaver keeps its wish and takes the role back on return.
	holder->remove_child(a);
	EXPECT_EQ(vp2->get_camera(), b);
	EXPECT_TRUE(a->is_current());
	holder->add_child(a);
	EXPECT_EQ(vp2->get_camera(), a);
	EXPECT_FALSE(b->is_current());

	// Both marked: the last to enter wins, the other keeps its flag.
	Camera *c = memnew(Camera);
	Camera *d = memnew(Camera);
	c->make_current();
	d->make_current();
	EXPECT_TRUE(c->is_current()); // outside the tree: the flag
	vp->add_child(c);
	vp->add_child(d);
	EXPECT_EQ(vp->get_camera(), d);
	EXPECT_FALSE(c->is_current());

	// clear_current on a camera that is not current only clears its flag;
	// on the only current camera with no other it leaves none.
	vs->calls.clear();
	c->clear_current();
	EXPECT_EQ(vp->get_camera(), d);
	vp->remove_child(c);
	memdelete(c);
	d->clear_current();
	EXPECT_EQ(vp->get_camera(), nullptr);
	EXPECT_EQ(vs->filtered("viewport_attach_camera").back().substr(vs->filtered("viewport_attach_camera").back().find(',')), ",0)");
}

// Screen points and rays against a table of viewports: project_position of
// a pixel and unproject_position of that point give the pixel back, and the
// picking ray through it passes through the point.
TEST_F(CameraTest, ProjectionsRoundTrip) {
	struct Case {
		Camera::Projection projection;
		Camera::KeepAspect keep;
		Size2 size;
	};
	const Case cases[] = {
		{ Camera::PROJECTION_PERSPECTIVE, Camera::KEEP_HEIGHT, Size2(320, 240) },
		{ Camera::PROJECTION_PERSPECTIVE, Camera::KEEP_WIDTH, Size2(100, 300) },
		{ Camera::PROJECTION_PERSPECTIVE, Camera::KEEP_HEIGHT, Size2(1, 1) },
		{ Camera::PROJECTION_ORTHOGONAL, Camera::KEEP_HEIGHT, Size2(200, 100) },
		{ Camera::PROJECTION_ORTHOGONAL, Camera::KEEP_WIDTH, Size2(64, 640) },
		{ Camera::PROJECTION_ORTHOGONAL, Camera::KEEP_HEIGHT, Size2(1, 1) },
	};
	for (const Case &k : cases) {
		SCOPED_TRACE(std::to_string((int)k.projection) + " " + std::to_string((int)k.size.x) + "x" + std::to_string((int)k.size.y));
		Viewport *vp = viewport(Rect2(Point2(3, 4), k.size));
		Camera *cam = camera_in(vp, "C", Vector3(1, 2, 3));
		cam->rotate_y(0.4f);
		cam->rotate_x(-0.2f);
		cam->set_keep_aspect_mode(k.keep);
		if (k.projection == Camera::PROJECTION_ORTHOGONAL)
			cam->set_orthogonal(4, 0.5f, 100);
		else
			cam->set_perspective(70, 0.5f, 100);
		const Point2 pixels[] = { Point2(0, 0), k.size * 0.5f, Point2(k.size.x * 0.25f, k.size.y * 0.75f) };
		for (const Point2 &px : pixels) {
			const Vector3 p = cam->project_position(px);
			const Point2 back = cam->unproject_position(p);
			EXPECT_NEAR(back.x, px.x, 1e-3 * std::max(1.0f, k.size.x));
			EXPECT_NEAR(back.y, px.y, 1e-3 * std::max(1.0f, k.size.y));
			// The ray through that pixel meets the point.
			const Vector3 o = cam->project_ray_origin(px);
			const Vector3 n = cam->project_ray_normal(px);
			EXPECT_NEAR(n.length(), 1, 1e-5);
			const Vector3 along = (p - o) - n * n.dot(p - o);
			EXPECT_NEAR(along.length(), 0, 1e-3);
			// On the near plane: neither behind nor far in front.
			EXPECT_FALSE(cam->is_position_behind(p + n * 0.01f));
		}
		// Off-axis points projected by hand, with the camera at the origin
		// looking down -Z: the view's half extent at depth d is tan(35 deg) d
		// (perspective, fov 70) or 2 (orthogonal, size 4) along the kept
		// axis, and that times or over the aspect along the other.
		cam->set_transform(Transform());
		const double aspect = (double)k.size.x / k.size.y;
		for (const Vector3 &q : { Vector3(1, 0.5f, -10), Vector3(-2, -1.5f, -6), Vector3(0.25f, -3, -40) }) {
			const double half = k.projection == Camera::PROJECTION_PERSPECTIVE ? std::tan(35 * M_PI / 180) * -q.z : 2.0;
			const double hx = k.keep == Camera::KEEP_HEIGHT ? half * aspect : half;
			const double hy = k.keep == Camera::KEEP_HEIGHT ? half : half / aspect;
			const Point2 px((q.x / hx + 1) * k.size.x / 2, (1 - q.y / hy) * k.size.y / 2);
			const Point2 got = cam->unproject_position(q);
			EXPECT_NEAR(got.x, px.x, 1e-4 * std::max(1.0f, k.size.x)) << q.x;
			EXPECT_NEAR(got.y, px.y, 1e-4 * std::max(1.0f, k.size.y)) << q.y;
			// That pixel on the near plane (0.5 in front).
			const Vector3 on_near = k.projection == Camera::PROJECTION_PERSPECTIVE ? q * (0.5f / -q.z) : Vector3(q.x, q.y, -0.5f);
			EXPECT_NEAR((cam->project_position(px) - on_near).length(), 0, 1e-4) << q.x;
		}
		root()->remove_child(vp);
		memdelete(vp);
	}
}

// Projections without a view volume are refused with a report and the
// projection in force is kept; so are stored values that alone spoil it. A
// stored near past the far waits for the far that follows it, the queries
// meanwhile report and answer nothing.
TEST_F(CameraTest, DegenerateProjectionsAreRefused) {
	Viewport *vp = viewport(Rect2(0, 0, 200, 100));
	Camera *cam = camera_in(vp, "C");
	cam->set_perspective(50, 0.5f, 80);
	struct Case {
		bool orthogonal;
		float value, z_near, z_far;
		const char *error;
	};
	const Case cases[] = {
		{ false, 0, 0.5f, 80, "Condition ' fov <= 0 || fov >= 180 ' is true." },
		{ false, -10, 0.5f, 80, "Condition ' fov <= 0 || fov >= 180 ' is true." },
		{ false, 180, 0.5f, 80, "Condition ' fov <= 0 || fov >= 180 ' is true." },
		{ false, 60, 0, 80, "Condition ' z_near <= 0 ' is true." },
		{ false, 60, -1, 80, "Condition ' z_near <= 0 ' is true." },
		{ false, 60, 10, 5, "Condition ' z_far <= z_near ' is true." },
		{ false, 60, 5, 5, "Condition ' z_far <= z_near ' is true." },
		{ true, 0, 0.5f, 80, "Condition ' size <= 0 ' is true." },
		{ true, -2, 0.5f, 80, "Condition ' size <= 0 ' is true." },
		{ true, 2, 3, 3, "Condition ' z_far <= z_near ' is true." },
		{ true, 2, 10, -10, "Condition ' z_far <= z_near ' is true." },
	};
	for (const Case &c : cases) {
		ErrorCapture errors;
		vs->calls.clear();
		if (c.orthogonal)
			cam->set_orthogonal(c.value, c.z_near, c.z_far);
		else
			cam->set_perspective(c.value, c.z_near, c.z_far);
		EXPECT_EQ(errors.texts(), std::vector<std::string>{ c.error }) << c.value << " " << c.z_near << " " << c.z_far;
		EXPECT_TRUE(vs->filtered("camera_set").empty());
		EXPECT_EQ(cam->get_projection(), Camera::PROJECTION_PERSPECTIVE);
		EXPECT_EQ(cam->get_fov(), 50);
		EXPECT_EQ(cam->get_znear(), 0.5f);
		EXPECT_EQ(cam->get_zfar(), 80);
		const Vector3 p = cam->project_position(Point2(10, 20));
		EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z));
	}
	// An orthogonal near below 0 is a sound volume.
	cam->set_orthogonal(2, -5, 5);
	EXPECT_EQ(cam->get_znear(), -5);
	cam->set_perspective(50, 0.5f, 80);

	// Stored values, one key at a time.
	ErrorCapture errors;
	cam->set("fov", 0);
	cam->set("size", -1);
	cam->set("near", 0);
	cam->set("far", 0.25f);
	cam->set("near", NAN);
	EXPECT_EQ(errors.texts(), (std::vector<std::string>{ "Condition ' fov <= 0 || fov >= 180 ' is true.", "Condition ' size <= 0 ' is true.",
	                                  "Condition ' z_near <= 0 ' is true.", "Condition ' z_far <= z_near ' is true.", "Condition ' !std::isfinite(value) ' is true." }));
	EXPECT_EQ(cam->get_fov(), 50);
	EXPECT_EQ(cam->get_size(), 2);
	EXPECT_EQ(cam->get_znear(), 0.5f);
	EXPECT_EQ(cam->get_zfar(), 80);
	// A camera stored with near 200 and far 300 loads in that order.
	errors.clear();
	vs->calls.clear();
	cam->set("near", 200);
	EXPECT_TRUE(vs->filtered("camera_set").empty()); // waits for its far
	EXPECT_EQ(cam->project_position(Point2(10, 20)), Vector3());
	EXPECT_EQ(errors.texts(), std::vector<std::string>{ "Condition ' z_far <= z_near ' is true." });
	errors.clear();
	cam->set("far", 300);
	EXPECT_EQ(errors.count(), 0u);
	EXPECT_EQ(vs->filtered("camera_set_perspective").back(), "camera_set_perspective(" + rid(cam) + ",50,200,300)");
}

TEST_F(CameraTest, OrthogonalRaysAndTheNearPlane) {
	Viewport *vp = viewport(Rect2(0, 0, 200, 100));
	Camera *cam = camera_in(vp, "C", Vector3(5, 0, 0));
	cam->set_orthogonal(2, 0.1f, 100);
	const Transform t = cam->get_camera_transform();
	const Vector3 centre = cam->project_ray_origin(Point2(100, 50));
	const Vector3 corner = cam->project_ray_origin(Point2(0, 0));
	EXPECT_NEAR((centre - t.xform(Vector3(0, 0, -0.1f))).length(), 0, 1e-6);
	EXPECT_NEAR((corner - t.xform(Vector3(-2, 1, -0.1f))).length(), 0, 1e-6);
	EXPECT_EQ(cam->project_ray_normal(Point2(13, 77)), Vector3(0, 0, -1));

	cam->set_perspective(60, 0.1f, 100);
	EXPECT_EQ(cam->project_ray_origin(Point2(13, 77)), Vector3(5, 0, 0));
	EXPECT_NEAR((cam->project_local_ray_normal(Point2(100, 50)) - Vector3(0, 0, -1)).length(), 0, 1e-6);
	const Point2 ahead = cam->unproject_position(Vector3(5, 0, -10));
	EXPECT_NEAR(ahead.x, 100, 1e-3);
	EXPECT_NEAR(ahead.y, 50, 1e-3);

	EXPECT_TRUE(cam->is_position_behind(Vector3(5, 0, 0)));
	EXPECT_TRUE(cam->is_position_behind(Vector3(5, 0, -0.05f)));
	EXPECT_FALSE(cam->is_position_behind(Vector3(5, 0, -0.2f)));
}

TEST_F(CameraTest, ZeroSizeViewportsAndOutsideTheTreeAreReported) {
	TestOS::get()->video_mode = OS::VideoMode(0, 0);
	Viewport *vp = viewport(Rect2(5, 5, 0, 0));
	Camera *cam = camera_in(vp, "C");
	cam->make_current();
	ErrorCapture errors;
	EXPECT_EQ(cam->project_local_ray_normal(Point2(1, 1)), Vector3());
	EXPECT_EQ(cam->project_ray_origin(Point2(1, 1)), Vector3());
	EXPECT_EQ(cam->project_position(Point2(1, 1)), Vector3());
	EXPECT_EQ(cam->unproject_position(Vector3(0, 0, -5)), Point2());
	EXPECT_TRUE(cam->get_frustum().empty());
	EXPECT_EQ(errors.count(), 5u);
	for (const CapturedError &e : errors.get())
		EXPECT_NE(e.error.find("viewport_size"), std::string::npos) << e.error;
	frame(); // the world's pass gets no frustum and culls nothing

	Camera *out = memnew(Camera);
	errors.clear();
	EXPECT_EQ(out->project_ray_origin(Point2()), Vector3());
	EXPECT_EQ(out->unproject_position(Vector3()), Point2());
	EXPECT_TRUE(out->get_frustum().empty());
	ASSERT_EQ(errors.count(), 3u);
	EXPECT_EQ(errors.get()[0].error, "Condition ' !is_inside_tree() ' is true. returned: Vector3()");
	EXPECT_EQ(errors.get()[0].detail, "Camera is not inside scene.");
	EXPECT_EQ(errors.get()[1].error, "Condition ' !is_inside_tree() ' is true. returned: Vector2()");
	EXPECT_EQ(errors.get()[2].error, "Condition ' !is_inside_world() ' is true. returned: Vector<Plane>()");
	memdelete(out);
}

TEST_F(CameraTest, OffsetsMoveOnlyTheServerCamera) {
	Camera *cam = camera_in(root(), "C", Vector3(0, 0, 5));
	flush();
	vs->calls.clear();
	cam->set("h_offset", 2.0f);
	EXPECT_TRUE(vs->filtered("camera_set_transform").empty());
	cam->set_v_offset(1);
	EXPECT_EQ(vs->filtered("camera_set_transform"), (std::vector<std::string>{ "camera_set_transform(" + rid(cam) + ",(2,1,5))" }));
	EXPECT_EQ(cam->get_camera_transform().origin, Vector3(0, 0, 5));
}

TEST_F(CameraTest, InterpolatedCameraFollowsItsTarget) {
	InterpolatedCamera *ic = memnew(InterpolatedCamera);
	ic->set_name("IC");
	root()->add_child(ic);
	EXPECT_EQ(ic->get_speed(), 1);
	EXPECT_FALSE(ic->is_interpolation_enabled());
	EXPECT_FALSE(ic->is_processing());

	Camera *target = camera_in(root(), "T", Vector3(10, 0, 0));
	target->set_perspective(90, 0.1f, 100);
	ic->set_target(target);
	EXPECT_EQ(String(ic->get_target_path()), String("../T"));
	ic->set_interpolation_enabled(true);
	EXPECT_TRUE(ic->is_processing());
	frame(0.5f);
	EXPECT_NEAR(ic->get_global_transform().origin.x, 5, 1e-4);
	EXPECT_NEAR(ic->get_fov(), 75, 1e-4);

	// A target of the other projection lends nothing of its projection.
	target->set_orthogonal(5, 0.1f, 100);
	frame(0.5f);
	EXPECT_NEAR(ic->get_fov(), 75, 1e-4);
	EXPECT_NEAR(ic->get_global_transform().origin.x, 7.5f, 1e-4);

	// A plain node as the target: the camera stands still.
	Node *plain = memnew(Node);
	plain->set_name("P");
	root()->add_child(plain);
	ic->set_target_path(NodePath("../P"));
	frame(0.5f);
	EXPECT_NEAR(ic->get_global_transform().origin.x, 7.5f, 1e-4);

	ErrorCapture errors;
	ic->call("set_target", Variant(plain));
	EXPECT_EQ(errors.texts(), (std::vector<std::string>{ "Parameter ' p_target ' is null." }));
	ic->set_interpolation_enabled(false);
	EXPECT_FALSE(ic->is_processing());
}

} // namespace
