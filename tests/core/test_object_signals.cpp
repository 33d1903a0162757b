// Signals and connections.

#include "core/message_queue.h"
#include "core/object.h"
#include "core/object_type_db.h"
#include "core/script_language.h"
#include "tests/support/object_test_support.h"
#include "tests/support/string_test_util.h"
#include "tests/support/test_script_language.h"

#include <string>
#include <vector>

namespace {

// Records every call of "on" with its arguments as text, in order, across
// all receivers.
std::vector<std::string> g_calls;

class SigReceiver : public Object {
	OV_CLASS(SigReceiver, Object);

public:
	std::string tag;
	Object *to_free = nullptr; // freed by "free_other"
	Object *to_disconnect_from = nullptr;
	Object *to_connect = nullptr;

	Variant on(const Variant **p_args, int p_argcount, Variant::CallError &r_error) {
		std::string line = tag + "(";
		for (int i = 0; i < p_argcount; i++) {
			if (i)
				line += ",";
			line += u8(*p_args[i]);
		}
		g_calls.push_back(line + ")");
		r_error.error = Variant::CallError::CALL_OK;
		return Variant();
	}
	void free_other() {
		g_calls.push_back(tag + " frees");
		memdelete(to_free);
	}
	void disconnect_other() {
		g_calls.push_back(tag + " disconnects");
		to_disconnect_from->disconnect("fired", to_connect, "on");
	}
	void connect_other() {
		g_calls.push_back(tag + " connects");
		to_disconnect_from->connect("fired", to_connect, "on");
	}

protected:
	static void _bind_methods() {
		ObjectTypeDB::bind_native_method(METHOD_FLAGS_DEFAULT, "on", &SigReceiver::on);
		ObjectTypeDB::bind_method(_MD("free_other"), &SigReceiver::free_other);
		ObjectTypeDB::bind_method(_MD("disconnect_other"), &SigReceiver::disconnect_other);
		ObjectTypeDB::bind_method(_MD("connect_other"), &SigReceiver::connect_other);
	}
};

class SigSource : public Object {
	OV_CLASS(SigSource, Object);

public:
	SigReceiver *frees_me = nullptr;
	void free_self() {
		g_calls.push_back("source freed");
		memdelete(this);
	}

protected:
	static void _bind_methods() {
		ObjectTypeDB::add_signal("SigSource", MethodInfo("fired"));
		ObjectTypeDB::bind_method(_MD("free_self"), &SigSource::free_self);
	}
};

// Targets whose methods come from the class database, from a class that
// replaces the dynamic call, or from a script.
class SigBase : public Object {
	OV_CLASS(SigBase, Object);

public:
	void hit() { g_calls.push_back("base hit"); }

protected:
	static void _bind_methods() { ObjectTypeDB::bind_method(_MD("hit"), &SigBase::hit); }
};

class SigDerived : public SigBase {
	OV_CLASS(SigDerived, SigBase);

public:
	// Bound as "hit" by a test, after objects of the class exist.
	void derived_hit() { g_calls.push_back("derived hit"); }
};

class SigOwnCall : public SigBase {
	OV_CLASS(SigOwnCall, SigBase);

public:
	using Object::call;
	Variant call(const StringName &p_method, const Variant **p_args, int p_argcount, Variant::CallError &r_error) override {
		g_calls.push_back("own call");
		return Object::call(p_method, p_args, p_argcount, r_error);
	}
};

class SignalTest : public ObjectTest {
protected:
	SigSource *src = nullptr;
	void SetUp() override {
		ObjectTest::SetUp();
		g_calls.clear();
		src = memnew(SigSource);
	}
	void TearDown() override {
		if (src)
			memdelete(src);
		ObjectTest::TearDown();
	}
	SigReceiver *receiver(const char *p_tag) {
		SigReceiver *r = memnew(SigReceiver);
		r->tag = p_tag;
		return r;
	}
};

} // namespace

