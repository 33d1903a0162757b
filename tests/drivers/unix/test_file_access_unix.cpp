#include "drivers/unix/file_access_unix.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <dirent.h>
#include <csignal>
#include <algorithm>
#include <vector>
#include <unistd.h>

#include "core/globals.h"
#include "core/os/dir_access.h"
#include "drivers/unix/dir_access_unix.h"
#include "drivers/unix/os_unix.h"
#include "tests/support/core_test_support.h"
#include "tests/support/object_test_support.h"
#include "tests/support/string_test_util.h"

namespace {

// A missing file reads as "", the same as an empty one, so a test that expects "" does not prove
// that the file exists.
std::string read_all(const std::string &p_path) {
	std::ifstream in(p_path, std::ios::binary);
	std::stringstream ss;
	ss << in.rdbuf();
	return ss.str();
}

void write_all(const std::string &p_path, const std::string &p_bytes) {
	std::ofstream out(p_path, std::ios::binary);
	out << p_bytes;
}

// Uses stat, which follows links: a dangling link counts as not existing.
bool path_exists(const std::string &p_path) {
	struct stat st;
	return stat(p_path.c_str(), &st) == 0;
}

std::string cwd() {
	char buf[4096];
	return getcwd(buf, sizeof(buf)) ? buf : "";
}

// A fresh directory under the system temp dir, removed with its contents at
// the end. Paths inside are given as std::string and as engine String.
class UnixFiles : public ::testing::Test {
protected:
	std::string root;

