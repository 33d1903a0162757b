/*
 * Stores an animation as a list of tracks and tells callers what a track's value is at a time and
 * which keys a time step passes. Inserting keeps a track's keys in ascending time with one key per
 * time, and the binary search behind sampling, range queries and key lookup depends on that order.
 * Sampling and range queries also read the shared length and loop flag. The property methods write
 * tracks under paths such as tracks/0/keys and read them back, each track's type first and in
 * index order. The optimizer drops transform keys their neighbours imply.
 */
#include "scene/resources/animation.h"

#include <algorithm>
#include <vector>

#include "core/math/math_funcs.h"
#include "core/object_type_db.h"

#include <cmath>

namespace {

// Relies on the array types standing next to each other in Variant's enum, with ARRAY first and
// COLOR_ARRAY last. Typed arrays pass as well as the generic one.
bool animation_variant_is_array(const Variant &p_value) {
	return p_value.get_type() >= Variant::ARRAY && p_value.get_type() <= Variant::COLOR_ARRAY;
}

// These words are what _get stores for "type" and what _set compares against to create a track, so
// changing one here alone would make stored animations unreadable.
const char *animation_track_type_name(Animation::TrackType p_type) {
	switch (p_type) {
		case Animation::TYPE_VALUE:
			return "value";
		case Animation::TYPE_TRANSFORM:
			return "transform";
		case Animation::TYPE_METHOD:
			return "method";
	}
	return "";
}

} // namespace

// The vector holds raw pointers made with memnew in add_track, so freeing the tracks is up to this
// class; remove_track and clear do the same for theirs.
Animation::~Animation() {
	for (int i = 0; i < tracks.size(); i++) {
		memdelete(tracks[i]);
	}
}

// Binary search: the key exactly at the time, else the last key before it,
// else -1. The caller handles an empty vector.
template <class K>
int Animation::_find(const Vector<K> &p_keys, float p_time) const {
	int len = p_keys.size();
	// Differs from the -1 for "before the first key", though both are negative. Callers here test
	// for an empty vector first, so they don't meet this value.
	if (len == 0) {
		return -2;
	}
	const K *keys = p_keys.ptr();
	int low = 0;
	int high = len - 1;
	int middle = 0;
	while (low <= high) {
		middle = (low + high) / 2;
		if (p_time == keys[middle].time) {
			return middle;
		} else if (p_time < keys[middle].time) {
			high = middle - 1;
		} else {
			low = middle + 1;
		}
	}
	// The loop can end on the key just after the time, so one step back may be needed. With keys
	// at 0, 1 and 2 and time 1.5 it visits 1, then 2, and steps back to index 1. With time -1 it
	// ends on index 0 and steps back to -1.
	if (keys[middle].time > p_time) {
		middle--;
	}
	return middle;
}

// Scans from the end, so keys added in time order cost one comparison; a key
// at an existing time replaces that key whole.
template <class K>
int Animation::_insert(float p_time, Vector<K> &p_keys, const K &p_key) {
	int idx = p_keys.size();
	while (true) {
		// Testing idx == 0 first keeps the read of idx - 1 in bounds and ends the scan for a key
		// earlier than the rest. With keys at 0 and 2, a key at 1 passes over 2, stops after 0 and
		// lands at index 1.
		if (idx == 0 || p_keys[idx - 1].time < p_time) {
			p_keys.insert(idx, p_key);
			return idx;
		} else if (p_keys[idx - 1].time == p_time) {
			p_keys[idx - 1] = p_key;
			return idx - 1;
		}
		idx--;
	}
}

// Gives the common part of a key (time and transition) whatever the track's kind; callers that
// need the value cast down again by the track's type. The pointer leads into the track's own
// vector, so use it before keys are inserted or removed.
Animation::Key *Animation::_get_key(int p_track, int p_key_idx) {
	CHECK_INDEX_V(p_track, tracks.size(), nullptr);
	Track *t = tracks[p_track];
	switch (t->type) {
		case TYPE_TRANSFORM: {
			TransformTrack *tt = static_cast<TransformTrack *>(t);
			CHECK_INDEX_V(p_key_idx, tt->transforms.size(), nullptr);
			return &tt->transforms[p_key_idx];
		}
		case TYPE_VALUE: {
			ValueTrack *vt = static_cast<ValueTrack *>(t);
			CHECK_INDEX_V(p_key_idx, vt->values.size(), nullptr);
			return &vt->values[p_key_idx];
		}
		case TYPE_METHOD: {
			MethodTrack *mt = static_cast<MethodTrack *>(t);
			CHECK_INDEX_V(p_key_idx, mt->methods.size(), nullptr);
			return &mt->methods[p_key_idx];
		}
	}
	return nullptr;
}

int Animation::add_track(TrackType p_type, int p_at_pos) {
	// A position outside the current tracks, including the bound default of -1, means append.
	// Inserting in the middle shifts the index of each later track by one.
	if (p_at_pos < 0 || p_at_pos >= tracks.size()) {
		p_at_pos = tracks.size();
	}
	switch (p_type) {
		case TYPE_VALUE:
			tracks.insert(p_at_pos, memnew(ValueTrack));
			break;
		case TYPE_TRANSFORM:
			tracks.insert(p_at_pos, memnew(TransformTrack));
			break;
		case TYPE_METHOD:
			tracks.insert(p_at_pos, memnew(MethodTrack));
			break;
		default:
			PRINT_ERROR("Unknown track type");
	}
	emit_changed();
	return p_at_pos;
}

void Animation::remove_track(int p_track) {
	CHECK_INDEX(p_track, tracks.size());
	// The track is freed while its pointer can still be read from the vector; removing the slot
	// first would lose the only pointer kept here. Later tracks move down one index.
	memdelete(tracks[p_track]);
	tracks.remove(p_track);
	emit_changed();
}

Animation::TrackType Animation::track_get_type(int p_track) const {
	CHECK_INDEX_V(p_track, tracks.size(), TYPE_TRANSFORM);
	return tracks[p_track]->type;
}

NodePath Animation::track_get_path(int p_track) const {
	CHECK_INDEX_V(p_track, tracks.size(), NodePath());
	return tracks[p_track]->path;
}

void Animation::track_set_path(int p_track, const NodePath &p_path) {
	CHECK_INDEX(p_track, tracks.size());
	tracks[p_track]->path = p_path;
	emit_changed();
}

// Paths need not be unique, as track_set_path accepts a path already in use; the track with the
// lowest index wins. -1 means no track has the path.
int Animation::find_track(const NodePath &p_path) const {
	for (int i = 0; i < tracks.size(); i++) {
		if (tracks[i]->path == p_path) {
			return i;
		}
	}
	return -1;
}

// Up means towards the higher index: track 0 trades places with track 1. The last track and an
// index out of range leave the order as it is.
void Animation::track_move_up(int p_track) {
	if (p_track >= 0 && p_track < tracks.size() - 1) {
		SWAP(tracks[p_track], tracks[p_track + 1]);
	}
	emit_changed();
}

void Animation::track_move_down(int p_track) {
	if (p_track > 0 && p_track < tracks.size()) {
		SWAP(tracks[p_track], tracks[p_track - 1]);
	}
	emit_changed();
}

void Animation::track_set_interpolation_type(int p_track, InterpolationType p_interp) {
	CHECK_INDEX(p_track, tracks.size());
	// Admits 0 to 2, matching the three interpolation constants bound below. A mode added to the
	// enum would be refused until this bound grows, and _interpolate needs a case for it too.
	CHECK_INDEX(p_interp, 3);
	tracks[p_track]->interpolation = p_interp;
	emit_changed();
}

Animation::InterpolationType Animation::track_get_interpolation_type(int p_track) const {
	CHECK_INDEX_V(p_track, tracks.size(), INTERPOLATION_NEAREST);
	return tracks[p_track]->interpolation;
}

