#pragma once

// A visual server for the 2D node tests: the raster server with its canvas
// item calls recorded, in order, as "name(item, args)" texts, and then carried
// out by the raster server, so tests can read its state back as well.

#include <string>
#include <unordered_set>
#include <vector>

#include "core/math/math_2d.h"
#include "core/rid.h"
#include "servers/visual/visual_server_raster.h"
#include "tests/support/recording_rasterizer.h"

class CanvasRecordingServer : public VisualServerRaster {
	std::unordered_set<uint32_t> items; // canvas items made through this server

	static std::string num(double p_v) {
		char buf[32];
		snprintf(buf, sizeof(buf), "%g", p_v + 0.0); // -0 prints as 0
		return buf;
	}
	static std::string v2(const Vector2 &p_v) { return "(" + num(p_v.x) + "," + num(p_v.y) + ")"; }
	static std::string rect(const Rect2 &p_r) { return "[" + v2(p_r.pos) + v2(p_r.size) + "]"; }
	static std::string m32(const Matrix32 &p_m) { return v2(p_m.cols[0]) + v2(p_m.cols[1]) + v2(p_m.cols[2]); }

	void rec(const char *p_name, RID p_item, const std::string &p_args = "") {
		calls.push_back(std::string(p_name) + "(" + std::to_string(p_item.get_id()) + (p_args.empty() ? "" : "," + p_args) + ")");
	}

public:
	std::vector<std::string> calls;

	// The calls whose text starts with p_prefix, in order.
	std::vector<std::string> filtered(const std::string &p_prefix) const {
		std::vector<std::string> out;
		for (const std::string &c : calls)
			if (c.compare(0, p_prefix.size(), p_prefix) == 0)
				out.push_back(c);
		return out;
	}
	int count(const std::string &p_prefix) const { return (int)filtered(p_prefix).size(); }

