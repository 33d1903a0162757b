#include "core/globals.h"


#include "core/color.h"
#include "core/image.h"
#include "core/io/file_access_network.h"
#include "core/io/file_access_pack.h"
#include "core/io/marshalls.h"
#include "core/os/file_access.h"
#include "core/print_string.h"
#include "core/math/math_2d.h"
#include "core/math/vector3.h"

#include "core/os/dir_access.h"
#include "core/os/input_event.h"
#include "core/os/keyboard.h"
#include "core/os/memory.h"
#include "core/os/mutex.h"
#include "core/os/os.h"

#include <atomic>
#include <cmath>

Globals *Globals::singleton = nullptr;

// ---------------------------------------------------------------------------
// Settings
// ---------------------------------------------------------------------------

bool Globals::has(const String &p_name) const {
	StringName name = p_name;
	MutexLock lock(mutex);
	return props.has(name);
}

// Lock order: the global lock (names, type registration) before this
// store's lock, never the other way. Registration defines settings while it
// holds the global lock, so nothing here makes a name (which takes the
// global lock) while holding the store's lock.
bool Globals::_set(const StringName &p_name, const Variant &p_value) {
	{
		MutexLock lock(mutex);
		if (p_value.get_type() == Variant::NIL) {
			props.erase(p_name);
		} else {
			Map<StringName, VariantContainer>::Element *E = props.find(p_name);
			if (E) {
				if (!E->get().overridden) {
					E->get().variant = p_value;
				}
			} else {
				props.insert(p_name, VariantContainer(p_value, last_order++));
			}
		}
	}

	if (!disable_platform_override) {
		// "section.PlatformA.PlatformB/key": on a listed platform the value
		// also goes to "section/key", which it then pins.
		String name = p_name;
		int slash = name.find("/");
		int dot = name.find(".");
		if (slash != -1 && dot != -1 && dot < slash) {
			Vector<String> pieces = name.substr(0, slash).split(".");
			String plain = pieces[0] + name.substr(slash, name.length() - slash);
			String os_name = OS::get_singleton() ? OS::get_singleton()->get_name() : String();
			for (int i = 1; i < pieces.size(); i++) {
				if (pieces[i] != os_name) {
					continue;
				}
				StringName plain_name = plain;
				set(plain_name, p_value);
				// A nil write removed the plain key: it stays removed
				// rather than coming back as a pinned empty entry.
				MutexLock lock(mutex);
				Map<StringName, VariantContainer>::Element *P = props.find(plain_name);
				if (P) {
					P->get().overridden = true;
				}
			}
		}
	}
	return true;
}

bool Globals::_get(const StringName &p_name, Variant &r_ret) const {
	MutexLock lock(mutex);
	const Map<StringName, VariantContainer>::Element *E = props.find(p_name);
	if (!E) {
		return false;
	}
	r_ret = E->get().variant;
	return true;
}

Variant Globals::get_or_define(const StringName &p_name, const Variant &p_default) {
	{
		MutexLock lock(mutex);
		if (!get_script_instance()) {
			const Map<StringName, VariantContainer>::Element *E = props.find(p_name);
			if (E) {
				return E->get().variant;
			}
		} else if (props.has(p_name)) {
			return get(p_name);
		}
	}
	set(p_name, p_default);
	return p_default;
}

static Variant _global_def(const StringName &p_name, const Variant &p_default) {
	Globals *g = Globals::get_singleton();
	if (!g) {
		return p_default; // tools and tests that run without a store
	}
	return g->get_or_define(p_name, p_default);
}

Variant _GLOBAL_DEF(const String &p_var, const Variant &p_default) {
	return _global_def(p_var, p_default);
}

Variant _GLOBAL_DEF(const StringName &p_var, const Variant &p_default) {
	return _global_def(p_var, p_default);
}

Variant _GLOBAL_DEF(const char *p_var, const Variant &p_default) {
	return _global_def(p_var && p_var[0] ? StringName(p_var) : StringName(), p_default);
}

void Globals::_get_property_list(List<PropertyInfo> *p_list) const {
	// Copied under the lock by the stored names; the list is made after it,
	// without looking any name up (see the lock order above _set).
	Set<_VCSort> vclist;
	Map<String, PropertyInfo> custom;
	{
		MutexLock lock(mutex);
		for (const Map<StringName, VariantContainer>::Element *E = props.front(); E; E = E->next()) {
			const VariantContainer &v = E->get();
			_VCSort vc;
			vc.name = E->key();
			vc.order = v.order;
			vc.type = v.variant.get_type();
			// Bit 16 marks a setting in listings; bit 32 a persisting one.
			if (vc.name.begins_with("input/") || vc.name.begins_with("import/") || vc.name.begins_with("export/") ||
					vc.name.begins_with("/remap") || vc.name.begins_with("/locale") || vc.name.begins_with("/autoload")) {
				vc.flags = PROPERTY_USAGE_STORAGE | 16;
			} else {
				vc.flags = PROPERTY_USAGE_STORAGE | PROPERTY_USAGE_EDITOR | 16;
			}
			if (v.persist) {
				vc.flags |= 32;
			}
			const Map<StringName, PropertyInfo>::Element *C = custom_prop_info.find(E->key());
			if (C) {
				custom[vc.name] = C->get();
			}
			vclist.insert(vc);
		}
	}

	for (const Set<_VCSort>::Element *E = vclist.front(); E; E = E->next()) {
		const _VCSort &vc = E->get();
		const Map<String, PropertyInfo>::Element *C = custom.find(vc.name);
		if (C) {
			PropertyInfo pi = C->get();
			pi.name = vc.name;
			pi.usage = vc.flags;
			p_list->push_back(pi);
		} else {
			p_list->push_back(PropertyInfo(vc.type, vc.name, PROPERTY_HINT_NONE, "", vc.flags));
		}
	}
}

void Globals::set_persisting(const String &p_name, bool p_persist) {
	StringName name = p_name;
	CHECK_COND(!props.has(p_name));
	props[name].persist = p_persist;
}

bool Globals::is_persisting(const String &p_name) const {
	StringName name = p_name;
	CHECK_COND_V(!props.has(p_name), false);
	return props[name].persist;
}

void Globals::set_order(const String &p_name, int p_order) {
	StringName name = p_name;
	CHECK_COND(!props.has(p_name));
	props[name].order = p_order;
}

int Globals::get_order(const String &p_name) const {
	StringName name = p_name;
	CHECK_COND_V(!props.has(p_name), -1);
	return props[name].order;
}

void Globals::clear(const String &p_name) {
	StringName name = p_name;
	CHECK_COND(!props.has(p_name));
	props.erase(name);
}

void Globals::set_custom_property_info(const String &p_prop, const PropertyInfo &p_info) {
	StringName name = p_prop;
	CHECK_COND(!props.has(p_prop));
	custom_prop_info[name] = p_info;
	custom_prop_info[name].name = p_prop;
}

// ---------------------------------------------------------------------------
// Value text form
// ---------------------------------------------------------------------------
//
// One value per "key=value" line of engine.cfg, override.cfg and
// configuration files. The writer gives every kind without a text form as
// "nil"; the reader makes Nil of every text it does not recognise. Errors
// name p_file as their source (the settings files or config_file).

// Image format names by format number; empty for formats with no text name.
static const char *_image_format_names[Image::FORMAT_MAX] = {
	"grayscale", "intensity", "grayscale_alpha", "rgb", "rgba", "indexed", "indexed_alpha",
	"", "", // the YUV formats
	"bc1", "bc2", "bc3", "bc4", "bc5",
	"", "", "", "", "", "", "", "", // PVRTC, ETC, ATC
	"custom"
};

