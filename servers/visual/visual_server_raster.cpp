/*
 * Carries out the rendering server's operations on top of a `Rasterizer`: textures, materials,
 * meshes and lights are passed straight through to it, while viewports, cameras, canvases,
 * instances and their links are records kept here behind RID handles. Control runs from `init`,
 * which needs a constructed renderer, through one `draw` per frame to `finish`, which releases
 * what is left. A frame draws the render-target viewports, then the viewports attached to screens,
 * then cursors and black bars. `viewport_rect` caches the rectangle last handed to the rasterizer,
 * so equal rectangles are not sent again, and `changes` counts the modifications made since the
 * last `draw`. Records point at each other with raw pointers in places, so `free` has to undo
 * those links before it deletes a record.
 */
#include "servers/visual/visual_server_raster.h"

#include "core/error_macros.h"
#include "core/globals.h"
#include "core/math/math_funcs.h"
#include "core/os/os.h"
#include "core/print_string.h"
#include "core/sort.h"

// Section index:
//   [core]        construction, init, finish, free, small operations
//   [forwarding]  resources the rasterizer keeps
//   [frame]       draw, viewports walk, cursors and black bars, boot image
//   [viewports]   viewport records and operations
//   [cameras]     camera records and operations

// 16 by 16 arrow, tip at the top-left pixel; "#FF00FF" is transparent.
static const char *default_mouse_cursor_xpm[] = {
	"16 16 3 1",
	"B c #000000",
	"W c #FFFFFF",
	". c #FF00FF",
	"BB..............",
	"BWBB............",
	"BWWWBB..........",
	"BWWWWWBB........",
	"BWWWWWWWBB......",
	"BWWWWWWWWWBB....",
	"BWWWWWWWWWWWBB..",
	"BWWWWWWWWWWWWWBB",
	"BWWWWWWBBBBBBBBB",
	"BWWWBWWWB.......",
	"BWWBBWWWB.......",
	"BWB..BWWWB......",
	"BB...BWWWWB.....",
	"......BWWWWB....",
	".......BWWWWB...",
	"..........BBBBB.",
};

// Compares handle numbers instead of addresses, so a container sorted with this has an order that
// does not depend on where the instances were allocated.
bool VisualServerRaster::InstanceByID::operator()(const Instance *a, const Instance *b) const {
	return a->self.get_id() < b->self.get_id();
}

// ---------------------------------------------------------------------------
// [core]

VisualServerRaster::VisualServerRaster(Rasterizer *p_rasterizer)
    : rasterizer(p_rasterizer) {
	// The renderer's viewport-drawing hook is installed by init: a server
	// may be built over a renderer that is itself not constructed yet (a
	// member of a derived server), and nothing draws before init.
	clear_color = Color(0.3, 0.3, 0.3, 1.0);
	// Stays false until the first `draw`, which takes the value from the renderer.
	draw_extra_frame = false;
	changes = 0;
}

// Releases the scratch arrays that canvas drawing reuses from frame to frame. The records behind
// handles are released by `finish`, not by this body.
VisualServerRaster::~VisualServerRaster() {
	for (CanvasZBuckets &buckets : canvas_z_buckets) {
		if (buckets.items)
			memfree(buckets.items);
	}
	if (canvas_sorted_children)
		memfree(canvas_sorted_children);
	if (canvas_order)
		memfree(canvas_order);
}

// Starts the renderer and builds what the server needs before the first frame: the default cursor
// texture and the random sample points. The drawing hook is in place before the renderer's own
// init runs. Calling it again is allowed: the cursor texture is replaced and the point arrays are
// sized and filled anew.
void VisualServerRaster::init() {
	CHECK_NULL(rasterizer);
	rasterizer->draw_viewport_func = _render_canvas_item_viewport;
	rasterizer->init();
	// This is the starting value; `_draw_viewport_camera` reads the setting again in each frame
	// that draws 3D, so a later change of the setting still takes effect.
	shadows_enabled = GLOBAL_DEF("render/shadows_enabled", true);
	for (int i = 0; i < 4; i++)
		black_margin[i] = 0;

	// The platform runs init again after a fullscreen switch: the cursor
	// texture of the first run goes.
	if (default_cursor_texture.is_valid())
		free(default_cursor_texture);
	// The first string of the XPM data is its header: 16 pixels wide, 16 high, 3 colours, 1
	// character per pixel. The three colour lines and the 16 pixel rows have to keep agreeing with
	// it.
	Image cursor(default_mouse_cursor_xpm);
	default_cursor_texture = texture_create_from_image(cursor, 0);

	// Each point lies in the unit cube, every coordinate between 0 and 1. After the clamp below, a
	// setting of -5 gives no points and one of 100000 gives 65536.
	int points = GLOBAL_DEF("render/aabb_random_points", 16);
	// A setting is outside input: a negative or absurd count must not drive
	// an allocation.
	points = CLAMP(points, 0, 65536);
	aabb_random_points.resize(points);
	for (int i = 0; i < points; i++)
		aabb_random_points.set(i, Vector3(Math::random(0, 1), Math::random(0, 1), Math::random(0, 1)));
	// Sized like the source array, so both have room for the same indices.
	transformed_aabb_random_points.resize(points);
	// Freeing an old cursor texture counts as a change, so the counter goes back to zero and
	// start-up work is not taken for a pending modification.
	changes = 0;
}

// Frees whatever is still registered in one owner at shut-down. Each handle goes through the
// general `free`, not just out of the owner, so that links from other records and the renderer
// handles a record holds are released too.
template <class T>
void VisualServerRaster::_clean_up_owner(RID_Owner<T> *p_owner, const String &p_type) {
	// The ids are copied into a list first because `free` removes entries from the owner, which
	// must not happen while the owner itself is being walked.
	List<RID> rids;
	p_owner->get_owned_list(&rids);
	// The owner's list follows its hash table; freeing in id order keeps
	// teardown the same from run to run.
	rids.sort();
	// Counted only when the platform reports verbose output; otherwise the leftovers are freed
	// without a message.
	int lost = 0;
	for (List<RID>::Element *I = rids.front(); I; I = I->next()) {
		if (OS::get_singleton() && OS::get_singleton()->is_stdout_verbose())
			lost++;
		free(I->get());
	}
	if (lost)
		print_line("VisualServerRaster: WARNING: Lost " + itos(lost) + " RIDs of type " + p_type);
}

// Tears everything down, with the renderer last: `free` asks the rasterizer about each handle's
// kind and gives renderer handles back to it, so `rasterizer->finish` may run only after all
// owners have been emptied.
void VisualServerRaster::finish() {
	CHECK_NULL(rasterizer);
	free(default_cursor_texture);
	// The test cube exists only after `get_test_cube` has made it, hence the validity test.
	if (test_cube.is_valid())
		free(test_cube);
	_free_internal_rids();

	_clean_up_owner(&room_owner, "Room");
	_clean_up_owner(&portal_owner, "Portal");
	_clean_up_owner(&camera_owner, "Camera");
	_clean_up_owner(&viewport_owner, "Viewport");
	_clean_up_owner(&scenario_owner, "Scenario");
	_clean_up_owner(&instance_owner, "Instance");
	_clean_up_owner(&canvas_owner, "Canvas");
	_clean_up_owner(&canvas_item_owner, "CanvasItem");
	// The remaining kinds hold renderer handles and memory too; leaving them
	// would leak both past shut-down.
	_clean_up_owner(&canvas_item_material_owner, "CanvasItemMaterial");
	_clean_up_owner(&canvas_light_owner, "CanvasLight");
	_clean_up_owner(&canvas_light_occluder_owner, "CanvasLightOccluder");
	_clean_up_owner(&canvas_light_occluder_polygon_owner, "CanvasOccluderPolygon");
	_clean_up_owner(&baked_light_owner, "BakedLight");
	_clean_up_owner(&baked_light_sampler_owner, "BakedLightSampler");

	rasterizer->finish();

	// The map links base resources to the instances that use them. With all instances freed above,
	// an entry that remains means that a link was not undone; its count is printed and then raised
	// as an error, and nothing further is released.
	if (instance_dependency_map.size()) {
		print_line("Base resources missing amount: " + itos(instance_dependency_map.size()));
	}
	CHECK_COND(instance_dependency_map.size());
}

// Stores a set that mostly has one member without allocating a container for it. Either `single`
// holds the one id and `more` is empty, or `more` holds two or more and `single` is invalid.
// Inserting A gives single = A, inserting A again changes nothing, and inserting B moves both into
// `more`. Expects a valid id, because an invalid `single` stands for the empty set.
void VisualServerRaster::DependentSet::insert(const RID &p_rid) {
	if (!more.empty()) {
		more.insert(p_rid);
	} else if (!single.is_valid() || single == p_rid) {
		single = p_rid;
	} else {
		more.insert(single);
		more.insert(p_rid);
		// Cleared so that the first id is not recorded in both places at once.
		single = RID();
	}
}

// The reverse of `insert`: when removal leaves one member in `more`, it moves back to `single`.
// From {A, B}, erasing A leaves single = B and an empty `more`. Erasing an id that is not in the
// set changes nothing.
void VisualServerRaster::DependentSet::erase(const RID &p_rid) {
	if (more.empty()) {
		if (single == p_rid) {
			single = RID();
		}
		return;
	}
	more.erase(p_rid);
	if (more.size() == 1) {
		// The id has to be copied out before `clear` destroys the element it lives in.
		single = more.front()->get();
		more.clear();
	}
}

