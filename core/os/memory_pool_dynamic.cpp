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

MemoryPoolDynamic::PeekedBlock MemoryPoolDynamic::_peek_singleton_untabled(ID p_id) {
	PeekedBlock block = { nullptr, 0 };
	if (const MemoryPoolDynamic *pool = singleton) {
		block.mem = pool->peek_direct(p_id, &block.size);
	}
	return block;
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
