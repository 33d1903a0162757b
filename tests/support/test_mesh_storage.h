/*
 * Keeps mesh and multimesh records in two maps and answers the renderer's queries from them. A
 * record starts with mesh_made() or multimesh_made() and ends with freed(); in between, the
 * methods look it up by id through _mesh(), _multimesh() or _surface() and report and fall back to
 * a neutral value when it is not there. Surfaces are validated in full before they are stored, so
 * the getters need no checks of the content. The morph-target count has to be set before the first
 * surface is added.
 */
#pragma once

// Mesh and multimesh storage for the test renderer (RecordingRasterizer):
// what the GLES2 renderer keeps of a mesh without a GL context. Surfaces are
// checked as that renderer checks them before it packs them (primitive
// range, nine slots, a non-empty vertex array, the morph-target count and
// each morph entry's slots, every slot's kind and length, indices inside the
// vertices) and a refused surface is not added; an accepted one keeps a
// copy of its arrays, which read back exactly. Multimesh instances keep
// their transform exactly and their colour as four bytes, as the renderer
// does.
//
// Records are keyed by the RID's id; the renderer hands out the RIDs. The
// definitions are inline below, so every target that links the recording
// renderer gets them without a source of its own.

#include <cstring>
#include <map>
#include <vector>

#include "servers/visual_server.h"

class TestMeshStorage {
public:
	struct Surface {
		VisualServer::PrimitiveType primitive = VisualServer::PRIMITIVE_POINTS;
		uint32_t format = 0;
		// Counts vertices, not bytes or filled slots; the other slots are measured against it.
		int array_len = 0;
		int index_array_len = 0;
		AABB aabb;
		Array arrays;
		Array morph_arrays;
		RID material;
	};
	struct MeshRec {
		std::vector<Surface> surfaces;
		int morph_target_count = 0;
		VisualServer::MorphTargetMode morph_mode = VisualServer::MORPH_MODE_NORMALIZED;
		// Equal to a default AABB means that no custom box is set, and mesh_get_aabb() then works
		// the box out from the surfaces.
		AABB custom_aabb;
	};
	struct Instance {
		Transform transform;
		// New instances start opaque white, which is what a multimesh shows in its getters until a
		// colour is set.
		uint8_t color[4] = { 255, 255, 255, 255 };
	};
	struct MultiMeshRec {
		RID mesh;
		AABB aabb;
		std::vector<Instance> instances;
		int visible = -1;
	};

	enum { MAX_INSTANCES = 1 << 20 }; // the GLES2 renderer's cap

	std::map<uint32_t, MeshRec> meshes;
	std::map<uint32_t, MultiMeshRec> multimeshes;

	// Indexing the map is what creates the record; for an id already present it leaves the record
	// as it is.
	void mesh_made(RID p_mesh) { meshes[p_mesh.get_id()]; }
	void multimesh_made(RID p_multimesh) { multimeshes[p_multimesh.get_id()]; }
	// Drops the record of a freed handle of either kind.
	void freed(RID p_rid);

	void mesh_add_surface(RID p_mesh, VisualServer::PrimitiveType p_primitive, const Array &p_arrays, const Array &p_morph_arrays, bool p_alpha_sort);
	Array mesh_get_surface_arrays(RID p_mesh, int p_surface);
	Array mesh_get_surface_morph_arrays(RID p_mesh, int p_surface);
	void mesh_set_morph_target_count(RID p_mesh, int p_count);
	int mesh_get_morph_target_count(RID p_mesh);
	void mesh_set_morph_target_mode(RID p_mesh, VisualServer::MorphTargetMode p_mode);
	VisualServer::MorphTargetMode mesh_get_morph_target_mode(RID p_mesh);
	void mesh_surface_set_material(RID p_mesh, int p_surface, RID p_material);
	RID mesh_surface_get_material(RID p_mesh, int p_surface);
	int mesh_surface_get_array_len(RID p_mesh, int p_surface);
	int mesh_surface_get_array_index_len(RID p_mesh, int p_surface);
	uint32_t mesh_surface_get_format(RID p_mesh, int p_surface);
	VisualServer::PrimitiveType mesh_surface_get_primitive_type(RID p_mesh, int p_surface);
	void mesh_remove_surface(RID p_mesh, int p_surface);
	int mesh_get_surface_count(RID p_mesh);
	AABB mesh_get_aabb(RID p_mesh);
	void mesh_set_custom_aabb(RID p_mesh, const AABB &p_aabb);
	AABB mesh_get_custom_aabb(RID p_mesh);

