/*
 * Loads one triangle surface into vertices, edges and faces that can be walked and edited, and
 * writes the result back as a further surface of a mesh. create_from_surface checks the arrays,
 * builds the model in locals, finding shared edges through EdgeTable, and replaces the members
 * last. The accessors then work on those members by index; the connectivity has no setters, so it
 * stays as loaded until the next load or clear. Attribute setters also raise a bit in format, and
 * commit_to_surface goes by those bits when it decides which arrays to write.
 */
#include "scene/resources/mesh_data_tool.h"

#include "core/object_type_db.h"
#include "core/real_to_int.h"

// Also run by the constructor and by create_from_surface just before it installs a new model. The
// metas go with the elements that hold them.
void MeshDataTool::clear() {
	vertices.clear();
	edges.clear();
	faces.clear();
	material.unref();
	format = 0;
}

namespace {

// An open-addressing map from an edge's (lower, higher) vertex pair to its
// index, sized once for the face sides of the surface.
class EdgeTable {
	// Only meaningful where values holds an index; the keys of free slots are not read.
	Vector<uint64_t> keys;
	// Edge index per slot, -1 for a free slot. Edge indices start at 0, so the two cannot be
	// confused.
	Vector<int> values;
	// Slot count minus one. It stays 0 until both arrays are allocated and filled, which is what
	// valid() tests.
	uint32_t mask = 0;

	// The lower vertex sits in the upper 32 bits of the key, and a multiply carries only upward.
	// The shifts bring that half down to the bits the mask keeps; without them, edges sharing
	// their higher vertex would all start at the same slot.
	static uint32_t _hash(uint64_t p_key) {
		p_key ^= p_key >> 33;
		p_key *= 0xff51afd7ed558ccdull;
		p_key ^= p_key >> 33;
		return (uint32_t)p_key;
	}

public:
	explicit EdgeTable(int p_sides) {
		uint32_t cap = 16;
		// Doubles until there are at least two slots per side, so the table is at most half full
		// and a probe always meets a free slot. 12 sides need 24 slots and get 32. A power of two
		// lets the mask replace a modulo.
		while (cap < (uint32_t)p_sides * 2u)
			cap <<= 1;
		if (keys.resize(cap) != OK || values.resize(cap) != OK)
			return;
		for (uint32_t i = 0; i < cap; i++)
			values[i] = -1;
		mask = cap - 1;
	}
	bool valid() const { return mask != 0; }
	// The edge of the key, or p_new (then recorded) when there is none.
	int find_or_insert(uint64_t p_key, int p_new) {
		// Linear probing from the hashed slot, wrapping at the end of the table. Nothing is ever
		// removed, so the first free slot proves that the key is absent.
		uint32_t i = _hash(p_key) & mask;
		while (values[i] != -1) {
			if (keys[i] == p_key)
				return values[i];
			i = (i + 1) & mask;
		}
		keys[i] = p_key;
		values[i] = p_new;
		return p_new;
	}
};

} // namespace

