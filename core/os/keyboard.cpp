/*
 * Turns key codes into readable names and back, tells whether a code can stand for a character,
 * and remaps letter keys for the keyboard layout the OS reports. Both name lookups walk one
 * constant table from the top, so a spelling changed there changes what is printed and what is
 * recognised together. The remapping picks a small from/to table by layout and makes a single pass
 * over it. Nothing here keeps state between calls; the tables are constant and the layout is asked
 * for again on each conversion.
 */
#include "core/os/keyboard.h"

#include "core/os/os.h"

// One row pairing a key code with its name. Codes carry no modifier bits, since the printing side
// strips those before it compares.
struct _KeyCodeText {
	int code;
	// A null text, not a zero code, is what stops both walks, so a row with a null name placed in
	// the middle would hide the rows after it.
	const char *text;
};

// Walked in this order by both lookups; ends with the { 0, nullptr } row.
static const _KeyCodeText _keycodes[] = {
	{ KEY_ESCAPE, "Escape" },
	{ KEY_TAB, "Tab" },
	{ KEY_BACKTAB, "BackTab" },
	{ KEY_BACKSPACE, "BackSpace" },
	{ KEY_RETURN, "Return" },
	{ KEY_ENTER, "Enter" },
	{ KEY_INSERT, "Insert" },
	{ KEY_DELETE, "Delete" },
	{ KEY_PAUSE, "Pause" },
	{ KEY_PRINT, "Print" },
	{ KEY_SYSREQ, "SysReq" },
	{ KEY_CLEAR, "Clear" },
	{ KEY_HOME, "Home" },
	{ KEY_END, "End" },
	{ KEY_LEFT, "Left" },
	{ KEY_UP, "Up" },
	{ KEY_RIGHT, "Right" },
	{ KEY_DOWN, "Down" },
	{ KEY_PAGEUP, "PageUp" },
	{ KEY_PAGEDOWN, "PageDown" },
	{ KEY_SHIFT, "Shift" },
	{ KEY_CONTROL, "Control" },
	{ KEY_META, "Meta" },
	{ KEY_ALT, "Alt" },
	{ KEY_CAPSLOCK, "CapsLock" },
	{ KEY_NUMLOCK, "NumLock" },
	{ KEY_SCROLLLOCK, "ScrollLock" },
	{ KEY_F1, "F1" },
	{ KEY_F2, "F2" },
	{ KEY_F3, "F3" },
	{ KEY_F4, "F4" },
	{ KEY_F5, "F5" },
	{ KEY_F6, "F6" },
	{ KEY_F7, "F7" },
	{ KEY_F8, "F8" },
	{ KEY_F9, "F9" },
	{ KEY_F10, "F10" },
	{ KEY_F11, "F11" },
	{ KEY_F12, "F12" },
	{ KEY_F13, "F13" },
	{ KEY_F14, "F14" },
	{ KEY_F15, "F15" },
	{ KEY_F16, "F16" },
	{ KEY_KP_ENTER, "Kp Enter" },
	{ KEY_KP_MULTIPLY, "Kp Multiply" },
	{ KEY_KP_DIVIDE, "Kp Divide" },
	{ KEY_KP_SUBSTRACT, "Kp Substract" },
	{ KEY_KP_PERIOD, "Kp Period" },
	{ KEY_KP_ADD, "Kp Add" },
	{ KEY_KP_0, "Kp 0" },
	{ KEY_KP_1, "Kp 1" },
	{ KEY_KP_2, "Kp 2" },
	{ KEY_KP_3, "Kp 3" },
	{ KEY_KP_4, "Kp 4" },
	{ KEY_KP_5, "Kp 5" },
	{ KEY_KP_6, "Kp 6" },
	{ KEY_KP_7, "Kp 7" },
	{ KEY_KP_8, "Kp 8" },
	{ KEY_KP_9, "Kp 9" },
	{ KEY_SUPER_L, "Super L" },
	{ KEY_SUPER_R, "Super R" },
	{ KEY_MENU, "Menu" },
	{ KEY_HYPER_L, "Hyper L" },
	{ KEY_HYPER_R, "Hyper R" },
	{ KEY_HELP, "Help" },
	{ KEY_DIRECTION_L, "Direction L" },
	{ KEY_DIRECTION_R, "Direction R" },
	{ KEY_BACK, "Back" },
	{ KEY_FORWARD, "Forward" },
	{ KEY_STOP, "Stop" },
	{ KEY_REFRESH, "Refresh" },
	{ KEY_VOLUMEDOWN, "VolumeDown" },
	{ KEY_VOLUMEMUTE, "VolumeMute" },
	{ KEY_VOLUMEUP, "VolumeUp" },
	{ KEY_BASSBOOST, "BassBoost" },
	{ KEY_BASSUP, "BassUp" },
	{ KEY_BASSDOWN, "BassDown" },
	{ KEY_TREBLEUP, "TrebleUp" },
	{ KEY_TREBLEDOWN, "TrebleDown" },
	{ KEY_MEDIAPLAY, "MediaPlay" },
	{ KEY_MEDIASTOP, "MediaStop" },
	{ KEY_MEDIAPREVIOUS, "MediaPrevious" },
	{ KEY_MEDIANEXT, "MediaNext" },
	{ KEY_MEDIARECORD, "MediaRecord" },
	{ KEY_HOMEPAGE, "HomePage" },
	{ KEY_FAVORITES, "Favorites" },
	{ KEY_SEARCH, "Search" },
	{ KEY_STANDBY, "StandBy" },
	{ KEY_LAUNCHMAIL, "LaunchMail" },
	{ KEY_LAUNCHMEDIA, "LaunchMedia" },
	{ KEY_LAUNCH0, "Launch0" },
	{ KEY_LAUNCH1, "Launch1" },
	{ KEY_LAUNCH2, "Launch2" },
	{ KEY_LAUNCH3, "Launch3" },
	{ KEY_LAUNCH4, "Launch4" },
	{ KEY_LAUNCH5, "Launch5" },
	{ KEY_LAUNCH6, "Launch6" },
	{ KEY_LAUNCH7, "Launch7" },
	{ KEY_LAUNCH8, "Launch8" },
	{ KEY_LAUNCH9, "Launch9" },
	{ KEY_LAUNCHA, "LaunchA" },
	{ KEY_LAUNCHB, "LaunchB" },
	{ KEY_LAUNCHC, "LaunchC" },
	{ KEY_LAUNCHD, "LaunchD" },
	{ KEY_LAUNCHE, "LaunchE" },
	{ KEY_LAUNCHF, "LaunchF" },
	{ KEY_UNKNOWN, "Unknown" },
	{ KEY_SPACE, "Space" },
	{ KEY_EXCLAM, "Exclam" },
	{ KEY_QUOTEDBL, "QuoteDbl" },
	{ KEY_NUMBERSIGN, "NumberSign" },
	{ KEY_DOLLAR, "Dollar" },
	{ KEY_PERCENT, "Percent" },
	{ KEY_AMPERSAND, "Ampersand" },
	{ KEY_APOSTROPHE, "Apostrophe" },
	{ KEY_PARENLEFT, "ParenLeft" },
	{ KEY_PARENRIGHT, "ParenRight" },
	{ KEY_ASTERISK, "Asterisk" },
	{ KEY_PLUS, "Plus" },
	{ KEY_COMMA, "Comma" },
	{ KEY_MINUS, "Minus" },
	{ KEY_PERIOD, "Period" },
	{ KEY_SLASH, "Slash" },
	{ KEY_0, "0" },
	{ KEY_1, "1" },
	{ KEY_2, "2" },
	{ KEY_3, "3" },
	{ KEY_4, "4" },
	{ KEY_5, "5" },
	{ KEY_6, "6" },
	{ KEY_7, "7" },
	{ KEY_8, "8" },
	{ KEY_9, "9" },
	{ KEY_COLON, "Colon" },
	{ KEY_SEMICOLON, "Semicolon" },
	{ KEY_LESS, "Less" },
	{ KEY_EQUAL, "Equal" },
	{ KEY_GREATER, "Greater" },
	{ KEY_QUESTION, "Question" },
	{ KEY_AT, "At" },
	{ KEY_A, "A" },
	{ KEY_B, "B" },
	{ KEY_C, "C" },
	{ KEY_D, "D" },
	{ KEY_E, "E" },
	{ KEY_F, "F" },
	{ KEY_G, "G" },
	{ KEY_H, "H" },
	{ KEY_I, "I" },
	{ KEY_J, "J" },
	{ KEY_K, "K" },
	{ KEY_L, "L" },
	{ KEY_M, "M" },
	{ KEY_N, "N" },
	{ KEY_O, "O" },
	{ KEY_P, "P" },
	{ KEY_Q, "Q" },
	{ KEY_R, "R" },
	{ KEY_S, "S" },
	{ KEY_T, "T" },
	{ KEY_U, "U" },
	{ KEY_V, "V" },
	{ KEY_W, "W" },
	{ KEY_X, "X" },
	{ KEY_Y, "Y" },
	{ KEY_Z, "Z" },
	{ KEY_BRACKETLEFT, "BracketLeft" },
	{ KEY_BACKSLASH, "BackSlash" },
	{ KEY_BRACKETRIGHT, "BracketRight" },
	{ KEY_ASCIICIRCUM, "AsciiCircum" },
	{ KEY_UNDERSCORE, "UnderScore" },
	{ KEY_QUOTELEFT, "QuoteLeft" },
	{ KEY_BRACELEFT, "BraceLeft" },
	{ KEY_BAR, "Bar" },
	{ KEY_BRACERIGHT, "BraceRight" },
	{ KEY_ASCIITILDE, "AsciiTilde" },
	{ KEY_NOBREAKSPACE, "NoBreakSpace" },
	{ KEY_EXCLAMDOWN, "ExclamDown" },
	{ KEY_CENT, "Cent" },
	{ KEY_STERLING, "Sterling" },
	{ KEY_CURRENCY, "Currency" },
	{ KEY_YEN, "Yen" },
	{ KEY_BROKENBAR, "BrokenBar" },
	{ KEY_SECTION, "Section" },
	{ KEY_DIAERESIS, "Diaeresis" },
	{ KEY_COPYRIGHT, "Copyright" },
	{ KEY_ORDFEMININE, "Ordfeminine" },
	{ KEY_GUILLEMOTLEFT, "GuillemotLeft" },
	{ KEY_NOTSIGN, "NotSign" },
	{ KEY_HYPHEN, "Hyphen" },
	{ KEY_REGISTERED, "Registered" },
	{ KEY_MACRON, "Macron" },
	{ KEY_DEGREE, "Degree" },
	{ KEY_PLUSMINUS, "PlusMinus" },
	{ KEY_TWOSUPERIOR, "TwoSuperior" },
	{ KEY_THREESUPERIOR, "ThreeSuperior" },
	{ KEY_ACUTE, "Acute" },
	{ KEY_MU, "Mu" },
	{ KEY_PARAGRAPH, "Paragraph" },
	{ KEY_PERIODCENTERED, "PeriodCentered" },
	{ KEY_CEDILLA, "Cedilla" },
	{ KEY_ONESUPERIOR, "OneSuperior" },
	{ KEY_MASCULINE, "Masculine" },
	{ KEY_GUILLEMOTRIGHT, "GuillemotRight" },
	{ KEY_ONEQUARTER, "OneQuarter" },
	{ KEY_ONEHALF, "OneHalf" },
	{ KEY_THREEQUARTERS, "ThreeQuarters" },
	{ KEY_QUESTIONDOWN, "QuestionDown" },
	{ KEY_AGRAVE, "Agrave" },
	{ KEY_AACUTE, "Aacute" },
	{ KEY_ACIRCUMFLEX, "AcircumFlex" },
	{ KEY_ATILDE, "Atilde" },
	{ KEY_ADIAERESIS, "Adiaeresis" },
	{ KEY_ARING, "Aring" },
	{ KEY_AE, "Ae" },
	{ KEY_CCEDILLA, "Ccedilla" },
	{ KEY_EGRAVE, "Egrave" },
	{ KEY_EACUTE, "Eacute" },
	{ KEY_ECIRCUMFLEX, "Ecircumflex" },
	{ KEY_EDIAERESIS, "Ediaeresis" },
	{ KEY_IGRAVE, "Igrave" },
	{ KEY_IACUTE, "Iacute" },
	{ KEY_ICIRCUMFLEX, "Icircumflex" },
	{ KEY_IDIAERESIS, "Idiaeresis" },
	{ KEY_ETH, "Eth" },
	{ KEY_NTILDE, "Ntilde" },
	{ KEY_OGRAVE, "Ograve" },
	{ KEY_OACUTE, "Oacute" },
	{ KEY_OCIRCUMFLEX, "Ocircumflex" },
	{ KEY_OTILDE, "Otilde" },
	{ KEY_ODIAERESIS, "Odiaeresis" },
	{ KEY_MULTIPLY, "Multiply" },
	{ KEY_OOBLIQUE, "Ooblique" },
	{ KEY_UGRAVE, "Ugrave" },
	{ KEY_UACUTE, "Uacute" },
	{ KEY_UCIRCUMFLEX, "Ucircumflex" },
	{ KEY_UDIAERESIS, "Udiaeresis" },
	{ KEY_YACUTE, "Yacute" },
	{ KEY_THORN, "Thorn" },
	{ KEY_SSHARP, "Ssharp" },
	{ KEY_DIVISION, "Division" },
	{ KEY_YDIAERESIS, "Ydiaeresis" },
	{ 0, nullptr }
};

