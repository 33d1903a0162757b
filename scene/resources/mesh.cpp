/*
 * Keeps a mesh's surfaces in two places at once: the geometry lives in the visual server, and a
 * parallel list of records here holds name, box, alpha-sort flag and material. Adding a surface
 * goes to the server first, and a record follows only if the server's count grew, so one index
 * serves both sides. Morph targets have to be declared before the first surface. The shape and
 * outline builders read the arrays back from the server, and the property methods turn the
 * surfaces into dictionaries and replay them through the same adding path on load.
 */
#include "scene/resources/mesh.h"

#include "core/map.h"
#include "core/object_type_db.h"
#include "scene/resources/concave_polygon_shape.h"
#include "scene/resources/convex_polygon_shape.h"
#include "scene/resources/surface_tool.h"

// The first index of p_indices outside 0..p_vertex_count-1, or -1.
static int _first_bad_index(const DVector<int> &p_indices, int p_vertex_count) {
	const int n = p_indices.size();
	// An empty list counts as having no bad index, so callers can pass an index array without
	// checking its size first.
	if (n == 0)
		return -1;
	DVector<int>::Read r = p_indices.read();
	const int *idx = r.ptr();
	for (int i = 0; i < n; i++) {
		// The unsigned cast folds two tests into one: a negative index such as -1 becomes
		// 4294967295 and fails the same comparison as one that is too large. With 4 vertices, 3
		// passes and 4 fails.
		if ((unsigned)idx[i] >= (unsigned)p_vertex_count)
			return i;
	}
	return -1;
}

// The box of p_points: the first point, widened by each further one; the
// zero box for none.
static AABB _points_aabb(const Vector3 *p_points, int p_count) {
	AABB box;
	for (int i = 0; i < p_count; i++) {
		// Starting from the first point rather than from the zero box keeps the origin out. Points
		// (5,5,5) and (6,6,6) give a box of size 1 at (5,5,5), where widening the zero box would
		// have given one reaching back to (0,0,0).
		if (i == 0)
			box = AABB(p_points[i], Vector3());
		else
			box.expand_to(p_points[i]);
	}
	return box;
}

void Mesh::register_custom_data_to_otdb() {
	// The extension has to stay the same as the one get_base_extension returns in the header.
	ObjectTypeDB::add_resource_base_extension("msh", get_type_static());
}

Mesh::Mesh() {
	// The server mesh lives exactly as long as this object: it is made here, its RID never
	// changes, and the destructor frees it.
	mesh = VisualServer::get_singleton()->mesh_create();
	// New server meshes blend normalized; without this a mesh made by a
	// script would draw its morphs one way and its reloaded copy (whose
	// saved mode is always sent) the other.
	VisualServer::get_singleton()->mesh_set_morph_target_mode(mesh, (VisualServer::MorphTargetMode)morph_target_mode);
}

Mesh::~Mesh() {
	VisualServer::get_singleton()->free(mesh);
}

// Rebuilds the total box from the surface records. It runs after a removal because a merged box
// can only grow, so taking a surface out needs a fresh start.
void Mesh::_recompute_aabb() {
	aabb = AABB();
	for (int i = 0; i < surfaces.size(); i++) {
		// The first box is assigned, not merged, since merging into the zero box would pull the
		// origin into the result.
		if (i == 0)
			aabb = surfaces[i].aabb;
		else
			aabb.merge_with(surfaces[i].aabb);
	}
}

/* MORPH TARGETS */

void Mesh::add_morph_target(const StringName &p_name) {
	if (surfaces.size())
		EXPLAIN("Can't add a shape key count if surfaces are already created.");
	// Each surface must carry one morph array per target, so the number of targets is frozen while
	// any surface exists.
	CHECK_COND(surfaces.size());

	StringName name = p_name;
	// Names are kept unique by a numbered suffix starting at 2: adding "smile" three times gives
	// "smile", "smile 2" and "smile 3". Each candidate is built from the name passed in, so
	// suffixes don't pile up.
	if (morph_targets.find(name) != -1) {
		int count = 2;
		do {
			name = String(p_name) + " " + itos(count);
			count++;
		} while (morph_targets.find(name) != -1);
	}
	morph_targets.push_back(name);
	// The server learns only the count; the names are kept here alone.
	VisualServer::get_singleton()->mesh_set_morph_target_count(mesh, morph_targets.size());
}

StringName Mesh::get_morph_target_name(int p_index) const {
	CHECK_INDEX_V(p_index, morph_targets.size(), StringName());
	return morph_targets[p_index];
}

void Mesh::clear_morph_targets() {
	if (surfaces.size())
		EXPLAIN("Can't set shape key count if surfaces are already created.");
	CHECK_COND(surfaces.size());
	morph_targets.clear();
	// The server's count goes too, or it would refuse the next surface's
	// empty morph list.
	VisualServer::get_singleton()->mesh_set_morph_target_count(mesh, 0);
}

