// Geometry storage of the GLES2 renderer: mesh surfaces packed into GL
// buffers or client memory, skeletons and software skinning, multimeshes,
// immediate geometry and particles.
//
// Surfaces that stay in client memory (weights present, or morph targets)
// and every other record make no GL call, so most cases run without a
// display; static surfaces go to GL buffers and are read back from a real
// context on a private Xvfb display.

#include <GL/glew.h>
#include <GL/glx.h>
#include <X11/Xlib.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "core/sanitizer_build.h"
#include "drivers/gles2/rasterizer_gles2.h"
#include "tests/support/core_test_support.h"
#include "tests/support/image_golden.h"
#include "tests/support/machine_requirements.h"
#include "tests/support/object_test_support.h"
#include "tests/support/x11_test_display.h"

#if defined(ORVANE_ASAN)
#include <sanitizer/lsan_interface.h>
#endif

namespace {

typedef VisualServer VS;
typedef RasterizerGLES2::Surface Surface;

DVector<Vector3> v3(std::initializer_list<Vector3> p_list) {
	DVector<Vector3> d;
	for (const Vector3 &v : p_list)
		d.push_back(v);
	return d;
}

template <class T>
DVector<T> dv(std::initializer_list<T> p_list) {
	DVector<T> d;
	for (const T &v : p_list)
		d.push_back(v);
	return d;
}

// An array set of nine entries, all nil but the positions of a triangle.
Array triangle_arrays() {
	Array a;
	a.resize(VS::ARRAY_MAX);
	a[VS::ARRAY_VERTEX] = v3({ Vector3(0, 0, 0), Vector3(1, 0, 0), Vector3(0, 2, 3) });
	return a;
}

DVector<real_t> weights_of(std::initializer_list<real_t> p_list) {
	return dv<real_t>(p_list);
}

template <class T>
T read_at(const uint8_t *p_base, size_t p_ofs) {
	T v;
	memcpy(&v, p_base + p_ofs, sizeof(T));
	return v;
}

class GeometryStorageTest : public ::testing::Test {
public:
	RasterizerGLES2 *rasterizer = nullptr;
	void SetUp() override {
		object_test_setup();
		rasterizer = memnew(RasterizerGLES2(false, true, true, false));
	}
	void TearDown() override { memdelete(rasterizer); }

	// A mesh with one surface added from p_arrays; the surface or null.
	const Surface *add(RID p_mesh, const Array &p_arrays, VS::PrimitiveType p_primitive = VS::PRIMITIVE_TRIANGLES, const Array &p_shapes = Array()) {
		rasterizer->mesh_add_surface(p_mesh, p_primitive, p_arrays, p_shapes, false);
		const RasterizerGLES2::Mesh *mesh = rasterizer->get_mesh(p_mesh);
		return mesh && mesh->surfaces.size() ? mesh->surfaces[mesh->surfaces.size() - 1] : nullptr;
	}

