// XMLParser on arbitrary bytes: open_buffer, then read to the end, skip
// sections, and seek back to every node read.
//
// Oracles: every read that succeeds starts inside the text (its offset is
// below the length) and moves forward, so a document yields at most one node
// per byte; a seek to a node's offset reads from that offset again;
// skip_section ends on an end tag or at the end of the text. The sanitizers
// catch any read past the buffer.

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "core/core_string_names.h"
#include "core/io/xml_parser.h"
#include "core/object_type_db.h"
#include "fuzz/fuzz_core_setup.h"

namespace {

void setup() {
	fuzz_core_setup();
	if (!CoreStringNames::singleton)
		CoreStringNames::create();
	ObjectTypeDB::register_type<Object>();
	ObjectTypeDB::register_type<Reference>();
	ObjectTypeDB::register_type<XMLParser>();
	atexit([]() {
		ObjectTypeDB::cleanup();
		CoreStringNames::free();
	});
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *p_data, size_t p_size) {
	static bool ready = (setup(), true);
	(void)ready;

	DVector<uint8_t> buffer;
	buffer.resize((int)p_size);
	if (p_size) {
		DVector<uint8_t>::Write w = buffer.write();
		memcpy(w.ptr(), p_data, p_size);
	}

	Ref<XMLParser> parser = memnew(XMLParser);
	if (parser->open_buffer(buffer) != OK) {
		if (p_size != 0)
			abort();
		return 0;
	}

	struct Seen {
		uint64_t offset;
	};
	std::vector<Seen> seen;
	int64_t last = -1;
	size_t reads = 0;
	while (parser->read() == OK) {
		reads++;
		uint64_t at = parser->get_node_offset();
		if (at >= p_size || (int64_t)at <= last || reads > p_size)
			abort();
		last = (int64_t)at;
		seen.push_back({ at });
		// Exercise every accessor on every node.
		for (int i = 0; i < parser->get_attribute_count(); i++) {
			String n = parser->get_attribute_name(i);
			if (!parser->has_attribute(n))
				abort();
			parser->get_attribute_value_safe(n);
		}
	}

	// A seek reads again from exactly the node's offset.
	for (const Seen &s : seen) {
		if (parser->seek((int64_t)s.offset) != OK || parser->get_node_offset() != s.offset)
			abort();
	}

	if (parser->seek(0) == OK && parser->get_node_type() == XMLParser::NODE_ELEMENT) {
		bool empty = parser->is_empty();
		parser->skip_section();
		// Without its end tag the section runs to the end of the text.
		if (!empty && parser->get_node_type() != XMLParser::NODE_ELEMENT_END && parser->read() == OK)
			abort();
	}
	parser->seek(-1);
	parser->seek((int64_t)p_size);
	return 0;
}
