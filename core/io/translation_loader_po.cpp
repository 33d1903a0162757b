#include "core/io/translation_loader_po.h"

#include "core/os/file_access.h"
#include "core/os/memory.h"

enum PoParseState {
	IDLE,
	IN_MSGID,
	IN_MSGSTR,
};

// FileAccess::get_line's reading (a line ends at a line feed or a zero byte,
// carriage returns are dropped), but telling the caller when the bytes are
// not valid UTF-8 instead of passing on a half-decoded text.
static String read_line(FileAccess *f, bool &r_bad_utf8) {
	Vector<char> line;
	uint8_t c = f->get_8();
	while (!f->eof_reached()) {
		if (c == '\n' || c == '\0') {
			break;
		}
		if (c != '\r') {
			line.push_back((char)c);
		}
		c = f->get_8();
	}
	r_bad_utf8 = false;
	String s;
	if (line.size()) {
		r_bad_utf8 = s.parse_utf8(line.ptr(), line.size());
	}
	return s;
}

RES TranslationLoaderPO::load_translation(FileAccess *f, const String &p_path, Error *r_error) {
	// The first line is never parsed, whatever it holds.
	f->get_line();

	if (r_error) {
		*r_error = ERR_FILE_CORRUPT;
	}

	Ref<Translation> translation;
	translation.instance();
	PoParseState status = IDLE;
	String msg_id;
	String msg_str;
	String config;
	int line = 1;

	// Adds the pending entry; the first one with an empty source is the header.
	auto finish_entry = [&]() {
		if (!msg_id.empty()) {
			translation->add_message(msg_id, msg_str);
		} else if (config.empty()) {
			config = msg_str;
		}
	};

	while (true) {
		bool bad_utf8 = false;
		String l = read_line(f, bad_utf8);

		if (f->eof_reached()) {
			if (status == IN_MSGSTR) {
				finish_entry();
				break;
			} else if (status == IDLE) {
				break;
			}
			EXPLAIN(p_path + ":" + itos(line) + " Unexpected EOF while reading 'msgid' at file: ");
			FAIL_NOW_V(RES());
		}

		if (bad_utf8) {
			EXPLAIN(p_path + ":" + itos(line) + " Invalid UTF-8 text while parsing: ");
			FAIL_NOW_V(RES());
		}

		l = l.strip_edges();

		if (l.begins_with("msgid")) {
			if (status == IN_MSGID) {
				EXPLAIN(p_path + ":" + itos(line) + " nexpected 'msgid', was expecting 'msgstr' while parsing: ");
				FAIL_NOW_V(RES());
			}
			finish_entry();
			l = l.substr(5, l.length()).strip_edges();
			status = IN_MSGID;
			msg_id = "";
			msg_str = "";
		}

		if (l.begins_with("msgstr")) {
			if (status != IN_MSGID) {
				EXPLAIN(p_path + ":" + itos(line) + " Unexpected 'msgstr', was expecting 'msgid' while parsing: ");
				FAIL_NOW_V(RES());
			}
			l = l.substr(6, l.length()).strip_edges();
			status = IN_MSGSTR;
		}

		if (l.empty() || l.begins_with("#")) {
			line++;
			continue;
		}

		if (!l.begins_with("\"") || status == IDLE) {
			EXPLAIN(p_path + ":" + itos(line) + " Invalid line '" + l + "' while parsing: ");
			FAIL_NOW_V(RES());
		}

		l = l.substr(1, l.length());
		// The closing quote is the first one not escaped by the character
		// before it, so a text ending in an escaped backslash has none.
		int end_pos = -1;
		for (int i = 0; i < l.length(); i++) {
			if (l[i] == '"' && (i == 0 || l[i - 1] != '\\')) {
				end_pos = i;
				break;
			}
		}
		if (end_pos == -1) {
			EXPLAIN(p_path + ":" + itos(line) + " Expected '\"' at end of message while parsing file: ");
			FAIL_NOW_V(RES());
		}

		l = l.substr(0, end_pos).c_unescape();
		if (status == IN_MSGID) {
			msg_id += l;
		} else {
			msg_str += l;
		}
		line++;
	}

	if (config.empty()) {
		EXPLAIN("No config found in file: " + p_path);
		FAIL_NOW_V(RES());
	}

	Vector<String> configs = config.split("\n");
	for (int i = 0; i < configs.size(); i++) {
		String c = configs[i].strip_edges();
		int p = c.find(":");
		if (p == -1) {
			continue;
		}
		String prop = c.substr(0, p).strip_edges();
		String value = c.substr(p + 1, c.length()).strip_edges();
		if (prop == "X-Language") {
			translation->set_locale(value);
		}
	}

	if (r_error) {
		*r_error = OK;
	}
	return translation;
}

RES TranslationLoaderPO::load(const String &p_path, const String &p_original_path, Error *r_error) {
	if (r_error) {
		*r_error = ERR_CANT_OPEN;
	}
	FileAccess *f = FileAccess::open(p_path, FileAccess::READ);
	CHECK_COND_V(!f, RES());
	RES res = load_translation(f, p_path, r_error);
	memdelete(f);
	return res;
}

void TranslationLoaderPO::get_recognized_extensions(List<String> *p_extensions) const {
	p_extensions->push_back("po");
}

bool TranslationLoaderPO::handles_type(const String &p_type) const {
	return p_type == "Translation";
}

String TranslationLoaderPO::get_resource_type(const String &p_path) const {
	if (p_path.extension().to_lower() == "po") {
		return "Translation";
	}
	return "";
}
