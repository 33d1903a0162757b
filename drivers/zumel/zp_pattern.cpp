/*
 * Keeps a pattern as a sorted array that holds only the cells that are not empty. An event's pos
 * is row * WIDTH + column, unique and rising; lookups are binary searches on it, and inserting,
 * erasing or shortening must keep that order. A script note makes its column repeat another column
 * from row 0 on. The repeated cells are stored as real, transformed copies, so they have to be
 * written again when their source changes. set_note, erase_event_at_pos and resize_event_list_to
 * return true on failure.
 */
#include "drivers/zumel/zp_pattern.h"

#include <cstdlib>

#include "core/error_macros.h"

// Returns -1 for an empty list, otherwise the index of the match or of the insertion point, which
// can equal event_count. With positions 5, 9 and 20, a target of 12 gives 2 and a target of 25
// gives 3. Callers must therefore check the index and compare pos before taking it as a hit.
int32_t ZPPattern::get_event_pos(uint16_t p_target_pos) const {
	if (event_count == 0) {
		return -1;
	}
	int low = 0;
	int high = int(event_count) - 1;
	int middle = 0;
	while (low <= high) {
		middle = (low + high) / 2;
		if (p_target_pos == events[middle].pos) {
			return middle;
		} else if (p_target_pos < events[middle].pos) {
			high = middle - 1;
		} else {
			low = middle + 1;
		}
	}
	// Not found: where it would be inserted.
	if (events[middle].pos < p_target_pos) {
		middle++;
	}
	return middle;
}

bool ZPPattern::resize_event_list_to(uint32_t p_events) {
	// At least the count rounded up to 16 events; 0 events need no array.
	const uint32_t new_size = ((p_events - 1) & ~((1u << RESIZE_EVERY_BITS) - 1)) + (1u << RESIZE_EVERY_BITS);
	if (new_size < p_events) {
		PRINT_ERROR("Condition ' new_size<p_events ' is true. returned: true");
		return true;
	}
	if (new_size == 0 && event_count == 0) {
		return false;
	}
	if (new_size == 0) {
		free(events);
		events = nullptr;
		event_count = 0;
		event_capacity = 0;
		return false;
	}
	// The array grows by doubling and shrinks when a quarter is left in use:
	// filling a pattern cell by cell copies each event a bounded number of
	// times (steps of 16 alone would copy the whole array every 16 cells).
	uint32_t capacity = event_capacity;
	if (new_size > capacity) {
		capacity = capacity * 2 > new_size ? capacity * 2 : new_size;
	} else if (new_size < capacity / 4) {
		capacity = new_size * 2;
	}
	if (capacity != event_capacity || !events) {
		Event *grown = static_cast<Event *>(realloc(events, size_t(capacity) * sizeof(Event)));
		// A failed realloc leaves the old block valid, so events, count and capacity all stay as
		// they were.
		if (!grown) {
			return true;
		}
		events = grown;
		event_capacity = capacity;
	}
	event_count = p_events;
	return false;
}

// Closes the gap by moving later events down, then drops the last one. A cell that has no event
// counts as success.
bool ZPPattern::erase_event_at_pos(uint16_t p_pos) {
	if (event_count == 0) {
		return false;
	}
	const int32_t pos_idx = get_event_pos(p_pos);
	if (pos_idx == -1) {
		PRINT_ERROR("Condition ' pos_idx==-1 ' is true. returned: true");
		return true;
	}
	if (pos_idx == int32_t(event_count) || events[pos_idx].pos != p_pos) {
		return false;
	}
	for (uint32_t i = uint32_t(pos_idx); i + 1 < event_count; i++) {
		events[i] = events[i + 1];
	}
	resize_event_list_to(event_count - 1);
	return false;
}

