/*
 * Checks the translation of key codes to names and back, which codes count as having a character,
 * and the remapping of codes for other Latin layouts. The name tests call plain functions with no
 * state between them. The layout test works through the shared TestOS, whose keyboard variant it
 * sets for each case and puts back afterwards.
 */
#include "core/os/keyboard.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/core_test_support.h"
#include "tests/support/string_test_util.h"

namespace {

TEST(Keyboard, NamesOfCodes) {
	struct Case {
		uint32_t code;
		const char *name;
	};
	// Modifier prefixes come out in a fixed order, whatever order the masks are combined in. The
	// keypad and group-switch masks add no prefix, so that row is a bare "9".
	const Case cases[] = {
		{ KEY_A, "A" },
		{ 0x61, "a" }, // not a key code: the bare character
		{ KEY_MASK_META, "Meta+" },
		{ KEY_UNKNOWN, "Unknown" },
		{ KEY_KP_ENTER, "Kp Enter" },
		{ KEY_MASK_CTRL | KEY_MASK_SHIFT | KEY_S, "Shift+Ctrl+S" },
		{ KEY_MASK_ALT | KEY_MASK_SHIFT | KEY_F5, "Shift+Alt+F5" },
		{ KEY_MASK_KPAD | KEY_MASK_GROUP_SWITCH | KEY_9, "9" },
		{ KEY_ACIRCUMFLEX, "AcircumFlex" },
		{ KEY_UNDERSCORE, "UnderScore" },
		{ KEY_YDIAERESIS, "Ydiaeresis" },
		{ KEY_SUPER_L, "Super L" },
	};
	for (const Case &c : cases) {
		EXPECT_EQ(u8(keycode_get_string(c.code)), c.name) << std::hex << c.code;
	}
	// This code yields a single character instead of a name.
	EXPECT_EQ(keycode_get_string(KEY_OPENURL).length(), 1);
}

TEST(Keyboard, CodesOfNames) {
	struct Case {
		const char *name;
		int code;
	};
	// Lookup ignores case and gives 0 for a name it does not know. It does not take modifier
	// prefixes, so "Ctrl+S" gives 0 too. The spelling has to match the table, as in "kp
	// substract".
	const Case cases[] = {
		{ "escape", KEY_ESCAPE },
		{ "ESCAPE", 0x1000001 },
		{ "Escape", KEY_ESCAPE },
		{ "kp substract", 0x1000083 },
		{ "Subtract", 0 },
		{ "", 0 },
		{ "Ctrl+S", 0 },
		{ "space", KEY_SPACE },
		{ "F16", KEY_F16 },
		{ "launchf", KEY_LAUNCHF },
	};
	for (const Case &c : cases) {
		EXPECT_EQ(find_keycode(c.name), c.code) << c.name;
	}
}

// Every named code reads back as itself through its own name.
TEST(Keyboard, NameRoundTrip) {
	const uint32_t codes[] = { KEY_ESCAPE, KEY_F1, KEY_KP_9, KEY_DIRECTION_R, KEY_BACK, KEY_STANDBY, KEY_LAUNCHMAIL, KEY_SPACE, KEY_0, KEY_Z, KEY_QUOTELEFT, KEY_BRACELEFT, KEY_ASCIITILDE, KEY_NOBREAKSPACE, KEY_SSHARP, KEY_DIVISION };
	for (uint32_t c : codes) {
		EXPECT_EQ((uint32_t)find_keycode(keycode_get_string(c)), c) << std::hex << c;
	}
}

TEST(Keyboard, HasUnicode) {
	// Codes for keys that produce no text are refused; others count as having a character, even
	// KEY_UNKNOWN and values that name no key.
	EXPECT_FALSE(keycode_has_unicode(KEY_ESCAPE));
	EXPECT_FALSE(keycode_has_unicode(KEY_DIRECTION_R));
	EXPECT_FALSE(keycode_has_unicode(KEY_OPENURL));
	EXPECT_FALSE(keycode_has_unicode(KEY_KP_ENTER));
	EXPECT_TRUE(keycode_has_unicode(KEY_DIRECTION_R + 1)); // unnamed gap
	EXPECT_TRUE(keycode_has_unicode(KEY_KP_MULTIPLY));
	EXPECT_TRUE(keycode_has_unicode(KEY_UNKNOWN));
	EXPECT_TRUE(keycode_has_unicode(KEY_A));
}

TEST(Keyboard, LatinLayouts) {
	struct Case {
		OS::LatinKeyboardVariant variant;
		int from;
		int to;
	};
	const Case cases[] = {
		{ OS::LATIN_KEYBOARD_QWERTY, KEY_Y, KEY_Y },
		{ OS::LATIN_KEYBOARD_QWERTZ, KEY_Y, KEY_Z },
		{ OS::LATIN_KEYBOARD_QWERTZ, KEY_Z, KEY_Y },
		{ OS::LATIN_KEYBOARD_AZERTY, KEY_A, KEY_Q },
		{ OS::LATIN_KEYBOARD_AZERTY, KEY_SEMICOLON, KEY_M },
		{ OS::LATIN_KEYBOARD_QZERTY, KEY_A, KEY_A },
		{ OS::LATIN_KEYBOARD_DVORAK, KEY_Q, KEY_APOSTROPHE },
		{ OS::LATIN_KEYBOARD_DVORAK, KEY_A, KEY_A },
		{ OS::LATIN_KEYBOARD_DVORAK, KEY_M, KEY_M },
		{ OS::LATIN_KEYBOARD_NEO, KEY_Q, KEY_Q },
	};
	TestOS *os = TestOS::get();
	for (const Case &c : cases) {
		os->keyboard_variant = c.variant;
		EXPECT_EQ(latin_keyboard_keycode_convert(c.from), c.to) << c.variant << " " << c.from;
	}
	// The OS object outlives this test, so a variant left behind would change later conversions.
	// The loop uses EXPECT, so a failed case still gets here.
	os->keyboard_variant = OS::LATIN_KEYBOARD_QWERTY;
}

} // namespace
