#include "servers/physics_2d/physics_2d_server_wrap_mt.h"

#include "core/globals.h"

int Physics2DServerWrapMT::_get_thread_model() {
	return GLOBAL_DEF("physics_2d/thread_model", 1);
}

Physics2DServerWrapMT::Physics2DServerWrapMT(Physics2DServer *p_contained, bool p_create_thread) :
		physics_2d_server(p_contained), create_thread(p_create_thread) {
}

Physics2DServerWrapMT::~Physics2DServerWrapMT() {
	memdelete(physics_2d_server);
}
