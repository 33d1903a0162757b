#pragma once

// The visual server that the engine runs: it keeps scenarios, instances,
// cameras, rooms and portals, baked lights, viewports, canvases and canvas
// items itself, forwards every GPU-side resource to one `Rasterizer`, and
// once per frame culls and hands what is visible to that rasterizer.
//
// Ownership: every record lives behind an RID in the owner of its kind and
// dies only through `free`, which first detaches it from everything that
// names it. Records refer to each other by RID where the other side may die
// first (viewport -> camera, scenario), and by pointer only where the
// detaching is two-sided (instance <-> room, light <-> geometry, canvas
// item <-> parent).
//
// Deferred work: instance setters only mark the instance on
// `instance_update_list`; boxes and octree placements are brought up to date
// by `_update_instances` before each camera render, each scenario query and
// each `free` of an instance or scenario.
//
// Determinism: wherever a set of records decides an order (lights handed to
// the renderer, rooms walked, canvases drawn), the order is by RID id, so
// two runs over the same calls produce the same frames.
//
// Sections of the implementation:
//   visual_server_raster.cpp         core, free, resource forwarding, frame,
//                                    viewports, cameras
//   visual_server_raster_scene.cpp   scenarios, instances, pairing, queries,
//                                    camera rendering, shadows, rooms and
//                                    portals, baked light
//   visual_server_raster_canvas.cpp  canvases, canvas items, canvas lights and
//                                    occluders, canvas rendering

#include "core/list.h"
#include "core/map.h"
#include "core/math/bsp_tree.h"
#include "core/math/octree.h"
#include "core/self_list.h"
#include "core/set.h"
#include "servers/visual/rasterizer.h"
#include "servers/visual_server.h"

class VisualServerRaster : public VisualServer {
	OV_CLASS(VisualServerRaster, VisualServer);

public:
	enum {
		MAX_INSTANCE_CULL = 8192,
		MAX_LIGHTS_CULLED = 256,
		MAX_LIGHT_SAMPLERS = 256,
		MAX_EXTERIOR_PORTALS = 128,
		MAX_ROOM_CULL = 32,
		MAX_INSTANCE_QUERY = 1024,
		// Octree type bit of geometry that is in no room; rooms pair with it.
		INSTANCE_ROOMLESS_MASK = 1 << 20,
		// Deepest canvas item tree walked; deeper subtrees are not drawn.
		MAX_CANVAS_DEPTH = 512,
		// Deepest canvas item chain a parent may sit in: the cycle check walks
		// up at most this far.
		MAX_CANVAS_PARENT_DEPTH = MAX_CANVAS_DEPTH * 4,
		// Deepest nesting of viewports shown inside canvas items.
		MAX_VIEWPORT_NESTING = 8,
	};

	// Largest coordinate, size or transform component accepted for the 3D
	// scene; beyond it (or not finite) a transform or box is refused, since
	// the scenario octree could not place it.
	static constexpr double MAX_COORD = 1e15;

	struct Instance;

	// Orders instance pointers by their RID id, for sets whose order reaches
	// the renderer or the walks.
	struct InstanceByID {
		bool operator()(const Instance *a, const Instance *b) const;
	};
	typedef Set<Instance *, InstanceByID> InstanceSet;

	// The instances that use one base or scenario, walked in ascending RID
	// order. Most bases have one instance (a mesh drawn once, a grid map's
	// multimesh): that one is held in place, and a set is made only for a
	// second.
	class DependentSet {
		RID single; // the only one, while more is empty
		Set<RID> more;

	public:
		void insert(const RID &p_rid);
		void erase(const RID &p_rid);
		bool empty() const { return more.empty() && !single.is_valid(); }
		int size() const { return more.empty() ? int(single.is_valid()) : more.size(); }
		// The least; empty when there is none.
		RID front() const { return more.empty() ? single : more.front()->get(); }
		template <class F>
		void for_each(const F &p_f) const {
			if (more.empty()) {
				if (single.is_valid()) {
					p_f(single);
				}
				return;
			}
			for (const Set<RID>::Element *E = more.front(); E; E = E->next()) {
				p_f(E->get());
			}
		}
	};

	struct Room {
		bool blocks_exterior = true;
		BSP_Tree bounds;
	};

	struct Portal {
		bool enabled = true;
		float disable_distance = 50;
		Color disabled_color = Color(0, 0, 0, 1);
		float connect_range = 0.8;
		Vector<Point2> shape;
		Rect2 shape_rect;
	};

	struct BakedLight {
		Rasterizer::BakedLightData data;
		DVector<int> sampler_octree;
		AABB octree_aabb;
		int octree_tex_size[2] = { 0, 0 };
		int light_tex_size[2] = { 0, 0 };
	};

	struct BakedLightSampler {
		float params[BAKED_LIGHT_SAMPLER_MAX] = { 1.0, 1.0, 1.0, 0.1 };
		int resolution = 16;
		Vector<Vector3> dp_cache;
	};

	struct Camera {
		enum Type {
			PERSPECTIVE,
			ORTHOGONAL,
		};
		Type type = PERSPECTIVE;
		float fov = 60;
		float z_near = 0.1;
		float z_far = 100;
		float size = 1.0;
		uint32_t visible_layers = 0xFFFFFFFF;
		bool vertical_aspect = false;
		RID environment;
		Transform transform;
	};

	struct CullRange {
		Plane near_plane;
		float min = 0;
		float max = 0;
		float z_near = 0;
		float z_far = 0;
		// The instances drawn, instance_cull_result's first visible_count.
		int visible_count = 0;
	};

	struct Scenario;

	struct Instance {
		struct RoomInfo {
			Transform affine_inverse;
			Room *room = nullptr;
			List<Instance *> owned_geometry;
			List<Instance *> owned_portals;
			List<Instance *> owned_rooms;
			List<Instance *> owned_lights;
			InstanceSet disconnected_portals;
			InstanceSet autoroom_geometry;
			uint64_t last_visited_pass = 0;
		};

		struct PortalInfo {
			Portal *portal = nullptr;
			InstanceSet candidate_portals;
			Instance *connected = nullptr;
			uint64_t last_visited_pass = 0;
			Plane plane;
			Vector<Vector3> transformed_point_cache;
		};

		struct LightInfo {
			RID instance;
			List<RID>::Element *directional_element = nullptr;
			InstanceSet affected;
			bool enabled = true;
			float distance_to_camera = 0;
		};

		struct ParticlesInfo {
			RID instance;
		};

		struct BakedLightInfo {
			BakedLight *baked_light = nullptr;
			Transform affine_inverse;
			List<Instance *> owned_instances;
		};

		struct BakedLightSamplerInfo {
			InstanceSet baked_lights;
			InstanceSet owned_instances;
			BakedLightSampler *sampler = nullptr;
			int resolution = 0;
			Vector<Color> light_values;
			RID sampled_light;
			uint64_t last_pass = 0;
			Transform xform;
		};

		// What a frame's cull and draw read of every instance it keeps
		// comes first, then the data handed to the rasterizer: a frame of
		// many instances touches four or five lines of each, not eight.
		InstanceType base_type = INSTANCE_NONE;
		uint32_t layer_mask = 1;
		float draw_range_begin = 0;
		float draw_range_end = 0;
		AABB transformed_aabb;
		bool visible = true;
		bool cast_shadows = true;
		bool receive_shadows = true;
		bool visible_in_all_rooms = false;
		bool light_cache_dirty = true;
		bool exterior = false;
		bool update_queued = false;
		bool update_aabb = false;
		uint64_t last_render_pass = 0;
		Instance *sampler_instance = nullptr;
		Instance *room = nullptr;
		InstanceSet auto_rooms;
		RID base_rid;
		Rasterizer::InstanceData data;

