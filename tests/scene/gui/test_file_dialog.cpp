// FileDialog over a real temporary folder in the file-system access kind:
// listing order, hidden entries and filters, the save extension rules, and
// hostile names that must not create, test or emit anything outside it.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "core/globals.h"
#include "core/message_queue.h"
#include "core/os/file_access.h"
#include "drivers/unix/dir_access_unix.h"
#include "scene/gui/file_dialog.h"
#include "scene/gui/line_edit.h"
#include "scene/gui/option_button.h"
#include "scene/gui/tree.h"
#include "scene/resources/default_theme/default_theme.h"
#include "tests/scene/gui/gui_test.h"
#include "tests/scene/gui/signal_log.h"
#include "tests/support/core_test_support.h"
#include "tests/support/temp_dir.h"

namespace {

using Lines = std::vector<std::string>;

// Each test gets its own temporary folder, with the browsed sandbox one level below it. A name
// that climbs out through "../" therefore lands in the outer folder, where outside() can see it.
class FileDialogTest : public GuiTest {
protected:
	SignalLog *log = nullptr;
	TempDir outer{ "orvane_fd" };
	std::string sandbox;
	FileDialog *fd = nullptr;

	// The theme is made before the dialog, and the dialog is already browsing the sandbox when the
	// log starts to watch it, so the tests begin with only their own signals to account for.
	void SetUp() override {
		GuiTest::SetUp();
		make_default_theme();
		log = memnew(SignalLog);
		sandbox = outer.path("box");
		mkdir(sandbox.c_str(), 0755);
		// The mixed capitals tell sorting without case from byte order, SHOT.PNG tells whether a
		// pattern ignores case, and .hidden tests the hidden-file switch.
		for (const char *f : { "a.txt", "B.png", "SHOT.PNG", ".hidden", "c.jpg" }) {
			std::ofstream(sandbox + "/" + f) << "x";
		}
		for (const char *d : { "sub", "Alpha" }) {
			mkdir((sandbox + "/" + d).c_str(), 0755);
		}
		fd = memnew(FileDialog);
		root()->add_child(fd);
		fd->set_access(FileDialog::ACCESS_FILESYSTEM);
		fd->set_current_dir(sandbox.c_str());
		for (const char *s : { "file_selected", "dir_selected" }) {
			log->watch(fd, s, 1, "fd");
		}
		log->watch(fd, "files_selected", 1, "fd");
	}
	void TearDown() override {
		clear_default_theme();
		GuiTest::TearDown();
		// The log goes last, so a signal sent while the base fixture is torn down still finds a
		// live receiver.
		memdelete(log);
	}
	Lines rows() {
		Lines r;
		TreeItem *root_item = fd->get_file_tree()->get_root();
		// Walks only the first level under the root, in display order; a tree without a root gives
		// an empty list.
		for (TreeItem *ti = root_item ? root_item->get_children() : nullptr; ti; ti = ti->get_next()) {
			r.push_back(ti->get_text(0).utf8().get_data());
		}
		return r;
	}
	// The entries around the sandbox, to see that nothing appeared there.
	Lines outside() {
		Lines r;
		DirAccess *da = DirAccess::create(DirAccess::ACCESS_FILESYSTEM);
		da->change_dir(outer.path().c_str());
		da->list_dir_begin();
		// An empty name marks the end of the listing. Only names directly in the outer folder are
		// gathered, so a file made inside the sandbox does not change the result.
		for (String n = da->get_next(); !n.empty(); n = da->get_next()) {
			r.push_back(n.utf8().get_data());
		}
		memdelete(da);
		// A directory may be read in any order, so two snapshots can be compared only once sorted.
		std::sort(r.begin(), r.end());
		return r;
	}
	std::string path(const char *p_name) { return sandbox + "/" + p_name; }
};

TEST_F(FileDialogTest, ListsDirectoriesFirstSortedWithoutCaseAndFiltersFiles) {
	fd->popup_centered(Size2(300, 200));
	// Byte order would put "B.png" and "SHOT.PNG" before "a.txt"; here they fall between and after
	// the lower-case names. Hidden entries show until they are switched off.
	EXPECT_EQ(rows(), (Lines{ "../", "Alpha/", "sub/", ".hidden", "a.txt", "B.png", "c.jpg", "SHOT.PNG" }));
	fd->set_show_hidden_files(false);
	fd->add_filter("*.png, *.jpg ; Images");
	fd->add_filter("*.ogg;Music");
	OptionButton *sel = fd->get_filter_selector();
	// Two filters make four items: the combined one, the two themselves and the one for all files.
	ASSERT_EQ(sel->get_item_count(), 4);
	// The combined label joins the text before each semicolon untrimmed: "*.png, *.jpg " keeps its
	// last space, then come a comma and "*.ogg". The single label below it is trimmed.
	EXPECT_EQ(sel->get_item_text(0), "All Recognized ( *.png, *.jpg ,*.ogg )");
	EXPECT_EQ(sel->get_item_text(1), "Images ( *.png, *.jpg )");
	EXPECT_EQ(sel->get_item_text(3), "All Files (*)");
	// No new popup is needed for the filters to reach the rows. "*.png" lets SHOT.PNG through, so
	// the listing ignores case, and directories stay whatever the pattern.
	EXPECT_EQ(rows(), (Lines{ "../", "Alpha/", "sub/", "B.png", "c.jpg", "SHOT.PNG" }));
	fd->clear_filters();
	fd->add_filter("*.png");
	// With a single filter there is no combined item in front, and a filter without a description
	// uses its pattern as the label.
	EXPECT_EQ(fd->get_filter_selector()->get_item_text(0), "*.png ( *.png )");
}

struct SaveCase {
	const char *name;
	// Index into the selector. With the three filters of the test, 0 is all recognized, 1 to 3 are
	// the filters in the order added, and 4 is all files.
	int filter_item;
	const char *emitted; // file name expected in "file_selected", or nullptr
	int error_dialog; // -1 none, 1 extension, 2 name
};

TEST_F(FileDialogTest, SavingChecksExtensionsAndRefusesNamesOutsideTheFolder) {
	fd->add_filter("*.png, *.jpg ; Images");
	fd->add_filter("*.ogg;Music");
	fd->add_filter("foo*.txt;Odd");
	fd->popup_centered(Size2(300, 200));
	const Lines before = outside();
	// A missing extension is taken from the first pattern of the chosen filter, so "shot" under
	// item 1 becomes "shot.png" and not "shot.jpg". "../escape.png" already ends in an allowed
	// extension, so only the name check can turn it down.
	const SaveCase cases[] = {
		{ "shot", 1, "shot.png", -1 },
		{ "shot", 0, nullptr, 1 }, // all recognized: rejected
		{ "shot", 4, "shot", -1 }, // all files
		{ "SHOT.PNG", 1, "SHOT.PNG.png", -1 }, // the save check is case-sensitive
		{ "notes", 3, nullptr, 1 }, // no plain extension to add
		{ "../escape.png", 1, nullptr, 2 },
		{ "/tmp/escape.png", 4, nullptr, 2 },
		{ "..", 4, nullptr, 2 },
		{ "", 4, nullptr, 2 },
	};
	for (const SaveCase &c : cases) {
		SCOPED_TRACE(c.name);
		// An accepted save hides the dialog, so it has to be opened again for each case.
		fd->popup_centered(Size2(300, 200));
		fd->get_filter_selector()->select(c.filter_item);
		fd->get_file_line()->set_text(c.name);
		fd->get_ok()->emit_signal("pressed");
		if (c.emitted) {
			// take() also empties the log, so a case sees only the signals it caused itself.
			EXPECT_EQ(log->take(), Lines{ "fd:file_selected(" + path(c.emitted) + ")" });
			EXPECT_FALSE(fd->is_visible());
		} else {
			EXPECT_EQ(log->take(), Lines{});
		}
		// All three error dialogs are looked at, so a wrong one opening fails too; -1 matches no
		// index. Hiding them keeps one case's error from showing up in the next.
		for (int i = 0; i < 3; i++) {
			AcceptDialog *d = fd->get_error_dialog(i);
			EXPECT_EQ(d->is_visible(), i == c.error_dialog) << i;
			d->hide();
		}
	}
	// Saving onto an existing file asks first.
	fd->popup_centered(Size2(300, 200));
	// Under all files the name passes the extension check unchanged, which leaves the existing
	// file as the only reason to stop.
	fd->get_filter_selector()->select(4);
	fd->get_file_line()->set_text("a.txt");
	fd->get_ok()->emit_signal("pressed");
	EXPECT_EQ(log->take(), Lines{});
	ASSERT_TRUE(fd->get_overwrite_dialog()->is_visible());
	fd->get_overwrite_dialog()->get_ok()->emit_signal("pressed");
	EXPECT_EQ(log->take(), Lines{ "fd:file_selected(" + path("a.txt") + ")" });
	EXPECT_EQ(outside(), before);
}

TEST_F(FileDialogTest, FoldersAreMadeOnlyInsideTheBrowsedFolder) {
	fd->popup_centered(Size2(300, 200));
	const Lines before = outside();
	// "x/../../made" starts like an inner folder but resolves to "../made", so looking only at the
	// start of a name would miss it. "." and ".." name folders that already exist.
	for (const char *bad : { "../made", "x/../../made", "/tmp/orvane_fd_abs", "..", ".", "" }) {
		fd->get_folder_name_line()->set_text(bad);
		fd->call("_make_dir_confirm");
		EXPECT_TRUE(fd->get_error_dialog(0)->is_visible()) << bad;
		fd->get_error_dialog(0)->hide();
	}
	EXPECT_EQ(outside(), before);
	struct stat st;
	// The snapshot covers only the temporary folder, so the absolute path needs a check of its
	// own.
	EXPECT_NE(stat("/tmp/orvane_fd_abs", &st), 0);
	fd->get_folder_name_line()->set_text("made");
	fd->call("_make_dir_confirm");
	EXPECT_EQ(stat(path("made").c_str(), &st), 0);
	// Making a folder also moves the dialog into it.
	EXPECT_EQ(fd->get_current_dir(), String(path("made").c_str()));
}

TEST_F(FileDialogTest, OpenModesEmitFilesAndDirectoriesButNeverDirectoryRows) {
	fd->set_mode(FileDialog::MODE_OPEN_FILES);
	fd->popup_centered(Size2(300, 200));
	EXPECT_EQ(fd->get_title(), "Open File(s)");
	// The rebuild selected "../"; add two files.
	TreeItem *ti = fd->get_file_tree()->get_root()->get_children();
	for (; ti; ti = ti->get_next()) {
		if (ti->get_text(0) == "a.txt" || ti->get_text(0) == "c.jpg") {
			ti->select(0);
		}
	}
	fd->get_ok()->emit_signal("pressed");
	const std::string a = path("a.txt"), c = path("c.jpg");
	// The paths come in row order within one signal, and the "../" row adds nothing although it is
	// selected as well.
	EXPECT_EQ(log->take(), Lines{ "fd:files_selected(" + a + ", " + c + ")" });

	fd->set_mode(FileDialog::MODE_OPEN_DIR);
	fd->popup_centered(Size2(300, 200));
	fd->get_ok()->emit_signal("pressed");
	// With no row picked by the test, the browsed folder itself is handed back, not the parent
	// that "../" stands for.
	EXPECT_EQ(log->take(), Lines{ "fd:dir_selected(" + sandbox + ")" });

	fd->set_mode(FileDialog::MODE_OPEN_FILE);
	fd->popup_centered(Size2(300, 200));
	fd->get_file_line()->set_text("missing.txt");
	fd->get_ok()->emit_signal("pressed");
	// This resolves to a file that does exist in the sandbox, yet it is refused because the name
	// leaves the folder on the way.
	fd->get_file_line()->set_text("../box/a.txt");
	fd->get_ok()->emit_signal("pressed");
	EXPECT_EQ(log->take(), Lines{});
	fd->get_error_dialog(2)->hide();
	fd->set_current_path(path("B.png").c_str());
	EXPECT_EQ(fd->get_current_file(), "B.png");
	fd->get_ok()->emit_signal("pressed");
	EXPECT_EQ(log->take(), Lines{ "fd:file_selected(" + path("B.png") + ")" });

	ErrorCapture errors;
	fd->set_access(7);
	EXPECT_EQ(errors.texts(), std::vector<std::string>{ "Index p_access out of size (3)." });
	// A mode outside the four is refused; the dialog keeps its own.
	errors.clear();
	// 4 is the first value past the last mode and -1 lies below the first, so both ends of the
	// range are tried.
	for (int bad : { 7, 4, -1 })
		fd->set_mode(bad);
	EXPECT_EQ(fd->get_mode(), FileDialog::MODE_OPEN_FILE);
	// The parentheses pick the constructor for three copies of the text, one error for each
	// refused value.
	EXPECT_EQ(errors.texts(), std::vector<std::string>(3, "Index p_mode out of size (4)."));
}

TEST_F(FileDialogTest, TheChooserFillsItsLineWithTheChosenPath) {
	LineEditFileChooser *chooser = memnew(LineEditFileChooser);
	root()->add_child(chooser);
	// The chooser reports a choice through its line's own signal, so a listener on the line hears
	// a picked path as it would a typed one.
	log->watch(chooser->get_line_edit(), "text_entered", 1, "line");
	FileDialog *cfd = chooser->get_file_dialog();
	cfd->set_access(FileDialog::ACCESS_FILESYSTEM);
	cfd->set_current_dir(sandbox.c_str());
	cfd->set_mode(FileDialog::MODE_OPEN_DIR);
	chooser->get_button()->emit_signal("pressed");
	EXPECT_TRUE(cfd->is_visible());
	cfd->get_ok()->emit_signal("pressed");
	EXPECT_EQ(log->take(), Lines{ "line:text_entered(" + sandbox + ")" });
	EXPECT_EQ(chooser->get_line_edit()->get_text(), String(sandbox.c_str()));
	EXPECT_FALSE(cfd->is_visible());
}

// The user-data kind starts in user://, wherever the process works, lists
// what is there and hands back user:// paths that open as files.
TEST_F(FileDialogTest, UserDataStartsInUserAndHandsBackUserPaths) {
	const std::string home = outer.path("home");
	const std::string user = home + "/.fd_game";
	mkdir(home.c_str(), 0755);
	mkdir(user.c_str(), 0755);
	mkdir((user + "/slots").c_str(), 0755);
	std::ofstream(user + "/save.dat") << "one";
	std::ofstream(user + "/slots/b.dat") << "two";
	const char *old_home = getenv("HOME");
	// Copied because setenv may invalidate the pointer from getenv; afterwards old_home serves
	// only to tell whether the variable was set.
	const std::string kept_home = old_home ? old_home : "";
	setenv("HOME", home.c_str(), 1);
	// Stays null when a singleton already exists, so the end of the test frees only an object made
	// here.
	Globals *own_globals = Globals::get_singleton() ? nullptr : memnew(Globals);
	Globals *g = Globals::get_singleton();
	const Variant old_name = g->get("application/name");
	const Variant old_shared = g->get("application/use_shared_user_dir");
	g->set("application/name", "fd_game");
	g->set("application/use_shared_user_dir", false);
	ASSERT_EQ(OS::get_singleton()->get_data_dir(), String(user.c_str()));

	FileDialog *ud = memnew(FileDialog);
	root()->add_child(ud);
	log->watch(ud, "file_selected", 1, "ud");
	ud->set_access(FileDialog::ACCESS_USERDATA);
	ud->set_mode(FileDialog::MODE_OPEN_FILE);
	ud->popup_centered(Size2(300, 200));
	EXPECT_EQ(ud->get_current_dir(), "user://");
	Lines listed;
	// Repeats the walk of rows(), which reads the fixture's own dialog and not this one.
	for (TreeItem *ti = ud->get_file_tree()->get_root()->get_children(); ti; ti = ti->get_next()) {
		listed.push_back(ti->get_text(0).utf8().get_data());
	}
	EXPECT_EQ(listed, (Lines{ "../", "slots/", "save.dat" }));

	std::vector<std::string> chosen;
	for (const char *name : { "save.dat", "slots/b.dat" }) {
		ud->set_current_path(String("user://") + name);
		ud->popup_centered(Size2(300, 200));
		ud->get_ok()->emit_signal("pressed");
		chosen.push_back(std::string("ud:file_selected(user://") + name + ")");
		Error err;
		FileAccess *f = FileAccess::open(String("user://") + name, FileAccess::READ, &err);
		ASSERT_EQ(err, OK) << name;
		// Both names begin with "s", so the second letter tells save.dat, holding "one", from
		// slots/b.dat, holding "two".
		EXPECT_EQ(f->get_line(), name[0] == 's' && name[1] == 'a' ? "one" : "two");
		memdelete(f);
	}
	EXPECT_EQ(log->take(), chosen);

	ud->queue_delete();
	g->set("application/name", old_name);
	g->set("application/use_shared_user_dir", old_shared);
	if (own_globals) {
		memdelete(own_globals);
	}
	if (old_home) {
		setenv("HOME", kept_home.c_str(), 1);
	} else {
		// A variable that was unset must be removed again, since an empty HOME is not the same as
		// none.
		unsetenv("HOME");
	}
}

} // namespace

