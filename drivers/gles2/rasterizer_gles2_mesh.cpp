#include "drivers/gles2/rasterizer_gles2.h"

// Mesh storage: array sets checked and packed into one interleaved vertex
// array per surface, plus its index array.
//
// A vertex holds the present array types in type order (position, normal,
// tangent, colour, UV, UV2, bone indices, weights), each at its `ofs`.
// Static surfaces go to GL buffers in compact form (byte normals, tangents
// and colours, half-float UVs, 16-bit indices while the vertex count
// allows); positions stay 32-bit floats there too, because half floats lose
// whole units above 1024 and overflow at 65504. Surfaces that software
// skinning or morphing rewrites per draw (weights present, or the mesh has
// morph targets) stay in client memory with float attributes; morph targets
// use the same offsets for position to UV2 with their own, shorter stride.
// In either memory an unindexed surface without morph targets keeps each
// distinct vertex once and is drawn through an index of its own
// (weld_index, always in client memory).
//
// A surface is only appended when every array packed: a refused array set
// leaves the mesh as it was and reports why.

#include "core/hashfuncs.h"

#include <GL/glew.h>

#include <cmath>
#include <cstring>

namespace {

const uint32_t FORMAT_MORPH_MASK = VisualServer::ARRAY_FORMAT_BONES - 1; // vertex to UV2

// Signed normalised byte: c * 127 clamped to [-128, 127], truncated toward
// zero. NaN packs as 0.
int8_t pack_snorm8(float p_value) {
	const float v = p_value * 127.0f;
	if (!(v == v))
		return 0;
	if (v <= -128.0f)
		return -128;
	if (v >= 127.0f)
		return 127;
	return (int8_t)(int)v;
}

// Unsigned normalised value with p_max as 1.0: truncate(c * p_max) clamped
// to [0, p_max]. NaN packs as 0.
uint32_t pack_unorm(float p_value, float p_max) {
	const float v = p_value * p_max;
	if (!(v > 0.0f))
		return 0;
	if (v >= p_max)
		return (uint32_t)p_max;
	return (uint32_t)v;
}

void write_u16(uint8_t *p_dst, uint16_t p_value) {
	p_dst[0] = p_value & 0xFF;
	p_dst[1] = p_value >> 8;
}

} // namespace

/* MESH API */

RID RasterizerGLES2::mesh_create() {
	return mesh_owner.make_rid(memnew(Mesh));
}

