/*
 * Holds the parts of the recording renderer that do more than log a name: making, testing,
 * counting and freeing handles, rendering canvas lists and emptying the frame's lists. _make
 * enters each handle with its kind in live, _is and live_count read that map, and free takes the
 * entry out again. The functions here that log do so before they check or change anything, so a
 * rejected call still shows in calls.
 */
#include "tests/support/recording_rasterizer.h"

RID RecordingRasterizer::_make(Kind p_kind, const char *p_name) {
	_log(p_name);
	// The owner maps handles to nothing: the kind lives in `live`.
	RID rid = owner.make_rid(nullptr);
	live[rid.get_id()] = p_kind;
	return rid;
}

bool RecordingRasterizer::_is(RID p_rid, Kind p_kind) const {
	const Kind *k = live.getptr(p_rid.get_id());
	return k && *k == p_kind;
}

int RecordingRasterizer::live_count(Kind p_kind) const {
	int n = 0;
	const uint32_t *id = nullptr;
	while ((id = live.next(id))) {
		if (live[*id] == p_kind)
			n++;
	}
	return n;
}

int RecordingRasterizer::count(const std::string &p_name) const {
	int n = 0;
	for (const std::string &c : calls)
		n += c == p_name;
	return n;
}

void RecordingRasterizer::set_viewport(const VisualServer::ViewportRect &p_rect) {
	_log("set_viewport");
	last_viewport = p_rect;
}

void RecordingRasterizer::clear_viewport(const Color &p_color) {
	_log("clear_viewport");
	last_clear_color = p_color;
}

void RecordingRasterizer::end_frame() {
	_log("end_frame");
	frames++;
}

void RecordingRasterizer::free(RID p_rid) {
	_log("free");
	CHECK_COND(!live.has(p_rid.get_id()));
	// A render target takes its lazily made texture with it, so freeing one target can lower
	// live_count() by two.
	if (render_target_textures.has(p_rid.get_id())) {
		RID texture = render_target_textures[p_rid.get_id()];
		live.erase(texture.get_id());
		owner.free(texture);
		render_target_textures.erase(p_rid.get_id());
	}
	live.erase(p_rid.get_id());
	mesh_storage.freed(p_rid);
	owner.free(p_rid);
}

RID RecordingRasterizer::render_target_get_texture(RID p_render_target) {
	_log("render_target_get_texture");
	CHECK_COND_V(!_is(p_render_target, Kind::RENDER_TARGET), RID());
	if (!render_target_textures.has(p_render_target.get_id())) {
		bool was_recording = recording;
		recording = false; // made here, not by a texture_create call
		render_target_textures[p_render_target.get_id()] = _make(Kind::TEXTURE, "texture_create");
		recording = was_recording;
	}
	return render_target_textures[p_render_target.get_id()];
}

int RecordingRasterizer::get_render_info(VisualServer::RenderInfo p_info) {
	return 0;
}

bool RecordingRasterizer::needs_to_draw_next_frame() {
	return draw_next_frame;
}

bool RecordingRasterizer::has_feature(VisualServer::Features p_feature) {
	return p_feature == VisualServer::FEATURE_RESERVED_0;
}

void RecordingRasterizer::canvas_render_items(CanvasItem *p_item_list, int p_z, const Color &p_modulate, CanvasLight *p_lights) {
	_log("canvas_render_items");
	// Like a real renderer, draw and consume the embedded viewport requests.
	for (CanvasItem *ci = p_item_list; ci; ci = ci->next_in_z) {
		if (!ci->viewport_draw)
			continue;
		CanvasItem::ViewportDraw *vd = ci->viewport_draw;
		// Detached before the draw, so a nested walk over the same item can't draw or delete the
		// request a second time.
		ci->viewport_draw = nullptr;
		if (draw_viewport_func)
			draw_viewport_func(vd->server, vd->viewport, vd->rect);
		memdelete(vd);
	}
	// Tested only here because the requests above must be consumed and deleted even when nothing
	// is recorded.
	if (!recording)
		return;
	CanvasBatch batch;
	batch.z = p_z;
	batch.modulate = p_modulate;
	for (CanvasItem *ci = p_item_list; ci; ci = ci->next_in_z)
		batch.items.push_back(ci);
	for (CanvasLight *l = p_lights; l; l = l->next_in_canvas)
		batch.lights.push_back(l);
	// Pushed after the nested draws, so batches recorded during them come before this one, though
	// its name was logged first.
	canvas_batches.push_back(batch);
}

void RecordingRasterizer::clear_frame() {
	calls.clear();
	geometry.clear();
	lights_added.clear();
	canvas_batches.clear();
}
