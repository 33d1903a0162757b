// Object core, instance database, class-declaration glue, properties,
// metadata and dynamic calls.

#include "core/core_string_names.h"
#include "core/object.h"
#include "core/object_type_db.h"
#include "core/print_string.h"
#include "core/reference.h"
#include "core/resource.h"
#include "tests/support/object_test_support.h"
#include "tests/support/string_test_util.h"
#include "tests/support/test_script_language.h"

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

std::vector<std::string> g_log;

// A (base) -> B -> C; A and B declare _set/_get/_notification, C declares
// no hook at all.
class ObjTestA : public Object {
	OV_CLASS(ObjTestA, Object);

public:
	int a_value = 0;
	void set_a(int p_v) { a_value = p_v; }
	int get_a() const { return a_value; }

protected:
	static void _bind_methods() {
		ObjectTypeDB::bind_method(_MD("set_a", "value"), &ObjTestA::set_a);
		ObjectTypeDB::bind_method(_MD("get_a"), &ObjTestA::get_a);
		ObjectTypeDB::add_property("ObjTestA", PropertyInfo(Variant::INT, "a"), "set_a", "get_a");
	}
	bool _set(const StringName &p_name, const Variant &p_value) {
		g_log.push_back("A::_set:" + u8(p_name));
		return String(p_name) == "shared";
	}
	bool _get(const StringName &p_name, Variant &r_ret) const {
		g_log.push_back("A::_get:" + u8(p_name));
		if (String(p_name) == "shared") {
			r_ret = "from A";
			return true;
		}
		return false;
	}
	void _get_property_list(List<PropertyInfo> *p_list) const { p_list->push_back(PropertyInfo(Variant::STRING, "a_dyn")); }
	void _notification(int p_what) { g_log.push_back("A:" + std::to_string(p_what)); }
};

class ObjTestB : public ObjTestA {
	OV_CLASS(ObjTestB, ObjTestA);

protected:
	static void _bind_methods() {
		ObjectTypeDB::add_property("ObjTestB", PropertyInfo(Variant::INT, "b_alias"), "set_a", "get_a");
	}
	bool _set(const StringName &p_name, const Variant &p_value) {
		g_log.push_back("B::_set:" + u8(p_name));
		return String(p_name) == "shared" || String(p_name) == "only_b";
	}
	bool _get(const StringName &p_name, Variant &r_ret) const {
		g_log.push_back("B::_get:" + u8(p_name));
		if (String(p_name) == "shared") {
			r_ret = "from B";
			return true;
		}
		return false;
	}
	void _notification(int p_what) { g_log.push_back("B:" + std::to_string(p_what)); }

public:
	~ObjTestB() { g_log.push_back("~B sees " + u8(get_type_name())); }
};

class ObjTestC : public ObjTestB {
	OV_CLASS(ObjTestC, ObjTestB);

public:
	~ObjTestC() { g_log.push_back("~C sees " + u8(get_type_name())); }
};

// Cancels its first deletion request.
class ObjTestStubborn : public Object {
	OV_CLASS(ObjTestStubborn, Object);

public:
	int refusals_left = 1;

protected:
	void _notification(int p_what) {
		if (p_what == NOTIFICATION_PREDELETE && refusals_left > 0) {
			refusals_left--;
			cancel_delete();
		}
	}
};

// Keeps its blocks in `kept` (or, with no keeper, leaves them to the pool),
// and refuses its first deletion when asked to.
class ObjTestKept : public Object {
	OV_CLASS(ObjTestKept, Object);

public:
	static std::vector<void *> kept;
	static bool with_keeper;
	int refusals_left = 0;

	ObjTestKept() { _keep_block(); }
	~ObjTestKept() { g_log.push_back("~Kept"); }

protected:
	static void _keep(void *p_block) {
		g_log.push_back("kept");
		kept.push_back(p_block);
	}
	BlockKeeper _get_block_keeper() const override { return with_keeper ? _keep : nullptr; }
	void _notification(int p_what) {
		if (p_what == NOTIFICATION_PREDELETE) {
			g_log.push_back("predelete");
			if (refusals_left > 0) {
				refusals_left--;
				cancel_delete();
			}
		}
	}
};
std::vector<void *> ObjTestKept::kept;
bool ObjTestKept::with_keeper = true;

// Calls free on itself from inside a bound method.
class ObjTestSelfFree : public Object {
	OV_CLASS(ObjTestSelfFree, Object);

public:
	Variant::CallError inner;
	void try_free() {
		call("free", nullptr, 0, inner);
	}

	// What an owner freeing its child does: no "free", no lock check.
	void deleted_by_owner() { memdelete(this); }

protected:
	static void _bind_methods() {
		ObjectTypeDB::bind_method(_MD("try_free"), &ObjTestSelfFree::try_free);
		ObjectTypeDB::bind_method(_MD("deleted_by_owner"), &ObjTestSelfFree::deleted_by_owner);
	}
};

class ObjTestNode : public Object {
	OV_CLASS(ObjTestNode, Object);

public:
	String name = "Hero";
	String get_name() const { return name; }

protected:
	virtual bool _use_builtin_script() const override { return true; }
	static void _bind_methods() { ObjectTypeDB::bind_method(_MD("get_name"), &ObjTestNode::get_name); }
};

// A "Node" for the leak report, which asks is_type("Node").
class Node : public ObjTestNode {
	OV_CLASS(Node, ObjTestNode);
};

class ObjectCoreTest : public ObjectTest {
protected:
	void SetUp() override {
		ObjectTest::SetUp();
		g_log.clear();
	}
};

} // namespace

