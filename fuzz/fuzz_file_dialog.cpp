// FileDialog inside a sandbox: the resource root is a real temporary folder
// ("box", holding a.txt, B.png, .hidden and sub/) with a file and a folder
// beside it. The dialog, in resource access, takes hostile folder and file
// names from every route a user or a script has (the path line, the file
// line, the new-folder line, set_current_dir/file/path), filters, any mode
// (also out of range), access kinds out of range, selections in its file
// list, the action and overwrite buttons and frames between them.
//
// Oracle (invariant):
// - nothing outside the sandbox changes: the entries beside it, listed
//   before the first input, are listed the same after every step;
// - inside it only folders appear, and only ones whose name is a single
//   component;
// - every path the dialog emits, and its current folder, is a "res://" path
//   with no ".." component;
// - an access kind out of range is refused and the dialog stays on the
//   resource root.
// After each input the sandbox is put back as it was.
//
// Input: one operation per byte followed by its operand bytes.

#include "core/globals.h"
#include "fuzz/fuzz_gui_setup.h"
#include "scene/gui/file_dialog.h"
#include "scene/gui/line_edit.h"
#include "scene/gui/tree.h"
#include "scene/main/scene_main_loop.h"
#include "scene/main/viewport.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>

namespace {

namespace fs = std::filesystem;

fs::path fd_outer; // the temporary folder: the sandbox and its neighbours
fs::path fd_box;   // the resource root
std::set<std::string> fd_outer_listing;
std::set<std::string> fd_box_listing;

void fd_check(bool p_cond, const char *p_what, const String &p_detail = String()) {
	if (!p_cond) {
		fprintf(stderr, "FileDialog sandbox: %s %s\n", p_what, p_detail.utf8().get_data());
		abort();
	}
}

// Every entry below p_dir, as paths relative to it.
std::set<std::string> fd_list(const fs::path &p_dir, bool p_skip_box) {
	std::set<std::string> out;
	std::error_code ec;
	for (auto it = fs::recursive_directory_iterator(p_dir, ec); !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
		if (p_skip_box && it->path() == fd_box) {
			it.disable_recursion_pending();
			continue;
		}
		out.insert(fs::relative(it->path(), p_dir).string());
	}
	return out;
}

void fd_reset_box() {
	std::error_code ec;
	for (const fs::directory_entry &e : fs::directory_iterator(fd_box, ec)) {
		const std::string name = e.path().filename().string();
		if (!fd_box_listing.count(name)) {
			fs::remove_all(e.path(), ec);
		}
	}
	for (const fs::directory_entry &e : fs::directory_iterator(fd_box / "sub", ec)) {
		fs::remove_all(e.path(), ec);
	}
}

bool fd_inside(const String &p_path) {
	if (!p_path.begins_with("res://")) {
		return false;
	}
	const String rest = p_path.substr(6, p_path.length() - 6);
	const int n = rest.get_slice_count("/");
	for (int i = 0; i < n; i++) {
		if (rest.get_slice("/", i) == "..") {
			return false;
		}
	}
	return true;
}

class FuzzFileDialogWatch : public Object {
	OV_CLASS(FuzzFileDialogWatch, Object);

public:
	void _on_path(const String &p_path) { fd_check(fd_inside(p_path), "emitted a path outside the root:", p_path); }
	void _on_paths(const Vector<String> &p_paths) {
		for (int i = 0; i < p_paths.size(); i++) {
			_on_path(p_paths[i]);
		}
	}
	static void _bind_methods() {
		ObjectTypeDB::bind_method(_MD("_on_path"), &FuzzFileDialogWatch::_on_path);
		ObjectTypeDB::bind_method(_MD("_on_paths"), &FuzzFileDialogWatch::_on_paths);
	}
};

// Names and paths a user or a script could give.
String fd_name(FuzzReader &r) {
	const char *special[] = { "", ".", "..", "/", "../", "../..", "../outside.txt", "../../etc", "/tmp", "/etc/passwd",
		"res://", "res://..", "res://../other", "res://sub", "res://sub/../..", "sub", "sub/..", "sub/../../other",
		"a.txt", "B.png", ".hidden", "new", "new.png", "x:y", "C:\\\\", "a\\\\..\\\\..", "user://x", "res:///etc", "//", "sub//new" };
	const uint8_t k = r.u8();
	if (k < 200) {
		return special[k % (sizeof(special) / sizeof(special[0]))];
	}
	String s;
	const int len = r.u8() % 12;
	for (int i = 0; i < len; i++) {
		s += CharType("./\\:abnPsu~"[r.u8() % 11]);
	}
	return s;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
	fuzz_gui_tree_setup();
	ObjectTypeDB::register_type<FuzzFileDialogWatch>();
	char tmpl[] = "/tmp/orvane_fuzz_fd_XXXXXX";
	if (!mkdtemp(tmpl)) {
		perror("mkdtemp");
		abort();
	}
	fd_outer = tmpl;
	fd_box = fd_outer / "box";
	fs::create_directories(fd_box / "sub");
	fs::create_directories(fd_outer / "other");
	for (const char *f : { "a.txt", "B.png", ".hidden" }) {
		std::ofstream(fd_box / f) << "x";
	}
	std::ofstream(fd_outer / "outside.txt") << "x";
	fd_outer_listing = fd_list(fd_outer, true);
	for (const fs::directory_entry &e : fs::directory_iterator(fd_box)) {
		fd_box_listing.insert(e.path().filename().string());
	}
	Globals::get_singleton()->set_resource_path(fd_box.string().c_str());
	atexit([]() {
		std::error_code ec;
		fs::remove_all(fd_outer, ec);
	});
	return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *p_data, size_t p_size) {
	FuzzReader r(p_data, p_size);
	SceneTree *tree = memnew(SceneTree);
	tree->init();
	tree->get_root()->set_rect(Rect2(0, 0, 640, 480));
	FileDialog *fd = memnew(FileDialog);
	tree->get_root()->add_child(fd);
	fd->set_access(FileDialog::ACCESS_RESOURCES);
	FuzzFileDialogWatch *watch = memnew(FuzzFileDialogWatch);
	fd->connect("file_selected", watch, "_on_path");
	fd->connect("dir_selected", watch, "_on_path");
	fd->connect("files_selected", watch, "_on_paths");
	const uint32_t fd_id = fd->get_instance_ID();
	fd->popup_centered(Size2(400, 300));

	for (int step = 0; step < 48 && r.remaining(); step++) {
		Object *o = ObjectDB::get_instance(fd_id);
		FileDialog *d = o ? o->cast_to<FileDialog>() : nullptr;
		if (!d) {
			break;
		}
		switch (r.u8() % 12) {
			case 0: {
				const int modes[] = { 0, 1, 2, 3, 4, 7, -1 };
				d->set_mode(modes[r.u8() % 7]);
			} break;
			case 1:
				d->set_current_dir(fd_name(r));
				break;
			case 2:
				d->set_current_file(fd_name(r));
				break;
			case 3:
				d->set_current_path(fd_name(r));
				break;
			case 4: // typed into the path line
				d->call("_dir_entered", fd_name(r));
				break;
			case 5: // typed into the file line, then the action
				if (LineEdit *l = d->get_file_line()) {
					l->set_text(fd_name(r));
				}
				d->call(r.u8() & 1 ? "_action_pressed" : "_file_entered", String());
				break;
			case 6: // a new folder
				d->call("_make_dir");
				if (LineEdit *l = d->get_folder_name_line()) {
					l->set_text(fd_name(r));
				}
				d->call("_make_dir_confirm");
				break;
			case 7: {
				if (r.u8() & 1) {
					d->clear_filters();
				}
				const String pattern = fd_name(r);
				d->add_filter(pattern + (r.u8() & 1 ? " ; Label" : ""));
			} break;
			case 8: // a row of the list, selected, maybe activated
				if (Tree *t = d->get_file_tree()) {
					TreeItem *it = t->get_root() ? t->get_root()->get_children() : nullptr;
					for (int n = r.u8() % 6; it && n > 0; n--) {
						it = it->get_next();
					}
					if (it) {
						it->select(0);
						if (r.u8() & 1) {
							d->call("_tree_db_selected");
						}
					}
				}
				break;
			case 9: {
				const int kinds[] = { FileDialog::ACCESS_RESOURCES, 3, -1, 1000 };
				d->set_access(kinds[r.u8() % 4]);
				fd_check(d->get_access() == FileDialog::ACCESS_RESOURCES, "an access kind out of range was taken");
			} break;
			case 10:
				d->call("_save_confirm_pressed");
				break;
			case 11:
				tree->iteration(1 / 60.0f);
				MessageQueue::get_singleton()->flush();
				tree->idle(1 / 60.0f);
				MessageQueue::get_singleton()->flush();
				break;
		}
		if ((o = ObjectDB::get_instance(fd_id)) && (d = o->cast_to<FileDialog>())) {
			fd_check(fd_inside(d->get_current_dir()), "the current folder left the root:", d->get_current_dir());
		}
		fd_check(fd_list(fd_outer, true) == fd_outer_listing, "something changed beside the sandbox");
		std::error_code ec;
		for (auto it = fs::recursive_directory_iterator(fd_box, ec); !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
			const std::string rel = fs::relative(it->path(), fd_box).string();
			const bool original = fd_box_listing.count(rel) || rel == "sub";
			fd_check(original || it->is_directory(), "a file was created in the sandbox:", rel.c_str());
		}
	}
	MessageQueue::get_singleton()->flush();
	tree->finish();
	memdelete(tree);
	MessageQueue::get_singleton()->flush();
	memdelete(watch);
	fd_reset_box();
	return 0;
}
