/*
 * Turns closed outlines into convex polygons over a shared vertex array, and ties such a resource
 * to a navigation node in the scene. The conversion finds for each outline whether it bounds
 * ground or a hole, hands them all to a convex partition, and replaces the stored polygons once
 * that has succeeded. The instance node looks for its navigation node on entering the tree and
 * drops it on leaving; tree entry and exit, a new resource and the enabled flag all go through
 * _register and _unregister, which keep nav_id in step. The resource's changed signal leads to a
 * redraw of the debug view.
 */
#include "scene/2d/navigation_polygon.h"

#include "core/core_string_names.h"
#include "core/map.h"
#include "core/math/triangulator.h"
#include "core/print_string.h"
#include "scene/2d/navigation2d.h"
#include "scene/main/scene_main_loop.h"
#include "servers/visual_server.h"

#include <cmath>

void NavigationPolygon::add_polygon(const Vector<int> &p_polygon) {
	Polygon polygon;
	polygon.indices = p_polygon;
	polygons.push_back(polygon);
}

// An index outside the list gives an empty array, which a caller cannot tell from a stored polygon
// without indices.
Vector<int> NavigationPolygon::get_polygon(int p_idx) const {
	CHECK_INDEX_V(p_idx, polygons.size(), Vector<int>());
	return polygons[p_idx].indices;
}

void NavigationPolygon::_set_polygons(const Array &p_array) {
	polygons.resize(p_array.size());
	for (int i = 0; i < p_array.size(); i++) {
		polygons[i].indices = p_array[i];
	}
}

// The form _set_polygons reads back: one array of indices per polygon, in list order, so a polygon
// keeps its index through storage.
Array NavigationPolygon::_get_polygons() const {
	Array ret;
	ret.resize(polygons.size());
	for (int i = 0; i < polygons.size(); i++) {
		ret[i] = polygons[i].indices;
	}
	return ret;
}

void NavigationPolygon::_set_outlines(const Array &p_array) {
	outlines.resize(p_array.size());
	for (int i = 0; i < p_array.size(); i++) {
		outlines[i] = p_array[i];
	}
}

Array NavigationPolygon::_get_outlines() const {
	Array ret;
	ret.resize(outlines.size());
	for (int i = 0; i < outlines.size(); i++) {
		ret[i] = outlines[i];
	}
	return ret;
}

void NavigationPolygon::add_outline(const DVector<Vector2> &p_outline) {
	outlines.push_back(p_outline);
}

// Outlines from p_index on move up by one, so an index a caller holds for one of them has to move
// with it.
void NavigationPolygon::add_outline_at_index(const DVector<Vector2> &p_outline, int p_index) {
	outlines.insert(p_index, p_outline);
}

void NavigationPolygon::set_outline(int p_idx, const DVector<Vector2> &p_outline) {
	CHECK_INDEX(p_idx, outlines.size());
	outlines[p_idx] = p_outline;
}

DVector<Vector2> NavigationPolygon::get_outline(int p_idx) const {
	CHECK_INDEX_V(p_idx, outlines.size(), DVector<Vector2>());
	return outlines[p_idx];
}

// Later outlines move down by one; code that removes several by index should go from the highest
// to the lowest.
void NavigationPolygon::remove_outline(int p_idx) {
	CHECK_INDEX(p_idx, outlines.size());
	outlines.remove(p_idx);
}

// Whether the probe a-b crosses the edge c-d, both ends of the probe
// included, in 32-bit floats: the edge is taken into the frame of the probe
// scaled to unit length.
static bool _navpoly_probe_crosses(const Vector2 &p_a, const Vector2 &p_b, const Vector2 &p_c, const Vector2 &p_d) {
	const Vector2 b = p_b - p_a;
	const Vector2 c = p_c - p_a;
	const Vector2 d = p_d - p_a;
	const real_t len = b.dot(b);
	// A probe of no length has no direction, and the division by len below would be by zero.
	if (len <= 0) {
		return false;
	}
	// len is the squared length, so dividing by it gives a frame in which the probe runs from (0,
	// 0) to (1, 0). For a = (0, 0) and b = (2, 0), n is (0.5, 0); an edge from (1, -1) to (1, 1)
	// becomes (0.5, -0.5) to (0.5, 0.5) and meets the probe at t = 0.5.
	const Vector2 n = b / len;
	const Vector2 cr(c.x * n.x + c.y * n.y, c.y * n.x - c.x * n.y);
	const Vector2 dr(d.x * n.x + d.y * n.y, d.y * n.x - d.x * n.y);
	// A y of exactly 0 counts as the upper side. A border that passes through the probe's line at
	// a corner is then counted once: of the edges (1, -1)-(1, 0) and (1, 0)-(1, 1) the first
	// crosses and the second does not. It also means cr.y and dr.y differ below, so the division
	// is not by zero.
	if ((cr.y < 0 && dr.y < 0) || (cr.y >= 0 && dr.y >= 0)) {
		return false;
	}
	const real_t t = dr.x + (cr.x - dr.x) * dr.y / (dr.y - cr.y);
	return t >= 0 && t <= 1;
}

