/*
 * Drives the IP resolver through a subclass whose platform lookup reads a map, so the answers
 * don't depend on a network. The fixture creates one such resolver per test, which becomes the
 * singleton, and deletes it afterwards. Tests enter through the direct call, the queue calls or
 * the script call interface, and the per-name counters tell a cached answer from a fresh lookup.
 * Queue slots taken by a test are erased before it ends.
 */
#include "core/io/ip.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <thread>

#include "core/object_type_db.h"
#include "core/os/mutex.h"
#include "tests/support/object_test_support.h"
#include "tests/support/string_test_util.h"

namespace {

// Answers from a table and counts how often each name reached it.
class TableIP : public IP {
public:
	std::map<std::string, IP_Address> table;
	std::map<std::string, int> asked;
	// Set by the lookup: whether another thread could take the process-wide
	// lock while the lookup ran.
	bool global_lock_free_during_lookup = false;

	IP_Address _resolve_hostname(const String &p_hostname) override {
		std::string name = u8(p_hostname);
		asked[name]++;
		// The attempt needs a thread of its own: if the mutex is recursive, a try from the thread
		// already holding it would succeed and prove nothing.
		std::thread probe([this]() {
			if (_global_mutex->try_lock() == OK) {
				global_lock_free_during_lookup = true;
				_global_mutex->unlock();
			}
		});
		// Joining here makes the flag final before the lookup returns, so tests read it without a
		// race.
		probe.join();
		// A name absent from the table yields the default address, whose host is 0; the resolver
		// takes that as failure.
		auto it = table.find(name);
		return it == table.end() ? IP_Address() : it->second;
	}
	void get_local_addresses(List<IP_Address> *r_addresses) const override {
		r_addresses->push_back(IP_Address(127, 0, 0, 1));
		r_addresses->push_back(IP_Address(10, 1, 2, 3));
	}
};

class IPResolver : public ObjectTest {
protected:
	TableIP *ip = nullptr;
	void SetUp() override {
		ObjectTest::SetUp();
		ObjectTypeDB::register_virtual_type<IP>();
		ASSERT_EQ(IP::get_singleton(), nullptr);
		ip = memnew(TableIP);
		ip->table["host.example"] = IP_Address(1, 2, 3, 4);
		ip->table["HOST.example"] = IP_Address(5, 6, 7, 8);
	}
	void TearDown() override {
		// Deleting the resolver must clear the singleton, or the null check in the next SetUp
		// would fail.
		memdelete(ip);
		EXPECT_EQ(IP::get_singleton(), nullptr);
		ObjectTest::TearDown();
	}
};

TEST_F(IPResolver, ImmediateLookupsAreCachedIncludingFailures) {
	EXPECT_EQ(IP::get_singleton(), ip);
	EXPECT_EQ(u8(ip->resolve_hostname("host.example")), "1.2.3.4");
	EXPECT_EQ(u8(ip->resolve_hostname("host.example")), "1.2.3.4");
	EXPECT_EQ(ip->asked["host.example"], 1);
	// Names differing in case are separate entries.
	EXPECT_EQ(u8(ip->resolve_hostname("HOST.example")), "5.6.7.8");
	EXPECT_EQ(ip->asked["HOST.example"], 1);

	EXPECT_EQ(ip->resolve_hostname("nowhere").host, 0u);
	EXPECT_EQ(ip->resolve_hostname("nowhere").host, 0u);
	EXPECT_EQ(ip->asked["nowhere"], 1);
}

// The platform lookup may block for seconds: it must not hold the
// process-wide lock that every other subsystem shares.
TEST_F(IPResolver, LookupRunsWithoutTheGlobalLock) {
	ip->resolve_hostname("host.example");
	EXPECT_TRUE(ip->global_lock_free_during_lookup);
	// The lookup only ever sets this flag to true, so it is cleared before the queued path is
	// tried. That path uses the other name because host.example is cached by now and would not
	// reach the lookup.
	ip->global_lock_free_during_lookup = false;
	IP::ResolverID id = ip->resolve_hostname_queue_item("HOST.example");
	EXPECT_TRUE(ip->global_lock_free_during_lookup);
	ip->erase_resolve_item(id);
}

TEST_F(IPResolver, QueuedLookupsFinishBeforeReturning) {
	ErrorCapture errors;
	IP::ResolverID a = ip->resolve_hostname_queue_item("host.example");
	EXPECT_EQ(a, 0);
	EXPECT_EQ(ip->get_resolve_item_status(a), IP::RESOLVER_STATUS_DONE);
	EXPECT_EQ(u8(ip->get_resolve_item_address(a)), "1.2.3.4");

	// A failed name: ERROR the first time, then DONE with 0.0.0.0 from the
	// cache, without asking the platform again.
	IP::ResolverID b = ip->resolve_hostname_queue_item("nowhere");
	EXPECT_EQ(ip->get_resolve_item_status(b), IP::RESOLVER_STATUS_ERROR);
	IP::ResolverID c = ip->resolve_hostname_queue_item("nowhere");
	EXPECT_EQ(ip->get_resolve_item_status(c), IP::RESOLVER_STATUS_DONE);
	EXPECT_EQ(u8(ip->get_resolve_item_address(c)), "0.0.0.0");
	EXPECT_EQ(ip->asked["nowhere"], 1);
	EXPECT_EQ(errors.count(), 0u);

	// Asking the address of an unfinished (failed) slot explains why.
	EXPECT_EQ(ip->get_resolve_item_address(b).host, 0u);
	ASSERT_EQ(errors.count(), 1u);
	EXPECT_EQ(errors.get()[0].error, "Condition ' resolver->queue[p_id].status!=IP::RESOLVER_STATUS_DONE ' is true. returned: IP_Address()");
	EXPECT_EQ(errors.get()[0].detail, "Resolve of 'nowhere'' didn't complete yet.");

	for (IP::ResolverID id : { a, b, c })
		ip->erase_resolve_item(id);
}

TEST_F(IPResolver, SlotsRunOutAndAreReusedLowestFirst) {
	ErrorCapture errors;
	// Repeated requests for one name still take a slot each: ids 0 to 31 fill the queue and the
	// 33rd request is refused.
	for (int i = 0; i < IP::RESOLVER_MAX_QUERIES; i++)
		ASSERT_EQ(ip->resolve_hostname_queue_item("host.example"), i);
	EXPECT_EQ(ip->resolve_hostname_queue_item("host.example"), IP::RESOLVER_INVALID_ID);
	ASSERT_EQ(errors.count(), 1u);
	EXPECT_EQ(errors.get()[0].error, "Out of resolver queries");
	EXPECT_EQ(errors.get()[0].type, HANDLER_TYPE_WARNING);

	// Slot 17 is freed before 5, so getting 5 back shows that the lowest index wins, not the one
	// freed first.
	ip->erase_resolve_item(17);
	ip->erase_resolve_item(5);
	EXPECT_EQ(ip->resolve_hostname_queue_item("host.example"), 5);
	for (int i = 0; i < IP::RESOLVER_MAX_QUERIES; i++)
		ip->erase_resolve_item(i);
}

TEST_F(IPResolver, BadIdsReport) {
	struct Case {
		int id;
		const char *report;
	};
	// -1 and 32 lie just outside the range 0 to 31; 3 is a valid index whose slot was never taken,
	// so a different check reports it.
	const Case cases[] = {
		{ -1, "Index p_id out of size (IP::RESOLVER_MAX_QUERIES)." },
		{ 32, "Index p_id out of size (IP::RESOLVER_MAX_QUERIES)." },
		{ 3, "Condition ' resolver->queue[p_id].status==IP::RESOLVER_STATUS_NONE ' is true. returned: IP::RESOLVER_STATUS_NONE" },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.id);
		ErrorCapture errors;
		EXPECT_EQ(ip->get_resolve_item_status(c.id), IP::RESOLVER_STATUS_NONE);
		ASSERT_EQ(errors.count(), 1u);
		EXPECT_EQ(errors.get()[0].error, c.report);
	}
	// Both ids below are out of range and add one report each, hence two.
	ErrorCapture errors;
	ip->erase_resolve_item(40);
	EXPECT_EQ(ip->get_resolve_item_address(-3).host, 0u);
	EXPECT_EQ(errors.count(), 2u);
}