TEST_F(ObjectCoreTest, IdsAreConsecutiveAndNeverReused) {
	int before = ObjectDB::get_object_count();
	Object *o1 = memnew(Object);
	Object *o2 = memnew(Object);
	EXPECT_EQ(o2->get_instance_ID(), o1->get_instance_ID() + 1);
	EXPECT_EQ(ObjectDB::get_object_count(), before + 2);
	uint32_t id1 = o1->get_instance_ID();
	EXPECT_EQ(ObjectDB::get_instance(id1), o1);
	memdelete(o1);
	EXPECT_EQ(ObjectDB::get_instance(id1), nullptr);
	EXPECT_EQ(ObjectDB::get_object_count(), before + 1);
	Object *o3 = memnew(Object);
	EXPECT_EQ(o3->get_instance_ID(), o2->get_instance_ID() + 1);
	EXPECT_TRUE(ObjectDB::instance_validate(o3));
	memdelete(o2);
	memdelete(o3);
	EXPECT_EQ(ObjectDB::get_instance(0), nullptr);
}

// Thousands of objects made and freed in an order that leaves a few
// long-lived ones behind in every run of IDs, then more made after them:
// every ID ever handed out answers as a model says, the addresses of freed
// objects are refused without being read (ASan would report a read), and
// debug_objects walks the survivors in ID order.
TEST_F(ObjectCoreTest, RegistryFollowsAModelThroughManyAddsAndRemoves) {
	const int before = ObjectDB::get_object_count();
	std::map<uint32_t, Object *> live;
	std::vector<std::pair<uint32_t, Object *>> freed;
	uint32_t last_id = 0;
	auto make = [&](int p_count) {
		for (int i = 0; i < p_count; i++) {
			Object *o = memnew(Object);
			if (last_id) {
				EXPECT_EQ(o->get_instance_ID(), last_id + 1);
			}
			last_id = o->get_instance_ID();
			live[last_id] = o;
		}
	};
	auto free_where = [&](bool (*p_pick)(uint32_t, uint32_t), uint32_t p_salt) {
		for (auto it = live.begin(); it != live.end();) {
			if (p_pick(it->first, p_salt)) {
				freed.push_back(*it);
				memdelete(it->second);
				it = live.erase(it);
			} else {
				++it;
			}
		}
	};
	auto check = [&]() {
		EXPECT_EQ(ObjectDB::get_object_count(), before + (int)live.size());
		for (const auto &e : live) {
			ASSERT_EQ(ObjectDB::get_instance(e.first), e.second) << e.first;
			ASSERT_TRUE(ObjectDB::instance_validate(e.second)) << e.first;
		}
		std::set<Object *> addresses;
		for (const auto &e : live)
			addresses.insert(e.second);
		for (const auto &e : freed) {
			ASSERT_EQ(ObjectDB::get_instance(e.first), nullptr) << e.first;
			// The address may belong to a newer object by now.
			ASSERT_EQ(ObjectDB::instance_validate(e.second), addresses.count(e.second) == 1) << e.first;
		}
	};

	make(6000);
	check();
	// Keep one in a hundred: runs of IDs become sparse.
	free_where([](uint32_t p_id, uint32_t) { return p_id % 100 != 7; }, 0);
	check();
	make(3000);
	check();
	// Then in a scrambled order, everything but a few of each wave.
	free_where([](uint32_t p_id, uint32_t p_salt) { return (p_id * 2654435761u + p_salt) % 7 != 0; }, 3);
	check();
	make(2500);
	check();

	std::vector<uint32_t> walked;
	static std::vector<uint32_t> *walk_into;
	walk_into = &walked;
	ObjectDB::debug_objects([](Object *p_obj) { walk_into->push_back(p_obj->get_instance_ID()); });
	EXPECT_TRUE(std::is_sorted(walked.begin(), walked.end()));
	for (const auto &e : live)
		EXPECT_TRUE(std::binary_search(walked.begin(), walked.end(), e.first)) << e.first;

	free_where([](uint32_t, uint32_t) { return true; }, 0);
	check();
	EXPECT_EQ(ObjectDB::instance_validate(nullptr), false);
}

TEST_F(ObjectCoreTest, CounterRefusesToWrapInsteadOfReusingIds) {
	ErrorCapture ec;
	ObjectDB::_set_instance_counter_for_tests(0xFFFFFFFF);
	Object *last = memnew(Object);
	EXPECT_EQ(last->get_instance_ID(), 0xFFFFFFFFu);
	Object *refused = memnew(Object);
	EXPECT_EQ(refused->get_instance_ID(), 0u);
	ASSERT_EQ(ec.count(), 1u);
	EXPECT_EQ(ec.texts()[0], "Condition ' instance_counter == 0xFFFFFFFF ' is true. returned: 0");
	EXPECT_EQ(ObjectDB::get_instance(0), nullptr);
	memdelete(refused); // must not remove another object's entry
	EXPECT_EQ(ObjectDB::get_instance(0xFFFFFFFF), last);
	memdelete(last);
	// Later tests need fresh numbers again; IDs are only compared relatively.
	ObjectDB::_set_instance_counter_for_tests(1000000);
}

