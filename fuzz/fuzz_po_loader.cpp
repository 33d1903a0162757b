// PO files read through a memory file. Any input must load or be refused
// with ERR_FILE_CORRUPT, never crash. Oracle (round trip): a file that loads
// is written back as PO, entry by entry with escaped texts, and must load
// again to the same locale and the same messages.

#include "core/core_string_names.h"
#include "core/io/file_access_memory.h"
#include "core/io/translation_loader_po.h"
#include "core/object_type_db.h"
#include "core/os/memory.h"
#include "fuzz/fuzz_core_setup.h"

#include <cstdlib>
#include <string>

namespace {

Ref<Translation> load_bytes(const uint8_t *p_data, size_t p_size, Error &r_err) {
	FileAccessMemory *f = memnew(FileAccessMemory);
	if (f->open_custom(const_cast<uint8_t *>(p_data), (int)p_size) != OK) {
		abort();
	}
	Ref<Translation> t;
	t = TranslationLoaderPO::load_translation(f, "fuzz.po", &r_err);
	memdelete(f);
	return t;
}

// The escaped text, or false when the loader could not read it back as it is
// (a text whose escaped form ends in a backslash has no closing quote).
bool escaped(const String &p_text, std::string &r_out) {
	String e = p_text.c_escape();
	if (e.c_unescape() != p_text || e.ends_with("\\")) {
		return false;
	}
	r_out = e.utf8().get_data();
	return true;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
	fuzz_core_setup();
	CoreStringNames::create();
	ObjectTypeDB::init();
	// The class database's binds are freed at exit, so the leak check sees nothing.
	atexit([]() { ObjectTypeDB::cleanup(); });
	return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *p_data, size_t p_size) {
	if (p_size > 16384) {
		return 0;
	}
	Error err = OK;
	Ref<Translation> t = load_bytes(p_data, p_size, err);
	if (t.is_null()) {
		if (err != ERR_FILE_CORRUPT) {
			abort();
		}
		return 0;
	}
	if (err != OK) {
		abort();
	}

	std::string out = "# written back\nmsgid \"\"\nmsgstr \"X-Language: " + std::string(t->get_locale().utf8().get_data()) + "\\n\"\n";
	List<StringName> sources;
	t->get_message_list(&sources);
	for (List<StringName>::Element *E = sources.front(); E; E = E->next()) {
		std::string src, text;
		if (!escaped(E->get(), src) || !escaped(t->get_message(E->get()), text)) {
			return 0;
		}
		out += "msgid \"" + src + "\"\nmsgstr \"" + text + "\"\n";
	}
	// A memory file reports the end as soon as its last byte is read, so the
	// loader never parses the last line: make that line a comment.
	out += "# end\n";
	Error err2 = OK;
	Ref<Translation> back = load_bytes((const uint8_t *)out.data(), out.size(), err2);
	if (back.is_null() || back->get_locale() != t->get_locale() || back->get_message_count() != t->get_message_count()) {
		abort();
	}
	for (List<StringName>::Element *E = sources.front(); E; E = E->next()) {
		if (back->get_message(E->get()) != t->get_message(E->get())) {
			abort();
		}
	}
	return 0;
}
