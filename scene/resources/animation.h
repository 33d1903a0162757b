#ifndef ORVANE_SCENE_RESOURCES_ANIMATION_H
#define ORVANE_SCENE_RESOURCES_ANIMATION_H

// Animation: keyframes over time, as an ordered list of tracks.
//
// A track names its target by a NodePath relative to the player's root and
// holds keys sorted by strictly increasing time: value tracks (any Variant,
// applied to a property), transform tracks (location, rotation and scale of
// a 3D node or bone) and method tracks (a method name and its arguments).
// Inserting at a time that already has a key replaces that key whole. Key
// times are not clamped to the length: keys past it are stored but never
// serve as the second key of an interpolated pair.
//
// Stored in resource files as "length", "loop", "step" and four properties
// per track ("tracks/<i>/type", "/path", "/interp", "/keys"); a track comes
// into being only by its "type" at the index equal to the track count.

#include "core/list.h"
#include "core/math/quat.h"
#include "core/math/vector3.h"
#include "core/node_path.h"
#include "core/resource.h"

class Animation : public Resource {
	OV_CLASS(Animation, Resource);

public:
	enum TrackType : int {
		TYPE_VALUE,
		TYPE_TRANSFORM,
		TYPE_METHOD,
	};

	enum InterpolationType : int {
		INTERPOLATION_NEAREST,
		INTERPOLATION_LINEAR,
		INTERPOLATION_CUBIC,
	};

	struct TransformKey {
		Vector3 loc;
		Quat rot;
		Vector3 scale;
	};

private:
	struct Track {
		TrackType type;
		InterpolationType interpolation = INTERPOLATION_LINEAR;
		NodePath path;
		explicit Track(TrackType p_type) :
				type(p_type) {}
		virtual ~Track() {}
	};

	struct Key {
		float transition = 1;
		float time = 0;
	};

	template <class T>
	struct TKey : public Key {
		T value;
	};

	struct TransformTrack : public Track {
		Vector<TKey<TransformKey>> transforms;
		TransformTrack() :
				Track(TYPE_TRANSFORM) {}
	};

	struct ValueTrack : public Track {
		bool continuous = true;
		Vector<TKey<Variant>> values;
		ValueTrack() :
				Track(TYPE_VALUE) {}
	};

	struct MethodKey : public Key {
		StringName method;
		Vector<Variant> params;
	};

	struct MethodTrack : public Track {
		Vector<MethodKey> methods;
		MethodTrack() :
				Track(TYPE_METHOD) {}
	};

	Vector<Track *> tracks;
	float length = 1;
	bool loop = false;
	float step = 0.1f;

	template <class K>
	int _find(const Vector<K> &p_keys, float p_time) const;
	template <class K>
	int _insert(float p_time, Vector<K> &p_keys, const K &p_key);
	// The key of any kind at an index, or null (reported) when out of range.
	Key *_get_key(int p_track, int p_key_idx);
	const Key *_get_key(int p_track, int p_key_idx) const { return const_cast<Animation *>(this)->_get_key(p_track, p_key_idx); }

	template <class K>
	auto _interpolate(const Vector<TKey<K>> &p_keys, float p_time, InterpolationType p_interp, bool *p_ok) const -> K;
	static Variant _interpolate_pair(const Variant &p_a, const Variant &p_b, float p_c);
	static TransformKey _interpolate_pair(const TransformKey &p_a, const TransformKey &p_b, float p_c);
	static Variant _cubic_interpolate(const Variant &p_pre_a, const Variant &p_a, const Variant &p_b, const Variant &p_post_b, float p_c);
	static TransformKey _cubic_interpolate(const TransformKey &p_pre_a, const TransformKey &p_a, const TransformKey &p_b, const TransformKey &p_post_b, float p_c);

	template <class K>
	void _track_get_key_indices_in_range(const Vector<K> &p_keys, float p_from, float p_to, List<int> *p_indices) const;

	Array _transform_track_interpolate(int p_track, float p_time) const;
	IntArray _value_track_get_key_indices(int p_track, float p_time, float p_delta) const;
	IntArray _method_track_get_key_indices(int p_track, float p_time, float p_delta) const;
	Array _method_track_get_params(int p_track, int p_key_idx) const;

