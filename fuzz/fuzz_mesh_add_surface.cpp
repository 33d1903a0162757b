// Array sets generated from the input and added as a mesh surface: each of
// the nine entries nil, of its own type or a wrong one, of the right length
// or off by some; values that are NaN, infinite, huge or tiny; indices in
// and out of range; bone indices past 255 and negative; blend shapes that
// match the main set or not; meshes with and without morph targets, so both
// GL-buffer and client-memory surfaces are made. Then one frame: the mesh
// box with and without a skeleton, software skinning of the surface, the
// mesh added to a scene with the skeleton, and the surface removed.
// Oracles: no crash or overrun (ASan); GL reports no error; a model of the
// checks predicts whether the surface is added; an added surface has every
// array packed, indices below its vertex count (read back from the buffer
// it was given), and its kept arrays are the ones passed.

#include "fuzz/fuzz_gl_setup.h"

#include <cmath>
#include <vector>

typedef VisualServer VS;

static void fail(const char *p_what) {
	fprintf(stderr, "mesh_add_surface: %s\n", p_what);
	abort();
}

static float number(FuzzReader &in) {
	const uint8_t k = in.u8();
	switch (k & 7) {
		case 0:
			return NAN;
		case 1:
			return (k & 8) ? INFINITY : -INFINITY;
		case 2:
			return (k & 8) ? 1e30f : 70000.0f;
		case 3:
			return in.f32();
		default:
			return ((int)in.u8() - 128) / 32.0f;
	}
}

// The entry for array type p_type, and whether it fits a surface of
// p_len vertices (nil fits).
static Variant make_entry(FuzzReader &in, int p_type, int p_len, bool &r_fits) {
	const uint8_t shape = in.u8();
	int kind = shape & 3; // 0 nil, 1 own type, 2 wrong type, 3 own type, length changed
	if (p_type == VS::ARRAY_VERTEX && kind == 3)
		kind = 1; // the positions set the vertex count
	int per_vertex = 1;
	if (p_type == VS::ARRAY_TANGENT || p_type == VS::ARRAY_BONES || p_type == VS::ARRAY_WEIGHTS)
		per_vertex = 4;
	int len = p_len * per_vertex;
	if (p_type == VS::ARRAY_INDEX)
		len = 1 + (shape >> 2) % 12;
	if (kind == 3)
		len = MAX(0, len + (int)((shape >> 2) & 7) - 4);
	if (p_type == VS::ARRAY_INDEX)
		r_fits = kind != 2 && (kind == 0 || len > 0);
	else
		r_fits = kind != 2 && (kind != 3 || len == p_len * per_vertex);
	if (kind == 0)
		return Variant();
	if (kind == 2) {
		r_fits = false;
		if (p_type == VS::ARRAY_VERTEX || p_type == VS::ARRAY_NORMAL || p_type == VS::ARRAY_TEX_UV || p_type == VS::ARRAY_TEX_UV2) {
			DVector<Color> c;
			c.resize(len);
			return c;
		}
		DVector<Vector3> v;
		v.resize(len);
		return v;
	}
	switch (p_type) {
		case VS::ARRAY_VERTEX:
		case VS::ARRAY_NORMAL: {
			DVector<Vector3> v;
			for (int i = 0; i < len; i++)
				v.push_back(Vector3(number(in), number(in), number(in)));
			return v;
		}
		case VS::ARRAY_COLOR: {
			DVector<Color> v;
			for (int i = 0; i < len; i++)
				v.push_back(Color(number(in), number(in), number(in), number(in)));
			return v;
		}
		case VS::ARRAY_TEX_UV:
		case VS::ARRAY_TEX_UV2: {
			if (shape & 0x80) {
				DVector<Vector3> v;
				for (int i = 0; i < len; i++)
					v.push_back(Vector3(number(in), number(in), number(in)));
				return v;
			}
			DVector<Vector2> v;
			for (int i = 0; i < len; i++)
				v.push_back(Vector2(number(in), number(in)));
			return v;
		}
		case VS::ARRAY_BONES: {
			DVector<real_t> v;
			for (int i = 0; i < len; i++) {
				const uint8_t b = in.u8();
				v.push_back(b < 200 ? (real_t)(b % 8) : (b < 250 ? (real_t)(b * 300 - 65536) : number(in)));
			}
			return v;
		}
		case VS::ARRAY_TANGENT:
		case VS::ARRAY_WEIGHTS: {
			DVector<real_t> v;
			for (int i = 0; i < len; i++) {
				const uint8_t w = in.u8();
				v.push_back(w < 64 ? 0 : (w < 240 ? w / 255.0f : number(in)));
			}
			return v;
		}
		default: { // ARRAY_INDEX
			DVector<int> v;
			for (int i = 0; i < len; i++) {
				const uint8_t x = in.u8();
				v.push_back(x < 240 ? (int)(x % MAX(p_len, 1)) : (x < 248 ? p_len + (x & 3) : -(int)(x & 7) - 1));
			}
			return v;
		}
	}
}

