/*
 * Keeps three node graphs, for the vertex, fragment and light code, and turns them into
 * shading-language text for Shader::set_code. Editing methods change a graph's node map and,
 * through _request_update, ask for one deferred _update_shader, which runs _generate on all three
 * graphs; loading stored data runs it at once. _generate looks for cycles, checks the graph,
 * orders the nodes so that sources come first, and lets _add_node_code write their statements.
 * Code and default textures are handed over only when all three graphs succeed. Slots are tied
 * together by variable names built from node id and slot number, and the slot tables decide which
 * connections are allowed.
 */
#include "scene/resources/shader_graph.h"

// Index of this file:
// [SECTION] slot tables and slot queries
// [SECTION] construction, queries and editing
// [SECTION] per-kind values
// [SECTION] node code
// [SECTION] ramp and curve bakes
// [SECTION] regeneration
// [SECTION] stored form
// [SECTION] script interface

#include <cmath>
#include <vector>

#include "core/image.h"
#include "core/math/math_funcs.h"
#include "core/object_type_db.h"
#include "servers/visual/shader_language.h"

namespace {

typedef ShaderGraph SG;

// Type words of the slot types, by SlotType.
const char *const sg_type_words[SG::SLOT_MAX] = { "float", "vec3", "mat4", "texture" };

// The compiler's shader type of a mode and graph type.
ShaderLanguage::ShaderType sg_language_type(Shader::Mode p_mode, SG::ShaderType p_type) {
	// The graph type is added to the vertex entry, which relies on the compiler's vertex, fragment
	// and light types standing in a row in the order of ShaderType. Every mode other than the
	// canvas-item one gets the material types.
	if (p_mode == Shader::MODE_CANVAS_ITEM)
		return ShaderLanguage::ShaderType(ShaderLanguage::SHADER_CANVAS_ITEM_VERTEX + int(p_type));
	return ShaderLanguage::ShaderType(ShaderLanguage::SHADER_MATERIAL_VERTEX + int(p_type));
}

String sg_var(int p_id, int p_slot) {
	// Node 3, output slot 1 gives "nd3sl1". Declarations and readers both build the name here, so
	// the two match, and sg_uniform_name_free keeps uniforms away from this pattern.
	return "nd" + itos(p_id) + "sl" + itos(p_slot);
}

bool sg_finite(double p_v) {
	return std::isfinite(p_v);
}

bool sg_finite(const Vector3 &p_v) {
	return std::isfinite(p_v.x) && std::isfinite(p_v.y) && std::isfinite(p_v.z);
}

bool sg_finite(const Color &p_c) {
	return std::isfinite(p_c.r) && std::isfinite(p_c.g) && std::isfinite(p_c.b) && std::isfinite(p_c.a);
}

bool sg_finite(const Transform &p_t) {
	// Three basis vectors and then the origin: one number that is not finite refuses the whole
	// transform.
	for (int i = 0; i < 3; i++) {
		if (!sg_finite(p_t.basis[i]))
			return false;
	}
	return sg_finite(p_t.origin);
}

// The node key of an id given as a real: truncated toward zero. A value no
// int holds gives -1, which names no node (ids are never negative).
int sg_key(float p_id) {
	// The test is negated so that a NaN, which fails both comparisons, also gives -1. The upper
	// bound is one past the highest int. So 3.9 gives 3, and 3e9 gives -1.
	if (!(p_id > -2147483648.0f && p_id < 2147483648.0f))
		return -1;
	return int(p_id);
}

// Lets the accessor macros below call sg_key alike for int and for float ids.
int sg_key(int p_id) {
	return p_id;
}

} // namespace

//-----------------------------------------------------------------------------
// [SECTION] slot tables and slot queries
//-----------------------------------------------------------------------------

#define SG_S SG::SLOT_TYPE_SCALAR
#define SG_V SG::SLOT_TYPE_VEC
#define SG_X SG::SLOT_TYPE_XFORM
// End mark of a slot list. Entries behind it are fillers that sg_list_count does not reach.
#define SG_E SG::SLOT_MAX

// One row per kind with its input and output slot types, three at most on each side.
// NODE_VEC_SCALAR_OP, for example, reads a vector and a scalar and gives one vector. The input and
// output kinds and the two transform conversions have no row, because the slot queries answer them
// separately. The NODE_TYPE_MAX row must stay last, since the search stops there.
const ShaderGraph::NodeSlotInfo ShaderGraph::node_slot_info[] = {
	{ NODE_SCALAR_CONST, { SG_E, SG_S, SG_S }, { SG_S, SG_E, SG_S } },
	{ NODE_VEC_CONST, { SG_E, SG_S, SG_S }, { SG_V, SG_E, SG_S } },
	{ NODE_RGB_CONST, { SG_E, SG_S, SG_S }, { SG_V, SG_S, SG_E } },
	{ NODE_XFORM_CONST, { SG_E, SG_S, SG_S }, { SG_X, SG_E, SG_S } },
	{ NODE_TIME, { SG_E, SG_S, SG_S }, { SG_S, SG_E, SG_S } },
	{ NODE_SCREEN_TEX, { SG_V, SG_E, SG_S }, { SG_V, SG_E, SG_S } },
	{ NODE_SCALAR_OP, { SG_S, SG_S, SG_E }, { SG_S, SG_E, SG_S } },
	{ NODE_VEC_OP, { SG_V, SG_V, SG_E }, { SG_V, SG_E, SG_S } },
	{ NODE_VEC_SCALAR_OP, { SG_V, SG_S, SG_E }, { SG_V, SG_E, SG_S } },
	{ NODE_RGB_OP, { SG_V, SG_V, SG_E }, { SG_V, SG_E, SG_S } },
	{ NODE_XFORM_MULT, { SG_X, SG_X, SG_E }, { SG_X, SG_E, SG_S } },
	{ NODE_XFORM_VEC_MULT, { SG_X, SG_V, SG_E }, { SG_V, SG_E, SG_S } },
	{ NODE_XFORM_VEC_INV_MULT, { SG_V, SG_X, SG_E }, { SG_V, SG_E, SG_S } },
	{ NODE_SCALAR_FUNC, { SG_S, SG_E, SG_S }, { SG_S, SG_E, SG_S } },
	{ NODE_VEC_FUNC, { SG_V, SG_E, SG_S }, { SG_V, SG_E, SG_S } },
	{ NODE_VEC_LEN, { SG_V, SG_E, SG_S }, { SG_S, SG_E, SG_S } },
	{ NODE_DOT_PROD, { SG_V, SG_V, SG_E }, { SG_S, SG_E, SG_S } },
	{ NODE_VEC_TO_SCALAR, { SG_V, SG_E, SG_S }, { SG_S, SG_S, SG_S } },
	{ NODE_SCALAR_TO_VEC, { SG_S, SG_S, SG_S }, { SG_V, SG_E, SG_S } },
	{ NODE_SCALAR_INTERP, { SG_S, SG_S, SG_S }, { SG_S, SG_E, SG_S } },
	{ NODE_VEC_INTERP, { SG_V, SG_V, SG_S }, { SG_V, SG_E, SG_S } },
	{ NODE_COLOR_RAMP, { SG_S, SG_E, SG_S }, { SG_V, SG_S, SG_E } },
	{ NODE_CURVE_MAP, { SG_S, SG_E, SG_S }, { SG_S, SG_E, SG_S } },
	{ NODE_SCALAR_INPUT, { SG_E, SG_S, SG_S }, { SG_S, SG_E, SG_S } },
	{ NODE_VEC_INPUT, { SG_E, SG_S, SG_S }, { SG_V, SG_E, SG_S } },
	{ NODE_RGB_INPUT, { SG_E, SG_S, SG_S }, { SG_V, SG_E, SG_S } },
	{ NODE_XFORM_INPUT, { SG_E, SG_S, SG_S }, { SG_X, SG_E, SG_S } },
	{ NODE_TEXTURE_INPUT, { SG_V, SG_E, SG_S }, { SG_V, SG_S, SG_E } },
	{ NODE_CUBEMAP_INPUT, { SG_V, SG_E, SG_S }, { SG_V, SG_S, SG_E } },
	{ NODE_DEFAULT_TEXTURE, { SG_V, SG_E, SG_S }, { SG_V, SG_S, SG_E } },
	{ NODE_COMMENT, { SG_E, SG_S, SG_S }, { SG_E, SG_S, SG_S } },
	{ NODE_TYPE_MAX, { SG_E, SG_S, SG_S }, { SG_E, SG_S, SG_S } },
};

// Short names for the table below, whose rows hold mode, graph type, slot name, language variable,
// postfix, slot type and direction. SLOT_IN marks a value the shader can read, thus an output slot
// of the input node; SLOT_OUT marks one it writes, thus an input slot of the output node.
#define SG_MAT Shader::MODE_MATERIAL
#define SG_CI Shader::MODE_CANVAS_ITEM
#define SG_VTX SG::SHADER_TYPE_VERTEX
#define SG_FRG SG::SHADER_TYPE_FRAGMENT
#define SG_LGT SG::SHADER_TYPE_LIGHT
#define SG_IN SG::SLOT_IN
#define SG_OUT SG::SLOT_OUT

// The point coordinate is a vec2 in the shading language; the rows that
// offer it as a vector widen it. The canvas-item vertex colour rows read
// SRC_COLOR, which the regeneration declares (from COLOR) when it is used.
const ShaderGraph::InOutParamInfo ShaderGraph::inout_param_info[] = {
	{ SG_MAT, SG_VTX, "Vertex", "SRC_VERTEX", "", SG_V, SG_IN },
	{ SG_MAT, SG_VTX, "Normal", "SRC_NORMAL", "", SG_V, SG_IN },
	{ SG_MAT, SG_VTX, "Tangent", "SRC_TANGENT", "", SG_V, SG_IN },
	{ SG_MAT, SG_VTX, "BinormalF", "SRC_BINORMALF", "", SG_S, SG_IN },
	{ SG_MAT, SG_VTX, "Color", "SRC_COLOR", "", SG_V, SG_IN },
	{ SG_MAT, SG_VTX, "Alpha", "SRC_ALPHA", "", SG_S, SG_IN },
	{ SG_MAT, SG_VTX, "UV", "SRC_UV", "", SG_V, SG_IN },
	{ SG_MAT, SG_VTX, "UV2", "SRC_UV2", "", SG_V, SG_IN },
	{ SG_MAT, SG_VTX, "WorldMatrix", "WORLD_MATRIX", "", SG_X, SG_IN },
	{ SG_MAT, SG_VTX, "InvCameraMatrix", "INV_CAMERA_MATRIX", "", SG_X, SG_IN },
	{ SG_MAT, SG_VTX, "ProjectionMatrix", "PROJECTION_MATRIX", "", SG_X, SG_IN },
	{ SG_MAT, SG_VTX, "ModelviewMatrix", "MODELVIEW_MATRIX", "", SG_X, SG_IN },
	{ SG_MAT, SG_VTX, "InstanceID", "INSTANCE_ID", "", SG_S, SG_IN },
	{ SG_MAT, SG_VTX, "Vertex", "VERTEX", "", SG_V, SG_OUT },
	{ SG_MAT, SG_VTX, "Normal", "NORMAL", "", SG_V, SG_OUT },
	{ SG_MAT, SG_VTX, "Tangent", "TANGENT", "", SG_V, SG_OUT },
	{ SG_MAT, SG_VTX, "Binormal", "BINORMAL", "", SG_V, SG_OUT },
	{ SG_MAT, SG_VTX, "UV", "UV", ".xy", SG_V, SG_OUT },
	{ SG_MAT, SG_VTX, "UV2", "UV2", ".xy", SG_V, SG_OUT },
	{ SG_MAT, SG_VTX, "Color", "COLOR.rgb", "", SG_V, SG_OUT },
	{ SG_MAT, SG_VTX, "Alpha", "COLOR.a", "", SG_S, SG_OUT },
	{ SG_MAT, SG_VTX, "Var1", "VAR1.rgb", "", SG_V, SG_OUT },
	{ SG_MAT, SG_VTX, "Var2", "VAR2.rgb", "", SG_V, SG_OUT },
	{ SG_MAT, SG_VTX, "SpecExp", "SPEC_EXP", "", SG_S, SG_OUT },
	{ SG_MAT, SG_VTX, "PointSize", "POINT_SIZE", "", SG_S, SG_OUT },
	{ SG_MAT, SG_FRG, "Vertex", "VERTEX", "", SG_V, SG_IN },
	{ SG_MAT, SG_FRG, "Position", "POSITION.xyz", "", SG_V, SG_IN },
	{ SG_MAT, SG_FRG, "Normal", "IN_NORMAL", "", SG_V, SG_IN },
	{ SG_MAT, SG_FRG, "Tangent", "TANGENT", "", SG_V, SG_IN },
	{ SG_MAT, SG_FRG, "Binormal", "BINORMAL", "", SG_V, SG_IN },
	{ SG_MAT, SG_FRG, "UV", "vec3(UV,0)", "", SG_V, SG_IN },
	{ SG_MAT, SG_FRG, "UV2", "vec3(UV2,0)", "", SG_V, SG_IN },
	{ SG_MAT, SG_FRG, "UVScreen", "vec3(SCREEN_UV,0)", "", SG_V, SG_IN },
	{ SG_MAT, SG_FRG, "PointCoord", "vec3(POINT_COORD,0)", "", SG_V, SG_IN },
	{ SG_MAT, SG_FRG, "Color", "COLOR.rgb", "", SG_V, SG_IN },
	{ SG_MAT, SG_FRG, "Alpha", "COLOR.a", "", SG_S, SG_IN },
	{ SG_MAT, SG_FRG, "InvCameraMatrix", "INV_CAMERA_MATRIX", "", SG_X, SG_IN },
	{ SG_MAT, SG_FRG, "Var1", "VAR1.rgb", "", SG_V, SG_IN },
	{ SG_MAT, SG_FRG, "Var2", "VAR2.rgb", "", SG_V, SG_IN },
	{ SG_MAT, SG_FRG, "Diffuse", "DIFFUSE_OUT", "", SG_V, SG_OUT },
	{ SG_MAT, SG_FRG, "DiffuseAlpha", "ALPHA_OUT", "", SG_S, SG_OUT },
	{ SG_MAT, SG_FRG, "Specular", "SPECULAR", "", SG_V, SG_OUT },
	{ SG_MAT, SG_FRG, "SpecularExp", "SPEC_EXP", "", SG_S, SG_OUT },
	{ SG_MAT, SG_FRG, "Emission", "EMISSION", "", SG_V, SG_OUT },
	{ SG_MAT, SG_FRG, "Glow", "GLOW", "", SG_S, SG_OUT },
	{ SG_MAT, SG_FRG, "ShadeParam", "SHADE_PARAM", "", SG_S, SG_OUT },
	{ SG_MAT, SG_FRG, "Normal", "NORMAL", "", SG_V, SG_OUT },
	{ SG_MAT, SG_FRG, "NormalMap", "NORMALMAP", "", SG_V, SG_OUT },
	{ SG_MAT, SG_FRG, "NormalMapDepth", "NORMALMAP_DEPTH", "", SG_S, SG_OUT },
	{ SG_MAT, SG_FRG, "Discard", "DISCARD", ">0.5", SG_S, SG_OUT },
	{ SG_MAT, SG_LGT, "Normal", "NORMAL", "", SG_V, SG_IN },
	{ SG_MAT, SG_LGT, "LightDir", "LIGHT_DIR", "", SG_V, SG_IN },
	{ SG_MAT, SG_LGT, "LightDiffuse", "LIGHT_DIFFUSE", "", SG_V, SG_IN },
	{ SG_MAT, SG_LGT, "LightSpecular", "LIGHT_SPECULAR", "", SG_V, SG_IN },
	{ SG_MAT, SG_LGT, "EyeVec", "EYE_VEC", "", SG_V, SG_IN },
	{ SG_MAT, SG_LGT, "Diffuse", "DIFFUSE", "", SG_V, SG_IN },
	{ SG_MAT, SG_LGT, "Specular", "SPECULAR", "", SG_V, SG_IN },
	{ SG_MAT, SG_LGT, "SpecExp", "SPECULAR_EXP", "", SG_S, SG_IN },
	{ SG_MAT, SG_LGT, "ShadeParam", "SHADE_PARAM", "", SG_S, SG_IN },
	{ SG_MAT, SG_LGT, "Light", "LIGHT", "", SG_V, SG_OUT },
	{ SG_CI, SG_VTX, "Vertex", "vec3(SRC_VERTEX,0)", "", SG_V, SG_IN },
	{ SG_CI, SG_VTX, "UV", "SRC_UV", "", SG_V, SG_IN },
	{ SG_CI, SG_VTX, "Color", "SRC_COLOR.rgb", "", SG_V, SG_IN },
	{ SG_CI, SG_VTX, "Alpha", "SRC_COLOR.a", "", SG_S, SG_IN },
	{ SG_CI, SG_VTX, "WorldMatrix", "WORLD_MATRIX", "", SG_X, SG_IN },
	{ SG_CI, SG_VTX, "ExtraMatrix", "EXTRA_MATRIX", "", SG_X, SG_IN },
	{ SG_CI, SG_VTX, "ProjectionMatrix", "PROJECTION_MATRIX", "", SG_X, SG_IN },
	{ SG_CI, SG_VTX, "Vertex", "VERTEX", ".xy", SG_V, SG_OUT },
	{ SG_CI, SG_VTX, "UV", "UV", ".xy", SG_V, SG_OUT },
	{ SG_CI, SG_VTX, "Color", "COLOR.rgb", "", SG_V, SG_OUT },
	{ SG_CI, SG_VTX, "Alpha", "COLOR.a", "", SG_S, SG_OUT },
	{ SG_CI, SG_VTX, "Var1", "VAR1.rgb", "", SG_V, SG_OUT },
	{ SG_CI, SG_VTX, "Var2", "VAR2.rgb", "", SG_V, SG_OUT },
	{ SG_CI, SG_VTX, "PointSize", "POINT_SIZE", "", SG_S, SG_OUT },
	{ SG_CI, SG_FRG, "Color", "SRC_COLOR.rgb", "", SG_V, SG_IN },
	{ SG_CI, SG_FRG, "Alpha", "SRC_COLOR.a", "", SG_S, SG_IN },
	{ SG_CI, SG_FRG, "UV", "vec3(UV,0)", "", SG_V, SG_IN },
	{ SG_CI, SG_FRG, "UVScreen", "vec3(SCREEN_UV,0)", "", SG_V, SG_IN },
	{ SG_CI, SG_FRG, "TexPixelSize", "vec3(TEXTURE_PIXEL_SIZE,0)", "", SG_V, SG_IN },
	{ SG_CI, SG_FRG, "Var1", "VAR1.rgb", "", SG_V, SG_IN },
	{ SG_CI, SG_FRG, "Var2", "VAR2.rgb", "", SG_V, SG_IN },
	{ SG_CI, SG_FRG, "PointCoord", "vec3(POINT_COORD,0)", "", SG_V, SG_IN },
	{ SG_CI, SG_FRG, "Color", "COLOR.rgb", "", SG_V, SG_OUT },
	{ SG_CI, SG_FRG, "Alpha", "COLOR.a", "", SG_S, SG_OUT },
	{ SG_CI, SG_FRG, "Normal", "NORMAL", "", SG_V, SG_OUT },
	{ SG_CI, SG_FRG, "NormalMap", "NORMALMAP", "", SG_V, SG_OUT },
	{ SG_CI, SG_FRG, "NormalMapDepth", "NORMALMAP_DEPTH", "", SG_S, SG_OUT },
	{ SG_CI, SG_LGT, "Color", "COLOR.rgb", "", SG_V, SG_IN },
	{ SG_CI, SG_LGT, "Alpha", "COLOR.a", "", SG_S, SG_IN },
	{ SG_CI, SG_LGT, "Normal", "NORMAL", "", SG_V, SG_IN },
	{ SG_CI, SG_LGT, "UV", "vec3(UV,0)", "", SG_V, SG_IN },
	{ SG_CI, SG_LGT, "LightColor", "LIGHT_COLOR.rgb", "", SG_V, SG_IN },
	{ SG_CI, SG_LGT, "LightAlpha", "LIGHT_COLOR.a", "", SG_S, SG_IN },
	{ SG_CI, SG_LGT, "LightHeight", "LIGHT_HEIGHT", "", SG_S, SG_IN },
	{ SG_CI, SG_LGT, "TexPixelSize", "vec3(TEXTURE_PIXEL_SIZE,0)", "", SG_V, SG_IN },
	{ SG_CI, SG_LGT, "Var1", "VAR1.rgb", "", SG_V, SG_IN },
	{ SG_CI, SG_LGT, "Var2", "VAR2.rgb", "", SG_V, SG_IN },
	{ SG_CI, SG_LGT, "PointCoord", "vec3(POINT_COORD,0)", "", SG_V, SG_IN },
	{ SG_CI, SG_LGT, "LightColor", "LIGHT.rgb", "", SG_V, SG_OUT },
	{ SG_CI, SG_LGT, "LightAlpha", "LIGHT.a", "", SG_S, SG_OUT },
	{ SG_MAT, SG_FRG, nullptr, nullptr, nullptr, SG_S, SG_OUT },
};

