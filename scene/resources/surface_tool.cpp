/*
 * Builds mesh surfaces in a list of full vertex records plus an optional index list, and turns
 * them into attribute arrays for a Mesh. Geometry enters either through `begin` and the `add_*`
 * calls, where `add_vertex` freezes the attributes set before it, or from existing surfaces
 * through `create_from` and `append_from`. The `format` bits record which attributes are real, and
 * `commit` writes only the arrays they name. Normal and tangent generation need one record per
 * triangle corner, so both expand an indexed list first and weld equal records again afterwards.
 * Welding and smoothing share one notion of vertex identity: a byte hash confirmed by a field
 * comparison.
 */
#include "scene/resources/surface_tool.h"

#include <cstring>

#include "core/object_type_db.h"
#include "core/print_string.h"
#include "scene/resources/mikktspace.h"

// VertexHasher reads these fields as raw bytes, so a wider scalar or an extra member in one of
// these types would change what is hashed.
static_assert(sizeof(Vector3) == 12 && sizeof(Vector2) == 8 && sizeof(Color) == 16, "hashed fields are packed floats");
// Padding bytes have no defined value. If any lay inside the first 80 bytes, two equal vertices
// could hash differently and never be merged.
static_assert(offsetof(SurfaceTool::Vertex, color) + sizeof(Color) == 80, "the hashed head of a vertex is 80 bytes without padding");

/* VERTEX IDENTITY */

template <class T>
bool SurfaceTool::List4<T>::operator==(const List4 &p_other) const {
	if (count != p_other.count)
		return false;
	// Only the first `count` entries take part, so values left over in the unused part of `data`
	// cannot make two lists differ.
	for (int i = 0; i < count; i++) {
		if (data[i] != p_other.data[i])
			return false;
	}
	return true;
}

bool SurfaceTool::Vertex::operator==(const Vertex &p_b) const {
	if (vertex != p_b.vertex)
		return false;
	if (uv != p_b.uv)
		return false;
	if (uv2 != p_b.uv2)
		return false;
	if (normal != p_b.normal)
		return false;
	if (binormal != p_b.binormal)
		return false;
	if (color != p_b.color)
		return false;
	if (!(bones == p_b.bones))
		return false;
	// Weight lists of different lengths (surfaces of different formats
	// appended together) count as different.
	return weights == p_b.weights;
}

// djb2 (h = h * 33 + byte) over p_len bytes, p_len a multiple of 4, eight
// bytes per step: h * 33^8 plus the bytes times falling powers of 33, the
// same value as the byte loop with one multiply on the dependency chain.
static inline uint32_t _djb2(uint32_t h, const uint8_t *p, int p_len) {
	// The powers wrap modulo 2^32 just as the byte loop would, so the result stays the same.
	const uint32_t P1 = 33, P2 = P1 * 33, P3 = P2 * 33, P4 = P3 * 33, P5 = P4 * 33, P6 = P5 * 33, P7 = P6 * 33, P8 = P7 * 33;
	int i = 0;
	for (; i + 8 <= p_len; i += 8) {
		h = h * P8 + p[i] * P7 + p[i + 1] * P6 + p[i + 2] * P5 + p[i + 3] * P4 + p[i + 4] * P3 + p[i + 5] * P2 + p[i + 6] * P1 + p[i + 7];
	}
	// Takes the last four bytes when p_len is not a multiple of 8. For h = 1 and the bytes 1, 2,
	// 3, 4 this gives 1185921 + 35937 + 2178 + 99 + 4 = 1224139, the same as four rounds of h * 33
	// + byte.
	for (; i < p_len; i += 4) {
		h = h * P4 + p[i] * P3 + p[i + 1] * P2 + p[i + 2] * P1 + p[i + 3];
	}
	return h;
}

// Chains three runs: the 80-byte head, then the used bone entries, then the used weight entries,
// each 4 bytes wide. Because raw bytes are hashed, a field holding 0.0 and one holding -0.0 give
// different hashes, and such vertices stay apart even where a float comparison would call them
// equal.
uint32_t SurfaceTool::VertexHasher::hash(const Vertex &p_vertex) {
	uint32_t h = _djb2(5381, reinterpret_cast<const uint8_t *>(&p_vertex), 80);
	h = _djb2(h, reinterpret_cast<const uint8_t *>(p_vertex.bones.data), p_vertex.bones.count * 4);
	return _djb2(h, reinterpret_cast<const uint8_t *>(p_vertex.weights.data), p_vertex.weights.count * 4);
}

