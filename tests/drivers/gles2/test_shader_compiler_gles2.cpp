// Shading language to GLSL: whole programs to exact code and globals texts,
// the usage flags per shader type, the uniform table, the failure contract,
// and hand-made malformed trees.

#include <gtest/gtest.h>

#include "core/math/transform.h"
#include "drivers/gles2/shader_compiler_gles2.h"
#include "tests/support/core_test_support.h"
#include "tests/support/string_test_util.h"

namespace {

typedef ShaderLanguage SL;

// Gathers what one compile hands back, so that a test can check the error, both texts and the
// flags from a single value.
struct Translation {
	Error err = OK;
	std::string code;
	std::string globals;
	ShaderCompilerGLES2::Flags flags;
};

// Builds a new compiler for each call, so no state such as the set of auxiliary functions already
// written passes from one case to the next. The error is returned, not asserted, which lets the
// caller print the source next to it. Without r_uniforms the compile gets a null table.
Translation translate(const std::string &p_code, SL::ShaderType p_type, ShaderCompilerGLES2::UniformTable *r_uniforms = nullptr) {
	ShaderCompilerGLES2 compiler;
	Translation t;
	String code;
	String globals;
	t.err = compiler.compile(from_u8(p_code), p_type, code, globals, t.flags, r_uniforms);
	t.code = u8(code);
	t.globals = u8(globals);
	return t;
}

// The names of the raised flags, in field order.
std::string raised(const ShaderCompilerGLES2::Flags &p_flags) {
	// The order here is part of the expected strings in UsageFlags: "uses_normalmap uses_discard
	// uses_screen_uv" is expected although DISCARD comes first in that source. A flag without a
	// row here would never show up in a comparison.
	const std::pair<bool, const char *> fields[] = {
		{ p_flags.writes_diffuse_alpha, "writes_diffuse_alpha" },
		{ p_flags.uses_texscreen, "uses_texscreen" },
		{ p_flags.uses_texpos, "uses_texpos" },
		{ p_flags.uses_normalmap, "uses_normalmap" },
		{ p_flags.writes_vertex, "writes_vertex" },
		{ p_flags.uses_discard, "uses_discard" },
		{ p_flags.uses_screen_uv, "uses_screen_uv" },
		{ p_flags.uses_color, "uses_color" },
		{ p_flags.uses_uv, "uses_uv" },
		{ p_flags.uses_uv2, "uses_uv2" },
		{ p_flags.uses_tangent, "uses_tangent" },
		{ p_flags.uses_var1, "uses_var1" },
		{ p_flags.uses_var2, "uses_var2" },
		{ p_flags.uses_light, "uses_light" },
		{ p_flags.uses_time, "uses_time" },
		{ p_flags.uses_normal, "uses_normal" },
		{ p_flags.uses_texpixel_size, "uses_texpixel_size" },
		{ p_flags.uses_world_vertex, "uses_world_vertex" },
		{ p_flags.uses_model_space, "uses_model_space" },
		{ p_flags.uses_shadow, "uses_shadow" },
	};
	std::string out;
	for (const auto &f : fields) {
		if (f.first) {
			// The space goes before every name but the first, so no raised flag gives "" and there
			// is no trailing blank to upset the exact match.
			out += out.empty() ? f.second : std::string(" ") + f.second;
		}
	}
	return out;
}

// Compared character by character, including the four-space indents. The closing newline matters
// too, since the next function or uniform follows directly in the globals text.
const char *SINH = "float sinh_custom(float val)\n{\n    float tmp = exp(val);\n    float sinH = (tmp - 1.0 / tmp) / 2.0;\n    return sinH;\n}\n";
const char *COSH = "float cosh_custom(float val)\n{\n    float tmp = exp(val);\n    float cosH = (tmp + 1.0 / tmp) / 2.0;\n    return cosH;\n}\n";

} // namespace

