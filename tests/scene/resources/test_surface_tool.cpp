// SurfaceTool: building and committing surfaces, indexing against
// meshoptimizer's vertex remap, loading surfaces back (create_from,
// append_from) after a trip through both resource formats, normals against
// hand values and tangents against the reference generator's output
// (tests/data/mesh/tangent_reference.txt, see make_tangent_reference.js).

#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <random>
#include <sstream>

#include <meshoptimizer.h>

#include "scene/resources/mikktspace.h"
#include "tests/scene/resources/mesh_test_fixture.h"
#include "tests/support/child_process.h"

namespace {

// An alias, not a subclass: the tests use MeshTest's setup unchanged, but are reported under this
// suite name.
typedef MeshTest SurfaceToolTest;

// djb2 over the bytes, one at a time: the hash the fast one must equal.
uint32_t djb2_bytes(const SurfaceTool::Vertex &p_v) {
	// The first 80 bytes of the record are hashed as they lie in memory, which ties this helper to
	// the layout of Vertex. A change to the fixed fields has to be followed here. Bones and
	// weights come after them, 4 bytes per element and only as many as count says.
	std::vector<uint8_t> bytes(reinterpret_cast<const uint8_t *>(&p_v), reinterpret_cast<const uint8_t *>(&p_v) + 80);
	for (int i = 0; i < p_v.bones.count; i++)
		bytes.insert(bytes.end(), reinterpret_cast<const uint8_t *>(&p_v.bones.data[i]), reinterpret_cast<const uint8_t *>(&p_v.bones.data[i]) + 4);
	for (int i = 0; i < p_v.weights.count; i++)
		bytes.insert(bytes.end(), reinterpret_cast<const uint8_t *>(&p_v.weights.data[i]), reinterpret_cast<const uint8_t *>(&p_v.weights.data[i]) + 4);
	// The arithmetic wraps modulo 2^32, which is well defined for uint32_t. A single byte 1 would
	// give 5381 * 33 + 1 = 177574.
	uint32_t h = 5381;
	for (uint8_t b : bytes)
		h = h * 33 + b;
	return h;
}

// Copies a surface's vertex array into a std::vector, so that tests can compare it with a literal
// list.
std::vector<Vector3> positions(const Ref<Mesh> &p_mesh, int p_surface = 0) {
	return stdvec(DVector<Vector3>(p_mesh->surface_get_arrays(p_surface)[Mesh::ARRAY_VERTEX]));
}

TEST_F(SurfaceToolTest, VerticesTakeTheCurrentAttributesAndCommitWritesTheFormat) {
	Ref<SurfaceTool> st = memnew(SurfaceTool);
	{
		// Never begun: nothing to commit, every builder refuses.
		ErrorCapture errors;
		st->add_vertex(Vector3());
		st->add_color(Color());
		st->add_index(0);
		st->add_smooth_group(true);
		EXPECT_EQ(errors.texts(), std::vector<std::string>(4, "Condition ' !begun ' is true."));
		// Committing an unbegun tool is not a failure: it returns a valid mesh that has no
		// surface.
		Ref<Mesh> empty = st->commit();
		ASSERT_TRUE(empty.is_valid());
		EXPECT_EQ(empty->get_surface_count(), 0);
	}

	st->begin(Mesh::PRIMITIVE_TRIANGLES);
	st->add_color(Color(1, 0, 0));
	st->add_vertex(Vector3(0, 0, 0));
	st->add_color(Color(0, 0, 1));
	st->add_vertex(Vector3(1, 0, 0));
	// No colour is given for this vertex, so it takes the current one, blue, as the expected
	// colours below show.
	st->add_vertex(Vector3(0, 1, 0));
	{
		ErrorCapture errors;
		// The first vertex fixes which attributes the surface has. Three vertices already exist
		// without a normal, so a normal is refused now, while the colour could still change
		// between vertices because it was there from the start.
		st->add_normal(Vector3(0, 1, 0)); // not given before the first vertex
		Vector<int> three;
		three.push_back(1);
		three.push_back(2);
		three.push_back(3);
		st->add_bones(three);
		EXPECT_EQ(errors.texts(), (std::vector<std::string>{ "Condition ' !first && !(format&Mesh::ARRAY_FORMAT_NORMAL) ' is true.", "Condition ' p_bones.size()!=4 ' is true." }));
	}
	Ref<Mesh> m = st->commit();
	ASSERT_EQ(m->get_surface_count(), 1);
	EXPECT_EQ(m->surface_get_primitive_type(0), Mesh::PRIMITIVE_TRIANGLES);
	// The refused normal and bones have left no trace in the format.
	EXPECT_EQ(m->surface_get_format(0), (uint32_t)(Mesh::ARRAY_FORMAT_VERTEX | Mesh::ARRAY_FORMAT_COLOR));
	const DVector<Color> colors = m->surface_get_arrays(0)[Mesh::ARRAY_COLOR];
	EXPECT_EQ(stdvec(colors), (std::vector<Color>{ Color(1, 0, 0), Color(0, 0, 1), Color(0, 0, 1) }));

	// Committing twice adds two equal surfaces, each with the material; the
	// material and the plain current attributes survive begin.
	Ref<FixedMaterial> mat = memnew(FixedMaterial);
	st->set_material(mat);
	Ref<Mesh> twice = memnew(Mesh);
	EXPECT_EQ(st->commit(twice), twice);
	st->commit(twice);
	ASSERT_EQ(twice->get_surface_count(), 2);
	EXPECT_EQ(twice->surface_get_material(1), Ref<Material>(mat));
	expect_same_arrays(twice->surface_get_arrays(1), twice->surface_get_arrays(0));
	st->begin(Mesh::PRIMITIVE_POINTS);
	st->add_vertex(Vector3(5, 5, 5));
	// Record 0 was red before begin. Blue here shows both that the old vertices are gone and that
	// the last colour given is still current.
	EXPECT_EQ(st->get_vertex_array()[0].color, Color(0, 0, 1));
	EXPECT_EQ(st->commit()->surface_get_material(0), Ref<Material>(mat));
}

TEST_F(SurfaceToolTest, TangentSignsBinormalsAndBoneComponents) {
	struct Case {
		Vector3 normal;
		float d;
		Vector3 binormal;
		float w;
	};
	// The binormal is normal cross tangent, times d. (0, 1, 0) x (1, 0, 0) is (0, 0, -1), so d =
	// -1 gives (0, 0, 1). The sign reaches the mesh through that binormal: where it is zero, the
	// -1 given is lost and +1 is written.
	const Case cases[] = {
		{ Vector3(0, 1, 0), -1, Vector3(0, 0, 1), -1 },
		{ Vector3(0, 1, 0), 1, Vector3(0, 0, -1), 1 },
		{ Vector3(), -1, Vector3(), 1 }, // a zero normal: no binormal, +1
	};
	for (const Case &c : cases) {
		Ref<SurfaceTool> st = memnew(SurfaceTool);
		st->begin(Mesh::PRIMITIVE_POINTS);
		st->add_normal(c.normal);
		st->add_tangent(Plane(1, 0, 0, c.d));
		st->add_vertex(Vector3());
		EXPECT_EQ(st->get_vertex_array()[0].binormal, c.binormal);
		const DVector<real_t> t = st->commit()->surface_get_arrays(0)[Mesh::ARRAY_TANGENT];
		// The mesh stores tangents flat, four numbers per vertex, with the sign last.
		EXPECT_EQ(stdvec(t), (std::vector<real_t>{ 1, 0, 0, c.w }));
	}

	// Appending a surface without bones to one with them: the bare vertex's
	// components are reported and written as zeros.
	Ref<SurfaceTool> st = memnew(SurfaceTool);
	st->begin(Mesh::PRIMITIVE_POINTS);
	Vector<int> bones;
	Vector<float> weights;
	for (int i = 0; i < 4; i++) {
		bones.push_back(i + 1);
		weights.push_back(0.25f);
	}
	// Bones and weights, like other attributes, must be current before the first vertex to become
	// part of the format.
	st->add_bones(bones);
	st->add_weights(weights);
	st->add_vertex(Vector3(1, 0, 0));
	Ref<Mesh> boned = st->commit();
	Ref<Mesh> bare = memnew(Mesh);
	bare->add_surface(Mesh::PRIMITIVE_POINTS, surface_arrays({ Vector3(2, 0, 0) }));
	Ref<SurfaceTool> mixed = memnew(SurfaceTool);
	// The boned surface comes first and brings bones and weights into the tool's format, so commit
	// expects four of each from the bare vertex too.
	mixed->append_from(boned, 0, Transform());
	mixed->append_from(bare, 0, Transform());
	// Capturing starts after both appends, so the count covers commit alone.
	ErrorCapture errors;
	Ref<Mesh> m = mixed->commit();
	// Four missing bones and four missing weights, one report each. Commit carries on after each
	// of them and still adds the surface.
	EXPECT_EQ(errors.count(), 8u);
	EXPECT_EQ(errors.texts()[0], "Condition ' v.bones.size()!=4 ' is true. Continuing..:");
	ASSERT_EQ(m->get_surface_count(), 1);
	EXPECT_EQ(stdvec(DVector<real_t>(m->surface_get_arrays(0)[Mesh::ARRAY_BONES])), (std::vector<real_t>{ 1, 2, 3, 4, 0, 0, 0, 0 }));
	EXPECT_EQ(stdvec(DVector<real_t>(m->surface_get_arrays(0)[Mesh::ARRAY_WEIGHTS])), (std::vector<real_t>{ 0.25, 0.25, 0.25, 0.25, 0, 0, 0, 0 }));
}

TEST_F(SurfaceToolTest, IndexMergesEqualRecordsAndDeindexRefusesBadIndices) {
	Ref<SurfaceTool> st = memnew(SurfaceTool);
	st->begin(Mesh::PRIMITIVE_TRIANGLES);
	// Five vertices with three distinct positions. Numbered by first appearance, the indices are
	// 0, 1, 0, 2, 1, so entry 3 holds 2.
	for (const Vector3 &v : { Vector3(1, 0, 0), Vector3(0, 1, 0), Vector3(1, 0, 0), Vector3(0, 0, 1), Vector3(0, 1, 0) })
		st->add_vertex(v);
	st->index();
	EXPECT_EQ(st->get_vertex_array().size(), 3);
	EXPECT_EQ(st->get_index_array().size(), 5);
	EXPECT_EQ(st->get_index_array()[3], 2);
	EXPECT_TRUE(st->get_format() & Mesh::ARRAY_FORMAT_INDEX);
	st->index(); // already indexed
	EXPECT_EQ(st->get_vertex_array().size(), 3);
	st->deindex();
	// Deindexing writes one vertex per index entry, so the five come back in their first order;
	// entry 4 was index 1, (0, 1, 0).
	EXPECT_EQ(st->get_vertex_array().size(), 5);
	EXPECT_EQ(st->get_vertex_array()[4].vertex, Vector3(0, 1, 0));
	EXPECT_EQ(st->get_index_array().size(), 0);
	EXPECT_FALSE(st->get_format() & Mesh::ARRAY_FORMAT_INDEX);

	// 0 and -0 compare equal but hash apart, and so do records that differ
	// only in their tangent: index keeps them apart.
	Ref<SurfaceTool> signs = memnew(SurfaceTool);
	signs->begin(Mesh::PRIMITIVE_POINTS);
	// The tangent is set before the first vertex so that it may change before the third.
	signs->add_tangent(Plane(1, 0, 0, 1));
	signs->add_vertex(Vector3(0, 0, 0));
	signs->add_vertex(Vector3(-0.0f, 0, 0));
	signs->add_tangent(Plane(0, 1, 0, 1));
	signs->add_vertex(Vector3(0, 0, 0));
	// Equality ignores both the sign of zero and the tangent, so only the hash keeps these records
	// apart. A hash that treated -0 as 0 or skipped the tangent would let index() merge them.
	EXPECT_TRUE(signs->get_vertex_array()[0] == signs->get_vertex_array()[1]);
	EXPECT_TRUE(signs->get_vertex_array()[0] == signs->get_vertex_array()[2]);
	signs->index();
	EXPECT_EQ(signs->get_vertex_array().size(), 3);

	// The fast hash is djb2 over the record's bytes.
	for (int i = 0; i < st->get_vertex_array().size(); i++)
		EXPECT_EQ(SurfaceTool::VertexHasher::hash(st->get_vertex_array()[i]), djb2_bytes(st->get_vertex_array()[i]));
	SurfaceTool::Vertex boned;
	const int b[4] = { 1, 2, 3, 4 };
	// The vertices checked above carry no bones, so this record covers the variable-length tail of
	// the hash.
	boned.bones.set(b);
	EXPECT_EQ(SurfaceTool::VertexHasher::hash(boned), djb2_bytes(boned));

	// An index past the vertices: reported, nothing changes, and the
	// generators stop too.
	Ref<SurfaceTool> bad = memnew(SurfaceTool);
	bad->begin(Mesh::PRIMITIVE_TRIANGLES);
	for (int i = 0; i < 3; i++)
		bad->add_vertex(Vector3(i, 0, 0));
	bad->add_index(0);
	// Only 0 to 2 are valid here, so entry 1 is the one that fails.
	bad->add_index(5);
	bad->add_index(1);
	ErrorCapture errors;
	bad->deindex();
	// The generator has to deindex first and meets the same bad entry, hence exactly two errors.
	// It stops before the normal flag is set.
	bad->generate_normals();
	ASSERT_EQ(errors.count(), 2u);
	EXPECT_EQ(errors.get()[0].error, "Index E->get() out of size (varr.size()).");
	EXPECT_EQ(errors.get()[0].detail, "Index entry 1 (5) lies outside the 3 vertices.");
	EXPECT_EQ(bad->get_vertex_array().size(), 3);
	EXPECT_EQ(bad->get_index_array().size(), 3);
	EXPECT_FALSE(bad->get_format() & Mesh::ARRAY_FORMAT_NORMAL);
	// The mesh refuses the surface at commit.
	Ref<Mesh> m = bad->commit();
	EXPECT_EQ(m->get_surface_count(), 0);
}

// index() gives meshoptimizer's remap on data without -0 or NaN: the same
// unique count, the same first-appearance order.
TEST_F(SurfaceToolTest, IndexMatchesMeshoptimizerRemap) {
	// The seed is fixed, but the numbers may still differ between standard libraries. That does no
	// harm: both sides of the comparison are built from the same stream.
	std::mt19937 rng(5);
	std::uniform_int_distribution<int> pick(0, 199);
	// Eight floats and no padding. The remap compares raw bytes, so padding could make equal
	// vertices look different.
	struct Packed {
		float p[3], n[3], uv[2];
	};
	std::vector<Packed> pool(200);
	// 7 * 11 * 13 = 1001 exceeds 200, so no two pool entries share a position. Merging can only
	// come from drawing the same entry again, which 3000 draws from 200 entries guarantee. No
	// value is negative, so -0 cannot occur.
	for (int i = 0; i < 200; i++) {
		pool[i] = { { float(i % 7), float(i % 11), float(i % 13) }, { 0, float(i % 2), 1 }, { float(i % 5) * 0.25f, 0.5f } };
	}
	Ref<SurfaceTool> st = memnew(SurfaceTool);
	st->begin(Mesh::PRIMITIVE_TRIANGLES);
	st->add_normal(Vector3());
	st->add_uv(Vector2());
	std::vector<Packed> stream;
	for (int i = 0; i < 3000; i++) {
		const Packed &p = pool[pick(rng)];
		stream.push_back(p);
		st->add_normal(Vector3(p.n[0], p.n[1], p.n[2]));
		st->add_uv(Vector2(p.uv[0], p.uv[1]));
		st->add_vertex(Vector3(p.p[0], p.p[1], p.p[2]));
	}
	std::vector<unsigned int> remap(stream.size());
	// The null index pointer makes the library treat the stream as unindexed, one vertex after
	// another. remap[i] is then the new number of vertex i, which is just what index() should
	// store at entry i.
	const size_t unique = meshopt_generateVertexRemap(remap.data(), nullptr, stream.size(), stream.data(), stream.size(), sizeof(Packed));
	st->index();
	ASSERT_EQ((size_t)st->get_vertex_array().size(), unique);
	for (size_t i = 0; i < stream.size(); i++)
		ASSERT_EQ((unsigned)st->get_index_array()[i], remap[i]) << i;
}

// A surface built with the tool, committed, saved and reloaded, then loaded
// back into a tool and committed again keeps its arrays: a table of
// primitives and formats, indexed and not.
TEST_F(SurfaceToolTest, SurfacesRoundTripThroughFilesAndBackIntoTheTool) {
	// Bit flags for the attributes a case uses; the vertex is always present and has no flag.
	enum { N = 1,
		   T = 2,
		   C = 4,
		   U = 8,
		   U2 = 16,
		   B = 32 };
	struct Case {
		Mesh::PrimitiveType primitive;
		int attributes;
		bool indexed;
	};
	// Every case with tangents also has normals, because the tangent's sign is carried by a
	// binormal that needs the normal.
	const Case cases[] = {
		{ Mesh::PRIMITIVE_POINTS, 0, false },
		{ Mesh::PRIMITIVE_LINES, C, true },
		{ Mesh::PRIMITIVE_LINE_STRIP, U | U2, false },
		{ Mesh::PRIMITIVE_TRIANGLES, N | T | U, true },
		{ Mesh::PRIMITIVE_TRIANGLES, N | T | C | U | U2 | B, false },
		{ Mesh::PRIMITIVE_TRIANGLE_STRIP, N | B, true },
		{ Mesh::PRIMITIVE_TRIANGLE_FAN, C | U, false },
	};
	int n = 0;
	for (const Case &c : cases) {
		SCOPED_TRACE(n);
		Ref<SurfaceTool> st = memnew(SurfaceTool);
		st->begin(c.primitive);
		for (int i = 0; i < 6; i++) {
			// All the values below are whole numbers or multiples of 1/8, which a float holds
			// exactly, so no rounding enters before the arrays are compared.
			const float f = i * 0.25f;
			// The attributes go in ahead of add_vertex, which copies the current ones. The normal
			// alternates every vertex and the tangent sign follows a period of three, so the six
			// vertices mix both.
			if (c.attributes & N)
				st->add_normal(Vector3(0, i % 2 ? 1 : -1, 0));
			if (c.attributes & T)
				st->add_tangent(Plane(1, 0, 0, i % 3 ? 1 : -1));
			if (c.attributes & C)
				st->add_color(Color(f, 0.5, 1 - f, 1));
			if (c.attributes & U)
				st->add_uv(Vector2(f, 1 - f));
			if (c.attributes & U2)
				st->add_uv2(Vector2(1 - f, f));
			if (c.attributes & B) {
				Vector<int> bones;
				Vector<float> weights;
				for (int k = 0; k < 4; k++) {
					bones.push_back((i + k) % 5);
					weights.push_back(k == 0 ? 0.75f : 0.125f);
				}
				st->add_bones(bones);
				st->add_weights(weights);
			}
			// i / 3 is an integer division: two rows of three, and the z value keeps all six
			// positions distinct.
			st->add_vertex(Vector3(i % 3, i / 3, f));
		}
		if (c.indexed) {
			// Repeat the first triangle so indexing has something to merge.
			for (int i = 0; i < 3; i++)
				st->add_vertex(st->get_vertex_array()[i].vertex);
			st->index();
		}
		Ref<FixedMaterial> mat = memnew(FixedMaterial);
		st->set_material(mat);
		Ref<Mesh> m = st->commit();
		ASSERT_EQ(m->get_surface_count(), 1);
		const Array original = m->surface_get_arrays(0);
		// The index slot stays NIL for a surface without indices.
		EXPECT_EQ(original[Mesh::ARRAY_INDEX].get_type() != Variant::NIL, c.indexed);

		for (const char *ext : { "xml", "res" }) {
			SCOPED_TRACE(ext);
			// The case number and the extension are both in the name, so no case loads a file
			// written by another.
			Ref<Mesh> l = save_and_load(m, "case" + itos(n) + "." + ext);
			ASSERT_TRUE(l.is_valid());
			ASSERT_EQ(l->get_surface_count(), 1);
			EXPECT_EQ(l->surface_get_primitive_type(0), c.primitive);
			expect_same_arrays(l->surface_get_arrays(0), original);

			Ref<SurfaceTool> back = memnew(SurfaceTool);
			// create_from works on a tool that was never begun and brings its own primitive,
			// format and material.
			back->create_from(l, 0);
			EXPECT_EQ(back->get_primitive(), c.primitive);
			// Compared with the mesh before saving, not the loaded one, so an attribute lost in
			// the file would show here.
			EXPECT_EQ(back->get_format(), m->surface_get_format(0));
			EXPECT_TRUE(back->get_material().is_valid());
			Ref<Mesh> again = back->commit();
			ASSERT_EQ(again->get_surface_count(), 1);
			expect_same_arrays(again->surface_get_arrays(0), original);
			{
				// Loaded, not begun.
				ErrorCapture errors;
				back->add_vertex(Vector3());
				EXPECT_EQ(errors.count(), 1u);
			}
		}
		n++;
	}
}

TEST_F(SurfaceToolTest, AppendFromMovesShiftsAndKeepsThePrimitive) {
	Ref<Mesh> src = memnew(Mesh);
	// Four vertices and six indices: the second triangle reuses vertices 1 and 2.
	Array a = surface_arrays({ Vector3(1, 0, 0), Vector3(0, 1, 0), Vector3(0, 0, 1), Vector3(1, 1, 1) }, { 0, 1, 2, 2, 1, 3 });
	a[Mesh::ARRAY_NORMAL] = dvec<Vector3>({ Vector3(0, 0, 1), Vector3(0, 0, 1), Vector3(0, 0, 1), Vector3(0, 0, 1) });
	src->add_surface(Mesh::PRIMITIVE_TRIANGLES, a);

	Ref<SurfaceTool> st = memnew(SurfaceTool);
	st->begin(Mesh::PRIMITIVE_LINES);
	// Ten vertices without indices, so that the appended indices have an offset to take.
	for (int i = 0; i < 10; i++)
		st->add_vertex(Vector3(i, 0, 0));
	Transform xf;
	// The scale works on positions and normals, the origin on positions only: (1, 0, 0) becomes
	// (2, 0, 10), while the normal (0, 0, 1) becomes (0, 0, 2).
	xf.basis.scale(Vector3(2, 2, 2));
	xf.origin = Vector3(0, 0, 10);
	st->append_from(src, 0, xf);
	// A begun tool keeps its own primitive, even though the surface appended is made of triangles.
	EXPECT_EQ(st->get_primitive(), Mesh::PRIMITIVE_LINES);
	ASSERT_EQ(st->get_vertex_array().size(), 14);
	EXPECT_EQ(st->get_vertex_array()[10].vertex, Vector3(2, 0, 10));
	EXPECT_EQ(st->get_vertex_array()[10].normal, Vector3(0, 0, 2)); // not normalised again
	ASSERT_EQ(st->get_index_array().size(), 6);
	// Shifted by the ten vertices already there: 0 becomes 10 and the last index, 3, becomes 13.
	EXPECT_EQ(st->get_index_array()[0], 10);
	EXPECT_EQ(st->get_index_array()[5], 13);

	Ref<SurfaceTool> empty = memnew(SurfaceTool);
	// With no begin before it, the tool takes the primitive from the surface.
	empty->append_from(src, 0, Transform());
	EXPECT_EQ(empty->get_primitive(), Mesh::PRIMITIVE_TRIANGLES);

	// Two stray indices before an indexed surface.
	Ref<SurfaceTool> stray = memnew(SurfaceTool);
	stray->begin(Mesh::PRIMITIVE_TRIANGLES);
	stray->add_vertex(Vector3());
	stray->add_index(0);
	stray->add_index(0);
	// The message goes to the console, not to the error handler, so it is read through TestOS
	// rather than ErrorCapture.
	TestOS::get()->begin_capture();
	stray->append_from(src, 0, Transform());
	EXPECT_EQ(TestOS::get()->end_capture(), "IA not div of 3?\n");

	// A surface the mesh does not have loads nothing.
	ErrorCapture errors;
	Ref<SurfaceTool> none = memnew(SurfaceTool);
	// The source has one surface, number 0. After the failed load the tool still shows the state
	// of a fresh one: no vertices, no format and lines as its primitive.
	none->create_from(src, 3);
	EXPECT_EQ(none->get_vertex_array().size(), 0);
	EXPECT_EQ(none->get_primitive(), Mesh::PRIMITIVE_LINES);
	EXPECT_EQ(none->get_format(), 0u);
	// Only a lower bound, so the test does not depend on how many queries to the mesh report the
	// bad number.
	EXPECT_GE(errors.count(), 2u);
}

TEST_F(SurfaceToolTest, NormalsOfFlatAndSmoothGroups) {
	// One triangle, flat: (0,0,0), (1,0,0), (0,1,0) faces -z.
	{
		Ref<SurfaceTool> st = memnew(SurfaceTool);
		st->begin(Mesh::PRIMITIVE_TRIANGLES);
		st->add_vertex(Vector3(0, 0, 0));
		st->add_vertex(Vector3(1, 0, 0));
		st->add_vertex(Vector3(0, 1, 0));
		TestOS::get()->begin_capture();
		st->generate_normals();
		// With no group given, the generator starts flat; it prints the state it starts in.
		EXPECT_EQ(TestOS::get()->end_capture(), "SMOOTH BEGIN? 0\n");
		for (int i = 0; i < 3; i++)
			EXPECT_EQ(st->get_vertex_array()[i].normal, Vector3(0, 0, -1));
		EXPECT_TRUE(st->get_format() & Mesh::ARRAY_FORMAT_NORMAL);
	}
	// Two triangles sharing two records: smooth at 0, then a flat group at 3
	// on a copy of the second triangle.
	{
		Ref<SurfaceTool> st = memnew(SurfaceTool);
		st->begin(Mesh::PRIMITIVE_TRIANGLES);
		st->add_smooth_group(true);
		const Vector3 a(0, 0, 0), b(1, 0, 0), c(0, 1, 0), d(1, 0, 1);
		for (const Vector3 &v : { a, b, c, c, b, d })
			st->add_vertex(v);
		TestOS::get()->begin_capture();
		st->generate_normals();
		TestOS::get()->end_capture();
		const Vector3 n1(0, 0, -1);
		// The generator's face rule for corners v0, v1, v2 is (v0 - v2) x (v0 - v1). For c, b, d
		// that is (-1, 1, -1) x (-1, 1, 0) = (1, 1, 0), normalised afterwards.
		const Vector3 n2 = (c - d).cross(c - b).normalized();
		// The sum is of unit normals, so the size of a triangle has no weight.
		const Vector3 shared = (n1 + n2).normalized();
		const Vector<SurfaceTool::Vertex> &v = st->get_vertex_array();
		EXPECT_EQ(v[0].normal, n1);
		// Records 1 to 4 are b, c, c, b, the edge both triangles share. Records 0 and 5 belong to
		// one triangle each and keep that face's own normal.
		for (int i : { 1, 2, 3, 4 }) {
			EXPECT_NEAR(v[i].normal.x, shared.x, 1e-6);
			EXPECT_NEAR(v[i].normal.y, shared.y, 1e-6);
			EXPECT_NEAR(v[i].normal.z, shared.z, 1e-6);
		}
		EXPECT_NEAR(v[5].normal.dot(n2), 1, 1e-6);

		st->begin(Mesh::PRIMITIVE_TRIANGLES);
		st->add_smooth_group(true);
		for (const Vector3 &p : { a, b, c })
			st->add_vertex(p);
		// A mark applies from the vertex added next, so this one sits at 3, on a triangle
		// boundary.
		st->add_smooth_group(false);
		for (const Vector3 &p : { c, b, d })
			st->add_vertex(p);
		TestOS::get()->begin_capture();
		st->generate_normals();
		EXPECT_EQ(TestOS::get()->end_capture(), "SMOOTH BEGIN? 1\nSMOOTH AT 3: 0\n");
		// b is in both triangles, but normals are not summed across the group boundary: record 1
		// keeps the first face's normal and record 4 the second's.
		EXPECT_EQ(st->get_vertex_array()[1].normal, n1);
		EXPECT_NEAR(st->get_vertex_array()[4].normal.dot(n2), 1, 1e-6);
	}
	// A closed cube of shared corners, all smooth: every corner's normal is
	// the normalised sum of its faces' normals (two triangles of one face
	// count twice where they share the corner).
	{
		Ref<SurfaceTool> st = memnew(SurfaceTool);
		st->begin(Mesh::PRIMITIVE_TRIANGLES);
		st->add_smooth_group(true);
		const Vector3 c[8] = { Vector3(0, 0, 0), Vector3(1, 0, 0), Vector3(0, 1, 0), Vector3(1, 1, 0), Vector3(0, 0, 1), Vector3(1, 0, 1), Vector3(0, 1, 1), Vector3(1, 1, 1) };
		const int faces[6][4] = { { 0, 2, 3, 1 }, { 4, 5, 7, 6 }, { 0, 1, 5, 4 }, { 2, 6, 7, 3 }, { 0, 4, 6, 2 }, { 1, 3, 7, 5 } };
		for (const auto &f : faces) {
			// Splits the quad along its 0-2 diagonal, in the reverse of the listed order, so that
			// the face rule gives outward normals. The first face yields corners 0, 3, 2 and the
			// normal (0, 0, -1).
			for (int k : { 0, 2, 1, 0, 3, 2 })
				st->add_vertex(c[f[k]]);
		}
		// Thirty-six vertices become eight records. The generator takes them apart to work per
		// triangle and, because the surface came in indexed, indexes it again at the end.
		st->index();
		TestOS::get()->begin_capture();
		st->generate_normals();
		TestOS::get()->end_capture();
		// Re-indexed: the marks are consumed and the eight corners stay merged.
		EXPECT_EQ(st->get_vertex_array().size(), 8);
		for (int i = 0; i < 8; i++) {
			const SurfaceTool::Vertex &v = st->get_vertex_array()[i];
			// Corner 0 and corner 7 lie on two triangles of each of their
			// three faces; the others on uneven counts. Outward is all that
			// holds for every corner: the normal points away from the centre.
			EXPECT_NEAR(v.normal.length(), 1, 1e-6);
			// The lowest value comes from a corner counted 1, 1 and 2 times: the normal (1, 1, 2)
			// / sqrt(6) gives about 0.82, well clear of the limit.
			EXPECT_GT(v.normal.dot(v.vertex - Vector3(0.5, 0.5, 0.5)), 0.5) << i;
		}
		const Vector3 diag = Vector3(-1, -1, -1).normalized();
		// Corner 0 is on the diagonal of its three faces, so each counts twice and the sum points
		// exactly along the cube's diagonal.
		EXPECT_NEAR(st->get_vertex_array()[0].normal.dot(diag), 1, 1e-6);
	}
	// A UV sphere of shared positions: smooth normals point along the radius.
	{
		Ref<SurfaceTool> st = memnew(SurfaceTool);
		st->begin(Mesh::PRIMITIVE_TRIANGLES);
		st->add_smooth_group(true);
		const int lats = 12, lons = 24;
		auto at = [&](int i, int j) {
			// The modulo makes the last column repeat the first one exactly. Computed at 2 pi,
			// sine and cosine would differ slightly and leave a seam of positions that do not
			// match.
			const double th = Math_PI * i / lats, ph = 2 * Math_PI * (j % lons) / lons;
			return Vector3(std::sin(th) * std::cos(ph), std::cos(th), std::sin(th) * std::sin(ph));
		};
		for (int i = 0; i < lats; i++) {
			for (int j = 0; j < lons; j++) {
				for (const Vector3 &p : { at(i, j), at(i + 1, j + 1), at(i, j + 1), at(i, j), at(i + 1, j), at(i + 1, j + 1) })
					st->add_vertex(p);
			}
		}
		TestOS::get()->begin_capture();
		st->generate_normals();
		TestOS::get()->end_capture();
		for (int i = 0; i < st->get_vertex_array().size(); i++) {
			const SurfaceTool::Vertex &v = st->get_vertex_array()[i];
			// The grid steps 15 degrees both ways (180 / 12 and 360 / 24), so the summed normals
			// come close to the radius but need not equal it.
			EXPECT_GT(v.normal.dot(v.vertex.normalized()), 0.99) << i;
		}
	}
	// Collinear corners give a zero normal; four vertices report.
	{
		Ref<SurfaceTool> st = memnew(SurfaceTool);
		st->begin(Mesh::PRIMITIVE_TRIANGLES);
		// The first three vertices form a triangle without area and the fourth starts one that
		// cannot be completed.
		for (int i = 0; i < 4; i++)
			st->add_vertex(Vector3(i, 0, 0));
		ErrorCapture errors;
		TestOS::get()->begin_capture();
		st->generate_normals();
		TestOS::get()->end_capture();
		EXPECT_EQ(errors.texts(), (std::vector<std::string>{ "Condition ' !v[1] ' is true." }));
		EXPECT_EQ(st->get_vertex_array()[0].normal, Vector3());
		// The failure on the second triangle stops the generator before it adds the normal flag,
		// so the surface does not claim normals.
		EXPECT_FALSE(st->get_format() & Mesh::ARRAY_FORMAT_NORMAL);
	}
}

// One triangle corner of the reference: position, normal, uv, then the expected tangent with its
// sign last.
struct RefCorner {
	float p[3], n[3], uv[2], t[4];
};

// Reads blocks of a word, a mesh name and a corner count, followed by twelve numbers per corner.
// The leading word is skipped without a check, and a file that cannot be opened gives an empty
// map.
std::map<std::string, std::vector<RefCorner>> read_reference() {
	std::map<std::string, std::vector<RefCorner>> out;
	std::ifstream in(test_source_dir() + "/tests/data/mesh/tangent_reference.txt");
	std::string word, name;
	int count = 0;
	while (in >> word >> name >> count) {
		std::vector<RefCorner> &corners = out[name];
		for (int i = 0; i < count; i++) {
			RefCorner c;
			in >> c.p[0] >> c.p[1] >> c.p[2] >> c.n[0] >> c.n[1] >> c.n[2] >> c.uv[0] >> c.uv[1] >> c.t[0] >> c.t[1] >> c.t[2] >> c.t[3];
			corners.push_back(c);
		}
	}
	return out;
}

TEST_F(SurfaceToolTest, TangentsMatchTheReferenceGenerator) {
	const std::map<std::string, std::vector<RefCorner>> meshes = read_reference();
	// Guards the loop below: with no reference data it would run zero times and the test would
	// pass.
	ASSERT_EQ(meshes.size(), 4u);
	for (const auto &entry : meshes) {
		SCOPED_TRACE(entry.first);
		Ref<SurfaceTool> st = memnew(SurfaceTool);
		st->begin(Mesh::PRIMITIVE_TRIANGLES);
		// The corners go in unindexed, so vertex i of the result still belongs to corner i of the
		// reference.
		for (const RefCorner &c : entry.second) {
			st->add_normal(Vector3(c.n[0], c.n[1], c.n[2]));
			st->add_uv(Vector2(c.uv[0], c.uv[1]));
			st->add_vertex(Vector3(c.p[0], c.p[1], c.p[2]));
		}
		st->generate_tangents();
		ASSERT_TRUE(st->get_format() & Mesh::ARRAY_FORMAT_TANGENT);
		const DVector<real_t> t = st->commit()->surface_get_arrays(0)[Mesh::ARRAY_TANGENT];
		ASSERT_EQ(t.size(), (int)entry.second.size() * 4);
		for (size_t i = 0; i < entry.second.size(); i++) {
			const RefCorner &c = entry.second[i];
			EXPECT_NEAR(t[i * 4 + 0], c.t[0], 2e-4) << i;
			EXPECT_NEAR(t[i * 4 + 1], c.t[1], 2e-4) << i;
			EXPECT_NEAR(t[i * 4 + 2], c.t[2], 2e-4) << i;
			// The sign is exactly 1 or -1 and so is compared without a tolerance, unlike the three
			// components.
			EXPECT_EQ(t[i * 4 + 3], c.t[3]) << i;
		}
	}
}

TEST_F(SurfaceToolTest, TangentsNeedUvAndNormalsAndKeepTheIndexedForm) {
	Ref<SurfaceTool> st = memnew(SurfaceTool);
	st->begin(Mesh::PRIMITIVE_TRIANGLES);
	st->add_normal(Vector3(0, 0, 1));
	st->add_vertex(Vector3());
	{
		ErrorCapture errors;
		st->generate_tangents();
		// The normal was given, so the only thing refused here is the missing uv.
		EXPECT_EQ(errors.texts(), (std::vector<std::string>{ "Condition ' !(format&Mesh::ARRAY_FORMAT_TEX_UV) ' is true." }));
	}
	// An empty triangle surface: the generator has no face.
	Ref<SurfaceTool> empty = memnew(SurfaceTool);
	empty->begin(Mesh::PRIMITIVE_TRIANGLES);
	// Normal and uv are set without any vertex, so the format checks pass and the failure comes
	// from the generator itself.
	empty->add_normal(Vector3(0, 0, 1));
	empty->add_uv(Vector2());
	{
		ErrorCapture errors;
		empty->generate_tangents();
		EXPECT_EQ(errors.texts(), (std::vector<std::string>{ "Condition ' !res ' is true." }));
	}
	// A triangle whose normals are NaN beside a sound one at a shared
	// corner: the sound triangle keeps its tangent (the NaN directions had
	// no integer cell for the opposite-direction test).
	Ref<SurfaceTool> broken = memnew(SurfaceTool);
	broken->begin(Mesh::PRIMITIVE_TRIANGLES);
	// The two triangles share the edge from (0, 0, 0) to (1, 0, 0); only the second has NaN
	// normals. As uv equals x and y, the sound tangent must be (1, 0, 0).
	const Vector3 bp[6] = { Vector3(0, 0, 0), Vector3(1, 0, 0), Vector3(0, 1, 0), Vector3(0, 0, 0), Vector3(0, -1, 0), Vector3(1, 0, 0) };
	for (int i = 0; i < 6; i++) {
		broken->add_normal(i < 3 ? Vector3(0, 0, 1) : Vector3(NAN, NAN, NAN));
		broken->add_uv(Vector2(bp[i].x, bp[i].y));
		broken->add_vertex(bp[i]);
	}
	broken->generate_tangents();
	EXPECT_EQ(broken->get_vertex_array()[1].tangent, Vector3(1, 0, 0));

	// A quad of two triangles, indexed: comes back indexed, four records.
	Ref<SurfaceTool> quad = memnew(SurfaceTool);
	quad->begin(Mesh::PRIMITIVE_TRIANGLES);
	quad->add_normal(Vector3(0, 0, 1));
	quad->add_uv(Vector2());
	const Vector3 p[4] = { Vector3(0, 0, 0), Vector3(1, 0, 0), Vector3(1, 1, 0), Vector3(0, 1, 0) };
	for (int k : { 0, 1, 2, 0, 2, 3 }) {
		quad->add_uv(Vector2(p[k].x, p[k].y));
		quad->add_vertex(p[k]);
	}
	quad->index();
	quad->generate_tangents();
	// Both triangles get the same tangent, so the two shared corners merge again. Tangents that
	// differed would have hashed apart and left more than four records.
	EXPECT_EQ(quad->get_vertex_array().size(), 4);
	EXPECT_EQ(quad->get_index_array().size(), 6);
	EXPECT_EQ(quad->get_vertex_array()[0].tangent, Vector3(1, 0, 0));

	// regen_normalmaps keeps order, primitives and materials; names go.
	Ref<Mesh> m = quad->commit();
	Ref<FixedMaterial> mat = memnew(FixedMaterial);
	m->surface_set_material(0, mat);
	m->surface_set_name(0, "named");
	m->add_surface(Mesh::PRIMITIVE_POINTS, surface_arrays({ Vector3(9, 9, 9) }));
	ErrorCapture errors; // the point surface has no uv
	m->regen_normalmaps();
	ASSERT_EQ(m->get_surface_count(), 2);
	EXPECT_EQ(m->surface_get_primitive_type(0), Mesh::PRIMITIVE_TRIANGLES);
	EXPECT_EQ(m->surface_get_material(0), Ref<Material>(mat));
	EXPECT_EQ(m->surface_get_name(0), "");
	// The refused point surface is kept in its place with its vertices, not dropped.
	EXPECT_EQ(positions(m, 1), (std::vector<Vector3>{ Vector3(9, 9, 9) }));
	EXPECT_TRUE(m->surface_get_format(0) & Mesh::ARRAY_FORMAT_TANGENT);
}

// The generator's contract with its caller, called directly.
TEST(TangentSpaceGenerator, RefusesMissingCallbacksAndSkipsOtherFaces) {
	// Collects five floats per output call: face, tangent x, y, z and sign.
	struct Data {
		std::vector<float> out;
	} data;
	// Every callback starts as null. The context points at this struct, so callbacks filled in
	// later are seen by the next call.
	SMikkTSpaceInterface cb = {};
	SMikkTSpaceContext ctx = { &cb, &data };
	EXPECT_FALSE(genTangSpaceDefault(&ctx));
	cb.m_getNumFaces = [](const SMikkTSpaceContext *) { return 2; };
	// Face 0 has five corners, which the generator skips; face 1 is a triangle.
	cb.m_getNumVerticesOfFace = [](const SMikkTSpaceContext *, const int f) { return f == 0 ? 5 : 3; };
	// The callbacks are plain function pointers, so these lambdas may not capture; anything they
	// need must come through the context. Corners 0, 1, 2 lie at (0, 0), (1, 0) and (0, 1).
	cb.m_getPosition = [](const SMikkTSpaceContext *, float o[], const int f, const int v) {
		o[0] = v == 1;
		o[1] = v == 2;
		o[2] = 0;
	};
	cb.m_getNormal = [](const SMikkTSpaceContext *, float o[], const int, const int) {
		o[0] = 0;
		o[1] = 0;
		o[2] = 1;
	};
	// The uv equals x and y, so the tangent is +x with sign 1.
	cb.m_getTexCoord = [](const SMikkTSpaceContext *, float o[], const int, const int v) {
		o[0] = v == 1;
		o[1] = v == 2;
	};
	EXPECT_FALSE(genTangSpaceDefault(&ctx)); // no output callback
	cb.m_setTSpaceBasic = [](const SMikkTSpaceContext *c, const float t[], const float s, const int f, const int v) {
		Data *d = (Data *)c->m_pUserData;
		d->out.insert(d->out.end(), { float(f), t[0], t[1], t[2], s });
	};
	EXPECT_TRUE(genTangSpaceDefault(&ctx));
	// Three corners of five floats. The face number passed out is the caller's, 1, although face 0
	// was skipped.
	ASSERT_EQ(data.out.size(), 15u); // face 1 only
	EXPECT_EQ(data.out[0], 1);
	EXPECT_EQ(data.out[1], 1);
	EXPECT_EQ(data.out[4], 1);
	// With four corners on both faces no triangle is left: the call fails and the output callback
	// is never reached. Clearing the earlier results first is what lets the last check show that.
	cb.m_getNumVerticesOfFace = [](const SMikkTSpaceContext *, const int) { return 4; };
	data.out.clear();
	EXPECT_FALSE(genTangSpaceDefault(&ctx));
	EXPECT_TRUE(data.out.empty());
}

} // namespace
