#include "scene/3d/navigation.h"

#include "core/math/face3.h"
#include "core/print_string.h"
#include "scene/3d/navigation_links.h"
#include "scene/3d/navigation_open_list.h"

#include <cmath>
#include <cstdint>

// ---------------------------------------------------------------------------
// Keys
// ---------------------------------------------------------------------------

static bool _nav3d_cell(real_t p_v, real_t p_cell, int32_t &r_cell) {
	const double f = Math::floor(p_v / p_cell); // quotient in float, floored in double
	if (!(f >= (double)INT32_MIN && f <= (double)INT32_MAX)) {
		return false; // NaN, infinite or beyond 32 bits
	}
	r_cell = (int32_t)f;
	return true;
}

bool Navigation::_key_of(const Vector3 &p_pos, VertexKey &r_key) const {
	return _nav3d_cell(p_pos.x, cell_size, r_key.x) && _nav3d_cell(p_pos.y, cell_size, r_key.y) && _nav3d_cell(p_pos.z, cell_size, r_key.z);
}

Vector3 Navigation::_key_pos(const VertexKey &p_key) const {
	return Vector3(p_key.x * cell_size, p_key.y * cell_size, p_key.z * cell_size);
}

Vector3 Navigation::_vertex(const Polygon &p_poly, int p_edge) const {
	return _key_pos(p_poly.edges[p_edge].vertex_key);
}

// ---------------------------------------------------------------------------
// Registration, link and unlink
// ---------------------------------------------------------------------------

int Navigation::navmesh_create(const Ref<NavigationMesh> &p_mesh, const Transform &p_xform, Object *p_owner) {
	CHECK_COND_V(p_mesh.is_null(), -1);
	const int id = next_id++;
	NavMesh nm;
	nm.owner = p_owner ? p_owner->get_instance_ID() : 0;
	nm.xform = p_xform;
	nm.mesh = p_mesh;
	navmesh_map[id] = nm;
	_navmesh_link(id);
	return id;
}

void Navigation::navmesh_set_transform(int p_id, const Transform &p_xform) {
	CHECK_COND(!navmesh_map.has(p_id));
	NavMesh &nm = navmesh_map[p_id];
	if (nm.xform == p_xform) {
		return;
	}
	_navmesh_unlink(p_id);
	nm.xform = p_xform;
	_navmesh_link(p_id);
}

void Navigation::navmesh_remove(int p_id) {
	CHECK_COND(!navmesh_map.has(p_id));
	_navmesh_unlink(p_id);
	navmesh_map.erase(p_id);
}

void Navigation::_navmesh_link(int p_id) {
	CHECK_COND(!navmesh_map.has(p_id));
	NavMesh &nm = navmesh_map[p_id];
	CHECK_COND(nm.linked);

	print_line("LINK");

	const DVector<Vector3> vertices = nm.mesh->get_vertices();
	const int len = vertices.size();
	if (len == 0) {
		return;
	}
	DVector<Vector3>::Read r = vertices.read();

	for (int i = 0; i < nm.mesh->get_polygon_count(); i++) {
		// The record first, its content after: the list keeps its address.
		List<Polygon>::Element *P = nm.polygons.push_back(Polygon());
		Polygon &p = P->get();
		p.owner_mesh = &nm;

		const Vector<int> poly = nm.mesh->get_polygon(i);
		const int plen = poly.size();
		bool valid = p.edges.resize(plen) == OK;
		Polygon::Edge *edges = p.edges.ptr();

		Vector3 center;
		real_t sum = 0;
		Vector3 pm2; // the points before this one, for the winding sum
		Vector3 pm1;
		for (int j = 0; valid && j < plen; j++) {
			const int idx = poly[j];
			if (idx < 0 || idx >= len) {
				valid = false;
				break;
			}
			const Vector3 ep = nm.xform.xform(r[idx]);
			VertexKey key;
			if (!_key_of(ep, key)) {
				valid = false;
				break;
			}
			center += ep;
			edges[j].vertex_key = key;
			if (j >= 2) {
				sum += up_vector.dot((pm1 - pm2).cross(ep - pm2));
			}
			pm2 = pm1;
			pm1 = ep;
		}

		if (!valid) {
			nm.polygons.erase(P);
			CHECK_CONTINUE(!valid);
		}

		p.clockwise = sum > 0;
		p.center = plen ? center / real_t(plen) : Vector3();
		for (int j = 0; j < plen; j++) {
			const Vector3 v = _key_pos(edges[j].vertex_key);
			p.box_min = j ? Vector3(MIN(p.box_min.x, v.x), MIN(p.box_min.y, v.y), MIN(p.box_min.z, v.z)) : v;
			p.box_max = j ? Vector3(MAX(p.box_max.x, v.x), MAX(p.box_max.y, v.y), MAX(p.box_max.z, v.z)) : v;
		}

		for (int j = 0; j < plen; j++) {
			navigation_join_edge<ConnectionPending>(connection_map, EdgeKey(edges[j].vertex_key, edges[(j + 1) % plen].vertex_key), &p, j);
		}
	}

	nm.linked = true;
}

