// Surface arrays from the input bytes into Mesh::add_surface, then every
// builder of the mesh, the surface tool and the mesh data tool on what was
// accepted; MultiMesh and MeshLibrary property writes.
//
// The input is a list of commands (one byte each, then its operands):
// - a surface: primitive (any int), vertex count, which slots are present
//   and their lengths (each may be short or long), indices (any int),
//   morph entries, values (NaN, infinities, huge) from the bytes;
// - morph target add/clear, surface removal;
// - surface tool work on a surface: create_from or append_from, index,
//   deindex, generate_normals, generate_tangents, commit;
// - mesh data tool: create_from_surface, accessors at input indices,
//   commit_to_surface;
// - multimesh "instance_count", "transform_array", "color_array" writes;
// - mesh library "item/<text>/<field>" writes.
//
// Oracles:
// - A refused surface leaves the mesh unchanged: the same surface count, the
//   same box, the server's surface count equal to the mesh's; an accepted
//   one reads back exactly the arrays given.
// - Index then deindex gives the vertex positions in the order they had.
// - MeshDataTool::commit_to_surface answers OK exactly when the mesh gained
//   a surface.
// - A multimesh keeps between 0 and its cap instances; a library's listing
//   stays in ascending id order.
// No input may crash, hang or make a sanitizer report.

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/core_string_names.h"
#include "core/object_type_db.h"
#include "fuzz/fuzz_core_setup.h"
#include "scene/resources/concave_polygon_shape.h"
#include "scene/resources/convex_polygon_shape.h"
#include "scene/resources/mesh.h"
#include "scene/resources/mesh_data_tool.h"
#include "scene/resources/mesh_library.h"
#include "scene/resources/multimesh.h"
#include "scene/resources/surface_tool.h"
#include "servers/physics/physics_server_sw.h"
#include "servers/visual/visual_server_raster.h"
#include "tests/support/recording_rasterizer.h"