	void multimesh_set_instance_count(RID p_multimesh, int p_count);
	int multimesh_get_instance_count(RID p_multimesh);
	void multimesh_set_mesh(RID p_multimesh, RID p_mesh);
	RID multimesh_get_mesh(RID p_multimesh);
	void multimesh_set_aabb(RID p_multimesh, const AABB &p_aabb);
	AABB multimesh_get_aabb(RID p_multimesh);
	void multimesh_instance_set_transform(RID p_multimesh, int p_index, const Transform &p_transform);
	Transform multimesh_instance_get_transform(RID p_multimesh, int p_index);
	void multimesh_instance_set_color(RID p_multimesh, int p_index, const Color &p_color);
	// The same as the two setters above for each instance in turn.
	void multimesh_instances_set(RID p_multimesh, int p_first, const Transform *p_transforms, int p_count, const Color &p_color);
	Color multimesh_instance_get_color(RID p_multimesh, int p_index);
	void multimesh_set_visible_instances(RID p_multimesh, int p_visible);
	int multimesh_get_visible_instances(RID p_multimesh);

private:
	// These return a null pointer for an unknown handle. A record pointer stays good until that
	// record is erased, but a Surface pointer lies inside a vector and must not be kept across
	// adding or removing a surface.
	MeshRec *_mesh(RID p_mesh);
	MultiMeshRec *_multimesh(RID p_multimesh);
	Surface *_surface(RID p_mesh, int p_surface);
};

// The renderer's check of one slot of a surface or morph array: its kind
// and its length for p_len vertices.
inline bool test_mesh_slot_ok(int p_slot, const Variant &p_value, int p_len) {
	const Variant::Type t = p_value.get_type();
	switch (p_slot) {
		case VisualServer::ARRAY_VERTEX:
		case VisualServer::ARRAY_NORMAL:
			return t == Variant::VECTOR3_ARRAY && DVector<Vector3>(p_value).size() == p_len;
		case VisualServer::ARRAY_TANGENT:
			// Four numbers per vertex, so 3 vertices need 12.
			return t == Variant::REAL_ARRAY && DVector<real_t>(p_value).size() == p_len * 4;
		case VisualServer::ARRAY_COLOR:
			return t == Variant::COLOR_ARRAY && DVector<Color>(p_value).size() == p_len;
		case VisualServer::ARRAY_TEX_UV:
		case VisualServer::ARRAY_TEX_UV2:
			// Texture coordinates may come as 2D or 3D vectors; the length is taken after
			// conversion to Vector2, one entry per vertex.
			return (t == Variant::VECTOR2_ARRAY || t == Variant::VECTOR3_ARRAY) && DVector<Vector2>(p_value).size() == p_len;
		case VisualServer::ARRAY_BONES:
		case VisualServer::ARRAY_WEIGHTS:
			return t == Variant::REAL_ARRAY && DVector<real_t>(p_value).size() == p_len * VisualServer::ARRAY_WEIGHTS_SIZE;
		case VisualServer::ARRAY_INDEX: {
			if (t != Variant::INT_ARRAY)
				return false;
			const DVector<int> indices = p_value;
			// An index slot that is filled must hold at least one index; a surface without indices
			// leaves the slot nil instead.
			if (indices.size() == 0)
				return false;
			DVector<int>::Read r = indices.read();
			for (int i = 0; i < indices.size(); i++) {
				// With 3 vertices the indices 0 to 2 pass, and 3 or -1 refuses the whole array.
				if (r[i] < 0 || r[i] >= p_len)
					return false;
			}
			return true;
		}
	}
	// A slot number that no case handles is refused.
	return false;
}

