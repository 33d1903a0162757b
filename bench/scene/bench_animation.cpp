// Animation sampling and playback.
//
// - Transform-track sampling at random times on 10, 100 and 10,000 keys,
//   beside the floor a hand-written sampler reaches: std::upper_bound over
//   the key times, a lerp of location and scale and Eigen's quaternion slerp.
//   The two agree on every sample (checked once, before timing).
// - An AnimationPlayer pass over 100 transform tracks while one animation
//   fades into another.
// - One step of a Tween holding 10,000 records of Vector2 and Color.
// - One frame of an AnimationTreePlayer of 50 nodes mixing 20 animations of
//   60 tracks each, beside an AnimationPlayer pass over the same 1,200 tracks
//   in one animation (no outside library samples such graphs).

#include <benchmark/benchmark.h>

#include <Eigen/Geometry>

#include <algorithm>
#include <cmath>
#include <mutex>
#include <random>
#include <vector>

#include "core/object_type_db.h"
#include "scene/3d/spatial.h"
#include "scene/animation/animation_player.h"
#include "scene/animation/animation_tree_player.h"
#include "scene/animation/tween.h"
#include "scene/main/scene_main_loop.h"
#include "scene/main/viewport.h"
#include "scene/scene_string_names.h"

namespace {

// A plain object whose two properties the Tween benchmark animates by name. Its setters only store
// the value, which keeps the target's own share of a step small.
class TweenTarget : public Object {
	OV_CLASS(TweenTarget, Object);

public:
	Vector2 pos;
	Color color;

	void set_pos(const Vector2 &p_pos) { pos = p_pos; }
	Vector2 get_pos() const { return pos; }
	void set_color(const Color &p_color) { color = p_color; }
	Color get_color() const { return color; }

	// The accessors are bound before the properties that refer to them by name. The property names
	// must stay equal to the strings passed to interpolate_property.
	static void _bind_methods() {
		ObjectTypeDB::bind_method(_MD("set_pos", "pos"), &TweenTarget::set_pos);
		ObjectTypeDB::bind_method(_MD("get_pos"), &TweenTarget::get_pos);
		ObjectTypeDB::bind_method(_MD("set_color", "color"), &TweenTarget::set_color);
		ObjectTypeDB::bind_method(_MD("get_color"), &TweenTarget::get_color);
		ObjectTypeDB::add_property(get_type_static(), PropertyInfo(Variant::VECTOR2, "pos"), "set_pos", "get_pos");
		ObjectTypeDB::add_property(get_type_static(), PropertyInfo(Variant::COLOR, "color"), "set_color", "get_color");
	}
};

template <class T>
void register_anim_once() {
	// Other scene benchmarks share the type database and may have registered the type already.
	if (!ObjectTypeDB::type_exists(T::get_type_static())) {
		ObjectTypeDB::register_type<T>();
	}
}

// Can be called at the start of any benchmark here: the flag lets the body run once per process,
// whichever benchmark comes first.
void animation_bench_setup() {
	static std::once_flag once;
	// The OS object, class database, core names and message queue come from
	// bench_scene_setup.cpp, shared by the scene benchmarks.
	std::call_once(once, []() {
		if (!SceneStringNames::singleton) {
			SceneStringNames::create();
		}
		Node::init_node_hrcr();
		register_anim_once<Node>();
		register_anim_once<Viewport>();
		register_anim_once<SceneTree>();
		register_anim_once<Spatial>();
		register_anim_once<Animation>();
		register_anim_once<AnimationPlayer>();
		register_anim_once<AnimationTreePlayer>();
		register_anim_once<Tween>();
		register_anim_once<TweenTarget>();
	});
}

// One transform key in engine types, the common source for both the engine's track and the
// FloorSampler.
struct Key {
	float time;
	Vector3 loc;
	Quat rot;
	Vector3 scale;
};

// Makes p_count keys, key i at i seconds. The count is also the seed, so equal counts give equal
// keys, which is how the engine and floor benchmarks come to sample the same data.
std::vector<Key> anim_keys(int p_count) {
	std::mt19937 rng(p_count);
	std::uniform_real_distribution<float> u(-1, 1);
	std::vector<Key> keys;
	for (int i = 0; i < p_count; i++) {
		Quat q(u(rng), u(rng), u(rng), u(rng));
		// Slerp expects unit quaternions, and four random components are not one.
		q.normalize();
		// Only the x scale varies, between 0.5 and 1.5; y and z stay 1.
		keys.push_back({ float(i), Vector3(u(rng), u(rng), u(rng)), q, Vector3(1 + u(rng) * 0.5f, 1, 1) });
	}
	return keys;
}

// Puts the keys into a single transform track, which gets index 0, the index the sampling
// benchmark passes. p_keys must not be empty. The length is the last key's time, so 10 keys make 9
// seconds.
Ref<Animation> track_of(const std::vector<Key> &p_keys) {
	Ref<Animation> a = memnew(Animation);
	a->set_length(p_keys.back().time);
	int t = a->add_track(Animation::TYPE_TRANSFORM);
	a->track_set_path(t, NodePath("S"));
	for (const Key &k : p_keys) {
		a->transform_track_insert_key(t, k.time, k.loc, k.rot, k.scale);
	}
	return a;
}

std::vector<float> sample_times(int p_keys) {
	std::mt19937 rng(1);
	std::uniform_real_distribution<float> u(0, float(p_keys - 1));
	// A power of two, so that the timed loops can wrap their index with & 4095; changing the size
	// means changing that mask in both loops.
	std::vector<float> times(4096);
	for (float &t : times) {
		t = u(rng);
	}
	return times;
}

// The floor: one search, two lerps and one slerp per sample.
struct FloorSampler {
	// Parallel arrays: entry i of each belongs to key i, in ascending time as upper_bound
	// requires.
	std::vector<float> times;
	std::vector<Eigen::Vector3f> locs, scales;
	std::vector<Eigen::Quaternionf> rots;

