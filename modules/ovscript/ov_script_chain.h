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

#endif // ORVANE_MODULES_OVSCRIPT_OV_SCRIPT_CHAIN_H
