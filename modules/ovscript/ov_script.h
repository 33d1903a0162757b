#ifndef ORVANE_MODULES_OVSCRIPT_OV_SCRIPT_H
#define ORVANE_MODULES_OVSCRIPT_OV_SCRIPT_H

// The OVScript runtime: compiled functions and their instruction format, the
// interpreter, scripts, script instances, engine-class handles, suspended
// calls and the language object.
//
// Index of this file:
// [SECTION] Instruction format (opcode list, address encoding)
// [SECTION] OVFunction: one compiled function
// [SECTION] OVFunctionState: a suspended call
// [SECTION] OVNativeClass: an engine class seen from scripts
// [SECTION] OVScript: a compiled script resource
// [SECTION] OVInstance: a script's state on one object
// [SECTION] OVScriptLanguage: the language object
//
// Ownership in one paragraph: an OVScript owns its OVFunctions (by value, in
// `member_functions`); every OVInstance holds one counted reference to its
// script, so a script outlives its instances; an object owns its instance;
// a suspended call (OVFunctionState) refers to its function through a
// counted reference to the function's script and to its instance only by the
// owner's instance ID plus the instance's alive token, because the owner may
// be freed while the call sleeps. The language object owns the global array.

#include "core/reference.h"
#include "core/script_language.h"
#include "modules/ovscript/ov_functions.h"

#include <atomic>
#include <vector>

class OVInstance;
class OVScript;
class OVFunctionState;
class OVScriptLanguage;

// A shared flag of a script instance, true while the instance exists, held
// by the calls and suspended calls that must learn of the instance's end.
// Counted as a Reference is (a first holder takes over the starting count;
// whoever ends the last hold deletes it), but no object: making one takes
// no instance ID and its end sends no notification.
class OVAliveToken {
	std::atomic<uint32_t> refcount{ 1 };
	std::atomic<int32_t> refcount_init{ 1 }; // 1 until the first init_ref

public:
	std::atomic<bool> alive{ true };

	bool init_ref() {
		int32_t fresh = 1;
		if (refcount_init.load(std::memory_order_relaxed) == 1 && refcount.load(std::memory_order_relaxed) == 1 &&
		    refcount_init.compare_exchange_strong(fresh, 0)) {
			return true;
		}
		uint32_t c = refcount.load(std::memory_order_relaxed);
		do {
			if (c == 0) {
				return false;
			}
		} while (!refcount.compare_exchange_weak(c, c + 1));
		if (refcount_init.load(std::memory_order_relaxed) > 0) {
			refcount_init.fetch_sub(1);
			refcount.fetch_sub(1);
		}
		return true;
	}
	// Nothing happens when the count is 0.
	void reference() {
		uint32_t c = refcount.load(std::memory_order_relaxed);
		while (c != 0 && !refcount.compare_exchange_weak(c, c + 1)) {
		}
	}
	void _reference_held() { refcount.fetch_add(1); }
	// True when the count reached 0: the caller deletes the token.
	bool unreference() { return refcount.fetch_sub(1) == 1; }
	int reference_get_count() const { return (int)refcount.load(std::memory_order_relaxed); }
	// Alive again, for its one holder's next instance (a token no one else
	// holds, whose instance ended).
	void _renew() { alive.store(true, std::memory_order_relaxed); }
};


// ---------------------------------------------------------------------------
// [SECTION] Instruction format
// ---------------------------------------------------------------------------
//
// Code is a vector of 32-bit words: an opcode word followed by its operands.
// The format exists only in memory (scripts are stored as token buffers and
// compiled at load), so there is no byte order to fix. The compiler writes
// exactly this format; the interpreter reads it, or the executed form made
// from it (OV_EXEC_OPCODE_LIST below).
//
// OV_OPCODE_LIST(X) lists every opcode once, in number order, as
//   X(name, words, per_arg)
// where `words` counts the opcode word and the fixed operands and `per_arg`
// is how many words each element of the instruction's count operand adds
// (0 for fixed-length instructions). The operands, in order (dst receives
// the result and is always the last word of an expression's instruction):
//   OPERATOR          operator, a, b, dst            (unary: b repeats a)
//   EXTENDS_TEST      a, b, dst
//   SET               base, index, value
//   GET               base, index, dst
//   SET_NAMED         base, name index, value
//   GET_NAMED         base, name index, dst
//   ASSIGN            dst, src
//   ASSIGN_TRUE       dst
//   ASSIGN_FALSE      dst
//   CONSTRUCT         kind, argc, argc args, dst
//   MAKE_ARRAY        argc, argc elements, dst
//   MAKE_DICT         n, n (key, value) pairs, dst
//   CALL              argc, base, name index, argc args, dst (not read)
//   CALL_RET          argc, base, name index, argc args, dst
//   CALL_BUILT_IN     built-in index, argc, argc args, dst
//   CALL_SELF         (never emitted; executing it is an error)
//   CALL_SELF_BASE    name index, argc, argc args, dst
//   YIELD             (always followed by YIELD_RESUME)
//   YIELD_SIGNAL      object, signal name (always followed by YIELD_RESUME)
//   YIELD_RESUME      dst: the value the call was resumed with
//   JUMP              position
//   JUMP_IF           condition, position
//   JUMP_IF_NOT       condition, position
//   JUMP_TO_DEFAULT_ARGUMENT  (continue at default_arguments[omitted])
//   RETURN            value
//   FOR_INIT          counter, container, position when empty, iterator
//   FOR_LOOP          counter, container, position when done, iterator
//   ASSERT            condition
//   LINE              source line
//   END               (last word of every function)
#define OV_OPCODE_LIST(X)                    \
	X(OPCODE_OPERATOR, 5, 0)                 \
	X(OPCODE_EXTENDS_TEST, 4, 0)             \
	X(OPCODE_SET, 4, 0)                      \
	X(OPCODE_GET, 4, 0)                      \
	X(OPCODE_SET_NAMED, 4, 0)                \
	X(OPCODE_GET_NAMED, 4, 0)                \
	X(OPCODE_ASSIGN, 3, 0)                   \
	X(OPCODE_ASSIGN_TRUE, 2, 0)              \
	X(OPCODE_ASSIGN_FALSE, 2, 0)             \
	X(OPCODE_CONSTRUCT, 4, 1)                \
	X(OPCODE_MAKE_ARRAY, 3, 1)               \
	X(OPCODE_MAKE_DICT, 3, 2)                \
	X(OPCODE_CALL, 5, 1)                     \
	X(OPCODE_CALL_RET, 5, 1)                 \
	X(OPCODE_CALL_BUILT_IN, 4, 1)            \
	X(OPCODE_CALL_SELF, 1, 0)                \
	X(OPCODE_CALL_SELF_BASE, 4, 1)           \
	X(OPCODE_YIELD, 1, 0)                    \
	X(OPCODE_YIELD_SIGNAL, 3, 0)             \
	X(OPCODE_YIELD_RESUME, 2, 0)             \
	X(OPCODE_JUMP, 2, 0)                     \
	X(OPCODE_JUMP_IF, 3, 0)                  \
	X(OPCODE_JUMP_IF_NOT, 3, 0)              \
	X(OPCODE_JUMP_TO_DEFAULT_ARGUMENT, 1, 0) \
	X(OPCODE_RETURN, 2, 0)                   \
	X(OPCODE_FOR_INIT, 5, 0)                 \
	X(OPCODE_FOR_LOOP, 5, 0)                 \
	X(OPCODE_ASSERT, 2, 0)                   \
	X(OPCODE_LINE, 2, 0)                     \
	X(OPCODE_END, 1, 0)

