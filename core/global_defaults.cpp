#include "core/globals.h"

// Settings that only other platforms' builds read. Declaring them here keeps
// them in every saved project, whichever platform saved it; the
// platform-qualified names never touch a plain key on this platform.
void Globals::register_global_defaults() {
	_GLOBAL_DEF("rasterizer.Android/use_fragment_lighting", false);
	_GLOBAL_DEF("rasterizer.Android/fp16_framebuffer", false);
	_GLOBAL_DEF("display.Android/driver", "GLES2");
	set_custom_property_info("display.Android/driver", PropertyInfo(Variant::STRING, "display.Android/driver", PROPERTY_HINT_ENUM, "GLES2"));

	_GLOBAL_DEF("rasterizer.iOS/use_fragment_lighting", false);
	_GLOBAL_DEF("rasterizer.iOS/fp16_framebuffer", false);
	_GLOBAL_DEF("display.iOS/driver", "GLES2");
	set_custom_property_info("display.iOS/driver", PropertyInfo(Variant::STRING, "display.iOS/driver", PROPERTY_HINT_ENUM, "GLES1,GLES2"));
}
