/*
 * Registers byte vectors under paths, opens them as files and checks reads, writes, positions and
 * the exact error texts. The table of registered files is shared by the whole process, so the
 * fixture empties it before and after each test. MemFile opens by path through that table, while
 * open_custom works on a caller's array without an entry. A file object starts detached and has to
 * be opened one of these ways before it can be used.
 */
#include "core/io/file_access_memory.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/globals.h"
#include "tests/support/object_test_support.h"

namespace {

Vector<uint8_t> bytes_of(const std::vector<uint8_t> &p_bytes) {
	Vector<uint8_t> v;
	v.resize((int)p_bytes.size());
	for (size_t i = 0; i < p_bytes.size(); i++) {
		v.set((int)i, p_bytes[i]);
	}
	return v;
}

// Opens by path under a chosen access kind, as the factory would.
class MemFile : public FileAccessMemory {
public:
	explicit MemFile(AccessType p_kind = ACCESS_FILESYSTEM) { _set_access_type(p_kind); }
	Error open(const String &p_path, int p_mode = READ) { return _open(p_path, p_mode); }
};

class FileAccessMemoryTest : public ObjectTest {
protected:
	void SetUp() override {
		ObjectTest::SetUp();
		// This drops the table itself, not just its entries: the first test expects the ' !files '
		// error, which differs from the ' !E ' of a table that lacks the path.
		FileAccessMemory::cleanup();
	}
	void TearDown() override {
		FileAccessMemory::cleanup();
		ObjectTest::TearDown();
	}
};

TEST_F(FileAccessMemoryTest, OpenByPathAndTableLifecycle) {
	ErrorCapture errors;
	MemFile f;
	EXPECT_FALSE(f.file_exists("/a"));
	EXPECT_EQ(f.open("/a"), ERR_FILE_NOT_FOUND);
	EXPECT_EQ(errors.texts(), (std::vector<std::string>{ "Condition ' !files ' is true. returned: ERR_FILE_NOT_FOUND" }));

	FileAccessMemory::register_file("/a", bytes_of({ 1, 2 }));
	FileAccessMemory::register_file("/a", bytes_of({ 7, 8, 9 })); // the second wins
	errors.clear();
	EXPECT_EQ(f.open("/b"), ERR_FILE_NOT_FOUND);
	EXPECT_EQ(errors.texts(), (std::vector<std::string>{ "Condition ' !E ' is true. returned: ERR_FILE_NOT_FOUND" }));
	EXPECT_FALSE(f.is_open());

	// Backslashes, "./" and doubled slashes in the opened path normalise away.
	ASSERT_EQ(f.open("\\.//a", FileAccess::WRITE), OK);
	EXPECT_TRUE(f.file_exists("//a"));
	EXPECT_EQ(f.get_len(), 3u); // a write mode does not truncate
	EXPECT_EQ(f.get_8(), 7);

	// The open file keeps its bytes through cleanup.
	FileAccessMemory::cleanup();
	EXPECT_FALSE(f.file_exists("/a"));
	EXPECT_EQ(f.get_8(), 8);
	f.close();
	EXPECT_FALSE(f.is_open());
}

TEST_F(FileAccessMemoryTest, ResPathsUnderTheResourceDirectory) {
	// Creates Globals just when there is none yet, and later deletes it only in that case. The
	// resource path is saved and put back because an existing singleton outlives this test.
	Globals *own = Globals::get_singleton() ? nullptr : memnew(Globals);
	String saved = Globals::get_singleton()->get_resource_path();
	Globals::get_singleton()->set_resource_path("/proj");

	FileAccessMemory::register_file("res://data/x.bin", bytes_of({ 5 }));
	MemFile res(FileAccess::ACCESS_RESOURCES);
	EXPECT_EQ(res.open("res://data/./x.bin"), OK);
	EXPECT_EQ(res.get_8(), 5);
	MemFile plain;
	EXPECT_TRUE(plain.file_exists("/proj/data//x.bin"));

	Globals::get_singleton()->set_resource_path(saved);
	if (own) {
		memdelete(own);
	}
}

TEST_F(FileAccessMemoryTest, WritesReachLaterOpensButNotTheRegisteringVector) {
	Vector<uint8_t> mine = bytes_of({ 1, 2, 3, 4 });
	FileAccessMemory::register_file("/w", mine);
	{
		MemFile f;
		ASSERT_EQ(f.open("/w", FileAccess::WRITE), OK);
		f.seek(1);
		f.store_8(0xAA);
		const uint8_t two[2] = { 0xBB, 0xCC };
		f.store_buffer(two, 2);
	}
	MemFile g;
	ASSERT_EQ(g.open("/w"), OK);
	uint8_t buf[4];
	EXPECT_EQ(g.get_buffer(buf, 4), 4);
	EXPECT_EQ(std::vector<uint8_t>(buf, buf + 4), (std::vector<uint8_t>{ 1, 0xAA, 0xBB, 0xCC }));
	// The stores through f changed the registered bytes, which are separate from this vector.
	EXPECT_EQ(mine[1], 2);

	// Replacing the entry while g is open leaves g on the bytes it opened.
	FileAccessMemory::register_file("/w", bytes_of({ 9 }));
	g.seek(0);
	EXPECT_EQ(g.get_8(), 1);
	EXPECT_EQ(g.get_len(), 4u);
}

TEST_F(FileAccessMemoryTest, ShortReadsAndWritesAdvanceByTheCountAsked) {
	uint8_t data[4] = { 10, 20, 30, 40 };
	FileAccessMemory f;
	// The array is used in place: later stores show up in data, so it has to stay alive while f
	// uses it.
	ASSERT_EQ(f.open_custom(data, 4), OK);

	ErrorCapture errors;
	uint8_t buf[10] = {};
	EXPECT_EQ(f.get_buffer(buf, 10), 4);
	EXPECT_EQ(buf[3], 40);
	// The position moves by the 10 asked for, not the 4 copied; the next two reads take it to 12
	// and 13.
	EXPECT_EQ(f.get_pos(), 10u);
	EXPECT_TRUE(f.eof_reached());
	EXPECT_EQ(f.get_error(), ERR_FILE_EOF);
	ASSERT_EQ(errors.count(), 1u);
	EXPECT_EQ(errors.get()[0].error, "Reading less data than requested");
	EXPECT_EQ(errors.get()[0].type, HANDLER_TYPE_WARNING);

	// Past the end: nothing copied, 0 reported.
	EXPECT_EQ(f.get_buffer(buf, 2), 0);
	EXPECT_EQ(f.get_8(), 0);
	EXPECT_EQ(f.get_pos(), 13u);

	errors.clear();
	f.seek(4);
	f.store_8(1);
	EXPECT_EQ(errors.texts(), (std::vector<std::string>{ "Condition ' pos >= length ' is true." }));
	EXPECT_EQ(f.get_pos(), 4u);

	errors.clear();
	f.seek(2);
	const uint8_t src[3] = { 7, 8, 9 };
	f.store_buffer(src, 3);
	EXPECT_EQ(errors.texts(), (std::vector<std::string>{ "Writing less data than requested" }));
	EXPECT_EQ(std::vector<uint8_t>(data, data + 4), (std::vector<uint8_t>{ 10, 20, 7, 8 }));
	// Two of the three bytes fit, yet the position goes from 2 to 5. The refused store_8 above did
	// not move it.
	EXPECT_EQ(f.get_pos(), 5u);

	// Positions stay in [0, INT64_MAX]: a seek_end before the start, or a huge
	// seek, reads nothing and touches nothing outside the buffer.
	f.seek_end(-100);
	EXPECT_EQ(f.get_pos(), 0u);
	EXPECT_EQ(f.get_8(), 10);
	f.seek((size_t)-1);
	EXPECT_EQ(f.get_8(), 0);
	EXPECT_EQ(f.get_buffer(buf, 3), 0);
	EXPECT_TRUE(f.eof_reached());
	// 4 + INT64_MAX does not fit in a signed 64-bit value; the position has to stop at the maximum
	// and not wrap to a negative one.
	f.seek_end(INT64_MAX);
	EXPECT_EQ(f.get_pos(), (size_t)INT64_MAX);
}

TEST_F(FileAccessMemoryTest, EmptyBufferOpensWithLengthZero) {
	FileAccessMemory::register_file("/empty", Vector<uint8_t>());
	MemFile f;
	ErrorCapture errors;
	ASSERT_EQ(f.open("/empty"), OK);
	EXPECT_TRUE(f.is_open());
	EXPECT_EQ(f.get_len(), 0u);
	EXPECT_EQ(f.get_8(), 0);
	EXPECT_TRUE(f.eof_reached());
	// Zero length is not the same as detached: the file counts as open, and reading it is a plain
	// end of file without an error.
	EXPECT_EQ(errors.count(), 0u);
}

TEST_F(FileAccessMemoryTest, DetachedFileRefusesEveryAccess) {
	ErrorCapture errors;
	FileAccessMemory f;
	uint8_t b = 1;
	EXPECT_EQ(f.get_8(), 0);
	EXPECT_EQ(f.get_buffer(&b, 1), -1);
	f.store_8(1);
	f.store_buffer(&b, 1);
	f.seek(0);
	EXPECT_EQ(f.get_pos(), 0u);
	EXPECT_EQ(f.get_len(), 0u);
	// Seven calls give six errors: get_8 reports nothing and just returns 0. get_buffer returns
	// -1, which sets a detached file apart from end of file, where it returns 0.
	EXPECT_EQ(errors.texts(), (std::vector<std::string>{
	                              "Condition ' !data ' is true. returned: -1",
	                              "Condition ' !data ' is true.",
	                              "Condition ' !data ' is true.",
	                              "Condition ' !data ' is true.",
	                              "Condition ' !data ' is true. returned: 0",
	                              "Condition ' !data ' is true. returned: 0",
	                          }));
}

} // namespace