// The executed form. A function runs a copy of `code` in which some opcode
// words are replaced by the specialised opcodes below, numbered after
// OPCODE_MAX; every other word, and every instruction's length and
// position, is the same as in `code`, so jump targets, the debugger's
// position and a suspended call's position mean the same in both forms.
// `code` (what the listing shows) never holds them. Listed as
//   X(name, stands_for)
// where stands_for is the stored opcode whose words it keeps.
//   OPERATOR_<op>    the operator <op> with a direct path for int and real
//                    operands; any other pair takes the stored path
//   CALL_SCRIPT_FUNC / CALL_RET_SCRIPT_FUNC
//                    a call of a name that is not "free" or "call": on self,
//                    or on a counted object with an OVScript instance, a
//                    function of that instance's script chain is called
//                    directly, and so is `resume` of a suspended call (a
//                    counted OVFunctionState without a script); anything
//                    else takes the stored path. Also `o.call("name", ...)`
//                    whose name is a constant (its interned name in
//                    `_site_names`, one more than its index in `_exec_aux`
//                    at the position after the opcode): on a counted object
//                    with an OVScript instance whose chain has no `call` of
//                    its own, the chain's function of that name is called
//                    directly with the arguments after the name (kept in
//                    a site entry of its own, numbered in `_exec_aux` at
//                    the position after that); `o.call(name, ...)` whose
//                    name is any other operand, and any `o.callv(name,
//                    args)` (INT32_MAX - 1 and INT32_MAX at the position
//                    after the opcode) likewise, the name read from its
//                    String value at each call and `callv`'s arguments from
//                    its Array where it lies. And `emit_signal("name",
//                    ...)` with a constant name (minus one more than its
//                    index in `_site_names`, at the position after the
//                    opcode): on
//                    self or such an object whose chain has no
//                    emit_signal and whose class keeps Object's, the
//                    emission is called directly. Any other call (no `call`, `callv` or emission
//                    by a constant name) of a built-in object without a
//                    script instance keeps the method's bind that the
//                    class database finds for the object's class (in a
//                    site entry of its own, numbered in `_exec_aux` three
//                    positions after the opcode) and calls it directly
//                    while the class and the database's generation stay
//   MAKE_ARRAY_CALLV a MAKE_ARRAY whose array, a temporary, is the
//                    argument list of the CALL or CALL_RET right after,
//                    `o.callv("name", [...])` with a constant name (its
//                    interned name as for `call`, at the MAKE_ARRAY's
//                    position): where that `call` would be called directly,
//                    the elements go straight into the callee's slots, no
//                    array is made and the temporary is left as it was
//                    (compiled code never reads it again); otherwise the
//                    MAKE_ARRAY runs, then the call
//   GET_NAMED_MEMBER `a.name` where a is self or a counted object with an
//                    OVScript instance and name a member without a getter:
//                    the member's slot is read directly; anything else takes
//                    the stored path
//   SET_NAMED_MEMBER `a.name = v` for the same a and a member without a
//                    setter: the member's slot is written directly (as
//                    OVInstance::set writes it); anything else takes the
//                    stored path
//                    Where a is a dictionary, both read or write the
//                    value under the name's text (as the stored path
//                    does) with a key made once (`name_keys`); a missing
//                    key on a read takes the stored path, which reports it.
//                    Where a is a built-in object without a script
//                    instance, both keep the property's accessor that
//                    ObjectTypeDB finds for a's class (in a site entry of
//                    their own, numbered in `_exec_aux` at the position
//                    after the opcode) and call it directly while a's
//                    class and the class database's generation are the
//                    ones it was found for; a name the class lacks takes
//                    the stored path
//                    Where a is a value of a kind with members (a vector,
//                    a colour, a rectangle, ...), GET_NAMED_MEMBER keeps
//                    the member's number for a's kind in its first site
//                    entry and reads the member as get_named does; a kind
//                    without it takes the stored path
//   CALL_PROPERTY / CALL_RET_PROPERTY
//                    `a.get("name")` or `a.set("name", v)` with a constant
//                    name (its index in `_site_names` at the position after
//                    the opcode), a not self: on a built-in object without a
//                    script instance, the property's accessor is kept and
//                    called as for GET_NAMED_MEMBER; anything else takes the
//                    stored path
//   GET_GET_IN_FORM  a GET whose result, a temporary, is the container of
//                    the GET right after, which writes that temporary too
//                    (`a[i][j]`): when both are direct reads (see
//                    GET_IN_FORM) the inner container is read in place,
//                    not copied into the temporary first; otherwise the two
//                    GETs run as they are
//   GET_OP_GET_IN_FORM
//                    GET_GET_IN_FORM with one to four operators between the
//                    two GETs (+ - * / % of two operands or of an int
//                    constant, the bit operators of an int constant), each
//                    writing a stack slot that is neither the first GET's
//                    container nor the temporary, from operands that are not
//                    the temporary (`a[y][x - 1]`, `a[at / w][at % w]`,
//                    `a[i][j * 2 + 1]`): when the first is a direct read,
//                    the temporary holds nothing whose release runs a script
//                    and the operands are ints, the inner container is read
//                    in place, each index step worked out as the operator's
//                    int form does, and the element of the element copied
//                    into the temporary; from the first operator that cannot
//                    be run so, or at a second read that is not direct, the
//                    temporary gets the inner container as the first GET
//                    leaves it and the steps from there run as they are;
//                    otherwise all of them run as they are. Also a GET whose
//                    temporary is the receiver and the result of a `has` of
//                    one argument right after (`seen[y].has(x)`): the call's
//                    kind-site step, where it takes the call in one small
//                    step (see _ov_kind_site_lent), answers on the element
//                    where it lies; otherwise the GET, then the call
//   SET_SET_BACK_IN_FORM
//                    a SET into a temporary, then the SET that writes that
//                    temporary back where it was read from (`a[i][j] = v`,
//                    `a[i][j] += v`, the temporary holding a[i]): when the
//                    first is a write SET_IN_FORM makes in place over a
//                    plain element or a plain dictionary value (nothing it
//                    releases runs a script), and the element the second
//                    would write is the shared list or dictionary the
//                    temporary holds already, the write-back, which would
//                    leave it as it is, is not made; when it is another,
//                    the second SET runs as it is; otherwise the two steps
//                    run as they are
//   GET_AS_INDEX_IN_FORM
//                    a GET whose result, a temporary, is the index of the
//                    GET right after (`d[a[i]]`): when both are direct reads
//                    and the temporary holds a plain value or a string, the
//                    key is looked up where it lies in the first container,
//                    not copied out first (the second lookup runs no script,
//                    and neither does dropping what the temporary held);
//                    when the second GET writes another target, the
//                    temporary is left as it was, as for GET_ASSIGN_IN_FORM
//                    below, and the key must be a plain value or a string;
//                    otherwise the two GETs run as they are. Made only where
//                    the second GET writes the temporary too, or where every
//                    way on writes it again before reading it (see
//                    _ov_slot_dead_after: the write-back of `d[a[i]].x = v`
//                    and `d[a[i]] += n` reads it as its key)
//   GET_ASSIGN_IN_FORM
//                    a GET whose result, a temporary, the ASSIGN right after
//                    copies (`var x = a[i]`): when the GET is a direct read,
//                    the element a plain value or a string and the
//                    temporary holds one too, the element is copied straight
//                    into the ASSIGN's target and the temporary is left as it
//                    was (compiled code never reads it again, and what it
//                    would have held has no lifetime a script can see);
//                    otherwise the GET, then the ASSIGN
//   FOR_LOOP_IN_FORM a FOR_LOOP that is not a range loop's: over an array
//                    with an int counter, the next element is copied into
//                    the iterator from its place in the array (once, where
//                    the stored path copies it out and then in); anything
//                    else takes the stored path
//   RANGE_FOR        range(...) whose value only starts the `for` after
//                    it (the built-in's call, the ASSIGN to the container,
//                    FOR_INIT): checks the arguments as range() does and
//                    starts the loop without building the array, so its
//                    count has no bound but the ints'
//   RANGE_FOR_LOOP   the FOR_LOOP of such a loop: the counter is the value,
//                    the container the end, with the step in its spare
//                    word (see _ov_range_step)
//   CALL_BUILT_IN_REALS_IN_FORM
//                    floor, ceil, sqrt or abs of one argument, min or max of
//                    two, clamp of three, its result a stack slot: ints and
//                    reals into a slot holding a plain value take the value
//                    the built-in gives, written in place (see
//                    _ov_built_in_of_numbers); and str() of one value,
//                    an int's digits made into the slot, or joined with
//                    the text of the `+` right after it into that step's
//                    target (see _ov_text_of_int); anything else the stored
//                    CALL_BUILT_IN, which reports what stopped it
//   OPERATOR_<op>_INT
//                    the operator <op> whose second operand is an int
//                    constant (nonzero for / and %), its value in that
//                    operand's word (for %, the divisor's reciprocal in
//                    `_exec_aux` at the two positions after the opcode): an
//                    int first operand takes the int path, a real one the
//                    real path where <op> has one, anything else the stored
//                    path
//   LINE_LINE        a LINE right before another (an `if` and its newline):
//                    without a debugger both in one step; with one, the
//                    first as a plain LINE
//   <op>_SET         an int/real operator above whose result is a temporary
//                    (ADDR_STACK), followed by the ASSIGN that copies it
//                    (`x = a + b`): both in one step, the result put into x
//                    directly when x is a stack slot and the temporary holds
//                    a plain value (the ASSIGN keeps its words, so the
//                    stored path runs it)
//   <compare>_JUMP   a comparison above whose result is a temporary
//                    (ADDR_STACK), followed by the JUMP_IF that tests it:
//                    both in one step, the temporary left as it was
//                    (compiled code never reads it again)
//   <compare>_JUMP_NOT
//                    the same followed by a JUMP_IF_NOT
//   JUMP_DIRECT      a JUMP (its target checked when the form was made)
//   JUMP_RANGE_LOOP  a JUMP to a RANGE_FOR_LOOP
//   RANGE_FOR_LOOP_ONE
//                    a RANGE_FOR_LOOP of step 1 whose counter, container
//                    and iterator are stack slots and whose body starts with
//                    a LINE (the commonest `for i in range(n)`)
//   JUMP_RANGE_LOOP_ONE
//                    a JUMP to a RANGE_FOR_LOOP_ONE
//   ASSIGN_IN_FORM, GET_IN_FORM, SET_IN_FORM
//                    an ASSIGN, GET or SET of a function whose executed form
//                    was made (its words checked then); GET and SET read or
//                    write a dictionary, or an array, int array or real
//                    array at an int index in range, directly (a typed
//                    array's element written in place only in a block that
//                    array alone holds, and only from an int or a real),
//                    anything else through the stored path; a SET that
//                    writes an array's counted object back over itself (the
//                    write-back of `a[i].x = v`), in a block that array
//                    alone holds, changes nothing and moves no count
//   RETURN_IN_FORM   a RETURN of such a function
//   ADD_INT_ARG, SUBTRACT_INT_ARG
//                    an OPERATOR_ADD_INT or OPERATOR_SUBTRACT_INT of a stack
//                    slot whose result, a temporary, is the one argument of
//                    the CALL_SCRIPT_FUNC or CALL_RET_SCRIPT_FUNC on self
//                    right after (`f(n - 1)`): with an int operand, a plain
//                    value in the temporary and a callee that takes the
//                    short push, the result goes straight into the callee's
//                    first slot and the temporary is left as it was
//                    (compiled code never reads it again); otherwise the
//                    operator as OPERATOR_<op>_INT runs it, then the call
//   ADD_RETURN, SUBTRACT_RETURN
//                    an OPERATOR_ADD or OPERATOR_SUBTRACT of two stack slots
//                    whose result, a temporary, the RETURN right after
//                    returns (`return a + b`): two ints end a call that
//                    returns plainly with the result put straight into the
//                    call site's slot, the temporary left as it was;
//                    otherwise the operator as OPERATOR_<op> runs it, then
//                    the RETURN
//   ADD_MODULO_INT   an OPERATOR_ADD of two stack slots whose result, a
//                    temporary, is the first operand of the
//                    OPERATOR_MODULO_INT_SET right after, whose ASSIGN
//                    writes a stack slot (`s = (s + x) % k`): two ints, and
//                    plain values in the slots it writes, take all three in
//                    one step, the sum kept in a register for the modulus
//                    (the temporaries get what the three steps give them);
//                    otherwise the stored operator runs the sum, then the
//                    OPERATOR_MODULO_INT_SET
//   GET_UPDATE_IN_FORM
//                    a GET (or GET_NAMED) of a dictionary whose result, a
//                    temporary, is the first operand of a + or - right
//                    after, whose result, a temporary, the SET (SET_NAMED)
//                    after that writes back under the same container and
//                    key (`d[k] += n`, `d["k"] += n`):
//                    with a string key the dictionary holds under an int,
//                    an int operand and plain values in the two
//                    temporaries, the value is found once and written in
//                    place (the temporaries get what the three steps give
//                    them); otherwise the GET, then the other two. Of a
//                    name (GET_NAMED_MEMBER, then SET_NAMED_MEMBER of the
//                    same name), also a * or / between them (`v.y *= k`,
//                    `o.vx /= 2`): a vector's or a colour's component and
//                    another object's number member are updated in one
//                    step as the three steps update them (see
//                    _update_step); a dictionary's value, and an int
//                    divided by an int, take the three steps
//   GET_MEMBER_IN_FORM
//                    a GET whose result, a temporary, is the base and the
//                    result of the GET_NAMED_MEMBER right after (`a[i].x`):
//                    when the element is a counted object with an OVScript
//                    instance whose member that step reads directly, and
//                    the temporary holds a plain value, the member is read
//                    from the element where it lies in the array and put
//                    into the temporary; the element's count does not move
//                    (the stored path's copy takes a count the member read
//                    drops again, with nothing run in between, and dropping
//                    the plain value runs nothing either); otherwise the
//                    GET, then the GET_NAMED_MEMBER
//   GET_GETTER_IN_FORM
//                    a GET whose result, a temporary, is the base and the
//                    result of the CALL_RET_PROPERTY right after
//                    (`a[i].get("name")`): when the element is a built-in
//                    object without a script instance whose property is a
//                    constant or a getter of no parameters that runs no
//                    script (MethodBind::runs_no_script), and the temporary
//                    holds a plain value or a text, the getter is called on
//                    the element where it lies in the array and its result
//                    made in the temporary; the element's count does not
//                    move (the stored path's copy takes a count the call's
//                    result drops again, and nothing the getter runs can
//                    reach the array or the element), and dropping the old
//                    text after the call instead of before runs nothing
//                    either; otherwise the GET, then the CALL_RET_PROPERTY
//   GET_ARGUMENT_IN_FORM
//                    a GET whose result, a temporary, is the one
//                    argument a CALL_SCRIPT_FUNC right after takes
//                    (`o.set_x(a[i])`), or the value a CALL_PROPERTY
//                    writes (`o.set("name", a[i])`), on another stack slot:
//                    when that names a built-in object without a script
//                    instance whose method or setter runs no script, and
//                    the temporary holds a plain value, the element is
//                    handed to it where it lies in the array (as a value
//                    that stays as it is: the bind copies it as it copied
//                    the temporary's) and the temporary is left as it was;
//                    otherwise the GET, then the call
//   GET_ASSIGN_ONCE_IN_FORM
//                    a GET_ASSIGN_IN_FORM whose temporary is a stack slot
//                    a few slots after the ASSIGN's target, a stack slot
//                    that holds the element until every way on writes the
//                    temporary again or ends the call, and none of them
//                    reads the temporary (see
//                    _ov_temporary_count_unseen): an object element
//                    read in one step goes into the target with one count
//                    and the temporary is left nil (its count would never
//                    be the last); otherwise as GET_ASSIGN_IN_FORM
//   GET_ASSIGN_BORROW_IN_FORM
//                    a GET_ASSIGN_ONCE_IN_FORM of a list in a stack slot
//                    into a local that every way on only reads until the
//                    step runs again, a range loop's step ends the loop or
//                    the call ends, on ways that call nothing, write no
//                    list or dictionary, yield nothing and write neither
//                    the local nor the list's slot (see
//                    _ov_borrow_region): a counted object element is
//                    borrowed, its bits in the local without a count, as
//                    the list keeps it alive all that time. The thread
//                    knows the one borrowed slot (_ov_borrowed_slot); what
//                    might let the list drop its share first gives the
//                    slot its count (see _ov_borrow_settle): a script call
//                    made from native code, a range loop's end, the
//                    frame's end, and the step itself for any other
//                    element; otherwise as GET_ASSIGN_ONCE_IN_FORM
//   ASSIGN_TAKE_IN_FORM
//                    an ASSIGN of two stack slots right after the member
//                    read, built-in call or operator (not `s = s + t`)
//                    that wrote its source, which no way on reads again
//                    before writing it or the call ends (`x = a.name`,
//                    `var k = str(i) + ","`): a string there moves into
//                    the target, over a string or a plain value, and the
//                    source is left nil (only share counts differ from the
//                    copy, and no script sees a string's release);
//                    otherwise as ASSIGN_IN_FORM
//   GET_MEMBER_AS_INDEX_IN_FORM
//                    a GET_NAMED_MEMBER whose result, a temporary, is the
//                    index of the GET right after (`d[o.name]`), made only
//                    where that GET writes the temporary too or no way on
//                    reads it again before writing it (see
//                    _ov_slot_dead_after): when the member is one the
//                    GET_NAMED_MEMBER reads directly, the GET a direct read
//                    and the temporary holds a plain value or a string, the
//                    key is looked up where it lies among the instance's
//                    members, not copied out first (the lookup runs no
//                    script), and the temporary is left as it was; the GET
//                    then writes its target as its own form does, an object
//                    element with the ASSIGN after it in one step as
//                    GET_ASSIGN_IN_FORM does (see _get_by_member);
//                    otherwise the GET_NAMED_MEMBER, then the GET
//                    Also, marked by `_exec_aux` two past the opcode (see
//                    _make_field_forms), a GET_NAMED_MEMBER of a stack slot
//                    whose name is no component's, followed by a second
//                    one (for `==` and `!=` maybe made
//                    GET_MEMBER_AS_OPERAND_IN_FORM, whose step runs when
//                    this one declines), then a comparison of their two
//                    temporaries and
//                    the jump on its result (`if a.price < b.price:`), or
//                    a + or - of them that the SET after it writes back
//                    under the first's container and the name's text
//                    (`c["paid"] += a.price`): where both are ints in
//                    dictionaries (ints or reals for the comparison),
//                    found in line, all four or five steps in one (see
//                    _field_test and _field_update); otherwise
//                    GET_NAMED_MEMBER, then the rest
//   GET_MEMBER_AS_CONTAINER_IN_FORM
//                    a GET_NAMED_MEMBER whose result, a temporary, is the
//                    container (not the index) of the GET right after
//                    (`o.name[i]`, `o.name[k].get_x()`), made only where
//                    that GET writes the temporary too or no way on reads
//                    it again before writing it: when a is a counted object
//                    with an OVScript instance whose member that step reads
//                    directly and the temporary holds a plain value or a
//                    string, the GET reads the member where it lies among
//                    the instance's members, not copied out first, and runs
//                    as its own form runs it (GET_IN_FORM, GET_ASSIGN_IN_FORM,
//                    GET_ASSIGN_ONCE_IN_FORM, GET_GETTER_IN_FORM); the
//                    temporary gets what the GET writes into it, or is left
//                    as it was (see _get_from_member); otherwise the
//                    GET_NAMED_MEMBER, then the GET
//   GET_MEMBER_AS_RECEIVER_IN_FORM
//                    a GET_NAMED_MEMBER whose result, a temporary, is the
//                    receiver (and no argument) of the CALL_RET_SCRIPT_FUNC
//                    of at most one argument right after (`o.name.size()`,
//                    `o.name.has(k)`), made only where the call writes its
//                    result into the temporary too or no way on reads it
//                    again before writing it: for a member read as for
//                    GET_MEMBER_AS_CONTAINER_IN_FORM, whose value is of the
//                    kind the call site's kept method is for, and a method
//                    the kind sites take in one small step (a length, size
//                    or emptiness, a dictionary's has()) under that step's
//                    own conditions, the call reads the member where it
//                    lies and the temporary is left as it was, or gets the
//                    result (see _call_on_member); otherwise the
//                    GET_NAMED_MEMBER, then the call
//   GET_MEMBER_ASSIGN_ONCE_IN_FORM
//                    a GET_NAMED_MEMBER whose result, a temporary, is what
//                    the ASSIGN right after copies into a stack slot x
//                    (`var l = o.items`), made only where
//                    the temporary's count is never the last, as for
//                    GET_ASSIGN_ONCE_IN_FORM (see _ov_temporary_count_unseen):
//                    when the member is one the GET_NAMED_MEMBER reads
//                    directly and holds a shared list or dictionary or
//                    a counted object (`o = m.next`), x alone takes its
//                    share and the temporary is left nil (or as it was,
//                    holding a plain value or a text), or, with a slot
//                    between them holding an object, both take it, each
//                    object's counts moved in one step; the member read
//                    where it lies (see
//                    _assign_from_member); otherwise the GET_NAMED_MEMBER,
//                    then the ASSIGN
//   ASSIGN_BEFORE_MEMBER_IN_FORM
//                    an ASSIGN s = o of two locals, then a LINE, then the
//                    GET_MEMBER_ASSIGN_ONCE_IN_FORM of o = o.next or
//                    o = s.next (a walk's step to the next link; the step
//                    is marked GET_MEMBER_AFTER_ASSIGN_IN_FORM), neither
//                    the LINE nor the member step a jump's target: the
//                    ASSIGN is left to the member step, the LINE between
//                    only setting the line (where a debugger follows the
//                    call, each runs at its own place, as the stored code)
//   GET_MEMBER_AFTER_ASSIGN_IN_FORM
//                    that member step: when o holds a counted object whose
//                    member the step reads directly, the member is a plain
//                    value or a counted object, and the ASSIGN's drop of
//                    what s held frees nothing, the two run as one, their
//                    counts netted: o's share moves into s, the member's is
//                    taken once, and what s held is dropped (see
//                    _walk_step); otherwise the ASSIGN, then the step as
//                    GET_MEMBER_ASSIGN_ONCE_IN_FORM runs it
//   GET_MEMBER_AS_OPERAND_IN_FORM
//                    a GET_NAMED_MEMBER whose result, a temporary, is an
//                    operand and the result of the specialised comparison
//                    right after (`o.hp <= 0`, `q.due < j.due`, `o.next !=
//                    null`), the comparison's test after it too in its
//                    fused forms: when the member is one the
//                    GET_NAMED_MEMBER reads directly and the temporary
//                    holds a plain value, the comparison reads the member
//                    where it lies among the instance's members and writes
//                    its result into the temporary, as the stored
//                    comparison writes it there (an object member's count,
//                    which the stored read takes and the result's write
//                    drops, does not move, and nothing runs between); two
//                    numbers are compared as the specialised comparison
//                    compares them, objects and nils by `==` and `!=` as
//                    _ov_compare_other decides them (see _compare_member);
//                    otherwise the GET_NAMED_MEMBER, then the comparison
//   GET_MEMBER_AS_BASE_IN_FORM
//                    a GET_NAMED_MEMBER whose result, a temporary, is the
//                    base and the result of the GET_NAMED_MEMBER right
//                    after (`e.ahead.x`): when the first member is a
//                    counted object with an OVScript instance whose member
//                    the second step reads directly, and the temporary
//                    holds a plain value, the second member is read from
//                    the first where it lies and copied into the
//                    temporary; the first's count does not move (the
//                    stored read takes a count the second read drops
//                    again, with nothing run between, and dropping the
//                    plain value runs nothing either); otherwise the two
//                    GET_NAMED_MEMBERs
//   OPERATOR_BIT_INT an OPERATOR &, |, ^, << or >> whose second operand is
//                    an int constant (`i & 4095`, `h >> 3`): one formula
//                    for all five, ((a & mask) ^ flip) << left, then an
//                    arithmetic shift right by right, its mask in the
//                    constant's word and the other three in _exec_aux (see
//                    _ov_bit_form); an int in a stack slot into a stack
//                    slot takes it (what the slot held released after the
//                    write, as the stored swap releases it), anything else
//                    the stored OPERATOR
//   GET_COMPONENT_JUMP_IN_FORM
//                    a GET_NAMED_MEMBER of a vector's or a colour's
//                    component name (`p.x`) between two stack slots, whose
//                    temporary is the first operand and the result of the
//                    OPERATOR_<cmp>_INT_JUMP or _JUMP_NOT right after (`if
//                    p.x > 64`, `while v.y < 0`): when the value has the
//                    component and the temporary holds a plain value, the
//                    component's real is put into the temporary, as the
//                    member read puts it, and the test and its jump are
//                    taken as the comparison takes them, in one step (the
//                    outcomes that jump in _exec_aux at the position two
//                    after the opcode: bit 0 less, 1 equal, 2 greater, 3
//                    unordered); otherwise the GET_NAMED_MEMBER, then the
//                    comparison
//   CONSTRUCT_NUMBER_IN_FORM
//                    int(x), float(x) or bool(x) of one operand into a stack
//                    slot: a bool, an int or a real into a slot holding a
//                    plain value takes the value the executed CONSTRUCT
//                    gives it, written in place (see
//                    _ov_conversion_of_number); anything else the stored
//                    CONSTRUCT, which reports what stopped it
//   GET_KEYED_UPDATE_IN_FORM
//                    a GET of d[k] (both stack slots) followed by operators
//                    (+ - * / %, plain or of an int constant) and GETs, each
//                    into a stack slot that is neither d nor k, up to the
//                    SET of d[k] (`h[i] = h[i] * 0.5 + h[i + 1]`): of a
//                    dictionary, the steps are run in one, numbers as their
//                    int and real forms work them out, the value written
//                    back into the slot the GET found it in (see
//                    _keyed_update); from the first step that cannot be run
//                    so, the steps run as they are. A list or a typed array
//                    in d (`a[i] = a[i] * 3 + k`), whose steps the loop runs
//                    faster, and anything else: the GET, then the others
//   LINE_CONSTANTS   the function's first LINE where its operators read
//                    number constants in loops from slots of their own: the
//                    constants are copied into those slots (past the ones
//                    the code names, see _make_constant_slot_forms), then
//                    the LINE runs
//   GET_FIELD_IN_FORM
//                    a GET_NAMED_MEMBER of a stack slot into a stack slot
//                    no other form took, under a name that is no
//                    component's, whose base some SET of the function
//                    writes by a text key (a record, far more often than an
//                    object): a dictionary's value read as
//                    GET_NAMED_MEMBER reads it, in one call from its step
//                    (see _field_read); anything else, an object among
//                    them, the GET_NAMED_MEMBER
//   GET_FIELD_TEST_IN_FORM, GET_KEY_TEST_IN_FORM
//                    a GET_NAMED_MEMBER of a name that is no component's
//                    (`r.kind`), or a GET of a text constant in a
//                    GET_IN_FORM (`r["kind"]`), no other form took, between
//                    two stack slots, whose temporary is the first operand
//                    and the result of the comparison with its jump right
//                    after, the second operand a constant (`if p.fever >
//                    38.0:`, `if r.kind == "ore":`, `if e["hp"] <= 0:`):
//                    where the base is a dictionary holding the key (or,
//                    for the member, a counted object whose member the
//                    member step reads directly), the temporary holds a
//                    plain value and the value is an int or a real against
//                    a number, or a text against a text under `==` or
//                    `!=`, the read, the comparison and its jump in one
//                    step, the temporary left as the two steps leave it
//                    (the number, or the result of the texts' test);
//                    otherwise the member read or the GET, then the
//                    comparison. A member against a number only under a
//                    name no class of the script declares, or of a base
//                    some SET of the function writes by a text key: the
//                    member step reads an object's number in place faster
//                    than a call (see _name_of_script_class)
//
// Both run forms (see _code_ptr and _exec_ptr) keep every word's position
// but not every word: an operand that names a stack slot below _stack_size
// holds the sign bit | the slot's byte offset in the frame (negative,
// which no address is), any other negative operand word the invalid
// address INT32_MAX (reported as a negative one was), and the second
// operand of an <op>_INT form in the executed form holds the constant's
// value itself. In the executed form a number constant that one of the
// specialised operators of two operands reads in a loop may instead name
// a constant slot, one past those below _stack_size - _constant_slot_room,
// which holds a copy of it from the function's first step on. A word past
// the last holds OPCODE_END, so the dispatch reads the next opcode without
// a bounds test.
#define OV_EXEC_OPCODE_LIST(X)                          \
	X(OPCODE_OPERATOR_ADD, OPCODE_OPERATOR)             \
	X(OPCODE_OPERATOR_SUBTRACT, OPCODE_OPERATOR)        \
	X(OPCODE_OPERATOR_MULTIPLY, OPCODE_OPERATOR)        \
	X(OPCODE_OPERATOR_DIVIDE, OPCODE_OPERATOR)          \
	X(OPCODE_OPERATOR_MODULO, OPCODE_OPERATOR)          \
	X(OPCODE_OPERATOR_NEGATE, OPCODE_OPERATOR)          \
	X(OPCODE_OPERATOR_EQUAL, OPCODE_OPERATOR)           \
	X(OPCODE_OPERATOR_NOT_EQUAL, OPCODE_OPERATOR)       \
	X(OPCODE_OPERATOR_LESS, OPCODE_OPERATOR)            \
	X(OPCODE_OPERATOR_LESS_EQUAL, OPCODE_OPERATOR)      \
	X(OPCODE_OPERATOR_GREATER, OPCODE_OPERATOR)         \
	X(OPCODE_OPERATOR_GREATER_EQUAL, OPCODE_OPERATOR)   \
	X(OPCODE_CALL_SCRIPT_FUNC, OPCODE_CALL)             \
	X(OPCODE_CALL_RET_SCRIPT_FUNC, OPCODE_CALL_RET)     \
	X(OPCODE_GET_NAMED_MEMBER, OPCODE_GET_NAMED)        \
	X(OPCODE_SET_NAMED_MEMBER, OPCODE_SET_NAMED)        \
	X(OPCODE_CALL_PROPERTY, OPCODE_CALL)                \
	X(OPCODE_CALL_RET_PROPERTY, OPCODE_CALL_RET)        \
	X(OPCODE_GET_GET_IN_FORM, OPCODE_GET)               \
	X(OPCODE_GET_AS_INDEX_IN_FORM, OPCODE_GET)          \
	X(OPCODE_GET_ASSIGN_IN_FORM, OPCODE_GET)            \
	X(OPCODE_FOR_LOOP_IN_FORM, OPCODE_FOR_LOOP)         \
	X(OPCODE_RANGE_FOR, OPCODE_CALL_BUILT_IN)           \
	X(OPCODE_RANGE_FOR_LOOP, OPCODE_FOR_LOOP)           \
	X(OPCODE_LINE_LINE, OPCODE_LINE)                    \
	X(OPCODE_OPERATOR_ADD_INT, OPCODE_OPERATOR)         \
	X(OPCODE_OPERATOR_SUBTRACT_INT, OPCODE_OPERATOR)    \
	X(OPCODE_OPERATOR_MULTIPLY_INT, OPCODE_OPERATOR)    \
	X(OPCODE_OPERATOR_DIVIDE_INT, OPCODE_OPERATOR)      \
	X(OPCODE_OPERATOR_MODULO_INT, OPCODE_OPERATOR)      \
	X(OPCODE_OPERATOR_EQUAL_INT, OPCODE_OPERATOR)       \
	X(OPCODE_OPERATOR_NOT_EQUAL_INT, OPCODE_OPERATOR)   \
	X(OPCODE_OPERATOR_LESS_INT, OPCODE_OPERATOR)        \
	X(OPCODE_OPERATOR_LESS_EQUAL_INT, OPCODE_OPERATOR)  \
	X(OPCODE_OPERATOR_GREATER_INT, OPCODE_OPERATOR)     \
	X(OPCODE_OPERATOR_GREATER_EQUAL_INT, OPCODE_OPERATOR) \
	X(OPCODE_OPERATOR_ADD_SET, OPCODE_OPERATOR)           \
	X(OPCODE_OPERATOR_SUBTRACT_SET, OPCODE_OPERATOR)      \
	X(OPCODE_OPERATOR_MULTIPLY_SET, OPCODE_OPERATOR)      \
	X(OPCODE_OPERATOR_DIVIDE_SET, OPCODE_OPERATOR)        \
	X(OPCODE_OPERATOR_MODULO_SET, OPCODE_OPERATOR)        \
	X(OPCODE_OPERATOR_NEGATE_SET, OPCODE_OPERATOR)        \
	X(OPCODE_OPERATOR_ADD_INT_SET, OPCODE_OPERATOR)       \
	X(OPCODE_OPERATOR_SUBTRACT_INT_SET, OPCODE_OPERATOR)  \
	X(OPCODE_OPERATOR_MULTIPLY_INT_SET, OPCODE_OPERATOR)  \
	X(OPCODE_OPERATOR_DIVIDE_INT_SET, OPCODE_OPERATOR)    \
	X(OPCODE_OPERATOR_MODULO_INT_SET, OPCODE_OPERATOR)    \
	X(OPCODE_OPERATOR_EQUAL_JUMP, OPCODE_OPERATOR)        \
	X(OPCODE_OPERATOR_NOT_EQUAL_JUMP, OPCODE_OPERATOR)    \
	X(OPCODE_OPERATOR_LESS_JUMP, OPCODE_OPERATOR)         \
	X(OPCODE_OPERATOR_LESS_EQUAL_JUMP, OPCODE_OPERATOR)   \
	X(OPCODE_OPERATOR_GREATER_JUMP, OPCODE_OPERATOR)      \
	X(OPCODE_OPERATOR_GREATER_EQUAL_JUMP, OPCODE_OPERATOR) \
	X(OPCODE_OPERATOR_EQUAL_INT_JUMP, OPCODE_OPERATOR)    \
	X(OPCODE_OPERATOR_NOT_EQUAL_INT_JUMP, OPCODE_OPERATOR) \
	X(OPCODE_OPERATOR_LESS_INT_JUMP, OPCODE_OPERATOR)     \
	X(OPCODE_OPERATOR_LESS_EQUAL_INT_JUMP, OPCODE_OPERATOR) \
	X(OPCODE_OPERATOR_GREATER_INT_JUMP, OPCODE_OPERATOR)  \
	X(OPCODE_OPERATOR_GREATER_EQUAL_INT_JUMP, OPCODE_OPERATOR) \
	X(OPCODE_OPERATOR_EQUAL_JUMP_NOT, OPCODE_OPERATOR) \
	X(OPCODE_OPERATOR_NOT_EQUAL_JUMP_NOT, OPCODE_OPERATOR) \
	X(OPCODE_OPERATOR_LESS_JUMP_NOT, OPCODE_OPERATOR) \
	X(OPCODE_OPERATOR_LESS_EQUAL_JUMP_NOT, OPCODE_OPERATOR) \
	X(OPCODE_OPERATOR_GREATER_JUMP_NOT, OPCODE_OPERATOR) \
	X(OPCODE_OPERATOR_GREATER_EQUAL_JUMP_NOT, OPCODE_OPERATOR) \
	X(OPCODE_OPERATOR_EQUAL_INT_JUMP_NOT, OPCODE_OPERATOR) \
	X(OPCODE_OPERATOR_NOT_EQUAL_INT_JUMP_NOT, OPCODE_OPERATOR) \
	X(OPCODE_OPERATOR_LESS_INT_JUMP_NOT, OPCODE_OPERATOR) \
	X(OPCODE_OPERATOR_LESS_EQUAL_INT_JUMP_NOT, OPCODE_OPERATOR) \
	X(OPCODE_OPERATOR_GREATER_INT_JUMP_NOT, OPCODE_OPERATOR) \
	X(OPCODE_OPERATOR_GREATER_EQUAL_INT_JUMP_NOT, OPCODE_OPERATOR) \
	X(OPCODE_JUMP_DIRECT, OPCODE_JUMP)                    \
	X(OPCODE_JUMP_RANGE_LOOP, OPCODE_JUMP)                \
	X(OPCODE_RANGE_FOR_LOOP_ONE, OPCODE_FOR_LOOP)         \
	X(OPCODE_JUMP_RANGE_LOOP_ONE, OPCODE_JUMP)            \
	X(OPCODE_ASSIGN_IN_FORM, OPCODE_ASSIGN)               \
	X(OPCODE_GET_IN_FORM, OPCODE_GET)                     \
	X(OPCODE_SET_IN_FORM, OPCODE_SET)                     \
	X(OPCODE_RETURN_IN_FORM, OPCODE_RETURN)               \
	X(OPCODE_MAKE_ARRAY_CALLV, OPCODE_MAKE_ARRAY)         \
	X(OPCODE_OPERATOR_ADD_INT_ARG, OPCODE_OPERATOR)       \
	X(OPCODE_OPERATOR_SUBTRACT_INT_ARG, OPCODE_OPERATOR)  \
	X(OPCODE_OPERATOR_ADD_RETURN, OPCODE_OPERATOR)        \
	X(OPCODE_OPERATOR_SUBTRACT_RETURN, OPCODE_OPERATOR)   \
	X(OPCODE_OPERATOR_ADD_MODULO_INT, OPCODE_OPERATOR) \
	X(OPCODE_GET_UPDATE_IN_FORM, OPCODE_GET)         \
	X(OPCODE_GET_MEMBER_IN_FORM, OPCODE_GET)         \
	X(OPCODE_GET_ASSIGN_ONCE_IN_FORM, OPCODE_GET)    \
	X(OPCODE_ASSIGN_TAKE_IN_FORM, OPCODE_ASSIGN)          \
	X(OPCODE_GET_MEMBER_AS_INDEX_IN_FORM, OPCODE_GET_NAMED) \
	X(OPCODE_OPERATOR_BIT_INT, OPCODE_OPERATOR)         \
	X(OPCODE_GET_GETTER_IN_FORM, OPCODE_GET)          \
	X(OPCODE_GET_ARGUMENT_IN_FORM, OPCODE_GET)       \
	X(OPCODE_GET_MEMBER_AS_CONTAINER_IN_FORM, OPCODE_GET_NAMED) \
	X(OPCODE_GET_MEMBER_AS_RECEIVER_IN_FORM, OPCODE_GET_NAMED) \
	X(OPCODE_GET_MEMBER_ASSIGN_ONCE_IN_FORM, OPCODE_GET_NAMED) \
	X(OPCODE_GET_OP_GET_IN_FORM, OPCODE_GET)           \
	X(OPCODE_SET_SET_BACK_IN_FORM, OPCODE_SET)        \
	X(OPCODE_CALL_BUILT_IN_REALS_IN_FORM, OPCODE_CALL_BUILT_IN) \
	X(OPCODE_ASSIGN_BEFORE_MEMBER_IN_FORM, OPCODE_ASSIGN) \
	X(OPCODE_GET_MEMBER_AFTER_ASSIGN_IN_FORM, OPCODE_GET_NAMED) \
	X(OPCODE_GET_ASSIGN_BORROW_IN_FORM, OPCODE_GET) \
	X(OPCODE_GET_COMPONENT_JUMP_IN_FORM, OPCODE_GET_NAMED) \
	X(OPCODE_GET_MEMBER_AS_OPERAND_IN_FORM, OPCODE_GET_NAMED) \
	X(OPCODE_GET_MEMBER_AS_BASE_IN_FORM, OPCODE_GET_NAMED) \
	X(OPCODE_CONSTRUCT_NUMBER_IN_FORM, OPCODE_CONSTRUCT) \
	X(OPCODE_GET_KEYED_UPDATE_IN_FORM, OPCODE_GET) \
	X(OPCODE_LINE_CONSTANTS, OPCODE_LINE) \
	X(OPCODE_CALL_RET_CLASS_NEW, OPCODE_CALL_RET) \
	X(OPCODE_GET_FIELD_IN_FORM, OPCODE_GET_NAMED) \
	X(OPCODE_GET_FIELD_TEST_IN_FORM, OPCODE_GET_NAMED) \
	X(OPCODE_GET_KEY_TEST_IN_FORM, OPCODE_GET)

