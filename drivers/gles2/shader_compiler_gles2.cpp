#include "drivers/gles2/shader_compiler_gles2.h"

#include "core/error_macros.h"
#include "core/math/math_2d.h"
#include "core/math/matrix3.h"
#include "core/math/plane.h"
#include "core/math/transform.h"
#include "core/print_string.h"

typedef ShaderLanguage SL;

namespace {

String _typestr(SL::DataType p_type) {
	static const char *names[] = { "void", "bool", "float", "vec2", "vec3", "vec4", "mat2", "mat3", "mat4", "sampler2D", "samplerCube" };
	if (p_type < SL::TYPE_VOID || p_type > SL::TYPE_CUBEMAP) {
		return String();
	}
	return names[p_type];
}

String _opstr(SL::Operator p_op) {
	static const char *ops[] = { "=", "+", "-", "*", "/", "+=", "-=", "*=", "/=", "-", "!", "==", "!=", "<=", ">=", "<", ">", "||", "&&" };
	if (p_op < SL::OP_ASSIGN || p_op > SL::OP_CMP_AND) {
		return String();
	}
	return ops[p_op];
}

String _mktab(int p_level) {
	String tb;
	for (int i = 0; i < p_level; i++) {
		tb += "\t";
	}
	return tb;
}

// Joins an operator and its right operand. A negative operand after a
// minus would otherwise read as GLSL's decrement: "a--1.0" or "--x".
String _join_op(const String &p_op, const String &p_operand) {
	if (p_op.ends_with("-") && p_operand.begins_with("-")) {
		return p_op + " " + p_operand;
	}
	return p_op + p_operand;
}

String _num(real_t p_value) {
	return String::num_real(p_value);
}

struct Replacement {
	const char *name;
	const char *glsl;
};

const char *shared_identity[] = {
	"bool", "float", "vec2", "vec3", "vec4", "mat2", "mat3", "mat4", "sin", "cos", "tan", "asin",
	"acos", "atan", "pow", "exp", "log", "sqrt", "abs", "sign", "floor", "trunc", "ceil", "fract",
	"mod", "min", "max", "clamp", "mix", "step", "smoothstep", "length", "distance", "dot", "cross",
	"normalize", "reflect", "refract", "tex", "texa", "tex2", "texscreen", "texpos", nullptr
};

const Replacement shared_renamed[] = {
	{ "texture", "sampler2D" },
	{ "cubemap", "samplerCube" },
	{ "atan2", "atan" },
	{ "sinh", "sinh_custom" },
	{ "cosh", "cosh_custom" },
	{ "tanh", "tanh_custom" },
	{ "round", "roundfix" },
	{ "texcube", "textureCube" },
	{ nullptr, nullptr },
};

const Replacement material_vertex_names[] = {
	{ "SRC_VERTEX", "vertex_in.xyz" },
	{ "SRC_NORMAL", "normal_in" },
	{ "SRC_TANGENT", "tangent_in" },
	{ "SRC_BINORMALF", "binormalf" },
	{ "VERTEX", "vertex_interp" },
	{ "NORMAL", "normal_interp" },
	{ "TANGENT", "tangent_interp" },
	{ "BINORMAL", "binormal_interp" },
	{ "UV", "uv_interp.xy" },
	{ "UV2", "uv_interp.zw" },
	{ "COLOR", "color_interp" },
	{ "SPEC_EXP", "vertex_specular_exp" },
	{ "WORLD_MATRIX", "world_transform" },
	{ "INV_CAMERA_MATRIX", "camera_inverse_transform" },
	{ "PROJECTION_MATRIX", "projection_transform" },
	{ "MODELVIEW_MATRIX", "modelview" },
	{ "POINT_SIZE", "gl_PointSize" },
	{ "VAR1", "var1_interp" },
	{ "VAR2", "var2_interp" },
	{ "INSTANCE_ID", "instance_id" },
	{ "TIME", "time" },
	{ nullptr, nullptr },
};

const Replacement material_fragment_names[] = {
	{ "VERTEX", "vertex" },
	{ "NORMAL", "normal" },
	{ "TANGENT", "tangent" },
	{ "POSITION", "gl_Position" },
	{ "BINORMAL", "binormal" },
	{ "NORMALMAP", "normalmap" },
	{ "NORMALMAP_DEPTH", "normaldepth" },
	{ "VAR1", "var1_interp" },
	{ "VAR2", "var2_interp" },
	{ "UV", "uv" },
	{ "UV2", "uv2" },
	{ "SCREEN_UV", "screen_uv" },
	{ "COLOR", "color" },
	{ "DIFFUSE", "diffuse.rgb" },
	{ "DIFFUSE_ALPHA", "diffuse" },
	{ "SPECULAR", "specular" },
	{ "EMISSION", "emission" },
	{ "SHADE_PARAM", "shade_param" },
	{ "SPEC_EXP", "specular_exp" },
	{ "GLOW", "glow" },
	{ "DISCARD", "discard_" },
	{ "POINT_COORD", "gl_PointCoord" },
	{ "INV_CAMERA_MATRIX", "camera_inverse_transform" },
	{ "TIME", "time" },
	{ nullptr, nullptr },
};

const Replacement material_light_names[] = {
	{ "NORMAL", "normal" },
	{ "LIGHT_DIR", "light_dir" },
	{ "LIGHT_DIFFUSE", "light_diffuse" },
	{ "LIGHT_SPECULAR", "light_specular" },
	{ "EYE_VEC", "eye_vec" },
	{ "DIFFUSE", "mdiffuse" },
	{ "SPECULAR", "specular" },
	{ "SPECULAR_EXP", "specular_exp" },
	{ "SHADE_PARAM", "shade_param" },
	{ "LIGHT", "light" },
	{ "POINT_COORD", "gl_PointCoord" },
	{ "TIME", "time" },
	{ nullptr, nullptr },
};

const Replacement canvas_vertex_names[] = {
	{ "SRC_VERTEX", "src_vtx" },
	{ "VERTEX", "outvec.xy" },
	{ "WORLD_VERTEX", "outvec.xy" },
	{ "UV", "uv_interp" },
	{ "COLOR", "color_interp" },
	{ "VAR1", "var1_interp" },
	{ "VAR2", "var2_interp" },
	{ "POINT_SIZE", "gl_PointSize" },
	{ "WORLD_MATRIX", "modelview_matrix" },
	{ "PROJECTION_MATRIX", "projection_matrix" },
	{ "EXTRA_MATRIX", "extra_matrix" },
	{ "TIME", "time" },
	{ nullptr, nullptr },
};

const Replacement canvas_fragment_names[] = {
	{ "POSITION", "gl_Position" },
	{ "NORMAL", "normal" },
	{ "NORMALMAP", "normal_map" },
	{ "NORMALMAP_DEPTH", "normal_depth" },
	{ "UV", "uv_interp" },
	{ "SRC_COLOR", "color_interp" },
	{ "COLOR", "color" },
	{ "TEXTURE", "texture" },
	{ "TEXTURE_PIXEL_SIZE", "texpixel_size" },
	{ "VAR1", "var1_interp" },
	{ "VAR2", "var2_interp" },
	{ "SCREEN_UV", "screen_uv" },
	{ "POINT_COORD", "gl_PointCoord" },
	{ "TIME", "time" },
	{ nullptr, nullptr },
};

const Replacement canvas_light_names[] = {
	{ "POSITION", "gl_Position" },
	{ "NORMAL", "normal" },
	{ "UV", "uv_interp" },
	{ "COLOR", "color" },
	{ "TEXTURE", "texture" },
	{ "TEXTURE_PIXEL_SIZE", "texpixel_size" },
	{ "VAR1", "var1_interp" },
	{ "VAR2", "var2_interp" },
	{ "LIGHT_VEC", "light_vec" },
	{ "LIGHT_HEIGHT", "light_height" },
	{ "LIGHT_COLOR", "light" },
	{ "LIGHT_UV", "light_uv" },
	{ "LIGHT", "light_out" },
	{ "SHADOW", "shadow_color" },
	{ "SCREEN_UV", "screen_uv" },
	{ "POINT_COORD", "gl_PointCoord" },
	{ "TIME", "time" },
	{ nullptr, nullptr },
};

// GLSL 1.20 has no hyperbolic functions; each is written once per compile,
// in front of the globals, the first time the code calls it.
const char *aux_function(const String &p_name) {
	if (p_name == "sinh_custom") {
		return "float sinh_custom(float val)\n{\n    float tmp = exp(val);\n    float sinH = (tmp - 1.0 / tmp) / 2.0;\n    return sinH;\n}\n";
	}
	if (p_name == "cosh_custom") {
		return "float cosh_custom(float val)\n{\n    float tmp = exp(val);\n    float cosH = (tmp + 1.0 / tmp) / 2.0;\n    return cosH;\n}\n";
	}
	return "float tanh_custom(float val)\n{\n    float tmp = exp(val);\n    float tanH = (tmp - 1.0 / tmp) / (tmp + 1.0 / tmp);\n    return tanH;\n}\n";
}

// Basis column p_col of a row-major 3x3 basis, as "a, b, c".
String basis_column(const Matrix3 &p_basis, int p_col) {
	return _num(p_basis.rows[0][p_col]) + ", " + _num(p_basis.rows[1][p_col]) + ", " + _num(p_basis.rows[2][p_col]);
}

// Literals; numbers always carry a decimal point ("1.0"), as GLSL 1.20
// wants for floats.
__attribute__((noinline)) String dump_constant(const SL::ConstantNode *p_node) {
	const SL::ConstantNode *cnode = p_node;
	const Variant &v = cnode->value;
	switch (cnode->datatype) {
		case SL::TYPE_BOOL:
			return bool(v) ? "true" : "false";
		case SL::TYPE_FLOAT:
			return _num(real_t(double(v)));
		case SL::TYPE_VEC2: {
			const Vector2 v2 = v;
			return "vec2(" + _num(v2.x) + ", " + _num(v2.y) + ")";
		}
		case SL::TYPE_VEC3: {
			const Vector3 v3 = v;
			return "vec3(" + _num(v3.x) + ", " + _num(v3.y) + ", " + _num(v3.z) + ")";
		}
		case SL::TYPE_VEC4: {
			// A color default holds a Color; everything else a Plane.
			if (v.get_type() == Variant::COLOR) {
				const Color c = v;
				return "vec4(" + _num(c.r) + ", " + _num(c.g) + ", " + _num(c.b) + ", " + _num(c.a) + ")";
			}
			const Plane pl = v;
			return "vec4(" + _num(pl.normal.x) + ", " + _num(pl.normal.y) + ", " + _num(pl.normal.z) + ", " + _num(pl.d) + ")";
		}
		case SL::TYPE_MAT2: {
			const Matrix32 m = v;
			return "mat2( vec2(" + _num(m.cols[0].x) + ", " + _num(m.cols[0].y) + "), vec2(" + _num(m.cols[1].x) + ", " + _num(m.cols[1].y) + "))";
		}
		case SL::TYPE_MAT3: {
			const Matrix3 m = v;
			return "mat3( vec3(" + basis_column(m, 0) + "), vec3(" + basis_column(m, 1) + "), vec3(" + basis_column(m, 2) + "))";
		}
		case SL::TYPE_MAT4: {
			const Transform t = v;
			return "mat4( vec4(" + basis_column(t.basis, 0) + ",0.0), vec4(" + basis_column(t.basis, 1) + ",0.0), vec4(" + basis_column(t.basis, 2) + ",0.0), vec4(" + _num(t.origin.x) + ", " + _num(t.origin.y) + ", " + _num(t.origin.z) + ",1.0))";
		}
		default:
			return "<error: " + Variant::get_type_name(v.get_type()) + " (" + itos(cnode->datatype) + ">";
	}
}

} // namespace