TEST_F(ObjectCoreTest, NotificationsInClassOrderScriptLast) {
	TestScriptLanguage lang;
	Ref<TestScript> script = memnew(TestScript);
	script->language = &lang;

	ObjTestC *c = memnew(ObjTestC);
	EXPECT_EQ(g_log, (std::vector<std::string>{ "A:0", "B:0" })); // C declares no handler
	c->set_script(script.get_ref_ptr());
	TestScriptInstance *si = static_cast<TestScriptInstance *>(c->get_script_instance());
	ASSERT_NE(si, nullptr);
	si->shared_log = &g_log;

	struct Case {
		bool reversed;
		std::vector<std::string> expected;
	} cases[] = {
		{ false, { "A:42", "B:42", "notification:42" } },
		{ true, { "B:42", "A:42", "notification:42" } },
	};
	for (const Case &k : cases) {
		g_log.clear();
		c->notification(42, k.reversed);
		EXPECT_EQ(g_log, k.expected) << "reversed " << k.reversed;
	}

	// Deletion: pre-delete reaches the most-derived class first and the
	// script last; during the destructors the type name is the running one.
	g_log.clear();
	memdelete(c);
	EXPECT_EQ(g_log, (std::vector<std::string>{ "B:1", "A:1", "notification:1", "~C sees ObjTestC", "~B sees ObjTestB" }));
}

TEST_F(ObjectCoreTest, CancelDeleteKeepsTheObject) {
	ObjTestStubborn *s = memnew(ObjTestStubborn);
	uint32_t id = s->get_instance_ID();
	memdelete(s);
	EXPECT_EQ(ObjectDB::get_instance(id), s);
	EXPECT_EQ(s->get_type_name(), StringName("ObjTestStubborn"));
	memdelete(s); // asks again; now allowed
	EXPECT_EQ(ObjectDB::get_instance(id), nullptr);
}

// An object whose class keeps its blocks is destroyed like any other (its
// pre-delete first, which may still refuse, then the destructors and its
// removal from ObjectDB) and only then is its block handed to the keeper;
// without a keeper the pool frees it. A later object made in a kept block
// is a new object with an ID of its own.
TEST_F(ObjectCoreTest, KeptBlocksGoToTheKeeperOnceTheObjectIsGone) {
	struct Case {
		const char *what;
		bool with_keeper;
		int refusals;
		std::vector<std::string> log; // of the deletions, refused ones too
	};
	const Case cases[] = {
		{ "kept", true, 0, { "predelete", "~Kept", "kept" } },
		{ "kept after a refusal", true, 1, { "predelete", "predelete", "~Kept", "kept" } },
		{ "no keeper", false, 0, { "predelete", "~Kept" } },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.what);
		ObjTestKept::with_keeper = c.with_keeper;
		ObjTestKept::kept.clear();
		g_log.clear();
		ObjTestKept *o = memnew(ObjTestKept);
		o->refusals_left = c.refusals;
		const uint32_t id = o->get_instance_ID();
		for (int i = 0; i < c.refusals; i++) {
			memdelete(o);
			EXPECT_EQ(ObjectDB::get_instance(id), o);
			EXPECT_EQ(o->get_type_name(), StringName("ObjTestKept"));
		}
		memdelete(o);
		EXPECT_EQ(g_log, c.log);
		EXPECT_EQ(ObjectDB::get_instance(id), nullptr);
		EXPECT_FALSE(ObjectDB::instance_validate(o));
		if (!c.with_keeper) {
			EXPECT_TRUE(ObjTestKept::kept.empty());
			continue;
		}
		ASSERT_EQ(ObjTestKept::kept, std::vector<void *>{ (void *)o });
		ObjTestKept *again = memnew_placement(ObjTestKept::kept[0], ObjTestKept);
		EXPECT_GT(again->get_instance_ID(), id);
		EXPECT_EQ(ObjectDB::get_instance(again->get_instance_ID()), again);
		EXPECT_TRUE(ObjectDB::instance_validate(again));
		EXPECT_EQ(ObjectDB::get_instance(id), nullptr);
		memdelete(again);
		EXPECT_EQ(ObjTestKept::kept.size(), 2u);
		memfree(ObjTestKept::kept[0]);
	}
	ObjTestKept::with_keeper = true;
	ObjTestKept::kept.clear();
}

// Keeps its blocks with their address slots parked, and makes its next
// objects in them as the object database is told.
class ObjTestParked : public Object {
	OV_CLASS(ObjTestParked, Object);

public:
	static std::vector<void *> kept;

	ObjTestParked() { _keep_block_parked(); }

	static ObjTestParked *make_in(void *p_block) {
		ObjectDB::_next_in_kept_block(p_block);
		return memnew_placement(p_block, ObjTestParked);
	}

protected:
	static void _keep(void *p_block) { kept.push_back(p_block); }
	BlockKeeper _get_block_keeper() const override { return _keep; }
};
std::vector<void *> ObjTestParked::kept;