namespace {

// The bucket of a stored hash: djb2's low bits mix poorly.
inline uint32_t bucket_of(uint32_t h) {
	// Each step can be undone on 32 bits (xor with a right shift, multiplication by an odd
	// number), so two different hashes stay different here and can only meet once the caller masks
	// the result.
	h ^= h >> 16;
	h *= 0x85ebca6bu;
	h ^= h >> 13;
	h *= 0xc2b2ae35u;
	return h ^ (h >> 16);
}

// An open-addressing table from vertex records (held elsewhere, by index)
// to their index, sized once for up to p_count records: no allocation per
// insertion. A lookup compares the stored hash first, then the records,
// the stored one on the left.
class VertexTable {
	// The full hash is kept beside the index so that most mismatches in a probe run are settled
	// without touching the much larger vertex records.
	struct Slot {
		uint32_t hash;
		int index; // -1: empty
	};
	Vector<Slot> slots;
	Vector<int> used; // slots in use, for a clear that costs what was inserted
	uint32_t mask = 0;

public:
	// The capacity is a power of two, at least 16 and at least twice p_count: 8 records get 16
	// slots, 10 records get 32. The power of two lets `mask` replace a modulo. The spare half
	// guarantees an empty slot, which is what ends the probe loop in `find`. If the allocation
	// fails, callers learn it from `valid`.
	explicit VertexTable(int p_count) {
		uint32_t cap = 16;
		while (cap < (uint32_t)p_count * 2u)
			cap <<= 1;
		if (slots.resize(cap) != OK)
			return;
		Slot *s = &slots[0];
		for (uint32_t i = 0; i < cap; i++)
			s[i] = { 0, -1 };
		mask = cap - 1;
	}
	bool valid() const { return slots.size() > 0; }

	// The index stored for a record equal to p_vertex, or -1; r_slot is
	// where it is or where it would go.
	int find(const SurfaceTool::Vertex *p_records, const SurfaceTool::Vertex &p_vertex, uint32_t p_hash, uint32_t &r_slot) {
		Slot *s = &slots[0];
		uint32_t i = bucket_of(p_hash) & mask;
		// Linear probing: an empty slot ends the run, and the mask wraps the walk from the last
		// slot to the first. The index, not the hash, marks a slot as empty, since 0 is a possible
		// hash.
		while (s[i].index != -1) {
			if (s[i].hash == p_hash && p_records[s[i].index] == p_vertex) {
				r_slot = i;
				return s[i].index;
			}
			i = (i + 1) & mask;
		}
		r_slot = i;
		return -1;
	}
	// p_slot must come from a `find` that returned -1, with no insertion in between; otherwise the
	// entry could overwrite another one or lie off its probe path. `clear_used` only empties slots
	// that were inserted with p_track set.
	void insert(uint32_t p_slot, uint32_t p_hash, int p_index, bool p_track) {
		slots[p_slot] = { p_hash, p_index };
		if (p_track)
			used.push_back(p_slot);
	}
	// Empties all tracked slots together. Removing single entries would break probe runs that pass
	// through them, so the table offers no such operation.
	void clear_used() {
		for (int i = 0; i < used.size(); i++)
			slots[used[i]].index = -1;
		used.clear();
	}
};

} // namespace

/* BUILDING */

void SurfaceTool::begin(Mesh::PrimitiveType p_primitive) {
	// This has to come first: `clear` resets `begun` and `primitive`, which are set below.
	clear();
	begun = true;
	first = true;
	primitive = p_primitive;
}

// Copies the current attributes into a new record. They stay current, so a colour set once applies
// to all following vertices until it is replaced.
void SurfaceTool::add_vertex(const Vector3 &p_vertex) {
	CHECK_COND(!begun);
	Vertex v;
	v.vertex = p_vertex;
	v.color = current_color;
	v.normal = current_normal;
	v.tangent = current_tangent.normal;
	v.uv = current_uv;
	v.uv2 = current_uv2;
	v.bones = current_bones;
	v.weights = current_weights;
	// The tangent plane's d carries the handedness. With normal (0, 0, 1) and tangent (1, 0, 0)
	// the binormal is (0, 1, 0) for d = 1 and (0, -1, 0) for d = -1; `commit` recovers the sign
	// from it.
	v.binormal = current_normal.cross(v.tangent).normalized() * current_tangent.d;
	// A failed append leaves here, before `first` is cleared, so the set of attributes is not
	// fixed by a vertex that was never stored.
	CHECK_COND(vertices.push_back(v));
	format |= Mesh::ARRAY_FORMAT_VERTEX;
	first = false;
}

// The rule shared by the attribute setters: a new kind of attribute may only be introduced before
// the first vertex. Afterwards a call is accepted only if its format bit is already set, because
// `commit` writes a flagged array for all vertices and earlier ones would lack a chosen value.
void SurfaceTool::add_color(Color p_color) {
	CHECK_COND(!begun);
	// clang-format off
	CHECK_COND( !first && !(format&Mesh::ARRAY_FORMAT_COLOR));
	// clang-format on
	format |= Mesh::ARRAY_FORMAT_COLOR;
	current_color = p_color;
}

void SurfaceTool::add_normal(const Vector3 &p_normal) {
	CHECK_COND(!begun);
	// clang-format off
	CHECK_COND( !first && !(format&Mesh::ARRAY_FORMAT_NORMAL));
	// clang-format on
	format |= Mesh::ARRAY_FORMAT_NORMAL;
	current_normal = p_normal;
}

