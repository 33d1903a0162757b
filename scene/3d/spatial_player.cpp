#include "scene/3d/spatial_player.h"

#include "core/object_type_db.h"
#include "servers/spatial_sound_server.h"

void SpatialPlayer::_notification(int p_what) {
	SpatialSoundServer *ss = SpatialSoundServer::get_singleton();
	switch (p_what) {
		case NOTIFICATION_ENTER_WORLD: {
			Ref<World> world = get_world();
			CHECK_COND(world.is_null() || !ss);
			source_rid = ss->source_create(world->get_sound_space());
			for (int i = 0; i < PARAM_MAX; i++)
				set_param(Param(i), params[i]);
		} break;
		case NOTIFICATION_TRANSFORM_CHANGED: {
			if (source_rid.is_valid() && ss)
				ss->source_set_transform(source_rid, get_global_transform());
		} break;
		case NOTIFICATION_EXIT_WORLD: {
			if (source_rid.is_valid() && ss)
				ss->free(source_rid);
			source_rid = RID();
		} break;
	}
}

void SpatialPlayer::set_param(Param p_param, float p_value) {
	CHECK_INDEX(p_param, PARAM_MAX);
	params[p_param] = p_value;
	if (source_rid.is_valid() && SpatialSoundServer::get_singleton())
		SpatialSoundServer::get_singleton()->source_set_param(source_rid, SpatialSoundServer::SourceParam(p_param), p_value);
}

float SpatialPlayer::get_param(Param p_param) const {
	CHECK_INDEX_V(p_param, PARAM_MAX, 0);
	return params[p_param];
}

void SpatialPlayer::_bind_methods() {
	const StringName cls = get_type_static();
	ObjectTypeDB::bind_method(_MD("set_param", "param", "value"), &SpatialPlayer::set_param);
	ObjectTypeDB::bind_method(_MD("get_param", "param"), &SpatialPlayer::get_param);

	BIND_CONSTANT(PARAM_VOLUME_DB);
	BIND_CONSTANT(PARAM_PITCH_SCALE);
	BIND_CONSTANT(PARAM_ATTENUATION_MIN_DISTANCE);
	BIND_CONSTANT(PARAM_ATTENUATION_MAX_DISTANCE);
	BIND_CONSTANT(PARAM_ATTENUATION_DISTANCE_EXP);
	BIND_CONSTANT(PARAM_EMISSION_CONE_DEGREES);
	BIND_CONSTANT(PARAM_EMISSION_CONE_ATTENUATION_DB);
	BIND_CONSTANT(PARAM_MAX);

	struct Prop {
		const char *name;
		PropertyHint hint;
		const char *hint_text;
	};
	static const Prop props[PARAM_MAX] = {
		{ "params/volume_db", PROPERTY_HINT_RANGE, "-80,24,0.01" },
		{ "params/pitch_scale", PROPERTY_HINT_RANGE, "0.001,32,0.001" },
		{ "params/attenuation/min_distance", PROPERTY_HINT_RANGE, "0.01,4096,0.01" },
		{ "params/attenuation/max_distance", PROPERTY_HINT_RANGE, "0.01,4096,0.01" },
		{ "params/attenuation/distance_exp", PROPERTY_HINT_EXP_EASING, "attenuation" },
		{ "params/emission_cone/degrees", PROPERTY_HINT_RANGE, "0,180,0.01" },
		{ "params/emission_cone/attenuation_db", PROPERTY_HINT_RANGE, "-80,24,0.01" },
	};
	for (int i = 0; i < PARAM_MAX; i++)
		ObjectTypeDB::add_property(cls, PropertyInfo(Variant::REAL, props[i].name, props[i].hint, props[i].hint_text), "set_param", "get_param", i);
}

SpatialPlayer::SpatialPlayer() {
	params[PARAM_VOLUME_DB] = 0.0;
	params[PARAM_PITCH_SCALE] = 1.0;
	params[PARAM_ATTENUATION_MIN_DISTANCE] = 1;
	params[PARAM_ATTENUATION_MAX_DISTANCE] = 100;
	params[PARAM_ATTENUATION_DISTANCE_EXP] = 1.0;
	params[PARAM_EMISSION_CONE_DEGREES] = 180.0;
	params[PARAM_EMISSION_CONE_ATTENUATION_DB] = -6.0;
}
