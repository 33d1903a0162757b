// PackedScene::_set_bundled_scene on random bundles: never a crash, an
// overrun or an allocation sized by an unchecked count; and a model decides
// the outcome. The model reads the flattened records its own way (std::vector,
// 64-bit arithmetic) and says whether every count fits and every index lies
// in its table. Accepted bundles must come back from _get_bundled_scene as the
// records read (the names table kept when "names" is empty), and survive a
// second trip unchanged; refused ones must leave the previous tables intact.
//
// Accepted bundles are then instanced: whatever their records say, the call
// returns a tree or null and leaves nothing behind (the leak check sees every
// node). A tree it returns packs again into tables that instance again.
//
// A second oracle builds a random tree of nodes (owned and stray children,
// persistent and passing groups and connections with bound values), packs
// it, reads the written bundle into a fresh scene and requires the same
// tables, then instances that scene and packs the result: the tables again.
//
// Input: the first byte picks the form. 0: the rest is an encoded Variant
// (decode_variant), used as the bundle when it is a Dictionary. 1: the rest
// builds a tree for the second oracle. Otherwise the bytes drive a bundle of small tables whose counts and indices are mostly
// sound, so that the accepting paths are reached as often as the refusals.

#include "core/core_string_names.h"
#include "core/io/marshalls.h"
#include "core/object_type_db.h"
#include "fuzz/fuzz_core_setup.h"
#include "scene/main/node.h"
#include "scene/resources/packed_scene.h"
#include "scene/scene_string_names.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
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

	// Name 0 is a class that can be made, so that instancing gets past the
	// first record.
	DVector<String> names;
	for (int i = 0; i < nnames; i++) {
		names.push_back(i ? String("n") + String::num(i) : String("Node"));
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

// A tree of up to 12 nodes under a root that owns most of them.
Node *random_tree(FuzzReader &r) {
	Node *root = memnew(Node);
	root->set_name("Root");
	Vector<Node *> all;
	all.push_back(root);
	const int count = r.u8() % 12;
	for (int i = 0; i < count; i++) {
		Node *parent = all[r.u8() % all.size()];
		Node *n = memnew(Node);
		n->set_name(String("N") + String::num(r.u8() % 4));
		parent->add_child(n);
		const uint8_t flags = r.u8();
		if (!(flags & 1)) {
			n->set_owner(root);
		}
		if (flags & 2) {
			n->add_to_group(String("g") + String::num(r.u8() % 3), flags & 4);
		}
		if (flags & 8) {
			n->set_meta("m", int(r.u8()));
		}
		all.push_back(n);
	}
	const int conns = r.u8() % 6;
	for (int i = 0; i < conns; i++) {
		Node *from = all[r.u8() % all.size()];
		Node *to = all[r.u8() % all.size()];
		const uint8_t flags = r.u8();
		Vector<Variant> binds;
		for (int j = 0; j < (flags >> 4) % 3; j++) {
			binds.push_back(j ? Variant(r.u8()) : Variant(String("b") + String::num(r.u8() % 3)));
		}
		from->connect(flags & 1 ? "renamed" : "enter_tree", to, flags & 2 ? "queue_free" : "print_tree", binds,
		              (flags & 4 ? Object::CONNECT_PERSIST : 0) | (flags & 8 ? Object::CONNECT_DEFERRED : 0));
	}
	return root;
}

bool same_tables(const Ref<PackedScene> &a, const Ref<PackedScene> &b) {
	const Dictionary da = a->_get_bundled_scene();
	const Dictionary db = b->_get_bundled_scene();
	return to_std(da["nodes"]) == to_std(db["nodes"]) && to_std(da["conns"]) == to_std(db["conns"]) &&
	       names_of(da) == names_of(db) && Array(da["variants"]).size() == Array(db["variants"]).size();
}

// The connection records as texts, sorted: a node's connections of one signal
// come out in the order of their targets' instance IDs, which follow the
// order the nodes were made in, not the tree order.
std::vector<std::string> connection_texts(const Ref<PackedScene> &p_scene) {
	std::vector<std::string> out;
	const Vector<PackedScene::ConnectionData> &conns = p_scene->get_connections();
	for (int i = 0; i < conns.size(); i++) {
		const PackedScene::ConnectionData &c = conns[i];
		String t = String::num(c.from) + ">" + String::num(c.to) + " " + String(p_scene->get_names()[c.signal]) + " " +
		           String(p_scene->get_names()[c.method]) + " " + String::num(c.flags);
		for (int j = 0; j < c.binds.size(); j++) {
			t += " " + String(p_scene->get_variants()[c.binds[j]]);
		}
		out.push_back(t.utf8().get_data());
	}
	std::sort(out.begin(), out.end());
	return out;
}

void tree_round_trip(FuzzReader &r) {
	Node *root = random_tree(r);
	Ref<PackedScene> packed = memnew(PackedScene);
	if (packed->pack(root) != OK) {
		fail("a tree of plain nodes did not pack");
	}
	memdelete(root);

	Ref<PackedScene> read = memnew(PackedScene);
	read->_set_bundled_scene(packed->_get_bundled_scene());
	if (!same_tables(read, packed)) {
		fail("a packed bundle does not read back the same tables");
	}
	Node *copy = read->instance();
	if (!copy) {
		fail("a packed tree does not instance");
	}
	Ref<PackedScene> again = memnew(PackedScene);
	if (again->pack(copy) != OK || to_std(again->_get_bundled_scene()["nodes"]) != to_std(packed->_get_bundled_scene()["nodes"]) ||
	    connection_texts(again) != connection_texts(packed)) {
		fail("pack(instance()) differs from the tables instanced");
	}
	memdelete(copy);

	// A tree made by instancing is made in tree order: from then on the
	// tables are a fixed point.
	Node *third = again->instance();
	Ref<PackedScene> last = memnew(PackedScene);
	if (!third || last->pack(third) != OK || !same_tables(last, again)) {
		fail("pack(instance()) of an instanced tree differs");
	}
	memdelete(third);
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
	SceneStringNames::create();
	Node::init_node_hrcr();
	ObjectTypeDB::register_type<Node>();
	ObjectTypeDB::register_type<PackedScene>();
	// Shut down as the engine does, so the leak check at exit sees nothing.
	atexit([]() {
		SceneStringNames::free();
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
	if (p_data[0] == 1) {
		FuzzReader r(p_data + 1, p_size - 1);
		tree_round_trip(r);
		return 0;
	}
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

	// Values that stand for sub-scenes are never scenes here: such records
	// fail, which exercises the clean-up after a partial tree.
	if (Node *tree = scene->instance()) {
		Ref<PackedScene> repacked = memnew(PackedScene);
		if (repacked->pack(tree) != OK) {
			fail("an instanced tree does not pack");
		}
		Node *second = repacked->instance();
		if (!second) {
			fail("a repacked tree does not instance");
		}
		memdelete(second);
		memdelete(tree);
	}
	return 0;
}
