/*
 * Keeps a scene's background and effect settings and mirrors them to an environment object in the
 * visual server. Each setter checks its index, stores the value in a member and sends it on; the
 * getters shown here answer from the members and do not ask the server. The property table maps
 * names such as "fog/begin" to one of four setter and getter pairs plus an index, and
 * _bind_methods registers methods, properties and constants from it. The constructor creates the
 * server object first and then sets its defaults through the same setters, so both sides start out
 * equal.
 */
#include "scene/resources/environment.h"

#include "core/object_type_db.h"

// Fetched anew for each call and used without a check, so the server must exist before the first
// Environment is made and until the last one is destroyed.
static VisualServer *_vs() {
	return VisualServer::get_singleton();
}

// An invalid mode is refused before anything is stored, so the member and the server stay in step.
// The cast carries the number over unchanged: the BG values must match VisualServer::EnvironmentBG
// one for one. The same holds for the other three enums cast in the setters below.
void Environment::set_background(BG p_bg) {
	CHECK_INDEX(p_bg, BG_MAX);
	bg_mode = p_bg;
	_vs()->environment_set_background(environment, VisualServer::EnvironmentBG(p_bg));
}

// The value is stored and sent as it comes, with no check of its type against the parameter.
// Parameters are kept whatever the current mode is, so a colour can be set before the mode that
// uses it.
void Environment::set_background_param(BGParam p_param, const Variant &p_value) {
	CHECK_INDEX(p_param, BG_PARAM_MAX);
	bg_param[p_param] = p_value;
	_vs()->environment_set_background_param(environment, VisualServer::EnvironmentBGParam(p_param), p_value);
}

Variant Environment::get_background_param(BGParam p_param) const {
	// A bad index yields an empty Variant, which a caller cannot tell from a parameter that holds
	// nothing.
	CHECK_INDEX_V(p_param, BG_PARAM_MAX, Variant());
	return bg_param[p_param];
}

// Only flips the switch. The effect's parameters are stored separately and survive being turned
// off and on again.
void Environment::set_enable_fx(Fx p_effect, bool p_enabled) {
	CHECK_INDEX(p_effect, FX_MAX);
	fx_enabled[p_effect] = p_enabled;
	_vs()->environment_set_enable_fx(environment, VisualServer::EnvironmentFx(p_effect), p_enabled);
}

bool Environment::is_fx_enabled(Fx p_effect) const {
	// A bad index reads as false, the same answer as for a disabled effect.
	CHECK_INDEX_V(p_effect, FX_MAX, false);
	return fx_enabled[p_effect];
}

// Does not clamp. The ranges in the property table are hints for editing, so a call with 9 for
// FX_PARAM_GLOW_BLUR_PASSES is stored and sent as 9 although the hint says 1 to 4.
void Environment::fx_set_param(FxParam p_param, const Variant &p_value) {
	CHECK_INDEX(p_param, FX_PARAM_MAX);
	fx_param[p_param] = p_value;
	_vs()->environment_fx_set_param(environment, VisualServer::EnvironmentFxParam(p_param), p_value);
}

Variant Environment::fx_get_param(FxParam p_param) const {
	CHECK_INDEX_V(p_param, FX_PARAM_MAX, Variant());
	return fx_param[p_param];
}

