#pragma once

// ShaderGraph: a shader whose code is generated from three node graphs, one
// per shader type (vertex, fragment, light).
//
// Shape of the data. Each graph is a Map from node id to Node, ascending id.
// Node 0 is the graph's output node; a graph holds at most one input node.
// A node's `connections` maps an input slot to the (id, output slot) that
// feeds it, so an input has at most one source and an output any number of
// readers. Sources are named by id: removing a node drops every entry that
// reads it. The slots of a kind come from two tables: node_slot_info for the
// ordinary kinds and inout_param_info (by mode and shader type) for the input
// node, whose outputs are the shader's built-in inputs, and the output node,
// whose inputs are the built-in outputs.
//
// Output slot k of node N is the shading-language variable "nd<N>sl<k>". Every
// edit queues one deferred regeneration ("_update_shader"); loading runs it at
// once. A regeneration rebuilds all three texts from nothing, and hands them
// and the baked ramp and curve textures to the shader only when all three
// graphs came out without error: a broken graph never costs the shader the
// code or the default textures it had. A graph that cannot be generated is
// reported with its cause, once until the cause changes or the graph is
// mended; "updated" is emitted when the shader's code or default textures
// changed.
//
// Graph errors. GRAPH_ERROR_CYCLIC: some node reads itself, directly or not.
// GRAPH_ERROR_MISSING_CONNECTIONS: the graph cannot be written as valid code:
// an input without a source, a source that does not exist or whose slot or
// type does not fit, an operator or function out of range, a number that is
// not finite, or a uniform name that is no free identifier of the shader.
//
// Saved form: the one stored property "_data", a Dictionary whose "shaders"
// entry holds three arrays of six values per node (id, type, pos, param1,
// param2, connections as slot/source id/source slot triples). Loading checks
// the whole dictionary before it replaces any graph.

#include "core/map.h"
#include "core/math/transform.h"
#include "scene/resources/shader.h"
#include "scene/resources/texture.h"

// Every enumeration has a fixed int base: scripts and stored data hand over
// any integer, and the checks compare it against the ranges.
class ShaderGraph : public Shader {
	OV_CLASS(ShaderGraph, Shader);

public:
	enum ShaderType : int {
		SHADER_TYPE_VERTEX,
		SHADER_TYPE_FRAGMENT,
		SHADER_TYPE_LIGHT,
		SHADER_TYPE_MAX,
	};

	enum NodeType : int {
		NODE_INPUT, // the shader's built-in inputs, on its output slots
		NODE_SCALAR_CONST,
		NODE_VEC_CONST,
		NODE_RGB_CONST,
		NODE_XFORM_CONST,
		NODE_TIME,
		NODE_SCREEN_TEX,
		NODE_SCALAR_OP,
		NODE_VEC_OP,
		NODE_VEC_SCALAR_OP,
		NODE_RGB_OP,
		NODE_XFORM_MULT,
		NODE_XFORM_VEC_MULT,
		NODE_XFORM_VEC_INV_MULT,
		NODE_SCALAR_FUNC,
		NODE_VEC_FUNC,
		NODE_VEC_LEN,
		NODE_DOT_PROD,
		NODE_VEC_TO_SCALAR,
		NODE_SCALAR_TO_VEC,
		NODE_XFORM_TO_VEC,
		NODE_VEC_TO_XFORM,
		NODE_SCALAR_INTERP,
		NODE_VEC_INTERP,
		NODE_COLOR_RAMP,
		NODE_CURVE_MAP,
		NODE_SCALAR_INPUT,
		NODE_VEC_INPUT,
		NODE_RGB_INPUT,
		NODE_XFORM_INPUT,
		NODE_TEXTURE_INPUT,
		NODE_CUBEMAP_INPUT,
		NODE_DEFAULT_TEXTURE,
		NODE_OUTPUT, // the shader's built-in outputs, on its input slots
		NODE_COMMENT,
		NODE_TYPE_MAX,
	};

	enum SlotType : int {
		SLOT_TYPE_SCALAR,
		SLOT_TYPE_VEC,
		SLOT_TYPE_XFORM,
		SLOT_TYPE_TEXTURE,
		SLOT_MAX, // end of a slot list; the failure result of slot-type queries
	};

	enum SlotDir : int {
		SLOT_IN,
		SLOT_OUT,
	};

