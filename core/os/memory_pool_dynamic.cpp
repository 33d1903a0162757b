#include "core/os/memory_pool_dynamic.h"

#include "core/error_macros.h"

MemoryPoolDynamic *MemoryPoolDynamic::singleton = nullptr;
const MemoryPoolDynamic::TableEntry *MemoryPoolDynamic::singleton_peek_table = nullptr;

void MemoryPoolDynamic::_publish_peek_table(const TableEntry *p_table) {
	peek_table = p_table;
	if (singleton == this) {
		singleton_peek_table = p_table;
	}
}

MemoryPoolDynamic::MemoryPoolDynamic() {
	CHECK_COND(singleton!=__null);
	singleton = this;
}

MemoryPoolDynamic::~MemoryPoolDynamic() {
	// Only the singleton itself clears it: a second pool that was refused
	// must not orphan the one in use.
	if (singleton == this) {
		singleton = nullptr;
	}
}
