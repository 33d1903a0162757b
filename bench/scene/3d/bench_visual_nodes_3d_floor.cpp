// The bare GL floor under the engine's rows of lit cubes without shadows
// (BM_Visual3D_MeshInstances/N/L/0/size in bench_visual_nodes_3d.cpp): the
// same window, grid, camera and lights, drawn the way the renderer's
// forward pass draws them and by nothing else. One pass per light, as the
// renderer's lighting is: every cube once under the directional light
// (depth written, no blending), then, for each omni light, every cube
// within its reach once more, added (ONE, ONE) over the depth laid down;
// per pixel, a program of the same light terms (diffuse times colour times
// N.L, the omni's fading (1 - d / radius) to the first power), the cube
// drawn from a vertex buffer with its own offset uniform. No culling,
// sorting, state tracking or scene walk: what is left is what GL costs for
// these draws, states and pixels.
//
// The picture is compared once with the engine's own frame of the same
// row, over every pixel (counters max_diff, the largest difference of a
// channel in 1/255, and channels_off, the channels more than 1 apart;
// covered, the pixels not the background, shows the picture is not
// empty), and the draws and vertices are counted as the engine's rows
// are.

#include "bench/scene/3d/visual_nodes_3d_rig.h"
#include "bench/scene/gui/drawn_frame_rig.h"
#include "core/math/camera_matrix.h"
#include "core/math/transform.h"
#include "scene/main/scene_main_loop.h"
#include "scene/main/viewport.h"

#include <GL/glew.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace {

const char *floor_vertex = R"(#version 120
attribute vec3 vertex;
attribute vec3 normal;
uniform mat4 view_projection;
uniform vec3 offset;
varying vec3 world;
varying vec3 n;
void main() {
	world = vertex + offset;
	n = normal;
	gl_Position = view_projection * vec4(world, 1.0);
}
)";

// omni 0: the directional light along light (its direction to the light);
// omni 1: an omni light at light of radius radius.
const char *floor_fragment = R"(#version 120
uniform vec3 light;
uniform float omni;
uniform float radius;
uniform vec3 diffuse;
varying vec3 world;
varying vec3 n;
void main() {
	vec3 l = omni > 0.5 ? light - world : light;
	float d = min(length(l), radius);
	float att = omni > 0.5 ? max(1.0 - d / radius, 0.0) : 1.0;
	gl_FragColor = vec4(diffuse * max(dot(normalize(n), normalize(l)), 0.0) * att, 1.0);
}
)";

// The engine row's scene, as visual_nodes_3d_rig.h builds it.
struct FloorScene {
	int side = 1;
	std::vector<Vector3> positions;
	Transform camera;
	Vector3 sun_dir; // toward the light
	std::vector<Vector3> omnis;

	FloorScene(int p_n, int p_lights) {
		side = vis3d_grid_side(p_n);
		for (int i = 0; i < p_n; i++)
			positions.push_back(vis3d_grid_position(i, side));
		camera.set_look_at(vis3d_grid_camera_position(side), Vector3(0, 0, 0), Vector3(0, 1, 0));
		sun_dir = (VIS3D_SUN - Vector3(0, 0, 0)).normalized();
		for (int i = 0; i < vis3d_omni_count(p_lights); i++)
			omnis.push_back(vis3d_omni_position(i));
	}
	// Whether the unit cube at p reaches into the omni light's sphere.
	bool reaches(const Vector3 &p_cube, const Vector3 &p_light) const {
		float d = 0;
		for (int a = 0; a < 3; a++) {
			const float lo = p_cube[a] - 0.5f, hi = p_cube[a] + 0.5f, v = p_light[a];
			const float out = v < lo ? lo - v : (v > hi ? v - hi : 0);
			d += out * out;
		}
		const float reach = VIS3D_OMNI_RADIUS * 1.0001f;
		return d < reach * reach;
	}
};

