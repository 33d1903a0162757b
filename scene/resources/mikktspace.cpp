#include "scene/resources/mikktspace.h"

// The passes, over the triangles of the input (faces of three corners):
//
// 1. Weld. Corners whose position, normal and texture coordinate compare
//    equal as floats (0 equals -0, NaN equals nothing) share a vertex id:
//    the index of the first such corner.
// 2. Degenerates. A triangle with two equal corner positions is set aside;
//    the others ("good" triangles) keep their order.
// 3. Per good triangle, from d1 = p1 - p0, d2 = p2 - p0, s = t1 - t0,
//    u = t2 - t0 and A = s.x u.y - s.y u.x: S = u.y d1 - s.y d2 and
//    T = -u.x d1 + s.x d2, normalised and turned by the sign of A; the
//    triangle preserves orientation when A > 0. It is usable when |A| and
//    both |S| / |A| and |T| / |A| exceed FLT_MIN; an unusable triangle adds
//    nothing and takes the orientation of the first group that reaches it.
// 4. Neighbours: triangles sharing an edge (the same two ids, opposite
//    directions). Edges are sorted by (lower id, higher id, triangle) and
//    each is paired with the next unpaired opposite edge of its run, so
//    more than two triangles on one edge pair up deterministically.
// 5. Groups. Each unassigned corner of a usable triangle, in order, starts
//    a group (its vertex id and its triangle's orientation) that spreads
//    depth first across the two edges at that vertex, the leaving edge
//    first: a neighbour's corner joins when it is unassigned and the
//    orientations match.
// 6. Tangent of a corner: project every member's S and T on the plane of
//    the corner's normal and normalise them; of the usable members whose
//    projected S and T are not opposite to the corner's own (cosine > -1,
//    the 180 degree threshold), sum S weighted by the member's angle at
//    the vertex, and normalise.
// 7. Output. A corner no group reached gets (1, 0, 0) and sign -1; the
//    others their tangent and +1 when their group preserves orientation.
//    A degenerate triangle's corner copies the first good corner (in
//    triangle order) with the same vertex id.
//
// All stacks are explicit and every table is sized from the corner count
// up front. Step 6 sums each group once; a corner evaluates its own subset
// only when some member's direction lies within one grid cell of the
// opposite of its own, which is the only way a cosine can reach -1.

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

struct V3 {
	float x = 0, y = 0, z = 0;
	V3() {}
	V3(float p_x, float p_y, float p_z)
	    : x(p_x), y(p_y), z(p_z) {}
	V3 operator+(const V3 &p) const { return V3(x + p.x, y + p.y, z + p.z); }
	V3 operator-(const V3 &p) const { return V3(x - p.x, y - p.y, z - p.z); }
	V3 operator*(float s) const { return V3(x * s, y * s, z * s); }
	float dot(const V3 &p) const { return x * p.x + y * p.y + z * p.z; }
	float length() const { return std::sqrt(x * x + y * y + z * z); }
};

// Normalised, or unchanged when the length is 0 (or not finite).
V3 normalize_safe(const V3 &p_v) {
	const float l = p_v.length();
	return l > 0 ? p_v * (1.0f / l) : p_v;
}

// p_v with its component along the unit normal p_n removed, normalised.
V3 project(const V3 &p_n, const V3 &p_v) {
	return normalize_safe(p_v - p_n * p_n.dot(p_v));
}

struct Corner {
	V3 pos, nrm;
	float u = 0, v = 0;
};

struct Tri {
	int face;   // the caller's face index
	int corner; // first of its three corners
	V3 s, t;    // step 3
	bool usable = false;
	bool orient = false; // preserves orientation
	bool orient_fixed = false;
	int neighbour[3] = { -1, -1, -1 }; // across the edge from corner k to k + 1
	int group[3] = { -1, -1, -1 };
};

struct Group {
	int vertex;
	bool orient;
	int first; // members[first .. first + count)
	int count;
};

struct Member {
	int tri;
	int corner; // 0..2 inside the triangle
};

uint32_t float_key(float p_f) {
	if (p_f == 0)
		return 0; // -0 welds with 0
	uint32_t u;
	memcpy(&u, &p_f, 4);
	return u;
}

