#include "scene/2d/particles_2d.h"

#include "core/object_type_db.h"

Particles2D::Particles2D() {
	set_emitting(true);
	emitting_changes = 0;
}

void Particles2D::set_emitting(bool p_emitting) {
	if (emitting == p_emitting) {
		return;
	}
	if (p_emitting) {
		set_process(true);
		emit_time_left = emit_timeout;
	}
	emitting = p_emitting;
	emitting_changes++;
}

void Particles2D::set_emit_timeout(float p_timeout) {
	emit_timeout = p_timeout;
	emit_time_left = p_timeout;
}

void Particles2D::_bind_methods() {
	ObjectTypeDB::bind_method(_MD("set_emitting", "active"), &Particles2D::set_emitting);
	ObjectTypeDB::bind_method(_MD("is_emitting"), &Particles2D::is_emitting);
	ObjectTypeDB::bind_method(_MD("set_emit_timeout", "value"), &Particles2D::set_emit_timeout);
	ObjectTypeDB::bind_method(_MD("get_emit_timeout"), &Particles2D::get_emit_timeout);
}
