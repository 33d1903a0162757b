#include "core/string_db.h"

#include <cstring>
#include <mutex>
#include <new>

#include "core/error_macros.h"
#include "core/os/memory.h"
#include "core/os/mutex.h"
#include "core/os/os.h"
#include "core/print_string.h"

StringName::NameEntry *StringName::_initial_table[StringName::STRING_TABLE_LEN];
StringName::NameEntry **StringName::_table = StringName::_initial_table;
uint32_t StringName::_table_mask = StringName::STRING_TABLE_LEN - 1;
uint32_t StringName::_entry_count = 0;
bool StringName::configured = false;

StaticCString StaticCString::create(const char *p_ptr) {
	StaticCString scs;
	scs.ptr = p_ptr;
	return scs;
}

void StringName::setup() {
	CHECK_COND(configured);
	for (uint32_t i = 0; i <= _table_mask; i++) {
		_table[i] = nullptr;
	}
	_entry_count = 0;
	configured = true;
}

uint32_t StringName::get_bucket_count() {
	_global_lock();
	uint32_t count = _table_mask + 1;
	_global_unlock();
	return count;
}

void StringName::_grow_if_full() {
	if (_entry_count <= _table_mask || _table_mask >= 0x7FFFFFFFu) {
		return;
	}
	uint32_t new_len = (_table_mask + 1) * 2;
	NameEntry **grown = (NameEntry **)Memory::alloc_static(sizeof(NameEntry *) * (size_t)new_len, "");
	if (!grown) {
		return; // longer chains, still correct
	}
	for (uint32_t i = 0; i < new_len; i++) {
		grown[i] = nullptr;
	}
	const uint32_t new_mask = new_len - 1;
	// Each chain is walked from its tail, so entries keep their order (newest
	// first) within their new chains.
	for (uint32_t i = 0; i <= _table_mask; i++) {
		NameEntry *tail = _table[i];
		while (tail && tail->next) {
			tail = tail->next;
		}
		for (NameEntry *d = tail; d;) {
			NameEntry *prev = d->prev;
			d->bucket = d->hash & new_mask;
			d->prev = nullptr;
			d->next = grown[d->bucket];
			if (d->next) {
				d->next->prev = d;
			}
			grown[d->bucket] = d;
			d = prev;
		}
	}
	if (_table != _initial_table) {
		Memory::free_static(_table);
	}
	_table = grown;
	_table_mask = new_mask;
}

// The static names made so far, newest first (guarded by the global lock).
static StaticStringName *static_names_made = nullptr;

void StaticStringName::_make() {
	_global_lock();
	if (!made.load(std::memory_order_relaxed)) {
		name = StringName(StaticCString::create(text));
		// Before setup() (or when memory ran out) the name stays empty and
		// the next get() tries again.
		if (name.entry) {
			next_made = static_names_made;
			static_names_made = this;
			made.store(true, std::memory_order_release);
		}
	}
	_global_unlock();
}

void StaticStringName::_release_all() {
	while (static_names_made) {
		StaticStringName *s = static_names_made;
		static_names_made = s->next_made;
		s->next_made = nullptr;
		s->made.store(false, std::memory_order_relaxed);
		s->name = StringName();
	}
}

namespace {

// What lasting_text() keeps (guarded by the global lock): the names until
// cleanup(), and every text it made lasting, with their characters, for the
// rest of the run, so that those blocks stay reachable. Made at the first
// use and never freed.
struct LastingTexts {
	Vector<StringName> names;
	Vector<String> texts;
	int characters = 0;
};
LastingTexts *lasting_texts = nullptr;

} // namespace

String StringName::lasting_text() const {
	if (!entry) {
		return String();
	}
	String text = entry->get_text();
	if (text.length() > LASTING_TEXT_MAX || text._is_lasting()) {
		return text;
	}
	_global_lock();
	if (!lasting_texts) {
		lasting_texts = memnew(LastingTexts);
	}
	if (lasting_texts && !text._is_lasting() && lasting_texts->characters + text.length() <= LASTING_TEXTS_MAX) {
		text.hash(); // known in the block before its sharers multiply
		if (text._make_lasting()) {
			lasting_texts->characters += text.length();
			lasting_texts->names.push_back(*this);
			lasting_texts->texts.push_back(text);
		}
	}
	_global_unlock();
	return text;
}