ShaderCompilerGLES2::ShaderCompilerGLES2() {
	for (int i = 0; shared_identity[i]; i++) {
		shared_replacements[shared_identity[i]] = shared_identity[i];
	}
	for (int i = 0; shared_renamed[i].name; i++) {
		shared_replacements[shared_renamed[i].name] = shared_renamed[i].glsl;
	}
	const Replacement *tables[] = { material_vertex_names, material_fragment_names, material_light_names, canvas_vertex_names, canvas_fragment_names, canvas_light_names };
	for (int t = 0; t < 6; t++) {
		for (int i = 0; tables[t][i].name; i++) {
			type_replacements[t][tables[t][i].name] = tables[t][i].glsl;
		}
	}

	vname_discard = "DISCARD";
	vname_screen_uv = "SCREEN_UV";
	vname_diffuse_alpha = "DIFFUSE_ALPHA";
	vname_color = "COLOR";
	vname_uv = "UV";
	vname_uv2 = "UV2";
	vname_tangent = "TANGENT";
	vname_binormal = "BINORMAL";
	vname_var1 = "VAR1";
	vname_var2 = "VAR2";
	vname_vertex = "VERTEX";
	vname_light = "LIGHT";
	vname_time = "TIME";
	vname_normalmap = "NORMALMAP";
	vname_normalmap_depth = "NORMALMAP_DEPTH";
	vname_normal = "NORMAL";
	vname_texpixel_size = "TEXTURE_PIXEL_SIZE";
	vname_world_vertex = "WORLD_VERTEX";
	vname_world_matrix = "WORLD_MATRIX";
	vname_modelview_matrix = "MODELVIEW_MATRIX";
	vname_src_vertex = "SRC_VERTEX";
	vname_src_normal = "SRC_NORMAL";
	vname_src_tangent = "SRC_TANGENT";
	vname_src_binormalf = "SRC_BINORMALF";
	vname_shadow = "SHADOW";
}