// Destroys the object behind any handle. The kind is found by asking the rasterizer first and then
// each owner in turn, and the first match decides. The server's own records follow one pattern:
// undo the links that other records hold to this one, release the renderer handles it owns, remove
// it from its owner and delete it last. Objects that merely refer to the freed one survive and
// lose the reference.
void VisualServerRaster::free(RID p_rid) {
	changes++;

	// These kinds need no unlinking here. A scenario may therefore keep the handle of a freed
	// environment, and `_draw_viewport` asks the rasterizer whether the handle is still an
	// environment before it reads from it.
	if (rasterizer->is_texture(p_rid) || rasterizer->is_material(p_rid) || rasterizer->is_shader(p_rid) || rasterizer->is_environment(p_rid)) {
		rasterizer->free(p_rid);
	} else if (rasterizer->is_skeleton(p_rid)) {
		Map<RID, InstanceSet>::Element *E = skeleton_dependency_map.find(p_rid);
		if (E) {
			// The field is cleared directly, which leaves the set untouched while it is being
			// walked; the whole entry is erased afterwards.
			for (InstanceSet::Element *I = E->get().front(); I; I = I->next())
				I->get()->data.skeleton = RID();
			skeleton_dependency_map.erase(E);
		}
		rasterizer->free(p_rid);
	} else if (rasterizer->is_mesh(p_rid) || rasterizer->is_multimesh(p_rid) || rasterizer->is_light(p_rid) || rasterizer->is_particles(p_rid) || rasterizer->is_immediate(p_rid)) {
		// Attached instances are dealt with while the resource still exists. The flag is false for
		// every kind an instance can have as a resource and true for a scenario.
		_free_attached_instances(p_rid, false);
		rasterizer->free(p_rid);
	} else if (room_owner.owns(p_rid)) {
		_free_attached_instances(p_rid, false);
		Room *room = room_owner.get(p_rid);
		CHECK_COND(!room);
		room_owner.free(p_rid);
		memdelete(room);
	} else if (portal_owner.owns(p_rid)) {
		_free_attached_instances(p_rid, false);
		Portal *portal = portal_owner.get(p_rid);
		CHECK_COND(!portal);
		portal_owner.free(p_rid);
		memdelete(portal);
	} else if (baked_light_owner.owns(p_rid)) {
		_free_attached_instances(p_rid, false);
		BakedLight *baked_light = baked_light_owner.get(p_rid);
		CHECK_COND(!baked_light);
		// The octree texture belongs to the baked light, so it is freed along with it.
		if (baked_light->data.octree_texture.is_valid())
			rasterizer->free(baked_light->data.octree_texture);
		baked_light_owner.free(p_rid);
		memdelete(baked_light);
	} else if (baked_light_sampler_owner.owns(p_rid)) {
		_free_attached_instances(p_rid, false);
		BakedLightSampler *baked_light_sampler = baked_light_sampler_owner.get(p_rid);
		CHECK_COND(!baked_light_sampler);
		baked_light_sampler_owner.free(p_rid);
		memdelete(baked_light_sampler);
	} else if (camera_owner.owns(p_rid)) {
		Camera *camera = camera_owner.get(p_rid);
		CHECK_COND(!camera);
		camera_owner.free(p_rid);
		memdelete(camera);
	} else if (viewport_owner.owns(p_rid)) {
		Viewport *viewport = viewport_owner.get(p_rid);
		CHECK_COND(!viewport);
		// The viewport owns its renderer data and, when it is a render target, the target as well.
		rasterizer->free(viewport->viewport_data);
		if (viewport->render_target.is_valid())
			rasterizer->free(viewport->render_target);
		// The list node is embedded in the viewport, so it has to be unlinked before the delete or
		// the list would run through freed memory.
		if (viewport->update_list.in_list())
			viewport_update_list.remove(&viewport->update_list);
		if (screen_viewports.has(p_rid))
			screen_viewports.erase(p_rid);
		// Viewport and canvas know each other, so the viewport's id is removed from each canvas as
		// the map is emptied. The canvas pointer can be followed here because freeing a canvas
		// removes its entries from the viewports' maps.
		while (viewport->canvas_map.size()) {
			Canvas *c = viewport->canvas_map.front()->get().canvas;
			c->viewports.erase(p_rid);
			viewport->canvas_map.erase(viewport->canvas_map.front());
		}
		viewport_owner.free(p_rid);
		memdelete(viewport);
	} else if (instance_owner.owns(p_rid)) {
		// Updates still queued are run first, while the instance has all its links.
		_update_instances();
		Instance *instance = instance_owner.get(p_rid);
		CHECK_COND(!instance);
		// Each setter undoes one link when given an empty handle. They look the instance up by its
		// handle, so the handle has to stay registered until they are all done.
		instance_set_room(p_rid, RID());
		instance_set_scenario(p_rid, RID());
		instance_geometry_set_baked_light(p_rid, RID());
		instance_geometry_set_baked_light_sampler(p_rid, RID());
		instance_set_base(p_rid, RID());
		if (instance->data.skeleton.is_valid())
			instance_attach_skeleton(p_rid, RID());
		instance_owner.free(p_rid);
		memdelete(instance);
	} else if (canvas_owner.owns(p_rid)) {
		Canvas *canvas = canvas_owner.get(p_rid);
		CHECK_COND(!canvas);
		// The viewports' maps hold a raw pointer to this canvas, so each entry is removed before
		// the delete. The loop takes the first id each time because erasing it changes the set.
		while (canvas->viewports.size()) {
			RID vp_rid = canvas->viewports.front()->get();
			Viewport *vp = viewport_owner.get(vp_rid);
			CHECK_COND(!vp);
			Map<RID, Viewport::CanvasData>::Element *E = vp->canvas_map.find(p_rid);
			CHECK_COND(!E);
			vp->canvas_map.erase(E);
			canvas->viewports.erase(canvas->viewports.front());
		}
		// Child items are not deleted with the canvas; they stay alive without a parent and can be
		// given a new one. The same holds for its lights and occluders below, which only forget
		// the canvas.
		const Vector<Canvas::ChildItem> &children = canvas->child_items.ordered();
		for (int i = 0; i < children.size(); i++) {
			children[i].item->parent = RID();
			children[i].item->parent_slot = -1;
		}
		for (Map<RID, Rasterizer::CanvasLight *>::Element *E = canvas->lights.front(); E; E = E->next())
			E->get()->canvas = RID();
		for (Map<RID, Rasterizer::CanvasLightOccluderInstance *>::Element *E = canvas->occluders.front(); E; E = E->next())
			E->get()->canvas = RID();
		canvas_owner.free(p_rid);
		memdelete(canvas);
	} else if (canvas_item_owner.owns(p_rid)) {
		CanvasItem *canvas_item = canvas_item_owner.get(p_rid);
		CHECK_COND(!canvas_item);
		// A parent is either a canvas or another item, each with a child list of its own, and the
		// owners tell which one it is. The item has to leave that list or the parent would keep a
		// pointer to deleted memory.
		if (canvas_item->parent.is_valid()) {
			if (canvas_owner.owns(canvas_item->parent)) {
				canvas_owner.get(canvas_item->parent)->child_items.remove(canvas_item);
			} else if (canvas_item_owner.owns(canvas_item->parent)) {
				canvas_item_owner.get(canvas_item->parent)->child_items.remove(canvas_item);
			}
		}
		const Vector<CanvasItem *> &children = canvas_item->child_items.ordered();
		for (int i = 0; i < children.size(); i++) {
			children[i]->parent = RID();
			children[i]->parent_slot = -1;
		}
		if (children.size() > 0)
			canvas_depth_epoch++; // the children's subtrees are roots now
		// The material keeps raw pointers to the items that use it, so this one is taken out.
		if (canvas_item->material)
			canvas_item->material->owners.erase(canvas_item);
		canvas_item_owner.free(p_rid);
		// The index by id and the one-entry lookup cache both refer to the item directly. Both are
		// cleared before the delete, so that a later lookup cannot return a dead item.
		canvas_item_index.erase(p_rid.get_id());
		if (canvas_item_cache == canvas_item) {
			canvas_item_cache_id = 0;
			canvas_item_cache = nullptr;
		}
		memdelete(canvas_item);
	} else if (canvas_item_material_owner.owns(p_rid)) {
		Rasterizer::CanvasItemMaterial *material = canvas_item_material_owner.get(p_rid);
		CHECK_COND(!material);
		// The items keep existing and simply have no material from here on.
		for (Set<Rasterizer::CanvasItem *>::Element *E = material->owners.front(); E; E = E->next())
			E->get()->material = nullptr;
		canvas_item_material_owner.free(p_rid);
		memdelete(material);
	} else if (canvas_light_owner.owns(p_rid)) {
		Rasterizer::CanvasLight *canvas_light = canvas_light_owner.get(p_rid);
		CHECK_COND(!canvas_light);
		// The canvas handle is checked against the owner before it is followed, then the light
		// leaves the canvas's table. Its shadow buffer belongs to the light and is freed with it.
		if (canvas_light->canvas.is_valid() && canvas_owner.owns(canvas_light->canvas))
			canvas_owner.get(canvas_light->canvas)->lights.erase(p_rid);
		if (canvas_light->shadow_buffer.is_valid())
			rasterizer->free(canvas_light->shadow_buffer);
		canvas_light_owner.free(p_rid);
		memdelete(canvas_light);
	} else if (canvas_light_occluder_owner.owns(p_rid)) {
		Rasterizer::CanvasLightOccluderInstance *occluder = canvas_light_occluder_owner.get(p_rid);
		CHECK_COND(!occluder);
		// An occluder is registered in two places, its polygon's set of users and its canvas's
		// table, and has to leave both.
		if (occluder->polygon.is_valid() && canvas_light_occluder_polygon_owner.owns(occluder->polygon))
			canvas_light_occluder_polygon_owner.get(occluder->polygon)->owners.erase(occluder);
		if (occluder->canvas.is_valid() && canvas_owner.owns(occluder->canvas))
			canvas_owner.get(occluder->canvas)->occluders.erase(p_rid);
		canvas_light_occluder_owner.free(p_rid);
		memdelete(occluder);
	} else if (canvas_light_occluder_polygon_owner.owns(p_rid)) {
		CanvasLightOccluderPolygon *occluder_poly = canvas_light_occluder_polygon_owner.get(p_rid);
		CHECK_COND(!occluder_poly);
		rasterizer->free(occluder_poly->rasterizer_occluder);
		// Occluders outlive the polygon but have no shape until they are given another one.
		while (occluder_poly->owners.size()) {
			Rasterizer::CanvasLightOccluderInstance *occluder = occluder_poly->owners.front()->get();
			occluder->polygon = RID();
			// The shape died with the polygon: an occluder must not hand the
			// renderer a handle it has freed.
			occluder->rasterizer_occluder = RID();
			occluder_poly->owners.erase(occluder_poly->owners.front());
		}
		canvas_light_occluder_polygon_owner.free(p_rid);
		memdelete(occluder_poly);
	} else if (scenario_owner.owns(p_rid)) {
		Scenario *scenario = scenario_owner.get(p_rid);
		CHECK_COND(!scenario);
		// Queued instance updates run while the scenario still exists, then its instances are
		// dealt with. Viewports may keep the handle of the freed scenario; `_draw_viewport` checks
		// ownership before using it and then draws as if none were set.
		_update_instances();
		_free_attached_instances(p_rid, true);
		scenario_owner.free(p_rid);
		memdelete(scenario);
	} else {
		// Reached by an empty handle, by one that was already freed and by one of an unknown kind.
		// The change has been counted by then.
		FAIL_NOW();
	}
}

int VisualServerRaster::get_render_info(RenderInfo p_info) {
	return rasterizer->get_render_info(p_info);
}

bool VisualServerRaster::has_feature(Features p_feature) {
	return rasterizer->has_feature(p_feature);
}

void VisualServerRaster::set_default_clear_color(const Color &p_color) {
	clear_color = p_color;
}

// Builds the cube on the first request and hands out the same handle afterwards. The server owns
// it and frees it in `finish`.
RID VisualServerRaster::get_test_cube() {
	if (!test_cube.is_valid())
		test_cube = _make_test_cube();
	return test_cube;
}

// ---------------------------------------------------------------------------
// [forwarding]

// Plain forwards: the same arguments to the rasterizer operation of the same
// name; the setters that change a frame count a change first.

RID VisualServerRaster::texture_create() {
	return rasterizer->texture_create();
}

void VisualServerRaster::texture_allocate(RID p_texture, int p_width, int p_height, Image::Format p_format, uint32_t p_flags) {
	rasterizer->texture_allocate(p_texture, p_width, p_height, p_format, p_flags);
}

void VisualServerRaster::texture_set_data(RID p_texture, const Image &p_image, CubeMapSide p_side) {
	changes++;
	rasterizer->texture_set_data(p_texture, p_image, p_side);
}

Image VisualServerRaster::texture_get_data(RID p_texture, CubeMapSide p_side) {
	return rasterizer->texture_get_data(p_texture, p_side);
}

void VisualServerRaster::texture_set_flags(RID p_texture, uint32_t p_flags) {
	changes++;
	rasterizer->texture_set_flags(p_texture, p_flags);
}

uint32_t VisualServerRaster::texture_get_flags(RID p_texture) {
	return rasterizer->texture_get_flags(p_texture);
}

Image::Format VisualServerRaster::texture_get_format(RID p_texture) {
	return rasterizer->texture_get_format(p_texture);
}

uint32_t VisualServerRaster::texture_get_width(RID p_texture) {
	return rasterizer->texture_get_width(p_texture);
}

uint32_t VisualServerRaster::texture_get_height(RID p_texture) {
	return rasterizer->texture_get_height(p_texture);
}

void VisualServerRaster::texture_set_size_override(RID p_texture, int p_width, int p_height) {
	rasterizer->texture_set_size_override(p_texture, p_width, p_height);
}

void VisualServerRaster::texture_set_reload_hook(RID p_texture, uint32_t p_owner_id, const StringName &p_method) {
	rasterizer->texture_set_reload_hook(p_texture, p_owner_id, p_method);
}

RID VisualServerRaster::shader_create(ShaderMode p_mode) {
	return rasterizer->shader_create(p_mode);
}

void VisualServerRaster::shader_set_mode(RID p_shader, ShaderMode p_mode) {
	changes++;
	rasterizer->shader_set_mode(p_shader, p_mode);
}

VisualServer::ShaderMode VisualServerRaster::shader_get_mode(RID p_shader) {
	return rasterizer->shader_get_mode(p_shader);
}