void SurfaceTool::add_tangent(const Plane &p_tangent) {
	CHECK_COND(!begun);
	// clang-format off
	CHECK_COND( !first && !(format&Mesh::ARRAY_FORMAT_TANGENT));
	// clang-format on
	format |= Mesh::ARRAY_FORMAT_TANGENT;
	// The plane is used as four numbers: its normal is the tangent direction and its d the sign of
	// the binormal.
	current_tangent = p_tangent;
}

void SurfaceTool::add_uv(const Vector2 &p_uv) {
	CHECK_COND(!begun);
	// clang-format off
	CHECK_COND( !first && !(format&Mesh::ARRAY_FORMAT_TEX_UV));
	// clang-format on
	format |= Mesh::ARRAY_FORMAT_TEX_UV;
	current_uv = p_uv;
}

void SurfaceTool::add_uv2(const Vector2 &p_uv2) {
	CHECK_COND(!begun);
	// clang-format off
	CHECK_COND( !first && !(format&Mesh::ARRAY_FORMAT_TEX_UV2));
	// clang-format on
	format |= Mesh::ARRAY_FORMAT_TEX_UV2;
	current_uv2 = p_uv2;
}

void SurfaceTool::add_bones(const Vector<int> &p_bones) {
	CHECK_COND(!begun);
	// clang-format off
	CHECK_COND(p_bones.size()!=4);
	// Both checks run before the format bit and the current bones change, so a refused call leaves
	// the state as it was.
	CHECK_COND( !first && !(format&Mesh::ARRAY_FORMAT_BONES));
	// clang-format on
	format |= Mesh::ARRAY_FORMAT_BONES;
	const int b[4] = { p_bones[0], p_bones[1], p_bones[2], p_bones[3] };
	current_bones.set(b);
}

void SurfaceTool::add_weights(const Vector<float> &p_weights) {
	CHECK_COND(!begun);
	// clang-format off
	CHECK_COND(p_weights.size()!=4);
	CHECK_COND( !first && !(format&Mesh::ARRAY_FORMAT_WEIGHTS));
	// clang-format on
	format |= Mesh::ARRAY_FORMAT_WEIGHTS;
	const float w[4] = { p_weights[0], p_weights[1], p_weights[2], p_weights[3] };
	current_weights.set(w);
}

// Records that a group starts at the current position, counted in indices once there are some and
// in vertices before that. `generate_normals` looks these positions up in the expanded list, in
// steps of 3. After six vertices, `add_smooth_group(true)` stores key 6, so the third triangle
// opens a smooth group. A key that is not a multiple of 3 is never matched.
void SurfaceTool::add_smooth_group(bool p_smooth) {
	CHECK_COND(!begun);
	if (index_array.size())
		smooth_group_starts[index_array.size()] = p_smooth;
	else
		smooth_group_starts[vertices.size()] = p_smooth;
}

// The value is not compared with the vertex count here, so an index may be added before its
// vertex. `_deindex` does the range check.
void SurfaceTool::add_index(int p_index) {
	CHECK_COND(!begun);
	format |= Mesh::ARRAY_FORMAT_INDEX;
	CHECK_COND(index_array.push_back(p_index));
}

// Drops the geometry, the groups, the bones and the weights. The current colour, normal, tangent
// and UVs and the material are kept and carry over into the next surface.
void SurfaceTool::clear() {
	begun = false;
	primitive = Mesh::PRIMITIVE_LINES;
	format = 0;
	current_bones = List4<int>();
	current_weights = List4<float>();
	index_array.clear();
	vertices.clear();
	smooth_group_starts.clear();
}

/* INDEXING */

void SurfaceTool::index() {
	// An existing index list is kept as it is; duplicates among its vertices are not merged.
	if (index_array.size())
		return;
	format |= Mesh::ARRAY_FORMAT_INDEX;
	const int n = vertices.size();
	if (n == 0)
		return;

	VertexTable table(n);
	Vector<int> indices;
	CHECK_COND(!table.valid() || indices.resize(n) != OK);
	Vertex *v = &vertices[0];
	int *out = &indices[0];
	int unique = 0;
	// Distinct records move down to the front in order of first appearance;
	// record i is read before any later write can reach it.
	for (int i = 0; i < n; i++) {
		// Example: the records A, B, A, C give the indices 0, 1, 0, 2. C moves from place 3 to
		// place 2 and the list is then cut to 3 records.
		const uint32_t h = VertexHasher::hash(v[i]);
		uint32_t slot;
		// Table entries point into the compacted front part, whose records no longer change, so
		// comparing against `v` while it is being rewritten is sound.
		const int found = table.find(v, v[i], h, slot);
		if (found != -1) {
			out[i] = found;
			continue;
		}
		if (unique != i)
			v[unique] = v[i];
		// Not tracked, as this table serves a single pass and is never cleared.
		table.insert(slot, h, unique, false);
		out[i] = unique++;
	}
	vertices.resize(unique);
	index_array = indices;
}