// Objects made again and again in kept blocks, with other objects made and
// freed around them (which moves the parked slots, and the slots of
// objects removed with a hint): every address answers as a model says,
// IDs keep their order, and no lookup mistakes a parked slot for an object.
TEST_F(ObjectCoreTest, KeptBlocksParkTheirAddressesBetweenObjects) {
	const int before = ObjectDB::get_object_count();
	ObjTestParked::kept.clear();
	std::vector<ObjTestParked *> live;
	std::vector<Object *> others;
	std::map<void *, uint32_t> last_id; // of each block's latest object
	uint32_t id = 0;
	auto check = [&](const char *p_when) {
		SCOPED_TRACE(p_when);
		EXPECT_EQ(ObjectDB::get_object_count(), before + (int)(live.size() + others.size()));
		for (ObjTestParked *o : live) {
			EXPECT_TRUE(ObjectDB::instance_validate(o));
			EXPECT_EQ(ObjectDB::get_instance(o->get_instance_ID()), o);
		}
		for (void *b : ObjTestParked::kept) {
			EXPECT_FALSE(ObjectDB::instance_validate((Object *)b));
			EXPECT_EQ(ObjectDB::get_instance(last_id[b]), nullptr);
			EXPECT_FALSE(ObjectDB::instance_validate((Object *)((uintptr_t)b | 1)));
		}
		for (Object *o : others) {
			EXPECT_TRUE(ObjectDB::instance_validate(o));
		}
	};
	auto note = [&](ObjTestParked *o) {
		if (id) {
			EXPECT_EQ(o->get_instance_ID(), id + 1);
		}
		id = o->get_instance_ID();
		last_id[o] = id;
		live.push_back(o);
	};
	auto make_others = [&](int p_count) {
		for (int i = 0; i < p_count; i++) {
			others.push_back(memnew(Object));
			id = others.back()->get_instance_ID();
		}
	};

	for (int i = 0; i < 4; i++)
		note(memnew(ObjTestParked));
	make_others(300);
	check("made");
	for (ObjTestParked *o : live)
		memdelete(o);
	live.clear();
	check("kept");
	for (size_t i = 0; i < others.size(); i += 2)
		memdelete(others[i]);
	std::vector<Object *> odd;
	for (size_t i = 1; i < others.size(); i += 2)
		odd.push_back(others[i]);
	others = odd;
	check("others freed around the parked slots");
	// Taken back in the order kept (the last one parked is not the first
	// taken), then freed again and taken back last kept first.
	for (void *b : ObjTestParked::kept)
		note(ObjTestParked::make_in(b));
	ObjTestParked::kept.clear();
	check("made again");
	for (int round = 0; round < 3; round++) {
		for (ObjTestParked *o : live)
			memdelete(o);
		live.clear();
		make_others(50);
		check("kept again");
		while (!ObjTestParked::kept.empty()) {
			void *b = ObjTestParked::kept.back();
			ObjTestParked::kept.pop_back();
			note(ObjTestParked::make_in(b));
		}
		check("made once more");
	}
	// An object made in a kept block without it being announced takes a
	// slot of its own beside the parked one, and its address still answers
	// as its own while it lives and as freed once it is kept again.
	for (ObjTestParked *o : live)
		memdelete(o);
	live.clear();
	void *b = ObjTestParked::kept.back();
	ObjTestParked::kept.pop_back();
	note(memnew_placement(b, ObjTestParked));
	check("made unannounced");
	memdelete(live.back());
	live.clear();
	check("unannounced one kept");
	for (void *k : ObjTestParked::kept) {
		ObjectDB::_drop_parked(k);
		memfree(k);
	}
	ObjTestParked::kept.clear();
	for (Object *o : others)
		memdelete(o);
	others.clear();
	check("all gone");
}

TEST_F(ObjectCoreTest, TypeIdentity) {
	ObjTestC *c = memnew(ObjTestC);
	EXPECT_EQ(u8(c->get_type()), "ObjTestC");
	EXPECT_TRUE(c->is_type("Object"));
	EXPECT_TRUE(c->is_type("ObjTestA"));
	EXPECT_FALSE(c->is_type("Reference"));
	EXPECT_EQ(c->cast_to<ObjTestA>(), static_cast<ObjTestA *>(c));
	EXPECT_EQ(c->cast_to<Reference>(), nullptr);
	EXPECT_TRUE(ObjectTypeDB::is_type("ObjTestC", "ObjTestA"));
	EXPECT_EQ(ObjectTypeDB::type_inherits_from("ObjTestC"), StringName("ObjTestB"));
	memdelete(c);
}

TEST_F(ObjectCoreTest, SetOffersBaseFirstGetOffersDerivedFirst) {
	ObjTestB *b = memnew(ObjTestB);
	g_log.clear(); // construction notifications
	bool valid = false;
	b->set("shared", 1, &valid);
	EXPECT_TRUE(valid);
	EXPECT_EQ(g_log, (std::vector<std::string>{ "A::_set:shared" })); // A accepted: B never asked
	g_log.clear();
	b->set("only_b", 1, &valid);
	EXPECT_TRUE(valid);
	EXPECT_EQ(g_log, (std::vector<std::string>{ "A::_set:only_b", "B::_set:only_b" }));
	g_log.clear();
	Variant v = b->get("shared", &valid);
	EXPECT_TRUE(valid);
	EXPECT_EQ(u8(v), "from B");
	EXPECT_EQ(g_log, (std::vector<std::string>{ "B::_get:shared" }));

	b->set("nothing", 1, &valid);
	EXPECT_FALSE(valid);
	EXPECT_EQ(b->get("nothing", &valid).get_type(), Variant::NIL);
	EXPECT_FALSE(valid);
	memdelete(b);
}

TEST_F(ObjectCoreTest, BoundPropertiesAndConstants) {
	ObjTestB *b = memnew(ObjTestB);
	g_log.clear();
	b->set("a", 7);
	EXPECT_EQ((int)b->get("a"), 7);
	b->set("b_alias", 9);
	EXPECT_EQ(b->a_value, 9);
	EXPECT_TRUE(g_log.empty()); // bound properties never reach the _set chain
	memdelete(b);
}