void VisualServerRaster::shader_set_code(RID p_shader, const String &p_vertex, const String &p_fragment, const String &p_light, int p_vertex_ofs, int p_fragment_ofs, int p_light_ofs) {
	changes++;
	rasterizer->shader_set_code(p_shader, p_vertex, p_fragment, p_light, p_vertex_ofs, p_fragment_ofs, p_light_ofs);
}

String VisualServerRaster::shader_get_fragment_code(RID p_shader) {
	return rasterizer->shader_get_fragment_code(p_shader);
}

String VisualServerRaster::shader_get_vertex_code(RID p_shader) {
	return rasterizer->shader_get_vertex_code(p_shader);
}

String VisualServerRaster::shader_get_light_code(RID p_shader) {
	return rasterizer->shader_get_light_code(p_shader);
}

void VisualServerRaster::shader_get_param_list(RID p_shader, List<PropertyInfo> *p_out_list) {
	rasterizer->shader_get_param_list(p_shader, p_out_list);
}

void VisualServerRaster::shader_set_default_texture_param(RID p_shader, const StringName &p_name, RID p_texture) {
	rasterizer->shader_set_default_texture_param(p_shader, p_name, p_texture);
}

RID VisualServerRaster::shader_get_default_texture_param(RID p_shader, const StringName &p_name) {
	return rasterizer->shader_get_default_texture_param(p_shader, p_name);
}

RID VisualServerRaster::material_create() {
	return rasterizer->material_create();
}

void VisualServerRaster::material_set_shader(RID p_material, RID p_shader) {
	changes++;
	rasterizer->material_set_shader(p_material, p_shader);
}

RID VisualServerRaster::material_get_shader(RID p_material) {
	return rasterizer->material_get_shader(p_material);
}

void VisualServerRaster::material_set_param(RID p_material, const StringName &p_name, const Variant &p_value) {
	changes++;
	rasterizer->material_set_param(p_material, p_name, p_value);
}

Variant VisualServerRaster::material_get_param(RID p_material, const StringName &p_name) {
	return rasterizer->material_get_param(p_material, p_name);
}

void VisualServerRaster::material_set_flag(RID p_material, MaterialFlag p_flag, bool p_enabled) {
	changes++;
	rasterizer->material_set_flag(p_material, p_flag, p_enabled);
}

bool VisualServerRaster::material_get_flag(RID p_material, MaterialFlag p_flag) {
	return rasterizer->material_get_flag(p_material, p_flag);
}

void VisualServerRaster::material_set_depth_draw_mode(RID p_material, MaterialDepthDrawMode p_mode) {
	changes++;
	rasterizer->material_set_depth_draw_mode(p_material, p_mode);
}

VisualServer::MaterialDepthDrawMode VisualServerRaster::material_get_depth_draw_mode(RID p_material) {
	return rasterizer->material_get_depth_draw_mode(p_material);
}

void VisualServerRaster::material_set_blend_mode(RID p_material, MaterialBlendMode p_mode) {
	changes++;
	rasterizer->material_set_blend_mode(p_material, p_mode);
}

VisualServer::MaterialBlendMode VisualServerRaster::material_get_blend_mode(RID p_material) {
	return rasterizer->material_get_blend_mode(p_material);
}

void VisualServerRaster::material_set_line_width(RID p_material, float p_width) {
	changes++;
	rasterizer->material_set_line_width(p_material, p_width);
}

float VisualServerRaster::material_get_line_width(RID p_material) {
	return rasterizer->material_get_line_width(p_material);
}

RID VisualServerRaster::fixed_material_create() {
	return rasterizer->fixed_material_create();
}

void VisualServerRaster::fixed_material_set_flag(RID p_material, FixedMaterialFlags p_flag, bool p_enabled) {
	rasterizer->fixed_material_set_flag(p_material, p_flag, p_enabled);
}

bool VisualServerRaster::fixed_material_get_flag(RID p_material, FixedMaterialFlags p_flag) {
	return rasterizer->fixed_material_get_flag(p_material, p_flag);
}

void VisualServerRaster::fixed_material_set_texture(RID p_material, FixedMaterialParam p_param, RID p_texture) {
	changes++;
	rasterizer->fixed_material_set_texture(p_material, p_param, p_texture);
}

RID VisualServerRaster::fixed_material_get_texture(RID p_material, FixedMaterialParam p_param) {
	return rasterizer->fixed_material_get_texture(p_material, p_param);
}

void VisualServerRaster::fixed_material_set_light_shader(RID p_material, FixedMaterialLightShader p_shader) {
	changes++;
	rasterizer->fixed_material_set_light_shader(p_material, p_shader);
}

VisualServer::FixedMaterialLightShader VisualServerRaster::fixed_material_get_light_shader(RID p_material) {
	return rasterizer->fixed_material_get_light_shader(p_material);
}

void VisualServerRaster::fixed_material_set_texcoord_mode(RID p_material, FixedMaterialParam p_param, FixedMaterialTexCoordMode p_mode) {
	changes++;
	rasterizer->fixed_material_set_texcoord_mode(p_material, p_param, p_mode);
}

VisualServer::FixedMaterialTexCoordMode VisualServerRaster::fixed_material_get_texcoord_mode(RID p_material, FixedMaterialParam p_param) {
	return rasterizer->fixed_material_get_texcoord_mode(p_material, p_param);
}

void VisualServerRaster::fixed_material_set_uv_transform(RID p_material, const Transform &p_transform) {
	changes++;
	rasterizer->fixed_material_set_uv_transform(p_material, p_transform);
}

Transform VisualServerRaster::fixed_material_get_uv_transform(RID p_material) {
	return rasterizer->fixed_material_get_uv_transform(p_material);
}

void VisualServerRaster::fixed_material_set_point_size(RID p_material, float p_size) {
	changes++;
	rasterizer->fixed_material_set_point_size(p_material, p_size);
}

float VisualServerRaster::fixed_material_get_point_size(RID p_material) {
	return rasterizer->fixed_material_get_point_size(p_material);
}

RID VisualServerRaster::mesh_create() {
	return rasterizer->mesh_create();
}

Array VisualServerRaster::mesh_get_surface_arrays(RID p_mesh, int p_surface) {
	return rasterizer->mesh_get_surface_arrays(p_mesh, p_surface);
}

Array VisualServerRaster::mesh_get_surface_morph_arrays(RID p_mesh, int p_surface) {
	return rasterizer->mesh_get_surface_morph_arrays(p_mesh, p_surface);
}

int VisualServerRaster::mesh_get_morph_target_count(RID p_mesh) {
	return rasterizer->mesh_get_morph_target_count(p_mesh);
}

void VisualServerRaster::mesh_set_morph_target_mode(RID p_mesh, MorphTargetMode p_mode) {
	rasterizer->mesh_set_morph_target_mode(p_mesh, p_mode);
}

VisualServer::MorphTargetMode VisualServerRaster::mesh_get_morph_target_mode(RID p_mesh) {
	return rasterizer->mesh_get_morph_target_mode(p_mesh);
}

void VisualServerRaster::mesh_surface_set_material(RID p_mesh, int p_surface, RID p_material, bool p_owned) {
	changes++;
	rasterizer->mesh_surface_set_material(p_mesh, p_surface, p_material, p_owned);
}

RID VisualServerRaster::mesh_surface_get_material(RID p_mesh, int p_surface) {
	return rasterizer->mesh_surface_get_material(p_mesh, p_surface);
}

int VisualServerRaster::mesh_surface_get_array_len(RID p_mesh, int p_surface) {
	return rasterizer->mesh_surface_get_array_len(p_mesh, p_surface);
}

int VisualServerRaster::mesh_surface_get_array_index_len(RID p_mesh, int p_surface) {
	return rasterizer->mesh_surface_get_array_index_len(p_mesh, p_surface);
}

uint32_t VisualServerRaster::mesh_surface_get_format(RID p_mesh, int p_surface) {
	return rasterizer->mesh_surface_get_format(p_mesh, p_surface);
}

VisualServer::PrimitiveType VisualServerRaster::mesh_surface_get_primitive_type(RID p_mesh, int p_surface) {
	return rasterizer->mesh_surface_get_primitive_type(p_mesh, p_surface);
}

void VisualServerRaster::mesh_remove_surface(RID p_mesh, int p_surface) {
	rasterizer->mesh_remove_surface(p_mesh, p_surface);
}

int VisualServerRaster::mesh_get_surface_count(RID p_mesh) {
	return rasterizer->mesh_get_surface_count(p_mesh);
}

AABB VisualServerRaster::mesh_get_custom_aabb(RID p_mesh) {
	return rasterizer->mesh_get_custom_aabb(p_mesh);
}

RID VisualServerRaster::multimesh_create() {
	return rasterizer->multimesh_create();
}

void VisualServerRaster::multimesh_set_instance_count(RID p_multimesh, int p_count) {
	changes++;
	rasterizer->multimesh_set_instance_count(p_multimesh, p_count);
}

int VisualServerRaster::multimesh_get_instance_count(RID p_multimesh) {
	return rasterizer->multimesh_get_instance_count(p_multimesh);
}

void VisualServerRaster::multimesh_set_mesh(RID p_multimesh, RID p_mesh) {
	changes++;
	rasterizer->multimesh_set_mesh(p_multimesh, p_mesh);
}

void VisualServerRaster::multimesh_instance_set_transform(RID p_multimesh, int p_index, const Transform &p_transform) {
	changes++;
	rasterizer->multimesh_instance_set_transform(p_multimesh, p_index, p_transform);
}

void VisualServerRaster::multimesh_instance_set_color(RID p_multimesh, int p_index, const Color &p_color) {
	changes++;
	rasterizer->multimesh_instance_set_color(p_multimesh, p_index, p_color);
}

// Sets a run of instances, starting at `p_first`, in one call; all of them get the same colour. A
// count of zero or less does nothing and counts no change.
void VisualServerRaster::multimesh_instances_set(RID p_multimesh, int p_first, const Transform *p_transforms, int p_count, const Color &p_color) {
	if (p_count <= 0) {
		return;
	}
	// Counts as much as setting transform and colour one instance at a time would: 100 instances
	// add 200.
	changes += 2 * p_count;
	rasterizer->multimesh_instances_set(p_multimesh, p_first, p_transforms, p_count, p_color);
}

RID VisualServerRaster::multimesh_get_mesh(RID p_multimesh) {
	return rasterizer->multimesh_get_mesh(p_multimesh);
}

Transform VisualServerRaster::multimesh_instance_get_transform(RID p_multimesh, int p_index) {
	return rasterizer->multimesh_instance_get_transform(p_multimesh, p_index);
}

Color VisualServerRaster::multimesh_instance_get_color(RID p_multimesh, int p_index) {
	return rasterizer->multimesh_instance_get_color(p_multimesh, p_index);
}

void VisualServerRaster::multimesh_set_visible_instances(RID p_multimesh, int p_visible) {
	rasterizer->multimesh_set_visible_instances(p_multimesh, p_visible);
}

int VisualServerRaster::multimesh_get_visible_instances(RID p_multimesh) {
	return rasterizer->multimesh_get_visible_instances(p_multimesh);
}

RID VisualServerRaster::immediate_create() {
	return rasterizer->immediate_create();
}

void VisualServerRaster::immediate_begin(RID p_immediate, PrimitiveType p_primitive, RID p_texture) {
	rasterizer->immediate_begin(p_immediate, p_primitive, p_texture);
}

void VisualServerRaster::immediate_vertex(RID p_immediate, const Vector3 &p_vertex) {
	rasterizer->immediate_vertex(p_immediate, p_vertex);
}

void VisualServerRaster::immediate_normal(RID p_immediate, const Vector3 &p_normal) {
	rasterizer->immediate_normal(p_immediate, p_normal);
}

void VisualServerRaster::immediate_tangent(RID p_immediate, const Plane &p_tangent) {
	rasterizer->immediate_tangent(p_immediate, p_tangent);
}

void VisualServerRaster::immediate_color(RID p_immediate, const Color &p_color) {
	rasterizer->immediate_color(p_immediate, p_color);
}

void VisualServerRaster::immediate_uv(RID p_immediate, const Vector2 &p_uv) {
	rasterizer->immediate_uv(p_immediate, p_uv);
}

