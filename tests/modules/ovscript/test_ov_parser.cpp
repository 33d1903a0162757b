// The script parser: errors at line and column, tree shapes, constant
// folding, statements, classes, export hints; the parser over a compiled
// buffer.

#include "modules/ovscript/ov_parser.h"
#include "tests/support/ovscript_test_support.h"
#include "tests/support/string_test_util.h"

#include <gtest/gtest.h>

#include <string>

namespace {

typedef OVParser::Node Node;
typedef OVParser::OperatorNode Op;

// The operator's integer value indexes the table, so the strings must stand in the order of the
// Operator enum: an operator inserted in the middle shifts the names of those after it, and the
// expected trees with them. Entries 9 to 12 are empty, so such an operator prints without a name,
// as in "( a b)".
const char *op_name(Op::Operator p_op) {
	static const char *names[] = { "call", "parent_call", "yield", "extends", "index", "named", "neg", "not", "inv", "", "", "", "", "in", "==", "!=", "<", "<=", ">", ">=", "and", "or", "+", "-", "*", "/", "%", "<<", ">>", "init=", "=", "+=", "-=", "*=", "/=", "%=", "<<=", ">>=", "&=", "|=", "^=", "&", "|", "^" };
	// The sign is tested before the cast to size_t. A value outside the table's 44 entries gives
	// "?", which fails a comparison instead of reading past the array.
	return (int)p_op >= 0 && (size_t)p_op < sizeof(names) / sizeof(names[0]) ? names[p_op] : "?";
}

// An expression tree as an s-expression: (op args...), names bare, constants
// as type:value.
std::string tree(const Node *p_node) {
	// A missing child prints as a word, so a tree with a hole in it shows up as a mismatch and not
	// as a crash. It also covers last_statement() finding nothing.
	if (!p_node) {
		return "null";
	}
	switch (p_node->type) {
		case Node::TYPE_IDENTIFIER:
			return u8(static_cast<const OVParser::IdentifierNode *>(p_node)->name);
		case Node::TYPE_CONSTANT: {
			// The type name goes in front because different types can print the same value: a real
			// 3 prints as "float:3" and would otherwise read like the integer 3.
			const Variant &v = static_cast<const OVParser::ConstantNode *>(p_node)->value;
			return u8(Variant::get_type_name(v.get_type())) + ":" + u8(String(v));
		}
		case Node::TYPE_SELF:
			return "self";
		case Node::TYPE_TYPE:
			return "T:" + u8(Variant::get_type_name(static_cast<const OVParser::TypeNode *>(p_node)->vtype));
		case Node::TYPE_BUILT_IN_FUNCTION:
			return std::string("F:") + OVFunctions::get_func_name(static_cast<const OVParser::BuiltInFunctionNode *>(p_node)->function);
		// A literal still in this form was not folded; a folded one arrives as TYPE_CONSTANT and
		// prints as type:value. Comparing the text therefore also tells whether folding took
		// place.
		case Node::TYPE_ARRAY: {
			std::string s = "[";
			const OVParser::ArrayNode *an = static_cast<const OVParser::ArrayNode *>(p_node);
			for (int i = 0; i < an->elements.size(); i++) {
				s += (i ? " " : "") + tree(an->elements[i]);
			}
			return s + "]";
		}
		// Keys go through tree() like values, so {a = 1} prints as {String:a:int:1}: a bare name
		// before '=' is a string constant, not an identifier.
		case Node::TYPE_DICTIONARY: {
			std::string s = "{";
			const OVParser::DictionaryNode *dn = static_cast<const OVParser::DictionaryNode *>(p_node);
			for (int i = 0; i < dn->elements.size(); i++) {
				s += (i ? " " : "") + tree(dn->elements[i].key) + ":" + tree(dn->elements[i].value);
			}
			return s + "}";
		}
		// A call keeps its receiver and method name as ordinary leading arguments, so foo(1, x)
		// prints as (call self foo int:1 x): self, the name, then the two values.
		case Node::TYPE_OPERATOR: {
			const Op *on = static_cast<const Op *>(p_node);
			std::string s = std::string("(") + op_name(on->op);
			for (int i = 0; i < on->arguments.size(); i++) {
				s += " " + tree(on->arguments[i]);
			}
			return s + ")";
		}
		default:
			return "?";
	}
}

// The last statement of a block that is not a line marker.
const Node *last_statement(const OVParser::BlockNode *p_block) {
	// Stays null for a block that holds nothing but line markers, so a caller that casts the
	// result must know that the block has a real statement.
	const Node *last = nullptr;
	for (const List<Node *>::Element *E = p_block->statements.front(); E; E = E->next()) {
		if (E->get()->type != Node::TYPE_NEWLINE) {
			last = E->get();
		}
	}
	return last;
}

// GoogleTest builds a new fixture for each test, so parser state never passes from one test to
// another. Within a test the same parser serves each call of parse(), so later calls also exercise
// reuse after a success or a failure.
class OVParserTest : public OVScriptTest {
protected:
	OVParser parser;