TEST_F(ObjectCoreTest, PropertyListOrder) {
	ObjTestB *b = memnew(ObjTestB);
	auto names = [&](bool p_reversed) {
		List<PropertyInfo> list;
		b->get_property_list(&list, p_reversed);
		std::vector<std::string> out;
		for (List<PropertyInfo>::Element *E = list.front(); E; E = E->next())
			out.push_back(u8(E->get().name) + ((E->get().usage & PROPERTY_USAGE_SECTION) ? "/section" : ""));
		return out;
	};
	EXPECT_EQ(names(false), (std::vector<std::string>{ "ObjTestA/section", "a", "a_dyn", "ObjTestB/section", "b_alias" }));
	EXPECT_EQ(names(true), (std::vector<std::string>{ "ObjTestB/section", "b_alias", "ObjTestA/section", "a", "a_dyn" }));
	memdelete(b);
}

TEST_F(ObjectCoreTest, BuiltinScriptAndMetaEntries) {
	TestScriptLanguage lang;
	Ref<TestScript> script = memnew(TestScript);
	script->language = &lang;
	script->add_member("speed", 3);

	auto names = [](Object *p_obj, bool p_reversed) {
		List<PropertyInfo> list;
		p_obj->get_property_list(&list, p_reversed);
		std::vector<std::string> out;
		for (List<PropertyInfo>::Element *E = list.front(); E; E = E->next())
			out.push_back(u8(E->get().name));
		return out;
	};

	// A plain object lists its script variables only when reversed.
	Object *plain = memnew(Object);
	plain->set_script(script.get_ref_ptr());
	plain->set_meta("k", 1);
	EXPECT_EQ(names(plain, false), (std::vector<std::string>{}));
	EXPECT_EQ(names(plain, true), (std::vector<std::string>{ "Script Variables", "speed" }));
	memdelete(plain);

	Node *node = memnew(Node);
	EXPECT_EQ(names(node, false), (std::vector<std::string>{ "ObjTestNode", "Node", "script/script" }));
	node->set_meta("k", 1);
	node->set_script(script.get_ref_ptr());
	EXPECT_EQ(names(node, false), (std::vector<std::string>{ "ObjTestNode", "Node", "script/script", "__meta__", "Script Variables", "speed" }));
	List<PropertyInfo> list;
	node->get_property_list(&list);
	for (List<PropertyInfo>::Element *E = list.front(); E; E = E->next()) {
		if (E->get().name == "script/script") {
			EXPECT_EQ(E->get().usage, 519u);
			EXPECT_EQ(E->get().hint, PROPERTY_HINT_RESOURCE_TYPE);
			EXPECT_EQ(u8(E->get().hint_string), "Script");
		}
		if (E->get().name == "__meta__") {
			EXPECT_EQ(E->get().usage, 517u);
		}
	}
	memdelete(node);

	// A Script does not list "script/script".
	std::vector<std::string> snames = names(script.ptr(), false);
	EXPECT_EQ(std::find(snames.begin(), snames.end(), "script/script"), snames.end());
	EXPECT_NE(std::find(snames.begin(), snames.end(), "resource/name"), snames.end());
}

TEST_F(ObjectCoreTest, Metadata) {
	Object *o = memnew(Object);
	o->set_meta("k", 5);
	EXPECT_TRUE(o->has_meta("k"));
	EXPECT_EQ((int)o->get_meta("k"), 5);
	o->set_meta("k", Variant());
	EXPECT_FALSE(o->has_meta("k"));
	{
		ErrorCapture ec;
		EXPECT_EQ(o->get_meta("k").get_type(), Variant::NIL);
		ASSERT_EQ(ec.count(), 1u);
		EXPECT_EQ(ec.texts()[0], "Condition ' !metadata.has(p_name) ' is true. returned: Variant()");
	}
	Dictionary d;
	d["x"] = 1;
	d["y"] = 2;
	o->set("__meta__", d);
	List<String> names;
	o->get_meta_list(&names);
	EXPECT_EQ(names.size(), 2);
	Dictionary back = o->get("__meta__");
	EXPECT_EQ((int)back["y"], 2);
	memdelete(o);
}

TEST_F(ObjectCoreTest, ConvenienceCallStopsAtFirstNil) {
	TestScriptLanguage lang;
	Ref<TestScript> script = memnew(TestScript);
	script->language = &lang;
	int seen = -1;
	script->add_method("m", [&](TestScriptInstance *, const Variant **, int p_argcount, Variant::CallError &) {
		seen = p_argcount;
		return Variant();
	});
	Object *o = memnew(Object);
	o->set_script(script.get_ref_ptr());
	o->call("m", 1, Variant(), 3);
	EXPECT_EQ(seen, 1);
	Array args;
	args.push_back(1);
	args.push_back(Variant());
	args.push_back(3);
	o->callv("m", args);
	EXPECT_EQ(seen, 3);
	memdelete(o);
}

TEST_F(ObjectCoreTest, ScriptFirstInLookups) {
	TestScriptLanguage lang;
	Ref<TestScript> script = memnew(TestScript);
	script->language = &lang;
	script->add_member("a", 100);
	script->add_method("get_a", [](TestScriptInstance *, const Variant **, int, Variant::CallError &) { return Variant(-1); });
	script->add_method("declines", [](TestScriptInstance *, const Variant **, int, Variant::CallError &r_error) {
		r_error.error = Variant::CallError::CALL_INVALID_METHOD;
		return Variant();
	});

	ObjTestA *a = memnew(ObjTestA);
	a->set_script(script.get_ref_ptr());
	a->set("a", 5);
	EXPECT_EQ(a->a_value, 0); // the script owns "a"
	EXPECT_EQ((int)a->get("a"), 5);

	Variant::CallError ce;
	EXPECT_EQ((int)a->call("get_a", nullptr, 0, ce), -1); // the script hides the bind
	EXPECT_EQ(ce.error, Variant::CallError::CALL_OK);
	EXPECT_TRUE(a->has_method("declines"));
	EXPECT_TRUE(a->has_method("free"));
	EXPECT_FALSE(a->has_method("nope"));
	memdelete(a);

	// A script that declines lets the bound method run.
	ObjTestSelfFree *o = memnew(ObjTestSelfFree);
	Ref<TestScript> s2 = memnew(TestScript);
	s2->add_method("try_free", [](TestScriptInstance *, const Variant **, int, Variant::CallError &r_error) {
		r_error.error = Variant::CallError::CALL_INVALID_METHOD;
		return Variant();
	});
	o->set_script(s2.get_ref_ptr());
	ErrorCapture ec;
	o->call("try_free", nullptr, 0, ce);
	EXPECT_EQ(ce.error, Variant::CallError::CALL_OK);
	EXPECT_EQ(o->inner.error, Variant::CallError::CALL_INVALID_METHOD); // ran, and was refused
	memdelete(o);
}