// ---------------------------------------------------------------------------
// [SECTION] OVFunction
// ---------------------------------------------------------------------------

// One compiled function. The compiler fills the public fields directly and
// then calls _update_views(); the interpreter reads code, constants, names
// and default-argument entries only through the raw views (pointer and
// count), never through the copy-on-write Vector access.
//
// Invariants the interpreter relies on, kept by the compiler:
//   - the last word of `code` is OPCODE_END;
//   - every stack index of an address is below _stack_size, every argument
//     count of the call family is at most _call_size, every name index is
//     below _global_names_count, every constant index is below
//     _constant_count, every jump target lies in 0.._code_size.
// The interpreter checks them anyway, so hand-made or damaged code reports
// an error instead of reading past a buffer.
class OVFunction {
public:
	enum Opcode : int32_t {
#define OV_OPCODE_ENUM(m_name, m_words, m_per_arg) m_name,
		OV_OPCODE_LIST(OV_OPCODE_ENUM)
#undef OV_OPCODE_ENUM
		    OPCODE_MAX,
		// The specialised opcodes are numbered from OPCODE_MAX on.
		_OPCODE_EXEC_BEFORE = OPCODE_MAX - 1,
#define OV_EXEC_OPCODE_ENUM(m_name, m_stands_for) m_name,
		OV_EXEC_OPCODE_LIST(OV_EXEC_OPCODE_ENUM)
#undef OV_EXEC_OPCODE_ENUM
		    OPCODE_EXEC_MAX
	};