void Navigation::_navmesh_unlink(int p_id) {
	CHECK_COND(!navmesh_map.has(p_id));
	NavMesh &nm = navmesh_map[p_id];
	CHECK_COND(!nm.linked);

	print_line("UNLINK");

	for (List<Polygon>::Element *E = nm.polygons.front(); E; E = E->next()) {
		Polygon &p = E->get();
		const int ec = p.edges.size();
		Polygon::Edge *edges = p.edges.ptr();
		for (int j = 0; j < ec; j++) {
			const EdgeKey ek(edges[j].vertex_key, edges[(j + 1) % ec].vertex_key);
			Map<EdgeKey, Connection>::Element *C = connection_map.find(ek);
			CHECK_CONTINUE(!C);
			navigation_release_edge(connection_map, C, &p, j);
		}
	}

	nm.polygons.clear();
	nm.linked = false;
}

// ---------------------------------------------------------------------------
// Path search
// ---------------------------------------------------------------------------

// Whether the polygon's fan may hold a point nearer to p_point than p_best:
// its box is not farther, with a margin well above the rounding of either
// distance. A NaN distance keeps the polygon.
static bool _nav3d_may_beat(const Navigation::Polygon &p, const Vector3 &p_point, float p_best) {
	const float dx = MAX(MAX(p.box_min.x - p_point.x, p_point.x - p.box_max.x), 0.0f);
	const float dy = MAX(MAX(p.box_min.y - p_point.y, p_point.y - p.box_max.y), 0.0f);
	const float dz = MAX(MAX(p.box_min.z - p_point.z, p_point.z - p.box_max.z), 0.0f);
	const float box_d = std::sqrt(dx * dx + dy * dy + dz * dz);
	return !(box_d > p_best * 1.0001f + 0.0001f);
}

