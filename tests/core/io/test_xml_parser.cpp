/*
 * Feeds small documents to XMLParser and checks the nodes, accessors, error reports, seeking and
 * file opening that result. The parser holds one current node: a document is opened first, each
 * read moves on to the next node, and the accessors then look at that node. For whole documents,
 * walk runs this loop and describe turns each node into a short string, so a table of cases can
 * compare plain lists. The other tests step through the reads by hand, because what they check
 * depends on which node is current.
 */
#include "core/io/xml_parser.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/object_type_db.h"
#include "tests/support/core_test_support.h"
#include "tests/support/object_test_support.h"
#include "tests/support/temp_dir.h"

namespace {

// Takes the length from the string object, so zero bytes inside the text are kept and no
// terminator is added. An empty string gives an empty array.
DVector<uint8_t> bytes_of(const std::string &p_text) {
	DVector<uint8_t> b;
	b.resize((int)p_text.size());
	DVector<uint8_t>::Write w = b.write();
	for (size_t i = 0; i < p_text.size(); i++)
		w[(int)i] = (uint8_t)p_text[i];
	return b;
}

std::string utf8(const String &p_s) {
	return p_s.utf8().get_data();
}

// One line per node read: a letter for the kind, then its text; elements
// list their attributes and mark a self-closing element with "/".
std::string describe(XMLParser &p) {
	switch (p.get_node_type()) {
		case XMLParser::NODE_ELEMENT: {
			std::string s = "E:" + utf8(p.get_node_name());
			for (int i = 0; i < p.get_attribute_count(); i++)
				s += " " + utf8(p.get_attribute_name(i)) + "=" + utf8(p.get_attribute_value(i));
			return s + (p.is_empty() ? " /" : "");
		}
		case XMLParser::NODE_ELEMENT_END:
			return "/:" + utf8(p.get_node_name());
		case XMLParser::NODE_TEXT:
			return "T:" + utf8(p.get_node_data());
		// Comments, CDATA and unknown nodes carry their text as the node name. get_node_data
		// serves text nodes only and would report an error here.
		case XMLParser::NODE_COMMENT:
			return "C:" + utf8(p.get_node_name());
		case XMLParser::NODE_CDATA:
			return "D:" + utf8(p.get_node_name());
		case XMLParser::NODE_UNKNOWN:
			return "U:" + utf8(p.get_node_name());
		default:
			return "none";
	}
}

// Records the current node after each successful read, so a read that returns OK without reaching
// a new node lists the old one again. The limit of 1000 turns a parser that never finishes into a
// failed comparison instead of a hang.
std::vector<std::string> walk(const std::string &p_doc) {
	Ref<XMLParser> p = memnew(XMLParser);
	// An ASSERT would not compile here, since it needs a function that returns void.
	EXPECT_EQ(p->open_buffer(bytes_of(p_doc)), OK);
	std::vector<std::string> out;
	for (int i = 0; i < 1000 && p->read() == OK; i++)
		out.push_back(describe(*p.ptr()));
	return out;
}

typedef std::vector<std::string> Nodes;

// The document is a std::string so that a case can hold a zero byte by giving its length: "<a>x",
// the zero and "<b></b>" make 12.
struct WalkCase {
	const char *name;
	std::string doc;
	Nodes nodes;
};

class XMLParserTest : public ObjectTest {
protected:
	void SetUp() override {
		ObjectTest::SetUp();
		// Tests can share one process, and the type may still be registered from an earlier one.
		if (!ObjectTypeDB::type_exists("XMLParser"))
			ObjectTypeDB::register_type<XMLParser>();
	}
};

TEST_F(XMLParserTest, NodeSequences) {
	// Two blank bytes between tags make no node, three make a text node. Comment text loses two
	// characters at each end after "<!" and before ">", which strips the dashes of a real comment
	// and turns "DOCTYPE html" into "CTYPE ht". Entities are decoded once, so "&amp;lt;" becomes
	// "&lt;".
	const WalkCase cases[] = {
		{ "attribute", "<a href=\"x\">t</a>\n", { "E:a href=x", "T:t", "/:a" } },
		{ "self closing", "<r><br/></r>\n", { "E:r", "E:br /", "/:r" } },
		{ "self closing after attributes", "<r><b c='1' /></r>\n", { "E:r", "E:b c=1 /", "/:r" } },
		{ "quotes of both kinds", "<a x='say \"hi\"' y=\"it's\"></a>\n", { "E:a x=say \"hi\" y=it's", "/:a" } },
		{ "attribute without value", "<a b c='1'></a>\n", { "E:a b=1", "/:a" } },
		{ "value holding >", "<a x='1>2'></a>\n", { "E:a x=1>2", "/:a" } },
		{ "short blank run", "<a>\n\t<b></b></a>\n", { "E:a", "E:b", "/:b", "/:a" } },
		{ "long blank run", "<a>\n\t\t<b></b></a>\n", { "E:a", "T:\n\t\t", "E:b", "/:b", "/:a" } },
		{ "entities", "<a>a &lt; b</a><b>x&amp;y</b><c>&copy;</c><d>&amp;lt;</d>\n", { "E:a", "T:a < b", "/:a", "E:b", "T:x&y", "/:b", "E:c", "T:&copy;", "/:c", "E:d", "T:&lt;", "/:d" } },
		{ "entity in attribute", "<a v=\"&quot;q&quot;\"></a>\n", { "E:a v=\"q\"", "/:a" } },
		{ "comment", "<a><!-- c --></a>\n", { "E:a", "C: c ", "/:a" } },
		{ "cdata without entities", "<a><![CDATA[a<b&amp;]]></a>\n", { "E:a", "D:a<b&amp;", "/:a" } },
		{ "declaration", "<?xml version=\"1.0\"?><a></a>\n", { "U:?xml version=\"1.0\"?", "E:a", "/:a" } },
		{ "doctype as comment", "<!DOCTYPE html><a></a>\n", { "C:CTYPE ht", "E:a", "/:a" } },
		{ "end tag keeps its blank", "<a></a >\n", { "E:a", "/:a " } },
		// The document's last byte never starts a node; a CR LF tail leaves
		// one OK read with the end tag still current.
		{ "crlf tail", "<a></a>\r\n", { "E:a", "/:a", "/:a" } },
		{ "utf-8", "<\xc3\xa9 k=\"\xe2\x82\xac\">\xc3\xbc</\xc3\xa9>\n", { "E:\xc3\xa9 k=\xe2\x82\xac", "T:\xc3\xbc", "/:\xc3\xa9" } },
		// Cut off by the end of the text: what was parsed stays, nothing is
		// read past the terminator.
		{ "cut in attribute value", "<a><b x='1", { "E:a", "E:a" } },
		{ "cut before quote", "<a><b x=", { "E:a", "E:a" } },
		{ "cut in name", "<a><bcd", { "E:a", "E:a" } },
		{ "cut in end tag", "<a></ab", { "E:a", "/:ab" } },
		{ "cut in comment", "<a><!-- abc", { "E:a", "C: abc" } },
		{ "cut in cdata", "<a><![CDATA[xy", { "E:a", "D:" } },
		{ "cut before cdata content", "<a><![CD", { "E:a", "D:a" } },
		{ "cut in definition", "<a><?x", { "E:a", "U:?x" } },
		{ "lone <", "<a></a><", { "E:a", "/:a" } },
		{ "embedded zero", std::string("<a>x\0<b></b>", 12), { "E:a", "E:a" } },
	};
	for (const WalkCase &c : cases)
		EXPECT_EQ(walk(c.doc), c.nodes) << c.name;
}

TEST_F(XMLParserTest, AccessorsAndTheirReports) {
	Ref<XMLParser> p = memnew(XMLParser);
	EXPECT_EQ(p->get_node_type(), XMLParser::NODE_NONE);
	EXPECT_EQ(p->read(), ERR_FILE_EOF);

	ASSERT_EQ(p->open_buffer(bytes_of("<a k=\"v\">text<!-- c --></a>\n")), OK);
	ASSERT_EQ(p->read(), OK);
	EXPECT_TRUE(p->has_attribute("k"));
	EXPECT_FALSE(p->has_attribute("K"));
	EXPECT_EQ(utf8(p->get_attribute_value("k")), "v");
	EXPECT_EQ(utf8(p->get_attribute_value_safe("missing")), "");
	ASSERT_EQ(p->read(), OK); // the text keeps the start tag's attributes
	EXPECT_EQ(p->get_attribute_count(), 1);
	ASSERT_EQ(p->read(), OK); // the comment

	// Capturing starts with the comment as the current node. Each of the seven calls that follow
	// makes one report, and the list below has them in call order, so calls and texts must be
	// moved together.
	ErrorCapture capture;
	EXPECT_EQ(utf8(p->get_node_data()), "");
	EXPECT_EQ(utf8(p->get_attribute_value("missing")), "");
	EXPECT_EQ(utf8(p->get_attribute_name(5)), "");
	EXPECT_EQ(p->seek(-1), ERR_FILE_EOF);
	EXPECT_EQ(p->seek(1000), ERR_FILE_EOF);
	Ref<XMLParser> closed = memnew(XMLParser);
	EXPECT_EQ(closed->seek(0), ERR_FILE_EOF);
	EXPECT_EQ(closed->open_buffer(DVector<uint8_t>()), ERR_INVALID_DATA);
	const std::vector<std::string> want = {
		"Condition ' node_type != NODE_TEXT ' is true. returned: \"\"",
		"Condition ' idx<0 ' is true. returned: \"\"",
		"Index p_idx out of size (attributes.size()).",
		"Condition ' p_pos < 0 ' is true. returned: ERR_FILE_EOF",
		"Condition ' p_pos >= length ' is true. returned: ERR_FILE_EOF",
		"Condition ' !data ' is true. returned: ERR_FILE_EOF",
		"Condition ' p_buffer.size()==0 ' is true. returned: ERR_INVALID_DATA",
	};
	EXPECT_EQ(capture.texts(), want);
	EXPECT_EQ(capture.get()[1].detail, "Attribute not found: missing");
	// The refused seeks did not move the parser: this read goes on from the comment to the end
	// tag.
	ASSERT_EQ(p->read(), OK);
	EXPECT_EQ(p->get_attribute_count(), 0); // after an end tag
}

TEST_F(XMLParserTest, SeekRereadsAndSkipSectionFindsTheMatchingEnd) {
	Ref<XMLParser> p = memnew(XMLParser);
	const std::string doc = "<r>\n <a><b/><a><c></c></a></a><z/></r>\n";
	ASSERT_EQ(p->open_buffer(bytes_of(doc)), OK);
	ASSERT_EQ(p->read(), OK); // r
	ASSERT_EQ(p->read(), OK); // a, after two blank bytes that make no node
	EXPECT_EQ(describe(*p.ptr()), "E:a");
	uint64_t at = p->get_node_offset();
	// "<r>" fills bytes 0 to 2, so the read that found "<a>" at byte 5 began at 3.
	EXPECT_EQ(at, 3u); // the blanks are part of the read
	// Must pass the inner "</a>" and stop at the outer one, without counting the self-closing
	// "<b/>" as an open level. Both end tags look alike, so the next read, which gives z, is what
	// shows the right one was found.
	p->skip_section();
	EXPECT_EQ(describe(*p.ptr()), "/:a");
	ASSERT_EQ(p->read(), OK);
	EXPECT_EQ(describe(*p.ptr()), "E:z /");
	// Seeking also reads the node at that offset, so no separate read is needed before looking at
	// it.
	ASSERT_EQ(p->seek((int64_t)at), OK);
	EXPECT_EQ(describe(*p.ptr()), "E:a");
}

TEST_F(XMLParserTest, OpensFilesWholeAndRefusesEmptyOnes) {
	TempDir dir("orvane_xmlp");
	TempDir::write(dir.path("a.xml"), { '<', 'a', '>', '<', '/', 'a', '>', '\n' });
	TempDir::write(dir.path("empty.xml"), {});
	Ref<XMLParser> p = memnew(XMLParser);
	ASSERT_EQ(p->open(dir.spath("a.xml")), OK);
	ASSERT_EQ(p->read(), OK);
	EXPECT_EQ(describe(*p.ptr()), "E:a");
	ErrorCapture capture;
	// An empty file gives ERR_FILE_CORRUPT, unlike an empty buffer, which gives ERR_INVALID_DATA.
	EXPECT_EQ(p->open(dir.spath("empty.xml")), ERR_FILE_CORRUPT);
	EXPECT_NE(p->open(dir.spath("none.xml")), OK);
	// The missing file may add reports of its own, so just the first one, from the empty file, is
	// compared.
	ASSERT_GE(capture.count(), 1u);
	EXPECT_EQ(capture.texts()[0], "Condition ' length<1 ' is true. returned: ERR_FILE_CORRUPT");
}

} // namespace
