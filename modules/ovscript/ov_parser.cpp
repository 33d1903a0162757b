/*
 * Turns OVScript source text, or a compiled token buffer, into a tree of nodes by recursive
 * descent over one tokenizer. parse() and parse_bytecode() each make that tokenizer, run _parse()
 * and drop it again; the nodes stay until clear(). Control goes from class bodies to members and
 * functions, from functions to blocks, and from blocks to expressions, which are read into a flat
 * list, built by operator level and then folded to constants. The first error is kept in error_set
 * and stops the loops. Indentation lives in tab_level, depth in nesting, and what was found at a
 * cursor token in the completion fields.
 */
#include "modules/ovscript/ov_parser.h"

#include "core/error_macros.h"
#include "core/io/resource_loader.h"
#include "core/object_type_db.h"
#include "core/os/file_access.h"
#include "core/print_string.h"
#include "core/script_language.h"

#include <vector>

/* ---------------------------------------------------------------------- */
/* Driver, errors, allocation                                              */
/* ---------------------------------------------------------------------- */

template <class T>
T *OVParser::alloc_node() {
	// Nodes are chained through `next` at the front of `list`, apart from their place in the tree.
	// A node that folding replaces, or that a failed parse leaves unattached, is therefore still
	// found and freed by clear().
	T *t = memnew(T);
	t->next = list;
	list = t;
	if (!head) {
		head = t;
	}
	// The position is that of the token current at this moment, not of the token that began the
	// construct. Code that advances before it allocates gets the later position, so moving an
	// alloc_node() call across an advance() changes the line a node reports.
	t->line = tokenizer->get_token_line();
	t->column = tokenizer->get_token_column();
	return t;
}

// A line marker keeps its line in its own field.
template <>
OVParser::NewLineNode *OVParser::alloc_node<OVParser::NewLineNode>() {
	NewLineNode *t = memnew(NewLineNode);
	t->next = list;
	list = t;
	if (!head) {
		head = t;
	}
	t->line = tokenizer->get_token_line();
	t->column = tokenizer->get_token_column();
	// The plain `line` above is the marker's own field, which hides the one in Node; the base
	// field has to be named in full to be set. Code that reads a marker through a Node pointer
	// sees 0 here, not the marker's line.
	t->Node::line = 0;
	return t;
}

// Said after an "Expected identifier" error whose token is a built-in
// function's name, which reads as an identifier to the writer ("var log").
static String _ov_name_taken(const OVTokenizer *p_tokenizer) {
	// The tokenizer must still stand on the refused token when this is called. For a token that is
	// no built-in function the answer is empty, so callers can append it without a test: `var log`
	// ends in "'log' is the name of a built-in function.", while `var 5` keeps the plain message.
	if (p_tokenizer->get_token() != OVTokenizer::TK_BUILT_IN_FUNC) {
		return String();
	}
	return String(" '") + OVFunctions::get_func_name(p_tokenizer->get_token_built_in_func()) + "' is the name of a built-in function.";
}

// Keeps the first error and drops later ones, so the callers that unwind may set their own broader
// message without hiding the exact one. A negative line or column stands for the current token's,
// which needs a live tokenizer. Code that wants to replace an error must lower error_set first, as
// _parse() does.
void OVParser::_set_error(const String &p_error, int p_line, int p_column) {
	if (error_set) {
		return;
	}
	error = p_error;
	error_line = p_line < 0 ? tokenizer->get_token_line() : p_line;
	error_column = p_column < 0 ? tokenizer->get_token_column() : p_column;
	error_set = true;
}

// Counts p_levels more levels of depth, or sets an error and leaves the count as it was. A caller
// that got true lowers nesting again when its construct is done; one that got false must not. The
// bound keeps deeply nested source, such as a long run of '[', from using up the native stack
// through the recursive calls.
bool OVParser::_enter_nesting(int p_levels) {
	if (nesting + p_levels > MAX_NESTING) {
		_set_error("Too many nested levels (at most " + itos(MAX_NESTING) + ").");
		return false;
	}
	nesting += p_levels;
	return true;
}

String OVParser::get_error() const {
	return error;
}

int OVParser::get_error_line() const {
	return error_line;
}

int OVParser::get_error_column() const {
	return error_column;
}

// The tree belongs to the parser: it lasts until the next parse, clear() or the parser's end.
// After a parse error it may be a partial tree, and after a refused token buffer it is null, so
// check the returned Error before using it.
const OVParser::Node *OVParser::get_parse_tree() const {
	return head;
}

// COMPLETION_NONE means that the last parse recorded no cursor. Ask this before the other
// completion getters: clear() resets the type, node, block, class and function, but leaves the
// cursor text, line, argument index and built-in type as an earlier parse set them.
OVParser::CompletionType OVParser::get_completion_type() {
	return completion_type;
}

StringName OVParser::get_completion_cursor() {
	return completion_cursor;
}

int OVParser::get_completion_line() {
	return completion_line;
}

Variant::Type OVParser::get_completion_built_in_constant() {
	return completion_built_in_constant;
}

// Set by the code that calls the completion hooks, not by the hooks themselves, and just for calls
// and member accesses: the OperatorNode the cursor is in. For other kinds of completion it may be
// null.
OVParser::Node *OVParser::get_completion_node() {
	return completion_node;
}

OVParser::BlockNode *OVParser::get_completion_block() {
	return completion_block;
}

OVParser::ClassNode *OVParser::get_completion_class() {
	return completion_class;
}

OVParser::FunctionNode *OVParser::get_completion_function() {
	return completion_function;
}

int OVParser::get_completion_argument_index() {
	return completion_argument;
}

// Runs one parse on the tokenizer the caller has put in place. The result is OK or
// ERR_PARSE_ERROR; the message and position are then read through the error getters.
Error OVParser::_parse(const String &p_base_path) {
	base_path = p_base_path;

	// clear() lowers both flags, so they are saved round it. Without this a validating parse would
	// load the resources it preloads, and a completion parse would not use the completion cache.
	bool v = validating;
	bool c = for_completion;
	clear();
	validating = v;
	for_completion = c;

	// This has to be the first node made after clear(): alloc_node() makes the first node `head`,
	// which get_parse_tree() returns and which the constant lookup in _parse_expression_body()
	// casts to a ClassNode.
	ClassNode *main_class = alloc_node<ClassNode>();
	main_class->initializer = alloc_node<BlockNode>();
	main_class->initializer->parent_class = main_class;
	current_class = main_class;

	_parse_class(main_class);

	// When the parse stopped on a token the tokenizer itself refused, the tokenizer's message says
	// more than what the parser made of it ("misplaced ..."). error_set is lowered first because
	// _set_error() would otherwise keep the older message.
	if (tokenizer->get_token() == OVTokenizer::TK_ERROR) {
		error_set = false;
		// Bare, like every other message of the parser: its callers put
		// "Parse Error: " in front when they report it.
		_set_error(tokenizer->get_token_error());
	}

	if (error_set) {
		return ERR_PARSE_ERROR;
	}
	return OK;
}

// The same run as parse(), over stored tokens. Both flags are off, so preload() loads its
// resources for real. p_self_path is kept outside clear()'s reach, which is why it can be set
// before _parse() runs.
Error OVParser::parse_bytecode(const Vector<uint8_t> &p_bytecode, const String &p_base_path, const String &p_self_path) {
	completion_type = COMPLETION_NONE;
	completion_node = nullptr;
	completion_class = nullptr;
	completion_function = nullptr;
	completion_block = nullptr;
	current_block = nullptr;
	current_class = nullptr;
	current_function = nullptr;

	self_path = p_self_path;
	OVTokenizerBuffer *tb = memnew(OVTokenizerBuffer);
	Error load_err = tb->set_code_buffer(p_bytecode);
	tokenizer = tb;
	validating = false;
	for_completion = false;
	Error ret;
	if (load_err != OK) {
		// A refused buffer is an error, never an empty script that parses.
		clear();
		// Set after clear(), which would wipe it. The explicit 0, 0 keeps _set_error() from asking
		// the tokenizer for the position of a token in a buffer that was refused.
		_set_error("Invalid compiled script buffer.", 0, 0);
		ret = ERR_PARSE_ERROR;
	} else {
		ret = _parse(p_base_path);
	}
	memdelete(tb);
	tokenizer = nullptr;
	return ret;
}

// p_just_validate makes preload() check that the file is there without loading it.
// p_for_completion goes to the tokenizer, and also lets preload() take resources from the
// completion cache. p_self_path is what preload() compares against to refuse a script that names
// itself.
Error OVParser::parse(const String &p_code, const String &p_base_path, bool p_just_validate, const String &p_self_path, bool p_for_completion) {
	completion_type = COMPLETION_NONE;
	completion_node = nullptr;
	completion_class = nullptr;
	completion_function = nullptr;
	completion_block = nullptr;
	current_block = nullptr;
	current_class = nullptr;
	current_function = nullptr;

	self_path = p_self_path;
	OVTokenizerText *tt = memnew(OVTokenizerText);
	tt->set_code(p_code, p_for_completion);

	validating = p_just_validate;
	for_completion = p_for_completion;
	tokenizer = tt;
	Error ret = _parse(p_base_path);
	memdelete(tt);
	tokenizer = nullptr;
	return ret;
}

void OVParser::clear() {
	// Freed along the flat list, not by walking the tree. That needs no recursion, and it frees a
	// node once even when several places in the tree point to it, as happens with the value node
	// of a class constant and with the first value of a local variable.
	while (list) {
		Node *l = list;
		list = list->next;
		memdelete(l);
	}
	head = nullptr;
	list = nullptr;

	completion_type = COMPLETION_NONE;
	completion_node = nullptr;
	completion_class = nullptr;
	completion_function = nullptr;
	completion_block = nullptr;
	current_block = nullptr;
	current_class = nullptr;
	current_function = nullptr;
	completion_found = false;

	validating = false;
	for_completion = false;
	error_set = false;
	// The bottom entry 0 is the indentation of the main class. _parse_newline() refuses to pop it,
	// and tab_level.back() is read without a test throughout, so the list must not be left empty.
	tab_level.clear();
	tab_level.push_back(0);
	error_line = 0;
	error_column = 0;
	pending_newline = -1;
	parenthesis = 0;
	nesting = 0;
	current_export.type = Variant::NIL;
	error = "";
}

OVParser::OVParser() {
	current_export = PropertyInfo();
	clear();
}

OVParser::~OVParser() {
	clear();
}

/* ---------------------------------------------------------------------- */
/* Completion hooks                                                        */
/* ---------------------------------------------------------------------- */

bool OVParser::_get_completable_identifier(CompletionType p_type, StringName &identifier) {
	// Reads an identifier that may have the cursor in it or after it. The answer tells whether the
	// cursor was met, not whether there was a name: an empty `identifier` means that none was
	// read. Callers that need a name must test it themselves, since this sets no error.
	identifier = StringName();
	if (tokenizer->get_token() == OVTokenizer::TK_IDENTIFIER) {
		identifier = tokenizer->get_token_identifier();
		tokenizer->advance();
	}
	// The cursor splits a name into two tokens. With the cursor inside "position" after "pos",
	// completion_cursor becomes "pos", what has been typed so far, while `identifier` is joined
	// again to "position" below, so that the tree holds the whole name.
	if (tokenizer->get_token() == OVTokenizer::TK_CURSOR) {
		completion_cursor = identifier;
		completion_type = p_type;
		completion_class = current_class;
		completion_function = current_function;
		completion_line = tokenizer->get_token_line();
		completion_block = current_block;
		completion_found = true;
		tokenizer->advance();

		if (tokenizer->get_token() == OVTokenizer::TK_IDENTIFIER) {
			identifier = StringName(String(identifier) + String(tokenizer->get_token_identifier()));
			tokenizer->advance();
		}
		return true;
	}
	return false;
}

// Records that the cursor is in argument p_arg, counted from 0, of a call, and steps over the
// current token. The caller sets completion_node to the call afterwards, as this does not know it.
void OVParser::_make_completable_call(int p_arg) {
	completion_cursor = StringName();
	completion_type = COMPLETION_CALL_ARGUMENTS;
	completion_class = current_class;
	completion_function = current_function;
	completion_line = tokenizer->get_token_line();
	completion_argument = p_arg;
	completion_block = current_block;
	completion_found = true;
	tokenizer->advance();
}

// Lets a parse go on after an expression that failed because of the cursor: the rest of the line
// is skipped, the error forgotten, and true returned. Callers then carry on with the next
// statement as if the failed one had ended. Without a cursor since the last recovery it answers
// false and changes nothing, so a real error still stops the parse.
bool OVParser::_recover_from_completion() {
	if (!completion_found) {
		return false;
	}
	while (tokenizer->get_token() != OVTokenizer::TK_NEWLINE && tokenizer->get_token() != OVTokenizer::TK_EOF && tokenizer->get_token() != OVTokenizer::TK_ERROR) {
		tokenizer->advance();
	}
	// Lowered so that one cursor excuses one failure. A later error in the same source finds the
	// flag down and is reported; the completion type and place that were recorded stay.
	completion_found = false;
	error_set = false;
	// The tokenizer cannot be read past its own error token, so error_set is raised again to stop
	// the loops; _parse() then puts in the tokenizer's message.
	if (tokenizer->get_token() == OVTokenizer::TK_ERROR) {
		error_set = true;
	}
	return true;
}

/* ---------------------------------------------------------------------- */
/* Expressions                                                             */
/* ---------------------------------------------------------------------- */

