// Shader graphs drawn: for each node kind (and each operator and function),
// a canvas-item graph whose fragment colour comes from that node, compiled
// by the GLES2 renderer and drawn over a 64x64 textured quad. The centre
// pixel must be the colour the node computes, worked out here with the same
// formulas, within 2 of 255 per channel.

#include <cmath>
#include <functional>

#include "drivers/gles2/shader_compiler_gles2.h"
#include "scene/2d/canvas_item.h"
#include "scene/resources/shader_graph.h"
#include "scene/resources/world_2d.h"
#include "tests/support/scene_pixel_rig.h"
#include "tests/support/string_test_util.h"

namespace {

typedef ShaderGraph SG;

// The quad's texture, which the default-texture node reads.
const Color QUAD_TEXEL(0.2, 0.4, 0.6);

// Builds a fragment graph node by node; every call returns the new id.
struct GraphBuilder {
	ShaderGraph *g;
	Ref<ImageTexture> texture; // for the texture input
	SG::ShaderType type;
	// Ids handed out start at 10, which leaves room for the output node, linked to as id 0, and
	// for the input node that the "input: uv" case adds by hand as id 1.
	int next = 10;

	// Each pair is (source node, source slot), and its position in the list picks the input slot:
	// the first pair goes to slot 0, the second to slot 1. A refused link is recorded as a test
	// failure but the id is still returned, so the case carries on.
	int node(SG::NodeType p_kind, std::initializer_list<std::pair<int, int>> p_inputs = {}) {
		// Nested calls in the input list have already run by now, so operands hold lower ids than
		// the node using them. Two scalars feeding an operator get 10 and 11, and the operator
		// gets 12.
		int id = next++;
		g->node_add(type, p_kind, id);
		int slot = 0;
		for (const std::pair<int, int> &in : p_inputs) {
			EXPECT_EQ(g->connect_node(type, in.first, in.second, id, slot), OK) << "kind " << p_kind << " slot " << slot;
			slot++;
		}
		return id;
	}
	int scalar(float p_v) {
		int id = node(SG::NODE_SCALAR_CONST);
		g->scalar_const_node_set_value(type, id, p_v);
		return id;
	}
	int vec(const Vector3 &p_v) {
		int id = node(SG::NODE_VEC_CONST);
		g->vec_const_node_set_value(type, id, p_v);
		return id;
	}
	int xform(const Transform &p_t) {
		int id = node(SG::NODE_XFORM_CONST);
		g->xform_const_node_set_value(type, id, p_t);
		return id;
	}
	// A scalar shown as grey.
	int grey(int p_id, int p_slot = 0) {
		// One scalar output goes to all three components, so a single number can be checked in
		// red, green and blue alike. The slot argument matters for nodes with several outputs,
		// such as the alpha at slot 1 of the RGB constant.
		return node(SG::NODE_SCALAR_TO_VEC, { { p_id, p_slot }, { p_id, p_slot }, { p_id, p_slot } });
	}
};

// What a case draws: the (node, slot) that feeds the colour output.
typedef std::function<std::pair<int, int>(GraphBuilder &)> Build;

// One row of the table. It holds a recipe rather than a finished graph, so the same row can be
// built again for the fragment stage and for the vertex stage.
struct PixelCase {
	std::string what;
	// Runs after pixel_cases() has returned, so the lambdas capture loop counters and local values
	// by copy. Capturing by reference would leave them pointing at dead locals.
	Build build;
	Vector3 expected; // each channel clamped to 0..1 before the comparison
};

// Three different channel values make a swapped or repeated channel show up in the result.
// Changing A or B means reworking the expected values below that are written as plain numbers.
const Vector3 A(0.25, 0.5, 0.75);
const Vector3 B(0.5, 0.5, 0.5);

// A drawn channel cannot leave 0..1, so expectations are cut the same way. A quotient of 2 is
// compared as 1, and a logarithm of -1.2 as 0.
Vector3 clamp01(const Vector3 &p_v) {
	return Vector3(CLAMP(p_v.x, 0.0f, 1.0f), CLAMP(p_v.y, 0.0f, 1.0f), CLAMP(p_v.z, 0.0f, 1.0f));
}

Vector3 all3(float p_v) {
	return Vector3(p_v, p_v, p_v);
}

std::vector<PixelCase> pixel_cases() {
	std::vector<PixelCase> cases;
	auto add = [&](const std::string &p_what, Build p_build, Vector3 p_expected) {
		cases.push_back({ p_what, p_build, p_expected });
	};
	add("vec const", [](GraphBuilder &b) { return std::make_pair(b.vec(A), 0); }, A);
	add("rgb const", [](GraphBuilder &b) {
		int id = b.node(SG::NODE_RGB_CONST);
		b.g->rgb_const_node_set_value(b.type, id, Color(1, 0.5, 0, 0.25));
		return std::make_pair(id, 0); }, Vector3(1, 0.5, 0));
	add("rgb const alpha", [](GraphBuilder &b) {
		int id = b.node(SG::NODE_RGB_CONST);
		// Alpha differs from all three colour channels, so reading the wrong component cannot pass
		// as 0.25.
		b.g->rgb_const_node_set_value(b.type, id, Color(1, 0.5, 0, 0.25));
		return std::make_pair(b.grey(id, 1), 0); }, all3(0.25));

	const float sa = 0.5f, sb = 0.25f;
	// Indexed by the operator's enum value, so the order must follow ScalarOp. Too many entries
	// would not compile, but an operator added without an entry here would silently be expected to
	// give 0. The values are 0.75, 0.25, 0.125, 2 (drawn as 1), 0, about 0.84, 0.5, 0.25 and about
	// 1.11 (drawn as 1).
	const float scalar_results[SG::SCALAR_MAX_OP] = { sa + sb, sa - sb, sa * sb, sa / sb, std::fmod(sa, sb), std::pow(sa, sb), sa, sb, std::atan2(sa, sb) };
	for (int op = 0; op < SG::SCALAR_MAX_OP; op++) {
		add("scalar op " + std::to_string(op), [op](GraphBuilder &b) {
			// These literals must stay equal to sa and sb above, from which the expected results
			// are worked out.
			int id = b.node(SG::NODE_SCALAR_OP, { { b.scalar(0.5f), 0 }, { b.scalar(0.25f), 0 } });
			b.g->scalar_op_node_set_op(b.type, id, SG::ScalarOp(op));
			return std::make_pair(b.grey(id), 0); }, all3(scalar_results[op]));
	}
	// In VecOp order. A / B is (0.5, 1, 1.5), drawn as (0.5, 1, 1). The cross product is (-0.125,
	// 0.25, -0.125), so only its green channel survives the clamp, giving (0, 0.25, 0).
	const Vector3 vec_results[SG::VEC_MAX_OP] = {
		A + B, A - B, A * B, A / B,
		Vector3(std::fmod(A.x, B.x), std::fmod(A.y, B.y), std::fmod(A.z, B.z)),
		Vector3(std::pow(A.x, B.x), std::pow(A.y, B.y), std::pow(A.z, B.z)),
		Vector3(0.5, 0.5, 0.75), Vector3(0.25, 0.5, 0.5), A.cross(B)
	};
	for (int op = 0; op < SG::VEC_MAX_OP; op++) {
		add("vec op " + std::to_string(op), [op](GraphBuilder &b) {
			int id = b.node(SG::NODE_VEC_OP, { { b.vec(A), 0 }, { b.vec(B), 0 } });
			b.g->vec_op_node_set_op(b.type, id, SG::VecOp(op));
			return std::make_pair(id, 0); }, vec_results[op]);
	}
	// A / 0.5 is (0.5, 1, 1.5), whose blue is clamped to 1. The scalar 0.5 is repeated as a
	// literal in the graph below and has to match.
	const Vector3 vs_results[SG::VEC_SCALAR_MAX_OP] = { A * 0.5f, A / 0.5f, Vector3(std::sqrt(A.x), std::sqrt(A.y), std::sqrt(A.z)) };
	// Pow of a vector by a scalar is left out: the GLES2 translation passes
	// it on as it is, and GLSL has no pow(vec3, float).
	for (int op = 0; op < SG::VEC_SCALAR_OP_POW; op++) {
		add("vec scalar op " + std::to_string(op), [op](GraphBuilder &b) {
			int id = b.node(SG::NODE_VEC_SCALAR_OP, { { b.vec(A), 0 }, { b.scalar(0.5f), 0 } });
			b.g->vec_scalar_op_node_set_op(b.type, id, SG::VecScalarOp(op));
			return std::make_pair(id, 0); }, vs_results[op]);
	}
	// Blend modes of A over B; the three per-channel modes give A back here
	// (0.25 below one half, 0.5 and 0.75 above, with a blend of 0.5).
	const Vector3 one(1, 1, 1);
	// In RGBOp order, with products and quotients taken per channel. The first entry is 1 - (0.75,
	// 0.5, 0.25) * 0.5 = (0.625, 0.75, 0.875). The division by 1 - B gives (0.5, 1, 1.5), and the
	// one by B gives (-0.5, 0, 0.5), drawn as (0, 0, 0.5). With B at one half neither divisor is
	// zero.
	const Vector3 rgb_results[SG::RGB_MAX_OP] = {
		one - (one - A) * (one - B), Vector3(0.25, 0, 0.25), Vector3(0.25, 0.5, 0.5), Vector3(0.5, 0.5, 0.75), A,
		A / (one - B), one - (one - A) / B, A, A
	};
	for (int op = 0; op < SG::RGB_MAX_OP; op++) {
		add("rgb op " + std::to_string(op), [op](GraphBuilder &b) {
			int id = b.node(SG::NODE_RGB_OP, { { b.vec(A), 0 }, { b.vec(B), 0 } });
			b.g->rgb_op_node_set_op(b.type, id, SG::RGBOp(op));
			return std::make_pair(id, 0); }, rgb_results[op]);
	}

	// A pure translation by 0.25 along x, with the basis left at identity. Only red can move, so
	// the cases below tell a used translation from a dropped one by that channel.
	Transform shift;
	shift.origin = Vector3(0.25, 0, 0);
	const Vector3 v(0.25, 0.5, 0.25);
	add("xform vec mult", [shift, v](GraphBuilder &b) { return std::make_pair(b.node(SG::NODE_XFORM_VEC_MULT, { { b.xform(shift), 0 }, { b.vec(v), 0 } }), 0); }, Vector3(0.5, 0.5, 0.25));
	add("xform vec mult without translation", [shift, v](GraphBuilder &b) {
		int id = b.node(SG::NODE_XFORM_VEC_MULT, { { b.xform(shift), 0 }, { b.vec(v), 0 } });
		// With the translation switched off only the identity basis acts, so the vector must come
		// back unchanged: red stays 0.25 instead of becoming 0.5.
		b.g->xform_vec_mult_node_set_no_translation(b.type, id, true);
		return std::make_pair(id, 0); }, v);
	// The slots are the other way round from the plain multiplication: the vector goes into slot 0
	// and the transform into slot 1.
	add("xform vec inv mult", [shift, v](GraphBuilder &b) { return std::make_pair(b.node(SG::NODE_XFORM_VEC_INV_MULT, { { b.vec(v), 0 }, { b.xform(shift), 0 } }), 0); }, Vector3(0.5, 0.5, 0.25));
	add("xform mult", [shift, v](GraphBuilder &b) {
		// Multiplying the shift by itself adds the two translations, so red goes from 0.25 to 0.25
		// + 0.25 + 0.25 = 0.75. One lost factor would leave it at 0.5.
		int t = b.node(SG::NODE_XFORM_MULT, { { b.xform(shift), 0 }, { b.xform(shift), 0 } });
		return std::make_pair(b.node(SG::NODE_XFORM_VEC_MULT, { { t, 0 }, { b.vec(v), 0 } }), 0); }, Vector3(0.75, 0.5, 0.25));

	const float x = 0.3f;
	// In ScalarFunc order, for an input of 0.3. Several results lie outside the drawable range:
	// acos is about 1.27, cosh 1.05 and exp 1.35, all drawn as 1, while log is about -1.2 and -x
	// is -0.3, both drawn as 0. For these the pixel shows only that the bound was reached.
	const float func_results[SG::SCALAR_MAX_FUNC] = { std::sin(x), std::cos(x), std::tan(x), std::asin(x), std::acos(x), std::atan(x),
		std::sinh(x), std::cosh(x), std::tanh(x), std::log(x), std::exp(x), std::sqrt(x), x, 1, 0, 0, 1, x, x, -x };
	for (int f = 0; f < SG::SCALAR_MAX_FUNC; f++) {
		add("scalar func " + std::to_string(f), [f, x](GraphBuilder &b) {
			int id = b.node(SG::NODE_SCALAR_FUNC, { { b.scalar(x), 0 } });
			b.g->scalar_func_node_set_function(b.type, id, SG::ScalarFunc(f));
			return std::make_pair(b.grey(id), 0); }, all3(func_results[f]));
	}
	// In VecFunc order. The fifth entry reads A as RGB and gives HSV: the maximum is 0.75 and the
	// spread 0.5, so hue is (4 + (0.25 - 0.5) / 0.5) / 6 = 3.5 / 6, saturation 0.5 / 0.75 and
	// value 0.75. The last reads A as HSV: hue 0.25 * 6 = 1.5 falls halfway through the second
	// sector, which gives red 0.75 * (1 - 0.5 * 0.5) = 0.5625, green 0.75 and blue 0.75 * (1 -
	// 0.5) = 0.375.
	const Vector3 vec_func_results[SG::VEC_MAX_FUNC] = { A.normalized(), A, Vector3(), Vector3(4, 2, 1.0f / 0.75f),
		Vector3(3.5f / 6.0f, 0.5f / 0.75f, 0.75f), Vector3(0.5625, 0.75, 0.375) };
	for (int f = 0; f < SG::VEC_MAX_FUNC; f++) {
		add("vec func " + std::to_string(f), [f](GraphBuilder &b) {
			int id = b.node(SG::NODE_VEC_FUNC, { { b.vec(A), 0 } });
			b.g->vec_func_node_set_function(b.type, id, SG::VecFunc(f));
			return std::make_pair(id, 0); }, vec_func_results[f]);
	}
	// The length of A is the square root of 0.875, about 0.935, so the halved vector must draw as
	// a grey of about 0.468.
	add("vec len", [](GraphBuilder &b) { return std::make_pair(b.grey(b.node(SG::NODE_VEC_LEN, { { b.vec(A * 0.5f), 0 } })), 0); }, all3(A.length() * 0.5f));
	// 0.125 + 0.25 + 0.375 = 0.75.
	add("dot prod", [](GraphBuilder &b) { return std::make_pair(b.grey(b.node(SG::NODE_DOT_PROD, { { b.vec(A), 0 }, { b.vec(B), 0 } })), 0); }, all3(A.dot(B)));
	add("vec to scalar and back, reversed", [](GraphBuilder &b) {
		int s = b.node(SG::NODE_VEC_TO_SCALAR, { { b.vec(A), 0 } });
		// Taking the components in the order 2, 1, 0 checks each output slot by itself. A straight
		// round trip would also pass if the nodes merely handed the vector through.
		return std::make_pair(b.node(SG::NODE_SCALAR_TO_VEC, { { s, 2 }, { s, 1 }, { s, 0 } }), 0); }, Vector3(0.75, 0.5, 0.25));
	Transform placed;
	placed.origin = A;
	// Output slot 3 carries the origin, while slot 0, used in the next case, carries the first
	// basis column.
	add("xform to vec: origin", [placed](GraphBuilder &b) { return std::make_pair(b.node(SG::NODE_XFORM_TO_VEC, { { b.xform(placed), 0 } }), 3); }, A);
	add("xform to vec: first column", [placed](GraphBuilder &b) { return std::make_pair(b.node(SG::NODE_XFORM_TO_VEC, { { b.xform(placed), 0 } }), 0); }, Vector3(1, 0, 0));
	add("vec to xform", [](GraphBuilder &b) {
		// Slots 0 to 2 take the basis vectors, here the identity, and slot 3 the origin.
		// Multiplying (0.25, 0, 0) then adds A, which gives (0.5, 0.5, 0.75).
		int t = b.node(SG::NODE_VEC_TO_XFORM, { { b.vec(Vector3(1, 0, 0)), 0 }, { b.vec(Vector3(0, 1, 0)), 0 }, { b.vec(Vector3(0, 0, 1)), 0 }, { b.vec(A), 0 } });
		return std::make_pair(b.node(SG::NODE_XFORM_VEC_MULT, { { t, 0 }, { b.vec(Vector3(0.25, 0, 0)), 0 } }), 0); }, Vector3(0.5, 0.5, 0.75));
	add("scalar interp", [](GraphBuilder &b) { return std::make_pair(b.grey(b.node(SG::NODE_SCALAR_INTERP, { { b.scalar(0), 0 }, { b.scalar(1), 0 }, { b.scalar(0.25f), 0 } })), 0); }, all3(0.25));
	// Halfway between A and B is (0.375, 0.5, 0.625).
	add("vec interp", [](GraphBuilder &b) { return std::make_pair(b.node(SG::NODE_VEC_INTERP, { { b.vec(A), 0 }, { b.vec(B), 0 }, { b.scalar(0.5f), 0 } }), 0); }, (A + B) * 0.5f);

	add("scalar input", [](GraphBuilder &b) {
		int id = b.node(SG::NODE_SCALAR_INPUT);
		b.g->scalar_input_node_set_value(b.type, id, 0.75f);
		return std::make_pair(b.grey(id), 0); }, all3(0.75));
	add("vec input", [](GraphBuilder &b) {
		int id = b.node(SG::NODE_VEC_INPUT);
		b.g->vec_input_node_set_value(b.type, id, A);
		return std::make_pair(id, 0); }, A);
	add("rgb input", [](GraphBuilder &b) {
		int id = b.node(SG::NODE_RGB_INPUT);
		b.g->rgb_input_node_set_value(b.type, id, Color(1, 0.5, 0));
		return std::make_pair(id, 0); }, Vector3(1, 0.5, 0));
	add("texture input", [](GraphBuilder &b) {
		// The lookup coordinate comes from a vector constant at the middle of the texture. As the
		// texture is one solid colour, filtering cannot change the result.
		int id = b.node(SG::NODE_TEXTURE_INPUT, { { b.vec(Vector3(0.5, 0.5, 0)), 0 } });
		b.g->texture_input_node_set_value(b.type, id, b.texture);
		return std::make_pair(id, 0); }, Vector3(0.8, 0.6, 0.4));
	add("default texture", [](GraphBuilder &b) { return std::make_pair(b.node(SG::NODE_DEFAULT_TEXTURE, { { b.vec(Vector3(0.5, 0.5, 0)), 0 } }), 0); }, Vector3(QUAD_TEXEL.r, QUAD_TEXEL.g, QUAD_TEXEL.b));
	add("colour ramp", [](GraphBuilder &b) {
		int id = b.node(SG::NODE_COLOR_RAMP, { { b.scalar(0.25f), 0 } });
		DVector<Color> colors;
		// Both stops are the same red, so the ramp gives red at 0.25 however it blends. This case
		// checks that the stored colours reach the shader, and the gradient case below checks the
		// blending.
		colors.push_back(Color(1, 0, 0));
		colors.push_back(Color(1, 0, 0));
		DVector<float> offsets;
		offsets.push_back(0);
		offsets.push_back(1);
		b.g->color_ramp_node_set_ramp(b.type, id, colors, offsets);
		return std::make_pair(id, 0); }, Vector3(1, 0, 0));
	// No ramp is set here, so the node's initial ramp is what gets sampled, and it must give mid
	// grey at 0.5. The curve map below likewise relies on its initial curve mapping 0.5 to 0.5.
	add("colour ramp gradient", [](GraphBuilder &b) { return std::make_pair(b.node(SG::NODE_COLOR_RAMP, { { b.scalar(0.5f), 0 } }), 0); }, all3(0.5));
	add("curve map", [](GraphBuilder &b) { return std::make_pair(b.grey(b.node(SG::NODE_CURVE_MAP, { { b.scalar(0.5f), 0 } })), 0); }, all3(0.5));
	add("input: uv", [](GraphBuilder &b) {
		// Added directly rather than through node(), with a fixed id below the builder's range.
		// Output slot 2 of this node is the one read as the UV.
		b.g->node_add(b.type, SG::NODE_INPUT, 1);
		return std::make_pair(1, 2); }, Vector3(32.5 / 64, 32.5 / 64, 0)); // the centre pixel's middle
	return cases;
}

// What the renderer's programs declare around a stage's code, reduced to
// plain globals (the same stand-in the GLES2 compiler's own GL test uses),
// so each translated text compiles on its own.
namespace gl_stage {
// Has to come first in the assembled source, because GLSL allows nothing but blanks and comments
// before the #version line.
const char *const COMMON =
		"#version 120\n"
		"uniform float time;\n"
		"uniform sampler2D texscreen_tex;\n"
		"uniform vec2 texscreen_screen_mult;\n"
		"uniform vec4 texscreen_screen_clamp;\n";

const char *const MATERIAL_VERTEX =
		"attribute vec4 vertex_in;\nattribute vec3 normal_in;\nattribute vec3 tangent_in;\nfloat binormalf;\n"
		"vec3 vertex_interp;\nvec3 normal_interp;\nvec3 tangent_interp;\nvec3 binormal_interp;\nvec4 uv_interp;\n"
		"vec4 color_interp;\nfloat vertex_specular_exp;\nuniform mat4 world_transform;\nuniform mat4 camera_inverse_transform;\n"
		"uniform mat4 projection_transform;\nmat4 modelview;\nvec4 var1_interp;\nvec4 var2_interp;\nfloat instance_id;\n";

const char *const MATERIAL_FRAGMENT =
		"vec3 vertex;\nvec3 normal;\nvec3 tangent;\nvec3 binormal;\nvec3 normalmap;\nfloat normaldepth;\nvec4 var1_interp;\n"
		"vec4 var2_interp;\nvec2 uv;\nvec2 uv2;\nvec2 screen_uv;\nvec4 color;\nvec4 diffuse;\nvec3 specular;\nvec3 emission;\n"
		"float shade_param;\nfloat specular_exp;\nfloat glow;\nbool discard_;\nuniform mat4 camera_inverse_transform;\n";

const char *const MATERIAL_LIGHT =
		"vec3 normal;\nvec3 light_dir;\nvec3 light_diffuse;\nvec3 light_specular;\nvec3 eye_vec;\nvec3 mdiffuse;\n"
		"vec3 specular;\nfloat specular_exp;\nfloat shade_param;\nvec3 light;\n";

const char *const CANVAS_VERTEX =
		"attribute vec2 src_vtx;\nvec4 outvec;\nvec2 uv_interp;\nvec4 color_interp;\nvec4 var1_interp;\nvec4 var2_interp;\n"
		"uniform mat4 modelview_matrix;\nuniform mat4 projection_matrix;\nuniform mat4 extra_matrix;\n";

const char *const CANVAS_FRAGMENT =
		"vec3 normal;\nvec3 normal_map;\nfloat normal_depth;\nvec2 uv_interp;\nvec4 color_interp;\nvec4 color;\n"
		"uniform sampler2D texture;\nuniform vec2 texpixel_size;\nvec4 var1_interp;\nvec4 var2_interp;\nvec2 screen_uv;\n";

const char *const CANVAS_LIGHT =
		"vec3 normal;\nvec2 uv_interp;\nvec4 color;\nuniform sampler2D texture;\nuniform vec2 texpixel_size;\n"
		"vec4 var1_interp;\nvec4 var2_interp;\nvec2 light_vec;\nfloat light_height;\nvec4 light;\nvec2 light_uv;\n"
		"vec4 light_out;\nvec4 shadow_color;\nvec2 screen_uv;\n";


// The renderer's programs define round's stand-in themselves.
const char *const ROUNDFIX = "float roundfix(float x) { return floor(x + 0.5); }\n";

// Indexed by stage number: 0 to 2 are the material's vertex, fragment and light code, 3 to 5 the
// canvas item's. The order must match the sum that computes the stage in the compile test, and the
// entries are addresses of the string pointers, so a lookup needs one more dereference.
const char *const *const preambles[6] = { &MATERIAL_VERTEX, &MATERIAL_FRAGMENT, &MATERIAL_LIGHT, &CANVAS_VERTEX, &CANVAS_FRAGMENT, &CANVAS_LIGHT };
} // namespace gl_stage

// The driver's compile log, or "" when the text compiled.
std::string gl_compile_log(GLenum p_stage, const std::string &p_source) {
	GLDriverAllocations driver;
	const GLuint shader = glCreateShader(p_stage);
	const char *text = p_source.c_str();
	// A null length array tells GL that the string ends at its terminating zero.
	glShaderSource(shader, 1, &text, nullptr);
	glCompileShader(shader);
	GLint ok = GL_FALSE;
	glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
	// Stays empty when compilation succeeds. A log longer than the buffer is cut off, still with
	// its terminating zero.
	char log[4096] = "";
	if (!ok)
		glGetShaderInfoLog(shader, sizeof(log), nullptr, log);
	glDeleteShader(shader);
	// The prefix keeps a failure distinct from success even when the driver supplies no log text,
	// since the caller compares the result with an empty string.
	return ok ? std::string() : std::string("failed: ") + log;
}

class ShaderGraphPixelsTest : public ScenePixelRig {};

TEST_F(ShaderGraphPixelsTest, EveryNodeKindDrawsItsColour) {
	pixel_rig_register<CanvasItemMaterial>();
	// The type registry outlives a single test and the other test registers the same types, so
	// whichever runs first does it. The base type goes in before the type derived from it.
	if (!ObjectTypeDB::type_exists("ShaderGraph")) {
		ObjectTypeDB::register_virtual_type<ShaderGraph>();
		ObjectTypeDB::register_type<CanvasItemShaderGraph>();
	}
	Ref<ImageTexture> quad_texture = solid(4, 4, QUAD_TEXEL);
	Ref<ImageTexture> white = solid(4, 4, Color(1, 1, 1));
	// Differs from the quad's own texel in each channel, by at least 0.2 or 51 of 255, so sampling
	// the wrong texture cannot fall within the tolerance.
	Ref<ImageTexture> input_texture = solid(4, 4, Color(0.8, 0.6, 0.4));
	const RID canvas = root()->find_world_2d()->get_canvas();
	// The fragment graph writes the colour itself; the vertex graph writes
	// the vertex colour, which the built-in fragment code multiplies by the
	// quad's (white) texture.
	struct Stage {
		SG::ShaderType type;
		// Input slot of output node 0 that takes the colour: slot 0 in the fragment graph and slot
		// 2 in the vertex graph.
		int colour_slot;
	};
	for (const Stage &stage : { Stage{ SG::SHADER_TYPE_FRAGMENT, 0 }, Stage{ SG::SHADER_TYPE_VERTEX, 2 } }) {
		for (const PixelCase &c : pixel_cases()) {
			SCOPED_TRACE(c.what + (stage.type == SG::SHADER_TYPE_VERTEX ? " (vertex)" : " (fragment)"));
			// The vertex stage has neither the item's texture nor the
			// fragment's inputs.
			if (stage.type == SG::SHADER_TYPE_VERTEX && (c.what == "default texture" || c.what == "input: uv"))
				continue;
			Ref<ShaderGraph> g = memnew(CanvasItemShaderGraph);
			// A fresh graph and builder for each case, so ids start again at 10 and no node is
			// carried over from the case before.
			GraphBuilder b{ g.ptr(), input_texture, stage.type };
			std::pair<int, int> out = c.build(b);
			ASSERT_EQ(g->connect_node(stage.type, out.first, out.second, 0, stage.colour_slot), OK);
			// Must follow the last change to the graph, since the error state and the shader text
			// read below come from this update.
			g->_update_shader();
			ASSERT_EQ(g->get_graph_error(stage.type), SG::GRAPH_OK);
			Ref<CanvasItemMaterial> material = memnew(CanvasItemMaterial);
			material->set_shader(g);
			RID item = vs->canvas_item_create();
			vs->canvas_item_set_parent(item, canvas);
			const RID texture = stage.type == SG::SHADER_TYPE_VERTEX ? white->get_rid() : quad_texture->get_rid();
			vs->canvas_item_add_texture_rect(item, Rect2(0, 0, 64, 64), texture, false, Color(1, 1, 1), false);
			vs->canvas_item_set_material(item, material->get_rid());
			// The picture of this first frame is dropped, and only the second one is compared.
			frame();
			RGBAPicture pic = frame();
			// Freed before the next case draws, otherwise items would pile up over the same 64x64
			// area and the pixel could come from an earlier case.
			vs->free(item);
			const uint32_t rgb = rgb_at(pic, 32, 32);
			// Left unrounded: 0.25 becomes 63.75, while the picture holds whole numbers. The
			// tolerance of 2 absorbs that as well as small differences in shader precision.
			const Vector3 want = clamp01(c.expected) * 255.0f;
			// The pixel is packed as 0xRRGGBB, so 0x336699 unpacks to 51, 102 and 153.
			const int got[3] = { int(rgb >> 16), int((rgb >> 8) & 0xff), int(rgb & 0xff) };
			const String text = stage.type == SG::SHADER_TYPE_VERTEX ? g->get_vertex_code() : g->get_fragment_code();
			// The generated shader text is attached to the red check alone, so a mismatch in only
			// green or blue is reported without it.
			EXPECT_NEAR(got[0], want.x, 2.0) << u8(text);
			EXPECT_NEAR(got[1], want.y, 2.0);
			EXPECT_NEAR(got[2], want.z, 2.0);
		}
	}
}

// Every node kind, operator and function, in every mode and shader type,
// fed by constants of its input types: translated by the GLES2 compiler and
// compiled by the driver.
TEST_F(ShaderGraphPixelsTest, EveryNodeKindCompilesThroughTheGLES2Compiler) {
	if (!ObjectTypeDB::type_exists("ShaderGraph")) {
		ObjectTypeDB::register_virtual_type<ShaderGraph>();
		ObjectTypeDB::register_type<CanvasItemShaderGraph>();
	}
	if (!ObjectTypeDB::type_exists("MaterialShaderGraph"))
		ObjectTypeDB::register_type<MaterialShaderGraph>();
	Ref<ImageTexture> texture = solid(4, 4, Color(1, 1, 1));
	ShaderCompilerGLES2 compiler;
	for (Shader::Mode mode : { Shader::MODE_MATERIAL, Shader::MODE_CANVAS_ITEM }) {
		for (int ti = 0; ti < 3; ti++) {
			const SG::ShaderType t = SG::ShaderType(ti);
			// Numbers the six stages in one row, for example canvas fragment as 3 + 1 = 4. The
			// value picks the preamble and is also cast to ShaderLanguage::ShaderType, so all
			// three orders must agree.
			const int stage = (mode == Shader::MODE_CANVAS_ITEM ? 3 : 0) + ti;
			// GL has no light stage, so light code is compiled as a fragment shader, like the
			// fragment code itself.
			const GLenum gl_type = ti == 0 ? GL_VERTEX_SHADER : GL_FRAGMENT_SHADER;
			for (int k = SG::NODE_SCALAR_CONST; k < SG::NODE_TYPE_MAX; k++) {
				// The graph's output node is already there as id 0, so it is not added as a kind
				// under test.
				if (k == SG::NODE_OUTPUT)
					continue;
				// Kinds with an operator or function setting run once per setting, the rest just
				// once.
				int variants = k == SG::NODE_SCALAR_OP ? SG::SCALAR_MAX_OP : k == SG::NODE_VEC_OP ? SG::VEC_MAX_OP
						: k == SG::NODE_VEC_SCALAR_OP ? SG::VEC_SCALAR_OP_POW // see the pixel table
						: k == SG::NODE_RGB_OP ? SG::RGB_MAX_OP
						: k == SG::NODE_SCALAR_FUNC ? SG::SCALAR_MAX_FUNC
						: k == SG::NODE_VEC_FUNC ? SG::VEC_MAX_FUNC : 1;
				for (int v = 0; v < variants; v++) {
					SCOPED_TRACE(testing::Message() << "mode " << mode << " type " << ti << " kind " << k << " variant " << v);
					// Both branches are wrapped in the base Ref, because the conditional operator
					// needs a common type and the two graph classes are siblings.
					Ref<ShaderGraph> g = mode == Shader::MODE_CANVAS_ITEM ? Ref<ShaderGraph>(memnew(CanvasItemShaderGraph)) : Ref<ShaderGraph>(memnew(MaterialShaderGraph));
					GraphBuilder b{ g.ptr(), texture, t };
					const SG::NodeType kind = SG::NodeType(k);
					// Slot count and types are asked for per mode and shader type, so the feeds
					// below follow the graph's own tables and no list has to be kept here.
					const int ins = SG::get_node_input_slot_count(mode, t, kind);
					std::vector<int> feeds;
					for (int s = 0; s < ins; s++) {
						SG::SlotType st = SG::get_node_input_slot_type(mode, t, kind, s);
						// A slot that is neither scalar nor vector gets an identity transform. If
						// the type does not fit, the link below is refused and the test stops.
						feeds.push_back(st == SG::SLOT_TYPE_SCALAR ? b.scalar(0.25f) : st == SG::SLOT_TYPE_VEC ? b.vec(A) : b.xform(Transform()));
					}
					const int id = b.node(kind);
					for (int s = 0; s < ins; s++)
						ASSERT_EQ(g->connect_node(t, feeds[s], 0, id, s), OK);
					switch (kind) {
						case SG::NODE_SCALAR_OP: g->scalar_op_node_set_op(t, id, SG::ScalarOp(v)); break;
						case SG::NODE_VEC_OP: g->vec_op_node_set_op(t, id, SG::VecOp(v)); break;
						case SG::NODE_VEC_SCALAR_OP: g->vec_scalar_op_node_set_op(t, id, SG::VecScalarOp(v)); break;
						case SG::NODE_RGB_OP: g->rgb_op_node_set_op(t, id, SG::RGBOp(v)); break;
						case SG::NODE_SCALAR_FUNC: g->scalar_func_node_set_function(t, id, SG::ScalarFunc(v)); break;
						case SG::NODE_VEC_FUNC: g->vec_func_node_set_function(t, id, SG::VecFunc(v)); break;
						// Kinds without a setting run only with v at 0, which has no meaning for
						// them.
						default: break;
					}
					g->_update_shader();
					ASSERT_EQ(g->get_graph_error(t), SG::GRAPH_OK);
					const String text = ti == 0 ? g->get_vertex_code() : ti == 1 ? g->get_fragment_code() : g->get_light_code();
					String code, globals;
					// Declared afresh for each variant, like the code and globals strings, so
					// nothing carries over from the previous compile.
					ShaderCompilerGLES2::Flags flags;
					ASSERT_EQ(compiler.compile(text, ShaderLanguage::ShaderType(stage), code, globals, flags, nullptr), OK) << u8(text);
					// The order matters: version line and shared uniforms, the stage's globals,
					// the rounding helper, the globals the compiler produced, and last the body
					// that uses them. The translated code has to bring its own braces, since only
					// the bare header of main is written here.
					const std::string source = std::string(gl_stage::COMMON) + *gl_stage::preambles[stage] + gl_stage::ROUNDFIX + u8(globals) + "void main() " + u8(code);
					EXPECT_EQ(gl_compile_log(gl_type, source), "") << source;
				}
			}
		}
	}
}

} // namespace