	// An operand address: the type in bits 24..31, the index in bits 0..23.
	// The type is the word shifted right by 24 with its sign, so a negative
	// word, or a type above ADDR_NIL, is invalid.
	enum Address : int32_t {
		ADDR_BITS = 24,
		ADDR_MAX_INDEX = (1 << ADDR_BITS) - 1,
		ADDR_SELF = 0,        // the call's self (needs an instance)
		ADDR_CLASS = 1,       // the script the call runs in, as an object value
		ADDR_MEMBER = 2,      // index into the instance's members
		ADDR_CLASS_CONST = 3, // index into global_names: a named constant of the class chain
		ADDR_CONST = 4,       // index into constants
		ADDR_STACK = 5,       // stack slot of a temporary
		ADDR_VAR_STACK = 6,   // stack slot of an argument or a local variable
		ADDR_GLOBAL = 7,      // index into the language's global array
		ADDR_NIL = 8,         // the function's own nil
	};

	static constexpr int32_t make_address(int32_t p_type, int32_t p_index) {
		return (p_type << ADDR_BITS) | p_index;
	}

	// Words of the instruction `p_opcode` when its count operand is p_count
	// (ignored for fixed-length instructions); -1 for an invalid opcode.
	static int get_opcode_length(int32_t p_opcode, int32_t p_count);
	// Where the count operand of the variable-length instruction p_opcode
	// is, counted from its opcode word; 0 for fixed-length instructions.
	static int get_count_operand(int32_t p_opcode);
	static const char *get_opcode_name(int32_t p_opcode);

