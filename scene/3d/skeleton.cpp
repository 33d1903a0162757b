/*
 * Computes a skinning transform for each bone from rests, poses and parents, and sends it to the
 * visual server and to the nodes bound to the bone. Setters such as set_bone_pose store a value
 * and call _make_dirty, which queues one update for a whole batch of changes; _update then walks
 * the bones once. get_bone_transform and get_bone_global_pose run a pending update on the spot.
 * Parents must have lower indices than their children, a rule that set_bone_parent enforces and
 * the single pass needs.
 */
#include "scene/3d/skeleton.h"

#include "core/globals.h"
#include "core/message_queue.h"
#include "core/method_bind.h"
#include "core/object_type_db.h"
#include "scene/resources/surface_tool.h"
#include "servers/visual_server.h"

#include <cmath>
#include <cstddef>
#if defined(__SSE__)
#include <xmmintrin.h>
#endif

// Rests and poses come from scripts and files: a non-finite one is refused,
// and an update whose products overflow sends nothing for that bone.
static bool skeleton_is_finite(const Transform &p_transform) {
	// One NaN or infinity would spread through the products of _update to the bone's descendants,
	// so all twelve floats are tested.
	for (int i = 0; i < 3; i++) {
		for (int j = 0; j < 3; j++) {
			if (!std::isfinite(p_transform.basis[i][j])) {
				return false;
			}
		}
		if (!std::isfinite(p_transform.origin[i])) {
			return false;
		}
	}
	return true;
}

// ---------------------------------------------------------------------------
// [SECTION] Stored form: "bones/<index>/<key>"
// ---------------------------------------------------------------------------

// Splits "bones/N/key"; false for any other name.
static bool skeleton_parse_bone_property(const String &p_name, int &r_index, String &r_key) {
	if (!p_name.begins_with("bones/")) {
		return false;
	}
	r_index = p_name.get_slicec('/', 1).to_int();
	r_key = p_name.get_slicec('/', 2);
	return true;
}

bool Skeleton::_set(const StringName &p_path, const Variant &p_value) {
	String key;
	int which = 0;
	if (!skeleton_parse_bone_property(p_path, which, key)) {
		return false;
	}
	// A name for the index just past the end appends a bone: with two bones held, "bones/2/name"
	// creates the third. A bone's name must therefore come before its other keys, which is why
	// _get_property_list puts it first.
	if (which == bones.size() && key == "name") {
		add_bone(p_value);
		return true;
	}
	CHECK_INDEX_V(which, bones.size(), false);
	if (key == "parent") {
		set_bone_parent(which, p_value);
	} else if (key == "rest") {
		set_bone_rest(which, p_value);
	} else if (key == "enabled") {
		set_bone_enabled(which, p_value);
	} else if (key == "pose") {
		set_bone_pose(which, p_value);
	} else if (key == "bound_childs") {
		Array children = p_value;
		bones[which].nodes_bound.clear();
		for (int i = 0; i < children.size(); i++) {
			NodePath path = children[i];
			CHECK_CONTINUE(path.operator String() == "");
			Node *node = get_node(path);
			CHECK_CONTINUE(!node);
			bind_child_node_to_bone(which, node);
		}
	} else {
		return false;
	}
	return true;
}

bool Skeleton::_get(const StringName &p_name, Variant &r_ret) const {
	String key;
	int which = 0;
	if (!skeleton_parse_bone_property(p_name, which, key)) {
		return false;
	}
	CHECK_INDEX_V(which, bones.size(), false);
	const Bone &b = bones[which];
	if (key == "name") {
		r_ret = b.name;
	} else if (key == "parent") {
		r_ret = b.parent;
	} else if (key == "rest") {
		r_ret = b.rest;
	} else if (key == "enabled") {
		r_ret = b.enabled;
	} else if (key == "pose") {
		r_ret = b.pose;
	} else if (key == "bound_childs") {
		Array children;
		// IDs are written as paths from the skeleton, the form _set resolves. A node freed since
		// it was bound drops out of the array.
		for (const List<uint32_t>::Element *E = b.nodes_bound.front(); E; E = E->next()) {
			Object *obj = ObjectDB::get_instance(E->get());
			CHECK_CONTINUE(!obj);
			Node *node = obj->cast_to<Node>();
			CHECK_CONTINUE(!node);
			children.push_back(get_path_to(node));
		}
		r_ret = children;
	} else {
		return false;
	}
	return true;
}

