// The bare GL floor under the engine's rows of lit cubes without shadows
// (BM_Visual3D_MeshInstances/N/L/0/size in bench_visual_nodes_3d.cpp): the
// same window, grid, camera and lights, drawn the way the renderer's
// forward pass draws them and by nothing else. One pass per light, as the
// renderer's lighting is: every cube once under the directional light
// (depth written, no blending), then, for each omni light, every cube
// within its reach once more, added (ONE, ONE) over the depth laid down;
// a program of each light's terms, as the renderer has one a light type
// (diffuse times colour times N.L, the omni's fading (1 - d / radius) to
// the first power, per pixel; under the directional light each face of
// the flat cube takes its whole colour from the corners, as the renderer
// does for surfaces of face normals with one side drawn), the cube drawn
// from a vertex buffer with its own offset uniform. No culling, sorting,
// state tracking or scene walk: what is left is what GL costs for these
// draws, states and pixels.
//
// The picture is compared once with the engine's own frame of the same
// row, over every pixel (counters max_diff, the largest difference of a
// channel in 1/255, and channels_off, the channels more than 1 apart;
// covered, the pixels not the background, shows the picture is not
// empty), and the draws and vertices are counted as the engine's rows
// are.
//
// Beside it, the floor under the rows with the directional light casting
// shadows (BM_Visual3D_MeshInstances/N/1/1/size): the same shadow map
// pass (the casters' depth, pushed back by the light's offsets, into a
// map of the renderer's size, cleared where the renderer clears it) and
// the cubes drawn once, their light (N.L from the corners) filtered
// through five taps of the map as the renderer's default filter does. The light's camera, projection
// and map matrix are the ones the engine's scene layer fits to the view,
// taken from the engine's frame of the row before the floor is timed.

#include "bench/scene/3d/visual_nodes_3d_rig.h"
#include "bench/scene/gui/drawn_frame_rig.h"
#include "core/globals.h"
#include "core/math/camera_matrix.h"
#include "core/math/transform.h"
#include "drivers/gles2/rasterizer_gles2.h"
#include "scene/main/scene_main_loop.h"
#include "scene/main/viewport.h"

#include <GL/glew.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace {

// The directional light's pass: the cubes' faces are flat, so a
// triangle's colour under it is one value, worked out at its corners and
// carried flat (as the renderer's programs do for surfaces of face normals
// with one side drawn).
const char *floor_sun_vertex = R"(#version 120
#extension GL_EXT_gpu_shader4 : enable
attribute vec3 vertex;
attribute vec3 normal;
uniform mat4 view_projection;
uniform vec3 offset;
uniform vec3 light; // toward the light, unit length
uniform vec3 diffuse;
flat varying vec3 colour;
void main() {
	colour = diffuse * max(dot(normal, light), 0.0);
	gl_Position = view_projection * vec4(vertex + offset, 1.0);
}
)";

const char *floor_sun_fragment = R"(#version 120
#extension GL_EXT_gpu_shader4 : enable
flat varying vec3 colour;
void main() {
	gl_FragColor = vec4(colour, 1.0);
}
)";

// An omni light's pass, per pixel: the light at light, of radius radius,
// fading to the first power.
const char *floor_omni_vertex = R"(#version 120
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

