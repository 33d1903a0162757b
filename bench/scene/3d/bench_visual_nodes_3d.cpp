// Drawn frames of 3D visual nodes, beside the same scenes in Irrlicht 1.8's
// OpenGL driver (bench_visual_nodes_3d_irrlicht.cpp) on the same X display
// and software rasterizer (see bench/scene/gui/drawn_frame_rig.h):
// - N mesh instances of a lit cube in a grid under one, two or three lights
//   (a directional light, casting shadows or not, then up to two omni
//   lights);
// - N instances of the same cube (1,000, 8,000 and 10,000) under the
//   directional light, as one MultiMesh or as N mesh instances;
// - N skinned characters, each a strip of 30 segments on a chain of 30
//   bones whose poses change every frame, each character in a phase of its
//   own, under the same three lights, the directional one casting shadows
//   or not;
// - particle emitters of 1,000 particles each (10 of them: 10^4), rising
//   from a small box, each system one GL draw on both sides: one flat
//   colour, or textured, fading over their life and added to the screen.
// Every row is drawn into a window of 320x240 (window argument 0) and of
// 1280x720 (1). A frame is the tree's idle, the server's draw and the swap.
// The figures are per frame; the state is built once per benchmark.

#include "bench/scene/3d/visual_nodes_3d_rig.h"
#include "bench/scene/3d/covered_place.h"
#include "bench/scene/gui/drawn_frame_rig.h"
#include "core/globals.h"
#include "core/message_queue.h"
#include "core/object_type_db.h"
#include "scene/3d/camera.h"
#include "scene/3d/light.h"
#include "scene/3d/mesh_instance.h"
#include "scene/3d/multimesh_instance.h"
#include "scene/3d/particles.h"
#include "scene/3d/skeleton.h"
#include "scene/main/scene_main_loop.h"
#include "scene/main/viewport.h"
#include "scene/resources/material.h"
#include "scene/resources/surface_tool.h"
#include "scene/resources/texture.h"

#include <benchmark/benchmark.h>

#include <cmath>

