/*
 * Implements copy_to through the manager's own virtual calls, so it works for any manager that
 * supplies them, keeps track of the newest manager, and measures the unread rest of a module file.
 */
#include "drivers/zumel/zp_sample_manager.h"

#include "core/error_macros.h"

ZPSampleManager *ZPSampleManager::singleton = nullptr;

void ZPSampleManager::copy_to(ZPSample_ID p_from, ZPSample_ID &p_to) {
	if (!check(p_from)) {
		PRINT_ERROR("Condition ' !check( p_from ) ' is true.");
		return;
	}
	const bool is16 = is_16bits(p_from);
	const bool stereo = is_stereo(p_from);
	const int32_t size = get_size(p_from);
	// An existing target is refilled in place, so other copies of its handle see the new data too.
	if (check(p_to)) {
		recreate(p_to, is16, stereo, size);
	} else {
		p_to = create(is16, stereo, size);
	}
	if (!check(p_to)) {
		return;
	}
	// One outer lock on each side keeps the per-frame copy linear.
	lock_data(p_from);
	lock_data(p_to);
	const int channels = stereo ? 2 : 1;
	for (int c = 0; c < channels; c++) {
		for (int32_t i = 0; i < size; i++) {
			set_data(p_to, i, get_data(p_from, i, c), c);
		}
	}
	unlock_data(p_to);
	unlock_data(p_from);
	set_loop_type(p_to, get_loop_type(p_from));
	set_loop_begin(p_to, get_loop_begin(p_from));
	set_loop_end(p_to, get_loop_end(p_from));
	set_c5_freq(p_to, get_c5_freq(p_from));
}

ZPSampleManager::ZPSampleManager() {
	singleton = this;
}

ZPSampleManager::~ZPSampleManager() {
	// A newer manager may have taken the slot, and it must stay registered.
	if (singleton == this) {
		singleton = nullptr;
	}
}

uint64_t ZPFileAccessWrapper::get_remaining() {
	const uint32_t pos = get_pos();
	seek_end();
	const uint32_t end = get_pos();
	seek(pos);
	return end > pos ? uint64_t(end - pos) : 0;
}