	// Fixes the parser's middle arguments, so that tests vary only the source and the completion
	// mode. The result code is returned as it is; the message and position stay in the parser
	// until they are asked for.
	Error parse(const std::string &p_code, bool p_completion = false) {
		return parser.parse(from_u8(p_code), "", false, "", p_completion);
	}
	// The cast is unchecked and the pointer is null after parser.clear(). Call it after a
	// successful parse, and call it again after the next one instead of keeping the old pointer.
	const OVParser::ClassNode *root() {
		return static_cast<const OVParser::ClassNode *>(parser.get_parse_tree());
	}
	// The tree of one expression statement in a function body (its last
	// statement; line markers skipped).
	std::string expr(const std::string &p_expression) {
		if (parse("func f():\n\t" + p_expression + "\n") != OK) {
			return "error: " + u8(parser.get_error());
		}
		return tree(last_statement(root()->functions[0]->body));
	}
	// Lines count from 1 and columns from 0, with a tab counting as one column. In "\tx = - not b"
	// the tab is column 0, x is 1, '-' is 5 and 'not' is 7, which gives "@2:7" when the statement
	// is on the second line.
	std::string error_of(const std::string &p_code) {
		Error err = parse(p_code);
		return err == OK ? "OK" : u8(parser.get_error()) + " @" + std::to_string(parser.get_error_line()) + ":" + std::to_string(parser.get_error_column());
	}
};

} // namespace

TEST_F(OVParserTest, ExpressionShapes) {
	// The rows pin precedence by where the parentheses fall. Bitwise operators bind tighter than
	// comparisons, unlike in C: a | b == c groups as (a | b) == c. 'not' spans a comparison but
	// stops at 'and', and unary minus applies after member access, so -a.b negates the member. The
	// later rows pin folding: 2 + 3 * 4 becomes int:14, while randf() stays a call because it is
	// not deterministic. [1, 2][5] also stays an index here, though the same text in a const
	// declaration is an error.
	const struct {
		const char *source;
		const char *tree;
	} cases[] = {
		{ "a - b - c", "(- (- a b) c)" },
		{ "a + 2 * b", "(+ a (* int:2 b))" },
		{ "a << 1 + b", "(<< a (+ int:1 b))" },
		{ "a & b ^ c | d", "(| (^ (& a b) c) d)" },
		{ "a | b == c", "(== (| a b) c)" },
		{ "x in y and z", "(and (in x y) z)" },
		{ "a extends B == c", "(== (extends a B) c)" },
		{ "-a * b", "(* (neg a) b)" },
		{ "-a.b", "(neg (named a b))" },
		{ "not a == b", "(not (== a b))" },
		{ "not a and b", "(and (not a) b)" },
		{ "~-x", "(inv (neg x))" },
		{ "not -a * b", "(not (* (neg a) b))" },
		{ "a and not b", "(and a (not b))" },
		{ "not not a", "(not (not a))" },
		{ "a = b + c", "(= a (+ b c))" },
		{ "foo(1, x)", "(call self foo int:1 x)" },
		{ "Color(x, 0, 0)", "(call T:Color x int:0 int:0)" },
		{ "sin(x)", "(call F:sin x)" },
		{ "a.b(1)", "(call a b int:1)" },
		{ ".b(1)", "(parent_call b int:1)" },
		{ "a.max(1)", "(call a max int:1)" },
		{ "a.max", "(named a max)" },
		{ "foo()", "(call self foo)" },
		{ "a[1][x]", "(index (index a int:1) x)" },
		{ "(a).b", "(named a b)" },
		{ "x = [1, y,]", "(= x [int:1 y])" },
		{ "x = {a = 1, 'b': y,}", "(= x {String:a:int:1 String:b:y})" },
		{ "x = [1,\n2]", "(= x [int:1 int:2])" },
		{ "x = (a +\n b)", "(= x (+ a b))" },
		{ "yield()", "(yield)" },
		{ "yield(a, 's')", "(yield a String:s)" },
		{ "x = 2 + 3 * 4", "(= x int:14)" },
		{ "x = Vector2(1, 2)", "(= x Vector2:1,2)" },
		{ "x = Vector2(1, y)", "(= x (call T:Vector2 int:1 y))" },
		{ "x = randf()", "(= x (call F:randf))" },
		{ "x = [1, 2][5]", "(= x (index [int:1 int:2] int:5))" },
		{ "x = 1 + y", "(= x (+ int:1 y))" },
		{ "x = Vector3.AXIS_Z", "(= x int:2)" },
	};
	for (const auto &c : cases) {
		EXPECT_EQ(expr(c.source), c.tree) << c.source;
	}
}

