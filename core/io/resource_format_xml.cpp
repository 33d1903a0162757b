/*
 * Loads and saves resources as XML text. On loading, get_char feeds parse_tag, which keeps the
 * open elements on tag_stack; a poll call handles one top-level element, and _parse_property turns
 * the elements inside it into values, calling itself for containers. Whatever finishes an element
 * must consume its end tag and pop it, or later tags no longer match the stack. On saving,
 * _find_resources sorts what the main resource reaches into external and stored resources before
 * the target is opened, and _write then puts out externals, stored resources and the main one
 * last. Renaming dependencies edits the external elements and copies the rest.
 */
#include "core/io/resource_format_xml.h"

// Index of this file:
//   [SECTION] Shared tables and helpers
//   [SECTION] Tag tokenizer and document header
//   [SECTION] Property values (reading)
//   [SECTION] Staged loading
//   [SECTION] Format loader
//   [SECTION] Dependencies: listing and renaming
//   [SECTION] Saver

#include "core/globals.h"
#include "core/image.h"
#include "core/object_type_db.h"
#include "core/os/dir_access.h"
#include "core/os/input_event.h"
#include "core/print_string.h"

#include <limits>

//////////////////////////////////////////////////////////////////////////////
// [SECTION] Shared tables and helpers

static const char *const _xml_version_name = "Orvane Engine v2.0.alpha.custom_build";

// Image format <-> word. The YUV formats have none: such an image is written
// without `format` and its element does not read back.
static const struct {
	// The loader searches by word and the saver by format, and both take the first match, so each
	// word and each format stands here once. FORMAT_MAX must stay out: the loader uses it to mean
	// that no word matched.
	Image::Format format;
	const char *word;
} _xml_image_formats[] = {
	{ Image::FORMAT_GRAYSCALE, "grayscale" },
	{ Image::FORMAT_INTENSITY, "intensity" },
	{ Image::FORMAT_GRAYSCALE_ALPHA, "grayscale_alpha" },
	{ Image::FORMAT_RGB, "rgb" },
	{ Image::FORMAT_RGBA, "rgba" },
	{ Image::FORMAT_INDEXED, "indexed" },
	{ Image::FORMAT_INDEXED_ALPHA, "indexed_alpha" },
	{ Image::FORMAT_BC1, "bc1" },
	{ Image::FORMAT_BC2, "bc2" },
	{ Image::FORMAT_BC3, "bc3" },
	{ Image::FORMAT_BC4, "bc4" },
	{ Image::FORMAT_BC5, "bc5" },
	{ Image::FORMAT_PVRTC2, "pvrtc2" },
	{ Image::FORMAT_PVRTC2_ALPHA, "pvrtc2a" },
	{ Image::FORMAT_PVRTC4, "pvrtc4" },
	{ Image::FORMAT_PVRTC4_ALPHA, "pvrtc4a" },
	{ Image::FORMAT_ETC, "etc" },
	{ Image::FORMAT_ATC, "atc" },
	{ Image::FORMAT_ATC_ALPHA_EXPLICIT, "atcae" },
	{ Image::FORMAT_ATC_ALPHA_INTERPOLATED, "atcai" },
	{ Image::FORMAT_CUSTOM, "custom" },
};

// Without a Globals singleton the path is returned as given.
static String _xml_localize(const String &p_path) {
	Globals *g = Globals::get_singleton();
	return g ? g->localize_path(p_path) : p_path;
}

// A relative reference (no "://", relative by String's rule) is relative to
// the directory of the file that holds it.
static bool _xml_is_relative_reference(const String &p_path) {
	return p_path.find("://") == -1 && p_path.is_rel_path();
}

// The hook is optional; it gets back the user data pointer registered beside it. With no hook set
// the text is dropped, so callers also report through EXPLAIN.
static void _xml_notify_load_error(const String &p_text) {
	if (ResourceLoader::err_notify)
		ResourceLoader::err_notify(ResourceLoader::err_notify_ud, p_text);
}

// Orders properties by name for _find_resources, so that the order of discovery, and with it the
// external indices, does not follow the order in which an object lists its properties. _write
// keeps the object's own order.
struct XMLPropertyNameLess {
	bool operator()(const PropertyInfo &p_a, const PropertyInfo &p_b) const { return p_a.name < p_b.name; }
};

// A number as the saver writes it. Non-finite values are written as the C
// library prints them ("nan", "-nan", "inf", "-inf"), which String's number
// reading takes for 0, so they are read here by name; a NaN's sign is kept.
static double _xml_real(const String &p_text) {
	// "-inf" is split into the sign and the word "inf". The words are compared with their case, so
	// only the lower-case forms are taken here; anything else goes to to_double with its sign
	// still in place.
	String t = p_text.strip_edges();
	const bool negative = t.begins_with("-");
	const String word = (negative || t.begins_with("+")) ? t.substr(1, t.length() - 1) : t;
	if (word == "nan") {
		return negative ? -std::numeric_limits<double>::quiet_NaN() : std::numeric_limits<double>::quiet_NaN();
	}
	if (word == "inf") {
		return negative ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
	}
	return t.to_double();
}

// The same reading for a zero-terminated buffer, used for array entries, where building a String
// for each number would be costly.
static double _xml_real(const char *p_text) {
	// Only the words above start with 'n', 'i' or a sign and a letter; a
	// plain number skips the String.
	const char *c = p_text;
	// Skips the edges that the String overload would strip, so that both overloads see the same
	// first character.
	while (*c == ' ' || *c == '\t' || *c == '\n' || *c == '\r') {
		c++;
	}
	if (*c == '-' || *c == '+') {
		c++;
	}
	// One letter is enough to choose the slow path; the String overload then compares the whole
	// word and still treats an unknown one as a number.
	if (*c == 'n' || *c == 'i') {
		return _xml_real(String(p_text));
	}
	// Parses from p_text and not from c, because c has already moved past the sign.
	return String::to_double(p_text);
}

// Gives 0 to 15, or -1 for anything that is not a hexadecimal digit; 'b' gives 98 - 97 + 10 = 11.
// _read_hex decides what -1 means.
static inline int _xml_hex_value(uint8_t p_c) {
	if (p_c >= '0' && p_c <= '9')
		return p_c - '0';
	if (p_c >= 'a' && p_c <= 'f')
		return p_c - 'a' + 10;
	if (p_c >= 'A' && p_c <= 'F')
		return p_c - 'A' + 10;
	return -1;
}

//////////////////////////////////////////////////////////////////////////////
// [SECTION] Tag tokenizer and document header

uint8_t ResourceInteractiveLoaderXML::get_char() {
	// Past the end the file is still asked, so that its own end flag is set
	// whatever its rule: the checks below print `f->eof_reached()`.
	uint8_t c = f->get_8();
	// at_end is set by the read after the last byte, not by the last byte itself: a 3-byte file
	// gives three bytes and the fourth call sets the flag. A zero byte in the file also returns 0,
	// so callers test at_end and not the value.
	if (read_pos >= file_len) {
		at_end = true;
		return 0;
	}
	read_pos++;
	if (c == '\n')
		line++;
	return c;
}

// The "path:line" start of the messages. The line is the one the reader has reached, which may lie
// after the start of the element being reported.
String ResourceInteractiveLoaderXML::_explain_prefix() const {
	return local_path + ":" + itos(line);
}

// Tells whether p_count entries of at least p_min_size bytes can still follow; an exact fit
// passes. An array that claims 100 entries of 3 bytes needs 300 unread bytes. It bounds
// allocations by the size of the file and does not promise that the entries are there.
bool ResourceInteractiveLoaderXML::_fits(uint64_t p_count, uint64_t p_min_size) const {
	// Counts come from integer texts (below 2^31) and sizes are small, so the
	// product cannot wrap.
	return p_count * p_min_size <= _remaining();
}

// The value is decoded as a whole because a UTF-8 character can span several of the bytes
// collected. When an attribute is repeated, the map keeps the last value.
static void _xml_store_arg(ResourceInteractiveLoaderXML::Tag &r_tag, const String &p_name, const Vector<char> &p_value, List<String> *r_order) {
	r_tag.args[p_name] = String::utf8(p_value.ptr(), p_value.size());
	if (r_order)
		r_order->push_back(p_name);
}

// Reads up to the next tag and returns it when it is a start tag. A null result has two meanings:
// with *r_exit true the innermost open element was closed, otherwise the file ended or the tag did
// not match. The pointer leads into tag_stack and dies when the element is popped, so callers copy
// what they need before they consume the end tag. r_order, if given, receives the attribute names
// in the order of the file.
ResourceInteractiveLoaderXML::Tag *ResourceInteractiveLoaderXML::parse_tag(bool *r_exit, bool p_printerr, List<String> *r_order) {
	if (r_exit)
		*r_exit = false;
	// Text in front of the tag is dropped; callers that need an element's text read it themselves
	// before they come here again.
	while (!at_end) {
		if (get_char() == '<')
			break;
	}
	if (at_end)
		return nullptr;

	Tag tag;
	bool exit = false;

	// Set when '>' directly follows the name, which means that there are no attributes to read.
	bool complete = false;
	while (true) {
		uint8_t c = get_char();
		if (at_end)
			break;
		// Whitespace ends the name of a start tag and leaves the attributes to the loop below. An
		// end tag is read on to its '>'.
		if (c < 33 && tag.name.length() && !exit)
			break;
		if (c == '>') {
			complete = true;
			break;
		}
		// The slash counts wherever it stands in the name, so "<a/>" is read as the end tag of "a"
		// and not as an empty element. The saver accordingly writes a separate end tag for each
		// element.
		if (c == '/')
			exit = true;
		else
			tag.name += (CharType)c;
	}
	if (at_end)
		return nullptr;

	if (exit) {
		// With p_printerr false the caller only learns of the failure from the null result; the
		// stack is left as it was.
		if (!tag_stack.size()) {
			if (!p_printerr)
				return nullptr;
			EXPLAIN(_explain_prefix() + ": Unmatched exit tag </" + tag.name + ">");
			CHECK_COND_V(!tag_stack.size(), nullptr);
		}
		// Only the innermost open element may be closed. On a mismatch *r_exit stays false, so
		// callers take it for a failure and not for the normal end of a list.
		if (tag_stack.back()->get().name != tag.name) {
			if (!p_printerr)
				return nullptr;
			EXPLAIN(_explain_prefix() + ": Mismatched exit tag. Got </" + tag.name + ">, expected </" + tag_stack.back()->get().name + ">");
			CHECK_COND_V(tag_stack.back()->get().name!=tag.name, nullptr);
		}
		if (!complete) {
			while (!at_end && get_char() != '>') {
			}
			if (at_end)
				return nullptr;
		}
		if (r_exit)
			*r_exit = true;
		tag_stack.pop_back();
		return nullptr;
	}

	if (!complete) {
		String name;
		Vector<char> value;
		bool reading_value = false;
		// Reads the attributes with two states. For a="5", the letter goes to `name`, '=' switches
		// to the value, the opening quote is ignored because the value is still empty, "5" is
		// collected, and the closing quote stores the pair and resets. Whitespace inside a value
		// is kept, but '=' and both kinds of quote end it.
		while (true) {
			uint8_t c = get_char();
			if (at_end)
				break;
			// A value without quotes, as in <a b=5>, is stored here. The '?' that closes the XML
			// declaration ends up in `name` without a value and is dropped.
			if (c == '>') {
				if (value.size())
					_xml_store_arg(tag, name, value, r_order);
				break;
			}
			if (((!reading_value && c < 33) || c == '=' || c == '"' || c == '\'') && tag.name.length()) {
				if (!reading_value) {
					if (name.length())
						reading_value = true;
				} else if (value.size()) {
					_xml_store_arg(tag, name, value, r_order);
					name = String();
					value.clear();
					reading_value = false;
				}
			} else if (reading_value) {
				value.push_back((char)c);
			} else {
				name += (CharType)c;
			}
		}
		if (at_end)
			return nullptr;
	}

	// The element goes on the stack before its contents are read, and the pointer returned is to
	// the stack's copy, not to the local one.
	tag_stack.push_back(tag);
	return &tag_stack.back()->get();
}