		RID self;
		OctreeElementID octree_id = 0;
		Scenario *scenario = nullptr;
		Instance *update_next = nullptr;
		AABB aabb;
		uint32_t object_id = 0;
		float extra_margin = 0;
		InstanceSet valid_auto_rooms;
		List<Instance *>::Element *room_element = nullptr;
		Instance *baked_light_instance = nullptr;
		List<Instance *>::Element *baked_light_element = nullptr;
		InstanceSet lights;
		RoomInfo *room_info = nullptr;
		LightInfo *light_info = nullptr;
		ParticlesInfo *particles_info = nullptr;
		PortalInfo *portal_info = nullptr;
		BakedLightInfo *baked_light_info = nullptr;
		BakedLightSamplerInfo *sampler_info = nullptr;
	};

	struct Scenario {
		ScenarioDebugMode debug = SCENARIO_DEBUG_DISABLED;
		RID self;
		Octree<Instance, true> octree;
		List<RID> directional_lights;
		RID environment;
		RID fallback_environment;
	};

	struct Canvas;

	struct Viewport {
		struct CanvasData {
			Canvas *canvas = nullptr;
			Matrix32 transform;
			int layer = 0;
		};

		RID self;
		ViewportRect rect;
		RID camera;
		RID scenario;
		RID viewport_data;
		RenderTargetUpdateMode render_target_update_mode = RENDER_TARGET_UPDATE_WHEN_VISIBLE;
		RID render_target;
		RID render_target_texture;
		Rect2 rt_to_screen_rect;
		bool hide_scenario = false;
		bool hide_canvas = false;
		bool transparent_bg = false;
		bool queue_capture = false;
		bool render_target_vflip = false;
		bool render_target_clear_on_new_frame = true;
		bool render_target_clear = true;
		bool disable_environment = false;
		Image capture;
		bool texture_used_last_frame = false;
		Matrix32 global_transform;
		Map<RID, CanvasData> canvas_map;
		SelfList<Viewport> update_list;

		Viewport()
		    : update_list(this) {}
	};

	struct CanvasItem;

	// A child of a canvas: the item and its mirroring.
	struct CanvasChild {
		Point2 mirror;
		CanvasItem *item = nullptr;
	};

	// The children of a canvas (T = CanvasChild) or of a canvas item
	// (T = CanvasItem *), in draw order: the first is drawn first.
	//
	// Each child records its slot (CanvasItem::parent_slot), so a child is
	// found without a search. Taking a child out, by leaving or by a raise
	// that moves it to the end, empties its slot instead of moving every
	// later child down; `ordered` closes the holes up in one pass, keeping
	// the order, and so does any change once the holes outnumber the
	// children. A raise of the last child changes nothing. So a parent
	// raising each of its N children in turn costs O(N), where removing and
	// appending costs O(N^2). Empty slots are never at the end.
	template <class T>
	class ChildList {
		Vector<T> slots;
		int holes = 0;

		void _close_up();
		void _empty_slot(int p_slot);

	public:
		// The slot of p_item, -1 when it is not a child here.
		int slot_of(const CanvasItem *p_item) const;
		// false (and p_entry's item gets no slot) when out of memory.
		bool append(const T &p_entry);
		// false, changing nothing, when p_item is not a child.
		bool remove(CanvasItem *p_item);
		// Moves p_item to the end; answers its slot, -1 when it is not a
		// child.
		int raise(CanvasItem *p_item);
		T &entry(int p_slot) { return slots[p_slot]; }
		// The children without holes. A Vector copy of it shares the array,
		// so a frame walk can hold a snapshot while the list changes.
		const Vector<T> &ordered();
		int count() const { return slots.size() - holes; }
	};

	struct CanvasItem : public Rasterizer::CanvasItem {
		RID self;
		RID parent;
		RID viewport;
		int z = 0;
		int parent_slot = -1; // in the parent's ChildList; -1 with no parent
		bool z_as_relative = true;
		bool sort_children_by_y = false;
		float opacity = 1.0;
		float self_opacity = 1.0;
		bool use_parent_material = false;
		ChildList<CanvasItem *> child_items;
		// The items from this one up to its root, itself included, at most
		// MAX_CANVAS_PARENT_DEPTH: known while depth_epoch equals the
		// server's canvas_depth_epoch.
		int depth = 1;
		uint64_t depth_epoch = 0;
	};

	struct Canvas {
		using ChildItem = CanvasChild;

		Set<RID> viewports;
		// Keyed by the light's and the occluder's RID, so the frame walks
		// them in creation order.
		Map<RID, Rasterizer::CanvasLight *> lights;
		Map<RID, Rasterizer::CanvasLightOccluderInstance *> occluders;
		ChildList<ChildItem> child_items;
		Color modulate = Color(1, 1, 1, 1);
	};

	struct CanvasLightOccluderPolygon {
		Rect2 bounds;
		CanvasOccluderPolygonCullMode cull_mode = CANVAS_OCCLUDER_POLYGON_CULL_DISABLED;
		RID rasterizer_occluder;
		Set<Rasterizer::CanvasLightOccluderInstance *> owners;
	};

	struct Cursor {
		Point2 pos;
		float rotation = 0;
		RID texture;
		Point2 hotspot;
		bool visible = false;
	};

private:
	RID_Owner<Rasterizer::CanvasItemMaterial> canvas_item_material_owner;
	RID_Owner<CanvasLightOccluderPolygon> canvas_light_occluder_polygon_owner;
	RID_Owner<Rasterizer::CanvasLightOccluderInstance> canvas_light_occluder_owner;
	RID_Owner<Rasterizer::CanvasLight> canvas_light_owner;

	SelfList<Viewport>::List viewport_update_list;
	Map<RID, int> screen_viewports;

	Color clear_color = Color(0.3, 0.3, 0.3, 1.0);
	Cursor cursors[MAX_CURSORS];
	RID default_cursor_texture;

	Instance *instance_cull_result[MAX_INSTANCE_CULL];
	Instance *instance_shadow_cull_result[MAX_INSTANCE_CULL];
	Instance *light_cull_result[MAX_LIGHTS_CULLED];
	int light_cull_count = 0;
	Instance *exterior_portal_cull_result[MAX_EXTERIOR_PORTALS];
	int exterior_portal_cull_count = 0;
	bool exterior_visited = false;
	Instance *light_sampler_cull_result[MAX_LIGHT_SAMPLERS];
	int light_sampler_cull_count = 0;
	Instance *room_cull_result[MAX_ROOM_CULL];
	int room_cull_count = 0;

	bool room_cull_enabled = true;
	bool light_discard_enabled = true;
	bool shadows_enabled = true;
	// The three settings above are read once in a frame that draws a 3D
	// scene; a frame of canvases alone does not look them up.
	bool scene_settings_read = false;
	int black_margin[4] = { 0, 0, 0, 0 };
	RID black_image[4];

	Vector<Vector3> aabb_random_points;
	Vector<Vector3> transformed_aabb_random_points;

	Instance *instance_update_list = nullptr;
	RID test_cube;

	RID_Owner<Room> room_owner;
	RID_Owner<Portal> portal_owner;
	RID_Owner<BakedLight> baked_light_owner;
	RID_Owner<BakedLightSampler> baked_light_sampler_owner;
	RID_Owner<Camera> camera_owner;
	RID_Owner<Viewport> viewport_owner;
	RID_Owner<Scenario> scenario_owner;
	RID_Owner<Instance> instance_owner;
	RID_Owner<Canvas> canvas_owner;
	RID_Owner<CanvasItem> canvas_item_owner;
	// The canvas item the last drawing call found: a control records its
	// commands one call after another into the same item. Handle numbers are
	// never reused, and free() forgets the entry of the item it deletes.
	uint32_t canvas_item_cache_id = 0;
	CanvasItem *canvas_item_cache = nullptr;

