#pragma once

// PackedScene: a node tree stored as four flat tables, so that it can be
// saved, loaded and turned back into nodes any number of times.
//
//   names        every StringName the scene uses (node, class, property,
//                group, signal and method names)
//   variants     every value (property values, bound arguments, references
//                to the PackedScenes that sub-scene instances come from)
//   nodes        one record per node, the root first; a record refers to
//                other records and to the two tables above by index
//   connections  one record per stored signal connection
//
// An index is a plain zero-based position in its table; -1 ("none") occurs
// only in a node's `parent`, `owner` and `instance`. Packing lists the nodes
// in pre-order, so `parent` and `owner` are always below the record's own
// index; instancing relies on that and checks it.
//
// The tables leave and enter the resource as one Dictionary, the "_bundled"
// property (see _get_bundled_scene for its layout). Bundles come from files,
// so the reader trusts nothing: it parses into temporaries, bounds every
// count and every index against its table and replaces the tables only when
// the whole bundle is sound.

#include "core/hash_map.h"
#include "core/map.h"
#include "core/resource.h"

class Node;

class PackedScene : public Resource {
	OV_CLASS(PackedScene, Resource);

public:
	struct NodeData {
		struct Property {
			int name = 0;  // names
			int value = 0; // variants
		};
		int parent = -1;             // nodes; -1 for the root
		int owner = -1;              // nodes; -1 when the owner is not a stored node
		int type = 0;                // names: the class name
		int name = 0;                // names: the node's name
		int instance = -1;           // variants: the PackedScene this node instances, or -1
		Vector<Property> properties; // applied in this order
		Vector<int> groups;          // names
	};

	struct ConnectionData {
		int from = 0;      // nodes
		int to = 0;        // nodes
		int signal = 0;    // names
		int method = 0;    // names
		int flags = 0;     // Object::ConnectFlags, as connected
		Vector<int> binds; // variants
	};

	// Integers per record before its variable parts: parent, owner, type,
	// name, instance, property count, group count / from, to, signal, method,
	// flags, bind count.
	enum {
		NODE_RECORD_FIXED = 7,
		CONN_RECORD_FIXED = 6,
	};

private:
	Vector<StringName> names;
	Vector<Variant> variants;
	Vector<NodeData> nodes;
	Vector<ConnectionData> connections;

	typedef Map<StringName, int> NameMap;
	typedef HashMap<Variant, int, VariantHasher> VariantMap;
	typedef Map<Node *, int> NodeMap;

	Error _parse_node(Node *p_owner, Node *p_node, int p_parent_idx, NameMap &name_map, VariantMap &variant_map, NodeMap &node_map);
	Error _parse_connections(Node *p_owner, Node *p_node, NameMap &name_map, VariantMap &variant_map, NodeMap &node_map);
	static int _nm_get_string(const String &p_string, NameMap &name_map);
	static int _vm_get_variant(const Variant &p_variant, VariantMap &variant_map);
	bool _instance_records(bool p_gen_edit_state, Vector<Node *> &ret_nodes, Node *&r_loose) const;

protected:
	static void _bind_methods();

public:
	// Records "scn" as the file extension of packed scenes.
	static void register_custom_data_to_otdb();
	virtual String get_base_extension() const override { return "scn"; }

	// The bundle: {"names": StringArray, "variants": Array, "node_count":
	// int, "nodes": IntArray, "conn_count": int, "conns": IntArray,
	// "version": 1}. A node record is parent, owner, type, name, instance,
	// P, P pairs (name, value), G, G group indices: 7 + 2P + G integers. A
	// connection record is from, to, signal, method, flags, B, B bind
	// indices: 6 + B integers. Records follow each other with nothing in
	// between.
	Dictionary _get_bundled_scene() const;
	// Replaces the tables from a bundle. A missing key, a count that does not
	// fit the integers that follow, or an index outside its table reports an
	// error and leaves all four tables as they were. An empty "names" array
	// keeps the current names table (bundles that share a names table with
	// an earlier one rely on it); "version" is not read.
	void _set_bundled_scene(const Dictionary &p_dictionary);

	// Replaces the tables with the tree under p_scene: the root, the nodes it
	// owns (a node it does not own is left out with its whole subtree), their
	// stored properties, persistent groups and persistent connections; for a
	// sub-scene instance only what differs from its instance state. Each name
	// and each value is stored once. After an error the tables are empty.
	Error pack(Node *p_scene);

	// A new tree built from the tables, owned by the caller; null on failure,
	// with nothing left behind. Records are checked as they are applied:
	// every index against its table, parent and owner below the record's own
	// index. A scene that contains itself through its sub-scenes fails
	// instead of recursing. A record whose class is disabled or unknown makes
	// no node; an owner in such an empty slot leaves the node without owner,
	// and an empty root slot fails the whole call.
	Node *instance(bool p_gen_edit_state = false) const;
	bool can_instance() const { return nodes.size() > 0; }
	void clear();

	// Read access for tools and tests.
	const Vector<StringName> &get_names() const { return names; }
	const Vector<Variant> &get_variants() const { return variants; }
	const Vector<NodeData> &get_nodes() const { return nodes; }
	const Vector<ConnectionData> &get_connections() const { return connections; }

	PackedScene() {}
};