TEST_F(SignalTest, BoundArgumentsFillTheFirstNilPositions) {
	struct Case {
		std::vector<Variant> binds;
		std::vector<Variant> emitted; // up to five
		const char *expected;
	} cases[] = {
		{ { 10 }, { 1 }, "r(1,10)" },
		{ { 10 }, {}, "r(10)" },
		{ { 10 }, { Variant(), 2 }, "r(10,2)" },
		{ { 7, 8 }, { 1, 2, 3, 4 }, "r(1,2,3,4,7)" }, // the rest is dropped
		{ { 7 }, { 1, 2, 3, 4, 5 }, "r(1,2,3,4,5)" },
	};
	for (const Case &c : cases) {
		g_calls.clear();
		SigReceiver *r = receiver("r");
		Vector<Variant> binds;
		for (const Variant &v : c.binds)
			binds.push_back(v);
		ASSERT_EQ(src->connect("fired", r, "on", binds), OK);
		Variant e[5];
		for (size_t i = 0; i < c.emitted.size(); i++)
			e[i] = c.emitted[i];
		src->emit_signal("fired", e[0], e[1], e[2], e[3], e[4]);
		EXPECT_EQ(g_calls, (std::vector<std::string>{ c.expected }));
		memdelete(r);
	}
}

TEST_F(SignalTest, ConnectRules) {
	SigReceiver *r = receiver("r");
	ErrorCapture ec;
	EXPECT_EQ(src->connect("fired", r, "on"), OK);
	EXPECT_EQ(src->connect("fired", r, "on", varray(1), Object::CONNECT_DEFERRED), ERR_INVALID_PARAMETER);
	EXPECT_EQ(ec.get().back().error, "Condition ' s->slot_map.has(target) ' is true. returned: ERR_INVALID_PARAMETER");
	EXPECT_EQ(ec.get().back().detail, "Signal 'fired'' already connected to given method 'on' in that object.");
	EXPECT_EQ(src->connect("fired", r, "free_other"), OK); // another method of the same target

	EXPECT_EQ(src->connect("nope", r, "on"), ERR_INVALID_PARAMETER);
	EXPECT_EQ(ec.get().back().error, "Condition ' !signal_is_valid ' is true. returned: ERR_INVALID_PARAMETER");
	EXPECT_EQ(ec.get().back().detail, "Attempt to connect nonexistent signal 'nope' to method 'on'");
	EXPECT_EQ(src->connect("fired", nullptr, "on"), ERR_INVALID_PARAMETER);
	EXPECT_EQ(ec.get().back().error, "Parameter ' p_to_object ' is null.");

	src->disconnect("fired", r, "free_other");
	EXPECT_TRUE(src->is_connected("fired", r, "on"));
	src->disconnect("fired", r, "on");
	// The last connection of a class signal takes its record along.
	ec.clear();
	EXPECT_FALSE(src->is_connected("fired", r, "on"));
	EXPECT_EQ(ec.count(), 0u);
	List<Object::Connection> all;
	src->get_all_signal_connections(&all);
	EXPECT_EQ(all.size(), 0);

	src->disconnect("fired", r, "on");
	EXPECT_EQ(ec.get().back().error, "Condition ' !s ' is true.");
	EXPECT_EQ(ec.get().back().detail, "Nonexistent signal: fired");
	EXPECT_FALSE(src->is_connected("undeclared", r, "on"));
	EXPECT_EQ(ec.get().back().error, "Condition ' !s ' is true. returned: false");

	src->add_user_signal(MethodInfo("custom"));
	src->disconnect("custom", r, "on");
	EXPECT_EQ(ec.get().back().error, "Method/Function Failed.");
	EXPECT_EQ(ec.get().back().detail, "Disconnecting nonexistent signal 'custom', slot: " + std::to_string(r->get_instance_ID()) + ":on");
	memdelete(r);
}

TEST_F(SignalTest, CalledInTargetIdOrder) {
	SigReceiver *a = receiver("a");
	SigReceiver *b = receiver("b");
	SigReceiver *c = receiver("c");
	src->connect("fired", c, "on");
	src->connect("fired", a, "on");
	src->connect("fired", b, "on");
	src->emit_signal("fired");
	EXPECT_EQ(g_calls, (std::vector<std::string>{ "a()", "b()", "c()" }));
	memdelete(a);
	memdelete(b);
	memdelete(c);
}