inline TestMeshStorage::MeshRec *TestMeshStorage::_mesh(RID p_mesh) {
	std::map<uint32_t, MeshRec>::iterator it = meshes.find(p_mesh.get_id());
	return it == meshes.end() ? nullptr : &it->second;
}

inline TestMeshStorage::MultiMeshRec *TestMeshStorage::_multimesh(RID p_multimesh) {
	std::map<uint32_t, MultiMeshRec>::iterator it = multimeshes.find(p_multimesh.get_id());
	return it == multimeshes.end() ? nullptr : &it->second;
}

inline TestMeshStorage::Surface *TestMeshStorage::_surface(RID p_mesh, int p_surface) {
	MeshRec *mesh = _mesh(p_mesh);
	CHECK_COND_V(!mesh, nullptr);
	CHECK_INDEX_V(p_surface, (int)mesh->surfaces.size(), nullptr);
	return &mesh->surfaces[p_surface];
}

// The handle does not say which kind it is, so both maps are tried; erasing an absent id does
// nothing. Multimeshes that name a freed mesh keep its RID.
inline void TestMeshStorage::freed(RID p_rid) {
	meshes.erase(p_rid.get_id());
	multimeshes.erase(p_rid.get_id());
}

// Builds the surface in a local and appends it as the last step, so a check that fails part way
// leaves the mesh unchanged.
inline void TestMeshStorage::mesh_add_surface(RID p_mesh, VisualServer::PrimitiveType p_primitive, const Array &p_arrays, const Array &p_morph_arrays, bool p_alpha_sort) {
	MeshRec *mesh = _mesh(p_mesh);
	CHECK_COND(!mesh);
	CHECK_INDEX(p_primitive, VisualServer::PRIMITIVE_MAX);
	CHECK_COND(p_arrays.size() != VisualServer::ARRAY_MAX);

	Surface s;
	s.primitive = p_primitive;
	// Read before the slot loop because every slot's length is checked against it. Refusing zero
	// here also makes the read of r[0] further down valid.
	s.array_len = DVector<Vector3>(p_arrays[VisualServer::ARRAY_VERTEX]).size();
	CHECK_COND(s.array_len == 0);
	for (int i = 0; i < VisualServer::ARRAY_MAX; i++) {
		if (p_arrays[i].get_type() == Variant::NIL)
			continue;
		// Bit i stands for slot i, so a surface with only slots 0 and 1 filled gets format 3. Nil
		// slots are skipped and leave their bit clear.
		s.format |= 1 << i;
		CHECK_COND(!test_mesh_slot_ok(i, p_arrays[i], s.array_len));
	}
	// Each surface brings one morph entry per target of the mesh, no more and no fewer. This is
	// why the count cannot change once surfaces exist.
	CHECK_COND(mesh->morph_target_count != p_morph_arrays.size());
	// Subtracting one from the bones bit gives a mask of all the lower bits, so only the slots
	// before the bones count for morphs.
	const uint32_t morph_format = s.format & (VisualServer::ARRAY_FORMAT_BONES - 1);
	for (int m = 0; m < p_morph_arrays.size(); m++) {
		CHECK_COND(p_morph_arrays[m].get_type() != Variant::ARRAY);
		const Array morph = p_morph_arrays[m];
		CHECK_COND(morph.size() != VisualServer::ARRAY_MAX);
		uint32_t format = 0;
		for (int i = 0; i < VisualServer::ARRAY_MAX; i++) {
			if (morph[i].get_type() == Variant::NIL)
				continue;
			format |= 1 << i;
			CHECK_COND(!test_mesh_slot_ok(i, morph[i], s.array_len));
		}
		// A morph entry must fill exactly the slots that the base surface fills below the bones:
		// one that omits the normals of a base with normals is refused, and so is one that adds an
		// index array.
		CHECK_COND(format != morph_format);
	}

	if (s.format & VisualServer::ARRAY_FORMAT_INDEX)
		s.index_array_len = DVector<int>(p_arrays[VisualServer::ARRAY_INDEX]).size();
	const DVector<Vector3> vertices = p_arrays[VisualServer::ARRAY_VERTEX];
	DVector<Vector3>::Read r = vertices.read();
	// The box starts at the first vertex with no size. Growing it from a default box would pull
	// the origin in: vertices at x = 1 and x = 3 must give a box from 1 to 3, not from 0 to 3.
	s.aabb = AABB(r[0], Vector3());
	for (int i = 1; i < s.array_len; i++)
		s.aabb.expand_to(r[i]);
	// Copies of the outer arrays: a caller reusing its Array changes
	// nothing here.
	s.arrays.resize(VisualServer::ARRAY_MAX);
	for (int i = 0; i < VisualServer::ARRAY_MAX; i++)
		s.arrays[i] = p_arrays[i];
	for (int m = 0; m < p_morph_arrays.size(); m++)
		s.morph_arrays.push_back(p_morph_arrays[m]);
	mesh->surfaces.push_back(s);
}

