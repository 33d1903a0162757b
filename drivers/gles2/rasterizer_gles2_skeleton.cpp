#include "drivers/gles2/rasterizer_gles2.h"

// Skeletons and software skinning; multimeshes and immediate geometry.
//
// Skinning runs on the CPU into the one preallocated `skinned_buffer`, once
// a frame for each surface and skeleton drawn (see SkinnedCopy). The source vertex starts with its float position (12
// bytes), then the float normal (12) and tangent (16) when present; bones
// (four unsigned shorts) and weights (four floats) come last. Eight
// straight-line variants cover normal x tangent x in place, so no vertex
// tests the format. Bone matrices are 4x4 column-major: x' = m[0] x + m[4] y
// + m[8] z + m[12].
//
// A multimesh only stores its instances; an immediate keeps plain
// per-chunk attribute arrays drawn from client memory. Neither holds a GL
// object.

#include <GL/glew.h>

#include <cmath>
#include <cstring>

#include "core/sort.h"

/* SKINNING */

// Four floats in one register: a bone matrix column, or a position, normal
// or tangent with a spare fourth lane. Each lane does the scalar form's
// operations in the same order (((m0 x + m4 y) + m8 z) + m12, then times
// the weight and added), so the skinned floats are those of one lane at a
// time.
typedef float skin_lanes __attribute__((vector_size(16)));

static inline skin_lanes skin_load(const float *p_from) {
	skin_lanes v;
	memcpy(&v, p_from, sizeof(v));
	return v;
}

template <bool USE_NORMAL, bool USE_TANGENT, bool INPLACE>
void RasterizerGLES2::_skeleton_xform(const uint8_t *p_src_array, int p_src_stride, uint8_t *p_dst_array, int p_dst_stride, int p_elements, const uint8_t *p_src_bones, const uint8_t *p_src_weights, const Skeleton::Bone *p_bone_xforms) {
	// Bytes rewritten per vertex: position, normal, tangent (its fourth
	// float, the binormal sign, is copied).
	const int XFORM_SIZE = 12 + (USE_NORMAL ? 12 : 0) + (USE_TANGENT ? 16 : 0);
	const int TANGENT_OFS = USE_NORMAL ? 24 : 12;
	const int rest = p_dst_stride - XFORM_SIZE; // the other attributes, copied along

	for (int i = 0; i < p_elements; i++) {
		float src[10];
		memcpy(src, p_src_array, XFORM_SIZE);
		uint16_t bones[4];
		float weights[4];
		memcpy(bones, p_src_bones, 8);
		memcpy(weights, p_src_weights, 16);

		skin_lanes pos = { 0, 0, 0, 0 }, nrm = { 0, 0, 0, 0 }, tan = { 0, 0, 0, 0 };
		const float *t_src = src + TANGENT_OFS / 4;
		for (int k = 0; k < 4; k++) {
			const float w = weights[k];
			if (w == 0)
				break; // the first zero weight ends the list
			const float *m = p_bone_xforms[bones[k]].mtx;
			const skin_lanes c0 = skin_load(m), c1 = skin_load(m + 4), c2 = skin_load(m + 8), c3 = skin_load(m + 12);
			pos += w * (c0 * src[0] + c1 * src[1] + c2 * src[2] + c3);
			if (USE_NORMAL)
				nrm += w * (c0 * src[3] + c1 * src[4] + c2 * src[5]);
			if (USE_TANGENT)
				tan += w * (c0 * t_src[0] + c1 * t_src[1] + c2 * t_src[2]);
		}

		float acc[10];
		memcpy(acc, &pos, 12);
		if (USE_NORMAL)
			memcpy(acc + 3, &nrm, 12);
		if (USE_TANGENT) {
			memcpy(acc + TANGENT_OFS / 4, &tan, 12);
			acc[TANGENT_OFS / 4 + 3] = t_src[3];
		}
		memcpy(p_dst_array, acc, XFORM_SIZE);
		if (!INPLACE && rest)
			memcpy(p_dst_array + XFORM_SIZE, p_src_array + XFORM_SIZE, rest);

		p_src_array += p_src_stride;
		p_src_bones += p_src_stride;
		p_src_weights += p_src_stride;
		p_dst_array += p_dst_stride;
	}
}

template void RasterizerGLES2::_skeleton_xform<true, true, true>(const uint8_t *, int, uint8_t *, int, int, const uint8_t *, const uint8_t *, const Skeleton::Bone *);
template void RasterizerGLES2::_skeleton_xform<true, false, true>(const uint8_t *, int, uint8_t *, int, int, const uint8_t *, const uint8_t *, const Skeleton::Bone *);
template void RasterizerGLES2::_skeleton_xform<false, true, true>(const uint8_t *, int, uint8_t *, int, int, const uint8_t *, const uint8_t *, const Skeleton::Bone *);
template void RasterizerGLES2::_skeleton_xform<false, false, true>(const uint8_t *, int, uint8_t *, int, int, const uint8_t *, const uint8_t *, const Skeleton::Bone *);
template void RasterizerGLES2::_skeleton_xform<true, true, false>(const uint8_t *, int, uint8_t *, int, int, const uint8_t *, const uint8_t *, const Skeleton::Bone *);
template void RasterizerGLES2::_skeleton_xform<true, false, false>(const uint8_t *, int, uint8_t *, int, int, const uint8_t *, const uint8_t *, const Skeleton::Bone *);
template void RasterizerGLES2::_skeleton_xform<false, true, false>(const uint8_t *, int, uint8_t *, int, int, const uint8_t *, const uint8_t *, const Skeleton::Bone *);
template void RasterizerGLES2::_skeleton_xform<false, false, false>(const uint8_t *, int, uint8_t *, int, int, const uint8_t *, const uint8_t *, const Skeleton::Bone *);

