/*
 * Brings the scene layer up and takes it down again. Start-up creates the shared string names,
 * installs the resource loaders and the ImageTexture hooks, builds the default theme and then
 * fills the class database. The classes are laid out as null-terminated tables of plain functions,
 * which add_group runs from top to bottom. Settings and compatibility names are steps in the same
 * tables, so their position decides which classes are already registered when they run. The loader
 * pointers are the state that start-up shares with shutdown, which uses them to remove and free
 * what was installed.
 */
#include "scene/register_scene_types.h"

#include "core/globals.h"
#include "core/io/resource_loader.h"
#include "core/io/texture_hooks.h"
#include "core/object_type_db.h"
#include "core/os/os.h"
#include "scene/2d/animated_sprite.h"
#include "scene/2d/back_buffer_copy.h"
#include "scene/2d/camera_2d.h"
#include "scene/2d/canvas_item.h"
#include "scene/2d/canvas_modulate.h"
#include "scene/2d/area_2d.h"
#include "scene/2d/collision_object_2d.h"
#include "scene/2d/collision_polygon_2d.h"
#include "scene/2d/collision_shape_2d.h"
#include "scene/2d/joints_2d.h"
#include "scene/2d/light_2d.h"
#include "scene/2d/light_occluder_2d.h"
#include "scene/2d/navigation2d.h"
#include "scene/2d/navigation_polygon.h"
#include "scene/2d/node_2d.h"
#include "scene/2d/parallax_background.h"
#include "scene/2d/parallax_layer.h"
#include "scene/2d/particles_2d.h"
#include "scene/2d/path_2d.h"
#include "scene/2d/physics_body_2d.h"
#include "scene/2d/polygon_2d.h"
#include "scene/2d/ray_cast_2d.h"
#include "scene/2d/position_2d.h"
#include "scene/2d/remote_transform_2d.h"
#include "scene/2d/sample_player_2d.h"
#include "scene/2d/screen_button.h"
#include "scene/2d/sound_player_2d.h"
#include "scene/2d/sprite.h"
#include "scene/2d/tile_map.h"
#include "scene/2d/visibility_notifier_2d.h"
#include "scene/2d/y_sort.h"
#include "scene/3d/baked_light_instance.h"
#include "scene/3d/bone_attachment.h"
#include "scene/3d/camera.h"
#include "scene/3d/body_shape.h"
#include "scene/3d/immediate_geometry.h"
#include "scene/3d/light.h"
#include "scene/3d/mesh_instance.h"
#include "scene/3d/multimesh_instance.h"
#include "scene/3d/particles.h"
#include "scene/3d/quad.h"
#include "scene/3d/skeleton.h"
#include "scene/3d/sprite_3d.h"
#include "scene/3d/collision_object.h"
#include "scene/3d/collision_polygon.h"
#include "scene/3d/interpolated_camera.h"
#include "scene/3d/navigation.h"
#include "scene/3d/navigation_mesh.h"
#include "scene/3d/navigation_mesh_instance.h"
#include "scene/3d/path.h"
#include "scene/3d/physics_body.h"
#include "scene/3d/physics_joint.h"
#include "scene/3d/portal.h"
#include "scene/3d/position_3d.h"
#include "scene/3d/proximity_group.h"
#include "scene/3d/room_instance.h"
#include "scene/3d/scenario_fx.h"
#include "scene/3d/spatial.h"
#include "scene/3d/visibility_notifier.h"
#include "scene/3d/visual_instance.h"
#include "scene/3d/spatial_player.h"
#include "scene/3d/spatial_sample_player.h"
#include "scene/3d/spatial_stream_player.h"
#include "scene/3d/area.h"
#include "scene/3d/ray_cast.h"
#include "scene/3d/vehicle_body.h"
#include "scene/animation/animation_player.h"
#include "scene/animation/animation_tree_player.h"
#include "scene/audio/sample_player.h"
#include "scene/audio/sound_room_params.h"
#include "scene/audio/stream_player.h"
#include "scene/animation/tween.h"
#include "scene/gui/base_button.h"
#include "scene/audio/event_player.h"
#include "scene/gui/box_container.h"
#include "scene/gui/button.h"
#include "scene/gui/button_array.h"
#include "scene/gui/button_group.h"
#include "scene/gui/center_container.h"
#include "scene/gui/check_box.h"
#include "scene/gui/check_button.h"
#include "scene/gui/color_picker.h"
#include "scene/gui/container.h"
#include "scene/gui/dialogs.h"
#include "scene/gui/file_dialog.h"
#include "scene/gui/control.h"
#include "scene/gui/graph_edit.h"
#include "scene/gui/graph_node.h"
#include "scene/gui/grid_container.h"
#include "scene/gui/item_list.h"
#include "scene/gui/label.h"
#include "scene/gui/line_edit.h"
#include "scene/gui/rich_text_label.h"
#include "scene/gui/text_edit.h"
#include "scene/gui/margin_container.h"
#include "scene/gui/menu_button.h"
#include "scene/gui/option_button.h"
#include "scene/gui/panel.h"
#include "scene/gui/panel_container.h"
#include "scene/gui/popup.h"
#include "scene/gui/progress_bar.h"
#include "scene/gui/popup_menu.h"
#include "scene/gui/range.h"
#include "scene/gui/scroll_bar.h"
#include "scene/gui/scroll_container.h"
#include "scene/gui/slider.h"
#include "scene/gui/spin_box.h"
#include "scene/gui/patch_9_frame.h"
#include "scene/gui/reference_frame.h"
#include "scene/gui/separator.h"
#include "scene/gui/split_container.h"
#include "scene/gui/texture_button.h"
#include "scene/gui/texture_frame.h"
#include "scene/gui/texture_progress.h"
#include "scene/gui/tool_button.h"
#include "scene/gui/tab_container.h"
#include "scene/gui/tabs.h"
#include "scene/gui/tree.h"
#include "scene/gui/video_player.h"
#include "scene/io/resource_format_image.h"
#include "scene/io/resource_format_wav.h"
#include "scene/main/canvas_layer.h"
#include "scene/main/node.h"
#include "scene/main/resource_preloader.h"
#include "scene/main/scene_main_loop.h"
#include "scene/main/timer.h"
#include "scene/main/viewport.h"
#include "scene/resources/animation.h"
#include "servers/audio/audio_stream.h"
#include "scene/resources/baked_light.h"
#include "scene/resources/bit_mask.h"
#include "scene/resources/box_shape.h"
#include "scene/resources/capsule_shape.h"
#include "scene/resources/capsule_shape_2d.h"
#include "scene/resources/circle_shape_2d.h"
#include "scene/resources/color_ramp.h"
#include "scene/resources/concave_polygon_shape.h"
#include "scene/resources/concave_polygon_shape_2d.h"
#include "scene/resources/convex_polygon_shape.h"
#include "scene/resources/convex_polygon_shape_2d.h"
#include "scene/resources/curve.h"
#include "scene/resources/environment.h"
#include "scene/resources/font.h"
#include "scene/resources/material.h"
#include "scene/resources/mesh.h"
#include "scene/resources/mesh_data_tool.h"
#include "scene/resources/mesh_library.h"
#include "scene/resources/multimesh.h"
#include "scene/resources/packed_scene.h"
#include "scene/resources/plane_shape.h"
#include "scene/resources/polygon_path_finder.h"
#include "scene/resources/ray_shape.h"
#include "scene/resources/rectangle_shape_2d.h"
#include "scene/resources/room.h"
#include "scene/resources/sample.h"
#include "scene/resources/sample_library.h"
#include "scene/resources/segment_shape_2d.h"
#include "scene/resources/shader.h"
#include "scene/resources/shader_graph.h"
#include "scene/resources/shape.h"
#include "scene/resources/shape_2d.h"
#include "scene/resources/shape_line_2d.h"
#include "scene/resources/sphere_shape.h"
#include "scene/resources/style_box.h"
#include "scene/resources/surface_tool.h"
#include "scene/resources/texture.h"
#include "scene/resources/theme.h"
#include "scene/resources/default_theme/default_theme.h"
#include "scene/resources/tile_set.h"
#include "scene/resources/video_stream.h"
#include "scene/resources/world.h"
#include "scene/resources/world_2d.h"
#include "scene/scene_string_names.h"