uint32_t mix32(uint32_t h) {
	h ^= h >> 16;
	h *= 0x85ebca6bu;
	h ^= h >> 13;
	h *= 0xc2b2ae35u;
	h ^= h >> 16;
	return h;
}

bool corner_equal(const Corner &a, const Corner &b) {
	return a.pos.x == b.pos.x && a.pos.y == b.pos.y && a.pos.z == b.pos.z && a.nrm.x == b.nrm.x && a.nrm.y == b.nrm.y && a.nrm.z == b.nrm.z && a.u == b.u && a.v == b.v;
}

// Corners equal to an earlier one take its index (step 1).
void weld(const std::vector<Corner> &p_corners, std::vector<int> &r_ids) {
	const int n = (int)p_corners.size();
	r_ids.resize(n);
	uint32_t cap = 16;
	while (cap < (uint32_t)n * 2)
		cap <<= 1;
	std::vector<int> table(cap, -1);
	for (int i = 0; i < n; i++) {
		const Corner &c = p_corners[i];
		const float f[8] = { c.pos.x, c.pos.y, c.pos.z, c.nrm.x, c.nrm.y, c.nrm.z, c.u, c.v };
		uint32_t h = 0x9e3779b9u;
		bool nan = false;
		for (int k = 0; k < 8; k++) {
			nan |= f[k] != f[k];
			h = mix32(h ^ float_key(f[k])) + (uint32_t)k;
		}
		r_ids[i] = i;
		if (nan)
			continue; // equal to nothing
		uint32_t slot = h & (cap - 1);
		while (table[slot] != -1) {
			if (corner_equal(p_corners[table[slot]], c)) {
				r_ids[i] = table[slot];
				break;
			}
			slot = (slot + 1) & (cap - 1);
		}
		if (r_ids[i] == i)
			table[slot] = i;
	}
}

struct Edge {
	int i0, i1; // lower and higher id
	int tri;
	int k; // the edge leaves corner k
	bool operator<(const Edge &p) const {
		if (i0 != p.i0)
			return i0 < p.i0;
		if (i1 != p.i1)
			return i1 < p.i1;
		if (tri != p.tri)
			return tri < p.tri;
		return k < p.k;
	}
};

// Step 4.
void link_neighbours(std::vector<Tri> &p_tris, const std::vector<int> &p_ids) {
	std::vector<Edge> edges;
	edges.reserve(p_tris.size() * 3);
	for (int t = 0; t < (int)p_tris.size(); t++) {
		for (int k = 0; k < 3; k++) {
			const int a = p_ids[p_tris[t].corner + k];
			const int b = p_ids[p_tris[t].corner + (k + 1) % 3];
			edges.push_back({ std::min(a, b), std::max(a, b), t, k });
		}
	}
	std::sort(edges.begin(), edges.end());
	size_t run = 0;
	while (run < edges.size()) {
		size_t end = run + 1;
		while (end < edges.size() && edges[end].i0 == edges[run].i0 && edges[end].i1 == edges[run].i1)
			end++;
		for (size_t e = run; e < end; e++) {
			Tri &te = p_tris[edges[e].tri];
			if (te.neighbour[edges[e].k] != -1)
				continue;
			const int from = p_ids[te.corner + edges[e].k];
			for (size_t f = e + 1; f < end; f++) {
				Tri &tf = p_tris[edges[f].tri];
				if (tf.neighbour[edges[f].k] != -1 || edges[f].tri == edges[e].tri)
					continue;
				const int from_f = p_ids[tf.corner + edges[f].k];
				if (from_f == from)
					continue; // same direction
				te.neighbour[edges[e].k] = edges[f].tri;
				tf.neighbour[edges[f].k] = edges[e].tri;
				break;
			}
		}
		run = end;
	}
}

// Integer cell of a unit direction, for the opposite-direction test.
struct Cell {
	int32_t x, y, z;
	bool operator==(const Cell &p) const { return x == p.x && y == p.y && z == p.z; }
};

const float CELL = 1.0f / 1024.0f;

