// A walk's step to the next link, `s = o` with `o = o.next` after it, run
// as one step (GET_MEMBER_AFTER_ASSIGN_IN_FORM). Compiled on its own, out of
// the interpreter's batch: code added beside the dispatch loop changes what
// the compiler inlines into it.

#include "modules/ovscript/ov_script.h"

#include <cstring>
#include <vector>

namespace {

// The slot a run form's stack operand word names, as the interpreter finds
// it: the word's 32 bits less the sign bit, as an offset from p_stack.
inline Variant *walk_slot(const Variant *p_stack, int32_t p_word) {
	return (Variant *)((uintptr_t)p_stack + (uintptr_t)(uint32_t)p_word - (uintptr_t)0x80000000u);
}

// Nil, bool, int, real and the other kinds with nothing to release.
inline bool walk_plain(const Variant *p_v) {
	return (uint32_t)p_v->get_type() <= (uint32_t)Variant::REAL || p_v->_is_pod();
}

// The counted reference p_v holds, null for any other value (a raw object
// pointer included).
inline Reference *walk_counted(const Variant *p_v) {
	return p_v->get_type() == Variant::OBJECT ? p_v->_reference_unchecked() : nullptr;
}

} // namespace

// GET_MEMBER_AFTER_ASSIGN_IN_FORM at p_words, p_ip its position (see
// OV_EXEC_OPCODE_LIST): `o = o.next` (or `o = s.next`), the one-share member
// step, with the ASSIGN `s = o` five words before it, which was left to it
// (only the LINE between ran). Run apart, the two steps take a count on o's
// object r for s and drop what s held, then take one on the member m for o
// (and one for the temporary, where the step cannot leave it nil) and drop r's for o: r's two cancel. When r is a counted object
// whose member the read finds where it lies, m a plain value or a counted
// object, the temporary plain, and what s held is nothing to release, r
// itself, m, or an object another holder keeps, so that its drop frees
// nothing and no script runs between, the two run as one: s takes o's
// share of r, o takes m (its counts taken in one step), the temporary what
// the member step leaves there, and what s held loses its count, one of
// m's fewer when that was m. The counts are the two steps' at the end, and
// nothing can see them between. The member step's words, 7; 0, with
// nothing written, for anything else, where the ASSIGN runs, then the
// member step as it is. For a member step whose ways may be entered from
// elsewhere (its form marked ASSIGN_MARKS_COUNT), o alone takes a counted
// m's share whatever the slots between hold, and the temporary holds the
// read's mark.
int OVFunction::_walk_step(const int32_t *p_words, int p_ip, Variant *p_stack, bool p_one_share) const {
	const bool marks = _exec_aux[p_ip + 2] == ASSIGN_MARKS_COUNT;
	// The form checked that the words name stack slots.
	Variant *const s = walk_slot(p_stack, p_words[-4]);
	Variant *const o = walk_slot(p_stack, p_words[-3]);
	Reference *const r = walk_counted(o);
	if (!r) {
		return 0;
	}
	const Variant *const m = _other_member_in_place(*o, _exec_aux[p_ip], p_words[2]);
	if (!m) {
		return 0;
	}
	Variant *const tmp = walk_slot(p_stack, p_words[3]);
	Reference *const old = walk_counted(s);
	Reference *const n = walk_counted(m);
	if (!(n || walk_plain(m)) || !(old || walk_plain(s)) || !walk_plain(tmp) || (old && old != r && old != n && old->reference_get_count() <= 1)) {
		return 0;
	}
	// The member step's one-share read (p_one_share: not the form made for
	// the ASSIGN's take of a text) leaves the temporary nil; with a slot
	// between holding anything but a plain value or a text, or the
	// temporary before o, and in the other form, both take a share.
	bool once = p_one_share && o < tmp;
	for (const Variant *v = o + 1; once && !marks && v < tmp; v++) {
		once = walk_plain(v) || v->get_type() == Variant::STRING;
	}
	const uint32_t takes = n ? (once ? 1u : 2u) - (old == n) : 0u;
	if (takes) {
		n->_reference_held(takes);
	}
	memcpy((void *)s, (const void *)o, sizeof(Variant));
	memcpy((void *)o, (const void *)m, sizeof(Variant));
	if (n && once && marks) {
		mark_count_left_out(tmp, p_words[5]);
	} else if (n && once) {
		new (tmp) Variant();
	} else {
		memcpy((void *)tmp, (const void *)m, sizeof(Variant));
	}
	// Kept by s (r) or by another holder: never the last count, unless that
	// holder let it go on another thread meanwhile.
	if (old && old != n && old->unreference()) {
		memdelete(old);
	}
	return 7;
}

// Marks `s = o` (an ASSIGN_IN_FORM of two locals), a LINE, then the
// GET_MEMBER_ASSIGN_ONCE_IN_FORM of o = o.next or o = s.next, where no jump
// lands on the LINE or the member step, as ASSIGN_BEFORE_MEMBER_IN_FORM and
// GET_MEMBER_AFTER_ASSIGN_IN_FORM. Made after the member forms.
void OVFunction::_make_walk_forms(int32_t *p_x, const uint8_t *p_is_start) {
	const int size = code.size();
	const int32_t *const c = code.ptr();
	std::vector<uint8_t> landed(size + 1, 0);
	for (int i = 0; i < default_arguments.size(); i++) {
		landed[default_arguments[i]] = 1; // checked in range when the form was made
	}
	for (int ip = 0; ip < size; ip++) {
		if (!p_is_start[ip]) {
			continue;
		}
		switch (c[ip]) {
			case OPCODE_JUMP:
				landed[c[ip + 1]] = 1;
				break;
			case OPCODE_JUMP_IF:
			case OPCODE_JUMP_IF_NOT:
				landed[c[ip + 2]] = 1;
				break;
			case OPCODE_FOR_INIT:
			case OPCODE_FOR_LOOP:
				landed[c[ip + 3]] = 1;
				break;
			default:
				break;
		}
	}
	for (int ip = 0; ip + 12 <= size; ip++) {
		if (!p_is_start[ip] || p_x[ip] != OPCODE_ASSIGN_IN_FORM || c[ip + 3] != OPCODE_LINE || p_x[ip + 3] != OPCODE_LINE || !p_is_start[ip + 5] ||
		    p_x[ip + 5] != OPCODE_GET_MEMBER_ASSIGN_ONCE_IN_FORM || landed[ip + 3] || landed[ip + 5]) {
			continue;
		}
		const int32_t s = c[ip + 1];
		const int32_t o = c[ip + 2];
		if (p_x[ip + 1] < 0 && p_x[ip + 2] < 0 && (s >> ADDR_BITS) == ADDR_VAR_STACK && (o >> ADDR_BITS) == ADDR_VAR_STACK && s != o &&
		    (c[ip + 6] == s || c[ip + 6] == o) && c[ip + 10] == o && c[ip + 8] != s && c[ip + 8] != o) {
			p_x[ip] = OPCODE_ASSIGN_BEFORE_MEMBER_IN_FORM;
			p_x[ip + 5] = OPCODE_GET_MEMBER_AFTER_ASSIGN_IN_FORM;
		}
	}
}
