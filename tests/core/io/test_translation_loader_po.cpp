// The PO loader: entries, headers and locales from real files, checked for
// validity with msgfmt --check where the file is valid PO; and the lines it
// refuses, each reported with the path and the line number.

#include "core/io/resource_loader.h"
#include "core/io/translation_loader_po.h"
#include "core/os/file_access.h"
#include "tests/support/object_test_support.h"
#include "tests/support/string_test_util.h"
#include "tests/support/temp_dir.h"

#include <cstdlib>
#include <string>

namespace {

const char *header =
    "# a translation\n"
    "msgid \"\"\n"
    "msgstr \"\"\n"
    "\"Content-Type: text/plain; charset=UTF-8\\n\"\n"
    "\"X-Language: de_CH\\n\"\n"
    "\"Plural-Forms: nplurals=2; plural=(n != 1);\\n\"\n"
    "\n";

// Gives each test its own temporary directory and loader: a test writes a file with write(), loads
// it with load() and, where the file's validity matters, asks msgfmt about the same path.
class TranslationLoaderPOTest : public ObjectTest {
protected:
	TempDir dir{ "orvane_po" };
	TranslationLoaderPO loader;

	void SetUp() override {
		ObjectTest::SetUp();
		ObjectTypeDB::register_type<Translation>();
	}

	// Copies the bytes unchanged, so carriage returns and broken UTF-8 in a case reach the loader
	// exactly as spelled. Returns the path in the engine's string type.
	String write(const std::string &p_name, const std::string &p_text) {
		TempDir::write(dir.path(p_name), std::vector<uint8_t>(p_text.begin(), p_text.end()));
		return dir.spath(p_name);
	}

	// msgfmt's own verdict on the file.
	bool msgfmt_accepts(const String &p_path) {
		// An exit status of 0 counts as acceptance. The compiled catalogue and the complaints are
		// thrown away. When msgfmt is not installed the shell returns non-zero, so each
		// EXPECT_TRUE on this fails.
		std::string cmd = "msgfmt --check -o /dev/null '" + u8(p_path) + "' 2>/dev/null";
		return system(cmd.c_str()) == 0;
	}

