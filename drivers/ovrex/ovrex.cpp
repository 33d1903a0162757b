/*
 * Compiles a pattern into a tree of nodes and searches text with it by backtracking. The compiler
 * makes one pass, appending nodes to the innermost open group; each group keeps the first node of
 * every alternative, and nodes of one alternative are linked through next. Simple nodes only
 * implement step, which returns the new position or -1, while groups and quantifiers recurse
 * through test. A quantifier runs the rest of the pattern itself by climbing parents with
 * test_parent, and the finished flag then tells every caller to unwind. One step budget covers a
 * whole match call.
 */
#include "drivers/ovrex/ovrex.h"

#include <cwctype>

#include "core/os/memory.h"

// Base budget of a match call, shared by all ovrex objects; match adds a share for each character
// in the range.
int64_t ovrex::match_steps = ovrex::MATCH_STEPS;

/* Nodes */

// The successor chain is freed in a loop: a long run of nodes would
// otherwise recurse once per node.
ovrex_node::~ovrex_node() {
	ovrex_node *n = next;
	while (n) {
		ovrex_node *after = n->next;
		// Detached first, so that the destructor of n finds no chain of its own to free.
		n->next = nullptr;
		memdelete(n);
		n = after;
	}
}

int32_t ovrex_node::test_next(ovrex_search *p_search, int32_t p_pos) const {
	const ovrex_node *n = next;
	// Simple nodes run in this loop instead of recursing, so a long literal uses no extra stack. A
	// node that is not simple takes over and handles its own successors; running off the chain
	// returns the position reached.
	while (n && n->simple) {
		if (!p_search->spend()) {
			return -1;
		}
		p_pos = n->step(p_search, p_pos);
		if (p_pos < 0) {
			return -1;
		}
		n = n->next;
	}
	return n ? n->test(p_search, p_pos) : p_pos;
}

int32_t ovrex_node::test(ovrex_search *p_search, int32_t p_pos) const {
	if (simple) {
		if (!p_search->spend()) {
			return -1;
		}
		int32_t r = step(p_search, p_pos);
		return r < 0 ? -1 : test_next(p_search, r);
	}
	return next ? next->test(p_search, p_pos) : -1;
}

int32_t ovrex_node::step(ovrex_search *p_search, int32_t p_pos) const {
	return -1;
}

int32_t ovrex_node::test_parent(ovrex_search *p_search, int32_t p_pos) const {
	// Continues after this node once its contents have matched: first its own successors, then
	// those of each enclosing node. Success at the root means the whole pattern fits, and finished
	// is set on the way back.
	int32_t r = test_next(p_search, p_pos);
	if (parent) {
		if (r < 0) {
			return r;
		}
		r = parent->test_parent(p_search, r);
	}
	if (r >= 0) {
		p_search->finished = true;
	}
	return r;
}

ovrex_node_group::~ovrex_node_group() {
	// Each entry heads a chain, and deleting the head frees the rest of it.
	for (int i = 0; i < alternatives.size(); i++) {
		memdelete(alternatives[i]);
	}
}

// A class: its members are simple nodes without successors, and the first
// that matches decides.
int32_t ovrex_node_group::step(ovrex_search *p_search, int32_t p_pos) const {
	const int count = alternatives.size();
	if (count == 0) {
		return -1;
	}
	if (negated) {
		for (int i = 0; i < count; i++) {
			if (alternatives[i]->step(p_search, p_pos) >= 0) {
				return -1;
			}
		}
		// No member matches at the end of the text either, so the end must be checked before a
		// character is consumed.
		return p_pos < p_search->end ? p_pos + 1 : -1;
	}
	for (int i = 0; i < count; i++) {
		int32_t r = alternatives[i]->step(p_search, p_pos);
		if (r >= 0) {
			return r;
		}
	}
	return -1;
}

int32_t ovrex_node_group::test(ovrex_search *p_search, int32_t p_pos) const {
	if (simple) {
		return ovrex_node::test(p_search, p_pos);
	}
	if (!p_search->spend()) {
		return -1;
	}
	if (capture_id >= 0) {
		// The start is stored before the contents run, because a quantifier inside may complete
		// the whole match before this call gets control back.
		p_search->captures[capture_id].start = p_pos;
	}
	const int count = alternatives.size();
	if (count == 0) {
		return -1;
	}
	int32_t r = -1;
	int i = 0;
	for (; i < count; i++) {
		p_search->finished = false;
		r = alternatives[i]->test(p_search, p_pos);
		// A quantifier inside has already matched everything after this group and set the
		// captures. Running the successors again would be wrong, so the result is only passed up.
		if (p_search->finished) {
			return r;
		}
		if (r >= 0) {
			break;
		}
	}
	if (i == count) {
		return -1;
	}
	// Committed to this alternative: if the successors fail, so does the group.
	if (capture_id >= 0) {
		p_search->captures[capture_id].length = r - p_pos;
	}
	// For example, (a|ab)c on "abc" takes "a", finds "b" where "c" is needed, and fails without
	// trying "ab".
	return test_next(p_search, r);
}