namespace {

// An access kind whose directory object cannot be made: creating it gives
// null, as for a kind no implementation was registered for.
class UnmadeDirAccess : public DirAccessUnix {
public:
	// As the function is noexcept, a null result makes the whole new expression null and the
	// constructor is not run.
	static void *operator new(size_t, const char *) noexcept { return nullptr; }
	static void operator delete(void *, const char *) {}
	// Declaring the two-argument form hides the global delete for this class, so the plain form is
	// declared too.
	static void operator delete(void *) {}
};

} // namespace

// The dialog keeps browsing with its old directory object when the new kind's
// cannot be made.
TEST_F(FileDialogTest, AnAccessKindThatCannotBeMadeKeepsTheOldOne) {
	fd->popup_centered(Size2(300, 200));
	const Lines before = rows();
	ASSERT_FALSE(before.empty());
	DirAccess::make_default<UnmadeDirAccess>(DirAccess::ACCESS_USERDATA);
	ErrorCapture errors;
	fd->set_access(FileDialog::ACCESS_USERDATA);
	// Registered again at once, so that later users of this kind get a working directory object.
	DirAccess::make_default<DirAccessUnix>(DirAccess::ACCESS_USERDATA);
	EXPECT_EQ(errors.count(), 1u);
	EXPECT_EQ(fd->get_access(), FileDialog::ACCESS_FILESYSTEM);
	// Going into a subfolder and back needs a live directory object, so this shows that the old
	// one is still in use.
	fd->set_current_dir(path("sub").c_str());
	EXPECT_EQ(fd->get_current_dir(), String(path("sub").c_str()));
	fd->set_current_dir(sandbox.c_str());
	EXPECT_EQ(rows(), before);
}