	// A surface of p_n vertices in a row, vertex i at (i, 0, 0) facing +z,
	// each weighted wholly to bone 0; the surface or null.
	const Surface *one_bone_row(RID p_mesh, int p_n) {
		DVector<Vector3> pos, nrm;
		DVector<real_t> bones, weights;
		pos.resize(p_n);
		nrm.resize(p_n);
		bones.resize(p_n * 4);
		weights.resize(p_n * 4);
		{
			DVector<Vector3>::Write p = pos.write(), nn = nrm.write();
			DVector<real_t>::Write b = bones.write(), w = weights.write();
			for (int i = 0; i < p_n; i++) {
				p[i] = Vector3(i, 0, 0);
				nn[i] = Vector3(0, 0, 1);
				for (int k = 0; k < 4; k++) {
					b[i * 4 + k] = 0;
					w[i * 4 + k] = k == 0 ? 1 : 0;
				}
			}
		}
		Array a;
		a.resize(VS::ARRAY_MAX);
		a[VS::ARRAY_VERTEX] = pos;
		a[VS::ARRAY_NORMAL] = nrm;
		a[VS::ARRAY_BONES] = bones;
		a[VS::ARRAY_WEIGHTS] = weights;
		return add(p_mesh, a);
	}
};

// Client memory: a skinned triangle keeps float attributes, bones and
// weights last and not bound.
TEST_F(GeometryStorageTest, SkinnedSurfaceKeepsFloatsInMemory) {
	RID mesh = rasterizer->mesh_create();
	Array a = triangle_arrays();
	a[VS::ARRAY_NORMAL] = v3({ Vector3(0, 0, 1), Vector3(0, 0, -1), Vector3(1.5, -1.2, 0) });
	a[VS::ARRAY_COLOR] = dv<Color>({ Color(1, 0.5, 0, 1), Color(2, -1, 0, 1), Color(0, 0, 0, 1) });
	a[VS::ARRAY_TEX_UV] = dv<Vector2>({ Vector2(0.25, 0.5), Vector2(1, 0), Vector2(0, 1) });
	a[VS::ARRAY_BONES] = weights_of({ 0, 1, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0 });
	a[VS::ARRAY_WEIGHTS] = weights_of({ 0.5, 0.5, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0 });
	a[VS::ARRAY_INDEX] = dv<int>({ 2, 1, 0 });
	const Surface *s = add(mesh, a);
	ASSERT_NE(s, nullptr);
	EXPECT_EQ(s->vertex_id, 0u);
	ASSERT_NE(s->array_local, nullptr);
	EXPECT_EQ(s->format, s->configured_format);

	// position 12, normal 12, colour 4, UV 8, bones 8, weights 16
	const int ofs[] = { 0, 12, 0, 24, 28, 0, 36, 44 };
	for (int i = 0; i < 8; i++) {
		if (s->format & (1 << i)) {
			EXPECT_EQ(s->array[i].ofs, (uint32_t)ofs[i]) << "array " << i;
		}
	}
	EXPECT_EQ(s->stride, 60);
	EXPECT_EQ(s->morph_stride, 36);
	EXPECT_EQ(s->array[VS::ARRAY_VERTEX].datatype, (uint32_t)GL_FLOAT);
	EXPECT_EQ(s->array[VS::ARRAY_BONES].datatype, (uint32_t)GL_UNSIGNED_SHORT);
	EXPECT_FALSE(s->array[VS::ARRAY_BONES].bind);
	EXPECT_FALSE(s->array[VS::ARRAY_WEIGHTS].bind);
	EXPECT_TRUE(s->array[VS::ARRAY_COLOR].normalize);

	const uint8_t *v = s->array_local;
	EXPECT_EQ(read_at<float>(v, 60 * 2 + 4), 2.0f);
	EXPECT_EQ(read_at<float>(v, 60 * 2 + 12), 1.5f) << "floats are not clamped";
	const uint8_t c0[4] = { 255, 127, 0, 255 }, c1[4] = { 255, 0, 0, 255 };
	EXPECT_EQ(memcmp(v + 24, c0, 4), 0);
	EXPECT_EQ(memcmp(v + 60 + 24, c1, 4), 0);
	EXPECT_EQ(read_at<float>(v, 28), 0.25f);
	EXPECT_EQ(read_at<uint16_t>(v, 36 + 2), 1);
	EXPECT_EQ(read_at<float>(v, 44 + 4), 0.5f);
	EXPECT_EQ(s->max_bone, 2);
	EXPECT_EQ(s->array[VS::ARRAY_INDEX].size, 2u);
	EXPECT_EQ(read_at<uint16_t>(s->index_array_local, 0), 2);
	EXPECT_FALSE(s->has_alpha);

	// Bone boxes: bone 0 weighs on vertex 0 only; bone 1 on 0 and 1.
	ASSERT_EQ(s->bone_aabb.size(), 3);
	EXPECT_TRUE(s->bone_used[0] && s->bone_used[1] && s->bone_used[2]);
	EXPECT_EQ(s->bone_aabb[1].size, Vector3(1, 0, 0));
	EXPECT_EQ(s->bone_aabb[2].pos, Vector3(0, 2, 3));
	EXPECT_EQ(s->aabb, AABB(Vector3(0, 0, 0), Vector3(1, 2, 3)));

	// The kept array set is the one given.
	EXPECT_EQ(rasterizer->mesh_get_surface_arrays(mesh, 0).size(), VS::ARRAY_MAX);
	EXPECT_EQ(DVector<int>(rasterizer->mesh_get_surface_arrays(mesh, 0)[VS::ARRAY_INDEX]).size(), 3);
	EXPECT_EQ(rasterizer->mesh_surface_get_format(mesh, 0), s->format);
	EXPECT_EQ(rasterizer->mesh_surface_get_array_len(mesh, 0), 3);
	EXPECT_EQ(rasterizer->mesh_surface_get_array_index_len(mesh, 0), 3);
	EXPECT_EQ(rasterizer->mesh_surface_get_primitive_type(mesh, 0), VS::PRIMITIVE_TRIANGLES);
	rasterizer->free(mesh);
	EXPECT_FALSE(rasterizer->is_mesh(mesh));
}

TEST_F(GeometryStorageTest, AlphaAndWeightThresholds) {
	struct Case {
		float alpha;
		bool has_alpha;
	} cases[] = { { 0.979f, true }, { 0.98f, false }, { 1.0f, false } };
	for (const Case &c : cases) {
		RID mesh = rasterizer->mesh_create();
		rasterizer->mesh_set_morph_target_count(mesh, 0);
		Array a = triangle_arrays();
		a[VS::ARRAY_COLOR] = dv<Color>({ Color(1, 1, 1, 1), Color(1, 1, 1, c.alpha), Color(1, 1, 1, 1) });
		a[VS::ARRAY_BONES] = weights_of({ 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0 });
		a[VS::ARRAY_WEIGHTS] = weights_of({ 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0 });
		const Surface *s = add(mesh, a);
		ASSERT_NE(s, nullptr);
		EXPECT_EQ(s->has_alpha, c.has_alpha) << c.alpha;
		rasterizer->free(mesh);
	}
}

// Each refused array set leaves the mesh without a surface.
TEST_F(GeometryStorageTest, BadSurfacesAreRefused) {
	struct Case {
		const char *name;
		std::function<void(Array &)> edit;
		int primitive;
		const char *message; // last report, or null
	};
	const Case cases[] = {
		{ "primitive", [](Array &) {}, 7, "Index p_primitive out of size (VisualServer::PRIMITIVE_MAX)." },
		{ "no vertices", [](Array &a) { a[VS::ARRAY_VERTEX] = Variant(); }, 4, "Condition ' (format&VisualServer::ARRAY_FORMAT_VERTEX)==0 ' is true." },
		{ "empty vertices", [](Array &a) { a[VS::ARRAY_VERTEX] = DVector<Vector3>(); }, 4, "Condition ' array_len==0 ' is true." },
		{ "vertex type", [](Array &a) { a[VS::ARRAY_VERTEX] = dv<Vector2>({ Vector2(), Vector2(), Vector2() }); }, 4, nullptr },
		{ "normal length", [](Array &a) { a[VS::ARRAY_NORMAL] = v3({ Vector3() }); }, 4, nullptr },
		{ "tangent length", [](Array &a) { a[VS::ARRAY_TANGENT] = weights_of({ 1, 0, 0, 1 }); }, 4, nullptr },
		{ "colour type", [](Array &a) { a[VS::ARRAY_COLOR] = v3({ Vector3(), Vector3(), Vector3() }); }, 4, nullptr },
		{ "uv type", [](Array &a) { a[VS::ARRAY_TEX_UV] = weights_of({ 1, 2, 3 }); }, 4, nullptr },
		{ "bones length", [](Array &a) { a[VS::ARRAY_BONES] = weights_of({ 0, 0, 0, 0 }); }, 4, nullptr },
		{ "weights type", [](Array &a) { a[VS::ARRAY_WEIGHTS] = dv<int>({ 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0 }); }, 4, nullptr },
		{ "index type", [](Array &a) { a[VS::ARRAY_INDEX] = weights_of({ 0, 1, 2 }); }, 4, nullptr },
		{ "empty index", [](Array &a) { a[VS::ARRAY_INDEX] = DVector<int>(); }, 4, nullptr },
		{ "index past the vertices", [](Array &a) { a[VS::ARRAY_INDEX] = dv<int>({ 0, 1, 3 }); }, 4, nullptr },
		{ "negative index", [](Array &a) { a[VS::ARRAY_INDEX] = dv<int>({ 0, -1, 2 }); }, 4, nullptr },
		{ "bone outside the boxes", [](Array &a) {
			 a[VS::ARRAY_BONES] = weights_of({ 0, 0, 0, 0, -1, 0, 0, 0, 0, 0, 0, 0 });
			 a[VS::ARRAY_WEIGHTS] = weights_of({ 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0 }); },
		  4, nullptr },
	};
	for (const Case &c : cases) {
		RID mesh = rasterizer->mesh_create();
		Array a = triangle_arrays();
		c.edit(a);
		ErrorCapture errors;
		rasterizer->mesh_add_surface(mesh, (VS::PrimitiveType)c.primitive, a, Array(), false);
		EXPECT_EQ(rasterizer->mesh_get_surface_count(mesh), 0) << c.name;
		ASSERT_GT(errors.count(), 0u) << c.name;
		if (c.message)
			EXPECT_EQ(errors.texts().back(), c.message) << c.name;
		else
			EXPECT_EQ(errors.texts().back(), "Condition ' err!=OK ' is true: the surface was not added.") << c.name;
		rasterizer->free(mesh);
	}

	RID mesh = rasterizer->mesh_create();
	ErrorCapture errors;
	Array eight;
	eight.resize(8);
	rasterizer->mesh_add_surface(mesh, VS::PRIMITIVE_TRIANGLES, eight, Array(), false);
	EXPECT_EQ(errors.texts().back(), "Condition ' p_arrays.size()!=VisualServer::ARRAY_MAX ' is true.");
	Array a = triangle_arrays();
	a[VS::ARRAY_NORMAL] = v3({ Vector3(), Vector3() });
	rasterizer->mesh_add_surface(mesh, VS::PRIMITIVE_TRIANGLES, a, Array(), false);
	const std::vector<std::string> texts = errors.texts();
	EXPECT_EQ(texts[texts.size() - 2], "Condition ' array.size() != p_surface->array_len ' is true. returned: ERR_INVALID_PARAMETER");
	rasterizer->mesh_add_custom_surface(mesh, Variant());
	EXPECT_EQ(errors.get().back().error, "Method/Function Failed.");
	EXPECT_EQ(errors.get().back().detail, "OpenGL Rasterizer does not support custom surfaces. Running on wrong platform?");
	EXPECT_EQ(rasterizer->mesh_get_surface_count(mesh), 0);
	rasterizer->free(mesh);
}

TEST_F(GeometryStorageTest, MorphTargetsCarryTheVertexToUv2Arrays) {
	RID mesh = rasterizer->mesh_create();
	rasterizer->mesh_set_morph_target_count(mesh, 2);
	rasterizer->mesh_set_morph_target_mode(mesh, VS::MORPH_MODE_RELATIVE);
	Array a = triangle_arrays();
	a[VS::ARRAY_NORMAL] = v3({ Vector3(0, 0, 1), Vector3(0, 0, 1), Vector3(0, 0, 1) });
	a[VS::ARRAY_INDEX] = dv<int>({ 0, 1, 2 });
	Array shape;
	shape.resize(VS::ARRAY_MAX);
	shape[VS::ARRAY_VERTEX] = v3({ Vector3(5, 0, 0), Vector3(6, 0, 0), Vector3(7, 0, 0) });
	shape[VS::ARRAY_NORMAL] = v3({ Vector3(1, 0, 0), Vector3(1, 0, 0), Vector3(1, 0, 0) });
	Array shapes;
	shapes.push_back(shape);
	shapes.push_back(shape);

	{
		ErrorCapture errors;
		Array one;
		one.push_back(shape);
		rasterizer->mesh_add_surface(mesh, VS::PRIMITIVE_TRIANGLES, a, one, false);
		EXPECT_EQ(errors.texts().back(), "Condition ' mesh->morph_target_count!=p_blend_shapes.size() ' is true.");
		Array extra, missing;
		for (int i = 0; i < VS::ARRAY_MAX; i++) {
			extra.push_back(shape[i]);
			missing.push_back(shape[i]);
		}
		extra[VS::ARRAY_COLOR] = dv<Color>({ Color(), Color(), Color() });
		missing[VS::ARRAY_NORMAL] = Variant();
		for (const Array &bad : { extra, missing }) {
			Array two;
			two.push_back(shape);
			two.push_back(bad);
			rasterizer->mesh_add_surface(mesh, VS::PRIMITIVE_TRIANGLES, a, two, false);
			EXPECT_EQ(errors.texts().back(), "Condition ' (bsformat)!=(format&(VisualServer::ARRAY_FORMAT_BONES-1)) ' is true.");
		}
		EXPECT_EQ(rasterizer->mesh_get_surface_count(mesh), 0);
	}

	const Surface *s = add(mesh, a, VS::PRIMITIVE_TRIANGLES, shapes);
	ASSERT_NE(s, nullptr);
	EXPECT_EQ(s->vertex_id, 0u) << "morphed surfaces stay in memory";
	EXPECT_EQ(s->morph_stride, 24);
	EXPECT_EQ(s->morph_format, (uint32_t)(VS::ARRAY_FORMAT_VERTEX | VS::ARRAY_FORMAT_NORMAL));
	ASSERT_NE(s->morph_targets_local, nullptr);
	EXPECT_EQ(s->morph_targets_local[1].configured_format, s->morph_format);
	EXPECT_EQ(read_at<float>(s->morph_targets_local[1].array, 24 * 2), 7.0f);
	EXPECT_EQ(read_at<float>(s->morph_targets_local[1].array, 24 * 2 + 12), 1.0f);
	EXPECT_EQ(rasterizer->mesh_get_surface_morph_arrays(mesh, 0).size(), 2);
	EXPECT_EQ(rasterizer->mesh_get_morph_target_mode(mesh), VS::MORPH_MODE_RELATIVE);

	ErrorCapture errors;
	rasterizer->mesh_set_morph_target_count(mesh, 3);
	EXPECT_EQ(errors.texts().back(), "Condition ' mesh->surfaces.size()!=0 ' is true.");
	EXPECT_EQ(rasterizer->mesh_get_morph_target_count(mesh), 2);
	// Both values the mode's enumeration can hold name a mode; a bad handle
	// is refused by the lookup.
	rasterizer->mesh_set_morph_target_mode(RID(), VS::MORPH_MODE_NORMALIZED);
	EXPECT_EQ(errors.texts().back(), "Condition ' !mesh ' is true.");
	EXPECT_EQ(errors.count(), 3u);
	EXPECT_EQ(rasterizer->mesh_get_morph_target_mode(mesh), VS::MORPH_MODE_RELATIVE);
	rasterizer->free(mesh);
}

TEST_F(GeometryStorageTest, MeshBoxFollowsTheSkeleton) {
	RID mesh = rasterizer->mesh_create();
	Array a = triangle_arrays();
	// Bone 3 is named only with weight 0: it stays unused.
	a[VS::ARRAY_BONES] = weights_of({ 0, 3, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0 });
	a[VS::ARRAY_WEIGHTS] = weights_of({ 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0 });
	const Surface *s = add(mesh, a);
	ASSERT_NE(s, nullptr);
	ASSERT_EQ(s->bone_used.size(), 4);
	EXPECT_FALSE(s->bone_used[3]);
	EXPECT_FALSE(s->bone_used[2]);

	RID sk = rasterizer->skeleton_create();
	rasterizer->skeleton_resize(sk, 4);
	rasterizer->skeleton_bone_set_transform(sk, 1, Transform(Matrix3(), Vector3(10, 0, 0)));
	rasterizer->skeleton_bone_set_transform(sk, 3, Transform(Matrix3(), Vector3(100, 100, 100)));
	EXPECT_EQ(rasterizer->mesh_get_aabb(mesh, RID()), AABB(Vector3(), Vector3(1, 2, 3)));
	// Bone 0: vertex 0 at the origin; bone 1: vertices 1 and 2, moved by 10.
	EXPECT_EQ(rasterizer->mesh_get_aabb(mesh, sk), AABB(Vector3(0, 0, 0), Vector3(11, 2, 3)));
	// A turned and stretched bone: the box holds each corner of the bone's
	// own box moved by it, and no more.
	Matrix3 stretched(Vector3(0.2f, 1, -0.4f).normalized(), 2.2f);
	stretched.scale(Vector3(1, 2, 0.5f));
	const Transform turned(stretched, Vector3(10, -2, 1));
	rasterizer->skeleton_bone_set_transform(sk, 1, turned);
	AABB expected = s->bone_aabb[0];
	for (int k = 0; k < 8; k++)
		expected.expand_to(turned.xform(s->bone_aabb[1].get_endpoint(k)));
	const AABB got = rasterizer->mesh_get_aabb(mesh, sk);
	for (int axis = 0; axis < 3; axis++) {
		EXPECT_NEAR(got.pos[axis], expected.pos[axis], 1e-5f) << axis;
		EXPECT_NEAR(got.size[axis], expected.size[axis], 1e-5f) << axis;
	}
	rasterizer->skeleton_bone_set_transform(sk, 1, Transform(Matrix3(), Vector3(10, 0, 0)));

	// A skeleton with fewer bones than the boxes leaves the surface out.
	RID small = rasterizer->skeleton_create();
	rasterizer->skeleton_resize(small, 2);
	{
		ErrorCapture errors;
		EXPECT_EQ(rasterizer->mesh_get_aabb(mesh, small), AABB());
		EXPECT_EQ(errors.texts().back(), "Condition ' bs>sbs ' is true. Continuing..:");
	}
	const AABB custom(Vector3(-1, -1, -1), Vector3(2, 2, 2));
	rasterizer->mesh_set_custom_aabb(mesh, custom);
	EXPECT_EQ(rasterizer->mesh_get_aabb(mesh, sk), custom);
	EXPECT_EQ(rasterizer->mesh_get_custom_aabb(mesh), custom);
	rasterizer->free(small);
	rasterizer->free(sk);
	rasterizer->free(mesh);
}

TEST_F(GeometryStorageTest, SurfacesAreRemovedAndOwnedMaterialsFreed) {
	RID mesh = rasterizer->mesh_create();
	Array a = triangle_arrays();
	a[VS::ARRAY_BONES] = weights_of({ 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0 });
	a[VS::ARRAY_WEIGHTS] = weights_of({ 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0 });
	add(mesh, a, VS::PRIMITIVE_TRIANGLES);
	add(mesh, a, VS::PRIMITIVE_LINES);
	ASSERT_EQ(rasterizer->mesh_get_surface_count(mesh), 2);

	RID owned = rasterizer->material_create(), other = rasterizer->material_create();
	rasterizer->mesh_surface_set_material(mesh, 1, owned, true);
	rasterizer->mesh_surface_set_material(mesh, 1, other, false);
	EXPECT_FALSE(rasterizer->is_material(owned));
	EXPECT_EQ(rasterizer->mesh_surface_get_material(mesh, 1), other);
	rasterizer->mesh_surface_set_material(mesh, 1, RID(), false);
	EXPECT_TRUE(rasterizer->is_material(other));

	rasterizer->mesh_remove_surface(mesh, 0);
	ASSERT_EQ(rasterizer->mesh_get_surface_count(mesh), 1);
	EXPECT_EQ(rasterizer->mesh_surface_get_primitive_type(mesh, 0), VS::PRIMITIVE_LINES);

	ErrorCapture errors;
	rasterizer->mesh_remove_surface(mesh, 1);
	EXPECT_EQ(errors.texts().back(), "Index p_index out of size (mesh->surfaces.size()).");
	EXPECT_EQ(rasterizer->mesh_surface_get_array_len(mesh, 1), -1);
	EXPECT_EQ(errors.texts().back(), "Index p_surface out of size (mesh->surfaces.size()).");
	EXPECT_EQ(rasterizer->mesh_get_surface_count(RID()), -1);
	EXPECT_EQ(errors.texts().back(), "Condition ' !mesh ' is true. returned: -1");
	EXPECT_EQ(rasterizer->mesh_surface_get_primitive_type(RID(), 0), VS::PRIMITIVE_POINTS);
	EXPECT_EQ(errors.texts().back(), "Condition ' !mesh ' is true. returned: VisualServer::PRIMITIVE_POINTS");
	rasterizer->free(other);
	rasterizer->free(mesh);
}

TEST_F(GeometryStorageTest, CopiesAreNotKeptWhenTurnedOff) {
	RasterizerGLES2 *r = memnew(RasterizerGLES2(false, false, true, false));
	RID mesh = r->mesh_create();
	Array a = triangle_arrays();
	a[VS::ARRAY_BONES] = weights_of({ 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0 });
	a[VS::ARRAY_WEIGHTS] = weights_of({ 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0 });
	r->mesh_add_surface(mesh, VS::PRIMITIVE_TRIANGLES, a, Array(), false);
	ASSERT_EQ(r->mesh_get_surface_count(mesh), 1);
	EXPECT_EQ(r->mesh_get_surface_arrays(mesh, 0).size(), 0);
	r->free(mesh);
	memdelete(r);
}

/* Skeletons and skinning */

TEST_F(GeometryStorageTest, SkeletonBonesRoundTrip) {
	RID sk = rasterizer->skeleton_create();
	EXPECT_EQ(rasterizer->skeleton_get_bone_count(sk), 0);
	rasterizer->skeleton_resize(sk, 3);
	for (int i = 0; i < 3; i++)
		EXPECT_EQ(rasterizer->skeleton_bone_get_transform(sk, i), Transform());
	const Transform t(Matrix3(Vector3(0, 1, 0), 0.5), Vector3(1, 2, 3));
	rasterizer->skeleton_bone_set_transform(sk, 1, t);
	const Transform back = rasterizer->skeleton_bone_get_transform(sk, 1);
	for (int r = 0; r < 3; r++)
		for (int c = 0; c < 3; c++)
			EXPECT_FLOAT_EQ(back.basis[r][c], t.basis[r][c]);
	EXPECT_EQ(back.origin, Vector3(1, 2, 3));
	// Column-major storage: origin at 12..14, basis column 0 at 0..2.
	const float *m = rasterizer->get_skeleton(sk)->bones[1].mtx;
	EXPECT_FLOAT_EQ(m[2], t.basis[2][0]);
	EXPECT_EQ(m[13], 2.0f);
	EXPECT_EQ(m[15], 1.0f);

	ErrorCapture errors;
	rasterizer->skeleton_bone_set_transform(sk, 3, t);
	EXPECT_EQ(errors.texts().back(), "Index p_bone out of size (skeleton->bones.size()).");
	EXPECT_EQ(rasterizer->skeleton_bone_get_transform(sk, 3), Transform());
	rasterizer->skeleton_resize(sk, RasterizerGLES2::MAX_SKELETON_BONES + 1);
	rasterizer->skeleton_resize(sk, -1);
	EXPECT_EQ(rasterizer->skeleton_get_bone_count(sk), 3);
	EXPECT_EQ(rasterizer->skeleton_get_bone_count(RID()), -1);
	EXPECT_EQ(errors.texts().back(), "Condition ' !skeleton ' is true. returned: -1");
	rasterizer->skeleton_resize(sk, 1);
	EXPECT_EQ(rasterizer->skeleton_get_bone_count(sk), 1);
	rasterizer->free(sk);
	EXPECT_FALSE(rasterizer->is_skeleton(sk));
}

TEST_F(GeometryStorageTest, SkeletonBufferSizeSetting) {
	EXPECT_EQ(rasterizer->get_skinned_buffer_size(), 2048 * 1024);
}

// Software skinning against the same sum computed with Transform.
TEST_F(GeometryStorageTest, SkinningMatchesTheWeightedBoneSum) {
	std::mt19937 rng(7);
	std::uniform_real_distribution<float> u(-2, 2);
	const int n = 64, bones = 5;
	for (int variant = 0; variant < 4; variant++) {
		const bool normals = variant & 1, tangents = variant & 2;
		RID mesh = rasterizer->mesh_create();
		Array a;
		a.resize(VS::ARRAY_MAX);
		DVector<Vector3> pos, nrm;
		DVector<real_t> tan, bone, weight;
		DVector<Color> col;
		for (int i = 0; i < n; i++) {
			pos.push_back(Vector3(u(rng), u(rng), u(rng)));
			nrm.push_back(Vector3(u(rng), u(rng), u(rng)));
			for (int k = 0; k < 4; k++)
				tan.push_back(u(rng));
			col.push_back(Color(i / 255.0, 0, 1, 1));
			float w[4] = { std::fabs(u(rng)), std::fabs(u(rng)), 0, 0 };
			if (i % 7 == 0)
				w[1] = 0; // one bone only
			if (i % 11 == 0)
				w[3] = 1; // after a zero: ignored
			for (int k = 0; k < 4; k++) {
				bone.push_back((i + k) % bones);
				weight.push_back(w[k]);
			}
		}
		a[VS::ARRAY_VERTEX] = pos;
		if (normals)
			a[VS::ARRAY_NORMAL] = nrm;
		if (tangents)
			a[VS::ARRAY_TANGENT] = tan;
		a[VS::ARRAY_COLOR] = col;
		a[VS::ARRAY_BONES] = bone;
		a[VS::ARRAY_WEIGHTS] = weight;
		const Surface *s = add(mesh, a);
		ASSERT_NE(s, nullptr);

		RID sk = rasterizer->skeleton_create();
		rasterizer->skeleton_resize(sk, bones);
		std::vector<Transform> xf(bones);
		for (int b = 0; b < bones; b++) {
			xf[b] = Transform(Matrix3(Vector3(u(rng), u(rng), u(rng)).normalized(), u(rng)).scaled(Vector3(1, 2, 0.5)), Vector3(u(rng), u(rng), u(rng)));
			rasterizer->skeleton_bone_set_transform(sk, b, xf[b]);
		}

		int stride = 0;
		const uint8_t *out = rasterizer->_skin_surface(s, rasterizer->get_skeleton(sk), false, stride);
		ASSERT_NE(out, nullptr);
		EXPECT_EQ(stride, s->stride - 24) << "bones and weights are dropped";
		DVector<Vector3>::Read rp = pos.read(), rn = nrm.read();
		DVector<real_t>::Read rt = tan.read(), rb = bone.read(), rw = weight.read();
		for (int i = 0; i < n; i++) {
			Vector3 p, nn, t;
			for (int k = 0; k < 4 && rw[i * 4 + k] != 0; k++) {
				const Transform &x = xf[(int)rb[i * 4 + k]];
				p += x.xform(rp[i]) * rw[i * 4 + k];
				nn += x.basis.xform(rn[i]) * rw[i * 4 + k];
				t += x.basis.xform(Vector3(rt[i * 4], rt[i * 4 + 1], rt[i * 4 + 2])) * rw[i * 4 + k];
			}
			const uint8_t *v = out + i * stride;
			for (int c = 0; c < 3; c++)
				EXPECT_NEAR(read_at<float>(v, c * 4), p[c], 1e-4) << variant << " vertex " << i;
			int ofs = 12;
			if (normals) {
				for (int c = 0; c < 3; c++)
					EXPECT_NEAR(read_at<float>(v, ofs + c * 4), nn[c], 1e-4);
				ofs += 12;
			}
			if (tangents) {
				for (int c = 0; c < 3; c++)
					EXPECT_NEAR(read_at<float>(v, ofs + c * 4), t[c], 1e-4);
				EXPECT_EQ(read_at<float>(v, ofs + 12), rt[i * 4 + 3]) << "binormal sign copied";
				ofs += 16;
			}
			EXPECT_EQ(memcmp(v + ofs, s->array_local + i * s->stride + ofs, 4), 0) << "colour carried along";
		}

		// A skeleton missing a named bone leaves the surface unskinned.
		rasterizer->skeleton_resize(sk, bones - 1);
		EXPECT_EQ(rasterizer->_skin_surface(s, rasterizer->get_skeleton(sk), false, stride), nullptr);
		rasterizer->free(sk);
		rasterizer->free(mesh);
	}
}

// A surface skinned in a frame is skinned once for each skeleton: drawn
// again unchanged it reads the same copy; a bone's change is seen at once;
// copies past the end of the buffer start it again, and the copies they
// wrote over are skinned anew.
TEST_F(GeometryStorageTest, SkinnedCopiesFollowTheirSkeletonsAndBones) {
	const int n = 40000; // 24 bytes each skinned (position, normal): two copies fit 2 MiB, three do not
	ASSERT_EQ(rasterizer->get_skinned_buffer_size(), 2048 * 1024);
	RID mesh = rasterizer->mesh_create();
	const Surface *s = one_bone_row(mesh, n);
	ASSERT_NE(s, nullptr);
	RID sk[3];
	for (int k = 0; k < 3; k++) {
		sk[k] = rasterizer->skeleton_create();
		rasterizer->skeleton_resize(sk[k], 1);
		rasterizer->skeleton_bone_set_transform(sk[k], 0, Transform(Matrix3(), Vector3(0, 10 * (k + 1), 0)));
	}
	// Vertex i of a copy sits at (i, the bone's y, 0).
	const auto copy = [&](int p_skeleton) { int stride = 0; return std::make_pair(rasterizer->_skinned_copy(s, rasterizer->get_skeleton(sk[p_skeleton]), stride), stride); };
	const auto at = [&](const std::pair<const uint8_t *, int> &p_copy, int p_vertex, int p_axis) { return read_at<float>(p_copy.first, (size_t)p_vertex * p_copy.second + p_axis * 4); };

	const auto first = copy(0), second = copy(1);
	ASSERT_NE(first.first, nullptr);
	ASSERT_NE(second.first, nullptr);
	EXPECT_EQ(first.second, 24);
	EXPECT_NE(first.first, second.first);
	EXPECT_EQ(at(first, 7, 1), 10.0f);
	EXPECT_EQ(at(second, 7, 1), 20.0f);
	EXPECT_EQ(copy(0).first, first.first) << "unchanged: the same copy";

	rasterizer->skeleton_bone_set_transform(sk[0], 0, Transform(Matrix3(), Vector3(0, 15, 0)));
	const auto moved = copy(0);
	EXPECT_EQ(at(moved, n - 1, 0), float(n - 1));
	EXPECT_EQ(at(moved, n - 1, 1), 15.0f) << "a bone's change is seen";
	EXPECT_EQ(moved.first, first.first) << "no room after the two: the buffer starts again";
	const auto third = copy(2);
	EXPECT_EQ(at(third, n - 1, 1), 30.0f);
	for (int k = 0; k < 2; k++) {
		const auto again = copy(k);
		EXPECT_EQ(at(again, 123, 1), k == 0 ? 15.0f : 20.0f) << k;
		EXPECT_EQ(at(again, n - 1, 0), float(n - 1)) << k;
	}
	for (RID r : sk)
		rasterizer->free(r);
	rasterizer->free(mesh);
}

// Copies whose keys start at the same slot of the table are each kept: with
// two hundred skeletons on one surface, every one is skinned once in a
// fill and found again at once (a second skin would take a new place).
TEST_F(GeometryStorageTest, EverySkinnedCopyOfAFillIsFoundAgain) {
	RID mesh = rasterizer->mesh_create();
	const Surface *s = one_bone_row(mesh, 3);
	ASSERT_NE(s, nullptr);
	const int count = 200;
	std::vector<RID> sk(count);
	std::vector<const uint8_t *> first(count);
	for (int k = 0; k < count; k++) {
		sk[k] = rasterizer->skeleton_create();
		rasterizer->skeleton_resize(sk[k], 1);
		rasterizer->skeleton_bone_set_transform(sk[k], 0, Transform(Matrix3(), Vector3(0, k, 0)));
		int stride = 0;
		first[k] = rasterizer->_skinned_copy(s, rasterizer->get_skeleton(sk[k]), stride);
		ASSERT_NE(first[k], nullptr) << k;
	}
	int found = 0;
	for (int k = 0; k < count; k++) {
		int stride = 0;
		const uint8_t *again = rasterizer->_skinned_copy(s, rasterizer->get_skeleton(sk[k]), stride);
		found += again == first[k];
		EXPECT_EQ(read_at<float>(again, (size_t)stride * 2 + 4), (float)k) << k;
	}
	EXPECT_EQ(found, count);
	for (RID r : sk)
		rasterizer->free(r);
	rasterizer->free(mesh);
}

TEST_F(GeometryStorageTest, SkinningEdgeCases) {
	// Position 12, colour 4, UV 8, bones 8, weights 16: stride 48.
	struct Vertex {
		float pos[3];
		uint8_t color[4];
		float uv[2];
		uint16_t bones[4];
		float weights[4];
	};
	static_assert(sizeof(Vertex) == 48, "packed source vertex");
	RasterizerGLES2::Skeleton::Bone bones[2];
	bones[1].mtx[13] = 2; // translate by (0, 2, 0)
	const Vertex src[3] = {
		{ { 1, 0, 0 }, { 1, 2, 3, 4 }, { 5, 6 }, { 0, 1, 0, 0 }, { 0.5f, 0.5f, 0, 0 } },
		{ { 1, 1, 1 }, { 0, 0, 0, 0 }, { 0, 0 }, { 0, 1, 1, 1 }, { 1, 0, 0.5f, 0.5f } },
		{ { 1, 1, 1 }, { 0, 0, 0, 0 }, { 0, 0 }, { 0, 1, 0, 0 }, { 0, 1, 0, 0 } },
	};
	uint8_t dst[3 * 24];
	memset(dst, 0xCD, sizeof(dst));
	const uint8_t *base = reinterpret_cast<const uint8_t *>(src);
	RasterizerGLES2::_skeleton_xform<false, false, false>(base, 48, dst, 24, 3, base + 24, base + 32, bones);
	const float expect[3][3] = { { 1, 1, 0 }, { 1, 1, 1 }, { 0, 0, 0 } };
	for (int i = 0; i < 3; i++)
		for (int c = 0; c < 3; c++)
			EXPECT_EQ(read_at<float>(dst, i * 24 + c * 4), expect[i][c]) << i;
	EXPECT_EQ(memcmp(dst + 12, base + 12, 12), 0) << "colour and UV follow the position";

	Vertex in_place[1] = { src[0] };
	uint8_t *p = reinterpret_cast<uint8_t *>(in_place);
	RasterizerGLES2::_skeleton_xform<false, false, true>(p, 48, p, 48, 1, p + 24, p + 32, bones);
	EXPECT_EQ(in_place[0].pos[1], 1.0f);
	EXPECT_EQ(in_place[0].weights[0], 0.5f) << "the rest of the vertex stays";
}

/* Multimeshes and immediates */

TEST_F(GeometryStorageTest, MultimeshInstances) {
	RID mm = rasterizer->multimesh_create();
	EXPECT_EQ(rasterizer->multimesh_get_visible_instances(mm), -1);
	EXPECT_EQ(rasterizer->multimesh_get_aabb(mm), AABB());
	rasterizer->multimesh_set_instance_count(mm, 2);
	const Transform t(Matrix3(Vector3(1, 0, 0), 0.3), Vector3(4, 5, 6));
	rasterizer->multimesh_instance_set_transform(mm, 1, t);
	rasterizer->multimesh_set_instance_count(mm, 4);
	EXPECT_EQ(rasterizer->multimesh_instance_get_transform(mm, 1), t);
	EXPECT_EQ(rasterizer->multimesh_instance_get_transform(mm, 3), Transform());
	EXPECT_EQ(rasterizer->multimesh_instance_get_color(mm, 3), Color(1, 1, 1, 1)) << "instances start white";
	const float *m = rasterizer->get_multimesh(mm)->elements[1].matrix;
	EXPECT_FLOAT_EQ(m[4 * 1 + 2], t.basis[2][1]);
	EXPECT_EQ(m[14], 6.0f);

	rasterizer->multimesh_instance_set_color(mm, 0, Color(1, 0.5, 0, 1));
	EXPECT_EQ(rasterizer->multimesh_instance_get_color(mm, 0), Color(1, 127 / 255.0, 0, 1));
	rasterizer->multimesh_instance_set_color(mm, 0, Color(2, -1, NAN, 1));
	EXPECT_EQ(rasterizer->multimesh_instance_get_color(mm, 0), Color(1, 0, 0, 1));

	const struct {
		int visible, count, drawn;
	} draws[] = { { -1, 10, 10 }, { 3, 10, 3 }, { 20, 10, 10 }, { 0, 10, 0 } };
	for (const auto &d : draws) {
		rasterizer->multimesh_set_instance_count(mm, d.count);
		rasterizer->multimesh_set_visible_instances(mm, d.visible);
		EXPECT_EQ(RasterizerGLES2::_multimesh_draw_count(rasterizer->get_multimesh(mm)), d.drawn) << d.visible;
	}

	ErrorCapture errors;
	rasterizer->multimesh_instance_set_transform(mm, 10, t);
	EXPECT_EQ(errors.texts().back(), "Index p_index out of size (multimesh->elements.size()).");
	EXPECT_EQ(rasterizer->multimesh_instance_get_color(mm, -1), Color());
	rasterizer->multimesh_set_instance_count(mm, RasterizerGLES2::MAX_MULTIMESH_INSTANCES + 1);
	rasterizer->multimesh_set_instance_count(mm, -1);
	EXPECT_EQ(rasterizer->multimesh_get_instance_count(mm), 10);
	EXPECT_EQ(rasterizer->multimesh_get_mesh(RID()), RID());
	EXPECT_EQ(errors.texts().back(), "Condition ' !multimesh ' is true. returned: RID()");
	rasterizer->free(mm);
	EXPECT_FALSE(rasterizer->is_multimesh(mm));
}

// The fill of many instances in one call writes the instance records the
// calls one by one write, and where a call is refused gives its reports.
TEST_F(GeometryStorageTest, MultimeshInstancesInOneCallAreTheCallsOneByOne) {
	const struct Case {
		const char *name;
		int instances; // 0: a freed multimesh
		int first, count;
	} cases[] = {
		{ "all", 5, 0, 5 },
		{ "the middle", 6, 2, 3 },
		{ "none", 3, 1, 0 },
		{ "past the end", 4, 2, 3 },
		{ "before the start", 4, -1, 2 },
		{ "a freed multimesh", 0, 0, 2 },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		std::vector<Transform> xforms;
		for (int i = 0; i < c.count; i++)
			xforms.push_back(Transform(Matrix3(Vector3(1, 0, 0), 0.3f * (i + 1)), Vector3(i, -i, 3)));
		const Color color(0.5f, 2, -1, 0.2f);
		const auto run = [&](bool p_at_once, std::vector<std::string> &r_errors) {
			RID mm = rasterizer->multimesh_create();
			rasterizer->multimesh_set_instance_count(mm, c.instances);
			if (!c.instances)
				rasterizer->free(mm);
			{
				ErrorCapture errors;
				if (p_at_once) {
					rasterizer->multimesh_instances_set(mm, c.first, xforms.data(), c.count, color);
				} else {
					for (int i = 0; i < c.count; i++) {
						rasterizer->multimesh_instance_set_transform(mm, c.first + i, xforms[i]);
						rasterizer->multimesh_instance_set_color(mm, c.first + i, color);
					}
				}
				r_errors = errors.texts();
			}
			std::vector<uint8_t> bytes;
			if (c.instances) {
				const RasterizerGLES2::MultiMesh *m = rasterizer->get_multimesh(mm);
				const uint8_t *b = reinterpret_cast<const uint8_t *>(&m->elements[0]);
				bytes.assign(b, b + sizeof(RasterizerGLES2::MultiMesh::Element) * m->elements.size());
				rasterizer->free(mm);
			}
			return bytes;
		};
		std::vector<std::string> errors_one_by_one, errors_at_once;
		const std::vector<uint8_t> one_by_one = run(false, errors_one_by_one);
		const std::vector<uint8_t> at_once = run(true, errors_at_once);
		EXPECT_EQ(at_once, one_by_one);
		EXPECT_EQ(errors_at_once, errors_one_by_one);
	}
}

TEST_F(GeometryStorageTest, ImmediateChunksAndBox) {
	RID im = rasterizer->immediate_create();
	rasterizer->immediate_begin(im, VS::PRIMITIVE_TRIANGLES, RID());
	rasterizer->immediate_color(im, Color(1, 0, 0, 1));
	rasterizer->immediate_vertex(im, Vector3(1, 1, 1));
	rasterizer->immediate_vertex(im, Vector3(2, 0, 1));
	// Normals start late: the earlier vertices get a neutral normal.
	rasterizer->immediate_normal(im, Vector3(0, 1, 0));
	rasterizer->immediate_vertex(im, Vector3(0, 0, 0));
	rasterizer->immediate_end(im);

	rasterizer->immediate_begin(im, VS::PRIMITIVE_LINES, RID());
	rasterizer->immediate_vertex(im, Vector3(-1, 5, 0));
	rasterizer->immediate_vertex(im, Vector3(0, 0, 0));
	rasterizer->immediate_end(im);

	const RasterizerGLES2::Immediate *rec = rasterizer->get_immediate(im);
	ASSERT_EQ(rec->chunks.size(), 2);
	const RasterizerGLES2::Immediate::Chunk &c0 = rec->chunks.front()->get();
	ASSERT_EQ(c0.colors.size(), 3);
	EXPECT_EQ(c0.colors[2], Color(1, 0, 0, 1));
	ASSERT_EQ(c0.normals.size(), 3);
	EXPECT_EQ(c0.normals[0], Vector3(0, 0, 1));
	EXPECT_EQ(c0.normals[2], Vector3(0, 1, 0));
	EXPECT_EQ(c0.uvs.size(), 0) << "never given: no array";
	EXPECT_EQ(rec->chunks.back()->get().colors.size(), 0) << "the mask restarts per chunk";
	EXPECT_EQ(rasterizer->immediate_get_aabb(im), AABB(Vector3(-1, 0, 0), Vector3(3, 5, 1)));

	ErrorCapture errors;
	rasterizer->immediate_vertex(im, Vector3(9, 9, 9));
	EXPECT_EQ(errors.texts().back(), "Condition ' !im->building ' is true.");
	rasterizer->immediate_begin(im, VS::PRIMITIVE_MAX, RID());
	EXPECT_EQ(rasterizer->get_immediate(im)->chunks.size(), 2);
	rasterizer->immediate_begin(im, VS::PRIMITIVE_POINTS, RID());
	rasterizer->immediate_clear(im);
	EXPECT_EQ(errors.texts().back(), "Condition ' im->building ' is true.");
	rasterizer->immediate_end(im);
	rasterizer->immediate_clear(im);
	EXPECT_EQ(rasterizer->get_immediate(im)->chunks.size(), 0);
	EXPECT_EQ(rasterizer->immediate_get_aabb(im), AABB(Vector3(-1, 0, 0), Vector3(3, 5, 1))) << "kept until the next vertex";
	rasterizer->immediate_begin(im, VS::PRIMITIVE_POINTS, RID());
	rasterizer->immediate_vertex(im, Vector3(7, 7, 7));
	rasterizer->immediate_end(im);
	EXPECT_EQ(rasterizer->immediate_get_aabb(im), AABB(Vector3(7, 7, 7), Vector3()));

	RID mat = rasterizer->material_create();
	rasterizer->immediate_set_material(im, mat);
	EXPECT_EQ(rasterizer->immediate_get_material(im), mat);
	rasterizer->free(im);
	EXPECT_TRUE(rasterizer->is_material(mat)) << "not owned";
	rasterizer->free(mat);
}

/* Particles */

TEST_F(GeometryStorageTest, ParticlesParameters) {
	RID p = rasterizer->particles_create();
	EXPECT_EQ(rasterizer->particles_get_amount(p), 8);
	EXPECT_TRUE(rasterizer->particles_is_emitting(p));
	EXPECT_FLOAT_EQ(rasterizer->particles_get_variable(p, VS::PARTICLE_GRAVITY), 9.8f);
	EXPECT_EQ(rasterizer->particles_get_aabb(p), AABB(Vector3(-64, -64, -64), Vector3(128, 128, 128)));
	EXPECT_EQ(rasterizer->particles_get_color_phase_color(p, 0), Color(1, 0, 0, 1));

	rasterizer->particles_set_color_phase_pos(p, 1, -0.5);
	EXPECT_EQ(rasterizer->particles_get_color_phase_pos(p, 1), 0.0f);
	rasterizer->particles_set_color_phase_pos(p, 1, 2);
	EXPECT_EQ(rasterizer->particles_get_color_phase_pos(p, 1), 1.0f);
	rasterizer->particles_set_color_phases(p, 4);
	rasterizer->particles_set_color_phases(p, 0);
	EXPECT_EQ(rasterizer->particles_get_color_phases(p), 0);
	rasterizer->particles_set_emission_points(p, v3({ Vector3(1, 2, 3) }));
	EXPECT_EQ(rasterizer->particles_get_emission_points(p).size(), 1);

	{
		ErrorCapture errors;
		rasterizer->particles_set_amount(RID(), 0);
		EXPECT_EQ(errors.texts(), std::vector<std::string>{ "Condition ' p_amount<1 ' is true." });
		rasterizer->particles_set_color_phases(p, 5);
		EXPECT_EQ(errors.texts().back(), "Condition ' p_phases<0 || p_phases>VisualServer::MAX_PARTICLE_COLOR_PHASES ' is true.");
		rasterizer->particles_set_attractor_pos(p, 0, Vector3());
		EXPECT_EQ(errors.texts().back(), "Index p_attractor out of size (particles->data.attractor_count).");
		EXPECT_EQ(rasterizer->particles_get_color_phase_color(p, 4), Color(0, 0, 0, 1));
		EXPECT_EQ(errors.texts().back(), "Index p_phase out of size (VisualServer::MAX_PARTICLE_COLOR_PHASES).");
		rasterizer->particles_set_variable(p, (VS::ParticleVariable)14, 1);
		EXPECT_EQ(errors.texts().back(), "Index p_variable out of size (VisualServer::PARTICLE_VAR_MAX).");
		// 15 names no variable but still fits the enumeration's bits.
		EXPECT_EQ(rasterizer->particles_get_variable(p, (VS::ParticleVariable)15), -1);
		EXPECT_EQ(rasterizer->particles_get_randomness(p, (VS::ParticleVariable)15), -1);
		EXPECT_EQ(rasterizer->particles_get_amount(RID()), -1);
		EXPECT_EQ(errors.texts().back(), "Condition ' !particles ' is true. returned: -1");
	}
	rasterizer->particles_set_attractors(p, 2);
	rasterizer->particles_set_attractor_strength(p, 1, 3);
	EXPECT_EQ(rasterizer->particles_get_attractor_strength(p, 1), 3.0f);
	EXPECT_EQ(rasterizer->particles_get_attractor_strength(p, 0), 0.0f) << "strengths start at 0";

	RID m1 = rasterizer->material_create(), m2 = rasterizer->material_create();
	rasterizer->particles_set_material(p, m1, true);
	rasterizer->particles_set_material(p, m2, false);
	EXPECT_FALSE(rasterizer->is_material(m1));
	rasterizer->particles_set_material(p, RID(), false);
	EXPECT_TRUE(rasterizer->is_material(m2));

	RID mesh = rasterizer->mesh_create();
	{
		ErrorCapture errors;
		EXPECT_EQ(rasterizer->particles_instance_create(mesh), RID());
		EXPECT_EQ(errors.texts().back(), "Condition ' !particles_owner.owns(p_particles) ' is true. returned: RID()");
	}
	RID inst = rasterizer->particles_instance_create(p);
	ASSERT_TRUE(rasterizer->is_particles_instance(inst));
	EXPECT_FALSE(rasterizer->get_particles_instance(inst)->process_state.valid) << "never drawn, never simulated";
	rasterizer->free(inst);
	rasterizer->free(mesh);
	rasterizer->free(m2);
	rasterizer->free(p);
	EXPECT_FALSE(rasterizer->is_particles(p));
}

TEST_F(GeometryStorageTest, ParticlesRefusedBySimulationDrawNothing) {
	RID p = rasterizer->particles_create();
	RID inst = rasterizer->particles_instance_create(p);
	RasterizerGLES2::ParticlesInstance *pi = rasterizer->get_particles_instance(inst);
	rasterizer->particles_set_variable(p, VS::PARTICLE_LIFETIME, 0);
	{
		ErrorCapture errors;
		EXPECT_EQ(rasterizer->_prepare_particles(pi, rasterizer->get_particles(p), Transform()), nullptr);
		EXPECT_EQ(errors.get().back().error, "Condition ' !pp.valid ' is true.");
		EXPECT_EQ(errors.get().back().detail, "A parameter in the particle system is not correct.");
	}
	// Past the draw list's capacity: simulated, never drawn.
	rasterizer->particles_set_variable(p, VS::PARTICLE_LIFETIME, 2);
	rasterizer->particles_set_amount(p, ParticleSystemSW::MAX_PARTICLES);
	pi->last_process_frame = ~(uint64_t)0;
	EXPECT_EQ(rasterizer->_prepare_particles(pi, rasterizer->get_particles(p), Transform()), nullptr);
	EXPECT_TRUE(pi->process_state.valid);
	rasterizer->particles_set_amount(p, 16);
	pi->last_process_frame = ~(uint64_t)0;
	EXPECT_NE(rasterizer->_prepare_particles(pi, rasterizer->get_particles(p), Transform()), nullptr);
	rasterizer->free(inst);
	rasterizer->free(p);
}

/* Static surfaces in GL buffers */

struct FixedRasterizerThreads {
	FixedRasterizerThreads() { setenv("LP_NUM_THREADS", "1", 1); }
} fixed_threads;

std::vector<std::string> gl_errors;

void GLAPIENTRY on_gl_debug(GLenum p_source, GLenum p_type, GLuint, GLenum, GLsizei, const GLchar *p_message, const void *) {
	if (p_type == GL_DEBUG_TYPE_ERROR && p_source != GL_DEBUG_SOURCE_SHADER_COMPILER)
		gl_errors.push_back(p_message);
}

class GeometryStorageGLTest : public GeometryStorageTest {
public:
	X11TestDisplay server;
	Display *display = nullptr;
	Window window = 0;
	Colormap colormap = 0;
	GLXContext context = nullptr;