const uint8_t *RasterizerGLES2::_skin_surface(const Surface *p_surface, const Skeleton *p_skeleton, bool p_in_place, int &r_stride, int p_offset) {
	if (!p_surface || !p_skeleton || !p_surface->array_local)
		return nullptr;
	const uint32_t needed = VisualServer::ARRAY_FORMAT_BONES | VisualServer::ARRAY_FORMAT_WEIGHTS;
	if ((p_surface->format & needed) != needed || (p_surface->configured_format & needed) != needed)
		return nullptr;
	// Every stored bone index must name a bone of this skeleton.
	if (p_skeleton->bones.size() <= p_surface->max_bone)
		return nullptr;

	const Surface::ArrayData &bones = p_surface->array[VisualServer::ARRAY_BONES];
	const Surface::ArrayData &weights = p_surface->array[VisualServer::ARRAY_WEIGHTS];
	const int src_stride = p_surface->stride;
	const int dst_stride = p_in_place ? src_stride : src_stride - (int)bones.size - (int)weights.size;
	const uint64_t dst_bytes = (uint64_t)p_surface->stored_len * (uint64_t)(p_in_place ? src_stride : dst_stride);
	if (p_offset < 0 || (p_in_place && p_offset) || dst_bytes > (uint64_t)(skinned_buffer_size - p_offset))
		return nullptr; // drawn unskinned

	const bool normal = p_surface->format & VisualServer::ARRAY_FORMAT_NORMAL;
	const bool tangent = p_surface->format & VisualServer::ARRAY_FORMAT_TANGENT;
	// In place: the caller blended the morph targets into the skinned buffer
	// with the full stride.
	const uint8_t *src = p_in_place ? skinned_buffer : p_surface->array_local;
	const uint8_t *src_bones = src + bones.ofs;
	const uint8_t *src_weights = src + weights.ofs;
	const Skeleton::Bone *bone_xforms = p_skeleton->bones.ptr();
	const int n = p_surface->stored_len;

	uint8_t *dst = skinned_buffer + p_offset;
#define SKIN(m_normal, m_tangent, m_in_place) \
	_skeleton_xform<m_normal, m_tangent, m_in_place>(src, src_stride, dst, dst_stride, n, src_bones, src_weights, bone_xforms)
	if (p_in_place) {
		if (normal && tangent)
			SKIN(true, true, true);
		else if (normal)
			SKIN(true, false, true);
		else if (tangent)
			SKIN(false, true, true);
		else
			SKIN(false, false, true);
	} else {
		if (normal && tangent)
			SKIN(true, true, false);
		else if (normal)
			SKIN(true, false, false);
		else if (tangent)
			SKIN(false, true, false);
		else
			SKIN(false, false, false);
	}
#undef SKIN
	r_stride = dst_stride;
	return dst;
}

void RasterizerGLES2::_skinned_copies_clear() {
	skinned_fill_top = 0;
	if (++skinned_fill == 0) { // wrapped: no slot may match a past fill
		for (SkinnedCopy &c : skinned_copies)
			c = SkinnedCopy();
		skinned_fill = 1;
	}
}

const uint8_t *RasterizerGLES2::_skinned_copy(const Surface *p_surface, const Skeleton *p_skeleton, int &r_stride) {
	// Records sit on allocation boundaries, so their low bits say little:
	// the first slot looked at is taken from the top bits of a
	// multiplicative mix. A key whose slot another copy of the fill holds
	// takes the next slot not of the fill (copies are never removed within
	// a fill, so a look-up ends there); only when every slot is taken does
	// a copy push out the one in its first slot.
	const uint64_t key = ((uint64_t)reinterpret_cast<uintptr_t>(p_surface) * 0x9E3779B97F4A7C15ull) ^ (uint64_t)reinterpret_cast<uintptr_t>(p_skeleton);
	const int home = (int)((key * 0xC2B2AE3D27D4EB4Full) >> (64 - SKINNED_COPY_SLOT_BITS));
	SkinnedCopy *found = &skinned_copies[home];
	for (int probe = 0; probe < SKINNED_COPY_SLOTS; probe++) {
		SkinnedCopy &s = skinned_copies[(home + probe) & (SKINNED_COPY_SLOTS - 1)];
		if (s.fill != skinned_fill || (s.surface == p_surface && s.skeleton == p_skeleton)) {
			found = &s;
			break;
		}
	}
	if (found->fill == skinned_fill && found->surface == p_surface && found->skeleton == p_skeleton && found->bones_version == p_skeleton->version) {
		r_stride = found->stride;
		return skinned_buffer + found->offset;
	}
	const Surface::ArrayData &bones = p_surface->array[VisualServer::ARRAY_BONES];
	const Surface::ArrayData &weights = p_surface->array[VisualServer::ARRAY_WEIGHTS];
	const int64_t bytes = (int64_t)p_surface->stored_len * (p_surface->stride - (int)bones.size - (int)weights.size);
	if (skinned_fill_top + bytes > skinned_buffer_size) {
		_skinned_copies_clear(); // a new fill from the start of the buffer
		found = &skinned_copies[home]; // every slot is free again
	}
	SkinnedCopy &slot = *found;
	const int offset = skinned_fill_top;
	const uint8_t *out = _skin_surface(p_surface, p_skeleton, false, r_stride, offset);
	if (!out)
		return nullptr;
	slot.surface = p_surface;
	slot.skeleton = p_skeleton;
	slot.bones_version = p_skeleton->version;
	slot.fill = skinned_fill;
	slot.offset = offset;
	slot.stride = r_stride;
	// The next copy starts on a 16-byte boundary.
	skinned_fill_top = (int)((offset + bytes + 15) & ~(int64_t)15);
	return out;
}

