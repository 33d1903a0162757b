// Skeleton, BoneAttachment and the animation players' bone tracks, on the
// recording visual server: poses against hand-computed transforms, one
// update per batch of changes, the stored form and its refusals, and a
// two-bone arm bent by an AnimationPlayer moving an attachment.

#include "scene/3d/bone_attachment.h"
#include "scene/3d/skeleton.h"
#include "scene/animation/animation_player.h"
#include "scene/animation/animation_tree_player.h"
#include "tests/scene/3d/test_geometry.h"
#include "tests/scene/3d/tree_3d_test.h"
#include "tests/support/core_test_support.h"

#include <cmath>
#include <cstring>

namespace {

bool near_transform(const Transform &a, const Transform &b, float eps) {
	for (int i = 0; i < 3; i++) {
		for (int j = 0; j < 3; j++)
			if (std::fabs(a.basis[i][j] - b.basis[i][j]) > eps)
				return false;
		if (std::fabs(a.origin[i] - b.origin[i]) > eps)
			return false;
	}
	return true;
}

const float QUARTER = float(M_PI / 2);

bool near_v(const Vector3 &a, const Vector3 &b, float eps = 1e-5f) {
	return (a - b).length() < eps;
}

Transform translation(float x, float y, float z) {
	return Transform(Matrix3(), Vector3(x, y, z));
}

// The engine's turn about z: (x, y) goes to (x cos a + y sin a, -x sin a + y cos a),
// so a quarter turn takes +y to +x.
Transform rot_z(float a) {
	return Transform(Matrix3(Vector3(0, 0, 1), a), Vector3());
}

class SkeletonTest : public Tree3DTest {
protected:
	void SetUp() override {
		Tree3DTest::SetUp();
		register_3d_test_types();
		if (!ObjectTypeDB::type_exists("Animation"))
			ObjectTypeDB::register_type<Animation>();
		if (!ObjectTypeDB::type_exists("AnimationTreePlayer"))
			ObjectTypeDB::register_type<AnimationTreePlayer>();
	}
	// "upper" at the root and "lower" under it, each rest one unit up.
	Skeleton *arm(Node *p_parent) {
		Skeleton *sk = add<Skeleton>(p_parent, "Skeleton");
		sk->add_bone("upper");
		sk->add_bone("lower");
		sk->set_bone_parent(1, 0);
		sk->set_bone_rest(0, translation(0, 1, 0));
		sk->set_bone_rest(1, translation(0, 1, 0));
		return sk;
	}
	void flush_queue() { MessageQueue::get_singleton()->flush(); }
};

TEST_F(SkeletonTest, PosesComposeRootFirstAndSkinAgainstTheGlobalRest) {
	Skeleton *sk = arm(root());
	flush_queue();
	EXPECT_TRUE(near_transform(sk->get_bone_global_pose(1), translation(0, 2, 0), 1e-6f));
	EXPECT_TRUE(near_transform(sk->get_bone_transform(1), Transform(), 1e-6f));

	const Transform r = rot_z(0.7f);
	sk->set_bone_pose(1, r);
	EXPECT_TRUE(near_transform(sk->get_bone_transform(1), translation(0, 2, 0) * r * translation(0, -2, 0), 1e-5f));

	// disable_rest and enabled, on the child and on the root.
	const struct {
		int bone;
		bool disable_rest, enabled;
		Transform expected;
	} cases[] = {
		{ 1, true, true, translation(0, 1, 0) * r },
		{ 1, true, false, translation(0, 1, 0) },
		{ 1, false, false, translation(0, 2, 0) },
		{ 0, true, false, Transform() },
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.bone * 100 + c.disable_rest * 10 + c.enabled);
		sk->set_bone_disable_rest(c.bone, c.disable_rest);
		sk->set_bone_enabled(c.bone, c.enabled); // schedules the update
		EXPECT_TRUE(near_transform(sk->get_bone_global_pose(c.bone), c.expected, 1e-5f));
		sk->set_bone_disable_rest(c.bone, false);
		sk->set_bone_enabled(c.bone, true);
	}