	void SetUp() override {
		object_test_setup();
		REQUIRE_MACHINE_PROGRAM("Xvfb");
		ASSERT_TRUE(server.start(64, 64));
		display = XOpenDisplay(nullptr);
		ASSERT_NE(display, nullptr);
#if defined(ORVANE_ASAN)
		__lsan_disable(); // Mesa's one-time allocations belong to the driver
#endif
		int attributes[] = { GLX_RGBA, GLX_DOUBLEBUFFER, GLX_RED_SIZE, 8, GLX_GREEN_SIZE, 8, GLX_BLUE_SIZE, 8, GLX_DEPTH_SIZE, 16, None };
		XVisualInfo *visual = glXChooseVisual(display, DefaultScreen(display), attributes);
		ASSERT_NE(visual, nullptr);
		const Window root = RootWindow(display, visual->screen);
		colormap = XCreateColormap(display, root, visual->visual, AllocNone);
		XSetWindowAttributes swa = {};
		swa.colormap = colormap;
		window = XCreateWindow(display, root, 0, 0, 64, 64, 0, visual->depth, InputOutput, visual->visual, CWColormap, &swa);
		context = glXCreateContext(display, visual, nullptr, True);
		XFree(visual);
		ASSERT_NE(context, nullptr);
		ASSERT_TRUE(glXMakeCurrent(display, window, context));
		rasterizer = memnew(RasterizerGLES2(false, true, true, false));
		rasterizer->init();
#if defined(ORVANE_ASAN)
		__lsan_enable();
#endif
		ASSERT_TRUE(rasterizer->is_initialized());
		gl_errors.clear();
		glEnable(GL_DEBUG_OUTPUT);
		glEnable(GL_DEBUG_OUTPUT_SYNCHRONOUS);
		glDebugMessageCallback(on_gl_debug, nullptr);
	}

