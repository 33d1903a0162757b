/*
 * Entering the tree asks for a redraw, which leads to the cross; its arms reach 10 units from the
 * origin and so just span the item rectangle.
 */
#include "scene/2d/position_2d.h"

#include "scene/main/scene_main_loop.h"

void Position2D::_draw_cross() {
	draw_line(Point2(-10, 0), Point2(+10, 0), Color(1, 0.5, 0.5));
	draw_line(Point2(0, -10), Point2(0, +10), Color(0.5, 1, 0.5));
}

Rect2 Position2D::get_item_rect() const {
	return Rect2(Point2(-10, -10), Size2(20, 20));
}

void Position2D::_notification(int p_what) {
	switch (p_what) {
		case NOTIFICATION_ENTER_TREE:
			update();
			break;
		case NOTIFICATION_DRAW:
			if (!is_inside_tree() || !get_tree()->is_editor_hint()) {
				break;
			}
			_draw_cross();
			break;
	}
}
