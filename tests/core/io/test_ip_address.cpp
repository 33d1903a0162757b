/*
 * Checks IP_Address conversion to and from text, with oversized numbers and wrong part counts.
 */
#include "core/io/ip_address.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/core_test_support.h"
#include "tests/support/string_test_util.h"

namespace {

TEST(IPAddress, TextForms) {
	EXPECT_EQ(u8(IP_Address("10.0.0.1")), "10.0.0.1");
	EXPECT_EQ(IP_Address("10.0.0.1").field[0], 10);
	// Each part keeps its low 8 bits: 300 - 256 = 44.
	EXPECT_EQ(u8(IP_Address("1.2.3.300")), "1.2.3.44");
	EXPECT_EQ(u8(IP_Address()), "0.0.0.0");
	EXPECT_EQ(u8(IP_Address(255, 255, 255, 255)), "255.255.255.255");
	// One part too few or too many gives address zero and a single report.
	for (const char *bad : { "1.2.3", "1.2.3.4.5" }) {
		SCOPED_TRACE(bad);
		ErrorCapture errors;
		IP_Address a(bad);
		EXPECT_EQ(a.host, 0u);
		ASSERT_EQ(errors.count(), 1u);
		EXPECT_EQ(errors.get()[0].error, "Method/Function Failed.");
		EXPECT_EQ(errors.get()[0].detail, std::string("Invalid IP Address String: ") + bad);
	}
}

} // namespace
