/*
 * Builds the scenes the 3D visual node rows draw and measures where a drawn frame's pixels lie.
 * vis3d_types has to run before nodes are made by the other functions. The grid side worked out
 * from the cube count feeds both the cube positions and the camera position, so the same side must
 * go to each. Nodes are handed to the caller's root, and the mesh is shared by reference.
 * covered_place builds nothing and reads only the pixels of the current context.
 */
#include "bench/scene/3d/visual_nodes_3d_rig.h"

#include "bench/scene/3d/covered_place.h"
#include "bench/scene/gui/drawn_frame_rig.h"

#include "core/object_type_db.h"
#include "scene/3d/camera.h"
#include "scene/3d/light.h"
#include "scene/3d/mesh_instance.h"
#include "scene/3d/multimesh_instance.h"
#include "scene/3d/particles.h"
#include "scene/3d/skeleton.h"
#include "scene/main/timer.h"
#include "scene/main/viewport.h"
#include "scene/resources/material.h"
#include "scene/resources/surface_tool.h"
#include "scene/resources/texture.h"

#include <cmath>

namespace {

template <class T>
void vis3d_register() {
	// Skips a type that is already registered, so vis3d_types can run repeatedly and beside other
	// code that registers the same types.
	if (!ObjectTypeDB::type_exists(T::get_type_static()))
		ObjectTypeDB::register_type<T>();
}

} // namespace

void vis3d_types() {
	vis3d_register<World>();
	vis3d_register<Spatial>();
	vis3d_register<Camera>();
	vis3d_register<Mesh>();
	vis3d_register<FixedMaterial>();
	vis3d_register<MeshInstance>();
	vis3d_register<MultiMesh>();
	vis3d_register<MultiMeshInstance>();
	vis3d_register<DirectionalLight>();
	vis3d_register<OmniLight>();
	vis3d_register<Skeleton>();
	vis3d_register<Timer>();
	vis3d_register<Particles>();
	vis3d_register<ImageTexture>();
}

std::vector<Vis3DCubeVertex> vis3d_cube_vertices() {
	std::vector<Vis3DCubeVertex> vertices;
	for (int axis = 0; axis < 3; axis++) {
		for (int sign = -1; sign <= 1; sign += 2) {
			Vector3 n;
			n[axis] = sign;
			Vector3 u, v;
			// u cross v points along n for either sign, because v carries the sign. All six faces
			// therefore wind the same way seen from outside; without the sign, three of them would
			// be reversed.
			u[(axis + 1) % 3] = 0.5f;
			v[(axis + 2) % 3] = 0.5f * sign;
			const Vector3 c = n * 0.5f;
			const Vector3 q[4] = { c - u - v, c + u - v, c + u + v, c - u + v };
			// Splits the face into two triangles along the diagonal from q[0] to q[2]; 6 faces of
			// 6 corners give 36 vertices.
			for (int k : { 0, 1, 2, 0, 2, 3 })
				vertices.push_back({ q[k], n });
		}
	}
	return vertices;
}

Ref<Mesh> vis3d_cube() {
	Ref<SurfaceTool> st = memnew(SurfaceTool);
	st->begin(Mesh::PRIMITIVE_TRIANGLES);
	Ref<FixedMaterial> m = memnew(FixedMaterial);
	m->set_parameter(FixedMaterial::PARAM_DIFFUSE, VIS3D_CUBE_DIFFUSE);
	st->set_material(m);
	for (const Vis3DCubeVertex &v : vis3d_cube_vertices()) {
		// The normal goes first because SurfaceTool attaches the current normal to the vertex
		// added next.
		st->add_normal(v.normal);
		st->add_vertex(v.position);
	}
	return st->commit();
}

int vis3d_grid_side(int p_n) {
	return int(std::ceil(std::sqrt(double(p_n))));
}

Vector3 vis3d_grid_position(int p_i, int p_side) {
	// Integer halving centres odd sides exactly and shifts even ones by half a step: side 4 spans
	// -3 to 1.5. There cube 5 is column 1, row 1, at (-1.5, 0, -1.5). p_side must not be 0.
	return Vector3((p_i % p_side - p_side / 2) * 1.5f, 0, (p_i / p_side - p_side / 2) * 1.5f);
}

Vector3 vis3d_grid_camera_position(int p_side) {
	return Vector3(0, p_side * 1.2f, p_side * 1.5f);
}

void vis3d_grid_instances(Node *p_root, const Ref<Mesh> &p_mesh, int p_n) {
	const int side = vis3d_grid_side(p_n);
	for (int i = 0; i < p_n; i++) {
		MeshInstance *mi = memnew(MeshInstance);
		mi->set_mesh(p_mesh);
		mi->set_translation(vis3d_grid_position(i, side));
		p_root->add_child(mi);
	}
}

Camera *vis3d_camera(Node *p_root, const Vector3 &p_pos, const Vector3 &p_target) {
	Camera *cam = memnew(Camera);
	p_root->add_child(cam);
	// Up is +Y, so the view direction from p_pos to p_target must not be vertical.
	cam->look_at_from_pos(p_pos, p_target, Vector3(0, 1, 0));
	cam->set_perspective(60, 0.1f, 500);
	cam->make_current();
	return cam;
}

Vector3 vis3d_omni_position(int p_i) {
	return Vector3(p_i ? -10 : 10, 5, 0);
}

int vis3d_omni_count(int p_lights) {
	// 1 light gives 0 omni lights, 3 give 2 and 5 still give 2. For 0 the result is -1, which the
	// loop in vis3d_lights treats as none; the sun is added regardless.
	return p_lights - 1 < 2 ? p_lights - 1 : 2;
}

void vis3d_lights(Node *p_root, bool p_shadow, int p_lights) {
	DirectionalLight *sun = memnew(DirectionalLight);
	sun->set_project_shadows(p_shadow);
	p_root->add_child(sun);
	sun->look_at_from_pos(VIS3D_SUN, Vector3(0, 0, 0), Vector3(0, 1, 0));
	for (int i = 0; i < vis3d_omni_count(p_lights); i++) {
		OmniLight *omni = memnew(OmniLight);
		omni->set_parameter(Light::PARAM_RADIUS, VIS3D_OMNI_RADIUS);
		omni->set_translation(vis3d_omni_position(i));
		p_root->add_child(omni);
	}
}

CoveredPlace covered_place(int p_width, int p_height, const unsigned char p_background[3]) {
	std::vector<unsigned char> rgb(size_t(p_width) * size_t(p_height) * 3);
	drawn_frame_read_back(p_width, p_height, rgb.data());
	double sum_x = 0, sum_y = 0;
	long long covered = 0;
	for (int y = 0; y < p_height; y++) {
		for (int x = 0; x < p_width; x++) {
			// Rows are packed without padding, three bytes per pixel; the size_t cast keeps the
			// index out of int arithmetic.
			const unsigned char *c = &rgb[(size_t(y) * p_width + x) * 3];
			if (c[0] == p_background[0] && c[1] == p_background[1] && c[2] == p_background[2])
				continue;
			sum_x += x;
			sum_y += y;
			covered++;
		}
	}
	CoveredPlace place;
	// An empty frame keeps the zeros and avoids dividing by 0. Pixels at columns 2 and 4 give a
	// mean_x of 3.
	if (covered) {
		place.mean_x = sum_x / covered;
		place.mean_y = sum_y / covered;
	}
	return place;
}
