#ifndef ORVANE_SCENE_2D_LIGHT_2D_H
#define ORVANE_SCENE_2D_LIGHT_2D_H

// Light2D: a Node2D putting one canvas light of the visual server into the
// canvas of its world. The node keeps its own copy of every setting and
// forwards each to the server when it is set, checked by nothing here (the
// server refuses what it refuses; the node still reports the value set).
// Construction sends nothing, so the server light starts with the server's
// defaults, which agree with the node's except the shadow item mask: the
// server starts with all bits set, the node reports 1 until it is set.
//
// The light is attached to the canvas once per entry into the tree and gets
// its transform with the first transform notification; visibility does not
// reach it (only set_enabled switches it off).

#include "scene/2d/node_2d.h"
#include "scene/resources/texture.h"

class Light2D : public Node2D {
	OV_CLASS(Light2D, Node2D);

public:
	// Passed to the server unchanged as its canvas light mode.
	enum Mode : int {
		MODE_ADD,
		MODE_SUB,
		MODE_MIX,
	};

private:
	RID canvas_light;
	bool enabled = true;
	bool shadow = false;
	Color color = Color(1, 1, 1);
	Color shadow_color = Color(0, 0, 0, 0);
	float height = 0;
	float _scale = 1;
	float energy = 1;
	int z_min = -1024;
	int z_max = 1024;
	int layer_min = 0;
	int layer_max = 0;
	int item_mask = 1;
	int item_shadow_mask = 1;
	int shadow_buffer_size = 2048;
	float shadow_esm_multiplier = 80;
	Mode mode = MODE_ADD;
	Ref<Texture> texture;
	Vector2 texture_offset;

protected:
	void _notification(int p_what);
	static void _bind_methods();

public:
	void edit_set_pivot(const Point2 &p_pivot) override;
	Point2 edit_get_pivot() const override;
	bool edit_has_pivot() const override;

	void set_enabled(bool p_enabled);
	bool is_enabled() const { return enabled; }
	void set_texture(const Ref<Texture> &p_texture);
	Ref<Texture> get_texture() const { return texture; }
	void set_texture_offset(const Vector2 &p_offset);
	Vector2 get_texture_offset() const { return texture_offset; }
	void set_color(const Color &p_color);
	Color get_color() const { return color; }
	void set_height(float p_height);
	float get_height() const { return height; }
	void set_energy(float p_energy);
	float get_energy() const { return energy; }
	void set_texture_scale(float p_scale);
	float get_texture_scale() const { return _scale; }
	void set_z_range_min(int p_min_z);
	int get_z_range_min() const { return z_min; }
	void set_z_range_max(int p_max_z);
	int get_z_range_max() const { return z_max; }
	void set_layer_range_min(int p_min_layer);
	int get_layer_range_min() const { return layer_min; }
	void set_layer_range_max(int p_max_layer);
	int get_layer_range_max() const { return layer_max; }
	void set_item_mask(int p_mask);
	int get_item_mask() const { return item_mask; }
	void set_item_shadow_mask(int p_mask);
	int get_item_shadow_mask() const { return item_shadow_mask; }
	void set_mode(Mode p_mode);
	Mode get_mode() const { return mode; }
	void set_shadow_enabled(bool p_enabled);
	bool is_shadow_enabled() const { return shadow; }
	void set_shadow_buffer_size(int p_size);
	int get_shadow_buffer_size() const { return shadow_buffer_size; }
	void set_shadow_esm_multiplier(float p_multiplier);
	float get_shadow_esm_multiplier() const { return shadow_esm_multiplier; }
	void set_shadow_color(const Color &p_shadow_color);
	Color get_shadow_color() const { return shadow_color; }

	Rect2 get_item_rect() const override;

	// For tests: the server light.
	RID get_light_rid() const { return canvas_light; }

	Light2D();
	~Light2D();
};

#endif // ORVANE_SCENE_2D_LIGHT_2D_H
