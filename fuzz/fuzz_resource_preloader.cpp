// ResourcePreloader::_set_resources on random stored forms: never a crash,
// and a model decides what the table holds. The model: a form that is not
// exactly two elements, or whose name and resource lists differ in length,
// leaves the table empty; otherwise every element that is a resource is
// stored under its name, a later one replacing an earlier one of the same
// name, and every other element is skipped. The stored form written back
// must read into an equal table.
//
// Input: the first byte picks the form. 0: the rest is an encoded Variant
// (decode_variant), used when it is an Array. Otherwise the bytes choose a
// form of a few names (often repeated) and elements that are resources,
// nulls or other values, with the lists' lengths now and then apart.

#include "core/io/marshalls.h"
#include "fuzz/fuzz_scene_setup.h"
#include "scene/main/resource_preloader.h"

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>

namespace {

[[noreturn]] void fail(const char *p_what) {
	fprintf(stderr, "resource_preloader: %s\n", p_what);
	abort();
}

std::string text(const String &p_s) {
	return p_s.utf8().get_data();
}

Array structured_form(FuzzReader &r, const Vector<RES> &p_pool) {
	const int count = r.u8() % 6;
	DVector<String> names;
	Array values;
	for (int i = 0; i < count; i++) {
		names.push_back(String("r") + String::num(r.u8() % 4));
		const uint8_t kind = r.u8() % 4;
		if (kind == 0) {
			values.push_back(Variant());
		} else if (kind == 1) {
			values.push_back(int(r.u8()));
		} else {
			values.push_back(p_pool[r.u8() % p_pool.size()]);
		}
	}
	const uint8_t shape = r.u8();
	if (shape == 1) {
		names.push_back("extra");
	}
	Array form;
	form.push_back(names);
	form.push_back(values);
	if (shape == 2) {
		form.push_back(Variant());
	}
	return form;
}

std::map<std::string, const Object *> model(const Array &p_form) {
	std::map<std::string, const Object *> table;
	if (p_form.size() != 2) {
		return table;
	}
	const DVector<String> names = p_form[0];
	const Array values = p_form[1];
	if (names.size() != values.size()) {
		return table;
	}
	for (int i = 0; i < values.size(); i++) {
		const RES res = values[i];
		if (res.is_valid()) {
			table[text(names[i])] = res.ptr();
		}
	}
	return table;
}

std::map<std::string, const Object *> contents(ResourcePreloader *p) {
	std::map<std::string, const Object *> table;
	List<StringName> names;
	p->get_resource_list(&names);
	for (const List<StringName>::Element *E = names.front(); E; E = E->next()) {
		table[text(E->get())] = p->get_resource(E->get()).ptr();
	}
	return table;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
	// The preloader needs only the class database and the scene's names: no
	// SceneTree runs, so no world servers.
	FuzzScene scene;
	scene.world_servers = false;
	scene.record = false;
	fuzz_scene_setup(scene);
	return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *p_data, size_t p_size) {
	if (p_size == 0) {
		return 0;
	}
	Vector<RES> pool;
	for (int i = 0; i < 3; i++) {
		pool.push_back(RES(memnew(Resource)));
	}
	Array form;
	if (p_data[0] == 0) {
		Variant v;
		int used = 0;
		if (decode_variant(v, p_data + 1, int(p_size - 1), &used) != OK || v.get_type() != Variant::ARRAY) {
			return 0;
		}
		form = v;
	} else {
		FuzzReader r(p_data + 1, p_size - 1);
		form = structured_form(r, pool);
	}

	ResourcePreloader *pre = memnew(ResourcePreloader);
	pre->add_resource("old", pool[0]);
	pre->_set_resources(form);
	const std::map<std::string, const Object *> expected = model(form);
	if (contents(pre) != expected) {
		fail("the table differs from the model's");
	}

	ResourcePreloader *copy = memnew(ResourcePreloader);
	copy->_set_resources(pre->_get_resources());
	if (contents(copy) != expected) {
		fail("the stored form does not read back the same table");
	}
	memdelete(copy);
	memdelete(pre);
	return 0;
}