// Whether p lies on the outline's border: on a corner or on a side (the side
// test in double, where the products of float differences are exact).
static bool _navpoly_on_border(const Vector2 &p, const Vector2 *p_ring, int p_count) {
	for (int l = 0; l < p_count; l++) {
		const Vector2 &c = p_ring[l];
		const Vector2 &d = p_ring[(l + 1) % p_count];
		const double cross = ((double)d.x - c.x) * ((double)p.y - c.y) - ((double)d.y - c.y) * ((double)p.x - c.x);
		// A zero cross product puts p on the endless line through c and d, and the box narrows
		// that to the side itself: (6, 0) is in line with the side (0, 0)-(4, 0) but lies beyond
		// it. For a side of no length the cross product is 0 everywhere, and the box admits just
		// that one point.
		if (cross == 0 && p.x >= MIN(c.x, d.x) && p.x <= MAX(c.x, d.x) && p.y >= MIN(c.y, d.y) && p.y <= MAX(c.y, d.y)) {
			return true;
		}
	}
	return false;
}

// Where the probe of an outline against another starts: the outline's first
// point, unless that lies on the other's border, where its crossings say
// nothing of the nesting (a probe from a shared corner counts the corner's
// sides); then the next point off that border, or else the first midpoint of
// a side off it. False when the whole outline lies on the other's border:
// the other then counts for nothing.
static bool _navpoly_probe_start(const Vector2 *p_ring, int p_count, const Vector2 *p_other, int p_other_count, Vector2 &r_start) {
	for (int i = 0; i < p_count; i++) {
		if (!_navpoly_on_border(p_ring[i], p_other, p_other_count)) {
			r_start = p_ring[i];
			return true;
		}
	}
	for (int i = 0; i < p_count; i++) {
		// Reached when every corner touches the other outline, as with the diamond (2, 0), (4, 2),
		// (2, 4), (0, 2) in a square from (0, 0) to (4, 4). The first midpoint, (3, 1), is inside
		// the square and shows the nesting that the corners could not.
		const Vector2 mid = (p_ring[i] + p_ring[(i + 1) % p_count]) * 0.5f;
		if (!_navpoly_on_border(mid, p_other, p_other_count)) {
			r_start = mid;
			return true;
		}
	}
	return false;
}