void Animation::value_track_set_continuous(int p_track, bool p_continuous) {
	CHECK_INDEX(p_track, tracks.size());
	Track *t = tracks[p_track];
	// static_cast does not check the real type, so the track's kind has to be tested before the
	// cast. The other typed accessors follow the same order.
	CHECK_COND(t->type != TYPE_VALUE);
	static_cast<ValueTrack *>(t)->continuous = p_continuous;
}

bool Animation::value_track_is_continuous(int p_track) const {
	CHECK_INDEX_V(p_track, tracks.size(), false);
	Track *t = tracks[p_track];
	CHECK_COND_V(t->type != TYPE_VALUE, false);
	return static_cast<ValueTrack *>(t)->continuous;
}

// The shape of p_key depends on the track: a dictionary with "loc", "rot" and "scale" for
// transforms, any Variant for values, and a dictionary with "method" and "args" for methods. These
// are the shapes track_get_key_value returns.
void Animation::track_insert_key(int p_track, float p_time, const Variant &p_key, float p_transition) {
	CHECK_INDEX(p_track, tracks.size());
	Track *t = tracks[p_track];
	switch (t->type) {
		case TYPE_TRANSFORM: {
			// Anything but a dictionary is treated as an empty one, and a part that is absent
			// takes its type's default value.
			Dictionary d = p_key.get_type() == Variant::DICTIONARY ? Dictionary(p_key) : Dictionary();
			Vector3 loc = d.has("loc") ? Vector3(d["loc"]) : Vector3();
			Quat rot = d.has("rot") ? Quat(d["rot"]) : Quat();
			Vector3 scale = d.has("scale") ? Vector3(d["scale"]) : Vector3();
			int idx = transform_track_insert_key(p_track, p_time, loc, rot, scale);
			// transform_track_insert_key takes no transition, so it is set afterwards through the
			// index it returned. That index depends on the time, not on the order of insertion.
			track_set_key_transition(p_track, idx, p_transition);
		} break;
		case TYPE_VALUE: {
			ValueTrack *vt = static_cast<ValueTrack *>(t);
			TKey<Variant> k;
			k.time = p_time;
			k.transition = p_transition;
			k.value = p_key;
			_insert(p_time, vt->values, k);
			emit_changed();
		} break;
		case TYPE_METHOD: {
			MethodTrack *mt = static_cast<MethodTrack *>(t);
			MethodKey k;
			// Checked before the insert, so a refused key leaves the track unchanged and announces
			// nothing.
			if (!_method_key_from(p_key, k)) {
				return;
			}
			k.time = p_time;
			k.transition = p_transition;
			_insert(p_time, mt->methods, k);
			emit_changed();
		} break;
	}
}

// Fills in only the method name and arguments; time and transition are the caller's to set. All
// checks come before the first write, so r_key is untouched when this returns false. Both
// track_insert_key and the property loader go through here, which keeps their rules the same.
bool Animation::_method_key_from(const Variant &p_key, MethodKey &r_key) {
	if (p_key.get_type() != Variant::DICTIONARY) {
		PRINT_ERROR("Condition ' p_value.get_type() != Variant::DICTIONARY ' is true.");
		return false;
	}
	Dictionary d = p_key;
	if (!d.has("method") || d["method"].get_type() != Variant::STRING) {
		PRINT_ERROR("Condition ' !d.has(\"method\") || d[\"method\"].get_type()!=Variant::STRING ' is true.");
		return false;
	}
	if (!d.has("args") || !animation_variant_is_array(d["args"])) {
		PRINT_ERROR("Condition ' !d.has(\"args\") || !d[\"args\"].is_array() ' is true.");
		return false;
	}
	r_key.method = d["method"];
	r_key.params = d["args"];
	return true;
}

// Returns where the key landed, or -1 for a bad index or a track of another kind. Inserting at a
// time already in use swaps in a fresh key, so the old key's transition goes with its value.
int Animation::transform_track_insert_key(int p_track, float p_time, const Vector3 &p_loc, const Quat &p_rot, const Vector3 &p_scale) {
	CHECK_INDEX_V(p_track, tracks.size(), -1);
	Track *t = tracks[p_track];
	CHECK_COND_V(t->type!=TYPE_TRANSFORM, -1);
	TKey<TransformKey> k;
	k.time = p_time;
	k.value.loc = p_loc;
	k.value.rot = p_rot;
	k.value.scale = p_scale;
	int idx = _insert(p_time, static_cast<TransformTrack *>(t)->transforms, k);
	emit_changed();
	return idx;
}

void Animation::track_remove_key(int p_track, int p_idx) {
	CHECK_INDEX(p_track, tracks.size());
	Track *t = tracks[p_track];
	switch (t->type) {
		case TYPE_TRANSFORM: {
			TransformTrack *tt = static_cast<TransformTrack *>(t);
			// The index is checked against this kind's own vector, and a failed check leaves the
			// method before the changed signal at the end.
			CHECK_INDEX(p_idx, tt->transforms.size());
			tt->transforms.remove(p_idx);
		} break;
		case TYPE_VALUE: {
			ValueTrack *vt = static_cast<ValueTrack *>(t);
			CHECK_INDEX(p_idx, vt->values.size());
			vt->values.remove(p_idx);
		} break;
		case TYPE_METHOD: {
			MethodTrack *mt = static_cast<MethodTrack *>(t);
			CHECK_INDEX(p_idx, mt->methods.size());
			mt->methods.remove(p_idx);
		} break;
	}
	emit_changed();
}

void Animation::track_remove_key_at_pos(int p_track, float p_pos) {
	// The time must equal the key's float time exactly; a nearby key is not taken. No match gives
	// -1, which the check reports.
	int idx = track_find_key(p_track, p_pos, true);
	CHECK_COND(idx < 0);
	track_remove_key(p_track, idx);
}

// Without p_exact this gives the last key at or before the time; with it, only a key at that very
// time. For keys at 0 and 1 and time 1.5 the results are 1 and -1. A time before the first key
// gives -1 in both cases.
int Animation::track_find_key(int p_track, float p_time, bool p_exact) const {
	CHECK_INDEX_V(p_track, tracks.size(), -1);
	Track *t = tracks[p_track];
	int k = -1;
	float found = 0;
	switch (t->type) {
		case TYPE_TRANSFORM: {
			const Vector<TKey<TransformKey>> &keys = static_cast<TransformTrack *>(t)->transforms;
			// The empty test keeps _find's -2 out of the result, and found is read only when k is
			// a real index.
			k = keys.empty() ? -1 : _find(keys, p_time);
			found = k >= 0 ? keys[k].time : 0;
		} break;
		case TYPE_VALUE: {
			const Vector<TKey<Variant>> &keys = static_cast<ValueTrack *>(t)->values;
			k = keys.empty() ? -1 : _find(keys, p_time);
			found = k >= 0 ? keys[k].time : 0;
		} break;
		case TYPE_METHOD: {
			const Vector<MethodKey> &keys = static_cast<MethodTrack *>(t)->methods;
			k = keys.empty() ? -1 : _find(keys, p_time);
			found = k >= 0 ? keys[k].time : 0;
		} break;
	}
	if (k < 0 || (p_exact && found != p_time)) {
		return -1;
	}
	return k;
}

int Animation::track_get_key_count(int p_track) const {
	CHECK_INDEX_V(p_track, tracks.size(), -1);
	Track *t = tracks[p_track];
	switch (t->type) {
		case TYPE_TRANSFORM:
			return static_cast<TransformTrack *>(t)->transforms.size();
		case TYPE_VALUE:
			return static_cast<ValueTrack *>(t)->values.size();
		case TYPE_METHOD:
			return static_cast<MethodTrack *>(t)->methods.size();
	}
	return -1;
}

