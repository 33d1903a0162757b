/*
 * Sets up a 2D physics scene and a canvas side by side, linking them through shared transforms.
 * init() makes the space and canvas, fills a table with a texture and a collision shape per kind,
 * and then builds bodies and canvas items from that table. From there on the physics server
 * reports each body to _body_moved(), which moves the matching item. The mouse handling is
 * separate: it only stores two points, which _ray_query_callback() reads when it draws.
 */
#include "main/tests/test_physics_2d.h"

#include "core/image.h"
#include "core/math/math_funcs.h"
#include "core/object_type_db.h"
#include "core/os/main_loop.h"
#include "main/tests/convex_png.gen.h"
#include "servers/physics_2d_server.h"
#include "servers/visual_server.h"

// 32 rigid bodies of four shape kinds start on a diagonal line and fall
// onto a floor made of a random broken line, all through the 2D physics
// server's and the canvas's handles (no nodes). The force-integration
// callback copies each body's transform to the canvas item of its picture.
// The mouse sets the ends of a ray, drawn when "_ray_query_callback" is
// called by name (nothing in the test queries it).

namespace TestPhysics2D {

class TestPhysics2DMainLoop : public MainLoop {
	OV_CLASS(TestPhysics2DMainLoop, MainLoop);

	RID space;
	RID canvas;
	RID ray_item;
	// Stays at its default here. Mouse positions are stored without being converted by it, so a
	// different transform would also need a conversion in input_event().
	Matrix32 canvas_xform;
	Vector2 ray_start;
	Vector2 ray_end;

	struct ShapeKindEntry {
		RID texture;
		RID shape;
	};
	// Indexed directly by the shape type's value, so a kind numbered above SHAPE_CONVEX_POLYGON
	// would not fit.
	ShapeKindEntry shape_kinds[Physics2DServer::SHAPE_CONVEX_POLYGON + 1];

	// A grey-and-alpha picture, two bytes a pixel, made by a rule per pixel.
	template <class Grey, class Alpha>
	static Image _make_picture(int p_w, int p_h, Grey p_grey, Alpha p_alpha) {
		DVector<uint8_t> pixels;
		pixels.resize(p_w * p_h * 2);
		{
			// The inner block ends the write access before the pixels are handed to the image.
			DVector<uint8_t>::Write w = pixels.write();
			for (int r = 0; r < p_h; r++) {
				for (int c = 0; c < p_w; c++) {
					// In a picture 32 wide, row 1, column 2 has its grey at byte (32 + 2) * 2 = 68
					// and its alpha at byte 69.
					w[(r * p_w + c) * 2 + 0] = p_grey(r, c) ? 255 : 0;
					w[(r * p_w + c) * 2 + 1] = p_alpha(r, c) ? 255 : 0;
				}
			}
		}
		return Image(p_w, p_h, 0, Image::FORMAT_GRAYSCALE_ALPHA, pixels);
	}