Vector<Vector3> Navigation::get_simple_path(const Vector3 &p_start, const Vector3 &p_end, bool p_optimize) {
	Polygon *begin_poly = nullptr;
	Polygon *end_poly = nullptr;
	Vector3 begin_point;
	Vector3 end_point;
	float begin_d = 1e20;
	float end_d = 1e20;
	int poly_count = 0;

	for (Map<int, NavMesh>::Element *E = navmesh_map.front(); E; E = E->next()) {
		if (!E->get().linked) {
			continue;
		}
		for (List<Polygon>::Element *F = E->get().polygons.front(); F; F = F->next()) {
			Polygon &p = F->get();
			p.entry_edge = -1;
			p.open_index = -1;
			poly_count++;
			if (p.edges.size() < 3) {
				continue;
			}
			const bool try_start = reference_open_list || _nav3d_may_beat(p, p_start, begin_d);
			const bool try_end = reference_open_list || _nav3d_may_beat(p, p_end, end_d);
			for (int i = 2; i < p.edges.size() && (try_start || try_end); i++) {
				const Face3 f(_vertex(p, 0), _vertex(p, i - 1), _vertex(p, i));
				if (try_start) {
					const Vector3 spoint = f.get_closest_point_to(p_start);
					const float dpoint = spoint.distance_to(p_start);
					if (dpoint < begin_d) {
						begin_d = dpoint;
						begin_poly = &p;
						begin_point = spoint;
					}
				}
				if (try_end) {
					const Vector3 epoint = f.get_closest_point_to(p_end);
					const float edpoint = epoint.distance_to(p_end);
					if (edpoint < end_d) {
						end_d = edpoint;
						end_poly = &p;
						end_point = epoint;
					}
				}
			}
		}
	}

	Vector<Vector3> path;
	if (!begin_poly || !end_poly) {
		return path;
	}
	if (begin_poly == end_poly) {
		path.push_back(begin_point);
		path.push_back(end_point);
		return path;
	}

	const auto cost = [&end_point](const Polygon *q) { return q->distance + q->center.distance_to(end_point); };
	NavigationOpenList<Polygon> open_list(reference_open_list);
	bool found_route = false;

	for (int i = 0; i < begin_poly->edges.size(); i++) {
		const Polygon::Edge &e = begin_poly->edges[i];
		if (!e.connected) {
			continue;
		}
		Polygon *c = e.connected;
		c->entry_edge = e.connected_edge;
		c->distance = begin_poly->center.distance_to(c->center);
		open_list.cost_changed(c, cost(c));
		open_list.append(c, cost(c));
		if (c == end_poly) {
			found_route = true;
		}
	}

	while (!found_route) {
		// Nothing left, or nothing with a cost below 1e30 (non-finite
		// centres): no route.
		Polygon *p = open_list.is_empty() ? nullptr : open_list.pick(cost);
		if (!p) {
			return path;
		}
		for (int i = 0; i < p->edges.size(); i++) {
			const Polygon::Edge &e = p->edges[i];
			if (!e.connected) {
				continue;
			}
			Polygon *c = e.connected;
			const float distance = p->center.distance_to(c->center) + p->distance;
			if (c->entry_edge == -1) {
				c->entry_edge = e.connected_edge;
				c->distance = distance;
				open_list.append(c, cost(c));
				if (c == end_poly) {
					found_route = true;
					break;
				}
			} else if (distance < c->distance) {
				c->distance = distance;
				c->entry_edge = e.connected_edge;
				open_list.cost_changed(c, cost(c));
			}
		}
		if (found_route) {
			break;
		}
		open_list.remove(p, cost);
	}

	// The route, end to begin. Every polygon appears at most once on a sound
	// chain; the bound stops a chain that non-finite costs might have bent
	// into a loop.
	Vector<Polygon *> chain;
	for (Polygon *p = end_poly; p != begin_poly; p = p->edges[p->entry_edge].connected) {
		if (chain.size() > poly_count || p->entry_edge < 0 || !p->edges[p->entry_edge].connected) {
			return path;
		}
		chain.push_back(p);
	}
	chain.push_back(begin_poly);

	if (!p_optimize) {
		path.push_back(end_point);
		for (int i = 0; i < chain.size() - 1; i++) {
			const Polygon *p = chain[i];
			const int e = p->entry_edge;
			path.push_back((_vertex(*p, e) + _vertex(*p, (e + 1) % p->edges.size())) * 0.5);
		}
		path.push_back(begin_point);
		path.invert();
		return path;
	}

	// String pulling from the end back to the begin. Positions along the
	// chain are kept as chain indices, so a restart at an apex goes back to
	// the portal's polygon without pointers.
	path.push_back(end_point);
	Vector3 apex_point = end_point;
	Vector3 portal_left = apex_point;
	Vector3 portal_right = apex_point;
	int left_poly = 0;
	int right_poly = 0;
	int apex_poly = 0;
	const auto side = [this](const Vector3 &a, const Vector3 &b, const Vector3 &c) { return up_vector.dot((a - c).cross(a - b)); };

	const int last = chain.size() - 1;
	for (int pi = 0; pi <= last;) {
		Polygon *p = chain[pi];
		Vector3 left;
		Vector3 right;
		if (pi == last) {
			left = begin_point;
			right = begin_point;
		} else {
			const int e = p->entry_edge;
			left = _vertex(*p, e);
			right = _vertex(*p, (e + 1) % p->edges.size());
			if (p->clockwise) {
				SWAP(left, right);
			}
		}

		bool skip_right = false;
		if (side(apex_point, portal_left, left) >= 0) {
			if (portal_left == apex_point || side(apex_point, left, portal_right) > 0) {
				portal_left = left;
				left_poly = pi;
			} else {
				_clip_path(path, chain[apex_poly], portal_right, chain[right_poly]);
				apex_point = portal_right;
				pi = right_poly;
				apex_poly = right_poly;
				left_poly = right_poly;
				portal_left = apex_point;
				portal_right = apex_point;
				path.push_back(apex_point);
				skip_right = true;
			}
		}
		if (!skip_right && side(apex_point, portal_right, right) <= 0) {
			if (portal_right == apex_point || side(apex_point, right, portal_left) < 0) {
				portal_right = right;
				right_poly = pi;
			} else {
				_clip_path(path, chain[apex_poly], portal_left, chain[left_poly]);
				apex_point = portal_left;
				pi = left_poly;
				apex_poly = left_poly;
				right_poly = left_poly;
				portal_right = apex_point;
				portal_left = apex_point;
				path.push_back(apex_point);
			}
		}
		if (pi == last) {
			break;
		}
		pi++;
	}

	if (path[path.size() - 1] != begin_point) {
		path.push_back(begin_point);
	}
	path.invert();
	return path;
}

