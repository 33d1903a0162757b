#ifndef ORVANE_SCENE_RESOURCES_MESH_H
#define ORVANE_SCENE_RESOURCES_MESH_H

// Mesh: an ordered list of surfaces held by one visual-server mesh, plus the
// mesh's morph targets and a custom bounding box.
//
// A surface travels as a surface array: an Array of ARRAY_MAX (9) slots,
// nil where absent, in slot order
//
//   0 vertex  Vector3Array           required, non-empty; its length is the
//                                    surface's vertex count n
//   1 normal  Vector3Array (n)       5 uv2     Vector2Array (n)
//   2 tangent RealArray (4n: x, y,   6 bones   RealArray (4n, whole numbers)
//             z, binormal sign)      7 weights RealArray (4n)
//   3 color   ColorArray (n)         8 index   IntArray, every entry in 0..n-1
//   4 uv      Vector2Array (n)
//
// and its format is bit (1 << slot) for every present slot. With morph
// targets, each surface carries one morph array per target, laid out like a
// surface array and holding exactly the surface's slots below ARRAY_BONES.
//
// Invariant: record i of `surfaces` is surface i of the visual-server mesh.
// A surface is recorded only after the server's surface count grew by one,
// so a surface the server refused leaves no record behind; primitive type,
// format, arrays and counts are read back from the server on demand and
// never kept here.
//
// The saved form is "surfaces/<i>" dictionaries ({primitive, arrays,
// morph_arrays, alphasort[, material][, name]}), loaded strictly in order,
// after "morph_target/names" and "morph_target/mode" when there are morph
// targets, and "custom_aabb/custom_aabb" last.

#include "core/array.h"
#include "core/math/geometry.h"
#include "core/math/triangle_mesh.h"
#include "core/resource.h"
#include "scene/resources/material.h"
#include "servers/visual_server.h"

class Shape;

class Mesh : public Resource {
	OV_CLASS(Mesh, Resource);

public:
	enum {
		NO_INDEX_ARRAY = VisualServer::NO_INDEX_ARRAY,
		ARRAY_WEIGHTS_SIZE = VisualServer::ARRAY_WEIGHTS_SIZE,
	};

	enum ArrayType {
		ARRAY_VERTEX = VisualServer::ARRAY_VERTEX,
		ARRAY_NORMAL = VisualServer::ARRAY_NORMAL,
		ARRAY_TANGENT = VisualServer::ARRAY_TANGENT,
		ARRAY_COLOR = VisualServer::ARRAY_COLOR,
		ARRAY_TEX_UV = VisualServer::ARRAY_TEX_UV,
		ARRAY_TEX_UV2 = VisualServer::ARRAY_TEX_UV2,
		ARRAY_BONES = VisualServer::ARRAY_BONES,
		ARRAY_WEIGHTS = VisualServer::ARRAY_WEIGHTS,
		ARRAY_INDEX = VisualServer::ARRAY_INDEX,
		ARRAY_MAX = VisualServer::ARRAY_MAX,
	};

	enum ArrayFormat {
		ARRAY_FORMAT_VERTEX = 1 << ARRAY_VERTEX,
		ARRAY_FORMAT_NORMAL = 1 << ARRAY_NORMAL,
		ARRAY_FORMAT_TANGENT = 1 << ARRAY_TANGENT,
		ARRAY_FORMAT_COLOR = 1 << ARRAY_COLOR,
		ARRAY_FORMAT_TEX_UV = 1 << ARRAY_TEX_UV,
		ARRAY_FORMAT_TEX_UV2 = 1 << ARRAY_TEX_UV2,
		ARRAY_FORMAT_BONES = 1 << ARRAY_BONES,
		ARRAY_FORMAT_WEIGHTS = 1 << ARRAY_WEIGHTS,
		ARRAY_FORMAT_INDEX = 1 << ARRAY_INDEX,
	};