int32_t ovrex_node_group::test_parent(ovrex_search *p_search, int32_t p_pos) const {
	if (capture_id >= 0) {
		// Reached when a quantifier inside the group continues outward. For (a*)b on "aab" the
		// group started at 0 and closes at 2, so its length is 2 before "b" is tried.
		p_search->captures[capture_id].length = p_pos - p_search->captures[capture_id].start;
	}
	return ovrex_node::test_parent(p_search, p_pos);
}

int32_t ovrex_node_char::step(ovrex_search *p_search, int32_t p_pos) const {
	return p_pos < p_search->end && p_search->subject[p_pos] == code ? p_pos + 1 : -1;
}

int32_t ovrex_node_range::step(ovrex_search *p_search, int32_t p_pos) const {
	if (p_pos >= p_search->end) {
		return -1;
	}
	CharType c = p_search->subject[p_pos];
	return c < low || c > high ? -1 : p_pos + 1;
}

static bool _is_space(CharType c) {
	// Only these five codes count as space; 11, which the v escape produces, is not among them.
	return c == 9 || c == 10 || c == 12 || c == 13 || c == 32;
}

static bool _is_word(CharType c) {
	// iswalnum follows the C locale. The sign test keeps a negative code from being converted to
	// an unrelated wint_t.
	return c == '_' || (c >= 0 && iswalnum((wint_t)c));
}

int32_t ovrex_node_shorthand::step(ovrex_search *p_search, int32_t p_pos) const {
	if (p_pos >= p_search->end) {
		return -1;
	}
	CharType c = p_search->subject[p_pos];
	bool ok = false;
	switch (letter) {
		case '.':
			// Takes line breaks too; only the end of the text stops it.
			ok = true;
			break;
		case 'd':
			ok = c >= '0' && c <= '9';
			break;
		case 'D':
			ok = !(c >= '0' && c <= '9');
			break;
		case 's':
			ok = _is_space(c);
			break;
		case 'S':
			ok = !_is_space(c);
			break;
		case 'w':
			ok = _is_word(c);
			break;
		case 'W':
			ok = !_is_word(c);
			break;
	}
	return ok ? p_pos + 1 : -1;
}

int32_t ovrex_node_anchor::step(ovrex_search *p_search, int32_t p_pos) const {
	// Consumes nothing. The start anchor holds only at index 0 of the text, even when the search
	// begins later, and the end anchor only at the end of the searched range; line breaks play no
	// part.
	return (at_end ? p_pos != p_search->end : p_pos != 0) ? -1 : p_pos;
}

// Spends a step per character it compares, on top of the node's own.
int32_t ovrex_node_backreference::step(ovrex_search *p_search, int32_t p_pos) const {
	const ovrex_result &cap = p_search->captures[group_id];
	if (!p_search->spend(MAX(cap.length, 0))) {
		return -1;
	}
	// A group that captured nothing has length 0 and matches the empty text at any position, the
	// end included.
	if (cap.length > 0) {
		if (p_pos >= p_search->end) {
			return -1;
		}
		for (int32_t k = 0; k < cap.length; k++) {
			if (p_pos + k >= p_search->end || p_search->subject[cap.start + k] != p_search->subject[p_pos + k]) {
				return -1;
			}
		}
	}
	return p_pos + MAX(cap.length, 0);
}

// The ends of a quantifier's repetitions: the first few in the frame, so a
// short run allocates nothing, the rest on the heap.
struct _Repetitions {
	static constexpr int LOCAL = 16;
	int32_t local[LOCAL];
	Vector<int32_t> more;
	int32_t count = 0;
	void push_back(int32_t p_pos) {
		if (count < LOCAL) {
			local[count] = p_pos;
		} else {
			more.push_back(p_pos);
		}
		count++;
	}
	// With LOCAL at 16, index 15 is the last in the frame and index 16 reads more[0].
	int32_t operator[](int32_t p_index) const { return p_index < LOCAL ? local[p_index] : more[p_index - LOCAL]; }
};

