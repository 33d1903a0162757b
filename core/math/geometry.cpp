// The builders of Geometry: plane sets, convex meshes from planes, face
// wrapping, object separation and atlas packing.
//
// Wrapping grid: one byte per cell, div_x × div_y × div_z cells (each axis
// 1..20), stored flat with z fastest. The byte holds the cell's flags and,
// while the flood fill runs, the fill's whole stack:
//   bit 0      solid: a face touches the cell
//   bit 1      exterior: reached from the grid border
//   bits 2..4  step counter: 0 not visited, 1..6 neighbour move tried last,
//              7 every direction done
//   bits 5..7  way back: 1..6 the move that returns to the cell the fill came
//              from, 7 the cell where this fill started
// Moves 1..6 are y+1, y−1, x+1, x−1, z+1, z−1; each odd move's reverse is the
// next even one and vice versa.

#include "core/math/geometry.h"

#include "core/error_macros.h"
#include "core/map.h"
#include "core/math/face3.h"
#include "core/print_string.h"
#include "core/math/triangulate.h"

#include <cmath>
#include <cstdint>
#include <initializer_list>

Vector<Vector<Vector2>> (*Geometry::_decompose_func)(const Vector<Vector2> &p_polygon) = nullptr;

bool Geometry::_past_start_zone(real_t p_t, const Vector3 &p_dir, const Vector3 &p_from, const Vector3 &p_v0, const Vector3 &p_v1, const Vector3 &p_v2) {
	// In double: a segment longer than about 1.8e19 has no float square.
	const double length = std::sqrt(double(p_dir.x) * p_dir.x + double(p_dir.y) * p_dir.y + double(p_dir.z) * p_dir.z);
	double scale = 1;
	for (const Vector3 *p : { &p_from, &p_v0, &p_v1, &p_v2 }) {
		for (int i = 0; i < 3; i++) {
			scale = std::fmax(scale, std::fabs(double((*p)[i])));
		}
	}
	return double(p_t) * length > CMP_EPS * scale;
}

Vector<int> Geometry::triangulate_polygon(const Vector<Vector2> &p_polygon) {
	Vector<int> triangles;
	if (!Triangulate::triangulate(p_polygon, triangles)) {
		return Vector<int>();
	}
	return triangles;
}

DVector<Plane> Geometry::build_box_planes(const Vector3 &p_extents) {
	DVector<Plane> planes;
	planes.push_back(Plane(Vector3(1, 0, 0), p_extents.x));
	planes.push_back(Plane(Vector3(-1, 0, 0), p_extents.x));
	planes.push_back(Plane(Vector3(0, 1, 0), p_extents.y));
	planes.push_back(Plane(Vector3(0, -1, 0), p_extents.y));
	planes.push_back(Plane(Vector3(0, 0, 1), p_extents.z));
	planes.push_back(Plane(Vector3(0, 0, -1), p_extents.z));
	return planes;
}

static const double GEOMETRY_TAU = 6.283185307179586;

DVector<Plane> Geometry::build_cylinder_planes(real_t p_radius, real_t p_height, int p_sides, Vector3::Axis p_axis) {
	DVector<Plane> planes;
	for (int i = 0; i < p_sides; i++) {
		Vector3 normal;
		double angle = i * GEOMETRY_TAU / p_sides;
		normal.set_axis((p_axis + 1) % 3, Math::cos(angle));
		normal.set_axis((p_axis + 2) % 3, Math::sin(angle));
		planes.push_back(Plane(normal, p_radius));
	}
	Vector3 axis;
	axis.set_axis(p_axis, 1.0);
	planes.push_back(Plane(axis, p_height * 0.5));
	planes.push_back(Plane(-axis, p_height * 0.5));
	return planes;
}