void VisualServerRaster::immediate_uv2(RID p_immediate, const Vector2 &p_uv2) {
	rasterizer->immediate_uv2(p_immediate, p_uv2);
}

void VisualServerRaster::immediate_set_material(RID p_immediate, RID p_material) {
	rasterizer->immediate_set_material(p_immediate, p_material);
}

RID VisualServerRaster::immediate_get_material(RID p_immediate) {
	return rasterizer->immediate_get_material(p_immediate);
}

RID VisualServerRaster::particles_create() {
	return rasterizer->particles_create();
}

void VisualServerRaster::particles_set_amount(RID p_particles, int p_amount) {
	changes++;
	rasterizer->particles_set_amount(p_particles, p_amount);
}

int VisualServerRaster::particles_get_amount(RID p_particles) {
	return rasterizer->particles_get_amount(p_particles);
}

void VisualServerRaster::particles_set_emitting(RID p_particles, bool p_emitting) {
	changes++;
	rasterizer->particles_set_emitting(p_particles, p_emitting);
}

bool VisualServerRaster::particles_is_emitting(RID p_particles) {
	return rasterizer->particles_is_emitting(p_particles);
}

void VisualServerRaster::particles_set_visibility_aabb(RID p_particles, const AABB &p_aabb) {
	changes++;
	rasterizer->particles_set_visibility_aabb(p_particles, p_aabb);
}

AABB VisualServerRaster::particles_get_visibility_aabb(RID p_particles) {
	return rasterizer->particles_get_visibility_aabb(p_particles);
}

void VisualServerRaster::particles_set_emission_half_extents(RID p_particles, const Vector3 &p_half_extents) {
	changes++;
	rasterizer->particles_set_emission_half_extents(p_particles, p_half_extents);
}

Vector3 VisualServerRaster::particles_get_emission_half_extents(RID p_particles) {
	return rasterizer->particles_get_emission_half_extents(p_particles);
}

void VisualServerRaster::particles_set_emission_base_velocity(RID p_particles, const Vector3 &p_velocity) {
	changes++;
	rasterizer->particles_set_emission_base_velocity(p_particles, p_velocity);
}

Vector3 VisualServerRaster::particles_get_emission_base_velocity(RID p_particles) {
	return rasterizer->particles_get_emission_base_velocity(p_particles);
}

void VisualServerRaster::particles_set_emission_points(RID p_particles, const DVector<Vector3> &p_points) {
	changes++;
	rasterizer->particles_set_emission_points(p_particles, p_points);
}

DVector<Vector3> VisualServerRaster::particles_get_emission_points(RID p_particles) {
	return rasterizer->particles_get_emission_points(p_particles);
}

void VisualServerRaster::particles_set_gravity_normal(RID p_particles, const Vector3 &p_normal) {
	changes++;
	rasterizer->particles_set_gravity_normal(p_particles, p_normal);
}

Vector3 VisualServerRaster::particles_get_gravity_normal(RID p_particles) {
	return rasterizer->particles_get_gravity_normal(p_particles);
}

void VisualServerRaster::particles_set_variable(RID p_particles, ParticleVariable p_variable, float p_value) {
	changes++;
	rasterizer->particles_set_variable(p_particles, p_variable, p_value);
}

float VisualServerRaster::particles_get_variable(RID p_particles, ParticleVariable p_variable) {
	return rasterizer->particles_get_variable(p_particles, p_variable);
}

void VisualServerRaster::particles_set_randomness(RID p_particles, ParticleVariable p_variable, float p_randomness) {
	changes++;
	rasterizer->particles_set_randomness(p_particles, p_variable, p_randomness);
}

float VisualServerRaster::particles_get_randomness(RID p_particles, ParticleVariable p_variable) {
	return rasterizer->particles_get_randomness(p_particles, p_variable);
}

void VisualServerRaster::particles_set_color_phases(RID p_particles, int p_phases) {
	changes++;
	rasterizer->particles_set_color_phases(p_particles, p_phases);
}

int VisualServerRaster::particles_get_color_phases(RID p_particles) {
	return rasterizer->particles_get_color_phases(p_particles);
}

void VisualServerRaster::particles_set_color_phase_pos(RID p_particles, int p_phase, float p_pos) {
	changes++;
	rasterizer->particles_set_color_phase_pos(p_particles, p_phase, p_pos);
}

float VisualServerRaster::particles_get_color_phase_pos(RID p_particles, int p_phase) {
	return rasterizer->particles_get_color_phase_pos(p_particles, p_phase);
}

void VisualServerRaster::particles_set_color_phase_color(RID p_particles, int p_phase, const Color &p_color) {
	changes++;
	rasterizer->particles_set_color_phase_color(p_particles, p_phase, p_color);
}

Color VisualServerRaster::particles_get_color_phase_color(RID p_particles, int p_phase) {
	return rasterizer->particles_get_color_phase_color(p_particles, p_phase);
}

void VisualServerRaster::particles_set_attractors(RID p_particles, int p_attractors) {
	changes++;
	rasterizer->particles_set_attractors(p_particles, p_attractors);
}

int VisualServerRaster::particles_get_attractors(RID p_particles) {
	return rasterizer->particles_get_attractors(p_particles);
}

void VisualServerRaster::particles_set_attractor_pos(RID p_particles, int p_attractor, const Vector3 &p_pos) {
	changes++;
	rasterizer->particles_set_attractor_pos(p_particles, p_attractor, p_pos);
}

Vector3 VisualServerRaster::particles_get_attractor_pos(RID p_particles, int p_attractor) {
	return rasterizer->particles_get_attractor_pos(p_particles, p_attractor);
}

void VisualServerRaster::particles_set_attractor_strength(RID p_particles, int p_attractor, float p_strength) {
	changes++;
	rasterizer->particles_set_attractor_strength(p_particles, p_attractor, p_strength);
}

float VisualServerRaster::particles_get_attractor_strength(RID p_particles, int p_attractor) {
	return rasterizer->particles_get_attractor_strength(p_particles, p_attractor);
}

void VisualServerRaster::particles_set_material(RID p_particles, RID p_material, bool p_owned) {
	changes++;
	rasterizer->particles_set_material(p_particles, p_material, p_owned);
}

RID VisualServerRaster::particles_get_material(RID p_particles) {
	return rasterizer->particles_get_material(p_particles);
}

void VisualServerRaster::particles_set_height_from_velocity(RID p_particles, bool p_enabled) {
	changes++;
	rasterizer->particles_set_height_from_velocity(p_particles, p_enabled);
}

bool VisualServerRaster::particles_has_height_from_velocity(RID p_particles) {
	return rasterizer->particles_has_height_from_velocity(p_particles);
}

void VisualServerRaster::particles_set_use_local_coordinates(RID p_particles, bool p_enabled) {
	rasterizer->particles_set_use_local_coordinates(p_particles, p_enabled);
}

bool VisualServerRaster::particles_is_using_local_coordinates(RID p_particles) {
	return rasterizer->particles_is_using_local_coordinates(p_particles);
}

RID VisualServerRaster::light_create(LightType p_type) {
	return rasterizer->light_create(p_type);
}

VisualServer::LightType VisualServerRaster::light_get_type(RID p_light) {
	return rasterizer->light_get_type(p_light);
}

void VisualServerRaster::light_set_color(RID p_light, LightColor p_kind, const Color &p_color) {
	changes++;
	rasterizer->light_set_color(p_light, p_kind, p_color);
}

Color VisualServerRaster::light_get_color(RID p_light, LightColor p_kind) {
	return rasterizer->light_get_color(p_light, p_kind);
}

void VisualServerRaster::light_set_shadow(RID p_light, bool p_enabled) {
	changes++;
	rasterizer->light_set_shadow(p_light, p_enabled);
}

bool VisualServerRaster::light_has_shadow(RID p_light) {
	return rasterizer->light_has_shadow(p_light);
}

void VisualServerRaster::light_set_volumetric(RID p_light, bool p_enabled) {
	changes++;
	rasterizer->light_set_volumetric(p_light, p_enabled);
}

bool VisualServerRaster::light_is_volumetric(RID p_light) {
	return rasterizer->light_is_volumetric(p_light);
}

void VisualServerRaster::light_set_projector(RID p_light, RID p_texture) {
	changes++;
	rasterizer->light_set_projector(p_light, p_texture);
}

RID VisualServerRaster::light_get_projector(RID p_light) {
	return rasterizer->light_get_projector(p_light);
}

void VisualServerRaster::light_set_operator(RID p_light, LightOp p_op) {
	changes++;
	rasterizer->light_set_operator(p_light, p_op);
}

VisualServer::LightOp VisualServerRaster::light_get_operator(RID p_light) {
	return rasterizer->light_get_operator(p_light);
}

void VisualServerRaster::light_omni_set_shadow_mode(RID p_light, LightOmniShadowMode p_mode) {
	changes++;
	rasterizer->light_omni_set_shadow_mode(p_light, p_mode);
}

VisualServer::LightOmniShadowMode VisualServerRaster::light_omni_get_shadow_mode(RID p_light) {
	return rasterizer->light_omni_get_shadow_mode(p_light);
}

void VisualServerRaster::light_directional_set_shadow_mode(RID p_light, LightDirectionalShadowMode p_mode) {
	changes++;
	rasterizer->light_directional_set_shadow_mode(p_light, p_mode);
}

VisualServer::LightDirectionalShadowMode VisualServerRaster::light_directional_get_shadow_mode(RID p_light) {
	return rasterizer->light_directional_get_shadow_mode(p_light);
}

void VisualServerRaster::light_directional_set_shadow_param(RID p_light, LightDirectionalShadowParam p_param, float p_value) {
	changes++;
	rasterizer->light_directional_set_shadow_param(p_light, p_param, p_value);
}

float VisualServerRaster::light_directional_get_shadow_param(RID p_light, LightDirectionalShadowParam p_param) {
	return rasterizer->light_directional_get_shadow_param(p_light, p_param);
}

RID VisualServerRaster::skeleton_create() {
	return rasterizer->skeleton_create();
}

void VisualServerRaster::skeleton_resize(RID p_skeleton, int p_bones) {
	changes++;
	rasterizer->skeleton_resize(p_skeleton, p_bones);
}

int VisualServerRaster::skeleton_get_bone_count(RID p_skeleton) {
	return rasterizer->skeleton_get_bone_count(p_skeleton);
}

Transform VisualServerRaster::skeleton_bone_get_transform(RID p_skeleton, int p_bone) {
	return rasterizer->skeleton_bone_get_transform(p_skeleton, p_bone);
}

RID VisualServerRaster::environment_create() {
	return rasterizer->environment_create();
}

void VisualServerRaster::environment_set_background(RID p_environment, EnvironmentBG p_bg) {
	rasterizer->environment_set_background(p_environment, p_bg);
}

VisualServer::EnvironmentBG VisualServerRaster::environment_get_background(RID p_environment) {
	return rasterizer->environment_get_background(p_environment);
}

void VisualServerRaster::environment_set_background_param(RID p_environment, EnvironmentBGParam p_param, const Variant &p_value) {
	rasterizer->environment_set_background_param(p_environment, p_param, p_value);
}

Variant VisualServerRaster::environment_get_background_param(RID p_environment, EnvironmentBGParam p_param) {
	return rasterizer->environment_get_background_param(p_environment, p_param);
}

void VisualServerRaster::environment_set_enable_fx(RID p_environment, EnvironmentFx p_effect, bool p_enabled) {
	rasterizer->environment_set_enable_fx(p_environment, p_effect, p_enabled);
}

bool VisualServerRaster::environment_is_fx_enabled(RID p_environment, EnvironmentFx p_effect) {
	return rasterizer->environment_is_fx_enabled(p_environment, p_effect);
}

void VisualServerRaster::environment_fx_set_param(RID p_environment, EnvironmentFxParam p_param, const Variant &p_value) {
	rasterizer->environment_fx_set_param(p_environment, p_param, p_value);
}

Variant VisualServerRaster::environment_fx_get_param(RID p_environment, EnvironmentFxParam p_param) {
	return rasterizer->environment_fx_get_param(p_environment, p_param);
}