// Skips the rest of the current element, whatever it holds, and pops it. Nested tags are counted
// and not compared by name; p_name only serves the message. For "<b></b></a>", read inside "a",
// the level goes 1, 0, -1, and the '>' reached at -1 ends "a".
Error ResourceInteractiveLoaderXML::close_tag(const String &p_name) {
	int level = 0;
	bool inside_tag = false;
	while (true) {
		if (at_end) {
			EXPLAIN(_explain_prefix() + ": EOF found while attempting to find  </" + p_name + ">");
			CHECK_COND_V(f->eof_reached(), ERR_FILE_CORRUPT);
			return ERR_FILE_CORRUPT;
		}
		uint8_t c = get_char();
		// Goes round once more so that the check at the top of the loop reports the end of the
		// file.
		if (at_end)
			continue;
		if (c == '<') {
			if (inside_tag) {
				EXPLAIN(_explain_prefix() + ": Malformed XML. Already inside Tag.");
				CHECK_COND_V(inside_tag, ERR_FILE_CORRUPT);
			}
			c = get_char();
			if (c == '/')
				level--;
			else
				level++;
			inside_tag = true;
		} else if (c == '>') {
			if (!inside_tag) {
				EXPLAIN(_explain_prefix() + ": Malformed XML. Already outside Tag");
				CHECK_COND_V(!inside_tag, ERR_FILE_CORRUPT);
			}
			if (level == -1) {
				// One pop is enough: the nested elements skipped here were never pushed.
				if (tag_stack.size())
					tag_stack.pop_back();
				return OK;
			}
			inside_tag = false;
		}
	}
}

// Takes over p_f, which the destructor deletes. Reads the XML declaration and the root's start tag
// and leaves the root on tag_stack, so that poll starts at the first top-level element and can
// match the root's end tag. Failures are left in `error`, as there is no return value.
void ResourceInteractiveLoaderXML::open(FileAccess *p_f) {
	error = OK;
	line = 1;
	f = p_f;
	read_pos = 0;
	at_end = false;
	// Asked once; get_char uses it to tell the end of the data, so the file must not change its
	// length while it is read.
	file_len = f->get_len();

	Tag *tag = parse_tag();
	// The encoding is compared with its case, and anything but "UTF-8" is refused, because text
	// and attributes are decoded as UTF-8 without a further check.
	if (!tag || tag->name != "?xml" || !tag->args.has("version") || !tag->args.has("encoding") || tag->args["encoding"] != "UTF-8") {
		error = ERR_FILE_CORRUPT;
		_xml_notify_load_error("XML is invalid (missing header tags)");
		EXPLAIN("Not a XML:UTF-8 File: " + local_path);
		FAIL_NOW();
	}

	// parse_tag pushed the XML declaration like an open element, but it has no end tag. Left on
	// the stack, it would stay below the root for good.
	tag_stack.clear();
	tag = parse_tag();
	if (!tag || tag->name != "resource_file" || !tag->args.has("type") || !tag->args.has("version")) {
		_xml_notify_load_error(local_path + ": XML is not a valid resource file.");
		error = ERR_FILE_CORRUPT;
		EXPLAIN("Unrecognized XML File: " + local_path);
		FAIL_NOW();
	}

	// Used for progress only: poll does not look at it to decide when to stop, so a wrong or
	// absent count does not change what is loaded.
	if (tag->args.has("subresource_count"))
		stage_count = tag->args["subresource_count"].to_int();
	stage = 0;
	resource_type = tag->args["type"];

	String version = tag->args["version"];
	// Exactly two parts are accepted: "2.0" passes, while "2" and "2.0.1" are corrupt.
	if (version.get_slice_count(".") != 2) {
		error = ERR_FILE_CORRUPT;
		_xml_notify_load_error(local_path + ":XML version string is invalid: " + version);
		EXPLAIN("Invalid Version String '" + version + "'' in file: " + local_path);
		FAIL_NOW();
	}
	int major = version.get_slicec('.', 0).to_int();
	// Only the major number decides, so "2.9" is read and "3.0" is not. The separate error code
	// tells a newer format from a damaged file.
	if (major > 2) {
		error = ERR_FILE_UNRECOGNIZED;
		_xml_notify_load_error(local_path + ": File Format '" + version + "' is too new. Please upgrade to a newer engine version.");
		EXPLAIN("File Format '" + version + "' is too new! Please upgrade to a a new engine version: " + local_path);
		FAIL_NOW();
	}
}

// Reads the same two tags as open and also takes over p_f, but signals a bad header by an empty
// string, leaves `error` at OK and does not judge the version.
String ResourceInteractiveLoaderXML::recognize(FileAccess *p_f) {
	error = OK;
	line = 1;
	f = p_f;
	read_pos = 0;
	at_end = false;
	file_len = f->get_len();

	Tag *tag = parse_tag();
	if (!tag || tag->name != "?xml" || !tag->args.has("version") || !tag->args.has("encoding") || tag->args["encoding"] != "UTF-8")
		return String();
	tag_stack.clear();
	tag = parse_tag();
	if (!tag || tag->name != "resource_file" || !tag->args.has("type") || !tag->args.has("version"))
		return String();
	return tag->args["type"];
}

//////////////////////////////////////////////////////////////////////////////
// [SECTION] Property values (reading)

Error ResourceInteractiveLoaderXML::parse_property_data(String &r_data) {
	// Takes the text up to the next '<' and then skips to the following '>', which is assumed to
	// belong to the element's own end tag: its name is not compared, and a nested element would be
	// mistaken for it. Entities stay encoded; unquote decodes them for the kinds that need it.
	r_data = String();
	Vector<char> bytes;
	while (true) {
		uint8_t c = get_char();
		if (at_end) {
			CHECK_COND_V(f->eof_reached(), ERR_FILE_CORRUPT);
			return ERR_FILE_CORRUPT;
		}
		if (c == '<')
			break;
		bytes.push_back((char)c);
	}
	// Decoded in one go, because a character may be made of several bytes.
	r_data.parse_utf8(bytes.ptr(), bytes.size());

	while (true) {
		uint8_t c = get_char();
		if (at_end) {
			EXPLAIN(_explain_prefix() + ": Malformed XML.");
			CHECK_COND_V(f->eof_reached(), ERR_FILE_CORRUPT);
			return ERR_FILE_CORRUPT;
		}
		if (c == '>')
			break;
	}

	r_data = r_data.strip_edges();
	if (tag_stack.size())
		tag_stack.pop_back();
	return OK;
}

// Ends an element whose remaining text is of no interest. It works both before the end tag and
// when its '<' has already been consumed, since it only looks for the next '>'.
Error ResourceInteractiveLoaderXML::goto_end_of_tag() {
	while (true) {
		uint8_t c = get_char();
		if (at_end) {
			EXPLAIN(_explain_prefix() + ": EOF found while attempting to find close tag.");
			CHECK_COND_V(f->eof_reached(), ERR_FILE_CORRUPT);
			return ERR_FILE_CORRUPT;
		}
		if (c == '>')
			break;
	}
	if (tag_stack.size())
		tag_stack.pop_back();
	return OK;
}

// The enclosing quotes are removed before the entities are decoded. For "a&quot;b" in quotes this
// gives a"b; in the other order the inner quote would be removed as well.
void ResourceInteractiveLoaderXML::unquote(String &r_str) {
	r_str = r_str.strip_edges().replace("\"", "").xml_unescape();
}

// Reads one entry of a comma-separated list into p_buff as zero-terminated text. *r_end becomes
// true when the '<' of the end tag was consumed, and an entry may end right there: in "1,2<" the
// second call returns "2" and sets it. The text is empty when '<' comes before any entry.
Error ResourceInteractiveLoaderXML::_parse_array_element(Vector<char> &p_buff, bool p_number_only, FileAccess *p_f, bool *r_end) {
	(void)p_f; // read through get_char, which counts lines and knows the end
	// The buffer is kept between calls, so a long list settles on one allocation. It must not be
	// empty, because doubling a size of 0 would never grow it.
	if (p_buff.empty())
		p_buff.resize(32);

	*r_end = false;
	bool quoted = false;
	bool found = false;
	int kept = 0;

	while (true) {
		uint8_t c = get_char();
		if (c == 0 && at_end) {
			// The end of the file: for numbers it is a separator below 32.
			*r_end = true;
			EXPLAIN(_explain_prefix() + ": File corrupt (unexpected EOF).");
			FAIL_NOW_V(ERR_FILE_CORRUPT);
		}
		if (c == 0) {
			EXPLAIN(_explain_prefix() + ": File corrupt (zero found).");
			FAIL_NOW_V(ERR_FILE_CORRUPT);
		}
		// Quotes are dropped from the entry but protect the commas and spaces between them.
		if (c == '"') {
			quoted = !quoted;
			continue;
		}
		// In number mode whitespace separates as well, and so does a byte from 128 up, which is
		// negative as int8_t. Separators in front of an entry are skipped, so "1,,2" holds two
		// entries and not three.
		if (!quoted && (c == ',' || (p_number_only && (int8_t)c <= 32))) {
			if (found)
				break;
			continue;
		}
		if (c == '<') {
			*r_end = true;
			break;
		}
		if (kept >= p_buff.size()) {
			// Grown geometrically: one byte at a time would make a long
			// entry cost quadratic time.
			if (p_buff.resize(p_buff.size() * 2) != OK)
				return ERR_OUT_OF_MEMORY;
		}
		p_buff[kept++] = (char)c;
		found = true;
	}

	// An entry that exactly fills the buffer, such as 32 characters in the first 32 bytes, leaves
	// no room for the terminating zero.
	if (kept >= p_buff.size()) {
		if (p_buff.resize(p_buff.size() + 1) != OK)
			return ERR_OUT_OF_MEMORY;
	}
	p_buff[kept] = 0;
	return OK;
}

// Reads 2 x p_len hexadecimal digits into r_bytes (already sized). Images
// refuse a "<" among the digits; raw arrays count non-digits as zero nibbles.
Error ResourceInteractiveLoaderXML::_read_hex(DVector<uint8_t> &r_bytes, int64_t p_len, bool p_image) {
	DVector<uint8_t>::Write w = r_bytes.write();
	uint8_t *ptr = w.ptr();
	int64_t nibbles = 0;
	// Counts digits and not characters, because separators are skipped. The even digit is the high
	// half and overwrites the byte, the odd one is added to it: "4f" makes 0x40 and then 0x4f.
	while (nibbles < p_len * 2) {
		uint8_t c = get_char();
		if (at_end)
			break;
		int v;
		if (p_image) {
			if (c == '<') {
				CHECK_COND_V(c=='<', ERR_FILE_CORRUPT);
			}
			v = _xml_hex_value(c);
			if (v < 0)
				continue;
		} else {
			if (c <= 32)
				continue;
			v = _xml_hex_value(c);
			if (v < 0)
				v = 0;
		}
		if (nibbles & 1)
			ptr[nibbles >> 1] |= (uint8_t)v;
		else
			ptr[nibbles >> 1] = (uint8_t)(v << 4);
		nibbles++;
	}
	// The file ended before all digits were found. When the last digit is also the last byte of
	// the file, the flag is not yet set and the caller fails on the missing end tag.
	if (at_end) {
		CHECK_COND_V(f->eof_reached(), ERR_FILE_CORRUPT);
		return ERR_FILE_CORRUPT;
	}
	return OK;
}