void Mesh::set_morph_target_mode(MorphTargetMode p_mode) {
	// The mode is stored on both sides: the local copy answers the getter and is what gets saved,
	// the server's copy is what drawing uses.
	morph_target_mode = p_mode;
	VisualServer::get_singleton()->mesh_set_morph_target_mode(mesh, (VisualServer::MorphTargetMode)p_mode);
}

/* SURFACES */

bool Mesh::_add_surface_record(const AABB &p_aabb, bool p_alphasort) {
	Surface s;
	s.aabb = p_aabb;
	s.alphasort = p_alphasort;
	// push_back returns an error code, so any nonzero value means the record was not stored, and
	// callers stop before touching the total box.
	CHECK_COND_V(surfaces.push_back(s), false);
	// The cached triangle mesh describes the old set of surfaces, so it is dropped and the next
	// face query builds a new one.
	triangle_mesh.unref();
	return true;
}

void Mesh::add_surface(PrimitiveType p_primitive, const Array &p_arrays, const Array &p_morph_arrays, bool p_alphasort) {
	// clang-format off
	CHECK_COND(p_arrays.size()!=ARRAY_MAX);
	// clang-format on
	DVector<Vector3> vertices = p_arrays[ARRAY_VERTEX];
	// The vertex count is the bound for the index check below and the number of points that go
	// into the surface's box.
	const int len = vertices.size();
	// clang-format off
	CHECK_COND(len==0);
	// clang-format on
	// An index past the vertices would make the renderer read outside them.
	if (p_arrays[ARRAY_INDEX].get_type() != Variant::NIL) {
		const int bad = _first_bad_index(p_arrays[ARRAY_INDEX], len);
		if (bad >= 0)
			EXPLAIN("Index entry " + itos(bad) + " lies outside the " + itos(len) + " vertices.");
		CHECK_COND(bad >= 0);
	}

	VisualServer *vs = VisualServer::get_singleton();
	// The server call returns nothing that is tested here, so success is read from the surface
	// count: it must be exactly one higher afterwards.
	const int before = vs->mesh_get_surface_count(mesh);
	vs->mesh_add_surface(mesh, (VisualServer::PrimitiveType)p_primitive, p_arrays, p_morph_arrays, p_alphasort);
	// The server reports why it refused a surface; a record for it would
	// shift every later surface's material, removal and saved form.
	if (vs->mesh_get_surface_count(mesh) != before + 1)
		return;

	DVector<Vector3>::Read r = vertices.read();
	if (!_add_surface_record(_points_aabb(r.ptr(), len), p_alphasort))
		return;
	_recompute_aabb();
}

void Mesh::add_custom_surface(const Variant &p_data) {
	VisualServer *vs = VisualServer::get_singleton();
	const int before = vs->mesh_get_surface_count(mesh);
	vs->mesh_add_custom_surface(mesh, p_data);
	// This visual server adds no custom surfaces: nothing to record.
	if (vs->mesh_get_surface_count(mesh) != before + 1)
		return;
	_add_surface_record(AABB(), false);
}

void Mesh::add_surface_from_mesh_data(const Geometry::MeshData &p_mesh_data) {
	VisualServer *vs = VisualServer::get_singleton();
	const int before = vs->mesh_get_surface_count(mesh);
	vs->mesh_add_surface_from_mesh_data(mesh, p_mesh_data);
	if (vs->mesh_get_surface_count(mesh) != before + 1)
		return;
	// Taking the address of element 0 is valid only when there is one, so an empty vertex list
	// takes the zero box without touching the data.
	const AABB box = p_mesh_data.vertices.size() ? _points_aabb(&p_mesh_data.vertices[0], p_mesh_data.vertices.size()) : AABB();
	// This has to be read before the record is added, because afterwards the list is never empty
	// and the new box would be merged into the zero box instead of replacing it.
	const bool first = surfaces.size() == 0;
	if (!_add_surface_record(box, false))
		return;
	if (first)
		aabb = box;
	else
		aabb.merge_with(box);
}

// Later surfaces move down by one on both sides, so indices held by callers change: after removing
// surface 0 of three, the old surface 1 is surface 0. Server and record list must be given the
// same index to stay in step.
void Mesh::surface_remove(int p_idx) {
	CHECK_INDEX(p_idx, surfaces.size());
	VisualServer::get_singleton()->mesh_remove_surface(mesh, p_idx);
	surfaces.remove(p_idx);
	triangle_mesh.unref();
	_recompute_aabb();
}

int Mesh::surface_get_array_len(int p_idx) const {
	// A bad index gives -1, which cannot be mistaken for a real length.
	CHECK_INDEX_V(p_idx, surfaces.size(), -1);
	return VisualServer::get_singleton()->mesh_surface_get_array_len(mesh, p_idx);
}