namespace {

// These pointers own the loaders. ResourceLoader is handed the raw pointers, and they are kept
// here so that free_loader can later take each loader out and delete it. Null means not installed,
// which is the state before registration and again after shutdown.
ResourceFormatLoaderImage *resource_loader_image = nullptr;
ResourceFormatLoaderWAV *resource_loader_wav = nullptr;
ResourceFormatLoaderBitMap *resource_loader_bitmap = nullptr;
ResourceFormatLoaderTheme *resource_loader_theme = nullptr;
ResourceFormatLoaderShader *resource_loader_shader = nullptr;

// How the drivers' texture loaders and PNG saver reach ImageTexture.
RES make_image_texture(const Image &p_image, uint32_t p_flags) {
	// The Ref takes hold of the new texture at once, so its reference count keeps it alive through
	// create_from_image. The returned RES refers to the same object, which therefore survives the
	// end of this function.
	Ref<ImageTexture> texture = memnew(ImageTexture);
	texture->create_from_image(p_image, p_flags);
	return texture;
}

// Counterpart of make_image_texture: describes an existing texture to a caller that does not know
// ImageTexture. False means the resource is not one, and r_contents is left untouched; true means
// that at least width, height and flags were written. The caller must pass a real struct, as the
// pointer is used directly.
bool read_image_texture(const RES &p_texture, ImageTextureHooks::Contents *r_contents) {
	// Assigning a RES to a typed Ref casts at run time, so a null resource and a resource of
	// another class both end up as null here and take the same exit.
	Ref<ImageTexture> texture = p_texture;
	if (texture.is_null())
		return false;
	r_contents->width = texture->get_width();
	r_contents->height = texture->get_height();
	r_contents->flags = texture->get_flags();
	// A texture without area still counts as read: at 0 x 0 the function returns true with both
	// sizes zero, and image keeps whatever the caller had in it. Callers therefore need to look at
	// the size before they use image.
	if (r_contents->width > 0 && r_contents->height > 0)
		r_contents->image = texture->get_data();
	return true;
}

// Takes the pointer by reference so that it can null the variable itself. That makes a second
// call, or a call when registration never ran, do nothing. T is deduced from each variable's own
// type, so memdelete sees the concrete loader class and not a common base.
template <class T>
void free_loader(T *&p_loader) {
	if (!p_loader)
		return;
	// Removal has to come before deletion, otherwise the registry would for a moment hold a
	// pointer to a freed loader.
	ResourceLoader::remove_resource_format_loader(p_loader);
	memdelete(p_loader);
	p_loader = nullptr;
}

// How one class enters the class database: with a creation function, so that
// it can be instanced by name (scene files do), or known by name only.
template <class T>
void add_creatable() {
	// The creation function has nothing but a name to work from, so T needs a constructor that can
	// be called without arguments. An abstract class does not compile here and belongs in
	// add_virtual.
	ObjectTypeDB::register_type<T>();
}

// Serves abstract bases, and also concrete classes that are of no use when created by name.
// RenderTargetTexture is such a case: its viewport pointer defaults to null, and without a
// viewport it has no texture to answer with.
template <class T>
void add_virtual() {
	ObjectTypeDB::register_virtual_type<T>();
}

using AddType = void (*)();

// A name that old scene files use for a class: instancing it creates the
// fallback. Listed as a step right after the fallback's registration.
template <const char *NAME, const char *FALLBACK>
void add_compatibility() {
	// The names are template arguments and not function arguments, so that each pair gives a
	// separate function without parameters. Only such a function fits AddType and can stand in a
	// table between two classes.
	ObjectTypeDB::add_compatibility_type(NAME, FALLBACK);
}

// A string literal cannot be a template argument, but a named array with static storage can, which
// is why these constants exist. The names are passed on as text, so the compiler does not notice
// when a fallback is spelled differently from its registered class.
constexpr char EMPTY_CONTROL[] = "EmptyControl";
constexpr char CONTROL[] = "Control";
constexpr char SHADER[] = "Shader";
constexpr char MATERIAL_SHADER[] = "MaterialShader";
constexpr char PARTICLE_SYSTEM_MATERIAL[] = "ParticleSystemMaterial";
constexpr char UNSHADED_MATERIAL[] = "UnshadedMaterial";
constexpr char FIXED_MATERIAL[] = "FixedMaterial";

// Which side of OK a dialog puts its cancel button; the platform's answer
// unless the project says otherwise.
void read_swap_ok_cancel() {
	// Set through a static function on the class, so no dialog has to exist yet. The setting is
	// read once, when this step runs in group_8; a later change to the project setting does not
	// come through here again.
	AcceptDialog::set_swap_ok_cancel(GLOBAL_DEF("display/swap_ok_cancel", OS::get_singleton()->get_swap_ok_cancel()));
}

// Games may drop the collision helper nodes at run time: their classes are
// disabled, so neither creation by name nor scene instancing makes them.
void read_remove_collision_helpers() {
	// The default is false, so a project that does not mention the setting returns here and keeps
	// all four classes enabled.
	if (!bool(GLOBAL_DEF("physics/remove_collision_helpers_at_runtime", false))) {
		return;
	}
	// The classes are named as text, not as types, so a renamed class must be changed here by
	// hand. With a stale name the type_exists test below fails and the class silently stays
	// enabled.
	const char *helpers[] = { "CollisionShape2D", "CollisionPolygon2D", "CollisionShape", "CollisionPolygon" };
	for (const char *type : helpers) {
		// A class outside this build has nothing to disable.
		if (ObjectTypeDB::type_exists(type)) {
			ObjectTypeDB::set_type_enabled(type, false);
		}
	}
}

// The scene layer's classes, group by group, in registration order. A class
// enters the list when it is part of the build; ancestors missing from the
// list are added without a creation function by their first descendant.
// The fixed-configuration variants (OmniLight and SpotLight, the material
// and canvas shader graphs) are defined inline in their base's header and
// listed here beside it.
// Compatibility names and settings that belong between two classes are
// steps of their own (see register_scene_types).
const AddType group_1[] = {
	add_creatable<Node>,
	add_creatable<Viewport>,
	add_virtual<RenderTargetTexture>,
	add_creatable<Timer>,
	add_creatable<CanvasLayer>,
	add_creatable<CanvasModulate>,
	add_creatable<ResourcePreloader>,
	nullptr,
};
// Control has a table to itself and its compatibility name. Run through add_group, it makes two
// steps, first registering Control and then mapping EmptyControl to it, and stops at the null
// entry.
const AddType group_2[] = {
	add_creatable<Control>,
	add_compatibility<EMPTY_CONTROL, CONTROL>,
	nullptr,
};
// Name-only entries such as BoxContainer, Separator and SplitContainer stand ahead of their
// horizontal and vertical variants, which are the ones that can be created by name.
const AddType group_3[] = {
	add_creatable<Container>,
	add_creatable<Label>,
	add_creatable<LineEdit>,
	add_creatable<TextEdit>,
	add_creatable<RichTextLabel>,
	add_creatable<GraphNode>,
	add_creatable<GraphEdit>,
	add_virtual<GraphEditFilter>,
	add_virtual<BoxContainer>,
	add_creatable<HBoxContainer>,
	add_creatable<VBoxContainer>,
	add_creatable<CenterContainer>,
	add_creatable<Panel>,
	add_creatable<ReferenceFrame>,
	add_virtual<Separator>,
	add_creatable<HSeparator>,
	add_creatable<VSeparator>,
	add_creatable<TextureFrame>,
	add_creatable<Patch9Frame>,
	add_creatable<MarginContainer>,
	add_creatable<PanelContainer>,
	add_creatable<GridContainer>,
	add_virtual<SplitContainer>,
	add_creatable<HSplitContainer>,
	add_creatable<VSplitContainer>,
	add_creatable<Tabs>,
	add_creatable<TabContainer>,
	nullptr,
};
// AcceptDialog is registered here, four tables before read_swap_ok_cancel sets its button order in
// group_8.
const AddType group_4[] = {
	add_virtual<BaseButton>,
	add_creatable<Button>,
	add_creatable<ButtonGroup>,
	add_creatable<Range>,
	add_virtual<ScrollBar>,
	add_creatable<HScrollBar>,
	add_creatable<VScrollBar>,
	add_creatable<Popup>,
	add_creatable<PopupPanel>,
	add_creatable<ScrollContainer>,
	add_creatable<ToolButton>,
	add_creatable<CheckBox>,
	add_creatable<CheckButton>,
	add_creatable<TextureButton>,
	add_virtual<Slider>,
	add_creatable<HSlider>,
	add_creatable<VSlider>,
	add_creatable<ProgressBar>,
	add_creatable<TextureProgress>,
	add_virtual<ButtonArray>,
	add_creatable<HButtonArray>,
	add_creatable<VButtonArray>,
	add_creatable<WindowDialog>,
	add_creatable<PopupDialog>,
	add_creatable<AcceptDialog>,
	add_creatable<ConfirmationDialog>,
	add_creatable<SpinBox>,
	add_creatable<OptionButton>,
	add_creatable<MenuButton>,
	add_creatable<FileDialog>,
	add_virtual<LineEditFileChooser>,
	add_creatable<ColorPicker>,
	add_creatable<ColorPickerButton>,
	add_creatable<PopupMenu>,
	add_virtual<TreeItem>,
	add_creatable<Tree>,
	add_creatable<ItemList>,
	add_creatable<VideoPlayer>,
	nullptr,
};
const AddType group_5[] = {
	add_creatable<Spatial>,
	add_creatable<Skeleton>,
	add_creatable<AnimationPlayer>,
	add_creatable<AnimationTreePlayer>,
	add_creatable<Tween>,
	add_creatable<EventPlayer>,
	nullptr,
};
const AddType group_6[] = {
	add_creatable<BoneAttachment>,
	add_virtual<VisualInstance>,
	add_virtual<GeometryInstance>,
	add_creatable<Camera>,
	add_creatable<InterpolatedCamera>,
	add_creatable<TestCube>,
	add_creatable<MeshInstance>,
	add_creatable<ImmediateGeometry>,
	add_virtual<SpriteBase3D>,
	add_creatable<Sprite3D>,
	add_creatable<AnimatedSprite3D>,
	add_virtual<Light>,
	add_creatable<DirectionalLight>,
	add_creatable<OmniLight>,
	add_creatable<SpotLight>,
	add_creatable<Particles>,
	add_creatable<Position3D>,
	add_creatable<Quad>,
	add_creatable<Room>,
	add_creatable<Portal>,
	add_creatable<WorldEnvironment>,
	add_creatable<VisibilityNotifier>,
	add_creatable<VisibilityEnabler>,
	add_creatable<ProximityGroup>,
	add_creatable<Path>,
	add_creatable<PathFollow>,
	add_creatable<BakedLightInstance>,
	add_creatable<BakedLightSampler>,
	nullptr,
};
// Holds CollisionShape and CollisionPolygon, the 3D half of the classes that
// read_remove_collision_helpers may disable. They have to be registered before that step runs in
// group_8.
const AddType group_7[] = {
	add_virtual<CollisionObject>,
	add_virtual<PhysicsBody>,
	add_creatable<StaticBody>,
	add_creatable<RigidBody>,
	add_creatable<KinematicBody>,
	add_creatable<CollisionShape>,
	add_creatable<CollisionPolygon>,
	add_creatable<MultiMeshInstance>,
	add_creatable<Curve3D>,
	add_creatable<Navigation>,
	add_creatable<NavigationMeshInstance>,
	add_creatable<NavigationMesh>,
	add_creatable<Area>,
	add_creatable<RayCast>,
	add_virtual<Joint>,
	add_creatable<PinJoint>,
	add_creatable<HingeJoint>,
	add_creatable<SliderJoint>,
	add_creatable<ConeTwistJoint>,
	add_creatable<Generic6DOFJoint>,
	add_creatable<VehicleBody>,
	add_creatable<VehicleWheel>,
	nullptr,
};
// Mixes classes with two settings steps. read_remove_collision_helpers must stay below
// CollisionShape2D and CollisionPolygon2D, and this table must stay after group_7: the step skips
// names that are not registered yet, so running it earlier would leave those classes enabled
// without any message.
const AddType group_8[] = {
	add_creatable<SpatialSamplePlayer>,
	add_creatable<SpatialStreamPlayer>,
	add_creatable<SoundRoomParams>,
	read_swap_ok_cancel,
	add_creatable<SamplePlayer>,
	add_creatable<StreamPlayer>,
	add_creatable<CanvasItemMaterial>,
	add_virtual<CanvasItem>,
	add_creatable<Node2D>,
	add_creatable<Particles2D>,
	add_creatable<ParticleAttractor2D>,
	add_creatable<Sprite>,
	add_creatable<ViewportSprite>,
	add_creatable<SpriteFrames>,
	add_creatable<AnimatedSprite>,
	add_creatable<Position2D>,
	add_virtual<CollisionObject2D>,
	add_virtual<PhysicsBody2D>,
	add_creatable<StaticBody2D>,
	add_creatable<RigidBody2D>,
	add_creatable<KinematicBody2D>,
	add_creatable<Area2D>,
	add_creatable<CollisionShape2D>,
	add_creatable<CollisionPolygon2D>,
	add_creatable<RayCast2D>,
	add_virtual<Joint2D>,
	add_creatable<PinJoint2D>,
	add_creatable<GrooveJoint2D>,
	add_creatable<DampedSpringJoint2D>,
	add_creatable<VisibilityNotifier2D>,
	add_creatable<VisibilityEnabler2D>,
	add_creatable<Polygon2D>,
	add_creatable<Light2D>,
	add_creatable<LightOccluder2D>,
	add_creatable<OccluderPolygon2D>,
	add_creatable<YSort>,
	add_creatable<BackBufferCopy>,
	read_remove_collision_helpers,
	nullptr,
};
const AddType group_9[] = {
	add_creatable<Camera2D>,
	add_creatable<TileMap>,
	add_creatable<TileSet>,
	add_creatable<ParallaxBackground>,
	add_creatable<ParallaxLayer>,
	add_virtual<SoundPlayer2D>,
	add_creatable<SamplePlayer2D>,
	add_creatable<TouchScreenButton>,
	add_creatable<RemoteTransform2D>,
	nullptr,
};
// Shader appears twice. It is first registered by name only, so it has no creation function of its
// own; the compatibility step further down then lets old scenes that ask for a Shader receive a
// MaterialShader. The three compatibility steps stand last because their fallbacks, MaterialShader
// and FixedMaterial, are registered above them.
const AddType group_10[] = {
	add_virtual<Shader>,
	add_virtual<ShaderGraph>,
	add_creatable<CanvasItemShader>,
	add_creatable<CanvasItemShaderGraph>,
	add_virtual<Material>,
	add_creatable<FixedMaterial>,
	add_creatable<ShaderMaterial>,
	add_creatable<Mesh>,
	add_creatable<SurfaceTool>,
	add_creatable<MeshDataTool>,
	add_creatable<MultiMesh>,
	add_creatable<MeshLibrary>,
	add_creatable<RoomBounds>,
	add_creatable<MaterialShaderGraph>,
	add_creatable<MaterialShader>,
	add_compatibility<SHADER, MATERIAL_SHADER>,
	add_compatibility<PARTICLE_SYSTEM_MATERIAL, FIXED_MATERIAL>,
	add_compatibility<UNSHADED_MATERIAL, FIXED_MATERIAL>,
	nullptr,
};
// A group may hold a single class. It still needs the closing null entry, and it gets its own
// yield like the larger ones.
const AddType group_11[] = {
	add_creatable<BakedLight>,
	nullptr,
};
const AddType group_12[] = {
	add_creatable<World>,
	add_creatable<Environment>,
	add_creatable<World2D>,
	add_virtual<Texture>,
	add_creatable<ImageTexture>,
	add_creatable<AtlasTexture>,
	add_creatable<LargeTexture>,
	add_creatable<CubeMap>,
	add_creatable<Animation>,
	add_creatable<Font>,
	add_virtual<StyleBox>,
	add_creatable<StyleBoxEmpty>,
	add_creatable<StyleBoxTexture>,
	add_creatable<StyleBoxFlat>,
	add_creatable<StyleBoxImageMask>,
	add_creatable<Theme>,
	add_creatable<PolygonPathFinder>,
	add_creatable<BitMap>,
	add_creatable<ColorRamp>,
	nullptr,
};
// Every 3D shape kind saves under the one extension of Shape.
void add_shape_extension() {
	// Only the base class is named, so a new 3D shape derived from Shape needs no call of its own.
	// This step covers nothing in group_14, whose shapes are listed under Shape2D.
	ObjectTypeDB::add_resource_base_extension("shp", "Shape");
}

// add_shape_extension follows Shape and the 3D shapes, so the base it names is already in the
// database when it runs.
const AddType group_13[] = {
	add_virtual<Shape>,
	add_creatable<RayShape>,
	add_creatable<SphereShape>,
	add_creatable<BoxShape>,
	add_creatable<CapsuleShape>,
	add_creatable<PlaneShape>,
	add_creatable<ConvexPolygonShape>,
	add_creatable<ConcavePolygonShape>,
	add_shape_extension,
	add_creatable<Sample>,
	add_creatable<SampleLibrary>,
	add_virtual<AudioStream>,
	add_virtual<AudioStreamPlayback>,
	add_virtual<VideoStream>,
	nullptr,
};
const AddType group_14[] = {
	add_virtual<Shape2D>,
	add_creatable<LineShape2D>,
	add_creatable<SegmentShape2D>,
	add_creatable<RayShape2D>,
	add_creatable<CircleShape2D>,
	add_creatable<RectangleShape2D>,
	add_creatable<CapsuleShape2D>,
	add_creatable<ConvexPolygonShape2D>,
	add_creatable<ConcavePolygonShape2D>,
	add_creatable<Curve2D>,
	add_creatable<Path2D>,
	add_creatable<PathFollow2D>,
	add_creatable<NavigationPolygon>,
	add_creatable<NavigationPolygonInstance>,
	add_creatable<Navigation2D>,
	nullptr,
};
const AddType group_15[] = {
	add_creatable<PackedScene>,
	add_creatable<SceneTree>,
	nullptr,
};

// Sets the order in which the tables run. A new table has no effect until it is listed here. This
// array is walked by its size and takes no null entry, unlike the tables it points to. All of them
// hold just function addresses, so nothing is registered during static initialisation; the work
// starts when register_scene_types walks the list.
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

// Expects a table that ends in nullptr. The length is not passed along, so without that entry the
// loop would read past the array and call whatever it found there.
void add_group(const AddType *p_group) {
	for (; *p_group; ++p_group) {
		(*p_group)();
	}
	// Yields once per table, not once per class. Together with the two direct calls in
	// register_scene_types, the 15 tables make 17 yields during start-up.
	OS::get_singleton()->yield();
}

} // namespace