// Disconnections in every order keep the remaining targets called in id
// order, connected and listed, and a target can come back to its old place.
TEST_F(SignalTest, DisconnectingInAnyOrderKeepsTheRestInOrder) {
	constexpr int n = 24;
	struct Step {
		int index;
		bool connect;
	};
	auto removals = [](std::vector<int> p_order) {
		std::vector<Step> steps;
		for (int i : p_order)
			steps.push_back({ i, false });
		return steps;
	};
	std::vector<int> front_first, back_first, every_other, from_middle;
	for (int i = 0; i < n; i++) {
		front_first.push_back(i);
		back_first.push_back(n - 1 - i);
		every_other.push_back((i * 2) % n + (i * 2 >= n ? 1 : 0));
		from_middle.push_back(n / 2 + ((i & 1) ? -(i + 1) / 2 : i / 2));
	}
	std::vector<Step> come_back = removals({ 0, 1, 2, 5, 9 });
	come_back.push_back({ 1, true });
	come_back.push_back({ 9, true });
	for (int i : { 3, 4, 6, 7, 8, 10, 11, 12, 13, 14, 15, 16 })
		come_back.push_back({ i, false });
	come_back.push_back({ 0, true });
	const struct {
		const char *name;
		std::vector<Step> steps;
	} cases[] = {
		{ "front first", removals(front_first) },
		{ "back first", removals(back_first) },
		{ "every other", removals(every_other) },
		{ "from the middle out", removals(from_middle) },
		{ "gaps filled again", come_back },
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.name);
		std::vector<SigReceiver *> r;
		for (int i = 0; i < n; i++) {
			r.push_back(receiver(""));
			r.back()->tag = "r" + std::to_string(i);
			src->connect("fired", r.back(), "on");
		}
		std::vector<bool> connected(n, true);
		for (const Step &step : c.steps) {
			if (step.connect)
				EXPECT_EQ(src->connect("fired", r[step.index], "on"), OK);
			else
				src->disconnect("fired", r[step.index], "on");
			connected[step.index] = step.connect;

			std::vector<std::string> expected;
			for (int i = 0; i < n; i++) {
				if (connected[i])
					expected.push_back(r[i]->tag + "()");
				EXPECT_EQ(src->is_connected("fired", r[i], "on"), connected[i]) << r[i]->tag;
			}
			g_calls.clear();
			src->emit_signal("fired");
			EXPECT_EQ(g_calls, expected);
			List<Object::Connection> listed;
			src->get_signal_connection_list("fired", &listed);
			ASSERT_EQ(listed.size(), (int)expected.size());
			int at = 0;
			for (List<Object::Connection>::Element *E = listed.front(); E; E = E->next())
				EXPECT_EQ(static_cast<SigReceiver *>(E->get().target)->tag + "()", expected[at++]);
		}
		// Freeing the rest takes their connections with them.
		for (SigReceiver *receiver : r)
			memdelete(receiver);
		g_calls.clear();
		src->emit_signal("fired");
		EXPECT_TRUE(g_calls.empty());
		List<Object::Connection> listed;
		src->get_signal_connection_list("fired", &listed);
		EXPECT_EQ(listed.size(), 0);
	}
}

TEST_F(SignalTest, OneShotAndDeferred) {
	SigReceiver *r = receiver("r");
	src->connect("fired", r, "on", Vector<Variant>(), Object::CONNECT_ONESHOT);
	src->emit_signal("fired", 1);
	src->emit_signal("fired", 2);
	EXPECT_EQ(g_calls, (std::vector<std::string>{ "r(1)" }));
	EXPECT_FALSE(src->is_connected("fired", r, "on"));

	g_calls.clear();
	src->connect("fired", r, "on", varray(9), Object::CONNECT_DEFERRED | Object::CONNECT_ONESHOT);
	src->emit_signal("fired", 3);
	EXPECT_TRUE(g_calls.empty());
	EXPECT_FALSE(src->is_connected("fired", r, "on")); // removed at once
	MessageQueue::get_singleton()->flush();
	EXPECT_EQ(g_calls, (std::vector<std::string>{ "r(3,9)" }));
	memdelete(r);
}

TEST_F(SignalTest, BlockedSignalsDoNothing) {
	SigReceiver *r = receiver("r");
	SigReceiver *d = receiver("d");
	src->connect("fired", r, "on");
	src->connect("fired", d, "on", Vector<Variant>(), Object::CONNECT_DEFERRED);
	src->set_block_signals(true);
	src->emit_signal("fired");
	MessageQueue::get_singleton()->flush();
	EXPECT_TRUE(g_calls.empty());
	src->set_block_signals(false);
	src->emit_signal("fired");
	MessageQueue::get_singleton()->flush();
	EXPECT_EQ(g_calls, (std::vector<std::string>{ "r()", "d()" }));
	memdelete(r);
	memdelete(d);
}