	RID canvas_item_create() override {
		RID r = VisualServerRaster::canvas_item_create();
		items.insert(r.get_id());
		rec("canvas_item_create", r);
		return r;
	}
	void free(RID p_rid) override {
		if (items.erase(p_rid.get_id()))
			rec("free", p_rid);
		VisualServerRaster::free(p_rid);
	}
	void canvas_set_modulate(RID p_canvas, const Color &p_color) override {
		rec("canvas_set_modulate", p_canvas, num(p_color.r) + "," + num(p_color.g) + "," + num(p_color.b) + "," + num(p_color.a));
		VisualServerRaster::canvas_set_modulate(p_canvas, p_color);
	}
	void canvas_item_set_parent(RID p_item, RID p_parent) override {
		rec("canvas_item_set_parent", p_item, std::to_string(p_parent.get_id()));
		VisualServerRaster::canvas_item_set_parent(p_item, p_parent);
	}
	void canvas_item_set_visible(RID p_item, bool p_visible) override {
		rec("canvas_item_set_visible", p_item, p_visible ? "true" : "false");
		VisualServerRaster::canvas_item_set_visible(p_item, p_visible);
	}
	void canvas_item_set_light_mask(RID p_item, int p_mask) override {
		rec("canvas_item_set_light_mask", p_item, std::to_string(p_mask));
		VisualServerRaster::canvas_item_set_light_mask(p_item, p_mask);
	}
	void canvas_item_set_blend_mode(RID p_item, MaterialBlendMode p_mode) override {
		rec("canvas_item_set_blend_mode", p_item, std::to_string(p_mode));
		VisualServerRaster::canvas_item_set_blend_mode(p_item, p_mode);
	}
	void canvas_item_set_transform(RID p_item, const Matrix32 &p_transform) override {
		rec("canvas_item_set_transform", p_item, m32(p_transform));
		VisualServerRaster::canvas_item_set_transform(p_item, p_transform);
	}
	void canvas_item_set_opacity(RID p_item, float p_opacity) override {
		rec("canvas_item_set_opacity", p_item, num(p_opacity));
		VisualServerRaster::canvas_item_set_opacity(p_item, p_opacity);
	}
	void canvas_item_set_self_opacity(RID p_item, float p_opacity) override {
		rec("canvas_item_set_self_opacity", p_item, num(p_opacity));
		VisualServerRaster::canvas_item_set_self_opacity(p_item, p_opacity);
	}
	void canvas_item_set_on_top(RID p_item, bool p_enabled) override {
		rec("canvas_item_set_on_top", p_item, p_enabled ? "true" : "false");
		VisualServerRaster::canvas_item_set_on_top(p_item, p_enabled);
	}
	void canvas_item_add_line(RID p_item, const Vector2 &p_from, const Vector2 &p_to, const Color &p_color, float p_width) override {
		rec("canvas_item_add_line", p_item, v2(p_from) + v2(p_to) + "," + num(p_width));
		VisualServerRaster::canvas_item_add_line(p_item, p_from, p_to, p_color, p_width);
	}
	void canvas_item_add_rect(RID p_item, const Rect2 &p_rect, const Color &p_color) override {
		rec("canvas_item_add_rect", p_item, rect(p_rect));
		VisualServerRaster::canvas_item_add_rect(p_item, p_rect, p_color);
	}
	void canvas_item_add_circle(RID p_item, const Vector2 &p_pos, float p_radius, const Color &p_color) override {
		rec("canvas_item_add_circle", p_item, v2(p_pos) + "," + num(p_radius));
		VisualServerRaster::canvas_item_add_circle(p_item, p_pos, p_radius, p_color);
	}
	void canvas_item_add_texture_rect(RID p_item, const Rect2 &p_rect, RID p_texture, bool p_tile, const Color &p_modulate, bool p_transpose) override {
		rec("canvas_item_add_texture_rect", p_item, rect(p_rect));
		VisualServerRaster::canvas_item_add_texture_rect(p_item, p_rect, p_texture, p_tile, p_modulate, p_transpose);
	}
	void canvas_item_add_texture_rect_region(RID p_item, const Rect2 &p_rect, RID p_texture, const Rect2 &p_src_rect, const Color &p_modulate, bool p_transpose) override {
		rec("canvas_item_add_texture_rect_region", p_item, rect(p_rect) + rect(p_src_rect));
		VisualServerRaster::canvas_item_add_texture_rect_region(p_item, p_rect, p_texture, p_src_rect, p_modulate, p_transpose);
	}
	// A run is logged as its regions, one call each.
	void canvas_item_add_texture_rect_regions(RID p_item, RID p_texture, const CanvasTextureRegion *p_regions, int p_count) override {
		VisualServer::canvas_item_add_texture_rect_regions(p_item, p_texture, p_regions, p_count);
	}
	void canvas_item_add_primitive(RID p_item, const Vector<Vector2> &p_points, const Vector<Color> &p_colors, const Vector<Vector2> &p_uvs, RID p_texture, float p_width) override {
		rec("canvas_item_add_primitive", p_item, std::to_string(p_points.size()) + "," + std::to_string(p_texture.get_id()));
		VisualServerRaster::canvas_item_add_primitive(p_item, p_points, p_colors, p_uvs, p_texture, p_width);
	}
	void canvas_item_add_polygon(RID p_item, const Vector<Vector2> &p_points, const Vector<Color> &p_colors, const Vector<Vector2> &p_uvs, RID p_texture) override {
		rec("canvas_item_add_polygon", p_item, std::to_string(p_points.size()) + "," + std::to_string(p_colors.size()) + "," + std::to_string(p_texture.get_id()));
		VisualServerRaster::canvas_item_add_polygon(p_item, p_points, p_colors, p_uvs, p_texture);
	}
	void canvas_item_add_set_transform(RID p_item, const Matrix32 &p_transform) override {
		rec("canvas_item_add_set_transform", p_item, m32(p_transform));
		VisualServerRaster::canvas_item_add_set_transform(p_item, p_transform);
	}
	void canvas_item_set_sort_children_by_y(RID p_item, bool p_enabled) override {
		rec("canvas_item_set_sort_children_by_y", p_item, p_enabled ? "true" : "false");
		VisualServerRaster::canvas_item_set_sort_children_by_y(p_item, p_enabled);
	}
	void canvas_item_set_z(RID p_item, int p_z) override {
		rec("canvas_item_set_z", p_item, std::to_string(p_z));
		VisualServerRaster::canvas_item_set_z(p_item, p_z);
	}
	void canvas_item_set_z_as_relative_to_parent(RID p_item, bool p_enabled) override {
		rec("canvas_item_set_z_as_relative_to_parent", p_item, p_enabled ? "true" : "false");
		VisualServerRaster::canvas_item_set_z_as_relative_to_parent(p_item, p_enabled);
	}
	void canvas_item_set_copy_to_backbuffer(RID p_item, bool p_enabled, const Rect2 &p_rect) override {
		rec("canvas_item_set_copy_to_backbuffer", p_item, std::string(p_enabled ? "true" : "false") + rect(p_rect));
		VisualServerRaster::canvas_item_set_copy_to_backbuffer(p_item, p_enabled, p_rect);
	}
	void canvas_item_clear(RID p_item) override {
		rec("canvas_item_clear", p_item);
		VisualServerRaster::canvas_item_clear(p_item);
	}
	void canvas_item_raise(RID p_item) override {
		rec("canvas_item_raise", p_item);
		VisualServerRaster::canvas_item_raise(p_item);
	}
	void canvas_item_set_material(RID p_item, RID p_material) override {
		rec("canvas_item_set_material", p_item, std::to_string(p_material.get_id()));
		VisualServerRaster::canvas_item_set_material(p_item, p_material);
	}
	void canvas_item_set_use_parent_material(RID p_item, bool p_enabled) override {
		rec("canvas_item_set_use_parent_material", p_item, p_enabled ? "true" : "false");
		VisualServerRaster::canvas_item_set_use_parent_material(p_item, p_enabled);
	}
	// Indices, then points, colours and texture coordinates, then the texture.
	void canvas_item_add_triangle_array(RID p_item, const Vector<int> &p_indices, const Vector<Vector2> &p_points, const Vector<Color> &p_colors, const Vector<Vector2> &p_uvs, RID p_texture, int p_count) override {
		std::string a = "[";
		for (int i = 0; i < p_indices.size(); i++)
			a += (i ? "," : "") + std::to_string(p_indices[i]);
		a += "][";
		for (int i = 0; i < p_points.size(); i++)
			a += v2(p_points[i]);
		a += "]," + std::to_string(p_colors.size()) + ",[";
		for (int i = 0; i < p_uvs.size(); i++)
			a += v2(p_uvs[i]);
		rec("canvas_item_add_triangle_array", p_item, a + "]," + std::to_string(p_texture.get_id()) + "," + std::to_string(p_count));
		VisualServerRaster::canvas_item_add_triangle_array(p_item, p_indices, p_points, p_colors, p_uvs, p_texture, p_count);
	}

