// String::sprintf with an untrusted format and values: the input is the
// format up to the first 0 byte; the bytes after it describe the values, two
// bytes each (a kind, then a small payload). Checks that the call returns
// either a formatted text or exactly one of its error messages, that the
// error flag agrees, that the output stays bounded by the clamped field
// widths, and that string values offered in place (SprintfValues::get_text)
// give the same result as their copies.

#include "core/ustring.h"
#include "fuzz/fuzz_core_setup.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
	fuzz_core_setup();
	return 0;
}

namespace {

class FuzzValues : public SprintfValues {
public:
	struct Value {
		Kind kind;
		int64_t i;
		double r;
		String s;
	};
	std::vector<Value> values;

	int size() const override { return (int)values.size(); }
	Kind get_kind(int p_index) const override { return values[p_index].kind; }
	int64_t to_int(int p_index) const override { return values[p_index].i; }
	double to_real(int p_index) const override { return values[p_index].r; }
	String to_string(int p_index) const override { return values[p_index].s; }
	// With texts, string values are also offered where they lie.
	bool texts = false;
	const String *get_text(int p_index) const override {
		return texts && values[p_index].kind == KIND_STRING ? &values[p_index].s : nullptr;
	}
};

const char *const messages[] = {
	"incomplete format",
	"unsupported format character",
	"* wants number",
	"not enough arguments for format string",
	"not all arguments converted during string formatting",
	"too many decimal points in format",
	"%c requires number or single-character string",
	"a number is required",
	"unsigned byte integer is lower than maximum",
	"unsigned byte integer is greater than maximum",
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *p_data, size_t p_size) {
	if (p_size > 4096) {
		return 0;
	}
	std::string in((const char *)p_data, p_size);
	size_t split = in.find('\0');
	std::string format = in.substr(0, split);
	FuzzValues values;
	if (split != std::string::npos) {
		static const double reals[] = { 0.0, -0.0, 0.5, 2.5, -1.25, 1e300, -1e-300, INFINITY, -INFINITY, NAN, 3.14159, 1e15 };
		for (size_t i = split + 1; i + 1 < in.size(); i += 2) {
			uint8_t kind = (uint8_t)in[i] % 4;
			int8_t payload = (int8_t)in[i + 1];
			FuzzValues::Value v;
			switch (kind) {
				case 0:
					v = { SprintfValues::KIND_INT, payload * (int64_t)(payload & 1 ? 1 : 1000003), 0, String() };
					v.r = (double)v.i;
					v.s = itos(v.i);
					break;
				case 1:
					v = { SprintfValues::KIND_REAL, 0, reals[(uint8_t)payload % 12], String() };
					v.i = std::isfinite(v.r) && fabs(v.r) < 9e18 ? (int64_t)v.r : 0;
					v.s = String::num(v.r);
					break;
				case 2:
					v = { SprintfValues::KIND_STRING, 0, 0, String::chr('a' + (uint8_t)payload % 26) };
					if (payload & 1) {
						v.s += "bc";
					}
					break;
				default:
					v = { SprintfValues::KIND_OTHER, payload & 1, (double)(payload & 1), payload & 1 ? "True" : "False" };
					break;
			}
			values.values.push_back(v);
		}
	}

	bool error = false;
	String result = String(format.c_str()).sprintf(values, &error);
	// The same with the string values' texts offered in place: the same
	// result and error flag.
	values.texts = true;
	bool text_error = false;
	if (String(format.c_str()).sprintf(values, &text_error) != result || text_error != error) {
		fprintf(stderr, "sprintf: the texts in place give another result\n");
		abort();
	}
	if (error) {
		bool known = false;
		for (const char *m : messages) {
			known = known || result == m;
		}
		if (!known) {
			fprintf(stderr, "sprintf: unknown error text\n");
			abort();
		}
	} else {
		// Each conversion writes at most its clamped width or its value's
		// text; a generous bound catches unclamped padding.
		int64_t bound = (int64_t)format.size() * (16384 + 400) + 400;
		if (result.length() > bound) {
			fprintf(stderr, "sprintf: output longer than any clamped field allows\n");
			abort();
		}
	}
	return 0;
}
