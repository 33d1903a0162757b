// The small 3D visual nodes on the recording visual server: immediate
// geometry's box, sphere and kept textures; the particle node's defaults,
// refusals, material and emit timeout; the quad's surface; the multimesh
// instance, the test cube and the baked-light nodes.

#include "scene/3d/baked_light_instance.h"
#include "scene/3d/immediate_geometry.h"
#include "scene/3d/multimesh_instance.h"
#include "scene/3d/particles.h"
#include "scene/3d/quad.h"
#include "tests/scene/3d/test_geometry.h"
#include "tests/scene/3d/tree_3d_test.h"
#include "tests/support/core_test_support.h"

namespace {

// Corner and size are each compared by the length of their difference, for boxes whose vertices
// are computed and may be off by rounding.
bool near_box(const AABB &a, const AABB &b, float eps = 1e-5f) {
	return (a.pos - b.pos).length() < eps && (a.size - b.size).length() < eps;
}

class VisualNodes3DTest : public Tree3DTest {
protected:
	void SetUp() override {
		Tree3DTest::SetUp();
		register_3d_test_types();
		// The check keeps the type from being registered twice when an earlier test in the same
		// run has already done it.
		if (!ObjectTypeDB::type_exists("Timer"))
			ObjectTypeDB::register_type<Timer>();
	}
	void flush_queue() { MessageQueue::get_singleton()->flush(); }
};

TEST_F(VisualNodes3DTest, ImmediateGeometryBoxSphereAndTextures) {
	ImmediateGeometry *im = add<ImmediateGeometry>(root(), "Im");
	EXPECT_EQ(im->get_aabb(), AABB());
	im->begin(Mesh::PRIMITIVE_LINES);
	im->add_vertex(Vector3(1, 2, 3));
	// The first vertex sets the box to a point instead of growing it from the origin, which would
	// have given a box from (0,0,0) to (1,2,3).
	EXPECT_EQ(im->get_aabb(), AABB(Vector3(1, 2, 3), Vector3()));
	im->add_vertex(Vector3(-1, 5, 0));
	// The two vertices span x -1 to 1, y 2 to 5 and z 0 to 3, so the size is (2,3,3).
	EXPECT_EQ(im->get_aabb(), AABB(Vector3(-1, 2, 0), Vector3(2, 3, 3)));
	im->end();

	// After clear the old box stays until the next vertex replaces it.
	im->clear();
	EXPECT_EQ(im->get_aabb(), AABB(Vector3(-1, 2, 0), Vector3(2, 3, 3)));
	vs->calls.clear();
	im->begin(Mesh::PRIMITIVE_TRIANGLES);
	im->add_sphere(4, 8, 2.0f);
	im->add_sphere(0, 8, 2.0f);
	im->add_sphere(4, 0, 2.0f);
	im->end();
	// 4 by 8 patches of two triangles make 4 * 8 * 6 = 192 vertices, each with a normal. The
	// spheres with a zero count add none.
	EXPECT_EQ(vs->count("immediate_vertex"), 192);
	EXPECT_EQ(vs->count("immediate_normal"), 192);
	// The first new vertex must start the box afresh: merged with the old box, y would reach 5
	// instead of 2.
	EXPECT_TRUE(near_box(im->get_aabb(), AABB(Vector3(-2, -2, -2), Vector3(4, 4, 4))));

	// A texture passed to begin lives while the geometry may draw with it.
	Ref<ImageTexture> tex = memnew(ImageTexture);
	// A plain pointer holds no reference, so it does not keep the texture alive by itself.
	ImageTexture *raw = tex.ptr();
	im->begin(Mesh::PRIMITIVE_POINTS, tex);
	im->end();
	// The same texture is passed twice, so that clear has to let go of it however often it was
	// used.
	im->begin(Mesh::PRIMITIVE_POINTS, tex);
	im->end();
	const uint32_t id = raw->get_instance_ID();
	tex = Ref<ImageTexture>();
	// The lookup goes by id because the raw pointer may not be used once the object is gone.
	EXPECT_NE(ObjectDB::get_instance(id), nullptr);
	im->clear();
	EXPECT_EQ(ObjectDB::get_instance(id), nullptr);

	vs->calls.clear();
	im->begin(Mesh::PRIMITIVE_POINTS);
	im->set_uv2(Vector2(3, 4));
	im->end();
	EXPECT_EQ(vs->count("immediate_uv2"), 1);
	// The open bracket is part of the prefix: without it, the immediate_uv2 record would be
	// counted too.
	EXPECT_EQ(vs->count("immediate_uv("), 0);
}

TEST_F(VisualNodes3DTest, ParticlesDefaultsRefusalsAndMaterial) {
	Particles *p = add<Particles>(root(), "P");
	EXPECT_EQ(p->get_amount(), 64);
	EXPECT_TRUE(p->is_emitting());
	EXPECT_EQ(p->get_emit_timeout(), 0.0f);
	EXPECT_EQ(p->get_visibility_aabb(), AABB(Vector3(-4, -4, -4), Vector3(8, 8, 8)));
	EXPECT_EQ(p->get_gravity_normal(), Vector3(0, -1, 0));
	EXPECT_EQ(p->get_emission_half_extents(), Vector3(0.1f, 0.1f, 0.1f));
	// The array is sized by VAR_MAX, so a variable added later without an entry here would be
	// expected to default to 0.
	const float defaults[Particles::VAR_MAX] = { 5.0f, 0.2f, 9.8f, 0.2f, 0, 0, 0, 0, 0, 1.0f, 1.0f, 0, 1.0f, 0 };
	for (int i = 0; i < Particles::VAR_MAX; i++) {
		EXPECT_EQ(p->get_variable(Particles::Variable(i)), defaults[i]) << i;
		EXPECT_EQ(p->get_randomness(Particles::Variable(i)), 0.0f) << i;
	}
	EXPECT_EQ(p->get_color_phases(), 0);
	EXPECT_EQ(p->get_color_phase_color(0), Color(1, 1, 1));
	EXPECT_EQ(p->get_color_phase_pos(3), 1.0f);
	// The node's own box is separate from the visibility box above, which is four times as wide.
	EXPECT_EQ(p->get_aabb(), AABB(Vector3(-1, -1, -1), Vector3(2, 2, 2)));
	List<String> constants;
	ObjectTypeDB::get_integer_constant_list("Particles", &constants, true);
	for (const List<String>::Element *E = constants.front(); E; E = E->next())
		EXPECT_NE(ObjectTypeDB::get_integer_constant("Particles", E->get()), 8);

	ErrorCapture errors;
	// The amount is checked like an index, so 4095 is the largest accepted value and 4096 the
	// first one refused. A refused value leaves the old amount in place.
	p->set_amount(4096);
	p->set_amount(-1);
	EXPECT_EQ(p->get_amount(), 64);
	EXPECT_EQ(errors.texts(), std::vector<std::string>(2, "Index p_amount out of size (4096)."));
	p->set_amount(0); // stored by the node; the server refuses it itself
	EXPECT_EQ(p->get_amount(), 0);
	errors.clear();
	// 14 equals VAR_MAX, one past the last variable. Getters answer a bad index with a fixed
	// value, -1 or opaque black, and one error each.
	EXPECT_EQ(p->get_variable(Particles::Variable(14)), -1.0f);
	EXPECT_EQ(p->get_randomness(Particles::Variable(-1)), -1.0f);
	EXPECT_EQ(p->get_color_phase_color(4), Color(0, 0, 0, 1));
	EXPECT_EQ(p->get_color_phase_pos(4), -1.0f);
	// An assertion that stops the test, since the lines below index into the list. Entries 0 and 1
	// are from the variable getters, 2 and 3 from the phase getters.
	ASSERT_EQ(errors.count(), 4u);
	EXPECT_EQ(errors.get()[0].error, "Index p_variable out of size (VAR_MAX).");
	EXPECT_EQ(errors.get()[2].error, "Index p_phase out of size (VisualServer::MAX_PARTICLE_COLOR_PHASES).");

	// Emission points: read back only after a non-empty array.
	DVector<Vector3> points;
	p->set_emission_points(points);
	EXPECT_EQ(p->get_emission_points().size(), 0);
	points.push_back(Vector3(1, 2, 3));
	p->set_emission_points(points);
	EXPECT_EQ(p->get_emission_points().size(), vs->particles_get_emission_points(vs->instance_get_base(p->get_instance())).size());

	Ref<FixedMaterial> m = memnew(FixedMaterial);
	const std::string sys = vs->id(vs->instance_get_base(p->get_instance()));
	vs->calls.clear();
	p->set_material(m);
	p->set_material(m);
	p->set_material(Ref<Material>());
	// The last argument is the ownership flag, sent as false each time. Repeats are sent again,
	// and a null material goes out as id 0.
	EXPECT_EQ(vs->filtered("particles_set_material"), (std::vector<std::string>{ "particles_set_material(" + sys + "," + vs->id(m->get_rid()) + ",0)", "particles_set_material(" + sys + "," + vs->id(m->get_rid()) + ",0)", "particles_set_material(" + sys + ",0,0)" }));
}

TEST_F(VisualNodes3DTest, ParticlesEmitTimeoutAndAFreedTimer) {
	Particles *p = add<Particles>(root(), "P");
	p->set_emit_timeout(2.5f); // emitting: the timer starts
	// A frame is 1/60 s, so 140 frames are about 2.33 s, short of the timeout; the 20 after them
	// bring it to 2.67 s, past it.
	for (int i = 0; i < 140; i++)
		frame();
	EXPECT_TRUE(p->is_emitting());
	for (int i = 0; i < 20; i++)
		frame();
	EXPECT_FALSE(p->is_emitting());

	// Set while off: waits for emission to start.
	p->set_emit_timeout(0.5f);
	// One second goes by with emission off. The 0.5 s count only from set_emitting(true), and the
	// 40 frames that follow are 0.67 s.
	for (int i = 0; i < 60; i++)
		frame();
	p->set_emitting(true);
	for (int i = 0; i < 40; i++)
		frame();
	EXPECT_FALSE(p->is_emitting());

	// A script may free the timer child: the node carries on without it.
	Timer *timer = p->get_emit_timer();
	p->remove_child(timer);
	memdelete(timer);
	// The getter must return null here, not a pointer to the freed timer.
	EXPECT_EQ(p->get_emit_timer(), nullptr);
	p->set_emitting(true);
	// Both setters would normally touch the timer, so both have to cope with its absence.
	p->set_emit_timeout(1.0f);
	frame();
	EXPECT_TRUE(p->is_emitting());
}

TEST_F(VisualNodes3DTest, QuadSurfacePerAxis) {
	Quad *q = memnew(Quad);
	vs->calls.clear();
	q->set_size(Vector2(2, 4)); // outside the tree: stored only
	// The box comes from the built surface, so it stays empty although a size is already stored.
	EXPECT_EQ(q->get_aabb(), AABB());
	EXPECT_EQ(vs->count("mesh_add_surface"), 0);
	q->set_size(Vector2(1, 1));
	root()->add_child(q);
	const std::string mesh = vs->id(q->get_mesh());
	// The two sizes set outside the tree led to a single surface. The record holds the primitive's
	// number, then four corners at half the size on either side of the centre, then four normals.
	EXPECT_EQ(vs->filtered("mesh_add_surface"), (std::vector<std::string>{ "mesh_add_surface(" + mesh + ",4,(-0.5,0.5,0),(0.5,0.5,0),(0.5,-0.5,0),(-0.5,-0.5,0),(0,0,1),(0,0,1),(0,0,1),(0,0,1))" }));
	EXPECT_EQ(q->get_aabb(), AABB(Vector3(-0.5f, -0.5f, 0), Vector3(1, 1, 0)));

	// The axis is the one the quad faces. Width and height go to y and z for axis 0, to z and x
	// for axis 1, and to x and y for axis 2, so size (2,4) on axis 1 gives a box 4 long in x and 2
	// in z. Uncentered, one corner lies at the origin; an offset of 3 moves x from -0.5..0.5 to
	// 2.5..3.5.
	const struct {
		int axis;
		Vector2 size, offset;
		bool centered;
		const char *surface;
		AABB box;
	} cases[] = {
		{ 0, Vector2(2, 4), Vector2(), true, "(0,-1,2),(0,1,2),(0,1,-2),(0,-1,-2),(1,0,0),(1,0,0),(1,0,0),(1,0,0)", AABB(Vector3(0, -1, -2), Vector3(0, 2, 4)) },
		{ 1, Vector2(2, 4), Vector2(), true, "(2,0,-1),(2,0,1),(-2,0,1),(-2,0,-1),(0,1,0),(0,1,0),(0,1,0),(0,1,0)", AABB(Vector3(-2, 0, -1), Vector3(4, 0, 2)) },
		{ 2, Vector2(2, 1), Vector2(), false, "(0,1,0),(2,1,0),(2,0,0),(0,0,0),(0,0,1),(0,0,1),(0,0,1),(0,0,1)", AABB(Vector3(0, 0, 0), Vector3(2, 1, 0)) },
		{ 2, Vector2(1, 1), Vector2(3, 0), true, "(2.5,0.5,0),(3.5,0.5,0),(3.5,-0.5,0),(2.5,-0.5,0),(0,0,1),(0,0,1),(0,0,1),(0,0,1)", AABB(Vector3(2.5f, -0.5f, 0), Vector3(1, 1, 0)) },
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.surface);
		root()->remove_child(q); // changes outside the tree: one rebuild on entry
		q->set_axis(c.axis);
		q->set_size(c.size);
		q->set_offset(c.offset);
		q->set_centered(c.centered);
		// Cleared after the setters, so the list below holds just the entry's work: the old
		// surface out, then the new one in.
		vs->calls.clear();
		root()->add_child(q);
		EXPECT_EQ(vs->filtered("mesh_"), (std::vector<std::string>{ "mesh_remove_surface(" + mesh + ",0)", "mesh_add_surface(" + mesh + ",4," + c.surface + ")" }));
		EXPECT_EQ(q->get_aabb(), c.box);
	}
	// Every setter inside the tree rebuilds; one surface remains.
	q->set_size(Vector2(1, 1));
	q->set_size(Vector2(1, 1));
	EXPECT_EQ(vs->mesh_get_surface_count(q->get_mesh()), 1);
	ErrorCapture errors;
	q->set_axis(7);
	EXPECT_EQ(errors.count(), 1u);
	// The refused axis leaves the one from the last case.
	EXPECT_EQ(q->get_axis(), 2);
}

