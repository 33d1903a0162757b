#ifndef ORVANE_SCENE_RESOURCES_SURFACE_TOOL_H
#define ORVANE_SCENE_RESOURCES_SURFACE_TOOL_H

// SurfaceTool: builds one mesh surface vertex by vertex. The caller sets the
// current attributes, then adds a vertex, which takes a copy of all of
// them; the attributes given before the first vertex fix the surface's
// format. The content can be merged into an index list (`index`), expanded
// again (`deindex`), given normals and tangents, loaded from a mesh
// surface, and committed as a new surface of a mesh.
//
// Vertices sit in one array in order (the index list points into it), and
// a vertex record keeps its bone indices and weights inline, so building,
// indexing and committing allocate per array, never per vertex.
//
// Vertex identity, for `index` and the smoothing of `generate_normals`: two
// records are equal when position, uv, uv2, normal, binormal, colour, bones
// and weights compare equal as floats (so 0 equals -0, NaN equals nothing);
// the tangent is left out. The hash is djb2 over the record's raw bytes in
// the order position, normal, binormal, tangent, uv, uv2, colour, bones,
// weights, so it covers the tangent and tells 0 from -0: records that differ
// only there are kept apart.

#include "scene/resources/mesh.h"

class SurfaceTool : public Reference {
	OV_CLASS(SurfaceTool, Reference);
	// The grid map's bake shades the vertices it has just appended.
	friend class GridMap;

public:
	// Up to four entries held inline; a vertex has four or none.
	template <class T>
	struct List4 {
		int count = 0;
		T data[4] = {};
		int size() const { return count; }
		T operator[](int p_index) const { return data[p_index]; }
		void set(const T *p_values) {
			count = 4;
			for (int i = 0; i < 4; i++)
				data[i] = p_values[i];
		}
		bool operator==(const List4 &p_other) const;
	};

	struct Vertex {
		// Hashed in this order, 80 bytes without padding.
		Vector3 vertex;
		Vector3 normal;
		Vector3 binormal;
		Vector3 tangent;
		Vector2 uv;
		Vector2 uv2;
		Color color = Color(0, 0, 0, 1);
		List4<int> bones;
		List4<float> weights;

		bool operator==(const Vertex &p_b) const;
	};

	struct VertexHasher {
		static uint32_t hash(const Vertex &p_vertex);
	};

private:
	bool begun = false;
	bool first = false;
	Mesh::PrimitiveType primitive = Mesh::PRIMITIVE_LINES;
	uint32_t format = 0;
	Ref<Material> material;
	Vector<Vertex> vertices;
	Vector<int> index_array;
	Map<int, bool> smooth_group_starts;

	Color current_color = Color(0, 0, 0, 1);
	Vector3 current_normal;
	Vector2 current_uv;
	Vector2 current_uv2;
	List4<int> current_bones;
	List4<float> current_weights;
	Plane current_tangent;

	// Expands the index list; false (with a report, nothing changed) when an
	// index lies outside the vertices.
	bool _deindex();
	// The vertices, index list and format of surface p_surface of p_mesh.
	// An attribute array shorter than the vertices is reported and left
	// out; an index outside the vertices, or a bad surface, loads nothing.
	static void _create_list(const Ref<Mesh> &p_existing, int p_surface, Vector<Vertex> &r_vertices, Vector<int> &r_index, uint32_t &r_format);

	// The tangent generator's callbacks; the user data is the vertex array.
	static int mikktGetNumFaces(const struct SMikkTSpaceContext *pContext);
	static int mikktGetNumVerticesOfFace(const struct SMikkTSpaceContext *pContext, const int iFace);
	static void mikktGetPosition(const struct SMikkTSpaceContext *pContext, float fvPosOut[], const int iFace, const int iVert);
	static void mikktGetNormal(const struct SMikkTSpaceContext *pContext, float fvNormOut[], const int iFace, const int iVert);
	static void mikktGetTexCoord(const struct SMikkTSpaceContext *pContext, float fvTexcOut[], const int iFace, const int iVert);
	static void mikktSetTSpaceBasic(const struct SMikkTSpaceContext *pContext, const float fvTangent[], const float fSign, const int iFace, const int iVert);

protected:
	static void _bind_methods();

public:
	void begin(Mesh::PrimitiveType p_primitive);
	void add_vertex(const Vector3 &p_vertex);
	void add_color(Color p_color);
	void add_normal(const Vector3 &p_normal);
	void add_tangent(const Plane &p_tangent);
	void add_uv(const Vector2 &p_uv);
	void add_uv2(const Vector2 &p_uv2);
	void add_bones(const Vector<int> &p_bones);
	void add_weights(const Vector<float> &p_weights);
	void add_smooth_group(bool p_smooth);
	void add_index(int p_index);

	void set_material(const Ref<Material> &p_material) { material = p_material; }

	void index();
	void deindex();
	void generate_normals();
	void generate_tangents();

	Ref<Mesh> commit(const Ref<Mesh> &p_existing = Ref<Mesh>());
	void clear();

	void create_from(const Ref<Mesh> &p_existing, int p_surface);
	void append_from(const Ref<Mesh> &p_existing, int p_surface, const Transform &p_xform);

	// Read access for engine code and tests.
	const Vector<Vertex> &get_vertex_array() const { return vertices; }
	const Vector<int> &get_index_array() const { return index_array; }
	uint32_t get_format() const { return format; }
	Mesh::PrimitiveType get_primitive() const { return primitive; }
	Ref<Material> get_material() const { return material; }

	SurfaceTool() {}
};

#endif // ORVANE_SCENE_RESOURCES_SURFACE_TOOL_H