TEST_F(OVParserTest, ConstantsAndFolding) {
	// C repeats the key 1 on purpose, D reads a member of a constant vector, and E and the return
	// statement refer to an earlier constant by name.
	ASSERT_EQ(parse("const A = 2 + 3 * 4\nconst B = [1, 2]\nconst C = {1: 2, 1: 3}\nconst D = Vector2(3, 4).x\nconst E = A\nfunc f():\n\treturn A\n"), OK);
	const OVParser::ClassNode *c = root();
	ASSERT_EQ(c->constant_expressions.size(), 5);
	EXPECT_EQ(tree(c->constant_expressions[0].expression), "int:14");
	// In a const declaration the array literal has to end up as one constant value, not as an
	// ArrayNode with constant elements.
	EXPECT_EQ(c->constant_expressions[1].expression->type, Node::TYPE_CONSTANT);
	Dictionary d = static_cast<const OVParser::ConstantNode *>(c->constant_expressions[2].expression)->value;
	// Of two entries with the same key the later one wins: {1: 2, 1: 3} holds 3 under key 1.
	EXPECT_EQ((int)d[1], 3);
	EXPECT_EQ(tree(c->constant_expressions[3].expression), "float:3");
	// A constant named later is the same node as the constant's value.
	EXPECT_EQ(c->constant_expressions[4].expression, c->constant_expressions[0].expression);
	// The same sharing is checked from inside a function body. These are pointer comparisons, so a
	// copy with an equal value would fail. It follows that changing a constant's node in place
	// changes it for its uses too.
	const Node *ret = last_statement(c->functions[0]->body);
	EXPECT_EQ(static_cast<const OVParser::ControlFlowNode *>(ret)->arguments[0], c->constant_expressions[0].expression);
}

