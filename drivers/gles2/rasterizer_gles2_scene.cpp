#include <GL/glew.h>

#include <cmath>
#include <cstring>

#include "core/sort.h"
#include "drivers/gles2/rasterizer_gles2.h"
#include "drivers/gles2/rasterizer_gles2_lanes.h"

// The scene render list: the camera, the lights of the scene and the opaque
// and transparent element lists that the forward pass walks.

int RasterizerGLES2::RenderList::max_elements = 4096;

void RasterizerGLES2::RenderList::_free_pool() {
	for (int i = 0; i < max_elements_made; i++) {
		element_pool[i].~Element();
		views[i].~View();
	}
	memfree(element_memory);
	memdelete_arr(elements);
	memdelete_arr(sort_scratch);
	memdelete_arr(sort_groups);
	memdelete_arr(drawn);
	element_pool = nullptr;
	views = nullptr;
	element_memory = nullptr;
}

void RasterizerGLES2::RenderList::init() {
	// A second init (a renderer built after the setting changed) starts over.
	if (element_pool)
		_free_pool();
	// The elements, then the views, in one block from a cache line.
	element_memory = memalloc((sizeof(Element) + sizeof(View)) * size_t(max_elements) + 64);
	CHECK_NULL(element_memory);
	element_pool = reinterpret_cast<Element *>((reinterpret_cast<uintptr_t>(element_memory) + 63) & ~uintptr_t(63));
	views = reinterpret_cast<View *>(element_pool + max_elements);
	for (int i = 0; i < max_elements; i++) {
		new (&element_pool[i]) Element;
		new (&views[i]) View;
	}
	max_elements_made = max_elements;
	elements = memnew_arr(Element *, max_elements);
	sort_scratch = memnew_arr(Element *, max_elements);
	sort_groups = memnew_arr(uint8_t, max_elements);
	drawn = memnew_arr(bool, max_elements);
	clear();
}

RasterizerGLES2::RenderList::~RenderList() {
	if (element_pool)
		_free_pool();
}

namespace {

typedef RasterizerGLES2::RenderList::Element Element;

// Shader, then material, then vertex data: what the pass must rebind. Equal
// pointers fall through to the order of addition.
inline bool less_mat_geom(const Element *A, const Element *B) {
	const uintptr_t sa = (uintptr_t)A->material->shader_cache, sb = (uintptr_t)B->material->shader_cache;
	if (sa != sb)
		return sa < sb;
	if (A->material != B->material)
		return (uintptr_t)A->material < (uintptr_t)B->material;
	if (A->geometry_key != B->geometry_key)
		return (uintptr_t)A->geometry_key < (uintptr_t)B->geometry_key;
	return A->order < B->order;
}

struct SortMatLightTypeFlags {
	inline bool operator()(const Element *A, const Element *B) const {
		const uint32_t ka = A->sort_key(), kb = B->sort_key();
		if (ka != kb)
			return ka < kb;
		return less_mat_geom(A, B);
	}
};

struct SortZ {
	inline bool operator()(const Element *A, const Element *B) const {
		if (A->depth != B->depth)
			return A->depth > B->depth;
		return A->order < B->order;
	}
};

struct SortMatGeom {
	inline bool operator()(const Element *A, const Element *B) const { return less_mat_geom(A, B); }
};

} // namespace

// The square of the distance from p_point to p_box (0 inside), over the
// axes other than p_skip (-1: all three).
static float box_distance_squared(const AABB &p_box, const Vector3 &p_point, int p_skip) {
	float d = 0;
	for (int i = 0; i < 3; i++) {
		if (i == p_skip)
			continue;
		const float v = p_point[i], lo = p_box.pos[i], hi = lo + p_box.size[i];
		const float out = v < lo ? lo - v : (v > hi ? v - hi : 0);
		d += out * out;
	}
	return d;
}