// Replaces the whole model with surface p_surface, or returns an error and leaves the old model as
// it was. Every return on failure comes before the call to clear().
Error MeshDataTool::create_from_surface(const Ref<Mesh> &p_mesh, int p_surface) {
	CHECK_COND_V(p_mesh.is_null(), ERR_INVALID_PARAMETER);
	// clang-format off
	CHECK_COND_V(p_mesh->surface_get_primitive_type(p_surface)!=Mesh::PRIMITIVE_TRIANGLES, ERR_INVALID_PARAMETER);
	// clang-format on

	const Array arrays = p_mesh->surface_get_arrays(p_surface);
	CHECK_COND_V(arrays.empty(), ERR_INVALID_PARAMETER);
	const DVector<Vector3> varray = arrays[Mesh::ARRAY_VERTEX];
	const int vcount = varray.size();
	CHECK_COND_V(vcount == 0, ERR_INVALID_PARAMETER);

	const DVector<Vector3> narray = arrays[Mesh::ARRAY_NORMAL];
	const DVector<real_t> tarray = arrays[Mesh::ARRAY_TANGENT];
	const DVector<Color> carray = arrays[Mesh::ARRAY_COLOR];
	const DVector<Vector2> uvarray = arrays[Mesh::ARRAY_TEX_UV];
	const DVector<Vector2> uv2array = arrays[Mesh::ARRAY_TEX_UV2];
	const DVector<real_t> barray = arrays[Mesh::ARRAY_BONES];
	const DVector<real_t> warray = arrays[Mesh::ARRAY_WEIGHTS];

	// Everything is checked before the tool changes: an index outside the
	// vertices would be written through, an attribute array short of its
	// vertices read past, and a count not a multiple of three read past the
	// index list.
	const int sizes[7] = { narray.size(), tarray.size(), carray.size(), uvarray.size(), uv2array.size(), barray.size(), warray.size() };
	// Array elements per vertex: tangents, bones and weights are stored flat, four numbers to a
	// vertex.
	const int per_vertex[7] = { 1, 4, 1, 1, 1, 4, 4 };
	for (int i = 0; i < 7; i++) {
		// An empty array means that the attribute is absent and passes. Otherwise the length must
		// match exactly: 3 vertices need 12 tangent numbers. The product is taken in 64 bits
		// because four times a large vertex count can exceed an int.
		CHECK_COND_V(sizes[i] != 0 && (int64_t)sizes[i] != (int64_t)vcount * per_vertex[i], ERR_INVALID_PARAMETER);
	}
	DVector<int> indices;
	// A surface without indices uses its vertices in order, so the list 0, 1, 2, ... is made up
	// here and the rest of the method handles a single case.
	if (arrays[Mesh::ARRAY_INDEX].get_type() != Variant::NIL) {
		indices = arrays[Mesh::ARRAY_INDEX];
	} else {
		CHECK_COND_V(indices.resize(vcount) != OK, ERR_OUT_OF_MEMORY);
		DVector<int>::Write w = indices.write();
		for (int i = 0; i < vcount; i++)
			w[i] = i;
	}
	const int icount = indices.size();
	// This also catches an unindexed surface with a stray vertex: 4 vertices give 4 indices, which
	// do not form whole triangles.
	CHECK_COND_V((icount % 3) != 0, ERR_INVALID_PARAMETER);
	{
		DVector<int>::Read r = indices.read();
		for (int i = 0; i < icount; i++) {
			// The unsigned cast tests both ends at once: -1 becomes 4294967295 and fails like any
			// index that is too large.
			CHECK_COND_V((unsigned)r[i] >= (unsigned)vcount, ERR_INVALID_PARAMETER);
		}
	}

	// The model grows in these locals, so running out of memory halfway does not disturb the
	// members.
	Vector<Vertex> new_vertices;
	Vector<Edge> new_edges;
	Vector<Face> new_faces;
	// One entry per face side is the most the table can need, reached when no two faces share an
	// edge.
	EdgeTable table(icount);
	CHECK_COND_V(!table.valid() || new_vertices.resize(vcount) != OK || new_faces.resize(icount / 3) != OK, ERR_OUT_OF_MEMORY);
	{
		DVector<Vector3>::Read rv = varray.read(), rn = narray.read();
		DVector<real_t>::Read rt = tarray.read(), rb = barray.read(), rw = warray.read();
		DVector<Color>::Read rc = carray.read();
		DVector<Vector2>::Read ruv = uvarray.read(), ruv2 = uv2array.read();
		for (int i = 0; i < vcount; i++) {
			Vertex &v = new_vertices[i];
			v.vertex = rv[i];
			// An absent attribute has an empty array that must not be indexed; the vertex then
			// keeps the default from its declaration.
			if (sizes[0])
				v.normal = rn[i];
			if (sizes[1])
				v.tangent = Plane(rt[i * 4 + 0], rt[i * 4 + 1], rt[i * 4 + 2], rt[i * 4 + 3]);
			if (sizes[2])
				v.color = rc[i];
			if (sizes[3])
				v.uv = ruv[i];
			if (sizes[4])
				v.uv2 = ruv2[i];
			if (sizes[5]) {
				// With bones in the surface every vertex gets exactly four entries; without them
				// the list stays empty. Weights follow the same rule.
				v.bones.resize(4);
				for (int k = 0; k < 4; k++)
					v.bones[k] = real_to_int32(rb[i * 4 + k]); // a bone given as inf or NaN too
			}
			if (sizes[6]) {
				v.weights.resize(4);
				for (int k = 0; k < 4; k++)
					v.weights[k] = rw[i * 4 + k];
			}
		}
	}

	DVector<int>::Read r = indices.read();
	// Faces (0, 1, 2) and (2, 1, 3) show the result. The first makes edges 0 (0-1), 1 (1-2) and 2
	// (0-2). The second finds edge 1 again from 2 to 1, then adds 3 (1-3) and 4 (2-3). Edge 1 ends
	// with faces 0 and 1, and vertex 1 with edges 1 and 3.
	for (int j = 0; j < icount; j += 3) {
		const int f = j / 3;
		Face &face = new_faces[f];
		for (int k = 0; k < 3; k++) {
			const int a = r[j + k];
			// The modulo closes the triangle: side 2 runs from corner 2 back to corner 0.
			const int b = r[j + (k + 1) % 3];
			// Sorting the pair gives both directions of a side the same key, which is how
			// neighbouring faces come to share an edge.
			const int lo = MIN(a, b), hi = MAX(a, b);
			// Lower vertex in the upper half, higher one in the lower: the pair 7, 3 gives
			// 0x0000000300000007. The size is passed as the index the edge would get if it is new.
			const int e = table.find_or_insert(((uint64_t)(uint32_t)lo << 32) | (uint32_t)hi, new_edges.size());
			// Recorded indices are all below the current size, so getting the size back means the
			// key was just inserted. The edge must be appended before the next lookup, or two keys
			// would be given the same index.
			if (e == new_edges.size()) {
				Edge edge;
				edge.vertex[0] = lo;
				edge.vertex[1] = hi;
				CHECK_COND_V(new_edges.push_back(edge), ERR_OUT_OF_MEMORY);
			}
			face.v[k] = a;
			face.edges[k] = e;
			new_edges[e].faces.push_back(f);
			// Both lists grow once per corner, so entry i of a vertex's faces and entry i of its
			// edges come from the same corner.
			new_vertices[a].faces.push_back(f);
			new_vertices[a].edges.push_back(e);
		}
	}

	// Nothing below can return an error. Format and material must be set after this call because
	// it resets them.
	clear();
	format = p_mesh->surface_get_format(p_surface);
	material = p_mesh->surface_get_material(p_surface);
	vertices = new_vertices;
	edges = new_edges;
	faces = new_faces;
	return OK;
}