// Deeper arrays and dictionaries read as Nil: the reader recurses once per
// level, and a line of brackets must not exhaust the stack.
static const int TEXT_FORM_MAX_DEPTH = 64;

// Reports under the name of the public operation, whichever helper found it.
// While a settings file is read, where the value being decoded stands
// ("<file>:<line>"): every report about it carries that as its detail.
struct _SettingsTextPlace {
	const String *path;
	int line;
	String text() const { return *path + ":" + itos(line); }
};
static thread_local const _SettingsTextPlace *_settings_text_where = nullptr;

static void _text_err(const char *p_function, const char *p_file, int p_line, const char *p_text) {
	// Kept alive past the report: freeing it runs checks that would drop the
	// pending detail.
	String detail;
	if (_settings_text_where) {
		detail = _settings_text_where->text();
		EXPLAIN(detail);
	}
	_err_print_error(p_function, p_file, p_line, p_text);
}

#define _TEXT_ERR(m_function, m_file, m_text) _text_err(m_function, m_file, __LINE__, m_text)

// p_unheld null: the settings files' writer, which gives every value without
// a form "nil". Otherwise the writer of the configuration files, which must
// give back what was stored: vectors take the "x, y" and "x, y, z" forms the
// reader reads at the top of a value (inside an array or a dictionary the
// element cutter would split them at their commas), and the first value with
// no form that reads back to it is described in *p_unheld (left empty when
// every value has one).
// p_depth: the value's level, 0 at the top; an array or a dictionary as deep
// as the reader refuses is not written (the reader would read Nil, and the
// recursion here would exhaust a thread's stack on a long line of them).
static String _encode_value(const Variant &p_variant, int p_depth, String *p_unheld) {
	const bool nested = p_depth > 0;
	const Variant::Type type = p_variant.get_type();
	if (p_depth >= TEXT_FORM_MAX_DEPTH && (type == Variant::DICTIONARY || type == Variant::ARRAY || type == Variant::INT_ARRAY || type == Variant::REAL_ARRAY || type == Variant::STRING_ARRAY)) {
		if (p_unheld && p_unheld->empty()) {
			*p_unheld = "arrays and dictionaries nested more than " + itos(TEXT_FORM_MAX_DEPTH) + " levels deep";
		}
		return "nil";
	}
	switch (p_variant.get_type()) {
		case Variant::BOOL: {
			return (bool)p_variant ? "true" : "false";
		}
		case Variant::INT: {
			return itos((int)p_variant);
		}
		case Variant::REAL: {
			// The whole double, in the fewest digits that read back to it;
			// the point it always carries keeps an integral real a real.
			double d = p_variant;
			if (p_unheld && !std::isfinite(d)) {
				break; // "inf" and "nan" read back as nil
			}
			return String::num_shortest(d);
		}
		case Variant::VECTOR2:
		case Variant::VECTOR3: {
			if (!p_unheld || nested) {
				break;
			}
			// Each float goes out as the double it widens to: the shortest
			// digits of that double narrow back to the same float.
			float c[3];
			int n = 2;
			if (p_variant.get_type() == Variant::VECTOR2) {
				Vector2 v = p_variant;
				c[0] = v.x;
				c[1] = v.y;
			} else {
				Vector3 v = p_variant;
				c[0] = v.x;
				c[1] = v.y;
				c[2] = v.z;
				n = 3;
			}
			String s;
			for (int i = 0; i < n; i++) {
				if (!std::isfinite(c[i])) {
					if (p_unheld->empty()) {
						*p_unheld = "a value of type " + Variant::get_type_name(p_variant.get_type()) + " that is not finite";
					}
					return "nil";
				}
				s += (i ? ", " : "") + String::num_shortest((double)c[i]);
			}
			return s;
		}
		case Variant::STRING: {
			// Quotes and line breaks use the escapes xml_unescape decodes:
			// a value can then neither end its quotes early nor start a new
			// line (a key or a section) of the file.
			String str = p_variant;
			str = str.xml_escape(false).replace("\"", "&quot;").replace("\n", "&#xA;").replace("\r", "&#xD;");
			return "\"" + str + "\"";
		}
		case Variant::COLOR: {
			Color c = p_variant;
			return "#" + c.to_html(true);
		}
		case Variant::IMAGE: {
			Image img = p_variant;
			if (img.empty()) {
				return "img()";
			}
			if (p_unheld && !_image_format_names[img.get_format()][0]) {
				if (p_unheld->empty()) {
					*p_unheld = "an Image of a format with no name in the image form (" + itos(img.get_format()) + ")";
				}
				return "nil";
			}
			String s = "img(";
			s += _image_format_names[img.get_format()];
			s += ", " + itos(img.get_mipmaps()) + ", " + itos(img.get_width()) + ", " + itos(img.get_height()) + ", ";
			DVector<uint8_t> data = img.get_data();
			int len = data.size();
			DVector<uint8_t>::Read r = data.read();
			const char hex[] = "0123456789ABCDEF";
			CharType *chars = memnew_arr(CharType, (size_t)len * 2 + 1);
			if (!chars) {
				return "nil";
			}
			for (int i = 0; i < len; i++) {
				chars[i * 2] = hex[r[i] >> 4];
				chars[i * 2 + 1] = hex[r[i] & 0xF];
			}
			chars[len * 2] = 0;
			s += String(chars);
			memdelete_arr(chars);
			return s + ")";
		}
		case Variant::INPUT_EVENT: {
			InputEvent ev = p_variant;
			switch (ev.type) {
				case InputEvent::KEY: {
					String mods;
					if (ev.key.mod.control) {
						mods += "C";
					}
					if (ev.key.mod.shift) {
						mods += "S";
					}
					if (ev.key.mod.alt) {
						mods += "A";
					}
					if (ev.key.mod.meta) {
						mods += "M";
					}
					String name = keycode_get_string(ev.key.scancode);
					return mods == "" ? "key(" + name + ")" : "key(" + name + ", " + mods + ")";
				}
				case InputEvent::MOUSE_BUTTON: {
					return "mbutton(" + itos(ev.device) + ", " + itos(ev.mouse_button.button_index) + ")";
				}
				case InputEvent::JOYSTICK_MOTION: {
					return "jaxis(" + itos(ev.device) + ", " + itos(ev.joy_motion.axis) + ")";
				}
				case InputEvent::JOYSTICK_BUTTON: {
					return "jbutton(" + itos(ev.device) + ", " + itos(ev.joy_button.button_index) + ")";
				}
				default: {
					break;
				}
			}
			if (p_unheld && p_unheld->empty()) {
				*p_unheld = "an InputEvent of a type other than key, mouse button, joystick motion and joystick button";
			}
			return "nil";
		}
		case Variant::DICTIONARY: {
			Dictionary d = p_variant;
			List<Variant> keys;
			d.get_key_list(&keys);
			String s = "{";
			for (List<Variant>::Element *E = keys.front(); E; E = E->next()) {
				if (E != keys.front()) {
					s += ", ";
				}
				s += _encode_value(E->get(), p_depth + 1, p_unheld) + ":" + _encode_value(d[E->get()], p_depth + 1, p_unheld);
			}
			return s + "}";
		}
		case Variant::ARRAY:
		case Variant::INT_ARRAY:
		case Variant::REAL_ARRAY:
		case Variant::STRING_ARRAY: {
			Array a = p_variant;
			String s = "[";
			for (int i = 0; i < a.size(); i++) {
				if (i > 0) {
					s += ", ";
				}
				s += _encode_value(a[i], p_depth + 1, p_unheld);
			}
			return s + "]";
		}
		case Variant::NIL: {
			return "nil";
		}
		default: {
			break;
		}
	}
	if (p_unheld && p_unheld->empty()) {
		String kind = Variant::get_type_name(p_variant.get_type());
		if (p_variant.get_type() == Variant::REAL) {
			*p_unheld = "a real that is not finite";
		} else if (nested && (p_variant.get_type() == Variant::VECTOR2 || p_variant.get_type() == Variant::VECTOR3)) {
			*p_unheld = "a value of type " + kind + " inside an array or a dictionary";
		} else {
			*p_unheld = "a value of type " + kind;
		}
	}
	return "nil";
}

