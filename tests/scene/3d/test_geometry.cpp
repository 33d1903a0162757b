#include "tests/scene/3d/test_geometry.h"

#include "core/object_type_db.h"
#include "scene/3d/baked_light_instance.h"
#include "scene/3d/room_instance.h"

template <class T>
static void creatable() {
	if (!ObjectTypeDB::type_exists(T::get_type_static()))
		ObjectTypeDB::register_type<T>();
}

template <class T>
static void abstract() {
	if (!ObjectTypeDB::type_exists(T::get_type_static()))
		ObjectTypeDB::register_virtual_type<T>();
}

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
}
