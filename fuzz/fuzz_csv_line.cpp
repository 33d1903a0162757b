// Comma-separated records read from a real file with FileAccess::get_csv_line.
//
// Two checks on each input:
// - the raw bytes as a file, read record by record until the end, which must
//   come (no hang) without a crash or overrun, each record consuming at least
//   one byte;
// - a round trip: the input also spells out records of ASCII fields (holding
//   quotes and commas among other characters), which are written in the
//   quoted form the reader takes and must come back field for field, record
//   for record, with the end of the file reached after the last.
//
// The written form: a field's double quotes are doubled; a field holding a
// comma is enclosed in double quotes, so its leading and trailing runs of
// quotes stay apart. (Enclosing every field would not do: the reader takes
// two quotes with nothing between them as one quote wherever they stand, so
// an enclosed empty field or one of quotes alone would come back changed.)
// Records end in a line feed or a carriage return and line feed, and the last
// has no line end.

#include "core/os/file_access.h"
#include "core/os/memory.h"
#include "fuzz/fuzz_core_setup.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

std::string scratch_path;

void fail(const char *p_what) {
	fprintf(stderr, "csv_line: %s\n", p_what);
	abort();
}

bool write_scratch(const std::string &p_bytes) {
	FILE *out = fopen(scratch_path.c_str(), "wb");
	if (!out) {
		return false;
	}
	fwrite(p_bytes.data(), 1, p_bytes.size(), out);
	fclose(out);
	return true;
}

FileAccess *open_scratch() {
	FileAccess *f = FileAccess::open(String(scratch_path.c_str()), FileAccess::READ);
	if (!f) {
		fail("scratch file did not open");
	}
	return f;
}

void read_raw(const uint8_t *p_data, size_t p_size) {
	if (!write_scratch(std::string((const char *)p_data, p_size))) {
		return;
	}
	FileAccess *f = open_scratch();
	size_t records = 0;
	while (!f->eof_reached()) {
		Vector<String> fields = f->get_csv_line();
		if (fields.size() < 1) {
			fail("a record without fields");
		}
		if (++records > p_size + 1) {
			fail("more records than bytes");
		}
	}
	memdelete(f);
}

typedef std::vector<std::string> Record;

// Input bytes to records: 0 ends a field, 1 and 2 end a record (with a line
// feed, or a carriage return and line feed), the rest pick a character from a
// small alphabet heavy in quotes and commas.
void spell_records(const uint8_t *p_data, size_t p_size, std::vector<Record> &r_records, std::vector<bool> &r_crlf) {
	static const char alphabet[] = "\"\"\",,,ab x;'\t";
	r_records.assign(1, Record(1));
	for (size_t i = 0; i < p_size; i++) {
		uint8_t b = p_data[i] % 32;
		if (b == 0) {
			r_records.back().push_back(std::string());
		} else if (b == 1 || b == 2) {
			r_crlf.push_back(b == 2);
			r_records.push_back(Record(1));
		} else {
			r_records.back().back() += alphabet[b % (sizeof(alphabet) - 1)];
		}
	}
}

std::string write_field(const std::string &p_field) {
	std::string doubled;
	for (char c : p_field) {
		doubled += c;
		if (c == '"') {
			doubled += '"';
		}
	}
	if (p_field.find(',') == std::string::npos) {
		return doubled;
	}
	return "\"" + doubled + "\"";
}

void round_trip(const uint8_t *p_data, size_t p_size) {
	std::vector<Record> records;
	std::vector<bool> crlf;
	spell_records(p_data, p_size, records, crlf);
	std::string file;
	for (size_t r = 0; r < records.size(); r++) {
		for (size_t i = 0; i < records[r].size(); i++) {
			if (i > 0) {
				file += ',';
			}
			file += write_field(records[r][i]);
		}
		if (r + 1 < records.size()) {
			file += crlf[r] ? "\r\n" : "\n";
		}
	}
	if (!write_scratch(file)) {
		return;
	}
	FileAccess *f = open_scratch();
	for (const Record &record : records) {
		if (f->eof_reached()) {
			fail("the end came before the last record");
		}
		Vector<String> fields = f->get_csv_line();
		if ((size_t)fields.size() != record.size()) {
			fail("field count changed");
		}
		for (size_t i = 0; i < record.size(); i++) {
			if (fields[(int)i] != String(record[i].c_str())) {
				fail("field changed");
			}
		}
	}
	if (!f->eof_reached()) {
		fail("more records than written");
	}
	memdelete(f);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
	fuzz_core_setup();
	scratch_path = "/tmp/orvane_fuzz_csv_" + std::to_string(getpid());
	return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *p_data, size_t p_size) {
	if (p_size > 8192) {
		return 0;
	}
	read_raw(p_data, p_size);
	round_trip(p_data, p_size);
	// One scratch file per input, gone before the next: a run leaves nothing
	// behind under /tmp.
	unlink(scratch_path.c_str());
	return 0;
}
