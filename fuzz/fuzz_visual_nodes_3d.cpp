// Random property sets on the 3D visual nodes inside a running scene tree
// with a viewport: sprites (sizes, frames, regions, axes, flags), immediate
// geometry (vertices, spheres), lights (parameters, colours, shadow
// settings, attenuation), skeletons (bones, parents, poses, the stored
// form) with attachments and skinned mesh instances (morph properties,
// collision builders), particles (amounts, variables, phases, timeouts),
// quads, multimesh instances and baked-light samplers. Values are picked to
// hit the edges: NaN, infinities, huge and negative numbers, indices out of
// range.
//
// The oracle: no sanitizer report, and the visual server never receives a
// non-finite instance or bone transform (checked in the server's entry
// points below), nor a sampler resolution outside 4..32.
//
// Input: one operation per byte, each followed by the operand bytes it
// reads (node picks are one byte each, modulo the pool).

#include "fuzz/fuzz_scene_setup.h"
#include "scene/3d/baked_light_instance.h"
#include "scene/3d/bone_attachment.h"
#include "scene/3d/immediate_geometry.h"
#include "scene/3d/light.h"
#include "scene/3d/mesh_instance.h"
#include "scene/3d/multimesh_instance.h"
#include "scene/3d/particles.h"
#include "scene/3d/quad.h"
#include "scene/3d/skeleton.h"
#include "scene/3d/sprite_3d.h"
#include "scene/main/scene_main_loop.h"
#include "scene/main/viewport.h"
#include "servers/visual/visual_server_raster.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

// The text names the rule that should hold. The abort makes the fuzzer stop and keep the input
// that broke it.
void check(bool p_cond, const char *p_what) {
	if (!p_cond) {
		fprintf(stderr, "3D visual node invariant broken: %s\n", p_what);
		abort();
	}
}

// Walks the nine basis entries and the three origin parts; a single NaN or infinity in any of them
// makes the answer false.
bool finite(const Transform &t) {
	for (int i = 0; i < 3; i++) {
		for (int j = 0; j < 3; j++)
			if (!std::isfinite(t.basis[i][j]))
				return false;
		if (!std::isfinite(t.origin[i]))
			return false;
	}
	return true;
}

// The server with the oracle at its entry points.
class CheckingVisualServer : public VisualServerRaster {
public:
	// The check runs before the base class is called, so an abort leaves the node code that worked
	// out the transform on the stack, and the bad value never gets into the server's own state.
	void instance_set_transform(RID p_instance, const Transform &p_transform) override {
		check(finite(p_transform), "an instance transform is finite");
		VisualServerRaster::instance_set_transform(p_instance, p_transform);
	}
	void skeleton_bone_set_transform(RID p_skeleton, int p_bone, const Transform &p_transform) override {
		check(finite(p_transform), "a bone transform is finite");
		VisualServerRaster::skeleton_bone_set_transform(p_skeleton, p_bone, p_transform);
	}
	// Both ends are allowed: 4 and 32 pass, 3 and 33 abort.
	void baked_light_sampler_set_resolution(RID p_sampler, int p_resolution) override {
		check(p_resolution >= 4 && p_resolution <= 32, "a sampler resolution is kept to 4..32");
		VisualServerRaster::baked_light_sampler_set_resolution(p_sampler, p_resolution);
	}
	explicit CheckingVisualServer(Rasterizer *p_rasterizer)
	    : VisualServerRaster(p_rasterizer) {}
};

// Seven of the twelve remainders give an edge value or a number straight from the input. The other
// five give an ordinary one: a signed 16-bit number over 256, so -128 up to just under 128 in
// steps of 1/256. A first byte of 13 leaves 1 and gives INFINITY without reading more.
float value(FuzzReader &r) {
	const uint8_t k = r.u8();
	switch (k % 12) {
		case 0: return NAN;
		case 1: return INFINITY;
		case 2: return -INFINITY;
		case 3: return 1e30f;
		case 4: return -1e30f;
		case 5: return 0;
		case 6: return r.f32();
		default: return (float)r.i16() / 256.0f;
	}
}

