#include "main/tests/test_containers.h"

#include "core/image.h"
#include "core/os/memory.h"

namespace TestContainers {

namespace {

// An arrow pointer, tip at the top left: a black outline, white inside,
// magenta around it. Header "width height colours chars-per-pixel".
const char *arrow_xpm[] = {
	"16 16 4 1",
	" \tc None",
	".\tc #000000",
	"+\tc #FF00FF",
	"@\tc #FFFFFF",
	".+++++++++++++++",
	"..++++++++++++++",
	".@.+++++++++++++",
	".@@.++++++++++++",
	".@@@.+++++++++++",
	".@@@@.++++++++++",
	".@@@@@.+++++++++",
	".@@@@@@.++++++++",
	".@@@@@@@.+++++++",
	".@@@@@.....+++++",
	".@@.@@.+++++++++",
	".@.+.@@.++++++++",
	"..++.@@.++++++++",
	".++++.@@.+++++++",
	"+++++.@@.+++++++",
	"++++++..++++++++",
};

} // namespace

MainLoop *test() {
	Image *img = memnew(Image);
	img->create(arrow_xpm);
	for (int i = 0; i < 8; i++) {
		Image *empty = memnew(Image);
		*img = *empty;
		const bool small = img->get_width() <= 4;
		memdelete(empty);
		if (small) {
			break;
		}
	}
	memdelete(img);
	return nullptr;
}

} // namespace TestContainers
