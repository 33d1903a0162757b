#include "servers/visual/rasterizer.h"

// The local rectangle of one command; `r_transform` is set (and true
// returned) by a transform command, which merges nothing itself.
static bool _command_rect(const Rasterizer::CanvasItem::Command *p_cmd, Rect2 &r_rect, Matrix32 &r_transform) {
	typedef Rasterizer::CanvasItem CI;
	r_rect = Rect2();
	switch (p_cmd->type) {
		case CI::Command::TYPE_LINE: {
			const CI::CommandLine *line = static_cast<const CI::CommandLine *>(p_cmd);
			r_rect.pos = line->from;
			r_rect.expand_to(line->to);
		} break;
		case CI::Command::TYPE_RECT:
			r_rect = static_cast<const CI::CommandRect *>(p_cmd)->rect;
			break;
		case CI::Command::TYPE_STYLE:
			r_rect = static_cast<const CI::CommandStyle *>(p_cmd)->rect;
			break;
		case CI::Command::TYPE_PRIMITIVE:
		case CI::Command::TYPE_POLYGON: {
			const Vector<Point2> &points = p_cmd->type == CI::Command::TYPE_PRIMITIVE ? static_cast<const CI::CommandPrimitive *>(p_cmd)->points : static_cast<const CI::CommandPolygon *>(p_cmd)->points;
			// An empty primitive has no first point: it stays at the origin.
			for (int i = 0; i < points.size(); i++) {
				if (i == 0)
					r_rect.pos = points[0];
				else
					r_rect.expand_to(points[i]);
			}
		} break;
		case CI::Command::TYPE_POLYGON_PTR: {
			const CI::CommandPolygonPtr *poly = static_cast<const CI::CommandPolygonPtr *>(p_cmd);
			if (!poly->points)
				break;
			for (int i = 0; i < poly->count; i++) {
				const Point2 &p = poly->points[poly->indices ? poly->indices[i] : i];
				if (i == 0)
					r_rect.pos = p;
				else
					r_rect.expand_to(p);
			}
		} break;
		case CI::Command::TYPE_CIRCLE: {
			const CI::CommandCircle *circle = static_cast<const CI::CommandCircle *>(p_cmd);
			r_rect.pos = circle->pos - Point2(circle->radius, circle->radius);
			r_rect.size = Point2(circle->radius * 2.0, circle->radius * 2.0);
		} break;
		case CI::Command::TYPE_TRANSFORM:
			r_transform = static_cast<const CI::CommandTransform *>(p_cmd)->transform;
			return true;
		case CI::Command::TYPE_BLEND_MODE:
		case CI::Command::TYPE_CLIP_IGNORE:
			// Merged as an empty rectangle at the origin, like the others.
			break;
	}
	return false;
}

// A transform command applies to the rectangle of the one command that
// directly follows it, not to the rest of the list.
const Rect2 &Rasterizer::CanvasItem::get_rect() const {
	if (custom_rect || !rect_dirty)
		return rect;

	rect = Rect2();
	Matrix32 pending;
	bool pending_applies = false;
	bool first = true;
	for (int i = 0; i < commands.size(); i++) {
		Rect2 r;
		if (_command_rect(commands[i], r, pending)) {
			pending_applies = true;
			continue;
		}
		if (pending_applies)
			r = pending.xform(r);
		rect = first ? r : rect.merge(r);
		first = false;
		pending_applies = false;
	}
	rect_dirty = false;
	return rect;
}

Rasterizer::CanvasItem::~CanvasItem() {
	for (int i = 0; i < commands.size(); i++)
		memdelete(commands[i]);
	commands.clear();
	if (copy_to_backbuffer)
		memdelete(copy_to_backbuffer);
}