	void TearDown() override {
		if (rasterizer) {
			EXPECT_TRUE(gl_errors.empty()) << gl_errors.front();
			glDebugMessageCallback(nullptr, nullptr);
			rasterizer->finish();
			memdelete(rasterizer);
			rasterizer = nullptr;
		}
		if (display) {
			glXMakeCurrent(display, None, nullptr);
			if (context)
				glXDestroyContext(display, context);
			if (window)
				XDestroyWindow(display, window);
			if (colormap)
				XFreeColormap(display, colormap);
			XCloseDisplay(display);
		}
	}

	static std::vector<uint8_t> buffer_bytes(GLenum p_target, unsigned int p_buffer, size_t p_size) {
		std::vector<uint8_t> bytes(p_size);
		glBindBuffer(p_target, p_buffer);
		glGetBufferSubData(p_target, 0, p_size, bytes.data());
		glBindBuffer(p_target, 0);
		return bytes;
	}
};

TEST_F(GeometryStorageGLTest, StaticSurfacePacksCompactAttributes) {
	RID mesh = rasterizer->mesh_create();
	Array a = triangle_arrays();
	a[VS::ARRAY_VERTEX] = v3({ Vector3(70000, 1e-5, -1e-5), Vector3(1, 0, 0), Vector3(0, 2, 3) });
	a[VS::ARRAY_NORMAL] = v3({ Vector3(0, 0, 1), Vector3(0, 0, -1), Vector3(1.5, -1.2, NAN) });
	a[VS::ARRAY_COLOR] = dv<Color>({ Color(1, 0.5, 0, 1), Color(0, 0, 0, 1), Color(0, 0, 0, 1) });
	a[VS::ARRAY_TEX_UV] = v3({ Vector3(0.5, 2, 9), Vector3(), Vector3() });
	a[VS::ARRAY_BONES] = weights_of({ 300, -2, 7, 0, 0, 0, 0, 0, 0, 0, 0, 0 });
	a[VS::ARRAY_INDEX] = dv<int>({ 0, 1, 2, 2, 1, 0 });
	const Surface *s = add(mesh, a);
	ASSERT_NE(s, nullptr);
	ASSERT_NE(s->vertex_id, 0u);
	EXPECT_EQ(s->array_local, nullptr);
	EXPECT_EQ(s->format, s->configured_format);

	// Positions stay 32-bit floats; normals 4 bytes, colours 4, half UVs 4,
	// byte bones 4.
	const int ofs[] = { 0, 12, 0, 16, 20, 0, 24 };
	for (int i = 0; i < 7; i++) {
		if (s->format & (1 << i)) {
			EXPECT_EQ(s->array[i].ofs, (uint32_t)ofs[i]) << "array " << i;
		}
	}
	EXPECT_EQ(s->stride, 28);
	EXPECT_EQ(s->array[VS::ARRAY_VERTEX].datatype, (uint32_t)GL_FLOAT);
	EXPECT_EQ(s->array[VS::ARRAY_NORMAL].datatype, (uint32_t)GL_BYTE);
	EXPECT_EQ(s->array[VS::ARRAY_TEX_UV].datatype, (uint32_t)GL_HALF_FLOAT);
	EXPECT_TRUE(s->array[VS::ARRAY_BONES].bind);

	const std::vector<uint8_t> v = buffer_bytes(GL_ARRAY_BUFFER, s->vertex_id, 3 * 28);
	EXPECT_EQ(read_at<float>(v.data(), 0), 70000.0f);
	EXPECT_EQ(read_at<float>(v.data(), 4), 1e-5f);
	const int8_t n0[4] = { 0, 0, 127, 0 }, n1[4] = { 0, 0, -127, 0 }, n2[4] = { 127, -128, 0, 0 };
	EXPECT_EQ(memcmp(&v[12], n0, 4), 0);
	EXPECT_EQ(memcmp(&v[28 + 12], n1, 4), 0);
	EXPECT_EQ(memcmp(&v[56 + 12], n2, 4), 0);
	const uint8_t c0[4] = { 255, 127, 0, 255 };
	EXPECT_EQ(memcmp(&v[16], c0, 4), 0);
	EXPECT_EQ(read_at<uint16_t>(v.data(), 20), 0x3800); // 0.5
	EXPECT_EQ(read_at<uint16_t>(v.data(), 22), 0x4000); // 2.0
	const uint8_t b0[4] = { 255, 0, 7, 0 };
	EXPECT_EQ(memcmp(&v[24], b0, 4), 0);
	EXPECT_EQ(s->max_bone, 255);

	const std::vector<uint8_t> idx = buffer_bytes(GL_ELEMENT_ARRAY_BUFFER, s->index_id, 12);
	const uint8_t i16[12] = { 0, 0, 1, 0, 2, 0, 2, 0, 1, 0, 0, 0 };
	EXPECT_EQ(memcmp(idx.data(), i16, 12), 0);
	EXPECT_EQ(s->aabb.pos.x, 0);
	EXPECT_EQ(s->aabb.size.x, 70000);
	rasterizer->free(mesh);
}

TEST_F(GeometryStorageGLTest, IndexSizeFollowsTheVertexCount) {
	for (int n : { 65536, 65537 }) {
		RID mesh = rasterizer->mesh_create();
		Array a;
		a.resize(VS::ARRAY_MAX);
		DVector<Vector3> pos;
		pos.resize(n);
		a[VS::ARRAY_VERTEX] = pos;
		a[VS::ARRAY_INDEX] = dv<int>({ 0, n - 1, 1 });
		const Surface *s = add(mesh, a);
		ASSERT_NE(s, nullptr);
		const unsigned size = n > 65536 ? 4 : 2;
		EXPECT_EQ(s->array[VS::ARRAY_INDEX].size, size);
		const std::vector<uint8_t> idx = buffer_bytes(GL_ELEMENT_ARRAY_BUFFER, s->index_id, 3 * size);
		if (size == 2) {
			EXPECT_EQ(read_at<uint16_t>(idx.data(), 2), 65535);
		} else {
			EXPECT_EQ(read_at<uint32_t>(idx.data(), 4), 65536u);
		}
		rasterizer->free(mesh);
	}
}

TEST_F(GeometryStorageGLTest, ReloadRebuildsSurfacesFromTheirArrays) {
	RID mesh = rasterizer->mesh_create();
	Array a = triangle_arrays();
	a[VS::ARRAY_INDEX] = dv<int>({ 0, 1, 2 });
	add(mesh, a);
	RID mat = rasterizer->material_create();
	rasterizer->mesh_surface_set_material(mesh, 0, mat, true);
	rasterizer->reload_vram();
	ASSERT_EQ(rasterizer->mesh_get_surface_count(mesh), 1);
	const Surface *s = rasterizer->get_mesh(mesh)->surfaces[0];
	EXPECT_NE(s->vertex_id, 0u);
	EXPECT_EQ(s->material, mat);
	EXPECT_FALSE(s->material_owner) << "no longer owned after a reload";
	const std::vector<uint8_t> v = buffer_bytes(GL_ARRAY_BUFFER, s->vertex_id, 36);
	EXPECT_EQ(read_at<float>(v.data(), 32), 3.0f);
	rasterizer->free(mesh);
	rasterizer->free(mat);
}

TEST_F(GeometryStorageGLTest, ParticlesAdvanceOncePerFrame) {
	TestOS::get()->use_fake_clock = true;
	TestOS::get()->fake_ticks_usec = 0; // the simulation time stays below one lifetime
	RID p = rasterizer->particles_create();
	RID inst = rasterizer->particles_instance_create(p);
	RasterizerGLES2::ParticlesInstance *pi = rasterizer->get_particles_instance(inst);
	const RasterizerGLES2::Particles *rec = rasterizer->get_particles(p);
	float times[3];
	for (int f = 0; f < 3; f++) {
		TestOS::get()->fake_ticks_usec += 100000;
		rasterizer->begin_frame();
		// A base pass, a light pass and a shadow pass draw the same system.
		for (int pass = 0; pass < 3; pass++)
			ASSERT_NE(rasterizer->_prepare_particles(pi, rec, Transform()), nullptr);
		times[f] = pi->process_state.time;
	}
	EXPECT_NEAR(times[1] - times[0], 0.1, 1e-4);
	EXPECT_NEAR(times[2] - times[1], 0.1, 1e-4);
	TestOS::get()->use_fake_clock = false;
	rasterizer->free(inst);
	rasterizer->free(p);
}

/* Drawn through the forward pass */

// A 64x64 render target seen by a camera at z = 2 looking down -z with a 90
// degree field of view: the z = 0 plane from -2 to 2 fills the picture, 16
// pixels per unit, x = 0 at column 32 and y = 0 at row 32.
class GeometryDrawTest : public GeometryStorageGLTest {
public:
	RID rt;
	RID material;
	const Color background = Color(0.3, 0.3, 0.3);

	void SetUp() override {
		GeometryStorageGLTest::SetUp();
		if (HasFatalFailure() || IsSkipped())
			return;
		rt = rasterizer->render_target_create();
		rasterizer->render_target_set_size(rt, 64, 64);
		material = rasterizer->fixed_material_create();
		rasterizer->fixed_material_set_parameter(material, VS::FIXED_MATERIAL_PARAM_DIFFUSE, Color(1, 0.5, 0, 1));
		rasterizer->material_set_flag(material, VS::MATERIAL_FLAG_UNSHADED, true);
		rasterizer->material_set_flag(material, VS::MATERIAL_FLAG_DOUBLE_SIDED, true);
	}
	void TearDown() override {
		if (rasterizer) {
			rasterizer->free(material);
			rasterizer->free(rt);
		}
		GeometryStorageGLTest::TearDown();
	}

	// A square of half size p_half at the origin in the z = 0 plane; with
	// p_skinned, every vertex follows bone 0 with weight 1 (client memory);
	// without p_indexed, its two triangles as six vertices.
	RID square(float p_half, bool p_skinned, bool p_indexed = true) {
		Array a;
		a.resize(VS::ARRAY_MAX);
		const float h = p_half;
		const Vector3 n(0, 0, 1);
		if (p_indexed) {
			a[VS::ARRAY_VERTEX] = v3({ Vector3(-h, h, 0), Vector3(h, h, 0), Vector3(h, -h, 0), Vector3(-h, -h, 0) });
			a[VS::ARRAY_NORMAL] = v3({ n, n, n, n });
			a[VS::ARRAY_INDEX] = dv<int>({ 0, 1, 2, 0, 2, 3 });
		} else {
			a[VS::ARRAY_VERTEX] = v3({ Vector3(-h, h, 0), Vector3(h, h, 0), Vector3(h, -h, 0), Vector3(-h, h, 0), Vector3(h, -h, 0), Vector3(-h, -h, 0) });
			a[VS::ARRAY_NORMAL] = v3({ n, n, n, n, n, n });
		}
		if (p_skinned) {
			a[VS::ARRAY_BONES] = weights_of({ 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0 });
			a[VS::ARRAY_WEIGHTS] = weights_of({ 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0 });
		}
		RID mesh = rasterizer->mesh_create();
		rasterizer->mesh_add_surface(mesh, VS::PRIMITIVE_TRIANGLES, a, Array(), false);
		rasterizer->mesh_surface_set_material(mesh, 0, material, false);
		return mesh;
	}

	// A multimesh of p_mesh at x = row_xs[i], y = 0.5.
	const float row_xs[3] = { -1, 0, 1 };
	RID row_of_three(RID p_mesh) {
		RID mm = rasterizer->multimesh_create();
		rasterizer->multimesh_set_mesh(mm, p_mesh);
		rasterizer->multimesh_set_instance_count(mm, 3);
		for (int i = 0; i < 3; i++)
			rasterizer->multimesh_instance_set_transform(mm, i, Transform(Matrix3(), Vector3(row_xs[i], 0.5, 0)));
		rasterizer->multimesh_set_aabb(mm, AABB(Vector3(-2, -2, -1), Vector3(4, 4, 2)));
		return mm;
	}

	// p_vflip as set_render_target takes it: the target's rows the other
	// way up, which turns the winding of what faces the camera.
	Image draw(const std::function<void()> &p_add, bool p_vflip = false) {
		rasterizer->begin_frame();
		rasterizer->set_render_target(rt, false, p_vflip);
		VisualServer::ViewportRect vr;
		vr.x = 0;
		vr.y = 0;
		vr.width = 64;
		vr.height = 64;
		rasterizer->set_viewport(vr);
		rasterizer->clear_viewport(background);
		CameraMatrix projection;
		projection.set_perspective(90, 1, 0.5, 10);
		rasterizer->set_camera(Transform(Matrix3(), Vector3(0, 0, 2)), projection, false);
		{
			ErrorCapture no_viewport_data;
			rasterizer->begin_scene(RID(), RID(), VS::SCENARIO_DEBUG_DISABLED);
		}
		rasterizer->set_viewport(vr);
		p_add();
		rasterizer->end_scene();
		Image img;
		rasterizer->capture_viewport(&img);
		rasterizer->set_render_target(RID(), false, false);
		return img;
	}

	static bool drawn(const Image &p_image, int p_x, int p_y) {
		RGBAPicture pic = image_to_rgba(p_image);
		const uint8_t *p = &pic.rgba[(p_y * pic.width + p_x) * 4];
		return p[0] > 200 && p[1] > 100 && p[1] < 155 && p[2] < 30; // the material's orange
	}


	// A texture of four colours, one a quadrant: a corner given another's
	// uv shows another colour.
	RID quadrants_texture() {
		Image quadrants;
		quadrants.create(4, 4, false, Image::FORMAT_RGBA);
		for (int y = 0; y < 4; y++)
			for (int x = 0; x < 4; x++)
				quadrants.put_pixel(x, y, Color(x < 2 ? 1 : 0.2, y < 2 ? 1 : 0.3, (x < 2) == (y < 2) ? 0.1 : 0.9, 1));
		RID tex = rasterizer->texture_create();
		rasterizer->texture_allocate(tex, 4, 4, Image::FORMAT_RGBA, 0);
		rasterizer->texture_set_data(tex, quadrants, VS::CUBEMAP_LEFT);
		return tex;
	}

