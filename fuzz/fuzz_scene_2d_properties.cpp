// A property sweep over the 2D nodes (tile maps, particles, lights and
// polygons among them): instance them by name, set their
// properties to arbitrary values (wrong types, NaN, infinities, huge
// numbers, nulls, resources and nodes), build them into a running scene tree
// in any shape, move the view and the cameras' group, send touches and run
// frames (at least ten), then take everything apart.
//
// Oracles:
// - Round trip: on the visibility, touch-button and parallax classes, whose
//   setters store what they are given, a property read back right after
//   being set to what it read gives the same value, bit for bit.
// - Model: once every node has left the tree no notifier is on screen and
//   no enabler controls a node; once every node is freed the input action
//   the touch buttons press is no longer pressed (a button freed while held
//   lets its action go).
// - Stored forms: a tile map's "tile_data" read back after loading any
//   integers loads into a fresh map and reads back the same, pairs in row
//   order, each naming its cell's id; a frame list loaded from any array has
//   its size, with an entry exactly where the array held a texture.
// Refused values are expected (they report); nothing may crash, hang or
// leak.
//
// Input: one operation per byte ([op u8]) followed by its operand bytes;
// node picks are one byte each, modulo the pool.

#include "fuzz/fuzz_scene_setup.h"
#include "fuzz/fuzz_same_value.h"
#include "scene/2d/animated_sprite.h"
#include "scene/2d/light_occluder_2d.h"
#include "scene/2d/tile_map.h"
#include "scene/2d/visibility_notifier_2d.h"
#include "scene/main/scene_main_loop.h"
#include "scene/main/viewport.h"
#include "scene/resources/bit_mask.h"
#include "scene/resources/color_ramp.h"
#include "scene/resources/curve.h"
#include "scene/resources/material.h"
#include "scene/resources/texture.h"
#include "servers/visual/visual_server_raster.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

// The 2D nodes; classes not in this build are skipped.
const char *const class_names[] = {
	"Node2D", "Sprite", "ViewportSprite", "Position2D", "YSort", "BackBufferCopy", "CanvasModulate",
	"RemoteTransform2D", "Path2D", "PathFollow2D", "VisibilityNotifier2D", "VisibilityEnabler2D",
	"TouchScreenButton", "ParallaxBackground", "ParallaxLayer", "CanvasLayer", "Camera2D",
	"RigidBody2D", "AnimationPlayer", "Particles2D", "Node", "AnimatedSprite", "Polygon2D", "Light2D",
	"LightOccluder2D", "ParticleAttractor2D", "TileMap"
};
// Classes whose own properties store what they are given.
const char *const round_trip_classes[] = {
	"VisibilityNotifier2D", "VisibilityEnabler2D", "TouchScreenButton", "ParallaxBackground", "ParallaxLayer"
};

const char *const strings[] = { "", "fz", "zz", "res://nothing.png", "Always", "..", "/root" };
const char *const paths[] = { "", ".", "..", "../n1", "/root", "/root/n0", "n2/n3" };
const char ACTION[] = "fz";
const int POOL_MAX = 12;
const int STEPS_MAX = 96;

void check(bool p_cond, const char *p_what) {
	if (!p_cond) {
		fprintf(stderr, "2D property sweep: %s\n", p_what);
		abort();
	}
}

std::vector<StringName> creatable;
// Textures, bit mask, curve, material, frame list, occluder polygon, colour
// ramp, tile set.
std::vector<Ref<Resource>> resources;

float any_real(FuzzReader &r) {
	const float special[] = { 0.0f, -0.0f, 1.0f, -1.0f, 0.5f, 100.0f, 1e30f, -1e30f, INFINITY, -INFINITY, NAN, 3e9f };
	const uint8_t k = r.u8();
	return k < 192 ? special[k % 12] : r.f32();
}

Vector2 any_vector2(FuzzReader &r) {
	const float x = any_real(r);
	return Vector2(x, any_real(r));
}