namespace {

// One registered property: which accessor pair it uses and its index.
enum Accessor {
	// The values count from 0 and pick the row in accessor_names, so both lists must keep the same
	// order.
	ACC_FX_ENABLED,
	ACC_FX_PARAM,
	ACC_BG_MODE,
	ACC_BG_PARAM,
};

// The fields feed PropertyInfo and add_property directly. The strings are literals and live as
// long as the program.
struct EnvProperty {
	Variant::Type type;
	const char *name;
	PropertyHint hint;
	// Its form depends on the hint: "0,64,0.01" is minimum, maximum and step, a list such as
	// "Additive,Screen,SoftLight" names the values 0, 1, 2 by position, and a resource hint names
	// the type.
	const char *hint_text;
	Accessor accessor;
	// Its meaning depends on the accessor: an Fx, an FxParam or a BGParam. The compiler cannot
	// catch an enumerator of the wrong enum here, since all become int. It is -1 for
	// "background/mode", whose setter takes the mode alone and no index.
	int index;
};

// Registration order is the listing and saving order.
const EnvProperty env_properties[] = {
	{ Variant::BOOL, "ambient_light/enabled", PROPERTY_HINT_NONE, "", ACC_FX_ENABLED, Environment::FX_AMBIENT_LIGHT },
	{ Variant::COLOR, "ambient_light/color", PROPERTY_HINT_COLOR_NO_ALPHA, "", ACC_FX_PARAM, Environment::FX_PARAM_AMBIENT_LIGHT_COLOR },
	{ Variant::REAL, "ambient_light/energy", PROPERTY_HINT_RANGE, "0,64,0.01", ACC_FX_PARAM, Environment::FX_PARAM_AMBIENT_LIGHT_ENERGY },
	{ Variant::BOOL, "fxaa/enabled", PROPERTY_HINT_NONE, "", ACC_FX_ENABLED, Environment::FX_FXAA },
	{ Variant::INT, "background/mode", PROPERTY_HINT_ENUM, "Keep,Default Color,Color,Texture,Cubemap,Canvas", ACC_BG_MODE, -1 },
	{ Variant::COLOR, "background/color", PROPERTY_HINT_NONE, "", ACC_BG_PARAM, Environment::BG_PARAM_COLOR },
	{ Variant::OBJECT, "background/texture", PROPERTY_HINT_RESOURCE_TYPE, "Texture", ACC_BG_PARAM, Environment::BG_PARAM_TEXTURE },
	{ Variant::OBJECT, "background/cubemap", PROPERTY_HINT_RESOURCE_TYPE, "CubeMap", ACC_BG_PARAM, Environment::BG_PARAM_CUBEMAP },
	{ Variant::REAL, "background/energy", PROPERTY_HINT_RANGE, "0,128,0.01", ACC_BG_PARAM, Environment::BG_PARAM_ENERGY },
	{ Variant::REAL, "background/scale", PROPERTY_HINT_RANGE, "0.001,16,0.001", ACC_BG_PARAM, Environment::BG_PARAM_SCALE },
	{ Variant::REAL, "background/glow", PROPERTY_HINT_RANGE, "0.00,8,0.01", ACC_BG_PARAM, Environment::BG_PARAM_GLOW },
	{ Variant::INT, "background/canvas_max_layer", PROPERTY_HINT_NONE, "", ACC_BG_PARAM, Environment::BG_PARAM_CANVAS_MAX_LAYER },
	{ Variant::BOOL, "glow/enabled", PROPERTY_HINT_NONE, "", ACC_FX_ENABLED, Environment::FX_GLOW },
	{ Variant::INT, "glow/blur_passes", PROPERTY_HINT_RANGE, "1,4,1", ACC_FX_PARAM, Environment::FX_PARAM_GLOW_BLUR_PASSES },
	{ Variant::REAL, "glow/blur_scale", PROPERTY_HINT_RANGE, "0.01,4,0.01", ACC_FX_PARAM, Environment::FX_PARAM_GLOW_BLUR_SCALE },
	{ Variant::REAL, "glow/blur_strength", PROPERTY_HINT_RANGE, "0.01,4,0.01", ACC_FX_PARAM, Environment::FX_PARAM_GLOW_BLUR_STRENGTH },
	{ Variant::INT, "glow/blur_blend_mode", PROPERTY_HINT_ENUM, "Additive,Screen,SoftLight", ACC_FX_PARAM, Environment::FX_PARAM_GLOW_BLUR_BLEND_MODE },
	{ Variant::REAL, "glow/bloom", PROPERTY_HINT_RANGE, "0,8,0.01", ACC_FX_PARAM, Environment::FX_PARAM_GLOW_BLOOM },
	{ Variant::REAL, "glow/bloom_treshold", PROPERTY_HINT_RANGE, "0,1,0.01", ACC_FX_PARAM, Environment::FX_PARAM_GLOW_BLOOM_TRESHOLD },
	{ Variant::BOOL, "dof_blur/enabled", PROPERTY_HINT_NONE, "", ACC_FX_ENABLED, Environment::FX_DOF_BLUR },
	{ Variant::INT, "dof_blur/blur_passes", PROPERTY_HINT_RANGE, "1,4,1", ACC_FX_PARAM, Environment::FX_PARAM_DOF_BLUR_PASSES },
	{ Variant::REAL, "dof_blur/begin", PROPERTY_HINT_RANGE, "0,4096,0.1", ACC_FX_PARAM, Environment::FX_PARAM_DOF_BLUR_BEGIN },
	{ Variant::REAL, "dof_blur/range", PROPERTY_HINT_RANGE, "0,4096,0.1", ACC_FX_PARAM, Environment::FX_PARAM_DOF_BLUR_RANGE },
	{ Variant::BOOL, "hdr/enabled", PROPERTY_HINT_NONE, "", ACC_FX_ENABLED, Environment::FX_HDR },
	{ Variant::REAL, "hdr/tonemapper", PROPERTY_HINT_ENUM, "Linear,Log,Reinhardt,ReinhardtAutoWhite", ACC_FX_PARAM, Environment::FX_PARAM_HDR_TONEMAPPER },
	{ Variant::REAL, "hdr/exposure", PROPERTY_HINT_RANGE, "0.01,16,0.01", ACC_FX_PARAM, Environment::FX_PARAM_HDR_EXPOSURE },
	{ Variant::REAL, "hdr/white", PROPERTY_HINT_RANGE, "0.01,16,0.01", ACC_FX_PARAM, Environment::FX_PARAM_HDR_WHITE },
	{ Variant::REAL, "hdr/glow_treshold", PROPERTY_HINT_RANGE, "0.00,8,0.01", ACC_FX_PARAM, Environment::FX_PARAM_HDR_GLOW_TRESHOLD },
	{ Variant::REAL, "hdr/glow_scale", PROPERTY_HINT_RANGE, "0.00,16,0.01", ACC_FX_PARAM, Environment::FX_PARAM_HDR_GLOW_SCALE },
	{ Variant::REAL, "hdr/min_luminance", PROPERTY_HINT_RANGE, "0.01,64,0.01", ACC_FX_PARAM, Environment::FX_PARAM_HDR_MIN_LUMINANCE },
	{ Variant::REAL, "hdr/max_luminance", PROPERTY_HINT_RANGE, "0.01,64,0.01", ACC_FX_PARAM, Environment::FX_PARAM_HDR_MAX_LUMINANCE },
	{ Variant::REAL, "hdr/exposure_adj_speed", PROPERTY_HINT_RANGE, "0.001,64,0.001", ACC_FX_PARAM, Environment::FX_PARAM_HDR_EXPOSURE_ADJUST_SPEED },
	{ Variant::BOOL, "fog/enabled", PROPERTY_HINT_NONE, "", ACC_FX_ENABLED, Environment::FX_FOG },
	{ Variant::REAL, "fog/begin", PROPERTY_HINT_RANGE, "0.01,4096,0.01", ACC_FX_PARAM, Environment::FX_PARAM_FOG_BEGIN },
	{ Variant::COLOR, "fog/begin_color", PROPERTY_HINT_COLOR_NO_ALPHA, "", ACC_FX_PARAM, Environment::FX_PARAM_FOG_BEGIN_COLOR },
	{ Variant::COLOR, "fog/end_color", PROPERTY_HINT_COLOR_NO_ALPHA, "", ACC_FX_PARAM, Environment::FX_PARAM_FOG_END_COLOR },
	{ Variant::REAL, "fog/attenuation", PROPERTY_HINT_EXP_EASING, "", ACC_FX_PARAM, Environment::FX_PARAM_FOG_ATTENUATION },
	{ Variant::BOOL, "fog/bg", PROPERTY_HINT_NONE, "", ACC_FX_PARAM, Environment::FX_PARAM_FOG_BG },
	{ Variant::BOOL, "bcs/enabled", PROPERTY_HINT_NONE, "", ACC_FX_ENABLED, Environment::FX_BCS },
	{ Variant::REAL, "bcs/brightness", PROPERTY_HINT_RANGE, "0.01,8,0.01", ACC_FX_PARAM, Environment::FX_PARAM_BCS_BRIGHTNESS },
	{ Variant::REAL, "bcs/contrast", PROPERTY_HINT_RANGE, "0.01,8,0.01", ACC_FX_PARAM, Environment::FX_PARAM_BCS_CONTRAST },
	{ Variant::REAL, "bcs/saturation", PROPERTY_HINT_RANGE, "0.01,8,0.01", ACC_FX_PARAM, Environment::FX_PARAM_BCS_SATURATION },
	{ Variant::BOOL, "srgb/enabled", PROPERTY_HINT_NONE, "", ACC_FX_ENABLED, Environment::FX_SRGB },
};

// Setter first, getter second. The names must be spelt exactly as they are bound in _bind_methods,
// because properties find their methods by these strings.
const char *const accessor_names[4][2] = {
	{ "set_enable_fx", "is_fx_enabled" },
	{ "fx_set_param", "fx_get_param" },
	{ "set_background", "get_background" },
	{ "set_background_param", "get_background_param" },
};

} // namespace