TEST_F(ObjectCoreTest, FreeRules) {
	ErrorCapture ec;
	Variant::CallError ce;

	// An argument: refused, object kept.
	Object *o = memnew(Object);
	uint32_t id = o->get_instance_ID();
	Variant one = 1;
	const Variant *args[1] = { &one };
	o->call("free", args, 1, ce);
	EXPECT_EQ(ce.error, Variant::CallError::CALL_TOO_MANY_ARGUMENTS);
	EXPECT_EQ(ObjectDB::get_instance(id), o);

	// From inside one of its own methods: refused while locked.
	ObjTestSelfFree *sf = memnew(ObjTestSelfFree);
	uint32_t sid = sf->get_instance_ID();
	sf->call("try_free", nullptr, 0, ce);
	EXPECT_EQ(ce.error, Variant::CallError::CALL_OK);
	EXPECT_EQ(sf->inner.error, Variant::CallError::CALL_INVALID_METHOD);
	EXPECT_EQ(ObjectDB::get_instance(sid), sf);
	ASSERT_GE(ec.count(), 1u);
	EXPECT_EQ(ec.get().back().error, "Method/Function Failed, returning: Variant()");
	EXPECT_EQ(ec.get().back().detail, "Object is locked and can't be freed.");
	// The same through the bind's exact call, which holds the lock too.
	sf->inner = Variant::CallError();
	const size_t errors = ec.count();
	sf->call_unscripted_exact(ObjectTypeDB::get_method(sf->get_type_name(), "try_free"), nullptr, true);
	EXPECT_EQ(sf->inner.error, Variant::CallError::CALL_INVALID_METHOD);
	EXPECT_EQ(ObjectDB::get_instance(sid), sf);
	ASSERT_EQ(ec.count(), errors + 1);
	EXPECT_EQ(ec.get().back().detail, "Object is locked and can't be freed.");

	// A reference is never freed by name.
	Ref<Reference> r = memnew(Reference);
	r->call("free", nullptr, 0, ce);
	EXPECT_EQ(ce.error, Variant::CallError::CALL_INVALID_METHOD);
	EXPECT_EQ(ec.get().back().detail, "Can't 'free' a reference.");

	// Plain free works.
	o->call("free", nullptr, 0, ce);
	EXPECT_EQ(ce.error, Variant::CallError::CALL_OK);
	EXPECT_EQ(ObjectDB::get_instance(id), nullptr);
	sf->call("free");
	EXPECT_EQ(ObjectDB::get_instance(sid), nullptr);
}

// A method (bound, scripted, or a signal's handler) may free its object
// without "free": every way of calling it leaves the object alone afterwards
// (the sanitizer sees any touch).
TEST_F(ObjectCoreTest, CallsDoNotTouchAnObjectTheirMethodFreed) {
	TestScriptLanguage lang;
	Ref<TestScript> script = memnew(TestScript);
	script->add_method("deleted_by_owner", [](TestScriptInstance *p_instance, const Variant **, int, Variant::CallError &) {
		memdelete(p_instance->owner);
		return Variant(7);
	});
	enum Way { CALL, CALL_SCRIPTED, MULTILEVEL, MULTILEVEL_REVERSED, SIGNAL, EXACT, EXACT_HERE };
	const Way ways[] = { CALL, CALL_SCRIPTED, MULTILEVEL, MULTILEVEL_REVERSED, SIGNAL, EXACT, EXACT_HERE };
	for (Way way : ways) {
		SCOPED_TRACE(int(way));
		ObjTestSelfFree *o = memnew(ObjTestSelfFree);
		uint32_t id = o->get_instance_ID();
		Variant::CallError ce;
		switch (way) {
			case CALL:
				o->call("deleted_by_owner", nullptr, 0, ce);
				EXPECT_EQ(ce.error, Variant::CallError::CALL_OK);
				break;
			case CALL_SCRIPTED:
				o->set_script(script.get_ref_ptr());
				EXPECT_EQ(int(o->call("deleted_by_owner", nullptr, 0, ce)), 7);
				break;
			case MULTILEVEL:
				o->call_multilevel("deleted_by_owner", nullptr, 0);
				break;
			case MULTILEVEL_REVERSED:
				o->call_multilevel_reversed("deleted_by_owner", nullptr, 0);
				break;
			case SIGNAL: {
				Object *source = memnew(Object);
				source->add_user_signal(MethodInfo("fired"));
				source->connect("fired", o, "deleted_by_owner");
				source->emit_signal("fired");
				memdelete(source);
			} break;
			case EXACT:
				o->call_unscripted_exact(ObjectTypeDB::get_method(o->get_type_name(), "deleted_by_owner"), nullptr, true);
				break;
			case EXACT_HERE:
				o->call_unscripted_exact_here(ObjectTypeDB::get_method(o->get_type_name(), "deleted_by_owner"), nullptr, true);
				break;
		}
		EXPECT_EQ(ObjectDB::get_instance(id), nullptr);
	}
}