String ShaderCompilerGLES2::replace_string(const StringName &p_name) const {
	if (const Map<StringName, StringName>::Element *E = shared_replacements.find(p_name)) {
		return E->value();
	}
	if (type >= SL::SHADER_MATERIAL_VERTEX && type <= SL::SHADER_POST_PROCESS) {
		if (const Map<StringName, StringName>::Element *E = type_replacements[type].find(p_name)) {
			return E->value();
		}
	}
	return "_" + String(p_name);
}

void ShaderCompilerGLES2::detect_usage(const StringName &p_name, bool p_assign_left) {
	const StringName &n = p_name;
	const bool material_stage = type == SL::SHADER_MATERIAL_VERTEX || type == SL::SHADER_MATERIAL_FRAGMENT;
	if (type == SL::SHADER_MATERIAL_VERTEX && p_assign_left && n == vname_vertex) {
		markers.writes_vertex = true;
	}
	if (type == SL::SHADER_MATERIAL_VERTEX) {
		const bool model_space = n == vname_world_matrix || n == vname_modelview_matrix || n == vname_src_vertex || n == vname_src_normal || n == vname_src_tangent || n == vname_src_binormalf;
		markers.uses_model_space = markers.uses_model_space || model_space;
	}
	if (type == SL::SHADER_MATERIAL_FRAGMENT) {
		markers.uses_discard = markers.uses_discard || n == vname_discard;
		markers.uses_normalmap = markers.uses_normalmap || n == vname_normalmap;
		markers.uses_screen_uv = markers.uses_screen_uv || n == vname_screen_uv;
		markers.writes_diffuse_alpha = markers.writes_diffuse_alpha || (p_assign_left && n == vname_diffuse_alpha);
	}
	// The interpolators are raised straight in the caller's record.
	if (material_stage) {
		flags->uses_color = flags->uses_color || n == vname_color;
		flags->uses_uv = flags->uses_uv || n == vname_uv;
		flags->uses_uv2 = flags->uses_uv2 || n == vname_uv2;
		flags->uses_tangent = flags->uses_tangent || n == vname_tangent || n == vname_binormal;
	}
	if (material_stage || type == SL::SHADER_CANVAS_ITEM_VERTEX || type == SL::SHADER_CANVAS_ITEM_FRAGMENT) {
		flags->uses_var1 = flags->uses_var1 || n == vname_var1;
		flags->uses_var2 = flags->uses_var2 || n == vname_var2;
	}
	if (type == SL::SHADER_MATERIAL_LIGHT || type == SL::SHADER_CANVAS_ITEM_LIGHT) {
		markers.uses_light = markers.uses_light || n == vname_light;
	}
	if (type == SL::SHADER_CANVAS_ITEM_VERTEX) {
		markers.uses_world_vertex = markers.uses_world_vertex || n == vname_world_vertex;
	}
	if (type == SL::SHADER_CANVAS_ITEM_FRAGMENT) {
		markers.uses_texpixel_size = markers.uses_texpixel_size || n == vname_texpixel_size;
		const bool normalmap = n == vname_normalmap || n == vname_normalmap_depth;
		markers.uses_normalmap = markers.uses_normalmap || normalmap;
		markers.uses_normal = markers.uses_normal || normalmap || n == vname_normal;
		markers.uses_screen_uv = markers.uses_screen_uv || n == vname_screen_uv;
	}
	if (type == SL::SHADER_CANVAS_ITEM_LIGHT) {
		markers.uses_normal = markers.uses_normal || n == vname_normal;
		markers.uses_shadow = markers.uses_shadow || n == vname_shadow;
	}
	markers.uses_time = markers.uses_time || n == vname_time;
}