// Whether packing accepts the entries beyond type and length: indices in
// range, and every bone named with a non-zero weight has a box.
static bool values_fit(const Array &p_arrays, int p_len, bool p_in_memory) {
	if (p_arrays[VS::ARRAY_INDEX].get_type() == Variant::INT_ARRAY) {
		DVector<int> idx = p_arrays[VS::ARRAY_INDEX];
		if (idx.size() == 0)
			return false;
		for (int i = 0; i < idx.size(); i++) {
			if (idx[i] < 0 || idx[i] >= p_len)
				return false;
		}
	}
	if (p_arrays[VS::ARRAY_BONES].get_type() != Variant::NIL) {
		DVector<int> bones = p_arrays[VS::ARRAY_BONES];
		DVector<real_t> weights = p_arrays[VS::ARRAY_WEIGHTS];
		if (weights.size() != bones.size())
			return true; // no bone boxes
		int max_bone = 0;
		for (int i = 0; i < bones.size(); i++)
			max_bone = MAX(max_bone, p_in_memory ? (int)(uint16_t)(bones[i] & 0xFFFF) : CLAMP(bones[i], 0, 255));
		for (int i = 0; i < bones.size(); i++) {
			if (weights[i] != 0 && (bones[i] < 0 || bones[i] > max_bone))
				return false;
		}
	}
	return true;
}

static RID skeleton;

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
	RasterizerGLES2 *r = fuzz_gl_setup();
	skeleton = r->skeleton_create();
	r->skeleton_resize(skeleton, 300);
	for (int i = 0; i < 300; i++)
		r->skeleton_bone_set_transform(skeleton, i, Transform(Matrix3(Vector3(0, 1, 0), i * 0.1), Vector3(i, 0, 1)));
	return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *p_data, size_t p_size) {
	RasterizerGLES2 *r = fuzz_gl_setup();
	FuzzReader in(p_data, p_size);
	const int morph_targets = in.u8() % 3;
	const int primitive = in.u8() % 8;
	const int len = in.u8() % 40;

	Array arrays;
	arrays.resize(VS::ARRAY_MAX);
	bool fits = primitive < VS::PRIMITIVE_MAX;
	uint32_t format = 0;
	for (int i = 0; i < VS::ARRAY_MAX; i++) {
		bool entry_fits = true;
		arrays[i] = make_entry(in, i, len, entry_fits);
		fits = fits && entry_fits;
		if (arrays[i].get_type() != Variant::NIL)
			format |= 1 << i;
	}
	if (!(format & VS::ARRAY_FORMAT_VERTEX) || len == 0)
		fits = false;

	Array shapes;
	const int shape_count = (in.u8() & 0x80) ? morph_targets + 1 : morph_targets;
	for (int s = 0; s < shape_count; s++) {
		Array shape;
		shape.resize(VS::ARRAY_MAX);
		const uint8_t drop = in.u8();
		for (int i = 0; i < VS::ARRAY_TEX_UV2 + 1; i++) {
			if (!(format & (1 << i)) || (drop & 0xC0) == 0xC0)
				continue;
			bool entry_fits = true;
			shape[i] = make_entry(in, i, len, entry_fits);
			fits = fits && entry_fits && shape[i].get_type() != Variant::NIL;
		}
		if ((drop & 0xC0) == 0xC0 && (format & 0x3F))
			fits = false;
		shapes.push_back(shape);
	}
	if (shape_count != morph_targets)
		fits = false;
	const bool in_memory = (format & VS::ARRAY_FORMAT_WEIGHTS) || morph_targets;
	if (fits)
		fits = values_fit(arrays, len, in_memory);

	RID mesh = r->mesh_create();
	r->mesh_set_morph_target_count(mesh, morph_targets);
	r->mesh_add_surface(mesh, (VS::PrimitiveType)primitive, arrays, shapes, false);
	const int count = r->mesh_get_surface_count(mesh);
	if (count != (fits ? 1 : 0))
		fail(fits ? "a fitting surface was refused" : "a bad surface was added");

	if (count == 1) {
		const RasterizerGLES2::Surface *s = r->get_mesh(mesh)->surfaces[0];
		if (s->configured_format != s->format || s->array_len != len)
			fail("surface not fully packed");
		DVector<Vector3> kept = r->mesh_get_surface_arrays(mesh, 0)[VS::ARRAY_VERTEX], given = arrays[VS::ARRAY_VERTEX];
		if (kept.read().ptr() != given.read().ptr())
			fail("kept arrays are not the ones given");
		if (s->index_array_len) {
			const int isz = s->array[VS::ARRAY_INDEX].size;
			std::vector<uint8_t> idx((size_t)s->index_array_len * isz);
			if (s->index_id) {
				glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, s->index_id);
				glGetBufferSubData(GL_ELEMENT_ARRAY_BUFFER, 0, idx.size(), idx.data());
				glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
			} else {
				memcpy(idx.data(), s->index_array_local, idx.size());
			}
			for (int i = 0; i < s->index_array_len; i++) {
				uint32_t v = 0;
				memcpy(&v, &idx[i * isz], isz);
				if ((int64_t)v >= len)
					fail("stored index past the vertices");
			}
		}
		// One frame's worth of use.
		r->begin_frame();
		r->mesh_get_aabb(mesh, RID());
		r->mesh_get_aabb(mesh, skeleton);
		int stride = 0;
		r->_skin_surface(s, r->get_skeleton(skeleton), false, stride);
		// Into a scene with the skeleton; the scene draws what it can.
		Rasterizer::InstanceData instance;
		instance.skeleton = skeleton;
		CameraMatrix projection;
		projection.set_perspective(60, 1, 0.1, 100);
		r->set_camera(Transform(Matrix3(), Vector3(0, 0, 5)), projection, false);
		r->begin_scene(RID(), RID(), VS::SCENARIO_DEBUG_DISABLED);
		r->add_mesh(mesh, &instance);
		r->end_scene();
		r->mesh_remove_surface(mesh, 0);
	}
	r->free(mesh);
	if (fuzz_gl_error_count())
		fail("GL reported an error");
	return 0;
}