#undef SG_S
#undef SG_V
#undef SG_X
#undef SG_E
#undef SG_MAT
#undef SG_CI
#undef SG_VTX
#undef SG_FRG
#undef SG_LGT
#undef SG_IN
#undef SG_OUT

namespace {

// The node_slot_info row of a kind; the NODE_TYPE_MAX row when it has none.
const SG::NodeSlotInfo &sg_slot_row(SG::NodeType p_type) {
	// A linear search that the last row ends. That row has empty lists, so a kind without a row of
	// its own counts zero slots instead of leading past the table.
	int i = 0;
	while (SG::node_slot_info[i].type != p_type && SG::node_slot_info[i].type != SG::NODE_TYPE_MAX)
		i++;
	return SG::node_slot_info[i];
}

int sg_list_count(const SG::SlotType *p_list) {
	// The bound of 3 is needed because a full list has no end mark, such as the three outputs of
	// NODE_VEC_TO_SCALAR.
	int c = 0;
	while (c < 3 && p_list[c] != SG::SLOT_MAX)
		c++;
	return c;
}

// Rows of one mode, type and direction: the count, and the type of row p_idx
// (SLOT_MAX when there is none).
int sg_inout_rows(Shader::Mode p_mode, SG::ShaderType p_type, SG::SlotDir p_dir, int p_idx, SG::SlotType *r_type) {
	// k is the slot number: the position among the matching rows, not in the whole table. For the
	// material fragment outputs Diffuse is 0, DiffuseAlpha is 1 and Specular is 2. Inserting or
	// moving a row therefore renumbers the slots that stored connections refer to.
	int k = 0;
	for (int i = 0; SG::inout_param_info[i].name; i++) {
		const SG::InOutParamInfo &row = SG::inout_param_info[i];
		if (row.shader_mode != p_mode || row.shader_type != p_type || row.dir != p_dir)
			continue;
		// A p_idx of -1 matches no row, so such a call only counts. For an index out of range
		// *r_type keeps what the caller put into it.
		if (k == p_idx && r_type)
			*r_type = row.slot_type;
		k++;
	}
	return k;
}

} // namespace

// Answers for a kind, not for a single node. The input and output kinds share one answer, the
// number of SLOT_OUT rows; sg_conn_in_count narrows this to what a connection may use.
int ShaderGraph::get_node_input_slot_count(Mode p_mode, ShaderType p_shader_type, NodeType p_type) {
	if (p_type == NODE_INPUT || p_type == NODE_OUTPUT)
		return sg_inout_rows(p_mode, p_shader_type, SLOT_OUT, -1, nullptr);
	if (p_type == NODE_XFORM_TO_VEC)
		return 1;
	// A transform is made from three basis columns and an origin. These four vectors are more than
	// a table row can list.
	if (p_type == NODE_VEC_TO_XFORM)
		return 4;
	return sg_list_count(sg_slot_row(p_type).ins);
}

// Mirror of the input count: the values a shader can read are what the input node gives out, so
// the SLOT_IN rows are counted.
int ShaderGraph::get_node_output_slot_count(Mode p_mode, ShaderType p_shader_type, NodeType p_type) {
	if (p_type == NODE_INPUT || p_type == NODE_OUTPUT)
		return sg_inout_rows(p_mode, p_shader_type, SLOT_IN, -1, nullptr);
	if (p_type == NODE_XFORM_TO_VEC)
		return 4;
	if (p_type == NODE_VEC_TO_XFORM)
		return 1;
	return sg_list_count(sg_slot_row(p_type).outs);
}

ShaderGraph::SlotType ShaderGraph::get_node_input_slot_type(Mode p_mode, ShaderType p_shader_type, NodeType p_type, int p_idx) {
	if (p_type == NODE_INPUT || p_type == NODE_OUTPUT) {
		// Starts as SLOT_MAX, which no row of the table holds, so an unchanged value means that
		// p_idx is out of range.
		SlotType t = SLOT_MAX;
		sg_inout_rows(p_mode, p_shader_type, SLOT_OUT, p_idx, &t);
		if (t == SLOT_MAX)
			FAIL_NOW_V(SLOT_MAX);
		return t;
	}
	// The index is not looked at for the two conversion kinds, since their slots on one side all
	// have one type. connect_node and _check_graph test it against the slot count before they ask.
	if (p_type == NODE_XFORM_TO_VEC)
		return SLOT_TYPE_XFORM;
	if (p_type == NODE_VEC_TO_XFORM)
		return SLOT_TYPE_VEC;
	const NodeSlotInfo &row = sg_slot_row(p_type);
	// The range is tested against the filled part of the list, so a filler entry is not returned
	// as a type.
	if (row.type == NODE_TYPE_MAX || p_idx < 0 || p_idx >= sg_list_count(row.ins))
		FAIL_NOW_V(SLOT_MAX);
	return row.ins[p_idx];
}

// Same steps as for the inputs, with the direction and the two conversion kinds exchanged.
ShaderGraph::SlotType ShaderGraph::get_node_output_slot_type(Mode p_mode, ShaderType p_shader_type, NodeType p_type, int p_idx) {
	if (p_type == NODE_INPUT || p_type == NODE_OUTPUT) {
		SlotType t = SLOT_MAX;
		sg_inout_rows(p_mode, p_shader_type, SLOT_IN, p_idx, &t);
		if (t == SLOT_MAX)
			FAIL_NOW_V(SLOT_MAX);
		return t;
	}
	if (p_type == NODE_XFORM_TO_VEC)
		return SLOT_TYPE_VEC;
	if (p_type == NODE_VEC_TO_XFORM)
		return SLOT_TYPE_XFORM;
	const NodeSlotInfo &row = sg_slot_row(p_type);
	if (row.type == NODE_TYPE_MAX || p_idx < 0 || p_idx >= sg_list_count(row.outs))
		FAIL_NOW_V(SLOT_MAX);
	return row.outs[p_idx];
}

// Appends the slots of both directions in table order. Counted from zero within one direction, an
// entry's place is its slot number. r_slots is not emptied first.
void ShaderGraph::get_input_output_node_slot_info(Mode p_mode, ShaderType p_type, List<SlotInfo> *r_slots) {
	CHECK_NULL(r_slots);
	for (int i = 0; inout_param_info[i].name; i++) {
		const InOutParamInfo &row = inout_param_info[i];
		if (row.shader_mode != p_mode || row.shader_type != p_type)
			continue;
		SlotInfo si;
		si.name = row.name;
		si.type = row.slot_type;
		si.dir = row.dir;
		r_slots->push_back(si);
	}
}

namespace {

// Slots as a connection sees them: the output node offers no outputs (it
// declares no variables) and the input node takes no inputs.
int sg_conn_in_count(Shader::Mode p_mode, SG::ShaderType p_type, SG::NodeType p_kind) {
	return p_kind == SG::NODE_INPUT ? 0 : SG::get_node_input_slot_count(p_mode, p_type, p_kind);
}

int sg_conn_out_count(Shader::Mode p_mode, SG::ShaderType p_type, SG::NodeType p_kind) {
	return p_kind == SG::NODE_OUTPUT ? 0 : SG::get_node_output_slot_count(p_mode, p_type, p_kind);
}

} // namespace

//-----------------------------------------------------------------------------
// [SECTION] construction, queries and editing
//-----------------------------------------------------------------------------

ShaderGraph::ShaderGraph(Mode p_mode)
    : Shader(p_mode) {
	// Each graph starts with its output node under the reserved id 0, which node_add and
	// node_remove both refuse. No update is requested here, so a new object hands over no graph
	// code until it is edited or loaded.
	for (int i = 0; i < SHADER_TYPE_MAX; i++) {
		Node out;
		out.pos = Vector2(250, 20);
		out.type = NODE_OUTPUT;
		out.id = 0;
		shader[i].node_map[0] = out;
	}
}

ShaderGraph::~ShaderGraph() {
}

String ShaderGraph::_find_unique_name(const String &p_base) const {
	// Every stored first value counts, whatever the kind.
	Set<String> taken;
	// All three graphs are searched, so the result is a name that no node of the whole shader
	// holds.
	for (int i = 0; i < SHADER_TYPE_MAX; i++) {
		for (const Map<int, Node>::Element *E = shader[i].node_map.front(); E; E = E->next()) {
			if (E->get().param1.get_type() == Variant::STRING)
				taken.insert(E->get().param1);
		}
	}
	if (!taken.has(p_base))
		return p_base;
	// With "Tex" and "Tex_2" taken the result is "Tex_3". The loop ends because the set of taken
	// names is finite.
	for (int counter = 2;; counter++) {
		String candidate = p_base + "_" + itos(counter);
		if (!taken.has(candidate))
			return candidate;
	}
}

void ShaderGraph::_request_update() {
	// Any number of edits before the deferred call runs cost one regeneration. _update_shader
	// clears the flag; if it stayed set, later edits would never reach the code.
	if (update_pending)
		return;
	update_pending = true;
	// The method is found by its name, so the binding in _bind_methods must carry the same one.
	call_deferred("_update_shader");
}

ShaderGraph::NodeType ShaderGraph::node_get_type(ShaderType p_type, int p_id) const {
	CHECK_INDEX_V(p_type, 3, NODE_TYPE_MAX);
	CHECK_COND_V(!shader[p_type].node_map.has(p_id), NODE_TYPE_MAX);
	return shader[p_type].node_map[p_id].type;
}

Vector2 ShaderGraph::node_get_pos(ShaderType p_type, int p_id) const {
	CHECK_INDEX_V(p_type, 3, Vector2());
	CHECK_COND_V(!shader[p_type].node_map.has(p_id), Vector2());
	return shader[p_type].node_map[p_id].pos;
}

void ShaderGraph::get_node_list(ShaderType p_type, List<int> *p_node_list) const {
	CHECK_INDEX(p_type, 3);
	CHECK_NULL(p_node_list);
	for (const Map<int, Node>::Element *E = shader[p_type].node_map.front(); E; E = E->next())
		p_node_list->push_back(E->key());
}

// Connections are stored with the reader, keyed by its input slot. One input therefore has one
// source at most, while one output may feed many inputs. The list is flattened from there, readers
// by id and their slots in ascending order.
void ShaderGraph::get_node_connections(ShaderType p_type, List<Connection> *p_connections) const {
	CHECK_INDEX(p_type, 3);
	CHECK_NULL(p_connections);
	for (const Map<int, Node>::Element *E = shader[p_type].node_map.front(); E; E = E->next()) {
		for (const Map<int, SourceSlot>::Element *F = E->get().connections.front(); F; F = F->next()) {
			Connection c;
			c.src_id = F->get().id;
			c.src_slot = F->get().slot;
			c.dst_id = E->key();
			c.dst_slot = F->key();
			p_connections->push_back(c);
		}
	}
}

Array ShaderGraph::_get_node_list(ShaderType p_type) const {
	List<int> ids;
	get_node_list(p_type, &ids);
	Array arr(true);
	for (List<int>::Element *E = ids.front(); E; E = E->next())
		arr.push_back(E->get());
	return arr;
}

Array ShaderGraph::_get_connections(ShaderType p_type) const {
	List<Connection> conns;
	get_node_connections(p_type, &conns);
	Array arr(true);
	for (List<Connection>::Element *E = conns.front(); E; E = E->next()) {
		Dictionary d(true);
		d["src_id"] = E->get().src_id;
		d["src_slot"] = E->get().src_slot;
		d["dst_id"] = E->get().dst_id;
		d["dst_slot"] = E->get().dst_slot;
		arr.push_back(d);
	}
	return arr;
}

// All four numbers must match the stored edge. An unknown destination or an unconnected slot gives
// false without an error message.
bool ShaderGraph::is_node_connected(ShaderType p_type, int p_src_id, int p_src_slot, int p_dst_id, int p_dst_slot) const {
	CHECK_INDEX_V(p_type, 3, false);
	const Map<int, Node>::Element *E = shader[p_type].node_map.find(p_dst_id);
	if (!E)
		return false;
	const Map<int, SourceSlot>::Element *F = E->get().connections.find(p_dst_slot);
	return F && F->get().id == p_src_id && F->get().slot == p_src_slot;
}

// The result of the last regeneration, not of the graph as it stands: after an edit it is out of
// date until the deferred update has run.
ShaderGraph::GraphError ShaderGraph::get_graph_error(ShaderType p_type) const {
	CHECK_INDEX_V(p_type, 3, GRAPH_OK);
	return shader[p_type].error;
}