void VisualServerRaster::fixed_material_set_param(RID p_material, FixedMaterialParam p_param, const Variant &p_value) {
	changes++;
	rasterizer->fixed_material_set_parameter(p_material, p_param, p_value);
}

Variant VisualServerRaster::fixed_material_get_param(RID p_material, FixedMaterialParam p_param) {
	return rasterizer->fixed_material_get_parameter(p_material, p_param);
}

// Besides storing the value, this queues the instances that use the light for an update. The
// rasterizer gets the new value first, so that the update reads the current one.
void VisualServerRaster::light_set_param(RID p_light, LightParam p_param, float p_value) {
	changes++;
	rasterizer->light_set_var(p_light, p_param, p_value);
	_dependency_queue_update(p_light, true);
}

float VisualServerRaster::light_get_param(RID p_light, LightParam p_param) {
	return rasterizer->light_get_var(p_light, p_param);
}

AABB VisualServerRaster::multimesh_get_aabb(RID p_multimesh, const AABB &p_aabb) {
	return rasterizer->multimesh_get_aabb(p_multimesh);
}

// The added surface can change the extent of the mesh, so the instances that show it are queued
// once the rasterizer has the data. The setters of custom boxes below follow the same order.
void VisualServerRaster::mesh_add_surface(RID p_mesh, PrimitiveType p_primitive, const Array &p_arrays, const Array &p_morph_arrays, bool p_alpha_sort) {
	changes++;
	rasterizer->mesh_add_surface(p_mesh, p_primitive, p_arrays, p_morph_arrays, p_alpha_sort);
	_dependency_queue_update(p_mesh, true);
}

void VisualServerRaster::mesh_set_custom_aabb(RID p_mesh, const AABB &p_aabb) {
	changes++;
	rasterizer->mesh_set_custom_aabb(p_mesh, p_aabb);
	_dependency_queue_update(p_mesh, true);
}

void VisualServerRaster::multimesh_set_aabb(RID p_multimesh, const AABB &p_aabb) {
	changes++;
	rasterizer->multimesh_set_aabb(p_multimesh, p_aabb);
	_dependency_queue_update(p_multimesh, true);
}

// The calls that start the geometry and add to it neither count a change nor queue anything;
// ending it does both, once the geometry is complete.
void VisualServerRaster::immediate_end(RID p_immediate) {
	changes++;
	rasterizer->immediate_end(p_immediate);
	_dependency_queue_update(p_immediate, true);
}

void VisualServerRaster::immediate_clear(RID p_immediate) {
	changes++;
	rasterizer->immediate_clear(p_immediate);
	_dependency_queue_update(p_immediate, true);
}

// Changes the number of morph targets and brings the weight array of each instance that uses the
// mesh to the same length, so that weights and targets match by index.
void VisualServerRaster::mesh_set_morph_target_count(RID p_mesh, int p_count) {
	rasterizer->mesh_set_morph_target_count(p_mesh, p_count);
	// Read back instead of taken from the argument, so the instances follow the count that the
	// rasterizer really holds.
	int count = rasterizer->mesh_get_morph_target_count(p_mesh);
	Map<RID, DependentSet>::Element *E = instance_dependency_map.find(p_mesh);
	if (!E)
		return;
	E->get().for_each([this, count](const RID &p_instance) {
		Instance *ins = instance_owner.get(p_instance);
		if (!ins)
			return;
		// The old length marks where new weights begin: growing from 2 to 5 sets indices 2, 3 and
		// 4 to zero and leaves 0 and 1 alone, while shrinking makes the loop below run zero times.
		int old = ins->data.morph_values.size();
		ins->data.morph_values.resize(MAX(count, 0));
		// New weights start at rest rather than as whatever the memory held.
		for (int i = old; i < ins->data.morph_values.size(); i++)
			ins->data.morph_values.set(i, 0);
	});
}

// Removes the surface at index 0 until none are left, so no index has to be adjusted as the rest
// move down. A handle that is not a mesh is reported and left alone.
void VisualServerRaster::mesh_clear(RID p_mesh) {
	CHECK_COND(!rasterizer->is_mesh(p_mesh));
	while (rasterizer->mesh_get_surface_count(p_mesh))
		rasterizer->mesh_remove_surface(p_mesh, 0);
}

// Moves one bone and queues the instances attached to the skeleton, since a new pose can change
// the space they fill. A skeleton that no instance uses has no entry in the map and needs no more
// work.
void VisualServerRaster::skeleton_bone_set_transform(RID p_skeleton, int p_bone, const Transform &p_transform) {
	changes++;
	rasterizer->skeleton_bone_set_transform(p_skeleton, p_bone, p_transform);
	Map<RID, InstanceSet>::Element *E = skeleton_dependency_map.find(p_skeleton);
	if (!E)
		return;
	for (InstanceSet::Element *I = E->get().front(); I; I = I->next())
		_instance_queue_update(I->get(), true);
}

bool VisualServerRaster::texture_can_stream(RID p_texture) {
	return false;
}

void VisualServerRaster::mesh_add_custom_surface(RID p_mesh, const Variant &p_data) {
}

void VisualServerRaster::custom_shade_model_set_shader(int p_model, RID p_shader) {
	changes++;
}

RID VisualServerRaster::custom_shade_model_get_shader(int p_model) {
	return RID();
}

void VisualServerRaster::custom_shade_model_set_name(int p_model, const String &p_name) {
}

String VisualServerRaster::custom_shade_model_get_name(int p_model) {
	return String();
}

void VisualServerRaster::custom_shade_model_set_param_info(int p_model, const List<PropertyInfo> &p_info) {
	changes++;
}

void VisualServerRaster::custom_shade_model_get_param_info(int p_model, List<PropertyInfo> *p_out_info) {
}

// ---------------------------------------------------------------------------
// [frame]

Size2 VisualServerRaster::_window_size(int p_screen) const {
	// Without a platform object the window counts as 0 by 0. A viewport that takes its size from
	// the window is then rejected by `_draw_viewport` with an error instead of being drawn.
	if (!OS::get_singleton())
		return Size2();
	OS::VideoMode vm = OS::get_singleton()->get_video_mode(p_screen);
	return Size2(vm.width, vm.height);
}

// Compares all four fields; it decides whether a rectangle has to be sent to the rasterizer again.
static bool _rect_equal(const VisualServer::ViewportRect &a, const VisualServer::ViewportRect &b) {
	return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height;
}

// Draws one complete frame between the rasterizer's begin and end. The counter is reset before the
// drawing and not after it, so a change made while the frame is being drawn still counts for the
// next one.
void VisualServerRaster::draw() {
	changes = 0;
	// Makes the first 3D viewport of the frame read the project settings again; later ones in the
	// same frame reuse those values.
	scene_settings_read = false;
	rasterizer->begin_frame();
	_draw_viewports();
	_draw_cursors_and_margins();
	rasterizer->end_frame();
	draw_extra_frame = rasterizer->needs_to_draw_next_frame();
}

// Render targets are drawn before the screen viewports, so a screen viewport that shows such a
// texture gets this frame's picture. Between the two come the targets that are copied straight to
// the window.
void VisualServerRaster::_draw_viewports() {
	Vector<Viewport *> to_blit;
	Vector<Viewport *> to_disable;

	for (SelfList<Viewport> *E = viewport_update_list.first(); E; E = E->next()) {
		Viewport *vp = E->self();
		CHECK_CONTINUE(!vp);
		// A target updated when visible is skipped unless its texture was used in the previous
		// frame or a capture is waiting. The flag comes from the last loop of this method and so
		// lags one frame: a texture first used in frame 10 is redrawn from frame 11 on.
		if (vp->render_target_update_mode == RENDER_TARGET_UPDATE_WHEN_VISIBLE && !vp->texture_used_last_frame && !vp->queue_capture)
			continue;
		// An empty rectangle means that the target is not copied to the window.
		if (vp->rt_to_screen_rect != Rect2())
			to_blit.push_back(vp);
		rasterizer->set_render_target(vp->render_target, vp->transparent_bg, vp->render_target_vflip);
		_draw_viewport(vp, 0, 0, vp->rect.width, vp->rect.height);
		if (vp->render_target_update_mode == RENDER_TARGET_UPDATE_ONCE) {
			// The mode changes at once, but the viewport leaves the list only after the loop,
			// because unlinking its node here would break the step to the next element.
			to_disable.push_back(vp);
			vp->render_target_update_mode = RENDER_TARGET_UPDATE_DISABLED;
		}
	}

	// Leaves the last render target, so that what follows is drawn to the window.
	rasterizer->set_render_target(RID(), false, false);

	for (int i = 0; i < to_disable.size(); i++)
		viewport_update_list.remove(&to_disable[i]->update_list);

	for (int i = 0; i < to_blit.size(); i++) {
		Size2 win = _window_size(0);
		ViewportRect desired;
		desired.width = win.width;
		desired.height = win.height;
		if (!_rect_equal(viewport_rect, desired)) {
			viewport_rect = desired;
			rasterizer->set_viewport(viewport_rect);
		}
		rasterizer->canvas_begin();
		// The copy replaces what is beneath it, whatever alpha the target holds.
		rasterizer->canvas_disable_blending();
		rasterizer->canvas_begin_rect(Matrix32());
		// The source rectangle has the size of the destination, so the copy is not scaled: a 320
		// by 240 rectangle shows the top-left 320 by 240 pixels of the target.
		Rect2 r = to_blit[i]->rt_to_screen_rect;
		rasterizer->canvas_draw_rect(r, 0, Rect2(Point2(), r.size), to_blit[i]->render_target_texture, Color(1, 1, 1));
	}

	for (Map<RID, int>::Element *E = screen_viewports.front(); E; E = E->next()) {
		Viewport *vp = viewport_owner.owns(E->key()) ? viewport_owner.get(E->key()) : nullptr;
		CHECK_CONTINUE(!vp);
		Size2 win = _window_size(E->get());
		// A zero width or height is replaced by that of the window, each on its own: a rectangle
		// of 0 by 200 on a 1024 by 600 window is drawn 1024 by 200.
		int w = vp->rect.width ? vp->rect.width : (int)win.width;
		int h = vp->rect.height ? vp->rect.height : (int)win.height;
		_draw_viewport(vp, 0, 0, w, h);
	}

	// Runs after all viewports have been drawn, so that uses by the screen viewports are included
	// in what the next frame will see.
	for (SelfList<Viewport> *E = viewport_update_list.first(); E; E = E->next()) {
		Viewport *vp = E->self();
		CHECK_CONTINUE(!vp);
		if (vp->render_target_update_mode == RENDER_TARGET_UPDATE_WHEN_VISIBLE)
			vp->texture_used_last_frame = rasterizer->render_target_renedered_in_frame(vp->render_target);
	}
}

