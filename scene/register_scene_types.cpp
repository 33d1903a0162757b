#include "scene/register_scene_types.h"

#include "core/object_type_db.h"
#include "core/os/os.h"
#include "scene/main/node.h"
#include "scene/main/scene_main_loop.h"
#include "scene/main/viewport.h"
#include "scene/scene_string_names.h"

namespace {

// How one class enters the class database: with a creation function, so that
// it can be instanced by name (scene files do), or known by name only.
template <class T>
void add_creatable() {
	ObjectTypeDB::register_type<T>();
}

template <class T>
void add_virtual() {
	ObjectTypeDB::register_virtual_type<T>();
}

using AddType = void (*)();

// The scene layer's classes, group by group, in registration order. A class
// enters the list when it is part of the build; ancestors missing from the
// list are added without a creation function by their first descendant.
// Compatibility names and settings that belong between two classes are
// steps of their own (see register_scene_types).
const AddType group_1[] = {
	add_creatable<Node>,
	add_creatable<Viewport>,
	nullptr,
};
const AddType group_2[] = {
	nullptr,
};
const AddType group_3[] = {
	nullptr,
};
const AddType group_4[] = {
	nullptr,
};
const AddType group_5[] = {
	nullptr,
};
const AddType group_6[] = {
	nullptr,
};
const AddType group_7[] = {
	nullptr,
};
const AddType group_8[] = {
	nullptr,
};
const AddType group_9[] = {
	nullptr,
};
const AddType group_10[] = {
	nullptr,
};
const AddType group_11[] = {
	nullptr,
};
const AddType group_12[] = {
	nullptr,
};
const AddType group_13[] = {
	nullptr,
};
const AddType group_14[] = {
	nullptr,
};
const AddType group_15[] = {
	add_creatable<SceneTree>,
	nullptr,
};

const AddType *const groups[] = {
	group_1,
	group_2,
	group_3,
	group_4,
	group_5,
	group_6,
	group_7,
	group_8,
	group_9,
	group_10,
	group_11,
	group_12,
	group_13,
	group_14,
	group_15,
};

void add_group(const AddType *p_group) {
	for (; *p_group; ++p_group) {
		(*p_group)();
	}
	OS::get_singleton()->yield();
}

} // namespace

void register_scene_types() {
	SceneStringNames::singleton = memnew(SceneStringNames);
	Node::init_node_hrcr();
	OS::get_singleton()->yield();
	for (const AddType *group : groups) {
		add_group(group);
	}
}

void unregister_scene_types() {
	memdelete(SceneStringNames::singleton);
	SceneStringNames::singleton = nullptr;
}
