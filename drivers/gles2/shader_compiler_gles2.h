#pragma once

// Translation of one shader stage from the engine's shading language into
// GLSL for the GLES2 renderer.
//
// `compile` runs the language front end; its callback walks the typed tree
// once and writes two texts: `code`, the stage's main body (one brace block),
// and `globals`, what must stand at file scope before it, in this order: the
// auxiliary functions the body needs (sinh, cosh, tanh, which GLSL 1.20
// lacks), one declaration per uniform, the user's functions. It also reports,
// in a Flags record, which built-ins and special functions the stage uses,
// so that the shader storage can turn on only the code paths it needs, and
// merges the stage's uniforms into the shader's uniform table.
//
// Naming: every user identifier (uniform, variable, argument, function) is
// written "_" + its name, so it can never meet a GLSL keyword or a name of
// the renderer's programs. Built-ins and intrinsics go through the name
// tables instead: table A (all stages) and one table per shader type; the
// GLSL names those tables produce ("vertex_interp", "light_vec" ...) are the
// vocabulary the renderer's programs must provide.
//
// The name tables are filled by the constructor and never change; the
// per-compile state is reset by each `compile` and means nothing after it
// returns. One compiler is used by one thread at a time.

#include "core/map.h"
#include "core/string_db.h"
#include "core/ustring.h"
#include "servers/visual/shader_language.h"

class ShaderCompilerGLES2 {
public:
	// Which built-ins, special functions and interpolated values a stage uses.
	struct Flags {
		bool writes_diffuse_alpha = false; // material fragment: DIFFUSE_ALPHA assigned
		bool uses_texscreen = false;
		bool uses_texpos = false;
		bool uses_normalmap = false;
		bool writes_vertex = false; // material vertex: VERTEX assigned
		bool uses_discard = false;
		bool uses_screen_uv = false;
		bool uses_color = false;
		bool uses_uv = false;
		bool uses_uv2 = false;
		bool uses_tangent = false;
		bool uses_var1 = false;
		bool uses_var2 = false;
		bool uses_light = false;
		bool uses_time = false;
		bool uses_normal = false;
		bool uses_texpixel_size = false;
		bool uses_world_vertex = false;
		bool uses_model_space = false; // material vertex: WORLD_MATRIX, MODELVIEW_MATRIX or a SRC_ value read
		bool uses_shadow = false;
	};

	typedef Map<StringName, ShaderLanguage::Uniform> UniformTable;

	ShaderCompilerGLES2();

	// Translates p_code of shader type p_type. On success writes both texts,
	// the flags and (when given) merges the uniforms into r_uniforms with
	// their order raised by the table's former size. On a front-end error
	// prints it and returns it; the texts and the table are left unchanged.
	Error compile(const String &p_code, ShaderLanguage::ShaderType p_type, String &r_code, String &r_globals, Flags &r_flags, UniformTable *r_uniforms);

	// The callback's work on a tree made elsewhere (tests build malformed
	// trees this way): the same per-compile reset, walk and outputs as
	// `compile` after a successful parse.
	Error translate(ShaderLanguage::ProgramNode *p_program, ShaderLanguage::ShaderType p_type, String &r_code, String &r_globals, Flags &r_flags, UniformTable *r_uniforms);

	// The GLSL name of an identifier: table A, else the stage's table, else
	// "_" + the name.
	String replace_string(const StringName &p_name) const;

private:
	// Deepest tree the walk follows; trees from the front end stay well
	// below it (its nesting and expression-height limits), deeper parts of a
	// hand-made tree are reported and written as nothing.
	static constexpr int MAX_WALK_DEPTH = 640;

	Map<StringName, StringName> shared_replacements; // table A
	Map<StringName, StringName> type_replacements[ShaderLanguage::SHADER_POST_PROCESS + 1]; // tables B0 to B5; B6 empty

	// Names whose use raises a flag, compared by identity.
	StringName vname_discard;
	StringName vname_screen_uv;
	StringName vname_diffuse_alpha;
	StringName vname_color;
	StringName vname_uv;
	StringName vname_uv2;
	StringName vname_tangent;
	StringName vname_binormal;
	StringName vname_var1;
	StringName vname_var2;
	StringName vname_vertex;
	StringName vname_light;
	StringName vname_time;
	StringName vname_normalmap;
	StringName vname_normalmap_depth;
	StringName vname_normal;
	StringName vname_texpixel_size;
	StringName vname_world_vertex;
	StringName vname_world_matrix;
	StringName vname_modelview_matrix;
	StringName vname_src_vertex, vname_src_normal, vname_src_tangent, vname_src_binormalf;
	StringName vname_shadow;

	// Per-compile state.
	ShaderLanguage::ShaderType type = ShaderLanguage::SHADER_MATERIAL_VERTEX;
	Flags *flags = nullptr;
	UniformTable *uniforms = nullptr;
	String code;
	String globals;
	// Fields 0 to 6 and 13 to 18 are collected here and reach the caller's
	// record only when the translation succeeds; fields 7 to 12 are raised
	// in the caller's record directly.
	Flags markers;
	bool sinh_used = false;
	bool cosh_used = false;
	bool tanh_used = false;
	int walk_depth = 0;

	void begin(ShaderLanguage::ShaderType p_type, Flags &r_flags, UniformTable *r_uniforms);
	void finish(String &r_code, String &r_globals);
	static Error create_glsl_120_code(void *p_str, ShaderLanguage::ProgramNode *p_program);
	Error compile_node(ShaderLanguage::ProgramNode *p_program);
	String dump_node_code(ShaderLanguage::Node *p_node, int p_level, bool p_assign_left = false);
	String dump_node(ShaderLanguage::Node *p_node, int p_level, bool p_assign_left);
	String dump_branch(ShaderLanguage::Node *p_node, int p_level);
	String dump_operator(ShaderLanguage::OperatorNode *onode, int p_level);
	String dump_call(ShaderLanguage::OperatorNode *onode, int p_level);
	String dump_block(ShaderLanguage::BlockNode *p_node, int p_level);
	void detect_usage(const StringName &p_name, bool p_assign_left);
};