bool OVParser::_parse_arguments(Node *p_parent, Vector<Node *> &p_args, bool p_static) {
	// Starts on the token after '(' and, on success, ends on the token after ')'. The arguments
	// are appended to p_args, behind what the caller has put there already (the function's name,
	// its object). The expressions are not folded here: that happens when the whole expression is
	// reduced.
	if (tokenizer->get_token() == OVTokenizer::TK_PAREN_CLOSE) {
		tokenizer->advance();
		return true;
	}
	int argidx = 0;
	while (true) {
		// The cursor is consumed and the argument is then read as usual. When nothing follows the
		// cursor, as in `f(a, |)`, the expression below fails, and a statement that calls
		// _recover_from_completion() drops that error.
		if (tokenizer->get_token() == OVTokenizer::TK_CURSOR) {
			_make_completable_call(argidx);
			completion_node = p_parent;
		} else if (tokenizer->get_token() == OVTokenizer::TK_CONSTANT && tokenizer->get_token_constant().get_type() == Variant::STRING && tokenizer->get_token(1) == OVTokenizer::TK_CURSOR) {
			// Completion inside a string argument.
			String arg = tokenizer->get_token_constant();
			// The hook steps over the string constant and the advance() below over the cursor. The
			// false that follows comes with no error set: it ends the expression, and the
			// statement recovers because completion_found is up. The text read so far goes into
			// completion_cursor.
			_make_completable_call(argidx);
			completion_cursor = StringName(arg);
			completion_node = p_parent;
			tokenizer->advance();
			return false;
		}

		Node *arg = _parse_expression(p_parent, p_static);
		if (!arg) {
			return false;
		}
		p_args.push_back(arg);

		if (tokenizer->get_token() == OVTokenizer::TK_PAREN_CLOSE) {
			tokenizer->advance();
			break;
		}
		if (tokenizer->get_token() != OVTokenizer::TK_COMMA) {
			_set_error("Expected ',' or ')'");
			return false;
		}
		// Looks past the comma before stepping over it, so `f(a,)` is refused with a message of
		// its own. Lists and dictionaries, unlike calls, do take a comma before their closing
		// bracket.
		if (tokenizer->get_token(1) == OVTokenizer::TK_PAREN_CLOSE) {
			_set_error("Expression expected");
			return false;
		}
		argidx++;
		tokenizer->advance();
	}
	return true;
}

namespace {

// One row of the table below. _parse_expression_body() searches the table after an operand, and a
// token without a row ends the expression. '-' has a row as OP_SUB; where an operand is due the
// same token is read as OP_NEG before the table is used.
struct TokenOperator {
	OVTokenizer::Token token;
	OVParser::OperatorNode::Operator op;
};

// Binary operators: the token that writes each.
const TokenOperator binary_tokens[] = {
	{ OVTokenizer::TK_IN, OVParser::OperatorNode::OP_IN },
	{ OVTokenizer::TK_EQ, OVParser::OperatorNode::OP_EQUAL },
	{ OVTokenizer::TK_NOT_EQ, OVParser::OperatorNode::OP_NOT_EQUAL },
	{ OVTokenizer::TK_LESS, OVParser::OperatorNode::OP_LESS },
	{ OVTokenizer::TK_LESS_EQ, OVParser::OperatorNode::OP_LESS_EQUAL },
	{ OVTokenizer::TK_GREATER, OVParser::OperatorNode::OP_GREATER },
	{ OVTokenizer::TK_GREATER_EQ, OVParser::OperatorNode::OP_GREATER_EQUAL },
	{ OVTokenizer::TK_AND, OVParser::OperatorNode::OP_AND },
	{ OVTokenizer::TK_OR, OVParser::OperatorNode::OP_OR },
	{ OVTokenizer::TK_PLUS, OVParser::OperatorNode::OP_ADD },
	{ OVTokenizer::TK_MINUS, OVParser::OperatorNode::OP_SUB },
	{ OVTokenizer::TK_STAR, OVParser::OperatorNode::OP_MUL },
	{ OVTokenizer::TK_SLASH, OVParser::OperatorNode::OP_DIV },
	{ OVTokenizer::TK_PERCENT, OVParser::OperatorNode::OP_MOD },
	{ OVTokenizer::TK_SHIFT_LEFT, OVParser::OperatorNode::OP_SHIFT_LEFT },
	{ OVTokenizer::TK_SHIFT_RIGHT, OVParser::OperatorNode::OP_SHIFT_RIGHT },
	{ OVTokenizer::TK_AMP, OVParser::OperatorNode::OP_BIT_AND },
	{ OVTokenizer::TK_PIPE, OVParser::OperatorNode::OP_BIT_OR },
	{ OVTokenizer::TK_CARET, OVParser::OperatorNode::OP_BIT_XOR },
	{ OVTokenizer::TK_EXTENDS, OVParser::OperatorNode::OP_EXTENDS },
	{ OVTokenizer::TK_ASSIGN, OVParser::OperatorNode::OP_ASSIGN },
	{ OVTokenizer::TK_ASSIGN_PLUS, OVParser::OperatorNode::OP_ASSIGN_ADD },
	{ OVTokenizer::TK_ASSIGN_MINUS, OVParser::OperatorNode::OP_ASSIGN_SUB },
	{ OVTokenizer::TK_ASSIGN_STAR, OVParser::OperatorNode::OP_ASSIGN_MUL },
	{ OVTokenizer::TK_ASSIGN_SLASH, OVParser::OperatorNode::OP_ASSIGN_DIV },
	{ OVTokenizer::TK_ASSIGN_PERCENT, OVParser::OperatorNode::OP_ASSIGN_MOD },
	{ OVTokenizer::TK_ASSIGN_SHIFT_LEFT, OVParser::OperatorNode::OP_ASSIGN_SHIFT_LEFT },
	{ OVTokenizer::TK_ASSIGN_SHIFT_RIGHT, OVParser::OperatorNode::OP_ASSIGN_SHIFT_RIGHT },
	{ OVTokenizer::TK_ASSIGN_AMP, OVParser::OperatorNode::OP_ASSIGN_BIT_AND },
	{ OVTokenizer::TK_ASSIGN_PIPE, OVParser::OperatorNode::OP_ASSIGN_BIT_OR },
	{ OVTokenizer::TK_ASSIGN_CARET, OVParser::OperatorNode::OP_ASSIGN_BIT_XOR },
};

// Relies on the order of the Operator enum: OP_ASSIGN first and OP_ASSIGN_BIT_XOR last. An
// operator added between the two counts as an assignment here, and one added outside them does
// not.
bool is_assign_op(OVParser::OperatorNode::Operator p_op) {
	return p_op >= OVParser::OperatorNode::OP_ASSIGN && p_op <= OVParser::OperatorNode::OP_ASSIGN_BIT_XOR;
}

// These take one operand, the one after them. The build step uses this to decide whether to take
// one node or two off the operand stack, so a new prefix operator has to be named here as well as
// in operator_level().
bool is_prefix_op(OVParser::OperatorNode::Operator p_op) {
	return p_op == OVParser::OperatorNode::OP_NEG || p_op == OVParser::OperatorNode::OP_NOT || p_op == OVParser::OperatorNode::OP_BIT_INVERT;
}

// The level of an operator in an expression: lower binds tighter; -2 for a
// kind that never enters the operator list.
int operator_level(OVParser::OperatorNode::Operator p_op) {
	// Just the order of the numbers matters, so the gap at 9 is harmless. Examples: `-a * b` is
	// (-a) * b, as 1 is below 2, while `not a == b` is not (a == b), as 11 is above 8. Operators
	// on one level group from the left. Calls, subscripts and member accesses have no level,
	// because they are built as part of their operand.
	typedef OVParser::OperatorNode O;
	switch (p_op) {
		case O::OP_EXTENDS:
			return -1;
		case O::OP_BIT_INVERT:
			return 0;
		case O::OP_NEG:
			return 1;
		case O::OP_MUL:
		case O::OP_DIV:
		case O::OP_MOD:
			return 2;
		case O::OP_ADD:
		case O::OP_SUB:
			return 3;
		case O::OP_SHIFT_LEFT:
		case O::OP_SHIFT_RIGHT:
			return 4;
		case O::OP_BIT_AND:
			return 5;
		case O::OP_BIT_XOR:
			return 6;
		case O::OP_BIT_OR:
			return 7;
		case O::OP_LESS:
		case O::OP_GREATER:
		case O::OP_EQUAL:
		case O::OP_NOT_EQUAL:
		case O::OP_LESS_EQUAL:
		case O::OP_GREATER_EQUAL:
			return 8;
		case O::OP_IN:
			return 10;
		case O::OP_NOT:
			return 11;
		case O::OP_AND:
			return 12;
		case O::OP_OR:
			return 13;
		case O::OP_ASSIGN:
		case O::OP_ASSIGN_ADD:
		case O::OP_ASSIGN_SUB:
		case O::OP_ASSIGN_MUL:
		case O::OP_ASSIGN_DIV:
		case O::OP_ASSIGN_MOD:
		case O::OP_ASSIGN_SHIFT_LEFT:
		case O::OP_ASSIGN_SHIFT_RIGHT:
		case O::OP_ASSIGN_BIT_AND:
		case O::OP_ASSIGN_BIT_OR:
		case O::OP_ASSIGN_BIT_XOR:
			return 14;
		default:
			return -2;
	}
}

} // namespace

// Tests two runs of the Operator enum, so it depends on the order there: an operator added inside
// a run is treated as binary by _reduce_expression(), which walks down its first operand.
bool OVParser::is_binary_operator(OperatorNode::Operator p_op) {
	return (p_op >= OperatorNode::OP_IN && p_op <= OperatorNode::OP_SHIFT_RIGHT) || (p_op >= OperatorNode::OP_BIT_AND && p_op <= OperatorNode::OP_BIT_XOR);
}

// The two enums use different names and need not agree in value, so the operators are matched one
// by one. Kinds without a counterpart, such as calls, subscripts, assignments and yield, give
// false and leave r_op unset: test the answer before using it.
bool OVParser::get_variant_operator(OperatorNode::Operator p_op, Variant::Operator &r_op) {
	switch (p_op) {
		case OperatorNode::OP_NEG:
			r_op = Variant::OP_NEGATE;
			break;
		case OperatorNode::OP_NOT:
			r_op = Variant::OP_NOT;
			break;
		case OperatorNode::OP_BIT_INVERT:
			r_op = Variant::OP_BIT_NEGATE;
			break;
		case OperatorNode::OP_IN:
			r_op = Variant::OP_IN;
			break;
		case OperatorNode::OP_EQUAL:
			r_op = Variant::OP_EQUAL;
			break;
		case OperatorNode::OP_NOT_EQUAL:
			r_op = Variant::OP_NOT_EQUAL;
			break;
		case OperatorNode::OP_LESS:
			r_op = Variant::OP_LESS;
			break;
		case OperatorNode::OP_LESS_EQUAL:
			r_op = Variant::OP_LESS_EQUAL;
			break;
		case OperatorNode::OP_GREATER:
			r_op = Variant::OP_GREATER;
			break;
		case OperatorNode::OP_GREATER_EQUAL:
			r_op = Variant::OP_GREATER_EQUAL;
			break;
		case OperatorNode::OP_AND:
			r_op = Variant::OP_AND;
			break;
		case OperatorNode::OP_OR:
			r_op = Variant::OP_OR;
			break;
		case OperatorNode::OP_ADD:
			r_op = Variant::OP_ADD;
			break;
		case OperatorNode::OP_SUB:
			r_op = Variant::OP_SUBTRACT;
			break;
		case OperatorNode::OP_MUL:
			r_op = Variant::OP_MULTIPLY;
			break;
		case OperatorNode::OP_DIV:
			r_op = Variant::OP_DIVIDE;
			break;
		case OperatorNode::OP_MOD:
			r_op = Variant::OP_MODULO;
			break;
		case OperatorNode::OP_SHIFT_LEFT:
			r_op = Variant::OP_SHIFT_LEFT;
			break;
		case OperatorNode::OP_SHIFT_RIGHT:
			r_op = Variant::OP_SHIFT_RIGHT;
			break;
		case OperatorNode::OP_BIT_AND:
			r_op = Variant::OP_BIT_AND;
			break;
		case OperatorNode::OP_BIT_OR:
			r_op = Variant::OP_BIT_OR;
			break;
		case OperatorNode::OP_BIT_XOR:
			r_op = Variant::OP_BIT_XOR;
			break;
		default:
			return false;
	}
	return true;
}

// Adds one level of depth round the real work. nesting is lowered whether or not the body
// succeeded, so a failed expression does not leave this level counted.
OVParser::Node *OVParser::_parse_expression(Node *p_parent, bool p_static, bool p_allow_assign) {
	if (!_enter_nesting()) {
		return nullptr;
	}
	Node *n = _parse_expression_body(p_parent, p_static, p_allow_assign);
	nesting--;
	return n;
}