TEST_F(VisualNodes3DTest, MultiMeshTestCubeAndBakedLight) {
	MultiMeshInstance *mmi = add<MultiMeshInstance>(root(), "MM");
	EXPECT_TRUE(mmi->get_multimesh().is_null());
	EXPECT_EQ(mmi->get_aabb(), AABB());
	Ref<MultiMesh> mm = memnew(MultiMesh);
	mmi->set_multimesh(mm);
	EXPECT_EQ(vs->instance_get_base(mmi->get_instance()), mm->get_rid());
	// Changed after the resource was assigned, so the instance has to ask the multimesh for its
	// box instead of keeping a copy.
	mm->set_aabb(AABB(Vector3(1, 2, 3), Vector3(4, 5, 6)));
	EXPECT_EQ(mmi->get_aabb(), AABB(Vector3(1, 2, 3), Vector3(4, 5, 6)));
	mmi->set_multimesh(Ref<MultiMesh>());
	EXPECT_EQ(vs->instance_get_base(mmi->get_instance()), RID());

	TestCube *a = add<TestCube>(root(), "A");
	TestCube *b = add<TestCube>(root(), "B", Vector3(5, 0, 0));
	const RID cube = vs->instance_get_base(a->get_instance());
	EXPECT_TRUE(cube.is_valid());
	// All test cubes share one mesh as their base, so deleting the first cube must not free it for
	// the second.
	EXPECT_EQ(vs->instance_get_base(b->get_instance()), cube);
	EXPECT_EQ(b->get_aabb(), AABB(Vector3(-1, -1, -1), Vector3(2, 2, 2)));
	memdelete(a);
	EXPECT_EQ(vs->instance_get_base(b->get_instance()), cube);

	BakedLightInstance *bl = memnew(BakedLightInstance);
	Ref<BakedLight> light = memnew(BakedLight);
	bl->set_baked_light(light); // not in a world: silent
	EXPECT_EQ(bl->get_baked_light_instance(), bl->get_instance());
	EXPECT_EQ(bl->get_aabb(), AABB(Vector3(), Vector3(1, 1, 1)));
	bl->set_baked_light(Ref<BakedLight>());
	// The getter gives the node's own instance only while a light is set, and the empty id
	// otherwise.
	EXPECT_EQ(bl->get_baked_light_instance(), RID());
	memdelete(bl);

	BakedLightSampler *sampler = add<BakedLightSampler>(root(), "Sampler");
	EXPECT_EQ(sampler->get_param(BakedLightSampler::PARAM_DETAIL_RATIO), 0.1f);
	EXPECT_EQ(sampler->get_resolution(), 16);
	EXPECT_EQ(sampler->get_aabb(), AABB(Vector3(-1, -1, -1), Vector3(2, 2, 2)));
	sampler->set_param(BakedLightSampler::PARAM_RADIUS, 3);
	// The box reaches the radius to each side of the origin: radius 3 gives a corner at -3 and a
	// size of 6.
	EXPECT_EQ(sampler->get_aabb(), AABB(Vector3(-3, -3, -3), Vector3(6, 6, 6)));
	ErrorCapture errors;
	sampler->set_param(BakedLightSampler::Param(4), 1);
	EXPECT_EQ(sampler->get_param(BakedLightSampler::PARAM_MAX), 0.0f);
	ASSERT_EQ(errors.count(), 2u);
	EXPECT_EQ(errors.get()[0].error, "Index p_param out of size (PARAM_MAX).");
	// The resolution is kept to 4..32: the server allocates 2 r^2 entries.
	const std::string base = vs->id(vs->instance_get_base(sampler->get_instance()));
	vs->calls.clear();
	for (int r : { 100, 2, 20 })
		sampler->set_resolution(r);
	// 100 becomes 32, 2 becomes 4 and 20 stays. The record holds the argument as sent, so the
	// limits are applied by the node before the server sees the value.
	EXPECT_EQ(vs->filtered("baked_light_sampler_set_resolution"), (std::vector<std::string>{ "baked_light_sampler_set_resolution(" + base + ",32)", "baked_light_sampler_set_resolution(" + base + ",4)", "baked_light_sampler_set_resolution(" + base + ",20)" }));
	EXPECT_EQ(sampler->get_resolution(), 20);
}

} // namespace
