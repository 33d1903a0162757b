/*
 * Builds, caches and binds GLSL 1.20 programs, one per combination of conditional bits and custom
 * code id. Setup cuts the two source texts at marker lines; a build splices a material's texts
 * into those cuts. Callers change a pending key, and bind makes it current, looking up or
 * compiling the matching variant. Uniform calls then go to the bound variant, so they must come
 * after a successful bind. Changing custom code raises its version, which makes an older variant
 * compile again when it is next looked up; freeing the code removes its variants.
 */
#include "drivers/gles2/shader_gles2.h"

#include <GL/glew.h>
#include <cstring>

#include "core/error_macros.h"
#include "core/print_string.h"

// Shared by all shader objects, as GL has a single current program: it names the shader whose bind
// last succeeded. The uniform setters compare against it before they write.
ShaderGLES2 *ShaderGLES2::active = nullptr;

// Splits at the first marker and drops the marker itself. With "a\nVERTEX_SHADER_GLOBALS\nb" the
// marker is found at 1, so r_before is "a\n" and r_after is "\nb". Without the marker the whole
// text goes to r_before and r_after is empty.
static void cut_at(const String &p_text, const char *p_marker, String &r_before, String &r_after, bool &r_found) {
	const int pos = p_text.find(p_marker);
	if (pos < 0) {
		r_before = p_text;
		r_after = String();
		r_found = false;
		return;
	}
	// The newline ahead of the marker stays with the text before it, so
	// spliced code starts on a line of its own (after a preprocessor line).
	r_before = p_text.substr(0, pos + 1);
	const int skip = pos + String(p_marker).length();
	r_after = p_text.substr(skip, p_text.length() - skip);
	r_found = true;
}

// Must run while no variant is bound. The name, define and pair tables are kept as pointers, so
// they have to outlive this object; the two source texts are converted into strings held here and
// need not.
void ShaderGLES2::setup(const char **p_conditional_defines, int p_conditional_count, const char **p_uniform_names, int p_uniform_count, const AttributePair *p_attribute_pairs, int p_attribute_count, const TexUnitPair *p_texunit_pairs, int p_texunit_pair_count, const char *p_vertex_code, const char *p_fragment_code, int p_vertex_code_start, int p_fragment_code_start) {
	CHECK_COND(version);
	conditional_version = VersionKey();
	new_conditional_version = VersionKey();
	conditional_defines = p_conditional_defines;
	conditional_count = p_conditional_count;
	uniform_names = p_uniform_names;
	uniform_count = p_uniform_count;
	attribute_pairs = p_attribute_pairs;
	attribute_pair_count = p_attribute_count;
	texunit_pairs = p_texunit_pairs;
	texunit_pair_count = p_texunit_pair_count;
	vertex_code_start = p_vertex_code_start;
	fragment_code_start = p_fragment_code_start;

	String rest, piece, after;
	bool found = false;

	cut_at(String(p_vertex_code), "\nVERTEX_SHADER_GLOBALS", piece, rest, found);
	vertex_code0 = piece.ascii();
	vertex_code1 = CharString();
	vertex_code2 = CharString();
	// The second marker is searched only in the text behind the first, so the globals marker has
	// to stand before the code marker. Pieces behind a marker that was not found stay empty.
	if (found) {
		cut_at(rest, "\nVERTEX_SHADER_CODE", piece, after, found);
		vertex_code1 = piece.ascii();
		if (found)
			vertex_code2 = after.ascii();
	}

	CharString *frag[4] = { &fragment_code0, &fragment_code1, &fragment_code2, &fragment_code3 };
	const char *markers[3] = { "\nFRAGMENT_SHADER_GLOBALS", "\nFRAGMENT_SHADER_CODE", "\nLIGHT_SHADER_CODE" };
	for (int i = 0; i < 4; i++)
		*frag[i] = CharString();
	// Three cuts give up to four pieces: globals go after piece 0, the fragment body after piece
	// 1, the light body after piece 2. The first marker not found ends the loop, and the text left
	// at that point is already stored whole in its piece.
	rest = String(p_fragment_code);
	for (int i = 0; i < 4; i++) {
		if (i == 3) {
			*frag[i] = rest.ascii();
			break;
		}
		cut_at(rest, markers[i], piece, after, found);
		*frag[i] = piece.ascii();
		if (!found)
			break;
		rest = after;
	}
}