// Reads operand, operator, operand ... into a flat list until a token that is no operator, then
// builds the tree from that list: `-a + b` is first [NEG, a, ADD, b]. The token that ended the
// expression is left for the caller. p_static refuses `self`, and p_allow_assign lets one
// assignment operator through. The tree is not folded yet; _parse_and_reduce_expression() does
// that.
OVParser::Node *OVParser::_parse_expression_body(Node *p_parent, bool p_static, bool p_allow_assign) {
	Vector<Expression> expression;
	// Prefix and postfix forms of the current operand: each nests the tree
	// one level deeper.
	int chain = 0;

	while (true) {
		/* Operand */

		Node *expr = nullptr;

		// Inside parentheses a line break means nothing, so an operand may stand on the next line.
		// Outside them the newline token is no operand and would end in the "misplaced" error.
		// `parenthesis` belongs to the parser, so expressions nested inside the parentheses skip
		// line breaks too.
		if (parenthesis > 0) {
			while (tokenizer->get_token() == OVTokenizer::TK_NEWLINE) {
				tokenizer->advance();
			}
		}

		OVTokenizer::Token tk = tokenizer->get_token();
		if (tk == OVTokenizer::TK_PAREN_OPEN) {
			tokenizer->advance();
			parenthesis++;
			Node *subexpr = _parse_expression(p_parent, p_static);
			// Lowered before the result is tested. If a failed inner expression left it raised, a
			// parse that recovers from completion would go on skipping line breaks in later
			// statements and run them together.
			parenthesis--;
			if (!subexpr) {
				return nullptr;
			}
			if (tokenizer->get_token() != OVTokenizer::TK_PAREN_CLOSE) {
				_set_error("Expected ')' in expression");
				return nullptr;
			}
			tokenizer->advance();
			expr = subexpr;
		} else if (tk == OVTokenizer::TK_CURSOR) {
			// A cursor where an operand should begin, with no name before it, is stepped over and
			// nothing is recorded; the operand is then looked for again.
			tokenizer->advance();
			continue;
		} else if (tk == OVTokenizer::TK_CONSTANT) {
			ConstantNode *constant = alloc_node<ConstantNode>();
			constant->value = tokenizer->get_token_constant();
			if (constant->value.get_type() == Variant::STRING && !constant->value._string_unchecked().empty()) {
				// A text literal takes its name's lasting text (see
				// StringName::lasting_text), as the compiler's constants
				// do, so that the lists and dictionaries folded from
				// literals hold it too.
				const String text = StringName(constant->value._string_unchecked()).lasting_text();
				// The kept text replaces the literal just when the two are equal, so the constant
				// reads the same in either case.
				if (text == constant->value._string_unchecked()) {
					constant->value = text;
				}
			}
			tokenizer->advance();
			expr = constant;
		} else if (tk == OVTokenizer::TK_PRELOAD) {
			tokenizer->advance();
			if (tokenizer->get_token() != OVTokenizer::TK_PAREN_OPEN) {
				_set_error("Expected '(' after 'preload'");
				return nullptr;
			}
			tokenizer->advance();
			if (tokenizer->get_token() != OVTokenizer::TK_CONSTANT || tokenizer->get_token_constant().get_type() != Variant::STRING) {
				_set_error("Expected string constant as 'preload' argument.");
				return nullptr;
			}

			String path = tokenizer->get_token_constant();
			if (!path.is_abs_path() && base_path != "") {
				path = base_path + "/" + path;
			}
			path = path.replace("///", "//").simplify_path();
			// Compared after joining and simplifying, so that a path written relative to the
			// script's own folder is recognised as well as a full one.
			if (path == self_path) {
				_set_error("Can't preload itself (use 'get_script()').");
				return nullptr;
			}

			Ref<Resource> res;
			// Three ways to meet the path: a completion parse asks the cache, if there is one, a
			// normal parse loads the resource now, during parsing, and a validating parse just
			// asks whether the file exists.
			if (!validating) {
				if (for_completion && ScriptCodeCompletionCache::get_singleton()) {
					res = ScriptCodeCompletionCache::get_singleton()->get_cached_resource(path);
				} else {
					res = ResourceLoader::load(path);
				}
				if (!res.is_valid()) {
					_set_error("Can't preload resource at path: " + path);
					return nullptr;
				}
			} else {
				if (!FileAccess::exists(path)) {
					_set_error("Can't preload resource at path: " + path);
					return nullptr;
				}
			}

			tokenizer->advance();
			if (tokenizer->get_token() != OVTokenizer::TK_PAREN_CLOSE) {
				_set_error("Expected ')' after 'preload' path");
				return nullptr;
			}

			ConstantNode *constant = alloc_node<ConstantNode>();
			// When validating, `res` was not loaded and the value is a null object. The node is
			// still a ConstantNode, so `const A = preload("a.ov")` passes the constant test in
			// _parse_class() in that mode too.
			constant->value = res.is_valid() ? Variant(res) : Variant((Object *)nullptr);
			tokenizer->advance();
			expr = constant;
		} else if (tk == OVTokenizer::TK_YIELD) {
			tokenizer->advance();
			if (tokenizer->get_token() != OVTokenizer::TK_PAREN_OPEN) {
				_set_error("Expected '(' after 'yield'");
				return nullptr;
			}
			tokenizer->advance();

			OperatorNode *yield = alloc_node<OperatorNode>();
			yield->op = OperatorNode::OP_YIELD;

			// Either no argument at all or exactly two, the object and the signal: `yield(a)`
			// fails on the missing comma, `yield(a, "b", c)` on the missing ')'. Both are folded
			// on their own here, and the yield node itself is left as it is by _reduce_operator().
			if (tokenizer->get_token() == OVTokenizer::TK_PAREN_CLOSE) {
				tokenizer->advance();
			} else {
				Node *object = _parse_and_reduce_expression(p_parent, p_static);
				if (!object) {
					return nullptr;
				}
				yield->arguments.push_back(object);

				if (tokenizer->get_token() != OVTokenizer::TK_COMMA) {
					_set_error("Expected ',' after first argument of 'yield'");
					return nullptr;
				}
				tokenizer->advance();

				Node *signal = _parse_and_reduce_expression(p_parent, p_static);
				if (!signal) {
					return nullptr;
				}
				yield->arguments.push_back(signal);

				if (tokenizer->get_token() != OVTokenizer::TK_PAREN_CLOSE) {
					_set_error("Expected ')' after second argument of 'yield'");
					return nullptr;
				}
				tokenizer->advance();
			}
			expr = yield;
		} else if (tk == OVTokenizer::TK_SELF) {
			if (p_static) {
				_set_error("'self'' not allowed in static function or constant expression");
				return nullptr;
			}
			expr = alloc_node<SelfNode>();
			tokenizer->advance();
		} else if (tk == OVTokenizer::TK_BUILT_IN_TYPE && tokenizer->get_token(1) == OVTokenizer::TK_PERIOD) {
			// `Type.NAME` is looked up at once and becomes a plain ConstantNode with the number,
			// so it can be folded further and used in a `const`. This test comes before the call
			// form, which looks for '(' in the same place.
			Variant::Type bi_type = tokenizer->get_token_type();
			tokenizer->advance(2);

			StringName identifier;
			if (_get_completable_identifier(COMPLETION_BUILT_IN_TYPE_CONSTANT, identifier)) {
				// The hook knows the name but not the type it was asked of, so the type is added
				// here. With the cursor right after the '.', the name is empty: the error below is
				// set, and a statement that recovers from completion drops it again.
				completion_built_in_constant = bi_type;
			}
			if (identifier == StringName()) {
				_set_error("Built-in type constant expected after '.'");
				return nullptr;
			}
			if (!Variant::has_numeric_constant(bi_type, identifier)) {
				_set_error("Static constant  '" + String(identifier) + "' not present in built-in type " + Variant::get_type_name(bi_type) + ".");
				return nullptr;
			}

			ConstantNode *cn = alloc_node<ConstantNode>();
			cn->value = Variant::get_numeric_constant_value(bi_type, identifier);
			expr = cn;
		} else if (tokenizer->get_token(1) == OVTokenizer::TK_PAREN_OPEN && (tk == OVTokenizer::TK_BUILT_IN_TYPE || tk == OVTokenizer::TK_IDENTIFIER || tk == OVTokenizer::TK_BUILT_IN_FUNC)) {
			// A call without a base: a constructor, a built-in or a function
			// of the script's own object.
			OperatorNode *op = alloc_node<OperatorNode>();

			// The first argument tells the kinds of call apart: [type, args...] for a constructor,
			// [built-in, args...] for a built-in function, [object, name, args...] for a method.
			// _reduce_operator() relies on this order when it decides which calls can be folded.
			if (tk == OVTokenizer::TK_BUILT_IN_TYPE) {
				op->op = OperatorNode::OP_CALL;
				TypeNode *tn = alloc_node<TypeNode>();
				tn->vtype = tokenizer->get_token_type();
				op->arguments.push_back(tn);
				tokenizer->advance(2);
			} else if (tk == OVTokenizer::TK_BUILT_IN_FUNC) {
				op->op = OperatorNode::OP_CALL;
				BuiltInFunctionNode *bn = alloc_node<BuiltInFunctionNode>();
				bn->function = tokenizer->get_token_built_in_func();
				op->arguments.push_back(bn);
				tokenizer->advance(2);
			} else {
				// `f(x)` becomes the arguments [self, f, x], the same shape that `self.f(x)`
				// gives.
				SelfNode *self = alloc_node<SelfNode>();
				op->op = OperatorNode::OP_CALL;
				op->arguments.push_back(self);

				StringName identifier;
				_get_completable_identifier(COMPLETION_FUNCTION, identifier);
				IdentifierNode *id = alloc_node<IdentifierNode>();
				id->name = identifier;
				op->arguments.push_back(id);
				// The name has been consumed by the hook above, so one step takes the '('; the two
				// other branches step over name and '(' together.
				tokenizer->advance(1);
			}

			// Taken before _parse_arguments() so that `f(|)` goes on as a call without arguments:
			// the next token is then ')', which that method accepts at once. If the cursor were
			// left to its loop, an operand would be expected after it.
			if (tokenizer->get_token() == OVTokenizer::TK_CURSOR) {
				_make_completable_call(0);
				completion_node = op;
			}
			if (!_enter_nesting()) {
				return nullptr;
			}
			bool ok = _parse_arguments(op, op->arguments, p_static);
			nesting--;
			if (!ok) {
				return nullptr;
			}
			expr = op;
		} else if (tk == OVTokenizer::TK_IDENTIFIER) {
			StringName identifier;
			_get_completable_identifier(COMPLETION_IDENTIFIER, identifier);

			// A constant of the script's own class declared before stands
			// for its value node itself.
			bool found_constant = false;
			// `head` is the main class, also while an inner class is being parsed, so an inner
			// class's own constants stay identifiers here. With `const A = 2` above it, `A * 3` is
			// read as 2 * 3 and can be folded to 6. The one value node then hangs in several
			// places of the tree, so no one may change it in place.
			ClassNode *cln = static_cast<ClassNode *>(head);
			for (int i = 0; cln && i < cln->constant_expressions.size(); i++) {
				if (cln->constant_expressions[i].identifier == identifier) {
					expr = cln->constant_expressions[i].expression;
					found_constant = true;
					break;
				}
			}
			if (!found_constant) {
				IdentifierNode *id = alloc_node<IdentifierNode>();
				id->name = identifier;
				expr = id;
			}
		} else if (tk == OVTokenizer::TK_MINUS || tk == OVTokenizer::TK_NOT || tk == OVTokenizer::TK_TILDE) {
			Expression e;
			e.is_op = true;
			switch (tk) {
				case OVTokenizer::TK_MINUS:
					e.op = OperatorNode::OP_NEG;
					break;
				case OVTokenizer::TK_NOT:
					e.op = OperatorNode::OP_NOT;
					break;
				default:
					e.op = OperatorNode::OP_BIT_INVERT;
					break;
			}
			tokenizer->advance();

			// `-not a` and `~not a` are refused. 'not' binds looser than the other two, but the
			// build step below would have to apply it first, as the operator nearest to the
			// operand.
			if (e.op != OperatorNode::OP_NOT && tokenizer->get_token() == OVTokenizer::TK_NOT) {
				_set_error("Misplaced 'not'.");
				return nullptr;
			}
			// Prefix operators loop here instead of recursing, yet each makes the tree one level
			// deeper, and later passes do recurse over it. `chain` counts them with the postfix
			// forms of the same operand. Past the limit _enter_nesting(chain) is called for its
			// error message: it is sure to refuse.
			chain++;
			if (nesting + chain > MAX_NESTING) {
				_enter_nesting(chain);
				return nullptr;
			}
			expression.push_back(e);
			continue;
		} else if (tk == OVTokenizer::TK_BRACKET_OPEN) {
			if (!_enter_nesting()) {
				return nullptr;
			}
			tokenizer->advance();
			ArrayNode *arr = alloc_node<ArrayNode>();
			bool expecting_comma = false;

			// Line breaks are skipped between the parts of a list. One flag checks the commas:
			// `[1, 2,]` is accepted, since ']' may follow a comma, while `[,]`, `[1,,2]` and `[1
			// 2]` are refused. The end of the source is tested in the loop because no expression
			// would take it.
			while (true) {
				if (tokenizer->get_token() == OVTokenizer::TK_EOF) {
					_set_error("Unterminated array");
					return nullptr;
				} else if (tokenizer->get_token() == OVTokenizer::TK_BRACKET_CLOSE) {
					tokenizer->advance();
					break;
				} else if (tokenizer->get_token() == OVTokenizer::TK_NEWLINE) {
					tokenizer->advance();
				} else if (tokenizer->get_token() == OVTokenizer::TK_COMMA) {
					if (!expecting_comma) {
						_set_error("expression or ']' expected");
						return nullptr;
					}
					expecting_comma = false;
					tokenizer->advance();
				} else {
					if (expecting_comma) {
						_set_error("',' or ']' expected");
						return nullptr;
					}
					Node *n = _parse_expression(arr, p_static);
					if (!n) {
						return nullptr;
					}
					arr->elements.push_back(n);
					expecting_comma = true;
				}
			}
			nesting--;
			expr = arr;
		} else if (tk == OVTokenizer::TK_CURLY_OPEN) {
			if (!_enter_nesting()) {
				return nullptr;
			}
			tokenizer->advance();
			DictionaryNode *dict = alloc_node<DictionaryNode>();

			enum DictExpect {
				DICT_EXPECT_KEY,
				DICT_EXPECT_COLON,
				DICT_EXPECT_VALUE,
				DICT_EXPECT_COMMA
			};

			Node *key = nullptr;
			// Goes round key, colon, value, comma. '}' is accepted where a key or a comma is due,
			// so `{}` and a comma after the last pair are fine, while `{a}` and `{a:}` are refused
			// with the part that is missing.
			DictExpect expecting = DICT_EXPECT_KEY;

			while (true) {
				OVTokenizer::Token dt = tokenizer->get_token();
				if (dt == OVTokenizer::TK_EOF) {
					_set_error("Unterminated dictionary");
					return nullptr;
				} else if (dt == OVTokenizer::TK_CURLY_CLOSE) {
					if (expecting == DICT_EXPECT_COLON) {
						_set_error("':' expected");
						return nullptr;
					}
					if (expecting == DICT_EXPECT_VALUE) {
						_set_error("value expected");
						return nullptr;
					}
					tokenizer->advance();
					break;
				} else if (dt == OVTokenizer::TK_NEWLINE) {
					tokenizer->advance();
				} else if (dt == OVTokenizer::TK_COMMA) {
					if (expecting == DICT_EXPECT_KEY) {
						_set_error("key or '}' expected");
						return nullptr;
					}
					if (expecting == DICT_EXPECT_VALUE) {
						_set_error("value expected");
						return nullptr;
					}
					if (expecting == DICT_EXPECT_COLON) {
						_set_error("':' expected");
						return nullptr;
					}
					expecting = DICT_EXPECT_KEY;
					tokenizer->advance();
				} else if (dt == OVTokenizer::TK_COLON) {
					if (expecting == DICT_EXPECT_KEY) {
						_set_error("key or '}' expected");
						return nullptr;
					}
					if (expecting == DICT_EXPECT_VALUE) {
						_set_error("value expected");
						return nullptr;
					}
					if (expecting == DICT_EXPECT_COMMA) {
						_set_error("',' or '}' expected");
						return nullptr;
					}
					expecting = DICT_EXPECT_VALUE;
					tokenizer->advance();
				} else {
					if (expecting == DICT_EXPECT_COMMA) {
						_set_error("',' or '}' expected");
						return nullptr;
					}
					if (expecting == DICT_EXPECT_COLON) {
						_set_error("':' expected");
						return nullptr;
					}

					// `{name = 1}` skips the colon state. The test for a value below is a second
					// `if`, not an `else`, so that in this form the value is read in the same
					// pass; after an ordinary key the loop goes round for the ':' first.
					if (expecting == DICT_EXPECT_KEY) {
						if (dt == OVTokenizer::TK_IDENTIFIER && tokenizer->get_token(1) == OVTokenizer::TK_ASSIGN) {
							// name = value: the key is the name's text.
							ConstantNode *cn = alloc_node<ConstantNode>();
							cn->value = String(tokenizer->get_token_identifier());
							key = cn;
							tokenizer->advance(2);
							expecting = DICT_EXPECT_VALUE;
						} else {
							key = _parse_expression(dict, p_static);
							if (!key) {
								return nullptr;
							}
							expecting = DICT_EXPECT_COLON;
						}
					}

					if (expecting == DICT_EXPECT_VALUE) {
						Node *value = _parse_expression(dict, p_static);
						if (!value) {
							return nullptr;
						}
						expecting = DICT_EXPECT_COMMA;

						DictionaryNode::Pair pair;
						pair.key = key;
						pair.value = value;
						dict->elements.push_back(pair);
						key = nullptr;
					}
				}
			}
			nesting--;
			expr = dict;
		} else if (tk == OVTokenizer::TK_PERIOD && (tokenizer->get_token(1) == OVTokenizer::TK_IDENTIFIER || tokenizer->get_token(1) == OVTokenizer::TK_CURSOR) && tokenizer->get_token(2) == OVTokenizer::TK_PAREN_OPEN) {
			// A call of the base class's function of that name.
			tokenizer->advance(1);

			// `.f(x)` becomes the arguments [f, x], with no object in front, unlike OP_CALL.
			// _parse_function() builds the same shape for the call of the parent's constructor.
			OperatorNode *op = alloc_node<OperatorNode>();
			op->op = OperatorNode::OP_PARENT_CALL;

			IdentifierNode *id = alloc_node<IdentifierNode>();
			StringName identifier;
			_get_completable_identifier(COMPLETION_PARENT_FUNCTION, identifier);
			id->name = identifier;
			op->arguments.push_back(id);

			tokenizer->advance();
			if (!_enter_nesting()) {
				return nullptr;
			}
			bool ok = _parse_arguments(op, op->arguments, p_static);
			nesting--;
			if (!ok) {
				return nullptr;
			}
			expr = op;
		} else {
			print_line("found bug?");
			_set_error("Error parsing expression, misplaced: " + String(OVTokenizer::get_token_name(tk)));
			return nullptr;
		}

		/* Postfix forms */

		while (true) {
			// Each form wraps what has been read so far as the first argument of a new node, so
			// `a.b[c]` becomes an index whose first argument is the member access `a.b`. Postfix
			// forms bind tighter than the operators because they are finished before the operand
			// enters the list.
			if (tokenizer->get_token() == OVTokenizer::TK_PERIOD) {
				OVTokenizer::Token nt = tokenizer->get_token(1);
				// A built-in function's name is allowed after the '.', because there it is simply
				// a member's name: `a.min` or `a.print()`. The branches below turn such a token
				// back into its text.
				if (nt != OVTokenizer::TK_IDENTIFIER && nt != OVTokenizer::TK_CURSOR && nt != OVTokenizer::TK_BUILT_IN_FUNC) {
					_set_error("Expected identifier as member");
					return nullptr;
				}
				chain++;
				if (nesting + chain > MAX_NESTING) {
					_enter_nesting(chain);
					return nullptr;
				}

				if (tokenizer->get_token(2) == OVTokenizer::TK_PAREN_OPEN) {
					OperatorNode *op = alloc_node<OperatorNode>();
					op->op = OperatorNode::OP_CALL;
					tokenizer->advance();

					IdentifierNode *id = alloc_node<IdentifierNode>();
					if (tokenizer->get_token() == OVTokenizer::TK_BUILT_IN_FUNC) {
						id->name = OVFunctions::get_func_name(tokenizer->get_token_built_in_func());
						tokenizer->advance();
					} else {
						StringName identifier;
						if (_get_completable_identifier(COMPLETION_METHOD, identifier)) {
							completion_node = op;
						}
						id->name = identifier;
					}

					op->arguments.push_back(expr);
					op->arguments.push_back(id);

					tokenizer->advance(1);
					if (tokenizer->get_token() == OVTokenizer::TK_CURSOR) {
						_make_completable_call(0);
						completion_node = op;
					}
					if (!_enter_nesting()) {
						return nullptr;
					}
					bool ok = _parse_arguments(op, op->arguments, p_static);
					nesting--;
					if (!ok) {
						return nullptr;
					}
					expr = op;
				} else {
					OperatorNode *op = alloc_node<OperatorNode>();
					op->op = OperatorNode::OP_INDEX_NAMED;
					tokenizer->advance();

					IdentifierNode *id = alloc_node<IdentifierNode>();
					if (tokenizer->get_token() == OVTokenizer::TK_BUILT_IN_FUNC) {
						id->name = OVFunctions::get_func_name(tokenizer->get_token_built_in_func());
						tokenizer->advance();
					} else {
						StringName identifier;
						if (_get_completable_identifier(COMPLETION_INDEX, identifier)) {
							// With the cursor right after the '.', there is no name yet. The
							// placeholder gives the access a name that is not empty, so that the
							// rest of the statement can be parsed and the object before the '.' is
							// found through completion_node.
							if (identifier == StringName()) {
								identifier = "@temp";
							}
							completion_node = op;
						}
						id->name = identifier;
					}

					op->arguments.push_back(expr);
					op->arguments.push_back(id);
					expr = op;
				}
			} else if (tokenizer->get_token() == OVTokenizer::TK_BRACKET_OPEN) {
				chain++;
				if (nesting + chain > MAX_NESTING) {
					_enter_nesting(chain);
					return nullptr;
				}
				OperatorNode *op = alloc_node<OperatorNode>();
				op->op = OperatorNode::OP_INDEX;
				tokenizer->advance(1);

				Node *subexpr = _parse_expression(op, p_static);
				if (!subexpr) {
					return nullptr;
				}
				if (tokenizer->get_token() != OVTokenizer::TK_BRACKET_CLOSE) {
					_set_error("Expected ']'");
					return nullptr;
				}
				// Pushed after the subscript was read, in the order [base, index] on which
				// _reduce_operator() relies.
				op->arguments.push_back(expr);
				op->arguments.push_back(subexpr);
				tokenizer->advance(1);
				expr = op;
			} else {
				break;
			}
		}

		// Skipped after the operand as well, so that inside parentheses an operator, or the
		// closing ')', may begin the next line.
		if (parenthesis > 0) {
			while (tokenizer->get_token() == OVTokenizer::TK_NEWLINE) {
				tokenizer->advance();
			}
		}

		Expression e;
		e.is_op = false;
		e.node = expr;
		expression.push_back(e);
		// The count starts again for the next operand: a long `a.b + c.d + ...` is not deep
		// through its postfix forms.
		chain = 0;

		/* Operator */

		OVTokenizer::Token ot = tokenizer->get_token();
		bool found = false;
		Expression op;
		op.is_op = true;
		for (const TokenOperator &to : binary_tokens) {
			if (to.token == ot) {
				op.op = to.op;
				found = true;
				break;
			}
		}
		// No operator follows, so the expression ends here and the token (')', ',', ':', a line
		// break ...) stays current for the caller to judge.
		if (!found) {
			break;
		}
		if (is_assign_op(op.op)) {
			if (!p_allow_assign) {
				_set_error("Unexpected assign.");
				return nullptr;
			}
			// One assignment in an expression: `a = b = c` is refused at the second '='.
			p_allow_assign = false;
		}
		expression.push_back(op);
		tokenizer->advance();
	}

	/* Reduction by levels */

	// The operator of lowest level binds first, the leftmost among equals;
	// a prefix operator applies to the operand after it (through any
	// prefix operators between). This is the operator-precedence order,
	// built here with an operand stack and an operator stack in one pass,
	// so that a long chain takes linear time.
	//
	// A binary operator directly followed by a prefix operator of the same
	// or a looser level ("a + not b") can never find an operand on its
	// right: that is refused.
	std::vector<Node *> operands;
	std::vector<OperatorNode::Operator> operators;

	// Makes the node of one operator from the top of the operand stack and puts it back there. For
	// a binary operator the top is the right operand and the one below it the left. The nodes are
	// made after the whole expression was read, so their position is that of the token which ended
	// it.
	auto apply = [&](OperatorNode::Operator p_op) -> bool {
		OperatorNode *on = alloc_node<OperatorNode>();
		on->op = p_op;
		if (is_prefix_op(p_op)) {
			if (operands.empty()) {
				_set_error("Unexpected end of expression..");
				return false;
			}
			on->arguments.push_back(operands.back());
			operands.back() = on;
		} else {
			if (operands.size() < 2) {
				_set_error("Parser bug..");
				PRINT_ERROR("Method/Function Failed, returning: __null");
				return false;
			}
			Node *right = operands.back();
			operands.pop_back();
			on->arguments.push_back(operands.back());
			on->arguments.push_back(right);
			operands.back() = on;
		}
		return true;
	};

	for (int i = 0; i < expression.size(); i++) {
		const Expression &e = expression[i];
		if (!e.is_op) {
			operands.push_back(e.node);
			continue;
		}
		int level = operator_level(e.op);
		if (level == -2) {
			_set_error("OVParser bug, invalid operator in expression: " + itos(e.op));
			return nullptr;
		}
		// Pushed without applying what waits on the stack: its operand is still to come, and an
		// operator to its left needs the result. The loop below applies it once a binary operator
		// of the same or a looser level follows, or at the end.
		if (is_prefix_op(e.op)) {
			operators.push_back(e.op);
			continue;
		}
		// By level: `a * -b` passes, as 1 is below 2, and so does `a and not b`, 11 below 12. `a +
		// not b` is refused, as 11 is above 3.
		if (i + 1 < expression.size() && expression[i + 1].is_op && operator_level(expression[i + 1].op) >= level) {
			_set_error("Parser bug..");
			return nullptr;
		}
		// For `a + b * c - d`: '*' (2) does not apply the waiting '+' (3), so both wait. At '-'
		// (3) first '*' and then '+' are applied, giving a + (b * c), and the end gives (a + (b *
		// c)) - d. The `<=` is what makes equal levels group from the left; with `<`, `a - b - c`
		// would become a - (b - c).
		while (!operators.empty() && operator_level(operators.back()) <= level) {
			if (!apply(operators.back())) {
				return nullptr;
			}
			operators.pop_back();
		}
		operators.push_back(e.op);
	}
	while (!operators.empty()) {
		if (!apply(operators.back())) {
			return nullptr;
		}
		operators.pop_back();
	}
	if (operands.size() != 1) {
		_set_error("Yet another parser bug....");
		return nullptr;
	}
	return operands[0];
}

