// ".shader" files through ResourceFormatLoaderShader::load.
//
// Oracle: for ASCII files, a model written here on std::string (sections,
// comments, headers, parameter lines) decides whether the file loads; a
// loaded shader must hold exactly the model's vertex and fragment code, and a
// refused file must be explained with the model's line number and message.
// No resource loader is registered, so every non-empty tex() is refused.

#include "fuzz/fuzz_render_resources_setup.h"

namespace {

ResourceFormatLoaderShader *loader = nullptr;
std::string last_detail;
ErrorHandlerList handler;

void record(void *, const char *, const char *, int, const char *, const char *p_detail, ErrorHandlerType) {
	last_detail = p_detail ? p_detail : "";
}

void setup() {
	fuzz_render_resources_setup("shader_file");
	loader = new ResourceFormatLoaderShader;
	handler.callback = record;
	add_error_handler(&handler);
}

String str(const std::string &p_s) {
	return String(p_s.c_str());
}

// The message of a refused parameter line, or "". A texture that cannot
// load is refused with a message naming its path: r_texture is set instead.
std::string check_param(const std::string &p_line, bool &r_texture) {
	size_t eq = p_line.find('=');
	if (eq == std::string::npos)
		return ": Expected '='.";
	std::string value = fuzz_strip(p_line.substr(eq + 1));
	if (value.empty())
		return ": Expected value after '='.";
	if (value == "true" || value == "false" || str(value).is_valid_float() || str(value).is_valid_html_color())
		return "";
	size_t open = value.find('(');
	if (open == std::string::npos)
		return ": Invalid constructor syntax: " + value;
	size_t close = value.rfind(')');
	if (close == std::string::npos)
		return ": Invalid constructor parameter syntax: " + value;
	std::string type = value.substr(0, open);
	std::string args = close > open ? fuzz_strip(value.substr(open + 1, close - open - 1)) : std::string();
	size_t parts = 1;
	for (char c : args)
		parts += c == ',';
	if (type == "tex") {
		r_texture = !args.empty();
		return "";
	}
	if (type == "vec3")
		return args.empty() || parts == 3 ? "" : ": Invalid param count for vec3(): '" + value + "'.";
	if (type == "xform")
		return args.empty() || parts == 12 ? "" : ": Invalid param count for xform(): '" + value + "'.";
	return ": Invalid constructor type: '" + type + "'.";
}

// True when the file loads; the code, or the line and message of the refusal
// (r_texture set, and no message, for a texture that cannot load).
bool model(const std::vector<std::string> &p_lines, std::string &r_vertex, std::string &r_fragment, std::string &r_refusal, bool &r_texture) {
	enum { NONE,
		   PARAMS,
		   VERTEX,
		   FRAGMENT } section = NONE;
	for (size_t i = 0; i < p_lines.size(); i++) {
		std::string line = p_lines[i];
		bool outside = section == NONE || section == PARAMS;
		if (outside) {
			line = fuzz_strip(line);
			size_t semi = line.find(';');
			if (semi != std::string::npos)
				line = line.substr(0, semi);
			r_vertex += "\n";
		}
		if (section != FRAGMENT)
			r_fragment += "\n";
		if (outside && line.empty())
			continue;
		std::string message;
		if (line[0] == '[') {
			std::string h = fuzz_strip(line);
			if (h == "[params]" && section == NONE)
				section = PARAMS;
			else if (h == "[params]")
				message = ": Misplaced [params] section.";
			else if (h == "[vertex]" && outside)
				section = VERTEX;
			else if (h == "[vertex]")
				message = ": Misplaced [vertex] section.";
			else if (h == "[fragment]" && section != FRAGMENT)
				section = FRAGMENT;
			else if (h == "[fragment]")
				message = ": Misplaced [fragment] section.";
			else
				message = ": Unknown section type: '" + h + "'.";
		} else if (section == PARAMS) {
			message = check_param(line, r_texture);
			if (r_texture) {
				r_refusal = std::to_string(i + 1);
				return false;
			}
		} else if (section == VERTEX) {
			r_vertex += line + "\n";
		} else if (section == FRAGMENT) {
			r_fragment += line + "\n";
		}
		if (!message.empty()) {
			r_refusal = std::to_string(i + 1) + message;
			return false;
		}
	}
	return true;
}

} // namespace

// Set-up outside the inputs: what it keeps for the process is no leak of one.
extern "C" int LLVMFuzzerInitialize(int *, char ***) {
	setup();
	return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *p_data, size_t p_size) {
	FuzzForgetServerCalls forget;
	if (p_size > 8192)
		return 0;
	write_file(fuzz_resource_dir() + "/f.shader", p_data, p_size);
	last_detail.clear();
	Error err = OK;
	Ref<Shader> s = loader->load(fuzz_path("f.shader"), "", &err);
	if (s.is_valid() != (err == OK))
		abort();
	if (s.is_null() && err != ERR_FILE_CORRUPT)
		abort();
	if (s.is_valid() && s->get_light_code() != "")
		abort();

	if (!fuzz_is_ascii(p_data, p_size))
		return 0;
	std::string vertex, fragment, refusal;
	bool texture = false;
	bool ok = model(fuzz_lines(p_data, p_size), vertex, fragment, refusal, texture);
	if (ok != s.is_valid())
		abort();
	if (ok && (fuzz_utf8(s->get_vertex_code()) != vertex || fuzz_utf8(s->get_fragment_code()) != fragment))
		abort();
	if (!ok) {
		std::string prefix = fuzz_resource_dir() + "/f.shader:";
		if (last_detail.compare(0, prefix.size(), prefix) != 0)
			abort();
		std::string got = last_detail.substr(prefix.size());
		// An unloadable texture names the path it tried.
		if (texture)
			return got.find(": Couldn't find icon at path: ") != std::string::npos ? 0 : (abort(), 0);
		if (got != refusal)
			abort();
	}
	return 0;
}
