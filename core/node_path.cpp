/*
 * Parses path text into a shared block of names, sub-names and a property, and answers queries,
 * comparisons and text conversion from that block. The constructors and from_parts fill the block
 * through _build before any other NodePath can see it. Copying and assignment then only add a
 * share, and unref gives one back. A null block is the empty path, so each reader tests for it
 * before looking inside.
 */
#include "core/node_path.h"

#include <new>

#include "core/error_macros.h"
#include "core/os/memory.h"

// The last holder runs the destructor by hand, because the block was made by placement new in raw
// memory. The pointer is cleared in either case, so this path becomes empty and a second call does
// nothing.
void NodePath::unref() {
	if (data && data->refcount.unref()) {
		data->~PathData();
		Memory::free_static(data);
	}
	data = nullptr;
}

// Overwrites data without releasing what it held, so call it only on a path that is still empty.
// If the allocation fails, the path stays empty.
void NodePath::_build(const Vector<StringName> &p_path, const Vector<StringName> &p_subpath, bool p_absolute, const StringName &p_property) {
	void *mem = Memory::alloc_static(sizeof(PathData), "");
	CHECK_COND(!mem);
	data = new (mem) PathData;
	data->refcount.init();
	data->property = p_property;
	data->path = p_path;
	data->subpath = p_subpath;
	data->absolute = p_absolute;
}

bool NodePath::is_absolute() const {
	return data && data->absolute;
}

int NodePath::get_name_count() const {
	return data ? data->path.size() : 0;
}

StringName NodePath::get_name(int p_idx) const {
	CHECK_COND_V(!data, StringName());
	CHECK_INDEX_V(p_idx, data->path.size(), StringName());
	return data->path[p_idx];
}

int NodePath::get_subname_count() const {
	return data ? data->subpath.size() : 0;
}

StringName NodePath::get_subname(int p_idx) const {
	CHECK_COND_V(!data, StringName());
	CHECK_INDEX_V(p_idx, data->subpath.size(), StringName());
	return data->subpath[p_idx];
}

Vector<StringName> NodePath::get_names() const {
	return data ? data->path : Vector<StringName>();
}

Vector<StringName> NodePath::get_subnames() const {
	return data ? data->subpath : Vector<StringName>();
}

StringName NodePath::get_property() const {
	return data ? data->property : StringName();
}

// Repeated names cancel out under xor: a relative "a/a" without a property hashes to 0, like the
// empty path. Equal hashes therefore still need operator== to tell paths apart.
uint32_t NodePath::hash() const {
	if (!data) {
		return 0;
	}
	uint32_t h = data->absolute ? 1 : 0;
	const int pc = data->path.size();
	const StringName *sn = data->path.ptr();
	for (int i = 0; i < pc; i++) {
		h = h ^ sn[i].hash();
	}
	const int spc = data->subpath.size();
	const StringName *ssn = data->subpath.ptr();
	for (int i = 0; i < spc; i++) {
		h = h ^ ssn[i].hash();
	}
	// A property interned from the empty text counts as none (hash 0 either
	// way for the empty name).
	if (data->property) {
		h = h ^ data->property.hash();
	}
	return h;
}

bool NodePath::operator==(const NodePath &p_path) const {
	if (data == p_path.data) {
		return true;
	}
	if (!data || !p_path.data) {
		return false;
	}
	if (data->absolute != p_path.data->absolute) {
		return false;
	}
	// Equal sizes let the loops below index both vectors with one bound.
	if (data->path.size() != p_path.data->path.size()) {
		return false;
	}
	if (data->subpath.size() != p_path.data->subpath.size()) {
		return false;
	}
	if (data->property != p_path.data->property) {
		return false;
	}
	for (int i = 0; i < data->path.size(); i++) {
		if (data->path[i] != p_path.data->path[i]) {
			return false;
		}
	}
	for (int i = 0; i < data->subpath.size(); i++) {
		if (data->subpath[i] != p_path.data->subpath[i]) {
			return false;
		}
	}
	return true;
}

bool NodePath::operator!=(const NodePath &p_path) const {
	return !(*this == p_path);
}

void NodePath::operator=(const NodePath &p_path) {
	if (this == &p_path) {
		return;
	}
	// Releasing first is fine when both paths share one block, since p_path still holds its own
	// share. Only self-assignment could free the block before it is read, hence the test above.
	unref();
	if (p_path.data && p_path.data->refcount.ref()) {
		data = p_path.data;
	}
}