const char *floor_omni_fragment = R"(#version 120
uniform vec3 light;
uniform float radius;
uniform vec3 diffuse;
varying vec3 world;
varying vec3 n;
void main() {
	vec3 l = light - world;
	float d = min(length(l), radius);
	float att = max(1.0 - d / radius, 0.0);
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

// The unit cube of the engine's rows, its faces wound as there, drawn as
// the renderer draws it: each distinct corner once (positions and
// normals, six floats a corner, in the order of first use) and the 36
// corners as 16-bit indices in client memory.
std::vector<uint16_t> floor_cube_indices;
int floor_cube_distinct = 0;

GLuint floor_cube_buffer() {
	std::vector<float> v;
	std::vector<Vis3DCubeVertex> distinct;
	floor_cube_indices.clear();
	for (const Vis3DCubeVertex &c : vis3d_cube_vertices()) {
		size_t k = 0;
		while (k < distinct.size() && !(distinct[k].position == c.position && distinct[k].normal == c.normal))
			k++;
		if (k == distinct.size()) {
			distinct.push_back(c);
			v.insert(v.end(), { c.position.x, c.position.y, c.position.z, c.normal.x, c.normal.y, c.normal.z });
		}
		floor_cube_indices.push_back(uint16_t(k));
	}
	floor_cube_distinct = int(distinct.size());
	GLuint vbo = 0;
	glGenBuffers(1, &vbo);
	glBindBuffer(GL_ARRAY_BUFFER, vbo);
	glBufferData(GL_ARRAY_BUFFER, v.size() * sizeof(float), v.data(), GL_STATIC_DRAW);
	glBindBuffer(GL_ARRAY_BUFFER, 0);
	return vbo;
}

// One cube from the buffer bound.
void floor_draw_cube() {
	glDrawRangeElements(GL_TRIANGLES, 0, floor_cube_distinct - 1, GLsizei(floor_cube_indices.size()), GL_UNSIGNED_SHORT, floor_cube_indices.data());
}

// The opaque pass's states, as the renderer sets them: the depth test,
// back faces culled (clockwise fronts), no blending.
void floor_opaque_states() {
	glEnable(GL_DEPTH_TEST);
	glDepthFunc(GL_LEQUAL);
	glEnable(GL_CULL_FACE);
	glCullFace(GL_BACK);
	glFrontFace(GL_CW);
	glDisable(GL_BLEND);
}

// A lit floor frame's start: the cleared target, the opaque states, the
// camera's view-projection in r_m (column-major) and the cube buffer bound
// as vertex (0) and normal (1).
void floor_frame_begin(const FloorScene &p_scene, int p_size, GLuint p_vbo, GLfloat r_m[16]) {
	glViewport(0, 0, VIS3D_VIEW_W[p_size], VIS3D_VIEW_H[p_size]);
	glClearColor(0.3f, 0.3f, 0.3f, 1.0f); // the 3D pass's default background
	glDepthMask(GL_TRUE);
	glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
	floor_opaque_states();
	CameraMatrix projection;
	projection.set_perspective(60, float(VIS3D_VIEW_W[p_size]) / VIS3D_VIEW_H[p_size], 0.1f, 500);
	const CameraMatrix vp = projection * CameraMatrix(p_scene.camera.affine_inverse());
	for (int i = 0; i < 16; i++)
		r_m[i] = vp.columns[i / 4][i % 4];
	glBindBuffer(GL_ARRAY_BUFFER, p_vbo);
	glEnableVertexAttribArray(0);
	glEnableVertexAttribArray(1);
	glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 24, nullptr);
	glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, 24, reinterpret_cast<const void *>(12));
}

struct FloorGL {
	// [0] the directional light's program, [1] the omni lights'.
	GLuint programs[2] = { 0, 0 }, vbo = 0;
	GLint u_view_projection[2] = { -1, -1 }, u_offset[2] = { -1, -1 }, u_light[2] = { -1, -1 }, u_diffuse[2] = { -1, -1 }, u_radius = -1;

	bool make() {
		if (glewInit() != GLEW_OK)
			return false;
		programs[0] = drawn_gl_program(floor_sun_vertex, floor_sun_fragment, { { 0, "vertex" }, { 1, "normal" } });
		programs[1] = drawn_gl_program(floor_omni_vertex, floor_omni_fragment, { { 0, "vertex" }, { 1, "normal" } });
		if (!programs[0] || !programs[1])
			return false;
		for (int k = 0; k < 2; k++) {
			u_view_projection[k] = glGetUniformLocation(programs[k], "view_projection");
			u_offset[k] = glGetUniformLocation(programs[k], "offset");
			u_light[k] = glGetUniformLocation(programs[k], "light");
			u_diffuse[k] = glGetUniformLocation(programs[k], "diffuse");
		}
		u_radius = glGetUniformLocation(programs[1], "radius");
		vbo = floor_cube_buffer();
		return true;
	}