/* SKELETON API */

RID RasterizerGLES2::skeleton_create() {
	return skeleton_owner.make_rid(memnew(Skeleton));
}

void RasterizerGLES2::skeleton_resize(RID p_skeleton, int p_bones) {
	Skeleton *skeleton = skeleton_owner.get(p_skeleton);
	CHECK_COND(!skeleton);
	// Bone indices are stored as 16-bit values: more bones could never be
	// named by a vertex.
	CHECK_COND(p_bones < 0 || p_bones > MAX_SKELETON_BONES);
	if (p_bones == skeleton->bones.size())
		return;

	if (use_hw_skeleton_xform) {
		const int old_pot = skeleton->bones.size() ? (int)next_power_of_2(skeleton->bones.size()) : 0;
		const int new_pot = p_bones ? (int)next_power_of_2(p_bones) : 0;
		if (old_pot != new_pot) {
			if (skeleton->tex_id) {
				glDeleteTextures(1, &skeleton->tex_id);
				skeleton->tex_id = 0;
			}
			if (p_bones) {
				const int width = (int)next_power_of_2(p_bones * 3);
				glActiveTexture(GL_TEXTURE0);
				glGenTextures(1, &skeleton->tex_id);
				glBindTexture(GL_TEXTURE_2D, skeleton->tex_id);
				glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA32F, width, 1, 0, GL_RGBA, GL_FLOAT, nullptr);
				glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
				glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
				glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
				glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
				glBindTexture(GL_TEXTURE_2D, 0);
				skeleton->pixel_size = 1.0 / width;
			}
		}
		if (!skeleton->dirty_list.in_list())
			skeleton_dirty_list.add(&skeleton->dirty_list);
	}

	const int old = skeleton->bones.size();
	CHECK_COND(skeleton->bones.resize(p_bones) != OK);
	skeleton->version++;
	Skeleton::Bone *bones = skeleton->bones.ptr();
	for (int i = old; i < p_bones; i++)
		bones[i] = Skeleton::Bone();
}

int RasterizerGLES2::skeleton_get_bone_count(RID p_skeleton) {
	Skeleton *skeleton = skeleton_owner.get(p_skeleton);
	CHECK_COND_V(!skeleton, -1);
	return skeleton->bones.size();
}

void RasterizerGLES2::skeleton_bone_set_transform(RID p_skeleton, int p_bone, const Transform &p_transform) {
	Skeleton *skeleton = skeleton_owner.get(p_skeleton);
	CHECK_COND(!skeleton);
	CHECK_INDEX(p_bone, skeleton->bones.size());
	float *m = skeleton->bones.ptr()[p_bone].mtx;
	const Matrix3 &b = p_transform.basis;
	m[0] = b[0][0];
	m[1] = b[1][0];
	m[2] = b[2][0];
	m[3] = 0;
	m[4] = b[0][1];
	m[5] = b[1][1];
	m[6] = b[2][1];
	m[7] = 0;
	m[8] = b[0][2];
	m[9] = b[1][2];
	m[10] = b[2][2];
	m[11] = 0;
	m[12] = p_transform.origin.x;
	m[13] = p_transform.origin.y;
	m[14] = p_transform.origin.z;
	m[15] = 1;
	skeleton->version++;
	if (skeleton->tex_id && !skeleton->dirty_list.in_list())
		skeleton_dirty_list.add(&skeleton->dirty_list);
}

Transform RasterizerGLES2::skeleton_bone_get_transform(RID p_skeleton, int p_bone) {
	Skeleton *skeleton = skeleton_owner.get(p_skeleton);
	CHECK_COND_V(!skeleton, Transform());
	CHECK_INDEX_V(p_bone, skeleton->bones.size(), Transform());
	const float *m = skeleton->bones[p_bone].mtx;
	Transform t;
	for (int r = 0; r < 3; r++) {
		for (int c = 0; c < 3; c++)
			t.basis[r][c] = m[c * 4 + r];
	}
	t.origin = Vector3(m[12], m[13], m[14]);
	return t;
}

void RasterizerGLES2::_update_skeleton_textures() {
	while (skeleton_dirty_list.first()) {
		Skeleton *skeleton = skeleton_dirty_list.first()->self();
		skeleton_dirty_list.remove(&skeleton->dirty_list);
		if (!skeleton->tex_id || skeleton->bones.size() == 0)
			continue;
		const int width = (int)next_power_of_2(skeleton->bones.size() * 3);
		// The scratch rows must fit the shared buffer.
		CHECK_CONTINUE((int64_t)width * 16 > skinned_buffer_size);
		float *texels = reinterpret_cast<float *>(skinned_buffer);
		memset(texels, 0, (size_t)width * 16);
		const Skeleton::Bone *bones = skeleton->bones.ptr();
		for (int i = 0; i < skeleton->bones.size(); i++) {
			const float *m = bones[i].mtx;
			float *row = &texels[i * 12];
			for (int r = 0; r < 3; r++) {
				row[r * 4 + 0] = m[r];
				row[r * 4 + 1] = m[4 + r];
				row[r * 4 + 2] = m[8 + r];
				row[r * 4 + 3] = m[12 + r];
			}
		}
		glActiveTexture(GL_TEXTURE0);
		glBindTexture(GL_TEXTURE_2D, skeleton->tex_id);
		glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, width, 1, GL_RGBA, GL_FLOAT, texels);
		glBindTexture(GL_TEXTURE_2D, 0);
	}
}