void Skeleton::_get_property_list(List<PropertyInfo> *p_list) const {
	for (int i = 0; i < bones.size(); i++) {
		const String prep = "bones/" + itos(i) + "/";
		p_list->push_back(PropertyInfo(Variant::STRING, prep + "name"));
		// Offers only the parents that set_bone_parent accepts: for bone 3 the range is "-1,2,1".
		p_list->push_back(PropertyInfo(Variant::INT, prep + "parent", PROPERTY_HINT_RANGE, "-1," + itos(i - 1) + ",1"));
		p_list->push_back(PropertyInfo(Variant::TRANSFORM, prep + "rest"));
		p_list->push_back(PropertyInfo(Variant::BOOL, prep + "enabled"));
		p_list->push_back(PropertyInfo(Variant::TRANSFORM, prep + "pose", PROPERTY_HINT_NONE, "", PROPERTY_USAGE_EDITOR));
		p_list->push_back(PropertyInfo(Variant::ARRAY, prep + "bound_childs"));
	}
}

// ---------------------------------------------------------------------------
// [SECTION] The update
// ---------------------------------------------------------------------------

void Skeleton::_make_dirty() {
	// A set flag means that an update is already queued, or that the skeleton waits outside the
	// tree for NOTIFICATION_ENTER_WORLD. Ten setter calls in a row thus queue one update.
	if (dirty) {
		return;
	}
	if (is_inside_tree()) {
		MessageQueue::get_singleton()->push_notification(get_instance_ID(), NOTIFICATION_UPDATE_SKELETON);
	}
	dirty = true;
}

// A transform as three rows of four floats: a row of the basis and that
// row's component of the origin.
typedef float skeleton_lanes __attribute__((vector_size(16)));
static_assert(sizeof(real_t) == sizeof(float), "the rows are floats");

struct SkeletonRows {
	skeleton_lanes row[3];
};

static_assert(sizeof(Transform) == 12 * sizeof(float) && offsetof(Transform, origin) == 9 * sizeof(float), "a transform is the basis row by row, then the origin");

static inline SkeletonRows skeleton_rows(const Transform &p_transform) {
	SkeletonRows r;
#if defined(__SSE__)
	// Its twelve floats as three loads, moved into rows.
	const float *f = reinterpret_cast<const float *>(&p_transform);
	// The loads start at floats 0, 4 and 8, so they end exactly at the twelfth. The unaligned form
	// asks no 16-byte boundary of the transform.
	const __m128 a = _mm_loadu_ps(f);     // xx xy xz yx
	const __m128 b = _mm_loadu_ps(f + 4); // yy yz zx zy
	const __m128 c = _mm_loadu_ps(f + 8); // zz ox oy oz
	// _MM_SHUFFLE lists its picks from the highest lane down; the two low lanes come from the
	// first operand, the two high ones from the second. This gives xz xz ox ox, and row 0 takes
	// lanes 0 and 2 of it to become xx xy xz ox.
	const __m128 xz_ox = _mm_shuffle_ps(a, c, _MM_SHUFFLE(1, 1, 2, 2));
	const __m128 yx_yy = _mm_shuffle_ps(a, b, _MM_SHUFFLE(0, 0, 3, 3));
	const __m128 yz_oy = _mm_shuffle_ps(b, c, _MM_SHUFFLE(2, 2, 1, 1));
	r.row[0] = (skeleton_lanes)_mm_shuffle_ps(a, xz_ox, _MM_SHUFFLE(2, 0, 1, 0));
	r.row[1] = (skeleton_lanes)_mm_shuffle_ps(yx_yy, yz_oy, _MM_SHUFFLE(2, 0, 2, 0));
	r.row[2] = (skeleton_lanes)_mm_shuffle_ps(b, c, _MM_SHUFFLE(3, 0, 3, 2));
#else
	for (int i = 0; i < 3; i++) {
		const Vector3 &b = p_transform.basis.rows[i];
		r.row[i] = skeleton_lanes{ b.x, b.y, b.z, p_transform.origin[i] };
	}
#endif
	return r;
}