	void frame(const FloorScene &p_scene, int p_size) {
		GLfloat m[16];
		floor_frame_begin(p_scene, p_size, vbo, m);

		glUseProgram(programs[0]);
		glUniformMatrix4fv(u_view_projection[0], 1, GL_FALSE, m);
		glUniform3f(u_diffuse[0], VIS3D_CUBE_DIFFUSE.r, VIS3D_CUBE_DIFFUSE.g, VIS3D_CUBE_DIFFUSE.b);
		glUniform3f(u_light[0], p_scene.sun_dir.x, p_scene.sun_dir.y, p_scene.sun_dir.z);
		for (const Vector3 &p : p_scene.positions) {
			glUniform3f(u_offset[0], p.x, p.y, p.z);
			floor_draw_cube();
		}
		if (!p_scene.omnis.empty()) {
			glEnable(GL_BLEND);
			glBlendFunc(GL_ONE, GL_ONE);
			glDepthMask(GL_FALSE);
			glUseProgram(programs[1]);
			glUniformMatrix4fv(u_view_projection[1], 1, GL_FALSE, m);
			glUniform3f(u_diffuse[1], VIS3D_CUBE_DIFFUSE.r, VIS3D_CUBE_DIFFUSE.g, VIS3D_CUBE_DIFFUSE.b);
			glUniform1f(u_radius, VIS3D_OMNI_RADIUS);
			for (const Vector3 &l : p_scene.omnis) {
				glUniform3f(u_light[1], l.x, l.y, l.z);
				for (const Vector3 &p : p_scene.positions) {
					if (!p_scene.reaches(p, l))
						continue;
					glUniform3f(u_offset[1], p.x, p.y, p.z);
					floor_draw_cube();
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
		for (GLuint &program : programs) {
			if (program)
				glDeleteProgram(program);
			program = 0;
		}
		vbo = 0;
	}
};

const char *shadow_caster_vertex = R"(#version 120
attribute vec3 vertex;
attribute vec3 normal;
uniform mat4 modelview;
uniform mat4 projection;
uniform float z_offset;
uniform float z_slope_scale;
void main() {
	vec3 v = (modelview * vec4(vertex, 1.0)).xyz;
	vec3 n = normalize((modelview * vec4(normal, 0.0)).xyz);
	v.z -= z_offset + (1.0 - abs(n.z)) * z_slope_scale;
	gl_Position = projection * vec4(v, 1.0);
}
)";

const char *shadow_caster_fragment = R"(#version 120
void main() {
	gl_FragColor = vec4(1.0);
}
)";

// In view space, as the renderer lights: light_dir toward the light,
// diffuse the light's colour times the cube's.
const char *shadowed_vertex = R"(#version 120
#extension GL_EXT_gpu_shader4 : enable
attribute vec3 vertex;
attribute vec3 normal;
uniform mat4 modelview;
uniform mat4 projection;
uniform mat4 shadow_matrix;
uniform vec3 light_dir;
flat varying float n_dot_l;
varying vec4 shadow_coord;
void main() {
	vec3 v = (modelview * vec4(vertex, 1.0)).xyz;
	n_dot_l = dot(normalize((modelview * vec4(normal, 0.0)).xyz), light_dir);
	shadow_coord = shadow_matrix * vec4(v, 1.0);
	shadow_coord.xyz /= shadow_coord.w;
	gl_Position = projection * vec4(v, 1.0);
}
)";

const char *shadowed_fragment = R"(#version 120
#extension GL_EXT_gpu_shader4 : enable
uniform sampler2D shadow_texture;
uniform vec2 texel;
uniform vec3 diffuse;
uniform float darkening;
flat varying float n_dot_l;
varying vec4 shadow_coord;
float lit(vec2 p_at) {
	return step(shadow_coord.z, texture2D(shadow_texture, p_at).z);
}
void main() {
	vec2 c = shadow_coord.xy;
	float s = lit(c) + lit(c + vec2(texel.x, 0.0)) + lit(c + vec2(-texel.x, 0.0)) + lit(c + vec2(0.0, texel.y)) + lit(c + vec2(0.0, -texel.y));
	float shadow = mix(s * 0.2, 1.0, darkening);
	gl_FragColor = vec4(diffuse * max(0.0, n_dot_l) * shadow, 1.0);
}
)";