/* MULTIMESH API */

// The draw reads an instance as four vec4 columns and four colour bytes.
static_assert(sizeof(RasterizerGLES2::MultiMesh::Element) == 68, "instance record is 16 floats and 4 bytes");

RID RasterizerGLES2::multimesh_create() {
	return multimesh_owner.make_rid(memnew(MultiMesh));
}

void RasterizerGLES2::multimesh_set_instance_count(RID p_multimesh, int p_count) {
	MultiMesh *multimesh = multimesh_owner.get(p_multimesh);
	CHECK_COND(!multimesh);
	// Instances go to GL as per-draw attribute data: a count past the cap
	// is a mistake, not a scene.
	CHECK_COND(p_count > MAX_MULTIMESH_INSTANCES);
	const int old = multimesh->elements.size();
	CHECK_COND(multimesh->elements.resize(p_count) != OK);
	MultiMesh::Element *elements = multimesh->elements.ptr();
	for (int i = old; i < p_count; i++)
		elements[i] = MultiMesh::Element();
	_multimesh_changed(multimesh);
}

int RasterizerGLES2::multimesh_get_instance_count(RID p_multimesh) {
	MultiMesh *multimesh = multimesh_owner.get(p_multimesh);
	CHECK_COND_V(!multimesh, -1);
	return multimesh->elements.size();
}

void RasterizerGLES2::multimesh_set_mesh(RID p_multimesh, RID p_mesh) {
	MultiMesh *multimesh = multimesh_owner.get(p_multimesh);
	CHECK_COND(!multimesh);
	multimesh->mesh = p_mesh;
}

void RasterizerGLES2::multimesh_set_aabb(RID p_multimesh, const AABB &p_aabb) {
	MultiMesh *multimesh = multimesh_owner.get(p_multimesh);
	CHECK_COND(!multimesh);
	multimesh->aabb = p_aabb;
}

static inline void gles2_instance_color(uint8_t *r_c, const Color &p_color) {
	const float channels[4] = { p_color.r, p_color.g, p_color.b, p_color.a };
	for (int i = 0; i < 4; i++) {
		const float v = channels[i] * 255.0f;
		r_c[i] = !(v > 0) ? 0 : (v >= 255 ? 255 : (uint8_t)v);
	}
}

void RasterizerGLES2::multimesh_instance_set_transform(RID p_multimesh, int p_index, const Transform &p_transform) {
	MultiMesh *multimesh = multimesh_owner.get(p_multimesh);
	CHECK_COND(!multimesh);
	CHECK_INDEX(p_index, multimesh->elements.size());
	ShaderGLES2::transform_columns(p_transform, multimesh->elements.ptr()[p_index].matrix);
	_multimesh_changed(multimesh);
}

void RasterizerGLES2::multimesh_instance_set_color(RID p_multimesh, int p_index, const Color &p_color) {
	MultiMesh *multimesh = multimesh_owner.get(p_multimesh);
	CHECK_COND(!multimesh);
	CHECK_INDEX(p_index, multimesh->elements.size());
	gles2_instance_color(multimesh->elements.ptr()[p_index].color, p_color);
}

void RasterizerGLES2::multimesh_instances_set(RID p_multimesh, int p_first, const Transform *p_transforms, int p_count, const Color &p_color) {
	MultiMesh *multimesh = multimesh_owner.get_or_null(p_multimesh);
	// What the calls one by one would refuse, they refuse, with their reports.
	if (!multimesh || p_count <= 0 || p_first < 0 || p_first > multimesh->elements.size() - p_count) {
		Rasterizer::multimesh_instances_set(p_multimesh, p_first, p_transforms, p_count, p_color);
		return;
	}
	uint8_t color[4];
	gles2_instance_color(color, p_color);
	MultiMesh::Element *elements = multimesh->elements.ptr() + p_first;
	for (int i = 0; i < p_count; i++) {
		ShaderGLES2::transform_columns(p_transforms[i], elements[i].matrix);
		memcpy(elements[i].color, color, sizeof(color));
	}
	_multimesh_changed(multimesh);
}

RID RasterizerGLES2::multimesh_get_mesh(RID p_multimesh) {
	MultiMesh *multimesh = multimesh_owner.get(p_multimesh);
	CHECK_COND_V(!multimesh, RID());
	return multimesh->mesh;
}

AABB RasterizerGLES2::multimesh_get_aabb(RID p_multimesh) {
	MultiMesh *multimesh = multimesh_owner.get(p_multimesh);
	CHECK_COND_V(!multimesh, AABB());
	return multimesh->aabb;
}

Transform RasterizerGLES2::multimesh_instance_get_transform(RID p_multimesh, int p_index) {
	MultiMesh *multimesh = multimesh_owner.get(p_multimesh);
	CHECK_COND_V(!multimesh, Transform());
	CHECK_INDEX_V(p_index, multimesh->elements.size(), Transform());
	const float *m = multimesh->elements[p_index].matrix;
	Transform t;
	for (int r = 0; r < 3; r++) {
		for (int c = 0; c < 3; c++)
			t.basis[r][c] = m[c * 4 + r];
	}
	t.origin = Vector3(m[12], m[13], m[14]);
	return t;
}

Color RasterizerGLES2::multimesh_instance_get_color(RID p_multimesh, int p_index) {
	MultiMesh *multimesh = multimesh_owner.get(p_multimesh);
	CHECK_COND_V(!multimesh, Color());
	CHECK_INDEX_V(p_index, multimesh->elements.size(), Color());
	const uint8_t *c = multimesh->elements[p_index].color;
	return Color(c[0] / 255.0, c[1] / 255.0, c[2] / 255.0, c[3] / 255.0);
}

