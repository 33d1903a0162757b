#include "servers/visual/visual_server_wrap_mt.h"

VisualServerWrapMT::VisualServerWrapMT(VisualServer *p_contained, bool p_create_thread) :
		visual_server(p_contained), create_thread(p_create_thread) {
	// The wrapped server registered itself first; the wrapper is what the
	// engine talks to.
}

VisualServerWrapMT::~VisualServerWrapMT() {
	memdelete(visual_server);
}
