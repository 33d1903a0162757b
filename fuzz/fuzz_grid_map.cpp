// Operation sequences on one grid map in a running scene tree: cell edits
// with huge, negative and extreme coordinates and item ids past 65535,
// octant and cell sizes (0, negative, NaN), areas with extreme ids and NaN,
// infinite or huge bounds, clip planes with any axis, stored "data" with
// cells of any 32-bit values and "baked" entries keyed by NaN, infinite and
// huge planes, area properties by name, entering and leaving the world,
// baking and clearing.
//
// The oracle, after every operation: each stored cell lies in the octant its
// key and the areas give it (no key aliasing), that octant's record of its
// item holds it, no octant or item record is empty, and an accepted edit
// reads back. After a "data" read and write-back the cells are the same, and
// in the world the rebuild that follows the load shows and collides as a map
// of the same settings and areas given the same cells one edit at a time
// (every instance's transform and colour, each multimesh's bounds, where
// each item's instance stands and in which scenario, each body's place,
// space and shapes in order).
//
// Input: one operation per byte, each followed by the operand bytes it reads.

#include "fuzz/fuzz_scene_setup.h"
#include "modules/gridmap/grid_map.h"
#include "scene/main/scene_main_loop.h"
#include "scene/main/viewport.h"
#include "scene/resources/box_shape.h"
#include "servers/visual/visual_server_raster.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

void check(bool p_cond, const char *p_what) {
	if (!p_cond) {
		fprintf(stderr, "grid map invariant broken: %s\n", p_what);
		abort();
	}
}

int32_t i32(FuzzReader &r) {
	uint32_t v = r.u16();
	v |= uint32_t(r.u16()) << 16;
	return int32_t(v);
}

// An integer that finds the edges: the 16-bit and 20-bit bounds, INT_MIN,
// item 65535/65536, or a small value.
int edge_int(FuzzReader &r) {
	const uint8_t k = r.u8();
	switch (k % 14) {
		case 0: return INT32_MIN;
		case 1: return INT32_MAX;
		case 2: return 32767;
		case 3: return 32768;
		case 4: return -32768;
		case 5: return -32769;
		case 6: return 1 << 20;
		case 7: return -(1 << 20) + 1;
		case 8: return 65535;
		case 9: return 65536;
		case 10: return i32(r);
		default: return int(int8_t(r.u8()));
	}
}

float value(FuzzReader &r) {
	const uint8_t k = r.u8();
	switch (k % 11) {
		case 0: return NAN;
		case 1: return INFINITY;
		case 2: return -INFINITY;
		case 3: return 1e30f;
		case 4: return -1e30f;
		case 5: return 0;
		case 6: return r.f32();
		case 7: return 32767.5f;
		default: return float(int8_t(r.u8())) / 4.0f;
	}
}

Vector3 vec(FuzzReader &r) {
	const float x = value(r), y = value(r), z = value(r);
	return Vector3(x, y, z);
}

Ref<Mesh> small_mesh() {
	DVector<Vector3> v;
	v.push_back(Vector3(-1, 0, -1));
	v.push_back(Vector3(1, 0, -1));
	v.push_back(Vector3(1, 0, 1));
	Array arr;
	arr.resize(Mesh::ARRAY_MAX);
	arr[Mesh::ARRAY_VERTEX] = v;
	DVector<int> idx;
	for (int i : { 0, 1, 2, 2, 1, 0 })
		idx.push_back(i);
	arr[Mesh::ARRAY_INDEX] = idx;
	Ref<Mesh> m = memnew(Mesh);
	m->add_surface(Mesh::PRIMITIVE_TRIANGLES, arr);
	// A line surface beside it: baked on its own, shaded against the triangles.
	Array lines;
	lines.resize(Mesh::ARRAY_MAX);
	lines[Mesh::ARRAY_VERTEX] = v;
	m->add_surface(Mesh::PRIMITIVE_LINES, lines);
	return m;
}