ovrex_node_quantifier::~ovrex_node_quantifier() {
	if (child) {
		memdelete(child);
	}
}

int32_t ovrex_node_quantifier::test(ovrex_search *p_search, int32_t p_pos) const {
	if (!p_search->spend()) {
		return -1;
	}
	// positions[k]: the position after k repetitions.
	_Repetitions positions;
	positions.push_back(p_pos);
	int32_t k = 0;
	int32_t r;
	while (true) {
		// A lazy quantifier tries the rest of the pattern before each further repetition, so the
		// shortest count that fits wins.
		if (!greedy && k >= min_count) {
			r = test_next(p_search, positions[k]);
			if (p_search->finished) {
				return r;
			}
			// test_next covers only this chain; the parent call matches what follows the enclosing
			// nodes. When it succeeds, finished is set and the returned value merely signals
			// success, as the end is already in capture 0.
			if (r >= 0 && parent->test_parent(p_search, r) >= 0) {
				return r;
			}
			// Without this check a spent budget would look like an ordinary mismatch and the loop
			// would go on trying.
			if (p_search->out_of_steps) {
				return -1;
			}
		}
		if (max_count > 0 && k == max_count) {
			break;
		}
		r = child->test(p_search, positions[k]);
		if (p_search->finished) {
			return r;
		}
		// The equality test also ends the loop for a child that can match empty text, which would
		// otherwise repeat at the same position until the steps ran out.
		if (r < 0 || r == positions[k]) {
			break; // a repetition that consumes nothing is not counted
		}
		k++;
		positions.push_back(r);
	}
	// The loop above has already tried the rest after every allowed count.
	if (!greedy) {
		return -1;
	}
	// Gives repetitions back one at a time. For a+ab on "aab" the positions are 0, 1, 2: two
	// repetitions leave no "a" to match, one repetition lets "ab" match from 1 to 3. With fewer
	// than min_count repetitions the body never runs.
	for (int32_t c = k; c >= min_count; c--) {
		r = test_next(p_search, positions[c]);
		if (p_search->finished) {
			return r;
		}
		if (r >= 0 && parent->test_parent(p_search, r) >= 0) {
			return r;
		}
		if (p_search->out_of_steps) {
			return -1;
		}
	}
	return -1;
}

/* Compiler */

namespace {

// The literal escapes shared by classes and the rest of the pattern; 0 when
// p_c is not one.
CharType _literal_escape(CharType p_c) {
	// An escape outside this list, such as one before "[" or "|", is rejected by the compiler
	// unless it is a shorthand or a back-reference.
	switch (p_c) {
		case '$':
		case '(':
		case ')':
		case '*':
		case '+':
		case '-':
		case '.':
		case '?':
		case '^':
		case '\\':
			return p_c;
		case 'a':
			return 7;
		case 'e':
			return 27;
		case 'f':
			return 12;
		case 'n':
			return 10;
		case 'r':
			return 13;
		case 't':
			return 9;
		case 'v':
			return 11;
	}
	return 0;
}

bool _is_shorthand(CharType p_c) {
	return p_c == 'd' || p_c == 'D' || p_c == 's' || p_c == 'S' || p_c == 'w' || p_c == 'W';
}

bool _same_range_kind(CharType a, CharType b) {
	// Both ends must be lower case, upper case or digits alike. Otherwise the dash is literal:
	// [a-Z] holds the three members "a", "-" and "Z".
	return (a >= 'a' && a <= 'z' && b >= 'a' && b <= 'z') || (a >= 'A' && a <= 'Z' && b >= 'A' && b <= 'Z') ||
			(a >= '0' && a <= '9' && b >= '0' && b <= '9');
}

struct Compiler {
	// Groups still open, the root at the bottom and the one receiving nodes on top. The stack owns
	// nothing; appended nodes belong to the tree.
	Vector<ovrex_node_group *> stack;
	int nodes = 0;
	int branches = 0; // groups and quantifiers, which a search recurses into

	// Makes a node, counting it against the limit; null past the limit.
	template <class T>
	T *make() {
		// The refused node is counted too, which lets compile tell a pattern that is too large
		// from a malformed one.
		if (++nodes > ovrex::MAX_NODES) {
			return nullptr;
		}
		return memnew(T);
	}

