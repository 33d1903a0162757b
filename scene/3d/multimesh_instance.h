#pragma once

// MultiMeshInstance: shows a MultiMesh resource, one mesh drawn many times;
// the resource owns the server handle and everything drawn. TestCube: the
// visual server's shared test cube, set as the base once.

#include "scene/3d/visual_instance.h"
#include "scene/resources/multimesh.h"

class MultiMeshInstance : public GeometryInstance {
	OV_CLASS(MultiMeshInstance, GeometryInstance);

	Ref<MultiMesh> multimesh;

protected:
	static void _bind_methods();

public:
	void set_multimesh(const Ref<MultiMesh> &p_multimesh);
	Ref<MultiMesh> get_multimesh() const { return multimesh; }

	AABB get_aabb() const override { return multimesh.is_valid() ? multimesh->get_aabb() : AABB(); }
	DVector<Face3> get_faces(uint32_t p_usage_flags) const override { return DVector<Face3>(); }

	MultiMeshInstance() {}
};

class TestCube : public GeometryInstance {
	OV_CLASS(TestCube, GeometryInstance);

protected:
	static void _bind_methods() {}

public:
	AABB get_aabb() const override { return AABB(Vector3(-1, -1, -1), Vector3(2, 2, 2)); }
	DVector<Face3> get_faces(uint32_t p_usage_flags) const override { return DVector<Face3>(); }

	TestCube();
};