// The area of a cell as the map must compute it: the first by ascending id
// whose box holds the cell.
int area_of(GridMap *p_map, int p_x, int p_y, int p_z) {
	for (const Map<int, GridMap::Area *>::Element *E = p_map->get_area_map().front(); E; E = E->next()) {
		const GridMap::Area &a = *E->get();
		if (a.from.x() <= p_x && p_x < a.to.x() && a.from.y() <= p_y && p_y < a.to.y() && a.from.z() <= p_z && p_z < a.to.z())
			return E->key();
	}
	return 0;
}

void check_map(GridMap *p_map) {
	const int os = p_map->get_octant_size();
	check(os >= 1 && os <= 1024, "octant size in range");
	check(std::isfinite(p_map->get_cell_size()) && p_map->get_cell_size() > 0, "cell size finite");
	int cells_in_octants = 0;
	for (const GridMap::OctantMap::Element *O = p_map->get_octant_map().front(); O; O = O->next()) {
		check(!O->get().items.empty(), "no empty octant");
		for (const GridMap::Octant::ItemMap::Element *I = O->get().items.front(); I; I = I->next()) {
			check(!I->get().cells.empty(), "no empty item record");
			check(I->key() >= 0 && I->key() <= 65535, "item ids fit the cell");
			cells_in_octants += I->get().cells.size();
		}
	}
	check(cells_in_octants == p_map->get_cell_map().size(), "every octant cell is a stored cell");
	for (const GridMap::CellMap::Element *E = p_map->get_cell_map().front(); E; E = E->next()) {
		const GridMap::IndexKey k = E->key();
		check((k.key >> 48) == 0, "key bits 48-63 zero");
		const GridMap::OctantKey ok = GridMap::OctantKey::make(k.x() / os, k.y() / os, k.z() / os, area_of(p_map, k.x(), k.y(), k.z()));
		const GridMap::OctantMap::Element *O = p_map->get_octant_map().find(ok);
		check(O != nullptr, "a cell's octant exists");
		const GridMap::Octant::ItemMap::Element *I = O->get().items.find(E->get().item());
		check(I != nullptr, "a cell's item record exists");
		check(I->get().cells.has(k), "a cell is in its item record");
	}
}

// What a map shows and collides with, octant by octant, as text.
std::string shown(GridMap *p_map) {
	VisualServer *vs = VisualServer::get_singleton();
	PhysicsServer *ps = PhysicsServer::get_singleton();
	std::string out;
	const auto put = [&out](const Transform &p_xform) {
		const float v[12] = { p_xform.basis[0][0], p_xform.basis[0][1], p_xform.basis[0][2], p_xform.basis[1][0], p_xform.basis[1][1], p_xform.basis[1][2],
			p_xform.basis[2][0], p_xform.basis[2][1], p_xform.basis[2][2], p_xform.origin.x, p_xform.origin.y, p_xform.origin.z };
		out.append(reinterpret_cast<const char *>(v), sizeof(v));
	};
	for (const GridMap::OctantMap::Element *O = p_map->get_octant_map().front(); O; O = O->next()) {
		out += "octant " + std::to_string(O->key().key) + "\n";
		for (const GridMap::Octant::ItemMap::Element *I = O->get().items.front(); I; I = I->next()) {
			const RID mm = I->get().multimesh;
			const int count = vs->multimesh_get_instance_count(mm);
			out += "item " + std::to_string(I->key()) + " " + std::to_string(count) + "\n";
			for (int i = 0; i < count; i++) {
				put(vs->multimesh_instance_get_transform(mm, i));
				const Color c = vs->multimesh_instance_get_color(mm, i);
				out.append(reinterpret_cast<const char *>(&c), sizeof(c));
			}
			const AABB box = vs->multimesh_get_aabb(mm, AABB());
			put(Transform(Matrix3(), box.pos));
			put(Transform(Matrix3(), box.size));
			const RID instance = I->get().multimesh_instance;
			out += "placed in " + std::to_string(vs->instance_get_scenario(instance).get_id()) + "\n";
			put(vs->instance_get_transform(instance));
		}
		const RID body = O->get().static_body;
		if (body.is_valid()) {
			out += "body in " + std::to_string(ps->body_get_space(body).get_id()) + "\n";
			put(Transform(ps->body_get_state(body, PhysicsServer::BODY_STATE_TRANSFORM)));
		}
		for (int i = 0; body.is_valid() && i < ps->body_get_shape_count(body); i++) {
			out += "shape " + std::to_string(ps->body_get_shape(body, i).get_id()) + "\n";
			put(ps->body_get_shape_transform(body, i));
		}
	}
	return out;
}

