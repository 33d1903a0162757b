// Keysym <-> key code <-> Unicode conversions: the key table both ways (first
// row wins), the Latin-1 and keypad shortcuts, the direct Unicode keysyms and
// the bisection over both Unicode tables.

#include <gtest/gtest.h>

#include "core/os/keyboard.h"
#include "platform/x11/key_mapping_x11.h"

namespace {

struct KeycodeCase {
	unsigned long keysym;
	unsigned int code;
};

TEST(KeyMappingX11, KeysymToKeycode) {
	const KeycodeCase cases[] = {
		{ 0x41, 'A' }, // Latin-1 keysyms are their own codes
		{ 0x61, 'a' }, // lower case stays: the event builder folds it
		{ 0xE9, 0xE9 },
		{ 0xFF1B, KEY_ESCAPE },
		{ 0xFE20, KEY_BACKTAB },
		{ 0xFF0B, KEY_DELETE }, // Clear
		{ 0xFF58, KEY_CLEAR }, // Begin
		{ 0xFFE1, KEY_SHIFT },
		{ 0xFFE6, KEY_SHIFT }, // Shift_Lock
		{ 0xFF80, KEY_SPACE }, // KP_Space gives the space code
		{ 0xFF8D, KEY_ENTER }, // KP_Enter: the first of its two rows wins
		{ 0xFF9E, KEY_KP_0 }, // keypad navigation gives digits
		{ 0xFF9A, KEY_KP_9 },
		{ 0xFFAD, KEY_KP_SUBSTRACT },
		{ 0xFFBE, KEY_F1 },
		{ 0xFFCD, KEY_F16 },
		{ 0x1008FF26, KEY_BACK },
		{ 0x1008FF40, KEY_LAUNCH2 },
		{ 0x1008FF4D, KEY_LAUNCHF },
		{ 0xFFCE, 0 }, // F17: not mapped
		{ 0x1000041, 0 }, // direct Unicode keysyms have no key code
	};
	for (const KeycodeCase &c : cases) {
		SCOPED_TRACE(testing::Message() << std::hex << c.keysym);
		EXPECT_EQ(KeyMappingX11::get_keycode(c.keysym), c.code);
	}
}

TEST(KeyMappingX11, KeycodeToKeysym) {
	const KeycodeCase cases[] = {
		{ 0x41, 'A' }, // codes below 256 come back unchanged
		{ 0x20, KEY_SPACE },
		{ 0xFF1B, KEY_ESCAPE },
		{ 0xFFFF, KEY_DELETE }, // Delete comes before Clear
		{ 0xFF50, KEY_HOME },
		{ 0xFFE1, KEY_SHIFT }, // Shift_L is the first shift row
		{ 0xFF8D, KEY_KP_ENTER }, // the only duplicate row get_keysym reaches
		{ 0xFF8D, KEY_ENTER },
		{ 0xFFB0, KEY_KP_0 },
		{ 0x1008FF4D, KEY_LAUNCHF },
		{ 0, KEY_UNKNOWN },
	};
	for (const KeycodeCase &c : cases) {
		SCOPED_TRACE(testing::Message() << std::hex << c.code);
		EXPECT_EQ(KeyMappingX11::get_keysym(c.code), c.keysym);
	}
}

struct UnicodeCase {
	unsigned long keysym;
	unsigned int unicode;
};

TEST(KeyMappingX11, KeysymToUnicode) {
	const UnicodeCase cases[] = {
		{ 0x20, 0x20 },
		{ 0x7E, 0x7E },
		{ 0x7F, 0 },
		{ 0xA0, 0xA0 },
		{ 0xFF, 0xFF },
		{ 0xFFAA, '*' },
		{ 0xFFB5, '5' },
		{ 0xFFB9, '9' },
		{ 0x1000000 + 0x263A, 0x263A },
		{ 0x1A1, 0x104 }, // first table row
		{ 0x20AC, 0x20AC }, // last table row
		{ 0xEA1, 0x3131 }, // Hangul
		{ 0xABC, 0x2329 }, // older technical symbols
		{ 0x8A1, 0x23B7 },
		{ 0x1A0, 0 }, // below the table
		{ 0xFF1B, 0 }, // Escape types nothing
	};
	for (const UnicodeCase &c : cases) {
		SCOPED_TRACE(testing::Message() << std::hex << c.keysym);
		EXPECT_EQ(KeyMappingX11::get_unicode_from_keysym(c.keysym), c.unicode);
	}
}

TEST(KeyMappingX11, UnicodeToKeysym) {
	const UnicodeCase cases[] = {
		{ 0x41, 0x41 },
		{ 0xE9, 0xE9 },
		{ 0x1A1, 0x104 },
		{ 0xEA1, 0x3131 },
		{ 0xEF7, 0x318E },
		{ 0x20AC, 0x20AC },
		{ 0x1000000 | 0x1F600, 0x1F600 }, // not in the table: direct keysym
		{ 0x1000000 | 0x7F, 0x7F },
	};
	for (const UnicodeCase &c : cases) {
		SCOPED_TRACE(testing::Message() << std::hex << c.unicode);
		EXPECT_EQ(KeyMappingX11::get_keysym_from_unicode(c.unicode), c.keysym);
	}
}

// The bisections need both tables sorted, and every pair must convert both
// ways: a code point found by keysym leads back to a keysym of that code point.
TEST(KeyMappingX11, UnicodeTablesAreSortedAndAgree) {
	int n = KeyMappingX11::get_unicode_table_size();
	ASSERT_GT(n, 700);
	unsigned long prev_keysym = 0;
	unsigned int prev_unicode = 0;
	for (int i = 0; i < n; i++) {
		unsigned long keysym;
		unsigned int unicode;
		KeyMappingX11::get_unicode_table_row(i, &keysym, &unicode, false);
		EXPECT_GT(keysym, prev_keysym) << i;
		prev_keysym = keysym;
		EXPECT_EQ(KeyMappingX11::get_unicode_from_keysym(keysym), unicode) << std::hex << keysym;
		unsigned long back = KeyMappingX11::get_keysym_from_unicode(unicode);
		if (!((unicode >= 0x20 && unicode <= 0x7E) || (unicode >= 0xA0 && unicode <= 0xFF))) {
			EXPECT_EQ(KeyMappingX11::get_unicode_from_keysym(back), unicode) << std::hex << keysym;
		}

		KeyMappingX11::get_unicode_table_row(i, &keysym, &unicode, true);
		EXPECT_GE(unicode, prev_unicode) << i;
		prev_unicode = unicode;
	}
}

} // namespace
