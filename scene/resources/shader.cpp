/*
 * Forwards shader code to the visual server and turns ".shader" text files into Shader resources.
 * A Shader holds one server handle from construction to destruction; setting code marks the
 * property-name map stale, and the next query rebuilds it from the server's uniform list. Default
 * textures are written to the local map and to the server together. The loader walks a file line
 * by line through its sections, checks the parameter lines, and passes two code strings to
 * set_code of a new MaterialShader.
 */
#include "scene/resources/shader.h"

#include "core/math/transform.h"
#include "core/object_type_db.h"
#include "core/os/file_access.h"

static VisualServer *_vs() {
	return VisualServer::get_singleton();
}

// ---------------------------------------------------------------------------
// Shader

void Shader::set_code(const String &p_vertex, const String &p_fragment, const String &p_light, int p_fragment_ofs, int p_light_ofs) {
	_vs()->shader_set_code(shader, p_vertex, p_fragment, p_light, 0, p_fragment_ofs, p_light_ofs);
	// Marked before the signal goes out, so a listener that asks for parameters during "changed"
	// gets a map rebuilt from the new code.
	param_map_stale = true;
	emit_changed();
}

String Shader::get_vertex_code() const {
	return _vs()->shader_get_vertex_code(shader);
}

String Shader::get_fragment_code() const {
	return _vs()->shader_get_fragment_code(shader);
}

String Shader::get_light_code() const {
	return _vs()->shader_get_light_code(shader);
}

// Rebuilds param_map from the server's uniforms as a side effect of listing them. With a null
// p_params only the map is rebuilt, which is how the lazy lookups call it.
void Shader::get_param_list(List<PropertyInfo> *p_params) const {
	List<PropertyInfo> local;
	_vs()->shader_get_param_list(shader, &local);
	param_map.clear();
	param_map_stale = false;
	for (List<PropertyInfo>::Element *E = local.front(); E; E = E->next()) {
		PropertyInfo pi = E->get();
		String param = pi.name;
		// A uniform "Tex" is listed as "shader_param/Tex", and the map leads from that name back
		// to "Tex".
		pi.name = "shader_param/" + param;
		param_map[pi.name] = param;
		if (p_params) {
			// Texture and cube-map uniforms show as resource properties.
			if (pi.type == Variant::_RID)
				pi.type = Variant::OBJECT;
			p_params->push_back(pi);
		}
	}
}

bool Shader::has_param(const StringName &p_param) const {
	if (param_map_stale)
		get_param_list(nullptr);
	return param_map.has(p_param);
}

void Shader::set_default_texture_param(const StringName &p_param, const Ref<Texture> &p_texture) {
	// A null texture erases the entry and gives the server an empty RID, so the map and the server
	// agree and no null is stored.
	if (p_texture.is_valid()) {
		default_textures[p_param] = p_texture;
		_vs()->shader_set_default_texture_param(shader, p_param, p_texture->get_rid());
	} else {
		default_textures.erase(p_param);
		_vs()->shader_set_default_texture_param(shader, p_param, RID());
	}
}

Ref<Texture> Shader::get_default_texture_param(const StringName &p_param) const {
	const Map<StringName, Ref<Texture>>::Element *E = default_textures.find(p_param);
	return E ? E->get() : Ref<Texture>();
}

void Shader::get_default_texture_param_list(List<StringName> *r_textures) const {
	for (const Map<StringName, Ref<Texture>>::Element *E = default_textures.front(); E; E = E->next())
		r_textures->push_back(E->key());
}

Dictionary Shader::_get_code() {
	Dictionary c;
	c["fragment"] = get_fragment_code();
	c["fragment_ofs"] = 0;
	c["vertex"] = get_vertex_code();
	c["vertex_ofs"] = 0;
	c["light"] = get_light_code();
	c["light_ofs"] = 0;
	// Names and textures alternate in one flat array, so two defaults give four entries. The key
	// is left out when there are none.
	if (!default_textures.empty()) {
		Array arr;
		for (Map<StringName, Ref<Texture>>::Element *E = default_textures.front(); E; E = E->next()) {
			arr.push_back(String(E->key()));
			arr.push_back(E->get());
		}
		c["default_tex"] = arr;
	}
	return c;
}