// Spheres and capsules share one builder: every meridian adds its equator
// plane, then for each latitude step a plane on the upper cap and its mirror
// on the lower cap. A capsule shifts the cap points by half its height.
static DVector<Plane> _build_round_planes(real_t p_radius, real_t p_shift, int p_lats, int p_lons, Vector3::Axis p_axis) {
	DVector<Plane> planes;
	Vector3 axis;
	axis.set_axis(p_axis, 1.0);
	Vector3 axis_neg(1.0, 1.0, 1.0); // Mirrors a point of the upper cap to the lower one.
	axis_neg.set_axis(p_axis, -1.0);

	for (int j = 0; j < p_lons; j++) {
		Vector3 normal;
		double angle = j * GEOMETRY_TAU / p_lons;
		normal.set_axis((p_axis + 1) % 3, Math::cos(angle));
		normal.set_axis((p_axis + 2) % 3, Math::sin(angle));
		planes.push_back(Plane(normal, p_radius));

		for (int i = 1; i <= p_lats; i++) {
			Vector3 angle_normal = normal.linear_interpolate(axis, i * (1.0 / p_lats)).normalized();
			Vector3 pos = angle_normal * p_radius + axis * p_shift;
			planes.push_back(Plane(angle_normal, angle_normal.dot(pos)));
			Vector3 mirrored_normal = angle_normal * axis_neg;
			planes.push_back(Plane(mirrored_normal, mirrored_normal.dot(pos * axis_neg)));
		}
	}
	return planes;
}

DVector<Plane> Geometry::build_sphere_planes(real_t p_radius, int p_lats, int p_lons, Vector3::Axis p_axis) {
	return _build_round_planes(p_radius, 0, p_lats, p_lons, p_axis);
}

DVector<Plane> Geometry::build_capsule_planes(real_t p_radius, real_t p_height, int p_sides, int p_lats, Vector3::Axis p_axis) {
	return _build_round_planes(p_radius, p_height * 0.5, p_lats, p_sides, p_axis);
}

/* Convex meshes from planes */

void Geometry::MeshData::optimize_vertices() {
	Map<int, int> vtx_remap;

	for (int i = 0; i < faces.size(); i++) {
		Face &f = faces[i];
		for (int j = 0; j < f.indices.size(); j++) {
			int idx = f.indices[j];
			if (!vtx_remap.has(idx)) {
				int ni = vtx_remap.size();
				vtx_remap[idx] = ni;
			}
			f.indices[j] = vtx_remap[idx];
		}
	}

	for (int i = 0; i < edges.size(); i++) {
		int a = edges[i].a;
		int b = edges[i].b;
		if (!vtx_remap.has(a)) {
			int ni = vtx_remap.size();
			vtx_remap[a] = ni;
		}
		if (!vtx_remap.has(b)) {
			int ni = vtx_remap.size();
			vtx_remap[b] = ni;
		}
		edges[i].a = vtx_remap[a];
		edges[i].b = vtx_remap[b];
	}

	Vector<Vector3> new_vertices;
	new_vertices.resize(vtx_remap.size());
	for (int i = 0; i < vertices.size(); i++) {
		if (vtx_remap.has(i)) {
			new_vertices[vtx_remap[i]] = vertices[i];
		}
	}
	vertices = new_vertices;
}