String _encode_variant_held(const Variant &p_variant, String *r_unheld) {
	*r_unheld = String();
	return _encode_value(p_variant, 0, r_unheld);
}

String _encode_variant(const Variant &p_variant) {
	return _encode_value(p_variant, 0, nullptr);
}

// The position of the first p_what at or after p_from and before p_to (the
// end of the text when p_to is -1 or past it), or -1.
static int _find_char(const String &p_str, CharType p_what, int p_from, int p_to = -1) {
	int len = p_str.length();
	if (p_to >= 0 && p_to < len) {
		len = p_to;
	}
	const CharType *c = p_str.ptr();
	for (int i = p_from < 0 ? 0 : p_from; i < len; i++) {
		if (c[i] == p_what) {
			return i;
		}
	}
	return -1;
}

// p_key: the element is a dictionary key, which also ends at a ":" outside
// quotes and brackets. Without that a bare key (a number, a colour, nil)
// ran into its value: {1:2} read back as {nil:nil}.
static String _get_chunk_checked(const String &p_str, int &r_pos, int p_limit, const char *p_file, bool *r_failed, bool p_key = false) {
	*r_failed = false;
	// Every search stops where the chunk can end at the latest: searching to
	// the end of the text made reading a body of n elements cost n^2.
	int end = _find_char(p_str, ',', r_pos, p_limit);
	if (end == -1) {
		end = p_limit;
	}
	if (p_key) {
		int colon = _find_char(p_str, ':', r_pos);
		if (colon != -1 && colon < end) {
			end = colon;
		}
	}
	CharType kind = ',';
	const CharType openers[] = { '[', '{', '(', '"' };
	for (CharType o : openers) {
		int f = _find_char(p_str, o, r_pos, end);
		if (f != -1) {
			end = f;
			kind = o;
		}
	}

	if (kind == '"' || kind == '(') {
		int close = _find_char(p_str, kind == '"' ? '"' : ')', end + 1);
		if (close == -1) {
			_TEXT_ERR("_get_chunk", p_file, "Condition ' end==-1 ' is true. returned: Variant()");
			*r_failed = true;
			return String();
		}
		end = close + 1;
	} else if (kind == '[' || kind == '{') {
		CharType open = kind;
		CharType close = kind == '[' ? ']' : '}';
		// Brackets inside a quoted string are text: the writer escapes every
		// quote inside a string, so quotes here always come in pairs.
		int level = 1;
		int i = end + 1;
		const CharType *c = p_str.ptr();
		while (i < p_limit && level > 0) {
			if (c[i] == '"') {
				int q = _find_char(p_str, '"', i + 1);
				i = (q == -1 || q >= p_limit) ? p_limit : q + 1;
				continue;
			}
			if (c[i] == open) {
				level++;
			} else if (c[i] == close) {
				level--;
			}
			i++;
		}
		if (level != 0) {
			_TEXT_ERR("_get_chunk", p_file, "Condition ' level!=0 ' is true. returned: Variant()");
			*r_failed = true;
			return String();
		}
		end = i;
	}

	String chunk = p_str.substr(r_pos, end - r_pos);
	r_pos = end;
	while (r_pos < p_limit) {
		CharType c = p_str[r_pos];
		if (c != ',' && c != ' ' && c != ':') {
			break;
		}
		r_pos++;
	}
	return chunk;
}

String _get_chunk(const String &p_str, int &r_pos, int p_limit, const char *p_file) {
	bool failed;
	return _get_chunk_checked(p_str, r_pos, p_limit, p_file, &failed);
}

Vector<String> _decode_params(const String &p_string, const char *p_file) {
	int begin = p_string.find("(");
	if (begin == -1) {
		_TEXT_ERR("_decode_params", p_file, "Condition ' begin==-1 ' is true. returned: Vector<String>()");
		return Vector<String>();
	}
	begin++;
	int end = p_string.find(")");
	if (end < begin) {
		_TEXT_ERR("_decode_params", p_file, "Condition ' end<begin ' is true. returned: Vector<String>()");
		return Vector<String>();
	}
	return p_string.substr(begin, end - begin).split(",");
}

static int _hex_digit(CharType c) {
	if (c >= '0' && c <= '9') {
		return c - '0';
	}
	if (c >= 'A' && c <= 'F') {
		return c - 'A' + 10;
	}
	if (c >= 'a' && c <= 'f') {
		return c - 'a' + 10;
	}
	return -1;
}

static Variant _decode_image(const String &p_text, const char *p_file) {
	Vector<String> params = _decode_params(p_text, p_file);
	if (params.size() == 0 || (params.size() == 1 && params[0] == "")) {
		return Image();
	}
	if (params.size() != 5) {
		_TEXT_ERR("_decode_variant", p_file, "Condition ' params.size()!=5 ' is true. returned: Image()");
		return Image();
	}
	String fmt_name = params[0].strip_edges();
	int format = -1;
	for (int i = 0; i < Image::FORMAT_MAX; i++) {
		if (_image_format_names[i][0] && fmt_name == _image_format_names[i]) {
			format = i;
			break;
		}
	}
	if (format == -1) {
		_TEXT_ERR("_decode_variant", p_file, "Method/Function Failed, returning: Image()");
		return Image();
	}
	int mipmaps = params[1].to_int();
	int width = params[2].to_int();
	int height = params[3].to_int();
	if (width == 0 && height == 0) {
		return Image();
	}

	const String &hex = params[4];
	int len = hex.length() / 2;
	DVector<uint8_t> data;
	if (data.resize(len) != OK) {
		_TEXT_ERR("_decode_variant", p_file, "Method/Function Failed, returning: Image()");
		return Image();
	}
	{
		DVector<uint8_t>::Write w = data.write();
		int written = 0; // nibbles
		const CharType *c = hex.ptr();
		int n = hex.length();
		for (int i = 0; i < n && written < len * 2; i++) {
			if (c[i] == '<') {
				// An empty image, like every other refusal here: an error
				// code in the Variant would read as the integer 16.
				_TEXT_ERR("_decode_variant", p_file, "Condition ' c=='<' ' is true. returned: ERR_FILE_CORRUPT");
				return Image();
			}
			int v = _hex_digit(c[i]);
			if (v < 0) {
				continue;
			}
			if (written & 1) {
				w[written / 2] |= (uint8_t)v;
			} else {
				w[written / 2] = (uint8_t)(v << 4);
			}
			written++;
		}
		// Bytes the text held no digits for stay zero.
		for (int i = (written + 1) / 2; i < len; i++) {
			w[i] = 0;
		}
	}

	// The declared sizes must fit the data before the image is built.
	if (width < 1 || height < 1 || width > Image::MAX_WIDTH || height > Image::MAX_HEIGHT || mipmaps < 0 ||
			(format != Image::FORMAT_CUSTOM && data.size() != Image::get_image_data_size(width, height, (Image::Format)format, mipmaps))) {
		_TEXT_ERR("_decode_variant", p_file, "Image sizes do not match the image data.");
		return Image();
	}
	return Image(width, height, mipmaps, (Image::Format)format, data);
}