// What the engine's frame of a shadowed row worked out, taken from its
// renderer: the light's camera and projection for the map, the map matrix
// from view space, the map's size and the box it clears, the light's
// offsets, darkening and colour.
struct FloorShadowLight {
	bool found = false;
	Transform light_camera;
	CameraMatrix light_projection;
	CameraMatrix shadow_matrix;
	int size = 0;
	int clear_box[4] = { 0, 0, 0, 0 };
	float z_offset = 0, z_slope_scale = 0, darkening = 0;
	Color color;
	Vector3 direction; // toward the light, world space
};

struct FloorShadowGL {
	GLuint caster = 0, shadowed = 0, vbo = 0, fbo = 0, depth = 0;
	GLint c_modelview = -1, c_projection = -1, c_z_offset = -1, c_z_slope_scale = -1;
	GLint s_modelview = -1, s_projection = -1, s_shadow_matrix = -1, s_texture = -1, s_texel = -1, s_light_dir = -1, s_diffuse = -1, s_darkening = -1;
	// Per cube, column-major: the light's view of it and the camera's.
	std::vector<GLfloat> light_modelviews, camera_modelviews;

	static void columns(const Transform &p_t, GLfloat *r_m) {
		const CameraMatrix m(p_t);
		for (int i = 0; i < 16; i++)
			r_m[i] = m.columns[i / 4][i % 4];
	}
	static void columns(const CameraMatrix &p_m, GLfloat *r_m) {
		for (int i = 0; i < 16; i++)
			r_m[i] = p_m.columns[i / 4][i % 4];
	}

