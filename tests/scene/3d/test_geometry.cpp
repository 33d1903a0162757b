/*
 * Fills the engine's type database with the node and resource classes that the 3D tests use, so
 * that fixtures can do it from their SetUp. One entry function passes each class to one of two
 * small templates, chosen by whether the class may be created by name. Both templates ask the
 * database first, so repeated calls in one process register nothing twice.
 */
#include "tests/scene/3d/test_geometry.h"

#include "core/object_type_db.h"
#include "scene/3d/baked_light_instance.h"
#include "scene/3d/bone_attachment.h"
#include "scene/3d/body_shape.h"
#include "scene/3d/immediate_geometry.h"
#include "scene/3d/light.h"
#include "scene/3d/mesh_instance.h"
#include "scene/3d/multimesh_instance.h"
#include "scene/3d/particles.h"
#include "scene/3d/quad.h"
#include "scene/3d/skeleton.h"
#include "scene/3d/sprite_3d.h"
#include "scene/3d/camera.h"
#include "scene/3d/interpolated_camera.h"
#include "scene/3d/path.h"
#include "scene/3d/physics_body.h"
#include "scene/3d/portal.h"
#include "scene/3d/position_3d.h"
#include "scene/3d/proximity_group.h"
#include "scene/3d/room_instance.h"
#include "scene/3d/scenario_fx.h"
#include "scene/3d/visibility_notifier.h"
#include "scene/animation/animation_player.h"
#include "scene/resources/curve.h"
#include "scene/resources/environment.h"

// For classes the database may instance by name. The check matters because fixtures call in before
// every test.
template <class T>
static void creatable() {
	if (!ObjectTypeDB::type_exists(T::get_type_static()))
		ObjectTypeDB::register_type<T>();
}

// For bases that are known to the database but cannot be created through it by name. A direct
// memnew does not go through the database, so a test can still construct such a class.
template <class T>
static void abstract() {
	if (!ObjectTypeDB::type_exists(T::get_type_static()))
		ObjectTypeDB::register_virtual_type<T>();
}

// Abstract bases stand before the concrete classes listed here that derive from them, for example
// Light before its three kinds. A new class under test should keep that order.
void register_3d_test_types() {
	creatable<World>();
	creatable<Spatial>();
	abstract<VisualInstance>();
	abstract<GeometryInstance>();
	creatable<TestGeometry>();
	creatable<BakedLightInstance>();
	creatable<BakedLightSampler>();
	creatable<RoomBounds>();
	creatable<Room>();
	creatable<Portal>();
	creatable<Camera>();
	creatable<InterpolatedCamera>();
	creatable<Position3D>();
	creatable<WorldEnvironment>();
	creatable<Environment>();
	creatable<VisibilityNotifier>();
	creatable<VisibilityEnabler>();
	creatable<ProximityGroup>();
	creatable<Curve3D>();
	creatable<Path>();
	creatable<PathFollow>();
	abstract<CollisionObject>();
	creatable<RigidBody>();
	creatable<AnimationPlayer>();
	creatable<Skeleton>();
	creatable<BoneAttachment>();
	creatable<MeshInstance>();
	creatable<ImmediateGeometry>();
	abstract<SpriteBase3D>();
	creatable<Sprite3D>();
	creatable<AnimatedSprite3D>();
	abstract<Light>();
	creatable<DirectionalLight>();
	creatable<OmniLight>();
	creatable<SpotLight>();
	creatable<Particles>();
	creatable<Quad>();
	creatable<MultiMeshInstance>();
	creatable<TestCube>();
	creatable<StaticBody>();
	creatable<KinematicBody>();
	creatable<CollisionShape>();
}
