#include "scene/2d/navigation2d.h"

#include "core/math/geometry.h"
#include "core/print_string.h"
#include "scene/3d/navigation_links.h"
#include "scene/3d/navigation_open_list.h"

#include <cmath>
#include <cstdint>

// ---------------------------------------------------------------------------
// Keys
// ---------------------------------------------------------------------------

static bool _nav2d_cell(real_t p_v, real_t p_cell, uint32_t &r_cell) {
	const double f = Math::floor(p_v / p_cell); // quotient in float, floored in double
	if (!(f >= (double)INT32_MIN && f <= (double)INT32_MAX)) {
		return false; // NaN, infinite or beyond 32 bits
	}
	r_cell = (uint32_t)(int32_t)f;
	return true;
}

bool Navigation2D::_key_of(const Vector2 &p_pos, VertexKey &r_key) const {
	uint32_t x = 0;
	uint32_t y = 0;
	if (!_nav2d_cell(p_pos.x, cell_size, x) || !_nav2d_cell(p_pos.y, cell_size, y)) {
		return false;
	}
	r_key.bits = (uint64_t)x | ((uint64_t)y << 32);
	return true;
}

Vector2 Navigation2D::_vertex(const Polygon &p_poly, int p_edge) const {
	const VertexKey &k = p_poly.edges[p_edge].vertex_key;
	return Vector2(k.x() * cell_size, k.y() * cell_size);
}

// ---------------------------------------------------------------------------
// Registration, link and unlink
// ---------------------------------------------------------------------------

int Navigation2D::navpoly_create(const Ref<NavigationPolygon> &p_mesh, const Matrix32 &p_xform, Object *p_owner) {
	CHECK_COND_V(p_mesh.is_null(), -1);
	const int id = next_id++;
	NavMesh nm;
	nm.owner = p_owner ? p_owner->get_instance_ID() : 0;
	nm.xform = p_xform;
	nm.mesh = p_mesh;
	navpoly_map[id] = nm;
	_navpoly_link(id);
	return id;
}

void Navigation2D::navpoly_set_transform(int p_id, const Matrix32 &p_xform) {
	CHECK_COND(!navpoly_map.has(p_id));
	NavMesh &nm = navpoly_map[p_id];
	if (nm.xform == p_xform) {
		return;
	}
	_navpoly_unlink(p_id);
	nm.xform = p_xform;
	_navpoly_link(p_id);
}

void Navigation2D::navpoly_remove(int p_id) {
	CHECK_COND(!navpoly_map.has(p_id));
	_navpoly_unlink(p_id);
	navpoly_map.erase(p_id);
}

void Navigation2D::_navpoly_link(int p_id) {
	CHECK_COND(!navpoly_map.has(p_id));
	NavMesh &nm = navpoly_map[p_id];
	CHECK_COND(nm.linked);

	print_line("LINK");

	const DVector<Vector2> vertices = nm.mesh->get_vertices();
	const int len = vertices.size();
	if (len == 0) {
		return;
	}
	DVector<Vector2>::Read r = vertices.read();

	for (int i = 0; i < nm.mesh->get_polygon_count(); i++) {
		// The record first, its content after: the list keeps its address.
		List<Polygon>::Element *P = nm.polygons.push_back(Polygon());
		Polygon &p = P->get();
		p.owner_mesh = &nm;

		const Vector<int> poly = nm.mesh->get_polygon(i);
		const int plen = poly.size();
		bool valid = p.edges.resize(plen) == OK;
		Polygon::Edge *edges = p.edges.ptr();

		Vector2 center;
		float sum = 0;
		for (int j = 0; valid && j < plen; j++) {
			const int idx = poly[j];
			const int idx_next = poly[(j + 1) % plen];
			if (idx < 0 || idx >= len || idx_next < 0 || idx_next >= len) {
				valid = false;
				break;
			}
			const Vector2 ep = nm.xform.xform(r[idx]);
			const Vector2 ep_next = nm.xform.xform(r[idx_next]);
			VertexKey key;
			if (!_key_of(ep, key)) {
				valid = false;
				break;
			}
			center += ep;
			edges[j].vertex_key = key;
			sum += (ep_next.x - ep.x) * (ep_next.y + ep.y);
		}

		if (!valid) {
			nm.polygons.erase(P);
			CHECK_CONTINUE(!valid);
		}

		p.clockwise = sum > 0;
		p.center = plen ? center / float(plen) : Vector2();

		for (int j = 0; j < plen; j++) {
			navigation_join_edge<ConnectionPending>(connection_map, EdgeKey(edges[j].vertex_key, edges[(j + 1) % plen].vertex_key), &p, j);
		}
	}

	nm.linked = true;
}