// An invalid track or key index yields a null Variant, which a value track may also hold as a real
// value.
Variant Animation::track_get_key_value(int p_track, int p_key_idx) const {
	const Key *key = _get_key(p_track, p_key_idx);
	if (!key) {
		return Variant();
	}
	switch (tracks[p_track]->type) {
		case TYPE_TRANSFORM: {
			const TransformKey &tk = static_cast<const TKey<TransformKey> *>(key)->value;
			Dictionary d;
			d["loc"] = tk.loc;
			d["rot"] = tk.rot;
			d["scale"] = tk.scale;
			return d;
		}
		case TYPE_VALUE:
			return static_cast<const TKey<Variant> *>(key)->value;
		case TYPE_METHOD: {
			const MethodKey *mk = static_cast<const MethodKey *>(key);
			Dictionary d;
			// Converted to a String because _method_key_from accepts no other type for "method".
			// This lets the dictionary go back through track_insert_key or the property loader.
			d["method"] = String(mk->method);
			Array args;
			for (int i = 0; i < mk->params.size(); i++) {
				args.push_back(mk->params[i]);
			}
			d["args"] = args;
			return d;
		}
	}
	return Variant();
}

// Replaces the value and leaves time and transition alone, so the key keeps its place in the time
// order.
void Animation::track_set_key_value(int p_track, int p_key_idx, const Variant &p_value) {
	Key *key = _get_key(p_track, p_key_idx);
	if (!key) {
		return;
	}
	switch (tracks[p_track]->type) {
		case TYPE_TRANSFORM: {
			if (p_value.get_type() != Variant::DICTIONARY) {
				return;
			}
			Dictionary d = p_value;
			TransformKey &tk = static_cast<TKey<TransformKey> *>(key)->value;
			// Entries missing from the dictionary keep their present value, so a caller can change
			// the location alone. Method keys below are updated in the same piecemeal way.
			if (d.has("loc")) {
				tk.loc = d["loc"];
			}
			if (d.has("rot")) {
				tk.rot = d["rot"];
			}
			if (d.has("scale")) {
				tk.scale = d["scale"];
			}
		} break;
		case TYPE_VALUE:
			static_cast<TKey<Variant> *>(key)->value = p_value;
			break;
		case TYPE_METHOD: {
			if (p_value.get_type() != Variant::DICTIONARY) {
				return;
			}
			Dictionary d = p_value;
			MethodKey *mk = static_cast<MethodKey *>(key);
			if (d.has("method")) {
				mk->method = d["method"];
			}
			if (d.has("args")) {
				mk->params = d["args"];
			}
		} break;
	}
}

float Animation::track_get_key_time(int p_track, int p_key_idx) const {
	const Key *key = _get_key(p_track, p_key_idx);
	return key ? key->time : -1;
}

float Animation::track_get_key_transition(int p_track, int p_key_idx) const {
	const Key *key = _get_key(p_track, p_key_idx);
	return key ? key->transition : -1;
}

void Animation::track_set_key_transition(int p_track, int p_key_idx, float p_transition) {
	Key *key = _get_key(p_track, p_key_idx);
	if (key) {
		key->transition = p_transition;
	}
}

Error Animation::transform_track_get_key(int p_track, int p_key, Vector3 *r_loc, Quat *r_rot, Vector3 *r_scale) const {
	CHECK_INDEX_V(p_track, tracks.size(), ERR_INVALID_PARAMETER);
	Track *t = tracks[p_track];
	CHECK_COND_V(t->type!=TYPE_TRANSFORM, ERR_INVALID_PARAMETER);
	const TransformTrack *tt = static_cast<const TransformTrack *>(t);
	CHECK_INDEX_V(p_key, tt->transforms.size(), ERR_INVALID_PARAMETER);
	const TransformKey &k = tt->transforms[p_key].value;
	// Each output is optional: a null pointer skips that part. On an error nothing has been
	// written.
	if (r_loc) {
		*r_loc = k.loc;
	}
	if (r_rot) {
		*r_rot = k.rot;
	}
	if (r_scale) {
		*r_scale = k.scale;
	}
	return OK;
}

StringName Animation::method_track_get_name(int p_track, int p_key_idx) const {
	CHECK_INDEX_V(p_track, tracks.size(), StringName());
	Track *t = tracks[p_track];
	CHECK_COND_V(t->type != TYPE_METHOD, StringName());
	const MethodTrack *pm = static_cast<const MethodTrack *>(t);
	CHECK_INDEX_V(p_key_idx, pm->methods.size(), StringName());
	return pm->methods[p_key_idx].method;
}

Vector<Variant> Animation::method_track_get_params(int p_track, int p_key_idx) const {
	CHECK_INDEX_V(p_track, tracks.size(), Vector<Variant>());
	Track *t = tracks[p_track];
	CHECK_COND_V(t->type != TYPE_METHOD, Vector<Variant>());
	const MethodTrack *pm = static_cast<const MethodTrack *>(t);
	CHECK_INDEX_V(p_key_idx, pm->methods.size(), Vector<Variant>());
	return pm->methods[p_key_idx].params;
}

// Form bound for scripts, which receive an Array in place of the Vector<Variant>.
Array Animation::_method_track_get_params(int p_track, int p_key_idx) const {
	Vector<Variant> params = method_track_get_params(p_track, p_key_idx);
	Array ret;
	for (int i = 0; i < params.size(); i++) {
		ret.push_back(params[i]);
	}
	return ret;
}

void Animation::set_length(float p_length) {
	// Zero is allowed, and the looping range queries return early for it. NaN gets past this line,
	// since every ordered comparison with NaN is false, and is caught by the next check. Keys
	// beyond a shortened length stay stored; sampling leaves them out of its count.
	CHECK_COND(p_length < 0);
	// A NaN or infinite length would wrap every looping time to NaN.
	CHECK_COND(!std::isfinite(p_length));
	length = p_length;
	emit_changed();
}

void Animation::set_loop(bool p_enabled) {
	loop = p_enabled;
	emit_changed();
}

void Animation::set_step(float p_step) {
	step = p_step;
	emit_changed();
}

void Animation::clear() {
	// Free the tracks before emptying the vector, which holds only pointers and would not delete
	// what they point to.
	for (int i = 0; i < tracks.size(); i++) {
		memdelete(tracks[i]);
	}
	tracks.clear();
	loop = false;
	length = 1;
}

// Interpolation.

Variant Animation::_interpolate_pair(const Variant &p_a, const Variant &p_b, float p_c) {
	Variant dst;
	Variant::interpolate(p_a, p_b, p_c, dst);
	return dst;
}

// Location and scale move in a straight line, rotation along the arc by slerp. A weight of 0 gives
// p_a and 1 gives p_b.
Animation::TransformKey Animation::_interpolate_pair(const TransformKey &p_a, const TransformKey &p_b, float p_c) {
	TransformKey ret;
	ret.loc = p_a.loc + (p_b.loc - p_a.loc) * p_c;
	ret.rot = p_a.rot.slerp(p_b.rot, p_c);
	ret.scale = p_a.scale + (p_b.scale - p_a.scale) * p_c;
	return ret;
}