	// Every canvas item by handle ID, beside the owner: a game moves each of
	// thousands of items every frame, and the owner's chained map walks
	// several entries per lookup (a cache miss each), where this reads one
	// or two slots. Open addressing with linear probing from the ID's home
	// slot, at most half full; an erase shifts the rest of its run back, so
	// a probe ends at the first empty slot (ID 0 is never a handle). An item
	// it failed to hold (out of memory) is still found through the owner.
	class CanvasItemIndex {
		struct Slot {
			uint32_t id;
			CanvasItem *item;
		};
		Slot *slots = nullptr;
		uint32_t mask = 0; // slot count - 1 once slots is allocated
		uint32_t count = 0;

		// Items made one after another have neighbouring IDs: four IDs in a
		// row share a home line of four slots (64 bytes), so moving a crowd
		// of items made in a row reads one table line per four items. The
		// line is hashed from the ID's upper bits.
		static uint32_t _home(uint32_t p_id, uint32_t p_mask) {
			uint32_t line = p_id >> 2;
			line ^= line >> 16;
			line *= 0x85ebca6bu;
			line ^= line >> 13;
			return ((line << 2) | (p_id & 3)) & p_mask;
		}

	public:
		_FORCE_INLINE_ CanvasItem *find(uint32_t p_id) const {
			if (!slots)
				return nullptr;
			for (uint32_t i = _home(p_id, mask);; i = (i + 1) & mask) {
				if (slots[i].id == p_id)
					return slots[i].item;
				if (slots[i].id == 0)
					return nullptr;
			}
		}
		bool insert(uint32_t p_id, CanvasItem *p_item); // false when out of memory
		void erase(uint32_t p_id);
		~CanvasItemIndex();
	};
	CanvasItemIndex canvas_item_index;

	// canvas_item_owner.get(p_item), through the cache and the index above;
	// a handle neither holds is reported by the owner.
	_FORCE_INLINE_ CanvasItem *_canvas_item_get(RID p_item) {
		if (p_item.get_id() == canvas_item_cache_id && p_item.get_owner() == &canvas_item_owner && canvas_item_cache_id != 0)
			return canvas_item_cache;
		CanvasItem *item = p_item.get_owner() == &canvas_item_owner ? canvas_item_index.find(p_item.get_id()) : nullptr;
		if (!item)
			item = canvas_item_owner.get(p_item);
		if (item) {
			canvas_item_cache_id = p_item.get_id();
			canvas_item_cache = item;
		}
		return item;
	}

	Map<RID, DependentSet> instance_dependency_map;
	Map<RID, InstanceSet> skeleton_dependency_map;

	ViewportRect viewport_rect;
	uint64_t render_pass = 0;
	int changes = 0;
	bool draw_extra_frame = false;
	int viewport_nesting = 0; // embedded viewports being drawn right now

	// Z buckets of the canvas walk (heads, then tails, 2 x 8193 pointers),
	// one pair per embedded-viewport level, since a viewport drawn inside a
	// canvas walks its own canvases meanwhile. Made at first use and all null
	// between walks (drawing a bucket empties it), so a frame in steady state
	// neither allocates nor clears them. A walk records the span of indices
	// it filled, and drawing visits only that span: most canvases use one z,
	// and scanning all 8,193 heads cost more than an empty canvas's walk.
	struct CanvasZBuckets {
		Rasterizer::CanvasItem **items = nullptr;
		int lowest = 0x7fffffff; // lowest > highest: nothing filled
		int highest = -1;
	};
	CanvasZBuckets canvas_z_buckets[MAX_VIEWPORT_NESTING + 1];
	// Canvases of the viewports being drawn, each viewport's in drawing order
	// (by layer, then by canvas RID): a stack, since a viewport drawn inside
	// a canvas orders its own canvases meanwhile, kept between frames.
	struct CanvasOrder {
		int layer;
		uint32_t canvas_id;
		Viewport::CanvasData *data;
		bool operator<(const CanvasOrder &p_other) const {
			return layer != p_other.layer ? layer < p_other.layer : canvas_id < p_other.canvas_id;
		}
	};
	CanvasOrder *canvas_order = nullptr;
	int canvas_order_size = 0;
	int canvas_order_capacity = 0;
	// Children of y-sorted items being visited: a stack of sorted copies,
	// indexed (the walk below may grow it), kept between frames.
	CanvasItem **canvas_sorted_children = nullptr;
	int canvas_sorted_children_size = 0;
	int canvas_sorted_children_capacity = 0;

	// Makes room for p_needed entries in one of the scratch stacks above,
	// at least doubling it. False when memory runs out; the stack is then
	// left as it was.
	template <class T>
	static bool _scratch_reserve(T *&r_array, int &r_capacity, int p_needed, int p_minimum) {
		if (p_needed <= r_capacity)
			return true;
		const int capacity = MAX(p_needed, MAX(p_minimum, r_capacity * 2));
		T *grown = (T *)memrealloc(r_array, sizeof(T) * capacity);
		if (!grown)
			return false;
		r_array = grown;
		r_capacity = capacity;
		return true;
	}

	Rasterizer *rasterizer;

	template <class T>
	void _clean_up_owner(RID_Owner<T> *p_owner, const String &p_type);

	// Frame (visual_server_raster.cpp).
	void _draw_viewports();
	void _draw_viewport(Viewport *p_viewport, int p_ofs_x, int p_ofs_y, int p_width, int p_height);
	void _draw_viewport_camera(Viewport *p_viewport, bool p_ignore_camera);
	void _draw_cursors_and_margins();
	Size2 _window_size(int p_screen) const;

	// Instances (visual_server_raster_scene.cpp).
	void _instance_queue_update(Instance *p_instance, bool p_update_aabb);
	void _update_instance_aabb(Instance *p_instance);
	void _update_instance(Instance *p_instance);
	void _update_instances();
	void _dependency_queue_update(RID p_rid, bool p_update_aabb);
	void _free_attached_instances(RID p_rid, bool p_free_scenario);
	void _instance_draw(Instance *p_instance);
	bool _is_light_directional(Instance *p_instance);

	static void *instance_pair(void *p_self, OctreeElementID, Instance *p_A, int, OctreeElementID, Instance *p_B, int);
	static void instance_unpair(void *p_self, OctreeElementID, Instance *p_A, int, OctreeElementID, Instance *p_B, int, void *);

	// Rooms and portals.
	void _portal_disconnect(Instance *p_portal, bool p_cleanup);
	void _portal_attempt_connect(Instance *p_portal);
	void _instance_validate_autorooms(Instance *p_geometry);
	void _cull_room(Camera *p_camera, Instance *p_room, Instance *p_from_portal);
	void _cull_portal(Camera *p_camera, Instance *p_portal, Instance *p_from_portal);
	bool _test_portal_cull(Camera *p_camera, Instance *p_from_portal, Instance *p_to_portal);