/* ---------------------------------------------------------------------- */
/* Constant folding                                                        */
/* ---------------------------------------------------------------------- */

OVParser::Node *OVParser::_reduce_expression(Node *p_node, bool p_to_const) {
	// Returns the node that stands in p_node's place: a new ConstantNode, or p_node itself with
	// its parts replaced. The caller has to store the answer. A fold that fails sets an error but
	// still returns a node, so error_set must be tested and not just null.
	if (p_node->type != Node::TYPE_OPERATOR) {
		return _reduce_node(p_node, p_to_const);
	}

	// A left-assoc chain of binary operators is a spine down the first
	// operands: walk it in a loop, innermost first.
	std::vector<OperatorNode *> spine;
	Node *n = p_node;
	// Binary operators in a row are not counted in `nesting`, so a chain of thousands is allowed;
	// one call per link would make the native stack as deep as the chain is long.
	while (n->type == Node::TYPE_OPERATOR && is_binary_operator(static_cast<OperatorNode *>(n)->op) && static_cast<OperatorNode *>(n)->arguments.size() == 2) {
		spine.push_back(static_cast<OperatorNode *>(n));
		n = static_cast<OperatorNode *>(n)->arguments[0];
	}
	if (spine.empty()) {
		return _reduce_node(p_node, p_to_const);
	}
	Node *below = _reduce_node(n, p_to_const);
	// For `1 + 2 + x` the spine is [(1 + 2) + x, 1 + 2] and `n` is 1. Going from the back, 1 + 2
	// is folded to 3 and the outer node becomes 3 + x. `x + 1 + 2` keeps both additions, since x +
	// 1 is no constant.
	for (int i = (int)spine.size() - 1; i >= 0; i--) {
		OperatorNode *op = spine[i];
		op->arguments[0] = below;
		op->arguments[1] = _reduce_node(op->arguments[1], p_to_const);
		below = _reduce_operator(op, p_to_const);
	}
	return below;
}