Geometry::MeshData Geometry::build_convex_mesh(const DVector<Plane> &p_planes) {
	MeshData mesh;

	// Half the side of the starting square: large enough for any plane set
	// the engine hands in (shapes, test screens), small enough for floats.
	const real_t SUBPLANE_SIZE = 1024.0;

	int plane_count = p_planes.size();
	DVector<Plane>::Read rp = p_planes.read();
	const Plane *planes = rp.ptr();

	for (int i = 0; i < plane_count; i++) {
		const Plane &p = planes[i];

		Vector3 ref = Vector3(0.0, 1.0, 0.0);
		if (_abs(p.normal.dot(ref)) > 0.95) {
			ref = Vector3(0.0, 0.0, 1.0);
		}
		Vector3 right = p.normal.cross(ref).normalized();
		Vector3 up = p.normal.cross(right).normalized();

		Vector<Vector3> vertices;
		Vector3 center = p.get_any_point();
		right *= SUBPLANE_SIZE;
		up *= SUBPLANE_SIZE;
		vertices.push_back(center - up + right);
		vertices.push_back(center - up - right);
		vertices.push_back(center + up - right);
		vertices.push_back(center + up + right);

		for (int j = 0; j < plane_count; j++) {
			if (j == i) {
				continue;
			}
			const Plane &clip = planes[j];
			if (clip.normal.dot(p.normal) > 0.95) {
				continue; // Facing nearly the same way: would cut nothing useful.
			}
			if (vertices.size() < 3) {
				break;
			}

			Vector<Vector3> new_vertices;
			int vertex_count = vertices.size();
			for (int k = 0; k < vertex_count; k++) {
				const Vector3 &a = vertices[k];
				const Vector3 &b = vertices[(k + 1) % vertex_count];
				real_t dist_a = clip.distance_to(a);
				real_t dist_b = clip.distance_to(b);
				if (dist_a <= 0) {
					new_vertices.push_back(a);
				}
				if (dist_a * dist_b < 0) {
					Vector3 rel = b - a;
					real_t den = clip.normal.dot(rel);
					if (_abs(den) < CMP_EPS) {
						continue; // Almost parallel: no usable crossing.
					}
					real_t t = (clip.d - clip.normal.dot(a)) / den;
					new_vertices.push_back(a + rel * t);
				}
			}
			vertices = new_vertices;
		}

		if (vertices.size() < 3) {
			continue;
		}

		MeshData::Face face;
		face.plane = p;
		for (int j = 0; j < vertices.size(); j++) {
			int idx = -1;
			for (int k = 0; k < mesh.vertices.size(); k++) {
				if (mesh.vertices[k].distance_to(vertices[j]) < 0.001) {
					idx = k;
					break;
				}
			}
			if (idx == -1) {
				idx = mesh.vertices.size();
				mesh.vertices.push_back(vertices[j]);
			}
			face.indices.push_back(idx);
		}
		mesh.faces.push_back(face);

		for (int j = 0; j < face.indices.size(); j++) {
			int a = face.indices[j];
			int b = face.indices[(j + 1) % face.indices.size()];
			bool found = false;
			for (int k = 0; k < mesh.edges.size(); k++) {
				const MeshData::Edge &e = mesh.edges[k];
				if ((e.a == a && e.b == b) || (e.a == b && e.b == a)) {
					found = true;
					break;
				}
			}
			if (found) {
				continue;
			}
			MeshData::Edge edge;
			edge.a = a;
			edge.b = b;
			mesh.edges.push_back(edge);
		}
	}

	return mesh;
}

/* Face wrapping */

enum {
	_CELL_SOLID = 1,
	_CELL_EXTERIOR = 2,
	_CELL_STEP_SHIFT = 2,
	_CELL_STEP_MASK = 7 << _CELL_STEP_SHIFT,
	_CELL_STEP_DONE = 7,
	_CELL_PREV_SHIFT = 5,
	_CELL_PREV_MASK = 7 << _CELL_PREV_SHIFT,
	_CELL_PREV_FIRST = 7,
};

namespace {

struct _WrapGrid {
	Vector<uint8_t> cells;
	uint8_t *data = nullptr; // &cells[0], taken once the grid is sized
	int len_x = 0, len_y = 0, len_z = 0;

	uint8_t &at(int x, int y, int z) { return data[(x * len_y + y) * len_z + z]; }
	bool inside(int x, int y, int z) const { return x >= 0 && x < len_x && y >= 0 && y < len_y && z >= 0 && z < len_z; }
};

// The neighbour offsets of moves 1..6 (index 0 unused) and their reverses.
const int _move_ofs[7][3] = { { 0, 0, 0 }, { 0, 1, 0 }, { 0, -1, 0 }, { 1, 0, 0 }, { -1, 0, 0 }, { 0, 0, 1 }, { 0, 0, -1 } };
const int _move_back[7] = { 0, 2, 1, 4, 3, 6, 5 };

} // namespace