void RasterizerGLES2::mesh_add_surface(RID p_mesh, VisualServer::PrimitiveType p_primitive, const Array &p_arrays, const Array &p_blend_shapes, bool p_alpha_sort) {
	Mesh *mesh = mesh_owner.get(p_mesh);
	CHECK_COND(!mesh);
	CHECK_INDEX(p_primitive, VisualServer::PRIMITIVE_MAX);
	// clang-format off
	CHECK_COND(p_arrays.size()!=VisualServer::ARRAY_MAX);
	// clang-format on

	uint32_t format = 0;
	int array_len = 0;
	int index_array_len = VisualServer::NO_INDEX_ARRAY;
	for (int i = 0; i < VisualServer::ARRAY_MAX; i++) {
		if (p_arrays[i].get_type() == Variant::NIL)
			continue;
		format |= (1 << i);
		if (i == VisualServer::ARRAY_VERTEX) {
			array_len = DVector<Vector3>(p_arrays[i]).size();
			// clang-format off
			CHECK_COND(array_len==0);
			// clang-format on
		} else if (i == VisualServer::ARRAY_INDEX) {
			index_array_len = DVector<int>(p_arrays[i]).size();
		}
	}
	// clang-format off
	CHECK_COND((format&VisualServer::ARRAY_FORMAT_VERTEX)==0);
	// clang-format on

	// clang-format off
	CHECK_COND(mesh->morph_target_count!=p_blend_shapes.size());
	// clang-format on
	for (int i = 0; i < p_blend_shapes.size(); i++) {
		const Variant &shape = p_blend_shapes[i];
		CHECK_COND(shape.get_type() != Variant::ARRAY);
		const Array arr = shape;
		CHECK_COND(arr.size() != VisualServer::ARRAY_MAX);
		uint32_t bsformat = 0;
		for (int j = 0; j < VisualServer::ARRAY_MAX; j++) {
			if (arr[j].get_type() != Variant::NIL)
				bsformat |= (1 << j);
		}
		// clang-format off
		CHECK_COND((bsformat)!=(format&(VisualServer::ARRAY_FORMAT_BONES-1)));
		// clang-format on
	}

	const bool use_VBO = (format & VisualServer::ARRAY_FORMAT_WEIGHTS) == 0 && mesh->morph_target_count == 0;

	Surface *surface = memnew(Surface);
	int total_elem_size = 0;
	for (int i = 0; i < VisualServer::ARRAY_MAX; i++) {
		Surface::ArrayData &ad = surface->array[i];
		ad = Surface::ArrayData();
		if (!(format & (1 << i)))
			continue;
		ad.ofs = total_elem_size;
		ad.bind = true;
		switch (i) {
			case VisualServer::ARRAY_VERTEX:
				ad.size = 12;
				ad.datatype = GL_FLOAT;
				ad.count = 3;
				break;
			case VisualServer::ARRAY_NORMAL:
				if (use_VBO) {
					ad.size = 4;
					ad.datatype = GL_BYTE;
					ad.normalize = true;
				} else {
					ad.size = 12;
					ad.datatype = GL_FLOAT;
				}
				ad.count = 3;
				break;
			case VisualServer::ARRAY_TANGENT:
				if (use_VBO) {
					ad.size = 4;
					ad.datatype = GL_BYTE;
					ad.normalize = true;
				} else {
					ad.size = 16;
					ad.datatype = GL_FLOAT;
				}
				ad.count = 4;
				break;
			case VisualServer::ARRAY_COLOR:
				ad.size = 4;
				ad.datatype = GL_UNSIGNED_BYTE;
				ad.normalize = true;
				ad.count = 4;
				break;
			case VisualServer::ARRAY_TEX_UV:
			case VisualServer::ARRAY_TEX_UV2:
				if (use_VBO) {
					ad.size = 4;
					ad.datatype = GL_HALF_FLOAT;
				} else {
					ad.size = 8;
					ad.datatype = GL_FLOAT;
				}
				ad.count = 2;
				break;
			case VisualServer::ARRAY_BONES:
				if (use_VBO) {
					ad.size = 4;
					ad.datatype = GL_UNSIGNED_BYTE;
				} else {
					ad.size = 8;
					ad.datatype = GL_UNSIGNED_SHORT;
				}
				ad.count = 4;
				ad.bind = use_VBO;
				break;
			case VisualServer::ARRAY_WEIGHTS:
				if (use_VBO) {
					ad.size = 8;
					ad.datatype = GL_UNSIGNED_SHORT;
					ad.normalize = true;
				} else {
					ad.size = 16;
					ad.datatype = GL_FLOAT;
				}
				ad.count = 4;
				ad.bind = use_VBO;
				break;
			case VisualServer::ARRAY_INDEX:
				// No room in the vertex: the size of one index.
				ad.size = array_len > (1 << 16) ? 4 : 2;
				ad.ofs = 0;
				ad.bind = false;
				ad.datatype = ad.size == 4 ? GL_UNSIGNED_INT : GL_UNSIGNED_SHORT;
				ad.count = 1;
				if (index_array_len <= 0) {
					PRINT_ERROR("index_array_len==NO_INDEX_ARRAY");
					index_array_len = 0;
				}
				surface->index_array_len = index_array_len;
				break;
		}
		total_elem_size += (i == VisualServer::ARRAY_INDEX) ? 0 : ad.size;
		if (i <= VisualServer::ARRAY_TEX_UV2) {
			surface->morph_format |= (1 << i);
			surface->morph_stride += ad.size;
		}
	}

	surface->stride = total_elem_size;
	surface->array_len = array_len;
	surface->stored_len = array_len;
	surface->primitive = p_primitive;
	surface->format = format;
	surface->configured_format = 0;
	surface->mesh = mesh;
	surface->morph_target_count = mesh->morph_target_count;
	if (keep_copies) {
		surface->data = p_arrays;
		surface->morph_data = p_blend_shapes;
	}

	const int index_size = surface->index_array_len ? (int)surface->array[VisualServer::ARRAY_INDEX].size : 0;
	const size_t array_bytes = (size_t)array_len * (size_t)surface->stride;
	const size_t index_bytes = (size_t)surface->index_array_len * (size_t)index_size;

	Error err = OK;
	if (use_VBO) {
		// Packed in temporary arrays, uploaded, dropped.
		uint8_t *vertex_mem = (uint8_t *)memalloc(array_bytes);
		uint8_t *index_mem = index_bytes ? (uint8_t *)memalloc(index_bytes) : nullptr;
		if (!vertex_mem || (index_bytes && !index_mem)) {
			err = ERR_OUT_OF_MEMORY;
		} else {
			memset(vertex_mem, 0, array_bytes);
			err = _surface_set_arrays(surface, vertex_mem, index_mem, p_arrays, true);
		}
		if (err == OK)
			surface->face_normals = _surface_face_normals(surface, vertex_mem, index_mem);
		if (err == OK && merge_equal_vertices && !surface->index_array_len)
			_surface_merge_equal_vertices(surface, vertex_mem);
		if (err == OK) {
			glGenBuffers(1, &surface->vertex_id);
			if (surface->vertex_id == 0) {
				PRINT_ERROR("Condition ' surface->vertex_id==0 ' is true.");
				err = ERR_CANT_CREATE;
			} else {
				glBindBuffer(GL_ARRAY_BUFFER, surface->vertex_id);
				glBufferData(GL_ARRAY_BUFFER, (size_t)surface->stored_len * (size_t)surface->stride, vertex_mem, GL_STATIC_DRAW);
				glBindBuffer(GL_ARRAY_BUFFER, 0);
			}
		}
		if (err == OK && surface->index_array_len) {
			glGenBuffers(1, &surface->index_id);
			if (surface->index_id == 0) {
				PRINT_ERROR("Condition ' surface->index_id==0 ' is true.");
				err = ERR_CANT_CREATE;
			} else {
				glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, surface->index_id);
				glBufferData(GL_ELEMENT_ARRAY_BUFFER, index_bytes, index_mem, GL_STATIC_DRAW);
				glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
			}
		}
		if (vertex_mem)
			memfree(vertex_mem);
		if (index_mem)
			memfree(index_mem);
	} else {
		surface->array_local = (uint8_t *)memalloc(array_bytes);
		if (index_bytes)
			surface->index_array_local = (uint8_t *)memalloc(index_bytes);
		if (!surface->array_local || (index_bytes && !surface->index_array_local)) {
			err = ERR_OUT_OF_MEMORY;
		} else {
			memset(surface->array_local, 0, array_bytes);
			err = _surface_set_arrays(surface, surface->array_local, surface->index_array_local, p_arrays, true);
		}
		if (err == OK && mesh->morph_target_count) {
			const size_t morph_bytes = (size_t)array_len * (size_t)surface->morph_stride;
			surface->morph_targets_local = memnew_arr(Surface::MorphTarget, mesh->morph_target_count);
			if (!surface->morph_targets_local)
				err = ERR_OUT_OF_MEMORY;
			for (int i = 0; err == OK && i < mesh->morph_target_count; i++) {
				Surface::MorphTarget &mt = surface->morph_targets_local[i];
				mt.configured_format = surface->morph_format;
				mt.array = (uint8_t *)memalloc(morph_bytes);
				if (!mt.array) {
					err = ERR_OUT_OF_MEMORY;
					break;
				}
				memset(mt.array, 0, morph_bytes);
				err = _surface_set_arrays(surface, mt.array, nullptr, p_blend_shapes[i], false);
			}
		}
		if (err == OK)
			surface->face_normals = _surface_face_normals(surface, surface->array_local, surface->index_array_local);
		if (err == OK && merge_equal_vertices && !surface->index_array_len && !mesh->morph_target_count)
			_surface_merge_equal_vertices(surface, surface->array_local);
	}

	if (err == OK && mesh->surfaces.push_back(surface))
		err = ERR_OUT_OF_MEMORY;
	if (err != OK) {
		// A half-packed surface would sit in the mesh, never drawn, and
		// hide the refusal from the caller.
		_surface_release(surface);
		memdelete(surface);
		PRINT_ERROR("Condition ' err!=OK ' is true: the surface was not added.");
		return;
	}
}

