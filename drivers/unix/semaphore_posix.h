#pragma once

// Semaphore over an unnamed POSIX semaphore private to the process.

#include <semaphore.h>

#include "core/os/semaphore.h"

class SemaphorePosix : public Semaphore {
	mutable sem_t sem;

	static Semaphore *create_semaphore_posix();

public:
	Error wait() override;
	Error try_wait() override;
	Error post() override;
	int get() const override;

	static void make_default();

	SemaphorePosix();
	~SemaphorePosix() override;
};