Variant Animation::_cubic_interpolate(const Variant &p_pre_a, const Variant &p_a, const Variant &p_b, const Variant &p_post_b, float p_c) {
	// One bit per type among the four values, so a single test shows whether they agree. Both
	// tests below work on this mask.
	uint32_t mask = (1u << p_pre_a.get_type()) | (1u << p_a.get_type()) | (1u << p_b.get_type()) | (1u << p_post_b.get_type());
	const uint32_t real_bit = 1u << Variant::REAL;
	const uint32_t int_bit = 1u << Variant::INT;
	// True when at least one value is REAL and the others are REAL or INT, so whole numbers mixed
	// with reals still give a smooth curve. Four INT values fail the first half and end in the
	// default case, as a plain pair interpolation.
	if ((mask & real_bit) && !(mask & ~(real_bit | int_bit))) {
		float p0 = p_pre_a;
		float p1 = p_a;
		float p2 = p_b;
		float p3 = p_post_b;
		float t = p_c;
		float t2 = t * t;
		float t3 = t2 * t;
		// Catmull-Rom curve through p1 and p2, with p0 and p3 shaping the slopes. For 0, 0, 1, 1
		// it gives about 0.203 at t = 0.25, where a straight line gives 0.25, and 0.5 at t = 0.5.
		return 0.5f * ((p1 * 2.0f) + (-p0 + p2) * t + (2.0f * p0 - 5.0f * p1 + 4 * p2 - p3) * t2 + (-p0 + 3.0f * p1 - 3.0f * p2 + p3) * t3);
	}
	// Clearing the lowest set bit leaves something only if two or more types are present. Such
	// values, say a VECTOR2 beside a VECTOR3, cannot be blended, so the earlier key's value is
	// held.
	if (mask & (mask - 1)) {
		return p_a;
	}
	switch (p_a.get_type()) {
		case Variant::VECTOR2:
			// The argument order is the end point, then the point before the start, then the point
			// after the end. Swapping them would still compile and bend the curve wrongly.
			return Vector2(p_a).cubic_interpolate(p_b, p_pre_a, p_post_b, p_c);
		case Variant::RECT2: {
			Rect2 a = p_a, b = p_b, pa = p_pre_a, pb = p_post_b;
			// Position and size are separate curves; the AABB case does the same in three
			// dimensions.
			return Rect2(a.pos.cubic_interpolate(b.pos, pa.pos, pb.pos, p_c), a.size.cubic_interpolate(b.size, pa.size, pb.size, p_c));
		}
		case Variant::VECTOR3:
			return Vector3(p_a).cubic_interpolate(p_b, p_pre_a, p_post_b, p_c);
		case Variant::QUAT:
			return Quat(p_a).cubic_slerp(p_b, p_pre_a, p_post_b, p_c);
		case Variant::_AABB: {
			AABB a = p_a, b = p_b, pa = p_pre_a, pb = p_post_b;
			return AABB(a.pos.cubic_interpolate(b.pos, pa.pos, pb.pos, p_c), a.size.cubic_interpolate(b.size, pa.size, pb.size, p_c));
		}
		default:
			return _interpolate_pair(p_a, p_b, p_c);
	}
}

Animation::TransformKey Animation::_cubic_interpolate(const TransformKey &p_pre_a, const TransformKey &p_a, const TransformKey &p_b, const TransformKey &p_post_b, float p_c) {
	TransformKey ret;
	ret.loc = p_a.loc.cubic_interpolate(p_b.loc, p_pre_a.loc, p_post_b.loc, p_c);
	ret.rot = p_a.rot.cubic_slerp(p_b.rot, p_pre_a.rot, p_post_b.rot, p_c);
	ret.scale = p_a.scale.cubic_interpolate(p_b.scale, p_pre_a.scale, p_post_b.scale, p_c);
	return ret;
}

// Shared by value and transform tracks. It picks the two keys around the time, works out a weight
// between them, shapes that weight with the earlier key's transition, and hands the pair to the
// overloads for K.
template <class K>
auto Animation::_interpolate(const Vector<TKey<K>> &p_keys, float p_time, InterpolationType p_interp, bool *p_ok) const -> K {
	// Counts the keys at or before length; later ones don't take part. With length 1 and keys at
	// 0, 0.5 and 2, _find gives 1 and len is 2. If the first key already lies past length, len is
	// 0 and the track counts as having no value.
	int len = p_keys.empty() ? 0 : _find(p_keys, length) + 1;
	if (len <= 0) {
		if (p_ok) {
			*p_ok = false;
		}
		return K();
	}
	if (p_ok) {
		*p_ok = true;
	}
	const TKey<K> *keys = p_keys.ptr();
	if (len == 1) {
		return keys[0].value;
	}

	int idx = _find(p_keys, p_time);
	int next = 0;
	float c = 0;
	auto weight = [](float p_from, float p_delta) -> float {
		// Two keys at nearly the same time would mean dividing by almost zero; weight 0 takes the
		// earlier key.
		return Math::abs(p_delta) > 0.00001 ? p_from / p_delta : 0;
	};
	if (loop) {
		if (idx >= 0) {
			if (idx + 1 < len) {
				next = idx + 1;
				c = weight(p_time - keys[idx].time, keys[next].time - keys[idx].time);
			} else {
				next = 0;
				// Past the last key, the next one is the first key a full turn later, hence length
				// added to its time. With length 4 and keys at 1 and 3, time 3.5 gives 0.5 / (5 -
				// 3) = 0.25.
				c = weight(p_time - keys[idx].time, (length + keys[0].time) - keys[idx].time);
			}
		} else {
			// Before the first key, the pair is again last and first, measured from the last key
			// across the seam. With length 4 and keys at 1 and 3, endtime is 1 and time 0.5 gives
			// 1.5 / 2 = 0.75. Times 4 and 0 both give 0.5, so the value does not jump at the seam.
			idx = len - 1;
			next = 0;
			float endtime = length - keys[idx].time;
			if (endtime < 0) {
				endtime = 0;
			}
			c = weight(endtime + p_time, endtime + keys[0].time);
		}
	} else {
		if (idx >= 0) {
			if (idx + 1 < len) {
				next = idx + 1;
				c = weight(p_time - keys[idx].time, keys[next].time - keys[idx].time);
			} else {
				// Without looping the value is held outside the keys: the last key's after it, the
				// first key's before it. Equal idx and next signal this to the test below.
				next = idx;
			}
		} else {
			idx = next = 0;
		}
	}

	float tr = keys[idx].transition;
	// A transition of 0 holds the earlier value until the next key, whatever the interpolation
	// type. A transition of 1 leaves the weight as it is and skips the easing call.
	if (idx == next || tr == 0) {
		return keys[idx].value;
	}
	if (tr != 1) {
		c = Math::ease(c, tr);
	}
	switch (p_interp) {
		case INTERPOLATION_NEAREST:
			return keys[idx].value;
		case INTERPOLATION_LINEAR:
			return _interpolate_pair(keys[idx].value, keys[next].value, c);
		case INTERPOLATION_CUBIC: {
			// At either end of the key list the neighbour is the end key itself, which keeps the
			// index in range. This also holds for a looping animation: from the first key, pre is
			// 0, not the last key.
			int pre = idx > 0 ? idx - 1 : 0;
			int post = next + 1 < len ? next + 1 : next;
			return _cubic_interpolate(keys[pre].value, keys[idx].value, keys[next].value, keys[post].value, c);
		}
	}
	return keys[idx].value;
}

Variant Animation::value_track_interpolate(int p_track, float p_time) const {
	CHECK_INDEX_V(p_track, tracks.size(), 0);
	Track *t = tracks[p_track];
	CHECK_COND_V(t->type!=TYPE_VALUE, Variant());
	return _interpolate(static_cast<const ValueTrack *>(t)->values, p_time, t->interpolation, nullptr);
}

// Returns ERR_UNAVAILABLE when no key lies within length, and leaves the outputs untouched then.
// Null outputs are skipped.
Error Animation::transform_track_interpolate(int p_track, float p_time, Vector3 *r_loc, Quat *r_rot, Vector3 *r_scale) const {
	CHECK_INDEX_V(p_track, tracks.size(), ERR_INVALID_PARAMETER);
	Track *t = tracks[p_track];
	CHECK_COND_V(t->type!=TYPE_TRANSFORM, ERR_INVALID_PARAMETER);
	bool ok = false;
	TransformKey tk = _interpolate(static_cast<const TransformTrack *>(t)->transforms, p_time, t->interpolation, &ok);
	if (!ok) {
		return ERR_UNAVAILABLE;
	}
	if (r_loc) {
		*r_loc = tk.loc;
	}
	if (r_rot) {
		*r_rot = tk.rot;
	}
	if (r_scale) {
		*r_scale = tk.scale;
	}
	return OK;
}