// The radius past which an omni or spot light adds exactly nothing (its
// attenuation is a positive power of what is left of the radius, 0 there),
// with a margin for the programs' rounding. False for other lights.
static bool light_reach(const RasterizerGLES2::LightInstance *p_light, float &r_reach) {
	const RasterizerGLES2::Light *light = p_light->base;
	if (light->type != VisualServer::LIGHT_OMNI && light->type != VisualServer::LIGHT_SPOT)
		return false;
	const float radius = light->vars[VisualServer::LIGHT_PARAM_RADIUS];
	if (!(radius > 0) || !(light->vars[VisualServer::LIGHT_PARAM_ATTENUATION] > 0))
		return false;
	r_reach = radius * 1.0001f;
	return true;
}

// The sort key comes first, and a frame's opaque list holds few keys (one
// a light, its kind and the element's flags), each group mostly in the
// order the scene added its elements. So the list is counted out into its
// groups in key order, keeping the list's order within each (one pass),
// and a group is sorted further only where two neighbours are out of
// order. The order of addition breaks every tie, so each element lands
// where sorting the whole list puts it. A list whose keys only rise from
// one element to the next (one light's, a shadow pass's) is in its
// groups already: it is not counted out.
void RasterizerGLES2::RenderList::sort_mat_light_type_flags() {
	const int n = element_count;
	if (n < 2)
		return;
	uint32_t keys[SORT_GROUPS_MAX];
	int start[SORT_GROUPS_MAX + 1];
	int groups = 0;
	bool whole = false;
	bool revisited = false; // a group met again after another's elements
	uint32_t prev_key = 0;
	int prev_group = -1;
	for (int i = 0; i < n && !whole; i++) {
		const uint32_t key = elements[i]->sort_key();
		if (prev_group < 0 || key != prev_key) {
			int g = 0;
			while (g < groups && keys[g] != key)
				g++;
			if (g == groups) {
				if (groups == SORT_GROUPS_MAX) {
					whole = true;
					break;
				}
				// (Where each group comes in one stretch, its first
				// element.)
				start[groups] = i;
				keys[groups++] = key;
			} else {
				revisited = true;
			}
			prev_key = key;
			prev_group = g;
		}
		sort_groups[i] = (uint8_t)prev_group;
	}
	if (whole) {
		SortArray<Element *, SortMatLightTypeFlags> sorter;
		sorter.sort(elements, n);
		return;
	}
	// Each group in one stretch and the groups' keys rising: in key order.
	bool rising = !revisited;
	for (int g = 1; g < groups && rising; g++)
		rising = keys[g - 1] < keys[g];
	if (rising) {
		start[groups] = n;
	} else {
		// The groups' ranks by key (few: sorted by insertion), then where
		// each group starts in the sorted list.
		int rank_of[SORT_GROUPS_MAX], count[SORT_GROUPS_MAX];
		int by_rank[SORT_GROUPS_MAX];
		for (int g = 0; g < groups; g++) {
			int r = g;
			while (r > 0 && keys[by_rank[r - 1]] > keys[g]) {
				by_rank[r] = by_rank[r - 1];
				r--;
			}
			by_rank[r] = g;
			count[g] = 0;
		}
		for (int i = 0; i < n; i++)
			count[sort_groups[i]]++;
		int at = 0;
		for (int r = 0; r < groups; r++) {
			rank_of[by_rank[r]] = r;
			start[r] = at;
			at += count[by_rank[r]];
		}
		start[groups] = n;
		int next[SORT_GROUPS_MAX];
		for (int r = 0; r < groups; r++)
			next[r] = start[r];
		for (int i = 0; i < n; i++)
			sort_scratch[next[rank_of[sort_groups[i]]]++] = elements[i];
		memcpy(elements, sort_scratch, sizeof(Element *) * n);
	}
	// Each group (from start[r] to start[r + 1]) sorted where two
	// neighbours are out of order.
	SortArray<Element *, SortMatGeom> sorter;
	for (int r = 0; r < groups; r++) {
		for (int i = start[r] + 1; i < start[r + 1]; i++) {
			if (less_mat_geom(elements[i], elements[i - 1])) {
				sorter.sort(elements + start[r], start[r + 1] - start[r]);
				break;
			}
		}
	}
}