// Feeds both real indices and enum casts. Remainders 4 and 5 give a small index from 0 to 15,
// which has a fair chance of naming something that exists: byte 10 gives 10, byte 16 gives 0.
int index(FuzzReader &r) {
	const uint8_t k = r.u8();
	switch (k % 6) {
		case 0: return -1;
		case 1: return 0x7fffffff;
		// The lowest int, written as a subtraction because 0x80000000 does not fit in an int.
		case 2: return -0x7fffffff - 1;
		case 3: return (int)r.u16();
		default: return k % 16;
	}
}

Vector3 vec(FuzzReader &r) {
	// Declarators separated by commas are evaluated left to right, so the three reads keep their
	// order here, which call arguments would not.
	const float x = value(r), y = value(r), z = value(r);
	return Vector3(x, y, z);
}

// Read in order, never inside one argument list: a call's arguments are
// evaluated in the compiler's order, and the same input must drive the same
// calls in every build.
Vector2 vec2(FuzzReader &r) {
	const float x = value(r), y = value(r);
	return Vector2(x, y);
}

// The alpha is read only when asked for, so a light colour uses up fewer input bytes than a
// sprite's. Reading it inside the argument list is fine, as it is the only argument there that
// reads.
Color color(FuzzReader &r, bool p_alpha) {
	const float red = value(r), green = value(r), blue = value(r);
	return p_alpha ? Color(red, green, blue, value(r)) : Color(red, green, blue);
}

// Nothing is filtered: the basis can be singular, and any of the twelve numbers can be NaN or
// infinite. Keeping those from the server is left to the nodes, which is what the server checks
// test.
Transform xform(FuzzReader &r) {
	const Vector3 x = vec(r), y = vec(r), z = vec(r);
	return Transform(Matrix3(x, y, z), vec(r));
}

Ref<ImageTexture> texture(int p_w, int p_h) {
	Image img;
	img.create(p_w, p_h, false, Image::FORMAT_RGBA);
	Ref<ImageTexture> t = memnew(ImageTexture);
	t->create_from_image(img, 0);
	return t;
}

// Gives a mesh of zero to two morph targets and one triangle or no surface at all. The targets are
// named "a" and then "b", the names the morph property operation sets. They are added before the
// surface, whose morph list must hold one entry for each.
Ref<Mesh> small_mesh(FuzzReader &r) {
	Ref<Mesh> m = memnew(Mesh);
	const int targets = r.u8() % 3;
	for (int i = 0; i < targets; i++)
		m->add_morph_target(i == 2 ? "a" : (i ? "b" : "a"));
	// An even byte leaves the mesh without a surface, so the collision builders also meet an empty
	// one.
	if (r.u8() & 1) {
		DVector<Vector3> v;
		// The comparisons turn into 0 or 1, which gives the corners (0,0,0), (1,0,0) and (0,1,0).
		for (int i = 0; i < 3; i++)
			v.push_back(Vector3(i == 1, i == 2, 0));
		Array arrays;
		// The array has a slot for every kind of vertex data; those not filled stay null, which
		// marks them as absent.
		arrays.resize(VisualServer::ARRAY_MAX);
		arrays[VisualServer::ARRAY_VERTEX] = v;
		Array morphs;
		for (int i = 0; i < targets; i++) {
			Array ma;
			ma.resize(VisualServer::ARRAY_MAX);
			ma[VisualServer::ARRAY_VERTEX] = v;
			morphs.push_back(ma);
		}
		m->add_surface(Mesh::PRIMITIVE_TRIANGLES, arrays, morphs);
	}
	return m;
}

void setup() {
	FuzzScene scene;
	scene.input_map = true;
	scene.record = false;
	// Puts the checks in place: the scene is built on this server, and calls made through the base
	// class land in its overrides.
	scene.make_visual_server = [](Rasterizer *p_rasterizer) -> VisualServerRaster * { return memnew(CheckingVisualServer(p_rasterizer)); };
	fuzz_scene_setup(scene);
}