// Needs the OS singleton, the class database, the resource loader registry and the project
// settings to be usable already. Call it once for each unregister_scene_types: a second call in a
// row would overwrite the loader pointers, and the first set could no longer be removed or freed.
void register_scene_types() {
	// Comes first so that the shared names exist before any loader, theme or class registration
	// that may use them. Shutdown mirrors this by freeing them last.
	SceneStringNames::create();
	OS::get_singleton()->yield();
	Node::init_node_hrcr();

	// The scene layer's resource loaders, asked in this order after the core
	// ones.
	resource_loader_image = memnew(ResourceFormatLoaderImage); // declares the image settings
	// Each loader is stored in its variable before it is added, so shutdown can find it. A new
	// loader needs the same three parts: a variable, this pair of lines and a free_loader call.
	ResourceLoader::add_resource_format_loader(resource_loader_image);
	resource_loader_wav = memnew(ResourceFormatLoaderWAV);
	ResourceLoader::add_resource_format_loader(resource_loader_wav);
	resource_loader_bitmap = memnew(ResourceFormatLoaderBitMap);
	ResourceLoader::add_resource_format_loader(resource_loader_bitmap);
	resource_loader_theme = memnew(ResourceFormatLoaderTheme);
	ResourceLoader::add_resource_format_loader(resource_loader_theme);
	resource_loader_shader = memnew(ResourceFormatLoaderShader);
	ResourceLoader::add_resource_format_loader(resource_loader_shader);
	// From here on, code that knows only the hooks can create and read ImageTexture objects. Both
	// are set before the default theme is built and are cleared again at shutdown.
	ImageTextureHooks::make = make_image_texture;
	ImageTextureHooks::read = read_image_texture;
	// The default theme exists whenever a theme file can be loaded (its
	// "default" values copy from it); it needs the PNG decoder and the visual
	// server, both made before the scene layer.
	make_default_theme();
	OS::get_singleton()->yield();

	// The classes come after the loaders and the theme, so a step in a table may count on both
	// being in place.
	for (const AddType *group : groups) {
		add_group(group);
	}
}

// Undoes the loaders, hooks, theme and string names. The class registrations are not touched here.
void unregister_scene_types() {
	// The theme goes first, while the loaders, the hooks and the string names still exist, in
	// reverse of the start-up order.
	clear_default_theme();
	// The loaders leave the registry before they are freed, in their order
	// of creation.
	free_loader(resource_loader_image);
	free_loader(resource_loader_wav);
	free_loader(resource_loader_bitmap);
	free_loader(resource_loader_theme);
	free_loader(resource_loader_shader);
	// Back to null, so that the hooks no longer lead into the scene layer once it has been shut
	// down.
	ImageTextureHooks::make = nullptr;
	ImageTextureHooks::read = nullptr;
	// Stays last, because the steps above may still destroy objects that use the shared names.
	SceneStringNames::free();
}