void RasterizerGLES2::multimesh_set_visible_instances(RID p_multimesh, int p_visible) {
	MultiMesh *multimesh = multimesh_owner.get(p_multimesh);
	CHECK_COND(!multimesh);
	multimesh->visible = p_visible;
}

int RasterizerGLES2::multimesh_get_visible_instances(RID p_multimesh) {
	MultiMesh *multimesh = multimesh_owner.get(p_multimesh);
	CHECK_COND_V(!multimesh, -1);
	return multimesh->visible;
}

int RasterizerGLES2::_multimesh_draw_count(const MultiMesh *p_multimesh) {
	const int count = p_multimesh->elements.size();
	return (p_multimesh->visible >= 0 && p_multimesh->visible <= count) ? p_multimesh->visible : count;
}

namespace {

struct InstanceBox {
	float lo[3], hi[3];
};

struct InstanceBoxByLowX {
	bool operator()(const InstanceBox &p_a, const InstanceBox &p_b) const { return p_a.lo[0] < p_b.lo[0]; }
};

struct InstanceDepth {
	float depth;
	int index;
};

struct InstanceDepthNearestFirst {
	bool operator()(const InstanceDepth &p_a, const InstanceDepth &p_b) const {
		if (p_a.depth != p_b.depth)
			return p_a.depth < p_b.depth;
		return p_a.index < p_b.index;
	}
};

// How far apart, at most, two points in front of the eye and no deeper
// than p_depth may lie, where p_projection maps them, when their
// fragments could land on one pixel with one stored depth: each fragment
// p_snap pixels across from where its point projects (the move of GL's
// snap of the corners to its subpixel grid, with room for the rounding of
// the corners' places) and, in depth, 2^-20 (some sixteen steps of a
// 24-bit buffer, past the rounding of the products, the division and the
// interpolation) plus two steps of a buffer of p_bits. Negative where the
// projection is neither a centred perspective nor orthographic.
float depth_tie_reach(const CameraMatrix &p_projection, int p_width, int p_height, int p_bits, float p_snap, float p_depth) {
	const real_t(&c)[4][4] = p_projection.columns;
	if (p_width <= 0 || p_height <= 0 || p_bits <= 0 || p_bits > 32 || !(p_snap >= 0))
		return -1;
	if (c[0][1] != 0 || c[0][2] != 0 || c[0][3] != 0 || c[1][0] != 0 || c[1][2] != 0 || c[1][3] != 0 || c[2][0] != 0 || c[2][1] != 0 || !(c[0][0] != 0) || !(c[1][1] != 0))
		return -1;
	const double depth_step = std::ldexp(1.0, -20) + std::ldexp(1.0, 1 - p_bits);
	// Both points' moves across, in device units (2 / size a pixel),
	// taken to the eye's units by the projection's scale.
	const double across_x = 4.0 * p_snap / p_width / std::fabs(c[0][0]), across_y = 4.0 * p_snap / p_height / std::fabs(c[1][1]);
	// A point of a fragment lies within the viewport, up to its move.
	const double device_x = 1 + 2.0 * p_snap / p_width, device_y = 1 + 2.0 * p_snap / p_height;
	double along, apart_x, apart_y;
	if (c[2][3] == -1 && c[3][3] == 0 && c[3][0] == 0 && c[3][1] == 0) {
		// The stored depth is 0.5 (c32 / d - c22) + 0.5 at a depth d: two
		// depths whose stored ones are within depth_step lie within
		// depth_step d^2 / (0.5 |c32|). Across, a point's place in the
		// eye is its device place times d / c00.
		if (!(p_depth > 0) || !(c[3][2] != 0))
			return -1;
		along = depth_step * double(p_depth) * double(p_depth) / (0.5 * std::fabs(c[3][2]));
		apart_x = across_x * p_depth + device_x * along / std::fabs(c[0][0]);
		apart_y = across_y * p_depth + device_y * along / std::fabs(c[1][1]);
	} else if (c[2][3] == 0 && c[3][3] == 1) {
		if (!(c[2][2] != 0))
			return -1;
		along = depth_step / (0.5 * std::fabs(c[2][2]));
		apart_x = across_x;
		apart_y = across_y;
	} else {
		return -1;
	}
	const double reach = std::sqrt(along * along + apart_x * apart_x + apart_y * apart_y);
	return std::isfinite(reach) ? float(reach) : -1;
}

} // namespace