	static void append(ovrex_node_group *p_group, ovrex_node *p_node) {
		p_node->parent = p_group;
		p_node->previous = p_group->tail;
		// A null tail means that a new alternative starts with this node. The "|" case and
		// read_class clear the tail to get that effect.
		if (p_group->tail) {
			p_group->tail->next = p_node;
		} else {
			p_group->alternatives.push_back(p_node);
		}
		p_group->tail = p_node;
	}

	ovrex_node *shorthand(CharType p_letter) {
		ovrex_node_shorthand *n = make<ovrex_node_shorthand>();
		if (n) {
			n->letter = p_letter;
		}
		return n;
	}

	ovrex_node *literal(CharType p_code) {
		ovrex_node_char *n = make<ovrex_node_char>();
		if (n) {
			n->code = p_code;
		}
		return n;
	}

	// Reads a class after its "["; false on an error.
	bool read_class(const CharType *&p) {
		ovrex_node_group *cls = make<ovrex_node_group>();
		if (!cls) {
			return false;
		}
		cls->simple = true;
		// Linked in before its members are read, so that after an error reset frees it with the
		// tree.
		append(stack[stack.size() - 1], cls);
		if (*p == '^') {
			cls->negated = true;
			p++;
		}
		while (true) {
			CharType c = *p;
			if (c == 0) {
				return false;
			}
			// Closes the class even as its first character, so "[]" is an empty class, which
			// matches nothing.
			if (c == ']') {
				p++;
				return true;
			}
			ovrex_node *member = nullptr;
			if (c == '\\') {
				CharType e = p[1];
				if (_literal_escape(e)) {
					member = literal(_literal_escape(e));
				} else if (_is_shorthand(e)) {
					member = shorthand(e);
				} else {
					return false;
				}
				p += 2;
			} else if (p[1] == '-' && p[2] != 0 && _same_range_kind(c, p[2])) {
				ovrex_node_range *range = make<ovrex_node_range>();
				if (range) {
					range->low = c;
					range->high = p[2];
				}
				member = range;
				p += 3;
			} else {
				member = literal(c);
				p++;
			}
			if (!member) {
				return false;
			}
			// Makes each member an alternative of its own without successors, as the class's step
			// expects.
			cls->tail = nullptr;
			append(cls, member);
		}
	}

	// Reads the bounds after "{"; false on an error, a count above
	// MAX_REPEAT among them.
	static bool read_count(const CharType *&p, int32_t &r_min, int32_t &r_max) {
		uint32_t min = 0, max = 0;
		bool comma = false, max_digits = false;
		while (true) {
			CharType c = *p;
			if (c >= '0' && c <= '9') {
				uint32_t &v = comma ? max : min;
				v = v * 10u + (uint32_t)(c - '0');
				// Checked after every digit, so the value stays small and a long row of digits
				// cannot wrap around.
				if (v > (uint32_t)ovrex::MAX_REPEAT) {
					return false;
				}
				max_digits = max_digits || comma;
			} else if (c == ',') {
				comma = true;
			} else if (c == '}') {
				p++;
				break;
			} else {
				return false; // another character, or the end of the pattern
			}
			p++;
		}
		// {3} gives 3 and 3, {2,5} gives 2 and 5, {,4} gives 0 and 4, and {2,} gives 2 and -1,
		// meaning no upper bound.
		r_min = (int32_t)min;
		if (!comma) {
			r_max = (int32_t)min;
		} else {
			r_max = max_digits ? (int32_t)max : -1;
		}
		return true;
	}

	bool quantify(const CharType *&p) {
		ovrex_node_group *top = stack[stack.size() - 1];
		ovrex_node *t = top->tail;
		// Nothing to repeat at the start of a group or alternative, or after an anchor or another
		// quantifier; so "a**" is an error.
		if (!t || !t->repeatable) {
			return false;
		}
		if (++branches > ovrex::MAX_BRANCHES) {
			return false;
		}
		ovrex_node_quantifier *q = make<ovrex_node_quantifier>();
		if (!q) {
			return false;
		}
		q->repeatable = false;
		q->parent = top;
		// The quantifier takes the place of the last node in the chain, and that node becomes its
		// child.
		q->previous = t->previous;
		if (t->previous) {
			t->previous->next = q;
		} else {
			// Without a predecessor the node heads its alternative, and that is the last one
			// because append only adds at the end.
			top->alternatives.set(top->alternatives.size() - 1, q);
		}
		top->tail = q;
		q->child = t;
		t->previous = nullptr;
		t->next = nullptr;
		// Lets test_parent climb from inside the child through the quantifier to what follows it.
		t->parent = q;

		// The bounds are read after linking, so an error here leaves nothing outside the tree.
		CharType c = *p++;
		if (c == '*') {
			q->min_count = 0;
			q->max_count = -1;
		} else if (c == '+') {
			q->min_count = 1;
			q->max_count = -1;
		} else if (c == '?') {
			q->min_count = 0;
			q->max_count = 1;
		} else if (!read_count(p, q->min_count, q->max_count)) {
			return false;
		}
		if (*p == '?') {
			q->greedy = false;
			p++;
		}
		return true;
	}
};

} // namespace

