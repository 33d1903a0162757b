// The entry point of every test executable: gtest's own main, except that a
// run in which every selected test was skipped (no X server on the machine,
// say) exits with 77. ctest runs one suite per process and maps 77 to
// "skipped", so such a suite is not reported as passed.
#include <gtest/gtest.h>

// Known to ctest through SKIP_RETURN_CODE (tests/CMakeLists.txt).
static constexpr int ALL_SKIPPED_EXIT_CODE = 77;

int main(int argc, char **argv) {
	testing::InitGoogleTest(&argc, argv);
	const int result = RUN_ALL_TESTS();
	const testing::UnitTest &unit = *testing::UnitTest::GetInstance();
	if (result == 0 && unit.successful_test_count() == 0 && unit.skipped_test_count() > 0) {
		return ALL_SKIPPED_EXIT_CODE;
	}
	return result;
}
