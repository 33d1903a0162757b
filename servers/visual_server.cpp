/*
 * Builds larger rendering operations out of the server's basic ones, keeps track of the single
 * server instance, and publishes the interface that scripts use. The mesh helpers collect
 * unindexed triangle corners into vertex and normal lists, pack them with _surface_arrays and pass
 * them to mesh_add_surface. The test texture, the white texture and the 2D materials are created
 * on first request under cache_lock, then shared by all callers until _free_internal_rids releases
 * them. An instance registers itself as the singleton in its constructor and unregisters in its
 * destructor, and create() refuses to make a second one in between.
 */
#include "servers/visual_server.h"

#include "core/error_macros.h"
#include "core/globals.h"
#include "core/object_type_db.h"
#include "core/os/mutex.h"

// Written by the constructor and cleared by the destructor; create() only reads it.
VisualServer *VisualServer::singleton = nullptr;
// Factory that create() calls. While it is null, create() has nothing to build and returns null.
VisualServer *(*VisualServer::create_func)() = nullptr;

// Returns null in two cases: a server already exists, or no factory has been installed. The new
// object is not stored here, because the VisualServer constructor sets singleton itself while
// create_func runs.
VisualServer *VisualServer::create() {
	CHECK_COND_V(singleton, __null);
	if (create_func)
		return create_func();
	return nullptr;
}

// Only the stored value changes; no existing texture is touched. The value is not range-checked as
// the project setting is in the constructor, so callers must pass a real enumerator.
void VisualServer::set_mipmap_policy(MipMapPolicy p_policy) {
	mipmap_policy = p_policy;
}

VisualServer::MipMapPolicy VisualServer::get_mipmap_policy() {
	// The member holds the policy as a plain number, which lets the constructor load it from a
	// project setting and test its range, so it is cast back to the enum on the way out.
	return (MipMapPolicy)mipmap_policy;
}

// Shorthand for the usual three calls. The base is set before the scenario, so the instance
// already has its content when it enters the scenario. The caller receives the new RID and is
// responsible for freeing it.
RID VisualServer::instance_create2(RID p_base, RID p_scenario) {
	RID instance = instance_create();
	instance_set_base(instance, p_base);
	instance_set_scenario(instance, p_scenario);
	return instance;
}

// Size and format are taken from the image, so the storage allocated always matches the data
// uploaded into it. Nothing is cached: each call makes a new texture that belongs to the caller.
RID VisualServer::texture_create_from_image(const Image &p_image, uint32_t p_flags) {
	RID texture = texture_create();
	texture_allocate(texture, p_image.get_width(), p_image.get_height(), p_image.get_format(), p_flags);
	CHECK_COND_V(!texture.is_valid(), texture);
	// Only the CUBEMAP_LEFT slot is filled. A caller that passes TEXTURE_FLAG_CUBEMAP has to
	// upload the other five sides itself.
	texture_set_data(texture, p_image, CUBEMAP_LEFT);
	return texture;
}