	enum GraphError : int {
		GRAPH_OK,
		GRAPH_ERROR_CYCLIC,
		GRAPH_ERROR_MISSING_CONNECTIONS,
	};

	enum ScalarOp : int {
		SCALAR_OP_ADD,
		SCALAR_OP_SUB,
		SCALAR_OP_MUL,
		SCALAR_OP_DIV,
		SCALAR_OP_MOD,
		SCALAR_OP_POW,
		SCALAR_OP_MAX,
		SCALAR_OP_MIN,
		SCALAR_OP_ATAN2,
		SCALAR_MAX_OP,
	};

	enum VecOp : int {
		VEC_OP_ADD,
		VEC_OP_SUB,
		VEC_OP_MUL,
		VEC_OP_DIV,
		VEC_OP_MOD,
		VEC_OP_POW,
		VEC_OP_MAX,
		VEC_OP_MIN,
		VEC_OP_CROSS,
		VEC_MAX_OP,
	};

	enum VecScalarOp : int {
		VEC_SCALAR_OP_MUL,
		VEC_SCALAR_OP_DIV,
		VEC_SCALAR_OP_POW,
		VEC_SCALAR_MAX_OP,
	};

	enum RGBOp : int {
		RGB_OP_SCREEN,
		RGB_OP_DIFFERENCE,
		RGB_OP_DARKEN,
		RGB_OP_LIGHTEN,
		RGB_OP_OVERLAY,
		RGB_OP_DODGE,
		RGB_OP_BURN,
		RGB_OP_SOFT_LIGHT,
		RGB_OP_HARD_LIGHT,
		RGB_MAX_OP,
	};

	enum ScalarFunc : int {
		SCALAR_FUNC_SIN,
		SCALAR_FUNC_COS,
		SCALAR_FUNC_TAN,
		SCALAR_FUNC_ASIN,
		SCALAR_FUNC_ACOS,
		SCALAR_FUNC_ATAN,
		SCALAR_FUNC_SINH,
		SCALAR_FUNC_COSH,
		SCALAR_FUNC_TANH,
		SCALAR_FUNC_LOG,
		SCALAR_FUNC_EXP,
		SCALAR_FUNC_SQRT,
		SCALAR_FUNC_ABS,
		SCALAR_FUNC_SIGN,
		SCALAR_FUNC_FLOOR,
		SCALAR_FUNC_ROUND,
		SCALAR_FUNC_CEIL,
		SCALAR_FUNC_FRAC,
		SCALAR_FUNC_SATURATE,
		SCALAR_FUNC_NEGATE,
		SCALAR_MAX_FUNC,
	};

	enum VecFunc : int {
		VEC_FUNC_NORMALIZE,
		VEC_FUNC_SATURATE,
		VEC_FUNC_NEGATE,
		VEC_FUNC_RECIPROCAL,
		VEC_FUNC_RGB2HSV,
		VEC_FUNC_HSV2RGB,
		VEC_MAX_FUNC,
	};

	struct SourceSlot {
		int id = 0;
		int slot = 0;
	};

	struct Node {
		Vector2 pos;
		NodeType type = NODE_TYPE_MAX;
		Variant param1;
		Variant param2;
		int id = 0;
		int sort_position = 0; // scratch of the regeneration; never saved
		Map<int, SourceSlot> connections; // input slot -> source
	};

	struct Connection {
		int src_id;
		int src_slot;
		int dst_id;
		int dst_slot;
	};

	struct SlotInfo {
		String name;
		SlotType type;
		SlotDir dir;
	};

	// Slots of one ordinary kind: each list ends at its first SLOT_MAX or
	// after three entries.
	struct NodeSlotInfo {
		NodeType type;
		SlotType ins[3];
		SlotType outs[3];
	};

	// One built-in input or output of a shader mode and type. `variable` is
	// the shading-language text it stands for; `postfix` is appended to the
	// source variable when an output is assigned.
	struct InOutParamInfo {
		Mode shader_mode;
		ShaderType shader_type;
		const char *name;
		const char *variable;
		const char *postfix;
		SlotType slot_type;
		SlotDir dir;
	};

	static const NodeSlotInfo node_slot_info[];
	static const InOutParamInfo inout_param_info[];

private:
	struct Graph {
		Map<int, Node> node_map;
		GraphError error = GRAPH_OK; // of the last regeneration
		String reported;             // the cause last reported for `error`; empty while OK
	} shader[SHADER_TYPE_MAX];

