#pragma once

// Shader: a program in the engine's shading language for one of three modes.
//
// The code lives only in the visual server: set_code hands the three pieces
// over, the getters (and saving) read them back. The server knows the
// uniforms; the resource lists them as properties "shader_param/<name>" and
// keeps a map from each such property name to the parameter name, rebuilt
// lazily after every code change. Default textures of texture uniforms are
// kept here and mirrored into the server.
//
// ResourceFormatLoaderShader reads ".shader" text files: an optional
// "[params]" section (validated only), then "[vertex]" and "[fragment]".

#include "core/io/resource_loader.h"
#include "core/map.h"
#include "core/resource.h"
#include "scene/resources/texture.h"

class Shader : public Resource {
	OV_CLASS(Shader, Resource);

public:
	enum Mode : int {
		MODE_MATERIAL,
		MODE_CANVAS_ITEM,
		MODE_POST_PROCESS,
	};

private:
	RID shader; // owned
	Mode mode;
	Map<StringName, Ref<Texture>> default_textures; // never holds a null texture

	void _set_code(const Dictionary &p_string);
	Dictionary _get_code();

protected:
	static void _bind_methods();

public:
	// A cache that constant operations rewrite.
	mutable bool param_map_stale = true;
	mutable Map<StringName, StringName> param_map; // "shader_param/x" -> x

	Mode get_mode() const { return mode; }
	void set_code(const String &p_vertex, const String &p_fragment, const String &p_light, int p_fragment_ofs = 0, int p_light_ofs = 0);
	String get_vertex_code() const;
	String get_fragment_code() const;
	String get_light_code() const;

	void get_param_list(List<PropertyInfo> *p_params) const;
	bool has_param(const StringName &p_param) const;

	void set_default_texture_param(const StringName &p_param, const Ref<Texture> &p_texture);
	Ref<Texture> get_default_texture_param(const StringName &p_param) const;
	void get_default_texture_param_list(List<StringName> *r_textures) const;

	// The parameter name behind a property name; empty when it names none.
	StringName param_for_property(const StringName &p_property) const {
		if (param_map_stale)
			get_param_list(nullptr);
		const Map<StringName, StringName>::Element *e = param_map.find(p_property);
		return e ? e->get() : StringName();
	}

	String get_save_type() const override { return "Shader"; }
	String get_base_extension() const override { return "shd"; }
	RID get_rid() const override { return shader; }

	explicit Shader(Mode p_mode = MODE_MATERIAL);
	~Shader();
};

class MaterialShader : public Shader {
	OV_CLASS(MaterialShader, Shader);

public:
	MaterialShader()
	    : Shader(MODE_MATERIAL) {}
};

class CanvasItemShader : public Shader {
	OV_CLASS(CanvasItemShader, Shader);

public:
	CanvasItemShader()
	    : Shader(MODE_CANVAS_ITEM) {}
};

class ResourceFormatLoaderShader : public ResourceFormatLoader {
public:
	RES load(const String &p_path, const String &p_original_path = "", Error *r_error = nullptr) override;
	void get_recognized_extensions(List<String> *p_extensions) const override;
	bool handles_type(const String &p_type) const override;
	String get_resource_type(const String &p_path) const override;
};