	// Picture and shape data are given separately and nothing compares them, so the caller must
	// keep their sizes in step.
	void _set_kind(Physics2DServer::ShapeType p_kind, const Image &p_picture, const Variant &p_data) {
		VisualServer *vs = VisualServer::get_singleton();
		Physics2DServer *ps = Physics2DServer::get_singleton();
		shape_kinds[p_kind].texture = vs->texture_create_from_image(p_picture, VisualServer::TEXTURE_FLAGS_DEFAULT);
		RID shape = ps->shape_create(p_kind);
		ps->shape_set_data(shape, p_data);
		shape_kinds[p_kind].shape = shape;
	}

protected:
	static void _bind_methods() {
		ObjectTypeDB::bind_method(_MD("_body_moved"), &TestPhysics2DMainLoop::_body_moved);
		ObjectTypeDB::bind_method(_MD("_ray_query_callback"), &TestPhysics2DMainLoop::_ray_query_callback);
	}

public:
	// Must run before init() makes the bodies, which take their shapes and picture sizes from the
	// table.
	void _create_body_shape_data() {
		_set_kind(Physics2DServer::SHAPE_SEGMENT,
				_make_picture(32, 2, [](int r, int c) { return c == 0; }, [](int r, int c) { return true; }),
				Rect2(-16, 0, 16, 0));
		// The alpha rule cuts out a disc of radius 16 about pixel (16, 16), the same radius as the
		// shape. In row 16, column 0 gives 256 and is clear, while column 31 gives 225 and is
		// opaque.
		_set_kind(Physics2DServer::SHAPE_CIRCLE,
				_make_picture(32, 32, [](int r, int c) { return r == 16 || c == 16; },
						[](int r, int c) { return (r - 16) * (r - 16) + (c - 16) * (c - 16) < 256; }),
				16);
		// The shape data is half the picture's 32 by 32 size, as the shape extends both ways from
		// its centre.
		_set_kind(Physics2DServer::SHAPE_RECTANGLE,
				_make_picture(32, 32, [](int r, int c) { return r == 0 || r == 31 || c == 0 || c == 31; }, [](int r, int c) { return true; }),
				Vector2(16, 16));
		_set_kind(Physics2DServer::SHAPE_CAPSULE,
				_make_picture(32, 64, [](int r, int c) { return c == 16 || r == 16 || r == 48; },
						[](int r, int c) {
							// Counts the rows outside the straight middle part, from 16 to 48,
							// whose length is the 32 in the shape data. In row 8, d is -8, so 64 +
							// (c - 16)^2 < 256 leaves columns 3 to 29 opaque.
							const int d = r <= 16 ? r - 16 : r <= 48 ? 0 : r - 48;
							return d * d + (c - 16) * (c - 16) < 256;
						}),
				Vector2(16, 32));
		DVector<Vector2> corners;
		const Vector2 points[] = { Vector2(20, 3), Vector2(58, 23), Vector2(55, 54), Vector2(27, 60), Vector2(5, 56), Vector2(4, 20), Vector2(11, 7) };
		for (const Vector2 &p : points) {
			// Moves the outline from picture pixels to coordinates about the centre: (20, 3)
			// becomes (-12, -29). init() draws the picture centred on the body, so the two line up
			// for a picture of 64 by 64.
			corners.push_back(p - Vector2(32, 32));
		}
		_set_kind(Physics2DServer::SHAPE_CONVEX_POLYGON, Image(convex_png, -1), corners);
	}

	// p_item is the canvas item given to the server when the callback was set.
	void _body_moved(Object *p_state, RID p_item) {
		Physics2DDirectBodyState *state = p_state ? p_state->cast_to<Physics2DDirectBodyState>() : nullptr;
		CHECK_NULL(state);
		VisualServer::get_singleton()->canvas_item_set_transform(p_item, state->get_transform());
	}

	// A p_rid with id 0 stands for a miss: the whole ray is drawn in orange. On a hit the ray
	// stops at p_point, in green, and a second line shows the normal, 20 units long for a unit
	// normal.
	void _ray_query_callback(const RID &p_rid, unsigned int p_object_id, int p_shape, const Vector2 &p_point, const Vector2 &p_normal) {
		VisualServer *vs = VisualServer::get_singleton();
		// Lines add up on a canvas item, so the previous ray has to be cleared first.
		vs->canvas_item_clear(ray_item);
		const bool hit = p_rid.get_id() != 0;
		const Color green(0, 1, 0.4, 1);
		const Color orange(1, 0.4, 0, 1);
		vs->canvas_item_add_line(ray_item, ray_start, hit ? p_point : ray_end, hit ? green : orange, 2.0);
		if (hit) {
			vs->canvas_item_add_line(ray_item, p_point, p_point + p_normal * 20, green, 2.0);
		}
	}

	void input_event(const InputEvent &p_event) override {
		// Presses are handled as well as motion, so a click without a drag also sets an end.
		if (p_event.type == InputEvent::MOUSE_BUTTON && p_event.mouse_button.pressed) {
			const Vector2 at(p_event.mouse_button.x, p_event.mouse_button.y);
			if (p_event.mouse_button.button_index == BUTTON_LEFT) {
				ray_end = at;
			} else if (p_event.mouse_button.button_index == BUTTON_RIGHT) {
				ray_start = at;
			}
		}
		if (p_event.type == InputEvent::MOUSE_MOTION) {
			const Vector2 at(p_event.mouse_motion.x, p_event.mouse_motion.y);
			// With both buttons held, the left one wins and only the end of the ray follows the
			// mouse.
			if (p_event.mouse_motion.button_mask & BUTTON_MASK_LEFT) {
				ray_end = at;
			} else if (p_event.mouse_motion.button_mask & BUTTON_MASK_RIGHT) {
				ray_start = at;
			}
		}
	}