int Mesh::surface_get_array_index_len(int p_idx) const {
	CHECK_INDEX_V(p_idx, surfaces.size(), -1);
	return VisualServer::get_singleton()->mesh_surface_get_array_index_len(mesh, p_idx);
}

uint32_t Mesh::surface_get_format(int p_idx) const {
	// A bad index gives format 0, meaning no slot is present, so bit tests on the result all fail.
	CHECK_INDEX_V(p_idx, surfaces.size(), 0);
	return VisualServer::get_singleton()->mesh_surface_get_format(mesh, p_idx);
}

Mesh::PrimitiveType Mesh::surface_get_primitive_type(int p_idx) const {
	// A bad index answers PRIMITIVE_LINES, so callers that look for PRIMITIVE_TRIANGLES pass it
	// by.
	CHECK_INDEX_V(p_idx, surfaces.size(), PRIMITIVE_LINES);
	return (PrimitiveType)VisualServer::get_singleton()->mesh_surface_get_primitive_type(mesh, p_idx);
}

Array Mesh::surface_get_arrays(int p_surface) const {
	CHECK_INDEX_V(p_surface, surfaces.size(), Array());
	return VisualServer::get_singleton()->mesh_get_surface_arrays(mesh, p_surface);
}

Array Mesh::surface_get_morph_arrays(int p_surface) const {
	CHECK_INDEX_V(p_surface, surfaces.size(), Array());
	return VisualServer::get_singleton()->mesh_get_surface_morph_arrays(mesh, p_surface);
}

void Mesh::surface_set_material(int p_idx, const Ref<Material> &p_material) {
	CHECK_INDEX(p_idx, surfaces.size());
	// Setting the material it already has returns early and spares the server call.
	if (surfaces[p_idx].material == p_material)
		return;
	// The reference in the record keeps the material alive, while the server is given only its
	// RID. A null material is sent as an empty RID, which clears the server's setting.
	surfaces[p_idx].material = p_material;
	VisualServer::get_singleton()->mesh_surface_set_material(mesh, p_idx, p_material.is_null() ? RID() : p_material->get_rid(), false);
}

Ref<Material> Mesh::surface_get_material(int p_idx) const {
	CHECK_INDEX_V(p_idx, surfaces.size(), Ref<Material>());
	return surfaces[p_idx].material;
}

void Mesh::surface_set_name(int p_idx, const String &p_name) {
	CHECK_INDEX(p_idx, surfaces.size());
	surfaces[p_idx].name = p_name;
}

String Mesh::surface_get_name(int p_idx) const {
	CHECK_INDEX_V(p_idx, surfaces.size(), String());
	return surfaces[p_idx].name;
}

void Mesh::surface_set_custom_aabb(int p_idx, const AABB &p_aabb) {
	CHECK_INDEX(p_idx, surfaces.size());
	surfaces[p_idx].aabb = p_aabb;
}

bool Mesh::surface_is_alpha_sorting_enabled(int p_idx) const {
	CHECK_INDEX_V(p_idx, surfaces.size(), false);
	return surfaces[p_idx].alphasort;
}

void Mesh::set_custom_aabb(const AABB &p_custom) {
	// The local copy is what the getter and the saved form return; the server gets the same box
	// for its own use.
	custom_aabb = p_custom;
	VisualServer::get_singleton()->mesh_set_custom_aabb(mesh, custom_aabb);
}

void Mesh::regen_normalmaps() {
	// Surfaces are committed back without morph arrays, which a mesh with
	// morph targets refuses: every surface would be lost.
	if (morph_targets.size())
		EXPLAIN("Can't rebuild the tangents of a mesh with morph targets.");
	// Refusing here, before the surfaces are read or removed, leaves such a mesh untouched.
	CHECK_COND(morph_targets.size());

	// Everything is read before anything is removed.
	Vector<Ref<SurfaceTool>> tools;
	for (int i = 0; i < get_surface_count(); i++) {
		Ref<SurfaceTool> st = memnew(SurfaceTool);
		st->create_from(Ref<Mesh>(this), i);
		tools.push_back(st);
	}
	// Index 0 is removed until none is left, because every removal moves the rest down; counting
	// upwards would skip every second surface.
	while (get_surface_count())
		surface_remove(0);
	for (int i = 0; i < tools.size(); i++) {
		tools[i]->generate_tangents();
		tools[i]->commit(Ref<Mesh>(this));
	}
}

/* SHAPE AND OUTLINE BUILDERS */