// Builds the name in two parts: a prefix for each modifier bit set, then the name of the bare key.
// KEY_MASK_SHIFT | KEY_MASK_CTRL | KEY_A gives "Shift+Ctrl+A".
String keycode_get_string(uint32_t p_code) {
	String codestr;
	// The tests run in a fixed order, so a given combination has one spelling however its bits
	// were put together: Shift, Alt, Ctrl, Meta.
	if (p_code & KEY_MASK_SHIFT) {
		codestr += "Shift+";
	}
	if (p_code & KEY_MASK_ALT) {
		codestr += "Alt+";
	}
	if (p_code & KEY_MASK_CTRL) {
		codestr += "Ctrl+";
	}
	if (p_code & KEY_MASK_META) {
		codestr += "Meta+";
	}

	// The modifiers are already in the string; with their bits left in, the code would match no
	// row below.
	p_code &= KEY_CODE_MASK;

	// A linear search where the first matching row wins. The end row is never compared, because
	// its null text stops the loop first.
	for (const _KeyCodeText *kct = _keycodes; kct->text; kct++) {
		// The table stores int and the argument is unsigned; the cast keeps the comparison between
		// values of one signedness.
		if ((uint32_t)kct->code == p_code) {
			codestr += kct->text;
			return codestr;
		}
	}

	// A code without a row is taken as a character code and that character is appended, after the
	// prefixes already collected.
	codestr += String::chr(p_code);
	return codestr;
}