	bool make(const FloorScene &p_scene, const FloorShadowLight &p_light) {
		if (glewInit() != GLEW_OK)
			return false;
		caster = drawn_gl_program(shadow_caster_vertex, shadow_caster_fragment, { { 0, "vertex" }, { 1, "normal" } });
		shadowed = drawn_gl_program(shadowed_vertex, shadowed_fragment, { { 0, "vertex" }, { 1, "normal" } });
		if (!caster || !shadowed)
			return false;
		c_modelview = glGetUniformLocation(caster, "modelview");
		c_projection = glGetUniformLocation(caster, "projection");
		c_z_offset = glGetUniformLocation(caster, "z_offset");
		c_z_slope_scale = glGetUniformLocation(caster, "z_slope_scale");
		s_modelview = glGetUniformLocation(shadowed, "modelview");
		s_projection = glGetUniformLocation(shadowed, "projection");
		s_shadow_matrix = glGetUniformLocation(shadowed, "shadow_matrix");
		s_texture = glGetUniformLocation(shadowed, "shadow_texture");
		s_texel = glGetUniformLocation(shadowed, "texel");
		s_light_dir = glGetUniformLocation(shadowed, "light_dir");
		s_diffuse = glGetUniformLocation(shadowed, "diffuse");
		s_darkening = glGetUniformLocation(shadowed, "darkening");
		vbo = floor_cube_buffer();
		// A depth map as the renderer makes one, filtered linearly.
		glGenTextures(1, &depth);
		glBindTexture(GL_TEXTURE_2D, depth);
		glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
		glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
		glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT, p_light.size, p_light.size, 0, GL_DEPTH_COMPONENT, GL_UNSIGNED_INT, nullptr);
		glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
		glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
		glBindTexture(GL_TEXTURE_2D, 0);
		glGenFramebuffers(1, &fbo);
		glBindFramebuffer(GL_FRAMEBUFFER, fbo);
		glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, depth, 0);
		glDrawBuffer(GL_NONE);
		const bool complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
		// The whole map once, as the renderer's first pass clears it.
		glViewport(0, 0, p_light.size, p_light.size);
		glDepthMask(GL_TRUE);
		glClearDepth(1.0);
		glClear(GL_DEPTH_BUFFER_BIT);
		glBindFramebuffer(GL_FRAMEBUFFER, 0);
		if (!complete)
			return false;
		const Transform light_inverse = p_light.light_camera.affine_inverse();
		const Transform camera_inverse = p_scene.camera.affine_inverse();
		for (const Vector3 &p : p_scene.positions) {
			const Transform world(Matrix3(), p);
			GLfloat m[16];
			columns(light_inverse * world, m);
			light_modelviews.insert(light_modelviews.end(), m, m + 16);
			columns(camera_inverse * world, m);
			camera_modelviews.insert(camera_modelviews.end(), m, m + 16);
		}
		return true;
	}

	void frame(const FloorScene &p_scene, const FloorShadowLight &p_light, int p_size) {
		const size_t cubes = p_scene.positions.size();
		GLfloat m[16];
		glBindBuffer(GL_ARRAY_BUFFER, vbo);
		glEnableVertexAttribArray(0);
		glEnableVertexAttribArray(1);
		glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 24, nullptr);
		glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, 24, reinterpret_cast<const void *>(12));
		floor_opaque_states();

		// The map: the casters' depth only.
		glBindFramebuffer(GL_FRAMEBUFFER, fbo);
		glViewport(0, 0, p_light.size, p_light.size);
		glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
		glDepthMask(GL_TRUE);
		const int *box = p_light.clear_box;
		if (box[0] < box[2] && box[1] < box[3]) {
			glScissor(box[0], box[1], box[2] - box[0], box[3] - box[1]);
			glEnable(GL_SCISSOR_TEST);
			glClearDepth(1.0);
			glClear(GL_DEPTH_BUFFER_BIT);
			glDisable(GL_SCISSOR_TEST);
		}
		glUseProgram(caster);
		columns(p_light.light_projection, m);
		glUniformMatrix4fv(c_projection, 1, GL_FALSE, m);
		glUniform1f(c_z_offset, p_light.z_offset);
		glUniform1f(c_z_slope_scale, p_light.z_slope_scale);
		for (size_t i = 0; i < cubes; i++) {
			glUniformMatrix4fv(c_modelview, 1, GL_FALSE, &light_modelviews[i * 16]);
			floor_draw_cube();
		}

		// The window: each cube once, lit through the map.
		glBindFramebuffer(GL_FRAMEBUFFER, 0);
		glViewport(0, 0, VIS3D_VIEW_W[p_size], VIS3D_VIEW_H[p_size]);
		glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
		glClearColor(0.3f, 0.3f, 0.3f, 1.0f);
		glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
		glUseProgram(shadowed);
		glActiveTexture(GL_TEXTURE0);
		glBindTexture(GL_TEXTURE_2D, depth);
		glUniform1i(s_texture, 0);
		glUniform2f(s_texel, 1.0f / p_light.size, 1.0f / p_light.size);
		CameraMatrix projection;
		projection.set_perspective(60, float(VIS3D_VIEW_W[p_size]) / VIS3D_VIEW_H[p_size], 0.1f, 500);
		columns(projection, m);
		glUniformMatrix4fv(s_projection, 1, GL_FALSE, m);
		columns(p_light.shadow_matrix, m);
		glUniformMatrix4fv(s_shadow_matrix, 1, GL_FALSE, m);
		const Vector3 l = p_scene.camera.affine_inverse().basis.xform(p_light.direction).normalized();
		glUniform3f(s_light_dir, l.x, l.y, l.z);
		glUniform3f(s_diffuse, p_light.color.r * VIS3D_CUBE_DIFFUSE.r, p_light.color.g * VIS3D_CUBE_DIFFUSE.g, p_light.color.b * VIS3D_CUBE_DIFFUSE.b);
		glUniform1f(s_darkening, p_light.darkening);
		for (size_t i = 0; i < cubes; i++) {
			glUniformMatrix4fv(s_modelview, 1, GL_FALSE, &camera_modelviews[i * 16]);
			floor_draw_cube();
		}
		glBindTexture(GL_TEXTURE_2D, 0);
		glDisableVertexAttribArray(0);
		glDisableVertexAttribArray(1);
		glBindBuffer(GL_ARRAY_BUFFER, 0);
		glUseProgram(0);
	}

	void release() {
		if (fbo)
			glDeleteFramebuffers(1, &fbo);
		if (depth)
			glDeleteTextures(1, &depth);
		if (vbo)
			glDeleteBuffers(1, &vbo);
		for (GLuint program : { caster, shadowed }) {
			if (program)
				glDeleteProgram(program);
		}
		fbo = depth = vbo = caster = shadowed = 0;
	}
};

