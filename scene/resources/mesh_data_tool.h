#ifndef ORVANE_SCENE_RESOURCES_MESH_DATA_TOOL_H
#define ORVANE_SCENE_RESOURCES_MESH_DATA_TOOL_H

// MeshDataTool: one triangle surface of a mesh as an editable model of
// vertices, edges and faces with adjacency, and a free value on each.
//
// After create_from_surface: faces follow the index list, three entries
// each (0, 1, 2, ... without one); every unordered vertex pair on a face
// side has exactly one edge, numbered by first appearance; an edge lists
// its faces once per use; a vertex lists each face once per corner, and
// only the edges that leave it in its faces' winding (corner k to k + 1),
// so on an open border it does not list the border edge that arrives at
// it. A surface whose indices or attribute arrays do not fit its vertices
// is refused whole.

#include "scene/resources/mesh.h"

class MeshDataTool : public Reference {
	OV_CLASS(MeshDataTool, Reference);

	struct Vertex {
		Vector3 vertex;
		Color color = Color(0, 0, 0, 1);
		Vector3 normal;
		Plane tangent; // normal x, y, z and the sign in d
		Vector2 uv;
		Vector2 uv2;
		Vector<int> bones;
		Vector<float> weights;
		Vector<int> edges;
		Vector<int> faces;
		Variant meta;
	};

	struct Edge {
		int vertex[2]; // the lower index first
		Vector<int> faces;
		Variant meta;
	};

	struct Face {
		int v[3];
		int edges[3]; // edge k joins v[k] and v[(k + 1) % 3]
		Variant meta;
	};

	int format = 0;
	Vector<Vertex> vertices;
	Vector<Edge> edges;
	Vector<Face> faces;
	Ref<Material> material;

protected:
	static void _bind_methods();

public:
	void clear();
	Error create_from_surface(const Ref<Mesh> &p_mesh, int p_surface);
	Error commit_to_surface(const Ref<Mesh> &p_mesh);

	int get_format() const { return format; }
	int get_vertex_count() const { return vertices.size(); }
	int get_edge_count() const { return edges.size(); }
	int get_face_count() const { return faces.size(); }

	void set_vertex(int p_idx, const Vector3 &p_vertex);
	Vector3 get_vertex(int p_idx) const;
	void set_vertex_normal(int p_idx, const Vector3 &p_normal);
	Vector3 get_vertex_normal(int p_idx) const;
	void set_vertex_tangent(int p_idx, const Plane &p_tangent);
	Plane get_vertex_tangent(int p_idx) const;
	void set_vertex_uv(int p_idx, const Vector2 &p_uv);
	Vector2 get_vertex_uv(int p_idx) const;
	void set_vertex_uv2(int p_idx, const Vector2 &p_uv2);
	Vector2 get_vertex_uv2(int p_idx) const;
	void set_vertex_color(int p_idx, const Color &p_color);
	Color get_vertex_color(int p_idx) const;
	void set_vertex_bones(int p_idx, const Vector<int> &p_bones);
	Vector<int> get_vertex_bones(int p_idx) const;
	void set_vertex_weights(int p_idx, const Vector<float> &p_weights);
	Vector<float> get_vertex_weights(int p_idx) const;
	void set_vertex_meta(int p_idx, const Variant &p_meta);
	Variant get_vertex_meta(int p_idx) const;
	Vector<int> get_vertex_edges(int p_idx) const;
	Vector<int> get_vertex_faces(int p_idx) const;

	int get_edge_vertex(int p_edge, int p_vertex) const;
	Vector<int> get_edge_faces(int p_edge) const;
	void set_edge_meta(int p_idx, const Variant &p_meta);
	Variant get_edge_meta(int p_idx) const;

	int get_face_vertex(int p_face, int p_vertex) const;
	int get_face_edge(int p_face, int p_vertex) const;
	void set_face_meta(int p_face, const Variant &p_meta);
	Variant get_face_meta(int p_face) const;
	Vector3 get_face_normal(int p_face) const;

	void set_material(const Ref<Material> &p_material) { material = p_material; }
	Ref<Material> get_material() const { return material; }

	MeshDataTool() { clear(); }
};

#endif // ORVANE_SCENE_RESOURCES_MESH_DATA_TOOL_H
