/*
 * Pull parser over one zero-terminated copy of the document held in memory. Opening loads the
 * copy; read then starts at the cursor, tells the kind of node from the bytes after the "<", fills
 * the shared node fields and leaves the cursor behind the node. The getters only return those
 * fields, so a caller must take what it needs before the next read. No stack of open elements is
 * kept and closing names are not matched. Cut-off markup raises no error: the scans stop at the
 * terminator and the next read reports the end.
 */
#include "core/io/xml_parser.h"

#include "core/object_type_db.h"
#include "core/os/file_access.h"
#include "core/os/memory.h"

// The scans below all stop at a zero byte. The document's own terminator is
// one; a zero inside the document ends the text early, which is safe and
// what the reader of a text format may expect.

static inline bool _xmlp_is_white_space(char p_c) {
	return p_c == ' ' || p_c == '\t' || p_c == '\n' || p_c == '\r';
}

// p_end is exclusive; an empty or reversed range gives an empty string.
static String _xmlp_decode(const char *p_start, const char *p_end) {
	if (p_end <= p_start)
		return String();
	return String::utf8(p_start, (int)(p_end - p_start));
}

// Makes one pass and does not rescan its output, so "&amp;lt;" becomes "&lt;" and not "<". In
// "a&lt;b" the "&" is at 1 and the entry "<lt;" matches: "a" and "<" go out, pos moves by the
// entry's 4 characters to 5, and "b" follows as the tail.
String XMLParser::_replace_special_characters(const String &p_text) const {
	int pos = p_text.find("&");
	if (pos == -1)
		return p_text;

	const int len = p_text.length();
	String out;
	int old = 0;
	// The shortest entity, "&lt;", has four characters, so an "&" among the last two cannot start
	// one and is copied with the tail.
	while (pos >= 0 && pos < len - 2) {
		int special = -1;
		for (int i = 0; i < special_character_table.size(); i++) {
			const String &entry = special_character_table[i];
			const int name_len = entry.length() - 1;
			if (pos + 1 + name_len <= len && p_text.substr(pos + 1, name_len) == entry.substr(1, name_len)) {
				special = i;
				break;
			}
		}
		if (special >= 0) {
			const String &entry = special_character_table[special];
			out += p_text.substr(old, pos - old);
			out += entry.substr(0, 1);
			pos += entry.length();
		} else {
			// An unknown name, numeric references such as "&#65;" included, stays as written: only
			// text up to the "&" itself is copied, and the search goes on behind it.
			out += p_text.substr(old, pos - old + 1);
			pos += 1;
		}
		old = pos;
		pos = p_text.find("&", pos);
	}
	if (old < len)
		out += p_text.substr(old, len - old);
	return out;
}

// The text rule: one or two bytes of whitespace make no node.
bool XMLParser::_set_text(const char *p_start, const char *p_end) {
	const int64_t len = p_end - p_start;
	// Three or more whitespace bytes still make a node: a line feed and one tab between tags are
	// dropped, a line feed and two tabs are reported.
	if (len <= 2) {
		bool all_white = true;
		for (const char *p = p_start; p < p_end; p++) {
			if (!_xmlp_is_white_space(*p))
				all_white = false;
		}
		if (all_white)
			return false;
	}
	node_type = NODE_TEXT;
	node_name = _replace_special_characters(_xmlp_decode(p_start, p_end));
	return true;
}

// Entered with the cursor on the "/"; leaves it behind the ">" or, when the tag is cut off, on the
// terminator.
void XMLParser::_parse_closing_xml_element() {
	node_type = NODE_ELEMENT_END;
	empty_element = false;
	attributes.clear();

	cursor++; // the "/"
	const char *begin = cursor;
	while (*cursor && *cursor != '>')
		cursor++;
	node_name = _xmlp_decode(begin, cursor);
	if (*cursor)
		cursor++;
}

