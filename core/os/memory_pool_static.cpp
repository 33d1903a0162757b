#include "core/os/memory_pool_static.h"

MemoryPoolStatic *MemoryPoolStatic::singleton = nullptr;

MemoryPoolStatic *MemoryPoolStatic::get_singleton() {
	return singleton;
}

MemoryPoolStatic::MemoryPoolStatic() {
	singleton = this;
}

MemoryPoolStatic::~MemoryPoolStatic() {
	singleton = nullptr;
}