String ResourceInteractiveLoaderXML::_resolve_path(const String &p_path) const {
	if (_xml_is_relative_reference(p_path))
		return _xml_localize(local_path.get_base_dir().plus_file(p_path).simplify_path());
	return p_path;
}

// Looks up the remapping with the resolved path, so the keys of path_remaps must be full paths. A
// resource that cannot be loaded gives a warning and a null reference, and the value that asked
// for it stays nil instead of ending the load.
RES ResourceInteractiveLoaderXML::_load_value_resource(const String &p_path, const String &p_type, const char *p_warning) {
	String path = p_path;
	if (path_remaps.has(path))
		path = path_remaps[path];
	RES res = ResourceLoader::load(path, p_type);
	if (res.is_null())
		PRINT_WARNING(String(p_warning) + path);
	return res;
}

// Reads the number in 64 bits, so that a count beyond the range of int is refused and not wrapped:
// "3000000000" is above 2147483647 and gives false. The caller must have checked that the
// attribute exists.
template <class T>
static bool _xml_read_len(ResourceInteractiveLoaderXML::Tag *p_tag, T &r_len) {
	String text = p_tag->args["len"];
	int64_t len = text.to_int64();
	if (len < 0 || len > INT32_MAX)
		return false;
	r_len = (T)len;
	return true;
}

// The entries of an array or string array: nested elements up to the
// container's end tag, exactly p_len of them (a surplus is dropped with a
// report).
Error ResourceInteractiveLoaderXML::_parse_list(const String &p_name, int p_len, int p_depth, Array &r_entries) {
	const int len = p_len;
	const String &name = p_name;
	Error err;
	Variant v;
	String tagname;
	int idx = 0;
	// The loop ends on any result but OK; ERR_FILE_EOF is the good one and means that the
	// container's own end tag was read.
	while ((err = _parse_property(v, tagname, p_depth + 1)) == OK) {
		// r_entries has exactly len places. A surplus entry is still parsed, so that its tags are
		// consumed, but idx stays at len and the list counts as complete.
		CHECK_CONTINUE(idx <0 || idx >=len);
		r_entries[idx] = v;
		idx++;
	}
	if (idx != len) {
		// A list that ended early is a corrupt element, not the end of
		// the enclosing resource: passed on as ERR_FILE_EOF it would end
		// that resource's properties and the load would report success.
		if (err == ERR_FILE_EOF)
			err = ERR_FILE_CORRUPT;
		EXPLAIN(_explain_prefix() + ": Error loading array (size mismatch): " + name);
		CHECK_COND_V(idx!=len, err);
	}
	// All entries were found, but something other than the end tag followed them.
	if (err != ERR_FILE_EOF) {
		EXPLAIN(_explain_prefix() + ": Error loading array: " + name);
		CHECK_COND_V(err!=ERR_FILE_EOF, err);
	}
	return OK;
}

// Reports m_text after the file and line and returns ERR_FILE_CORRUPT from the enclosing method.
// The do/while makes it a single statement, so it can follow an if without braces.
#define XML_CORRUPT(m_text)                                  \
	do {                                                     \
		EXPLAIN(_explain_prefix() + m_text);                 \
		FAIL_NOW_V(ERR_FILE_CORRUPT);                        \
	} while (0)

// Reads the required `len` attribute into `len`: a missing one is reported
// with m_missing, one that cannot fit the rest of the file (each entry
// taking at least m_min_size bytes) is corrupt before anything is allocated.
#define XML_READ_LEN(m_missing, m_min_size, m_too_long)                 \
	int len;                                                              \
	do {                                                                  \
		if (!tag->args.has("len")) {                                      \
			EXPLAIN(_explain_prefix() + m_missing + name);                \
			CHECK_COND_V(!tag->args.has("len"), ERR_FILE_CORRUPT);        \
		}                                                                 \
		if (!_xml_read_len(tag, len) || !_fits(len, m_min_size))          \
			XML_CORRUPT(m_too_long + name);                               \
	} while (0)

