// The positional sound servers keep their first instance as the singleton:
// a second one reports the clash and stays usable.

#include <gtest/gtest.h>

#include "servers/spatial_sound/spatial_sound_server_sw.h"
#include "servers/spatial_sound_2d/spatial_sound_2d_server_sw.h"
#include "tests/support/object_test_support.h"

namespace {

template <class T>
class SpatialSoundServerTest : public ObjectTest {};

typedef ::testing::Types<SpatialSoundServerSW, SpatialSound2DServerSW> SpatialServers;
TYPED_TEST_SUITE(SpatialSoundServerTest, SpatialServers);

TYPED_TEST(SpatialSoundServerTest, FirstServerStaysTheSingleton) {
	TypeParam *first = memnew(TypeParam);
	EXPECT_EQ(TypeParam::get_singleton(), first);
	TypeParam *second = nullptr;
	{
		ErrorCapture errors;
		second = memnew(TypeParam);
		ASSERT_EQ(errors.count(), 1u);
		EXPECT_EQ(errors.texts()[0], "Condition ' singleton!=__null ' is true.");
	}
	EXPECT_EQ(TypeParam::get_singleton(), first);
	memdelete(second);
	EXPECT_EQ(TypeParam::get_singleton(), first);
	memdelete(first);
	// No dangling pointer to the destroyed server.
	EXPECT_EQ(TypeParam::get_singleton(), nullptr);
	EXPECT_EQ(int(TypeParam::SOURCE_NEXT_VOICE), -2);
}

} // namespace