	// The mark a read into a local whose ways may be entered from
	// elsewhere (see _deferred_releases) leaves in its temporary when the
	// local alone took the value's count: a bool whose value byte is 0xA5,
	// which no bool a step writes has (they hold 0 or 1), with the local's
	// slot word in the value area. Every write of the temporary changes its
	// kind or that byte, so the mark is there exactly while the read's
	// value is the local's with the temporary's count left out. Nothing
	// reads it as a bool: no step on those ways reads the temporary, and its
	// release, as a bool's, does nothing.
	static constexpr uint8_t COUNT_MARK_BYTE = 0xA5;
	// The `exec_aux` word two past a GET_MEMBER_ASSIGN_ONCE_IN_FORM of such a
	// read (see _assign_from_member and _walk_step).
	static constexpr int32_t ASSIGN_MARKS_COUNT = 4;
	// The value area's first 8 bytes for the mark of p_local_word: the
	// value byte, three zero bytes, the word.
	static uint64_t count_mark_value(int32_t p_local_word) { return COUNT_MARK_BYTE | (uint64_t)(uint32_t)p_local_word << 32; }
	static void mark_count_left_out(Variant *p_tmp, int32_t p_local_word) {
		const int32_t kind = Variant::BOOL;
		const uint64_t value = count_mark_value(p_local_word);
		const uint64_t rest = 0;
		memcpy((void *)p_tmp, &kind, sizeof(kind));
		memcpy((char *)(void *)p_tmp + 8, &value, sizeof(value));
		memcpy((char *)(void *)p_tmp + 16, &rest, sizeof(rest));
	}
	static bool holds_count_mark(const Variant *p_tmp, int32_t p_local_word) {
		uint64_t value;
		memcpy(&value, (const char *)(const void *)p_tmp + 8, sizeof(value));
		return p_tmp->get_type() == Variant::BOOL && value == count_mark_value(p_local_word);
	}

	// A local variable's lifetime record: made when a name is bound to a
	// stack slot (added) and when the block that bound it ends (removed).
	struct StackDebug {
		int32_t line = 0;
		int32_t pos = 0; // the stack slot
		bool added = false;
		StringName identifier;
	};

	// A suspended call's saved working state (see OVFunctionState).
	struct CallState {
		OVInstance *instance = nullptr; // not owned; see alive
		Vector<uint8_t> stack;          // stack_size Variants, from slot _argptrs_slot on _call_size argument pointers
		int32_t stack_size = 0;
		Variant self;
		uint32_t block_size = 0;    // bytes of `stack`
		OVScript *_class = nullptr; // not owned; kept alive by `script`
		int32_t ip = 0;             // the OPCODE_YIELD_RESUME to continue at
		int32_t line = 0;
		int32_t defarg = 0;
		Variant result; // the value handed to the continued call
		// Safety additions beyond the saved call itself: the instance's
		// alive token, so that a resume after the owner or its instance is
		// gone is refused instead of touching freed memory (an object frees
		// its script instance, which clears the token, before it goes), and
		// a counted reference that keeps the function's script (and with it
		// the function) alive.
		Ref<OVAliveToken> alive;
		Ref<Reference> script;
		bool exec_form = false; // the call ran the executed form; it resumes in it
	};

	// Whether calls run the executed form (see OV_EXEC_OPCODE_LIST); read
	// when a call starts. On by default; off runs the stored code exactly,
	// which the differential tests compare against.
	static bool fast_paths;

	// Declaration order is part of the record: the views first, then the
	// sizes, then the vectors they view.
	StringName source; // resource path of the script; key of breakpoints
	Variant nil;       // target of ADDR_NIL
	Variant *_constants_ptr = nullptr;
	int32_t _constant_count = 0;
	StringName *_global_names_ptr = nullptr;
	int32_t _global_names_count = 0;
	int32_t *_default_arg_ptr = nullptr;
	int32_t _default_arg_count = 0; // n default values: default_arguments has n + 1 entries
	// The run form of `code` (its opcodes, operands as described at
	// OV_EXEC_OPCODE_LIST), _code_size + 1 words; `code` itself is what
	// get_code() shows.
	int32_t *_code_ptr = nullptr;
	int32_t _code_size = 0;
	const int32_t *_exec_ptr = nullptr; // the executed form, _code_size + 1 words
	const int32_t *_exec_aux = nullptr; // per position, the extra operand of a specialised instruction (or null)
	const Variant *_name_keys_ptr = nullptr; // viewed name_keys (null while empty)
	// One word per CALL_SCRIPT_FUNC / CALL_RET_SCRIPT_FUNC and
	// GET_NAMED_MEMBER site (its number in `_exec_aux` at the instruction's
	// position): what the site last found, as the target script's table
	// serial in the high half and, in the low half, the callee's index in
	// that script's function table or the member's slot; 0 when empty. One
	// word, so a call on another thread reads either the old entry or the
	// new one, never a mix; an entry whose serial is not the target
	// script's current one is ignored.
	std::atomic<uint64_t> *_site_cache = nullptr;
	int32_t _site_cache_count = 0;
	int32_t _table_index = -1; // this function's index in its script's function table
	int32_t _argument_count = 0; // declared arguments, defaults included
	// Bit k set: the function never writes its argument slot k (k < 8),
	// never returns it, hands it to no bind that takes its values, and
	// never yields, so a call run in its caller's loop may lend that slot a
	// counted object from a stack slot of the caller, which outlives the
	// call and which nothing but the caller writes, without a count of its
	// own (set by _make_exec_form()).
	uint8_t _lendable_args = 0;
	// The function runs nothing but its own steps, and writes no members
	// but those set in _written_members (bit k: member k), so that a call
	// of it on another object may lend it that object (set by
	// _make_exec_form(); see _ov_closed_code).
	bool _closed = false;
	uint64_t _written_members = 0;
	// The function holds no yield, so a call of it never hands its self on
	// to a suspended state (set by _make_exec_form()).
	bool _never_yields = false;
	int32_t _stack_size = 0;     // Variant slots a call needs; >= _argument_count
	// Slots past the compiled ones (counted in _stack_size) that hold copies
	// of number constants the operators read (see _make_constant_slot_forms):
	// how many there are room for, how many the function's first step fills
	// (from _constant_slot_ptr, at slot _stack_size - _constant_slot_room).
	int32_t _constant_slot_room = 0;
	int32_t _constant_slot_fill = 0;
	const Variant *_constant_slot_ptr = nullptr;
	int32_t _call_size = 0;      // argument-pointer slots a call needs
	int32_t _argptrs_slot = 0;   // where in a call's block its argument pointers start, in slots (set by _update_views())
	size_t _pushed_bytes = 0;    // what a call run in its caller's loop takes of the frame stack (set by _update_views())
	int32_t _initial_line = 0;
	// Where a call run in its caller's loop starts, and its line there, in
	// the executed and the run form (set by _update_views()).
	int32_t _exec_entry_ip = 0;
	int32_t _exec_entry_line = 0;
	int32_t _run_entry_ip = 0;
	int32_t _run_entry_line = 0;
	bool _static = false;
	OVScript *_script = nullptr; // the owning script, not counted
	// The states suspended in this function (not counted), newest first,
	// linked through their _pending_prev/_pending_next so that a yield and
	// a resume enter and leave the list without allocating or searching. A
	// reload frees the functions of a script while a state of a static one
	// may still be pending: the destructor turns each into a spent state
	// first.
	OVFunctionState *_pending_first = nullptr;

