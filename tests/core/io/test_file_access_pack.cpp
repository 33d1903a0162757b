// The pack registry, native packs (of their own and appended to an
// executable), files and directories served from them, and the settings
// store finding a game in packs.

#include "core/io/file_access_pack.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <sys/stat.h>

#include "core/globals.h"
#include "drivers/unix/dir_access_unix.h"
#include "tests/support/object_test_support.h"
#include "tests/support/pack_builder.h"
#include "tests/support/string_test_util.h"
#include "tests/support/temp_dir.h"

namespace {

// Builds packs as bytes in a temporary folder, enters them in a PackedData registry and checks
// what can then be read back. Contents go from a PackBuilder through write_pack to disk, and
// add_pack puts the paths into the registry; open_and_read and listing turn what is served into
// plain strings to compare. The registry lives for one test, so within a test a later pack acts on
// top of the earlier ones. The last tests reach the same registry through Globals, by set-up or by
// a script call.
typedef std::vector<uint8_t> Bytes;

// The end shows only after a read has gone past it, so the flag is tested after get_8 and the byte
// of that failed read is dropped. Testing first would add a stray zero byte to the result.
std::string read_all(FileAccess *f) {
	std::string s;
	while (true) {
		uint8_t b = f->get_8();
		if (f->eof_reached()) {
			break;
		}
		s.push_back((char)b);
	}
	return s;
}

// A failed open comes back as the error number in angle brackets, so a failing comparison shows
// the reason rather than an empty string.
std::string open_and_read(const String &p_path) {
	Error err;
	FileAccess *f = FileAccess::open(p_path, FileAccess::READ, &err);
	if (!f) {
		return "<" + std::to_string(err) + ">";
	}
	std::string s = read_all(f);
	memdelete(f);
	return s;
}

// Directories get a trailing slash, which sets a folder apart from a file of the same name.
// Nothing is sorted here, so comparisons with the result also check the order in which DirAccess
// hands names out.
std::vector<std::string> listing(DirAccess *d) {
	std::vector<std::string> out;
	d->list_dir_begin();
	while (true) {
		String n = d->get_next();
		if (n == "") {
			break;
		}
		// current_is_dir speaks of the name get_next returned last, so it has to be asked before
		// the next step of the loop.
		out.push_back(u8(n) + (d->current_is_dir() ? "/" : ""));
	}
	d->list_dir_end();
	return out;
}

class PackTest : public ObjectTest {
protected:
	TempDir tmp{ "orvane_pack" };
	PackedData *pd = nullptr;

