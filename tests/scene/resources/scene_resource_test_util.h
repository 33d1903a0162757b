#pragma once

// Shared by the tests of the scene resources: a fixture that registers the
// classes under test (and the resource formats, for the save/load cases) and
// a receiver that counts "changed" signals.

#include <gtest/gtest.h>

#include "core/core_string_names.h"
#include "core/io/resource_loader.h"
#include "core/io/resource_saver.h"
#include "core/object_type_db.h"
#include "tests/support/bin_test_resource.h"
#include "tests/support/object_test_support.h"
#include "tests/support/temp_dir.h"

class ChangeCounter : public Object {
	OV_CLASS(ChangeCounter, Object);

public:
	int count = 0;
	void _changed() { count++; }

	static void _bind_methods() { ObjectTypeDB::bind_method(_MD("_changed"), &ChangeCounter::_changed); }

	// Counts the "changed" signals of p_source while it lives.
	explicit ChangeCounter(Object *p_source = nullptr) {
		if (p_source)
			p_source->connect(CoreStringNames::singleton->changed, this, "_changed");
	}
};

template <class... T>
class SceneResourceTest : public ObjectTest {
protected:
	TempDir dir{ "orvane_sceneres" };

	void SetUp() override {
		ObjectTest::SetUp();
		BinTestResource::setup(true);
		if (!ObjectTypeDB::type_exists("ChangeCounter"))
			ObjectTypeDB::register_type<ChangeCounter>();
		(register_once<T>(), ...);
	}
	void TearDown() override {
		BinTestResource::teardown();
		ObjectTest::TearDown();
	}

	template <class C>
	static void register_once() {
		if (!ObjectTypeDB::type_exists(C::get_type_static()))
			ObjectTypeDB::register_type<C>();
	}

	// Saves p_res as p_name (".res" binary, ".xml" XML) and loads it back
	// without the cache.
	RES save_and_load(const RES &p_res, const char *p_name) {
		String path = dir.spath(p_name);
		EXPECT_EQ(ResourceSaver::save(path, p_res), OK);
		Error err = FAILED;
		RES loaded = ResourceLoader::load(path, "", true, &err);
		EXPECT_EQ(err, OK);
		return loaded;
	}
};
