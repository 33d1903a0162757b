#include "core/vector.h"

#include <gtest/gtest.h>

#include "core/dvector.h"
#include "tests/support/core_test_support.h"

namespace {

// Elements constructed in place must not go through the engine's
// operator new(size_t, const char *): for char elements the element address
// is itself a const char *, which would pick that overload and allocate.
TEST(VectorChar, AppendedBytesLandInTheBlock) {
	Vector<char> v;
	const char text[] = "abcdefghijklmnopqrstuvwxyz";
	for (const char *c = text; *c; c++) {
		v.push_back(*c);
	}
	ASSERT_EQ(v.size(), 26);
	EXPECT_EQ(std::string(v.ptr(), 26), text);

	Vector<char> w = v;
	w.resize(40);
	w.set(0, 'X');
	EXPECT_EQ(v[0], 'a');
	EXPECT_EQ(w[25], 'z');
}

} // namespace