// Replaces the index list by one record per index: vertices A, B, C, D with indices 0, 1, 2, 2, 1,
// 3 become A, B, C, C, B, D. Returns true if there was nothing to expand, and false with the lists
// untouched if an index is out of range or memory runs out.
bool SurfaceTool::_deindex() {
	if (index_array.size() == 0)
		return true;
	const int n = vertices.size();
	const int count = index_array.size();
	const int *idx = &((const Vector<int> &)index_array)[0];
	int bad = -1;
	for (int i = 0; i < count && bad == -1; i++) {
		// The unsigned comparison covers both ends: -1 becomes 4294967295 and fails like any index
		// that is too large. With no vertices every index fails, so the access to element 0
		// further down is only reached with a filled list.
		if ((unsigned)idx[i] >= (unsigned)n)
			bad = i;
	}
	// Every index is checked before anything changes: a half-expanded list
	// under the old indices would be read as something else entirely.
	if (bad != -1) {
		EXPLAIN("Index entry " + itos(bad) + " (" + itos(idx[bad]) + ") lies outside the " + itos(n) + " vertices.");
		_err_print_error(__FUNCTION__, __FILE__, __LINE__, "Index E->get() out of size (varr.size()).");
		return false;
	}

	Vector<Vertex> expanded;
	CHECK_COND_V(expanded.resize(count) != OK, false);
	const Vertex *src = &((const Vector<Vertex> &)vertices)[0];
	Vertex *dst = &expanded[0];
	for (int i = 0; i < count; i++)
		dst[i] = src[idx[i]];
	// The member is replaced only once the expanded copy is complete; the indices and their format
	// bit go with it, since they described the old list.
	vertices = expanded;
	index_array.clear();
	format &= ~Mesh::ARRAY_FORMAT_INDEX;
	return true;
}

void SurfaceTool::deindex() {
	_deindex();
}

/* COMMIT */

Ref<Mesh> SurfaceTool::commit(const Ref<Mesh> &p_existing) {
	// Given a mesh, the surface is added to it; otherwise a new mesh is made. With no vertices the
	// mesh comes back without a new surface.
	Ref<Mesh> mesh = p_existing.is_valid() ? p_existing : Ref<Mesh>(memnew(Mesh));
	const int n = vertices.size();
	if (n == 0)
		return mesh;
	// The number of surfaces so far is also the index the new one will get, which is why it is
	// read before `add_surface`.
	const int surface = mesh->get_surface_count();
	const Vertex *verts = &((const Vector<Vertex> &)vertices)[0];

	Array a;
	CHECK_COND_V(a.resize(Mesh::ARRAY_MAX) != OK, mesh);
	for (int i = 0; i < Mesh::ARRAY_MAX; i++) {
		// Relies on each format bit being 1 shifted by the matching ARRAY_ value. Slots without a
		// bit stay unset in the array.
		if (!(format & (1 << i)))
			continue;
		switch (i) {
			case Mesh::ARRAY_VERTEX:
			case Mesh::ARRAY_NORMAL: {
				DVector<Vector3> arr;
				CHECK_COND_V(arr.resize(n) != OK, mesh);
				{
					// The inner block ends the write access before the array is stored in its
					// slot; the other cases follow the same pattern.
					DVector<Vector3>::Write w = arr.write();
					for (int j = 0; j < n; j++)
						w[j] = i == Mesh::ARRAY_VERTEX ? verts[j].vertex : verts[j].normal;
				}
				a[i] = arr;
			} break;
			case Mesh::ARRAY_TANGENT: {
				DVector<real_t> arr;
				CHECK_COND_V(arr.resize(n * 4) != OK, mesh);
				{
					DVector<real_t>::Write w = arr.write();
					for (int j = 0; j < n; j++) {
						const Vertex &v = verts[j];
						w[j * 4 + 0] = v.tangent.x;
						w[j * 4 + 1] = v.tangent.y;
						w[j * 4 + 2] = v.tangent.z;
						// Only the side of the binormal is stored, as a fourth component. With n x
						// t = (0, 1, 0), a binormal of (0, -1, 0) gives -1. A product of exactly
						// 0, as with an unset tangent, gives 1.
						w[j * 4 + 3] = v.normal.cross(v.tangent).dot(v.binormal) < 0 ? -1 : 1;
					}
				}
				a[i] = arr;
			} break;
			case Mesh::ARRAY_COLOR: {
				DVector<Color> arr;
				CHECK_COND_V(arr.resize(n) != OK, mesh);
				{
					DVector<Color>::Write w = arr.write();
					for (int j = 0; j < n; j++)
						w[j] = verts[j].color;
				}
				a[i] = arr;
			} break;
			case Mesh::ARRAY_TEX_UV:
			case Mesh::ARRAY_TEX_UV2: {
				DVector<Vector2> arr;
				CHECK_COND_V(arr.resize(n) != OK, mesh);
				{
					DVector<Vector2>::Write w = arr.write();
					for (int j = 0; j < n; j++)
						w[j] = i == Mesh::ARRAY_TEX_UV ? verts[j].uv : verts[j].uv2;
				}
				a[i] = arr;
			} break;
			case Mesh::ARRAY_BONES:
			case Mesh::ARRAY_WEIGHTS: {
				DVector<real_t> arr;
				CHECK_COND_V(arr.resize(n * 4) != OK, mesh);
				{
					DVector<real_t>::Write w = arr.write();
					for (int j = 0; j < n; j++) {
						const Vertex &v = verts[j];
						for (int k = 0; k < 4; k++) {
							// A vertex without four entries (surfaces of two
							// formats appended together) gets zeros, not
							// whatever the array held.
							w[j * 4 + k] = 0;
							if (i == Mesh::ARRAY_BONES) {
								// clang-format off
							CHECK_CONTINUE(v.bones.size()!=4);
								// clang-format on
								w[j * 4 + k] = v.bones[k];
							} else {
								// clang-format off
							CHECK_CONTINUE(v.weights.size()!=4);
								// clang-format on
								w[j * 4 + k] = v.weights[k];
							}
						}
					}
				}
				a[i] = arr;
			} break;
			case Mesh::ARRAY_INDEX: {
				// clang-format off
				CHECK_CONTINUE(index_array.size() ==0);
				// clang-format on
				const int count = index_array.size();
				const int *idx = &((const Vector<int> &)index_array)[0];
				DVector<int> arr;
				CHECK_COND_V(arr.resize(count) != OK, mesh);
				{
					DVector<int>::Write w = arr.write();
					memcpy(w.ptr(), idx, sizeof(int) * count);
				}
				a[i] = arr;
			} break;
		}
	}

	mesh->add_surface(primitive, a, Array(), false);
	// The material is assigned only if exactly one surface was added. Had `add_surface` refused
	// the arrays, `surface` would not name a surface built here.
	if (material.is_valid() && mesh->get_surface_count() == surface + 1)
		mesh->surface_set_material(surface, material);
	return mesh;
}