struct FloorGL {
	GLuint program = 0, vbo = 0;
	GLint u_view_projection = -1, u_offset = -1, u_light = -1, u_omni = -1, u_radius = -1, u_diffuse = -1;

	bool make() {
		if (glewInit() != GLEW_OK)
			return false;
		program = drawn_gl_program(floor_vertex, floor_fragment, { { 0, "vertex" }, { 1, "normal" } });
		if (!program)
			return false;
		u_view_projection = glGetUniformLocation(program, "view_projection");
		u_offset = glGetUniformLocation(program, "offset");
		u_light = glGetUniformLocation(program, "light");
		u_omni = glGetUniformLocation(program, "omni");
		u_radius = glGetUniformLocation(program, "radius");
		u_diffuse = glGetUniformLocation(program, "diffuse");
		// The unit cube of the engine's rows, its faces wound as there.
		std::vector<float> v;
		for (const Vis3DCubeVertex &c : vis3d_cube_vertices())
			v.insert(v.end(), { c.position.x, c.position.y, c.position.z, c.normal.x, c.normal.y, c.normal.z });
		glGenBuffers(1, &vbo);
		glBindBuffer(GL_ARRAY_BUFFER, vbo);
		glBufferData(GL_ARRAY_BUFFER, v.size() * sizeof(float), v.data(), GL_STATIC_DRAW);
		glBindBuffer(GL_ARRAY_BUFFER, 0);
		return true;
	}

	void frame(const FloorScene &p_scene, int p_size) {
		glViewport(0, 0, VIS3D_VIEW_W[p_size], VIS3D_VIEW_H[p_size]);
		glClearColor(0.3f, 0.3f, 0.3f, 1.0f); // the 3D pass's default background
		glDepthMask(GL_TRUE);
		glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
		glEnable(GL_DEPTH_TEST);
		glDepthFunc(GL_LEQUAL);
		glEnable(GL_CULL_FACE);
		glCullFace(GL_BACK);
		glFrontFace(GL_CW);
		glDisable(GL_BLEND);
		glUseProgram(program);
		CameraMatrix projection;
		projection.set_perspective(60, float(VIS3D_VIEW_W[p_size]) / VIS3D_VIEW_H[p_size], 0.1f, 500);
		const CameraMatrix vp = projection * CameraMatrix(p_scene.camera.affine_inverse());
		GLfloat m[16];
		for (int i = 0; i < 16; i++)
			m[i] = vp.columns[i / 4][i % 4];
		glUniformMatrix4fv(u_view_projection, 1, GL_FALSE, m);
		glUniform3f(u_diffuse, VIS3D_CUBE_DIFFUSE.r, VIS3D_CUBE_DIFFUSE.g, VIS3D_CUBE_DIFFUSE.b);
		glUniform1f(u_radius, VIS3D_OMNI_RADIUS);
		glBindBuffer(GL_ARRAY_BUFFER, vbo);
		glEnableVertexAttribArray(0);
		glEnableVertexAttribArray(1);
		glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 24, nullptr);
		glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, 24, reinterpret_cast<const void *>(12));

		glUniform1f(u_omni, 0);
		glUniform3f(u_light, p_scene.sun_dir.x, p_scene.sun_dir.y, p_scene.sun_dir.z);
		for (const Vector3 &p : p_scene.positions) {
			glUniform3f(u_offset, p.x, p.y, p.z);
			glDrawArrays(GL_TRIANGLES, 0, 36);
		}
		if (!p_scene.omnis.empty()) {
			glEnable(GL_BLEND);
			glBlendFunc(GL_ONE, GL_ONE);
			glDepthMask(GL_FALSE);
			glUniform1f(u_omni, 1);
			for (const Vector3 &l : p_scene.omnis) {
				glUniform3f(u_light, l.x, l.y, l.z);
				for (const Vector3 &p : p_scene.positions) {
					if (!p_scene.reaches(p, l))
						continue;
					glUniform3f(u_offset, p.x, p.y, p.z);
					glDrawArrays(GL_TRIANGLES, 0, 36);
				}
			}
			glDisable(GL_BLEND);
			glDepthMask(GL_TRUE);
		}
		glDisableVertexAttribArray(0);
		glDisableVertexAttribArray(1);
		glBindBuffer(GL_ARRAY_BUFFER, 0);
		glUseProgram(0);
	}

	void release() {
		if (vbo)
			glDeleteBuffers(1, &vbo);
		if (program)
			glDeleteProgram(program);
		vbo = program = 0;
	}
};