Ref<TriangleMesh> Mesh::generate_triangle_mesh() const {
	// A valid result is kept until a surface is added or removed, so repeated face queries share
	// one object. The early returns below leave the cache null, and the next call tries again.
	if (triangle_mesh.is_valid())
		return triangle_mesh;

	// A first pass adds up the triangle corners so that the array is sized once. An indexed quad
	// with 6 indices and a plain triangle with 3 vertices make 9 corners, or 3 faces. The sum is
	// 64-bit so that it can pass INT32_MAX without wrapping and be refused below.
	int64_t corner_count = 0;
	for (int i = 0; i < get_surface_count(); i++) {
		if (surface_get_primitive_type(i) != PRIMITIVE_TRIANGLES)
			continue;
		if (surface_get_format(i) & ARRAY_FORMAT_INDEX)
			corner_count += surface_get_array_index_len(i);
		else
			corner_count += surface_get_array_len(i);
	}
	if (corner_count == 0 || (corner_count % 3) != 0 || corner_count > INT32_MAX)
		return triangle_mesh;

	DVector<Vector3> corners;
	CHECK_COND_V(corners.resize((int)corner_count) != OK, triangle_mesh);
	{
		// The inner block ends the write access before the corners are handed to the triangle
		// mesh.
		DVector<Vector3>::Write w = corners.write();
		int at = 0;
		for (int i = 0; i < get_surface_count(); i++) {
			if (surface_get_primitive_type(i) != PRIMITIVE_TRIANGLES)
				continue;
			const Array arrays = surface_get_arrays(i);
			CHECK_COND_V(arrays.size() != ARRAY_MAX, triangle_mesh);
			const DVector<Vector3> vertices = arrays[ARRAY_VERTEX];
			const int vc = vertices.size();
			DVector<Vector3>::Read rv = vertices.read();
			// Indexed surfaces are flattened: each index is replaced by the position it points at,
			// so shared vertices are repeated and every three entries form one face.
			if (surface_get_format(i) & ARRAY_FORMAT_INDEX) {
				const DVector<int> indices = arrays[ARRAY_INDEX];
				// The server keeps only surfaces whose indices are in range;
				// a mismatch here means the data changed under us.
				CHECK_COND_V(_first_bad_index(indices, vc) >= 0 || at + indices.size() > corner_count, triangle_mesh);
				DVector<int>::Read ri = indices.read();
				for (int j = 0; j < indices.size(); j++)
					w[at++] = rv[ri[j]];
			} else {
				// The data is read from the server a second time here, so each surface is checked
				// against the space the first pass counted before anything is written.
				CHECK_COND_V(at + vc > corner_count, triangle_mesh);
				for (int j = 0; j < vc; j++)
					w[at++] = rv[j];
			}
		}
		// A shortfall would leave corners at the end that were never filled, so the total must
		// match exactly.
		CHECK_COND_V(at != corner_count, triangle_mesh);
	}

	triangle_mesh = Ref<TriangleMesh>(memnew(TriangleMesh));
	triangle_mesh->create(corners);
	return triangle_mesh;
}

DVector<Face3> Mesh::get_faces() const {
	Ref<TriangleMesh> tm = generate_triangle_mesh();
	if (tm.is_valid())
		return tm->get_faces();
	return DVector<Face3>();
}

Ref<Shape> Mesh::create_trimesh_shape() const {
	const DVector<Face3> faces = get_faces();
	// With no triangles to collide with, the caller gets a null reference instead of an empty
	// shape.
	if (faces.size() == 0)
		return Ref<Shape>();
	DVector<Vector3> corners;
	CHECK_COND_V(corners.resize(faces.size() * 3) != OK, Ref<Shape>());
	{
		DVector<Vector3>::Write w = corners.write();
		DVector<Face3>::Read r = faces.read();
		// Unrolls the faces into a flat corner list: entry 7 is corner 1 of face 2, since 7 / 3 =
		// 2 and 7 % 3 = 1.
		for (int i = 0; i < faces.size() * 3; i++)
			w[i] = r[i / 3].vertices[i % 3];
	}
	Ref<ConcavePolygonShape> shape = memnew(ConcavePolygonShape);
	shape->set_faces(corners);
	return shape;
}

// Gathers the vertices of every surface whatever its primitive type, and ignores indices because
// only the positions matter. Unlike the trimesh builder, it returns a shape even when there are no
// points.
Ref<Shape> Mesh::create_convex_shape() const {
	DVector<Vector3> points;
	for (int i = 0; i < get_surface_count(); i++) {
		const Array arrays = surface_get_arrays(i);
		if (arrays.size() != ARRAY_MAX)
			continue;
		points.append_array(arrays[ARRAY_VERTEX]);
	}
	Ref<ConvexPolygonShape> shape = memnew(ConvexPolygonShape);
	shape->set_points(points);
	return shape;
}

