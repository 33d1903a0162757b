/*
 * Keeps the sound parameters in the node and mirrors them to a server source whenever one exists.
 * The params array is the lasting copy: set_param writes it first and forwards the value only
 * while source_rid is valid, and entering the tree replays the array into the new source. Leaving
 * the tree drops the source but not the values.
 */
#include "scene/2d/sound_player_2d.h"

#include "core/object_type_db.h"
#include "scene/resources/world_2d.h"
#include "servers/spatial_sound_2d_server.h"

void SoundPlayer2D::_notification(int p_what) {
	SpatialSound2DServer *ss = SpatialSound2DServer::get_singleton();
	switch (p_what) {
		case NOTIFICATION_ENTER_TREE: {
			Ref<World2D> world = get_world_2d();
			// On failure source_rid stays invalid, and set_param, transform changes and tree exit
			// then skip the server.
			CHECK_COND(world.is_null() || !ss);
			source_rid = ss->source_create(world->get_sound_space());
			// Replays the stored values through set_param, which forwards them only because
			// source_rid has just been assigned.
			for (int i = 0; i < PARAM_MAX; i++)
				set_param(Param(i), params[i]);
			ss->source_set_transform(source_rid, get_global_transform());
		} break;
		case NOTIFICATION_TRANSFORM_CHANGED: {
			if (source_rid.is_valid() && ss)
				ss->source_set_transform(source_rid, get_global_transform());
		} break;
		case NOTIFICATION_EXIT_TREE: {
			if (source_rid.is_valid() && ss)
				ss->free(source_rid);
			// Cleared so that a later set_param stores its value instead of addressing the freed
			// source.
			source_rid = RID();
		} break;
	}
}

void SoundPlayer2D::set_param(Param p_param, float p_value) {
	CHECK_INDEX(p_param, PARAM_MAX);
	params[p_param] = p_value;
	// The cast passes the number on unchanged, so Param must keep the numbering of SourceParam.
	if (source_rid.is_valid() && SpatialSound2DServer::get_singleton())
		SpatialSound2DServer::get_singleton()->source_set_param(source_rid, SpatialSound2DServer::SourceParam(p_param), p_value);
}

float SoundPlayer2D::get_param(Param p_param) const {
	CHECK_INDEX_V(p_param, PARAM_MAX, 0);
	return params[p_param];
}

void SoundPlayer2D::_bind_methods() {
	const StringName cls = get_type_static();
	ObjectTypeDB::bind_method(_MD("set_param", "param", "value"), &SoundPlayer2D::set_param);
	ObjectTypeDB::bind_method(_MD("get_param", "param"), &SoundPlayer2D::get_param);

	BIND_CONSTANT(PARAM_VOLUME_DB);
	BIND_CONSTANT(PARAM_PITCH_SCALE);
	BIND_CONSTANT(PARAM_ATTENUATION_MIN_DISTANCE);
	BIND_CONSTANT(PARAM_ATTENUATION_MAX_DISTANCE);
	BIND_CONSTANT(PARAM_ATTENUATION_DISTANCE_EXP);
	BIND_CONSTANT(PARAM_MAX);

	// The properties share one setter and getter, told apart by the index in the last argument.
	// The ranges are hints: set_param stores values outside them too.
	ObjectTypeDB::add_property(cls, PropertyInfo(Variant::REAL, "params/volume_db", PROPERTY_HINT_RANGE, "-80,24,0.01"), "set_param", "get_param", PARAM_VOLUME_DB);
	ObjectTypeDB::add_property(cls, PropertyInfo(Variant::REAL, "params/pitch_scale", PROPERTY_HINT_RANGE, "0.001,32,0.001"), "set_param", "get_param", PARAM_PITCH_SCALE);
	ObjectTypeDB::add_property(cls, PropertyInfo(Variant::REAL, "params/attenuation/min_distance", PROPERTY_HINT_EXP_RANGE, "16,16384,1"), "set_param", "get_param", PARAM_ATTENUATION_MIN_DISTANCE);
	ObjectTypeDB::add_property(cls, PropertyInfo(Variant::REAL, "params/attenuation/max_distance", PROPERTY_HINT_EXP_RANGE, "16,16384,1"), "set_param", "get_param", PARAM_ATTENUATION_MAX_DISTANCE);
	ObjectTypeDB::add_property(cls, PropertyInfo(Variant::REAL, "params/attenuation/distance_exp", PROPERTY_HINT_EXP_EASING, "attenuation"), "set_param", "get_param", PARAM_ATTENUATION_DISTANCE_EXP);
}

SoundPlayer2D::SoundPlayer2D() {
	params[PARAM_VOLUME_DB] = 0.0;
	params[PARAM_PITCH_SCALE] = 1.0;
	params[PARAM_ATTENUATION_MIN_DISTANCE] = 1;
	params[PARAM_ATTENUATION_MAX_DISTANCE] = 2048;
	params[PARAM_ATTENUATION_DISTANCE_EXP] = 1.0;
}