static void _plot_face(_WrapGrid &p_grid, int x, int y, int z, int len_x, int len_y, int len_z, const Vector3 &voxelsize, const Face3 &p_face) {
	AABB aabb(Vector3(x, y, z) * voxelsize, Vector3(len_x, len_y, len_z) * voxelsize);
	if (!p_face.intersects_aabb(aabb)) {
		return;
	}
	if (len_x == 1 && len_y == 1 && len_z == 1) {
		p_grid.at(x, y, z) = _CELL_SOLID;
		return;
	}

	// Halve every axis longer than one cell and recurse into each part the
	// face touches: x parts outermost, first halves first.
	int div_x = len_x > 1 ? 2 : 1;
	int div_y = len_y > 1 ? 2 : 1;
	int div_z = len_z > 1 ? 2 : 1;
	for (int i = 0; i < div_x; i++) {
		int nx = (div_x == 1 || i == 0) ? x : x + len_x / 2;
		int nlx = div_x == 1 ? len_x : (i == 0 ? len_x / 2 : len_x - len_x / 2);
		for (int j = 0; j < div_y; j++) {
			int ny = (div_y == 1 || j == 0) ? y : y + len_y / 2;
			int nly = div_y == 1 ? len_y : (j == 0 ? len_y / 2 : len_y - len_y / 2);
			for (int k = 0; k < div_z; k++) {
				int nz = (div_z == 1 || k == 0) ? z : z + len_z / 2;
				int nlz = div_z == 1 ? len_z : (k == 0 ? len_z / 2 : len_z - len_z / 2);
				_plot_face(p_grid, nx, ny, nz, nlx, nly, nlz, voxelsize, p_face);
			}
		}
	}
}

// Depth-first fill of the empty cells connected to (x, y, z), with the stack
// kept in the cells' step and way-back bits: no recursion, no extra memory.
static void _mark_outside(_WrapGrid &p_grid, int x, int y, int z) {
	if (p_grid.at(x, y, z) & (_CELL_SOLID | _CELL_EXTERIOR)) {
		return;
	}
	p_grid.at(x, y, z) = _CELL_PREV_FIRST << _CELL_PREV_SHIFT;

	while (true) {
		uint8_t &c = p_grid.at(x, y, z);
		int step = (c & _CELL_STEP_MASK) >> _CELL_STEP_SHIFT;
		bool back = false;
		if (step == 0) {
			c |= _CELL_EXTERIOR;
		} else if (step == _CELL_STEP_DONE) {
			back = true;
		}
		if (!back) {
			step++;
			c = (c & ~_CELL_STEP_MASK) | (step << _CELL_STEP_SHIFT);
			if (step == _CELL_STEP_DONE) {
				back = true;
			} else {
				int nx = x + _move_ofs[step][0];
				int ny = y + _move_ofs[step][1];
				int nz = z + _move_ofs[step][2];
				if (!p_grid.inside(nx, ny, nz) || (p_grid.at(nx, ny, nz) & (_CELL_SOLID | _CELL_EXTERIOR))) {
					continue;
				}
				p_grid.at(nx, ny, nz) |= _move_back[step] << _CELL_PREV_SHIFT;
				x = nx;
				y = ny;
				z = nz;
				continue;
			}
		}

		int prev = (c & _CELL_PREV_MASK) >> _CELL_PREV_SHIFT;
		if (prev == _CELL_PREV_FIRST) {
			return;
		}
		if (prev < 1 || prev > 6) {
			FAIL_NOW(); // A cell on the fill's path always has a way back.
		}
		x += _move_ofs[prev][0];
		y += _move_ofs[prev][1];
		z += _move_ofs[prev][2];
		const int len_x = p_grid.len_x;
		const int len_y = p_grid.len_y;
		const int len_z = p_grid.len_z;
		// clang-format off
		CHECK_COND(y>=len_y);
		CHECK_COND(y<0);
		CHECK_COND(x>=len_x);
		CHECK_COND(x<0);
		CHECK_COND(z>=len_z);
		CHECK_COND(z<0);
		// clang-format on
	}
}