// Whether each triangle of a surface of triangles has the same normal, as
// packed, at its three corners (p_vertices and p_indices as packed, before
// equal vertices are merged); false for other primitives, without normals,
// and for an index past the vertices.
bool RasterizerGLES2::_surface_face_normals(const Surface *p_surface, const uint8_t *p_vertices, const uint8_t *p_indices) {
	if (p_surface->primitive != VisualServer::PRIMITIVE_TRIANGLES || !(p_surface->format & VisualServer::ARRAY_FORMAT_NORMAL) || !p_vertices)
		return false;
	const Surface::ArrayData &normal = p_surface->array[VisualServer::ARRAY_NORMAL];
	const int count = p_surface->index_array_len > 0 ? p_surface->index_array_len : p_surface->array_len;
	if (count < 3 || count % 3 != 0 || (p_surface->index_array_len > 0 && !p_indices))
		return false;
	const uint32_t index_size = p_surface->array[VisualServer::ARRAY_INDEX].size;
	auto corner = [&](int p_i) -> const uint8_t * {
		uint32_t v = (uint32_t)p_i;
		if (p_surface->index_array_len > 0) {
			if (index_size == 4) {
				memcpy(&v, p_indices + (size_t)p_i * 4, 4);
			} else {
				uint16_t v16;
				memcpy(&v16, p_indices + (size_t)p_i * 2, 2);
				v = v16;
			}
			if (v >= (uint32_t)p_surface->array_len)
				return nullptr;
		}
		return p_vertices + (size_t)v * p_surface->stride + normal.ofs;
	};
	for (int t = 0; t < count; t += 3) {
		const uint8_t *a = corner(t), *b = corner(t + 1), *c = corner(t + 2);
		if (!a || !b || !c || memcmp(a, b, normal.size) != 0 || memcmp(a, c, normal.size) != 0)
			return false;
	}
	return true;
}

