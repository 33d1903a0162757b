// Range and file-dialog costs.
//
// - Range::set_val on a range linked to 1, 10 or 100 others, all in the
//   tree: each change notifies every owner ("value_changed" and a redraw
//   request). Reference: a plain value with a vector of std::function
//   observers, the least an observable value can do.
// - FileDialog::update_file_list over a folder of 1,000, 10,000 or 100,000
//   files with 1, 5 or 20 filters selected together (the "All Recognized" item): read the
//   folder, sort directories and files without case, match each file against
//   the patterns, build the rows. Reference: std::filesystem listing, a
//   case-folding fnmatch per pattern and a case-insensitive sort, without
//   rows. Both list the same number of files (checked once).
// - A click (press and release) on a Button: sent to the button directly, and
//   through the window's dispatch from the scene tree's input (the pointer
//   search, the pointer grab, the "pressed" activation).

#include <benchmark/benchmark.h>

#include <fnmatch.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "core/message_queue.h"
#include "scene/gui/button.h"
#include "scene/gui/file_dialog.h"
#include "scene/gui/range.h"
#include "scene/gui/tree.h"
#include "scene/main/scene_main_loop.h"
#include "scene/main/viewport.h"
#include "scene/scene_string_names.h"
#include "servers/visual/visual_server_raster.h"
#include "tests/support/recording_rasterizer.h"

namespace {

struct ButtonsBenchWorld {
	RecordingRasterizer rasterizer;
	VisualServerRaster *vs;
	SceneTree *tree;

