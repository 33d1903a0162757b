#pragma once

// XMLParser: a pull parser that scripts drive node by node over a document
// held whole in memory.
//
// `data` holds the document's `length` bytes followed by one zero byte, and
// every scan stops at a zero byte: the parser never reads past the buffer,
// whatever the text. A construct cut off by the end of the text keeps what
// was parsed of it and leaves `cursor` on the terminator, so the next `read`
// answers ERR_FILE_EOF.
//
// It builds no tree, validates nothing, expands only the five predefined
// entities and never counts lines. Whitespace means exactly the bytes 32, 9,
// 10 and 13. Every string that leaves the parser is decoded from UTF-8.

#include "core/dvector.h"
#include "core/reference.h"
#include "core/ustring.h"
#include "core/vector.h"

class XMLParser : public Reference {
	OV_CLASS(XMLParser, Reference);

public:
	enum NodeType {
		NODE_NONE,
		NODE_ELEMENT,
		NODE_ELEMENT_END,
		NODE_TEXT,
		NODE_COMMENT,
		NODE_CDATA,
		NODE_UNKNOWN
	};

	struct Attribute {
		String name;
		String value;
	};

private:
	char *data = nullptr; // length + 1 bytes, the last one zero; null when closed
	char *cursor = nullptr;
	int32_t length = 0;
	Vector<String> special_character_table; // replacement character, then name and ';'
	String node_name;
	bool empty_element = false;
	NodeType node_type = NODE_NONE;
	uint64_t node_offset = 0;
	Vector<Attribute> attributes;

	String _replace_special_characters(const String &p_text) const;
	bool _set_text(const char *p_start, const char *p_end);
	void _parse_closing_xml_element();
	void _parse_opening_xml_element();
	void _parse_definition();
	void _parse_cdata();
	void _parse_comment();
	void _parse_current_node();
	Error _take_text(const uint8_t *p_bytes, int64_t p_len);

	int _get_node_offset_script() const { return (int)(uint32_t)node_offset; }
	Error _seek_script(int p_pos) { return seek(p_pos); }
	String _get_named_attribute_value_script(const String &p_name) const { return get_attribute_value(p_name); }

protected:
	static void _bind_methods();

public:
	Error read();
	NodeType get_node_type() const { return node_type; }
	String get_node_name() const;
	String get_node_data() const;
	uint64_t get_node_offset() const { return node_offset; }
	int get_attribute_count() const { return attributes.size(); }
	String get_attribute_name(int p_idx) const;
	String get_attribute_value(int p_idx) const;
	bool has_attribute(const String &p_name) const;
	String get_attribute_value(const String &p_name) const;
	String get_attribute_value_safe(const String &p_name) const; // "" when missing, silently
	bool is_empty() const { return empty_element; }
	int get_current_line() const { return 0; }

	void skip_section();
	// Puts the cursor at byte p_pos and reads the node there.
	Error seek(int64_t p_pos);

	Error open(const String &p_path);
	Error open_buffer(const DVector<uint8_t> &p_buffer);

	void close();

	XMLParser();
	~XMLParser();
};