// Locations belong to a linked program, so the answer holds for the bound variant only. It is -1
// when no variant is bound, and also when the linker dropped the uniform from this variant.
int ShaderGLES2::_get_uniform(int p_which) const {
	CHECK_COND_V(!version, -1);
	CHECK_INDEX_V(p_which, uniform_count, -1);
	if (!version->uniform_location)
		return -1;
	return version->uniform_location[p_which];
}

int ShaderGLES2::get_uniform_location(int p_idx) const {
	return _get_uniform(p_idx);
}

// Touches only the pending key, so nothing is compiled or switched until bind. Index 3, for
// example, sets or clears the value 8.
void ShaderGLES2::_set_conditional(int p_which, bool p_value) {
	CHECK_INDEX(p_which, conditional_count);
	// The cast makes the shift 64 bits wide; on a plain int, indices from 32 up would be
	// undefined. The mask therefore has room for indices 0 to 63.
	const uint64_t bit = (uint64_t)1 << p_which;
	if (p_value)
		new_conditional_version.conditionals |= bit;
	else
		new_conditional_version.conditionals &= ~bit;
}

// An id of 0 selects the shader without custom code. Like the conditionals, the choice takes
// effect at the next bind.
void ShaderGLES2::set_custom_shader(uint32_t p_code_id) {
	new_conditional_version.code = p_code_id;
}

// Zeroing the ids makes a second call harmless. GL keeps a deleted shader until it is no longer
// attached, so deleting the shaders ahead of their program is allowed.
void ShaderGLES2::delete_version_objects(Version &v) {
	if (v.vert_id)
		glDeleteShader(v.vert_id);
	if (v.frag_id)
		glDeleteShader(v.frag_id);
	if (v.id)
		glDeleteProgram(v.id);
	v.vert_id = 0;
	v.frag_id = 0;
	v.id = 0;
}

// Shifts line numbers that a driver writes in parentheses: with a delta of 97, "0(10) : error"
// becomes "0(107) : error". Other text is copied character by character.
String ShaderGLES2::fix_log_lines(const String &p_log, int p_delta) {
	String out;
	const int len = p_log.length();
	int i = 0;
	while (i < len) {
		const CharType c = p_log[i];
		if (c == '(') {
			int j = i + 1;
			int64_t n = 0;
			// Reads at most nine digits, which keeps the sum small. A longer run is not followed
			// by ")" at that point and is copied unchanged.
			while (j < len && p_log[j] >= '0' && p_log[j] <= '9' && j - i < 10) {
				n = n * 10 + (p_log[j] - '0');
				j++;
			}
			if (j < len && p_log[j] == ')') {
				out += "(";
				out += itos(n + p_delta);
				out += ")";
				i = j + 1;
				continue;
			}
		}
		out += String::chr(c);
		i++;
	}
	return out;
}

void ShaderGLES2::report_log(unsigned int p_object, bool p_program, const char *p_what, int p_code_start) {
	GLint loglen = 0;
	if (p_program)
		glGetProgramiv(p_object, GL_INFO_LOG_LENGTH, &loglen);
	else
		glGetShaderiv(p_object, GL_INFO_LOG_LENGTH, &loglen);
	if (loglen < 0) {
		PRINT_ERROR(p_program ? "Condition ' iloglen<=0 ' is true. returned: __null" : "NO LOG, WTF");
		return;
	}
	// A reported length of 0 still leads to a query, with a 4096 byte buffer, so text a driver
	// holds despite that length is shown.
	const int size = loglen == 0 ? 4096 : loglen + 1;
	Vector<char> buf;
	buf.resize(size);
	char *text = &buf[0];
	// Ending the text before the query gives an empty string, not uninitialized memory, if GL
	// writes nothing.
	text[0] = 0;
	if (p_program)
		glGetProgramInfoLog(p_object, size, nullptr, text);
	else
		glGetShaderInfoLog(p_object, size, nullptr, text);
	text[size - 1] = 0;
	String msg = get_shader_name() + p_what + fix_log_lines(String(text), p_code_start - define_line_ofs);
	PRINT_ERROR(msg.utf8().get_data());
}

