// Mesh: surface bookkeeping against the visual server's records, the checks
// that keep records and server surfaces in line, morph targets, the saved
// form through its hooks and through both resource formats, and the shape
// and outline builders.

#include "core/object_type_db.h"
#include "tests/scene/resources/mesh_test_fixture.h"

namespace {

// Drives Mesh through its public calls, its property hooks and its script binding, and after each
// step compares the mesh's own record with what the server `vs` holds under the same RID. Surfaces
// are built from plain vertex lists by `surface_arrays`, with `quad_x` supplying a triangle whose
// box is easy to work out by hand. Refused calls run while an `ErrorCapture` is alive, so the
// exact messages and their order are part of what is checked. Order matters throughout: morph
// targets must be declared before the first surface, and saved surfaces must be loaded in index
// order.
typedef MeshTest MeshResourceTest;

// Three corners, not four: one triangle in the z = 0 plane, two corners at p_from and one at p_to.
// Its box starts at (p_from, 0, 0) with size (p_to - p_from, 1, 0), so quad_x(5, 6) gives (5, 0,
// 0) and (1, 1, 0). Valid indices are 0 to 2, which the bad-index cases rely on.
std::vector<Vector3> quad_x(float p_from, float p_to) {
	return { Vector3(p_from, 0, 0), Vector3(p_to, 0, 0), Vector3(p_from, 1, 0) };
}

TEST_F(MeshResourceTest, SurfacesKeepBoxesFormatsAndServerRecordsInStep) {
	Ref<Mesh> m = memnew(Mesh);
	EXPECT_EQ(m->get_surface_count(), 0);
	EXPECT_EQ(m->get_morph_target_count(), 0);
	EXPECT_EQ(m->get_morph_target_mode(), Mesh::MORPH_MODE_RELATIVE);
	EXPECT_EQ(m->get_aabb(), AABB());
	EXPECT_EQ(m->get_custom_aabb(), AABB());
	EXPECT_EQ(m->get_base_extension(), "msh");
	// The server hears the resource's mode at once, so a reloaded copy
	// (which sends its saved mode) draws alike.
	EXPECT_EQ(vs->mesh_get_morph_target_mode(m->get_rid()), VisualServer::MORPH_MODE_RELATIVE);

	// A single point gives a box of zero size placed at the point, not an empty box at the origin.
	// Removing that last surface must bring back the default AABB, so the mesh cannot keep the old
	// position.
	m->add_surface(Mesh::PRIMITIVE_POINTS, surface_arrays({ Vector3(1, 2, 3) }));
	EXPECT_EQ(m->get_aabb(), AABB(Vector3(1, 2, 3), Vector3()));
	EXPECT_EQ(m->surface_get_format(0), 1u);
	EXPECT_EQ(m->surface_get_array_index_len(0), 0);
	m->surface_remove(0);
	EXPECT_EQ(m->get_aabb(), AABB());

	m->add_surface(Mesh::PRIMITIVE_TRIANGLES, surface_arrays(quad_x(0, 1), { 0, 1, 2 }));
	m->add_surface(Mesh::PRIMITIVE_TRIANGLES, surface_arrays(quad_x(5, 6)), Array(), true);
	// The format is a bit mask: 1 for the vertices alone, as with the point above, and 1 + 256 =
	// 257 once an index array is present.
	EXPECT_EQ(m->surface_get_format(0), 257u);
	EXPECT_EQ(m->surface_get_array_index_len(0), 3);
	EXPECT_EQ(m->surface_get_array_len(1), 3);
	EXPECT_TRUE(m->surface_is_alpha_sorting_enabled(1));
	EXPECT_FALSE(m->surface_is_alpha_sorting_enabled(0));
	// The union of x 0..1 and x 5..6 starts at 0 and is 6 wide, so the gap between the surfaces
	// counts.
	EXPECT_EQ(m->get_aabb(), AABB(Vector3(0, 0, 0), Vector3(6, 1, 0)));
	EXPECT_EQ(vs->mesh_get_surface_count(m->get_rid()), 2);
	// Removing surface 0 moves the second one down to index 0 and shrinks the box to what is left.
	// From here on index 0 means the quad that starts at x = 5.
	m->surface_remove(0);
	EXPECT_EQ(m->get_aabb(), AABB(Vector3(5, 0, 0), Vector3(1, 1, 0)));
	EXPECT_EQ(vs->mesh_get_surface_count(m->get_rid()), 1);

	// A per-surface box enters only at the next recomputation.
	m->surface_set_custom_aabb(0, AABB(Vector3(-1, -1, -1), Vector3(1, 1, 1)));
	EXPECT_EQ(m->get_aabb(), AABB(Vector3(5, 0, 0), Vector3(1, 1, 0)));

	Ref<FixedMaterial> mat = memnew(FixedMaterial);
	m->surface_set_material(0, mat);
	m->surface_set_name(0, "hull");
	EXPECT_EQ(vs->mesh_surface_get_material(m->get_rid(), 0), mat->get_rid());
	EXPECT_EQ(m->surface_get_material(0), Ref<Material>(mat));
	EXPECT_EQ(m->surface_get_name(0), "hull");

	// A bad index is reported and answered with a fallback. For the primitive type that is
	// PRIMITIVE_LINES, which a real surface can also have, so a caller cannot detect the failure
	// from the value alone; the array length answers -1 instead.
	ErrorCapture errors;
	EXPECT_EQ(m->surface_get_primitive_type(5), Mesh::PRIMITIVE_LINES);
	EXPECT_EQ(m->surface_get_arrays(5).size(), 0);
	EXPECT_EQ(m->surface_get_array_len(-1), -1);
	EXPECT_EQ(m->get_morph_target_name(0), StringName());
	// The texts follow the order of the four calls above and contain the parameter names used
	// inside Mesh (`p_idx`, `p_surface`, `p_index`), so renaming a parameter there changes what is
	// expected here.
	EXPECT_EQ(errors.texts(), (std::vector<std::string>{ "Index p_idx out of size (surfaces.size()).", "Index p_surface out of size (surfaces.size()).",
	                                                     "Index p_idx out of size (surfaces.size()).", "Index p_index out of size (morph_targets.size())." }));
}

// A surface the mesh or the server refuses leaves no record: materials,
// removals and saves of later surfaces still reach the right one.
TEST_F(MeshResourceTest, RefusedSurfacesLeaveTheMeshUnchanged) {
	// One input that must be refused. `primitive` is a plain int so that the table can hold 7,
	// which names no primitive; it is cast at the call.
	struct Case {
		const char *what;
		int primitive;
		Array arrays;
		Array morphs;
		const char *mesh_error; // nullptr: the server reports
	};
	Array eight;
	eight.resize(8);
	// Three vertices with a single normal: the slot has the right type but the wrong length.
	Array normals_short = surface_arrays(quad_x(0, 1));
	normals_short[Mesh::ARRAY_NORMAL] = dvec<Vector3>({ Vector3(0, 0, 1) });
	// The slot count is right, but the vertex slot holds a generic Array with one Vector3 in it
	// where the other cases store a typed vertex array.
	Array generic_vertices;
	generic_vertices.resize(Mesh::ARRAY_MAX);
	Array g;
	g.push_back(Vector3(1, 0, 0));
	generic_vertices[Mesh::ARRAY_VERTEX] = g;
	// The entry itself is well formed. It is refused because the mesh declares no morph targets,
	// so the list should have had 0 entries and has 1.
	Array one_morph;
	one_morph.push_back(surface_arrays(quad_x(0, 1)));
	std::vector<Case> cases = {
		{ "eight slots", Mesh::PRIMITIVE_POINTS, eight, Array(), "Condition ' p_arrays.size()!=ARRAY_MAX ' is true." },
		{ "no vertices", Mesh::PRIMITIVE_POINTS, surface_arrays({}), Array(), "Condition ' len==0 ' is true." },
		{ "index past the vertices", Mesh::PRIMITIVE_TRIANGLES, surface_arrays(quad_x(0, 1), { 0, 1, 3 }), Array(), "Condition ' bad >= 0 ' is true." },
		{ "negative index", Mesh::PRIMITIVE_TRIANGLES, surface_arrays(quad_x(0, 1), { 0, -1, 2 }), Array(), "Condition ' bad >= 0 ' is true." },
		{ "short normals", Mesh::PRIMITIVE_TRIANGLES, normals_short, Array(), nullptr },
		{ "vertices in a generic array", Mesh::PRIMITIVE_POINTS, generic_vertices, Array(), nullptr },
		{ "primitive 7", 7, surface_arrays(quad_x(0, 1)), Array(), nullptr },
		{ "a morph list without morph targets", Mesh::PRIMITIVE_TRIANGLES, surface_arrays(quad_x(0, 1)), one_morph, nullptr },
	};
	Ref<Mesh> m = memnew(Mesh);
	m->add_surface(Mesh::PRIMITIVE_LINES, surface_arrays({ Vector3(), Vector3(1, 1, 1) }));
	const AABB box = m->get_aabb();
	// The same mesh goes through all the cases, so a record left behind by one refusal would also
	// upset the counts in the cases after it.
	for (const Case &c : cases) {
		SCOPED_TRACE(c.what);
		ErrorCapture errors;
		m->add_surface((Mesh::PrimitiveType)c.primitive, c.arrays, c.morphs);
		// At least one error is required, not exactly one, and just the first text is compared, so
		// further reports for the same refusal are allowed.
		ASSERT_GE(errors.count(), 1u);
		if (c.mesh_error) {
			EXPECT_EQ(errors.texts()[0], c.mesh_error);
		}
		EXPECT_EQ(m->get_surface_count(), 1);
		EXPECT_EQ(vs->mesh_get_surface_count(m->get_rid()), 1);
		EXPECT_EQ(m->get_aabb(), box);
	}
	// The next accepted surface must get index 1 on both sides. Its first vertex has x = 3, while
	// the surface before it and the refused quads start at x = 0, so reading the arrays back shows
	// which surface index 1 reaches.
	m->add_surface(Mesh::PRIMITIVE_TRIANGLES, surface_arrays(quad_x(3, 4)));
	m->surface_set_name(1, "second");
	EXPECT_EQ(m->surface_get_primitive_type(1), Mesh::PRIMITIVE_TRIANGLES);
	EXPECT_EQ(DVector<Vector3>(m->surface_get_arrays(1)[Mesh::ARRAY_VERTEX])[0], Vector3(3, 0, 0));

	// The saved form's loader hears the refusal too.
	Ref<Mesh> loaded = memnew(Mesh);
	Dictionary d;
	d["primitive"] = Mesh::PRIMITIVE_TRIANGLES;
	d["arrays"] = surface_arrays(quad_x(0, 1), { 0, 1, 9 });
	d["morph_arrays"] = Array();
	ErrorCapture errors;
	// Starts as true so that the false below can come only from `set` reporting the refusal. Index
	// 9 is past the three vertices.
	bool valid = true;
	loaded->set("surfaces/0", d, &valid);
	EXPECT_FALSE(valid);
	EXPECT_EQ(loaded->get_surface_count(), 0);
}

TEST_F(MeshResourceTest, MorphTargetsAreNamedUniquelyAndOnlyChangeWithoutSurfaces) {
	Ref<Mesh> m = memnew(Mesh);
	// The first use of a name keeps it as it is and numbering starts at 2: "smile", "smile 2",
	// "smile 3".
	for (int i = 0; i < 3; i++)
		m->add_morph_target("smile");
	ASSERT_EQ(m->get_morph_target_count(), 3);
	EXPECT_EQ(m->get_morph_target_name(1), StringName("smile 2"));
	EXPECT_EQ(m->get_morph_target_name(2), StringName("smile 3"));
	EXPECT_EQ(vs->mesh_get_morph_target_count(m->get_rid()), 3);

	// Clearing reaches the server too, so the next plain surface is taken.
	m->clear_morph_targets();
	EXPECT_EQ(vs->mesh_get_morph_target_count(m->get_rid()), 0);
	m->add_surface(Mesh::PRIMITIVE_TRIANGLES, surface_arrays(quad_x(0, 1)));
	EXPECT_EQ(m->get_surface_count(), 1);

	{
		// With a surface in place, both adding and clearing targets are refused, since existing
		// surfaces were built for the target count of that moment. Each call reports once, in call
		// order.
		ErrorCapture errors;
		m->add_morph_target("late");
		m->clear_morph_targets();
		ASSERT_EQ(errors.count(), 2u);
		EXPECT_EQ(errors.get()[0].error, "Condition ' surfaces.size() ' is true.");
		EXPECT_EQ(errors.get()[0].detail, "Can't add a shape key count if surfaces are already created.");
		EXPECT_EQ(errors.get()[1].detail, "Can't set shape key count if surfaces are already created.");
		EXPECT_EQ(m->get_morph_target_count(), 0);
	}

	// Two targets need exactly two morph entries holding the surface's
	// slots below the bones.
	Ref<Mesh> two = memnew(Mesh);
	two->add_morph_target("a");
	two->add_morph_target("b");
	Array base = surface_arrays(quad_x(0, 1));
	Array morph = surface_arrays(quad_x(0, 2));
	Array morphs;
	morphs.push_back(morph);
	{
		// Two different refusals: first one morph entry for two targets, then two entries of which
		// the second carries normals that the base surface does not have.
		ErrorCapture errors;
		two->add_surface(Mesh::PRIMITIVE_TRIANGLES, base, morphs);
		EXPECT_EQ(two->get_surface_count(), 0);
		Array with_normals = surface_arrays(quad_x(0, 2));
		with_normals[Mesh::ARRAY_NORMAL] = dvec<Vector3>({ Vector3(0, 0, 1), Vector3(0, 0, 1), Vector3(0, 0, 1) });
		Array bad;
		bad.push_back(morph);
		bad.push_back(with_normals);
		two->add_surface(Mesh::PRIMITIVE_TRIANGLES, base, bad);
		EXPECT_EQ(two->get_surface_count(), 0);
	}
	// The same vertex-only morph is added a second time, which brings the list to the two entries
	// needed; the surface is then accepted.
	morphs.push_back(morph);
	two->add_surface(Mesh::PRIMITIVE_TRIANGLES, base, morphs);
	ASSERT_EQ(two->get_surface_count(), 1);
	expect_same_arrays(two->surface_get_morph_arrays(0)[1], morph);

	// Rebuilding tangents would drop the morph arrays: refused, nothing lost.
	ErrorCapture errors;
	two->regen_normalmaps();
	EXPECT_EQ(errors.count(), 1u);
	EXPECT_EQ(two->get_surface_count(), 1);
}

TEST_F(MeshResourceTest, SavedFormListsLoadsAndRefusesSurfacesInOrder) {
	Ref<Mesh> m = memnew(Mesh);
	m->add_surface(Mesh::PRIMITIVE_TRIANGLES, surface_arrays(quad_x(0, 1)));
	m->add_surface(Mesh::PRIMITIVE_LINES, surface_arrays({ Vector3(), Vector3(0, 0, 1) }));
	m->surface_set_name(1, "rim");

	List<PropertyInfo> props;
	m->get_property_list(&props);
	std::vector<std::string> stored;
	// Each kept string is the property's name, a slash and its usage number, so "surfaces/0/5" is
	// the property "surfaces/0" with usage 5. `rfind(prefix, 0) == 0` is a starts-with test and
	// filters out properties that come from the base classes.
	for (List<PropertyInfo>::Element *E = props.front(); E; E = E->next()) {
		const std::string name = String(E->get().name).utf8().get_data();
		if (name.rfind("surface", 0) == 0 || name.rfind("custom", 0) == 0 || name.rfind("morph", 0) == 0)
			stored.push_back(name + "/" + std::to_string(E->get().usage));
	}
	EXPECT_EQ(stored, (std::vector<std::string>{ "surfaces/0/5", "surface_1/name/2", "surface_1/material/2", "surfaces/1/5", "surface_2/name/2",
	                                             "surface_2/material/2", "custom_aabb/custom_aabb/7" }));

	// The two naming schemes count differently: "surfaces/N" starts at 0 and "surface_N/..." at 1.
	// The surface named "rim" is therefore "surfaces/1" here and "surface_2/name" below. Name and
	// material are left out of the dictionary when unset.
	Dictionary d0 = m->get("surfaces/0");
	Dictionary d1 = m->get("surfaces/1");
	EXPECT_EQ(int(d0["primitive"]), Mesh::PRIMITIVE_TRIANGLES);
	EXPECT_FALSE(d0.has("name"));
	EXPECT_FALSE(d0.has("material"));
	EXPECT_EQ(String(d1["name"]), "rim");

	bool valid = false;
	m->set("surface_2/name", "edge", &valid);
	EXPECT_TRUE(valid);
	EXPECT_EQ(m->surface_get_name(1), "edge");
	// Without a part after the slash there is no field to set, so the property is not accepted.
	m->set("surface_2", "x", &valid);
	EXPECT_FALSE(valid);

	// A surface loads only at the index equal to the current count. "surfaces/1" on an empty mesh
	// is refused although its dictionary is good, and the same dictionary is accepted further down
	// once "surfaces/0" is in.
	Ref<Mesh> copy = memnew(Mesh);
	copy->set("surfaces/1", d1, &valid);
	EXPECT_FALSE(valid);
	EXPECT_EQ(copy->get_surface_count(), 0);
	Dictionary partial;
	partial["primitive"] = 4;
	partial["arrays"] = d0["arrays"];
	{
		ErrorCapture errors;
		copy->set("surfaces/0", partial, &valid);
		EXPECT_FALSE(valid);
		EXPECT_EQ(errors.texts(), (std::vector<std::string>{ "Condition ' !d.has(\"morph_arrays\") ' is true. returned: false" }));
	}
	// Stored numbers become enums only once they name one: a primitive or
	// a morph mode out of range is refused before the conversion.
	for (int primitive : { -1, 7, 8, 100 }) {
		ErrorCapture errors;
		Dictionary bad;
		bad["primitive"] = primitive;
		bad["arrays"] = d0["arrays"];
		bad["morph_arrays"] = d0["morph_arrays"];
		copy->set("surfaces/0", bad, &valid);
		EXPECT_FALSE(valid) << primitive;
		EXPECT_EQ(errors.texts(), (std::vector<std::string>{ "Condition ' primitive < PRIMITIVE_POINTS || primitive > PRIMITIVE_TRIANGLE_FAN ' is true. returned: false" }));
		EXPECT_EQ(copy->get_surface_count(), 0);
	}
	for (int mode : { -1, 2, 1000 }) {
		ErrorCapture errors;
		copy->set("morph_target/mode", mode, &valid);
		EXPECT_FALSE(valid) << mode;
		EXPECT_EQ(errors.texts(), (std::vector<std::string>{ "Condition ' mode < MORPH_MODE_NORMALIZED || mode > MORPH_MODE_RELATIVE ' is true. returned: false" }));
		EXPECT_EQ(copy->get_morph_target_mode(), Mesh::MORPH_MODE_RELATIVE);
	}
	copy->set("surfaces/0", d0, &valid);
	EXPECT_TRUE(valid);
	copy->set("surfaces/1", d1, &valid);
	EXPECT_TRUE(valid);
	ASSERT_EQ(copy->get_surface_count(), 2);
	EXPECT_EQ(copy->surface_get_name(1), "rim");
	ErrorCapture errors;
	// Two surfaces are loaded, so index 2 is the first one past the end. Reading it reports an
	// error and also clears `valid`.
	Variant v = copy->get("surfaces/2", &valid);
	EXPECT_FALSE(valid);
	EXPECT_EQ(errors.texts(), (std::vector<std::string>{ "Index idx out of size (surfaces.size())." }));
}

TEST_F(MeshResourceTest, MeshesRoundTripThroughBothFormats) {
	Ref<Mesh> m = memnew(Mesh);
	// The target has to be declared before add_surface, which checks the morph list against it.
	// The mode is set to NORMALIZED because a new mesh starts as RELATIVE, so a mode lost in
	// saving would show.
	m->add_morph_target("open");
	m->set_morph_target_mode(Mesh::MORPH_MODE_NORMALIZED);
	Array a = surface_arrays(quad_x(0, 1), { 0, 2, 1 });
	a[Mesh::ARRAY_NORMAL] = dvec<Vector3>({ Vector3(0, 0, 1), Vector3(0, 0, 1), Vector3(0, 0, -1) });
	a[Mesh::ARRAY_COLOR] = dvec<Color>({ Color(1, 0, 0), Color(0, 0.5, 0), Color(0, 0, 1, 0.25) });
	a[Mesh::ARRAY_TEX_UV] = dvec<Vector2>({ Vector2(0, 0), Vector2(1, 0), Vector2(0, 1) });
	// Bones and weights hold four numbers per vertex, so three vertices need 12 of each. The
	// weights of each vertex add up to 1: 0.5 + 0.5, then 1, then 4 x 0.25.
	a[Mesh::ARRAY_BONES] = dvec<real_t>({ 0, 1, 2, 3, 1, 0, 0, 0, 2, 2, 2, 2 });
	a[Mesh::ARRAY_WEIGHTS] = dvec<real_t>({ 0.5, 0.5, 0, 0, 1, 0, 0, 0, 0.25, 0.25, 0.25, 0.25 });
	// The morph repeats the base's normal, colour and UV slots, because an entry must have the
	// same slots as its surface up to the bones. It has no bones, weights or indices.
	Array morph = surface_arrays(quad_x(0, 2));
	morph[Mesh::ARRAY_NORMAL] = a[Mesh::ARRAY_NORMAL];
	morph[Mesh::ARRAY_COLOR] = a[Mesh::ARRAY_COLOR];
	morph[Mesh::ARRAY_TEX_UV] = a[Mesh::ARRAY_TEX_UV];
	Array morphs;
	morphs.push_back(morph);
	m->add_surface(Mesh::PRIMITIVE_TRIANGLES, a, morphs, true);
	ASSERT_EQ(m->get_surface_count(), 1);
	Ref<FixedMaterial> mat = memnew(FixedMaterial);
	m->surface_set_material(0, mat);
	m->surface_set_name(0, "face");
	m->set_custom_aabb(AABB(Vector3(-2, -2, -2), Vector3(4, 4, 4)));

	for (const char *ext : { "xml", "res" }) {
		SCOPED_TRACE(ext);
		Ref<Mesh> l = save_and_load(m, String("mesh.") + ext);
		ASSERT_TRUE(l.is_valid());
		ASSERT_EQ(l->get_surface_count(), 1);
		EXPECT_EQ(l->get_morph_target_count(), 1);
		EXPECT_EQ(l->get_morph_target_name(0), StringName("open"));
		EXPECT_EQ(l->get_morph_target_mode(), Mesh::MORPH_MODE_NORMALIZED);
		EXPECT_EQ(vs->mesh_get_morph_target_mode(l->get_rid()), VisualServer::MORPH_MODE_NORMALIZED);
		EXPECT_EQ(l->surface_get_primitive_type(0), Mesh::PRIMITIVE_TRIANGLES);
		EXPECT_EQ(l->surface_get_format(0), m->surface_get_format(0));
		// Compared with the arrays handed to add_surface, not with a second read of `m`, so a
		// change made while adding the surface would show here as well.
		expect_same_arrays(l->surface_get_arrays(0), a);
		expect_same_arrays(l->surface_get_morph_arrays(0)[0], morph);
		EXPECT_TRUE(l->surface_is_alpha_sorting_enabled(0));
		EXPECT_EQ(l->surface_get_name(0), "face");
		EXPECT_TRUE(l->surface_get_material(0).is_valid());
		EXPECT_EQ(l->get_custom_aabb(), m->get_custom_aabb());
		EXPECT_EQ(l->get_aabb(), m->get_aabb());
	}
}

TEST_F(MeshResourceTest, FacesShapesAndConvexPoints) {
	// Vertex i is (i, i % 2, i % 3), so each corner is recognisable. Corner 2 of face 1 is vertex
	// 3 + 2 = 5, that is (5, 1, 2).
	std::vector<Vector3> six;
	for (int i = 0; i < 6; i++)
		six.push_back(Vector3(i, i % 2, i % 3));
	Ref<Mesh> m = memnew(Mesh);
	m->add_surface(Mesh::PRIMITIVE_TRIANGLES, surface_arrays(six));
	Ref<TriangleMesh> tm = m->generate_triangle_mesh();
	ASSERT_TRUE(tm.is_valid());
	EXPECT_EQ(m->generate_triangle_mesh(), tm); // built once
	DVector<Face3> faces = m->get_faces();
	ASSERT_EQ(faces.size(), 2);
	EXPECT_EQ(faces[1].vertices[2], Vector3(5, 1, 2));
	Ref<ConcavePolygonShape> soup = m->create_trimesh_shape();
	ASSERT_TRUE(soup.is_valid());

	// A new surface drops the cache; seven corners make no triangles.
	m->add_surface(Mesh::PRIMITIVE_TRIANGLES, surface_arrays({ Vector3() }));
	EXPECT_EQ(m->get_faces().size(), 0);
	EXPECT_TRUE(m->create_trimesh_shape().is_null());

	// Lines give no faces, yet a convex shape can still be built, because it takes the vertices of
	// the surface whatever the primitive. An empty mesh yields a valid shape with no points,
	// unlike create_trimesh_shape, which answers null when there are no faces.
	Ref<Mesh> lines = memnew(Mesh);
	lines->add_surface(Mesh::PRIMITIVE_LINES, surface_arrays({ Vector3(), Vector3(1, 0, 0), Vector3(0, 1, 0), Vector3(0, 0, 1) }));
	EXPECT_EQ(lines->get_faces().size(), 0);
	Ref<ConvexPolygonShape> hull = lines->create_convex_shape();
	ASSERT_TRUE(hull.is_valid());
	EXPECT_EQ(hull->get_points().size(), 4);
	Ref<ConvexPolygonShape> none = Ref<Mesh>(memnew(Mesh))->create_convex_shape();
	EXPECT_EQ(none->get_points().size(), 0);

	// Indexed: corners follow the indices.
	Ref<Mesh> indexed = memnew(Mesh);
	indexed->add_surface(Mesh::PRIMITIVE_TRIANGLES, surface_arrays({ Vector3(), Vector3(1, 0, 0), Vector3(0, 1, 0) }, { 2, 1, 0 }));
	ASSERT_EQ(indexed->get_faces().size(), 1);
	EXPECT_EQ(indexed->get_faces()[0].vertices[0], Vector3(0, 1, 0));
}

TEST_F(MeshResourceTest, OutlinesPushCornersOutAndReverseTheWinding) {
	{
		Ref<Mesh> m = memnew(Mesh);
		m->add_surface(Mesh::PRIMITIVE_TRIANGLES, surface_arrays({ Vector3(), Vector3(1, 0, 0), Vector3(0, 1, 0) }));
		Ref<Mesh> o = m->create_outline(0.5);
		ASSERT_TRUE(o.is_valid());
		const Array a = o->surface_get_arrays(0);
		// The source has no indices, yet the outline gets an index list. Swapping the last two
		// corners of each triangle, 0 1 2 to 0 2 1, reverses the winding.
		EXPECT_EQ(stdvec(DVector<int>(a[Mesh::ARRAY_INDEX])), (std::vector<int>{ 0, 2, 1 }));
		// The face normal (p0 - p2) x (p0 - p1) is (0, 0, -1).
		EXPECT_EQ(DVector<Vector3>(a[Mesh::ARRAY_VERTEX])[1], Vector3(1, 0, -0.5));
	}
	{
		Ref<Mesh> m = memnew(Mesh);
		m->add_surface(Mesh::PRIMITIVE_TRIANGLES, surface_arrays({ Vector3(), Vector3(1, 0, 0), Vector3(0, 1, 0), Vector3(1, 1, 0) }, { 0, 1, 2, 2, 1, 3 }));
		m->add_surface(Mesh::PRIMITIVE_TRIANGLES, surface_arrays({ Vector3(0, 0, 5), Vector3(1, 0, 5), Vector3(0, 1, 5) }, { 0, 1, 2 }));
		Ref<Mesh> o = m->create_outline(0);
		ASSERT_TRUE(o.is_valid());
		const Array a = o->surface_get_arrays(0);
		// Both surfaces end up in one. The first has 4 vertices, so the second's indices move up
		// by 4: 0 1 2 becomes 4 5 6 and, reversed, 4 6 5. Vertex 6 is therefore the second
		// surface's vertex 2.
		EXPECT_EQ(stdvec(DVector<int>(a[Mesh::ARRAY_INDEX])), (std::vector<int>{ 0, 2, 1, 2, 3, 1, 4, 6, 5 }));
		EXPECT_EQ(DVector<Vector3>(a[Mesh::ARRAY_VERTEX])[6], Vector3(0, 1, 5));
	}
	{
		// Corners shared by the cube's faces move along their normalised
		// blend: a corner of three faces goes out along the diagonal.
		Ref<SurfaceTool> st = memnew(SurfaceTool);
		st->begin(Mesh::PRIMITIVE_TRIANGLES);
		// Bit 0 of a corner's number is its x, bit 1 its y and bit 2 its z, so corner 6 is (0, 1,
		// 1).
		const Vector3 c[8] = { Vector3(0, 0, 0), Vector3(1, 0, 0), Vector3(0, 1, 0), Vector3(1, 1, 0), Vector3(0, 0, 1), Vector3(1, 0, 1), Vector3(0, 1, 1), Vector3(1, 1, 1) };
		const int faces[6][4] = { { 0, 2, 3, 1 }, { 4, 5, 7, 6 }, { 0, 1, 5, 4 }, { 2, 6, 7, 3 }, { 0, 4, 6, 2 }, { 1, 3, 7, 5 } };
		for (const auto &f : faces) {
			// Splits each face into two triangles in an order that makes the normal formula above
			// point outwards. Face {0, 2, 3, 1} starts with corners 0, 3, 2, whose normal is (0,
			// 0, -1), away from the cube. The opposite order would push the corners inwards and
			// fail the direction check.
			for (int k : { 0, 2, 1, 0, 3, 2 })
				st->add_vertex(c[f[k]]);
		}
		Ref<Mesh> cube = st->commit();
		Ref<Mesh> o = cube->create_outline(1);
		ASSERT_TRUE(o.is_valid());
		const DVector<Vector3> moved = o->surface_get_arrays(0)[Mesh::ARRAY_VERTEX];
		const DVector<Vector3> orig = cube->surface_get_arrays(0)[Mesh::ARRAY_VERTEX];
		for (int i = 0; i < orig.size(); i++) {
			const Vector3 d = moved[i] - orig[i];
			const Vector3 out = (orig[i] - Vector3(0.5, 0.5, 0.5)).normalized();
			EXPECT_NEAR(d.length(), 1, 1e-5) << i;
			// The limit leaves room for uneven blends. If one face counts twice, the direction (2,
			// 1, 1) still has a dot product of 4 / sqrt(18), about 0.94, with the diagonal. A
			// corner moved along one face's normal alone would give 1 / sqrt(3), about 0.58, and
			// fail.
			EXPECT_GT(d.dot(out), 0.9) << i;
		}
		// With no distance the vertices must come back equal and in the same order, not just
		// close.
		Ref<Mesh> same = cube->create_outline(0);
		EXPECT_TRUE(bool(Variant(same->surface_get_arrays(0)[Mesh::ARRAY_VERTEX]) == Variant(orig)));
	}
	ErrorCapture errors;
	{
		Ref<Mesh> m = memnew(Mesh);
		// The line surface comes first and supplies no triangle corners, so the outline is refused
		// with a null result even though a triangle surface follows it.
		m->add_surface(Mesh::PRIMITIVE_LINES, surface_arrays({ Vector3(), Vector3(1, 0, 0) }));
		m->add_surface(Mesh::PRIMITIVE_TRIANGLES, surface_arrays(quad_x(0, 1)));
		EXPECT_TRUE(m->create_outline(1).is_null());
		EXPECT_EQ(errors.texts(), (std::vector<std::string>{ "Condition ' !vc ' is true. returned: Ref<Mesh>()" }));
	}
	// Four corners of a plain triangle list: the walk and the new index
	// list would run past the vertices. Refused.
	Ref<Mesh> m = memnew(Mesh);
	m->add_surface(Mesh::PRIMITIVE_TRIANGLES, surface_arrays({ Vector3(), Vector3(1, 0, 0), Vector3(0, 1, 0), Vector3(1, 1, 0) }));
	// This capture still holds the error from the line surface case; without clearing it the count
	// below would be 2.
	errors.clear();
	EXPECT_TRUE(m->create_outline(1).is_null());
	EXPECT_EQ(errors.count(), 1u);
}

TEST_F(MeshResourceTest, ScriptInterface) {
	EXPECT_EQ(ObjectTypeDB::get_integer_constant("Mesh", "NO_INDEX_ARRAY"), -1);
	EXPECT_EQ(ObjectTypeDB::get_integer_constant("Mesh", "ARRAY_WEIGHTS_SIZE"), 4);
	EXPECT_EQ(ObjectTypeDB::get_integer_constant("Mesh", "ARRAY_FORMAT_INDEX"), 256);
	EXPECT_EQ(ObjectTypeDB::get_integer_constant("Mesh", "PRIMITIVE_TRIANGLE_FAN"), 6);
	Ref<Mesh> m = memnew(Mesh);
	Variant::CallError ce;
	Variant prim = Mesh::PRIMITIVE_TRIANGLES;
	Variant arrays = surface_arrays(quad_x(0, 1));
	Variant morphs = Array();
	// `call` takes pointers to the arguments and a separate count, so the Variants must outlive
	// the call and the count must match the array. Two arguments are too few because the morph
	// list has no default; the fourth, alpha sorting, may be left out and is then off.
	const Variant *two[] = { &prim, &arrays };
	m->call("add_surface", two, 2, ce);
	EXPECT_EQ(ce.error, Variant::CallError::CALL_TOO_FEW_ARGUMENTS);
	const Variant *three[] = { &prim, &arrays, &morphs };
	m->call("add_surface", three, 3, ce);
	EXPECT_EQ(ce.error, Variant::CallError::CALL_OK);
	// A count of 1 also shows that the call with too few arguments added nothing.
	ASSERT_EQ(m->get_surface_count(), 1);
	EXPECT_FALSE(m->surface_is_alpha_sorting_enabled(0));
}

} // namespace
