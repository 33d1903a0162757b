// Zip archives as packs, made with the standard zip tool and read back
// against what unzip extracts.

#include "core/io/file_access_zip.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include <sys/stat.h>

#include "drivers/unix/dir_access_unix.h"
#include "tests/support/object_test_support.h"
#include "tests/support/string_test_util.h"
#include "tests/support/temp_dir.h"

namespace {

// Makes archives with the zip command, adds them to a PackedData registry that has the zip source,
// and reads the entries back through FileAccess. Sources are written below "src" by put and packed
// by zip; the expected bytes come from unzip or from text, which gives the same bytes for the same
// size. For damage and names the tool would not be asked to write, tests change bytes of a
// finished archive and write it out again. The registry is new for each test, while the zip source
// is a singleton.
typedef std::vector<uint8_t> Bytes;

// The sentence has 44 characters, so the index stays inside it. Adding i / 45 shifts the pattern
// as it goes on, and each thousandth byte is raised by one (byte 0 is 'u', not 't'), so data from
// a wrong position is likely to differ.
Bytes text(size_t p_size) {
	Bytes b(p_size);
	const char *words = "the quick brown fox jumps over the lazy dog ";
	for (size_t i = 0; i < p_size; i++) {
		b[i] = (uint8_t)(words[(i * 7 + i / 45) % 44] + (i % 1000 == 0));
	}
	return b;
}

// Returns what the command prints, byte for byte, zeros included, so it can carry file contents. A
// failing command marks the test as failed but does not stop it.
std::string run(const std::string &p_cmd) {
	std::string out;
	FILE *p = popen(p_cmd.c_str(), "r");
	if (!p) {
		return out;
	}
	char buf[4096];
	size_t n;
	while ((n = fread(buf, 1, sizeof(buf), p)) > 0) {
		out.append(buf, n);
	}
	// Comes after the pipe was read to its end; closing earlier could make a command that is still
	// writing fail.
	EXPECT_EQ(pclose(p), 0) << p_cmd;
	return out;
}

// Asks for exactly the length, so a good read stops at the end without touching the end flag. A
// negative result gives an empty vector.
Bytes read_whole(FileAccess *f) {
	Bytes out(f->get_len());
	int n = f->get_buffer(out.data(), (int)out.size());
	out.resize(n < 0 ? 0 : (size_t)n);
	return out;
}

class ZipTest : public ObjectTest {
protected:
	TempDir tmp{ "orvane_zip" };
	PackedData *pd = nullptr;