// The engine's frame of the row, read back after its swap.
// With r_light, the directional light casts shadows and r_light takes
// what its map was drawn with.
std::vector<unsigned char> floor_engine_picture(int p_n, int p_lights, int p_size, FloorShadowLight *r_light = nullptr) {
	const size_t pixels = size_t(VIS3D_VIEW_W[p_size]) * size_t(VIS3D_VIEW_H[p_size]);
	std::vector<unsigned char> rgb(pixels * 3);
	DrawnScene scene;
	if (!scene.open(VIS3D_VIEW_W[p_size], VIS3D_VIEW_H[p_size]))
		return {};
	vis3d_types();
	Node *root = scene.tree()->get_root();
	vis3d_camera(root, vis3d_grid_camera_position(vis3d_grid_side(p_n)), Vector3(0, 0, 0));
	vis3d_lights(root, r_light != nullptr, p_lights);
	vis3d_grid_instances(root, vis3d_cube(), p_n);
	scene.frame();
	scene.frame();
	drawn_frame_read_back(VIS3D_VIEW_W[p_size], VIS3D_VIEW_H[p_size], rgb.data());
	if (r_light) {
		// The buffer lent for the frame still names its light.
		const RasterizerGLES2 *rasterizer = RasterizerGLES2::get_singleton();
		const Vector<RasterizerGLES2::ShadowBuffer *> &buffers = rasterizer->get_near_shadow_buffers();
		for (int i = 0; i < buffers.size() && !r_light->found; i++) {
			const RasterizerGLES2::ShadowBuffer *sb = buffers[i];
			const RasterizerGLES2::LightInstance *li = sb->owner;
			if (!li || !li->base || li->base->type != VisualServer::LIGHT_DIRECTIONAL)
				continue;
			r_light->found = true;
			r_light->light_camera = li->custom_transform[0];
			r_light->light_projection = li->custom_projection[0];
			r_light->shadow_matrix = li->shadow_projection[0];
			r_light->size = sb->size;
			memcpy(r_light->clear_box, sb->dirty, sizeof(r_light->clear_box));
			r_light->z_offset = li->base->vars[VisualServer::LIGHT_PARAM_SHADOW_Z_OFFSET];
			r_light->z_slope_scale = li->base->vars[VisualServer::LIGHT_PARAM_SHADOW_Z_SLOPE_SCALE];
			r_light->darkening = li->base->vars[VisualServer::LIGHT_PARAM_SHADOW_DARKENING];
			r_light->color = li->base->colors[VisualServer::LIGHT_COLOR_DIFFUSE];
			r_light->direction = li->transform.basis.get_axis(2).normalized();
		}
	}
	return rgb;
}

// The counters of the floor's picture against the engine's (see the top).
void floor_compare(benchmark::State &state, const std::vector<unsigned char> &p_floor, const std::vector<unsigned char> &p_engine) {
	int max_diff = 255, off = -1;
	if (p_engine.size() == p_floor.size()) {
		max_diff = 0;
		off = 0;
		for (size_t i = 0; i < p_floor.size(); i++) {
			const int d = std::abs(int(p_floor[i]) - int(p_engine[i]));
			max_diff = std::max(max_diff, d);
			off += d > 1;
		}
	}
	state.counters["max_diff"] = max_diff;
	state.counters["channels_off"] = off;
	// The pixels the cubes cover (not the background), so that a picture
	// of nothing does not pass for an equal one.
	const unsigned char background[3] = { 76, 76, 76 };
	state.counters["covered"] = drawn_frame_covered(p_floor, background);
}