	void init() override {
		VisualServer *vs = VisualServer::get_singleton();
		Physics2DServer *ps = Physics2DServer::get_singleton();

		space = ps->space_create();
		ps->space_set_active(space, true);
		ps->set_active(true);
		// The space's own handle is passed as the area, which sets the gravity of the space as a
		// whole. Canvas y grows downwards, so (0, 1) points down.
		ps->area_set_param(space, Physics2DServer::AREA_PARAM_GRAVITY_VECTOR, Vector2(0, 1));
		ps->area_set_param(space, Physics2DServer::AREA_PARAM_GRAVITY, 98);

		RID vp = vs->viewport_create();
		canvas = vs->canvas_create();
		vs->viewport_attach_canvas(vp, canvas);
		vs->viewport_attach_to_screen(vp, 0);
		vs->viewport_set_canvas_transform(vp, canvas, canvas_xform);

		ray_item = vs->canvas_item_create();
		vs->canvas_item_set_parent(ray_item, canvas);

		_create_body_shape_data();

		static const Physics2DServer::ShapeType cycle[] = {
			Physics2DServer::SHAPE_CIRCLE, Physics2DServer::SHAPE_CAPSULE, Physics2DServer::SHAPE_RECTANGLE, Physics2DServer::SHAPE_CONVEX_POLYGON
		};
		for (int i = 0; i < 32; i++) {
			const Physics2DServer::ShapeType kind = cycle[i % 4];
			// Each body starts 40 further right and 40 higher than the one before, from (152, 100)
			// to (1392, -1140), and turned by another 0.8 radians.
			const Matrix32 xform((float)(i * 0.8), Vector2(152 + i * 40, 100 - 40 * i));
			RID body = ps->body_create(Physics2DServer::BODY_MODE_RIGID, false);
			ps->body_add_shape(body, shape_kinds[kind].shape, Matrix32());
			ps->body_set_space(body, space);
			// The floor is made of lines without thickness, which a fast body could jump across
			// between two steps; casting the shape along its path guards against that.
			ps->body_set_continuous_collision_detection_mode(body, Physics2DServer::CCD_MODE_CAST_SHAPE);
			ps->body_set_state(body, Physics2DServer::BODY_STATE_TRANSFORM, xform);

			RID item = vs->canvas_item_create();
			vs->canvas_item_set_parent(item, canvas);
			// Puts the picture in its starting place without waiting for the first callback.
			vs->canvas_item_set_transform(item, xform);
			const Size2 size(vs->texture_get_width(shape_kinds[kind].texture), vs->texture_get_height(shape_kinds[kind].texture));
			// The rectangle is centred on the item's origin because the body's transform refers to
			// its centre. A 32 by 64 capsule gives a corner of (-16, -32).
			vs->canvas_item_add_texture_rect(item, Rect2(-size / 2, size), shape_kinds[kind].texture, false, Color(1, 1, 1, 1), false);
			ps->body_set_force_integration_callback(body, this, "_body_moved", item);
		}

		Vector2 points[30];
		for (int k = 0; k < 30; k++) {
			// The floor spans x from 0 to 1740, beyond the last body's start at 1392, with heights
			// between 340 and 410.
			points[k] = Vector2(k * 60, 340 + Math::randf() * 70);
		}
		DVector<Vector2> segments;
		// The concave shape takes its segments as separate pairs of ends, so inner points appear
		// twice: 30 points give 29 segments and 58 entries.
		for (int k = 1; k < 30; k++) {
			segments.push_back(points[k - 1]);
			segments.push_back(points[k]);
		}
		RID floor_shape = ps->shape_create(Physics2DServer::SHAPE_CONCAVE_POLYGON);
		ps->shape_set_data(floor_shape, segments);
		RID floor = ps->body_create(Physics2DServer::BODY_MODE_STATIC, false);
		ps->body_set_space(floor, space);
		ps->body_add_shape(floor, floor_shape, Matrix32());
		ps->body_set_state(floor, Physics2DServer::BODY_STATE_TRANSFORM, Matrix32());

		RID floor_item = vs->canvas_item_create();
		vs->canvas_item_set_parent(floor_item, canvas);
		vs->canvas_item_set_transform(floor_item, Matrix32());
		// Steps by two to read one pair at a time, drawing the same segments that collide.
		for (int k = 0; k + 1 < segments.size(); k += 2) {
			vs->canvas_item_add_line(floor_item, segments[k], segments[k + 1], Color(0, 0, 0, 1), 2.0);
		}
	}

	bool idle(float p_time) override { return false; }
	void finish() override {}
};

MainLoop *test() {
	// The server finds _body_moved() by name, which requires a registered type; the check allows
	// test() to be called more than once.
	if (!ObjectTypeDB::type_exists("TestPhysics2DMainLoop")) {
		ObjectTypeDB::register_type<TestPhysics2DMainLoop>();
	}
	return memnew(TestPhysics2DMainLoop);
}

} // namespace TestPhysics2D
