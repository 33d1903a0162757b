#ifndef ORVANE_MODULES_OVSCRIPT_OV_SCRIPT_CHAIN_H
#define ORVANE_MODULES_OVSCRIPT_OV_SCRIPT_CHAIN_H

#include "modules/ovscript/ov_script.h"

#include <atomic>

// The functions calls by name reach in a script's base scripts, kept in
// the calls' entries as the script's own are (see
// OVScript::_inherited_table). Compiled on their own, out of the
// interpreter's batch: code added beside the dispatch loop changes what
// the compiler inlines into it.

// Whether p_script's chain is still the one its inherited table was made
// from: each base level the same script, with the serial it had then.
bool _ov_chain_current(const OVScript *p_script);

// The function a site's entry (a serial in the high half, an index in the
// low) names in p_script's chain: one of the script's own table, or one of
// its inherited table (index _function_count + j) while the chain is as it
// was made; null when the entry names none.
OVFunction *_ov_chain_entry_function(const OVScript *p_script, uint64_t p_entry);

// The entry that names p_found, which a walk down p_script's chain found
// (at the script's own level when p_own_level), or 0 when no entry can: the
// script has no table, or its chain changed since the table was made.
uint64_t _ov_chain_entry_of(const OVScript *p_script, const OVFunction *p_found, bool p_own_level);

// What _ov_by_name_callee finds past an entry of the script's own table:
// an entry of its inherited table whose function is still p_name, else the
// walk down the chain, which is refused (null) at a level with a function
// *p_via of its own.
OVFunction *_ov_by_name_search(OVScript *p_script, std::atomic<uint64_t> *p_site, const StringName &p_name, const StringName *p_via);

// The inherited function j of p_script when p_text shares its name's text
// block and the chain is as it was made, else null.
OVFunction *_ov_inherited_by_block(const OVScript *p_script, uint32_t p_j, const String &p_text);

// The entries a method-call or member site keeps (a call on an object of a
// script, `o.name` and `o.name = v`), one for each script class it meets
// (up to this many), all self-checking as one entry is: the serial of the
// script they were found in and the function's index or the member's
// slot. The dispatch loop looks among them (_ov_site_kept,
// _ov_site_function); a class the site does not keep, or an inherited
// function whose chain may have changed, is searched for by name, and
// what is found kept first (_ov_site_keep_found, _ov_site_member_slot).
static constexpr int _OV_CLASS_SITE_WAYS = 4;

// A site's entries after a search found `p_entry`: it becomes the first,
// the others moving down one, the last one dropped.
inline void _ov_site_keep(std::atomic<uint64_t> *p_site, uint64_t p_entry) {
	for (int w = _OV_CLASS_SITE_WAYS - 1; w > 0; w--) {
		p_site[w].store(p_site[w - 1].load(std::memory_order_relaxed), std::memory_order_relaxed);
	}
	p_site[0].store(p_entry, std::memory_order_relaxed);
}

// The same for p_found, the function a walk down p_script's chain found
// for a call site (at the script's own level when p_own_level): one of a
// base script is kept only while the chain is the one the script's
// inherited table was made from, the chain then marked as found current
// (see OVScript::_chain_seen_at); nothing is kept where no entry can name
// it (see _ov_chain_entry_of).
void _ov_site_keep_found(OVScript *p_script, std::atomic<uint64_t> *p_site, const OVFunction *p_found, bool p_own_level);

// The slot of p_script's member p_name for the member site p_site, whose
// entries keep none for the script's present tables: the member's index,
// found by name and kept there (when the script has tables). UINT32_MAX
// where the named path runs instead: no such member, one with the
// accessor p_accessor, or no slot.
uint32_t _ov_site_member_slot(const OVScript *p_script, std::atomic<uint64_t> *p_site, const StringName &p_name, StringName OVScript::MemberInfo::*p_accessor);

// The low half (a function's index or a member's slot) of the first of
// the site's entries kept for the tables of serial p_serial, or
// UINT32_MAX when none is. The first entry is tested on its own: a site
// that meets one class finds it there at the cost of one test, and one
// that never found a function of a script (a native method called on
// self) gives up after a second.
inline uint32_t _ov_site_kept(const std::atomic<uint64_t> *p_site, uint32_t p_serial) {
	const uint64_t first = p_site[0].load(std::memory_order_relaxed);
	if (__builtin_expect((uint32_t)(first >> 32) == p_serial, 1)) {
		return (uint32_t)first;
	}
	if (first == 0) {
		return UINT32_MAX; // nothing ever kept: entries fill from the first
	}
	for (int w = 1; w < _OV_CLASS_SITE_WAYS; w++) {
		const uint64_t entry = p_site[w].load(std::memory_order_relaxed);
		if ((uint32_t)(entry >> 32) == p_serial) {
			return (uint32_t)entry;
		}
	}
	return UINT32_MAX;
}

// The function of p_script that index p_k of a call site's entry for its
// tables names: one of its own, or one it inherits while its chain was
// found current since the last change of any script's tables (see
// OVScript::_chain_seen_at); null for anything else, which the search by
// name decides.
inline OVFunction *_ov_site_function(const OVScript *p_script, uint32_t p_k) {
	if (__builtin_expect(p_k < p_script->_function_count, 1)) {
		return p_script->_function_table.ptr()[p_k];
	}
	const uint32_t j = p_k - p_script->_function_count;
	if (j < p_script->_inherited_count && p_script->_chain_seen_at.load(std::memory_order_relaxed) == OVScript::_serials_given.load(std::memory_order_relaxed)) {
		return p_script->_inherited_table.ptr()[j];
	}
	return nullptr;
}

#endif // ORVANE_MODULES_OVSCRIPT_OV_SCRIPT_CHAIN_H