// The least distance apart of any two instances' boxes (p_box under each
// instance's matrix), along the axis that parts them most, which is no
// more than their distance: 0 or less where two boxes meet or one is not
// finite. Pairs farther apart along x than the largest box's extent are
// not looked at, so the answer is at most that extent. Each box is taken
// a little wider than its corners' products give it, for their rounding.
// Kept until the instances or the box change.
float RasterizerGLES2::_multimesh_instance_gap(MultiMesh *p_multimesh, const AABB &p_box) {
	if (p_multimesh->gap_known && p_multimesh->gap_box == p_box)
		return p_multimesh->gap;
	const int n = p_multimesh->elements.size();
	Vector<InstanceBox> boxes;
	float gap = 0;
	if (n > 0 && boxes.resize(n) == OK) {
		const Vector3 centre = p_box.pos + p_box.size * 0.5f, half = p_box.size * 0.5f;
		InstanceBox *b = boxes.ptr();
		float cap = 0;
		bool finite = true;
		for (int i = 0; i < n && finite; i++) {
			const float *m = p_multimesh->elements[i].matrix;
			for (int r = 0; r < 3; r++) {
				const float c = m[r] * centre.x + m[4 + r] * centre.y + m[8 + r] * centre.z + m[12 + r];
				float h = std::fabs(m[r]) * half.x + std::fabs(m[4 + r]) * half.y + std::fabs(m[8 + r]) * half.z;
				h += (std::fabs(c) + h) * std::ldexp(1.0f, -20);
				b[i].lo[r] = c - h;
				b[i].hi[r] = c + h;
				finite = finite && std::isfinite(c) && std::isfinite(h);
				cap = MAX(cap, 2 * h);
			}
		}
		if (finite) {
			SortArray<InstanceBox, InstanceBoxByLowX> sorter;
			sorter.sort(b, n);
			gap = cap;
			for (int i = 0; i < n && gap > 0; i++) {
				for (int j = i + 1; j < n && b[j].lo[0] - b[i].hi[0] < cap; j++) {
					float pair = -1;
					for (int a = 0; a < 3; a++)
						pair = MAX(pair, MAX(b[j].lo[a] - b[i].hi[a], b[i].lo[a] - b[j].hi[a]));
					gap = MIN(gap, pair);
				}
			}
		}
	}
	p_multimesh->gap_known = true;
	p_multimesh->gap_box = p_box;
	p_multimesh->gap = gap;
	return gap;
}

// Whether every instance's box (p_box under the instance's matrix, then
// under p_cull's world transform, as the pass's cull makes it) lies inside
// every plane of p_cull, so that the cull would keep them all. Each level
// of products is taken wider than its terms' rounding can move it (2^-18
// of the sum of the terms' magnitudes), and the planes are asked for room
// of 2^-16 of the distance's terms: a box this answers for is inside by
// far more than the cull's own arithmetic can err. The instances' bound is
// made once they stayed unchanged through a whole frame; until then, false.
bool RasterizerGLES2::_multimesh_all_in_view(MultiMesh *p_multimesh, const AABB &p_box, const InstanceCull &p_cull) {
	const float room = std::ldexp(1.0f, -18);
	if (!p_multimesh->bound_known || !(p_multimesh->bound_box == p_box)) {
		// Not for instances changed since the frame before this one: a
		// multimesh changed every frame pays for no bound.
		if (p_multimesh->changed_frame + 1 >= frame)
			return false;
		const Vector3 centre = p_box.pos + p_box.size * 0.5f, half = p_box.size * 0.5f;
		const int n = p_multimesh->elements.size();
		Vector3 lo, hi;
		bool finite = n > 0 && std::isfinite(centre.x) && std::isfinite(centre.y) && std::isfinite(centre.z) && std::isfinite(half.x) && std::isfinite(half.y) && std::isfinite(half.z);
		for (int i = 0; i < n && finite; i++) {
			const float *m = p_multimesh->elements[i].matrix;
			for (int r = 0; r < 3; r++) {
				const float c = m[r] * centre.x + m[4 + r] * centre.y + m[8 + r] * centre.z + m[12 + r];
				const float terms = std::fabs(m[r] * centre.x) + std::fabs(m[4 + r] * centre.y) + std::fabs(m[8 + r] * centre.z) + std::fabs(m[12 + r]);
				float h = std::fabs(m[r]) * std::fabs(half.x) + std::fabs(m[4 + r]) * std::fabs(half.y) + std::fabs(m[8 + r]) * std::fabs(half.z);
				h += (terms + h) * room;
				finite = finite && std::isfinite(c) && std::isfinite(h);
				lo[r] = i == 0 ? c - h : MIN(lo[r], c - h);
				hi[r] = i == 0 ? c + h : MAX(hi[r], c + h);
			}
		}
		p_multimesh->bound_known = true;
		p_multimesh->bound_box = p_box;
		p_multimesh->bound_finite = finite;
		if (finite) {
			// The centre and half of lo..hi, the half widened for their own
			// rounding.
			p_multimesh->bound_centre = (lo + hi) * 0.5f;
			Vector3 h = (hi - lo) * 0.5f;
			for (int r = 0; r < 3; r++)
				h[r] += (std::fabs(lo[r]) + std::fabs(hi[r])) * room;
			p_multimesh->bound_half = h;
		}
	}
	if (!p_multimesh->bound_finite)
		return false;
	const Vector3 &c = p_multimesh->bound_centre, &h = p_multimesh->bound_half;
	const Matrix3 &b = p_cull.world.basis;
	const Vector3 &o = p_cull.world.origin;
	Vector3 wc, wh;
	for (int r = 0; r < 3; r++) {
		wc[r] = b[r][0] * c.x + b[r][1] * c.y + b[r][2] * c.z + o[r];
		const float terms = std::fabs(b[r][0] * c.x) + std::fabs(b[r][1] * c.y) + std::fabs(b[r][2] * c.z) + std::fabs(o[r]);
		wh[r] = std::fabs(b[r][0]) * h.x + std::fabs(b[r][1]) * h.y + std::fabs(b[r][2]) * h.z;
		wh[r] += (terms + wh[r]) * room;
		if (!std::isfinite(wc[r]) || !std::isfinite(wh[r]))
			return false;
	}
	for (int k = 0; k < p_cull.plane_count; k++) {
		const Plane &p = p_cull.planes[k];
		// The box's corner farthest along the plane's outward normal.
		const float reach = std::fabs(p.normal.x) * wh.x + std::fabs(p.normal.y) * wh.y + std::fabs(p.normal.z) * wh.z;
		const float along = p.normal.x * wc.x + p.normal.y * wc.y + p.normal.z * wc.z;
		const float terms = std::fabs(p.normal.x * wc.x) + std::fabs(p.normal.y * wc.y) + std::fabs(p.normal.z * wc.z) + reach + std::fabs(p.d);
		if (!(along + reach - p.d < -terms * std::ldexp(1.0f, -16)))
			return false;
	}
	return true;
}