// Reads one element as a value. OK means that r_v and r_name are set and the end tag is consumed;
// ERR_FILE_EOF means that no element was left and the enclosing one was closed, which callers use
// as the end of their loop; anything else is a failure. p_depth counts the containers around the
// element and is 0 for a property itself.
Error ResourceInteractiveLoaderXML::_parse_property(Variant &r_v, String &r_name, int p_depth) {
	bool exit;
	Tag *tag = parse_tag(&exit);
	if (!tag) {
		if (exit)
			return ERR_FILE_EOF;
		EXPLAIN(_explain_prefix() + ": File corrupt (No Property Tag).");
		FAIL_NOW_V(ERR_FILE_CORRUPT);
	}

	r_v = Variant();
	r_name = String();

	// Copies, because `tag` points into tag_stack and is gone once the element has been closed.
	String type = tag->name;
	String name = tag->args.has("name") ? tag->args["name"] : String();

	if (type == "") {
		EXPLAIN(_explain_prefix() + ": 'type' field is empty.");
		CHECK_COND_V(type=="", ERR_FILE_CORRUPT);
	}

	// Checked before descending, which bounds the recursion. Containers are accepted at depths 0
	// to MAX_DEPTH - 1; plain values may still stand inside the deepest one.
	const bool container = type == "dictionary" || type == "array" || type == "string_array";
	if (container && p_depth >= MAX_DEPTH)
		XML_CORRUPT(": Containers nested too deeply: " + name);

	if (type == "dictionary") {
		bool shared = tag->args.has("shared") && (String(tag->args["shared"]) == "true" || String(tag->args["shared"]) == "1");
		Dictionary dict(shared);
		while (true) {
			Error err;
			String tagname;
			Variant key;
			int dictline = get_current_line();
			// Keys and values are plain elements that alternate. The end tag is only valid where a
			// key would start.
			err = _parse_property(key, tagname, p_depth + 1);
			if (err && err != ERR_FILE_EOF) {
				EXPLAIN(_explain_prefix() + ": Error parsing dictionary: " + name + " (from line " + itos(dictline) + ")");
				CHECK_COND_V(err && err!=ERR_FILE_EOF, err);
			}
			if (err)
				break;
			Variant value;
			err = _parse_property(value, tagname, p_depth + 1);
			if (err == ERR_FILE_EOF)
				err = ERR_FILE_CORRUPT; // a key without its value
			if (err) {
				EXPLAIN(_explain_prefix() + ": Error parsing dictionary: " + name + " (from line " + itos(dictline) + ")");
				CHECK_COND_V(err, err);
			}
			// If a key is repeated, the later value wins.
			dict[key] = value;
		}
		r_v = dict;
		r_name = name;
		return OK;

	} else if (type == "array") {
		// Three bytes per entry, because the shortest start tag, such as "<a>", is that long: a
		// `len` of 1000 needs 3000 bytes to follow.
		XML_READ_LEN(": Array missing 'len' field: ", 3, ": Array 'len' does not fit the file: ");
		bool shared = tag->args.has("shared") && (String(tag->args["shared"]) == "true" || String(tag->args["shared"]) == "1");
		Array array(shared);
		if (array.resize(len) != OK)
			return ERR_OUT_OF_MEMORY;

		Error err = _parse_list(name, len, p_depth, array);
		if (err)
			return err;
		r_v = array;
		r_name = name;
		return OK;

	} else if (type == "resource") {
		// A reference is given either by path or by an index into the external resources. An
		// element with neither is how the saver writes a null reference, and r_v stays nil.
		if (tag->args.has("path")) {
			// The saver escapes the path; it is decoded here so that paths
			// holding "&", quotes or control characters load back.
			String path = tag->args["path"].xml_unescape();
			String hint = tag->args.has("resource_type") ? tag->args["resource_type"] : String();
			if (path.begins_with("local://"))
				path = path.replace("local://", local_path + "::");
			else
				path = _resolve_path(path);
			// The resource being read is cached already; holding itself it
			// would never be freed.
			if (path == reading_path) {
				EXPLAIN(_explain_prefix() + ": Resource refers to itself: " + path);
				FAIL_NOW_V(ERR_FILE_CORRUPT);
			}
			RES res = _load_value_resource(path, hint, "Couldn't load resource: ");
			if (res.is_valid())
				r_v = res;
		} else if (tag->args.has("external")) {
			// The index is the one poll recorded from the <ext_resource> elements, so those too
			// must come first. An unknown index is only a warning.
			int index = tag->args["external"].to_int();
			if (ext_resources.has(index)) {
				const ExtResource &er = ext_resources[index];
				RES res = _load_value_resource(er.path, er.type, "Couldn't load externalresource: ");
				if (res.is_valid())
					r_v = res;
			} else {
				PRINT_WARNING("Invalid external resource index: " + itos(index));
			}
		}
		Error err = goto_end_of_tag();
		if (err) {
			EXPLAIN(_explain_prefix() + ": Error closing <resource> tag.");
			CHECK_COND_V(err, err);
		}
		r_name = name;
		return OK;

	} else if (type == "image") {
		if (!tag->args.has("encoding")) {
			// An image without attributes: nothing to assign.
			r_v = Image();
			String ignored;
			// Called for its effect on the reader: it consumes the end tag and pops the element.
			parse_property_data(ignored);
			return OK;
		}
		if (!tag->args.has("width")) {
			EXPLAIN(_explain_prefix() + ": Image missing 'width' field.");
			CHECK_COND_V(!tag->args.has("width"), ERR_FILE_CORRUPT);
		}
		if (!tag->args.has("height")) {
			EXPLAIN(_explain_prefix() + ": Image missing 'height' field.");
			CHECK_COND_V(!tag->args.has("height"), ERR_FILE_CORRUPT);
		}
		if (!tag->args.has("format")) {
			EXPLAIN(_explain_prefix() + ": Image missing 'format' field.");
			CHECK_COND_V(!tag->args.has("format"), ERR_FILE_CORRUPT);
		}
		String encoding = tag->args["encoding"];
		if (encoding != "raw")
			FAIL_NOW_V(ERR_FILE_CORRUPT);

		int mipmaps = tag->args.has("mipmaps") ? tag->args["mipmaps"].to_int() : 0;
		int64_t custom_size = tag->args.has("custom_size") ? tag->args["custom_size"].to_int64() : 0;
		// Set before the size is looked at, so an image of zero size is still assigned to its
		// property, unlike one without attributes.
		r_name = name;

		String format = tag->args["format"];
		Image::Format imgformat = Image::FORMAT_MAX;
		for (const auto &e : _xml_image_formats) {
			if (format == e.word) {
				imgformat = e.format;
				break;
			}
		}
		if (imgformat == Image::FORMAT_MAX)
			FAIL_NOW_V(ERR_FILE_CORRUPT);

		int w = tag->args["width"].to_int();
		int h = tag->args["height"].to_int();
		if (w == 0 && h == 0) {
			r_v = Image();
			String ignored;
			parse_property_data(ignored);
			return OK;
		}
		// Sizes are checked before they reach the size arithmetic and before
		// anything is allocated: every byte needs two digits in the file.
		if (w < 0 || h < 0 || mipmaps < 0 || mipmaps > 32 || custom_size < 0 || (int64_t)w * h > MAX_IMAGE_PIXELS)
			XML_CORRUPT(": Image size out of range: " + name);
		// Only the custom format carries its byte count in the file; for the others it follows
		// from the size, format and mipmaps. A 4 x 4 grayscale image without mipmaps has 16 bytes
		// and needs 32 digits.
		int64_t datasize = imgformat == Image::FORMAT_CUSTOM ? custom_size : (int64_t)Image::get_image_data_size(w, h, imgformat, mipmaps);
		if (datasize < 0 || !_fits((uint64_t)datasize, 2))
			XML_CORRUPT(": Image data does not fit the file: " + name);
		if (datasize == 0) {
			r_v = Image();
			String ignored;
			parse_property_data(ignored);
			return OK;
		}

		DVector<uint8_t> pixels;
		if (pixels.resize((int)datasize) != OK)
			return ERR_OUT_OF_MEMORY;
		Error err = _read_hex(pixels, datasize, true);
		if (err)
			return err;

		r_v = Image(w, h, mipmaps, imgformat, pixels);
		String ignored;
		// _read_hex stops after the last digit, so the end tag is still to be read.
		err = parse_property_data(ignored);
		CHECK_COND_V(err, err);
		return OK;

	} else if (type == "raw_array") {
		// `len` counts bytes and each takes two digits, hence the 2.
		XML_READ_LEN(": RawArray missing 'len' field: ", 2, ": RawArray 'len' does not fit the file: ");
		DVector<uint8_t> bytes;
		if (bytes.resize(len) != OK)
			return ERR_OUT_OF_MEMORY;
		if (len) {
			Error err = _read_hex(bytes, len, false);
			if (err)
				return err;
		}
		String ignored;
		Error err = parse_property_data(ignored);
		CHECK_COND_V(err, err);
		r_v = bytes;
		r_name = name;
		return OK;

	} else if (type == "int_array" || type == "real_array") {
		// One byte per entry is the least a number can take. Both kinds share the tokenizer and
		// differ only in the conversion, so only the array of the right kind is resized.
		XML_READ_LEN(": Array missing 'len' field: ", 1, ": Array 'len' does not fit the file: ");
		const bool ints = type == "int_array";
		DVector<int> int_values;
		DVector<real_t> real_values;
		if ((ints ? int_values.resize(len) : real_values.resize(len)) != OK)
			return ERR_OUT_OF_MEMORY;
		if (len > 0) {
			Vector<char> tmpdata;
			bool end = false;
			int idx = 0;
			if (ints) {
				// The write access lives in this block, so it has ended before the array is
				// assigned to r_v.
				DVector<int>::Write w = int_values.write();
				while (!end && idx < len) {
					Error err = _parse_array_element(tmpdata, true, f, &end);
					CHECK_COND_V(err, err);
					w[idx++] = String::to_int(tmpdata.ptr());
				}
			} else {
				DVector<real_t>::Write w = real_values.write();
				while (!end && idx < len) {
					Error err = _parse_array_element(tmpdata, true, f, &end);
					CHECK_COND_V(err, err);
					w[idx++] = (real_t)_xml_real(tmpdata.ptr());
				}
			}
		}
		// Entries beyond `len` are passed over here. If the last entry ran up to '<', only the
		// rest of the end tag is left to skip.
		Error err = goto_end_of_tag();
		CHECK_COND_V(err, err);
		if (ints)
			r_v = int_values;
		else
			r_v = real_values;
		r_name = name;
		return OK;

	} else if (type == "vector2_array" || type == "vector3_array") {
		// Each component takes at least one byte, so the component count also serves as the least
		// size of an entry.
		const int dims = type == "vector2_array" ? 2 : 3;
		XML_READ_LEN(": Array missing 'len' field: ", dims, ": Array 'len' does not fit the file: ");
		DVector<Vector2> v2;
		DVector<Vector3> v3;
		if ((dims == 2 ? v2.resize(len) : v3.resize(len)) != OK)
			return ERR_OUT_OF_MEMORY;
		int idx = 0;
		if (len > 0) {
			Vector<char> tmpdata;
			bool end = false;
			int subidx = 0;
			real_t auxvec[3] = { 0, 0, 0 };
			DVector<Vector2>::Write w2 = v2.write();
			DVector<Vector3>::Write w3 = v3.write();
			// The numbers form one flat list, and every `dims` of them make a vector: with two
			// components "1, 2, 3, 4" gives (1, 2) and (3, 4).
			while (!end && idx < len) {
				Error err = _parse_array_element(tmpdata, true, f, &end);
				CHECK_COND_V(err, err);
				auxvec[subidx++] = (real_t)_xml_real(tmpdata.ptr());
				if (subidx == dims) {
					if (dims == 2)
						w2[idx] = Vector2(auxvec[0], auxvec[1]);
					else
						w3[idx] = Vector3(auxvec[0], auxvec[1], auxvec[2]);
					idx++;
					subidx = 0;
				}
			}
		}
		// A list that stops in the middle of a vector ends here too: with `len` 2, "1, 2, 3"
		// completes only the first vector, so idx is 1 and the element is corrupt.
		if (idx < len) {
			if (dims == 2)
				EXPLAIN(_explain_prefix() + ": Premature end of vector2 array");
			else
				EXPLAIN(_explain_prefix() + ": Premature end of vector3 array");
			CHECK_COND_V(idx<len, ERR_FILE_CORRUPT);
		}
		Error err = goto_end_of_tag();
		CHECK_COND_V(err, err);
		if (dims == 2)
			r_v = v2;
		else
			r_v = v3;
		r_name = name;
		return OK;

	} else if (type == "color_array") {
		XML_READ_LEN(": Array missing 'len' field: ", 4, ": Array 'len' does not fit the file: ");
		DVector<Color> colors;
		if (colors.resize(len) != OK)
			return ERR_OUT_OF_MEMORY;
		{
			DVector<Color>::Write w = colors.write();
			Vector<char> token;
			float comps[4] = { 0, 0, 0, 0 };
			int comp = 0;
			int idx = 0;
			while (idx < len) {
				uint8_t c = get_char();
				if (at_end) {
					CHECK_COND_V(f->eof_reached(), ERR_FILE_CORRUPT);
					return ERR_FILE_CORRUPT;
				}
				// A separator ends a number only if one was started, so a comma followed by a
				// space does not count twice. Every fourth number completes a colour.
				if (c == ',' || c == '<' || c <= 32) {
					if (token.size()) {
						token.push_back(0);
						comps[comp++] = (float)_xml_real(token.ptr());
						token.clear();
						if (comp == 4) {
							w[idx++] = Color(comps[0], comps[1], comps[2], comps[3]);
							comp = 0;
						}
					}
					if (c == '<') {
						while (true) {
							uint8_t d = get_char();
							if (at_end) {
								CHECK_COND_V(f->eof_reached(), ERR_FILE_CORRUPT);
								return ERR_FILE_CORRUPT;
							}
							if (d == '>')
								break;
						}
						if (tag_stack.size())
							tag_stack.pop_back();
						// Ends the write access before the array is passed on. On the other way
						// out the closing brace does this.
						w = DVector<Color>::Write();
						r_v = colors;
						r_name = name;
						return OK;
					}
				} else {
					token.push_back((char)c);
				}
			}
		}
		// Reached when `len` is 0 or the last colour was followed by a comma or whitespace; when
		// '<' ended it, the loop has already returned.
		String ignored;
		Error err = parse_property_data(ignored);
		CHECK_COND_V(err, err);
		r_v = colors;
		r_name = name;
		return OK;

	} else if (type == "string_array") {
		// Shares the list reader with plain arrays, which yields variants; they are turned into
		// strings below once the count is known to be right.
		XML_READ_LEN(": String Array missing 'len' field: ", 3, ": String Array 'len' does not fit the file: ");
		DVector<String> strings;
		if (strings.resize(len) != OK)
			return ERR_OUT_OF_MEMORY;
		Array entries;
		if (entries.resize(len) != OK)
			return ERR_OUT_OF_MEMORY;
		Error err = _parse_list(name, len, p_depth, entries);
		if (err)
			return err;
		{
			DVector<String>::Write w = strings.write();
			for (int i = 0; i < len; i++)
				w[i] = entries[i];
		}
		r_v = strings;
		r_name = name;
		return OK;
	}

	// The kinds left hold nothing but text, so the end tag is consumed here once for all of them,
	// before the type is examined.
	String data;
	Error err = parse_property_data(data);
	CHECK_COND_V(err!=OK, err);

	if (type == "nil") {
		// nothing to do
	} else if (type == "bool") {
		// Accepts "true" in any case, as the saver writes "True", and any number other than 0.
		r_v = bool(data.nocasecmp_to("true") == 0 || data.to_int() != 0);
	} else if (type == "int") {
		r_v = data.to_int();
	} else if (type == "real") {
		r_v = _xml_real(data);
	} else if (type == "string") {
		String str = data;
		unquote(str);
		r_v = str;
	} else if (type == "node_path") {
		String str = data;
		unquote(str);
		r_v = NodePath(str);
	} else if (type == "input_event") {
		// Stored as text only; it does not read back.
	} else {
		// The math kinds: piece i between commas is component i.
		auto piece = [&data](int p_i) { return (real_t)_xml_real(data.get_slicec(',', p_i)); };
		if (type == "vector2") {
			r_v = Vector2(piece(0), piece(1));
		} else if (type == "rect2") {
			r_v = Rect2(piece(0), piece(1), piece(2), piece(3));
		} else if (type == "vector3") {
			r_v = Vector3(piece(0), piece(1), piece(2));
		} else if (type == "plane") {
			r_v = Plane(piece(0), piece(1), piece(2), piece(3));
		} else if (type == "quaternion") {
			// The saver ends a quaternion with one more comma. That only adds an empty fifth
			// piece, which is not asked for.
			r_v = Quat(piece(0), piece(1), piece(2), piece(3));
		} else if (type == "aabb") {
			r_v = AABB(Vector3(piece(0), piece(1), piece(2)), Vector3(piece(3), piece(4), piece(5)));
		} else if (type == "matrix32") {
			// Stored column by column, so piece 3 is cols[1].y. The order has to agree with the
			// saver's.
			Matrix32 m;
			for (int i = 0; i < 3; i++) {
				m.cols[i].x = piece(i * 2 + 0);
				m.cols[i].y = piece(i * 2 + 1);
			}
			r_v = m;
		} else if (type == "matrix3") {
			// Stored row by row, so piece 5 is rows[1].z.
			Matrix3 m;
			for (int i = 0; i < 3; i++) {
				m.rows[i].x = piece(i * 3 + 0);
				m.rows[i].y = piece(i * 3 + 1);
				m.rows[i].z = piece(i * 3 + 2);
			}
			r_v = m;
		} else if (type == "transform") {
			// Nine pieces for the basis by rows, then three for the origin.
			Transform t;
			for (int i = 0; i < 3; i++) {
				t.basis.rows[i].x = piece(i * 3 + 0);
				t.basis.rows[i].y = piece(i * 3 + 1);
				t.basis.rows[i].z = piece(i * 3 + 2);
			}
			t.origin = Vector3(piece(9), piece(10), piece(11));
			r_v = t;
		} else if (type == "color") {
			r_v = Color(piece(0), piece(1), piece(2), piece(3));
		} else {
			EXPLAIN(_explain_prefix() + ": Unrecognized tag in file: " + type);
			FAIL_NOW_V(ERR_FILE_CORRUPT);
		}
	}

	r_name = name;
	return OK;
}

#undef XML_READ_LEN
#undef XML_CORRUPT