void XMLParser::_parse_opening_xml_element() {
	node_type = NODE_ELEMENT;
	empty_element = false;
	attributes.clear();

	const char *start_name = cursor;
	while (*cursor && *cursor != '>' && !_xmlp_is_white_space(*cursor))
		cursor++;
	const char *end_name = cursor;

	while (*cursor != '>') {
		if (!*cursor)
			return; // cut off: keep what was parsed, cursor on the terminator
		if (_xmlp_is_white_space(*cursor)) {
			cursor++;
			continue;
		}
		// Handles a slash that stands apart from the name, as in "<br />"; the step after the loop
		// then passes the ">".
		if (*cursor == '/') {
			empty_element = true;
			cursor++;
			break;
		}

		const char *attribute_name_begin = cursor;
		while (*cursor && !_xmlp_is_white_space(*cursor) && *cursor != '=')
			cursor++;
		const char *attribute_name_end = cursor;
		if (!*cursor)
			return;
		cursor++; // the whitespace or "="

		// Skipping to the quote lets spaces stand around the "=", as in a = "1".
		while (*cursor && *cursor != '"' && *cursor != '\'')
			cursor++;
		if (!*cursor)
			return;
		const char quote = *cursor;
		cursor++;
		const char *attribute_value_begin = cursor;
		// Only the quote that opened the value closes it, so the other kind of quote and a ">" may
		// stand inside.
		while (*cursor && *cursor != quote)
			cursor++;
		if (!*cursor)
			return;
		const char *attribute_value_end = cursor;
		cursor++;

		// Entities are replaced in the value but not in the name. Duplicates are all kept; a
		// lookup by name finds the first.
		Attribute attr;
		attr.name = _xmlp_decode(attribute_name_begin, attribute_name_end);
		attr.value = _replace_special_characters(_xmlp_decode(attribute_value_begin, attribute_value_end));
		attributes.push_back(attr);
	}

	// A slash written right after the name, before the ">".
	if (end_name > start_name && *(end_name - 1) == '/') {
		// The name scan does not stop at "/", so "<br/>" yields "br/", which is cut to "br" here.
		empty_element = true;
		end_name--;
	}
	node_name = _xmlp_decode(start_name, end_name);

	if (*cursor)
		cursor++; // the ">" (or, after a "/", whatever byte stands there)
}

// The text keeps its question marks: "<?xml?>" is reported as "?xml?".
void XMLParser::_parse_definition() {
	node_type = NODE_UNKNOWN;
	const char *start = cursor;
	while (*cursor && *cursor != '>')
		cursor++;
	node_name = _xmlp_decode(start, cursor);
	if (*cursor)
		cursor++;
}

void XMLParser::_parse_cdata() {
	node_type = NODE_CDATA;

	// "<![CDATA[": only the "[" is tested; the six bytes after it are skipped.
	const char *lt = cursor - 1;
	// Tests each byte before jumping over the opener, since a document cut off inside it would
	// otherwise put the cursor past the terminator.
	for (int i = 1; i < 9; i++) {
		if (!lt[i]) {
			cursor = (char *)lt + i;
			return;
		}
	}
	cursor = (char *)lt + 9;

	const char *start = cursor;
	while (*cursor) {
		// The tests run left to right, so a later byte is read only after a "]" and the scan
		// cannot pass the terminator.
		if (cursor[0] == ']' && cursor[1] == ']' && cursor[2] == '>')
			break;
		cursor++;
	}
	if (!*cursor) {
		node_name = String();
		return;
	}
	// Entities are left as written in this text.
	node_name = _xmlp_decode(start, cursor);
	cursor += 3;
}

void XMLParser::_parse_comment() {
	node_type = NODE_COMMENT;

	const char *lt = cursor - 1;
	// Counts open angle brackets, so a "<b>" inside the comment raises the count to 2 and back to
	// 1, and only the outer ">" ends the node.
	int count = 1;
	cursor++; // after the "!"
	while (*cursor) {
		if (*cursor == '>') {
			count--;
			if (count == 0)
				break;
		} else if (*cursor == '<') {
			count++;
		}
		cursor++;
	}
	// From the fourth byte after the "<" up to the two bytes before the ">".
	const char *text_begin = lt + 4;
	const char *text_end = *cursor ? cursor - 2 : cursor;
	// In "<!--hi-->" the ">" is at 8, so the text is bytes 4 and 5. In "<!-->" the end (2) lies
	// before the beginning (4), and the text is empty.
	node_name = text_end > text_begin ? _xmlp_decode(text_begin, text_end) : String();
	if (*cursor)
		cursor++;
}