// Draws one viewport: the background or 3D scene first, then its canvases by layer, with the scene
// moved between canvases when the environment uses them as its background. It can be entered again
// while it runs, when a canvas contains another viewport. That is why it restores the previous
// rectangle at the end and treats `canvas_order` as a stack.
void VisualServerRaster::_draw_viewport(Viewport *p_viewport, int p_ofs_x, int p_ofs_y, int p_width, int p_height) {
	ViewportRect old_rect = viewport_rect;

	ViewportRect desired_rect;
	desired_rect.x = p_viewport->rect.x + p_ofs_x;
	desired_rect.y = p_viewport->rect.y + p_ofs_y;
	desired_rect.width = p_width;
	desired_rect.height = p_height;
	// If either size is zero, both are taken from the viewport's own rectangle. A size that is
	// still zero or negative after that is an error, and the method returns before it has changed
	// any state.
	if (!p_width || !p_height) {
		desired_rect.width = p_viewport->rect.width;
		desired_rect.height = p_viewport->rect.height;
	}
	// clang-format off
	CHECK_COND(desired_rect.width<=0 || desired_rect.height<=0);
	// clang-format on

	if (p_viewport->render_target.is_valid() || !_rect_equal(desired_rect, viewport_rect)) {
		// For a render target the rectangle is sent even if it equals the cached one, since the
		// cached value may have been set while another target was active.
		viewport_rect = desired_rect;
		rasterizer->set_viewport(viewport_rect);
	}

	// The viewport stores handles, not pointers, and the scenario or camera may have been freed
	// since. Ownership is therefore tested each time, and a dead handle counts as none.
	Scenario *scenario = scenario_owner.owns(p_viewport->scenario) ? scenario_owner.get(p_viewport->scenario) : nullptr;
	bool has_camera = camera_owner.owns(p_viewport->camera);

	// With a canvas background, canvases up to the environment's maximum layer lie behind the 3D
	// scene. The scene then cannot be drawn first and waits for the right point in the canvas
	// loop.
	bool scenario_draw_canvas_bg = false;
	int scenario_canvas_max_layer = 0;
	if (!p_viewport->hide_canvas && !p_viewport->disable_environment && scenario && scenario->environment.is_valid() && rasterizer->is_environment(scenario->environment)) {
		scenario_draw_canvas_bg = rasterizer->environment_get_background(scenario->environment) == ENV_BG_CANVAS;
		scenario_canvas_max_layer = rasterizer->environment_get_background_param(scenario->environment, ENV_BG_PARAM_CANVAS_MAX_LAYER);
	}
	bool can_draw_3d = !p_viewport->hide_scenario && has_camera && scenario;

	if (scenario_draw_canvas_bg)
		rasterizer->begin_canvas_bg();

	if (!scenario_draw_canvas_bg && can_draw_3d) {
		_draw_viewport_camera(p_viewport, false);
	} else if (p_viewport->render_target_clear_on_new_frame || p_viewport->render_target_clear) {
		// The default colour is made fully transparent beneath a canvas background. A transparent
		// viewport comes last and wins over both, with black at zero alpha.
		Color cc = clear_color;
		if (scenario_draw_canvas_bg)
			cc.a = 0;
		if (p_viewport->transparent_bg)
			cc = Color(0, 0, 0, 0);
		rasterizer->clear_viewport(cc);
		// The explicit request is good for one clear; `viewport_render_target_clear` sets it
		// again.
		p_viewport->render_target_clear = false;
	}

	if (!p_viewport->hide_canvas) {
		// This viewport's entries start where those of the enclosing one end. If the outer
		// viewport holds entries 0 to 2, a nested one with two canvases uses 3 and 4 and then sets
		// the size back to 3.
		const int order_base = canvas_order_size;
		int order_room = p_viewport->canvas_map.size();
		if (!_scratch_reserve(canvas_order, canvas_order_capacity, order_base + order_room, 16)) {
			_err_print_error(__FUNCTION__, __FILE__, __LINE__, "Out of memory: the viewport's canvases are not drawn in this frame.");
			order_room = 0;
		}
		canvas_order_size = order_base + order_room;
		int ordered = 0;
		Rect2 clip_rect(0, 0, viewport_rect.width, viewport_rect.height);
		Rect2 shadow_rect;
		Rasterizer::CanvasLight *lights = nullptr;
		Rasterizer::CanvasLight *lights_with_shadow = nullptr;

		// One pass collects the visible lights of all canvases and the entries to sort. Lights are
		// gathered across the whole viewport because their layer range, not the canvas they belong
		// to, decides later which canvases they reach.
		for (Map<RID, Viewport::CanvasData>::Element *E = p_viewport->canvas_map.front(); E; E = E->next()) {
			Matrix32 xf = p_viewport->global_transform * E->get().transform;
			Canvas *canvas = E->get().canvas;
			for (Map<RID, Rasterizer::CanvasLight *>::Element *L = canvas->lights.front(); L; L = L->next()) {
				Rasterizer::CanvasLight *cl = L->get();
				if (!cl->enabled || !cl->texture.is_valid())
					continue;
				// The lit area is the texture's size times the scale, centred on the light and
				// then shifted by the texture offset. A 256 by 128 texture at scale 2 covers 512
				// by 256 and, without an offset, starts at (-256, -128).
				Size2 tsize(rasterizer->texture_get_width(cl->texture), rasterizer->texture_get_height(cl->texture));
				tsize *= cl->scale;
				Vector2 offset = tsize / 2.0;
				cl->light_rect = Rect2(-offset + cl->texture_offset, tsize);
				cl->light_transform = xf * cl->transform;
				if (!clip_rect.intersects_transformed(cl->light_transform, cl->light_rect))
					continue;
				// The list runs through a field of the light itself, so nothing is allocated. It
				// is rebuilt for each viewport and holds only the lights that touch the visible
				// area.
				cl->renderer_scratch = nullptr;
				cl->next_visible = lights;
				lights = cl;
				// The matrix stretches the unit square over the light's rectangle; its inverse
				// takes a point in the viewport to texture coordinates between 0 and 1. With the
				// 512 by 256 area above and an identity transform, the point (0, 0) becomes (0.5,
				// 0.5), the middle of the texture.
				Matrix32 scale;
				scale.scale(cl->light_rect.size);
				scale.cols[2] = cl->light_rect.pos;
				cl->shader_transform = (cl->light_transform * scale).affine_inverse();
				cl->shader_position = cl->light_transform.get_origin();
				if (cl->shadow_buffer.is_valid()) {
					cl->next_shadowed = lights_with_shadow;
					// The first light sets the rectangle and later ones extend it. Merging the
					// first with the empty initial rectangle would pull the point (0, 0) into the
					// area.
					if (lights_with_shadow)
						shadow_rect = shadow_rect.merge(cl->light_transform.xform(cl->light_rect));
					else
						shadow_rect = cl->light_transform.xform(cl->light_rect);
					lights_with_shadow = cl;
					// The radius is the diagonal of the lit rectangle, before the light's
					// transform: 300 by 400 gives 500.
					cl->radius = cl->light_rect.size.length();
				}
			}
			// False for all canvases when the scratch array could not grow; they are then left
			// out, while the rest of the viewport is still drawn.
			if (ordered < order_room) {
				CanvasOrder &entry = canvas_order[order_base + ordered++];
				entry.layer = E->get().layer;
				entry.canvas_id = E->key().get_id();
				// Points into the viewport's map instead of copying, so the entry has to stay in
				// the map until the drawing loop below has used it.
				entry.data = &E->get();
			}
		}
		SortArray<CanvasOrder> sorter;
		// Sorts only this viewport's slice; the entries below `order_base` belong to viewports
		// that are still being drawn.
		sorter.sort(canvas_order + order_base, ordered);

		// Occluders are looked at only when a visible light has a shadow buffer. They are tested
		// once against the union of the lit areas, and every shadowed light then gets the same
		// list.
		if (lights_with_shadow) {
			Rasterizer::CanvasLightOccluderInstance *occluders = nullptr;
			for (Map<RID, Viewport::CanvasData>::Element *E = p_viewport->canvas_map.front(); E; E = E->next()) {
				Matrix32 xf = p_viewport->global_transform * E->get().transform;
				Canvas *canvas = E->get().canvas;
				for (Map<RID, Rasterizer::CanvasLightOccluderInstance *>::Element *O = canvas->occluders.front(); O; O = O->next()) {
					Rasterizer::CanvasLightOccluderInstance *occ = O->get();
					occ->canvas_transform = xf * occ->transform;
					if (shadow_rect.intersects_transformed(occ->canvas_transform, occ->bounds)) {
						occ->next = occluders;
						occluders = occ;
					}
				}
			}
			// Each light gets its transform's inverse and two distances derived from the radius: a
			// radius of 500 gives 0.5 and 550. The shadow matrix is written back into the light.
			for (Rasterizer::CanvasLight *light = lights_with_shadow; light; light = light->next_shadowed)
				rasterizer->canvas_light_shadow_buffer_update(light->shadow_buffer, light->light_transform.affine_inverse(), light->item_mask, light->radius * 0.001, light->radius * 1.1, occluders, &light->shadow_matrix);
			// Sent without the usual comparison, because updating the shadow buffers may have
			// changed the rasterizer's viewport while the cached value stayed the same.
			rasterizer->set_viewport(viewport_rect);
		}

		// After the sort the first entry has the lowest layer. If even that lies above the
		// maximum, no canvas belongs behind the scene and the scene is drawn before all of them:
		// with a maximum of 0 and layers 1 and 2, for example.
		if (scenario_draw_canvas_bg && ordered && canvas_order[order_base].layer > scenario_canvas_max_layer) {
			_draw_viewport_camera(p_viewport, !can_draw_3d);
			scenario_draw_canvas_bg = false;
		}

		for (int i = 0; i < ordered; i++) {
			// By index: a viewport drawn inside this canvas may grow the array.
			const CanvasOrder entry = canvas_order[order_base + i];
			Matrix32 xf = p_viewport->global_transform * entry.data->transform;
			int layer = entry.layer;
			// The chain is built anew for each canvas from the lights whose range includes its
			// layer. A light with range 0 to 0 reaches a canvas on layer 0 and none on layer 1.
			Rasterizer::CanvasLight *canvas_lights = nullptr;
			for (Rasterizer::CanvasLight *ptr = lights; ptr; ptr = ptr->next_visible) {
				if (layer >= ptr->layer_min && layer <= ptr->layer_max) {
					ptr->next_in_canvas = canvas_lights;
					canvas_lights = ptr;
				}
			}
			_render_canvas(entry.data->canvas, xf, canvas_lights, scenario_draw_canvas_bg);
			// With a maximum of 0 and canvases on layers -1, 0 and 1, the scene is drawn after the
			// one on layer 0, and layer 1 then covers it. Clearing the flag keeps the scene from
			// being drawn twice.
			if (scenario_draw_canvas_bg && layer >= scenario_canvas_max_layer) {
				_draw_viewport_camera(p_viewport, !can_draw_3d);
				scenario_draw_canvas_bg = false;
			}
		}

		// Reached when no canvas got as far as the maximum layer, or when there is none at all;
		// the scene is then drawn over whatever is there.
		if (scenario_draw_canvas_bg) {
			_draw_viewport_camera(p_viewport, !can_draw_3d);
			scenario_draw_canvas_bg = false;
		}
		// Gives the entries back to the enclosing viewport; the memory is kept for later use.
		canvas_order_size = order_base;
	}

	// Taken once the viewport is complete and before the old rectangle returns. One request yields
	// one picture.
	if (p_viewport->queue_capture) {
		rasterizer->capture_viewport(&p_viewport->capture);
		p_viewport->queue_capture = false;
	}

	// Puts back the rectangle of the caller, so that an enclosing viewport can go on drawing its
	// canvases where it left off.
	if (!_rect_equal(viewport_rect, old_rect)) {
		viewport_rect = old_rect;
		rasterizer->set_viewport(viewport_rect);
	}
}

// The settings a frame that draws 3D reads, their names interned once, not
// looked up from their text every frame.
static StaticStringName _setting_shadows_enabled("render/shadows_enabled");
static StaticStringName _setting_room_cull_enabled("render/room_cull_enabled");
static StaticStringName _setting_light_discard_enabled("render/light_discard_enabled");

// Draws the 3D part of a viewport. It makes sure that the settings of this frame have been read
// and that queued instance changes are applied, then picks the normal path or the one without a
// camera. The second path is also taken when the caller asks for it, and may receive a null camera
// or scenario.
void VisualServerRaster::_draw_viewport_camera(Viewport *p_viewport, bool p_ignore_camera) {
	Camera *camera = camera_owner.owns(p_viewport->camera) ? camera_owner.get(p_viewport->camera) : nullptr;
	Scenario *scenario = scenario_owner.owns(p_viewport->scenario) ? scenario_owner.get(p_viewport->scenario) : nullptr;
	if (!scene_settings_read) {
		shadows_enabled = GLOBAL_DEF(_setting_shadows_enabled.get(), true);
		room_cull_enabled = GLOBAL_DEF(_setting_room_cull_enabled.get(), true);
		light_discard_enabled = GLOBAL_DEF(_setting_light_discard_enabled.get(), true);
		scene_settings_read = true;
	}
	// Has to come before the drawing, which would otherwise work with outdated instances.
	_update_instances();
	if (p_ignore_camera || !camera || !scenario)
		_render_no_camera(p_viewport, camera, scenario);
	else
		_render_camera(p_viewport, camera, scenario);
}