// Merges slot p_slot of p_from into p_into (create_outline's gathering).
template <class T>
static void _outline_merge(Array &p_into, const Array &p_from, int p_slot) {
	DVector<T> dst = p_into[p_slot];
	const DVector<T> src = p_from[p_slot];
	// A slot that only one side fills would end up shorter than the merged vertex list, so it is
	// dropped altogether.
	if (dst.size() == 0 || src.size() == 0) {
		p_into[p_slot] = Variant();
		return;
	}
	dst.append_array(src);
	p_into[p_slot] = dst;
}

// Joins the triangle surfaces into one set of arrays, moves each vertex along a normal averaged
// over all triangles at its position, and reverses the winding so the shell faces the other way.
// The result is a new mesh with one surface; this mesh is only read.
Ref<Mesh> Mesh::create_outline(float p_margin) const {
	Array result;
	int index_offset = 0;
	for (int i = 0; i < get_surface_count(); i++) {
		if (surface_get_primitive_type(i) != PRIMITIVE_TRIANGLES)
			continue;
		const Array arrays = surface_get_arrays(i);
		if (arrays.size() != ARRAY_MAX)
			continue;
		// Surface 0 supplies the starting arrays, so its slots limit what the outline can carry.
		// If it isn't made of triangles, the result stays empty and the method returns null
		// further down.
		if (i == 0) {
			result = arrays;
			index_offset = DVector<Vector3>(arrays[ARRAY_VERTEX]).size();
			continue;
		}
		if (result.size() != ARRAY_MAX)
			continue; // only surface 0 seeds the result
		int vertex_count = 0;
		// Slot order matters: the vertex slot comes before the index slot, so vertex_count is
		// already set when the indices are shifted.
		for (int j = 0; j < ARRAY_MAX; j++) {
			if (result[j].get_type() == Variant::NIL || arrays[j].get_type() == Variant::NIL) {
				result[j] = Variant();
				continue;
			}
			switch (j) {
				case ARRAY_VERTEX:
					vertex_count = DVector<Vector3>(arrays[j]).size();
					_outline_merge<Vector3>(result, arrays, j);
					break;
				case ARRAY_NORMAL:
					_outline_merge<Vector3>(result, arrays, j);
					break;
				case ARRAY_COLOR:
					_outline_merge<Color>(result, arrays, j);
					break;
				case ARRAY_TEX_UV:
				case ARRAY_TEX_UV2:
					_outline_merge<Vector2>(result, arrays, j);
					break;
				case ARRAY_TANGENT:
				case ARRAY_BONES:
				case ARRAY_WEIGHTS:
					_outline_merge<real_t>(result, arrays, j);
					break;
				case ARRAY_INDEX: {
					DVector<int> dst = result[j];
					DVector<int> src = arrays[j];
					if (dst.size() == 0 || src.size() == 0) {
						result[j] = Variant();
						break;
					}
					{
						DVector<int>::Write w = src.write();
						// Indices are moved past the vertices already gathered. If surface 0 has 4
						// vertices, indices 0, 1, 2 of the next surface become 4, 5, 6, and with
						// its 3 vertices the offset then grows to 7.
						for (int k = 0; k < src.size(); k++)
							w[k] += index_offset;
					}
					dst.append_array(src);
					result[j] = dst;
					index_offset += vertex_count;
				} break;
			}
		}
	}

	DVector<int> indices;
	DVector<Vector3> vertices;
	if (result.size() == ARRAY_MAX) {
		indices = result[ARRAY_INDEX];
		vertices = result[ARRAY_VERTEX];
	}
	const int vc = vertices.size();
	CHECK_COND_V(!vc, Ref<Mesh>());
	const bool has_indices = indices.size() > 0;
	// Without indices the vertices themselves are the corners, taken three at a time.
	const int corner_count = has_indices ? indices.size() : vc;
	// Triangles past the data, or indices outside the vertices, would make
	// the corner walk and the reversed index list leave the arrays.
	CHECK_COND_V((corner_count % 3) != 0, Ref<Mesh>());
	CHECK_COND_V(has_indices && _first_bad_index(indices, vc) >= 0, Ref<Mesh>());

	// Normals are keyed by position, not by vertex number, so vertices split for different normals
	// or texture coordinates still move together and the shell doesn't tear at the seams.
	Map<Vector3, Vector3> normals;
	{
		DVector<Vector3>::Read rv = vertices.read();
		DVector<int>::Read ri = indices.read();
		for (int i = 0; i < corner_count; i += 3) {
			Vector3 p[3];
			for (int k = 0; k < 3; k++)
				p[k] = rv[has_indices ? ri[i + k] : i + k];
			// For corners (0,0,0), (1,0,0), (0,1,0) this gives (0,0,-1): the normal points to the
			// side from which the corners run clockwise.
			Vector3 n = (p[0] - p[2]).cross(p[0] - p[1]);
			// A triangle without area has a zero normal. It skips the division and then adds
			// nothing to the sums.
			const real_t l = n.length();
			if (l != 0)
				n /= l;
			for (int k = 0; k < 3; k++) {
				Map<Vector3, Vector3>::Element *E = normals.find(p[k]);
				if (!E) {
					normals[p[k]] = n;
				} else {
					// A normal is added only as far as the sum doesn't already cover its
					// direction. At a cube corner three perpendicular faces each count fully (d =
					// 0), but a second triangle of one of those faces has d = 1 and adds nothing,
					// so the way a face is cut up doesn't tilt the result.
					const real_t d = n.dot(E->get());
					if (d < 1)
						E->get() += n * (1 - d);
				}
			}
		}
	}
	for (Map<Vector3, Vector3>::Element *E = normals.front(); E; E = E->next()) {
		// The sums are brought to length 1 so that p_margin is the true distance moved; a sum of
		// zero stays zero and its vertex stays put.
		const real_t l = E->get().length();
		E->get() = l != 0 ? E->get() / l : Vector3();
	}

	{
		DVector<Vector3>::Write w = vertices.write();
		for (int i = 0; i < vc; i++) {
			Map<Vector3, Vector3>::Element *E = normals.find(w[i]);
			// A vertex that no index uses has no entry in the map and keeps its position.
			CHECK_CONTINUE(!E);
			w[i] += E->get() * p_margin;
		}
	}
	result[ARRAY_VERTEX] = vertices;

	if (has_indices) {
		DVector<int>::Write w = indices.write();
		// Swapping the last two corners turns 0, 1, 2 into 0, 2, 1, which flips the side each
		// triangle faces.
		for (int i = 0; i < corner_count; i += 3)
			SWAP(w[i + 1], w[i + 2]);
	} else {
		// An unindexed outline gets an index list made for it, already reversed: vertices 3, 4, 5
		// are listed as 3, 5, 4. The check above that the corner count divides by 3 keeps i + 2
		// inside the array.
		CHECK_COND_V(indices.resize(vc) != OK, Ref<Mesh>());
		DVector<int>::Write w = indices.write();
		for (int i = 0; i < vc; i += 3) {
			w[i] = i;
			w[i + 1] = i + 2;
			w[i + 2] = i + 1;
		}
	}
	result[ARRAY_INDEX] = indices;

	Ref<Mesh> outline = memnew(Mesh);
	outline->add_surface(PRIMITIVE_TRIANGLES, result, Array(), false);
	return outline;
}