// A loaded map in the world against a map of the same settings and areas
// given its cells one by one. Left out where the edits cannot say the same:
// baked meshes, turns past the table the edits refuse.
void check_load_against_edits(GridMap *p_map, Viewport *p_root) {
	for (const GridMap::OctantMap::Element *O = p_map->get_octant_map().front(); O; O = O->next()) {
		if (O->get().baked_mesh.is_valid())
			return;
	}
	for (const GridMap::CellMap::Element *E = p_map->get_cell_map().front(); E; E = E->next()) {
		if (E->get().orientation() >= 24)
			return;
	}
	GridMap *ref = memnew(GridMap);
	ref->set_theme(p_map->get_theme());
	ref->set_cell_size(p_map->get_cell_size());
	ref->set_octant_size(p_map->get_octant_size());
	ref->set_center_x(p_map->get_center_x());
	ref->set_center_y(p_map->get_center_y());
	ref->set_center_z(p_map->get_center_z());
	ref->set_cell_scale(p_map->get_cell_scale());
	ref->set_clip(p_map->get_clip(), p_map->get_clip_above(), p_map->get_clip_floor(), p_map->get_clip_axis());
	for (const Map<int, GridMap::Area *>::Element *A = p_map->get_area_map().front(); A; A = A->next())
		ref->create_area(A->key(), p_map->area_get_bounds(A->key()));
	p_root->add_child(ref);
	for (const GridMap::CellMap::Element *E = p_map->get_cell_map().front(); E; E = E->next())
		ref->set_cell_item(E->key().x(), E->key().y(), E->key().z(), E->get().item(), E->get().orientation());
	MessageQueue::get_singleton()->flush();
	check(shown(ref) == shown(p_map), "a load shows and collides as the same cells placed one by one");
	p_root->remove_child(ref);
	memdelete(ref);
}

RecordingRasterizer *rasterizer = nullptr; // the scene set-up's

void setup() {
	FuzzScene scene;
	scene.input_map = true;
	rasterizer = fuzz_scene_setup(scene);
	ObjectTypeDB::register_type<GridMap>();
}