// Holds what node_set_state takes back. Kind and connections are not part of the state, so it can
// restore the values of a node that exists but cannot recreate one.
Variant ShaderGraph::node_get_state(ShaderType p_type, int p_id) const {
	CHECK_INDEX_V(p_type, 3, Variant());
	CHECK_COND_V(!shader[p_type].node_map.has(p_id), Variant());
	const Node &n = shader[p_type].node_map[p_id];
	Dictionary d;
	d["pos"] = n.pos;
	d["param1"] = n.param1;
	d["param2"] = n.param2;
	return d;
}

// Adds an unconnected node with the starting values of its kind. The checks come before the map is
// changed, so a refused call leaves the graph as it was. A kind that reads inputs must have all of
// them connected by the next regeneration, which otherwise ends with
// GRAPH_ERROR_MISSING_CONNECTIONS and keeps the previous code.
void ShaderGraph::node_add(ShaderType p_type, NodeType p_node_type, int p_id) {
	CHECK_INDEX(p_type, 3);
	CHECK_COND(p_id==0);
	// Ids go into variable names: a negative one would not be an identifier.
	CHECK_COND(p_id<0);
	CHECK_COND(p_node_type==NODE_OUTPUT);
	CHECK_COND(shader[p_type].node_map.has(p_id ));
	CHECK_INDEX(p_node_type, NODE_TYPE_MAX);
	if (p_node_type == NODE_INPUT) {
		for (Map<int, Node>::Element *E = shader[p_type].node_map.front(); E; E = E->next()) {
			if (E->get().type == NODE_INPUT) {
				EXPLAIN("Only one input node can be added to the graph.");
			}
			CHECK_COND(E->get().type==NODE_INPUT);
		}
	}

	Node node;
	node.type = p_node_type;
	node.id = p_id;
	switch (p_node_type) {
		case NODE_SCALAR_CONST: node.param1 = 0; break;
		case NODE_VEC_CONST: node.param1 = Vector3(); break;
		case NODE_RGB_CONST: node.param1 = Color(0, 0, 0, 1); break;
		case NODE_XFORM_CONST: node.param1 = Transform(); break;
		// The two numbers are the filter size and strength. The texture_node setters refuse an
		// array with fewer than two entries, so both must exist from the start.
		case NODE_SCREEN_TEX: {
			Array arr;
			arr.push_back(0);
			arr.push_back(0);
			node.param2 = arr;
		} break;
		case NODE_SCALAR_OP:
		case NODE_VEC_OP:
		case NODE_VEC_SCALAR_OP:
		case NODE_RGB_OP:
		case NODE_SCALAR_FUNC:
		case NODE_VEC_FUNC: node.param1 = 0; break;
		// Empty lists are valid: the bake then gives a plain run from black to white.
		case NODE_COLOR_RAMP:
			node.param1 = DVector<Color>();
			node.param2 = DVector<real_t>();
			break;
		case NODE_CURVE_MAP: node.param1 = DVector<Vector2>(); break;
		// The uniform kinds keep the uniform's name in param1 and its default value in param2. A
		// second scalar input gets the name "Scalar_2".
		case NODE_SCALAR_INPUT:
			node.param1 = _find_unique_name("Scalar");
			node.param2 = 0;
			break;
		case NODE_VEC_INPUT:
			node.param1 = _find_unique_name("Vec3");
			node.param2 = Vector3();
			break;
		case NODE_RGB_INPUT:
			node.param1 = _find_unique_name("Color");
			node.param2 = Color(0, 0, 0, 1);
			break;
		case NODE_XFORM_INPUT:
			node.param1 = _find_unique_name("XForm");
			node.param2 = Transform();
			break;
		// The two texture kinds start without a value in param2, which holds the texture once one
		// is set.
		case NODE_TEXTURE_INPUT: node.param1 = _find_unique_name("Tex"); break;
		case NODE_CUBEMAP_INPUT: node.param1 = _find_unique_name("Cube"); break;
		default: break;
	}
	shader[p_type].node_map[p_id] = node;
	_request_update();
}

void ShaderGraph::node_remove(ShaderType p_type, int p_id) {
	// Id 0 is the output node, which stays in the graph.
	CHECK_COND(p_id==0);
	CHECK_INDEX(p_type, 3);
	CHECK_COND(!shader[p_type].node_map.has(p_id));
	// Other nodes may still name the removed node as their source. Those connections must go too,
	// for a left-over one would make _check_graph refuse the graph. The freed inputs stay
	// unconnected and need a new source.
	for (Map<int, Node>::Element *E = shader[p_type].node_map.front(); E; E = E->next()) {
		Map<int, SourceSlot> &conns = E->get().connections;
		for (Map<int, SourceSlot>::Element *F = conns.front(); F;) {
			// Taken before the erase, which destroys the element F points to.
			Map<int, SourceSlot>::Element *next = F->next();
			if (F->get().id == p_id)
				conns.erase(F);
			F = next;
		}
	}
	shader[p_type].node_map.erase(p_id);
	_request_update();
}

void ShaderGraph::node_set_pos(ShaderType p_type, int p_id, const Vector2 &p_pos) {
	CHECK_INDEX(p_type, 3);
	CHECK_COND(!shader[p_type].node_map.has(p_id));
	shader[p_type].node_map[p_id].pos = p_pos;
	// The position does not enter the code. The regeneration compares its text with the text
	// handed over last, and equal text alone does not cause a new hand-over.
	_request_update();
}

// Makes input p_dst_slot of the reader take its value from output p_src_slot of the source. Only a
// node that reads itself is refused here; a longer loop, such as node 3 reading 5 while 5 reads 3,
// is accepted and shows up later as GRAPH_ERROR_CYCLIC.
Error ShaderGraph::connect_node(ShaderType p_type, int p_src_id, int p_src_slot, int p_dst_id, int p_dst_slot) {
	CHECK_INDEX_V(p_type, 3, ERR_INVALID_PARAMETER);
	CHECK_COND_V(p_src_id==p_dst_id, ERR_INVALID_PARAMETER);
	CHECK_COND_V(!shader[p_type].node_map.has(p_src_id), ERR_INVALID_PARAMETER);
	CHECK_COND_V(!shader[p_type].node_map.has(p_dst_id), ERR_INVALID_PARAMETER);
	NodeType type_src = shader[p_type].node_map[p_src_id].type;
	NodeType type_dst = shader[p_type].node_map[p_dst_id].type;
	// The slots must be in range before the types are asked for below, because the type queries
	// fail with an error of their own on a bad index.
	CHECK_INDEX_V(p_src_slot, get_node_output_slot_count(get_mode(),p_type,type_src), ERR_INVALID_PARAMETER);
	CHECK_INDEX_V(p_dst_slot, get_node_input_slot_count(get_mode(),p_type,type_dst), ERR_INVALID_PARAMETER);
	// The output node declares no variables for a reader and the input node
	// reads nothing, whatever their slot queries count.
	CHECK_COND_V(type_src==NODE_OUTPUT, ERR_INVALID_PARAMETER);
	CHECK_COND_V(type_dst==NODE_INPUT, ERR_INVALID_PARAMETER);
	// The types must be equal; nothing is converted on the way. The scalar output of NODE_TIME,
	// for instance, cannot feed a vector operator directly: a NODE_SCALAR_TO_VEC node has to stand
	// between them.
	CHECK_COND_V(get_node_output_slot_type(get_mode(),p_type,type_src,p_src_slot) != get_node_input_slot_type(get_mode(),p_type,type_dst,p_dst_slot), ERR_INVALID_PARAMETER);

	SourceSlot ts;
	ts.id = p_src_id;
	ts.slot = p_src_slot;
	// Overwrites the source the slot had before, so moving an input to another source needs no
	// disconnect first.
	shader[p_type].node_map[p_dst_id].connections[p_dst_slot] = ts;
	_request_update();
	return OK;
}

void ShaderGraph::disconnect_node(ShaderType p_type, int p_src_id, int p_src_slot, int p_dst_id, int p_dst_slot) {
	CHECK_INDEX(p_type, 3);
	// Only the exact edge is removed. If the slot reads from another source by now, that
	// connection is kept.
	if (is_node_connected(p_type, p_src_id, p_src_slot, p_dst_id, p_dst_slot))
		shader[p_type].node_map[p_dst_id].connections.erase(p_dst_slot);
	_request_update();
}

// Leaves a single output node with id 0 and no connections, at a different position from the one
// the constructor gives it. The other two graphs are not touched.
void ShaderGraph::clear(ShaderType p_type) {
	CHECK_INDEX(p_type, 3);
	shader[p_type].node_map.clear();
	Node out;
	out.pos = Vector2(300, 300);
	out.type = NODE_OUTPUT;
	out.id = 0;
	shader[p_type].node_map[0] = out;
	_request_update();
}

void ShaderGraph::node_set_state(ShaderType p_type, int p_id, const Variant &p_state) {
	CHECK_INDEX(p_type, 3);
	CHECK_COND(!shader[p_type].node_map.has(p_id));
	Dictionary d = p_state;
	// All three keys must be present before the first field is written, so a state that lacks one
	// leaves the node unchanged. The values themselves are not checked here.
	CHECK_COND(!d.has("pos"));
	CHECK_COND(!d.has("param1"));
	CHECK_COND(!d.has("param2"));
	Node &n = shader[p_type].node_map[p_id];
	n.pos = d["pos"];
	n.param1 = d["param1"];
	n.param2 = d["param2"];
}

//-----------------------------------------------------------------------------
// [SECTION] per-kind values
//-----------------------------------------------------------------------------

// One setter and getter pair of a stored value: checks, then the field
// through its Variant conversion. The kind condition is written as the
// report names it; `false` accepts every kind.
#define SG_VALUE_PAIR(m_set, m_get, m_id_type, m_kind_cond, m_field, m_set_type, m_get_type, m_fail) \
	void ShaderGraph::m_set(ShaderType p_type, m_id_type p_id_in, m_set_type p_value) {          \
		int p_id = sg_key(p_id_in);                                                           \
		CHECK_INDEX(p_type, 3);                                                               \
		CHECK_COND(!shader[p_type].node_map.has(p_id));                                       \
		Node &n = shader[p_type].node_map[p_id];                                              \
		CHECK_COND(m_kind_cond);                                                              \
		n.m_field = p_value;                                                                  \
		_request_update();                                                                    \
	}                                                                                         \
	m_get_type ShaderGraph::m_get(ShaderType p_type, m_id_type p_id_in) const {               \
		int p_id = sg_key(p_id_in);                                                           \
		CHECK_INDEX_V(p_type, 3, m_fail);                                                     \
		CHECK_COND_V(!shader[p_type].node_map.has(p_id), m_fail);                             \
		const Node &n = shader[p_type].node_map[p_id];                                        \
		CHECK_COND_V(m_kind_cond, m_fail);                                                    \
		return n.m_field;                                                                     \
	}

// Constants keep their value in param1. The uniform kinds keep it in param2, because their param1
// is the uniform's name. A getter asked about the wrong kind reports an error and returns the
// fallback given as the last argument. Numbers are stored as they come; one that is not finite is
// stopped by _check_graph when it would enter the code.
SG_VALUE_PAIR(scalar_const_node_set_value, scalar_const_node_get_value, int, n.type!=NODE_SCALAR_CONST, param1, float, float, 0)
SG_VALUE_PAIR(vec_const_node_set_value, vec_const_node_get_value, int, n.type!=NODE_VEC_CONST, param1, const Vector3 &, Vector3, Vector3())
SG_VALUE_PAIR(rgb_const_node_set_value, rgb_const_node_get_value, int, n.type!=NODE_RGB_CONST, param1, const Color &, Color, Color())
SG_VALUE_PAIR(xform_const_node_set_value, xform_const_node_get_value, int, n.type!=NODE_XFORM_CONST, param1, const Transform &, Transform, Transform())
SG_VALUE_PAIR(xform_vec_mult_node_set_no_translation, xform_vec_mult_node_get_no_translation, int, n.type!=NODE_XFORM_VEC_MULT && n.type!=NODE_XFORM_VEC_INV_MULT, param1, bool, bool, false)
SG_VALUE_PAIR(scalar_input_node_set_value, scalar_input_node_get_value, int, n.type!=NODE_SCALAR_INPUT, param2, float, float, 0)
SG_VALUE_PAIR(vec_input_node_set_value, vec_input_node_get_value, int, n.type!=NODE_VEC_INPUT, param2, const Vector3 &, Vector3, Vector3())
SG_VALUE_PAIR(rgb_input_node_set_value, rgb_input_node_get_value, int, n.type!=NODE_RGB_INPUT, param2, const Color &, Color, Color())
SG_VALUE_PAIR(xform_input_node_set_value, xform_input_node_get_value, int, n.type!=NODE_XFORM_INPUT, param2, const Transform &, Transform, Transform())
SG_VALUE_PAIR(texture_input_node_set_value, texture_input_node_get_value, int, n.type!=NODE_TEXTURE_INPUT, param2, const Ref<Texture> &, Ref<Texture>, Ref<Texture>())
SG_VALUE_PAIR(cubemap_input_node_set_value, cubemap_input_node_get_value, int, n.type!=NODE_CUBEMAP_INPUT, param2, const Ref<CubeMap> &, Ref<CubeMap>, Ref<CubeMap>())
SG_VALUE_PAIR(curve_map_node_set_points, curve_map_node_get_points, int, false, param1, const DVector<Vector2> &, DVector<Vector2>, DVector<Vector2>())

#undef SG_VALUE_PAIR

// The operator pairs: the value is stored as an int, unchecked; the getter
// converts back to the kind's enumeration.
#define SG_OP_PAIR(m_set, m_get, m_kind_cond, m_enum, m_fail)                \
	void ShaderGraph::m_set(ShaderType p_type, float p_id_in, m_enum p_op) { \
		int p_id = sg_key(p_id_in);                                          \
		CHECK_INDEX(p_type, 3);                                              \
		CHECK_COND(!shader[p_type].node_map.has(p_id));                      \
		Node &n = shader[p_type].node_map[p_id];                             \
		CHECK_COND(m_kind_cond);                                             \
		n.param1 = int(p_op);                                                \
		_request_update();                                                   \
	}                                                                        \
	ShaderGraph::m_enum ShaderGraph::m_get(ShaderType p_type, float p_id_in) const { \
		int p_id = sg_key(p_id_in);                                          \
		CHECK_INDEX_V(p_type, 3, m_fail);                                    \
		CHECK_COND_V(!shader[p_type].node_map.has(p_id), m_fail);            \
		const Node &n = shader[p_type].node_map[p_id];                       \
		CHECK_COND_V(m_kind_cond, m_fail);                                   \
		return m_enum(int(n.param1));                                        \
	}

SG_OP_PAIR(scalar_op_node_set_op, scalar_op_node_get_op, n.type!=NODE_SCALAR_OP, ScalarOp, SCALAR_MAX_OP)
SG_OP_PAIR(vec_op_node_set_op, vec_op_node_get_op, n.type!=NODE_VEC_OP, VecOp, VEC_MAX_OP)
SG_OP_PAIR(vec_scalar_op_node_set_op, vec_scalar_op_node_get_op, n.type!=NODE_VEC_SCALAR_OP, VecScalarOp, VEC_SCALAR_MAX_OP)
SG_OP_PAIR(rgb_op_node_set_op, rgb_op_node_get_op, n.type!=NODE_RGB_OP, RGBOp, RGB_MAX_OP)

#undef SG_OP_PAIR

void ShaderGraph::scalar_func_node_set_function(ShaderType p_type, int p_id, ScalarFunc p_func) {
	CHECK_INDEX(p_type, 3);
	CHECK_COND(!shader[p_type].node_map.has(p_id));
	Node &n = shader[p_type].node_map[p_id];
	CHECK_COND(n.type!=NODE_SCALAR_FUNC);
	// The range is checked before storing, whereas the operator setters above store any value and
	// leave the check to _check_graph.
	int func = p_func;
	CHECK_INDEX(func, SCALAR_MAX_FUNC);
	n.param1 = func;
	_request_update();
}

// A failed call returns SCALAR_MAX_FUNC, a value the setter refuses, so a caller can tell it from
// a stored function.
ShaderGraph::ScalarFunc ShaderGraph::scalar_func_node_get_function(ShaderType p_type, int p_id) const {
	CHECK_INDEX_V(p_type, 3, SCALAR_MAX_FUNC);
	CHECK_COND_V(!shader[p_type].node_map.has(p_id), SCALAR_MAX_FUNC);
	const Node &n = shader[p_type].node_map[p_id];
	CHECK_COND_V(n.type!=NODE_SCALAR_FUNC, SCALAR_MAX_FUNC);
	return ScalarFunc(int(n.param1));
}

void ShaderGraph::vec_func_node_set_function(ShaderType p_type, int p_id, VecFunc p_func) {
	CHECK_INDEX(p_type, 3);
	CHECK_COND(!shader[p_type].node_map.has(p_id));
	Node &n = shader[p_type].node_map[p_id];
	CHECK_COND(n.type!=NODE_VEC_FUNC);
	// VEC_MAX_FUNC itself is out of range, since the stored number later serves as an index into
	// sg_vec_func_id.
	int func = p_func;
	CHECK_INDEX(func, VEC_MAX_FUNC);
	n.param1 = func;
	_request_update();
}

