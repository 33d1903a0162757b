#include "drivers/unix/file_access_unix.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>

#include <sys/stat.h>
#include <unistd.h>

#include "core/globals.h"
#include "core/os/dir_access.h"
#include "drivers/unix/dir_access_unix.h"
#include "drivers/unix/os_unix.h"
#include "tests/support/core_test_support.h"
#include "tests/support/object_test_support.h"
#include "tests/support/string_test_util.h"

namespace {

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
		FileAccess::backup_save = false;
		std::string cmd = "rm -rf '" + root + "'";
		ASSERT_EQ(system(cmd.c_str()), 0);
	}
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
	EXPECT_EQ(read_all(root + "/a.bin"), std::string("\x44\x33\x22\x11line\n"));

	f = FileAccess::open(p("a.bin"), FileAccess::READ);
	ASSERT_NE(f, nullptr);
	EXPECT_EQ(f->get_len(), 9u);
	EXPECT_EQ(f->get_32(), 0x11223344u);
	EXPECT_EQ(u8(f->get_line()), "line");
	EXPECT_FALSE(f->eof_reached());
	EXPECT_EQ(f->get_8(), 0);
	EXPECT_TRUE(f->eof_reached());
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
	EXPECT_EQ(FileAccess::open(p("x"), 4, &err), nullptr);
	EXPECT_EQ(err, ERR_INVALID_PARAMETER);
	EXPECT_FALSE(FileAccess::exists(p("missing")));
}

TEST_F(UnixFiles, SaveAndSwap) {
	write_all(root + "/s.cfg", "old");
	FileAccess::backup_save = true;
	FileAccess *f = FileAccess::open(p("s.cfg"), FileAccess::WRITE);
	ASSERT_NE(f, nullptr);
	f->store_string("new content");
	EXPECT_TRUE(path_exists(root + "/s.cfg.tmp"));
	EXPECT_EQ(read_all(root + "/s.cfg"), "old");
	f->close();
	EXPECT_EQ(f->get_error(), OK);
	memdelete(f);
	EXPECT_FALSE(path_exists(root + "/s.cfg.tmp"));
	EXPECT_EQ(read_all(root + "/s.cfg"), "new content");

	// Read-and-write opens write in place.
	f = FileAccess::open(p("s.cfg"), FileAccess::READ_WRITE);
	ASSERT_NE(f, nullptr);
	EXPECT_FALSE(path_exists(root + "/s.cfg.tmp"));
	f->store_string("N");
	memdelete(f);
	EXPECT_EQ(read_all(root + "/s.cfg"), "New content");
}

// A write that fails (the device is full) must leave the old file whole.
TEST_F(UnixFiles, SaveAndSwapKeepsOldFileWhenWritingFails) {
	if (!path_exists("/dev/full")) {
		GTEST_SKIP() << "no /dev/full";
	}
	// The temporary file is a link to /dev/full, so every write fails.
	write_all(root + "/k.cfg", "old");
	ASSERT_EQ(symlink("/dev/full", (root + "/k.cfg.tmp").c_str()), 0);
	FileAccess::backup_save = true;
	FileAccess *f = FileAccess::open(p("k.cfg"), FileAccess::WRITE);
	ASSERT_NE(f, nullptr);
	std::string big(1 << 16, 'x');
	f->store_buffer((const uint8_t *)big.data(), (int)big.size());
	{
		ErrorCapture errors;
		f->close();
		EXPECT_EQ(errors.count(), 1u);
	}
	EXPECT_EQ(f->get_error(), ERR_FILE_CANT_WRITE);
	memdelete(f);
	EXPECT_EQ(read_all(root + "/k.cfg"), "old");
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
	EXPECT_FALSE(path_exists(root + "/nowhere"));

	Error err = OK;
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
	EXPECT_EQ(FileAccess::get_file_as_array(p("none")).size(), 0);
	EXPECT_EQ(errors.count(), 1u);
	EXPECT_GT(FileAccess::get_modified_time(p("m")), 0u);
}

TEST_F(UnixFiles, Listing) {
	mkdir((root + "/sub").c_str(), 0755);
	write_all(root + "/.profile", "");
	write_all(root + "/plain", "");
	DirAccess *d = DirAccess::open(p(""));
	ASSERT_NE(d, nullptr);
	ASSERT_FALSE(d->list_dir_begin());
	std::map<std::string, std::pair<bool, bool>> seen;
	for (String n = d->get_next(); n != ""; n = d->get_next()) {
		seen[u8(n)] = { d->current_is_dir(), d->current_is_hidden() };
	}
	d->list_dir_end();
	memdelete(d);
	std::map<std::string, std::pair<bool, bool>> expected = {
		{ ".", { true, false } },
		{ "..", { true, false } },
		{ ".profile", { false, true } },
		{ "plain", { false, false } },
		{ "sub", { true, false } },
	};
	EXPECT_EQ(seen, expected);
}

TEST_F(UnixFiles, RelativeOperationsStayInsideTheAccessor) {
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
	EXPECT_EQ(d->make_dir_recursive(""), OK);
	EXPECT_EQ(d->make_dir_recursive("a/b/c"), OK);
	EXPECT_TRUE(path_exists(root + "/a/b/c"));
	EXPECT_EQ(d->make_dir_recursive(p("x/y/")), OK);
	EXPECT_TRUE(path_exists(root + "/x/y"));

	write_all(root + "/empty", "");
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