// Draws on the window of screen 0 after all viewports, so cursors and bars cover them, and the
// bars, which come second, cover the cursors.
void VisualServerRaster::_draw_cursors_and_margins() {
	Size2 win = _window_size(0);
	int window_w = win.width;
	int window_h = win.height;
	ViewportRect desired;
	desired.width = window_w;
	desired.height = window_h;
	if (!_rect_equal(viewport_rect, desired)) {
		viewport_rect = desired;
		rasterizer->set_viewport(viewport_rect);
	}

	// The canvas state is set before the first rectangle: with no cursor
	// or bar shown, none.
	bool begun = false;
	// Called before each rectangle, but does its work only the first time in a frame.
	const auto begin = [&]() {
		if (begun)
			return;
		begun = true;
		rasterizer->canvas_begin();
		rasterizer->canvas_begin_rect(Matrix32());
	};

	for (int i = 0; i < MAX_CURSORS; i++) {
		if (!cursors[i].visible)
			continue;
		// A cursor without a texture of its own shows the built-in arrow.
		RID tex = cursors[i].texture.is_valid() ? cursors[i].texture : default_cursor_texture;
		if (!tex.is_valid()) {
			_err_print_error(__FUNCTION__, __FILE__, __LINE__, "Condition ' !tex ' is true. Continuing..:");
			continue;
		}
		Point2 size(texture_get_width(tex), texture_get_height(tex));
		begin();
		rasterizer->canvas_draw_rect(Rect2(cursors[i].pos, size), 0, Rect2(), tex, Color(1, 1, 1, 1));
	}

	// On an 800 by 600 window a right margin of 50 gives a bar at x 750 that is 50 wide and 600
	// high.
	const Rect2 bars[4] = {
		Rect2(0, 0, black_margin[0], window_h),                          // left
		Rect2(window_w - black_margin[2], 0, black_margin[2], window_h), // right
		Rect2(0, 0, window_w, black_margin[1]),                          // top
		Rect2(0, window_h - black_margin[3], window_w, black_margin[3]), // bottom
	};
	// The margins and images are stored as left, top, right, bottom, but the bars are drawn as
	// left, right, top, bottom. This table translates: bar 1, the right one, reads index 2.
	const int sides[4] = { 0, 2, 1, 3 };
	for (int i = 0; i < 4; i++) {
		int side = sides[i];
		// An image takes precedence and is stretched over its bar; without one, a margin other
		// than zero is filled with black.
		if (black_image[side].is_valid()) {
			Size2 ts(rasterizer->texture_get_width(black_image[side]), rasterizer->texture_get_height(black_image[side]));
			begin();
			rasterizer->canvas_draw_rect(bars[i], 0, Rect2(Point2(), ts), black_image[side], Color(1, 1, 1));
		} else if (black_margin[side]) {
			begin();
			rasterizer->canvas_draw_rect(bars[i], 0, Rect2(0, 0, 1, 1), RID(), Color(0, 0, 0, 1));
		}
	}

	if (begun)
		rasterizer->canvas_end_rect();
}

void VisualServerRaster::cursor_set_rotation(float p_rotation, int p_cursor) {
	changes++;
	CHECK_INDEX(p_cursor, MAX_CURSORS);
	cursors[p_cursor].rotation = p_rotation;
}

void VisualServerRaster::cursor_set_texture(RID p_texture, const Point2 &p_hotspot, int p_cursor) {
	changes++;
	CHECK_INDEX(p_cursor, MAX_CURSORS);
	cursors[p_cursor].texture = p_texture;
	cursors[p_cursor].hotspot = p_hotspot;
}

void VisualServerRaster::cursor_set_visible(bool p_visible, int p_cursor) {
	changes++;
	CHECK_INDEX(p_cursor, MAX_CURSORS);
	cursors[p_cursor].visible = p_visible;
}

void VisualServerRaster::cursor_set_pos(const Point2 &p_pos, int p_cursor) {
	CHECK_INDEX(p_cursor, MAX_CURSORS);
	// Setting the same position again counts no change. The index is checked before the array is
	// read.
	if (cursors[p_cursor].pos == p_pos)
		return;
	changes++;
	cursors[p_cursor].pos = p_pos;
}

bool VisualServerRaster::is_cursor_visible(int p_cursor) const {
	CHECK_INDEX_V(p_cursor, MAX_CURSORS, false);
	return cursors[p_cursor].visible;
}

Point2 VisualServerRaster::get_cursor_pos(int p_cursor) const {
	CHECK_INDEX_V(p_cursor, MAX_CURSORS, Point2());
	return cursors[p_cursor].pos;
}

void VisualServerRaster::black_bars_set_margins(int p_left, int p_top, int p_right, int p_bottom) {
	// The index order is left, top, right, bottom; the images below use the same one, and
	// `_draw_cursors_and_margins` relies on both.
	black_margin[0] = p_left;
	black_margin[1] = p_top;
	black_margin[2] = p_right;
	black_margin[3] = p_bottom;
}

void VisualServerRaster::black_bars_set_images(RID p_left, RID p_top, RID p_right, RID p_bottom) {
	black_image[0] = p_left;
	black_image[1] = p_top;
	black_image[2] = p_right;
	black_image[3] = p_bottom;
}

// Shows a picture as a complete frame of its own, outside `draw`: it clears the window with the
// given colour, draws the image through a temporary texture and ends the frame. An empty image
// does nothing, not even the clear.
void VisualServerRaster::set_boot_image(const Image &p_image, const Color &p_color, bool p_scale) {
	if (p_image.empty())
		return;
	rasterizer->restore_framebuffer();
	rasterizer->begin_frame();

	Size2 win = _window_size(0);
	int window_w = win.width;
	int window_h = win.height;
	ViewportRect vr;
	vr.width = window_w;
	vr.height = window_h;
	rasterizer->set_viewport(vr);
	rasterizer->clear_viewport(p_color);
	rasterizer->canvas_begin();

	RID texture = texture_create();
	texture_allocate(texture, p_image.get_width(), p_image.get_height(), p_image.get_format(), TEXTURE_FLAG_FILTER);
	texture_set_data(texture, p_image, CUBEMAP_LEFT);
	rasterizer->canvas_begin_rect(Matrix32());

	Rect2 imgrect(0, 0, p_image.get_width(), p_image.get_height());
	Rect2 screenrect;
	if (p_scale) {
		// The image keeps its proportions. A window wider than high is filled in height: 400 by
		// 300 on 1024 by 600 becomes 800 by 600 at x 112. Otherwise the width is filled: on 600 by
		// 1000 the same image becomes 600 by 450 at y 275.
		if (window_w > window_h) {
			screenrect.size.y = window_h;
			screenrect.size.x = imgrect.size.x * window_h / imgrect.size.y;
			screenrect.pos.x = (window_w - screenrect.size.x) / 2;
		} else {
			screenrect.size.x = window_w;
			screenrect.size.y = imgrect.size.y * window_w / imgrect.size.x;
			screenrect.pos.y = (window_h - screenrect.size.y) / 2;
		}
	} else {
		screenrect = imgrect;
		// Unscaled, the image is centred on whole pixels: 400 pixels on a window 801 wide leave
		// 200.5 on the left, which is rounded down to 200.
		screenrect.pos += ((Size2(window_w, window_h) - screenrect.size) / 2.0).floor();
	}
	rasterizer->canvas_draw_rect(screenrect, 0, imgrect, texture, Color(1, 1, 1, 1));
	rasterizer->canvas_end_rect();
	rasterizer->end_frame();
	// The frame is flushed while its texture still exists; only then is the texture freed.
	rasterizer->flush_frame();
	free(texture);
}

// ---------------------------------------------------------------------------
// [viewports]

RID VisualServerRaster::viewport_create() {
	Viewport *viewport = memnew(Viewport);
	// The handle is made before any renderer data, so when it fails there is just the record to
	// delete and nothing is left behind in the rasterizer.
	RID rid = viewport_owner.make_rid(viewport);
	if (!rid.is_valid()) {
		memdelete(viewport);
		CHECK_COND_V(!rid.is_valid(), rid);
	}
	viewport->self = rid;
	viewport->viewport_data = rasterizer->viewport_data_create();
	return rid;
}

void VisualServerRaster::viewport_attach_to_screen(RID p_viewport, int p_screen) {
	changes++;
	Viewport *viewport = viewport_owner.get(p_viewport);
	CHECK_COND(!viewport);
	// Attaching an attached viewport again only changes its screen number.
	screen_viewports[p_viewport] = p_screen;
}

void VisualServerRaster::viewport_detach(RID p_viewport) {
	changes++;
	Viewport *viewport = viewport_owner.get(p_viewport);
	CHECK_COND(!viewport);
	CHECK_COND(!screen_viewports.has(p_viewport));
	screen_viewports.erase(p_viewport);
}

void VisualServerRaster::viewport_set_render_target_to_screen_rect(RID p_viewport, const Rect2 &p_rect) {
	Viewport *viewport = viewport_owner.get(p_viewport);
	CHECK_COND(!viewport);
	viewport->rt_to_screen_rect = p_rect;
}

// Turns a viewport into an off-screen target or back. Asking for the state it is already in
// changes nothing, so the target and its texture handle stay the same.
void VisualServerRaster::viewport_set_as_render_target(RID p_viewport, bool p_enabled) {
	changes++;
	Viewport *viewport = viewport_owner.get(p_viewport);
	CHECK_COND(!viewport);
	if (viewport->render_target.is_valid() == p_enabled)
		return;
	if (p_enabled) {
		viewport->render_target = rasterizer->render_target_create();
		// The target takes the viewport's current size; `viewport_set_rect` passes later sizes on.
		rasterizer->render_target_set_size(viewport->render_target, viewport->rect.width, viewport->rect.height);
		viewport->render_target_texture = rasterizer->render_target_get_texture(viewport->render_target);
		// Only targets that are to be updated are in the list that `draw` walks; a disabled one
		// keeps its texture but is not redrawn.
		if (viewport->render_target_update_mode != RENDER_TARGET_UPDATE_DISABLED)
			viewport_update_list.add(&viewport->update_list);
	} else {
		rasterizer->free(viewport->render_target);
		viewport->render_target = RID();
		viewport->render_target_texture = RID();
		if (viewport->update_list.in_list())
			viewport_update_list.remove(&viewport->update_list);
	}
}

// The viewport is taken out of the update list first and put back if the new mode needs it, so it
// is never linked twice. Drawing turns ONCE into DISABLED, so asking for ONCE again gives one more
// update. A viewport that is not a target just stores the mode, which is used when it becomes one.
void VisualServerRaster::viewport_set_render_target_update_mode(RID p_viewport, RenderTargetUpdateMode p_mode) {
	changes++;
	Viewport *viewport = viewport_owner.get(p_viewport);
	CHECK_COND(!viewport);
	if (viewport->render_target.is_valid() && viewport->update_list.in_list())
		viewport_update_list.remove(&viewport->update_list);
	viewport->render_target_update_mode = p_mode;
	if (viewport->render_target.is_valid() && p_mode != RENDER_TARGET_UPDATE_DISABLED)
		viewport_update_list.add(&viewport->update_list);
}

VisualServer::RenderTargetUpdateMode VisualServerRaster::viewport_get_render_target_update_mode(RID p_viewport) {
	Viewport *viewport = viewport_owner.get(p_viewport);
	CHECK_COND_V(!viewport, RENDER_TARGET_UPDATE_DISABLED);
	return viewport->render_target_update_mode;
}

RID VisualServerRaster::viewport_get_render_target_texture(RID p_viewport) {
	Viewport *viewport = viewport_owner.get(p_viewport);
	CHECK_COND_V(!viewport, RID());
	return viewport->render_target_texture;
}

void VisualServerRaster::viewport_set_render_target_vflip(RID p_viewport, bool p_enabled) {
	Viewport *viewport = viewport_owner.get(p_viewport);
	CHECK_COND(!viewport);
	viewport->render_target_vflip = p_enabled;
}

bool VisualServerRaster::viewport_get_render_target_vflip(RID p_viewport) {
	Viewport *viewport = viewport_owner.get(p_viewport);
	CHECK_COND_V(!viewport, false);
	return viewport->render_target_vflip;
}