// Appends the model to p_mesh as a new surface and leaves the tool unchanged, so it can be edited
// and committed again. Vertex and face order are kept, and an index array is written even if the
// source surface had none. Metas are not written.
Error MeshDataTool::commit_to_surface(const Ref<Mesh> &p_mesh) {
	CHECK_COND_V(p_mesh.is_null(), ERR_INVALID_PARAMETER);
	Array arr;
	CHECK_COND_V(arr.resize(Mesh::ARRAY_MAX) != OK, ERR_OUT_OF_MEMORY);

	const int vcount = vertices.size();
	DVector<Vector3> v, n;
	DVector<real_t> t, b, w;
	DVector<Color> c;
	DVector<Vector2> uv, uv2;
	CHECK_COND_V(v.resize(vcount) != OK, ERR_OUT_OF_MEMORY);
	// The format bit, not the vertex data, decides whether an array is made. An array left empty
	// here marks the attribute as absent in the fill loop and when the slots of arr are set.
	if (format & Mesh::ARRAY_FORMAT_NORMAL)
		CHECK_COND_V(n.resize(vcount) != OK, ERR_OUT_OF_MEMORY);
	if (format & Mesh::ARRAY_FORMAT_TANGENT)
		CHECK_COND_V(t.resize(vcount * 4) != OK, ERR_OUT_OF_MEMORY);
	if (format & Mesh::ARRAY_FORMAT_COLOR)
		CHECK_COND_V(c.resize(vcount) != OK, ERR_OUT_OF_MEMORY);
	if (format & Mesh::ARRAY_FORMAT_TEX_UV)
		CHECK_COND_V(uv.resize(vcount) != OK, ERR_OUT_OF_MEMORY);
	if (format & Mesh::ARRAY_FORMAT_TEX_UV2)
		CHECK_COND_V(uv2.resize(vcount) != OK, ERR_OUT_OF_MEMORY);
	if (format & Mesh::ARRAY_FORMAT_BONES)
		CHECK_COND_V(b.resize(vcount * 4) != OK, ERR_OUT_OF_MEMORY);
	if (format & Mesh::ARRAY_FORMAT_WEIGHTS)
		CHECK_COND_V(w.resize(vcount * 4) != OK, ERR_OUT_OF_MEMORY);
	{
		DVector<Vector3>::Write wv = v.write(), wn = n.write();
		DVector<real_t>::Write wt = t.write(), wb = b.write(), ww = w.write();
		DVector<Color>::Write wc = c.write();
		DVector<Vector2>::Write wuv = uv.write(), wuv2 = uv2.write();
		for (int i = 0; i < vcount; i++) {
			const Vertex &vx = vertices[i];
			wv[i] = vx.vertex;
			if (n.size())
				wn[i] = vx.normal;
			if (t.size()) {
				// Same layout as create_from_surface reads: x, y, z, then d.
				wt[i * 4 + 0] = vx.tangent.normal.x;
				wt[i * 4 + 1] = vx.tangent.normal.y;
				wt[i * 4 + 2] = vx.tangent.normal.z;
				wt[i * 4 + 3] = vx.tangent.d;
			}
			if (c.size())
				wc[i] = vx.color;
			if (uv.size())
				wuv[i] = vx.uv;
			if (uv2.size())
				wuv2[i] = vx.uv2;
			// A list shorter than four (set by a script) leaves zeros.
			for (int k = 0; k < 4; k++) {
				// Entries past the fourth are dropped: a vertex with six bones is written with its
				// first four.
				if (b.size())
					wb[i * 4 + k] = k < vx.bones.size() ? vx.bones[k] : 0;
				if (w.size())
					ww[i * 4 + k] = k < vx.weights.size() ? vx.weights[k] : 0;
			}
		}
	}
	arr[Mesh::ARRAY_VERTEX] = v;
	if (n.size())
		arr[Mesh::ARRAY_NORMAL] = n;
	if (t.size())
		arr[Mesh::ARRAY_TANGENT] = t;
	if (c.size())
		arr[Mesh::ARRAY_COLOR] = c;
	if (uv.size())
		arr[Mesh::ARRAY_TEX_UV] = uv;
	if (uv2.size())
		arr[Mesh::ARRAY_TEX_UV2] = uv2;
	if (b.size())
		arr[Mesh::ARRAY_BONES] = b;
	if (w.size())
		arr[Mesh::ARRAY_WEIGHTS] = w;

	DVector<int> indices;
	// Corners alone are enough to rebuild the surface; edges are derived from them on loading and
	// are not stored.
	CHECK_COND_V(indices.resize(faces.size() * 3) != OK, ERR_OUT_OF_MEMORY);
	{
		DVector<int>::Write wi = indices.write();
		for (int i = 0; i < faces.size(); i++) {
			for (int k = 0; k < 3; k++)
				wi[i * 3 + k] = faces[i].v[k];
		}
	}
	arr[Mesh::ARRAY_INDEX] = indices;

	Ref<Mesh> mesh = p_mesh;
	// The count before the call does two jobs: it shows whether a surface was added, and it is the
	// index the new one gets.
	const int before = mesh->get_surface_count();
	mesh->add_surface(Mesh::PRIMITIVE_TRIANGLES, arr, Array(), false);
	// The mesh reported why it refused the surface; the caller hears it too.
	CHECK_COND_V(mesh->get_surface_count() != before + 1, ERR_INVALID_PARAMETER);
	mesh->surface_set_material(before, material);
	return OK;
}

