// Sequences of immediate-geometry calls from the input, on two immediates
// and a handle that names none: begin (any primitive, also out of range),
// vertex, the five attributes, end, clear, material, box, free and create.
// Oracles: no crash or overrun (ASan); a model of the building state and of
// each chunk's vertex count agrees with the record after every call; every
// attribute array of a chunk is empty or as long as its vertices, so a draw
// can bind it whole; the box holds every finite vertex given since the last
// clear.

#include "core/rid.h"
#include "drivers/gles2/rasterizer_gles2.h"
#include "fuzz/fuzz_core_setup.h"

#include <cmath>
#include <vector>

typedef VisualServer VS;

static void fail(const char *p_what) {
	fprintf(stderr, "immediate_calls: %s\n", p_what);
	abort();
}

static float number(FuzzReader &in) {
	const uint8_t k = in.u8();
	if (k == 255)
		return NAN;
	if (k == 254)
		return in.f32();
	return ((int)k - 128) / 16.0f;
}

struct Model {
	bool building = false;
	std::vector<int> chunk_vertices;
	std::vector<Vector3> finite_vertices; // since the box last restarted
};

static RasterizerGLES2 *rasterizer;

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
	fuzz_core_setup();
	RID_OwnerBase::init_rid();
	rasterizer = new RasterizerGLES2(false, true, true, false);
	return 0;
}

static void check(RID p_im, const Model &p_model) {
	const RasterizerGLES2::Immediate *im = rasterizer->get_immediate(p_im);
	if (im->building != p_model.building || im->chunks.size() != (int)p_model.chunk_vertices.size())
		fail("state differs from the model");
	int i = 0;
	for (const List<RasterizerGLES2::Immediate::Chunk>::Element *E = im->chunks.front(); E; E = E->next(), i++) {
		const RasterizerGLES2::Immediate::Chunk &c = E->get();
		const int n = c.vertices.size();
		if (n != p_model.chunk_vertices[i])
			fail("vertex count differs from the model");
		const int lens[5] = { c.normals.size(), c.tangents.size(), c.colors.size(), c.uvs.size(), c.uvs2.size() };
		for (int len : lens) {
			if (len != 0 && len != n)
				fail("attribute array shorter or longer than the vertices");
		}
		if (c.primitive < 0 || c.primitive >= VS::PRIMITIVE_MAX)
			fail("chunk primitive out of range");
	}
	const AABB box = im->aabb.grow(1e-3 + 1e-5 * im->aabb.size.length());
	for (const Vector3 &v : p_model.finite_vertices) {
		if (std::isfinite(box.pos.x + box.size.x + box.pos.y + box.size.y + box.pos.z + box.size.z) && !box.has_point(v))
			fail("box misses a vertex");
	}
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *p_data, size_t p_size) {
	FuzzReader in(p_data, p_size);
	RID ims[2] = { rasterizer->immediate_create(), rasterizer->immediate_create() };
	Model models[2];
	RID material = rasterizer->material_create();
	bool poisoned[2] = { false, false }; // a NaN vertex makes the box meaningless
	int steps = 0;
	while (in.remaining() && steps++ < 400) {
		const uint8_t op = in.u8();
		const int which = (op >> 4) % 3; // 2: a handle that names no immediate
		RID im = which < 2 ? ims[which] : RID();
		Model *m = which < 2 ? &models[which] : nullptr;
		switch (op & 15) {
			case 0:
			case 1: {
				const int primitive = in.u8() % 8; // the enum holds 0..7
				rasterizer->immediate_begin(im, (VS::PrimitiveType)primitive, RID());
				if (m && !m->building && primitive < VS::PRIMITIVE_MAX) {
					m->building = true;
					m->chunk_vertices.push_back(0);
				}
			} break;
			case 2:
			case 3:
			case 4: {
				const Vector3 v(number(in), number(in), number(in));
				rasterizer->immediate_vertex(im, v);
				if (m && m->building) {
					if (m->chunk_vertices.size() == 1 && m->chunk_vertices[0] == 0) {
						m->finite_vertices.clear();
						poisoned[which] = false;
					}
					m->chunk_vertices.back()++;
					if (std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z))
						m->finite_vertices.push_back(v);
					else
						poisoned[which] = true;
				}
			} break;
			case 5:
				rasterizer->immediate_normal(im, Vector3(number(in), number(in), number(in)));
				break;
			case 6:
				rasterizer->immediate_tangent(im, Plane(number(in), number(in), number(in), number(in)));
				break;
			case 7:
				rasterizer->immediate_color(im, Color(number(in), number(in), number(in), number(in)));
				break;
			case 8:
				rasterizer->immediate_uv(im, Vector2(number(in), number(in)));
				break;
			case 9:
				rasterizer->immediate_uv2(im, Vector2(number(in), number(in)));
				break;
			case 10:
			case 11:
				rasterizer->immediate_end(im);
				if (m)
					m->building = false;
				break;
			case 12:
				rasterizer->immediate_clear(im);
				if (m && !m->building)
					m->chunk_vertices.clear();
				break;
			case 13:
				rasterizer->immediate_set_material(im, (op & 0x40) ? material : RID());
				rasterizer->immediate_get_material(im);
				break;
			case 14:
				rasterizer->immediate_get_aabb(im);
				break;
			case 15:
				if (which < 2) {
					rasterizer->free(ims[which]);
					ims[which] = rasterizer->immediate_create();
					models[which] = Model();
					poisoned[which] = false;
				}
				break;
		}
		for (int i = 0; i < 2; i++) {
			if (poisoned[i]) {
				Model copy = models[i];
				copy.finite_vertices.clear();
				check(ims[i], copy);
			} else {
				check(ims[i], models[i]);
			}
		}
	}
	rasterizer->free(ims[0]);
	rasterizer->free(ims[1]);
	rasterizer->free(material);
	return 0;
}