	// Camera rendering and shadows.
	void _render_camera(Viewport *p_viewport, Camera *p_camera, Scenario *p_scenario);
	void _render_no_camera(Viewport *p_viewport, Camera *p_camera, Scenario *p_scenario);
	CameraMatrix _camera_projection(Camera *p_camera, float p_near, float p_far) const;
	void _light_instance_update_shadow(Instance *p_light, Scenario *p_scenario, Camera *p_camera, const CullRange &p_cull_range);
	void _light_instance_update_pssm_shadow(Instance *p_light, Scenario *p_scenario, Camera *p_camera, const CullRange &p_cull_range);
	void _light_instance_update_lispsm_shadow(Instance *p_light, Scenario *p_scenario, Camera *p_camera, const CullRange &p_cull_range);
	Vector<Vector3> _camera_generate_endpoints(Instance *p_light, Camera *p_camera, float p_range_min, float p_range_max);
	Vector<Plane> _camera_generate_orthogonal_planes(Instance *p_light, Camera *p_camera, float p_range_min, float p_range_max);
	// Where, seen from a directional light, a shadow can be seen (see
	// _light_instance_update_pssm_shadow): inside every plane, and over
	// the box of a visible instance.
	struct ShadowReceivers {
		enum {
			MAX_PLANES = 8,
			MAX_BOXES = 64,
		};
		Plane planes[MAX_PLANES];
		int plane_count = 0;
		Vector3 x_vec, y_vec; // the map's plane
		// In the map's plane, each widened by the margin: a visible
		// instance's box, or the union of a run of them.
		Vector<Rect2> boxes;
		// The planes and the boxes in lanes, four a step (made by
		// _shadow_receivers_lanes): each plane's normal, the normal's
		// absolute values and d; each box's least and greatest x and y.
		// The lanes of a last step past the planes hold a plane nothing
		// lies outside of, past the boxes a box of NaN that meets nothing.
		alignas(16) float plane_nx[MAX_PLANES], plane_ny[MAX_PLANES], plane_nz[MAX_PLANES], plane_d[MAX_PLANES];
		alignas(16) float plane_ax[MAX_PLANES], plane_ay[MAX_PLANES], plane_az[MAX_PLANES];
		alignas(16) float box_x0[MAX_BOXES], box_x1[MAX_BOXES], box_y0[MAX_BOXES], box_y1[MAX_BOXES];
		int plane_steps = 0, box_steps = 0;
	};
	static void _shadow_receivers_lanes(ShadowReceivers &r_receivers);
	ShadowReceivers shadow_receivers;
	static Rect2 _light_plane_rect(const AABB &p_box, const Vector3 &p_x_vec, const Vector3 &p_y_vec);
	bool _shadow_reaches_receivers(const Instance *p_caster, const ShadowReceivers &p_receivers) const;
	// Without receivers, every caster visible and casting is drawn.
	void _draw_shadow_casters(int p_count, const ShadowReceivers *p_receivers = nullptr);

	// Baked light.
	void _update_baked_light_sampler_dp_cache(BakedLightSampler *p_sampler);
	void _process_sampled_light(const Transform &p_camera, Instance *p_sampler, bool p_linear);

	// Canvas (visual_server_raster_canvas.cpp).
	// p_begin_when_empty: set the canvas state even when the layer draws
	// nothing (a layer before the 3D view drawn over the canvas leaves its
	// state to that view).
	void _render_canvas(Canvas *p_canvas, const Matrix32 &p_transform, Rasterizer::CanvasLight *p_lights, bool p_begin_when_empty);
	void _render_canvas_item_tree(CanvasItem *p_item, const Matrix32 &p_transform, const Rect2 &p_clip_rect, const Color &p_modulate, Rasterizer::CanvasLight *p_lights);
	CanvasZBuckets *_canvas_z_buckets();
	void _draw_canvas_z_buckets(CanvasZBuckets *p_buckets, const Color &p_modulate, Rasterizer::CanvasLight *p_lights);
	void _render_canvas_item(CanvasItem *p_item, const Matrix32 &p_transform, const Rect2 &p_clip_rect, float p_opacity, int p_z, CanvasZBuckets *r_buckets, CanvasItem *p_canvas_clip, CanvasItem *p_material_owner, int p_depth);
	static void _render_canvas_item_viewport(VisualServer *p_self, void *p_viewport, const Rect2 &p_rect);
	enum ParentCheck {
		PARENT_OK,
		PARENT_IS_DESCENDANT,
		PARENT_TOO_DEEP,
	};
	ParentCheck _canvas_item_check_parent(CanvasItem *p_item, CanvasItem *p_parent);
	// The item a canvas item hangs under, or null under a canvas or nothing.
	CanvasItem *_canvas_item_parent_item(const CanvasItem *p_item) const;
	// The depth of an item (see CanvasItem::depth), from the nearest item
	// above it whose depth is known. A change of parent forgets the depth of
	// the item moved, and of every item when the one moved has children.
	int _canvas_item_depth(CanvasItem *p_item);
	uint64_t canvas_depth_epoch = 1;

public:
	void init() override;
	void finish() override;

	void set_default_clear_color(const Color &p_color) override;
	void set_boot_image(const Image &p_image, const Color &p_color, bool p_scale) override;

	void sync() override {}
	void draw() override;
	bool has_changed() const override { return changes > 0 || draw_extra_frame; }
	int get_render_info(RenderInfo p_info) override;

	void cursor_set_texture(RID p_texture, const Point2 &p_hotspot, int p_cursor = 0) override;
	void cursor_set_visible(bool p_visible, int p_cursor = 0) override;
	void cursor_set_pos(const Point2 &p_pos, int p_cursor = 0) override;

	// Mipmap policy

	// Textures
	RID texture_create() override;
	void texture_allocate(RID p_texture, int p_width, int p_height, Image::Format p_format, uint32_t p_flags) override;
	void texture_set_data(RID p_texture, const Image &p_image, CubeMapSide p_side) override;
	Image texture_get_data(RID p_texture, CubeMapSide p_side) override;
	void texture_set_flags(RID p_texture, uint32_t p_flags) override;
	uint32_t texture_get_flags(RID p_texture) override;
	Image::Format texture_get_format(RID p_texture) override;
	uint32_t texture_get_width(RID p_texture) override;
	uint32_t texture_get_height(RID p_texture) override;
	void texture_set_size_override(RID p_texture, int p_width, int p_height) override;
	bool texture_can_stream(RID p_texture) override;
	void texture_set_reload_hook(RID p_texture, uint32_t p_owner_id, const StringName &p_method) override;

	// Shaders
	RID shader_create(ShaderMode p_mode) override;
	void shader_set_mode(RID p_shader, ShaderMode p_mode) override;
	ShaderMode shader_get_mode(RID p_shader) override;
	void shader_set_code(RID p_shader, const String &p_vertex, const String &p_fragment, const String &p_light, int p_vertex_ofs, int p_fragment_ofs, int p_light_ofs) override;
	String shader_get_fragment_code(RID p_shader) override;
	String shader_get_vertex_code(RID p_shader) override;
	String shader_get_light_code(RID p_shader) override;
	void shader_get_param_list(RID p_shader, List<PropertyInfo> *p_out_list) override;
	void shader_set_default_texture_param(RID p_shader, const StringName &p_name, RID p_texture) override;
	RID shader_get_default_texture_param(RID p_shader, const StringName &p_name) override;

	// Materials
	RID material_create() override;
	void material_set_shader(RID p_material, RID p_shader) override;
	RID material_get_shader(RID p_material) override;
	void material_set_param(RID p_material, const StringName &p_name, const Variant &p_value) override;
	Variant material_get_param(RID p_material, const StringName &p_name) override;
	void material_set_flag(RID p_material, MaterialFlag p_flag, bool p_enabled) override;
	bool material_get_flag(RID p_material, MaterialFlag p_flag) override;
	void material_set_depth_draw_mode(RID p_material, MaterialDepthDrawMode p_mode) override;
	MaterialDepthDrawMode material_get_depth_draw_mode(RID p_material) override;
	void material_set_blend_mode(RID p_material, MaterialBlendMode p_mode) override;
	MaterialBlendMode material_get_blend_mode(RID p_material) override;
	void material_set_line_width(RID p_material, float p_width) override;
	float material_get_line_width(RID p_material) override;