Array Animation::_transform_track_interpolate(int p_track, float p_time) const {
	Vector3 loc;
	Quat rot;
	Vector3 scale;
	// The error code is dropped, so the array has three entries in the order location, rotation,
	// scale even on failure; they then hold default values.
	transform_track_interpolate(p_track, p_time, &loc, &rot, &scale);
	Array ret;
	ret.push_back(loc);
	ret.push_back(rot);
	ret.push_back(scale);
	return ret;
}

// Appends the indices of keys with p_from <= time < p_to. The open end lets back-to-back steps
// share a boundary without reporting its key twice. The list is not cleared, since a wrapped step
// calls this twice.
template <class K>
void Animation::_track_get_key_indices_in_range(const Vector<K> &p_keys, float p_from, float p_to, List<int> *p_indices) const {
	// With an open end, a key exactly at length would never be reported, so a range reaching
	// length is stretched: length 2 becomes 2.02. A range that starts at length is not stretched,
	// which stops that key from being reported again.
	if (p_from != length && p_to == length) {
		p_to = length * 1.01f;
	}
	if (p_keys.empty()) {
		return;
	}
	const K *keys = p_keys.ptr();
	int last = _find(p_keys, p_to);
	// _find may land on a key exactly at p_to, which the open end excludes. One step back is
	// enough because times are unique.
	if (last >= 0 && keys[last].time >= p_to) {
		last--;
	}
	if (last < 0) {
		return;
	}
	int first = _find(p_keys, p_from);
	if (first < 0) {
		first = 0;
	} else if (keys[first].time < p_from) {
		// _find gives the key at or before p_from; one strictly before it belongs to the previous
		// step. For keys at 0, 0.5 and 1 and a range from 0.2 to 0.6, first moves from 0 to 1,
		// last is 1, and only index 1 is added.
		first++;
	}
	for (int i = first; i <= last; i++) {
		p_indices->push_back(i);
	}
}

void Animation::value_track_get_key_indices(int p_track, float p_time, float p_delta, List<int> *p_indices) const {
	CHECK_INDEX(p_track, tracks.size());
	Track *t = tracks[p_track];
	CHECK_COND(t->type != TYPE_VALUE);
	const Vector<TKey<Variant>> &keys = static_cast<const ValueTrack *>(t)->values;

	float from = p_time - p_delta;
	float to = p_time;
	// A negative delta, as when playing backwards, puts the start after the end; the range helper
	// needs them ascending.
	if (from > to) {
		SWAP(from, to);
	}
	if (loop) {
		// A looping animation of length 0 has no stretch to wrap into.
		if (length <= 0) {
			return;
		}
		from = Math::fposmod(from, length);
		to = Math::fposmod(to, length);
		// After wrapping, a start beyond the end means the step crossed the seam. With length 4,
		// time 0.5 and delta 1, the range from -0.5 to 0.5 becomes 3.5 to 0.5 and is searched as
		// 3.5 to 4, then 0 to 0.5, so indices come in playing order.
		if (from > to) {
			_track_get_key_indices_in_range(keys, from, length, p_indices);
			_track_get_key_indices_in_range(keys, 0, to, p_indices);
			return;
		}
	} else {
		// Once time has passed the end, both bounds clamp to length and the range is empty, so the
		// final key is not reported on later steps.
		from = CLAMP(from, 0.0f, length);
		to = CLAMP(to, 0.0f, length);
	}
	_track_get_key_indices_in_range(keys, from, to, p_indices);
}

void Animation::method_track_get_key_indices(int p_track, float p_time, float p_delta, List<int> *p_indices) const {
	CHECK_INDEX(p_track, tracks.size());
	Track *t = tracks[p_track];
	CHECK_COND(t->type != TYPE_METHOD);
	const Vector<MethodKey> &keys = static_cast<const MethodTrack *>(t)->methods;

	float from = p_time - p_delta;
	float to = p_time;
	if (from > to) {
		SWAP(from, to);
	}
	if (loop) {
		if (length <= 0) {
			return;
		}
		// A time exactly at length is kept rather than wrapped to 0. A step ending there goes
		// through the helper's stretched end and reports a key at length; a step starting there
		// finds that key excluded and goes on from 0.
		if (from > length || from < 0) {
			from = Math::fposmod(from, length);
		}
		if (to > length || to < 0) {
			to = Math::fposmod(to, length);
		}
		if (from > to) {
			_track_get_key_indices_in_range(keys, from, length, p_indices);
			_track_get_key_indices_in_range(keys, 0, to, p_indices);
			return;
		}
	} else {
		from = CLAMP(from, 0.0f, length);
		to = CLAMP(to, 0.0f, length);
	}
	_track_get_key_indices_in_range(keys, from, to, p_indices);
}

namespace {

// Keeps the list's order, so after a wrap the indices from the end of the animation come before
// those from its start.
IntArray animation_list_to_int_array(const List<int> &p_list) {
	IntArray ret;
	for (const List<int>::Element *E = p_list.front(); E; E = E->next()) {
		ret.push_back(E->get());
	}
	return ret;
}

} // namespace

IntArray Animation::_value_track_get_key_indices(int p_track, float p_time, float p_delta) const {
	List<int> indices;
	value_track_get_key_indices(p_track, p_time, p_delta, &indices);
	return animation_list_to_int_array(indices);
}

IntArray Animation::_method_track_get_key_indices(int p_track, float p_time, float p_delta) const {
	List<int> indices;
	method_track_get_key_indices(p_track, p_time, p_delta, &indices);
	return animation_list_to_int_array(indices);
}

// Transform-track optimizer.

namespace {

// The part of a segment's travel that a middle point has made, or -1 when the
// segment does not move; false when the point lies off the segment. Location
// and scale alike.
bool animation_segment_param(const Vector3 &p0, const Vector3 &p1, const Vector3 &p2, float p_allowed_linear_err, float &r_param) {
	// -1 marks "no movement" and cannot be mistaken for a real share, which lies between 0 and 1.
	r_param = -1;
	if ((p2 - p0).length() < 0.00001) {
		return !((p1 - p0).length() > 0.00001);
	}
	Vector3 pd = p2 - p0;
	float d0 = pd.dot(p0);
	float d1 = pd.dot(p1);
	float d2 = pd.dot(p2);
	// The projections show whether the middle point lies between the ends along the direction of
	// travel; one that falls before the start or past the end cannot be dropped.
	if (d1 > d2 || d1 < d0) {
		return false;
	}
	float l = pd.length();
	Vector3 closest = p0;
	if (l >= 1e-10) {
		Vector3 n = pd / l;
		float u = n.dot(p1 - p0);
		if (u >= l) {
			closest = p2;
		} else if (u > 0) {
			closest = p0 + n * u;
		}
	}
	// The tolerance grows with the segment: with an error of 0.05, a segment of length 10 allows
	// 0.5. For points (0,0,0), (2,0.1,0) and (10,0,0) the middle is 0.1 off, passes, and gets the
	// share 20 / 100 = 0.2.
	if ((p1 - closest).length() > l * p_allowed_linear_err) {
		return false;
	}
	r_param = (d1 - d0) / (d2 - d0);
	return true;
}

// The angle and axis of a rotation; a rotation without a defined axis (none,
// or a half turn) gets the zero axis.
void animation_angle_axis(const Quat &p_q, float &r_angle, Vector3 &r_axis) {
	// The clamp guards acos against a w that rounding has pushed just past 1, which would give
	// NaN. For w = 0 the angle is pi and s is 1; for w = 1 or -1, s is 0 and the axis is zero.
	r_angle = 2 * Math::acos(CLAMP(p_q.w, -1.0f, 1.0f));
	float s = Math::sqrt(1 - p_q.w * p_q.w);
	r_axis = s > 0 ? -Vector3(p_q.x, p_q.y, p_q.z) / s : Vector3();
}

} // namespace