void Navigation::_clip_path(Vector<Vector3> &path, Polygon *from_poly, const Vector3 &p_to_point, Polygon *p_to_poly) {
	const Vector3 from = path[path.size() - 1];
	if (from.distance_to(p_to_point) < CMP_EPSILON) {
		return;
	}
	Plane cut_plane;
	cut_plane.normal = (from - p_to_point).cross(up_vector);
	if (cut_plane.normal == Vector3()) {
		return;
	}
	cut_plane.normal.normalize();
	cut_plane.d = cut_plane.normal.dot(from);

	while (from_poly != p_to_poly) {
		const int pe = from_poly->entry_edge;
		CHECK_COND(pe < 0);
		const Vector3 a = _vertex(*from_poly, pe);
		const Vector3 b = _vertex(*from_poly, (pe + 1) % from_poly->edges.size());
		from_poly = from_poly->edges[pe].connected;
		CHECK_COND(!from_poly);
		Vector3 inters;
		if (a.distance_to(b) > CMP_EPSILON && cut_plane.intersects_segment(a, b, &inters)) {
			if (inters.distance_to(p_to_point) > CMP_EPSILON && inters.distance_to(path[path.size() - 1]) > CMP_EPSILON) {
				path.push_back(inters);
			}
		}
	}
}

// ---------------------------------------------------------------------------
// Point queries
// ---------------------------------------------------------------------------

bool Navigation::_closest(const Vector3 &p_point, Vector3 &r_point, Vector3 &r_normal, const NavMesh **r_mesh) const {
	float d = 1e20;
	bool found = false;
	for (const Map<int, NavMesh>::Element *E = navmesh_map.front(); E; E = E->next()) {
		if (!E->get().linked) {
			continue;
		}
		for (const List<Polygon>::Element *F = E->get().polygons.front(); F; F = F->next()) {
			const Polygon &p = F->get();
			if (p.edges.size() < 3 || (!reference_open_list && !_nav3d_may_beat(p, p_point, d))) {
				continue;
			}
			for (int i = 2; i < p.edges.size(); i++) {
				const Face3 f(_vertex(p, 0), _vertex(p, i - 1), _vertex(p, i));
				const Vector3 inters = f.get_closest_point_to(p_point);
				const float di = inters.distance_to(p_point);
				if (di < d) {
					d = di;
					r_point = inters;
					r_normal = f.get_plane().normal;
					*r_mesh = &E->get();
					found = true;
				}
			}
		}
	}
	return found;
}

// Closest points c1 on p1-p2 and c2 on q1-q2. An undefined parameter (0/0
// from parallel or zero-length segments) counts as 0; clamping takes the
// lower bound first.
static void _nav3d_segment_closest(const Vector3 &p1, const Vector3 &p2, const Vector3 &q1, const Vector3 &q2, Vector3 &c1, Vector3 &c2) {
	const Vector3 u = p2 - p1;
	const Vector3 v = q2 - q1;
	const Vector3 w = p1 - q1;
	const real_t a = u.dot(u);
	const real_t b = u.dot(v);
	const real_t c = v.dot(v);
	const real_t dd = u.dot(w);
	const real_t e = v.dot(w);
	real_t s = (b * e - c * dd) / (a * c - b * b);
	real_t t = (e + b * s) / c;
	if (std::isnan(s)) {
		s = 0;
	}
	if (std::isnan(t)) {
		t = 0;
	}
	s = s < 0 ? 0 : (s > 1 ? 1 : s);
	t = t < 0 ? 0 : (t > 1 ? 1 : t);
	c1 = p1 + u * s;
	c2 = q1 + v * t;
}