void RasterizerGLES2::RenderList::sort_z() {
	SortArray<Element *, SortZ> sorter;
	sorter.sort(elements, element_count);
}

void RasterizerGLES2::RenderList::sort_mat_geom() {
	SortArray<Element *, SortMatGeom> sorter;
	sorter.sort(elements, element_count);
}

void RasterizerGLES2::begin_scene(RID p_viewport_data, RID p_environment, VisualServer::ScenarioDebugMode p_debug) {
	opaque_render_list.clear();
	alpha_render_list.clear();
	light_instance_count = 0;
	directional_light_count = 0;
	current_debug = p_debug;
	element_order = 0;
	element_views_version = camera_version;

	current_env = p_environment.is_valid() ? environment_owner.get(p_environment) : nullptr;

	scene_pass++;
	texscreen_used = false;

	current_vd = viewport_data_owner.get(p_viewport_data);

	if (current_debug == VisualServer::SCENARIO_DEBUG_WIREFRAME)
		glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);

	glCullFace(GL_FRONT);
	cull_front = true;
}

void RasterizerGLES2::set_camera(const Transform &p_camera_transform, const CameraMatrix &p_projection, bool p_orthogonal) {
	camera_transform = p_camera_transform;
	if (current_rt && current_rt_vflip) {
		for (int i = 0; i < 3; i++)
			camera_transform.basis.rows[i][1] = -camera_transform.basis.rows[i][1];
	}
	camera_transform_inverse = camera_transform.inverse();
	ShaderGLES2::column_lanes(camera_transform_inverse, camera_inverse_lanes);
	camera_projection = p_projection;
	camera_version++;
	const Vector3 forward = -camera_transform.basis.get_axis(2);
	camera_plane = Plane(forward, forward.dot(camera_transform.origin));
	camera_z_far = p_projection.get_z_far();
	camera_z_near = p_projection.get_z_near();
	camera_ortho = p_orthogonal;
}

void RasterizerGLES2::_refresh_shader_cache(Material *p_material, bool p_note_texscreen) {
	if (p_material->shader_cache_frame == frame)
		return;
	if (p_material->shader.is_valid()) {
		Shader *shader = shader_owner.get(p_material->shader);
		if (!shader) {
			p_material->shader = RID();
			p_material->shader_cache = nullptr;
		} else if (!shader->valid) {
			p_material->shader_cache = nullptr;
		} else {
			p_material->shader_cache = shader;
			if (p_note_texscreen && shader->uses_texscreen)
				texscreen_used = true;
		}
	} else {
		p_material->shader_cache = nullptr;
	}
	p_material->shader_cache_frame = frame;
}