Error RasterizerGLES2::_surface_set_arrays(Surface *p_surface, uint8_t *p_mem, uint8_t *p_index_mem, const Array &p_arrays, bool p_main) {
	const int stride = p_main ? p_surface->stride : p_surface->morph_stride;
	const int len = p_surface->array_len;

	for (int ai = 0; ai < VisualServer::ARRAY_MAX; ai++) {
		if (ai >= p_arrays.size())
			break;
		if (p_arrays[ai].get_type() == Variant::NIL)
			continue;
		const Surface::ArrayData &a = p_surface->array[ai];
		uint8_t *base = p_mem + a.ofs;

		switch (ai) {
			case VisualServer::ARRAY_VERTEX: {
				CHECK_COND_V(p_arrays[ai].get_type() != Variant::VECTOR3_ARRAY, ERR_INVALID_PARAMETER);
				DVector<Vector3> array = p_arrays[ai];
				CHECK_COND_V(array.size() != p_surface->array_len, ERR_INVALID_PARAMETER);
				DVector<Vector3>::Read read = array.read();
				const Vector3 *src = read.ptr();
				AABB aabb;
				for (int i = 0; i < len; i++) {
					const float v[3] = { (float)src[i].x, (float)src[i].y, (float)src[i].z };
					memcpy(&base[i * stride], v, 12);
					if (i == 0)
						aabb = AABB(src[i], Vector3());
					else
						aabb.expand_to(src[i]);
				}
				if (p_main)
					p_surface->aabb = aabb;
			} break;
			case VisualServer::ARRAY_NORMAL: {
				CHECK_COND_V(p_arrays[ai].get_type() != Variant::VECTOR3_ARRAY, ERR_INVALID_PARAMETER);
				DVector<Vector3> array = p_arrays[ai];
				CHECK_COND_V(array.size() != p_surface->array_len, ERR_INVALID_PARAMETER);
				DVector<Vector3>::Read read = array.read();
				const Vector3 *src = read.ptr();
				if (a.datatype == GL_BYTE) {
					for (int i = 0; i < len; i++) {
						const int8_t v[4] = { pack_snorm8(src[i].x), pack_snorm8(src[i].y), pack_snorm8(src[i].z), 0 };
						memcpy(&base[i * stride], v, 4);
					}
				} else {
					for (int i = 0; i < len; i++) {
						const float v[3] = { (float)src[i].x, (float)src[i].y, (float)src[i].z };
						memcpy(&base[i * stride], v, 12);
					}
				}
			} break;
			case VisualServer::ARRAY_TANGENT: {
				CHECK_COND_V(p_arrays[ai].get_type() != Variant::REAL_ARRAY, ERR_INVALID_PARAMETER);
				DVector<real_t> array = p_arrays[ai];
				// clang-format off
				CHECK_COND_V(array.size() != p_surface->array_len*4, ERR_INVALID_PARAMETER);
				// clang-format on
				DVector<real_t>::Read read = array.read();
				const real_t *src = read.ptr();
				if (a.datatype == GL_BYTE) {
					for (int i = 0; i < len; i++) {
						const int8_t v[4] = { pack_snorm8(src[i * 4 + 0]), pack_snorm8(src[i * 4 + 1]), pack_snorm8(src[i * 4 + 2]), pack_snorm8(src[i * 4 + 3]) };
						memcpy(&base[i * stride], v, 4);
					}
				} else {
					for (int i = 0; i < len; i++) {
						const float v[4] = { (float)src[i * 4 + 0], (float)src[i * 4 + 1], (float)src[i * 4 + 2], (float)src[i * 4 + 3] };
						memcpy(&base[i * stride], v, 16);
					}
				}
			} break;
			case VisualServer::ARRAY_COLOR: {
				CHECK_COND_V(p_arrays[ai].get_type() != Variant::COLOR_ARRAY, ERR_INVALID_PARAMETER);
				DVector<Color> array = p_arrays[ai];
				CHECK_COND_V(array.size() != p_surface->array_len, ERR_INVALID_PARAMETER);
				DVector<Color>::Read read = array.read();
				const Color *src = read.ptr();
				bool has_alpha = false;
				for (int i = 0; i < len; i++) {
					if (src[i].a < 0.98)
						has_alpha = true;
					const uint8_t v[4] = { (uint8_t)pack_unorm(src[i].r, 255), (uint8_t)pack_unorm(src[i].g, 255), (uint8_t)pack_unorm(src[i].b, 255), (uint8_t)pack_unorm(src[i].a, 255) };
					memcpy(&base[i * stride], v, 4);
				}
				if (p_main)
					p_surface->has_alpha = has_alpha;
			} break;
			case VisualServer::ARRAY_TEX_UV:
			case VisualServer::ARRAY_TEX_UV2: {
				CHECK_COND_V(p_arrays[ai].get_type() != Variant::VECTOR3_ARRAY && p_arrays[ai].get_type() != Variant::VECTOR2_ARRAY, ERR_INVALID_PARAMETER);
				DVector<Vector2> array = p_arrays[ai];
				CHECK_COND_V(array.size() != p_surface->array_len, ERR_INVALID_PARAMETER);
				DVector<Vector2>::Read read = array.read();
				const Vector2 *src = read.ptr();
				if (a.datatype == GL_HALF_FLOAT) {
					for (int i = 0; i < len; i++) {
						const uint16_t v[2] = { make_half_float(src[i].x), make_half_float(src[i].y) };
						memcpy(&base[i * stride], v, 4);
					}
				} else {
					for (int i = 0; i < len; i++) {
						const float v[2] = { (float)src[i].x, (float)src[i].y };
						memcpy(&base[i * stride], v, 8);
					}
				}
			} break;
			case VisualServer::ARRAY_BONES: {
				CHECK_COND_V(p_arrays[ai].get_type() != Variant::REAL_ARRAY, ERR_INVALID_PARAMETER);
				DVector<int> array = p_arrays[ai];
				// clang-format off
				CHECK_COND_V(array.size() != p_surface->array_len*VisualServer::ARRAY_WEIGHTS_SIZE, ERR_INVALID_PARAMETER);
				// clang-format on
				DVector<int>::Read read = array.read();
				const int *src = read.ptr();
				int max_bone = 0;
				if (a.datatype == GL_UNSIGNED_BYTE) {
					for (int i = 0; i < len; i++) {
						uint8_t v[4];
						for (int j = 0; j < 4; j++) {
							const int b = CLAMP(src[i * 4 + j], 0, 255);
							v[j] = (uint8_t)b;
							max_bone = MAX(b, max_bone);
						}
						memcpy(&base[i * stride], v, 4);
					}
				} else {
					for (int i = 0; i < len; i++) {
						uint16_t v[4];
						for (int j = 0; j < 4; j++) {
							v[j] = (uint16_t)(src[i * 4 + j] & 0xFFFF);
							max_bone = MAX((int)v[j], max_bone);
						}
						memcpy(&base[i * stride], v, 8);
					}
				}
				p_surface->max_bone = max_bone;
			} break;
			case VisualServer::ARRAY_WEIGHTS: {
				CHECK_COND_V(p_arrays[ai].get_type() != Variant::REAL_ARRAY, ERR_INVALID_PARAMETER);
				DVector<real_t> array = p_arrays[ai];
				// clang-format off
				CHECK_COND_V(array.size() != p_surface->array_len*VisualServer::ARRAY_WEIGHTS_SIZE, ERR_INVALID_PARAMETER);
				// clang-format on
				DVector<real_t>::Read read = array.read();
				const real_t *src = read.ptr();
				if (a.datatype == GL_UNSIGNED_SHORT) {
					for (int i = 0; i < len; i++) {
						uint16_t v[4];
						for (int j = 0; j < 4; j++)
							v[j] = (uint16_t)pack_unorm(src[i * 4 + j], 65535);
						memcpy(&base[i * stride], v, 8);
					}
				} else {
					for (int i = 0; i < len; i++) {
						const float v[4] = { (float)src[i * 4 + 0], (float)src[i * 4 + 1], (float)src[i * 4 + 2], (float)src[i * 4 + 3] };
						memcpy(&base[i * stride], v, 16);
					}
				}
			} break;
			case VisualServer::ARRAY_INDEX: {
				// clang-format off
				CHECK_COND_V(p_surface->index_array_len<=0, ERR_INVALID_DATA);
				// clang-format on
				CHECK_COND_V(p_arrays[ai].get_type() != Variant::INT_ARRAY, ERR_INVALID_PARAMETER);
				DVector<int> indices = p_arrays[ai];
				CHECK_COND_V(indices.size() == 0, ERR_INVALID_PARAMETER);
				CHECK_COND_V(indices.size() != p_surface->index_array_len, ERR_INVALID_PARAMETER);
				CHECK_NULL_V(p_index_mem, ERR_INVALID_PARAMETER);
				DVector<int>::Read read = indices.read();
				const int *src = read.ptr();
				const int count = p_surface->index_array_len;
				// An index past the vertices would make the draw read outside
				// the vertex buffer.
				for (int i = 0; i < count; i++) {
					const int index = src[i];
					CHECK_COND_V(index < 0 || index >= p_surface->array_len, ERR_INVALID_DATA);
				}
				if (a.size == 2) {
					for (int i = 0; i < count; i++)
						write_u16(&p_index_mem[i * 2], (uint16_t)(src[i] & 0xFFFF));
				} else {
					memcpy(p_index_mem, src, (size_t)count * 4);
				}
			} break;
		}

		p_surface->configured_format |= (1 << ai);
	}

	if (p_main && (p_surface->format & VisualServer::ARRAY_FORMAT_BONES)) {
		// Per bone, the box of the vertices it weighs on: culling of skinned
		// meshes moves these by the current pose.
		const int total_bones = p_surface->max_bone + 1;
		if (p_surface->bone_aabb.resize(total_bones) != OK || p_surface->bone_used.resize(total_bones) != OK)
			return ERR_OUT_OF_MEMORY;
		for (int i = 0; i < total_bones; i++)
			p_surface->bone_used.ptr()[i] = false;

		DVector<Vector3> vertices = p_arrays[VisualServer::ARRAY_VERTEX];
		DVector<int> bones = p_arrays[VisualServer::ARRAY_BONES];
		DVector<real_t> weights = p_arrays[VisualServer::ARRAY_WEIGHTS];
		const int vs = vertices.size();
		if (vs == 0 || bones.size() != vs * VisualServer::ARRAY_WEIGHTS_SIZE || weights.size() != bones.size()) {
			p_surface->bone_aabb.clear();
			p_surface->bone_used.clear();
			return OK;
		}

		DVector<Vector3>::Read rv = vertices.read();
		DVector<int>::Read rb = bones.read();
		DVector<real_t>::Read rw = weights.read();
		AABB *bptr = p_surface->bone_aabb.ptr();
		bool *fptr = p_surface->bone_used.ptr();
		for (int i = 0; i < vs; i++) {
			for (int j = 0; j < VisualServer::ARRAY_WEIGHTS_SIZE; j++) {
				if (rw[i * 4 + j] == 0)
					continue;
				const int idx = rb[i * 4 + j];
				CHECK_INDEX_V(idx, total_bones, ERR_INVALID_DATA);
				if (!fptr[idx]) {
					bptr[idx].pos = rv[i];
					bptr[idx].size = Vector3();
					fptr[idx] = true;
				} else {
					bptr[idx].expand_to(rv[i]);
				}
			}
		}
	}

	return OK;
}