// Reduces the parts of a node first and then, if it can, the node itself. Kinds without parts to
// fold, such as identifiers, constants and self, come back unchanged.
OVParser::Node *OVParser::_reduce_node(Node *p_node, bool p_to_const) {
	switch (p_node->type) {
		case Node::TYPE_DICTIONARY: {
			DictionaryNode *dn = static_cast<DictionaryNode *>(p_node);
			bool all_constants = true;
			for (int i = 0; i < dn->elements.size(); i++) {
				dn->elements[i].key = _reduce_expression(dn->elements[i].key, p_to_const);
				if (dn->elements[i].key->type != Node::TYPE_CONSTANT) {
					all_constants = false;
				}
				dn->elements[i].value = _reduce_expression(dn->elements[i].value, p_to_const);
				if (dn->elements[i].value->type != Node::TYPE_CONSTANT) {
					all_constants = false;
				}
			}
			// Constant parts are not enough: without p_to_const the literal stays a
			// DictionaryNode. The flag is passed for a class constant and for an export without a
			// type, both of which demand a ConstantNode.
			if (all_constants && p_to_const) {
				ConstantNode *cn = alloc_node<ConstantNode>();
				Dictionary dict(false);
				// Pairs are stored in the order they were written, so when a key is repeated the
				// last value stays: `{a = 1, a = 2}` folds to a dictionary with a single entry, 2.
				for (int i = 0; i < dn->elements.size(); i++) {
					ConstantNode *key_c = static_cast<ConstantNode *>(dn->elements[i].key);
					ConstantNode *value_c = static_cast<ConstantNode *>(dn->elements[i].value);
					dict[key_c->value] = value_c->value;
				}
				cn->value = dict;
				return cn;
			}
			return dn;
		}
		case Node::TYPE_ARRAY: {
			ArrayNode *an = static_cast<ArrayNode *>(p_node);
			bool all_constants = true;
			for (int i = 0; i < an->elements.size(); i++) {
				an->elements[i] = _reduce_expression(an->elements[i], p_to_const);
				if (an->elements[i]->type != Node::TYPE_CONSTANT) {
					all_constants = false;
				}
			}
			if (all_constants && p_to_const) {
				ConstantNode *cn = alloc_node<ConstantNode>();
				Array arr(false);
				arr.resize(an->elements.size());
				for (int i = 0; i < an->elements.size(); i++) {
					arr[i] = static_cast<ConstantNode *>(an->elements[i])->value;
				}
				cn->value = arr;
				return cn;
			}
			return an;
		}
		case Node::TYPE_OPERATOR: {
			OperatorNode *op = static_cast<OperatorNode *>(p_node);
			for (int i = 0; i < op->arguments.size(); i++) {
				op->arguments[i] = _reduce_expression(op->arguments[i], p_to_const);
			}
			return _reduce_operator(op, p_to_const);
		}
		default:
			return p_node;
	}
}

// Folds one operator node whose operands are already reduced.
OVParser::Node *OVParser::_reduce_operator(OperatorNode *op, bool p_to_const) {
	// Both findings are needed. Operators fold when the arguments are constants throughout; a call
	// has a type or function node in front, which is no ConstantNode, so for calls the place of
	// the last non-constant argument is what counts.
	bool all_constants = true;
	int last_not_constant = -1;
	for (int i = 0; i < op->arguments.size(); i++) {
		if (op->arguments[i]->type != Node::TYPE_CONSTANT) {
			all_constants = false;
			last_not_constant = i;
		}
	}

	// What these give depends on the running object or on the parent script, so they are left for
	// run time even with constant arguments.
	if (op->op == OperatorNode::OP_PARENT_CALL || op->op == OperatorNode::OP_EXTENDS || op->op == OperatorNode::OP_YIELD) {
		return op;
	}

	if (op->op == OperatorNode::OP_CALL) {
		if (op->arguments.empty()) {
			return op;
		}
		Vector<const Variant *> vptr;
		Variant::CallError ce;
		Variant v;
		bool is_type = op->arguments[0]->type == Node::TYPE_TYPE;
		bool is_builtin = op->arguments[0]->type == Node::TYPE_BUILT_IN_FUNCTION && OVFunctions::is_deterministic(static_cast<BuiltInFunctionNode *>(op->arguments[0])->function);
		// 0 means that just the function node itself is not constant. `max(1, 2)` is [max, 1, 2]
		// and folds to one value; in `max(x, 2)` the last non-constant is at 1 and the call stays.
		// A built-in that is not deterministic must stay too: folding it would freeze one result
		// into the script.
		if ((!is_type && !is_builtin) || last_not_constant != 0) {
			return op;
		}
		vptr.resize(op->arguments.size() - 1);
		for (int i = 1; i < op->arguments.size(); i++) {
			vptr[i - 1] = &static_cast<ConstantNode *>(op->arguments[i])->value;
		}
		// A call without arguments folds as well, for instance a constructor's default value. The
		// list is then empty and has no first element to point to, so null is passed with a count
		// of 0.
		const Variant **ptrs = vptr.size() ? (const Variant **)&vptr[0] : nullptr;

		String errwhere;
		if (is_type) {
			TypeNode *tn = static_cast<TypeNode *>(op->arguments[0]);
			v = Variant::construct(tn->vtype, ptrs, vptr.size(), ce);
			errwhere = "'" + Variant::get_type_name(tn->vtype) + "'' constructor";
		} else {
			OVFunctions::Function func = static_cast<BuiltInFunctionNode *>(op->arguments[0])->function;
			OVFunctions::call(func, ptrs, vptr.size(), v, ce);
			errwhere = String("'") + OVFunctions::get_func_name(func) + "'' intrinsic function";
		}

		// Wrong arguments in a constant call are thus an error when the script is parsed, not when
		// it runs. The argument number is counted from 0 in the call error and from 1 in the
		// message.
		if (ce.error != Variant::CallError::CALL_OK) {
			switch (ce.error) {
				case Variant::CallError::CALL_INVALID_ARGUMENT:
					_set_error("Invalid argument (#" + itos(ce.argument + 1) + ") for " + errwhere + ".");
					break;
				case Variant::CallError::CALL_TOO_MANY_ARGUMENTS:
					_set_error("Too many arguments for " + errwhere + ".");
					break;
				case Variant::CallError::CALL_TOO_FEW_ARGUMENTS:
					_set_error("Too few arguments for " + errwhere + ".");
					break;
				default:
					_set_error("Invalid arguments for " + errwhere + ".");
					break;
			}
			return op;
		}

		ConstantNode *cn = alloc_node<ConstantNode>();
		cn->value = v;
		return cn;
	}

	// A constant subscripted by a constant, such as `LIST[0]` where LIST is a class constant, is
	// looked up now. An index the value does not have is a parse error.
	if (op->op == OperatorNode::OP_INDEX) {
		if (!all_constants || op->arguments.size() != 2) {
			return op;
		}
		ConstantNode *ca = static_cast<ConstantNode *>(op->arguments[0]);
		ConstantNode *cb = static_cast<ConstantNode *>(op->arguments[1]);
		bool valid;
		Variant v = ca->value.get(cb->value, &valid);
		if (!valid) {
			_set_error("invalid index in constant expression");
			return op;
		}
		ConstantNode *cn = alloc_node<ConstantNode>();
		cn->value = v;
		return cn;
	}

	// The name is an IdentifierNode, so a constant with a member access does not count as constant
	// throughout. That is why this looks at the first argument by itself and has to stand before
	// the `all_constants` test further down.
	if (op->op == OperatorNode::OP_INDEX_NAMED) {
		if (op->arguments.size() != 2 || op->arguments[0]->type != Node::TYPE_CONSTANT || op->arguments[1]->type != Node::TYPE_IDENTIFIER) {
			return op;
		}
		ConstantNode *ca = static_cast<ConstantNode *>(op->arguments[0]);
		IdentifierNode *ib = static_cast<IdentifierNode *>(op->arguments[1]);
		bool valid;
		Variant v = ca->value.get_named(ib->name, &valid);
		if (!valid) {
			_set_error("invalid index '" + String(ib->name) + "' in constant expression");
			return op;
		}
		ConstantNode *cn = alloc_node<ConstantNode>();
		cn->value = v;
		return cn;
	}

	if (is_assign_op(op->op)) {
		// Only what can hold a value may be assigned to: a name, a member
		// access or a subscript. A literal, a folded value, `self` or any
		// other expression is refused here, never written into.
		Node *target = op->arguments.size() ? op->arguments[0] : nullptr;
		bool assignable = target && (target->type == Node::TYPE_IDENTIFIER || (target->type == Node::TYPE_OPERATOR && (static_cast<OperatorNode *>(target)->op == OperatorNode::OP_INDEX || static_cast<OperatorNode *>(target)->op == OperatorNode::OP_INDEX_NAMED)));
		if (!assignable) {
			_set_error("Can't assign to constant", tokenizer->get_token_line() - 1, tokenizer->get_token_column());
			return op;
		}
		return op;
	}

	if (!all_constants) {
		return op;
	}

	Variant::Operator vop;
	if (!get_variant_operator(op->op, vop)) {
		FAIL_NOW_V(op);
	}

	bool unary = op->arguments.size() == 1;
	const Variant &a = static_cast<ConstantNode *>(op->arguments[0])->value;
	Variant nil;
	// evaluate() takes two operands; a unary operator gets a null for the second, which also keeps
	// this from reading an argument that is not there.
	const Variant &b = unary ? nil : static_cast<ConstantNode *>(op->arguments[1])->value;
	Variant res;
	bool valid = true;
	Variant::evaluate(vop, a, b, res, valid);
	// An operation on constants that the values do not support stops the parse here instead of
	// failing each time the script runs.
	if (!valid) {
		_set_error(unary ? "Invalid operand for unary operator" : "Invalid operands for operator");
		return op;
	}
	ConstantNode *cn = alloc_node<ConstantNode>();
	cn->value = res;
	return cn;
}

// Null means failure in either step, including a fold that returned a node but set an error, so
// callers need to test for null alone. A null without an error can come from completion inside a
// string argument. p_reduce_const also turns lists and dictionaries of constants into
// ConstantNodes.
OVParser::Node *OVParser::_parse_and_reduce_expression(Node *p_parent, bool p_static, bool p_reduce_const, bool p_allow_assign) {
	Node *expr = _parse_expression(p_parent, p_static, p_allow_assign);
	if (!expr || error_set) {
		return nullptr;
	}
	expr = _reduce_expression(expr, p_reduce_const);
	if (!expr || error_set) {
		return nullptr;
	}
	return expr;
}

/* ---------------------------------------------------------------------- */
/* Statements and blocks                                                   */
/* ---------------------------------------------------------------------- */

bool OVParser::_end_statement() {
	// A ';' is consumed, but a line break is left: the loop of the block or class must see it, as
	// it carries the indentation that decides whether the body goes on. No error is set here; the
	// caller words its own.
	if (tokenizer->get_token() == OVTokenizer::TK_SEMICOLON) {
		tokenizer->advance();
		return true;
	}
	if (tokenizer->get_token() == OVTokenizer::TK_NEWLINE || tokenizer->get_token() == OVTokenizer::TK_EOF) {
		return true;
	}
	return false;
}

// Steps from the ':' of a header to the first token of its body and pushes the body's indentation
// on tab_level; _parse_newline() pops it when the body ends. False may come without an error (a
// body not indented deeper), so callers add "Indented block expected."; where a more exact error
// is set already, that one stays. p_block, if given, gets a marker for a blank line.
bool OVParser::_enter_indent_block(BlockNode *p_block) {
	if (tokenizer->get_token() != OVTokenizer::TK_COLON) {
		_set_error("':' expected at end of line.");
		return false;
	}
	tokenizer->advance();

	// A body on the header's own line, as in `if a: b`, is refused here.
	if (tokenizer->get_token() != OVTokenizer::TK_NEWLINE) {
		_set_error("newline expected after ':'.");
		return false;
	}

	while (true) {
		if (tokenizer->get_token() != OVTokenizer::TK_NEWLINE) {
			return false;
		} else if (tokenizer->get_token(1) != OVTokenizer::TK_NEWLINE) {
			// Of several line breaks in a row the last gives the indentation that counts, that of
			// the first line with text; blank lines have no say. With tab_level [0], a body
			// indented by 1 makes it [0, 1].
			int indent = tokenizer->get_token_line_indent();
			int current = tab_level.back()->get();
			if (indent <= current) {
				return false;
			}
			tab_level.push_back(indent);
			tokenizer->advance();
			return true;
		} else if (p_block) {
			NewLineNode *nl = alloc_node<NewLineNode>();
			nl->line = tokenizer->get_token_line();
			p_block->statements.push_back(nl);
		}
		tokenizer->advance();
	}
}

// Handles the line break between two statements. True means that the same body goes on. False
// means that it has ended or that an error was set, and callers tell the two apart by error_set.
// In both cases without an error the line break has been consumed.
bool OVParser::_parse_newline() {
	// A line break before another one or before the end of the source belongs to a blank line,
	// whose indentation is ignored; otherwise an empty line in a function would close it.
	if (tokenizer->get_token(1) != OVTokenizer::TK_EOF && tokenizer->get_token(1) != OVTokenizer::TK_NEWLINE) {
		int indent = tokenizer->get_token_line_indent();
		int current_indent = tab_level.back()->get();

		if (indent > current_indent) {
			_set_error("Unexpected indent.");
			return false;
		}

		if (indent < current_indent) {
			// One line may close several bodies. With [0, 1, 2] and an indentation of 0, two
			// entries are popped. With [0, 2] and an indentation of 1, popping 2 leaves 0, which
			// is below 1: the line matches no open body and is refused.
			while (indent < current_indent) {
				if (tab_level.size() == 1) {
					_set_error("Invalid indent. BUG?");
					return false;
				}
				tab_level.pop_back();
				if (tab_level.back()->get() < indent) {
					_set_error("Unindent does not match any outer indentation level.");
					return false;
				}
				current_indent = tab_level.back()->get();
			}
			// The line break is consumed although the body has ended. The bodies further out see
			// no token for it: they notice that tab_level has fallen below their own level and
			// return one after the other.
			tokenizer->advance();
			return false;
		}
	}
	tokenizer->advance();
	return true;
}