namespace {

void setup() {
	fuzz_core_setup();
	if (!CoreStringNames::singleton)
		CoreStringNames::create();
	ObjectTypeDB::register_type<Object>();
	ObjectTypeDB::register_type<Reference>();
	ObjectTypeDB::register_type<Resource>();
	RID_OwnerBase::init_rid();
	static RecordingRasterizer rasterizer;
	rasterizer.recording = false;
	memnew(VisualServerRaster(&rasterizer));
	memnew(PhysicsServerSW);
	ObjectTypeDB::register_virtual_type<Material>();
	ObjectTypeDB::register_virtual_type<Texture>();
	ObjectTypeDB::register_virtual_type<Shape>();
	ObjectTypeDB::register_type<ConcavePolygonShape>();
	ObjectTypeDB::register_type<ConvexPolygonShape>();
	ObjectTypeDB::register_type<Mesh>();
	ObjectTypeDB::register_type<SurfaceTool>();
	ObjectTypeDB::register_type<MeshDataTool>();
	ObjectTypeDB::register_type<MultiMesh>();
	ObjectTypeDB::register_type<MeshLibrary>();
	atexit([]() {
		ObjectTypeDB::cleanup();
		CoreStringNames::free();
	});
}

float value(FuzzReader &r) {
	switch (r.u8() % 8) {
		case 0:
			return NAN;
		case 1:
			return INFINITY;
		case 2:
			return 1e30f;
		case 3:
			return -0.0f;
		case 4:
			return r.f32();
		default:
			return (float)r.i16() / 64.0f;
	}
}

// Vectors and colours of values, read in order. A call's arguments are
// evaluated in the compiler's order, so they are never read inside one
// argument list: the same input must drive the same calls in every build.
Vector2 value2(FuzzReader &r) {
	const float x = value(r);
	return Vector2(x, value(r));
}

Vector3 value3(FuzzReader &r) {
	const float x = value(r);
	const float y = value(r);
	return Vector3(x, y, value(r));
}

Color value4(FuzzReader &r) {
	const float red = value(r);
	const float green = value(r);
	const float blue = value(r);
	return Color(red, green, blue, value(r));
}

// A length near p_n: mostly right, sometimes short or long.
int near_length(FuzzReader &r, int p_n) {
	switch (r.u8() % 6) {
		case 0:
			return 0;
		case 1:
			return p_n + 1;
		case 2:
			return p_n > 0 ? p_n - 1 : 0;
		default:
			return p_n;
	}
}

template <class T, class F>
DVector<T> fill(int p_len, F p_make) {
	DVector<T> out;
	if (out.resize(p_len) != OK)
		return out;
	DVector<T> &o = out;
	typename DVector<T>::Write w = o.write();
	for (int i = 0; i < p_len; i++)
		w[i] = p_make();
	return out;
}

Array make_arrays(FuzzReader &r, int p_n, uint32_t p_slots) {
	Array a;
	a.resize(r.u8() % 16 == 0 ? 8 : Mesh::ARRAY_MAX);
	for (int s = 0; s < a.size(); s++) {
		if (!(p_slots & (1u << s)))
			continue;
		const int n = near_length(r, p_n);
		switch (s) {
			case Mesh::ARRAY_VERTEX:
			case Mesh::ARRAY_NORMAL:
				a[s] = fill<Vector3>(n, [&]() { return value3(r); });
				break;
			case Mesh::ARRAY_TANGENT:
			case Mesh::ARRAY_BONES:
			case Mesh::ARRAY_WEIGHTS:
				a[s] = fill<real_t>(n * 4, [&]() { return value(r); });
				break;
			case Mesh::ARRAY_COLOR:
				a[s] = fill<Color>(n, [&]() { return value4(r); });
				break;
			case Mesh::ARRAY_TEX_UV:
			case Mesh::ARRAY_TEX_UV2:
				a[s] = fill<Vector2>(n, [&]() { return value2(r); });
				break;
			case Mesh::ARRAY_INDEX: {
				const int count = r.u8() % 40;
				a[s] = fill<int>(count, [&]() { return r.u8() % 8 == 0 ? (int)(int16_t)r.u16() : (p_n ? r.u8() % p_n : 0); });
			} break;
		}
	}
	return a;
}

void check_mesh_consistent(const Ref<Mesh> &p_mesh) {
	if (VisualServer::get_singleton()->mesh_get_surface_count(p_mesh->get_rid()) != p_mesh->get_surface_count())
		abort();
}

void add_surface(Ref<Mesh> &p_mesh, FuzzReader &r) {
	const int primitive = r.u8() % 10 == 0 ? (int)r.u16() - 3 : r.u8() % 7;
	const int n = r.u8() % 24;
	const uint32_t slots = 1u | (r.u16() & 0x1ff);
	const Array arrays = make_arrays(r, n, slots);
	Array morphs;
	const int morph_count = r.u8() % 4 == 0 ? r.u8() % 3 : p_mesh->get_morph_target_count();
	for (int i = 0; i < morph_count; i++)
		morphs.push_back(make_arrays(r, n, slots & 0x3f));

	const int before = p_mesh->get_surface_count();
	const AABB box = p_mesh->get_aabb();
	const bool alpha_sort = r.u8() & 1;
	if (primitive >= Mesh::PRIMITIVE_POINTS && primitive <= Mesh::PRIMITIVE_TRIANGLE_FAN) {
		p_mesh->add_surface(Mesh::PrimitiveType(primitive), arrays, morphs, alpha_sort);
	} else {
		// Any other int as a script passes it, through the bind: a cast of
		// the harness's own would assume what the enum's type can hold.
		p_mesh->call("add_surface", primitive, arrays, morphs);
	}
	check_mesh_consistent(p_mesh);
	const int after = p_mesh->get_surface_count();
	if (after == before) {
		// Unchanged to the bit: a box made from NaN positions (which a
		// surface may hold) never equals itself.
		const AABB now = p_mesh->get_aabb();
		if (memcmp(&now, &box, sizeof(AABB)) != 0)
			abort();
		return;
	}
	if (after != before + 1)
		abort();
	// Read back as given (NaN compares unequal, so kinds and lengths).
	const Array back = p_mesh->surface_get_arrays(after - 1);
	for (int s = 0; s < Mesh::ARRAY_MAX; s++) {
		if (back[s].get_type() != arrays[s].get_type() || String(back[s]).length() != String(arrays[s]).length())
			abort();
	}
}

void surface_tool_work(const Ref<Mesh> &p_mesh, FuzzReader &r) {
	if (p_mesh->get_surface_count() == 0)
		return;
	const int s = r.u8() % (p_mesh->get_surface_count() + 1); // one past: refused
	Ref<SurfaceTool> st = memnew(SurfaceTool);
	if (r.u8() & 1)
		st->create_from(p_mesh, s);
	else
		st->append_from(p_mesh, s, Transform(Matrix3(value(r), 0, 0, 0, 1, 0, 0, 0, 1), Vector3()));
	const int steps = r.u8() % 6;
	for (int i = 0; i < steps; i++) {
		switch (r.u8() % 5) {
			case 0: {
				if (st->get_index_array().size())
					break;
				std::vector<Vector3> order;
				for (int k = 0; k < st->get_vertex_array().size(); k++)
					order.push_back(st->get_vertex_array()[k].vertex);
				st->index();
				st->deindex();
				if ((int)order.size() != st->get_vertex_array().size())
					abort();
				for (size_t k = 0; k < order.size(); k++) {
					const Vector3 &a = order[k], &b = st->get_vertex_array()[k].vertex;
					if (memcmp(&a, &b, sizeof(Vector3)) != 0)
						abort();
				}
			} break;
			case 1:
				st->index();
				break;
			case 2:
				st->generate_normals();
				break;
			case 3:
				st->generate_tangents();
				break;
			case 4:
				st->deindex();
				break;
		}
	}
	Ref<Mesh> out = st->commit();
	check_mesh_consistent(out);
}

void mesh_data_tool_work(const Ref<Mesh> &p_mesh, FuzzReader &r) {
	Ref<MeshDataTool> t = memnew(MeshDataTool);
	t->create_from_surface(p_mesh, r.u8() % (p_mesh->get_surface_count() + 1));
	const int accesses = r.u8() % 8;
	for (int i = 0; i < accesses; i++) {
		const int idx = (int)(int8_t)r.u8();
		switch (r.u8() % 6) {
			case 0:
				t->set_vertex(idx, Vector3(value(r), 0, 0));
				break;
			case 1:
				t->get_face_normal(idx);
				break;
			case 2:
				t->get_edge_vertex(idx, r.u8() % 3);
				break;
			case 3:
				t->get_vertex_edges(idx);
				break;
			case 4: {
				Vector<int> bones;
				for (int k = r.u8() % 6; k > 0; k--)
					bones.push_back(r.u8());
				t->set_vertex_bones(idx, bones);
			} break;
			case 5:
				t->get_face_vertex(idx, r.u8() % 4);
				break;
		}
	}
	const int before = p_mesh->get_surface_count();
	const Error err = t->commit_to_surface(p_mesh);
	if ((err == OK) != (p_mesh->get_surface_count() == before + 1))
		abort();
	check_mesh_consistent(p_mesh);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *p_data, size_t p_size) {
	static bool ready = (setup(), true);
	(void)ready;

	FuzzReader r(p_data, p_size);
	Ref<Mesh> mesh = memnew(Mesh);
	Ref<MultiMesh> mm = memnew(MultiMesh);
	Ref<MeshLibrary> lib = memnew(MeshLibrary);
	int commands = 0;
	while (r.remaining() && commands++ < 64) {
		switch (r.u8() % 10) {
			case 0:
			case 1:
				add_surface(mesh, r);
				break;
			case 2:
				if (r.u8() & 1)
					mesh->add_morph_target(String::num(r.u8()));
				else
					mesh->clear_morph_targets();
				break;
			case 3:
				mesh->surface_remove((int)(int8_t)r.u8() % 4);
				check_mesh_consistent(mesh);
				break;
			case 4: {
				mesh->get_faces();
				mesh->create_trimesh_shape();
				mesh->create_convex_shape();
				Ref<Mesh> outline = mesh->create_outline(value(r));
				if (outline.is_valid())
					check_mesh_consistent(outline);
				bool valid;
				mesh->get("surfaces/" + itos(r.u8() % 4), &valid);
			} break;
			case 5:
				surface_tool_work(mesh, r);
				break;
			case 6:
				mesh_data_tool_work(mesh, r);
				break;
			case 7:
				mesh->regen_normalmaps();
				check_mesh_consistent(mesh);
				break;
			case 8: {
				const int what = r.u8() % 3;
				if (what == 0) {
					int count = r.u8();
					if (count % 4 == 0) {
						const uint32_t low = r.u16();
						count = (int)(low | (uint32_t(r.u16()) << 16));
					} else {
						count = r.u8();
					}
					mm->set("instance_count", count);
				} else if (what == 1) {
					const int n = mm->get_instance_count() * 4 + (int)(r.u8() % 7) - 3;
					mm->set("transform_array", fill<Vector3>(n > 0 ? n : 0, [&]() { return value3(r); }));
				} else {
					mm->set("color_array", fill<Color>(mm->get_instance_count() + (r.u8() % 3) - 1, [&]() { return Color(value(r), 0, 0); }));
				}
				if (mm->get_instance_count() < 0 || mm->get_instance_count() > MultiMesh::MAX_INSTANCES)
					abort();
				mm->set_mesh(mesh);
				mm->generate_aabb();
			} break;
			case 9: {
				String key = "item/";
				for (int k = r.u8() % 12; k > 0; k--)
					key += String::chr("0123456789/-x"[r.u8() % 13]);
				static const char *fields[] = { "/name", "/mesh", "/shape", "/preview", "/other" };
				key += fields[r.u8() % 5];
				lib->set(key, r.u8() & 1 ? Variant(mesh) : Variant("n"));
				lib->get_last_unused_item_id();
				const Vector<int> ids = lib->get_item_list();
				for (int k = 1; k < ids.size(); k++) {
					if (ids[k - 1] >= ids[k])
						abort();
				}
			} break;
		}
	}
	return 0;
}
