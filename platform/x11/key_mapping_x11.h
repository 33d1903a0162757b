#pragma once

// Conversions between X keysyms, engine key codes and Unicode code points.
//
// Stateless. Keysyms below 256 are the Latin-1 characters and equal the
// engine's printable key codes, so only the other keysyms go through the key
// table. The two Unicode tables hold the same (keysym, code point) pairs of
// the X11 keysym encoding, one sorted by keysym and one by code point, and
// are searched by bisection.

#include <cstdint>

class KeyMappingX11 {
public:
	// Engine key code of a keysym; 0 when it has none.
	static unsigned int get_keycode(unsigned long p_keysym);
	// Keysym of an engine key code; 0 when it has none.
	static unsigned long get_keysym(unsigned int p_code);
	// Code point a keysym types; 0 when none.
	static unsigned int get_unicode_from_keysym(unsigned long p_keysym);
	// Keysym that types a code point; a code point without one of its own
	// gets the direct Unicode keysym (0x01000000 | code point).
	static unsigned long get_keysym_from_unicode(unsigned int p_unicode);

	// Sizes of the tables, for tests that walk them.
	static int get_key_table_size();
	static int get_unicode_table_size();
	static void get_key_table_row(int p_index, unsigned long *r_keysym, unsigned int *r_code);
	static void get_unicode_table_row(int p_index, unsigned long *r_keysym, unsigned int *r_unicode, bool p_by_unicode);
};