void RasterizerGLES2::_add_geometry(const Geometry *p_geometry, const InstanceData *p_instance, const Geometry *p_geometry_cmp, const GeometryOwner *p_owner) {
	Material *m = nullptr;
	RID m_src = p_instance->material_override.is_valid() ? p_instance->material_override : p_geometry->material;
	if (current_debug == VisualServer::SCENARIO_DEBUG_OVERDRAW)
		m_src = overdraw_material;
	if (m_src.is_valid())
		m = m_src == p_geometry->material ? _found(material_owner, m_src, p_geometry->found_material) : material_owner.get(m_src);
	if (!m)
		m = material_owner.get(default_material);
	CHECK_COND(!m);

	_refresh_shader_cache(m, true);

	const bool has_base_alpha = m->shader_cache && m->shader_cache->has_alpha;
	const bool has_blend_alpha = m->blend_mode != VisualServer::MATERIAL_BLEND_MODE_MIX || m->flags[VisualServer::MATERIAL_FLAG_ONTOP];
	const bool prepass_alpha = m->depth_draw_mode == VisualServer::MATERIAL_DEPTH_DRAW_OPAQUE_PRE_PASS_ALPHA;

	RenderList *render_list = nullptr;
	if (shadow) {
		if (has_blend_alpha || (has_base_alpha && !prepass_alpha))
			return;
		render_list = &opaque_render_list;
		if (m->shader_cache && !m->shader_cache->writes_vertex && !m->shader_cache->uses_discard && !prepass_alpha) {
			m = shadow_mat_ptr;
			_refresh_shader_cache(m, false);
		}
	} else {
		render_list = (has_blend_alpha || has_base_alpha) ? &alpha_render_list : &opaque_render_list;
	}

	Element *e = render_list->add_element();
	if (!e)
		return;
	e->material = m;
	e->instance = p_instance;
	e->geometry = p_geometry;
	e->geometry_key = p_geometry_cmp;
	e->owner = p_owner;
	e->order = element_order++;

	if (camera_ortho)
		e->depth = camera_plane.distance_to(p_instance->transform.origin);
	else
		e->depth = camera_transform.origin.distance_to(p_instance->transform.origin);

	e->light_type = 0;
	e->sort_flags = 0;

	RenderList::View *view = e->view;
	const Skeleton *skeleton = nullptr;
	if (p_instance->skeleton.is_valid()) {
		skeleton = skeleton_owner.get(p_instance->skeleton);
		if (skeleton) {
			e->sort_flags |= RenderList::SORT_FLAG_SKELETON;
			view->skeleton = skeleton;
		} else {
			const_cast<InstanceData *>(p_instance)->skeleton = RID(); // gone: forget it
		}
	}

	if (p_geometry->type == Geometry::GEOMETRY_MULTISURFACE)
		e->sort_flags |= RenderList::SORT_FLAG_INSTANCING;

	e->mirror = p_instance->mirror;
	if (m->flags[VisualServer::MATERIAL_FLAG_INVERT_FACES])
		e->mirror = !e->mirror;

	// What a run of draws reads of the instance, and (for the scene's
	// camera, which the forward pass views through) the element's
	// modelview, made here while the instance is at hand.
	e->run_flags = _forward_run_flags(p_instance);
	if (!shadow && (e->run_flags & RenderList::RUN_PLAIN) && camera_version == element_views_version && p_geometry->type == Geometry::GEOMETRY_SURFACE && !skeleton) {
		ShaderGLES2::product_columns(camera_inverse_lanes, p_instance->transform, view->modelview);
		e->run_flags |= RenderList::RUN_VIEW_MADE;
	}

	e->light_type = 3;
	e->light = 0xFFFF;

	if (!shadow && has_base_alpha && !has_blend_alpha && prepass_alpha) {
		// Depth pre-pass copy: drawn unlit in the opaque list.
		Element *pp = opaque_render_list.add_element();
		if (!pp)
			return;
		RenderList::View *own_view = pp->view;
		*pp = *e;
		pp->view = own_view;
		pp->order = element_order++;
		memcpy(own_view->modelview, view->modelview, sizeof(view->modelview));
		own_view->skeleton = skeleton;
	}

	if (shadow || m->flags[VisualServer::MATERIAL_FLAG_UNSHADED] || current_debug == VisualServer::SCENARIO_DEBUG_SHADELESS) {
		e->light_type = 0x7F;
		return;
	}

	// One element per light: the first light takes e, each further light a
	// copy of it sharing e's drawn-once flag.
	bool first = true;
	auto assign = [&](const LightInstance *p_light, uint8_t p_light_type) {
		Element *target = e;
		if (!first) {
			target = render_list->add_copy(e);
			if (!target)
				return;
			target->order = element_order++;
		}
		first = false;
		target->light_type = p_light_type;
		target->light = p_light->sort_key;
	};

	for (int i = 0; i < directional_light_count; i++) {
		const LightInstance *li = directional_lights[i];
		uint8_t light_type = VisualServer::LIGHT_DIRECTIONAL;
		if (li->base->shadow_enabled) {
			light_type |= 0x8;
			if (li->base->directional_shadow_mode == VisualServer::LIGHT_DIRECTIONAL_SHADOW_PARALLEL_2_SPLITS)
				light_type |= 0x10;
			else if (li->base->directional_shadow_mode == VisualServer::LIGHT_DIRECTIONAL_SHADOW_PARALLEL_4_SPLITS)
				light_type |= 0x30;
		}
		assign(li, light_type);
	}

	const int light_count = p_instance->light_instances.size();
	// The box an additive draw is cut by, before the element is copied
	// for each further light.
	if (light_count > 0) {
		view->box_generation = render_list->generation;
		view->box_camera_version = camera_version;
		view->screen_box = RenderList::SCREEN_BOX_NONE;
		if (_element_world_box(e, view->world_box))
			view->screen_box = _project_box(view->world_box, camera_transform_inverse, view->screen_lo, view->screen_hi) ? RenderList::SCREEN_BOX_ON_SCREEN : RenderList::SCREEN_BOX_OFF_SCREEN;
	}
	const AABB &box = view->world_box;
	const bool box_known = directional_light_count > 0 && light_count > 0 && view->screen_box != RenderList::SCREEN_BOX_NONE;
	for (int i = 0; i < light_count; i++) {
		const LightInstance *li = light_instance_owner.get(p_instance->light_instances[i]);
		if (!li || !li->base || li->last_pass != scene_pass)
			continue;
		// Past its radius an omni or spot light adds nothing: an element
		// wholly out of its sphere gets no pass of it, when a directional
		// light's pass (which sorts first) stays its first, lit with the
		// ambient light and fog.
		float reach;
		if (box_known && light_reach(li, reach) && box_distance_squared(box, li->transform.origin, -1) > reach * reach)
			continue;
		uint8_t light_type = (uint8_t)li->base->type;
		if (li->base->shadow_enabled)
			light_type |= 0x8;
		// An attenuation exponent of 1 fades the light linearly with the
		// distance: its programs leave out the power (LINEAR_ATTENUATION).
		if (li->base->vars[VisualServer::LIGHT_PARAM_ATTENUATION] == 1.0f)
			light_type |= 0x4;
		assign(li, light_type + 0x40);
	}
}

