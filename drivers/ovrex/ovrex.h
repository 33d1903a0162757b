#pragma once

// ovrex: the engine's small backtracking regular-expression engine.
//
// `compile` turns a zero-terminated pattern of 32-bit characters into a tree
// of matching nodes; `match` searches a text for the leftmost place where the
// tree matches and records the start and length of the whole match (capture
// 0) and of every capturing group. Comparisons are exact code comparisons:
// no options, no case folding.
//
// The syntax: literals, ".", "^", "$", "(...)" (groups 1 to 99, later ones
// do not capture), "(?:...)", "|", classes "[...]" and "[^...]" with a-z,
// A-Z and 0-9 ranges, the quantifiers "*", "+", "?" and "{min,max}" with a
// trailing "?" for lazy, back-references "\1" to "\99", the shorthands
// "\d \D \s \S \w \W" and the escapes "\a \e \f \n \r \t \v" and of the
// special characters.
//
// Matching recurses over the tree's groups and quantifiers and walks runs of
// simple nodes (characters, classes, anchors...) in a loop; a quantifier
// keeps its repetitions in a list rather than recursing once per repetition,
// so the depth of a search follows the number of groups and quantifiers of
// the pattern, not the length of the text nor of a literal run. A pattern is
// refused past MAX_NODES nodes or MAX_BRANCHES groups and quantifiers: a
// script handing in a pattern of a million characters gets an error, not a
// stack overflow, and every accepted pattern searches within a script
// thread's 256 KiB stack.
//
// Backtracking can take time exponential in the text («(a*)*b» on a run of
// a's), so every search has a budget of steps: each node test spends one
// (a back-reference one per character it compares), and a search that
// spends them all ends as a failure, with `out_of_steps` set for the caller
// to report.

#include <cstdint>

#include "core/typedefs.h"
#include "core/vector.h"

struct ovrex_result {
	int32_t start;
	int32_t length;
};

struct ovrex_search {
	const CharType *subject;
	ovrex_result *captures;
	int32_t end;
	bool finished;
	int64_t steps_left; // the budget; at 0 every test fails at once
	bool out_of_steps;

	// Spends p_steps; false (and `finished` set, which makes every node
	// return at once) once the budget is gone.
	bool spend(int64_t p_steps = 1) {
		steps_left -= p_steps;
		if (steps_left >= 0) {
			return true;
		}
		steps_left = 0;
		out_of_steps = true;
		finished = true;
		return false;
	}
};

class ovrex_node {
public:
	ovrex_node *next = nullptr;
	ovrex_node *previous = nullptr;
	ovrex_node *parent = nullptr;
	bool repeatable = true;
	// Matches without a choice (a character, a range, a shorthand, an
	// anchor, a class, a back-reference): `step` answers for the node alone,
	// and a run of such nodes is walked in a loop rather than by recursion.
	bool simple = false;

	virtual ~ovrex_node();
	// The position after this node and its successors, or -1.
	virtual int32_t test(ovrex_search *p_search, int32_t p_pos) const;
	// Whether the rest of the whole pattern after this node matches from
	// p_pos: the position after it, or -1; sets `finished` on success.
	virtual int32_t test_parent(ovrex_search *p_search, int32_t p_pos) const;
	// Simple nodes: the position after this node alone, or -1.
	virtual int32_t step(ovrex_search *p_search, int32_t p_pos) const;

protected:
	// The successor's answer at p_pos, or p_pos at the end of an alternative.
	int32_t test_next(ovrex_search *p_search, int32_t p_pos) const;
};

class ovrex_node_group : public ovrex_node {
public:
	int32_t capture_id = -1; // 0 the root, 1..99 capturing, -1 otherwise and classes
	bool negated = false; // classes only
	Vector<ovrex_node *> alternatives;
	ovrex_node *tail = nullptr; // compile time only

	~ovrex_node_group() override;
	int32_t test(ovrex_search *p_search, int32_t p_pos) const override;
	int32_t test_parent(ovrex_search *p_search, int32_t p_pos) const override;
	int32_t step(ovrex_search *p_search, int32_t p_pos) const override; // classes
};

class ovrex_node_char : public ovrex_node {
public:
	CharType code = 0;
	ovrex_node_char() { simple = true; }
	int32_t step(ovrex_search *p_search, int32_t p_pos) const override;
};

class ovrex_node_range : public ovrex_node {
public:
	CharType low = 0;
	CharType high = 0;
	ovrex_node_range() { simple = true; }
	int32_t step(ovrex_search *p_search, int32_t p_pos) const override;
};

class ovrex_node_shorthand : public ovrex_node {
public:
	CharType letter = '.'; // '.', d, D, s, S, w or W
	ovrex_node_shorthand() { simple = true; }
	int32_t step(ovrex_search *p_search, int32_t p_pos) const override;
};

class ovrex_node_anchor : public ovrex_node {
public:
	bool at_end = false;
	ovrex_node_anchor() { simple = true; }
	int32_t step(ovrex_search *p_search, int32_t p_pos) const override;
};

class ovrex_node_backreference : public ovrex_node {
public:
	int32_t group_id = 1;
	ovrex_node_backreference() { simple = true; }
	int32_t step(ovrex_search *p_search, int32_t p_pos) const override;
};

class ovrex_node_quantifier : public ovrex_node {
public:
	int32_t min_count = 0;
	int32_t max_count = -1; // -1: no maximum
	bool greedy = true;
	ovrex_node *child = nullptr;

	~ovrex_node_quantifier() override;
	int32_t test(ovrex_search *p_search, int32_t p_pos) const override;
};

class ovrex {
	int32_t group_count = 0;
	ovrex_node_group *root = nullptr;
	bool last_too_large = false;
	// When every match begins with a character one of these simple nodes
	// takes (each consumes exactly one), a search tries only the positions
	// where one of them matches. Empty when some match may begin otherwise.
	Vector<const ovrex_node *> gates;
	// The gates' answers for the codes 0 to 255, so most positions are
	// passed over with one table read.
	bool gate_table[256];

public:
	// Patterns with more nodes than this are refused (a node takes some 50
	// bytes, so the largest tree is a few MB).
	static constexpr int MAX_NODES = 65536;
	// Groups and quantifiers are the nodes a search recurses into (simple
	// nodes are walked in a loop); patterns with more are refused.
	static constexpr int MAX_BRANCHES = 128;
	// The largest count a «{min,max}» quantifier may give.
	static constexpr int MAX_REPEAT = 65535;
	// A search's budget: match_steps (MATCH_STEPS unless a test lowers it to
	// reach the limit sooner) plus MATCH_STEPS_PER_CHAR for each character of
	// the searched range. Ten million steps take about a tenth of a second.
	static constexpr int64_t MATCH_STEPS = 10000000;
	static constexpr int64_t MATCH_STEPS_PER_CHAR = 64;
	static int64_t match_steps;

	bool compile(const CharType *p_pattern);
	// Searches p_text from p_start; p_end below p_start means the end of the
	// text. p_captures holds capture_size() entries. A search that ran out of
	// steps answers false and sets *r_out_of_steps.
	bool match(const CharType *p_text, ovrex_result *p_captures, int p_start = 0, int p_end = -1, bool *r_out_of_steps = nullptr) const;
	// Whether the last compile failed for the pattern's size alone.
	bool too_large() const { return last_too_large; }
	void reset();
	bool valid() const { return root != nullptr; }
	int capture_size() const { return group_count + 1; }

	ovrex() {}
	~ovrex();
};