// The new block is reached in two ways: from its parent's nested_blocks and from the statement the
// caller attaches it to. parent_class is not set here; _parse_function() sets it on a function's
// outermost block, which is found by following parent_block.
OVParser::BlockNode *OVParser::_new_nested_block(BlockNode *p_parent) {
	BlockNode *b = alloc_node<BlockNode>();
	b->parent_block = p_parent;
	p_parent->nested_blocks.push_back(b);
	return b;
}

// Parses the body of an if, elif, else, while or for, from the ':' to the end of its indentation.
// _parse_block() returns nothing, so the answer is taken from error_set. On true the tokenizer
// stands on the first token after the body.
bool OVParser::_parse_nested_body(BlockNode *p_parent, BlockNode *p_body, bool p_static) {
	if (!_enter_indent_block(p_body)) {
		// A header whose body is missing is an error, not a statement
		// silently dropped.
		_set_error("Indented block expected.");
		return false;
	}
	if (!_enter_nesting()) {
		return false;
	}
	// The completion hooks record current_block as the place of the cursor, so it has to name the
	// body while it is parsed and the parent again afterwards.
	current_block = p_body;
	_parse_block(p_body, p_static);
	current_block = p_parent;
	nesting--;
	return !error_set;
}

// Appends statements to p_block until the indentation falls below the one at entry, the source
// ends or an error is set. The block's indentation must be on top of tab_level at the call.
// Nothing is returned: callers test error_set.
void OVParser::_parse_block(BlockNode *p_block, bool p_static) {
	int indent_level = tab_level.back()->get();

	// A marker in front of the first statement; the later ones follow as line breaks are met. They
	// put the source lines among the statements, in order.
	NewLineNode *nl = alloc_node<NewLineNode>();
	nl->line = tokenizer->get_token_line();
	p_block->statements.push_back(nl);

	while (true) {
		OVTokenizer::Token token = tokenizer->get_token();
		if (error_set) {
			return;
		}
		// A nested body may have popped more than its own level. This block is then over too,
		// without having seen the line break itself.
		if (indent_level > tab_level.back()->get()) {
			p_block->end_line = tokenizer->get_token_line();
			return;
		}
		// The line break that closed a nested body was consumed by that body, so the next
		// statement here would have no marker. The inner block leaves the line number in
		// pending_newline, and it is turned into a marker in the block that goes on.
		if (pending_newline != -1) {
			NewLineNode *nl2 = alloc_node<NewLineNode>();
			nl2->line = pending_newline;
			p_block->statements.push_back(nl2);
			pending_newline = -1;
		}

		switch (token) {
			case OVTokenizer::TK_EOF:
				p_block->end_line = tokenizer->get_token_line();
				return;
			case OVTokenizer::TK_ERROR:
				return;
			case OVTokenizer::TK_NEWLINE: {
				if (!_parse_newline()) {
					if (!error_set) {
						p_block->end_line = tokenizer->get_token_line();
						pending_newline = p_block->end_line;
					}
					return;
				}
				NewLineNode *nl2 = alloc_node<NewLineNode>();
				nl2->line = tokenizer->get_token_line();
				p_block->statements.push_back(nl2);
			} break;
			// Gives no node: a body of `pass` alone holds just line markers.
			case OVTokenizer::TK_PASS: {
				if (tokenizer->get_token(1) != OVTokenizer::TK_SEMICOLON && tokenizer->get_token(1) != OVTokenizer::TK_NEWLINE && tokenizer->get_token(1) != OVTokenizer::TK_EOF) {
					_set_error("Expected ';' or <NewLine>.");
					return;
				}
				tokenizer->advance();
				if (tokenizer->get_token() == OVTokenizer::TK_SEMICOLON) {
					tokenizer->advance();
				}
			} break;
			case OVTokenizer::TK_VAR: {
				tokenizer->advance();
				if (tokenizer->get_token() != OVTokenizer::TK_IDENTIFIER) {
					_set_error(String("Expected identifier for local variable name.") + _ov_name_taken(tokenizer));
					return;
				}
				StringName n = tokenizer->get_token_identifier();
				tokenizer->advance();

				// The two lists grow together, so one index serves for a variable's name and its
				// line.
				p_block->variables.push_back(n);
				p_block->variable_lines.push_back(tokenizer->get_token_line());

				// A declaration gives two statements: the variable itself and, below, an
				// assignment to it. The first value's node is shared by both.
				LocalVarNode *lv = alloc_node<LocalVarNode>();
				lv->name = n;
				p_block->statements.push_back(lv);

				Node *assigned = nullptr;
				if (tokenizer->get_token() == OVTokenizer::TK_ASSIGN) {
					tokenizer->advance();
					Node *subexpr = _parse_and_reduce_expression(p_block, p_static);
					if (!subexpr) {
						// With the cursor in this expression the rest of the line is skipped, and
						// `break` leaves the switch for the next statement, so that what follows
						// is still parsed. The unfinished statement stays without its assignment.
						// The other statements below recover in the same way.
						if (_recover_from_completion()) {
							break;
						}
						return;
					}
					lv->assign = subexpr;
					assigned = subexpr;
				} else {
					// `var a` without a value still assigns null. In a loop body the variable is
					// thus set back on each round instead of keeping the value of the round
					// before.
					ConstantNode *c = alloc_node<ConstantNode>();
					c->value = Variant();
					assigned = c;
				}
				IdentifierNode *id = alloc_node<IdentifierNode>();
				id->name = n;

				OperatorNode *op = alloc_node<OperatorNode>();
				op->op = OperatorNode::OP_ASSIGN;
				op->arguments.push_back(id);
				op->arguments.push_back(assigned);
				p_block->statements.push_back(op);

				if (!_end_statement()) {
					_set_error("Expected end of statement (var)");
					return;
				}
			} break;
			case OVTokenizer::TK_IF: {
				tokenizer->advance();
				Node *condition = _parse_and_reduce_expression(p_block, p_static);
				if (!condition) {
					if (_recover_from_completion()) {
						break;
					}
					return;
				}

				ControlFlowNode *cf_if = alloc_node<ControlFlowNode>();
				cf_if->cf_type = ControlFlowNode::CF_IF;
				cf_if->arguments.push_back(condition);

				cf_if->body = _new_nested_block(p_block);
				if (!_parse_nested_body(p_block, cf_if->body, p_static)) {
					return;
				}
				// Pushed before the branches are read, since `cf_if` moves on to the last 'elif'
				// below: pushing it at the end would lose the outer statement.
				p_block->statements.push_back(cf_if);

				while (true) {
					while (tokenizer->get_token() == OVTokenizer::TK_NEWLINE) {
						tokenizer->advance();
					}

					// The end of the body may have closed this block as well. An 'elif' or 'else'
					// that comes next then belongs to an `if` further out, so it must not be taken
					// here.
					if (tab_level.back()->get() < indent_level) {
						p_block->end_line = tokenizer->get_token_line();
						return;
					}

					if (tokenizer->get_token() == OVTokenizer::TK_ELIF) {
						if (tab_level.back()->get() > indent_level) {
							_set_error("Invalid indent");
							return;
						}
						tokenizer->advance();

						// 'elif' has no node kind of its own. `if a`, `elif b`, `else` becomes an
						// if on `a` whose else block holds an if on `b`, which has the last else
						// block. The branches are read in a loop, so a long chain does not recurse
						// here.
						cf_if->body_else = _new_nested_block(p_block);

						ControlFlowNode *cf_else = alloc_node<ControlFlowNode>();
						cf_else->cf_type = ControlFlowNode::CF_IF;

						Node *condition2 = _parse_and_reduce_expression(p_block, p_static);
						if (!condition2) {
							if (_recover_from_completion()) {
								break;
							}
							return;
						}
						cf_else->arguments.push_back(condition2);
						cf_if->body_else->statements.push_back(cf_else);
						// The branch that follows belongs to this inner `if`, so it becomes the
						// one that the next 'elif' or 'else' is attached to.
						cf_if = cf_else;
						cf_if->body = _new_nested_block(p_block);
						if (!_parse_nested_body(p_block, cf_if->body, p_static)) {
							return;
						}
					} else if (tokenizer->get_token() == OVTokenizer::TK_ELSE) {
						if (tab_level.back()->get() > indent_level) {
							_set_error("Invalid indent");
							return;
						}
						tokenizer->advance();
						cf_if->body_else = _new_nested_block(p_block);
						if (!_parse_nested_body(p_block, cf_if->body_else, p_static)) {
							return;
						}
						break;
					} else {
						break;
					}
				}
			} break;
			case OVTokenizer::TK_WHILE:
			case OVTokenizer::TK_FOR: {
				tokenizer->advance();
				ControlFlowNode *cf = nullptr;
				if (token == OVTokenizer::TK_WHILE) {
					Node *condition = _parse_and_reduce_expression(p_block, p_static);
					if (!condition) {
						if (_recover_from_completion()) {
							break;
						}
						return;
					}
					cf = alloc_node<ControlFlowNode>();
					cf->cf_type = ControlFlowNode::CF_WHILE;
					cf->arguments.push_back(condition);
				} else {
					if (tokenizer->get_token() != OVTokenizer::TK_IDENTIFIER) {
						_set_error("identifier expected after 'for'");
						return;
					}
					// A `for` has the arguments [name, container], a `while` has [condition]. The
					// loop's name is kept in this node and is not added to the block's
					// `variables`.
					IdentifierNode *id = alloc_node<IdentifierNode>();
					id->name = tokenizer->get_token_identifier();
					tokenizer->advance();
					if (tokenizer->get_token() != OVTokenizer::TK_IN) {
						_set_error("'in' expected after identifier");
						return;
					}
					tokenizer->advance();
					Node *container = _parse_and_reduce_expression(p_block, p_static);
					if (!container) {
						if (_recover_from_completion()) {
							break;
						}
						return;
					}
					cf = alloc_node<ControlFlowNode>();
					cf->cf_type = ControlFlowNode::CF_FOR;
					cf->arguments.push_back(id);
					cf->arguments.push_back(container);
				}

				cf->body = _new_nested_block(p_block);
				if (!_parse_nested_body(p_block, cf->body, p_static)) {
					return;
				}
				// Added after its body has been parsed without an error; a failed body returns
				// above and the loop does not become a statement.
				p_block->statements.push_back(cf);
			} break;
			case OVTokenizer::TK_CONTINUE:
			case OVTokenizer::TK_BREAK: {
				tokenizer->advance();
				ControlFlowNode *cf = alloc_node<ControlFlowNode>();
				cf->cf_type = token == OVTokenizer::TK_BREAK ? ControlFlowNode::CF_BREAK : ControlFlowNode::CF_CONTINUE;
				p_block->statements.push_back(cf);
				if (!_end_statement()) {
					_set_error(token == OVTokenizer::TK_BREAK ? "Expected end of statement (break)" : "Expected end of statement (continue)");
					return;
				}
			} break;
			case OVTokenizer::TK_RETURN: {
				tokenizer->advance();
				ControlFlowNode *cf = alloc_node<ControlFlowNode>();
				cf->cf_type = ControlFlowNode::CF_RETURN;

				if (tokenizer->get_token() == OVTokenizer::TK_SEMICOLON || tokenizer->get_token() == OVTokenizer::TK_NEWLINE || tokenizer->get_token() == OVTokenizer::TK_EOF) {
					p_block->statements.push_back(cf);
					// The answer needs no test, as one of the three ending tokens was just seen;
					// the call is made to consume a ';'. A `return` without a value has no
					// arguments.
					_end_statement();
				} else {
					Node *retexpr = _parse_and_reduce_expression(p_block, p_static);
					if (!retexpr) {
						if (_recover_from_completion()) {
							break;
						}
						return;
					}
					cf->arguments.push_back(retexpr);
					p_block->statements.push_back(cf);
					if (!_end_statement()) {
						_set_error("Expected end of statement after return expression.");
						return;
					}
				}
			} break;
			case OVTokenizer::TK_ASSERT: {
				tokenizer->advance();
				Node *condition = _parse_and_reduce_expression(p_block, p_static);
				if (!condition) {
					if (_recover_from_completion()) {
						break;
					}
					return;
				}
				AssertNode *an = alloc_node<AssertNode>();
				an->condition = condition;
				p_block->statements.push_back(an);

				if (!_end_statement()) {
					_set_error("Expected end of statement after assert.");
					return;
				}
			} break;
			default: {
				// Whatever begins no other statement is read as an expression, and that includes
				// assignments: p_allow_assign is passed as true here. p_reduce_const is false, so
				// a list or dictionary literal in it stays a node.
				Node *expression = _parse_and_reduce_expression(p_block, p_static, false, true);
				if (!expression) {
					if (_recover_from_completion()) {
						break;
					}
					return;
				}
				p_block->statements.push_back(expression);
				if (!_end_statement()) {
					_set_error("Expected end of statement after expression.");
					return;
				}
			} break;
		}
	}
}

/* ---------------------------------------------------------------------- */
/* Class declarations                                                      */
/* ---------------------------------------------------------------------- */

