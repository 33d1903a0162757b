#include "drivers/unix/semaphore_posix.h"

#include <cerrno>
#include <cstdio>

#include "core/os/memory.h"

Error SemaphorePosix::wait() {
	// A signal interrupting the wait does not end it.
	while (sem_wait(&sem)) {
		if (errno == EINTR) {
			errno = 0;
			continue;
		}
		perror("sem waiting");
		return ERR_BUSY;
	}
	return OK;
}

Error SemaphorePosix::try_wait() {
	// A signal interrupting the try does not end it either.
	while (sem_trywait(&sem)) {
		if (errno == EINTR) {
			errno = 0;
			continue;
		}
		return ERR_BUSY;
	}
	return OK;
}

Error SemaphorePosix::post() {
	return (sem_post(&sem) == 0) ? OK : ERR_BUSY;
}

int SemaphorePosix::get() const {
	int val = 0;
	sem_getvalue(&sem, &val);
	return val;
}

Semaphore *SemaphorePosix::create_semaphore_posix() {
	return memnew(SemaphorePosix);
}

void SemaphorePosix::make_default() {
	create_func = create_semaphore_posix;
}

SemaphorePosix::SemaphorePosix() {
	if (sem_init(&sem, 0, 0) != 0) {
		perror("sem creating");
	}
}

SemaphorePosix::~SemaphorePosix() {
	sem_destroy(&sem);
}