// Each early return comes before the stored polygons are cleared, so a failed run leaves the
// previous result in use and sends no signal. The nesting test compares each usable outline with
// the sides of all the others, so its cost grows with the square of the number of outlines.
void NavigationPolygon::make_polygons_from_outlines() {
	// Outlines of fewer than three points take part in nothing.
	Vector<int> usable;
	for (int i = 0; i < outlines.size(); i++) {
		if (outlines[i].size() < 3) {
			continue;
		}
		// Keeps the outline's index in outlines, not its points; the loops below go through this
		// list so that u and k number the usable outlines alone.
		usable.push_back(i);
		DVector<Vector2>::Read r = outlines[i].read();
		for (int j = 0; j < outlines[i].size(); j++) {
			if (!std::isfinite(r[j].x) || !std::isfinite(r[j].y)) {
				// Nothing below is defined for such a point.
				print_line("convex partition failed!");
				return;
			}
		}
	}

	Vector2 outside_point(-1e10, -1e10);
	for (int u = 0; u < usable.size(); u++) {
		const DVector<Vector2> &ol = outlines[usable[u]];
		DVector<Vector2>::Read r = ol.read();
		for (int j = 0; j < ol.size(); j++) {
			outside_point.x = MAX(r[j].x, outside_point.x);
			outside_point.y = MAX(r[j].y, outside_point.y);
		}
	}
	// The common far end of the probes, past the largest x and the largest y found: about (10.72,
	// 10.82) for outlines that reach (10, 10). The two uneven offsets make it unlikely that a
	// probe runs exactly through a corner or along a side.
	outside_point += Vector2(0.7239784f, 0.819238f);

	List<TriangulatorPoly> in_poly;
	for (int u = 0; u < usable.size(); u++) {
		const DVector<Vector2> &ol = outlines[usable[u]];
		const int olsize = ol.size();
		DVector<Vector2>::Read r = ol.read();

		int interscount = 0;
		for (int k = 0; k < usable.size(); k++) {
			if (k == u) {
				continue;
			}
			const DVector<Vector2> &ol2 = outlines[usable[k]];
			const int olsize2 = ol2.size();
			DVector<Vector2>::Read r2 = ol2.read();
			Vector2 start;
			if (!_navpoly_probe_start(r.ptr(), olsize, r2.ptr(), olsize2, start)) {
				continue;
			}
			for (int l = 0; l < olsize2; l++) {
				if (_navpoly_probe_crosses(start, outside_point, r2[l], r2[(l + 1) % olsize2])) {
					interscount++;
				}
			}
		}
		// An even count means outside or inside an even number of other outlines. Three squares
		// nested in one another count 0, 1 and 2, and become ground, a hole and an island of
		// ground within the hole.
		const bool outer = (interscount % 2) == 0;

		TriangulatorPoly tp;
		tp.Init(olsize);
		for (int j = 0; j < olsize; j++) {
			tp[j] = r[j];
		}
		// The partition tells ground from holes by winding and the hole flag, so the direction in
		// which an outline was drawn has no effect on the result.
		if (outer) {
			tp.SetOrientation(TriangulatorPoly::ORIENTATION_CCW);
		} else {
			tp.SetOrientation(TriangulatorPoly::ORIENTATION_CW);
			tp.SetHole(true);
		}
		in_poly.push_back(tp);
	}

	TriangulatorPartition tpart;
	List<TriangulatorPoly> out_poly;
	// A return of 0 is the partition's failure, and has to be handled before the clearing below.
	if (tpart.ConvexPartition_HM(&in_poly, &out_poly) == 0) {
		print_line("convex partition failed!");
		return;
	}

	polygons.clear();
	vertices = DVector<Vector2>();
	// Maps each corner position to its index in vertices, so pieces that meet share their corners.
	// Two four-sided pieces with a common side give 6 vertices, not 8.
	Map<Vector2, int> points;
	for (List<TriangulatorPoly>::Element *I = out_poly.front(); I; I = I->next()) {
		const TriangulatorPoly &tp = I->get();
		Polygon p;
		for (int i = 0; i < tp.GetNumPoints(); i++) {
			Map<Vector2, int>::Element *E = points.find(tp[i]);
			if (!E) {
				// The size is taken before the push_back and is therefore the index the new vertex
				// is about to get; the two lines must stay in this order.
				E = points.insert(tp[i], vertices.size());
				vertices.push_back(tp[i]);
			}
			p.indices.push_back(E->get());
		}
		polygons.push_back(p);
	}

	emit_changed();
}