/* SAVED FORM */

bool Mesh::_set(const StringName &p_name, const Variant &p_value) {
	const String name = p_name;

	if (name == "morph_target/names") {
		// The names pass through add_morph_target, so they have to arrive before the first
		// surface, and repeated names get suffixes.
		const DVector<String> names = p_value;
		for (int i = 0; i < names.size(); i++)
			add_morph_target(names[i]);
		return true;
	}
	if (name == "morph_target/mode") {
		// A stored number becomes the enum only once it names one.
		const int mode = p_value;
		CHECK_COND_V(mode < MORPH_MODE_NORMALIZED || mode > MORPH_MODE_RELATIVE, false);
		set_morph_target_mode(MorphTargetMode(mode));
		return true;
	}
	if (name.begins_with("surface_")) {
		const int sl = name.find("/");
		if (sl == -1)
			return false;
		// These names count from 1 while the records count from 0. In "surface_12/name" the slash
		// is at position 10, so two characters are taken after the eight of the prefix, and 12
		// becomes index 11.
		const int idx = name.substr(8, sl - 8).to_int() - 1;
		const String what = name.get_slicec('/', 1);
		if (what == "material")
			surface_set_material(idx, Ref<Material>(p_value));
		else if (what == "name")
			surface_set_name(idx, p_value);
		return true;
	}
	if (name == "custom_aabb/custom_aabb") {
		set_custom_aabb(p_value);
		return true;
	}
	if (!name.begins_with("surfaces"))
		return false;

	const int idx = name.get_slicec('/', 1).to_int();
	const String what = name.get_slicec('/', 2);
	// Surfaces can only be appended: with two present, "surfaces/2" is the one index that adds a
	// surface. For other indices only the custom_aabb part is accepted.
	if (idx != surfaces.size()) {
		if (what == "custom_aabb") {
			surface_set_custom_aabb(idx, p_value);
			return true;
		}
		return false;
	}
	if (what == "custom") {
		add_custom_surface(p_value);
		return true;
	}

	const Dictionary d = p_value;
	// These three keys are required, whereas alphasort, material and name may be absent.
	CHECK_COND_V(!d.has("primitive"), false);
	CHECK_COND_V(!d.has("arrays"), false);
	CHECK_COND_V(!d.has("morph_arrays"), false);
	const bool alphasort = d.has("alphasort") ? bool(d["alphasort"]) : false;
	const int primitive = d["primitive"];
	// The stored number is range-checked while it is still an int, before the cast to the enum.
	CHECK_COND_V(primitive < PRIMITIVE_POINTS || primitive > PRIMITIVE_TRIANGLE_FAN, false);
	add_surface(PrimitiveType(primitive), d["arrays"], d["morph_arrays"], alphasort);
	// A refused surface is reported by add_surface; the property is not
	// taken, so later surfaces (out of order now) are refused too.
	if (surfaces.size() != idx + 1)
		return false;
	// Material and name can be set only now, because their setters need the new record to exist.
	if (d.has("material"))
		surface_set_material(idx, Ref<Material>(d["material"]));
	if (d.has("name"))
		surface_set_name(idx, d["name"]);
	return true;
}