// Times the bare GL program G drawing the cubes, then compares its last
// frame with the engine's picture of the same scene (p_engine_picture()).
template <class G, class P>
void floor_timed(benchmark::State &state, int p_n, int p_lights, int p_size, P p_engine_picture) {
	const FloorScene fs(p_n, p_lights);
	const size_t pixels = size_t(VIS3D_VIEW_W[p_size]) * size_t(VIS3D_VIEW_H[p_size]);
	std::vector<unsigned char> floor_rgb(pixels * 3);
	{
		DrawnBareGlWindow window;
		G gl;
		if (!window.open(VIS3D_VIEW_W[p_size], VIS3D_VIEW_H[p_size]) || !gl.make()) {
			state.SkipWithError("no GL window");
			return;
		}
		gl.frame(fs, p_size);
		window.present();
		auto frame = [&] {
			gl.frame(fs, p_size);
			window.present();
		};
		drawn_timed_frames(state, frame, p_n);
		drawn_frame_read_back(VIS3D_VIEW_W[p_size], VIS3D_VIEW_H[p_size], floor_rgb.data());
		gl.release();
	}
	floor_compare(state, floor_rgb, p_engine_picture());
}

// Arguments: cubes, lights (1 to 3), window; shadows off.
void BM_GLFloor_MeshInstances(benchmark::State &state) {
	const int n = state.range(0), lights = state.range(1), size = state.range(2);
	floor_timed<FloorGL>(state, n, lights, size, [&] { return floor_engine_picture(n, lights, size); });
}
BENCHMARK(BM_GLFloor_MeshInstances)->ArgsProduct({ { 100, 250, 1000 }, { 1, 2, 3 }, { 0, 1 } })->Unit(benchmark::kMillisecond);

// Arguments: cubes, window; the directional light alone, casting shadows.
void BM_GLFloor_MeshInstancesShadow(benchmark::State &state) {
	const int n = state.range(0), size = state.range(1);
	const FloorScene fs(n, 1);
	FloorShadowLight light;
	const std::vector<unsigned char> engine_rgb = floor_engine_picture(n, 1, size, &light);
	if (!light.found) {
		state.SkipWithError("the engine drew no shadow map");
		return;
	}
	const size_t pixels = size_t(VIS3D_VIEW_W[size]) * size_t(VIS3D_VIEW_H[size]);
	std::vector<unsigned char> floor_rgb(pixels * 3);
	DrawnBareGlWindow window;
	FloorShadowGL gl;
	if (!window.open(VIS3D_VIEW_W[size], VIS3D_VIEW_H[size]) || !gl.make(fs, light)) {
		state.SkipWithError("no GL window");
		return;
	}
	gl.frame(fs, light, size);
	window.present();
	auto frame = [&] {
		gl.frame(fs, light, size);
		window.present();
	};
	drawn_timed_frames(state, frame, n);
	drawn_frame_read_back(VIS3D_VIEW_W[size], VIS3D_VIEW_H[size], floor_rgb.data());
	gl.release();
	floor_compare(state, floor_rgb, engine_rgb);
}
BENCHMARK(BM_GLFloor_MeshInstancesShadow)->ArgsProduct({ { 100, 250, 1000 }, { 0, 1 } })->Unit(benchmark::kMillisecond);

// The floor under the rows lit per vertex (BM_Visual3D_MeshInstancesVertexLit
// in bench_visual_nodes_3d.cpp, the setting "rasterizer/use_fragment_lighting"
// off): the same draws as FloorGL's, one pass per light, each light's terms
// worked out at the corners and mixed across the triangle, as the
// renderer's per-vertex programs do: diffuse times colour times N.L under
// the directional light; under an omni light, times its fading
// (1 - d / radius) at the corner. The cube's material has no specular
// colour, so no specular term is worked out.
const char *floor_vertex_lit_vertex = R"(#version 120
attribute vec3 vertex;
attribute vec3 normal;
uniform mat4 view_projection;
uniform vec3 offset;
uniform vec3 diffuse;
uniform vec3 light; // toward the light (directional) or where it is (omni)
uniform float radius; // 0 for the directional light
varying vec3 lit;
void main() {
	vec3 world = vertex + offset;
	if (radius > 0.0) {
		vec3 l = light - world;
		float d = min(length(l), radius);
		lit = diffuse * max(dot(normal, normalize(l)), 0.0) * max(1.0 - d / radius, 0.0);
	} else {
		lit = diffuse * max(dot(normal, light), 0.0);
	}
	gl_Position = view_projection * vec4(world, 1.0);
}
)";