	// A custom pose applies over the pose; the identity switches it off.
	sk->set_bone_custom_pose(1, rot_z(-0.7f));
	EXPECT_TRUE(near_transform(sk->get_bone_global_pose(1), translation(0, 2, 0), 1e-5f));
	sk->set_bone_custom_pose(1, Transform());
	EXPECT_TRUE(near_transform(sk->get_bone_global_pose(1), translation(0, 2, 0) * r, 1e-5f));

	// A wanted global pose comes back as the global pose.
	const Transform wanted = Transform(Matrix3(Vector3(1, 0, 0), 0.3f), Vector3(1, 2, 3));
	sk->set_bone_global_pose(1, wanted);
	EXPECT_TRUE(near_transform(sk->get_bone_global_pose(1), wanted, 1e-5f));

	// Unparenting keeps the global pose with identity poses.
	sk->set_bone_pose(1, Transform());
	sk->add_bone("tip");
	sk->set_bone_parent(2, 1);
	sk->set_bone_rest(2, translation(1, 0, 0));
	const Transform before = sk->get_bone_global_pose(2);
	sk->unparent_bone_and_rest(2);
	EXPECT_EQ(sk->get_bone_parent(2), -1);
	EXPECT_TRUE(near_transform(sk->get_bone_global_pose(2), before, 1e-5f));
	EXPECT_TRUE(near_transform(sk->get_bone_rest(2), translation(1, 2, 0), 1e-5f));
}

// The update composes each bone's pose as Transform's product does, to the
// bit, the sign of a zero included: a chain through every kind of bone (a
// rest turned half about z, a custom pose, a rest far from the origin, a
// disabled rest and a disabled bone) against the products taken here, for
// the global poses and for the transforms sent to the visual server.
TEST_F(SkeletonTest, UpdatedPosesAreTheProductsToTheBit) {
	// Its second column gives the first row of the product with an
	// unturned rest three -0 terms: a -0.
	const Transform signed_zeros(Matrix3(1, -0.0f, 0, 0, -1, 0, 0, -1, 1), Vector3(0, -0.0f, 0));
	const Transform half_z(Matrix3(-1, 0, 0, 0, -1, 0, 0, 0, 1), Vector3(0.5f, 1, -0.25f));
	const Transform swap(Matrix3(0, -1, 0, 1, 0, 0, 0, 0, -1), Vector3(-0.0f, 0, 0));
	const Transform turned(Matrix3(Vector3(0.3f, 1, 0.2f).normalized(), 0.7f), Vector3(0.1f, 0, 0.3f));
	const Transform far(Matrix3(Vector3(1, 0, 0), 1e-3f), Vector3(1e4f, 0, -3e-4f));
	const Transform about_y(Matrix3(Vector3(0, 1, 0), 2.5f), Vector3(0, 1.3f, 0));
	const Transform custom(Matrix3(Vector3(1, 0, 0), 0.4f), Vector3(0, 0.2f, 0));
	struct BoneCase {
		Transform rest, pose;
		bool custom, disable_rest, enabled;
	};
	const BoneCase cases[] = {
		{ translation(0.5f, 1, -0.25f), signed_zeros, false, false, true },
		{ translation(0, 1.3f, 0), turned, true, false, true },
		{ far, about_y, false, false, true },
		{ half_z, swap, false, true, true },
		{ about_y, turned, false, false, false },
	};
	const int count = sizeof(cases) / sizeof(cases[0]);
	Skeleton *sk = add<Skeleton>(root(), "Skeleton");
	for (int i = 0; i < count; i++) {
		sk->add_bone("b" + itos(i));
		if (i > 0)
			sk->set_bone_parent(i, i - 1);
		sk->set_bone_rest(i, cases[i].rest);
		sk->set_bone_pose(i, cases[i].pose);
		if (cases[i].custom)
			sk->set_bone_custom_pose(i, custom);
		sk->set_bone_disable_rest(i, cases[i].disable_rest);
		sk->set_bone_enabled(i, cases[i].enabled);
	}
	flush_queue();

	const auto same_bits = [](const Transform &a, const Transform &b) {
		return memcmp(&a, &b, sizeof(Transform)) == 0;
	};
	bool negative_zero = false;
	Transform parent_global, parent_rest_global;
	for (int i = 0; i < count; i++) {
		const BoneCase &c = cases[i];
		const Transform pose = c.custom ? custom * c.pose : c.pose;
		Transform local;
		if (!c.disable_rest)
			local = c.enabled ? c.rest * pose : c.rest;
		else if (c.enabled)
			local = pose;
		const Transform global = i > 0 ? parent_global * local : local;
		const Transform rest_global = i > 0 ? parent_rest_global * c.rest : c.rest;
		const Transform skin = global * rest_global.affine_inverse();
		for (int k = 0; k < 12; k++) {
			const float v = reinterpret_cast<const float *>(&global)[k];
			negative_zero = negative_zero || (v == 0 && std::signbit(v));
		}
		EXPECT_TRUE(same_bits(sk->get_bone_global_pose(i), global)) << i;
		EXPECT_TRUE(same_bits(vs->bone_transforms[{ sk->get_skeleton().get_id(), i }], skin)) << i;
		parent_global = global;
		parent_rest_global = rest_global;
	}
	EXPECT_TRUE(negative_zero); // the chain holds a -0 to keep
}