inline Array TestMeshStorage::mesh_get_surface_arrays(RID p_mesh, int p_surface) {
	Surface *s = _surface(p_mesh, p_surface);
	return s ? s->arrays : Array();
}

inline Array TestMeshStorage::mesh_get_surface_morph_arrays(RID p_mesh, int p_surface) {
	Surface *s = _surface(p_mesh, p_surface);
	return s ? s->morph_arrays : Array();
}

inline void TestMeshStorage::mesh_set_morph_target_count(RID p_mesh, int p_count) {
	MeshRec *mesh = _mesh(p_mesh);
	CHECK_COND(!mesh);
	// The stored surfaces were checked against the old count, so a change is refused until they
	// have all been removed.
	CHECK_COND(mesh->surfaces.size() != 0);
	mesh->morph_target_count = p_count;
}

inline int TestMeshStorage::mesh_get_morph_target_count(RID p_mesh) {
	MeshRec *mesh = _mesh(p_mesh);
	// -1 tells an unknown handle apart from a mesh without morph targets, which gives 0.
	CHECK_COND_V(!mesh, -1);
	return mesh->morph_target_count;
}

inline void TestMeshStorage::mesh_set_morph_target_mode(RID p_mesh, VisualServer::MorphTargetMode p_mode) {
	CHECK_INDEX(p_mode, 2);
	MeshRec *mesh = _mesh(p_mesh);
	CHECK_COND(!mesh);
	mesh->morph_mode = p_mode;
}

inline VisualServer::MorphTargetMode TestMeshStorage::mesh_get_morph_target_mode(RID p_mesh) {
	MeshRec *mesh = _mesh(p_mesh);
	CHECK_COND_V(!mesh, VisualServer::MORPH_MODE_NORMALIZED);
	return mesh->morph_mode;
}

inline void TestMeshStorage::mesh_surface_set_material(RID p_mesh, int p_surface, RID p_material) {
	Surface *s = _surface(p_mesh, p_surface);
	if (s)
		s->material = p_material;
}

inline RID TestMeshStorage::mesh_surface_get_material(RID p_mesh, int p_surface) {
	Surface *s = _surface(p_mesh, p_surface);
	return s ? s->material : RID();
}

inline int TestMeshStorage::mesh_surface_get_array_len(RID p_mesh, int p_surface) {
	Surface *s = _surface(p_mesh, p_surface);
	// An accepted surface has at least one vertex, so -1 can only mean that the mesh or the
	// surface was not found.
	return s ? s->array_len : -1;
}

inline int TestMeshStorage::mesh_surface_get_array_index_len(RID p_mesh, int p_surface) {
	Surface *s = _surface(p_mesh, p_surface);
	// Here 0 is a normal answer and means a surface without indices; -1 means that the surface was
	// not found.
	return s ? s->index_array_len : -1;
}

inline uint32_t TestMeshStorage::mesh_surface_get_format(RID p_mesh, int p_surface) {
	Surface *s = _surface(p_mesh, p_surface);
	return s ? s->format : 0;
}