	void SetUp() override {
		char tmpl[] = "/tmp/orvane_files_XXXXXX";
		ASSERT_NE(mkdtemp(tmpl), nullptr);
		// The resolved form: the directory accessors report resolved paths.
		char *real = realpath(tmpl, nullptr);
		root = real;
		free(real);
	}
	void TearDown() override {
		// The flag is static and outlives the fixture. Resetting it here also covers a test that a
		// failed ASSERT ended early.
		FileAccess::backup_save = false;
		std::string cmd = "rm -rf '" + root + "'";
		ASSERT_EQ(system(cmd.c_str()), 0);
	}
	// An empty p_rel gives the root with a trailing slash, which is how tests name the directory
	// itself.
	String p(const std::string &p_rel) const { return String::utf8((root + "/" + p_rel).c_str()); }
};

TEST_F(UnixFiles, WriteThenRead) {
	Error err;
	FileAccess *f = FileAccess::open(p("a.bin"), FileAccess::WRITE, &err);
	ASSERT_NE(f, nullptr);
	EXPECT_EQ(err, OK);
	f->store_32(0x11223344);
	f->store_line("line");
	memdelete(f);
	// store_32 puts the lowest byte first, and store_line adds a newline: 4 + 4 + 1 = 9 bytes, the
	// length expected below.
	EXPECT_EQ(read_all(root + "/a.bin"), std::string("\x44\x33\x22\x11line\n"));

	f = FileAccess::open(p("a.bin"), FileAccess::READ);
	ASSERT_NE(f, nullptr);
	EXPECT_EQ(f->get_len(), 9u);
	EXPECT_EQ(f->get_32(), 0x11223344u);
	EXPECT_EQ(u8(f->get_line()), "line");
	// Having consumed the last byte is not yet the end of file. The flag rises with the first read
	// past the end, which returns 0.
	EXPECT_FALSE(f->eof_reached());
	EXPECT_EQ(f->get_8(), 0);
	EXPECT_TRUE(f->eof_reached());
	// Asking for the length drops the end-of-file flag, and so does seek. The extra get_8 raises
	// the flag again so that seek is tested on its own.
	f->get_len();
	EXPECT_FALSE(f->eof_reached());
	f->get_8();
	f->seek(0);
	EXPECT_FALSE(f->eof_reached());
	memdelete(f);
}

TEST_F(UnixFiles, OpenRefusals) {
	Error err = OK;
	EXPECT_EQ(FileAccess::open(p(""), FileAccess::READ, &err), nullptr);
	EXPECT_EQ(err, ERR_FILE_CANT_OPEN); // a directory
	EXPECT_EQ(FileAccess::open(p("missing"), FileAccess::READ, &err), nullptr);
	EXPECT_EQ(err, ERR_FILE_CANT_OPEN);
	// An unsupported mode is told apart from a file that cannot be opened: the error is about the
	// parameter, although "x" does not exist either.
	EXPECT_EQ(FileAccess::open(p("x"), 4, &err), nullptr);
	EXPECT_EQ(err, ERR_INVALID_PARAMETER);
	EXPECT_FALSE(FileAccess::exists(p("missing")));
}

// The names in the test folder beginning with p_prefix, sorted.
std::vector<std::string> names_with_prefix(const std::string &p_dir, const std::string &p_prefix) {
	std::vector<std::string> names;
	if (DIR *d = opendir(p_dir.c_str())) {
		while (dirent *e = readdir(d)) {
			// A name shorter than the prefix compares as different, so it needs no length check. A
			// directory that cannot be opened gives an empty list.
			if (std::string(e->d_name).compare(0, p_prefix.size(), p_prefix) == 0)
				names.push_back(e->d_name);
		}
		closedir(d);
	}
	// readdir promises no order, and the tests compare whole lists.
	std::sort(names.begin(), names.end());
	return names;
}

TEST_F(UnixFiles, SaveAndSwap) {
	write_all(root + "/s.cfg", "old");
	write_all(root + "/victim", "precious");
	// A link planted under the name a fixed scheme would use is never
	// written through.
	ASSERT_EQ(symlink((root + "/victim").c_str(), (root + "/s.cfg.tmp").c_str()), 0);
	FileAccess::backup_save = true;
	FileAccess *f = FileAccess::open(p("s.cfg"), FileAccess::WRITE);
	ASSERT_NE(f, nullptr);
	// While the file is open the text belongs to the temporary file; s.cfg must still read "old"
	// until close swaps the new one in.
	f->store_string("new content");
	std::vector<std::string> during = names_with_prefix(root, "s.cfg.");
	ASSERT_EQ(during.size(), 2u); // the planted link and the temporary file
	const std::string temp = during[0] == "s.cfg.tmp" ? during[1] : during[0];
	const std::string pid = std::to_string(getpid());
	// The process id is part of the temporary name, which lets a later save tell whose file it is.
	EXPECT_EQ(temp.compare(0, 6 + pid.size() + 1, "s.cfg." + pid + "."), 0) << temp;
	// "s.cfg." (6), the process id, a dot (1), six varying characters and ".tmp" (4). With process
	// id 1234 that makes 6 + 4 + 1 + 6 + 4 = 21.
	EXPECT_EQ(temp.size(), 6 + pid.size() + 1 + 6 + 4) << temp;
	EXPECT_EQ(read_all(root + "/s.cfg"), "old");
	f->close();
	// The result of the swap is known only after close, so the error is read between close and
	// memdelete.
	EXPECT_EQ(f->get_error(), OK);
	memdelete(f);
	EXPECT_EQ(names_with_prefix(root, "s.cfg."), std::vector<std::string>{ "s.cfg.tmp" });
	EXPECT_EQ(read_all(root + "/s.cfg"), "new content");
	EXPECT_EQ(read_all(root + "/victim"), "precious");

	// Read-and-write opens write in place.
	f = FileAccess::open(p("s.cfg"), FileAccess::READ_WRITE);
	ASSERT_NE(f, nullptr);
	// The one name left is the planted link, so this open made no temporary file although
	// backup_save is still on.
	EXPECT_EQ(names_with_prefix(root, "s.cfg.").size(), 1u);
	// Writing starts at offset 0 without truncating: "N" replaces the first "n" and the rest of
	// the text stays.
	f->store_string("N");
	memdelete(f);
	EXPECT_EQ(read_all(root + "/s.cfg"), "New content");
}

// A write that fails (the file size limit is reached) must leave the old
// file whole and remove the temporary one.
TEST_F(UnixFiles, SaveAndSwapKeepsOldFileWhenWritingFails) {
	write_all(root + "/k.cfg", "old");
	FileAccess::backup_save = true;
	FileAccess *f = FileAccess::open(p("k.cfg"), FileAccess::WRITE);
	ASSERT_NE(f, nullptr);
	struct rlimit saved;
	ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
	// Going over the size limit raises SIGXFSZ, which kills the process by default. With the
	// signal ignored, the write fails with an error instead.
	void (*saved_handler)(int) = signal(SIGXFSZ, SIG_IGN);
	struct rlimit small = saved;
	// Only the soft limit is lowered, so the process may raise it again afterwards without special
	// rights.
	small.rlim_cur = 4096;
	ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
	// 65536 bytes against a limit of 4096, so the data cannot fit however the writes are buffered.
	std::string big(1 << 16, 'x');
	f->store_buffer((const uint8_t *)big.data(), (int)big.size());
	{
		ErrorCapture errors;
		f->close();
		EXPECT_EQ(errors.count(), 1u);
	}
	// Limit and signal handler apply to the whole process, so they are put back before other tests
	// write files.
	setrlimit(RLIMIT_FSIZE, &saved);
	signal(SIGXFSZ, saved_handler);
	EXPECT_EQ(f->get_error(), ERR_FILE_CANT_WRITE);
	memdelete(f);
	EXPECT_EQ(read_all(root + "/k.cfg"), "old");
	EXPECT_TRUE(names_with_prefix(root, "k.cfg.").empty());
}

// A save killed before its close leaves its temporary file; the next save of
// the same file removes it, but never the file of a process still running.
TEST_F(UnixFiles, NextSaveRemovesTheTemporaryFileOfAKilledSave) {
	// Both ways to a replacing save are held to the same rule: the backup_save flag, and the pair
	// _open_file_replacing and _close_file_replacing.
	for (bool through_replacing : { false, true }) {
		SCOPED_TRACE(through_replacing ? "_open_file_replacing" : "backup_save");
		write_all(root + "/s.cfg", "old");
		// A temporary name of a live process (init) and a look-alike.
		write_all(root + "/s.cfg.1.abcdef.tmp", "");
		write_all(root + "/s.cfg.x.abcdef.tmp", "");
		pid_t child = fork();
		ASSERT_GE(child, 0);
		if (child == 0) {
			String temp;
			// The flag is on in just one of the two passes, so the temporary file found belongs to
			// the mechanism under test.
			FileAccess::backup_save = !through_replacing;
			FileAccess *f = through_replacing ? _open_file_replacing(p("s.cfg"), &temp, nullptr) : FileAccess::open(p("s.cfg"), FileAccess::WRITE);
			if (f)
				f->store_string("half");
			// _exit runs no destructors and flushes no stdio buffers, so the temporary file is
			// neither swapped in nor removed. The status tells the parent whether the open worked.
			_exit(f ? 0 : 1); // dies with the file open, as a killed save
		}
		int status = 0;
		// Waiting also reaps the child. Until then its process id would still name a process, and
		// the leftover could pass for the file of a running save.
		ASSERT_EQ(waitpid(child, &status, 0), child);
		ASSERT_EQ(WEXITSTATUS(status), 0);
		const std::string left = "s.cfg." + std::to_string(child) + ".";
		std::vector<std::string> before = names_with_prefix(root, left);
		// Proves that the child left a file behind; otherwise the check for its removal would pass
		// without testing anything.
		ASSERT_EQ(before.size(), 1u);

		String temp;
		FileAccess::backup_save = !through_replacing;
		FileAccess *f = through_replacing ? _open_file_replacing(p("s.cfg"), &temp, nullptr) : FileAccess::open(p("s.cfg"), FileAccess::WRITE);
		ASSERT_NE(f, nullptr);
		// The leftover is gone as soon as the next save is opened, before anything is written or
		// closed.
		EXPECT_TRUE(names_with_prefix(root, left).empty());
		f->store_string("new");
		if (through_replacing) {
			// The closing call takes over f, so there is no memdelete on this path. On the other
			// one, deleting the accessor completes the save without an explicit close.
			EXPECT_EQ(_close_file_replacing(f, temp, p("s.cfg"), OK), OK);
		} else {
			memdelete(f);
		}
		EXPECT_EQ(read_all(root + "/s.cfg"), "new");
		// Both planted names survive: process 1 is alive, and "x" is not a process id at all.
		EXPECT_EQ(names_with_prefix(root, "s.cfg."), (std::vector<std::string>{ "s.cfg.1.abcdef.tmp", "s.cfg.x.abcdef.tmp" }));
		FileAccess::backup_save = false;
	}
}

// CREATE_NEW takes only a name nobody holds: an existing file, a link to a
// file or a dangling link is refused and left as it was.
TEST_F(UnixFiles, CreateNewNeverReusesAName) {
	write_all(root + "/victim", "precious");
	write_all(root + "/taken", "taken");
	ASSERT_EQ(symlink((root + "/victim").c_str(), (root + "/link").c_str()), 0);
	ASSERT_EQ(symlink((root + "/nowhere").c_str(), (root + "/dangling").c_str()), 0);
	const int mode = FileAccess::WRITE | FileAccess::CREATE_NEW;
	for (const char *name : { "taken", "link", "dangling" }) {
		SCOPED_TRACE(name);
		Error err = OK;
		EXPECT_EQ(FileAccess::open(p(name), mode, &err), nullptr);
		EXPECT_EQ(err, ERR_ALREADY_EXISTS);
	}
	EXPECT_EQ(read_all(root + "/victim"), "precious");
	EXPECT_EQ(read_all(root + "/taken"), "taken");
	// An ordinary create through the dangling link would have made this file.
	EXPECT_FALSE(path_exists(root + "/nowhere"));

	Error err = OK;
	// A missing parent directory is a different failure from a taken name and must not be reported
	// as ERR_ALREADY_EXISTS.
	EXPECT_EQ(FileAccess::open(p("no/dir/f"), mode, &err), nullptr);
	EXPECT_EQ(err, ERR_FILE_CANT_OPEN);

	FileAccess *f = FileAccess::open(p("fresh"), mode, &err);
	ASSERT_NE(f, nullptr);
	f->store_string("data");
	f->close();
	EXPECT_EQ(f->get_error(), OK);
	memdelete(f);
	EXPECT_EQ(read_all(root + "/fresh"), "data");
}

TEST_F(UnixFiles, Md5AndArray) {
	write_all(root + "/m", "abc");
	EXPECT_EQ(u8(FileAccess::get_md5(p("m"))), "900150983cd24fb0d6963f7d28e17f72");
	EXPECT_EQ(u8(FileAccess::get_md5(p("none"))), "");
	Vector<uint8_t> a = FileAccess::get_file_as_array(p("m"));
	ASSERT_EQ(a.size(), 3);
	EXPECT_EQ(a[2], 'c');
	ErrorCapture errors;
	// A missing file gives an empty array and one reported error, so a caller cannot tell it from
	// an empty file by the size alone.
	EXPECT_EQ(FileAccess::get_file_as_array(p("none")).size(), 0);
	EXPECT_EQ(errors.count(), 1u);
	EXPECT_GT(FileAccess::get_modified_time(p("m")), 0u);
}

TEST_F(UnixFiles, Listing) {
	mkdir((root + "/sub").c_str(), 0755);
	write_all(root + "/.profile", "");
	write_all(root + "/plain", "");
	// Links are listed as what they lead to; a dangling one as a file.
	ASSERT_EQ(symlink((root + "/sub").c_str(), (root + "/to_sub").c_str()), 0);
	ASSERT_EQ(symlink((root + "/plain").c_str(), (root + "/to_plain").c_str()), 0);
	ASSERT_EQ(symlink((root + "/gone").c_str(), (root + "/dangling").c_str()), 0);
	DirAccess *d = DirAccess::open(p(""));
	ASSERT_NE(d, nullptr);
	// list_dir_begin returns false on success.
	ASSERT_FALSE(d->list_dir_begin());
	std::map<std::string, std::pair<bool, bool>> seen;
	// An empty name ends the listing. The two current_is_ calls describe the entry get_next
	// returned last, so they have to come before the next step.
	for (String n = d->get_next(); n != ""; n = d->get_next()) {
		seen[u8(n)] = { d->current_is_dir(), d->current_is_hidden() };
	}
	d->list_dir_end();
	memdelete(d);
	// Each pair is (is a directory, is hidden). "." and ".." are not hidden although they begin
	// with a dot, while ".profile" is.
	std::map<std::string, std::pair<bool, bool>> expected = {
		{ ".", { true, false } },
		{ "..", { true, false } },
		{ ".profile", { false, true } },
		{ "plain", { false, false } },
		{ "sub", { true, false } },
		{ "to_sub", { true, false } },
		{ "to_plain", { false, false } },
		{ "dangling", { false, false } },
	};
	EXPECT_EQ(seen, expected);
}

TEST_F(UnixFiles, RelativeOperationsStayInsideTheAccessor) {
	// The accessor keeps a current directory of its own. The one of the process is shared by all
	// threads, so it must read the same after make_dir and change_dir.
	std::string before = cwd();
	DirAccess *d = DirAccess::open(p(""));
	ASSERT_NE(d, nullptr);
	EXPECT_EQ(d->make_dir("made"), OK);
	EXPECT_EQ(d->make_dir("made"), ERR_ALREADY_EXISTS);
	EXPECT_EQ(cwd(), before);
	EXPECT_TRUE(path_exists(root + "/made"));
	EXPECT_EQ(d->change_dir("made"), OK);
	EXPECT_EQ(u8(d->get_current_dir()), root + "/made");
	EXPECT_EQ(cwd(), before);
	write_all(root + "/made/f", "x");
	EXPECT_TRUE(d->file_exists("f"));
	EXPECT_FALSE(d->dir_exists("f"));
	EXPECT_EQ(d->rename("f", "g"), OK);
	EXPECT_TRUE(path_exists(root + "/made/g"));
	EXPECT_EQ(d->remove("g"), OK);
	EXPECT_EQ(d->remove("g"), FAILED);
	EXPECT_EQ(d->change_dir(".."), OK);
	EXPECT_EQ(u8(d->get_current_dir()), root);
	// A refused change leaves the accessor where it was, as the next check shows.
	EXPECT_EQ(d->change_dir("nowhere"), ERR_INVALID_PARAMETER);
	EXPECT_EQ(u8(d->get_current_dir()), root);
	EXPECT_NE(d->get_space_left(), 0xFFFFFFFFu);
	EXPECT_EQ(d->get_current_drive(), 0);
	memdelete(d);
}

TEST_F(UnixFiles, RecursiveMakeCopyAndErase) {
	DirAccess *d = DirAccess::open(p(""));
	ASSERT_NE(d, nullptr);
	mkdir((root + "/a").c_str(), 0755);
	// An empty path asks for nothing and succeeds.
	EXPECT_EQ(d->make_dir_recursive(""), OK);
	// "a" exists already: existing levels are passed over and the missing ones are made. The next
	// call adds an absolute path with a trailing slash.
	EXPECT_EQ(d->make_dir_recursive("a/b/c"), OK);
	EXPECT_TRUE(path_exists(root + "/a/b/c"));
	EXPECT_EQ(d->make_dir_recursive(p("x/y/")), OK);
	EXPECT_TRUE(path_exists(root + "/x/y"));

	write_all(root + "/empty", "");
	// A copy of zero bytes must still create the target; the read below would give "" for a
	// missing file too, so the OK result matters here.
	EXPECT_EQ(d->copy(p("empty"), p("a/empty2")), OK);
	EXPECT_EQ(read_all(root + "/a/empty2"), "");
	write_all(root + "/full", "bytes\n");
	EXPECT_EQ(d->copy(p("full"), p("a/b/full")), OK);
	EXPECT_EQ(read_all(root + "/a/b/full"), "bytes\n");
	{
		ErrorCapture errors;
		EXPECT_EQ(d->copy(p("none"), p("a/none")), ERR_FILE_CANT_OPEN);
		EXPECT_EQ(errors.count(), 1u);
	}

	EXPECT_EQ(d->change_dir("a"), OK);
	// Erases what is in the accessor's current directory but keeps that directory, so changing
	// into "a" first decides what is lost.
	EXPECT_EQ(d->erase_contents_recursive(), OK);
	EXPECT_TRUE(path_exists(root + "/a"));
	EXPECT_FALSE(path_exists(root + "/a/b"));
	EXPECT_FALSE(path_exists(root + "/a/empty2"));
	memdelete(d);
}

// With a root, the accessor never leaves it, and a sibling whose name starts
// like the root's is outside.
TEST_F(UnixFiles, ResourceRoot) {
	mkdir((root + "/game").c_str(), 0755);
	mkdir((root + "/game/levels").c_str(), 0755);
	mkdir((root + "/game2").c_str(), 0755);
	object_test_setup();
	Globals globals;
	globals.set_resource_path(p("game"));

	DirAccess *d = DirAccess::open("res://");
	ASSERT_NE(d, nullptr);
	EXPECT_EQ(u8(d->get_current_dir()), "res://");
	EXPECT_EQ(d->change_dir(".."), ERR_INVALID_PARAMETER);
	// As plain text, the path of game2 begins with the path of game. Comparing without regard to
	// the separator would let this one through.
	EXPECT_EQ(d->change_dir(p("game2")), ERR_INVALID_PARAMETER);
	EXPECT_EQ(d->change_dir("../game2"), ERR_INVALID_PARAMETER);
	EXPECT_EQ(d->change_dir("levels"), OK);
	EXPECT_EQ(u8(d->get_current_dir()), "res://levels");
	EXPECT_EQ(d->change_dir("res://"), OK);
	memdelete(d);

	write_all(root + "/game/icon.png", "");
	EXPECT_EQ(u8(globals.localize_path(p("game/levels"))), "res://levels");
	EXPECT_EQ(u8(globals.localize_path(p("game/levels/one.lvl"))), "res://levels/one.lvl");
	EXPECT_EQ(u8(globals.localize_path(p("game2"))), root + "/game2");
	EXPECT_EQ(u8(globals.localize_path("res://a/../b")), "res://b");
	EXPECT_EQ(u8(globals.globalize_path("res://x/y.png")), root + "/game/x/y.png");
	EXPECT_EQ(u8(globals.globalize_path("user://save.dat")), "user://save.dat");

	FileAccess *f = FileAccess::open("res://icon.png", FileAccess::READ);
	EXPECT_NE(f, nullptr);
	if (f) {
		memdelete(f);
	}
}

TEST(UnixPaths, GlobalizeWithoutResourceDir) {
	object_test_setup();
	Globals globals;
	EXPECT_EQ(u8(globals.globalize_path("res://a/b.png")), "a/b.png");
	EXPECT_EQ(u8(globals.localize_path("/x/y")), "/x/y");
}

TEST(UnixPaths, UserDataDir) {
	struct Case {
		const char *home;
		const char *name;
		bool shared;
		const char *dir;
	};
	// An empty home or name falls back to the resource directory. Slashes, backslashes and
	// newlines become "_", so "../../etc" turns into ".._.._etc" and, after the leading dot, stays
	// one folder. In the shared layout the name stands alone, where ".." would climb out, so it
	// falls back as well.
	const Case cases[] = {
		{ "/home/u", "mygame", false, "/home/u/.mygame" },
		{ "/home/u", "mygame", true, "/home/u/.orvane/app_userdata/mygame" },
		{ "/home/u", "", false, "/res" },
		{ "", "mygame", false, "/res" },
		{ "/home/u", "../../etc", false, "/home/u/..._.._etc" },
		{ "/home/u", "..", true, "/res" },
		{ "/home/u", "a/b\\c\nd", false, "/home/u/.a_b_c_d" },
	};
	for (const Case &c : cases) {
		EXPECT_EQ(u8(OS_Unix::user_data_dir_for(c.home, c.name, c.shared, "/res")), c.dir) << c.name;
	}
}

} // namespace