TEST_F(IPResolver, ScriptMethodsTravelAsText) {
	Variant addr = ip->call("resolve_hostname", "host.example");
	EXPECT_EQ(addr.get_type(), Variant::STRING);
	EXPECT_EQ(u8(addr), "1.2.3.4");
	Array locals = ip->call("get_local_addresses");
	ASSERT_EQ(locals.size(), 2);
	EXPECT_EQ(u8(locals[0]), "127.0.0.1");
	EXPECT_EQ(u8(locals[1]), "10.1.2.3");
	EXPECT_EQ(ObjectTypeDB::get_integer_constant("IP", "RESOLVER_INVALID_ID"), -1);
	EXPECT_EQ(ObjectTypeDB::get_integer_constant("IP", "RESOLVER_MAX_QUERIES"), 32);
	EXPECT_FALSE(ObjectTypeDB::can_instance("IP"));
}

TEST_F(IPResolver, CreateRefusesASecondResolver) {
	ErrorCapture errors;
	EXPECT_EQ(IP::create(), nullptr); // one exists already
	ASSERT_EQ(errors.count(), 1u);
	// GCC and Clang define NULL as __null, and the report carries the expanded text, so this
	// string depends on the compiler.
	EXPECT_EQ(errors.get()[0].error, "Condition ' singleton ' is true. returned: __null");
}

} // namespace