namespace {

const int CHARACTER_BONES = 30;

// A strip one unit wide and CHARACTER_BONES units high, segment i on bone i.
Ref<Mesh> vis3d_character_mesh() {
	DVector<Vector3> v, n;
	DVector<float> bones, weights;
	for (int i = 0; i < CHARACTER_BONES; i++) {
		for (const Vector2 &p : { Vector2(-0.5f, 0), Vector2(0.5f, 0), Vector2(0.5f, 1), Vector2(-0.5f, 0), Vector2(0.5f, 1), Vector2(-0.5f, 1) }) {
			v.push_back(Vector3(p.x, i + p.y, 0));
			n.push_back(Vector3(0, 0, 1));
			for (int k = 0; k < 4; k++) {
				bones.push_back(k == 0 ? i : 0);
				weights.push_back(k == 0 ? 1 : 0);
			}
		}
	}
	Array arrays;
	arrays.resize(VisualServer::ARRAY_MAX);
	arrays[VisualServer::ARRAY_VERTEX] = v;
	arrays[VisualServer::ARRAY_NORMAL] = n;
	arrays[VisualServer::ARRAY_BONES] = bones;
	arrays[VisualServer::ARRAY_WEIGHTS] = weights;
	Ref<Mesh> m = memnew(Mesh);
	m->add_surface(Mesh::PRIMITIVE_TRIANGLES, arrays);
	return m;
}

// Opens p_scene in the window of p_size and registers the rows' types: its
// root, or nullptr (the row skipped) where there is no display.
Node *vis3d_open(benchmark::State &state, DrawnScene &p_scene, int p_size) {
	if (!p_scene.open(VIS3D_VIEW_W[p_size], VIS3D_VIEW_H[p_size])) {
		state.SkipWithError("no display");
		return nullptr;
	}
	vis3d_types();
	return p_scene.tree()->get_root();
}

// As vis3d_open, with the setting p_name at p_value while the renderer is
// made (it reads its settings then), from a settings store made for that
// where the benchmarks run without one; the setting is put back to
// p_restore after.
Node *vis3d_open_with(benchmark::State &state, DrawnScene &p_scene, int p_size, const char *p_name, const Variant &p_value, const Variant &p_restore) {
	Globals *globals = Globals::get_singleton();
	Globals *own_globals = globals ? nullptr : memnew(Globals);
	Globals::get_singleton()->set(p_name, p_value);
	const bool opened = p_scene.open(VIS3D_VIEW_W[p_size], VIS3D_VIEW_H[p_size]);
	if (own_globals)
		memdelete(own_globals);
	else
		globals->set(p_name, p_restore);
	if (!opened) {
		state.SkipWithError("no display");
		return nullptr;
	}
	vis3d_types();
	return p_scene.tree()->get_root();
}

// Draws the frames before a row is timed. The second frame of a scene
// still has the driver compile programs for it (the first frame of 1,000
// cubes under three lights timed after one frame spent 10 M of its 77 M
// instructions compiling), which a short timed run would count against
// every frame; Irrlicht's rows draw as many frames first.
void vis3d_settle(DrawnScene &p_scene) {
	for (int i = 0; i < VIS3D_SETTLE_FRAMES; i++)
		p_scene.frame();
}

// Arguments: cubes, lights (1 to 3), shadows (0 or 1), window.
void BM_Visual3D_MeshInstances(benchmark::State &state) {
	DrawnScene scene;
	const int size = state.range(3);
	Node *root = vis3d_open(state, scene, size);
	if (!root)
		return;
	const int n = state.range(0);
	vis3d_camera(root, vis3d_grid_camera_position(vis3d_grid_side(n)), Vector3(0, 0, 0));
	vis3d_lights(root, state.range(2) != 0, state.range(1));
	vis3d_grid_instances(root, vis3d_cube(), n);
	vis3d_settle(scene);
	auto frame = [&] { scene.frame(); };
	drawn_timed_frames(state, frame, n);
}
BENCHMARK(BM_Visual3D_MeshInstances)->ArgsProduct({ { 100, 250, 1000 }, { 1, 2, 3 }, { 0, 1 }, { 0, 1 } })->Unit(benchmark::kMillisecond);

// The rows above lit per vertex instead of per pixel (the setting
// "rasterizer/use_fragment_lighting" off): the light worked out at the
// corners and mixed across each triangle, as Irrlicht's fixed-function
// lighting does. Arguments: cubes, lights, window; no shadows. Their bare
// GL floor: BM_GLFloor_MeshInstancesVertexLit in
// bench_visual_nodes_3d_floor.cpp.
void BM_Visual3D_MeshInstancesVertexLit(benchmark::State &state) {
	DrawnScene scene;
	Node *root = vis3d_open_with(state, scene, state.range(2), "rasterizer/use_fragment_lighting", false, true);
	if (!root)
		return;
	const int n = state.range(0);
	vis3d_camera(root, vis3d_grid_camera_position(vis3d_grid_side(n)), Vector3(0, 0, 0));
	vis3d_lights(root, false, state.range(1));
	vis3d_grid_instances(root, vis3d_cube(), n);
	vis3d_settle(scene);
	auto frame = [&] { scene.frame(); };
	drawn_timed_frames(state, frame, n);
}
BENCHMARK(BM_Visual3D_MeshInstancesVertexLit)->ArgsProduct({ { 100, 250, 1000 }, { 1, 2, 3 }, { 0, 1 } })->Unit(benchmark::kMillisecond);

// Arguments: instances, as nodes (0: one MultiMesh, 1: that many mesh
// instances), shadows, window. The grid and the light are the mesh
// instances' rows' with one light.
// The camera's cull keeps at most VisualServerRaster::MAX_INSTANCE_CULL
// (8,192) instances, the light among them, and draws no more: of 10,000
// cubes as nodes only 8,192 are drawn, while the MultiMesh, one instance,
// draws all of them. At 8,000 every cube is in the view and under the
// limit on both sides, so the 8,000 rows compare the same draws (the
// gl_draws and gl_vertices counters); the 10,000 rows stand beside
// Irrlicht, which draws all 10,000 nodes.
void BM_Visual3D_MultiMesh(benchmark::State &state) {
	DrawnScene scene;
	const int size = state.range(3);
	// Render lists that hold 10,000 mesh instances and their shadow pass:
	// the default capacity (4,096 elements) would leave the rest undrawn.
	Node *root = vis3d_open_with(state, scene, size, "rasterizer/max_render_elements", 2 * 10000 + 1000, 4096);
	if (!root)
		return;
	const int n = state.range(0);
	const int side = vis3d_grid_side(n);
	vis3d_camera(root, vis3d_grid_camera_position(side), Vector3(0, 0, 0));
	vis3d_lights(root, state.range(2) != 0, 1);
	Ref<Mesh> cube = vis3d_cube();
	if (state.range(1)) {
		vis3d_grid_instances(root, cube, n);
	} else {
		Ref<MultiMesh> mm = memnew(MultiMesh);
		mm->set_mesh(cube);
		mm->set_instance_count(n);
		for (int i = 0; i < n; i++)
			mm->set_instance_transform(i, Transform(Matrix3(), vis3d_grid_position(i, side)));
		mm->generate_aabb();
		MultiMeshInstance *mmi = memnew(MultiMeshInstance);
		mmi->set_multimesh(mm);
		root->add_child(mmi);
	}
	vis3d_settle(scene);
	auto frame = [&] { scene.frame(); };
	drawn_timed_frames(state, frame, n);
}
BENCHMARK(BM_Visual3D_MultiMesh)->ArgsProduct({ { 1000, 8000, 10000 }, { 0, 1 }, { 0, 1 }, { 0, 1 } })->Unit(benchmark::kMillisecond);

// Arguments: characters, shadows, window.
void BM_Visual3D_SkinnedCharacters(benchmark::State &state) {
	DrawnScene scene;
	const int size = state.range(2);
	Node *root = vis3d_open(state, scene, size);
	if (!root)
		return;
	const int n = state.range(0);
	vis3d_camera(root, Vector3(0, 15, 60), Vector3(0, 15, 0));
	vis3d_lights(root, state.range(1) != 0);
	Ref<Mesh> strip = vis3d_character_mesh();
	std::vector<Skeleton *> skeletons;
	for (int c = 0; c < n; c++) {
		Skeleton *sk = memnew(Skeleton);
		sk->set_translation(Vector3((c % 10 - 5) * 4.0f, 0, -(c / 10) * 4.0f));
		root->add_child(sk);
		for (int b = 0; b < CHARACTER_BONES; b++) {
			sk->add_bone("b" + itos(b));
			if (b > 0) {
				sk->set_bone_parent(b, b - 1);
				sk->set_bone_rest(b, Transform(Matrix3(), Vector3(0, 1, 0)));
			}
		}
		MeshInstance *mi = memnew(MeshInstance);
		mi->set_mesh(strip);
		sk->add_child(mi);
		skeletons.push_back(sk);
	}
	scene.use_frame_clock();
	vis3d_settle(scene);
	int frame_index = 0;
	auto frame = [&] {
		// Each character swings in a phase of its own.
		for (int c = 0; c < n; c++) {
			const float a = 0.02f * std::sin(frame_index * 0.1f + c * 0.7f);
			for (int b = 0; b < CHARACTER_BONES; b++)
				skeletons[c]->set_bone_pose(b, Transform(Matrix3(Vector3(0, 0, 1), a), Vector3()));
		}
		frame_index++;
		scene.frame();
	};
	drawn_timed_frames(state, frame, n);
}
BENCHMARK(BM_Visual3D_SkinnedCharacters)->ArgsProduct({ { 10, 25, 50 }, { 0, 1 }, { 0, 1 } })->Unit(benchmark::kMillisecond);

// p_textured: each quad textured by a soft spot (16 texels a side, filtered,
// repeating as Irrlicht's textures do, no mipmaps), its colour fading from white to black over its life, added
// to the screen without writing depth; otherwise one flat colour.
// Arguments: particles, window. No light: the particles are unshaded.
// Irrlicht's emitter turns each particle's direction by angles drawn from 0
// to its 10 degrees (never below 0) in three planes in turn, so its fan
// leans to one side of the upward axis: at 1280x720 its particles' pixels
// lie about 5 to the right of the emitter (the rows' "covered_x"
// counters). Our cone is tilted to lie where that fan lies: a software
// rasterizer bins each triangle into every tile its box meets, and a cone
// centred on a tile seam (an emitter in the middle of the window, x = 640)
// bins more entries than one beside it for as many triangles and pixels.
const float PARTICLES_TILT = float(-6 * Math_PI / 180);
void vis3d_particles(benchmark::State &state, bool p_textured) {
	DrawnScene scene;
	const int size = state.range(1);
	Node *root = vis3d_open(state, scene, size);
	if (!root)
		return;
	const int emitters = state.range(0) / 1000;
	vis3d_camera(root, Vector3(0, 5, 30), Vector3(0, 5, 0));
	// The frame clock's first frame takes the renderer's time since its last
	// frame on the real clock, which differs from run to run; drawn before
	// the systems exist, every step they take is one frame's.
	scene.use_frame_clock();
	scene.frame();
	Ref<FixedMaterial> m = memnew(FixedMaterial);
	m->set_flag(Material::FLAG_UNSHADED, true);
	if (p_textured) {
		Image spot(16, 16, false, Image::FORMAT_RGBA);
		for (int y = 0; y < 16; y++) {
			for (int x = 0; x < 16; x++) {
				const float d = std::sqrt((x - 7.5f) * (x - 7.5f) + (y - 7.5f) * (y - 7.5f)) / 8.0f;
				const float v = d < 1 ? 1 - d : 0;
				spot.put_pixel(x, y, Color(v, v, v, 1));
			}
		}
		Ref<ImageTexture> tex = memnew(ImageTexture);
		tex->create_from_image(spot, Texture::FLAG_FILTER | Texture::FLAG_REPEAT);
		m->set_texture(FixedMaterial::PARAM_DIFFUSE, tex);
		m->set_fixed_flag(FixedMaterial::FLAG_USE_COLOR_ARRAY, true);
		m->set_blend_mode(Material::BLEND_MODE_ADD);
	}
	for (int i = 0; i < emitters; i++) {
		// Irrlicht's emitter: a box 0.2 a side, straight up at 4 units a
		// second, quads 0.2 wide (ours are 2 sizes wide), no other force.
		// Its directions "within 10 degrees" fill a narrower fan than our
		// cone of 10 degrees about the axis: ours of 7 degrees covers as
		// many pixels, a few more (the rows' "covered" counters), so both
		// sides fill as much.
		Particles *p = memnew(Particles);
		p->set_amount(1000);
		p->set_emission_half_extents(Vector3(0.1f, 0.1f, 0.1f));
		p->set_variable(Particles::VAR_LIFETIME, 1);
		p->set_variable(Particles::VAR_SPREAD, 7.0f / 180.0f);
		p->set_variable(Particles::VAR_GRAVITY, 0);
		p->set_variable(Particles::VAR_TANGENTIAL_ACCELERATION, 0);
		p->set_variable(Particles::VAR_INITIAL_SIZE, 0.1f);
		p->set_variable(Particles::VAR_FINAL_SIZE, 0.1f);
		p->set_variable(Particles::VAR_LINEAR_VELOCITY, 4);
		p->set_material(m);
		if (p_textured) {
			p->set_color_phases(2);
			p->set_color_phase_pos(0, 0);
			p->set_color_phase_color(0, Color(1, 1, 1, 1));
			p->set_color_phase_pos(1, 1);
			p->set_color_phase_color(1, Color(0, 0, 0, 1));
		}
		p->set_translation(Vector3((i - emitters / 2) * 3.0f, 0, 0));
		p->rotate_x(float(Math_PI / 2)); // emits along -z turned to +y
		// ... then leant toward +x on the screen.
		Transform t = p->get_transform();
		t.basis = Matrix3(Vector3(0, 0, 1), -PARTICLES_TILT) * t.basis;
		p->set_transform(t);
		root->add_child(p);
	}
	for (int i = 0; i < 90; i++) // 1.5 s, past the lifetime: the systems are full
		scene.frame();
	auto frame = [&] { scene.frame(); };
	drawn_timed_frames(state, frame, emitters * 1000);
	// The pixels the last frame's particles cover, beside Irrlicht's.
	const unsigned char background[3] = { 76, 76, 76 };
	state.counters["covered"] = drawn_frame_covered(VIS3D_VIEW_W[size], VIS3D_VIEW_H[size], background);
	const CoveredPlace place = covered_place(VIS3D_VIEW_W[size], VIS3D_VIEW_H[size], background);
	state.counters["covered_x"] = place.mean_x;
	state.counters["covered_y"] = place.mean_y;
}

void BM_Visual3D_Particles(benchmark::State &state) {
	vis3d_particles(state, false);
}
BENCHMARK(BM_Visual3D_Particles)->ArgsProduct({ { 1000, 5000, 10000 }, { 0, 1 } })->Unit(benchmark::kMillisecond);

void BM_Visual3D_ParticlesTextured(benchmark::State &state) {
	vis3d_particles(state, true);
}
BENCHMARK(BM_Visual3D_ParticlesTextured)->ArgsProduct({ { 1000, 5000, 10000 }, { 0, 1 } })->Unit(benchmark::kMillisecond);

} // namespace