// The node comes back outside the tree and without a parent; the caller must attach it or free it.
Spatial *make_node(uint8_t p_kind) {
	switch (p_kind % 12) {
		case 0: return memnew(Sprite3D);
		case 1: return memnew(AnimatedSprite3D);
		case 2: return memnew(ImmediateGeometry);
		case 3: return memnew(DirectionalLight);
		case 4: return memnew(OmniLight);
		case 5: return memnew(SpotLight);
		case 6: return memnew(Skeleton);
		case 7: return memnew(BoneAttachment);
		case 8: return memnew(MeshInstance);
		case 9: return memnew(Particles);
		case 10: return memnew(Quad);
		default: return memnew(BakedLightSampler);
	}
}

// One call makes two changes, one through the shared base and one through the concrete sprite
// type, so a bad axis or size can meet a new texture or frame within a single operation.
void set_sprite(SpriteBase3D *s, FuzzReader &r) {
	switch (r.u8() % 9) {
		case 0: s->set_pixel_size(value(r)); break;
		case 1: s->set_offset(vec2(r)); break;
		case 2: s->set_axis(index(r)); break;
		case 3: {
			const SpriteBase3D::DrawFlags flag = SpriteBase3D::DrawFlags(index(r));
			s->set_draw_flag(flag, r.u8() & 1);
		} break;
		case 4: s->set_alpha_cut_mode(SpriteBase3D::AlphaCutMode(index(r))); break;
		case 5: s->set_modulate(color(r, true)); break;
		case 6: s->set_opacity(value(r)); break;
		case 7: s->set_flip_h(r.u8() & 1), s->set_flip_v(r.u8() & 1); break;
		default: s->get_item_rect(); break;
	}
	if (Sprite3D *sp = s->cast_to<Sprite3D>()) {
		switch (r.u8() % 6) {
			case 0: {
				// Sizes run from 1 to 64, never 0. The width is read first to fix the order of the
				// two reads.
				const int w = 1 + r.u8() % 64;
				sp->set_texture(texture(w, 1 + r.u8() % 64));
			} break;
			case 1: sp->set_hframes(index(r)); break;
			case 2: sp->set_vframes(index(r)); break;
			case 3: sp->set_frame(index(r)); break;
			case 4: sp->set_region(r.u8() & 1); break;
			default: {
				const Vector2 pos = vec2(r);
				sp->set_region_rect(Rect2(pos, vec2(r)));
			} break;
		}
	} else if (AnimatedSprite3D *an = s->cast_to<AnimatedSprite3D>()) {
		if (r.u8() & 1) {
			Ref<SpriteFrames> f = memnew(SpriteFrames);
			// With n at 0 the frame list is set but empty, a different case from the null
			// reference chosen below.
			const int n = r.u8() % 4;
			for (int i = 0; i < n; i++)
				f->add_frame(texture(1 + i, 2));
			an->set_sprite_frames(r.u8() & 1 ? f : Ref<SpriteFrames>());
		} else {
			an->set_frame(index(r));
		}
	}
}

void set_light(Light *l, FuzzReader &r) {
	switch (r.u8() % 7) {
		case 0: {
			const Light::Parameter param = Light::Parameter(index(r));
			l->set_parameter(param, value(r));
		} break;
		case 1: {
			const Light::LightColor which = Light::LightColor(index(r));
			l->set_color(which, color(r, false));
		} break;
		case 2: l->set_project_shadows(r.u8() & 1); break;
		case 3: l->set_operator(Light::Operator(index(r))); break;
		case 4: {
			const float constant = value(r), linear = value(r), quadratic = value(r);
			l->approximate_opengl_attenuation(constant, linear, quadratic, value(r));
		} break;
		case 5: l->set_enabled(r.u8() & 1); break;
		// On omni and spot lights this case changes nothing, and only the box below is asked for.
		default:
			if (DirectionalLight *d = l->cast_to<DirectionalLight>()) {
				d->set_shadow_mode(DirectionalLight::ShadowMode(r.u8() % 4));
				const DirectionalLight::ShadowParam param = DirectionalLight::ShadowParam(index(r));
				d->set_shadow_param(param, value(r));
			}
			break;
	}
	// Asked after each change so that the box is worked out from whatever the parameters now hold,
	// NaN and huge values included.
	const AABB box = l->get_aabb();
	(void)box;
}