// Decides whether t1 can go because moving from t0 to t2 passes through it anyway. Each of
// location, rotation and scale yields the share of its travel made at t1, and the shares must
// match each other and the share of time elapsed.
bool Animation::_transform_track_optimize_key(const TKey<TransformKey> &t0, const TKey<TransformKey> &t1, const TKey<TransformKey> &t2, float p_alowed_linear_err, float p_alowed_angular_err, float p_max_optimizable_angle, const Vector3 &p_norm) {
	float c = (t1.time - t0.time) / (t2.time - t0.time);
	float tv[3] = { -1, -1, -1 };

	{ // Location.
		if (!animation_segment_param(t0.value.loc, t1.value.loc, t2.value.loc, p_alowed_linear_err, tv[0])) {
			return false;
		}
		// A non-zero p_norm is the direction in which the current run of removals began. The
		// longer segment must still point that way, or a gentle curve could be flattened bit by
		// bit.
		if (tv[0] != -1 && (p_norm.x != 0 || p_norm.y != 0 || p_norm.z != 0)) {
			Vector3 pd = t2.value.loc - t0.value.loc;
			if (Math::acos(pd.normalized().dot(p_norm)) > p_alowed_angular_err) {
				return false;
			}
		}
	}

	{ // Rotation.
		const Quat &q0 = t0.value.rot;
		const Quat &q1 = t1.value.rot;
		const Quat &q2 = t2.value.rot;
		auto length4 = [](const Quat &a, const Quat &b) {
			Quat d(a.x - b.x, a.y - b.y, a.z - b.z, a.w - b.w);
			return Math::sqrt(d.x * d.x + d.y * d.y + d.z * d.z + d.w * d.w);
		};
		// If the outer rotations are equal, the middle one must equal them too; a swing out and
		// back would otherwise be lost.
		if (length4(q0, q2) < 0.00001) {
			if (length4(q0, q1) > 0.00001) {
				return false;
			}
		} else {
			// Both rotations are taken relative to t0, so their angles and axes can be compared
			// directly.
			Quat r02 = (q0.inverse() * q2).normalized();
			Quat r01 = (q0.inverse() * q1).normalized();
			float a02, a01;
			Vector3 axis02, axis01;
			animation_angle_axis(r02, a02, axis02);
			animation_angle_axis(r01, a01, axis01);
			if (Math::abs(a02) > p_max_optimizable_angle) {
				return false;
			}
			// A turn about an axis equals the opposite turn about the reversed axis. Flipping both
			// lines the axes up, and a turn in the other direction then shows as a negative a02,
			// which the sign test below refuses.
			if (axis01.dot(axis02) < 0) {
				axis02 = -axis02;
				a02 = -a02;
			}
			float dot = 0;
			if (axis01.length() > 0 && axis02.length() > 0) {
				dot = CLAMP(axis01.normalized().dot(axis02.normalized()), -1.0f, 1.0f);
			}
			// The angle between the axes is divided by pi here, so perpendicular axes give 0.5. A
			// zero axis leaves dot at 0 and so counts as perpendicular.
			if (Math::acos(dot) / Math_PI > p_alowed_angular_err) {
				return false;
			}
			if (a01 * a02 < 0) {
				return false;
			}
			float tr = a01 / a02;
			// Past this range the middle key turns further than the last one and is an extreme
			// worth keeping.
			if (tr > 1 || tr < 0) {
				return false;
			}
			tv[1] = tr;
		}
	}

	// Scale.
	if (!animation_segment_param(t0.value.scale, t1.value.scale, t2.value.scale, p_alowed_linear_err, tv[2])) {
		return false;
	}

	if (tv[0] == -1 && tv[1] == -1 && tv[2] == -1) {
		return true; // nothing moves between the outer keys
	}
	float lt = -1;
	for (int j = 0; j < 3; j++) {
		if (tv[j] == -1) {
			continue;
		}
		// The first part that moves sets the reference and the others must agree with it; parts
		// that stand still have no say.
		if (lt == -1) {
			lt = tv[j];
		} else if (Math::abs(lt - tv[j]) > p_alowed_linear_err) {
			return false;
		}
	}
	CHECK_COND_V(lt==-1, false);
	// The motion must also be even in time. For keys at times 0, 1 and 4, c is 0.25: a location a
	// quarter of the way along can be dropped, one halfway along is kept unless the tolerance
	// reaches 0.25.
	return Math::abs(lt - c) <= p_alowed_linear_err;
}

// Walks the keys with the last kept one at i - 1. After a removal i stays put, since the next key
// has moved into its slot, and the span being tested grows. The first and last keys are never
// candidates, and tracks with fewer than three keys are left alone.
void Animation::_transform_track_optimize(int p_idx, float p_allowed_linear_err, float p_allowed_angular_err, float p_max_optimizable_angle) {
	CHECK_INDEX(p_idx, tracks.size());
	CHECK_COND(tracks[p_idx]->type!=TYPE_TRANSFORM);
	Vector<TKey<TransformKey>> &keys = static_cast<TransformTrack *>(tracks[p_idx])->transforms;
	bool prev_erased = false;
	TKey<TransformKey> first_erased;
	Vector3 norm;
	for (int i = 1; i < keys.size() - 1;) {
		const TKey<TransformKey> &t0 = keys[i - 1];
		const TKey<TransformKey> &t1 = keys[i];
		const TKey<TransformKey> &t2 = keys[i + 1];
		bool erase = _transform_track_optimize_key(t0, t1, t2, p_allowed_linear_err, p_allowed_angular_err, p_max_optimizable_angle, norm);
		if (erase && !prev_erased) {
			norm = (t2.value.loc - t1.value.loc).normalized();
		}
		// Within a run, the first dropped key is tested again against the longer span, so small
		// errors do not add up unseen. For evenly spaced keys 0 to 3 on a line, 1 goes, then 2
		// goes after 1 is checked against 0 and 3, leaving 0 and 3.
		if (prev_erased && !_transform_track_optimize_key(t0, first_erased, t2, p_allowed_linear_err, p_allowed_angular_err, p_max_optimizable_angle, norm)) {
			erase = false;
		}
		if (erase) {
			if (!prev_erased) {
				// Copy before removing: t1 refers to a slot in the vector that the removal
				// changes.
				first_erased = t1;
				prev_erased = true;
			}
			keys.remove(i);
		} else {
			// A kept key starts a new segment, so the run's direction and its first dropped key no
			// longer apply.
			prev_erased = false;
			norm = Vector3();
			i++;
		}
	}
}

void Animation::optimize(float p_allowed_linear_err, float p_allowed_angular_err, float p_max_optimizable_angle) {
	for (int i = 0; i < tracks.size(); i++) {
		if (tracks[i]->type == TYPE_TRANSFORM) {
			_transform_track_optimize(i, p_allowed_linear_err, p_allowed_angular_err, p_max_optimizable_angle);
		}
	}
}

// Property form.