// Uses VEC_MAX_FUNC as the failure value, in the same way as the scalar getter.
ShaderGraph::VecFunc ShaderGraph::vec_func_node_get_function(ShaderType p_type, int p_id) const {
	CHECK_INDEX_V(p_type, 3, VEC_MAX_FUNC);
	CHECK_COND_V(!shader[p_type].node_map.has(p_id), VEC_MAX_FUNC);
	const Node &n = shader[p_type].node_map[p_id];
	CHECK_COND_V(n.type!=NODE_VEC_FUNC, VEC_MAX_FUNC);
	return VecFunc(int(n.param1));
}

// The filter pair addresses the [size, strength] array of a screen read.
// A texture input holds its texture there instead: the pair refuses to
// write over it and reads 0.
void ShaderGraph::texture_node_set_filter_size(ShaderType p_type, int p_id, int p_size) {
	CHECK_INDEX(p_type, 3);
	CHECK_COND(!shader[p_type].node_map.has(p_id));
	Node &n = shader[p_type].node_map[p_id];
	CHECK_COND(n.type!=NODE_TEXTURE_INPUT && n.type!=NODE_SCREEN_TEX);
	// The array is changed in a local variable and written back whole, which works whether or not
	// the variable shares its storage with the node.
	Array arr = n.param2;
	// Both setters write to a fixed place, size at index 0 and strength at index 1, so a shorter
	// array is refused rather than extended.
	CHECK_COND(n.param2.get_type()!=Variant::ARRAY || arr.size()<2);
	arr[0] = p_size;
	n.param2 = arr;
	_request_update();
}

int ShaderGraph::texture_node_get_filter_size(ShaderType p_type, int p_id) const {
	CHECK_INDEX_V(p_type, 3, 0);
	CHECK_COND_V(!shader[p_type].node_map.has(p_id), 0);
	const Node &n = shader[p_type].node_map[p_id];
	// A node of another kind is an error. A texture input, which has no filter array, quietly
	// reads as 0 below.
	CHECK_COND_V(n.type!=NODE_TEXTURE_INPUT && n.type!=NODE_SCREEN_TEX, 0);
	if (n.param2.get_type() != Variant::ARRAY)
		return 0;
	Array arr = n.param2;
	return arr.size() < 2 ? 0 : int(arr[0]);
}

void ShaderGraph::texture_node_set_filter_strength(ShaderType p_type, float p_id_in, float p_strength) {
	// An id of 2.9 addresses node 2. A value that no int holds becomes -1 and fails the lookup
	// below.
	int p_id = sg_key(p_id_in);
	CHECK_INDEX(p_type, 3);
	CHECK_COND(!shader[p_type].node_map.has(p_id));
	Node &n = shader[p_type].node_map[p_id];
	CHECK_COND(n.type!=NODE_TEXTURE_INPUT && n.type!=NODE_SCREEN_TEX);
	Array arr = n.param2;
	CHECK_COND(n.param2.get_type()!=Variant::ARRAY || arr.size()<2);
	arr[1] = p_strength;
	n.param2 = arr;
	_request_update();
}

float ShaderGraph::texture_node_get_filter_strength(ShaderType p_type, float p_id_in) const {
	int p_id = sg_key(p_id_in);
	CHECK_INDEX_V(p_type, 3, 0);
	CHECK_COND_V(!shader[p_type].node_map.has(p_id), 0);
	const Node &n = shader[p_type].node_map[p_id];
	CHECK_COND_V(n.type!=NODE_TEXTURE_INPUT && n.type!=NODE_SCREEN_TEX, 0);
	if (n.param2.get_type() != Variant::ARRAY)
		return 0;
	Array arr = n.param2;
	return arr.size() < 2 ? 0.0f : float(arr[1]);
}

void ShaderGraph::input_node_set_name(ShaderType p_type, int p_id, const String &p_name) {
	CHECK_INDEX(p_type, 3);
	// Only the form of the name is checked here. Words of the language and names used by the
	// generated code pass this test and are refused by sg_uniform_name_free at the next
	// regeneration.
	CHECK_COND(!p_name.is_valid_identifier());
	CHECK_COND(!shader[p_type].node_map.has(p_id));
	// The node's own earlier name does not count as taken.
	shader[p_type].node_map[p_id].param1 = "";
	// If another node in any of the three graphs holds "Speed", this one becomes "Speed_2", so the
	// stored name can differ from the one asked for.
	shader[p_type].node_map[p_id].param1 = _find_unique_name(p_name);
	_request_update();
}

String ShaderGraph::input_node_get_name(ShaderType p_type, int p_id) {
	CHECK_INDEX_V(p_type, 3, String());
	CHECK_COND_V(!shader[p_type].node_map.has(p_id), String());
	return shader[p_type].node_map[p_id].param1;
}

void ShaderGraph::comment_node_set_text(ShaderType p_type, int p_id, const String &p_comment) {
	CHECK_INDEX(p_type, 3);
	CHECK_COND(!shader[p_type].node_map.has(p_id));
	Node &n = shader[p_type].node_map[p_id];
	CHECK_COND(n.type!=NODE_COMMENT);
	// A comment does not enter the code: no regeneration.
	n.param1 = p_comment;
}

String ShaderGraph::comment_node_get_text(ShaderType p_type, int p_id) const {
	CHECK_INDEX_V(p_type, 3, String());
	CHECK_COND_V(!shader[p_type].node_map.has(p_id), String());
	const Node &n = shader[p_type].node_map[p_id];
	CHECK_COND_V(n.type!=NODE_COMMENT, String());
	return n.param1;
}

void ShaderGraph::color_ramp_node_set_ramp(ShaderType p_type, int p_id, const DVector<Color> &p_colors, const DVector<float> &p_offsets) {
	CHECK_INDEX(p_type, 3);
	CHECK_COND(!shader[p_type].node_map.has(p_id));
	// Colours and offsets are parallel lists, one offset for each colour. An offset is a fraction
	// of the ramp's width, 0 at the left edge and 1 at the right. The bake takes the pairs in the
	// order given and does not sort them.
	CHECK_COND(p_colors.size()!=p_offsets.size());
	Node &n = shader[p_type].node_map[p_id];
	n.param1 = p_colors;
	n.param2 = p_offsets;
	_request_update();
}

DVector<Color> ShaderGraph::color_ramp_node_get_colors(ShaderType p_type, int p_id) const {
	CHECK_INDEX_V(p_type, 3, DVector<Color>());
	CHECK_COND_V(!shader[p_type].node_map.has(p_id), DVector<Color>());
	return shader[p_type].node_map[p_id].param1;
}

DVector<float> ShaderGraph::color_ramp_node_get_offsets(ShaderType p_type, int p_id) const {
	CHECK_INDEX_V(p_type, 3, DVector<real_t>());
	CHECK_COND_V(!shader[p_type].node_map.has(p_id), DVector<real_t>());
	return shader[p_type].node_map[p_id].param2;
}

//-----------------------------------------------------------------------------
// [SECTION] node code
//-----------------------------------------------------------------------------

namespace {

// One template for each ScalarFunc value, in the order of the enum. "$" stands for the input
// variable, so "sin($)" becomes "sin(nd2sl0)" when output 0 of node 2 is connected.
const char *const sg_scalar_func_id[SG::SCALAR_MAX_FUNC] = {
	"sin($)", "cos($)", "tan($)", "asin($)", "acos($)", "atan($)", "sinh($)", "cosh($)", "tanh($)", "log($)",
	"exp($)", "sqrt($)", "abs($)", "sign($)", "floor($)", "round($)", "ceil($)", "fract($)", "min(max($,0),1)", "-($)"
};

// The last two are empty because RGB2HSV and HSV2RGB need several statements, which _add_node_code
// writes out itself.
const char *const sg_vec_func_id[SG::VEC_MAX_FUNC] = {
	"normalize($)", "max(min($,vec3(1,1,1)),vec3(0,0,0))", "-($)", "1.0/($)", "", ""
};

// Binary operators: the text before in0, between in0 and in1, after in1.
struct SGBinaryOp {
	const char *before;
	const char *between;
	const char *after;
};

// Indexed by ScalarOp: the first row gives "nd1sl0+nd2sl0" and the "pow(" row gives
// "pow(nd1sl0,nd2sl0)". The number stored in param1 is the row, so the rows and the enum must keep
// the same order.
const SGBinaryOp sg_scalar_ops[SG::SCALAR_MAX_OP] = {
	{ "", "+", "" }, { "", "-", "" }, { "", "*", "" }, { "", "/", "" }, { "mod(", ",", ")" },
	{ "pow(", ",", ")" }, { "max(", ",", ")" }, { "min(", ",", ")" }, { "atan2(", ",", ")" }
};

// Same order as the scalar operators except for the last row, where the cross product takes the
// place of atan2.
const SGBinaryOp sg_vec_ops[SG::VEC_MAX_OP] = {
	{ "", "+", "" }, { "", "-", "" }, { "", "*", "" }, { "", "/", "" }, { "mod(", ",", ")" },
	{ "pow(", ",", ")" }, { "max(", ",", ")" }, { "min(", ",", ")" }, { "cross(", ",", ")" }
};

const SGBinaryOp sg_vec_scalar_ops[SG::VEC_SCALAR_MAX_OP] = {
	{ "", "*", "" }, { "", "/", "" }, { "pow(", ",", ")" }
};

// The blend modes written as one expression: before in0, between, after in1.
const SGBinaryOp sg_rgb_ops[SG::RGB_MAX_OP] = {
	{ "=vec3(1.0)-(vec3(1.0)-", ")*(vec3(1.0)-", ");\n" },
	{ "=abs(", "-", ");\n" },
	{ "=min(", ",", ");\n" },
	{ "=max(", ",", ");\n" },
	{ nullptr, nullptr, nullptr },
	{ "=(", ")/(vec3(1.0)-", ");\n" },
	{ "=vec3(1.0)-(vec3(1.0)-", ")/(", ");\n" },
	{ nullptr, nullptr, nullptr },
	{ nullptr, nullptr, nullptr },
};

// Tails of the per-channel blend blocks: base below one half, otherwise.
struct SGBlendTails {
	const char *low;
	const char *high;
};

// Filled exactly for the rows that are null in sg_rgb_ops; a mode must have its text in one of the
// two tables. In the first filled row a base of 0.25 and a blend of 0.5 take the low branch and
// give 2 * 0.25 * 0.5 = 0.25; a base of 0.75 takes the high branch and gives 1 - 2 * 0.5 * 0.25 =
// 0.75.
const SGBlendTails sg_blend_tails[SG::RGB_MAX_OP] = {
	{}, {}, {}, {},
	{ " = 2.0 * base * blend;\n", " = 1.0 - 2.0 * (1.0 - blend) * (1.0 - base);\n" },
	{}, {},
	{ " = (base * (blend+0.5));\n", " = (1 - (1-base) * (1-(blend-0.5)));\n" },
	{ " = (base * (2*blend));\n", " = (1 - (1-base) * (1-2*(blend-0.5)));\n" },
};

String sg_num(double p_v) {
	return rtos(p_v);
}

String sg_vec3(const Vector3 &p_v) {
	return "vec3(" + sg_num(p_v.x) + "," + sg_num(p_v.y) + "," + sg_num(p_v.z) + ")";
}

// The columns of the basis, then the origin.
String sg_matrix_lines(const Transform &p_t) {
	String s;
	// The basis is indexed by row first, so running through the first index with j held fixed
	// picks out a column. For the identity the first line holds 1, 0, 0. The w of 0 marks a
	// direction and the w of 1 on the last line marks the origin.
	for (int j = 0; j < 3; j++)
		s += "\tvec4(vec3(" + sg_num(p_t.basis[0][j]) + "," + sg_num(p_t.basis[1][j]) + "," + sg_num(p_t.basis[2][j]) + "),0),\n";
	s += "\tvec4(" + sg_vec3(p_t.origin) + ",1)\n";
	return s;
}

} // namespace

