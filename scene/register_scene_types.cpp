#include "scene/register_scene_types.h"

#include "core/object_type_db.h"
#include "core/os/os.h"
#include "scene/2d/back_buffer_copy.h"
#include "scene/2d/canvas_item.h"
#include "scene/2d/canvas_modulate.h"
#include "scene/2d/light_occluder_2d.h"
#include "scene/2d/navigation_polygon.h"
#include "scene/2d/node_2d.h"
#include "scene/2d/path_2d.h"
#include "scene/2d/position_2d.h"
#include "scene/2d/remote_transform_2d.h"
#include "scene/2d/sprite.h"
#include "scene/2d/y_sort.h"
#include "scene/main/node.h"
#include "scene/main/scene_main_loop.h"
#include "scene/main/viewport.h"
#include "scene/resources/baked_light.h"
#include "scene/resources/bit_mask.h"
#include "scene/resources/color_ramp.h"
#include "scene/resources/curve.h"
#include "scene/resources/environment.h"
#include "scene/resources/font.h"
#include "scene/resources/material.h"
#include "scene/resources/polygon_path_finder.h"
#include "scene/resources/room.h"
#include "scene/resources/shader.h"
#include "scene/resources/shape_2d.h"
#include "scene/resources/style_box.h"
#include "scene/resources/texture.h"
#include "scene/resources/tile_set.h"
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
	add_creatable<CanvasModulate>,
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
	add_creatable<Curve3D>,
	nullptr,
};
const AddType group_8[] = {
	add_creatable<CanvasItemMaterial>,
	add_virtual<CanvasItem>,
	add_creatable<Node2D>,
	add_creatable<Sprite>,
	add_creatable<ViewportSprite>,
	add_creatable<Position2D>,
	add_creatable<OccluderPolygon2D>,
	add_creatable<YSort>,
	add_creatable<BackBufferCopy>,
	nullptr,
};
const AddType group_9[] = {
	add_creatable<TileSet>,
	add_creatable<RemoteTransform2D>,
	nullptr,
};
const AddType group_10[] = {
	add_virtual<Shader>,
	add_creatable<CanvasItemShader>,
	add_virtual<Material>,
	add_creatable<FixedMaterial>,
	add_creatable<ShaderMaterial>,
	add_creatable<RoomBounds>,
	add_creatable<MaterialShader>,
	nullptr,
};
const AddType group_11[] = {
	add_creatable<BakedLight>,
	nullptr,
};
const AddType group_12[] = {
	add_creatable<Environment>,
	add_virtual<Texture>,
	add_creatable<ImageTexture>,
	add_creatable<AtlasTexture>,
	add_creatable<LargeTexture>,
	add_creatable<CubeMap>,
	add_creatable<Font>,
	add_virtual<StyleBox>,
	add_creatable<PolygonPathFinder>,
	add_creatable<BitMap>,
	add_creatable<ColorRamp>,
	nullptr,
};
const AddType group_13[] = {
	nullptr,
};
const AddType group_14[] = {
	add_virtual<Shape2D>,
	add_creatable<Curve2D>,
	add_creatable<Path2D>,
	add_creatable<PathFollow2D>,
	add_creatable<NavigationPolygon>,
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
	SceneStringNames::create();
	Node::init_node_hrcr();
	OS::get_singleton()->yield();
	for (const AddType *group : groups) {
		add_group(group);
	}
}

void unregister_scene_types() {
	SceneStringNames::free();
}
