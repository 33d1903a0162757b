#pragma once

// StringName: an interned, reference-counted name.
//
// Every distinct text lives once in a process-wide hash table; a StringName is
// one pointer to its table entry (null for the empty name), so comparing two
// names is a pointer comparison and hashing one reads the entry's stored hash.
// An entry's bucket is its djb2 hash masked by the bucket count less one; new
// entries go to the head of their bucket's chain. The table starts with 4096
// buckets and doubles whenever it holds more entries than buckets, so a
// lookup stays short however many names exist; doubling moves the entries
// (and their `bucket`), never the entries' addresses.
//
// The table is guarded by the process-wide recursive lock: interning,
// searching, unlinking, growing and cleanup() hold it. Copying a name and releasing
// one that does not reach zero only touch the entry's atomic count. A count
// is raised by a compare-and-swap that never raises 0: an entry whose last
// holder is waiting for the lock to unlink it is not revived, and interning
// then makes a fresh entry for the same text (two entries of one text may
// exist for that short time; each is released correctly).
//
// cleanup() detaches every entry that is still held instead of freeing it;
// such an orphan is freed by its last holder (names in static storage are
// released after cleanup, at exit), and never touched by the table again.
// A StaticStringName (below) is not such a holder: cleanup() releases it
// first, and it interns its text again if it is used after that.

#include <atomic>

#include "core/safe_refcount.h"
#include "core/typedefs.h"
#include "core/ustring.h"

// Marks a text that lives as long as the program, so that an entry can point
// to it instead of copying it.
struct StaticCString {
	const char *ptr;
	static StaticCString create(const char *p_ptr);
};

class StaticStringName;

class StringName {
	friend class StaticStringName;

	enum {
		STRING_TABLE_BITS = 12,
		STRING_TABLE_LEN = 1 << STRING_TABLE_BITS, // the starting bucket count
	};

	// `bucket` of an entry that cleanup() detached from the table.
	static constexpr uint32_t ORPHAN_BUCKET = 0xFFFFFFFFu;

	struct NameEntry {
		SafeRefCount refcount;
		const char *static_text; // set for StaticCString names, else null
		// The name's text. For a static name it is made at the first
		// conversion to String (text_made is then set, and text never
		// changes again), so that every conversion shares one buffer, as
		// those of a name made from a String do.
		String text;
		std::atomic<bool> text_made{ false };
		uint32_t bucket;
		uint32_t hash;
		NameEntry *prev;
		NameEntry *next;

		String get_text() const;
	};

	// The first table lives in static storage; larger ones are allocated.
	static NameEntry *_initial_table[STRING_TABLE_LEN];
	static NameEntry **_table;
	static uint32_t _table_mask; // bucket count - 1
	static uint32_t _entry_count; // entries linked in the table
	static bool configured;

	// Under the global lock: doubles the bucket count when the entries
	// outnumber the buckets (kept as it is when the allocation fails).
	static void _grow_if_full();

	NameEntry *entry = nullptr;

	void unref();

	// Under the global lock: takes a share of the first entry of p_text
	// (compared by p_match) in its bucket; null when none, or when the one
	// found is being released.
	template <class M>
	static NameEntry *_find_and_ref(uint32_t p_hash, const M &p_match);

	static NameEntry *_alloc_entry(uint32_t p_hash, const char *p_static_text, const String &p_text);

public:
	// The empty name for an empty text, else the StaticCString form.
	static StringName _scs_create(const char *p_chr);

	constexpr StringName() {}
	StringName(const StringName &p_name);
	StringName(const char *p_name);
	StringName(const String &p_name);
	StringName(const StaticCString &p_static_string);
	~StringName() { unref(); }

	void operator=(const StringName &p_name);

	// Identity of the entry.
	_FORCE_INLINE_ bool operator==(const StringName &p_name) const { return entry == p_name.entry; }
	_FORCE_INLINE_ bool operator!=(const StringName &p_name) const { return entry != p_name.entry; }
	// Entry addresses: fast and stable while the names live, not alphabetical.
	_FORCE_INLINE_ bool operator<(const StringName &p_name) const { return (uintptr_t)entry < (uintptr_t)p_name.entry; }

	// Text comparisons; the empty name equals only the empty text.
	bool operator==(const String &p_name) const;
	bool operator==(const char *p_name) const;
	bool operator!=(const String &p_name) const;

	// The entry's address: equal for equal names while both live; null for
	// the empty name. For caches keyed by name identity.
	_FORCE_INLINE_ const void *data_unique_pointer() const { return entry; }

	// The entry's stored hash; 0 for the empty name.
	_FORCE_INLINE_ uint32_t hash() const { return entry ? entry->hash : 0; }

	operator String() const;

	// The name's text for a script literal of that text: the entry's own
	// text, its block made lasting (see core/vector.h), and the name kept
	// until cleanup(), so that every name and literal of this text made
	// meanwhile shares that one block and copies of it take no locked step.
	// The text as operator String gives it, nothing made lasting, for a
	// text longer than LASTING_TEXT_MAX, once LASTING_TEXTS_MAX characters
	// have been made lasting in this run, and for a text the block of which
	// cannot be (a piece of a split). Lasting blocks are never freed: the
	// bounds keep what they hold to a fixed amount, however many scripts
	// are compiled.
	String lasting_text() const;
	static constexpr int LASTING_TEXT_MAX = 128;
	static constexpr int LASTING_TEXTS_MAX = 1 << 18;

	// False for the empty name and for a name interned from the empty String.
	_FORCE_INLINE_ operator bool() const { return entry && (entry->static_text || !entry->text.empty()); }

	// Finds an existing name; never creates one.
	static StringName search(const char *p_name);
	static StringName search(const CharType *p_name);
	static StringName search(const String &p_name);

	static void setup();
	static void cleanup();

	// The table's current bucket count (for diagnostics and tests).
	static uint32_t get_bucket_count();
};

// A name kept in static storage for the whole run, such as a class's own
// name, which every object of the class reports: interned once, at the first
// get() (under the global lock), and read without a lock or a count change
// after that. StringName::cleanup() releases every one of them before it
// looks for names still held, so they neither show as leftovers nor outlive
// the memory pool; a get() after that interns the text again. Initialised
// at compile time, and its destructor does nothing (the entry is released by
// cleanup() or never).
class StaticStringName {
	friend class StringName;

	const char *text; // lives as long as the program
	std::atomic<bool> made{ false };
	StaticStringName *next_made = nullptr; // the list cleanup() walks
	union {
		StringName name;
	};

	void _make();
	// Under the global lock: releases every name made so far.
	static void _release_all();

public:
	constexpr explicit StaticStringName(const char *p_text)
	    : text(p_text), name() {}
	~StaticStringName() {}
	StaticStringName(const StaticStringName &) = delete;
	StaticStringName &operator=(const StaticStringName &) = delete;

	_FORCE_INLINE_ const StringName &get() {
		if (!made.load(std::memory_order_acquire)) {
			_make();
		}
		return name;
	}
};

struct StringNameHasher {
	static _FORCE_INLINE_ uint32_t hash(const StringName &p_string) { return p_string.hash(); }
};

StringName _scs_create(const char *p_chr);