bool Mesh::_get(const StringName &p_name, Variant &r_ret) const {
	const String name = p_name;

	if (name == "morph_target/names") {
		DVector<String> names;
		for (int i = 0; i < morph_targets.size(); i++)
			names.push_back(morph_targets[i]);
		r_ret = names;
		return true;
	}
	if (name == "morph_target/mode") {
		r_ret = (int)get_morph_target_mode();
		return true;
	}
	if (name.begins_with("surface_")) {
		const int sl = name.find("/");
		if (sl == -1)
			return false;
		// Uses the same 1-based numbering as _set: "surface_1/name" reads record 0.
		const int idx = name.substr(8, sl - 8).to_int() - 1;
		const String what = name.get_slicec('/', 1);
		if (what == "material")
			r_ret = surface_get_material(idx);
		else if (what == "name")
			r_ret = surface_get_name(idx);
		return true;
	}
	if (name == "custom_aabb/custom_aabb") {
		r_ret = custom_aabb;
		return true;
	}
	if (!name.begins_with("surfaces"))
		return false;

	const int idx = name.get_slicec('/', 1).to_int();
	// An index with no surface makes the property unknown instead of yielding an empty dictionary.
	CHECK_INDEX_V(idx, surfaces.size(), false);

	Dictionary d(false);
	// Geometry is fetched from the server at this point, since the records don't hold it. The keys
	// must match the ones _set looks for.
	d["primitive"] = (int)surface_get_primitive_type(idx);
	d["arrays"] = surface_get_arrays(idx);
	d["morph_arrays"] = surface_get_morph_arrays(idx);
	d["alphasort"] = surface_is_alpha_sorting_enabled(idx);
	const Ref<Material> m = surface_get_material(idx);
	// A null material and an empty name are left out, and _set treats the missing keys as nothing
	// to apply.
	if (m.is_valid())
		d["material"] = m;
	const String n = surface_get_name(idx);
	if (n != "")
		d["name"] = n;
	r_ret = d;
	return true;
}

// The order of the list matters for loading: morph targets come ahead of the surfaces because
// add_morph_target refuses once a surface exists, and surfaces are listed from 0 upwards because
// _set takes them only in sequence.
void Mesh::_get_property_list(List<PropertyInfo> *p_list) const {
	if (morph_targets.size()) {
		p_list->push_back(PropertyInfo(Variant::STRING_ARRAY, "morph_target/names", PROPERTY_HINT_NONE, "", PROPERTY_USAGE_STORAGE | PROPERTY_USAGE_NETWORK));
		p_list->push_back(PropertyInfo(Variant::INT, "morph_target/mode", PROPERTY_HINT_ENUM, "Normalized,Relative"));
	}
	for (int i = 0; i < surfaces.size(); i++) {
		p_list->push_back(PropertyInfo(Variant::DICTIONARY, "surfaces/" + itos(i), PROPERTY_HINT_NONE, "", PROPERTY_USAGE_STORAGE | PROPERTY_USAGE_NETWORK));
		// Name and material are offered separately for editing only. They are already part of the
		// stored dictionary, so giving these entries storage usage would save them twice.
		p_list->push_back(PropertyInfo(Variant::STRING, "surface_" + itos(i + 1) + "/name", PROPERTY_HINT_NONE, "", PROPERTY_USAGE_EDITOR));
		p_list->push_back(PropertyInfo(Variant::OBJECT, "surface_" + itos(i + 1) + "/material", PROPERTY_HINT_RESOURCE_TYPE, "Material", PROPERTY_USAGE_EDITOR));
	}
	p_list->push_back(PropertyInfo(Variant::_AABB, "custom_aabb/custom_aabb"));
}