TEST(ShaderCompilerGLES2Test, Translations) {
	// One row is one whole program; code and globals must match to the last newline.
	struct Case {
		SL::ShaderType type;
		const char *source;
		const char *code;
		const char *globals;
	};
	const SL::ShaderType MV = SL::SHADER_MATERIAL_VERTEX;
	const SL::ShaderType MF = SL::SHADER_MATERIAL_FRAGMENT;
	// Declarations move to the top sorted by name, while the initialisations stay in source order:
	// "float b = 0.5; float a = 1.0;" declares _a, then _b, but sets _b first. A variable without
	// a value is set to zero, a matrix to identity, a color to zero with alpha 1.0. Constant
	// constructors are spelled out, so vec4(0.25) gets four components, but vec3(speed) stays
	// short because a uniform is not constant. User names gain a "_"; built-in names depend on the
	// shader type, as UV gives uv in a material fragment and uv_interp.xy in a material vertex.
	const Case cases[] = {
		{ MF, "", "{\n}\n", "" },
		{ MF, "uniform float speed; DIFFUSE = vec3(speed);", "{\n(diffuse.rgb=vec3(_speed));\n}\n", "uniform float _speed;\n" },
		{ MF, "float b = 0.5; float a = 1.0; bool c = true;", "{\nfloat _a;\nfloat _b;\nbool _c;\n(_b=0.5);\n(_a=1.0);\n(_c=true);\n}\n", "" },
		{ MF, "vec2 a = vec2(1.0, 2.0); vec3 b; vec4 c = vec4(0.25); color d;",
		        "{\nvec2 _a;\nvec3 _b;\nvec4 _c;\nvec4 _d;\n(_a=vec2(1.0, 2.0));\n(_b=vec3(0.0, 0.0, 0.0));\n(_c=vec4(0.25, 0.25, 0.25, 0.25));\n(_d=vec4(0.0, 0.0, 0.0, 1.0));\n}\n", "" },
		{ MF, "mat2 a; mat3 b; mat4 c;",
		        "{\nmat2 _a;\nmat3 _b;\nmat4 _c;\n(_a=mat2( vec2(1.0, 0.0), vec2(0.0, 1.0)));\n(_b=mat3( vec3(1.0, 0.0, 0.0), vec3(0.0, 1.0, 0.0), vec3(0.0, 0.0, 1.0)));\n(_c=mat4( vec4(1.0, 0.0, 0.0,0.0), vec4(0.0, 1.0, 0.0,0.0), vec4(0.0, 0.0, 1.0,0.0), vec4(0.0, 0.0, 0.0,1.0)));\n}\n", "" },
		{ MF, "uniform cubemap cm; uniform texture t; vec4 c = texcube(cm, vec3(1.0)); float r = round(1.5) + atan2(1.0, 2.0); c = tex(t, UV);",
		        "{\nvec4 _c;\nfloat _r;\n(_c=textureCube(_cm, vec3(1.0, 1.0, 1.0)));\n(_r=(roundfix(1.5)+atan(1.0, 2.0)));\n(_c=texture2D( _t,uv));\n}\n",
		        "uniform samplerCube _cm;\nuniform sampler2D _t;\n" },
		{ MF, "DIFFUSE = texscreen(SCREEN_UV) + texpos(VERTEX);",
		        "{\n(diffuse.rgb=((texture2D( texscreen_tex, clamp((screen_uv).xy*texscreen_screen_mult,texscreen_screen_clamp.xy,texscreen_screen_clamp.zw))).rgb+get_texpos(vertex)));\n}\n", "" },
		// A vector meets a matrix of its own size.
		{ MF, "vec3 x; mat4 m; x = m * x; x *= m; x = x * x; vec2 v; v = m * v; v = v * m; mat3 n; v = n * v; v = v * n;",
		        "{\nmat4 _m;\nmat3 _n;\nvec2 _v;\nvec3 _x;\n(_x=vec3(0.0, 0.0, 0.0));\n(_m=mat4( vec4(1.0, 0.0, 0.0,0.0), vec4(0.0, 1.0, 0.0,0.0), vec4(0.0, 0.0, 1.0,0.0), vec4(0.0, 0.0, 0.0,1.0)));\n"
		        "(_x=(_m*vec4(_x,1.0)).xyz);\n_x=(vec4(_x,1.0)*(_m)).xyz;\n(_x=(_x*_x));\n(_v=vec2(0.0, 0.0));\n(_v=(_m*vec4(_v,0.0,1.0)).xy);\n(_v=(vec4(_v,0.0,1.0)*_m).xy);\n"
		        "(_n=mat3( vec3(1.0, 0.0, 0.0), vec3(0.0, 1.0, 0.0), vec3(0.0, 0.0, 1.0)));\n(_v=(_n*vec3(_v,1.0)).xy);\n(_v=(vec3(_v,1.0)*_n).xy);\n}\n", "" },
		{ MF, "mat3 m; vec3 a = m.y; vec4 v; vec2 b = v.xy; a += m.z;",
		        "{\nvec3 _a;\nvec2 _b;\nmat3 _m;\nvec4 _v;\n(_m=mat3( vec3(1.0, 0.0, 0.0), vec3(0.0, 1.0, 0.0), vec3(0.0, 0.0, 1.0)));\n(_a=_m[1]);\n(_v=vec4(0.0, 0.0, 0.0, 0.0));\n(_b=_v.xy);\n(_a+=_m[2]);\n}\n", "" },
		// Branches that are not blocks get their own ";".
		{ MF, "float a; if (a < 1.0) { a = 2.0; } else a = 3.0; if (a > 0.0) ;",
		        "{\nfloat _a;\n(_a=0.0);\nif ((_a<1.0)) {\n{\n\t(_a=2.0);\n}\n} else {\n\t(_a=3.0);\n}\n;\nif ((_a>0.0)) {\n}\n;\n}\n", "" },
		{ MF, "float f(float x, vec2 y) { if (x > 0.0) { return x; } return y.x; } void g() { return; } float r = f(1.0, vec2(2.0));",
		        "{\nfloat _r;\n(_r=_f(1.0, vec2(2.0, 2.0)));\n}\n",
		        "float _f(float _x, vec2 _y) {\n{\n\tif ((_x>0.0)) {\n{\n\t\treturn _x;\n}\n}\n;\n\treturn _y.x;\n}\n}\nvoid _g() {\n{\n\treturn;\n}\n}\n" },
		// A negative operand after a minus must not read as a decrement.
		{ MF, "float a; a = - -a; a = a - -1.0; bool b = !!true;", "{\nfloat _a;\nbool _b;\n(_a=0.0);\n(_a=- -_a);\n(_a=(_a- -1.0));\n(_b=true);\n}\n", "" },
		{ MV, "VERTEX = SRC_VERTEX; UV = UV2 * 2.0;", "{\n(vertex_interp=vertex_in.xyz);\n(uv_interp.xy=(uv_interp.zw*2.0));\n}\n", "" },
		{ SL::SHADER_POST_PROCESS, "OUT_COLOR = IN_COLOR * TIME;", "{\n(_OUT_COLOR=(_IN_COLOR*_TIME));\n}\n", "" },
		{ SL::SHADER_CANVAS_ITEM_LIGHT, "LIGHT = LIGHT_COLOR * SHADOW;", "{\n(light_out=(light*shadow_color));\n}\n", "" },
	};
	for (const Case &c : cases) {
		const Translation t = translate(c.source, c.type);
		// Expectations, not assertions: a failing row still shows its texts and the later rows
		// still run. The source is the only label a row has.
		EXPECT_EQ(t.err, OK) << c.source;
		EXPECT_EQ(t.code, c.code) << c.source;
		EXPECT_EQ(t.globals, c.globals) << c.source;
	}
	// Auxiliary functions: once each, the one first used later first, all
	// before the uniforms.
	const Translation aux = translate("uniform float u; float a = cosh(u) + sinh(2.0); float b = sinh(u) * cosh(TIME);", MF);
	// The second use of each function, in b, changes only the call; the function text must not be
	// repeated.
	EXPECT_EQ(aux.code, "{\nfloat _a;\nfloat _b;\n(_a=(cosh_custom(_u)+sinh_custom(2.0)));\n(_b=(sinh_custom(_u)*cosh_custom(time)));\n}\n");
	// cosh is met first and sinh second, and a newly needed function goes in front of the earlier
	// ones, hence SINH before COSH.
	EXPECT_EQ(aux.globals, std::string(SINH) + COSH + "uniform float _u;\n");
}

