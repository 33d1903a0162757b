#ifndef ORVANE_SCENE_RESOURCES_MESH_H
#define ORVANE_SCENE_RESOURCES_MESH_H

// Mesh: surfaces of geometry, each an array list with a primitive type and a
// material.
// FIXME: stand-in until the mesh resources land. It keeps the surfaces it is
// given (no visual-server mesh yet), which is what the debug meshes of the
// collision shapes need; the real Mesh replaces this file.

#include "core/array.h"
#include "core/resource.h"
#include "scene/resources/material.h"

class Mesh : public Resource {
	OV_CLASS(Mesh, Resource);

public:
	// The slots of a surface's array list.
	enum ArrayType {
		ARRAY_VERTEX = 0,
		ARRAY_NORMAL = 1,
		ARRAY_TANGENT = 2,
		ARRAY_COLOR = 3,
		ARRAY_TEX_UV = 4,
		ARRAY_TEX_UV2 = 5,
		ARRAY_BONES = 6,
		ARRAY_WEIGHTS = 7,
		ARRAY_INDEX = 8,
		ARRAY_MAX = 9
	};

	enum PrimitiveType {
		PRIMITIVE_POINTS = 0,
		PRIMITIVE_LINES = 1,
		PRIMITIVE_LINE_STRIP = 2,
		PRIMITIVE_LINE_LOOP = 3,
		PRIMITIVE_TRIANGLES = 4,
		PRIMITIVE_TRIANGLE_STRIP = 5,
		PRIMITIVE_TRIANGLE_FAN = 6,
	};

private:
	struct Surface {
		PrimitiveType primitive = PRIMITIVE_POINTS;
		Array arrays;
		Ref<Material> material;
	};
	Vector<Surface> surfaces;

public:
	// Appends a surface; p_arrays must hold ARRAY_MAX entries.
	void add_surface(PrimitiveType p_primitive, const Array &p_arrays, const Array &p_blend_shapes = Array(),
	                 bool p_alphasort = false) {
		CHECK_COND(p_arrays.size() != ARRAY_MAX);
		Surface s;
		s.primitive = p_primitive;
		s.arrays = p_arrays;
		surfaces.push_back(s);
	}
	void surface_set_material(int p_idx, const Ref<Material> &p_material) {
		CHECK_INDEX(p_idx, surfaces.size());
		surfaces[p_idx].material = p_material;
	}
	int get_surface_count() const { return surfaces.size(); }
	PrimitiveType surface_get_primitive_type(int p_idx) const {
		CHECK_INDEX_V(p_idx, surfaces.size(), PRIMITIVE_POINTS);
		return surfaces[p_idx].primitive;
	}
	Array surface_get_arrays(int p_idx) const {
		CHECK_INDEX_V(p_idx, surfaces.size(), Array());
		return surfaces[p_idx].arrays;
	}
	Ref<Material> surface_get_material(int p_idx) const {
		CHECK_INDEX_V(p_idx, surfaces.size(), Ref<Material>());
		return surfaces[p_idx].material;
	}
};

#endif // ORVANE_SCENE_RESOURCES_MESH_H
