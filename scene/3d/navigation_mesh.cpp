/*
 * Keeps a navigation mesh as one shared vertex array plus polygons that are lists of indices into
 * it, and can fill both from the triangle surfaces of a Mesh. Indices are stored as given, so code
 * that reads vertices through them has to check their range, as the outline builder does. That
 * builder cuts polygons into triangles, counts edges by position in an ordered map, and caches a
 * line mesh of those used once. The bindings at the end expose vertices and polygons to scripts
 * and storage.
 */
#include "scene/3d/navigation_mesh.h"

#include "core/map.h"

#include <cstdint>

// Lexicographic order over the six coordinates, from before to: the first unequal pair decides.
// Equal keys give false both ways, which is how Map recognises the same edge.
bool NavigationMesh::_EdgeKey::operator<(const _EdgeKey &p_key) const {
	const real_t a[6] = { from.x, from.y, from.z, to.x, to.y, to.z };
	const real_t b[6] = { p_key.from.x, p_key.from.y, p_key.from.z, p_key.to.x, p_key.to.y, p_key.to.z };
	for (int i = 0; i < 6; i++) {
		if (a[i] != b[i]) {
			return a[i] < b[i];
		}
	}
	return false;
}

void NavigationMesh::add_polygon(const Vector<int> &p_polygon) {
	Polygon polygon;
	polygon.indices = p_polygon;
	polygons.push_back(polygon);
}

Vector<int> NavigationMesh::get_polygon(int p_idx) const {
	CHECK_INDEX_V(p_idx, polygons.size(), Vector<int>());
	return polygons[p_idx].indices;
}

// Replaces the whole list; each array element converts to one polygon's index vector.
void NavigationMesh::_set_polygons(const Array &p_array) {
	polygons.resize(p_array.size());
	for (int i = 0; i < p_array.size(); i++) {
		polygons[i].indices = p_array[i];
	}
}

Array NavigationMesh::_get_polygons() const {
	Array ret;
	ret.resize(polygons.size());
	for (int i = 0; i < polygons.size(); i++) {
		ret[i] = polygons[i].indices;
	}
	return ret;
}

void NavigationMesh::create_from_mesh(const Ref<Mesh> &p_mesh) {
	vertices = DVector<Vector3>();
	clear_polygons();
	// The old contents are already gone here, so a null mesh leaves the resource empty.
	CHECK_COND(p_mesh.is_null());

	for (int s = 0; s < p_mesh->get_surface_count(); s++) {
		if (p_mesh->surface_get_primitive_type(s) != Mesh::PRIMITIVE_TRIANGLES) {
			continue;
		}
		const Array arr = p_mesh->surface_get_arrays(s);
		if (arr.size() != Mesh::ARRAY_MAX) {
			continue;
		}
		const DVector<Vector3> varr = arr[Mesh::ARRAY_VERTEX];
		const Vector<int> iarr = arr[Mesh::ARRAY_INDEX];
		if (varr.size() == 0 || iarr.size() == 0) {
			continue;
		}
		// Taken before the append, because a surface's indices count from its own first vertex:
		// after a surface of 4 vertices, index 2 of the next becomes 6. The 64-bit type keeps the
		// sum below from overflowing int.
		const int64_t base = vertices.size();
		vertices.append_array(varr);
		// Whole triangles only: a trailing one or two indices form none.
		const int whole = iarr.size() - iarr.size() % 3;
		for (int j = 0; j < whole; j += 3) {
			Vector<int> p;
			bool fits = true;
			for (int k = 0; k < 3; k++) {
				const int64_t idx = base + iarr[j + k];
				fits = fits && idx >= INT32_MIN && idx <= INT32_MAX;
				p.push_back((int)idx);
			}
			// One index outside the int range drops its whole triangle, and the loop goes on with
			// the next.
			CHECK_CONTINUE(!fits);
			add_polygon(p);
		}
	}
}

