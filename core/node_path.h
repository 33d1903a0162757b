#pragma once

// NodePath: the parsed form of a path through the scene tree.
//
// Text form: an optional leading "/" (absolute: the path starts at the tree's
// root), node names joined by "/", then each sub-name and finally the
// property, each preceded by ":". In "/root/Player/Sprite:texture:size" the
// names are root, Player and Sprite, the sub-name is texture and the property
// size. ".." and "." are ordinary names here.
//
// A NodePath is one pointer to a shared PathData {refcount, property, path,
// subpath, absolute}; null for the empty path. PathData is never written after
// it is built, so paths may be copied and read from several threads (the count
// is atomic and is never raised from 0).

#include "core/safe_refcount.h"
#include "core/string_db.h"
#include "core/ustring.h"
#include "core/vector.h"

class NodePath {
	struct PathData {
		SafeRefCount refcount;
		StringName property; // the empty name when there is none
		Vector<StringName> path;
		Vector<StringName> subpath;
		bool absolute;
	};

	PathData *data = nullptr;

	void unref();
	void _build(const Vector<StringName> &p_path, const Vector<StringName> &p_subpath, bool p_absolute, const StringName &p_property);

public:
	bool is_absolute() const;
	int get_name_count() const;
	StringName get_name(int p_idx) const;
	int get_subname_count() const;
	StringName get_subname(int p_idx) const;
	Vector<StringName> get_names() const;
	Vector<StringName> get_subnames() const;
	StringName get_property() const;

	// Relative path from this absolute path to another absolute one.
	NodePath rel_path_to(const NodePath &p_np) const;

	bool is_empty() const { return data == nullptr; }

	operator String() const;

	// Order-independent: the xor of the names' and sub-names' hashes, the
	// absolute flag and the property's hash.
	uint32_t hash() const;

	bool operator==(const NodePath &p_path) const;
	bool operator!=(const NodePath &p_path) const;
	void operator=(const NodePath &p_path);

	// An empty names vector gives the empty path whatever else is given. The
	// property is interned from its text (String form), so an empty text
	// gives a name interned from the empty text, not the empty name.
	NodePath(const Vector<StringName> &p_path, bool p_absolute, const String &p_property = "");
	NodePath(const Vector<StringName> &p_path, const Vector<StringName> &p_subpath, bool p_absolute, const String &p_property = "");
	NodePath(const NodePath &p_path);
	NodePath(const String &p_path);

	// Rebuilds a path from parts taken off another one, so that the result
	// is == to it: the property is kept by identity (the empty name stays the
	// empty name), and a path without names is still made when it is
	// absolute or has a property, as the text parser makes it. No names, not
	// absolute and an empty property text give the empty path.
	static NodePath from_parts(const Vector<StringName> &p_path, const Vector<StringName> &p_subpath, bool p_absolute, const StringName &p_property);

	NodePath() {}
	~NodePath() { unref(); }
};