static inline Transform skeleton_transform(const SkeletonRows &p_rows) {
	Transform t;
#if defined(__SSE__)
	const __m128 r0 = (__m128)p_rows.row[0], r1 = (__m128)p_rows.row[1], r2 = (__m128)p_rows.row[2];
	const __m128 xz_yx = _mm_shuffle_ps(r0, r1, _MM_SHUFFLE(0, 0, 2, 2));
	const __m128 zz_ox = _mm_shuffle_ps(r2, r0, _MM_SHUFFLE(3, 3, 2, 2));
	const __m128 oy_oz = _mm_shuffle_ps(r1, r2, _MM_SHUFFLE(3, 3, 3, 3));
	float *f = reinterpret_cast<float *>(&t);
	_mm_storeu_ps(f, _mm_shuffle_ps(r0, xz_yx, _MM_SHUFFLE(2, 0, 1, 0)));
	_mm_storeu_ps(f + 4, _mm_shuffle_ps(r1, r2, _MM_SHUFFLE(1, 0, 2, 1)));
	_mm_storeu_ps(f + 8, _mm_shuffle_ps(zz_ox, oy_oz, _MM_SHUFFLE(2, 0, 2, 0)));
#else
	for (int i = 0; i < 3; i++) {
		t.basis.rows[i] = Vector3(p_rows.row[i][0], p_rows.row[i][1], p_rows.row[i][2]);
		t.origin[i] = p_rows.row[i][3];
	}
#endif
	return t;
}

// p_a * p_b, a row at a time, to the bit of Transform's product: each lane
// makes the same products and sums in the same order (the basis's
// (a0 b0 + a1 b1) + a2 b2, the origin's (a0 o0 + a1 o1) + a2 o2, plus the
// origin). The basis lanes add -0, which leaves every float as it is
// (a +0 would turn a -0 into +0).
static inline SkeletonRows skeleton_product(const SkeletonRows &p_a, const SkeletonRows &p_b) {
	SkeletonRows r;
	for (int i = 0; i < 3; i++) {
		const skeleton_lanes &a = p_a.row[i];
		// Lane 3 holds p_a's basis times p_b's origin, so p_a's own origin is still to be added.
		// For translations of 1 and 2 along x, row 0 gives 1 * 2 + 0 + 0 = 2 here and 2 + 1 = 3 on
		// the next line.
		const skeleton_lanes sum = a[0] * p_b.row[0] + a[1] * p_b.row[1] + a[2] * p_b.row[2];
		r.row[i] = sum + skeleton_lanes{ -0.0f, -0.0f, -0.0f, a[3] };
	}
	return r;
}

// Whether every float of the rows is finite: x - x is 0 for those only, and
// NaN, which stays NaN through the sum, for the others.
static inline bool skeleton_rows_finite(const SkeletonRows &p_rows) {
	// Each row is subtracted from itself before anything is summed, so large finite values cannot
	// overflow. The test needs IEEE arithmetic: with -ffinite-math-only a compiler may fold x - x
	// to 0.
	const skeleton_lanes d = (p_rows.row[0] - p_rows.row[0]) + (p_rows.row[1] - p_rows.row[1]) + (p_rows.row[2] - p_rows.row[2]);
#if defined(__SSE__)
	// 15 is all four lane bits set. If only an origin is infinite, lane 3 turns NaN, which equals
	// nothing, and the mask is 7.
	return _mm_movemask_ps(_mm_cmpeq_ps((__m128)d, _mm_setzero_ps())) == 15;
#else
	return d[0] == 0 && d[1] == 0 && d[2] == 0 && d[3] == 0;
#endif
}

