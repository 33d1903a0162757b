/*
 * Works out volume, filtering, pan and pitch for a 2D source from its room's parameters and the
 * listeners in its space. _get_source_room supplies the space's default room, and _get_levels
 * makes two passes over the listeners, first summing their distances and then adding up each one's
 * weighted share. Records are only read; the results leave through r_levels.
 */
#include "servers/spatial_sound_2d/spatial_sound_2d_server_sw.h"

#include <cmath>

#include "core/error_macros.h"
#include "core/math/math_funcs.h"
#include "servers/audio/audio_filter_sw.h"

const float SpatialSound2DTypes::room_defaults[SpatialSound2DServer::ROOM_PARAM_MAX] = { 1, 0, 0, 0, 1, 5000, -24, 1, 0 };

const float SpatialSound2DTypes::source_defaults[SpatialSound2DServer::SOURCE_PARAM_MAX] = { 0, 1, 1, 100, 1 };

// Index 1 is the pitch scale.
const float SpatialSound2DTypes::listener_defaults[SpatialSound2DServer::LISTENER_PARAM_MAX] = { 0, 1, 1, 128 };

// Counterpart of the extern template declaration in the header: without it, files that use the
// shared members would not link.
template class SpatialSoundServerCommonSW<SpatialSound2DServer, SpatialSound2DTypes>;

DVector<Vector2> SpatialSound2DServerSW::room_get_bounds(RID p_room) const {
	const Room *room = room_owner.get(p_room);
	CHECK_COND_V(!room, DVector<Point2>());
	return room->bounds;
}

// Resolves the handle through _room_or_default, whereas room_get_bounds asks room_owner directly.
Matrix32 SpatialSound2DServerSW::room_get_transform(RID p_room) const {
	const Room *room = _room_or_default(p_room);
	CHECK_COND_V(!room, Matrix32());
	return room->transform;
}

Matrix32 SpatialSound2DServerSW::source_get_transform(RID p_source) const {
	const Source *source = source_owner.get(p_source);
	CHECK_COND_V(!source, Matrix32());
	return source->transform;
}

Matrix32 SpatialSound2DServerSW::listener_get_transform(RID p_listener) const {
	const Listener *listener = listener_owner.get(p_listener);
	CHECK_COND_V(!listener, Matrix32());
	return listener->transform;
}

// ---------------------------------------------------------------------------
// Update
// ---------------------------------------------------------------------------

SpatialSound2DServerSW::Room *SpatialSound2DServerSW::_get_source_room(Space *p_space, Source *p_source) {
	// The source's position plays no part. The result is null if the default room is no longer
	// owned, and _get_levels reads the room without a check once there is a listener.
	return room_owner.owns(p_space->default_room) ? room_owner.get(p_space->default_room) : nullptr;
}

void SpatialSound2DServerSW::_get_levels(Source *p_source, Space *p_space, Room *p_room, Levels &r_levels) {
	float volume = 0, filter_gain = 0, filter_cutoff = 0, pitch = 0;
	Vector2 pan;
	const Vector2 source_pos = p_source->transform.get_origin();

	// A listener exactly on the source counts as 0.1 away, in the total
	// and in its own weight, so one listener always weighs 1.
	float total = 0;
	for (const Set<RID>::Element *L = p_space->listeners.front(); L; L = L->next()) {
		const Listener *listener = listener_owner.get(L->get());
		float d = listener->transform.get_origin().distance_to(source_pos);
		total += d == 0 ? 0.1f : d;
	}
	if (total > 0) {
		const float inv_total = 1.0f / total;
		for (const Set<RID>::Element *L = p_space->listeners.front(); L; L = L->next()) {
			const Listener *listener = listener_owner.get(L->get());
			const Vector2 rel = source_pos - listener->transform.get_origin();
			// The dot products with the listener's two axes turn the world offset into the
			// listener's frame, so the pan follows its rotation.
			const Vector2 local(listener->transform.cols[0].dot(rel), listener->transform.cols[1].dot(rel));
			const float len = local.length();
			const float w = (len == 0 ? 0.1f : len) * inv_total;

			const float s = p_room->params[ROOM_PARAM_ATTENUATION_SCALE] * listener->params[LISTENER_PARAM_ATTENUATION_SCALE];
			const float min_d = p_source->params[SOURCE_PARAM_ATTENUATION_MIN_DISTANCE] * s;
			const float max_d = p_source->params[SOURCE_PARAM_ATTENUATION_MAX_DISTANCE] * s;
			float att, d;
			// A scaled maximum of 0 or less, or NaN, turns the falloff off; d still has to be set,
			// as the pan width below depends on it.
			if (!(max_d > 0)) {
				att = 1;
				d = len;
			} else {
				d = len < min_d ? min_d : (len < max_d ? len : max_d);
				const float e = _get_distance_exp(p_source);
				if (!(min_d < max_d)) {
					// Equal (or crossed) distances would divide 0 by 0.
					att = len < min_d ? 1.0f : 0.0f;
				} else {
					// The divisor is negative, so this falls from 1 at min_d to 0 at max_d: with
					// distances 1 and 100, d = 50.5 gives 1 - 49.5 / 99 = 0.5 before the exponent.
					att = std::pow(1.0f + (d - min_d) / (min_d - max_d), e);
				}
			}
			const float floor_db = p_room->params[ROOM_PARAM_ATTENUATION_HF_FLOOR_DB];
			// With a floor of -24 dB and a ratio exponent of 1, att 0.25 gives -24 + 6 = -18 dB, a
			// gain near 0.13.
			const float g = (float)Math::db2linear(floor_db - std::pow(att, p_room->params[ROOM_PARAM_ATTENUATION_HF_RATIO_EXP]) * floor_db);

			Vector2 dir = len > 0 ? local / len : Vector2();
			// A positive local y becomes negative, which StreamMixState::pan takes as front.
			dir.y = -dir.y;
			const float range = listener->params[LISTENER_PARAM_PAN_RANGE];
			// Near sources move toward the centre: d = 32 in a range of 128 leaves a quarter of
			// the direction. As d is at least 0, a range of 0 skips the division and pans fully.
			// The clamped d also limits the pan: with a maximum distance of 100 it stays below
			// 0.79.
			if (d < range)
				dir *= d / range;

			const float lv = att * (float)Math::db2linear(listener->params[LISTENER_PARAM_VOLUME_SCALE_DB]);
			volume += lv * w;
			filter_gain += g * w;
			filter_cutoff += p_room->params[ROOM_PARAM_ATTENUATION_HF_CUTOFF] * w;
			pan += dir * w;
			pitch += listener->params[1] * w; // the listener's pitch scale
		}
	}
	// Without listeners these are all 0, the pitch included.
	r_levels.volume = volume;
	r_levels.filter_gain = filter_gain;
	r_levels.filter_cutoff = filter_cutoff;
	r_levels.pan = pan;
	r_levels.pitch = pitch;
}