const char *floor_vertex_lit_fragment = R"(#version 120
varying vec3 lit;
void main() {
	gl_FragColor = vec4(lit, 1.0);
}
)";

struct FloorVertexLitGL {
	GLuint program = 0, vbo = 0;
	GLint u_view_projection = -1, u_offset = -1, u_diffuse = -1, u_light = -1, u_radius = -1;

	bool make() {
		if (glewInit() != GLEW_OK)
			return false;
		program = drawn_gl_program(floor_vertex_lit_vertex, floor_vertex_lit_fragment, { { 0, "vertex" }, { 1, "normal" } });
		if (!program)
			return false;
		u_view_projection = glGetUniformLocation(program, "view_projection");
		u_offset = glGetUniformLocation(program, "offset");
		u_diffuse = glGetUniformLocation(program, "diffuse");
		u_light = glGetUniformLocation(program, "light");
		u_radius = glGetUniformLocation(program, "radius");
		vbo = floor_cube_buffer();
		return true;
	}

	void frame(const FloorScene &p_scene, int p_size) {
		GLfloat m[16];
		floor_frame_begin(p_scene, p_size, vbo, m);
		glUseProgram(program);
		glUniformMatrix4fv(u_view_projection, 1, GL_FALSE, m);
		glUniform3f(u_diffuse, VIS3D_CUBE_DIFFUSE.r, VIS3D_CUBE_DIFFUSE.g, VIS3D_CUBE_DIFFUSE.b);
		glUniform3f(u_light, p_scene.sun_dir.x, p_scene.sun_dir.y, p_scene.sun_dir.z);
		glUniform1f(u_radius, 0);
		for (const Vector3 &p : p_scene.positions) {
			glUniform3f(u_offset, p.x, p.y, p.z);
			floor_draw_cube();
		}
		if (!p_scene.omnis.empty()) {
			glEnable(GL_BLEND);
			glBlendFunc(GL_ONE, GL_ONE);
			glDepthMask(GL_FALSE);
			glUniform1f(u_radius, VIS3D_OMNI_RADIUS);
			for (const Vector3 &l : p_scene.omnis) {
				glUniform3f(u_light, l.x, l.y, l.z);
				for (const Vector3 &p : p_scene.positions) {
					if (!p_scene.reaches(p, l))
						continue;
					glUniform3f(u_offset, p.x, p.y, p.z);
					floor_draw_cube();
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

// floor_engine_picture of the row lit per vertex: the renderer is made with
// the setting off (it reads it then), from a settings store made for that
// where the benchmarks run without one.
std::vector<unsigned char> floor_engine_picture_vertex_lit(int p_n, int p_lights, int p_size) {
	static const char *setting = "rasterizer/use_fragment_lighting";
	Globals *globals = Globals::get_singleton();
	Globals *own_globals = globals ? nullptr : memnew(Globals);
	const Variant before = Globals::get_singleton()->has(setting) ? Globals::get_singleton()->get(setting) : Variant(true);
	Globals::get_singleton()->set(setting, false);
	std::vector<unsigned char> rgb = floor_engine_picture(p_n, p_lights, p_size);
	if (own_globals)
		memdelete(own_globals);
	else
		globals->set(setting, before);
	return rgb;
}

// Arguments: cubes, lights (1 to 3), window; lit per vertex, shadows off.
void BM_GLFloor_MeshInstancesVertexLit(benchmark::State &state) {
	const int n = state.range(0), lights = state.range(1), size = state.range(2);
	floor_timed<FloorVertexLitGL>(state, n, lights, size, [&] { return floor_engine_picture_vertex_lit(n, lights, size); });
}
BENCHMARK(BM_GLFloor_MeshInstancesVertexLit)->ArgsProduct({ { 100, 250, 1000 }, { 1, 2, 3 }, { 0, 1 } })->Unit(benchmark::kMillisecond);

} // namespace