inline VisualServer::PrimitiveType TestMeshStorage::mesh_surface_get_primitive_type(RID p_mesh, int p_surface) {
	Surface *s = _surface(p_mesh, p_surface);
	return s ? s->primitive : VisualServer::PRIMITIVE_POINTS;
}

inline void TestMeshStorage::mesh_remove_surface(RID p_mesh, int p_surface) {
	MeshRec *mesh = _mesh(p_mesh);
	CHECK_COND(!mesh);
	CHECK_INDEX(p_surface, (int)mesh->surfaces.size());
	// Later surfaces move down by one: after removing surface 0 of three, the former 1 and 2 are
	// reached as 0 and 1, with their materials.
	mesh->surfaces.erase(mesh->surfaces.begin() + p_surface);
}

inline int TestMeshStorage::mesh_get_surface_count(RID p_mesh) {
	MeshRec *mesh = _mesh(p_mesh);
	CHECK_COND_V(!mesh, -1);
	return (int)mesh->surfaces.size();
}

inline AABB TestMeshStorage::mesh_get_aabb(RID p_mesh) {
	MeshRec *mesh = _mesh(p_mesh);
	CHECK_COND_V(!mesh, AABB());
	// A custom box replaces the computed one entirely; it is not merged with the surfaces. Setting
	// a default AABB switches back to the computed box.
	if (mesh->custom_aabb != AABB())
		return mesh->custom_aabb;
	AABB box;
	for (size_t i = 0; i < mesh->surfaces.size(); i++) {
		// The first surface's box is taken over as it is, since merging it into a default box
		// would stretch the result to the origin. A mesh without surfaces gives the default box.
		if (i == 0)
			box = mesh->surfaces[i].aabb;
		else
			box.merge_with(mesh->surfaces[i].aabb);
	}
	return box;
}

inline void TestMeshStorage::mesh_set_custom_aabb(RID p_mesh, const AABB &p_aabb) {
	MeshRec *mesh = _mesh(p_mesh);
	CHECK_COND(!mesh);
	mesh->custom_aabb = p_aabb;
}

inline AABB TestMeshStorage::mesh_get_custom_aabb(RID p_mesh) {
	MeshRec *mesh = _mesh(p_mesh);
	CHECK_COND_V(!mesh, AABB());
	return mesh->custom_aabb;
}

inline void TestMeshStorage::multimesh_set_instance_count(RID p_multimesh, int p_count) {
	MultiMeshRec *mm = _multimesh(p_multimesh);
	CHECK_COND(!mm);
	// Exactly MAX_INSTANCES, 1048576, is still accepted, and 0 empties the multimesh.
	CHECK_COND(p_count < 0 || p_count > MAX_INSTANCES);
	// Existing instances below the new count keep their transform and colour, and added ones get
	// the defaults of Instance. Shrinking discards the tail, so growing again does not bring the
	// old values back.
	mm->instances.resize(p_count);
}

inline int TestMeshStorage::multimesh_get_instance_count(RID p_multimesh) {
	MultiMeshRec *mm = _multimesh(p_multimesh);
	CHECK_COND_V(!mm, -1);
	return (int)mm->instances.size();
}

inline void TestMeshStorage::multimesh_set_mesh(RID p_multimesh, RID p_mesh) {
	MultiMeshRec *mm = _multimesh(p_multimesh);
	CHECK_COND(!mm);
	// The handle is stored without a look-up in meshes, so it may name a mesh that has no record
	// here.
	mm->mesh = p_mesh;
}

inline RID TestMeshStorage::multimesh_get_mesh(RID p_multimesh) {
	MultiMeshRec *mm = _multimesh(p_multimesh);
	CHECK_COND_V(!mm, RID());
	return mm->mesh;
}

inline void TestMeshStorage::multimesh_set_aabb(RID p_multimesh, const AABB &p_aabb) {
	MultiMeshRec *mm = _multimesh(p_multimesh);
	CHECK_COND(!mm);
	// The box is whatever the caller sets; it is not derived from the mesh or the instance
	// transforms.
	mm->aabb = p_aabb;
}