// Messages, lines and columns as a game maker sees them.
TEST_F(OVParserTest, Errors) {
	const struct {
		const char *source;
		const char *error;
	} cases[] = {
		{ "func f():\n\ta + not b\n", "Parser bug.. @3:0" },
		{ "func f():\n\tx = - not b\n", "Misplaced 'not'. @2:7" },
		{ "func f():\n\ta = b = c\n", "Unexpected assign. @2:7" },
		{ "func f():\n\tf(a = b)\n", "Unexpected assign. @2:5" },
		{ "var a = 1\nvar b = a += 1\n", "Unexpected assign. @2:10" },
		{ "func f():\n\tfoo(1,)\n", "Expression expected @2:6" },
		{ "func f():\n\tfoo(1 2)\n", "Expected ',' or ')' @2:8" },
		{ "func f():\n\ta[1 b\n", "Expected ']' @2:5" },
		{ "func f():\n\tx = [,]\n", "expression or ']' expected @2:6" },
		{ "func f():\n\tx = [1 2]\n", "',' or ']' expected @2:9" },
		{ "func f():\n\tx = [1,", "Unterminated array @2:8" },
		{ "func f():\n\tx = {1 2}\n", "':' expected @2:9" },
		{ "func f():\n\tx = {1:}\n", "value expected @2:8" },
		{ "func f():\n\tx = {:1}\n", "key or '}' expected @2:6" },
		{ "func f():\n\tx = {1:2 3}\n", "',' or '}' expected @2:11" },
		{ "func f():\n\tyield(a)\n", "Expected ',' after first argument of 'yield' @2:8" },
		{ "func f():\n\tyield(a, b, c)\n", "Expected ')' after second argument of 'yield' @2:11" },
		{ "static func f():\n\tself.x = 1\n", "'self'' not allowed in static function or constant expression @2:1" },
		{ "func f():\n\tx = Vector3\n", "Error parsing expression, misplaced: Built-In Type @2:5" },
		{ "func f():\n\tx = Vector3.FOO\n", "Static constant  'FOO' not present in built-in type Vector3. @3:0" },
		{ "func f():\n\tx = a +\n", "Error parsing expression, misplaced: '\\n' @3:0" },
		{ "func f():\n\tx = preload(1)\n", "Expected string constant as 'preload' argument. @2:14" },
		{ "func f():\n\tx = Vector2(1, 2, 3)\n", "Invalid arguments for 'Vector2'' constructor. @3:0" },
		{ "func f():\n\tx = Rect2(Vector2(1, 2), 1)\n", "Invalid argument (#2) for 'Rect2'' constructor. @3:0" },
		{ "const A = [1, 2][5]\n", "invalid index in constant expression @2:0" },
		{ "func f():\n\tx = Vector2(1, 2).z\n", "invalid index 'z' in constant expression @3:0" },
		{ "const A = [] + 1\n", "Invalid operands for operator @2:0" },
		{ "const A = -[]\n", "Invalid operand for unary operator @2:0" },
		{ "const A = 1\nfunc f():\n\tA = 2\n", "Can't assign to constant @3:0" },
		{ "func f():\n\t1 = 2\n", "Can't assign to constant @2:0" },
		{ "func f():\n\tself = 2\n", "Can't assign to constant @2:0" },
		{ "func f():\n\ta + b = 2\n", "Can't assign to constant @2:0" },
		{ "func f():\n\tif a:\n\t\tpass\n\t\t\tpass\n", "Unexpected indent. @4:0" },
		{ "func f():\n    if a:\n        pass\n  x\n", "Unindent does not match any outer indentation level. @4:0" },
		{ "func f():\n\tpass x\n", "Expected ';' or <NewLine>. @2:1" },
		{ "func f():\n\tfor 1 in x:\n\t\tpass\n", "identifier expected after 'for' @2:6" },
		{ "func f():\n\tfor i j:\n\t\tpass\n", "'in' expected after identifier @2:7" },
		{ "func f():\n\tif a: pass\n", "newline expected after ':'. @2:7" },
		{ "func f():\n\tif a\n", "':' expected at end of line. @3:0" },
		{ "func f():\n\tif a:\n\tpass\n", "Indented block expected. @3:0" },
		{ "func f():\n\twhile a:\n", "Indented block expected. @3:0" },
		{ "func f():\n\tvar 1\n", "Expected identifier for local variable name. @2:6" },
		{ "func f():\n\treturn 1 2\n", "Expected end of statement after return expression. @2:11" },
		{ "func f():\n\tx = 1 2\n", "Expected end of statement after expression. @2:8" },
		{ "extends 1\n", "'extends' constant must be a string. @1:9" },
		{ "extends \"a\".\n", "Invalid 'extends' syntax, expected string constant (path) and/or identifier (parent class). @2:0" },
		{ "var a\nextends B\n", "'extends' must be used before anything else. @2:0" },
		{ "extends A\nextends B\n", "'extends' already used for this class. @2:0" },
		{ "tool\ntool\n", "tool used more than once @2:0" },
		{ "func f(a, b = 1, c):\n\tpass\n", "Default parameter expected. @1:18" },
		{ "func f(a,):\n\tpass\n", "Expected identifier for argument. @1:9" },
		// A built-in function's name reads as a free name to a writer.
		{ "var log = []\n", "Expected identifier for member variable name. 'log' is the name of a built-in function. @1:4" },
		{ "func f():\n\tvar str = 1\n", "Expected identifier for local variable name. 'str' is the name of a built-in function. @2:5" },
		{ "func f(a, range):\n\tpass\n", "Expected identifier for argument. 'range' is the name of a built-in function. @1:10" },
		{ "func print():\n\tpass\n", "Expected identifier after 'func' (syntax: 'func <identifier>([arguments]):' ). 'print' is the name of a built-in function. @1:5" },
		{ "var Vector2 = 1\n", "Expected identifier for member variable name. @1:4" },
		{ "func f():\n\tpass\nstatic func f():\n\tpass\n", "Function 'f' already exists in this class (at line: 1). @3:13" },
		{ "func _init().(1):\n\tpass\n", "Parent constructor call found for a class without inheritance. @1:12" },
		{ "var a setget 1\n", "Expected identifier for setter function after 'notify'. @1:14" },
		{ "export var a\n", "Type-less export needs a constant expression assigned to infer type. @2:0" },
		{ "export var a = null\n", "Can't accept a null constant expression for infering export type. @2:0" },
		{ "const A = self\n", "'self'' not allowed in static function or constant expression @1:10" },
		{ "const A = b\n", "Expected constant expression @2:0" },
		{ "setget\n", "Unexpected token: setget: @1:0" },
		{ "pass\n", "Unexpected token: pass: @1:0" },
		{ ";\n", "Unexpected token: ';': @1:0" },
		{ "foo\n", "Unexpected token: Identifier:foo @1:0" },
		{ "class 1:\n", "'class' syntax: 'class <Name>:' or 'class <Name> extends <BaseClass>:' @1:0" },
		{ "class A:\nvar x\n", "Indented block expected. @2:0" },
		{ "signal s(1)\n", "Expected identifier in signal argument. @1:10" },
		{ "static var a\n", "Expected 'func'. @1:7" },
		// Lexical errors win over a grammar error; like the others they
		// carry no prefix (the script adds "Parse Error: ").
		{ "func f():\n\tx = 'abc\n", "Unexpected EOL at String. @2:5" },
		{ "var a = 1 2 $\n", "Expected end of statement (continue) @1:11" },
		{ "var a = $\n", "Unknown character @1:8" },
	};
	// The match is exact in wording, punctuation and position, so a reworded message needs its row
	// changed too. The same parser runs through the table, so no row may depend on what the one
	// before it left behind.
	for (const auto &c : cases) {
		EXPECT_EQ(error_of(c.source), c.error) << c.source;
	}
}