// Compiles and links the variant for conditional_version into v. On failure the GL objects made so
// far are deleted and false is returned; the Version record itself stays with the caller. The
// source is passed to GL as a list of pieces, with the version directive first because GLSL allows
// only comments and white space ahead of it.
bool ShaderGLES2::build_version(Version &v) {
	Vector<const char *> strings;
	strings.push_back("#version 120\n");
	define_line_ofs = 1;
	for (int i = 0; i < conditional_count; i++) {
		if (conditional_version.conditionals & ((uint64_t)1 << i)) {
			strings.push_back(conditional_defines[i]);
			define_line_ofs++;
		} else {
			// A disabled conditional adds an empty piece, which has no line and so is not counted
			// in define_line_ofs.
			strings.push_back("");
		}
	}

	const uint32_t code_id = conditional_version.code;
	CustomCode *cc = nullptr;
	if (code_id) {
		cc = custom_code_map.getptr(code_id);
		if (!cc) {
			PRINT_ERROR("Condition ' !custom_code_map.has( conditional_version.code_version ) ' is true. returned: __null");
			return false;
		}
		// Stored before compiling, so a failed build also remembers which code it tried. If
		// version 2 fails, later binds find 2 again and do not recompile; setting new code makes
		// it 3 and triggers a new attempt.
		v.code_version = cc->version;
		define_line_ofs += 2;
	}

	v.id = glCreateProgram();
	if (v.id == 0) {
		PRINT_ERROR("Condition ' v.id==0 ' is true. returned: __null");
		return false;
	}
	compile_count++;

	// The list holds bare pointers into these buffers, so they are declared at function level and
	// must live until the fragment source has been handed to GL.
	CharString vglobals, vcode, fglobals, fcode, lcode;
	if (cc) {
		for (int i = 0; i < cc->custom_defines.size(); i++)
			strings.push_back(cc->custom_defines[i].get_data());
		vglobals = cc->vertex_globals.utf8();
		vcode = cc->vertex.utf8();
		fglobals = cc->fragment_globals.utf8();
		fcode = cc->fragment.utf8();
		lcode = cc->light.utf8();
	}
	// Everything up to here, the version line and all defines, is common to both stages. The list
	// is cut back to this length before the fragment pieces are added.
	const int base_len = strings.size();

	strings.push_back(vertex_code0.get_data());
	if (cc)
		strings.push_back(vglobals.get_data());
	strings.push_back(vertex_code1.get_data());
	if (cc)
		strings.push_back(vcode.get_data());
	strings.push_back(vertex_code2.get_data());

	GLint status = 0;
	v.vert_id = glCreateShader(GL_VERTEX_SHADER);
	glShaderSource(v.vert_id, strings.size(), strings.ptr(), nullptr);
	glCompileShader(v.vert_id);
	glGetShaderiv(v.vert_id, GL_COMPILE_STATUS, &status);
	if (status == GL_FALSE) {
		report_log(v.vert_id, false, ": Vertex Program Compilation Failed:\n", vertex_code_start);
		delete_version_objects(v);
		PRINT_ERROR("Method/Function Failed, returning: __null");
		return false;
	}

	strings.resize(base_len);
	strings.push_back(fragment_code0.get_data());
	if (cc)
		strings.push_back(fglobals.get_data());
	strings.push_back(fragment_code1.get_data());
	if (cc)
		strings.push_back(fcode.get_data());
	strings.push_back(fragment_code2.get_data());
	if (cc)
		strings.push_back(lcode.get_data());
	strings.push_back(fragment_code3.get_data());

	v.frag_id = glCreateShader(GL_FRAGMENT_SHADER);
	glShaderSource(v.frag_id, strings.size(), strings.ptr(), nullptr);
	glCompileShader(v.frag_id);
	glGetShaderiv(v.frag_id, GL_COMPILE_STATUS, &status);
	if (status == GL_FALSE) {
		report_log(v.frag_id, false, ": Fragment Program Compilation Failed:\n", fragment_code_start);
		delete_version_objects(v);
		PRINT_ERROR("Method/Function Failed, returning: __null");
		return false;
	}

	glAttachShader(v.id, v.frag_id);
	glAttachShader(v.id, v.vert_id);
	// Attribute locations take effect only at link time, so they have to be bound before
	// glLinkProgram.
	for (int i = 0; i < attribute_pair_count; i++)
		glBindAttribLocation(v.id, attribute_pairs[i].index, attribute_pairs[i].name);
	glLinkProgram(v.id);
	glGetProgramiv(v.id, GL_LINK_STATUS, &status);
	if (status == GL_FALSE) {
		report_log(v.id, true, ": Program LINK FAILED:\n", fragment_code_start);
		delete_version_objects(v);
		PRINT_ERROR("Method/Function Failed, returning: __null");
		return false;
	}

	// An attribute the linker dropped has no effect on the program's
	// output: a draw need not fill its array.
	GLint active_attributes = 0;
	glGetProgramiv(v.id, GL_ACTIVE_ATTRIBUTES, &active_attributes);
	v.attributes = 0;
	for (int i = 0; i < active_attributes; i++) {
		char name[128];
		GLint size = 0;
		GLenum type = 0;
		glGetActiveAttrib(v.id, i, sizeof(name), nullptr, &size, &type, name);
		const GLint location = glGetAttribLocation(v.id, name);
		// Built-in attributes report a location of -1 and are skipped; the upper limit matches the
		// 32 bits of the mask. Active locations 0 and 3 give a mask of 9.
		if (location >= 0 && location < 32)
			v.attributes |= 1u << location;
	}

	// glUniform1i writes to the current program, hence the temporary glUseProgram. Sampler units
	// are stored in the program object, so setting them once per link is enough.
	glUseProgram(v.id);
	for (int i = 0; i < uniform_count; i++)
		v.uniform_location[i] = glGetUniformLocation(v.id, uniform_names[i]);
	for (int i = 0; i < texunit_pair_count; i++) {
		const GLint loc = glGetUniformLocation(v.id, texunit_pairs[i].name);
		if (loc >= 0)
			glUniform1i(loc, texunit_pairs[i].index);
	}
	v.custom_uniform_locations.clear();
	if (cc) {
		// Kept in the order of the code's uniform list, so index i there is the index taken by
		// set_custom_uniform and get_custom_uniform_location.
		v.custom_uniform_locations.resize(cc->custom_uniforms.size());
		for (int i = 0; i < cc->custom_uniforms.size(); i++) {
			CharString name = String(cc->custom_uniforms[i]).ascii();
			v.custom_uniform_locations[i] = glGetUniformLocation(v.id, name.get_data());
		}
	}
	glUseProgram(0);
	v.ok = true;
	return true;
}