//////////////////////////////////////////////////////////////////////////////
// [SECTION] Staged loading

void ResourceInteractiveLoaderXML::set_local_path(const String &p_local_path) {
	// Changes only the path that the finished main resource receives. References and messages go
	// on using local_path, the place the file was read from.
	resource_path = p_local_path;
}

Ref<Resource> ResourceInteractiveLoaderXML::get_resource() {
	return resource;
}

int ResourceInteractiveLoaderXML::get_stage() const {
	return stage;
}

int ResourceInteractiveLoaderXML::get_stage_count() const {
	return stage_count;
}

// Handles one top-level element per call. OK asks for another call and ERR_FILE_EOF means that
// loading is finished, so callers must not treat it as a failure. Once an error is stored, later
// calls return it without reading on.
Error ResourceInteractiveLoaderXML::poll() {
	if (error != OK)
		return error;

	bool exit;
	Tag *tag = parse_tag(&exit);
	if (!tag) {
		error = ERR_FILE_CORRUPT;
		if (!exit) // the end tag of the root ends the document
			FAIL_NOW_V(error);
		// The document ended without a main resource, so get_resource gives a null reference even
		// though the code is the one for a normal end.
		error = ERR_FILE_EOF;
		return error;
	}

	RES res;
	bool main;

	if (tag->name == "ext_resource") {
		// Set in advance, so that each early return in this branch leaves the loader in the failed
		// state; it is cleared only after the end tag was found.
		error = ERR_FILE_CORRUPT;
		if (!tag->args.has("path")) {
			EXPLAIN(_explain_prefix() + ": <ext_resource> missing 'path' field.");
			CHECK_COND_V(!tag->args.has("path"), ERR_FILE_CORRUPT);
		}
		String type = tag->args.has("type") ? tag->args["type"] : String("Resource");
		String path = tag->args["path"];
		if (path.begins_with("local://")) {
			EXPLAIN(_explain_prefix() + ": <ext_resource> can't use a local path, this is a bug?.");
			CHECK_COND_V(path.begins_with("local://"), ERR_FILE_CORRUPT);
		}
		path = _resolve_path(path);
		// Remapped after resolving, since the keys are full paths.
		if (path_remaps.has(path))
			path = path_remaps[path];

		RES ext = ResourceLoader::load(path, type);
		if (ext.is_null()) {
			// A missing dependency stops the load only if the global setting says so. Otherwise it
			// is passed to the notification hook, and the properties that use it stay nil.
			if (ResourceLoader::abort_on_missing_resource) {
				EXPLAIN(_explain_prefix() + ": <ext_resource> referenced nonexistent resource at: " + path);
				FAIL_NOW_V(error);
			}
			if (ResourceLoader::dep_err_notify)
				ResourceLoader::dep_err_notify(ResourceLoader::dep_err_notify_ud, local_path, path, type);
		} else {
			// Keeps a reference, so that the resource is not freed before the properties that use
			// it are read.
			loaded_resources.push_back(ext);
		}

		// Recorded even if the load failed. References by this index then try the path again and
		// warn, which tells them from references to an unknown index.
		if (tag->args.has("index")) {
			ExtResource er;
			er.path = path;
			er.type = type;
			ext_resources[tag->args["index"].to_int()] = er;
		}

		Error err = close_tag("ext_resource");
		if (err)
			return error;
		error = OK;
		stage++;
		return error;
	}

	int subindex = 0;
	String path;
	String type;
	if (tag->name == "resource") {
		error = ERR_FILE_CORRUPT;
		// Stored resources are found by their path, so it is required here; the main resource has
		// none in the file.
		CHECK_COND_V(!tag->args.has("path"), ERR_FILE_CORRUPT);
		if (!tag->args.has("type")) {
			EXPLAIN(_explain_prefix() + ": <resource> missing 'type' field.");
			CHECK_COND_V(!tag->args.has("type"), ERR_FILE_CORRUPT);
		}
		error = OK;
		path = tag->args["path"];
		if (path.begins_with("local://")) {
			String rest = path.replace("local://", "");
			subindex = rest.to_int();
			path = local_path + "::" + rest;
		}
		// A resource that is already cached under this path is used as it is: the element is
		// skipped without reading its properties, and the step still counts as a stage.
		if (ResourceCache::has(path)) {
			Error err = close_tag("resource");
			if (err) {
				error = ERR_FILE_CORRUPT;
				EXPLAIN(_explain_prefix() + ": Unable to close <resource> tag.");
				CHECK_COND_V(err, err);
			}
			stage++;
			error = OK;
			return OK;
		}
		type = tag->args["type"];
		main = false;
	} else if (tag->name == "main_resource") {
		// The element itself carries no type; the one from the root tag applies.
		type = resource_type;
		main = true;
	} else {
		EXPLAIN(_explain_prefix() + ": unexpected main tag: " + tag->name);
		error = ERR_FILE_CORRUPT;
		FAIL_NOW_V(error);
	}

	Object *obj = ObjectTypeDB::instance(type);
	if (!obj) {
		error = ERR_FILE_CORRUPT;
		EXPLAIN(_explain_prefix() + ": Object of unrecognized type in file: " + type);
		CHECK_COND_V(!obj, ERR_FILE_CORRUPT);
	}
	// ObjectTypeDB can create objects that are not resources. No reference owns the object yet, so
	// it is deleted by hand, and its type name is fetched first for the message.
	Resource *r = obj->cast_to<Resource>();
	if (!r) {
		error = ERR_FILE_CORRUPT;
		String obj_type = obj->get_type();
		memdelete(obj);
		EXPLAIN(_explain_prefix() + ": Object type in resource field not a resource, type is: " + obj_type);
		CHECK_COND_V(!r, ERR_FILE_CORRUPT);
	}

	// From here on the reference owns the object, and an early return frees it. `obj` and `r` stay
	// usable as long as `res` exists.
	res = RES(r);
	// The path is set before the properties are read. The main resource gets its own only when it
	// is complete.
	if (path != "")
		r->set_path(path);
	r->set_subindex(subindex);

	// Lets _parse_property refuse a resource that refers to itself; it is cleared on both ways out
	// of the loop.
	reading_path = path;
	while (true) {
		String name;
		Variant v;
		// Reads properties until the element's own end tag, which arrives as ERR_FILE_EOF.
		Error err = parse_property(v, name);
		if (err == ERR_FILE_EOF)
			break;
		if (err != OK) {
			reading_path = String();
			EXPLAIN(_explain_prefix() + ": XML Parsing aborted.");
			CHECK_COND_V(err!=OK, ERR_FILE_CORRUPT);
		}
		// A nameless element (an image written without attributes) sets
		// nothing.
		if (name != "")
			obj->set(name, v);
	}

	reading_path = String();
	// Later elements refer to this resource by path only. Without this reference it could be freed
	// at the end of the call, before its users are read.
	loaded_resources.push_back(res);
	stage++;

	if (main) {
		// Nothing after the main resource is read, not even the root's end tag, so the file can be
		// closed early.
		f->close();
		resource = res;
		resource->set_path(resource_path);
		error = ERR_FILE_EOF;
		return error;
	}
	error = OK;
	return OK;
}

// The loader owns the file from open or recognize on, also when it has already been closed.
ResourceInteractiveLoaderXML::~ResourceInteractiveLoaderXML() {
	if (f)
		memdelete(f);
}

//////////////////////////////////////////////////////////////////////////////
// [SECTION] Format loader

static Ref<ResourceInteractiveLoaderXML> _xml_make_loader(const String &p_path) {
	// The path is set before any reading, because open puts it in its messages and relative
	// references are resolved against it.
	Ref<ResourceInteractiveLoaderXML> ria = Ref<ResourceInteractiveLoaderXML>(memnew(ResourceInteractiveLoaderXML));
	ria->set_paths(_xml_localize(p_path));
	return ria;
}

Ref<ResourceInteractiveLoader> ResourceFormatLoaderXML::load_interactive(const String &p_path, Error *r_error) {
	if (r_error)
		*r_error = ERR_CANT_OPEN;

	Error err;
	FileAccess *f = FileAccess::open(p_path, FileAccess::READ, &err);
	if (!f) {
		CHECK_COND_V(err!=OK, Ref<ResourceInteractiveLoader>());
		return Ref<ResourceInteractiveLoader>();
	}

	Ref<ResourceInteractiveLoaderXML> ria = _xml_make_loader(p_path);
	// A bad header does not show here: the loader is returned all the same, and its first poll
	// gives the stored error.
	ria->open(f);
	return ria;
}

void ResourceFormatLoaderXML::get_recognized_extensions_for_type(const String &p_type, List<String> *p_extensions) const {
	if (p_type == "") {
		get_recognized_extensions(p_extensions);
		return;
	}
	List<String> extensions;
	ObjectTypeDB::get_extensions_for_type(p_type, &extensions);
	extensions.sort();
	// A type with the extension "tex" adds both "xtex" and "tex". "res" is left out in either
	// form, and "xml" is always added at the end.
	for (List<String>::Element *E = extensions.front(); E; E = E->next()) {
		String ext = E->get().to_lower();
		if (ext == "res")
			continue;
		p_extensions->push_back("x" + ext);
		p_extensions->push_back(ext);
	}
	p_extensions->push_back("xml");
}

void ResourceFormatLoaderXML::get_recognized_extensions(List<String> *p_extensions) const {
	List<String> extensions;
	ObjectTypeDB::get_resource_base_extensions(&extensions);
	extensions.sort();
	// Unlike the list for a single type, this one holds only the forms with the leading "x", plus
	// "xml".
	for (List<String>::Element *E = extensions.front(); E; E = E->next()) {
		String ext = E->get().to_lower();
		if (ext == "res")
			continue;
		p_extensions->push_back("x" + ext);
	}
	p_extensions->push_back("xml");
}

// The format is not tied to any type; whether a type exists is found out when poll creates the
// object.
bool ResourceFormatLoaderXML::handles_type(const String &) const {
	return true;
}

String ResourceFormatLoaderXML::get_resource_type(const String &p_path) const {
	String ext = p_path.extension().to_lower();
	// Files whose extension does not start with "x" are turned down without being opened.
	if (!ext.begins_with("x"))
		return String();

	FileAccess *f = FileAccess::open(p_path, FileAccess::READ);
	if (!f)
		return String();

	Ref<ResourceInteractiveLoaderXML> ria = _xml_make_loader(p_path);
	// The loader takes over the file, so it is deleted when `ria` goes out of scope. An invalid
	// header gives the empty string.
	return ria->recognize(f);
}

//////////////////////////////////////////////////////////////////////////////
// [SECTION] Dependencies: listing and renaming

void ResourceInteractiveLoaderXML::get_dependencies(FileAccess *p_f, List<String> *p_dependencies, bool p_add_types) {
	// Lists the paths of the <ext_resource> elements without loading anything. If a later element
	// is broken, the paths found before it remain in the list.
	open(p_f);
	CHECK_COND(error!=OK);

	while (true) {
		bool exit;
		Tag *tag = parse_tag(&exit);
		if (!tag) {
			error = ERR_FILE_CORRUPT;
			if (exit) {
				error = ERR_FILE_EOF;
				return;
			}
			CHECK_COND(!exit);
			return;
		}
		// The external resources come before all others, so the first other element ends the
		// search.
		if (tag->name != "ext_resource")
			return;

		error = ERR_FILE_CORRUPT;
		if (!tag->args.has("path")) {
			EXPLAIN(_explain_prefix() + ": <ext_resource> missing 'path' field.");
			CHECK_COND(!tag->args.has("path"));
		}
		String path = tag->args["path"];
		if (path.begins_with("local://")) {
			EXPLAIN(_explain_prefix() + ": <ext_resource> can't use a local path, this is a bug?.");
			CHECK_COND(path.begins_with("local://"));
		}
		path = _resolve_path(path);
		// A path that ends in "*" leaves the extension open; it is completed with the help of the
		// type, which is therefore required in this case.
		if (path.ends_with("*")) {
			CHECK_COND(!tag->args.has("type"));
			path = ResourceLoader::guess_full_filename(path, tag->args["type"]);
		}
		if (p_add_types && tag->args.has("type"))
			path += "::" + tag->args["type"];
		p_dependencies->push_back(path);

		Error err = close_tag("ext_resource");
		if (err)
			return;
		error = OK;
	}
}

