// Compressed translations. The front of the input spells messages (lines of
// source TAB text); tables built from them by the test generator must answer
// every message with its text (round trip). The rest of the input then
// overwrites table elements with arbitrary values, as a damaged file would,
// and every lookup must still stay within the arrays (the sanitizers watch).

#include "core/compressed_translation.h"
#include "core/core_string_names.h"
#include "core/object_type_db.h"
#include "fuzz/fuzz_core_setup.h"
#include "tests/support/phash_builder.h"

#include <cstdlib>
#include <set>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
	fuzz_core_setup();
	CoreStringNames::create();
	ObjectTypeDB::init();
	// The class database's binds are freed at exit, so the leak check sees nothing.
	atexit([]() { ObjectTypeDB::cleanup(); });
	return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *p_data, size_t p_size) {
	if (p_size > 4096) {
		return 0;
	}
	FuzzReader in(p_data, p_size);
	int slots = 1 + in.u8() % 16;

	// Messages up to an empty line, UTF-8 without zero bytes.
	std::vector<Message> messages;
	std::set<std::string> seen;
	std::string line;
	while (in.pos < in.size) {
		char c = (char)in.u8();
		if (c != '\n') {
			line += c;
			continue;
		}
		if (line.empty()) {
			break;
		}
		size_t tab = line.find('\t');
		std::string src = line.substr(0, tab);
		std::string text = tab == std::string::npos ? src : line.substr(tab + 1);
		String s;
		bool bad = s.parse_utf8(src.c_str(), (int)src.size()) || src.find('\0') != std::string::npos;
		String tx;
		bad = bad || tx.parse_utf8(text.c_str(), (int)text.size()) || text.find('\0') != std::string::npos;
		// The lookup hashes the message's own UTF-8 form: use that, in case
		// the decoder accepted bytes it writes back otherwise.
		src = s.utf8().get_data();
		text = tx.utf8().get_data();
		if (!bad && !text.empty() && seen.insert(src).second) {
			messages.push_back({ src, text, (text.size() & 1) == 0 });
		}
		line.clear();
	}

	Tables tables = generate(messages, slots);
	Ref<PHashTranslation> t;
	t.instance();
	t->set("hash_table", tables.hash_table);
	t->set("bucket_table", tables.bucket_table);
	t->set("strings", tables.strings);
	for (const Message &m : messages) {
		if (std::string(String(t->get_message(String::utf8(m.src.c_str(), (int)m.src.size()))).utf8().get_data()) != m.text) {
			abort();
		}
	}

	// Damage: (which array, index, value) triples.
	while (in.pos < in.size) {
		int which = in.u8() % 3;
		uint32_t idx = in.u16() | (uint32_t(in.u16()) << 16);
		int32_t value = (int32_t)(in.u16() | (uint32_t(in.u16()) << 16));
		if (which == 0 && tables.hash_table.size()) {
			tables.hash_table.set(idx % tables.hash_table.size(), value);
		} else if (which == 1 && tables.bucket_table.size()) {
			tables.bucket_table.set(idx % tables.bucket_table.size(), value);
		} else if (which == 2 && tables.strings.size()) {
			tables.strings.set(idx % tables.strings.size(), (uint8_t)value);
		}
	}
	t->set("hash_table", tables.hash_table);
	t->set("bucket_table", tables.bucket_table);
	t->set("strings", tables.strings);
	for (const Message &m : messages) {
		t->get_message(String::utf8(m.src.c_str(), (int)m.src.size()));
	}
	t->get_message("absent");
	return 0;
}