	explicit FloorSampler(const std::vector<Key> &p_keys) {
		for (const Key &k : p_keys) {
			times.push_back(k.time);
			locs.emplace_back(k.loc.x, k.loc.y, k.loc.z);
			scales.emplace_back(k.scale.x, k.scale.y, k.scale.z);
			// Eigen's constructor takes w first, unlike the engine's Quat.
			rots.emplace_back(k.rot.w, k.rot.x, k.rot.y, k.rot.z);
		}
	}
	void sample(float p_time, Eigen::Vector3f &r_loc, Eigen::Quaternionf &r_rot, Eigen::Vector3f &r_scale) const {
		// Finds the first key later than p_time. With keys a second apart, 3.25 gives next 4, prev
		// 3 and c 0.25; exactly 3 gives the same pair with c 0.
		size_t next = std::upper_bound(times.begin(), times.end(), p_time) - times.begin();
		// Keeps both neighbours inside the arrays. With 10 keys, time 9 makes upper_bound return
		// 10, which becomes 9, so c is 1. At least two keys with distinct times are needed, or the
		// division below has no valid span.
		next = std::min(std::max(next, size_t(1)), times.size() - 1);
		size_t prev = next - 1;
		float c = (p_time - times[prev]) / (times[next] - times[prev]);
		r_loc = locs[prev] + (locs[next] - locs[prev]) * c;
		r_scale = scales[prev] + (scales[next] - scales[prev]) * c;
		r_rot = rots[prev].slerp(c, rots[next]);
	}
};

// Times the engine's sampler on one track, after comparing it with the floor at all 4096 times.
// The comparison is outside the timed loop, and a mismatch ends the benchmark with an error
// instead of a figure.
void BM_Animation_TransformTrackSample(benchmark::State &state) {
	animation_bench_setup();
	std::vector<Key> keys = anim_keys(state.range(0));
	Ref<Animation> a = track_of(keys);
	std::vector<float> times = sample_times(state.range(0));

	// Once: the engine's samples match the floor's.
	FloorSampler floor(keys);
	for (float t : times) {
		Vector3 loc, scale;
		Quat rot;
		a->transform_track_interpolate(0, t, &loc, &rot, &scale);
		Eigen::Vector3f fl, fs;
		Eigen::Quaternionf fr;
		floor.sample(t, fl, fr, fs);
		// q and -q are the same rotation, so the difference is the smaller of the distances to fr
		// and to -fr. For w of 1 against -1 with the rest 0, the sums are 2 and 0, and 0 counts.
		float rot_diff = std::min(std::abs(rot.x - fr.x()) + std::abs(rot.y - fr.y()) + std::abs(rot.z - fr.z()) + std::abs(rot.w - fr.w()),
				std::abs(rot.x + fr.x()) + std::abs(rot.y + fr.y()) + std::abs(rot.z + fr.z()) + std::abs(rot.w + fr.w()));
		// Scale is compared on x, the one scale component that differs between keys. The rotation
		// limit is wider because it bounds a sum of four differences.
		if (std::abs(loc.x - fl.x()) > 1e-4f || std::abs(scale.x - fs.x()) > 1e-4f || rot_diff > 1e-3f) {
			state.SkipWithError("the engine and the floor sample different transforms");
			return;
		}
	}

	size_t i = 0;
	for (auto _ : state) {
		Vector3 loc, scale;
		Quat rot;
		a->transform_track_interpolate(0, times[i++ & 4095], &loc, &rot, &scale);
		// Keeps the compiler from dropping a sample whose result is otherwise unused.
		benchmark::DoNotOptimize(loc);
		benchmark::DoNotOptimize(rot);
	}
	state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Animation_TransformTrackSample)->Arg(10)->Arg(100)->Arg(10000);

// Times the floor alone with the same keys and times as the engine's benchmark of equal argument,
// and with the same index wrapping, so the two figures differ by the sampler.
void BM_UpperBoundEigen_TransformSample(benchmark::State &state) {
	std::vector<Key> keys = anim_keys(state.range(0));
	FloorSampler floor(keys);
	std::vector<float> times = sample_times(state.range(0));
	size_t i = 0;
	for (auto _ : state) {
		Eigen::Vector3f loc, scale;
		Eigen::Quaternionf rot;
		floor.sample(times[i++ & 4095], loc, rot, scale);
		benchmark::DoNotOptimize(loc);
		benchmark::DoNotOptimize(rot);
	}
	state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_UpperBoundEigen_TransformSample)->Arg(10)->Arg(100)->Arg(10000);

// Owns a scene tree for the length of one benchmark. Setup comes first because the tree needs the
// registered types and names. Nodes added under the root are freed with the tree, so the
// benchmarks don't delete them.
struct AnimTree {
	SceneTree *tree;
	AnimTree() {
		animation_bench_setup();
		tree = memnew(SceneTree);
		tree->init();
	}
	~AnimTree() {
		tree->finish();
		memdelete(tree);
	}
};

// p_tracks transform tracks of 10 keys over 10 s, the i-th moving "S<i>".
Ref<Animation> many_tracks(int p_tracks, int p_seed) {
	Ref<Animation> a = memnew(Animation);
	a->set_length(10);
	a->set_loop(true);
	// The seed changes the size of the key pool, and through it the random sequence in anim_keys,
	// so animations with different seeds hold different keys.
	std::vector<Key> keys = anim_keys(10 + p_seed);
	for (int i = 0; i < p_tracks; i++) {
		int t = a->add_track(Animation::TYPE_TRANSFORM);
		a->track_set_path(t, NodePath(String("S") + itos(i)));
		for (int k = 0; k < 10; k++) {
			// Each track starts one key further into the pool and wraps round: with seed 0, key 8
			// of track 3 takes entry 11 % 10 = 1. The pool key's own time is ignored; k becomes
			// the time, so keys lie at 0 to 9 seconds.
			const Key &key = keys[(k + i) % keys.size()];
			a->transform_track_insert_key(t, float(k), key.loc, key.rot, key.scale);
		}
	}
	return a;
}

// The names must match the track paths written by many_tracks, and p_count must cover its track
// count, or some tracks would have no node to move.
void add_spatials(Node *p_parent, int p_count) {
	for (int i = 0; i < p_count; i++) {
		Spatial *s = memnew(Spatial);
		s->set_name(String("S") + itos(i));
		p_parent->add_child(s);
	}
}

void BM_AnimationPlayer_Pass100TracksFading(benchmark::State &state) {
	AnimTree t;
	Node *root = t.tree->get_root();
	add_spatials(root, 100);
	AnimationPlayer *player = memnew(AnimationPlayer);
	root->add_child(player);
	player->add_animation("a", many_tracks(100, 0));
	player->add_animation("b", many_tracks(100, 1));
	player->play("a");
	// Gives "a" a first step before "b" starts, so that there is a running animation to fade from.
	player->advance(0.1f);
	player->play("b", 1e9f); // fades from "a" for the whole run
	for (auto _ : state) {
		player->advance(0.016f);
	}
	// Both animations are sampled during the fade, 100 tracks each, hence 200 per pass.
	state.SetItemsProcessed(state.iterations() * 200);
}
BENCHMARK(BM_AnimationPlayer_Pass100TracksFading)->Unit(benchmark::kMicrosecond);

// Steps 10,000 running records by idling the whole tree. Their duration of 1e9 seconds keeps them
// from finishing during the run, which would leave less work per step.
void BM_Tween_Step10kRecords(benchmark::State &state) {
	AnimTree t;
	Tween *tween = memnew(Tween);
	t.tree->get_root()->add_child(tween);
	// The steps come from the tree's idle call, so the tween has to process in idle mode.
	tween->set_tween_process_mode(Tween::TWEEN_PROCESS_IDLE);
	std::vector<TweenTarget *> targets;
	for (int i = 0; i < 5000; i++) {
		TweenTarget *o = memnew(TweenTarget);
		targets.push_back(o);
		// Two records per target make 10,000 from 5,000 objects. Target 0 ends where it starts, at
		// (0, 0), which is why the later check looks at the last target, bound for (4999, -4999).
		tween->interpolate_property(o, "pos", Vector2(), Vector2(i, -i), 1e9f, Tween::TRANS_QUAD, Tween::EASE_IN_OUT);
		tween->interpolate_property(o, "color", Color(0, 0, 0), Color(1, 0.5, 0.25), 1e9f, Tween::TRANS_SINE, Tween::EASE_OUT);
	}
	tween->start();
	// An untimed first step, so that work done only at the start stays out of the figure.
	t.tree->idle(0.016f);
	for (auto _ : state) {
		t.tree->idle(0.016f);
	}
	if (targets.back()->pos == Vector2()) {
		state.SkipWithError("the records did not move");
	}
	state.SetItemsProcessed(state.iterations() * 10000);
	// The targets are not nodes, so the tree does not free them. The records go first, so that the
	// tween no longer refers to objects about to be deleted. A failed check also reaches this
	// cleanup.
	tween->remove_all();
	for (TweenTarget *o : targets) {
		memdelete(o);
	}
}
BENCHMARK(BM_Tween_Step10kRecords)->Unit(benchmark::kMicrosecond);

// 20 animation nodes (the first 10 under a time-scale node) folded pairwise
// by 19 blend2 nodes into the output: 50 nodes with the output.
void BM_AnimationTreePlayer_Frame50Nodes(benchmark::State &state) {
	AnimTree t;
	Node *root = t.tree->get_root();
	// All 20 animations move these same 60 nodes, so every track has to be mixed across the graph.
	add_spatials(root, 60);
	AnimationTreePlayer *player = memnew(AnimationTreePlayer);
	root->add_child(player);
	// The names of the nodes whose outputs are still unconnected; each round below replaces them
	// with the blends that join them.
	std::vector<StringName> level;
	for (int i = 0; i < 20; i++) {
		StringName anim = String("anim") + itos(i);
		player->add_node(AnimationTreePlayer::NODE_ANIMATION, anim);
		player->animation_node_set_animation(anim, many_tracks(60, i));
		if (i < 10) {
			StringName scale = String("scale") + itos(i);
			player->add_node(AnimationTreePlayer::NODE_TIMESCALE, scale);
			player->timescale_node_set_scale(scale, 1.5f);
			player->connect(anim, scale, 0);
			level.push_back(scale);
		} else {
			level.push_back(anim);
		}
	}
	int blends = 0;
	// Joins neighbours until one output is left: 20, 10, 5, 3, 2, 1. The rounds add 10, 5, 2, 1
	// and 1 blend nodes, 19 in all.
	while (level.size() > 1) {
		std::vector<StringName> next;
		for (size_t i = 0; i + 1 < level.size(); i += 2) {
			StringName b = String("blend") + itos(blends++);
			player->add_node(AnimationTreePlayer::NODE_BLEND2, b);
			player->blend2_node_set_amount(b, 0.5f);
			player->connect(level[i], b, 0);
			player->connect(level[i + 1], b, 1);
			next.push_back(b);
		}
		// An odd name out moves up unblended: 5 outputs become 2 blends and the leftover, so 3.
		if (level.size() & 1) {
			next.push_back(level.back());
		}
		level = next;
	}
	// The timing is meaningful only if the last blend reaches the output, so a refused connection
	// ends the benchmark.
	if (player->connect(level[0], "out", 0) != OK) {
		state.SkipWithError("the graph is not complete");
		return;
	}
	player->set_active(true);
	t.tree->idle(0.016f); // builds the caches
	for (auto _ : state) {
		t.tree->idle(0.016f);
	}
	state.SetItemsProcessed(state.iterations() * 20 * 60);
}
BENCHMARK(BM_AnimationTreePlayer_Frame50Nodes)->Unit(benchmark::kMicrosecond);

// The same 1,200 tracks (20 x 60 over the same 60 nodes) in one animation
// that an AnimationPlayer plays alone.
void BM_AnimationPlayer_Frame1200Tracks(benchmark::State &state) {
	AnimTree t;
	Node *root = t.tree->get_root();
	add_spatials(root, 60);
	AnimationPlayer *player = memnew(AnimationPlayer);
	root->add_child(player);
	// Copies the tracks of the 20 animations the tree benchmark uses, with the same seeds, into
	// one. Key data and track count therefore match, and what differs is the mixing through a
	// graph.
	Ref<Animation> a = memnew(Animation);
	a->set_length(10);
	a->set_loop(true);
	for (int i = 0; i < 20; i++) {
		Ref<Animation> part = many_tracks(60, i);
		for (int tr = 0; tr < part->get_track_count(); tr++) {
			// Adds a new track each time, even though the path repeats in every part: each of the
			// 60 nodes ends up with 20 tracks.
			int nt = a->add_track(Animation::TYPE_TRANSFORM);
			a->track_set_path(nt, part->track_get_path(tr));
			for (int k = 0; k < part->track_get_key_count(tr); k++) {
				Vector3 loc, scale;
				Quat rot;
				part->transform_track_get_key(tr, k, &loc, &rot, &scale);
				a->transform_track_insert_key(nt, part->track_get_key_time(tr, k), loc, rot, scale);
			}
		}
	}
	player->add_animation("all", a);
	player->play("all");
	// The first pass is left out of the timing, as in the tree benchmark.
	player->advance(0.016f);
	for (auto _ : state) {
		player->advance(0.016f);
	}
	// 20 animations of 60 tracks count as 1,200 items a frame, the same as in the tree benchmark,
	// so the per-item rates compare directly.
	state.SetItemsProcessed(state.iterations() * 20 * 60);
}
BENCHMARK(BM_AnimationPlayer_Frame1200Tracks)->Unit(benchmark::kMicrosecond);

} // namespace