/* LOADING */

void SurfaceTool::_create_list(const Ref<Mesh> &p_existing, int p_surface, Vector<Vertex> &r_vertices, Vector<int> &r_index, uint32_t &r_format) {
	// Zero until the very end, so each early return tells the caller that no attribute was loaded.
	r_format = 0;
	const Array arr = p_existing->surface_get_arrays(p_surface);
	// clang-format off
	CHECK_COND(arr.size() !=VisualServer::ARRAY_MAX);
	// clang-format on

	const DVector<Vector3> varr = arr[Mesh::ARRAY_VERTEX];
	const DVector<Vector3> narr = arr[Mesh::ARRAY_NORMAL];
	const DVector<real_t> tarr = arr[Mesh::ARRAY_TANGENT];
	const DVector<Color> carr = arr[Mesh::ARRAY_COLOR];
	const DVector<Vector2> uvarr = arr[Mesh::ARRAY_TEX_UV];
	const DVector<Vector2> uv2arr = arr[Mesh::ARRAY_TEX_UV2];
	const DVector<int> barr = arr[Mesh::ARRAY_BONES];
	const DVector<real_t> warr = arr[Mesh::ARRAY_WEIGHTS];
	const DVector<int> iarr = arr[Mesh::ARRAY_INDEX];

	const int n = varr.size();
	if (n == 0)
		return;

	// Attribute arrays of the wrong length are reported and left out (the
	// server keeps only complete surfaces, but data can change hands); an
	// index outside the vertices loads nothing.
	const int sizes[8] = { n, narr.size(), tarr.size(), carr.size(), uvarr.size(), uv2arr.size(), barr.size(), warr.size() };
	// Entries each vertex needs, in the order of the ARRAY_ values, because position i also yields
	// the format bit 1 << i. With 100 vertices the tangent array must hold 400 entries; with 399
	// it is dropped and its bit stays clear.
	const int per_vertex[8] = { 1, 1, 4, 1, 1, 1, 4, 4 };
	uint32_t format = 0;
	for (int i = 0; i < 8; i++) {
		if (sizes[i] == 0)
			continue;
		// Compared in 64 bits, since n * 4 no longer fits a 32-bit int from 536870912 vertices on.
		if ((int64_t)sizes[i] != (int64_t)n * per_vertex[i])
			EXPLAIN("Array " + itos(i) + " of the surface holds " + itos(sizes[i]) + " entries for " + itos(n) + " vertices; it is left out.");
		CHECK_CONTINUE((int64_t)sizes[i] != (int64_t)n * per_vertex[i]);
		format |= 1 << i;
	}
	const int index_count = iarr.size();
	if (index_count) {
		// The indices are checked before the output lists grow, so a surface with a bad index adds
		// no vertices either.
		DVector<int>::Read ri = iarr.read();
		int bad = -1;
		for (int i = 0; i < index_count && bad == -1; i++) {
			if ((unsigned)ri[i] >= (unsigned)n)
				bad = i;
		}
		if (bad != -1)
			EXPLAIN("Index entry " + itos(bad) + " lies outside the " + itos(n) + " vertices.");
		CHECK_COND(bad != -1);
		format |= Mesh::ARRAY_FORMAT_INDEX;
	}

	// Appends behind whatever the caller's list already holds.
	const int base = r_vertices.size();
	CHECK_COND(r_vertices.resize(base + n) != OK);
	Vertex *out = &r_vertices[base];
	DVector<Vector3>::Read rv = varr.read(), rn = narr.read();
	DVector<real_t>::Read rt = tarr.read(), rw = warr.read();
	DVector<Color>::Read rc = carr.read();
	DVector<Vector2>::Read ruv = uvarr.read(), ruv2 = uv2arr.read();
	DVector<int>::Read rb = barr.read();
	for (int i = 0; i < n; i++) {
		Vertex v;
		v.vertex = rv[i];
		// The format bits, not the array sizes, decide what is read: an array of the wrong length
		// has no bit and is never indexed. Fields without a bit keep the defaults of a new Vertex.
		if (format & Mesh::ARRAY_FORMAT_NORMAL)
			v.normal = rn[i];
		if (format & Mesh::ARRAY_FORMAT_TANGENT) {
			v.tangent = Vector3(rt[i * 4 + 0], rt[i * 4 + 1], rt[i * 4 + 2]);
			// Needs the normal assigned above. The fourth tangent component is the sign that
			// `commit` writes.
			v.binormal = v.normal.cross(v.tangent).normalized() * rt[i * 4 + 3];
		}
		if (format & Mesh::ARRAY_FORMAT_COLOR)
			v.color = rc[i];
		if (format & Mesh::ARRAY_FORMAT_TEX_UV)
			v.uv = ruv[i];
		if (format & Mesh::ARRAY_FORMAT_TEX_UV2)
			v.uv2 = ruv2[i];
		if (format & Mesh::ARRAY_FORMAT_BONES)
			v.bones.set(&rb.ptr()[i * 4]);
		if (format & Mesh::ARRAY_FORMAT_WEIGHTS)
			v.weights.set(&rw.ptr()[i * 4]);
		out[i] = v;
	}
	if (index_count) {
		// The indices are copied as they are, counted from this surface's own first vertex.
		// `append_from` adds the offset; `create_from` needs none, as it starts from empty lists.
		const int ibase = r_index.size();
		CHECK_COND(r_index.resize(ibase + index_count) != OK);
		DVector<int>::Read ri = iarr.read();
		memcpy(&r_index[ibase], ri.ptr(), sizeof(int) * index_count);
	}
	r_format = format;
}