	// Fixed materials
	RID fixed_material_create() override;
	void fixed_material_set_flag(RID p_material, FixedMaterialFlags p_flag, bool p_enabled) override;
	bool fixed_material_get_flag(RID p_material, FixedMaterialFlags p_flag) override;
	void fixed_material_set_param(RID p_material, FixedMaterialParam p_param, const Variant &p_value) override;
	Variant fixed_material_get_param(RID p_material, FixedMaterialParam p_param) override;
	void fixed_material_set_texture(RID p_material, FixedMaterialParam p_param, RID p_texture) override;
	RID fixed_material_get_texture(RID p_material, FixedMaterialParam p_param) override;
	void fixed_material_set_light_shader(RID p_material, FixedMaterialLightShader p_shader) override;
	FixedMaterialLightShader fixed_material_get_light_shader(RID p_material) override;
	void fixed_material_set_texcoord_mode(RID p_material, FixedMaterialParam p_param, FixedMaterialTexCoordMode p_mode) override;
	FixedMaterialTexCoordMode fixed_material_get_texcoord_mode(RID p_material, FixedMaterialParam p_param) override;
	void fixed_material_set_uv_transform(RID p_material, const Transform &p_transform) override;
	Transform fixed_material_get_uv_transform(RID p_material) override;
	void fixed_material_set_point_size(RID p_material, float p_size) override;
	float fixed_material_get_point_size(RID p_material) override;

	// Meshes
	RID mesh_create() override;
	void mesh_add_surface(RID p_mesh, PrimitiveType p_primitive, const Array &p_arrays, const Array &p_morph_arrays, bool p_alpha_sort) override;
	Array mesh_get_surface_arrays(RID p_mesh, int p_surface) override;
	Array mesh_get_surface_morph_arrays(RID p_mesh, int p_surface) override;
	void mesh_add_custom_surface(RID p_mesh, const Variant &p_data) override;
	void mesh_set_morph_target_count(RID p_mesh, int p_count) override;
	int mesh_get_morph_target_count(RID p_mesh) override;
	void mesh_set_morph_target_mode(RID p_mesh, MorphTargetMode p_mode) override;
	MorphTargetMode mesh_get_morph_target_mode(RID p_mesh) override;
	void mesh_surface_set_material(RID p_mesh, int p_surface, RID p_material, bool p_owned) override;
	RID mesh_surface_get_material(RID p_mesh, int p_surface) override;
	int mesh_surface_get_array_len(RID p_mesh, int p_surface) override;
	int mesh_surface_get_array_index_len(RID p_mesh, int p_surface) override;
	uint32_t mesh_surface_get_format(RID p_mesh, int p_surface) override;
	PrimitiveType mesh_surface_get_primitive_type(RID p_mesh, int p_surface) override;
	void mesh_remove_surface(RID p_mesh, int p_surface) override;
	int mesh_get_surface_count(RID p_mesh) override;
	void mesh_set_custom_aabb(RID p_mesh, const AABB &p_aabb) override;
	AABB mesh_get_custom_aabb(RID p_mesh) override;
	void mesh_clear(RID p_mesh) override;

	// Multimeshes
	RID multimesh_create() override;
	void multimesh_set_instance_count(RID p_multimesh, int p_count) override;
	int multimesh_get_instance_count(RID p_multimesh) override;
	void multimesh_set_mesh(RID p_multimesh, RID p_mesh) override;
	void multimesh_set_aabb(RID p_multimesh, const AABB &p_aabb) override;
	void multimesh_instance_set_transform(RID p_multimesh, int p_index, const Transform &p_transform) override;
	void multimesh_instance_set_color(RID p_multimesh, int p_index, const Color &p_color) override;
	// The engine's own fill of many instances, for callers that hold this
	// server itself (not a thread wrapper in front of it): the same as a
	// multimesh_instance_set_transform and a multimesh_instance_set_color
	// call of this class for each of instances p_first .. p_first + p_count
	// - 1 in index order, the colour the same for all; the renderer finds
	// the multimesh once. Calls of subclasses that override those two are
	// not made.
	void multimesh_instances_set(RID p_multimesh, int p_first, const Transform *p_transforms, int p_count, const Color &p_color);
	RID multimesh_get_mesh(RID p_multimesh) override;
	AABB multimesh_get_aabb(RID p_multimesh, const AABB &p_aabb) override;
	Transform multimesh_instance_get_transform(RID p_multimesh, int p_index) override;
	Color multimesh_instance_get_color(RID p_multimesh, int p_index) override;
	void multimesh_set_visible_instances(RID p_multimesh, int p_visible) override;
	int multimesh_get_visible_instances(RID p_multimesh) override;

	// Immediate geometry
	RID immediate_create() override;
	void immediate_begin(RID p_immediate, PrimitiveType p_primitive, RID p_texture) override;
	void immediate_vertex(RID p_immediate, const Vector3 &p_vertex) override;
	void immediate_normal(RID p_immediate, const Vector3 &p_normal) override;
	void immediate_tangent(RID p_immediate, const Plane &p_tangent) override;
	void immediate_color(RID p_immediate, const Color &p_color) override;
	void immediate_uv(RID p_immediate, const Vector2 &p_uv) override;
	void immediate_uv2(RID p_immediate, const Vector2 &p_uv2) override;
	void immediate_end(RID p_immediate) override;
	void immediate_clear(RID p_immediate) override;
	void immediate_set_material(RID p_immediate, RID p_material) override;
	RID immediate_get_material(RID p_immediate) override;

	// Particle systems
	RID particles_create() override;
	void particles_set_amount(RID p_particles, int p_amount) override;
	int particles_get_amount(RID p_particles) override;
	void particles_set_emitting(RID p_particles, bool p_emitting) override;
	bool particles_is_emitting(RID p_particles) override;
	void particles_set_visibility_aabb(RID p_particles, const AABB &p_aabb) override;
	AABB particles_get_visibility_aabb(RID p_particles) override;
	void particles_set_emission_half_extents(RID p_particles, const Vector3 &p_half_extents) override;
	Vector3 particles_get_emission_half_extents(RID p_particles) override;
	void particles_set_emission_base_velocity(RID p_particles, const Vector3 &p_velocity) override;
	Vector3 particles_get_emission_base_velocity(RID p_particles) override;
	void particles_set_emission_points(RID p_particles, const DVector<Vector3> &p_points) override;
	DVector<Vector3> particles_get_emission_points(RID p_particles) override;
	void particles_set_gravity_normal(RID p_particles, const Vector3 &p_normal) override;
	Vector3 particles_get_gravity_normal(RID p_particles) override;
	void particles_set_variable(RID p_particles, ParticleVariable p_variable, float p_value) override;
	float particles_get_variable(RID p_particles, ParticleVariable p_variable) override;
	void particles_set_randomness(RID p_particles, ParticleVariable p_variable, float p_randomness) override;
	float particles_get_randomness(RID p_particles, ParticleVariable p_variable) override;
	void particles_set_color_phases(RID p_particles, int p_phases) override;
	int particles_get_color_phases(RID p_particles) override;
	void particles_set_color_phase_pos(RID p_particles, int p_phase, float p_pos) override;
	float particles_get_color_phase_pos(RID p_particles, int p_phase) override;
	void particles_set_color_phase_color(RID p_particles, int p_phase, const Color &p_color) override;
	Color particles_get_color_phase_color(RID p_particles, int p_phase) override;
	void particles_set_attractors(RID p_particles, int p_attractors) override;
	int particles_get_attractors(RID p_particles) override;
	void particles_set_attractor_pos(RID p_particles, int p_attractor, const Vector3 &p_pos) override;
	Vector3 particles_get_attractor_pos(RID p_particles, int p_attractor) override;
	void particles_set_attractor_strength(RID p_particles, int p_attractor, float p_strength) override;
	float particles_get_attractor_strength(RID p_particles, int p_attractor) override;
	void particles_set_material(RID p_particles, RID p_material, bool p_owned) override;
	RID particles_get_material(RID p_particles) override;
	void particles_set_height_from_velocity(RID p_particles, bool p_enabled) override;
	bool particles_has_height_from_velocity(RID p_particles) override;
	void particles_set_use_local_coordinates(RID p_particles, bool p_enabled) override;
	bool particles_is_using_local_coordinates(RID p_particles) override;

