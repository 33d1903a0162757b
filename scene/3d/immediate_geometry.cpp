/*
 * Forwards drawing calls to the visual server under one immediate RID, created in the constructor
 * and freed in the destructor. Normals, colours and the other attributes are sent ahead of the
 * vertex they apply to, between begin and end. add_vertex also grows the node's local box, and
 * add_sphere goes through it, so a sphere counts in that box too.
 */
#include "scene/3d/immediate_geometry.h"

#include <cmath>

#include "core/method_bind.h"
#include "core/object_type_db.h"
#include "servers/visual_server.h"

void ImmediateGeometry::begin(Mesh::PrimitiveType p_primitive, const Ref<Texture> &p_texture) {
	// The cast carries the number over unchanged, so the two PrimitiveType enums must agree value
	// by value.
	VisualServer::get_singleton()->immediate_begin(im, (VisualServer::PrimitiveType)p_primitive, p_texture.is_valid() ? p_texture->get_rid() : RID());
	// The server is given only the RID, which holds no reference; the list keeps the texture alive
	// until clear.
	if (p_texture.is_valid()) {
		cached_textures.push_back(p_texture);
	}
}

void ImmediateGeometry::set_normal(const Vector3 &p_normal) {
	VisualServer::get_singleton()->immediate_normal(im, p_normal);
}

void ImmediateGeometry::set_tangent(const Plane &p_tangent) {
	VisualServer::get_singleton()->immediate_tangent(im, p_tangent);
}

void ImmediateGeometry::set_color(const Color &p_color) {
	VisualServer::get_singleton()->immediate_color(im, p_color);
}

void ImmediateGeometry::set_uv(const Vector2 &p_uv) {
	VisualServer::get_singleton()->immediate_uv(im, p_uv);
}

void ImmediateGeometry::set_uv2(const Vector2 &p_uv2) {
	VisualServer::get_singleton()->immediate_uv2(im, p_uv2);
}

void ImmediateGeometry::add_vertex(const Vector3 &p_vertex) {
	VisualServer::get_singleton()->immediate_vertex(im, p_vertex);
	// The first vertex places the box instead of expanding it, or the box would take in the origin
	// or the geometry before the last clear. Vertices (5,0,0) and (7,1,0) give position (5,0,0)
	// and size (2,1,0).
	if (empty) {
		aabb.pos = p_vertex;
		aabb.size = Vector3();
		empty = false;
	} else {
		aabb.expand_to(p_vertex);
	}
}

void ImmediateGeometry::end() {
	VisualServer::get_singleton()->immediate_end(im);
}

void ImmediateGeometry::clear() {
	VisualServer::get_singleton()->immediate_clear(im);
	empty = true;
	cached_textures.clear();
}

// Walks latitude bands from the south pole (-Y) to the north, and within each band the longitudes
// downwards. With 2 lats and 4 lons the bands meet at the equator and 2 * 4 * 6 = 48 vertices are
// sent. A count of zero or less would divide by zero or draw nothing, so it returns first.
void ImmediateGeometry::add_sphere(int p_lats, int p_lons, float p_radius) {
	if (p_lats <= 0 || p_lons <= 0) {
		return;
	}
	const double lat_step = 1.0 / p_lats;
	const double lon_step = (1.0 / p_lons) * 6.283185307179586;
	for (int i = 1; i <= p_lats; i++) {
		const double lat0 = 3.141592653589793 * ((i - 1) * lat_step - 0.5);
		const double z0 = std::sin(lat0);
		const double zr0 = std::cos(lat0);
		const double lat1 = 3.141592653589793 * (i * lat_step - 0.5);
		const double z1 = std::sin(lat1);
		const double zr1 = std::cos(lat1);
		for (int j = p_lons; j >= 1; j--) {
			const double lng0 = (j - 1) * lon_step;
			const double x0 = std::cos(lng0);
			const double y0 = std::sin(lng0);
			const double lng1 = j * lon_step;
			const double x1 = std::cos(lng1);
			const double y1 = std::sin(lng1);
			// Corners on the unit sphere, in order around the quad; being of length 1, each serves
			// as its own normal. At a pole two of them practically coincide.
			const Vector3 v[4] = {
				Vector3(x1 * zr0, z0, y1 * zr0),
				Vector3(x1 * zr1, z1, y1 * zr1),
				Vector3(x0 * zr1, z1, y0 * zr1),
				Vector3(x0 * zr0, z0, y0 * zr0),
			};
			// Two triangles sharing the diagonal from corner 0 to corner 2; changing the order
			// would flip their winding.
			static const int order[6] = { 0, 1, 2, 2, 3, 0 };
			for (int k : order) {
				set_normal(v[k]);
				add_vertex(v[k] * p_radius);
			}
		}
	}
}

void ImmediateGeometry::_bind_methods() {
	ObjectTypeDB::bind_method(_MD("begin", "primitive", "texture:Texture"), &ImmediateGeometry::begin);
	ObjectTypeDB::bind_method(_MD("set_normal", "normal"), &ImmediateGeometry::set_normal);
	ObjectTypeDB::bind_method(_MD("set_tangent", "tangent"), &ImmediateGeometry::set_tangent);
	ObjectTypeDB::bind_method(_MD("set_color", "color"), &ImmediateGeometry::set_color);
	ObjectTypeDB::bind_method(_MD("set_uv", "uv"), &ImmediateGeometry::set_uv);
	ObjectTypeDB::bind_method(_MD("set_uv2", "uv"), &ImmediateGeometry::set_uv2);
	ObjectTypeDB::bind_method(_MD("add_vertex", "pos"), &ImmediateGeometry::add_vertex);
	ObjectTypeDB::bind_method(_MD("add_sphere", "lats", "lons", "radius"), &ImmediateGeometry::add_sphere);
	ObjectTypeDB::bind_method(_MD("end"), &ImmediateGeometry::end);
	ObjectTypeDB::bind_method(_MD("clear"), &ImmediateGeometry::clear);
}

ImmediateGeometry::ImmediateGeometry() {
	im = VisualServer::get_singleton()->immediate_create();
	// The base is the RID this instance displays, so the immediate has to be created first.
	set_base(im);
}

ImmediateGeometry::~ImmediateGeometry() {
	VisualServer::get_singleton()->free(im);
}