TEST(ShaderCompilerGLES2Test, UsageFlags) {
	// The flags column holds the exact string that raised() builds, names in field order with
	// single spaces.
	struct Case {
		SL::ShaderType type;
		const char *source;
		const char *flags;
	};
	// The write flags need an assignment to the whole variable: "VERTEX = ..." raises
	// writes_vertex, "VERTEX.x = 1.0" raises nothing. The use flags do not tell reading from
	// writing, so "UV = UV2" raises uses_uv and uses_uv2. The shader type decides as well: NORMAL
	// raises uses_normal in the canvas item fragment and light rows but not in the material ones,
	// and VAR1 raises nothing in the canvas item light row.
	const Case cases[] = {
		{ SL::SHADER_MATERIAL_FRAGMENT, "DIFFUSE_ALPHA = vec4(1.0);", "writes_diffuse_alpha" },
		{ SL::SHADER_MATERIAL_FRAGMENT, "DIFFUSE_ALPHA.a = 1.0; DIFFUSE = DIFFUSE_ALPHA.rgb;", "" },
		{ SL::SHADER_MATERIAL_FRAGMENT, "if (DISCARD) { NORMALMAP = vec3(SCREEN_UV, 1.0); }", "uses_normalmap uses_discard uses_screen_uv" },
		{ SL::SHADER_MATERIAL_FRAGMENT, "COLOR = VAR1 + VAR2; UV = UV2; TANGENT = BINORMAL;", "uses_color uses_uv uses_uv2 uses_tangent uses_var1 uses_var2" },
		{ SL::SHADER_MATERIAL_FRAGMENT, "DIFFUSE = texscreen(UV) + texpos(VERTEX) * TIME;", "uses_texscreen uses_texpos uses_uv uses_time" },
		{ SL::SHADER_MATERIAL_VERTEX, "VERTEX = SRC_VERTEX;", "writes_vertex uses_model_space" },
		{ SL::SHADER_MATERIAL_VERTEX, "VERTEX.x = 1.0;", "" },
		{ SL::SHADER_MATERIAL_VERTEX, "NORMAL = SRC_NORMAL; TANGENT = SRC_TANGENT * SRC_BINORMALF;", "uses_tangent uses_model_space" },
		{ SL::SHADER_MATERIAL_VERTEX, "VERTEX = (INV_CAMERA_MATRIX * vec4(VERTEX, 1.0)).xyz; NORMAL = -NORMAL;", "writes_vertex" },
		{ SL::SHADER_MATERIAL_VERTEX, "COLOR = vec4(UV, UV2);", "uses_color uses_uv uses_uv2" },
		{ SL::SHADER_MATERIAL_VERTEX, "VERTEX = (WORLD_MATRIX * vec4(SRC_VERTEX, 1.0)).xyz;", "writes_vertex uses_model_space" },
		{ SL::SHADER_MATERIAL_VERTEX, "VERTEX = (MODELVIEW_MATRIX * vec4(1.0)).xyz;", "writes_vertex uses_model_space" },
		{ SL::SHADER_MATERIAL_LIGHT, "LIGHT = NORMAL;", "uses_light" },
		{ SL::SHADER_CANVAS_ITEM_VERTEX, "VAR1.xy = WORLD_VERTEX; COLOR = VAR2;", "uses_var1 uses_var2 uses_world_vertex" },
		{ SL::SHADER_CANVAS_ITEM_FRAGMENT, "COLOR.a = NORMALMAP_DEPTH;", "uses_normalmap uses_normal" },
		{ SL::SHADER_CANVAS_ITEM_FRAGMENT, "COLOR = vec4(NORMAL, TEXTURE_PIXEL_SIZE.x) + VAR1; UV = SCREEN_UV;", "uses_screen_uv uses_var1 uses_normal uses_texpixel_size" },
		{ SL::SHADER_CANVAS_ITEM_LIGHT, "LIGHT = SHADOW * VAR1 * COLOR; LIGHT.xyz = NORMAL; UV = SCREEN_UV;", "uses_light uses_normal uses_shadow" },
		{ SL::SHADER_POST_PROCESS, "OUT_COLOR = IN_COLOR * TIME;", "uses_time" },
	};
	for (const Case &c : cases) {
		const Translation t = translate(c.source, c.type);
		EXPECT_EQ(t.err, OK) << c.source;
		// Comparing the full list catches a flag raised by mistake as well as one that is missing.
		EXPECT_EQ(raised(t.flags), c.flags) << c.source;
	}
}