void XMLParser::_parse_current_node() {
	// Taken before any whitespace is dropped, so it may point at that whitespace; seeking to it
	// reads the same node again.
	node_offset = (uint64_t)(cursor - data);

	if (*cursor != '<') {
		const char *start = cursor;
		while (*cursor && *cursor != '<')
			cursor++;
		if (!*cursor)
			return; // a trailing text run is not reported
		if (_set_text(start, cursor))
			return;
	}
	cursor++; // the "<"

	switch (*cursor) {
		case '/':
			_parse_closing_xml_element();
			break;
		case '?':
			_parse_definition();
			break;
		case '!':
			if (cursor[1] == '[')
				_parse_cdata();
			else
				_parse_comment();
			break;
		default:
			_parse_opening_xml_element();
			break;
	}
}

Error XMLParser::read() {
	// A node needs at least two bytes, so a single line feed after the root element counts as the
	// end. The null test covers a closed parser.
	if (!cursor || (int64_t)(cursor - data) >= (int64_t)length - 1 || !*cursor)
		return ERR_FILE_EOF;
	_parse_current_node();
	return OK;
}

// node_name holds a name or a text depending on the node type; this getter refuses text nodes and
// get_node_data refuses the others.
String XMLParser::get_node_name() const {
	CHECK_COND_V(node_type == NODE_TEXT, "");
	return node_name;
}

String XMLParser::get_node_data() const {
	CHECK_COND_V(node_type != NODE_TEXT, "");
	return node_name;
}

String XMLParser::get_attribute_name(int p_idx) const {
	CHECK_INDEX_V(p_idx, attributes.size(), "");
	return attributes[p_idx].name;
}

String XMLParser::get_attribute_value(int p_idx) const {
	CHECK_INDEX_V(p_idx, attributes.size(), "");
	return attributes[p_idx].value;
}

bool XMLParser::has_attribute(const String &p_name) const {
	for (int i = 0; i < attributes.size(); i++) {
		if (attributes[i].name == p_name)
			return true;
	}
	return false;
}

// Reports a missing attribute; get_attribute_value_safe is the silent form.
String XMLParser::get_attribute_value(const String &p_name) const {
	int idx = -1;
	for (int i = 0; i < attributes.size(); i++) {
		if (attributes[i].name == p_name) {
			idx = i;
			break;
		}
	}
	if (idx < 0)
		EXPLAIN("Attribute not found: " + p_name);
	CHECK_COND_V(idx<0, "");
	return attributes[idx].value;
}

// A missing attribute and an empty one look alike here; has_attribute tells them apart.
String XMLParser::get_attribute_value_safe(const String &p_name) const {
	for (int i = 0; i < attributes.size(); i++) {
		if (attributes[i].name == p_name)
			return attributes[i].value;
	}
	return String();
}

// Call it while on an opening element; it stops with the matching closing element as the current
// node, or at the end of the document. In "<a><b/><c></c></a>", called on a, b leaves the depth at
// 1, c makes it 2, and the two closing tags bring it to 0.
void XMLParser::skip_section() {
	if (empty_element)
		return;
	int depth = 1;
	while (read() == OK) {
		if (node_type == NODE_ELEMENT && !empty_element) {
			depth++;
		} else if (node_type == NODE_ELEMENT_END) {
			depth--;
			if (depth == 0)
				return;
		}
	}
}

// Also reads the node at the position, so another read would go past it. The position should be
// the start of a node, such as a stored node offset.
Error XMLParser::seek(int64_t p_pos) {
	CHECK_COND_V(!data, ERR_FILE_EOF);
	CHECK_COND_V(p_pos < 0, ERR_FILE_EOF);
	CHECK_COND_V(p_pos >= length, ERR_FILE_EOF);
	cursor = data + p_pos;
	return read();
}

// The copy is complete before the old document is freed, so a failed allocation leaves that one in
// place.
Error XMLParser::_take_text(const uint8_t *p_bytes, int64_t p_len) {
	char *text = (char *)memalloc((size_t)p_len + 1);
	if (!text)
		return ERR_OUT_OF_MEMORY;
	memcpy(text, p_bytes, (size_t)p_len);
	text[p_len] = 0;
	if (data)
		memfree(data);
	data = text;
	length = (int32_t)p_len;
	cursor = data;
	return OK;
}

