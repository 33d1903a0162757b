/*
 * Links the MultiMesh resource, or the test cube, to the node's instance by setting its base.
 */
#include "scene/3d/multimesh_instance.h"

#include "core/method_bind.h"
#include "core/object_type_db.h"
#include "servers/visual_server.h"

void MultiMeshInstance::set_multimesh(const Ref<MultiMesh> &p_multimesh) {
	if (multimesh != p_multimesh) {
		multimesh = p_multimesh;
	}
	// Runs even for an unchanged resource; null sends an empty RID, so the instance stops showing
	// the former one.
	set_base(multimesh.is_valid() ? multimesh->get_rid() : RID());
}

void MultiMeshInstance::_bind_methods() {
	ObjectTypeDB::bind_method(_MD("set_multimesh", "multimesh"), &MultiMeshInstance::set_multimesh);
	ObjectTypeDB::bind_method(_MD("get_multimesh"), &MultiMeshInstance::get_multimesh);
	ObjectTypeDB::add_property(get_type_static(), PropertyInfo(Variant::OBJECT, "multimesh", PROPERTY_HINT_RESOURCE_TYPE, "MultiMesh"), "set_multimesh", "get_multimesh");
}

TestCube::TestCube() {
	// The handle comes from the server and is not freed here.
	set_base(VisualServer::get_singleton()->get_test_cube());
}