void RasterizerGLES2::add_light(RID p_light_instance) {
	CHECK_COND(light_instance_count >= MAX_SCENE_LIGHTS);
	LightInstance *li = light_instance_owner.get(p_light_instance);
	CHECK_COND(!li);
	// A light whose light was freed first has nothing to add.
	CHECK_COND(!li->base);

	switch (li->base->type) {
		case VisualServer::LIGHT_DIRECTIONAL: {
			CHECK_COND(directional_light_count >= RenderList::MAX_LIGHTS);
			directional_lights[directional_light_count++] = li;
			if (li->base->shadow_enabled) {
				CameraMatrix bias;
				bias.set_light_bias();
				const int passes = light_instance_get_shadow_passes(p_light_instance);
				for (int i = 0; i < passes && i < 4; i++) {
					const Transform modelview = (camera_transform_inverse * li->custom_transform[i]).inverse();
					li->shadow_projection[i] = bias * li->custom_projection[i] * CameraMatrix(modelview);
				}
			}
		} break;
		case VisualServer::LIGHT_OMNI: {
			if (li->base->shadow_enabled)
				li->shadow_projection[0] = CameraMatrix((camera_transform_inverse * li->transform).inverse());
		} break;
		case VisualServer::LIGHT_SPOT: {
			if (li->base->shadow_enabled) {
				CameraMatrix bias;
				bias.set_light_bias();
				const Transform modelview = (camera_transform_inverse * li->transform).inverse();
				li->shadow_projection[0] = bias * li->projection * CameraMatrix(modelview);
			}
		} break;
	}

	li->screen_bounds_valid = false;
	if (li->base->type != VisualServer::LIGHT_DIRECTIONAL)
		_light_screen_bounds(li);

	li->last_pass = scene_pass;
	li->sort_key = (uint16_t)light_instance_count;
	light_instances[light_instance_count++] = li;
}