void OVParser::_parse_extends(ClassNode *p_class) {
	// Called on the `extends` token, for a line of its own or in the header of an inner class. It
	// ends on the first token after the base's name, and the caller checks what may follow. Errors
	// are told through error_set alone.
	if (p_class->extends_used) {
		_set_error("'extends' already used for this class.");
		return;
	}
	if (!p_class->constant_expressions.empty() || !p_class->subclasses.empty() || !p_class->functions.empty() || !p_class->variables.empty()) {
		_set_error("'extends' must be used before anything else.");
		return;
	}
	p_class->extends_used = true;
	tokenizer->advance();

	if (tokenizer->get_token() == OVTokenizer::TK_CONSTANT) {
		Variant constant = tokenizer->get_token_constant();
		if (constant.get_type() != Variant::STRING) {
			_set_error("'extends' constant must be a string.");
			return;
		}
		p_class->extends_file = StringName(String(constant));
		tokenizer->advance();
		// `extends "a.ov"` ends here with extends_class empty. `extends "a.ov".B.C` goes on and
		// collects B and C, the same list that `extends B.C` gives without a file. The path is
		// stored as it was written.
		if (tokenizer->get_token() != OVTokenizer::TK_PERIOD) {
			return;
		}
		tokenizer->advance();
	}

	while (true) {
		if (tokenizer->get_token() != OVTokenizer::TK_IDENTIFIER) {
			_set_error("Invalid 'extends' syntax, expected string constant (path) and/or identifier (parent class).");
			return;
		}
		StringName identifier = tokenizer->get_token_identifier();
		p_class->extends_class.push_back(identifier);
		tokenizer->advance(1);
		if (tokenizer->get_token() != OVTokenizer::TK_PERIOD) {
			return;
		}
		tokenizer->advance(1);
	}
}

// Called on the `func` token. Reads the header, registers the function in the class and then
// parses the body. On an error it returns early, and the loop in _parse_class() stops at its
// error_set test.
void OVParser::_parse_function(ClassNode *p_class) {
	// The last block of the function before may have left a line here. It is dropped, or the new
	// function would begin with a marker for a line outside it.
	pending_newline = -1;

	// _parse_class() has stepped from `static` to `func`, so the token before the current one
	// tells which kind it is. Nothing may be consumed before this line.
	bool _static = tokenizer->get_token(-1) == OVTokenizer::TK_STATIC;
	tokenizer->advance();

	StringName name;
	_get_completable_identifier(COMPLETION_FUNCTION_DECLARATION, name);
	if (name == StringName()) {
		_set_error(String("Expected identifier after 'func' (syntax: 'func <identifier>([arguments]):' ).") + _ov_name_taken(tokenizer));
		return;
	}

	// function_lines holds static and other functions alike, so this finds a repeated name in
	// either of the two lists without searching them.
	if (const int *line = p_class->function_lines.getptr(name)) {
		_set_error("Function '" + String(name) + "' already exists in this class (at line: " + itos(*line) + ").");
		return;
	}

	if (tokenizer->get_token() != OVTokenizer::TK_PAREN_OPEN) {
		_set_error("Expected '(' after identifier (syntax: 'func <identifier>([arguments]):' ).");
		return;
	}
	tokenizer->advance();

	Vector<StringName> arguments;
	Vector<Node *> default_values;
	int fnline = tokenizer->get_token_line();

	if (tokenizer->get_token() != OVTokenizer::TK_PAREN_CLOSE) {
		bool defaulting = false;
		while (true) {
			if (tokenizer->get_token() == OVTokenizer::TK_VAR) {
				tokenizer->advance();
			}
			if (tokenizer->get_token() != OVTokenizer::TK_IDENTIFIER) {
				_set_error(String("Expected identifier for argument.") + _ov_name_taken(tokenizer));
				return;
			}
			StringName argname = tokenizer->get_token_identifier();
			arguments.push_back(argname);
			tokenizer->advance();

			// Once one argument has a default, the ones after it need one too: `f(a, b = 1, c)` is
			// refused at c. So default_values belongs to the last arguments: for `f(a, b = 1, c =
			// 2)` there are 3 arguments and 2 defaults, and the first default is for index 3 - 2 =
			// 1.
			if (defaulting && tokenizer->get_token() != OVTokenizer::TK_ASSIGN) {
				_set_error("Default parameter expected.");
				return;
			}

			if (tokenizer->get_token() == OVTokenizer::TK_ASSIGN) {
				defaulting = true;
				tokenizer->advance(1);
				Node *defval = _parse_and_reduce_expression(p_class, _static);
				if (!defval || error_set) {
					return;
				}

				// A default is stored as the assignment `name = value`, not as the bare value, so
				// it can be run as a statement that fills in the argument.
				OperatorNode *on = alloc_node<OperatorNode>();
				on->op = OperatorNode::OP_ASSIGN;
				IdentifierNode *in = alloc_node<IdentifierNode>();
				in->name = argname;
				on->arguments.push_back(in);
				on->arguments.push_back(defval);
				default_values.push_back(on);
			}

			if (tokenizer->get_token() == OVTokenizer::TK_COMMA) {
				tokenizer->advance();
				continue;
			} else if (tokenizer->get_token() != OVTokenizer::TK_PAREN_CLOSE) {
				_set_error("Expected ',' or ')'.");
				return;
			}
			break;
		}
	}
	tokenizer->advance();

	BlockNode *block = alloc_node<BlockNode>();
	block->parent_class = p_class;

	if (name == "_init") {
		// In a class with a base, the body of `_init` begins with a call of the parent's `_init`,
		// even when the script writes none. It is pushed before the body is parsed, so the
		// parent's constructor comes ahead of the script's own statements.
		if (p_class->extends_used) {
			OperatorNode *cparent = alloc_node<OperatorNode>();
			cparent->op = OperatorNode::OP_PARENT_CALL;
			block->statements.push_back(cparent);

			IdentifierNode *id = alloc_node<IdentifierNode>();
			id->name = "_init";
			cparent->arguments.push_back(id);

			// The optional part in `func _init(a).(a, 1):` gives the arguments for the parent's
			// constructor. They are appended after the name in the node that is already in the
			// body.
			if (tokenizer->get_token() == OVTokenizer::TK_PERIOD) {
				tokenizer->advance();
				if (tokenizer->get_token() != OVTokenizer::TK_PAREN_OPEN) {
					_set_error("expected '(' for parent constructor arguments.");
					return;
				}
				tokenizer->advance();

				if (tokenizer->get_token() != OVTokenizer::TK_PAREN_CLOSE) {
					while (true) {
						Node *arg = _parse_and_reduce_expression(p_class, _static);
						if (!arg) {
							return;
						}
						cparent->arguments.push_back(arg);
						if (tokenizer->get_token() == OVTokenizer::TK_COMMA) {
							tokenizer->advance();
							continue;
						} else if (tokenizer->get_token() != OVTokenizer::TK_PAREN_CLOSE) {
							_set_error("Expected ',' or ')'.");
							return;
						}
						break;
					}
				}
				tokenizer->advance();
			}
		} else if (tokenizer->get_token() == OVTokenizer::TK_PERIOD) {
			_set_error("Parent constructor call found for a class without inheritance.");
			return;
		}
	}

	if (!_enter_indent_block(block)) {
		_set_error("Indented block expected.");
		return;
	}

	FunctionNode *function = alloc_node<FunctionNode>();
	function->name = name;
	function->arguments = arguments;
	function->default_values = default_values;
	function->is_static = _static;
	function->line = fnline;

	if (_static) {
		p_class->static_functions.push_back(function);
	} else {
		p_class->functions.push_back(function);
	}
	// Recorded before the body is parsed; the line is the one reported when a later function has
	// the same name.
	p_class->function_lines.set(name, fnline);

	// Both are set before the body so that the completion hooks can name the function and block
	// the cursor is in. The block is taken back afterwards, as class-level code belongs to none.
	current_function = function;
	function->body = block;
	current_block = block;
	if (!_enter_nesting()) {
		return;
	}
	_parse_block(block, _static);
	nesting--;
	current_block = nullptr;
}

// Called on `var`, directly or after _parse_export(). The member is added to the class at the end,
// once its value and setget part have been read, so one that fails on the way is left out.
void OVParser::_parse_member(ClassNode *p_class) {
	ClassNode::Member member;
	// True for `export var a = 1`, where the type has to come from the value. In `export(int) var
	// a` the token before `var` is ')', and the type is in current_export.
	bool autoexport = tokenizer->get_token(-1) == OVTokenizer::TK_EXPORT;
	if (current_export.type != Variant::NIL) {
		member.export_info = current_export;
		// Taken over and emptied at once, so that the next `var` without an export does not get
		// this one's type and hint.
		current_export = PropertyInfo();
	}

	tokenizer->advance();
	if (tokenizer->get_token() != OVTokenizer::TK_IDENTIFIER) {
		_set_error(String("Expected identifier for member variable name.") + _ov_name_taken(tokenizer));
		return;
	}

	member.identifier = tokenizer->get_token_identifier();
	member.expression = nullptr;
	// Set after export_info may have been replaced as a whole above, which would have overwritten
	// the name.
	member.export_info.name = String(member.identifier);
	member.line = tokenizer->get_token_line();
	tokenizer->advance();

	if (tokenizer->get_token() == OVTokenizer::TK_ASSIGN) {
		int line = tokenizer->get_token_line();
		tokenizer->advance();

		// The last argument lets `export var a = [1, 2]` fold into one constant, as the type is
		// read from it. For a plain member the literal stays a node.
		Node *subexpr = _parse_and_reduce_expression(p_class, false, autoexport);
		if (!subexpr) {
			// Both ways return without adding the member. They differ in error_set: after a
			// recovery it is down and the class loop goes on with the next line, otherwise the
			// loop stops.
			if (_recover_from_completion()) {
				return;
			}
			return;
		}
		member.expression = subexpr;

		if (autoexport) {
			if (subexpr->type != Node::TYPE_CONSTANT) {
				_set_error("Type-less export needs a constant expression assigned to infer type.");
				return;
			}
			ConstantNode *cn = static_cast<ConstantNode *>(subexpr);
			if (cn->value.get_type() == Variant::NIL) {
				_set_error("Can't accept a null constant expression for infering export type.");
				return;
			}
			member.export_info.type = cn->value.get_type();
		}

		// The value is not run from the member entry: an assignment is put into the class's
		// initializer block, with its line marker in front. Members with a value are thus set in
		// the order they are declared; one without a value adds nothing there.
		IdentifierNode *id = alloc_node<IdentifierNode>();
		id->name = member.identifier;

		OperatorNode *op = alloc_node<OperatorNode>();
		op->op = OperatorNode::OP_INIT_ASSIGN;
		op->arguments.push_back(id);
		op->arguments.push_back(subexpr);

		NewLineNode *nl = alloc_node<NewLineNode>();
		nl->line = line;
		p_class->initializer->statements.push_back(nl);
		p_class->initializer->statements.push_back(op);
	} else if (autoexport) {
		_set_error("Type-less export needs a constant expression assigned to infer type.");
		return;
	}

	// Three forms: `setget set_a`, `setget set_a, get_a` and `setget , get_a`. A name that is left
	// out stays empty in the member.
	if (tokenizer->get_token() == OVTokenizer::TK_SETGET) {
		tokenizer->advance();
		if (tokenizer->get_token() != OVTokenizer::TK_COMMA) {
			if (tokenizer->get_token() != OVTokenizer::TK_IDENTIFIER) {
				_set_error("Expected identifier for setter function after 'notify'.");
				return;
			}
			member.setter = tokenizer->get_token_identifier();
			tokenizer->advance();
		}
		if (tokenizer->get_token() == OVTokenizer::TK_COMMA) {
			tokenizer->advance();
			if (tokenizer->get_token() != OVTokenizer::TK_IDENTIFIER) {
				_set_error("Expected identifier for getter function after ','.");
				return;
			}
			member.getter = tokenizer->get_token_identifier();
			tokenizer->advance();
		}
	}

	p_class->variables.push_back(member);

	if (!_end_statement()) {
		_set_error("Expected end of statement (continue)");
		return;
	}
}

