// The interpreter's fast paths (int/real operators, range loops, direct calls
// of script functions) against the stored code it specialises. The input
// bytes choose a program from a small grammar: expressions over ints, reals
// (held in members), bools, null and strings (every arithmetic and comparison operator),
// assignments, index reads and writes of a list and a dictionary (keys in
// range or not, of several kinds), if/else, bounded while loops, `for` over range() with one to
// three arguments (negative, zero and real ones among them), break and
// continue, calls between the script's functions, a recursion that can pass
// the call-depth limit, member reads and writes, and suspended calls: `y0`
// calls itself down to a depth the call site chooses and then yields, plain
// or on a signal whose name is a constant or its argument, and `run`
// continues it by resume() or by emitting the signal, with values both
// ways; calls of h0 through a FuncRef (one held in a member, new ones, one
// naming a function the script lacks, one with too many arguments);
// elements of elements of `grid` (arrays, a dictionary and a string in an
// array) read and written, elements of an int and a real array read and
// written (and of a copy sharing the int one's block), `for` over its
// elements, members of an inner-class object read and written (one with a
// setter, one it lacks), and that object's function called by name (call,
// callv of a literal array, funcrefs) and its signal emitted (connected to
// h0), with the object's script changed or the object made anew between
// calls; and, last, a built-in object's properties read and written by
// get/set of a constant name and by name and its methods called, the
// object (a Resource, a WeakRef, one scripted with _get and _set, the
// inner-class object) or its script changed between them; then methods
// of values of other kinds (strings, arrays, dictionaries, vectors, pooled
// arrays), the value's kind changed between calls; after that, calls on a
// new inner-class object whose callee has its own script taken away or
// replaced and goes on (a method call, two calls on one object at once, a
// funcref, a signal's target, a call resumed after a yield); and after
// those, elements of lists (strings, numbers, null, objects, lists) used
// as the dictionary's keys or another list's index and copied into locals,
// the lists changed between the reads; then operators whose operand is
// one of the language's globals; then strings as method receivers,
// arguments, keys and operands of comparisons, copied out of a list into
// locals that are then changed; then a built-in object's setters given
// values from the call's own slots, and number steps into slots that held
// other values; then counted objects copied out of a list and
// members into locals holding objects, and whether each is still alive;
// then built-in objects of several classes in turn at the same call
// sites (bound methods, get and set by a constant name); then the
// methods of arrays, dictionaries and int and real arrays called on a
// value whose kind changes, with arguments of every kind and count, their
// results written over a slot holding an object; then suspended calls
// resumed into the local that holds them or into another, with other
// holders of the same state and a state resumed once too often;
// then `for` over string arrays (split's temporaries, which the loop
// alone holds, one the script keeps and changes under the loop, made ones
// and values of other kinds), the element kept, changed, compared and
// counted under as a key (`d[w] += n`, `d[w] -= n`), the dictionary
// read, written and counted under literal keys, and the kept array's
// elements read by index; then members of list elements read and
// written where they lie, and of vectors, colours, rectangles and
// dictionaries; then elements of pooled arrays of vectors and colours
// read by index (in range or not, by indexes of other kinds) beside other
// kinds at one site, written and grown through a copy sharing the block,
// and their methods called (size, get, set, push_back) with arguments of
// other kinds among them; and, after those, vectors added, subtracted,
// multiplied and scaled, vectors and colours made from numbers and other
// values, and their components read into slots that held other values;
// then members of objects in a local counted up and down, the object and
// its script changed between the steps; then list elements of every
// kind replaced by objects, texts, lists and numbers; then numbers of
// every kind (and values of other kinds) given to a bound class's number
// parameters: its methods, its properties by name and by get/set. After
// all of those, connections to objects the program lets go, made, cut,
// tested and emitted in any order (one-shot or not, bound values or none,
// by a constant name or a name in a local) while handlers emit again, let
// each other go and make or cut connections, beside calls suspended on the
// emitter's signal and the emitter replaced; then objects read out
// of lists and dictionaries into locals, the containers and the locals
// changed and calls failing after, with the order in which the objects
// are released; then strings taken out of the temporaries of member
// reads, str() and `+` into locals, the elements of split's arrays read
// into locals (and over the local holding the array), and objects that log
// their release read out of a dictionary keyed by their names over slots
// that held strings; then length(), size() and empty() of values of every
// kind written over texts, numbers, lists and objects that log their
// release; then writes through elements of lists and a dictionary found by
// an element of another list (`g[i[k]][j] = v`, `v[i[k]].x += n`,
// `d[i[k]] += n`), that list changed between them; and after all, members
// of another object written and the steps of `for` over a list and list
// elements read into locals, each followed by a statement that may fail;
// then `call` and `callv` with the name held in a value (an element, a
// built text, a local changed between calls, values that are not names),
// on an object whose script is replaced between the calls; then texts
// handed to setters that take them by value, and lookups keyed by a
// member of another object; and then components of vectors and colours
// read, written and updated by name (at sites whose value changes kind
// too), vectors compared (NaN components among them), and elements of
// pooled arrays of vectors, colours and ints read into locals by an index
// and by an int array's element and written back by index, beside a copy
// sharing the block; then plain objects read out of a list into locals and
// temporaries that held values of other kinds; then ints counted under int
// keys in place, lists and dictionaries written back through a list, and
// texts joined from temporaries; then == and != of objects, nils and vectors
// (alone, deciding branches and a `while` over links), members of objects in
// locals updated by += and -= (their kinds, the objects and their classes
// changed between the steps) and member reads of values of every kind at one
// site; bit operators with an int constant on values of every kind;
// built-in getters' results written over values of every kind; counted
// objects assigned over each other, numbers and a member, with the order
// in which they are released; and last, lists and dictionaries (holding
// objects that log their release) read into locals, written through the
// locals and their containers, the elements replaced and dropped and the
// locals written over; then lists of objects that log their release, made
// by a call and walked by their links, and objects, texts and numbers put
// into locals, under comparisons of numbers, objects and texts that decide
// ifs and loops over the temporaries those steps left holding them; then
// texts made again and again in the same slots by str() of ints and joins
// (over texts of their own, shared ones and split's pieces), compared over
// temporaries that held texts, and split's arrays kept; then another
// object's members (lists, dictionaries, objects that log their release)
// read into locals and replaced while the locals hold them; then cells of
// rows read and updated as the rows change, and queries of elements where
// they lie, with the order in which replaced rows are freed; then members
// of other objects and components of vectors and colours scaled by `*=`
// and `/=`, members of every kind read into locals, and vector arithmetic
// into slots that held values of every kind; then objects that log their
// release handed to script calls as arguments, which keep, hand on,
// return, write over, fail and yield with them while their holders are
// replaced; then lists of such objects sorted by comparators that read,
// keep, hand on and drop them; then floats of vectors and colours written
// alone and updated through another object's members (`o.pos.x = v`,
// `o.pos.x += v`), the object's own and locals, while the values, the
// members and the object change; then vector arithmetic, the vectors'
// methods and element updates at sites whose operands change kind; then
// cells of grids of rows written and updated in place while rows are
// shared, swapped and replaced; then keys of large maps found by has() and
// read, updated or written with the map changed in between, and records
// read by a key held in a list; then lists of lists and of dictionaries
// (shared lists, lists of their own, numbers among them) sorted by
// comparators that read, grow, clear, keep and write over their arguments,
// fail and yield; then lists sorted by comparators of plain objects (no
// count, the call lock held), which free themselves, change their script
// or call their own methods meanwhile; then calls by names held in values
// at sites that see many names and objects of several classes, a state
// kept as a method name, scripts replaced and names the objects lack;
// then objects read out of a list into locals by pair loops and picks,
// over locals and temporaries of every kind, the list's elements replaced,
// the list cleared or replaced, and a loop failing after its read;
// then floor, ceil, sqrt, abs, min and max of arguments whose kind
// changes, their results over locals that held other kinds; then the
// floats of vector, colour and list elements read where they lie and
// lists read at an int array's element, over kinds and indexes that change;
// then functions inherited one and two levels down, called at one site
// over several classes, by names in values and constants, through callv and
// FuncRefs, with scripts replaced; then fields of records read by name
// into locals, as keys, as lists and as indexes, totals kept by a field,
// and text keys made at run time in small and large maps; then
// components of vectors and colours read into temporaries and locals that
// held list elements (plain objects, some freed, and counted ones); then
// loops over lists started again at the same sites while the container
// changes kind, is replaced, grown or cleared, nested and read out of a
// dictionary, with objects that log their release as elements; then
// compound updates of elements at computed indices (`a[y * w + x] += v`)
// of pooled arrays, lists, dictionaries and a member's list, the indexes'
// locals and the containers changing kind between them; and then links
// that log their release walked through their `next` into locals and
// walked again by a local between the first walk's local and its
// temporary, with the head dropped, links cut, their next replaced by
// other kinds and locals dropped while a temporary holds their link;
// then a walk's step to the next link (`s = o`, then `o = o.next` or
// `o = s.next`) from values of every kind in s, over links of other kinds,
// the link left released by the step and cutting the walk, and two links
// holding each other; then records found by name in a dictionary and
// their fields read into locals and operands over temporaries that held
// records, texts and numbers, the records and the names replaced and
// erased between rounds; then cells of lists of lists written and updated
// over cells of other kinds, rows shared, replaced and cut meanwhile; then
// vector operators at sites whose operands change kind, their results over
// locals of every kind; objects of five classes (overriding, inheriting,
// unrelated, one with a setter and getter) at the same call and member
// sites, and a base function calling their overrides, while elements
// change class or are replaced by other values; and, last, records'
// fields by constant names compared, added into one another, counted,
// written and read, the records replaced, shared under two names, grown,
// cleared and keyed by pieces, their fields turned to other kinds or
// erased; then texts made again and tested with has() before they are
// used as keys; then number steps of two ints, two reals and an int and a real
// either way round (and of values of other kinds) on locals, an object's
// own members and list and real-array elements, an operand's kind changed
// between rounds, results over a text, the ints' ends and the errors of a
// zero divisor and of a real under `%`.
// After those, members of other objects written with objects
// (the same one again, one whose last count the member held), nulls,
// numbers and texts, by a method on self and its argument too, and
// counted by constants and locals, the objects replaced and given
// another class's script between the writes; a setter, a missing member
// and a built-in object's write among them.
// Then chains of joins (`a + "-" + b`, `a + "-" + l[i]`) over
// locals, members, literals, elements, str() and method results, with a
// piece of another kind (a node path among them) at any place of the
// chain, the result into a local, a member, a key or over one of its own
// pieces.
// Then calls on other objects that end with plain values,
// none, texts and objects, base functions on derived objects, receivers
// whose script changes or goes, callers whose script the callee takes
// away, callees that yield, and calls with the wrong argument count.
// Then fields of records and members of objects tested against
// constants, the fields' kinds changed and the records erased and
// replaced between the tests. Then walks of links that log their
// release, each `p = p.next` read over a loop head entered from before
// the loop too, frames ending in the body by a return or an error, links
// cut and nexts turned to other kinds.
// Oracle: the program run
// with the fast paths on and off gives the same value (every value it
// computed is appended to the list it returns) and the same script errors,
// byte for byte, but for the sign a NaN prints with and the instance
// numbers of objects (see below).
//
// Every program ends soon: loops run at most a few steps (range arguments
// are literals or `x % 7`, while loops count to a literal) and nest at most
// three deep in "run" and one in "h1"; a function calls only the ones
// written before it, and `rec`, whose depth is its argument (below 6, or
// past the limit at most four times, outside the loops); `y0` is called at
// most four times a program, and each of its calls goes on at most three
// times.

#include "core/globals.h"
#include "fuzz/fuzz_ovscript_setup.h"
#include "modules/ovscript/ov_script.h"
#include "modules/ovscript/register_types.h"

#include <pthread.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

std::string fp_errors;

void fp_capture_error(void *, const char *p_function, const char *, int p_line, const char *p_error, const char *p_detail,
                      ErrorHandlerType p_type) {
	fp_errors += std::string(p_type == HANDLER_TYPE_SCRIPT ? "SCRIPT " : "ERROR ") + p_function + ":" +
	             std::to_string(p_line) + ": " + (p_detail && p_detail[0] ? p_detail : p_error) + "\n";
}

// A built-in class whose methods and properties take numbers of each kind
// (a float, an int, a bool, a double, an enum), for the number section: each
// result shows what the member was given.
class FpNumbers : public Reference {
	OV_CLASS(FpNumbers, Reference);

public:
	enum Mode : int {
		MODE_A,
		MODE_B,
	};

private:
	float f = 0;
	int i = 0;
	bool b = false;

public:
	void set_f(float p_f) { f = p_f; }
	float get_f() const { return f; }
	void set_i(int p_i) { i = p_i; }
	int get_i() const { return i; }
	void set_b(bool p_b) { b = p_b; }
	bool get_b() const { return b; }
	String mix(int p_i, double p_d, bool p_b, Mode p_m) const { return itos(p_i) + "/" + rtos(p_d) + "/" + (p_b ? "t" : "f") + "/" + itos(p_m); }

protected:
	static void _bind_methods() {
		ObjectTypeDB::bind_method(_MD("set_f", "f"), &FpNumbers::set_f);
		ObjectTypeDB::bind_method(_MD("get_f"), &FpNumbers::get_f);
		ObjectTypeDB::bind_method(_MD("set_i", "i"), &FpNumbers::set_i);
		ObjectTypeDB::bind_method(_MD("get_i"), &FpNumbers::get_i);
		ObjectTypeDB::bind_method(_MD("set_b", "b"), &FpNumbers::set_b);
		ObjectTypeDB::bind_method(_MD("get_b"), &FpNumbers::get_b);
		ObjectTypeDB::bind_method(_MD("mix", "i", "d", "b", "m"), &FpNumbers::mix);
		ObjectTypeDB::add_property(get_type_static(), PropertyInfo(Variant::REAL, "fv"), "set_f", "get_f");
		ObjectTypeDB::add_property(get_type_static(), PropertyInfo(Variant::INT, "iv"), "set_i", "get_i");
		ObjectTypeDB::add_property(get_type_static(), PropertyInfo(Variant::BOOL, "bv"), "set_b", "get_b");
	}
};

// A plain object (no reference count) whose setter and method take their
// texts by value, for the handed-texts section.
class FpTexts : public Object {
	OV_CLASS(FpTexts, Object);

	String t;

public:
	void set_t(String p_t) { t = std::move(p_t); }
	String get_t() const { return t; }
	String pair(String p_a, String p_b) const { return p_a + "|" + p_b; }

protected:
	static void _bind_methods() {
		ObjectTypeDB::bind_method(_MD("set_t", "t"), &FpTexts::set_t);
		ObjectTypeDB::bind_method(_MD("get_t"), &FpTexts::get_t);
		ObjectTypeDB::bind_method(_MD("pair", "a", "b"), &FpTexts::pair);
		ObjectTypeDB::add_property(get_type_static(), PropertyInfo(Variant::STRING, "tv"), "set_t", "get_t");
	}
};

// Writes one program from the input; past its end every choice is 0, which
// always picks a leaf, so generation ends.
class ProgramWriter {
	const uint8_t *data;
	size_t size;
	size_t at = 0;
	std::string out;
	int loop_depth = 0;
	int max_loops = 0; // loops that may nest in the function being written
	int function = 0;  // 0 h0, 1 h1, 2 run: a function calls only those before it
	int next_name = 0;
	std::string locals[8];
	int local_count = 0;

	int deep_recursions = 0;
	int suspended_calls = 0;

	int pick(int p_choices) { return at < size ? data[at++] % p_choices : 0; }

	// A recursion past the call-depth limit ends in a script error in each
	// of its thousand frames: written where it runs once (outside every
	// loop of "run"; h0 and h1 are called from loops) and at most four
	// times a program. In h1, called from three nested loops, it ran 512
	// times: half a million script errors, each formatted and reported,
	// 48 s in the fuzz build for the two runs (each error the same work, on
	// either path).
	bool deep_recursion_allowed() const { return function == 2 && loop_depth == 0 && deep_recursions < 4; }

	std::string literal() {
		// Reals come from members, so the compiler folds no constant
		// expression into a NaN (its constant table cannot hold one yet).
		static const char *const values[] = { "0", "1", "-1", "7", "3", "2147483647", "-2147483648", "46341", "65536",
			                                  "r0", "r1", "r2", "r3", "true", "false", "null", "\"s\"", "m", "self.m", "self.r1" };
		return values[pick(sizeof(values) / sizeof(values[0]))];
	}

	std::string expression(int p_depth) {
		const int kind = p_depth <= 0 ? pick(2) : pick(11);
		switch (kind) {
			case 0:
				return literal();
			case 1:
				return local_count ? locals[pick(local_count)] : literal();
			case 2:
			case 3:
			case 4: {
				static const char *const ops[] = { "+", "-", "*", "/", "%", "==", "!=", "<", "<=", ">", ">=" };
				const char *op = ops[pick(11)];
				return "(" + expression(p_depth - 1) + " " + op + " " + expression(p_depth - 1) + ")";
			}
			case 5:
				return "-" + expression(p_depth - 1);
			case 6:
				if (function == 0) {
					return literal();
				}
				switch (pick(4)) {
					case 0:
						return "h0(" + expression(p_depth - 1) + ", " + expression(p_depth - 1) + ")";
					case 1:
						return "self.h0(" + expression(p_depth - 1) + ", " + expression(p_depth - 1) + ")";
					case 2: {
						// Calls by name on the inner-class object, whose
						// script may have changed or which may have been
						// made anew since (and `fo` with it gone): call and
						// callv of a function it has, with a default
						// argument, too many or too few arguments, one it
						// lacks, a native method, and a funcref held in a
						// member or made anew.
						static const char *const forms[] = { "obj.call(\"add\", @, @)", "obj.call(\"add\", @)", "obj.callv(\"add\", [@, @])",
							                                 "obj.callv(\"add\", [@])", "obj.callv(\"add\", [@, @, 1])", "obj.call(\"add\")",
							                                 "obj.call(\"nope\", @)", "obj.callv(\"has_method\", [\"add\"])", "fo.call_func(@, @)",
							                                 "funcref(obj, \"add\").call_func(@)", "fo.call_func(@, @, @)",
							                                 "obj.emit_signal(\"ev\", @, @)", "obj.emit_signal(\"ev\", @)" };
						std::string form = forms[pick(sizeof(forms) / sizeof(forms[0]))];
						for (size_t at = form.find('@'); at != std::string::npos; at = form.find('@', at)) {
							const std::string arg = expression(p_depth - 1);
							form.replace(at, 1, arg);
							at += arg.size();
						}
						return form;
					}
					default: {
						// Through a FuncRef: of self, of a function the
						// script lacks, or with one argument too many.
						static const char *const refs[] = { "funcref(self, \"h0\")", "funcref(self, \"h9\")", "fr" };
						const int which = pick(3);
						std::string args = expression(p_depth - 1) + ", " + expression(p_depth - 1);
						if (pick(8) == 0) {
							args += ", 1";
						}
						return std::string(refs[which]) + ".call_func(" + args + ")";
					}
				}
			case 7:
				if (pick(8) || !deep_recursion_allowed()) {
					return "rec(" + expression(p_depth - 1) + " % 6)";
				}
				deep_recursions++;
				return "rec(1100)";
			case 8:
				return "out[" + index() + "]";
			case 9:
				switch (pick(5)) {
					case 0:
						return "dd[" + index() + "]";
					case 4: {
						// An element of an int or real array, or of the one
						// sharing ta's block until ta is written.
						static const char *const typed[] = { "ta[", "tr[", "tc[" };
						return typed[pick(3)] + index() + "]";
					}
					case 1:
						// An element of an element: arrays and a dictionary
						// in an array, and a string among them.
						return "grid[" + index() + "][" + index() + "]";
					case 2:
						return pick(2) ? "obj.f" : "obj.g";
					default:
						return "obj.s";
				}
			default:
				return "abs(" + expression(p_depth - 1) + ")";
		}
	}

	// An index of the list or the dictionary: in range or not, negative,
	// real, a string or null.
	std::string index() {
		static const char *const values[] = { "0", "1", "-1", "2", "1.5", "\"s\"", "null" };
		return pick(2) ? values[pick(7)] : "(" + expression(1) + ") % 4";
	}

	std::string range_argument() {
		static const char *const values[] = { "0", "1", "-1", "3", "-3", "5", "2.5", "\"x\"" };
		return pick(3) ? values[pick(8)] : "(" + expression(1) + ") % 7";
	}

	void line(int p_indent, const std::string &p_text) {
		out.append(p_indent, '\t');
		out += p_text + "\n";
	}

	void block(int p_indent, int p_count) {
		const int n = 1 + pick(p_count);
		for (int i = 0; i < n; i++) {
			statement(p_indent);
		}
	}

	void statement(int p_indent) {
		const int kind = pick(loop_depth < max_loops ? 10 : 6);
		switch (kind) {
			case 0:
			case 1:
				if (local_count) {
					line(p_indent, locals[pick(local_count)] + (pick(2) ? " = " : " += ") + expression(2));
					break;
				}
				[[fallthrough]];
			case 2:
				line(p_indent, "out.append(" + expression(3) + ")");
				break;
			case 3:
				if (pick(3) == 0) {
					// A member of another object: a plain one, one with a
					// setter, or one the object lacks.
					static const char *const targets[] = { "obj.f", "obj.g", "obj.s", "obj.nope", "self.m" };
					line(p_indent, std::string(targets[pick(5)]) + " = " + expression(2));
				} else if (pick(2)) {
					line(p_indent, "m = " + expression(2));
				} else {
					static const char *const lists[] = { "out[", "dd[", "grid[1][", "grid[2][", "ta[", "tr[", "tc[" };
					line(p_indent, lists[pick(7)] + index() + "] = " + expression(2));
				}
				break;
			case 4:
				if (loop_depth) {
					line(p_indent, pick(2) ? "break" : "continue");
				} else {
					// Now and then what the calls by name find changes: the
					// object's script, or the object itself (the old one
					// freed, `fo` left naming it).
					static const char *const forms[] = { "out.append(m)", "out.append(m)", "obj.set_script(Other)", "obj = Inner.new()" };
					line(p_indent, forms[function == 2 ? pick(4) : 0]);
				}
				break;
			case 5:
				if (function == 2 && suspended_calls < 4 && pick(2)) {
					suspended_call(p_indent);
					break;
				}
				line(p_indent, function == 2 ? "out.append(h1(" + expression(2) + "))" : "out.append(a)");
				break;
			case 6:
			case 7: {
				const std::string name = "i" + std::to_string(next_name++);
				std::string args = range_argument();
				const int extra = pick(3);
				if (extra >= 1) {
					args += ", " + range_argument();
				}
				if (extra == 2) {
					static const char *const steps[] = { "1", "-1", "2", "-2", "3", "0", "m % 3" };
					args += ", " + std::string(steps[pick(7)]);
				}
				line(p_indent, "for " + name + " in range(" + args + "):");
				loop_depth++;
				const int saved = local_count;
				if (local_count < 8) {
					locals[local_count++] = name;
				}
				block(p_indent + 1, 3);
				local_count = saved;
				loop_depth--;
			} break;
			case 8: {
				if (pick(3) == 0) {
					// Over the elements of an array, which the body may
					// change in place (not grow).
					const std::string name = "e" + std::to_string(next_name++);
					line(p_indent, "for " + name + " in " + (pick(2) ? "grid:" : "grid[" + index() + "]:"));
					loop_depth++;
					const int saved = local_count;
					if (local_count < 8) {
						locals[local_count++] = name;
					}
					block(p_indent + 1, 2);
					local_count = saved;
					loop_depth--;
					break;
				}
				line(p_indent, "if " + expression(2) + ":");
				block(p_indent + 1, 2);
				if (pick(2)) {
					line(p_indent, "else:");
					block(p_indent + 1, 2);
				}
			} break;
			default: {
				const std::string name = "w" + std::to_string(next_name++);
				line(p_indent, "var " + name + " = 0");
				line(p_indent, "while " + name + " < " + std::to_string(pick(5)) + ":");
				line(p_indent + 1, name + " += 1");
				loop_depth++;
				block(p_indent + 1, 2);
				loop_depth--;
			} break;
		}
	}

	// A call of y0 and what goes on with it: each step emits the signal or
	// resumes what the call handed back while that is still an object
	// (a spent state refuses, with its report, on both paths alike).
	void suspended_call(int p_indent) {
		suspended_calls++;
		const std::string name = "s" + std::to_string(next_name++);
		line(p_indent, "var " + name + " = y0(" + expression(1) + ", " + std::to_string(pick(4)) + ", \"sg\")");
		line(p_indent, "out.append(typeof(" + name + "))");
		const int steps = 1 + pick(3);
		for (int i = 0; i < steps; i++) {
			if (pick(2)) {
				line(p_indent, "emit_signal(\"sg\", " + expression(1) + ")");
			} else {
				line(p_indent, "if typeof(" + name + ") == TYPE_OBJECT:");
				line(p_indent + 1, name + " = " + name + ".resume(" + expression(1) + ")");
				line(p_indent + 1, "out.append(typeof(" + name + "))");
			}
		}
	}

	// y0(a, k, nm): down k calls of itself, then one to three yields, each
	// followed by a use of what it was given.
	void suspending_function() {
		function = 0;
		max_loops = 0;
		out += "func y0(a, k, nm):\n";
		line(1, "if k > 0:");
		line(2, "return y0(a + 1, k - 1, nm)");
		locals[0] = "a";
		locals[1] = "k";
		local_count = 2;
		const int yields = 1 + pick(3);
		for (int i = 0; i < yields; i++) {
			static const char *const forms[] = { "yield()", "yield(self, \"sg\")", "yield(self, nm)" };
			const std::string got = "g" + std::to_string(i);
			line(1, "var " + got + " = " + forms[pick(3)]);
			if (local_count < 8) {
				locals[local_count++] = got;
			}
			line(1, "out.append(" + expression(2) + ")");
		}
		line(1, "return " + expression(2));
		out += "\n";
	}

	// A statement on `bo`, a built-in object or one with a script: its
	// properties read and written by get/set of a constant name and by
	// name, its methods called, the object or its script changed, and a
	// short loop of such statements, so that a site sees one class many
	// times and then another.
	void builtin_statement(int p_indent, int p_depth) {
		static const char *const properties[] = { "resource/name", "resource/path", "nothing", "f", "CONNECT_ONESHOT" };
		const std::string property = properties[pick(5)];
		switch (pick(p_depth > 0 ? 8 : 7)) {
			case 0: {
				static const char *const objects[] = { "Resource.new()", "weakref(obj)", "Rsc.new()", "obj" };
				line(p_indent, std::string("bo = ") + objects[pick(4)]);
			} break;
			case 1: {
				static const char *const scripts[] = { "Rsc", "null", "Inner" };
				line(p_indent, std::string("bo.set_script(") + scripts[pick(3)] + ")");
			} break;
			case 2:
				line(p_indent, "bo.set(\"" + property + "\", " + expression(2) + ")");
				break;
			case 3:
				line(p_indent, "out.append(bo.get(\"" + property + "\"))");
				break;
			case 4: {
				static const char *const forms[] = { "bo.set_name(@)", "out.append(bo.get_name())", "out.append(bo.get_name(@))", "out.append(bo.has_method(\"add\"))" };
				std::string form = forms[pick(4)];
				const size_t at = form.find('@');
				if (at != std::string::npos) {
					form.replace(at, 1, expression(2));
				}
				line(p_indent, form);
			} break;
			case 5:
				line(p_indent, pick(2) ? "out.append(bo.CONNECT_ONESHOT)" : "out.append(bo.f)");
				break;
			case 6:
				line(p_indent, "bo.f = " + expression(2));
				break;
			default: {
				line(p_indent, "for j" + std::to_string(next_name++) + " in range(3):");
				const int n = 1 + pick(3);
				for (int i = 0; i < n; i++) {
					builtin_statement(p_indent + 1, p_depth - 1);
				}
			} break;
		}
	}

	// A statement on `kv`, a value of a kind that is not an object: its
	// methods called (some changing it in place, some it lacks, some with
	// arguments of the wrong kind or count), and the value replaced by one
	// of another kind, also in a short loop, so that a site sees one kind
	// many times and then another. A hash is taken twice and the two
	// compared: a dictionary's is its record's address, which differs
	// between the two runs.
	void kind_statement(int p_indent, int p_depth) {
		switch (pick(p_depth > 0 ? 4 : 3)) {
			case 0: {
				static const char *const values[] = { "\"text\"", "[1, \"b\", 2.5]", "{1: 2, \"k\": [3]}", "Vector2(3, 4)", "Vector3(1, 2, 2)",
					                                  "IntArray([7, 8])", "5", "null", "Quat(1, 2, 3, 4)", "FloatArray([0.5])" };
				line(p_indent, std::string("kv = ") + values[pick(10)]);
			} break;
			case 1: {
				static const char *const forms[] = { "kv.length()", "kv.size()", "kv.find(@)", "kv.has(@)", "kv.normalized()", "kv.dot(kv)",
					                                 "kv.empty()", "kv.substr(1, 2)", "kv.begins_with(@)", "kv.find(@, 1)", "kv.hash() - kv.hash()", "kv.size(@)" };
				std::string form = forms[pick(12)];
				const size_t at = form.find('@');
				if (at != std::string::npos) {
					form.replace(at, 1, expression(2));
				}
				line(p_indent, "out.append(" + form + ")");
			} break;
			case 2: {
				static const char *const forms[] = { "kv.append(@)", "kv.push_back(@)", "kv.erase(@)", "kv.insert(0, @)" };
				std::string form = forms[pick(4)];
				form.replace(form.find('@'), 1, expression(2));
				line(p_indent, form);
				line(p_indent, "out.append(kv)");
			} break;
			default: {
				line(p_indent, "for j" + std::to_string(next_name++) + " in range(3):");
				const int n = 1 + pick(3);
				for (int i = 0; i < n; i++) {
					kind_statement(p_indent + 1, p_depth - 1);
				}
			} break;
		}
	}

	// A call on a new inner-class object whose callee has this object take
	// the callee's script away, or put Other's in its place, or keep it
	// (detach, by the argument's value), and then goes on: called as a
	// method, as one of two calls on that object at once, through a
	// funcref, as the target of a signal, and continued after a yield.
	// Each call so reached ends where its instance went.
	void detaching_call(int p_indent) {
		line(p_indent, "obj = Inner.new()");
		const std::string arg = expression(1);
		switch (pick(5)) {
			case 0:
				line(p_indent, "out.append(obj.cut(self, " + arg + "))");
				break;
			case 1:
				line(p_indent, "out.append(obj.twice(self, " + arg + "))");
				break;
			case 2:
				line(p_indent, "out.append(funcref(obj, \"cut\").call_func(self, " + arg + "))");
				break;
			case 3:
				line(p_indent, "connect(\"cs\", obj, \"cut\", [], CONNECT_ONESHOT)");
				line(p_indent, "emit_signal(\"cs\", self, " + arg + ")");
				break;
			default: {
				const std::string name = "d" + std::to_string(next_name++);
				line(p_indent, "var " + name + " = obj.ygen(self, " + arg + ")");
				line(p_indent, "if typeof(" + name + ") == TYPE_OBJECT:");
				line(p_indent + 1, "out.append(" + name + ".resume(" + expression(1) + "))");
			} break;
		}
		line(p_indent, "out.append(obj.get_script() == Inner)");
	}

	// An element of a list used as another container's index (`dd[names[i]]`)
	// or copied into a local (`v0 = names[i]`), the lists and the
	// dictionary holding strings, numbers, null, objects and lists; and
	// what changes them between such reads.
	void borrowed_statement() {
		// Each choice taken in the order written, so that an input reads
		// the same whatever order the compiler evaluates operands in.
		static const char *const lists[] = { "names", "out", "grid[1]" };
		const std::string list = lists[pick(3)];
		const int kind = pick(10);
		const std::string local = pick(2) ? "v0" : "v1";
		const std::string at = kind == 8 || kind == 9 ? std::string() : index();
		switch (kind) {
			case 0:
				line(1, local + " = " + list + "[" + at + "]");
				break;
			case 1:
				line(1, "out.append(dd[" + list + "[" + at + "]])");
				break;
			case 2:
				line(1, "v0 = " + std::string(pick(2) ? "dd" : "names") + "[names[" + at + "]]");
				break;
			case 3: {
				const std::string value = expression(1);
				line(1, "dd[" + list + "[" + at + "]] = " + value);
				break;
			}
			case 4: {
				// An object among the names (as a key too), or a list.
				static const char *const values[] = { "obj", "Inner.new()", "grid[1]", "\"k\"", "7" };
				line(1, "names[" + at + "] = " + values[pick(5)]);
				break;
			}
			case 5:
				line(1, "dd[obj] = " + list + "[" + at + "]");
				break;
			case 6:
				line(1, "out.append([v0, v1])");
				break;
			case 7:
				// Whether an object read out of a list is still alive: a
				// temporary the stored path leaves holding it keeps it.
				line(1, "wr = weakref(" + list + "[" + at + "])");
				break;
			case 8:
				line(1, "out.append(wr.get_ref() != null)");
				break;
			default:
				line(1, local + " = null");
				break;
		}
	}

	// A string value for the text statements: an element of `texts`, a
	// local, a literal (empty and non-ASCII ones among them) or a value of
	// another kind.
	std::string text_operand() {
		static const char *const values[] = { "texts[0]", "texts[1]", "texts[2]", "texts[3]", "t0", "t1", "\"\"", "\"a,b\"", "\"\u00e9t\u00e9\"",
			                                  "\",\"", "7", "null", "2.5", "true", "[\"a\"]", "texts[t0.length() % 4]" };
		return values[pick(16)];
	}

	std::string text_int() {
		static const char *const values[] = { "0", "1", "-1", "2", "9", "-7", "2.5", "\"1\"", "null" };
		return values[pick(9)];
	}

	// Strings as receivers, arguments, keys and operands: their methods
	// called with arguments of the declared kinds and others, compared with
	// each other and with other kinds, copied out of a list into locals,
	// with the list and the copies changed between the reads.
	void text_statement() {
		// Each choice taken in the order written, as in borrowed_statement.
		const std::string a = text_operand();
		switch (pick(9)) {
			case 0: {
				static const char *const forms[] = { "length()", "empty()", "find(@)", "find(@, #)", "begins_with(@)", "substr(#, #)", "ord_at(#)",
					                                 "split(@)", "split(@, false)", "split(@, 0)", "find()", "length(1)" };
				std::string form = forms[pick(12)];
				for (size_t at = form.find_first_of("@#"); at != std::string::npos; at = form.find_first_of("@#", at)) {
					const std::string arg = form[at] == '@' ? text_operand() : text_int();
					form.replace(at, 1, arg);
					at += arg.size();
				}
				line(1, "out.append((" + a + ")." + form + ")");
			} break;
			case 1: {
				static const char *const ops[] = { "==", "!=", "<", "<=", ">", ">=" };
				const std::string op = ops[pick(6)];
				const std::string b = text_operand();
				if (pick(2)) {
					line(1, "out.append(" + a + " " + op + " " + b + ")");
				} else {
					line(1, "if " + a + " " + op + " " + b + ":");
					line(2, "out.append(\"y\")");
				}
			} break;
			case 2: {
				const std::string local = pick(2) ? "t0" : "t1";
				line(1, local + " = texts[" + text_int() + " % 4]");
			} break;
			case 3:
				line(1, "texts[" + std::to_string(pick(4)) + "] = " + text_operand());
				break;
			case 4: {
				const std::string local = pick(2) ? "t0" : "t1";
				line(1, local + " += " + text_operand());
			} break;
			case 5:
				line(1, "dd[" + a + "] = " + text_int());
				break;
			case 6:
				line(1, "out.append(dd.has(" + a + "))");
				break;
			case 7:
				line(1, "out.append([dd.size(), texts.size(), t0, t1])");
				break;
			default:
				line(1, "for w in (" + a + ")" + (pick(2) ? ".split(\",\")" : ".split(\",\", false)") + ":");
				line(2, "t1 = w");
				line(2, "out.append(w < t0)");
				break;
		}
	}

	// A built-in object's setters given values from the call's slots, a
	// member and constants (the slot written after the call), and number
	// steps whose result slot, a temporary, held a list, a string or an
	// object before.
	void placed_statement() {
		switch (pick(8)) {
			case 0:
				line(1, "pn.set_name(pv)");
				break;
			case 1:
				line(1, "pn.set_name(m)");
				break;
			case 2:
				line(1, "pn.set(\"resource/name\", pv + \"q\")");
				break;
			case 3: {
				const std::string value = expression(1);
				line(1, "pv = " + value);
				break;
			}
			case 4:
				line(1, "pv += \"z\"");
				break;
			case 5:
				line(1, "out.append(pn.get_name())");
				break;
			case 6: {
				static const char *const held[] = { "grid[1]", "grid[3]", "obj", "names", "pv" };
				line(1, std::string("out.append(") + held[pick(5)] + ")");
				break;
			}
			default: {
				const std::string value = expression(1);
				line(1, "out.append(" + value + " * 3 + 1 < r0)");
				break;
			}
		}
	}

	// Counted objects copied out of a list and out of members into locals
	// that held objects before (the same one, another one, the last hold
	// of one, a string): locals declared from an element in a loop (whose
	// slot and the temporary still hold the last step's element at the
	// next read, and which a number computed after may overwrite) and
	// outside one, a loop's element copied on, the list's
	// elements replaced or dropped between the copies, and whether an
	// object is still alive (a weak reference to it) after each.
	void counted_statement() {
		static const char *const locals_[] = { "c0", "c1" };
		static const char *const values[] = { "Inner.new()", "null", "\"k\"", "obj", "c0", "c1" };
		const std::string local = locals_[pick(2)];
		switch (pick(9)) {
			case 0: {
				const std::string k = "k" + std::to_string(next_name++);
				const std::string v = "cv" + std::to_string(next_name++);
				line(1, "for " + k + " in range(" + std::to_string(1 + pick(3)) + "):");
				line(2, "var " + v + " = cs[" + (pick(2) ? k : "(" + k + " + 1) % 3") + "]");
				if (pick(2)) {
					// A number into the slots that held the element.
					line(2, "var cn" + std::to_string(next_name++) + " = r0 - 0.25 * " + k);
				}
				if (pick(2)) {
					line(2, "cs[" + k + "] = " + values[pick(6)]);
				}
				if (pick(2)) {
					line(2, local + " = " + v);
				}
				line(2, "out.append(cw.get_ref() != null)");
			} break;
			case 1:
				line(1, "var cv" + std::to_string(next_name++) + " = cs[" + index() + "]");
				break;
			case 2:
				line(1, "cs[" + index() + "] = " + values[pick(6)]);
				break;
			case 3:
				line(1, local + " = " + (pick(2) ? "cs[" + index() + "]" : std::string(locals_[pick(2)])));
				break;
			case 4:
				line(1, "out.append(cw.get_ref() != null)");
				break;
			case 5:
				line(1, "if typeof(" + local + ") == TYPE_OBJECT:");
				line(2, "cw = weakref(" + local + ")");
				break;
			case 6:
				line(1, "for e in cs:");
				line(2, local + " = e");
				if (pick(2)) {
					line(2, "cs[" + index() + "] = null");
				}
				break;
			case 7:
				// A member holding an object, read into the slot holding its
				// container.
				line(1, "if typeof(" + local + ") == TYPE_OBJECT and " + local + ".get_script() == Inner:");
				line(2, local + ".f = cs[" + index() + "]");
				line(2, local + " = " + local + ".f");
				break;
			default:
				line(1, local + " = " + (pick(2) ? "null" : "\"s\""));
				break;
		}
	}

	// A short loop over `bs`, built-in objects of several classes (counted
	// ones, a weak reference, a scripted one, a funcref), so that each site
	// sees one class after another: their bound methods called with
	// arguments of the parameter's kind and of others (a local, a member, a
	// temporary, the loop's counter), get() and set() by a constant name,
	// and an element replaced between the calls.
	void mixed_statement() {
		const std::string loop = "k" + std::to_string(next_name++);
		line(1, "for " + loop + " in range(" + std::to_string(2 + pick(6)) + "):");
		const std::string at = "(" + loop + " + " + std::to_string(pick(6)) + ") % 6";
		const std::string base = pick(2) ? "bs[" + at + "]" : "bq";
		line(2, "bq = bs[" + at + "]");
		static const char *const args[] = { "bv", "m", "true", "\"s\"", "null", "[1]", "1.5" };
		const int n = 1 + pick(4);
		for (int i = 0; i < n; i++) {
			const int a = pick(9);
			const std::string arg = a == 7 ? loop : a == 8 ? expression(1) : args[a];
			switch (pick(9)) {
				case 0:
					line(2, base + ".set_block_signals(" + arg + ")");
					break;
				case 1:
					line(2, "out.append(" + base + ".is_blocking_signals())");
					break;
				case 2:
					// Unguarded now and then: a class without the method
					// reports, and the run ends there.
					if (pick(4)) {
						line(2, "if " + base + ".has_method(\"get_name\"):");
						line(3, "out.append(" + base + ".get_name())");
					} else {
						line(2, "out.append(" + base + ".get_name())");
					}
					break;
				case 3:
					line(2, "if " + base + ".has_method(\"set_name\"):");
					line(3, base + ".set_name(" + arg + ")");
					break;
				case 4:
					line(2, "out.append(" + base + ".get(\"resource/name\"))");
					break;
				case 5:
					line(2, base + ".set(\"resource/name\", " + arg + ")");
					break;
				case 6:
					line(2, "bv = " + (pick(2) ? arg : "str(" + loop + ")"));
					break;
				case 7: {
					static const char *const objects[] = { "Resource.new()", "Reference.new()", "weakref(bq)", "Rsc.new()", "funcref(obj, \"add\")", "null" };
					line(2, "bs[" + std::to_string(pick(6)) + "] = " + objects[pick(6)]);
				} break;
				default:
					line(2, "out.append(" + base + ".is_blocking_signals() == " + arg + ")");
					break;
			}
		}
	}

	// Members of list elements read and written where the elements lie
	// (`ms[i].f`, `ms[i].g += v`, `ms[i].f.f`): elements of three inner
	// classes (the member at another slot in each, one with a setter, one
	// none has), the object `obj`, a built-in object, a number, a string
	// and null; the list's elements replaced between the reads and
	// inside a write's value (the write-back then puts the old element
	// back), a member holding an object read through, and whether an
	// element dropped from the list is still alive; and members of values
	// of other kinds.
	// Reads that may fail go through pat() (and writes through pset()),
	// whose error ends that call only; a read in range is made in run().
	void pool_statement() {
		static const char *const arrays[] = { "pv", "pk", "pz[0]", "pz[1]", "pz[2]", "pz[3]", "pz[4]", "pe" };
		static const char *const indices[] = { "0", "1", "2", "-1", "1.0", "\"0\"", "r0" };
		const std::string array = arrays[pick(8)];
		const std::string at = indices[pick(7)];
		switch (pick(7)) {
			case 0:
				line(1, "out.append(pat(" + array + ", " + at + "))");
				break;
			case 6: {
				// size, get, set and push_back through pm(), which the
				// arrays' kinds and the arguments' change at its sites.
				static const char *const values[] = { "Vector2(7, 8)", "Vector3(1, 2, 3)", "Color(1, 0, 0)", "5", "pz[1][0]" };
				const std::string how = std::to_string(pick(4));
				const std::string value = pick(6) ? values[pick(5)] : expression(1);
				line(1, "out.append(pm(" + array + ", " + how + ", " + at + ", " + value + "))");
			} break;
			case 1:
				// Every array but pe holds an element 0, and pv, pk and the
				// colours a second.
				line(1, "out.append(" + std::string(arrays[pick(5)]) + "[" + (pick(2) ? "0" : "pv.size() - pv.size()") + "])");
				break;
			case 2:
				line(1, "pe = " + std::string(arrays[pick(6)]) + "[0]");
				break;
			case 3: {
				const std::string k = "k" + std::to_string(next_name++);
				line(1, "for " + k + " in range(" + std::to_string(2 + pick(4)) + "):");
				line(2, "out.append(pat(pz[" + k + "], " + (pick(2) ? k + " % 2" : at) + "))");
			} break;
			case 4:
				line(1, std::string(pick(2) ? "pk" : "pv") + ".push_back(Vector2(" + std::to_string(pick(9)) + ", 0.5))");
				break;
			default: {
				const std::string value = pick(3) ? "Vector2(7, 8)" : expression(1);
				if (pick(2)) {
					line(1, std::string(pick(2) ? "pk" : "pv") + "[" + std::to_string(pick(2)) + "] = Vector2(" + std::to_string(pick(9)) + ", 8)");
				} else {
					line(1, "out.append(pset(" + array + ", " + at + ", " + value + "))");
				}
			} break;
		}
	}

	// An operand of a vector operator of the kind p_kind (0: 2D, 1: 3D):
	// an element of its list or its local, once in a while a value of
	// another kind, which no operator of the kind takes.
	std::string vector_operand(int p_kind) {
		static const char *const flat[] = { "va[0]", "va[1]", "va[2]", "vq" };
		static const char *const deep[] = { "vb[0]", "vb[1]", "vr" };
		static const char *const other[] = { "vc", "\"s\"", "null", "vb[1]", "va[0]" };
		if (pick(10) == 0) {
			return other[pick(5)];
		}
		return p_kind ? deep[pick(3)] : flat[pick(4)];
	}

	// A number: an int, a real no float holds exactly, one past a float's
	// range, a bool; the first three from slots, which no constant folds.
	std::string vector_number() {
		static const char *const values[] = { "vn[0]", "vn[1]", "vn[5]", "vn[2]", "vn[3]", "r0", "r1", "2", "0.1", "vn[4]" };
		return values[pick(10)];
	}

	// An argument of a vector's or a colour's constructor: the first one
	// never a constant (the compiler makes a value of constants itself),
	// mostly numbers, sometimes a value the constructor refuses or converts.
	std::string vector_argument(bool p_first) {
		static const char *const values[] = { "vn[0]", "vn[1]", "vn[5]", "vn[2]", "vn[3]", "r1", "r3", "1", "-2", "0.1", "2147483647", "vn[4]", "null", "\"2\"", "va[0]", "m" };
		const int count = p_first ? 7 : 11;
		return values[pick(8) ? pick(count) : 11 + pick(5)];
	}

	void vector_statement() {
		static const char *const ops[] = { "+", "-", "*", "/" };
		static const char *const targets[] = { "vq", "vr" };
		switch (pick(6)) {
			case 0:
			case 1: {
				// Two vectors, or a vector and a number either side.
				const int kind = pick(2);
				const std::string a = vector_operand(kind);
				const bool scale = pick(3) == 0;
				const std::string b = scale ? vector_number() : vector_operand(kind);
				// A number scales; once in a while it is added or divided by.
				const std::string op = pick(8) ? (scale ? "*" : ops[pick(3)]) : ops[pick(4)];
				const std::string target = pick(6) ? targets[kind] : "vt";
				if (pick(4)) {
					line(1, target + " = " + a + " " + op + " " + b);
				} else {
					line(1, target + " = " + b + " " + op + " " + a);
				}
				line(1, "out.append(" + target + ")");
			} break;
			case 2: {
				// A component into an expression's slot and into a local
				// that held a string.
				static const char *const flat[] = { "x", "y", "width", "height" };
				static const char *const deep[] = { "x", "y", "z" };
				static const char *const colour[] = { "r", "g", "b", "a", "h", "v" };
				static const char *const wrong[] = { "z", "end", "w", "q" };
				const int kind = pick(3);
				const std::string value = kind == 2 ? std::string("vc") : vector_operand(kind);
				const std::string member = pick(12) == 0 ? wrong[pick(4)] : (kind == 0 ? flat[pick(4)] : (kind == 1 ? deep[pick(3)] : colour[pick(6)]));
				if (pick(2)) {
					line(1, "vt = " + value + "." + member);
					line(1, "out.append(vt)");
				} else {
					line(1, "out.append([" + value + "." + member + " * 2 == " + value + "." + member + " + " + value + "." + member + ", " + value + "." + member + " == 0.1])");
					// Bits below the printed digits.
					line(1, "out.append(fmod(" + value + "." + member + " * 1048576, 1))");
				}
			} break;
			case 3: {
				static const char *const kinds[] = { "Vector2", "Vector3", "Color" };
				static const char *const made_into[] = { "vq", "vr", "vc" };
				const int kind = pick(3);
				const int count = (kind == 2 ? 3 + pick(2) : 2 + kind) + (pick(10) == 0 ? 1 : 0);
				std::string made = std::string(kinds[kind]) + "(";
				for (int i = 0; i < count; i++) {
					made += (i ? ", " : "") + vector_argument(i == 0);
				}
				made += ")";
				const std::string target = pick(6) ? made_into[kind] : "vt";
				line(1, target + " = " + made);
				line(1, "out.append([" + target + ", " + target + " == " + made + "])");
			} break;
			case 4: {
				// Steps in a loop over the same sites, a scale whose number
				// no float holds exactly compared in doubles.
				const std::string k = "k" + std::to_string(next_name++);
				const std::string rounds = std::to_string(1 + pick(3));
				const int kind = pick(2);
				const std::string a = vector_operand(kind);
				const std::string b = vector_operand(kind);
				const std::string target = targets[kind];
				line(1, "for " + k + " in range(" + rounds + "):");
				line(2, target + " = (" + a + " * r0 + " + b + ") * vn[5] - " + target);
				line(2, "out.append([" + target + ".x == 0.1 * " + target + ".x / 0.1, " + target + ".y, " + k + " * " + target + ", " + target + " * " + k + "])");
				line(2, "out.append([fmod(" + target + ".x * 1048576, 1), fmod(" + target + ".y * 1048576, 1)])");
			} break;
			default: {
				// A list's element replaced: the next steps read another
				// value at the same sites.
				const int kind = pick(2);
				const std::string replaced = std::to_string(pick(kind ? 2 : 3));
				const std::string value = pick(2) ? targets[kind] : vector_operand(kind);
				line(1, std::string(kind ? "vb[" : "va[") + replaced + "] = " + value);
			} break;
		}
	}

	void update_statement() {
		static const char *const members[] = { "f", "q", "s", "g", "h" };
		static const char *const values[] = { "1", "-1", "2147483647", "r0", "r1", "r3", "uk.f", "\"s\"", "null" };
		switch (pick(6)) {
			case 0:
			case 1:
			case 2: {
				// f is a member of all three classes, q of Third alone.
				const std::string member = members[pick(4) ? 0 : pick(5)];
				const std::string op = pick(2) ? "+=" : "-=";
				const std::string value = values[pick(6) ? pick(7) : pick(9)];
				line(1, "uk." + member + " " + op + " " + value);
				line(1, "out.append(uk." + member + ")");
			} break;
			case 3:
				line(1, "uk = uo[" + std::to_string(pick(4)) + "]");
				break;
			case 4: {
				// The script replaced (detach: a % 3 == 1), or taken away.
				const std::string a = std::to_string(pick(4) ? 1 : 0);
				line(1, "detach(uk, " + a + ")");
			} break;
			default: {
				// A site run again: its member steps keep their entries.
				const std::string k = "k" + std::to_string(next_name++);
				const std::string rounds = std::to_string(1 + pick(4));
				const std::string member = members[pick(3) ? 0 : pick(5)];
				const std::string value = values[pick(7)];
				line(1, "for " + k + " in range(" + rounds + "):");
				line(2, "uk." + member + " += " + k);
				line(2, "uk." + member + " -= " + value);
				line(2, "out.append(uk." + member + ")");
				if (pick(2)) {
					line(2, "uk = uo[" + k + " % 4]");
				}
			} break;
		}
	}

	void element_member_statement() {
		static const char *const elements[] = { "Inner.new()", "Third.new()", "Other.new()", "Resource.new()", "7", "\"s\"", "null", "mw.get_ref()", "obj" };
		static const char *const members[] = { "f", "g", "s", "f.f", "h" };
		static const char *const ops[] = { "=", "+=", "-=", "*=" };
		// One choice a statement, taken in the order written.
		const std::string at = pick(3) ? std::to_string(pick(3)) : index();
		switch (pick(8)) {
			case 0:
			case 1: {
				const std::string member = members[pick(5)];
				line(1, "out.append(ms[" + at + "]." + member + ")");
			} break;
			case 2: {
				const std::string k = "k" + std::to_string(next_name++);
				const std::string member = members[pick(3)];
				line(1, "for " + k + " in range(3):");
				line(2, "out.append(ms[" + k + "]." + member + " * 2)");
				if (pick(2)) {
					const std::string written = members[pick(2)];
					const std::string op = ops[pick(4)];
					line(2, "ms[" + k + "]." + written + " " + op + " " + k);
				}
			} break;
			case 3: {
				const std::string member = members[pick(5)];
				const std::string op = ops[pick(4)];
				const std::string value = pick(2) ? expression(1) : "ms[" + std::to_string(pick(3)) + "].f";
				line(1, "ms[" + at + "]." + member + " " + op + " " + value);
			} break;
			case 4: {
				const std::string element = elements[pick(9)];
				line(1, "ms[" + at + "] = " + element);
			} break;
			case 5: {
				// The element replaced while the write's value is made.
				const std::string written = std::to_string(pick(3));
				const std::string element = elements[pick(3)];
				line(1, "ms[" + written + "].f = swap_in(ms, " + element + ")");
			} break;
			case 6:
				line(1, "if typeof(ms[0]) == TYPE_OBJECT:");
				line(2, "mw = weakref(ms[0])");
				line(1, "out.append(mw.get_ref() != null)");
				break;
			default: {
				// Members of values of other kinds (a vector's component, a
				// colour's channel, a rectangle's end, a dictionary's key),
				// several kinds at one site, one local then changing kind.
				static const char *const value_members[] = { "x", "y", "f", "z", "r", "end", "size" };
				const std::string k = "k" + std::to_string(next_name++);
				const std::string member = value_members[pick(7)];
				line(1, "for " + k + " in vs:");
				line(2, "out.append(" + k + "." + member + ")");
				if (pick(2)) {
					const std::string replaced = std::to_string(pick(6));
					line(1, "vs[" + replaced + "] = ms[" + std::to_string(pick(3)) + "]");
				}
			} break;
		}
	}

public:
	ProgramWriter(const uint8_t *p_data, size_t p_size) :
	        data(p_data), size(p_size) {}

	// An index for the container statements: mostly a small int (in range
	// or just past it, or negative), else any expression.
	std::string container_index() {
		static const char *const ints[] = { "0", "1", "2", "-1", "5" };
		return pick(3) ? ints[pick(5)] : expression(1);
	}

	// A statement on `cv`, a container (an array, a dictionary, an int or a
	// real array, one that `ck` shares) or a value of another kind: the
	// containers' methods called with arguments of every kind and count,
	// indexes in range and not, results kept in `cr` (which starts out
	// holding an object) or appended, and cv replaced, also in a short
	// loop, so that a site sees one kind many times and then another.
	void container_statement(int p_indent, int p_depth) {
		switch (pick(p_depth > 0 ? 5 : 4)) {
			case 0: {
				static const char *const values[] = { "[1, \"b\", 2.5]", "[]", "{1: 2, \"k\": [3]}", "{}", "IntArray([7, 8, -1])",
					                                  "FloatArray([0.5, 2])", "IntArray()", "\"text\"", "5", "[Inner.new(), 3]" };
				line(p_indent, std::string("cv = ") + values[pick(10)]);
				if (pick(2)) {
					line(p_indent, "ck = cv");
				}
			} break;
			case 1: {
				static const char *const forms[] = { "cv.size()", "cv.empty()", "cv.find(@)", "cv.has(@)", "cv.get(#)", "cv.size(@)",
					                                 "cv.get()", "cv.find()", "cv.empty(@)", "cv.get(#, @)" };
				std::string form = forms[pick(10)];
				for (size_t at = form.find_first_of("@#"); at != std::string::npos; at = form.find_first_of("@#")) {
					form.replace(at, 1, form[at] == '#' ? container_index() : expression(2));
				}
				if (pick(2)) {
					line(p_indent, "cr = " + form);
					line(p_indent, "out.append(cr)");
				} else {
					line(p_indent, "out.append(" + form + ")");
				}
			} break;
			case 2:
			case 3: {
				static const char *const forms[] = { "cv.append(@)", "cv.push_back(@)", "cv.clear()", "cv.insert(#, @)", "cv.remove(#)",
					                                 "cv.erase(@)", "cv.set(#, @)", "cv.push_back()", "cv.insert(#)", "cv.append(cv)" };
				std::string form = forms[pick(10)];
				for (size_t at = form.find_first_of("@#"); at != std::string::npos; at = form.find_first_of("@#")) {
					form.replace(at, 1, form[at] == '#' ? container_index() : expression(2));
				}
				line(p_indent, pick(3) ? form : "cr = " + form);
				if (form == "cv.append(cv)") {
					// A list holding itself is a cycle of counts, which
					// nothing frees: take it out again.
					line(p_indent, "if typeof(cv) == TYPE_ARRAY:");
					line(p_indent + 1, "out.append(cv.size())");
					line(p_indent + 1, "cv.remove(cv.size() - 1)");
				}
				line(p_indent, "out.append(cv)");
				line(p_indent, "out.append(ck)");
			} break;
			default: {
				line(p_indent, "for j" + std::to_string(next_name++) + " in range(3):");
				const int n = 1 + pick(3);
				for (int i = 0; i < n; i++) {
					container_statement(p_indent + 1, p_depth - 1);
				}
			} break;
		}
	}

	// A string array for a `for`: a temporary made by split (which the loop
	// alone holds), one the script keeps (`sa`), a constructed one, or a
	// value of another kind.
	std::string string_array_operand() {
		static const char *const values[] = { "sw.split(\",\")", "(sw + \",a,\" + sw).split(\",\")", "\"x y  \u00e9\".split(\" \")", "\"\".split(\",\", false)",
			                                  "sa", "StringArray([\"m\", sw])", "[\"n\", 3, sw]", "sa[0]", "7" };
		return values[pick(9)];
	}

	// A body statement of a loop over a string array, whose element is w:
	// w kept, changed, used as a key, compared, and the kept array changed
	// under the loop; break and continue.
	void string_loop_body(int p_indent) {
		switch (pick(9)) {
			case 0:
				line(p_indent, "out.append(w)");
				break;
			case 1:
				line(p_indent, "w += \"!\"");
				break;
			case 2:
				line(p_indent, "sw = w");
				break;
			case 3: {
				// Counted under w: by a constant, by a local near the int
				// edge, or given a string that the next count refuses.
				static const char *const updates[] = { "sd[w] += 1", "sd[w] -= sl", "sd[w] += sl", "sd[w] = w" };
				line(p_indent, "if sd.has(w):");
				line(p_indent + 1, updates[pick(4)]);
				line(p_indent, "else:");
				line(p_indent + 1, "sd[w] = 1");
			} break;
			case 4:
				// Grown while the loop walks it, up to a bound: a `for`
				// over the list it appends to walks the new elements too.
				line(p_indent, "if sa.size() < 64:");
				line(p_indent + 1, "sa.push_back(w)");
				break;
			case 5:
				line(p_indent, "sa = [w]");
				break;
			case 6:
				line(p_indent, "if w == sw:");
				line(p_indent + 1, "break");
				break;
			case 7:
				line(p_indent, "if w > sw:");
				line(p_indent + 1, "continue");
				break;
			default:
				line(p_indent, "w = 5");
				break;
		}
	}

	void string_loop_statement() {
		switch (pick(6)) {
			case 4: {
				// The dictionary under literal keys: read, written, counted.
				static const char *const keys[] = { "\"q\"", "\"\u00e9\"", "\"size\"", "\"1\"" };
				static const char *const forms[] = { "out.append(sd[@])", "sd[@] = sl", "sd[@] += 1", "sd[@] -= sl", "sd[@] = sw" };
				std::string form = forms[pick(5)];
				form.replace(form.find('@'), 1, keys[pick(4)]);
				line(1, form);
			} break;
			case 5:
				if (pick(2)) {
					line(1, "sl = " + std::string(pick(2) ? "-2147483647" : "sd.size()"));
				} else {
					// An element of the kept array by index, into a local
					// that held a string or an int before.
					static const char *const indices[] = { "0", "1", "-1", "sd.size()", "9", "\"0\"" };
					line(1, std::string(pick(2) ? "sw" : "sl") + " = sa[" + indices[pick(6)] + "]");
				}
				break;
			case 0:
				line(1, "for i in range(2):");
				line(2, "sw = str(i)");
				break;
			case 1:
				line(1, "sw += \",\" + str(sd.size())");
				break;
			default: {
				line(1, "for w in " + string_array_operand() + ":");
				const int body = 1 + pick(3);
				for (int i = 0; i < body; i++) {
					string_loop_body(2);
				}
				if (pick(3) == 0) {
					line(2, "for v in " + string_array_operand() + ":");
					line(3, "out.append([w, v])");
				}
				line(1, "out.append(sw)");
			} break;
		}
	}

	std::string write() {
		out = "extends Reference\n\nvar r0 = 0.5\nvar r1 = -2.5\nvar r2 = 3.0\nvar r3 = 1e300\nvar m = " + literal() +
		      "\nvar out = []\nvar dd = {}\nvar fr = funcref(self, \"h0\")\n"
		      "var grid = []\nvar obj\nvar fo\nvar ta\nvar tr\nvar tc\nvar bo\n\n"
		      "class Rsc extends Resource:\n\tvar seen = 0\n\tfunc _get(p):\n\t\tif p == \"resource/name\":\n\t\t\treturn \"got\"\n"
		      "\tfunc _set(p, v):\n\t\tseen += 1\n\t\treturn p == \"resource/path\"\n\n"
		      "class Inner:\n\tsignal ev(a, b)\n\tvar f = 1\n\tvar g = \"x\"\n\tvar s = 0 setget set_s\n\tfunc set_s(v):\n\t\ts = [v]\n"
		      "\tfunc add(a, b = 1):\n\t\tf = a\n\t\treturn a + b\n"
		      "\tfunc cut(o, a):\n\t\to.detach(self, a)\n\t\tf = a\n\t\treturn [a, f]\n"
		      "\tfunc twice(o, a):\n\t\tvar r = o.bounce(self, a)\n\t\treturn [r, f]\n"
		      "\tfunc ygen(o, a):\n\t\tvar x = yield()\n\t\to.detach(self, x)\n\t\tf = x\n\t\treturn [x, a, f]\n\n"
		      "class Other:\n\tvar f = 2\n\tfunc add(a, b = 3):\n\t\treturn [a, b, f]\n\n"
		      "class Third:\n\tvar q = 0\n\tvar f = 4\n\tvar g = \"t\"\n\n";
		out += "signal sg\nsignal cs(o, a)\n\n"
		       "func detach(x, a):\n\tif typeof(a) == TYPE_INT and a % 3 == 0:\n\t\tx.set_script(null)\n"
		       "\telif typeof(a) == TYPE_INT and a % 3 == 1:\n\t\tx.set_script(Other)\n\treturn a\n\n"
		       "func bounce(x, a):\n\treturn x.cut(self, a)\n\n"
		       "func swap_in(l, e):\n\tl[0] = e\n\treturn 3\n\n";
		out += "func rec(n):\n\tif n <= 0:\n\t\treturn 1\n\treturn rec(n - 1) + 1\n\n";
		suspending_function();
		locals[0] = "a";
		locals[1] = "b";
		local_count = 2;
		function = 0;
		out += "func h0(a, b):\n";
		line(1, "var c = " + expression(2));
		locals[local_count++] = "c";
		line(1, "return " + expression(2));
		function = 1;
		max_loops = 1;
		out += "\nfunc h1(a):\n";
		local_count = 1;
		line(1, "var b = h0(a, " + expression(1) + ")");
		local_count = 2;
		block(1, 3);
		line(1, "return " + expression(2));
		function = 2;
		max_loops = 3;
		out += "\nfunc run():\n";
		locals[0] = "v0";
		locals[1] = "v1";
		local_count = 0;
		line(1, "out = []");
		line(1, "dd = {}");
		line(1, "grid = [[1, 2], [3, \"s\"], {0: 5, \"s\": [6]}, \"text\"]");
		line(1, "obj = Inner.new()");
		line(1, "fo = funcref(obj, \"add\")");
		line(1, "obj.connect(\"ev\", self, \"h0\")");
		line(1, "ta = IntArray([4, -5, 6])");
		line(1, "tr = FloatArray([0.5, -2, 1e30])");
		line(1, "tc = ta");
		line(1, "var v0 = " + expression(2));
		local_count = 1;
		line(1, "var v1 = " + expression(2));
		local_count = 2;
		block(1, 6);
		line(1, "out.append(" + expression(2) + ")");
		line(1, "out.append(ta)");
		line(1, "out.append(tr)");
		line(1, "out.append(tc)");
		// Last, so that what comes before reads the input as it did
		// without them.
		const int builtin = pick(6);
		if (builtin) {
			line(1, "bo = Resource.new()");
		}
		for (int i = 0; i < builtin; i++) {
			builtin_statement(1, 2);
		}
		const int kinds = pick(6);
		if (kinds) {
			line(1, "var kv = \"text\"");
		}
		for (int i = 0; i < kinds; i++) {
			kind_statement(1, 2);
		}
		// After them, for the same reason.
		const int detaching = pick(4);
		for (int i = 0; i < detaching; i++) {
			detaching_call(1);
		}
		// After those, for the same reason: elements read where they lie.
		const int borrowed = pick(8);
		if (borrowed) {
			line(1, "var names = [\"s\", 1, \"k\", null, 2.5, \"s\"]");
			line(1, "dd[\"s\"] = " + expression(1));
			line(1, "dd[\"k\"] = names");
			line(1, "var wr = weakref(obj)");
		}
		for (int i = 0; i < borrowed; i++) {
			borrowed_statement();
		}
		// After those, for the same reason: operators and comparisons with
		// a global of the language (an engine constant or class) as an
		// operand, which the fast steps read in place, stored and deciding
		// a branch, on either side, beside values of every kind.
		const int globals = pick(6);
		for (int i = 0; i < globals; i++) {
			static const char *const names[] = { "TYPE_OBJECT", "TYPE_INT", "TYPE_REAL", "TYPE_NIL", "PI", "Reference", "OK" };
			static const char *const ops[] = { "+", "-", "*", "/", "%", "==", "!=", "<", "<=", ">", ">=" };
			const std::string global = names[pick(sizeof(names) / sizeof(names[0]))];
			const std::string op = ops[pick(sizeof(ops) / sizeof(ops[0]))];
			const std::string value = pick(2) ? "typeof(" + expression(1) + ")" : expression(1);
			const std::string test = pick(2) ? value + " " + op + " " + global : global + " " + op + " " + value;
			if (pick(2)) {
				line(1, "out.append(" + test + ")");
			} else {
				line(1, "if " + test + ":");
				line(2, "out.append(" + std::to_string(i) + ")");
			}
		}
		// After those, for the same reason: strings.
		const int texts = pick(10);
		if (texts) {
			line(1, "var texts = [\"a,b,,c\", \"\", \"\u00e9,x\", \"abc\"]");
			line(1, "var t0 = texts[0]");
			line(1, "var t1 = \"\"");
		}
		for (int i = 0; i < texts; i++) {
			text_statement();
		}
		// After those, for the same reason.
		const int placed = pick(6);
		if (placed) {
			line(1, "var pn = Resource.new()");
			line(1, "var pv = \"p\"");
			if (!borrowed) {
				line(1, "var names = [\"s\", 1]");
			}
		}
		for (int i = 0; i < placed; i++) {
			placed_statement();
		}
		// After those, for the same reason: counted objects copied.
		const int counted = pick(10);
		if (counted) {
			line(1, "var cs = [Inner.new(), Inner.new(), obj]");
			line(1, "var c0 = null");
			line(1, "var c1 = cs[0]");
			line(1, "var cw = weakref(cs[1])");
		}
		for (int i = 0; i < counted; i++) {
			counted_statement();
		}
		if (counted) {
			line(1, "out.append(cw.get_ref() != null)");
		}
		// After those, for the same reason: built-in objects of several
		// classes at the same sites.
		const int mixed = pick(6);
		if (mixed) {
			line(1, "var bs = [Resource.new(), Reference.new(), weakref(obj), Rsc.new(), Resource.new(), fr]");
			line(1, "var bq = null");
			line(1, "var bv = \"b\"");
		}
		for (int i = 0; i < mixed; i++) {
			mixed_statement();
		}
		// After those, for the same reason: container methods.
		const int contained = pick(10);
		if (contained) {
			line(1, "var cv = [1, 2]");
			line(1, "var ck = cv");
			line(1, "var cr = Inner.new()");
		}
		for (int i = 0; i < contained; i++) {
			container_statement(1, 2);
		}
		// After those, for the same reason: suspended calls resumed into the
		// local that holds them or into another, with other holders of the
		// same state, a state resumed once too often, and a last value that
		// is counted, a list or a number.
		const int resumed = pick(8);
		if (resumed) {
			line(1, "var ys = " + generator());
			line(1, "var yk = ys");
			line(1, "var yw = weakref(ys)");
		}
		for (int i = 0; i < resumed; i++) {
			resumed_statement();
		}
		if (resumed) {
			line(1, "out.append(yw.get_ref() == null)");
		}
		// After those, for the same reason: loops over string arrays.
		const int looped = pick(8);
		if (looped) {
			line(1, "var sa = \"q,\u00e9,,q,z\".split(\",\")");
			line(1, "var sw = \"\"");
			line(1, "var sd = {}");
			line(1, "var sl = 2147483646");
		}
		for (int i = 0; i < looped; i++) {
			string_loop_statement();
		}
		if (looped) {
			line(1, "out.append([sa, sw, sd])");
		}
		// After those, for the same reason: members of list elements.
		const int element_members = pick(10);
		if (element_members) {
			line(1, "var ms = [Inner.new(), Third.new(), obj]");
			line(1, "var mw = weakref(ms[1])");
			line(1, "var vs = [Vector2(1.5, -2), Vector3(1, 2, 3), {\"x\": 1, \"y\": 2, \"f\": 3}, Color(0.25, 0.5, 1), Rect2(1, 2, 3, 4), 5]");
		}
		for (int i = 0; i < element_members; i++) {
			element_member_statement();
		}
		if (element_members) {
			line(1, "out.append(mw.get_ref() != null)");
		}
		// After those, for the same reason: elements of pooled arrays of
		// vectors and colours by index, with a copy sharing the block.
		const int pooled = pick(8);
		if (pooled) {
			line(1, "var pv = Vector2Array([Vector2(1, 2), Vector2(-3.5, 4)])");
			line(1, "var pk = pv");
			line(1, "var pz = [Vector3Array([Vector3(1, 2, 3)]), ColorArray([Color(0.5, 0.25, 1), Color(1, 1, 1, 0)]), pv, IntArray([9]), \"t\"]");
			line(1, "var pe = [1]");
		}
		for (int i = 0; i < pooled; i++) {
			pool_statement();
		}
		if (pooled) {
			line(1, "out.append([pv, pk, pz, pe])");
		}
		// After those, for the same reason: vector arithmetic, vectors and
		// colours made from numbers, and their components read.
		const int vectored = pick(10);
		if (vectored) {
			line(1, "var va = [Vector2(1.5, -2), Vector2(0.1, 3), Vector2(-7, 0.25)]");
			line(1, "var vb = [Vector3(-0.3, 0.7, 1e30), Vector3(13, 3.3, 0.1)]");
			// vn[5] no float holds (a literal real is read as one).
			line(1, "var vn = [2, 0.1, -7.5, 1e39, true, r1 / 3]");
			line(1, "var vq = va[0]");
			line(1, "var vr = vb[1]");
			line(1, "var vc = Color(0.1, 0.5, 1)");
			line(1, "var vt = \"t\"");
		}
		for (int i = 0; i < vectored; i++) {
			vector_statement();
		}
		if (vectored) {
			line(1, "out.append([va, vb, vq, vr, vc, vt])");
		}
		// After those, for the same reason: members of objects held in a
		// local counted up and down (`uk.f += n`), the object, its script
		// and the member's kind changed between the steps.
		const int updated = pick(8);
		if (updated) {
			line(1, "var uo = [Inner.new(), Third.new(), Other.new(), Inner.new()]");
			line(1, "var uk = uo[0]");
		}
		for (int i = 0; i < updated; i++) {
			update_statement();
		}
		// After those, for the same reason: list elements replaced by
		// objects, texts, lists and numbers.
		const int replaced = pick(10);
		if (replaced) {
			line(1, "var es = [Inner.new(), \"t\", 3, null]");
			line(1, "var ek = es");
			line(1, "var eo = Inner.new()");
			line(1, "var ew = weakref(es[0])");
		}
		for (int i = 0; i < replaced; i++) {
			replaced_element_statement();
		}
		if (replaced) {
			line(1, "out.append(es)");
			line(1, "out.append([ew.get_ref() != null, es.find(eo), ek.find(7)])");
		}
		// After those, for the same reason: int(), float() and bool() of
		// numbers at the edges (NaN, infinities, past the int range, -0.5)
		// and of every other kind, into a local whose kind changes, from
		// that local itself, and through a function where a refused
		// argument or count ends only that call.
		const int converted = pick(10);
		if (converted) {
			line(1, "var qn = [-0.5, 2.9, -2.9, 1e30, -r3, r3 * r3, r3 * r3 - r3 * r3, 2147483647, -2147483648, true, false, 0, -r0 * 0, \"12\", \"2.5e1\", null, Vector2(1, 2), obj, [1]]");
			line(1, "var qx = \"q\"");
		}
		for (int i = 0; i < converted; i++) {
			converted_statement();
		}
		if (converted) {
			line(1, "out.append([qx, typeof(qx)])");
		}
		// After those, for the same reason: numbers of every kind for the
		// number parameters of a bound class.
		const int numbered = pick(10);
		if (numbered) {
			line(1, "var nb = FpNumbers.new()");
			line(1, "var nx = [3, -2.5, true, 0.5, false, -r0 * 0, r3, -7, 2147483647, r3 * r3 - r3 * r3]");
		}
		for (int i = 0; i < numbered; i++) {
			number_statement();
		}
		if (numbered) {
			line(1, "out.append([nb.fv, nb.iv, nb.bv, nb.get(\"fv\"), nb.get(\"iv\"), nb.get(\"bv\")])");
		}
		// After those, for the same reason: connections to objects the
		// program lets go, made, cut and tested in any order, one-shot or
		// not, with bound values or none, emitted by a constant name and by
		// a name in a local, while handlers emit again, let each other go
		// and cut or make connections, beside calls suspended on the
		// emitter's signal and the emitter replaced. A connection does not
		// hold its target: `sb` holds them, and a target whose entry there
		// is cleared goes with its connections.
		const int signalled = pick(12);
		if (signalled) {
			line(1, "var sh = Hub.new()");
			line(1, "var sn = \"hs\"");
			line(1, "var sb = Box.new()");
			line(1, "var sw = []");
			line(1, "for si in range(4):");
			line(2, "var sp = Plain.new()");
			line(2, "sp.tag = si");
			line(2, "sp.hub = weakref(sh)");
			line(2, "sp.box = weakref(sb)");
			line(2, "sp.out = out");
			line(2, "sb.items.append(sp)");
			line(2, "sw.append(weakref(sp))");
			line(1, "for si in range(4):");
			line(2, "sb.items[si].other = sw[(si + 1) % 4]");
		}
		for (int i = 0; i < signalled; i++) {
			signal_statement();
		}
		if (signalled) {
			line(1, "out.append([sw[0].get_ref() != null, sw[1].get_ref() != null, sw[2].get_ref() != null, sw[3].get_ref() != null])");
		}
		// After those, for the same reason: calls of lf, whose lines the
		// input chooses after run(), with lists and dictionaries of objects
		// that log their release into out.
		const int lent = pick(5);
		for (int i = 0; i < lent; i++) {
			static const char *const keys[] = { "\"a\"", "\"b\"", "7", "\"c\"" };
			const std::string call = "out.append(lf(lml(), lmd(), " + std::to_string(pick(5)) + ", " + keys[pick(4)] + "))";
			if (pick(2)) {
				line(1, call);
			} else {
				line(1, "for lq in range(2):");
				line(2, call);
			}
		}
		// After those, for the same reason: calls of tf, whose lines the
		// input chooses after run(): strings taken out of the temporaries
		// of member reads, str() and `+` into locals, string array elements
		// read into locals (in range or not, into the local holding the
		// array), and objects that log their release read out of a
		// dictionary keyed by their names over temporaries that held
		// strings.
		const int texted = pick(4);
		for (int i = 0; i < texted; i++) {
			static const char *const texts[] = { "\"a b c\"", "\"c,a,,b\"", "\"b\"" };
			const std::string text = texts[pick(3)];
			const std::string by = pick(2) ? "\",\"" : "\" \"";
			const std::string how = std::to_string(pick(5));
			const std::string call = "out.append(tf(" + text + ".split(" + by + "), tmd(), " + how + "))";
			if (pick(2)) {
				line(1, call);
			} else {
				line(1, "for tq in range(2):");
				line(2, call);
			}
		}
		// After those, for the same reason: int and real arrays grown one
		// element at a time by push_back (numbers of both kinds and other
		// values), written by index and by set, shrunk and grown again,
		// with copies taken between the steps that must keep what they held.
		const int grown = pick(8);
		if (grown) {
			line(1, "var gi = IntArray()");
			line(1, "var gf = FloatArray([0.5])");
			line(1, "var gc = [gi, gf]");
			line(1, "var gq = 0");
		}
		for (int i = 0; i < grown; i++) {
			grown_statement();
		}
		if (grown) {
			line(1, "out.append([gi, gf, gc])");
		}
		// After those, for the same reason: length(), size() and empty()
		// of strings, lists and dictionaries (and of values of other
		// kinds, at the same sites) written into a local whose old value
		// is a text (the receiver itself among them), a number, a list or
		// an object that logs its release into out.
		const int queried = pick(10);
		if (queried) {
			line(1, "var kq = [\"abc\", \"\", [1, 2], [], {1: 2}, {}, 7, null, \"h\u00e9\", kz(1)]");
			line(1, "var kx = \"old\"");
		}
		for (int i = 0; i < queried; i++) {
			query_statement();
		}
		if (queried) {
			line(1, "kq = null");
			line(1, "out.append(kx)");
			line(1, "kx = null");
		}
		// After those, for the same reason: writes through elements read
		// by an index that is itself an element (`cg[ci[k]][j] = v`,
		// `cv[ci[k]].x += v`, `cd[ci[k]] += v`), whose write-back reads
		// that index again, with the index list changed between them and
		// texts left in the temporaries by the lines before.
		const int chained = pick(10);
		if (chained) {
			line(1, "var cg = [[0, 1], [2, 3], [4, 5]]");
			line(1, "var cv = [Vector2(), Vector2(1, 2), Vector2(3, 4)]");
			line(1, "var co = [Third.new(), Third.new(), Third.new()]");
			line(1, "var cd = {\"a\": 0.5, \"b\": \"x\", 7: [1, 2]}");
			line(1, "var ci = [0, 1, 2, 2, 1, 0, \"a\", \"b\", 7]");
			line(1, "var ck = \"s\"");
		}
		for (int i = 0; i < chained; i++) {
			chained_statement();
		}
		if (chained) {
			line(1, "out.append([cg, cv, [co[0].q, co[1].q, co[2].q, co[0] == co[1], co[1] == co[2]], cd, ci, ck])");
		}
		const size_t return_at = out.size();
		line(1, "return out");
		if (texted) {
			text_function();
		}
		if (queried) {
			// After run(), for the same reason as yg below.
			out += "\nclass Kept:\n\tvar n = 0\n\tvar seen\n\tfunc _notification(what):\n\t\tif what == 1 and typeof(seen) == TYPE_ARRAY:\n\t\t\tseen.append([\"gone\", n])\n"
			       "\nfunc kz(n):\n\tvar k = Kept.new()\n\tk.n = n\n\tk.seen = out\n\treturn k\n"
			       "\nfunc kw(x, how, old):\n\tvar r = old\n\tif how == 0:\n\t\tr = x.length()\n\telif how == 1:\n\t\tr = x.size()\n"
			       "\telse:\n\t\tr = x.empty()\n\treturn r\n"
			       "\nfunc ks(x, how):\n\tif how == 0:\n\t\tx = x.length()\n\telif how == 1:\n\t\tx = x.size()\n\telse:\n\t\tx = x.empty()\n\treturn x\n";
		}
		if (signalled) {
			// After run(), for the same reason as yg below.
			out += "\nclass Hub:\n\tsignal hs(a)\n\nclass Box:\n\tvar items = []\n"
			       "\nclass Plain:\n\tvar tag = 0\n\tvar hub = null\n\tvar box = null\n\tvar out = null\n\tvar mode = 0\n\tvar other = null\n\tvar depth = 0\n"
			       "\tfunc on(a = null, b = null):\n\t\tout.append([tag, a, b])\n\t\tvar h = hub.get_ref()\n\t\tvar o = other.get_ref()\n"
			       "\t\tif mode == 1 and depth < 2 and h != null:\n\t\t\tdepth += 1\n\t\t\th.emit_signal(\"hs\", tag)\n\t\t\tdepth -= 1\n"
			       "\t\telif mode == 2 and box.get_ref() != null:\n\t\t\tbox.get_ref().items[(tag + 1) % 4] = null\n"
			       "\t\telif mode == 3 and h != null and h.is_connected(\"hs\", self, \"on\"):\n\t\t\th.disconnect(\"hs\", self, \"on\")\n"
			       "\t\telif mode == 4 and h != null and o != null:\n\t\t\th.connect(\"hs\", o, \"on\", [tag], 4)\n"
			       "\t\telif mode == 5 and h != null and o != null and h.is_connected(\"hs\", o, \"on\"):\n\t\t\th.disconnect(\"hs\", o, \"on\")\n"
			       "\nfunc sgw(h, nm, k):\n\tvar a = yield(h, \"hs\")\n\tout.append([\"w\", k, a])\n"
			       "\tvar b = yield(h, nm)\n\tout.append([\"v\", k, b])\n\treturn k\n";
		}
		if (converted) {
			// After run(), for the same reason as yg below.
			out += "\nfunc qc(v):\n\treturn [int(v), float(v), bool(v), typeof(int(v)), typeof(float(v)), typeof(bool(v))]\n"
			       "\nfunc qw(v, how):\n\tif how == 0:\n\t\treturn int(v, v)\n\tif how == 1:\n\t\treturn float(v, 1)\n\treturn bool(v, v, v)\n";
		}
		if (pooled) {
			// After run(), for the same reason as yg below.
			out += "\nfunc pat(p, i):\n\treturn p[i]\n\nfunc pset(p, i, v):\n\tp[i] = v\n\treturn p\n"
			       "\nfunc pm(a, how, i, v):\n\tif how == 0:\n\t\treturn a.size()\n\tif how == 1:\n\t\treturn a.get(i)\n"
			       "\tif how == 2:\n\t\ta.set(i, v)\n\t\treturn a\n\ta.push_back(v)\n\treturn a\n";
		}
		if (lent) {
			lent_function();
		}
		if (grown) {
			// After run(), for the same reason as yg below.
			out += "\nfunc gat(p, i):\n\treturn p[i]\n\nfunc gput(p, i, v):\n\tp[i] = v\n\treturn p\n";
		}
		if (resumed) {
			// After run(), so that a program without the section reads as
			// it did.
			out += "\nfunc yg(n, k):\n\tvar acc = k\n\tfor i in range(n):\n\t\tvar v = yield()\n\t\tacc = [acc, v]\n"
			       "\tif k == 1:\n\t\treturn Inner.new()\n\tif k == 2:\n\t\treturn acc\n\treturn n\n";
		}
		// Last of all, for the same reason (run() calls it at its end):
		// member writes of another object and the steps of `for` over a
		// list and list elements read into a local, each followed by a
		// statement that may fail, whose report names that statement's line.
		const int stepped = pick(8);
		if (stepped) {
			out.insert(return_at, "\tout.append(sta())\n");
			out += "\nfunc stp(o, l, v, how):\n"
			       "\tif how == 0:\n\t\to.q = v\n\t\treturn o.q + v\n"
			       "\tif how == 1:\n\t\to.g = v\n\t\treturn [o.g, o.q * v]\n"
			       "\tif how == 2:\n\t\to.q = v\n\t\tif o.q:\n\t\t\to.f = o.q\n\t\treturn o.f - v\n"
			       "\tvar s = []\n\tif how == 4:\n\t\tfor i in range(l.size()):\n\t\t\tvar e = l[i]\n\t\t\ts.append(e.q + v)\n\t\treturn s\n"
			       "\tfor e in l:\n\t\ts.append(e.q - v)\n\t\te.q = v\n\t\ts.append(e.g + v)\n\treturn s\n"
			       "\nfunc sta():\n\tvar so = []\n\tvar sm = Third.new()\n\tvar sl = [sm, Third.new(), 3, \"w\"]\n";
		}
		for (int i = 0; i < stepped; i++) {
			static const char *const values[] = { "1", "2.5", "\"t\"", "null", "sl", "sm", "[1]", "-0.5", "true" };
			static const char *const lists[] = { "sl", "[sm]", "[sm, Third.new()]", "[sm, 3]", "[\"w\", sm]", "[]" };
			const std::string value = values[pick(sizeof(values) / sizeof(values[0]))];
			const std::string list = lists[pick(sizeof(lists) / sizeof(lists[0]))];
			switch (pick(4)) {
				case 0:
					line(1, "so.append(stp(sm, " + list + ", " + value + ", " + std::to_string(pick(5)) + "))");
					break;
				case 1:
					line(1, "sm.q = " + value);
					line(1, "so.append(sm.q)");
					break;
				case 2:
					line(1, "for se in " + list + ":");
					line(2, "so.append(stp(se, " + list + ", " + value + ", " + std::to_string(pick(5)) + "))");
					break;
				default:
					line(1, "if sm.q:");
					line(2, "sm = Third.new()");
					break;
			}
		}
		if (stepped) {
			line(1, "return so");
		}
		// Calls by names held in values: `call` and `callv` on an object
		// whose script changes (one with a `call` / `callv` of its own, a
		// derived one, none), the name an element, a built text or a local
		// that changes between calls (names the object lacks, an empty one,
		// `free`, values that are not texts among them; constants for
		// `callv`, which reads any array where it lies), `callv`'s
		// arguments kept, built, cleared by the called function, or not an
		// array, and a yield in the called function.
		const int by_value = pick(8);
		if (by_value) {
			out.insert(return_at, "\tout.append(nvc())\n");
			out += "\nclass Nv:\n\tvar t = 0\n\tfunc add(a, b = 1):\n\t\tt += 1\n\t\treturn [a, b, t]\n"
			       "\tfunc one(a):\n\t\treturn [a]\n\tfunc clr(l, a = 0):\n\t\tif typeof(l) == TYPE_ARRAY:\n\t\t\tl.clear()\n\t\treturn a\n"
			       "\tfunc gen(a, b = 2):\n\t\tvar x = yield()\n\t\treturn [a, b, x]\n"
			       "class NvSub extends Nv:\n\tfunc one(a):\n\t\treturn -a\n"
			       "class NvOwn:\n\tfunc call(a, b = 0, c = 0):\n\t\treturn [\"own\", a]\n\tfunc callv(a, b):\n\t\treturn [\"ownv\", a]\n"
			       "\nfunc nvc():\n\tvar no = []\n\tvar nt = Nv.new()\n\tvar nl = [\"add\", \"one\", \"clr\", \"gen\", \"\", \"free\", \"zz\", 3, \"get_type\", null]\n"
			       "\tvar na = [1, 2]\n\tvar nn = \"add\"\n\tvar nw = null\n";
		}
		for (int i = 0; i < by_value; i++) {
			static const char *const names[] = { "nn", "nl[0]", "nl[1]", "nl[2]", "nl[3]", "nl[4]", "nl[5]", "nl[6]", "nl[7]", "nl[8]", "nl[9]", "\"o\" + \"ne\"", "nn + \"\"", "str(nl[7])", "\"add\"", "\"one\"" };
			static const char *const arrays[] = { "na", "[]", "[1]", "[na, 2]", "[1, 2, 3]", "[\"s\"]", "5", "{}", "nl" };
			static const char *const args[] = { "", ", 1", ", na", ", na, 2", ", 1, 2, 3", ", \"s\"" };
			const std::string name = names[pick(sizeof(names) / sizeof(names[0]))];
			switch (pick(7)) {
				case 0:
				case 1:
					line(1, "no.append(nt.call(" + name + args[pick(sizeof(args) / sizeof(args[0]))] + "))");
					break;
				case 2:
				case 3:
					line(1, "no.append(nt.callv(" + name + ", " + arrays[pick(sizeof(arrays) / sizeof(arrays[0]))] + "))");
					break;
				case 4:
					line(1, std::string("nn = ") + names[pick(sizeof(names) / sizeof(names[0]))]);
					break;
				case 5: {
					static const char *const scripts[] = { "nt.set_script(NvSub)", "nt.set_script(NvOwn)", "nt.set_script(Nv)", "nt.set_script(null)", "nt = NvSub.new()",
						                                   "na = [nt.t]", "na.clear()" };
					line(1, scripts[pick(sizeof(scripts) / sizeof(scripts[0]))]);
				} break;
				default:
					// A call suspended in the called function, continued.
					line(1, "nw = nt.call(\"gen\"" + std::string(args[pick(3)]) + ")");
					line(1, "if typeof(nw) == TYPE_OBJECT:");
					line(2, "no.append(nw.resume(" + name + "))");
					break;
			}
		}
		if (by_value) {
			line(1, "no.append(typeof(nt))");
			line(1, "return no");
		}
		// Last again (run() calls it at its end): texts handed to binds
		// that take them by value (a Resource's name, FpTexts' text, by
		// method, set() and property), from locals read again after the
		// call or not (straight on, on a loop's next round, in a branch,
		// by the return), temporaries, a member, one local given twice and
		// values of other kinds.
		const int handed = pick(8);
		if (handed) {
			out.insert(return_at, "\tout.append(tk())\n");
			out += "\nfunc tk():\n\tvar to = []\n\tvar kr = Resource.new()\n\tvar kp = FpTexts.new()\n"
			       "\tvar xa = \"a\"\n\tvar xb = \"b\" + str(1)\n\tvar xi = 0\n";
		}
		for (int i = 0; i < handed; i++) {
			static const char *const values[] = { "xa", "xb", "xa", "xb", "\"t\" + str(xi)", "xa + xb", "m", "\"lit\"", "xi", "null" };
			const bool looped = pick(3) == 0;
			const int in = looped ? 2 : 1;
			line(1, "xi = " + std::to_string(pick(4)));
			if (looped) {
				line(1, "for xj in range(" + std::to_string(1 + pick(3)) + "):");
				line(2, "xi = xj");
			}
			// Mostly texts: a value of another kind ends tk() with its report.
			const std::string value = values[pick(10) < 8 ? pick(8) : 8 + pick(2)];
			switch (pick(8)) {
				case 0:
					line(in, "kr.set_name(" + value + ")");
					break;
				case 1:
					line(in, "kr.set(\"resource/name\", " + value + ")");
					break;
				case 2:
					line(in, "kp.tv = " + value);
					break;
				case 3:
					line(in, "kp.set_t(" + value + ")");
					break;
				case 4:
					line(in, "to.append(kp.pair(" + value + ", " + values[pick(8)] + "))");
					break;
				case 5:
					line(in, "if xi % 2 == 0:");
					line(in + 1, "kp.set_t(" + value + ")");
					line(in, "else:");
					line(in + 1, "xa = \"e\" + str(xi)");
					break;
				case 6:
					line(in, "xb = " + value);
					break;
				default:
					line(in, "xa = kp.tv + kr.get_name()");
					break;
			}
			switch (pick(4)) {
				case 0:
					line(in, "to.append(xa)");
					break;
				case 1:
					line(in, "to.append([kr.get_name(), kp.get_t(), xb])");
					break;
				default:
					break;
			}
		}
		if (handed) {
			// The locals read at the end or not, so that a way on may leave
			// them unread.
			static const char *const ends[] = { "[to, xa, xb]", "[to, xa]", "to" };
			line(1, "to.append([kr.get_name(), kp.tv])");
			line(1, "kp.free()");
			line(1, std::string("return ") + ends[pick(3)]);
		}
		// Lookups keyed by a member of another object (`d[o.k]`, `a[o.i]`):
		// a walk through a dictionary by the keys its objects hold, the
		// key's holder changed to an instance of another class, a
		// dictionary or null, the key changed to a missing one or another
		// kind, elements erased or replaced (a freed one appends
		// ["gone", n]), writes through the same key, and texts left in the
		// temporaries by the lines before. Last of all, run() calling it;
		// what it finds goes straight into out, so a failing line leaves
		// the values before it.
		const int keyed = pick(8);
		if (keyed) {
			out.insert(return_at, "\tout.append(mka())\n");
			out += "\nclass Keyed:\n\tvar pad = 0\n\tvar k = \"a\"\n\tvar i = 0\n\tvar n = 0\n\tvar seen\n\tvar nx = null\n"
			       "\tfunc _notification(what):\n\t\tif what == 1 and typeof(seen) == TYPE_ARRAY:\n\t\t\tseen.append([\"gone\", n])\n"
			       "\nclass Keyed2:\n\tvar k = \"c\"\n\tvar j = \"a\"\n\tvar i = 2\n"
			       "\nfunc mkk(n, k, i, seen):\n\tvar o = Keyed.new()\n\to.n = n\n\to.k = k\n\to.i = i\n\to.seen = seen\n\treturn o\n"
			       "\nfunc mka():\n\tvar mo = out\n"
			       "\tvar md = {\"a\": mkk(0, \"b\", 1, mo), \"b\": mkk(1, \"c\", 2, mo), \"c\": mkk(2, \"a\", 0, mo), 1: 5, \"s\": \"t\"}\n"
			       "\tvar ma = [10, \"u\", mkk(3, \"a\", 1, mo)]\n\tvar mc = md[\"a\"]\n\tvar mt = \"s\"\n"
			       "\tvar mkl = [\"a\", \"b\", \"c\", 1, \"s\", \"zz\"]\n";
		}
		for (int i = 0; i < keyed; i++) {
			keyed_statement();
		}
		if (keyed) {
			line(1, "mo.append([md.size(), ma.size(), mt])");
			line(1, "return mo.size()");
		}
		// And after those: components of vectors and colours read, written
		// and updated by name (in locals of a fixed kind and in one whose
		// kind changes, through helpers whose sites see every kind), == and
		// != of vectors (NaN components among them), and elements of pooled
		// arrays read into locals by an index and by an int array's element
		// and written back by index, beside a copy sharing the block.
		const int componented = pick(8);
		if (componented) {
			out.insert(return_at, "\tout.append(vw())\n");
			out += "\nfunc wn(v, how):\n\tif how == 0:\n\t\treturn v.x\n\tif how == 1:\n\t\treturn v.y\n\tif how == 2:\n\t\treturn v.z\n"
			       "\tif how == 3:\n\t\treturn v.r\n\tif how == 4:\n\t\treturn v.a\n\treturn v.width\n"
			       "\nfunc wm(v, how, k):\n\tif how == 0:\n\t\tv.x = k\n\telif how == 1:\n\t\tv.y += k\n\telif how == 2:\n\t\tv.z -= k\n"
			       "\telif how == 3:\n\t\tv.g = k\n\telse:\n\t\tv.b += k\n\treturn v\n"
			       "\nfunc we(a, b):\n\treturn [a == b, a != b]\n"
			       "\nfunc wg(a, i):\n\tvar e = a[i]\n\treturn e\n"
			       "\nfunc wq(a, o, k):\n\tvar e = a[o[k]]\n\treturn e\n"
			       "\nfunc ws(a, i, v):\n\ta[i] = v\n\treturn wl(a)\n"
			       "\nfunc wl(a):\n\tvar l = []\n\tfor e in a:\n\t\tl.append(e)\n\treturn l\n"
			       "\nfunc vw():\n\tvar wo = []\n\tvar wz = 0.0\n"
			       "\tvar wp = Vector2Array([Vector2(1, 2), Vector2(3, 4), Vector2(wz / wz, 6)])\n"
			       "\tvar w3 = Vector3Array([Vector3(1, 2, 3), Vector3(4, 5, 6)])\n"
			       "\tvar wc = ColorArray([Color(0.5, 0.25, 1), Color(1, 0, 0)])\n"
			       "\tvar wi = IntArray([2, 0, 1, 5])\n\tvar wk = wp\n"
			       "\tvar wv = Vector2(1, 2)\n\tvar wu = Vector3(3, 4, 5)\n\tvar wh = Color(0.1, 0.2, 0.3)\n"
			       "\tvar wx = wv\n\tvar wt = \"s\"\n";
		}
		for (int i = 0; i < componented; i++) {
			static const char *const numbers[] = { "1", "0.1", "r0", "-3", "wi[0]", "wz", "r3", "wv.y" };
			static const char *const holders[] = { "wv", "wu", "wh", "wx", "wt", "wp[0]", "wp[2]" };
			static const char *const kinds[] = { "Vector2(1.5, -2)", "Vector3(7, 8, 9)", "Color(0.5, 0.5, 1)", "Quat(1, 2, 3, 4)", "{\"x\": 1, \"y\": 2}", "Third.new()", "5", "\"t\"" };
			static const char *const indexes[] = { "0", "1", "2", "-1", "3", "1.5", "\"1\"", "wi[1]" };
			static const char *const arrays[] = { "wp", "w3", "wc", "wi", "wk", "[wv, wu]" };
			const std::string number = numbers[pick(8)];
			switch (pick(12)) {
				case 0:
					line(1, std::string(pick(2) ? "wv.x" : "wv.y") + (pick(2) ? " += " : " -= ") + number);
					break;
				case 1:
					line(1, std::string(pick(2) ? "wu.z" : "wu.x") + (pick(2) ? " += " : " = ") + number);
					break;
				case 2:
					line(1, std::string(pick(2) ? "wh.a" : "wh.r") + (pick(2) ? " -= " : " = ") + number);
					break;
				case 3:
					line(1, "wo.append([wv.x, wv.y, wu.z, wu.y, wh.g, wh.a, wv.x < wu.x, wv.y == wh.b])");
					break;
				case 4:
					line(1, "wo.append(wn(" + std::string(holders[pick(7)]) + ", " + std::to_string(pick(6)) + "))");
					break;
				case 5:
					line(1, "wo.append(wm(" + std::string(holders[pick(7)]) + ", " + std::to_string(pick(5)) + ", " + (pick(4) ? number : std::string(kinds[pick(8)])) + "))");
					break;
				case 6:
					line(1, "wx = " + std::string(pick(3) ? holders[pick(3)] : kinds[pick(8)]));
					break;
				case 7:
					line(1, "wo.append([we(" + std::string(holders[pick(7)]) + ", " + holders[pick(7)] + "), wv == wp[" + std::to_string(pick(3)) + "], wu != w3[" + std::to_string(pick(2)) + "]])");
					break;
				case 8: {
					// Reads into locals: in range at the vector locals' own
					// kinds, anything through the helpers.
					const int how = pick(4);
					if (how == 0) {
						line(1, "wv = wp[" + std::to_string(pick(3)) + "]");
					} else if (how == 1) {
						line(1, "wu = w3[wi[" + std::to_string(1 + pick(2)) + "]]");
					} else if (how == 2) {
						line(1, "wo.append(wg(" + std::string(arrays[pick(6)]) + ", " + indexes[pick(8)] + "))");
					} else {
						line(1, "wo.append(wq(" + std::string(arrays[pick(6)]) + ", " + (pick(3) ? "wi" : "[1, \"0\"]") + ", " + std::to_string(pick(5)) + "))");
					}
				} break;
				case 9: {
					// Writes by index: in place (or the first after a copy
					// was taken), and anything through ws().
					const int how = pick(5);
					if (how == 0) {
						line(1, "wp[" + std::to_string(pick(3)) + "] = wv");
					} else if (how == 1) {
						line(1, "w3[" + std::to_string(pick(2)) + "] = wu");
					} else if (how == 2) {
						line(1, "wc[" + std::to_string(pick(2)) + "] = wh");
					} else if (how == 3) {
						line(1, "wp[" + std::to_string(pick(3)) + "].x += " + number);
					} else {
						line(1, "wo.append(ws(" + std::string(arrays[pick(6)]) + ", " + indexes[pick(8)] + ", " + (pick(2) ? holders[pick(7)] : kinds[pick(8)]) + "))");
					}
				} break;
				case 10:
					line(1, std::string(pick(2) ? "wk = wp" : "wt = wp[1]"));
					break;
				default: {
					// Steps of a loop over the same sites: an element read,
					// moved a unit toward a target, compared and written back.
					const std::string k = "k" + std::to_string(next_name++);
					line(1, "for " + k + " in range(" + std::to_string(2 + pick(5)) + "):");
					line(2, "var we" + k + " = wp[" + k + " % 3]");
					line(2, "if we" + k + ".x < wv.x:");
					line(3, "we" + k + ".x += 1");
					line(2, "elif we" + k + ".y > wv.y:");
					line(3, "we" + k + ".y -= 0.5");
					line(2, "if we" + k + " == wv:");
					line(3, "wo.append(" + k + ")");
					line(2, "wp[" + k + " % 3] = we" + k);
				} break;
			}
		}
		if (componented) {
			// (A pooled array of vectors or colours shows only its kind.)
			line(1, "wo.append([wl(wp), wl(wk), wl(w3), wl(wc), wi, wv, wu, wh, wx, wt])");
			line(1, "return wo");
		}
		// Then plain objects (no count) read out of a list into locals and
		// temporaries that held numbers, texts, counted objects, other plain
		// objects and nothing, in loops and straight, the list changed
		// between the reads, the objects called through the temporaries, a
		// vector's components read after them.
		// pl() makes the list and frees the two plain objects after pq(),
		// which may stop at a failing line.
		const int plain = pick(8);
		if (plain) {
			out.insert(return_at, "\tout.append(pl())\n");
			out += "\nfunc pl():\n\tvar p0 = FpTexts.new()\n\tvar p1 = FpTexts.new()\n\tp0.tv = \"a\"\n\tp1.tv = \"b\"\n"
			       "\tvar l = [p0, p1, Third.new(), 5, \"s\", null, p0]\n\tvar got = pq(l, p0, p1)\n"
			       "\tp0.free()\n\tp1.free()\n\treturn got\n"
			       "\nfunc pw(x, p0, p1):\n\tif typeof(x) != TYPE_OBJECT:\n\t\treturn x\n\tif x == p0:\n\t\treturn \"p0\"\n"
			       "\tif x == p1:\n\t\treturn \"p1\"\n\treturn \"other\"\n"
			       "\nfunc pq(l, p0, p1):\n\tvar po = []\n\tvar pa = 0\n\tvar pb = \"t\"\n\tvar pc = Third.new()\n\tvar pd = p1\n\tvar pn = null\n\tvar pv = Vector2(1.5, 2)\n";
		}
		for (int i = 0; i < plain; i++) {
			static const char *const slots[] = { "pa", "pb", "pc", "pd", "pn" };
			static const char *const values[] = { "p0", "p1", "Third.new()", "7", "\"u\"", "null", "[p0]" };
			const std::string slot = slots[pick(5)];
			const std::string at = std::to_string(pick(7));
			switch (pick(8)) {
				case 0:
				case 1:
					line(1, slot + " = l[" + at + "]");
					break;
				case 2: {
					const std::string e = "pe" + std::to_string(next_name++);
					line(1, "var " + e + " = l[" + at + "]");
					line(1, "if pv.x > 0.5:");
					line(2, "po.append(pv.y)");
					line(1, "po.append(pw(" + e + ", p0, p1))");
				} break;
				case 3:
					line(1, "l[" + at + "] = " + (pick(2) ? slot : std::string(values[pick(7)])));
					break;
				case 4:
					line(1, "po.append(l[" + at + "].get_t())");
					break;
				case 5:
					line(1, "l[" + at + "].tv = \"w" + at + "\"");
					break;
				case 6: {
					const std::string k = "k" + std::to_string(next_name++);
					line(1, "for " + k + " in range(" + std::to_string(1 + pick(7)) + "):");
					line(2, "var pe" + k + " = l[" + k + " % 7]");
					line(2, "if pv.x > 0.5:");
					line(3, "po.append(pv.y)");
					line(2, slot + " = l[(" + k + " + " + at + ") % 7]");
					line(2, "po.append([pw(pe" + k + ", p0, p1), pw(" + slot + ", p0, p1)])");
				} break;
				default: {
					const std::string e = "pf" + std::to_string(next_name++);
					line(1, "for " + e + " in l:");
					line(2, slot + " = " + e);
					line(2, "po.append(pw(" + e + ", p0, p1))");
				} break;
			}
		}
		if (plain) {
			line(1, "po.append([pw(pa, p0, p1), pw(pb, p0, p1), pw(pc, p0, p1), pw(pd, p0, p1), pw(pn, p0, p1)])");
			line(1, "return po");
		}
		// Last of all, for the same reason (run() calls it at its end):
		// counts under int keys (`d[k] += n`) in each form a dictionary
		// keeps them (dense, packed or not, a table of scattered keys, a map
		// beside text keys), a second name of one of them, values and operands of other
		// kinds, keys added and erased between the counts, shown in `out` as
		// they go (a missing key ends icx); and lists and
		// dictionaries inside a list written through (`g[i][j] = v`, which
		// writes g[i] back): an inner list held by a local and twice by
		// another list, replaced while the value is worked out, not shared
		// (`keys()`), an index out of range; and texts joined with `+` from
		// temporaries (str() results, sums of texts) beside locals, with
		// operands of other kinds.
		const int containers = pick(10);
		if (containers) {
			out.insert(return_at, "\tout.append(icx())\n");
			out += "\nfunc iswap(l, e):\n\tl[1] = e\n\treturn 4\n"
			       "\nfunc icx():\n\tvar io = out\n\tvar id = {0: 1, 1: 2147483647, 2: 0.5, 3: \"s\"}\n\tvar it = {}\n"
			       "\tfor i in range(20):\n\t\tit[i * 37 - 100] = i\n\tvar im = {\"s\": 1, 5: 2, -3: 3}\n\tvar ia = it\n\tvar iu = {0: 5, 1: 6, 2: 7, 3: -1}\n"
			       "\tvar ih = [0, 1]\n\tvar ig = [ih, [2, 3], {0: 4, \"k\": [5]}, {\"p\": 1}.keys()]\n\tvar ix = [ih, ih]\n"
			       "\tvar ik = [0, 1, 2, 3, 5, -3, -100, 233, 9, 1.0, \"s\"]\n\tvar is = \"\u00e9\"\n\tvar ky = 0\n";
		}
		for (int i = 0; i < containers; i++) {
			static const char *const operands[] = { "1", "-2", "2147483647", "7", "0.5", "\"u\"", "ik[0]", "ik[4]" };
			static const char *const values[] = { "1", "2.5", "\"t\"", "[1]", "ih", "null", "-2147483648" };
			const bool looped = pick(3) == 0;
			const int indent = looped ? 2 : 1;
			const std::string k = std::to_string(pick(11));
			std::string key = "ik[" + k + "]";
			std::string row = std::to_string(pick(4));
			if (looped) {
				const std::string q = "iq" + std::to_string(next_name++);
				line(1, "for " + q + " in range(" + std::to_string(2 + pick(3)) + "):");
				key = "ik[(" + q + " + " + k + ") % 11]";
				row = "(" + q + " + " + row + ") % 4";
			}
			const std::string operand = operands[pick(sizeof(operands) / sizeof(operands[0]))];
			const std::string value = values[pick(sizeof(values) / sizeof(values[0]))];
			static const char *const dicts[] = { "id", "it", "im", "ia", "iu" };
			const std::string dict = dicts[pick(5)];
			// An index past the inner lists' ends now and then (it ends icx).
			const std::string j = pick(6) ? std::to_string(pick(2)) : "2";
			switch (pick(11)) {
				case 0:
					// The key in a local: `d[ik[k]] += n` reads the key
					// and the value in one step of its own.
					line(indent, "ky = " + key);
					line(indent, "if " + dict + ".has(ky):");
					line(indent + 1, dict + "[ky] " + (pick(2) ? "+= " : "-= ") + operand);
					line(indent, "io.append(" + dict + ")");
					break;
				case 1:
					line(indent, dict + "[" + key + "] " + (pick(2) ? "+= " : "-= ") + operand);
					break;
				case 2:
					line(indent, dict + "[" + key + "] = " + value);
					break;
				case 3:
					line(indent, std::string(pick(2) ? "it.erase(" : "id.erase(") + key + ")");
					break;
				case 4:
					// Not ih itself into an element of ig, which may be ih (or
					// what ih names now): a list holding itself is a cycle of
					// counts, which nothing frees.
					line(indent, "ig[" + row + "][" + j + "] = " + (value == "ih" ? std::string("ih.size()") : value));
					break;
				case 5:
					line(indent, "ig[" + row + "][" + j + "] += " + operand);
					break;
				case 6:
					line(indent, "ix[" + j + " % 2][0] " + (pick(2) ? "= " : "+= ") + operand);
					break;
				case 7:
					line(indent, "ig[" + row + "][" + j + "] = iswap(ig, " + (pick(2) ? "[8, 9]" : "ih") + ")");
					break;
				case 8:
					line(indent, std::string(pick(2) ? "ig[1] = ix[1]" : "ih = ig[" + row + "]"));
					break;
				case 9:
					line(indent, "io.append([" + dict + ".has(" + key + "), " + dict + ".size(), ig, ih, ix])");
					break;
				default:
					if (pick(2)) {
						line(indent, "is = str(" + key + ") + \":\" + is");
					} else {
						line(indent, "io.append(is + str(" + key + ") + (is + \"\") + str(" + operand + ") + " + (pick(3) ? "\"!\"" : operand) + ")");
					}
					break;
			}
		}
		if (containers) {
			line(1, "return [id, it, im, ia, iu, ig, ih, ix, is]");
		}
		// And last: == and != of objects, nils and vectors (alone, deciding
		// an `if`, an `or` and an `and`, and a `while` over links) beside
		// pairs of other kinds, members of objects in locals updated by
		// `+=` and `-=` (the member's kind, the object and the object's
		// class changed between the steps), and member reads at one site
		// of vectors, objects, dictionaries and other values in a local.
		const int linked = pick(8);
		if (linked) {
			out.insert(return_at, "\tout.append(mbw())\n");
			out += "\nclass Mb:\n\tvar x = 0.5\n\tvar f = 1\n\tvar nx = null\n"
			       "\nclass Mb2:\n\tvar f = \"t\"\n\tvar x = 2\n\tvar nx = null\n"
			       "\nfunc mbc(a, b):\n\tvar s = [a == b, a != b]\n\tif a == b:\n\t\ts.append(1)\n\tif a != b or b == null:\n\t\ts.append(2)\n"
			       "\tif a == b and a != null:\n\t\ts.append(3)\n\treturn s\n"
			       "\nfunc mbx(v):\n\treturn v.x\n"
			       "\nfunc mbn(o, n):\n\tvar k = 0\n\twhile o != null and k < n:\n\t\tk += 1\n\t\to = o.nx\n\treturn [k, o == null]\n"
			       "\nfunc mbw():\n\tvar mo = []\n\tvar ma = Mb.new()\n\tvar mb = Mb.new()\n\tma.nx = mb\n\tvar mz = 0.0\n\tvar mv = Vector2(1, 2)\n"
			       "\tvar ml = [ma, mb, null, Vector2(1, 2), Vector3(1, 2, 3), Vector2(mz / mz, 1), {\"x\": 3}, 5, \"s\", Mb2.new(), Vector2(1, 2)]\n";
		}
		for (int i = 0; i < linked; i++) {
			static const char *const numbers[] = { "1", "0.5", "-2", "ml[7]", "mz", "\"s\"", "null", "mv.x" };
			static const char *const values[] = { "2.5", "3", "\"t\"", "[1]", "null", "Vector2(1, 1)", "ma", "mb" };
			const std::string a = "ml[" + std::to_string(pick(11)) + "]";
			const std::string b = "ml[" + std::to_string(pick(11)) + "]";
			switch (pick(8)) {
				case 0:
					line(1, "mo.append(mbc(" + a + ", " + b + "))");
					break;
				case 1:
					line(1, std::string(pick(2) ? "ma" : "mb") + (pick(2) ? ".f" : ".x") + (pick(2) ? " += " : " -= ") + numbers[pick(8)]);
					line(1, "mo.append([ma.f, ma.x, mb.f, mb.x])");
					break;
				case 2:
					line(1, std::string(pick(2) ? "ma" : "mb") + (pick(2) ? ".f = " : ".x = ") + values[pick(8)]);
					break;
				case 3: {
					static const char *const changes[] = { "mb = Mb2.new()", "mb = Mb.new()", "ma.set_script(Mb2)", "ma.nx = mb", "mb.nx = ma", "ma.nx = ml[3]" };
					line(1, changes[pick(6)]);
				} break;
				case 4:
					line(1, "mo.append(mbx(" + a + "))");
					break;
				case 5:
					line(1, "mo.append(mbn(" + std::string(pick(2) ? "ma" : a) + ", " + std::to_string(pick(5)) + "))");
					break;
				case 6:
					line(1, "mv = " + std::string(pick(2) ? a : values[pick(8)]));
					break;
				default: {
					// A loop over the same sites: a vector local read by
					// component, compared and moved, objects compared.
					const std::string k = "k" + std::to_string(next_name++);
					line(1, "for " + k + " in range(" + std::to_string(2 + pick(4)) + "):");
					line(2, "if typeof(mv) == TYPE_VECTOR2 and mv.x < 3:");
					line(3, "mv.x += 1");
					line(2, "if mv == ml[3] or ma == " + b + ":");
					line(3, "mo.append(" + k + ")");
					line(2, "elif mv != " + a + " and ma.f != null:");
					line(3, "ma.f -= 1");
				} break;
			}
		}
		if (linked) {
			line(1, "mo.append([ma.f, ma.x, mb.f, mb.x, mv, ml])");
			line(1, "return mo");
		}
		// Then bit operators with an int constant (&, |, ^, <<, >>) on
		// locals, list elements and members of every kind, shift counts past
		// 31 and below 0, results fed back in loops and written over texts
		// and objects; values the operator refuses go through a helper,
		// whose error ends only it.
		const int bitted = pick(8);
		if (bitted) {
			out.insert(return_at, "\tout.append(bw())\n");
			out += "\nfunc bh(v, how):\n\tif how == 0:\n\t\treturn v & 6\n\tif how == 1:\n\t\treturn v >> 33\n"
			       "\tif how == 2:\n\t\treturn v << -1\n\tif how == 3:\n\t\treturn v | -8\n\treturn [Third.new(), v ^ 3]\n"
			       "\nfunc bw():\n\tvar bo = []\n\tvar bx = 5\n\tvar bt = \"t\"\n"
			       "\tvar bv = [7, -20, 0, -2147483648, 2147483647, 1.5, \"s\", null, 4095, Third.new()]\n";
		}
		for (int i = 0; i < bitted; i++) {
			static const char *const ops[] = { "&", "|", "^", "<<", ">>" };
			static const char *const constants[] = { "0", "1", "-1", "31", "32", "33", "-33", "4095", "-2147483648", "7" };
			static const char *const ints[] = { "bx", "bv[0]", "bv[1]", "bv[3]", "bv[4]", "m", "obj.f" };
			// Each choice read in its own statement, so that a seed means
			// the same program whatever order a compiler evaluates
			// operands in.
			const std::string op = ops[pick(5)];
			const std::string k = constants[pick(10)];
			const int how = pick(5);
			const int which = pick(10);
			const int second = pick(10);
			switch (how) {
				case 0:
					line(1, "bo.append(" + std::string(ints[which % 7]) + " " + op + " " + k + ")");
					break;
				case 1:
					line(1, "bx = bx " + op + " " + k);
					break;
				case 2: {
					const std::string v = "k" + std::to_string(next_name++);
					line(1, "for " + v + " in range(" + std::to_string(1 + which % 5) + "):");
					line(2, "bx = (bx " + op + " " + k + ") + " + v);
					line(2, "bo.append(" + v + " " + ops[second % 5] + " " + constants[second] + ")");
				} break;
				case 3:
					line(1, std::string(second % 2 ? "bt" : "bv[9]") + " = " + ints[which % 7] + " " + op + " " + k);
					break;
				default:
					line(1, "bo.append(bh(bv[" + std::to_string(which) + "], " + std::to_string(second % 5) + "))");
					break;
			}
		}
		if (bitted) {
			line(1, "bo.append([bx, bt, bv])");
			line(1, "return bo");
		}
		// Then built-in getters' results written over what their slots
		// held (a text, a number, a script object, a vector, null, a
		// Reference, a text the getter gives again): get() of a constant
		// name, `a.name` and the getter method, into a local read again or
		// not, the same local given to a setter, in loops that feed a
		// result back as the next name.
		const int gotten = pick(8);
		if (gotten) {
			out.insert(return_at, "\tout.append(gw())\n");
			out += "\nfunc gw():\n\tvar go = []\n\tvar gr = Resource.new()\n\tvar gp = FpTexts.new()\n\tvar gn = FpNumbers.new()\n"
			       "\tgr.set_name(\"n\" + str(1))\n\tgp.tv = \"p\"\n"
			       "\tvar gl = [\"t\" + str(2), 3, Third.new(), Vector2(1, 2), null, Reference.new(), gr.get_name()]\n"
			       "\tvar gx = gl[0]\n";
		}
		for (int i = 0; i < gotten; i++) {
			static const char *const getters[] = { "gr.get(\"resource/name\")", "gr.get_name()", "gp.tv", "gp.get_t()", "gn.fv", "gr.get(\"resource/path\")" };
			const int old = pick(7);
			const int how = pick(6);
			const int use = pick(5);
			const bool looped = pick(3) == 0;
			const int in = looped ? 2 : 1;
			if (looped) {
				line(1, "for gj in range(" + std::to_string(1 + use % 3) + "):");
			}
			line(in, "gx = gl[" + std::to_string(old) + "]");
			line(in, std::string("gx = ") + getters[how]);
			switch (use) {
				case 0:
					line(in, "go.append(gx)");
					break;
				case 1:
					line(in, "gr.set_name(str(gx) + \"r\")");
					break;
				case 2:
					line(in, "gp.tv = gx");
					break;
				case 3:
					line(in, "go.append(" + std::string(getters[(how + 1) % 6]) + ")");
					break;
				default:
					line(in, "gl[" + std::to_string(old) + "] = gx");
					break;
			}
		}
		if (gotten) {
			line(1, "go.append([gx, gr.get_name(), gp.tv, gn.fv, gl[0], gl[6]])");
			line(1, "return go");
		}
		// Then text keys, in a dictionary read often enough to have its
		// finder: list elements read into locals that held texts, numbers
		// and counted objects and read as keys (`d[kn[i]]`), `has` of them
		// answered into slots that held texts, counts under them (`d[k] +=
		// n`, `-= n`) beside values and operands of other kinds, keys
		// missing, erased, of one hash ("Ab", "BA") or built anew, the
		// dictionary a second name writes or a copy, and == and != of
		// texts alone and deciding an `if`. A missing key read ends tkw.
		const int keyed_texts = pick(8);
		if (keyed_texts) {
			out.insert(return_at, "\tout.append(tkw())\n");
			out += "\nfunc tkw():\n\tvar ko = []\n\tvar kn = [\"Ab\", \"BA\", \"b\u00e9\", \"\", \"w\", \"r\", \"s\", \"gone\"]\n"
			       "\tvar kd = {}\n\tfor i in range(20):\n\t\tkd[\"k\" + str(i)] = i\n\tfor n in kn:\n\t\tkd[n] = 0\n"
			       "\tkd.erase(\"gone\")\n\tkd[\"w\"] = 2147483647\n\tkd[\"r\"] = 0.5\n\tkd[\"s\"] = \"t\"\n"
			       "\tvar kc = kd\n\tvar ka = \"Ab\"\n\tvar kb = 3\n\tvar kx = Third.new()\n"
			       // Read often enough for the dictionary's finder to be made.
			       "\tfor i in range(40):\n\t\tfor n in kn:\n\t\t\tif kd.has(n):\n\t\t\t\tkb = 3\n";
		}
		for (int i = 0; i < keyed_texts; i++) {
			static const char *const operands[] = { "1", "-2", "2147483647", "0.5", "\"u\"", "kb" };
			static const char *const keys[] = { "kn[0]", "kn[1]", "kn[2]", "kn[3]", "kn[4]", "kn[5]", "kn[6]", "kn[7]", "\"B\" + \"A\"", "str(kb)" };
			static const char *const values[] = { "0", "1.5", "\"v\"", "null", "-2147483648", "kn" };
			const std::string operand = operands[pick(sizeof(operands) / sizeof(operands[0]))];
			const std::string key = keys[pick(sizeof(keys) / sizeof(keys[0]))];
			const std::string k = std::to_string(pick(8));
			const std::string by = pick(2) ? " += " : " -= ";
			switch (pick(8)) {
				case 0: {
					const std::string q = "k" + std::to_string(next_name++);
					line(1, "for " + q + " in range(" + std::to_string(2 + pick(6)) + "):");
					line(2, "var e" + q + " = kn[(" + q + " + " + k + ") % 8]");
					line(2, "if kd.has(e" + q + "):");
					line(3, "if typeof(kd[e" + q + "]) == TYPE_INT:");
					line(4, "kd[e" + q + "]" + by + operand);
					line(2, "var f" + q + " = kn[(" + q + " * 3) % 8]");
					line(2, "if kc.has(f" + q + ") and e" + q + " != f" + q + ":");
					line(3, "ko.append([f" + q + ", kc[kn[(" + q + " * 3) % 8]]])");
				} break;
				case 1:
					line(1, "ka = " + key);
					break;
				case 2:
					line(1, std::string(pick(2) ? "kb" : "kx") + " = kn[" + k + "]");
					break;
				case 3:
					line(1, "kd[ka]" + by + operand);
					break;
				case 4:
					line(1, "ko.append([kd.has(ka), ka == kn[" + k + "], ka != " + key + ", typeof(kb) == TYPE_STRING and kb == ka])");
					line(1, "if ka == " + key + ":");
					line(2, "ko.append(" + k + ")");
					break;
				case 5: {
					static const char *const changes[] = { "kc = kd", "kc = {\"BA\": 5, \"k1\": 1}", "kd.erase(ka)", "kb = kd.size()", "kx = Third.new()" };
					line(1, changes[pick(sizeof(changes) / sizeof(changes[0]))]);
				} break;
				case 6:
					line(1, std::string(pick(2) ? "kd" : "kc") + "[" + key + "] = " + values[pick(sizeof(values) / sizeof(values[0]))]);
					break;
				default:
					line(1, "ko.append(kd[ka])");
					break;
			}
		}
		if (keyed_texts) {
			line(1, "ko.append([kd, kc, ka, kb])");
			line(1, "return ko");
		}
		// Then properties read out of list elements by get() of a constant
		// name, by getter methods and as members (`ea[i].get("name")`,
		// `ea[i].get_name()`, `ea[i].tv`): Resources, a plain object, a
		// number, a dictionary and a Resource with a script of its own
		// answering `_get`, names a class lacks, into temporaries
		// and locals that held texts, numbers and objects, elements
		// replaced, the plain object freed and an index past the end (a
		// failed read ends egw).
		const int element_gets = pick(8);
		if (element_gets) {
			out.insert(return_at, "\tout.append(egw())\n");
			out += "\nfunc egw():\n\tvar eo = []\n\tvar ea = []\n\tfor i in range(4):\n\t\tvar r = Resource.new()\n\t\tr.set_name(\"e\" + str(i))\n\t\tea.append(r)\n"
			       "\tvar ep = FpTexts.new()\n\tep.tv = \"p\"\n\tea.append(ep)\n\tea.append(3)\n\tea.append({\"resource/name\": \"d\", \"tv\": 1})\n\tea.append(Rsc.new())\n"
			       "\tvar ek = 0\n\tvar ex = \"x\"\n";
		}
		for (int i = 0; i < element_gets; i++) {
			static const char *const reads[] = { ".get(\"resource/name\")", ".get(\"resource/path\")", ".get(\"tv\")", ".get(\"none\")", ".get_name()", ".get_path()", ".tv", ".get_t()" };
			static const char *const indices[] = { "0", "1", "3", "4", "6", "7", "ek", "8" };
			const std::string read = reads[pick(sizeof(reads) / sizeof(reads[0]))];
			const std::string at = indices[pick(sizeof(indices) / sizeof(indices[0]))];
			switch (pick(7)) {
				case 0:
					line(1, "ex = ea[" + at + "]" + read);
					break;
				case 1:
					line(1, "eo.append(ea[" + at + "]" + read + ")");
					break;
				case 2:
					line(1, "if ea[" + at + "]" + read + " == ex:");
					line(2, "eo.append(" + at + ")");
					break;
				case 3:
					line(1, "ek = (ek + " + std::to_string(1 + pick(3)) + ") % 8");
					break;
				case 4: {
					static const char *const changes[] = { "ea[ek] = Resource.new()", "ea[ek] = ex", "ex = ea[ek]", "ex = Reference.new()", "ea[1].set_name(ex)", "ep.free()" };
					line(1, changes[pick(sizeof(changes) / sizeof(changes[0]))]);
				} break;
				case 5: {
					const std::string q = "e" + std::to_string(next_name++);
					line(1, "for " + q + " in range(" + std::to_string(1 + pick(7)) + "):");
					line(2, "eo.append(ea[" + q + "]" + read + ")");
					line(2, "ex = ea[(" + q + " + ek) % 8]" + read);
				} break;
				default:
					line(1, "eo.append([ea[" + at + "], ea[" + at + "]" + read + "])");
					break;
			}
		}
		if (element_gets) {
			line(1, "eo.append([ex, ek, ea.size()])");
			line(1, "return eo");
		}
		// Then counts under text, int and named keys in a loop whose other
		// statements leave texts in the temporaries the counts take: joins
		// (the left operand's slot keeps the emptied text), keys built for
		// a write or a lookup, texts converted from numbers; values and
		// operands of other kinds, a missing key (which ends ttw) and the
		// dictionary a second name writes, or another dictionary.
		const int text_temps = pick(8);
		if (text_temps) {
			out.insert(return_at, "\tout.append(ttw())\n");
			out += "\nfunc ttw():\n\tvar to = []\n\tvar td = {\"a\": 0, \"b\": 2147483647, \"r\": 0.5, \"s\": \"t\", 7: 0, \"x1\": 1}\n"
			       "\tvar tc = td\n\tvar tk = \"a\"\n\tvar tj = 7\n\tvar tt = \"\"\n\tvar tn = 2\n"
			       "\tfor ti in range(" + std::to_string(1 + pick(4)) + "):\n";
		}
		for (int i = 0; i < text_temps; i++) {
			static const char *const keys[] = { "tk", "tj", "\"a\"", "\"b\"", "\"r\"", "\"s\"", "\"x\" + str(ti % 2)", "str(tj)", "\"gone\"" };
			static const char *const operands[] = { "1", "-3", "2147483647", "tn", "0.5", "\"u\"" };
			static const char *const texts[] = { "tt = str(ti) + \"<\" + str(tn) + \">\"", "tt = tt + str(ti) + str(ti)", "tt = \"(\" + tt + \")\"",
				"tt = str(ti) + \"=\" + tt", "td[str(ti) + \"x\"] = ti", "to.append(td.has(\"x\" + str(ti)))", "tk = \"x\" + str(ti % 2)", "tk = \"a\"",
				"tj = ti % 2 + 6", "tc = {\"a\": 1, 7: 0, \"x0\": 0}", "tc = td", "td[tt + \"x\"] = ti", "to.append(td.has(tt + str(tn)))" };
			const std::string key = keys[pick(sizeof(keys) / sizeof(keys[0]))];
			switch (pick(4)) {
				case 0:
				case 1: {
					const std::string dict = pick(2) ? "td[" : "tc[";
					const std::string by = pick(2) ? " += " : " -= ";
					const std::string operand = operands[pick(sizeof(operands) / sizeof(operands[0]))];
					line(2, dict + key + "]" + by + operand);
				} break;
				case 2: {
					const int text = pick(sizeof(texts) / sizeof(texts[0]) + 1);
					if (text < (int)(sizeof(texts) / sizeof(texts[0]))) {
						line(2, texts[text]);
					} else {
						// A key built in a local declared in the loop.
						const std::string w = "tw" + std::to_string(next_name++);
						line(2, "var " + w + " = str(ti) + str(ti + tn)");
						line(2, "td[" + w + " + \"x\"] = ti");
					}
				} break;
				default:
					line(2, "to.append([tt, td.has(tk), td.has(tj), td.size()])");
					break;
			}
		}
		if (text_temps) {
			line(1, "to.append([td, tc, tt, tk, tj])");
			line(1, "return to");
		}
		// Then the names and paths of list elements and of an object in a
		// local compared in tests (`==` and `!=`, the object's text on
		// either side, against texts, a number and an object), measured by
		// length() and kept in locals that held texts, numbers and objects,
		// with the objects renamed and replaced between the reads (by a
		// text, a getter's `get_name()` fails and ends cmw).
		const int element_compares = pick(8);
		if (element_compares) {
			out.insert(return_at, "\tout.append(cmw())\n");
			out += "\nfunc cmw():\n\tvar co = []\n\tvar ca = []\n\tfor i in range(3):\n\t\tvar r = Resource.new()\n\t\tr.set_name(\"c\" + str(i % 2))\n\t\tca.append(r)\n"
			       "\tvar cp = FpTexts.new()\n\tcp.tv = \"c1\"\n\tca.append(cp)\n"
			       "\tvar ck = 0\n\tvar cx = \"c\" + str(1)\n\tvar cy = 5\n\tvar cz = Reference.new()\n\tvar cr = ca[1]\n";
		}
		for (int i = 0; i < element_compares; i++) {
			static const char *const reads[] = { ".get(\"resource/name\")", ".get_name()", ".get_path()", ".get(\"tv\")", ".get(\"resource/path\")" };
			static const char *const bases[] = { "ca[0]", "ca[1]", "ca[2]", "ca[3]", "ca[ck]", "cr" };
			static const char *const others[] = { "cx", "\"c0\"", "\"\"", "cy", "cz", "\"c\" + str(ck)" };
			static const char *const targets[] = { "cx", "cy", "cz" };
			const std::string read = std::string(bases[pick(sizeof(bases) / sizeof(bases[0]))]) + reads[pick(sizeof(reads) / sizeof(reads[0]))];
			switch (pick(8)) {
				case 0:
				case 1: {
					const std::string other = others[pick(sizeof(others) / sizeof(others[0]))];
					const std::string by = pick(2) ? " == " : " != ";
					line(1, "if " + (pick(2) ? read + by + other : other + by + read) + ":");
					line(2, "co.append(" + std::to_string(i) + ")");
				} break;
				case 2:
					line(1, std::string(targets[pick(sizeof(targets) / sizeof(targets[0]))]) + " = " + read);
					break;
				case 3: {
					static const char *const names[] = { "\"c0\"", "\"c1\"", "cx", "\"c\" + str(ck)" };
					line(1, "ca[" + std::to_string(pick(3)) + "].set_name(" + names[pick(sizeof(names) / sizeof(names[0]))] + ")");
				} break;
				case 4: {
					static const char *const changes[] = { "ck = (ck + 1) % 4", "ca[ck] = Resource.new()", "ca[ck] = cx", "cz = Reference.new()", "cy = ck", "cr = ca[ck]", "cr = cx", "cr.set_name(cx + \"r\")" };
					line(1, changes[pick(sizeof(changes) / sizeof(changes[0]))]);
				} break;
				case 5: {
					const std::string q = "c" + std::to_string(next_name++);
					line(1, "var " + q + " = 0");
					line(1, "while " + q + " < 3 and ca[" + q + "].get_name() != cx:");
					line(2, q + " += 1");
					line(1, "co.append(" + q + ")");
				} break;
				case 6:
					line(1, pick(2) ? "cy = " + read + ".length()" : "co.append(" + read + ".length())");
					break;
				default:
					line(1, "co.append([cx, cy, cz, " + read + "])");
					break;
			}
		}
		if (element_compares) {
			line(1, "co.append([cx, cy, ck, ca.size()])");
			line(1, "return co");
		}
		// Then texts made by str() and compared, and lists appended to:
		// constants beside texts built at run time, "Aa" and "B@" (which
		// hash alike), texts hashed by lookups or not, of one length and
		// of others; str() of texts, numbers, lists, objects and nothing
		// into locals that held any of them; appends of a list's own
		// elements and of counted values, through a second name, past
		// each power of two, after clear() and into a copy; an index past
		// the end (a failed read ends sbw).
		const int str_builds = pick(8);
		if (str_builds) {
			out.insert(return_at, "\tout.append(sbw())\n");
			out += "\nfunc sbw():\n\tvar so = []\n\tvar sl = [\"Aa\", \"B\" + \"@\", \"ab\", [1], Reference.new(), 3, null, \"\"]\n"
			       "\tvar sm = sl\n\tvar sd = {\"Aa\": 0, \"ab\": 1}\n\tvar sx = \"x\"\n\tvar sk = 0\n";
		}
		for (int i = 0; i < str_builds; i++) {
			static const char *const texts[] = { "\"Aa\"", "\"B@\"", "\"ab\"", "\"A\" + \"a\"", "sx", "sl[sk]", "str(sk)", "\"\"" };
			static const char *const values[] = { "sx", "sk", "sl[sk]", "[sk]", "sm[1]", "null", "1.5", "Reference.new()", "\"Aa\"" };
			const std::string a = texts[pick(sizeof(texts) / sizeof(texts[0]))];
			const std::string b = texts[pick(sizeof(texts) / sizeof(texts[0]))];
			const std::string v = values[pick(sizeof(values) / sizeof(values[0]))];
			const std::string t = v == "Reference.new()" ? "[sk, sx]" : v; // str() of a new object: just its ID
			switch (pick(8)) {
				case 0:
					line(1, "sx = str(" + t + ")");
					break;
				case 1:
					line(1, "if " + a + (pick(2) ? " == " : " != ") + b + ":");
					line(2, "so.append(" + a + ")");
					break;
				case 2:
					line(1, "so.append([" + a + " == " + b + ", sd.has(" + a + ")])");
					break;
				case 3:
					line(1, std::string(pick(2) ? "sl" : "sm") + (pick(2) ? ".append(" : ".push_back(") + v + ")");
					break;
				case 4:
					line(1, "sk = (sk + " + std::to_string(1 + pick(5)) + ") % (sl.size() + 1)");
					break;
				case 5: {
					const std::string q = "s" + std::to_string(next_name++);
					line(1, "for " + q + " in range(" + std::to_string(1 + pick(9)) + "):");
					line(2, "sl.append(sl[" + q + " % sl.size()])");
					line(2, "sx = str(" + q + ") + str(sx)");
				} break;
				case 6: {
					static const char *const changes[] = { "sl.clear()", "sm = sl + []", "sm = sl", "sd[str(sk)] = sk", "sx = sx + str(sx)", "sl[0] = sx" };
					line(1, changes[pick(sizeof(changes) / sizeof(changes[0]))]);
				} break;
				default:
					line(1, "so.append([str(" + t + "), sl.size(), sm.size()])");
					break;
			}
		}
		if (str_builds) {
			line(1, "so.append([sl, sm, sx, sk, sd])");
			line(1, "return so");
		}
		// Then the names of built-in objects of two classes at one site
		// (a Resource's, which a getter hands out in place, and an object's
		// text property, which it does not), texts of lengths on either side
		// of a word and of the longest compared in place, differing in their
		// first or last element or not at all, compared, measured and kept
		// in locals, with the objects renamed and replaced between reads.
		const int name_lengths = pick(8);
		if (name_lengths) {
			out.insert(return_at, "\tout.append(nlw())\n");
			out += "\nfunc nlw():\n\tvar no = []\n\tvar na = []\n\tfor i in range(4):\n\t\tvar r = Resource.new()\n"
			       "\t\tr.set_name(\"abcdefghij\".substr(0, i * 3) + str(i))\n\t\tna.append(r)\n"
			       "\tvar np = FpTexts.new()\n\tnp.tv = \"abcdefg\" + str(1)\n\tna.append(np)\n"
			       "\tvar nk = 0\n\tvar nw = \"abc\" + str(1)\n\tvar nl = 0\n";
		}
		for (int i = 0; i < name_lengths; i++) {
			static const char *const reads[] = { "na[nk].get_name()", "na[nk].get(\"resource/name\")", "na[nk].get(\"tv\")", "na[nk].tv", "na[2].get_name()" };
			static const char *const wants[] = { "\"abc\" + str(nk)", "\"abcdefghi\" + str(nk)", "\"abcdefghij\".substr(0, nk * 3) + str(nk)",
				"\"abcdefghij\".substr(0, nk * 3) + \"z\"", "\"z\" + \"abcdefghij\".substr(1, nk * 3) + str(nk)", "\"abcdefg\" + str(1)", "\"\"" };
			const std::string read = reads[pick(sizeof(reads) / sizeof(reads[0]))];
			switch (pick(6)) {
				case 0:
				case 1:
					line(1, "nw = " + std::string(wants[pick(sizeof(wants) / sizeof(wants[0]))]));
					line(1, "if " + (pick(2) ? read + (pick(2) ? " == " : " != ") + "nw" : "nw" + std::string(pick(2) ? " == " : " != ") + read) + ":");
					line(2, "no.append(" + std::to_string(i) + ")");
					break;
				case 2:
					line(1, pick(2) ? "nl = " + read + ".length()" : "nw = " + read);
					break;
				case 3: {
					static const char *const changes[] = { "nk = (nk + 1) % 5", "na[nk] = Resource.new()", "na[nk].set_name(nw)", "na[nk] = np", "na[1].set_name(\"abc\" + str(nk))" };
					line(1, changes[pick(sizeof(changes) / sizeof(changes[0]))]);
				} break;
				case 4: {
					const std::string q = "n" + std::to_string(next_name++);
					line(1, "for " + q + " in range(na.size()):");
					line(2, "if na[" + q + "].get_name() == nw:");
					line(3, "no.append(" + q + ")");
				} break;
				default:
					line(1, "no.append([nw, nl, nk, " + read + "])");
					break;
			}
		}
		if (name_lengths) {
			line(1, "no.append([nw, nl, nk])");
			line(1, "return no");
		}
		// Then counted objects assigned between locals and a member of
		// this object: over objects that live on and objects that go
		// (whose notification records what the member and the locals hold
		// while it goes, and may change the member), over the same object,
		// over and under numbers and null, and in loops that take a local
		// over another.
		const int object_assigns = pick(8);
		if (object_assigns) {
			out.insert(return_at, "\tout.append(oaw())\n");
			out += "\nclass Held:\n\tvar n = 0\n\tvar back = null\n\tvar seen\n"
			       "\tfunc _notification(what):\n\t\tif what == 1 and typeof(seen) == TYPE_ARRAY:\n\t\t\tvar o = back.get_ref()\n"
			       "\t\t\tif o == null:\n\t\t\t\tseen.append([\"gone\", n])\n\t\t\telse:\n\t\t\t\tseen.append([\"gone\", n, typeof(o.oh)])\n"
			       "\t\t\t\tif n % 3 == 0:\n\t\t\t\t\to.oh = n\n"
			       "\nvar oh = null\n"
			       "\nfunc ohe(n, seen):\n\tvar h = Held.new()\n\th.n = n\n\th.back = weakref(self)\n\th.seen = seen\n\treturn h\n"
			       "\nfunc oaw():\n\tvar oo = []\n\toh = null\n\tvar oa = ohe(1, oo)\n\tvar ob = ohe(2, oo)\n\tvar oc = 0\n";
		}
		for (int i = 0; i < object_assigns; i++) {
			static const char *const slots[] = { "oa", "ob", "oc", "oh" };
			static const char *const values[] = { "null", "3", "0.5", "\"t\"" };
			const std::string to = slots[pick(4)];
			switch (pick(6)) {
				case 0:
				case 1:
					line(1, to + " = " + slots[pick(4)]);
					break;
				case 2:
					line(1, to + " = " + values[pick(4)]);
					break;
				case 3:
					line(1, to + " = ohe(" + std::to_string(3 + i) + ", oo)");
					break;
				case 4: {
					const std::string q = "o" + std::to_string(next_name++);
					const std::string from = slots[pick(4)];
					line(1, "for " + q + " in range(" + std::to_string(1 + pick(3)) + "):");
					line(2, to + " = " + from);
					line(2, from + (pick(2) ? " = ohe(" + q + " + " + std::to_string(20 + 10 * i) + ", oo)" : " = " + q));
				} break;
				default:
					line(1, "oo.append([typeof(oa), typeof(ob), typeof(oc), typeof(oh)])");
					break;
			}
		}
		if (object_assigns) {
			line(1, "oo.append([typeof(oa), typeof(ob), typeof(oc), typeof(oh)])");
			line(1, "oa = null");
			line(1, "ob = null");
			line(1, "oc = null");
			line(1, "oh = null");
			line(1, "return oo");
		}
		// Then lists and dictionaries read into locals by index and key
		// (elements holding objects that log their release, numbers, texts
		// and other lists): written through the locals and through their
		// containers, elements replaced, dropped and added, the locals
		// written over with values of every kind, texts and objects in the
		// slots between them, in loops or not; an index past the end or a
		// missing key (a failed read ends clw).
		const int container_reads = pick(8);
		if (container_reads) {
			out.insert(return_at, "\tout.append(clw())\n");
			out += "\nclass Boxed:\n\tvar n = 0\n\tvar seen\n\tfunc _notification(what):\n\t\tif what == 1 and typeof(seen) == TYPE_ARRAY:\n\t\t\tseen.append([\"let go\", n])\n"
			       "\nfunc cbx(n, seen):\n\tvar b = Boxed.new()\n\tb.n = n\n\tb.seen = seen\n\treturn b\n"
			       "\nfunc clw():\n\tvar co = []\n\tvar cl = [[cbx(1, co)], [2, \"t\"], [cbx(3, co), [4]], {\"k\": cbx(5, co)}]\n"
			       "\tvar cd = {\"a\": [cbx(6, co)], \"b\": {\"k\": 7}, \"c\": cl, \"d\": 8}\n\tvar ck = 0\n\tvar ct = \"a\"\n\tvar cv = null\n";
		}
		int container_locals = 0; // cw0 .. cw(container_locals - 1) are declared
		for (int i = 0; i < container_reads; i++) {
			static const char *const reads[] = { "cl[ck]", "cd[\"a\"]", "cd[\"b\"]", "cd[\"c\"]", "cd[ct]", "cl[ck % 3]", "cd[\"c\"][ck]" };
			// No value holds a container the program has: one holding itself
			// is never freed.
			static const char *const values[] = { "null", "\"s\"", "ck", "cbx(9, co)", "[cbx(10, co)]", "{\"k\": ck}", "[[ck], ct]", "[ck, ct]" };
			const std::string read = reads[pick(sizeof(reads) / sizeof(reads[0]))];
			const std::string value = values[pick(sizeof(values) / sizeof(values[0]))];
			const std::string local = container_locals && pick(2) ? "cw" + std::to_string(pick(container_locals)) : "cv";
			switch (pick(9)) {
				case 0: {
					const std::string q = "cw" + std::to_string(container_locals++);
					line(1, "var " + q + " = " + read);
					line(1, "co.append(typeof(" + q + "))");
				} break;
				case 1:
					line(1, local + " = " + read);
					break;
				case 2: {
					const std::string q = "c" + std::to_string(next_name++);
					line(1, "for " + q + " in range(" + std::to_string(1 + pick(4)) + "):");
					if (pick(2)) {
						line(2, "var " + q + "t = str(" + q + ") + ct");
					}
					line(2, "var " + q + "v = cl[" + q + " % cl.size()]");
					line(2, pick(2) ? "cl[" + q + " % cl.size()] = " + value : q + "v = " + value);
					line(2, "co.append([typeof(" + q + "v), cl.size()])");
				} break;
				case 3:
					line(1, "if typeof(" + local + ") == TYPE_ARRAY:");
					line(2, local + (pick(2) ? ".append(" + value + ")" : ".clear()"));
					line(1, "elif typeof(" + local + ") == TYPE_DICTIONARY:");
					line(2, local + "[\"k\"] = " + value);
					break;
				case 4: {
					static const char *const changes[] = { "cl[ck] = null", "cl[ck] = [cbx(11, co)]", "cd[\"a\"] = null", "cl.append(cl[0])",
						                                   "cl.clear()", "cd.erase(ct)", "ct = \"b\"", "cd[\"b\"] = cl[1]" };
					line(1, changes[pick(sizeof(changes) / sizeof(changes[0]))]);
				} break;
				case 5:
					line(1, local + " = " + value);
					break;
				case 6:
					line(1, "ck = (ck + " + std::to_string(1 + pick(3)) + ") % (cl.size() + 1)");
					break;
				case 7:
					line(1, "ct = str(ck) + ct");
					break;
				default:
					line(1, "co.append([typeof(" + local + "), cl.size(), cd.size(), ck])");
					break;
			}
		}
		if (container_reads) {
			line(1, "co.append([typeof(cv), cl.size(), cd.size(), ck])");
			line(1, "return co");
		}
		// Then Resources' names read into locals and compared: texts of one
		// length whose hashes agree ("Aa", "B@"), texts past the length
		// whose hashes are noted, empty ones, the names renamed to texts of
		// the same length after they were compared (texts handed to the
		// setters from temporaries and locals), read into locals holding
		// texts, numbers and objects that log their release (held elsewhere
		// too, or the object read), from the list and from a local the
		// element was read into.
		const int held_texts = pick(8);
		if (held_texts) {
			out.insert(return_at, "\tout.append(tqw())\n");
			out += "\nclass Tagged:\n\tvar n = 0\n\tvar seen\n\tfunc _notification(what):\n\t\tif what == 1 and typeof(seen) == TYPE_ARRAY:\n\t\t\tseen.append([\"let go\", n])\n"
			       "\nfunc tqt(n, seen):\n\tvar t = Tagged.new()\n\tt.n = n\n\tt.seen = seen\n\treturn t\n"
			       "\nfunc tqw():\n\tvar tq = []\n\tvar tl = \"AaAaAaAaAaAaAaAaAaAaAaAaAaAaAaAaAaAaAaAa\"\n"
			       "\tvar ta = []\n\tfor t in [\"Aa\", \"B@\", \"\", \"AaB@\", tl + \"Aa\", tl + \"B@\"]:\n\t\tvar r = Resource.new()\n\t\tr.set_name(t)\n\t\tta.append(r)\n"
			       "\tvar tk = 0\n\tvar tw = \"B\" + \"@\"\n\tvar tr = ta[0]\n\tvar tv = tqt(0, tq)\n\tvar tx = tv\n";
		}
		for (int i = 0; i < held_texts; i++) {
			static const char *const reads[] = { "ta[tk].get_name()", "ta[tk].get(\"resource/name\")", "tr.get_name()", "tr.get(\"resource/name\")", "ta[1].get_name()" };
			static const char *const texts[] = { "\"Aa\"", "\"B\" + \"@\"", "\"A\" + \"a\"", "\"\"", "\"B@Aa\"", "tl + \"B@\"", "tl + \"Aa\"", "tl", "str(tk) + \"a\"" };
			const std::string read = reads[pick(sizeof(reads) / sizeof(reads[0]))];
			const std::string text = texts[pick(sizeof(texts) / sizeof(texts[0]))];
			switch (pick(7)) {
				case 0:
				case 1:
					line(1, "if " + (pick(2) ? read + (pick(2) ? " == " : " != ") + "tw" : "tw" + std::string(pick(2) ? " == " : " != ") + read) + ":");
					line(2, "tq.append(" + std::to_string(i) + ")");
					break;
				case 2: {
					static const char *const targets[] = { "tw", "tv", "tx", "tr", "tk" };
					const std::string target = targets[pick(sizeof(targets) / sizeof(targets[0]))];
					line(1, target + " = " + read);
					if (target == "tk") {
						line(1, "tk = tk.length() % 6");
					} else if (target == "tr") {
						line(1, "tr = ta[tr.length() % 6]");
					}
				} break;
				case 3: {
					const int how = pick(3);
					line(1, how == 1 ? "tw = " + text : how ? "tr.set(\"resource/name\", " + text + ")" : "ta[tk].set_name(" + text + ")");
				} break;
				case 4: {
					static const char *const changes[] = { "tk = (tk + 1) % 6", "tr = ta[tk]", "tv = tqt(N, tq)", "tx = tv", "tv = null", "ta[tk] = Resource.new()", "tr.set_name(tw)" };
					std::string change = changes[pick(sizeof(changes) / sizeof(changes[0]))];
					if (change.find('N') != std::string::npos) {
						change.replace(change.find('N'), 1, std::to_string(i + 1));
					}
					line(1, change);
				} break;
				case 5: {
					const std::string q = "t" + std::to_string(next_name++);
					line(1, "for " + q + " in range(ta.size()):");
					if (pick(2)) {
						line(2, "var " + q + "r = ta[" + q + "]");
						line(2, "var " + q + "n = " + q + "r.get_name()");
						line(2, "if " + q + "r.get_name() " + (pick(2) ? "==" : "!=") + " tw:");
					} else {
						line(2, "var " + q + "n = ta[" + q + "].get_name()");
						line(2, "if ta[" + q + "].get_name() " + (pick(2) ? "==" : "!=") + " tw:");
					}
					line(3, "tq.append([" + q + ", " + q + "n.length()])");
				} break;
				default:
					line(1, "tq.append([tw, tk, typeof(tv), typeof(tx), typeof(tr), " + read + "])");
					break;
			}
		}
		if (held_texts) {
			line(1, "tq.append([tw, tk, typeof(tv), typeof(tx), typeof(tr)])");
			line(1, "return tq");
		}
		// Then methods of values (strings, lists, dictionaries, vectors) at
		// sites whose receiver changes kind, called with arguments of every
		// kind of operand (a local, a temporary, a constant, a member, self,
		// null, a class constant), one to four of them, of the declared kind
		// or not, the results kept in a local, a member or nowhere; an
		// unguarded call on a kind without the method, or with an argument
		// it refuses, ends kcw. The results go straight into out, so that
		// those before such an end are compared too.
		const int kind_calls = pick(8);
		if (kind_calls) {
			out.insert(return_at, "\tout.append(kcw())\n");
			out += "\nconst KC = \"l\"\nvar km = \"e\"\n"
			       "\nfunc kcw():\n\tvar ko = out\n\tvar ka = [1, \"l\", null]\n\tvar kd = {\"l\": 1, 2: \"two\", null: 3}\n\tvar ks = \"hello\"\n"
			       "\tvar kx = ka\n\tvar kr = 0\n";
		}
		for (int i = 0; i < kind_calls; i++) {
			// No value kept in a list is self or km: a list holding itself,
			// or the object that holds it, is never freed.
			static const char *const args[] = { "\"l\"", "km", "KC", "kr", "null", "self", "2", "ks", "str(kr) + km", "1.5" };
			static const char *const kept[] = { "\"l\"", "KC", "kr", "null", "2", "ks", "[kr]", "1.5" };
			static const char *const bases[] = { "ka", "kd", "ks", "km", "kr", "Vector2(3, 4)", "null", "[2, km]", "{km: kr}" };
			static const char *const values[] = { "\"lo\"", "7", "[1, KC]", "{\"e\": 1}", "\"\"" };
			const std::string arg = args[pick(sizeof(args) / sizeof(args[0]))];
			const std::string keep = kept[pick(sizeof(kept) / sizeof(kept[0]))];
			const bool guard = pick(4) != 0;
			const int indent = pick(3) == 0 ? 2 : 1;
			if (indent == 2) {
				// In a loop, so that the sites see the receiver change.
				const std::string q = "kq" + std::to_string(next_name++);
				line(1, "for " + q + " in range(" + std::to_string(1 + pick(3)) + "):");
				line(2, "kx = [ka, kd, ks, km][(" + q + " + kr) % 4]");
			}
			switch (pick(11)) {
				case 0:
					if (guard) {
						line(indent, "if typeof(kx) == TYPE_ARRAY or typeof(kx) == TYPE_DICTIONARY:");
						line(indent + 1, "ko.append(kx.size())");
					} else {
						line(indent, "ko.append(kx.size())");
					}
					break;
				case 1:
					if (guard) {
						line(indent, "if typeof(kx) == TYPE_STRING and typeof(" + arg + ") == TYPE_STRING:");
						line(indent + 1, "ko.append(kx.find(" + arg + (pick(2) ? ", kr % 3))" : "))"));
					} else {
						line(indent, "ko.append(kx.find(" + arg + "))");
					}
					break;
				case 2:
					if (guard) {
						line(indent, "if typeof(kx) == TYPE_ARRAY:");
						line(indent + 1, "kx.append(" + keep + ")");
					} else {
						line(indent, "kx.append(" + keep + ")");
					}
					break;
				case 3:
					if (guard) {
						line(indent, "if typeof(kx) == TYPE_DICTIONARY:");
						line(indent + 1, "ko.append(kx.has(" + arg + "))");
					} else {
						line(indent, "ko.append(kx.has(" + arg + "))");
					}
					break;
				case 4:
					line(indent, std::string(pick(2) ? "kr" : "km") + " = ks.length()");
					break;
				case 5:
					line(indent, "kx = " + std::string(bases[pick(sizeof(bases) / sizeof(bases[0]))]));
					break;
				case 6:
					line(indent, "km = " + std::string(values[pick(sizeof(values) / sizeof(values[0]))]));
					break;
				case 7:
					if (guard) {
						line(indent, "if typeof(km) == TYPE_STRING:");
						line(indent + 1, "ko.append(ks.replace(km, KC))");
					} else {
						line(indent, "ko.append(ks.replace(km, " + arg + "))");
					}
					break;
				case 8:
					line(indent, "ko.append(Vector2(1, 0).cubic_interpolate(Vector2(3, 0), Vector2(), Vector2(4, 0), " + std::string(guard ? "0.5" : arg.c_str()) + "))");
					break;
				case 9:
					if (guard) {
						line(indent, "if typeof(kx) == TYPE_ARRAY:");
						line(indent + 1, pick(2) ? "kx.insert(kr % 2, " + keep + ")" : "ko.append(kx.find(" + arg + "))");
					} else {
						line(indent, "kx.clear()");
					}
					break;
				default:
					line(indent, "ko.append([typeof(kx), kr, typeof(km), ka.size(), kd.size()])");
					break;
			}
		}
		if (kind_calls) {
			line(1, "ko.append([typeof(kx), kr, km, ka, kd, ks])");
			line(1, "return ko.size()");
		}
		// Then lists of objects that log their release, made by a call and
		// walked by their links, objects, texts and numbers put into
		// locals (in loops too, whose locals share slots with the loop's
		// test), and comparisons deciding ifs and loops, fused with their
		// jumps, over the slots those steps left holding objects: each
		// object is released where the stored path releases it.
		const int compare_temps = pick(8);
		if (compare_temps) {
			out.insert(return_at, "\tout.append(ctw())\n");
			out += "\nclass Linked:\n\tvar n = 0\n\tvar next = null\n\tvar seen\n\tfunc _notification(what):\n\t\tif what == 1 and typeof(seen) == TYPE_ARRAY:\n\t\t\tseen.append([\"gone\", n])\n"
			       "\nfunc clk(k, n, seen):\n\tvar h = null\n\tfor i in range(k):\n\t\tvar z = Linked.new()\n\t\tz.n = n + k - 1 - i\n\t\tz.next = h\n\t\tz.seen = seen\n\t\th = z\n\treturn h\n"
			       "\nfunc ctw():\n\tvar to = []\n\tvar ti = 0\n\tvar tj = 1\n\tvar ts = \"t\"\n\tvar tq = self\n\tvar tm = clk(3, 0, to)\n\tvar tn = tm.next\n";
		}
		for (int i = 0; i < compare_temps; i++) {
			static const char *const tests[] = { "ti < 1", "ti < tj", "1.5 >= ti", "tq == tm", "ts != \"u\"", "tq != tm", "tm == null", "ti > 1 or tj > 0",
				                                 "tj <= ti and ts == \"t\"", "tn != null", "ti == 2", "ts == tq" };
			static const char *const values[] = { "clk(2, 10 + 10 * ti, to)", "tn", "tm", "null", "ts + \"x\"", "[clk(1, 50 + ti, to)]", "ti + 1", "self" };
			static const char *const targets[] = { "tm", "tn", "tq", "ts" };
			const std::string test = tests[pick(sizeof(tests) / sizeof(tests[0]))];
			const std::string value = values[pick(sizeof(values) / sizeof(values[0]))];
			const std::string target = targets[pick(sizeof(targets) / sizeof(targets[0]))];
			switch (pick(7)) {
				case 0:
					// The walk by the links to the list's end.
					line(1, "while tn:");
					line(2, "tm = tn");
					line(2, "tn = tm.next");
					break;
				case 1:
					line(1, "if " + test + ":");
					line(2, "to.append([\"yes\", ti])");
					line(1, "else:");
					line(2, "to.append([\"no\", ti])");
					break;
				case 2: {
					const std::string q = "tc" + std::to_string(next_name++);
					line(1, "var " + q + " = 0");
					line(1, "while " + q + " < 3 and (" + test + "):");
					line(2, q + " += 1");
					line(2, "var " + q + "v = " + value);
					line(2, "to.append([\"step\", " + q + ", typeof(" + q + "v)])");
				} break;
				case 3:
					line(1, target + " = " + value);
					break;
				case 4: {
					const std::string q = "tr" + std::to_string(next_name++);
					line(1, "for " + q + " in range(" + std::to_string(1 + pick(3)) + "):");
					line(2, "var " + q + "v = " + value);
					line(2, "if " + test + ":");
					line(3, "to.append([\"in\", " + q + "])");
				} break;
				case 5:
					line(1, "ti = (ti + " + std::to_string(1 + pick(2)) + ") % 3");
					break;
				default:
					line(1, "to.append([typeof(tm), typeof(tn), typeof(tq), typeof(ts), ti])");
					break;
			}
		}
		if (compare_temps) {
			line(1, "to.append([typeof(tm), typeof(tn), ti])");
			line(1, "tm = null");
			line(1, "tn = null");
			line(1, "to.append(\"dropped\")");
			line(1, "return to");
		}
		// Then texts made again and again in the same slots: str() of ints
		// into slots holding texts of their own, shared ones (kept in a
		// local, a list, a dictionary) and split's pieces, shorter and
		// longer than the old text; joins of them; comparisons of texts
		// over temporaries that earlier steps left holding texts; split's
		// arrays read and kept.
		const int text_slots = pick(8);
		if (text_slots) {
			out.insert(return_at, "\tout.append(qzt())\n");
			out += "\nfunc qzt():\n\tvar qo = []\n\tvar qd = {}\n\tvar qi = 7\n\tvar qk = \"k\"\n\tvar qv = qk\n\tvar qp = \"a,bb,,ccc\".split(\",\")\n";
		}
		for (int i = 0; i < text_slots; i++) {
			static const char *const ints[] = { "qi", "-qi", "qi * 1000003", "0", "qi - 7", "9223372036854775807", "-9223372036854775807 - 1", "qi % 10", "123456789012" };
			static const char *const texts[] = { "qk", "qv", "\"7\"", "\"\"", "str(qi)", "qp[1]", "qk + \"\"", "\"-7\"" };
			const std::string n = ints[pick(sizeof(ints) / sizeof(ints[0]))];
			const std::string t = texts[pick(sizeof(texts) / sizeof(texts[0]))];
			const bool looped = pick(3) == 0;
			const int in = looped ? 2 : 1;
			if (looped) {
				line(1, "for qr" + std::to_string(next_name++) + " in range(" + std::to_string(1 + pick(3)) + "):");
			}
			switch (pick(11)) {
				case 0:
					line(in, "qk = str(" + n + ")");
					break;
				case 1:
					line(in, "qk = str(" + n + ") + \":\" + str(qi % 37)");
					break;
				case 2:
					line(in, "qv = qk");
					break;
				case 3:
					line(in, "qk = qp[qi % 4]");
					break;
				case 4: {
					static const char *const tests[] = { " == ", " != ", " < ", " <= ", " > ", " >= " };
					line(in, "if qk" + std::string(tests[pick(6)]) + t + ":");
					line(in + 1, "qo.append([\"yes\", qk])");
				} break;
				case 5:
					line(in, "if " + t + " != qk + \"\":");
					line(in + 1, "qo.append([\"ne\", qk])");
					line(in, "else:");
					line(in + 1, "qo.append(\"same\")");
					break;
				case 6:
					line(in, "qi = (qi * 7 + 3) % 1000");
					break;
				case 7:
					line(in, "qd[qk] = str(" + n + ")");
					line(in, "qo.append(qd.size())");
					break;
				case 8:
					line(in, "qk += str(" + n + ")");
					break;
				case 9:
					line(in, "qp = (qk + \",\" + " + t + ").split(\",\")");
					line(in, "qo.append(qp)");
					break;
				default:
					line(in, "qo.append(qk)");
					break;
			}
		}
		if (text_slots) {
			line(1, "qo.append([qk, qv, qp, qd])");
			line(1, "return qo");
		}
		// Then list elements handed to a built-in object's setter or
		// method of one argument (`hb.set_name(ha[hk])`,
		// `hb.set("resource/name", ha[hk])`): texts, numbers, null, a
		// dictionary and an object in the list, an index past its end, the
		// base a Resource, one scripted with _set, a WeakRef or null; the
		// list's texts edited and its elements replaced after they were
		// handed on, and the names read back.
		const int elements_handed = pick(8);
		if (elements_handed) {
			out.insert(return_at, "\tout.append(hgw())\n");
			out += "\nfunc hgw():\n\tvar ho = []\n\tvar ha = [\"a\", \"bb\", 3, null, {\"k\": 1}, Resource.new(), \"\", \"c\" + \"cc\"]\n"
			       "\tvar hr = Resource.new()\n\tvar hb = hr\n\tvar hk = 0\n\tvar hn = 1.5\n";
		}
		for (int i = 0; i < elements_handed; i++) {
			switch (pick(7)) {
				case 0:
				case 1:
					line(1, pick(2) ? "hb.set_name(ha[hk])" : "hb.set(\"resource/name\", ha[hk])");
					break;
				case 2: {
					static const char *const bases[] = { "hr", "Rsc.new()", "weakref(hr)", "null", "Resource.new()", "ha[5]" };
					line(1, std::string("hb = ") + bases[pick(sizeof(bases) / sizeof(bases[0]))]);
				} break;
				case 3:
					line(1, "hk = " + std::string(pick(4) ? "(hk + " + std::to_string(1 + pick(7)) + ") % 8" : "9"));
					break;
				case 4: {
					static const char *const writes[] = { "ha[hk] = str(hk) + \"x\"", "ha[7] += \"y\"", "ha[0] = hr.get_name() + \"z\"", "ha[hk] = hn", "ha.append(\"d\")" };
					line(1, writes[pick(sizeof(writes) / sizeof(writes[0]))]);
				} break;
				case 5: {
					const std::string q = "h" + std::to_string(next_name++);
					line(1, "for " + q + " in range(ha.size()):");
					line(2, pick(2) ? "hr.set_name(ha[" + q + "])" : "hr.set(\"resource/name\", ha[" + q + "])");
					line(2, "ho.append(hr.get_name())");
				} break;
				default:
					line(1, "ho.append([hr.get_name(), typeof(hb), ha[0], ha[1], ha[7], ha.size()])");
					break;
			}
		}
		if (elements_handed) {
			line(1, "ho.append([hr.get_name(), ha[0], ha[7], ha.size()])");
			line(1, "return ho");
		}
		// Then a value's methods at sites that see several kinds: a
		// dictionary's has() with its key and its result in stack slots, the
		// result written over locals holding texts, numbers, objects that
		// log their release and the key itself, or tested by an if; keys of
		// every kind, entries added and erased between the calls, and the
		// receiver turned into a list or a text, which have no has(), or
		// into another dictionary; empty() and size() of it; append() and
		// push_back() of values of every kind to a list that may turn into
		// an IntArray.
		const int has_calls = pick(8);
		if (has_calls) {
			// Twice: a site's second call finds the method it noted.
			out.insert(return_at, "\tout.append(hsw())\n\tout.append(hsw())\n");
			out += "\nclass HsNoisy:\n\tvar n = 0\n\tvar seen\n\tfunc _notification(what):\n\t\tif what == 1 and typeof(seen) == TYPE_ARRAY:\n\t\t\tseen.append([\"gone\", n])\n"
			       "\nfunc hsn(n, seen):\n\tvar z = HsNoisy.new()\n\tz.n = n\n\tz.seen = seen\n\treturn z\n"
			       "\nfunc hsw():\n\tvar ho = []\n\tvar hd = {1: \"a\", \"k\": 2, null: 3, 2.5: 4}\n\tvar hk = 1\n\tvar hv = \"t\"\n\tvar hw = hsn(0, ho)\n\tvar hl = []\n";
		}
		for (int i = 0; i < has_calls; i++) {
			static const char *const keys[] = { "1", "\"k\"", "null", "2.5", "2", "hk", "self", "\"\"", "1.0", "hw" };
			// A text made at run time from hk's kind, not from hk: an object's
			// text holds its instance number, which a pooled array would
			// read as a number.
			static const char *const values[] = { "\"t\" + str(typeof(hk))", "hk", "hsn(10 + hk, ho)", "null", "7", "hd", "[hk]", "2.5" };
			static const char *const targets[] = { "hv", "hk", "hw" };
			const std::string key = keys[pick(sizeof(keys) / sizeof(keys[0]))];
			const std::string target = targets[pick(sizeof(targets) / sizeof(targets[0]))];
			switch (pick(11)) {
				case 0:
					line(1, target + " = hd.has(" + key + ")");
					line(1, "ho.append([\"has\", " + target + "])");
					break;
				case 1:
					// The key's kind only: an object that logs into ho would
					// hold ho, which would hold it.
					line(1, "if hd.has(" + key + "):");
					line(2, "ho.append([\"yes\", typeof(" + key + ")])");
					line(1, "else:");
					line(2, "ho.append([\"no\", typeof(" + key + ")])");
					break;
				case 2: {
					const std::string q = "hr" + std::to_string(next_name++);
					line(1, "for " + q + " in range(" + std::to_string(1 + pick(3)) + "):");
					line(2, "var " + q + "v = " + values[pick(sizeof(values) / sizeof(values[0]))]);
					line(2, q + "v = hd.has(" + q + ")");
					line(2, "ho.append(" + q + "v)");
				} break;
				case 3:
					line(1, target + " = " + values[pick(sizeof(values) / sizeof(values[0]))]);
					break;
				case 4:
					// Never hd as its own key (hk or hw may hold it): a
					// dictionary that holds itself is a cycle no count frees,
					// on either path.
					line(1, "if typeof(" + key + ") != TYPE_DICTIONARY:");
					line(2, "hd[" + key + "] = " + std::to_string(pick(5)));
					break;
				case 5:
					line(1, "hd.erase(" + key + ")");
					break;
				case 6: {
					static const char *const receivers[] = { "[1, \"k\"]", "\"k1\"", "{hk: hw}", "{}" };
					line(1, "hd = " + std::string(receivers[pick(sizeof(receivers) / sizeof(receivers[0]))]));
				} break;
				case 7: {
					// One site of each query over receivers of three kinds.
					const std::string q = "hq" + std::to_string(next_name++);
					line(1, "for " + q + " in [hd, \"\", hd, [hk, hk], {}, \"ab\"]:");
					line(2, target + " = " + q + ".empty()");
					line(2, "if typeof(" + q + ") != TYPE_STRING:");
					line(3, target + " = " + q + ".size()");
					line(2, "else:");
					line(3, target + " = " + q + ".length()");
					line(2, "ho.append(" + target + ")");
				} break;
				case 8: {
					// One site appending three times, the list perhaps turned
					// into an IntArray after the second.
					const std::string q = "hp" + std::to_string(next_name++);
					const bool pooled = pick(2);
					line(1, "for " + q + " in range(3):");
					line(2, "var " + q + "v = " + values[pick(sizeof(values) / sizeof(values[0]))]);
					line(2, std::string(pick(2) ? "hl.append(" : "hl.push_back(") + q + "v)");
					if (pooled) {
						line(2, "if " + q + " == 1:");
						line(3, "hl = IntArray()");
					}
				} break;
				case 9:
					line(1, pick(2) ? "hl = IntArray()" : "hl = []");
					break;
				default:
					line(1, "ho.append([typeof(hv), typeof(hk), typeof(hw), typeof(hd), hl.size()])");
					break;
			}
		}
		if (has_calls) {
			line(1, "ho.append([typeof(hv), typeof(hk), hd, hl])");
			line(1, "hl = null");
			line(1, "hw = null");
			line(1, "hv = null");
			line(1, "ho.append(\"dropped\")");
			line(1, "return ho");
		}
		// Then another object's lists and dictionaries read through its
		// member and indexed: elements read into temporaries and locals,
		// with a getter or a comparison on them, updated and written back;
		// keys of every kind; the member turned into a list, a dictionary,
		// a text, a number or null, the holder into an object without the
		// member or with it behind a getter, or into its own list's element
		// (its last hold dropped by that write); the member's size, length,
		// emptiness and has().
		const int member_reads = pick(8);
		if (member_reads) {
			out.insert(return_at, "\tout.append(xqw())\n\tout.append(xqw())\n");
			out += "\nclass XqReg:\n\tvar items = []\n\tvar counts = {}\n\tvar n = 0\n\tvar seen\n\tfunc _notification(what):\n\t\tif what == 1 and typeof(seen) == TYPE_ARRAY:\n\t\t\tseen.append([\"gone\", n])\n"
			       "\nclass XqHeld:\n\tvar items setget , xq_items\n\tfunc xq_items():\n\t\treturn [\"held\"]\n"
			       "\nfunc xqw():\n\tvar xo = []\n\tvar xr = XqReg.new()\n\txr.seen = xo\n\tvar xk = 0\n\tvar xv = \"t\"\n"
			       "\tfor xi in range(3):\n\t\tvar xe = Resource.new()\n\t\txe.set_name(\"n\" + str(xi))\n\t\txr.items.append(xe)\n"
			       "\txr.counts = {0: 1, \"n1\": 2, null: \"z\"}\n";
		}
		for (int i = 0; i < member_reads; i++) {
			static const char *const keys[] = { "xk", "0", "1", "2", "5", "-1", "\"n1\"", "null", "xv", "2.5" };
			const std::string key = keys[pick(sizeof(keys) / sizeof(keys[0]))];
			switch (pick(13)) {
				case 0:
					line(1, "xv = xr.items[" + key + "]");
					line(1, "xo.append(typeof(xv))");
					break;
				case 1:
					line(1, "xo.append(xr.items[" + key + "].get_name())");
					break;
				case 2:
					line(1, "if xr.items[" + key + "].get_name() == \"n1\":");
					line(2, "xo.append(\"eq\")");
					break;
				case 3:
					line(1, "xo.append(xr.counts[" + key + "])");
					break;
				case 4:
					line(1, "xr.counts[" + key + "] " + (pick(2) ? "+= 1" : "= xr.counts.size()"));
					break;
				case 5: {
					const std::string q = "xq" + std::to_string(next_name++);
					line(1, "var " + q + " = xr.items[" + key + "]");
					line(1, "xo.append(typeof(" + q + "))");
				} break;
				case 6: {
					static const char *const members[] = { "[\"a\", Resource.new()]", "{0: \"d0\", \"n1\": Resource.new(), 1: 7, 2: null}", "\"text\"", "3", "null", "xr.counts", "[XqReg.new(), 1]" };
					const std::string which = pick(3) ? "xr.items = " : "xr.counts = ";
					line(1, which + members[pick(sizeof(members) / sizeof(members[0]))]);
				} break;
				case 7: {
					static const char *const holders[] = { "XqReg.new()", "XqHeld.new()", "Resource.new()", "xr.items[0]", "xr.items[xk]" };
					line(1, std::string("xr = ") + holders[pick(sizeof(holders) / sizeof(holders[0]))]);
				} break;
				case 8: {
					static const char *const ks[] = { "(xk + 1) % 4", "\"n1\"", "null", "xv" };
					line(1, std::string("xk = ") + ks[pick(sizeof(ks) / sizeof(ks[0]))]);
				} break;
				case 9: {
					// One site over keys of three kinds.
					const std::string q = "xj" + std::to_string(next_name++);
					line(1, "for " + q + " in [0, 1, 2, 1]:");
					line(2, "xo.append(typeof(xr.items[" + q + "]))");
				} break;
				case 11: {
					// A query of the member twice at one site.
					static const char *const queries[] = { "xr.items.size()", "xr.counts.size()", "xr.items.empty()", "xr.counts.empty()", "xr.items.length()" };
					const std::string q = "xs" + std::to_string(next_name++);
					line(1, "for " + q + " in range(2):");
					line(2, "xo.append(" + std::string(queries[pick(sizeof(queries) / sizeof(queries[0]))]) + ")");
				} break;
				case 12: {
					// has() twice at one site, into a local or tested.
					const std::string q = "xh" + std::to_string(next_name++);
					line(1, "for " + q + " in range(2):");
					if (pick(2)) {
						line(2, "xv = xr.counts.has(" + key + ")");
						line(2, "xo.append(xv)");
					} else {
						line(2, "if xr.counts.has(" + key + "):");
						line(3, "xo.append(\"has\")");
					}
				} break;
				default:
					line(1, "xo.append([typeof(xr), typeof(xr.items), typeof(xv), xk])");
					break;
			}
		}
		if (member_reads) {
			line(1, "xo.append([typeof(xr), typeof(xv), xk])");
			line(1, "xr = null");
			line(1, "xv = null");
			line(1, "xo.append(\"dropped\")");
			line(1, "return xo");
		}
		// Then sorts by a comparator object's method (sort_custom()): a
		// function of the object's script or of its base class, one that
		// changes the object's script after some comparisons, one that
		// gives no order, one that errors on some pairs, names the script
		// has none of, the same object in sorts one after another, and
		// lists of ints, reals, texts and mixed kinds.
		const int sorts = pick(8);
		if (sorts) {
			out.insert(return_at, "\tout.append(scw())\n");
			out += "\nclass ScAsc:\n\tvar calls = 0\n\tfunc before(a, b):\n\t\tcalls += 1\n\t\treturn a < b\n"
			       "\nclass ScDesc:\n\tfunc before(a, b):\n\t\treturn a > b\n\tfunc firsts(a, b):\n\t\treturn a[0] > b[0]\n"
			       "\nclass ScKid extends ScDesc:\n\tvar k = 0\n"
			       "\nclass ScFlip:\n\tvar calls = 0\n\tvar at = 0\n\tvar to\n\tfunc before(a, b):\n\t\tcalls += 1\n\t\tif calls == at:\n\t\t\tset_script(to)\n\t\treturn a < b\n"
			       "\nclass ScAny:\n\tfunc before(a, b):\n\t\treturn true\n"
			       "\nfunc scflip(at, to):\n\tvar f = ScFlip.new()\n\tf.at = at\n\tf.to = to\n\treturn f\n"
			       "\nfunc scw():\n\tvar so = []\n\tvar sl = [5, 3, 9, 1, 7, 2, 8, 3]\n\tvar sa = ScAsc.new()\n";
		}
		for (int i = 0; i < sorts; i++) {
			static const char *const comparators[] = { "sa", "ScAsc.new()", "ScDesc.new()", "ScKid.new()", "ScAny.new()", "scflip(2, ScDesc)", "scflip(5, ScKid)", "scflip(1, ScAny)" };
			static const char *const names[] = { "before", "before", "before", "firsts", "nope", "get_reference_count", "free" };
			switch (pick(6)) {
				case 0:
				case 1: {
					const std::string cmp = comparators[pick(sizeof(comparators) / sizeof(comparators[0]))];
					line(1, "sl.sort_custom(" + cmp + ", \"" + names[pick(sizeof(names) / sizeof(names[0]))] + "\")");
					line(1, "so.append(str(sl))");
				} break;
				case 2: {
					static const char *const lists[] = { "[5, 3, 9, 1, 7, 2, 8, 3]", "[2.5, 1, -3, 1.0, 0]", "[\"b\", \"a\", \"ab\", \"\"]", "[[2], [1, 1], [3]]",
						                                 "[1, \"x\", 2, null]", "[]", "[4]" };
					line(1, std::string("sl = ") + lists[pick(sizeof(lists) / sizeof(lists[0]))]);
				} break;
				case 3:
					line(1, "sl.append(" + std::to_string(pick(10)) + ")");
					break;
				case 4: {
					// One site sorting again and again with one object.
					const std::string q = "sr" + std::to_string(next_name++);
					line(1, "for " + q + " in range(3):");
					line(2, "sl.append((" + q + " * 5) % 7)");
					line(2, "sl.sort_custom(sa, \"before\")");
					line(2, "so.append(str(sl))");
				} break;
				default:
					line(1, "so.append([sa.calls > 0, sl.size()])");
					break;
			}
		}
		if (sorts) {
			line(1, "so.append(sl)");
			line(1, "return so");
		}
		// Then elements of lists and dictionaries read into locals and
		// temporaries that held lists from a loop's last round (the slot of
		// `var l = d[k]` is a temporary of the statements before it): lists
		// of objects kept in a dictionary, replaced there and dropped by
		// their locals, so that a temporary may hold a list's last share,
		// whose objects log their release and write the list and the
		// dictionary of texts the reads take their elements from; texts
		// compared with elements, and texts joined with constants, str()
		// and elements; `not` of has() and of elements.
		const int held_reads = pick(8);
		if (held_reads) {
			out.insert(return_at, "\tout.append(cbw(2))\n\tout.append(cbw(9))\n");
			out += "\nclass CbNoisy:\n\tvar n = 0\n\tvar cgl\n\tvar cw\n\tvar cn\n"
			       "\tfunc _notification(what):\n\t\tif what == 1 and typeof(cgl) == TYPE_ARRAY:\n\t\t\tcgl.append([\"gone\", n])\n"
			       "\t\t\tif n % 2 == 0:\n\t\t\t\tcw[0] = \"late\" + str(n)\n\t\t\telse:\n\t\t\t\tcn[0] = \"a\" + str(n)\n\t\t\t\tcn[1] = \"a\" + str(n)\n"
			       "\nfunc cbn(n, cgl, cw, cn):\n\tvar z = CbNoisy.new()\n\tz.n = n\n\tz.cgl = cgl\n\tz.cw = cw\n\tz.cn = cn\n\treturn z\n"
			       "\nfunc cbw(keep):\n\tvar co = []\n\tvar cg = []\n\tvar cw = [\"w0\", \"w1\", 2, \"w3\"]\n\tvar cn = {0: \"n0\", 1: \"n1\", 2: 5, \"k\": \"t\"}\n"
			       "\tvar cd = {0: [], 1: []}\n\tfor ck in range(" + std::to_string(2 + pick(4)) + "):\n";
		}
		std::vector<std::string> held_lists;
		for (int i = 0; i < held_reads; i++) {
			static const char *const reads[] = { "cw[ck % 4]", "cn[ck % 3]", "cw[0]", "cn[\"k\"]", "cd[ck % 2]", "cn[ck % 2]" };
			const std::string name = "cv" + std::to_string(next_name++);
			switch (pick(11)) {
				case 0:
				case 1: {
					const std::string read = reads[pick(sizeof(reads) / sizeof(reads[0]))];
					line(2, "var " + name + " = " + read);
					line(2, "co.append(" + name + ")");
				} break;
				case 2:
					// A list read into a local, the list's size asked (a
					// result between the local and the temporary), and an
					// object put into it.
					line(2, "var " + name + " = cd[ck % 2]");
					line(2, "if " + name + ".size() < " + std::to_string(2 + pick(3)) + ":");
					line(3, name + ".append(cbn(ck * 10 + " + std::to_string(i) + ", cg, cw, cn))");
					held_lists.push_back(name);
					break;
				case 3:
					line(2, "if ck >= keep:");
					line(3, "cd[ck % 2] = []");
					break;
				case 4:
					if (!held_lists.empty()) {
						const std::string list = held_lists[pick((int)held_lists.size())];
						line(2, list + " = " + (pick(2) ? "null" : "\"t\""));
					} else {
						line(2, "cd[(ck + 1) % 2] = []");
					}
					break;
				case 5: {
					static const char *const tests[] = { " < ", " == ", " >= " };
					const std::string test = tests[pick(3)];
					line(2, "if \"m\"" + test + reads[pick(2) ? 1 : 5] + ":");
					line(3, "co.append(\"yes\")");
					line(2, "else:");
					line(3, "co.append(\"no\")");
				} break;
				case 6: {
					static const char *const joins[] = { "\"res_\" + str(ck)", "str(ck) + \":\" + str(cw[ck % 4])", "\"\" + cn[\"k\"]", "cn[\"k\"] + cn[\"k\"]",
						                                  "\"<\" + (cn[\"k\"] + str(ck)) + \">\"" };
					line(2, "var " + name + " = " + joins[pick(sizeof(joins) / sizeof(joins[0]))]);
					line(2, "co.append(" + name + ")");
				} break;
				case 7:
					line(2, std::string(pick(2) ? "cw[ck % 4]" : "cn[ck % 2]") + " = \"x\" + str(ck)");
					break;
				case 8:
					line(2, "co.append([cd[0].size(), cd[1].size()])");
					break;
				case 9:
					line(2, std::string(pick(2) ? "co.append(not cn.has(ck % 5))" : "co.append(not cw[ck % 4])"));
					break;
				default:
					line(2, "co.append(cg.size())");
					break;
			}
		}
		if (held_reads) {
			line(1, "co.append([cw, cn])");
			line(1, "cd = null");
			line(1, "co.append(cg)");
			line(1, "return co");
		}
		// Then another object's members (a list, a dictionary, an object)
		// read into locals, the member replaced while a local holds it (by
		// a write, by a method of the owner, inside a loop over it), given
		// a value of another kind, the owner changed or dropped, and the
		// locals dropped: the members' objects log their release, so the
		// log shows when a list or an object went.
		const int owner_reads = pick(8);
		if (owner_reads) {
			out.insert(return_at, "\tout.append(cmw(1))\n\tout.append(cmw(4))\n");
			out += "\nclass CmNoisy:\n\tvar n = 0\n\tvar lg\n"
			       "\tfunc _notification(what):\n\t\tif what == 1 and typeof(lg) == TYPE_ARRAY:\n\t\t\tlg.append([\"gone\", n])\n"
			       "\nfunc cmn(n, lg):\n\tvar z = CmNoisy.new()\n\tz.n = n\n\tz.lg = lg\n\treturn z\n"
			       "\nclass CmBag:\n\tvar items = []\n\tvar table = {}\n\tvar kid\n"
			       "\tfunc swap(o, n, lg):\n\t\titems = [o.cmn(n, lg)]\n\t\ttable = {\"k\": o.cmn(n + 1, lg)}\n\t\tkid = o.cmn(n + 2, lg)\n\t\treturn n\n"
			       "\nfunc cmb(n, lg):\n\tvar b = CmBag.new()\n\tb.swap(self, n * 100, lg)\n\treturn b\n"
			       "\nfunc cmw(keep):\n\tvar mo = []\n\tvar mg = []\n\tvar bags = [cmb(1, mg), cmb(2, mg)]\n"
			       "\tfor mk in range(" + std::to_string(2 + pick(4)) + "):\n\t\tvar mb = bags[mk % 2]\n";
		}
		std::vector<std::string> member_locals;
		for (int i = 0; i < owner_reads; i++) {
			static const char *const members[] = { "items", "table", "kid" };
			const std::string name = "cm" + std::to_string(next_name++);
			switch (pick(12)) {
				case 0:
				case 1:
				case 2: {
					const std::string member = members[pick(3)];
					line(2, "var " + name + " = mb." + member);
					if (pick(2)) {
						line(2, "mo.append([typeof(" + name + "), mg.size()])");
					}
					member_locals.push_back(name);
				} break;
				case 3:
					line(2, "mb.items = [cmn(mk * 10 + " + std::to_string(i) + ", mg)]");
					break;
				case 4:
					if (pick(2)) {
						line(2, "if mk >= keep:");
						line(3, "mb.swap(self, mk * 10 + " + std::to_string(i) + ", mg)");
					} else {
						// Arguments that need no temporary.
						line(2, "mb.swap(self, mk, mg)");
					}
					break;
				case 5:
					if (!member_locals.empty()) {
						const std::string local = member_locals[pick((int)member_locals.size())];
						line(2, local + " = " + (pick(2) ? "null" : "mk"));
					} else {
						line(2, "mb.kid = null");
					}
					break;
				case 6: {
					// Each choice taken in the order written, as in borrowed_statement.
					static const char *const values[] = { "3", "\"s\"", "null", "mb", "[mb]" };
					const std::string member = members[pick(3)];
					line(2, "mb." + member + " = " + values[pick(5)]);
				} break;
				case 7:
					line(2, "mb = bags[(mk + " + std::to_string(1 + pick(2)) + ") % 2]");
					break;
				case 8: {
					const std::string e = "ce" + std::to_string(next_name++);
					line(2, "for " + e + " in mb.items:");
					line(3, "mo.append(typeof(" + e + "))");
					if (pick(2)) {
						line(3, "mb.swap(self, mk * 10 + " + std::to_string(i) + ", mg)");
					}
				} break;
				case 9:
					line(2, "if typeof(mb.items) == TYPE_ARRAY:");
					line(3, "mb.items.append(cmn(mk * 10 + " + std::to_string(i) + ", mg))");
					break;
				case 10:
					line(2, "bags[mk % 2] = " + std::string(pick(2) ? "cmb(mk + 3, mg)" : "null"));
					break;
				default:
					line(2, "mo.append(mg.size())");
					break;
			}
		}
		if (owner_reads) {
			line(1, "mo.append(mg)");
			line(1, "bags = null");
			line(1, "mo.append(mg.size())");
			line(1, "return mo");
		}
		// Then built-in methods called at one site on a local whose kind
		// changes from round to round (lists, dictionaries, texts and an
		// object whose script has methods of those names, which logs its
		// release), their results into locals that held texts or such
		// objects, or dropped; and == and != of two values of one kind at
		// one site (vectors, objects, nils, texts, ints), the kind changing
		// from round to round, into locals that held texts or objects, or
		// deciding an if.
		const int kind_sites = pick(8);
		if (kind_sites) {
			out.insert(return_at, "\tout.append(ksw())\n");
			out += "\nclass KsObj:\n\tvar n = 0\n\tfunc size():\n\t\treturn 40 + n\n\tfunc has(k):\n\t\treturn typeof(k) == TYPE_INT and k == n\n"
			       "\tfunc append(v):\n\t\tn += 1\n\t\treturn n\n\tfunc empty():\n\t\treturn n == 0\n"
			       "\tfunc _notification(what):\n\t\tif what == 1:\n\t\t\tprint(\"ks freed \", n)\n"
			       "\nfunc ksw():\n\tvar ko = []\n\tvar kj = KsObj.new()\n"
			       "\tvar kv = [[1, \"a\"], {1: 2, \"a\": 3}, kj, [], {}, \"text\"]\n"
			       "\tvar kw = [Vector2(1, 2), Vector3(1, 2, 3), kj, null, \"text\", 3, Vector2(1, 2.5)]\n"
			       "\tvar kx = [Vector2(1, 2), Vector3(1, 2, 4), KsObj.new(), null, \"te\" + \"xt\", 4, Vector2(1, 2)]\n"
			       "\tfor kk in range(" + std::to_string(2 + pick(5)) + "):\n"
			       "\t\tvar kr = kv[(kk * " + std::to_string(1 + pick(7)) + ") % " + std::to_string(3 + pick(3)) + "]\n"
			       "\t\tvar ki = (kk * " + std::to_string(1 + pick(6)) + ") % 7\n"
			       "\t\tvar kp = kw[ki]\n\t\tvar kq = kx[ki]\n";
		}
		for (int i = 0; i < kind_sites; i++) {
			// Lists have no has(): those statements leave them out, but
			// now and then.
			static const char *const queries[] = { "size()", "empty()", "has(kk % 3)", "has(\"a\")", "has(kp)" };
			static const char *const befores[] = { "\"t\" + str(kk)", "KsObj.new()", "kk", "[kk]" };
			static const char *const others[] = { "kq", "kp", "kw[ki]", "kx[ki]" };
			const std::string name = "ks" + std::to_string(next_name++);
			switch (pick(9)) {
				case 0:
					line(2, "var " + name + " = kr." + queries[pick(2)]);
					line(2, "ko.append(" + name + ")");
					break;
				case 1:
					line(2, "if typeof(kr) != TYPE_ARRAY:");
					line(3, "var " + name + " = kr." + queries[2 + pick(3)]);
					line(3, "ko.append(" + name + ")");
					break;
				case 2:
					line(2, "var " + name + " = " + befores[pick(sizeof(befores) / sizeof(befores[0]))]);
					line(2, "if typeof(kr) != TYPE_ARRAY or " + std::string(pick(4) ? "false" : "true") + ":");
					line(3, name + " = kr." + queries[pick(3)]);
					line(2, "ko.append(" + name + ")");
					break;
				case 3:
					line(2, "if typeof(kr) == TYPE_ARRAY or typeof(kr) == TYPE_OBJECT:");
					line(3, "kr.append(" + std::string(pick(2) ? "kk" : "kp") + ")");
					break;
				case 4:
					line(2, "if typeof(kr) == TYPE_ARRAY or kr." + std::string(queries[pick(4)]) + ":");
					line(3, "ko.append(\"q\")");
					break;
				case 5:
					line(2, "var " + name + " = " + befores[pick(sizeof(befores) / sizeof(befores[0]))]);
					line(2, name + (pick(2) ? " = kp == " : " = kp != ") + others[pick(sizeof(others) / sizeof(others[0]))]);
					line(2, "ko.append(" + name + ")");
					break;
				case 6:
					// A join's text left in a temporary the test may take.
					if (pick(2)) {
						line(2, "ko.append(str(kk) + \"j\")");
					}
					line(2, std::string("if ") + others[pick(sizeof(others) / sizeof(others[0]))] + (pick(2) ? " == " : " != ") + others[pick(sizeof(others) / sizeof(others[0]))] + ":");
					line(3, "ko.append(\"e\")");
					break;
				case 7: {
					// A value of another kind at a site, or a pair of one
					// kind for the comparisons.
					static const char *const values[] = { "[kk]", "{kk: 1}", "KsObj.new()", "\"t\" + str(kk % 2)", "kj" };
					static const char *const pairs[] = { "Vector2(kk, 2)", "Vector3(1, 2, kk % 2)", "KsObj.new()", "null", "\"t\" + str(kk % 2)", "kk % 2", "kj" };
					if (pick(2)) {
						line(2, "kv[kk % " + std::to_string(3 + pick(3)) + "] = " + values[pick(sizeof(values) / sizeof(values[0]))]);
					} else {
						const std::string at = std::to_string(pick(7));
						const std::string pair = pairs[pick(sizeof(pairs) / sizeof(pairs[0]))];
						line(2, "kw[" + at + "] = " + pair);
						line(2, "kx[" + at + "] = " + (pick(2) ? "kw[" + at + "]" : pair));
					}
				} break;
				default:
					line(2, "ko.append([kr, kj.n])");
					break;
			}
		}
		if (kind_sites) {
			line(1, "kv = null");
			line(1, "ko.append([kw, kx])");
			line(1, "return ko");
		}
		// Then the language's global ints (TYPE_*) as second operands of
		// arithmetic, comparisons (stored and deciding a branch), bit
		// operators and typeof() tests, over values of every kind: each in a
		// function of its own, so that an error ends that one call only.
		const int global_ints = pick(8);
		std::string gi_calls;
		for (int i = 0; i < global_ints; i++) {
			static const char *const globals[] = { "TYPE_NIL", "TYPE_BOOL", "TYPE_INT", "TYPE_REAL", "TYPE_OBJECT", "TYPE_MAX", "PI", "Reference" };
			static const char *const arith[] = { " + ", " - ", " * ", " / ", " % " };
			static const char *const compares[] = { " == ", " != ", " < ", " <= ", " > ", " >= " };
			static const char *const bits[] = { " & ", " | ", " ^ ", " << ", " >> " };
			const std::string g = globals[pick(sizeof(globals) / sizeof(globals[0]))];
			const std::string f = "gi" + std::to_string(next_name++);
			out += "\nfunc " + f + "(gv):\n";
			switch (pick(5)) {
				case 0:
					line(1, std::string("return gv") + arith[pick(sizeof(arith) / sizeof(arith[0]))] + g);
					break;
				case 1:
					line(1, std::string("return gv") + compares[pick(sizeof(compares) / sizeof(compares[0]))] + g);
					break;
				case 2:
					line(1, std::string("if gv") + compares[pick(sizeof(compares) / sizeof(compares[0]))] + g + (pick(2) ? " or gv == 7:" : ":"));
					line(2, "return \"y\"");
					line(1, "return \"n\"");
					break;
				case 3:
					line(1, std::string("return gv") + bits[pick(sizeof(bits) / sizeof(bits[0]))] + g);
					break;
				default:
					line(1, std::string("var gt = typeof(gv) ") + (pick(2) ? "==" : "!=") + " " + g);
					line(1, "return gt");
					break;
			}
			gi_calls += "\t\tgo.append(" + f + "(gv))\n";
		}
		if (global_ints) {
			out.insert(return_at, "\tout.append(giw())\n");
			out += "\nfunc giw():\n\tvar go = []\n\tfor gv in [3, -41, 18, 0, 2.5, \"s\", null, [1], self, true]:\n" + gi_calls + "\treturn go\n";
		}
		// Elements of elements at an index worked out between the two
		// reads (`nqg[nqy][nqx - 1]`): lists and dictionaries inside each
		// other, a text inside, indices that change kind (a real, a text)
		// or leave the range, rows replaced meanwhile.
		const int nested_offsets = pick(8);
		if (nested_offsets) {
			out.insert(return_at, "\tout.append(nqr())\n");
			out += "\nfunc nqr():\n\tvar nqo = []\n\tvar nqg = [[1, 2, 3, 4], [5, 6, 7, 8], {0: 9, 1: \"t\", 2: [10]}, \"text\"]\n"
			       "\tvar nqd = {\"r\": [11, 12, 13], 4: {5: 14, 6: 15}}\n\tvar nqy = 0\n\tvar nqx = 1\n"
			       "\tfor nqk in range(" + std::to_string(2 + pick(4)) + "):\n";
		}
		for (int i = 0; i < nested_offsets; i++) {
			static const char *const outers[] = { "nqg[nqy]", "nqg[nqk % 4]", "nqd[\"r\"]", "nqd[4]", "nqg[2]", "nqg[3]" };
			static const char *const offsets[] = { " - 1", " + 1", " + 0", " - 2", " + 4", " + 2147483647" };
			const std::string outer = outers[pick(6)];
			const std::string index = pick(2) ? "nqx" : "nqk";
			const std::string read = outer + "[" + index + offsets[pick(6)] + "]";
			switch (pick(8)) {
				case 0:
				case 1:
					line(2, "nqo.append(" + read + ")");
					break;
				case 2: {
					const std::string name = "nqv" + std::to_string(next_name++);
					line(2, "var " + name + " = " + read);
					line(2, "nqo.append(" + name + ")");
				} break;
				case 3:
					line(2, "if nqx > 0 and " + read + " == " + std::to_string(pick(8)) + ":");
					line(3, "nqo.append(\"hit\")");
					break;
				case 4:
					line(2, std::string(pick(2) ? "nqx" : "nqy") + " = " + std::to_string(pick(4)));
					break;
				case 5:
					line(2, std::string("nqx = ") + (pick(3) ? "1.5" : "\"s\""));
					break;
				case 6:
					line(2, "nqg[nqk % 2] = " + std::string(pick(2) ? "[nqk, nqk + 1, nqk + 2]" : "{0: nqk, 1: nqk * 2, 3: \"u\"}"));
					break;
				default:
					line(2, "nqo.append(" + read + " * 2)");
					break;
			}
		}
		if (nested_offsets) {
			line(1, "nqo.append(nqg)");
			line(1, "return nqo");
		}
		// Records kept as small dictionaries with text keys in a list,
		// read, counted and written by name and by literal key: keys
		// stored from texts of their own ("name" built at run time), two
		// texts that hash alike ("Aa", "B@"), values that change kind, keys
		// erased and added until a map passes the size that gets a finder,
		// records replaced by other kinds, and totals counted by key.
		const int text_records = pick(8);
		if (text_records) {
			const int rounds = 2 + pick(5);
			const int spread = 1 + pick(6);
			out.insert(return_at, "\tout.append(trr())\n");
			out += "\nfunc trr():\n\tvar tro = []\n\tvar trk = \"na\"\n\ttrk += \"me\"\n\tvar trd = 2\n"
			       "\tvar trb = [{\"name\": \"a\", \"count\": 0, \"price\": 3}, {trk: \"b\", \"count\": 1.5, \"kind\": \"x\"}, {\"B@\": 1, \"Aa\": 2, \"count\": 7}, {0: 1, 1: 2}, [1], \"t\"]\n"
			       "\tvar trt = {}\n"
			       "\tfor trj in range(" + std::to_string(rounds) + "):\n"
			       "\t\tvar tri = trb[trj % " + std::to_string(spread) + "]\n";
		}
		for (int i = 0; i < text_records; i++) {
			static const char *const names[] = { "name", "count", "price", "kind", "Aa" };
			static const char *const keys[] = { "\"name\"", "\"count\"", "\"B@\"", "\"Aa\"", "trk", "\"price\"", "str(trj % 3)" };
			static const char *const operands[] = { "1", "trd", "1.5", "\"x\"", "-2147483648" };
			static const char *const values[] = { "trj", "\"v\"", "0.5", "[trj]", "null" };
			const std::string name = names[pick(sizeof(names) / sizeof(names[0]))];
			const std::string key = keys[pick(sizeof(keys) / sizeof(keys[0]))];
			// Guarded (no error ends the call) or not.
			const bool guarded = pick(4) != 0;
			int at = 2;
			auto guard = [&](const std::string &p_key) {
				if (guarded) {
					line(2, "if typeof(tri) == TYPE_DICTIONARY and tri.has(" + p_key + "):");
					at = 3;
				}
			};
			switch (pick(8)) {
				case 0:
					guard("\"" + name + "\"");
					line(at, "tro.append(tri." + name + ")");
					break;
				case 1:
				case 2: {
					const bool named = pick(2) != 0;
					const std::string op = pick(2) ? " += " : " -= ";
					const std::string operand = operands[pick(sizeof(operands) / sizeof(operands[0]))];
					guard(named ? "\"" + name + "\"" : key);
					line(at, (named ? "tri." + name : "tri[" + key + "]") + op + operand);
				} break;
				case 3:
					line(2, "if trt.has(" + key + "):");
					line(3, "trt[" + key + "] += 1");
					line(2, "else:");
					line(3, "trt[" + key + "] = 1");
					break;
				case 4: {
					if (guarded) {
						line(2, "if typeof(tri) == TYPE_DICTIONARY:");
						at = 3;
					}
					// A key of the statement's own each round: enough of
					// them take a map past the size that gets a finder.
					const std::string written = pick(3) ? key : "\"k" + std::to_string(i) + "_\" + str(trj)";
					const std::string value = values[pick(sizeof(values) / sizeof(values[0]))];
					line(at, "tri[" + written + "] = " + value);
				} break;
				case 5:
					if (guarded) {
						line(2, "if typeof(tri) == TYPE_DICTIONARY:");
						at = 3;
					}
					line(at, "tri.erase(" + key + ")");
					break;
				case 6:
					line(2, "trb[trj % 6] = " + std::string(pick(2) ? "{\"name\": str(trj), \"count\": trj}" : "{trk: trj, \"Aa\": 1.5}"));
					break;
				default: {
					const std::string v = "trv" + std::to_string(next_name++);
					guard("\"" + name + "\"");
					line(at, "var " + v + " = tri[\"" + name + "\"]");
					line(at, "tro.append([" + v + ", tri.has(" + key + ")])");
				} break;
			}
		}
		if (text_records) {
			line(1, "tro.append(trb)");
			line(1, "tro.append(trt)");
			line(1, "return tro");
		}
		// Cells of rows written and updated through the temporary that
		// holds the row (`kbg[kby][kbx] = v`, `+=`) as the rows change
		// from step to step, and length, size and emptiness queries of
		// elements (lists, dictionaries, texts, numbers) answered where
		// they lie; rows (holding objects that log their release into kbl)
		// replaced by other kinds meanwhile, and kbl read to see when each
		// was freed.
		const int row_writes = pick(8);
		if (row_writes) {
			out.insert(return_at, "\tout.append(kbw())\n");
			out += "\nclass Kbo:\n\tvar n = 0\n\tvar seen\n\tfunc _notification(what):\n\t\tif what == 1 and typeof(seen) == TYPE_ARRAY:\n\t\t\tseen.append(n)\n"
			       "\nfunc kbm(kbl, n):\n\tvar o = Kbo.new()\n\to.n = n\n\to.seen = kbl\n\treturn o\n"
			       "\nfunc kbw():\n\tvar kbo = []\n\tvar kbl = []\n"
			       "\tvar kbg = [[0, 1, kbm(kbl, 0)], [2, 3], {0: 4, 1: 5, \"o\": kbm(kbl, 1)}, \"text\", [\"ab\", [6], {}], 7]\n"
			       "\tvar kby = 0\n\tvar kbx = 1\n"
			       "\tfor kbk in range(" + std::to_string(2 + pick(4)) + "):\n";
		}
		for (int i = 0; i < row_writes; i++) {
			static const char *const rows[] = { "kbg[kby]", "kbg[kbk % 6]", "kbg[kbk % 2]", "kbg[2]", "kbg[4]", "kbg[kbx]" };
			static const char *const cells[] = { "kbx", "0", "1", "2", "\"o\"", "kbk" };
			static const char *const queries[] = { "size()", "empty()", "length()" };
			static const char *const values[] = { "kbk", "2.5", "\"s\"", "[kbk]", "null", "kbm(kbl, 10 + kbk)" };
			const std::string row = rows[pick(6)];
			const std::string cell = cells[pick(6)];
			switch (pick(9)) {
				case 0:
				case 1: {
					const std::string value = values[pick(6)];
					line(2, row + "[" + cell + "] = " + value);
				} break;
				case 2:
					line(2, row + "[" + cell + "] += " + std::string(pick(2) ? "1" : "kbk"));
					break;
				case 3:
				case 4: {
					const std::string query = queries[pick(3)];
					line(2, "kbo.append(" + row + "." + query + ")");
				} break;
				case 5: {
					const std::string query = queries[pick(3)];
					line(2, "kbx = " + row + "[" + cell + "]." + query);
				} break;
				case 6: {
					static const char *const rows_made[] = { "[kbk, kbk + 1, kbm(kbl, 20 + kbk)]", "{0: kbk, 1: \"u\", \"o\": kbm(kbl, 30 + kbk)}", "\"row\"", "kbk", "null" };
					const int at = pick(6);
					const std::string made = rows_made[pick(5)];
					line(2, "kbg[" + std::to_string(at) + "] = " + made);
				} break;
				case 7:
					line(2, std::string(pick(2) ? "kbx" : "kby") + " = " + std::to_string(pick(3)));
					break;
				default:
					line(2, "kbo.append(kbl.duplicate())");
					break;
			}
		}
		if (row_writes) {
			line(1, "kbo.append(kbl.duplicate())");
			line(1, "kbo.append(kbg.size())");
			line(1, "kbg = null");
			line(1, "kbo.append(kbl)");
			line(1, "return kbo");
		}
		// Members of other objects and components of vectors and colours
		// scaled by `*=` and `/=` (by ints, reals, zeros and values the
		// operators refuse, in calls of their own so that an error ends
		// only that call), the members' kinds, the objects and their
		// classes changed between the steps; and members (objects, numbers,
		// texts, null) read into locals, alone, in a loop and walking links.
		const int scaled = pick(8);
		if (scaled) {
			out.insert(return_at, "\tout.append(zuw())\n");
			out += "\nclass Zu:\n\tvar f = 1\n\tvar r = 0.5\n\tvar s = 2 setget zu_set_s\n\tvar g = \"t\"\n\tvar nx = null\n"
			       "\tfunc zu_set_s(v):\n\t\ts = v + 1\n"
			       "\nclass Zu2:\n\tvar r = 3\n\tvar g = 1.5\n\tvar f = null\n\tvar nx = null\n\tvar s = 4\n"
			       "\nfunc zux(o, n):\n\to.r *= n\n\treturn o.r\n"
			       "\nfunc zuy(o, n):\n\to.f /= n\n\to.s *= 2\n\treturn [o.f, o.s]\n"
			       "\nfunc zuv(v, n):\n\tv.y *= n\n\tv.x /= n\n\treturn v\n"
			       "\nfunc zun(o):\n\tvar m = o.nx\n\treturn m\n"
			       "\nfunc zuk(o):\n\tvar k = 0\n\tvar m = o\n\twhile m != null and k < 5:\n\t\tk += 1\n\t\tm = m.nx\n\treturn [k, m == null]\n"
			       "\nfunc zus(o):\n\treturn [o.f, o.r]\n"
			       "\nfunc zuw():\n\tvar zo = []\n\tvar za = Zu.new()\n\tvar zb = Zu2.new()\n\tza.nx = zb\n"
			       "\tvar zv = Vector2(1.5, -2)\n\tvar zc = Color(0.5, 0.25, 1)\n"
			       "\tvar zl = [za, zb, 3, 0.5, \"s\", null, Vector2(1, 1), [1]]\n";
		}
		std::string zu_helpers; // written after zuw's body
		for (int i = 0; i < scaled; i++) {
			static const char *const numbers[] = { "2", "0.5", "-1", "0", "0.0", "zl[3]", "\"s\"", "null", "zv.x", "zl[2]" };
			static const char *const safe[] = { "2", "0.5", "-3", "zl[3]", "zl[2]", "1.25" };
			static const char *const objects[] = { "za", "zb", "zl[0]", "zl[1]", "zl[2]", "za.nx" };
			static const char *const vectors[] = { "zv", "zc", "Vector3(1, 2, 3)", "zl[6]", "zl[4]" };
			static const char *const values[] = { "2.5", "3", "\"t\"", "null", "Vector2(1, 1)", "zb", "za", "[2]" };
			static const char *const members[] = { "f", "r", "s", "g" };
			const std::string number = numbers[pick(10)];
			switch (pick(9)) {
				case 0: {
					const std::string o = objects[pick(6)];
					line(1, "zo.append(zux(" + o + ", " + number + "))");
				} break;
				case 1: {
					const std::string o = objects[pick(6)];
					line(1, "zo.append(zuy(" + o + ", " + number + "))");
				} break;
				case 2: {
					const std::string v = vectors[pick(5)];
					line(1, "zo.append(zuv(" + v + ", " + number + "))");
				} break;
				case 3: {
					const std::string target = pick(2) ? (pick(2) ? "zv.x" : "zv.y") : (pick(2) ? "zc.b" : "zc.a");
					const std::string op = pick(2) ? " *= " : " /= ";
					line(1, target + op + safe[pick(6)]);
					line(1, "zo.append([zv, zc])");
				} break;
				case 4: {
					const int how = pick(6);
					if (how < 3) {
						const std::string m = members[pick(4)];
						line(1, std::string(how == 0 ? "za." : how == 1 ? "zb." : "za.nx.") + m + " = " + values[pick(8)]);
					} else if (how == 3) {
						const std::string o = pick(2) ? "za" : "zb";
						const std::string to = pick(2) ? "Zu2" : "Zu";
						line(1, o + ".set_script(" + to + ")");
					} else if (how == 4) {
						line(1, std::string(pick(2) ? "zb = Zu.new()" : "zb = Zu2.new()"));
					} else {
						const std::string link = pick(2) ? "za.nx = " : "zb.nx = ";
						const std::string to = pick(2) ? "za" : pick(2) ? "zb" : "null";
						line(1, link + to);
					}
				} break;
				case 5: {
					const std::string o = objects[pick(6)];
					line(1, "zo.append(zun(" + o + "))");
				} break;
				case 6: {
					const std::string o = objects[pick(6)];
					line(1, "zo.append(zuk(" + o + "))");
				} break;
				case 7: {
					// Vector arithmetic into temporaries and locals that
					// held other values, by vectors, numbers and values the
					// operators refuse, in a call of its own.
					static const char *const operands[] = { "zv", "zl[6]", "Vector2(0.5, 4)", "zl[3]", "zl[2]", "zl[4]", "null", "Vector3(1, 2, 3)", "zc" };
					static const char *const ops[] = { " + ", " - ", " * ", " / ", " == " };
					const std::string a = operands[pick(9)];
					const std::string op = ops[pick(5)];
					const std::string b = operands[pick(9)];
					const std::string f = "zva" + std::to_string(next_name++);
					const std::string held = std::to_string(pick(8));
					const std::string into = std::to_string(pick(8));
					zu_helpers += "\nfunc " + f + "(zv, zl, zc):\n\tvar zr = zl[" + held + "]\n\tzr = " + a + op + b + "\n\tzl[" + into + "] = " + a + op + b +
					              "\n\treturn [zr, zl]\n";
					line(1, "zo.append(" + f + "(zv, zl, zc))");
				} break;
				default: {
					// The same sites again and again in a loop: a member of
					// an object in a local scaled while it holds a number,
					// a component scaled, a member read into a local.
					const std::string k = "zk" + std::to_string(next_name++);
					const std::string m = pick(2) ? "r" : "f";
					line(1, "for " + k + " in range(" + std::to_string(2 + pick(3)) + "):");
					line(2, "var zq" + k + " = zl[" + k + " % 2]");
					line(2, "if typeof(zq" + k + "." + m + ") == TYPE_REAL or typeof(zq" + k + "." + m + ") == TYPE_INT:");
					const std::string op = pick(2) ? " *= " : " /= ";
					line(3, "zq" + k + "." + m + op + safe[pick(6)]);
					const std::string component = pick(2) ? "zv.x" : "zc.r";
					const std::string op2 = pick(2) ? " *= " : " /= ";
					line(2, component + op2 + k);
					line(2, "var zm" + k + " = zq" + k + ".nx");
					line(2, "zo.append([typeof(zm" + k + "), zq" + k + "." + m + "])");
				} break;
			}
		}
		if (scaled) {
			line(1, "zo.append(zus(za))");
			line(1, "zo.append(zus(zb))");
			line(1, "zo.append([zv, zc])");
			line(1, "return zo");
			out += zu_helpers;
		}
		// Counted objects handed to script calls as arguments (on self,
		// on another object, by call() and through a FuncRef, self handed
		// on by a method), the callees reading them, keeping them, handing
		// them on, returning them, writing over them, failing and yielding
		// with them, while the caller replaces or drops its holders; the
		// objects log their release, so the order they go in shows.
		const int lent_args = pick(8);
		if (lent_args) {
			out.insert(return_at, "\tout.append(law())\n");
			out += "\nclass LaObj:\n\tvar n = 0\n\tvar lg\n"
			       "\tfunc _notification(what):\n\t\tif what == 1 and typeof(lg) == TYPE_ARRAY:\n\t\t\tlg.append([\"gone\", n])\n"
			       "\tfunc get_n():\n\t\treturn n\n"
			       "\tfunc hand(h, q, lk, k):\n\t\treturn h.lat(self, q, lk, k)\n"
			       "\nfunc lamk(n, lo):\n\tvar o = LaObj.new()\n\to.n = n\n\to.lg = lo\n\treturn o\n"
			       "\nfunc lav(x):\n\tif typeof(x) == TYPE_OBJECT:\n\t\treturn [\"o\", x.get(\"n\")]\n\treturn x\n"
			       "\nfunc lat(p, q, lk, k):\n"
			       "\tif k == 0:\n\t\treturn la0(p, q)\n"
			       "\tif k == 1:\n\t\treturn la1(p, lk)\n"
			       "\tif k == 2:\n\t\treturn la2(p)\n"
			       "\tif k == 3:\n\t\treturn la3(p, q)\n"
			       "\tif k == 4:\n\t\treturn la4(p, q, lk)\n"
			       "\tif k == 5:\n\t\treturn la5(p)\n"
			       "\tif k == 6:\n\t\treturn la0(q, p) + la1(p, lk)\n"
			       "\treturn q.hand(self, p, lk, 0)\n"
			       "\nfunc la0(p, q):\n\treturn p.n + q.n\n"
			       "\nfunc la1(p, lk):\n\tlk.append(p)\n\treturn p.get_n()\n"
			       "\nfunc la2(p):\n\treturn p\n"
			       "\nfunc la3(p, q):\n\tp = q\n\treturn p.n\n"
			       "\nfunc la4(p, q, lk):\n\tlk.clear()\n\treturn [p.n, q.n]\n"
			       "\nfunc la5(p):\n\treturn p.n + \"x\"\n"
			       "\nfunc lay(p, q):\n\tvar r = yield()\n\treturn [p.n, q.n, r]\n"
			       "\nfunc law():\n\tvar lo = []\n\tvar lk = []\n"
			       "\tvar la = lamk(1, lo)\n\tvar lb = lamk(2, lo)\n\tvar lq = lamk(3, lo)\n\tvar ls = null\n";
		}
		for (int i = 0; i < lent_args; i++) {
			static const char *const holders[] = { "la", "lb", "lq", "lk[0]", "lamk(7, lo)", "self", "null", "ls" };
			const int statement = pick(8);
			const std::string a = holders[pick(8)];
			const std::string b = holders[pick(6)];
			const std::string k = std::to_string(pick(8));
			switch (statement) {
				case 0:
				case 1:
					line(1, "lo.append(lav(lat(" + a + ", " + b + ", lk, " + k + ")))");
					break;
				case 2:
					line(1, "lo.append(lav(call(\"lat\", " + a + ", " + b + ", lk, " + k + ")))");
					break;
				case 3:
					line(1, "lo.append(lav(funcref(self, \"lat\").call_func(" + a + ", " + b + ", lk, " + k + ")))");
					break;
				case 4:
					line(1, "lo.append(lav(" + a + ".hand(self, " + b + ", lk, " + k + ")))");
					break;
				case 5: {
					const std::string held = pick(2) ? "la" : "lb";
					const std::string made = pick(2) ? "null" : "lamk(" + std::to_string(10 + i) + ", lo)";
					line(1, held + " = " + made);
				} break;
				case 6: {
					const std::string held = pick(2) ? "la" : "lk";
					const std::string made = pick(2) ? "null" : "[]";
					line(1, "ls = lay(" + a + ", " + b + ")");
					line(1, held + " = " + made);
				} break;
				default:
					line(1, "if typeof(ls) == TYPE_OBJECT and ls.is_valid():");
					line(2, "lo.append(lav(ls.resume(" + k + ")))");
					line(1, "lo.append(\"r\")");
					break;
			}
		}
		if (lent_args) {
			line(1, "ls = null");
			line(1, "lk = null");
			line(1, "la = null");
			line(1, "lo.append(\"end\")");
			line(1, "return lo");
		}
		// Equality of objects, nils, vectors and values of other kinds
		// (a chain walked to its null end, elements of a list compared
		// with null and with each other, at sites that see the kinds
		// change), and elements of vector, vector3 and colour arrays
		// written by values of their kind and of others, at indices in and
		// out of range, while a copy shares the block or the array is
		// replaced.
		const int kq_steps = pick(8);
		if (kq_steps) {
			out.insert(return_at, "\tout.append(kqw())\n");
			out += "\nclass KqLink:\n\tvar nx = null\n\tvar n = 0\n"
			       "\nfunc kqw():\n\tvar ko = []\n"
			       "\tvar ka = KqLink.new()\n\tvar kb = KqLink.new()\n\tka.nx = kb\n\tkb.n = 1\n"
			       "\tvar kv = Vector2Array()\n\tkv.resize(4)\n\tvar k3 = Vector3Array()\n\tk3.resize(3)\n"
			       "\tvar kc = ColorArray()\n\tkc.resize(2)\n\tvar kp = kv\n"
			       "\tvar kl = [ka, null, 3, \"t\", Vector2(1, 2), kb, 2.5, Vector3(1, 2, 3), Color(1, 0, 0, 1), Vector2(1, 2)]\n";
		}
		for (int i = 0; i < kq_steps; i++) {
			static const char *const kq_values[] = { "Vector2(0.5, -3)", "Vector3(1, 2, 3)", "Color(0, 1, 0, 0.5)", "kl[4]", "3", "2.5", "null", "kl[8]" };
			static const char *const kq_operands[] = { "kl[0]", "kl[1]", "null", "kl[2]", "kl[3]", "kl[4]", "kl[5]", "kl[9]", "kl[7]", "ka.nx" };
			static const char *const kq_arrays[] = { "kv", "k3", "kc", "kp" };
			const int statement = pick(8);
			switch (statement) {
				case 0: {
					// The chain walked to its end, the last link's next
					// perhaps set to a value that is no object.
					const int end = pick(4);
					if (end == 1) {
						line(1, "kb.nx = 5");
					} else if (end == 2) {
						line(1, "kb.nx = null");
					}
					line(1, "var ko" + std::to_string(i) + " = ka");
					line(1, "while typeof(ko" + std::to_string(i) + ") == TYPE_OBJECT and ko" + std::to_string(i) + " != null and ko.size() < 300:");
					line(2, "ko.append(ko" + std::to_string(i) + ".n)");
					line(2, "ko" + std::to_string(i) + " = ko" + std::to_string(i) + ".nx");
					line(1, "ko.append(ko" + std::to_string(i) + " == null)");
				} break;
				case 1: {
					const std::string a = kq_operands[pick(10)];
					const std::string b = kq_operands[pick(10)];
					const std::string op = pick(2) ? " == " : " != ";
					const bool as_test = pick(2);
					if (as_test) {
						line(1, "if " + a + op + b + ":");
						line(2, "ko.append(\"y\")");
						line(1, "else:");
						line(2, "ko.append(\"n\")");
					} else {
						line(1, "ko.append(" + a + op + b + ")");
					}
				} break;
				case 2: {
					// One site over every kind of the list, as a test and
					// as a value.
					const std::string b = kq_operands[pick(10)];
					const std::string op = pick(2) ? " == " : " != ";
					line(1, "for ke in kl:");
					line(2, "if ke" + op + b + ":");
					line(3, "ko.append(typeof(ke))");
					line(2, "ko.append(null" + op + "ke)");
				} break;
				case 3:
				case 4: {
					const std::string arr = kq_arrays[pick(4)];
					const std::string value = kq_values[pick(8)];
					const int index = pick(7) - 2;
					const bool looped = pick(2);
					if (looped) {
						// The same site over the list's kinds and over
						// indices in and out of range.
						const std::string each = pick(2) ? value : "kl[i % 10]";
						line(1, "for i in range(" + std::to_string(1 + pick(6)) + "):");
						line(2, arr + "[i % 5 - 1] = " + each);
					} else {
						line(1, arr + "[" + std::to_string(index) + "] = " + value);
					}
					line(1, "ko.append([kv, kp])");
				} break;
				case 5: {
					const int how = pick(6);
					if (how == 0) {
						line(1, "kp = kv");
					} else if (how == 1) {
						line(1, "kp = Vector2Array([Vector2(9, 9)])");
					} else if (how == 2) {
						line(1, "kv = k3");
					} else if (how == 3) {
						line(1, "kl[" + std::to_string(pick(10)) + "] = " + kq_values[pick(8)]);
					} else if (how == 4) {
						line(1, "ka.nx = " + std::string(pick(2) ? "null" : "ka"));
					} else {
						line(1, "kb = null");
						line(1, "kl[5] = null");
					}
				} break;
				case 6: {
					// Elements written in a loop that tests them against
					// null and a vector as it goes.
					const std::string arr = kq_arrays[pick(4)];
					line(1, "for i in range(" + std::to_string(2 + pick(4)) + "):");
					line(2, "var kx = kl[i % 10]");
					line(2, "if kx != null and kx == kl[4]:");
					line(3, arr + "[i % 2] = kx");
					line(2, "ko.append(kx == kv[0])");
				} break;
				default:
					line(1, "ko.append([kv, k3, kc, kp, kl[1] == kl[9], kl[4] == kl[9]])");
					break;
			}
		}
		if (kq_steps) {
			line(1, "ko.append([kv, k3, kc, kp])");
			line(1, "return ko");
		}
		// FuncRefs to the calling object's own methods and to another
		// object's of the same class, called from the objects' methods (one
		// made at the call, one kept in a member), the callees writing
		// members, dropping the outside holders, yielding, failing,
		// missing and returning self, while the caller replaces or drops
		// its holders; the objects log their release, so the order they go
		// in shows.
		const int self_refs = pick(8);
		if (self_refs) {
			out.insert(return_at, "\tout.append(kfw())\n");
			out += "\nclass KfObj:\n\tvar n = 0\n\tvar lg\n\tvar fr = null\n\tvar hold = null\n"
			       "\tfunc _notification(what):\n\t\tif what == 1 and typeof(lg) == TYPE_ARRAY:\n\t\t\tlg.append([\"gone\", n])\n"
			       "\tfunc bump(k):\n\t\tn += k\n\t\treturn n\n"
			       "\tfunc me(k):\n\t\treturn self\n"
			       "\tfunc drop(k):\n\t\tif typeof(hold) == TYPE_ARRAY:\n\t\t\thold.clear()\n\t\treturn n + k\n"
			       "\tfunc sleep(k):\n\t\tvar r = yield()\n\t\treturn [n, k, r]\n"
			       "\tfunc bad(k):\n\t\treturn n + \"x\"\n"
			       "\tfunc two(a, b = 3):\n\t\treturn n * a + b\n"
			       "\tfunc via(o, m, k):\n\t\tvar f = funcref(o, m)\n\t\treturn f.call_func(k)\n"
			       "\tfunc kept(k):\n\t\treturn fr.call_func(k)\n"
			       "\tfunc same(o):\n\t\treturn [funcref(self, \"me\").call_func(0) == self, funcref(o, \"me\").call_func(0) == o, funcref(o, \"me\").call_func(0) == self]\n"
			       "\nfunc kfmk(n, lo, kh):\n\tvar o = KfObj.new()\n\to.n = n\n\to.lg = lo\n\to.hold = kh\n\tkh.append(o)\n\treturn o\n"
			       "\nfunc kfv(x):\n\tif typeof(x) == TYPE_OBJECT:\n\t\treturn [\"o\", x.get(\"n\")]\n\treturn x\n"
			       "\nfunc kfw():\n\tvar lo = []\n\tvar kh = []\n"
			       "\tvar ka = kfmk(1, lo, kh)\n\tvar kb = kfmk(2, lo, kh)\n\tvar ks = null\n";
		}
		for (int i = 0; i < self_refs; i++) {
			static const char *const callers[] = { "ka", "kb", "ka", "kh[0]" };
			static const char *const methods[] = { "bump", "me", "drop", "sleep", "bad", "two", "nope", "bump" };
			const int statement = pick(8);
			const std::string o = callers[pick(4)];
			const std::string p = pick(2) ? "kb" : "ka";
			const std::string m = methods[pick(8)];
			const std::string k = std::to_string(pick(8));
			switch (statement) {
				case 0:
				case 1:
					line(1, "lo.append(kfv(" + o + ".via(" + o + ", \"" + m + "\", " + k + ")))");
					break;
				case 2:
					line(1, "lo.append(kfv(" + o + ".via(" + p + ", \"" + m + "\", " + k + ")))");
					break;
				case 3: {
					const std::string to = pick(2) ? o : p;
					line(1, o + ".fr = funcref(" + to + ", \"" + m + "\")");
					line(1, "lo.append(kfv(" + o + ".kept(" + k + ")))");
				} break;
				case 4:
					line(1, "lo.append(" + o + ".same(" + p + "))");
					break;
				case 5: {
					const std::string held = pick(2) ? "ka" : "kh";
					const std::string made = pick(2) ? "null" : "[]";
					line(1, "ks = " + o + ".via(" + o + ", \"sleep\", " + k + ")");
					line(1, held + " = " + made);
				} break;
				case 6:
					line(1, "if typeof(ks) == TYPE_OBJECT and ks.is_valid():");
					line(2, "lo.append(kfv(ks.resume(" + k + ")))");
					line(1, "lo.append(\"r\")");
					break;
				default: {
					const std::string held = pick(2) ? "ka" : "kb";
					const std::string made = pick(2) ? "null" : "kfmk(" + std::to_string(10 + i) + ", lo, kh)";
					line(1, held + " = " + made);
				} break;
			}
		}
		if (self_refs) {
			line(1, "ks = null");
			line(1, "kh = null");
			line(1, "ka = null");
			line(1, "kb = null");
			line(1, "lo.append(\"end\")");
			line(1, "return lo");
		}
		// Records (lists and dictionaries holding objects that log their
		// release into rql) read out of a list into a local each round
		// (`var rqr = rqb[i]`), beside a local whose slot the read's
		// temporary shares: the two slots holding one record, two records,
		// texts, numbers or nothing when the next read comes, records
		// replaced and dropped meanwhile, so that the order they go in
		// shows; the round may end the call by a return or an error.
		const int record_reads = pick(8);
		if (record_reads) {
			const int rounds = 2 + pick(6);
			const int step = 1 + pick(4);
			const int shift = pick(5);
			out.insert(return_at, "\tout.append(rqw())\n");
			out += "\nclass RqObj:\n\tvar n = 0\n\tvar lg\n"
			       "\tfunc _notification(what):\n\t\tif what == 1 and typeof(lg) == TYPE_ARRAY:\n\t\t\tlg.append([\"gone\", n])\n"
			       "\nfunc rqmk(n, lg):\n\tvar o = RqObj.new()\n\to.n = n\n\to.lg = lg\n\treturn o\n"
			       "\nfunc rqw():\n\tvar rql = []\n"
			       "\tvar rqb = [{\"o\": rqmk(0, rql)}, [rqmk(1, rql)], {\"o\": rqmk(2, rql)}, \"t\", 3]\n"
			       "\tvar rqx = [[rqmk(20, rql)], {\"o\": rqmk(21, rql)}, \"u\", 4, null]\n"
			       "\tfor rqj in range(" +
			       std::to_string(rounds) + "):\n"
			                                "\t\tvar rqr = rqb[(rqj * " +
			       std::to_string(step) + ") % 5]\n"
			                              "\t\tvar rqg = rqj\n"
			                              "\t\tvar rqo = rqx[(rqj + " +
			       std::to_string(shift) + ") % 5]\n";
		}
		for (int i = 0; i < record_reads; i++) {
			static const char *const values[] = { "{\"o\": rqmk(30, rql)}", "[rqmk(31, rql)]", "\"v\"", "7", "null", "rqr", "rqo", "{}" };
			const int statement = pick(8);
			const std::string at = std::to_string(pick(5));
			const std::string value = values[pick(8)];
			const std::string round = std::to_string(pick(8));
			switch (statement) {
				case 0:
					line(2, "rql.append([typeof(rqr), typeof(rqo)])");
					break;
				case 1:
					line(2, "rqb[" + at + "] = " + value);
					break;
				case 2:
					line(2, "rqx[" + at + "] = " + value);
					break;
				case 3:
					line(2, "rqo = " + value);
					break;
				case 4:
					line(2, "rqg = " + value);
					break;
				case 5:
					line(2, "if rqj == " + round + ":");
					line(3, "return rql");
					break;
				case 6:
					line(2, "if rqj == " + round + ":");
					line(3, "rql.append(rqr + 1)");
					break;
				default:
					line(2, "if typeof(rqr) == TYPE_ARRAY:");
					line(3, "rql.append(rqr.size())");
					break;
			}
		}
		if (record_reads) {
			line(1, "rqb = null");
			line(1, "rqx = null");
			line(1, "rql.append(\"end\")");
			line(1, "return rql");
		}
		// Links of objects that log their release into lkl read out of
		// members into locals as a walk goes on (`lko = lkm.next`, `lko =
		// lko.next`), the chain's head dropped, links set to other kinds or
		// to new nodes, members updated on the way, a loop's variable left
		// holding an object beside the walk's slots, and the round ended by
		// a return or an error, so that the order the nodes go in shows.
		const int link_walks = pick(8);
		if (link_walks) {
			const int rounds = 1 + pick(4);
			const bool typed = pick(2);
			out.insert(return_at, "\tout.append(lkw())\n");
			out += "\nclass LkObj:\n\tvar n = 0\n\tvar w = 0.5\n\tvar next\n\tvar lg\n"
			       "\tfunc _notification(what):\n\t\tif what == 1 and typeof(lg) == TYPE_ARRAY:\n\t\t\tlg.append([\"gone\", n])\n"
			       "\nfunc lkmk(n, lg, nx):\n\tvar o = LkObj.new()\n\to.n = n\n\to.lg = lg\n\to.next = nx\n\treturn o\n"
			       "\nfunc lkw():\n\tvar lkl = []\n"
			       "\tvar lkh = lkmk(0, lkl, lkmk(1, lkl, lkmk(2, lkl, lkmk(3, lkl, null))))\n"
			       "\tfor lkj in range(" +
			       std::to_string(rounds) +
			       "):\n"
			       "\t\tif typeof(lkh) != TYPE_OBJECT:\n\t\t\tlkh = lkmk(10 * lkj, lkl, lkmk(10 * lkj + 1, lkl, null))\n"
			       "\t\tvar lkm = lkh\n\t\tvar lko = lkm.next\n\t\tvar lks = 0\n" +
			       (typed ? "\t\twhile typeof(lko) == TYPE_OBJECT:\n" : "\t\twhile lko != null:\n");
			// Links set to new nodes lengthen the chain ahead of the walk.
			line(3, "lks += 1");
			line(3, "if lks > 12:");
			line(4, "break");
		}
		for (int i = 0; i < link_walks; i++) {
			// A link is set only to values that hold no node already on
			// the chain, so that no walk goes round and no nodes hold
			// each other; the head may be set to any.
			static const char *const heads[] = { "lkmk(40, lkl, null)", "3", "\"t\"", "[lkh]", "null", "lkh", "lkm", "lkmk(41, lkl, lkm)" };
			static const char *const links[] = { "lkmk(40, lkl, null)", "3", "\"t\"", "[4]", "null", "lkmk(41, lkl, lkmk(42, lkl, null))", "lkmk(43, lkl, 5)", "{}" };
			const int statement = pick(8);
			const int chosen = pick(8);
			const std::string round = std::to_string(pick(4));
			switch (statement) {
				case 0:
					line(3, "lko.w += lkm.w * " + std::to_string(1 + pick(3)));
					break;
				case 1:
					line(3, (pick(2) ? "lko" : "lkm") + std::string(".next = ") + links[chosen]);
					break;
				case 2:
					line(3, std::string("lkh = ") + heads[chosen]);
					break;
				case 3:
					line(3, "if lkj == " + round + ":");
					line(4, "return lkl");
					break;
				case 4:
					line(3, "if lkj == " + round + ":");
					line(4, "lkl.append(lko.n + \"x\")");
					break;
				case 5:
					line(3, "lkl.append([typeof(lko), lko.n, lko.w])");
					break;
				case 6:
					line(3, "lko = lko.next");
					line(3, "if typeof(lko) != TYPE_OBJECT:");
					line(4, "break");
					break;
				default:
					line(3, "var lkd" + std::to_string(i) + " = lko.n * 1.0");
					line(3, "lkl.append(lkd" + std::to_string(i) + ")");
					break;
			}
		}
		if (link_walks) {
			line(3, "lkm = lko");
			line(3, "lko = lkm.next");
			line(2, "for lkv in [lkh, lkm, lkmk(50, lkl, null)]:");
			line(3, "lkl.append(typeof(lkv))");
			line(1, "lkh = null");
			line(1, "lkl.append(\"end\")");
			line(1, "return lkl");
		}
		// Texts cut, searched and case-changed (left, right, substr, find,
		// begins_with, to_upper, to_lower) at sites that see texts (empty, non-ASCII) and other receivers (an
		// object with methods of those names, numbers, lists, null), with
		// positions of every kind and range, too few and too many
		// arguments (in calls of their own, whose error ends that call
		// alone), and results written over locals holding other kinds.
		const int text_cuts = pick(8);
		if (text_cuts) {
			const int rounds = 2 + pick(5);
			const int step = 1 + pick(7);
			const int kinds = 4 + pick(5);
			const int shift = pick(8);
			out.insert(return_at, "\tout.append(tcw())\n");
			out += "\nclass TcObj:\n\tvar n = 0\n\tfunc left(k):\n\t\tn += 1\n\t\treturn n\n\tfunc to_upper():\n\t\treturn \"obj\"\n"
			       "\nfunc tcc(s, n, k):\n\tif k == 0:\n\t\treturn s.left(n)\n\tif k == 1:\n\t\treturn s.right(n)\n"
			       "\tif k == 2:\n\t\treturn s.to_upper()\n\tif k == 3:\n\t\treturn s.to_lower()\n"
			       "\tif k == 4:\n\t\treturn s.find(n)\n\tif k == 5:\n\t\treturn s.begins_with(n)\n\treturn s.substr(n, 2)\n"
			       "\nfunc tce(s, k):\n\tif k == 0:\n\t\treturn s.left()\n\tif k == 1:\n\t\treturn s.right(1, 2)\n\treturn s.to_lower(k)\n"
			       "\nfunc tcw():\n\tvar to = []\n"
			       "\tvar ts = [\"H\u00e9llo W\", \"\", \"abc\", \"\u00df\u00ff\", TcObj.new(), 7, [\"x\"], null]\n"
			       "\tvar tn = [0, 1, 3, -2, 99, 1.5, \"2\", null]\n"
			       "\tvar tr = \"old\"\n"
			       "\tfor tk in range(" +
			       std::to_string(rounds) + "):\n\t\tvar tx = ts[(tk * " + std::to_string(step) + ") % " + std::to_string(kinds) +
			       "]\n\t\tvar tm = tn[(tk + " + std::to_string(shift) + ") % 8]\n";
		}
		for (int i = 0; i < text_cuts; i++) {
			static const char *const tc_methods[] = { "left(tm)", "right(tm)", "to_upper()", "to_lower()", "find(str(tm))", "begins_with(tx.left(tm))", "substr(tm, tk)", "find(tx)" };
			static const char *const tc_befores[] = { "\"t\" + str(tk)", "tk", "[tk]", "TcObj.new()", "null" };
			static const char *const tc_texts[] = { "\"n\" + str(tk)", "tk", "TcObj.new()", "\"\"", "str(tx)", "\"\u00c9t\u00e9\"" };
			static const char *const tc_positions[] = { "tk", "-tk", "tk * 0.5", "str(tk)", "2147483647", "-2147483648" };
			const int statement = pick(6);
			const int a = pick(8);
			const int b = pick(6);
			switch (statement) {
				case 0:
					line(2, "to.append(tcc(tx, tm, " + std::to_string(a % 7) + "))");
					break;
				case 1:
					line(2, std::string("tr = ") + tc_befores[b % 5]);
					line(2, "if typeof(tx) == TYPE_STRING and typeof(tm) == TYPE_INT:");
					line(3, std::string("tr = tx.") + tc_methods[a]);
					line(2, "to.append(tr)");
					break;
				case 2:
					line(2, "if typeof(tx) == TYPE_STRING:");
					line(3, std::string("to.append(tx.") + tc_methods[2 + a % 2] + " + tx." + tc_methods[2 + b % 2] + ")");
					break;
				case 3:
					line(2, "to.append(tce(tx, " + std::to_string(a % 3) + "))");
					break;
				case 4:
					line(2, "ts[" + std::to_string(a) + "] = " + tc_texts[b]);
					break;
				default:
					line(2, "tn[" + std::to_string(a) + "] = " + tc_positions[b]);
					break;
			}
		}
		if (text_cuts) {
			line(1, "ts = null");
			line(1, "to.append(tr)");
			line(1, "return to");
		}
		// A registry of 16 to 47 text keys (literals, texts built with str(),
		// pieces of a split) read often enough in a loop that it gets a
		// finder for its keys: counted with has and +=, read and written by
		// name and by held texts, keys erased and put back, values changed
		// in kind, the registry shared, replaced and cleared; its order and
		// values at the end.
		const int text_ledger = pick(8);
		if (text_ledger) {
			const int keys = 16 + pick(32);
			const int rounds = 20 + pick(120);
			const int spread = 1 + pick(keys + 8);
			out.insert(return_at, "\tout.append(tlw())\n");
			out += "\nfunc tlw():\n\tvar tlk = []\n\tvar tlr = {}\n\tvar tls = 0\n\tvar tlo = []\n"
			       "\tfor tli in range(" +
			       std::to_string(keys) +
			       "):\n"
			       "\t\tvar tln = \"q\" + str(tli)\n"
			       "\t\ttlk.append(tln)\n"
			       "\t\ttlr[tln] = tli\n"
			       "\ttlr[\"tla\"] = 0\n\ttlr[\"tlb\"] = 1\n"
			       "\tvar tlp = \"q1 q2 tla q" +
			       std::to_string(keys + 3) +
			       " tlb\".split(\" \")\n"
			       "\tfor tlj in range(" +
			       std::to_string(rounds) + "):\n";
			static const char *const held[] = { "tlk[tlj % " /* spread */, "\"q\" + str(tlj % " /* spread */, "tlp[tlj % 5]", "\"tla\"", "tln2" };
			line(2, "var tln2 = tlk[(tlj * 7) % tlk.size()]");
			const int statements = 1 + text_ledger + pick(4);
			for (int i = 0; i < statements; i++) {
				const int statement = pick(12);
				const int which = pick(5);
				std::string key = held[which];
				if (which < 2) {
					key += std::to_string(spread) + (which == 0 ? "]" : ")");
				}
				const int value = pick(4);
				switch (statement) {
					case 0:
					case 1:
						line(2, "if tlr.has(" + key + "):");
						line(3, "tlr[" + key + "] += " + std::to_string(1 + value));
						line(2, "else:");
						line(3, "tlr[" + key + "] = 1");
						break;
					case 2:
						line(2, "if tlr.has(" + key + "):");
						line(3, "tls = (tls * 3 + int(tlr[" + key + "])) % 100003");
						break;
					case 3:
						line(2, "tlr.erase(" + key + ")");
						break;
					case 4:
						line(2, "tlr[" + key + "] = " + std::string(value == 0 ? "0.5" : value == 1 ? "\"v\"" : value == 2 ? "null" : "tlj"));
						break;
					case 5:
						line(2, value < 2 ? "tlr.tla += 1" : "tlr[\"tlb\"] -= 2");
						break;
					case 6:
						line(2, value < 2 ? "tlr.tlb = tlj" : "tlo.append(tlr.tla)");
						break;
					case 7:
						line(2, "tlo.append([tlr.has(" + key + "), tlr.size()])");
						break;
					case 8:
						line(2, value == 0 ? "tlr = {\"tla\": tlj, \"q1\": 1}" : value == 1 ? "tlr.clear()" : "tlk.append(\"tlc\" + str(tlj))");
						break;
					case 9: {
						const std::string v = "tlv" + std::to_string(next_name++);
						line(2, "var " + v + " = tlr");
						line(2, v + "[" + key + "] = -1");
					} break;
					case 10:
						line(2, "for tlq in tlr.keys():");
						line(3, "if tlq == " + key + ":");
						line(4, "tls = (tls + tlq.length() + tlj) % 100003");
						break;
					default:
						line(2, "if tlj == " + std::to_string(rounds / 2 + value) + ":");
						line(3, "return [tls, tlo, tlr]");
						break;
				}
			}
			line(1, "return [tls, tlo, tlr.keys(), tlr]");
		}
		// Elements of elements at an index worked out in several steps
		// between the two reads (`nig[nia / niw][nia % niw]`, `nig[y][x +
		// dx]`), rows asked has() (`nih[y].has(x)`), and a queue pushed
		// and sized (`niq.push_back(v)`, an IntArray, a FloatArray, a list
		// or a Vector2Array as rounds replace it): rows that are
		// lists, dictionaries, texts or objects that log their release,
		// operands whose kinds change (a real, a text, a zero divisor, the
		// least int), rows replaced meanwhile by others of either kind; an
		// error may end the call part-way.
		const int nested_reads = pick(8);
		if (nested_reads) {
			const int rounds = 1 + pick(4);
			out.insert(return_at, "\tout.append(niwalk())\n");
			out += "\nclass NiObj:\n\tvar n = 0\n\tvar lg\n"
			       "\tfunc _notification(what):\n\t\tif what == 1 and typeof(lg) == TYPE_ARRAY:\n\t\t\tlg.append([\"gone\", n])\n"
			       "\nfunc nimk(n, lg):\n\tvar o = NiObj.new()\n\to.n = n\n\to.lg = lg\n\treturn o\n"
			       "\nfunc niwalk():\n\tvar nilg = []\n"
			       "\tvar nig = [[1, 2, 3, 4], [5, 6, 7, 8], {0: 9, 1: \"t\", 2: 11, -1: 12}, [nimk(13, nilg), \"u\", 15, 16]]\n"
			       "\tvar nih = [{0: 1, 1: null, -1: 2}, {\"t\": 2, 3: 0}, {}, {2: nimk(14, nilg)}]\n"
			       "\tvar niw = 4\n\tvar nia = 0\n\tvar nib = 1\n\tvar nic = 2\n\tvar nio = null\n\tvar niq = IntArray([2])\n"
			       "\tfor nij in range(" +
			       std::to_string(rounds) + "):\n";
		}
		for (int i = 0; i < nested_reads; i++) {
			static const char *const operands[] = { "nia", "nib", "nic", "niw", "nij", "1", "3", "-1" };
			static const char *const ops[] = { " + ", " - ", " * ", " / ", " % ", " & ", " >> ", " - " };
			static const char *const values[] = { "0", "1", "2", "1.0", "\"x\"", "-2147483648", "nimk(40, nilg)", "5" };
			const int statement = pick(8);
			const int first = pick(8);
			const int steps = 1 + pick(3);
			std::string index = operands[pick(8)];
			for (int k = 0; k < steps; k++) {
				const int op = pick(8);
				const std::string operand = operands[pick(8)];
				index = (k > 0 && op % 2 ? "(" + index + ")" : index) + ops[op] + operand;
			}
			const std::string row = first < 4 ? std::to_string(first) : std::string(operands[first]) + " % 4";
			const std::string value = values[pick(8)];
			switch (statement) {
				case 0:
				case 1:
					line(2, "nilg.append(nig[" + row + "][" + index + "])");
					break;
				case 2:
					line(2, "nilg.append(nih[" + row + "].has(" + index + "))");
					break;
				case 3:
					line(2, "nio = nig[" + row + "][" + index + "]");
					line(2, "nilg.append(typeof(nio))");
					break;
				case 4:
					if (first < 3) {
						line(2, std::string(operands[first]) + " = " + value);
					} else if (first < 6) {
						line(2, "niq.push_back(" + (value[0] == 'n' ? index : value) + ")");
					} else {
						line(2, "nilg.append(niq.size())");
						line(2, "niq.push_back(nij)");
					}
					break;
				case 5:
					line(2, "nig[" + std::to_string(first % 4) + "] = [" + value + ", 0, " + value + ", 3]");
					line(2, "nih[" + std::to_string(first % 4) + "] = " + (first < 4 ? "{" + std::string(operands[first]) + ": " + value + "}" : "[" + value + "]"));
					break;
				case 6:
					line(2, "nilg.append(nig[(" + index + ") % 4][nib + nic])");
					break;
				default:
					line(2, "if nij == " + std::to_string(first % 4) + ":");
					line(3, "nig = [{\"k\": 1}, [nimk(41, nilg)], [], [0, 1, 2, 3]]");
					line(3, std::string("niq = ") + (first < 2 ? "FloatArray([0.5])" : first < 4 ? "[]" : first < 6 ? "IntArray()" : "Vector2Array()"));
					break;
			}
		}
		if (nested_reads) {
			line(1, "nig = null");
			line(1, "nih = null");
			line(1, "nio = null");
			line(1, "nilg.append(niq)");
			line(1, "nilg.append(\"end\")");
			line(1, "return nilg");
		}
		// Elements of int, real, vector and vector3 arrays and of a list
		// updated by `+=`, `-=`, `*=` and `/=` (at a constant index, at one in a local, in a loop
		// whose operands change kind), by ints, reals, vectors, bools,
		// texts and nils, at indices in and out of range and of other
		// kinds, while a copy or the output list shares the block, or the
		// array is replaced by one of another kind.
		const int typed_updates = pick(8);
		if (typed_updates) {
			out.insert(return_at, "\tout.append(tuw())\n");
			out += "\nfunc tuw():\n\tvar to = []\n\tvar tx = 0\n\tvar tp = null\n"
			       "\tvar ti = IntArray([5, -3, 2147483647])\n\tti.push_back(0)\n"
			       "\tvar tr = FloatArray([0.5, 1.25])\n\ttr.push_back(-2.0)\n"
			       "\tvar tv = Vector2Array([Vector2(1, 2)])\n\ttv.push_back(Vector2(-0.5, 4))\n"
			       "\tvar t3 = Vector3Array([Vector3(1, 2, 3)])\n\tt3.push_back(Vector3(0, 0.5, 1))\n"
			       "\tvar tl = [3, 0.5, Vector2(1, 1), Vector3(0, 1, 2), 2147483647]\n"
			       "\tvar tn = [1, -2, 0.75, 2.5, Vector2(0.5, 1), Vector3(1, 0, 1), \"s\", true, null, 2147483647]\n";
		}
		for (int i = 0; i < typed_updates; i++) {
			static const char *const tu_arrays[] = { "ti", "tr", "tv", "t3", "tl" };
			static const char *const tu_ops[] = { " -= ", " += ", " *= ", " /= " };
			static const char *const tu_values[] = { "1", "-2", "0.75", "tn[4]", "tn[5]", "tn[9]", "tn[2]", "tn[0]", "tx", "tn[6]" };
			const int statement = pick(8);
			switch (statement) {
				case 0:
				case 1: {
					const std::string arr = tu_arrays[pick(5)];
					const int index = pick(6) - 1;
					const std::string op = tu_ops[pick(4)];
					const std::string value = tu_values[pick(10)];
					const bool in_local = pick(2);
					if (in_local) {
						line(1, "tx = " + std::to_string(index));
						line(1, arr + "[tx]" + op + value);
					} else {
						line(1, arr + "[" + std::to_string(index < 0 ? 0 : index) + "]" + op + value);
					}
				} break;
				case 2: {
					// One site over every kind of operand and indices past
					// the end.
					const std::string arr = tu_arrays[pick(5)];
					const std::string op = tu_ops[pick(4)];
					const int rounds = 1 + pick(8);
					const int stride = 1 + pick(3);
					line(1, "for tj in range(" + std::to_string(rounds) + "):");
					line(2, arr + "[tj % 5]" + op + "tn[(tj * " + std::to_string(stride) + ") % 10]");
					line(2, "to.append(" + arr + "[tj % 4])");
				} break;
				case 3: {
					const std::string arr = tu_arrays[pick(5)];
					const int how = pick(3);
					if (how == 0) {
						line(1, "tp = " + arr);
					} else if (how == 1) {
						line(1, "to.append(" + arr + ")");
					} else {
						line(1, "tp = null");
					}
				} break;
				case 4: {
					const std::string arr = tu_arrays[pick(5)];
					const std::string other = tu_arrays[pick(5)];
					line(1, arr + " = " + other);
				} break;
				case 5: {
					static const char *const odd_indices[] = { "1.5", "\"1\"", "null", "-5" };
					const std::string arr = tu_arrays[pick(5)];
					line(1, "tx = " + std::string(odd_indices[pick(4)]));
					line(1, arr + "[tx] += 1");
				} break;
				case 6: {
					// An update inside a loop over the array's elements.
					const std::string arr = tu_arrays[pick(5)];
					line(1, "tx = 0");
					line(1, "for te in " + arr + ":");
					line(2, arr + "[tx] -= te");
					line(2, "tx += 1");
				} break;
				default: {
					const std::string arr = tu_arrays[pick(5)];
					line(1, "for te in " + arr + ":");
					line(2, "to.append(te)");
				} break;
			}
		}
		if (typed_updates) {
			line(1, "for te in [ti, tr, tv, t3, tp]:");
			line(2, "if typeof(te) >= TYPE_INT_ARRAY:");
			line(3, "for tf in te:");
			line(4, "to.append(tf)");
			line(1, "to.append(tl)");
			line(1, "return to");
		}
		// Calls on an object a member holds (lc_held of an LcHost) or a
		// FuncRef names, of methods that run only their own steps (add,
		// set_junk, me, pick) and of ones that do not (poke, bad, nap),
		// while the members they write hold objects that clear lc_held as
		// they go, or numbers, texts and lists; and results put back into
		// a local that holds the object answered or another one. The
		// objects log their release, so the order they go in shows.
		const int lent_calls = pick(8);
		if (lent_calls) {
			out.insert(return_at, "\tout.append(lcw())\n");
			out += "\nclass LcObj:\n\tvar n = 0\n\tvar lg\n\tvar junk = 0\n\tvar back = null\n\tvar drops = false\n"
			       "\tfunc _notification(what):\n\t\tif what == 1 and typeof(lg) == TYPE_ARRAY:\n\t\t\tlg.append([\"gone\", n])\n"
			       "\t\t\tif drops and typeof(back) == TYPE_OBJECT:\n\t\t\t\tvar lh = back.get_ref()\n\t\t\t\tif lh:\n\t\t\t\t\tlh.lc_held = null\n"
			       "\t\t\t\tlg.append([\"dropped\", n])\n"
			       "\tfunc add(k):\n\t\tn += k\n\t\treturn n\n"
			       "\tfunc set_junk(k):\n\t\tjunk = k\n\t\tn += 1\n\t\treturn n\n"
			       "\tfunc me(k):\n\t\treturn self\n"
			       "\tfunc pick(k):\n\t\tif k % 2 == 0:\n\t\t\treturn self\n\t\treturn junk\n"
			       "\tfunc poke(k):\n\t\tvar lh = back.get_ref()\n\t\tif lh:\n\t\t\tlh.lc_held = null\n\t\treturn n + k\n"
			       "\tfunc bad(k):\n\t\treturn n + \"x\"\n"
			       "\tfunc nap(k):\n\t\tvar r = yield()\n\t\treturn n + k\n"
			       "\nclass LcHost:\n\tvar lc_held = null\n"
			       "\tfunc on(m, k):\n"
			       "\t\tif m == 0:\n\t\t\treturn lc_held.add(k)\n"
			       "\t\tif m == 1:\n\t\t\treturn lc_held.set_junk(k)\n"
			       "\t\tif m == 2:\n\t\t\treturn lc_held.me(k)\n"
			       "\t\tif m == 3:\n\t\t\treturn lc_held.pick(k)\n"
			       "\t\tif m == 4:\n\t\t\treturn lc_held.poke(k)\n"
			       "\t\tif m == 5:\n\t\t\treturn lc_held.bad(k)\n"
			       "\t\tlc_held.add(k)\n\t\treturn m\n"
			       "\nfunc lcmk(n, lg, h, drops):\n\tvar o = LcObj.new()\n\to.n = n\n\to.lg = lg\n\to.back = weakref(h)\n\to.drops = drops\n\treturn o\n"
			       "\nfunc lcv(x):\n\tif typeof(x) == TYPE_OBJECT:\n\t\treturn [\"o\", x.get(\"n\")]\n\treturn x\n"
			       "\nfunc lcw():\n\tvar lo = []\n\tvar lh = LcHost.new()\n\tlh.lc_held = lcmk(1, lo, lh, false)\n"
			       "\tvar lf = funcref(lh.lc_held, \"add\")\n\tvar lq = lh.lc_held\n\tvar ln = null\n";
		}
		for (int i = 0; i < lent_calls; i++) {
			static const char *const methods[] = { "add", "set_junk", "me", "pick", "poke", "bad", "nap", "add" };
			static const char *const junk[] = { "0", "\"t\"", "[1]", "null" };
			const int statement = pick(8);
			const int m = pick(8);
			const std::string k = std::to_string(pick(8));
			const int made = pick(4);
			const std::string n = std::to_string(10 + i);
			switch (statement) {
				case 0:
				case 1:
					line(1, "lo.append(lcv(lh.on(" + std::to_string(m) + ", " + k + ")))");
					break;
				case 2:
					// A member the callees write holding an object that clears
					// the host's holder as it goes, or a plain value.
					if (made == 0) {
						line(1, "if lh.lc_held:");
						line(2, "lh.lc_held.junk = lcmk(" + n + ", lo, lh, true)");
					} else {
						line(1, "if lh.lc_held:");
						line(2, "lh.lc_held.junk = " + std::string(junk[made]));
					}
					break;
				case 3:
					line(1, "if lh.lc_held:");
					line(2, "lf = funcref(lh.lc_held, \"" + std::string(methods[m]) + "\")");
					line(1, "lo.append(lcv(lf.call_func(" + k + ")))");
					break;
				case 4:
					line(1, "lh.lc_held = " + std::string(made < 2 ? "lcmk(" + n + ", lo, lh, false)" : made == 2 ? "lq" : "null"));
					break;
				case 5:
					// Results into the local that holds the object answered,
					// or another.
					line(1, "if typeof(lq) == TYPE_OBJECT:");
					line(2, "lq = lq." + std::string(m % 2 ? "pick" : "me") + "(" + k + ")");
					line(1, "lo.append(lcv(lq))");
					break;
				case 6:
					line(1, "ln = lf.call_func(" + k + ")");
					line(1, "lq = " + std::string(made % 2 ? "ln" : "lh.lc_held"));
					break;
				default:
					line(1, "lq = " + std::string(made < 2 ? "lcmk(" + n + ", lo, lh, " + (made ? "true" : "false") + ")" : "lh.lc_held"));
					break;
			}
		}
		if (lent_calls) {
			line(1, "lf = null");
			line(1, "ln = null");
			line(1, "lq = null");
			line(1, "lh.lc_held = null");
			line(1, "lh = null");
			line(1, "lo.append(\"end\")");
			line(1, "return lo");
		}
		// Lists of objects that log their release (and of other values)
		// sorted with sort_custom() by comparators of another object and of
		// the script itself, which read their arguments, write their slots,
		// keep them, hand them on to another method, drop the list sorted,
		// their own object's holder or the elements' other holders, fail,
		// yield or have no such method; the comparator's holders replaced
		// and dropped between the sorts.
		const int sort_lent = pick(8);
		if (sort_lent) {
			out.insert(return_at, "\tout.append(zsw())\n");
			out += "\nclass ZsObj:\n\tvar n = 0\n\tvar lg\n"
			       "\tfunc _notification(what):\n\t\tif what == 1 and typeof(lg) == TYPE_ARRAY:\n\t\t\tlg.append([\"gone\", n])\n"
			       "\nclass ZsCmp:\n\tvar n = 100\n\tvar lg\n\tvar last\n\tvar box\n\tvar list\n"
			       "\tfunc _notification(what):\n\t\tif what == 1 and typeof(lg) == TYPE_ARRAY:\n\t\t\tlg.append([\"gone\", n])\n"
			       "\tfunc lt(a, b):\n\t\treturn a.n < b.n\n"
			       "\tfunc wr(a, b):\n\t\tvar x = a.n\n\t\ta = b\n\t\tb = null\n\t\treturn x > a.n\n"
			       "\tfunc keep(a, b):\n\t\tlast = a\n\t\tlg.append(b.n)\n\t\treturn a.n < b.n\n"
			       "\tfunc on(a, b):\n\t\treturn lt(b, a)\n"
			       "\tfunc drop(a, b):\n\t\tif typeof(list) == TYPE_ARRAY:\n\t\t\tlist.clear()\n\t\treturn a.n < b.n\n"
			       "\tfunc gone(a, b):\n\t\tif typeof(box) == TYPE_ARRAY:\n\t\t\tbox.clear()\n\t\treturn a.n > b.n\n"
			       "\tfunc bad(a, b):\n\t\treturn a.n + \"x\"\n"
			       "\tfunc yl(a, b):\n\t\tyield()\n\t\treturn a.n < b.n\n"
			       "\nfunc zs_lt(a, b):\n\tif typeof(a) == TYPE_OBJECT and typeof(b) == TYPE_OBJECT:\n\t\treturn a.n < b.n\n\treturn typeof(a) < typeof(b)\n"
			       "\nfunc zsmk(n, lg):\n\tvar o = ZsObj.new()\n\to.n = n\n\to.lg = lg\n\treturn o\n"
			       "\nfunc zsv(l):\n\tvar r = []\n\tfor x in l:\n\t\tif typeof(x) == TYPE_OBJECT:\n\t\t\tr.append(x.n)\n\t\telse:\n\t\t\tr.append(x)\n\treturn r\n"
			       "\nfunc zsw():\n\tvar zl = []\n\tvar zs = []\n\tfor i in range(12):\n\t\tzs.append(zsmk((i * 7) % 12, zl))\n"
			       "\tvar zm = [zs[0], 3, null, zs[1], \"t\", zs[2]]\n"
			       "\tvar zh = [ZsCmp.new()]\n\tzh[0].lg = zl\n\tzh[0].box = zh\n\tvar zc = zh[0]\n\tvar zk = []\n";
		}
		for (int i = 0; i < sort_lent; i++) {
			static const char *const methods[] = { "lt", "wr", "keep", "on", "drop", "gone", "bad", "yl", "nope", "lt" };
			static const char *const cmps[] = { "zc", "zh[0]", "self", "zc" };
			const int statement = pick(8);
			const std::string m = methods[pick(10)];
			const std::string c = cmps[pick(4)];
			const std::string k = std::to_string(pick(12));
			const std::string list = pick(2) ? "zs" : "zk";
			switch (statement) {
				case 0:
				case 1:
				case 2:
					if (c != "self") {
						line(1, "if typeof(" + c + ") == TYPE_OBJECT:");
						line(2, c + ".list = " + list);
					}
					line(1, "zk = zs.duplicate()");
					line(1, list + ".sort_custom(" + c + ", \"" + (c == "self" ? std::string("zs_lt") : m) + "\")");
					line(1, "zl.append(zsv(" + list + "))");
					break;
				case 3:
					line(1, "zm.sort_custom(" + c + ", \"" + (c == "self" ? std::string("zs_lt") : m) + "\")");
					line(1, "zl.append(zsv(zm))");
					break;
				case 4:
					line(1, "zs[" + k + "] = zsmk(" + std::to_string(20 + i) + ", zl)");
					break;
				case 5: {
					const int which = pick(3);
					if (which == 2) {
						line(1, "for zq in zh:");
						line(2, "zq.box = null");
					}
					line(1, which == 0 ? "zc = null" : which == 1 ? "zh.clear()" : "zh = [ZsCmp.new()]");
					if (which == 2) {
						line(1, "zh[0].lg = zl");
						line(1, "zh[0].box = zh");
						line(1, "zh[0].n = " + std::to_string(200 + i));
					}
				} break;
				case 6:
					line(1, "zc = ZsCmp.new()");
					line(1, "zc.lg = zl");
					line(1, "zc.n = " + std::to_string(300 + i));
					break;
				default:
					line(1, "zl.append([typeof(zc), zh.size(), zs.size()])");
					break;
			}
		}
		if (sort_lent) {
			line(1, "zs = null");
			line(1, "zm = null");
			line(1, "zk = null");
			line(1, "zc = null");
			line(1, "for zq in zh:");
			line(2, "zq.box = null");
			line(1, "zh = null");
			line(1, "zl.append(\"end\")");
			line(1, "return zl");
		}
		// One float of a vector or a colour written on its own or updated
		// (`kb.pos.x = v`, `kb.pos.x += v`): of another object's members, of
		// the object's own in its method, and of a local, by names the
		// value's kind has or lacks, with numbers that round or overflow a
		// float and values the write refuses; the members, the local and
		// the object itself (one of another class whose member has a
		// setter, a dictionary of vectors) changing between the writes, and
		// updates in a loop over objects.
		const int kc_writes = pick(8);
		if (kc_writes) {
			out.insert(return_at, "\tout.append(kcw())\n");
			out += "\nclass KcBox:\n\tvar pos = Vector2(1, 2)\n\tvar v3 = Vector3(1, 2, 3)\n\tvar col = Color(0.5, 0.25, 0.75)\n"
			       "\tfunc own(k, v):\n\t\tpos.y = k\n\t\tv3.z = v\n\t\tcol.g = k\n\t\treturn [pos, v3, col]\n"
			       "\nclass KcOther:\n\tvar pos = Vector2(9, 9) setget kc_set_pos\n\tvar v3 = Vector3(7, 8, 9)\n\tvar col = Color(1, 1, 1)\n"
			       "\tfunc kc_set_pos(p):\n\t\tpos = p + Vector2(1, 1)\n"
			       "\nfunc kcw():\n\tvar kl = []\n\tvar kb = KcBox.new()\n\tvar kv = Vector2(3, 4)\n"
			       "\tvar kk = [Vector2(1, 1), Vector3(2, 2, 2), Color(0.1, 0.2, 0.3), 5, \"t\", {\"pos\": Vector2(5, 6), \"v3\": Vector3(1, 1, 1), \"col\": Color(0, 0, 0)}, {\"x\": 1, \"y\": 2}, Quat(1, 2, 3, 4)]\n";
		}
		for (int i = 0; i < kc_writes; i++) {
			static const char *const values[] = { "3", "0.7", "16777217", "-2.5", "1e40", "true", "\"s\"", "kk[3]" };
			static const char *const names[] = { "x", "y", "z", "r", "g", "b", "a", "x" };
			static const char *const members[] = { "pos", "v3", "col", "pos" };
			const int statement = pick(8);
			const std::string v = values[pick(8)];
			const std::string n = names[pick(8)];
			const std::string m = members[pick(4)];
			const int ki = pick(8);
			const std::string k = std::to_string(ki);
			switch (statement) {
				case 0:
					line(1, "kb." + m + "." + n + " = " + v);
					break;
				case 1: {
					static const char *const updates[] = { " += ", " -= ", " *= ", " /= " };
					line(1, "kb." + m + "." + n + updates[ki % 4] + v);
				} break;
				case 2:
					line(1, "kv." + n + " = " + v);
					break;
				case 3:
					line(1, "kl.append(kb.own(" + v + ", kk[" + k + "]))");
					break;
				case 4:
					line(1, "kv = kk[" + k + "]");
					break;
				case 5:
					line(1, "kb." + m + " = kk[" + k + "]");
					break;
				case 6:
					if (ki % 2) {
						line(1, "for kq in [kb, KcBox.new(), kb]:");
						line(2, "kq." + m + "." + n + " += " + v);
						line(2, "kl.append(kq." + m + ")");
					} else {
						line(1, "for kq in kk:");
						line(2, "kq." + n + " = " + v);
						line(2, "kl.append(kq)");
					}
					break;
				default:
					if (ki < 3) {
						line(1, ki == 0 ? "kb = KcBox.new()" : ki == 1 ? "kb = KcOther.new()" : "kb = kk[5]");
					}
					line(1, "kl.append([kb.pos, kb.v3, kb.col, kv])");
					break;
			}
		}
		if (kc_writes) {
			// own() can write a dictionary into itself (`v3.z = v` with both
			// kk[5]), which is never freed by itself: such a value is taken
			// out at the end.
			line(1, "for kq in kk:");
			line(2, "if typeof(kq) == TYPE_DICTIONARY and kq.has(\"z\") and typeof(kq[\"z\"]) == TYPE_DICTIONARY:");
			line(3, "kq.erase(\"z\")");
			line(1, "kl.append([kb.pos, kb.v3, kb.col, kv, kk])");
			line(1, "return kl");
		}
		// Vector arithmetic (+ - * / of vectors, numbers and other values,
		// by zero too), the vectors' common methods and updates of vector
		// array and list elements, at sites whose operands change kind
		// between a 2D vector, a 3D one, numbers, a text and an object, the
		// results written over slots holding any of them; one array shares
		// its block with a copy.
		const int vector_steps = pick(8);
		if (vector_steps) {
			out.insert(return_at, "\tout.append(kvw())\n");
			out += "\nfunc kvw():\n\tvar kvo = []\n\tvar kvk = [Vector2(1.5, -2), Vector3(0.5, 3, -1), 2, -0.75, 0, \"t\", Reference.new(), Vector2(0, 0), Vector3(7, 0.1, 2)]\n"
			       "\tvar kva = Vector2Array([Vector2(1, 2), Vector2(-3, 0.5), Vector2(0, 0)])\n\tvar kvb = Vector3Array([Vector3(1, 2, 3), Vector3(0, 0, 0)])\n"
			       "\tvar kvc = kva\n\tvar kvl = [Vector2(2, 4), Vector3(1, -1, 2), 3, Vector2(0.5, 0)]\n"
			       "\tvar kvx = kvk[0]\n\tvar kvy = kvk[1]\n\tvar kvz = kvk[5]\n\tvar kvi = 0\n";
		}
		for (int i = 0; i < vector_steps; i++) {
			static const char *const operands[] = { "kvx", "kvy", "kvk[0]", "kvk[1]", "kvk[2]", "kvk[3]", "kvk[4]", "kvk[5]", "kvk[6]", "kvk[7]", "kvk[8]", "2", "0.5", "kva[1]", "kvb[0]", "kvl[kvi]" };
			static const char *const ops[] = { "+", "-", "*", "/" };
			static const char *const methods[] = { "length()", "length_squared()", "normalized()", "floor()", "cross(kvy)", "distance_to(kvx)", "distance_squared_to(kvk[8])", "dot(kvy)", "dot(kvx)", "snapped(1)" };
			static const char *const targets[] = { "kvx", "kvy", "kvz", "kvk[kvi]" };
			const int statement = pick(8);
			const std::string a = operands[pick(16)];
			const std::string b = operands[pick(16)];
			const std::string op = ops[pick(4)];
			const std::string target = targets[pick(4)];
			const std::string method = methods[pick(10)];
			const std::string k = std::to_string(pick(4));
			const bool looped = pick(3) == 0;
			const int in = looped ? 2 : 1;
			if (looped) {
				line(1, "for kvj in range(3):");
				line(2, "kvi = (kvi + 1) % 4");
			}
			switch (statement) {
				case 0:
				case 1:
					line(in, target + " = " + a + " " + op + " " + b);
					line(in, "kvo.append(" + target + ")");
					break;
				case 2:
					line(in, target + " = " + a + "." + method);
					line(in, "kvo.append(" + target + ")");
					break;
				case 3:
					line(in, "kvo.append(" + a + "." + method + ")");
					break;
				case 4:
					line(in, "kva[" + k + "] " + op + "= " + b);
					line(in, "kvo.append([kva, kvc])");
					break;
				case 5:
					line(in, "kvb[" + k + "] " + op + "= " + b);
					line(in, "kvl[" + k + "] " + op + "= " + b);
					line(in, "kvo.append([kvb, kvl])");
					break;
				case 6:
					line(in, target + " = " + a);
					line(in, "kvk[" + k + "] = " + b);
					break;
				default:
					line(in, "kvx " + op + "= " + b);
					line(in, "kvo.append(kvx)");
					break;
			}
		}
		if (vector_steps) {
			line(1, "kvo.append(kva[0] + kva[1] + kva[2])");
			line(1, "kvo.append(kvc[0] + kvc[1] + kvc[2])");
			line(1, "kvo.append(\"end\")");
			line(1, "return kvo");
		}
		// Cells of grids kept as lists of rows written and updated in
		// place (`nwg[y][x] = v`, `nwg[y][x] += v`, a cell from four
		// neighbours averaged), by ints, reals, texts, nils and objects
		// that log their release, over cells of every such kind, at
		// indices in range or not and of other kinds; rows shared by both
		// grids, the grids swapped, rows replaced by dictionaries, texts
		// or a row holding a row; an error may end the call part-way.
		const int nested_writes = pick(8);
		if (nested_writes) {
			const int rounds = 1 + pick(4);
			out.insert(return_at, "\tout.append(nwwalk())\n");
			out += "\nclass NwObj:\n\tvar n = 0\n\tvar lg\n"
			       "\tfunc _notification(what):\n\t\tif what == 1 and typeof(lg) == TYPE_ARRAY:\n\t\t\tlg.append([\"gone\", n])\n"
			       "\nfunc nwmk(n, lg):\n\tvar o = NwObj.new()\n\to.n = n\n\to.lg = lg\n\treturn o\n"
			       "\nfunc nwv(g):\n\tvar r = []\n\tif typeof(g) != TYPE_ARRAY:\n\t\treturn typeof(g)\n\tfor row in g:\n"
			       "\t\tif typeof(row) == TYPE_ARRAY:\n\t\t\tvar c = []\n\t\t\tfor v in row:\n"
			       "\t\t\t\tif typeof(v) == TYPE_OBJECT:\n\t\t\t\t\tc.append(v.n)\n\t\t\t\telif typeof(v) == TYPE_ARRAY:\n\t\t\t\t\tc.append(\"row\")\n"
			       "\t\t\t\telse:\n\t\t\t\t\tc.append(v)\n\t\t\tr.append(c)\n\t\telse:\n\t\t\tr.append(typeof(row))\n\treturn r\n"
			       "\nfunc nwwalk():\n\tvar nwlg = []\n"
			       "\tvar nwg = [[1, 2, 3, 4], [0.5, 1.5, 2.5, 3.5], [\"a\", null, 7, nwmk(1, nwlg)], [4, 3, 2, 1]]\n"
			       "\tvar nwh = [[0, 0, 0, 0], [0.0, 0.0, 0.0, 0.0], [0, 0, 0, 0], [0, 0, 0, 0]]\n"
			       "\tvar nwa = 1\n\tvar nwb = 2\n\tvar nwt = null\n"
			       "\tfor nwj in range(" +
			       std::to_string(rounds) + "):\n";
		}
		for (int i = 0; i < nested_writes; i++) {
			static const char *const indices[] = { "nwa", "nwb", "nwj", "0", "3", "4", "-1", "nwa + nwj" };
			static const char *const values[] = { "nwj", "2.5", "\"x\"", "null", "nwmk(50, nwlg)", "nwa", "-7", "nwb * 0.5" };
			const int statement = pick(8);
			const std::string y = indices[pick(8)];
			const std::string x = indices[pick(8)];
			const std::string v = values[pick(8)];
			const int which = pick(8);
			switch (statement) {
				case 0:
				case 1:
					line(2, "nwh[" + y + "][" + x + "] = " + v);
					break;
				case 2:
					line(2, "nwg[" + y + "][" + x + "] += " + v);
					break;
				case 3:
					line(2, "nwh[" + y + "][" + x + "] = (nwg[nwa - 1][nwb] + nwg[nwa + 1][nwb] + nwg[nwa][nwb - 1] + nwg[nwa][nwb + 1]) * 0.25");
					break;
				case 4:
					line(2, "nwt = nwg");
					line(2, "nwg = nwh");
					line(2, "nwh = nwt");
					break;
				case 5:
					if (which < 4) {
						line(2, "nwh[" + std::to_string(which) + "] = nwg[" + std::to_string(which) + "]");
					} else {
						line(2, "nwg[" + std::to_string(which % 4) + "] = " + (which == 4 ? "{0: 1, 1: 2.5, 2: \"k\"}" : which == 5 ? "\"text\"" : which == 6 ? "[" + v + ", 0, 1, 2]" : "[nwg[0], 1]"));
					}
					break;
				case 6:
					line(2, std::string(which % 2 ? "nwa" : "nwb") + " = " + v);
					break;
				default:
					line(2, "nwlg.append(nwv(nwg))");
					line(2, "nwlg.append(nwv(nwh))");
					break;
			}
		}
		if (nested_writes) {
			line(1, "nwlg.append(nwv(nwg))");
			line(1, "nwlg.append(nwv(nwh))");
			line(1, "nwg = null");
			line(1, "nwh = null");
			line(1, "nwt = null");
			line(1, "nwlg.append(\"end\")");
			line(1, "return nwlg");
		}
		// Keys of a large map found by has() and then read, updated or
		// written, with the map changed in between (the key or another one
		// erased, the map cleared and filled again, shared by another value
		// and written through it, a value of another kind put in); records
		// read by a key held in a list (`var q = book[ids[i]]`), replaced,
		// of other kinds or missing, in a loop and alone. Keys are the
		// list's own texts, equal texts made anew, and literals.
		const int has_reads = pick(8);
		if (has_reads) {
			out.insert(return_at, "\tout.append(hkw())\n");
			out += "\nclass HkObj:\n\tvar n = 0\n\tvar lg\n"
			       "\tfunc _notification(what):\n\t\tif what == 1 and typeof(lg) == TYPE_ARRAY:\n\t\t\tlg.append([\"gone\", n])\n"
			       "\nfunc hkmk(n, lg):\n\tvar o = HkObj.new()\n\to.n = n\n\to.lg = lg\n\treturn o\n"
			       "\nfunc hkw():\n\tvar hl = []\n\tvar hn = []\n\tfor i in range(24):\n\t\thn.append(\"h\" + str(i))\n"
			       "\tvar hd = {}\n\tfor i in range(20):\n\t\thd[hn[i]] = i\n"
			       "\tvar hb = {}\n\tfor i in range(6):\n\t\thb[hn[i]] = {\"n\": i, \"o\": hkmk(i, hl)}\n"
			       "\tvar hc = hd\n\tvar hq = null\n"
			       "\tfor r in range(12):\n\t\tfor x in hn:\n\t\t\tif hd.has(x):\n\t\t\t\thd[x] += 0\n";
		}
		for (int i = 0; i < has_reads; i++) {
			const int statement = pick(8);
			const int form = pick(3);
			const int a = pick(24);
			const int b = pick(24);
			const std::string v = std::to_string(pick(8));
			const std::string key = form == 0 ? "hn[" + std::to_string(a) + "]" : form == 1 ? "(\"h\" + str(" + std::to_string(a) + "))" : "\"h" + std::to_string(a) + "\"";
			const std::string other = "hn[" + std::to_string(b) + "]";
			switch (statement) {
				case 0:
					line(1, "if hd.has(" + key + "):");
					line(2, "hd[" + key + "] += " + v);
					line(1, "else:");
					line(2, "hd[" + key + "] = " + v);
					break;
				case 1:
					line(1, "if hd.has(" + key + "):");
					line(2, "hl.append(hd[" + key + "])");
					break;
				case 2:
					line(1, "if hd.has(" + key + "):");
					line(2, "hd.erase(" + (pick(2) ? key : other) + ")");
					line(2, "hl.append([hd.has(" + key + "), hd.size()])");
					line(2, "hd[" + key + "] = " + v);
					line(2, "hd[" + key + "] += 1");
					line(2, "hl.append(hd[" + key + "])");
					break;
				case 3:
					line(1, "if hd.has(" + key + "):");
					line(2, pick(2) ? "hd.clear()" : "hc.clear()");
					line(2, "hl.append(hd.has(" + key + "))");
					line(2, "for x in hn:");
					line(3, "hd[x] = " + v);
					break;
				case 4:
					if (pick(2)) {
						line(1, "hc = hd");
					} else {
						line(1, "hc = {}");
						line(1, "for x in hd.keys():");
						line(2, "hc[x] = hd[x]");
					}
					line(1, "if hd.has(" + key + ") and hc.has(" + key + "):");
					line(2, "hc[" + key + "] += " + v);
					line(2, "hl.append([hd[" + key + "], hc[" + key + "]])");
					break;
				case 5: {
					const std::string id = "hn[" + std::to_string(a % 8) + "]";
					line(1, "hq = hb[" + id + "]");
					line(1, "if typeof(hq) == TYPE_DICTIONARY:");
					line(2, "hl.append(hq[\"n\"])");
					const int how = pick(4);
					if (how == 0) {
						line(1, "hb[" + id + "] = {\"n\": " + std::to_string(10 + i) + ", \"o\": hkmk(" + std::to_string(10 + i) + ", hl)}");
					} else if (how == 1) {
						line(1, "hb[" + id + "] = " + (pick(2) ? std::string("[1, 2]") : std::string("\"t\"")));
					} else if (how == 2) {
						line(1, "hq = " + v);
					}
				} break;
				case 6:
					line(1, "for j in range(" + std::to_string(1 + a % 4) + "):");
					line(2, "var hr = hb[hn[(j + " + std::to_string(b) + ") % 6]]");
					line(2, "if typeof(hr) == TYPE_DICTIONARY:");
					line(3, "hl.append(hr.n)");
					line(3, "hb[hn[(j + " + std::to_string(b) + ") % 6]] = {\"n\": j, \"o\": hkmk(" + std::to_string(30 + i) + ", hl)}");
					line(2, "else:");
					line(3, "hl.append(typeof(hr))");
					line(2, "if j == " + v + ":");
					line(3, "return hl");
					break;
				default:
					line(1, "if hd.has(" + key + "):");
					line(2, "hd[" + key + "] = " + (pick(2) ? std::string("2.5") : std::string("\"t\"")));
					line(2, "hl.append(hd[" + key + "])");
					break;
			}
		}
		if (has_reads) {
			line(1, "hq = null");
			line(1, "hb = null");
			line(1, "hl.append([hd.size(), hc.size()])");
			line(1, "hl.append(\"end\")");
			line(1, "return hl");
		}
		// Lists of lists (shared ones, lists of their own made from int
		// arrays, dictionaries, objects and numbers among them) sorted with
		// sort_custom() by comparators that read their arguments, grow
		// them, clear them, keep them, write their slots, hand them on,
		// fail or yield; the lists and the kept values printed after each
		// sort.
		const int sort_rec = pick(8);
		if (sort_rec) {
			out.insert(return_at, "\tout.append(srw())\n");
			out += "\nclass SrCmp:\n\tvar kept = []\n"
			       "\tfunc first(v):\n\t\tif typeof(v) == TYPE_ARRAY and v.size() > 0:\n\t\t\treturn v[0]\n\t\tif typeof(v) == TYPE_DICTIONARY and v.has(\"k\"):\n\t\t\treturn v[\"k\"]\n\t\treturn -1\n"
			       "\tfunc rd(a, b):\n\t\treturn first(a) < first(b)\n"
			       "\tfunc by(a, b):\n\t\tif typeof(a) == TYPE_ARRAY and typeof(b) == TYPE_ARRAY and a.size() > 1 and b.size() > 1 and a[1] != b[1]:\n\t\t\treturn a[1] > b[1]\n\t\treturn first(a) < first(b)\n"
			       "\tfunc grow(a, b):\n\t\tif typeof(a) == TYPE_ARRAY and a.size() < 6:\n\t\t\ta.append(0)\n\t\tif typeof(b) == TYPE_DICTIONARY:\n\t\t\tb[\"g\"] = 1\n\t\treturn first(a) < first(b)\n"
			       "\tfunc wipe(a, b):\n\t\tif typeof(b) == TYPE_ARRAY:\n\t\t\tb.clear()\n\t\treturn first(a) > first(b)\n"
			       "\tfunc keep(a, b):\n\t\tkept.append(a)\n\t\tkept.append(b)\n\t\treturn first(a) < first(b)\n"
			       "\tfunc wr(a, b):\n\t\tvar x = first(a)\n\t\ta = b\n\t\tb = [x]\n\t\treturn x < first(a)\n"
			       "\tfunc bad(a, b):\n\t\treturn a[0] + \"x\"\n"
			       "\tfunc yl(a, b):\n\t\tyield()\n\t\treturn first(a) < first(b)\n"
			       "\nfunc srmk(i):\n\tvar k = (i * 5) % 7\n\tif i % 5 == 0:\n\t\treturn Array(IntArray([k, i]))\n"
			       "\tif i % 5 == 1:\n\t\treturn {\"k\": k}\n\tif i % 7 == 3:\n\t\treturn k\n\treturn [k, i % 3, \"s\" + str(k)]\n"
			       "\nfunc srw():\n\tvar so = []\n\tvar sl = []\n\tfor i in range(9):\n\t\tsl.append(srmk(i))\n\tvar sc = SrCmp.new()\n\tvar sk = sl[0]\n";
		}
		for (int i = 0; i < sort_rec; i++) {
			static const char *const methods[] = { "rd", "by", "grow", "wipe", "keep", "wr", "bad", "yl", "nope", "rd" };
			const int statement = pick(6);
			const std::string m = methods[pick(10)];
			const std::string at = std::to_string(pick(9));
			switch (statement) {
				case 0:
				case 1:
				case 2:
					line(1, "sl.sort_custom(sc, \"" + m + "\")");
					line(1, "so.append([str(sl), sc.kept.size(), str(sk)])");
					break;
				case 3:
					line(1, "sl[" + at + "] = srmk(" + std::to_string(10 + i) + ")");
					break;
				case 4:
					line(1, "sk = sl[" + at + "]");
					break;
				default:
					line(1, "if sc.kept.size() > 0:");
					line(2, "so.append(sc.kept[0])");
					line(1, "sc.kept = []");
					break;
			}
		}
		if (sort_rec) {
			line(1, "so.append(sl)");
			line(1, "sl = null");
			line(1, "so.append(sk)");
			line(1, "return so");
		}
		// Lists of objects that log their release (and of other values)
		// sorted with sort_custom() by comparators of plain objects (no
		// count; each call holds the object's call lock), which read their
		// arguments, write their slots, keep them, call their own methods
		// and emit their own signal, try to free themselves, change their
		// script, fail, yield or have no such method; the lists and the
		// comparator changed between the sorts. k7ps() makes the two
		// comparators and frees them after k7pq(), which may stop at a
		// failing line.
		const int plain_sorts = pick(8);
		if (plain_sorts) {
			out.insert(return_at, "\tout.append(k7ps())\n");
			out += "\nclass K7Obj:\n\tvar n = 0\n\tvar lg\n"
			       "\tfunc _notification(what):\n\t\tif what == 1 and typeof(lg) == TYPE_ARRAY:\n\t\t\tlg.append([\"gone\", n])\n"
			       "\nclass K7Seen:\n\tvar n = 0\n\tfunc on_cmp(a):\n\t\tn += a\n"
			       "\nclass K7Other extends FpTexts:\n\tfunc lt(a, b):\n\t\treturn a.n > b.n\n"
			       "\nclass K7Cmp extends FpTexts:\n\tsignal cmp(a)\n\tvar calls = 0\n\tvar lg\n\tvar last\n\tvar to\n"
			       "\tfunc key(x):\n\t\treturn x.n * 2\n"
			       "\tfunc lt(a, b):\n\t\tcalls += 1\n\t\treturn a.n < b.n\n"
			       "\tfunc own(a, b):\n\t\temit_signal(\"cmp\", 1)\n\t\treturn key(a) < key(b)\n"
			       "\tfunc wr(a, b):\n\t\tvar x = a.n\n\t\ta = b\n\t\tb = null\n\t\treturn x > a.n\n"
			       "\tfunc keep(a, b):\n\t\tlast = a\n\t\tlg.append(b.n)\n\t\treturn a.n < b.n\n"
			       "\tfunc fr(a, b):\n\t\tcalls += 1\n\t\tif calls == 3:\n\t\t\tfree()\n\t\treturn a.n < b.n\n"
			       "\tfunc flip(a, b):\n\t\tcalls += 1\n\t\tif calls == 3 and to != null:\n\t\t\tset_script(to)\n\t\treturn a.n < b.n\n"
			       "\tfunc bad(a, b):\n\t\treturn a.n + \"x\"\n"
			       "\tfunc yl(a, b):\n\t\tyield()\n\t\treturn a.n < b.n\n"
			       "\nfunc k7v(l):\n\tvar r = []\n\tfor x in l:\n\t\tif typeof(x) == TYPE_OBJECT:\n\t\t\tr.append(x.n)\n\t\telse:\n\t\t\tr.append(x)\n\treturn r\n"
			       "\nfunc k7ps():\n\tvar lg = []\n\tvar c0 = K7Cmp.new()\n\tvar c1 = K7Cmp.new()\n\tc0.lg = lg\n\tc1.lg = lg\n\tc1.to = K7Other\n"
			       "\tvar ks = K7Seen.new()\n\tc0.connect(\"cmp\", ks, \"on_cmp\")\n\tc1.connect(\"cmp\", ks, \"on_cmp\")\n"
			       "\tk7pq(lg, c0, c1)\n\tlg.append(ks.n)\n\tc0.free()\n\tc1.free()\n\tlg.append(\"end\")\n\treturn lg\n"
			       "\nfunc k7pq(lg, c0, c1):\n\tvar kl = []\n\tfor i in range(10):\n\t\tvar o = K7Obj.new()\n\t\to.n = (i * 7) % 10\n\t\to.lg = lg\n\t\tkl.append(o)\n"
			       "\tvar km = [kl[0], 3, null, kl[1], \"t\"]\n\tvar kd = []\n\tvar kc = c0\n";
		}
		for (int i = 0; i < plain_sorts; i++) {
			static const char *const methods[] = { "lt", "own", "wr", "keep", "fr", "flip", "bad", "yl", "nope", "get_t" };
			const int statement = pick(8);
			const std::string m = methods[pick(10)];
			const std::string k = std::to_string(pick(10));
			const bool dup = pick(2) != 0;
			const std::string list = dup ? "kd" : "kl";
			switch (statement) {
				case 0:
				case 1:
				case 2:
					line(1, "kd = kl.duplicate()");
					line(1, list + ".sort_custom(kc, \"" + m + "\")");
					line(1, "lg.append(k7v(" + list + "))");
					break;
				case 3:
					line(1, "km.sort_custom(kc, \"" + m + "\")");
					line(1, "lg.append(k7v(km))");
					break;
				case 4:
					line(1, "kl[" + k + "] = K7Obj.new()");
					line(1, "kl[" + k + "].n = " + std::to_string(20 + i));
					break;
				case 5:
					line(1, dup ? "kc = c1" : "kc = c0");
					break;
				case 6:
					line(1, "lg.append([kc.get_script() == K7Other, kc.tv])");
					break;
				default:
					line(1, "lg.append([kl.size(), km.size(), kd.size()])");
					break;
			}
		}
		if (plain_sorts) {
			line(1, "kl = null");
			line(1, "km = null");
			line(1, "kd = null");
		}
		// Calls by names held in values (`o.call(n, ...)`, `o.callv(n,
		// args)`) at sites that see many names and objects of several
		// classes: names read from a list, from the called object's own
		// member (a state kept as a method name, set by the methods), built
		// at run time, replaced by texts of other blocks or by other kinds;
		// objects whose script is replaced; an inherited and an overriding
		// function, a default argument, a yield, a failure, a name the
		// object lacks.
		const int name_calls = pick(8);
		if (name_calls) {
			out.insert(return_at, "\tout.append(ncw())\n");
			out += "\nclass NcA:\n\tvar st = \"nc0\"\n\tvar n = 0\n"
			       "\tfunc nc0(k):\n\t\tn += k\n\t\tst = \"nc1\"\n\t\treturn n\n"
			       "\tfunc nc1(k):\n\t\tn = n * 2 % 1000\n\t\tst = \"nc\" + str(k % 3)\n\t\treturn n\n"
			       "\tfunc nc2(k, j = 5):\n\t\tn -= j\n\t\tst = \"nc0\"\n\t\treturn [n, k]\n"
			       "\tfunc nc3(k):\n\t\tvar r = yield()\n\t\treturn n + k\n"
			       "\tfunc nc4(k):\n\t\treturn n + \"x\"\n"
			       "\nclass NcB:\n\tvar st = \"nc1\"\n\tvar n = 100\n"
			       "\tfunc nc1(k):\n\t\tn += 3 * k\n\t\tst = \"nc2\"\n\t\treturn -n\n"
			       "\tfunc nc2(k, j = 1):\n\t\tst = \"nc1\"\n\t\treturn n * j\n"
			       "\tfunc nc5(k):\n\t\tst = 7\n\t\treturn self\n"
			       "\nclass NcS extends NcA:\n"
			       "\tfunc nc1(k):\n\t\tn += 7\n\t\tst = \"nc2\"\n\t\treturn n\n"
			       "\nfunc ncv(x):\n\tif typeof(x) == TYPE_OBJECT:\n\t\treturn \"obj\"\n\treturn x\n"
			       "\nfunc ncw():\n\tvar nl = []\n"
			       "\tvar nn = [\"nc0\", \"nc1\", \"nc2\", \"nc3\", \"nc4\", \"nc5\", \"nc9\", \"nc1\"]\n"
			       "\tvar no = [NcA.new(), NcB.new(), NcS.new()]\n\tvar nx = no[0]\n";
		}
		for (int i = 0; i < name_calls; i++) {
			static const char *const classes[] = { "NcA", "NcB", "NcS" };
			const int statement = pick(8);
			const std::string o = std::to_string(pick(3));
			const std::string k = std::to_string(pick(8));
			const std::string j = std::to_string(pick(8));
			const int form = pick(3);
			switch (statement) {
				case 0:
				case 1:
					line(1, "nl.append(ncv(no[" + o + "].call(nn[" + k + "], " + j + ")))");
					break;
				case 2: {
					std::string args = "[]";
					if (form == 0) {
						args = "[" + j + "]";
					} else if (form == 1) {
						args = "[" + j + ", 2]";
					}
					line(1, "nl.append(ncv(no[" + o + "].callv(nn[" + k + "], " + args + ")))");
				} break;
				case 3:
					// A state machine: the object's member names the method
					// to call next, which sets it.
					line(1, "for nr in range(" + std::to_string(2 + form) + "):");
					line(2, "nl.append(ncv(nx.call(nx.st, nr + " + j + ")))");
					break;
				case 4:
					line(1, "nx = no[" + o + "]");
					break;
				case 5:
					line(1, "no[" + o + "].set_script(" + classes[form] + ")");
					break;
				case 6: {
					// A name built at run time, a literal, or an int.
					std::string name = j;
					if (form == 0) {
						name = "\"nc\" + str(" + j + " % 6)";
					} else if (form == 1) {
						name = "\"nc" + std::to_string(i % 3) + "\"";
					}
					line(1, "nn[" + k + "] = " + name);
				} break;
				default:
					line(1, "nl.append(ncv(no[" + o + "].call(\"nc\" + str(" + j + " % 6), " + k + ")))");
					break;
			}
		}
		if (name_calls) {
			line(1, "nx = null");
			line(1, "no = null");
			line(1, "nl.append(\"end\")");
			line(1, "return nl");
		}
		// Objects that log their release read out of a list into locals by
		// pair loops, a nearest pick and a loop reading one element again
		// (the locals and the temporaries between holding numbers, bools,
		// objects or texts), the list's elements replaced by new objects and
		// values of other kinds, the list cleared or replaced between the
		// loops, and a loop that fails on a missing member after the read.
		const int pair_reads = pick(8);
		if (pair_reads) {
			out.insert(return_at, "\tout.append(m3pw())\n");
			out += "\nclass M3B:\n\tvar x = 0.0\n\tvar vx = 1.0\n\tvar hits = 0\n\tvar n = 0\n\tvar lg\n"
			       "\tfunc _notification(what):\n\t\tif what == 1 and typeof(lg) == TYPE_ARRAY:\n\t\t\tlg.append([\"gone\", n])\n"
			       "\nfunc m3mk(lg, n):\n\tvar b = M3B.new()\n\tb.n = n\n\tb.x = float(n * 3 % 7)\n\tb.lg = lg\n\treturn b\n"
			       "\nfunc m3pair(ml, w):\n\tvar s = 0\n\tfor i in range(ml.size()):\n\t\tvar a = ml[i]\n"
			       "\t\tfor j in range(i + 1, ml.size()):\n\t\t\tvar b = ml[j]\n\t\t\tvar dx = a.x - b.x\n"
			       "\t\t\tif dx > -w and dx < w:\n\t\t\t\tvar t = a.vx\n\t\t\t\ta.vx = b.vx\n\t\t\t\tb.vx = t\n\t\t\t\ta.hits += 1\n\t\t\t\ts += 1\n"
			       "\treturn s\n"
			       "\nfunc m3near(ml, q):\n\tvar best = -1\n\tvar bd = 1000.0\n\tfor k in range(ml.size()):\n\t\tvar r = ml[k]\n"
			       "\t\tvar d = abs(r.x - q)\n\t\tif d < bd:\n\t\t\tbd = d\n\t\t\tbest = k\n\treturn best\n"
			       "\nfunc m3same(ml, k, lg):\n\tvar c = 0\n\tfor j in range(3):\n\t\tvar e = ml[k]\n\t\tc += e.hits\n\tlg.append(\"same\")\n\treturn c\n"
			       "\nfunc m3bad(ml):\n\tfor j in range(ml.size()):\n\t\tvar b = ml[j]\n\t\tvar tx = \"t\"\n\t\tif b.x > 2.0:\n\t\t\treturn b.nope\n\treturn 0\n"
			       "\nfunc m3v(ml):\n\tvar r = []\n\tfor e in ml:\n\t\tif typeof(e) == TYPE_OBJECT:\n\t\t\tr.append([e.n, e.hits, e.vx])\n\t\telse:\n\t\t\tr.append(e)\n\treturn r\n"
			       "\nfunc m3pw():\n\tvar lg = []\n\tvar ml = []\n\tfor i in range(6):\n\t\tml.append(m3mk(lg, i))\n";
		}
		for (int i = 0; i < pair_reads; i++) {
			static const char *const values[] = { "3", "2.5", "null", "\"t\"", "true", "[1]", "Reference.new()", "m3mk(lg, 40)" };
			const int statement = pick(8);
			const std::string k = std::to_string(pick(6));
			const std::string v = values[pick(8)];
			const std::string w = std::to_string(1 + pick(8));
			switch (statement) {
				case 0:
				case 1:
					line(1, "lg.append(m3pair(ml, " + w + ".0))");
					break;
				case 2:
					line(1, "lg.append(m3near(ml, " + w + ".5))");
					break;
				case 3:
					line(1, "if ml.size() > " + k + ":");
					line(2, "ml[" + k + "] = " + (w == "1" ? v : "m3mk(lg, " + std::to_string(10 + i) + ")"));
					break;
				case 4:
					line(1, "if ml.size() > " + k + ":");
					line(2, "lg.append(m3same(ml, " + k + ", lg))");
					break;
				case 5:
					line(1, "lg.append(m3bad(ml))");
					break;
				case 6:
					line(1, w == "1" ? "ml.clear()" : w == "2" ? "ml = [m3mk(lg, 20), m3mk(lg, 21), m3mk(lg, 22)]" : "ml.append(m3mk(lg, " + std::to_string(30 + i) + "))");
					break;
				default:
					line(1, "lg.append(m3v(ml))");
					break;
			}
		}
		if (pair_reads) {
			line(1, "lg.append(m3v(ml))");
			line(1, "ml = null");
			line(1, "lg.append(\"end\")");
			line(1, "return lg");
		}
		// floor, ceil, sqrt, abs, min and max at sites whose arguments
		// change kind (reals, ints, texts, null, vectors, objects, values
		// past single precision), read from locals, members, list elements
		// and constants, their results written over locals and temporaries
		// that held texts, lists and objects, nested in each other and in
		// arithmetic, in loops and into another object's member.
		const int reals = pick(8);
		if (reals) {
			out.insert(return_at, "\tout.append(brw())\n");
			out += "\nclass BrM:\n\tvar x = 2.5\n\tvar y = -0.75\n"
			       "\nfunc brw():\n\tvar bl = []\n"
			       "\tvar bv = [2.5, -1.25, 7, -3, 1e300, -0.0, \"4\", null, Vector2(1.5, -2), 1.0 / 3.0, [1], BrM.new()]\n"
			       "\tvar bm = BrM.new()\n\tvar ba = 0.5\n\tvar bb = -2.25\n\tvar bt = \"t\"\n\tvar bo = BrM.new()\n";
		}
		for (int i = 0; i < reals; i++) {
			static const char *const one[] = { "floor", "ceil", "sqrt", "abs" };
			static const char *const two[] = { "min", "max" };
			static const char *const operands[] = { "ba", "bb", "bm.x", "bm.y", "1.75", "-0.5", "(ba * 3.0)", "bv[" };
			const int statement = pick(8);
			const std::string f = one[pick(4)];
			const std::string g = two[pick(2)];
			const int first = pick(8);
			const int second = pick(8);
			const std::string k = std::to_string(pick(12));
			const std::string a = first == 7 ? std::string(operands[7]) + k + "]" : std::string(operands[first]);
			const std::string b = second == 7 ? std::string(operands[7]) + k + "]" : std::string(operands[second]);
			switch (statement) {
				case 0:
					line(1, "bl.append(" + f + "(" + a + "))");
					break;
				case 1:
					line(1, "bl.append(" + g + "(" + a + ", " + b + "))");
					break;
				case 2:
					line(1, "ba = " + f + "(" + a + ")");
					break;
				case 3:
					// Over a text, an object and a list held in locals.
					line(1, std::string(pick(2) ? "bt" : "bo") + " = " + g + "(" + f + "(" + a + "), " + b + ")");
					line(1, "bl.append(bt)");
					break;
				case 4:
					line(1, "for bi in range(3):");
					line(2, "bb = " + g + "(" + f + "(bb + bi * 0.5), " + b + ") * 2.0");
					line(2, "bl.append(bb)");
					break;
				case 5:
					line(1, (pick(2) ? "ba = bv[" : "bb = bv[") + k + "]");
					break;
				case 6:
					line(1, "bm.x = " + f + "(" + a + ") - " + g + "(" + b + ", bm.y)");
					line(1, "bl.append([bm.x, str(bo)])");
					break;
				default:
					line(1, "bv[" + k + "] = " + f + "(" + g + "(" + a + ", " + b + "))");
					line(1, "bl.append(bv[" + k + "])");
					break;
			}
		}
		if (reals) {
			line(1, "bl.append([ba, bb, bm.x, bm.y, bt])");
			line(1, "return bl");
		}
		// Elements read where they lie: a float of a vector array's,
		// vector3 array's, colour array's or list's element (`p[i].x`),
		// and a list's element at an int array's element (`l[ia[i]]`),
		// over containers and elements whose kinds change, members a kind
		// lacks, indexes out of range and negative, and a target that held
		// a text. Each read in a small function of its own, so that a
		// refused one ends that call alone.
		const int element_reads = pick(8);
		if (element_reads) {
			out.insert(return_at, "\tout.append(m4w())\n");
			out += "\nfunc m4x(a, k):\n\treturn a[k].x\n\nfunc m4y(a, k):\n\treturn a[k].y\n\nfunc m4z(a, k):\n\treturn a[k].z\n"
			       "\nfunc m4g(a, k):\n\treturn a[k].g\n\nfunc m4a(a, k):\n\treturn a[k].a\n"
			       "\nfunc m4l(l, i, k):\n\treturn l[i[k]]\n"
			       "\nfunc m4r(l, i):\n\tvar r = \"r\"\n\tvar s = []\n\tfor k in range(i.size()):\n\t\tr = l[i[k]]\n\t\ts.append(r)\n\treturn s\n"
			       "\nfunc m4w():\n\tvar ml = []\n"
			       "\tvar mp = Vector2Array([Vector2(1, 2), Vector2(-3.5, 4)])\n\tvar mq = Vector3Array([Vector3(1, 2, 3)])\n"
			       "\tvar mc = ColorArray([Color(0.5, 0.25, 1), Color(0, 1, 0, 0.5)])\n"
			       "\tvar mv = [Vector2(5, 6), Vector3(7, 8, 9), Color(1, 0, 0.5), 3, \"s\", null, 2.5, [1]]\n"
			       "\tvar mi = IntArray([0, 1, 2, 3, 4, 5, 6, 7, 9, -1])\n\tvar ma = [mp, mq, mc, mv, mi]\n"
			       "\tvar mx = mp\n\tvar mk = 0\n";
		}
		for (int i = 0; i < element_reads; i++) {
			static const char *const reads[] = { "m4x", "m4y", "m4z", "m4g", "m4a" };
			static const char *const values[] = { "Vector2(9, -1)", "\"t\"", "7", "null", "Color(0, 1, 0)", "[2]", "Vector3(1, 0, -1)", "0.75" };
			const int statement = pick(8);
			const std::string read = reads[pick(5)];
			const std::string a = std::to_string(pick(5));
			const std::string k = std::to_string(pick(12) - 2);
			const std::string value = values[pick(8)];
			switch (statement) {
				case 0:
				case 1:
					line(1, "ml.append(" + read + "(mx, mk))");
					break;
				case 2:
					line(1, "mx = ma[" + a + "]");
					break;
				case 3:
					line(1, "ml.append(m4l(mv, mi, " + k + "))");
					line(1, "ml.append(m4l(mx, mi, mk))");
					break;
				case 4:
					line(1, "mv[" + std::to_string(pick(8)) + "] = " + value);
					break;
				case 5:
					line(1, "mi[" + std::to_string(pick(10)) + "] = " + k);
					line(1, "mp[" + std::to_string(pick(2)) + "] = Vector2(" + k + ", 0.5)");
					break;
				case 6:
					line(1, "mk = " + k);
					break;
				default:
					line(1, "ml.append(m4r(mv, mi))");
					line(1, "ml.append(m4r(ma, mi))");
					break;
			}
		}
		if (element_reads) {
			line(1, "ml.append(\"end\")");
			line(1, "return ml");
		}
		// Functions objects inherit from base scripts, one and two levels
		// down, past a level that replaces some: called at one site over
		// objects of four classes, by names held in values, by constant
		// names, through callv and FuncRefs, with objects whose script is
		// replaced (by one lacking the names among them), a yield, a
		// failure and a name no class has.
		const int inherited_calls = pick(8);
		if (inherited_calls) {
			out.insert(return_at, "\tout.append(ihw())\n");
			out += "\nclass IhA:\n\tvar n = 1\n"
			       "\tfunc if0(k):\n\t\tn += k\n\t\treturn n\n"
			       "\tfunc if1(k):\n\t\treturn k * 2\n"
			       "\tfunc if2(k, j = 3):\n\t\treturn [\"A\", k, j]\n"
			       "\tfunc if3(k):\n\t\tvar r = yield()\n\t\treturn k\n"
			       "\tfunc if4(k):\n\t\treturn n + \"x\"\n"
			       "\nclass IhB extends IhA:\n"
			       "\tfunc if1(k):\n\t\treturn k * 3\n"
			       "\nclass IhC extends IhB:\n"
			       "\tfunc if2(k, j = 4):\n\t\treturn [\"C\", k, j]\n"
			       "\nclass IhD extends IhA:\n\tvar m = 0\n"
			       "\nclass IhE:\n\tvar n = 0\n"
			       "\nfunc ihv(x):\n\tif typeof(x) == TYPE_OBJECT:\n\t\treturn \"obj\"\n\treturn x\n"
			       "\nfunc ihw():\n\tvar il = []\n"
			       "\tvar inn = [\"if0\", \"if1\", \"if2\", \"if3\", \"if4\", \"if9\"]\n"
			       "\tvar io = [IhA.new(), IhB.new(), IhC.new(), IhD.new()]\n"
			       "\tvar ir = funcref(io[2], \"if0\")\n";
		}
		for (int i = 0; i < inherited_calls; i++) {
			static const char *const classes[] = { "IhA", "IhB", "IhC", "IhD", "IhE" };
			static const char *const names[] = { "if0", "if1", "if2", "if3", "if4", "if9" };
			const int statement = pick(8);
			const std::string o = std::to_string(pick(4));
			const std::string k = std::to_string(pick(6));
			const std::string j = std::to_string(pick(8));
			const int form = pick(5);
			switch (statement) {
				case 0:
					line(1, "for iq in range(4):");
					line(2, "il.append(ihv(io[iq].call(inn[" + k + "], " + j + ")))");
					break;
				case 1:
					line(1, "for iq in range(4):");
					line(2, "il.append(ihv(io[(iq + " + o + ") % 4].if1(" + j + ")))");
					line(2, "il.append(ihv(io[iq].if2(iq)))");
					break;
				case 2:
					line(1, "il.append(ihv(io[" + o + "].call(\"" + names[form] + "\", " + j + ")))");
					break;
				case 3:
					line(1, "il.append(ihv(io[" + o + "].callv(inn[" + k + "], " + (form < 2 ? "[" + j + "]" : form < 4 ? "[" + j + ", 1]" : "[]") + ")))");
					break;
				case 4:
					if (form < 2) {
						line(1, "ir = funcref(io[" + o + "], \"" + names[k[0] - '0'] + "\")");
					}
					line(1, "il.append(ihv(ir.call_func(" + j + ")))");
					break;
				case 5:
					line(1, "io[" + o + "].set_script(" + classes[form] + ")");
					break;
				case 6:
					line(1, "inn[" + k + "] = " + (form < 3 ? "\"if\" + str(" + j + " % 6)" : "\"" + std::string(names[form]) + "\""));
					break;
				default:
					line(1, "io[" + o + "] = " + classes[form % 4] + ".new()");
					break;
			}
		}
		if (inherited_calls) {
			line(1, "io = null");
			line(1, "ir = null");
			line(1, "il.append(\"end\")");
			line(1, "return il");
		}
		// Records kept as dictionaries with text keys (and one script
		// object among them): their texts read by name into locals that
		// hold the same text, another text or another kind; their fields
		// used as keys of other lookups, as lists read from and as indices;
		// totals kept by a field with has() and +=; keys made at run time
		// looked up in a small and a large map; records replaced, fields
		// changed to other kinds or left out, so that reads fail mid round.
		const int rec_fields = pick(8);
		if (rec_fields) {
			out.insert(return_at, "\tout.append(rfw())\n");
			out += "\nclass RfBox:\n\tvar kind = \"box\"\n\tvar v = 2\n\tvar items = [3]\n\tvar i = 1\n"
			       "\nfunc rfw():\n\tvar rl = []\n"
			       "\tvar rs = [{\"kind\": \"a\", \"v\": 1, \"items\": [1, 2], \"i\": 0}, {\"kind\": \"b\" + str(1), \"v\": 2, \"items\": [\"x\"], \"i\": 1},"
			       " {\"kind\": \"a\", \"v\": 3, \"items\": [4], \"i\": 2}, RfBox.new()]\n"
			       "\tvar rt = {\"a\": 0}\n\tvar rb = {}\n\tfor ri in range(20):\n\t\trb[\"k\" + str(ri)] = ri\n"
			       "\tvar ra = [5, 6, 7]\n\tvar rc = 0\n";
		}
		for (int i = 0; i < rec_fields; i++) {
			static const char *const kinds[] = { "\"a\"", "\"b1\"", "\"k\" + str(rj)", "rj", "[rj]", "null" };
			const int statement = pick(8);
			const std::string k = std::to_string(pick(4));
			const int j = pick(8);
			const int form = pick(3);
			const std::string kind = kinds[pick(6)];
			line(1, "for rq in range(1):");
			line(2, "var rj = " + std::to_string(j));
			switch (statement) {
				case 0:
					line(2, "for rr in rs:");
					line(3, "var rk = rr.kind");
					line(3, "rl.append(rk)");
					if (form) {
						line(3, "rk = rr[\"kind\"]");
						line(3, "rl.append(rk)");
					}
					break;
				case 1:
					line(2, "rc = rs[" + k + "].kind");
					line(2, "rl.append(rc)");
					break;
				case 2:
					line(2, "for rr in rs:");
					line(3, "var rk = rr.kind");
					line(3, "if rt.has(rk):");
					line(4, "rt[rk] += rr.v");
					line(3, "else:");
					line(4, "rt[rk] = rr.v");
					break;
				case 3:
					line(2, "var rr = rs[" + k + "]");
					if (form == 0) {
						line(2, "rl.append(rt[rr.kind])");
					} else if (form == 1) {
						line(2, "var re = rr.items[0]");
						line(2, "rl.append(re)");
					} else {
						line(2, "rl.append(ra[rr.i])");
					}
					break;
				case 4:
					if (form == 2) {
						line(2, "rs[" + k + "] = {\"kind\": " + kind + ", \"v\": rj}");
					} else {
						line(2, "rs[" + k + "] = {\"kind\": " + kind + ", \"v\": rj, \"items\": [rj], \"i\": rj % 3}");
					}
					break;
				case 5:
					line(2, "for ri in range(rj + 1):");
					line(3, "var rk = \"k\" + str(ri * " + std::to_string(form + 1) + ")");
					line(3, "if rb.has(rk):");
					line(4, "rb[rk] += 1");
					line(4, "rl.append(rb[rk])");
					line(3, "if rt.has(rk):");
					line(4, "rl.append(rt[rk])");
					break;
				case 6:
					line(2, "rs[" + k + "].kind = " + kind);
					break;
				default:
					line(2, "var rv = rs[" + k + "].items");
					line(2, "rv.append(rj)");
					line(2, "rl.append(rs[" + k + "].items.size())");
					break;
			}
		}
		if (rec_fields) {
			line(1, "rs = null");
			line(1, "rl.append(rt.size())");
			line(1, "rl.append(\"end\")");
			line(1, "return rl");
		}
		// A vector's, a colour's or a 3D vector's float read into a
		// temporary or a local that the step before left holding an element
		// of a list of objects: a call on the element (the temporary keeps
		// it), a read of it into a local, the list's own hold dropped or
		// replaced between; plain objects among them, freed now and then,
		// counted ones that tell when they go, and values of other kinds
		// read as components.
		const int comp_reads = pick(8);
		if (comp_reads) {
			out.insert(return_at, "\tout.append(m6w())\n");
			out += "\nclass M6Noisy:\n\tvar n = 0\n\tvar lg\n\tfunc f():\n\t\treturn n\n"
			       "\tfunc _notification(what):\n\t\tif what == 1 and typeof(lg) == TYPE_ARRAY:\n\t\t\tlg.append([\"gone\", n])\n"
			       "\nfunc m6n(lg, n):\n\tvar o = M6Noisy.new()\n\to.n = n\n\to.lg = lg\n\treturn o\n"
			       "\nfunc m6w():\n\tvar mo = []\n\tvar mf = [FpTexts.new(), FpTexts.new(), FpTexts.new()]\n\tvar mz = [false, false, false]\n"
			       "\tvar mp = [mf[0], m6n(mo, 1), FpNumbers.new(), mf[1], m6n(mo, 2), mf[2]]\n"
			       "\tvar mv = Vector2(1, 0.25)\n\tvar mu = Color(0.5, 1, 0.25, 1)\n";
		}
		for (int i = 0; i < comp_reads; i++) {
			static const char *const vectors[] = { "Vector2(k, 0.5)", "Vector3(0.25, k, 2)", "Color(0.75, 0.5, k, 1)", "7", "\"t\"", "null", "mp[1]", "Vector2()" };
			static const char *const comps[] = { "x", "y", "z", "r", "g", "b" };
			const int statement = pick(8);
			const std::string k = std::to_string(pick(6));
			const int form = pick(8);
			const std::string c = comps[form % 6];
			switch (statement) {
				case 0:
				case 1:
					line(1, "mp[" + k + "].get_type()");
					line(1, std::string(form & 1 ? "mp[" + k + "] = null" : "mo.append(0)"));
					line(1, "if mv." + c + " > 0.5:");
					line(2, "mo.append(mv." + c + ")");
					break;
				case 2: {
					const std::string v = "m6e" + std::to_string(next_name++);
					line(1, "var " + v + " = mp[" + k + "]");
					line(1, "mo.append(mu." + c + " + mv.x)");
					line(1, v + " = " + std::to_string(form));
				} break;
				case 3: {
					std::string value = vectors[form];
					size_t at;
					while ((at = value.find('k')) != std::string::npos) {
						value.replace(at, 1, std::to_string(i));
					}
					line(1, std::string(pick(2) ? "mv = " : "mu = ") + value);
				} break;
				case 4:
					line(1, "mp[" + k + "] = " + (form & 1 ? "m6n(mo, " + std::to_string(10 + i) + ")" : form & 2 ? "mf[" + std::to_string(form % 3) + "]" : "3"));
					break;
				case 5:
					line(1, "if not mz[" + std::to_string(form % 3) + "]:");
					line(2, "mf[" + std::to_string(form % 3) + "].free()");
					line(2, "mz[" + std::to_string(form % 3) + "] = true");
					break;
				case 6:
					line(1, "for m6q in mp:");
					line(2, "if typeof(m6q) == TYPE_OBJECT and m6q extends M6Noisy:");
					line(3, "mo.append(m6q.f())");
					line(2, "mo.append(mv." + c + ")");
					break;
				default:
					line(1, "mo.append([mv." + c + ", mu." + comps[(form + 1) % 6] + "])");
					break;
			}
		}
		if (comp_reads) {
			line(1, "for m6i in range(3):");
			line(2, "if not mz[m6i]:");
			line(3, "mf[m6i].free()");
			line(1, "mp = null");
			line(1, "mo.append(\"end\")");
			line(1, "return mo");
		}
		// Loops over lists started again and again at the same sites: the
		// container's kind changing between starts (lists of numbers,
		// texts, objects that log their release and lists; empty lists; a
		// dictionary, pooled arrays, a text, null), lists read out of a
		// dictionary, nested loops, the list replaced, grown or cleared
		// under its loop, a break after the first element, and the loop's
		// variable left holding an object nothing else holds when the next
		// loop starts.
		const int list_loops = pick(8);
		if (list_loops) {
			out.insert(return_at, "\tout.append(fiw())\n");
			out += "\nclass FiObj:\n\tvar n = 0\n\tvar lg\n"
			       "\tfunc _notification(what):\n\t\tif what == 1 and typeof(lg) == TYPE_ARRAY:\n\t\t\tlg.append([\"gone\", n])\n"
			       "\nfunc fio(lg, n):\n\tvar o = FiObj.new()\n\to.n = n\n\to.lg = lg\n\treturn o\n"
			       "\nfunc fiv(x):\n\tif typeof(x) == TYPE_OBJECT:\n\t\treturn [\"obj\", x.n]\n\treturn x\n"
			       "\nfunc fiw():\n\tvar lg = []\n"
			       "\tvar fl = [[], [1, 2, 3], [\"a\", \"b\"], [fio(lg, 1), fio(lg, 2)], [[4], [5, 6]], {\"k\": 1, \"j\": 2}, IntArray([7, 8]), StringArray([\"s\", \"t\"]), \"uv\", null]\n"
			       "\tvar fd = {\"a\": [9, 10], \"b\": [], \"c\": [fio(lg, 3)]}\n";
		}
		for (int i = 0; i < list_loops; i++) {
			static const char *const values[] = { "[]", "[fio(lg, 20)]", "[\"w\", 11]", "[fl[1]]", "IntArray([12])", "fio(lg, 21)", "{}", "[[], [13]]" };
			static const char *const keys[] = { "\"a\"", "\"b\"", "\"c\"" };
			const int statement = pick(8);
			const std::string k = std::to_string(pick(10));
			const std::string j = std::to_string(pick(10));
			const int form = pick(4);
			const std::string value = values[pick(8)];
			const std::string n = std::to_string(30 + i);
			switch (statement) {
				case 0:
				case 1:
					line(1, "for fx in fl[" + k + "]:");
					line(2, "lg.append(fiv(fx))");
					if (form == 1) {
						line(2, "break");
					} else if (form == 2) {
						line(2, "fl[" + k + "] = " + value);
					} else if (form == 3) {
						line(2, "if typeof(fl[" + k + "]) == TYPE_ARRAY and fl[" + k + "].size() < 6:");
						line(3, "fl[" + k + "].append(fio(lg, " + n + "))");
					}
					break;
				case 2:
					line(1, "for fx in fd[" + std::string(keys[form % 3]) + "]:");
					line(2, "lg.append(fiv(fx))");
					if (form == 3) {
						line(2, "fd[" + std::string(keys[pick(3)]) + "] = " + value);
					}
					break;
				case 3:
					line(1, "for fx in fl[" + k + "]:");
					line(2, "for fy in fl[" + j + "]:");
					line(3, "lg.append([fiv(fx), fiv(fy)])");
					if (form == 1) {
						line(3, "fl[" + j + "] = " + value);
					}
					break;
				case 4:
					line(1, "fl[" + k + "] = " + value);
					break;
				case 5:
					line(1, "for fx in fl:");
					line(2, "lg.append(typeof(fx))");
					break;
				case 6:
					line(1, "if typeof(fl[" + k + "]) == TYPE_ARRAY:");
					line(2, form == 0 ? "fl[" + k + "].clear()" : "fl[" + k + "].push_back(fio(lg, " + n + "))");
					break;
				default:
					line(1, "fd[" + std::string(keys[form % 3]) + "] = fl[" + k + "]");
					break;
			}
		}
		if (list_loops) {
			line(1, "fl = null");
			line(1, "fd = null");
			line(1, "lg.append(\"end\")");
			line(1, "return lg");
		}
		// Conditions of `if`, `elif` and `while` made of `and` and `or` over
		// comparisons, nested, with operands of changing kinds (ints, reals,
		// -0.0, NaN, the int range's ends, texts, null, bools, vectors)
		// against each other and against int and real constants, whole and
		// not, in and past the int range; operands read through a call that
		// logs them, so the order and the short cuts of the evaluation show.
		const int cond_branches = pick(8);
		if (cond_branches) {
			out.insert(return_at, "\tout.append(cbw())\n");
			out += "\nfunc cbf(lg, v):\n\tlg.append(v)\n\treturn v\n"
			       "\nfunc cbw():\n\tvar lg = []\n\tvar cz = 0.0\n"
			       "\tvar cv = [0, 1, -1, 2, 0.5, -cz, 2.0, 1e10, -2147483648, 2147483647, 3, -2.0, cz / cz, true, null, \"s\", Vector2(1, 2), 1.5]\n";
		}
		for (int i = 0; i < cond_branches; i++) {
			static const char *const constants[] = { "1.0", "-1.0", "0.0", "-0.0", "2.0", "2147483647.0", "-2147483648.0", "2147483648.0", "0.5", "1e10", "1", "-2", "3", "2", "-1.5", "100.0" };
			static const char *const ops[] = { "<", "<=", ">", ">=", "==", "!=" };
			// Kinds other than numbers are picked rarely: a comparison
			// they fail ends the function.
			auto value = [&]() {
				const int k = pick(32);
				return "cv[" + std::to_string(k < 13 ? k : k < 30 ? (k - 13) % 13 : 13 + (k - 30) * 2 + pick(3) % 2) + "]";
			};
			auto comparison = [&]() {
				const int form = pick(4);
				const std::string a = form == 0 ? "cbf(lg, " + value() + ")" : value();
				const std::string op = ops[pick(6)];
				const std::string b = form == 1 ? value() : constants[pick(16)];
				return a + " " + op + " " + b;
			};
			const int statement = pick(8);
			const std::string n = std::to_string(40 + i);
			const std::string c1 = comparison();
			const std::string c2 = comparison();
			const std::string c3 = comparison();
			switch (statement) {
				case 0:
					line(1, "if " + c1 + " and " + c2 + ":");
					line(2, "lg.append(" + n + ")");
					line(1, "else:");
					line(2, "lg.append(-" + n + ")");
					break;
				case 1:
					line(1, "if " + c1 + " or " + c2 + ":");
					line(2, "lg.append(" + n + ")");
					break;
				case 2:
					line(1, "if (" + c1 + " and " + c2 + ") or " + c3 + ":");
					line(2, "lg.append(" + n + ")");
					break;
				case 3:
					line(1, "if " + c1 + " or " + c2 + " and not " + c3 + ":");
					line(2, "lg.append(" + n + ")");
					break;
				case 4: {
					const std::string v = "cbi" + n;
					line(1, "var " + v + " = 0");
					line(1, "while " + v + " < 3 and (" + c1 + " or " + v + " < 1):");
					line(2, v + " += 1");
					line(1, "lg.append(" + v + ")");
				} break;
				case 5:
					line(1, "if " + c1 + ":");
					line(2, "lg.append(" + n + ")");
					line(1, "elif " + c2 + " or " + c3 + " and " + c1 + ":");
					line(2, "lg.append(-" + n + ")");
					line(1, "else:");
					line(2, "lg.append(0)");
					break;
				case 6:
					line(1, "lg.append([" + c1 + ", " + c2 + " and " + c3 + "])");
					break;
				default:
					line(1, "cv[" + std::to_string(pick(13)) + "] = " + value() + (pick(2) ? " + 1" : " * 0.5"));
					break;
			}
		}
		if (cond_branches) {
			line(1, "lg.append(\"end\")");
			line(1, "return lg");
		}
		// floor, ceil, sqrt, abs, min, max and clamp at sites whose
		// arguments are ints, reals and both in turn (and texts, null,
		// bools and vectors, which fail), at the ends of the ints and past
		// single precision, read from locals, members, list elements and
		// constants, their results written over locals that held texts,
		// lists and objects, fed back as arguments, and stored into a
		// member and a list.
		const int numbers = pick(8);
		if (numbers) {
			out.insert(return_at, "\tout.append(ncw())\n");
			out += "\nclass NcM:\n\tvar i = -7\n\tvar r = 2.5\n"
			       "\nfunc ncw():\n\tvar nl = []\n"
			       "\tvar nv = [3, -4, 2147483647, -2147483648, 0, 16777217, 2.5, -0.0, 1e300, 0.1, \"5\", null, true, Vector2(1, 2)]\n"
			       "\tvar nm = NcM.new()\n\tvar na = 5\n\tvar nb = -1.5\n\tvar nt = \"t\"\n\tvar no = NcM.new()\n\tvar nq = [1]\n";
		}
		for (int i = 0; i < numbers; i++) {
			static const char *const one[] = { "floor", "ceil", "sqrt", "abs" };
			static const char *const two[] = { "min", "max" };
			static const char *const operands[] = { "na", "nb", "nm.i", "nm.r", "9", "-0.5", "(na - 6)", "nv[" };
			static const char *const targets[] = { "na", "nb", "nt", "no", "nq" };
			const int statement = pick(8);
			const std::string f = one[pick(4)];
			const std::string g = two[pick(2)];
			const int first = pick(8);
			const int second = pick(8);
			const int third = pick(8);
			const std::string k = std::to_string(pick(14));
			const std::string target = targets[pick(5)];
			const std::string a = first == 7 ? std::string(operands[7]) + k + "]" : std::string(operands[first]);
			const std::string b = second == 7 ? std::string(operands[7]) + std::to_string((std::stoi(k) + 1) % 14) + "]" : std::string(operands[second]);
			const std::string c = third == 7 ? std::string(operands[7]) + std::to_string((std::stoi(k) + 2) % 14) + "]" : std::string(operands[third]);
			switch (statement) {
				case 0:
					line(1, "nl.append(clamp(" + a + ", " + b + ", " + c + "))");
					break;
				case 1:
					line(1, target + " = clamp(" + a + ", " + b + ", " + c + ")");
					line(1, "nl.append([typeof(" + target + "), " + target + "])");
					break;
				case 2:
					line(1, target + " = " + g + "(" + a + ", " + b + ")");
					line(1, "nl.append([typeof(" + target + "), " + target + "])");
					break;
				case 3:
					line(1, target + " = " + f + "(" + a + ")");
					line(1, "nl.append([typeof(" + target + "), " + target + "])");
					break;
				case 4:
					line(1, "for ni in range(-2, 3):");
					line(2, "na = clamp(na + ni * 3, " + g + "(-4, " + b + "), 6)");
					line(2, "nl.append([na, " + f + "(ni), " + g + "(ni, na)])");
					break;
				case 5:
					line(1, "nv[" + k + "] = " + f + "(" + g + "(" + a + ", " + b + "))");
					line(1, "nl.append(nv[" + k + "])");
					break;
				case 6:
					line(1, "nm.i = clamp(" + f + "(" + a + "), nm.i, " + c + ")");
					line(1, "nl.append([nm.i, str(no)])");
					break;
				default:
					line(1, (pick(2) ? "na = nv[" : "nb = nv[") + k + "]");
					break;
			}
		}
		if (numbers) {
			line(1, "nl.append([na, nb, nm.i, nm.r, nt, str(nq)])");
			line(1, "return nl");
		}
		// Compound updates at computed indices (`a[y * w + x] += v`) of
		// int, real and vector arrays, a list, a dictionary and a member's
		// list, with every operator and values of every kind; indexes of
		// locals whose kinds change (out of range, negative, real, texts,
		// null, a division by zero) and ones that hold a call, which runs
		// for the read and again for the write; the containers swapped for
		// others and copied, sharing their blocks, between the updates.
		const int index_updates = pick(8);
		if (index_updates) {
			out.insert(return_at, "\tout.append(cuw())\n");
			out += "\nvar cum = [0, 1, 2, 3]\n"
			       "\nfunc cuf(lg, k):\n\tlg.append([\"cuf\", k])\n\treturn k\n"
			       "\nfunc cuw():\n\tvar lg = []\n\tvar w = 3\n\tvar a = 1\n\tvar b = 2\n\tcum = [0, 1, 2, 3]\n"
			       "\tvar ca = IntArray([5, 6, 7, 8, 9, 10])\n\tvar cr = FloatArray([0.5, 1.5, 2.5, 3.5])\n"
			       "\tvar cv = Vector2Array([Vector2(1, 2), Vector2(3, 4), Vector2(-1, 0.5)])\n"
			       "\tvar cl = [1, 2.5, \"t\", Vector2(1, 1), null, [3]]\n\tvar cd = {0: 1, 1: 2.5, 2: \"u\", 3: Vector2(2, 2), \"k1\": 4}\n";
		}
		for (int i = 0; i < index_updates; i++) {
			static const char *const containers[] = { "ca", "cr", "cv", "cl", "cd", "cum" };
			static const char *const indexes[] = { "a + b", "a * w - b", "(a + b) % w", "w - a - b", "-a + w", "a << 1", "b >> 1", "a ^ b",
				"~a + w", "a * 0.5", "a / b", "a % w", "b - a * 2", "a + cuf(lg, b)", "\"k\" + a", "a + 1.5" };
			static const char *const operators[] = { "+=", "-=", "*=", "/=", "%=", "|=", "&=", "^=", "<<=", ">>=" };
			static const char *const values[] = { "1", "2.5", "Vector2(1, 2)", "\"s\"", "null", "-3", "a", "b * 2", "0", "[1]" };
			static const char *const locals[] = { "0", "1", "2", "-1", "5", "1.5", "\"1\"", "null" };
			static const char *const swaps[] = { "IntArray([1, 2, 3])", "[4, 5.5, 6]", "{1: 1, 2: 2}", "Vector2Array([Vector2(0.5, 0.5)])", "FloatArray([1, 2, 3])", "\"abc\"", "null", "cl" };
			const int statement = pick(8);
			const std::string container = containers[pick(6)];
			const std::string index = indexes[pick(16)];
			const std::string op = operators[pick(10)];
			const std::string value = values[pick(10)];
			switch (statement) {
				case 0:
				case 1:
				case 2:
				case 3:
					line(1, container + "[" + index + "] " + op + " " + value);
					break;
				case 4: {
					const std::string local = pick(2) ? "a" : "b";
					const std::string was = locals[pick(8)];
					line(1, local + " = " + was);
				} break;
				case 5:
					line(1, container + " = " + swaps[pick(8)]);
					break;
				case 6: {
					const std::string copy = "cb" + std::to_string(i);
					line(1, "var " + copy + " = " + container);
					line(1, container + "[" + index + "] " + op + " " + value);
					line(1, "lg.append(" + copy + ")");
				} break;
				default:
					line(1, "lg.append([" + container + ", a, b])");
					break;
			}
		}
		if (index_updates) {
			line(1, "lg.append([ca, cr, cv, cl, cd, cum, a, b])");
			line(1, "return lg");
		}
		// Totals kept under keys locals hold and counted by locals
		// (`t[c] += v`, `-= v`): int, real, text and list totals, text keys
		// made at run time, counts that change kind, the int edge, a key
		// missing now and then; fields written under literal keys of a
		// record an alias shares and a copy does not, and of one big enough
		// for a finder; fields read into locals over slots holding texts,
		// numbers and lists; the record and its fields replaced between.
		const int n2_totals = pick(8);
		if (n2_totals) {
			out.insert(return_at, "\tout.append(n2w())\n");
			out += "\nfunc n2w():\n\tvar no = []\n"
			       "\tvar nt = {\"a\": 1, 7: 2, \"r\": 0.5, \"s\": \"x\", \"l\": [1], \"e\": 2147483647, \"k3\": 4}\n"
			       "\tvar nr = {\"n\": 1, \"name\": \"x\", \"tags\": [1]}\n\tvar na = nr\n\tvar nc = nr.duplicate()\n"
			       "\tvar nb = {}\n\tfor n2i in range(20):\n\t\tnb[\"k\" + str(n2i)] = n2i\n"
			       "\tvar nk = \"a\"\n\tvar nv = 1\n\tvar nf = \"t\"\n";
		}
		for (int i = 0; i < n2_totals; i++) {
			static const char *const keys[] = { "\"a\"", "7", "\"r\"", "\"e\"", "\"k\" + str(3)", "\"l\"", "\"s\"", "\"a\"" };
			static const char *const counts[] = { "3", "-2", "2147483647", "1", "0.5", "[2]", "\"y\"", "nt[\"a\"]" };
			static const char *const fields[] = { "n", "name", "tags", "new" };
			static const char *const values[] = { "5", "\"five\"", "[3]", "2.5", "nc", "null", "nt[\"a\"]", "\"f\" + str(1)" };
			const int statement = pick(8);
			const int a = pick(8);
			const int b = pick(8);
			const std::string f = fields[pick(4)];
			switch (statement) {
				case 0:
				case 1:
				case 2:
					line(1, std::string("nk = ") + keys[a]);
					line(1, std::string("nv = ") + counts[b]);
					line(1, statement == 2 ? "nt[nk] -= nv" : "nt[nk] += nv");
					line(1, "no.append(nt[nk])");
					break;
				case 3:
					line(1, "nr[\"" + f + "\"] = " + values[a]);
					line(1, "no.append([na, nc])");
					break;
				case 4:
					line(1, std::string("nb[\"k7\"] = ") + values[a]);
					line(1, "nb[\"k" + std::to_string(b + 10) + "\"] = nb[\"k" + std::to_string(b) + "\"]");
					line(1, "no.append([nb[\"k7\"], nb.size()])");
					break;
				case 5:
					line(1, "if nr.has(\"" + f + "\"):");
					line(2, std::string(b & 1 ? "nf = nr." : "nf = nr[\"") + f + (b & 1 ? "" : "\"]"));
					line(2, "no.append([nf, typeof(nf)])");
					break;
				case 6:
					if (a & 1) {
						line(1, "nr = nc.duplicate()");
					} else {
						line(1, std::string("nt[\"a\"] = ") + values[b]);
					}
					break;
				default:
					if (a == 7 && b == 7) {
						line(1, "nt[\"gone\"] += nv");
					}
					line(1, "for n2q in nt:");
					line(2, "no.append([n2q, nt[n2q]])");
					break;
			}
		}
		if (n2_totals) {
			line(1, "no.append([nt, nr, na, nc])");
			line(1, "return no");
		}
		// Links walked through their `next` member into locals, then walked
		// again by a local that takes the slot between the first walk's
		// local and its temporary (so the temporary may hold a link's last
		// count): links that log their release, the head dropped or kept
		// by another local mid-walk, a link's next replaced by a value of
		// another kind, cut, or a new chain, and walks broken off.
		const int n1_walks = pick(8);
		if (n1_walks) {
			out.insert(return_at, "\tout.append(n1w())\n");
			out += "\nclass N1Link:\n\tvar n = 0\n\tvar v = 0.5\n\tvar next = null\n\tvar lg\n"
			       "\tfunc _notification(what):\n\t\tif what == 1 and typeof(lg) == TYPE_ARRAY:\n\t\t\tlg.append([\"gone\", n])\n"
			       "\nvar n1all = []\n"
			       "\nfunc n1k(lg, n, k):\n\tvar h = null\n\tfor i in range(k):\n\t\tvar z = N1Link.new()\n\t\tn1all.append(weakref(z))\n\t\tz.n = n + k - 1 - i\n\t\tz.lg = lg\n\t\tz.next = h\n\t\th = z\n\treturn h\n"
			       "\nfunc n1w():\n\tvar lg = []\n\tvar nh = n1k(lg, 0, 4)\n\tvar nk = null\n";
		}
		for (int i = 0; i < n1_walks; i++) {
			static const char *const values[] = { "null", "7", "\"t\"", "[1]", "n1k(lg, 50, 2)", "nh", "FpNumbers.new()", "2.5" };
			const int statement = pick(8);
			const int form = pick(4);
			const std::string value = values[pick(8)];
			const std::string at = std::to_string(pick(4));
			const std::string id = std::to_string(next_name++);
			const std::string a = "n1a" + id;
			const std::string b = "n1b" + id;
			const std::string d = "n1d" + id;
			const std::string c = "n1c" + id;
			const std::string s = "n1s" + id;
			switch (statement) {
				case 0:
				case 1:
				case 2:
					line(1, "var " + a + " = nh");
					line(1, "var " + b + " = null");
					line(1, "var " + s + " = 0");
					line(1, "if typeof(" + a + ") == TYPE_OBJECT:");
					line(2, b + " = " + a + ".next");
					line(1, "while typeof(" + b + ") == TYPE_OBJECT:");
					line(2, "var " + d + " = " + b + ".n");
					line(2, "lg.append(" + d + " + " + a + ".v)");
					line(2, a + " = " + b);
					line(2, b + " = " + b + ".next");
					if (form == 1) {
						line(2, "nh = null");
					} else if (form == 2) {
						line(2, "if " + d + " >= " + at + ":");
						line(3, "break");
					} else if (form == 3) {
						line(2, "nk = " + a);
					}
					// A link given the head as its next makes a ring: each
					// walk stops after so many steps.
					line(2, s + " += 1");
					line(2, "if " + s + " > 40:");
					line(3, "break");
					line(1, "var " + c + " = " + (statement == 2 ? "nk" : "nh"));
					line(1, s + " = 0");
					line(1, "while typeof(" + c + ") == TYPE_OBJECT:");
					line(2, c + ".v += 0.25");
					line(2, c + " = " + c + ".next");
					line(2, s + " += 1");
					line(2, "if " + s + " > 40:");
					line(3, "break");
					line(1, "lg.append([typeof(" + a + "), typeof(" + b + ")])");
					break;
				case 3:
					// A link some way down given another kind of next.
					line(1, "var " + a + " = nh");
					line(1, "for " + d + " in range(" + at + "):");
					line(2, "if typeof(" + a + ") == TYPE_OBJECT:");
					line(3, a + " = " + a + ".next");
					line(1, "if typeof(" + a + ") == TYPE_OBJECT:");
					line(2, a + ".next = " + value);
					break;
				case 4:
					line(1, "nh = " + (form & 1 ? "n1k(lg, " + std::to_string(10 + 10 * i) + ", " + std::to_string(2 + form) + ")" : value));
					break;
				case 5:
					// A local dropped while the temporary of its read may
					// still hold the link.
					line(1, "var " + a + " = nh");
					line(1, "var " + b + " = null");
					line(1, "if typeof(" + a + ") == TYPE_OBJECT:");
					line(2, a + " = " + a + ".next");
					line(1, b + " = nh");
					line(1, "if typeof(nh) == TYPE_OBJECT:");
					line(2, "nh.next = " + value);
					line(1, a + " = " + std::to_string(form));
					line(1, "lg.append(\"dropped\")");
					line(1, "lg.append(typeof(" + b + "))");
					break;
				case 6:
					line(1, std::string("nk = ") + (form == 0 ? "null" : "nh"));
					break;
				default:
					line(1, "if typeof(nh) == TYPE_OBJECT:");
					line(2, "lg.append([nh.n, typeof(nh.next)])");
					break;
			}
		}
		if (n1_walks) {
			line(1, "nh = null");
			line(1, "nk = null");
			// A ring of links (a link given the head as its next) holds
			// itself: its links are cut apart, as any that still exist.
			line(1, "for n1r in n1all:");
			line(2, "var n1z = n1r.get_ref()");
			line(2, "if typeof(n1z) == TYPE_OBJECT:");
			line(3, "n1z.next = null");
			line(1, "n1all.clear()");
			line(1, "lg.append(\"end\")");
			line(1, "return lg");
		}
		// Fields of dictionaries held in a list read where they lie
		// (`rs[i]["n"]`, `rs[i].t`) at sites whose element changes kind
		// (records, numbers, texts, lists, null, a record shared by two
		// slots), read over the last round's text, into locals and as
		// values; missing fields and indices out of range, some in a
		// called function whose error ends only the callee; records
		// replaced and written between the reads; loops over lists read by
		// built texts, started with a text left in their counter's slot.
		const int field_reads = pick(8);
		if (field_reads) {
			out.insert(return_at, "\tout.append(nrw())\n");
			out += "\nfunc nrf(rs, i):\n\treturn rs[i][\"n\"]\n"
			       "\nfunc nrw():\n\tvar lg = []\n"
			       "\tvar rs = [{\"n\": 1, \"t\": \"ab\", \"w\": 0.5}, {\"n\": 2, \"t\": \"c\" + str(3), \"l\": [3]}, 7, \"tx\", {\"t\": 4}, [5, 6], null, {\"n\": \"q\", \"t\": [\"u\"]}]\n"
			       "\tvar nt = \"\"\n"
			       "\tvar nrk = [\"a\" + str(1), \"b\" + str(1), \"c\" + str(1), \"d\" + str(1)]\n"
			       "\tvar nd = {\"a1\": [1, \"x\" + str(2)], \"b1\": [], \"c1\": [[2], {\"n\": 3}], \"d1\": \"uv\"}\n";
		}
		for (int i = 0; i < field_reads; i++) {
			static const char *const values[] = { "{\"n\": 8, \"t\": \"x\"}", "9", "\"s\"", "{\"t\": [1]}", "{}", "rs[1]", "{\"n\": null, \"t\": null, \"w\": 2}", "[{\"n\": 3}]" };
			static const char *const fields[] = { "n", "t", "w", "l" };
			const int statement = pick(9);
			const int k = pick(10);
			const std::string field = fields[pick(4)];
			const std::string value = values[pick(8)];
			const bool bracket = pick(2);
			const std::string at = std::to_string(k);
			const std::string read = bracket ? "rs[@][\"" + field + "\"]" : "rs[@]." + field;
			std::string direct = read;
			direct.replace(direct.find('@'), 1, at);
			std::string looped = read;
			looped.replace(looped.find('@'), 1, "nri");
			switch (statement) {
				case 0:
					line(1, "for nri in range(" + std::to_string(1 + k % 8) + "):");
					line(2, "if typeof(rs[nri]) == TYPE_DICTIONARY and rs[nri].has(\"" + field + "\"):");
					line(3, "lg.append(" + looped + ")");
					break;
				case 1:
					line(1, "for nri in range(" + std::to_string(1 + k % 8) + "):");
					line(2, "if typeof(rs[nri]) == TYPE_DICTIONARY and rs[nri].has(\"" + field + "\"):");
					line(3, "nt = " + looped);
					line(3, "lg.append(nt)");
					break;
				case 2:
					line(1, "lg.append(" + direct + ")");
					break;
				case 3:
					line(1, "lg.append(nrf(rs, " + at + "))");
					break;
				case 4:
					line(1, "rs[" + std::to_string(k % 8) + "] = " + value);
					break;
				case 5:
					line(1, "if typeof(rs[" + std::to_string(k % 8) + "]) == TYPE_DICTIONARY:");
					line(2, "rs[" + std::to_string(k % 8) + "][\"" + field + "\"] = " + value);
					if (value == "rs[1]") {
						// The record may now hold itself: read through, it
						// is cut apart at once, as an error in a later read
						// would end the function before any cut at its end.
						line(2, "lg.append(typeof(rs[" + std::to_string(k % 8) + "][\"" + field + "\"]))");
						line(2, "rs[" + std::to_string(k % 8) + "][\"" + field + "\"] = 0");
					}
					break;
				case 6:
					line(1, "nt = " + direct);
					line(1, "lg.append([nt, typeof(nt)])");
					break;
				case 7: {
					// A list read by a built text, locals declared before
					// its loop (whose counter may take the slot the key's
					// text was left in); a text, a list or nothing to loop
					// over, or a record written under the loop.
					const std::string n = std::to_string(i);
					line(1, "for nri in range(3):");
					line(2, "var nrp" + n + " = nd[nrk[(nri + " + at + ") % " + (bracket ? "4" : "3") + "]]");
					line(2, "var nrj" + n + " = 0");
					line(2, "for nrx in nrp" + n + ":");
					line(3, "lg.append([nrx, nrj" + n + "])");
					line(3, "nrj" + n + " += 1");
					if (k % 3 == 0) {
						line(3, "nd[\"a1\"] = " + value);
					}
				} break;
				default:
					line(1, "for nri in range(3):");
					line(2, "lg.append(nrf(rs, (nri + " + at + ") % 8))");
					break;
			}
		}
		if (field_reads) {
			line(1, "rs = null");
			line(1, "lg.append(nt)");
			line(1, "return lg");
		}
		// Calls by name on self (`call(n, ...)`, `self.call(n, ...)`,
		// `callv(n, args)`, constant names and names held in values) at
		// sites whose name changes text and kind from call to call: a
		// default argument, an inherited and an overriding function, a
		// native method, a yield in the called function, an error inside
		// it, names self lacks, `free`, arguments of the wrong count or
		// kind, a self not yet counted (in `_init`), and self's script
		// replaced or dropped by the function before it calls.
		const int self_names = pick(8);
		if (self_names) {
			out.insert(return_at, "\tout.append(psn())\n");
			out += "\nclass Psn:\n\tvar t = 0\n\tvar lg = []\n"
			       "\tfunc _init():\n\t\tcall(\"pa\", 1)\n"
			       "\tfunc pa(v, w = 2):\n\t\tt += v * w\n\t\treturn t\n"
			       "\tfunc pb(v):\n\t\tlg.append(v)\n\t\treturn [v, t]\n"
			       "\tfunc pg(v):\n\t\tvar r = yield()\n\t\tt += 1\n\t\treturn [r, v]\n"
			       "\tfunc pe(v):\n\t\treturn v * {}\n"
			       "\tfunc by(n, v):\n\t\treturn call(n, v)\n"
			       "\tfunc by_self(n, v):\n\t\treturn self.call(n, v)\n"
			       "\tfunc by_v(n, a):\n\t\treturn callv(n, a)\n"
			       "\tfunc by_two(n, v):\n\t\treturn call(n, v, 3)\n"
			       "\tfunc by_const(v):\n\t\treturn [call(\"pa\", v), callv(\"pb\", [v]), call(\"get_\" + \"type\")]\n"
			       "\tfunc by_after(x, n, v):\n\t\tx.detach(self, v)\n\t\treturn call(n, v)\n"
			       "\nclass Psn2 extends Psn:\n\tfunc pb(v):\n\t\treturn v * 7\n\tfunc pc(v):\n\t\treturn pa(v, 1) - 1\n"
			       "\nfunc psn():\n\tvar lg = []\n\tvar po = Psn.new()\n"
			       "\tvar pn = [\"pa\", \"pb\", \"pg\", \"pe\", \"pc\", \"\", 3, \"free\", \"get_type\", \"p\" + \"a\"]\n";
		}
		for (int i = 0; i < self_names; i++) {
			static const char *const args[] = { "1", "-4", "\"s\"", "[]", "null", "2.5", "po", "{}" };
			static const char *const lists[] = { "[]", "[1]", "[2, 3]", "[1, 2, 3]", "5", "[po]", "[\"s\"]", "null" };
			const int statement = pick(8);
			const int k = pick(10);
			const std::string arg = args[pick(8)];
			const std::string name = "pn[" + std::to_string(k) + "]";
			switch (statement) {
				case 0:
					line(1, "lg.append(po.by(" + name + ", " + arg + "))");
					break;
				case 1:
					line(1, "lg.append(po.by_self(" + name + ", " + arg + "))");
					break;
				case 2:
					line(1, "lg.append(po.by_v(" + name + ", " + lists[k % 8] + "))");
					break;
				case 3:
					line(1, "lg.append(po.by_two(" + name + ", " + arg + "))");
					break;
				case 4:
					line(1, "po = " + std::string(k % 2 ? "Psn2" : "Psn") + ".new()");
					line(1, "lg.append(po.by_const(" + arg + "))");
					break;
				case 5:
					line(1, "pn[" + std::to_string(k) + "] = " + (k % 3 ? "\"p\" + \"abcg\"[" + std::to_string(k % 4) + "]" : arg));
					break;
				case 6:
					line(1, "var pst" + std::to_string(i) + " = po.by(\"pg\", " + arg + ")");
					line(1, "if typeof(pst" + std::to_string(i) + ") == TYPE_OBJECT:");
					line(2, "lg.append(pst" + std::to_string(i) + ".resume(" + std::to_string(k) + "))");
					break;
				default:
					line(1, "lg.append(po.by_after(self, " + name + ", " + std::to_string(k) + "))");
					line(1, "lg.append([typeof(po), po.get_script() == null])");
					line(1, "po = Psn.new()");
					break;
			}
		}
		if (self_names) {
			line(1, "lg.append([po.t, po.lg])");
			line(1, "return lg");
		}
		// A walk's step to the next link (`s = o` then `o = o.next` or
		// `o = s.next`) over links that log their release: s first holding
		// a link, a text, a number, a list or nothing; a local between o
		// and the temporaries holding a link or not; texts built in the
		// body; the head dropped mid-walk, so that s may hold the last
		// count of the link it leaves, whose release cuts the walk at the
		// next link; links given next values of other kinds, new chains,
		// and two links holding each other, walked, then parted.
		const int walk_steps = pick(8);
		if (walk_steps) {
			out.insert(return_at, "\tout.append(wkw())\n");
			out += "\nclass WkLink:\n\tvar n = 0\n\tvar next = null\n\tvar lg\n\tvar cut = false\n"
			       "\tfunc _notification(what):\n\t\tif what == 1 and typeof(lg) == TYPE_ARRAY:\n\t\t\tlg.append([\"gone\", n])\n"
			       "\t\t\tif cut and typeof(next) == TYPE_OBJECT:\n\t\t\t\tnext.next = null\n"
			       "\nfunc wkk(lg, n, k, cut):\n\tvar h = null\n\tfor i in range(k):\n\t\tvar z = WkLink.new()\n\t\tz.n = n + k - 1 - i\n"
			       "\t\tz.lg = lg\n\t\tz.cut = cut\n\t\tz.next = h\n\t\th = z\n\treturn h\n"
			       "\nfunc wkw():\n\tvar lg = []\n\tvar wh = wkk(lg, 0, 5, false)\n";
		}
		for (int i = 0; i < walk_steps; i++) {
			static const char *const starts[] = { "wh", "\"tx\"", "3", "[1]", "null", "wkk(lg, 20, 2, false)" };
			static const char *const betweens[] = { "null", "wh", "\"q\" + str(1)", "1.5" };
			static const char *const values[] = { "null", "7", "\"t\"", "[1]", "wkk(lg, 50, 2, true)", "Vector2(1, 2)", "2.5", "FpNumbers.new()" };
			const int statement = pick(6);
			const int form = pick(4);
			const std::string start = starts[pick(6)];
			const std::string between = betweens[pick(4)];
			const std::string value = values[pick(8)];
			const std::string id = std::to_string(next_name++);
			const std::string sv = "wks" + id;
			const std::string ov = "wko" + id;
			const std::string qv = "wkq" + id;
			const std::string cv = "wkc" + id;
			switch (statement) {
				case 0:
				case 1:
				case 2: {
					const std::string head = form == 3 ? "wkk(lg, " + std::to_string(30 + 10 * i) + ", 4, true)" : "wh";
					line(1, "var " + sv + " = " + start);
					line(1, "var " + ov + " = " + head);
					line(1, "var " + qv + " = " + between);
					line(1, "var " + cv + " = 0");
					line(1, "while typeof(" + ov + ") == TYPE_OBJECT and " + cv + " < 6:");
					line(2, cv + " += 1");
					if (form == 1) {
						line(2, "lg.append(\"at \" + str(" + ov + ".n))");
					} else {
						line(2, "lg.append(" + ov + ".n)");
					}
					line(2, sv + " = " + ov);
					line(2, ov + " = " + (statement == 1 ? sv : ov) + ".next");
					if (form == 2 || form == 3) {
						line(2, "wh = null");
					}
					line(1, "lg.append([typeof(" + sv + "), typeof(" + ov + "), typeof(" + qv + ")])");
				} break;
				case 3:
					line(1, "if typeof(wh) == TYPE_OBJECT and typeof(wh.next) == TYPE_OBJECT:");
					line(2, "wh.next.next = " + value);
					break;
				case 4:
					line(1, "wh = " + (form & 1 ? "wkk(lg, " + std::to_string(60 + 10 * i) + ", " + std::to_string(2 + form) + ", " + (form & 2 ? "true" : "false") + ")" : value));
					break;
				default:
					// Two links holding each other, walked round, then parted.
					line(1, "var " + qv + " = wkk(lg, " + std::to_string(80 + 10 * i) + ", 2, false)");
					line(1, qv + ".next.next = " + qv);
					line(1, "var " + sv + " = " + (form & 1 ? qv : start));
					line(1, "var " + ov + " = " + qv + (form & 2 ? ".next" : ""));
					line(1, "for " + cv + " in range(" + std::to_string(1 + form) + "):");
					line(2, sv + " = " + ov);
					line(2, ov + " = " + ov + ".next");
					line(1, "lg.append([" + sv + ".n, " + ov + ".n])");
					line(1, qv + ".next.next = null");
					break;
			}
		}
		if (walk_steps) {
			line(1, "wh = null");
			line(1, "lg.append(\"end\")");
			line(1, "return lg");
		}
		// Records found by name in a dictionary (`var a = sp[g]`) and
		// their fields read into locals and operands, the names read out
		// of other records first, so that the reads' temporaries reuse the
		// slots of locals declared after them that hold records, texts or
		// numbers; the records, their fields and the names replaced,
		// erased and given other kinds between the rounds.
		const int shop_reads = pick(8);
		if (shop_reads) {
			out.insert(return_at, "\tout.append(spw())\n");
			out += "\nfunc spw():\n\tvar lg = []\n"
			       "\tvar sp = {\"salt\": {\"name\": \"salt\", \"p\": 3}, \"iron\": {\"name\": \"i\" + str(1), \"p\": 2.5}, \"silk\": 7, \"wax\": \"w\", \"gem\": {\"p\": \"x\"}}\n"
			       "\tvar spn = [\"salt\", \"iron\", \"silk\", \"wax\", \"gem\", \"none\"]\n"
			       "\tvar spc = [{\"g\": \"salt\"}, {\"g\": \"iron\"}, {\"g\": 4}, {\"g\": \"gem\"}]\n";
		}
		for (int i = 0; i < shop_reads; i++) {
			static const char *const values[] = { "{\"name\": \"n\" + str(2), \"p\": 4}", "5", "\"t\"", "{\"p\": [1]}", "{}", "sp[\"salt\"]", "{\"name\": 6, \"p\": null}", "[{\"p\": 3}]" };
			static const char *const fields[] = { "name", "p", "g" };
			const int statement = pick(7);
			const int k = pick(8);
			const std::string field = fields[pick(3)];
			const std::string value = values[pick(8)];
			const std::string n = std::to_string(i);
			const std::string at = std::to_string(k);
			switch (statement) {
				case 0:
				case 1:
					line(1, "for spi in range(3):");
					line(2, "var spk" + n + " = (spi + " + at + ") % 4");
					line(2, "var spr" + n + " = spc[spk" + n + "]");
					line(2, "var spg" + n + " = spr" + n + ".g");
					line(2, "if typeof(spg" + n + ") == TYPE_STRING and sp.has(spg" + n + "):");
					line(3, "var spa" + n + " = sp[spg" + n + "]");
					line(3, "var spb" + n + " = sp[spn[(spi + " + at + ") % 5]]");
					line(3, "lg.append([spg" + n + ", typeof(spa" + n + "), typeof(spb" + n + ")])");
					line(3, "if typeof(spa" + n + ") == TYPE_DICTIONARY and spa" + n + ".has(\"" + field + "\"):");
					line(4, "var spv" + n + " = spa" + n + "." + field);
					line(4, "lg.append([spv" + n + ", spa" + n + "[\"" + field + "\"]])");
					if (statement == 1) {
						line(4, "sp[spg" + n + "] = " + value);
					}
					break;
				case 2:
					line(1, "sp[spn[" + std::to_string(k % 6) + "]] = " + value);
					break;
				case 3:
					// Never sp["salt"] into a record's field: written into
					// that record itself it would hold itself, a cycle
					// that no count frees.
					line(1, "if sp.has(spn[" + std::to_string(k % 5) + "]) and typeof(sp[spn[" + std::to_string(k % 5) + "]]) == TYPE_DICTIONARY:");
					line(2, "sp[spn[" + std::to_string(k % 5) + "]][\"" + field + "\"] = " + (value == "sp[\"salt\"]" ? std::string(values[1]) : value));
					break;
				case 4:
					line(1, "spc[" + std::to_string(k % 4) + "][\"g\"] = " + (k & 4 ? std::string("spn[") + std::to_string(k % 6) + "]" : value));
					break;
				case 5:
					line(1, "if sp.has(spn[" + std::to_string(k % 6) + "]):");
					line(2, "var spt" + n + " = sp[spn[" + std::to_string(k % 6) + "]]");
					line(2, "var spu" + n + " = spt" + n + "." + field);
					line(2, "sp.erase(spn[" + std::to_string(k % 6) + "])");
					line(2, "lg.append([spu" + n + ", typeof(spt" + n + ")])");
					break;
				default:
					line(1, "lg.append(sp[spn[" + std::to_string(k % 6) + "]]." + field + ")");
					break;
			}
		}
		if (shop_reads) {
			line(1, "sp = null");
			line(1, "return lg");
		}
		// Cells of lists of lists written and updated (`sg[y][x] = v`,
		// `sg[y][x] += v`) with numbers, bools, null, texts, lists and
		// objects that log their release, over cells of those kinds: rows
		// shared by two rows of the grid and by a second grid, rows replaced
		// by other kinds, by a list that is not shared (`keys()` makes one)
		// or by a call that runs while the value is worked out; indices out
		// of range, negative, reals and texts; a loop over the cells; a
		// queue walked by a head index, its numbers, texts, lists and
		// objects read into locals that held any of those.
		const int sb_cells = pick(8);
		if (sb_cells) {
			out.insert(return_at, "\tout.append(sbw())\n");
			out += "\nclass SbCell:\n\tvar n = 0\n\tvar lg\n"
			       "\tfunc _notification(what):\n\t\tif what == 1 and typeof(lg) == TYPE_ARRAY:\n\t\t\tlg.append([\"gone\", n])\n"
			       "\nfunc sbc(lg, n):\n\tvar c = SbCell.new()\n\tc.n = n\n\tc.lg = lg\n\treturn c\n"
			       "\nfunc sbs(g, lg):\n\tg[1] = [7, 7, 7]\n\tlg.append(\"swapped\")\n\treturn 2\n"
			       "\nfunc sbv(g):\n\tvar o = []\n\tfor r in g:\n\t\tif typeof(r) == TYPE_ARRAY:\n\t\t\tvar p = []\n"
			       "\t\t\tfor c in r:\n\t\t\t\tif typeof(c) == TYPE_OBJECT:\n\t\t\t\t\tp.append([\"cell\", c.n])\n\t\t\t\telse:\n\t\t\t\t\tp.append(c)\n"
			       "\t\t\to.append(p)\n\t\telse:\n\t\t\to.append(r)\n\treturn o\n"
			       "\nfunc sbw():\n\tvar lg = []\n\tvar sr = [0, 1.5, 2]\n"
			       "\tvar sg = [sr, [3, \"t\", sbc(lg, 1)], sr, [4, [5], null]]\n\tvar sh = [sg[1], sg[3]]\n"
			       "\tvar sy = 0\n\tvar sx = 1\n\tvar sv = 5\n"
			       "\tvar sq = [1, 2.5, null, sbc(lg, 30), true, \"q\" + str(1), [4], 3]\n";
		}
		for (int i = 0; i < sb_cells; i++) {
			static const char *const ys[] = { "sy", "sy + 1", "3 - sy", "sx", "sy + 2", "4", "sy * 0.5", "-1" };
			static const char *const xs[] = { "sx", "sx - 1", "sx + 1", "0", "2", "3", "\"0\"", "sv - 4" };
			static const char *const values[] = { "sv", "2.5", "null", "true", "\"u\" + str(sv)", "[sv]", "sbc(lg, sv)", "sbs(sg, lg)" };
			static const char *const ops[] = { "=", "+=", "-=", "*=" };
			static const char *const locals[] = { "0", "1", "2", "3", "1.0", "\"1\"", "null", "-1" };
			static const char *const rows[] = { "[1, 2, 3]", "sr", "sh[0]", "{0: 1, 1: 2}", "{1: 0, 2: 0}.keys()", "7", "null", "[sbc(lg, 9), 0, 0]" };
			static const char *const olds[] = { "sbc(lg, 20)", "\"w\" + str(sv)", "[sv]", "sv", "2.5", "null", "true", "sg[0]" };
			const int statement = pick(9);
			const std::string y = ys[pick(8)];
			const std::string x = xs[pick(8)];
			const std::string value = values[pick(8)];
			const std::string op = ops[pick(4)];
			const int other = pick(8);
			switch (statement) {
				case 0:
				case 1:
				case 2:
					line(1, "sg[" + y + "][" + x + "] = " + value);
					break;
				case 3:
					line(1, "sg[" + y + "][" + x + "] " + op + " " + value);
					break;
				case 4:
					line(1, "for sbi in range(" + std::to_string(1 + other % 4) + "):");
					line(2, "for sbj in range(3):");
					line(3, "sg[sbi][sbj] " + op + " " + (other < 4 ? "sbi + sbj" : value));
					break;
				case 5:
					line(1, std::string(other & 1 ? "sy = " : "sx = ") + locals[pick(8)]);
					break;
				case 6:
					line(1, "sg[" + std::to_string(other % 4) + "] = " + rows[pick(8)]);
					break;
				case 7:
					line(1, "lg.append([sbv(sg), sbv(sh), sbv([sr])])");
					break;
				default: {
					const std::string q = "sbq" + std::to_string(i);
					const std::string h = "sbh" + std::to_string(i);
					line(1, "var " + q + " = " + olds[other]);
					line(1, "var " + h + " = " + std::to_string(pick(4)));
					line(1, "while " + h + " < sq.size():");
					line(2, q + " = sq[" + h + "]");
					line(2, h + " += 1");
					line(2, "var " + q + "r = sq[" + h + " - 1]");
					line(2, "lg.append([typeof(" + q + "), typeof(" + q + "r)])");
					if (op == "+=") {
						line(2, "sq[" + h + " - 1] = " + value);
					}
				} break;
			}
		}
		if (sb_cells) {
			line(1, "lg.append([sbv(sg), sbv(sh), sbv([sr]), sy, sx])");
			line(1, "sg = null");
			line(1, "sh = null");
			line(1, "lg.append(\"end\")");
			line(1, "return lg");
		}
		// Vector operators (+ - * / of 2D and 3D vectors with their own
		// kind, the other kind, ints, reals no float holds, zero and kinds
		// refused) at sites whose operands change kind, their results over
		// locals and arguments that hold a text, an object, a vector of
		// either kind, a number or null; int constants; sums in a loop;
		// the object a result replaced dropped. Errors inline end vsk,
		// those in vsko only the call.
		const int vs_steps = pick(8);
		if (vs_steps) {
			out.insert(return_at, "\tout.append(vsk())\n");
			out += "\nfunc vsko(a, b, o, r):\n"
			       "\tif o == 0:\n\t\tr = a + b\n\telif o == 1:\n\t\tr = a - b\n\telif o == 2:\n\t\tr = a * b\n\telse:\n\t\tr = a / b\n"
			       "\treturn r\n"
			       "\nfunc vsk():\n\tvar lg = []\n"
			       "\tvar va = Vector2(1.5, -2)\n\tvar vb = Vector3(7, 11, 0.3)\n\tvar vn = 3\n\tvar vr = -2.5 / 3\n"
			       "\tvar vt = \"t\" + str(1)\n\tvar vo = Reference.new()\n\tvar vw = weakref(vo)\n\tvar vc = Color(1, 0.5, 0.25)\n\tvar vz = null\n";
		}
		for (int i = 0; i < vs_steps; i++) {
			static const char *const locals[] = { "va", "vb", "vn", "vr", "vt", "vo", "vc", "vz" };
			static const char *const values[] = { "Vector2(0.5, 4)", "Vector3(-1, 2, 0.25)", "Vector2(0, 0)", "2", "0", "0.1", "\"s\"", "Vector2(1e30, -3)" };
			static const char *const ops[] = { " + ", " - ", " * ", " / " };
			const int statement = pick(8);
			const int op = pick(4);
			const std::string x = locals[pick(8)];
			const std::string a = locals[pick(8)];
			const std::string b = pick(2) ? std::string(locals[pick(8)]) : std::string(values[pick(8)]);
			switch (statement) {
				case 0:
				case 1:
					line(1, "lg.append(vsko(" + a + ", " + b + ", " + std::to_string(op) + ", " + x + "))");
					break;
				case 2:
					line(1, x + " = vsko(" + a + ", " + b + ", " + std::to_string(op) + ", " + x + ")");
					break;
				case 3:
					line(1, x + " = " + a + ops[op] + b);
					line(1, "lg.append(" + x + ")");
					break;
				case 4:
					line(1, x + " = " + a + (op < 2 ? " * 2" : " / 2"));
					line(1, "lg.append([" + x + ", " + a + " * -3])");
					break;
				case 5:
					line(1, "for vsi in range(3):");
					line(2, x + " = " + x + ops[op] + b);
					line(2, "lg.append(" + x + ")");
					break;
				case 6:
					line(1, "vo = " + std::string(op < 2 ? "null" : "Reference.new()"));
					line(1, "lg.append(vw.get_ref() == null)");
					break;
				default:
					line(1, "lg.append([typeof(" + x + "), " + x + ", " + a + " == " + b + "])");
					break;
			}
		}
		if (vs_steps) {
			line(1, "vo = null");
			line(1, "lg.append(vw.get_ref() == null)");
			line(1, "return lg");
		}
		// Objects of inner classes made and dropped in turn in a ring of
		// four, so that each is made where one dropped before lay: one of
		// constant members only, one with an _init taking an argument, one
		// with computed members, a member with no initializer and a
		// notification handler that logs its end; their members read and
		// written, weak references to them, objects made and dropped inside
		// one expression, `new` by name and with too many arguments.
		const int nw_steps = pick(8);
		if (nw_steps) {
			out.insert(return_at, "\tout.append(nwk())\n");
			out += "\nclass NwA:\n\tvar x = 1\n\tvar hp = 2\n\tvar bag = 0\n"
			       "\nclass NwB:\n\tvar x = 0\n\tvar hp\n\tvar bag = \"b\"\n\tfunc _init(v):\n\t\tx = v\n"
			       "\nclass NwC:\n\tvar x = 2 + 3\n\tvar hp\n\tvar bag = []\n\tvar lg\n"
			       "\tfunc _notification(what):\n\t\tif what == NOTIFICATION_PREDELETE and lg != null:\n\t\t\tlg.append([\"gone\", x, hp])\n"
			       "\nfunc nwv(o):\n\tif o == null:\n\t\treturn \"n\"\n\treturn [o.x, o.hp, o.bag]\n"
			       "\nfunc nwk():\n\tvar lg = []\n\tvar ring = [null, null, null, null]\n\tvar nww = weakref(self)\n";
		}
		for (int i = 0; i < nw_steps; i++) {
			static const char *const values[] = { "3", "-1", "\"s\"", "null", "2.5", "[1]", "Vector2(1, 2)", "NwA.new()" };
			const int statement = pick(8);
			const int slot = pick(4);
			const std::string value = values[pick(8)];
			const std::string at = "ring[" + std::to_string(slot) + "]";
			switch (statement) {
				case 0:
					line(1, at + " = NwA.new()");
					break;
				case 1:
					line(1, at + " = NwB.new(" + value + ")");
					break;
				case 2:
					line(1, at + " = NwC.new()");
					line(1, at + ".lg = lg");
					break;
				case 3:
					line(1, at + " = null");
					break;
				case 4:
					line(1, "lg.append(nwv(" + at + "))");
					break;
				case 5:
					line(1, "if " + at + " != null:");
					line(2, "nww = weakref(" + at + ")");
					line(1, "lg.append(nww.get_ref() == null)");
					break;
				case 6:
					line(1, "if " + at + " != null:");
					line(2, at + ".hp = " + value);
					line(2, "if typeof(" + at + ".bag) == TYPE_ARRAY:");
					line(3, at + ".bag.append(" + value + ")");
					break;
				default:
					if (slot == 0) {
						line(1, "lg.append(NwA.call(\"new\").x + NwB.callv(\"new\", [2]).x)");
					} else if (slot == 1) {
						line(1, "lg.append(NwB.new(1, 2))");
					} else {
						line(1, "lg.append(nwv(NwC.new()))");
					}
					break;
			}
		}
		if (nw_steps) {
			line(1, "ring = null");
			line(1, "lg.append(nww.get_ref() == null)");
			line(1, "return lg");
		}
		// Objects read out of a list into a local in range loops whose
		// bodies mostly only read (where the local borrows each element),
		// each loop in a function of its own: members read, updated and
		// written, a member holding a keeper whose release clears, shrinks
		// or cuts the list, a getter that clears it, the local copied into
		// another local and a member, `break` and `continue`, the list
		// written in the loop, a call, errors (the list emptied under the
		// loop, a missing member); after each loop the list cleared,
		// shrunk, cut, replaced or kept. A list of other kinds read the
		// same way. Every link that could hold a list from its own element
		// is cut at the end.
		const int bw_steps = pick(8);
		std::string bw_loops;
		if (bw_steps) {
			out.insert(return_at, "\tout.append(bwk())\n");
			out += "\nclass BwKeep:\n\tvar l\n\tvar how = 0\n\tvar lg\n"
			       "\tfunc _notification(what):\n\t\tif what == 1 and typeof(l) == TYPE_ARRAY:\n"
			       "\t\t\tlg.append([\"keep\", how, l.size()])\n"
			       "\t\t\tif how == 0:\n\t\t\t\tl.clear()\n\t\t\telif how == 1 and l.size() > 0:\n\t\t\t\tl.remove(0)\n\t\t\telse:\n\t\t\t\tl.resize(1)\n"
			       "\nclass BwObj:\n\tvar n = 0\n\tvar k\n\tvar l\n\tvar h\n\tvar lg\n\tvar g = 0 setget bw_set, bw_get\n"
			       "\tfunc bw_set(x):\n\t\tg = x\n"
			       "\tfunc bw_get():\n\t\tif typeof(l) == TYPE_ARRAY:\n\t\t\tlg.append([\"get\", n, l.size()])\n\t\t\tl.clear()\n\t\t\tl = null\n\t\treturn g\n"
			       "\tfunc _notification(what):\n\t\tif what == 1 and typeof(lg) == TYPE_ARRAY:\n\t\t\tlg.append([\"gone\", n])\n"
			       "\nfunc bwo(lg, n):\n\tvar o = BwObj.new()\n\to.n = n\n\to.g = n * 10\n\to.lg = lg\n\treturn o\n"
			       "\nfunc bwp(lg, l, how):\n\tvar q = BwKeep.new()\n\tq.l = l\n\tq.how = how\n\tq.lg = lg\n\treturn q\n"
			       "\nfunc bwd(l):\n\tfor o in l:\n\t\tif typeof(o) == TYPE_OBJECT and typeof(o.k) == TYPE_OBJECT:\n\t\t\to.k.l = null\n"
			       "\nfunc bwk():\n\tvar lg = []\n\tvar bl = [bwo(lg, 0), bwo(lg, 1), bwo(lg, 2), bwo(lg, 3), bwo(lg, 4)]\n\tvar bla = [bl]\n"
			       "\tvar bm = [bwo(lg, 10), 5, \"t\", bwo(lg, 11), [1], null, 2.5, bwo(lg, 12)]\n"
			       "\tvar bs = 0\n\tvar bh = bwo(lg, 9)\n";
		}
		for (int i = 0; i < bw_steps; i++) {
			static const char *const ranges[] = { "bl.size()", "2", "1, bl.size()", "0", "bl.size() - 1, -1, -1", "3" };
			const std::string f = "bwf" + std::to_string(i);
			const std::string c = "bwc" + std::to_string(i);
			const int trap = pick(6);
			const int at = pick(5);
			const int range = pick(6);
			const int body = 1 + pick(4);
			const int after = pick(8);
			// Before the loop: an element armed to change the list when its
			// keeper goes or its getter runs, one keeper at a time (a keeper
			// that shrinks the list while another's shrinking releases it
			// would change the list under its own change).
			if (trap < 3) {
				line(1, "bwd(bl)");
				line(1, "if bl.size() > " + std::to_string(at) + " and typeof(bl[" + std::to_string(at) + "]) == TYPE_OBJECT:");
				line(2, "bl[" + std::to_string(at) + "].k = bwp(lg, bl, " + std::to_string(trap) + ")");
			} else if (trap == 3) {
				line(1, "if bl.size() > " + std::to_string(at) + " and typeof(bl[" + std::to_string(at) + "]) == TYPE_OBJECT:");
				line(2, "bl[" + std::to_string(at) + "].l = bl");
			}
			line(1, "var " + f + "r = " + f + "(" + (range == 5 ? "bm" : "bl") + ", bh, lg)");
			line(1, "lg.append(" + f + "r)");
			line(1, "if typeof(" + f + "r) == TYPE_INT:");
			line(2, "bs += " + f + "r");
			bw_loops += "\nfunc " + f + "(bl, bh, lg):\n\tvar bs = 0\n\tvar bd = null\n";
			if (range == 5) {
				// The list of other kinds: only copies and counts.
				bw_loops += "\tfor bwj in range(bl.size()):\n\t\tvar " + c + " = bl[bwj]\n\t\tbd = " + c + "\n\t\tbs += 1\n";
			} else {
				bw_loops += std::string("\tfor bwj in range(") + ranges[range] + "):\n\t\tvar " + c + " = bl[bwj]\n";
			}
			for (int k = 0; range != 5 && k < body; k++) {
				const int what = pick(14);
				std::string st;
				switch (what) {
					case 0:
					case 1:
						st = "bs += " + c + ".n";
						break;
					case 2:
						st = c + ".n += 1";
						break;
					case 3:
						st = c + ".k = null";
						break;
					case 4:
						st = "bs += " + c + ".g";
						break;
					case 5:
						st = "bd = " + c;
						break;
					case 6:
						st = "bh.h = " + c;
						break;
					case 7:
						st = "var " + c + "x = " + c + ".n * 2 - bs\n\t\tbs = " + c + "x % 1000";
						break;
					case 8:
						st = "if " + c + ".n > 2:\n\t\t\tbreak";
						break;
					case 9:
						st = "if " + c + ".n == 1:\n\t\t\tcontinue";
						break;
					case 10:
						st = "bl[bwj] = bh";
						break;
					case 11:
						st = "lg.append(" + c + ".n)";
						break;
					case 12:
						st = "if " + c + ".n == " + std::to_string(at) + ":\n\t\t\tbs += " + c + ".nope";
						break;
					default:
						st = "if " + c + " == bd:\n\t\t\tbs += 100";
						break;
				}
				bw_loops += "\t\t" + st + "\n";
			}
			bw_loops += "\treturn bs\n";
			switch (after) {
				case 0:
					line(1, "bl.clear()");
					break;
				case 1:
					line(1, "bwd(bl)");
					line(1, "if bl.size() > 0:");
					line(2, "bl.remove(0)");
					break;
				case 2:
					line(1, "bwd(bl)");
					line(1, "bl.resize(2)");
					break;
				case 3:
					line(1, "bl = [bwo(lg, 20 + " + std::to_string(i) + "), bwo(lg, 30)]");
					line(1, "bla.append(bl)");
					break;
				case 4:
					line(1, "bm.clear()");
					break;
				default:
					line(1, "lg.append([bs, bl.size()])");
					break;
			}
			// Objects again for the next loop.
			line(1, "while bl.size() < 3:");
			line(2, "bl.append(bwo(lg, 40 + bl.size()))");
		}
		if (bw_steps) {
			line(1, "lg.append([bs, bl.size(), bm.size()])");
			line(1, "for bwt in bla:");
			line(2, "for o in bwt:");
			line(3, "if typeof(o) == TYPE_OBJECT:");
			line(4, "if typeof(o.k) == TYPE_OBJECT:");
			line(5, "o.k.l = null");
			line(4, "o.k = null");
			line(4, "o.l = null");
			line(1, "bh.h = null");
			line(1, "bla = null");
			line(1, "bl = null");
			line(1, "lg.append(\"end\")");
			line(1, "return lg");
			out += bw_loops;
		}
		// Component tests (`if p.x > 64`): a local's component compared
		// with an int constant deciding an if, an elif, an and/or and a
		// while, the local a 2D or 3D vector, a colour, a vector whose
		// component no number is, an object and a dictionary with members
		// of those names, an int, a text in turn; components written and
		// locals replaced between. An error ends ctk.
		const int ct_steps = pick(8);
		if (ct_steps) {
			out.insert(return_at, "\tout.append(ctk())\n");
			out += "\nclass CtPt:\n\tvar x = 3\n\tvar y = -1.5\n\tvar r = \"r\"\n"
			       "\nfunc ctk():\n\tvar lg = []\n\tvar ctz = 0.0\n\tvar ctn = 0\n"
			       "\tvar ca = Vector2(1.5, -2)\n\tvar cb = Vector3(7, 0, -0.25)\n\tvar cc = Color(1, 0.5, 0)\n\tvar cn = Vector2(ctz / ctz, 4)\n"
			       "\tvar co = CtPt.new()\n\tvar cd = {\"x\": 2, \"y\": \"q\", \"r\": 0.5}\n\tvar ci = 5\n\tvar cs = \"s\"\n";
		}
		for (int i = 0; i < ct_steps; i++) {
			static const char *const locals[] = { "ca", "cb", "cc", "cn", "co", "cd", "ci", "cs" };
			static const char *const values[] = { "Vector2(3, 3)", "Vector3(-1, 2, 4)", "Color(0, 0, 1, 0.5)", "Vector2(ctz / ctz, ctz)", "CtPt.new()", "{\"x\": -4}", "2.5", "null" };
			static const char *const components[] = { "x", "y", "z", "r", "g", "b", "a", "x" };
			static const char *const tests[] = { " < ", " <= ", " > ", " >= ", " == ", " != " };
			static const char *const constants[] = { "0", "1", "-2", "7", "3", "2147483647", "-1", "4" };
			const int statement = pick(8);
			const std::string v = locals[pick(8)];
			const std::string c = components[pick(8)];
			const std::string t = tests[pick(6)];
			const std::string k = constants[pick(8)];
			const std::string test = v + "." + c + t + k;
			switch (statement) {
				case 0:
				case 1:
					line(1, "if " + test + ":");
					line(2, "lg.append(\"t" + std::to_string(i) + "\")");
					line(1, "else:");
					line(2, "lg.append(\"f" + std::to_string(i) + "\")");
					break;
				case 2: {
					const std::string c2 = components[pick(8)];
					const std::string t2 = tests[pick(6)];
					line(1, "if " + test + " or " + v + "." + c2 + t2 + "1:");
					line(2, "lg.append(1)");
					line(1, "elif " + v + "." + c2 + t2 + k + " and " + test + ":");
					line(2, "lg.append(2)");
				} break;
				case 3:
					line(1, "ctn = 0");
					line(1, "while " + test + " and ctn < 3:");
					line(2, "ctn += 1");
					line(1, "lg.append(ctn)");
					break;
				case 4:
					line(1, v + "." + c + " = " + k);
					line(1, "lg.append(" + v + ")");
					break;
				case 5:
					line(1, v + " = " + (pick(2) ? std::string(values[pick(8)]) : std::string(locals[pick(8)])));
					break;
				case 6:
					line(1, "lg.append(" + test + ")");
					break;
				default:
					line(1, "if " + test + ":");
					line(2, "pass");
					line(1, "else:");
					line(2, "lg.append(typeof(" + v + "." + c + "))");
					break;
			}
		}
		if (ct_steps) {
			line(1, "return lg");
		}
		// Links tested against null and each other through their members
		// (`e.next != null`, `h.next == k`) in loops, `if`s, `or`s and
		// into locals, and members read through a link (`e.next.n`): the
		// links logging their release, their next member given numbers,
		// texts, lists, vectors, a plain object later freed and new links,
		// cut right after its test, read behind a getter and through a
		// null link, the head dropped mid-walk. Links are only ever given
		// new links as their next, so none holds itself.
		const int lk_steps = pick(8);
		if (lk_steps) {
			out.insert(return_at, "\tout.append(lkw())\n");
			out += "\nclass LkLink:\n\tvar n = 0\n\tvar next = null\n\tvar pos = Vector2(1, 2)\n\tvar lg\n"
			       "\tvar w = 0 setget lk_set_w, lk_get_w\n\tfunc lk_set_w(v):\n\t\tw = v\n\tfunc lk_get_w():\n\t\treturn w + n\n"
			       "\tfunc _notification(what):\n\t\tif what == 1 and typeof(lg) == TYPE_ARRAY:\n\t\t\tlg.append([\"gone\", n])\n"
			       "\nfunc lkk(lg, n, k):\n\tvar h = null\n\tfor i in range(k):\n\t\tvar z = LkLink.new()\n\t\tz.n = n + k - 1 - i\n"
			       "\t\tz.lg = lg\n\t\tz.next = h\n\t\th = z\n\treturn h\n"
			       "\nfunc lkw():\n\tvar lg = []\n\tvar lh = lkk(lg, 0, 4)\n\tvar lm = lh.next\n\tvar lp = Reference.new()\n";
		}
		for (int i = 0; i < lk_steps; i++) {
			static const char *const values[] = { "null", "7", "2.5", "\"t\"", "[1]", "Vector2(1, 2)", "lkk(lg, 40, 2)", "LkLink.new()" };
			static const char *const others[] = { "null", "lm", "lh", "lh.next", "3", "\"t\"", "lp", "2.5" };
			const int statement = pick(8);
			const int form = pick(4);
			const std::string value = values[pick(8)];
			const std::string other = others[pick(8)];
			const std::string id = std::to_string(next_name++);
			const std::string ev = "lke" + id;
			const std::string cv = "lkc" + id;
			switch (statement) {
				case 0:
				case 1: {
					// A walk to the null end, each link read through the one
					// before it.
					line(1, "var " + ev + " = lh");
					line(1, "var " + cv + " = 0");
					line(1, "while typeof(" + ev + ") == TYPE_OBJECT and " + ev + ".next != null and " + cv + " < 6:");
					line(2, cv + " += 1");
					line(2, "lg.append(" + ev + ".next." + (form == 1 ? "w" : form == 2 ? "pos.x" : "n") + ")");
					if (form == 3) {
						line(2, "lh = null");
					}
					line(2, ev + " = " + ev + ".next");
					line(1, "lg.append([typeof(" + ev + "), " + cv + "])");
				} break;
				case 2:
					line(1, "if typeof(lh) == TYPE_OBJECT:");
					line(2, "lh.next = " + value);
					break;
				case 3:
					// A test into a local, and one deciding an `or`.
					line(1, "if typeof(lh) == TYPE_OBJECT:");
					line(2, "var " + ev + " = lh.next " + (form & 1 ? "!=" : "==") + " " + other);
					line(2, "if lh.next == " + other + " or lh.next != null:");
					line(3, "lg.append([" + ev + ", \"or\"])");
					line(2, "lg.append(" + ev + ")");
					break;
				case 4:
					// The link cut right after its test.
					line(1, "if typeof(lh) == TYPE_OBJECT and lh.next != null:");
					line(2, "lh.next = " + std::string(form & 1 ? "null" : value));
					line(2, "lg.append([\"cut\", lh.next == null])");
					break;
				case 5:
					// Read through the link whatever it holds: an error ends
					// the call.
					line(1, "if typeof(lh) == TYPE_OBJECT:");
					line(2, "lg.append([lh.next." + std::string(form == 0 ? "n" : form == 1 ? "next" : form == 2 ? "w" : "pos") + ", lh.next != lm])");
					break;
				case 6:
					if (form & 1) {
						line(1, "lh = lkk(lg, " + std::to_string(60 + 10 * i) + ", " + std::to_string(2 + form) + ")");
					} else if (form == 2) {
						line(1, "lh = lm");
					} else {
						line(1, "if typeof(lh) == TYPE_OBJECT:");
						line(2, "lh = lh.next");
					}
					break;
				default:
					// A plain object in the link, freed while the link keeps
					// it (nothing between them can fail).
					line(1, "if typeof(lm) == TYPE_OBJECT:");
					line(2, "var " + ev + " = FpTexts.new()");
					line(2, "lm.next = " + ev);
					line(2, "lg.append([lm.next == " + ev + ", lm.next != null, lm.next == lp])");
					line(2, ev + ".free()");
					line(2, "lg.append([lm.next == null, lm.next != " + ev + "])");
					if (form & 1) {
						line(2, "lm.next = null");
					}
					break;
			}
		}
		if (lk_steps) {
			line(1, "lh = null");
			line(1, "lm = null");
			line(1, "lg.append(\"end\")");
			line(1, "return lg");
		}
		// Objects of five classes in one list (a base, a subclass that
		// overrides, its own subclass inheriting that, an unrelated class
		// with its members in another order, one whose member has a setter
		// and a getter) at the same call, member read, update and write
		// sites, and a base function calling what the subclasses override;
		// between the rounds an element's class replaced, the element
		// replaced by an object, a dictionary or a value of another kind,
		// and functions some classes lack called.
		const int ps_steps = pick(8);
		if (ps_steps) {
			out.insert(return_at, "\tout.append(psw())\n");
			out += "\nclass PsA:\n\tvar v = 1\n\tvar w = 2\n\tfunc f(x):\n\t\treturn x + v\n\tfunc g():\n\t\treturn w\n\tfunc h(x):\n\t\treturn f(x) * 3 + g()\n"
			       "\nclass PsB extends PsA:\n\tvar u = 3\n\tfunc f(x):\n\t\treturn x * 2 + u\n"
			       "\nclass PsD extends PsB:\n\tfunc g():\n\t\treturn u + w\n"
			       "\nclass PsC:\n\tvar w = 5\n\tvar v = \"c\"\n\tfunc f(x):\n\t\treturn str(x) + v\n\tfunc g():\n\t\treturn v\n\tfunc h(x):\n\t\treturn f(x + w)\n"
			       "\nclass PsE:\n\tvar w = 0\n\tvar v = 7 setget pse_set, pse_get\n\tfunc pse_set(x):\n\t\tv = x\n\tfunc pse_get():\n\t\treturn v\n\tfunc f(x):\n\t\treturn -x\n\tfunc h(x):\n\t\treturn [v, x]\n"
			       "\nfunc psw():\n\tvar lg = []\n\tvar ps = [PsA.new(), PsB.new(), PsC.new(), PsD.new(), PsE.new(), PsB.new()]\n";
		}
		for (int i = 0; i < ps_steps; i++) {
			static const char *const classes[] = { "PsA", "PsB", "PsC", "PsD", "PsE", "PsA", "PsD", "PsB" };
			static const char *const values[] = { "1", "2.5", "\"t\"", "null", "[4]", "-3", "Vector2(1, 2)", "7" };
			static const char *const others[] = { "{\"v\": 4, \"w\": 1}", "Reference.new()", "3", "PsC.new()", "PsD.new()", "\"s\"", "PsE.new()", "null" };
			const int statement = pick(8);
			const int k = pick(8);
			const std::string cls = classes[pick(8)];
			const std::string value = values[pick(8)];
			const std::string at = std::to_string(k % 6);
			switch (statement) {
				case 0:
				case 1:
					line(1, "for psi in range(" + std::to_string(6 + k) + "):");
					line(2, "var pso = ps[(psi * " + std::to_string(1 + k % 5) + ") % 6]");
					line(2, "lg.append(pso.f(psi))");
					line(2, "lg.append(pso.v)");
					if (statement == 1) {
						line(2, "pso.w += psi");
						line(2, "lg.append(pso.w)");
					}
					break;
				case 2:
					line(1, "for psi in range(6):");
					line(2, "lg.append(ps[(psi + " + at + ") % 6].h(psi))");
					break;
				case 3:
					line(1, "ps[" + at + "].v = " + value);
					line(1, "lg.append(ps[" + at + "].v)");
					break;
				case 4:
					line(1, "ps[" + at + "].set_script(" + cls + ")");
					break;
				case 5:
					line(1, "ps[" + at + "] = " + others[pick(8)]);
					break;
				case 6:
					line(1, "lg.append(ps[" + at + "].g())");
					break;
				default:
					line(1, "ps[" + at + "] = " + cls + ".new()");
					break;
			}
		}
		if (ps_steps) {
			line(1, "ps = null");
			line(1, "return lg");
		}
		// Records' fields by constant names, in member and index syntax:
		// two fields compared to decide a branch, one added into another
		// (or into itself through a second name), counted by constants,
		// written and read; the records read into locals out of a
		// dictionary whose entries are replaced by other records, the same
		// record under two names, other kinds; fields that turn real, text
		// or null, are erased, or are written anew; records grown past the
		// size where their keys get a finder, keys made from pieces, records
		// cleared. Errors end rfw.
		const int rf_steps = pick(8);
		if (rf_steps) {
			out.insert(return_at, "\tout.append(rfw())\n");
			out += "\nfunc rfw():\n\tvar lg = []\n"
			       "\tvar rfs = {\"x\": {\"p\": 2, \"q\": 1, \"paid\": 0}, \"y\": {\"p\": 3, \"q\": 1, \"paid\": 5}, \"z\": {\"p\": 1, \"q\": 2, \"paid\": -4}}\n"
			       "\tvar rfn = [\"x\", \"y\", \"z\", \"w\"]\n";
		}
		for (int i = 0; i < rf_steps; i++) {
			static const char *const fields[] = { "p", "q", "paid", "p" };
			static const char *const compares[] = { " < ", " <= ", " > ", " >= ", " == ", " != " };
			static const char *const values[] = { "4", "2147483647", "0.5", "\"s\"", "null", "-1", "true", "rfs.size()" };
			static const char *const records[] = { "{\"p\": 4, \"q\": 0, \"paid\": 1}", "5", "{\"p\": \"s\", \"q\": 1, \"paid\": 0}", "{}",
				                                  "rfs[\"x\"]", "{\"p\": 2147483647, \"q\": 1, \"paid\": 1}", "{\"q\": 3, \"paid\": 0.5, \"p\": 1}", "rfs[\"y\"]" };
			const int statement = pick(8);
			const int k = pick(8);
			const int k2 = pick(8);
			const std::string f = fields[pick(4)];
			const std::string g = fields[pick(4)];
			const int syntax = pick(4);
			const std::string value = values[pick(8)];
			const std::string n = std::to_string(i);
			const std::string a = "rfa" + n;
			const std::string b = "rfb" + n;
			const std::string fa = syntax & 1 ? a + "[\"" + f + "\"]" : a + "." + f;
			const std::string gb = syntax & 2 ? b + "[\"" + g + "\"]" : b + "." + g;
			switch (statement) {
				case 0:
				case 1:
					line(1, "for rfi" + n + " in range(3):");
					line(2, "var " + a + " = rfs[rfn[(rfi" + n + " + " + std::to_string(k) + ") % 3]]");
					line(2, "var " + b + " = rfs[rfn[(rfi" + n + " + " + std::to_string(k2) + ") % 3]]");
					line(2, "if " + fa + compares[(k + k2) % 6] + gb + ":");
					line(3, "lg.append(\"t\")");
					line(2, "else:");
					line(3, "lg.append(" + gb + ")");
					break;
				case 2:
				case 3:
					line(1, "if typeof(rfs[rfn[" + std::to_string(k % 3) + "]]) == TYPE_DICTIONARY and typeof(rfs[rfn[" + std::to_string(k2 % 3) + "]]) == TYPE_DICTIONARY:");
					line(2, "var " + a + " = rfs[rfn[" + std::to_string(k % 3) + "]]");
					line(2, "var " + b + " = " + (statement == 3 ? a : "rfs[rfn[" + std::to_string(k2 % 3) + "]]"));
					line(2, fa + (k & 1 ? " -= " : " += ") + gb);
					line(2, "lg.append([" + fa + ", " + b + "." + g + "])");
					break;
				case 4:
					line(1, "rfs[rfn[" + std::to_string(k % 4) + "]] = " + records[k2]);
					break;
				case 5:
					line(1, "if typeof(rfs[rfn[" + std::to_string(k % 3) + "]]) == TYPE_DICTIONARY:");
					line(2, "var " + a + " = rfs[rfn[" + std::to_string(k % 3) + "]]");
					if (k2 < 4) {
						line(2, fa + " = " + value);
					} else if (k2 == 4) {
						line(2, "for rfj" + n + " in range(18):");
						line(3, a + "[str(rfj" + n + ")] = rfj" + n);
					} else if (k2 == 5) {
						line(2, a + ".erase(\"" + f + "\")");
						line(2, a + "[\"" + f + "\" + str(\"\")] = " + value);
					} else if (k2 == 6) {
						line(2, a + ".clear()");
					} else {
						line(2, a + ".erase(\"" + f + "\")");
					}
					break;
				case 6:
					line(1, "if typeof(rfs[rfn[" + std::to_string(k % 3) + "]]) == TYPE_DICTIONARY:");
					line(2, "var " + a + " = rfs[rfn[" + std::to_string(k % 3) + "]]");
					line(2, fa + (k2 & 1 ? " -= 1" : " += 3"));
					line(2, "lg.append(" + a + "." + f + ")");
					break;
				default:
					line(1, "lg.append(rfs[rfn[" + std::to_string(k % 4) + "]]." + f + ")");
					break;
			}
		}
		if (rf_steps) {
			line(1, "rfs = null");
			line(1, "return lg");
		}
		// Objects made and dropped at every step, in blocks earlier ones
		// left: classes of four members whose first values are plain
		// constants (taken whole), a text among them, a list the
		// initializer makes, a base class's, and an _init with arguments
		// (refused for too few or too many, failing in its body); held in
		// locals, a list and another object's member, replaced and dropped,
		// looked up by ID and weak reference after, a handler logging the
		// ends of the objects that have one. No object is put in lg, which
		// the logging objects hold.
		const int ob_steps = pick(8);
		if (ob_steps) {
			out.insert(return_at, "\tout.append(obw())\n");
			out += "\nclass ObA:\n\tvar x = 0\n\tvar y = 1.5\n\tvar on = true\n\tvar t = null\n"
			       "\nclass ObB:\n\tvar x = 0\n\tvar y = []\n\tvar on = false\n\tvar t\n"
			       "\nclass ObC:\n\tvar x = 3\n\tvar y = \"c\"\n\tvar on = false\n\tvar t = 7\n"
			       "\nclass ObD:\n\tvar x = 1\n\tvar y = 2\n\tvar on = 0\n\tvar t = 0\n\tfunc _init(a, b = 2):\n\t\tx = a\n\t\ty = a / b\n"
			       "\nclass ObE extends ObA:\n\tvar obk = null\n\tfunc _notification(what):\n\t\tif what == 1 and obk != null:\n\t\t\tobk.append([\"end\", x])\n"
			       "\nfunc obw():\n\tvar lg = []\n\tvar obl = [ObA.new(), ObB.new(), ObC.new(), ObE.new()]\n\tobl[3].log = lg\n";
		}
		for (int i = 0; i < ob_steps; i++) {
			static const char *const classes[] = { "ObA", "ObB", "ObC", "ObE", "ObA", "ObB", "ObC", "ObE" };
			static const char *const init_args[] = { "(k)", "(k, 0)", "()", "(k, 2, 3)", "(k, 4)", "(2.5)" };
			const int statement = pick(8);
			const std::string cls = classes[pick(8)];
			const int k = pick(8);
			const int at_pick = pick(4);
			const std::string n = std::to_string(i);
			const std::string ks = std::to_string(k);
			const std::string at = std::to_string(at_pick);
			const std::string o = "obo" + n;
			switch (statement) {
				case 0:
					line(1, "var " + o + " = " + cls + ".new()");
					line(1, o + ".x += " + ks);
					line(1, "lg.append([" + o + ".x, " + o + ".y, " + o + ".on, " + o + ".t == null])");
					break;
				case 1:
					line(1, "obl[" + at + "] = " + cls + ".new()");
					if (cls == "ObE") {
						line(1, "obl[" + at + "].obk = lg");
					}
					line(1, "obl[" + at + "].x = " + ks);
					line(1, "lg.append(obl[" + at + "].x)");
					break;
				case 2:
					line(1, "obl[" + at + "].t = " + cls + ".new()");
					line(1, "lg.append(typeof(obl[" + at + "].t.y))");
					break;
				case 3: {
					const std::string args = init_args[pick(6)];
					std::string with_k = args;
					const size_t kat = with_k.find('k');
					if (kat != std::string::npos) {
						with_k.replace(kat, 1, ks);
					}
					line(1, "var " + o + " = ObD.new" + with_k);
					line(1, "lg.append(" + o + " == null)");
					line(1, "if " + o + " != null:");
					line(2, "lg.append([" + o + ".x, " + o + ".y, " + o + ".t])");
				} break;
				case 4:
					line(1, "var obi" + n + " = obl[" + at + "].get_instance_ID()");
					line(1, "var obr" + n + " = weakref(obl[" + at + "])");
					line(1, "obl[" + at + "] = " + cls + ".new()");
					line(1, "lg.append([instance_from_id(obi" + n + ") == null, obr" + n + ".get_ref() == null])");
					break;
				case 5:
					line(1, "var " + o + " = ObE.new()");
					line(1, o + ".obk = lg");
					line(1, o + ".x = " + ks);
					line(1, pick(2) ? o + " = null" : o + " = " + cls + ".new()");
					line(1, "lg.append(\"after\")");
					break;
				case 6:
					line(1, "for obj" + n + " in range(" + std::to_string(2 + k) + "):");
					line(2, "var " + o + " = " + cls + ".new()");
					line(2, o + ".x = obj" + n);
					line(2, "lg.append([" + o + ".x, " + o + ".y, " + o + ".t])");
					break;
				default:
					line(1, pick(2) ? "obl[" + at + "] = null" : "obl[" + at + "].t = [" + ks + "]");
					line(1, "lg.append(obl[" + at + "] == null)");
					break;
			}
		}
		if (ob_steps) {
			line(1, "obl = null");
			line(1, "return lg");
		}
		// int(), float() and bool() of locals, a member of a list, typed
		// arrays' elements, a vector's component and constants, into
		// locals, list elements and tests, their results into temporaries
		// that held texts or lists; the locals and the list's elements
		// turned to other kinds (texts, null, vectors, lists) between
		// rounds. A conversion that is refused ends cvw.
		const int cv_steps = pick(8);
		if (cv_steps) {
			out.insert(return_at, "\tout.append(cvw())\n");
			out += "\nfunc cvw():\n\tvar lg = []\n"
			       "\tvar cvv = [2.5, -7, true, 1e30, -0.0, 2147483647, 0.5, 3]\n"
			       "\tvar cva = IntArray([3, -4, 2147483647])\n\tvar cvr = FloatArray([0.5, -1.75, 1e20])\n"
			       "\tvar cvp = Vector2(-2.5, 9.75)\n\tvar cvx = 0\n\tvar cvy = 0.0\n";
		}
		for (int i = 0; i < cv_steps; i++) {
			static const char *const conversions[] = { "int", "float", "bool", "float" };
			static const char *const compares[] = { " < ", " == ", " > ", " != " };
			static const char *const values[] = { "-2.75", "\"4\"", "null", "Vector2(1, 2)", "[1]", "true", "-2147483648", "0.0 / 0.0" };
			const int statement = pick(8);
			const int k = pick(8);
			const int k2 = pick(8);
			const std::string conv = conversions[pick(4)];
			const std::string conv2 = conversions[pick(4)];
			const int which = pick(8);
			const int which2 = pick(8);
			const std::string n = std::to_string(i);
			const std::string ks = std::to_string(k);
			auto operand = [&](int p_which) -> std::string {
				static const char *const fixed[] = { "cvx", "cvy", "", "", "", "cvp.x", "2.5", "-3" };
				switch (p_which) {
					case 2:
						return "cvv[" + ks + "]";
					case 3:
						return "cva[" + std::to_string(k % 3) + "]";
					case 4:
						return "cvr[" + std::to_string(k2 % 3) + "]";
					default:
						return fixed[p_which];
				}
			};
			const std::string a = conv + "(" + operand(which) + ")";
			const std::string b = conv2 + "(" + operand(which2) + ")";
			switch (statement) {
				case 0:
					line(1, "cvx = " + a);
					break;
				case 1:
					line(1, "cvy = " + a);
					line(1, "lg.append(" + b + ")");
					break;
				case 2:
					line(1, "for cvi" + n + " in range(3):");
					line(2, "if str(cvv[(cvi" + n + " + " + ks + ") % 8]) == \"\":");
					line(3, "return lg");
					line(2, "cvy = float(cvi" + n + ") + " + a);
					line(2, "lg.append(cvy)");
					break;
				case 3:
					line(1, "if " + a + compares[k2 % 4] + b + ":");
					line(2, "lg.append(\"t" + n + "\")");
					break;
				case 4:
					line(1, (k2 & 1 ? "cvx = " : "cvy = ") + std::string(values[k]));
					break;
				case 5:
					line(1, "if [cvx] == []:");
					line(2, "return lg");
					line(1, "cvv[" + std::to_string(k2) + "] = " + a);
					break;
				case 6:
					line(1, "cvv[" + std::to_string(k2) + "] = " + values[k]);
					break;
				default:
					line(1, "lg.append([str(" + operand(which2) + ") + \"|\", " + a + ", typeof(" + b + ")])");
					break;
			}
		}
		if (cv_steps) {
			line(1, "lg.append([cvx, cvy, cvv])");
			line(1, "return lg");
		}
		// Texts made by str() of one value and joined by the `+` right
		// after it, on either side: values of every kind (ints of both
		// signs and the range's ends, reals, texts, null, a list, an
		// object) from a list whose entries change kind, joined with a
		// literal, a local whose kind changes, another str(); into a local,
		// a list, a property of a built-in object, a comparison, appended
		// to a text; an int on the other side ends txw with the `+`'s
		// report.
		const int tx_steps = pick(8);
		if (tx_steps) {
			out.insert(return_at, "\tout.append(txw())\n");
			out += "\nfunc txw():\n\tvar lg = []\n"
			       "\tvar txv = [0, -7, 2147483647, -2147483648, 1.5, \"t\", null, [2]]\n"
			       "\tvar txo = \"|\"\n\tvar txs = \"\"\n\tvar txr = Resource.new()\n";
		}
		for (int i = 0; i < tx_steps; i++) {
			static const char *const values[] = { "12", "-1", "\"u\"", "0.25", "null", "Vector2(1, 2)", "99999", "[]" };
			static const char *const others[] = { "\"a_\"", "txo", "str(txv[1])", "\"\"" };
			const int statement = pick(8);
			const int k = pick(8);
			const std::string other = others[pick(4)];
			const std::string value = values[pick(8)];
			const std::string n = std::to_string(i);
			const std::string v = "txv[" + std::to_string(k) + "]";
			switch (statement) {
				case 0:
					line(1, "for txi" + n + " in range(8):");
					line(2, "var txa" + n + " = " + other + " + str(txv[(txi" + n + " + " + std::to_string(k) + ") % 8])");
					line(2, "lg.append(str(txv[txi" + n + "]) + " + other + ")");
					line(2, "lg.append(txa" + n + ")");
					break;
				case 1:
					line(1, "txr.set(\"resource/name\", " + other + " + str(" + v + "))");
					line(1, "lg.append(txr.get_name())");
					line(1, "txr.set_name(str(" + v + ") + " + other + ")");
					line(1, "lg.append(txr.get(\"resource/name\"))");
					break;
				case 2:
					line(1, "txs = txs + str(" + v + ")");
					line(1, "txs += str(" + v + ") + " + other);
					line(1, "lg.append(txs)");
					break;
				case 3:
					line(1, "if " + other + " + str(" + v + ") == str(" + v + ") + " + other + ":");
					line(2, "lg.append(\"same\")");
					line(1, "lg.append((str(" + v + ") + str(txv[" + std::to_string(7 - k) + "])).length())");
					break;
				case 4:
					line(1, "txv[" + std::to_string(k) + "] = " + value);
					break;
				case 5:
					line(1, "txo = " + std::string(k < 5 ? values[k] : "\"o\" + str(txv[0])"));
					break;
				case 6:
					line(1, "lg.append([str(" + v + ") + \"x\", \"x\" + str(" + v + ")])");
					break;
				default:
					line(1, "lg.append(" + std::to_string(k) + " + str(" + v + "))");
					break;
			}
		}
		if (tx_steps) {
			line(1, "txv = null");
			line(1, "txr = null");
			line(1, "return lg");
		}
		// Methods of other objects called through locals, list elements and
		// arguments: results plain, texts or lists, or nothing, put into
		// temporaries, locals over texts, members and lists; objects lent as
		// arguments, four arguments, a callee holding a list, arguments of
		// the wrong kind or count; between the calls an element replaced by
		// another object or a value of another kind, and scripts detached
		// inside the calls, the callee's own or its caller's.
		const int tr_steps = pick(8);
		if (tr_steps) {
			out.insert(return_at, "\tout.append(trw())\n");
			out += "\nclass TrUnit:\n\tvar hp = 10\n\tvar hits = 0\n\tvar got = 0\n"
			       "\tfunc take(d):\n\t\tvar g = d - 1\n\t\thp -= g\n\t\treturn g\n"
			       "\tfunc note(d):\n\t\thits += d\n"
			       "\tfunc note4(a, b, c, d):\n\t\thits += a * b - c + d\n"
			       "\tfunc strike(t, d):\n\t\treturn t.take(d) + hp\n"
			       "\tfunc strike_void(t, d):\n\t\tt.note(d)\n"
			       "\tfunc hold(t):\n\t\tvar l = [t, hp]\n\t\treturn l.size() + t.hp\n"
			       "\tfunc named(d):\n\t\treturn str(d) + \"n\"\n"
			       "\tfunc cut():\n\t\tset_script(null)\n\t\treturn 1\n"
			       "\tfunc cut_caller(o):\n\t\to.set_script(null)\n\t\treturn 2\n"
			       "\tfunc relay(o, d):\n\t\tvar r = o.cut_caller(self)\n\t\tgot = d\n\t\treturn r\n"
			       "\nfunc trw():\n\tvar lg = []\n\tvar tru = [TrUnit.new(), TrUnit.new(), TrUnit.new(), TrUnit.new()]\n\tvar trm = 0\n";
		}
		for (int i = 0; i < tr_steps; i++) {
			static const char *const values[] = { "1", "3", "2.5", "\"s\"", "null", "[4]", "-7", "2147483647" };
			static const char *const others[] = { "TrUnit.new()", "TrUnit.new()", "3", "Reference.new()", "\"t\"", "null", "{\"hp\": 1}", "TrUnit.new()" };
			const int statement = pick(8);
			const int k = pick(8);
			const int k2 = pick(8);
			const std::string value = values[pick(8)];
			const std::string n = std::to_string(i);
			const std::string x = "trx" + n;
			const std::string y = "try" + n;
			const std::string at = std::to_string(k % 4);
			const std::string at2 = std::to_string(k2 % 4);
			line(1, "var " + x + " = tru[" + at + "]");
			line(1, "var " + y + " = tru[" + at2 + "]");
			switch (statement) {
				case 0:
					line(1, "for tri" + n + " in range(" + std::to_string(2 + k2 % 3) + "):");
					line(2, "lg.append(" + x + ".take(tri" + n + " + " + value + "))");
					line(2, x + ".note(tri" + n + ")");
					line(1, "lg.append([" + x + ".hp, " + x + ".hits])");
					break;
				case 1:
					line(1, "trm = " + y + ".strike(" + x + ", " + value + ")");
					line(1, y + ".strike_void(" + x + ", " + std::to_string(k) + ")");
					line(1, "lg.append([trm, " + x + ".hits, tru[" + at + "].take(" + std::to_string(k2) + ")])");
					break;
				case 2: {
					const std::string t = "trt" + n;
					line(1, "var " + t + " = \"held\"");
					line(1, t + " = " + x + (k2 & 1 ? ".take(" + value + ")" : ".note(" + value + ")"));
					line(1, "lg.append(" + t + ")");
				} break;
				case 3:
					line(1, x + ".note4(" + std::to_string(k) + ", " + value + ", " + std::to_string(k2) + ", 1)");
					line(1, "lg.append([" + x + ".hits, " + y + ".hold(" + x + "), " + x + ".named(" + value + ")])");
					break;
				case 4:
					line(1, "tru[" + at + "] = " + others[k2]);
					break;
				case 5:
					if (k2 & 1) {
						line(1, "lg.append(" + x + ".cut())");
					} else {
						line(1, "lg.append([" + x + ".relay(" + y + ", " + value + "), " + x + ".got])");
					}
					line(1, "lg.append([" + x + ".get_script() == null, " + y + ".get_script() == null])");
					break;
				case 6:
					line(1, "lg.append(" + x + (k2 & 1 ? ".take()" : ".note(1, 2)") + ")");
					break;
				default:
					line(1, "lg.append(" + x + ".take(" + value + ") + " + y + ".take(" + std::to_string(k2) + "))");
					break;
			}
		}
		if (tr_steps) {
			line(1, "tru = null");
			line(1, "return lg");
		}
		// Values of a dictionary updated in place by keys held in locals
		// (`d[k] += n`, `d[k] -= n`): text keys read out of a list or built
		// anew (equal texts in other buffers), int keys beside a real and a
		// bool of the same value, null; constant operands and an operand in
		// a local that changes kind; values written over with other kinds,
		// keys erased and put back, the map grown past the size where its
		// text keys get a finder, emptied, or shared with a copy that is
		// read after; a text left in a temporary before the update; a has()
		// before the update of its key. Errors end dkuw.
		const int dku_steps = pick(8);
		if (dku_steps) {
			// The log is the caller's, so what came before an error is
			// compared too.
			out.insert(return_at, "\tvar dkul = []\n\tdkuw(dkul)\n\tout.append(dkul)\n");
			out += "\nfunc dkuw(lg):\n"
			       "\tvar dkud = {\"a\": 1, \"b\": 2, 3: 4, 1: 5, 3.0: 6, true: 7}\n"
			       "\tvar dkuk = [\"a\", \"b\", \"c\", 3, 3.0, true, \"g1\", null]\n"
			       "\tvar dkun = 2\n\tvar dkuc = dkud\n";
		}
		for (int i = 0; i < dku_steps; i++) {
			static const char *const values[] = { "7", "-2147483648", "0.5", "\"s\"", "null", "2147483647", "true", "[1]" };
			static const char *const operands[] = { "1", "3", "dkun", "dkun", "2147483647", "1", "dkun", "2" };
			const int statement = pick(8);
			const int k = pick(8);
			const int v = pick(8);
			const std::string x = "dkux" + std::to_string(i);
			if (k == 7) {
				line(1, "var " + x + " = \"a\" + str(dkun % 2)"); // "a0" or "a1": built each time
			} else if (k == 6) {
				line(1, "var " + x + " = \"g\" + str(1)");
			} else {
				line(1, "var " + x + " = dkuk[" + std::to_string(k) + "]");
			}
			const std::string update = "dkud[" + x + "]" + (v & 1 ? " -= " : " += ") + operands[v];
			switch (statement) {
				case 0:
				case 1:
					line(1, update);
					line(1, "lg.append(dkud[" + x + "])");
					break;
				case 2:
					line(1, "dkun = " + std::string(values[v]));
					break;
				case 3:
					line(1, "dkud[" + x + "] = " + values[v]);
					break;
				case 4:
					if (v < 3) {
						line(1, "dkud.erase(" + x + ")");
						line(1, "lg.append(dkud.has(" + x + "))");
					} else if (v < 5) {
						line(1, "for dkuj" + std::to_string(i) + " in range(20):");
						line(2, "dkud[\"g\" + str(dkuj" + std::to_string(i) + ")] = dkuj" + std::to_string(i));
					} else if (v == 5) {
						line(1, "dkud = {}");
					} else {
						line(1, "dkuc = dkud");
					}
					break;
				case 5:
					line(1, "lg.append(str(" + x + ") + \"!\")");
					line(1, update);
					break;
				case 6:
					line(1, "if dkud.has(" + x + "):");
					line(2, update);
					line(2, "lg.append(dkud[" + x + "])");
					break;
				default:
					line(1, "lg.append([dkud.size(), dkuc.size(), dkuc.has(" + x + ")])");
					break;
			}
		}
		if (dku_steps) {
			line(1, "lg.append(dkud)");
			line(1, "lg.append(dkuc)");
		}
		// A dictionary's value read, worked on with numbers and written
		// back under the same key (`kd[k] = kd[k] * 0.5 + kd[k + 1]`): reals
		// and ints kept by int keys in order, by scattered and negative ones,
		// beside text and real keys; keys missing, values turned into texts,
		// lists or nulls, reals written among packed ints, zero divisors,
		// the dictionary under a second name, a list in its place, keys
		// erased and written again, the keys' order after. Errors end kdw.
		const int kd_steps = pick(8);
		if (kd_steps) {
			out.insert(return_at, "\tout.append(kdw())\n");
			out += "\nfunc kdw():\n\tvar lg = []\n\tvar kz = 0\n"
			       "\tvar kds = [{}, {}, {}, {}, {\"a\": 1.5, 2.0: 3, -1: 4}]\n"
			       "\tfor kdi in range(12):\n\t\tkds[0][kdi] = float(kdi % 5) * 0.5\n\t\tkds[1][kdi] = kdi * 7\n"
			       "\t\tkds[2][kdi * 37 - 100] = kdi * 0.25\n\t\tkds[3][kdi * 37 - 100] = kdi\n\t\tkds[4][kdi] = kdi - 6\n";
		}
		for (int i = 0; i < kd_steps; i++) {
			static const char *const ops[] = { " + ", " - ", " * ", " / ", " % ", " + ", " * ", " - " };
			static const char *const operands[] = { "0.5", "3", "kz", "-2147483647", "2.25", "", "1", "0" }; // [5]: the step's own local
			static const char *const keys[] = { "kdi", "kdi * 37 - 100", "-1", "\"a\"", "2.0", "kdi + 12", "11 - kdi", "(kdi * 5) % 12" };
			static const char *const values[] = { "\"s\"", "null", "[1]", "0.5", "7", "-3", "2147483647", "1.0" };
			const int statement = pick(8);
			const int which = pick(5);
			const int k = pick(8);
			const int k2 = pick(8);
			const std::string op = ops[pick(8)];
			const std::string op2 = ops[pick(8)];
			const std::string n = std::to_string(i);
			const std::string o = "kdo" + n;
			const int operand = pick(8);
			const std::string b = operand == 5 ? o : operands[operand];
			const std::string d = "kd" + n;
			const std::string at = std::string("kds[") + std::to_string(which) + "]";
			line(1, "var " + d + " = " + at);
			line(1, "var " + o + " = " + std::to_string(k2 - 3));
			switch (statement) {
				case 0:
				case 1:
				case 2:
					line(1, "for kdi in range(" + std::to_string(4 + k) + "):");
					line(2, "if typeof(" + d + ") == TYPE_ARRAY or (" + d + ".has(" + keys[k] + ") and " + d + ".has(" + keys[k2] + ")):");
					line(3, d + "[" + keys[k] + "] = " + d + "[" + keys[k] + "]" + op + b + op2 + d + "[" + keys[k2] + "]");
					break;
				case 3:
					line(1, "for kdi in range(" + std::to_string(2 + k) + "):");
					if (k2 & 1) {
						// One step between the read and the write.
						line(2, d + "[" + keys[k] + "] " + op.substr(1, 1) + "= " + b);
					} else {
						line(2, d + "[" + keys[k] + "] = (" + d + "[" + keys[k] + "]" + op + o + ") * " + b);
					}
					break;
				case 4:
					line(1, d + "[" + std::to_string(k) + "] = " + values[k2]);
					break;
				case 5:
					line(1, "var kde" + n + " = " + d);
					line(1, "if " + d + ".has(" + std::to_string(k) + "):");
					line(2, "kde" + n + "[" + std::to_string(k) + "] = " + d + "[" + std::to_string(k) + "]" + op + b);
					line(1, "lg.append(kde" + n + ".has(" + std::to_string(k) + "))");
					break;
				case 6:
					line(1, d + ".erase(" + std::to_string(k) + ")");
					line(1, d + "[" + std::to_string(k) + "] = " + std::to_string(k2));
					break;
				default:
					if (k2 & 1) {
						line(1, at + " = [1, 2.5, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12]");
					} else {
						line(1, "for kdi in range(3):");
						line(2, at + "[kdi] = " + at + "[kdi]" + op + at + "[kdi + 1]");
					}
					break;
			}
			line(1, "lg.append(" + at + ")");
			line(1, "if typeof(" + d + ") == TYPE_DICTIONARY:");
			line(2, "lg.append(" + d + ".keys())");
		}
		if (kd_steps) {
			line(1, "kds = null");
			line(1, "return lg");
		}
		// Records' fields counted under their names, in member and index
		// syntax, by constants, by a local that turns real, text or null,
		// and by one int step over it (+, -, * and / by a constant, * of
		// two locals); the records read out of a list whose
		// entries are replaced by other records, the same record twice, a
		// constant's record and other kinds; fields that turn real, text or
		// null, are erased, or are written anew under keys made from
		// pieces; records grown past the size where their keys get a
		// finder, and cleared. Errors end fcw; what it logged stays in the caller's
		// list.
		const int fc_steps = pick(8);
		if (fc_steps) {
			out.insert(return_at, "\tvar fclg = []\n\tfcw(fclg)\n\tout.append(fclg)\n");
			out += "\nconst FCK = {\"n\": 4, \"m\": 1, \"f\": 2}\n"
			       "func fcw(lg):\n"
			       "\tvar fcl = [{\"n\": 1, \"m\": 2, \"f\": 0}, {\"n\": 5, \"m\": -1, \"f\": 3}, {\"m\": 0, \"n\": 7, \"f\": 1}]\n"
			       "\tvar fcby = 2\n";
		}
		for (int i = 0; i < fc_steps; i++) {
			static const char *const fields[] = { "n", "m", "f", "n" };
			static const char *const operands[] = { "1", "fcby", "fcby + 1", "2147483647", "fcby / 2", "fcby * fcby", "0.5", "fcby - 3" };
			static const char *const values[] = { "4", "2147483647", "0.5", "\"s\"", "null", "-2", "true", "fcl.size()" };
			static const char *const records[] = { "{\"n\": 2, \"m\": 0, \"f\": 1}", "5", "fcl[0]", "{}", "FCK", "{\"f\": 0.5, \"n\": 1, \"m\": 2147483647}",
				                                  "{\"n\": \"s\", \"m\": 1, \"f\": 0}", "fcl[1]" };
			const int statement = pick(8);
			const int k = pick(8);
			const int k2 = pick(8);
			const std::string f = fields[pick(4)];
			const bool by_index = pick(2);
			const std::string operand = operands[pick(8)];
			const std::string n = std::to_string(i);
			const std::string a = "fca" + n;
			const std::string fa = by_index ? a + "[\"" + f + "\"]" : a + "." + f;
			const std::string op = k2 & 1 ? " -= " : " += ";
			switch (statement) {
				case 0:
				case 1:
					line(1, "var " + a + " = fcl[" + std::to_string(k % 3) + "]");
					line(1, fa + op + operand);
					line(1, "lg.append(" + a + "." + f + ")");
					break;
				case 2:
					line(1, "for fci" + n + " in range(3):");
					line(2, "var " + a + " = fcl[(fci" + n + " + " + std::to_string(k) + ") % 3]");
					line(2, fa + op + operand);
					line(2, a + (by_index ? "." + f : "[\"" + f + "\"]") + (k2 & 2 ? " += 1" : " -= fcby"));
					line(2, "lg.append(" + fa + ")");
					break;
				case 3:
					line(1, "fcl[" + std::to_string(k % 3) + "] = " + records[k2]);
					break;
				case 4:
					line(1, "fcby = " + std::string(values[k2]));
					break;
				case 5:
					line(1, "var " + a + " = fcl[" + std::to_string(k % 3) + "]");
					if (k2 < 4) {
						line(1, fa + " = " + values[k]);
					} else if (k2 == 4) {
						line(1, "for fcj" + n + " in range(18):");
						line(2, a + "[str(fcj" + n + ")] = fcj" + n);
					} else if (k2 == 5) {
						line(1, a + ".erase(\"" + f + "\")");
						line(1, a + "[\"" + f + "\" + str(\"\")] = " + values[k]);
					} else if (k2 == 6) {
						line(1, a + ".clear()");
					} else {
						line(1, a + ".erase(\"" + f + "\")");
					}
					break;
				case 6:
					line(1, "var " + a + " = FCK");
					line(1, fa + op + operand);
					line(1, "lg.append([" + a + "." + f + ", FCK." + f + "])");
					break;
				default:
					line(1, "lg.append(fcl[" + std::to_string(k % 3) + "])");
					break;
			}
		}
		if (fc_steps) {
			line(1, "fcl = null");
		}
		// Objects that log their release read into locals out of a
		// dictionary (int, text and missing keys, and a key held in a
		// member), a list and a member, with
		// the next local declared after each taking over the last share of
		// another object, a record, a number or a text, the holders let go
		// or replaced, and the call ended right after by a return, by an
		// error in a later read or in the step that writes the read's
		// temporary again, or by a read in a loop failing on a later round.
		// The log holds the order the objects went in.
		const int lv_steps = pick(8);
		if (lv_steps) {
			out.insert(return_at, "\tvar lvlg = []\n\tfor lvk in range(" + std::to_string(lv_steps) + "):\n\t\tlvlg.append(lvw(lvlg, lvk))\n\tout.append(lvlg)\n");
			out += "\nclass LvNoisy:\n\tvar n = 0\n\tvar item = null\n\tvar key = 3\n\tvar seen\n"
			       "\tfunc _notification(what):\n\t\tif what == 1 and typeof(seen) == TYPE_ARRAY:\n\t\t\tseen.append([\"lv gone\", n])\n"
			       "func lvn(lg, n):\n\tvar z = LvNoisy.new()\n\tz.n = n\n\tz.seen = lg\n\treturn z\n"
			       "func lvw(lg, lvk):\n"
			       "\tvar lvkeep = lvn(lg, 90)\n"
			       "\tvar lvd = {0: lvn(lg, 0), 1: lvn(lg, 1), \"s\": lvn(lg, 2), 3: {\"r\": lvn(lg, 3)}, 4: 7}\n"
			       "\tvar lvl = [lvn(lg, 10), 5, lvn(lg, 11), [lvn(lg, 12)]]\n"
			       "\tvar lvh = lvn(lg, 20)\n\tlvh.item = lvn(lg, 21)\n";
		}
		for (int i = 0; i < lv_steps; i++) {
			static const char *const reads[] = { "lvd[0]", "lvd[1]", "lvd[\"s\"]", "lvd[3]", "lvd[9]", "lvl[0]", "lvl[3]", "lvl[7]", "lvh.item", "lvd[4]", "lvd[lvh.key]", "lvl[lvh.key]" };
			static const char *const betweens[] = { "lvkeep", "lvd[1]", "lvn(lg, 30)", "3", "\"t\"", "lvd[5]", "lvl[2]", "lvh" };
			static const char *const drops[] = { "lvkeep = null", "lvd = null", "lvl = null", "lvh = null", "lvd[0] = 1", "lvh.item = null", "pass", "lvl.clear()" };
			static const char *const ends[] = { "return lvk", "return lva.n", "return lva.missing", "return lva + 1", "lvkeep = lvd[8]", "pass", "return typeof(lvb)", "lvkeep = lva" };
			const int read = pick(12);
			const int between = pick(8);
			const int drop = pick(8);
			const int drop2 = pick(8);
			const int end = pick(8);
			const bool looped = pick(3) == 0;
			const std::string n = std::to_string(i);
			line(1, "if lvk == " + n + ":");
			if (looped) {
				line(2, "for lvj in [0, " + std::to_string(pick(6)) + "]:");
				line(3, "var lva = lvd[lvj]");
				line(3, "var lvb = lvl[lvj]");
				line(3, "lg.append(typeof(lva))");
				line(2, "return lvk");
				continue;
			}
			line(2, std::string("var lva = ") + reads[read]);
			line(2, std::string("var lvb = ") + betweens[between]);
			line(2, drops[drop]);
			line(2, drops[drop2]);
			line(2, ends[end]);
			line(2, "lg.append([\"lv step\", lvk])");
		}
		if (lv_steps) {
			line(1, "return -1");
		}
		// The caller's self handed to methods of other objects (`t.poke(d,
		// self)`) at sites that meet three classes, whose methods read it,
		// keep it, hand it back or on, or put it in a list, among up to
		// four arguments, in statements and in expressions; targets
		// replaced by objects and values of other kinds or by a caller,
		// hubs replaced, too few arguments or ones of the wrong kind, a
		// callee that yields, one that detaches the caller's script or its
		// own. No ring forms: a hub holds no target, the log holds neither.
		const int ss_steps = pick(8);
		if (ss_steps) {
			out.insert(return_at, "\tout.append(ssw())\n");
			out += "\nclass SsA:\n\tvar hp = 5\n\tvar kept = null\n"
			       "\tfunc poke(d, from):\n\t\thp -= d + from.v\n\t\treturn hp\n"
			       "\tfunc note(a, from, b, c):\n\t\thp += a * b - c + from.v\n"
			       "\tfunc keep(from):\n\t\tkept = from\n\t\treturn 1\n"
			       "\tfunc back(d, from):\n\t\treturn from\n"
			       "\tfunc sleepy(from):\n\t\tyield()\n\t\treturn from.v\n"
			       "\tfunc cut(from):\n\t\tfrom.set_script(null)\n\t\treturn 3\n"
			       "class SsB:\n\tvar hp = 7\n\tvar kept = null\n"
			       "\tfunc poke(d, from):\n\t\tkept = from\n\t\treturn d * 2\n"
			       "\tfunc note(a, from, b, c):\n\t\thp -= from.bump(a + b + c)\n"
			       "\tfunc keep(from):\n\t\treturn from.v\n"
			       "\tfunc back(d, from):\n\t\treturn d\n"
			       "\tfunc sleepy(from):\n\t\treturn from.v + 1\n"
			       "\tfunc cut(from):\n\t\tset_script(null)\n\t\treturn 4\n"
			       "class SsC:\n\tvar hp = 9\n"
			       "\tfunc poke(d, from):\n\t\treturn from.v - d + hp\n"
			       "\tfunc note(a, from, b, c):\n\t\thp += from.v\n"
			       "\tfunc keep(from):\n\t\tvar l = [from, hp]\n\t\treturn l.size()\n"
			       "\tfunc back(d, from):\n\t\treturn [d, from.v]\n"
			       "\tfunc sleepy(from):\n\t\tyield()\n\t\treturn hp\n"
			       "\tfunc cut(from):\n\t\treturn from.v\n"
			       "class SsHub:\n\tvar v = 2\n"
			       "\tfunc bump(k):\n\t\tv += k\n\t\treturn v\n"
			       "\tfunc hit(t, d):\n\t\treturn t.poke(d, self)\n"
			       "\tfunc hit_void(t, a, b):\n\t\tt.note(a, self, b, 1)\n"
			       "\tfunc hit_keep(t):\n\t\treturn t.keep(self)\n"
			       "\tfunc hit_back(t, d):\n\t\treturn t.back(d, self)\n"
			       "\tfunc hit_few(t):\n\t\treturn t.poke(self)\n"
			       "\tfunc hit_bad(t):\n\t\treturn t.poke(\"x\", self)\n"
			       "\tfunc hit_sleepy(t):\n\t\treturn t.sleepy(self)\n"
			       "\tfunc hit_cut(t):\n\t\tvar r = t.cut(self)\n\t\treturn r\n"
			       "\nfunc ssw():\n\tvar lg = []\n"
			       "\tvar sst = [SsA.new(), SsB.new(), SsC.new(), SsA.new()]\n"
			       "\tvar ssh = [SsHub.new(), SsHub.new()]\n";
		}
		for (int i = 0; i < ss_steps; i++) {
			static const char *const values[] = { "1", "3", "2.5", "\"s\"", "null", "-7", "2147483647", "0" };
			static const char *const others[] = { "SsA.new()", "SsB.new()", "SsC.new()", "Reference.new()", "3", "null", "ssh[0]", "SsC.new()" };
			const int statement = pick(8);
			const int k = pick(8);
			const int k2 = pick(8);
			const std::string value = values[pick(8)];
			const std::string n = std::to_string(i);
			const std::string h = "ssh[" + std::to_string(k2 % 2) + "]";
			const std::string t = "sst[" + std::to_string(k % 4) + "]";
			switch (statement) {
				case 0:
					line(1, "for ssi" + n + " in range(4):");
					line(2, "lg.append(" + h + ".hit(sst[(ssi" + n + " + " + std::to_string(k) + ") % 4], ssi" + n + "))");
					line(2, h + ".hit_void(sst[ssi" + n + "], ssi" + n + ", " + value + ")");
					break;
				case 1:
					line(1, "lg.append([" + h + ".hit_keep(" + t + "), " + h + ".hit_back(" + t + ", " + value + ")])");
					break;
				case 2:
					line(1, "lg.append(" + h + ".hit(" + t + ", " + value + ") + " + h + ".hit(sst[" + std::to_string(k2 % 4) + "], 1))");
					break;
				case 3:
					line(1, "lg.append(" + h + (k2 & 1 ? ".hit_few(" : ".hit_bad(") + t + "))");
					break;
				case 4:
					line(1, t + " = " + others[k2]);
					break;
				case 5: {
					const std::string st = "sss" + n;
					line(1, "var " + st + " = " + h + ".hit_sleepy(" + t + ")");
					line(1, "if typeof(" + st + ") == TYPE_OBJECT:");
					line(2, "lg.append(" + st + ".resume())");
					line(1, "else:");
					line(2, "lg.append(" + st + ")");
				} break;
				case 6:
					line(1, "lg.append(" + h + ".hit_cut(" + t + "))");
					line(1, "lg.append(" + h + ".get_script() == null)");
					break;
				default:
					if (k2 & 4) {
						line(1, h + " = SsHub.new()");
					}
					line(1, h + ".bump(" + value + ")");
					line(1, "lg.append(" + h + ".v)");
					break;
			}
		}
		if (ss_steps) {
			line(1, "sst = null");
			line(1, "ssh = null");
			line(1, "return lg");
		}
		// Number constants read by the operators from slots of the frame
		// (made for those read in loops): on either side of +
		// - * / %, in comparisons with a sum of a constant, over locals
		// that turn int, real, NaN, infinite, text, bool or null; in a
		// loop, in pushed calls of functions with no loop, in a call
		// that yields and is resumed, and in a function entered by a
		// default argument. Errors end csw; what it logged stays.
		const int cs_steps = pick(8);
		if (cs_steps) {
			out.insert(return_at, "\tvar cslg = []\n\tcsw(cslg)\n\tout.append(cslg)\n");
			out += "\nfunc csf(v, w = 0.5):\n\tif v > w + 1.5:\n\t\treturn v * 0.25 - w\n\treturn 2.5 - v * 0.5 + w / 4.0\n"
			       "func csy(v):\n\tvar t = v * 0.5\n\tfor i in range(2):\n\t\tyield()\n\t\tt = t * 1.5 + 0.25\n\treturn t\n"
			       "func csg(v):\n\treturn v * 0.75 + 0.5 - 1.25 * v\n"
			       "func csw(lg):\n"
			       "\tvar csz = 0.0\n\tvar csa = 3\n\tvar csb = 1.5\n";
		}
		for (int i = 0; i < cs_steps; i++) {
			static const char *const constants[] = { "0.5", "1.5", "-2.25", "3", "0", "0.0", "1e9", "-1" };
			static const char *const ops[] = { " + ", " - ", " * ", " / ", " % " };
			static const char *const compares[] = { " < ", " <= ", " > ", " >= ", " == ", " != " };
			static const char *const values[] = { "7", "-2.5", "csz / csz", "1.0 / csz", "-1.0 / csz", "\"s\"", "null", "true" };
			const int statement = pick(8);
			const int k = pick(8);
			const int k2 = pick(8);
			const std::string op = ops[pick(5)];
			const std::string cmp = compares[pick(6)];
			const std::string n = std::to_string(i);
			const std::string c = constants[k];
			const std::string c2 = constants[k2];
			switch (statement) {
				case 0:
					line(1, "lg.append(csa" + op + c + ")");
					line(1, "lg.append(" + c2 + op + "csb)");
					break;
				case 1:
					line(1, "for csi" + n + " in range(3):");
					line(2, "csa = csa" + op + c);
					line(2, "lg.append([csa" + cmp + c2 + ", " + c2 + cmp + "csb])");
					break;
				case 2:
					line(1, "for csi" + n + " in range(2):");
					line(2, "if csa" + cmp + "csb + " + c + ":");
					line(3, "lg.append(" + std::to_string(k) + ")");
					line(2, "elif csb" + cmp + c2 + ":");
					line(3, "lg.append(csb * " + c + ")");
					break;
				case 3:
					line(1, "for csi" + n + " in range(2):");
					line(2, "csb = csb * " + c + " + " + c2);
					line(2, "lg.append(csb)");
					break;
				case 4:
					line(1, (k2 & 1 ? "csa = " : "csb = ") + std::string(values[k]));
					break;
				case 5:
					line(1, "lg.append(csf(csa" + std::string(k2 & 1 ? ", csb" : "") + "))");
					line(1, "lg.append(csg(csb))");
					break;
				case 6:
					line(1, "var csst" + n + " = csy(" + std::string(k2 & 1 ? "csa" : "csb") + ")");
					line(1, "csst" + n + " = csst" + n + ".resume()");
					line(1, "lg.append(csst" + n + ".resume())");
					break;
				default:
					line(1, "for csi" + n + " in [1, 2.5, csa, csb]:");
					line(2, "lg.append(csi" + n + op + c + " - " + c2 + op + "csi" + n + ")");
					break;
			}
		}
		// Objects made by `new` of class constants: arguments from stack
		// slots, members, constants, a list's element, self, too many; a
		// sibling class made from an inner class's function, a base's
		// class made from a derived one's, a class whose static `new`
		// comes first, a constant that is no class, `new` as a statement,
		// and an _init that takes the calling object's script away (its
		// call stops). Errors end cnw; what it logged stays in the caller's
		// list.
		const int cn_steps = pick(8);
		if (cn_steps) {
			out.insert(return_at, "\tvar cnlg = []\n\tcnw(cnlg)\n\tout.append(cnlg)\n");
			out += "\nconst CNK = 3\n"
			       "class CnA:\n\tvar v = 1\n\tvar w = null\n\tfunc _init(a = 0, b = null):\n\t\tv = a\n\t\tw = b\n"
			       "\tfunc mk(k):\n\t\treturn CnB.new(k)\n"
			       "class CnB:\n\tvar v = 2\n\tfunc _init(a):\n\t\tv = a * 2\n"
			       "class CnC extends CnA:\n\tvar u = 5\n\tfunc mk2(k):\n\t\treturn CnA.new(k + u)\n"
			       "class CnS:\n\tstatic func new(a = 1):\n\t\treturn a + 100\n"
			       "class CnCut:\n\tfunc _init(o):\n\t\to.set_script(null)\n"
			       "class CnH:\n\tvar n = 4\n\tfunc go(k):\n\t\tvar me = self\n\t\tvar c = CnCut.new(me)\n\t\treturn [c, k]\n"
			       "func cnw(lg):\n"
			       "\tvar cnm = [1, \"s\", 2.5, null]\n";
		}
		for (int i = 0; i < cn_steps; i++) {
			static const char *const args[] = { "()", "(k)", "(CNK, k)", "(cnm[k % 4], cnm)", "(k, self)", "(1, 2, 3)", "(cnm[1])", "(k * 2)" };
			const int statement = pick(8);
			const int k = pick(8);
			const int a = pick(8);
			const std::string n = std::to_string(i);
			const std::string ks = std::to_string(k);
			std::string arg = args[a];
			for (size_t at = arg.find('k'); at != std::string::npos; at = arg.find('k', at + ks.size())) {
				arg.replace(at, 1, ks);
			}
			const std::string o = "cno" + n;
			switch (statement) {
				case 0:
					line(1, "var " + o + " = CnA.new" + arg);
					line(1, "lg.append(" + o + " == null)");
					line(1, "if " + o + " != null:");
					line(2, "lg.append([" + o + ".v, typeof(" + o + ".w)])");
					line(2, o + ".w = null");
					break;
				case 1:
					line(1, "for cni" + n + " in range(" + std::to_string(1 + k % 4) + "):");
					line(2, "lg.append(CnB.new(cni" + n + " + " + ks + ").v)");
					break;
				case 2:
					line(1, "lg.append(CnA.new(" + ks + ").mk(" + ks + ").v)");
					break;
				case 3:
					line(1, "var " + o + " = CnC.new(" + ks + ")");
					line(1, "lg.append([" + o + ".mk2(" + ks + ").v, " + o + ".v, CnC.new().u])");
					break;
				case 4:
					line(1, "lg.append([CnS.new(" + ks + "), CnS.new()])");
					break;
				case 5:
					if (k == 0) {
						line(1, "lg.append(CNK.new())");
					} else {
						line(1, "lg.append(typeof(CnA.new" + arg + "))");
					}
					break;
				case 6:
					line(1, "CnA.new" + arg);
					line(1, "CnB.new(" + ks + ")");
					line(1, "lg.append(\"made\")");
					break;
				default:
					line(1, "var " + o + " = CnH.new()");
					line(1, "lg.append(" + o + ".go(" + ks + "))");
					line(1, "lg.append(" + o + ".get_script() == null)");
					break;
			}
		}
		// Members of other objects updated and worked out into
		// temporaries that held objects: objects of two classes (one
		// member behind a setter in one of them) read out of a dictionary
		// by name into locals, then `s = (s + u.hp) * 3` and the like
		// (+, -, * of ints, wrapping, a member turned real, text or null),
		// `u.hp -= k`, `u.hp = v`, members read into temporaries that held
		// an object whose last count they drop (its release logged), the
		// dictionary's entries replaced or erased under the locals. Errors
		// end muw; what it logged stays in the caller's list.
		const int mu_steps = pick(8);
		if (mu_steps) {
			out.insert(return_at, "\tvar mulg = []\n\tmuw(mulg)\n\tout.append(mulg)\n");
			out += "\nclass MuA:\n\tvar hp = 3\n\tvar atk = 2\n\tvar n = 0\n\tvar seen\n"
			       "\tfunc _notification(what):\n\t\tif what == 1 and typeof(seen) == TYPE_ARRAY:\n\t\t\tseen.append([\"mu gone\", n])\n"
			       "class MuB:\n\tvar atk = 5\n\tvar n = 0\n\tvar hp = 2147483600 setget set_hp\n\tvar seen\n"
			       "\tfunc set_hp(v):\n\t\thp = v\n\t\tif typeof(seen) == TYPE_ARRAY:\n\t\t\tseen.append([\"mu set\", n])\n"
			       "func mun(lg, n):\n\tvar z = MuB.new()\n\tif n % 3 != 1:\n\t\tz = MuA.new()\n\tz.n = n\n\tz.seen = lg\n\treturn z\n"
			       "func muw(lg):\n"
			       "\tvar mud = {\"a\": mun(lg, 0), \"b\": mun(lg, 1), \"c\": mun(lg, 2)}\n"
			       "\tvar mus = 7\n\tvar muk = 2\n";
		}
		for (int i = 0; i < mu_steps; i++) {
			static const char *const names[] = { "\"a\"", "\"b\"", "\"c\"", "\"a\"" };
			static const char *const ops[] = { " + ", " - ", " * ", " + " };
			static const char *const values[] = { "4", "2147483647", "0.5", "\"s\"", "null", "-3", "muk", "mus" };
			const int statement = pick(8);
			const int k = pick(8);
			const int k2 = pick(8);
			const std::string name = names[pick(4)];
			const std::string op = ops[pick(4)];
			const std::string n = std::to_string(i);
			const std::string u = "muu" + n;
			switch (statement) {
				case 0:
				case 1:
					line(1, "var " + u + " = mud[" + name + "]");
					line(1, "mus = (mus" + op + u + ".hp)" + (k2 & 1 ? " * 3" : " - muk"));
					line(1, "lg.append(mus)");
					break;
				case 2:
					line(1, "for mui" + n + " in range(3):");
					line(2, "var " + u + " = mud[[\"a\", \"b\", \"c\"][(mui" + n + " + " + std::to_string(k) + ") % 3]]");
					line(2, u + ".hp" + (k2 & 1 ? " -= " : " += ") + (k2 & 2 ? "muk" : std::to_string(k)));
					line(2, "mus = mus" + op + u + ".atk");
					line(2, "lg.append([" + u + ".hp, mus])");
					break;
				case 3:
					line(1, "var " + u + " = mud[" + name + "]");
					line(1, u + (k2 & 1 ? ".hp = " : ".atk = ") + values[k]);
					break;
				case 4:
					line(1, "mud[" + name + "] = mun(lg, " + std::to_string(10 + i) + ")");
					break;
				case 5:
					// The temporary keeps the last count of the object the
					// local let go, which the next step's result drops.
					line(1, "var " + u + " = mun(lg, " + std::to_string(20 + i) + ")");
					line(1, u + " = null");
					line(1, "mus = mus" + op + "muk");
					line(1, "lg.append(mus)");
					break;
				case 6:
					line(1, "var " + u + " = mud[" + name + "]");
					line(1, "mud.erase(" + name + ")");
					line(1, "lg.append(" + u + ".hp" + op + "mus)");
					line(1, u + " = null");
					line(1, "mus = mus" + op + "muk");
					line(1, "mud[" + name + "] = mun(lg, " + std::to_string(30 + i) + ")");
					break;
				default:
					line(1, "muk = " + std::string(values[k]));
					break;
			}
		}
		if (mu_steps) {
			line(1, "mud = null");
		}
		// Records' fields read alone into expressions, in member and index
		// syntax, from a local some statement writes by a text key: ints,
		// reals, texts, bools and nulls; over temporaries that still hold
		// the record read before, and texts read over a local holding a
		// text; records replaced by other records, an object of Inner with
		// members of the same names, null, an int or a list; fields turned
		// another kind, erased, written anew under keys made from pieces;
		// records grown past the size where their keys get a finder, and
		// cleared; a constant's record. Errors end rdfw; what it logged
		// stays in the caller's list.
		const int rdf_steps = pick(8);
		if (rdf_steps) {
			out.insert(return_at, "\tvar rdflg = []\n\trdfw(rdflg)\n\tout.append(rdflg)\n");
			out += "\nconst RDFK = {\"f\": 4, \"g\": 0.5, \"t\": \"k\"}\n"
			       "func rdfw(lg):\n"
			       "\tvar rdfl = [{\"f\": 1, \"g\": 2.5, \"t\": \"a\", \"b\": true}, {\"f\": -5, \"g\": -1, \"t\": \"b\", \"b\": null}, "
			       "{\"t\": \"c\", \"g\": 0.25, \"f\": 7, \"b\": false}]\n"
			       "\tvar rdfa = rdfl[0]\n\tvar rdft = \"\"\n";
		}
		for (int i = 0; i < rdf_steps; i++) {
			static const char *const fields[] = { "f", "g", "t", "b" };
			static const char *const ops[] = { " + ", " - ", " * ", " < ", " >= ", " == ", " / ", " + 1 - " };
			static const char *const values[] = { "3", "0.5", "\"s\"", "null", "[1]", "{\"f\": 1}", "true", "-2147483648" };
			static const char *const records[] = { "{\"f\": 2, \"g\": 1, \"t\": \"r\"}", "Inner.new()", "null", "5", "[2]", "{}",
				                                   "{\"g\": 0.5, \"f\": 1.5, \"t\": \"q\", \"b\": 1}", "RDFK" };
			const int statement = pick(8);
			const int k = pick(8);
			const int k2 = pick(8);
			const std::string f = fields[pick(4)];
			const std::string g = fields[pick(4)];
			const bool by_index = pick(2);
			const std::string op = ops[pick(8)];
			const std::string n = std::to_string(i);
			const std::string fa = by_index ? "rdfa[\"" + f + "\"]" : "rdfa." + f;
			const std::string ga = by_index ? "rdfa." + g : "rdfa[\"" + g + "\"]";
			switch (statement) {
				case 0:
				case 1:
					line(1, "rdfa = rdfl[" + std::to_string(k % 3) + "]");
					line(1, "lg.append(" + fa + op + ga + ")");
					break;
				case 2:
					line(1, "for rdfi" + n + " in range(3):");
					line(2, "rdfa = rdfl[(rdfi" + n + " + " + std::to_string(k) + ") % 3]");
					line(2, "var rdfv" + n + " = " + fa + op + "2");
					line(2, "lg.append(rdfv" + n + ")");
					break;
				case 3:
					line(1, "rdfl[" + std::to_string(k % 3) + "] = " + records[k2]);
					break;
				case 4:
					line(1, "rdfl[" + std::to_string(k % 3) + "][\"" + f + "\"] = " + values[k2]);
					break;
				case 5:
					line(1, "rdfa = rdfl[" + std::to_string(k % 3) + "]");
					if (k2 < 3) {
						line(1, "for rdfj" + n + " in range(18):");
						line(2, "rdfa[str(rdfj" + n + ")] = rdfj" + n);
					} else if (k2 < 5) {
						line(1, "rdfa.erase(\"" + f + "\")");
						line(1, "rdfa[\"" + f + "\" + str(\"\")] = " + values[k]);
					} else if (k2 == 5) {
						line(1, "rdfa.clear()");
					} else {
						line(1, "rdfa.erase(\"" + f + "\")");
					}
					break;
				case 6:
					line(1, k2 & 1 ? "rdfa = RDFK" : "rdfa = rdfl[" + std::to_string(k % 3) + "]");
					line(1, "rdft = " + fa);
					line(1, "rdft = " + ga);
					line(1, "lg.append(rdft)");
					break;
				default:
					line(1, "lg.append(rdfl[" + std::to_string(k % 3) + "])");
					break;
			}
		}
		if (rdf_steps) {
			line(1, "rdfa[\"z\"] = 0");
			line(1, "rdfa = null");
			line(1, "rdfl = null");
		}
		// Texts made again (`tks[a] + "-" + tks[b]`) into a local, tested
		// with has() and then read, counted and written under their keys,
		// in two dictionaries that took their keys from the same strings
		// (one walked often enough for a finder) and an alias; the
		// local changed after the lookup, a has() written over its own key,
		// keys erased and put back, a value that turns text. Errors end tkw;
		// what it logged stays in the caller's list.
		const int tk_steps = pick(8);
		if (tk_steps) {
			out.insert(return_at, "\tvar tklg = []\n\ttkw(tklg)\n\tout.append(tklg)\n");
			out += "\nfunc tkw(lg):\n"
			       "\tvar tks = [\"ab\", \"c\", \"\u00e9\", \"abc\"]\n"
			       "\tvar tkd = {\"ab-c\": 1, 3: 2}\n\tvar tke = {}\n\tvar tka = tkd\n"
			       "\tfor tki in range(20):\n\t\ttke[str(tki) + \"-c\"] = str(tki)\n";
		}
		for (int i = 0; i < tk_steps; i++) {
			static const char *const values[] = { "1", "-2147483648", "0.5", "\"s\"", "null", "2147483647", "true", "[1]" };
			const int statement = pick(8);
			const int a = pick(4);
			const int b = pick(4);
			const int v = pick(8);
			const std::string n = std::to_string(i);
			const std::string t = "tkt" + n;
			const std::string sa = "tks[" + std::to_string(a) + "]";
			const std::string sb = "tks[" + std::to_string(b) + "]";
			line(1, "var " + t + " = " + sa + " + \"-\" + " + sb);
			switch (statement) {
				case 0:
				case 1:
					line(1, "if tkd.has(" + t + "):");
					line(2, "tkd[" + t + "] += " + std::string(v < 4 ? "1" : values[v]));
					line(1, "else:");
					line(2, "tkd[" + t + "] = 1");
					line(2, "tke[" + t + "] = " + sb + " + \"-\" + " + sa);
					line(1, "lg.append(tkd[" + t + "])");
					break;
				case 2:
					if (v >= 4) {
						line(1, "for tkj" + n + " in range(200):");
						line(2, "var tkw" + n + " = str(tkj" + n + " % 25) + \"-c\"");
						line(2, "if tke.has(tkw" + n + "):");
						line(3, "lg.append(tke[tkw" + n + "])");
					}
					line(1, "if tke.has(" + t + "):");
					line(2, "var tko" + n + " = tke[" + t + "]");
					line(2, "if tkd.has(tko" + n + ") and tkd[tko" + n + "] >= tkd[" + t + "]:");
					line(3, "lg.append([tko" + n + ", tkd[tko" + n + "]])");
					break;
				case 3:
					line(1, "if tkd.has(" + t + "):");
					line(2, t + " += \"!\"");
					line(1, "lg.append([" + t + ", tkd.has(" + t + "), tke.has(" + t + ")])");
					break;
				case 4:
					line(1, t + " = tkd.has(" + t + ")");
					line(1, "lg.append(" + t + ")");
					break;
				case 5:
					line(1, "tka.erase(" + t + ")");
					line(1, "tkd[" + t + "] = " + values[v]);
					line(1, "lg.append(tkd.keys())");
					break;
				case 6:
					line(1, "if tka.has(" + t + "):");
					line(2, "tka[" + t + "] = " + values[v]);
					line(1, "lg.append([tka, tkd.has(" + t + ")])");
					break;
				default:
					line(1, "if tke.has(" + t + "):");
					line(2, "tke[" + t + "] += 1");
					line(1, "lg.append(tke.size())");
					break;
			}
		}
		if (tk_steps) {
			line(1, "lg.append(tkd)");
			line(1, "lg.append(tke)");
		}
		// Number steps on locals, members and list elements whose operands
		// are two ints, two reals, an int and a real either way round, or
		// a text, a vector, a bool or null (two numbers take the operator's
		// straight path, anything else the stored one): results written
		// into fresh locals, back into an operand, into a slot that held a
		// text, and a sum kept over a loop whose operand changes kind in
		// its second round; comparisons stored and tested; an inner-class
		// object's own members worked out by its methods; the ints at
		// their ends, a division or modulus by zero and a real under `%`,
		// whose errors end arw (what it logged stays in the caller's list).
		const int ar_steps = pick(8);
		if (ar_steps) {
			out.insert(return_at, "\tvar arlg = []\n\tarw(arlg)\n\tout.append(arlg)\n");
			out += "\nclass ArBody:\n\tvar x = 0.5\n\tvar n = 3\n"
			       "\tfunc step(k):\n\t\tx = x * k + n\n\t\tn = n - k\n\t\treturn [x, n, x < n, n * 0.5 >= x]\n"
			       "\nfunc arw(lg):\n"
			       "\tvar ar0 = 3\n\tvar ar1 = 0.5\n\tvar ar2 = -7\n\tvar ar3 = -1.25\n"
			       "\tvar arl = [1, 0.25, -3, 2.5, \"s\", 2147483647]\n\tvar arf = FloatArray([0.5, -1.5])\n"
			       "\tvar arb = ArBody.new()\n";
		}
		for (int i = 0; i < ar_steps; i++) {
			static const char *const values[] = { "2", "-0.75", "2147483647", "-2147483648", "0", "0.0", "\"s\"", "Vector2(1, 2)", "null", "true", "1e300", "5" };
			static const char *const ops[] = { "+", "-", "*", "/", "%" };
			static const char *const compares[] = { "<", "<=", ">", ">=", "==", "!=" };
			const int statement = pick(8);
			const std::string a = "ar" + std::to_string(pick(4));
			const std::string b = "ar" + std::to_string(pick(4));
			const std::string op = ops[pick(5) % (statement == 6 ? 5 : 4)];
			const std::string v = values[pick(sizeof(values) / sizeof(values[0]))];
			const std::string n = std::to_string(i);
			switch (statement) {
				case 0:
					line(1, "var art" + n + " = " + a + " " + op + " " + b + " * " + a);
					line(1, "lg.append([art" + n + ", typeof(art" + n + ")])");
					break;
				case 1:
					line(1, a + " = " + a + " " + op + " " + b);
					line(1, "lg.append(" + a + ")");
					if (pick(2)) {
						line(1, b + " = " + v);
					}
					break;
				case 2: {
					const std::string s = "ars" + n;
					const std::string j = "arj" + n;
					line(1, "var " + s + " = " + (pick(2) ? "0" : "0.0"));
					line(1, "for " + j + " in range(4):");
					line(2, s + " = " + s + " + " + a + " " + op + " " + b);
					line(2, "if " + j + " == 1:");
					line(3, a + " = " + v);
					line(1, "lg.append([" + s + ", " + a + "])");
				} break;
				case 3: {
					const std::string c = compares[pick(6)];
					line(1, "if " + a + " " + c + " " + b + ":");
					line(2, "lg.append([\"yes\", " + a + " " + op + " " + b + "])");
					line(1, "lg.append(" + a + " " + c + " " + b + ")");
				} break;
				case 4:
					// The result written over a local holding a text.
					line(1, "var arq" + n + " = str(" + a + ") + \"q\"");
					line(1, "arq" + n + " = " + a + " " + op + " " + b);
					line(1, "lg.append(arq" + n + ")");
					break;
				case 5:
					line(1, "lg.append(arb.step(" + a + "))");
					if (pick(2)) {
						line(1, "arb.x = " + v);
					}
					line(1, "lg.append(arb.x " + op + " " + b + ")");
					break;
				case 6:
					line(1, "lg.append(" + a + " " + op + " " + v + ")");
					break;
				default: {
					const std::string at = std::to_string(pick(6));
					line(1, "arl[" + at + "] = arl[" + at + "] " + op + " " + b + " * arl[" + std::to_string(pick(6)) + "]");
					line(1, "arf[" + std::to_string(pick(2)) + "] = arf[0] * " + a + " + arf[1]");
					line(1, "lg.append([arl, arf])");
				} break;
			}
		}
		if (ar_steps) {
			line(1, "lg.append([ar0, ar1, ar2, ar3])");
		}
		// Members of other objects written: objects over objects, nulls,
		// numbers and texts (the same object again, one whose last count
		// the member held, which logs its release), through a method on
		// self and its argument, ints and reals counted by constants and
		// locals; the objects replaced, given another class's script (whose
		// members lie in another order and are of other kinds) between the
		// steps; members updated by members of objects (`o.m += x.n`, `o.v =
		// o.v - x.v`). A member with a setter, one the class lacks and a
		// value of a kind the update refuses go through owt, whose error
		// ends it alone. Links are cut before an object is let go, so that none is
		// kept by a cycle.
		const int ow_steps = pick(8);
		if (ow_steps) {
			out.insert(return_at, "\tvar owlg = []\n\towr(owlg)\n\tout.append(owlg)\n");
			out += "\nclass Ow:\n\tvar hp = 10\n\tvar score = 0.5\n\tvar target = null\n\tvar parent = null\n\tvar guarded = 0 setget owg\n\tvar n = 0\n\tvar v = Vector2(1, 2)\n\tvar seen\n"
			       "\tfunc owg(v):\n\t\tguarded = v\n\t\tif typeof(seen) == TYPE_ARRAY:\n\t\t\tseen.append([\"set\", n, v])\n"
			       "\tfunc _notification(what):\n\t\tif what == 1 and typeof(seen) == TYPE_ARRAY:\n\t\t\tseen.append([\"gone\", n])\n"
			       "\tfunc link(p):\n\t\tp.parent = self\n\t\ttarget = p\n\t\tself.hp -= 1\n"
			       "\nclass Ow2:\n\tvar target = \"t\"\n\tvar v = 3\n\tvar n = 0\n\tvar hp = 2.5\n\tvar parent = null\n\tvar seen\n"
			       "\tfunc _notification(what):\n\t\tif what == 1 and typeof(seen) == TYPE_ARRAY:\n\t\t\tseen.append([\"gone2\", n])\n"
			       "\tfunc link(p):\n\t\tp.parent = self\n\t\tself.target = p\n"
			       "\nfunc own(lg, k):\n\tvar o = Ow.new()\n\to.n = k\n\to.seen = lg\n\treturn o\n"
			       "\nfunc owcut(o):\n\to.target = null\n\to.parent = null\n"
			       "\nfunc owt(lg, a, v, how):\n\tif how == 0:\n\t\ta.guarded = v\n\telif how == 1:\n\t\ta.score += v\n"
			       "\telif how == 2:\n\t\ta.hp = v\n\telif how == 3:\n\t\ta.hp -= v\n\telif how == 4:\n\t\ta.absent = v\n"
			       "\telif how == 5:\n\t\ta.parent.target = v\n\telif how == 6:\n\t\ta.hp += v.hp\n"
			       "\telif how == 7:\n\t\ta.v = a.v - v.v\n\telif how == 8:\n\t\ta.v *= v.hp\n\telif how == 9:\n\t\ta.hp = a.hp / v.n\n"
			       "\telse:\n\t\ta.score = a.score * v\n\tlg.append([\"owt\", how, a.hp, a.target == v])\n"
			       "\nfunc owr(lg):\n\tvar oa = own(lg, 1)\n\tvar ob = own(lg, 2)\n\tvar ok = 3\n\tvar oz = 0.25\n"
			       "\tvar ol = [null, 3, \"s\", 0.5, Vector2(1, 2), Reference.new(), [1], -2147483648]\n";
		}
		for (int i = 0; i < ow_steps; i++) {
			static const char *const values[] = { "oa", "ob", "null", "own(lg, 10 + " /* closed below */, "ol[ok % 8]", "3", "\"s\"", "oz" };
			// The first six are numbers whatever runs; oz and ol[7] may not be.
			static const char *const numbers[] = { "1", "3", "0.5", "ok", "-2147483648", "2147483647", "oz", "ol[7]" };
			const std::string n = std::to_string(i);
			const std::string a = pick(2) ? "oa" : "ob";
			const std::string other = a == "oa" ? "ob" : "oa";
			const int v = pick(8);
			const std::string value = v == 3 ? std::string(values[v]) + n + ")" : std::string(values[v]);
			const std::string member = pick(2) ? ".target" : ".parent";
			switch (pick(10)) {
				case 0:
				case 1:
					line(1, a + member + " = " + value);
					line(1, "lg.append([" + a + member + " == " + other + ", typeof(" + a + member + ")])");
					break;
				case 2: {
					const std::string by = pick(2) ? " += " : " -= ";
					line(1, a + ".n" + by + numbers[pick(6)]);
					line(1, "if typeof(" + a + ".v) == TYPE_VECTOR2 and typeof(" + other + ".v) == TYPE_VECTOR2:");
					line(2, pick(2) ? a + ".v += " + other + ".v" : a + ".v = " + a + ".v - " + a + ".v");
					line(1, "lg.append([oa.n, ob.n, oa.v, ob.v])");
				} break;
				case 3:
					line(1, a + ".link(" + (pick(2) ? other : a) + ")");
					line(1, "lg.append([oa.target == ob, ob.parent == oa, oa.hp, ob.hp])");
					break;
				case 4: {
					static const char *const changes[] = { "oa.set_script(Ow2)", "ob.set_script(Ow)", "ob = Ow2.new()", "oa = ob", "oa = own(lg, 30 + ", "ok += 1", "oz = ol[ok % 8]" };
					const int c = pick(7);
					if (c >= 2 && c <= 4) {
						line(1, "owcut(" + std::string(c == 2 ? "ob" : "oa") + ")");
					}
					line(1, c == 4 ? std::string(changes[c]) + n + ")" : std::string(changes[c]));
				} break;
				case 5: {
					const std::string given = pick(2) ? value : std::string(numbers[pick(8)]);
					const int how = pick(11);
					line(1, "owt(lg, " + a + ", " + given + ", " + std::to_string(how) + ")");
				} break;
				case 6: {
					// The same sites again and again, the value's kind
					// changing between the rounds.
					const std::string q = "owq" + n;
					const int rounds = 2 + pick(5);
					const std::string last = pick(2) ? other : "own(lg, 40 + " + q + ")";
					line(1, "for " + q + " in range(" + std::to_string(rounds) + "):");
					line(2, a + member + " = ol[(" + q + " + ok) % 8]");
					line(2, a + ".n += " + q);
					line(2, a + member + " = " + last);
					line(1, "lg.append([typeof(" + a + member + "), " + a + ".n])");
				} break;
				case 7:
					line(1, "ol[ok % 8] = " + value);
					break;
				case 8: {
					// By a number, or by a member of the other object or of
					// the same one, tested to hold numbers too.
					static const char *const operators[] = { " += ", " -= ", " *= ", " = " };
					const int by = pick(4);
					const int operand = pick(9);
					const std::string right = operand < 6 ? std::string(numbers[operand]) : operand == 6 ? other + ".n" : operand == 7 ? a + ".n" : other + ".hp";
					const std::string numeric = "(typeof(" + a + ".hp) == TYPE_INT or typeof(" + a + ".hp) == TYPE_REAL)";
					const std::string other_numeric = "(typeof(" + other + ".hp) == TYPE_INT or typeof(" + other + ".hp) == TYPE_REAL)";
					line(1, "if " + numeric + (operand == 8 ? " and " + other_numeric : std::string()) + ":");
					line(2, a + ".hp" + operators[by] + (by == 3 ? a + ".hp - " : std::string()) + right);
					line(1, "lg.append(" + a + ".hp)");
				} break;
				default:
					line(1, a + member + " = " + a);
					line(1, a + member + " = " + a + member);
					line(1, "lg.append(" + a + member + " == " + a + ")");
					break;
			}
		}
		if (ow_steps) {
			line(1, "lg.append([typeof(oa.target), typeof(ob.parent), oa.hp, ob.hp, oa.n, ob.n])");
			line(1, "owcut(oa)");
			line(1, "owcut(ob)");
			line(1, "lg.append(\"end\")");
		}
		// Chains of `+` (`a + "-" + b`, `"(" + x + ", " + y + ")"`), made at
		// once where every piece is a text, and literals joined to a text
		// worked out after them (`a + "-" + l[i]`): pieces from locals, an
		// object's members, literals, elements, str(), a method's result
		// and a member of another object; an empty text; the same local
		// twice; a piece that is not a text (a number, null, a list, a node
		// path, which joins as its text, a value that turns text or stops
		// being one between rounds) at any place of the chain, which the
		// stored steps report at theirs;
		// the result into a local, a member, a dictionary's key, a
		// comparison, or over one of its own pieces. Errors end cjw; what it
		// logged stays in the caller's list.
		const int cj_steps = pick(8);
		if (cj_steps) {
			out.insert(return_at, "\tvar cjlg = []\n\tcjw(cjlg)\n\tout.append(cjlg)\n");
			out += "\nclass CjBox:\n\tvar p = \"m\"\n\tvar q = \"\"\n\tvar r = 3\n\tvar made = \"\"\n"
			       "\tfunc mk(lg, x):\n\t\tmade = p + x + q\n\t\tlg.append(made)\n\t\treturn p + \":\" + x\n"
			       "\nfunc cjw(lg):\n"
			       "\tvar cja = \"ab\"\n\tvar cjb = \"\u00e9\"\n\tvar cje = \"\"\n\tvar cjn = 4\n"
			       "\tvar cjl = [\"x\", 2, \"yz\", null, [1], NodePath(\"n/p\")]\n\tvar cjo = CjBox.new()\n\tvar cjd = {}\n\tvar cjp = NodePath(\"a/b\")\n";
		}
		for (int i = 0; i < cj_steps; i++) {
			static const char *const pieces[] = { "cja", "cjb", "\"-\"", "cje", "cjo.p", "cjn", "cjl[@]", "str(cjn)", "\", \"", "cjo.r", "cjo.q", "cja", "cjp", "cjo.mk(lg, cjb)" };
			static const char *const turns[] = { "cjn = \"n\"", "cjn = 7", "cja = 1.5", "cja = \"ab\"", "cjo.r = \"r\"", "cjo.r = null", "cjo.q = \"q\"", "cjb = cja", "cjb = cjp" };
			const int turn_count = sizeof(turns) / sizeof(turns[0]);
			const int statement = pick(8);
			const int count = 3 + pick(4);
			const std::string n = std::to_string(i);
			std::string chain;
			for (int k = 0; k < count; k++) {
				std::string piece = pieces[pick(sizeof(pieces) / sizeof(pieces[0]))];
				const size_t at = piece.find('@');
				if (at != std::string::npos) {
					piece.replace(at, 1, std::to_string(pick(6)));
				}
				chain += (k ? " + " : "") + piece;
			}
			const std::string t = "cjt" + n;
			switch (statement) {
				case 0:
				case 1:
					line(1, "var " + t + " = " + chain);
					line(1, "lg.append(" + t + ")");
					break;
				case 2:
					line(1, "for cji" + n + " in range(3):");
					line(2, "var " + t + " = " + chain);
					line(2, "cjd[" + t + "] = cjd.get(" + t + ", 0) + 1");
					line(2, turns[pick(turn_count)]);
					line(1, "lg.append(cjd)");
					break;
				case 3:
					line(1, "cja = " + chain);
					line(1, "lg.append(cja)");
					break;
				case 4:
					line(1, "cjo.p = " + chain);
					line(1, "lg.append(cjo.mk(lg, cja))");
					break;
				case 5:
					line(1, "lg.append([" + chain + " == cja + cjb, cjo.mk(lg, " + chain + ")])");
					break;
				case 6:
					line(1, turns[pick(turn_count)]);
					break;
				default:
					line(1, "lg.append(cjo.mk(lg, cjb + \"-\" + cja))");
					break;
			}
		}
		if (cj_steps) {
			line(1, "lg.append([cja, cjb, cjn, cjo.p, cjo.made, cjd])");
		}
		// Calls on other objects (a local, a member, a list's element, a
		// funcref's target, in a walk over the list) whose callees end with
		// a plain value, with none, with a text or an object, into slots
		// that held either; base functions run on a derived object, reading
		// a class constant and making their class; the receiver's script
		// changed to one that lacks the method or takes other arguments, or
		// taken away by the callee itself; a caller whose script the callee
		// takes away; a callee that yields and is resumed; too many or too
		// few arguments. Errors end ocw; what it logged stays in the
		// caller's list.
		const int oc_steps = pick(8);
		if (oc_steps) {
			out.insert(return_at, "\tvar oclg = []\n\tocw(oclg)\n\toclg.append(ocm.get_script() != null and ocm.v)\n\tout.append(oclg)\n");
			out += "\nvar ocm = null\n"
			       "\nclass OcK:\n\tvar v = 4\n\tfunc scaled(x):\n\t\treturn v + x\n"
			       "\nclass OcA:\n\tconst OCK = 3\n\tvar v = 1\n\tvar t = \"a\"\n\tvar peer = null\n"
			       "\tfunc add(x):\n\t\tv = (v + x) % 1000\n\tfunc get_v():\n\t\treturn v\n"
			       "\tfunc scaled(x):\n\t\treturn v * OCK + x\n\tfunc text():\n\t\treturn t + str(v)\n"
			       "\tfunc me():\n\t\treturn self\n\tfunc half():\n\t\treturn v / 2.0\n"
			       "\tfunc two(a, b = 1):\n\t\treturn a - b + v\n\tfunc make():\n\t\treturn OcK.new()\n"
			       "\tfunc pass_on(x):\n\t\tif peer != null:\n\t\t\treturn peer.get_v() + x\n\t\treturn x\n"
			       "\tfunc cut(o):\n\t\to.set_script(null)\n\t\treturn v\n"
			       "\tfunc cut_self():\n\t\tset_script(null)\n\t\treturn 2\n"
			       "\tfunc gen(x):\n\t\tvar y = yield()\n\t\tv += 1\n\t\treturn x + y\n"
			       "\nclass OcB extends OcA:\n\tfunc get_v():\n\t\treturn v + 100\n"
			       "\tfunc side():\n\t\treturn OCK + scaled(1) + make().v\n"
			       "\nclass OcC:\n\tvar v = 5\n\tfunc get_v():\n\t\treturn -v\n\tfunc two(a):\n\t\treturn a\n"
			       "\nclass OcCaller:\n\tvar w = 1\n\tfunc go(o, lg):\n\t\tvar r = o.cut(self)\n\t\tlg.append([\"went on\", r, w])\n\t\treturn r\n"
			       "\nfunc ocw(lg):\n"
			       "\tvar ocl = [OcA.new(), OcB.new(), OcA.new()]\n\tocl[0].peer = ocl[1]\n\tocl[1].peer = ocl[2]\n"
			       "\tocm = ocl[2]\n\tvar ocx = ocl[0]\n\tvar ocr = 0\n\tvar ocf = funcref(ocl[1], \"get_v\")\n";
		}
		for (int i = 0; i < oc_steps; i++) {
			static const char *const values[] = { "1", "2.5", "\"s\"", "ocr", "-7", "null", "2147483647", "ocx" };
			static const char *const scripts[] = { "OcA", "OcB", "OcC" };
			const int statement = pick(16);
			const int k = pick(3);
			const int j = pick(3);
			const std::string value = values[pick(8)];
			const std::string n = std::to_string(i);
			const std::string at = "ocl[" + std::to_string(k) + "]";
			switch (statement) {
				case 0:
					line(1, "ocr = " + at + ".get_v()");
					line(1, "lg.append(ocr)");
					break;
				case 1:
					line(1, at + ".add(" + value + ")");
					break;
				case 2:
					line(1, "ocr = ocx.scaled(" + value + ")");
					line(1, "lg.append(ocr)");
					break;
				case 3:
					line(1, "lg.append(ocm.two(" + value + (j ? ", ocr" : "") + "))");
					break;
				case 4:
					line(1, "ocr = ocf.call_func()");
					line(1, "lg.append(ocr)");
					break;
				case 5:
					line(1, j ? "ocx = " + at + ".me()" : "ocx = " + at);
					break;
				case 6:
					line(1, "ocr = " + at + ".text()");
					line(1, "lg.append(ocr)");
					break;
				case 7:
					line(1, at + ".set_script(" + scripts[j] + ")");
					break;
				case 8:
					line(1, "var occ" + n + " = OcCaller.new()");
					line(1, "lg.append(occ" + n + ".go(" + at + ", lg))");
					line(1, "lg.append(occ" + n + ".get_script() == null)");
					break;
				case 9:
					line(1, "lg.append(" + at + ".cut_self())");
					if (j == 0) {
						line(1, at + " = OcB.new()");
					}
					break;
				case 10:
					line(1, "var ocs" + n + " = " + at + ".gen(ocr)");
					line(1, "lg.append(ocs" + n + ".resume(" + value + "))");
					break;
				case 11:
					line(1, j ? "ocr = " + at + ".two()" : "ocr = " + at + ".get_v(ocr)");
					break;
				case 12:
					line(1, "for oci" + n + " in range(" + std::to_string(2 + j * 5) + "):");
					line(2, "ocr = (ocr + ocl[oci" + n + " % 3].get_v()) % 1000");
					line(2, "ocl[(oci" + n + " + " + std::to_string(k) + ") % 3].add(oci" + n + ")");
					line(1, "lg.append([ocr, ocl[0].half()])");
					break;
				case 13:
					line(1, "ocr = " + at + ".make().scaled(" + std::to_string(j) + ")");
					line(1, "lg.append(ocr)");
					break;
				case 14:
					line(1, "lg.append(" + at + ".side())");
					break;
				default:
					line(1, at + ".peer = ocl[" + std::to_string(j) + "]" + (j == k ? ".make()" : ""));
					line(1, "lg.append(" + at + ".pass_on(" + value + "))");
					break;
			}
		}
		if (oc_steps) {
			line(1, "for oco in ocl:");
			line(2, "lg.append(oco.get_script() != null and oco.v)");
			line(1, "ocx = null");
		}
		// Fields of records and members of an object tested against
		// constants (`if r.hp <= 0:`, `if r["kind"] == "ore":`, `if r.heat
		// > 38.0:`) in a loop over a list holding records, an object of a
		// class with members of the same names, a record lacking them,
		// null and a list; the fields turned other kinds (a NaN, a text
		// for a number, a number for a text), erased and put back, the
		// list's entries replaced between rounds. Errors end ftw; what it
		// logged stays in the caller's list.
		const int ft_steps = pick(8);
		if (ft_steps) {
			out.insert(return_at, "\tvar ftlg = []\n\tftw(ftlg)\n\tout.append(ftlg)\n");
			out += "\nclass FtRec:\n\tvar hp = 2\n\tvar kind = \"ore\"\n\tvar heat = 38.0\n"
			       "\nfunc ftw(lg):\n"
			       "\tvar fts = [{\"hp\": 3, \"kind\": \"ore\", \"heat\": 37.5}, {\"hp\": 0, \"kind\": \"fish\", \"heat\": 39}, FtRec.new(), "
			       "{\"hp\": -1, \"kind\": \"\", \"heat\": 38.0}, {\"kind\": \"ore\"}, null, [1]]\n";
			line(1, "for fti in range(" + std::to_string(4 + pick(12)) + "):");
			const std::string stride = std::to_string(1 + pick(6));
			const std::string first = std::to_string(pick(7));
			line(2, "var ftr = fts[(fti * " + stride + " + " + first + ") % " + std::to_string(4 + pick(4)) + "]");
			line(2, "var ftnan = (fti + 1e308) * 10.0 - (fti + 1e308) * 10.0");
		}
		for (int i = 0; i < ft_steps; i++) {
			static const char *const fields[] = { "hp", "kind", "heat" };
			static const char *const ops[] = { "==", "!=", "<", "<=", ">", ">=" };
			static const char *const constants[] = { "0", "-1", "2147483647", "38.0", "0.5", "\"ore\"", "\"fish\"", "\"\"" };
			static const char *const values[] = { "1", "-2147483648", "38.0", "ftnan", "\"ore\"", "\"x\"", "null", "[0]" };
			const int statement = pick(6);
			const std::string f = fields[pick(3)];
			const std::string read = pick(2) ? "ftr." + f : "ftr[\"" + f + "\"]";
			const std::string op = ops[pick(6)];
			const std::string test = read + " " + op + " " + constants[pick(8)];
			const std::string n = std::to_string(i);
			switch (statement) {
				case 0:
				case 1:
				case 2:
					line(2, "if " + test + ":");
					line(3, "lg.append([" + n + ", fti])");
					if (statement == 1) {
						const std::string op2 = ops[pick(6)];
						line(2, "elif " + read + " " + op2 + " " + constants[pick(8)] + ":");
						line(3, "lg.append(-" + n + ")");
					}
					break;
				case 3:
					line(2, "if fti % " + std::to_string(2 + pick(4)) + " == 0:");
					{
						const std::string write = pick(2) ? "ftr." + f : "ftr[\"" + f + "\"]";
						line(3, write + " = " + values[pick(8)]);
					}
					break;
				case 4:
					line(2, "var ftk" + n + " = 0");
					line(2, "while " + test + " and ftk" + n + " < 3:");
					line(3, "ftk" + n + " += 1");
					line(3, "lg.append(" + read + ")");
					line(3, read + " = " + values[pick(8)]);
					break;
				default:
					if (pick(2)) {
						line(2, "if typeof(ftr) == TYPE_DICTIONARY and fti % 3 == 1:");
						line(3, "ftr.erase(\"" + f + "\")");
					} else {
						line(2, "fts[fti % 7] = " + std::string(pick(2) ? "{\"hp\": fti, \"kind\": str(fti), \"heat\": fti * 0.5}" : "FtRec.new()"));
					}
					break;
			}
		}
		if (ft_steps) {
			line(1, "lg.append(fts)");
		}
		// Walks of links that log their release (`while p != null:`,
		// `while p:`, `while p.next != null:`, `prev = p` before the step),
		// each link's `p = p.next` read into the walk's local over a loop
		// head entered from before the loop too: a local declared in the
		// body or before the loop holding another link, a record or a text,
		// links cut ahead or behind, the head let go, a next that turns an
		// int or a text, a walk run again from an outer loop, and the call
		// ended in the body by a return or an error (a missing member, the
		// next read of an int). The log holds the order the links went in.
		// Links are only ever given fresh links as their next, and only
		// below 50, so every walk ends.
		const int wk_steps = pick(8);
		if (wk_steps) {
			out.insert(return_at, "\tvar wklg = []\n\tfor wkk in range(" + std::to_string(wk_steps) + "):\n\t\twklg.append(wkw(wklg, wkk))\n\tout.append(wklg)\n");
			out += "\nclass WkLink:\n\tvar n = 0\n\tvar next = null\n\tvar seen\n"
			       "\tfunc _notification(what):\n\t\tif what == 1 and typeof(seen) == TYPE_ARRAY:\n\t\t\tseen.append([\"wk gone\", n])\n"
			       "func wkn(lg, n):\n\tvar z = WkLink.new()\n\tz.n = n\n\tz.seen = lg\n\treturn z\n"
			       "func wkchain(lg, from):\n\tvar h = wkn(lg, from)\n\tvar t = h\n\tfor i in range(4):\n\t\tt.next = wkn(lg, from + 1 + i)\n\t\tt = t.next\n\treturn h\n"
			       "func wkw(lg, wkk):\n"
			       "\tvar wkh = wkchain(lg, 0)\n"
			       "\tvar wkkeep = wkn(lg, 90)\n";
		}
		for (int i = 0; i < wk_steps; i++) {
			static const char *const starts[] = { "wkh", "wkh.next", "wkchain(lg, 10)", "wkkeep", "null", "wkh.next.next" };
			static const char *const heads[] = { "wkp != null", "wkp", "null != wkp", "wkp.next != null", "wkp != null and wkp.n < 13" };
			static const char *const befores[] = { "wkkeep", "wkn(lg, 40)", "3", "\"t\"", "{\"r\": wkn(lg, 41)}", "null" };
			static const char *const bodies[] = {
				"lg.append(wkp.n)",
				"wkp.n += 1",
				"wkh = null",
				"wkp.next = null",
				"wkq = wkp",
				"wkq = wkp.next",
				"if wkp.n < 50:\nwkp.next = wkn(lg, 50 + wkp.n)",
				"if wkp.n == @:\nreturn wkp.n",
				"if wkp.n == @:\nreturn wkp.missing",
				"if wkp.n == @:\nwkp.next = 7",
				"if wkp.n == @:\nwkp.next = \"x\"",
				"var wkr# = wkp.next",
				"wkkeep = null",
				"if wkp.n == @:\nwkp = wkkeep",
			};
			const int start = pick(6);
			const int head = pick(5);
			const int before = pick(6);
			const int body = pick(sizeof(bodies) / sizeof(bodies[0]));
			const int body2 = pick(sizeof(bodies) / sizeof(bodies[0]));
			const int at_n = pick(5);
			const int shape = pick(4);
			const std::string n = std::to_string(i);
			// A body statement at p_depth: `@` the link's number it acts
			// at, `#` a name of its own, what follows a newline one deeper.
			auto body_line = [&](int p_body, int p_depth, int p_which) {
				std::string text = bodies[p_body];
				const size_t mark = text.find('@');
				if (mark != std::string::npos) {
					text.replace(mark, 1, std::to_string(at_n + (start == 2 ? 10 : 0)));
				}
				const size_t name = text.find('#');
				if (name != std::string::npos) {
					text.replace(name, 1, n + "_" + std::to_string(p_which));
				}
				const size_t deeper = text.find('\n');
				if (deeper == std::string::npos) {
					line(p_depth, text);
					return;
				}
				line(p_depth, text.substr(0, deeper));
				line(p_depth + 1, text.substr(deeper + 1));
			};
			line(1, "if wkk == " + n + ":");
			line(2, std::string("var wkq = ") + befores[before]);
			if (shape == 3) {
				// The walk run again from an outer loop, entered from
				// before the inner one each round.
				line(2, "for wko in range(2):");
				line(3, std::string("var wkp = ") + starts[start]);
				line(3, std::string("while ") + heads[head] + ":");
				body_line(body, 4, 0);
				line(4, "wkp = wkp.next");
				line(3, "lg.append([\"wk round\", wko])");
				line(2, "return wkk");
				continue;
			}
			line(2, std::string("var wkp = ") + starts[start]);
			if (shape != 0) {
				line(2, "var wks = null");
			}
			line(2, std::string("while ") + heads[head] + ":");
			body_line(body, 3, 0);
			body_line(body2, 3, 1);
			if (shape != 0) {
				// The walk's step with the link before it kept (`prev = p`).
				line(3, "wks = wkp");
			}
			line(3, shape == 2 ? "wkp = wks.next" : "wkp = wkp.next");
			line(2, "lg.append([\"wk end\", typeof(wkp), typeof(wkq)])");
			line(2, "return wkk");
		}
		if (wk_steps) {
			line(1, "return -1");
		}
		return out;
	}

	// One statement of mka() (see write()): a read keyed by mc's member
	// into mc itself, into a local, or as a value; a write, an update or a
	// member write through such a key; mc's key or mc itself changed; a
	// text left in a temporary; an element erased; a loop walking by keys;
	// mc's link set, then walked to its null end and mc compared with
	// objects, null and a key; an element read by a key read out of a
	// list, its entry replaced; the bit operators of two locals.
	void keyed_statement() {
		static const char *const keys[] = { "\"a\"", "\"b\"", "\"c\"", "1", "\"s\"", "\"zz\"", "null", "2.5", "mt" };
		static const char *const holders[] = { "md[\"a\"]", "md[\"b\"]", "Keyed2.new()", "{\"k\": \"b\", \"i\": 1}", "null", "ma[2]", "mkk(4, \"c\", 0, mo)" };
		const std::string key = keys[pick(sizeof(keys) / sizeof(keys[0]))];
		switch (pick(15)) {
			case 0:
				line(1, "mc = md[mc.k]");
				break;
			case 1: {
				const std::string v = "mv" + std::to_string(next_name++);
				line(1, "var " + v + " = md[mc.k]");
				line(1, "mo.append([typeof(" + v + "), typeof(ma[mc.i]), " + v + " == md[mc.k]])");
			} break;
			case 2:
				line(1, "mo.append([typeof(ma[mc.i]), typeof(md[mc.k])])");
				break;
			case 3:
				line(1, "md[mc.k] = " + (pick(2) ? key : "mkk(5, " + key + ", 1, mo)"));
				break;
			case 4:
				line(1, "md[mc.k] += " + std::string(pick(2) ? "1" : "\"x\""));
				break;
			case 5:
				line(1, "md[mc.k].n = " + std::to_string(pick(9)));
				break;
			case 6:
				line(1, "mc.k = " + key);
				break;
			case 7:
				line(1, "mc = " + std::string(holders[pick(sizeof(holders) / sizeof(holders[0]))]));
				break;
			case 8:
				line(1, "mt = str(" + key + ") + \"x\"");
				break;
			case 9:
				line(1, "md.erase(mc.k)");
				break;
			case 10: {
				const std::string q = "mq" + std::to_string(next_name++);
				line(1, "for " + q + " in [md[\"a\"], ma[2], mc]:");
				line(2, "mc = md[" + q + ".k]");
				line(2, "mo.append(mc.n)");
			} break;
			case 11:
				line(1, "mc.nx = " + std::string(pick(2) ? "mkk(6, \"b\", 2, mo)" : "null"));
				break;
			case 12: {
				// A walk by the links to its null end, and the comparisons
				// of objects and nulls both ways.
				const std::string w = "mw" + std::to_string(next_name++);
				const std::string c = "mn" + std::to_string(next_name++);
				line(1, "var " + w + " = mc");
				line(1, "var " + c + " = 0");
				line(1, "while " + w + " != null and " + c + " < 4:");
				line(2, c + " += 1");
				line(2, w + " = " + w + ".nx");
				line(1, "mo.append([" + c + ", mc == null, null != mc, mc == md[\"a\"], md[\"b\"] != mc, mc == " + key + "])");
			} break;
			case 13: {
				// An element read into a local or into mc by a key read out
				// of a list (`var e = d[l[i]]`), and the entry replaced.
				const std::string at = std::to_string(pick(6));
				const std::string v = "ml" + std::to_string(next_name++);
				line(1, "var " + v + " = md[mkl[" + at + "]]");
				if (pick(2)) {
					line(1, "md[mkl[" + at + "]] = " + (pick(2) ? key : "mkk(7, " + key + ", 0, mo)"));
				}
				line(1, "mo.append([typeof(" + v + "), " + v + " == mc])");
				if (pick(2)) {
					line(1, "mc = md[mkl[" + at + "]]");
				}
			} break;
			default: {
				// The bit operators of two locals, shift counts past 31 and
				// below 0, negative numbers, and what they refuse.
				static const char *const values[] = { "-20", "3", "33", "-1", "4095", "-2147483648", "mc.n", "1.5" };
				const std::string a = "mb" + std::to_string(next_name++);
				const std::string b = "mb" + std::to_string(next_name++);
				line(1, "var " + a + " = " + values[pick(sizeof(values) / sizeof(values[0]))]);
				line(1, "var " + b + " = " + values[pick(sizeof(values) / sizeof(values[0]))]);
				line(1, "mo.append([" + a + " & " + b + ", " + a + " | " + b + ", " + a + " ^ " + b + ", " + a + " << " + b + ", " + a + " >> " + b + "])");
			} break;
		}
	}

	void resumed_statement() {
		static const char *const args[] = { "", "1", "r0", "\"s\"", "ys", "yk", "[ys]" };
		const std::string arg = args[pick(7)];
		switch (pick(7)) {
			case 0: {
				const std::string k = "k" + std::to_string(next_name++);
				const int rounds = 1 + pick(4);
				const std::string given = pick(2) ? k : arg;
				line(1, "for " + k + " in range(" + std::to_string(rounds) + "):");
				// Unguarded, the temporary of one round's result still holds
				// the state the next round replaces.
				if (pick(2)) {
					line(2, "ys = ys.resume(" + given + ")");
				} else {
					line(2, "if typeof(ys) == TYPE_OBJECT:");
					line(3, "ys = ys.resume(" + given + ")");
				}
			} break;
			case 1:
				line(1, "if typeof(ys) == TYPE_OBJECT:");
				line(2, "ys = ys.resume(" + arg + ")");
				break;
			case 2:
				line(1, "if typeof(ys) == TYPE_OBJECT:");
				line(2, "yk = ys.resume(" + arg + ")");
				break;
			case 3:
				line(1, pick(2) ? "yk = ys" : "ys = yk");
				break;
			case 4:
				// Resumed whatever it holds: a spent state, a list, a number.
				line(1, "ys = ys.resume(" + arg + ")");
				break;
			case 5:
				line(1, "out.append(typeof(ys))");
				line(1, "out.append(yw.get_ref() == null)");
				break;
			case 6:
				line(1, "ys = " + generator());
				break;
		}
	}

	// lf(ln, ld, how, key): a straight run of lines, or the body of a loop,
	// over locals that hold elements of ln and ld read by index and key (in
	// range or not) and the slots written around them, with the list and
	// the dictionary changed under them, the locals written over, and calls
	// that fail, ending lf with every slot torn down in its order. Lent
	// objects append ["freed", n] to out when they go, so out holds the
	// order of releases as well as the values read.
	// tf(tw, tn, how) (see write()): tw a string array, tn a dictionary of
	// Named objects under their names, lines chosen by the input.
	void text_function() {
		out += "\nclass Named:\n\tvar n = 0\n\tvar name = \"\"\n\tvar next = \"\"\n\tvar seen\n"
		       "\tfunc _notification(what):\n\t\tif what == 1 and typeof(seen) == TYPE_ARRAY:\n\t\t\tseen.append([\"gone\", n])\n"
		       "\nfunc tm(n, name, next):\n\tvar t = Named.new()\n\tt.n = n\n\tt.name = name\n\tt.next = next\n\tt.seen = out\n\treturn t\n"
		       "\nfunc tmd():\n\treturn {\"a\": tm(1, \"a\", \"b\"), \"b\": tm(2, \"b\", \"c\"), \"c\": tm(3, \"c\", \"a\"), \"\": tm(4, \"\", \"a\")}\n"
		       "\nfunc tf(tw, tn, how):\n\tvar tc = \"a\"\n\tvar tk = null\n\tvar ts = \"\"\n";
		static const char *const indexes[] = { "0", "1", "2", "3", "-1", "how", "how % 3" };
		int indent = 1;
		if (pick(3) == 0) {
			line(1, "for ti in range(3):");
			indent = 2;
		}
		int strings = 0; // tv0 .. tv(strings - 1) are declared
		const int lines = 1 + pick(10);
		for (int i = 0; i < lines; i++) {
			const std::string index = indexes[pick(7)];
			const std::string tv = strings ? "tv" + std::to_string(pick(strings)) : "tc";
			switch (pick(16)) {
				case 0:
					line(indent, "tk = tn[tc]");
					break;
				case 1:
					line(indent, "var tv" + std::to_string(strings++) + " = tn[tc].name");
					break;
				case 2:
					line(indent, "tc = tk.next");
					break;
				case 3:
					line(indent, tv + " = str(how) + " + tv);
					break;
				case 4:
					line(indent, "tc = tw[" + index + "]");
					break;
				case 5:
					line(indent, "var tv" + std::to_string(strings++) + " = tw[" + index + "]");
					break;
				case 6:
					line(indent, "if tc == tk.name:");
					line(indent + 1, "ts += \"=\"");
					break;
				case 7:
					line(indent, "ts += " + tv);
					break;
				case 8:
					line(indent, "out.append([tc, " + tv + ", ts])");
					break;
				case 9:
					line(indent, "tw = tw[" + index + "]");
					break;
				case 10:
					line(indent, "tn.erase(tc)");
					break;
				case 11:
					line(indent, "tk = null");
					break;
				case 12:
					line(indent, tv + " = tk.name + \",\"");
					break;
				case 13:
					line(indent, "var tv" + std::to_string(strings++) + " = tc");
					line(indent, "tc = tk.next");
					break;
				case 14:
					line(indent, "tk = tn[tk.next]");
					break;
				default:
					line(indent, "how = " + tv + ".length() + how");
					break;
			}
		}
		line(1, "return [tc, ts, how]");
	}

	void lent_function() {
		out += "\nclass Lent:\n\tvar n = 0\n\tvar seen\n\tfunc _notification(what):\n\t\tif what == 1 and typeof(seen) == TYPE_ARRAY:\n\t\t\tseen.append([\"freed\", n])\n"
		       "\tfunc take(list, i):\n\t\tlist[i] = null\n\t\treturn n\n"
		       "\nfunc lm(n):\n\tvar l = Lent.new()\n\tl.n = n\n\tl.seen = out\n\treturn l\n"
		       // Made in calls of their own, so that no temporary of run's
		       // holds the objects too.
		       "\nfunc lml():\n\treturn [lm(1), lm(2), 3, \"s\", lm(4)]\n"
		       "\nfunc lmd():\n\treturn {\"a\": lm(5), \"b\": 6, 7: lm(8)}\n"
		       "\nfunc lf(ln, ld, how, key):\n";
		static const char *const indexes[] = { "0", "1", "2", "4", "-1", "how", "how % 3" };
		int indent = 1;
		if (pick(3) == 0) {
			line(1, "for li in range(2):");
			indent = 2;
		}
		int held = 0;  // k0 .. k(held - 1) are declared
		int others = 0; // z0 .. z(others - 1)
		const int lines = 1 + pick(8);
		for (int i = 0; i < lines; i++) {
			const std::string index = indexes[pick(7)];
			const std::string k = held ? "k" + std::to_string(pick(held)) : "";
			static const int first[] = { 0, 1, 9 };
			const int what = held ? pick(16) : first[pick(3)];
			switch (what) {
				case 0:
					line(indent, "var k" + std::to_string(held++) + " = ln[" + index + "]");
					break;
				case 1:
					line(indent, "var k" + std::to_string(held++) + " = ld[" + (pick(2) ? "key" : "\"a\"") + "]");
					break;
				case 2:
					line(indent, k + " = ln[" + index + "]");
					break;
				case 3:
					line(indent, k + " = null");
					break;
				case 4:
					line(indent, "ln[" + index + "] = null");
					break;
				case 5:
					line(indent, pick(2) ? "ln.clear()" : "ld.clear()");
					break;
				case 6:
					line(indent, "out.append(" + k + ".n)");
					break;
				case 7:
					line(indent, "var z" + std::to_string(others++) + " = " + k + ".n - 1");
					break;
				case 8:
					line(indent, "var z" + std::to_string(others++) + " = [lm(" + std::to_string(10 + i) + ")] + []");
					break;
				case 9:
					line(indent, "var z" + std::to_string(others++) + " = lm(" + std::to_string(10 + i) + ")");
					break;
				case 10:
					line(indent, k + ".take(ln, " + index + ")");
					break;
				case 11:
					line(indent, k + ".missing()");
					break;
				case 15:
					line(indent, k + ".missing(" + k + ".n - 1)");
					break;
				case 12:
					line(indent, "how = " + k + ".n * 2");
					break;
				case 13:
					line(indent, "out.append(how)");
					break;
				case 14:
					line(indent, "var z" + std::to_string(others++) + " = how - 1");
					break;
			}
		}
		line(1, "return [ln.size(), ld.size(), how]");
	}

	// `es[i] = v` over elements of every kind: an object, a text, a list or
	// a number written over each other at an index in range, out of it, or
	// a real one, through the list's second handle too, an element written
	// over itself, and whether the first element's object is still alive.
	void replaced_element_statement() {
		static const char *const values[] = { "Inner.new()", "eo", "\"s\"", "es[0]", "es[1]", "7", "null", "[eo]", "ew.get_ref()", "Third.new()" };
		static const char *const indexes[] = { "0", "1", "2", "3", "4", "-1", "r0" };
		const std::string index = indexes[pick(7)];
		const std::string value = values[pick(10)];
		switch (pick(4)) {
			case 0:
				line(1, "es[" + index + "] = " + value);
				break;
			case 1:
				line(1, "ek[" + index + "] = " + value);
				break;
			case 2:
				line(1, "es[" + index + "] = es[" + index + "]");
				break;
			case 3:
				line(1, "out.append([ew.get_ref() != null, es.find(eo), ek.find(7)])");
				line(1, "if typeof(es[0]) == TYPE_OBJECT:");
				line(2, "ew = weakref(es[0])");
				break;
		}
	}

	// A number parameter of nb (float, int, bool, double, enum) given an
	// element of nx, a loop's counter, a member or, now and then, any
	// expression (a text, a list, null: refused, which ends the run):
	// through its setter, its property by name and by set() of the name,
	// and mix(); the getters' results appended, so that each site sees
	// several kinds in turn.
	void number_statement() {
		const std::string loop = "k" + std::to_string(next_name++);
		const bool looped = pick(2);
		const int indent = looped ? 2 : 1;
		if (looped) {
			line(1, "for " + loop + " in range(" + std::to_string(2 + pick(5)) + "):");
		}
		auto value = [&]() -> std::string {
			switch (pick(6)) {
				case 0:
					return looped ? loop : "nx[0]";
				case 1:
					return looped ? "nx[(" + loop + " + " + std::to_string(pick(10)) + ") % 10]" : "nx[" + std::to_string(pick(10)) + "]";
				case 2: {
					static const char *const members[] = { "r0", "r1", "r2", "r3", "m" };
					return members[pick(5)];
				}
				case 3:
					return pick(4) ? "nx[" + std::to_string(pick(10)) + "]" : expression(1);
				default:
					return "nx[" + std::to_string(pick(10)) + "]";
			}
		};
		static const char *const names[] = { "f", "i", "b" };
		const std::string name = names[pick(3)];
		switch (pick(5)) {
			case 0:
				line(indent, "nb.set_" + name + "(" + value() + ")");
				line(indent, "out.append(nb.get_" + name + "())");
				break;
			case 1:
				line(indent, "nb." + name + "v = " + value());
				line(indent, "out.append(nb." + name + "v)");
				break;
			case 2:
				line(indent, "nb.set(\"" + name + "v\", " + value() + ")");
				line(indent, "out.append(nb.get(\"" + name + "v\"))");
				break;
			case 3:
				line(indent, "out.append(nb.mix(" + value() + ", " + value() + ", " + value() + ", " + value() + "))");
				break;
			default:
				line(indent, "nx[" + std::to_string(pick(10)) + "] = " + value());
				break;
		}
	}

	// A conversion of an element of qn or of qx, into out or into qx.
	// A query (length, size, empty) of an element of kq or of a text,
	// written over an old value of every kind: through kw, whose local
	// holds the old value, and ks, whose receiver is the slot written (a
	// refused call ends only theirs), or in run() on a constant text,
	// which has the two methods it is asked for.
	void query_statement() {
		static const char *const olds[] = { "\"t\" + str(kx)", "kz(", "[kx]", "2.5", "null", "kx" };
		static const char *const texts[] = { "\"abc\"", "\"\"", "\"h\u00e9\"" };
		static const char *const text_methods[] = { "length", "empty" };
		const std::string how = std::to_string(pick(3));
		const std::string element = "kq[" + std::to_string(pick(10)) + "]";
		const int which = pick(6);
		const std::string old = std::string(olds[which]) + (which == 1 ? std::to_string(pick(9)) + ")" : "");
		switch (pick(6)) {
			case 0:
				line(1, "out.append(kw(" + element + ", " + how + ", " + old + "))");
				break;
			case 1:
				line(1, "kx = kw(" + element + ", " + how + ", kx)");
				line(1, "out.append(kx)");
				break;
			case 2:
				line(1, "out.append(ks(" + (pick(2) ? element : "\"s\" + str(kx)") + ", " + how + "))");
				break;
			case 3:
				line(1, "kx = " + old);
				line(1, "kx = " + std::string(texts[pick(3)]) + "." + text_methods[pick(2)] + "()");
				line(1, "out.append(kx)");
				break;
			case 4:
				line(1, "for kv in kq:");
				line(2, "out.append(kw(kv, " + how + ", kz(" + std::to_string(pick(9)) + ")))");
				break;
			default:
				line(1, "kx = kz(" + std::to_string(pick(9)) + ")");
				line(1, "kx = " + std::string(texts[pick(3)]) + ".length()");
				line(1, "out.append(kx)");
				break;
		}
	}

	void converted_statement() {
		static const char *const kinds[] = { "int", "float", "bool" };
		const std::string kind = kinds[pick(3)];
		const int index = pick(19);
		const std::string value = pick(4) ? "qn[" + std::to_string(index) + "]" : "qx";
		switch (pick(6)) {
			case 0:
				line(1, "out.append(" + kind + "(" + value + "))");
				break;
			case 1:
				line(1, "qx = " + kind + "(" + value + ")");
				break;
			case 2:
				line(1, "qx = " + kind + "(qx)");
				line(1, "out.append([qx, typeof(qx)])");
				break;
			case 3:
				line(1, "out.append(qc(" + value + "))");
				break;
			case 4:
				line(1, "out.append(qw(" + value + ", " + std::to_string(index % 3) + "))");
				break;
			default:
				line(1, "for qi in range(2):");
				line(2, "qx = " + kind + "(qn[qi + " + std::to_string(index % 17) + "]) + " + kind + "(qx)");
				line(2, "out.append(qx)");
				break;
		}
	}

	// A step on the emitter `sh` and the targets `sw` names weakly (see
	// Plain).
	void signal_statement() {
		static const char *const values[] = { "1", "\"s\"", "null", "[2]", "r0" };
		static const char *const binds[] = { "[]", "[7]", "[null, 8]" };
		const std::string target = "sw[" + std::to_string(pick(4)) + "].get_ref()";
		const std::string value = values[pick(5)];
		switch (pick(10)) {
			case 0:
				line(1, "out.append(sh.connect(\"hs\", " + target + ", \"on\", " + binds[pick(3)] + ", " + (pick(2) ? "4" : "0") + "))");
				break;
			case 1:
				// Guarded: the report of a connection that is not there names
				// the target's instance number.
				line(1, "if sh.is_connected(sn, " + target + ", \"on\"):");
				line(2, "sh.disconnect(\"hs\", " + target + ", \"on\")");
				break;
			case 2:
				line(1, "out.append(sh.is_connected(sn, " + target + ", \"on\"))");
				break;
			case 3:
				line(1, "sh.emit_signal(\"hs\", " + value + ")");
				break;
			case 4:
				line(1, "sh.emit_signal(sn, " + value + ")");
				break;
			case 5:
				line(1, "sb.items[" + std::to_string(pick(4)) + "] = null");
				break;
			case 6:
				line(1, "if " + target + " != null:");
				line(2, target + ".mode = " + std::to_string(pick(6)));
				break;
			case 7:
				line(1, "out.append(typeof(sgw(sh, " + std::string(pick(2) ? "sn" : "\"hs\"") + ", " + std::to_string(pick(4)) + ")))");
				break;
			case 8:
				line(1, "sh = Hub.new()");
				break;
			default:
				line(1, "out.append(sh.connect(sn, " + target + ", \"on\"))");
				break;
		}
	}

	// A step on the pooled arrays `gi` and `gf` (see write).
	void grown_statement() {
		static const char *const values[] = { "1", "-7", "2.5", "16777217", "1e40", "true", "\"s\"", "null", "r1", "gq" };
		static const char *const indices[] = { "0", "1", "-1", "@.size() - 1", "@.size()", "gq % 3" };
		const std::string arr = pick(2) ? "gi" : "gf";
		std::string value = values[pick(10)];
		std::string index = indices[pick(6)];
		if (index.find('@') != std::string::npos) {
			index.replace(index.find('@'), 1, arr);
		}
		const bool looped = pick(2);
		const int in = looped ? 2 : 1;
		if (looped) {
			line(1, "for gj in range(" + std::to_string(1 + pick(40)) + "):");
			line(2, "gq = gj");
		} else {
			line(1, "gq = " + std::to_string(pick(5)));
		}
		switch (pick(9)) {
			case 0:
				line(in, arr + ".push_back(" + value + ")");
				break;
			case 1:
				line(in, arr + ".push_back(gq * " + (pick(2) ? "0.5" : "3") + ")");
				break;
			case 2:
				line(in, "gc = [gi, gf]");
				line(in, arr + ".push_back(" + value + ")");
				break;
			case 3: {
				// Shrunk only: new ints would hold what the pool's memory held.
				const std::string k = std::to_string(pick(30));
				line(in, "if " + arr + ".size() > " + k + ":");
				line(in + 1, arr + ".resize(" + k + ")");
			} break;
			case 4:
				line(in, arr + ".set(" + index + ", " + value + ")");
				break;
			case 5:
				line(in, "if " + arr + ".size() > 0:");
				line(in + 1, arr + "[" + index + " % " + arr + ".size()] = " + value);
				line(in + 1, "out.append(" + arr + "[" + index + " % " + arr + ".size()])");
				break;
			case 6:
				// Any index, in range or not, through a call (an index
				// refused ends only the callee).
				line(in, "out.append(gat(" + arr + ", " + index + "))");
				break;
			case 7: {
				// A loop over the array (or over the list of both), which
				// the loop's body grows or shrinks.
				const bool both = pick(3) == 0;
				line(in, "for gv in " + (both ? std::string("[gi, gf, gc]") : arr) + ":");
				line(in + 1, "out.append(gv)");
				line(in + 1, "if " + arr + ".size() < 40:");
				line(in + 2, arr + ".push_back(" + (pick(2) ? std::string("gq") : std::string("2.5")) + ")");
				line(in + 1, "elif " + arr + ".size() > 3:");
				line(in + 2, arr + ".resize(3)");
			} break;
			default:
				// Written through a copy that shares the block.
				line(in, "out.append(gput(" + arr + ", " + index + ", " + value + "))");
				break;
		}
		if (!looped && pick(2)) {
			line(1, "out.append(" + arr + ")");
		}
	}

	// A write through an element of cg, cv, co or cd found by an element
	// of ci (see write()), a read of one, or a change of ci; in a loop of
	// three rounds, the index taken from ci by the round.
	void chained_statement() {
		static const char *const values[] = { "1", "r0", "-3", "2.5" };
		const std::string value = values[pick(4)];
		const int k = pick(6);
		const bool looped = pick(3) == 0;
		const int indent = looped ? 2 : 1;
		std::string at = "ci[" + std::to_string(k) + "]";
		std::string key = "ci[" + std::to_string(6 + k % 3) + "]";
		if (looped) {
			line(1, "for cj in range(3):");
			line(2, "ck = \"s\" + str(cj)");
			at = "ci[(cj + " + std::to_string(k) + ") % 6]";
			key = "ci[6 + (cj + " + std::to_string(k) + ") % 3]";
		}
		const std::string j = std::to_string(pick(2));
		const std::string member = pick(2) ? "x" : "y";
		switch (pick(10)) {
			case 0:
				line(indent, "cg[" + at + "][" + j + "] = " + value);
				break;
			case 1:
				line(indent, "cg[" + at + "][" + j + "] += " + value);
				break;
			case 2:
				line(indent, "cv[" + at + "]." + member + " = " + value);
				break;
			case 3:
				line(indent, "cv[" + at + "]." + member + " += " + value);
				break;
			case 4:
				line(indent, "co[" + at + "].q " + (pick(2) ? "+= " : "= ") + value);
				break;
			case 5:
				// "a" holds a number, "b" a text, 7 a list.
				line(indent, "if typeof(cd[" + key + "]) == TYPE_REAL:");
				line(indent + 1, "cd[" + key + "] += " + value);
				line(indent, "elif typeof(cd[" + key + "]) == TYPE_STRING:");
				line(indent + 1, "cd[" + key + "] += ck");
				line(indent, "else:");
				line(indent + 1, "cd[" + key + "][" + j + "] = " + value);
				break;
			case 6:
				line(indent, "cd[" + key + "] = cd[" + key + "]");
				break;
			case 7:
				line(indent, "out.append(cg[" + at + "][" + j + "] + cv[" + at + "]." + member + " + co[" + at + "].q)");
				break;
			case 8:
				line(indent, "ci[" + std::to_string(k) + "] = (ci[" + std::to_string(k) + "] + " + std::to_string(1 + pick(2)) + ") % 3");
				break;
			default:
				line(indent, "co[" + at + "] = co[" + std::to_string(k % 3) + "]");
				break;
		}
	}

	// A call of yg with the input's two arguments, read in order.
	std::string generator() {
		const int steps = pick(4);
		const int last = pick(3);
		return "yg(" + std::to_string(steps) + ", " + std::to_string(last) + ")";
	}
};

// The value "run" returned, as text, then the errors the run reported.
std::string run_program_here(OVScript *p_script, bool p_fast) {
	OVFunction::fast_paths = p_fast;
	fp_errors.clear();
	Variant::CallError ce;
	Variant obj = p_script->_new(nullptr, 0, ce);
	Variant ret;
	if (obj.get_type() == Variant::OBJECT) {
		ret = obj.call("run");
	}
	OVFunction::fast_paths = true;
	CharString cs = ret.get_construct_string().utf8();
	return std::string(cs.get_data() ? cs.get_data() : "") + "\n" + fp_errors;
}

struct RunRequest {
	OVScript *script;
	bool fast;
	std::string result;
};

// Runs on a thread with a stack large enough that the native-stack guard
// never ends a recursion before the call-depth limit does: the stored path
// takes more native stack per script call than the direct one, so the two
// would otherwise stop at different depths in an instrumented build.
std::string run_program(OVScript *p_script, bool p_fast) {
	RunRequest request{ p_script, p_fast, std::string() };
	pthread_attr_t attr;
	pthread_attr_init(&attr);
	pthread_attr_setstacksize(&attr, size_t(512) << 20);
	pthread_t thread;
	auto body = [](void *p_request) -> void * {
		RunRequest *r = static_cast<RunRequest *>(p_request);
		r->result = run_program_here(r->script, r->fast);
		return nullptr;
	};
	if (pthread_create(&thread, &attr, body, &request) != 0) {
		fprintf(stderr, "no thread for the run\n");
		abort();
	}
	pthread_join(thread, nullptr);
	pthread_attr_destroy(&attr);
	return request.result;
}

// The text with every "-nan" read as "nan". An operator on two NaNs gives
// back one of them, and which one is the processor's choice of operand
// order: the compiler may swap the operands of a multiply, so the direct
// path and the stored one can print the same NaN result with different
// signs (a clang build does for `-v * v`; GCC's happens to agree).
std::string nan_sign_ignored(std::string p_text) {
	for (size_t at = p_text.find("-nan"); at != std::string::npos; at = p_text.find("-nan", at)) {
		p_text.erase(at, 1);
	}
	return p_text;
}

// The text with the instance number of every object's text form
// ("[Reference:23]") taken out: the second run makes its objects anew, under
// numbers the first run's did not take, so an object in a report (an
// invalid key, one of the lists' elements) is numbered differently. Also
// where a piece cut out of such a text lost its opening bracket
// ("ference:23]", a substr() of it).
std::string object_ids_ignored(std::string p_text) {
	for (size_t at = p_text.find(':'); at != std::string::npos; at = p_text.find(':', at + 1)) {
		size_t end = at + 1;
		while (end < p_text.size() && p_text[end] >= '0' && p_text[end] <= '9') {
			end++;
		}
		size_t start = at;
		while (start > 0 && isalnum((unsigned char)p_text[start - 1])) {
			start--;
		}
		if (end > at + 1 && end < p_text.size() && p_text[end] == ']' && start < at) {
			p_text.erase(at + 1, end - at - 1);
		}
	}
	return p_text;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *p_data, size_t p_size) {
	static ErrorHandlerList handler;
	static bool ready = false;
	if (!ready) {
		ready = true;
		fuzz_ovscript_setup();
		ObjectTypeDB::register_type<FpNumbers>();
		ObjectTypeDB::register_type<FpTexts>();
		memnew(Globals);
		register_ovscript_types();
		OVScriptLanguage::get_singleton()->init();
		handler.callback = fp_capture_error;
		add_error_handler(&handler);
		_print_error_enabled = false;
	}
	if (p_size > 4096) {
		return 0;
	}
	const std::string source = ProgramWriter(p_data, p_size).write();
	Ref<OVScript> script = memnew(OVScript);
	script->set_source_code(String::utf8(source.c_str()));
	script->path = "res://fuzz.ov";
	fp_errors.clear();
	if (script->reload() != OK) {
		return 0; // a constant expression the compiler refuses
	}
	const std::string fast = run_program(script.ptr(), true);
	const std::string stored = run_program(script.ptr(), false);
	if (nan_sign_ignored(object_ids_ignored(fast)) != nan_sign_ignored(object_ids_ignored(stored))) {
		fprintf(stderr, "program:\n%s\nfast paths:\n%s\nstored code:\n%s\n", source.c_str(), fast.c_str(), stored.c_str());
		abort();
	}
	return 0;
}
