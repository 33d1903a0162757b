#pragma once

// A family of GLSL programs: one pair of sources (vertex and fragment) with
// four static tables (conditional defines, uniform names, attribute
// locations, texture-unit bindings), compiled lazily into one GL program per
// variant.
//
// A variant is keyed by the bitmask of enabled conditionals (bit i =
// conditional i, up to 64 of them) and the id of a block of custom code
// (0 = none). The sources carry insertion markers
// ("\nVERTEX_SHADER_GLOBALS", "\nVERTEX_SHADER_CODE",
// "\nFRAGMENT_SHADER_GLOBALS", "\nFRAGMENT_SHADER_CODE",
// "\nLIGHT_SHADER_CODE") where a custom block's texts are spliced; `setup`
// cuts the sources there once, into 8-bit pieces.
//
// Requested conditionals persist between binds; `bind` applies them. A
// variant is compiled the first time it is bound and kept until
// `clear_caches`. A variant that fails to compile or link is kept as a
// failed entry (program 0) and is never bound: `bind` answers false for it
// until its custom code changes, so callers skip the draw instead of
// drawing with whatever program was current.
//
// Every call must come from the thread that owns the GL context.

#include "core/hash_map.h"
#include "core/hashfuncs.h"
#include "core/math/camera_matrix.h"
#include "core/math/math_2d.h"
#include "core/math/transform.h"
#include "core/string_db.h"
#include "core/ustring.h"
#include "core/variant.h"
#include "core/vector.h"

#include <cstring>

class ShaderGLES2 {
public:
	struct AttributePair {
		const char *name;
		int index;
	};

	struct TexUnitPair {
		const char *name;
		int index;
	};

	struct CustomCode {
		String vertex;
		String vertex_globals;
		String fragment;
		String fragment_globals;
		String light;
		uint32_t version = 1;
		Vector<StringName> custom_uniforms;
		Vector<CharString> custom_defines; // each a whole "#define ...\n" line
	};

private:
	struct Version {
		unsigned int id = 0; // GL program
		unsigned int vert_id = 0;
		unsigned int frag_id = 0;
		int *uniform_location = nullptr; // uniform_count entries
		Vector<int> custom_uniform_locations;
		uint32_t code_version = 0; // revision of the custom code compiled in
		uint32_t attributes = 0;   // bit i: the linked program reads the attribute at index i
		bool ok = false;
	};

	struct VersionKey {
		uint64_t conditionals = 0;
		uint32_t code = 0;
		bool operator==(const VersionKey &p_other) const { return conditionals == p_other.conditionals && code == p_other.code; }
		bool operator!=(const VersionKey &p_other) const { return !(*this == p_other); }
	};
	struct VersionKeyHasher {
		static uint32_t hash(const VersionKey &p_key) { return hash_djb2_one_32(p_key.code, hash_one_uint64(p_key.conditionals)); }
	};

	static ShaderGLES2 *active;

	bool uniforms_dirty = true;
	int uniform_count = 0;
	int texunit_pair_count = 0;
	int conditional_count = 0;
	int vertex_code_start = 0;
	int fragment_code_start = 0;
	int attribute_pair_count = 0;

	Version *version = nullptr;
	HashMap<VersionKey, Version *, VersionKeyHasher> version_map;
	HashMap<uint32_t, CustomCode> custom_code_map;
	uint32_t last_custom_code = 1;

	VersionKey conditional_version;
	VersionKey new_conditional_version;

	const char **conditional_defines = nullptr;
	const char **uniform_names = nullptr;
	const AttributePair *attribute_pairs = nullptr;
	const TexUnitPair *texunit_pairs = nullptr;

	CharString vertex_code0, vertex_code1, vertex_code2;
	CharString fragment_code0, fragment_code1, fragment_code2, fragment_code3;

	// Lines the GLSL compiler counts ahead of the stage's own first line.
	int define_line_ofs = 1;

	// Compiles every compile so far; tests and the benchmark read it.
	int compile_count = 0;

	Version *get_current_version();
	bool build_version(Version &v);
	void report_log(unsigned int p_object, bool p_program, const char *p_what, int p_code_start);
	void delete_version_objects(Version &v);

protected:
	int _get_uniform(int p_which) const;
	void _set_conditional(int p_which, bool p_value);

	void setup(const char **p_conditional_defines, int p_conditional_count, const char **p_uniform_names, int p_uniform_count, const AttributePair *p_attribute_pairs, int p_attribute_count, const TexUnitPair *p_texunit_pairs, int p_texunit_pair_count, const char *p_vertex_code, const char *p_fragment_code, int p_vertex_code_start, int p_fragment_code_start);

