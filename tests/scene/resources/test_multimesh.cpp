// MultiMesh (instances kept by the server, bounds, the stored arrays, a
// round trip of 16,384 instances) and MeshLibrary (items by id, owner
// notices and signals, the stored form).

#include <cmath>

#include "tests/scene/resources/mesh_test_fixture.h"

namespace {

// Drives MultiMesh and MeshLibrary through their methods and through property names such as
// transform_array and item/4/mesh. The tests are long sequences on one object, where later steps
// rely on the counts, transforms or items left by earlier ones, so moving a step changes what the
// next ones expect. The large MultiMesh test works out the bounds a second way and compares them
// with generate_aabb, then compares the instances after save_and_load. The library test logs
// notices through LibraryOwner, cuts that tie, and goes on with the same library.
typedef MeshTest MultiMeshTest;
typedef MeshTest MeshLibraryTest;

std::vector<int> ints_of(const Vector<int> &p_values) {
	std::vector<int> out;
	for (int i = 0; i < p_values.size(); i++)
		out.push_back(p_values[i]);
	return out;
}

// Two points at opposite corners are enough to give the mesh a box from -1 to 1 on each axis.
Ref<Mesh> unit_box_mesh() {
	Ref<Mesh> m = memnew(Mesh);
	m->add_surface(Mesh::PRIMITIVE_POINTS, surface_arrays({ Vector3(-1, -1, -1), Vector3(1, 1, 1) }));
	return m;
}

TEST_F(MultiMeshTest, InstancesBoundsAndStoredArrays) {
	Ref<MultiMesh> mm = memnew(MultiMesh);
	EXPECT_EQ(mm->get_instance_count(), 0);
	EXPECT_EQ(mm->get_aabb(), AABB());
	// With no instances the property is still a typed, empty array and not NIL.
	EXPECT_EQ(Variant(mm->get("transform_array")).get_type(), Variant::VECTOR3_ARRAY);
	EXPECT_EQ(DVector<Vector3>(mm->get("transform_array")).size(), 0);
	EXPECT_EQ(DVector<Color>(mm->get("color_array")).size(), 0);
	EXPECT_EQ(mm->get_base_extension(), "mmsh");
	{
		ErrorCapture errors;
		mm->generate_aabb();
		ASSERT_EQ(errors.count(), 1u);
		EXPECT_EQ(errors.get()[0].error, "Condition ' mesh.is_null() ' is true.");
		EXPECT_EQ(errors.get()[0].detail, "Cannot generate AABB if mesh is null.");
	}

	mm->set_mesh(unit_box_mesh());
	mm->generate_aabb();
	EXPECT_EQ(mm->get_aabb(), AABB()); // no instances

	mm->set_instance_count(1);
	mm->set_instance_transform(0, Transform(Matrix3(), Vector3(1, 2, 3)));
	// Growing the count keeps the transforms already set and gives the new instances the identity.
	mm->set_instance_count(3);
	EXPECT_EQ(mm->get_instance_transform(0).origin, Vector3(1, 2, 3));
	EXPECT_EQ(mm->get_instance_transform(2), Transform());
	mm->set_instance_count(2);
	mm->set_instance_transform(0, Transform());
	mm->set_instance_transform(1, Transform(Matrix3(), Vector3(10, 0, 0)));
	mm->generate_aabb();
	// The first box spans -1 to 1 in x and the second, moved by 10, spans 9 to 11. Together they
	// run from -1 to 11, a width of 12; y and z stay 2 wide.
	EXPECT_EQ(mm->get_aabb(), AABB(Vector3(-1, -1, -1), Vector3(12, 2, 2)));
	EXPECT_EQ(vs->multimesh_get_aabb(mm->get_rid(), AABB()), mm->get_aabb());

	mm->set_instance_color(0, Color(0.5, 0.5, 0.5, 1));
	// Colours are kept as bytes and cut, not rounded: 0.5 * 255 = 127.5 becomes 127.
	EXPECT_EQ(mm->get_instance_color(0), Color(127 / 255.0, 127 / 255.0, 127 / 255.0, 1));

	// Basis rows, then the origin; a +90 degree turn about z.
	Transform turned(Matrix3(Vector3(0, 0, 1), Math_PI / 2), Vector3(4, 5, 6));
	// The computed turn leaves tiny remainders where the cosine of a right angle should be 0.
	// Exact values are put in so that the vectors below can be compared with ==.
	turned.basis = Matrix3(0, -1, 0, 1, 0, 0, 0, 0, 1);
	mm->set_instance_transform(1, turned);
	const DVector<Vector3> stored = mm->get("transform_array");
	// Four vectors per instance, so two instances give eight.
	EXPECT_EQ(stdvec(stored), (std::vector<Vector3>{ Vector3(1, 0, 0), Vector3(0, 1, 0), Vector3(0, 0, 1), Vector3(), Vector3(0, -1, 0), Vector3(1, 0, 0), Vector3(0, 0, 1), Vector3(4, 5, 6) }));

	// Lengths must match the count (a ninth entry is ignored).
	DVector<Vector3> nine = stored;
	// Nine vectors still pass the length check, because 9 / 4 is 2 in integer division.
	nine.push_back(Vector3(7, 7, 7));
	bool valid = false;
	mm->set("transform_array", nine, &valid);
	EXPECT_EQ(mm->get_instance_transform(1), turned);
	ErrorCapture errors;
	// Four vectors describe one instance, 4 / 4 = 1, and one colour is also one short of the two
	// instances. Both writes are refused whole, so instance 0 does not become the 9, 9, 9 basis
	// row.
	mm->set("transform_array", dvec<Vector3>({ Vector3(9, 9, 9), Vector3(), Vector3(), Vector3() }));
	mm->set("color_array", dvec<Color>({ Color() }));
	EXPECT_EQ(errors.texts(), (std::vector<std::string>{ "Condition ' (len/4) != instance_count ' is true.", "Condition ' len != instance_count ' is true." }));
	EXPECT_EQ(mm->get_instance_transform(0), Transform());

	// A count a file or script cannot make the server allocate: refused,
	// the instances kept.
	errors.clear();
	// A large but reasonable count is accepted, so the refusals below concern the extreme values.
	// The count goes back to 2 first, to show that a refusal keeps it.
	mm->set_instance_count(20000);
	EXPECT_EQ(mm->get_instance_count(), 20000);
	mm->set_instance_count(2);
	mm->set_instance_count(0x7fffffff);
	mm->set_instance_count(-1);
	EXPECT_EQ(errors.count(), 2u);
	EXPECT_EQ(mm->get_instance_count(), 2);
}

TEST_F(MultiMeshTest, SixteenThousandInstancesRoundTripThroughBothFormats) {
	const int n = 16384;
	Ref<MultiMesh> mm = memnew(MultiMesh);
	mm->set_mesh(unit_box_mesh());
	mm->set_instance_count(n);
	for (int i = 0; i < n; i++) {
		Transform t;
		// Eight turns of 45 degrees combine with three heights, so the pattern repeats after 24
		// instances.
		t.basis = Matrix3(Vector3(0, 1, 0), (i % 8) * (Math_PI / 4));
		t.basis.scale(Vector3(1, 1 + (i % 3), 1));
		// A grid of 128 by 128, spaced by 2: the integer division i / 128 gives the row. Instance
		// 130 sits at (4, 0, 2).
		t.origin = Vector3(i % 128, 0, i / 128) * 2;
		mm->set_instance_transform(i, t);
		mm->set_instance_color(i, Color((i % 256) / 255.0, 0, 1));
	}
	mm->generate_aabb();
	// The box around every corner of every moved mesh box.
	Vector3 lo(1e9, 1e9, 1e9), hi(-1e9, -1e9, -1e9);
	for (int i = 0; i < n; i++) {
		const Transform t = mm->get_instance_transform(i);
		for (int k = 0; k < 8; k++) {
			// The three low bits of k choose the corner's signs: k = 5 has bits 0 and 2 set and
			// gives (1, -1, 1).
			const Vector3 p = t.xform(Vector3(k & 1 ? 1 : -1, k & 2 ? 1 : -1, k & 4 ? 1 : -1));
			lo = Vector3(MIN(lo.x, p.x), MIN(lo.y, p.y), MIN(lo.z, p.z));
			hi = Vector3(MAX(hi.x, p.x), MAX(hi.y, p.y), MAX(hi.z, p.z));
		}
	}
	const AABB box = mm->get_aabb();
	for (int a = 0; a < 3; a++) {
		EXPECT_NEAR(box.pos[a], lo[a], 1e-4) << a;
		// The far side is a sum and reaches about 255, where rounding is coarser than near the low
		// corner, hence the wider tolerance.
		EXPECT_NEAR(box.pos[a] + box.size[a], hi[a], 1e-3) << a;
	}

	for (const char *ext : { "xml", "res" }) {
		SCOPED_TRACE(ext);
		Ref<MultiMesh> l = save_and_load(mm, String("many.") + ext);
		ASSERT_TRUE(l.is_valid());
		ASSERT_EQ(l->get_instance_count(), n);
		for (int a = 0; a < 3; a++) {
			EXPECT_NEAR(l->get_aabb().pos[a], box.pos[a], 1e-4);
			EXPECT_NEAR(l->get_aabb().size[a], box.size[a], 1e-3);
		}
		ASSERT_TRUE(l->get_mesh().is_valid());
		EXPECT_EQ(l->get_mesh()->get_aabb(), mm->get_mesh()->get_aabb());
		// 97 shares no factor with 24, so the 169 samples meet every pairing of turn and height.
		for (int i = 0; i < n; i += 97) {
			const Transform a = l->get_instance_transform(i), b = mm->get_instance_transform(i);
			for (int r = 0; r < 3; r++) {
				for (int c = 0; c < 3; c++)
					ASSERT_NEAR(a.basis[r][c], b.basis[r][c], 1e-6) << i;
			}
			// Origins are whole numbers up to 254 and survive both formats exactly, unlike the
			// turned and scaled bases.
			ASSERT_EQ(a.origin, b.origin) << i;
			// Colours are bytes: the decimal text of one loads as the same byte.
			ASSERT_EQ(l->get_instance_color(i), mm->get_instance_color(i)) << i;
		}
	}
}

// Counts the owner notices of the resources it owns.
class LibraryOwner : public Object {
	OV_CLASS(LibraryOwner, Object);

public:
	// Not owned. It must be set before the object is registered or connected, since both handlers
	// use it unchecked.
	std::vector<std::string> *log = nullptr;
	void resource_changed(const RES &p_res) { log->push_back("owners"); }
	void _changed() { log->push_back("changed"); }
	static void _bind_methods() {
		ObjectTypeDB::bind_method(_MD("resource_changed", "res"), &LibraryOwner::resource_changed);
		// connect() in the test names this method by the string "_changed", so the two must agree.
		ObjectTypeDB::bind_method(_MD("_changed"), &LibraryOwner::_changed);
	}
};

TEST_F(MeshLibraryTest, ItemsNoticesAndStoredForm) {
	// Type registration outlasts the test, so a repeated run in the same process must not register
	// the class twice.
	if (!ObjectTypeDB::type_exists("LibraryOwner"))
		ObjectTypeDB::register_type<LibraryOwner>();
	Ref<MeshLibrary> lib = memnew(MeshLibrary);
	EXPECT_EQ(lib->get_item_list().size(), 0);
	EXPECT_EQ(lib->get_last_unused_item_id(), 0);
	EXPECT_EQ(lib->find_item_name("x"), -1);
	EXPECT_EQ(lib->get_base_extension(), "gt");

	std::vector<std::string> log;
	LibraryOwner owner;
	owner.log = &log;
	lib->register_owner(&owner);
	lib->connect("changed", &owner, "_changed");

	lib->clear();
	lib->create_item(5);
	lib->set_item_name(5, "wall");
	lib->set_item_preview(5, Ref<Texture>());
	lib->set_item_mesh(5, unit_box_mesh());
	lib->set_item_shape(5, Ref<Shape>(memnew(ConvexPolygonShape)));
	lib->remove_item(5);
	// In call order: clear, set mesh, set shape and remove each log "owners" and then "changed",
	// while the create, name and preview steps add just two lone "changed" entries between them.
	EXPECT_EQ(log, (std::vector<std::string>{ "owners", "changed", "changed", "changed", "owners", "changed", "owners", "changed", "owners", "changed" }));
	// lib is declared before owner and so outlives it. Both ties are cut while owner still exists,
	// and later edits stay out of the log.
	lib->disconnect("changed", &owner, "_changed");
	lib->unregister_owner(&owner);

	// Created out of order on purpose: the list comes back sorted, the unused id is the highest
	// plus one (10, not the gap at 1), and of two items named "floor" the lower id is found.
	for (int id : { 9, 0, 5 })
		lib->create_item(id);
	lib->set_item_name(0, "floor");
	lib->set_item_name(9, "floor");
	lib->set_item_mesh(9, unit_box_mesh());
	EXPECT_EQ(ints_of(lib->get_item_list()), (std::vector<int>{ 0, 5, 9 }));
	EXPECT_EQ(lib->get_last_unused_item_id(), 10);
	EXPECT_EQ(lib->find_item_name("floor"), 0);
	{
		ErrorCapture errors;
		lib->create_item(-1);
		lib->create_item(0);
		EXPECT_EQ(lib->get_item_name(3), "");
		EXPECT_TRUE(lib->get_item_mesh(3).is_null());
		// Starts as true, so the false checked below must come from the call.
		bool valid = true;
		lib->get("item/12/name", &valid);
		EXPECT_FALSE(valid);
		EXPECT_EQ(errors.texts(), (std::vector<std::string>{ "Condition ' p_item<0 ' is true.", "Condition ' item_map.has(p_item) ' is true.",
		                                                     "Condition ' !item_map.has(p_item) ' is true. returned: \"\"",
		                                                     "Condition ' !item_map.has(p_item) ' is true. returned: Ref<Mesh>()",
		                                                     "Condition ' !item_map.has(idx) ' is true. returned: false" }));
		// The refused second create did not replace item 0 with a blank one.
		EXPECT_EQ(lib->get_item_name(0), "floor");
	}

	// The write hook: a texture as a mesh stores null; an unknown field
	// creates the item and is not handled.
	bool valid = false;
	lib->set("item/4/mesh", Ref<Texture>(memnew(ImageTexture)), &valid);
	EXPECT_TRUE(valid);
	EXPECT_TRUE(lib->has_item(4));
	EXPECT_TRUE(lib->get_item_mesh(4).is_null());
	lib->set("item/3/colour", 1, &valid);
	EXPECT_FALSE(valid);
	EXPECT_TRUE(lib->has_item(3));

	List<PropertyInfo> props;
	lib->get_property_list(&props);
	std::vector<std::string> items;
	for (List<PropertyInfo>::Element *E = props.front(); E; E = E->next()) {
		const std::string name = String(E->get().name).utf8().get_data();
		// rfind with position 0 can match just at the start, which makes it a prefix test.
		if (name.rfind("item/0/", 0) == 0)
			items.push_back(name + " " + std::to_string(E->get().usage));
	}
	// The preview's usage has one bit more than the others: 15 is 7 + 8.
	EXPECT_EQ(items, (std::vector<std::string>{ "item/0/name 7", "item/0/mesh 7", "item/0/shape 7", "item/0/preview 15" }));

	for (const char *ext : { "xml", "res" }) {
		SCOPED_TRACE(ext);
		Ref<MeshLibrary> l = save_and_load(lib, String("lib.") + ext);
		ASSERT_TRUE(l.is_valid());
		// Ids 3 and 4 exist because of the two property writes above, and they are stored like the
		// created ones.
		EXPECT_EQ(ints_of(l->get_item_list()), (std::vector<int>{ 0, 3, 4, 5, 9 }));
		EXPECT_EQ(l->get_item_name(9), "floor");
		ASSERT_TRUE(l->get_item_mesh(9).is_valid());
		EXPECT_EQ(l->get_item_mesh(9)->get_aabb(), AABB(Vector3(-1, -1, -1), Vector3(2, 2, 2)));
	}

	// The largest id leaves no unused id above it.
	ErrorCapture errors;
	// The id itself is accepted. The single error comes from asking for the next one, which an int
	// cannot hold, so the answer is -1.
	lib->create_item(0x7fffffff);
	EXPECT_EQ(lib->get_last_unused_item_id(), -1);
	EXPECT_EQ(errors.count(), 1u);
}

} // namespace
