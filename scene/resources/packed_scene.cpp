#include "scene/resources/packed_scene.h"

#include "core/object_type_db.h"

// ---------------------------------------------------------------------------
// [SECTION] The bundle
// ---------------------------------------------------------------------------

namespace {

// A cursor over a flattened record array. Counts read from the array are
// checked against the integers that remain (in 64 bits) before anything is
// sized by them, so a bundle cannot make the reader allocate more than its
// own length justifies or read past its end.
struct RecordCursor {
	const int *data = nullptr;
	int size = 0;
	int pos = 0;

	bool has(int64_t p_count) const { return p_count >= 0 && p_count <= int64_t(size) - pos; }
	int next() { return data[pos++]; }
};

bool in_table(int p_index, int p_size) {
	return p_index >= 0 && p_index < p_size;
}

bool in_table_or_none(int p_index, int p_size) {
	return p_index == -1 || in_table(p_index, p_size);
}

void append_ints(DVector<int> &r_array, const int *p_ints, int p_count) {
	const int base = r_array.size();
	if (r_array.resize(base + p_count) != OK) {
		return;
	}
	DVector<int>::Write w = r_array.write();
	for (int i = 0; i < p_count; i++) {
		w[base + i] = p_ints[i];
	}
}

// Reads p_count node records. Every index must lie in its table: names and
// values by the sizes given, parent and owner among the p_count records.
bool read_node_records(RecordCursor &c, int p_count, int p_names, int p_values, Vector<PackedScene::NodeData> &r_nodes) {
	CHECK_COND_V(r_nodes.resize(p_count) != OK, false);
	for (int i = 0; i < p_count; i++) {
		PackedScene::NodeData &nd = r_nodes[i];
		CHECK_COND_V(!c.has(PackedScene::NODE_RECORD_FIXED - 1), false);
		nd.parent = c.next();
		nd.owner = c.next();
		nd.type = c.next();
		nd.name = c.next();
		nd.instance = c.next();
		CHECK_COND_V(!in_table_or_none(nd.parent, p_count), false);
		CHECK_COND_V(!in_table_or_none(nd.owner, p_count), false);
		CHECK_COND_V(!in_table(nd.type, p_names), false);
		CHECK_COND_V(!in_table(nd.name, p_names), false);
		CHECK_COND_V(!in_table_or_none(nd.instance, p_values), false);

		const int prop_count = c.next();
		CHECK_COND_V(!c.has(int64_t(prop_count) * 2 + 1), false);
		CHECK_COND_V(nd.properties.resize(prop_count) != OK, false);
		for (int j = 0; j < prop_count; j++) {
			nd.properties[j].name = c.next();
			nd.properties[j].value = c.next();
			CHECK_COND_V(!in_table(nd.properties[j].name, p_names), false);
			CHECK_COND_V(!in_table(nd.properties[j].value, p_values), false);
		}

		const int group_count = c.next();
		CHECK_COND_V(!c.has(group_count), false);
		CHECK_COND_V(nd.groups.resize(group_count) != OK, false);
		for (int j = 0; j < group_count; j++) {
			nd.groups[j] = c.next();
			CHECK_COND_V(!in_table(nd.groups[j], p_names), false);
		}
	}
	return true;
}

bool read_connection_records(RecordCursor &c, int p_count, int p_nodes, int p_names, int p_values, Vector<PackedScene::ConnectionData> &r_conns) {
	CHECK_COND_V(r_conns.resize(p_count) != OK, false);
	for (int i = 0; i < p_count; i++) {
		PackedScene::ConnectionData &cd = r_conns[i];
		CHECK_COND_V(!c.has(PackedScene::CONN_RECORD_FIXED), false);
		cd.from = c.next();
		cd.to = c.next();
		cd.signal = c.next();
		cd.method = c.next();
		cd.flags = c.next();
		CHECK_COND_V(!in_table(cd.from, p_nodes), false);
		CHECK_COND_V(!in_table(cd.to, p_nodes), false);
		CHECK_COND_V(!in_table(cd.signal, p_names), false);
		CHECK_COND_V(!in_table(cd.method, p_names), false);

		const int bind_count = c.next();
		CHECK_COND_V(!c.has(bind_count), false);
		CHECK_COND_V(cd.binds.resize(bind_count) != OK, false);
		for (int j = 0; j < bind_count; j++) {
			cd.binds[j] = c.next();
			CHECK_COND_V(!in_table(cd.binds[j], p_values), false);
		}
	}
	return true;
}

} // namespace

