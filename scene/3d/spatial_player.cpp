/*
 * Keeps one source on the spatial sound server while the node is inside a world, and builds a
 * gizmo mesh showing its emission cone and a speaker. Parameter values live in the node and
 * outlast the source: set_param stores them at any time and forwards them only while source_rid is
 * valid. Entering the world creates the source and replays the stored values, queued transform
 * changes move it, and leaving the world frees it. The gizmo needs no source, as it reads the
 * stored cone angle.
 */
#include "scene/3d/spatial_player.h"

#include "core/math/matrix3.h"
#include "core/object_type_db.h"
#include "scene/resources/material.h"
#include "scene/resources/mesh.h"
#include "servers/spatial_sound_server.h"

// The vertices of one gizmo surface, each with its normal, as triangles.
struct GizmoTriangles {
	DVector<Vector3> vertices;
	DVector<Vector3> normals;

	// Both arrays grow together, because entry k of each describes the same triangle corner.
	void add(const Vector3 &p_normal, const Vector3 &p_vertex) {
		normals.push_back(p_normal);
		vertices.push_back(p_vertex);
	}
	// Each vertex with itself normalised as its normal (zero stays zero).
	void add_radial(const Vector3 &p_vertex) {
		add(p_vertex.length() > 0 ? p_vertex.normalized() : Vector3(), p_vertex);
	}
	// Each call appends a surface, so the material belongs to the last index: the cone, committed
	// first, is surface 0 and the speaker surface 1.
	void commit(Mesh *p_mesh, const Ref<Material> &p_material) const {
		Array arrays;
		arrays.resize(Mesh::ARRAY_MAX);
		arrays[Mesh::ARRAY_VERTEX] = vertices;
		arrays[Mesh::ARRAY_NORMAL] = normals;
		p_mesh->add_surface(Mesh::PRIMITIVE_TRIANGLES, arrays);
		p_mesh->surface_set_material(p_mesh->get_surface_count() - 1, p_material);
	}
};

void SpatialPlayer::_notification(int p_what) {
	SpatialSoundServer *ss = SpatialSoundServer::get_singleton();
	switch (p_what) {
		case NOTIFICATION_ENTER_WORLD: {
			Ref<World> world = get_world();
			CHECK_COND(world.is_null() || !ss);
			// The RID must be set before the loop, since set_param skips the server while it is
			// invalid.
			source_rid = ss->source_create(world->get_sound_space());
			for (int i = 0; i < PARAM_MAX; i++)
				set_param(Param(i), params[i]);
		} break;
		// Spatial queues this on entering the tree, just before it sends ENTER_WORLD, so a new
		// source gets its first transform at the next flush unless transform notifications are
		// ignored.
		case NOTIFICATION_TRANSFORM_CHANGED: {
			if (source_rid.is_valid() && ss)
				ss->source_set_transform(source_rid, get_global_transform());
		} break;
		case NOTIFICATION_EXIT_WORLD: {
			if (source_rid.is_valid() && ss)
				ss->free(source_rid);
			// Reset even without a server, so that a later set_param only stores its value.
			source_rid = RID();
		} break;
	}
}

void SpatialPlayer::set_param(Param p_param, float p_value) {
	CHECK_INDEX(p_param, PARAM_MAX);
	params[p_param] = p_value;
	// The cast keeps the number, so Param and the server's SourceParam must list their entries in
	// the same order.
	if (source_rid.is_valid() && SpatialSoundServer::get_singleton())
		SpatialSoundServer::get_singleton()->source_set_param(source_rid, SpatialSoundServer::SourceParam(p_param), p_value);
}

float SpatialPlayer::get_param(Param p_param) const {
	CHECK_INDEX_V(p_param, PARAM_MAX, 0);
	return params[p_param];
}