	bool update_pending = false;
	// The three texts last handed to the shader, so that "updated" marks a
	// change of the shader, not every regeneration.
	String handed_code[SHADER_TYPE_MAX];
	bool code_handed = false;

	typedef Map<StringName, Ref<Texture>> DefaultTextures;

	String _find_unique_name(const String &p_base) const;
	void _request_update();
	// Both give the cause of an error in r_cause, naming the node.
	GraphError _generate(ShaderType p_type, String &r_code, DefaultTextures &r_defaults, String &r_cause);
	GraphError _check_graph(ShaderType p_type, String &r_cause) const;

	Array _get_node_list(ShaderType p_type) const;
	Array _get_connections(ShaderType p_type) const;

protected:
	static void _bind_methods();

public:
	// Appends the code of one node to p_code. p_inputs holds the variable
	// that feeds each input slot, in slot order. Ramp and curve nodes bake
	// their textures into r_defaults under their uniform's name.
	void _add_node_code(ShaderType p_type, Node *p_node, const Vector<String> &p_inputs, String &p_code, DefaultTextures &r_defaults);
	// Traces the Catmull-Rom segment from p_b to p_c (p_a and p_d are its
	// outer neighbours) into a table of 256 heights.
	static void _plot_curve(const Vector2 &p_a, const Vector2 &p_b, const Vector2 &p_c, const Vector2 &p_d, uint8_t *p_heights, bool *p_useds);

	void _update_shader();
	void _set_data(const Dictionary &p_data);
	Dictionary _get_data() const;

	// Slot queries (no range checks on the arguments).
	static int get_node_input_slot_count(Mode p_mode, ShaderType p_shader_type, NodeType p_type);
	static int get_node_output_slot_count(Mode p_mode, ShaderType p_shader_type, NodeType p_type);
	static SlotType get_node_input_slot_type(Mode p_mode, ShaderType p_shader_type, NodeType p_type, int p_idx);
	static SlotType get_node_output_slot_type(Mode p_mode, ShaderType p_shader_type, NodeType p_type, int p_idx);
	static void get_input_output_node_slot_info(Mode p_mode, ShaderType p_type, List<SlotInfo> *r_slots);

	// Graph queries.
	NodeType node_get_type(ShaderType p_type, int p_id) const;
	Vector2 node_get_pos(ShaderType p_type, int p_id) const;
	void get_node_list(ShaderType p_type, List<int> *p_node_list) const;
	void get_node_connections(ShaderType p_type, List<Connection> *p_connections) const;
	bool is_node_connected(ShaderType p_type, int p_src_id, int p_src_slot, int p_dst_id, int p_dst_slot) const;
	GraphError get_graph_error(ShaderType p_type) const;
	Variant node_get_state(ShaderType p_type, int p_id) const;

	// Editing.
	void node_add(ShaderType p_type, NodeType p_node_type, int p_id);
	void node_remove(ShaderType p_type, int p_id);
	void node_set_pos(ShaderType p_type, int p_id, const Vector2 &p_pos);
	Error connect_node(ShaderType p_type, int p_src_id, int p_src_slot, int p_dst_id, int p_dst_slot);
	void disconnect_node(ShaderType p_type, int p_src_id, int p_src_slot, int p_dst_id, int p_dst_slot);
	void clear(ShaderType p_type);
	void node_set_state(ShaderType p_type, int p_id, const Variant &p_state);

	// Per-kind values. The operator and filter-strength members take the id
	// as a real number, truncated toward zero.
	void scalar_const_node_set_value(ShaderType p_type, int p_id, float p_value);
	float scalar_const_node_get_value(ShaderType p_type, int p_id) const;
	void vec_const_node_set_value(ShaderType p_type, int p_id, const Vector3 &p_value);
	Vector3 vec_const_node_get_value(ShaderType p_type, int p_id) const;
	void rgb_const_node_set_value(ShaderType p_type, int p_id, const Color &p_value);
	Color rgb_const_node_get_value(ShaderType p_type, int p_id) const;
	void xform_const_node_set_value(ShaderType p_type, int p_id, const Transform &p_value);
	Transform xform_const_node_get_value(ShaderType p_type, int p_id) const;