// Up to 17 integers: whole tile data pairs and an odd one out.
DVector<int> any_ints(FuzzReader &r) {
	DVector<int> ints;
	const int n = r.u8() % 18;
	for (int i = 0; i < n; i++) {
		const uint32_t lo = r.u16();
		ints.push_back((int)(lo | (uint32_t(r.u16()) << 16)));
	}
	return ints;
}

Variant any_value(FuzzReader &r, const std::vector<uint32_t> &p_pool) {
	switch (r.u8() % 16) {
		case 0:
			return Variant();
		case 1:
			return Variant(bool(r.u8() & 1));
		case 2:
			return Variant((int)r.i16());
		case 3: {
			const int64_t big[] = { -1, 0, 1, 2, 5, 1 << 30, -(1 << 30), INT64_MAX };
			return Variant(big[r.u8() % 8]);
		}
		case 4:
			return Variant(any_real(r));
		case 5:
			return Variant(String(strings[r.u8() % 7]));
		case 6:
			return Variant(any_vector2(r));
		case 7: {
			const Vector2 pos = any_vector2(r);
			return Variant(Rect2(pos, any_vector2(r)));
		}
		case 8: {
			Matrix32 m;
			m.cols[0] = any_vector2(r);
			m.cols[1] = any_vector2(r);
			m.cols[2] = any_vector2(r);
			return Variant(m);
		}
		case 9: {
			const float cr = any_real(r), cg = any_real(r), cb = any_real(r);
			return Variant(Color(cr, cg, cb, any_real(r)));
		}
		case 10:
			return Variant(NodePath(paths[r.u8() % 7]));
		case 11: {
			const uint8_t k = r.u8();
			return k % 5 == 4 ? Variant(Ref<Resource>()) : Variant(resources[k % resources.size()]);
		}
		case 12: {
			// A node of the pool, alive or freed (then null).
			if (p_pool.empty())
				return Variant();
			return Variant(ObjectDB::get_instance(p_pool[r.u8() % p_pool.size()]));
		}
		case 13: {
			DVector<Vector2> points;
			const int n = r.u8() % 9;
			for (int i = 0; i < n; i++)
				points.push_back(any_vector2(r));
			return Variant(points);
		}
		case 14:
			return Variant(any_ints(r));
		default:
			return Variant(Array());
	}
}

void check_tile_data_round_trip(const DVector<int> &p_data) {
	TileMap *a = memnew(TileMap);
	a->set("tile_data", p_data);
	const DVector<int> d1 = a->get("tile_data");
	check(d1.size() % 2 == 0, "tile data comes in pairs");
	for (int i = 0; i + 1 < d1.size(); i += 2) {
		const int x = int16_t(uint32_t(d1[i]) & 0xFFFF), y = int16_t(uint32_t(d1[i]) >> 16);
		check(a->get_cell(x, y) == int32_t(uint32_t(d1[i + 1]) << 8) >> 8, "a stored pair names its cell's id");
		if (i >= 2) {
			const int px = int16_t(uint32_t(d1[i - 2]) & 0xFFFF), py = int16_t(uint32_t(d1[i - 2]) >> 16);
			check(py < y || (py == y && px < x), "stored cells are in row order");
		}
	}
	TileMap *b = memnew(TileMap);
	b->set("tile_data", d1);
	const DVector<int> d2 = b->get("tile_data");
	check(d2.size() == d1.size(), "tile data reloads to the same length");
	for (int i = 0; i < d1.size(); i++)
		check(d1[i] == d2[i], "tile data reloads to the same integers");
	memdelete(b);
	memdelete(a);
}

void check_frames_model(const Array &p_frames) {
	Ref<SpriteFrames> f = memnew(SpriteFrames);
	f->set("frames", p_frames);
	check(f->get_frame_count() == p_frames.size(), "a loaded frame list has the array's size");
	for (int i = 0; i < p_frames.size(); i++) {
		const Object *o = p_frames[i].get_type() == Variant::OBJECT ? (Object *)p_frames[i] : nullptr;
		const bool is_texture = o && o->cast_to<Texture>();
		check(f->get_frame(i).is_valid() == is_texture, "a frame is kept exactly where a texture was");
	}
}