	void SetUp() override {
		ObjectTest::SetUp();
		pd = memnew(PackedData);
		// Gives this registry the source that reads zip archives; add_pack depends on it for the
		// files made here.
		pd->add_pack_source(ZipArchive::get_singleton());
	}
	void TearDown() override {
		memdelete(pd);
		ObjectTest::TearDown();
	}
	void put(const std::string &p_name, const Bytes &p_data) {
		std::string path = tmp.path("src/" + p_name);
		// Creates the parent folders, so names may contain slashes. Paths stand in single quotes
		// for the shell and must not contain one themselves.
		run("mkdir -p \"$(dirname '" + path + "')\"");
		TempDir::write(path, p_data);
	}
	// zip run in the source folder; p_flags such as "-0" or "-Z bzip2".
	String zip(const std::string &p_archive, const std::string &p_flags, const std::string &p_names) {
		// Running inside the source folder keeps the temporary path out of the entry names.
		// p_names is not quoted, so the shell splits it at spaces: that allows several names, but
		// none with a space in it. Without extra attributes (-X) the headers have a fixed size,
		// which the damage test counts on.
		run("cd '" + tmp.path("src") + "' && zip -q -X " + p_flags + " '" + tmp.path(p_archive) + "' " + p_names);
		return tmp.spath(p_archive);
	}
	std::string unzip(const std::string &p_archive, const std::string &p_name) {
		return run("unzip -p '" + tmp.path(p_archive) + "' '" + p_name + "'");
	}
};

TEST_F(ZipTest, EntriesReadBackAsUnzipExtractsThem) {
	put("engine.cfg", text(100));
	put("scenes/main.scn", text(70000));
	put("\xc3\xbcn\xc3\xaf/\xc3\xa7\xc3\xb8.txt", text(300)); // "ünï/çø.txt"
	// 302 bytes in total, while each of the three parts stays short enough to be a file name on
	// disk.
	std::string long_name = std::string(100, 'd') + "/" + std::string(100, 'e') + "/" + std::string(100, 'f');
	put(long_name, text(50));
	const std::string names = "engine.cfg scenes/main.scn \xc3\xbcn\xc3\xaf/\xc3\xa7\xc3\xb8.txt " + long_name;

	// Stored first, then deflated. Both archives hold the same names, so the second round reads
	// from the archive added last.
	for (const char *flags : { "-0", "-6" }) {
		SCOPED_TRACE(flags);
		std::string archive = std::string("a") + flags + ".zip";
		ASSERT_TRUE(pd->add_pack(zip(archive, flags, names)) == OK);
		for (const std::string &name : { std::string("engine.cfg"), std::string("scenes/main.scn"), std::string("\xc3\xbcn\xc3\xaf/\xc3\xa7\xc3\xb8.txt"), long_name }) {
			Error err;
			FileAccess *f = FileAccess::open(from_u8("res://" + name), FileAccess::READ, &err);
			ASSERT_NE(f, nullptr) << name;
			std::string expected = unzip(archive, name);
			Bytes got = read_whole(f);
			EXPECT_EQ(std::string(got.begin(), got.end()), expected) << name;
			// Reading the exact length does not set the end flag; the one further byte does, and
			// it reads as 0.
			EXPECT_FALSE(f->eof_reached());
			EXPECT_EQ(f->get_8(), 0);
			EXPECT_TRUE(f->eof_reached());
			EXPECT_EQ(f->get_error(), ERR_FILE_EOF);
			memdelete(f);
		}
	}

	DirAccessPack d;
	ASSERT_EQ(d.change_dir("res://scenes"), OK);
	d.list_dir_begin();
	EXPECT_EQ(d.get_next(), "main.scn");
	EXPECT_EQ(d.get_next(), "");
}

TEST_F(ZipTest, SeeksInStoredAndDeflatedEntries) {
	Bytes plain = text(1000);
	put("a.bin", plain);
	for (const char *flags : { "-0", "-9" }) {
		SCOPED_TRACE(flags);
		ASSERT_EQ(pd->add_pack(zip(std::string("s") + flags + ".pcz", flags, "a.bin")), OK);
		FileAccess *f = FileAccess::open("res://a.bin", FileAccess::READ);
		ASSERT_NE(f, nullptr);
		uint8_t buf[600];
		EXPECT_EQ(f->get_buffer(buf, 600), 600);
		// Goes back from 600 to 100. Deflated data cannot be entered in the middle without saved
		// state, so the -9 round tests more here than the -0 one, where a position maps directly
		// to a byte.
		f->seek(100);
		EXPECT_EQ(f->get_buffer(buf, 10), 10);
		EXPECT_EQ(Bytes(buf, buf + 10), Bytes(plain.begin() + 100, plain.begin() + 110));
		EXPECT_EQ(f->get_pos(), 110u);
		f->seek(900);
		EXPECT_EQ(f->get_8(), plain[900]);
		f->seek_end(-1);
		EXPECT_EQ(f->get_8(), plain[999]);

		// Past the end: clamped to the entry, never the archive's next bytes.
		f->seek(5000);
		EXPECT_EQ(f->get_pos(), 1000u);
		EXPECT_EQ(f->get_buffer(buf, 10), 0);
		EXPECT_TRUE(f->eof_reached());
		f->seek(0);
		EXPECT_EQ(f->get_8(), plain[0]);
		EXPECT_FALSE(f->eof_reached());

		// A refused reopen leaves the file closed: it then reports itself unconfigured and at its
		// end, but the object still has to be deleted.
		ErrorCapture errors;
		f->store_8(1);
		EXPECT_EQ(f->reopen("res://a.bin", FileAccess::WRITE), FAILED);
		EXPECT_FALSE(f->is_open());
		EXPECT_EQ(f->get_error(), ERR_UNCONFIGURED);
		EXPECT_TRUE(f->eof_reached());
		memdelete(f);
	}
}

TEST_F(ZipTest, ArchivesTakenAndDeclined) {
	put("a.png", Bytes{ '1' });
	// Archived before the source is overwritten, so the two archives hold '1' and '2' under one
	// name and the byte read below tells which is served. The upper-case extension has to be
	// accepted as well.
	zip("one.ZIP", "", "a.png");
	put("a.png", Bytes{ '2' });
	zip("two.zip", "", "a.png");
	TempDir::write(tmp.path("data.pck"), Bytes(100, 0));
	TempDir::write(tmp.path("junk.zip"), text(3000));

	ErrorCapture errors;
	// Asks the zip source directly, so no other source can add reports. Another extension and a
	// path with no file are declined silently; a .zip file that is no archive is reported.
	EXPECT_FALSE(ZipArchive::get_singleton()->try_open_pack(tmp.spath("data.pck")));
	EXPECT_FALSE(ZipArchive::get_singleton()->try_open_pack(tmp.spath("missing.zip")));
	EXPECT_EQ(errors.count(), 0u);
	EXPECT_FALSE(ZipArchive::get_singleton()->try_open_pack(tmp.spath("junk.zip")));
	EXPECT_EQ(errors.count(), 1u);

	EXPECT_EQ(pd->add_pack(tmp.spath("one.ZIP")), OK);
	EXPECT_EQ(pd->add_pack(tmp.spath("two.zip")), OK);
	FileAccess *f = FileAccess::open("res://a.png", FileAccess::READ);
	ASSERT_NE(f, nullptr);
	EXPECT_EQ(f->get_8(), '2');
	memdelete(f);
}

// An archive that cannot be used whole is refused whole; an entry that does
// not open is not handed out (the disk is asked instead).
TEST_F(ZipTest, DamagedArchivesAndUnreadableEntries) {
	put("b.txt", text(4000));
	put("d.txt", text(4000));
	zip("bz.zip", "-Z bzip2", "b.txt");
	zip("ok.zip", "-9", "d.txt");
	Bytes good = TempDir::read(tmp.path("ok.zip"));

	ASSERT_EQ(pd->add_pack(tmp.spath("bz.zip")), OK);
	// The method is not checked when the archive is added, so the entry exists but cannot be
	// opened.
	EXPECT_TRUE(FileAccess::exists("res://b.txt"));
	{
		ErrorCapture errors;
		Error err;
		EXPECT_EQ(FileAccess::open("res://b.txt", FileAccess::READ, &err), nullptr);
		EXPECT_NE(err, OK);
		// The message is searched for among the captured ones, because the disk is tried
		// afterwards and may report as well.
		bool named = false;
		for (const CapturedError &e : errors.get()) {
			named = named || e.detail == "Zip entry compressed with unsupported method 12: res://b.txt";
		}
		EXPECT_TRUE(named);
	}

	// Central directory cut off, and the entry data damaged.
	Bytes cut(good.begin(), good.begin() + (long)good.size() - 30);
	TempDir::write(tmp.path("cut.zip"), cut);
	ErrorCapture errors;
	EXPECT_EQ(pd->add_pack(tmp.spath("cut.zip")), ERR_FILE_UNRECOGNIZED);

	Bytes flipped = good;
	// The local header takes 30 bytes and the name "d.txt" 5, so the data starts at 35 and these
	// two bytes lie inside it. The directory at the end stays intact, which is why the archive is
	// still accepted.
	flipped[60] ^= 0x55;
	flipped[61] ^= 0x55;
	TempDir::write(tmp.path("flipped.zip"), flipped);
	ASSERT_EQ(pd->add_pack(tmp.spath("flipped.zip")), OK);
	FileAccess *f = FileAccess::open("res://d.txt", FileAccess::READ);
	ASSERT_NE(f, nullptr);
	// More than the 4000 bytes of the entry, so the read runs to the end of the data, where the
	// checksum can be compared.
	Bytes all(5000);
	int n = f->get_buffer(all.data(), 5000);
	// Either inflate or the checksum catches it: never a clean 4000 bytes.
	EXPECT_TRUE(n < 0 || Bytes(all.begin(), all.begin() + n) != text(4000));
	memdelete(f);
}

// An entry whose name is not UTF-8 is left out with a report; the others
// are served.
TEST_F(ZipTest, NameInAnotherEncodingIsLeftOut) {
	put("xk.txt", Bytes{ 'a' });
	put("ok.txt", Bytes{ 'b' });
	zip("names.zip", "", "xk.txt ok.txt");
	Bytes z = TempDir::read(tmp.path("names.zip"));
	const std::string from = "xk.txt";
	// The name stands in the local header and again in the central directory, so the loop goes on
	// after the first match. One byte replaces another, which keeps the recorded offsets valid.
	// After 0xE9 UTF-8 needs continuation bytes, and 'k' is not one.
	for (size_t i = 0; i + from.size() <= z.size(); i++) {
		if (std::equal(from.begin(), from.end(), z.begin() + (long)i)) {
			z[i] = 0xE9; // Latin-1 e-acute: not UTF-8 on its own
		}
	}
	TempDir::write(tmp.path("names.zip"), z);

	ErrorCapture errors;
	ASSERT_EQ(pd->add_pack(tmp.spath("names.zip")), OK);
	EXPECT_TRUE(FileAccess::exists("res://ok.txt"));
	ASSERT_EQ(errors.count(), 1u);
	EXPECT_EQ(errors.get()[0].error, "Zip entry name is not UTF-8, entry left out: " + tmp.path("names.zip") + " (entry 0)");
}

// Entries whose names climb out of the archive or are absolute are left
// out with one report; they shadow nothing, and the others are served.
TEST_F(ZipTest, NamesOutsideTheArchiveAreLeftOut) {
	put("xx/up.txt", Bytes{ 'a' });
	put("Xabs.txt", Bytes{ 'b' });
	put("ok.txt", Bytes{ 'c' });
	zip("climb.zip", "", "xx/up.txt Xabs.txt ok.txt");
	Bytes z = TempDir::read(tmp.path("climb.zip"));
	// Old and new names have the same length (9 and 8 bytes), so they can be overwritten in place,
	// in both headers, without moving anything.
	const std::pair<std::string, std::string> renames[] = { { "xx/up.txt", "../up.txt" }, { "Xabs.txt", "/abs.txt" } };
	for (const auto &r : renames) {
		for (size_t i = 0; i + r.first.size() <= z.size(); i++) {
			if (std::equal(r.first.begin(), r.first.end(), z.begin() + (long)i)) {
				std::copy(r.second.begin(), r.second.end(), z.begin() + (long)i);
			}
		}
	}
	TempDir::write(tmp.path("climb.zip"), z);

	ErrorCapture errors;
	ASSERT_EQ(pd->add_pack(tmp.spath("climb.zip")), OK);
	EXPECT_TRUE(FileAccess::exists("res://ok.txt"));
	EXPECT_FALSE(pd->has_packed_file("res://../up.txt"));
	EXPECT_FALSE(pd->has_packed_file("res:///abs.txt"));
	ASSERT_EQ(errors.count(), 1u);
	EXPECT_EQ(errors.get()[0].error, "Pack entries outside res:// or not normalised were left out of " + tmp.path("climb.zip") + ": \"res://../up.txt\", \"res:///abs.txt\"");
}

// An archive inside a native pack is read through the pack.
TEST_F(ZipTest, ArchiveInsideAPack) {
	put("inner.txt", text(500));
	zip("inner.zip", "", "inner.txt");
	Bytes z = TempDir::read(tmp.path("inner.zip"));
	Bytes pack = { 'O', 'V', 'P', 'C' };
	pack.resize(84, 0);
	pack[8] = 2;
	const std::string path = "res://inner.zip";
	// Appends the low n bytes of v, lowest first; despite its name it also writes the 8-byte
	// offset and size.
	auto put32 = [&](uint64_t v, int n) {
		for (int i = 0; i < n; i++) {
			pack.push_back((uint8_t)(v >> (8 * i)));
		}
	};
	put32(1, 4);
	put32(path.size(), 4);
	pack.insert(pack.end(), path.begin(), path.end());
	// Where the archive will start, measured before this field is written: 84 + 4 + 4 + 15 = 107
	// bytes so far, then 8 for the offset, 8 for the size and the 16 filled in below, so 139.
	put32(pack.size() + 8 + 8 + 16, 8);
	put32(z.size(), 8);
	pack.resize(pack.size() + 16, 0);
	pack.insert(pack.end(), z.begin(), z.end());
	TempDir::write(tmp.path("outer.pck"), pack);

	ASSERT_EQ(pd->add_pack(tmp.spath("outer.pck")), OK);
	ASSERT_EQ(pd->add_pack("res://inner.zip"), OK);
	FileAccess *f = FileAccess::open("res://inner.txt", FileAccess::READ);
	ASSERT_NE(f, nullptr);
	EXPECT_EQ(read_whole(f), text(500));
	memdelete(f);
}

} // namespace