TEST_F(SignalTest, EmissionWalksASnapshot) {
	SigReceiver *a = receiver("a");
	SigReceiver *b = receiver("b");
	SigReceiver *late = receiver("late");
	// a disconnects b, which still runs in this emission; a connects late,
	// which does not.
	a->to_disconnect_from = src;
	a->to_connect = b;
	src->connect("fired", a, "disconnect_other");
	src->connect("fired", b, "on");
	src->emit_signal("fired");
	EXPECT_EQ(g_calls, (std::vector<std::string>{ "a disconnects", "b()" }));

	g_calls.clear();
	src->disconnect("fired", a, "disconnect_other");
	a->to_connect = late;
	src->connect("fired", a, "connect_other");
	src->emit_signal("fired");
	EXPECT_EQ(g_calls, (std::vector<std::string>{ "a connects" }));
	memdelete(a);
	memdelete(b);
	memdelete(late);
}

TEST_F(SignalTest, TargetFreedDuringEmissionIsReportedAndSkipped) {
	SigReceiver *a = receiver("a");
	SigReceiver *b = receiver("b");
	SigReceiver *c = receiver("c");
	a->to_free = b;
	src->connect("fired", a, "free_other");
	src->connect("fired", b, "on");
	src->connect("fired", c, "on");
	ErrorCapture ec;
	src->emit_signal("fired");
	EXPECT_EQ(g_calls, (std::vector<std::string>{ "a frees", "c()" }));
	ASSERT_EQ(ec.count(), 1u);
	EXPECT_EQ(ec.texts()[0], "Condition ' !target ' is true. Continuing..:");
	memdelete(a);
	memdelete(c);
}

TEST_F(SignalTest, HandlerFreeingTheEmitterStopsTheEmission) {
	SigReceiver *a = receiver("a");
	SigReceiver *b = receiver("b");
	a->to_free = src; // a's handler frees the emitter; b comes later
	src->connect("fired", a, "free_other", Vector<Variant>(), Object::CONNECT_ONESHOT);
	src->connect("fired", b, "on");
	ASSERT_LT(a->get_instance_ID(), b->get_instance_ID());
	src->emit_signal("fired");
	src = nullptr; // gone
	EXPECT_EQ(g_calls, (std::vector<std::string>{ "a frees" }));
	List<Object::Connection> conns;
	memdelete(a);
	memdelete(b);
}

TEST_F(SignalTest, DestroyingEitherEndRemovesConnections) {
	SigReceiver *r = receiver("r");
	SigSource *other = memnew(SigSource);
	src->connect("fired", r, "on");
	other->connect("fired", r, "on");
	r->add_user_signal(MethodInfo("back"));
	r->connect("back", src, "free_self");
	memdelete(r);
	List<Object::Connection> conns;
	src->get_all_signal_connections(&conns);
	other->get_all_signal_connections(&conns);
	EXPECT_EQ(conns.size(), 0);
	src->emit_signal("fired");
	EXPECT_TRUE(g_calls.empty());
	memdelete(other);
}

TEST_F(SignalTest, UserSignals) {
	ErrorCapture ec;
	Array args;
	Dictionary named;
	named["name"] = "amount";
	named["type"] = (int)Variant::INT;
	args.push_back(named);
	args.push_back(Dictionary()); // nil type, empty name
	Variant::CallError ce;
	Variant sig = "hit";
	Variant va = args;
	const Variant *p[2] = { &sig, &va };
	src->call("add_user_signal", p, 2, ce);
	EXPECT_EQ(ce.error, Variant::CallError::CALL_OK);
	EXPECT_TRUE((bool)src->call("has_user_signal", "hit"));
	EXPECT_FALSE((bool)src->call("has_user_signal", "fired"));

	List<MethodInfo> sigs;
	src->get_signal_list(&sigs);
	bool found = false;
	for (List<MethodInfo>::Element *E = sigs.front(); E; E = E->next()) {
		if (E->get().name != "hit")
			continue;
		found = true;
		ASSERT_EQ(E->get().arguments.size(), 2);
		EXPECT_EQ(E->get().arguments.front()->get().name, "amount");
		EXPECT_EQ(E->get().arguments.front()->get().type, Variant::INT);
		EXPECT_EQ(E->get().arguments.back()->get().type, Variant::NIL);
		EXPECT_EQ(E->get().arguments.back()->get().name, "");
	}
	EXPECT_TRUE(found);

	src->add_user_signal(MethodInfo("hit"));
	EXPECT_EQ(ec.get().back().error, "Condition ' signal_map.has(p_signal.name) ' is true.");
	src->add_user_signal(MethodInfo("fired"));
	EXPECT_EQ(ec.get().back().error, "Condition ' ObjectTypeDB::has_signal(get_type_name(),p_signal.name ) ' is true.");
	src->add_user_signal(MethodInfo(""));
	EXPECT_EQ(ec.get().back().error, "Condition ' p_signal.name==\"\" ' is true.");

	// A user signal's record stays after its last connection goes.
	SigReceiver *r = receiver("r");
	src->connect("hit", r, "on");
	src->disconnect("hit", r, "on");
	ec.clear();
	EXPECT_FALSE(src->is_connected("hit", r, "on"));
	EXPECT_EQ(ec.count(), 0u);
	memdelete(r);
}