// The engine's frame of the row, read back after its swap.
std::vector<unsigned char> floor_engine_picture(int p_n, int p_lights, int p_size) {
	const size_t pixels = size_t(VIS3D_VIEW_W[p_size]) * size_t(VIS3D_VIEW_H[p_size]);
	std::vector<unsigned char> rgb(pixels * 3);
	DrawnScene scene;
	if (!scene.open(VIS3D_VIEW_W[p_size], VIS3D_VIEW_H[p_size]))
		return {};
	vis3d_types();
	Node *root = scene.tree()->get_root();
	vis3d_camera(root, vis3d_grid_camera_position(vis3d_grid_side(p_n)), Vector3(0, 0, 0));
	vis3d_lights(root, false, p_lights);
	vis3d_grid_instances(root, vis3d_cube(), p_n);
	scene.frame();
	scene.frame();
	drawn_frame_read_back(VIS3D_VIEW_W[p_size], VIS3D_VIEW_H[p_size], rgb.data());
	return rgb;
}

// Arguments: cubes, lights (1 to 3), window; shadows off.
void BM_GLFloor_MeshInstances(benchmark::State &state) {
	const int n = state.range(0), lights = state.range(1), size = state.range(2);
	const FloorScene fs(n, lights);
	const size_t pixels = size_t(VIS3D_VIEW_W[size]) * size_t(VIS3D_VIEW_H[size]);
	std::vector<unsigned char> floor_rgb(pixels * 3);
	{
		DrawnBareGlWindow window;
		FloorGL gl;
		if (!window.open(VIS3D_VIEW_W[size], VIS3D_VIEW_H[size]) || !gl.make()) {
			state.SkipWithError("no GL window");
			return;
		}
		gl.frame(fs, size);
		window.present();
		auto frame = [&] {
			gl.frame(fs, size);
			window.present();
		};
		drawn_timed_frames(state, frame, n);
		drawn_frame_read_back(VIS3D_VIEW_W[size], VIS3D_VIEW_H[size], floor_rgb.data());
		gl.release();
	}
	const std::vector<unsigned char> engine_rgb = floor_engine_picture(n, lights, size);
	int max_diff = 255, off = -1;
	if (engine_rgb.size() == floor_rgb.size()) {
		max_diff = 0;
		off = 0;
		for (size_t i = 0; i < floor_rgb.size(); i++) {
			const int d = std::abs(int(floor_rgb[i]) - int(engine_rgb[i]));
			max_diff = std::max(max_diff, d);
			off += d > 1;
		}
	}
	state.counters["max_diff"] = max_diff;
	state.counters["channels_off"] = off;
	// The pixels the cubes cover (not the background's 76, 76, 76), so
	// that a picture of nothing does not pass for an equal one.
	int covered = 0;
	for (size_t i = 0; i + 2 < floor_rgb.size(); i += 3)
		covered += floor_rgb[i] != 76 || floor_rgb[i + 1] != 76 || floor_rgb[i + 2] != 76;
	state.counters["covered"] = covered;
}
BENCHMARK(BM_GLFloor_MeshInstances)->ArgsProduct({ { 100, 250, 1000 }, { 1, 2, 3 }, { 0, 1 } })->Unit(benchmark::kMillisecond);

} // namespace