// A unit direction's coordinates give cells -1024 to 1024. A direction made
// from a NaN normal or position has no cell of its own: it and anything
// else outside that range go to the cells just past the ends, so that the
// conversion to an integer is defined and a neighbour (+-1) does not wrap.
int32_t cell_coord(float p_v) {
	const float c = std::floor(p_v / CELL);
	if (!(c >= -1025.0f)) // NaN too
		return -1025;
	if (c > 1025.0f)
		return 1025;
	return (int32_t)c;
}

Cell cell_of(const V3 &p_v) {
	return { cell_coord(p_v.x), cell_coord(p_v.y), cell_coord(p_v.z) };
}

uint32_t cell_hash(const Cell &c) {
	return mix32((uint32_t)c.x * 73856093u ^ (uint32_t)c.y * 19349663u ^ (uint32_t)c.z * 83492791u);
}

// A set of cells, reused for every group (cleared by its used slots).
struct CellSet {
	std::vector<Cell> cells;
	std::vector<uint8_t> used;
	std::vector<uint32_t> touched;
	uint32_t mask = 0;

	void reset(int p_count) {
		for (uint32_t s : touched)
			used[s] = 0;
		touched.clear();
		uint32_t cap = 16;
		while (cap < (uint32_t)p_count * 4)
			cap <<= 1;
		if (cap > cells.size()) {
			cells.assign(cap, Cell());
			used.assign(cap, 0);
		}
		mask = cap - 1;
	}
	void insert(const Cell &c) {
		uint32_t s = cell_hash(c) & mask;
		while (used[s]) {
			if (cells[s] == c)
				return;
			s = (s + 1) & mask;
		}
		used[s] = 1;
		cells[s] = c;
		touched.push_back(s);
	}
	bool has(const Cell &c) const {
		uint32_t s = cell_hash(c) & mask;
		while (used[s]) {
			if (cells[s] == c)
				return true;
			s = (s + 1) & mask;
		}
		return false;
	}
	// Whether a cell next to (or at) the one of -p_v is in the set.
	bool near_opposite(const V3 &p_v) const {
		if (p_v.x == 0 && p_v.y == 0 && p_v.z == 0)
			return false;
		const Cell c = cell_of(p_v * -1.0f);
		for (int dx = -1; dx <= 1; dx++)
			for (int dy = -1; dy <= 1; dy++)
				for (int dz = -1; dz <= 1; dz++)
					if (has({ c.x + dx, c.y + dy, c.z + dz }))
						return true;
		return false;
	}
};

} // namespace

bool genTangSpaceDefault(const SMikkTSpaceContext *pContext) {
	return genTangSpace(pContext, 180.0f);
}

