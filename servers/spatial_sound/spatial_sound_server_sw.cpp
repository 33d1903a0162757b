/*
 * Works out how strongly, how darkly and from which direction a 3D source is heard.
 * _get_source_room picks a room by the source's position, and that room's parameters feed
 * _get_levels, which blends the contributions of the space's listeners into one set of levels. The
 * records come from the owners of the shared base class and are only read here; results leave
 * through r_levels.
 */
#include "servers/spatial_sound/spatial_sound_server_sw.h"

#include <climits>
#include <cmath>

#include "core/error_macros.h"
#include "core/math/math_funcs.h"
#include "servers/audio/audio_filter_sw.h"

// The values stand in the order of RoomParam. A parameter added to the enum needs its default at
// the same position, since a list that is too short is silently filled up with 0.
const float SpatialSound3DTypes::room_defaults[SpatialSoundServer::ROOM_PARAM_MAX] = { 1, 1, 1, 0, 0, 0, 1, 5000, -24, 1, 0 };

// An emission cone of 180 degrees covers every direction, so the -6 dB takes effect only once a
// source's cone is narrowed.
const float SpatialSound3DTypes::source_defaults[SpatialSoundServer::SOURCE_PARAM_MAX] = { 0, 1, 1, 100, 1, 180, -6 };

// Index 1 is the pitch scale, stored only.
const float SpatialSound3DTypes::listener_defaults[SpatialSoundServer::LISTENER_PARAM_MAX] = { 0, 1, 1, 60, -6 };

// Counterpart of the extern template declaration in the header: without it, files that use the
// shared members would not link.
template class SpatialSoundServerCommonSW<SpatialSoundServer, SpatialSound3DTypes>;

BSP_Tree SpatialSoundServerSW::room_get_bounds(RID p_room) const {
	const Room *room = room_owner.get(p_room);
	CHECK_COND_V(!room, BSP_Tree());
	return room->bounds;
}

// Resolves the handle through _room_or_default, whereas room_get_bounds asks room_owner directly.
Transform SpatialSoundServerSW::room_get_transform(RID p_room) const {
	const Room *room = _room_or_default(p_room);
	CHECK_COND_V(!room, Transform());
	return room->transform;
}

Transform SpatialSoundServerSW::source_get_transform(RID p_source) const {
	const Source *source = source_owner.get(p_source);
	CHECK_COND_V(!source, Transform());
	return source->transform;
}

Transform SpatialSoundServerSW::listener_get_transform(RID p_listener) const {
	const Listener *listener = listener_owner.get(p_listener);
	CHECK_COND_V(!listener, Transform());
	return listener->transform;
}

// ---------------------------------------------------------------------------
// Update
// ---------------------------------------------------------------------------

// The cone gain: 1 inside the cone, falling along a quarter sine to the
// cone's attenuation straight behind.
float SpatialSoundServerSW::_get_attenuation(float p_cosine, float p_cone_degrees, float p_cone_attenuation_db) {
	// Rounding or a scaled source axis can push the cosine past 1, where acos would give NaN.
	double c = p_cosine < -1 ? -1 : (p_cosine > 1 ? 1 : p_cosine);
	// Degrees beyond the cone's edge. With a 60 degree cone and -6 dB, a direction at 90 degrees
	// is 30 of the remaining 120 past it: sin(22.5 degrees) is 0.38, so about -2.3 dB, a gain near
	// 0.77.
	double a = std::acos(c) * 180.0 / M_PI - p_cone_degrees;
	if (a > 0 && p_cone_degrees < 180)
		return (float)std::exp(std::sin(a / (180.0 - p_cone_degrees) * 1.5707963267948966) * p_cone_attenuation_db * 0.11512925464970228);
	return 1;
}

SpatialSoundServerSW::Room *SpatialSoundServerSW::_find_room(Space *p_space, const Vector3 &p_pos) {
	// The fallback when no room contains the point; null if the space's default room is no longer
	// owned.
	Room *best = room_owner.owns(p_space->default_room) ? room_owner.get(p_space->default_room) : nullptr;
	int best_level = INT32_MIN;
	// In handle order: the first room found wins on equal levels.
	for (const Set<RID>::Element *E = p_space->rooms.front(); E; E = E->next()) {
		Room *r = room_owner.get(E->get());
		// Default rooms serve only as the fallback above, and a room without BSP nodes has no
		// inside to test.
		if (r->default_of.is_valid() || r->bounds.get_nodes().size() == 0)
			continue;
		if (r->level <= best_level)
			continue;
		// A cheap rejection in world space; the exact BSP test then needs the point in the room's
		// own space.
		if (!r->transform.xform(r->bounds.get_aabb()).has_point(p_pos))
			continue;
		if (r->bounds.point_is_inside(r->inverse_transform.xform(p_pos))) {
			best = r;
			best_level = r->level;
		}
	}
	return best;
}