Variant _decode_variant(const String &p_string, const char *p_file, int p_depth) {
	String str = p_string.strip_edges();

	if (str.nocasecmp_to("true") == 0) {
		return true;
	}
	if (str.nocasecmp_to("false") == 0) {
		return false;
	}
	if (str.nocasecmp_to("nil") == 0) {
		return Variant();
	}
	if (str.is_valid_float()) {
		if (str.find(".") == -1) {
			return str.to_int();
		}
		return str.to_double();
	}
	if (str.begins_with("#")) {
		return Color::html(str);
	}
	if (str.begins_with("\"")) {
		int end = str.find_last("\"");
		if (end == 0) {
			_TEXT_ERR("_decode_variant", p_file, "Condition ' end==0 ' is true. returned: Variant()");
			return Variant();
		}
		return str.substr(1, end - 1).xml_unescape();
	}
	if (str.begins_with("[") || str.begins_with("{")) {
		bool is_array = str[0] == '[';
		int close_pos = str.find_last(is_array ? "]" : "}");
		if (close_pos == -1) {
			_TEXT_ERR("_decode_variant", p_file, "Condition ' close_pos==-1 ' is true. returned: Variant()");
			return Variant();
		}
		if (p_depth >= TEXT_FORM_MAX_DEPTH) {
			_TEXT_ERR("_decode_variant", p_file, "Arrays and dictionaries nest too deep, returning: Variant()");
			return Variant();
		}
		int pos = 1;
		bool failed = false;
		if (is_array) {
			Array array;
			while (pos < close_pos) {
				String s = _get_chunk_checked(str, pos, close_pos, p_file, &failed);
				if (failed) {
					break; // elements read so far are kept
				}
				array.push_back(_decode_variant(s, p_file, p_depth + 1));
			}
			return array;
		}
		Dictionary d;
		while (pos < close_pos) {
			String key = _get_chunk_checked(str, pos, close_pos, p_file, &failed, true);
			if (failed) {
				break;
			}
			String value = _get_chunk_checked(str, pos, close_pos, p_file, &failed);
			if (failed) {
				break;
			}
			d[_decode_variant(key, p_file, p_depth + 1)] = _decode_variant(value, p_file, p_depth + 1);
		}
		return d;
	}
	if (str.begins_with("key")) {
		Vector<String> params = _decode_params(str, p_file);
		if (params.size() != 1 && params.size() != 2) {
			_TEXT_ERR("_decode_variant", p_file, "Condition ' params.size()!=1 && params.size()!=2 ' is true. returned: Variant()");
			return Variant();
		}
		InputEvent ie;
		ie.type = InputEvent::KEY;
		int scode;
		if (params[0].is_numeric()) {
			scode = params[0].to_int();
			if (scode <= 9) {
				scode += 48; // the digit keys "0" to "9"
			}
		} else {
			scode = find_keycode(params[0]);
		}
		ie.key.scancode = (uint32_t)scode;
		if (params.size() == 2) {
			String mods = params[1].to_upper();
			ie.key.mod.control = mods.find("C") != -1;
			ie.key.mod.alt = mods.find("A") != -1;
			ie.key.mod.shift = mods.find("S") != -1;
			ie.key.mod.meta = mods.find("M") != -1;
		}
		return ie;
	}
	if (str.begins_with("mbutton") || str.begins_with("jbutton") || str.begins_with("jaxis")) {
		Vector<String> params = _decode_params(str, p_file);
		if (params.size() != 2) {
			_TEXT_ERR("_decode_variant", p_file, "Condition ' params.size()!=2 ' is true. returned: Variant()");
			return Variant();
		}
		InputEvent ie;
		ie.device = params[0].to_int();
		int index = params[1].to_int();
		if (str.begins_with("mbutton")) {
			ie.type = InputEvent::MOUSE_BUTTON;
			ie.mouse_button.button_index = index;
		} else if (str.begins_with("jbutton")) {
			ie.type = InputEvent::JOYSTICK_BUTTON;
			ie.joy_button.button_index = index;
		} else {
			ie.type = InputEvent::JOYSTICK_MOTION;
			ie.joy_motion.axis = index;
		}
		return ie;
	}
	if (str.begins_with("img")) {
		return _decode_image(str, p_file);
	}
	if (str.find(",") != -1) {
		Vector<float> f = str.split_floats(",");
		if (f.size() == 2) {
			return Vector2(f[0], f[1]);
		}
		if (f.size() == 3) {
			return Vector3(f[0], f[1], f[2]);
		}
		_TEXT_ERR("_decode_variant", p_file, "Method/Function Failed, returning: Variant()");
		return Variant();
	}
	return Variant();
}

// ---------------------------------------------------------------------------
// Paths
// ---------------------------------------------------------------------------

// Whether p_path is p_dir itself or lies below it: "/game2/x" is not under
// "/game".
static bool _is_in_dir(const String &p_path, const String &p_dir) {
	if (!p_path.begins_with(p_dir)) {
		return false;
	}
	if (p_path.length() == p_dir.length() || p_dir.ends_with("/")) {
		return true;
	}
	return p_path[p_dir.length()] == '/';
}

String Globals::localize_path(const String &p_path) const {
	if (resource_path == "") {
		return p_path;
	}

	if (p_path.find(":/") != -1) {
		return p_path.simplify_path();
	}

	String path = p_path.replace("\\", "/").simplify_path();

	DirAccess *dir = DirAccess::create(DirAccess::ACCESS_FILESYSTEM);
	if (!dir) {
		return p_path;
	}

	if (dir->change_dir(path) == OK) {
		String cwd = dir->get_current_dir().replace("\\", "/");
		memdelete(dir);

		if (_is_in_dir(cwd, resource_path)) {
			return cwd.replace_first(resource_path, "res:/");
		}
		return p_path;
	}
	memdelete(dir);

	int sep = path.find_last("/");
	if (sep == -1) {
		return "res://" + path;
	}

	String parent = path.substr(0, sep);
	String plocal = localize_path(parent);
	if (plocal == "") {
		return "";
	}
	return plocal + path.substr(sep, path.length() - sep);
}

String Globals::globalize_path(const String &p_path) const {
	if (!p_path.begins_with("res://")) {
		return p_path;
	}
	if (resource_path != "") {
		return p_path.replace("res:/", resource_path);
	}
	return p_path.replace("res://", "");
}

// ---------------------------------------------------------------------------
// Finding the project
// ---------------------------------------------------------------------------

bool Globals::_load_resource_pack(const String &p_pack) {
	PackedData *pd = PackedData::get_singleton();
	if (!pd || pd->is_disabled()) {
		return false;
	}
	if (pd->add_pack(p_pack) != OK) {
		return false;
	}
	// "res://" directories now list what the packs hold.
	DirAccess::make_default<DirAccessPack>(DirAccess::ACCESS_RESOURCES);
	using_datapack = true;
	return true;
}

bool Globals::_load_settings_trio(const String &p_prefix) {
	bool found = _load_settings(p_prefix + "engine.cfg") == OK;
	if (!found) {
		found = _load_settings_binary(p_prefix + "engine.cfb") == OK;
	}
	if (found) {
		_load_settings(p_prefix + "override.cfg");
	}
	return found;
}