// Where an omni light's sphere lands on the screen along one axis (0 x, 1
// y) of view space: the two lines from the eye that touch the sphere's
// circle in that axis's plane with -z, projected. False when the eye is in
// the circle or a touching line does not point ahead (the sphere reaches
// beside or behind the eye).
static bool sphere_screen_extent(const Vector3 &p_center, float p_radius, int p_axis, const CameraMatrix &p_projection, float &r_min, float &r_max) {
	const double u = p_center[p_axis], w = -p_center.z;
	const double dist2 = u * u + w * w;
	if (dist2 <= (double)p_radius * p_radius)
		return false;
	const double mid = std::atan2(u, w), half = std::asin(p_radius / std::sqrt(dist2));
	if (mid - half <= -Math_PI / 2 || mid + half >= Math_PI / 2)
		return false;
	for (int side = 0; side < 2; side++) {
		const double angle = side == 0 ? mid - half : mid + half;
		Vector3 dir(0, 0, -std::cos(angle));
		dir[p_axis] = std::sin(angle);
		const float ndc = p_projection.xform(dir)[p_axis];
		if (!std::isfinite(ndc))
			return false;
		(side == 0 ? r_min : r_max) = ndc;
	}
	return true;
}

// The screen box an omni or spot light reaches. An omni light (seen through
// a perspective camera from outside its reach) gets the box of its sphere,
// inside the box of its cube (much smaller when the cube is seen from a
// corner); otherwise the light's box (light_get_aabb, in the light's space)
// projected through the camera: the eight corners in view space, all in
// front of the near plane, else no bounds.
void RasterizerGLES2::_light_screen_bounds(LightInstance *p_light) {
	if (p_light->base->type == VisualServer::LIGHT_OMNI && !camera_ortho) {
		const Vector3 center = camera_transform_inverse.xform(p_light->transform.origin);
		const float radius = p_light->base->vars[VisualServer::LIGHT_PARAM_RADIUS];
		Vector2 lo, hi;
		if (radius > 0 && sphere_screen_extent(center, radius, 0, camera_projection, lo.x, hi.x) && sphere_screen_extent(center, radius, 1, camera_projection, lo.y, hi.y)) {
			p_light->screen_min = Vector2(MIN(lo.x, hi.x), MIN(lo.y, hi.y));
			p_light->screen_max = Vector2(MAX(lo.x, hi.x), MAX(lo.y, hi.y));
			p_light->screen_bounds_valid = true;
			return;
		}
	}
	const AABB box = light_get_aabb(p_light->light);
	if (box.has_no_area())
		return;
	p_light->screen_bounds_valid = _project_box(box, camera_transform_inverse * p_light->transform, p_light->screen_min, p_light->screen_max);
}

