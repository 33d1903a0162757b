/*
 * Checks host name lookup and the listing of local addresses through the IP object that the
 * installed factory creates. The fixture makes and deletes that object around each test, and needs
 * no other IP singleton to exist beforehand.
 */
#include "drivers/unix/ip_unix.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/object_test_support.h"
#include "tests/support/string_test_util.h"

namespace {

class IPUnix : public ObjectTest {
protected:
	IP *ip = nullptr;
	void SetUp() override {
		ObjectTest::SetUp();
		ASSERT_EQ(IP::get_singleton(), nullptr);
		ip = IP::create(); // the factory core start-up installed
		ASSERT_NE(ip, nullptr);
	}
	void TearDown() override {
		memdelete(ip);
		ObjectTest::TearDown();
	}
};

TEST_F(IPUnix, ResolvesLocalhostNowAndQueued) {
	EXPECT_EQ(u8(ip->get_type()), "IP_Unix");
	EXPECT_EQ(u8(ip->resolve_hostname("localhost")), "127.0.0.1");
	IP::ResolverID id = ip->resolve_hostname_queue_item("localhost");
	ASSERT_NE(id, IP::RESOLVER_INVALID_ID);
	// The status is read without polling, so the queued lookup has to be finished when the queue
	// call returns.
	EXPECT_EQ(ip->get_resolve_item_status(id), IP::RESOLVER_STATUS_DONE);
	EXPECT_EQ(u8(ip->get_resolve_item_address(id)), "127.0.0.1");
	ip->erase_resolve_item(id);
}

TEST_F(IPUnix, LocalAddressesIncludeLoopback) {
	List<IP_Address> addresses;
	ip->get_local_addresses(&addresses);
	bool loopback = false;
	for (List<IP_Address>::Element *E = addresses.front(); E; E = E->next()) {
		if (u8(E->get()) == "127.0.0.1")
			loopback = true;
	}
	EXPECT_TRUE(loopback);
}

} // namespace