RES SpatialPlayer::_get_gizmo_geometry() const {
	Ref<Mesh> mesh = memnew(Mesh);

	// The emission cone: a cap about -Z, then a fan from its rim to the origin.
	Ref<FixedMaterial> cone_material = memnew(FixedMaterial);
	cone_material->set_parameter(FixedMaterial::PARAM_DIFFUSE, Color(0.0, 0.6, 0.7, 0.05));
	cone_material->set_parameter(FixedMaterial::PARAM_EMISSION, Color(0.5, 0.7, 0.8, 1.0));
	cone_material->set_blend_mode(Material::BLEND_MODE_ADD);
	cone_material->set_flag(Material::FLAG_DOUBLE_SIDED, true);
	// The angle runs from the axis to the rim, split into 24 rings: 45 degrees gives steps of
	// 1.875, and 180 gives 7.5, closing the cap into a full sphere.
	const float step = Math::deg2rad(params[PARAM_EMISSION_CONE_DEGREES]) / 24;
	// Tilts -Z about X for ring i, then turns it about Z by j steps of 22.5 degrees, 16 to a
	// circle. Ring 0 is the pole, where c1 and c2 coincide.
	auto cap_point = [step](int i, int j) {
		return Matrix3(Vector3(0, 0, 1), j * Math_PI / 8).xform(Matrix3(Vector3(1, 0, 0), i * step).xform(Vector3(0, 0, -1)));
	};
	GizmoTriangles cone;
	for (int i = 0; i < 24; i++) {
		for (int j = 0; j < 16; j++) {
			const Vector3 c1 = cap_point(i, j), c2 = cap_point(i, j + 1), c3 = cap_point(i + 1, j + 1), c4 = cap_point(i + 1, j);
			for (const Vector3 &v : { c1, c2, c3, c1, c3, c4 })
				cone.add_radial(v);
			// Only the outermost ring is joined to the origin, whose normal is given as +Z because
			// a radial one would be zero.
			if (i == 23) {
				cone.add_radial(c4);
				cone.add_radial(c3);
				cone.add(Vector3(0, 0, 1), Vector3());
			}
		}
	}
	cone.commit(mesh.ptr(), cone_material);

	// The speaker, turned from its profile.
	Ref<FixedMaterial> speaker_material = memnew(FixedMaterial);
	speaker_material->set_parameter(FixedMaterial::PARAM_DIFFUSE, Color(0.3, 0.3, 0.6, 1.0));
	speaker_material->set_parameter(FixedMaterial::PARAM_SPECULAR, Color(0.5, 0.5, 0.6, 1.0));
	// With x equal to y, a point's distance from the Z axis is 1.41 times either: 0.3 gives a
	// radius of about 0.42.
	static const Vector3 profile[8] = {
		Vector3(0, 0, 0.15), Vector3(0.15, 0.15, 0.15), Vector3(0.15, 0.15, 0), Vector3(0.3, 0.3, -0.15),
		Vector3(0.15, 0.15, -0.15), Vector3(0.12, 0.12, -0.18), Vector3(0.075, 0.075, -0.21), Vector3(0, 0, -0.24)
	};
	GizmoTriangles speaker;
	for (int k = 0; k < 10; k++) {
		const Matrix3 r0(Vector3(0, 0, 1), k * Math_PI * 2 / 10);
		const Matrix3 r1(Vector3(0, 0, 1), (k + 1) * Math_PI * 2 / 10);
		for (int m = 0; m < 7; m++) {
			const Vector3 a = r0.xform(profile[m]), b = r1.xform(profile[m]);
			const Vector3 c = r1.xform(profile[m + 1]), d = r0.xform(profile[m + 1]);
			// One flat normal serves the whole quad. In the first band a and b are the same axis
			// point, so the product is zero and stays so.
			Vector3 n = (a - b).cross(a - c);
			n = n.length() > 0 ? n.normalized() : Vector3();
			for (const Vector3 &v : { a, c, b, a, d, c })
				speaker.add(n, v);
		}
	}
	speaker.commit(mesh.ptr(), speaker_material);
	return mesh;
}

void SpatialPlayer::_bind_methods() {
	const StringName cls = get_type_static();
	ObjectTypeDB::bind_method(_MD("set_param", "param", "value"), &SpatialPlayer::set_param);
	ObjectTypeDB::bind_method(_MD("get_param", "param"), &SpatialPlayer::get_param);

	BIND_CONSTANT(PARAM_VOLUME_DB);
	BIND_CONSTANT(PARAM_PITCH_SCALE);
	BIND_CONSTANT(PARAM_ATTENUATION_MIN_DISTANCE);
	BIND_CONSTANT(PARAM_ATTENUATION_MAX_DISTANCE);
	BIND_CONSTANT(PARAM_ATTENUATION_DISTANCE_EXP);
	BIND_CONSTANT(PARAM_EMISSION_CONE_DEGREES);
	BIND_CONSTANT(PARAM_EMISSION_CONE_ATTENUATION_DB);
	BIND_CONSTANT(PARAM_MAX);

	struct Prop {
		const char *name;
		PropertyHint hint;
		const char *hint_text;
	};
	// Rows must follow the order of Param, because the loop below passes the row number to
	// set_param and get_param as the parameter.
	static const Prop props[PARAM_MAX] = {
		{ "params/volume_db", PROPERTY_HINT_RANGE, "-80,24,0.01" },
		{ "params/pitch_scale", PROPERTY_HINT_RANGE, "0.001,32,0.001" },
		{ "params/attenuation/min_distance", PROPERTY_HINT_RANGE, "0.01,4096,0.01" },
		{ "params/attenuation/max_distance", PROPERTY_HINT_RANGE, "0.01,4096,0.01" },
		{ "params/attenuation/distance_exp", PROPERTY_HINT_EXP_EASING, "attenuation" },
		{ "params/emission_cone/degrees", PROPERTY_HINT_RANGE, "0,180,0.01" },
		{ "params/emission_cone/attenuation_db", PROPERTY_HINT_RANGE, "-80,24,0.01" },
	};
	for (int i = 0; i < PARAM_MAX; i++)
		ObjectTypeDB::add_property(cls, PropertyInfo(Variant::REAL, props[i].name, props[i].hint, props[i].hint_text), "set_param", "get_param", i);
}

SpatialPlayer::SpatialPlayer() {
	// Entering a world sends every entry to the server, so each needs its value by then.
	params[PARAM_VOLUME_DB] = 0.0;
	params[PARAM_PITCH_SCALE] = 1.0;
	params[PARAM_ATTENUATION_MIN_DISTANCE] = 1;
	params[PARAM_ATTENUATION_MAX_DISTANCE] = 100;
	params[PARAM_ATTENUATION_DISTANCE_EXP] = 1.0;
	params[PARAM_EMISSION_CONE_DEGREES] = 180.0;
	params[PARAM_EMISSION_CONE_ATTENUATION_DB] = -6.0;
}