// Raises no format bit, since positions are committed in any case. Stored normals and tangents are
// not recomputed after a move.
void MeshDataTool::set_vertex(int p_idx, const Vector3 &p_vertex) {
	CHECK_INDEX(p_idx, vertices.size());
	vertices[p_idx].vertex = p_vertex;
}

Vector3 MeshDataTool::get_vertex(int p_idx) const {
	CHECK_INDEX_V(p_idx, vertices.size(), Vector3());
	return vertices[p_idx].vertex;
}

// Raising the bit makes the next commit write normals for the whole surface, so vertices that were
// never given one go out with their default. The bit stays up until a clear or a load. The other
// attribute setters work the same way.
void MeshDataTool::set_vertex_normal(int p_idx, const Vector3 &p_normal) {
	CHECK_INDEX(p_idx, vertices.size());
	vertices[p_idx].normal = p_normal;
	format |= Mesh::ARRAY_FORMAT_NORMAL;
}

// A surface without normals gives the default here; the bits of get_format tell the two cases
// apart.
Vector3 MeshDataTool::get_vertex_normal(int p_idx) const {
	CHECK_INDEX_V(p_idx, vertices.size(), Vector3());
	return vertices[p_idx].normal;
}

void MeshDataTool::set_vertex_tangent(int p_idx, const Plane &p_tangent) {
	CHECK_INDEX(p_idx, vertices.size());
	vertices[p_idx].tangent = p_tangent;
	format |= Mesh::ARRAY_FORMAT_TANGENT;
}

