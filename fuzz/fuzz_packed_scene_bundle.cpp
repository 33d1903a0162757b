// PackedScene::_set_bundled_scene on random bundles: never a crash, an
// overrun or an allocation sized by an unchecked count; and a model decides
// the outcome. The model reads the flattened records its own way (std::vector,
// 64-bit arithmetic) and says whether every count fits and every index lies
// in its table. Accepted bundles must come back from _get_bundled_scene as the
// records read (the names table kept when "names" is empty), and survive a
// second trip unchanged; refused ones must leave the previous tables intact.
//
// Input: the first byte picks the form. 0: the rest is an encoded Variant
// (decode_variant), used as the bundle when it is a Dictionary. Otherwise the
// bytes drive a bundle of small tables whose counts and indices are mostly
// sound, so that the accepting paths are reached as often as the refusals.

#include "core/core_string_names.h"
#include "core/io/marshalls.h"
#include "core/object_type_db.h"
#include "fuzz/fuzz_core_setup.h"
#include "scene/resources/packed_scene.h"

#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

std::vector<int> to_std(const Variant &p_v) {
	const DVector<int> a = p_v;
	std::vector<int> out(a.size());
	for (int i = 0; i < a.size(); i++) {
		out[i] = a[i];
	}
	return out;
}

std::vector<String> names_of(const Dictionary &p_bundle) {
	const DVector<String> a = p_bundle["names"];
	std::vector<String> out;
	for (int i = 0; i < a.size(); i++) {
		out.push_back(a[i]);
	}
	return out;
}

[[noreturn]] void fail(const char *p_what) {
	fprintf(stderr, "packed_scene_bundle: %s\n", p_what);
	abort();
}

// What a sound reader accepts; on acceptance r_nodes and r_conns hold the
// integers of exactly the counted records.
bool model_accepts(const Dictionary &d, int p_current_names, std::vector<int> &r_nodes, std::vector<int> &r_conns) {
	const char *keys[] = { "names", "variants", "node_count", "nodes", "conn_count", "conns" };
	for (const char *k : keys) {
		if (!d.has(k)) {
			return false;
		}
	}
	const int64_t nnames = DVector<String>(d["names"]).size() ? DVector<String>(d["names"]).size() : p_current_names;
	const int64_t nvalues = Array(d["variants"]).size();
	const int64_t node_count = int(d["node_count"]);
	const int64_t conn_count = int(d["conn_count"]);
	if (node_count < 0 || conn_count < 0) {
		return false;
	}
	auto in = [](int64_t i, int64_t n) { return i >= 0 && i < n; };
	auto in_or_none = [&](int64_t i, int64_t n) { return i == -1 || in(i, n); };

	r_nodes.clear();
	if (node_count) {
		const std::vector<int> a = to_std(d["nodes"]);
		size_t p = 0;
		auto take = [&](int64_t n) { return n >= 0 && uint64_t(n) <= a.size() - p; };
		for (int64_t i = 0; i < node_count; i++) {
			if (!take(6)) {
				return false;
			}
			if (!in_or_none(a[p], node_count) || !in_or_none(a[p + 1], node_count) || !in(a[p + 2], nnames) ||
			    !in(a[p + 3], nnames) || !in_or_none(a[p + 4], nvalues)) {
				return false;
			}
			const int64_t props = a[p + 5];
			p += 6;
			if (!take(props * 2 + 1)) {
				return false;
			}
			for (int64_t j = 0; j < props; j++) {
				if (!in(a[p + 2 * j], nnames) || !in(a[p + 2 * j + 1], nvalues)) {
					return false;
				}
			}
			p += props * 2;
			const int64_t groups = a[p++];
			if (!take(groups)) {
				return false;
			}
			for (int64_t j = 0; j < groups; j++) {
				if (!in(a[p + j], nnames)) {
					return false;
				}
			}
			p += groups;
		}
		r_nodes.assign(a.begin(), a.begin() + p);
	}

	r_conns.clear();
	if (conn_count) {
		const std::vector<int> a = to_std(d["conns"]);
		size_t p = 0;
		auto take = [&](int64_t n) { return n >= 0 && uint64_t(n) <= a.size() - p; };
		for (int64_t i = 0; i < conn_count; i++) {
			if (!take(6)) {
				return false;
			}
			if (!in(a[p], node_count) || !in(a[p + 1], node_count) || !in(a[p + 2], nnames) || !in(a[p + 3], nnames)) {
				return false;
			}
			const int64_t binds = a[p + 5];
			p += 6;
			if (!take(binds)) {
				return false;
			}
			for (int64_t j = 0; j < binds; j++) {
				if (!in(a[p + j], nvalues)) {
					return false;
				}
			}
			p += binds;
		}
		r_conns.assign(a.begin(), a.begin() + p);
	}
	return true;
}

