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
	if (copy_to_backbuffer)
		memdelete(copy_to_backbuffer);
}

// ---------------------------------------------------------------------------
// Command list

typedef Rasterizer::CanvasItem::CommandList CanvasCommandList;

bool CanvasCommandList::_make_storage() {
	storage = (Storage *)memalloc(sizeof(Storage) + sizeof(Chunk) + MIN_CHUNK);
	CHECK_COND_V(!storage, false);
	storage->current = nullptr;
	storage->cursor = 0;
	storage->limit = 0;
	storage->first()->next = nullptr;
	storage->first()->size = MIN_CHUNK;
	items = storage->inline_items;
	capacity = INLINE_ITEMS;
	return true;
}

// Room for more pointers: the inline ones first, then a heap array that
// doubles.
bool CanvasCommandList::_grow() {
	if (!storage)
		return _make_storage();
	const int new_capacity = capacity * 2;
	CHECK_COND_V(new_capacity <= capacity, false); // past INT_MAX commands
	Command **grown;
	if (items == storage->inline_items) {
		grown = (Command **)memalloc(sizeof(Command *) * (size_t)new_capacity);
		CHECK_COND_V(!grown, false);
		memcpy(grown, items, sizeof(Command *) * (size_t)count);
	} else {
		grown = (Command **)memrealloc(items, sizeof(Command *) * (size_t)new_capacity);
		CHECK_COND_V(!grown, false);
	}
	items = grown;
	capacity = new_capacity;
	return true;
}

// Moves to the chunk after the current one (the first after a reset), making
// one when none is kept or the kept one is too small, and places p_size bytes
// at its start, which is aligned for any command.
void *CanvasCommandList::_place_in_next_chunk(size_t p_size) {
	// add() made the storage when it found no room for the pointer.
	Chunk *current = storage->current;
	Chunk *next = current ? current->next : storage->first();
	if (!next || next->size < p_size) {
		// `current` is set here: the first chunk holds any one command.
		const size_t payload = MAX(MIN(current->size * 2 + CHUNK_ALIGN, MAX_CHUNK), p_size);
		Chunk *chunk = (Chunk *)memalloc(sizeof(Chunk) + payload);
		CHECK_COND_V(!chunk, nullptr);
		chunk->size = payload;
		chunk->next = next;
		current->next = chunk;
		next = chunk;
	}
	storage->current = next;
	storage->cursor = (uintptr_t)next->payload() + p_size;
	storage->limit = (uintptr_t)next->payload() + next->size;
	return next->payload();
}

bool CanvasCommandList::push_back(Command *p_command) {
	CHECK_COND_V(!p_command, true);
	if (count == capacity && !_grow())
		return true;
	items[count++] = p_command;
	return false;
}

void CanvasCommandList::_destroy_commands() {
	// Cleared before the destructors run: a list read while they do is empty.
	const int n = count;
	count = 0;
	for (int i = 0; i < n; i++) {
		Command *command = items[i];
		if (command->pooled)
			command->~Command();
		else
			memdelete(command);
	}
}

void CanvasCommandList::reset() {
	const int recorded = count;
	_destroy_commands();

	if (storage) {
		// Bytes used by this recording: the chunks before the current one are
		// full up to their last command, which is near enough.
		Chunk *const current = storage->current;
		size_t used = 0;
		for (Chunk *c = storage->first(); current && c != current; c = c->next)
			used += c->size;
		if (current)
			used += storage->cursor - (uintptr_t)current->payload();

		// The first chunk stays; any other only while the ones before it
		// hold less than twice the bytes used.
		Chunk *last_kept = storage->first();
		size_t kept = last_kept->size;
		while (last_kept->next && kept < used * 2) {
			last_kept = last_kept->next;
			kept += last_kept->size;
		}
		Chunk *c = last_kept->next;
		last_kept->next = nullptr;
		while (c) {
			Chunk *next = c->next;
			memfree(c);
			c = next;
		}
		storage->current = nullptr;
		storage->cursor = 0;
		storage->limit = 0;
	}

	// A heap array keeps room for twice the commands just recorded; below
	// the inline room it goes back to that.
	if (storage && items != storage->inline_items) {
		if (recorded * 2 <= INLINE_ITEMS) {
			memfree(items);
			items = storage->inline_items;
			capacity = INLINE_ITEMS;
		} else if (capacity > recorded * 2) {
			Command **shrunk = (Command **)memrealloc(items, sizeof(Command *) * (size_t)(recorded * 2));
			if (shrunk) {
				items = shrunk;
				capacity = recorded * 2;
			}
		}
	}
}

size_t CanvasCommandList::get_reserved_bytes() const {
	size_t bytes = 0;
	for (const Chunk *c = storage ? storage->first() : nullptr; c; c = c->next)
		bytes += c->size;
	return bytes;
}

CanvasCommandList::~CommandList() {
	_destroy_commands();
	if (storage) {
		for (Chunk *c = storage->first()->next; c;) {
			Chunk *next = c->next;
			memfree(c);
			c = next;
		}
		if (items != storage->inline_items)
			memfree(items);
		memfree(storage);
	}
}

void Rasterizer::multimesh_instances_set(RID p_multimesh, int p_first, const Transform *p_transforms, int p_count, const Color &p_color) {
	for (int i = 0; i < p_count; i++) {
		multimesh_instance_set_transform(p_multimesh, p_first + i, p_transforms[i]);
		multimesh_instance_set_color(p_multimesh, p_first + i, p_color);
	}
}