	void SetUp() override {
		ObjectTest::SetUp();
		// The registry is reached through a singleton; one left over from another test would bring
		// its entries along and spoil the listings.
		ASSERT_EQ(PackedData::get_singleton(), nullptr);
		pd = memnew(PackedData);
	}
	void TearDown() override {
		memdelete(pd);
		DirAccess::make_default<DirAccessUnix>(DirAccess::ACCESS_RESOURCES);
		ObjectTest::TearDown();
	}
	// Bytes in p_prefix go in front of the pack, as when one is appended to a program. Writing a
	// name again replaces the file, which the tests that loop over cases rely on.
	String write_pack(const std::string &p_name, const PackBuilder &p_pack, const Bytes &p_prefix = {}) {
		TempDir::write(tmp.path(p_name), p_pack.build(p_prefix));
		return tmp.spath(p_name);
	}
};

TEST_F(PackTest, LaterPackOverridesAndTreeListsOnce) {
	PackBuilder one, two;
	one.add("res://a.png", "first").add("res://a/b/c.png", "c").add("res://a/d.png", "d").add("res://top.png", "t");
	two.add("res://a.png", "second");
	ASSERT_EQ(pd->add_pack(write_pack("one.pck", one)), OK);
	ASSERT_EQ(pd->add_pack(write_pack("two.pck", two)), OK);

	EXPECT_EQ(open_and_read("res://a.png"), "second");
	EXPECT_EQ(open_and_read("res://a/b/c.png"), "c");
	EXPECT_TRUE(FileAccess::exists("res://a/d.png"));
	// Paths are keyed exactly as given.
	EXPECT_FALSE(pd->has_packed_file("res://./a.png"));

	DirAccessPack d;
	EXPECT_EQ(listing(&d), (std::vector<std::string>{ "a/", "a.png", "top.png" }));
	ASSERT_EQ(d.change_dir("a/b"), OK);
	EXPECT_EQ(u8(d.get_current_dir()), "res://a/b");
	EXPECT_EQ(listing(&d), (std::vector<std::string>{ "c.png" }));
	EXPECT_EQ(d.change_dir(".."), OK);
	EXPECT_EQ(listing(&d), (std::vector<std::string>{ "b/", "d.png" }));
	EXPECT_TRUE(d.file_exists("d.png"));
	EXPECT_FALSE(d.file_exists("a/d.png"));
	EXPECT_TRUE(d.dir_exists("b"));

	// A failed change leaves the current directory where it was, while going up from the root
	// succeeds and stays at the root.
	EXPECT_EQ(d.change_dir("nope"), ERR_INVALID_PARAMETER);
	EXPECT_EQ(u8(d.get_current_dir()), "res://a");
	EXPECT_EQ(d.change_dir("res://"), OK);
	EXPECT_EQ(u8(d.get_current_dir()), "res://");
	EXPECT_EQ(d.change_dir(".."), OK);
	EXPECT_EQ(u8(d.get_current_dir()), "res://");
	// Backslashes count as separators. The walk starts at the root here, so the result is the same
	// whether the leading one means the root or nothing.
	EXPECT_EQ(d.change_dir("\\a\\b"), OK);
	EXPECT_EQ(u8(d.get_current_dir()), "res://a/b");
	EXPECT_EQ(d.make_dir("x"), ERR_UNAVAILABLE);
	EXPECT_EQ(d.remove("c.png"), ERR_UNAVAILABLE);
}

// has_packed_file answers from the registry alone, so a positive answer does not promise a file:
// callers still have to check the pointer that open_packed_file returns.
TEST_F(PackTest, UnservedEntryIsKnownButNotServed) {
	PackedSourcePCK src;
	EXPECT_TRUE(pd->add_path("pack", "res://known.txt", 0, 4, nullptr, &src));
	EXPECT_TRUE(pd->has_packed_file("res://known.txt"));
	EXPECT_EQ(pd->open_packed_file("res://known.txt"), nullptr);
}

// A pack serves only normalised paths inside res://. Every other entry is
// left out, the pack's good entries still load, and one report names the
// ones left out: none of them shadows a file of that name on disk, and the
// listing of res:// is the good entries'.
TEST_F(PackTest, EntriesOutsideResOrNotNormalisedAreLeftOut) {
	// The file on disk and one pack entry share this absolute path but differ in content ("disk"
	// against "shadow"), so reading it later tells which of the two was served.
	TempDir::write(tmp.path("disk.txt"), Bytes{ 'd', 'i', 's', 'k' });
	const std::string disk = tmp.path("disk.txt");
	const char *bad[] = {
		"", "res://", "res:///abs", "user://x", "res://..", "res://../../x", "res://a/../../b", "res://a/./b",
		"res://a//b", "res://a/", "res://a\\..\\..\\b", "res:/x", "x.png", "local://x",
	};
	PackBuilder pb;
	pb.add("res://good.png", "good").add(disk, "shadow").add("res://sub/ok.txt", "ok");
	for (const char *b : bad) {
		pb.add(b, "bad");
	}
	ErrorCapture errors;
	ASSERT_EQ(pd->add_pack(write_pack("mixed.pck", pb)), OK);
	// The report lists the refused names in pack order, skipping the good ones. The disk path was
	// added before the list above and so comes first; the empty name shows up as a bare pair of
	// quotes.
	std::string names = "\"" + disk + "\"";
	for (const char *b : bad) {
		names += std::string(", \"") + b + "\"";
	}
	// Fifteen entries are refused, the disk path and the fourteen of the list, but they share a
	// single report.
	ASSERT_EQ(errors.count(), 1u);
	EXPECT_EQ(errors.get()[0].error, "Pack entries outside res:// or not normalised were left out of " + u8(tmp.spath("mixed.pck")) + ": " + names);

	EXPECT_EQ(open_and_read("res://good.png"), "good");
	EXPECT_EQ(open_and_read("res://sub/ok.txt"), "ok");
	EXPECT_EQ(open_and_read(from_u8(disk)), "disk");
	EXPECT_FALSE(pd->has_packed_file(from_u8(disk)));
	for (const char *b : bad) {
		EXPECT_FALSE(pd->has_packed_file(String::utf8(b))) << b;
	}
	DirAccessPack d;
	EXPECT_EQ(listing(&d), (std::vector<std::string>{ "sub/", "good.png" }));

	// Dots are refused only where they make up a whole "." or ".." component; ".hidden", "a..b"
	// and "..." are ordinary names. The scheme is compared with its case.
	struct Case {
		const char *path;
		bool servable;
	} cases[] = {
		{ "res://a", true }, { "res://a/b.c", true }, { "res://.hidden", true }, { "res://a..b/...", true },
		{ "res://a/..", false }, { "res://./a", false }, { "res:////a", false }, { "RES://a", false },
	};
	for (const Case &c : cases) {
		EXPECT_EQ(PackedData::is_servable_path(c.path), c.servable) << c.path;
	}
}

TEST_F(PackTest, FileInsidePackReadsAndSeeks) {
	PackBuilder pb;
	// The second entry gives a read past the tenth byte something wrong to return, should the end
	// of the first not be respected.
	pb.add("res://ten", "0123456789").add("res://after", "zz");
	ASSERT_EQ(pd->add_pack(write_pack("p.pck", pb)), OK);
	FileAccess *f = FileAccess::open("res://ten", FileAccess::READ);
	ASSERT_NE(f, nullptr);
	EXPECT_EQ(f->get_len(), 10u);

	uint8_t buf[8] = {};
	f->seek(8);
	// Only the two bytes left are copied, but the position moves by the four asked for: 8 + 4 =
	// 12, beyond the length of 10. Code that works out how much was read must use the return
	// value, not get_pos.
	EXPECT_EQ(f->get_buffer(buf, 4), 2);
	EXPECT_EQ(std::string((char *)buf, 2), "89");
	EXPECT_TRUE(f->eof_reached());
	EXPECT_EQ(f->get_pos(), 12u);
	EXPECT_EQ(f->get_error(), ERR_FILE_EOF);
	EXPECT_EQ(f->get_buffer(buf, 4), 0);

	// Standing exactly at the length is not yet the end; a read from there, or a seek to 11, sets
	// the flag.
	f->seek(10);
	EXPECT_FALSE(f->eof_reached());
	EXPECT_EQ(f->get_8(), 0); // never the next entry's bytes
	EXPECT_TRUE(f->eof_reached());
	f->seek(11);
	EXPECT_TRUE(f->eof_reached());
	f->seek_end(-3);
	EXPECT_EQ(f->get_pos(), 7u);
	EXPECT_EQ(f->get_8(), '7');
	f->seek(0);
	// Swapped, the first byte becomes the high one: '0' and '1' (0x30, 0x31) give 0x3031 rather
	// than 0x3130.
	f->set_endian_swap(true);
	EXPECT_EQ(f->get_16(), ('0' << 8) | '1');

	ErrorCapture errors;
	f->store_8(1);
	EXPECT_EQ(f->reopen("res://ten", FileAccess::READ), ERR_UNAVAILABLE);
	EXPECT_EQ(errors.texts(), (std::vector<std::string>{ "Method/Function Failed.", "Method/Function Failed, returning: ERR_UNAVAILABLE" }));
	memdelete(f);

	// A pack removed after loading: nothing is handed out, the disk is asked.
	ASSERT_EQ(::remove(tmp.path("p.pck").c_str()), 0);
	// The two reports of the refused calls above are dropped so that index 0 below is the first
	// one of this open.
	errors.clear();
	// The registry still knows the path, but the pack file is looked up again on each open, so its
	// removal shows here.
	EXPECT_EQ(FileAccess::open("res://ten", FileAccess::READ), nullptr);
	ASSERT_GE(errors.count(), 1u);
	EXPECT_EQ(errors.get()[0].error, "Condition ' !f ' is true.");
	EXPECT_EQ(errors.get()[0].detail, "Can't open pack-referenced file: " + tmp.path("p.pck"));
}

TEST_F(PackTest, AppendedToAnExecutable) {
	// A small real executable stands in for the engine's.
	Bytes exe = TempDir::read("/bin/true");
	// Shows that the program was really read; with an empty prefix the pack would start at byte 0
	// and the search from the end of the file would go untested.
	ASSERT_GT(exe.size(), 1000u);
	PackBuilder pb;
	pb.add("res://engine.cfg", "[app]\nx=1\n");
	String game = write_pack("game", pb, exe);
	ASSERT_EQ(pd->add_pack(game), OK);
	EXPECT_EQ(open_and_read("res://engine.cfg"), "[app]\nx=1\n");

	// The executable as it is, without a trailer: not a pack, no message.
	ErrorCapture errors;
	EXPECT_EQ(pd->add_pack("/bin/true"), ERR_FILE_UNRECOGNIZED);
	EXPECT_EQ(errors.count(), 0u);

	// A file that begins with the magic is read from its start even when it
	// also ends with a trailer.
	PackBuilder front, back;
	front.add("res://which", "front");
	back.add("res://which", "back");
	// The whole front pack becomes the prefix of the back one, so the file is a pack from its
	// first byte and also ends like a program with a pack behind it.
	Bytes both = front.build();
	Bytes tail = back.build(both);
	TempDir::write(tmp.path("both"), tail);
	ASSERT_EQ(pd->add_pack(tmp.spath("both")), OK);
	EXPECT_EQ(open_and_read("res://which"), "front");
}

// The revision does not decide: 2.0.5 is taken where 2.1.0 is refused. An older major version with
// a higher minor, 1.7.0, is taken too, so the numbers are compared from the major one down.
TEST_F(PackTest, VersionsAndCounts) {
	struct Case {
		uint32_t version, major, minor, rev;
		bool taken;
		const char *detail;
	};
	const Case cases[] = {
		{ 0, 2, 0, 5, true, "" },
		{ 0, 1, 7, 0, true, "" },
		{ 1, 0, 0, 0, false, "Pack version newer than supported by engine: 1" },
		{ 0, 2, 1, 0, false, "Pack created with a newer version of the engine: 2.1.0" },
		{ 0, 3, 0, 0, false, "Pack created with a newer version of the engine: 3.0.0" },
	};
	for (const Case &c : cases) {
		PackBuilder pb;
		pb.version = c.version;
		pb.major = c.major;
		pb.minor = c.minor;
		pb.rev = c.rev;
		// The path carries the version (v20, v17, v00, v21, v30), so an entry registered by an
		// earlier case cannot answer for a later one in the shared registry.
		pb.add("res://v" + std::to_string(c.major) + std::to_string(c.minor), "x");
		ErrorCapture errors;
		EXPECT_EQ(pd->add_pack(write_pack("v.pck", pb)), c.taken ? OK : ERR_FILE_UNRECOGNIZED) << c.detail;
		EXPECT_EQ(pd->has_packed_file(from_u8("res://v" + std::to_string(c.major) + std::to_string(c.minor))), c.taken);
		if (!c.taken) {
			ASSERT_EQ(errors.count(), 1u);
			EXPECT_EQ(errors.get()[0].detail, c.detail);
		}
	}

	// No entries, and only the empty path: the pack is taken, the entry
	// left out.
	PackBuilder empty;
	EXPECT_EQ(pd->add_pack(write_pack("e.pck", empty)), OK);
	PackBuilder blank;
	blank.add("", "b");
	// Capturing starts after the empty pack was added, so the count below belongs to the blank
	// entry alone.
	ErrorCapture errors;
	EXPECT_EQ(pd->add_pack(write_pack("b.pck", blank)), OK);
	EXPECT_FALSE(pd->has_packed_file(""));
	EXPECT_EQ(errors.count(), 1u);
}

// Damaged packs are refused whole: nothing of them is registered.
TEST_F(PackTest, DamagedTablesAreRefused) {
	PackBuilder good;
	good.add("res://one", "1111").add("res://two", "2222");
	const Bytes bytes = good.build();
	const size_t count_at = 84;
	const size_t first_entry = 88;
	const size_t first_offset = first_entry + 4 + 9;

	struct Case {
		const char *name;
		// A plain function pointer takes lambdas only without captures, hence the three positions
		// are passed in, in the order count, entry, offset.
		void (*damage)(Bytes &, size_t, size_t, size_t);
	};
	// Numbers are little-endian, so the byte changed sets the scale. Byte 3 of the count turns 2
	// into 0x7f000002, or with 0x80 into a negative number; byte 2 of the path length adds
	// 0x100000 to 9; byte 4 of the offset adds 4 GiB. The size case sets its lowest and highest
	// bytes, which is huge as an unsigned number and negative as a signed one.
	const Case cases[] = {
		{ "truncated header", [](Bytes &b, size_t, size_t, size_t) { b.resize(50); } },
		{ "count past the table", [](Bytes &b, size_t c, size_t, size_t) { b[c] = 200; } },
		{ "huge count", [](Bytes &b, size_t c, size_t, size_t) { b[c + 3] = 0x7f; } },
		{ "negative count", [](Bytes &b, size_t c, size_t, size_t) { b[c + 3] = 0x80; } },
		{ "negative path length", [](Bytes &b, size_t, size_t e, size_t) { b[e + 3] = 0x80; } },
		{ "path past the end", [](Bytes &b, size_t, size_t e, size_t) { b[e + 2] = 0x10; } },
		{ "offset past the end", [](Bytes &b, size_t, size_t, size_t o) { b[o + 4] = 1; } },
		{ "size past the end", [](Bytes &b, size_t, size_t, size_t o) { b[o + 8] = 0xff; b[o + 15] = 0xff; } },
		{ "data cut short", [](Bytes &b, size_t, size_t, size_t) { b.resize(b.size() - 1); } },
	};
	for (const Case &c : cases) {
		// A fresh copy per case keeps one kind of damage from hiding another.
		Bytes bad = bytes;
		c.damage(bad, count_at, first_entry, first_offset);
		TempDir::write(tmp.path("bad.pck"), bad);
		ErrorCapture errors;
		EXPECT_EQ(pd->add_pack(tmp.spath("bad.pck")), ERR_FILE_UNRECOGNIZED) << c.name;
		EXPECT_FALSE(pd->has_packed_file("res://one")) << c.name;
		EXPECT_EQ(errors.count(), 1u) << c.name;
	}
}

// Globals is created after the registry and deleted before it, so the registry is there for as
// long as the settings can use it.
class PackSettingsTest : public PackTest {
protected:
	Globals *g = nullptr;
	void SetUp() override {
		PackTest::SetUp();
		g = memnew(Globals);
	}
	void TearDown() override {
		memdelete(g);
		PackTest::TearDown();
	}
};

TEST_F(PackSettingsTest, MainPackFromTheCommandLine) {
	PackBuilder pb;
	pb.add("res://engine.cfg", "[application]\nname=\"From pack\"\n").add("res://scenes/main.scn", "scene");
	// No game directory is given, so the settings can come only from the pack; section and key of
	// engine.cfg join to "application/name".
	ASSERT_EQ(g->setup("", write_pack("main.pck", pb)), OK);
	EXPECT_EQ(u8(g->get("application/name")), "From pack");

	Error err;
	DirAccess *d = DirAccess::open("res://scenes", &err);
	ASSERT_NE(d, nullptr);
	EXPECT_EQ(listing(d), (std::vector<std::string>{ "main.scn" }));
	memdelete(d);
}

// A main pack whose table is damaged (here a negative entry count) is no
// game: set-up fails with an explanation instead of running an empty one.
TEST_F(PackSettingsTest, DamagedMainPackFailsSetUp) {
	PackBuilder pb;
	pb.add("res://engine.cfg", "[application]\nname=\"From pack\"\n");
	Bytes bytes = pb.build();
	// The top byte of the entry count: 1 becomes 0x80000001, negative as a signed 32-bit number.
	bytes[84 + 3] = 0x80;
	TempDir::write(tmp.path("neg.pck"), bytes);
	ErrorCapture errors;
	// Set-up gives its own error code; the cause from the pack reader is found in the first
	// report.
	EXPECT_EQ(g->setup("", tmp.spath("neg.pck")), ERR_CANT_OPEN);
	ASSERT_GE(errors.count(), 1u);
	EXPECT_EQ(errors.get()[0].detail, "Pack entry count is negative: " + u8(tmp.spath("neg.pck")));
}

TEST_F(PackSettingsTest, DataPackInTheGameDirectory) {
	PackBuilder pb;
	pb.add("res://engine.cfg", "[application]\nname=\"Game dir\"\n");
	// The path returned is not used: set-up gets just the folder and has to find data.pck there by
	// its name.
	write_pack("data.pck", pb);
	ASSERT_EQ(g->setup(from_u8(tmp.path()), ""), OK);
	EXPECT_EQ(u8(g->get("application/name")), "Game dir");
	EXPECT_EQ(u8(g->get_resource_path()), tmp.path());

	// A pack loaded later by a script overrides the game's own files.
	PackBuilder patch;
	patch.add("res://engine.cfg", "patched");
	EXPECT_TRUE((bool)g->call("load_resource_pack", write_pack("patch.pck", patch)));
	EXPECT_EQ(open_and_read("res://engine.cfg"), "patched");
}

// A pack that holds an entry under its own path: the entry is served from
// the pack file on disk, not from itself round in circles.
TEST_F(PackSettingsTest, PackNamingItselfServesItsEntry) {
	g->set_resource_path(from_u8(tmp.path()));
	PackBuilder pb;
	pb.add("res://self.pck", "inner").add("res://other", "x");
	write_pack("self.pck", pb);
	ASSERT_EQ(pd->add_pack("res://self.pck"), OK);
	EXPECT_EQ(open_and_read("res://self.pck"), "inner");
	EXPECT_EQ(open_and_read("res://other"), "x");
}

} // namespace
