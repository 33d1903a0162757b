#include "core/rid.h"

std::atomic<uint32_t> RID_OwnerBase::current_id(0);

void RID_OwnerBase::init_rid() {
	current_id.store(1, std::memory_order_relaxed);
}

uint32_t RID_OwnerBase::new_ID() {
	uint32_t id = current_id.load();
	while (id != 0) {
		if (current_id.compare_exchange_weak(id, id + 1))
			return id;
	}
	return 0;
}