TEST_F(SkeletonTest, ChangesInOneBatchQueueOneUpdate) {
	Skeleton *sk = arm(root());
	flush_queue();
	vs->calls.clear();
	for (int i = 0; i < 10; i++)
		sk->set_bone_pose(i % 2, rot_z(0.1f * i));
	flush_queue();
	EXPECT_EQ(vs->count("skeleton_resize"), 1);
	EXPECT_EQ(vs->count("skeleton_bone_set_transform"), 2);

	// Outside the tree a change waits for the world; a pose is refused.
	Skeleton *out = memnew(Skeleton);
	out->add_bone("a");
	out->set_bone_rest(0, translation(3, 0, 0));
	{
		ErrorCapture errors;
		out->set_bone_pose(0, rot_z(1));
		ASSERT_EQ(errors.count(), 1u);
		EXPECT_EQ(errors.get()[0].error, "Condition ' !is_inside_tree() ' is true.");
	}
	EXPECT_EQ(out->get_bone_pose(0), Transform());
	vs->calls.clear();
	flush_queue();
	EXPECT_EQ(vs->count("skeleton_resize(" + vs->id(out->get_skeleton())), 0);
	root()->add_child(out);
	flush_queue();
	EXPECT_EQ(vs->filtered("skeleton_bone_set_transform(" + vs->id(out->get_skeleton())), (std::vector<std::string>{ "skeleton_bone_set_transform(" + vs->id(out->get_skeleton()) + ",0,(0,0,0))" }));

	// set_bone_disable_rest alone schedules nothing.
	sk->set_bone_disable_rest(1, true);
	EXPECT_TRUE(near_transform(sk->get_bone_global_pose(1), translation(0, 1, 0) * rot_z(0.8f) * translation(0, 1, 0) * rot_z(0.9f), 1e-5f));
}

