#include "servers/visual_server.h"

#include "core/error_macros.h"
#include "core/globals.h"
#include "core/object_type_db.h"

VisualServer *VisualServer::singleton = nullptr;
VisualServer *(*VisualServer::create_func)() = nullptr;

VisualServer *VisualServer::create() {
	CHECK_COND_V(singleton, nullptr);
	if (create_func)
		return create_func();
	return nullptr;
}

void VisualServer::set_mipmap_policy(MipMapPolicy p_policy) {
	mipmap_policy = p_policy;
}

VisualServer::MipMapPolicy VisualServer::get_mipmap_policy() {
	return (MipMapPolicy)mipmap_policy;
}

RID VisualServer::instance_create2(RID p_base, RID p_scenario) {
	RID instance = instance_create();
	instance_set_base(instance, p_base);
	instance_set_scenario(instance, p_scenario);
	return instance;
}

RID VisualServer::texture_create_from_image(const Image &p_image, uint32_t p_flags) {
	RID texture = texture_create();
	texture_allocate(texture, p_image.get_width(), p_image.get_height(), p_image.get_format(), p_flags);
	CHECK_COND_V(!texture.is_valid(), texture);
	texture_set_data(texture, p_image, CUBEMAP_LEFT);
	return texture;
}

// A 256x256 gradient with 2-pixel grid lines every 32 pixels.
RID VisualServer::get_test_texture() {
	if (test_texture.is_valid())
		return test_texture;

	const int size = 256;
	DVector<uint8_t> data;
	data.resize(size * size * 3);
	{
		DVector<uint8_t>::Write w = data.write();
		for (int x = 0; x < size; x++) {
			for (int y = 0; y < size; y++) {
				uint8_t r = 255 - (x + y) / 2;
				uint8_t *px = &w[(y * size + x) * 3];
				if ((x % 32) >= 2 && (y % 32) >= 2) {
					px[0] = r;
					px[1] = x;
					px[2] = y;
				} else {
					px[0] = y;
					px[1] = r;
					px[2] = x;
				}
			}
		}
	}
	Image image(size, size, 0, Image::FORMAT_RGB, data);
	test_texture = texture_create_from_image(image, TEXTURE_FLAGS_DEFAULT);
	return test_texture;
}

RID VisualServer::get_white_texture() {
	if (white_texture.is_valid())
		return white_texture;

	DVector<uint8_t> data;
	data.resize(4 * 4 * 3);
	{
		DVector<uint8_t>::Write w = data.write();
		for (int i = 0; i < 4 * 4 * 3; i++)
			w[i] = 255;
	}
	Image image(4, 4, 0, Image::FORMAT_RGB, data);
	white_texture = texture_create();
	texture_allocate(white_texture, 4, 4, Image::FORMAT_RGB, TEXTURE_FLAGS_DEFAULT);
	texture_set_data(white_texture, image, CUBEMAP_LEFT);
	return white_texture;
}

RID VisualServer::material_2d_get(bool p_shaded, bool p_transparent, bool p_cut_alpha, bool p_opaque_prepass) {
	int version = (p_shaded ? 1 : 0) | (p_transparent ? 2 : 0) | (p_cut_alpha ? 4 : 0) | (p_opaque_prepass ? 8 : 0);
	if (material_2d[version].is_valid())
		return material_2d[version];

	RID material = fixed_material_create();
	material_2d[version] = material;
	fixed_material_set_flag(material, FIXED_MATERIAL_FLAG_USE_ALPHA, p_transparent);
	fixed_material_set_flag(material, FIXED_MATERIAL_FLAG_USE_COLOR_ARRAY, true);
	fixed_material_set_flag(material, FIXED_MATERIAL_FLAG_DISCARD_ALPHA, p_cut_alpha);
	material_set_flag(material, MATERIAL_FLAG_UNSHADED, !p_shaded);
	material_set_flag(material, MATERIAL_FLAG_DOUBLE_SIDED, true);
	material_set_depth_draw_mode(material, p_opaque_prepass ? MATERIAL_DEPTH_DRAW_OPAQUE_PRE_PASS_ALPHA : MATERIAL_DEPTH_DRAW_OPAQUE_ONLY);
	fixed_material_set_texture(material, FIXED_MATERIAL_PARAM_DIFFUSE, get_white_texture());
	return material;
}