// Appends to r_gates simple nodes, one of which takes the first character of
// every match of p_node's chain; false when there are none such (the chain
// may match empty text, or begin with an anchor or a back-reference).
static bool _gates(const ovrex_node *p_node, Vector<const ovrex_node *> &r_gates) {
	if (!p_node) {
		return false;
	}
	if (p_node->simple) {
		const ovrex_node_group *cls = dynamic_cast<const ovrex_node_group *>(p_node);
		const bool consumes_one = cls || dynamic_cast<const ovrex_node_char *>(p_node) || dynamic_cast<const ovrex_node_range *>(p_node) ||
				dynamic_cast<const ovrex_node_shorthand *>(p_node);
		if (!consumes_one) {
			return false;
		}
		r_gates.push_back(p_node);
		return true;
	}
	if (const ovrex_node_quantifier *q = dynamic_cast<const ovrex_node_quantifier *>(p_node)) {
		// With a minimum of zero the match may begin with whatever follows, so the child cannot
		// serve as a gate.
		return q->min_count > 0 && _gates(q->child, r_gates);
	}
	if (const ovrex_node_group *g = dynamic_cast<const ovrex_node_group *>(p_node)) {
		if (g->alternatives.size() == 0) {
			return false;
		}
		// Every alternative needs gates: (ab|c+)d yields the nodes for "a" and "c", while a|b*
		// yields none that can be used.
		for (int i = 0; i < g->alternatives.size(); i++) {
			if (!_gates(g->alternatives[i], r_gates)) {
				return false;
			}
		}
		return true;
	}
	return false;
}

bool ovrex::compile(const CharType *p_pattern) {
	reset();
	last_too_large = false;
	Compiler c;
	root = c.make<ovrex_node_group>();
	// Capture 0 is the whole match; numbered groups count from 1 in the order of their opening
	// brackets.
	root->capture_id = 0;
	c.stack.push_back(root);

	const CharType *p = p_pattern;
	bool ok = true;
	while (ok && *p) {
		ovrex_node_group *top = c.stack[c.stack.size() - 1];
		CharType ch = *p;
		switch (ch) {
			case '(': {
				ovrex_node_group *g = ++c.branches > MAX_BRANCHES ? nullptr : c.make<ovrex_node_group>();
				if (!g) {
					ok = false;
					break;
				}
				if (p[1] == '?') {
					if (p[2] != ':') {
						// Not yet part of the tree, so reset would not free it.
						memdelete(g);
						ok = false;
						break;
					}
					p += 3;
				} else {
					// Groups past the 99th still group but capture nothing, in line with
					// back-references of at most two digits.
					if (group_count < 99) {
						g->capture_id = ++group_count;
					}
					p++;
				}
				Compiler::append(top, g);
				c.stack.push_back(g);
			} break;
			case ')': {
				if (c.stack.size() == 1) {
					ok = false;
					break;
				}
				c.stack.resize(c.stack.size() - 1);
				p++;
			} break;
			case '|': {
				// The next node appended to this group opens a new alternative.
				top->tail = nullptr;
				p++;
			} break;
			case '[': {
				p++;
				ok = c.read_class(p);
			} break;
			case '*':
			case '+':
			case '?':
			case '{': {
				ok = c.quantify(p);
			} break;
			case '^':
			case '$': {
				ovrex_node_anchor *a = c.make<ovrex_node_anchor>();
				if (!a) {
					ok = false;
					break;
				}
				a->repeatable = false;
				a->at_end = ch == '$';
				Compiler::append(top, a);
				p++;
			} break;
			case '.': {
				ovrex_node *n = c.shorthand('.');
				ok = n != nullptr;
				if (ok) {
					Compiler::append(top, n);
				}
				p++;
			} break;
			case '\\': {
				CharType e = p[1];
				ovrex_node *n = nullptr;
				if (_literal_escape(e)) {
					n = c.literal(_literal_escape(e));
					p += 2;
				} else if (_is_shorthand(e)) {
					n = c.shorthand(e);
					p += 2;
				} else if (e >= '1' && e <= '9') {
					int32_t id = e - '0';
					p += 2;
					// A second digit is always taken: "\12" means group 12, never group 1 followed
					// by "2".
					if (*p >= '0' && *p <= '9') {
						id = id * 10 + (*p - '0');
						p++;
					}
					// Only a group opened earlier in the pattern can be named; otherwise compile
					// fails.
					if (id <= group_count) {
						ovrex_node_backreference *b = c.make<ovrex_node_backreference>();
						if (b) {
							b->group_id = id;
						}
						n = b;
					}
				}
				ok = n != nullptr;
				if (ok) {
					Compiler::append(top, n);
				}
			} break;
			default: {
				ovrex_node *n = c.literal(ch);
				ok = n != nullptr;
				if (ok) {
					Compiler::append(top, n);
				}
				p++;
			}
		}
	}
	if (!ok) {
		last_too_large = c.nodes > MAX_NODES || c.branches > MAX_BRANCHES;
		reset();
		return false;
	}
	if (_gates(root, gates)) {
		// Gates read only the character at the position and the end.
		for (int c = 0; c < 256; c++) {
			// Each code below 256 is tried as a one-character text, so match can reject most
			// starts with a table lookup. Null captures are fine because no gate kind touches
			// them.
			const CharType text[2] = { (CharType)c, 0 };
			ovrex_search one;
			one.subject = text;
			one.captures = nullptr;
			one.end = 1;
			gate_table[c] = false;
			for (int i = 0; i < gates.size() && !gate_table[c]; i++) {
				gate_table[c] = gates[i]->step(&one, 0) >= 0;
			}
		}
	} else {
		// A failed collection may leave gates from the alternatives before it, and match would
		// wrongly skip starts with them.
		gates.clear();
	}
	return true;
}

