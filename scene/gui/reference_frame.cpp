/*
 * Answers the draw notification by painting an editor-only border.
 */
#include "scene/gui/reference_frame.h"

#include "scene/main/scene_main_loop.h"

void ReferenceFrame::_notification(int p_what) {
	// Tree membership is tested before get_tree() is dereferenced.
	if (p_what != NOTIFICATION_DRAW || !is_inside_tree() || !get_tree()->is_editor_hint()) {
		return;
	}
	draw_style_box(get_stylebox("border"), Rect2(Point2(), get_size()));
}