TEST_F(OVParserTest, NestingIsBounded) {
	// Deep groups, literals, calls, prefix chains and blocks are refused
	// with an error, never by exhausting the stack.
	std::string deep_group = "func f():\n\tx = " + std::string(5000, '(') + "1" + std::string(5000, ')') + "\n";
	// Empty arrays inside one another, with no element at the centre: the limit has to act on the
	// opening brackets alone.
	std::string deep_array = "func f():\n\tx = " + std::string(5000, '[') + std::string(5000, ']') + "\n";
	std::string deep_call = "func f():\n\tx = ";
	for (int i = 0; i < 3000; i++) {
		deep_call += "f(";
	}
	deep_call += std::string(3000, ')') + "\n";
	// The prefix operator repeated here is unary minus; 3000 of them stand before a single 1.
	std::string deep_not = "func f():\n\tx = " + std::string(3000, '-') + "1\n";
	std::string deep_member = "func f():\n\tx = a";
	// Member access opens no bracket, but each .b wraps the expression before it in one more node,
	// so the chain counts as nesting.
	for (int i = 0; i < 3000; i++) {
		deep_member += ".b";
	}
	deep_member += "\n";
	std::string deep_block = "func f():\n";
	// Each line is indented by one space more than the line above, which opens one more block: 999
	// nested ifs, with the pass inside the last at 1000 spaces.
	for (int i = 1; i < 1000; i++) {
		deep_block += std::string(i, ' ') + "if a:\n";
	}
	deep_block += std::string(1000, ' ') + "pass\n";
	// The shallowest of the six sources is the 999 nested blocks, still well over the limit of
	// 512. They run on one parser, so a refusal must leave it fit for the next source and for the
	// long chains below.
	for (const std::string *s : { &deep_group, &deep_array, &deep_call, &deep_not, &deep_member, &deep_block }) {
		EXPECT_EQ(parse(*s), ERR_PARSE_ERROR);
		EXPECT_EQ(u8(parser.get_error()), "Too many nested levels (at most 512).");
	}

	// A long left-assoc chain is no nesting: it parses and folds.
	std::string chain = "func f():\n\tx = 1";
	// One 1 at the start and 20000 added ones make the 20001 expected below.
	for (int i = 0; i < 20000; i++) {
		chain += " + 1";
	}
	chain += "\n";
	ASSERT_EQ(parse(chain), OK);
	// substr(11) drops the ten characters of "func f():\n" and the tab after them, because expr()
	// adds its own header and tab.
	EXPECT_EQ(expr(chain.substr(11)), "(= x int:20001)");
	// Nothing folds here, since y is no constant, so 20000 operators remain in a tree that leans
	// to the left. Just the result code is checked: tree() would recurse once for each link.
	std::string chain2 = "y";
	for (int i = 0; i < 20000; i++) {
		chain2 += " - y";
	}
	EXPECT_EQ(parse("func f():\n\tx = " + chain2 + "\n"), OK);
}