TEST_F(SignalTest, ConnectionDictionaryRoundTrip) {
	SigReceiver *r = receiver("r");
	src->connect("fired", r, "on", varray(1, "x"), Object::CONNECT_PERSIST);
	List<Object::Connection> conns;
	src->get_signal_connection_list("fired", &conns);
	ASSERT_EQ(conns.size(), 1);
	Object::Connection c = conns.front()->get();
	Variant v = c;
	Object::Connection back(v);
	EXPECT_EQ(back.source, (Object *)src);
	EXPECT_EQ(back.target, (Object *)r);
	EXPECT_EQ(back.signal, StringName("fired"));
	EXPECT_EQ(back.method, StringName("on"));
	EXPECT_EQ(back.flags, (uint32_t)Object::CONNECT_PERSIST);
	ASSERT_EQ(back.binds.size(), 2);
	EXPECT_EQ((int)back.binds[0], 1);
	EXPECT_FALSE(c < back);
	EXPECT_FALSE(back < c);

	Dictionary partial;
	partial["signal"] = "s";
	partial["method"] = "m";
	Object::Connection p(partial);
	EXPECT_EQ(p.source, nullptr);
	EXPECT_EQ(p.target, nullptr);
	EXPECT_EQ(p.flags, 0u);
	EXPECT_EQ(p.binds.size(), 0);
	EXPECT_EQ(p.method, StringName("m"));
	memdelete(r);
}

TEST_F(SignalTest, ScriptSignals) {
	// emit_signal through the script interface, with the name as a string.
	SigReceiver *r = receiver("r");
	src->connect("fired", r, "on");
	Variant::CallError ce;
	Variant name = "fired";
	Variant a1 = 5;
	const Variant *p[2] = { &name, &a1 };
	src->call("emit_signal", p, 2, ce);
	EXPECT_EQ(ce.error, Variant::CallError::CALL_OK);
	EXPECT_EQ(g_calls, (std::vector<std::string>{ "r(5)" }));
	memdelete(r);
}

// An emission reaches each target the way a call by name would, as the target
// is at that moment; every case emits twice, since a later emission may reuse
// what an earlier one looked up.
TEST_F(SignalTest, EmissionCallsTargetsAsTheyAreNow) {
	SigDerived *d = memnew(SigDerived);
	SigBase *b = memnew(SigBase);
	SigOwnCall *own = memnew(SigOwnCall);
	src->connect("fired", d, "hit");
	auto emit_twice = [&]() {
		g_calls.clear();
		src->emit_signal("fired");
		src->emit_signal("fired");
		return g_calls;
	};

	EXPECT_EQ(emit_twice(), (std::vector<std::string>{ "base hit", "base hit" }));
	// A method bound later in the target's class shadows the inherited one.
	ObjectTypeDB::bind_method(_MD("hit"), &SigDerived::derived_hit);
	EXPECT_EQ(emit_twice(), (std::vector<std::string>{ "derived hit", "derived hit" }));
	src->disconnect("fired", d, "hit");

	// A class that replaces the dynamic call sees every emission.
	src->connect("fired", own, "hit");
	EXPECT_EQ(emit_twice(), (std::vector<std::string>{ "own call", "base hit", "own call", "base hit" }));
	src->disconnect("fired", own, "hit");

	// A script attached later is asked first; without it, the class again.
	src->connect("fired", b, "hit");
	EXPECT_EQ(emit_twice(), (std::vector<std::string>{ "base hit", "base hit" }));
	TestScriptLanguage lang;
	Ref<TestScript> script = memnew(TestScript);
	script->language = &lang;
	script->add_method("hit", [](TestScriptInstance *, const Variant **, int, Variant::CallError &) {
		g_calls.push_back("script hit");
		return Variant();
	});
	b->set_script(script.get_ref_ptr());
	EXPECT_EQ(emit_twice(), (std::vector<std::string>{ "script hit", "script hit" }));
	b->set_script(RefPtr());
	EXPECT_EQ(emit_twice(), (std::vector<std::string>{ "base hit", "base hit" }));

	memdelete(d);
	memdelete(b);
	memdelete(own);
}

