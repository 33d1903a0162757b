// MeshDataTool: the vertex, edge and face model of a triangle surface, edits
// committed back and read again, and the surfaces it refuses.

#include "tests/scene/resources/mesh_test_fixture.h"

namespace {

// Builds small triangle surfaces, loads them into a MeshDataTool with create_from_surface and
// checks the vertices, edges and faces it works out. Edits reach the mesh through
// commit_to_surface, which adds a surface instead of replacing the one that was read, so the edit
// test reads surface 1 back with a second tool. The refusal test loads a good surface first, so
// that its counts show whether a failed load disturbed the tool. ErrorCapture gathers the errors
// of calls that are expected to fail.
typedef MeshTest MeshDataToolTest;

// Copies into a std::vector so that one EXPECT_EQ can compare a whole list, order included.
std::vector<int> ints(const Vector<int> &p_values) {
	std::vector<int> out;
	for (int i = 0; i < p_values.size(); i++)
		out.push_back(p_values[i]);
	return out;
}

// A unit square at z = 0, split along the side between corners 1 and 2. The faces run that side in
// opposite directions, 1 to 2 and then 2 to 1, so the tool must match sides whatever their
// direction.
Ref<Mesh> two_triangles() {
	Ref<Mesh> m = memnew(Mesh);
	Array a = surface_arrays({ Vector3(0, 0, 0), Vector3(1, 0, 0), Vector3(0, 1, 0), Vector3(1, 1, 0) }, { 0, 1, 2, 2, 1, 3 });
	// Four bones and four weights per vertex. The 1.9 is the first bone of vertex 0 and tests the
	// conversion to int.
	a[Mesh::ARRAY_BONES] = dvec<real_t>({ 1.9f, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3 });
	a[Mesh::ARRAY_WEIGHTS] = dvec<real_t>({ 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0 });
	m->add_surface(Mesh::PRIMITIVE_TRIANGLES, a);
	return m;
}

TEST_F(MeshDataToolTest, AdjacencyOfTwoTrianglesSharingASide) {
	Ref<Mesh> m = two_triangles();
	Ref<FixedMaterial> mat = memnew(FixedMaterial);
	m->surface_set_material(0, mat);
	Ref<MeshDataTool> t = memnew(MeshDataTool);
	ASSERT_EQ(t->create_from_surface(m, 0), OK);
	EXPECT_EQ(t->get_vertex_count(), 4);
	EXPECT_EQ(t->get_face_count(), 2);
	ASSERT_EQ(t->get_edge_count(), 5);
	// Edges are numbered as the faces first meet them, lower vertex first. Face 0 gives 0-1, 1-2
	// and 0-2; face 1 starts with 2-1, already edge 1, and adds 1-3 and 2-3. Six sides less the
	// shared one make five.
	const int edges[5][2] = { { 0, 1 }, { 1, 2 }, { 0, 2 }, { 1, 3 }, { 2, 3 } };
	for (int e = 0; e < 5; e++) {
		EXPECT_EQ(t->get_edge_vertex(e, 0), edges[e][0]) << e;
		EXPECT_EQ(t->get_edge_vertex(e, 1), edges[e][1]) << e;
	}
	EXPECT_EQ(t->get_face_edge(1, 0), 1);
	EXPECT_EQ(ints(t->get_edge_faces(1)), (std::vector<int>{ 0, 1 }));
	// The expected list has one edge per face, the side that starts at the vertex. Vertex 2 starts
	// 2-0 (edge 2) in face 0 and 2-1 (edge 1) in face 1.
	EXPECT_EQ(ints(t->get_vertex_edges(2)), (std::vector<int>{ 2, 1 }));
	EXPECT_EQ(ints(t->get_vertex_edges(0)), (std::vector<int>{ 0 }));
	EXPECT_EQ(ints(t->get_vertex_faces(1)), (std::vector<int>{ 0, 1 }));
	EXPECT_EQ(t->get_face_vertex(1, 2), 3);
	// Corners 0, 1, 2 run counterclockwise seen from +z, and the normal points the other way: the
	// front is the side from which they run clockwise.
	EXPECT_EQ(t->get_face_normal(0), Vector3(0, 0, -1));
	EXPECT_EQ(ints(t->get_vertex_bones(0)), (std::vector<int>{ 1, 0, 0, 0 })); // 1.9 truncates
	// Bones that are no number an int holds turn as a script's reals do:
	// saturated, NaN to 0.
	Ref<Mesh> odd = two_triangles();
	Array odd_arrays = odd->surface_get_arrays(0);
	// The first four values belong to vertex 0 and the next four to vertex 1. 3e9 is above the int
	// range, and -2.5 loses its fraction toward zero, giving -2.
	odd_arrays[Mesh::ARRAY_BONES] = dvec<real_t>({ INFINITY, -INFINITY, NAN, -2.5f, 3e9f, 0, 0, 0, 2, 2, 2, 2, 3, 3, 3, 3 });
	odd->add_surface(Mesh::PRIMITIVE_TRIANGLES, odd_arrays);
	Ref<MeshDataTool> odd_tool = memnew(MeshDataTool);
	ASSERT_EQ(odd_tool->create_from_surface(odd, 1), OK);
	EXPECT_EQ(ints(odd_tool->get_vertex_bones(0)), (std::vector<int>{ 2147483647, -2147483647 - 1, 0, -2 }));
	EXPECT_EQ(ints(odd_tool->get_vertex_bones(1)), (std::vector<int>{ 2147483647, 0, 0, 0 }));
	// The surface has no colours, so the tool answers opaque black while the format flag stays
	// clear.
	EXPECT_EQ(t->get_vertex_color(0), Color(0, 0, 0, 1));
	EXPECT_FALSE(t->get_format() & Mesh::ARRAY_FORMAT_COLOR);
	EXPECT_EQ(t->get_material(), Ref<Material>(mat));

	ErrorCapture errors;
	// Each bad index below gives one error and a neutral result: -1, a zero vector or a NIL
	// Variant. Index 4 is the first past the four vertices, and face 2 the first past the two
	// faces.
	EXPECT_EQ(t->get_edge_vertex(0, 2), -1);
	EXPECT_EQ(t->get_face_edge(0, 3), -1);
	EXPECT_EQ(t->get_vertex(4), Vector3());
	EXPECT_EQ(t->get_vertex_meta(-1).get_type(), Variant::NIL);
	EXPECT_EQ(t->get_face_normal(2), Vector3());
	EXPECT_EQ(errors.texts(), (std::vector<std::string>{ "Index p_vertex out of size (2).", "Index p_vertex out of size (3).", "Index p_idx out of size (vertices.size()).",
	                                                     "Index p_idx out of size (vertices.size()).", "Index p_face out of size (faces.size())." }));
}

TEST_F(MeshDataToolTest, EditsCommitBackAndReadAgain) {
	Ref<Mesh> m = two_triangles();
	Ref<MeshDataTool> t = memnew(MeshDataTool);
	ASSERT_EQ(t->create_from_surface(m, 0), OK);
	t->set_vertex(3, Vector3(2, 2, 0));
	t->set_vertex_color(1, Color(1, 0, 0));
	t->set_vertex_normal(0, Vector3(0, 0, 1));
	t->set_vertex_uv(2, Vector2(0.5, 0.5));
	t->set_vertex_tangent(0, Plane(1, 0, 0, -1));
	// The tool keeps all six weights as given; the cut to four per vertex shows in the committed
	// array, 4 * 4 = 16 values.
	Vector<float> six;
	for (int i = 0; i < 6; i++)
		six.push_back(0.5f);
	t->set_vertex_weights(1, six);
	Vector<int> two;
	two.push_back(7);
	two.push_back(8);
	t->set_vertex_bones(2, two);
	t->set_vertex_meta(0, "corner");
	t->set_face_meta(1, 5);
	EXPECT_EQ(t->get_vertex_weights(1).size(), 6);
	EXPECT_EQ(String(t->get_vertex_meta(0)), "corner");
	EXPECT_EQ(int(t->get_face_meta(1)), 5);

	ASSERT_EQ(t->commit_to_surface(m), OK);
	ASSERT_EQ(m->get_surface_count(), 2);
	const Array a = m->surface_get_arrays(1);
	EXPECT_EQ(DVector<Vector3>(a[Mesh::ARRAY_VERTEX])[3], Vector3(2, 2, 0));
	// One coloured vertex is enough for the commit to write colours for all four; the others get
	// the opaque black default.
	EXPECT_EQ(stdvec(DVector<Color>(a[Mesh::ARRAY_COLOR])), (std::vector<Color>{ Color(0, 0, 0, 1), Color(1, 0, 0), Color(0, 0, 0, 1), Color(0, 0, 0, 1) }));
	EXPECT_EQ(stdvec(DVector<int>(a[Mesh::ARRAY_INDEX])), (std::vector<int>{ 0, 1, 2, 2, 1, 3 }));
	const DVector<real_t> w = a[Mesh::ARRAY_WEIGHTS];
	EXPECT_EQ(w.size(), 16); // the first four of six
	// With four bones per vertex, those of vertex 2 start at 2 * 4 = 8.
	const DVector<real_t> b = a[Mesh::ARRAY_BONES];
	// A list of two leaves zeros, not whatever the array held.
	EXPECT_EQ((std::vector<real_t>{ b[8], b[9], b[10], b[11] }), (std::vector<real_t>{ 7, 8, 0, 0 }));
	// A tangent is stored as four numbers, the plane's normal and then its d, so index 3 is the d
	// of vertex 0.
	EXPECT_EQ(stdvec(DVector<real_t>(a[Mesh::ARRAY_TANGENT])).at(3), -1);

	// Read again: the edits are there.
	Ref<MeshDataTool> again = memnew(MeshDataTool);
	ASSERT_EQ(again->create_from_surface(m, 1), OK);
	EXPECT_EQ(again->get_vertex_uv(2), Vector2(0.5, 0.5));
	EXPECT_EQ(again->get_vertex_normal(0), Vector3(0, 0, 1));
	EXPECT_EQ(again->get_vertex_tangent(0), Plane(1, 0, 0, -1));

	// A surface without an index list comes back with one.
	Ref<Mesh> plain = memnew(Mesh);
	std::vector<Vector3> six_v;
	for (int i = 0; i < 6; i++)
		six_v.push_back(Vector3(i, i % 2, 0));
	plain->add_surface(Mesh::PRIMITIVE_TRIANGLES, surface_arrays(six_v));
	// The tool is used again while it still holds the square. Six corners without an index list
	// make two faces that share no vertex, so 2 * 3 = 6 edges, with none left over from the
	// earlier load.
	ASSERT_EQ(t->create_from_surface(plain, 0), OK);
	EXPECT_EQ(t->get_edge_count(), 6);
	ASSERT_EQ(t->commit_to_surface(plain), OK);
	EXPECT_EQ(stdvec(DVector<int>(plain->surface_get_arrays(1)[Mesh::ARRAY_INDEX])), (std::vector<int>{ 0, 1, 2, 3, 4, 5 }));
}

TEST_F(MeshDataToolTest, RefusedSurfacesLeaveTheToolAsItWas) {
	Ref<Mesh> m = two_triangles();
	Ref<MeshDataTool> t = memnew(MeshDataTool);
	ASSERT_EQ(t->create_from_surface(m, 0), OK);
	Ref<Mesh> lines = memnew(Mesh);
	lines->add_surface(Mesh::PRIMITIVE_LINES, surface_arrays({ Vector3(), Vector3(1, 0, 0) }));
	// Five corners in a plain triangle list: the last face would read past.
	Ref<Mesh> five = memnew(Mesh);
	five->add_surface(Mesh::PRIMITIVE_TRIANGLES, surface_arrays({ Vector3(), Vector3(1, 0, 0), Vector3(0, 1, 0), Vector3(1, 1, 0), Vector3(2, 2, 0) }));

	struct Case {
		const char *what;
		Ref<Mesh> mesh;
		int surface;
	};
	// The last two cases fail for different reasons: m has just surface 0, and five corners make
	// one face with two left over.
	const Case cases[] = {
		{ "null mesh", Ref<Mesh>(), 0 },
		{ "line surface", lines, 0 },
		{ "missing surface", m, 3 },
		{ "count not a multiple of three", five, 0 },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.what);
		ErrorCapture errors;
		EXPECT_EQ(t->create_from_surface(c.mesh, c.surface), ERR_INVALID_PARAMETER);
		EXPECT_GE(errors.count(), 1u);
		// These are the counts of the square loaded before the loop. Since one tool serves every
		// case, damage from one refusal would also show in the later ones.
		EXPECT_EQ(t->get_vertex_count(), 4);
		EXPECT_EQ(t->get_face_count(), 2);
	}

	// An empty tool's surface is refused by the mesh, and the tool says so.
	Ref<MeshDataTool> empty = memnew(MeshDataTool);
	ErrorCapture errors;
	EXPECT_EQ(empty->commit_to_surface(m), ERR_INVALID_PARAMETER);
	// The refused commit must not leave an empty surface behind.
	EXPECT_EQ(m->get_surface_count(), 1);
	EXPECT_EQ(empty->commit_to_surface(Ref<Mesh>()), ERR_INVALID_PARAMETER);
}

} // namespace
