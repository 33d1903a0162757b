// The global constant table.

#include "core/global_constants.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

// Pins the constant table by row number: the row count is asserted first, then a sample of rows
// must each give an exact name and value.
TEST(GlobalConstantsTest, Rows) {
	ASSERT_EQ(GlobalConstants::get_global_constant_count(), 431);
	struct Case {
		// Rows count from 0, so the last one sampled, 430, ends a table of 431. Rows 396 and 397
		// hold the same name and value, so a name alone does not identify a row.
		int row;
		const char *name;
		int value;
	} cases[] = {
		{ 0, "MARGIN_LEFT", 0 },
		{ 12, "SPKEY", 16777216 },
		{ 13, "KEY_ESCAPE", 16777217 },
		{ 55, "KEY_F16", 16777216 + 43 },
		{ 56, "KEY_KP_ENTER", 16777216 + 128 },
		{ 80, "KEY_BACK", 16777216 + 64 },
		{ 120, "KEY_UNKNOWN", 33554431 },
		{ 153, "KEY_AT", 64 },
		{ 154, "KEY_A", 65 },
		{ 254, "KEY_DIVISION", 247 },
		{ 256, "KEY_CODE_MASK", 33554431 },
		{ 257, "KEY_MODIFIER_MASK", -16777216 },
		{ 262, "KEY_MASK_CMD", 268435456 },
		{ 289, "JOY_BUTTON_MAX", 16 },
		{ 337, "OK", 0 },
		{ 349, "ERR_FILE_CANT_OPEN", 12 },
		{ 362, "ERR_CANT_AQUIRE_RESOURCE", 28 },
		{ 377, "ERR_WTF", 49 },
		{ 384, "PROPERTY_HINT_KEY_ACCEL", 7 },
		{ 396, "PROPERTY_USAGE_STORAGE", 1 },
		{ 397, "PROPERTY_USAGE_STORAGE", 1 },
		{ 400, "PROPERTY_USAGE_DEFAULT", 7 },
		{ 430, "TYPE_MAX", 29 },
	};
	for (const Case &c : cases) {
		EXPECT_STREQ(GlobalConstants::get_global_constant_name(c.row), c.name) << c.row;
		EXPECT_EQ(GlobalConstants::get_global_constant_value(c.row), c.value) << c.row;
	}
}
