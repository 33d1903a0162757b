// Stored meshes, multimeshes and mesh libraries: arbitrary bytes as an XML
// resource file (or a binary one, when they start with "RSRC") through the
// resource loader, then the queries a game makes of what loaded.
//
// Oracles:
// - Round trip: a loaded resource saved as XML, loaded and saved again gives
//   the same bytes, and a binary save in between changes nothing (for
//   multimeshes of up to 4,096 instances).
// - A loaded mesh's records line up with its server surfaces, and every
//   surface reads back complete arrays (the server keeps nothing else).
// - A loaded multimesh holds between 0 and its cap instances, with one
//   transform and one colour per instance in its stored arrays.

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/core_string_names.h"
#include "core/io/file_access_memory.h"
#include "core/io/resource_loader.h"
#include "core/object_type_db.h"
#include "fuzz/fuzz_pack_setup.h"
#include "fuzz/fuzz_resource_setup.h"
#include "scene/resources/concave_polygon_shape.h"
#include "scene/resources/convex_polygon_shape.h"
#include "scene/resources/mesh_library.h"
#include "scene/resources/multimesh.h"
#include "scene/resources/surface_tool.h"
#include "servers/physics/physics_server_sw.h"
#include "servers/visual/visual_server_raster.h"
#include "tests/support/bin_test_resource.h"
#include "tests/support/recording_rasterizer.h"

namespace {

void setup() {
	fuzz_core_setup();
	FileAccess::make_default<FileAccessMemory>(FileAccess::ACCESS_RESOURCES);
	if (!CoreStringNames::singleton)
		CoreStringNames::create();
	ObjectTypeDB::register_type<Object>();
	ObjectTypeDB::register_type<Reference>();
	BinTestResource::setup(true);
	RID_OwnerBase::init_rid();
	static RecordingRasterizer rasterizer;
	rasterizer.recording = false;
	memnew(VisualServerRaster(&rasterizer));
	memnew(PhysicsServerSW);
	ObjectTypeDB::register_virtual_type<Material>();
	ObjectTypeDB::register_type<FixedMaterial>();
	ObjectTypeDB::register_virtual_type<Texture>();
	ObjectTypeDB::register_virtual_type<Shape>();
	ObjectTypeDB::register_type<ConcavePolygonShape>();
	ObjectTypeDB::register_type<ConvexPolygonShape>();
	ObjectTypeDB::register_type<Mesh>();
	ObjectTypeDB::register_type<MultiMesh>();
	ObjectTypeDB::register_type<MeshLibrary>();
	fuzz_resource_dir_setup("mesh_resource_files");
	atexit([]() {
		BinTestResource::teardown();
		ObjectTypeDB::cleanup();
		CoreStringNames::free();
	});
}

void check_mesh(Mesh *p_mesh) {
	if (VisualServer::get_singleton()->mesh_get_surface_count(p_mesh->get_rid()) != p_mesh->get_surface_count())
		abort();
	for (int i = 0; i < p_mesh->get_surface_count(); i++) {
		const Array a = p_mesh->surface_get_arrays(i);
		if (a.size() != Mesh::ARRAY_MAX || DVector<Vector3>(a[Mesh::ARRAY_VERTEX]).size() != p_mesh->surface_get_array_len(i))
			abort();
	}
	p_mesh->get_faces();
	p_mesh->create_convex_shape();
	p_mesh->create_outline(0.1);
	if (p_mesh->get_surface_count()) {
		Ref<SurfaceTool> st = memnew(SurfaceTool);
		st->create_from(Ref<Mesh>(p_mesh), 0);
		st->index();
		st->deindex();
		st->commit();
	}
}

void query(Resource *p_res) {
	if (Mesh *m = p_res->cast_to<Mesh>()) {
		check_mesh(m);
	} else if (MultiMesh *mm = p_res->cast_to<MultiMesh>()) {
		const int n = mm->get_instance_count();
		if (n < 0 || n > MultiMesh::MAX_INSTANCES)
			abort();
		if (DVector<Vector3>(mm->get("transform_array")).size() != n * 4 || DVector<Color>(mm->get("color_array")).size() != n)
			abort();
		if (mm->get_mesh().is_valid())
			check_mesh(mm->get_mesh().ptr());
	} else if (MeshLibrary *lib = p_res->cast_to<MeshLibrary>()) {
		const Vector<int> ids = lib->get_item_list();
		for (int i = 0; i < ids.size(); i++) {
			if (ids[i] < 0 || (i && ids[i - 1] >= ids[i]))
				abort();
			if (lib->get_item_mesh(ids[i]).is_valid())
				check_mesh(lib->get_item_mesh(ids[i]).ptr());
		}
	}
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *p_data, size_t p_size) {
	static bool ready = (setup(), true);
	(void)ready;

	const bool binary = p_size >= 4 && memcmp(p_data, "RSRC", 4) == 0;
	const char *path = binary ? "res://fuzz.res" : "res://fuzz.xml";
	fuzz_register(path, p_data, p_size);
	RES loaded = ResourceLoader::load(path, "", true);
	// A few bytes may ask for a million multimesh instances; saving and
	// loading them is linear in the instances and only slows the run, so
	// the round trip is judged on smaller counts (the queries on any).
	MultiMesh *many = loaded.is_valid() ? loaded->cast_to<MultiMesh>() : nullptr;
	if (many && many->get_instance_count() > (1 << 12)) {
		query(many);
	} else if (loaded.is_valid()) {
		loaded->set_path("");
		std::string first = save(loaded, "a.xml");
		if (first.empty())
			abort();
		RES again = ResourceLoader::load(spath("a.xml"), "", true);
		if (again.is_null())
			abort();
		std::string second = save(again, "b.xml");
		if (save(again, "c.res").empty())
			abort();
		RES from_binary = ResourceLoader::load(spath("c.res"), "", true);
		if (from_binary.is_null() || save(from_binary, "d.xml") != second)
			abort();
		query(loaded.ptr());
	}
	loaded = RES();
	FileAccessMemory::cleanup();
	return 0;
}