// Returns the record for conditional_version, building it when it is new or when its custom code
// has changed since. The result may be a failed variant, so callers have to test ok.
ShaderGLES2::Version *ShaderGLES2::get_current_version() {
	Version **found = version_map.getptr(conditional_version);
	const uint32_t code_id = conditional_version.code;
	Version *v = nullptr;
	if (found) {
		v = *found;
		if (!code_id)
			return v;
		CustomCode *cc = custom_code_map.getptr(code_id);
		if (!cc) {
			PRINT_ERROR("Condition ' !cc ' is true. returned: _v");
			return v;
		}
		if (cc->version == v->code_version)
			return v;
		// Only a successful build still owns GL objects, since a failed one has already deleted
		// its own.
		if (v->ok)
			delete_version_objects(*v);
		v->ok = false;
	} else {
		v = memnew(Version);
		if (uniform_count > 0) {
			v->uniform_location = memnew_arr(int, uniform_count);
			for (int i = 0; i < uniform_count; i++)
				v->uniform_location[i] = -1;
		}
		// Entered before the build, so a failure is cached as well. Without custom code such a
		// variant is not tried again until the cache is emptied.
		version_map.set(conditional_version, v);
	}
	if (!build_version(*v)) {
		v->ok = false;
		v->id = 0;
		return v;
	}
	return v;
}