void RasterizerGLES2::_surface_release(Surface *p_surface) {
	if (p_surface->vertex_id)
		glDeleteBuffers(1, &p_surface->vertex_id);
	if (p_surface->index_id)
		glDeleteBuffers(1, &p_surface->index_id);
	p_surface->vertex_id = 0;
	p_surface->index_id = 0;
	if (p_surface->array_local)
		memfree(p_surface->array_local);
	if (p_surface->index_array_local)
		memfree(p_surface->index_array_local);
	p_surface->array_local = nullptr;
	p_surface->index_array_local = nullptr;
	if (p_surface->weld_index)
		memfree(p_surface->weld_index);
	p_surface->weld_index = nullptr;
	p_surface->stored_len = p_surface->array_len;
	if (p_surface->morph_targets_local) {
		for (int i = 0; i < p_surface->morph_target_count; i++) {
			if (p_surface->morph_targets_local[i].array)
				memfree(p_surface->morph_targets_local[i].array);
		}
		memdelete_arr(p_surface->morph_targets_local);
		p_surface->morph_targets_local = nullptr;
	}
}

// An unindexed surface is often a list of corners of which many are the
// same vertex (a strip's, a box's). Corners equal byte for
// byte, every attribute, bones and weights too, are one vertex: it is kept
// once, in the order of first use, and the draw is indexed. The driver then
// shades (and skinning transforms) each distinct vertex once, and every
// corner gets the same values as before, so the picture is the same. Kept
// only where it leaves out at least a quarter of the corners and the
// indices fit 16 bits; a failed allocation keeps the corners as given.
void RasterizerGLES2::_surface_merge_equal_vertices(Surface *p_surface, uint8_t *p_vertices) {
	const int n = p_surface->array_len;
	const int stride = p_surface->stride;
	if (n < 4 || n > 65536 || stride <= 0 || !p_vertices)
		return;
	uint8_t *v = p_vertices;
	int slots = 8;
	while (slots < 2 * n)
		slots <<= 1;
	int32_t *table = (int32_t *)memalloc(sizeof(int32_t) * slots);
	uint16_t *first = (uint16_t *)memalloc(sizeof(uint16_t) * n); // the first corner equal to each
	if (!table || !first) {
		if (table)
			memfree(table);
		if (first)
			memfree(first);
		return;
	}
	memset(table, 0xff, sizeof(int32_t) * slots);
	int distinct = 0;
	for (int i = 0; i < n; i++) {
		const uint8_t *corner = v + (size_t)i * stride;
		uint32_t at = hash_djb2_buffer(corner, stride) * 0x9E3779B1u;
		for (;; at++) {
			int32_t &slot = table[at & (slots - 1)];
			if (slot < 0) {
				slot = i;
				first[i] = (uint16_t)i;
				distinct++;
				break;
			}
			if (memcmp(v + (size_t)slot * stride, corner, stride) == 0) {
				first[i] = (uint16_t)slot;
				break;
			}
		}
	}
	memfree(table);
	if (distinct * 4 > n * 3) {
		memfree(first);
		return;
	}
	// Renumbered in place: a corner's first equal comes before it, so it
	// already has its new number; a distinct corner moves down to the next
	// free place, never past where it was.
	int next = 0;
	for (int i = 0; i < n; i++) {
		if (first[i] == (uint16_t)i) {
			if (next != i)
				memcpy(v + (size_t)next * stride, v + (size_t)i * stride, stride);
			first[i] = (uint16_t)next++;
		} else {
			first[i] = first[first[i]];
		}
	}
	p_surface->weld_index = first;
	p_surface->stored_len = next;
}