// Corner code c of a cell is (x + bit 2, y + bit 1, z + bit 0). The four
// corners of each side run so that the two triangles face out of the cell.
static const int _face_corners[6][4] = {
	{ 7, 6, 4, 5 }, // +x
	{ 7, 3, 2, 6 }, // +y
	{ 7, 5, 1, 3 }, // +z
	{ 0, 2, 3, 1 }, // -x
	{ 0, 1, 5, 4 }, // -y
	{ 0, 4, 6, 2 }, // -z
};
static const int _face_dirs[6][3] = { { 1, 0, 0 }, { 0, 1, 0 }, { 0, 0, 1 }, { -1, 0, 0 }, { 0, -1, 0 }, { 0, 0, -1 } };

static void _build_faces(_WrapGrid &p_grid, int x, int y, int z, DVector<Face3> &p_faces) {
	if (p_grid.at(x, y, z) & _CELL_EXTERIOR) {
		return;
	}
	for (int i = 0; i < 6; i++) {
		int nx = x + _face_dirs[i][0];
		int ny = y + _face_dirs[i][1];
		int nz = z + _face_dirs[i][2];
		if (p_grid.inside(nx, ny, nz) && !(p_grid.at(nx, ny, nz) & _CELL_EXTERIOR)) {
			continue;
		}
		Vector3 v[4];
		for (int j = 0; j < 4; j++) {
			int c = _face_corners[i][j];
			v[j] = Vector3(x + ((c >> 2) & 1), y + ((c >> 1) & 1), z + (c & 1));
		}
		p_faces.push_back(Face3(v[0], v[1], v[2]));
		p_faces.push_back(Face3(v[2], v[3], v[0]));
	}
}