// Small tables; each index is in range unless its byte's top bit is set.
Dictionary structured_bundle(FuzzReader &r) {
	const int nnames = r.u8() % 6;
	const int nvalues = r.u8() % 4;
	const int node_count = r.u8() % 5;
	const int conn_count = r.u8() % 4;
	auto index = [&](int n, bool allow_none) -> int {
		const uint8_t b = r.u8();
		if (b & 0x80) {
			return int(int8_t(r.u8())) * (b & 0x40 ? 100000 : 1);
		}
		if (allow_none && (b & 0x40)) {
			return -1;
		}
		return n ? b % n : 0;
	};
	auto count = [&]() -> int {
		const uint8_t b = r.u8();
		return (b & 0x80) ? int(int16_t(r.u16())) : b % 3;
	};

	DVector<String> names;
	for (int i = 0; i < nnames; i++) {
		names.push_back(String("n") + String::num(i));
	}
	Array values;
	for (int i = 0; i < nvalues; i++) {
		values.push_back(i);
	}
	DVector<int> nodes;
	for (int i = 0; i < node_count; i++) {
		nodes.push_back(index(node_count, true));
		nodes.push_back(index(node_count, true));
		nodes.push_back(index(nnames, false));
		nodes.push_back(index(nnames, false));
		nodes.push_back(index(nvalues, true));
		const int props = count();
		nodes.push_back(props);
		for (int j = 0; j < props && j < 8; j++) {
			nodes.push_back(index(nnames, false));
			nodes.push_back(index(nvalues, false));
		}
		const int groups = count();
		nodes.push_back(groups);
		for (int j = 0; j < groups && j < 8; j++) {
			nodes.push_back(index(nnames, false));
		}
	}
	DVector<int> conns;
	for (int i = 0; i < conn_count; i++) {
		conns.push_back(index(node_count, false));
		conns.push_back(index(node_count, false));
		conns.push_back(index(nnames, false));
		conns.push_back(index(nnames, false));
		conns.push_back(r.u8());
		const int binds = count();
		conns.push_back(binds);
		for (int j = 0; j < binds && j < 8; j++) {
			conns.push_back(index(nvalues, false));
		}
	}
	// Trailing integers, a count off by one or a missing key, now and then.
	while (r.remaining() && r.u8() == 0xEE) {
		nodes.push_back(r.i16());
	}
	Dictionary d;
	d["names"] = names;
	d["variants"] = values;
	d["node_count"] = node_count + (r.u8() == 0xDD ? 1 : 0);
	d["nodes"] = nodes;
	d["conn_count"] = conn_count;
	d["conns"] = conns;
	const uint8_t drop = r.u8();
	if (drop < 6) {
		const char *keys[] = { "names", "variants", "node_count", "nodes", "conn_count", "conns" };
		d.erase(keys[drop]);
	}
	return d;
}

Dictionary previous_bundle() {
	Dictionary d;
	DVector<String> names;
	names.push_back("Root");
	names.push_back("Node");
	d["names"] = names;
	d["variants"] = Array();
	d["node_count"] = 1;
	DVector<int> nodes;
	const int rec[] = { -1, -1, 1, 0, -1, 0, 0 };
	for (int v : rec) {
		nodes.push_back(v);
	}
	d["nodes"] = nodes;
	d["conn_count"] = 0;
	d["conns"] = DVector<int>();
	return d;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
	fuzz_core_setup();
	CoreStringNames::create();
	ObjectTypeDB::init();
	ObjectTypeDB::register_type<PackedScene>();
	// Shut down as the engine does, so the leak check at exit sees nothing.
	atexit([]() {
		ObjectTypeDB::cleanup();
		CoreStringNames::free();
	});
	return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *p_data, size_t p_size) {
	if (p_size == 0) {
		return 0;
	}
	Dictionary bundle;
	if (p_data[0] == 0) {
		Variant v;
		int used = 0;
		if (decode_variant(v, p_data + 1, int(p_size - 1), &used) != OK || v.get_type() != Variant::DICTIONARY) {
			return 0;
		}
		bundle = v;
	} else {
		FuzzReader r(p_data + 1, p_size - 1);
		bundle = structured_bundle(r);
	}

	Ref<PackedScene> scene = memnew(PackedScene);
	const Dictionary prev = previous_bundle();
	scene->_set_bundled_scene(prev);
	const Dictionary before = scene->_get_bundled_scene();

	std::vector<int> model_nodes, model_conns;
	const bool accept = model_accepts(bundle, scene->get_names().size(), model_nodes, model_conns);
	scene->_set_bundled_scene(bundle);
	const Dictionary after = scene->_get_bundled_scene();

	if (!accept) {
		if (to_std(after["nodes"]) != to_std(before["nodes"]) || to_std(after["conns"]) != to_std(before["conns"]) ||
		    names_of(after) != names_of(before) || Array(after["variants"]).size() != Array(before["variants"]).size()) {
			fail("a refused bundle changed the tables");
		}
		return 0;
	}
	if (to_std(after["nodes"]) != model_nodes || to_std(after["conns"]) != model_conns) {
		fail("accepted records differ from the model's");
	}
	const std::vector<String> in_names = names_of(bundle);
	if (!in_names.empty() && names_of(after) != in_names) {
		fail("accepted names differ from the bundle's");
	}
	if (in_names.empty() && names_of(after) != names_of(before)) {
		fail("an empty names array did not keep the table");
	}

	Ref<PackedScene> again = memnew(PackedScene);
	again->_set_bundled_scene(after);
	const Dictionary twice = again->_get_bundled_scene();
	if (to_std(twice["nodes"]) != model_nodes || to_std(twice["conns"]) != model_conns || names_of(twice) != names_of(after)) {
		fail("a written bundle does not read back the same");
	}
	return 0;
}