Array RasterizerGLES2::mesh_get_surface_arrays(RID p_mesh, int p_surface) {
	Mesh *mesh = mesh_owner.get(p_mesh);
	CHECK_COND_V(!mesh, Array());
	CHECK_INDEX_V(p_surface, mesh->surfaces.size(), Array());
	Surface *surface = mesh->surfaces[p_surface];
	CHECK_COND_V(!surface, Array());
	return surface->data;
}

Array RasterizerGLES2::mesh_get_surface_morph_arrays(RID p_mesh, int p_surface) {
	Mesh *mesh = mesh_owner.get(p_mesh);
	CHECK_COND_V(!mesh, Array());
	CHECK_INDEX_V(p_surface, mesh->surfaces.size(), Array());
	Surface *surface = mesh->surfaces[p_surface];
	CHECK_COND_V(!surface, Array());
	return surface->morph_data;
}

void RasterizerGLES2::mesh_add_custom_surface(RID p_mesh, const Variant &p_data) {
	EXPLAIN("OpenGL Rasterizer does not support custom surfaces. Running on wrong platform?");
	FAIL_NOW();
}

void RasterizerGLES2::mesh_set_morph_target_count(RID p_mesh, int p_count) {
	Mesh *mesh = mesh_owner.get(p_mesh);
	CHECK_COND(!mesh);
	// clang-format off
	CHECK_COND(mesh->surfaces.size()!=0);
	// clang-format on
	mesh->morph_target_count = p_count;
}

int RasterizerGLES2::mesh_get_morph_target_count(RID p_mesh) {
	Mesh *mesh = mesh_owner.get(p_mesh);
	CHECK_COND_V(!mesh, -1);
	return mesh->morph_target_count;
}

void RasterizerGLES2::mesh_set_morph_target_mode(RID p_mesh, VisualServer::MorphTargetMode p_mode) {
	CHECK_INDEX(p_mode, 2);
	Mesh *mesh = mesh_owner.get(p_mesh);
	CHECK_COND(!mesh);
	mesh->morph_target_mode = p_mode;
}

VisualServer::MorphTargetMode RasterizerGLES2::mesh_get_morph_target_mode(RID p_mesh) {
	Mesh *mesh = mesh_owner.get(p_mesh);
	CHECK_COND_V(!mesh, VisualServer::MORPH_MODE_NORMALIZED);
	return mesh->morph_target_mode;
}