TEST(ShaderCompilerGLES2Test, UniformTableAndFailedCompile) {
	ShaderCompilerGLES2::UniformTable table;
	for (const char *name : { "a", "b", "c" }) {
		SL::Uniform u;
		// The size is read before the entry is added, so a, b and c get the orders 0, 1 and 2.
		u.order = table.size();
		table[name] = u;
	}
	// One compiler serves every compile in this test, unlike in translate(), so state left over
	// from an earlier run would show.
	ShaderCompilerGLES2 compiler;
	String code = "old code";
	// Filled beforehand to prove that a successful compile replaces the text instead of appending
	// to it.
	String globals = "old globals";
	ShaderCompilerGLES2::Flags flags;
	// "a" is already in the table with order 0, while "speed" is new; the two uniforms cover
	// adding and replacing.
	ASSERT_EQ(compiler.compile(from_u8("uniform float speed = 2.0; uniform vec3 a; COLOR = vec4(UV, 0.0, speed);"), SL::SHADER_MATERIAL_FRAGMENT, code, globals, flags, &table), OK);
	// Three entries plus "speed" make four, as "a" keeps its single slot. This comes before the
	// lookups because operator[] can itself add an entry, as the filling loop relies on.
	ASSERT_EQ(table.size(), 4);
	// The table held three entries when "speed" was added.
	EXPECT_EQ(table["speed"].order, 3);
	EXPECT_EQ(table["speed"].type, SL::TYPE_FLOAT);
	EXPECT_EQ(double(table["speed"].default_value), 2.0);
	EXPECT_EQ(table["a"].order, 4); // replaced, raised by the former size
	EXPECT_EQ(table["a"].type, SL::TYPE_VEC3);
	// Uniforms appear in source order. The default 2.0 goes to the table only, not into the GLSL
	// declaration.
	EXPECT_EQ(u8(globals), "uniform float _speed;\nuniform vec3 _a;\n");
	// These two flags stay raised for the failing compile below, which has to clear them.
	EXPECT_TRUE(flags.uses_color && flags.uses_uv);

	// A failure prints two lines and leaves the texts and the table alone;
	// the flags raised during the walk are cleared, the others kept.
	flags.uses_time = true;
	// Neither source mentions TANGENT, so only the clearing on failure can lower this flag again.
	flags.uses_tangent = true;
	TestOS::get()->begin_capture();
	// The leading newline puts the statement on the second line, which the message reports as 1:
	// lines count from zero.
	EXPECT_EQ(compiler.compile(from_u8("\nCOLOR = 1.0;"), SL::SHADER_MATERIAL_FRAGMENT, code, globals, flags, &table), ERR_PARSE_ERROR);
	const std::string printed = TestOS::get()->end_capture();
	// Searched for as a substring, so other captured output around the two lines does no harm.
	EXPECT_NE(printed.find("***Error precompiling shader: Invalid arguments to operator =: vec4 and float\nerror 1:0\n"), std::string::npos) << printed;
	EXPECT_EQ(u8(globals), "uniform float _speed;\nuniform vec3 _a;\n");
	EXPECT_EQ(table.size(), 4);
	EXPECT_TRUE(flags.uses_time);
	EXPECT_FALSE(flags.uses_color || flags.uses_uv || flags.uses_tangent);

	// The next compile starts afresh: the auxiliary functions come again.
	ASSERT_EQ(compiler.compile(from_u8("float a = sinh(TIME);"), SL::SHADER_MATERIAL_FRAGMENT, code, globals, flags, nullptr), OK);
	// The same compiler and source again: if it remembered having written sinh_custom, this run
	// would leave the function out.
	ASSERT_EQ(compiler.compile(from_u8("float a = sinh(TIME);"), SL::SHADER_MATERIAL_FRAGMENT, code, globals, flags, nullptr), OK);
	// Exactly one copy, and no uniform lines left from the earlier compile.
	EXPECT_EQ(u8(globals), SINH);
}