// The loop for the main class and for inner ones, built like _parse_block(): it ends when the
// indentation falls below the one at entry, when the source ends or at an error. Callers test
// error_set.
void OVParser::_parse_class(ClassNode *p_class) {
	int indent_level = tab_level.back()->get();

	while (true) {
		OVTokenizer::Token token = tokenizer->get_token();
		if (error_set) {
			return;
		}
		if (indent_level > tab_level.back()->get()) {
			p_class->end_line = tokenizer->get_token_line();
			return;
		}

		switch (token) {
			case OVTokenizer::TK_EOF:
				p_class->end_line = tokenizer->get_token_line();
				return;
			case OVTokenizer::TK_ERROR:
				return;
			case OVTokenizer::TK_NEWLINE: {
				if (!_parse_newline()) {
					if (!error_set) {
						p_class->end_line = tokenizer->get_token_line();
					}
					return;
				}
			} break;
			case OVTokenizer::TK_EXTENDS: {
				_parse_extends(p_class);
				if (error_set) {
					return;
				}
				if (!_end_statement()) {
					_set_error("Expected end of statement after extends");
					return;
				}
			} break;
			case OVTokenizer::TK_TOOL: {
				if (p_class->tool) {
					_set_error("tool used more than once");
					return;
				}
				p_class->tool = true;
				tokenizer->advance();
			} break;
			case OVTokenizer::TK_CLASS: {
				if (tokenizer->get_token(1) != OVTokenizer::TK_IDENTIFIER) {
					_set_error("'class' syntax: 'class <Name>:' or 'class <Name> extends <BaseClass>:'");
					return;
				}
				StringName name = tokenizer->get_token_identifier(1);
				tokenizer->advance(2);

				ClassNode *newclass = alloc_node<ClassNode>();
				newclass->initializer = alloc_node<BlockNode>();
				newclass->initializer->parent_class = newclass;
				newclass->name = name;
				newclass->owner = current_class;
				// Added to the outer class before its body is parsed, so after an error inside it
				// the class is in the tree all the same.
				p_class->subclasses.push_back(newclass);

				if (tokenizer->get_token() == OVTokenizer::TK_EXTENDS) {
					_parse_extends(newclass);
					if (error_set) {
						return;
					}
				}

				// No block is passed, so blank lines after the header leave no markers: a class
				// body holds declarations, not statements.
				if (!_enter_indent_block()) {
					_set_error("Indented block expected.");
					return;
				}
				// Names the inner class for the completion hooks and as the `owner` of classes
				// inside it; it is set back to the outer class when the body is done.
				current_class = newclass;
				if (!_enter_nesting()) {
					return;
				}
				_parse_class(newclass);
				nesting--;
				current_class = p_class;
			} break;
			case OVTokenizer::TK_STATIC: {
				// Moves to `func`, so that _parse_function() finds `static` right behind the
				// current token.
				tokenizer->advance();
				if (tokenizer->get_token() != OVTokenizer::TK_FUNC) {
					_set_error("Expected 'func'.");
					return;
				}
				_parse_function(p_class);
			} break;
			case OVTokenizer::TK_FUNC: {
				_parse_function(p_class);
			} break;
			case OVTokenizer::TK_SIGNAL: {
				tokenizer->advance();
				if (tokenizer->get_token() != OVTokenizer::TK_IDENTIFIER) {
					_set_error("Expected identifier after 'signal'.");
					return;
				}
				ClassNode::Signal sig;
				sig.name = tokenizer->get_token_identifier();
				tokenizer->advance();

				if (tokenizer->get_token() == OVTokenizer::TK_PAREN_OPEN) {
					tokenizer->advance();
					// The list may be empty, and testing for ')' at the top of the loop also
					// accepts a comma after the last name. The parentheses as a whole may be left
					// out.
					while (true) {
						if (tokenizer->get_token() == OVTokenizer::TK_PAREN_CLOSE) {
							tokenizer->advance();
							break;
						}
						if (tokenizer->get_token() != OVTokenizer::TK_IDENTIFIER) {
							_set_error("Expected identifier in signal argument.");
							return;
						}
						sig.arguments.push_back(tokenizer->get_token_identifier());
						tokenizer->advance();

						if (tokenizer->get_token() == OVTokenizer::TK_COMMA) {
							tokenizer->advance();
						} else if (tokenizer->get_token() != OVTokenizer::TK_PAREN_CLOSE) {
							_set_error("Expected ',' or ')' after signal parameter identifier.");
							return;
						}
					}
				}

				p_class->signals.push_back(sig);
				if (!_end_statement()) {
					_set_error("Expected end of statement (signal)");
					return;
				}
			} break;
			case OVTokenizer::TK_EXPORT: {
				// Leaves the tokenizer on `var` and the type and hint in current_export, from
				// where _parse_member() takes them. An error has to be caught in between, as
				// _parse_member() steps over its first token unseen.
				_parse_export(p_class);
				if (error_set) {
					return;
				}
				_parse_member(p_class);
			} break;
			case OVTokenizer::TK_VAR: {
				_parse_member(p_class);
			} break;
			case OVTokenizer::TK_CONST: {
				ClassNode::Constant constant;
				tokenizer->advance();
				if (tokenizer->get_token() != OVTokenizer::TK_IDENTIFIER) {
					_set_error("Expected name (identifier) for constant.");
					return;
				}
				constant.identifier = tokenizer->get_token_identifier();
				tokenizer->advance();

				if (tokenizer->get_token() != OVTokenizer::TK_ASSIGN) {
					_set_error("Constant expects assignment.");
					return;
				}
				tokenizer->advance();

				// The two flags refuse `self` and fold lists and dictionaries too, so that
				// whatever is made of constants ends as a ConstantNode; anything else is refused
				// below.
				Node *subexpr = _parse_and_reduce_expression(p_class, true, true);
				if (!subexpr) {
					if (_recover_from_completion()) {
						break;
					}
					return;
				}
				if (subexpr->type != Node::TYPE_CONSTANT) {
					_set_error("Expected constant expression");
					return;
				}
				constant.expression = subexpr;
				// Added after its value was parsed, so a constant can use the ones declared before
				// it but not itself. Everything in this list is a ConstantNode, which is why the
				// lookup in expressions can put the node straight into the tree.
				p_class->constant_expressions.push_back(constant);

				if (!_end_statement()) {
					_set_error("Expected end of statement (constant)");
					return;
				}
			} break;
			default: {
				_set_error(String() + "Unexpected token: " + tokenizer->get_token_name(tokenizer->get_token()) + ":" + String(tokenizer->get_token() == OVTokenizer::TK_IDENTIFIER ? tokenizer->get_token_identifier() : StringName()));
				return;
			}
		}
	}
}

/* ---------------------------------------------------------------------- */
/* Export hints                                                            */
/* ---------------------------------------------------------------------- */

void OVParser::_parse_export(ClassNode *p_class) {
	// Called on `export`. Fills current_export from the hint in parentheses and ends on `var`.
	// Without parentheses current_export is left alone, and _parse_member() takes the type from
	// the value.
	tokenizer->advance();

	if (tokenizer->get_token() == OVTokenizer::TK_PAREN_OPEN) {
		tokenizer->advance();

		// Reads one number of a range, with an optional '-' before it;
		// false when the current token is no int or float constant.
		auto read_number = [&](String &r_text) -> bool {
			double sign = 1.0;
			if (tokenizer->get_token() == OVTokenizer::TK_MINUS) {
				sign = -1;
				tokenizer->advance();
			}
			if (tokenizer->get_token() != OVTokenizer::TK_CONSTANT || (tokenizer->get_token_constant().get_type() != Variant::INT && tokenizer->get_token_constant().get_type() != Variant::REAL)) {
				return false;
			}
			// The tokenizer is left on the number, not after it: callers advance themselves. The
			// '-' is a token of its own, which is why the sign is read first and multiplied in.
			r_text = rtos(sign * double(tokenizer->get_token_constant()));
			return true;
		};

		if (tokenizer->get_token() == OVTokenizer::TK_BUILT_IN_TYPE) {
			Variant::Type type = tokenizer->get_token_type();
			if (type == Variant::NIL) {
				_set_error("Can't export null type.");
				return;
			}
			current_export.type = type;
			tokenizer->advance();

			if (tokenizer->get_token() == OVTokenizer::TK_COMMA) {
				tokenizer->advance();

				bool is_enum = false;
				bool is_range = false;
				// What may follow the type depends on it. The cases that settle the hint
				// themselves leave the tokenizer on the token after it; enumerations and ranges
				// are just noted in the flags here and read below, as more than one type shares
				// them.
				switch (type) {
					case Variant::INT: {
						if (tokenizer->get_token() == OVTokenizer::TK_IDENTIFIER && tokenizer->get_token_identifier() == "FLAGS") {
							current_export.hint = PROPERTY_HINT_ALL_FLAGS;
							tokenizer->advance();
							if (tokenizer->get_token() != OVTokenizer::TK_PAREN_CLOSE) {
								_set_error("Expected ')' in hint.");
								return;
							}
						} else if (tokenizer->get_token() == OVTokenizer::TK_CONSTANT && tokenizer->get_token_constant().get_type() == Variant::STRING) {
							is_enum = true;
						} else {
							is_range = true;
						}
					} break;
					case Variant::REAL: {
						is_range = true;
					} break;
					case Variant::STRING: {
						if (tokenizer->get_token() == OVTokenizer::TK_CONSTANT && tokenizer->get_token_constant().get_type() == Variant::STRING) {
							is_enum = true;
						} else if (tokenizer->get_token() == OVTokenizer::TK_IDENTIFIER && tokenizer->get_token_identifier() == "DIR") {
							current_export.hint = PROPERTY_HINT_DIR;
							tokenizer->advance();
							if (tokenizer->get_token() != OVTokenizer::TK_PAREN_CLOSE) {
								_set_error("Expected ')' in hint.");
								return;
							}
						} else if (tokenizer->get_token() == OVTokenizer::TK_IDENTIFIER && tokenizer->get_token_identifier() == "FILE") {
							current_export.hint = PROPERTY_HINT_FILE;
							tokenizer->advance();
							if (tokenizer->get_token() == OVTokenizer::TK_COMMA) {
								tokenizer->advance();
								if (tokenizer->get_token() != OVTokenizer::TK_CONSTANT || tokenizer->get_token_constant().get_type() != Variant::STRING) {
									_set_error("Expected string constant with filter");
									return;
								}
								current_export.hint_string = tokenizer->get_token_constant();
								tokenizer->advance();
							}
							if (tokenizer->get_token() != OVTokenizer::TK_PAREN_CLOSE) {
								_set_error("Expected ')' in hint.");
								return;
							}
						}
					} break;
					case Variant::COLOR: {
						if (tokenizer->get_token() != OVTokenizer::TK_IDENTIFIER) {
							current_export = PropertyInfo();
							_set_error("Color type hint expects RGB or RGBA as hints");
							return;
						}
						StringName identifier = tokenizer->get_token_identifier();
						// RGBA is accepted but sets no hint, so it means the same as giving none;
						// RGB is the one that changes something.
						if (String(identifier) == "RGB") {
							current_export.hint = PROPERTY_HINT_COLOR_NO_ALPHA;
						} else if (String(identifier) != "RGBA") {
							current_export = PropertyInfo();
							_set_error("Color type hint expects RGB or RGBA as hints");
							return;
						}
						tokenizer->advance();
					} break;
					default: {
						current_export = PropertyInfo();
						_set_error("Type '" + Variant::get_type_name(type) + "' can't take hints.");
						return;
					}
				}

				if (is_enum) {
					// The names are joined with commas into one hint string: `export(int, "A",
					// "B")` gives "A,B". Each name is escaped on its own before it is joined. The
					// loop ends on the ')', which the shared test further down consumes.
					current_export.hint = PROPERTY_HINT_ENUM;
					bool first = true;
					while (true) {
						if (tokenizer->get_token() != OVTokenizer::TK_CONSTANT || tokenizer->get_token_constant().get_type() != Variant::STRING) {
							current_export = PropertyInfo();
							_set_error("Expected a string constant in enumeration hint.");
							return;
						}
						String c = tokenizer->get_token_constant();
						if (!first) {
							current_export.hint_string += ",";
						} else {
							first = false;
						}
						current_export.hint_string += c.xml_escape();
						tokenizer->advance();
						if (tokenizer->get_token() == OVTokenizer::TK_PAREN_CLOSE) {
							break;
						}
						if (tokenizer->get_token() != OVTokenizer::TK_COMMA) {
							current_export = PropertyInfo();
							_set_error("Expected ')' or ',' in enumeration hint.");
							return;
						}
						tokenizer->advance();
					}
				}

				if (is_range) {
					String num;
					if (!read_number(num)) {
						current_export = PropertyInfo();
						_set_error("Expected a range in numeric hint.");
						return;
					}
					current_export.hint = PROPERTY_HINT_RANGE;
					current_export.hint_string = num;
					tokenizer->advance();

					// A single number is the upper bound, with 0 put in front: `export(int, 10)`
					// gives "0,10". Two numbers are the lower and upper bound, and a third is the
					// step, in the order they are written.
					if (tokenizer->get_token() == OVTokenizer::TK_PAREN_CLOSE) {
						current_export.hint_string = "0," + current_export.hint_string;
					} else {
						if (tokenizer->get_token() != OVTokenizer::TK_COMMA) {
							current_export = PropertyInfo();
							_set_error("Expected ',' or ')' in numeric range hint.");
							return;
						}
						tokenizer->advance();
						if (!read_number(num)) {
							current_export = PropertyInfo();
							_set_error("Expected a number as upper bound in numeric range hint.");
							return;
						}
						current_export.hint_string += "," + num;
						tokenizer->advance();

						if (tokenizer->get_token() != OVTokenizer::TK_PAREN_CLOSE) {
							if (tokenizer->get_token() != OVTokenizer::TK_COMMA) {
								current_export = PropertyInfo();
								_set_error("Expected ',' or ')' in numeric range hint.");
								return;
							}
							tokenizer->advance();
							if (!read_number(num)) {
								current_export = PropertyInfo();
								_set_error("Expected a number as step in numeric range hint.");
								return;
							}
							current_export.hint_string += "," + num;
							tokenizer->advance();
						}
					}
				}
			}
		} else if (tokenizer->get_token() == OVTokenizer::TK_IDENTIFIER) {
			// Words that are not built-in types: `flag` and `multiline` bring their own type with
			// them, and another word has to name a resource class. That class is kept in the hint
			// string, since the type alone is just OBJECT.
			String identifier = tokenizer->get_token_identifier();
			if (identifier == "flag") {
				current_export.type = Variant::INT;
				current_export.hint = PROPERTY_HINT_ALL_FLAGS;
			} else if (identifier == "multiline") {
				current_export.type = Variant::STRING;
				current_export.hint = PROPERTY_HINT_MULTILINE_TEXT;
			} else {
				if (!ObjectTypeDB::is_type(identifier, "Resource")) {
					current_export = PropertyInfo();
					_set_error("Export hint not a type or resource.");
					return;
				}
				current_export.type = Variant::OBJECT;
				current_export.hint = PROPERTY_HINT_RESOURCE_TYPE;
				current_export.hint_string = identifier;
			}
			tokenizer->advance();
		}

		// The forms above meet here on the token after their hint, so the ')' is checked and
		// consumed in one place. current_export is emptied on failure so that no half-read hint is
		// left for a later member.
		if (tokenizer->get_token() != OVTokenizer::TK_PAREN_CLOSE) {
			current_export = PropertyInfo();
			_set_error("Expected ')' or ',' after export hint.");
			return;
		}
		tokenizer->advance();
	}

	// `var` is tested but not consumed: _parse_member() looks at the token before it to tell
	// `export var` from `export(...) var`.
	if (tokenizer->get_token() != OVTokenizer::TK_VAR) {
		current_export = PropertyInfo();
		_set_error("Expected 'var'.");
		return;
	}
}