	// Calls the fixture's loader directly, without the loader registry. A refused file comes back
	// as a null reference, with the reason in r_error if one was passed.
	Ref<Translation> load(const String &p_path, Error *r_error = nullptr) {
		Ref<Translation> t;
		t = loader.load(p_path, "", r_error);
		return t;
	}
};

TEST_F(TranslationLoaderPOTest, LoadsEntries) {
	// The "Gr..ezi" literal is split after \xBC because a C++ hex escape swallows all hex digits
	// that follow it, and the "e" of "ezi" would be taken as one.
	String path = write("de.po", std::string(header) +
	                                 "#, fuzzy\n"
	                                 "msgid \"Hello\"\n"
	                                 "msgstr \"Gr\xC3\xBC"
	                                 "ezi\"\n"
	                                 "\n"
	                                 "# a multi-line entry: each line unescaped on its own\n"
	                                 "msgid \"\"\n"
	                                 "\"Two \\\"quoted\\\" \"\n"
	                                 "\"lines\\n\"\n"
	                                 "msgstr \"\"\n"
	                                 "\"Zwei\\t\"\n"
	                                 "\"Zeilen\"\n"
	                                 "\n"
	                                 "msgid \"Untranslated\"\n"
	                                 "msgstr \"\"\n"
	                                 "\n"
	                                 "msgid \"Hello\"\n"
	                                 "msgstr \"Salut\"\n");
	// Not valid PO (msgfmt refuses the repeated msgid); the loader keeps the last.
	EXPECT_FALSE(msgfmt_accepts(path));
	// Starts as an error so that the OK expected below must have been written by the loader.
	Error err = ERR_BUG;
	Ref<Translation> t = load(path, &err);
	ASSERT_TRUE(t.is_valid());
	EXPECT_EQ(err, OK);
	EXPECT_EQ(u8(t->get_locale()), "de_CH");
	// Four entries follow the header but three messages remain: the repeated "Hello" takes one
	// slot, and the header's empty msgid is not counted.
	EXPECT_EQ(t->get_message_count(), 3);
	EXPECT_EQ(u8(t->get_message("Hello")), "Salut");
	// Continuation lines are joined with nothing between them; the blank before "lines" comes from
	// inside the first quoted piece.
	EXPECT_EQ(u8(t->get_message("Two \"quoted\" lines\n")), "Zwei\tZeilen");
	// Stored with an empty translation, which reads as "none".
	List<StringName> sources;
	// The list is what shows that the entry was stored, since get_message gives the same empty
	// answer for a stored blank as for an unknown source.
	t->get_message_list(&sources);
	EXPECT_TRUE(sources.find(StringName("Untranslated")) != nullptr);
	EXPECT_FALSE(t->get_message("Untranslated"));
}

// The locale follows X-Language alone: a file with just "Language: de", or with the unknown code
// xx, ends up as "en". A file holding nothing but a header still loads, with 0 messages.
TEST_F(TranslationLoaderPOTest, ValidFilesAgreeWithMsgfmt) {
	struct Case {
		const char *name;
		std::string text;
		const char *locale;
		int messages;
	} cases[] = {
		{ "X-Language sets the locale", std::string(header) + "msgid \"a\"\nmsgstr \"b\"\n", "de_CH", 1 },
		{ "no X-Language", "#\nmsgid \"\"\nmsgstr \"Content-Type: text/plain; charset=UTF-8\\n\"\n\nmsgid \"a\"\nmsgstr \"b\"\n", "en", 1 },
		{ "only Language", "#\nmsgid \"\"\nmsgstr \"Content-Type: text/plain; charset=UTF-8\\nLanguage: de\\n\"\n\nmsgid \"a\"\nmsgstr \"b\"\n", "en", 1 },
		{ "unknown X-Language", "#\nmsgid \"\"\nmsgstr \"Content-Type: text/plain; charset=UTF-8\\nX-Language: xx\\n\"\n", "en", 0 },
		{ "carriage returns", "#\r\nmsgid \"\"\r\nmsgstr \"Content-Type: text/plain; charset=UTF-8\\nX-Language: fr\\n\"\r\n\r\nmsgid \"a\"\r\nmsgstr \"b\"\r\n", "fr", 1 },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		String path = write("valid.po", c.text);
		EXPECT_TRUE(msgfmt_accepts(path));
		ErrorCapture errors;
		Ref<Translation> t = load(path);
		ASSERT_TRUE(t.is_valid());
		EXPECT_EQ(u8(t->get_locale()), c.locale);
		EXPECT_EQ(t->get_message_count(), c.messages);
	}
}

// Plural forms, contexts and other lines outside the subset are refused, and
// the report names the file and the line (its position minus one).
TEST_F(TranslationLoaderPOTest, RefusedFiles) {
	const std::string h = header; // seven lines
	struct Case {
		const char *name;
		std::string text;
		// True makes msgfmt confirm that the file is valid PO which the loader still refuses.
		// False means msgfmt is not asked, not that it must refuse.
		bool valid_po;
		std::string message; // after the path
	} cases[] = {
		// In a valid plural entry the plural line is a second msgid...
		{ "plural entry", h + "msgid \"file\"\nmsgid_plural \"files\"\nmsgstr[0] \"Datei\"\nmsgstr[1] \"Dateien\"\n", true,
		  ":8 nexpected 'msgid', was expecting 'msgstr' while parsing: " },
		// ...and where no msgid is pending its remainder is an invalid line.
		{ "plural line after an entry", h + "msgid \"a\"\nmsgstr \"b\"\nmsgid_plural \"files\"\n", false,
		  ":9 Invalid line '_plural \"files\"' while parsing: " },
		{ "indexed msgstr", h + "msgid \"file\"\nmsgstr[0] \"Datei\"\n", false,
		  ":8 Invalid line '[0] \"Datei\"' while parsing: " },
		{ "context line", h + "msgctxt \"menu\"\nmsgid \"Open\"\nmsgstr \"Offnen\"\n", true,
		  ":7 Invalid line 'msgctxt \"menu\"' while parsing: " },
		{ "header on the first line", "msgid \"\"\nmsgstr \"X-Language: de\\n\"\n", true,
		  ":1 Unexpected 'msgstr', was expecting 'msgid' while parsing: " },
		{ "second msgstr", h + "msgid \"a\"\nmsgstr \"b\"\nmsgstr \"c\"\n", false,
		  ":9 Unexpected 'msgstr', was expecting 'msgid' while parsing: " },
		{ "msgid after msgid", h + "msgid \"a\"\nmsgid \"b\"\n", false,
		  ":8 nexpected 'msgid', was expecting 'msgstr' while parsing: " },
		{ "stray text", h + "hello\n", false, ":7 Invalid line 'hello' while parsing: " },
		{ "unterminated string", h + "msgid \"a\n", false,
		  ":7 Expected '\"' at end of message while parsing file: " },
		{ "escaped backslash before the quote", h + "msgid \"a\\\\\"\nmsgstr \"b\"\n", true,
		  ":7 Expected '\"' at end of message while parsing file: " },
		{ "end of file inside msgid", h + "msgid \"a\"\n", false,
		  ":8 Unexpected EOF while reading 'msgid' at file: " },
		{ "last line without a line feed", h + "msgid \"a\"\nmsgstr \"b\"", false,
		  ":8 Unexpected EOF while reading 'msgid' at file: " },
		{ "bad UTF-8", h + "msgid \"a\"\nmsgstr \"\xC3\x28\"\n", false,
		  ":8 Invalid UTF-8 text while parsing: " },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		String path = write("bad.po", c.text);
		if (c.valid_po) {
			EXPECT_TRUE(msgfmt_accepts(path));
		}
		// Created anew for each case, so the count below covers one load: a refusal must give
		// exactly one report.
		ErrorCapture errors;
		Error err = OK;
		EXPECT_TRUE(load(path, &err).is_null());
		EXPECT_EQ(err, ERR_FILE_CORRUPT);
		ASSERT_EQ(errors.count(), 1u);
		EXPECT_EQ(errors.get()[0].error, "Method/Function Failed, returning: RES()");
		EXPECT_EQ(errors.get()[0].detail, u8(path) + c.message);
	}

	// Every line here parses, but no entry with an empty msgid supplies the header. That is
	// noticed only for the file as a whole, so the report ends with the path and has no line
	// number.
	String path = write("noheader.po", "#\nmsgid \"a\"\nmsgstr \"b\"\n");
	ErrorCapture errors;
	Error err = OK;
	EXPECT_TRUE(load(path, &err).is_null());
	EXPECT_EQ(err, ERR_FILE_CORRUPT);
	ASSERT_EQ(errors.count(), 1u);
	EXPECT_EQ(errors.get()[0].detail, "No config found in file: " + u8(path));

	// Drops the previous report so that the count of 1 belongs to the missing file, which gives
	// ERR_CANT_OPEN rather than ERR_FILE_CORRUPT.
	errors.clear();
	EXPECT_TRUE(load(dir.spath("missing.po"), &err).is_null());
	EXPECT_EQ(err, ERR_CANT_OPEN);
	ASSERT_EQ(errors.count(), 1u);
	EXPECT_EQ(errors.get()[0].error, "Condition ' !f ' is true. returned: RES()");
}

// As start-up registers it: ".po" paths load as translations through the
// loader registry, which is how "locale/translations" reach the server.
TEST_F(TranslationLoaderPOTest, LoadsThroughTheResourceLoader) {
	String path = write("fr.po", std::string(header) +
	                                 "msgid \"Hello\"\n"
	                                 "msgstr \"Bonjour\"\n");
	// The registry is handed the address of a fixture member, so it must be emptied before the
	// fixture goes away. That happens ahead of the ASSERT below, which could leave the test early.
	ResourceLoader::add_resource_format_loader(&loader);
	Error err = ERR_BUG;
	Ref<Translation> t = ResourceLoader::load(path, "", true, &err);
	ResourceLoader::remove_all_resource_format_loaders();
	ASSERT_TRUE(t.is_valid());
	EXPECT_EQ(err, OK);
	// The locale comes from the header, not from the file name "fr.po".
	EXPECT_EQ(u8(t->get_locale()), "de_CH");
	EXPECT_EQ(u8(t->get_message("Hello")), "Bonjour");
}

TEST_F(TranslationLoaderPOTest, TypeAndExtensions) {
	List<String> ext;
	loader.get_recognized_extensions(&ext);
	ASSERT_EQ(ext.size(), 1);
	EXPECT_EQ(u8(ext.front()->get()), "po");
	EXPECT_TRUE(loader.handles_type("Translation"));
	EXPECT_FALSE(loader.handles_type("Resource"));
	// The extension is matched without regard to case and as a whole, so "pot" is not taken for
	// "po".
	EXPECT_EQ(u8(loader.get_resource_type("res://x.PO")), "Translation");
	EXPECT_EQ(u8(loader.get_resource_type("res://x.pot")), "");
}

} // namespace
