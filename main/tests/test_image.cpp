#include "main/tests/test_image.h"

#include "core/image.h"
#include "core/io/image_loader.h"
#include "core/os/main_loop.h"

// Loads "as1.png" and resizes it to 512x512; the main loop then runs frames
// doing nothing until the process is ended from outside. An image that did
// not load is left alone: there are no pixels to resize.

namespace TestImage {

class TestMainLoop : public MainLoop {
	bool quit = false;

public:
	void input_event(const InputEvent &p_event) override {}
	void init() override { quit = false; }
	bool iteration(float p_time) override { return quit; }
	bool idle(float p_time) override { return quit; }
	void finish() override {}
};

MainLoop *test() {
	Image img;
	ImageLoader::load_image("as1.png", &img);
	if (!img.empty()) {
		img.resize(512, 512, Image::INTERPOLATE_BILINEAR);
	}
	return memnew(TestMainLoop);
}

} // namespace TestImage