void SurfaceTool::create_from(const Ref<Mesh> &p_existing, int p_surface) {
	CHECK_COND(p_existing.is_null());
	// `_create_list` appends, so the old geometry has to go first. This also leaves `begun` false,
	// so the `add_*` calls are refused until `begin`, which discards the loaded surface.
	clear();
	primitive = p_existing->surface_get_primitive_type(p_surface);
	_create_list(p_existing, p_surface, vertices, index_array, format);
	material = p_existing->surface_get_material(p_surface);
}

void SurfaceTool::append_from(const Ref<Mesh> &p_existing, int p_surface, const Transform &p_xform) {
	CHECK_COND(p_existing.is_null());
	// The first surface appended to an empty tool decides the primitive type; the material is not
	// taken over.
	if (vertices.size() == 0) {
		primitive = p_existing->surface_get_primitive_type(p_surface);
		format = 0;
	}
	Vector<Vertex> nvertices;
	Vector<int> nindices;
	uint32_t nformat = 0;
	_create_list(p_existing, p_surface, nvertices, nindices, nformat);
	// The formats are joined, so if only one of two surfaces has colours, the result has a colour
	// array and the other surface's vertices supply their default colour.
	format |= nformat;

	const int base = vertices.size();
	const int n = nvertices.size();
	if (n) {
		CHECK_COND(vertices.resize(base + n) != OK);
		Vertex *dst = &vertices[base];
		const Vertex *src = &((const Vector<Vertex> &)nvertices)[0];
		for (int i = 0; i < n; i++) {
			Vertex v = src[i];
			// Positions take the whole transform, directions only its basis, since moving a
			// surface must not turn its normals or tangents.
			v.vertex = p_xform.xform(v.vertex);
			if (nformat & Mesh::ARRAY_FORMAT_NORMAL)
				v.normal = p_xform.basis.xform(v.normal);
			if (nformat & Mesh::ARRAY_FORMAT_TANGENT) {
				v.tangent = p_xform.basis.xform(v.tangent);
				v.binormal = p_xform.basis.xform(v.binormal);
			}
			dst[i] = v;
		}
	}
	const int ni = nindices.size();
	if (ni) {
		const int ibase = index_array.size();
		CHECK_COND(index_array.resize(ibase + ni) != OK);
		int *dst = &index_array[ibase];
		const int *src = &((const Vector<int> &)nindices)[0];
		// Shifts the indices past the vertices already present: with 4 of them, 0, 1, 2 becomes 4,
		// 5, 6.
		for (int i = 0; i < ni; i++)
			dst[i] = base + src[i];
	}
	if (index_array.size() && (index_array.size() % 3) != 0)
		print_line("IA not div of 3?");
}

/* NORMALS AND TANGENTS */