// A one-shot connection whose target a later handler frees: the target took
// the connection with it, and the emission does not touch the freed object
// when it removes its one-shot connections.
TEST_F(SignalTest, OneShotTargetFreedLaterInTheEmission) {
	SigReceiver *once = receiver("once");
	SigReceiver *killer = receiver("killer"); // created later: called later
	killer->to_free = once;
	src->connect("fired", once, "on", Vector<Variant>(), Object::CONNECT_ONESHOT);
	src->connect("fired", killer, "free_other");
	ErrorCapture ec;
	src->emit_signal("fired");
	EXPECT_EQ(g_calls, (std::vector<std::string>{ "once()", "killer frees" }));
	EXPECT_EQ(ec.count(), 0u);
	List<Object::Connection> left;
	src->get_signal_connection_list("fired", &left);
	EXPECT_EQ(left.size(), 1);
	memdelete(killer);
}

namespace {

// A receiver whose one-shot connection's handler connects the next receiver,
// one-shot, with the next bound value: a script waiting on a signal frame
// after frame (each wait has a target of its own).
class SigWaiter : public Object {
	OV_CLASS(SigWaiter, Object);

public:
	Object *source = nullptr;
	SigWaiter *next = nullptr;
	int id = 0;
	void wait_again(int p_bound) {
		g_calls.push_back("w" + std::to_string(id) + "(" + std::to_string(p_bound) + ")");
		if (next)
			source->connect_bound("fired", next, "wait_again", p_bound + 1, Object::CONNECT_ONESHOT);
	}

protected:
	static void _bind_methods() { ObjectTypeDB::bind_method(_MD("wait_again", "bound"), &SigWaiter::wait_again); }
};

} // namespace

// One-shot connections made by the handlers of an emission wait for the next
// one, whatever the number of targets (more than an emission walks in place);
// their bound values are held in the connection, listed and passed on.
TEST_F(SignalTest, OneShotsMadeDuringAnEmissionWaitForTheNext) {
	constexpr int rounds = 3;
	for (int n : { 3, 16, 17, 70 }) {
		SCOPED_TRACE(n);
		// w[r][i] waits for emission r; the odd ones stop after the second.
		std::vector<std::vector<SigWaiter *>> w(rounds);
		for (int r = 0; r < rounds; r++) {
			for (int i = 0; i < n; i++) {
				w[r].push_back(memnew(SigWaiter));
				w[r].back()->source = src;
				w[r].back()->id = i;
				if (r > 0 && (r < rounds - 1 || i % 2 == 0))
					w[r - 1][i]->next = w[r].back();
			}
		}
		for (int i = 0; i < n; i++)
			ASSERT_EQ(src->connect_bound("fired", w[0][i], "wait_again", i * 10, Object::CONNECT_ONESHOT), OK);
		EXPECT_EQ(src->connect_bound("fired", w[0][0], "wait_again", 5, Object::CONNECT_ONESHOT), ERR_INVALID_PARAMETER);
		List<Object::Connection> listed;
		src->get_signal_connection_list("fired", &listed);
		ASSERT_EQ(listed.size(), n);
		EXPECT_EQ(listed.front()->get().flags, (uint32_t)Object::CONNECT_ONESHOT);
		ASSERT_EQ(listed.back()->get().binds.size(), 1);
		EXPECT_EQ((int)listed.back()->get().binds[0], (n - 1) * 10);
		for (int round = 0; round < rounds; round++) {
			g_calls.clear();
			src->emit_signal("fired");
			std::vector<std::string> expected;
			for (int i = 0; i < n; i++)
				if (round < rounds - 1 || i % 2 == 0)
					expected.push_back("w" + std::to_string(i) + "(" + std::to_string(i * 10 + round) + ")");
			EXPECT_EQ(g_calls, expected);
		}
		listed.clear();
		src->get_signal_connection_list("fired", &listed);
		EXPECT_EQ(listed.size(), 0);
		for (int i = 0; i < n; i++)
			src->connect_bound("fired", w[rounds - 1][i], "wait_again", i, Object::CONNECT_ONESHOT);
		for (std::vector<SigWaiter *> &round : w)
			for (SigWaiter *x : round)
				memdelete(x);
		listed.clear();
		src->get_signal_connection_list("fired", &listed);
		EXPECT_EQ(listed.size(), 0);
	}
}

