/*
 * Lets scripts compile a pattern, search a text and read back what its groups matched, by wrapping
 * the ovrex engine. A successful compile sizes the capture list; find has the engine fill it with
 * offsets and keeps the searched text, from which get_capture cuts substrings on demand. Each find
 * replaces the results of the one before, though it is const.
 */
#include "drivers/ovrex/regex.h"

#include "core/object_type_db.h"

void RegEx::_bind_methods() {
	ObjectTypeDB::bind_method(_MD("compile", "pattern"), &RegEx::compile);
	ObjectTypeDB::bind_method(_MD("find", "text", "start", "end"), &RegEx::find, DEFVAL(0), DEFVAL(-1));
	ObjectTypeDB::bind_method(_MD("clear"), &RegEx::clear);
	ObjectTypeDB::bind_method(_MD("is_valid"), &RegEx::is_valid);
	ObjectTypeDB::bind_method(_MD("get_capture_count"), &RegEx::get_capture_count);
	ObjectTypeDB::bind_method(_MD("get_capture", "capture"), &RegEx::get_capture);
	ObjectTypeDB::bind_method(_MD("get_captures"), &RegEx::_bind_get_captures);
}

int RegEx::get_capture_count() const {
	return exp.capture_size();
}

String RegEx::get_capture(int capture) const {
	CHECK_COND_V(get_capture_count() <= capture, String());
	// A negative index, or any index before a pattern sized the captures.
	CHECK_COND_V(capture < 0 || capture >= captures.size(), String());
	const ovrex_result &c = captures[capture];
	// Covers a failed search, which leaves the subject empty, and a group that matched nothing.
	if (subject.empty() || c.start < 0 || c.start >= subject.length() || c.length <= 0) {
		return String();
	}
	return subject.substr(c.start, MIN(c.length, subject.length() - c.start));
}

DVector<String> RegEx::_bind_get_captures() const {
	DVector<String> ret;
	int count = get_capture_count();
	for (int i = 0; i < count; i++) {
		ret.push_back(get_capture(i));
	}
	return ret;
}

bool RegEx::is_valid() const {
	return exp.valid();
}

void RegEx::clear() {
	subject = String();
	captures.clear();
	exp.reset();
}

Error RegEx::compile(const String &p_pattern) {
	clear();
	const CharType empty = 0;
	exp.compile(p_pattern.empty() ? &empty : p_pattern.c_str());
	if (exp.too_large()) {
		EXPLAIN("The pattern is too large: more than " + itos(ovrex::MAX_NODES) + " nodes or " + itos(ovrex::MAX_BRANCHES) + " groups and quantifiers.");
	}
	CHECK_COND_V(!exp.valid(), FAILED);
	// find hands the engine this array's bare pointer, so it must already hold one entry for the
	// whole match plus one per group: "(a)(b)" needs 3.
	captures.resize(exp.capture_size());
	return OK;
}

int RegEx::find(const String &p_text, int p_start, int p_end) const {
	CHECK_COND_V(!exp.valid(), -1);
	// A start equal to the length passes: for "abc", 3 is accepted and 4 refused.
	CHECK_COND_V(p_text.length() < p_start, -1);
	CHECK_COND_V(p_text.length() < p_end, -1);
	// A start before the text would read before it.
	CHECK_COND_V(p_start < 0, -1);
	const CharType empty = 0;
	bool out_of_steps = false;
	bool res = exp.match(p_text.empty() ? &empty : p_text.c_str(), captures.ptr(), p_start, p_end, &out_of_steps);
	if (res) {
		subject = p_text;
		return captures[0].start;
	}
	// Entries in captures may be stale now; the empty subject makes get_capture ignore them.
	subject = String();
	// A pattern that backtracks without end («(a*)*b» on a long run of a's)
	// stops at the search's budget: reported, not hung.
	if (out_of_steps) {
		EXPLAIN("The search gave up: the pattern backtracks too much on this text.");
	}
	CHECK_COND_V(out_of_steps, -1);
	return -1;
}

// The Error is dropped here, so callers learn of a refused pattern through is_valid.
RegEx::RegEx(const String &p_pattern) {
	compile(p_pattern);
}

RegEx::RegEx() {
}

RegEx::~RegEx() {
	clear();
}