	// Pixels that are not the background.
	static int covered_count(const Image &p_image) {
		RGBAPicture pic = image_to_rgba(p_image);
		int n = 0;
		for (int i = 0; i < 64 * 64; i++)
			n += std::abs(pic.rgba[i * 4] - 77) > 3 || std::abs(pic.rgba[i * 4 + 1] - 77) > 3 || std::abs(pic.rgba[i * 4 + 2] - 77) > 3;
		return n;
	}
};

// Bone 0 moves the square one unit right (16 pixels); a skeleton without
// the bone leaves it where it was.
TEST_F(GeometryDrawTest, SkinnedMeshFollowsItsBone) {
	RID mesh = square(0.5, true);
	RID sk = rasterizer->skeleton_create();
	rasterizer->skeleton_resize(sk, 1);
	rasterizer->skeleton_bone_set_transform(sk, 0, Transform(Matrix3(), Vector3(1, 0, 0)));
	Rasterizer::InstanceData instance;
	instance.skeleton = sk;
	Image img = draw([&]() { rasterizer->add_mesh(mesh, &instance); });
	EXPECT_FALSE(drawn(img, 32, 32));
	EXPECT_TRUE(drawn(img, 48, 32));
	EXPECT_TRUE(drawn(img, 48, 26));
	EXPECT_FALSE(drawn(img, 58, 32));

	RID empty = rasterizer->skeleton_create();
	Rasterizer::InstanceData unskinned;
	unskinned.skeleton = empty;
	img = draw([&]() { rasterizer->add_mesh(mesh, &unskinned); });
	EXPECT_TRUE(drawn(img, 32, 32));
	EXPECT_FALSE(drawn(img, 48, 32));
	rasterizer->free(empty);
	rasterizer->free(sk);
	rasterizer->free(mesh);
}

// Corners equal in every byte are kept once and drawn indexed, with the
// picture of the corners as given: a strip of two squares as twelve
// corners, square k on bone k, eight of them distinct (the squares' shared
// edge is on two bones), skinned, drawn without its skeleton's bone, and as
// a multimesh of three; and two triangles apart, which keep their six.
// Bone 1 moves the upper square 0.75 right (12 pixels); a merge that went
// by position alone would stretch it back down to the lower one.
TEST_F(GeometryDrawTest, EqualCornersAreKeptOnceWithTheSamePicture) {
	enum Draw {
		SKINNED,
		BONE_MISSING,
		MULTIMESH,
		STATIC, // no bones or weights: the vertices go to a GL buffer
	};
	struct Pixel {
		int x, y;
		bool drawn;
	};
	struct Case {
		const char *name;
		bool strip;
		Draw how;
		int stored;
		std::vector<Pixel> pixels;
	};
	// 16 pixels a unit, x = 0 at column 32, y = 0 at row 32.
	const Case cases[] = {
		{ "strip, skinned", true, SKINNED, 8, { { 28, 36, true }, { 44, 28, true }, { 28, 28, false }, { 28, 31, false } } },
		{ "strip, bone 1 missing", true, BONE_MISSING, 8, { { 28, 36, true }, { 28, 28, true }, { 44, 28, false } } },
		{ "strip, multimesh", true, MULTIMESH, 8, { { 12, 22, true }, { 36, 22, true }, { 52, 22, true }, { 44, 40, false } } },
		{ "triangles apart", false, SKINNED, 6, { { 16, 40, true }, { 48, 40, true }, { 32, 40, false } } },
		// (38, 30) and (26, 34) lie in the triangles that need the index:
		// the first six kept vertices drawn as given cover neither.
		{ "strip, static", true, STATIC, 6, { { 38, 30, true }, { 26, 34, true }, { 44, 30, false }, { 32, 22, false } } },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		Array a;
		a.resize(VS::ARRAY_MAX);
		DVector<Vector3> pos, nrm;
		DVector<real_t> bones, weights;
		const float h = 0.5f;
		for (int k = 0; k < 2; k++) {
			if (c.strip) {
				const float y0 = k * 0.5f - 0.5f, y1 = y0 + 0.5f;
				for (const Vector3 &v : { Vector3(-h, y0, 0), Vector3(h, y0, 0), Vector3(h, y1, 0), Vector3(-h, y0, 0), Vector3(h, y1, 0), Vector3(-h, y1, 0) })
					pos.push_back(v);
			} else {
				const float x = k ? 1.0f : -1.0f;
				for (const Vector3 &v : { Vector3(x - 0.25f, -0.75f, 0), Vector3(x + 0.25f, -0.75f, 0), Vector3(x, -0.25f, 0) })
					pos.push_back(v);
			}
		}
		for (int i = 0; i < pos.size(); i++) {
			nrm.push_back(Vector3(0, 0, 1));
			const int bone = c.strip ? i / 6 : 0;
			for (int w = 0; w < 4; w++) {
				bones.push_back(w == 0 ? bone : 0);
				weights.push_back(w == 0 ? 1 : 0);
			}
		}
		a[VS::ARRAY_VERTEX] = pos;
		a[VS::ARRAY_NORMAL] = nrm;
		if (c.how != STATIC) {
			a[VS::ARRAY_BONES] = bones;
			a[VS::ARRAY_WEIGHTS] = weights;
		}

		RID sk = rasterizer->skeleton_create();
		rasterizer->skeleton_resize(sk, c.how == BONE_MISSING ? 1 : 2);
		if (c.how != BONE_MISSING)
			rasterizer->skeleton_bone_set_transform(sk, 1, Transform(Matrix3(), Vector3(0.75, 0, 0)));
		Image pictures[2];
		for (int merged = 1; merged >= 0; merged--) {
			rasterizer->set_equal_vertices_merged(merged);
			RID mesh = rasterizer->mesh_create();
			const Surface *s = add(mesh, a);
			rasterizer->set_equal_vertices_merged(true);
			ASSERT_NE(s, nullptr);
			rasterizer->mesh_surface_set_material(mesh, 0, material, false);
			EXPECT_EQ(s->stored_len, merged ? c.stored : pos.size());
			EXPECT_EQ(s->weld_index != nullptr, merged && c.stored < pos.size());
			EXPECT_EQ(s->vertex_id != 0, c.how == STATIC);
			Rasterizer::InstanceData instance;
			instance.skeleton = c.how == MULTIMESH || c.how == STATIC ? RID() : sk;
			RID mm = c.how == MULTIMESH ? row_of_three(mesh) : RID();
			pictures[merged] = draw([&]() {
				if (c.how == MULTIMESH)
					rasterizer->add_multimesh(mm, &instance);
				else
					rasterizer->add_mesh(mesh, &instance);
			});
			if (mm.is_valid())
				rasterizer->free(mm);
			rasterizer->free(mesh);
		}
		const RGBAPicture merged = image_to_rgba(pictures[1]), given = image_to_rgba(pictures[0]);
		EXPECT_TRUE(merged.rgba == given.rgba) << "the picture of the corners as given";
		for (const Pixel &px : c.pixels)
			EXPECT_EQ(drawn(pictures[1], px.x, px.y), px.drawn) << px.x << ", " << px.y;
		rasterizer->free(sk);
	}
}

// Three instances in a row; `visible` 2 draws the first two.
TEST_F(GeometryDrawTest, MultimeshDrawsItsVisibleInstances) {
	RID mesh = square(0.25, false);
	RID mm = row_of_three(mesh);
	Rasterizer::InstanceData instance;
	Image img = draw([&]() { rasterizer->add_multimesh(mm, &instance); });
	for (int i = 0; i < 3; i++)
		EXPECT_TRUE(drawn(img, 32 + (int)row_xs[i] * 16, 24)) << i;
	EXPECT_FALSE(drawn(img, 32, 32));
	EXPECT_FALSE(drawn(img, 40, 24));

	rasterizer->multimesh_set_visible_instances(mm, 2);
	img = draw([&]() { rasterizer->add_multimesh(mm, &instance); });
	EXPECT_TRUE(drawn(img, 16, 24));
	EXPECT_TRUE(drawn(img, 32, 24));
	EXPECT_FALSE(drawn(img, 48, 24));
	rasterizer->free(mm);
	rasterizer->free(mesh);
}

// Each instance's matrix as a uniform gives the bytes of the matrix as
// constant attributes, one draw an instance, and of the matrices as
// per-instance arrays in one instanced draw: in a row, unshaded; turned about y by their own
// angles and lit by a sun shining down -z (each instance its own shade,
// N.L = cos of its angle, and the turned squares reach into one another's
// depth), with and without indices; two of three visible. The middle of
// each instance is computed here.
TEST_F(GeometryDrawTest, MultimeshMatricesAsUniformsGiveTheBytesOfAttributes) {
	RID lit = rasterizer->fixed_material_create();
	rasterizer->fixed_material_set_parameter(lit, VS::FIXED_MATERIAL_PARAM_DIFFUSE, Color(1, 0.5, 0, 1));
	RID sun = rasterizer->light_create(VS::LIGHT_DIRECTIONAL);
	RID sun_instance = rasterizer->light_instance_create(sun);
	rasterizer->light_instance_set_transform(sun_instance, Transform());
	const float angles[3] = { 0.3f, -0.9f, 0.6f };
	struct Case {
		const char *name;
		bool lit, turned, indexed;
		int visible;
	} cases[] = {
		{ "a row, unshaded", false, false, true, -1 },
		{ "turned and lit", true, true, true, -1 },
		{ "turned and lit, no indices", true, true, false, -1 },
		{ "two of three", false, false, false, 2 },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		RID mesh = square(0.4, false, c.indexed);
		rasterizer->mesh_surface_set_material(mesh, 0, c.lit ? lit : material, false);
		RID mm = row_of_three(mesh);
		if (c.turned) {
			for (int i = 0; i < 3; i++)
				rasterizer->multimesh_instance_set_transform(mm, i, Transform(Matrix3(Vector3(0, 1, 0), angles[i]), Vector3(row_xs[i] * 0.6f, 0.5, 0)));
		}
		rasterizer->multimesh_set_visible_instances(mm, c.visible);
		Rasterizer::InstanceData instance;
		const auto add = [&]() {
			if (c.lit)
				rasterizer->add_light(sun_instance);
			rasterizer->add_multimesh(mm, &instance);
		};
		rasterizer->set_instanced_arrays(false);
		const Image uniforms = draw(add);
		rasterizer->set_attribute_instancing(true);
		const Image attributes = draw(add);
		rasterizer->set_attribute_instancing(false);
		rasterizer->set_instanced_arrays(true);
		const Image instanced = draw(add);
		EXPECT_TRUE(image_to_rgba(uniforms).rgba == image_to_rgba(attributes).rgba) << "the uniform gives other bytes";
		EXPECT_TRUE(image_to_rgba(uniforms).rgba == image_to_rgba(instanced).rgba) << "the instanced draw gives other bytes";

		const int drawn_count = c.visible < 0 ? 3 : c.visible;
		for (int i = 0; i < 3; i++) {
			const int x = 32 + (int)std::lround(row_xs[i] * (c.turned ? 0.6f : 1.0f) * 16);
			const Color got = image_pixel(uniforms, x, 24);
			if (i >= drawn_count) {
				EXPECT_NEAR(got.r, background.r, 0.02) << i;
				continue;
			}
			const float shade = c.lit ? std::cos(c.turned ? angles[i] : 0.0f) : 1.0f;
			EXPECT_NEAR(got.r, shade, 0.01) << i;
			EXPECT_NEAR(got.g, 0.5 * shade, 0.01) << i;
			EXPECT_NEAR(got.b, 0, 0.01) << i;
		}
		rasterizer->free(mm);
		rasterizer->free(mesh);
	}
	rasterizer->free(sun_instance);
	rasterizer->free(sun);
	rasterizer->free(lit);
}

// Instances handed over in camera space (the camera's inverse times the
// element's transform times the instance's, made once an instance on the
// CPU) give within 1 of each channel the picture of the program that makes
// those products at every vertex, as uniforms, as constant attributes and
// in one instanced draw: unshaded under a moved element, and turned about
// y by their own angles, lit by a sun shining down -z, under an element
// turned about z and scaled. The middle of each instance, where the
// element and the camera put it, and its shade, cos of its own angle (the
// element's turn about z keeps each normal's z), are computed here.
TEST_F(GeometryDrawTest, MultimeshInstancesTurnedOnceOnTheCpuGiveThePictureOfTheProgramsProduct) {
	RID lit = rasterizer->fixed_material_create();
	rasterizer->fixed_material_set_parameter(lit, VS::FIXED_MATERIAL_PARAM_DIFFUSE, Color(1, 0.5, 0, 1));
	RID sun = rasterizer->light_create(VS::LIGHT_DIRECTIONAL);
	RID sun_instance = rasterizer->light_instance_create(sun);
	rasterizer->light_instance_set_transform(sun_instance, Transform());
	const float angles[3] = { 0.3f, -0.9f, 0.6f };
	Transform turned_element(Matrix3(Vector3(0, 0, 1), 0.3), Vector3(0.2, -0.3, -0.5));
	turned_element.basis.scale(Vector3(1.2, 1.2, 1.2));
	struct Case {
		const char *name;
		bool lit;
		Transform element;
		bool indexed;
	} cases[] = {
		{ "a row, unshaded, moved", false, Transform(Matrix3(), Vector3(0.25, -0.5, 0.3)), true },
		{ "turned and lit", true, turned_element, true },
		{ "turned and lit, no indices", true, turned_element, false },
	};
	struct Mode {
		const char *name;
		bool instanced_arrays, attributes;
	} modes[] = {
		{ "uniforms", false, false },
		{ "constant attributes", false, true },
		{ "one instanced draw", true, false },
	};
	for (const Case &c : cases) {
		RID mesh = square(0.3, false, c.indexed);
		rasterizer->mesh_surface_set_material(mesh, 0, c.lit ? lit : material, false);
		RID mm = row_of_three(mesh);
		std::vector<Transform> own(3);
		for (int i = 0; i < 3; i++) {
			own[i] = Transform(c.lit ? Matrix3(Vector3(0, 1, 0), angles[i]) : Matrix3(), Vector3(row_xs[i] * 0.6f, 0.5, 0));
			rasterizer->multimesh_instance_set_transform(mm, i, own[i]);
		}
		Rasterizer::InstanceData instance;
		instance.transform = c.element;
		const auto add = [&]() {
			if (c.lit)
				rasterizer->add_light(sun_instance);
			rasterizer->add_multimesh(mm, &instance);
		};
		for (const Mode &m : modes) {
			SCOPED_TRACE(std::string(c.name) + ", " + m.name);
			rasterizer->set_instanced_arrays(m.instanced_arrays);
			rasterizer->set_attribute_instancing(m.attributes);
			const Image turned_once = draw(add);
			EXPECT_TRUE(rasterizer->get_material_shader().get_version() & ((uint64_t)1 << MaterialShaderGLES2::INSTANCE_IN_VIEW));
			rasterizer->set_instance_products(false);
			const Image per_vertex = draw(add);
			rasterizer->set_instance_products(true);
			const std::vector<uint8_t> a = image_to_rgba(turned_once).rgba, b = image_to_rgba(per_vertex).rgba;
			ASSERT_EQ(a.size(), b.size());
			int worst = 0;
			for (size_t i = 0; i < a.size(); i++)
				worst = std::max(worst, std::abs(int(a[i]) - int(b[i])));
			EXPECT_LE(worst, 1);
			for (int i = 0; i < 3; i++) {
				// The camera at z = 2, 90 degrees over 64 pixels.
				const Vector3 centre = (c.element * own[i]).origin;
				const float depth = 2 - centre.z;
				const int x = (int)std::floor(32 + 32 * centre.x / depth), y = (int)std::floor(32 - 32 * centre.y / depth);
				const Color got = image_pixel(turned_once, x, y);
				const float shade = c.lit ? std::cos(angles[i]) : 1.0f;
				EXPECT_NEAR(got.r, shade, 0.01) << i;
				EXPECT_NEAR(got.g, 0.5 * shade, 0.01) << i;
				EXPECT_NEAR(got.b, 0, 0.01) << i;
			}
		}
		rasterizer->free(mm);
		rasterizer->free(mesh);
	}
	rasterizer->set_attribute_instancing(false);
	rasterizer->set_instanced_arrays(true);
	rasterizer->free(sun_instance);
	rasterizer->free(sun);
	rasterizer->free(lit);
}

// A multimesh's instances go nearest first only where no two can leave
// fragments of one stored depth at a pixel, and the picture is then the
// one of their own order (byte for byte, the order forced). The mesh is a
// square at z = 0, red at its -x edge and green at its +x edge, with a
// triangle of no area at z = -1 that deepens its box behind it. Squares
// apart in depth, given farthest first, go nearest first. Two on one
// plane, the second turned half round y (its green edge at -x), meet
// there; it is the nearer by its box, yet it is drawn last as it is
// given, so every pixel of the squares is its (worked out at one pixel).
TEST_F(GeometryDrawTest, MultimeshInstancesGoNearestFirstOnlyWhereNoTwoMeet) {
	RID coloured = rasterizer->fixed_material_create();
	rasterizer->fixed_material_set_parameter(coloured, VS::FIXED_MATERIAL_PARAM_DIFFUSE, Color(1, 1, 1, 1));
	rasterizer->fixed_material_set_flag(coloured, VS::FIXED_MATERIAL_FLAG_USE_COLOR_ARRAY, true);
	rasterizer->material_set_flag(coloured, VS::MATERIAL_FLAG_UNSHADED, true);
	rasterizer->material_set_flag(coloured, VS::MATERIAL_FLAG_DOUBLE_SIDED, true);
	const float h = 0.5;
	const Color red(1, 0, 0, 1), green(0, 1, 0, 1);
	Array a;
	a.resize(VS::ARRAY_MAX);
	a[VS::ARRAY_VERTEX] = v3({ Vector3(-h, h, 0), Vector3(h, h, 0), Vector3(h, -h, 0), Vector3(-h, -h, 0), Vector3(0, 0, -1), Vector3(0, 0, -1), Vector3(0, 0, -1) });
	a[VS::ARRAY_COLOR] = dv<Color>({ red, green, green, red, red, red, red });
	a[VS::ARRAY_INDEX] = dv<int>({ 0, 1, 2, 0, 2, 3, 4, 5, 6 });
	RID mesh = rasterizer->mesh_create();
	rasterizer->mesh_add_surface(mesh, VS::PRIMITIVE_TRIANGLES, a, Array(), false);
	rasterizer->mesh_surface_set_material(mesh, 0, coloured, false);
	const Matrix3 half_turn(-1, 0, 0, 0, 1, 0, 0, 0, -1);
	struct Case {
		const char *name;
		std::vector<Transform> instances;
		bool nearest_first;
	} cases[] = {
		{ "apart, farthest first", { Transform(Matrix3(), Vector3(-0.4, 0, -5)), Transform(Matrix3(), Vector3(0, 0.2, -3)), Transform(Matrix3(), Vector3(0.4, 0, -1)) }, true },
		{ "meeting on one plane, the nearer box last", { Transform(Matrix3(), Vector3(0, 0, -1)), Transform(half_turn, Vector3(0, 0, -1)) }, false },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		RID mm = rasterizer->multimesh_create();
		rasterizer->multimesh_set_mesh(mm, mesh);
		rasterizer->multimesh_set_instance_count(mm, (int)c.instances.size());
		for (int i = 0; i < (int)c.instances.size(); i++)
			rasterizer->multimesh_instance_set_transform(mm, i, c.instances[i]);
		rasterizer->multimesh_set_aabb(mm, AABB(Vector3(-2, -2, -7), Vector3(4, 4, 8)));
		Rasterizer::InstanceData instance;
		const auto add = [&]() { rasterizer->add_multimesh(mm, &instance); };
		const char *modes[] = { "uniforms", "constant attributes", "one instanced draw" };
		for (int mode = 0; mode < 3; mode++) {
			SCOPED_TRACE(modes[mode]);
			rasterizer->set_instanced_arrays(mode == 2);
			rasterizer->set_attribute_instancing(mode == 1);
			draw(add); // the instances unchanged since a frame before
			const uint32_t before = rasterizer->get_multimesh_nearest_first_draws();
			const Image free_order = draw(add);
			EXPECT_EQ(rasterizer->get_multimesh_nearest_first_draws() - before, c.nearest_first ? 1u : 0u);
			rasterizer->set_multimesh_orders_free(false);
			const Image own_order = draw(add);
			rasterizer->set_multimesh_orders_free(true);
			EXPECT_EQ(image_to_rgba(free_order).rgba, image_to_rgba(own_order).rgba);
			if (!c.nearest_first) {
				// The camera at z = 2, 90 degrees over 64 pixels: pixel 29's
				// centre sees x = -0.234 at z = -1, where the turned square
				// is 0.734 green.
				const float x = -(32 - 29.5f) / 32 * 3, t = (h - x) / (2 * h);
				const Color got = image_pixel(free_order, 29, 32);
				EXPECT_NEAR(got.r, 1 - t, 0.02);
				EXPECT_NEAR(got.g, t, 0.02);
			}
		}
		rasterizer->free(mm);
	}
	rasterizer->set_attribute_instancing(false);
	rasterizer->set_instanced_arrays(true);
	rasterizer->free(mesh);
	rasterizer->free(coloured);
}

// A multimesh's instances are kept without each being tested against the
// pass's planes only where a box holding all of them lies inside every
// plane: two squares in view (their box made once they stayed unchanged
// for a frame); one of them moved past the left edge (not on the frame of
// the move, nor after), behind the camera, or not finite. The squares in
// view are drawn all the same (a pixel of each).
TEST_F(GeometryDrawTest, MultimeshInstancesGoUntestedOnlyWhereAllAreInView) {
	const float h = 0.25;
	Array a;
	a.resize(VS::ARRAY_MAX);
	a[VS::ARRAY_VERTEX] = v3({ Vector3(-h, h, 0), Vector3(h, h, 0), Vector3(h, -h, 0), Vector3(-h, -h, 0) });
	a[VS::ARRAY_NORMAL] = v3({ Vector3(0, 0, 1), Vector3(0, 0, 1), Vector3(0, 0, 1), Vector3(0, 0, 1) });
	a[VS::ARRAY_INDEX] = dv<int>({ 0, 1, 2, 0, 2, 3 });
	RID mesh = rasterizer->mesh_create();
	rasterizer->mesh_add_surface(mesh, VS::PRIMITIVE_TRIANGLES, a, Array(), false);
	rasterizer->mesh_surface_set_material(mesh, 0, material, false);
	const Vector3 left(-1, 0, -1), right(1, 0, -1);
	struct Case {
		const char *name;
		Vector3 moved; // where the right square goes after two frames
		bool untested_after;
	} cases[] = {
		{ "both kept in view", right, true },
		{ "past the left edge", Vector3(-50, 0, -1), false },
		{ "behind the camera", Vector3(1, 0, 5), false },
		{ "not finite", Vector3(NAN, 0, -1), false },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		RID mm = rasterizer->multimesh_create();
		rasterizer->multimesh_set_mesh(mm, mesh);
		rasterizer->multimesh_set_instance_count(mm, 2);
		rasterizer->multimesh_instance_set_transform(mm, 0, Transform(Matrix3(), left));
		rasterizer->multimesh_instance_set_transform(mm, 1, Transform(Matrix3(), right));
		rasterizer->multimesh_set_aabb(mm, AABB(Vector3(-60, -1, -2), Vector3(120, 2, 10)));
		Rasterizer::InstanceData instance;
		const auto add = [&]() { rasterizer->add_multimesh(mm, &instance); };
		const auto untested = [&]() {
			const uint32_t before = rasterizer->get_multimesh_all_in_draws();
			const Image img = draw(add);
			return std::make_pair(rasterizer->get_multimesh_all_in_draws() - before, img);
		};
		EXPECT_EQ(untested().first, 0u) << "the frame of the change";
		const auto kept = untested();
		EXPECT_EQ(kept.first, 1u);
		// The camera at z = 2, 90 degrees over 64 pixels: the squares at
		// z = -1 centre on pixels 21.3 and 42.7.
		for (int px : { 21, 42 })
			EXPECT_GT(image_pixel(kept.second, px, 32).r, 0.05) << px;
		rasterizer->multimesh_instance_set_transform(mm, 1, Transform(Matrix3(), c.moved));
		EXPECT_EQ(untested().first, 0u) << "the frame of the move";
		const auto after = untested();
		EXPECT_EQ(after.first, c.untested_after ? 1u : 0u);
		EXPECT_GT(image_pixel(after.second, 21, 32).r, 0.05);
		rasterizer->free(mm);
	}
	rasterizer->free(mesh);
}

// A chunk whose normals start after its first vertex is drawn whole; a chunk
// still being built is not drawn.
TEST_F(GeometryDrawTest, ImmediateChunksAreDrawn) {
	RID im = rasterizer->immediate_create();
	rasterizer->immediate_set_material(im, material);
	rasterizer->immediate_begin(im, VS::PRIMITIVE_TRIANGLES, RID());
	rasterizer->immediate_vertex(im, Vector3(-1, 1, 0));
	rasterizer->immediate_normal(im, Vector3(0, 0, 1));
	rasterizer->immediate_vertex(im, Vector3(1, 1, 0));
	rasterizer->immediate_vertex(im, Vector3(-1, -1, 0));
	rasterizer->immediate_end(im);
	Rasterizer::InstanceData instance;
	Image img = draw([&]() { rasterizer->add_immediate(im, &instance); });
	EXPECT_TRUE(drawn(img, 24, 24));
	EXPECT_FALSE(drawn(img, 44, 44));
	rasterizer->free(im);
}

// Particles are simulated once per frame, however many elements draw them.
TEST_F(GeometryDrawTest, ParticlesDrawAndAdvanceOncePerFrame) {
	TestOS::get()->use_fake_clock = true;
	TestOS::get()->fake_ticks_usec = 0; // the simulation time stays below one lifetime
	RID p = rasterizer->particles_create();
	rasterizer->particles_set_material(p, material, false);
	rasterizer->particles_set_variable(p, VS::PARTICLE_GRAVITY, 0);
	rasterizer->particles_set_variable(p, VS::PARTICLE_INITIAL_SIZE, 0.2);
	rasterizer->particles_set_variable(p, VS::PARTICLE_FINAL_SIZE, 0.2);
	rasterizer->particles_set_color_phase_color(p, 0, Color(1, 0.5, 0, 1));
	RID inst = rasterizer->particles_instance_create(p);
	const RasterizerGLES2::ParticlesInstance *pi = rasterizer->get_particles_instance(inst);
	Rasterizer::InstanceData instance;
	// Births are staggered over the lifetime: after a second some are alive.
	float previous = 0;
	int covered = 0;
	for (int f = 0; f < 10; f++) {
		TestOS::get()->fake_ticks_usec += 100000;
		const Image img = draw([&]() {
			rasterizer->add_particles(inst, &instance);
			rasterizer->add_particles(inst, &instance);
		});
		EXPECT_TRUE(pi->process_state.valid);
		covered = covered_count(img);
		if (f > 0) {
			EXPECT_NEAR(pi->process_state.time - previous, 0.1, 1e-4) << "frame " << f;
		}
		previous = pi->process_state.time;
	}
	EXPECT_GT(covered, 0);
	EXPECT_TRUE(rasterizer->needs_to_draw_next_frame());
	TestOS::get()->use_fake_clock = false;
	rasterizer->free(inst);
	rasterizer->free(p);
}

// A particle batch's program takes its corners in camera space and the
// camera's transform as the world transform; a multimesh drawn after it in
// the same list is moved by its own world transform and its instances
// again: its three squares one unit down from where their instances put
// them.
TEST_F(GeometryDrawTest, MultimeshAfterAParticleBatchKeepsItsWorldTransform) {
	TestOS::get()->use_fake_clock = true;
	TestOS::get()->fake_ticks_usec = 0;
	RID mesh = square(0.25, false);
	RID mm = row_of_three(mesh);
	Rasterizer::InstanceData moved;
	moved.transform.origin = Vector3(0, -1, 0);
	// Still particles at the origin, in the opaque list before the
	// multimesh (no instancing flag of their own).
	RID p = rasterizer->particles_create();
	rasterizer->particles_set_amount(p, 4);
	rasterizer->particles_set_material(p, material, false);
	rasterizer->particles_set_variable(p, VS::PARTICLE_LINEAR_VELOCITY, 0);
	rasterizer->particles_set_variable(p, VS::PARTICLE_GRAVITY, 0);
	rasterizer->particles_set_variable(p, VS::PARTICLE_INITIAL_SIZE, 0.1);
	rasterizer->particles_set_variable(p, VS::PARTICLE_FINAL_SIZE, 0.1);
	rasterizer->particles_set_emission_half_extents(p, Vector3());
	RID inst = rasterizer->particles_instance_create(p);
	Rasterizer::InstanceData at_origin;
	Image img;
	uint32_t batches = 0;
	for (int f = 0; f < 4; f++) {
		TestOS::get()->fake_ticks_usec += 300000;
		const uint32_t before = rasterizer->get_particle_batch_draws();
		img = draw([&]() {
			rasterizer->add_particles(inst, &at_origin);
			rasterizer->add_multimesh(mm, &moved);
		});
		batches += rasterizer->get_particle_batch_draws() - before;
	}
	EXPECT_GT(batches, 0u);
	EXPECT_TRUE(drawn(img, 32, 32)) << "the particles";
	for (int i = 0; i < 3; i++) {
		EXPECT_TRUE(drawn(img, 32 + (int)row_xs[i] * 16, 40)) << i;
		EXPECT_FALSE(drawn(img, 32 + (int)row_xs[i] * 16, 24)) << i;
	}
	TestOS::get()->use_fake_clock = false;
	rasterizer->free(inst);
	rasterizer->free(p);
	rasterizer->free(mm);
	rasterizer->free(mesh);
}

// A batch goes nearest first only where every fragment of it has one
// colour (unshaded, one colour, no texture, no blending), and then gives
// the picture of the draw order: quads at one spot tie in depth with one
// another and, for a second system on the same spot, with the depths the
// first left, where the last one drawn must win (the list orders the two
// systems by where their materials lie in memory, so the centre is the red
// or the blue one of whichever is drawn last, as in the picture of a draw
// a quad); a spread burst hides its quads by depth.
// Coloured by their life, quads at one spot are told apart by the order
// (the last one in the draw list colours the spot), and a blended burst
// that writes its depth blends only the quads drawn before a nearer one:
// both keep the draw order.
TEST_F(GeometryDrawTest, ParticleBatchesGoNearestFirstOnlyWhereTheOrderChangesNoPixel) {
	TestOS::get()->use_fake_clock = true;
	TestOS::get()->fake_ticks_usec = 0;
	const auto one_colour = [&](const Color &p_color, bool p_blended) {
		RID m = rasterizer->fixed_material_create();
		rasterizer->fixed_material_set_parameter(m, VS::FIXED_MATERIAL_PARAM_DIFFUSE, p_color);
		rasterizer->fixed_material_set_flag(m, VS::FIXED_MATERIAL_FLAG_USE_ALPHA, p_blended);
		rasterizer->material_set_flag(m, VS::MATERIAL_FLAG_UNSHADED, true);
		if (p_blended)
			rasterizer->material_set_depth_draw_mode(m, VS::MATERIAL_DEPTH_DRAW_ALWAYS);
		return m;
	};
	const auto by_life = [&]() {
		RID m = one_colour(Color(1, 1, 1, 1), false);
		rasterizer->fixed_material_set_flag(m, VS::FIXED_MATERIAL_FLAG_USE_COLOR_ARRAY, true);
		return m;
	};
	const int LAST = -2, EITHER = -3;
	struct Case {
		const char *name;
		RID materials[2]; // the second, when valid, draws a second system on the first's spot
		bool spread;      // moving apart, else all at the emitter
		bool nearest_first;
		int centre; // the centre pixel's colour: -1 not known, LAST that of the last particle in the list, EITHER one system's
	} cases[] = {
		{ "one colour, at one spot, a second system on the first's depths", { one_colour(Color(1, 0, 0, 1), false), one_colour(Color(0, 0, 1, 1), false) }, false, true, EITHER },
		{ "one colour, spread", { one_colour(Color(0, 0, 1, 1), false), RID() }, true, true, -1 },
		{ "coloured by life, at one spot", { by_life(), RID() }, false, false, LAST },
		{ "blended, depth written, spread", { one_colour(Color(0, 0, 1, 0.5), true), RID() }, true, false, -1 },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		RID systems[2], instances[2];
		int count = 0;
		for (RID m : c.materials) {
			if (!m.is_valid())
				continue;
			RID p = rasterizer->particles_create();
			rasterizer->particles_set_amount(p, 30);
			rasterizer->particles_set_material(p, m, false);
			rasterizer->particles_set_variable(p, VS::PARTICLE_LIFETIME, 0.5);
			rasterizer->particles_set_variable(p, VS::PARTICLE_SPREAD, 1);
			rasterizer->particles_set_variable(p, VS::PARTICLE_GRAVITY, 0);
			rasterizer->particles_set_variable(p, VS::PARTICLE_LINEAR_VELOCITY, c.spread ? 2 : 0);
			rasterizer->particles_set_variable(p, VS::PARTICLE_INITIAL_SIZE, 0.25);
			rasterizer->particles_set_variable(p, VS::PARTICLE_FINAL_SIZE, c.spread ? 0.1 : 0.25);
			rasterizer->particles_set_emission_half_extents(p, Vector3());
			rasterizer->particles_set_color_phases(p, 2);
			rasterizer->particles_set_color_phase_color(p, 0, Color(1, 0.2, 0, 1));
			rasterizer->particles_set_color_phase_pos(p, 1, 1);
			rasterizer->particles_set_color_phase_color(p, 1, Color(0, 0.4, 1, 1));
			systems[count] = p;
			instances[count++] = rasterizer->particles_instance_create(p);
		}
		Rasterizer::InstanceData instance;
		const auto add = [&]() {
			for (int k = 0; k < count; k++)
				rasterizer->add_particles(instances[k], &instance);
		};
		for (int f = 0; f < 8; f++) { // past one lifetime: every particle alive
			TestOS::get()->fake_ticks_usec += 100000;
			const uint32_t before = rasterizer->get_particle_batch_nearest_first_draws();
			const Image one = draw(add);
			EXPECT_EQ(rasterizer->get_particle_batch_nearest_first_draws() - before, c.nearest_first ? (uint32_t)count : 0u) << "frame " << f;
			// A batch keeps its colours (when its program reads them) in a
			// table of its own, in index order.
			const ParticleSystemDrawInfoSW &list = rasterizer->get_particle_draw_info();
			const auto drawn_colour = [&](int p_k) { return list.batch_colors[list.draw_info_order[p_k] - list.draw_info]; };
			const Color last = drawn_colour(29);
			const Color first = drawn_colour(0);
			rasterizer->set_particles_batched(false);
			const Image each = draw(add); // the clock held: the same particles, in the draw order
			rasterizer->set_particles_batched(true);
			const RGBAPicture a = image_to_rgba(one), b = image_to_rgba(each);
			ASSERT_EQ(a.rgba.size(), b.rgba.size());
			int largest = 0, differing = 0;
			for (size_t k = 0; k < a.rgba.size(); k += 4) {
				int d = 0;
				for (int ch = 0; ch < 4; ch++)
					d = std::max(d, std::abs(a.rgba[k + ch] - b.rgba[k + ch]));
				largest = std::max(largest, d);
				differing += d > 0;
			}
			EXPECT_LE(largest, 1) << "frame " << f << ": " << differing << " pixels differ";
			if (f == 7) {
				EXPECT_GT(covered_count(one), 20);
				const uint8_t *px = &a.rgba[(32 * a.width + 32) * 4];
				if (c.centre == EITHER) {
					const int rgb = (px[0] << 16) | (px[1] << 8) | px[2];
					EXPECT_TRUE(rgb == 0xFF0000 || rgb == 0x0000FF) << std::hex << rgb;
					EXPECT_EQ(memcmp(px, &b.rgba[(32 * b.width + 32) * 4], 3), 0);
				} else if (c.centre == LAST) {
					const float channels[3] = { last.r, last.g, last.b };
					for (int ch = 0; ch < 3; ch++)
						EXPECT_NEAR(px[ch], channels[ch] * 255, 1.0) << "channel " << ch;
					EXPECT_GT(std::abs(last.r - first.r) * 255, 4) << "the first and the last differ";
				}
			}
		}
		for (int k = 0; k < count; k++) {
			rasterizer->free(instances[k]);
			rasterizer->free(systems[k]);
		}
		for (RID m : c.materials) {
			if (m.is_valid())
				rasterizer->free(m);
		}
	}
	TestOS::get()->use_fake_clock = false;
}

// A system's quads in one draw give the pictures of one draw per quad
// within one a channel (the batch's corners are put in camera space on the
// CPU, a draw per quad has the vertex program do it): a burst of
// overlapping quads coloured by their life, blended back to front over one
// another (the alpha list), the same burst lit by a directional light, and
// coloured by its tangents (in camera space, as the normals); and drawn by
// materials whose vertex code reads the model's own space, WORLD_MATRIX or
// MODELVIEW_MATRIX with SRC_VERTEX (drawn a quad at a time: in one draw
// the corners are already in camera space); a single-coloured unshaded
// burst (its program reads positions only), and a lit one without the
// colour array (positions and normals); more particles than any system
// before. Added to the screen or taken from it without writing depth, a
// batch goes in index order and must give the picture of the batch
// farthest first to the bit; writing depth, it keeps that order. Each
// picture is drawn again with the frame clock held, so both ways draw the
// same particles. One
// particle at rest at the emitter fills the square its quad covers with
// its phase's colour.
TEST_F(GeometryDrawTest, ParticlesInOneDrawGiveThePictureOfADrawPerQuad) {
	TestOS::get()->use_fake_clock = true;
	TestOS::get()->fake_ticks_usec = 0;
	const auto colored = [&](bool p_alpha, bool p_unshaded, bool p_color_array = true) {
		RID m = rasterizer->fixed_material_create();
		rasterizer->fixed_material_set_parameter(m, VS::FIXED_MATERIAL_PARAM_DIFFUSE, p_color_array ? Color(1, 1, 1, p_alpha ? 0.5 : 1) : Color(0.8, 0.5, 0.2, 1));
		rasterizer->fixed_material_set_flag(m, VS::FIXED_MATERIAL_FLAG_USE_COLOR_ARRAY, p_color_array);
		rasterizer->fixed_material_set_flag(m, VS::FIXED_MATERIAL_FLAG_USE_ALPHA, p_alpha);
		rasterizer->material_set_flag(m, VS::MATERIAL_FLAG_UNSHADED, p_unshaded);
		rasterizer->material_set_flag(m, VS::MATERIAL_FLAG_DOUBLE_SIDED, true);
		return m;
	};
	RID world_shader = rasterizer->shader_create(VS::SHADER_MATERIAL);
	rasterizer->shader_set_code(world_shader, "VERTEX = (INV_CAMERA_MATRIX * (WORLD_MATRIX * vec4(SRC_VERTEX, 1.0))).xyz;", "DIFFUSE = COLOR.rgb;", "", 0, 0, 0);
	RID source_shader = rasterizer->shader_create(VS::SHADER_MATERIAL);
	rasterizer->shader_set_code(source_shader, "VERTEX = (MODELVIEW_MATRIX * vec4(SRC_VERTEX, 1.0)).xyz;", "DIFFUSE = COLOR.rgb;", "", 0, 0, 0);
	RID tangent_shader = rasterizer->shader_create(VS::SHADER_MATERIAL);
	rasterizer->shader_set_code(tangent_shader, "", "DIFFUSE = TANGENT * 0.5 + vec3(0.5);", "", 0, 0, 0);
	// Added to (or taken from) the screen without writing depth: any order
	// of the quads gives the same picture, and the batch keeps the index
	// order.
	const auto added = [&](VS::MaterialBlendMode p_mode, bool p_unshaded, VS::MaterialDepthDrawMode p_depth = VS::MATERIAL_DEPTH_DRAW_OPAQUE_ONLY) {
		RID m = colored(true, p_unshaded);
		rasterizer->material_set_blend_mode(m, p_mode);
		rasterizer->material_set_depth_draw_mode(m, p_depth);
		return m;
	};
	const RID quadrants_tex = quadrants_texture();
	const auto textured = [&](RID p_material) {
		rasterizer->fixed_material_set_texture(p_material, VS::FIXED_MATERIAL_PARAM_DIFFUSE, quadrants_tex);
		return p_material;
	};
	// Vertex code that writes VERTEX: the batch keeps every triangle, and
	// finds its uvs in place after a batch that left some out.
	RID moving_shader = rasterizer->shader_create(VS::SHADER_MATERIAL);
	rasterizer->shader_set_code(moving_shader, "VERTEX = VERTEX * 1.0;", "uniform texture t; DIFFUSE = tex(t, UV).rgb;", "", 0, 0, 0);
	const auto one_sided = [&](RID p_material) {
		rasterizer->material_set_flag(p_material, VS::MATERIAL_FLAG_DOUBLE_SIDED, false);
		return p_material;
	};
	const auto shaded_by = [&](RID p_shader) {
		RID m = rasterizer->material_create();
		rasterizer->material_set_shader(m, p_shader);
		rasterizer->material_set_flag(m, VS::MATERIAL_FLAG_UNSHADED, true);
		rasterizer->material_set_flag(m, VS::MATERIAL_FLAG_DOUBLE_SIDED, true);
		return m;
	};
	const auto textured_by = [&](RID p_shader) {
		RID m = shaded_by(p_shader);
		rasterizer->material_set_param(m, "t", quadrants_tex);
		return m;
	};
	struct Case {
		const char *name;
		RID material;
		bool lit;
		bool batched; // drawn in one call
		int amount = 40;
		bool index_order = false; // the quads in index order
		// Compared with the batch farthest first, to the bit: added or
		// taken away, a fragment's term rounds apart from the same
		// fragment drawn alone, and the terms of overlapping quads add up.
		bool against_sorted = index_order;
		bool vflip = false; // the target's rows the other way up
		float size = 0; // the quads' half size at birth (to a third of it at death), else 0.3 to 0.1
		Vector3 at = Vector3(); // the emitter
		bool leaves_out = false; // some triangles reach no pixel centre and are left out of the batch
	} cases[] = {
		{ "blended", colored(true, true), false, true },
		{ "lit", colored(false, false), true, true },
		{ "one colour", colored(false, true, false), false, true },
		{ "lit, one colour", colored(false, false, false), true, true },
		{ "tangents", shaded_by(tangent_shader), false, true },
		// More particles than any system before: the batch's buffers grow.
		{ "one colour, more particles", colored(false, true, false), false, true, 300 },
		{ "added", added(VS::MATERIAL_BLEND_MODE_ADD, true), false, true, 40, true },
		{ "taken away, lit", added(VS::MATERIAL_BLEND_MODE_SUB, false), true, true, 40, true },
		// A nearer quad drawn first would hide a farther one.
		{ "added, writing depth", added(VS::MATERIAL_BLEND_MODE_ADD, true, VS::MATERIAL_DEPTH_DRAW_ALWAYS), false, true, 40, false, true },
		{ "world matrix", shaded_by(world_shader), false, false },
		{ "source vertex", shaded_by(source_shader), false, false },
		// The batch winds its triangles against the front face and turns
		// the front face over for its draw: one-sided quads are still
		// kept and lit quads still lit on their front, with the target
		// either way up.
		{ "one side", one_sided(colored(false, true)), false, true },
		{ "one side, target flipped", one_sided(colored(false, true)), false, true, 40, false, false, true },
		{ "lit, one side, target flipped", one_sided(colored(false, false)), true, true, 40, false, false, true },
		{ "lit, target flipped", colored(false, false), true, true, 40, false, false, true },
		// More particles than any system before, with uvs: the batch's
		// uvs grow with its corners.
		{ "textured, more particles", textured(colored(false, true)), false, true, 400 },
		// Quads of a pixel or so: a batch leaves out the triangles that
		// cover no pixel centre, which must be all it leaves out, whatever
		// the corners carry, with the target either way up, and with the
		// burst across each side of the view, about the eye and through
		// the near plane.
		{ "tiny", colored(false, true, false), false, true, 300, false, false, false, 0.04f, Vector3(), true },
		{ "tiny, target flipped", colored(false, true, false), false, true, 300, false, false, true, 0.04f, Vector3(), true },
		{ "tiny, blended", colored(true, true), false, true, 300, false, false, false, 0.04f, Vector3(), true },
		{ "tiny, textured", textured(colored(false, true)), false, true, 300, false, false, false, 0.04f, Vector3(), true },
		{ "textured, moved by vertex code", textured_by(moving_shader), false, true },
		{ "tiny, lit, one colour", colored(false, false, false), true, true, 300, false, false, false, 0.04f, Vector3(), true },
		{ "tiny, tangents", shaded_by(tangent_shader), false, true, 300, false, false, false, 0.04f, Vector3(), true },
		{ "tiny, across the left side", colored(false, true, false), false, true, 300, false, false, false, 0.04f, Vector3(-2, 0, 0), true },
		{ "tiny, across the right side", colored(false, true, false), false, true, 300, false, false, false, 0.04f, Vector3(2, 0, 0), true },
		{ "tiny, across the top", colored(false, true, false), false, true, 300, false, false, true, 0.04f, Vector3(0, 2, 0), true },
		{ "tiny, across the bottom", colored(false, true, false), false, true, 300, false, false, false, 0.04f, Vector3(0, -2, 0), true },
		{ "tiny, about the eye and the near plane", colored(false, true, false), false, true, 300, false, false, false, 0.04f, Vector3(0, 0, 1.6f) },
	};
	RID sun = rasterizer->light_create(VS::LIGHT_DIRECTIONAL);
	RID sun_instance = rasterizer->light_instance_create(sun);
	rasterizer->light_instance_set_transform(sun_instance, Transform(Matrix3(Vector3(1, 1, 0).normalized(), 0.6), Vector3()));

	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		RID p = rasterizer->particles_create();
		rasterizer->particles_set_amount(p, c.amount);
		rasterizer->particles_set_material(p, c.material, false);
		rasterizer->particles_set_variable(p, VS::PARTICLE_LIFETIME, 1);
		rasterizer->particles_set_variable(p, VS::PARTICLE_SPREAD, 1);
		rasterizer->particles_set_variable(p, VS::PARTICLE_GRAVITY, 0);
		rasterizer->particles_set_variable(p, VS::PARTICLE_LINEAR_VELOCITY, 1.5);
		rasterizer->particles_set_variable(p, VS::PARTICLE_INITIAL_SIZE, c.size > 0 ? c.size : 0.3);
		rasterizer->particles_set_variable(p, VS::PARTICLE_FINAL_SIZE, c.size > 0 ? c.size / 3 : 0.1);
		rasterizer->particles_set_emission_half_extents(p, Vector3(0.2, 0.2, 0.2));
		rasterizer->particles_set_color_phases(p, 2);
		rasterizer->particles_set_color_phase_color(p, 0, Color(1, 0.2, 0, 1));
		rasterizer->particles_set_color_phase_pos(p, 1, 1);
		rasterizer->particles_set_color_phase_color(p, 1, Color(0, 0.4, 1, 1));
		RID inst = rasterizer->particles_instance_create(p);
		rasterizer->particles_instance_set_transform(inst, Transform(Matrix3(), c.at));
		Rasterizer::InstanceData instance;
		const auto add = [&]() {
			if (c.lit)
				rasterizer->add_light(sun_instance);
			rasterizer->add_particles(inst, &instance);
		};
		int compared = 0;
		const uint32_t left_out_before = rasterizer->get_particle_batch_triangles_left_out();
		for (int f = 0; f < 12; f++) {
			TestOS::get()->fake_ticks_usec += 70000;
			const uint32_t before = rasterizer->get_particle_batch_draws();
			const uint32_t index_before = rasterizer->get_particle_batch_index_order_draws();
			const Image one = draw(add, c.vflip);
			EXPECT_EQ(rasterizer->get_particle_batch_draws() - before, c.batched ? 1u : 0u) << "frame " << f;
			EXPECT_EQ(rasterizer->get_particle_batch_index_order_draws() - index_before, c.index_order ? 1u : 0u) << "frame " << f;
			if (c.against_sorted)
				rasterizer->set_particle_orders_free(false);
			else
				rasterizer->set_particles_batched(false);
			const Image each = draw(add, c.vflip); // the clock held: the same particles
			rasterizer->set_particles_batched(true);
			rasterizer->set_particle_orders_free(true);
			const RGBAPicture a = image_to_rgba(one), b = image_to_rgba(each);
			int largest = 0, differing = 0;
			for (size_t k = 0; k < a.rgba.size() && k < b.rgba.size(); k += 4) {
				int d = 0;
				for (int ch = 0; ch < 4; ch++)
					d = std::max(d, std::abs(a.rgba[k + ch] - b.rgba[k + ch]));
				largest = std::max(largest, d);
				differing += d > 0;
			}
			ASSERT_EQ(a.rgba.size(), b.rgba.size());
			EXPECT_LE(largest, c.against_sorted ? 0 : 1) << "frame " << f << ": " << differing << " pixels differ";
			compared += covered_count(each) > 0;
		}
		EXPECT_GT(compared, 6);
		if (c.leaves_out) {
			EXPECT_GT(rasterizer->get_particle_batch_triangles_left_out() - left_out_before, 0u);
		}
		rasterizer->free(inst);
		rasterizer->free(p);
		rasterizer->free(c.material);
	}