const char *const AREA_FIELDS[] = { "bounds", "name", "disable_distance", "disable_color", "exterior_portal", "", "bounds/x" };
const char *const AREA_IDS[] = { "1", "-5", "99999", "", "abc", "2", "40000", "0" };

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
	setup();
	return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *p_data, size_t p_size) {
	FuzzReader r(p_data, p_size);
	SceneTree *tree = memnew(SceneTree);
	tree->init();
	Viewport *root = tree->get_root();

	Ref<MeshLibrary> lib = memnew(MeshLibrary);
	lib->create_item(0);
	lib->set_item_mesh(0, small_mesh());
	lib->set_item_shape(0, Ref<BoxShape>(memnew(BoxShape)));
	lib->create_item(1);
	lib->set_item_mesh(1, small_mesh());
	GridMap *map = memnew(GridMap);
	map->set_theme(lib);

	int steps = 0;
	while (r.remaining() && steps++ < 300) {
		const uint8_t op = r.u8();
		switch (op % 15) {
			case 0:
			case 1: { // a cell edit
				const int x = edge_int(r), y = edge_int(r), z = edge_int(r);
				const int item = (r.u8() & 3) == 0 ? edge_int(r) : int(r.u8() % 4) - 1;
				const int orientation = edge_int(r);
				const int before = map->get_cell_map().size();
				const bool in_range = x >= -32768 && x <= 32767 && y >= -32768 && y <= 32767 && z >= -32768 && z <= 32767;
				const int item_before = in_range ? map->get_cell_item(x, y, z) : -1;
				const int orientation_before = in_range ? map->get_cell_item_orientation(x, y, z) : -1;
				map->set_cell_item(x, y, z, item, orientation);
				if (in_range && item <= 65535 && (item < 0 || (orientation >= 0 && orientation < 24))) {
					check(map->get_cell_item(x, y, z) == (item < 0 ? -1 : item), "an accepted edit reads back");
					check(item < 0 || map->get_cell_item_orientation(x, y, z) == orientation, "an accepted turn reads back");
				} else {
					check(map->get_cell_map().size() == before, "a refused edit changes nothing");
					check(!in_range || (map->get_cell_item(x, y, z) == item_before && map->get_cell_item_orientation(x, y, z) == orientation_before), "a refused edit keeps the cell");
				}
			} break;
			case 2: {
				const int id = edge_int(r);
				const Vector3 pos = vec(r), size = vec(r);
				map->create_area(id, AABB(pos, size));
			} break;
			case 3:
				map->erase_area(edge_int(r));
				break;
			case 4:
				map->set_octant_size(r.u8() & 1 ? int(r.u8() % 20) - 2 : edge_int(r));
				break;
			case 5:
				if (r.u8() & 1)
					map->set_cell_size(value(r));
				else
					map->set_cell_scale(value(r));
				break;
			case 6: {
				// The axis is any of -1..4, as a script passes it: through the
				// bind, not a cast of the harness's own to the enum.
				const bool enabled = r.u8() & 1, above = r.u8() & 1;
				const int floor = edge_int(r);
				map->call("set_clip", enabled, above, floor, int(r.u8() % 6) - 1);
			} break;
			case 7: { // stored data
				Dictionary d;
				if (r.u8() & 1) {
					DVector<int> cells;
					const int n = r.u8() % 40;
					for (int i = 0; i < n; i++)
						cells.push_back((r.u8() & 1) ? i32(r) : int(int8_t(r.u8())));
					d["cells"] = cells;
				}
				if (r.u8() & 1) {
					Dictionary baked;
					const int n = r.u8() % 4;
					for (int i = 0; i < n; i++) {
						const float a = value(r), b = value(r), c = value(r), dist = value(r);
						const Plane key(a, b, c, dist);
						if (r.u8() & 1)
							baked[key] = small_mesh();
						else
							baked[key] = int(r.u8());
					}
					d["baked"] = baked;
				}
				map->set("data", r.u8() & 7 ? Variant(d) : Variant(int(r.u8())));
			} break;
			case 8: { // an area property by name
				const char *id = AREA_IDS[r.u8() % 8];
				const String name = String("areas/") + id + "/" + AREA_FIELDS[r.u8() % 7];
				switch (r.u8() % 4) {
					case 0: {
						const Vector3 pos = vec(r);
						map->set(name, AABB(pos, vec(r)));
					} break;
					case 1: map->set(name, value(r)); break;
					case 2: map->set(name, Color(value(r), 0, 0, 1)); break;
					default: map->set(name, "text"); break;
				}
				map->get(name);
			} break;
			case 9:
				if (map->get_parent())
					root->remove_child(map);
				else
					root->add_child(map);
				break;
			case 10:
				if (r.u8() % 4 == 0)
					map->bake_geometry();
				else
					map->set_bake(r.u8() & 1);
				break;
			case 11:
				if (r.u8() % 8 == 0)
					map->clear();
				break;
			case 12: {
				const Variant stored = map->get("data");
				map->set("data", stored);
				const Variant again = map->get("data");
				const DVector<int> a = Dictionary(stored)["cells"], b = Dictionary(again)["cells"];
				check(a.size() == b.size(), "data round trip keeps the count");
				for (int i = 0; i < a.size(); i++)
					check(a[i] == b[i], "data round trip keeps every word");
				if (map->is_inside_world()) {
					MessageQueue::get_singleton()->flush();
					check_load_against_edits(map, root);
				}
			} break;
			case 13:
				map->set("cell/octant_size", edge_int(r));
				break;
			default:
				tree->iteration(1 / 60.0f);
				MessageQueue::get_singleton()->flush();
				tree->idle(1 / 60.0f);
				break;
		}
		check_map(map);
	}
	MessageQueue::get_singleton()->flush();
	if (map->get_parent())
		root->remove_child(map);
	memdelete(map);
	tree->finish();
	memdelete(tree);
	MessageQueue::get_singleton()->flush();
	return 0;
}
