// The image loader registry over real files in a temporary folder: which
// loaders recognise a name, the order they are asked in and which answer
// wins, the printed failure lines, who closes the file, the full table; and
// the two Image entries that go through it or through the PNG hook.

#include "core/io/image_loader.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <dirent.h>
#include <unistd.h>

#include "tests/support/core_test_support.h"
#include "tests/support/string_test_util.h"

namespace {

// Open descriptors of this process: shows whether a file the registry opened
// itself was closed again.
int open_fd_count() {
	DIR *d = opendir("/proc/self/fd");
	if (!d) {
		return -1;
	}
	int n = 0;
	while (readdir(d)) {
		n++;
	}
	closedir(d);
	return n;
}

struct LoaderCall {
	std::string loader;
	size_t position; // Where the file stood when the loader was asked.
	bool operator==(const LoaderCall &p_o) const { return loader == p_o.loader && position == p_o.position; }
};

void PrintTo(const LoaderCall &p_call, std::ostream *p_os) {
	*p_os << p_call.loader << "@" << p_call.position;
}

// Reads `consume` bytes and answers `result`; on OK the image becomes 1 x 1
// grey holding the first byte it read, so a test sees which bytes it got.
class RecordingLoader : public ImageFormatLoader {
public:
	std::string name;
	std::vector<std::string> extensions;
	Error result = OK;
	int consume = 1;
	std::vector<LoaderCall> *log = nullptr;
	FileAccess *last_file = nullptr;

	Error load_image(Image *p_image, FileAccess *p_file) override {
		log->push_back({ name, p_file->get_pos() });
		last_file = p_file;
		uint8_t first = 0;
		for (int i = 0; i < consume; i++) {
			uint8_t b = p_file->get_8();
			if (i == 0) {
				first = b;
			}
		}
		if (result == OK) {
			DVector<uint8_t> px;
			px.push_back(first);
			p_image->create(1, 1, 0, Image::FORMAT_GRAYSCALE, px);
		}
		return result;
	}
	void get_recognized_extensions(List<String> *p_extensions) const override {
		for (const std::string &e : extensions) {
			p_extensions->push_back(String(e.c_str()));
		}
	}
};

// The table is static: each test starts from an empty one and the fixture
// puts back whatever was registered before.
class ImageLoaderTable : public ImageLoader {
public:
	static constexpr int max() { return MAX_LOADERS; }
	static int &count() { return loader_count; }
	static ImageFormatLoader **entries() { return loader; }
};

class ImageLoaderTest : public ::testing::Test {
protected:
	std::string dir;
	std::vector<std::unique_ptr<RecordingLoader>> owned;
	std::vector<LoaderCall> calls;
	ImageFormatLoader *saved[ImageLoaderTable::max()] = {};
	int saved_count = 0;

	void SetUp() override {
		saved_count = ImageLoaderTable::count();
		for (int i = 0; i < saved_count; i++) {
			saved[i] = ImageLoaderTable::entries()[i];
		}
		ImageLoaderTable::count() = 0;
		char tmpl[] = "/tmp/orvane_image_loader_XXXXXX";
		ASSERT_NE(mkdtemp(tmpl), nullptr);
		dir = tmpl;
	}
	void TearDown() override {
		for (int i = 0; i < saved_count; i++) {
			ImageLoaderTable::entries()[i] = saved[i];
		}
		ImageLoaderTable::count() = saved_count;
		owned.clear();
		std::string cmd = "rm -rf '" + dir + "'";
		EXPECT_EQ(system(cmd.c_str()), 0);
	}