// Puts the instances to draw, r_order (their indices, p_drawn of them),
// nearest first in the pass's view, where instance_order allows it; true
// where it did. Within an instance the triangles keep their order. Where
// the pass writes colour (instance_order.apart), the order decides which
// of two fragments of equal stored depth at a pixel stays, so the
// instances are reordered only where no two of them can give such a pair:
// their boxes lie farther apart in the eye than depth_tie_reach allows two
// points to for fragments of one pixel and depth, as deep as the deepest
// instance reaches. The instances' gap is worked out once they stay
// unchanged for a frame (a multimesh changed every frame keeps its order).
bool RasterizerGLES2::_multimesh_nearest_first(MultiMesh *p_multimesh, const Surface *p_surface, int *r_order, int p_drawn) {
	if (p_drawn < 2)
		return false;
	const InstanceOrder &o = instance_order;
	if (o.apart && !p_multimesh->gap_known && p_multimesh->changed_frame >= frame)
		return false;
	if (instance_depth_scratch_size < p_drawn) {
		void *grown = memrealloc(instance_depth_scratch, sizeof(InstanceDepth) * (size_t)p_drawn);
		CHECK_NULL_V(grown, false);
		instance_depth_scratch = grown;
		instance_depth_scratch_size = p_drawn;
	}
	InstanceDepth *keys = static_cast<InstanceDepth *>(instance_depth_scratch);
	const AABB &box = p_surface->aabb;
	const Vector3 centre = box.pos + box.size * 0.5f, half = box.size * 0.5f;
	// The eye's depth is minus its z: the view's third row.
	const Vector3 z_row = o.view.basis.rows[2];
	const float z_origin = o.view.origin.z;
	float deepest = -INFINITY;
	for (int k = 0; k < p_drawn; k++) {
		const float *m = p_multimesh->elements[r_order[k]].matrix;
		const Vector3 x(m[0], m[1], m[2]), y(m[4], m[5], m[6]), z(m[8], m[9], m[10]), t(m[12], m[13], m[14]);
		const float zx = z_row.dot(x), zy = z_row.dot(y), zz = z_row.dot(z);
		const float depth = -(zx * centre.x + zy * centre.y + zz * centre.z + z_row.dot(t) + z_origin);
		const float reach = std::fabs(zx) * half.x + std::fabs(zy) * half.y + std::fabs(zz) * half.z;
		keys[k].depth = depth;
		keys[k].index = r_order[k];
		deepest = MAX(deepest, depth + reach);
	}
	if (o.apart) {
		// Distances in the element's space times the least stretch of the
		// view's basis are no more than those in the eye. That stretch is
		// one over the inverse's greatest, whose square is no more than
		// the largest row sum of |inverse^T inverse| (1 for a rotation),
		// taken a little larger for its rounding.
		const Matrix3 &v = o.view.basis;
		const real_t det = v.determinant();
		if (!(std::fabs(det) > 0) || !std::isfinite(det))
			return false;
		const Matrix3 inv = v.inverse();
		real_t norm = 0;
		for (int r = 0; r < 3; r++) {
			real_t sum = 0;
			for (int c = 0; c < 3; c++)
				sum += std::fabs(inv.rows[0][r] * inv.rows[0][c] + inv.rows[1][r] * inv.rows[1][c] + inv.rows[2][r] * inv.rows[2][c]);
			norm = MAX(norm, sum);
		}
		norm *= 1 + std::ldexp(1.0f, -16);
		const float gap = _multimesh_instance_gap(p_multimesh, box);
		// The snap, no finer than 1/256 of a pixel, twice over and a few
		// units in the last place of the viewport's size.
		const float snap = 2 * std::ldexp(1.0f, -MIN(MAX(particle_subpixel_bits, 0), 8)) + std::ldexp(float(MAX(o.width, o.height)), -20);
		const float tie = depth_tie_reach(o.projection, o.width, o.height, o.depth_bits, snap, deepest * (1 + std::ldexp(1.0f, -16)));
		if (!(tie >= 0) || !(norm > 0) || !(gap / std::sqrt(norm) > tie))
			return false;
	}
	for (int k = 0; k < p_drawn; k++) {
		if (!std::isfinite(keys[k].depth))
			return false;
	}
	SortArray<InstanceDepth, InstanceDepthNearestFirst> sorter;
	sorter.sort(keys, p_drawn);
	for (int k = 0; k < p_drawn; k++)
		r_order[k] = keys[k].index;
	return true;
}

/* IMMEDIATE API */

RID RasterizerGLES2::immediate_create() {
	return immediate_owner.make_rid(memnew(Immediate));
}

void RasterizerGLES2::immediate_begin(RID p_immediate, VisualServer::PrimitiveType p_primitive, RID p_texture) {
	Immediate *im = immediate_owner.get(p_immediate);
	CHECK_COND(!im);
	CHECK_COND(im->building);
	// The draw maps the primitive through a table.
	CHECK_INDEX(p_primitive, VisualServer::PRIMITIVE_MAX);
	Immediate::Chunk ic;
	ic.texture = p_texture;
	ic.primitive = p_primitive;
	im->chunks.push_back(ic);
	im->mask = 0;
	im->building = true;
}