	StringName name;
	Vector<Variant> constants;
	Vector<StringName> global_names;
	// Entry k is where execution starts when the caller omitted k
	// arguments: entry 0 skips every default initialisation, entry n runs
	// them all.
	Vector<int32_t> default_arguments;
	Vector<int32_t> code;
	Vector<int32_t> exec_code; // the executed form of `code`, made by _update_views()
	Vector<int32_t> exec_aux;  // empty unless an instruction needs it
	Vector<int32_t> run_code;  // viewed by _code_ptr
	// Where a frame's end drops a local's value in its temporary's place:
	// (position, local's word, temporary's word) triples in the order of
	// the positions, one for each position on the ways from a read into a
	// local that left the temporary's count out (see
	// _ov_release_frame_slots). A temporary's word with bit 0 set (a slot
	// word's offset is a multiple of the slot's size, so the bit is free)
	// is a read whose ways may also be entered from elsewhere, a loop's
	// head above all: its local's value is dropped in the temporary's place
	// only while the temporary holds the read's mark (see
	// mark_count_left_out).
	Vector<int32_t> _deferred_releases;
	// 1 at each position some triple names (empty without triples).
	Vector<uint8_t> _deferred_at;
	// The constant names that calls by name (`call`, `callv`) of the
	// executed form name, interned once when the form is made.
	Vector<StringName> _site_names;
	// Each of global_names as a String value, made with the executed form
	// when it reads or writes by name: the key `d["name"]` looks up in a
	// dictionary, made once instead of on every access.
	Vector<Variant> name_keys;
	// The constants of the constant slots, in slot order (viewed by
	// _constant_slot_ptr).
	Vector<Variant> constant_slot_values;
	List<StackDebug> stack_debug; // filled only when a debugger existed at compile time

	// Points the views at the current contents of the vectors; the compiler
	// calls it after filling them.
	void _update_views();
	// Makes exec_code (and exec_aux) from code; part of _update_views().
	void _make_exec_form();

	const int32_t *get_code() const {
		return code.ptr();
	}
	int get_code_size() const {
		return _code_size;
	}
	Variant get_constant(int p_idx) const;
	StringName get_global_name(int p_idx) const;
	StringName get_name() const {
		return name;
	}
	int get_max_stack_size() const {
		return _stack_size - _constant_slot_room;
	}
	// The slots the compiled code names (the constant slots follow them).
	int32_t _code_stack_size() const {
		return _stack_size - _constant_slot_room;
	}
	// Room for constant slots the function's operators would read
	// (ov_script_constants.cpp); part of _update_views(), before the frame's
	// size is known.
	int32_t _plan_constant_slots() const;
	// Points the operators' number constant operands of the executed form
	// p_x at the constant slots and marks its first step to fill them.
	void _make_constant_slot_forms(int32_t *p_x);
	// Fills the constant slots of a call's working block p_stack.
	void _fill_constant_slots(Variant *p_stack) const;
	int get_default_argument_count() const {
		return default_arguments.size();
	}
	int get_default_argument_addr(int p_idx) const;
	OVScript *get_script() const {
		return _script;
	}
	bool is_static() const {
		return _static;
	}

	// The live locals at a line, as (name, stack slot) pairs in the order
	// they first came into scope.
	void debug_get_stack_member_state(int p_line, List<Pair<StringName, int>> *r_stackvars) const;

	// Runs the function: fresh when p_state is null, else continues a
	// suspended call. Runtime errors are reported here and end the call
	// with r_err OK; only argument-count mismatches of a fresh call come
	// back through r_err.
	Variant call(OVInstance *p_instance, const Variant **p_args, int p_argcount, Variant::CallError &r_err,
	             CallState *p_state = nullptr) {
		return _call(p_instance, p_args, p_argcount, r_err, p_state, nullptr);
	}
	// call() for a caller that holds every argument unchanged for the whole
	// call, where nothing the call runs reaches it: the function uses the
	// counted objects, shared lists and dictionaries among them in place,
	// without counts of their own, where it never writes, returns or hands
	// on their slots (_lendable_args).
	// p_owner_held: the caller also holds a count of the instance's owner,
	// a counted object, for the whole call, so the call's self takes none.
	Variant call_args_held(OVInstance *p_instance, const Variant **p_args, int p_argcount, Variant::CallError &r_err, bool p_owner_held);

	String _get_call_error(const Variant::CallError &p_err, const String &p_where, const Variant **p_argptrs) const;
	static String _get_var_type(const Variant *p_var);

	OVFunction();
	~OVFunction();

private:
	Variant *_get_variant(int p_address, OVInstance *p_instance, OVScript *p_script, Variant &p_self,
	                      Variant *p_stack, String &r_error) const;
	Variant *_class_constant(int p_index, OVScript *p_script) const;
	// CALL_RET_CLASS_NEW at p_words: the words it took (> 0); -1 when the
	// calling instance ended during the call; 0 when the call failed, its
	// report in r_error (or already made), as the stored call's.
	intptr_t _class_new_into(const int32_t *p_words, OVInstance *p_instance, OVScript *p_script, Variant &p_self, Variant *p_stack,
	                         const OVAliveToken *p_alive, String &r_error) const;
	// The named constants of the class chain (ADDR_CLASS_CONST operands,
	// `Shot` in `Shot.new()`) found for calls whose class is this function's
	// own script, and for those of a few derived scripts (instances of them
	// running this inherited function): entry k for global name k in the
	// own script's part, entry (d + 1) * _global_names_count + k in the part
	// of the derived script _class_consts_derived[d], null until found. A
	// derived script's constants come first in its search, so its entries
	// are its own; the first derived scripts whose calls find a constant
	// take the parts, and others search as before. A search walks two maps
	// per script of the chain on every use; an entry points into a script's
	// constants, which stay where they are until that script's tables change
	// (a reload clears them, a freed script clears them first), so every
	// entry is dropped, and the derived scripts' parts given up, when any
	// script's tables changed since they were found (_class_consts_serial
	// against OVScript::_serials_given).
	struct ClassConstant {
		std::atomic<Variant *> value{ nullptr };
		// The script class the value holds, if it holds one (for `new`).
		std::atomic<OVScript *> script{ nullptr };
	};
	static constexpr int CLASS_CONST_DERIVED = 3;
	mutable std::vector<ClassConstant> _class_consts;
	mutable std::atomic<uint32_t> _class_consts_serial{ 0 };
	mutable std::atomic<OVScript *> _class_consts_derived[CLASS_CONST_DERIVED] = {};
	// The entry of _class_consts that keeps global name p_index (in range)
	// for calls whose class is p_script, or -1 when none does.
	int _class_const_entry(int p_index, const OVScript *p_script) const {
		if (p_script == _script) {
			return p_index;
		}
		for (int d = 0; d < CLASS_CONST_DERIVED && p_script; d++) {
			if (p_script == _class_consts_derived[d].load(std::memory_order_acquire)) {
				return (d + 1) * _global_names_count + p_index;
			}
		}
		return -1;
	}
public:
	// What a script function lends a script function it calls, all of which
	// outlive the nested call, so the callee takes no counted references,
	// locks or thread-local look-ups of its own:
	//   self, alive  the callee's self value and a hold on its instance's
	//                alive token (null self: the callee makes its own, and
	//                alive is ignored);
	//   self_is_ref  whether that self holds its object by counted reference;
	//   owner_locked the instance's owner holds a call lock for the callee's
	//                whole run (a caller on the same instance took it), so
	//                the callee's own calls on that instance take none;
	//   stack_limit  this thread's native stack limit (_native_stack_limit);
	//   args_held    the caller holds the arguments as call_args_held says;
	//   owner_held   and a count of the instance's owner (self null).
	struct Lent {
		Variant *self = nullptr;
		OVAliveToken *alive = nullptr;
		const char *stack_limit = nullptr;
		bool self_is_ref = false;
		bool owner_locked = false;
		bool args_held = false;
		bool owner_held = false;
	};

private:
	// call(), with what the calling script function lends (null from
	// anywhere else). Nothing the engine runs throws, and without the
	// unwinding of a throw to prepare for the dispatch loop needs no frame
	// pointer, which leaves it one more register.
	Variant _call(OVInstance *p_instance, const Variant **p_args, int p_argcount, Variant::CallError &r_err,
	              CallState *p_state, const Lent *p_lent) noexcept;
	Variant *_resolve(int p_address, OVInstance *p_instance, OVScript *p_script, Variant &p_self, Variant *p_stack,
	                  String &r_error) const;
	// Cold parts of _call, out of its loop; their parameters are its locals.
	__attribute__((noinline, cold)) static bool _call_base_method(OVFunction *fn, OVInstance *p_instance, OVScriptLanguage *lang, const StringName *methodname,
	                                                          const Variant **argptrs, int argc, Variant::CallError &err, Variant &ret, String &err_text);
	__attribute__((noinline, cold)) static void _call_error_text(const OVFunction *p_first, Variant::CallError err, const StringName *methodname, const Variant *base,
	                                                         const Variant **argptrs, int argc, String &err_text);
	bool _copy_call_args(Variant *p_to, const int32_t *p_words, int p_argc, OVInstance *p_instance, OVScript *p_script, Variant &p_self,
	                     Variant *p_stack, String &r_error, uint32_t p_lendable, uint8_t &r_lent, bool p_self_in_place = false) const;
	int _copy_call_arg_rest(Variant *p_to, int32_t p_word, OVInstance *p_instance, OVScript *p_script, Variant &p_self, Variant *p_stack,
	                        String &r_error, uint32_t p_lendable) const;
	// The helpers _call_kind_site hands its commonest sites to.
	friend struct _OVKindSites;
	int _call_kind_site(const int32_t *p_words, Variant *p_base, const OVInstance *p_instance, Variant *p_stack, OVAliveToken *p_alive) const;
	int _call_kind_site_rest(const int32_t *p_words, Variant *p_base, const OVInstance *p_instance, Variant *p_stack, OVAliveToken *p_alive) const;
	int _call_kind_site_resolving(const int32_t *p_words, Variant *p_base, OVInstance *p_instance, OVScript *p_script, Variant &p_self, Variant *p_stack,
	                              OVAliveToken *p_alive, String &r_error) const;
	int _get_borrowed(const int32_t *p_words, const OVInstance *p_instance, Variant *p_stack) const;
	int _get_borrowed_int_key(const int32_t *p_words, const Variant *p_dict, const Variant *p_key, const OVInstance *p_instance, Variant *p_stack) const;
	int _get_borrowed_rest(const int32_t *p_words, const OVInstance *p_instance, Variant *p_stack) const;
	int _text_element_assigned(const int32_t *p_words, const Variant *p_array, const Variant *p_index, const Variant *p_tmp, const OVInstance *p_instance, Variant *p_stack) const;
	int _operator_over_counted(const int32_t *p_words, int32_t p_op, const OVInstance *p_instance, Variant *p_stack) const;
	int _operator_over_counted_rest(const int32_t *p_words, int32_t p_op, const OVInstance *p_instance, Variant *p_stack) const;
	int _update_step(const int32_t *p_words, const OVInstance *p_instance, Variant *p_stack) const;
	int _update_keyed_step(const int32_t *p_words, const OVInstance *p_instance, Variant *p_stack) const;
	int _update_named_member(const int32_t *p_words, const OVInstance *p_instance, Variant *p_stack) const;
	int _update_named_step(const int32_t *p_words, const OVInstance *p_instance, Variant *p_stack) const;
	int _update_in_place(const int32_t *p_words, const OVInstance *p_instance, Variant *p_stack) const;
	int _update_in_place_named(const int32_t *p_words, const OVInstance *p_instance, Variant *p_stack) const;
	Variant *_member_both_sites_keep(const Variant *p_base, intptr_t p_read_at, intptr_t p_write_at) const;
	int _update_member_in_place(const int32_t *p_words, intptr_t p_at, const OVInstance *p_instance, Variant *p_stack) const;
	int _walk_step(const int32_t *p_words, int p_ip, Variant *p_stack, bool p_one_share) const;
	int _walk_step_or_assign(const int32_t *p_words, int p_ip, const OVInstance *p_instance, Variant *p_stack) const;
	int _compare_member(const int32_t *p_words, int p_ip, const OVInstance *p_instance, Variant *p_stack) const;
	int _member_of_member(const int32_t *p_words, int p_ip, const OVInstance *p_instance, Variant *p_stack) const;
	// The `_exec_aux` word two past a GET_UPDATE_IN_FORM made from a
	// dictionary's field read tested or added in the same step (see
	// _make_field_forms, ov_script_fields.cpp).
	static constexpr int32_t _FIELD_TEST = 16;
	static constexpr int32_t _FIELD_UPDATE = 17;
	// The same two past a GET_UPDATE_IN_FORM made from a GET_NAMED whose
	// count is the result of one int step after it (`d["gold"] -= n + 1`,
	// see _field_count_by_step).
	static constexpr int32_t _FIELD_COUNT_BY_STEP = 18;
	int _field_read(const int32_t *p_words, int p_ip, const OVInstance *p_instance, Variant *p_stack) const;
	int _field_test_constant(const int32_t *p_words, int p_ip, Variant *p_stack) const;
	int _field_test_constant_rest(const int32_t *p_words, int p_ip, Variant *p_stack) const;
	int _field_test_found(const Variant *p_field, Variant *p_tmp, const int32_t *p_words, int p_ip, Variant *p_stack) const;
	int _field_tested(const Variant *p_field, Variant *p_tmp, const int32_t *p_words, int p_ip, Variant *p_stack) const;
	void _make_field_test_constant_forms(int32_t *p_x, const uint8_t *p_is_start);
	bool _name_of_script_class(int32_t p_name) const;
	Vector<int32_t> _text_keyed_bases(const int32_t *p_x, const uint8_t *p_is_start) const;
	int _field_read_rest(const int32_t *p_words, int p_ip, const OVInstance *p_instance, Variant *p_stack) const;
	void _make_field_read_forms(int32_t *p_x, const uint8_t *p_is_start);
	int _field_step(intptr_t p_at, Variant *p_stack) const;
	int _field_test(intptr_t p_at, Variant *p_stack) const;
	int _field_test_reals(intptr_t p_at, Variant *p_stack) const;
	int _field_update(intptr_t p_at, Variant *p_stack) const;
	int _field_count(const int32_t *p_words, const OVInstance *p_instance, Variant *p_stack) const;
	int _field_count_real(const int32_t *p_words, const OVInstance *p_instance, Variant *p_stack) const;
	int _field_count_by_step(const int32_t *p_words, Variant *p_stack) const;
	void _make_field_forms(int32_t *p_x, const uint8_t *p_is_start);
	// A word two past a GET_UPDATE_IN_FORM holds one mark, so no two may
	// share a value (_OV_UPDATE_NAMED and _OV_UPDATE_MEMBER_COMPONENT, in
	// ov_script.cpp, are below 16).
	static_assert(_FIELD_TEST != _FIELD_UPDATE && _FIELD_TEST != _FIELD_COUNT_BY_STEP && _FIELD_UPDATE != _FIELD_COUNT_BY_STEP, "update marks must differ");
	int _keyed_update(const int32_t *p_words, const OVInstance *p_instance, Variant *p_stack) const;
	void _make_keyed_update_forms(int32_t *p_x, const uint8_t *p_is_start);
	void _make_walk_forms(int32_t *p_x, const uint8_t *p_is_start);
	void _make_component_jump_forms(int32_t *p_x, const uint8_t *p_is_start);
	int _update_member_component(const int32_t *p_words, intptr_t p_at, const OVInstance *p_instance, Variant *p_stack) const;
	int _update_member_by_member(const int32_t *p_words, intptr_t p_at, const OVInstance *p_instance, Variant *p_stack) const;
	int _get_member_of_element(const int32_t *p_words, int p_ip, const OVInstance *p_instance, Variant *p_stack) const;
	int _get_getter_of_element(const int32_t *p_words, int p_ip, const OVInstance *p_instance, Variant *p_stack) const;
	// The same for the list p_container, found by the step before the GET
	// (GET_MEMBER_AS_CONTAINER_IN_FORM) in place of the GET's container.
	int _get_getter_of_lent(const Variant *p_container, const int32_t *p_words, int p_ip, const OVInstance *p_instance, Variant *p_stack) const;
	template <bool LENT>
	int _getter_of_element(const int32_t *p_words, int p_ip, const OVInstance *p_instance, Variant *p_stack, const Variant *p_container) const;
	int _get_into_argument(const int32_t *p_words, int p_ip, const OVInstance *p_instance, Variant *p_stack) const;
	int _get_read_of_element(const int32_t *p_words, int p_ip, const OVInstance *p_instance, Variant *p_stack) const;
	int _get_by_member(const int32_t *p_words, int p_ip, const OVInstance *p_instance, Variant *p_stack) const;
	int _get_from_member(const int32_t *p_words, int p_ip, const OVInstance *p_instance, Variant *p_stack) const;
	int _get_with_member(const int32_t *p_words, int p_ip, const OVInstance *p_instance, Variant *p_stack) const;
	int _call_on_member(const int32_t *p_words, int p_ip, const OVInstance *p_instance, Variant *p_stack) const;
	int _assign_from_member(const int32_t *p_words, int p_ip, const OVInstance *p_instance, Variant *p_stack) const;
	void _make_member_forms(int32_t *p_x, const uint8_t *p_is_start, std::vector<uint8_t> &p_seen);
	bool _note_count_unseen(int p_ip, bool p_marked);
	void _sort_deferred_releases();
	const Variant *_other_member_in_place(const Variant &p_object, int32_t p_site, int32_t p_name) const;
	const Variant *_member_read_in_place(const int32_t *p_words, int p_ip, const OVInstance *p_instance, Variant *p_stack) const;
	const Variant *_field_read_in_place(const int32_t *p_words, int p_ip, const OVInstance *p_instance, Variant *p_stack) const;
	bool _get_value_member(const int32_t *p_words, int p_ip, const OVInstance *p_instance, Variant *p_stack) const;
	bool _get_value_member_rest(const int32_t *p_words, int p_ip, const OVInstance *p_instance, Variant *p_stack) const;