inline AABB TestMeshStorage::multimesh_get_aabb(RID p_multimesh) {
	MultiMeshRec *mm = _multimesh(p_multimesh);
	CHECK_COND_V(!mm, AABB());
	return mm->aabb;
}

inline void TestMeshStorage::multimesh_instance_set_transform(RID p_multimesh, int p_index, const Transform &p_transform) {
	MultiMeshRec *mm = _multimesh(p_multimesh);
	CHECK_COND(!mm);
	CHECK_INDEX(p_index, (int)mm->instances.size());
	mm->instances[p_index].transform = p_transform;
}

inline Transform TestMeshStorage::multimesh_instance_get_transform(RID p_multimesh, int p_index) {
	MultiMeshRec *mm = _multimesh(p_multimesh);
	CHECK_COND_V(!mm, Transform());
	CHECK_INDEX_V(p_index, (int)mm->instances.size(), Transform());
	return mm->instances[p_index].transform;
}

inline void TestMeshStorage::multimesh_instance_set_color(RID p_multimesh, int p_index, const Color &p_color) {
	MultiMeshRec *mm = _multimesh(p_multimesh);
	CHECK_COND(!mm);
	CHECK_INDEX(p_index, (int)mm->instances.size());
	const float channels[4] = { p_color.r, p_color.g, p_color.b, p_color.a };
	for (int i = 0; i < 4; i++) {
		const float v = channels[i] * 255.0f;
		// The fraction is cut off, not rounded: 0.5 becomes 127.5 and is stored as 127. Values
		// above 1 become 255. The test is written as !(v > 0) so that a NaN, for which every
		// comparison is false, also ends as 0 and never reaches the cast.
		mm->instances[p_index].color[i] = !(v > 0) ? 0 : (v >= 255 ? 255 : (uint8_t)v);
	}
}

inline void TestMeshStorage::multimesh_instances_set(RID p_multimesh, int p_first, const Transform *p_transforms, int p_count, const Color &p_color) {
	MultiMeshRec *mm = _multimesh(p_multimesh);
	// What the setters one by one would refuse, they refuse, with their reports.
	if (!mm || p_count <= 0 || p_first < 0 || p_first > (int)mm->instances.size() - p_count) {
		for (int i = 0; i < p_count; i++) {
			multimesh_instance_set_transform(p_multimesh, p_first + i, p_transforms[i]);
			multimesh_instance_set_color(p_multimesh, p_first + i, p_color);
		}
		return;
	}
	// The colour's bytes once, as the setter makes them.
	multimesh_instance_set_color(p_multimesh, p_first, p_color);
	// The pointer starts at p_first, so instances[0] is the instance whose colour was just
	// converted, and the loop copies its four bytes to the rest of the range.
	Instance *instances = mm->instances.data() + p_first;
	for (int i = 0; i < p_count; i++) {
		instances[i].transform = p_transforms[i];
		memcpy(instances[i].color, instances[0].color, sizeof(instances[0].color));
	}
}

inline Color TestMeshStorage::multimesh_instance_get_color(RID p_multimesh, int p_index) {
	MultiMeshRec *mm = _multimesh(p_multimesh);
	CHECK_COND_V(!mm, Color());
	CHECK_INDEX_V(p_index, (int)mm->instances.size(), Color());
	const uint8_t *c = mm->instances[p_index].color;
	// Gives back the stored bytes, not the colour that was set: 0.5 was kept as 127 and returns as
	// about 0.498. Tests need a tolerance except for values such as 0 and 1.
	return Color(c[0] / 255.0, c[1] / 255.0, c[2] / 255.0, c[3] / 255.0);
}

inline void TestMeshStorage::multimesh_set_visible_instances(RID p_multimesh, int p_visible) {
	MultiMeshRec *mm = _multimesh(p_multimesh);
	CHECK_COND(!mm);
	// Stored as given, with no check against the instance count; a new record holds -1.
	mm->visible = p_visible;
}

inline int TestMeshStorage::multimesh_get_visible_instances(RID p_multimesh) {
	MultiMeshRec *mm = _multimesh(p_multimesh);
	CHECK_COND_V(!mm, -1);
	return mm->visible;
}