// Where the game lives, tried in order: a main pack named on the command line,
// a pack appended to the executable, the OS's resource directory, then the
// working directory (or p_path) and its parents, each with a "data.pck" /
// "data.pcz" or an engine.cfg / engine.cfb. The first that applies decides;
// only the upward search fails (ERR_FILE_NOT_FOUND) when no settings file is
// found.
Error Globals::setup(const String &p_path, const String &p_main_pack) {
	if (p_main_pack != "") {
		bool ok = _load_resource_pack(p_main_pack);
		CHECK_COND_V(!ok, ERR_CANT_OPEN);
		_load_settings_trio("res://");
		return OK;
	}

	String exec_path = OS::get_singleton() ? OS::get_singleton()->get_executable_path() : String();
	if (exec_path != "" && _load_resource_pack(exec_path)) {
		if (p_path != "") {
			resource_path = p_path;
		} else {
			DirAccess *d = DirAccess::create(DirAccess::ACCESS_FILESYSTEM);
			if (d) {
				resource_path = d->get_current_dir();
				memdelete(d);
			}
		}
		_load_settings_trio("res://");
		return OK;
	}

	// A project on a remote file server: "res://" files come from the server
	// and there is no local resource directory.
	if (FileAccessNetworkClient::singleton) {
		_load_settings_trio("res://");
		return OK;
	}

	String os_res_dir = OS::get_singleton() ? OS::get_singleton()->get_resource_dir() : String();
	if (os_res_dir != "") {
		resource_path = os_res_dir.replace("\\", "/");
		if (resource_path.length() && resource_path[resource_path.length() - 1] == '/') {
			resource_path = resource_path.substr(0, resource_path.length() - 1);
		}
		print_line("has res dir: " + resource_path);
		if (!_load_resource_pack("res://data.pck")) {
			_load_resource_pack("res://data.pcz");
		}
		print_line("exists engine cfg? " + itos(FileAccess::exists("/engine.cfg")));
		if (_load_settings("res://engine.cfg") == OK || _load_settings_binary("res://engine.cfb") == OK) {
			print_line("loaded engine.cfg");
			_load_settings("res://override.cfg");
		}
		return OK;
	}

	DirAccess *d = DirAccess::create(DirAccess::ACCESS_FILESYSTEM);
	if (!d) {
		resource_path = p_path;
		if (resource_path.length() && resource_path[resource_path.length() - 1] == '/') {
			resource_path = resource_path.substr(0, resource_path.length() - 1);
		}
		return OK;
	}

	d->change_dir(p_path);
	String candidate = d->get_current_dir();
	String current_dir = candidate;
	bool found = false;
	bool packed = false;

	if (_load_resource_pack(candidate + "/data.pck") || _load_resource_pack(candidate + "/data.pcz")) {
		found = _load_settings_trio("res://");
		packed = true;
	}

	if (!packed) {
		while (true) {
			if (_load_settings_trio(candidate + "/")) {
				current_dir = candidate;
				found = true;
				break;
			}
			d->change_dir("..");
			if (d->get_current_dir() == candidate) {
				break; // the top of the file system
			}
			candidate = d->get_current_dir();
		}
	}

	resource_path = current_dir.replace("\\", "/");
	memdelete(d);
	if (!found) {
		return ERR_FILE_NOT_FOUND;
	}
	if (resource_path.length() && resource_path[resource_path.length() - 1] == '/') {
		resource_path = resource_path.substr(0, resource_path.length() - 1);
	}
	return OK;
}

// ---------------------------------------------------------------------------
// Settings files
// ---------------------------------------------------------------------------
//
// engine.cfg / override.cfg: lines "[section]", "key=value" (value in the text
// form above), ";" comments outside quotes. "[global]" and "[]" name the
// empty section.
//
// engine.cfb, every integer unsigned 32-bit little-endian:
//   "ECFG" | count | count x ( key length | key UTF-8 | value length | value )
// with each value in the variant marshalling.

static const uint32_t BINARY_SETTINGS_HEADER_SIZE = 8; // magic + count

// Removes a ";" comment that stands outside double quotes.
static String _cut_comment(const String &p_line) {
	int quotes = 0;
	for (int i = 0; i < p_line.length(); i++) {
		CharType c = p_line[i];
		if (c == '"') {
			quotes++;
		} else if (c == ';' && (quotes % 2) == 0) {
			return p_line.substr(0, i);
		}
	}
	return p_line;
}

// Follows the reader below over one line: a line break, a carriage return
// or a zero byte would split or shorten it, and the rest is what the reader
// makes of the line's text.
bool _settings_line_reads_back(const String &p_line, bool p_header, const String &p_name, const String &p_value) {
	for (int i = 0; i < p_line.length(); i++) {
		const CharType c = p_line[i];
		if (c == '\n' || c == '\r' || c == 0) {
			return false;
		}
	}
	const String line = _cut_comment(p_line.strip_edges());
	if (p_header) {
		return line.begins_with("[") && line.find_last("]") == line.length() - 1 && line.substr(1, line.length() - 2) == p_name;
	}
	const int eqpos = line.find("=");
	if (line.begins_with("[") || eqpos == -1) {
		return false;
	}
	return line.substr(0, eqpos).strip_edges() == p_name && line.substr(eqpos + 1, line.length() - eqpos - 1).strip_edges() == p_value.strip_edges();
}

// One line of the file as bytes: up to a line feed or a zero byte, carriage
// returns dropped. False at the end of the file with nothing read.
static bool _read_settings_line(FileAccess *f, Vector<char> &r_line) {
	r_line.clear();
	if (f->eof_reached()) {
		return false;
	}
	uint8_t c = f->get_8();
	while (!f->eof_reached()) {
		if (c == '\n' || c == '\0') {
			break;
		}
		if (c != '\r') {
			r_line.push_back((char)c);
		}
		c = f->get_8();
	}
	return true;
}

Error _read_settings_text(const String &p_path, const char *p_function, const char *p_src_file, SettingsTextHandler p_handler, void *p_userdata) {
	Error err = OK;
	FileAccess *f = FileAccess::open(p_path, FileAccess::READ, &err);
	if (!f) {
		return err != OK ? err : ERR_FILE_CANT_OPEN;
	}

	// After a header that cannot be read, the keys up to the next good header
	// are skipped: they must not land in the section before it.
	bool skipping = false;
	int line_count = 0;
	Vector<char> bytes;
	while (_read_settings_line(f, bytes)) {
		line_count++;
		const _SettingsTextPlace place = { &p_path, line_count };
		String line;
		if (bytes.size() && line.parse_utf8(bytes.ptr(), bytes.size())) {
			int first = 0;
			while (first < bytes.size() && (bytes[first] == ' ' || bytes[first] == '\t')) {
				first++;
			}
			bool header = first < bytes.size() && bytes[first] == '[';
			if (header) {
				skipping = true;
			}
			// Both texts are made before the detail is set: a check passing
			// in between would drop it.
			const String message = "Invalid UTF-8 on line " + itos(line_count) + " of file " + p_path;
			const String detail = place.text() + (header ? ": the keys up to the next section header are skipped" : "");
			EXPLAIN(detail);
			_err_print_error(p_function, p_src_file, __LINE__, message);
			continue;
		}
		line = line.strip_edges();
		if (line == "") {
			continue;
		}
		line = _cut_comment(line);
		if (line == "") {
			continue;
		}

		if (line.begins_with("[")) {
			int end = line.find_last("]");
			if (end != line.length() - 1) {
				skipping = true;
				const String detail = place.text() + ": the keys up to the next section header are skipped";
				EXPLAIN(detail);
				_err_print_error(p_function, p_src_file, __LINE__, "Condition ' end!=line.length()-1 ' is true. Continuing..:");
				continue;
			}
			skipping = false;
			p_handler(p_userdata, true, line.substr(1, line.length() - 2), String());
		} else if (line.find("=") != -1) {
			if (skipping) {
				continue;
			}
			int eqpos = line.find("=");
			String var = line.substr(0, eqpos).strip_edges();
			String value = line.substr(eqpos + 1, line.length() - eqpos - 1).strip_edges();
			_settings_text_where = &place;
			p_handler(p_userdata, false, var, value);
			_settings_text_where = nullptr;
		} else {
			const String message = "Syntax error on line " + itos(line_count) + " of file " + p_path;
			const String detail = place.text();
			EXPLAIN(detail);
			_err_print_error(p_function, p_src_file, __LINE__, message);
		}
	}
	memdelete(f);
	return OK;
}