void ResourceFormatLoaderXML::get_dependencies(const String &p_path, List<String> *p_dependencies, bool p_add_types) {
	FileAccess *f = FileAccess::open(p_path, FileAccess::READ);
	if (!f)
		FAIL_NOW();
	Ref<ResourceInteractiveLoaderXML> ria = _xml_make_loader(p_path);
	ria->get_dependencies(f, p_dependencies, p_add_types);
}

// Writes the version of the current format, whatever the source file had. _write builds the same
// tag on its own, so a change to the attributes has to be made in both places.
static String _xml_root_tag_text(const String &p_type, int p_count) {
	return "<resource_file type=\"" + p_type + "\" subresource_count=\"" + itos(p_count) + "\" version=\"2.0\" version_name=\"" + _xml_version_name + "\">";
}

// Works in one of three ways. Without external resources the file is left alone and OK is
// returned. If each external element has an index, a path and a type, they are rewritten into a
// temporary file and the rest is copied as bytes. If one of them lacks any of the three, the whole
// resource is loaded with the new paths and saved again.
Error ResourceInteractiveLoaderXML::rename_dependencies(FileAccess *p_f, const String &p_path, const Map<String, String> &p_map) {
	open(p_f);
	CHECK_COND_V(error!=OK, error);

	String base_dir = local_path.get_base_dir();
	FileAccess *fw = nullptr;
	String temp_path;
	bool old_format = false;

	while (true) {
		bool exit;
		// The attributes are kept in a map; this list preserves their order for writing them back.
		List<String> order;
		Tag *tag = parse_tag(&exit, true, &order);
		if (!tag) {
			// Nothing replaces the file: the temporary copy is removed.
			if (fw)
				_close_file_replacing(fw, temp_path, p_path, ERR_FILE_CORRUPT);
			error = ERR_FILE_CORRUPT;
			if (exit) {
				error = ERR_FILE_EOF;
				return error;
			}
			CHECK_COND_V(!exit, error);
		}

		if (tag->name == "ext_resource") {
			if (!tag->args.has("index") || !tag->args.has("path") || !tag->args.has("type")) {
				old_format = true;
				break;
			}
			// Created at the first external resource, so that a file without any is never written.
			// The two header tags were consumed by open and have to be written anew.
			if (!fw) {
				Error err;
				fw = _open_file_replacing(p_path, &temp_path, &err);
				CHECK_COND_V(!fw, ERR_CANT_CREATE);
				fw->store_line("<?xml version=\"1.0\" encoding=\"UTF-8\" ?>");
				fw->store_line(_xml_root_tag_text(resource_type, stage_count));
			}

			String path = tag->args["path"];
			bool relative = false;
			if (!path.begins_with("res://")) {
				path = base_dir.plus_file(path).simplify_path();
				relative = true;
			}
			if (p_map.has(path))
				path = p_map[path];
			// path_to_file measures from the folder of the file it is called
			// on.
			if (relative)
				path = local_path.path_to_file(path);
			tag->args["path"] = path;
		} else {
			if (!fw)
				return OK; // no external resources: nothing to rename
		}

		String line_text = "\t<" + tag->name;
		// parse_tag does not decode entities, so values kept from the source are still escaped and
		// go back as they were read.
		for (List<String>::Element *E = order.front(); E; E = E->next())
			line_text += " " + E->get() + "=\"" + tag->args[E->get()] + "\"";
		line_text += ">";
		if (tag->name == "ext_resource") {
			fw->store_line(line_text);
		} else {
			// The source's own line feed follows, copied with the rest.
			fw->store_string(line_text);
		}

		if (tag->name == "ext_resource") {
			// Skips the source's end tag, which is written again just below in the layout used
			// here.
			Error err = close_tag("ext_resource");
			if (err) {
				_close_file_replacing(fw, temp_path, p_path, err);
				return ERR_FILE_CORRUPT;
			}
			fw->store_line("\t</ext_resource>");
		} else {
			// The start tag of the first other element has just been written; its contents are
			// left to the copy loop.
			break;
		}
	}

	if (old_format) {
		// Any error code makes the helper discard the unfinished copy, so the original is still
		// there to be read again.
		if (fw)
			_close_file_replacing(fw, temp_path, p_path, FAILED);
		f->close();
		PRINT_WARNING("This file is old, so it can't refactor dependencies, opening and resaving: " + p_path);

		Error err;
		FileAccess *f2 = FileAccess::open(p_path, FileAccess::READ, &err);
		CHECK_COND_V(err!=OK, ERR_FILE_CANT_OPEN);
		Ref<ResourceInteractiveLoaderXML> ria = _xml_make_loader(p_path);
		// Must be set before the first poll, because the paths are replaced while the references
		// are being loaded.
		ria->path_remaps = p_map;
		ria->open(f2);
		err = ria->poll();
		while (err == OK)
			err = ria->poll();
		// ERR_FILE_EOF is the only good end of the loop above.
		CHECK_COND_V(err!=ERR_FILE_EOF, ERR_FILE_CORRUPT);
		RES res = ria->get_resource();
		CHECK_COND_V(!res.is_valid(), ERR_FILE_CORRUPT);
		CHECK_COND_V(!ResourceFormatSaverXML::singleton, ERR_UNCONFIGURED);
		return ResourceFormatSaverXML::singleton->save(p_path, res, 0);
	}

	// Everything from the first internal or main resource on is copied as
	// it stands.
	uint8_t buffer[4096];
	// The file stands directly behind the start tag just written, because get_char takes one byte
	// at a time and never reads ahead.
	while (true) {
		int got = f->get_buffer(buffer, sizeof(buffer));
		if (got <= 0)
			break;
		fw->store_buffer(buffer, got);
	}
	f->close();

	// Write errors are looked at once, after all the data. ERR_FILE_EOF does not count as one; any
	// other keeps the copy from replacing the original.
	Error werr = fw->get_error();
	Error content_err = (werr != OK && werr != ERR_FILE_EOF) ? ERR_CANT_CREATE : OK;
	return _close_file_replacing(fw, temp_path, p_path, content_err) == OK ? OK : ERR_CANT_CREATE;
}

Error ResourceFormatLoaderXML::rename_dependencies(const String &p_path, const Map<String, String> &p_map) {
	FileAccess *f = FileAccess::open(p_path, FileAccess::READ);
	if (!f)
		FAIL_NOW_V(ERR_CANT_OPEN);
	Ref<ResourceInteractiveLoaderXML> ria = _xml_make_loader(p_path);
	return ria->rename_dependencies(f, p_path, p_map);
}

//////////////////////////////////////////////////////////////////////////////
// [SECTION] Saver

void ResourceFormatSaverXMLInstance::escape(String &p_str) {
	// The ampersand has to come first: done later, it would also change the entities just made,
	// turning "&lt;" into "&amp;lt;".
	p_str = p_str.replace("&", "&amp;");
	p_str = p_str.replace("<", "&lt;");
	p_str = p_str.replace(">", "&gt;");
	p_str = p_str.replace("'", "&apos;");
	p_str = p_str.replace("\"", "&quot;");
	static const char hex[] = "0123456789abcdef";
	for (int i = 1; i < 32; i++) {
		char chr[2] = { (char)i, 0 };
		// For i = 10 the digits are 10 >> 4 = 0 and 10 & 15 = 10, which gives "&#000a;". The
		// digits are hexadecimal. Zero cannot occur in the text and is left out of the loop.
		const char code[] = { '&', '#', '0', '0', hex[i >> 4], hex[i & 0xF], ';', 0 };
		p_str = p_str.replace(chr, code);
	}
}

// `depth` already counts an element that is still open, so its end tag is written with -1 to line
// up with its start tag.
void ResourceFormatSaverXMLInstance::write_tabs(int p_diff) {
	for (int i = 0; i < depth + p_diff; i++)
		f->store_8('\t');
}

// Works on a copy of the text. p_escape must be false for text that is already escaped or that
// holds markup.
void ResourceFormatSaverXMLInstance::write_string(String p_str, bool p_escape) {
	if (p_escape)
		escape(p_str);
	f->store_string(p_str);
}

// p_args goes out as it stands, so values inside it must have been escaped by the caller. Each
// call needs an exit_tag with the same name to bring `depth` back.
void ResourceFormatSaverXMLInstance::enter_tag(const char *p_tag, const String &p_args) {
	f->store_string("<" + String(p_tag));
	if (p_args.length()) {
		f->store_8(' ');
		f->store_string(p_args);
	}
	f->store_8('>');
	depth++;
}

void ResourceFormatSaverXMLInstance::exit_tag(const char *p_tag) {
	depth--;
	f->store_string("</" + String(p_tag) + ">");
}

// Written as "1, 2.5", a form that both the array tokenizer and the split at commas can read. A
// count of 0 gives an empty text.
static String _xml_numbers(const real_t *p_values, int p_count) {
	String s;
	for (int i = 0; i < p_count; i++) {
		if (i > 0)
			s += ", ";
		s += rtoss(p_values[i]);
	}
	return s;
}

// Two digits per byte with the high half first, as _read_hex expects: 0x4F becomes "4F". The extra
// place holds the terminating zero.
static String _xml_hex_text(const uint8_t *p_bytes, int p_len) {
	static const char hex[] = "0123456789ABCDEF";
	Vector<char> text;
	if (text.resize(p_len * 2 + 1) != OK)
		return String();
	for (int i = 0; i < p_len; i++) {
		text[i * 2 + 0] = hex[p_bytes[i] >> 4];
		text[i * 2 + 1] = hex[p_bytes[i] & 0xF];
	}
	text[p_len * 2] = 0;
	return String(text.ptr());
}