String ShaderCompilerGLES2::dump_node_code(SL::Node *p_node, int p_level, bool p_assign_left) {
	if (!p_node) {
		return String(); // an empty branch
	}
	CHECK_COND_V(walk_depth >= MAX_WALK_DEPTH, String());
	walk_depth++;
	String text = dump_node(p_node, p_level, p_assign_left);
	walk_depth--;
	return text;
}

// An if's branch: a block is written as it is; any other statement gets its
// own terminating ";", which the branch text would otherwise lack.
String ShaderCompilerGLES2::dump_branch(SL::Node *p_node, int p_level) {
	if (!p_node) {
		return String();
	}
	if (p_node->type == SL::Node::TYPE_BLOCK) {
		return dump_node_code(p_node, p_level);
	}
	return _mktab(p_level) + dump_node_code(p_node, p_level) + ";\n";
}

String ShaderCompilerGLES2::dump_node(SL::Node *p_node, int p_level, bool p_assign_left) {
	switch (p_node->type) {
		case SL::Node::TYPE_PROGRAM:
			return dump_node_code(static_cast<SL::ProgramNode *>(p_node)->body, p_level);
		case SL::Node::TYPE_FUNCTION:
			return String();
		case SL::Node::TYPE_BLOCK:
			return dump_block(static_cast<SL::BlockNode *>(p_node), p_level);
		case SL::Node::TYPE_VARIABLE: {
			const SL::VariableNode *vnode = static_cast<SL::VariableNode *>(p_node);
			detect_usage(vnode->name, p_assign_left);
			return replace_string(vnode->name);
		}
		case SL::Node::TYPE_CONSTANT:
			return dump_constant(static_cast<SL::ConstantNode *>(p_node));
		case SL::Node::TYPE_OPERATOR:
			return dump_operator(static_cast<SL::OperatorNode *>(p_node), p_level);
		case SL::Node::TYPE_CONTROL_FLOW: {
			SL::ControlFlowNode *cfnode = static_cast<SL::ControlFlowNode *>(p_node);
			const int count = cfnode->statements.size();
			if (cfnode->flow_op == SL::FLOW_OP_IF) {
				CHECK_COND_V(count < 2, String());
				String text = "if (" + dump_node_code(cfnode->statements[0], p_level) + ") {\n" + dump_branch(cfnode->statements[1], p_level + 1);
				if (count == 3) {
					text += "} else {\n" + dump_branch(cfnode->statements[2], p_level + 1);
				}
				return text + "}\n";
			}
			if (cfnode->flow_op == SL::FLOW_OP_RETURN) {
				return count > 0 ? "return " + dump_node_code(cfnode->statements[0], p_level) : String("return");
			}
			return String();
		}
		case SL::Node::TYPE_MEMBER: {
			SL::MemberNode *mnode = static_cast<SL::MemberNode *>(p_node);
			String suffix = "." + String(mnode->name);
			if (mnode->basetype >= SL::TYPE_MAT2 && mnode->basetype <= SL::TYPE_MAT4) {
				static const char *columns[] = { "x", "y", "z", "w" };
				const int count = mnode->basetype - SL::TYPE_MAT2 + 2;
				suffix = String();
				for (int i = 0; i < count; i++) {
					if (mnode->name == columns[i]) {
						suffix = "[" + itos(i) + "]";
					}
				}
			}
			return dump_node_code(mnode->owner, p_level) + suffix;
		}
		default:
			return String();
	}
}