// Appends the statements that declare the output variables of one node. p_inputs holds the source
// variables in slot order; they must be declared earlier in the text, which the ordering in
// _generate provides. Ramp and curve nodes also put their baked texture into r_defaults. An
// operator or function number outside its table ends the call before this node's variables are
// declared, which is why _check_graph has to run first.
void ShaderGraph::_add_node_code(ShaderType p_type, Node *p_node, const Vector<String> &p_inputs, String &p_code, DefaultTextures &r_defaults) {
	CHECK_NULL(p_node);
	const Mode mode = get_mode();
	const NodeType kind = p_node->type;
	const int id = p_node->id;
	const String ids = itos(id);
	// The declaration head of output slot k: type word, blank, variable.
	auto head = [&](int k) -> String {
		SlotType st = get_node_output_slot_type(mode, p_type, kind, k);
		return String(st < SLOT_MAX ? sg_type_words[st] : "float") + " " + sg_var(id, k);
	};
	auto in = [&](int k) -> String {
		// Empty text stands for a missing input. The check below keeps that from happening for the
		// slots a kind really has.
		return k < p_inputs.size() ? p_inputs[k] : String();
	};
	const int needed = get_node_input_slot_count(mode, p_type, kind);
	// With too few inputs the statements would have holes in them. The input and output kinds are
	// exempt because they write nothing here.
	CHECK_COND(kind!=NODE_INPUT && kind!=NODE_OUTPUT && p_inputs.size()<needed);

	switch (kind) {
		case NODE_SCALAR_CONST:
			p_code += head(0) + "=" + sg_num(double(p_node->param1)) + ";\n";
			break;
		case NODE_VEC_CONST:
			p_code += head(0) + "=" + sg_vec3(p_node->param1) + ";\n";
			break;
		case NODE_RGB_CONST: {
			Color c = p_node->param1;
			// The colour is split into a vec3 and a separate alpha, matching the two output slots
			// of this kind.
			p_code += head(0) + "=" + sg_vec3(Vector3(c.r, c.g, c.b)) + ";\n";
			p_code += head(1) + "=" + sg_num(c.a) + ";\n";
		} break;
		case NODE_XFORM_CONST:
			p_code += head(0) + "=mat4(\n";
			p_code += sg_matrix_lines(p_node->param1);
			p_code += ");";
			break;
		case NODE_TIME:
			p_code += head(0) + "=TIME;\n";
			break;
		// The uniform is copied into the slot variable at once, so readers use the same naming as
		// for any other source. For node 4 named "Speed" the second statement is "float
		// nd4sl0=Speed;".
		case NODE_SCALAR_INPUT: {
			String name = p_node->param1;
			p_code += "uniform float " + name + "=" + sg_num(float(p_node->param2)) + ";\n";
			p_code += head(0) + "=" + name + ";\n";
		} break;
		case NODE_VEC_INPUT: {
			String name = p_node->param1;
			p_code += "uniform vec3 " + name + "=" + sg_vec3(p_node->param2) + ";\n";
			p_code += head(0) + "=" + name + ";\n";
		} break;
		case NODE_RGB_INPUT: {
			String name = p_node->param1;
			Color c = p_node->param2;
			// The default needs all four components, although the node offers only the rgb part to
			// its readers.
			p_code += "uniform color " + name + "=vec4(" + sg_num(c.r) + "," + sg_num(c.g) + "," + sg_num(c.b) + "," + sg_num(c.a) + ");\n";
			p_code += head(0) + "=" + name + ".rgb;\n";
		} break;
		case NODE_XFORM_INPUT: {
			// The language folds no mat4 constructor into a uniform's
			// default, so the uniform is declared bare.
			String name = p_node->param1;
			p_code += "uniform mat4 " + name + ";\n";
			p_code += head(0) + "=" + name + ";\n";
		} break;

		case NODE_SCALAR_OP:
		case NODE_VEC_OP:
		case NODE_VEC_SCALAR_OP: {
			int op = p_node->param1;
			// The three operator kinds differ only in their table and its length. The
			// vector-scalar table is shorter than the other two, so the index must be checked
			// against the length of the chosen one.
			const SGBinaryOp *table = kind == NODE_SCALAR_OP ? sg_scalar_ops : kind == NODE_VEC_OP ? sg_vec_ops
			                                                                                     : sg_vec_scalar_ops;
			int count = kind == NODE_SCALAR_OP ? int(SCALAR_MAX_OP) : kind == NODE_VEC_OP ? int(VEC_MAX_OP)
			                                                                            : int(VEC_SCALAR_MAX_OP);
			CHECK_INDEX(op, count);
			p_code += head(0) + "=" + table[op].before + in(0) + table[op].between + in(1) + table[op].after + ";\n";
		} break;
		case NODE_RGB_OP: {
			int op = p_node->param1;
			CHECK_INDEX(op, RGB_MAX_OP);
			// A row with text is one expression that brings its own "=" and ";". The null rows go
			// on to the per-channel blocks below.
			if (sg_rgb_ops[op].before) {
				p_code += head(0) + sg_rgb_ops[op].before + in(0) + sg_rgb_ops[op].between + in(1) + sg_rgb_ops[op].after;
				break;
			}
			const String var = sg_var(id, 0);
			// Declared in front of the blocks without a value, because it must outlive them. base
			// and blend are declared inside the braces, so each channel, and each further node of
			// this kind, can declare them again.
			p_code += head(0) + ";\n";
			const char *axisn[3] = { "x", "y", "z" };
			for (int i = 0; i < 3; i++) {
				p_code += "{\n";
				p_code += "\tfloat base=" + in(0) + "." + axisn[i] + ";\n";
				p_code += "\tfloat blend=" + in(1) + "." + axisn[i] + ";\n";
				p_code += "\tif (base < 0.5) {\n";
				p_code += "\t\t" + var + "." + axisn[i] + sg_blend_tails[op].low;
				p_code += "\t} else {\n";
				p_code += "\t\t" + var + "." + axisn[i] + sg_blend_tails[op].high;
				p_code += "\t}\n";
				p_code += "}\n";
			}
		} break;
		case NODE_XFORM_MULT:
			p_code += head(0) + "=" + in(0) + "*" + in(1) + ";\n";
			break;
		case NODE_XFORM_VEC_MULT:
		case NODE_XFORM_VEC_INV_MULT: {
			// A w of 0 cancels the origin column, so only the basis acts on the vector, which
			// suits directions; a w of 1 adds the origin, which suits points.
			bool no_translation = p_node->param1;
			// The two kinds take the transform and the vector in opposite slots, as their rows in
			// node_slot_info list them.
			String xf = kind == NODE_XFORM_VEC_MULT ? in(0) : in(1);
			String v = kind == NODE_XFORM_VEC_MULT ? in(1) : in(0);
			p_code += head(0) + "=(" + xf + "*vec4(" + v + (no_translation ? ",0" : ",1") + ")).xyz;\n";
		} break;

		case NODE_SCALAR_FUNC: {
			int func = p_node->param1;
			CHECK_INDEX(func, SCALAR_MAX_FUNC);
			p_code += head(0) + "=" + String(sg_scalar_func_id[func]).replace("$", in(0)) + ";\n";
		} break;
		case NODE_VEC_FUNC: {
			int func = p_node->param1;
			CHECK_INDEX(func, VEC_MAX_FUNC);
			// step and mix reorder the channels without branches until q.x is the largest, and d
			// is the spread between largest and smallest. Pure green (0, 1, 0) gives p = (1, 0, 0,
			// -1/3), q = (1, 0, -1/3, 0) and d = 1, hence hue 1/3, saturation 1 and value 1. The
			// tiny e keeps grey and black from dividing by zero.
			if (func == VEC_FUNC_RGB2HSV) {
				p_code += head(0) + ";\n";
				p_code += "{\n";
				p_code += "\tvec3 c = " + in(0) + ";\n";
				p_code += "\tvec4 K = vec4(0.0, -1.0 / 3.0, 2.0 / 3.0, -1.0);\n";
				p_code += "\tvec4 p = mix(vec4(c.bg, K.wz), vec4(c.gb, K.xy), step(c.b, c.g));\n";
				p_code += "\tvec4 q = mix(vec4(p.xyw, c.r), vec4(c.r, p.yzx), step(p.x, c.r));\n";
				p_code += "\tfloat d = q.x - min(q.w, q.y);\n";
				p_code += "\tfloat e = 1.0e-10;\n";
				p_code += "\t" + sg_var(id, 0) + "=vec3(abs(q.z + (q.w - q.y) / (6.0 * d + e)), d / (q.x + e), q.x);\n";
				p_code += "}\n";
			} else if (func == VEC_FUNC_HSV2RGB) {
				// The reverse conversion. A hue of 1/3 gives p = (1, 3, 1); less 1 and clamped
				// that is (0, 1, 0), pure green. The saturation then mixes between white and this
				// colour, and the value scales the result.
				p_code += head(0) + ";\n";
				p_code += "{\n";
				p_code += "\tvec3 c = " + in(0) + ";\n";
				p_code += "\tvec4 K = vec4(1.0, 2.0 / 3.0, 1.0 / 3.0, 3.0);\n";
				p_code += "\tvec3 p = abs(fract(c.xxx + K.xyz) * 6.0 - K.www);\n";
				p_code += "\t" + sg_var(id, 0) + "=c.z * mix(K.xxx, clamp(p - K.xxx, 0.0, 1.0), c.y);\n";
				p_code += "}\n";
			} else {
				p_code += head(0) + "=" + String(sg_vec_func_id[func]).replace("$", in(0)) + ";\n";
			}
		} break;
		case NODE_VEC_LEN:
			p_code += head(0) + "=length(" + in(0) + ");\n";
			break;
		case NODE_DOT_PROD:
			// The operands are written in reverse slot order, which makes no difference to a dot
			// product.
			p_code += head(0) + "=dot(" + in(1) + "," + in(0) + ");\n";
			break;
		case NODE_VEC_TO_SCALAR:
			p_code += head(0) + "=" + in(0) + ".x;\n";
			p_code += head(1) + "=" + in(0) + ".y;\n";
			p_code += head(2) + "=" + in(0) + ".z;\n";
			break;
		case NODE_SCALAR_TO_VEC:
			p_code += head(0) + "=vec3(" + in(0) + "," + in(1) + "," + in(2) + ");\n";
			break;
		case NODE_XFORM_TO_VEC: {
			// The columns of a mat4 are vec4 members x, y, z and w (the
			// origin); each goes through a vec4 of its own for its .xyz.
			const char *cols[4] = { "x", "y", "z", "w" };
			for (int k = 0; k < 4; k++) {
				// The helper for slot 0 of node 5 is "nd5sl0c", a form that sg_uniform_name_free
				// also refuses to uniforms.
				String col = sg_var(id, k) + "c";
				p_code += "vec4 " + col + "=" + in(0) + "." + cols[k] + ";\n";
				p_code += head(k) + "=" + col + ".xyz;\n";
			}
		} break;
		case NODE_VEC_TO_XFORM:
			// The three basis columns get a w of 0 and the origin a w of 1, the reverse of the
			// split above.
			p_code += head(0) + "=mat4(vec4(" + in(0) + ",0),vec4(" + in(1) + ",0),vec4(" + in(2) + ",0),vec4(" + in(3) + ",1));\n";
			break;
		case NODE_SCALAR_INTERP:
		case NODE_VEC_INTERP:
			// The third input is the weight, a scalar for both kinds: 0 gives the first input and
			// 1 gives the second.
			p_code += head(0) + "=mix(" + in(0) + "," + in(1) + "," + in(2) + ");\n";
			break;

		case NODE_SCREEN_TEX:
			p_code += head(0) + "=texscreen(" + in(0) + ".xy);\n";
			break;
		case NODE_TEXTURE_INPUT:
		case NODE_CUBEMAP_INPUT: {
			// The texture is read once into a vec4 that is then split into colour and alpha. A 2D
			// read uses only x and y of the coordinate, a cube-map read the whole vector. The
			// texture object itself is registered in r_defaults by _generate, under this same
			// uniform name.
			String name = p_node->param1;
			String rt = "rt_read_tex" + ids;
			if (kind == NODE_TEXTURE_INPUT) {
				p_code += "uniform texture " + name + ";";
				p_code += "vec4 " + rt + "=tex(" + name + "," + in(0) + ".xy);\n";
			} else {
				p_code += "uniform cubemap " + name + ";";
				p_code += "vec4 " + rt + "=texcube(" + name + "," + in(0) + ");\n";
			}
			p_code += head(0) + "=" + rt + ".rgb;\n";
			p_code += head(1) + "=" + rt + ".a;\n";
		} break;
		case NODE_DEFAULT_TEXTURE: {
			// TEXTURE is read only in the fragment code of canvas items. Elsewhere the outputs are
			// constants, opaque black, so that readers still find both variables declared.
			if (mode == MODE_CANVAS_ITEM && p_type == SHADER_TYPE_FRAGMENT) {
				String rt = "rt_default_tex" + ids;
				p_code += "vec4 " + rt + "=tex(TEXTURE," + in(0) + ".xy);\n";
				p_code += head(0) + "=" + rt + ".rgb;\n";
				p_code += head(1) + "=" + rt + ".a;\n";
			} else {
				p_code += head(0) + "=vec3(0,0,0);\n";
				p_code += head(1) + "=1.0;\n";
			}
		} break;

		case NODE_COLOR_RAMP:
		case NODE_CURVE_MAP: {
			// A ramp or curve is not computed in the shader. It is drawn into an image of one row
			// now and sampled later with the node's input as the x coordinate. The uniform's name
			// carries the node id, "cramp_7" or "cmap_7" for node 7, and the texture becomes the
			// default for that name.
			Ref<ImageTexture> tex = memnew(ImageTexture);
			String uniform;
			if (kind == NODE_COLOR_RAMP) {
				uniform = "cramp_" + ids;
				DVector<Color> colors = p_node->param1;
				DVector<real_t> offsets = p_node->param2;
				DVector<uint8_t> pixels;
				pixels.resize(512 * 4);
				{
					// The accessors are confined to this block, so they are closed before the
					// image takes the pixels.
					DVector<Color>::Read cr = colors.read();
					DVector<real_t>::Read orr = offsets.read();
					DVector<uint8_t>::Write w = pixels.write();
					// Colours without an offset (only loaded data has them)
					// are left out.
					const int n = MIN(colors.size(), offsets.size());
					// pos is the first texel of the stretch to be drawn next, and prev the colour
					// it starts from, opaque black at the left edge.
					int pos = 0;
					Color prev(0, 0, 0, 1);
					// One round more than there are colours: the extra one fades to opaque white
					// at the right edge. With no colours the whole image runs from black to white.
					// With only red at 0.5, texels 0 to 255 go from black towards red and texels
					// 256 to 511 from red towards white.
					for (int i = 0; i <= n; i++) {
						Color c;
						int end;
						if (i < n) {
							c = cr[i];
							double ofs = orr[i];
							// A boundary outside the image (or no number at
							// all) is taken at its edge.
							if (!(ofs > 0))
								ofs = 0;
							// Compared as a double before the cast, so a huge or infinite offset
							// does not reach the conversion to int. An offset of 0.25 gives 128,
							// and 1.0 gives 512.
							double e = ofs * 512.0;
							end = e < 512.0 ? int(e) : 512;
						} else {
							// The last colour already reached the right edge, so there is no room
							// for the fade to white.
							if (pos == 512)
								break;
							c = Color(1, 1, 1, 1);
							end = 512;
						}
						// Two equal offsets make an empty stretch: nothing is drawn, but prev
						// still moves on to the second colour, which gives a hard edge.
						if (end > pos) {
							const int count = end - pos;
							const float step = 1.0f / float(count);
							const float dr = c.r - prev.r, dg = c.g - prev.g, db = c.b - prev.b, da = c.a - prev.a;
							const float base[4] = { prev.r, prev.g, prev.b, prev.a };
							const float diff[4] = { dr, dg, db, da };
							for (int j = 0; j < count; j++) {
								// t starts at 0 and stays below 1, so the end colour itself
								// becomes the first texel of the next stretch. With a count of 4,
								// t is 0, 0.25, 0.5 and 0.75.
								double t = double(j) * double(step);
								for (int ch = 0; ch < 4; ch++) {
									double v = (double(base[ch]) + double(diff[ch]) * t) * 255.0;
									// A colour that is no number reads as 0.
									if (!(v > 0))
										v = 0;
									if (v > 255)
										v = 255;
									w[(pos + j) * 4 + ch] = uint8_t(Math::round(v));
								}
							}
						}
						// pos follows end even when an offset lies before the previous one. The
						// next stretch then starts further left and draws over texels already
						// written.
						prev = c;
						pos = end;
					}
				}
				tex->create_from_image(Image(512, 1, 0, Image::FORMAT_RGBA, pixels), Texture::FLAG_MIPMAPS | Texture::FLAG_FILTER);
			} else {
				uniform = "cmap_" + ids;
				DVector<Vector2> points = p_node->param1;
				DVector<uint8_t> pixels;
				pixels.resize(256);
				{
					// heights is indexed by the x column. useds tells a plotted height of 0 from a
					// column that the curve did not reach.
					uint8_t heights[256] = {};
					bool useds[256] = {};
					DVector<Vector2>::Read pr = points.read();
					const int n = points.size();
					Vector2 prev2, prev;
					// One curve piece per round, from prev to current; prev2 and next only shape
					// the tangents at its two ends. After the last stored point, (1, 1) closes the
					// curve, and it also stands in for next where no further point is left.
					for (int i = 0; i <= n; i++) {
						Vector2 current = i < n ? pr[i] : Vector2(1, 1);
						Vector2 next = i + 1 < n ? pr[i + 1] : Vector2(1, 1);
						_plot_curve(prev2, prev, current, next, heights, useds);
						prev2 = prev;
						prev = current;
					}
					DVector<uint8_t>::Write w = pixels.write();
					// A column without a plotted height repeats the nearest plotted one to its
					// left. Columns before the first plotted one get 0.
					uint8_t last = 0;
					for (int x = 0; x < 256; x++) {
						if (useds[x])
							last = heights[x];
						w[x] = last;
					}
				}
				tex->create_from_image(Image(256, 1, 0, Image::FORMAT_GRAYSCALE, pixels), Texture::FLAG_MIPMAPS | Texture::FLAG_FILTER);
			}
			r_defaults[uniform] = tex;
			p_code += "uniform texture " + uniform + ";\n";
			if (kind == NODE_COLOR_RAMP) {
				// The whole sample is kept in a vec4 because the ramp has two outputs. Its name,
				// such as "cramp_7_r", is one that sg_uniform_name_free reserves.
				p_code += "vec4 " + uniform + "_r=tex(" + uniform + ",vec2(" + in(0) + ",0));\n";
				p_code += head(0) + "=" + uniform + "_r.rgb;\n";
				p_code += head(1) + "=" + uniform + "_r.a;\n";
			} else {
				p_code += head(0) + "=tex(" + uniform + ",vec2(" + in(0) + ",0)).r;\n";
			}
		} break;

		default:
			// The input and output nodes are written by the regeneration;
			// comments and unknown kinds write nothing.
			break;
	}
}

//-----------------------------------------------------------------------------
// [SECTION] ramp and curve bakes
//-----------------------------------------------------------------------------

namespace {

// Catmull-Rom weights. The rows belong to t cubed, t squared, t and 1, the columns to the four
// control points. At t = 0 only the second point counts and at t = 1 only the third, so the curve
// passes through the points instead of merely near them.
const float sg_cr_basis[4][4] = {
	{ -0.5f, 1.5f, -1.5f, 0.5f },
	{ 1.0f, -2.5f, 2.0f, -0.5f },
	{ -0.5f, 0.0f, 0.5f, 0.0f },
	{ 0.0f, 1.0f, 0.0f, 0.0f },
};

// Clamped into the table; a coordinate that is no number reads as 0.
int sg_table_index(double p_v) {
	if (!(p_v > 0))
		return 0;
	if (p_v > 255)
		return 255;
	return int(p_v);
}

} // namespace

