#pragma once

// Shared by the tests of the mesh resources and tools: the rendering
// resources' test server (whose renderer keeps mesh and multimesh records
// and refuses what the GLES2 renderer refuses, see test_mesh_storage.h), the
// mesh classes in the class database, both resource formats for the
// save/load cases, and small builders of surface arrays.

#include <vector>

#include "core/io/resource_loader.h"
#include "core/io/resource_saver.h"
#include "scene/resources/concave_polygon_shape.h"
#include "scene/resources/convex_polygon_shape.h"
#include "scene/resources/mesh.h"
#include "scene/resources/mesh_data_tool.h"
#include "scene/resources/mesh_library.h"
#include "scene/resources/multimesh.h"
#include "scene/resources/surface_tool.h"
#include "tests/scene/resources/resource_fixture.h"
#include "tests/support/bin_test_resource.h"
#include "tests/support/temp_dir.h"

class MeshTest : public RenderResourceTest {
protected:
	TempDir dir{ "orvane_mesh" };

	template <class C>
	static void register_once() {
		if (!ObjectTypeDB::type_exists(C::get_type_static()))
			ObjectTypeDB::register_type<C>();
	}

	void SetUp() override {
		RenderResourceTest::SetUp();
		BinTestResource::setup(true);
		if (!ObjectTypeDB::type_exists("Shape"))
			ObjectTypeDB::register_virtual_type<Shape>();
		register_once<ConcavePolygonShape>();
		register_once<ConvexPolygonShape>();
		register_once<Mesh>();
		register_once<SurfaceTool>();
		register_once<MeshDataTool>();
		register_once<MultiMesh>();
		register_once<MeshLibrary>();
	}
	void TearDown() override {
		BinTestResource::teardown();
		RenderResourceTest::TearDown();
	}

	// Saves p_res as p_name (".res" binary, ".xml" XML) and loads it back
	// without the cache.
	RES save_and_load(const RES &p_res, const String &p_name) {
		String path = dir.spath(p_name.utf8().get_data());
		EXPECT_EQ(ResourceSaver::save(path, p_res), OK);
		Error err = FAILED;
		RES loaded = ResourceLoader::load(path, "", true, &err);
		EXPECT_EQ(err, OK);
		return loaded;
	}
};

template <class T>
DVector<T> dvec(const std::vector<T> &p_values) {
	DVector<T> out;
	for (const T &v : p_values)
		out.push_back(v);
	return out;
}

template <class T>
std::vector<T> stdvec(const DVector<T> &p_values) {
	std::vector<T> out;
	for (int i = 0; i < p_values.size(); i++)
		out.push_back(p_values[i]);
	return out;
}

// A surface array with the vertex slot and, when given, the index slot.
inline Array surface_arrays(const std::vector<Vector3> &p_vertices, const std::vector<int> &p_indices = {}) {
	Array a;
	a.resize(Mesh::ARRAY_MAX);
	a[Mesh::ARRAY_VERTEX] = dvec(p_vertices);
	if (!p_indices.empty())
		a[Mesh::ARRAY_INDEX] = dvec(p_indices);
	return a;
}

// The slots of two surface arrays are equal, kind and contents.
inline void expect_same_arrays(const Array &p_got, const Array &p_want) {
	ASSERT_EQ(p_got.size(), p_want.size());
	for (int i = 0; i < p_want.size(); i++) {
		EXPECT_EQ(p_got[i].get_type(), p_want[i].get_type()) << "slot " << i;
		EXPECT_TRUE(bool(p_got[i] == p_want[i])) << "slot " << i << ": " << String(p_got[i]).utf8().get_data() << " vs " << String(p_want[i]).utf8().get_data();
	}
}