// Works in two passes over the type: the first picks the element's name and attributes, the second
// writes the contents. Entries of containers are passed with an empty name. *r_ok stays false when
// the value itself cannot be written, and this is decided before any output, so the caller can
// leave it out or put something in its place.
void ResourceFormatSaverXMLInstance::_write_property(const String &p_name, const Variant &p_property, bool *r_ok, int p_depth) {
	if (r_ok)
		*r_ok = false;

	const char *type;
	String params;
	// Values of one line keep their end tag beside the text; for containers this is set to false,
	// and the end tag gets a line of its own.
	bool oneliner = true;

	switch (p_property.get_type()) {
		case Variant::NIL: type = "nil"; break;
		case Variant::BOOL: type = "bool"; break;
		case Variant::INT: type = "int"; break;
		case Variant::REAL: type = "real"; break;
		case Variant::STRING: type = "string"; break;
		case Variant::VECTOR2: type = "vector2"; break;
		case Variant::RECT2: type = "rect2"; break;
		case Variant::VECTOR3: type = "vector3"; break;
		case Variant::PLANE: type = "plane"; break;
		case Variant::_AABB: type = "aabb"; break;
		case Variant::QUAT: type = "quaternion"; break;
		case Variant::MATRIX32: type = "matrix32"; break;
		case Variant::MATRIX3: type = "matrix3"; break;
		case Variant::TRANSFORM: type = "transform"; break;
		case Variant::COLOR: type = "color"; break;
		case Variant::IMAGE: {
			type = "image";
			Image img = p_property;
			// An element without `encoding` is what the loader takes as an empty image.
			if (img.empty()) {
				write_tabs();
				enter_tag(type, "name=\"" + p_name + "\"");
				exit_tag(type);
				if (r_ok)
					*r_ok = true;
				return;
			}
			params += "encoding=\"raw\"";
			params += " width=\"" + itos(img.get_width()) + "\"";
			params += " height=\"" + itos(img.get_height()) + "\"";
			params += " mipmaps=\"" + itos(img.get_mipmaps()) + "\"";
			for (const auto &e : _xml_image_formats) {
				if (e.format != img.get_format())
					continue;
				params += " format=\"" + String(e.word) + "\"";
				// The loader cannot work out the byte count of a custom format, so it is stored.
				if (e.format == Image::FORMAT_CUSTOM)
					params += " custom_size=\"" + itos(img.get_data().size()) + "\"";
				break;
			}
		} break;
		case Variant::NODE_PATH: type = "node_path"; break;
		case Variant::OBJECT: {
			type = "resource";
			RES res = p_property;
			// Written without a path or an index, which reads back as nil.
			if (res.is_null()) {
				write_tabs();
				enter_tag(type, "name=\"" + p_name + "\"");
				exit_tag(type);
				if (r_ok)
					*r_ok = true;
				return;
			}
			// The order matters: a resource listed as external is referred to by index, another
			// one with a file of its own by path, and the rest by the number it was stored under.
			// A path with "::" belongs to a resource inside another file and does not count as its
			// own.
			if (external_resources.has(res)) {
				params = "external=\"" + itos(external_resources[res]) + "\"";
			} else if (res->get_path().length() && res->get_path().find("::") == -1) {
				String path = relative_paths ? local_path.path_to_file(res->get_path()) : res->get_path();
				escape(path);
				params += "resource_type=\"" + res->get_save_type() + "\"";
				params += " path=\"" + path + "\"";
			} else {
				if (!resource_set.has(res)) {
					EXPLAIN("Resource was not pre cached for the resource section, bug?");
					CHECK_COND(!resource_set.has(res));
				}
				params += "resource_type=\"" + res->get_save_type() + "\"";
				// The number is final by now, because _write stores a resource before the ones
				// that use it and assigns the number at that point.
				params += " path=\"local://" + itos(res->get_subindex()) + "\"";
			}
		} break;
		case Variant::INPUT_EVENT: type = "input_event"; break;
		case Variant::DICTIONARY:
			type = "dictionary";
			params = "shared=\"" + String(p_property.is_shared() ? "true" : "false") + "\"";
			oneliner = false;
			break;
		case Variant::ARRAY:
			type = "array";
			params = "len=\"" + itos(p_property.operator Array().size()) + "\" shared=\"" + String(p_property.is_shared() ? "true" : "false") + "\"";
			oneliner = false;
			break;
		case Variant::RAW_ARRAY:
			type = "raw_array";
			params = "len=\"" + itos(p_property.operator DVector<uint8_t>().size()) + "\"";
			break;
		case Variant::INT_ARRAY:
			type = "int_array";
			params = "len=\"" + itos(p_property.operator DVector<int>().size()) + "\"";
			break;
		case Variant::REAL_ARRAY:
			type = "real_array";
			params = "len=\"" + itos(p_property.operator DVector<real_t>().size()) + "\"";
			break;
		case Variant::STRING_ARRAY:
			oneliner = false;
			type = "string_array";
			params = "len=\"" + itos(p_property.operator DVector<String>().size()) + "\"";
			break;
		case Variant::VECTOR2_ARRAY:
			type = "vector2_array";
			params = "len=\"" + itos(p_property.operator DVector<Vector2>().size()) + "\"";
			break;
		case Variant::VECTOR3_ARRAY:
			type = "vector3_array";
			params = "len=\"" + itos(p_property.operator DVector<Vector3>().size()) + "\"";
			break;
		case Variant::COLOR_ARRAY:
			type = "color_array";
			params = "len=\"" + itos(p_property.operator DVector<Color>().size()) + "\"";
			break;
		default: {
			PRINT_ERROR("Unknown Variant type.");
			FAIL_NOW();
		}
	}

	write_tabs();

	// Only properties have a name; entries of arrays and dictionaries are told apart by their
	// position.
	if (p_name != "") {
		if (params.length())
			enter_tag(type, "name=\"" + p_name + "\" " + params);
		else
			enter_tag(type, "name=\"" + p_name + "\"");
	} else {
		if (params.length())
			enter_tag(type, " " + params);
		else
			enter_tag(type, String());
	}

	if (oneliner)
		f->store_8(' ');
	else
		f->store_8('\n');

	switch (p_property.get_type()) {
		case Variant::NIL:
		case Variant::OBJECT:
			break;
		case Variant::BOOL:
			write_string(p_property.operator bool() ? "True" : "False");
			break;
		case Variant::INT:
			write_string(itos(p_property.operator int()));
			break;
		case Variant::REAL:
			write_string(rtos(p_property.operator float()));
			break;
		case Variant::STRING: {
			String str = p_property;
			// The quotes preserve spaces at both ends, since the loader strips the edges before it
			// removes the quotes. The text is escaped here, so write_string must not do it again,
			// or each "&" would be encoded twice.
			escape(str);
			str = "\"" + str + "\"";
			write_string(str, false);
		} break;
		case Variant::VECTOR2: {
			Vector2 v = p_property;
			const real_t c[] = { v.x, v.y };
			write_string(_xml_numbers(c, 2));
		} break;
		case Variant::RECT2: {
			Rect2 v = p_property;
			const real_t c[] = { v.pos.x, v.pos.y, v.size.x, v.size.y };
			write_string(_xml_numbers(c, 4));
		} break;
		case Variant::VECTOR3: {
			Vector3 v = p_property;
			const real_t c[] = { v.x, v.y, v.z };
			write_string(_xml_numbers(c, 3));
		} break;
		case Variant::PLANE: {
			Plane v = p_property;
			const real_t c[] = { v.normal.x, v.normal.y, v.normal.z, v.d };
			write_string(_xml_numbers(c, 4));
		} break;
		case Variant::_AABB: {
			AABB v = p_property;
			const real_t c[] = { v.pos.x, v.pos.y, v.pos.z, v.size.x, v.size.y, v.size.z };
			write_string(_xml_numbers(c, 6));
		} break;
		case Variant::QUAT: {
			Quat v = p_property;
			const real_t c[] = { v.x, v.y, v.z, v.w };
			write_string(_xml_numbers(c, 4) + ", ");
		} break;
		case Variant::MATRIX32: {
			Matrix32 m = p_property;
			real_t c[6];
			for (int i = 0; i < 3; i++) {
				c[i * 2 + 0] = m.cols[i].x;
				c[i * 2 + 1] = m.cols[i].y;
			}
			write_string(_xml_numbers(c, 6));
		} break;
		case Variant::MATRIX3: {
			Matrix3 m = p_property;
			real_t c[9];
			for (int i = 0; i < 3; i++) {
				c[i * 3 + 0] = m.rows[i].x;
				c[i * 3 + 1] = m.rows[i].y;
				c[i * 3 + 2] = m.rows[i].z;
			}
			write_string(_xml_numbers(c, 9));
		} break;
		case Variant::TRANSFORM: {
			Transform t = p_property;
			real_t c[12];
			for (int i = 0; i < 3; i++) {
				c[i * 3 + 0] = t.basis.rows[i].x;
				c[i * 3 + 1] = t.basis.rows[i].y;
				c[i * 3 + 2] = t.basis.rows[i].z;
			}
			c[9] = t.origin.x;
			c[10] = t.origin.y;
			c[11] = t.origin.z;
			write_string(_xml_numbers(c, 12));
		} break;
		case Variant::COLOR: {
			Color v = p_property;
			const real_t c[] = { v.r, v.g, v.b, v.a };
			write_string(_xml_numbers(c, 4));
		} break;
		case Variant::IMAGE: {
			Image img = p_property;
			DVector<uint8_t> data = img.get_data();
			DVector<uint8_t>::Read r = data.read();
			write_string(_xml_hex_text(r.ptr(), data.size()));
		} break;
		case Variant::NODE_PATH: {
			String str = p_property;
			escape(str);
			str = "\"" + str + "\"";
			write_string(str, false);
		} break;
		case Variant::INPUT_EVENT: {
			write_string(p_property.operator String());
		} break;
		case Variant::DICTIONARY: {
			Dictionary dict = p_property;
			List<Variant> keys;
			dict.get_key_list(&keys);
			// Sorted, so that the output does not depend on the order in which the dictionary
			// returns its keys.
			keys.sort();
			for (List<Variant>::Element *E = keys.front(); E; E = E->next()) {
				bool ok;
				_write_property("", E->get(), &ok, p_depth + 1);
				// A key that cannot be written is dropped together with its value; the value alone
				// would be read as the next key.
				CHECK_CONTINUE(!ok);
				_write_property("", dict[E->get()], &ok, p_depth + 1);
				// The key is already in the file, so a nil takes the place of the value to keep
				// the pairs in step.
				if (!ok)
					_write_property("", Variant(), nullptr, p_depth + 1);
			}
		} break;
		case Variant::ARRAY: {
			Array array = p_property;
			for (int i = 0; i < array.size(); i++)
				_write_property("", array[i], nullptr, p_depth + 1);
		} break;
		case Variant::RAW_ARRAY: {
			DVector<uint8_t> data = p_property;
			DVector<uint8_t>::Read r = data.read();
			write_string(_xml_hex_text(r.ptr(), data.size()), false);
		} break;
		case Variant::INT_ARRAY: {
			DVector<int> data = p_property;
			DVector<int>::Read r = data.read();
			write_tabs();
			String s;
			for (int i = 0; i < data.size(); i++) {
				if (i > 0)
					s += ", ";
				s += itos(r[i]);
			}
			write_string(s, false);
		} break;
		case Variant::REAL_ARRAY: {
			DVector<real_t> data = p_property;
			DVector<real_t>::Read r = data.read();
			write_tabs();
			write_string(_xml_numbers(r.ptr(), data.size()), false);
		} break;
		case Variant::STRING_ARRAY: {
			DVector<String> data = p_property;
			DVector<String>::Read r = data.read();
			for (int i = 0; i < data.size(); i++) {
				write_tabs();
				String str = r[i];
				escape(str);
				// Written as ready markup in the form the loader's string branch reads, so only
				// the string itself is escaped and not the tags.
				write_string("<string> \"" + str + "\" </string>\n", false);
			}
		} break;
		case Variant::VECTOR2_ARRAY: {
			DVector<Vector2> data = p_property;
			DVector<Vector2>::Read r = data.read();
			write_tabs();
			// The assertion allows the array to be read as one flat run of numbers: 10 vectors of
			// two components are written as 20 reals.
			static_assert(sizeof(Vector2) == 2 * sizeof(real_t), "vectors are packed reals");
			write_string(_xml_numbers((const real_t *)r.ptr(), data.size() * 2), false);
		} break;
		case Variant::VECTOR3_ARRAY: {
			DVector<Vector3> data = p_property;
			DVector<Vector3>::Read r = data.read();
			write_tabs();
			static_assert(sizeof(Vector3) == 3 * sizeof(real_t), "vectors are packed reals");
			write_string(_xml_numbers((const real_t *)r.ptr(), data.size() * 3), false);
		} break;
		case Variant::COLOR_ARRAY: {
			DVector<Color> data = p_property;
			DVector<Color>::Read r = data.read();
			write_tabs();
			static_assert(sizeof(Color) == 4 * sizeof(float), "colours are packed floats");
			String s;
			for (int i = 0; i < data.size(); i++) {
				// Copied component by component, because colours are floats while _xml_numbers
				// takes real_t, which may have another size.
				const real_t c[] = { r[i].r, r[i].g, r[i].b, r[i].a };
				if (i > 0)
					s += ", ";
				s += _xml_numbers(c, 4);
			}
			write_string(s, false);
		} break;
		default: {
		}
	}

	if (oneliner)
		f->store_8(' ');
	else
		write_tabs(-1);
	exit_tag(type);
	f->store_8('\n');

	if (r_ok)
		*r_ok = true;
}