// The exact calls hold the call lock for the bind's run and drop it after,
// on the thread that owns the lock (the first to take it) and on any other:
// "free" from inside is refused, and a plain "free" after the call works.
TEST_F(ObjectCoreTest, ExactCallsHoldTheLockOnEveryThreadAndDropIt) {
	ErrorCapture ec;
	struct Case {
		const char *name;
		bool here; // call_unscripted_exact_here, else call_unscripted_exact
		bool other_thread; // called from a thread that does not own the lock
		int calls;
	};
	const Case cases[] = {
		{ "exact, owner", false, false, 1 },
		{ "in line, owner", true, false, 1 },
		{ "in line, owner, three calls", true, false, 3 },
		{ "exact, other thread", false, true, 1 },
		{ "in line, other thread", true, true, 1 },
		{ "in line, other thread, three calls", true, true, 3 },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		ObjTestSelfFree *o = memnew(ObjTestSelfFree);
		const uint32_t id = o->get_instance_ID();
		MethodBind *const bind = ObjectTypeDB::get_method(o->get_type_name(), "try_free");
		ASSERT_NE(bind, nullptr);
		// This thread takes the lock first, and so owns it.
		Variant::CallError first;
		o->call("try_free", nullptr, 0, first);
		std::vector<int> refused;
		auto calls = [&]() {
			for (int i = 0; i < c.calls; i++) {
				o->inner = Variant::CallError();
				if (c.here) {
					o->call_unscripted_exact_here(bind, nullptr, true);
				} else {
					o->call_unscripted_exact(bind, nullptr, true);
				}
				refused.push_back(o->inner.error);
			}
		};
		if (c.other_thread) {
			std::thread t(calls);
			t.join();
		} else {
			calls();
		}
		EXPECT_EQ(refused, std::vector<int>(c.calls, Variant::CallError::CALL_INVALID_METHOD));
		ASSERT_EQ(ObjectDB::get_instance(id), o);
		Variant::CallError ce;
		o->call("free", nullptr, 0, ce);
		EXPECT_EQ(ce.error, Variant::CallError::CALL_OK);
		if (ObjectDB::get_instance(id)) {
			ADD_FAILURE() << "the lock was left held";
			memdelete(o);
		}
	}
}

TEST_F(ObjectCoreTest, MultilevelCallsRunEveryLevelAndReportArgumentErrors) {
	TestScriptLanguage lang;
	Ref<TestScript> base = memnew(TestScript);
	Ref<TestScript> derived = memnew(TestScript);
	derived->base = base;
	std::vector<std::string> order;
	base->add_method("set_a", [&](TestScriptInstance *, const Variant **, int, Variant::CallError &) {
		order.push_back("base");
		return Variant();
	});
	derived->add_method("set_a", [&](TestScriptInstance *, const Variant **, int, Variant::CallError &) {
		order.push_back("derived");
		return Variant();
	});
	ObjTestA *a = memnew(ObjTestA);
	a->set_script(derived.get_ref_ptr());
	Variant v = 4;
	const Variant *args[1] = { &v };
	a->call_multilevel("set_a", args, 1);
	EXPECT_EQ(order, (std::vector<std::string>{ "derived", "base" }));
	EXPECT_EQ(a->a_value, 4);
	order.clear();
	a->a_value = 0;
	a->call_multilevel_reversed("set_a", args, 1);
	EXPECT_EQ(order, (std::vector<std::string>{ "base", "derived" }));
	EXPECT_EQ(a->a_value, 4);

	ErrorCapture ec;
	Variant s = "text";
	const Variant *bad[1] = { &s };
	a->call_multilevel("set_a", bad, 1);
	ASSERT_EQ(ec.count(), 1u);
	EXPECT_EQ(ec.get()[0].function, "_test_call_error");
	EXPECT_EQ(ec.get()[0].error, "Method/Function Failed, returning: true");
	EXPECT_EQ(ec.get()[0].detail, "Error Calling Function: set_a - Invalid type for argument 0, expected int");
	ec.clear();
	a->call_multilevel("no_such_method", args, 1);
	EXPECT_EQ(ec.count(), 0u);
	memdelete(a);
}

TEST_F(ObjectCoreTest, SetScriptRules) {
	TestScriptLanguage lang;
	Ref<TestScript> script = memnew(TestScript);
	script->language = &lang;
	Ref<TestScript> dead = memnew(TestScript);
	dead->instanceable = false;

	Object *o = memnew(Object);
	Object *listener = memnew(Object);
	int changed = 0;
	// Count "script_changed" through a script on the listener.
	Ref<TestScript> counter = memnew(TestScript);
	counter->add_method("on_changed", [&](TestScriptInstance *, const Variant **, int, Variant::CallError &) {
		changed++;
		return Variant();
	});
	listener->set_script(counter.get_ref_ptr());
	ASSERT_EQ(o->connect("script_changed", listener, "on_changed"), OK);

	o->set_script(script.get_ref_ptr());
	ScriptInstance *first = o->get_script_instance();
	EXPECT_NE(first, nullptr);
	EXPECT_EQ(changed, 1);
	o->set_script(script.get_ref_ptr()); // same script: nothing
	EXPECT_EQ(o->get_script_instance(), first);
	EXPECT_EQ(changed, 1);

	o->set("script/script", Variant(dead.get_ref_ptr()));
	EXPECT_EQ(o->get_script_instance(), nullptr);
	EXPECT_EQ(o->get_script(), dead.get_ref_ptr());
	EXPECT_EQ(changed, 2);

	o->set_script(RefPtr());
	EXPECT_EQ(changed, 3);
	Variant sv = o->get("script/script");
	EXPECT_EQ(sv.get_type(), Variant::OBJECT); // an empty object value, not Nil
	EXPECT_EQ((Object *)sv, nullptr);

	memdelete(o);
	memdelete(listener);
}