bool ovrex::match(const CharType *p_text, ovrex_result *p_captures, int p_start, int p_end, bool *r_out_of_steps) const {
	if (r_out_of_steps) {
		*r_out_of_steps = false;
	}
	if (!root) {
		return false;
	}
	// An end before the start means up to the terminating zero.
	if (p_end < p_start) {
		int len = 0;
		while (p_text[len]) {
			len++;
		}
		p_end = len;
	}
	// An empty range never matches, even for a pattern that accepts empty text.
	if (p_end <= p_start) {
		return false;
	}
	ovrex_search search;
	search.subject = p_text;
	search.captures = p_captures;
	search.end = p_end;
	// The budget is shared by all starting positions and is not renewed for each.
	search.steps_left = match_steps + MATCH_STEPS_PER_CHAR * (int64_t)(p_end - p_start);
	search.out_of_steps = false;
	const int gate_count = gates.size();
	const ovrex_node *const *gate = gates.ptr();
	for (int i = p_start; i < p_end; i++) {
		if (gate_count) {
			const CharType c = p_text[i];
			if (c >= 0 && c < 256) {
				if (!gate_table[c]) {
					continue;
				}
			} else {
				// Codes outside the table are put to the gates one by one; a start that none
				// accepts is skipped without spending a step.
				int k = 0;
				while (k < gate_count && gate[k]->step(&search, i) < 0) {
					k++;
				}
				if (k == gate_count) {
					continue;
				}
			}
		}
		// Clears what a failed start left, so back-references cannot see it. p_captures must have
		// room for group_count + 1 entries.
		for (int g = 0; g <= group_count; g++) {
			p_captures[g].start = 0;
			p_captures[g].length = 0;
		}
		search.finished = false;
		if (root->test(&search, i) >= 0) {
			return true;
		}
		// Nothing is left for later starts, so the search ends. False then means undecided, which
		// r_out_of_steps lets the caller tell from no match.
		if (search.out_of_steps) {
			if (r_out_of_steps) {
				*r_out_of_steps = true;
			}
			return false;
		}
	}
	return false;
}

void ovrex::reset() {
	group_count = 0;
	// The gates point into the tree, so they go before it is deleted. last_too_large is left alone
	// because compile sets it just before calling this on failure.
	gates.clear();
	if (root) {
		memdelete(root);
	}
	root = nullptr;
}

ovrex::~ovrex() {
	reset();
}