// Only vertices and normals; every other entry nil.
static Array _surface_arrays(const DVector<Vector3> &p_vertices, const DVector<Vector3> &p_normals) {
	Array arrays;
	arrays.resize(VisualServer::ARRAY_MAX);
	arrays[VisualServer::ARRAY_VERTEX] = p_vertices;
	arrays[VisualServer::ARRAY_NORMAL] = p_normals;
	return arrays;
}

RID VisualServer::make_sphere_mesh(int p_lats, int p_lons, float p_radius) {
	DVector<Vector3> vertices;
	DVector<Vector3> normals;
	const double pi = 3.141592653589793;

	for (int i = 1; i <= p_lats; i++) {
		double lat0 = pi * (-0.5 + (double)(i - 1) / p_lats);
		double z0 = Math::sin(lat0);
		double zr0 = Math::cos(lat0);
		double lat1 = pi * (-0.5 + (double)i / p_lats);
		double z1 = Math::sin(lat1);
		double zr1 = Math::cos(lat1);

		for (int j = p_lons; j >= 1; j--) {
			double lng0 = 2 * pi * (double)(j - 1) / p_lons;
			double x0 = Math::cos(lng0);
			double y0 = Math::sin(lng0);
			double lng1 = 2 * pi * (double)j / p_lons;
			double x1 = Math::cos(lng1);
			double y1 = Math::sin(lng1);

			Vector3 v[4] = {
				Vector3(x1 * zr0, z0, y1 * zr0),
				Vector3(x1 * zr1, z1, y1 * zr1),
				Vector3(x0 * zr1, z1, y0 * zr1),
				Vector3(x0 * zr0, z0, y0 * zr0),
			};
			static const int order[6] = { 0, 1, 2, 2, 3, 0 };
			for (int k = 0; k < 6; k++) {
				normals.push_back(v[order[k]]);
				vertices.push_back(v[order[k]] * p_radius);
			}
		}
	}

	RID mesh = mesh_create();
	mesh_add_surface(mesh, PRIMITIVE_TRIANGLES, _surface_arrays(vertices, normals), Array(), false);
	return mesh;
}

// Each face is a fan around its first index, flat-shaded with the face normal.
void VisualServer::mesh_add_surface_from_mesh_data(RID p_mesh, const Geometry::MeshData &p_mesh_data) {
	DVector<Vector3> vertices;
	DVector<Vector3> normals;
	const int vertex_count = p_mesh_data.vertices.size();

	for (int i = 0; i < p_mesh_data.faces.size(); i++) {
		const Geometry::MeshData::Face &f = p_mesh_data.faces[i];
		for (int j = 2; j < f.indices.size(); j++) {
			int corners[3] = { f.indices[0], f.indices[j - 1], f.indices[j] };
			for (int k = 0; k < 3; k++) {
				// An index outside the vertex list is the caller's error.
				CHECK_INDEX(corners[k], vertex_count);
			}
			for (int k = 0; k < 3; k++) {
				vertices.push_back(p_mesh_data.vertices[corners[k]]);
				normals.push_back(f.plane.normal);
			}
		}
	}

	mesh_add_surface(p_mesh, PRIMITIVE_TRIANGLES, _surface_arrays(vertices, normals), Array(), false);
}

void VisualServer::mesh_add_surface_from_planes(RID p_mesh, const DVector<Plane> &p_planes) {
	Geometry::MeshData mdata = Geometry::build_convex_mesh(p_planes);
	mesh_add_surface_from_mesh_data(p_mesh, mdata);
}