	// Typed uploads to uniform p_which of the bound variant: nothing when the
	// variant lacks it, a report when another family is current.
	void _set_uniform(int p_which, float p_value);
	void _set_uniform(int p_which, double p_value);
	void _set_uniform(int p_which, int p_value);
	void _set_uniform(int p_which, const Vector2 &p_value);
	void _set_uniform(int p_which, const Vector3 &p_value);
	void _set_uniform(int p_which, const Color &p_value);
	void _set_uniform(int p_which, const Transform &p_value);
	void _set_uniform(int p_which, const Matrix32 &p_value);
	void _set_uniform(int p_which, const CameraMatrix &p_value);

public:
	static ShaderGLES2 *get_active() { return active; }
	// p_transform as the 16 floats of a mat4 uniform, column-major: the
	// basis columns, then (origin, 1).
	static void transform_columns(const Transform &p_transform, float *r_m);
	// transform_columns(p_a * p_b), the same floats: each sum taken in
	// Transform's order, four rows a step.
	static void product_columns(const Transform &p_a, const Transform &p_b, float *r_m);
	// The lanes product_columns takes of its first transform, made once
	// for many products by it: its basis columns and its origin, each
	// (x, y, z, 0).
	struct ColumnLanes {
		typedef float Lanes __attribute__((vector_size(16)));
		Lanes column[3];
		Lanes origin;
	};
	static void column_lanes(const Transform &p_a, ColumnLanes &r_lanes);
	// product_columns of the transform p_a was made from.
	static void product_columns(const ColumnLanes &p_a, const Transform &p_b, float *r_m) {
		static_assert(sizeof(real_t) == sizeof(float), "a lane a real");
		typedef ColumnLanes::Lanes lanes;
		const lanes a0 = p_a.column[0], a1 = p_a.column[1], a2 = p_a.column[2];
		const Matrix3 &b = p_b.basis;
		// Row r of column c: (a[r][0] b[0][c] + a[r][1] b[1][c]) + a[r][2] b[2][c],
		// as Matrix3's product sums it; the origin is p_a.xform(p_b.origin).
		lanes out[4];
		for (int c = 0; c < 3; c++)
			out[c] = (a0 * b.rows[0][c] + a1 * b.rows[1][c]) + a2 * b.rows[2][c];
		out[3] = ((a0 * p_b.origin.x + a1 * p_b.origin.y) + a2 * p_b.origin.z) + p_a.origin;
		memcpy(r_m, out, sizeof(out));
		r_m[3] = r_m[7] = r_m[11] = 0;
		r_m[15] = 1;
	}

	virtual String get_shader_name() const = 0;
	virtual void init() = 0;

	// Applies the requested variant: false when it is already current (no
	// GL call) or when it cannot be compiled (nothing bound); true when its
	// program is now current.
	bool bind();
	// Whether the requested variant is the bound one and usable.
	bool is_bound_ok() const { return version && version->ok && active == this && conditional_version == new_conditional_version; }
	void unbind();
	void bind_uniforms();
	// The attribute indices the bound variant's program reads (bit i for
	// index i); every bit when no usable variant is bound.
	uint32_t get_read_attributes() const { return version && version->ok ? version->attributes : ~0u; }

	int get_uniform_location(int p_idx) const;
	int get_custom_uniform_location(int p_index) const;
	void set_custom_uniform(int p_index, const Variant &p_value);
	// Uploads a Variant to a location of the current program.
	void _set_uniform_variant(int p_location, const Variant &p_value);

	uint32_t create_custom_shader();
	void set_custom_shader_code(uint32_t p_code_id, const String &p_vertex, const String &p_vertex_globals, const String &p_fragment, const String &p_light, const String &p_fragment_globals, const Vector<StringName> &p_uniforms, const Vector<CharString> &p_custom_defines);
	void set_custom_shader(uint32_t p_code_id);
	void free_custom_shader(uint32_t p_code_id);
	bool has_custom_shader(uint32_t p_code_id) const { return custom_code_map.has(p_code_id); }

	uint64_t get_version() const { return new_conditional_version.conditionals; }

	void clear_caches();
	void finish();

	int get_compile_count() const { return compile_count; }
	// Compiled variants held, failed ones included; tests read it.
	int get_variant_count() const { return version_map.size(); }

	// Rewrites "(N)" line references of a GLSL log by p_delta.
	static String fix_log_lines(const String &p_log, int p_delta);

	ShaderGLES2() {}
	virtual ~ShaderGLES2();
};
