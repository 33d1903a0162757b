/*
 * Implements the setters that store a value in the node and pass it to the server light, the
 * bounds computed from those stored values, and the registration of script methods and properties.
 * The typed constructor creates the server light first and then sends its defaults through the
 * ordinary setters, so node and server start out equal for those settings. Whether the instance is
 * lit takes another route: it depends on the tree, so it is sent on tree entry, on visibility
 * changes and from the flag setters while inside the tree.
 */
#include "scene/3d/light.h"

#include <cmath>

#include "core/method_bind.h"
#include "core/object_type_db.h"
#include "servers/visual_server.h"

// ---------------------------------------------------------------------------
// [SECTION] Light
// ---------------------------------------------------------------------------

void Light::set_parameter(Parameter p_param, float p_value) {
	// The index is checked before the array write because scripts can pass any integer as the
	// parameter.
	CHECK_INDEX(p_param, PARAM_MAX);
	vars[p_param] = p_value;
	// The cast keeps its meaning because each Parameter enumerator is defined from the server's
	// own.
	VisualServer::get_singleton()->light_set_param(light, (VisualServer::LightParam)p_param, p_value);
	// Of the parameters, these two set the dimensions get_aabb works from, so a change to either
	// also refreshes the gizmo.
	if (p_param == PARAM_SPOT_ANGLE || p_param == PARAM_RADIUS) {
		update_gizmo();
	}
}

float Light::get_parameter(Parameter p_param) const {
	CHECK_INDEX_V(p_param, PARAM_MAX, 0);
	return vars[p_param];
}

void Light::set_color(LightColor p_color, const Color &p_value) {
	CHECK_INDEX(p_color, 3);
	colors[p_color] = p_value;
	VisualServer::get_singleton()->light_set_color(light, (VisualServer::LightColor)p_color, p_value);
}

Color Light::get_color(LightColor p_color) const {
	CHECK_INDEX_V(p_color, 3, Color());
	return colors[p_color];
}

void Light::set_project_shadows(bool p_enabled) {
	shadows = p_enabled;
	VisualServer::get_singleton()->light_set_shadow(light, p_enabled);
}

void Light::set_projector(const Ref<Texture> &p_projector) {
	if (projector != p_projector) {
		projector = p_projector;
	}
	// Sent even when the texture is unchanged. A null projector sends an empty RID, which takes
	// the former texture off the server light.
	VisualServer::get_singleton()->light_set_projector(light, projector.is_valid() ? projector->get_rid() : RID());
}

void Light::set_operator(Operator p_op) {
	CHECK_INDEX(p_op, 2);
	op = p_op;
	// Operator numbers its values itself instead of taking them from the server's enum, so this
	// cast needs both enums to keep the same order.
	VisualServer::get_singleton()->light_set_operator(light, (VisualServer::LightOp)p_op);
}

void Light::set_enabled(bool p_enabled) {
	enabled = p_enabled;
	// Outside the tree only the flag is stored; the tree entry notification sends it later.
	if (is_inside_tree()) {
		_update_visibility();
	}
}

void Light::set_editor_only(bool p_editor_only) {
	editor_only = p_editor_only;
	if (is_inside_tree()) {
		_update_visibility();
	}
}

void Light::_update_visibility() {
	// Both conditions must hold: a hidden node with enabled set sends false, and so does a visible
	// one with enabled cleared.
	VisualServer::get_singleton()->instance_light_set_enabled(get_instance(), is_visible() && enabled);
}

void Light::_notification(int p_what) {
	// The tree test matters for the visibility notification: a change made outside the tree sends
	// nothing, and tree entry then sends the state as it is by that time.
	if ((p_what == NOTIFICATION_ENTER_TREE || p_what == NOTIFICATION_VISIBILITY_CHANGED) && is_inside_tree()) {
		_update_visibility();
	}
}

