/*
 * Gives two kinds of node their base in the visual server. The first borrows the handle of a
 * shared resource and signals when that base is set while the node is in a world. The second
 * creates a server object in its constructor, sends it each setting as it changes, and frees it in
 * its destructor. The sampler's settings are also kept in the node, so its getters and its
 * bounding box are answered without asking the server.
 */
#include "scene/3d/baked_light_instance.h"

#include "core/method_bind.h"
#include "core/object_type_db.h"
#include "scene/scene_string_names.h"

// ---------------------------------------------------------------------------
// [SECTION] BakedLightInstance
// ---------------------------------------------------------------------------

void BakedLightInstance::set_baked_light(const Ref<BakedLight> &p_baked_light) {
	// Only the assignment is skipped for the resource already held. The base is set again and the
	// signal repeated even then, so handlers must accept a repeat.
	if (baked_light != p_baked_light) {
		baked_light = p_baked_light;
	}
	// The base is set before the signal goes out, because handlers read the instance at once. A
	// null resource sets an empty handle as the base.
	set_base(baked_light.is_valid() ? baked_light->get_rid() : RID());
	if (is_inside_world()) {
		emit_signal(SceneStringNames::get_singleton()->baked_light_changed);
	}
}

RID BakedLightInstance::get_baked_light_instance() const {
	return baked_light.is_valid() ? get_instance() : RID();
}

void BakedLightInstance::_bind_methods() {
	ObjectTypeDB::bind_method(_MD("set_baked_light", "baked_light"), &BakedLightInstance::set_baked_light);
	ObjectTypeDB::bind_method(_MD("get_baked_light"), &BakedLightInstance::get_baked_light);
	ObjectTypeDB::bind_method(_MD("get_baked_light_instance"), &BakedLightInstance::get_baked_light_instance);
	ObjectTypeDB::add_property(get_type_static(), PropertyInfo(Variant::OBJECT, "baked_light", PROPERTY_HINT_RESOURCE_TYPE, "BakedLight"), "set_baked_light", "get_baked_light");
	ObjectTypeDB::add_signal(get_type_static(), MethodInfo("baked_light_changed"));
}

// ---------------------------------------------------------------------------
// [SECTION] BakedLightSampler
// ---------------------------------------------------------------------------

void BakedLightSampler::set_param(Param p_param, float p_value) {
	// Refuses PARAM_MAX and beyond before the array is touched, since scripts can pass any integer
	// here.
	CHECK_INDEX(p_param, PARAM_MAX);
	params[p_param] = p_value;
	// The cast holds because each Param enumerator is defined from the server's own value.
	VisualServer::get_singleton()->baked_light_sampler_set_param(base, (VisualServer::BakedLightSamplerParam)p_param, p_value);
}

float BakedLightSampler::get_param(Param p_param) const {
	CHECK_INDEX_V(p_param, PARAM_MAX, 0);
	return params[p_param];
}

void BakedLightSampler::set_resolution(int p_resolution) {
	// The clamped value is what is stored and sent, so the getter agrees with the server: 3
	// becomes 4, and 100 becomes 32.
	resolution = p_resolution < MIN_RESOLUTION ? MIN_RESOLUTION : (p_resolution > MAX_RESOLUTION ? MAX_RESOLUTION : p_resolution);
	VisualServer::get_singleton()->baked_light_sampler_set_resolution(base, resolution);
}

AABB BakedLightSampler::get_aabb() const {
	// A cube centred on the node's origin: a radius of 2 gives the corner (-2, -2, -2) and a size
	// of 4 per axis.
	const float r = params[PARAM_RADIUS];
	return AABB(Vector3(-r, -r, -r), Vector3(r * 2, r * 2, r * 2));
}

void BakedLightSampler::_bind_methods() {
	ObjectTypeDB::bind_method(_MD("set_param", "param", "value"), &BakedLightSampler::set_param);
	ObjectTypeDB::bind_method(_MD("get_param", "param"), &BakedLightSampler::get_param);
	ObjectTypeDB::bind_method(_MD("set_resolution", "resolution"), &BakedLightSampler::set_resolution);
	ObjectTypeDB::bind_method(_MD("get_resolution"), &BakedLightSampler::get_resolution);
	BIND_CONSTANT(PARAM_RADIUS);
	BIND_CONSTANT(PARAM_STRENGTH);
	BIND_CONSTANT(PARAM_ATTENUATION);
	BIND_CONSTANT(PARAM_DETAIL_RATIO);
	BIND_CONSTANT(PARAM_MAX);
	const StringName cls = get_type_static();
	// The last argument is passed to the accessors as their Param, so four properties share one
	// setter and getter.
	ObjectTypeDB::add_property(cls, PropertyInfo(Variant::REAL, "params/radius", PROPERTY_HINT_RANGE, "0.01,1024,0.01"), "set_param", "get_param", PARAM_RADIUS);
	ObjectTypeDB::add_property(cls, PropertyInfo(Variant::REAL, "params/strength", PROPERTY_HINT_RANGE, "0.01,16,0.01"), "set_param", "get_param", PARAM_STRENGTH);
	ObjectTypeDB::add_property(cls, PropertyInfo(Variant::REAL, "params/attenuation", PROPERTY_HINT_EXP_EASING), "set_param", "get_param", PARAM_ATTENUATION);
	ObjectTypeDB::add_property(cls, PropertyInfo(Variant::REAL, "params/detail_ratio", PROPERTY_HINT_RANGE, "0.01,1.0,0.01"), "set_param", "get_param", PARAM_DETAIL_RATIO);
	// The hint repeats MIN_RESOLUTION and MAX_RESOLUTION as text and must change with them.
	ObjectTypeDB::add_property(cls, PropertyInfo(Variant::REAL, "params/resolution", PROPERTY_HINT_RANGE, "4,32,1"), "set_resolution", "get_resolution");
}

BakedLightSampler::BakedLightSampler() {
	base = VisualServer::get_singleton()->baked_light_sampler_create();
	set_base(base);
}

BakedLightSampler::~BakedLightSampler() {
	VisualServer::get_singleton()->free(base);
}
