#include "scene/resources/packed_scene.h"

#include "core/io/resource_loader.h"
#include "core/object_type_db.h"
#include "scene/main/node.h"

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

// The detail of a report about node record p_index, named by its name
// index (already checked to lie in the table). Handed straight to EXPLAIN:
// a string freed between EXPLAIN and its check would drop the detail (the
// allocator's own checks pass).
String node_record_detail(int p_index, const Vector<StringName> &p_names, int p_name, const String &p_fault) {
	return "Scene node record " + itos(p_index) + " ('" + String(p_names[p_name]) + "') " + p_fault + ".";
}

// Reads p_count node records. Every index must lie in its table: names and
// values by the sizes given, parent and owner among the p_count records.
bool read_node_records(RecordCursor &c, int p_count, const Vector<StringName> &p_name_table, int p_values, Vector<PackedScene::NodeData> &r_nodes) {
	const int p_names = p_name_table.size();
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
		if (!c.has(int64_t(prop_count) * 2 + 1)) {
			EXPLAIN(node_record_detail(i, p_name_table, nd.name,
					prop_count < 0                  ? "has a negative property count (" + itos(prop_count) + ")"
					: c.has(int64_t(prop_count) * 2) ? String("lacks its group count")
													 : "ends inside its " + itos(prop_count) + " properties"));
		}
		CHECK_COND_V(!c.has(int64_t(prop_count) * 2 + 1), false);
		CHECK_COND_V(nd.properties.resize(prop_count) != OK, false);
		for (int j = 0; j < prop_count; j++) {
			nd.properties[j].name = c.next();
			nd.properties[j].value = c.next();
			CHECK_COND_V(!in_table(nd.properties[j].name, p_names), false);
			CHECK_COND_V(!in_table(nd.properties[j].value, p_values), false);
		}

		const int group_count = c.next();
		if (!c.has(group_count)) {
			EXPLAIN(node_record_detail(i, p_name_table, nd.name,
					group_count < 0 ? "has a negative group count (" + itos(group_count) + ")" : "ends inside its " + itos(group_count) + " groups"));
		}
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
		if (!read_node_records(c, node_count, new_names, new_variants.size(), new_nodes)) {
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
// [SECTION] Packing
// ---------------------------------------------------------------------------

int PackedScene::_nm_get_string(const String &p_string, NameMap &name_map) {
	const StringName name = p_string;
	if (const Map<StringName, int>::Element *E = name_map.find(name)) {
		return E->get();
	}
	const int idx = name_map.size();
	name_map[name] = idx;
	return idx;
}

int PackedScene::_vm_get_variant(const Variant &p_variant, VariantMap &variant_map) {
	if (const int *idx = variant_map.getptr(p_variant)) {
		return *idx;
	}
	const int idx = variant_map.size();
	variant_map[p_variant] = idx;
	return idx;
}

Error PackedScene::_parse_node(Node *p_owner, Node *p_node, int p_parent_idx, NameMap &name_map, VariantMap &variant_map, NodeMap &node_map) {
	if (p_node != p_owner && p_node->get_owner() != p_owner) {
		return OK;
	}

	NodeData nd;
	nd.name = _nm_get_string(p_node->get_name(), name_map);
	nd.type = _nm_get_string(p_node->get_type(), name_map);
	nd.parent = p_parent_idx;

	Dictionary instance_state;
	Set<StringName> instance_groups;
	if (p_node != p_owner && p_node->get_filename() != "") {
		const Ref<PackedScene> instance = ResourceLoader::load(p_node->get_filename());
		if (instance.is_null()) {
			return ERR_CANT_OPEN;
		}
		nd.instance = _vm_get_variant(instance, variant_map);
		instance_state = p_node->get_instance_state();
		const Vector<StringName> groups = p_node->get_instance_groups();
		for (int i = 0; i < groups.size(); i++) {
			instance_groups.insert(groups[i]);
		}
	}
	const bool is_instance = nd.instance >= 0;

	List<PropertyInfo> plist;
	p_node->get_property_list(&plist);
	for (const List<PropertyInfo>::Element *E = plist.front(); E; E = E->next()) {
		const PropertyInfo &pi = E->get();
		if (!(pi.usage & PROPERTY_USAGE_STORAGE)) {
			continue;
		}
		const Variant value = p_node->get(pi.name);
		if (!is_instance && (pi.usage & PROPERTY_USAGE_SKIP_IF_ZERO) && value.is_zero()) {
			continue;
		}
		if ((pi.usage & PROPERTY_USAGE_SKIP_IF_ONE) && value.is_one()) {
			continue;
		}
		if (is_instance) {
			if (pi.usage & PROPERTY_USAGE_NO_INSTANCE_STATE) {
				continue;
			}
			const Variant *state = instance_state.getptr(pi.name);
			if (state && *state == value) {
				continue;
			}
		}
		NodeData::Property prop;
		prop.name = _nm_get_string(pi.name, name_map);
		prop.value = _vm_get_variant(value, variant_map);
		nd.properties.push_back(prop);
	}

	List<Node::GroupInfo> groups;
	p_node->get_groups(&groups);
	for (const List<Node::GroupInfo>::Element *E = groups.front(); E; E = E->next()) {
		const Node::GroupInfo &gi = E->get();
		if (!gi.persistent) {
			continue;
		}
		if (is_instance && instance_groups.has(gi.name)) {
			continue;
		}
		nd.groups.push_back(_nm_get_string(gi.name, name_map));
	}

	if (const NodeMap::Element *E = node_map.find(p_node->get_owner())) {
		nd.owner = E->get();
	}

	const int idx = nodes.size();
	node_map[p_node] = idx;
	nodes.push_back(nd);

	for (int i = 0; i < p_node->get_child_count(); i++) {
		const Error err = _parse_node(p_owner, p_node->get_child(i), idx, name_map, variant_map, node_map);
		if (err) {
			return err;
		}
	}
	return OK;
}

Error PackedScene::_parse_connections(Node *p_owner, Node *p_node, NameMap &name_map, VariantMap &variant_map, NodeMap &node_map) {
	if (p_node != p_owner && p_node->get_owner() != p_owner) {
		return OK;
	}

	List<MethodInfo> signals;
	p_node->get_signal_list(&signals);

	CHECK_COND_V(!node_map.has(p_node), ERR_BUG);
	const int idx = node_map[p_node];

	Set<Object::Connection> instance_connections;
	if (nodes[idx].instance >= 0) {
		const Vector<Object::Connection> conns = p_node->get_instance_connections();
		for (int i = 0; i < conns.size(); i++) {
			instance_connections.insert(conns[i]);
		}
	}

	for (const List<MethodInfo>::Element *E = signals.front(); E; E = E->next()) {
		List<Object::Connection> conns;
		p_node->get_signal_connection_list(E->get().name, &conns);
		for (const List<Object::Connection>::Element *F = conns.front(); F; F = F->next()) {
			const Object::Connection &c = F->get();
			if (!(c.flags & CONNECT_PERSIST)) {
				continue;
			}
			if (nodes[idx].instance >= 0 && instance_connections.has(c)) {
				continue;
			}
			Node *target = c.target ? c.target->cast_to<Node>() : nullptr;
			if (!target) {
				continue;
			}
			const NodeMap::Element *T = node_map.find(target);
			if (!T) {
				PRINT_WARNING("Connection to node outside scene??");
				continue;
			}
			ConnectionData cd;
			cd.from = idx;
			cd.to = T->get();
			cd.method = _nm_get_string(c.method, name_map);
			cd.signal = _nm_get_string(c.signal, name_map);
			cd.flags = c.flags;
			for (int i = 0; i < c.binds.size(); i++) {
				cd.binds.push_back(_vm_get_variant(c.binds[i], variant_map));
			}
			connections.push_back(cd);
		}
	}

	for (int i = 0; i < p_node->get_child_count(); i++) {
		const Error err = _parse_connections(p_owner, p_node->get_child(i), name_map, variant_map, node_map);
		if (err) {
			return err;
		}
	}
	return OK;
}

Error PackedScene::pack(Node *p_scene) {
	CHECK_NULL_V(p_scene, ERR_INVALID_PARAMETER);

	clear();
	NameMap name_map;
	VariantMap variant_map;
	NodeMap node_map;

	Error err = _parse_node(p_scene, p_scene, -1, name_map, variant_map, node_map);
	if (err) {
		clear();
		FAIL_NOW_V(err);
	}
	err = _parse_connections(p_scene, p_scene, name_map, variant_map, node_map);
	if (err) {
		clear();
		FAIL_NOW_V(err);
	}

	names.resize(name_map.size());
	for (const NameMap::Element *E = name_map.front(); E; E = E->next()) {
		names[E->get()] = E->key();
	}
	variants.resize(variant_map.size());
	const Variant *K = nullptr;
	while ((K = variant_map.next(K))) {
		variants[variant_map[*K]] = *K;
	}
	return OK;
}

// ---------------------------------------------------------------------------
// [SECTION] Instancing
// ---------------------------------------------------------------------------

namespace {

// The scenes being instanced on this thread, innermost first: a scene found
// here again contains itself through its sub-scenes.
struct InstancingFrame {
	const PackedScene *scene;
	InstancingFrame *outer;
};
thread_local InstancingFrame *instancing_stack = nullptr;

struct InstancingGuard {
	InstancingFrame frame;
	explicit InstancingGuard(const PackedScene *p_scene)
	    : frame{ p_scene, instancing_stack } { instancing_stack = &frame; }
	~InstancingGuard() { instancing_stack = frame.outer; }
	bool is_cycle() const {
		for (const InstancingFrame *f = frame.outer; f; f = f->outer) {
			if (f->scene == frame.scene) {
				return true;
			}
		}
		return false;
	}
};

// The node that stands in for a class that cannot be created: the kind of
// its parent's 3D, GUI or 2D base, when that base is registered.
Node *make_replacement(Node *p_parent) {
	const char *kinds[] = { "Spatial", "Control", "Node2D" };
	if (p_parent) {
		for (const char *kind : kinds) {
			if (p_parent->is_type(kind)) {
				if (ObjectTypeDB::can_instance(kind)) {
					Object *obj = ObjectTypeDB::instance(kind);
					if (Node *node = obj ? obj->cast_to<Node>() : nullptr) {
						return node;
					}
					if (obj) {
						memdelete(obj);
					}
				}
				break;
			}
		}
	}
	return memnew(Node);
}

} // namespace

// Failures of instancing are reported as coming from "instance", whichever
// helper finds them, with the text given.
#define INSTANCE_FAIL_IF(m_cond, m_text)                          \
	if (_ERR_UNLIKELY(m_cond)) {                                  \
		_err_print_error("instance", __FILE__, __LINE__, m_text); \
		return false;                                             \
	}
#define INSTANCE_CHECK_INDEX(m_index, m_size)                      \
	INSTANCE_FAIL_IF(_err_index_out_of_range((m_index), (m_size)), \
	                 "Index " #m_index " out of size (" #m_size ").")

// Builds the nodes of every record into ret_nodes and makes the connections.
// A node made but not yet in its slot is handed back in r_loose, so that the
// caller can free everything on failure.
bool PackedScene::_instance_records(bool p_gen_edit_state, Vector<Node *> &ret_nodes, Node *&r_loose) const {
	const int nc = nodes.size();
	const int sname_count = names.size();
	const int prop_count = variants.size();

	for (int i = 0; i < nc; i++) {
		const NodeData &n = nodes[i];
		INSTANCE_CHECK_INDEX(n.type, sname_count);
		INSTANCE_CHECK_INDEX(n.name, sname_count);
		if (!ObjectTypeDB::is_type_enabled(names[n.type])) {
			continue;
		}

		Node *node = nullptr;
		if (n.instance >= 0) {
			INSTANCE_CHECK_INDEX(n.instance, prop_count);
			const Ref<PackedScene> sdata = variants[n.instance];
			INSTANCE_FAIL_IF(!sdata.is_valid(), "Condition ' !sdata.is_valid() ' is true. returned: __null");
			node = sdata->instance(false);
			INSTANCE_FAIL_IF(!node, "Condition ' !node ' is true. returned: __null");
			r_loose = node;
			if (p_gen_edit_state) {
				node->generate_instance_state();
			}
		} else {
			Object *obj = ObjectTypeDB::instance(names[n.type]);
			node = obj ? obj->cast_to<Node>() : nullptr;
			if (!node) {
				if (obj) {
					memdelete(obj);
				}
				_err_print_error("instance", __FILE__, __LINE__, "Warning node of type " + String(names[n.type]) + " does not exist.", HANDLER_TYPE_WARNING);
				Node *parent = (n.parent >= 0 && n.parent < i) ? ret_nodes[n.parent] : nullptr;
				node = make_replacement(parent);
			}
			r_loose = node;
		}

		const NodeData::Property *nprops = n.properties.ptr();
		for (int j = 0; j < n.properties.size(); j++) {
			INSTANCE_CHECK_INDEX(nprops[j].name, sname_count);
			INSTANCE_CHECK_INDEX(nprops[j].value, prop_count);
			node->set(names[nprops[j].name], variants[nprops[j].value]);
		}

		for (int j = 0; j < n.groups.size(); j++) {
			INSTANCE_CHECK_INDEX(n.groups[j], sname_count);
			node->add_to_group(names[n.groups[j]], true);
		}

		ret_nodes[i] = node;
		r_loose = nullptr;

		if (i == 0) {
			node->_set_name_nocheck(names[n.name]);
		} else {
			INSTANCE_CHECK_INDEX(n.parent, i);
			INSTANCE_FAIL_IF(!ret_nodes[n.parent], "Condition ' !ret_nodes[n.parent] ' is true. returned: __null");
			ret_nodes[n.parent]->_add_child_nocheck(node, names[n.name]);
		}

		if (n.owner >= 0) {
			INSTANCE_CHECK_INDEX(n.owner, i);
			// The owner's class may have made no node: then there is none.
			if (ret_nodes[n.owner]) {
				node->_set_owner_nocheck(ret_nodes[n.owner]);
			}
		}
	}

	INSTANCE_FAIL_IF(!ret_nodes[0], "Condition ' !ret_nodes[0] ' is true. returned: __null");

	for (int i = 0; i < connections.size(); i++) {
		const ConnectionData &c = connections[i];
		INSTANCE_CHECK_INDEX(c.from, nc);
		INSTANCE_CHECK_INDEX(c.to, nc);
		INSTANCE_CHECK_INDEX(c.signal, sname_count);
		INSTANCE_CHECK_INDEX(c.method, sname_count);

		Vector<Variant> binds;
		for (int j = 0; j < c.binds.size(); j++) {
			INSTANCE_CHECK_INDEX(c.binds[j], prop_count);
			binds.push_back(variants[c.binds[j]]);
		}

		if (!ret_nodes[c.from] || !ret_nodes[c.to]) {
			continue;
		}
		ret_nodes[c.from]->connect(names[c.signal], ret_nodes[c.to], names[c.method], binds, c.flags | CONNECT_PERSIST);
	}
	return true;
}

#undef INSTANCE_CHECK_INDEX
#undef INSTANCE_FAIL_IF

Node *PackedScene::instance(bool p_gen_edit_state) const {
	const int nc = nodes.size();
	if (nc == 0) {
		_err_print_error(__FUNCTION__, __FILE__, __LINE__, "Condition ' nc==0 ' is true. returned: __null");
		return nullptr;
	}

	InstancingGuard guard(this);
	if (guard.is_cycle()) {
		_err_print_error("instance", __FILE__, __LINE__, "Condition ' the scene contains itself through its sub-scenes ' is true. returned: __null");
		return nullptr;
	}

	Vector<Node *> ret_nodes;
	CHECK_COND_V(ret_nodes.resize(nc) != OK, nullptr);
	for (int i = 0; i < nc; i++) {
		ret_nodes[i] = nullptr;
	}

	Node *loose = nullptr;
	if (!_instance_records(p_gen_edit_state, ret_nodes, loose)) {
		// Free every top of what was built: a node without parent takes its
		// subtree with it.
		if (loose) {
			memdelete(loose);
		}
		Vector<Node *> tops;
		for (int i = 0; i < nc; i++) {
			if (ret_nodes[i] && !ret_nodes[i]->get_parent()) {
				tops.push_back(ret_nodes[i]);
			}
		}
		for (int i = tops.size() - 1; i >= 0; i--) {
			memdelete(tops[i]);
		}
		return nullptr;
	}

	Node *root = ret_nodes[0];
	const String path = get_path();
	if (path != "" && path.find("::") == -1) {
		root->set_filename(path);
	}
	root->notification(Node::NOTIFICATION_INSTANCED);
	return root;
}

// ---------------------------------------------------------------------------
// [SECTION] Script interface
// ---------------------------------------------------------------------------

void PackedScene::register_custom_data_to_otdb() {
	ObjectTypeDB::add_resource_base_extension("scn", get_type_static());
}

void PackedScene::_bind_methods() {
	ObjectTypeDB::bind_method(_MD("pack", "path:Node"), &PackedScene::pack);
	ObjectTypeDB::bind_method(_MD("instance:Node"), &PackedScene::instance, DEFVAL(false));
	ObjectTypeDB::bind_method(_MD("can_instance"), &PackedScene::can_instance);
	ObjectTypeDB::bind_method(_MD("_set_bundled_scene"), &PackedScene::_set_bundled_scene);
	ObjectTypeDB::bind_method(_MD("_get_bundled_scene"), &PackedScene::_get_bundled_scene);
	ObjectTypeDB::add_property(get_type_static(), PropertyInfo(Variant::DICTIONARY, "_bundled"), "_set_bundled_scene", "_get_bundled_scene");
}