Plane MeshDataTool::get_vertex_tangent(int p_idx) const {
	CHECK_INDEX_V(p_idx, vertices.size(), Plane());
	return vertices[p_idx].tangent;
}

void MeshDataTool::set_vertex_uv(int p_idx, const Vector2 &p_uv) {
	CHECK_INDEX(p_idx, vertices.size());
	vertices[p_idx].uv = p_uv;
	format |= Mesh::ARRAY_FORMAT_TEX_UV;
}

Vector2 MeshDataTool::get_vertex_uv(int p_idx) const {
	CHECK_INDEX_V(p_idx, vertices.size(), Vector2());
	return vertices[p_idx].uv;
}

void MeshDataTool::set_vertex_uv2(int p_idx, const Vector2 &p_uv2) {
	CHECK_INDEX(p_idx, vertices.size());
	vertices[p_idx].uv2 = p_uv2;
	format |= Mesh::ARRAY_FORMAT_TEX_UV2;
}

Vector2 MeshDataTool::get_vertex_uv2(int p_idx) const {
	CHECK_INDEX_V(p_idx, vertices.size(), Vector2());
	return vertices[p_idx].uv2;
}

// On a surface loaded without colors, coloring one vertex commits the others as opaque black, the
// default in Vertex.
void MeshDataTool::set_vertex_color(int p_idx, const Color &p_color) {
	CHECK_INDEX(p_idx, vertices.size());
	vertices[p_idx].color = p_color;
	format |= Mesh::ARRAY_FORMAT_COLOR;
}

Color MeshDataTool::get_vertex_color(int p_idx) const {
	CHECK_INDEX_V(p_idx, vertices.size(), Color());
	return vertices[p_idx].color;
}

// Takes a list of any length; fitting it to four entries is left to commit_to_surface.
void MeshDataTool::set_vertex_bones(int p_idx, const Vector<int> &p_bones) {
	CHECK_INDEX(p_idx, vertices.size());
	vertices[p_idx].bones = p_bones;
	format |= Mesh::ARRAY_FORMAT_BONES;
}

Vector<int> MeshDataTool::get_vertex_bones(int p_idx) const {
	CHECK_INDEX_V(p_idx, vertices.size(), Vector<int>());
	return vertices[p_idx].bones;
}

// Has its own format bit, so bones and weights have to be set separately for both arrays to be
// written.
void MeshDataTool::set_vertex_weights(int p_idx, const Vector<float> &p_weights) {
	CHECK_INDEX(p_idx, vertices.size());
	vertices[p_idx].weights = p_weights;
	format |= Mesh::ARRAY_FORMAT_WEIGHTS;
}

Vector<float> MeshDataTool::get_vertex_weights(int p_idx) const {
	CHECK_INDEX_V(p_idx, vertices.size(), Vector<float>());
	return vertices[p_idx].weights;
}

// Kept in the tool only: a commit does not write it, and a clear or a load discards it.
void MeshDataTool::set_vertex_meta(int p_idx, const Variant &p_meta) {
	CHECK_INDEX(p_idx, vertices.size());
	vertices[p_idx].meta = p_meta;
}

