// The light nodes on the recording visual server: what construction sends,
// defaults per kind, refused indices, the lit state, boxes and the radius
// derived from fixed-function attenuation.

#include "scene/3d/light.h"
#include "tests/scene/3d/test_geometry.h"
#include "tests/scene/3d/tree_3d_test.h"
#include "tests/support/core_test_support.h"

#include <cmath>

namespace {

class LightTest : public Tree3DTest {
protected:
	void SetUp() override {
		Tree3DTest::SetUp();
		register_3d_test_types();
	}
	// Picks the recorded calls that belong to one light, in the order they were sent. The prefix
	// must stand at the start, so instance_light_set_enabled is left out. The id is matched
	// together with its bracket and comma, so id 1 does not match a call for 12.
	std::vector<std::string> light_calls(Light *p_light) {
		std::vector<std::string> out;
		const std::string id = "(" + vs->id(p_light->get_light_rid()) + ",";
		for (const std::string &c : vs->calls)
			if (c.compare(0, 6, "light_") == 0 && c.find(id) != std::string::npos)
				out.push_back(c);
		return out;
	}
};

TEST_F(LightTest, ConstructionSendsEveryParameterAndBothColours) {
	// The constructor itself sends the calls under test, so the record is emptied before the light
	// exists.
	vs->calls.clear();
	OmniLight *omni = memnew(OmniLight);
	const std::string id = vs->id(omni->get_light_rid());
	std::vector<std::string> expected;
	// The defaults in parameter order, as text because the recorder keeps text. Index 1 is the
	// spot angle, 6 the shadow z offset and 8 the ESM multiplier, as the getters below confirm.
	const char *values[] = { "1", "30", "2", "1", "1", "0", "0.05", "0", "60", "1" };
	for (int i = 0; i < 10; i++)
		expected.push_back("light_set_param(" + id + "," + std::to_string(i) + "," + values[i] + ")");
	expected.push_back("light_set_color(" + id + ",0,(1,1,1,1))");
	expected.push_back("light_set_color(" + id + ",1,(1,1,1,1))");
	expected.push_back("light_set_shadow(" + id + ",0)");
	// The omni light overrides one shared default after the common setup, so parameter 6 is sent
	// twice: 0.05 in the loop above and 0.001 last. Spot and directional lights keep 0.05.
	expected.push_back("light_set_param(" + id + ",6,0.001)");
	EXPECT_EQ(light_calls(omni), expected);
	EXPECT_EQ(vs->instance_get_base(omni->get_instance()), omni->get_light_rid());
	EXPECT_FLOAT_EQ(omni->get_parameter(Light::PARAM_SHADOW_Z_OFFSET), 0.001f);

	SpotLight *spot = memnew(SpotLight);
	DirectionalLight *sun = memnew(DirectionalLight);
	EXPECT_FLOAT_EQ(spot->get_parameter(Light::PARAM_SPOT_ANGLE), 30.0f);
	EXPECT_FLOAT_EQ(spot->get_parameter(Light::PARAM_SHADOW_Z_OFFSET), 0.05f);
	EXPECT_FLOAT_EQ(spot->get_parameter(Light::PARAM_SHADOW_ESM_MULTIPLIER), 60.0f);
	EXPECT_FLOAT_EQ(sun->get_parameter(Light::PARAM_SHADOW_Z_OFFSET), 0.05f);
	EXPECT_EQ(sun->get_shadow_mode(), DirectionalLight::SHADOW_ORTHOGONAL);
	EXPECT_FLOAT_EQ(sun->get_shadow_param(DirectionalLight::SHADOW_PARAM_PSSM_SPLIT_WEIGHT), 0.5f);
	EXPECT_FLOAT_EQ(sun->get_shadow_param(DirectionalLight::SHADOW_PARAM_PSSM_ZOFFSET_SCALE), 2.0f);
	// The directional shadow defaults exist only in the node: constructing the light does not send
	// them.
	EXPECT_EQ(vs->count("light_directional_set_shadow"), 0);
	// Colour 2 is a valid index but construction does not send it, and it reads as opaque black
	// until it is set.
	EXPECT_EQ(sun->get_color(Light::LightColor(2)), Color(0, 0, 0, 1));

	// Only the spot light stores its spot settings.
	auto has_property = [](Object *p_object, const char *p_name) {
		// Builds the full property list on each call and compares names, so a property the class
		// hides from the list counts as absent.
		List<PropertyInfo> props;
		p_object->get_property_list(&props);
		for (const List<PropertyInfo>::Element *E = props.front(); E; E = E->next())
			if (E->get().name == p_name)
				return true;
		return false;
	};
	EXPECT_TRUE(has_property(spot, "params/spot_angle"));
	EXPECT_TRUE(has_property(spot, "params/spot_attenuation"));
	EXPECT_FALSE(has_property(omni, "params/spot_angle"));
	EXPECT_TRUE(has_property(omni, "params/radius"));
	EXPECT_FALSE(has_property(sun, "params/radius"));
	EXPECT_TRUE(has_property(sun, "shadow/max_distance"));
	// These lights never entered a tree, so nothing else frees them.
	memdelete(omni);
	memdelete(spot);
	memdelete(sun);
}

TEST_F(LightTest, RefusedIndicesAndValuesStoredAsGiven) {
	SpotLight *spot = memnew(SpotLight);
	DirectionalLight *sun = memnew(DirectionalLight);
	ErrorCapture errors;
	// Emptied after construction, so the later check that the spot light sent nothing covers just
	// the refused calls.
	vs->calls.clear();
	// Ten parameters exist, so 10 and -1 are the nearest invalid indices. Getters report as well
	// and return a neutral value: 0 for a parameter, opaque black for a colour.
	spot->set_parameter(Light::Parameter(10), 3);
	spot->set_parameter(Light::Parameter(-1), 3);
	EXPECT_EQ(spot->get_parameter(Light::Parameter(10)), 0.0f);
	spot->set_color(Light::LightColor(3), Color(1, 0, 0));
	EXPECT_EQ(spot->get_color(Light::LightColor(3)), Color(0, 0, 0, 1));
	spot->set_operator(Light::Operator(2));
	EXPECT_EQ(sun->get_shadow_param(DirectionalLight::ShadowParam(3)), 0.0f);
	sun->set_shadow_param(DirectionalLight::ShadowParam(3), 1);
	const std::vector<std::string> texts = errors.texts();
	// One error for each of the eight bad calls, in call order: 0 to 2 are parameters, 3 and 4
	// colours, 5 the operator, 6 and 7 the directional shadow parameters.
	ASSERT_EQ(texts.size(), 8u);
	EXPECT_EQ(errors.get()[0].error, "Index p_param out of size (PARAM_MAX).");
	EXPECT_EQ(errors.get()[3].error, "Index p_color out of size (3).");
	EXPECT_EQ(errors.get()[5].error, "Index p_op out of size (2).");
	EXPECT_EQ(errors.get()[6].error, "Index p_param out of size (3).");
	EXPECT_EQ(errors.get()[7].error, "Index p_param out of size (3).");
	EXPECT_EQ(spot->get_operator(), Light::OPERATOR_ADD);
	EXPECT_TRUE(light_calls(spot).empty());

	spot->set_parameter(Light::PARAM_ENERGY, 100);
	EXPECT_EQ(spot->get_parameter(Light::PARAM_ENERGY), 100.0f);
	// Bake and shadow modes have no range check, unlike the operator above: 7 and 3 are stored and
	// read back as they are.
	spot->set_bake_mode(Light::BakeMode(7));
	EXPECT_EQ(spot->get_bake_mode(), 7);
	sun->set_shadow_mode(DirectionalLight::ShadowMode(3));
	EXPECT_EQ(sun->get_shadow_mode(), 3);
	vs->calls.clear();
	// Index 2 is the last valid colour, and unlike at construction an explicit set does reach the
	// server.
	spot->set_color(Light::LightColor(2), Color(0.5, 0.5, 0.5));
	EXPECT_EQ(light_calls(spot), (std::vector<std::string>{ "light_set_color(" + vs->id(spot->get_light_rid()) + ",2,(0.5,0.5,0.5,1))" }));

	// The projector's handle is sent on every call; none sends an empty one.
	Ref<ImageTexture> tex = memnew(ImageTexture);
	vs->calls.clear();
	spot->set_projector(tex);
	spot->set_projector(tex);
	spot->set_projector(Ref<Texture>());
	const std::string id = vs->id(spot->get_light_rid());
	EXPECT_EQ(light_calls(spot), (std::vector<std::string>{ "light_set_projector(" + id + "," + vs->id(tex->get_rid()) + ")", "light_set_projector(" + id + "," + vs->id(tex->get_rid()) + ")", "light_set_projector(" + id + ",0)" }));

	// The type-less constructor refuses.
	errors.clear();
	// Construction reports the error but still yields an object, one without a light handle.
	// Deleting it has to work with that invalid handle.
	Light *bare = memnew(Light);
	ASSERT_EQ(errors.count(), 1u);
	EXPECT_EQ(errors.get()[0].error, "Light shouldn't be instanced dircetly, use the subtypes.");
	EXPECT_FALSE(bare->get_light_rid().is_valid());
	memdelete(bare);
	memdelete(spot);
	memdelete(sun);
}

TEST_F(LightTest, LitWhileVisibleAndEnabled) {
	Spatial *parent = add<Spatial>(root(), "Parent");
	OmniLight *omni = memnew(OmniLight);
	omni->set_enabled(false); // outside the tree: the flag only
	// Cleared just before the light joins the tree, so the first recorded state is the one sent on
	// entry.
	vs->calls.clear();
	parent->add_child(omni);
	const std::string on = "instance_light_set_enabled(" + vs->id(omni->get_instance()) + ",1)";
	const std::string off = "instance_light_set_enabled(" + vs->id(omni->get_instance()) + ",0)";
	EXPECT_EQ(vs->filtered("instance_light_set_enabled"), (std::vector<std::string>{ off }));
	// Each setter sends the state again even when it has not changed, which is why setting the
	// editor-only flag adds a second "on".
	omni->set_enabled(true);
	omni->set_editor_only(true); // no effect on the lit state
	EXPECT_EQ(vs->filtered("instance_light_set_enabled"), (std::vector<std::string>{ off, on, on }));
	vs->calls.clear();
	// The light's own flags stay untouched here. Hiding the parent is enough to turn it off, since
	// visibility is inherited.
	parent->hide();
	parent->show();
	EXPECT_EQ(vs->filtered("instance_light_set_enabled"), (std::vector<std::string>{ off, on }));
	omni->set_enabled(false);
	vs->calls.clear();
	// The state sent is visible and enabled combined. With the light disabled, showing the parent
	// sends "off" again, not "on".
	parent->hide();
	parent->show();
	EXPECT_EQ(vs->filtered("instance_light_set_enabled"), (std::vector<std::string>{ off, off }));
}

TEST_F(LightTest, BoxesAndTheAttenuationRadius) {
	OmniLight *omni = memnew(OmniLight);
	SpotLight *spot = memnew(SpotLight);
	DirectionalLight *sun = memnew(DirectionalLight);
	// A radius of 5 gives a cube from -5 to 5 around the light.
	omni->set_parameter(Light::PARAM_RADIUS, 5);
	EXPECT_EQ(omni->get_aabb(), AABB(Vector3(-5, -5, -5), Vector3(10, 10, 10)));
	spot->set_parameter(Light::PARAM_RADIUS, 4);
	// The cone points along -Z. Its half width is tan(45) * 4 = 4, so x runs from -4 to 4 and z
	// from -4 to 0. The trigonometry rounds, hence the tolerance.
	spot->set_parameter(Light::PARAM_SPOT_ANGLE, 45);
	const AABB s = spot->get_aabb();
	EXPECT_NEAR(s.pos.x, -4, 1e-5);
	EXPECT_NEAR(s.pos.z, -4, 1e-5);
	EXPECT_NEAR(s.size.y, 8, 1e-5);
	EXPECT_NEAR(s.size.z, 4, 1e-5);
	// A directional light has no reach, so its box ignores the radius.
	sun->set_parameter(Light::PARAM_RADIUS, 50);
	EXPECT_EQ(sun->get_aabb(), AABB(Vector3(-1, -1, -1), Vector3(2, 2, 2)));

	// The radius is the distance d where 1 / (c + l*d + q*d*d) falls to t. In the first row 1 +
	// d*d = 256, so d is the root of 255; in the second 1 + d = 100 gives 99. The third would be
	// 9990000, above the limit of 10000. Results that are too large, missing or not a number fall
	// back to 100.
	const struct {
		float c, l, q, t;
		float radius;
	} cases[] = {
		{ 1, 0, 1, 0.00390625f, std::sqrt(255.0f) },
		{ 1, 1, 0, 0.01f, 99 },
		{ 1, 0.0001f, 0, 0.001f, 100 }, // beyond 10000
		{ 1, 0, 0, 0.5f, 100 },         // no slope at all
		{ 1, 0, 1, 2.0f, 100 },         // negative discriminant
		{ NAN, 1, 0, 0.5f, 100 },
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.radius);
		// Set away from 1 in each round, so the check below proves that the energy is rewritten
		// even when the radius falls back.
		omni->set_parameter(Light::PARAM_ENERGY, 3);
		omni->approximate_opengl_attenuation(c.c, c.l, c.q, c.t);
		EXPECT_NEAR(omni->get_parameter(Light::PARAM_RADIUS), c.radius, 1e-3);
		EXPECT_EQ(omni->get_parameter(Light::PARAM_ENERGY), 1.0f);
	}
	memdelete(omni);
	memdelete(spot);
	memdelete(sun);
}

} // namespace
