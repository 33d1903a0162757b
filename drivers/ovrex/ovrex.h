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
// Matching recurses over the tree; a quantifier keeps its repetitions in a
// list rather than recursing once per repetition, so the depth of a search
// follows the size of the pattern, not the length of the text. A pattern is
// therefore refused past MAX_NODES nodes: a script handing in a pattern of
// a million characters gets an error, not a stack overflow.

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
};

class ovrex_node {
public:
	ovrex_node *next = nullptr;
	ovrex_node *previous = nullptr;
	ovrex_node *parent = nullptr;
	bool repeatable = true;

	virtual ~ovrex_node();
	// The position after this node and its successors, or -1.
	virtual int32_t test(ovrex_search *p_search, int32_t p_pos) const;
	// Whether the rest of the whole pattern after this node matches from
	// p_pos: the position after it, or -1; sets `finished` on success.
	virtual int32_t test_parent(ovrex_search *p_search, int32_t p_pos) const;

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
};

class ovrex_node_char : public ovrex_node {
public:
	CharType code = 0;
	int32_t test(ovrex_search *p_search, int32_t p_pos) const override;
};

class ovrex_node_range : public ovrex_node {
public:
	CharType low = 0;
	CharType high = 0;
	int32_t test(ovrex_search *p_search, int32_t p_pos) const override;
};

class ovrex_node_shorthand : public ovrex_node {
public:
	CharType letter = '.'; // '.', d, D, s, S, w or W
	int32_t test(ovrex_search *p_search, int32_t p_pos) const override;
};

class ovrex_node_anchor : public ovrex_node {
public:
	bool at_end = false;
	int32_t test(ovrex_search *p_search, int32_t p_pos) const override;
};

class ovrex_node_backreference : public ovrex_node {
public:
	int32_t group_id = 1;
	int32_t test(ovrex_search *p_search, int32_t p_pos) const override;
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

public:
	// Patterns with more nodes than this are refused.
	static constexpr int MAX_NODES = 4096;

	bool compile(const CharType *p_pattern);
	// Searches p_text from p_start; p_end below p_start means the end of the
	// text. p_captures holds capture_size() entries.
	bool match(const CharType *p_text, ovrex_result *p_captures, int p_start = 0, int p_end = -1) const;
	void reset();
	bool valid() const { return root != nullptr; }
	int capture_size() const { return group_count + 1; }

	ovrex() {}
	~ovrex();
};