TEST_F(OVParserTest, StatementsAndBlocks) {
	ASSERT_EQ(parse("func f(a):\n\tvar x = 1\n\tvar y\n\tif a:\n\n\t\tpass\n\telif x:\n\t\treturn\n\telse:\n\t\tfor i in a:\n\t\t\tbreak\n\twhile x:\n\t\tcontinue\n\tassert(x)\n"), OK);
	const OVParser::FunctionNode *f = root()->functions[0];
	const OVParser::BlockNode *b = f->body;
	EXPECT_EQ(f->line, 1);
	// Just x and y count as variables of this block; the argument a and the loop variable i are
	// not among them.
	ASSERT_EQ(b->variables.size(), 2);
	EXPECT_EQ(u8(b->variables[0]), "x");
	EXPECT_EQ(b->variable_lines[0], 2);

	// The list is made of raw Node type values, so reordering that enum changes the expected
	// string even when parsing is unchanged: 14 is the line marker, 12 a local, 10 an operator, 11
	// control flow and 13 an assert. The second "12 10" shows that var y, declared without a
	// value, still gets an assignment.
	std::string kinds;
	const OVParser::ControlFlowNode *cf_if = nullptr;
	for (const List<Node *>::Element *E = b->statements.front(); E; E = E->next()) {
		const Node *n = E->get();
		kinds += std::to_string((int)n->type) + " ";
		// The test for null keeps the first control flow node, the if; without it the while
		// further down would replace it.
		if (n->type == Node::TYPE_CONTROL_FLOW && !cf_if) {
			cf_if = static_cast<const OVParser::ControlFlowNode *>(n);
		}
	}
	// Line marker, local, assignment sharing the value, ... if, while, assert.
	EXPECT_EQ(kinds, "14 12 10 14 12 10 14 11 14 11 14 13 14 ");
	// The unchecked casts rest on the order confirmed just above: marker, local, assignment. The
	// assignment's arguments[1] is the value, and it must be the very node that the local holds in
	// assign.
	const OVParser::LocalVarNode *lv = static_cast<const OVParser::LocalVarNode *>(b->statements.front()->next()->get());
	const Op *init = static_cast<const Op *>(b->statements.front()->next()->next()->get());
	EXPECT_EQ(lv->assign, init->arguments[1]);

	// Asserted, not expected, because the lines below follow these pointers.
	ASSERT_TRUE(cf_if && cf_if->body && cf_if->body_else);
	// The blank line after the colon leaves its own line marker first.
	EXPECT_EQ(cf_if->body->statements.size(), 2);
	// An elif has no node type of its own. It is an ordinary if placed in the else block of the
	// one before it, with no line marker in front, which is why front() can be cast directly and
	// the block's size is 1.
	const OVParser::ControlFlowNode *elif = static_cast<const OVParser::ControlFlowNode *>(cf_if->body_else->statements.front()->get());
	EXPECT_EQ(elif->cf_type, OVParser::ControlFlowNode::CF_IF);
	EXPECT_EQ(cf_if->body_else->statements.size(), 1);
	ASSERT_TRUE(elif->body_else);
	EXPECT_EQ(b->nested_blocks.size(), 5);
}

TEST_F(OVParserTest, ClassDeclarations) {
	ASSERT_EQ(parse("tool extends \"res://base.ovs\".Inner\nsignal s1(a, b,)\nsignal s2\nconst K = 3\nvar m = 1 setget set_m, get_m\nvar n setget , get_n\nexport var e = [1, 2]\nstatic func sf():\n\tpass\nfunc _init(x).(x, 2):\n\tpass\nclass C extends A.B:\n\tvar cm = 1\n\tclass D:\n\t\tvar dm\nvar after\n"), OK);
	const OVParser::ClassNode *c = root();
	EXPECT_TRUE(c->tool);
	EXPECT_TRUE(c->extends_used);
	EXPECT_EQ(u8(c->extends_file), "res://base.ovs");
	ASSERT_EQ(c->extends_class.size(), 1);
	EXPECT_EQ(u8(c->extends_class[0]), "Inner");
	ASSERT_EQ(c->signals.size(), 2);
	// The trailing comma after b is accepted and adds no third argument.
	EXPECT_EQ(c->signals[0].arguments.size(), 2);
	// These are m, n, e and after; cm and dm belong to the inner classes and must not leak out.
	ASSERT_EQ(c->variables.size(), 4);
	EXPECT_EQ(u8(c->variables[0].setter), "set_m");
	EXPECT_EQ(u8(c->variables[0].getter), "get_m");
	// An empty name means that no setter was given, as in "setget , get_n".
	EXPECT_EQ(u8(c->variables[1].setter), "");
	EXPECT_EQ(u8(c->variables[1].getter), "get_n");
	// The export names no type, so it is taken from the value [1, 2]. A variable that is not
	// exported keeps type NIL but still has its name filled in, as m shows next.
	EXPECT_EQ(c->variables[2].export_info.type, Variant::ARRAY);
	EXPECT_EQ(c->variables[0].export_info.type, Variant::NIL);
	EXPECT_EQ(u8(c->variables[0].export_info.name), "m");
	EXPECT_EQ(u8(c->variables[3].identifier), "after");
	// Two initial values: two statements each, marker first.
	EXPECT_EQ(c->initializer->statements.size(), 4);
	// Static functions have a list of their own, so the functions list below holds _init alone.
	EXPECT_EQ(c->static_functions.size(), 1);
	ASSERT_EQ(c->functions.size(), 1);
	// The parent constructor's arguments, written after the dot, become a call placed first in the
	// body, with no line marker before it. The x in it is the argument of _init.
	EXPECT_EQ(tree(c->functions[0]->body->statements.front()->get()), "(parent_call _init x int:2)");
	ASSERT_EQ(c->subclasses.size(), 1);
	const OVParser::ClassNode *inner = c->subclasses[0];
	EXPECT_EQ(u8(inner->name), "C");
	EXPECT_EQ(inner->owner, c);
	EXPECT_EQ(inner->extends_class.size(), 2);
	ASSERT_EQ(inner->subclasses.size(), 1);
	// One dedent closes both inner bodies.
	EXPECT_EQ(inner->end_line, 16);
	EXPECT_EQ(c->end_line, 17);
}