// Draws the curve piece from p_b to p_c into the table by forward differences: after the setup
// each step costs only additions. Both arrays must have 256 entries. They keep what earlier calls
// wrote, so the pieces of one curve are collected in the same table.
void ShaderGraph::_plot_curve(const Vector2 &p_a, const Vector2 &p_b, const Vector2 &p_c, const Vector2 &p_d, uint8_t *p_heights, bool *p_useds) {
	CHECK_NULL(p_heights);
	CHECK_NULL(p_useds);
	const float xmax = 255, ymax = 255;
	const Vector2 pts[4] = { p_a, p_b, p_c, p_d };
	float geom[4][4];
	// Points are scaled from 0..1 to the table's 0..255. The last two columns only complete the
	// 4x4 shape; x is taken from column 0 and y from column 1.
	for (int k = 0; k < 4; k++) {
		geom[k][0] = pts[k].x * xmax;
		geom[k][1] = pts[k].y * ymax;
		geom[k][2] = 0;
		geom[k][3] = 0;
	}
	float m[4][4];
	// m receives the polynomial's coefficients, row 0 for t cubed down to row 3 for the constant
	// term.
	for (int i = 0; i < 4; i++) {
		for (int j = 0; j < 4; j++) {
			float s = 0;
			for (int k = 0; k < 4; k++)
				s += sg_cr_basis[i][k] * geom[k][j];
			m[i][j] = s;
		}
	}
	// Four times 255, so a piece that crosses the full width at even speed is sampled about four
	// times per column and leaves no gaps.
	const int steps = 1020;
	const float d = 1.0f / steps, d2 = d * d, d3 = d * d2;
	// The rows turn the coefficients into the start value and the first, second and third
	// differences for a step of d. For t squared alone they give 0, d2, 2 * d2 and 0.
	const float step_m[4][4] = {
		{ 0, 0, 0, 1 },
		{ d3, d2, d, 0 },
		{ 6 * d3, 2 * d2, 0, 0 },
		{ 6 * d3, 0, 0, 0 },
	};
	float diff[4][4];
	for (int i = 0; i < 4; i++) {
		for (int j = 0; j < 4; j++) {
			float s = 0;
			for (int k = 0; k < 4; k++)
				s += step_m[i][k] * m[k][j];
			diff[i][j] = s;
		}
	}
	// Kept as doubles, because the rounding errors of 1020 successive additions add up.
	double x = diff[0][0], dx = diff[1][0], dx2 = diff[2][0], dx3 = diff[3][0];
	double y = diff[0][1], dy = diff[1][1], dy2 = diff[2][1], dy3 = diff[3][1];

	// The start point is stored without a comparison, so even a piece that stays in one cell marks
	// its column.
	int lastx = sg_table_index(x);
	int lasty = sg_table_index(y);
	p_heights[lastx] = lasty;
	p_useds[lastx] = true;
	for (int i = 0; i < steps; i++) {
		// Each value must take the difference left by the step before, so the order of these lines
		// counts. For t squared x runs 0, d2, 4 * d2 while dx runs d2, 3 * d2.
		x += dx;
		dx += dx2;
		dx2 += dx3;
		y += dy;
		dy += dy2;
		dy2 += dy3;
		// Rounded before the clamp; out-of-range values never reach the cast.
		int newx = std::isfinite(x) ? sg_table_index(Math::round(CLAMP(x, -1.0, 256.0))) : 0;
		int newy = std::isfinite(y) ? sg_table_index(Math::round(CLAMP(y, -1.0, 256.0))) : 0;
		// Samples that stay in the same cell are not written again. When the curve passes a column
		// more than once, the later height replaces the earlier one.
		if (newx != lastx || newy != lasty) {
			p_useds[newx] = true;
			p_heights[newx] = newy;
		}
		lastx = newx;
		lasty = newy;
	}
}

//-----------------------------------------------------------------------------
// [SECTION] regeneration
//-----------------------------------------------------------------------------

namespace {

// A range test, so the uniform kinds must stay neighbours in the enum, and a new one has to be
// placed between the scalar and the cube-map input.
bool sg_is_uniform_kind(SG::NodeType p_type) {
	return p_type >= SG::NODE_SCALAR_INPUT && p_type <= SG::NODE_CUBEMAP_INPUT;
}

// p_name is p_prefix followed by decimal digits and then p_suffix.
bool sg_matches_numbered(const String &p_name, const char *p_prefix, const char *p_suffix) {
	String prefix = p_prefix, suffix = p_suffix;
	int len = p_name.length();
	// The length test demands at least one digit: "cramp_12_r" matches the prefix "cramp_" with
	// the suffix "_r", while "cramp__r" does not.
	if (len <= prefix.length() + suffix.length() || !p_name.begins_with(prefix) || (suffix.length() && !p_name.ends_with(suffix)))
		return false;
	for (int i = prefix.length(); i < len - suffix.length(); i++) {
		CharType c = p_name[i];
		if (c < '0' || c > '9')
			return false;
	}
	return true;
}

// A uniform name must be one identifier token of the language and name
// nothing the language or the generated code already uses.
bool sg_uniform_name_free(const String &p_name, const Set<String> &p_keywords) {
	if (!p_name.is_valid_identifier() || p_keywords.has(p_name))
		return false;
	// The language's own tokenizer decides: the name must come back as an identifier that uses up
	// every character.
	int line = 0, chars = 0;
	ShaderLanguage::Token tk = ShaderLanguage::read_token(p_name.c_str(), p_name.length(), line, chars);
	if (tk.type != ShaderLanguage::TK_IDENTIFIER || chars != p_name.length())
		return false;
	// Variables that the generated text declares itself: the helpers for built-in inputs and
	// outputs, base and blend of the blend blocks, and the single letters of the colour
	// conversions. A new fixed name in the generated code belongs in this list too.
	static const char *const fixed[] = {
		"SRC_UV", "SRC_UV2", "SRC_COLOR", "SRC_ALPHA", "IN_NORMAL", "DIFFUSE_OUT", "ALPHA_OUT",
		"base", "blend", "c", "K", "p", "q", "d", "e"
	};
	for (const char *f : fixed) {
		if (p_name == f)
			return false;
	}
	// Refuses slot variables such as "nd3sl1" and the column helpers such as "nd3sl1c". A name
	// like "nd3slow" passes, since no number follows "sl". The added "x" merely gives the matcher
	// a prefix to strip.
	if (p_name.find("sl") >= 0) {
		int sl = p_name.find("sl", 2);
		if (sl > 0 && sg_matches_numbered(p_name.substr(0, sl), "nd", "")) {
			String rest = p_name.substr(sl + 2, p_name.length());
			if (rest.length() && (sg_matches_numbered("x" + rest, "x", "") || sg_matches_numbered("x" + rest, "x", "c")))
				return false;
		}
	}
	return !(sg_matches_numbered(p_name, "rt_read_tex", "") || sg_matches_numbered(p_name, "rt_default_tex", "") ||
			sg_matches_numbered(p_name, "cramp_", "") || sg_matches_numbered(p_name, "cramp_", "_r") ||
			sg_matches_numbered(p_name, "cmap_", ""));
}

} // namespace

// Returns at the first fault, with the wording for the report in r_cause. Faults of connections,
// values and names all come back as GRAPH_ERROR_MISSING_CONNECTIONS, so only r_cause tells them
// apart. An input without any source is not looked for here; _generate finds it while it writes
// the text.
ShaderGraph::GraphError ShaderGraph::_check_graph(ShaderType p_type, String &r_cause) const {
	const Mode mode = get_mode();
	const Map<int, Node> &nodes = shader[p_type].node_map;
	// The language's words, gathered only when a uniform needs them: most
	// graphs have none, and the list is a few hundred names.
	Set<String> keywords;
	bool have_keywords = false;
	// Uniform names met so far in this graph, to find one that is used twice.
	Set<String> names;
	for (const Map<int, Node>::Element *E = nodes.front(); E; E = E->next()) {
		const Node &n = E->get();
		// Every connection: a source that exists, slots in range, one type.
		const int in_count = sg_conn_in_count(mode, p_type, n.type);
		// connect_node applies the same rules, but loaded data reach the map without it, so they
		// are tested again. Existence and range come before the type comparison, whose queries
		// need valid slots.
		for (const Map<int, SourceSlot>::Element *F = n.connections.front(); F; F = F->next()) {
			const Map<int, Node>::Element *S = nodes.find(F->get().id);
			const int slot = F->key(), src_slot = F->get().slot;
			const String at = "input " + itos(slot) + " of node " + itos(n.id);
			if (!S) {
				_err_print_error("_update_shader", __FILE__, __LINE__, "Condition ' !G ' is true.");
				r_cause = at + " reads node " + itos(F->get().id) + ", which does not exist";
				return GRAPH_ERROR_MISSING_CONNECTIONS;
			}
			if (slot < 0 || slot >= in_count) {
				r_cause = at + " does not exist";
				return GRAPH_ERROR_MISSING_CONNECTIONS;
			}
			// The output node offers no outputs in this count, so a stored connection that reads
			// from it is refused here.
			if (src_slot < 0 || src_slot >= sg_conn_out_count(mode, p_type, S->get().type)) {
				r_cause = at + " reads output " + itos(src_slot) + " of node " + itos(S->key()) + ", which does not exist";
				return GRAPH_ERROR_MISSING_CONNECTIONS;
			}
			if (get_node_output_slot_type(mode, p_type, S->get().type, src_slot) != get_node_input_slot_type(mode, p_type, n.type, slot)) {
				r_cause = at + " reads output " + itos(src_slot) + " of node " + itos(S->key()) + ", of another type";
				return GRAPH_ERROR_MISSING_CONNECTIONS;
			}
		}
		// Each check below fails for a value of the node itself.
		r_cause = "node " + itos(n.id) + " holds a value the code cannot hold";
		// Values the code cannot hold.
		switch (n.type) {
			// Constants go into the text as number literals, and an infinity or a NaN has none.
			case NODE_SCALAR_CONST:
				if (!sg_finite(double(n.param1)))
					return GRAPH_ERROR_MISSING_CONNECTIONS;
				break;
			case NODE_VEC_CONST:
				if (!sg_finite(Vector3(n.param1)))
					return GRAPH_ERROR_MISSING_CONNECTIONS;
				break;
			case NODE_RGB_CONST:
				if (!sg_finite(Color(n.param1)))
					return GRAPH_ERROR_MISSING_CONNECTIONS;
				break;
			case NODE_XFORM_CONST:
				if (!sg_finite(Transform(n.param1)))
					return GRAPH_ERROR_MISSING_CONNECTIONS;
				break;
			// The operator setters and the loader store any number, so it is checked here, before
			// _add_node_code uses it as a table index.
			case NODE_SCALAR_OP:
			case NODE_VEC_OP:
				if (int(n.param1) < 0 || int(n.param1) >= (n.type == NODE_SCALAR_OP ? int(SCALAR_MAX_OP) : int(VEC_MAX_OP)))
					return GRAPH_ERROR_MISSING_CONNECTIONS;
				break;
			case NODE_VEC_SCALAR_OP:
				if (int(n.param1) < 0 || int(n.param1) >= VEC_SCALAR_MAX_OP)
					return GRAPH_ERROR_MISSING_CONNECTIONS;
				break;
			case NODE_RGB_OP:
				if (int(n.param1) < 0 || int(n.param1) >= RGB_MAX_OP)
					return GRAPH_ERROR_MISSING_CONNECTIONS;
				break;
			case NODE_SCALAR_FUNC:
				if (int(n.param1) < 0 || int(n.param1) >= SCALAR_MAX_FUNC)
					return GRAPH_ERROR_MISSING_CONNECTIONS;
				break;
			case NODE_VEC_FUNC:
				if (int(n.param1) < 0 || int(n.param1) >= VEC_MAX_FUNC)
					return GRAPH_ERROR_MISSING_CONNECTIONS;
				break;
			// For the uniform kinds the number that enters the text is the default value in
			// param2.
			case NODE_SCALAR_INPUT:
				if (!sg_finite(float(n.param2)))
					return GRAPH_ERROR_MISSING_CONNECTIONS;
				break;
			case NODE_VEC_INPUT:
				if (!sg_finite(Vector3(n.param2)))
					return GRAPH_ERROR_MISSING_CONNECTIONS;
				break;
			case NODE_RGB_INPUT:
				if (!sg_finite(Color(n.param2)))
					return GRAPH_ERROR_MISSING_CONNECTIONS;
				break;
			// Includes the transform uniform: it is declared without a default, so its value does
			// not enter the text.
			default:
				break;
		}
		if (sg_is_uniform_kind(n.type)) {
			if (!have_keywords) {
				List<String> words;
				ShaderLanguage::get_keyword_list(sg_language_type(mode, p_type), &words);
				for (List<String>::Element *W = words.front(); W; W = W->next())
					keywords.insert(W->get());
				have_keywords = true;
			}
			String name = n.param1;
			// Two nodes with one name would declare the same uniform twice, so the second is
			// refused.
			if (!sg_uniform_name_free(name, keywords) || names.has(name)) {
				r_cause = "the name '" + name + "' of node " + itos(n.id) + " is taken or no identifier";
				return GRAPH_ERROR_MISSING_CONNECTIONS;
			}
			names.insert(name);
		}
	}
	// Removes the text that was set in advance for the value checks of the last node.
	r_cause = String();
	return GRAPH_OK;
}