NodePath::operator String() const {
	if (!data) {
		return String();
	}
	String ret;
	if (data->absolute) {
		ret = "/";
	}
	for (int i = 0; i < data->path.size(); i++) {
		if (i > 0) {
			ret += "/";
		}
		ret += String(data->path[i]);
	}
	for (int i = 0; i < data->subpath.size(); i++) {
		ret += ":" + String(data->subpath[i]);
	}
	String property = data->property;
	if (property.length()) {
		ret += ":" + property;
	}
	return ret;
}

// Drops the common leading names, climbs once for each name left in this path, then descends into
// the target. From /root/A/B to /root/C one name is shared, giving "../../C". The target's
// sub-names and property are carried over.
NodePath NodePath::rel_path_to(const NodePath &p_np) const {
	CHECK_COND_V(!is_absolute(), NodePath());
	CHECK_COND_V(!p_np.is_absolute(), NodePath());

	Vector<StringName> src_dirs = get_names();
	Vector<StringName> dst_dirs = p_np.get_names();

	int common_parent = 0;
	while (common_parent < src_dirs.size() && common_parent < dst_dirs.size() && src_dirs[common_parent] == dst_dirs[common_parent]) {
		common_parent++;
	}

	Vector<StringName> relpath;
	const StringName up("..");
	for (int i = common_parent; i < src_dirs.size(); i++) {
		relpath.push_back(up);
	}
	for (int i = common_parent; i < dst_dirs.size(); i++) {
		relpath.push_back(dst_dirs[i]);
	}
	// Identical node paths leave nothing to list, and the constructor would turn an empty vector
	// into the empty path.
	if (relpath.size() == 0) {
		relpath.push_back(StringName("."));
	}

	return NodePath(relpath, p_np.get_subnames(), false, String(p_np.get_property()));
}

NodePath::NodePath(const Vector<StringName> &p_path, bool p_absolute, const String &p_property) {
	if (p_path.size() == 0) {
		return;
	}
	_build(p_path, Vector<StringName>(), p_absolute, StringName(p_property));
}

NodePath::NodePath(const Vector<StringName> &p_path, const Vector<StringName> &p_subpath, bool p_absolute, const String &p_property) {
	if (p_path.size() == 0) {
		return;
	}
	_build(p_path, p_subpath, p_absolute, StringName(p_property));
}

NodePath::NodePath(const NodePath &p_path) {
	if (p_path.data && p_path.data->refcount.ref()) {
		data = p_path.data;
	}
}

NodePath::NodePath(const String &p_path) {
	if (p_path.length() == 0) {
		return;
	}

	String path = p_path;
	const bool absolute = path[0] == '/';
	Vector<StringName> subpath;
	StringName property;

	const int colon = path.find(":");
	if (colon != -1) {
		const int len = path.length();
		int from = colon + 1;
		// Running to i == len makes the end of the text close the last segment, which becomes the
		// property. In "/root/Player:texture:size" the colon is at 12, so "texture" (13 to 19) is
		// a sub-name and "size" (21 to 24) the property.
		for (int i = colon + 1; i <= len; i++) {
			if (i < len && path[i] != ':') {
				continue;
			}
			String segment = path.substr(from, i - from);
			if (i == len) {
				property = segment;
			} else {
				// Only the last segment may be empty: "a:" is accepted, while "a::b" is reported
				// and leaves the path empty, as nothing has been built yet.
				if (segment.length() == 0) {
					EXPLAIN("Invalid NodePath: " + p_path);
					FAIL_NOW();
				}
				subpath.push_back(segment);
			}
			from = i + 1;
		}
		path = path.substr(0, colon);
	}

	// Names are the maximal runs of characters other than "/".
	Vector<StringName> names;
	const int len = path.length();
	int from = 0;
	for (int i = 0; i <= len; i++) {
		if (i < len && path[i] != '/') {
			continue;
		}
		// Skips the empty runs made by leading, doubled or trailing slashes, so "//a//b/" yields a
		// and b.
		if (i > from) {
			names.push_back(StringName(path.substr(from, i - from)));
		}
		from = i + 1;
	}

	// "/" and ":size" have no names but still get a block, for the absolute flag and the property.
	if (names.size() == 0 && !absolute && String(property).length() == 0) {
		return;
	}
	_build(names, subpath, absolute, property);
}

NodePath NodePath::from_parts(const Vector<StringName> &p_path, const Vector<StringName> &p_subpath, bool p_absolute, const StringName &p_property) {
	NodePath np;
	if (p_path.size() == 0 && !p_absolute && String(p_property).length() == 0) {
		return np;
	}
	// Calls _build directly because the public constructors refuse an empty names vector and
	// intern the property again from its text.
	np._build(p_path, p_subpath, p_absolute, p_property);
	return np;
}
