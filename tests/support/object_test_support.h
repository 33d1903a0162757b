#pragma once

// Set-up shared by the object-model tests: the class database, the message
// queue, the handle counter and the core names, made once per process the way
// start-up makes them; plus a way to switch verbose output for the leak report.

#include "core/message_queue.h"
#include "core/object.h"
#include "tests/support/core_test_support.h"

#include <gtest/gtest.h>

// Idempotent; every object-model fixture calls it first.
void object_test_setup();

// Verbose console output ("-v") of the test OS object.
void object_test_set_verbose(bool p_verbose);

class ObjectTest : public ::testing::Test {
protected:
	void SetUp() override { object_test_setup(); }
	// Runs what tests left in the message queue, so that no record leaks
	// into the next test.
	void TearDown() override { MessageQueue::get_singleton()->flush(); }
};