SpatialSoundServerSW::Room *SpatialSoundServerSW::_get_source_room(Space *p_space, Source *p_source) {
	return _find_room(p_space, p_source->transform.origin);
}

// p_room is read for each listener, so it must not be null when the space has one. The distances
// are summed in a first pass because each weight is a share of the finished total: listeners at 10
// and 30 weigh 0.25 and 0.75.
void SpatialSoundServerSW::_get_levels(Source *p_source, Space *p_space, Room *p_room, Levels &r_levels) {
	const Vector3 source_pos = p_source->transform.origin;
	float volume = 0, filter_gain = 0, filter_cutoff = 0;
	Vector3 pan;

	// A listener exactly on the source counts as 0.1 away, in the total
	// and in its own weight, so one listener always weighs 1.
	float total = 0;
	for (const Set<RID>::Element *L = p_space->listeners.front(); L; L = L->next()) {
		const Listener *listener = listener_owner.get(L->get());
		float d = listener->transform.origin.distance_to(source_pos);
		total += d == 0 ? 0.1f : d;
	}
	if (total > 0) {
		const float inv_total = 1.0f / total;
		for (const Set<RID>::Element *L = p_space->listeners.front(); L; L = L->next()) {
			const Listener *listener = listener_owner.get(L->get());
			const Vector3 rel = source_pos - listener->transform.origin;
			const float d_world = rel.length();
			const float w = (d_world == 0 ? 0.1f : d_world) * inv_total;
			const Vector3 v = listener->transform.basis.xform_inv(rel);
			// Measured in the listener's frame, while the weight uses the world length; the two
			// agree as long as the listener's basis is a pure rotation.
			const float dist = v.length();

			const float s = p_room->params[ROOM_PARAM_ATTENUATION_SCALE] * listener->params[LISTENER_PARAM_ATTENUATION_SCALE];
			const float min_d = p_source->params[SOURCE_PARAM_ATTENUATION_MIN_DISTANCE] * s;
			const float max_d = p_source->params[SOURCE_PARAM_ATTENUATION_MAX_DISTANCE] * s;
			float att;
			// A scaled maximum of 0 or less, or NaN, turns the distance falloff off.
			if (!(max_d > 0)) {
				att = 1;
			} else {
				const float e = _get_distance_exp(p_source);
				if (!(min_d < max_d)) {
					// Equal (or crossed) distances would divide 0 by 0.
					att = dist < min_d ? 1.0f : 0.0f;
				} else {
					// Clamping keeps the base of the power within 0 to 1. With distances 1 and 100
					// and exponent 1, a source at 50.5 gives t = 49.5 and att = 0.5.
					float t = dist < min_d ? 0 : (dist < max_d ? dist : max_d) - min_d;
					att = (float)std::pow(1.0 - t / (max_d - min_d), (double)e);
				}
			}
			// No darkening at att 1, the full floor at att 0. With a floor of -24 dB and a ratio
			// exponent of 1, att 0.5 gives -12 dB, a gain near 0.25.
			const double g = Math::db2linear(p_room->params[ROOM_PARAM_ATTENUATION_HF_FLOOR_DB] * (1.0 - std::pow((double)att, (double)p_room->params[ROOM_PARAM_ATTENUATION_HF_RATIO_EXP])));

			const Vector3 u = listener->transform.origin - source_pos;
			const float ulen = u.length();
			// Sources face along their local -Z, so a listener straight ahead gives 1. At zero
			// distance there is no direction, and the cosine 0 counts as 90 degrees off axis.
			const float c = ulen > 0 ? -(p_source->transform.basis.get_axis(2).dot(u)) / ulen : -0.0f;
			const float ea = _get_attenuation(c, p_source->params[SOURCE_PARAM_EMISSION_CONE_DEGREES], p_source->params[SOURCE_PARAM_EMISSION_CONE_ATTENUATION_DB]);
			const Vector3 n = dist > 0 ? v / dist : Vector3();
			const float ra = _get_attenuation(-n.z, listener->params[LISTENER_PARAM_RECEPTION_CONE_DEGREES], listener->params[LISTENER_PARAM_RECEPTION_CONE_ATTENUATION_DB]);

			volume += att * (float)Math::db2linear(listener->params[LISTENER_PARAM_VOLUME_SCALE_DB]) * w;
			// The cones act on the filter gain alone: a sound outside them gets darker, but volume
			// does not drop.
			filter_gain += (float)g * ea * ra * w;
			filter_cutoff += p_room->params[ROOM_PARAM_ATTENUATION_HF_CUTOFF] * w;
			pan += n * w;
		}
	}
	// Without listeners these are all 0. The pitch in r_levels is not written here, unlike in the
	// 2D server.
	r_levels.volume = volume;
	r_levels.filter_gain = filter_gain;
	r_levels.filter_cutoff = filter_cutoff;
	r_levels.pan = pan;
}