	OVFunction(const OVFunction &) = delete;
	OVFunction &operator=(const OVFunction &) = delete;
};

// ---------------------------------------------------------------------------
// [SECTION] OVFunctionState
// ---------------------------------------------------------------------------

// What a yielding call returns. Pending while `function` is set; it is
// marked spent before the continued call runs, so a second resume (even
// one from inside the continued call) is refused.
class OVFunctionState : public Reference {
	OV_CLASS(OVFunctionState, Reference);

	friend class OVFunction;

	OVFunction *function = nullptr; // null once spent; set through _attach
	OVFunction::CallState state;
	// Neighbours in the pending list of `function` (null when spent).
	OVFunctionState *_pending_prev = nullptr;
	OVFunctionState *_pending_next = nullptr;

	// Enters or leaves the pending list of `function`.
	void _attach(OVFunction *p_function);
	void _detach();

	Variant _continue(const Variant &p_arg, Variant::CallError &r_error);
	// Destroys the saved stack values (a pending state owns them).
	void _release_saved();

	// Made only by a yield, which holds the new state at once. A loop of
	// yields makes one and frees one at every step: the blocks are kept for
	// the next states (see _make).
	OVFunctionState() :
			Reference(MadeHeld()) { _keep_block_parked(); }
	static OVFunctionState *_make();

protected:
	static void _bind_methods();
	BlockKeeper _get_block_keeper() const override;

public:
	Variant _signal_callback(const Variant **p_args, int p_argcount, Variant::CallError &r_error);
	bool is_valid() const { return function != nullptr; }
	Variant resume(const Variant &p_arg = Variant());

	~OVFunctionState();
};

// ---------------------------------------------------------------------------
// [SECTION] OVNativeClass
// ---------------------------------------------------------------------------

// The value through which scripts name an engine class: `new` creates one,
// and the class's integer constants read as properties of the handle.
class OVNativeClass : public Reference {
	OV_CLASS(OVNativeClass, Reference);

	StringName name; // the class-database name (a leading "_" kept)

protected:
	static void _bind_methods();
	bool _get(const StringName &p_name, Variant &r_ret) const;

public:
	const StringName &get_name() const { return name; }
	Variant _new();
	Object *instance();

	explicit OVNativeClass(const StringName &p_name = StringName());
};

// ---------------------------------------------------------------------------
// [SECTION] OVScript
// ---------------------------------------------------------------------------

class OVScript : public Script {
	OV_CLASS(OVScript, Script);

public:
	struct MemberInfo {
		int32_t index = 0; // slot in an instance's `members`
		StringName setter; // empty when none
		StringName getter; // empty when none
	};

	// Filled by the compiler; read by the interpreter, the instances and the
	// language object. A derived script's member_indices starts as a copy
	// of its base's and its own members take the next indices, so the most
	// derived table counts every slot an instance needs.
	bool tool = false;
	bool valid = false;                             // the last compile succeeded
	Variant self_variant;                           // this script as an object value, holding no reference
	Ref<OVNativeClass> native_class;                // only when extending an engine class directly
	Ref<OVScript> base;                             // only when extending another script
	OVScript *_base = nullptr;                      // == base.ptr(): what chain walks follow
	OVScript *owner_script = nullptr;               // the enclosing script of a nested class
	Set<StringName> declared_members;               // the member variables this script itself declares
	Map<StringName, Variant> constants;             // own constants; nested classes too
	Map<StringName, OVFunction *> member_functions; // owned
	// member_functions in key order, and a serial that is new (never used
	// by any script before) each time member_functions or member_indices
	// changes: what the interpreter's call and member-read site entries are
	// checked against. 0 means none.
	Vector<OVFunction *> _function_table;
	uint32_t _function_count = 0; // _function_table.size()
	uint32_t _tables_serial = 0;
	// Whether member_functions holds a _notification handler (set with the
	// tables; true when the name could not be asked): an instance's
	// notifications look for one only in the scripts of its chain that
	// have it.
	bool _has_notification = true;
	// The same for a function named `new`.
	bool _has_new = true;
	// _function_table's functions by the hash of their names' text, for a
	// call by a name held in a String: open addressing over a power-of-two
	// size at least four times the count, from a home the hash's high bits
	// pick once mixed (see _ov_name_home), each entry the hash in its high
	// half and the table index + 1 in its low half, 0 for none. Made with
	// the table.
	Vector<uint64_t> _name_index;
	// _function_table's names as texts, each sharing its name's own block
	// (which a script literal of that text shares too): a call site that
	// found a function by a name held in a String keeps its index and
	// knows it again by the String's block (see _ov_value_name_callee).
	// Made with the table.
	Vector<String> _function_texts;
	Map<StringName, MemberInfo> member_indices;
	Map<StringName, Ref<OVScript>> subclasses;
	Map<StringName, Vector<StringName>> script_signals; // signal name -> argument names
	Map<StringName, PropertyInfo> member_exports;       // exported members this script declares
	OVFunction *initializer = nullptr;                  // points into member_functions
	// A class whose initializer only gives members constant values (no
	// _init, no base script to initialize) has them here, in the order the
	// initializer gives them: a new instance takes them in place of a run
	// of the initializer, which would set the same values.
	struct ConstantMember {
		int index;
		Variant value;
	};
	Vector<ConstantMember> constant_members;
	bool initializer_constant = false;
	// When every constant member is a plain value (a number, a bool, null):
	// a new instance's whole members, those values at their places and null
	// elsewhere, copied over its fresh (null) members as bytes. Empty
	// otherwise.
	Vector<Variant> constant_block;
	// The instances of this script, each listed from its making to its end.
	OVInstance *_first_instance = nullptr;
	int _instance_count = 0;
	void _list_instance(OVInstance *p_instance);
	void _unlist_instance(OVInstance *p_instance);
	String source;
	String path;
	String name;

protected:
	static void _bind_methods();
	bool _get(const StringName &p_name, Variant &r_ret) const;
	bool _set(const StringName &p_name, const Variant &p_value);
	void _get_property_list(List<PropertyInfo> *p_properties) const;