	static bool _transform_track_optimize_key(const TKey<TransformKey> &t0, const TKey<TransformKey> &t1, const TKey<TransformKey> &t2, float p_alowed_linear_err, float p_alowed_angular_err, float p_max_optimizable_angle, const Vector3 &p_norm);
	void _transform_track_optimize(int p_idx, float p_allowed_linear_err, float p_allowed_angular_err, float p_max_optimizable_angle);

	// A method key from a key value (a dictionary of "method" and "args");
	// false, reported, when it is none.
	static bool _method_key_from(const Variant &p_key, MethodKey &r_key);
	bool _set_track_keys(int p_track, const Variant &p_value);
	Variant _get_track_keys(int p_track) const;

protected:
	bool _set(const StringName &p_name, const Variant &p_value);
	bool _get(const StringName &p_name, Variant &r_ret) const;
	void _get_property_list(List<PropertyInfo> *p_list) const;

	static void _bind_methods();

public:
	String get_base_extension() const override { return "anm"; }

	int add_track(TrackType p_type, int p_at_pos = -1);
	void remove_track(int p_track);
	int get_track_count() const { return tracks.size(); }
	TrackType track_get_type(int p_track) const;
	NodePath track_get_path(int p_track) const;
	void track_set_path(int p_track, const NodePath &p_path);
	int find_track(const NodePath &p_path) const;
	void track_move_up(int p_track);
	void track_move_down(int p_track);
	void track_set_interpolation_type(int p_track, InterpolationType p_interp);
	InterpolationType track_get_interpolation_type(int p_track) const;
	void value_track_set_continuous(int p_track, bool p_continuous);
	bool value_track_is_continuous(int p_track) const;

	void track_insert_key(int p_track, float p_time, const Variant &p_key, float p_transition = 1);
	int transform_track_insert_key(int p_track, float p_time, const Vector3 &p_loc, const Quat &p_rot = Quat(), const Vector3 &p_scale = Vector3());
	void track_remove_key(int p_track, int p_idx);
	void track_remove_key_at_pos(int p_track, float p_pos);
	int track_find_key(int p_track, float p_time, bool p_exact = false) const;
	int track_get_key_count(int p_track) const;
	Variant track_get_key_value(int p_track, int p_key_idx) const;
	void track_set_key_value(int p_track, int p_key_idx, const Variant &p_value);
	float track_get_key_time(int p_track, int p_key_idx) const;
	float track_get_key_transition(int p_track, int p_key_idx) const;
	void track_set_key_transition(int p_track, int p_key_idx, float p_transition);
	Error transform_track_get_key(int p_track, int p_key, Vector3 *r_loc, Quat *r_rot = nullptr, Vector3 *r_scale = nullptr) const;
	StringName method_track_get_name(int p_track, int p_key_idx) const;
	Vector<Variant> method_track_get_params(int p_track, int p_key_idx) const;

	// The track's value at a time (nil when no key lies at or before the end).
	Variant value_track_interpolate(int p_track, float p_time) const;
	// ERR_UNAVAILABLE, outputs untouched, when no key lies at or before the end.
	Error transform_track_interpolate(int p_track, float p_time, Vector3 *r_loc, Quat *r_rot = nullptr, Vector3 *r_scale = nullptr) const;
	// Appends the keys a step of playback passed: those in [time - delta,
	// time), either way round, wrapped when looping; a key exactly at the end
	// counts for the step that reaches the end.
	void value_track_get_key_indices(int p_track, float p_time, float p_delta, List<int> *p_indices) const;
	void method_track_get_key_indices(int p_track, float p_time, float p_delta, List<int> *p_indices) const;

	void set_length(float p_length);
	float get_length() const { return length; }
	void set_loop(bool p_enabled);
	bool has_loop() const { return loop; }
	void set_step(float p_step);
	float get_step() const { return step; }

	void clear();

	// Removes the middle keys of transform tracks that linear interpolation
	// between their neighbours reproduces within the tolerances: the linear
	// one bounds distances as a fraction of a segment's length and the
	// differences of interpolation parameters, the angular one the turn of a
	// run's direction (radians) and of rotation axes (a fraction of pi); a
	// rotation between neighbours beyond the largest angle keeps its key.
	// The first and last key of every track stay. Emits nothing.
	void optimize(float p_allowed_linear_err, float p_allowed_angular_err, float p_max_optimizable_angle);

	Animation() {}
	~Animation();
};

#endif // ORVANE_SCENE_RESOURCES_ANIMATION_H