TEST_F(OVParserTest, ExportHints) {
	// A lone number is the upper bound of a range that starts at 0, so "int, 10" gives "0,10".
	// Enum labels are joined by commas with the ampersand stored as an XML entity. Empty
	// parentheses parse, but leave the type NIL although the variable is given 1.
	const struct {
		const char *hint;
		Variant::Type type;
		PropertyHint phint;
		const char *text; // or the error
	} cases[] = {
		{ "int", Variant::INT, PROPERTY_HINT_NONE, "" },
		{ "int, 10", Variant::INT, PROPERTY_HINT_RANGE, "0,10" },
		{ "int, -10, 10", Variant::INT, PROPERTY_HINT_RANGE, "-10,10" },
		{ "float, 0, 1, 0.1", Variant::REAL, PROPERTY_HINT_RANGE, "0,1,0.1" },
		{ "int, \"Left\", \"A&B\"", Variant::INT, PROPERTY_HINT_ENUM, "Left,A&amp;B" },
		{ "int, FLAGS", Variant::INT, PROPERTY_HINT_ALL_FLAGS, "" },
		{ "flag", Variant::INT, PROPERTY_HINT_ALL_FLAGS, "" },
		{ "String, FILE, \"*.png\"", Variant::STRING, PROPERTY_HINT_FILE, "*.png" },
		{ "String, DIR", Variant::STRING, PROPERTY_HINT_DIR, "" },
		{ "Color, RGB", Variant::COLOR, PROPERTY_HINT_COLOR_NO_ALPHA, "" },
		{ "Color, RGBA", Variant::COLOR, PROPERTY_HINT_NONE, "" },
		{ "multiline", Variant::STRING, PROPERTY_HINT_MULTILINE_TEXT, "" },
		{ "", Variant::NIL, PROPERTY_HINT_NONE, "" },
		{ "int, 1, 2, 3, 4", Variant::NIL, PROPERTY_HINT_NONE, "Expected ')' or ',' after export hint." },
		{ "int, \"a\", 2", Variant::NIL, PROPERTY_HINT_NONE, "Expected a string constant in enumeration hint." },
		{ "float, \"a\"", Variant::NIL, PROPERTY_HINT_NONE, "Expected a range in numeric hint." },
		{ "String, FILE, 1", Variant::NIL, PROPERTY_HINT_NONE, "Expected string constant with filter" },
		{ "String, DIR, \"x\"", Variant::NIL, PROPERTY_HINT_NONE, "Expected ')' in hint." },
		{ "String, OTHER", Variant::NIL, PROPERTY_HINT_NONE, "Expected ')' or ',' after export hint." },
		{ "Color, 1", Variant::NIL, PROPERTY_HINT_NONE, "Color type hint expects RGB or RGBA as hints" },
		{ "bool, 1", Variant::NIL, PROPERTY_HINT_NONE, "Type 'bool' can't take hints." },
		{ "NoSuchClass", Variant::NIL, PROPERTY_HINT_NONE, "Export hint not a type or resource." },
	};
	ErrorCapture errors; // unknown class names are reported by the class database
	for (const auto &c : cases) {
		// The value is 1 for each hint, also for String and Color, so the rows show as well that
		// an explicit type is accepted without matching it to the value.
		std::string code = std::string("export(") + c.hint + ") var v = 1\n";
		Error err = parse(code);
		// NIL with a text marks a row that must fail. NIL alone is not enough: the row with an
		// empty hint also has it and must parse.
		if (c.type == Variant::NIL && c.text[0]) {
			ASSERT_EQ(err, ERR_PARSE_ERROR) << c.hint;
			EXPECT_EQ(u8(parser.get_error()), c.text) << c.hint;
			continue;
		}
		ASSERT_EQ(err, OK) << c.hint << ": " << u8(parser.get_error());
		const PropertyInfo &pi = root()->variables[0].export_info;
		EXPECT_EQ(pi.type, c.type) << c.hint;
		EXPECT_EQ(pi.hint, c.phint) << c.hint;
		EXPECT_EQ(u8(pi.hint_string), c.text) << c.hint;
	}
	// The variable must follow on the same line: a newline after the closing parenthesis is
	// refused just as another keyword is.
	EXPECT_EQ(error_of("export(int)\nvar v\n"), "Expected 'var'. @2:0");
	EXPECT_EQ(error_of("export func f():\n\tpass\n"), "Expected 'var'. @1:7");
}