namespace {

// Handlers that change their own one-shot connection while it runs, or emit
// again from inside the emission.
class SigOneShotEditor : public Object {
	OV_CLASS(SigOneShotEditor, Object);

public:
	Object *source = nullptr;
	int depth = 0;
	void cut_and_make(const Variant &p_bound) {
		g_calls.push_back("cut(" + u8(p_bound) + ")");
		source->disconnect("fired", this, "cut_and_make");
		source->connect_bound("fired", this, "cut_and_make", 2);
	}
	void reemit() {
		g_calls.push_back("reemit " + std::to_string(depth));
		if (depth++ == 0)
			source->emit_signal("fired");
	}

protected:
	static void _bind_methods() {
		ObjectTypeDB::bind_method(_MD("cut_and_make", "bound"), &SigOneShotEditor::cut_and_make);
		ObjectTypeDB::bind_method(_MD("reemit"), &SigOneShotEditor::reemit);
	}
};

} // namespace

// A called one-shot connection is taken away after the emission's last
// handler: one its handler cut and made again goes in its place, and an
// emission from inside the emission reaches it once more.
TEST_F(SignalTest, OneShotsGoAfterTheEmissionsLastHandler) {
	SigOneShotEditor *e = memnew(SigOneShotEditor);
	SigReceiver *r = receiver("r");
	e->source = src;
	src->connect_bound("fired", e, "cut_and_make", 1, Object::CONNECT_ONESHOT);
	src->emit_signal("fired");
	EXPECT_EQ(g_calls, (std::vector<std::string>{ "cut(1)" }));
	EXPECT_FALSE(src->is_connected("fired", e, "cut_and_make")); // the new one went instead

	g_calls.clear();
	src->connect("fired", e, "reemit", Vector<Variant>(), Object::CONNECT_ONESHOT);
	src->connect("fired", r, "on", varray(4), Object::CONNECT_ONESHOT);
	ASSERT_LT(e->get_instance_ID(), r->get_instance_ID());
	ErrorCapture ec;
	src->emit_signal("fired");
	EXPECT_EQ(g_calls, (std::vector<std::string>{ "reemit 0", "reemit 1", "r(4)", "r(4)" }));
	EXPECT_FALSE(src->is_connected("fired", e, "reemit"));
	EXPECT_FALSE(src->is_connected("fired", r, "on"));
	EXPECT_EQ(ec.count(), 0u);
	memdelete(e);
	memdelete(r);
}

namespace {

class SigLater : public SigBase {
	OV_CLASS(SigLater, SigBase);

public:
	// Bound as "hit" by the test below, after objects of the class exist.
	void later_hit() { g_calls.push_back("later hit"); }
};

} // namespace

// Each emission of a connection made anew reaches the method of its own
// target's class, though the connections before it named the same method
// of another class.
TEST_F(SignalTest, NewConnectionsCallTheirOwnTargetsClass) {
	SigBase *b = memnew(SigBase);
	SigLater *d = memnew(SigLater);
	SigOwnCall *own = memnew(SigOwnCall);
	for (int round = 0; round < 2; round++) {
		for (Object *o : std::vector<Object *>{ b, d, own, b }) {
			g_calls.clear();
			src->connect("fired", o, "hit", Vector<Variant>(), Object::CONNECT_ONESHOT);
			src->emit_signal("fired");
			std::vector<std::string> expected;
			if (o == own)
				expected.push_back("own call");
			expected.push_back(o == d && round == 1 ? "later hit" : "base hit");
			EXPECT_EQ(g_calls, expected);
		}
		ObjectTypeDB::bind_method(_MD("hit"), &SigLater::later_hit);
	}
	memdelete(b);
	memdelete(d);
	memdelete(own);
}