Variant MeshDataTool::get_vertex_meta(int p_idx) const {
	CHECK_INDEX_V(p_idx, vertices.size(), Variant());
	return vertices[p_idx].meta;
}

Vector<int> MeshDataTool::get_vertex_edges(int p_idx) const {
	CHECK_INDEX_V(p_idx, vertices.size(), Vector<int>());
	return vertices[p_idx].edges;
}

Vector<int> MeshDataTool::get_vertex_faces(int p_idx) const {
	CHECK_INDEX_V(p_idx, vertices.size(), Vector<int>());
	return vertices[p_idx].faces;
}

// End 0 is the lower vertex index whatever way the faces run; use get_face_vertex when the winding
// matters.
int MeshDataTool::get_edge_vertex(int p_edge, int p_vertex) const {
	CHECK_INDEX_V(p_edge, edges.size(), -1);
	CHECK_INDEX_V(p_vertex, 2, -1);
	return edges[p_edge].vertex[p_vertex];
}

// One entry means an open border, two the usual edge between neighbours, more an edge where
// several faces meet.
Vector<int> MeshDataTool::get_edge_faces(int p_edge) const {
	CHECK_INDEX_V(p_edge, edges.size(), Vector<int>());
	return edges[p_edge].faces;
}

void MeshDataTool::set_edge_meta(int p_idx, const Variant &p_meta) {
	CHECK_INDEX(p_idx, edges.size());
	edges[p_idx].meta = p_meta;
}

Variant MeshDataTool::get_edge_meta(int p_idx) const {
	CHECK_INDEX_V(p_idx, edges.size(), Variant());
	return edges[p_idx].meta;
}

int MeshDataTool::get_face_vertex(int p_face, int p_vertex) const {
	CHECK_INDEX_V(p_face, faces.size(), -1);
	CHECK_INDEX_V(p_vertex, 3, -1);
	return faces[p_face].v[p_vertex];
}

// p_vertex is the corner the side starts from: 2 gives the edge between corners 2 and 0.
int MeshDataTool::get_face_edge(int p_face, int p_vertex) const {
	CHECK_INDEX_V(p_face, faces.size(), -1);
	CHECK_INDEX_V(p_vertex, 3, -1);
	return faces[p_face].edges[p_vertex];
}

void MeshDataTool::set_face_meta(int p_face, const Variant &p_meta) {
	CHECK_INDEX(p_face, faces.size());
	faces[p_face].meta = p_meta;
}

Variant MeshDataTool::get_face_meta(int p_face) const {
	CHECK_INDEX_V(p_face, faces.size(), Variant());
	return faces[p_face].meta;
}

// Computed from the current positions, so it follows set_vertex and ignores the stored vertex
// normals. Corners (0, 0, 0), (1, 0, 0), (0, 1, 0) give (0, -1, 0) x (-1, 0, 0) = (0, 0, -1): the
// normal points to the side from which the corners run clockwise.
Vector3 MeshDataTool::get_face_normal(int p_face) const {
	CHECK_INDEX_V(p_face, faces.size(), Vector3());
	const Vector3 v0 = vertices[faces[p_face].v[0]].vertex;
	const Vector3 v1 = vertices[faces[p_face].v[1]].vertex;
	const Vector3 v2 = vertices[faces[p_face].v[2]].vertex;
	return (v0 - v2).cross(v0 - v1).normalized();
}