void Navigation2D::_navpoly_unlink(int p_id) {
	CHECK_COND(!navpoly_map.has(p_id));
	NavMesh &nm = navpoly_map[p_id];
	CHECK_COND(!nm.linked);

	print_line("UNLINK");

	for (List<Polygon>::Element *E = nm.polygons.front(); E; E = E->next()) {
		Polygon &p = E->get();
		const int ec = p.edges.size();
		const Polygon::Edge *edges = p.edges.ptr();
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
// Queries
// ---------------------------------------------------------------------------

// Whether s lies in the triangle a, b, c. The first two side tests use the
// offsets from a truncated toward zero (kept in floating point, so any
// magnitude is defined), which puts a point within one unit of a outside.
// A point that is not finite lies in no triangle (the side tests would
// otherwise take an infinite point in, and hand it back as a placed point).
static bool _nav2d_in_triangle(const Vector2 &s, const Vector2 &a, const Vector2 &b, const Vector2 &c) {
	if (!std::isfinite(s.x) || !std::isfinite(s.y)) {
		return false;
	}
	const real_t as_x = std::trunc(s.x - a.x);
	const real_t as_y = std::trunc(s.y - a.y);
	const bool s_ab = (b.x - a.x) * as_y - (b.y - a.y) * as_x > 0;
	if (((c.x - a.x) * as_y - (c.y - a.y) * as_x > 0) == s_ab) {
		return false;
	}
	return ((c.x - b.x) * (s.y - b.y) - (c.y - b.y) * (s.x - b.x) > 0) == s_ab;
}

static Vector2 _nav2d_closest_on_edge(const Vector2 &p_point, const Vector2 &p_a, const Vector2 &p_b) {
	const Vector2 seg[2] = { p_a, p_b };
	return Geometry::get_closest_point_to_segment_2d(p_point, seg);
}

Vector<Vector2> Navigation2D::get_simple_path(const Vector2 &p_start, const Vector2 &p_end, bool p_optimize) {
	Polygon *begin_poly = nullptr;
	Polygon *end_poly = nullptr;
	Vector2 begin_point;
	Vector2 end_point;
	float begin_d = 1e20;
	float end_d = 1e20;
	int poly_count = 0;

	// Placement by containment: the first polygon that holds a point wins.
	for (Map<int, NavMesh>::Element *E = navpoly_map.front(); E; E = E->next()) {
		if (!E->get().linked) {
			continue;
		}
		for (List<Polygon>::Element *F = E->get().polygons.front(); F; F = F->next()) {
			Polygon &p = F->get();
			poly_count++;
			if (begin_d > 0 || end_d > 0) {
				for (int i = 2; i < p.edges.size(); i++) {
					const Vector2 a = _vertex(p, 0);
					const Vector2 b = _vertex(p, i - 1);
					const Vector2 c = _vertex(p, i);
					if (begin_d > 0 && _nav2d_in_triangle(p_start, a, b, c)) {
						begin_poly = &p;
						begin_point = p_start;
						begin_d = 0;
						if (end_d == 0) {
							break;
						}
					}
					if (end_d > 0 && _nav2d_in_triangle(p_end, a, b, c)) {
						end_poly = &p;
						end_point = p_end;
						end_d = 0;
						if (begin_d == 0) {
							break;
						}
					}
				}
			}
			p.entry_edge = -1;
			p.open_index = -1;
		}
	}

	// Placement by the nearest edge point for a point that lies in nothing.
	if (begin_d > 0 || end_d > 0) {
		for (Map<int, NavMesh>::Element *E = navpoly_map.front(); E; E = E->next()) {
			if (!E->get().linked) {
				continue;
			}
			for (List<Polygon>::Element *F = E->get().polygons.front(); F; F = F->next()) {
				Polygon &p = F->get();
				const int ec = p.edges.size();
				for (int i = 0; i < ec; i++) {
					const Vector2 a = _vertex(p, i);
					const Vector2 b = _vertex(p, (i + 1) % ec);
					if (begin_d > 0) {
						const Vector2 spoint = _nav2d_closest_on_edge(p_start, a, b);
						const float d = spoint.distance_to(p_start);
						if (d < begin_d) {
							begin_poly = &p;
							begin_point = spoint;
							begin_d = d;
						}
					}
					if (end_d > 0) {
						const Vector2 spoint = _nav2d_closest_on_edge(p_end, a, b);
						const float d = spoint.distance_to(p_end);
						if (d < end_d) {
							end_poly = &p;
							end_point = spoint;
							end_d = d;
						}
					}
				}
			}
		}
	}

	Vector<Vector2> path;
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

	// Costs run from the given start, also when it was placed on an edge.
	begin_poly->entry = p_start;
	for (int i = 0; i < begin_poly->edges.size(); i++) {
		const Polygon::Edge &e = begin_poly->edges[i];
		if (!e.connected) {
			continue;
		}
		Polygon *c = e.connected;
		c->entry_edge = e.connected_edge;
		c->entry = _nav2d_closest_on_edge(begin_poly->entry, _vertex(*begin_poly, i), _vertex(*begin_poly, (i + 1) % begin_poly->edges.size()));
		c->distance = begin_poly->entry.distance_to(c->entry);
		open_list.cost_changed(c, cost(c));
		open_list.append(c, cost(c));
		if (c == end_poly) {
			found_route = true;
		}
	}

	while (!found_route) {
		// Nothing left, or nothing with a cost below 1e30 (non-finite
		// entries): no route.
		Polygon *p = open_list.is_empty() ? nullptr : open_list.pick(cost);
		if (!p) {
			return path;
		}
		const int ec = p->edges.size();
		for (int i = 0; i < ec; i++) {
			const Polygon::Edge &e = p->edges[i];
			if (!e.connected) {
				continue;
			}
			Polygon *c = e.connected;
			const Vector2 entry = _nav2d_closest_on_edge(p->entry, _vertex(*p, i), _vertex(*p, (i + 1) % ec));
			const float distance = p->entry.distance_to(entry) + p->distance;
			if (c->entry_edge == -1) {
				c->distance = distance;
				c->entry_edge = e.connected_edge;
				c->entry = entry;
				open_list.append(c, cost(c));
				if (c == end_poly) {
					found_route = true;
					break;
				}
			} else if (c->distance > distance) {
				c->distance = distance;
				c->entry_edge = e.connected_edge;
				c->entry = entry;
				open_list.cost_changed(c, cost(c));
			}
		}
		if (found_route) {
			break;
		}
		open_list.remove(p, cost);
	}

	// The route, end to begin; the bound stops a chain that non-finite costs
	// might have bent into a loop.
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

	// Funnel from the end back to the begin over the entry edges. A point is
	// appended only when it is more than 0.00001 from the last one.
	const auto side = [](const Vector2 &a, const Vector2 &b, const Vector2 &c) { return (a.x - c.x) * (b.y - c.y) - (a.y - c.y) * (b.x - c.x); };
	const auto append = [&path](const Vector2 &p_point) {
		if (path[path.size() - 1].distance_to(p_point) > CMP_EPSILON) {
			path.push_back(p_point);
		}
	};

	path.push_back(end_point);
	Vector2 apex_point = end_point;
	Vector2 portal_left = apex_point;
	Vector2 portal_right = apex_point;
	int left_poly = 0;
	int right_poly = 0;

	const int last = chain.size() - 1;
	for (int pi = 0; pi <= last;) {
		const Polygon *p = chain[pi];
		Vector2 left;
		Vector2 right;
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
			if (portal_left.distance_squared_to(apex_point) < CMP_EPSILON || side(apex_point, left, portal_right) > 0) {
				portal_left = left;
				left_poly = pi;
			} else {
				apex_point = portal_right;
				portal_left = apex_point;
				append(apex_point);
				left_poly = right_poly;
				pi = right_poly;
				skip_right = true;
			}
		}
		if (!skip_right && side(apex_point, portal_right, right) <= 0) {
			if (portal_right.distance_squared_to(apex_point) < CMP_EPSILON || side(apex_point, right, portal_left) < 0) {
				portal_right = right;
				right_poly = pi;
			} else {
				apex_point = portal_left;
				portal_right = apex_point;
				append(apex_point);
				right_poly = left_poly;
				pi = left_poly;
			}
		}
		if (pi == last) {
			break;
		}
		pi++;
	}

	append(begin_point);
	path.invert();
	return path;
}

bool Navigation2D::_closest(const Vector2 &p_point, Vector2 &r_point, const NavMesh **r_mesh) const {
	for (const Map<int, NavMesh>::Element *E = navpoly_map.front(); E; E = E->next()) {
		if (!E->get().linked) {
			continue;
		}
		for (const List<Polygon>::Element *F = E->get().polygons.front(); F; F = F->next()) {
			const Polygon &p = F->get();
			for (int i = 2; i < p.edges.size(); i++) {
				if (_nav2d_in_triangle(p_point, _vertex(p, 0), _vertex(p, i - 1), _vertex(p, i))) {
					r_point = p_point;
					*r_mesh = &E->get();
					return true;
				}
			}
		}
	}

	float d = 1e20;
	bool found = false;
	for (const Map<int, NavMesh>::Element *E = navpoly_map.front(); E; E = E->next()) {
		if (!E->get().linked) {
			continue;
		}
		for (const List<Polygon>::Element *F = E->get().polygons.front(); F; F = F->next()) {
			const Polygon &p = F->get();
			const int ec = p.edges.size();
			for (int i = 0; i < ec; i++) {
				const Vector2 spoint = _nav2d_closest_on_edge(p_point, _vertex(p, i), _vertex(p, (i + 1) % ec));
				const float dpoint = spoint.distance_squared_to(p_point);
				if (dpoint < d) {
					d = dpoint;
					r_point = spoint;
					*r_mesh = &E->get();
					found = true;
				}
			}
		}
	}
	return found;
}

Vector2 Navigation2D::get_closest_point(const Vector2 &p_point) {
	Vector2 point;
	const NavMesh *mesh = nullptr;
	return _closest(p_point, point, &mesh) ? point : Vector2();
}

Object *Navigation2D::get_closest_point_owner(const Vector2 &p_point) {
	Vector2 point;
	const NavMesh *mesh = nullptr;
	if (!_closest(p_point, point, &mesh) || !mesh->owner) {
		return nullptr;
	}
	return ObjectDB::get_instance(mesh->owner);
}

void Navigation2D::_bind_methods() {
	ObjectTypeDB::bind_method(_MD("navpoly_create", "mesh:NavigationPolygon", "xform", "owner"), &Navigation2D::navpoly_create, DEFVAL(Variant()));
	ObjectTypeDB::bind_method(_MD("navpoly_set_transform", "id", "xform"), &Navigation2D::navpoly_set_transform);
	ObjectTypeDB::bind_method(_MD("navpoly_remove", "id"), &Navigation2D::navpoly_remove);
	ObjectTypeDB::bind_method(_MD("get_simple_path", "start", "end", "optimize"), &Navigation2D::get_simple_path, DEFVAL(true));
	ObjectTypeDB::bind_method(_MD("get_closest_point", "to_point"), &Navigation2D::get_closest_point);
	ObjectTypeDB::bind_method(_MD("get_closest_point_owner", "to_point"), &Navigation2D::get_closest_point_owner);
}