// The reverse lookup, for one bare key name with case ignored: "escape" and "Escape" both give
// KEY_ESCAPE. It does not split off modifier prefixes, so "Shift+F1" matches no row, and neither
// does a character that keycode_get_string() appended for lack of a row.
int find_keycode(const String &p_code) {
	for (const _KeyCodeText *kct = _keycodes; kct->text; kct++) {
		if (p_code.nocasecmp_to(kct->text) == 0) {
			return kct->code;
		}
	}
	// 0 means not found. No named row is meant to carry that code, as callers could not tell it
	// from a failure.
	return 0;
}

// Answers by exclusion: a code has a character unless it falls in one of two blocks of special
// keys or is the keypad Enter. The blocks are given by their first and last constants, both
// included, so the answer depends on the numeric order of the KEY_* values: a constant inserted
// between the ends of a block is excluded too. The code is compared as it comes, without masking,
// so pass it without modifier bits.
bool keycode_has_unicode(uint32_t p_unicode) {
	if (p_unicode >= KEY_ESCAPE && p_unicode <= KEY_DIRECTION_R) {
		return false;
	}
	if (p_unicode >= KEY_BACK && p_unicode <= KEY_LAUNCHF) {
		return false;
	}
	// Keypad Enter is tested by itself, in addition to the two blocks; the other keypad keys get
	// no such test.
	return p_unicode != KEY_KP_ENTER;
}