TEST_F(SkeletonTest, BonesAndTheStoredFormRefuseBadInput) {
	Skeleton *sk = arm(root());
	ErrorCapture errors;
	for (const char *name : { "", "a/b", "a:b", "upper" }) {
		sk->add_bone(name);
	}
	EXPECT_EQ(sk->get_bone_count(), 2);
	EXPECT_EQ(errors.count(), 4u);
	EXPECT_EQ(sk->find_bone("missing"), -1);
	EXPECT_EQ(sk->find_bone("upper"), 0);
	EXPECT_EQ(sk->find_bone("lower"), 1);
	// Cleared, the names are free again.
	Skeleton *other = arm(root());
	other->clear_bones();
	EXPECT_EQ(other->find_bone("upper"), -1);
	other->add_bone("lower");
	other->add_bone("upper");
	EXPECT_EQ(other->find_bone("upper"), 1);
	EXPECT_EQ(errors.count(), 4u);

	sk->add_bone("c");
	sk->add_bone("d");
	errors.clear();
	sk->set_bone_parent(2, 2);
	sk->set_bone_parent(1, 3);
	sk->set_bone_parent(3, -2);
	ASSERT_EQ(errors.count(), 3u);
	EXPECT_EQ(errors.get()[0].error, "Condition ' p_parent!=-1 && (p_parent<0 || p_parent>=p_bone) ' is true.");
	sk->set_bone_parent(2, -1);
	EXPECT_EQ(sk->get_bone_parent(1), 0);

	errors.clear();
	EXPECT_EQ(sk->get_bone_name(9), "");
	EXPECT_EQ(sk->get_bone_parent(-1), -1);
	EXPECT_EQ(sk->get_bone_rest(4), Transform());
	EXPECT_FALSE(sk->is_bone_enabled(4));
	ASSERT_EQ(errors.count(), 4u);
	EXPECT_EQ(errors.get()[0].error, "Index p_bone out of size (bones.size()).");

	// Non-finite rests and poses are refused: they would reach the renderer.
	errors.clear();
	const Transform nan_origin(Matrix3(), Vector3(NAN, 0, 0));
	const Transform inf_basis(Matrix3(Vector3(INFINITY, 0, 0), Vector3(0, 1, 0), Vector3(0, 0, 1)), Vector3());
	sk->set_bone_rest(0, nan_origin);
	sk->set_bone_pose(0, inf_basis);
	sk->set_bone_custom_pose(0, nan_origin);
	EXPECT_EQ(errors.count(), 3u);
	EXPECT_EQ(sk->get_bone_rest(0), translation(0, 1, 0));
	EXPECT_EQ(sk->get_bone_pose(0), Transform());
	// Finite but overflowing products send nothing for the bone.
	sk->set_bone_pose(0, Transform(Matrix3(), Vector3(3e38f, 0, 0)));
	sk->set_bone_pose(1, Transform(Matrix3(), Vector3(3e38f, 0, 0)));
	vs->calls.clear();
	errors.clear();
	MessageQueue::get_singleton()->flush();
	EXPECT_EQ(vs->count("skeleton_bone_set_transform(" + vs->id(sk->get_skeleton()) + ",1,"), 0);
	EXPECT_EQ(vs->count("skeleton_bone_set_transform(" + vs->id(sk->get_skeleton()) + ",0,"), 1);
	EXPECT_GE(errors.count(), 1u);

	// The stored form: a scene adds bones one index after the other.
	Skeleton *loaded = add<Skeleton>(root(), "Loaded");
	errors.clear();
	// Whether the stored form handled a property.
	auto stored = [&](const char *p_name, const Variant &p_value) {
		bool valid = false;
		loaded->set(p_name, p_value, &valid);
		return valid;
	};
	EXPECT_TRUE(stored("bones/0/name", "hip"));
	EXPECT_FALSE(stored("bones/5/name", "spine"));
	EXPECT_FALSE(stored("bones/-1/rest", Transform()));
	EXPECT_TRUE(stored("bones/x/parent", 3)); // index 0: the parent is refused
	EXPECT_EQ(loaded->get_bone_parent(0), -1);
	EXPECT_TRUE(stored("bones/1/name", "spine"));
	EXPECT_TRUE(stored("bones/1/parent", 0));
	EXPECT_TRUE(stored("bones/1/rest", translation(0, 1, 0)));
	EXPECT_FALSE(stored("bones/1/unknown", 1));
	EXPECT_FALSE(stored("bones/1/name", "renamed")); // a bone keeps its name
	EXPECT_EQ(loaded->get_bone_name(1), "spine");
	EXPECT_EQ(loaded->get_bone_count(), 2);
	EXPECT_EQ(loaded->get("bones/1/parent"), Variant(0));
	EXPECT_EQ(loaded->get("bones/1/rest"), Variant(translation(0, 1, 0)));

	List<PropertyInfo> props;
	loaded->get_property_list(&props);
	std::vector<std::string> bone_props;
	for (const List<PropertyInfo>::Element *E = props.front(); E; E = E->next()) {
		const String name = E->get().name;
		if (name.begins_with("bones/"))
			bone_props.push_back(std::string(name.utf8().get_data()) + " " + std::string(E->get().hint_string.utf8().get_data()) + " " + std::to_string(E->get().usage));
	}
	ASSERT_EQ(bone_props.size(), 12u);
	EXPECT_EQ(bone_props[1], "bones/0/parent -1,-1,1 7");
	EXPECT_EQ(bone_props[4], "bones/0/pose  2");
	EXPECT_EQ(bone_props[7], "bones/1/parent -1,0,1 7");
}