Dictionary PackedScene::_get_bundled_scene() const {
	DVector<String> rnames;
	rnames.resize(names.size());
	if (names.size()) {
		DVector<String>::Write w = rnames.write();
		for (int i = 0; i < names.size(); i++) {
			w[i] = names[i];
		}
	}

	Dictionary d;
	d["names"] = rnames;

	Array rvariants;
	rvariants.resize(variants.size());
	for (int i = 0; i < variants.size(); i++) {
		rvariants[i] = variants[i];
	}
	d["variants"] = rvariants;

	DVector<int> rnodes;
	for (int i = 0; i < nodes.size(); i++) {
		const NodeData &nd = nodes[i];
		const int head[] = { nd.parent, nd.owner, nd.type, nd.name, nd.instance, nd.properties.size() };
		append_ints(rnodes, head, 6);
		for (int j = 0; j < nd.properties.size(); j++) {
			const int pair[] = { nd.properties[j].name, nd.properties[j].value };
			append_ints(rnodes, pair, 2);
		}
		const int group_count = nd.groups.size();
		append_ints(rnodes, &group_count, 1);
		append_ints(rnodes, nd.groups.ptr(), nd.groups.size());
	}
	d["node_count"] = nodes.size();
	d["nodes"] = rnodes;

	DVector<int> rconns;
	for (int i = 0; i < connections.size(); i++) {
		const ConnectionData &cd = connections[i];
		const int head[] = { cd.from, cd.to, cd.signal, cd.method, cd.flags, cd.binds.size() };
		append_ints(rconns, head, 6);
		append_ints(rconns, cd.binds.ptr(), cd.binds.size());
	}
	d["conn_count"] = connections.size();
	d["conns"] = rconns;

	d["version"] = 1;
	return d;
}

void PackedScene::_set_bundled_scene(const Dictionary &d) {
	CHECK_COND(!d.has("names"));
	CHECK_COND(!d.has("variants"));
	CHECK_COND(!d.has("node_count"));
	CHECK_COND(!d.has("nodes"));
	CHECK_COND(!d.has("conn_count"));
	CHECK_COND(!d.has("conns"));

	// An empty names array keeps the table the scene has.
	Vector<StringName> new_names = names;
	const DVector<String> snames = d["names"];
	if (snames.size()) {
		CHECK_COND(new_names.resize(snames.size()) != OK);
		DVector<String>::Read r = snames.read();
		for (int i = 0; i < snames.size(); i++) {
			new_names[i] = r[i];
		}
	}

	Vector<Variant> new_variants;
	const Array svariants = d["variants"];
	CHECK_COND(new_variants.resize(svariants.size()) != OK);
	for (int i = 0; i < svariants.size(); i++) {
		new_variants[i] = svariants[i];
	}

	// Each record takes at least its fixed integers, so a count beyond
	// size / fixed cannot be honest; refusing it first also keeps a forged
	// count from sizing the table.
	const int node_count = d["node_count"];
	Vector<NodeData> new_nodes;
	if (node_count != 0) {
		const DVector<int> snodes = d["nodes"];
		CHECK_COND(node_count < 0 || node_count > snodes.size() / NODE_RECORD_FIXED);
		DVector<int>::Read r = snodes.read();
		RecordCursor c;
		c.data = r.ptr();
		c.size = snodes.size();
		if (!read_node_records(c, node_count, new_names.size(), new_variants.size(), new_nodes)) {
			FAIL_NOW();
		}
	}

	const int conn_count = d["conn_count"];
	Vector<ConnectionData> new_connections;
	if (conn_count != 0) {
		const DVector<int> sconns = d["conns"];
		CHECK_COND(conn_count < 0 || conn_count > sconns.size() / CONN_RECORD_FIXED);
		DVector<int>::Read r = sconns.read();
		RecordCursor c;
		c.data = r.ptr();
		c.size = sconns.size();
		if (!read_connection_records(c, conn_count, node_count, new_names.size(), new_variants.size(), new_connections)) {
			FAIL_NOW();
		}
	}

	names = new_names;
	variants = new_variants;
	nodes = new_nodes;
	connections = new_connections;
}

void PackedScene::clear() {
	names.clear();
	variants.clear();
	nodes.clear();
	connections.clear();
}

// ---------------------------------------------------------------------------
// [SECTION] Script interface
// ---------------------------------------------------------------------------

void PackedScene::register_custom_data_to_otdb() {
	ObjectTypeDB::add_resource_base_extension("scn", get_type_static());
}

void PackedScene::_bind_methods() {
	ObjectTypeDB::bind_method(_MD("can_instance"), &PackedScene::can_instance);
	ObjectTypeDB::bind_method(_MD("_set_bundled_scene"), &PackedScene::_set_bundled_scene);
	ObjectTypeDB::bind_method(_MD("_get_bundled_scene"), &PackedScene::_get_bundled_scene);
	ObjectTypeDB::add_property(get_type_static(), PropertyInfo(Variant::DICTIONARY, "_bundled"), "_set_bundled_scene", "_get_bundled_scene");
}