bool is_round_trip_class(const Object *p_object, List<PropertyInfo> *r_own) {
	for (const char *c : round_trip_classes) {
		if (p_object->get_type() == StringName(c)) {
			ObjectTypeDB::get_property_list(c, r_own, true);
			return true;
		}
	}
	return false;
}

void setup() {
	FuzzScene scene;
	scene.input = true;
	fuzz_scene_setup(scene);
	InputMap::get_singleton()->add_action(ACTION);

	for (const char *c : class_names) {
		if (ObjectTypeDB::can_instance(c))
			creatable.push_back(c);
	}
	Ref<ImageTexture> tex;
	tex.instance();
	tex->create(16, 8, Image::FORMAT_RGBA);
	resources.push_back(tex);
	Ref<BitMap> mask;
	mask.instance();
	mask->create(Size2(6, 6));
	mask->set_bit_rect(Rect2(0, 0, 3, 6), true);
	resources.push_back(mask);
	Ref<Curve2D> curve;
	curve.instance();
	curve->add_point(Vector2(0, 0));
	curve->add_point(Vector2(100, 40), Vector2(-10, 0), Vector2(10, 0));
	resources.push_back(curve);
	Ref<CanvasItemMaterial> material;
	material.instance();
	resources.push_back(material);
	Ref<SpriteFrames> frames;
	frames.instance();
	frames->add_frame(tex);
	frames->add_frame(Ref<Texture>());
	resources.push_back(frames);
	Ref<OccluderPolygon2D> occluder;
	occluder.instance();
	DVector<Vector2> square;
	square.push_back(Vector2(0, 0));
	square.push_back(Vector2(8, 0));
	square.push_back(Vector2(8, 8));
	square.push_back(Vector2(0, 8));
	occluder->set_polygon(square);
	resources.push_back(occluder);
	Ref<ColorRamp> ramp;
	ramp.instance();
	resources.push_back(ramp);
	Ref<TileSet> tiles;
	tiles.instance();
	tiles->create_tile(0);
	tiles->tile_set_texture(0, tex);
	tiles->create_tile(1);
	tiles->tile_set_texture(1, tex);
	tiles->tile_set_region(1, Rect2(4, 0, 4, 4));
	tiles->tile_set_light_occluder(1, occluder);
	resources.push_back(tiles);

	atexit([]() {
		resources.clear();
	});
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
	setup();
	return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *p_data, size_t p_size) {
	FuzzReader r(p_data, p_size);
	SceneTree *tree = memnew(SceneTree);
	tree->init();
	Viewport *root = tree->get_root();
	root->set_rect(Rect2(0, 0, 320, 240));
	const String camera_group = "__cameras_" + itos(root->get_viewport().get_id());

	std::vector<uint32_t> pool; // every node made, alive or not
	auto pick = [&]() -> Node * {
		if (pool.empty())
			return nullptr;
		Object *o = ObjectDB::get_instance(pool[r.u8() % pool.size()]);
		return o ? o->cast_to<Node>() : nullptr;
	};
	auto frame = [&]() {
		tree->iteration(1 / 60.0f);
		MessageQueue::get_singleton()->flush();
		tree->idle(1 / 60.0f);
		MessageQueue::get_singleton()->flush();
	};

	int frames = 0;
	for (int step = 0; step < STEPS_MAX && r.remaining(); step++) {
		switch (r.u8() % 10) {
			case 0: { // make a node, under a pool node or the root
				if ((int)pool.size() >= POOL_MAX)
					break;
				Object *o = ObjectTypeDB::instance(creatable[r.u8() % creatable.size()]);
				Node *n = o ? o->cast_to<Node>() : nullptr;
				check(n, "2D classes make nodes");
				n->set_name("n" + itos(pool.size()));
				pool.push_back(n->get_instance_ID());
				Node *parent = (r.u8() & 1) ? pick() : root;
				if (parent && parent != n)
					parent->add_child(n);
			} break;
			case 1: { // set a property
				Node *n = pick();
				if (!n)
					break;
				List<PropertyInfo> props;
				n->get_property_list(&props);
				if (props.empty())
					break;
				const PropertyInfo &pi = props[r.u8() % props.size()];
				n->set(pi.name, any_value(r, pool));
			} break;
			case 2: { // round trip of one own property
				Node *n = pick();
				List<PropertyInfo> own;
				if (!n || !is_round_trip_class(n, &own) || own.empty())
					break;
				const StringName name = own[r.u8() % own.size()].name;
				n->set(name, any_value(r, pool));
				const Variant v1 = n->get(name);
				n->set(name, v1);
				// Vectors and rectangles holding a NaN never equal themselves.
				if (fuzz_same_value(v1, v1))
					check(fuzz_same_value(n->get(name), v1), "a stored property reads back as set");
			} break;
			case 3:
				frame();
				frames++;
				break;
			case 4: { // a touch or a drag, on device 0 or 1
				InputEvent ev;
				const uint8_t k = r.u8();
				ev.type = (k & 1) ? InputEvent::SCREEN_DRAG : InputEvent::SCREEN_TOUCH;
				ev.device = (k >> 1) & 1;
				const int finger = (k >> 2) % 3;
				const int x = r.i16() % 400, y = r.i16() % 300;
				if (ev.type == InputEvent::SCREEN_TOUCH) {
					ev.screen_touch.index = finger;
					ev.screen_touch.x = x;
					ev.screen_touch.y = y;
					ev.screen_touch.pressed = (k >> 4) & 1;
				} else {
					ev.screen_drag.index = finger;
					ev.screen_drag.x = x;
					ev.screen_drag.y = y;
				}
				tree->input_event(ev);
			} break;
			case 5: { // the view moves: the viewport's canvas transform and the cameras' group
				Matrix32 m;
				if (r.u8() & 1) {
					const float sx = any_real(r);
					m.scale(Size2(sx, any_real(r)));
				}
				m.cols[2] = any_vector2(r);
				root->set_canvas_transform(m);
				tree->call_group(SceneTree::GROUP_CALL_REALTIME, camera_group, "_camera_moved", m);
			} break;
			case 6: { // take a node out of its parent
				Node *n = pick();
				if (n && n->get_parent())
					n->get_parent()->remove_child(n);
			} break;
			case 7: { // free a node (with what is below it)
				Node *n = pick();
				if (n)
					memdelete(n);
			} break;
			case 8: { // move a node under another one
				Node *n = pick();
				Node *to = pick();
				if (!n || !to || n == to || n->is_a_parent_of(to))
					break;
				if (n->get_parent())
					n->get_parent()->remove_child(n);
				to->add_child(n);
			} break;
			case 9: { // stored forms: tile data, then a frame list
				check_tile_data_round_trip(any_ints(r));
				Array a;
				const int n = r.u8() % 6;
				for (int i = 0; i < n; i++)
					a.push_back(any_value(r, pool));
				check_frames_model(a);
			} break;
		}
	}
	for (; frames < 10; frames++)
		frame();

	// Everything leaves the tree: nothing is seen and nothing controlled.
	while (root->get_child_count())
		root->remove_child(root->get_child(root->get_child_count() - 1));
	for (uint32_t id : pool) {
		Object *o = ObjectDB::get_instance(id);
		if (!o)
			continue;
		VisibilityNotifier2D *vn = o->cast_to<VisibilityNotifier2D>();
		if (vn)
			check(!vn->is_on_screen(), "a notifier outside the tree is not on screen");
		VisibilityEnabler2D *ve = o->cast_to<VisibilityEnabler2D>();
		if (ve)
			check(ve->get_controlled_count() == 0, "an enabler outside the tree controls nothing");
	}
	// Everything is freed: no button holds the action.
	for (uint32_t id : pool) {
		Object *o = ObjectDB::get_instance(id);
		if (o && !o->cast_to<Node>()->get_parent())
			memdelete(o);
	}
	check(!Input::get_singleton()->is_action_pressed(ACTION), "freed buttons leave their action released");

	tree->finish();
	memdelete(tree);
	MessageQueue::get_singleton()->flush();
	return 0;
}
