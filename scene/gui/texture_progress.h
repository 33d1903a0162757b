#ifndef ORVANE_SCENE_GUI_TEXTURE_PROGRESS_H
#define ORVANE_SCENE_GUI_TEXTURE_PROGRESS_H

// TextureProgress: an under texture, the left unit-value share of the
// progress texture, and an over texture, all unscaled from the top-left.

#include "scene/gui/range.h"

class TextureProgress : public Range {
	OV_CLASS(TextureProgress, Range);

	Ref<Texture> under;
	Ref<Texture> progress;
	Ref<Texture> over;

protected:
	void _notification(int p_what);
	static void _bind_methods();

public:
	void set_under_texture(const Ref<Texture> &p_texture);
	Ref<Texture> get_under_texture() const { return under; }
	void set_progress_texture(const Ref<Texture> &p_texture);
	Ref<Texture> get_progress_texture() const { return progress; }
	void set_over_texture(const Ref<Texture> &p_texture);
	Ref<Texture> get_over_texture() const { return over; }
	Size2 get_minimum_size() const override;
};

#endif // ORVANE_SCENE_GUI_TEXTURE_PROGRESS_H