	// At rest at the origin with a quad of half size 0.25: 4 pixels each way
	// from the centre (x = 0 at column 32, 16 pixels a unit).
	RID still_material = colored(false, true);
	RID still = rasterizer->particles_create();
	rasterizer->particles_set_amount(still, 1);
	rasterizer->particles_set_material(still, still_material, false);
	rasterizer->particles_set_variable(still, VS::PARTICLE_LIFETIME, 0.25);
	rasterizer->particles_set_variable(still, VS::PARTICLE_LINEAR_VELOCITY, 0);
	rasterizer->particles_set_variable(still, VS::PARTICLE_GRAVITY, 0);
	rasterizer->particles_set_variable(still, VS::PARTICLE_INITIAL_SIZE, 0.25);
	rasterizer->particles_set_variable(still, VS::PARTICLE_FINAL_SIZE, 0.25);
	rasterizer->particles_set_emission_half_extents(still, Vector3());
	rasterizer->particles_set_color_phases(still, 1);
	rasterizer->particles_set_color_phase_color(still, 0, Color(0, 0, 1, 1));
	RID still_inst = rasterizer->particles_instance_create(still);
	Rasterizer::InstanceData instance;
	Image img;
	for (int f = 0; f < 4; f++) { // born once the cycle wraps
		TestOS::get()->fake_ticks_usec += 100000;
		img = draw([&]() { rasterizer->add_particles(still_inst, &instance); });
	}
	const RGBAPicture pic = image_to_rgba(img);
	const auto rgb = [&](int p_x, int p_y) {
		const uint8_t *px = &pic.rgba[(p_y * pic.width + p_x) * 4];
		return (px[0] << 16) | (px[1] << 8) | px[2];
	};
	const int bg = 0x4C4C4C; // the clear colour 0.3, stored as 76
	for (const auto &at : { std::make_pair(32, 32), std::make_pair(29, 29), std::make_pair(35, 34) })
		EXPECT_EQ(rgb(at.first, at.second), 0x0000FF) << at.first << "," << at.second;
	for (const auto &at : { std::make_pair(37, 32), std::make_pair(32, 26), std::make_pair(26, 37) })
		EXPECT_EQ(rgb(at.first, at.second), bg) << at.first << "," << at.second;