// Returns true only when it has switched programs. False means either that the wanted variant was
// already bound or that it could not be built; in the second case version is null.
bool ShaderGLES2::bind() {
	// The test on version sends a bind after a failure through the lookup again, even though the
	// key has not changed.
	if (active == this && version && conditional_version == new_conditional_version)
		return false;
	conditional_version = new_conditional_version;
	Version *v = get_current_version();
	if (!v || !v->ok) {
		// A failed variant is never made current: the caller skips its draw.
		version = nullptr;
		if (!v)
			PRINT_ERROR("Condition ' !version ' is true. returned: false");
		return false;
	}
	version = v;
	glUseProgram(version->id);
	active = this;
	uniforms_dirty = true;
	return true;
}

void ShaderGLES2::unbind() {
	version = nullptr;
	glUseProgram(0);
	uniforms_dirty = true;
	active = nullptr;
}

// The setters send their values to GL at once, so nothing is uploaded here and only the flag is
// cleared.
void ShaderGLES2::bind_uniforms() {
	if (uniforms_dirty)
		uniforms_dirty = false;
}

int ShaderGLES2::get_custom_uniform_location(int p_index) const {
	CHECK_COND_V(!version, -1);
	CHECK_INDEX_V(p_index, version->custom_uniform_locations.size(), -1);
	return version->custom_uniform_locations[p_index];
}

// p_index is a position in the custom code's uniform list, not a GL location. The value goes to
// the program current in GL, so this shader has to be the bound one.
void ShaderGLES2::set_custom_uniform(int p_index, const Variant &p_value) {
	CHECK_COND(!version);
	CHECK_INDEX(p_index, version->custom_uniform_locations.size());
	_set_uniform_variant(version->custom_uniform_locations[p_index], p_value);
}

// Writes 16 floats column by column, as GL expects without transposing, while the basis is stored
// by rows. Thus r_m[1] is rows[1][0], and the origin lands in r_m[12] to r_m[14].
void ShaderGLES2::transform_columns(const Transform &p_tr, float *r_m) {
	static_assert(sizeof(GLfloat) == sizeof(float), "GL takes the floats as they are");
	const Matrix3 &b = p_tr.basis;
	const GLfloat m[16] = {
		(GLfloat)b.rows[0][0], (GLfloat)b.rows[1][0], (GLfloat)b.rows[2][0], 0,
		(GLfloat)b.rows[0][1], (GLfloat)b.rows[1][1], (GLfloat)b.rows[2][1], 0,
		(GLfloat)b.rows[0][2], (GLfloat)b.rows[1][2], (GLfloat)b.rows[2][2], 0,
		(GLfloat)p_tr.origin.x, (GLfloat)p_tr.origin.y, (GLfloat)p_tr.origin.z, 1
	};
	memcpy(r_m, m, sizeof(m));
}

// Regroups the row-stored basis into columns for the product. The fourth lane is 0 in all four,
// the origin included, so the 1 of a homogeneous point is not stored here.
void ShaderGLES2::column_lanes(const Transform &p_a, ColumnLanes &r_lanes) {
	const Matrix3 &a = p_a.basis;
	for (int c = 0; c < 3; c++)
		r_lanes.column[c] = ColumnLanes::Lanes{ a.rows[0][c], a.rows[1][c], a.rows[2][c], 0 };
	r_lanes.origin = ColumnLanes::Lanes{ p_a.origin.x, p_a.origin.y, p_a.origin.z, 0 };
}

void ShaderGLES2::product_columns(const Transform &p_a, const Transform &p_b, float *r_m) {
	ColumnLanes lanes;
	column_lanes(p_a, lanes);
	product_columns(lanes, p_b, r_m);
}

static void upload_transform(int p_location, const Transform &p_tr) {
	GLfloat m[16];
	ShaderGLES2::transform_columns(p_tr, m);
	glUniformMatrix4fv(p_location, 1, GL_FALSE, m);
}