Error XMLParser::open(const String &p_path) {
	Error err;
	FileAccess *file = FileAccess::open(p_path, FileAccess::READ, &err);
	CHECK_COND_V(err!=OK, err);

	// The length field is 32-bit: a larger document is refused, not cut.
	uint64_t file_len = file->get_len();
	if (file_len > (uint64_t)INT32_MAX - 1) {
		memdelete(file);
		EXPLAIN("XML document too large: " + p_path);
		FAIL_NOW_V(ERR_OUT_OF_MEMORY);
	}
	// Named like the field it will fill, so the report reads as the check.
	const int32_t length = (int32_t)file_len;
	if (length < 1) {
		// Closed first, because the check below returns.
		memdelete(file);
		CHECK_COND_V(length<1, ERR_FILE_CORRUPT);
	}
	const int32_t len = length;

	char *text = (char *)memalloc((size_t)len + 1);
	if (!text) {
		memdelete(file);
		FAIL_NOW_V(ERR_OUT_OF_MEMORY);
	}
	int got = file->get_buffer((uint8_t *)text, len);
	memdelete(file);
	// A negative count would put the terminator in front of the buffer.
	if (got < 0)
		got = 0;
	// A file that shrank while read keeps what was read, zero-terminated.
	text[got] = 0;
	if (data)
		memfree(data);
	data = text;
	// Needs "this->": the local constant hides the field.
	this->length = got;
	cursor = data;
	return OK;
}

Error XMLParser::open_buffer(const DVector<uint8_t> &p_buffer) {
	CHECK_COND_V(p_buffer.size()==0, ERR_INVALID_DATA);
	DVector<uint8_t>::Read r = p_buffer.read();
	return _take_text(r.ptr(), p_buffer.size());
}

void XMLParser::close() {
	if (data)
		memfree(data);
	data = nullptr;
	cursor = nullptr;
	length = 0;
	empty_element = false;
	node_type = NODE_NONE;
	node_offset = 0;
}

void XMLParser::_bind_methods() {
	ObjectTypeDB::bind_method(_MD("read"), &XMLParser::read);
	ObjectTypeDB::bind_method(_MD("get_node_type"), &XMLParser::get_node_type);
	ObjectTypeDB::bind_method(_MD("get_node_name"), &XMLParser::get_node_name);
	ObjectTypeDB::bind_method(_MD("get_node_data"), &XMLParser::get_node_data);
	ObjectTypeDB::bind_method(_MD("get_node_offset"), &XMLParser::_get_node_offset_script);
	ObjectTypeDB::bind_method(_MD("get_attribute_count"), &XMLParser::get_attribute_count);
	ObjectTypeDB::bind_method(_MD("get_attribute_name"), &XMLParser::get_attribute_name);
	// The cast picks the overload taking an index; the lookup by name is bound under a name of its
	// own.
	ObjectTypeDB::bind_method(_MD("get_attribute_value"), static_cast<String (XMLParser::*)(int) const>(&XMLParser::get_attribute_value));
	ObjectTypeDB::bind_method(_MD("has_attribute"), &XMLParser::has_attribute);
	ObjectTypeDB::bind_method(_MD("get_named_attribute_value"), &XMLParser::_get_named_attribute_value_script);
	ObjectTypeDB::bind_method(_MD("get_named_attribute_value_safe"), &XMLParser::get_attribute_value_safe);
	ObjectTypeDB::bind_method(_MD("is_empty"), &XMLParser::is_empty);
	ObjectTypeDB::bind_method(_MD("get_current_line"), &XMLParser::get_current_line);
	ObjectTypeDB::bind_method(_MD("skip_section"), &XMLParser::skip_section);
	ObjectTypeDB::bind_method(_MD("seek"), &XMLParser::_seek_script);
	ObjectTypeDB::bind_method(_MD("open", "file"), &XMLParser::open);
	ObjectTypeDB::bind_method(_MD("open_buffer", "buffer"), &XMLParser::open_buffer);

	BIND_CONSTANT(NODE_NONE);
	BIND_CONSTANT(NODE_ELEMENT);
	BIND_CONSTANT(NODE_ELEMENT_END);
	BIND_CONSTANT(NODE_TEXT);
	BIND_CONSTANT(NODE_COMMENT);
	BIND_CONSTANT(NODE_CDATA);
	BIND_CONSTANT(NODE_UNKNOWN);
}

XMLParser::XMLParser() {
	// Each entry is the replacement character followed by the entity's name and semicolon;
	// _replace_special_characters relies on that one-character prefix.
	special_character_table.push_back("&amp;");
	special_character_table.push_back("<lt;");
	special_character_table.push_back(">gt;");
	special_character_table.push_back("\"quot;");
	special_character_table.push_back("'apos;");
	// Sets the starting state. close frees data when it is set, so data must already be null here.
	close();
}

XMLParser::~XMLParser() {
	if (data)
		memfree(data);
}