// An attribute first given after some vertices of the chunk gives those
// vertices a neutral value, so every array of a chunk that has one is as
// long as the vertex array and the draw can bind it whole.
template <class T>
static void _backfill(Vector<T> &r_array, int p_vertices, const T &p_value) {
	const int old = r_array.size();
	if (old >= p_vertices || r_array.resize(p_vertices) != OK)
		return;
	T *w = r_array.ptr();
	for (int i = old; i < p_vertices; i++)
		w[i] = p_value;
}

void RasterizerGLES2::immediate_vertex(RID p_immediate, const Vector3 &p_vertex) {
	Immediate *im = immediate_owner.get(p_immediate);
	CHECK_COND(!im);
	CHECK_COND(!im->building);

	Immediate::Chunk *c = &im->chunks.back()->get();
	if (c->vertices.empty() && im->chunks.size() == 1) {
		im->aabb.pos = p_vertex;
		im->aabb.size = Vector3();
	} else {
		im->aabb.expand_to(p_vertex);
	}

	if (im->mask & VisualServer::ARRAY_FORMAT_NORMAL)
		c->normals.push_back(chunk_normal);
	if (im->mask & VisualServer::ARRAY_FORMAT_TANGENT)
		c->tangents.push_back(chunk_tangent);
	if (im->mask & VisualServer::ARRAY_FORMAT_COLOR)
		c->colors.push_back(chunk_color);
	if (im->mask & VisualServer::ARRAY_FORMAT_TEX_UV)
		c->uvs.push_back(chunk_uv);
	if (im->mask & VisualServer::ARRAY_FORMAT_TEX_UV2)
		c->uvs2.push_back(chunk_uv2);
	im->mask |= VisualServer::ARRAY_FORMAT_VERTEX;
	c->vertices.push_back(p_vertex);
}

void RasterizerGLES2::immediate_normal(RID p_immediate, const Vector3 &p_normal) {
	Immediate *im = immediate_owner.get(p_immediate);
	CHECK_COND(!im);
	CHECK_COND(!im->building);
	if (!(im->mask & VisualServer::ARRAY_FORMAT_NORMAL)) {
		Immediate::Chunk &c = im->chunks.back()->get();
		_backfill(c.normals, c.vertices.size(), Vector3(0, 0, 1));
	}
	im->mask |= VisualServer::ARRAY_FORMAT_NORMAL;
	chunk_normal = p_normal;
}

void RasterizerGLES2::immediate_tangent(RID p_immediate, const Plane &p_tangent) {
	Immediate *im = immediate_owner.get(p_immediate);
	CHECK_COND(!im);
	CHECK_COND(!im->building);
	if (!(im->mask & VisualServer::ARRAY_FORMAT_TANGENT)) {
		Immediate::Chunk &c = im->chunks.back()->get();
		_backfill(c.tangents, c.vertices.size(), Plane(1, 0, 0, 1));
	}
	im->mask |= VisualServer::ARRAY_FORMAT_TANGENT;
	chunk_tangent = p_tangent;
}

void RasterizerGLES2::immediate_color(RID p_immediate, const Color &p_color) {
	Immediate *im = immediate_owner.get(p_immediate);
	CHECK_COND(!im);
	CHECK_COND(!im->building);
	if (!(im->mask & VisualServer::ARRAY_FORMAT_COLOR)) {
		Immediate::Chunk &c = im->chunks.back()->get();
		_backfill(c.colors, c.vertices.size(), Color(1, 1, 1, 1));
	}
	im->mask |= VisualServer::ARRAY_FORMAT_COLOR;
	chunk_color = p_color;
}

void RasterizerGLES2::immediate_uv(RID p_immediate, const Vector2 &p_uv) {
	Immediate *im = immediate_owner.get(p_immediate);
	CHECK_COND(!im);
	CHECK_COND(!im->building);
	if (!(im->mask & VisualServer::ARRAY_FORMAT_TEX_UV)) {
		Immediate::Chunk &c = im->chunks.back()->get();
		_backfill(c.uvs, c.vertices.size(), Vector2());
	}
	im->mask |= VisualServer::ARRAY_FORMAT_TEX_UV;
	chunk_uv = p_uv;
}

void RasterizerGLES2::immediate_uv2(RID p_immediate, const Vector2 &p_uv2) {
	Immediate *im = immediate_owner.get(p_immediate);
	CHECK_COND(!im);
	CHECK_COND(!im->building);
	if (!(im->mask & VisualServer::ARRAY_FORMAT_TEX_UV2)) {
		Immediate::Chunk &c = im->chunks.back()->get();
		_backfill(c.uvs2, c.vertices.size(), Vector2());
	}
	im->mask |= VisualServer::ARRAY_FORMAT_TEX_UV2;
	chunk_uv2 = p_uv2;
}

void RasterizerGLES2::immediate_end(RID p_immediate) {
	Immediate *im = immediate_owner.get(p_immediate);
	CHECK_COND(!im);
	CHECK_COND(!im->building);
	im->building = false;
}

void RasterizerGLES2::immediate_clear(RID p_immediate) {
	Immediate *im = immediate_owner.get(p_immediate);
	CHECK_COND(!im);
	CHECK_COND(im->building);
	im->chunks.clear();
}

AABB RasterizerGLES2::immediate_get_aabb(RID p_immediate) {
	Immediate *im = immediate_owner.get(p_immediate);
	CHECK_COND_V(!im, AABB());
	return im->aabb;
}

void RasterizerGLES2::immediate_set_material(RID p_immediate, RID p_material) {
	Immediate *im = immediate_owner.get(p_immediate);
	CHECK_COND(!im);
	im->material = p_material;
}

RID RasterizerGLES2::immediate_get_material(RID p_immediate) {
	Immediate *im = immediate_owner.get(p_immediate);
	CHECK_COND_V(!im, RID());
	return im->material;
}