	// Added to the clear colour or taken from it, with the material's alpha
	// or without one (where the alpha is 1 and its product is left out):
	// the centre is the clear colour plus or minus colour * alpha.
	struct Blended {
		VS::MaterialBlendMode mode;
		bool alpha; // the material's alpha, 0.5
		Color color;
	} blended[] = {
		{ VS::MATERIAL_BLEND_MODE_ADD, false, Color(0, 0.1, 0.4, 1) },
		{ VS::MATERIAL_BLEND_MODE_ADD, true, Color(0, 0.2, 1, 1) },
		{ VS::MATERIAL_BLEND_MODE_SUB, false, Color(0.2, 0, 0.1, 1) },
		{ VS::MATERIAL_BLEND_MODE_SUB, true, Color(0.2, 0, 0.1, 1) },
	};
	for (const Blended &b : blended) {
		SCOPED_TRACE(testing::Message() << "mode " << b.mode << (b.alpha ? ", alpha" : ""));
		RID m = colored(b.alpha, true);
		rasterizer->material_set_blend_mode(m, b.mode);
		rasterizer->particles_set_material(still, m, false);
		rasterizer->particles_set_color_phase_color(still, 0, b.color);
		const RGBAPicture centre = image_to_rgba(draw([&]() { rasterizer->add_particles(still_inst, &instance); }));
		const uint8_t *px = &centre.rgba[(32 * centre.width + 32) * 4];
		const float channels[3] = { b.color.r, b.color.g, b.color.b };
		for (int ch = 0; ch < 3; ch++) {
			const float term = channels[ch] * (b.alpha ? 0.5f : 1.0f) * 255;
			const float expected = CLAMP(76 + (b.mode == VS::MATERIAL_BLEND_MODE_SUB ? -term : term), 0.0f, 255.0f);
			EXPECT_NEAR(px[ch], expected, 1.0) << "channel " << ch;
		}
		rasterizer->particles_set_material(still, still_material, false);
		rasterizer->free(m);
	}
	TestOS::get()->use_fake_clock = false;
	rasterizer->free(still_inst);
	rasterizer->free(still);
	rasterizer->free(still_material);
	for (RID shader : { world_shader, source_shader, tangent_shader, moving_shader })
		rasterizer->free(shader);
	rasterizer->free(quadrants_tex);
	rasterizer->free(sun_instance);
	rasterizer->free(sun);
}

// Quads of a pixel or so, moved by a fraction of a pixel each frame: the
// triangles a batch leaves out are ones GL draws no pixel of, wherever its
// snap to its subpixel grid puts their corners, so the picture is the same
// to the byte as the batch's with every triangle drawn (the same corners,
// the same order); flat and textured (the uvs of the triangles kept), with
// the target either way up.
TEST_F(GeometryDrawTest, ParticleBatchLeavesOutOnlyTrianglesThatDrawNoPixel) {
	TestOS::get()->use_fake_clock = true;
	TestOS::get()->fake_ticks_usec = 0;
	const RID quadrants_tex = quadrants_texture();
	struct Case {
		const char *name;
		bool textured;
		bool vflip;
		float size; // the quads' half size: 16 pixels a unit at the emitter
	} cases[] = {
		{ "under a pixel", false, false, 0.03f },
		{ "a pixel and a bit", false, false, 0.04f },
		{ "a pixel and a bit, target flipped", false, true, 0.04f },
		{ "two pixels", false, false, 0.06f },
		{ "textured", true, false, 0.04f },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		RID m = rasterizer->fixed_material_create();
		rasterizer->fixed_material_set_parameter(m, VS::FIXED_MATERIAL_PARAM_DIFFUSE, Color(1, 1, 1, 1));
		rasterizer->fixed_material_set_flag(m, VS::FIXED_MATERIAL_FLAG_USE_COLOR_ARRAY, true);
		rasterizer->material_set_flag(m, VS::MATERIAL_FLAG_UNSHADED, true);
		rasterizer->material_set_flag(m, VS::MATERIAL_FLAG_DOUBLE_SIDED, true);
		if (c.textured)
			rasterizer->fixed_material_set_texture(m, VS::FIXED_MATERIAL_PARAM_DIFFUSE, quadrants_tex);
		RID p = rasterizer->particles_create();
		rasterizer->particles_set_amount(p, 300);
		rasterizer->particles_set_material(p, m, false);
		rasterizer->particles_set_variable(p, VS::PARTICLE_LIFETIME, 1);
		rasterizer->particles_set_variable(p, VS::PARTICLE_SPREAD, 1);
		rasterizer->particles_set_variable(p, VS::PARTICLE_GRAVITY, 0);
		rasterizer->particles_set_variable(p, VS::PARTICLE_LINEAR_VELOCITY, 1.5);
		rasterizer->particles_set_variable(p, VS::PARTICLE_INITIAL_SIZE, c.size);
		rasterizer->particles_set_variable(p, VS::PARTICLE_FINAL_SIZE, c.size);
		rasterizer->particles_set_emission_half_extents(p, Vector3(0.2, 0.2, 0.2));
		rasterizer->particles_set_color_phases(p, 2);
		rasterizer->particles_set_color_phase_color(p, 0, Color(1, 0.2, 0, 1));
		rasterizer->particles_set_color_phase_pos(p, 1, 1);
		rasterizer->particles_set_color_phase_color(p, 1, Color(0, 0.4, 1, 1));
		RID inst = rasterizer->particles_instance_create(p);
		Rasterizer::InstanceData instance;
		const auto add = [&]() { rasterizer->add_particles(inst, &instance); };
		const uint32_t left_out_before = rasterizer->get_particle_batch_triangles_left_out();
		int compared = 0;
		for (int f = 0; f < 16; f++) {
			TestOS::get()->fake_ticks_usec += 70000;
			rasterizer->particles_instance_set_transform(inst, Transform(Matrix3(), Vector3(f * 0.0137f, f * 0.0071f, 0)));
			const Image some = draw(add, c.vflip);
			rasterizer->set_particle_triangles_left_out(false);
			const Image every = draw(add, c.vflip); // the clock held: the same particles
			rasterizer->set_particle_triangles_left_out(true);
			const RGBAPicture a = image_to_rgba(some), b = image_to_rgba(every);
			ASSERT_EQ(a.rgba.size(), b.rgba.size());
			int differing = 0;
			for (size_t k = 0; k < a.rgba.size(); k += 4)
				differing += memcmp(&a.rgba[k], &b.rgba[k], 4) != 0;
			EXPECT_EQ(differing, 0) << "frame " << f;
			compared += covered_count(every) > 0;
		}
		EXPECT_GT(compared, 12);
		EXPECT_GT(rasterizer->get_particle_batch_triangles_left_out() - left_out_before, 0u);
		rasterizer->free(inst);
		rasterizer->free(p);
		rasterizer->free(m);
	}
	TestOS::get()->use_fake_clock = false;
	rasterizer->free(quadrants_tex);
}