struct _SettingsLoad {
	Globals *globals;
	String prefix;
};

static void _settings_line(void *p_userdata, bool p_header, const String &p_name, const String &p_value) {
	_SettingsLoad *ld = (_SettingsLoad *)p_userdata;
	if (p_header) {
		ld->prefix = (p_name == "" || p_name == "global") ? String() : p_name + "/";
		return;
	}
	String name = ld->prefix + p_name;
	ld->globals->set(name, _decode_variant(p_value));
	ld->globals->set_persisting(name, true);
}

Error Globals::_load_settings(const String &p_path) {
	_SettingsLoad ld;
	ld.globals = this;
	return _read_settings_text(p_path, "_load_settings", "core/globals.cpp", _settings_line, &ld);
}

Error Globals::_load_settings_binary(const String &p_path) {
	Error err = OK;
	FileAccess *f = FileAccess::open(p_path, FileAccess::READ, &err);
	if (!f) {
		return err != OK ? err : ERR_FILE_CANT_OPEN;
	}

	// Lengths are checked against what remains of the file before anything
	// is allocated; a damaged layout loads nothing (the entries are applied
	// only once the whole file was walked).
	uint64_t len = f->get_len();
	uint8_t hdr[4] = {};
	f->get_buffer(hdr, 4);
	if (len < BINARY_SETTINGS_HEADER_SIZE || hdr[0] != 'E' || hdr[1] != 'C' || hdr[2] != 'F' || hdr[3] != 'G') {
		memdelete(f);
		EXPLAIN("Corrupted header in binary engine.cfb (not ECFG)");
		FAIL_NOW_V(ERR_FILE_CORRUPT;);
	}

	struct Entry {
		String key;
		Vector<uint8_t> value;
	};
	List<Entry> entries;
	uint32_t count = f->get_32();
	bool damaged = false;
	for (uint32_t i = 0; i < count && !damaged; i++) {
		Entry e;
		for (int part = 0; part < 2; part++) {
			uint64_t pos = f->get_pos();
			if (len - pos < 4) {
				damaged = true;
				break;
			}
			uint32_t slen = f->get_32();
			if ((uint64_t)slen > len - pos - 4 || slen > (uint32_t)INT32_MAX) {
				damaged = true;
				break;
			}
			Vector<uint8_t> buf;
			if (buf.resize((int)slen) != OK) {
				damaged = true;
				break;
			}
			if (slen > 0 && f->get_buffer(buf.ptr(), (int)slen) != (int)slen) {
				damaged = true;
				break;
			}
			if (part == 0) {
				e.key.parse_utf8(slen ? (const char *)buf.ptr() : "", (int)slen);
			} else {
				e.value = buf;
			}
		}
		if (!damaged) {
			entries.push_back(e);
		}
	}
	memdelete(f);
	if (damaged) {
		EXPLAIN("Truncated or damaged entry in binary settings file: " + p_path);
		FAIL_NOW_V(ERR_FILE_CORRUPT);
	}

	for (List<Entry>::Element *E = entries.front(); E; E = E->next()) {
		Variant value;
		const Vector<uint8_t> &v = E->get().value;
		err = decode_variant(value, v.ptr(), v.size());
		if (err != OK) {
			EXPLAIN("Error decoding property: " + E->get().key);
		}
		CHECK_CONTINUE(err!=OK);
		set(E->get().key, value);
		set_persisting(E->get().key, true);
	}
	return OK;
}

// Replacing a file: the content goes to a temporary file made new in the
// target's folder ("<path>.<process id>.<six letters>.tmp", created
// exclusively, so a link planted under that name is never written through)
// and is renamed over the target only when every write, the flush to the disk
// and the close succeeded. On any failure the temporary file is removed and
// the target keeps its old content. A process killed while saving cannot
// remove its file: the next save of the same target removes the temporary
// files of processes that no longer run.

// Tries before giving up on a folder whose candidate names are all taken.
static const int REPLACING_NAME_TRIES = 64;

String _replacing_temp_name(const String &p_path) {
	// Distinct per call and hard to guess ahead: the clock, the process and
	// a counter, stirred. O_EXCL is what makes the file safe; the name only
	// makes a collision (and so a retry) rare.
	static std::atomic<uint64_t> counter{ 0 };
	uint64_t x = counter.fetch_add(1) * 0x9E3779B97F4A7C15ull;
	int pid = 0;
	if (OS::get_singleton()) {
		x ^= OS::get_singleton()->get_ticks_usec();
		pid = OS::get_singleton()->get_process_ID();
		x ^= (uint64_t)(uint32_t)pid << 40;
	}
	x ^= (uint64_t)(uintptr_t)&counter;
	const char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
	char suffix[8];
	for (int i = 0; i < 6; i++) {
		x += 0x9E3779B97F4A7C15ull;
		uint64_t z = x;
		z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
		z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
		z ^= z >> 31;
		suffix[i] = letters[z % 62];
	}
	suffix[6] = 0;
	return p_path + "." + itos(pid > 0 ? pid : 0) + "." + String(suffix) + ".tmp";
}

// The process id in a temporary name made for p_file ("<p_file>.<id>.<six
// letters>.tmp"), or 0 when p_name is not one.
static int _replacing_name_owner(const String &p_name, const String &p_file) {
	int prefix = p_file.length() + 1;
	int len = p_name.length();
	if (len < prefix + 2 + 1 + 6 + 4 || !p_name.begins_with(p_file + ".") || !p_name.ends_with(".tmp")) {
		return 0;
	}
	int dot = len - 4 - 6 - 1;
	if (p_name[dot] != '.') {
		return 0;
	}
	for (int i = dot + 1; i < dot + 7; i++) {
		CharType c = p_name[i];
		if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) {
			return 0;
		}
	}
	if (dot - prefix > 9) {
		return 0;
	}
	int pid = 0;
	for (int i = prefix; i < dot; i++) {
		CharType c = p_name[i];
		if (c < '0' || c > '9') {
			return 0;
		}
		pid = pid * 10 + (c - '0');
	}
	return pid;
}

void _remove_stale_replacing_files(const String &p_path) {
	OS *os = OS::get_singleton();
	if (!os) {
		return;
	}
	int own = os->get_process_ID();
	String dir = p_path.get_base_dir();
	String file = p_path.get_file();
	DirAccess *d = DirAccess::create_for_path(p_path);
	if (!d) {
		return;
	}
	if (d->change_dir(dir) != OK || d->list_dir_begin()) {
		memdelete(d);
		return;
	}
	List<String> stale;
	for (String name = d->get_next(); name != ""; name = d->get_next()) {
		int pid = _replacing_name_owner(name, file);
		// This process's own files may be saves still under way.
		if (pid > 0 && pid != own && !d->current_is_dir() && !os->is_process_running(pid)) {
			stale.push_back(name);
		}
	}
	d->list_dir_end();
	for (List<String>::Element *E = stale.front(); E; E = E->next()) {
		d->remove(E->get());
	}
	memdelete(d);
}