bool genTangSpace(const SMikkTSpaceContext *pContext, const float fAngularThreshold) {
	if (!pContext || !pContext->m_pInterface)
		return false;
	const SMikkTSpaceInterface *cb = pContext->m_pInterface;
	if (!cb->m_getNumFaces || !cb->m_getNumVerticesOfFace || !cb->m_getPosition || !cb->m_getNormal || !cb->m_getTexCoord || (!cb->m_setTSpaceBasic && !cb->m_setTSpace))
		return false;
	const float thres_cos = std::cos(fAngularThreshold * (float)M_PI / 180.0f);

	const int face_count = cb->m_getNumFaces(pContext);
	if (face_count <= 0)
		return false;

	// Gather the triangles and their corners.
	std::vector<Tri> all;
	std::vector<Corner> corners;
	try {
		for (int f = 0; f < face_count; f++) {
			if (cb->m_getNumVerticesOfFace(pContext, f) != 3)
				continue;
			Tri t;
			t.face = f;
			t.corner = (int)corners.size();
			all.push_back(t);
			for (int k = 0; k < 3; k++) {
				Corner c;
				float p[3], n[3], uv[2];
				cb->m_getPosition(pContext, p, f, k);
				cb->m_getNormal(pContext, n, f, k);
				cb->m_getTexCoord(pContext, uv, f, k);
				c.pos = V3(p[0], p[1], p[2]);
				c.nrm = V3(n[0], n[1], n[2]);
				c.u = uv[0];
				c.v = uv[1];
				corners.push_back(c);
			}
		}
		if (all.empty())
			return false;

		std::vector<int> ids;
		weld(corners, ids);

		// Step 2: good triangles in order, degenerate ones aside.
		std::vector<Tri> tris;
		std::vector<int> degenerate; // indices into `all`
		tris.reserve(all.size());
		for (int i = 0; i < (int)all.size(); i++) {
			const V3 &p0 = corners[all[i].corner].pos, &p1 = corners[all[i].corner + 1].pos, &p2 = corners[all[i].corner + 2].pos;
			const bool d01 = p0.x == p1.x && p0.y == p1.y && p0.z == p1.z;
			const bool d02 = p0.x == p2.x && p0.y == p2.y && p0.z == p2.z;
			const bool d12 = p1.x == p2.x && p1.y == p2.y && p1.z == p2.z;
			if (d01 || d02 || d12)
				degenerate.push_back(i);
			else
				tris.push_back(all[i]);
		}

		// Step 3.
		for (Tri &t : tris) {
			const Corner &c0 = corners[t.corner], &c1 = corners[t.corner + 1], &c2 = corners[t.corner + 2];
			const V3 d1 = c1.pos - c0.pos, d2 = c2.pos - c0.pos;
			const float sx = c1.u - c0.u, sy = c1.v - c0.v, ux = c2.u - c0.u, uy = c2.v - c0.v;
			const float area = sx * uy - sy * ux;
			V3 s = d1 * uy - d2 * sy;
			V3 tt = d2 * sx - d1 * ux;
			t.orient = area > 0;
			t.orient_fixed = false;
			t.usable = false;
			const float abs_area = std::fabs(area);
			if (abs_area > FLT_MIN) {
				const float sign = area < 0 ? -1.0f : 1.0f;
				const float ls = s.length(), lt = tt.length();
				if (ls > FLT_MIN)
					s = s * (sign / ls);
				if (lt > FLT_MIN)
					tt = tt * (sign / lt);
				const float mag_s = ls / abs_area, mag_t = lt / abs_area;
				t.usable = mag_s > FLT_MIN && mag_t > FLT_MIN;
			}
			t.s = s;
			t.t = tt;
			if (t.usable)
				t.orient_fixed = true;
		}

		link_neighbours(tris, ids);

		// Step 5.
		std::vector<Group> groups;
		std::vector<Member> members;
		members.reserve(tris.size() * 3);
		std::vector<Member> stack;
		for (int ti = 0; ti < (int)tris.size(); ti++) {
			if (!tris[ti].usable)
				continue;
			for (int k = 0; k < 3; k++) {
				if (tris[ti].group[k] != -1)
					continue;
				Group g;
				g.vertex = ids[tris[ti].corner + k];
				g.orient = tris[ti].orient;
				g.first = (int)members.size();
				const int gi = (int)groups.size();
				stack.clear();
				stack.push_back({ ti, k });
				while (!stack.empty()) {
					const Member m = stack.back();
					stack.pop_back();
					Tri &t = tris[m.tri];
					if (t.group[m.corner] != -1)
						continue;
					if (!t.orient_fixed) {
						t.orient = g.orient;
						t.orient_fixed = true;
					}
					if (t.orient != g.orient)
						continue;
					t.group[m.corner] = gi;
					members.push_back(m);
					// The arriving edge is pushed first, so the leaving one
					// is walked first.
					const int edges[2] = { (m.corner + 2) % 3, m.corner };
					for (int e : edges) {
						const int n = t.neighbour[e];
						if (n == -1)
							continue;
						int nk = -1;
						for (int j = 0; j < 3; j++) {
							if (ids[tris[n].corner + j] == g.vertex)
								nk = j;
						}
						if (nk != -1 && tris[n].group[nk] == -1)
							stack.push_back({ n, nk });
					}
				}
				g.count = (int)members.size() - g.first;
				groups.push_back(g);
			}
		}

		// Step 6: per member, its projected S and T and its angle at the
		// group's vertex.
		std::vector<V3> out_tangent(corners.size(), V3(1, 0, 0));
		std::vector<float> out_sign(corners.size(), -1.0f);
		std::vector<V3> ms(members.size()), mt(members.size());
		std::vector<float> angle(members.size());
		CellSet cells_s, cells_t;
		for (const Group &g : groups) {
			const V3 n = corners[tris[members[g.first].tri].corner + members[g.first].corner].nrm;
			V3 total;
			for (int i = g.first; i < g.first + g.count; i++) {
				const Tri &t = tris[members[i].tri];
				const int k = members[i].corner;
				const V3 &nk = corners[t.corner + k].nrm;
				ms[i] = project(nk, t.s);
				mt[i] = project(nk, t.t);
				const V3 p = corners[t.corner + k].pos;
				const V3 e0 = project(nk, corners[t.corner + (k + 2) % 3].pos - p);
				const V3 e1 = project(nk, corners[t.corner + (k + 1) % 3].pos - p);
				const float c = std::max(-1.0f, std::min(1.0f, e0.dot(e1)));
				angle[i] = std::acos(c);
				if (t.usable)
					total = total + ms[i] * angle[i];
			}
			(void)n;
			const bool threshold_180 = thres_cos <= -1.0f;
			bool may_exclude = !threshold_180;
			if (threshold_180) {
				cells_s.reset(g.count);
				cells_t.reset(g.count);
				for (int i = g.first; i < g.first + g.count; i++) {
					if (!tris[members[i].tri].usable)
						continue;
					if (ms[i].x != 0 || ms[i].y != 0 || ms[i].z != 0)
						cells_s.insert(cell_of(ms[i]));
					if (mt[i].x != 0 || mt[i].y != 0 || mt[i].z != 0)
						cells_t.insert(cell_of(mt[i]));
				}
			}
			const V3 total_n = normalize_safe(total);
			for (int i = g.first; i < g.first + g.count; i++) {
				const Tri &t = tris[members[i].tri];
				const int corner = t.corner + members[i].corner;
				V3 result = total_n;
				const bool check = may_exclude || cells_s.near_opposite(ms[i]) || cells_t.near_opposite(mt[i]);
				if (check) {
					V3 sum;
					for (int j = g.first; j < g.first + g.count; j++) {
						const Tri &tj = tris[members[j].tri];
						if (!tj.usable)
							continue;
						const bool same = members[j].tri == members[i].tri;
						if (!same && !(ms[i].dot(ms[j]) > thres_cos && mt[i].dot(mt[j]) > thres_cos))
							continue;
						sum = sum + ms[j] * angle[j];
					}
					result = normalize_safe(sum);
				}
				out_tangent[corner] = result;
				out_sign[corner] = g.orient ? 1.0f : -1.0f;
			}
		}

		// Step 7: degenerate corners copy the first good corner of their id.
		if (!degenerate.empty()) {
			std::vector<int> first_good(corners.size(), -1);
			for (const Tri &t : tris) {
				for (int k = 0; k < 3; k++) {
					const int id = ids[t.corner + k];
					if (first_good[id] == -1)
						first_good[id] = t.corner + k;
				}
			}
			for (int d : degenerate) {
				for (int k = 0; k < 3; k++) {
					const int c = all[d].corner + k;
					const int src = first_good[ids[c]];
					if (src != -1) {
						out_tangent[c] = out_tangent[src];
						out_sign[c] = out_sign[src];
					}
				}
			}
		}

		for (const Tri &t : all) {
			for (int k = 0; k < 3; k++) {
				const int c = t.corner + k;
				const float tangent[3] = { out_tangent[c].x, out_tangent[c].y, out_tangent[c].z };
				if (cb->m_setTSpaceBasic) {
					cb->m_setTSpaceBasic(pContext, tangent, out_sign[c], t.face, k);
				} else {
					const V3 b = V3(corners[c].nrm.y * tangent[2] - corners[c].nrm.z * tangent[1], corners[c].nrm.z * tangent[0] - corners[c].nrm.x * tangent[2], corners[c].nrm.x * tangent[1] - corners[c].nrm.y * tangent[0]) * out_sign[c];
					const float bitangent[3] = { b.x, b.y, b.z };
					cb->m_setTSpace(pContext, tangent, bitangent, 1.0f, 1.0f, out_sign[c] > 0, t.face, k);
				}
			}
		}
	} catch (const std::bad_alloc &) {
		return false;
	}
	return true;
}