// Kept out of dump_node so that each level of a deep expression costs only
// this frame and dump_node's small one.
__attribute__((noinline)) String ShaderCompilerGLES2::dump_operator(SL::OperatorNode *onode, int p_level) {
	const SL::Operator op = onode->op;
	if (op == SL::OP_CALL || op == SL::OP_CONSTRUCT) {
		return dump_call(onode, p_level);
	}
	if (op < SL::OP_ASSIGN || op > SL::OP_CMP_AND) {
		return String();
	}
	const int argc = onode->arguments.size();
	auto arg = [&](int p_index, bool p_left) -> String {
		CHECK_INDEX_V(p_index, argc, String());
		return dump_node_code(onode->arguments[p_index], p_level, p_left);
	};
	auto arg_type = [&](int p_index) -> SL::DataType {
		return p_index < argc && onode->arguments[p_index] ? onode->arguments[p_index]->get_datatype() : SL::TYPE_VOID;
	};
	// Operands are written left to right before they are joined: the walk
	// has effects (flags, auxiliary functions in front of the globals) whose
	// order must not depend on the compiler's order of evaluation.
	const bool assign = op == SL::OP_ASSIGN || (op >= SL::OP_ASSIGN_ADD && op <= SL::OP_ASSIGN_DIV);
	const String a = arg(0, assign);
	if (op == SL::OP_NEG || op == SL::OP_NOT) {
		return _join_op(_opstr(op), a);
	}
	const String b = arg(1, false);
	const SL::DataType ta = arg_type(0);
	const SL::DataType tb = arg_type(1);
	if (op == SL::OP_MUL) {
		// A vector meets a matrix of its own size.
		if (ta == SL::TYPE_MAT4 && tb == SL::TYPE_VEC3) {
			return "(" + a + "*vec4(" + b + ",1.0)).xyz";
		}
		if (ta == SL::TYPE_MAT4 && tb == SL::TYPE_VEC2) {
			return "(" + a + "*vec4(" + b + ",0.0,1.0)).xy";
		}
		if (ta == SL::TYPE_VEC2 && tb == SL::TYPE_MAT4) {
			return "(vec4(" + a + ",0.0,1.0)*" + b + ").xy";
		}
		if (ta == SL::TYPE_MAT3 && tb == SL::TYPE_VEC2) {
			return "(" + a + "*vec3(" + b + ",1.0)).xy";
		}
		if (ta == SL::TYPE_VEC2 && tb == SL::TYPE_MAT3) {
			return "(vec3(" + a + ",1.0)*" + b + ").xy";
		}
	}
	if (op == SL::OP_ASSIGN_MUL && ta == SL::TYPE_VEC3 && tb == SL::TYPE_MAT4) {
		return a + "=(vec4(" + a + ",1.0)*(" + b + ")).xyz";
	}
	return "(" + a + _join_op(_opstr(op), b) + ")";
}