void Skeleton::_update() {
	VisualServer *vs = VisualServer::get_singleton();
	const int len = bones.size();
	vs->skeleton_resize(skeleton, len);
	Bone *bonesptr = bones.ptr();

	if (rest_global_inverse_dirty) {
		// First the global rests (parents come first), then their inverses.
		for (int i = 0; i < len; i++) {
			Bone &b = bonesptr[i];
			b.rest_global_inverse = b.parent >= 0 ? bonesptr[b.parent].rest_global_inverse * b.rest : b.rest;
		}
		// This needs its own loop: inverting in the first would hand children an inverse as their
		// parent's global rest. A chain with rests of 1 and 2 along y has global rests 1 and 3,
		// and inverses -1 and -3.
		for (int i = 0; i < len; i++) {
			bonesptr[i].rest_global_inverse.affine_invert();
		}
		rest_global_inverse_dirty = false;
	}

	for (int i = 0; i < len; i++) {
		Bone &b = bonesptr[i];
		// The products of Transform, taken a row at a time.
		SkeletonRows pose = skeleton_rows(b.pose);
		// The custom pose multiplies from the left, so it acts on the result of the ordinary pose,
		// before rest and parent are applied.
		if (b.custom_pose_enable)
			pose = skeleton_product(skeleton_rows(b.custom_pose), pose);
		// With the rest in use, an enabled bone gets rest * pose and a disabled one its bare rest.
		// With the rest disabled, an enabled bone gets its pose and a disabled one keeps this
		// identity.
		SkeletonRows local = skeleton_rows(Transform());
		if (!b.disable_rest) {
			const SkeletonRows rest = skeleton_rows(b.rest);
			local = b.enabled ? skeleton_product(rest, pose) : rest;
		} else if (b.enabled) {
			local = pose;
		}
		// The parent's pose_global was written earlier in this same loop, thanks to its lower
		// index.
		const SkeletonRows global = b.parent >= 0 ? skeleton_product(skeleton_rows(bonesptr[b.parent].pose_global), local) : local;
		b.pose_global = skeleton_transform(global);

		// The inverse rest takes a point from skeleton space into the bone's space, and global
		// brings it back at the posed place. A bone resting at y 3 and posed at y 5 thus gets a
		// transform of 2 up.
		const SkeletonRows skin_rows = skeleton_product(global, skeleton_rows(b.rest_global_inverse));
		// pose_global is already stored, so children still build on it; the server and the bound
		// nodes keep their last transform.
		CHECK_CONTINUE(!skeleton_rows_finite(skin_rows));
		const Transform skin = skeleton_transform(skin_rows);
		vs->skeleton_bone_set_transform(skeleton, i, skin);
		// Bound nodes get the skinning transform as their local one, so they move like vertices
		// modelled around the rest pose, and their own earlier transform is overwritten.
		for (List<uint32_t>::Element *E = b.nodes_bound.front(); E; E = E->next()) {
			Object *obj = ObjectDB::get_instance(E->get());
			CHECK_CONTINUE(!obj);
			Spatial *sp = obj->cast_to<Spatial>();
			CHECK_CONTINUE(!sp);
			sp->set_transform(skin);
		}
	}
	dirty = false;
}

void Skeleton::_notification(int p_what) {
	switch (p_what) {
		case NOTIFICATION_ENTER_WORLD: {
			// A change made outside the tree set the flag but queued nothing. The flag is lowered
			// first, since _make_dirty returns at once while it is set.
			if (dirty) {
				dirty = false;
				_make_dirty();
			}
		} break;
		case NOTIFICATION_UPDATE_SKELETON: {
			_update();
		} break;
	}
}

// ---------------------------------------------------------------------------
// [SECTION] Bones
// ---------------------------------------------------------------------------

void Skeleton::add_bone(const String &p_name) {
	CHECK_COND(p_name == "" || p_name.find(":") != -1 || p_name.find("/") != -1);
	CHECK_COND(bone_index.has(p_name));
	Bone b;
	b.name = p_name;
	// Leaving here on a failed push keeps bone_index from naming a bone that was not added.
	CHECK_COND(bones.push_back(b));
	bone_index[p_name] = bones.size() - 1;
	rest_global_inverse_dirty = true;
	_make_dirty();
	update_gizmo();
}

int Skeleton::find_bone(const String &p_name) const {
	const int *index = bone_index.getptr(p_name);
	return index ? *index : -1;
}

String Skeleton::get_bone_name(int p_bone) const {
	CHECK_INDEX_V(p_bone, bones.size(), "");
	return bones[p_bone].name;
}

// Accepts -1 for a root, or an index below the bone's own: bone 3 may hang from 0, 1 or 2, but not
// from 3 or 4. This also rules out cycles. A new parent changes the global rest, so the inverses
// are marked stale.
void Skeleton::set_bone_parent(int p_bone, int p_parent) {
	CHECK_INDEX(p_bone, bones.size());
	// clang-format off
	CHECK_COND(p_parent!=-1 && (p_parent<0 || p_parent>=p_bone));
	// clang-format on
	bones[p_bone].parent = p_parent;
	rest_global_inverse_dirty = true;
	_make_dirty();
}