TEST_F(SkeletonTest, BoundNodesFollowAndStaleOnesAreSkipped) {
	Skeleton *sk = arm(root());
	BoneAttachment *hand = memnew(BoneAttachment);
	hand->set_bone_name("lower"); // outside the tree: stored only
	EXPECT_FALSE(hand->is_bound());
	sk->add_child(hand);
	EXPECT_TRUE(hand->is_bound());

	List<PropertyInfo> props;
	hand->get_property_list(&props);
	bool found = false;
	for (const List<PropertyInfo>::Element *E = props.front(); E; E = E->next()) {
		if (E->get().name == "bone_name") {
			found = true;
			EXPECT_EQ(E->get().hint, PROPERTY_HINT_ENUM);
			EXPECT_EQ(E->get().hint_string, "upper,lower");
		}
	}
	EXPECT_TRUE(found);

	sk->set_bone_pose(0, rot_z(QUARTER));
	hand->set_translation(Vector3(9, 9, 9)); // lasts until the update
	flush_queue();
	// The skinning transform: the lower bone's rest origin (0, 2, 0) lands
	// where the turned upper bone carries it, (0, 1, 0) + (1, 0, 0).
	EXPECT_TRUE(near_v(hand->get_transform().xform(Vector3(0, 2, 0)), Vector3(1, 1, 0)));

	// Renaming to the same bone rebinds once; an unknown bone unbinds.
	hand->set("bone_name", "lower");
	List<Node *> bound;
	sk->get_bound_child_nodes_to_bone(1, &bound);
	EXPECT_EQ(bound.size(), 1);
	hand->set_bone_name("nothing");
	EXPECT_FALSE(hand->is_bound());
	hand->set_bone_name("lower");

	// The stored form keeps bound nodes as paths from the skeleton; setting
	// it binds them again, an empty or unresolved path reported and skipped.
	const Array paths = sk->get("bones/1/bound_childs");
	ASSERT_EQ(paths.size(), 1);
	EXPECT_EQ(std::string(String(NodePath(paths[0])).utf8().get_data()), std::string(String(hand->get_name()).utf8().get_data()));
	Array stored;
	stored.push_back(NodePath());
	stored.push_back(NodePath("Missing"));
	stored.push_back(paths[0]);
	{
		ErrorCapture capture;
		sk->set("bones/0/bound_childs", stored);
		EXPECT_EQ(capture.count(), 3u); // the empty path; the lookup's and the skip's reports
	}
	bound.clear();
	sk->get_bound_child_nodes_to_bone(0, &bound);
	ASSERT_EQ(bound.size(), 1);
	EXPECT_EQ(bound.front()->get(), hand);
	sk->unbind_child_node_from_bone(0, hand);

	// A second bound node freed without leaving: reported, the hand still moves.
	Spatial *other = memnew(Spatial);
	sk->bind_child_node_to_bone(1, other);
	memdelete(other);
	ErrorCapture errors;
	sk->set_bone_pose(0, Transform());
	flush_queue();
	ASSERT_EQ(errors.count(), 1u);
	EXPECT_EQ(errors.get()[0].error, "Condition ' !obj ' is true. Continuing..:");
	EXPECT_TRUE(near_v(hand->get_transform().origin, Vector3()));
}

