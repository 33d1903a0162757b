#ifndef ORVANE_SCENE_2D_BACK_BUFFER_COPY_H
#define ORVANE_SCENE_2D_BACK_BUFFER_COPY_H

// BackBufferCopy: asks the visual server to copy what is drawn so far (its
// rectangle, in local coordinates, or the whole viewport) into the back
// buffer before its canvas item is drawn, for canvas shaders that read the
// screen. The request belongs to the canvas item and is sent from
// construction on; it draws nothing itself.

#include "scene/2d/node_2d.h"

class BackBufferCopy : public Node2D {
	OV_CLASS(BackBufferCopy, Node2D);

public:
	enum CopyMode : int {
		COPY_MODE_DISABLED,
		COPY_MODE_RECT,
		COPY_MODE_VIEWPORT,
	};

private:
	Rect2 rect = Rect2(-100, -100, 200, 200);
	CopyMode copy_mode = COPY_MODE_RECT;

	void _update_copy_mode();

protected:
	static void _bind_methods();

public:
	void set_rect(const Rect2 &p_rect);
	Rect2 get_rect() const;
	void set_copy_mode(CopyMode p_mode);
	CopyMode get_copy_mode() const;

	Rect2 get_item_rect() const override;

	BackBufferCopy();
};

#endif // ORVANE_SCENE_2D_BACK_BUFFER_COPY_H