TEST_F(OVParserTest, Completion) {
	ASSERT_EQ(parse("func f():\n\tx = fo\xef\xbf\xbfo\n\ta.\xef\xbf\xbf\n\tVector3.\xef\xbf\xbf\n\tg(a, \xef\xbf\xbf\n\tvar ok = 1\n", true), OK) << u8(parser.get_error()) << parser.get_error_line();
	// The last completion point met is recorded; the parse went on.
	EXPECT_EQ(parser.get_completion_type(), OVParser::COMPLETION_CALL_ARGUMENTS);
	// Arguments count from 0; the cursor stands after "g(a, " and so in the second one.
	EXPECT_EQ(parser.get_completion_argument_index(), 1);
	EXPECT_EQ(parser.get_completion_line(), 5);
	EXPECT_EQ(root()->functions[0]->body->variables.size(), 1);

	ASSERT_EQ(parse("func f():\n\tx = fo\xef\xbf\xbfo\n", true), OK);
	EXPECT_EQ(parser.get_completion_type(), OVParser::COMPLETION_IDENTIFIER);
	// The cursor splits the word foo; the text before it is kept and the o after it is left out.
	EXPECT_EQ(u8(parser.get_completion_cursor()), "fo");

	ASSERT_EQ(parse("func f():\n\ta.\xef\xbf\xbf\n", true), OK);
	EXPECT_EQ(parser.get_completion_type(), OVParser::COMPLETION_INDEX);
	// Nothing is typed after the dot, so the parser puts in the name @temp to make the member
	// access a complete node.
	EXPECT_EQ(tree(parser.get_completion_node()), "(named a @temp)");

	// Outside completion the cursor character is an error.
	EXPECT_EQ(parse("func f():\n\tx = \xef\xbf\xbf\n"), ERR_PARSE_ERROR);
	EXPECT_EQ(u8(parser.get_error()), "Unknown character");
}

TEST_F(OVParserTest, BufferParsesLikeText) {
	const char *code = "extends Reference\nconst A = 1\nvar b = A + 2 setget sb\nfunc sb(v):\n\tb = v\n\tif v > 2:\n\t\treturn [v, {a = 1}]\n";
	ASSERT_EQ(parse(code), OK);
	// Kept as text, so the comparison needs no node of the first tree. The buffer goes through a
	// second parser, which shares no state with the first.
	std::string text_shape = tree(root()->initializer->statements.back()->get());

	OVParser p2;
	ASSERT_EQ(p2.parse_bytecode(OVTokenizerBuffer::parse_code_string(from_u8(code))), OK);
	const OVParser::ClassNode *c2 = static_cast<const OVParser::ClassNode *>(p2.get_parse_tree());
	EXPECT_EQ(tree(c2->initializer->statements.back()->get()), text_shape);
	EXPECT_EQ(c2->variables.size(), 1);
	EXPECT_EQ(c2->functions.size(), 1);

	// A refused buffer is a parse error, not an empty script.
	ErrorCapture errors;
	Vector<uint8_t> junk;
	junk.resize(10);
	// This parser has just parsed a good script, so the refusal must also replace the outcome of
	// that run.
	EXPECT_EQ(p2.parse_bytecode(junk), ERR_PARSE_ERROR);
	EXPECT_EQ(u8(p2.get_error()), "Invalid compiled script buffer.");
}

TEST_F(OVParserTest, ParseTwiceAndClear) {
	ASSERT_EQ(parse("var a = 1\n"), OK);
	ASSERT_EQ(parse(""), OK);
	EXPECT_EQ(root()->variables.size(), 0);
	EXPECT_EQ(root()->end_line, 1);
	parser.clear();
	// The second call finds the parser already empty and must be harmless. The parse after it
	// shows that a cleared parser can be used again.
	parser.clear();
	EXPECT_EQ(parser.get_parse_tree(), nullptr);
	// Two errors: the first one stands.
	EXPECT_EQ(error_of("var a = 1 2\nvar b = 3 4\n"), "Expected end of statement (continue) @1:11");
}