	// Lights
	RID light_create(LightType p_type) override;
	LightType light_get_type(RID p_light) override;
	void light_set_color(RID p_light, LightColor p_kind, const Color &p_color) override;
	Color light_get_color(RID p_light, LightColor p_kind) override;
	void light_set_shadow(RID p_light, bool p_enabled) override;
	bool light_has_shadow(RID p_light) override;
	void light_set_volumetric(RID p_light, bool p_enabled) override;
	bool light_is_volumetric(RID p_light) override;
	void light_set_projector(RID p_light, RID p_texture) override;
	RID light_get_projector(RID p_light) override;
	void light_set_param(RID p_light, LightParam p_param, float p_value) override;
	float light_get_param(RID p_light, LightParam p_param) override;
	void light_set_operator(RID p_light, LightOp p_op) override;
	LightOp light_get_operator(RID p_light) override;
	void light_omni_set_shadow_mode(RID p_light, LightOmniShadowMode p_mode) override;
	LightOmniShadowMode light_omni_get_shadow_mode(RID p_light) override;
	void light_directional_set_shadow_mode(RID p_light, LightDirectionalShadowMode p_mode) override;
	LightDirectionalShadowMode light_directional_get_shadow_mode(RID p_light) override;
	void light_directional_set_shadow_param(RID p_light, LightDirectionalShadowParam p_param, float p_value) override;
	float light_directional_get_shadow_param(RID p_light, LightDirectionalShadowParam p_param) override;

	// Skeletons
	RID skeleton_create() override;
	void skeleton_resize(RID p_skeleton, int p_bones) override;
	int skeleton_get_bone_count(RID p_skeleton) override;
	void skeleton_bone_set_transform(RID p_skeleton, int p_bone, const Transform &p_transform) override;
	Transform skeleton_bone_get_transform(RID p_skeleton, int p_bone) override;

	// Rooms and portals
	RID room_create() override;
	void room_set_bounds(RID p_room, const BSP_Tree &p_bounds) override;
	BSP_Tree room_get_bounds(RID p_room) override;
	RID portal_create() override;
	void portal_set_shape(RID p_portal, const Vector<Vector2> &p_shape) override;
	Vector<Vector2> portal_get_shape(RID p_portal) override;
	void portal_set_enabled(RID p_portal, bool p_enabled) override;
	bool portal_is_enabled(RID p_portal) override;
	void portal_set_disable_distance(RID p_portal, float p_distance) override;
	float portal_get_disable_distance(RID p_portal) override;
	void portal_set_disabled_color(RID p_portal, const Color &p_color) override;
	Color portal_get_disabled_color(RID p_portal) override;
	void portal_set_connect_range(RID p_portal, float p_range) override;
	float portal_get_connect_range(RID p_portal) override;

	// Baked light and light samplers
	RID baked_light_create() override;
	void baked_light_set_mode(RID p_baked_light, BakedLightMode p_mode) override;
	BakedLightMode baked_light_get_mode(RID p_baked_light) override;
	void baked_light_set_octree(RID p_baked_light, const DVector<uint8_t> &p_octree) override;
	DVector<uint8_t> baked_light_get_octree(RID p_baked_light) override;
	void baked_light_set_light(RID p_baked_light, const DVector<uint8_t> &p_light) override;
	DVector<uint8_t> baked_light_get_light(RID p_baked_light) override;
	void baked_light_set_sampler_octree(RID p_baked_light, const DVector<int> &p_sampler_octree) override;
	DVector<int> baked_light_get_sampler_octree(RID p_baked_light) override;
	void baked_light_set_lightmap_multiplier(RID p_baked_light, float p_multiplier) override;
	float baked_light_get_lightmap_multiplier(RID p_baked_light) override;
	void baked_light_add_lightmap(RID p_baked_light, RID p_texture, int p_id) override;
	void baked_light_clear_lightmaps(RID p_baked_light) override;
	RID baked_light_sampler_create() override;
	void baked_light_sampler_set_param(RID p_sampler, BakedLightSamplerParam p_param, float p_value) override;
	float baked_light_sampler_get_param(RID p_sampler, BakedLightSamplerParam p_param) override;
	void baked_light_sampler_set_resolution(RID p_sampler, int p_resolution) override;
	int baked_light_sampler_get_resolution(RID p_sampler) override;

	// Cameras
	RID camera_create() override;
	void camera_set_perspective(RID p_camera, float p_fov_degrees, float p_z_near, float p_z_far) override;
	void camera_set_orthogonal(RID p_camera, float p_size, float p_z_near, float p_z_far) override;
	void camera_set_transform(RID p_camera, const Transform &p_transform) override;
	void camera_set_visible_layers(RID p_camera, uint32_t p_layers) override;
	uint32_t camera_get_visible_layers(RID p_camera) override;
	void camera_set_environment(RID p_camera, RID p_environment) override;
	RID camera_get_environment(RID p_camera) override;
	void camera_set_use_vertical_aspect(RID p_camera, bool p_enabled) override;
	bool camera_is_using_vertical_aspect(RID p_camera, bool p_ignored) override;

	// Viewports
	RID viewport_create() override;
	void viewport_attach_to_screen(RID p_viewport, int p_screen) override;
	void viewport_detach(RID p_viewport) override;
	void viewport_set_render_target_to_screen_rect(RID p_viewport, const Rect2 &p_rect) override;
	void viewport_set_as_render_target(RID p_viewport, bool p_enabled) override;
	void viewport_set_render_target_update_mode(RID p_viewport, RenderTargetUpdateMode p_mode) override;
	RenderTargetUpdateMode viewport_get_render_target_update_mode(RID p_viewport) override;
	RID viewport_get_render_target_texture(RID p_viewport) override;
	void viewport_set_render_target_vflip(RID p_viewport, bool p_enabled) override;
	bool viewport_get_render_target_vflip(RID p_viewport) override;
	void viewport_set_render_target_clear_on_new_frame(RID p_viewport, bool p_enabled) override;
	bool viewport_get_render_target_clear_on_new_frame(RID p_viewport) override;
	void viewport_render_target_clear(RID p_viewport) override;
	void viewport_queue_screen_capture(RID p_viewport) override;
	Image viewport_get_screen_capture(RID p_viewport) override;
	void viewport_set_rect(RID p_viewport, const ViewportRect &p_rect) override;
	ViewportRect viewport_get_rect(RID p_viewport) override;
	void viewport_set_hide_scenario(RID p_viewport, bool p_hide) override;
	void viewport_set_hide_canvas(RID p_viewport, bool p_hide) override;
	void viewport_set_disable_environment(RID p_viewport, bool p_disable) override;
	void viewport_attach_camera(RID p_viewport, RID p_camera) override;
	void viewport_set_scenario(RID p_viewport, RID p_scenario) override;
	RID viewport_get_attached_camera(RID p_viewport) override;
	RID viewport_get_scenario(RID p_viewport) override;
	void viewport_attach_canvas(RID p_viewport, RID p_canvas) override;
	void viewport_remove_canvas(RID p_viewport, RID p_canvas) override;
	void viewport_set_canvas_transform(RID p_viewport, RID p_canvas, const Matrix32 &p_transform) override;
	Matrix32 viewport_get_canvas_transform(RID p_viewport, RID p_canvas) override;
	void viewport_set_transparent_background(RID p_viewport, bool p_enabled) override;
	bool viewport_has_transparent_background(RID p_viewport) override;
	void viewport_set_global_canvas_transform(RID p_viewport, const Matrix32 &p_transform) override;
	Matrix32 viewport_get_global_canvas_transform(RID p_viewport) override;
	void viewport_set_canvas_layer(RID p_viewport, RID p_canvas, int p_layer) override;