DVector<Face3> Geometry::wrap_geometry(DVector<Face3> p_array, real_t *p_error) {
	int face_count = p_array.size();
	DVector<Face3>::Read facesr = p_array.read();
	const Face3 *faces = facesr.ptr();

	AABB global_aabb;
	for (int i = 0; i < face_count; i++) {
		if (i == 0) {
			global_aabb = AABB(faces[i].vertices[0], Vector3());
			global_aabb.expand_to(faces[i].vertices[1]);
			global_aabb.expand_to(faces[i].vertices[2]);
		} else {
			AABB face_aabb(faces[i].vertices[0], Vector3());
			face_aabb.expand_to(faces[i].vertices[1]);
			face_aabb.expand_to(faces[i].vertices[2]);
			global_aabb.merge_with(face_aabb);
		}
	}
	global_aabb.pos -= Vector3(0.01, 0.01, 0.01);
	global_aabb.size += Vector3(0.02, 0.02, 0.02);

	// About one cell per unit for small inputs, at most 20 per axis. A size
	// that is not a number also takes 20, so no NaN reaches an int.
	const int max_div = 20;
	int div[3];
	for (int i = 0; i < 3; i++) {
		real_t s = global_aabb.size.get_axis(i);
		div[i] = (s < max_div) ? (int)s + 1 : max_div;
		if (div[i] < 1) {
			div[i] = 1; // A negative size (from inverted input) still gets one cell.
		}
	}
	Vector3 voxelsize = global_aabb.size;
	voxelsize.x /= div[0];
	voxelsize.y /= div[1];
	voxelsize.z /= div[2];

	print_line("Wrapper: Initializing Cells");
	_WrapGrid grid;
	grid.len_x = div[0];
	grid.len_y = div[1];
	grid.len_z = div[2];
	if (grid.cells.resize(div[0] * div[1] * div[2]) != OK) {
		FAIL_NOW_V(DVector<Face3>());
	}
	grid.data = &grid.cells[0];
	for (int i = 0; i < grid.cells.size(); i++) {
		grid.data[i] = 0;
	}

	print_line("Wrapper (1/6): Plotting Faces");
	for (int i = 0; i < face_count; i++) {
		Face3 f = faces[i];
		for (int j = 0; j < 3; j++) {
			f.vertices[j] -= global_aabb.pos;
		}
		_plot_face(grid, 0, 0, 0, div[0], div[1], div[2], voxelsize, f);
	}

	print_line("Wrapper (2/6) Flood Filling");
	for (int i = 0; i < div[0]; i++) {
		for (int j = 0; j < div[1]; j++) {
			_mark_outside(grid, i, j, 0);
			_mark_outside(grid, i, j, div[2] - 1);
		}
	}
	for (int i = 0; i < div[2]; i++) {
		for (int j = 0; j < div[1]; j++) {
			_mark_outside(grid, 0, j, i);
			_mark_outside(grid, div[0] - 1, j, i);
		}
	}
	for (int i = 0; i < div[0]; i++) {
		for (int j = 0; j < div[2]; j++) {
			_mark_outside(grid, i, 0, j);
			_mark_outside(grid, i, div[1] - 1, j);
		}
	}

	print_line("Wrapper (3/6): Building Faces");
	DVector<Face3> wrapped_faces;
	for (int i = 0; i < div[0]; i++) {
		for (int j = 0; j < div[1]; j++) {
			for (int k = 0; k < div[2]; k++) {
				_build_faces(grid, i, j, k, wrapped_faces);
			}
		}
	}

	print_line("Wrapper (4/6): Transforming Back Vertices");
	int wrapped_count = wrapped_faces.size();
	{
		DVector<Face3>::Write w = wrapped_faces.write();
		Face3 *wf = w.ptr();
		for (int i = 0; i < wrapped_count; i++) {
			for (int j = 0; j < 3; j++) {
				wf[i].vertices[j] = wf[i].vertices[j] * voxelsize + global_aabb.pos;
			}
		}
	}

	print_line("Wrapper (5/6): Grid Cleanup");
	grid.cells.clear();

	if (p_error) {
		*p_error = voxelsize.length();
	}

	print_line("Wrapper (6/6): Finished.");
	return wrapped_faces;
}

/* Object separation */

namespace {

struct _FaceClassify {
	struct _Link {
		int face = -1;
		int edge = -1;
	};
	bool valid = false;
	int group = -1;
	_Link links[3]; // links[k]: neighbour across the edge vertex k → k + 1.
	Face3 triangle;
};

} // namespace

// Links each face to the faces that run along its edges in the opposite
// direction. False when an edge would be linked twice (three or more faces on
// one edge, or two with the same winding plus one opposite).
static bool _connect_faces(_FaceClassify *p_faces, int len) {
	for (int i = 0; i < len; i++) {
		if (p_faces[i].group != -1) {
			continue;
		}
		for (int j = i + 1; j < len; j++) {
			if (p_faces[j].group != -1) {
				continue;
			}
			for (int k = 0; k < 3; k++) {
				const Vector3 &vi1 = p_faces[i].triangle.vertices[k];
				const Vector3 &vi2 = p_faces[i].triangle.vertices[(k + 1) % 3];
				for (int l = 0; l < 3; l++) {
					const Vector3 &vj2 = p_faces[j].triangle.vertices[l];
					const Vector3 &vj1 = p_faces[j].triangle.vertices[(l + 1) % 3];
					if (vi1.distance_to(vj1) < 0.00001 && vi2.distance_to(vj2) < 0.00001) {
						if (p_faces[i].links[k].face != -1) {
							PRINT_ERROR("already linked\n");
							return false;
						}
						if (p_faces[j].links[l].face != -1) {
							PRINT_ERROR("already linked\n");
							return false;
						}
						p_faces[i].links[k].face = j;
						p_faces[i].links[k].edge = l;
						p_faces[j].links[l].face = i;
						p_faces[j].links[l].edge = k;
					}
				}
			}
		}
	}
	return true;
}