// A cube with corners at +-1, 36 vertices with normals, tangents and UVs and
// an index array, carrying a fixed material on the test texture.
RID VisualServer::_make_test_cube() {
	DVector<Vector3> vertices;
	DVector<Vector3> normals;
	DVector<real_t> tangents;
	DVector<Vector3> uvs;

	for (int i = 0; i < 6; i++) {
		Vector3 face[4];
		for (int j = 0; j < 4; j++) {
			real_t s = 1 - 2 * ((j >> 1) & 1);
			real_t t = 1 - 2 * (j & 1);
			Vector3 v(1, s, s * t);
			for (int k = 0; k < 3; k++) {
				if (i < 3)
					face[j][(i + k) % 3] = v[k];
				else
					face[3 - j][(i + k) % 3] = -v[k];
			}
		}
		Vector3 normal;
		normal[i % 3] = i < 3 ? 1 : -1;

		static const int order[6] = { 0, 1, 2, 2, 3, 0 };
		static const Vector3 corner_uv[4] = { Vector3(0, 0, 0), Vector3(0, 1, 0), Vector3(1, 1, 0), Vector3(1, 0, 0) };
		for (int k = 0; k < 6; k++) {
			int c = order[k];
			vertices.push_back(face[c]);
			normals.push_back(normal);
			tangents.push_back(normal.y);
			tangents.push_back(normal.z);
			tangents.push_back(normal.x);
			tangents.push_back(1.0);
			uvs.push_back(corner_uv[c]);
		}
	}

	RID test_cube = mesh_create();

	DVector<int> indices;
	for (int i = 0; i < vertices.size(); i++)
		indices.push_back(i);

	Array arrays = _surface_arrays(vertices, normals);
	arrays[ARRAY_TANGENT] = tangents;
	arrays[ARRAY_TEX_UV] = uvs;
	arrays[ARRAY_INDEX] = indices;
	mesh_add_surface(test_cube, PRIMITIVE_TRIANGLES, arrays, Array(), false);

	test_material = fixed_material_create();
	fixed_material_set_texture(test_material, FIXED_MATERIAL_PARAM_DIFFUSE, get_test_texture());
	fixed_material_set_param(test_material, FIXED_MATERIAL_PARAM_SPECULAR_EXP, 70);
	fixed_material_set_param(test_material, FIXED_MATERIAL_PARAM_EMISSION, Color(0.2, 0.2, 0.2, 1));
	fixed_material_set_param(test_material, FIXED_MATERIAL_PARAM_DIFFUSE, Color(1, 1, 1, 1));
	fixed_material_set_param(test_material, FIXED_MATERIAL_PARAM_SPECULAR, Color(1, 1, 1, 1));

	mesh_surface_set_material(test_cube, 0, test_material, false);
	return test_cube;
}

void VisualServer::_canvas_item_add_style_box(RID p_item, const Rect2 &p_rect, RID p_texture, const Vector<float> &p_margins, const Color &p_modulate) {
	CHECK_COND(p_margins.size() != 4);
	canvas_item_add_style_box(p_item, p_rect, p_texture, Vector2(p_margins[0], p_margins[1]), Vector2(p_margins[2], p_margins[3]), true, p_modulate);
}

void VisualServer::_free_internal_rids() {
	if (test_texture.is_valid())
		free(test_texture);
	if (white_texture.is_valid())
		free(white_texture);
	if (test_material.is_valid())
		free(test_material);
	for (int i = 0; i < 16; i++) {
		if (material_2d[i].is_valid())
			free(material_2d[i]);
	}
}

void VisualServer::_camera_set_orthogonal(RID p_camera, float p_size, float p_z_near, float p_z_far) {
	camera_set_orthogonal(p_camera, p_size, p_z_near, p_z_far);
}

void VisualServer::_viewport_set_rect(RID p_viewport, const Rect2 &p_rect) {
	ViewportRect r;
	r.x = (int)p_rect.pos.x;
	r.y = (int)p_rect.pos.y;
	r.width = (int)p_rect.size.x;
	r.height = (int)p_rect.size.y;
	viewport_set_rect(p_viewport, r);
}

Rect2 VisualServer::_viewport_get_rect(RID p_viewport) {
	ViewportRect r = viewport_get_rect(p_viewport);
	return Rect2(r.x, r.y, r.width, r.height);
}

void VisualServer::_bind_methods() {
}

VisualServer::VisualServer() {
	singleton = this;
	mipmap_policy = GLOBAL_DEF("render/mipmap_policy", 0);
	// Unsigned, so that negative values are out of range too.
	if ((unsigned int)mipmap_policy > MIPMAPS_DISALLOW)
		mipmap_policy = MIPMAPS_ALLOW;
}

VisualServer::~VisualServer() {
	singleton = nullptr;
}