void set_skeleton(Skeleton *s, FuzzReader &r) {
	// Read before the operation is chosen, so every case uses up these bytes, even those that name
	// no bone.
	const int bone = index(r);
	switch (r.u8() % 10) {
		case 0: {
			// Only eight names exist, so repeats come up soon. About one name in five also gets a
			// slash, the character that separates the parts of the "bones/..." property paths.
			const String name = String("b") + itos(r.u8() % 8);
			s->add_bone(name + (r.u8() % 5 == 0 ? "/" : ""));
		} break;
		case 1: s->set_bone_parent(bone, index(r)); break;
		case 2: s->set_bone_rest(bone, xform(r)); break;
		case 3: s->set_bone_pose(bone, xform(r)); break;
		case 4: s->set_bone_custom_pose(bone, xform(r)); break;
		case 5: s->set_bone_global_pose(bone, xform(r)); break;
		case 6: s->set_bone_enabled(bone, r.u8() & 1), s->set_bone_disable_rest(bone, r.u8() & 1); break;
		case 7: s->unparent_bone_and_rest(bone); break;
		case 8: {
			static const char *keys[] = { "name", "parent", "rest", "enabled", "pose", "bound_childs", "x" };
			// Bone 3 with key 2 gives "bones/3/rest". The value's type is chosen apart from the
			// key, so a parent may be handed a transform or a pose a string.
			const String name = "bones/" + itos(bone) + "/" + keys[r.u8() % 7];
			Variant v;
			switch (r.u8() % 4) {
				case 0: v = index(r); break;
				case 1: v = xform(r); break;
				case 2: v = String("n") + itos(r.u8()); break;
				default: {
					Array a;
					a.push_back(NodePath(r.u8() & 1 ? "" : ".."));
					v = a;
				} break;
			}
			s->set(name, v);
			Variant out;
			s->get(name);
		} break;
		default:
			// Clearing is kept to one in eight so that bones can pile up between clears.
			if (r.u8() % 8 == 0)
				s->clear_bones();
			else
				s->localize_rests();
			break;
	}
	// Asked after every operation, also for a bone out of range or one that was just cleared.
	s->get_bone_transform(bone);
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

	// Holds instance IDs, not pointers, so an entry whose node is gone looks up as null instead of
	// dangling.
	std::vector<uint32_t> pool;
	auto pick = [&]() -> Spatial * {
		// An empty pool gives null without using up an input byte.
		if (pool.empty())
			return nullptr;
		Object *o = ObjectDB::get_instance(pool[r.u8() % pool.size()]);
		return o ? o->cast_to<Spatial>() : nullptr;
	};
	// The queue is flushed after each half, so calls deferred by the physics pass run before the
	// idle pass begins.
	auto frame = [&]() {
		tree->iteration(1 / 60.0f);
		MessageQueue::get_singleton()->flush();
		tree->idle(1 / 60.0f);
		MessageQueue::get_singleton()->flush();
	};

	int steps = 0;
	// The cap of 300 bounds the time one input can take, however long it is.
	while (r.remaining() && steps++ < 300) {
		switch (r.u8() % 8) {
			case 0: {
				Spatial *n = make_node(r.u8());
				// The node enters the pool before a parent is picked, so the pick can return the
				// node itself. It is not in the tree yet, so the test below sends it to the root;
				// the very first node always goes this way.
				pool.push_back(n->get_instance_ID());
				Spatial *parent = pick();
				if (parent && parent->is_inside_tree() && (r.u8() & 1))
					parent->add_child(n);
				else
					root->add_child(n);
			} break;
			// Toggles a node: one with a parent is taken out along with its children, one without
			// goes back under the root. Nodes left outside stay in the pool and can still be
			// edited there.
			case 1: {
				Spatial *n = pick();
				if (n && n->get_parent())
					n->get_parent()->remove_child(n);
				else if (n && !n->get_parent())
					root->add_child(n);
			} break;
			case 2: frame(); break;
			default: {
				Spatial *n = pick();
				if (!n)
					break;
				if (SpriteBase3D *s = n->cast_to<SpriteBase3D>()) {
					set_sprite(s, r);
				} else if (Light *l = n->cast_to<Light>()) {
					set_light(l, r);
				} else if (Skeleton *sk = n->cast_to<Skeleton>()) {
					set_skeleton(sk, r);
				} else if (BoneAttachment *ba = n->cast_to<BoneAttachment>()) {
					// Draws on the same eight names as the skeleton's bones, so the name may or
					// may not match one.
					ba->set_bone_name(String("b") + itos(r.u8() % 8));
				} else if (ImmediateGeometry *im = n->cast_to<ImmediateGeometry>()) {
					// Begin, vertices and end are separate operations, so they also arrive
					// unpaired: a vertex before any begin, or two begins in a row.
					switch (r.u8() % 4) {
						case 0: {
							const Mesh::PrimitiveType primitive = Mesh::PrimitiveType(r.u8() % 7);
							im->begin(primitive, r.u8() & 1 ? Ref<Texture>(texture(2, 2)) : Ref<Texture>());
						} break;
						case 1: im->add_vertex(vec(r)); break;
						case 2: {
							// The remainder bounds the work of building the sphere and keeps the
							// sign: -1 stays -1, the largest int gives 63 and the lowest gives 0.
							const int lats = index(r) % 64, lons = index(r) % 64;
							im->add_sphere(lats, lons, value(r));
						} break;
						default: im->end(), im->clear(); break;
					}
				} else if (MeshInstance *mi = n->cast_to<MeshInstance>()) {
					switch (r.u8() % 5) {
						case 0: mi->set_mesh(small_mesh(r)); break;
						case 1: {
							// Set whether or not the current mesh has that target, or any mesh is
							// set at all.
							const String name = String("morph/") + (r.u8() & 1 ? "a" : "b");
							mi->set(name, value(r));
						} break;
						case 2: mi->create_trimesh_collision(); break;
						case 3: mi->create_convex_collision(); break;
						// The paths lead to the parent or the grandparent, which may be a
						// skeleton, another kind of node or nothing.
						default: mi->set_skeleton_path(NodePath(r.u8() & 1 ? ".." : "../..")); break;
					}
				} else if (Particles *p = n->cast_to<Particles>()) {
					switch (r.u8() % 6) {
						case 0: p->set_amount(index(r)); break;
						case 1: {
							const Particles::Variable var = Particles::Variable(index(r));
							p->set_variable(var, value(r));
						} break;
						case 2: {
							const Particles::Variable var = Particles::Variable(index(r));
							p->set_randomness(var, value(r));
						} break;
						case 3: {
							p->set_color_phases(index(r));
							// Read apart from the phase count, so it may lie past it: 4 phases,
							// then a position for phase 11.
							const int phase = index(r);
							p->set_color_phase_pos(phase, value(r));
						} break;
						case 4: p->set_emit_timeout(value(r)), p->set_emitting(r.u8() & 1); break;
						default: {
							const Vector3 pos = vec(r);
							p->set_visibility_aabb(AABB(pos, vec(r)));
						} break;
					}
				} else if (Quad *q = n->cast_to<Quad>()) {
					q->set_axis(index(r));
					q->set_size(vec2(r));
					q->set_offset(vec2(r));
				} else if (BakedLightSampler *b = n->cast_to<BakedLightSampler>()) {
					const BakedLightSampler::Param param = BakedLightSampler::Param(index(r));
					b->set_param(param, value(r));
					b->set_resolution(index(r));
				}
			} break;
		}
	}
	// Runs even if the input asked for no frame, so that updates the last edits put off are
	// carried out under the checks.
	frame();

	// Detaches the nodes instead of leaving them for the tree to free, so the loop below can treat
	// them like those the input had already taken out.
	while (root->get_child_count())
		root->remove_child(root->get_child(root->get_child_count() - 1));
	for (uint32_t id : pool) {
		Object *o = ObjectDB::get_instance(id);
		// Only the top of each detached branch is freed, and its children go with it. A child met
		// first still has a parent and is skipped; one met later looks up as null. Freeing both
		// would be a double free.
		if (o && !o->cast_to<Node>()->get_parent())
			memdelete(o);
	}
	tree->finish();
	memdelete(tree);
	// Runs what the teardown queued, so nothing carries over into the next input.
	MessageQueue::get_singleton()->flush();
	return 0;
}