void NavigationPolygon::_bind_methods() {
	ObjectTypeDB::bind_method(_MD("set_vertices", "vertices"), &NavigationPolygon::set_vertices);
	ObjectTypeDB::bind_method(_MD("get_vertices"), &NavigationPolygon::get_vertices);
	ObjectTypeDB::bind_method(_MD("add_polygon", "polygon"), &NavigationPolygon::add_polygon);
	ObjectTypeDB::bind_method(_MD("get_polygon_count"), &NavigationPolygon::get_polygon_count);
	ObjectTypeDB::bind_method(_MD("get_polygon", "idx"), &NavigationPolygon::get_polygon);
	ObjectTypeDB::bind_method(_MD("clear_polygons"), &NavigationPolygon::clear_polygons);
	ObjectTypeDB::bind_method(_MD("add_outline", "outline"), &NavigationPolygon::add_outline);
	ObjectTypeDB::bind_method(_MD("add_outline_at_index", "outline", "index"), &NavigationPolygon::add_outline_at_index);
	ObjectTypeDB::bind_method(_MD("get_outline_count"), &NavigationPolygon::get_outline_count);
	ObjectTypeDB::bind_method(_MD("set_outline", "idx", "outline"), &NavigationPolygon::set_outline);
	ObjectTypeDB::bind_method(_MD("get_outline", "idx"), &NavigationPolygon::get_outline);
	ObjectTypeDB::bind_method(_MD("remove_outline", "idx"), &NavigationPolygon::remove_outline);
	ObjectTypeDB::bind_method(_MD("clear_outlines"), &NavigationPolygon::clear_outlines);
	ObjectTypeDB::bind_method(_MD("make_polygons_from_outlines"), &NavigationPolygon::make_polygons_from_outlines);
	// These four are bound because the stored properties below name them by string; renaming one
	// means changing both places.
	ObjectTypeDB::bind_method(_MD("_set_polygons", "polygons"), &NavigationPolygon::_set_polygons);
	ObjectTypeDB::bind_method(_MD("_get_polygons"), &NavigationPolygon::_get_polygons);
	ObjectTypeDB::bind_method(_MD("_set_outlines", "outlines"), &NavigationPolygon::_set_outlines);
	ObjectTypeDB::bind_method(_MD("_get_outlines"), &NavigationPolygon::_get_outlines);

	const String cls = get_type_static();
	const int usage = PROPERTY_USAGE_STORAGE | PROPERTY_USAGE_NETWORK;
	ObjectTypeDB::add_property(cls, PropertyInfo(Variant::VECTOR2_ARRAY, "vertices", PROPERTY_HINT_NONE, "", usage), "set_vertices", "get_vertices");
	ObjectTypeDB::add_property(cls, PropertyInfo(Variant::ARRAY, "polygons", PROPERTY_HINT_NONE, "", usage), "_set_polygons", "_get_polygons");
	ObjectTypeDB::add_property(cls, PropertyInfo(Variant::ARRAY, "outlines", PROPERTY_HINT_NONE, "", usage), "_set_outlines", "_get_outlines");
}

// ---------------------------------------------------------------------------
// NavigationPolygonInstance
// ---------------------------------------------------------------------------

void NavigationPolygonInstance::_register() {
	// Callers make sure that navigation is set, the resource is valid and nothing is registered
	// yet. A second call without _unregister would overwrite nav_id and lose the handle to the
	// first registration.
	nav_id = navigation->navpoly_create(navpoly, get_relative_transform(navigation), this);
}

void NavigationPolygonInstance::_unregister() {
	// Needs navigation still set. The id is reset because the other methods take -1 to mean that
	// there is nothing to remove or move.
	navigation->navpoly_remove(nav_id);
	nav_id = -1;
}

bool NavigationPolygonInstance::_debug_drawing() const {
	return get_tree() && (get_tree()->is_editor_hint() || get_tree()->is_debugging_navigation_hint());
}

void NavigationPolygonInstance::_navpoly_changed() {
	// The signal can arrive while the node is outside the tree, where there is nothing to redraw.
	// The registration is not touched here.
	if (is_inside_tree() && _debug_drawing()) {
		update();
	}
}