void StringName::cleanup() {
	_global_lock();
	StaticStringName::_release_all();
	if (lasting_texts) {
		// The texts stay (they are never freed); the names go as any other.
		lasting_texts->names.clear();
	}
	int lost_strings = 0;
	const bool verbose = OS::get_singleton() && OS::get_singleton()->is_stdout_verbose();
	for (uint32_t i = 0; i <= _table_mask; i++) {
		while (_table[i]) {
			NameEntry *d = _table[i];
			lost_strings++;
			if (verbose) {
				print_line("Orphan StringName: " + d->get_text());
			}
			// Detached, not freed: whoever still holds it frees it with the
			// last release.
			_table[i] = d->next;
			d->prev = nullptr;
			d->next = nullptr;
			d->bucket = ORPHAN_BUCKET;
		}
	}
	if (lost_strings && verbose) {
		print_line("StringName: " + itos(lost_strings) + " unclaimed string names at exit.");
	}
	// Back to the first table, empty.
	if (_table != _initial_table) {
		Memory::free_static(_table);
		_table = _initial_table;
		_table_mask = STRING_TABLE_LEN - 1;
		for (uint32_t i = 0; i <= _table_mask; i++) {
			_table[i] = nullptr;
		}
	}
	_entry_count = 0;
	_global_unlock();
}

void StringName::unref() {
	CHECK_COND(!configured);

	if (entry && entry->refcount.unref()) {
		NameEntry *d = entry;
		// An orphan is no longer reachable from the table: this was its last
		// holder, so no lock is needed (and at exit there may be none).
		if (d->bucket != ORPHAN_BUCKET) {
			_global_lock();
			if (d->bucket != ORPHAN_BUCKET) {
				if (d->prev) {
					d->prev->next = d->next;
				} else {
					_table[d->bucket] = d->next;
				}
				if (d->next) {
					d->next->prev = d->prev;
				}
				_entry_count--;
			}
			_global_unlock();
		}
		d->~NameEntry();
		Memory::free_static(d);
	}

	entry = nullptr;
}

template <class M>
StringName::NameEntry *StringName::_find_and_ref(uint32_t p_hash, const M &p_match) {
	for (NameEntry *d = _table[p_hash & _table_mask]; d; d = d->next) {
		if (d->hash == p_hash && p_match(d)) {
			// A count of 0 belongs to a holder that is about to unlink it.
			return d->refcount.ref() ? d : nullptr;
		}
	}
	return nullptr;
}

StringName::NameEntry *StringName::_alloc_entry(uint32_t p_hash, const char *p_static_text, const String &p_text) {
	void *mem = Memory::alloc_static(sizeof(NameEntry), "");
	CHECK_COND_V(!mem, nullptr);
	NameEntry *d = new (mem) NameEntry;
	d->refcount.init();
	d->static_text = p_static_text;
	if (!p_static_text) {
		d->text = p_text;
	}
	d->hash = p_hash;
	d->bucket = p_hash & _table_mask;
	d->prev = nullptr;
	d->next = _table[d->bucket];
	if (d->next) {
		d->next->prev = d;
	}
	_table[d->bucket] = d;
	_entry_count++;
	_grow_if_full();
	return d;
}

namespace {

// Text comparisons of an entry against the three kinds of source text.
struct MatchCString {
	const char *text;
	template <class E>
	bool operator()(const E *p_entry) const {
		return p_entry->static_text ? strcmp(p_entry->static_text, text) == 0 : p_entry->text == text;
	}
};

struct MatchString {
	const String &text;
	template <class E>
	bool operator()(const E *p_entry) const {
		return p_entry->static_text ? text == p_entry->static_text : p_entry->text == text;
	}
};

struct MatchWide {
	const CharType *text;
	template <class E>
	bool operator()(const E *p_entry) const {
		return p_entry->static_text ? String(p_entry->static_text) == text : p_entry->text == text;
	}
};

} // namespace

