// String::split's pieces, which share allocations of pieces, against texts
// of their own. The input gives a text (a few kinds of character, 0 and
// non-ASCII among them, so that pieces are empty, short, long or end at an
// inner 0), a splitter, whether empty pieces are kept, then edits: each
// writes, appends to, shrinks, grows, copies or drops one piece, or copies
// one piece into another's place. Every edit is made on the split's pieces
// and, alike, on a list of the same texts each made by substr() (a block of
// its own). Oracle: after every edit both lists hold the same texts (length,
// every element and the hash); the pieces are dropped in the input's order
// at the end, and the sanitizers see every block freed exactly once.

#include "fuzz/fuzz_core_setup.h"

#include "core/ustring.h"

#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

struct Reader {
	const uint8_t *data;
	size_t size;
	size_t at = 0;
	int next(int p_choices) { return at < size ? data[at++] % p_choices : 0; }
	bool done() const { return at >= size; }
};

// The texts the pieces should hold: substr() of the text between the
// splitter's occurrences, as split's own loop finds them.
std::vector<String> substr_pieces(const String &p_text, const String &p_by, bool p_allow_empty) {
	std::vector<String> out;
	const int len = p_text.length();
	int from = 0;
	while (true) {
		int end = p_text.find(p_by, from);
		if (end < 0) {
			end = len;
		}
		if (p_allow_empty || end > from) {
			out.push_back(p_text.substr(from, end - from));
		}
		if (end == len) {
			return out;
		}
		from = end + p_by.length();
	}
}

void check(const Vector<String> &p_pieces, const std::vector<String> &p_expected, int p_step) {
	if (p_pieces.size() != (int)p_expected.size()) {
		fprintf(stderr, "step %d: %d pieces, %d expected\n", p_step, p_pieces.size(), (int)p_expected.size());
		abort();
	}
	for (int i = 0; i < p_pieces.size(); i++) {
		const String &a = p_pieces[i];
		const String &b = p_expected[i];
		bool same = a.length() == b.length() && a.empty() == b.empty();
		for (int k = 0; same && k < a.length(); k++) {
			same = a[k] == b[k];
		}
		if (!same || a.hash() != b.hash() || !(a == b)) {
			fprintf(stderr, "step %d: piece %d differs from its text (%d and %d characters)\n", p_step, i, a.length(), b.length());
			abort();
		}
	}
}

// One edit, made alike on p_s (a piece) and p_t (its own text).
void edit(Reader &r, String &p_s, String &p_t, const String &p_other) {
	static const CharType chars[] = { 'a', 'b', ',', ' ', 0, 0xe9, 0x1f600 };
	switch (r.next(9)) {
		case 0: {
			const String add = String::chr(chars[r.next(7)]) + String("tail");
			p_s += add;
			p_t += add;
		} break;
		case 1: {
			const CharType c = chars[r.next(7)];
			p_s += c;
			p_t += c;
		} break;
		case 2:
			if (p_s.length()) {
				const int at = r.next(p_s.length());
				const CharType c = chars[r.next(7)];
				p_s[at] = c;
				p_t[at] = c;
			}
			break;
		case 3: {
			const int from = r.next(4);
			const int n = r.next(4);
			p_s.erase(from, n);
			p_t.erase(from, n);
		} break;
		case 4: {
			// A new size with the terminator at its end.
			int size = r.next(40);
			size = size == 1 ? 0 : size;
			p_s.resize(size);
			p_t.resize(size);
			for (int i = 0; i < size; i++) {
				p_s[i] = p_t[i] = i == size - 1 ? 0 : (CharType)('k' + i % 5);
			}
		} break;
		case 5:
			// Doubled only while short: 200 doublings would not fit in memory.
			if (p_s.length() < 4096) {
				p_s += p_s;
				p_t += p_t;
			}
			break;
		case 6:
			p_s = p_other;
			p_t = p_other;
			break;
		case 7: {
			// A copy written, then the piece made from both.
			String c = p_s;
			if (c.length()) {
				c[0] = 'W';
			}
			if (p_s.length() < 4096) {
				p_s = c + p_s;
				p_t = c + p_t;
			}
		} break;
		default:
			p_s = String();
			p_t = String();
			break;
	}
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *p_data, size_t p_size) {
	fuzz_core_setup();
	if (p_size > 4096) {
		return 0;
	}
	Reader r{ p_data, p_size };
	static const CharType alphabet[] = { 'a', 'b', 'c', ',', ',', ' ', '-', 0, 0xe9, 0x1f600, -5 };
	String by;
	for (int n = r.next(3); n >= 0 && by.length() < 2; n--) {
		by += alphabet[3 + r.next(4)];
	}
	if (r.next(8) == 0) {
		by = String();
	}
	const bool allow_empty = r.next(2);
	String text;
	const int len = r.next(256) * (1 + r.next(4));
	for (int i = 0; i < len; i++) {
		// Mostly letters (long runs make long pieces), the splitters' and
		// the other characters now and then.
		const int c = r.next(64);
		text += c < 48 ? alphabet[c % 3] : alphabet[c % 11];
	}
	Vector<String> pieces = text.split(by, allow_empty);
	std::vector<String> own = substr_pieces(text, by, allow_empty);
	check(pieces, own, 0);
	if (pieces.empty()) {
		return 0;
	}
	for (int step = 1; !r.done() && step < 200; step++) {
		const int at = r.next(pieces.size());
		const int other = r.next(pieces.size());
		if (r.next(4) == 0) {
			// A piece copied into another's place (the two share a block).
			pieces.ptr()[at] = pieces[other];
			own[at] = own[other];
		} else {
			const String other_text = own[other];
			edit(r, pieces.ptr()[at], own[at], other_text);
		}
		check(pieces, own, step);
	}
	// Dropped in an order the input's last bytes choose.
	for (int left = pieces.size(); left > 0; left--) {
		const int at = r.next(pieces.size());
		pieces.ptr()[at] = String();
		own[at] = String();
		check(pieces, own, -1);
	}
	return 0;
}