// Methods are bound before the properties that refer to them by name. Renaming a bound method
// means changing its string here and in accessor_names.
void Environment::_bind_methods() {
	ObjectTypeDB::bind_method(_MD("set_background", "bgmode"), &Environment::set_background);
	ObjectTypeDB::bind_method(_MD("get_background"), &Environment::get_background);
	ObjectTypeDB::bind_method(_MD("set_background_param", "param", "value"), &Environment::set_background_param);
	ObjectTypeDB::bind_method(_MD("get_background_param", "param"), &Environment::get_background_param);
	ObjectTypeDB::bind_method(_MD("set_enable_fx", "effect", "enabled"), &Environment::set_enable_fx);
	ObjectTypeDB::bind_method(_MD("is_fx_enabled", "effect"), &Environment::is_fx_enabled);
	ObjectTypeDB::bind_method(_MD("fx_set_param", "param", "value"), &Environment::fx_set_param);
	ObjectTypeDB::bind_method(_MD("fx_get_param", "param"), &Environment::fx_get_param);

	// For "fog/enabled" the accessor ACC_FX_ENABLED picks row 0, so the property is registered
	// with "set_enable_fx" and "is_fx_enabled" and the index FX_FOG. Setting it then amounts to
	// set_enable_fx(FX_FOG, value).
	for (const EnvProperty &p : env_properties) {
		ObjectTypeDB::add_property(get_type_static(), PropertyInfo(p.type, p.name, p.hint, p.hint_text),
		                           accessor_names[p.accessor][0], accessor_names[p.accessor][1], p.index);
	}

	// Scripts use these names for the mode, parameter and effect arguments of the methods bound
	// above.
	BIND_CONSTANT(BG_KEEP);
	BIND_CONSTANT(BG_DEFAULT_COLOR);
	BIND_CONSTANT(BG_COLOR);
	BIND_CONSTANT(BG_TEXTURE);
	BIND_CONSTANT(BG_CUBEMAP);
	BIND_CONSTANT(BG_CANVAS);
	BIND_CONSTANT(BG_MAX);
	BIND_CONSTANT(BG_PARAM_CANVAS_MAX_LAYER);
	BIND_CONSTANT(BG_PARAM_COLOR);
	BIND_CONSTANT(BG_PARAM_TEXTURE);
	BIND_CONSTANT(BG_PARAM_CUBEMAP);
	BIND_CONSTANT(BG_PARAM_ENERGY);
	BIND_CONSTANT(BG_PARAM_GLOW);
	BIND_CONSTANT(BG_PARAM_MAX);
	BIND_CONSTANT(FX_AMBIENT_LIGHT);
	BIND_CONSTANT(FX_FXAA);
	BIND_CONSTANT(FX_GLOW);
	BIND_CONSTANT(FX_DOF_BLUR);
	BIND_CONSTANT(FX_HDR);
	BIND_CONSTANT(FX_FOG);
	BIND_CONSTANT(FX_BCS);
	BIND_CONSTANT(FX_SRGB);
	BIND_CONSTANT(FX_MAX);
	// The three modes stand in the same order as in the hint text of "glow/blur_blend_mode".
	BIND_CONSTANT(FX_BLUR_BLEND_MODE_ADDITIVE);
	BIND_CONSTANT(FX_BLUR_BLEND_MODE_SCREEN);
	BIND_CONSTANT(FX_BLUR_BLEND_MODE_SOFTLIGHT);
	BIND_CONSTANT(FX_HDR_TONE_MAPPER_LINEAR);
	BIND_CONSTANT(FX_HDR_TONE_MAPPER_LOG);
	BIND_CONSTANT(FX_HDR_TONE_MAPPER_REINHARDT);
	BIND_CONSTANT(FX_HDR_TONE_MAPPER_REINHARDT_AUTOWHITE);
	BIND_CONSTANT(FX_PARAM_AMBIENT_LIGHT_COLOR);
	BIND_CONSTANT(FX_PARAM_AMBIENT_LIGHT_ENERGY);
	BIND_CONSTANT(FX_PARAM_GLOW_BLUR_PASSES);
	BIND_CONSTANT(FX_PARAM_GLOW_BLUR_SCALE);
	BIND_CONSTANT(FX_PARAM_GLOW_BLUR_STRENGTH);
	BIND_CONSTANT(FX_PARAM_GLOW_BLUR_BLEND_MODE);
	BIND_CONSTANT(FX_PARAM_GLOW_BLOOM);
	// The spelling is part of the script interface, as it is in the property
	// "glow/bloom_treshold". Correcting it would break scripts and saved resources that use the
	// name.
	BIND_CONSTANT(FX_PARAM_GLOW_BLOOM_TRESHOLD);
	BIND_CONSTANT(FX_PARAM_DOF_BLUR_PASSES);
	BIND_CONSTANT(FX_PARAM_DOF_BLUR_BEGIN);
	BIND_CONSTANT(FX_PARAM_DOF_BLUR_RANGE);
	BIND_CONSTANT(FX_PARAM_HDR_TONEMAPPER);
	BIND_CONSTANT(FX_PARAM_HDR_EXPOSURE);
	BIND_CONSTANT(FX_PARAM_HDR_WHITE);
	BIND_CONSTANT(FX_PARAM_HDR_GLOW_TRESHOLD);
	BIND_CONSTANT(FX_PARAM_HDR_GLOW_SCALE);
	BIND_CONSTANT(FX_PARAM_HDR_MIN_LUMINANCE);
	BIND_CONSTANT(FX_PARAM_HDR_MAX_LUMINANCE);
	BIND_CONSTANT(FX_PARAM_HDR_EXPOSURE_ADJUST_SPEED);
	BIND_CONSTANT(FX_PARAM_FOG_BEGIN);
	BIND_CONSTANT(FX_PARAM_FOG_ATTENUATION);
	BIND_CONSTANT(FX_PARAM_FOG_BEGIN_COLOR);
	BIND_CONSTANT(FX_PARAM_FOG_END_COLOR);
	BIND_CONSTANT(FX_PARAM_FOG_BG);
	BIND_CONSTANT(FX_PARAM_BCS_BRIGHTNESS);
	BIND_CONSTANT(FX_PARAM_BCS_CONTRAST);
	BIND_CONSTANT(FX_PARAM_BCS_SATURATION);
	BIND_CONSTANT(FX_PARAM_MAX);
}