// Multiplying the attenuation equation out gives a d^2 + b d + c = 0 with the three factors below.
// For constant 1, linear 0, quadratic 1 and threshold 0.01 they are 0.01, 0 and -0.99; both roots
// have magnitude 9.95, and 1 / (1 + 99) is indeed 0.01.
void Light::approximate_opengl_attenuation(float p_constant, float p_linear, float p_quadratic, float p_threshold) {
	const float a = p_quadratic * p_threshold;
	const float b = p_linear * p_threshold;
	const float c = p_constant * p_threshold - 1;
	const float cap = 10000;
	float d;
	// Without a quadratic term the equation is linear and the formula below would divide by zero.
	// Constant 1, linear 1 and threshold 0.01 give 0.99 / 0.01 = 99. With linear 0 as well the
	// division yields infinity, which the next line caps.
	if (a == 0) {
		d = std::fabs((1 - p_constant * p_threshold) / (p_linear * p_threshold));
		d = d < cap ? d : cap; // NaN becomes the cap too
	} else {
		const float disc = b * b - 4 * a * c;
		// A negative discriminant means the curve never meets the threshold: constant 1, quadratic
		// 1 and threshold 2 give 0 - 4 * 2 * 1 = -8, so the fallback of 100 is used.
		if (a * 2 == 0 || disc < 0) {
			d = 100;
		} else {
			const float s = std::sqrt(disc);
			float r1 = std::fabs((s - b) / (2 * a));
			float r2 = std::fabs(-(b + s) / (2 * a));
			// Written so that a NaN, which fails the comparison, also turns into the cap.
			r1 = r1 < cap ? r1 : cap;
			r2 = r2 < cap ? r2 : cap;
			d = r1 > r2 ? r1 : r2;
		}
	}
	// The exact float comparison works because a capped distance was assigned from cap itself. A
	// computed 12000 therefore ends as 100, not as 10000.
	if (d == cap) {
		d = 100;
	}
	// Going through set_parameter updates the server and the gizmo along with the stored value.
	set_parameter(PARAM_RADIUS, d);
	// Any energy set earlier is overwritten, so a caller that wants another value must set it
	// after this call.
	set_parameter(PARAM_ENERGY, 1.0f);
}

// Bounds in the node's local space, given as a corner and a size, read from the stored parameters
// without asking the server.
AABB Light::get_aabb() const {
	const float r = vars[PARAM_RADIUS];
	switch (type) {
		case VisualServer::LIGHT_OMNI:
			return AABB(Vector3(-r, -r, -r), Vector3(r * 2, r * 2, r * 2));
		case VisualServer::LIGHT_SPOT: {
			// The angle is measured from the axis to the edge of the cone, in degrees. At 45
			// degrees and radius 10 the tangent is 1, so the box starts at (-10, -10, -10) with
			// size (20, 20, 10): it runs from the node along negative Z and ends at z = 0.
			const float t = std::tan(vars[PARAM_SPOT_ANGLE] * float(M_PI) / 180.0f);
			return AABB(Vector3(-r * t, -r * t, -r), Vector3(r * t * 2, r * t * 2, r));
		}
		// A directional light has no extent of its own, so it gets a fixed box of side 2 around
		// the node, whatever its parameters are.
		default:
			return AABB(Vector3(-1, -1, -1), Vector3(2, 2, 2));
	}
}