FileAccess *_open_file_replacing(const String &p_path, String *r_temp_path, Error *r_error, FileAccess *p_wrapper) {
	_remove_stale_replacing_files(p_path);
	Error err = ERR_ALREADY_EXISTS;
	for (int i = 0; i < REPLACING_NAME_TRIES && err == ERR_ALREADY_EXISTS; i++) {
		String temp = _replacing_temp_name(p_path);
		FileAccess *f = nullptr;
		if (p_wrapper) {
			err = p_wrapper->reopen(temp, FileAccess::WRITE | FileAccess::CREATE_NEW);
			f = err == OK ? p_wrapper : nullptr;
		} else {
			f = FileAccess::open(temp, FileAccess::WRITE | FileAccess::CREATE_NEW, &err);
		}
		if (f) {
			*r_temp_path = temp;
			if (r_error) {
				*r_error = OK;
			}
			return f;
		}
	}
	if (r_error) {
		*r_error = err != OK ? err : ERR_FILE_CANT_OPEN;
	}
	return nullptr;
}

Error _close_file_replacing(FileAccess *p_file, const String &p_temp_path, const String &p_path, Error p_content_error) {
	Error err = p_content_error;
	if (err == OK) {
		err = p_file->get_error();
	}
	p_file->close();
	if (err == OK) {
		err = p_file->get_error();
	}
	memdelete(p_file);

	DirAccess *d = DirAccess::create_for_path(p_path);
	if (!d) {
		return err != OK ? err : ERR_CANT_CREATE;
	}
	if (err == OK) {
		err = d->rename(p_temp_path, p_path);
	}
	if (err != OK) {
		d->remove(p_temp_path);
	}
	memdelete(d);
	return err;
}

static String _setting_name(const String &p_section, const String &p_key) {
	return p_section == "" ? p_key : p_section + "/" + p_key;
}

// What a save writes for a setting: the caller's custom value when it gives
// one, else the stored one.
Variant Globals::_saved_value(const String &p_name, const Map<String, Variant> &p_custom) {
	const Map<String, Variant>::Element *C = p_custom.find(p_name);
	return C ? C->get() : get(p_name);
}

// Whether the text reader takes the line p_line (key, "=", value) back as
// the setting p_key of p_section. Names a text file cannot hold: a section
// or key with a line break, a section a ";" comment would cut, a key with
// "=" or a comment in it, blanks at its ends, or a "[" first. The "global"
// section is read back as the empty one; that is the format's own rule,
// not a loss. But a key of it that starts with "/" ("global//x") would come
// back as a name that starts with "/", which no settings file can hold: the
// next save of what was read would fail.
static bool _text_form_keeps_name(const String &p_section, const String &p_key, const String &p_line) {
	for (const String *part : { &p_section, &p_key }) {
		if (part->find("\n") != -1 || part->find("\r") != -1) {
			return false;
		}
	}
	if (p_section == "global" && p_key.begins_with("/")) {
		return false;
	}
	if (p_section != "" && p_section != "global") {
		const String header = "[" + p_section + "]";
		if (_cut_comment(header) != header) {
			return false;
		}
	}
	const String line = p_line.strip_edges();
	if (line.begins_with("[") || _cut_comment(line) != line) {
		return false;
	}
	return line.substr(0, line.find("=")).strip_edges() == p_key;
}

Error Globals::_save_settings_text(const String &p_file, const Map<String, List<String>> &p_props, const Map<String, Variant> &p_custom) {
	// Every line is made and checked before the file is touched: a save that
	// would write one setting as another fails and leaves the old file whole.
	List<String> lines; // in the order of p_props, section by section
	for (const Map<String, List<String>>::Element *E = p_props.front(); E; E = E->next()) {
		for (const List<String>::Element *F = E->get().front(); F; F = F->next()) {
			const String name = _setting_name(E->key(), F->get());
			const String line = F->get() + "=" + _encode_variant(_saved_value(name, p_custom));
			const bool keeps_name = _text_form_keeps_name(E->key(), F->get(), line);
			if (!keeps_name) {
				EXPLAIN("The setting \"" + name + "\" cannot be written to a text settings file: it would be read back as another setting");
				CHECK_COND_V(!keeps_name, ERR_INVALID_DATA);
			}
			lines.push_back(line);
		}
	}

	Error err = OK;
	String temp;
	FileAccess *file = _open_file_replacing(p_file, &temp, &err);
	if (err) {
		EXPLAIN("Coudln't save engine.cfg - " + p_file);
		CHECK_COND_V(err, err);
	}

	const List<String>::Element *L = lines.front();
	for (const Map<String, List<String>>::Element *E = p_props.front(); E; E = E->next()) {
		if (E != p_props.front()) {
			file->store_string("\n");
		}
		if (E->key() != "") {
			file->store_string("[" + E->key() + "]\n\n");
		}
		for (int i = 0; i < E->get().size(); i++, L = L->next()) {
			file->store_string(L->get() + "\n");
		}
	}
	return _close_file_replacing(file, temp, p_file, OK);
}

Error Globals::_save_settings_binary(const String &p_file, const Map<String, List<String>> &p_props, const Map<String, Variant> &p_custom) {
	Error err = OK;
	String temp;
	FileAccess *file = _open_file_replacing(p_file, &temp, &err);
	if (err != OK) {
		EXPLAIN("Coudln't save engine.cfb at " + p_file);
		CHECK_COND_V(err, err);
	}

	uint8_t hdr[4] = { 'E', 'C', 'F', 'G' };
	file->store_buffer(hdr, 4);
	int count = 0;
	for (const Map<String, List<String>>::Element *E = p_props.front(); E; E = E->next()) {
		count += E->get().size();
	}
	file->store_32((uint32_t)count);

	for (const Map<String, List<String>>::Element *E = p_props.front(); E; E = E->next()) {
		for (const List<String>::Element *F = E->get().front(); F; F = F->next()) {
			String key = _setting_name(E->key(), F->get());
			Variant value = _saved_value(key, p_custom);

			int len = 0;
			err = encode_variant(value, nullptr, len);
			Vector<uint8_t> buff;
			if (err == OK && buff.resize(len) != OK) {
				err = ERR_OUT_OF_MEMORY;
			}
			if (err == OK) {
				err = encode_variant(value, buff.ptr(), len);
			}
			if (err != OK) {
				// The old file stays whole: the partial one is discarded.
				_close_file_replacing(file, temp, p_file, err);
			}
			CHECK_COND_V(err != OK, ERR_INVALID_DATA);

			CharString utf8 = key.utf8();
			file->store_32((uint32_t)utf8.length());
			file->store_buffer((const uint8_t *)utf8.get_data(), utf8.length());
			file->store_32((uint32_t)buff.size());
			file->store_buffer(buff.ptr(), buff.size());
		}
	}
	return _close_file_replacing(file, temp, p_file, OK);
}

Error Globals::save_custom(const String &p_path, const Map<String, Variant> &p_custom, const Set<String> &p_ignore_masks) {
	CHECK_COND_V(p_path=="", ERR_INVALID_PARAMETER);

	Set<_VCSort> vclist;
	for (const Map<StringName, VariantContainer>::Element *G = props.front(); G; G = G->next()) {
		const VariantContainer &v = G->get();
		if (!v.persist) {
			continue;
		}
		String name = G->key();
		if (p_custom.has(name)) {
			continue;
		}
		bool discard = false;
		for (const Set<String>::Element *E = p_ignore_masks.front(); E; E = E->next()) {
			if (name.match(E->get())) {
				discard = true;
				break;
			}
		}
		if (discard) {
			continue;
		}
		_VCSort vc;
		vc.name = name;
		vc.order = v.order;
		vclist.insert(vc);
	}
	for (const Map<String, Variant>::Element *E = p_custom.front(); E; E = E->next()) {
		_VCSort vc;
		vc.name = E->key();
		vc.order = CUSTOM_ORDER;
		vclist.insert(vc);
	}

	Map<String, List<String>> sections;
	for (const Set<_VCSort>::Element *E = vclist.front(); E; E = E->next()) {
		String section;
		String key = E->get().name;
		int div = key.find("/");
		// A name that starts with "/" has an empty section, and neither file
		// kind can tell it from the name without that "/": it would come
		// back as another setting. Nothing is written.
		if (div == 0) {
			EXPLAIN("The setting \"" + key + "\" cannot be written to a settings file: it would be read back as another setting");
			CHECK_COND_V(div == 0, ERR_INVALID_DATA);
		}
		if (div != -1) {
			section = key.substr(0, div);
			key = key.substr(div + 1, key.length() - div - 1);
		}
		sections[section].push_back(key);
	}

	if (p_path.ends_with(".cfg")) {
		return _save_settings_text(p_path, sections, p_custom);
	} else if (p_path.ends_with(".cfb")) {
		return _save_settings_binary(p_path, sections, p_custom);
	}
	EXPLAIN("Unknown config file format: " + p_path);
	FAIL_NOW_V(ERR_FILE_UNRECOGNIZED);
}