// Trees of shapes the front end never builds: reported and written as
// nothing, never a crash.
TEST(ShaderCompilerGLES2Test, MalformedTrees) {
	// Must outlive the translate call below, since the tree is made of plain pointers into its
	// nodes.
	SL::Parser owner; // frees every node it made
	SL::ProgramNode *program = owner.create_node<SL::ProgramNode>(nullptr);
	SL::BlockNode *body = owner.create_node<SL::BlockNode>(program);
	program->body = body;

	// An addition without operands; it comes out as "(+)".
	SL::OperatorNode *no_args = owner.create_node<SL::OperatorNode>(body);
	no_args->op = SL::OP_ADD;
	SL::OperatorNode *bad_op = owner.create_node<SL::OperatorNode>(body);
	// A value outside the known operators; nothing but the closing ";" is written for it.
	bad_op->op = SL::Operator(99);
	SL::OperatorNode *call = owner.create_node<SL::OperatorNode>(body);
	call->op = SL::OP_CALL;
	// The call's first argument is null, so there is no callee to name.
	call->arguments.push_back(nullptr);
	SL::ConstantNode *tex = owner.create_node<SL::ConstantNode>(body);
	tex->datatype = SL::TYPE_TEXTURE;
	tex->value = RID();
	// Left as created, with no condition and no branch added.
	SL::ControlFlowNode *short_if = owner.create_node<SL::ControlFlowNode>(body);
	SL::ControlFlowNode *odd_flow = owner.create_node<SL::ControlFlowNode>(body);
	odd_flow->flow_op = SL::FlowOperation(7);
	SL::MemberNode *orphan = owner.create_node<SL::MemberNode>(body);
	// Only the base type and the member name are set; no owner expression is attached.
	orphan->basetype = SL::TYPE_MAT2;
	orphan->name = "q";
	// The order fixes the order of the expected text below. The final nullptr tests a null
	// statement and also yields a bare ";".
	for (SL::Node *n : std::initializer_list<SL::Node *>{ no_args, bad_op, call, tex, short_if, odd_flow, orphan, nullptr }) {
		body->statements.push_back(n);
	}
	// A chain deeper than any parsed tree.
	SL::OperatorNode *chain = owner.create_node<SL::OperatorNode>(body);
	chain->op = SL::OP_NEG;
	SL::OperatorNode *link = chain;
	// Hangs each new node under the previous one: one OP_NEG on top of 3000 OP_NOT, the last of
	// them without an operand. Translating this tests the handling of very deep nesting.
	for (int i = 0; i < 3000; i++) {
		SL::OperatorNode *next = owner.create_node<SL::OperatorNode>(link);
		next->op = SL::OP_NOT;
		link->arguments.push_back(next);
		link = next;
	}
	// Added last, so that its long output comes after the part of the text that is compared.
	body->statements.push_back(chain);
	SL::ProgramNode::Function f;
	f.name = "f";
	program->functions.push_back(f); // no function node

	ShaderCompilerGLES2 compiler;
	String code;
	String globals;
	ShaderCompilerGLES2::Flags flags;
	ErrorCapture errors;
	// Calls translate() directly, as a hand-made tree has no source to parse. The result is still
	// OK: malformed nodes are reported as errors without failing the translation.
	EXPECT_EQ(compiler.translate(program, SL::SHADER_MATERIAL_FRAGMENT, code, globals, flags, nullptr), OK);
	// Only a lower bound, so the test does not depend on how many messages each bad node prints.
	EXPECT_GE(errors.count(), 5u);
	const std::string text = u8(code);
	// After "{", the pieces follow the statement list: "(+);" for no_args, two bare ";" for bad_op
	// and call, the error text for tex, then four bare ";" for short_if, odd_flow, orphan and the
	// null statement. The 38 characters end with "-!", the start of the chain; how the chain ends
	// is left open.
	EXPECT_EQ(text.substr(0, 38), "{\n(+);\n;\n;\n<error: RID (9>;\n;\n;\n;\n;\n-!");
	// The function entry without a node must leave no trace, not even a header.
	EXPECT_EQ(u8(globals), "");
}