// Gives every face reachable from p_index through links the group p_group.
// Depth first with an explicit stack: a strip of many faces would otherwise
// recurse once per face. A face with a missing link reports it and its later
// links are not followed. Returns whether a new group was started.
static bool _group_face(_FaceClassify *p_faces, int len, int p_index, int p_group) {
	if (p_faces[p_index].group >= 0) {
		return false;
	}
	Vector<int> stack;
	stack.push_back(p_index);
	while (stack.size()) {
		int index = stack[stack.size() - 1];
		stack.resize(stack.size() - 1);
		if (p_faces[index].group >= 0) {
			continue;
		}
		p_faces[index].group = p_group;
		for (int i = 0; i < 3; i++) {
			int linked = p_faces[index].links[i].face;
			if (linked < 0 || linked >= len) {
				_err_print_error(__FUNCTION__, __FILE__, __LINE__, "Index p_faces[p_index].links[i].face out of size (len).");
				break;
			}
			if (p_faces[linked].group < 0) {
				stack.push_back(linked);
			}
		}
	}
	return true;
}

DVector<DVector<Face3>> Geometry::separate_objects(DVector<Face3> p_array) {
	DVector<DVector<Face3>> objects;

	int len = p_array.size();
	DVector<Face3>::Read r = p_array.read();
	const Face3 *arrayptr = r.ptr();

	Vector<_FaceClassify> fc;
	fc.resize(len);
	_FaceClassify *fcw = len ? &fc[0] : nullptr;
	for (int i = 0; i < len; i++) {
		fcw[i].triangle = arrayptr[i];
	}

	bool error = !_connect_faces(fcw, len);

	for (int i = 0; i < len; i++) {
		fcw[i].valid = fcw[i].links[0].face != -1 && fcw[i].links[1].face != -1 && fcw[i].links[2].face != -1;
	}

	// clang-format off
	CHECK_COND_V(error, DVector< DVector< Face3 > >());
	// clang-format on

	int group = 0;
	for (int i = 0; i < len; i++) {
		if (!fcw[i].valid) {
			continue;
		}
		if (_group_face(fcw, len, i, group)) {
			group++;
		}
	}

	if (group == 0) {
		return objects;
	}
	objects.resize(group);
	{
		DVector<DVector<Face3>>::Write obw = objects.write();
		DVector<Face3> *group_faces = obw.ptr();
		for (int i = 0; i < len; i++) {
			if (!fcw[i].valid) {
				continue;
			}
			if (fcw[i].group >= 0 && fcw[i].group < group) {
				group_faces[fcw[i].group].push_back(fcw[i].triangle);
			}
		}
	}
	return objects;
}

/* Atlas packing */

namespace {

struct _AtlasWorkRect {
	Point2i size; // x width, y height
	Point2i pos; // placed position, rewritten by every trial
	int index; // position in the input list
	// Wider first, so an ascending sort leaves the widest at the front.
	bool operator<(const _AtlasWorkRect &p_r) const { return size.x > p_r.size.x; }
};

struct _AtlasWorkRectResult {
	Vector<_AtlasWorkRect> rects;
	int used_width; // largest column end reached
	int used_height; // largest row end reached
};

} // namespace

static uint32_t _atlas_next_power_of_2(uint32_t x) {
	--x;
	x |= x >> 1;
	x |= x >> 2;
	x |= x >> 4;
	x |= x >> 8;
	x |= x >> 16;
	return ++x;
}