// Dense bursts of quads of a pixel or so, or a few pixels, in one colour
// each, drawn nearest first: a batch also leaves out the quads that nearer
// quads of its own hide at every centre they may cover, and the picture is
// the same to the byte as the batch's with every triangle drawn; with a
// second burst of another colour drawn after the first among its quads,
// which the depths the first left (not only its colours) decide; with the
// target the other way up; with back faces culled and with both sides
// drawn (the quads go round the other way with the target flipped); with
// quads too wide to be looked at; and with a burst of smaller quads across
// the near plane, where a nearer quad that is clipped away hides nothing.
TEST_F(GeometryDrawTest, ParticleBatchOfOneColourLeavesOutQuadsHiddenByNearerOnes) {
	TestOS::get()->use_fake_clock = true;
	TestOS::get()->fake_ticks_usec = 0;
	const auto one_colour = [&](const Color &p_color, bool p_both_sides) {
		RID m = rasterizer->fixed_material_create();
		rasterizer->fixed_material_set_parameter(m, VS::FIXED_MATERIAL_PARAM_DIFFUSE, p_color);
		rasterizer->material_set_flag(m, VS::MATERIAL_FLAG_UNSHADED, true);
		rasterizer->material_set_flag(m, VS::MATERIAL_FLAG_DOUBLE_SIDED, p_both_sides);
		return m;
	};
	struct Case {
		const char *name;
		int systems;
		bool vflip;
		float size; // 16 pixels a unit at the emitter
		float z; // the camera is at 2, its near plane at 1.5
		uint32_t least_left_out; // a frame, a burst
		bool both_sides = false; // else back faces are culled
	} cases[] = {
		{ "one burst", 1, false, 0.04f, 0, 200 },
		{ "two bursts among each other", 2, false, 0.04f, 0, 200 },
		{ "two bursts, target flipped", 2, true, 0.04f, 0, 200 },
		{ "one burst across the near plane", 1, false, 0.01f, 1.5f, 0 },
		// Quads a few pixels wide, most of them hidden by nearer ones.
		{ "wider quads", 1, false, 0.12f, 0, 300 },
		{ "wider quads, both sides drawn", 1, false, 0.12f, 0, 300, true },
		{ "wider quads, two bursts, target flipped", 2, true, 0.12f, 0, 300 },
		{ "wider quads, both sides drawn, target flipped", 1, true, 0.12f, 0, 300, true },
		{ "quads wider than those looked at", 1, false, 0.3f, 0, 0 },
	};
	const Color colours[2] = { Color(1, 0, 0, 1), Color(0, 0, 1, 1) };
	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		RID materials[2], systems[2], instances[2];
		for (int k = 0; k < c.systems; k++) {
			materials[k] = one_colour(colours[k], c.both_sides);
			RID p = rasterizer->particles_create();
			rasterizer->particles_set_amount(p, 400);
			rasterizer->particles_set_material(p, materials[k], false);
			rasterizer->particles_set_variable(p, VS::PARTICLE_LIFETIME, 1);
			rasterizer->particles_set_variable(p, VS::PARTICLE_SPREAD, 1);
			rasterizer->particles_set_variable(p, VS::PARTICLE_GRAVITY, 0);
			rasterizer->particles_set_variable(p, VS::PARTICLE_LINEAR_VELOCITY, 0.3f);
			rasterizer->particles_set_variable(p, VS::PARTICLE_INITIAL_SIZE, c.size);
			rasterizer->particles_set_variable(p, VS::PARTICLE_FINAL_SIZE, c.size);
			rasterizer->particles_set_emission_half_extents(p, Vector3(0.25f, 0.25f, 0.25f));
			systems[k] = p;
			instances[k] = rasterizer->particles_instance_create(p);
			rasterizer->particles_instance_set_transform(instances[k], Transform(Matrix3(), Vector3(k * 0.1f, k * 0.07f, c.z + k * 0.05f)));
		}
		Rasterizer::InstanceData instance;
		const auto add = [&]() {
			for (int k = 0; k < c.systems; k++)
				rasterizer->add_particles(instances[k], &instance);
		};
		int compared = 0;
		uint32_t left_out = 0;
		for (int f = 0; f < 16; f++) {
			TestOS::get()->fake_ticks_usec += 70000;
			const uint32_t before = rasterizer->get_particle_batch_triangles_left_out();
			const Image some = draw(add, c.vflip);
			left_out += rasterizer->get_particle_batch_triangles_left_out() - before;
			rasterizer->set_particle_triangles_left_out(false);
			const Image every = draw(add, c.vflip); // the clock held: the same particles
			rasterizer->set_particle_triangles_left_out(true);
			const RGBAPicture a = image_to_rgba(some), b = image_to_rgba(every);
			ASSERT_EQ(a.rgba.size(), b.rgba.size());
			int differing = 0, second = 0;
			for (size_t k = 0; k < a.rgba.size(); k += 4) {
				differing += memcmp(&a.rgba[k], &b.rgba[k], 4) != 0;
				second += b.rgba[k + 2] > 200 && b.rgba[k] < 50;
			}
			EXPECT_EQ(differing, 0) << "frame " << f;
			compared += covered_count(every) > 20;
			if (c.systems == 2 && f == 15) {
				EXPECT_GT(second, 20) << "the second burst shows among the first";
			}
		}
		EXPECT_GT(compared, 12);
		// Of the 800 triangles a frame a burst has, more than the 200 or so
		// that reach no pixel centre are left out (of quads a pixel or so
		// wide), more than 300 (of quads a few pixels wide, hardly any of
		// whose triangles reach no centre).
		EXPECT_GT(left_out, 16u * c.systems * c.least_left_out);
		for (int k = 0; k < c.systems; k++) {
			rasterizer->free(instances[k]);
			rasterizer->free(systems[k]);
			rasterizer->free(materials[k]);
		}
	}
	TestOS::get()->use_fake_clock = false;
}

// Eight still quads of one colour, 0.1 units half size, at two points: the
// nearer one (z 0.5, 2.13 pixels half size on the screen, 1.6 for the
// farther one at z 0) either straight in front of the farther one, which
// then hides it (its quads are left out; those at one point tie in depth
// and hide none of one another), or moved right by 0.1 units (2.13
// pixels), where the farther one's left columns still show and nothing is
// left out. Both pictures are the same with the removal off, and the
// pixels are those of the two squares: the quads' centres at x 32 (and
// 34.13), y 32 on the 64-pixel window.
TEST_F(GeometryDrawTest, ParticleBatchKeepsAFartherQuadWhereItShowsPastANearerOne) {
	TestOS::get()->use_fake_clock = true;
	TestOS::get()->fake_ticks_usec = 0;
	RID m = rasterizer->fixed_material_create();
	rasterizer->fixed_material_set_parameter(m, VS::FIXED_MATERIAL_PARAM_DIFFUSE, Color(0, 0, 1, 1));
	rasterizer->material_set_flag(m, VS::MATERIAL_FLAG_UNSHADED, true);
	struct Case {
		const char *name;
		float nearer_x;
		bool hidden;
		std::vector<int> drawn_columns, empty_columns; // on rows 30 to 33
	} cases[] = {
		{ "straight in front", 0, true, { 30, 31, 32, 33 }, { 29, 34 } },
		{ "moved right", 0.1f, false, { 30, 31, 34, 35 }, { 29, 36 } },
	};
	const int bg = 0x4C4C4C; // the clear colour 0.3, stored as 76
	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		RID p = rasterizer->particles_create();
		rasterizer->particles_set_amount(p, 8);
		rasterizer->particles_set_material(p, m, false);
		rasterizer->particles_set_variable(p, VS::PARTICLE_LIFETIME, 0.25);
		rasterizer->particles_set_variable(p, VS::PARTICLE_LINEAR_VELOCITY, 0);
		rasterizer->particles_set_variable(p, VS::PARTICLE_GRAVITY, 0);
		rasterizer->particles_set_variable(p, VS::PARTICLE_INITIAL_SIZE, 0.1);
		rasterizer->particles_set_variable(p, VS::PARTICLE_FINAL_SIZE, 0.1);
		DVector<Vector3> points;
		points.push_back(Vector3());
		points.push_back(Vector3(c.nearer_x, 0, 0.5f));
		rasterizer->particles_set_emission_points(p, points);
		RID inst = rasterizer->particles_instance_create(p);
		Rasterizer::InstanceData instance;
		const auto add = [&]() { rasterizer->add_particles(inst, &instance); };
		Image some;
		for (int f = 0; f < 4; f++) { // every particle born once the cycle wraps
			TestOS::get()->fake_ticks_usec += 100000;
			some = draw(add);
		}
		const uint32_t before = rasterizer->get_particle_batch_triangles_left_out();
		some = draw(add);
		const uint32_t left_out = rasterizer->get_particle_batch_triangles_left_out() - before;
		rasterizer->set_particle_triangles_left_out(false);
		const Image every = draw(add);
		rasterizer->set_particle_triangles_left_out(true);
		const RGBAPicture a = image_to_rgba(some), b = image_to_rgba(every);
		ASSERT_EQ(a.rgba.size(), b.rgba.size());
		EXPECT_EQ(memcmp(a.rgba.data(), b.rgba.data(), a.rgba.size()), 0);
		if (c.hidden) {
			EXPECT_GT(left_out, 0u);
			EXPECT_EQ(left_out % 2, 0u) << "whole quads";
		} else {
			EXPECT_EQ(left_out, 0u);
		}
		const auto rgb = [&](int p_x, int p_y) {
			const uint8_t *px = &a.rgba[(p_y * a.width + p_x) * 4];
			return (px[0] << 16) | (px[1] << 8) | px[2];
		};
		for (int y = 30; y <= 33; y++) {
			for (int x : c.drawn_columns)
				EXPECT_EQ(rgb(x, y), 0x0000FF) << x << "," << y;
			for (int x : c.empty_columns)
				EXPECT_EQ(rgb(x, y), bg) << x << "," << y;
		}
		for (int x : c.drawn_columns) {
			EXPECT_EQ(rgb(x, 29), bg) << x << ",29";
			EXPECT_EQ(rgb(x, 34), bg) << x << ",34";
		}
		rasterizer->free(inst);
		rasterizer->free(p);
	}
	TestOS::get()->use_fake_clock = false;
	rasterizer->free(m);
}

// Dense bursts of quads a few pixels wide whose fragments differ (textured,
// coloured by their phases, lit), drawn farthest first with the depth
// written: a batch leaves out the quads that nearer quads of its own hide
// at every centre they may cover, and the picture is the same to the byte
// as the batch's with every triangle drawn, with the target either way up.
// Where a fragment may not be written (a program discarding a texture's
// transparent texels, blending) a quad hides nothing, and the picture is
// the same all the same.
TEST_F(GeometryDrawTest, ParticleBatchLeavesOutQuadsHiddenByNearerOnesOfOtherColours) {
	TestOS::get()->use_fake_clock = true;
	TestOS::get()->fake_ticks_usec = 0;
	const RID quadrants_tex = quadrants_texture();
	// The quadrants with the lower right one transparent.
	Image holed;
	holed.create(4, 4, false, Image::FORMAT_RGBA);
	for (int y = 0; y < 4; y++)
		for (int x = 0; x < 4; x++)
			holed.put_pixel(x, y, Color(x < 2 ? 1 : 0.2, y < 2 ? 1 : 0.3, 0.5, x >= 2 && y >= 2 ? 0 : 1));
	const RID holed_tex = rasterizer->texture_create();
	rasterizer->texture_allocate(holed_tex, 4, 4, Image::FORMAT_RGBA, 0);
	rasterizer->texture_set_data(holed_tex, holed, VS::CUBEMAP_LEFT);
	RID sun = rasterizer->light_create(VS::LIGHT_DIRECTIONAL);
	RID sun_instance = rasterizer->light_instance_create(sun);
	rasterizer->light_instance_set_transform(sun_instance, Transform(Matrix3(Vector3(1, 1, 0).normalized(), 0.6), Vector3()));
	RID texture_shader = rasterizer->shader_create(VS::SHADER_MATERIAL);
	rasterizer->shader_set_code(texture_shader, "", "uniform texture t; DIFFUSE = tex(t, UV).rgb;", "", 0, 0, 0);
	RID holed_shader = rasterizer->shader_create(VS::SHADER_MATERIAL);
	rasterizer->shader_set_code(holed_shader, "", "uniform texture t; vec4 c = tex(t, UV); DIFFUSE = c.rgb; DISCARD = c.a < 0.5;", "", 0, 0, 0);
	enum Kind {
		TEXTURED,
		PHASE_COLOURS,
		LIT,
		SHADER,
		HOLED,
		BLENDED,
	};
	struct Case {
		const char *name;
		Kind kind;
		bool vflip;
		bool hides;
	} cases[] = {
		{ "textured", TEXTURED, false, true },
		{ "textured, target flipped", TEXTURED, true, true },
		{ "coloured by their phases", PHASE_COLOURS, false, true },
		{ "lit", LIT, false, true },
		{ "textured by a program", SHADER, false, true },
		{ "transparent texels discarded by a program", HOLED, false, false },
		{ "blended", BLENDED, false, false },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		RID m;
		if (c.kind == SHADER || c.kind == HOLED) {
			m = rasterizer->material_create();
			rasterizer->material_set_shader(m, c.kind == SHADER ? texture_shader : holed_shader);
			rasterizer->material_set_param(m, "t", c.kind == SHADER ? quadrants_tex : holed_tex);
		} else {
			m = rasterizer->fixed_material_create();
			rasterizer->fixed_material_set_parameter(m, VS::FIXED_MATERIAL_PARAM_DIFFUSE, Color(1, 1, 1, 1));
		}
		rasterizer->material_set_flag(m, VS::MATERIAL_FLAG_UNSHADED, c.kind != LIT);
		if (c.kind == TEXTURED || c.kind == BLENDED)
			rasterizer->fixed_material_set_texture(m, VS::FIXED_MATERIAL_PARAM_DIFFUSE, quadrants_tex);
		if (c.kind == PHASE_COLOURS)
			rasterizer->fixed_material_set_flag(m, VS::FIXED_MATERIAL_FLAG_USE_COLOR_ARRAY, true);
		if (c.kind == BLENDED)
			rasterizer->material_set_blend_mode(m, VS::MATERIAL_BLEND_MODE_ADD);
		RID p = rasterizer->particles_create();
		rasterizer->particles_set_amount(p, 400);
		rasterizer->particles_set_material(p, m, false);
		rasterizer->particles_set_variable(p, VS::PARTICLE_LIFETIME, 1);
		rasterizer->particles_set_variable(p, VS::PARTICLE_SPREAD, 1);
		rasterizer->particles_set_variable(p, VS::PARTICLE_GRAVITY, 0);
		rasterizer->particles_set_variable(p, VS::PARTICLE_LINEAR_VELOCITY, 0.3f);
		rasterizer->particles_set_variable(p, VS::PARTICLE_INITIAL_SIZE, 0.12f);
		rasterizer->particles_set_variable(p, VS::PARTICLE_FINAL_SIZE, 0.12f);
		rasterizer->particles_set_emission_half_extents(p, Vector3(0.25f, 0.25f, 0.25f));
		rasterizer->particles_set_color_phases(p, 2);
		rasterizer->particles_set_color_phase_color(p, 0, Color(1, 0.2, 0, 1));
		rasterizer->particles_set_color_phase_pos(p, 1, 1);
		rasterizer->particles_set_color_phase_color(p, 1, Color(0, 0.4, 1, 1));
		RID inst = rasterizer->particles_instance_create(p);
		Rasterizer::InstanceData instance;
		const auto add = [&]() {
			if (c.kind == LIT)
				rasterizer->add_light(sun_instance);
			rasterizer->add_particles(inst, &instance);
		};
		int compared = 0;
		uint32_t left_out = 0;
		for (int f = 0; f < 16; f++) {
			TestOS::get()->fake_ticks_usec += 70000;
			const uint32_t before = rasterizer->get_particle_batch_triangles_left_out();
			const Image some = draw(add, c.vflip);
			left_out += rasterizer->get_particle_batch_triangles_left_out() - before;
			rasterizer->set_particle_triangles_left_out(false);
			const Image every = draw(add, c.vflip); // the clock held: the same particles
			rasterizer->set_particle_triangles_left_out(true);
			const RGBAPicture a = image_to_rgba(some), b = image_to_rgba(every);
			ASSERT_EQ(a.rgba.size(), b.rgba.size());
			int differing = 0;
			for (size_t k = 0; k < a.rgba.size(); k += 4)
				differing += memcmp(&a.rgba[k], &b.rgba[k], 4) != 0;
			EXPECT_EQ(differing, 0) << "frame " << f;
			compared += covered_count(every) > 20;
		}
		EXPECT_GT(compared, 12);
		// Of the 800 triangles a frame, hardly any reach no pixel centre.
		if (c.hides) {
			EXPECT_GT(left_out, 16u * 300);
		} else {
			EXPECT_LT(left_out, 16u * 20);
		}
		rasterizer->free(inst);
		rasterizer->free(p);
		rasterizer->free(m);
	}
	TestOS::get()->use_fake_clock = false;
	rasterizer->free(sun_instance);
	rasterizer->free(sun);
	rasterizer->free(texture_shader);
	rasterizer->free(holed_shader);
	rasterizer->free(holed_tex);
	rasterizer->free(quadrants_tex);
}

} // namespace
