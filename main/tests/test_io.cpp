#include "main/tests/test_io.h"

#include "core/error_macros.h"
#include "core/globals.h"
#include "core/io/file_access_memory.h"
#include "core/io/resource_loader.h"
#include "core/io/resource_saver.h"
#include "core/os/dir_access.h"
#include "core/os/file_access.h"
#include "core/os/main_loop.h"
#include "core/print_string.h"
#include "core/variant.h"

// A row of file-system steps, all run while the test is chosen: a listing of
// the working directory, an image resource loaded and saved as XML, path
// localisation, a zip archive read into memory and registered as an
// in-memory file, and every file access switched to in-memory files. The
// main loop then ends the program at its first fixed step.

namespace TestIO {

class TestMainLoop : public MainLoop {
	bool quit = false;

public:
	void input_event(const InputEvent &p_event) override {}
	void init() override { quit = true; }
	bool iteration(float p_time) override { return quit; }
	bool idle(float p_time) override { return false; }
	void finish() override {}
	virtual void request_quit() { quit = true; }
};

MainLoop *test() {
	print_line("this is test io");
	DirAccess *da = DirAccess::create(DirAccess::ACCESS_FILESYSTEM);
	da->change_dir(".");
	print_line("Opening current dir " + da->get_current_dir());
	da->list_dir_begin();
	for (String entry = da->get_next(); entry != ""; entry = da->get_next()) {
		print_line("entry " + entry + " is dir: " + String(Variant(da->current_is_dir())));
	}
	da->list_dir_end();
	memdelete(da);

	RES texture = ResourceLoader::load("test_data/rock.png");
	if (texture.is_null()) {
		PRINT_ERROR("Condition ' texture.is_null() ' is true. returned: __null");
		return nullptr;
	}
	ResourceSaver::save("test_data/rock.xml", texture);

	print_line("localize paths");
	Globals *g = Globals::get_singleton();
	print_line(g->localize_path("algo.xml"));
	print_line(g->localize_path("c:\\windows\\algo.xml"));
	print_line(g->localize_path(g->get_resource_path() + "/something/something.xml"));
	print_line(g->localize_path("somedir/algo.xml"));

	Vector<uint8_t> buf;
	FileAccess *z = FileAccess::open("test_data/archive.zip", FileAccess::READ);
	if (z) {
		const uint64_t len = z->get_len();
		if (len < (uint64_t)INT32_MAX && buf.resize((int)len) == OK && len > 0) {
			z->get_buffer(&buf[0], (int)len);
		}
		memdelete(z);
	} else {
		// The rest still runs: an empty in-memory archive.
		PRINT_ERROR("Could not open test_data/archive.zip");
	}
	FileAccessMemory::register_file("a_package", buf);
	FileAccess::make_default<FileAccessMemory>(FileAccess::ACCESS_RESOURCES);
	FileAccess::make_default<FileAccessMemory>(FileAccess::ACCESS_USERDATA);
	FileAccess::make_default<FileAccessMemory>(FileAccess::ACCESS_FILESYSTEM);

	print_line("archive test");
	print_line("test done");
	return memnew(TestMainLoop);
}

} // namespace TestIO