StringName::StringName(const StringName &p_name) {
	CHECK_COND(!configured);
	if (p_name.entry && p_name.entry->refcount.ref()) {
		entry = p_name.entry;
	}
}

void StringName::operator=(const StringName &p_name) {
	if (this == &p_name) {
		return;
	}
	unref();
	if (p_name.entry && p_name.entry->refcount.ref()) {
		entry = p_name.entry;
	}
}

StringName::StringName(const char *p_name) {
	CHECK_COND(!configured);
	CHECK_COND(!p_name || !p_name[0]);

	uint32_t hash = String::hash(p_name);
	_global_lock();
	entry = _find_and_ref(hash, MatchCString{ p_name });
	if (!entry) {
		entry = _alloc_entry(hash, nullptr, String(p_name));
	}
	_global_unlock();
}

StringName::StringName(const StaticCString &p_static_string) {
	CHECK_COND(!configured);
	CHECK_COND(!p_static_string.ptr || !p_static_string.ptr[0]);

	uint32_t hash = String::hash(p_static_string.ptr);
	_global_lock();
	entry = _find_and_ref(hash, MatchCString{ p_static_string.ptr });
	if (!entry) {
		entry = _alloc_entry(hash, p_static_string.ptr, String());
	}
	_global_unlock();
}

StringName::StringName(const String &p_name) {
	CHECK_COND(!configured);

	uint32_t hash = p_name.hash();
	_global_lock();
	entry = _find_and_ref(hash, MatchString{ p_name });
	if (!entry) {
		entry = _alloc_entry(hash, nullptr, p_name);
	}
	_global_unlock();
}

StringName StringName::_scs_create(const char *p_chr) {
	return p_chr[0] ? StringName(StaticCString::create(p_chr)) : StringName();
}

StringName _scs_create(const char *p_chr) {
	return StringName::_scs_create(p_chr);
}

StringName StringName::search(const char *p_name) {
	CHECK_COND_V(!configured, StringName());
	CHECK_COND_V(!p_name, StringName());
	if (!p_name[0]) {
		return StringName();
	}

	StringName result;
	_global_lock();
	result.entry = _find_and_ref(String::hash(p_name), MatchCString{ p_name });
	_global_unlock();
	return result;
}

StringName StringName::search(const CharType *p_name) {
	CHECK_COND_V(!configured, StringName());
	CHECK_COND_V(!p_name, StringName());
	if (!p_name[0]) {
		return StringName();
	}

	StringName result;
	_global_lock();
	result.entry = _find_and_ref(String::hash(p_name), MatchWide{ p_name });
	_global_unlock();
	return result;
}

StringName StringName::search(const String &p_name) {
	// clang-format off
	CHECK_COND_V(p_name=="", StringName());
	// clang-format on

	StringName result;
	_global_lock();
	result.entry = _find_and_ref(p_name.hash(), MatchString{ p_name });
	_global_unlock();
	return result;
}

bool StringName::operator==(const String &p_name) const {
	if (!entry) {
		return p_name.length() == 0;
	}
	return entry->static_text ? p_name == entry->static_text : entry->text == p_name;
}

bool StringName::operator==(const char *p_name) const {
	if (!entry) {
		return !p_name || !p_name[0];
	}
	return entry->static_text ? strcmp(entry->static_text, p_name) == 0 : entry->text == p_name;
}

bool StringName::operator!=(const String &p_name) const {
	return !(operator==(p_name));
}

// The text of a static name, made once. Its own lock: a conversion may
// happen under the global one, and nothing is taken while it is held.
static std::mutex _static_text_lock;

String StringName::NameEntry::get_text() const {
	if (!static_text) {
		return text;
	}
	if (_ERR_UNLIKELY(!text_made.load(std::memory_order_acquire))) {
		NameEntry *const self = const_cast<NameEntry *>(this);
		std::lock_guard<std::mutex> lock(_static_text_lock);
		if (!text_made.load(std::memory_order_relaxed)) {
			self->text = String(static_text);
			self->text_made.store(true, std::memory_order_release);
		}
	}
	return text;
}

StringName::operator String() const {
	return entry ? entry->get_text() : String();
}