// Goes through the public setters and does not fill the members directly, so that every default
// reaches the server as well.
Environment::Environment() {
	// Must come first: each setter below passes this handle to the server.
	environment = _vs()->environment_create();

	set_background(BG_DEFAULT_COLOR);
	set_background_param(BG_PARAM_COLOR, Color(0, 0, 0));
	// An empty reference, so no texture is set, and likewise no cubemap below.
	set_background_param(BG_PARAM_TEXTURE, RefPtr());
	set_background_param(BG_PARAM_CUBEMAP, RefPtr());
	set_background_param(BG_PARAM_ENERGY, 1.0);
	set_background_param(BG_PARAM_SCALE, 1.0);
	set_background_param(BG_PARAM_GLOW, 0.0);

	// Gives each switch a defined value, from 0 up to FX_MAX - 1. A new effect added before FX_MAX
	// is covered without a change here.
	for (int i = 0; i < FX_MAX; i++)
		set_enable_fx(Fx(i), false);

	// Parameters are set although every effect is off, so an effect enabled later starts from
	// usable values.
	fx_set_param(FX_PARAM_AMBIENT_LIGHT_COLOR, Color(0, 0, 0));
	fx_set_param(FX_PARAM_AMBIENT_LIGHT_ENERGY, 1.0);
	fx_set_param(FX_PARAM_GLOW_BLUR_PASSES, 1);
	fx_set_param(FX_PARAM_GLOW_BLUR_SCALE, 1);
	fx_set_param(FX_PARAM_GLOW_BLUR_STRENGTH, 1);
	fx_set_param(FX_PARAM_GLOW_BLOOM, 0.0);
	fx_set_param(FX_PARAM_GLOW_BLOOM_TRESHOLD, 0.5);
	fx_set_param(FX_PARAM_DOF_BLUR_PASSES, 1);
	fx_set_param(FX_PARAM_DOF_BLUR_BEGIN, 100.0);
	fx_set_param(FX_PARAM_DOF_BLUR_RANGE, 10.0);
	// 0 is the first name in the hint list of "hdr/tonemapper", which is "Linear".
	fx_set_param(FX_PARAM_HDR_TONEMAPPER, 0);
	fx_set_param(FX_PARAM_HDR_EXPOSURE, 0.4);
	fx_set_param(FX_PARAM_HDR_WHITE, 1.0);
	fx_set_param(FX_PARAM_HDR_GLOW_TRESHOLD, 0.95);
	fx_set_param(FX_PARAM_HDR_GLOW_SCALE, 0.2);
	fx_set_param(FX_PARAM_HDR_MIN_LUMINANCE, 0.4);
	fx_set_param(FX_PARAM_HDR_MAX_LUMINANCE, 8.0);
	fx_set_param(FX_PARAM_HDR_EXPOSURE_ADJUST_SPEED, 0.5);
	fx_set_param(FX_PARAM_FOG_BEGIN, 100.0);
	fx_set_param(FX_PARAM_FOG_ATTENUATION, 1.0);
	fx_set_param(FX_PARAM_FOG_BEGIN_COLOR, Color(0, 0, 0));
	fx_set_param(FX_PARAM_FOG_END_COLOR, Color(0, 0, 0));
	fx_set_param(FX_PARAM_FOG_BG, true);
	fx_set_param(FX_PARAM_BCS_BRIGHTNESS, 1.0);
	fx_set_param(FX_PARAM_BCS_CONTRAST, 1.0);
	fx_set_param(FX_PARAM_BCS_SATURATION, 1.0);
}

// Releases the server object that the constructor created. The members are destroyed after this
// body, so textures held in the parameters are let go only once the server's environment has been
// freed.
Environment::~Environment() {
	_vs()->free(environment);
}