bool Animation::_set_track_keys(int p_track, const Variant &p_value) {
	// The index is not checked here; _set does that before calling.
	Track *t = tracks[p_track];
	switch (t->type) {
		case TYPE_TRANSFORM: {
			TransformTrack *tt = static_cast<TransformTrack *>(t);
			RealArray values = p_value;
			int vcount = values.size();
			// Twelve numbers per key: time, transition, three for location, four for rotation as
			// x, y, z, w, and three for scale. 24 numbers make two keys. _get_track_keys writes
			// the same layout, so the two must change together.
			CHECK_COND_V(vcount%12, false);
			tt->transforms.resize(vcount / 12);
			RealArray::Read r = values.read();
			// Keys are taken in stored order without sorting, so the data must already ascend in
			// time for _find to work. The same holds for value tracks below.
			for (int i = 0; i < vcount / 12; i++) {
				const real_t *ofs = &r[i * 12];
				TKey<TransformKey> &tk = tt->transforms[i];
				tk.time = ofs[0];
				tk.transition = ofs[1];
				tk.value.loc = Vector3(ofs[2], ofs[3], ofs[4]);
				tk.value.rot = Quat(ofs[5], ofs[6], ofs[7], ofs[8]);
				tk.value.scale = Vector3(ofs[9], ofs[10], ofs[11]);
			}
			return true;
		}
		case TYPE_VALUE: {
			ValueTrack *vt = static_cast<ValueTrack *>(t);
			Dictionary d = p_value;
			CHECK_COND_V(!d.has("times"), false);
			CHECK_COND_V(!d.has("values"), false);
			// Optional: without it the track keeps its present setting. "transitions" may be
			// absent as well.
			if (d.has("cont")) {
				vt->continuous = d["cont"];
			}
			RealArray times = d["times"];
			Array values = d["values"];
			CHECK_COND_V(times.size()!=values.size(), false);
			int valcount = times.size();
			if (valcount == 0) {
				return true;
			}
			vt->values.resize(valcount);
			{
				RealArray::Read rt = times.read();
				for (int i = 0; i < valcount; i++) {
					vt->values[i].time = rt[i];
					vt->values[i].value = values[i];
				}
			}
			if (d.has("transitions")) {
				RealArray transitions = d["transitions"];
				CHECK_COND_V(transitions.size()!=valcount, false);
				RealArray::Read rtr = transitions.read();
				for (int i = 0; i < valcount; i++) {
					vt->values[i].transition = rtr[i];
				}
			}
			return true;
		}
		case TYPE_METHOD: {
			// Stored keys may come in any order: they are checked as inserts
			// check them, sorted once by time (of keys at one time the last
			// stays, as an insert replaces), and announced once. A NaN time
			// orders nothing and is refused.
			MethodTrack *mt = static_cast<MethodTrack *>(t);
			// The old keys go first, so data that fails one of the checks below leaves the track
			// without keys.
			mt->methods.clear();
			Dictionary d = p_value;
			CHECK_COND_V(!d.has("times"), false);
			CHECK_COND_V(!d.has("values"), false);
			RealArray times = d["times"];
			Array values = d["values"];
			CHECK_COND_V(times.size()!=values.size(), false);
			const int valcount = times.size();
			RealArray transitions;
			const bool has_transitions = d.has("transitions");
			if (has_transitions) {
				transitions = d["transitions"];
			}
			std::vector<MethodKey> keys;
			keys.reserve(valcount);
			for (int i = 0; i < valcount; i++) {
				MethodKey k;
				k.time = times.get(i);
				if (std::isnan(k.time)) {
					PRINT_ERROR("Method key " + itos(i) + " has no time (NaN): refused.");
					continue;
				}
				if (!_method_key_from(values[i], k)) {
					continue;
				}
				keys.push_back(k);
			}
			// Equal times keep their stored order, which is what lets the later key win in the
			// loop below. Stored times 2, 1, 2 sort to 1, 2, 2, and the third stored key then
			// overwrites the first.
			std::stable_sort(keys.begin(), keys.end(), [](const MethodKey &a, const MethodKey &b) { return a.time < b.time; });
			for (const MethodKey &k : keys) {
				if (!mt->methods.empty() && mt->methods[mt->methods.size() - 1].time == k.time) {
					mt->methods[mt->methods.size() - 1] = k;
				} else {
					mt->methods.push_back(k);
				}
			}
			if (has_transitions) {
				// The new keys are already in place when the counts differ, so the change is
				// announced before the check returns false.
				if (transitions.size() != valcount) {
					emit_changed();
				}
				CHECK_COND_V(transitions.size()!=valcount, false);
				// By index into the sorted keys. A refused key leaves fewer
				// keys than transitions: the index check of the setter
				// reports the rest.
				RealArray::Read rtr = transitions.read();
				for (int i = 0; i < valcount; i++) {
					if (i < mt->methods.size()) {
						mt->methods[i].transition = rtr[i];
					} else {
						track_set_key_transition(p_track, i, rtr[i]);
					}
				}
			}
			emit_changed();
			return true;
		}
	}
	return false;
}

// The counterpart of _set_track_keys: what it returns for each kind of track is the form read
// there. The caller has checked the index.
Variant Animation::_get_track_keys(int p_track) const {
	const Track *t = tracks[p_track];
	switch (t->type) {
		case TYPE_TRANSFORM: {
			const Vector<TKey<TransformKey>> &keys = static_cast<const TransformTrack *>(t)->transforms;
			RealArray values;
			values.resize(keys.size() * 12);
			RealArray::Write w = values.write();
			for (int i = 0; i < keys.size(); i++) {
				const TKey<TransformKey> &k = keys[i];
				real_t *ofs = &w[i * 12];
				ofs[0] = k.time;
				ofs[1] = k.transition;
				ofs[2] = k.value.loc.x;
				ofs[3] = k.value.loc.y;
				ofs[4] = k.value.loc.z;
				ofs[5] = k.value.rot.x;
				ofs[6] = k.value.rot.y;
				ofs[7] = k.value.rot.z;
				ofs[8] = k.value.rot.w;
				ofs[9] = k.value.scale.x;
				ofs[10] = k.value.scale.y;
				ofs[11] = k.value.scale.z;
			}
			// Lets go of the write access before the array is handed out.
			w = RealArray::Write();
			return values;
		}
		case TYPE_VALUE: {
			const ValueTrack *vt = static_cast<const ValueTrack *>(t);
			RealArray times;
			RealArray transitions;
			Array values;
			for (int i = 0; i < vt->values.size(); i++) {
				times.push_back(vt->values[i].time);
				transitions.push_back(vt->values[i].transition);
				values.push_back(vt->values[i].value);
			}
			Dictionary d;
			d["times"] = times;
			d["transitions"] = transitions;
			d["values"] = values;
			d["cont"] = vt->continuous;
			return d;
		}
		case TYPE_METHOD: {
			const MethodTrack *mt = static_cast<const MethodTrack *>(t);
			RealArray times;
			RealArray transitions;
			Array values;
			for (int i = 0; i < mt->methods.size(); i++) {
				times.push_back(mt->methods[i].time);
				transitions.push_back(mt->methods[i].transition);
				// Yields the "method" and "args" dictionary that _method_key_from asks for on
				// loading.
				values.push_back(track_get_key_value(p_track, i));
			}
			Dictionary d;
			d["times"] = times;
			d["transitions"] = transitions;
			d["values"] = values;
			return d;
		}
	}
	return Variant();
}

// Returning true means the name was recognised, not that the value was accepted: a negative length
// goes to set_length, is refused there, and still yields true.
bool Animation::_set(const StringName &p_name, const Variant &p_value) {
	String name = p_name;
	if (name == "length") {
		set_length(p_value);
		return true;
	}
	if (name == "loop") {
		loop = p_value;
		emit_changed();
		return true;
	}
	if (name == "step") {
		step = p_value;
		emit_changed();
		return true;
	}
	if (!name.begins_with("tracks/")) {
		return false;
	}
	// For "tracks/0/path", slice 1 is the track number and slice 2 is "path".
	int track = name.get_slicec('/', 1).to_int();
	String what = name.get_slicec('/', 2);
	// Writing the type of the track one past the end is what creates it. Loading therefore has to
	// go in index order with "type" ahead of the track's other properties. An existing track's
	// type cannot be changed this way; that falls through to false.
	if (track == tracks.size() && what == "type") {
		String type = p_value;
		if (type == "transform") {
			add_track(TYPE_TRANSFORM);
		} else if (type == "value") {
			add_track(TYPE_VALUE);
		} else if (type == "method") {
			add_track(TYPE_METHOD);
		} else {
			return false;
		}
		return true;
	}
	CHECK_INDEX_V(track, tracks.size(), false);
	if (what == "path") {
		track_set_path(track, p_value);
	} else if (what == "interp") {
		track_set_interpolation_type(track, InterpolationType(int(p_value)));
	} else if (what == "keys" || what == "key_values") {
		return _set_track_keys(track, p_value);
	} else {
		return false;
	}
	return true;
}