void Geometry::make_atlas(const Vector<Point2i> &p_rects, Vector<Point2i> &r_result, Point2i &r_size) {
	// clang-format off
	CHECK_COND(p_rects.size()==0);
	// clang-format on

	// Sizes come from scripts. A negative side would walk the skyline
	// backwards, and a total height beyond int range would overflow the row
	// ends; both are refused with the outputs untouched.
	int64_t total_height = 0;
	for (int i = 0; i < p_rects.size(); i++) {
		CHECK_COND(p_rects[i].x < 0 || p_rects[i].y < 0);
		total_height += p_rects[i].y;
	}
	CHECK_COND(total_height > INT32_MAX);

	Vector<_AtlasWorkRect> wrects;
	wrects.resize(p_rects.size());
	for (int i = 0; i < p_rects.size(); i++) {
		wrects[i].size = p_rects[i];
		wrects[i].index = i;
	}
	wrects.sort();
	int widest = wrects[0].size.x;

	Vector<_AtlasWorkRectResult> results;
	for (int i = 0; i <= 12; i++) {
		int w = 1 << i;
		if (w < widest) {
			continue;
		}

		Vector<int> hmax;
		hmax.resize(w);
		int *hmaxw = &hmax[0];
		for (int j = 0; j < w; j++) {
			hmaxw[j] = 0;
		}

		// Skyline placement: left to right along a band whose height the
		// rectangle at the left edge sets; a rectangle that stays within
		// the band leaves ofs in place so the next one stacks on top of it.
		int ofs = 0;
		int limit_h = 0;
		_AtlasWorkRect *wr = &wrects[0];
		int max_w = 0;
		int max_h = 0;
		for (int j = 0; j < wrects.size(); j++) {
			if (ofs + wr[j].size.x > w) {
				ofs = 0;
			}
			int from_y = 0;
			for (int k = 0; k < wr[j].size.x; k++) {
				if (hmaxw[ofs + k] > from_y) {
					from_y = hmaxw[ofs + k];
				}
			}
			wr[j].pos.x = ofs;
			wr[j].pos.y = from_y;
			int end_h = from_y + wr[j].size.y;
			int end_w = ofs + wr[j].size.x;
			if (ofs == 0) {
				limit_h = end_h;
			}
			for (int k = 0; k < wr[j].size.x; k++) {
				hmaxw[ofs + k] = end_h;
			}
			if (end_h > max_h) {
				max_h = end_h;
			}
			if (end_w > max_w) {
				max_w = end_w;
			}
			if (end_h > limit_h || ofs == 0) {
				ofs += wr[j].size.x;
			}
		}

		_AtlasWorkRectResult result;
		result.rects = wrects;
		result.used_width = max_w;
		result.used_height = max_h;
		results.push_back(result);
	}

	// The layout whose power-of-two size is closest to square wins; ties keep
	// the narrower trial. A trial with a zero side has no aspect at all.
	int best = -1;
	real_t best_aspect = 1e20;
	for (int i = 0; i < results.size(); i++) {
		real_t h = _atlas_next_power_of_2(results[i].used_height);
		real_t w = _atlas_next_power_of_2(results[i].used_width);
		if (h == 0 || w == 0) {
			continue;
		}
		real_t aspect = h > w ? h / w : w / h;
		if (aspect < best_aspect) {
			best = i;
			best_aspect = aspect;
		}
	}

	// No trial when the widest rectangle is wider than 4096, no usable one
	// when every trial has a zero side (all heights 0).
	// clang-format off
	CHECK_COND(best==-1);
	// clang-format on

	r_result.resize(p_rects.size());
	for (int i = 0; i < p_rects.size(); i++) {
		const _AtlasWorkRect &wr = results[best].rects[i];
		r_result[wr.index] = wr.pos;
	}
	r_size = Point2i(results[best].used_width, results[best].used_height);
}