// A 256x256 gradient with 2-pixel grid lines every 32 pixels.
RID VisualServer::get_test_texture() {
	// The lock covers both the test and the creation, so two threads asking at once cannot each
	// build a texture and lose one of them. The RID returned is shared, so callers must not free
	// it.
	MutexLock lock(cache_lock);
	if (test_texture.is_valid())
		return test_texture;

	// 256 is also the largest size for which x and y fit unchanged in the uint8_t channels below;
	// beyond it they would wrap around.
	const int size = 256;
	DVector<uint8_t> data;
	// Three bytes per pixel for FORMAT_RGB, 196608 bytes in total.
	data.resize(size * size * 3);
	{
		// The enclosing block ends the Write accessor before data is handed to the Image, so the
		// buffer is no longer open for writing at that point.
		DVector<uint8_t>::Write w = data.write();
		for (int x = 0; x < size; x++) {
			for (int y = 0; y < size; y++) {
				// x + y runs from 0 to 510, so after halving the result stays within 0 to 255: it
				// is 255 at the top left pixel and 0 at (255, 255).
				uint8_t r = 255 - (x + y) / 2;
				// Pixels are stored row by row. For x = 40, y = 50 the offset is (50 * 256 + 40) *
				// 3 = 38520.
				uint8_t *px = &w[(y * size + x) * 3];
				// The first two columns and rows of each 32-pixel cell form the grid. Pixel (40,
				// 50) has remainders 8 and 18, so it is interior and gets (210, 40, 50). Pixel
				// (32, 50) has remainder 0 in x, so it is on a line and gets the same kind of
				// values rotated by one channel, (50, 214, 32), which makes the line stand out
				// from the gradient.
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

// Works like get_test_texture: built once under cache_lock and then shared, so callers must not
// free it. Every channel of its 4x4 pixels is 255, so multiplying by a sample leaves a colour
// unchanged. material_2d_get uses it as the diffuse texture of each material it makes.
RID VisualServer::get_white_texture() {
	MutexLock lock(cache_lock);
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
	// The member is assigned before the texture has any content. This is not visible to other
	// callers of this method, since they wait on cache_lock until the upload below is finished.
	white_texture = texture_create();
	texture_allocate(white_texture, 4, 4, Image::FORMAT_RGB, TEXTURE_FLAGS_DEFAULT);
	texture_set_data(white_texture, image, CUBEMAP_LEFT);
	return white_texture;
}

// Returns the shared material for one combination of the four switches, creating it the first time
// that combination is asked for. Later calls with the same switches get the same RID, so changing
// its parameters affects every user of it, and freeing it would leave a dead handle in the cache.
RID VisualServer::material_2d_get(bool p_shaded, bool p_transparent, bool p_cut_alpha, bool p_opaque_prepass) {
	MutexLock lock(cache_lock);
	// Each switch owns one bit, so the 16 combinations map to distinct slots 0 to 15 of
	// material_2d. Shaded with cut alpha, for example, gives 1 | 4 = 5. A fifth switch would need
	// an array of 32 and a matching loop bound in _free_internal_rids.
	int version = (p_shaded ? 1 : 0) | (p_transparent ? 2 : 0) | (p_cut_alpha ? 4 : 0) | (p_opaque_prepass ? 8 : 0);
	if (material_2d[version].is_valid())
		return material_2d[version];

	RID material = fixed_material_create();
	// Other threads cannot pick up the half-configured material from its slot, because cache_lock
	// is held until the method returns.
	material_2d[version] = material;
	fixed_material_set_flag(material, FIXED_MATERIAL_FLAG_USE_ALPHA, p_transparent);
	// Set for all 16 variants, so the colours stored per vertex take effect whatever the switches
	// are.
	fixed_material_set_flag(material, FIXED_MATERIAL_FLAG_USE_COLOR_ARRAY, true);
	fixed_material_set_flag(material, FIXED_MATERIAL_FLAG_DISCARD_ALPHA, p_cut_alpha);
	// The flag has the opposite sense of the parameter: p_shaded = false switches UNSHADED on.
	material_set_flag(material, MATERIAL_FLAG_UNSHADED, !p_shaded);
	// Flat 2D geometry may be mirrored or turned around, for instance by a negative scale, and
	// would vanish if its back faces were culled.
	material_set_flag(material, MATERIAL_FLAG_DOUBLE_SIDED, true);
	material_set_depth_draw_mode(material, p_opaque_prepass ? MATERIAL_DEPTH_DRAW_OPAQUE_PRE_PASS_ALPHA : MATERIAL_DEPTH_DRAW_OPAQUE_ONLY);
	// get_white_texture locks cache_lock again while this method still holds it on the same
	// thread, so cache_lock has to be a recursive mutex; with any other kind this call would
	// deadlock.
	fixed_material_set_texture(material, FIXED_MATERIAL_PARAM_DIFFUSE, get_white_texture());
	return material;
}

// Only vertices and normals; every other entry nil.
static Array _surface_arrays(const DVector<Vector3> &p_vertices, const DVector<Vector3> &p_normals) {
	Array arrays;
	// Entries are found by their ARRAY_* position, so the array has its full length even though
	// two slots are filled here. Callers can add further entries afterwards, as _make_test_cube
	// does with tangents, UVs and indices.
	arrays.resize(VisualServer::ARRAY_MAX);
	arrays[VisualServer::ARRAY_VERTEX] = p_vertices;
	arrays[VisualServer::ARRAY_NORMAL] = p_normals;
	return arrays;
}

// Cuts the sphere into p_lats bands from the south pole (y = -1) to the north pole and each band
// into p_lons quads of two triangles. Corners are not shared, so the mesh has p_lats * p_lons * 6
// vertices; 8 by 16 gives 768. If either count is zero or negative the loops add nothing and the
// surface is created from empty lists. The caller owns the mesh returned.
RID VisualServer::make_sphere_mesh(int p_lats, int p_lons, float p_radius) {
	DVector<Vector3> vertices;
	DVector<Vector3> normals;
	const double pi = 3.141592653589793;

	for (int i = 1; i <= p_lats; i++) {
		// Latitude goes from -pi/2 to pi/2. With p_lats = 2 the first band spans -pi/2 to 0, so z0
		// = -1 and zr0 is about 0, while z1 = 0 and zr1 = 1. z is the height of a ring and zr its
		// radius, both on the unit sphere.
		double lat0 = pi * (-0.5 + (double)(i - 1) / p_lats);
		double z0 = Math::sin(lat0);
		double zr0 = Math::cos(lat0);
		double lat1 = pi * (-0.5 + (double)i / p_lats);
		double z1 = Math::sin(lat1);
		double zr1 = Math::cos(lat1);

		// Counts down from p_lons to 1, so the quads are emitted from the highest longitude to the
		// lowest. At j = p_lons, lng1 is a full turn, which closes the ring against the quad that
		// starts at longitude 0.
		for (int j = p_lons; j >= 1; j--) {
			double lng0 = 2 * pi * (double)(j - 1) / p_lons;
			double x0 = Math::cos(lng0);
			double y0 = Math::sin(lng0);
			double lng1 = 2 * pi * (double)j / p_lons;
			double x1 = Math::cos(lng1);
			double y1 = Math::sin(lng1);

			// Corners of the quad on the unit sphere, with the height in y. In order they are
			// lower and upper at lng1, then upper and lower at lng0, which is clockwise seen from
			// outside. Changing the order would turn the triangles inside out.
			Vector3 v[4] = {
				Vector3(x1 * zr0, z0, y1 * zr0),
				Vector3(x1 * zr1, z1, y1 * zr1),
				Vector3(x0 * zr1, z1, y0 * zr1),
				Vector3(x0 * zr0, z0, y0 * zr0),
			};
			// Splits the quad into triangles 0-1-2 and 2-3-0. In the bands touching a pole two
			// corners practically coincide, so one of the two triangles there has next to no area.
			static const int order[6] = { 0, 1, 2, 2, 3, 0 };
			for (int k = 0; k < 6; k++) {
				// A point on the unit sphere is also its own outward normal, so it is stored
				// unscaled, and only the position is multiplied by the radius. This gives smooth
				// shading across the quads.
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
		// A face with n indices gives n - 2 triangles: indices 0 1 2 3 become 0-1-2 and 0-2-3.
		// Faces with fewer than three indices give none. A fan covers the face correctly only if
		// its outline is convex.
		for (int j = 2; j < f.indices.size(); j++) {
			int corners[3] = { f.indices[0], f.indices[j - 1], f.indices[j] };
			// All three corners are checked before any of them is pushed. A bad index leaves the
			// method at once, and since everything so far sits in local lists, p_mesh does not
			// receive a partial surface.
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

	// Reached with empty lists as well, when the mesh data has no face of three or more indices.
	mesh_add_surface(p_mesh, PRIMITIVE_TRIANGLES, _surface_arrays(vertices, normals), Array(), false);
}

// Turns the planes into the convex solid they bound, then adds its faces as one surface. The faces
// of a convex solid are convex themselves, which is what the fan triangulation in
// mesh_add_surface_from_mesh_data relies on.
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

	// Faces 0 to 2 look along +x, +y and +z, faces 3 to 5 along -x, -y and -z.
	for (int i = 0; i < 6; i++) {
		Vector3 face[4];
		for (int j = 0; j < 4; j++) {
			// s and t are each +1 or -1, taken from the two bits of j. For j = 0 to 3 the last two
			// coordinates (s, s * t) are (1, 1), (1, -1), (-1, -1), (-1, 1), so the corners go
			// round the square instead of crossing it.
			real_t s = 1 - 2 * ((j >> 1) & 1);
			real_t t = 1 - 2 * (j & 1);
			Vector3 v(1, s, s * t);
			for (int k = 0; k < 3; k++) {
				// The index (i + k) % 3 rotates the +x face onto the other axes: for i = 1 the
				// constant 1 lands in y. The opposite faces are the same points negated, which
				// mirrors them and would reverse their winding, so their corners are stored in
				// reverse order, 3 - j, to keep all six faces facing outward.
				if (i < 3)
					face[j][(i + k) % 3] = v[k];
				else
					face[3 - j][(i + k) % 3] = -v[k];
			}
		}
		Vector3 normal;
		// The same axis and sign as the face's fixed coordinate, so i = 4 gives (0, -1, 0).
		normal[i % 3] = i < 3 ? 1 : -1;

		static const int order[6] = { 0, 1, 2, 2, 3, 0 };
		// One UV per face corner, so each side of the cube shows the whole test texture.
		static const Vector3 corner_uv[4] = { Vector3(0, 0, 0), Vector3(0, 1, 0), Vector3(1, 1, 0), Vector3(1, 0, 0) };
		for (int k = 0; k < 6; k++) {
			int c = order[k];
			vertices.push_back(face[c]);
			normals.push_back(normal);
			// Four values per vertex: a direction and a sign. Moving the components round by one
			// place turns an axis-aligned normal into a perpendicular axis, for example (1, 0, 0)
			// into (0, 0, 1). That works only because the normals lie on the axes.
			tangents.push_back(normal.y);
			tangents.push_back(normal.z);
			tangents.push_back(normal.x);
			tangents.push_back(1.0);
			uvs.push_back(corner_uv[c]);
		}
	}

	RID test_cube = mesh_create();

	DVector<int> indices;
	// The corners are already written out in triangle order, so the indices are simply 0 to 35.
	for (int i = 0; i < vertices.size(); i++)
		indices.push_back(i);

	Array arrays = _surface_arrays(vertices, normals);
	arrays[ARRAY_TANGENT] = tangents;
	arrays[ARRAY_TEX_UV] = uvs;
	arrays[ARRAY_INDEX] = indices;
	mesh_add_surface(test_cube, PRIMITIVE_TRIANGLES, arrays, Array(), false);

	// Kept in a member so that _free_internal_rids can release it; the cube mesh itself is handed
	// to the caller.
	test_material = fixed_material_create();
	fixed_material_set_texture(test_material, FIXED_MATERIAL_PARAM_DIFFUSE, get_test_texture());
	fixed_material_set_param(test_material, FIXED_MATERIAL_PARAM_SPECULAR_EXP, 70);
	fixed_material_set_param(test_material, FIXED_MATERIAL_PARAM_EMISSION, Color(0.2, 0.2, 0.2, 1));
	fixed_material_set_param(test_material, FIXED_MATERIAL_PARAM_DIFFUSE, Color(1, 1, 1, 1));
	fixed_material_set_param(test_material, FIXED_MATERIAL_PARAM_SPECULAR, Color(1, 1, 1, 1));

	// The mesh was created above and has received a single surface, so that surface has index 0.
	mesh_surface_set_material(test_cube, 0, test_material, false);
	return test_cube;
}

// Adds one drawing command per region, in array order, all from the same texture. p_regions must
// hold at least p_count elements; a count of zero or less draws nothing and never reads the
// pointer.
void VisualServer::canvas_item_add_texture_rect_regions(RID p_item, RID p_texture, const CanvasTextureRegion *p_regions, int p_count) {
	for (int i = 0; i < p_count; i++)
		canvas_item_add_texture_rect_region(p_item, p_regions[i].rect, p_texture, p_regions[i].source, p_regions[i].modulate, false);
}

// Script-facing form of canvas_item_add_style_box, with the four margins in one vector and the
// flag before the colour fixed to true.
void VisualServer::_canvas_item_add_style_box(RID p_item, const Rect2 &p_rect, RID p_texture, const Vector<float> &p_margins, const Color &p_modulate) {
	// The size has to be checked before the elements are read below. A vector of any other length
	// reports an error and draws nothing.
	if (p_margins.size() != 4) {
		_err_print_error(__FUNCTION__, __FILE__, __LINE__, "Condition ' p_margins.size()!=4 ' is true.");
		return;
	}
	// Elements 0 and 1 form the first margin pair, 2 and 3 the second: {4, 5, 6, 7} becomes (4, 5)
	// and (6, 7).
	canvas_item_add_style_box(p_item, p_rect, p_texture, Vector2(p_margins[0], p_margins[1]), Vector2(p_margins[2], p_margins[3]), true, p_modulate);
}

// Releases whatever the lazy getters and _make_test_cube have stored; entries that were never
// requested are still invalid and are skipped. The members keep their old values afterwards, so
// this belongs at shutdown: it must run once, and the getters must not be used after it.
void VisualServer::_free_internal_rids() {
	MutexLock lock(cache_lock);
	if (test_texture.is_valid())
		free(test_texture);
	if (white_texture.is_valid())
		free(white_texture);
	if (test_material.is_valid())
		free(test_material);
	// The bound equals the number of flag combinations in material_2d_get.
	for (int i = 0; i < 16; i++) {
		if (material_2d[i].is_valid())
			free(material_2d[i]);
	}
}

// Passes its arguments on unchanged; _bind_methods registers this wrapper under the public name
// camera_set_orthogonal.
void VisualServer::_camera_set_orthogonal(RID p_camera, float p_size, float p_z_near, float p_z_far) {
	camera_set_orthogonal(p_camera, p_size, p_z_near, p_z_far);
}

// Lets scripts use a Rect2 where the server works with a ViewportRect of whole pixels.
void VisualServer::_viewport_set_rect(RID p_viewport, const Rect2 &p_rect) {
	ViewportRect r;
	// The casts drop the fraction toward zero rather than rounding: 10.9 becomes 10 and -0.5
	// becomes 0. A rectangle read back through _viewport_get_rect can therefore differ from the
	// one that was set.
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

// The script interface: a subset of the operations, some under script-friendly
// wrappers, and the constants scripts may name.
void VisualServer::_bind_methods() {
	// The string is the name scripts call, so it can differ from the C++ method, and changing it
	// breaks existing scripts. Any further strings in _MD name the arguments.
	ObjectTypeDB::bind_method(_MD("texture_create"), &VisualServer::texture_create);
	ObjectTypeDB::bind_method(_MD("texture_create_from_image"), &VisualServer::texture_create_from_image, DEFVAL(TEXTURE_FLAGS_DEFAULT));
	ObjectTypeDB::bind_method(_MD("texture_set_flags"), &VisualServer::texture_set_flags);
	ObjectTypeDB::bind_method(_MD("texture_get_flags"), &VisualServer::texture_get_flags);
	ObjectTypeDB::bind_method(_MD("texture_get_width"), &VisualServer::texture_get_width);
	ObjectTypeDB::bind_method(_MD("texture_get_height"), &VisualServer::texture_get_height);
	ObjectTypeDB::bind_method(_MD("shader_create", "mode"), &VisualServer::shader_create, DEFVAL(SHADER_MATERIAL));
	ObjectTypeDB::bind_method(_MD("shader_set_mode", "shader", "mode"), &VisualServer::shader_set_mode);
	ObjectTypeDB::bind_method(_MD("material_create"), &VisualServer::material_create);
	ObjectTypeDB::bind_method(_MD("material_set_shader", "shader"), &VisualServer::material_set_shader);
	ObjectTypeDB::bind_method(_MD("material_get_shader"), &VisualServer::material_get_shader);
	ObjectTypeDB::bind_method(_MD("material_set_param"), &VisualServer::material_set_param);
	ObjectTypeDB::bind_method(_MD("material_get_param"), &VisualServer::material_get_param);
	ObjectTypeDB::bind_method(_MD("material_set_flag"), &VisualServer::material_set_flag);
	ObjectTypeDB::bind_method(_MD("material_get_flag"), &VisualServer::material_get_flag);
	ObjectTypeDB::bind_method(_MD("material_set_blend_mode"), &VisualServer::material_set_blend_mode);
	ObjectTypeDB::bind_method(_MD("material_get_blend_mode"), &VisualServer::material_get_blend_mode);
	ObjectTypeDB::bind_method(_MD("material_set_line_width"), &VisualServer::material_set_line_width);
	ObjectTypeDB::bind_method(_MD("material_get_line_width"), &VisualServer::material_get_line_width);
	ObjectTypeDB::bind_method(_MD("mesh_create"), &VisualServer::mesh_create);
	ObjectTypeDB::bind_method(_MD("mesh_add_surface"), &VisualServer::mesh_add_surface, DEFVAL(-1));
	ObjectTypeDB::bind_method(_MD("mesh_surface_set_material"), &VisualServer::mesh_surface_set_material, DEFVAL(false));
	ObjectTypeDB::bind_method(_MD("mesh_surface_get_material"), &VisualServer::mesh_surface_get_material);
	ObjectTypeDB::bind_method(_MD("mesh_surface_get_array_len"), &VisualServer::mesh_surface_get_array_len);
	ObjectTypeDB::bind_method(_MD("mesh_surface_get_array_index_len"), &VisualServer::mesh_surface_get_array_index_len);
	ObjectTypeDB::bind_method(_MD("mesh_surface_get_format"), &VisualServer::mesh_surface_get_format);
	ObjectTypeDB::bind_method(_MD("mesh_surface_get_primitive_type"), &VisualServer::mesh_surface_get_primitive_type);
	ObjectTypeDB::bind_method(_MD("mesh_remove_surface"), &VisualServer::mesh_remove_surface);
	ObjectTypeDB::bind_method(_MD("mesh_get_surface_count"), &VisualServer::mesh_get_surface_count);
	ObjectTypeDB::bind_method(_MD("multimesh_create"), &VisualServer::multimesh_create);
	ObjectTypeDB::bind_method(_MD("multimesh_set_mesh"), &VisualServer::multimesh_set_mesh);
	ObjectTypeDB::bind_method(_MD("multimesh_set_aabb"), &VisualServer::multimesh_set_aabb);
	ObjectTypeDB::bind_method(_MD("multimesh_instance_set_transform"), &VisualServer::multimesh_instance_set_transform);
	ObjectTypeDB::bind_method(_MD("multimesh_instance_set_color"), &VisualServer::multimesh_instance_set_color);
	ObjectTypeDB::bind_method(_MD("multimesh_get_mesh"), &VisualServer::multimesh_get_mesh);
	ObjectTypeDB::bind_method(_MD("multimesh_get_aabb"), &VisualServer::multimesh_get_aabb);
	ObjectTypeDB::bind_method(_MD("multimesh_instance_get_transform"), &VisualServer::multimesh_instance_get_transform);
	ObjectTypeDB::bind_method(_MD("multimesh_instance_get_color"), &VisualServer::multimesh_instance_get_color);
	ObjectTypeDB::bind_method(_MD("particles_create"), &VisualServer::particles_create);
	ObjectTypeDB::bind_method(_MD("particles_set_amount"), &VisualServer::particles_set_amount);
	ObjectTypeDB::bind_method(_MD("particles_get_amount"), &VisualServer::particles_get_amount);
	ObjectTypeDB::bind_method(_MD("particles_set_emitting"), &VisualServer::particles_set_emitting);
	ObjectTypeDB::bind_method(_MD("particles_is_emitting"), &VisualServer::particles_is_emitting);
	ObjectTypeDB::bind_method(_MD("particles_set_visibility_aabb"), &VisualServer::particles_set_visibility_aabb);
	ObjectTypeDB::bind_method(_MD("particles_get_visibility_aabb"), &VisualServer::particles_get_visibility_aabb);
	ObjectTypeDB::bind_method(_MD("particles_set_variable"), &VisualServer::particles_set_variable);
	ObjectTypeDB::bind_method(_MD("particles_get_variable"), &VisualServer::particles_get_variable);
	ObjectTypeDB::bind_method(_MD("particles_set_randomness"), &VisualServer::particles_set_randomness);
	ObjectTypeDB::bind_method(_MD("particles_get_randomness"), &VisualServer::particles_get_randomness);
	ObjectTypeDB::bind_method(_MD("particles_set_color_phases"), &VisualServer::particles_set_color_phases);
	ObjectTypeDB::bind_method(_MD("particles_get_color_phases"), &VisualServer::particles_get_color_phases);
	ObjectTypeDB::bind_method(_MD("particles_set_color_phase_pos"), &VisualServer::particles_set_color_phase_pos);
	ObjectTypeDB::bind_method(_MD("particles_get_color_phase_pos"), &VisualServer::particles_get_color_phase_pos);
	ObjectTypeDB::bind_method(_MD("particles_set_color_phase_color"), &VisualServer::particles_set_color_phase_color);
	ObjectTypeDB::bind_method(_MD("particles_get_color_phase_color"), &VisualServer::particles_get_color_phase_color);
	ObjectTypeDB::bind_method(_MD("particles_set_attractors"), &VisualServer::particles_set_attractors);
	ObjectTypeDB::bind_method(_MD("particles_get_attractors"), &VisualServer::particles_get_attractors);
	ObjectTypeDB::bind_method(_MD("particles_set_attractor_pos"), &VisualServer::particles_set_attractor_pos);
	ObjectTypeDB::bind_method(_MD("particles_get_attractor_pos"), &VisualServer::particles_get_attractor_pos);
	ObjectTypeDB::bind_method(_MD("particles_set_attractor_strength"), &VisualServer::particles_set_attractor_strength);
	ObjectTypeDB::bind_method(_MD("particles_get_attractor_strength"), &VisualServer::particles_get_attractor_strength);
	ObjectTypeDB::bind_method(_MD("particles_set_material"), &VisualServer::particles_set_material, DEFVAL(false));
	ObjectTypeDB::bind_method(_MD("particles_set_height_from_velocity"), &VisualServer::particles_set_height_from_velocity);
	ObjectTypeDB::bind_method(_MD("particles_has_height_from_velocity"), &VisualServer::particles_has_height_from_velocity);
	ObjectTypeDB::bind_method(_MD("light_create"), &VisualServer::light_create);
	ObjectTypeDB::bind_method(_MD("light_get_type"), &VisualServer::light_get_type);
	ObjectTypeDB::bind_method(_MD("light_set_color"), &VisualServer::light_set_color);
	ObjectTypeDB::bind_method(_MD("light_get_color"), &VisualServer::light_get_color);
	ObjectTypeDB::bind_method(_MD("light_set_shadow"), &VisualServer::light_set_shadow);
	ObjectTypeDB::bind_method(_MD("light_has_shadow"), &VisualServer::light_has_shadow);
	ObjectTypeDB::bind_method(_MD("light_set_volumetric"), &VisualServer::light_set_volumetric);
	ObjectTypeDB::bind_method(_MD("light_is_volumetric"), &VisualServer::light_is_volumetric);
	ObjectTypeDB::bind_method(_MD("light_set_projector"), &VisualServer::light_set_projector);
	ObjectTypeDB::bind_method(_MD("light_get_projector"), &VisualServer::light_get_projector);
	// Scripts see this pair as light_set_var and light_get_var, although the C++ methods and the
	// LIGHT_PARAM_* constants say param.
	ObjectTypeDB::bind_method(_MD("light_set_var"), &VisualServer::light_set_param);
	ObjectTypeDB::bind_method(_MD("light_get_var"), &VisualServer::light_get_param);
	ObjectTypeDB::bind_method(_MD("skeleton_create"), &VisualServer::skeleton_create);
	ObjectTypeDB::bind_method(_MD("skeleton_resize"), &VisualServer::skeleton_resize);
	ObjectTypeDB::bind_method(_MD("skeleton_get_bone_count"), &VisualServer::skeleton_get_bone_count);
	ObjectTypeDB::bind_method(_MD("skeleton_bone_set_transform"), &VisualServer::skeleton_bone_set_transform);
	ObjectTypeDB::bind_method(_MD("skeleton_bone_get_transform"), &VisualServer::skeleton_bone_get_transform);
	ObjectTypeDB::bind_method(_MD("room_create"), &VisualServer::room_create);
	ObjectTypeDB::bind_method(_MD("room_set_bounds"), &VisualServer::room_set_bounds);
	ObjectTypeDB::bind_method(_MD("room_get_bounds"), &VisualServer::room_get_bounds);
	ObjectTypeDB::bind_method(_MD("portal_create"), &VisualServer::portal_create);
	ObjectTypeDB::bind_method(_MD("portal_set_shape"), &VisualServer::portal_set_shape);
	ObjectTypeDB::bind_method(_MD("portal_get_shape"), &VisualServer::portal_get_shape);
	ObjectTypeDB::bind_method(_MD("portal_set_enabled"), &VisualServer::portal_set_enabled);
	ObjectTypeDB::bind_method(_MD("portal_is_enabled"), &VisualServer::portal_is_enabled);
	ObjectTypeDB::bind_method(_MD("portal_set_disable_distance"), &VisualServer::portal_set_disable_distance);
	ObjectTypeDB::bind_method(_MD("portal_get_disable_distance"), &VisualServer::portal_get_disable_distance);
	ObjectTypeDB::bind_method(_MD("portal_set_disabled_color"), &VisualServer::portal_set_disabled_color);
	ObjectTypeDB::bind_method(_MD("portal_get_disabled_color"), &VisualServer::portal_get_disabled_color);
	ObjectTypeDB::bind_method(_MD("camera_create"), &VisualServer::camera_create);
	ObjectTypeDB::bind_method(_MD("camera_set_perspective"), &VisualServer::camera_set_perspective);
	// This one and the two viewport rect entries below are bound to the underscore wrappers, while
	// scripts see the plain names.
	ObjectTypeDB::bind_method(_MD("camera_set_orthogonal"), &VisualServer::_camera_set_orthogonal);
	ObjectTypeDB::bind_method(_MD("camera_set_transform"), &VisualServer::camera_set_transform);
	ObjectTypeDB::bind_method(_MD("viewport_create"), &VisualServer::viewport_create);
	ObjectTypeDB::bind_method(_MD("viewport_set_rect"), &VisualServer::_viewport_set_rect);
	ObjectTypeDB::bind_method(_MD("viewport_get_rect"), &VisualServer::_viewport_get_rect);
	// A script may leave out the camera, in which case an empty RID is passed.
	ObjectTypeDB::bind_method(_MD("viewport_attach_camera"), &VisualServer::viewport_attach_camera, DEFVAL(RID()));
	ObjectTypeDB::bind_method(_MD("viewport_get_attached_camera"), &VisualServer::viewport_get_attached_camera);
	ObjectTypeDB::bind_method(_MD("viewport_get_scenario"), &VisualServer::viewport_get_scenario);
	ObjectTypeDB::bind_method(_MD("viewport_attach_canvas"), &VisualServer::viewport_attach_canvas);
	ObjectTypeDB::bind_method(_MD("viewport_remove_canvas"), &VisualServer::viewport_remove_canvas);
	ObjectTypeDB::bind_method(_MD("viewport_set_global_canvas_transform"), &VisualServer::viewport_set_global_canvas_transform);
	ObjectTypeDB::bind_method(_MD("scenario_create"), &VisualServer::scenario_create);
	ObjectTypeDB::bind_method(_MD("scenario_set_debug"), &VisualServer::scenario_set_debug);
	ObjectTypeDB::bind_method(_MD("instance_create"), &VisualServer::instance_create);
	ObjectTypeDB::bind_method(_MD("instance_get_base"), &VisualServer::instance_get_base);
	ObjectTypeDB::bind_method(_MD("instance_get_base_aabb"), &VisualServer::instance_get_base_aabb);
	ObjectTypeDB::bind_method(_MD("instance_set_transform"), &VisualServer::instance_set_transform);
	ObjectTypeDB::bind_method(_MD("instance_get_transform"), &VisualServer::instance_get_transform);
	ObjectTypeDB::bind_method(_MD("instance_attach_object_instance_ID"), &VisualServer::instance_attach_object_instance_ID);
	ObjectTypeDB::bind_method(_MD("instance_get_object_instance_ID"), &VisualServer::instance_get_object_instance_ID);
	ObjectTypeDB::bind_method(_MD("instance_attach_skeleton"), &VisualServer::instance_attach_skeleton);
	ObjectTypeDB::bind_method(_MD("instance_get_skeleton"), &VisualServer::instance_get_skeleton);
	ObjectTypeDB::bind_method(_MD("instance_set_room"), &VisualServer::instance_set_room);
	ObjectTypeDB::bind_method(_MD("instance_get_room"), &VisualServer::instance_get_room);
	ObjectTypeDB::bind_method(_MD("instance_set_exterior"), &VisualServer::instance_set_exterior);
	ObjectTypeDB::bind_method(_MD("instance_is_exterior"), &VisualServer::instance_is_exterior);
	ObjectTypeDB::bind_method(_MD("instances_cull_aabb"), &VisualServer::instances_cull_aabb);
	ObjectTypeDB::bind_method(_MD("instances_cull_ray"), &VisualServer::instances_cull_ray);
	ObjectTypeDB::bind_method(_MD("instances_cull_convex"), &VisualServer::instances_cull_convex);
	ObjectTypeDB::bind_method(_MD("instance_geometry_override_material_param"), &VisualServer::instance_get_room);
	ObjectTypeDB::bind_method(_MD("instance_geometry_get_material_param"), &VisualServer::instance_get_room);
	ObjectTypeDB::bind_method(_MD("get_test_cube"), &VisualServer::get_test_cube);
	ObjectTypeDB::bind_method(_MD("canvas_create"), &VisualServer::canvas_create);
	ObjectTypeDB::bind_method(_MD("canvas_item_create"), &VisualServer::canvas_item_create);
	ObjectTypeDB::bind_method(_MD("canvas_item_set_parent"), &VisualServer::canvas_item_set_parent);
	ObjectTypeDB::bind_method(_MD("canvas_item_get_parent"), &VisualServer::canvas_item_get_parent);
	ObjectTypeDB::bind_method(_MD("canvas_item_set_transform"), &VisualServer::canvas_item_set_transform);
	ObjectTypeDB::bind_method(_MD("canvas_item_set_custom_rect"), &VisualServer::canvas_item_set_custom_rect);
	ObjectTypeDB::bind_method(_MD("canvas_item_set_clip"), &VisualServer::canvas_item_set_clip);
	ObjectTypeDB::bind_method(_MD("canvas_item_set_opacity"), &VisualServer::canvas_item_set_opacity);
	ObjectTypeDB::bind_method(_MD("canvas_item_get_opacity"), &VisualServer::canvas_item_get_opacity);
	ObjectTypeDB::bind_method(_MD("canvas_item_set_self_opacity"), &VisualServer::canvas_item_set_self_opacity);
	ObjectTypeDB::bind_method(_MD("canvas_item_get_self_opacity"), &VisualServer::canvas_item_get_self_opacity);
	ObjectTypeDB::bind_method(_MD("canvas_item_add_line"), &VisualServer::canvas_item_add_line, DEFVAL(1.0));
	ObjectTypeDB::bind_method(_MD("canvas_item_add_rect"), &VisualServer::canvas_item_add_rect);
	ObjectTypeDB::bind_method(_MD("canvas_item_add_texture_rect"), &VisualServer::canvas_item_add_texture_rect, DEFVAL(Color(1, 1, 1)), DEFVAL(false));
	// Defaults fill the last arguments in the order given, so these two stand for the colour and
	// the final flag, the same places that canvas_item_add_texture_rect_regions fills explicitly.
	ObjectTypeDB::bind_method(_MD("canvas_item_add_texture_rect_region"), &VisualServer::canvas_item_add_texture_rect_region, DEFVAL(Color(1, 1, 1)), DEFVAL(false));
	// Bound to the wrapper, so a script passes its four margins as one argument and may omit the
	// colour, which is then white.
	ObjectTypeDB::bind_method(_MD("canvas_item_add_style_box"), &VisualServer::_canvas_item_add_style_box, DEFVAL(Color(1, 1, 1)));
	ObjectTypeDB::bind_method(_MD("canvas_item_add_circle"), &VisualServer::canvas_item_add_circle);
	ObjectTypeDB::bind_method(_MD("viewport_set_canvas_transform"), &VisualServer::viewport_set_canvas_transform);
	ObjectTypeDB::bind_method(_MD("canvas_item_clear"), &VisualServer::canvas_item_clear);
	ObjectTypeDB::bind_method(_MD("canvas_item_raise"), &VisualServer::canvas_item_raise);
	ObjectTypeDB::bind_method(_MD("cursor_set_rotation"), &VisualServer::cursor_set_rotation);
	ObjectTypeDB::bind_method(_MD("cursor_set_texture"), &VisualServer::cursor_set_texture);
	ObjectTypeDB::bind_method(_MD("cursor_set_visible"), &VisualServer::cursor_set_visible);
	ObjectTypeDB::bind_method(_MD("cursor_set_pos"), &VisualServer::cursor_set_pos);
	ObjectTypeDB::bind_method(_MD("black_bars_set_margins", "left", "top", "right", "bottom"), &VisualServer::black_bars_set_margins);
	ObjectTypeDB::bind_method(_MD("black_bars_set_images", "left", "top", "right", "bottom"), &VisualServer::black_bars_set_images);
	ObjectTypeDB::bind_method(_MD("make_sphere_mesh"), &VisualServer::make_sphere_mesh);
	ObjectTypeDB::bind_method(_MD("mesh_add_surface_from_planes"), &VisualServer::mesh_add_surface_from_planes);
	ObjectTypeDB::bind_method(_MD("draw"), &VisualServer::draw);
	ObjectTypeDB::bind_method(_MD("sync"), &VisualServer::sync);
	ObjectTypeDB::bind_method(_MD("free"), &VisualServer::free);
	ObjectTypeDB::bind_method(_MD("set_default_clear_color"), &VisualServer::set_default_clear_color);
	ObjectTypeDB::bind_method(_MD("get_render_info"), &VisualServer::get_render_info);

	// BIND_CONSTANT publishes each value under the enumerator's own name, so renaming an
	// enumerator also renames it for scripts.
	BIND_CONSTANT(NO_INDEX_ARRAY);
	BIND_CONSTANT(CUSTOM_ARRAY_SIZE);
	BIND_CONSTANT(ARRAY_WEIGHTS_SIZE);
	BIND_CONSTANT(MAX_PARTICLE_COLOR_PHASES);
	BIND_CONSTANT(MAX_PARTICLE_ATTRACTORS);
	BIND_CONSTANT(MAX_CURSORS);
	BIND_CONSTANT(TEXTURE_FLAG_MIPMAPS);
	BIND_CONSTANT(TEXTURE_FLAG_REPEAT);
	BIND_CONSTANT(TEXTURE_FLAG_FILTER);
	BIND_CONSTANT(TEXTURE_FLAG_CUBEMAP);
	BIND_CONSTANT(TEXTURE_FLAGS_DEFAULT);
	BIND_CONSTANT(CUBEMAP_LEFT);
	BIND_CONSTANT(CUBEMAP_RIGHT);
	BIND_CONSTANT(CUBEMAP_BOTTOM);
	BIND_CONSTANT(CUBEMAP_TOP);
	BIND_CONSTANT(CUBEMAP_FRONT);
	BIND_CONSTANT(CUBEMAP_BACK);
	BIND_CONSTANT(SHADER_MATERIAL);
	BIND_CONSTANT(SHADER_POST_PROCESS);
	BIND_CONSTANT(MATERIAL_FLAG_VISIBLE);
	BIND_CONSTANT(MATERIAL_FLAG_DOUBLE_SIDED);
	BIND_CONSTANT(MATERIAL_FLAG_INVERT_FACES);
	BIND_CONSTANT(MATERIAL_FLAG_UNSHADED);
	BIND_CONSTANT(MATERIAL_FLAG_ONTOP);
	BIND_CONSTANT(MATERIAL_FLAG_MAX);
	BIND_CONSTANT(MATERIAL_BLEND_MODE_MIX);
	BIND_CONSTANT(MATERIAL_BLEND_MODE_ADD);
	BIND_CONSTANT(MATERIAL_BLEND_MODE_SUB);
	BIND_CONSTANT(MATERIAL_BLEND_MODE_MUL);
	BIND_CONSTANT(FIXED_MATERIAL_PARAM_DIFFUSE);
	BIND_CONSTANT(FIXED_MATERIAL_PARAM_DETAIL);
	BIND_CONSTANT(FIXED_MATERIAL_PARAM_SPECULAR);
	BIND_CONSTANT(FIXED_MATERIAL_PARAM_EMISSION);
	BIND_CONSTANT(FIXED_MATERIAL_PARAM_SPECULAR_EXP);
	BIND_CONSTANT(FIXED_MATERIAL_PARAM_GLOW);
	BIND_CONSTANT(FIXED_MATERIAL_PARAM_NORMAL);
	BIND_CONSTANT(FIXED_MATERIAL_PARAM_SHADE_PARAM);
	BIND_CONSTANT(FIXED_MATERIAL_PARAM_MAX);
	BIND_CONSTANT(FIXED_MATERIAL_TEXCOORD_SPHERE);
	BIND_CONSTANT(FIXED_MATERIAL_TEXCOORD_UV);
	BIND_CONSTANT(FIXED_MATERIAL_TEXCOORD_UV_TRANSFORM);
	BIND_CONSTANT(FIXED_MATERIAL_TEXCOORD_UV2);
	BIND_CONSTANT(ARRAY_VERTEX);
	BIND_CONSTANT(ARRAY_NORMAL);
	BIND_CONSTANT(ARRAY_TANGENT);
	BIND_CONSTANT(ARRAY_COLOR);
	BIND_CONSTANT(ARRAY_TEX_UV);
	BIND_CONSTANT(ARRAY_BONES);
	BIND_CONSTANT(ARRAY_WEIGHTS);
	BIND_CONSTANT(ARRAY_INDEX);
	BIND_CONSTANT(ARRAY_MAX);
	BIND_CONSTANT(ARRAY_FORMAT_VERTEX);
	BIND_CONSTANT(ARRAY_FORMAT_NORMAL);
	BIND_CONSTANT(ARRAY_FORMAT_TANGENT);
	BIND_CONSTANT(ARRAY_FORMAT_COLOR);
	BIND_CONSTANT(ARRAY_FORMAT_TEX_UV);
	BIND_CONSTANT(ARRAY_FORMAT_BONES);
	BIND_CONSTANT(ARRAY_FORMAT_WEIGHTS);
	BIND_CONSTANT(ARRAY_FORMAT_INDEX);
	BIND_CONSTANT(PRIMITIVE_POINTS);
	BIND_CONSTANT(PRIMITIVE_LINES);
	BIND_CONSTANT(PRIMITIVE_LINE_STRIP);
	BIND_CONSTANT(PRIMITIVE_LINE_LOOP);
	BIND_CONSTANT(PRIMITIVE_TRIANGLES);
	BIND_CONSTANT(PRIMITIVE_TRIANGLE_STRIP);
	BIND_CONSTANT(PRIMITIVE_TRIANGLE_FAN);
	BIND_CONSTANT(PRIMITIVE_MAX);
	BIND_CONSTANT(PARTICLE_LIFETIME);
	BIND_CONSTANT(PARTICLE_SPREAD);
	BIND_CONSTANT(PARTICLE_GRAVITY);
	BIND_CONSTANT(PARTICLE_LINEAR_VELOCITY);
	BIND_CONSTANT(PARTICLE_ANGULAR_VELOCITY);
	BIND_CONSTANT(PARTICLE_LINEAR_ACCELERATION);
	BIND_CONSTANT(PARTICLE_RADIAL_ACCELERATION);
	BIND_CONSTANT(PARTICLE_TANGENTIAL_ACCELERATION);
	BIND_CONSTANT(PARTICLE_INITIAL_SIZE);
	BIND_CONSTANT(PARTICLE_FINAL_SIZE);
	BIND_CONSTANT(PARTICLE_INITIAL_ANGLE);
	BIND_CONSTANT(PARTICLE_HEIGHT);
	BIND_CONSTANT(PARTICLE_HEIGHT_SPEED_SCALE);
	BIND_CONSTANT(PARTICLE_VAR_MAX);
	BIND_CONSTANT(LIGHT_DIRECTIONAL);
	BIND_CONSTANT(LIGHT_OMNI);
	BIND_CONSTANT(LIGHT_SPOT);
	BIND_CONSTANT(LIGHT_COLOR_DIFFUSE);
	BIND_CONSTANT(LIGHT_COLOR_SPECULAR);
	BIND_CONSTANT(LIGHT_PARAM_SPOT_ATTENUATION);
	BIND_CONSTANT(LIGHT_PARAM_SPOT_ANGLE);
	BIND_CONSTANT(LIGHT_PARAM_RADIUS);
	BIND_CONSTANT(LIGHT_PARAM_ENERGY);
	BIND_CONSTANT(LIGHT_PARAM_ATTENUATION);
	BIND_CONSTANT(LIGHT_PARAM_MAX);
	BIND_CONSTANT(SCENARIO_DEBUG_DISABLED);
	BIND_CONSTANT(SCENARIO_DEBUG_WIREFRAME);
	BIND_CONSTANT(SCENARIO_DEBUG_OVERDRAW);
	BIND_CONSTANT(INSTANCE_MESH);
	BIND_CONSTANT(INSTANCE_MULTIMESH);
	BIND_CONSTANT(INSTANCE_PARTICLES);
	BIND_CONSTANT(INSTANCE_LIGHT);
	BIND_CONSTANT(INSTANCE_ROOM);
	BIND_CONSTANT(INSTANCE_PORTAL);
	BIND_CONSTANT(INSTANCE_GEOMETRY_MASK);
	BIND_CONSTANT(INFO_OBJECTS_IN_FRAME);
	BIND_CONSTANT(INFO_VERTICES_IN_FRAME);
	BIND_CONSTANT(INFO_MATERIAL_CHANGES_IN_FRAME);
	BIND_CONSTANT(INFO_SHADER_CHANGES_IN_FRAME);
	BIND_CONSTANT(INFO_SURFACE_CHANGES_IN_FRAME);
	BIND_CONSTANT(INFO_DRAW_CALLS_IN_FRAME);
	BIND_CONSTANT(INFO_USAGE_VIDEO_MEM_TOTAL);
	BIND_CONSTANT(INFO_VIDEO_MEM_USED);
	BIND_CONSTANT(INFO_TEXTURE_MEM_USED);
	BIND_CONSTANT(INFO_VERTEX_MEM_USED);
}

VisualServer::VisualServer() {
	// Registering here rather than in create() means that a server constructed in any way becomes
	// the singleton.
	singleton = this;
	// Registers the project setting with a default of 0 and reads its current value. Anything
	// outside the enum falls back to MIPMAPS_ALLOW; -1, for instance, turns into a huge unsigned
	// number and fails the test. The test relies on MIPMAPS_DISALLOW being the highest policy, so
	// a new one added after it would be rejected until the bound is changed.
	mipmap_policy = GLOBAL_DEF("render/mipmap_policy", 0);
	// Unsigned, so that negative values are out of range too.
	if ((unsigned int)mipmap_policy > MIPMAPS_DISALLOW)
		mipmap_policy = MIPMAPS_ALLOW;
}

// Clearing the pointer lets create() succeed again. The cached textures and materials are not
// released here, so _free_internal_rids has to be called earlier, while the server can still carry
// out free.
VisualServer::~VisualServer() {
	singleton = nullptr;
}