// The strings are the names scripts call, so renaming one breaks scripts even if the C++ method
// keeps its name.
void MeshDataTool::_bind_methods() {
	ObjectTypeDB::bind_method(_MD("clear"), &MeshDataTool::clear);
	ObjectTypeDB::bind_method(_MD("create_from_surface", "mesh", "surface"), &MeshDataTool::create_from_surface);
	ObjectTypeDB::bind_method(_MD("commit_to_surface", "mesh"), &MeshDataTool::commit_to_surface);
	ObjectTypeDB::bind_method(_MD("get_format"), &MeshDataTool::get_format);
	ObjectTypeDB::bind_method(_MD("get_vertex_count"), &MeshDataTool::get_vertex_count);
	ObjectTypeDB::bind_method(_MD("get_edge_count"), &MeshDataTool::get_edge_count);
	ObjectTypeDB::bind_method(_MD("get_face_count"), &MeshDataTool::get_face_count);
	ObjectTypeDB::bind_method(_MD("set_vertex", "idx", "vertex"), &MeshDataTool::set_vertex);
	ObjectTypeDB::bind_method(_MD("get_vertex", "idx"), &MeshDataTool::get_vertex);
	ObjectTypeDB::bind_method(_MD("set_vertex_normal", "idx", "normal"), &MeshDataTool::set_vertex_normal);
	ObjectTypeDB::bind_method(_MD("get_vertex_normal", "idx"), &MeshDataTool::get_vertex_normal);
	ObjectTypeDB::bind_method(_MD("set_vertex_tangent", "idx", "tangent"), &MeshDataTool::set_vertex_tangent);
	ObjectTypeDB::bind_method(_MD("get_vertex_tangent", "idx"), &MeshDataTool::get_vertex_tangent);
	ObjectTypeDB::bind_method(_MD("set_vertex_uv", "idx", "uv"), &MeshDataTool::set_vertex_uv);
	ObjectTypeDB::bind_method(_MD("get_vertex_uv", "idx"), &MeshDataTool::get_vertex_uv);
	ObjectTypeDB::bind_method(_MD("set_vertex_uv2", "idx", "uv2"), &MeshDataTool::set_vertex_uv2);
	ObjectTypeDB::bind_method(_MD("get_vertex_uv2", "idx"), &MeshDataTool::get_vertex_uv2);
	ObjectTypeDB::bind_method(_MD("set_vertex_color", "idx", "color"), &MeshDataTool::set_vertex_color);
	ObjectTypeDB::bind_method(_MD("get_vertex_color", "idx"), &MeshDataTool::get_vertex_color);
	ObjectTypeDB::bind_method(_MD("set_vertex_bones", "idx", "bones"), &MeshDataTool::set_vertex_bones);
	ObjectTypeDB::bind_method(_MD("get_vertex_bones", "idx"), &MeshDataTool::get_vertex_bones);
	ObjectTypeDB::bind_method(_MD("set_vertex_weights", "idx", "weights"), &MeshDataTool::set_vertex_weights);
	ObjectTypeDB::bind_method(_MD("get_vertex_weights", "idx"), &MeshDataTool::get_vertex_weights);
	ObjectTypeDB::bind_method(_MD("set_vertex_meta", "idx", "meta"), &MeshDataTool::set_vertex_meta);
	ObjectTypeDB::bind_method(_MD("get_vertex_meta", "idx"), &MeshDataTool::get_vertex_meta);
	ObjectTypeDB::bind_method(_MD("get_vertex_edges", "idx"), &MeshDataTool::get_vertex_edges);
	ObjectTypeDB::bind_method(_MD("get_vertex_faces", "idx"), &MeshDataTool::get_vertex_faces);
	ObjectTypeDB::bind_method(_MD("get_edge_vertex", "idx", "vertex"), &MeshDataTool::get_edge_vertex);
	ObjectTypeDB::bind_method(_MD("get_edge_faces", "idx"), &MeshDataTool::get_edge_faces);
	ObjectTypeDB::bind_method(_MD("set_edge_meta", "idx", "meta"), &MeshDataTool::set_edge_meta);
	ObjectTypeDB::bind_method(_MD("get_edge_meta", "idx"), &MeshDataTool::get_edge_meta);
	ObjectTypeDB::bind_method(_MD("get_face_vertex", "idx", "vertex"), &MeshDataTool::get_face_vertex);
	ObjectTypeDB::bind_method(_MD("get_face_edge", "idx", "edge"), &MeshDataTool::get_face_edge);
	ObjectTypeDB::bind_method(_MD("set_face_meta", "idx", "meta"), &MeshDataTool::set_face_meta);
	ObjectTypeDB::bind_method(_MD("get_face_meta", "idx"), &MeshDataTool::get_face_meta);
	ObjectTypeDB::bind_method(_MD("get_face_normal", "idx"), &MeshDataTool::get_face_normal);
	ObjectTypeDB::bind_method(_MD("set_material", "material:Material"), &MeshDataTool::set_material);
	ObjectTypeDB::bind_method(_MD("get_material"), &MeshDataTool::get_material);
}