void RasterizerGLES2::mesh_surface_set_material(RID p_mesh, int p_surface, RID p_material, bool p_owned) {
	Mesh *mesh = mesh_owner.get(p_mesh);
	CHECK_COND(!mesh);
	CHECK_INDEX(p_surface, mesh->surfaces.size());
	Surface *surface = mesh->surfaces[p_surface];
	CHECK_COND(!surface);
	if (surface->material_owner && surface->material.is_valid())
		free(surface->material);
	surface->material_owner = p_owned;
	surface->material = p_material;
}

RID RasterizerGLES2::mesh_surface_get_material(RID p_mesh, int p_surface) {
	Mesh *mesh = mesh_owner.get(p_mesh);
	CHECK_COND_V(!mesh, RID());
	CHECK_INDEX_V(p_surface, mesh->surfaces.size(), RID());
	Surface *surface = mesh->surfaces[p_surface];
	CHECK_COND_V(!surface, RID());
	return surface->material;
}

int RasterizerGLES2::mesh_surface_get_array_len(RID p_mesh, int p_surface) {
	Mesh *mesh = mesh_owner.get(p_mesh);
	CHECK_COND_V(!mesh, -1);
	CHECK_INDEX_V(p_surface, mesh->surfaces.size(), -1);
	Surface *surface = mesh->surfaces[p_surface];
	CHECK_COND_V(!surface, -1);
	return surface->array_len;
}

int RasterizerGLES2::mesh_surface_get_array_index_len(RID p_mesh, int p_surface) {
	Mesh *mesh = mesh_owner.get(p_mesh);
	CHECK_COND_V(!mesh, -1);
	CHECK_INDEX_V(p_surface, mesh->surfaces.size(), -1);
	Surface *surface = mesh->surfaces[p_surface];
	CHECK_COND_V(!surface, -1);
	return surface->index_array_len;
}

unsigned int RasterizerGLES2::mesh_surface_get_format(RID p_mesh, int p_surface) {
	Mesh *mesh = mesh_owner.get(p_mesh);
	CHECK_COND_V(!mesh, 0);
	CHECK_INDEX_V(p_surface, mesh->surfaces.size(), 0);
	Surface *surface = mesh->surfaces[p_surface];
	CHECK_COND_V(!surface, 0);
	return surface->format;
}

VisualServer::PrimitiveType RasterizerGLES2::mesh_surface_get_primitive_type(RID p_mesh, int p_surface) {
	Mesh *mesh = mesh_owner.get(p_mesh);
	CHECK_COND_V(!mesh, VisualServer::PRIMITIVE_POINTS);
	CHECK_INDEX_V(p_surface, mesh->surfaces.size(), VisualServer::PRIMITIVE_POINTS);
	Surface *surface = mesh->surfaces[p_surface];
	CHECK_COND_V(!surface, VisualServer::PRIMITIVE_POINTS);
	return surface->primitive;
}

void RasterizerGLES2::mesh_remove_surface(RID p_mesh, int p_index) {
	Mesh *mesh = mesh_owner.get(p_mesh);
	CHECK_COND(!mesh);
	CHECK_INDEX(p_index, mesh->surfaces.size());
	Surface *surface = mesh->surfaces[p_index];
	CHECK_COND(!surface);
	_surface_release(surface);
	memdelete(surface);
	mesh->surfaces.remove(p_index);
}

int RasterizerGLES2::mesh_get_surface_count(RID p_mesh) {
	Mesh *mesh = mesh_owner.get(p_mesh);
	CHECK_COND_V(!mesh, -1);
	return mesh->surfaces.size();
}

// A bone box's corner and edges, a row of the bone matrix a lane.
typedef float bone_box_lanes __attribute__((vector_size(16)));
typedef int32_t bone_box_mask __attribute__((vector_size(16)));