// Several properties share one setter and getter pair; the trailing constant is passed as the
// first argument, so reading params/energy calls get_parameter(PARAM_ENERGY). Range hints only
// guide the editor: set_parameter stores whatever number it is given. Radius, attenuation and the
// spot values are not registered here, since they have no place on a directional light.
void Light::_bind_methods() {
	ObjectTypeDB::bind_method(_MD("set_parameter", "variable", "value"), &Light::set_parameter);
	ObjectTypeDB::bind_method(_MD("get_parameter"), &Light::get_parameter);
	ObjectTypeDB::bind_method(_MD("set_color", "color", "value"), &Light::set_color);
	ObjectTypeDB::bind_method(_MD("get_color"), &Light::get_color);
	ObjectTypeDB::bind_method(_MD("set_project_shadows", "enable"), &Light::set_project_shadows);
	ObjectTypeDB::bind_method(_MD("has_project_shadows"), &Light::has_project_shadows);
	ObjectTypeDB::bind_method(_MD("set_projector", "projector:Texture"), &Light::set_projector);
	ObjectTypeDB::bind_method(_MD("get_projector:Texture"), &Light::get_projector);
	ObjectTypeDB::bind_method(_MD("set_operator", "operator"), &Light::set_operator);
	ObjectTypeDB::bind_method(_MD("get_operator"), &Light::get_operator);
	ObjectTypeDB::bind_method(_MD("set_bake_mode", "bake_mode"), &Light::set_bake_mode);
	ObjectTypeDB::bind_method(_MD("get_bake_mode"), &Light::get_bake_mode);
	ObjectTypeDB::bind_method(_MD("set_enabled", "enabled"), &Light::set_enabled);
	ObjectTypeDB::bind_method(_MD("is_enabled"), &Light::is_enabled);
	ObjectTypeDB::bind_method(_MD("set_editor_only", "editor_only"), &Light::set_editor_only);
	ObjectTypeDB::bind_method(_MD("is_editor_only"), &Light::is_editor_only);

	const StringName cls = get_type_static();
	ObjectTypeDB::add_property(cls, PropertyInfo(Variant::BOOL, "params/enabled"), "set_enabled", "is_enabled");
	ObjectTypeDB::add_property(cls, PropertyInfo(Variant::BOOL, "params/editor_only"), "set_editor_only", "is_editor_only");
	// The names are matched to values by position, so they must stay in the order of BakeMode:
	// Disabled is 0 and Full is 3.
	ObjectTypeDB::add_property(cls, PropertyInfo(Variant::INT, "params/bake_mode", PROPERTY_HINT_ENUM, "Disabled,Indirect,Indirect+Shadows,Full"), "set_bake_mode", "get_bake_mode");
	ObjectTypeDB::add_property(cls, PropertyInfo(Variant::REAL, "params/energy", PROPERTY_HINT_EXP_RANGE, "0,64,0.01"), "set_parameter", "get_parameter", PARAM_ENERGY);
	ObjectTypeDB::add_property(cls, PropertyInfo(Variant::COLOR, "colors/diffuse"), "set_color", "get_color", COLOR_DIFFUSE);
	ObjectTypeDB::add_property(cls, PropertyInfo(Variant::COLOR, "colors/specular"), "set_color", "get_color", COLOR_SPECULAR);
	ObjectTypeDB::add_property(cls, PropertyInfo(Variant::BOOL, "shadow/shadow"), "set_project_shadows", "has_project_shadows");
	ObjectTypeDB::add_property(cls, PropertyInfo(Variant::REAL, "shadow/darkening", PROPERTY_HINT_RANGE, "0,1,0.01"), "set_parameter", "get_parameter", PARAM_SHADOW_DARKENING);
	ObjectTypeDB::add_property(cls, PropertyInfo(Variant::REAL, "shadow/z_offset", PROPERTY_HINT_RANGE, "0,128,0.001"), "set_parameter", "get_parameter", PARAM_SHADOW_Z_OFFSET);
	ObjectTypeDB::add_property(cls, PropertyInfo(Variant::REAL, "shadow/z_slope_scale", PROPERTY_HINT_RANGE, "0,128,0.001"), "set_parameter", "get_parameter", PARAM_SHADOW_Z_SLOPE_SCALE);
	ObjectTypeDB::add_property(cls, PropertyInfo(Variant::REAL, "shadow/esm_multiplier", PROPERTY_HINT_RANGE, "1.0,512.0,0.1"), "set_parameter", "get_parameter", PARAM_SHADOW_ESM_MULTIPLIER);
	ObjectTypeDB::add_property(cls, PropertyInfo(Variant::INT, "shadow/blur_passes", PROPERTY_HINT_RANGE, "0,4,1"), "set_parameter", "get_parameter", PARAM_SHADOW_BLUR_PASSES);
	ObjectTypeDB::add_property(cls, PropertyInfo(Variant::OBJECT, "projector", PROPERTY_HINT_RESOURCE_TYPE, "Texture"), "set_projector", "get_projector");
	ObjectTypeDB::add_property(cls, PropertyInfo(Variant::INT, "operator", PROPERTY_HINT_ENUM, "Add,Sub"), "set_operator", "get_operator");

	BIND_CONSTANT(PARAM_RADIUS);
	BIND_CONSTANT(PARAM_ENERGY);
	BIND_CONSTANT(PARAM_ATTENUATION);
	BIND_CONSTANT(PARAM_SPOT_ANGLE);
	BIND_CONSTANT(PARAM_SPOT_ATTENUATION);
	BIND_CONSTANT(PARAM_SHADOW_DARKENING);
	BIND_CONSTANT(PARAM_SHADOW_Z_OFFSET);
	BIND_CONSTANT(COLOR_DIFFUSE);
	BIND_CONSTANT(COLOR_SPECULAR);
	BIND_CONSTANT(BAKE_MODE_DISABLED);
	BIND_CONSTANT(BAKE_MODE_INDIRECT);
	BIND_CONSTANT(BAKE_MODE_INDIRECT_AND_SHADOWS);
	BIND_CONSTANT(BAKE_MODE_FULL);
}

