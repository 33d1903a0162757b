/*
 * Builds a script's table of inherited functions and turns entries kept at call sites back into
 * functions or member slots. An entry joins the serial of the script's tables to an index, so one
 * made for other tables fails the serial test instead of naming a wrong function. Inherited
 * indices also depend on the base scripts, so they are used only after the recorded chain is
 * compared with the present one. When an entry fails, the search by name decides, and its result
 * is stored in the site if an entry can name it.
 */
#include "modules/ovscript/ov_script_chain.h"

void OVScript::_make_inherited_table() noexcept {
	_inherited_table.clear();
	_inherited_texts.clear();
	_inherited_from.clear();
	_inherited_count = 0;
	// All serials are recorded before any function is gathered. On the early return the count
	// stays 0, so no inherited index resolves.
	for (const OVScript *sc = _base; sc; sc = sc->_base) {
		if (!sc->_tables_serial) {
			// A level without a table yet: nothing is kept for the chain.
			_inherited_from.clear();
			return;
		}
		_inherited_from.push_back({ sc, sc->_tables_serial });
	}
	for (const OVScript *sc = _base; sc; sc = sc->_base) {
		for (const Map<StringName, OVFunction *>::Element *E = sc->member_functions.front(); E; E = E->next()) {
			// The definition nearest the script wins: if the script's base and that base's own
			// base both have `f`, only the nearer is listed, and neither is when the script has
			// its own.
			bool replaced = member_functions.has(E->key());
			for (const OVScript *lower = _base; !replaced && lower != sc; lower = lower->_base) {
				replaced = lower->member_functions.has(E->key());
			}
			if (!replaced) {
				_inherited_table.push_back(E->get());
				// Pushed in step with the table, so one index j serves both.
				_inherited_texts.push_back(String(E->key()));
			}
		}
	}
	_inherited_count = (uint32_t)_inherited_table.size();
}

bool _ov_chain_current(const OVScript *p_script) {
	const OVScript::InheritedLevel *const level = p_script->_inherited_from.ptr();
	const uint32_t levels = (uint32_t)p_script->_inherited_from.size();
	uint32_t i = 0;
	for (const OVScript *sc = p_script->_base; sc; sc = sc->_base, i++) {
		if (i >= levels || level[i].script != sc || level[i].serial != sc->_tables_serial) {
			return false;
		}
	}
	// Catches a chain that became shorter: with two levels recorded and one left, the loop ends at
	// i = 1.
	return i == levels;
}

OVFunction *_ov_chain_entry_function(const OVScript *p_script, uint64_t p_entry) {
	if (!p_script->_tables_serial || (uint32_t)(p_entry >> 32) != p_script->_tables_serial) {
		return nullptr;
	}
	const uint32_t k = (uint32_t)p_entry;
	if (k < p_script->_function_count) {
		return p_script->_function_table.ptr()[k];
	}
	// Cannot wrap, since k is at least _function_count here. With 3 own functions, k = 5 gives
	// inherited function 2.
	const uint32_t j = k - p_script->_function_count;
	if (j < p_script->_inherited_count && _ov_chain_current(p_script)) {
		return p_script->_inherited_table.ptr()[j];
	}
	return nullptr;
}

// 0 can stand for "no entry" because a real one has a nonzero serial in its high half. With serial
// 7, 3 own functions and j = 2, the result is 7 in the high half and 5 in the low.
uint64_t _ov_chain_entry_of(const OVScript *p_script, const OVFunction *p_found, bool p_own_level) {
	if (!p_script->_tables_serial) {
		return 0;
	}
	if (p_own_level) {
		return p_found->_table_index >= 0 ? ((uint64_t)p_script->_tables_serial << 32) | (uint32_t)p_found->_table_index : 0;
	}
	if (!_ov_chain_current(p_script)) {
		return 0;
	}
	const OVFunction *const *const inherited = p_script->_inherited_table.ptr();
	for (uint32_t j = 0; j < p_script->_inherited_count; j++) {
		if (inherited[j] == p_found) {
			return ((uint64_t)p_script->_tables_serial << 32) | (p_script->_function_count + j);
		}
	}
	return 0;
}

OVFunction *_ov_by_name_search(OVScript *p_script, std::atomic<uint64_t> *p_site, const StringName &p_name, const StringName *p_via) {
	OVFunction *const kept = _ov_chain_entry_function(p_script, p_site->load(std::memory_order_relaxed));
	if (kept && kept->name == p_name) {
		// A kept function does not spare the *p_via test, which must cover every level of the
		// chain.
		for (OVScript *sc = p_via ? p_script : nullptr; sc; sc = sc->_base) {
			if (sc->member_functions.has(*p_via)) {
				return nullptr;
			}
		}
		return kept;
	}
	OVFunction *found = nullptr;
	bool own_level = false;
	// With p_via the walk goes on after a match, since a deeper level holding *p_via still refuses
	// the call.
	for (OVScript *sc = p_script; sc && (p_via || !found); sc = sc->_base) {
		if (p_via && sc->member_functions.has(*p_via)) {
			return nullptr;
		}
		if (!found) {
			Map<StringName, OVFunction *>::Element *E = sc->member_functions.find(p_name);
			if (E) {
				found = E->get();
				own_level = sc == p_script;
			}
		}
	}
	if (found) {
		const uint64_t entry = _ov_chain_entry_of(p_script, found, own_level);
		if (entry) {
			p_site->store(entry, std::memory_order_relaxed);
		}
	}
	return found;
}

OVFunction *_ov_inherited_by_block(const OVScript *p_script, uint32_t p_j, const String &p_text) {
	// The bound is tested before the text is indexed. Blocks are compared by address, so equal
	// characters in another block give null.
	if (p_j >= p_script->_inherited_count || p_script->_inherited_texts.ptr()[p_j].ptr() != p_text.ptr() || !_ov_chain_current(p_script)) {
		return nullptr;
	}
	return p_script->_inherited_table.ptr()[p_j];
}

void _ov_site_keep_found(OVScript *p_script, std::atomic<uint64_t> *p_site, const OVFunction *p_found, bool p_own_level) {
	// Read before the chain is checked: a change of any script's tables
	// after this makes the mark stale.
	const uint32_t given = OVScript::_serials_given.load(std::memory_order_acquire);
	const uint64_t entry = _ov_chain_entry_of(p_script, p_found, p_own_level);
	if (entry) {
		// An own function needs no mark: _ov_site_function returns it without reading
		// _chain_seen_at.
		if (!p_own_level) {
			p_script->_chain_seen_at.store(given, std::memory_order_relaxed);
		}
		_ov_site_keep(p_site, entry);
	}
}

uint32_t _ov_site_member_slot(const OVScript *p_script, std::atomic<uint64_t> *p_site, const StringName &p_name, StringName OVScript::MemberInfo::*p_accessor) {
	if (p_script->_tables_serial) {
		const uint32_t kept = _ov_site_kept(p_site, p_script->_tables_serial);
		if (kept != UINT32_MAX) {
			return kept;
		}
	}
	const Map<StringName, OVScript::MemberInfo>::Element *E = p_script->member_indices.find(p_name);
	if (!E || (E->get().*p_accessor).data_unique_pointer() || E->get().index < 0) {
		return UINT32_MAX;
	}
	const uint32_t slot = (uint32_t)E->get().index;
	// Without tables the slot is still returned, but not kept, as serial 0 could not tell a stale
	// entry.
	if (p_script->_tables_serial) {
		_ov_site_keep(p_site, ((uint64_t)p_script->_tables_serial << 32) | slot);
	}
	return slot;
}