void VisualServerRaster::viewport_set_render_target_clear_on_new_frame(RID p_viewport, bool p_enabled) {
	Viewport *viewport = viewport_owner.get(p_viewport);
	CHECK_COND(!viewport);
	viewport->render_target_clear_on_new_frame = p_enabled;
}

bool VisualServerRaster::viewport_get_render_target_clear_on_new_frame(RID p_viewport) {
	Viewport *viewport = viewport_owner.get(p_viewport);
	CHECK_COND_V(!viewport, false);
	return viewport->render_target_clear_on_new_frame;
}

void VisualServerRaster::viewport_render_target_clear(RID p_viewport) {
	Viewport *viewport = viewport_owner.get(p_viewport);
	CHECK_COND(!viewport);
	// Consumed by the next drawing that clears the viewport; it matters when clearing on each new
	// frame is turned off.
	viewport->render_target_clear = true;
}

void VisualServerRaster::viewport_queue_screen_capture(RID p_viewport) {
	changes++;
	Viewport *viewport = viewport_owner.get(p_viewport);
	CHECK_COND(!viewport);
	// The picture is taken at the end of the viewport's next drawing. Until then the request also
	// makes a target that is updated when visible draw even if its texture is not in use.
	viewport->queue_capture = true;
}

Image VisualServerRaster::viewport_get_screen_capture(RID p_viewport) {
	Viewport *viewport = viewport_owner.get(p_viewport);
	CHECK_COND_V(!viewport, Image());
	// Hands the picture over and empties the slot, so a second call returns an empty image, as
	// does a call before the capture has been drawn.
	Image ret = viewport->capture;
	viewport->capture = Image();
	return ret;
}

void VisualServerRaster::viewport_set_rect(RID p_viewport, const ViewportRect &p_rect) {
	changes++;
	Viewport *viewport = viewport_owner.get(p_viewport);
	CHECK_COND(!viewport);
	viewport->rect = p_rect;
	// A render target has to change its size along with the rectangle, or it would keep the old
	// dimensions.
	if (viewport->render_target.is_valid())
		rasterizer->render_target_set_size(viewport->render_target, viewport->rect.width, viewport->rect.height);
}

VisualServer::ViewportRect VisualServerRaster::viewport_get_rect(RID p_viewport) {
	Viewport *viewport = viewport_owner.get(p_viewport);
	CHECK_COND_V(!viewport, ViewportRect());
	return viewport->rect;
}

void VisualServerRaster::viewport_set_hide_scenario(RID p_viewport, bool p_hide) {
	changes++;
	Viewport *viewport = viewport_owner.get(p_viewport);
	CHECK_COND(!viewport);
	viewport->hide_scenario = p_hide;
}

void VisualServerRaster::viewport_set_hide_canvas(RID p_viewport, bool p_hide) {
	changes++;
	Viewport *viewport = viewport_owner.get(p_viewport);
	CHECK_COND(!viewport);
	viewport->hide_canvas = p_hide;
}

void VisualServerRaster::viewport_set_disable_environment(RID p_viewport, bool p_disable) {
	changes++;
	Viewport *viewport = viewport_owner.get(p_viewport);
	CHECK_COND(!viewport);
	viewport->disable_environment = p_disable;
}

void VisualServerRaster::viewport_attach_camera(RID p_viewport, RID p_camera) {
	changes++;
	Viewport *viewport = viewport_owner.get(p_viewport);
	CHECK_COND(!viewport);
	// An empty handle detaches the camera. Any other has to belong to a camera, or the call fails
	// and the viewport keeps the one it had. Just the handle is stored, so freeing the camera
	// needs no work on the viewport.
	if (p_camera.is_valid()) {
		CHECK_COND(!camera_owner.owns(p_camera));
		viewport->camera = p_camera;
	} else {
		viewport->camera = RID();
	}
}

void VisualServerRaster::viewport_set_scenario(RID p_viewport, RID p_scenario) {
	changes++;
	Viewport *viewport = viewport_owner.get(p_viewport);
	CHECK_COND(!viewport);
	if (p_scenario.is_valid()) {
		CHECK_COND(!scenario_owner.owns(p_scenario));
		viewport->scenario = p_scenario;
	} else {
		viewport->scenario = RID();
	}
}

RID VisualServerRaster::viewport_get_attached_camera(RID p_viewport) {
	Viewport *viewport = viewport_owner.get(p_viewport);
	CHECK_COND_V(!viewport, RID());
	return viewport->camera;
}

RID VisualServerRaster::viewport_get_scenario(RID p_viewport) {
	Viewport *viewport = viewport_owner.get(p_viewport);
	CHECK_COND_V(!viewport, RID());
	return viewport->scenario;
}

void VisualServerRaster::viewport_attach_canvas(RID p_viewport, RID p_canvas) {
	changes++;
	Viewport *viewport = viewport_owner.get(p_viewport);
	CHECK_COND(!viewport);
	Canvas *canvas = canvas_owner.get(p_canvas);
	CHECK_COND(!canvas);
	// A second attachment is refused, since a fresh entry would reset the transform and layer that
	// were set for the canvas.
	if (viewport->canvas_map.has(p_canvas)) {
		EXPLAIN("Canvas already attached.");
		CHECK_COND(viewport->canvas_map.has(p_canvas));
	}
	Viewport::CanvasData cd;
	// A raw pointer, valid because freeing the canvas erases this entry through the `viewports`
	// set filled below. The two sides therefore have to be changed together.
	cd.canvas = canvas;
	viewport->canvas_map[p_canvas] = cd;
	canvas->viewports.insert(p_viewport);
}

// Undoes `viewport_attach_canvas` on both sides. The transform and layer go with the entry, so
// attaching the canvas again starts from the defaults.
void VisualServerRaster::viewport_remove_canvas(RID p_viewport, RID p_canvas) {
	changes++;
	Viewport *viewport = viewport_owner.get(p_viewport);
	CHECK_COND(!viewport);
	Canvas *canvas = canvas_owner.get(p_canvas);
	CHECK_COND(!canvas);
	Map<RID, Viewport::CanvasData>::Element *E = viewport->canvas_map.find(p_canvas);
	if (!E) {
		EXPLAIN("Viewport does not contain the canvas");
		CHECK_COND(!E);
	}
	canvas->viewports.erase(p_viewport);
	viewport->canvas_map.erase(E);
}

void VisualServerRaster::viewport_set_canvas_transform(RID p_viewport, RID p_canvas, const Matrix32 &p_transform) {
	changes++;
	Viewport *viewport = viewport_owner.get(p_viewport);
	CHECK_COND(!viewport);
	Map<RID, Viewport::CanvasData>::Element *E = viewport->canvas_map.find(p_canvas);
	if (!E) {
		EXPLAIN("Viewport does not contain the canvas");
		CHECK_COND(!E);
	}
	// Belongs to this pair of viewport and canvas, so one canvas can appear differently in two
	// viewports. When drawn, it is applied before the viewport's global transform.
	E->get().transform = p_transform;
}

Matrix32 VisualServerRaster::viewport_get_canvas_transform(RID p_viewport, RID p_canvas) {
	Viewport *viewport = viewport_owner.get(p_viewport);
	CHECK_COND_V(!viewport, Matrix32());
	Map<RID, Viewport::CanvasData>::Element *E = viewport->canvas_map.find(p_canvas);
	if (!E) {
		EXPLAIN("Viewport does not contain the canvas");
		CHECK_COND_V(!E, Matrix32());
	}
	return E->get().transform;
}

void VisualServerRaster::viewport_set_transparent_background(RID p_viewport, bool p_enabled) {
	changes++;
	Viewport *viewport = viewport_owner.get(p_viewport);
	CHECK_COND(!viewport);
	viewport->transparent_bg = p_enabled;
}

bool VisualServerRaster::viewport_has_transparent_background(RID p_viewport) {
	Viewport *viewport = viewport_owner.get(p_viewport);
	CHECK_COND_V(!viewport, false);
	return viewport->transparent_bg;
}

void VisualServerRaster::viewport_set_global_canvas_transform(RID p_viewport, const Matrix32 &p_transform) {
	changes++;
	Viewport *viewport = viewport_owner.get(p_viewport);
	CHECK_COND(!viewport);
	viewport->global_transform = p_transform;
}

Matrix32 VisualServerRaster::viewport_get_global_canvas_transform(RID p_viewport) {
	Viewport *viewport = viewport_owner.get(p_viewport);
	CHECK_COND_V(!viewport, Matrix32());
	return viewport->global_transform;
}

void VisualServerRaster::viewport_set_canvas_layer(RID p_viewport, RID p_canvas, int p_layer) {
	changes++;
	Viewport *viewport = viewport_owner.get(p_viewport);
	CHECK_COND(!viewport);
	Map<RID, Viewport::CanvasData>::Element *E = viewport->canvas_map.find(p_canvas);
	if (!E) {
		EXPLAIN("Viewport does not contain the canvas");
		CHECK_COND(!E);
	}
	// The layer sets the canvas's place in the drawing order, which lights reach it and, with a
	// canvas background, how it is ordered against the 3D scene.
	E->get().layer = p_layer;
}

// ---------------------------------------------------------------------------
// [cameras]

RID VisualServerRaster::camera_create() {
	Camera *camera = memnew(Camera);
	return camera_owner.make_rid(camera);
}

// Switches the camera to perspective. The orthogonal size is left as it was, since `type` tells
// which of the two values is in use; `camera_set_orthogonal` leaves the angle alone in the same
// way.
void VisualServerRaster::camera_set_perspective(RID p_camera, float p_fov_degrees, float p_z_near, float p_z_far) {
	changes++;
	Camera *camera = camera_owner.get(p_camera);
	CHECK_COND(!camera);
	camera->type = Camera::PERSPECTIVE;
	camera->fov = p_fov_degrees;
	camera->z_near = p_z_near;
	camera->z_far = p_z_far;
}

void VisualServerRaster::camera_set_orthogonal(RID p_camera, float p_size, float p_z_near, float p_z_far) {
	changes++;
	Camera *camera = camera_owner.get(p_camera);
	CHECK_COND(!camera);
	camera->type = Camera::ORTHOGONAL;
	camera->size = p_size;
	camera->z_near = p_z_near;
	camera->z_far = p_z_far;
}

void VisualServerRaster::camera_set_transform(RID p_camera, const Transform &p_transform) {
	changes++;
	Camera *camera = camera_owner.get(p_camera);
	CHECK_COND(!camera);
	// Scale and skew are removed and only rotation and position remain, so a camera placed under a
	// parent scaled by 2 does not carry that scale into its view.
	camera->transform = p_transform.orthonormalized();
}

void VisualServerRaster::camera_set_visible_layers(RID p_camera, uint32_t p_layers) {
	changes++;
	Camera *camera = camera_owner.get(p_camera);
	CHECK_COND(!camera);
	// A bit mask with one bit per layer.
	camera->visible_layers = p_layers;
}

uint32_t VisualServerRaster::camera_get_visible_layers(RID p_camera) {
	Camera *camera = camera_owner.get(p_camera);
	CHECK_COND_V(!camera, 0);
	return camera->visible_layers;
}

void VisualServerRaster::camera_set_environment(RID p_camera, RID p_environment) {
	Camera *camera = camera_owner.get(p_camera);
	CHECK_COND(!camera);
	camera->environment = p_environment;
}

RID VisualServerRaster::camera_get_environment(RID p_camera) {
	Camera *camera = camera_owner.get(p_camera);
	CHECK_COND_V(!camera, RID());
	return camera->environment;
}

void VisualServerRaster::camera_set_use_vertical_aspect(RID p_camera, bool p_enabled) {
	Camera *camera = camera_owner.get(p_camera);
	CHECK_COND(!camera);
	camera->vertical_aspect = p_enabled;
}

bool VisualServerRaster::camera_is_using_vertical_aspect(RID p_camera, bool p_ignored) {
	Camera *camera = camera_owner.get(p_camera);
	CHECK_COND_V(!camera, false);
	return camera->vertical_aspect;
}