bool ZPPattern::set_note(uint8_t p_column, uint16_t p_row, const ZPNote &p_note) {
	if (p_column >= WIDTH) {
		PRINT_ERROR("Condition ' p_column>=WIDTH ' is true. returned: true");
		return true;
	}
	if (p_row >= length) {
		PRINT_ERROR("Condition ' p_row>=length ' is true. returned: true");
		return true;
	}
	const uint16_t key = uint16_t(p_row * WIDTH + p_column);
	// Empty notes are never stored: writing one removes the cell's event.
	if (p_note.is_empty()) {
		return erase_event_at_pos(key);
	}
	Event ev;
	ev.pos = key;
	ev.note = p_note.note;
	ev.instrument = p_note.instrument;
	ev.volume = p_note.volume;
	ev.command = p_note.command;
	ev.parameter = p_note.parameter;
	ev.target_sign = p_note.target_sign;
	ev.cloned = p_note.cloned;
	if (event_count == 0) {
		if (resize_event_list_to(1)) {
			PRINT_ERROR("Can't resize event list to 1");
			return true;
		}
		events[0] = ev;
		return false;
	}
	const int32_t new_pos = get_event_pos(key);
	if (new_pos == -1) {
		PRINT_ERROR("Can't find add position");
		return true;
	}
	if (new_pos < int32_t(event_count) && events[new_pos].pos == key) {
		events[new_pos] = ev;
		return false;
	}
	if (resize_event_list_to(event_count + 1)) {
		PRINT_ERROR("Can't resize event list");
		return true;
	}
	// The new last slot holds nothing yet, so events move up from the end; going the other way
	// would overwrite them.
	for (int32_t i = int32_t(event_count) - 1; i > new_pos; i--) {
		events[i] = events[i - 1];
	}
	events[new_pos] = ev;
	return false;
}

ZPNote ZPPattern::get_note(uint8_t p_column, uint16_t p_row) const {
	// Comes before the range check so that an EMPTY target channel can be passed straight in and
	// gives an empty note without an error message.
	if (p_column == ZPNote::EMPTY) {
		return ZPNote();
	}
	if (p_column >= WIDTH) {
		PRINT_ERROR("Condition ' p_column>=WIDTH ' is true. returned: ZPNote()");
		return ZPNote();
	}
	if (p_row >= length) {
		PRINT_ERROR("Condition ' p_row>=length ' is true. returned: ZPNote()");
		return ZPNote();
	}
	const uint16_t key = uint16_t(p_row * WIDTH + p_column);
	const int32_t pos = get_event_pos(key);
	if (pos < 0 || pos >= int32_t(event_count) || events[pos].pos != key) {
		return ZPNote();
	}
	const Event &ev = events[pos];
	ZPNote n;
	n.note = ev.note;
	n.instrument = ev.instrument;
	n.volume = ev.volume;
	n.command = ev.command;
	n.parameter = ev.parameter;
	n.target_sign = ev.target_sign;
	n.cloned = ev.cloned;
	return n;
}

// A script note keeps its target in the instrument field: the channel itself when target_sign is
// 0, otherwise a distance less one. In column 5, an instrument of 1 gives channel 7 with '+' and
// channel 3 with the other sign. Targets outside the pattern give EMPTY.
uint8_t ZPPattern::get_scripted_note_target_channel(uint8_t p_column, uint16_t p_row) const {
	const ZPNote n = get_note(p_column, p_row);
	if (n.note != ZPNote::SCRIPT_NOTE) {
		return ZPNote::EMPTY;
	}
	int target;
	if (n.target_sign == 0) {
		return n.instrument < WIDTH ? n.instrument : uint8_t(ZPNote::EMPTY);
	} else if (n.target_sign == '+') {
		target = int(p_column) + (int(n.instrument) + 1);
	} else {
		target = int(p_column) - (int(n.instrument) + 1);
	}
	return (target < 0 || target >= WIDTH) ? uint8_t(ZPNote::EMPTY) : uint8_t(target);
}