	// Environments
	RID environment_create() override;
	void environment_set_background(RID p_environment, EnvironmentBG p_bg) override;
	EnvironmentBG environment_get_background(RID p_environment) override;
	void environment_set_background_param(RID p_environment, EnvironmentBGParam p_param, const Variant &p_value) override;
	Variant environment_get_background_param(RID p_environment, EnvironmentBGParam p_param) override;
	void environment_set_enable_fx(RID p_environment, EnvironmentFx p_effect, bool p_enabled) override;
	bool environment_is_fx_enabled(RID p_environment, EnvironmentFx p_effect) override;
	void environment_fx_set_param(RID p_environment, EnvironmentFxParam p_param, const Variant &p_value) override;
	Variant environment_fx_get_param(RID p_environment, EnvironmentFxParam p_param) override;

	// Scenarios
	RID scenario_create() override;
	void scenario_set_debug(RID p_scenario, ScenarioDebugMode p_mode) override;
	void scenario_set_environment(RID p_scenario, RID p_environment) override;
	RID scenario_get_environment(RID p_scenario, RID p_ignored) override;
	void scenario_set_fallback_environment(RID p_scenario, RID p_environment) override;

	// Instances
	RID instance_create() override;
	void instance_set_base(RID p_instance, RID p_base) override;
	RID instance_get_base(RID p_instance) override;
	void instance_set_scenario(RID p_instance, RID p_scenario) override;
	RID instance_get_scenario(RID p_instance) override;
	void instance_set_layer_mask(RID p_instance, uint32_t p_mask) override;
	uint32_t instance_get_layer_mask(RID p_instance) override;
	AABB instance_get_base_aabb(RID p_instance) override;
	void instance_set_transform(RID p_instance, const Transform &p_transform) override;
	Transform instance_get_transform(RID p_instance) override;
	void instance_attach_object_instance_ID(RID p_instance, uint32_t p_object_id) override;
	uint32_t instance_get_object_instance_ID(RID p_instance) override;
	void instance_set_morph_target_weight(RID p_instance, int p_target, float p_weight) override;
	float instance_get_morph_target_weight(RID p_instance, int p_target) override;
	void instance_attach_skeleton(RID p_instance, RID p_skeleton) override;
	RID instance_get_skeleton(RID p_instance) override;
	void instance_set_exterior(RID p_instance, bool p_enabled) override;
	bool instance_is_exterior(RID p_instance) override;
	void instance_set_room(RID p_instance, RID p_room) override;
	RID instance_get_room(RID p_instance) override;
	void instance_set_extra_visibility_margin(RID p_instance, float p_margin) override;
	float instance_get_extra_visibility_margin(RID p_instance) override;
	Vector<RID> instances_cull_aabb(const AABB &p_aabb, RID p_scenario) override;
	Vector<RID> instances_cull_ray(const Vector3 &p_from, const Vector3 &p_to, RID p_scenario) override;
	Vector<RID> instances_cull_convex(const Vector<Plane> &p_planes, RID p_scenario) override;
	void instance_geometry_set_flag(RID p_instance, InstanceFlags p_flag, bool p_enabled) override;
	bool instance_geometry_get_flag(RID p_instance, InstanceFlags p_flag) override;
	void instance_geometry_set_material_override(RID p_instance, RID p_material) override;
	RID instance_geometry_get_material_override(RID p_instance) override;
	void instance_geometry_set_draw_range(RID p_instance, float p_min, float p_max) override;
	float instance_geometry_get_draw_range_max(RID p_instance) override;
	float instance_geometry_get_draw_range_min(RID p_instance) override;
	void instance_geometry_set_baked_light(RID p_instance, RID p_baked_light_instance) override;
	RID instance_geometry_get_baked_light(RID p_instance) override;
	void instance_geometry_set_baked_light_sampler(RID p_instance, RID p_sampler_instance) override;
	RID instance_geometry_get_baked_light_sampler(RID p_instance) override;
	void instance_geometry_set_baked_light_texture_index(RID p_instance, int p_index) override;
	int instance_geometry_get_baked_light_texture_index(RID p_instance) override;
	void instance_light_set_enabled(RID p_instance, bool p_enabled) override;
	bool instance_light_is_enabled(RID p_instance) override;