Ref<Mesh> NavigationMesh::get_debug_mesh() {
	if (debug_mesh.is_valid()) {
		return debug_mesh;
	}

	const int vcount = vertices.size();
	DVector<Vector3>::Read r = vertices.read();
	Map<_EdgeKey, bool> edge_map;
	const real_t step = 0.00001f;
	for (int i = 0; i < polygons.size(); i++) {
		const Vector<int> &p = polygons[i].indices;
		// Fan around p[0]: a quad 0,1,2,3 gives triangles 0,1,2 and 0,2,3. Fewer than three
		// indices give none.
		for (int k = 2; k < p.size(); k++) {
			const int tri[3] = { p[0], p[k - 1], p[k] };
			bool inside = true;
			for (int t = 0; t < 3; t++) {
				inside = inside && tri[t] >= 0 && tri[t] < vcount;
			}
			if (!inside) {
				continue;
			}
			for (int t = 0; t < 3; t++) {
				// Snapping lets vertices that are duplicated at nearly the same position, as
				// between surfaces, produce equal keys. Ordering the two ends then makes 0-1 and
				// 1-0 the same edge.
				Vector3 from = r[tri[t]].snapped(step);
				Vector3 to = r[tri[(t + 1) % 3]].snapped(step);
				if (from < to) {
					SWAP(from, to);
				}
				_EdgeKey ek;
				ek.from = from;
				ek.to = to;
				Map<_EdgeKey, bool>::Element *F = edge_map.find(ek);
				if (F) {
					// A second use marks the edge as interior, and further uses leave it so. This
					// hides borders between polygons and also the fan's own diagonals, such as 0-2
					// in the quad.
					F->get() = false;
				} else {
					edge_map.insert(ek, true);
				}
			}
		}
	}

	DVector<Vector3> lines;
	for (Map<_EdgeKey, bool>::Element *E = edge_map.front(); E; E = E->next()) {
		if (E->get()) {
			lines.push_back(E->key().from);
			lines.push_back(E->key().to);
		}
	}

	debug_mesh = Ref<Mesh>(memnew(Mesh));
	// The mesh refuses a surface without vertices: a resource with no
	// outline keeps a mesh with no surface.
	if (lines.size()) {
		Array arr;
		arr.resize(Mesh::ARRAY_MAX);
		arr[Mesh::ARRAY_VERTEX] = lines;
		debug_mesh->add_surface(Mesh::PRIMITIVE_LINES, arr);
	}
	return debug_mesh;
}

void NavigationMesh::_bind_methods() {
	ObjectTypeDB::bind_method(_MD("set_vertices", "vertices"), &NavigationMesh::set_vertices);
	ObjectTypeDB::bind_method(_MD("get_vertices"), &NavigationMesh::get_vertices);
	ObjectTypeDB::bind_method(_MD("add_polygon", "polygon"), &NavigationMesh::add_polygon);
	ObjectTypeDB::bind_method(_MD("get_polygon_count"), &NavigationMesh::get_polygon_count);
	ObjectTypeDB::bind_method(_MD("get_polygon", "idx"), &NavigationMesh::get_polygon);
	ObjectTypeDB::bind_method(_MD("clear_polygons"), &NavigationMesh::clear_polygons);
	ObjectTypeDB::bind_method(_MD("_set_polygons", "polygons"), &NavigationMesh::_set_polygons);
	ObjectTypeDB::bind_method(_MD("_get_polygons"), &NavigationMesh::_get_polygons);

	const String cls = get_type_static();
	// Accessors are given by name, so these strings must match the methods bound above.
	ObjectTypeDB::add_property(cls, PropertyInfo(Variant::VECTOR3_ARRAY, "vertices", PROPERTY_HINT_NONE, "", PROPERTY_USAGE_STORAGE | PROPERTY_USAGE_NETWORK), "set_vertices", "get_vertices");
	ObjectTypeDB::add_property(cls, PropertyInfo(Variant::ARRAY, "polygons", PROPERTY_HINT_NONE, "", PROPERTY_USAGE_STORAGE | PROPERTY_USAGE_NETWORK), "_set_polygons", "_get_polygons");
}