void NavigationPolygonInstance::_notification(int p_what) {
	switch (p_what) {
		case NOTIFICATION_ENTER_TREE: {
			Node2D *c = this;
			while (c) {
				// The search begins at this node and stops at the first parent that is not a
				// Node2D, so a plain Node in between hides a navigation node above it. If nothing
				// is found, the last failed cast leaves navigation null.
				navigation = c->cast_to<Navigation2D>();
				if (navigation) {
					break;
				}
				c = c->get_parent() ? c->get_parent()->cast_to<Node2D>() : nullptr;
			}
			if (navigation && enabled && navpoly.is_valid()) {
				_register();
			}
		} break;
		case NOTIFICATION_EXIT_TREE: {
			// The registration goes first, since _unregister still needs the pointer that is
			// cleared after it.
			if (navigation && nav_id != -1) {
				_unregister();
			}
			navigation = nullptr;
		} break;
		case NOTIFICATION_TRANSFORM_CHANGED: {
			// An unregistered instance can skip this, because _register reads the current relative
			// transform itself.
			if (navigation && nav_id != -1) {
				navigation->navpoly_set_transform(nav_id, get_relative_transform(navigation));
			}
		} break;
		case NOTIFICATION_DRAW: {
			if (!is_inside_tree() || !_debug_drawing() || navpoly.is_null()) {
				break;
			}
			const DVector<Vector2> verts = navpoly->get_vertices();
			const int vsize = verts.size();
			if (vsize < 3) {
				break;
			}
			const Color color = enabled ? get_tree()->get_debug_navigation_color() : get_tree()->get_debug_navigation_disabled_color();
			Vector<Vector2> vertices;
			Vector<Color> colors;
			vertices.resize(vsize);
			colors.resize(vsize);
			{
				DVector<Vector2>::Read vr = verts.read();
				for (int i = 0; i < vsize; i++) {
					vertices[i] = vr[i];
					colors[i] = color;
				}
			}
			Vector<int> indices;
			for (int i = 0; i < navpoly->get_polygon_count(); i++) {
				const Vector<int> polygon = navpoly->get_polygon(i);
				// Splits the polygon into a fan around its first index: 5, 6, 7, 8 gives the
				// triangles 5, 6, 7 and 5, 7, 8. This covers the right area for convex polygons;
				// one with fewer than three indices adds nothing.
				for (int j = 2; j < polygon.size(); j++) {
					const int kofs[3] = { 0, j - 1, j };
					for (int k = 0; k < 3; k++) {
						const int idx = polygon[kofs[k]];
						// A bad index leaves the whole method. As the triangles are submitted
						// together after the loops, nothing is drawn then, not even the polygons
						// already gone through.
						CHECK_INDEX(idx, vsize);
						indices.push_back(idx);
					}
				}
			}
			if (indices.size()) {
				VisualServer::get_singleton()->canvas_item_add_triangle_array(get_canvas_item(), indices, vertices, colors, Vector<Vector2>(), RID(), -1);
			}
		} break;
	}
}

void NavigationPolygonInstance::set_navigation_polygon(const Ref<NavigationPolygon> &p_navpoly) {
	if (p_navpoly == navpoly) {
		return;
	}
	// The old registration and the old signal connection are both undone before navpoly is
	// replaced, as the disconnect needs the old resource.
	if (navigation && nav_id != -1) {
		_unregister();
	}
	if (navpoly.is_valid()) {
		navpoly->disconnect(CoreStringNames::singleton->changed, this, "_navpoly_changed");
	}
	navpoly = p_navpoly;
	if (navpoly.is_valid()) {
		// The signal is connected even while the node is disabled or outside the tree;
		// registration then waits for set_enabled or tree entry. navigation is null outside the
		// tree, so testing it covers that case.
		navpoly->connect(CoreStringNames::singleton->changed, this, "_navpoly_changed");
		if (navigation && enabled) {
			_register();
		}
	}
}

void NavigationPolygonInstance::set_enabled(bool p_enabled) {
	if (enabled == p_enabled) {
		return;
	}
	// Stored before the tree check, so that a change made outside the tree is picked up when the
	// node enters it.
	enabled = p_enabled;
	if (!is_inside_tree()) {
		return;
	}
	if (!enabled) {
		if (nav_id != -1) {
			_unregister();
		}
	} else if (navigation && navpoly.is_valid()) {
		_register();
	}
	// The debug colour depends on the flag, so the polygons have to be drawn again.
	if (_debug_drawing()) {
		update();
	}
}

void NavigationPolygonInstance::_bind_methods() {
	ObjectTypeDB::bind_method(_MD("set_navigation_polygon", "navpoly:NavigationPolygon"), &NavigationPolygonInstance::set_navigation_polygon);
	ObjectTypeDB::bind_method(_MD("get_navigation_polygon:NavigationPolygon"), &NavigationPolygonInstance::get_navigation_polygon);
	ObjectTypeDB::bind_method(_MD("set_enabled", "enabled"), &NavigationPolygonInstance::set_enabled);
	ObjectTypeDB::bind_method(_MD("is_enabled"), &NavigationPolygonInstance::is_enabled);
	// Bound because set_navigation_polygon connects the signal to this method by its name.
	ObjectTypeDB::bind_method(_MD("_navpoly_changed"), &NavigationPolygonInstance::_navpoly_changed);

	const String cls = get_type_static();
	ObjectTypeDB::add_property(cls, PropertyInfo(Variant::OBJECT, "navpoly", PROPERTY_HINT_RESOURCE_TYPE, "NavigationPolygon"), "set_navigation_polygon", "get_navigation_polygon");
	ObjectTypeDB::add_property(cls, PropertyInfo(Variant::BOOL, "enabled"), "set_enabled", "is_enabled");
}