void Mesh::_bind_methods() {
	ObjectTypeDB::bind_method(_MD("add_morph_target", "name"), &Mesh::add_morph_target);
	ObjectTypeDB::bind_method(_MD("get_morph_target_count"), &Mesh::get_morph_target_count);
	ObjectTypeDB::bind_method(_MD("get_morph_target_name", "index"), &Mesh::get_morph_target_name);
	ObjectTypeDB::bind_method(_MD("clear_morph_targets"), &Mesh::clear_morph_targets);
	ObjectTypeDB::bind_method(_MD("set_morph_target_mode", "mode"), &Mesh::set_morph_target_mode);
	ObjectTypeDB::bind_method(_MD("get_morph_target_mode"), &Mesh::get_morph_target_mode);
	// The one default belongs to the last argument, the alpha-sort flag (an
	// empty Array reads as false).
	ObjectTypeDB::bind_method(_MD("add_surface", "primitive", "arrays", "morph_arrays"), &Mesh::add_surface, DEFVAL(Array()));
	ObjectTypeDB::bind_method(_MD("get_surface_count"), &Mesh::get_surface_count);
	ObjectTypeDB::bind_method(_MD("surface_remove", "surf_idx"), &Mesh::surface_remove);
	ObjectTypeDB::bind_method(_MD("surface_get_array_len", "surf_idx"), &Mesh::surface_get_array_len);
	ObjectTypeDB::bind_method(_MD("surface_get_array_index_len", "surf_idx"), &Mesh::surface_get_array_index_len);
	ObjectTypeDB::bind_method(_MD("surface_get_format", "surf_idx"), &Mesh::surface_get_format);
	ObjectTypeDB::bind_method(_MD("surface_get_primitive_type", "surf_idx"), &Mesh::surface_get_primitive_type);
	ObjectTypeDB::bind_method(_MD("surface_set_material", "surf_idx", "material:Material"), &Mesh::surface_set_material);
	ObjectTypeDB::bind_method(_MD("surface_get_material:Material", "surf_idx"), &Mesh::surface_get_material);
	ObjectTypeDB::bind_method(_MD("surface_set_name", "surf_idx", "name"), &Mesh::surface_set_name);
	ObjectTypeDB::bind_method(_MD("surface_get_name", "surf_idx"), &Mesh::surface_get_name);
	ObjectTypeDB::bind_method(_MD("center_geometry"), &Mesh::center_geometry);
	ObjectTypeDB::set_method_flags(get_type_static(), "center_geometry", METHOD_FLAGS_DEFAULT | METHOD_FLAG_EDIT_ACTION);
	ObjectTypeDB::bind_method(_MD("regen_normalmaps"), &Mesh::regen_normalmaps);
	ObjectTypeDB::set_method_flags(get_type_static(), "regen_normalmaps", METHOD_FLAGS_DEFAULT | METHOD_FLAG_EDIT_ACTION);
	ObjectTypeDB::bind_method(_MD("set_custom_aabb", "aabb"), &Mesh::set_custom_aabb);
	ObjectTypeDB::bind_method(_MD("get_custom_aabb"), &Mesh::get_custom_aabb);

	BIND_CONSTANT(NO_INDEX_ARRAY);
	BIND_CONSTANT(ARRAY_WEIGHTS_SIZE);

	// The slot constants take their values from VisualServer, so an array that a script fills by
	// these numbers is laid out as the server reads it.
	BIND_CONSTANT(ARRAY_VERTEX);
	BIND_CONSTANT(ARRAY_NORMAL);
	BIND_CONSTANT(ARRAY_TANGENT);
	BIND_CONSTANT(ARRAY_COLOR);
	BIND_CONSTANT(ARRAY_TEX_UV);
	BIND_CONSTANT(ARRAY_TEX_UV2);
	BIND_CONSTANT(ARRAY_BONES);
	BIND_CONSTANT(ARRAY_WEIGHTS);
	BIND_CONSTANT(ARRAY_INDEX);

	// Format values are one bit per slot and can be combined: vertex, normal and index together
	// are 1 + 2 + 256 = 259.
	BIND_CONSTANT(ARRAY_FORMAT_VERTEX);
	BIND_CONSTANT(ARRAY_FORMAT_NORMAL);
	BIND_CONSTANT(ARRAY_FORMAT_TANGENT);
	BIND_CONSTANT(ARRAY_FORMAT_COLOR);
	BIND_CONSTANT(ARRAY_FORMAT_TEX_UV);
	BIND_CONSTANT(ARRAY_FORMAT_TEX_UV2);
	BIND_CONSTANT(ARRAY_FORMAT_BONES);
	BIND_CONSTANT(ARRAY_FORMAT_WEIGHTS);
	BIND_CONSTANT(ARRAY_FORMAT_INDEX);

	BIND_CONSTANT(PRIMITIVE_POINTS);
	BIND_CONSTANT(PRIMITIVE_LINES);
	BIND_CONSTANT(PRIMITIVE_LINE_STRIP);
	BIND_CONSTANT(PRIMITIVE_LINE_LOOP);
	BIND_CONSTANT(PRIMITIVE_TRIANGLES);
	BIND_CONSTANT(PRIMITIVE_TRIANGLE_STRIP);
	BIND_CONSTANT(PRIMITIVE_TRIANGLE_FAN);
}
