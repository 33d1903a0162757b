#pragma once

// The scenes of the 3D visual node benchmarks (bench_visual_nodes_3d.cpp)
// that their bare GL floor (bench_visual_nodes_3d_floor.cpp) draws again:
// the window sizes, the lit cube, the grid it stands in, the camera over the
// grid and the lights.

#include "core/math/vector3.h"
#include "scene/resources/mesh.h"

#include <vector>

class Node;
class Camera;

// The frames a row draws before it is timed (see vis3d_settle in
// bench_visual_nodes_3d.cpp); Irrlicht's rows draw as many.
const int VIS3D_SETTLE_FRAMES = 2;

// The window sizes of the rows, by their window argument.
const int VIS3D_VIEW_W[2] = { 320, 1280 }, VIS3D_VIEW_H[2] = { 240, 720 };

// Registers the node and resource types the rows make.
void vis3d_types();

// The unit cube's 12 triangles, their corners in drawing order, each with
// its face's normal.
struct Vis3DCubeVertex {
	Vector3 position;
	Vector3 normal;
};
std::vector<Vis3DCubeVertex> vis3d_cube_vertices();

// The cube's colour (diffuse), lit.
const Color VIS3D_CUBE_DIFFUSE(0.8, 0.7, 0.5);
// The unit cube as a mesh of one surface in a material of that colour.
Ref<Mesh> vis3d_cube();

// A grid of p_n cubes is side x side, side the least whose square holds
// them; cube i stands at vis3d_grid_position(i, side), 1.5 apart.
int vis3d_grid_side(int p_n);
Vector3 vis3d_grid_position(int p_i, int p_side);
// The camera over a grid of that side, looking at its centre.
Vector3 vis3d_grid_camera_position(int p_side);
// Puts p_n mesh instances of p_mesh under p_root on the grid.
void vis3d_grid_instances(Node *p_root, const Ref<Mesh> &p_mesh, int p_n);

// A current perspective camera (60 degrees, 0.1 to 500) at p_pos.
Camera *vis3d_camera(Node *p_root, const Vector3 &p_pos, const Vector3 &p_target);

// The lights: a directional light at VIS3D_SUN looking at the origin,
// casting shadows when asked, and p_lights - 1 omni lights (at most two)
// of radius VIS3D_OMNI_RADIUS, at vis3d_omni_position(0) and (1).
const Vector3 VIS3D_SUN(10, 40, 10);
const float VIS3D_OMNI_RADIUS = 30;
Vector3 vis3d_omni_position(int p_i);
int vis3d_omni_count(int p_lights);
void vis3d_lights(Node *p_root, bool p_shadow, int p_lights = 3);