Light::Light(VisualServer::LightType p_type) {
	// The constructor sets the two named slots to white further down, so the third keeps this
	// opaque black.
	for (Color &c : colors) {
		c = Color(0, 0, 0, 1);
	}
	type = p_type;
	// The handle must exist before the setters below run, because each of them sends its value to
	// it.
	light = VisualServer::get_singleton()->light_create(p_type);
	// Indexed by Parameter, whose numbers come from the server's enum, so the entries must follow
	// that enum's order. A subclass can override an entry afterwards, as OmniLight does with the
	// shadow z offset.
	static const float defaults[PARAM_MAX] = { 1.0f, 30.0f, 2.0f, 1.0f, 1.0f, 0.0f, 0.05f, 0.0f, 60.0f, 1.0f };
	for (int i = 0; i < PARAM_MAX; i++) {
		set_parameter(Parameter(i), defaults[i]);
	}
	set_color(COLOR_DIFFUSE, Color(1, 1, 1, 1));
	set_color(COLOR_SPECULAR, Color(1, 1, 1, 1));
	op = OPERATOR_ADD;
	set_project_shadows(false);
	// Makes the new light the thing this node's instance shows.
	set_base(light);
	enabled = true;
	editor_only = false;
	bake_mode = BAKE_MODE_DISABLED;
}

Light::Light() {
	for (Color &c : colors) {
		c = Color(0, 0, 0, 1);
	}
	// No server light is created on this path, so the handle stays empty.
	PRINT_ERROR("Light shouldn't be instanced dircetly, use the subtypes.");
}

Light::~Light() {
	// The handle is empty when the untyped constructor made the object, and then there is nothing
	// to free.
	if (light.is_valid()) {
		VisualServer::get_singleton()->free(light);
	}
}

// ---------------------------------------------------------------------------
// [SECTION] The kinds
// ---------------------------------------------------------------------------

void DirectionalLight::set_shadow_mode(ShadowMode p_mode) {
	shadow_mode = p_mode;
	VisualServer::get_singleton()->light_directional_set_shadow_mode(get_light_rid(), (VisualServer::LightDirectionalShadowMode)p_mode);
}

void DirectionalLight::set_shadow_param(ShadowParam p_param, float p_value) {
	CHECK_INDEX(p_param, 3);
	// The stored copy is what get_shadow_param answers from; the server is never read back.
	shadow_param[p_param] = p_value;
	VisualServer::get_singleton()->light_directional_set_shadow_param(get_light_rid(), (VisualServer::LightDirectionalShadowParam)p_param, p_value);
}

float DirectionalLight::get_shadow_param(ShadowParam p_param) const {
	CHECK_INDEX_V(p_param, 3, 0);
	return shadow_param[p_param];
}