// One remapping row: a key reported as `from` becomes `to`. A zero `from` ends a table, so code 0
// can't be remapped.
struct _KeyCodeReplace {
	int from;
	int to;
};

// Letter swaps of the Latin layouts, each closed by { 0, 0 }.
static const _KeyCodeReplace _keycode_replace_qwertz[] = {
	{ KEY_Y, KEY_Z },
	{ KEY_Z, KEY_Y },
	{ 0, 0 }
};

// Three exchanges, W/Z, A/Q and semicolon/M. Each takes two rows because the conversion matches
// only on `from`; with one row of a pair gone, two keys would give the same code.
static const _KeyCodeReplace _keycode_replace_azerty[] = {
	{ KEY_W, KEY_Z },
	{ KEY_Z, KEY_W },
	{ KEY_A, KEY_Q },
	{ KEY_Q, KEY_A },
	{ KEY_SEMICOLON, KEY_M },
	{ KEY_M, KEY_SEMICOLON },
	{ 0, 0 }
};

// The same exchanges as the AZERTY table except A/Q, which stay where they are.
static const _KeyCodeReplace _keycode_replace_qzerty[] = {
	{ KEY_W, KEY_Z },
	{ KEY_Z, KEY_W },
	{ KEY_SEMICOLON, KEY_M },
	{ KEY_M, KEY_SEMICOLON },
	{ 0, 0 }
};