bool Animation::_get(const StringName &p_name, Variant &r_ret) const {
	String name = p_name;
	if (name == "length") {
		r_ret = length;
	} else if (name == "loop") {
		r_ret = loop;
	} else if (name == "step") {
		r_ret = step;
	} else if (name.begins_with("tracks/")) {
		int track = name.get_slicec('/', 1).to_int();
		String what = name.get_slicec('/', 2);
		CHECK_INDEX_V(track, tracks.size(), false);
		if (what == "type") {
			r_ret = animation_track_type_name(tracks[track]->type);
		} else if (what == "path") {
			r_ret = tracks[track]->path;
		} else if (what == "interp") {
			r_ret = int(tracks[track]->interpolation);
		} else if (what == "keys") {
			r_ret = _get_track_keys(track);
		} else {
			return false;
		}
	} else {
		return false;
	}
	return true;
}

void Animation::_get_property_list(List<PropertyInfo> *p_list) const {
	p_list->push_back(PropertyInfo(Variant::REAL, "length", PROPERTY_HINT_RANGE, "0.001,99999,0.001"));
	p_list->push_back(PropertyInfo(Variant::BOOL, "loop"));
	p_list->push_back(PropertyInfo(Variant::REAL, "step", PROPERTY_HINT_RANGE, "0,4096,0.001"));
	// Track data is stored and sent over the network but, without the editor flag, is not shown as
	// editable properties.
	const uint32_t usage = PROPERTY_USAGE_STORAGE | PROPERTY_USAGE_NETWORK;
	for (int i = 0; i < tracks.size(); i++) {
		String prefix = "tracks/" + itos(i) + "/";
		// "type" must stay first in each track's group, since _set creates the track from it and
		// refuses the rest until the track exists.
		p_list->push_back(PropertyInfo(Variant::STRING, prefix + "type", PROPERTY_HINT_NONE, "", usage));
		p_list->push_back(PropertyInfo(Variant::NODE_PATH, prefix + "path", PROPERTY_HINT_NONE, "", usage));
		p_list->push_back(PropertyInfo(Variant::INT, prefix + "interp", PROPERTY_HINT_NONE, "", usage));
		p_list->push_back(PropertyInfo(Variant::ARRAY, prefix + "keys", PROPERTY_HINT_NONE, "", usage));
	}
}

// Script names don't always match the C++ ones: where a method returns its result through
// pointers, a List or a Vector<Variant>, the underscore version returning an array is bound under
// the plain name. The default of -1 for at_pos makes add_track append.
void Animation::_bind_methods() {
	ObjectTypeDB::bind_method(_MD("add_track", "type", "at_pos"), &Animation::add_track, DEFVAL(-1));
	ObjectTypeDB::bind_method(_MD("remove_track", "idx"), &Animation::remove_track);
	ObjectTypeDB::bind_method(_MD("get_track_count"), &Animation::get_track_count);
	ObjectTypeDB::bind_method(_MD("track_get_type", "idx"), &Animation::track_get_type);
	ObjectTypeDB::bind_method(_MD("track_get_path", "idx"), &Animation::track_get_path);
	ObjectTypeDB::bind_method(_MD("track_set_path", "idx", "path"), &Animation::track_set_path);
	ObjectTypeDB::bind_method(_MD("find_track", "path"), &Animation::find_track);
	ObjectTypeDB::bind_method(_MD("track_move_up", "idx"), &Animation::track_move_up);
	ObjectTypeDB::bind_method(_MD("track_move_down", "idx"), &Animation::track_move_down);
	ObjectTypeDB::bind_method(_MD("transform_track_insert_key", "idx", "time", "loc", "rot", "scale"), &Animation::transform_track_insert_key);
	ObjectTypeDB::bind_method(_MD("track_insert_key", "idx", "time", "key", "transition"), &Animation::track_insert_key, DEFVAL(1));
	ObjectTypeDB::bind_method(_MD("track_remove_key", "idx", "key_idx"), &Animation::track_remove_key);
	ObjectTypeDB::bind_method(_MD("track_remove_key_at_pos", "idx", "pos"), &Animation::track_remove_key_at_pos);
	ObjectTypeDB::bind_method(_MD("track_set_key_value", "idx", "key", "value"), &Animation::track_set_key_value);
	ObjectTypeDB::bind_method(_MD("track_set_key_transition", "idx", "key_idx", "transition"), &Animation::track_set_key_transition);
	ObjectTypeDB::bind_method(_MD("track_get_key_transition", "idx", "key_idx"), &Animation::track_get_key_transition);
	ObjectTypeDB::bind_method(_MD("track_get_key_count", "idx"), &Animation::track_get_key_count);
	ObjectTypeDB::bind_method(_MD("track_get_key_value", "idx", "key_idx"), &Animation::track_get_key_value);
	ObjectTypeDB::bind_method(_MD("track_get_key_time", "idx", "key_idx"), &Animation::track_get_key_time);
	ObjectTypeDB::bind_method(_MD("track_find_key", "idx", "time", "exact"), &Animation::track_find_key, DEFVAL(false));
	ObjectTypeDB::bind_method(_MD("track_set_interpolation_type", "idx", "interpolation"), &Animation::track_set_interpolation_type);
	ObjectTypeDB::bind_method(_MD("track_get_interpolation_type", "idx"), &Animation::track_get_interpolation_type);
	ObjectTypeDB::bind_method(_MD("transform_track_interpolate", "idx", "time_sec"), &Animation::_transform_track_interpolate);
	ObjectTypeDB::bind_method(_MD("value_track_set_continuous", "idx", "continuous"), &Animation::value_track_set_continuous);
	ObjectTypeDB::bind_method(_MD("value_track_is_continuous", "idx"), &Animation::value_track_is_continuous);
	ObjectTypeDB::bind_method(_MD("value_track_get_key_indices", "idx", "time_sec", "delta"), &Animation::_value_track_get_key_indices);
	ObjectTypeDB::bind_method(_MD("method_track_get_key_indices", "idx", "time_sec", "delta"), &Animation::_method_track_get_key_indices);
	ObjectTypeDB::bind_method(_MD("method_track_get_name", "idx", "key_idx"), &Animation::method_track_get_name);
	ObjectTypeDB::bind_method(_MD("method_track_get_params", "idx", "key_idx"), &Animation::_method_track_get_params);
	ObjectTypeDB::bind_method(_MD("set_length", "time_sec"), &Animation::set_length);
	ObjectTypeDB::bind_method(_MD("get_length"), &Animation::get_length);
	ObjectTypeDB::bind_method(_MD("set_loop", "enabled"), &Animation::set_loop);
	ObjectTypeDB::bind_method(_MD("has_loop"), &Animation::has_loop);
	ObjectTypeDB::bind_method(_MD("set_step", "size_sec"), &Animation::set_step);
	ObjectTypeDB::bind_method(_MD("get_step"), &Animation::get_step);
	ObjectTypeDB::bind_method(_MD("clear"), &Animation::clear);

	BIND_CONSTANT(TYPE_VALUE);
	BIND_CONSTANT(TYPE_TRANSFORM);
	BIND_CONSTANT(TYPE_METHOD);
	BIND_CONSTANT(INTERPOLATION_NEAREST);
	BIND_CONSTANT(INTERPOLATION_LINEAR);
	BIND_CONSTANT(INTERPOLATION_CUBIC);
}