AABB RasterizerGLES2::mesh_get_aabb(RID p_mesh, RID p_skeleton) {
	Mesh *mesh = mesh_owner.get(p_mesh);
	CHECK_COND_V(!mesh, AABB());

	if (mesh->custom_aabb != AABB())
		return mesh->custom_aabb;

	Skeleton *sk = nullptr;
	if (p_skeleton.is_valid())
		sk = skeleton_owner.get(p_skeleton);

	AABB aabb;
	if (sk && sk->bones.size() != 0) {
		// Each used bone's box moved by the bone's current matrix.
		for (int i = 0; i < mesh->surfaces.size(); i++) {
			const Surface *s = mesh->surfaces[i];
			AABB laabb;
			if ((s->format & VisualServer::ARRAY_FORMAT_BONES) && s->bone_aabb.size()) {
				const int bs = s->bone_aabb.size();
				const int sbs = sk->bones.size();
				// clang-format off
				CHECK_CONTINUE(bs>sbs);
				// clang-format on
				const Skeleton::Bone *skb = sk->bones.ptr();
				bool first = true;
				for (int j = 0; j < bs; j++) {
					if (!s->bone_used[j])
						continue;
					// The box's corner at pos moved by the bone, and its three
					// edges turned by it: the moved box runs from that corner
					// plus every edge component below zero to the corner plus
					// every one above.
					// The three rows side by side, a lane each (the fourth
					// unused): the scalar sums in the same order, and MIN(e,
					// 0) and MAX(e, 0) as masks (a -0 or a NaN gives +0).
					bone_box_lanes c[4];
					memcpy(c, skb[j].mtx, sizeof(c));
					const AABB &box = s->bone_aabb[j];
					const Vector3 &o = box.pos;
					const bone_box_lanes base = c[0] * o.x + c[1] * o.y + c[2] * o.z + c[3];
					const bone_box_lanes zero = { 0, 0, 0, 0 };
					bone_box_lanes lo = base, hi = base;
					for (int k = 0; k < 3; k++) {
						const bone_box_lanes e = c[k] * box.size[k];
						lo += (bone_box_lanes)((bone_box_mask)(e < zero) & (bone_box_mask)e);
						hi += (bone_box_lanes)((bone_box_mask)(e > zero) & (bone_box_mask)e);
					}
					const AABB moved(Vector3(lo[0], lo[1], lo[2]), Vector3(hi[0] - lo[0], hi[1] - lo[1], hi[2] - lo[2]));
					if (first) {
						laabb = moved;
						first = false;
					} else {
						laabb.merge_with(moved);
					}
				}
			} else {
				laabb = s->aabb;
			}
			if (i == 0)
				aabb = laabb;
			else
				aabb.merge_with(laabb);
		}
	} else {
		for (int i = 0; i < mesh->surfaces.size(); i++) {
			if (i == 0)
				aabb = mesh->surfaces[i]->aabb;
			else
				aabb.merge_with(mesh->surfaces[i]->aabb);
		}
	}
	return aabb;
}

void RasterizerGLES2::mesh_set_custom_aabb(RID p_mesh, const AABB &p_aabb) {
	Mesh *mesh = mesh_owner.get(p_mesh);
	CHECK_COND(!mesh);
	mesh->custom_aabb = p_aabb;
}

AABB RasterizerGLES2::mesh_get_custom_aabb(RID p_mesh) {
	Mesh *mesh = mesh_owner.get(p_mesh);
	CHECK_COND_V(!mesh, AABB());
	return mesh->custom_aabb;
}

/* RELEASE AND RELOAD */

bool RasterizerGLES2::_free_geometry_storage(RID p_rid) {
	if (mesh_owner.owns(p_rid)) {
		Mesh *mesh = mesh_owner.get(p_rid);
		// Materials the surfaces own are not freed with them.
		for (int i = 0; i < mesh->surfaces.size(); i++) {
			_surface_release(mesh->surfaces[i]);
			memdelete(mesh->surfaces[i]);
		}
		mesh->surfaces.clear();
		mesh_owner.free(p_rid);
		memdelete(mesh);
	} else if (multimesh_owner.owns(p_rid)) {
		MultiMesh *multimesh = multimesh_owner.get(p_rid);
		multimesh_owner.free(p_rid);
		memdelete(multimesh);
	} else if (immediate_owner.owns(p_rid)) {
		Immediate *immediate = immediate_owner.get(p_rid);
		immediate_owner.free(p_rid);
		memdelete(immediate);
	} else if (particles_owner.owns(p_rid)) {
		Particles *particles = particles_owner.get(p_rid);
		particles_owner.free(p_rid);
		memdelete(particles);
	} else if (particles_instance_owner.owns(p_rid)) {
		ParticlesInstance *particles_instance = particles_instance_owner.get(p_rid);
		particles_instance_owner.free(p_rid);
		memdelete(particles_instance);
	} else if (skeleton_owner.owns(p_rid)) {
		Skeleton *skeleton = skeleton_owner.get(p_rid);
		if (skeleton->dirty_list.in_list())
			skeleton_dirty_list.remove(&skeleton->dirty_list);
		if (skeleton->tex_id)
			glDeleteTextures(1, &skeleton->tex_id);
		skeleton_owner.free(p_rid);
		memdelete(skeleton);
	} else {
		return false;
	}
	return true;
}

void RasterizerGLES2::_reload_geometry_storage() {
	// Meshes are rebuilt from their kept arrays; the GL names of the old
	// surfaces died with the context.
	List<RID> meshes;
	mesh_owner.get_owned_list(&meshes);
	for (List<RID>::Element *E = meshes.front(); E; E = E->next()) {
		Mesh *mesh = mesh_owner.get(E->get());
		Vector<Surface *> old = mesh->surfaces;
		mesh->surfaces.clear();
		for (int i = 0; i < old.size(); i++) {
			Surface *s = old[i];
			s->vertex_id = 0;
			s->index_id = 0;
			const int before = mesh->surfaces.size();
			mesh_add_surface(E->get(), s->primitive, s->data, s->morph_data, false);
			if (mesh->surfaces.size() > before)
				mesh_surface_set_material(E->get(), mesh->surfaces.size() - 1, s->material, false);
			_surface_release(s);
			memdelete(s);
		}
	}

	List<RID> skeletons;
	skeleton_owner.get_owned_list(&skeletons);
	for (List<RID>::Element *E = skeletons.front(); E; E = E->next()) {
		Skeleton *sk = skeleton_owner.get(E->get());
		if (!sk->tex_id)
			continue;
		Vector<Skeleton::Bone> bones = sk->bones;
		sk->bones.clear();
		sk->tex_id = 0;
		sk->pixel_size = 1.0;
		skeleton_resize(E->get(), bones.size());
		sk->bones = bones;
	}
}