// The screen box of p_box (p_to_view takes it to view space): its eight
// corners projected, all in front of the near plane, else false. Every
// element that an omni or spot light reaches has its box projected when it
// is added, so the corners (in get_endpoint's order) are projected with
// Transform::xform's and CameraMatrix::xform's arithmetic written out, the
// eight at once a lane each (the same operations in the same order: the
// same floats), and the near distance is the one set_camera took. A corner
// behind the near plane or not finite gives false, with nothing written.
bool RasterizerGLES2::_project_box(const AABB &p_box, const Transform &p_to_view, Vector2 &r_min, Vector2 &r_max) const {
	const real_t(&m)[4][4] = camera_projection.columns;
	const Matrix3 &b = p_to_view.basis;
	const Vector3 &o = p_to_view.origin;
	const Vector3 lo = p_box.pos, hi = p_box.pos + p_box.size;
	// The corners in two rows of four: x is lo.x in the first and hi.x in
	// the second; lane k takes y from bit 1 and z from bit 0 of k. Every
	// sum is made in the order of the matrix products, so each corner is
	// the same float as a corner projected on its own.
	const __m128 y = _mm_setr_ps(lo.y, lo.y, hi.y, hi.y);
	const __m128 z = _mm_setr_ps(lo.z, hi.z, lo.z, hi.z);
	const __m128 near_z = _mm_set1_ps(-camera_z_near);
	const __m128 zero = _mm_setzero_ps();
	__m128 px[2], py[2];
	__m128 bad = zero;
	for (int h = 0; h < 2; h++) {
		const __m128 x = _mm_set1_ps(h ? hi.x : lo.x);
		__m128 vx, vy, vz;
		lanes_xform(b, o, x, y, z, vx, vy, vz);
		const __m128 w = lanes_row(m[0][3], vx, m[1][3], vy, m[2][3], vz, m[3][3]);
		px[h] = _mm_div_ps(lanes_row(m[0][0], vx, m[1][0], vy, m[2][0], vz, m[3][0]), w);
		py[h] = _mm_div_ps(lanes_row(m[0][1], vx, m[1][1], vy, m[2][1], vz, m[3][1]), w);
		// In front of the near plane (in perspective), and finite: p - p
		// is 0 for a finite p and NaN otherwise.
		if (!camera_ortho)
			bad = _mm_or_ps(bad, _mm_cmpgt_ps(vz, near_z));
		bad = _mm_or_ps(bad, _mm_cmpneq_ps(_mm_sub_ps(px[h], px[h]), zero));
		bad = _mm_or_ps(bad, _mm_cmpneq_ps(_mm_sub_ps(py[h], py[h]), zero));
	}
	if (_mm_movemask_ps(bad))
		return false;
	// The least and greatest of finite lanes; only zeros of two signs
	// could tie apart, and those land on the same place of the screen.
	__m128 mn = _mm_min_ps(_mm_unpacklo_ps(px[0], py[0]), _mm_unpackhi_ps(px[0], py[0]));
	__m128 mx = _mm_max_ps(_mm_unpacklo_ps(px[0], py[0]), _mm_unpackhi_ps(px[0], py[0]));
	mn = _mm_min_ps(mn, _mm_min_ps(_mm_unpacklo_ps(px[1], py[1]), _mm_unpackhi_ps(px[1], py[1])));
	mx = _mm_max_ps(mx, _mm_max_ps(_mm_unpacklo_ps(px[1], py[1]), _mm_unpackhi_ps(px[1], py[1])));
	// Lanes (x, y, x, y): the two pairs folded.
	mn = _mm_min_ps(mn, _mm_movehl_ps(mn, mn));
	mx = _mm_max_ps(mx, _mm_movehl_ps(mx, mx));
	alignas(16) float out[8];
	_mm_store_ps(out, mn);
	_mm_store_ps(out + 4, mx);
	r_min = Vector2(out[0], out[1]);
	r_max = Vector2(out[4], out[5]);
	return true;
}

// The world box of what an element draws where its vertices keep to their
// rest box: an unskinned, unmorphed surface or a multimesh (the box its
// owner gives, as culling takes it), under the instance's own transform and
// a program that leaves the vertices where they are.
bool RasterizerGLES2::_element_world_box(const RenderList::Element *p_element, AABB &r_box) const {
	const InstanceData *inst = p_element->instance;
	if (inst->depth_scale || inst->billboard || inst->billboard_y)
		return false;
	const Shader *shader = p_element->material->shader_cache;
	if (shader && shader->valid && shader->writes_vertex)
		return false;
	if (p_element->geometry->type == Geometry::GEOMETRY_SURFACE) {
		if (p_element->skeleton() || inst->morph_values.size())
			return false;
		r_box = inst->transform.xform(static_cast<const Surface *>(p_element->geometry)->aabb);
		return true;
	}
	if (p_element->geometry->type == Geometry::GEOMETRY_MULTISURFACE && p_element->owner) {
		r_box = inst->transform.xform(static_cast<const MultiMesh *>(p_element->owner)->aabb);
		return true;
	}
	return false;
}