// Applies the script note p_note to the copied note n: its volume field replaces the instrument,
// and its parameter holds octaves and semitones to move by. 0x13 is 15 semitones; down from note
// 10 it stops at 0. Cells without a playable note stay unchanged.
void ZPPattern::script_transform_note(ZPNote &n, const ZPNote &p_note) const {
	if (n.note >= ZPNote::NOTES) {
		return;
	}
	if (p_note.volume != ZPNote::EMPTY) {
		n.instrument = p_note.volume;
	}
	if (p_note.command != ZPNote::EMPTY) {
		const int t = (p_note.parameter >> 4) * 12 + (p_note.parameter & 0xF);
		if (p_note.command == '^') {
			n.note = (n.note + t >= ZPNote::NOTES) ? uint8_t(ZPNote::NOTES - 1) : uint8_t(n.note + t);
		} else if (p_note.command == 'v') {
			n.note = (t >= n.note) ? uint8_t(0) : uint8_t(n.note - t);
		}
	}
}

ZPNote ZPPattern::get_transformed_script_note(uint8_t p_column, uint16_t p_row) const {
	const ZPNote script = get_note(p_column, p_row);
	const uint8_t target = get_scripted_note_target_channel(p_column, p_row);
	ZPNote n = get_note(target, 0);
	if (n.note == ZPNote::SCRIPT_NOTE) {
		return ZPNote();
	}
	script_transform_note(n, script);
	return n;
}

// Fills the rows below the script note up to the next one in the column. The script row itself
// stands for row 0 of the target, hence r starts at 1.
void ZPPattern::scripted_clone(uint8_t p_column, uint16_t p_row) {
	const ZPNote script = get_note(p_column, p_row);
	uint8_t target = get_scripted_note_target_channel(p_column, p_row);
	uint16_t r = 1;
	for (uint32_t i = uint32_t(p_row) + 1; i < length; i++, r++) {
		if (get_note(p_column, uint16_t(i)).note == ZPNote::SCRIPT_NOTE) {
			break;
		}
		ZPNote n = r < length ? get_note(target, r) : ZPNote();
		// A script note in the source is not followed; with the target set to EMPTY, all further
		// copies are empty.
		if (n.note == ZPNote::SCRIPT_NOTE) {
			n = ZPNote();
			target = ZPNote::EMPTY;
		}
		script_transform_note(n, script);
		n.cloned = true;
		set_note(p_column, uint16_t(i), n);
	}
}

void ZPPattern::scripted_clone_remove(uint8_t p_column, uint16_t p_row) {
	if (get_note(p_column, p_row).cloned) {
		set_note(p_column, p_row, ZPNote());
	}
	// These are the rows scripted_clone writes, and they are emptied whether or not they are
	// marked as cloned.
	for (uint32_t i = uint32_t(p_row) + 1; i < length; i++) {
		if (get_note(p_column, uint16_t(i)).note == ZPNote::SCRIPT_NOTE) {
			break;
		}
		set_note(p_column, uint16_t(i), ZPNote());
	}
}

bool ZPPattern::update_scripted_clones_sourcing_channel(int channel) {
	bool found = false;
	for (int c = 0; c < WIDTH; c++) {
		for (uint32_t r = 0; r < length; r++) {
			if (get_scripted_note_target_channel(uint8_t(c), uint16_t(r)) == channel) {
				scripted_clone(uint8_t(c), uint16_t(r));
				found = true;
			}
		}
	}
	return found;
}

void ZPPattern::set_length(uint16_t p_rows) {
	if (p_rows == 0) {
		return;
	}
	if (p_rows > MAX_LEN) {
		p_rows = MAX_LEN;
	}
	if (event_count > 0 && p_rows < length) {
		// The index of the first cell past the new end is also the number of events to keep,
		// because the list is sorted by row. If this fails, length stays unchanged.
		const int32_t pos_idx = get_event_pos(uint16_t(p_rows * WIDTH));
		if (pos_idx == -1) {
			PRINT_ERROR("Condition ' pos_idx==-1 ' is true.");
			return;
		}
		if (resize_event_list_to(uint32_t(pos_idx))) {
			PRINT_ERROR("resize_event_list_to(pos_idx) Failed");
			return;
		}
	}
	length = p_rows;
}

void ZPPattern::clear() {
	if (events) {
		free(events);
	}
	events = nullptr;
	event_count = 0;
	event_capacity = 0;
	length = DEFAULT_LEN;
}