void SurfaceTool::generate_normals() {
	// clang-format off
	CHECK_COND(primitive!=Mesh::PRIMITIVE_TRIANGLES);
	// clang-format on
	const int was_indexed = index_array.size();
	// A shared vertex can hold only one normal, while flat faces need one per corner, so the list
	// is expanded first.
	if (!_deindex())
		return;

	// Without a group start at 0 the surface begins flat.
	bool smooth = false;
	if (smooth_group_starts.has(0))
		smooth = smooth_group_starts[0];
	print_line("SMOOTH BEGIN? " + itos(smooth));

	const int n = vertices.size();
	VertexTable table(n);
	Vector<Vector3> sums; // per table entry: the running sum of face normals
	Vector<int> entry;
	if (n) {
		CHECK_COND(!table.valid() || sums.resize(n) != OK || entry.resize(n) != OK);
	}
	Vertex *verts = n ? &vertices[0] : nullptr;
	// Per vertex of the open group, its entry in `sums`. The table maps a
	// record to the first vertex of the group that holds it.
	int *ventry = n ? &entry[0] : nullptr;
	Vector3 *vsum = n ? &sums[0] : nullptr;
	int entries = 0;
	int group_start = 0;
	int count = 0;

	for (int i = 0; i < n; i += 3) {
		if (i + 2 >= n) {
			const Vertex *v[3] = { &verts[i], i + 1 < n ? &verts[i + 1] : nullptr, nullptr };
			// clang-format off
			CHECK_COND(!v[1]);
			CHECK_COND(!v[2]);
			// clang-format on
		}
		// For (0, 0, 0), (1, 0, 0), (0, 1, 0) this gives (0, 0, -1), so the normal points to the
		// side from which the corners run clockwise. Being normalized, each face weighs the same
		// in a smooth sum, whatever its area.
		const Vector3 normal = (verts[i].vertex - verts[i + 2].vertex).cross(verts[i].vertex - verts[i + 1].vertex).normalized();
		if (smooth) {
			for (int k = 0; k < 3; k++) {
				// Corners are joined by the whole record, not by position alone: two corners at
				// one point with different UVs or colours keep separate sums, and a seam stays
				// visible in the shading.
				const uint32_t h = VertexHasher::hash(verts[i + k]);
				uint32_t slot;
				const int holder = table.find(verts, verts[i + k], h, slot);
				if (holder == -1) {
					vsum[entries] = normal;
					ventry[i + k] = entries++;
					table.insert(slot, h, i + k, true);
				} else {
					// The holder is the first corner of this group with the same record; sharing
					// its entry lets all of them collect into one sum.
					ventry[i + k] = ventry[holder];
					vsum[ventry[holder]] += normal;
				}
			}
		} else {
			verts[i].normal = normal;
			verts[i + 1].normal = normal;
			verts[i + 2].normal = normal;
		}
		count += 3;

		// A group closes where the next one starts, or at the last triangle.
		if (smooth_group_starts.has(count) || i + 3 >= n) {
			if (entries) {
				// Normals are written only when the group closes. The normal is part of a vertex's
				// identity, so changing it earlier would keep later corners from matching records
				// already in the table. In a flat group `entries` is 0 and the normals set above
				// stand.
				for (int j = group_start; j < i + 3; j++)
					verts[j].normal = vsum[ventry[j]].normalized();
			}
			group_start = i + 3;
			// Keeps the next group from joining this one's sums, which is what makes the hard edge
			// between them.
			table.clear_used();
			entries = 0;
			if (i + 3 < n) {
				smooth = smooth_group_starts.has(count) ? smooth_group_starts[count] : false;
				print_line("SMOOTH AT " + itos(count) + ": " + itos(smooth));
			}
		}
	}

	format |= Mesh::ARRAY_FORMAT_NORMAL;
	if (was_indexed) {
		// Welds by the new normals: corners that ended up with different normals remain separate
		// vertices.
		index();
		smooth_group_starts.clear();
	}
}

int SurfaceTool::mikktGetNumFaces(const SMikkTSpaceContext *pContext) {
	// The user data is the tool's own expanded vertex list, three records per face.
	return ((Vector<Vertex> *)pContext->m_pUserData)->size() / 3;
}

int SurfaceTool::mikktGetNumVerticesOfFace(const SMikkTSpaceContext *pContext, const int iFace) {
	return 3;
}

void SurfaceTool::mikktGetPosition(const SMikkTSpaceContext *pContext, float fvPosOut[], const int iFace, const int iVert) {
	const Vector<Vertex> &varr = *(const Vector<Vertex> *)pContext->m_pUserData;
	// Corner `iVert` of face `iFace`: face 2, corner 1 is record 7. All callbacks use this
	// mapping.
	const Vector3 v = varr[iFace * 3 + iVert].vertex;
	fvPosOut[0] = v.x;
	fvPosOut[1] = v.y;
	fvPosOut[2] = v.z;
}