__attribute__((noinline)) String ShaderCompilerGLES2::dump_block(SL::BlockNode *p_node, int p_level) {
	const SL::BlockNode *bnode = p_node;
	String text = "{\n";
	// Declared in name order, so that the text is the same on every run.
	Vector<String> names;
	for (const Map<StringName, SL::DataType>::Element *E = bnode->variables.front(); E; E = E->next()) {
		names.push_back(E->key());
	}
	names.sort();
	for (int i = 0; i < names.size(); i++) {
		const StringName name = names[i];
		text += _mktab(p_level) + _typestr(bnode->variables[name]) + " " + replace_string(name) + ";\n";
	}
	for (const List<SL::Node *>::Element *E = bnode->statements.front(); E; E = E->next()) {
		text += _mktab(p_level) + dump_node_code(E->get(), p_level) + ";\n";
	}
	text += "}\n";
	return text;
}

__attribute__((noinline)) String ShaderCompilerGLES2::dump_call(SL::OperatorNode *onode, int p_level) {
	const int argc = onode->arguments.size();
	auto arg = [&](int p_index) -> String {
		CHECK_INDEX_V(p_index, argc, String());
		return dump_node_code(onode->arguments[p_index], p_level);
	};
	CHECK_COND_V(argc < 1 || !onode->arguments[0] || onode->arguments[0]->type != SL::Node::TYPE_VARIABLE, String());
	const String callee = replace_string(static_cast<SL::VariableNode *>(onode->arguments[0])->name);
	if (callee == "tex") {
		const String texture = arg(1);
		return "texture2D( " + texture + "," + arg(2) + ")";
	}
	if (callee == "texscreen") {
		markers.uses_texscreen = true;
		return "(texture2D( texscreen_tex, clamp((" + arg(1) + ").xy*texscreen_screen_mult,texscreen_screen_clamp.xy,texscreen_screen_clamp.zw))).rgb";
	}
	if (callee == "texpos") {
		markers.uses_texpos = true;
		return "get_texpos(" + arg(1) + ")";
	}
	bool *aux = callee == "sinh_custom" ? &sinh_used : callee == "cosh_custom" ? &cosh_used
	                                               : callee == "tanh_custom"   ? &tanh_used
	                                                                           : nullptr;
	if (aux) {
		if (!*aux) {
			globals = aux_function(callee) + globals;
			*aux = true;
		}
		return callee + "(" + arg(1) + ")";
	}
	String text = callee + "(";
	for (int i = 1; i < argc; i++) {
		if (i > 1) {
			text += ", ";
		}
		text += arg(i);
	}
	return text + ")";
}