	friend class OVInstance;
	friend class OVFunction;
	friend class OVScriptLanguage;

	OVInstance *_create_instance(const Variant **p_args, int p_argcount, Object *p_owner, bool p_isref);
	// Makes _inherited_table and its companions from the chain as it is
	// now; part of _tables_changed.
	void _make_inherited_table() noexcept;

public:
	// The bound `new`: a fresh object of the root's engine class (or a
	// plain Reference) with this script attached.
	Variant _new(const Variant **p_args, int p_argcount, Variant::CallError &r_error);

	// Drops every compiled table (functions, members, constants, nested
	// classes, signals, exports); the compiler calls it before refilling.
	void _clear();
	// Renumbers member_functions and takes a new serial after any change to
	// member_functions or member_indices (the compiler calls it after adding
	// a member and once after adding a class's functions; _clear() does).
	void _tables_changed();

	bool can_instance() const override;
	StringName get_instance_base_type() const override;
	ScriptInstance *instance_create(Object *p_this) override;
	bool instance_has(const Object *p_this) const override;

	bool has_source_code() const override;
	String get_source_code() const override;
	void set_source_code(const String &p_code) override;
	Error reload() override;

	bool is_tool() const override { return tool; }
	String get_node_type() const override { return String(); }
	ScriptLanguage *get_language() const override;

	bool has_script_signal(const StringName &p_signal) const override;
	void get_script_signal_list(List<MethodInfo> *r_signals) const override;

	void update_exports() override {}
	bool _update_exports() { return false; }

	Variant call(const StringName &p_method, const Variant **p_args, int p_argcount, Variant::CallError &r_error) override;
	using Object::call;

	const Map<StringName, OVFunction *> &debug_get_member_functions() const { return member_functions; }
	StringName debug_get_member_by_index(int p_idx) const;
	Ref<OVScript> get_base() const { return base; }

	// Loading (see the loader in register_types).
	DVector<uint8_t> get_as_byte_code() const;
	Error load_source_code(const String &p_path);
	Error load_byte_code(const String &p_path);
	void _set_subclass_path(Ref<OVScript> &p_sc, const String &p_path);

	// For tests: a key for ".ove" files in place of the build's (an empty
	// key restores the build's).
	static void _set_encryption_key_for_tests(const Vector<uint8_t> &p_key);

	OVScript();
	~OVScript();

	// The functions the chain's base scripts give this script and it does
	// not replace, in the order a walk down the chain finds them first, with
	// their names as texts (as _function_texts): a call site keeps one as
	// index _function_count + j beside this script's serial. They name what
	// the walk finds only while the chain is the one they were made from,
	// each level with the serial it had then (see _ov_chain_current).
	// Made with the table; a base changed later leaves them unused until
	// this script's table is made again.
	struct InheritedLevel {
		const OVScript *script;
		uint32_t serial;
	};
	Vector<OVFunction *> _inherited_table;
	Vector<String> _inherited_texts;
	Vector<InheritedLevel> _inherited_from;
	uint32_t _inherited_count = 0; // _inherited_table.size()
	// The table serials handed out so far (every script's, 0 never one),
	// and its value when this script's chain was last found the one its
	// inherited table was made from: while the two are equal no script's
	// tables changed since, so the chain still is, and the dispatch loop
	// takes an inherited function a site keeps without walking the chain.
	static std::atomic<uint32_t> _serials_given;
	std::atomic<uint32_t> _chain_seen_at{ 0 };
};

// ---------------------------------------------------------------------------
// [SECTION] OVInstance
// ---------------------------------------------------------------------------

// A script's state on one object. `alive` is shared with every running call
// and suspended state that uses this instance; the destructor clears it, so
// code that called out (and may have freed the owner) tests it before
// touching the instance again.
class OVInstance : public ScriptInstance {
	friend class OVScript;
	friend class OVFunction;
	friend class OVFunctionState;
	friend class OVScriptLanguage;

public:
	typedef OVAliveToken AliveToken;

	Object *owner = nullptr; // not counted
	Ref<OVScript> script;
	Vector<Variant> members;
	bool base_ref = false; // the owner is a Reference
	Ref<AliveToken> alive;
	// Its place in its script's list of instances (see OVScript::_list_instance).
	OVInstance *_prev_instance = nullptr;
	OVInstance *_next_instance = nullptr;
	bool _listed = false;

	bool set(const StringName &p_name, const Variant &p_value) override;
	bool get(const StringName &p_name, Variant &r_ret) const override;
	void get_property_list(List<PropertyInfo> *p_properties) const override;
	void get_method_list(List<MethodInfo> *p_list) const override;
	bool has_method(const StringName &p_method) const override;
	using ScriptInstance::call;
	Variant call(const StringName &p_method, const Variant **p_args, int p_argcount, Variant::CallError &r_error) override;
	bool call_kept(const StringName &p_method, uint64_t &r_kept, const Variant **p_args, int p_argcount, Variant &r_ret, Variant::CallError &r_error,
	               int p_held) override;
	using ScriptInstance::call_multilevel;
	void call_multilevel(const StringName &p_method, const Variant **p_args, int p_argcount) override;
	void call_multilevel_reversed(const StringName &p_method, const Variant **p_args, int p_argcount) override;
	void notification(int p_notification) override;

	Ref<Script> get_script() const override;
	ScriptLanguage *get_language() override;

	Object *get_owner() { return owner; }

	OVInstance();
	~OVInstance();

private:
	void _ml_call_reversed(OVScript *p_script, const StringName &p_method, const Variant **p_args, int p_argcount);
};

// The blocks of script objects (ov_instance_blocks.cpp), kept on the thread
// that freed them for the next ones made on it. The object `new` makes for
// a script with no native base (a Reference made held: the caller takes its
// one count over with RefPtr::_take_made_held), and a new script instance,
// each in a kept block when there is one.
Reference *_ov_new_owner();
OVInstance *_ov_new_instance();
// OVInstance's block keeper.
void _ov_keep_instance_block(void *p_block);
// A new instance's alive token: one an ended instance left unshared, kept
// on this thread, or a new one.
Ref<OVAliveToken> _ov_new_alive_token();
// An ended instance's token (alive false): kept for the next instance made
// on this thread when no one else holds it, else released.
void _ov_drop_alive_token(Ref<OVAliveToken> &r_token);
// A new instance's members: p_count null values, in a kept vector when
// there is one (r_members is empty).
void _ov_make_members(Vector<Variant> &r_members, int p_count);
// An instance's members released at its end, their vector kept for the
// next instance's when no one else holds it; r_members is left empty.
void _ov_drop_members(Vector<Variant> &r_members);
// The calling thread's kept blocks back to the pool.
void _ov_release_instance_blocks();

// ---------------------------------------------------------------------------
// [SECTION] OVScriptLanguage
// ---------------------------------------------------------------------------

class OVScriptLanguage : public ScriptLanguage {
	static OVScriptLanguage *singleton;

public:
	// One recorded script call; every field points into the live call.
	struct CallLevel {
		Variant *stack = nullptr;
		OVFunction *function = nullptr;
		OVInstance *instance = nullptr;
		int *ip = nullptr;
		int *line = nullptr;
	};

	// The interned callback names, in `strings` order.
	struct Strings {
		StringName _init;
		StringName _notification;
		StringName _set;
		StringName _get;
		StringName _get_property_list;
		StringName _script_source;
		StringName resume; // the suspended call's method, which calls of it reach directly
		StringName _signal_callback; // the suspended call's method a yield on a signal connects
		StringName call_func; // a FuncRef's method, whose calls of a script function run in the caller's loop
		StringName call;      // Object's calls by name, which a site naming a constant runs directly
		StringName callv;
		StringName emit_signal; // Object's, which a site naming a constant signal reaches directly
		StringName object_type; // "Object", whose emit_signal that is
		StringName length;      // a text's, which a getter's text handed out in place answers directly
		StringName new_;        // a script's constructor, which its calls by name reach directly
	};

	// The depth of nested script calls on one thread beyond which a call is
	// refused with "Stack overflow". Independent of any debugger, so runaway
	// recursion ends in a report instead of exhausting the native stack.
	enum {
		MAX_CALL_DEPTH = 1024
	};

	Variant *_global_array = nullptr;
	Vector<Variant> global_array;
	Map<StringName, int> globals;

	int _debug_parse_err_line = -1;
	String _debug_parse_err_file;
	String _debug_error;
	int _debug_call_stack_pos = 0;
	int _debug_max_call_stack = 0;
	CallLevel *_call_stack = nullptr;

	Strings strings;

	void _add_global(const StringName &p_name, const Variant &p_value);

	static OVScriptLanguage *get_singleton() { return singleton; }
	int get_global_array_size() const { return global_array.size(); }
	const Map<StringName, int> &get_global_map() const { return globals; }

	// Call stack of the debugger (main thread only).
	// Records a level; false when none was recorded (not the main thread,
	// no debugger, or the depth limit reached, in which case the debugger
	// was told and the call must not run). Only a recorded level is exited.
	bool enter_function(OVInstance *p_instance, OVFunction *p_function, Variant *p_stack, int *p_ip, int *p_line);
	void exit_function();
	bool debug_break(const String &p_error, bool p_allow_continue = true);
	bool debug_break_parse(const String &p_file, int p_line, const String &p_error);

	String get_name() const override;
	void init() override;
	String get_type() const override;
	String get_extension() const override;
	Error execute_file(const String &p_path) override;
	void finish() override;

	void get_reserved_words(List<String> *p_words) const override;
	void get_comment_delimiters(List<String> *p_delimiters) const override;
	void get_string_delimiters(List<String> *p_delimiters) const override;
	String get_template(const String &p_class_name, const String &p_base_class_name) const override;
	bool validate(const String &p_script, int &r_line_error, int &r_col_error, String &r_test_error,
	              const String &p_path = "", List<String> *r_functions = nullptr) const override;
	Script *create_script() const override;
	bool has_named_classes() const override;
	int find_function(const String &p_function, const String &p_code) const override;
	String make_function(const String &p_class, const String &p_name, const DVector<String> &p_args) const override;
	Error complete_code(const String &p_code, const String &p_base_path, Object *p_owner, List<String> *r_options,
	                    String &r_call_hint) override;
	void auto_indent_code(String &p_code, int p_from_line, int p_to_line) const override;

	String debug_get_error() const override;
	int debug_get_stack_level_count() const override;
	int debug_get_stack_level_line(int p_level) const override;
	String debug_get_stack_level_function(int p_level) const override;
	String debug_get_stack_level_source(int p_level) const override;
	void debug_get_stack_level_locals(int p_level, List<String> *p_locals, List<Variant> *p_values,
	                                  int p_max_subitems = -1, int p_max_depth = -1) override;
	void debug_get_stack_level_members(int p_level, List<String> *p_members, List<Variant> *p_values,
	                                   int p_max_subitems = -1, int p_max_depth = -1) override;
	void debug_get_globals(List<String> *p_locals, List<Variant> *p_values, int p_max_subitems = -1,
	                       int p_max_depth = -1) override;
	String debug_parse_stack_level_expression(int p_level, const String &p_expression, int p_max_subitems = -1,
	                                          int p_max_depth = -1) override;
	Vector<StackInfo> debug_get_current_stack_info() override;

	void get_recognized_extensions(List<String> *p_extensions) const override;
	void get_public_functions(List<MethodInfo> *p_functions) const override;
	void get_public_constants(List<Pair<String, Variant>> *p_constants) const override;

	void frame() override;

	OVScriptLanguage();
	~OVScriptLanguage();
};

#endif // ORVANE_MODULES_OVSCRIPT_OV_SCRIPT_H