// Widens a 2D transform to a 4x4 matrix that leaves z unchanged. A translation of (5, 7) ends up
// in m[12] and m[13].
static void upload_matrix32(int p_location, const Matrix32 &p_tr) {
	const GLfloat m[16] = {
		(GLfloat)p_tr.cols[0].x, (GLfloat)p_tr.cols[0].y, 0, 0,
		(GLfloat)p_tr.cols[1].x, (GLfloat)p_tr.cols[1].y, 0, 0,
		0, 0, 1, 0,
		(GLfloat)p_tr.cols[2].x, (GLfloat)p_tr.cols[2].y, 0, 1
	};
	glUniformMatrix4fv(p_location, 1, GL_FALSE, m);
}

void ShaderGLES2::_set_uniform_variant(int p_location, const Variant &p_value) {
	// A uniform the linker dropped has location -1; its value is skipped without an error.
	if (p_location < 0)
		return;
	switch (p_value.get_type()) {
		case Variant::BOOL:
		case Variant::INT:
		case Variant::REAL:
			// Bools and integers are sent as floats too. GL rejects glUniform1f for an int
			// uniform, so the shader text must not declare such a value as int.
			glUniform1f(p_location, (float)p_value);
			break;
		case Variant::VECTOR2: {
			const Vector2 v = p_value;
			glUniform2f(p_location, v.x, v.y);
		} break;
		case Variant::VECTOR3: {
			const Vector3 v = p_value;
			glUniform3f(p_location, v.x, v.y, v.z);
		} break;
		case Variant::PLANE: {
			const Plane v = p_value;
			glUniform4f(p_location, v.normal.x, v.normal.y, v.normal.z, v.d);
		} break;
		case Variant::COLOR: {
			const Color v = p_value;
			glUniform4f(p_location, v.r, v.g, v.b, v.a);
		} break;
		case Variant::MATRIX32:
			upload_matrix32(p_location, p_value);
			break;
		case Variant::MATRIX3:
			// Sent as a 4x4 matrix with a zero origin, so the GLSL uniform must be a mat4, not a
			// mat3.
			upload_transform(p_location, Transform(p_value.operator Matrix3(), Vector3()));
			break;
		case Variant::TRANSFORM:
			upload_transform(p_location, p_value);
			break;
		default:
			PRINT_ERROR("Method/Function Failed.");
			break;
	}
}

// Shared start of the setters; it needs a parameter called p_which and a void function. A uniform
// missing from the bound variant is ignored quietly. The active check matters because glUniform
// calls write to whichever program is current, which could belong to another shader.
#define UNIFORM_PRELUDE                    \
	const int loc = _get_uniform(p_which); \
	if (loc < 0)                           \
		return;                            \
	CHECK_COND(get_active() != this);

void ShaderGLES2::_set_uniform(int p_which, float p_value) {
	UNIFORM_PRELUDE
	glUniform1f(loc, p_value);
}

void ShaderGLES2::_set_uniform(int p_which, double p_value) {
	UNIFORM_PRELUDE
	glUniform1f(loc, (float)p_value);
}

// Uses the integer call, which sampler and int uniforms require; the Variant path sends integers
// as floats.
void ShaderGLES2::_set_uniform(int p_which, int p_value) {
	UNIFORM_PRELUDE
	glUniform1i(loc, p_value);
}

void ShaderGLES2::_set_uniform(int p_which, const Vector2 &p_value) {
	UNIFORM_PRELUDE
	glUniform2f(loc, p_value.x, p_value.y);
}

void ShaderGLES2::_set_uniform(int p_which, const Vector3 &p_value) {
	UNIFORM_PRELUDE
	glUniform3f(loc, p_value.x, p_value.y, p_value.z);
}

void ShaderGLES2::_set_uniform(int p_which, const Color &p_value) {
	UNIFORM_PRELUDE
	glUniform4f(loc, p_value.r, p_value.g, p_value.b, p_value.a);
}

void ShaderGLES2::_set_uniform(int p_which, const Transform &p_value) {
	UNIFORM_PRELUDE
	upload_transform(loc, p_value);
}

void ShaderGLES2::_set_uniform(int p_which, const Matrix32 &p_value) {
	UNIFORM_PRELUDE
	upload_matrix32(loc, p_value);
}