Error ShaderCompilerGLES2::compile_node(SL::ProgramNode *p_program) {
	globals = String();
	CHECK_NULL_V(p_program, OK);
	const int base = uniforms ? uniforms->size() : 0;

	// Declared in declaration order (the map's own order is the names'
	// interning order, which differs from run to run); ties and stray orders
	// of hand-made trees fall back to the name.
	struct Entry {
		int order;
		String name;
		bool operator<(const Entry &p_other) const {
			return order != p_other.order ? order < p_other.order : name < p_other.name;
		}
	};
	Vector<Entry> entries;
	for (const Map<StringName, SL::Uniform>::Element *E = p_program->uniforms.front(); E; E = E->next()) {
		entries.push_back(Entry{ E->value().order, E->key() });
	}
	entries.sort();
	for (int i = 0; i < entries.size(); i++) {
		const StringName name = entries[i].name;
		const SL::Uniform &src = p_program->uniforms[name];
		globals += "uniform " + _typestr(src.type) + " _" + String(name) + ";\n";
		if (uniforms) {
			SL::Uniform u = src;
			u.order += base;
			(*uniforms)[name] = u;
		}
	}

	for (int i = 0; i < p_program->functions.size(); i++) {
		const SL::FunctionNode *fnode = p_program->functions[i].function;
		CHECK_CONTINUE(!fnode);
		String header = _typestr(fnode->return_type) + " " + replace_string(p_program->functions[i].name) + "(";
		for (int j = 0; j < fnode->arguments.size(); j++) {
			if (j > 0) {
				header += ", ";
			}
			header += _typestr(fnode->arguments[j].type) + " " + replace_string(fnode->arguments[j].name);
		}
		header += ") {\n";
		// The body may add auxiliary functions in front of the globals, so
		// it is written before this function is appended.
		const String body = dump_node_code(fnode->body, 1);
		globals += header + body + "}\n";
	}

	code = dump_node_code(p_program, 0);
	return OK;
}