void SurfaceTool::mikktGetNormal(const SMikkTSpaceContext *pContext, float fvNormOut[], const int iFace, const int iVert) {
	const Vector<Vertex> &varr = *(const Vector<Vertex> *)pContext->m_pUserData;
	const Vector3 v = varr[iFace * 3 + iVert].normal;
	fvNormOut[0] = v.x;
	fvNormOut[1] = v.y;
	fvNormOut[2] = v.z;
}

void SurfaceTool::mikktGetTexCoord(const SMikkTSpaceContext *pContext, float fvTexcOut[], const int iFace, const int iVert) {
	const Vector<Vertex> &varr = *(const Vector<Vertex> *)pContext->m_pUserData;
	const Vector2 v = varr[iFace * 3 + iVert].uv;
	fvTexcOut[0] = v.x;
	fvTexcOut[1] = v.y;
}

void SurfaceTool::mikktSetTSpaceBasic(const SMikkTSpaceContext *pContext, const float fvTangent[], const float fSign, const int iFace, const int iVert) {
	Vector<Vertex> &varr = *(Vector<Vertex> *)pContext->m_pUserData;
	Vertex &v = varr[iFace * 3 + iVert];
	v.tangent = Vector3(fvTangent[0], fvTangent[1], fvTangent[2]);
	// Built from the stored normal and the sign that MikkTSpace reports, so that `commit` finds
	// the same sign again.
	v.binormal = v.normal.cross(v.tangent) * fSign;
}

void SurfaceTool::generate_tangents() {
	// clang-format off
	CHECK_COND(!(format&Mesh::ARRAY_FORMAT_TEX_UV));
	// Tangents follow the UV directions across a surface with known normals, so both must be
	// present; `generate_normals` can supply the latter.
	CHECK_COND(!(format&Mesh::ARRAY_FORMAT_NORMAL));
	// clang-format on
	const bool indexed = index_array.size() > 0;
	// MikkTSpace delivers its result per face corner, and corners sharing a vertex may get
	// different tangents, so they need separate records.
	if (indexed && !_deindex())
		return;

	for (int i = 0; i < vertices.size(); i++) {
		vertices[i].tangent = Vector3();
		vertices[i].binormal = Vector3();
	}

	SMikkTSpaceInterface mkif;
	mkif.m_getNormal = mikktGetNormal;
	mkif.m_getNumFaces = mikktGetNumFaces;
	mkif.m_getNumVerticesOfFace = mikktGetNumVerticesOfFace;
	mkif.m_getPosition = mikktGetPosition;
	mkif.m_getTexCoord = mikktGetTexCoord;
	mkif.m_setTSpaceBasic = mikktSetTSpaceBasic;
	// The basic callback already gives the tangent and sign, all that is stored here; MikkTSpace
	// skips a callback that is null.
	mkif.m_setTSpace = nullptr;

	SMikkTSpaceContext msc;
	msc.m_pInterface = &mkif;
	// The callbacks write straight into this list, so it must keep its size until the call
	// returns.
	msc.m_pUserData = &vertices;
	const bool res = genTangSpaceDefault(&msc);
	CHECK_COND(!res);

	// Set only after success, so `commit` writes no tangent array when the generation failed.
	format |= Mesh::ARRAY_FORMAT_TANGENT;
	if (indexed)
		index();
}

/* SCRIPT INTERFACE */

void SurfaceTool::_bind_methods() {
	ObjectTypeDB::bind_method(_MD("begin", "primitive"), &SurfaceTool::begin);
	ObjectTypeDB::bind_method(_MD("add_vertex", "vertex"), &SurfaceTool::add_vertex);
	ObjectTypeDB::bind_method(_MD("add_color", "color"), &SurfaceTool::add_color);
	ObjectTypeDB::bind_method(_MD("add_normal", "normal"), &SurfaceTool::add_normal);
	ObjectTypeDB::bind_method(_MD("add_tangent", "tangent"), &SurfaceTool::add_tangent);
	ObjectTypeDB::bind_method(_MD("add_uv", "uv"), &SurfaceTool::add_uv);
	ObjectTypeDB::bind_method(_MD("add_uv2", "uv2"), &SurfaceTool::add_uv2);
	ObjectTypeDB::bind_method(_MD("add_bones", "bones"), &SurfaceTool::add_bones);
	ObjectTypeDB::bind_method(_MD("add_weights", "weights"), &SurfaceTool::add_weights);
	ObjectTypeDB::bind_method(_MD("add_smooth_group", "smooth"), &SurfaceTool::add_smooth_group);
	ObjectTypeDB::bind_method(_MD("set_material", "material:Material"), &SurfaceTool::set_material);
	ObjectTypeDB::bind_method(_MD("index"), &SurfaceTool::index);
	ObjectTypeDB::bind_method(_MD("deindex"), &SurfaceTool::deindex);
	ObjectTypeDB::bind_method(_MD("generate_normals"), &SurfaceTool::generate_normals);
	// Called without an argument, `commit` gets a null mesh and creates one.
	ObjectTypeDB::bind_method(_MD("commit:Mesh", "existing:Mesh"), &SurfaceTool::commit, DEFVAL(Variant()));
	ObjectTypeDB::bind_method(_MD("clear"), &SurfaceTool::clear);
}