TEST_F(ObjectCoreTest, ClearInternalResourcePaths) {
	Node *n = memnew(Node);
	Ref<Resource> internal = memnew(Resource);
	internal->set_path("res://scene.scn::3");
	Ref<Resource> external = memnew(Resource);
	external->set_path("res://tex.res");
	Array arr;
	arr.push_back(internal);
	Dictionary d;
	d["ext"] = external;
	d["list"] = arr;
	n->set_meta("deps", d);
	n->clear_internal_resource_paths();
	EXPECT_EQ(u8(internal->get_path()), "");
	EXPECT_EQ(u8(external->get_path()), "res://tex.res");
	memdelete(n);
}

TEST_F(ObjectCoreTest, ObjectScriptInterface) {
	Object *o = memnew(Object);
	Variant::CallError ce;

	// "call" by name, through the class database.
	Variant name = "get_instance_ID";
	const Variant *args[1] = { &name };
	EXPECT_EQ((int)o->call("call", args, 1, ce), (int)o->get_instance_ID());
	EXPECT_EQ(ce.error, Variant::CallError::CALL_OK);

	Variant sn = StringName("get_instance_ID");
	ASSERT_EQ(sn.get_type(), Variant::STRING); // names travel as strings
	Variant np = NodePath("get_instance_ID");
	const Variant *bad[1] = { &np };
	o->call("call", bad, 1, ce);
	EXPECT_EQ(ce.error, Variant::CallError::CALL_INVALID_ARGUMENT);
	EXPECT_EQ(ce.argument, 0);
	EXPECT_EQ(ce.expected, Variant::STRING);

	o->call("call", nullptr, 0, ce);
	EXPECT_EQ(ce.error, Variant::CallError::CALL_TOO_FEW_ARGUMENTS);

	{
		ErrorCapture ec;
		o->call("emit_signal", nullptr, 0, ce);
		EXPECT_EQ(ce.error, Variant::CallError::CALL_TOO_FEW_ARGUMENTS);
		ASSERT_EQ(ec.count(), 1u);
		EXPECT_EQ(ec.texts()[0], "Condition ' p_argcount<1 ' is true. returned: Variant()");
	}

	// Method descriptions as scripts see them.
	Array methods = o->call("get_method_list");
	bool found_connect = false;
	for (int i = 0; i < methods.size(); i++) {
		Dictionary m = methods[i];
		if (u8(m["name"]) != "connect")
			continue;
		found_connect = true;
		Array margs = m["args"];
		ASSERT_EQ(margs.size(), 5);
		Dictionary target = margs[1];
		EXPECT_EQ(u8(target["name"]), "target");
		EXPECT_EQ((int)target["hint"], (int)PROPERTY_HINT_RESOURCE_TYPE);
		EXPECT_EQ(u8(target["hint_string"]), "Object");
		Dictionary ret = m["return_type"];
		EXPECT_EQ((int)ret["type"], (int)Variant::INT);
		EXPECT_EQ(ret.size(), 3);
	}
	EXPECT_TRUE(found_connect);

	// Constants read like read-only properties.
	EXPECT_EQ((int)o->get("CONNECT_ONESHOT"), 4);
	bool valid = true;
	o->set("CONNECT_ONESHOT", 1, &valid);
	EXPECT_FALSE(valid);
	memdelete(o);
}

TEST_F(ObjectCoreTest, LeakReportAtShutdown) {
	// The report walks every registered object, so run it over a table that
	// holds only this test's objects.
	ObjectTypeDB::register_type<Node>();
	Node *n = memnew(Node);
	Ref<Resource> r = memnew(Resource);
	r->set_name("Stone");
	r->set_path("res://stone.res");
	Object *plain = memnew(Object);

	object_test_set_verbose(true);
	ErrorCapture ec;
	TestOS::get()->begin_capture();
	ObjectDB::cleanup();
	std::string out = TestOS::get()->end_capture();
	object_test_set_verbose(false);

	ASSERT_EQ(ec.count(), 1u);
	EXPECT_EQ(ec.get()[0].error, "ObjectDB Instances still exist!");
	EXPECT_EQ(ec.get()[0].type, HANDLER_TYPE_WARNING);
	EXPECT_NE(out.find("Leaked Instance: Node:" + std::to_string(n->get_instance_ID()) + " - Node Name: Hero\n"), std::string::npos) << out;
	EXPECT_NE(out.find("Leaked Instance: Resource:" + std::to_string(r->get_instance_ID()) +
					  " - Resource Name: Stone Path: res://stone.res\n"),
			std::string::npos)
			<< out;
	EXPECT_NE(out.find("Leaked Instance: Object:" + std::to_string(plain->get_instance_ID()) + "\n"), std::string::npos) << out;
	EXPECT_EQ(ObjectDB::get_object_count(), 0);

	memdelete(n);
	memdelete(plain);
	r.unref();
}