// Writes r_code only on success. r_defaults may already hold entries of a graph that then fails,
// so the caller must drop the map in that case. The graph algorithms work on ranks 0 to n - 1
// instead of ids, which lets plain vectors stand in for map lookups.
ShaderGraph::GraphError ShaderGraph::_generate(ShaderType p_type, String &r_code, DefaultTextures &r_defaults, String &r_cause) {
	const Mode mode = get_mode();
	Map<int, Node> &nodes = shader[p_type].node_map;
	const int n = nodes.size();

	// Dense ranks in ascending id, and the edges (reader, source) in the
	// order the passes visit them: readers by id, their inputs by slot.
	std::vector<Node *> by_rank;
	by_rank.resize(n);
	std::vector<int> edge_start, edge_src, edge_dst;
	edge_start.resize(n + 1);
	{
		int r = 0;
		for (Map<int, Node>::Element *E = nodes.front(); E; E = E->next(), r++) {
			// Holds the rank for now, which the edge list below reads; the final position replaces
			// it after the ordering.
			E->get().sort_position = r;
			by_rank[r] = &E->get();
		}
		for (r = 0; r < n; r++) {
			// The sources of reader r are the entries of edge_src from edge_start[r] up to, but
			// not including, edge_start[r + 1]. With two readers of two and one edges, edge_start
			// is 0, 2, 3.
			edge_start[r] = edge_src.size();
			for (Map<int, SourceSlot>::Element *F = by_rank[r]->connections.front(); F; F = F->next()) {
				Map<int, Node>::Element *S = nodes.find(F->get().id);
				if (!S)
					continue; // reported by the check below
				edge_src.push_back(S->get().sort_position);
				edge_dst.push_back(r);
			}
		}
		// The closing entry, without which the range of the last reader would have no end.
		edge_start[n] = edge_src.size();
	}
	const int e = edge_src.size();

	// Cycles first, by an iterative depth-first walk over the sources: a
	// node that reaches itself (a self-loop included) makes the graph cyclic.
	{
		std::vector<uint8_t> state; // 0 unvisited, 1 on the path, 2 done
		state.resize(n);
		for (int i = 0; i < n; i++)
			state[i] = 0;
		// Stacks of its own instead of recursion, so a long chain of nodes does not use up the
		// call stack. stack_edge holds for each node on the path the next edge to follow.
		std::vector<int> stack_node, stack_edge;
		for (int root = 0; root < n; root++) {
			if (state[root])
				continue;
			stack_node.push_back(root);
			stack_edge.push_back(edge_start[root]);
			state[root] = 1;
			while (stack_node.size()) {
				int top = stack_node.size() - 1;
				int v = stack_node[top];
				int ei = stack_edge[top];
				// All sources are finished and none led back to this node, so later walks can skip
				// it.
				if (ei == edge_start[v + 1]) {
					state[v] = 2;
					stack_node.resize(top);
					stack_edge.resize(top);
					continue;
				}
				// Moved on before going down, so the walk continues with the next source when it
				// returns to this node.
				stack_edge[top] = ei + 1;
				int s = edge_src[ei];
				// The source is on the current path and thus depends on itself. With node 3
				// reading 5 and 5 reading 3, the walk enters 3, then 5, and meets 3 again. A
				// source in state 2 is merely shared by several readers and is no cycle.
				if (state[s] == 1) {
					r_cause = "node " + itos(by_rank[s]->id) + " reads its own output through the nodes it feeds";
					return GRAPH_ERROR_CYCLIC;
				}
				if (state[s] == 0) {
					state[s] = 1;
					stack_node.push_back(s);
					stack_edge.push_back(edge_start[s]);
				}
			}
		}
	}

	// Connections to nodes that do not exist were left out of the edge list and are caught here,
	// before an order is built on it.
	GraphError check = _check_graph(p_type, r_cause);
	if (check != GRAPH_OK)
		return check;

	// Order: swap passes, each putting a source before its reader. They
	// give the text its order. On an acyclic graph they settle in a few
	// passes; a graph that would need more is ordered by a topological sort
	// (sources first, lowest rank first) so that the time stays linear.
	std::vector<int> pos;
	pos.resize(n);
	for (int i = 0; i < n; i++)
		pos[i] = i;
	const int MAX_SWAP_PASSES = 16;
	bool settled = false;
	for (int pass = 0; pass < MAX_SWAP_PASSES && !settled; pass++) {
		settled = true;
		for (int k = 0; k < e; k++) {
			int s = edge_src[k], d = edge_dst[k];
			// The output node has id 0 and so starts in front. If it reads a constant of rank 1,
			// the positions 0 and 1 are exchanged and the constant's declaration comes first. A
			// swap can upset an edge visited earlier, hence further passes until one changes
			// nothing.
			if (pos[s] > pos[d]) {
				int t = pos[s];
				pos[s] = pos[d];
				pos[d] = t;
				settled = false;
			}
		}
	}
	if (!settled) {
		// Kahn's sort over the reader lists, with a min-heap of ranks.
		std::vector<int> pending, reader_start, readers;
		// pending counts the sources of a node that have no position yet; at 0 the node is ready
		// to be placed.
		pending.resize(n);
		reader_start.resize(n + 1);
		readers.resize(e);
		for (int i = 0; i <= n; i++)
			reader_start[i] = 0;
		for (int i = 0; i < n; i++)
			pending[i] = edge_start[i + 1] - edge_start[i];
		// Groups the edges by source. The counts are put one place further on, so the running sum
		// below turns them into start indices: counts of 2, 0 and 1 give 0, 2, 2, 3.
		for (int k = 0; k < e; k++)
			reader_start[edge_src[k] + 1]++;
		for (int i = 0; i < n; i++)
			reader_start[i + 1] += reader_start[i];
		// A copy that moves forward while the lists are filled, so reader_start keeps the limits
		// needed later.
		std::vector<int> fill = reader_start;
		for (int k = 0; k < e; k++)
			readers[fill[edge_src[k]]++] = edge_dst[k];
		std::vector<int> heap;
		// A binary heap in a vector, with the parent of i at (i - 1) / 2. A new value climbs as
		// long as its parent is greater.
		auto heap_push = [&](int v) {
			heap.push_back(v);
			int i = heap.size() - 1;
			while (i > 0 && heap[(i - 1) / 2] > heap[i]) {
				int t = heap[i];
				heap[i] = heap[(i - 1) / 2];
				heap[(i - 1) / 2] = t;
				i = (i - 1) / 2;
			}
		};
		// Returns the lowest rank, puts the last entry in its place and lets that sink below its
		// smaller child. It reads heap[0] at once, so the heap must not be empty.
		auto heap_pop = [&]() {
			int top = heap[0];
			int last = heap[heap.size() - 1];
			heap.resize(heap.size() - 1);
			int i = 0, size = heap.size();
			if (size) {
				heap[0] = last;
				for (;;) {
					int l = 2 * i + 1, r = l + 1, m = i;
					if (l < size && heap[l] < heap[m])
						m = l;
					if (r < size && heap[r] < heap[m])
						m = r;
					if (m == i)
						break;
					int t = heap[i];
					heap[i] = heap[m];
					heap[m] = t;
					i = m;
				}
			}
			return top;
		};
		// Nodes without sources are ready from the start.
		for (int i = 0; i < n; i++) {
			if (pending[i] == 0)
				heap_push(i);
		}
		int next = 0;
		while (heap.size()) {
			// Among the ready nodes the lowest rank goes first, so one graph gives one fixed text.
			// As cycles are ruled out by now, every node is reached and gets a position, replacing
			// whatever the swap passes left in pos.
			int v = heap_pop();
			pos[v] = next++;
			for (int k = reader_start[v]; k < reader_start[v + 1]; k++) {
				int w = readers[k];
				// A reader counts one edge per connected input.
				if (--pending[w] == 0)
					heap_push(w);
			}
		}
	}
	// Turns pos around: order[i] is the node whose text is written in place i.
	std::vector<Node *> order;
	order.resize(n);
	for (int i = 0; i < n; i++) {
		by_rank[i]->sort_position = pos[i];
		order[pos[i]] = by_rank[i];
	}

	String code;
	// The output node assigns these two and its closing line reads them back, so they must be
	// declared first. A slot without a connection leaves black or 0 in place.
	if (p_type == SHADER_TYPE_FRAGMENT && mode == MODE_MATERIAL) {
		code += "vec3 DIFFUSE_OUT=vec3(0,0,0);\n";
		code += "float ALPHA_OUT=0;\n";
	}

	// The input node writes no text in the loop. Its slot declarations wait here under their
	// variable names, and only those that some node reads are put out afterwards. input_variables
	// keeps the language variable behind each one, which decides about the extra declarations.
	Map<String, String> inputs_xlate;
	Map<String, String> input_variables;
	Set<String> inputs_used;
	for (int i = 0; i < n; i++) {
		Node *node = order[i];
		if (node->type == NODE_INPUT) {
			int k = 0;
			for (int j = 0; inout_param_info[j].name; j++) {
				const InOutParamInfo &row = inout_param_info[j];
				if (row.shader_mode != mode || row.shader_type != p_type || row.dir != SLOT_IN)
					continue;
				String name = sg_var(node->id, k);
				// For input node 2 of a material vertex graph, slot 0 gives "vec3
				// nd2sl0=SRC_VERTEX;".
				inputs_xlate[name] = String(sg_type_words[row.slot_type]) + " " + name + "=" + row.variable + ";\n";
				input_variables[name] = row.variable;
				k++;
			}
		} else if (node->type == NODE_OUTPUT) {
			int k = 0;
			bool alpha_connected = false;
			for (int j = 0; inout_param_info[j].name; j++) {
				const InOutParamInfo &row = inout_param_info[j];
				if (row.shader_mode != mode || row.shader_type != p_type || row.dir != SLOT_OUT)
					continue;
				// k counts the matching rows and so equals the slot number. An unconnected slot
				// writes nothing, which leaves its language variable unassigned by the graph.
				const Map<int, SourceSlot>::Element *F = node->connections.find(k);
				if (F) {
					String name = sg_var(F->get().id, F->get().slot);
					if (nodes[F->get().id].type == NODE_INPUT)
						inputs_used.insert(name);
					// The postfix fits the slot's value to the variable: a connected Discard slot
					// gives "DISCARD=nd4sl0>0.5;", and a UV slot takes ".xy" of its vector.
					code += String(row.variable) + "=" + name + row.postfix + ";\n";
					if (String(row.name) == "DiffuseAlpha")
						alpha_connected = true;
				}
				k++;
			}
			// With alpha connected all four components go to DIFFUSE_ALPHA; otherwise only the
			// colour is written, to DIFFUSE.
			if (p_type == SHADER_TYPE_FRAGMENT && mode == MODE_MATERIAL)
				code += alpha_connected ? "DIFFUSE_ALPHA=vec4(DIFFUSE_OUT,ALPHA_OUT);\n" : "DIFFUSE=DIFFUSE_OUT;\n";
		} else {
			// Every input needs a source, even when nothing leads from this node to the output
			// node. A comment has no inputs and passes.
			const int m = get_node_input_slot_count(mode, p_type, node->type);
			Vector<String> inputs;
			for (int s = 0; s < m; s++) {
				const Map<int, SourceSlot>::Element *F = node->connections.find(s);
				if (!F) {
					r_cause = "input " + itos(s) + " of node " + itos(node->id) + " has no source";
					return GRAPH_ERROR_MISSING_CONNECTIONS;
				}
				String name = sg_var(F->get().id, F->get().slot);
				if (nodes[F->get().id].type == NODE_INPUT)
					inputs_used.insert(name);
				inputs.push_back(name);
			}
			// Entered under the uniform's name even when the texture is null, so that
			// _update_shader sees the name and clears an earlier default.
			if (node->type == NODE_TEXTURE_INPUT || node->type == NODE_CUBEMAP_INPUT)
				r_defaults[StringName(String(node->param1))] = Ref<Texture>(node->param2);
			_add_node_code(p_type, node, inputs, code, r_defaults);
		}
	}

	// The built-in inputs that were read, declared above everything else:
	// each put in front, so the last name comes first.
	String head;
	bool reads_canvas_colour = false;
	for (Set<String>::Element *E = inputs_used.front(); E; E = E->next()) {
		CHECK_CONTINUE(!inputs_xlate.has(E->get()));
		String lines = inputs_xlate[E->get()];
		const String &v = input_variables[E->get()];
		// Some rows read helper variables that the language does not provide in this graph, so
		// each is declared from a built-in right above the slot variable that uses it. The head
		// stands before the graph's own assignments, so the helpers hold the values from before
		// the output node writes COLOR or UV.
		if (p_type == SHADER_TYPE_VERTEX && mode == MODE_MATERIAL) {
			if (v == "SRC_COLOR")
				lines = "vec3 SRC_COLOR=COLOR.rgb;\n" + lines;
			else if (v == "SRC_ALPHA")
				lines = "float SRC_ALPHA=COLOR.a;\n" + lines;
			else if (v == "SRC_UV")
				lines = "vec3 SRC_UV=vec3(UV,0);\n" + lines;
			else if (v == "SRC_UV2")
				lines = "vec3 SRC_UV2=vec3(UV2,0);\n" + lines;
		} else if (p_type == SHADER_TYPE_VERTEX && mode == MODE_CANVAS_ITEM) {
			// The canvas colour rows read parts of SRC_COLOR, its ".rgb" and its ".a". With both
			// in use a declaration for each would appear twice, so only a flag is set and one vec4
			// is declared after the loop.
			if (v == "SRC_COLOR")
				lines = "vec3 SRC_COLOR=COLOR.rgb;\n" + lines;
			else if (v == "SRC_UV")
				lines = "vec3 SRC_UV=vec3(UV,0);\n" + lines;
			else if (v.begins_with("SRC_COLOR."))
				reads_canvas_colour = true;
		} else if (p_type == SHADER_TYPE_FRAGMENT && mode == MODE_MATERIAL) {
			// Copies NORMAL before the output node can assign it, so readers of this input get the
			// incoming normal.
			if (v == "IN_NORMAL")
				lines = "vec3 IN_NORMAL=NORMAL;\n" + lines;
		}
		head = lines + head;
	}
	// The canvas-item vertex shader has no SRC_COLOR of its own: its colour
	// and alpha inputs read the vertex colour.
	if (reads_canvas_colour)
		head = "vec4 SRC_COLOR=COLOR;\n" + head;
	r_code = head + code;
	return GRAPH_OK;
}

// Reached through the deferred call or directly from _set_data. All three graphs are generated
// even after a failure, so each has its current error. One map collects the default textures of
// all of them.
void ShaderGraph::_update_shader() {
	static const char *const type_names[SHADER_TYPE_MAX] = { "vertex", "fragment", "light" };
	String code[SHADER_TYPE_MAX];
	DefaultTextures defaults;
	bool all_ok = true;
	for (int t = 0; t < SHADER_TYPE_MAX; t++) {
		String cause;
		shader[t].error = _generate(ShaderType(t), code[t], defaults, cause);
		if (shader[t].error == GRAPH_OK) {
			// Forgotten on success, so the same cause is printed again if it comes back later.
			shader[t].reported = String();
			continue;
		}
		all_ok = false;
		// An unchanged cause is not printed a second time, which keeps a half-built graph from
		// repeating its message with each edit.
		if (cause != shader[t].reported) {
			shader[t].reported = cause;
			const String text = String("Shader graph: the ") + type_names[t] + " graph cannot be generated: " + cause + "; the shader keeps its previous code.";
			_err_print_error("_update_shader", __FILE__, __LINE__, text.utf8().get_data());
		}
	}
	// Cleared ahead of the early returns and before signals go out, so an edit made by a listener
	// can ask for a new update.
	update_pending = false;
	// The defaults change only together with the code they belong to.
	if (!all_ok) {
		return;
	}
	// True for the first successful run, which is therefore handed over even if all three texts
	// are empty.
	bool changed = !code_handed;
	// The names are copied to a list first, because clearing a default erases it from the map that
	// is being compared.
	List<StringName> old;
	get_default_texture_param_list(&old);
	for (List<StringName>::Element *E = old.front(); E; E = E->next()) {
		if (!defaults.has(E->get())) {
			set_default_texture_param(E->get(), Ref<Texture>());
			changed = true;
		}
	}
	for (DefaultTextures::Element *E = defaults.front(); E; E = E->next()) {
		// A missing default reads as null, so a texture uniform without a texture does not count
		// as a change, while replacing a texture by null does. Ramps and curves are baked into a
		// new texture object in each run.
		if (get_default_texture_param(E->key()) != E->get()) {
			set_default_texture_param(E->key(), E->get());
			changed = true;
		}
	}
	for (int t = 0; t < SHADER_TYPE_MAX; t++) {
		changed = changed || code[t] != handed_code[t];
		// Stored for each graph even if a difference was found earlier, so handed_code matches the
		// code passed on below.
		handed_code[t] = code[t];
	}
	code_handed = true;
	if (!changed) {
		return;
	}
	// The default textures are in place by now. set_code emits "changed", and "updated" follows
	// it.
	set_code(code[0], code[1], code[2], 0, 0);
	emit_signal("updated");
}

//-----------------------------------------------------------------------------
// [SECTION] stored form
//-----------------------------------------------------------------------------

Dictionary ShaderGraph::_get_data() const {
	// One flat array per graph with six entries for each node: id, kind, position, param1, param2
	// and connections. _set_data reads the same layout. Kinds are stored as numbers, so reordering
	// NodeType would change the meaning of saved graphs.
	Array shaders;
	for (int t = 0; t < SHADER_TYPE_MAX; t++) {
		const Map<int, Node> &nodes = shader[t].node_map;
		Array data;
		data.resize(nodes.size() * 6);
		int idx = 0;
		for (const Map<int, Node>::Element *E = nodes.front(); E; E = E->next()) {
			const Node &n = E->get();
			data[idx + 0] = n.id;
			data[idx + 1] = int(n.type);
			data[idx + 2] = n.pos;
			data[idx + 3] = n.param1;
			data[idx + 4] = n.param2;
			// Three entries for each connection: the node's own input slot, the source id and the
			// source slot. Two connections give an array of six.
			Array conns;
			conns.resize(n.connections.size() * 3);
			int cidx = 0;
			for (const Map<int, SourceSlot>::Element *F = n.connections.front(); F; F = F->next()) {
				conns[cidx + 0] = F->key();
				conns[cidx + 1] = F->get().id;
				conns[cidx + 2] = F->get().slot;
				cidx += 3;
			}
			data[idx + 5] = conns;
			idx += 6;
		}
		shaders.push_back(data);
	}
	Dictionary d;
	d["shaders"] = shaders;
	return d;
}

void ShaderGraph::_set_data(const Dictionary &p_data) {
	const Dictionary &d = p_data;
	CHECK_COND(!d.has("shaders"));
	Array sh = d["shaders"];
	// One array for each graph, in the order vertex, fragment, light.
	CHECK_COND(sh.size()!=3);

	// The three graphs are read into new maps and replace the old ones only
	// when all of them read cleanly.
	Map<int, Node> graphs[SHADER_TYPE_MAX];
	for (int t = 0; t < SHADER_TYPE_MAX; t++) {
		Array data = sh[t];
		// Twelve entries are two nodes; thirteen are refused, since the fields of a node could not
		// be told apart.
		CHECK_COND((data.size()%6)!=0);
		for (int i = 0; i < data.size(); i += 6) {
			Node n;
			n.id = data[i + 0];
			// Ids go into variable names: a negative one is no identifier.
			CHECK_COND(n.id<0);
			// Tested as an int before the cast, so a number outside the enum does not become a
			// NodeType.
			const int type = data[i + 1];
			CHECK_COND(type<0 || type>=NODE_TYPE_MAX);
			n.type = NodeType(type);
			n.pos = data[i + 2];
			n.param1 = data[i + 3];
			n.param2 = data[i + 4];
			Array conns = data[i + 5];
			CHECK_COND((conns.size()%3)!=0);
			for (int j = 0; j < conns.size(); j += 3) {
				SourceSlot ss;
				ss.id = conns[j + 1];
				ss.slot = conns[j + 2];
				// Slots and source ids are taken as they stand; the regeneration at the end checks
				// them and reports faults. A slot listed twice keeps its last source.
				n.connections[int(conns[j + 0])] = ss;
			}
			graphs[t][n.id] = n;
		}
	}
	for (int t = 0; t < SHADER_TYPE_MAX; t++)
		shader[t].node_map = graphs[t];
	// The regeneration runs within the load instead of deferred, so valid data have their code in
	// place on return. _update_shader clears the flag again.
	update_pending = true;
	_update_shader();
}

//-----------------------------------------------------------------------------
// [SECTION] script interface
//-----------------------------------------------------------------------------

void ShaderGraph::register_custom_data_to_otdb() {
	ObjectTypeDB::add_resource_base_extension("sgp", get_type_static());
}