// The two-bone arm bent by transform tracks on its bones. Hand-computed:
// with both bones turned by a about z, the lower bone's skinning transform
// is T(0,1,0) Rz(a) T(0,1,0) Rz(a) T(0,-2,0), so the hand's origin is
// (0,1,0) + Rz(a)((0,1,0) + Rz(a)(0,-2,0)). With the engine's turn (see
// rot_z) a quarter turn gives (1,3,0); an eighth, with s = sqrt(1/2), gives
// Rz(0,-2,0) = (-2s,-2s,0), then (0,1,0) + Rz(-2s,1-2s,0) = (s-2, 1+s, 0).
TEST_F(SkeletonTest, AnAnimationPlayerBendsTheArmAndMovesTheAttachment) {
	Skeleton *sk = arm(root());
	BoneAttachment *hand = memnew(BoneAttachment);
	hand->set_bone_name("lower");
	sk->add_child(hand);
	AnimationPlayer *player = memnew(AnimationPlayer);
	root()->add_child(player);

	Ref<Animation> bend = memnew(Animation);
	bend->set_length(1);
	for (const char *bone : { "Skeleton:upper", "Skeleton:lower" }) {
		const int t = bend->add_track(Animation::TYPE_TRANSFORM);
		bend->track_set_path(t, NodePath(bone));
		bend->transform_track_insert_key(t, 0, Vector3(), Quat(), Vector3(1, 1, 1));
		bend->transform_track_insert_key(t, 1, Vector3(), Quat(Vector3(0, 0, 1), QUARTER), Vector3(1, 1, 1));
	}
	// A bone the skeleton lacks leaves its track inert, silently.
	const int missing = bend->add_track(Animation::TYPE_TRANSFORM);
	bend->track_set_path(missing, NodePath("Skeleton:nobone"));
	bend->transform_track_insert_key(missing, 0, Vector3(5, 5, 5));
	player->add_animation("bend", bend);
	player->play("bend");

	const float h = std::sqrt(0.5f);
	const struct {
		float time;
		Vector3 hand;
	} steps[] = {
		{ 0.0f, Vector3(0, 0, 0) },
		{ 1.0f, Vector3(1, 3, 0) },
		{ 0.5f, Vector3(h - 2, 1 + h, 0) },
	};
	ErrorCapture errors;
	for (const auto &s : steps) {
		SCOPED_TRACE(s.time);
		player->seek(s.time, true);
		flush_queue();
		EXPECT_TRUE(near_v(hand->get_transform().origin, s.hand, 1e-4f)) << String(hand->get_transform().origin).utf8().get_data();
	}
	EXPECT_EQ(errors.count(), 0u);
	EXPECT_EQ(sk->get_transform(), Transform()); // the skeleton node itself stays
	// The forearm's tip (0, 3, 0) at rest: (0,1,0) + Rz((0,1,0) + Rz(0,1,0))
	// = (0,1,0) + Rz(1,1,0) = (1,0,0) fully bent.
	player->seek(1.0f, true);
	flush_queue();
	EXPECT_TRUE(near_v(hand->get_transform().xform(Vector3(0, 3, 0)), Vector3(1, 0, 0), 1e-4f));
}

TEST_F(SkeletonTest, AnAnimationTreePlayerDrivesABone) {
	Skeleton *sk = arm(root());
	AnimationTreePlayer *player = memnew(AnimationTreePlayer);
	root()->add_child(player);
	player->set_base_path(NodePath(".."));
	Ref<Animation> turn = memnew(Animation);
	turn->set_length(1);
	const int t = turn->add_track(Animation::TYPE_TRANSFORM);
	turn->track_set_path(t, NodePath("Skeleton:upper"));
	turn->transform_track_insert_key(t, 0, Vector3(0, 0, 1), Quat(Vector3(0, 0, 1), QUARTER), Vector3(1, 1, 1));
	player->add_node(AnimationTreePlayer::NODE_ANIMATION, "A");
	player->animation_node_set_animation("A", turn);
	ASSERT_EQ(player->connect("A", "out", 0), OK);
	player->set_active(true);
	tree->idle(0.1f);
	flush_queue();
	// The bone's pose carries the track; the skeleton node does not move.
	EXPECT_TRUE(near_v(sk->get_bone_pose(0).origin, Vector3(0, 0, 1)));
	EXPECT_TRUE(near_v(sk->get_bone_global_pose(1).origin, Vector3(1, 1, 1))); // (0,1,0) + (0,0,1) + Rz(0,1,0)
	EXPECT_EQ(sk->get_transform(), Transform());
}

} // namespace