static bool _nav3d_finite(const Vector3 &p_v) {
	return std::isfinite(p_v.x) && std::isfinite(p_v.y) && std::isfinite(p_v.z);
}

Vector3 Navigation::get_closest_point_to_segment(const Vector3 &p_from, const Vector3 &p_to, const bool &p_use_collision) {
	bool use_collision = p_use_collision;
	Vector3 closest_point;
	float closest_point_d = 1e20;

	for (Map<int, NavMesh>::Element *E = navmesh_map.front(); E; E = E->next()) {
		if (!E->get().linked) {
			continue;
		}
		for (List<Polygon>::Element *F = E->get().polygons.front(); F; F = F->next()) {
			const Polygon &p = F->get();
			for (int i = 2; i < p.edges.size(); i++) {
				const Face3 f(_vertex(p, 0), _vertex(p, i - 1), _vertex(p, i));
				Vector3 inters;
				// A crossing computed from a non-finite segment is no crossing.
				if (f.intersects_segment(p_from, p_to, &inters) && _nav3d_finite(inters)) {
					const float d = p_from.distance_to(inters);
					if (!use_collision) {
						closest_point = inters;
						use_collision = true;
						closest_point_d = d;
					} else if (d < closest_point_d) {
						closest_point = inters;
						closest_point_d = d;
					}
				}
			}
			if (!use_collision) {
				const int ec = p.edges.size();
				for (int i = 0; i < ec; i++) {
					Vector3 a;
					Vector3 b;
					_nav3d_segment_closest(p_from, p_to, _vertex(p, i), _vertex(p, (i + 1) % ec), a, b);
					const float d = a.distance_to(b);
					if (d < closest_point_d) {
						closest_point_d = d;
						closest_point = b;
					}
				}
			}
		}
	}
	return closest_point;
}

Vector3 Navigation::get_closest_point(const Vector3 &p_point) {
	Vector3 point;
	Vector3 normal;
	const NavMesh *mesh = nullptr;
	return _closest(p_point, point, normal, &mesh) ? point : Vector3();
}

Vector3 Navigation::get_closest_point_normal(const Vector3 &p_point) {
	Vector3 point;
	Vector3 normal;
	const NavMesh *mesh = nullptr;
	return _closest(p_point, point, normal, &mesh) ? normal : Vector3();
}

Object *Navigation::get_closest_point_owner(const Vector3 &p_point) {
	Vector3 point;
	Vector3 normal;
	const NavMesh *mesh = nullptr;
	if (!_closest(p_point, point, normal, &mesh) || !mesh->owner) {
		return nullptr;
	}
	return ObjectDB::get_instance(mesh->owner);
}

void Navigation::_bind_methods() {
	ObjectTypeDB::bind_method(_MD("navmesh_create", "mesh:NavigationMesh", "xform", "owner"), &Navigation::navmesh_create, DEFVAL(Variant()));
	ObjectTypeDB::bind_method(_MD("navmesh_set_transform", "id", "xform"), &Navigation::navmesh_set_transform);
	ObjectTypeDB::bind_method(_MD("navmesh_remove", "id"), &Navigation::navmesh_remove);
	ObjectTypeDB::bind_method(_MD("get_simple_path", "start", "end", "optimize"), &Navigation::get_simple_path, DEFVAL(true));
	ObjectTypeDB::bind_method(_MD("get_closest_point_to_segment", "start", "end", "use_collision"), &Navigation::get_closest_point_to_segment, DEFVAL(false));
	ObjectTypeDB::bind_method(_MD("get_closest_point", "to_point"), &Navigation::get_closest_point);
	ObjectTypeDB::bind_method(_MD("get_closest_point_normal", "to_point"), &Navigation::get_closest_point_normal);
	ObjectTypeDB::bind_method(_MD("get_closest_point_owner", "to_point"), &Navigation::get_closest_point_owner);
	ObjectTypeDB::bind_method(_MD("set_up_vector", "up"), &Navigation::set_up_vector);
	ObjectTypeDB::bind_method(_MD("get_up_vector"), &Navigation::get_up_vector);

	ObjectTypeDB::add_property(get_type_static(), PropertyInfo(Variant::VECTOR3, "up_vector"), "set_up_vector", "get_up_vector");
}