	enum PrimitiveType : int {
		PRIMITIVE_POINTS = VisualServer::PRIMITIVE_POINTS,
		PRIMITIVE_LINES = VisualServer::PRIMITIVE_LINES,
		PRIMITIVE_LINE_STRIP = VisualServer::PRIMITIVE_LINE_STRIP,
		PRIMITIVE_LINE_LOOP = VisualServer::PRIMITIVE_LINE_LOOP,
		PRIMITIVE_TRIANGLES = VisualServer::PRIMITIVE_TRIANGLES,
		PRIMITIVE_TRIANGLE_STRIP = VisualServer::PRIMITIVE_TRIANGLE_STRIP,
		PRIMITIVE_TRIANGLE_FAN = VisualServer::PRIMITIVE_TRIANGLE_FAN,
	};

	enum MorphTargetMode : int {
		MORPH_MODE_NORMALIZED = VisualServer::MORPH_MODE_NORMALIZED,
		MORPH_MODE_RELATIVE = VisualServer::MORPH_MODE_RELATIVE,
	};

private:
	struct Surface {
		String name;
		AABB aabb;
		bool alphasort = false;
		Ref<Material> material;
	};
	Vector<Surface> surfaces;
	RID mesh;
	AABB aabb;
	MorphTargetMode morph_target_mode = MORPH_MODE_RELATIVE;
	Vector<StringName> morph_targets;
	AABB custom_aabb;
	// Built by the face queries of a const mesh, dropped when surfaces change.
	mutable Ref<TriangleMesh> triangle_mesh;

	void _recompute_aabb();
	bool _add_surface_record(const AABB &p_aabb, bool p_alphasort);

protected:
	bool _set(const StringName &p_name, const Variant &p_value);
	bool _get(const StringName &p_name, Variant &r_ret) const;
	void _get_property_list(List<PropertyInfo> *p_list) const;
	static void _bind_methods();

public:
	static void register_custom_data_to_otdb();
	String get_base_extension() const override { return "msh"; }
	RID get_rid() const override { return mesh; }

	void add_morph_target(const StringName &p_name);
	int get_morph_target_count() const { return morph_targets.size(); }
	StringName get_morph_target_name(int p_index) const;
	void clear_morph_targets();
	void set_morph_target_mode(MorphTargetMode p_mode);
	MorphTargetMode get_morph_target_mode() const { return morph_target_mode; }

	// Refused (with a report, nothing added) when the slot count is not
	// ARRAY_MAX, the vertex array is empty, an index lies outside the
	// vertices, or the visual server refuses the arrays.
	void add_surface(PrimitiveType p_primitive, const Array &p_arrays, const Array &p_morph_arrays = Array(), bool p_alphasort = false);
	void add_custom_surface(const Variant &p_data);
	void add_surface_from_mesh_data(const Geometry::MeshData &p_mesh_data);
	int get_surface_count() const { return surfaces.size(); }
	void surface_remove(int p_idx);

	int surface_get_array_len(int p_idx) const;
	int surface_get_array_index_len(int p_idx) const;
	uint32_t surface_get_format(int p_idx) const;
	PrimitiveType surface_get_primitive_type(int p_idx) const;
	Array surface_get_arrays(int p_surface) const;
	virtual Array surface_get_morph_arrays(int p_surface) const;
	void surface_set_material(int p_idx, const Ref<Material> &p_material);
	Ref<Material> surface_get_material(int p_idx) const;
	void surface_set_name(int p_idx, const String &p_name);
	String surface_get_name(int p_idx) const;
	void surface_set_custom_aabb(int p_idx, const AABB &p_aabb);
	bool surface_is_alpha_sorting_enabled(int p_idx) const;

	void set_custom_aabb(const AABB &p_custom);
	AABB get_custom_aabb() const { return custom_aabb; }
	AABB get_aabb() const { return aabb; }

	void center_geometry() {}
	// Rebuilds the tangents of every surface. A mesh with morph targets is
	// refused: its surfaces cannot be committed back with their morph arrays.
	void regen_normalmaps();

	// Shape and outline builders (read-only; each call makes a new object).
	Ref<TriangleMesh> generate_triangle_mesh() const;
	DVector<Face3> get_faces() const;
	Ref<Shape> create_trimesh_shape() const;
	Ref<Shape> create_convex_shape() const;
	Ref<Mesh> create_outline(float p_margin) const;

	Mesh();
	~Mesh();
};


#endif // ORVANE_SCENE_RESOURCES_MESH_H