	ButtonsBenchWorld() {
		SceneStringNames::create();
		vs = memnew(VisualServerRaster(&rasterizer));
		tree = memnew(SceneTree);
		tree->init();
	}
	~ButtonsBenchWorld() {
		tree->finish();
		memdelete(tree);
		MessageQueue::get_singleton()->flush();
		memdelete(vs);
	}
};

void BM_Range_SetVal(benchmark::State &state) {
	ButtonsBenchWorld w;
	Range *first = memnew(Range);
	w.tree->get_root()->add_child(first);
	first->set_max(1e9);
	for (int i = 0; i < state.range(0); i++) {
		Range *r = memnew(Range);
		w.tree->get_root()->add_child(r);
		first->share(r);
	}
	MessageQueue::get_singleton()->flush();
	double v = 0;
	for (auto _ : state) {
		first->set_val(v += 1);
		if ((int64_t)v % 256 == 0) {
			MessageQueue::get_singleton()->flush(); // the queued redraws
		}
	}
	benchmark::DoNotOptimize(first->get_val());
	state.counters["owners"] = double(state.range(0) + 1);
}
BENCHMARK(BM_Range_SetVal)->Arg(0)->Arg(9)->Arg(99);

void BM_Observers_SetVal(benchmark::State &state) {
	struct Observable {
		double value = 0;
		std::vector<std::function<void(double)>> observers;
		void set(double p_v) {
			if (p_v == value) {
				return;
			}
			value = p_v;
			for (auto &o : observers) {
				o(value);
			}
		}
	} model;
	double sink = 0;
	for (int i = 0; i <= state.range(0); i++) {
		model.observers.push_back([&sink](double p_v) { sink += p_v; });
	}
	double v = 0;
	for (auto _ : state) {
		model.set(v += 1);
	}
	benchmark::DoNotOptimize(sink);
}
BENCHMARK(BM_Observers_SetVal)->Arg(0)->Arg(9)->Arg(99);

// The files use the first eight; the other patterns match nothing.
const char *const bench_fd_exts[] = { "png", "jpg", "ogg", "txt", "wav", "scn", "gd", "tex", "xml", "res",
	"fnt", "ttf", "mp3", "bmp", "tga", "cfg", "json", "csv", "pck", "zip" };

// A folder of p_files files with eight extensions in mixed case, made once
// per count, kept for the process's life and removed at exit.
std::string bench_fd_folder(int p_files) {
	static std::vector<std::string> made;
	static std::vector<std::pair<int, std::string>> by_count;
	for (const auto &e : by_count) {
		if (e.first == p_files) {
			return e.second;
		}
	}
	char tmpl[] = "/tmp/orvane_bench_fd_XXXXXX";
	std::string dir = mkdtemp(tmpl);
	for (int i = 0; i < p_files; i++) {
		std::string name = (i % 3 ? "file" : "FILE") + std::to_string(i) + "." + bench_fd_exts[i % 8];
		std::ofstream(dir + "/" + name);
	}
	for (int i = 0; i < 10; i++) {
		mkdir((dir + "/dir" + std::to_string(i)).c_str(), 0755);
	}
	if (made.empty()) {
		atexit([] {
			for (const std::string &d : made) {
				std::filesystem::remove_all(d);
			}
		});
	}
	made.push_back(dir);
	by_count.emplace_back(p_files, dir);
	return dir;
}

std::vector<std::string> bench_fd_patterns(int p_filters) {
	std::vector<std::string> p;
	for (int i = 0; i < p_filters; i++) {
		p.push_back(std::string("*.") + bench_fd_exts[i]);
	}
	return p;
}

size_t bench_fd_reference(const std::string &p_dir, const std::vector<std::string> &p_patterns) {
	std::vector<std::string> dirs, files;
	for (const auto &e : std::filesystem::directory_iterator(p_dir)) {
		const std::string name = e.path().filename().string();
		if (e.is_directory()) {
			dirs.push_back(name);
			continue;
		}
		for (const std::string &pat : p_patterns) {
			if (fnmatch(pat.c_str(), name.c_str(), FNM_CASEFOLD) == 0) {
				files.push_back(name);
				break;
			}
		}
	}
	auto nocase = [](const std::string &a, const std::string &b) { return strcasecmp(a.c_str(), b.c_str()) < 0; };
	std::sort(dirs.begin(), dirs.end(), nocase);
	std::sort(files.begin(), files.end(), nocase);
	return files.size();
}

size_t bench_fd_rows(FileDialog *p_fd) {
	size_t files = 0;
	TreeItem *root = p_fd->get_file_tree()->get_root();
	for (TreeItem *ti = root ? root->get_children() : nullptr; ti; ti = ti->get_next()) {
		files += !ti->get_text(0).ends_with("/");
	}
	return files;
}

void BM_FileDialog_UpdateFileList(benchmark::State &state) {
	ButtonsBenchWorld w;
	const std::string dir = bench_fd_folder(state.range(0));
	const std::vector<std::string> patterns = bench_fd_patterns(state.range(1));
	FileDialog *fd = memnew(FileDialog);
	w.tree->get_root()->add_child(fd);
	fd->set_access(FileDialog::ACCESS_FILESYSTEM);
	fd->set_current_dir(dir.c_str());
	for (const std::string &p : patterns) {
		fd->add_filter(String(p.c_str()) + ";x");
	}
	fd->update_file_list();
	if (bench_fd_rows(fd) != bench_fd_reference(dir, patterns)) {
		state.SkipWithError("the dialog and the reference list different files");
		return;
	}
	for (auto _ : state) {
		fd->update_file_list();
	}
	state.counters["files"] = double(bench_fd_rows(fd));
}
BENCHMARK(BM_FileDialog_UpdateFileList)->ArgsProduct({ { 1000, 10000, 100000 }, { 1, 5, 20 } })->Unit(benchmark::kMillisecond);

void BM_FilesystemFnmatch_List(benchmark::State &state) {
	const std::string dir = bench_fd_folder(state.range(0));
	const std::vector<std::string> patterns = bench_fd_patterns(state.range(1));
	size_t n = 0;
	for (auto _ : state) {
		n = bench_fd_reference(dir, patterns);
	}
	state.counters["files"] = double(n);
}
BENCHMARK(BM_FilesystemFnmatch_List)->ArgsProduct({ { 1000, 10000, 100000 }, { 1, 5, 20 } })->Unit(benchmark::kMillisecond);

class BenchCountingButton : public Button {
	OV_CLASS(BenchCountingButton, Button);

public:
	int presses = 0;
	void pressed() override { presses++; }
};

// Range 0: the events go to the button; 1: through the scene tree's input.
void BM_Button_Click(benchmark::State &state) {
	ButtonsBenchWorld w;
	Control *win = memnew(Control);
	w.tree->get_root()->add_child(win);
	win->set_size(Size2(400, 300));
	BenchCountingButton *button = memnew(BenchCountingButton);
	win->add_child(button);
	button->set_begin(Point2(10, 10));
	button->set_end(Point2(110, 34));
	MessageQueue::get_singleton()->flush();
	InputEvent ev;
	ev.type = InputEvent::MOUSE_BUTTON;
	ev.mouse_button.button_index = BUTTON_LEFT;
	const bool dispatch = state.range(0) == 1;
	// Window coordinates through the dispatch, the button's own directly.
	ev.mouse_button.x = ev.mouse_button.global_x = dispatch ? 50 : 40;
	ev.mouse_button.y = ev.mouse_button.global_y = dispatch ? 20 : 10;
	for (auto _ : state) {
		for (bool down : { true, false }) {
			ev.mouse_button.pressed = down;
			ev.mouse_button.button_mask = down ? BUTTON_MASK_LEFT : 0;
			if (dispatch) {
				w.tree->input_event(ev);
			} else {
				button->_input_event(ev);
			}
		}
	}
	if (button->presses != int(state.iterations())) {
		state.SkipWithError("not every click pressed the button");
	}
	state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Button_Click)->Arg(0)->Arg(1);

} // namespace