	RecordingLoader *add(const std::string &p_name, std::vector<std::string> p_ext, Error p_result = OK, int p_consume = 1) {
		owned.emplace_back(new RecordingLoader);
		RecordingLoader *l = owned.back().get();
		l->name = p_name;
		l->extensions = std::move(p_ext);
		l->result = p_result;
		l->consume = p_consume;
		l->log = &calls;
		ImageLoader::add_image_format_loader(l);
		return l;
	}
	String write(const std::string &p_name, const std::string &p_bytes) const {
		std::string path = dir + "/" + p_name;
		std::ofstream out(path, std::ios::binary | std::ios::trunc);
		out << p_bytes;
		return String(path.c_str());
	}
	std::vector<std::string> extensions() const {
		List<String> l;
		l.push_back("tga"); // already in the caller's list: kept, in front
		ImageLoader::get_recognized_extensions(&l);
		std::vector<std::string> out;
		for (const List<String>::Element *E = l.front(); E; E = E->next()) {
			out.push_back(u8(E->get()));
		}
		return out;
	}
	// load_image with the printed output captured.
	Error load(const String &p_path, Image *p_image, std::string *r_printed, FileAccess *p_file = nullptr) {
		TestOS::get()->begin_capture();
		Error err = ImageLoader::load_image(p_path, p_image, p_file);
		*r_printed = TestOS::get()->end_capture();
		return err;
	}
};

TEST_F(ImageLoaderTest, RecognizeTakesTheTextAfterTheLastDotIgnoringCase) {
	EXPECT_FALSE(ImageLoader::recognize("png"));
	EXPECT_EQ(extensions(), (std::vector<std::string>{ "tga" }));

	add("png", { "png" });
	add("webp", { "webp" });
	add("jpeg", { "jpg", "jpeg" });
	struct Case {
		const char *name;
		bool recognized;
	} cases[] = {
		{ "png", true },
		{ "/tmp/pictures/icon.PNG", true },
		{ "JPEG", true },
		{ "WebP", true },
		{ "res://shots.v2/photo.jpg", true },
		{ "dds", false },
		{ "icon.png.dds", false },
		{ "notpng", false }, // no dot: the whole text, not a suffix
		{ "a.png/readme", false },
		{ "icon.", false },
		{ "", false },
	};
	for (const Case &c : cases) {
		EXPECT_EQ(ImageLoader::recognize(c.name), c.recognized) << c.name;
	}
	EXPECT_TRUE(owned[2]->recognize("x.JPG"));
	EXPECT_FALSE(owned[0]->recognize("x.jpg"));

	// Registration order, duplicates kept.
	add("png again", { "png" });
	EXPECT_EQ(extensions(), (std::vector<std::string>{ "tga", "png", "webp", "jpg", "jpeg", "png" }));
	EXPECT_TRUE(calls.empty());
}

// Three loaders name "png" with a "jpg" loader between them; each "png"
// loader reads two bytes before answering. The file is "ABCDEF".
TEST_F(ImageLoaderTest, FirstAnswerOtherThanUnrecognizedWins) {
	struct Case {
		const char *label;
		Error answers[3];
		Error expected;
		std::vector<LoaderCall> calls;
		std::string printed;
		int grey; // the loaded pixel, -1: image left empty
	} cases[] = {
		{ "first takes it", { OK, OK, OK }, OK, { { "p0", 0 } }, "", 'A' },
		{ "second takes it, file not rewound", { ERR_FILE_UNRECOGNIZED, OK, ERR_FILE_CORRUPT }, OK, { { "p0", 0 }, { "p1", 2 } }, "", 'C' },
		{ "failure code passed on unchanged", { ERR_FILE_UNRECOGNIZED, ERR_FILE_CORRUPT, OK }, ERR_FILE_CORRUPT, { { "p0", 0 }, { "p1", 2 } }, "", -1 },
		{ "out of memory stops the search", { ERR_OUT_OF_MEMORY, OK, OK }, ERR_OUT_OF_MEMORY, { { "p0", 0 } }, "", -1 },
		{ "all step aside", { ERR_FILE_UNRECOGNIZED, ERR_FILE_UNRECOGNIZED, ERR_FILE_UNRECOGNIZED }, ERR_FILE_UNRECOGNIZED, { { "p0", 0 }, { "p1", 2 }, { "p2", 4 } }, "NO LOADER?\n", -1 },
	};
	RecordingLoader *p[3];
	p[0] = add("p0", { "png" }, OK, 2);
	add("j", { "jpg" });
	p[1] = add("p1", { "png" }, OK, 2);
	p[2] = add("p2", { "png" }, OK, 2);
	String path = write("pic.PNG", "ABCDEF");

	for (const Case &c : cases) {
		SCOPED_TRACE(c.label);
		calls.clear();
		for (int i = 0; i < 3; i++) {
			p[i]->result = c.answers[i];
		}
		int fds = open_fd_count();
		Image img;
		std::string printed;
		EXPECT_EQ(load(path, &img, &printed), c.expected);
		EXPECT_EQ(calls, c.calls);
		EXPECT_EQ(printed, c.printed);
		EXPECT_EQ(open_fd_count(), fds); // the file opened here is closed
		if (c.grey < 0) {
			EXPECT_TRUE(img.empty());
		} else {
			ASSERT_EQ(img.get_data().size(), 1);
			EXPECT_EQ(img.get_data()[0], c.grey);
		}
	}
}

TEST_F(ImageLoaderTest, MissingFileAndNoLoaderArePrinted) {
	add("png", { "png" });
	Image img;
	std::string printed;

	String missing = String(dir.c_str()) + "/missing.png";
	Error open_err = OK;
	EXPECT_EQ(FileAccess::open(missing, FileAccess::READ, &open_err), nullptr);
	ASSERT_NE(open_err, OK);
	EXPECT_EQ(load(missing, &img, &printed), open_err);
	EXPECT_EQ(printed, "ERROR OPENING FILE: " + u8(missing) + "\n");

	int fds = open_fd_count();
	EXPECT_EQ(load(write("pic.tga", "x"), &img, &printed), ERR_FILE_UNRECOGNIZED);
	EXPECT_EQ(printed, "NO LOADER?\n");
	// No dot anywhere in the path: all of it is the extension, not "png".
	EXPECT_EQ(load(write("png", "x"), &img, &printed), ERR_FILE_UNRECOGNIZED);
	EXPECT_EQ(printed, "NO LOADER?\n");
	EXPECT_EQ(open_fd_count(), fds);

	EXPECT_TRUE(calls.empty());
	EXPECT_TRUE(img.empty());
}

TEST_F(ImageLoaderTest, CallersFileIsReadInPlaceAndLeftOpen) {
	RecordingLoader *l = add("png", { "png" });
	String data = write("data.bin", "ABCDEF");
	// The path only names the kind: it is not opened when a file is given.
	String named = String(dir.c_str()) + "/not/there.png";
	for (Error answer : { OK, ERR_FILE_CORRUPT, ERR_FILE_UNRECOGNIZED }) {
		SCOPED_TRACE((int)answer);
		calls.clear();
		l->result = answer;
		FileAccess *f = FileAccess::open(data, FileAccess::READ);
		ASSERT_NE(f, nullptr);
		f->seek(1);
		Image img;
		std::string printed;
		EXPECT_EQ(load(named, &img, &printed, f), answer);
		EXPECT_EQ(printed, answer == ERR_FILE_UNRECOGNIZED ? "NO LOADER?\n" : "");
		EXPECT_EQ(calls, (std::vector<LoaderCall>{ { "png", 1 } }));
		EXPECT_EQ(l->last_file, f);
		EXPECT_TRUE(f->is_open());
		EXPECT_EQ(f->get_8(), 'C');
		memdelete(f);
	}
	// Not even a loader to ask: the caller's file is still left open.
	ImageLoaderTable::count() = 0;
	FileAccess *f = FileAccess::open(data, FileAccess::READ);
	ASSERT_NE(f, nullptr);
	Image img;
	std::string printed;
	EXPECT_EQ(load(named, &img, &printed, f), ERR_FILE_UNRECOGNIZED);
	EXPECT_TRUE(f->is_open());
	EXPECT_EQ(f->get_8(), 'A');
	memdelete(f);
}

TEST_F(ImageLoaderTest, TableHoldsEightLoaders) {
	std::vector<std::string> expected = { "tga" };
	for (int i = 0; i < ImageLoaderTable::max(); i++) {
		std::string ext = "e" + std::to_string(i);
		add(ext, { ext });
		expected.push_back(ext);
	}
	ErrorCapture errors;
	add("ninth", { "e8" });
	ASSERT_EQ(errors.count(), 1u);
	EXPECT_NE(errors.get()[0].error.find("MAX_LOADERS"), std::string::npos) << errors.get()[0].error;
	EXPECT_EQ(ImageLoaderTable::count(), 8);
	EXPECT_EQ(extensions(), expected);
	EXPECT_TRUE(ImageLoader::recognize("e7"));
	EXPECT_FALSE(ImageLoader::recognize("e8"));

	Image img;
	std::string printed;
	EXPECT_EQ(load(write("a.e8", "x"), &img, &printed), ERR_FILE_UNRECOGNIZED);
	EXPECT_TRUE(calls.empty());
}

TEST_F(ImageLoaderTest, NullArgumentsAreRefused) {
	ErrorCapture errors;
	ImageLoader::add_image_format_loader(nullptr);
	EXPECT_EQ(ImageLoaderTable::count(), 0);
	add("png", { "png" });
	ImageLoader::get_recognized_extensions(nullptr);
	int fds = open_fd_count();
	EXPECT_EQ(ImageLoader::load_image(write("a.png", "x"), nullptr), ERR_INVALID_PARAMETER);
	EXPECT_EQ(open_fd_count(), fds);
	EXPECT_EQ(errors.count(), 3u);
	EXPECT_TRUE(calls.empty());
}

TEST_F(ImageLoaderTest, ImageLoadGoesThroughTheTable) {
	add("png", { "png" });
	Image img;
	TestOS::get()->begin_capture();
	Error loaded = img.load(write("pic.png", "Zq"));
	Error unknown = img.load(write("pic.bmp", "Y"));
	Error missing = img.load(String(dir.c_str()) + "/none.png");
	std::string printed = TestOS::get()->end_capture();

	EXPECT_EQ(loaded, OK);
	EXPECT_EQ(unknown, ERR_FILE_UNRECOGNIZED);
	EXPECT_EQ(missing, ERR_FILE_CANT_OPEN);
	EXPECT_EQ(printed, "NO LOADER?\nERROR OPENING FILE: " + dir + "/none.png\n");
	// The failed loads left the loaded picture alone.
	EXPECT_EQ(img.get_width(), 1);
	EXPECT_EQ(img.get_format(), Image::FORMAT_GRAYSCALE);
	ASSERT_EQ(img.get_data().size(), 1);
	EXPECT_EQ(img.get_data()[0], 'Z');
}

// What the installed PNG hook was given, and the picture it answers.
struct PngHookRecord {
	const uint8_t *bytes = nullptr;
	int length = -1;
	int calls = 0;
	Image answer;
};
PngHookRecord png_hook;

Image recording_png_hook(const uint8_t *p_png, int p_length) {
	png_hook.bytes = p_png;
	png_hook.length = p_length;
	png_hook.calls++;
	return png_hook.answer;
}

class ImagePngBytesTest : public ::testing::Test {
protected:
	Image (*saved_hook)(const uint8_t *, int) = nullptr;
	void SetUp() override {
		saved_hook = Image::_png_mem_loader_func;
		png_hook = PngHookRecord();
	}
	void TearDown() override {
		Image::_png_mem_loader_func = saved_hook;
		png_hook = PngHookRecord();
	}
};

TEST_F(ImagePngBytesTest, HookDecidesTheImage) {
	static const uint8_t bytes[] = { 0x89, 'P', 'N', 'G', 0x0d, 0x0a, 0x1a, 0x0a };

	Image::_png_mem_loader_func = nullptr;
	{
		ErrorCapture errors;
		Image none(bytes, (int)sizeof(bytes));
		EXPECT_TRUE(none.empty());
		EXPECT_EQ(none.get_width(), 0);
		EXPECT_EQ(none.get_height(), 0);
		EXPECT_EQ(none.get_format(), Image::FORMAT_GRAYSCALE);
		EXPECT_EQ(errors.count(), 0u);
	}

	DVector<uint8_t> px;
	for (int i = 0; i < 2 * 3 * 3; i++) {
		px.push_back((uint8_t)i);
	}
	png_hook.answer = Image(2, 3, 0, Image::FORMAT_RGB, px);
	ASSERT_FALSE(png_hook.answer.empty());
	Image::_png_mem_loader_func = recording_png_hook;
	Image decoded(bytes, (int)sizeof(bytes));
	EXPECT_EQ(png_hook.calls, 1);
	EXPECT_EQ(png_hook.bytes, bytes);
	EXPECT_EQ(png_hook.length, (int)sizeof(bytes));
	EXPECT_TRUE(decoded == png_hook.answer); // shares the decoded bytes
	EXPECT_EQ(decoded.get_width(), 2);
	EXPECT_EQ(decoded.get_height(), 3);
	EXPECT_EQ(decoded.get_format(), Image::FORMAT_RGB);
}

} // namespace