void Shader::_set_code(const Dictionary &p_string) {
	CHECK_COND(!p_string.has("fragment"));
	CHECK_COND(!p_string.has("vertex"));
	String light;
	if (p_string.has("light"))
		light = p_string["light"];
	// "changed" is emitted in this call, before the default textures below are set.
	set_code(p_string["vertex"], p_string["fragment"], light);
	if (p_string.has("default_tex")) {
		Array arr = p_string["default_tex"];
		// An odd array has a name without a texture: taken as a whole or not.
		if ((arr.size() & 1) == 0) {
			for (int i = 0; i < arr.size(); i += 2)
				set_default_texture_param(StringName(String(arr[i])), arr[i + 1]);
		}
	}
}

void Shader::_bind_methods() {
	ObjectTypeDB::bind_method(_MD("get_mode"), &Shader::get_mode);
	ObjectTypeDB::bind_method(_MD("set_code", "vcode", "fcode", "lcode", "fofs", "lofs"), &Shader::set_code, 0, 0);
	ObjectTypeDB::bind_method(_MD("get_vertex_code"), &Shader::get_vertex_code);
	ObjectTypeDB::bind_method(_MD("get_fragment_code"), &Shader::get_fragment_code);
	ObjectTypeDB::bind_method(_MD("get_light_code"), &Shader::get_light_code);
	ObjectTypeDB::bind_method(_MD("set_default_texture_param", "param", "texture:Texture"), &Shader::set_default_texture_param);
	ObjectTypeDB::bind_method(_MD("get_default_texture_param:Texture", "param"), &Shader::get_default_texture_param);
	ObjectTypeDB::bind_method(_MD("has_param", "name"), &Shader::has_param);
	ObjectTypeDB::bind_method(_MD("_set_code", "code"), &Shader::_set_code);
	ObjectTypeDB::bind_method(_MD("_get_code"), &Shader::_get_code);

	ObjectTypeDB::add_property(get_type_static(), PropertyInfo(Variant::STRING, "_code", PROPERTY_HINT_NONE, "", PROPERTY_USAGE_STORAGE | PROPERTY_USAGE_NETWORK), "_set_code", "_get_code");

	BIND_CONSTANT(MODE_MATERIAL);
	BIND_CONSTANT(MODE_CANVAS_ITEM);
	BIND_CONSTANT(MODE_POST_PROCESS);
}

Shader::Shader(Mode p_mode)
    : mode(p_mode) {
	// The cast passes the number on, so Mode must keep the numeric order of
	// VisualServer::ShaderMode.
	shader = _vs()->shader_create(VisualServer::ShaderMode(p_mode));
}

Shader::~Shader() {
	_vs()->free(shader);
}

// ---------------------------------------------------------------------------
// ".shader" files

namespace {

enum Section {
	SECTION_NONE,
	SECTION_PARAMS,
	SECTION_VERTEX,
	SECTION_FRAGMENT,
};

// The parts of a constructor's argument text, split at "," with empty parts
// kept; an empty part reads as 0.
Vector<String> _ctor_parts(const String &p_args) {
	return p_args.split(",", true);
}

// Checks one "name = value" line of the params section. Returns the message
// (beginning with ": ") of a refused line, or an empty string.
String _check_param_line(const String &p_line, const String &p_base_dir) {
	int eq = p_line.find("=");
	if (eq == -1)
		return ": Expected '='.";
	String value = p_line.substr(eq + 1, p_line.length()).strip_edges();
	if (value == "")
		return ": Expected value after '='.";
	// Plain values end here; anything else must have the form of a constructor, type(args).
	if (value == "true" || value == "false" || value.is_valid_float() || value.is_valid_html_color())
		return String();

	int open = value.find("(");
	if (open == -1)
		return ": Invalid constructor syntax: " + value;
	// For "vec3(1,2,3)" open is 4 and close is 10, so the type is "vec3" and the arguments are the
	// 5 characters from index 5.
	int close = value.find_last(")");
	if (close == -1)
		return ": Invalid constructor parameter syntax: " + value;
	String type = value.substr(0, open);
	// A last ")" that stands before the "(" gives empty arguments instead of a negative length.
	String args = close > open ? value.substr(open + 1, close - open - 1).strip_edges() : String();

	if (type == "tex") {
		if (args == "")
			return String();
		String path = args.is_abs_path() ? args : p_base_dir + "/" + args;
		// With the type hint only texture loaders are asked, so a ".shader"
		// file cannot name itself (or another shader) as its texture.
		Ref<Texture> tex = ResourceLoader::load(path, "Texture");
		if (tex.is_null())
			return ": Couldn't find icon at path: " + path;
		return String();
	}
	// Empty parentheses are accepted; otherwise only the number of parts is checked, not their
	// content.
	if (type == "vec3") {
		if (args != "" && _ctor_parts(args).size() != 3)
			return ": Invalid param count for vec3(): '" + value + "'.";
		return String();
	}
	if (type == "xform") {
		if (args != "" && _ctor_parts(args).size() != 12)
			return ": Invalid param count for xform(): '" + value + "'.";
		return String();
	}
	return ": Invalid constructor type: '" + type + "'.";
}

} // namespace