	// Canvases, canvas items, canvas lights, occluders and canvas item materials
	RID canvas_create() override;
	void canvas_set_item_mirroring(RID p_canvas, RID p_item, const Vector2 &p_mirroring) override;
	Vector2 canvas_get_item_mirroring(RID p_canvas, RID p_item) override;
	void canvas_set_modulate(RID p_canvas, const Color &p_color) override;
	RID canvas_item_create() override;
	void canvas_item_set_parent(RID p_item, RID p_parent) override;
	RID canvas_item_get_parent(RID p_item) override;
	void canvas_item_set_visible(RID p_item, bool p_visible) override;
	bool canvas_item_is_visible(RID p_item) override;
	void canvas_item_set_light_mask(RID p_item, int p_mask) override;
	void canvas_item_set_blend_mode(RID p_item, MaterialBlendMode p_mode) override;
	void canvas_item_attach_viewport(RID p_item, RID p_viewport) override;
	void canvas_item_set_transform(RID p_item, const Matrix32 &p_transform) override;
	void canvas_item_set_clip(RID p_item, bool p_clip) override;
	void canvas_item_set_distance_field_mode(RID p_item, bool p_enabled) override;
	void canvas_item_set_custom_rect(RID p_item, bool p_enabled, const Rect2 &p_rect) override;
	void canvas_item_set_opacity(RID p_item, float p_opacity) override;
	float canvas_item_get_opacity(RID p_item, float p_ignored) override;
	void canvas_item_set_self_opacity(RID p_item, float p_opacity) override;
	float canvas_item_get_self_opacity(RID p_item, float p_ignored) override;
	void canvas_item_set_on_top(RID p_item, bool p_enabled) override;
	bool canvas_item_is_on_top(RID p_item) override;
	void canvas_item_add_line(RID p_item, const Vector2 &p_from, const Vector2 &p_to, const Color &p_color, float p_width) override;
	void canvas_item_add_rect(RID p_item, const Rect2 &p_rect, const Color &p_color) override;
	void canvas_item_add_circle(RID p_item, const Vector2 &p_pos, float p_radius, const Color &p_color) override;
	void canvas_item_add_texture_rect(RID p_item, const Rect2 &p_rect, RID p_texture, bool p_tile, const Color &p_modulate, bool p_transpose) override;
	void canvas_item_add_texture_rect_region(RID p_item, const Rect2 &p_rect, RID p_texture, const Rect2 &p_src_rect, const Color &p_modulate, bool p_transpose) override;
	void canvas_item_add_texture_rect_regions(RID p_item, RID p_texture, const CanvasTextureRegion *p_regions, int p_count) override;
	void canvas_item_add_style_box(RID p_item, const Rect2 &p_rect, RID p_texture, const Vector2 &p_topleft, const Vector2 &p_bottomright, bool p_draw_center, const Color &p_modulate) override;
	void canvas_item_add_primitive(RID p_item, const Vector<Vector2> &p_points, const Vector<Color> &p_colors, const Vector<Vector2> &p_uvs, RID p_texture, float p_width) override;
	void canvas_item_add_polygon(RID p_item, const Vector<Vector2> &p_points, const Vector<Color> &p_colors, const Vector<Vector2> &p_uvs, RID p_texture) override;
	void canvas_item_add_triangle_array(RID p_item, const Vector<int> &p_indices, const Vector<Vector2> &p_points, const Vector<Color> &p_colors, const Vector<Vector2> &p_uvs, RID p_texture, int p_count) override;
	void canvas_item_add_triangle_array_ptr(RID p_item, int p_count, const int *p_indices, const Vector2 *p_points, const Color *p_colors, const Vector2 *p_uvs, RID p_texture) override;
	void canvas_item_add_set_transform(RID p_item, const Matrix32 &p_transform) override;
	void canvas_item_add_set_blend_mode(RID p_item, MaterialBlendMode p_mode) override;
	void canvas_item_add_clip_ignore(RID p_item, bool p_ignore) override;
	void canvas_item_set_sort_children_by_y(RID p_item, bool p_enabled) override;
	void canvas_item_set_z(RID p_item, int p_z) override;
	void canvas_item_set_z_as_relative_to_parent(RID p_item, bool p_enabled) override;
	void canvas_item_set_copy_to_backbuffer(RID p_item, bool p_enabled, const Rect2 &p_rect) override;
	void canvas_item_clear(RID p_item) override;
	void canvas_item_raise(RID p_item) override;
	void canvas_item_set_material(RID p_item, RID p_material) override;
	void canvas_item_set_use_parent_material(RID p_item, bool p_enabled) override;
	RID canvas_light_create() override;
	void canvas_light_attach_to_canvas(RID p_light, RID p_canvas) override;
	void canvas_light_set_enabled(RID p_light, bool p_enabled) override;
	void canvas_light_set_scale(RID p_light, float p_scale) override;
	void canvas_light_set_transform(RID p_light, const Matrix32 &p_transform) override;
	void canvas_light_set_texture(RID p_light, RID p_texture) override;
	void canvas_light_set_texture_offset(RID p_light, const Vector2 &p_offset) override;
	void canvas_light_set_color(RID p_light, const Color &p_color) override;
	void canvas_light_set_height(RID p_light, float p_height) override;
	void canvas_light_set_energy(RID p_light, float p_energy) override;
	void canvas_light_set_z_range(RID p_light, int p_min_z, int p_max_z) override;
	void canvas_light_set_layer_range(RID p_light, int p_min_layer, int p_max_layer) override;
	void canvas_light_set_item_mask(RID p_light, int p_mask) override;
	void canvas_light_set_item_shadow_mask(RID p_light, int p_mask) override;
	void canvas_light_set_mode(RID p_light, CanvasLightMode p_mode) override;
	void canvas_light_set_shadow_enabled(RID p_light, bool p_enabled) override;
	void canvas_light_set_shadow_buffer_size(RID p_light, int p_size) override;
	void canvas_light_set_shadow_esm_multiplier(RID p_light, float p_multiplier) override;
	void canvas_light_set_shadow_color(RID p_light, const Color &p_color) override;
	RID canvas_light_occluder_create() override;
	void canvas_light_occluder_attach_to_canvas(RID p_occluder, RID p_canvas) override;
	void canvas_light_occluder_set_enabled(RID p_occluder, bool p_enabled) override;
	void canvas_light_occluder_set_polygon(RID p_occluder, RID p_polygon) override;
	void canvas_light_occluder_set_transform(RID p_occluder, const Matrix32 &p_transform) override;
	void canvas_light_occluder_set_light_mask(RID p_occluder, int p_mask) override;
	RID canvas_occluder_polygon_create() override;
	void canvas_occluder_polygon_set_shape(RID p_polygon, const DVector<Vector2> &p_shape, bool p_closed) override;
	void canvas_occluder_polygon_set_shape_as_lines(RID p_polygon, const DVector<Vector2> &p_lines) override;
	void canvas_occluder_polygon_set_cull_mode(RID p_polygon, CanvasOccluderPolygonCullMode p_mode) override;
	RID canvas_item_material_create() override;
	void canvas_item_material_set_shader(RID p_material, RID p_shader) override;
	void canvas_item_material_set_shader_param(RID p_material, const StringName &p_name, const Variant &p_value) override;
	Variant canvas_item_material_get_shader_param(RID p_material, const StringName &p_name) override;
	void canvas_item_material_set_shading_mode(RID p_material, CanvasItemShadingMode p_mode) override;

	// Cursors and black bars
	void cursor_set_rotation(float p_rotation, int p_cursor) override;
	void black_bars_set_margins(int p_left, int p_top, int p_right, int p_bottom) override;
	void black_bars_set_images(RID p_left, RID p_top, RID p_right, RID p_bottom) override;

	// Freeing and custom shade models
	void free(RID p_rid) override;
	void custom_shade_model_set_shader(int p_model, RID p_shader) override;
	RID custom_shade_model_get_shader(int p_model) override;
	void custom_shade_model_set_name(int p_model, const String &p_name) override;
	String custom_shade_model_get_name(int p_model) override;
	void custom_shade_model_set_param_info(int p_model, const List<PropertyInfo> &p_info) override;
	void custom_shade_model_get_param_info(int p_model, List<PropertyInfo> *p_out_info) override;

	// Frame, lifecycle and built-in resources
	RID get_test_cube() override;
	bool has_feature(Features p_feature) override;

	// What a test may read back.
	Color get_clear_color() const { return clear_color; }
	bool is_cursor_visible(int p_cursor) const;
	Point2 get_cursor_pos(int p_cursor) const;
	int get_changes() const { return changes; }
	uint64_t get_render_pass() const { return render_pass; }
	const Vector<Vector3> &get_aabb_random_points() const { return aabb_random_points; }
	// The records behind handles, for tests (null when the handle names none).
	Instance *get_instance(RID p_instance) { return instance_owner.owns(p_instance) ? instance_owner.get(p_instance) : nullptr; }
	Scenario *get_scenario(RID p_scenario) { return scenario_owner.owns(p_scenario) ? scenario_owner.get(p_scenario) : nullptr; }
	CanvasItem *get_canvas_item(RID p_item) { return canvas_item_owner.owns(p_item) ? canvas_item_owner.get(p_item) : nullptr; }
	Canvas *get_canvas(RID p_canvas) { return canvas_owner.owns(p_canvas) ? canvas_owner.get(p_canvas) : nullptr; }
	Viewport *get_viewport(RID p_viewport) { return viewport_owner.owns(p_viewport) ? viewport_owner.get(p_viewport) : nullptr; }
	Rasterizer::CanvasLight *get_canvas_light(RID p_light) { return canvas_light_owner.owns(p_light) ? canvas_light_owner.get(p_light) : nullptr; }
	Rasterizer::CanvasLightOccluderInstance *get_canvas_light_occluder(RID p_occluder) { return canvas_light_occluder_owner.owns(p_occluder) ? canvas_light_occluder_owner.get(p_occluder) : nullptr; }
	Rasterizer::CanvasItemMaterial *get_canvas_item_material(RID p_material) { return canvas_item_material_owner.owns(p_material) ? canvas_item_material_owner.get(p_material) : nullptr; }
	BakedLight *get_baked_light(RID p_baked_light) { return baked_light_owner.owns(p_baked_light) ? baked_light_owner.get(p_baked_light) : nullptr; }

	explicit VisualServerRaster(Rasterizer *p_rasterizer);
	~VisualServerRaster();
};