	void texture_node_set_filter_size(ShaderType p_type, int p_id, int p_size);
	int texture_node_get_filter_size(ShaderType p_type, int p_id) const;
	void texture_node_set_filter_strength(ShaderType p_type, float p_id, float p_strength);
	float texture_node_get_filter_strength(ShaderType p_type, float p_id) const;

	void scalar_op_node_set_op(ShaderType p_type, float p_id, ScalarOp p_op);
	ScalarOp scalar_op_node_get_op(ShaderType p_type, float p_id) const;
	void vec_op_node_set_op(ShaderType p_type, float p_id, VecOp p_op);
	VecOp vec_op_node_get_op(ShaderType p_type, float p_id) const;
	void vec_scalar_op_node_set_op(ShaderType p_type, float p_id, VecScalarOp p_op);
	VecScalarOp vec_scalar_op_node_get_op(ShaderType p_type, float p_id) const;
	void rgb_op_node_set_op(ShaderType p_type, float p_id, RGBOp p_op);
	RGBOp rgb_op_node_get_op(ShaderType p_type, float p_id) const;

	void xform_vec_mult_node_set_no_translation(ShaderType p_type, int p_id, bool p_no_translation);
	bool xform_vec_mult_node_get_no_translation(ShaderType p_type, int p_id) const;

	void scalar_func_node_set_function(ShaderType p_type, int p_id, ScalarFunc p_func);
	ScalarFunc scalar_func_node_get_function(ShaderType p_type, int p_id) const;
	void vec_func_node_set_function(ShaderType p_type, int p_id, VecFunc p_func);
	VecFunc vec_func_node_get_function(ShaderType p_type, int p_id) const;

	void input_node_set_name(ShaderType p_type, int p_id, const String &p_name);
	String input_node_get_name(ShaderType p_type, int p_id);

	void scalar_input_node_set_value(ShaderType p_type, int p_id, float p_value);
	float scalar_input_node_get_value(ShaderType p_type, int p_id) const;
	void vec_input_node_set_value(ShaderType p_type, int p_id, const Vector3 &p_value);
	Vector3 vec_input_node_get_value(ShaderType p_type, int p_id) const;
	void rgb_input_node_set_value(ShaderType p_type, int p_id, const Color &p_value);
	Color rgb_input_node_get_value(ShaderType p_type, int p_id) const;
	void xform_input_node_set_value(ShaderType p_type, int p_id, const Transform &p_value);
	Transform xform_input_node_get_value(ShaderType p_type, int p_id) const;
	void texture_input_node_set_value(ShaderType p_type, int p_id, const Ref<Texture> &p_texture);
	Ref<Texture> texture_input_node_get_value(ShaderType p_type, int p_id) const;
	void cubemap_input_node_set_value(ShaderType p_type, int p_id, const Ref<CubeMap> &p_cubemap);
	Ref<CubeMap> cubemap_input_node_get_value(ShaderType p_type, int p_id) const;

	void comment_node_set_text(ShaderType p_type, int p_id, const String &p_comment);
	String comment_node_get_text(ShaderType p_type, int p_id) const;

	void color_ramp_node_set_ramp(ShaderType p_type, int p_id, const DVector<Color> &p_colors, const DVector<float> &p_offsets);
	DVector<Color> color_ramp_node_get_colors(ShaderType p_type, int p_id) const;
	DVector<float> color_ramp_node_get_offsets(ShaderType p_type, int p_id) const;

	void curve_map_node_set_points(ShaderType p_type, int p_id, const DVector<Vector2> &p_points);
	DVector<Vector2> curve_map_node_get_points(ShaderType p_type, int p_id) const;

	String get_base_extension() const override { return "sgp"; }
	// Files of both variants are known by the extension this class declares.
	static void register_custom_data_to_otdb();

	explicit ShaderGraph(Mode p_mode);
	~ShaderGraph();
};

// The two creatable graphs: a fixed mode, nothing else of their own.
class MaterialShaderGraph : public ShaderGraph {
	OV_CLASS(MaterialShaderGraph, ShaderGraph);

public:
	MaterialShaderGraph()
	    : ShaderGraph(MODE_MATERIAL) {}
};

class CanvasItemShaderGraph : public ShaderGraph {
	OV_CLASS(CanvasItemShaderGraph, ShaderGraph);

public:
	CanvasItemShaderGraph()
	    : ShaderGraph(MODE_CANVAS_ITEM) {}
};