// Where on the screen the part of p_box inside an omni or spot light's
// sphere lands, cut to the light's own screen box: that part's box (along
// each axis, as far as the sphere reaches over the box's nearest face)
// projected. False when it cannot be told.
bool RasterizerGLES2::_lit_screen_bounds(const LightInstance *p_light, const AABB &p_box, Vector2 &r_min, Vector2 &r_max) const {
	float reach;
	if (!light_reach(p_light, reach))
		return false;
	const Vector3 center = p_light->transform.origin;
	Vector3 lo, hi;
	for (int a = 0; a < 3; a++) {
		const float rest = reach * reach - box_distance_squared(p_box, center, a);
		if (rest < 0)
			return false;
		const float half = std::sqrt(rest);
		lo[a] = MAX(p_box.pos[a], center[a] - half);
		hi[a] = MIN(p_box.pos[a] + p_box.size[a], center[a] + half);
		if (lo[a] > hi[a])
			return false;
	}
	if (!_project_box(AABB(lo, hi - lo), camera_transform_inverse, r_min, r_max))
		return false;
	if (p_light->screen_bounds_valid) {
		r_min = Vector2(MAX(r_min.x, p_light->screen_min.x), MAX(r_min.y, p_light->screen_min.y));
		r_max = Vector2(MIN(r_max.x, p_light->screen_max.x), MIN(r_max.y, p_light->screen_max.y));
	}
	return true;
}

void RasterizerGLES2::add_mesh(RID p_mesh, const InstanceData *p_instance_data) {
	Mesh *mesh = _found(mesh_owner, p_mesh, p_instance_data->found_base);
	CHECK_COND(!mesh);
	// Read through a const view: the mutable index asks for a private copy.
	const Vector<Surface *> &surfaces = mesh->surfaces;
	const int count = surfaces.size();
	for (int i = 0; i < count; i++)
		_add_geometry(surfaces[i], p_instance_data, surfaces[i], nullptr);
	mesh->last_pass = frame;
}

void RasterizerGLES2::add_multimesh(RID p_multimesh, const InstanceData *p_instance_data) {
	MultiMesh *multimesh = multimesh_owner.get(p_multimesh);
	CHECK_COND(!multimesh);
	if (!multimesh->mesh.is_valid() || multimesh->elements.size() == 0)
		return;
	Mesh *mesh = mesh_owner.get(multimesh->mesh);
	CHECK_COND(!mesh);

	const int count = mesh->surfaces.size();
	if (multimesh->last_pass != scene_pass) {
		multimesh->cache_surfaces.resize(count);
		for (int i = 0; i < count; i++) {
			MultiMeshSurface &cache = multimesh->cache_surfaces[i];
			cache.material = mesh->surfaces[i]->material;
			cache.has_alpha = mesh->surfaces[i]->has_alpha;
			cache.surface = mesh->surfaces[i];
		}
		multimesh->last_pass = scene_pass;
	}
	for (int i = 0; i < multimesh->cache_surfaces.size() && i < count; i++)
		_add_geometry(&multimesh->cache_surfaces[i], p_instance_data, multimesh->cache_surfaces[i].surface, multimesh);
}

void RasterizerGLES2::add_immediate(RID p_immediate, const InstanceData *p_instance_data) {
	Immediate *immediate = immediate_owner.get(p_immediate);
	CHECK_COND(!immediate);
	_add_geometry(immediate, p_instance_data, immediate, nullptr);
}

void RasterizerGLES2::add_particles(RID p_particles_instance, const InstanceData *p_instance_data) {
	ParticlesInstance *particles_instance = particles_instance_owner.get(p_particles_instance);
	CHECK_COND(!particles_instance);
	Particles *p = particles_owner.get(particles_instance->particles);
	CHECK_COND(!p);
	_add_geometry(p, p_instance_data, p, particles_instance);
	draw_next_frame = true;
}