Error ShaderCompilerGLES2::create_glsl_120_code(void *p_str, SL::ProgramNode *p_program) {
	ShaderCompilerGLES2 *compiler = static_cast<ShaderCompilerGLES2 *>(p_str);
	return compiler->compile_node(p_program);
}

void ShaderCompilerGLES2::begin(SL::ShaderType p_type, Flags &r_flags, UniformTable *r_uniforms) {
	markers = Flags();
	sinh_used = false;
	cosh_used = false;
	tanh_used = false;
	walk_depth = 0;
	code = String();
	globals = String();
	// The fields raised during the walk start clear; the others are set from
	// the markers only when the translation succeeds.
	r_flags.uses_normalmap = false;
	r_flags.uses_color = false;
	r_flags.uses_uv = false;
	r_flags.uses_uv2 = false;
	r_flags.uses_tangent = false;
	r_flags.uses_var1 = false;
	r_flags.uses_var2 = false;
	r_flags.uses_normal = false;
	flags = &r_flags;
	uniforms = r_uniforms;
	type = p_type;
}

void ShaderCompilerGLES2::finish(String &r_code, String &r_globals) {
	Flags result = markers;
	result.uses_color = flags->uses_color;
	result.uses_uv = flags->uses_uv;
	result.uses_uv2 = flags->uses_uv2;
	result.uses_tangent = flags->uses_tangent;
	result.uses_var1 = flags->uses_var1;
	result.uses_var2 = flags->uses_var2;
	*flags = result;
	r_code = code;
	r_globals = globals;
	flags = nullptr;
	uniforms = nullptr;
}

Error ShaderCompilerGLES2::compile(const String &p_code, SL::ShaderType p_type, String &r_code, String &r_globals, Flags &r_flags, UniformTable *r_uniforms) {
	begin(p_type, r_flags, r_uniforms);
	String error;
	int line = 0;
	int col = 0;
	const Error err = SL::compile(p_code, p_type, create_glsl_120_code, this, &error, &line, &col);
	if (err != OK) {
		print_line("***Error precompiling shader: " + error);
		print_line("error " + itos(line) + ":" + itos(col));
		flags = nullptr;
		uniforms = nullptr;
		return err;
	}
	finish(r_code, r_globals);
	return OK;
}

Error ShaderCompilerGLES2::translate(SL::ProgramNode *p_program, SL::ShaderType p_type, String &r_code, String &r_globals, Flags &r_flags, UniformTable *r_uniforms) {
	begin(p_type, r_flags, r_uniforms);
	const Error err = compile_node(p_program);
	finish(r_code, r_globals);
	return err;
}