// r_error moves from ERR_FILE_CANT_OPEN to ERR_FILE_CORRUPT once the file is open and to OK only
// at the end, so an early return leaves the matching error behind. Text before the first section
// header is passed over without a message.
RES ResourceFormatLoaderShader::load(const String &p_path, const String &p_original_path, Error *r_error) {
	if (r_error)
		*r_error = ERR_FILE_CANT_OPEN;

	Error err;
	FileAccess *f = FileAccess::open(p_path, FileAccess::READ, &err);
	if (err || !f) {
		if (f)
			memdelete(f);
		EXPLAIN("Unable to open shader file: " + p_path);
		CHECK_COND_V(err, RES());
		CHECK_COND_V(!f, RES());
	}

	String base_dir = p_path.get_base_dir();
	if (r_error)
		*r_error = ERR_FILE_CORRUPT;

	String vertex_code;
	String fragment_code;
	Section section = SECTION_NONE;
	int line_no = 0;

	while (!f->eof_reached()) {
		String line = f->get_line();
		// The empty read that meets the end is no line of the file.
		if (f->eof_reached() && line == "")
			break;
		line_no++;
		bool outside_code = section == SECTION_NONE || section == SECTION_PARAMS;

		if (outside_code) {
			line = line.strip_edges();
			// ";" starts a comment only outside the code, because in shader code it ends a
			// statement.
			int comment = line.find(";");
			if (comment != -1)
				line = line.substr(0, comment);
			// One line feed per line outside the code keeps each code line
			// on its file line, so the offsets given to the server are 0.
			vertex_code += "\n";
		}
		if (section != SECTION_FRAGMENT)
			fragment_code += "\n";
		if (outside_code && line == "")
			continue;

		String message;
		// In a code section an unindented "[" is read as a header too. Code lines keep their
		// leading blanks, so an indented one stays code.
		if (line.begins_with("[")) {
			String header = line.strip_edges();
			if (header == "[params]") {
				if (section == SECTION_NONE)
					section = SECTION_PARAMS;
				else
					message = ": Misplaced [params] section.";
			} else if (header == "[vertex]") {
				if (section == SECTION_NONE || section == SECTION_PARAMS)
					section = SECTION_VERTEX;
				else
					message = ": Misplaced [vertex] section.";
			} else if (header == "[fragment]") {
				// Allowed from any other section, so a file may leave out both [params] and
				// [vertex].
				if (section != SECTION_FRAGMENT)
					section = SECTION_FRAGMENT;
				else
					message = ": Misplaced [fragment] section.";
			} else {
				message = ": Unknown section type: '" + header + "'.";
			}
		} else if (section == SECTION_PARAMS) {
			message = _check_param_line(line, base_dir);
		} else if (section == SECTION_VERTEX) {
			vertex_code += line + "\n";
		} else if (section == SECTION_FRAGMENT) {
			fragment_code += line + "\n";
		}

		if (message != "") {
			// The file is closed by hand because the macro below returns.
			memdelete(f);
			EXPLAIN(p_path + ":" + itos(line_no) + message);
			FAIL_NOW_V(RES());
		}
	}

	memdelete(f);
	Ref<Shader> shader = memnew(MaterialShader);
	shader->set_code(vertex_code, fragment_code, String());
	if (r_error)
		*r_error = OK;
	return shader;
}

void ResourceFormatLoaderShader::get_recognized_extensions(List<String> *p_extensions) const {
	p_extensions->push_back("shader");
}

bool ResourceFormatLoaderShader::handles_type(const String &p_type) const {
	return p_type == "Shader";
}

String ResourceFormatLoaderShader::get_resource_type(const String &p_path) const {
	if (p_path.extension().to_lower() == "shader")
		return "Shader";
	return "";
}