int Skeleton::get_bone_parent(int p_bone) const {
	CHECK_INDEX_V(p_bone, bones.size(), -1);
	return bones[p_bone].parent;
}

// Makes the bone a root without moving its rest, by folding the rests of its ancestors into its
// own. In a chain with rests of 1, 2 and 4 along y, the last becomes 2 + 4 = 6, then 1 + 6 = 7.
void Skeleton::unparent_bone_and_rest(int p_bone) {
	CHECK_INDEX(p_bone, bones.size());
	Bone &b = bones[p_bone];
	int parent = b.parent;
	while (parent >= 0) {
		b.rest = bones[parent].rest * b.rest;
		parent = bones[parent].parent;
	}
	b.parent = -1;
	// The global rest has not changed, so the descendants' inverses still hold and
	// rest_global_inverse_dirty need not be set.
	b.rest_global_inverse = b.rest.affine_inverse();
	_make_dirty();
}

void Skeleton::set_bone_disable_rest(int p_bone, bool p_disable) {
	CHECK_INDEX(p_bone, bones.size());
	bones[p_bone].disable_rest = p_disable;
}

bool Skeleton::is_bone_rest_disabled(int p_bone) const {
	CHECK_INDEX_V(p_bone, bones.size(), false);
	return bones[p_bone].disable_rest;
}

void Skeleton::set_bone_rest(int p_bone, const Transform &p_rest) {
	CHECK_INDEX(p_bone, bones.size());
	CHECK_COND(!skeleton_is_finite(p_rest));
	bones[p_bone].rest = p_rest;
	rest_global_inverse_dirty = true;
	_make_dirty();
}

Transform Skeleton::get_bone_rest(int p_bone) const {
	CHECK_INDEX_V(p_bone, bones.size(), Transform());
	return bones[p_bone].rest;
}

void Skeleton::set_bone_enabled(int p_bone, bool p_enabled) {
	CHECK_INDEX(p_bone, bones.size());
	bones[p_bone].enabled = p_enabled;
	rest_global_inverse_dirty = true;
	_make_dirty();
}

bool Skeleton::is_bone_enabled(int p_bone) const {
	CHECK_INDEX_V(p_bone, bones.size(), false);
	return bones[p_bone].enabled;
}

Transform Skeleton::get_bone_transform(int p_bone) const {
	CHECK_INDEX_V(p_bone, bones.size(), Transform());
	// The update runs directly, so this also works outside the tree, where nothing is queued. It
	// rewrites cached transforms, hence the const_cast.
	if (dirty) {
		const_cast<Skeleton *>(this)->notification(NOTIFICATION_UPDATE_SKELETON);
	}
	return bones[p_bone].pose_global * bones[p_bone].rest_global_inverse;
}

Transform Skeleton::get_bone_global_pose(int p_bone) const {
	CHECK_INDEX_V(p_bone, bones.size(), Transform());
	if (dirty) {
		const_cast<Skeleton *>(this)->notification(NOTIFICATION_UPDATE_SKELETON);
	}
	return bones[p_bone].pose_global;
}

// Finds the pose that puts the bone at p_pose in skeleton space, by undoing parent_global * rest *
// pose from the left. With the parent at y 5, a rest of 2 and a target of y 10, the pose is 10 - 5
// - 2 = 3. That product is the one _update makes for an enabled bone that uses its rest and has no
// custom pose.
void Skeleton::set_bone_global_pose(int p_bone, const Transform &p_pose) {
	CHECK_INDEX(p_bone, bones.size());
	if (bones[p_bone].parent == -1) {
		set_bone_pose(p_bone, bones[p_bone].rest_global_inverse * p_pose);
	} else {
		// This may run a full update. Set a chain from the root outwards, as moving a parent later
		// carries its children along.
		const Transform parent_global = get_bone_global_pose(bones[p_bone].parent);
		set_bone_pose(p_bone, bones[p_bone].rest.affine_inverse() * (parent_global.affine_inverse() * p_pose));
	}
}