Error Globals::save() {
	// Without a resource directory the path would be "/engine.cfg", at the
	// root of the file system.
	CHECK_COND_V(resource_path=="", ERR_UNCONFIGURED);
	return save_custom(resource_path + "/engine.cfg");
}

Error Globals::_save_custom_bnd(const String &p_file) {
	return save_custom(p_file);
}

Vector<String> Globals::get_optimizer_presets() const {
	List<PropertyInfo> pi;
	get_property_list(&pi);
	Vector<String> names;
	for (List<PropertyInfo>::Element *E = pi.front(); E; E = E->next()) {
		if (!E->get().name.begins_with("optimizer_presets/")) {
			continue;
		}
		names.push_back(E->get().name.get_slicec('/', 1));
	}
	names.sort();
	return names;
}

// ---------------------------------------------------------------------------
// Singletons
// ---------------------------------------------------------------------------

void Globals::add_singleton(const Singleton &p_singleton) {
	singletons.push_back(p_singleton);
}

void Globals::get_singletons(List<Singleton> *p_singletons) const {
	for (const List<Singleton>::Element *E = singletons.front(); E; E = E->next()) {
		p_singletons->push_back(E->get());
	}
}

Object *Globals::get_singleton_object(const String &p_name) const {
	for (const List<Singleton>::Element *E = singletons.front(); E; E = E->next()) {
		if (E->get().name == p_name) {
			return E->get().ptr;
		}
	}
	return nullptr;
}

bool Globals::has_singleton(const String &p_name) const {
	return get_singleton_object(p_name) != nullptr;
}

// ---------------------------------------------------------------------------
// Construction
// ---------------------------------------------------------------------------

void Globals::_bind_methods() {
	ObjectTypeDB::bind_method(_MD("has", "name"), &Globals::has);
	ObjectTypeDB::bind_method(_MD("set_order", "name", "pos"), &Globals::set_order);
	ObjectTypeDB::bind_method(_MD("get_order", "name"), &Globals::get_order);
	ObjectTypeDB::bind_method(_MD("set_persisting", "name", "enable"), &Globals::set_persisting);
	ObjectTypeDB::bind_method(_MD("is_persisting", "name"), &Globals::is_persisting);
	ObjectTypeDB::bind_method(_MD("clear", "name"), &Globals::clear);
	ObjectTypeDB::bind_method(_MD("localize_path", "path"), &Globals::localize_path);
	ObjectTypeDB::bind_method(_MD("globalize_path", "path"), &Globals::globalize_path);
	ObjectTypeDB::bind_method(_MD("save"), &Globals::save);
	ObjectTypeDB::bind_method(_MD("has_singleton"), &Globals::has_singleton);
	ObjectTypeDB::bind_method(_MD("get_singleton"), &Globals::get_singleton_object);
	ObjectTypeDB::bind_method(_MD("load_resource_pack"), &Globals::_load_resource_pack);
	ObjectTypeDB::bind_method(_MD("save_custom"), &Globals::_save_custom_bnd);
}

static InputEvent _key_event(uint32_t p_scancode, bool p_shift = false) {
	InputEvent ev;
	ev.type = InputEvent::KEY;
	ev.key.scancode = p_scancode;
	ev.key.mod.shift = p_shift;
	return ev;
}

static InputEvent _joy_button_event(int p_button) {
	InputEvent ev;
	ev.type = InputEvent::JOYSTICK_BUTTON;
	ev.joy_button.button_index = p_button;
	return ev;
}

Globals::Globals() {
	singleton = this;
	mutex = Mutex::create(true);

	set("application/name", "");
	set("application/main_scene", "");
	set("application/disable_stdout", false);
	set("application/use_shared_user_dir", true);

	// Joystick buttons: 0 accept, 1 cancel, 3 select; 12 to 15 the d-pad
	// up, down, left, right.
	struct DefaultAction {
		const char *name;
		InputEvent events[4];
		int count;
	};
	const DefaultAction actions[] = {
		{ "input/ui_accept", { _key_event(KEY_RETURN), _key_event(KEY_ENTER), _key_event(KEY_SPACE), _joy_button_event(0) }, 4 },
		{ "input/ui_select", { _key_event(KEY_SPACE), _joy_button_event(3) }, 2 },
		{ "input/ui_cancel", { _key_event(KEY_ESCAPE), _joy_button_event(1) }, 2 },
		{ "input/ui_focus_next", { _key_event(KEY_TAB) }, 1 },
		{ "input/ui_focus_prev", { _key_event(KEY_TAB, true) }, 1 },
		{ "input/ui_left", { _key_event(KEY_LEFT), _joy_button_event(14) }, 2 },
		{ "input/ui_right", { _key_event(KEY_RIGHT), _joy_button_event(15) }, 2 },
		{ "input/ui_up", { _key_event(KEY_UP), _joy_button_event(12) }, 2 },
		{ "input/ui_down", { _key_event(KEY_DOWN), _joy_button_event(13) }, 2 },
		{ "input/ui_page_up", { _key_event(KEY_PAGEUP) }, 1 },
		{ "input/ui_page_down", { _key_event(KEY_PAGEDOWN) }, 1 },
	};
	for (const DefaultAction &a : actions) {
		Array va;
		for (int i = 0; i < a.count; i++) {
			va.push_back(a.events[i]);
		}
		set(a.name, va);
	}

	// Editor hints of settings whose values come from _GLOBAL_DEF elsewhere.
	const char *thread_models = "Single-Unsafe,Single-Safe,Multi-Threaded";
	custom_prop_info["application/main_scene"] = PropertyInfo(Variant::STRING, "application/main_scene", PROPERTY_HINT_FILE, "scn,res,xscn,xml");
	custom_prop_info["display/orientation"] = PropertyInfo(Variant::STRING, "display/orientation", PROPERTY_HINT_ENUM,
			"landscape,portrait,reverse_landscape,reverse_portrait,sensor_landscape,sensor_portrait,sensor");
	custom_prop_info["render/mipmap_policy"] = PropertyInfo(Variant::INT, "render/mipmap_policy", PROPERTY_HINT_ENUM, "Allow,Allow For Po2,Disallow");
	custom_prop_info["render/thread_model"] = PropertyInfo(Variant::INT, "render/thread_model", PROPERTY_HINT_ENUM, thread_models);
	custom_prop_info["physics_2d/thread_model"] = PropertyInfo(Variant::INT, "physics_2d/thread_model", PROPERTY_HINT_ENUM, thread_models);
}

Globals::~Globals() {
	if (singleton == this) {
		singleton = nullptr;
	}
	if (mutex) {
		memdelete(mutex);
	}
}