void DirectionalLight::_bind_methods() {
	ObjectTypeDB::bind_method(_MD("set_shadow_mode", "mode"), &DirectionalLight::set_shadow_mode);
	ObjectTypeDB::bind_method(_MD("get_shadow_mode"), &DirectionalLight::get_shadow_mode);
	ObjectTypeDB::bind_method(_MD("set_shadow_param", "param", "value"), &DirectionalLight::set_shadow_param);
	ObjectTypeDB::bind_method(_MD("get_shadow_param", "param"), &DirectionalLight::get_shadow_param);
	const StringName cls = get_type_static();
	ObjectTypeDB::add_property(cls, PropertyInfo(Variant::INT, "shadow/mode", PROPERTY_HINT_ENUM, "Orthogonal,Perspective,PSSM 2 Splits,PSSM 4 Splits"), "set_shadow_mode", "get_shadow_mode");
	ObjectTypeDB::add_property(cls, PropertyInfo(Variant::REAL, "shadow/max_distance", PROPERTY_HINT_EXP_RANGE, "0.00,99999,0.01"), "set_shadow_param", "get_shadow_param", SHADOW_PARAM_MAX_DISTANCE);
	ObjectTypeDB::add_property(cls, PropertyInfo(Variant::REAL, "shadow/split_weight", PROPERTY_HINT_RANGE, "0.01,1.0,0.01"), "set_shadow_param", "get_shadow_param", SHADOW_PARAM_PSSM_SPLIT_WEIGHT);
	ObjectTypeDB::add_property(cls, PropertyInfo(Variant::REAL, "shadow/zoffset_scale", PROPERTY_HINT_RANGE, "0.01,1024.0,0.01"), "set_shadow_param", "get_shadow_param", SHADOW_PARAM_PSSM_ZOFFSET_SCALE);
	BIND_CONSTANT(SHADOW_ORTHOGONAL);
	BIND_CONSTANT(SHADOW_PERSPECTIVE);
	BIND_CONSTANT(SHADOW_PARALLEL_2_SPLITS);
	BIND_CONSTANT(SHADOW_PARALLEL_4_SPLITS);
	BIND_CONSTANT(SHADOW_PARAM_MAX_DISTANCE);
	BIND_CONSTANT(SHADOW_PARAM_PSSM_SPLIT_WEIGHT);
	BIND_CONSTANT(SHADOW_PARAM_PSSM_ZOFFSET_SCALE);
}

DirectionalLight::DirectionalLight()
    : Light(VisualServer::LIGHT_DIRECTIONAL) {
}

// Shared by the omni and spot kinds. The properties are added under the subclass's name, while the
// accessors they name are the ones bound on Light.
void light_bind_point_properties(const StringName &p_type, bool p_spot) {
	ObjectTypeDB::add_property(p_type, PropertyInfo(Variant::REAL, "params/radius", PROPERTY_HINT_EXP_RANGE, "0.2,4096,0.01"), "set_parameter", "get_parameter", Light::PARAM_RADIUS);
	ObjectTypeDB::add_property(p_type, PropertyInfo(Variant::REAL, "params/attenuation", PROPERTY_HINT_EXP_EASING, "attenuation"), "set_parameter", "get_parameter", Light::PARAM_ATTENUATION);
	if (p_spot) {
		// The upper limit stays below 90 degrees because get_aabb takes the tangent of this angle,
		// which grows without bound there; at 89.9 it is already about 573.
		ObjectTypeDB::add_property(p_type, PropertyInfo(Variant::REAL, "params/spot_angle", PROPERTY_HINT_RANGE, "0.01,89.9,0.01"), "set_parameter", "get_parameter", Light::PARAM_SPOT_ANGLE);
		ObjectTypeDB::add_property(p_type, PropertyInfo(Variant::REAL, "params/spot_attenuation", PROPERTY_HINT_EXP_EASING, "spot_attenuation"), "set_parameter", "get_parameter", Light::PARAM_SPOT_ATTENUATION);
	}
}
