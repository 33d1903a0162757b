// Server handles and their owners.

#include "core/rid.h"
#include "tests/support/core_test_support.h"

#include <gtest/gtest.h>

namespace {

struct Thing {
	int v = 0;
};

// Start-up runs init_rid once; tests that run first do it themselves.
void ensure_rid_counter() {
	static bool done = false;
	if (!done) {
		RID_OwnerBase::init_rid();
		done = true;
	}
}

} // namespace

TEST(RIDTest, Numbering) {
	ensure_rid_counter();
	uint32_t a = RID_OwnerBase::new_ID();
	uint32_t b = RID_OwnerBase::new_ID();
	EXPECT_NE(a, 0u);
	EXPECT_EQ(b, a + 1);
	RID empty;
	EXPECT_FALSE(empty.is_valid());
	EXPECT_EQ(empty.get_id(), 0u);
	EXPECT_TRUE(empty == RID());
}

TEST(RIDTest, OwnerMapsHandlesToRecords) {
	ensure_rid_counter();
	RID_Owner<Thing> owner, other;
	Thing t1, t2;
	RID r1 = owner.make_rid(&t1);
	RID r2 = owner.make_rid(&t2);
	EXPECT_TRUE(r1.is_valid());
	EXPECT_LT(r1, r2);
	EXPECT_EQ(owner.get(r1), &t1);
	EXPECT_TRUE(owner.owns(r2));
	EXPECT_FALSE(other.owns(r2)); // issued by another owner
	EXPECT_FALSE(owner.owns(RID()));

	List<RID> owned;
	owner.get_owned_list(&owned);
	EXPECT_EQ(owned.size(), 2);

	ErrorCapture ec;
	EXPECT_EQ(other.get(r1), nullptr);
	ASSERT_EQ(ec.count(), 1u);
	EXPECT_EQ(ec.texts()[0], "Condition ' !elem ' is true. returned: __null");
	owner.free(r1);
	EXPECT_FALSE(owner.owns(r1));
	EXPECT_EQ(owner.get(r1), nullptr);

	// Freeing a handle the owner does not hold (freed already, another
	// owner's, empty) is reported and changes nothing.
	ec.clear();
	owner.free(r1);
	other.free(r2);
	owner.free(RID());
	EXPECT_EQ(ec.texts(), std::vector<std::string>(3, "Condition ' !owns(p_rid) ' is true."));
	EXPECT_TRUE(owner.owns(r2));
}
