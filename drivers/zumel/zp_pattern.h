#pragma once

// One pattern of a tracker song, stored sparsely.
//
// Only non-empty cells have events. The events sit in one heap array sorted
// by their 16-bit key, row * 64 + column, with no two events sharing a key;
// the array holds at least the count rounded up to a multiple of 16 and
// grows by doubling, and a count of 0 means no array at all. Because the key is 16 bits, a pattern
// holds at most 1024 rows: longer lengths are clamped to 1024.

#include <cstdint>

struct ZPNote {
	enum {
		NOTES = 120,
		SCRIPT_NOTE = 252,
		NOTE_CUT = 253,
		NOTE_OFF = 254,
		EMPTY = 255,
	};

	uint8_t note = EMPTY;       // 0..119, or one of the marks above
	uint8_t instrument = EMPTY; // 0..98; in a script note, the target channel
	uint8_t volume = EMPTY;     // the volume-column encoding; 255 none
	uint8_t command = EMPTY;    // 0..25 for A..Z; 255 none
	uint8_t parameter = 0;
	int32_t target_sign = 0; // script notes: 0 absolute, '+' after, else before
	bool cloned = false;

	// Empty for storage: target_sign is not looked at.
	bool is_empty() const { return note == EMPTY && instrument == EMPTY && volume == EMPTY && command == EMPTY && parameter == 0 && !cloned; }
	bool operator==(const ZPNote &p_other) const {
		return note == p_other.note && instrument == p_other.instrument && volume == p_other.volume && command == p_other.command && parameter == p_other.parameter && target_sign == p_other.target_sign && cloned == p_other.cloned;
	}
};

class ZPPattern {
public:
	enum {
		WIDTH = 64,
		DEFAULT_LEN = 64,
		MAX_LEN = 1024, // the 16-bit key holds rows 0..1023
		RESIZE_EVERY_BITS = 4,
	};

private:
	struct Event {
		uint16_t pos; // row * WIDTH + column
		uint8_t note;
		uint8_t instrument;
		uint8_t volume;
		uint8_t command;
		uint8_t parameter;
		int32_t target_sign;
		bool cloned;
	};

	uint16_t length = DEFAULT_LEN;
	uint32_t event_count = 0;
	uint32_t event_capacity = 0; // events the array holds
	Event *events = nullptr;

	int32_t get_event_pos(uint16_t p_target_pos) const;
	bool erase_event_at_pos(uint16_t p_pos);
	bool resize_event_list_to(uint32_t p_events);

public:
	// False on success, true on failure.
	bool set_note(uint8_t p_column, uint16_t p_row, const ZPNote &p_note);
	ZPNote get_note(uint8_t p_column, uint16_t p_row) const;

	uint8_t get_scripted_note_target_channel(uint8_t p_column, uint16_t p_row) const;
	void scripted_clone(uint8_t p_column, uint16_t p_row);
	void scripted_clone_remove(uint8_t p_column, uint16_t p_row);
	void script_transform_note(ZPNote &n, const ZPNote &p_note) const;
	bool update_scripted_clones_sourcing_channel(int channel);
	ZPNote get_transformed_script_note(uint8_t p_column, uint16_t p_row) const;

	void set_length(uint16_t p_rows);
	uint16_t get_length() const { return length; }
	uint32_t get_event_count() const { return event_count; }
	void clear();
	bool is_empty() const { return events == nullptr; }

	ZPPattern() {}
	ZPPattern(const ZPPattern &) = delete;
	ZPPattern &operator=(const ZPPattern &) = delete;
	~ZPPattern() { clear(); }
};