void ShaderGLES2::_set_uniform(int p_which, const CameraMatrix &p_value) {
	UNIFORM_PRELUDE
	GLfloat m[16];
	// The source is already stored by columns, so it is copied without swapping: columns[3][2]
	// goes to m[14].
	for (int i = 0; i < 4; i++)
		for (int j = 0; j < 4; j++)
			m[i * 4 + j] = p_value.columns[i][j];
	glUniformMatrix4fv(loc, 1, GL_FALSE, m);
}

#undef UNIFORM_PRELUDE

// Ids count upward and are not reused after a free; only clear_caches restarts them. The new
// record is empty until set_custom_shader_code fills it.
uint32_t ShaderGLES2::create_custom_shader() {
	const uint32_t id = last_custom_code++;
	custom_code_map[id] = CustomCode();
	return id;
}

void ShaderGLES2::set_custom_shader_code(uint32_t p_code_id, const String &p_vertex, const String &p_vertex_globals, const String &p_fragment, const String &p_light, const String &p_fragment_globals, const Vector<StringName> &p_uniforms, const Vector<CharString> &p_custom_defines) {
	CustomCode *cc = custom_code_map.getptr(p_code_id);
	CHECK_COND(!custom_code_map.has(p_code_id));
	cc->vertex = p_vertex;
	cc->vertex_globals = p_vertex_globals;
	cc->fragment = p_fragment;
	cc->light = p_light;
	cc->fragment_globals = p_fragment_globals;
	cc->custom_uniforms = p_uniforms;
	cc->custom_defines = p_custom_defines;
	// Marks variants built from the earlier texts as outdated. They are not rebuilt here but when
	// get_current_version next meets them.
	cc->version++;
}

void ShaderGLES2::free_custom_shader(uint32_t p_code_id) {
	if (custom_code_map.has(p_code_id))
		print_line("freed code id " + itos(p_code_id));
	else
		print_line("no code id " + itos(p_code_id));
	CHECK_COND(!custom_code_map.has(p_code_id));
	if (conditional_version.code == p_code_id)
		conditional_version.code = 0;
	custom_code_map.erase(p_code_id);

	// The variants compiled with the code go with it: nothing can bind them
	// again, and a game that loads and frees materials would otherwise keep
	// a GL program for every variant of every material it ever drew.
	Vector<VersionKey> keys;
	// The keys are gathered first, so the map is not changed while next is walking it.
	const VersionKey *key = nullptr;
	while ((key = version_map.next(key))) {
		if (key->code == p_code_id)
			keys.push_back(*key);
	}
	for (int i = 0; i < keys.size(); i++) {
		Version *v = version_map[keys[i]];
		// The bound variant must be let go before its record is deleted. If another shader is
		// active, its program stays current and only the pointer here is cleared.
		if (v == version) {
			if (active == this)
				unbind();
			version = nullptr;
		}
		delete_version_objects(*v);
		if (v->uniform_location)
			memdelete_arr(v->uniform_location);
		memdelete(v);
		version_map.erase(keys[i]);
	}
}

// Deletes all variants with their GL objects, so it needs a live context. Custom code records are
// kept, and a later bind can build from them again.
void ShaderGLES2::finish() {
	const VersionKey *key = nullptr;
	while ((key = version_map.next(key))) {
		Version *v = version_map[*key];
		delete_version_objects(*v);
		if (v->uniform_location)
			memdelete_arr(v->uniform_location);
		memdelete(v);
	}
	version_map.clear();
	version = nullptr;
	if (active == this)
		active = nullptr;
}

// Goes further than finish: custom code is dropped and numbering restarts at 1, so ids handed out
// earlier are void and may be issued again. The conditional bits of both keys are kept.
void ShaderGLES2::clear_caches() {
	finish();
	custom_code_map.clear();
	last_custom_code = 1;
	uniforms_dirty = true;
	conditional_version.code = 0;
	new_conditional_version.code = 0;
}

ShaderGLES2::~ShaderGLES2() {
	// GL objects go with the context; only the records are released here.
	const VersionKey *key = nullptr;
	while ((key = version_map.next(key))) {
		Version *v = version_map[*key];
		if (v->uniform_location)
			memdelete_arr(v->uniform_location);
		memdelete(v);
	}
	version_map.clear();
	// The static pointer outlives this object and must not be left pointing at it.
	if (active == this)
		active = nullptr;
}