void ShaderGraph::_bind_methods() {
	// Needed by _request_update, whose deferred call finds the method under this name.
	ObjectTypeDB::bind_method(_MD("_update_shader"), &ShaderGraph::_update_shader);

	ObjectTypeDB::bind_method(_MD("node_add", "shader_type", "node_type", "id"), &ShaderGraph::node_add);
	ObjectTypeDB::bind_method(_MD("node_remove", "shader_type", "id"), &ShaderGraph::node_remove);
	ObjectTypeDB::bind_method(_MD("node_set_pos", "shader_type", "id", "pos"), &ShaderGraph::node_set_pos);
	ObjectTypeDB::bind_method(_MD("node_get_pos", "shader_type", "id"), &ShaderGraph::node_get_pos);
	ObjectTypeDB::bind_method(_MD("node_get_type", "shader_type", "id"), &ShaderGraph::node_get_type);
	// The script name leads to the helper that returns an Array, not to the method of the same
	// name that fills a List. get_node_connections is bound in the same way.
	ObjectTypeDB::bind_method(_MD("get_node_list", "shader_type"), &ShaderGraph::_get_node_list);

	ObjectTypeDB::bind_method(_MD("scalar_const_node_set_value", "shader_type", "id", "value"), &ShaderGraph::scalar_const_node_set_value);
	ObjectTypeDB::bind_method(_MD("scalar_const_node_get_value", "shader_type", "id"), &ShaderGraph::scalar_const_node_get_value);
	ObjectTypeDB::bind_method(_MD("vec_const_node_set_value", "shader_type", "id", "value"), &ShaderGraph::vec_const_node_set_value);
	ObjectTypeDB::bind_method(_MD("vec_const_node_get_value", "shader_type", "id"), &ShaderGraph::vec_const_node_get_value);
	ObjectTypeDB::bind_method(_MD("rgb_const_node_set_value", "shader_type", "id", "value"), &ShaderGraph::rgb_const_node_set_value);
	ObjectTypeDB::bind_method(_MD("rgb_const_node_get_value", "shader_type", "id"), &ShaderGraph::rgb_const_node_get_value);
	ObjectTypeDB::bind_method(_MD("xform_const_node_set_value", "shader_type", "id", "value"), &ShaderGraph::xform_const_node_set_value);
	ObjectTypeDB::bind_method(_MD("xform_const_node_get_value", "shader_type", "id"), &ShaderGraph::xform_const_node_get_value);

	ObjectTypeDB::bind_method(_MD("texture_node_set_filter_size", "shader_type", "id", "filter_size"), &ShaderGraph::texture_node_set_filter_size);
	ObjectTypeDB::bind_method(_MD("texture_node_get_filter_size", "shader_type", "id"), &ShaderGraph::texture_node_get_filter_size);
	ObjectTypeDB::bind_method(_MD("texture_node_set_filter_strength", "shader_type", "id", "filter_strength"), &ShaderGraph::texture_node_set_filter_strength);
	ObjectTypeDB::bind_method(_MD("texture_node_get_filter_strength", "shader_type", "id"), &ShaderGraph::texture_node_get_filter_strength);

	ObjectTypeDB::bind_method(_MD("scalar_op_node_set_op", "shader_type", "id", "op"), &ShaderGraph::scalar_op_node_set_op);
	ObjectTypeDB::bind_method(_MD("scalar_op_node_get_op", "shader_type", "id"), &ShaderGraph::scalar_op_node_get_op);
	ObjectTypeDB::bind_method(_MD("vec_op_node_set_op", "shader_type", "id", "op"), &ShaderGraph::vec_op_node_set_op);
	ObjectTypeDB::bind_method(_MD("vec_op_node_get_op", "shader_type", "id"), &ShaderGraph::vec_op_node_get_op);
	ObjectTypeDB::bind_method(_MD("vec_scalar_op_node_set_op", "shader_type", "id", "op"), &ShaderGraph::vec_scalar_op_node_set_op);
	ObjectTypeDB::bind_method(_MD("vec_scalar_op_node_get_op", "shader_type", "id"), &ShaderGraph::vec_scalar_op_node_get_op);
	ObjectTypeDB::bind_method(_MD("rgb_op_node_set_op", "shader_type", "id", "op"), &ShaderGraph::rgb_op_node_set_op);
	ObjectTypeDB::bind_method(_MD("rgb_op_node_get_op", "shader_type", "id"), &ShaderGraph::rgb_op_node_get_op);
	ObjectTypeDB::bind_method(_MD("xform_vec_mult_node_set_no_translation", "shader_type", "id", "disable"), &ShaderGraph::xform_vec_mult_node_set_no_translation);
	ObjectTypeDB::bind_method(_MD("xform_vec_mult_node_get_no_translation", "shader_type", "id"), &ShaderGraph::xform_vec_mult_node_get_no_translation);

	ObjectTypeDB::bind_method(_MD("scalar_func_node_set_function", "shader_type", "id", "func"), &ShaderGraph::scalar_func_node_set_function);
	ObjectTypeDB::bind_method(_MD("scalar_func_node_get_function", "shader_type", "id"), &ShaderGraph::scalar_func_node_get_function);
	ObjectTypeDB::bind_method(_MD("vec_func_node_set_function", "shader_type", "id", "func"), &ShaderGraph::vec_func_node_set_function);
	ObjectTypeDB::bind_method(_MD("vec_func_node_get_function", "shader_type", "id"), &ShaderGraph::vec_func_node_get_function);

	ObjectTypeDB::bind_method(_MD("input_node_set_name", "shader_type", "id", "name"), &ShaderGraph::input_node_set_name);
	ObjectTypeDB::bind_method(_MD("input_node_get_name", "shader_type", "id"), &ShaderGraph::input_node_get_name);
	ObjectTypeDB::bind_method(_MD("scalar_input_node_set_value", "shader_type", "id", "value"), &ShaderGraph::scalar_input_node_set_value);
	ObjectTypeDB::bind_method(_MD("scalar_input_node_get_value", "shader_type", "id"), &ShaderGraph::scalar_input_node_get_value);
	ObjectTypeDB::bind_method(_MD("vec_input_node_set_value", "shader_type", "id", "value"), &ShaderGraph::vec_input_node_set_value);
	ObjectTypeDB::bind_method(_MD("vec_input_node_get_value", "shader_type", "id"), &ShaderGraph::vec_input_node_get_value);
	ObjectTypeDB::bind_method(_MD("rgb_input_node_set_value", "shader_type", "id", "value"), &ShaderGraph::rgb_input_node_set_value);
	ObjectTypeDB::bind_method(_MD("rgb_input_node_get_value", "shader_type", "id"), &ShaderGraph::rgb_input_node_get_value);
	ObjectTypeDB::bind_method(_MD("xform_input_node_set_value", "shader_type", "id", "value"), &ShaderGraph::xform_input_node_set_value);
	ObjectTypeDB::bind_method(_MD("xform_input_node_get_value", "shader_type", "id"), &ShaderGraph::xform_input_node_get_value);
	ObjectTypeDB::bind_method(_MD("texture_input_node_set_value", "shader_type", "id", "value:Texture"), &ShaderGraph::texture_input_node_set_value);
	ObjectTypeDB::bind_method(_MD("texture_input_node_get_value:Texture", "shader_type", "id"), &ShaderGraph::texture_input_node_get_value);
	ObjectTypeDB::bind_method(_MD("cubemap_input_node_set_value", "shader_type", "id", "value:CubeMap"), &ShaderGraph::cubemap_input_node_set_value);
	ObjectTypeDB::bind_method(_MD("cubemap_input_node_get_value:CubeMap", "shader_type", "id"), &ShaderGraph::cubemap_input_node_get_value);
	ObjectTypeDB::bind_method(_MD("comment_node_set_text", "shader_type", "id", "text"), &ShaderGraph::comment_node_set_text);
	ObjectTypeDB::bind_method(_MD("comment_node_get_text", "shader_type", "id"), &ShaderGraph::comment_node_get_text);
	ObjectTypeDB::bind_method(_MD("color_ramp_node_set_ramp", "shader_type", "id", "colors", "offsets"), &ShaderGraph::color_ramp_node_set_ramp);
	ObjectTypeDB::bind_method(_MD("color_ramp_node_get_colors", "shader_type", "id"), &ShaderGraph::color_ramp_node_get_colors);
	ObjectTypeDB::bind_method(_MD("color_ramp_node_get_offsets", "shader_type", "id"), &ShaderGraph::color_ramp_node_get_offsets);
	ObjectTypeDB::bind_method(_MD("curve_map_node_set_points", "shader_type", "id", "points"), &ShaderGraph::curve_map_node_set_points);
	ObjectTypeDB::bind_method(_MD("curve_map_node_get_points", "shader_type", "id"), &ShaderGraph::curve_map_node_get_points);

	ObjectTypeDB::bind_method(_MD("connect_node:Error", "shader_type", "src_id", "src_slot", "dst_id", "dst_slot"), &ShaderGraph::connect_node);
	ObjectTypeDB::bind_method(_MD("is_node_connected", "shader_type", "src_id", "src_slot", "dst_id", "dst_slot"), &ShaderGraph::is_node_connected);
	ObjectTypeDB::bind_method(_MD("disconnect_node", "shader_type", "src_id", "src_slot", "dst_id", "dst_slot"), &ShaderGraph::disconnect_node);
	ObjectTypeDB::bind_method(_MD("get_node_connections", "shader_type"), &ShaderGraph::_get_connections);
	ObjectTypeDB::bind_method(_MD("clear", "shader_type"), &ShaderGraph::clear);
	ObjectTypeDB::bind_method(_MD("node_set_state", "shader_type", "id", "state"), &ShaderGraph::node_set_state);
	ObjectTypeDB::bind_method(_MD("node_get_state:var", "shader_type", "id"), &ShaderGraph::node_get_state);
	ObjectTypeDB::bind_method(_MD("_set_data"), &ShaderGraph::_set_data);
	ObjectTypeDB::bind_method(_MD("_get_data"), &ShaderGraph::_get_data);

	// The graphs are stored as a single dictionary. Setting the property replaces all three graphs
	// and regenerates the code.
	ObjectTypeDB::add_property(get_type_static(), PropertyInfo(Variant::DICTIONARY, "_data", PROPERTY_HINT_NONE, "", PROPERTY_USAGE_STORAGE | PROPERTY_USAGE_NETWORK), "_set_data", "_get_data");

	// Node kinds, in the registered order (the two transform conversions
	// swapped against their values).
	static const char *const node_names[] = {
		"NODE_INPUT", "NODE_SCALAR_CONST", "NODE_VEC_CONST", "NODE_RGB_CONST", "NODE_XFORM_CONST", "NODE_TIME",
		"NODE_SCREEN_TEX", "NODE_SCALAR_OP", "NODE_VEC_OP", "NODE_VEC_SCALAR_OP", "NODE_RGB_OP", "NODE_XFORM_MULT",
		"NODE_XFORM_VEC_MULT", "NODE_XFORM_VEC_INV_MULT", "NODE_SCALAR_FUNC", "NODE_VEC_FUNC", "NODE_VEC_LEN",
		"NODE_DOT_PROD", "NODE_VEC_TO_SCALAR", "NODE_SCALAR_TO_VEC", "NODE_XFORM_TO_VEC", "NODE_VEC_TO_XFORM",
		"NODE_SCALAR_INTERP", "NODE_VEC_INTERP", "NODE_COLOR_RAMP", "NODE_CURVE_MAP", "NODE_SCALAR_INPUT",
		"NODE_VEC_INPUT", "NODE_RGB_INPUT", "NODE_XFORM_INPUT", "NODE_TEXTURE_INPUT", "NODE_CUBEMAP_INPUT",
		"NODE_DEFAULT_TEXTURE", "NODE_OUTPUT", "NODE_COMMENT", "NODE_TYPE_MAX"
	};
	// Guards only the number of names. Their order must be kept in step with NodeType by hand,
	// because a name's index is taken as its value.
	static_assert(sizeof(node_names) / sizeof(node_names[0]) == NODE_TYPE_MAX + 1, "one name per node kind");
	for (int i = 0; i <= NODE_TYPE_MAX; i++) {
		// Only the moment of registration is exchanged for these two. Name and value are taken
		// from the same index v, so each name keeps its own value.
		int v = i == NODE_XFORM_TO_VEC ? NODE_VEC_TO_XFORM : i == NODE_VEC_TO_XFORM ? NODE_XFORM_TO_VEC
		                                                                          : i;
		ObjectTypeDB::bind_integer_constant(get_type_static(), node_names[v], v);
	}

	BIND_CONSTANT(SLOT_TYPE_SCALAR);
	BIND_CONSTANT(SLOT_TYPE_VEC);
	BIND_CONSTANT(SLOT_TYPE_XFORM);
	BIND_CONSTANT(SLOT_TYPE_TEXTURE);
	BIND_CONSTANT(SLOT_MAX);
	BIND_CONSTANT(SHADER_TYPE_VERTEX);
	BIND_CONSTANT(SHADER_TYPE_FRAGMENT);
	BIND_CONSTANT(SHADER_TYPE_LIGHT);
	BIND_CONSTANT(SHADER_TYPE_MAX);
	BIND_CONSTANT(SLOT_IN);
	BIND_CONSTANT(SLOT_OUT);
	BIND_CONSTANT(GRAPH_OK);
	BIND_CONSTANT(GRAPH_ERROR_CYCLIC);
	BIND_CONSTANT(GRAPH_ERROR_MISSING_CONNECTIONS);

	// The operator constants are row numbers of the operator tables, which is the number the bound
	// set_op methods take and a node stores.
	BIND_CONSTANT(SCALAR_OP_ADD);
	BIND_CONSTANT(SCALAR_OP_SUB);
	BIND_CONSTANT(SCALAR_OP_MUL);
	BIND_CONSTANT(SCALAR_OP_DIV);
	BIND_CONSTANT(SCALAR_OP_MOD);
	BIND_CONSTANT(SCALAR_OP_POW);
	BIND_CONSTANT(SCALAR_OP_MAX);
	BIND_CONSTANT(SCALAR_OP_MIN);
	BIND_CONSTANT(SCALAR_OP_ATAN2);
	BIND_CONSTANT(SCALAR_MAX_OP);

	BIND_CONSTANT(VEC_OP_ADD);
	BIND_CONSTANT(VEC_OP_SUB);
	BIND_CONSTANT(VEC_OP_MUL);
	BIND_CONSTANT(VEC_OP_DIV);
	BIND_CONSTANT(VEC_OP_MOD);
	BIND_CONSTANT(VEC_OP_POW);
	BIND_CONSTANT(VEC_OP_MAX);
	BIND_CONSTANT(VEC_OP_MIN);
	BIND_CONSTANT(VEC_OP_CROSS);
	BIND_CONSTANT(VEC_MAX_OP);

	BIND_CONSTANT(VEC_SCALAR_OP_MUL);
	BIND_CONSTANT(VEC_SCALAR_OP_DIV);
	BIND_CONSTANT(VEC_SCALAR_OP_POW);
	BIND_CONSTANT(VEC_SCALAR_MAX_OP);

	BIND_CONSTANT(RGB_OP_SCREEN);
	BIND_CONSTANT(RGB_OP_DIFFERENCE);
	BIND_CONSTANT(RGB_OP_DARKEN);
	BIND_CONSTANT(RGB_OP_LIGHTEN);
	BIND_CONSTANT(RGB_OP_OVERLAY);
	BIND_CONSTANT(RGB_OP_DODGE);
	BIND_CONSTANT(RGB_OP_BURN);
	BIND_CONSTANT(RGB_OP_SOFT_LIGHT);
	BIND_CONSTANT(RGB_OP_HARD_LIGHT);
	BIND_CONSTANT(RGB_MAX_OP);

	// The function constants are likewise the indices of the function templates.
	BIND_CONSTANT(SCALAR_FUNC_SIN);
	BIND_CONSTANT(SCALAR_FUNC_COS);
	BIND_CONSTANT(SCALAR_FUNC_TAN);
	BIND_CONSTANT(SCALAR_FUNC_ASIN);
	BIND_CONSTANT(SCALAR_FUNC_ACOS);
	BIND_CONSTANT(SCALAR_FUNC_ATAN);
	BIND_CONSTANT(SCALAR_FUNC_SINH);
	BIND_CONSTANT(SCALAR_FUNC_COSH);
	BIND_CONSTANT(SCALAR_FUNC_TANH);
	BIND_CONSTANT(SCALAR_FUNC_LOG);
	BIND_CONSTANT(SCALAR_FUNC_EXP);
	BIND_CONSTANT(SCALAR_FUNC_SQRT);
	BIND_CONSTANT(SCALAR_FUNC_ABS);
	BIND_CONSTANT(SCALAR_FUNC_SIGN);
	BIND_CONSTANT(SCALAR_FUNC_FLOOR);
	BIND_CONSTANT(SCALAR_FUNC_ROUND);
	BIND_CONSTANT(SCALAR_FUNC_CEIL);
	BIND_CONSTANT(SCALAR_FUNC_FRAC);
	BIND_CONSTANT(SCALAR_FUNC_SATURATE);
	BIND_CONSTANT(SCALAR_FUNC_NEGATE);
	BIND_CONSTANT(SCALAR_MAX_FUNC);

	BIND_CONSTANT(VEC_FUNC_NORMALIZE);
	BIND_CONSTANT(VEC_FUNC_SATURATE);
	BIND_CONSTANT(VEC_FUNC_NEGATE);
	BIND_CONSTANT(VEC_FUNC_RECIPROCAL);
	BIND_CONSTANT(VEC_FUNC_RGB2HSV);
	BIND_CONSTANT(VEC_FUNC_HSV2RGB);
	BIND_CONSTANT(VEC_MAX_FUNC);

	// Emitted by _update_shader only after new code or defaults were handed over, so a
	// regeneration that finds no difference stays silent.
	ObjectTypeDB::add_signal(get_type_static(), MethodInfo("updated"));
}