	// Canvas lights and occluders: recorded, then kept by the raster server.
	void canvas_light_attach_to_canvas(RID p_light, RID p_canvas) override {
		rec("canvas_light_attach_to_canvas", p_light, std::to_string(p_canvas.get_id()));
		VisualServerRaster::canvas_light_attach_to_canvas(p_light, p_canvas);
	}
	void canvas_light_set_enabled(RID p_light, bool p_enabled) override {
		rec("canvas_light_set_enabled", p_light, p_enabled ? "true" : "false");
		VisualServerRaster::canvas_light_set_enabled(p_light, p_enabled);
	}
	void canvas_light_set_transform(RID p_light, const Matrix32 &p_transform) override {
		rec("canvas_light_set_transform", p_light, m32(p_transform));
		VisualServerRaster::canvas_light_set_transform(p_light, p_transform);
	}
	void canvas_light_set_z_range(RID p_light, int p_min_z, int p_max_z) override {
		rec("canvas_light_set_z_range", p_light, std::to_string(p_min_z) + "," + std::to_string(p_max_z));
		VisualServerRaster::canvas_light_set_z_range(p_light, p_min_z, p_max_z);
	}
	void canvas_light_set_mode(RID p_light, CanvasLightMode p_mode) override {
		rec("canvas_light_set_mode", p_light, std::to_string(p_mode));
		VisualServerRaster::canvas_light_set_mode(p_light, p_mode);
	}
	void canvas_light_set_shadow_buffer_size(RID p_light, int p_size) override {
		rec("canvas_light_set_shadow_buffer_size", p_light, std::to_string(p_size));
		VisualServerRaster::canvas_light_set_shadow_buffer_size(p_light, p_size);
	}
	void canvas_light_set_texture_offset(RID p_light, const Vector2 &p_offset) override {
		rec("canvas_light_set_texture_offset", p_light, v2(p_offset));
		VisualServerRaster::canvas_light_set_texture_offset(p_light, p_offset);
	}
	void canvas_light_occluder_attach_to_canvas(RID p_occluder, RID p_canvas) override {
		rec("canvas_light_occluder_attach_to_canvas", p_occluder, std::to_string(p_canvas.get_id()));
		VisualServerRaster::canvas_light_occluder_attach_to_canvas(p_occluder, p_canvas);
	}
	void canvas_light_occluder_set_polygon(RID p_occluder, RID p_polygon) override {
		rec("canvas_light_occluder_set_polygon", p_occluder, std::to_string(p_polygon.get_id()));
		VisualServerRaster::canvas_light_occluder_set_polygon(p_occluder, p_polygon);
	}
	void canvas_light_occluder_set_transform(RID p_occluder, const Matrix32 &p_transform) override {
		rec("canvas_light_occluder_set_transform", p_occluder, m32(p_transform));
		VisualServerRaster::canvas_light_occluder_set_transform(p_occluder, p_transform);
	}
	void canvas_light_occluder_set_light_mask(RID p_occluder, int p_mask) override {
		rec("canvas_light_occluder_set_light_mask", p_occluder, std::to_string(p_mask));
		VisualServerRaster::canvas_light_occluder_set_light_mask(p_occluder, p_mask);
	}
	void canvas_occluder_polygon_set_shape(RID p_polygon, const DVector<Vector2> &p_shape, bool p_closed) override {
		std::string a;
		for (int i = 0; i < p_shape.size(); i++)
			a += v2(p_shape[i]);
		rec("canvas_occluder_polygon_set_shape", p_polygon, a + "," + (p_closed ? "true" : "false"));
		VisualServerRaster::canvas_occluder_polygon_set_shape(p_polygon, p_shape, p_closed);
	}
	void canvas_occluder_polygon_set_cull_mode(RID p_polygon, CanvasOccluderPolygonCullMode p_mode) override {
		rec("canvas_occluder_polygon_set_cull_mode", p_polygon, std::to_string(p_mode));
		VisualServerRaster::canvas_occluder_polygon_set_cull_mode(p_polygon, p_mode);
	}

	explicit CanvasRecordingServer(Rasterizer *p_rasterizer)
	    : VisualServerRaster(p_rasterizer) {}
};