void Skeleton::bind_child_node_to_bone(int p_bone, Node *p_node) {
	CHECK_NULL(p_node);
	CHECK_INDEX(p_bone, bones.size());
	// The ID is kept instead of the pointer, so a node freed later is found missing rather than
	// left dangling. A second binding to the same bone changes nothing.
	const uint32_t id = p_node->get_instance_ID();
	for (const List<uint32_t>::Element *E = bones[p_bone].nodes_bound.front(); E; E = E->next()) {
		if (E->get() == id) {
			return;
		}
	}
	bones[p_bone].nodes_bound.push_back(id);
}

void Skeleton::unbind_child_node_from_bone(int p_bone, Node *p_node) {
	CHECK_NULL(p_node);
	CHECK_INDEX(p_bone, bones.size());
	bones[p_bone].nodes_bound.erase(p_node->get_instance_ID());
}

void Skeleton::get_bound_child_nodes_to_bone(int p_bone, List<Node *> *p_bound) const {
	CHECK_INDEX(p_bone, bones.size());
	for (const List<uint32_t>::Element *E = bones[p_bone].nodes_bound.front(); E; E = E->next()) {
		Object *obj = ObjectDB::get_instance(E->get());
		CHECK_CONTINUE(!obj);
		p_bound->push_back(obj->cast_to<Node>());
	}
}

// Registered for scripts as get_bound_child_nodes_to_bone, with an Array in place of the List
// pointer.
Array Skeleton::_get_bound_child_nodes_to_bone(int p_bone) const {
	Array bound;
	List<Node *> children;
	get_bound_child_nodes_to_bone(p_bone, &children);
	for (List<Node *>::Element *E = children.front(); E; E = E->next()) {
		bound.push_back(E->get());
	}
	return bound;
}

// The server's skeleton keeps its bones until the next update resizes it to 0.
void Skeleton::clear_bones() {
	bones.clear();
	bone_index.clear();
	rest_global_inverse_dirty = true;
	_make_dirty();
}

Transform Skeleton::get_bone_pose(int p_bone) const {
	CHECK_INDEX_V(p_bone, bones.size(), Transform());
	return bones[p_bone].pose;
}

void Skeleton::set_bone_pose(int p_bone, const Transform &p_pose) {
	CHECK_INDEX(p_bone, bones.size());
	// Unlike a rest, a pose is refused outside the tree. The inverses are left alone below, since
	// they depend on rests and parents only.
	CHECK_COND(!is_inside_tree());
	CHECK_COND(!skeleton_is_finite(p_pose));
	bones[p_bone].pose = p_pose;
	_make_dirty();
}

void Skeleton::set_bone_custom_pose(int p_bone, const Transform &p_custom_pose) {
	CHECK_INDEX(p_bone, bones.size());
	CHECK_COND(!skeleton_is_finite(p_custom_pose));
	// Setting the identity switches the custom pose off, and _update skips its product.
	bones[p_bone].custom_pose_enable = (p_custom_pose != Transform());
	bones[p_bone].custom_pose = p_custom_pose;
	_make_dirty();
}

Transform Skeleton::get_bone_custom_pose(int p_bone) const {
	CHECK_INDEX_V(p_bone, bones.size(), Transform());
	return bones[p_bone].custom_pose;
}

// Turns rests given in skeleton space into rests relative to the parent. Going backwards, a
// parent's rest is still global when its child needs it: a chain at 1, 3 and 7 along y becomes 1,
// 2 and 4, where a forward pass would end with 7 - 2 = 5.
void Skeleton::localize_rests() {
	for (int i = bones.size() - 1; i >= 0; i--) {
		if (bones[i].parent >= 0) {
			set_bone_rest(i, bones[bones[i].parent].rest.affine_inverse() * bones[i].rest);
		}
	}
}