// Walks everything reachable from a value and fills two collections: external_resources, numbered
// in order of discovery, and saved_resources, in which a resource comes after the ones it uses. As
// the walk starts at the main resource, that one ends up last, and _write relies on this. p_main
// makes it stored here although it may have a file of its own.
void ResourceFormatSaverXMLInstance::_find_resources(const Variant &p_variant, bool p_main, int p_depth) {
	// The first failure stops the rest of the walk, since there is no return value to pass up.
	if (discovery_error != OK)
		return;
	// Resources add to the depth as well as containers do, so long chains of resources are also
	// bounded.
	if (p_depth > ResourceInteractiveLoaderXML::MAX_DEPTH) {
		// The loader would refuse what was written.
		discovery_error = ERR_INVALID_DATA;
		EXPLAIN("Values nested too deeply to be saved.");
		FAIL_NOW();
	}

	switch (p_variant.get_type()) {
		case Variant::OBJECT: {
			RES res = p_variant.operator RefPtr();
			if (res.is_null())
				return;
			if (external_resources.has(res))
				return;
			// A resource with a file of its own is only referred to, unless bundling was asked
			// for, and its properties are not searched.
			if (!p_main && !bundle_resources && res->get_path().length() && res->get_path().find("::") == -1) {
				// Taken before the insertion, so the first external resource gets index 0 and the
				// next one 1.
				int index = external_resources.size();
				external_resources[res] = index;
				return;
			}
			if (resource_set.has(res))
				return;
			// `walking` holds the resources whose properties are being searched right now, while
			// resource_set holds the finished ones. Two users of one resource are therefore fine,
			// but meeting it again inside itself is a cycle that cannot be put in order.
			if (walking.has(res.ptr())) {
				discovery_error = ERR_CYCLIC_LINK;
				EXPLAIN("Resource refers to itself through its properties: " + res->get_path());
				FAIL_NOW();
			}
			walking.insert(res.ptr());

			List<PropertyInfo> property_list;
			res->get_property_list(&property_list);
			property_list.sort_custom<XMLPropertyNameLess>();
			for (List<PropertyInfo>::Element *E = property_list.front(); E; E = E->next()) {
				if (E->get().usage & PROPERTY_USAGE_STORAGE || (bundle_resources && E->get().usage & PROPERTY_USAGE_BUNDLE))
					_find_resources(res->get(E->get().name), false, p_depth + 1);
			}
			walking.erase(res.ptr());

			resource_set.insert(res);
			// Added after its properties were searched: if A uses B, the list becomes B, A, and
			// the loader has B ready when it reads A.
			saved_resources.push_back(res);
		} break;
		// Containers are not entered in `walking`; an array that holds itself is stopped by the
		// depth limit.
		case Variant::ARRAY: {
			Array varray = p_variant;
			for (int i = 0; i < varray.size(); i++)
				_find_resources(varray[i], false, p_depth + 1);
		} break;
		case Variant::DICTIONARY: {
			// Keys are searched too: a resource used as a key is written
			// like any other and must be stored or referred to.
			Dictionary d = p_variant;
			List<Variant> keys;
			d.get_key_list(&keys);
			for (List<Variant>::Element *E = keys.front(); E; E = E->next()) {
				_find_resources(E->get(), false, p_depth + 1);
				_find_resources(d[E->get()], false, p_depth + 1);
			}
		} break;
		default: {
		}
	}
}

Error ResourceFormatSaverXMLInstance::save(const String &p_path, const RES &p_resource, uint32_t p_flags) {
	CHECK_COND_V(p_resource.is_null(), ERR_INVALID_PARAMETER);

	// local_path is the base for relative references, target_path the one for the paths given to
	// stored resources.
	local_path = _xml_localize(p_path);
	target_path = p_path;
	relative_paths = p_flags & ResourceSaver::FLAG_RELATIVE_PATHS;
	bundle_resources = p_flags & ResourceSaver::FLAG_BUNDLE_RESOURCES;
	omit_editor_properties = p_flags & ResourceSaver::FLAG_OMIT_EDITOR_PROPERTIES;
	take_over_paths = (p_flags & ResourceSaver::FLAG_TAKE_OVER_PATHS) && p_path.begins_with("res://");
	depth = 0;

	// Everything is discovered before the target is touched: a save that
	// cannot be laid out leaves the old file alone.
	_find_resources(p_resource, true);
	if (discovery_error != OK)
		return discovery_error;

	Error err;
	String temp_path;
	f = _open_file_replacing(p_path, &temp_path, &err);
	CHECK_COND_V(err, ERR_CANT_OPEN);

	Error werr = _write(p_resource);
	// The member is cleared before the file is closed, so that no writing method of this instance
	// can reach it afterwards. An error in werr keeps the old file in place.
	FileAccess *file = f;
	f = nullptr;
	return _close_file_replacing(file, temp_path, p_path, werr) == OK ? OK : ERR_CANT_CREATE;
}

Error ResourceFormatSaverXMLInstance::_write(const RES &p_resource) {
	write_string("<?xml version=\"1.0\" encoding=\"UTF-8\" ?>", false);
	f->store_8('\n');
	// The root carries the main resource's type and the number of elements that follow, which the
	// loader reports as its stage count.
	enter_tag("resource_file", "type=\"" + p_resource->get_type() + "\" subresource_count=\"" + itos(saved_resources.size() + external_resources.size()) + "\" version=\"2.0\" version_name=\"" + _xml_version_name + "\"");
	write_string("\n", false);

	// The elements come in the map's order, which need not be the order of the indices. References
	// find them by the `index` attribute, so this does no harm.
	for (Map<RES, int, ByInstanceID>::Element *E = external_resources.front(); E; E = E->next()) {
		write_tabs();
		String p = E->key()->get_path();
		enter_tag("ext_resource", "path=\"" + p + "\" type=\"" + E->key()->get_save_type() + "\" index=\"" + itos(E->get()) + "\"");
		exit_tag("ext_resource");
		write_string("\n", false);
	}

	// Collects the numbers that stored resources already have, so that saving again keeps them. A
	// number used twice stays with its first owner, and the other is reset to 0, which means none.
	// With 2, 2 and 0, the first keeps 2 and the loop below gives the others 3 and 4. The main
	// resource has no number and is left out.
	Set<int> used_indices;
	for (List<RES>::Element *E = saved_resources.front(); E; E = E->next()) {
		RES res = E->get();
		if (E->next() && (res->get_path() == "" || res->get_path().find("::") != -1)) {
			if (res->get_subindex() != 0) {
				if (used_indices.has(res->get_subindex()))
					res->set_subindex(0);
				else
					used_indices.insert(res->get_subindex());
			}
		}
	}

	for (List<RES>::Element *E = saved_resources.front(); E; E = E->next()) {
		RES res = E->get();
		const bool main = E->next() == nullptr;

		write_tabs();
		if (main) {
			enter_tag("main_resource", "");
		} else if (res->get_path().length() && res->get_path().find("::") == -1) {
			// Happens when bundling: a resource with a file of its own is stored here but keeps
			// its path.
			enter_tag("resource", "type=\"" + res->get_type() + "\" path=\"" + res->get_path() + "\"");
		} else {
			if (res->get_subindex() == 0) {
				int new_subindex = 1;
				// The set is ordered, so its last entry is the highest number in use, and one more
				// is free.
				if (used_indices.size())
					new_subindex = used_indices.back()->get() + 1;
				res->set_subindex(new_subindex);
				used_indices.insert(new_subindex);
			}
			int idx = res->get_subindex();
			enter_tag("resource", "type=\"" + res->get_type() + "\" path=\"local://" + itos(idx) + "\"");
			// Uses the "file::number" form that the loader also gives to stored resources.
			if (take_over_paths)
				res->set_path(target_path + "::" + itos(idx), true);
		}
		write_string("\n", false);

		List<PropertyInfo> property_list;
		res->get_property_list(&property_list);
		for (List<PropertyInfo>::Element *PE = property_list.front(); PE; PE = PE->next()) {
			if (omit_editor_properties && PE->get().name.begins_with("__editor"))
				continue;
			// The same choice as in _find_resources. A property admitted only here could hold a
			// resource that was never collected, and _write_property would refuse it.
			if (PE->get().usage & PROPERTY_USAGE_STORAGE || (bundle_resources && PE->get().usage & PROPERTY_USAGE_BUNDLE)) {
				String name = PE->get().name;
				Variant value = res->get(name);
				// A value left out is not touched on loading and stays as the new object has it,
				// so these flags only suit properties that start at zero or one.
				if ((PE->get().usage & PROPERTY_USAGE_SKIP_IF_ZERO && value.is_zero()) || (PE->get().usage & PROPERTY_USAGE_SKIP_IF_ONE && value.is_one()))
					continue;
				write_property(name, value);
			}
		}

		write_string("\n", false);
		write_tabs(-1);
		if (main)
			exit_tag("main_resource");
		else
			exit_tag("resource");
		write_string("\n", false);
	}

	exit_tag("resource_file");

	// The single writes are not checked; the file's error is looked at once at the end and decides
	// whether the target is replaced.
	Error err = f->get_error();
	if (err != OK && err != ERR_FILE_EOF)
		return ERR_CANT_CREATE;
	return OK;
}

// Used by the loader to save a file again when its dependencies cannot be renamed in place;
// without a saver that case fails with ERR_UNCONFIGURED.
ResourceFormatSaverXML *ResourceFormatSaverXML::singleton = nullptr;

Error ResourceFormatSaverXML::save(const String &p_path, const RES &p_resource, uint32_t p_flags) {
	// A new instance for each save, because the collected resources, the indices and the discovery
	// error must start out empty.
	ResourceFormatSaverXMLInstance saver;
	return saver.save(p_path, p_resource, p_flags);
}

bool ResourceFormatSaverXML::recognize(const RES &) const {
	return true;
}

// A base extension "tex" adds "xtex"; "res" adds nothing beyond "xml".
void ResourceFormatSaverXML::get_recognized_extensions(const RES &p_resource, List<String> *p_extensions) const {
	p_extensions->push_back("xml");
	String base = p_resource->get_base_extension().to_lower();
	if (base != "res")
		p_extensions->push_back("x" + base);
}

ResourceFormatSaverXML::ResourceFormatSaverXML() {
	// If several savers are made, the latest one is used.
	singleton = this;
}

ResourceFormatSaverXML::~ResourceFormatSaverXML() {
	// Cleared only by the saver that is registered, so deleting an older one does not remove its
	// successor.
	if (singleton == this)
		singleton = nullptr;
}