// Mostly chains rather than swaps: 'Q' becomes '\'', '\'' becomes '_', '_' becomes '{' and '{'
// becomes '/'. This works because a converted code is not looked up again. The rows use character
// literals, so they rely on key codes of printable keys being equal to their upper-case ASCII
// characters. 'A' and 'M' map to themselves, which gives the same result as having no row.
static const _KeyCodeReplace _keycode_replace_dvorak[] = {
	{ '_', '{' },
	{ '=', '}' },
	{ 'Q', '\'' },
	{ 'W', ',' },
	{ 'E', '.' },
	{ 'R', 'P' },
	{ 'T', 'Y' },
	{ 'Y', 'F' },
	{ 'U', 'G' },
	{ 'I', 'C' },
	{ 'O', 'R' },
	{ 'P', 'L' },
	{ '{', '/' },
	{ '}', '=' },
	{ 'A', 'A' },
	{ 'S', 'O' },
	{ 'D', 'E' },
	{ 'F', 'U' },
	{ 'G', 'I' },
	{ 'H', 'D' },
	{ 'J', 'H' },
	{ 'K', 'T' },
	{ 'L', 'N' },
	{ ';', 'S' },
	{ '\'', '_' },
	{ 'Z', ';' },
	{ 'X', 'Q' },
	{ 'C', 'J' },
	{ 'V', 'K' },
	{ 'B', 'X' },
	{ 'N', 'B' },
	{ 'M', 'M' },
	{ ',', 'W' },
	{ '.', 'V' },
	{ '/', 'Z' },
	{ 0, 0 }
};

// With only the end row, the walk stops at once and codes come back unchanged.
static const _KeyCodeReplace _keycode_replace_neo[] = {
	{ 0, 0 }
};

// Chooses the table for the current layout, then replaces the code at most once. On QWERTZ, KEY_Y
// matches the first row and returns KEY_Z, while KEY_A matches none and returns as KEY_A. The
// whole value is compared, so a code with modifier bits set would pass through unconverted. The OS
// singleton must exist before this is called.
int latin_keyboard_keycode_convert(int p_keycode) {
	const _KeyCodeReplace *kct = nullptr;
	switch (OS::get_singleton()->get_latin_keyboard_variant()) {
		case OS::LATIN_KEYBOARD_QWERTZ:
			kct = _keycode_replace_qwertz;
			break;
		case OS::LATIN_KEYBOARD_AZERTY:
			kct = _keycode_replace_azerty;
			break;
		case OS::LATIN_KEYBOARD_QZERTY:
			kct = _keycode_replace_qzerty;
			break;
		case OS::LATIN_KEYBOARD_DVORAK:
			kct = _keycode_replace_dvorak;
			break;
		case OS::LATIN_KEYBOARD_NEO:
			kct = _keycode_replace_neo;
			break;
		// Layouts without a table leave here, so `kct` is non-null whenever the loop below is
		// reached.
		default:
			return p_keycode;
	}

	// Returning at the first match is what keeps a swap from undoing itself: going on from KEY_Z
	// in the QWERTZ table would lead back to KEY_Y.
	for (; kct->from; kct++) {
		if (kct->from == p_keycode) {
			return kct->to;
		}
	}
	return p_keycode;
}