// Lines from each parent's rest point to its child's, carried by the bones'
// skinning transforms; for editing tools only.
RES Skeleton::_get_gizmo_geometry() const {
	if (!GLOBAL_DEF("debug/draw_skeleton", true) || bones.size() == 0) {
		return RES();
	}
	Ref<SurfaceTool> surface_tool(memnew(SurfaceTool));
	Ref<FixedMaterial> mat(memnew(FixedMaterial));
	mat->set_parameter(FixedMaterial::PARAM_DIFFUSE, Color(0.6, 1.0, 0.3, 0.1));
	mat->set_line_width(4);
	mat->set_flag(Material::FLAG_DOUBLE_SIDED, true);
	mat->set_flag(Material::FLAG_UNSHADED, true);
	mat->set_flag(Material::FLAG_ONTOP, true);
	surface_tool->begin(Mesh::PRIMITIVE_LINES);
	surface_tool->set_material(mat);
	for (int i = 0; i < bones.size(); i++) {
		const int parent = bones[i].parent;
		if (parent < 0) {
			continue;
		}
		const Bone &p = bones[parent];
		const Bone &b = bones[i];
		// Inverting the inverse gives back the rest point, which the skinning transform carries to
		// the posed place: a rest point at y 3 moved 2 up is drawn at y 5.
		surface_tool->add_vertex((p.pose_global * p.rest_global_inverse).xform(p.rest_global_inverse.affine_inverse().origin));
		surface_tool->add_vertex((b.pose_global * b.rest_global_inverse).xform(b.rest_global_inverse.affine_inverse().origin));
	}
	return surface_tool->commit();
}

void Skeleton::_bind_methods() {
	// The bones' own properties are not registered here: their number varies, so
	// _get_property_list builds them.
	ObjectTypeDB::bind_method(_MD("add_bone", "name"), &Skeleton::add_bone);
	ObjectTypeDB::bind_method(_MD("find_bone", "name"), &Skeleton::find_bone);
	ObjectTypeDB::bind_method(_MD("get_bone_name", "bone_idx"), &Skeleton::get_bone_name);
	ObjectTypeDB::bind_method(_MD("get_bone_parent", "bone_idx"), &Skeleton::get_bone_parent);
	ObjectTypeDB::bind_method(_MD("set_bone_parent", "bone_idx", "parent_idx"), &Skeleton::set_bone_parent);
	ObjectTypeDB::bind_method(_MD("get_bone_count"), &Skeleton::get_bone_count);
	ObjectTypeDB::bind_method(_MD("unparent_bone_and_rest", "bone_idx"), &Skeleton::unparent_bone_and_rest);
	ObjectTypeDB::bind_method(_MD("get_bone_rest", "bone_idx"), &Skeleton::get_bone_rest);
	ObjectTypeDB::bind_method(_MD("set_bone_rest", "bone_idx", "rest"), &Skeleton::set_bone_rest);
	ObjectTypeDB::bind_method(_MD("set_bone_disable_rest", "bone_idx", "disable"), &Skeleton::set_bone_disable_rest);
	ObjectTypeDB::bind_method(_MD("is_bone_rest_disabled", "bone_idx"), &Skeleton::is_bone_rest_disabled);
	ObjectTypeDB::bind_method(_MD("bind_child_node_to_bone", "bone_idx", "node:Node"), &Skeleton::bind_child_node_to_bone);
	ObjectTypeDB::bind_method(_MD("unbind_child_node_from_bone", "bone_idx", "node:Node"), &Skeleton::unbind_child_node_from_bone);
	ObjectTypeDB::bind_method(_MD("get_bound_child_nodes_to_bone", "bone_idx"), &Skeleton::_get_bound_child_nodes_to_bone);
	ObjectTypeDB::bind_method(_MD("clear_bones"), &Skeleton::clear_bones);
	ObjectTypeDB::bind_method(_MD("get_bone_pose", "bone_idx"), &Skeleton::get_bone_pose);
	ObjectTypeDB::bind_method(_MD("set_bone_pose", "bone_idx", "pose"), &Skeleton::set_bone_pose);
	ObjectTypeDB::bind_method(_MD("set_bone_global_pose", "bone_idx", "pose"), &Skeleton::set_bone_global_pose);
	ObjectTypeDB::bind_method(_MD("get_bone_global_pose", "bone_idx"), &Skeleton::get_bone_global_pose);
	ObjectTypeDB::bind_method(_MD("get_bone_custom_pose", "bone_idx"), &Skeleton::get_bone_custom_pose);
	ObjectTypeDB::bind_method(_MD("set_bone_custom_pose", "bone_idx", "custom_pose"), &Skeleton::set_bone_custom_pose);
	ObjectTypeDB::bind_method(_MD("get_bone_transform", "bone_idx"), &Skeleton::get_bone_transform);
	BIND_CONSTANT(NOTIFICATION_UPDATE_SKELETON);
}

Skeleton::Skeleton() {
	skeleton = VisualServer::get_singleton()->skeleton_create();
}

Skeleton::~Skeleton() {
	VisualServer::get_singleton()->free(skeleton);
}
