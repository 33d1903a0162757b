// The XML side of resources beside libxml2's streaming reader (its
// xmlTextReader, the nearest outside equivalent of a pull parser) on the same
// document: a saved XML resource of many small sub-resources.
//
// - XMLParser nodes/s vs the libxml2 reader over the same bytes in memory;
//   both are checked once to count the same elements.
// - Loading the XML resource from disk (MB/s) vs the libxml2 reader reading
//   the same file; the load is checked once to give every sub-resource back,
//   and the reader to see one element per stored resource.

#include "core/io/resource_format_xml.h"

#include <benchmark/benchmark.h>

#include <libxml/xmlreader.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/core_string_names.h"
#include "core/io/xml_parser.h"
#include "core/object_type_db.h"
#include "tests/support/bin_test_resource.h"

namespace {

const int XML_SUB_COUNT = 5000;

struct XMLFiles {
	std::string dir;
	String doc_path;
	std::vector<uint8_t> bytes;
	DVector<uint8_t> buffer;
};

XMLFiles *xml_files = nullptr;

std::vector<uint8_t> xml_read_all(const std::string &p_path) {
	std::vector<uint8_t> out;
	FILE *f = fopen(p_path.c_str(), "rb");
	if (!f)
		return out;
	uint8_t buf[65536];
	size_t got;
	while ((got = fread(buf, 1, sizeof(buf), f)) > 0)
		out.insert(out.end(), buf, buf + got);
	fclose(f);
	return out;
}

XMLFiles *xml_setup() {
	// Every time: the binary benchmarks of this binary leave the binary
	// format alone in the registries.
	BinTestResource::setup(true);
	if (xml_files)
		return xml_files;
	if (!CoreStringNames::singleton)
		CoreStringNames::create();
	if (!ObjectTypeDB::type_exists("Object"))
		ObjectTypeDB::register_type<Object>();
	if (!ObjectTypeDB::type_exists("Reference"))
		ObjectTypeDB::register_type<Reference>();
	if (!ObjectTypeDB::type_exists("XMLParser"))
		ObjectTypeDB::register_type<XMLParser>();
	_print_line_enabled = false;

	xml_files = new XMLFiles;
	char tmpl[] = "/tmp/orvane_bench_xml_XXXXXX";
	xml_files->dir = mkdtemp(tmpl);
	std::string path = xml_files->dir + "/many.xml";
	xml_files->doc_path = String::utf8(path.c_str());

	Ref<BinTestResource> main = memnew(BinTestResource);
	Array subs;
	for (int i = 0; i < XML_SUB_COUNT; i++) {
		Ref<BinTestResource> sub = memnew(BinTestResource);
		sub->set("index", i);
		sub->set("position", Vector3(i, i * 0.5f, -i));
		sub->set("label", "sub-resource & friends");
		subs.push_back(sub);
	}
	main->set("subs", subs);
	if (ResourceSaver::save(xml_files->doc_path, main) != OK)
		abort();
	xml_files->bytes = xml_read_all(path);
	xml_files->buffer.resize((int)xml_files->bytes.size());
	{
		DVector<uint8_t>::Write w = xml_files->buffer.write();
		memcpy(w.ptr(), xml_files->bytes.data(), xml_files->bytes.size());
	}
	return xml_files;
}

// Elements (start tags, self-closing ones included) of the document.
int64_t count_elements_xmlparser(const DVector<uint8_t> &p_buffer, int64_t *r_nodes) {
	Ref<XMLParser> p = memnew(XMLParser);
	if (p->open_buffer(p_buffer) != OK)
		abort();
	int64_t elements = 0, nodes = 0;
	while (p->read() == OK) {
		nodes++;
		if (p->get_node_type() == XMLParser::NODE_ELEMENT)
			elements++;
	}
	*r_nodes = nodes;
	return elements;
}

int64_t count_elements_libxml2(xmlTextReaderPtr p_reader, int64_t *r_nodes) {
	if (!p_reader)
		abort();
	int64_t elements = 0, nodes = 0;
	while (xmlTextReaderRead(p_reader) == 1) {
		nodes++;
		if (xmlTextReaderNodeType(p_reader) == XML_READER_TYPE_ELEMENT)
			elements++;
	}
	xmlFreeTextReader(p_reader);
	*r_nodes = nodes;
	return elements;
}

void BM_XMLParser_Read(benchmark::State &state) {
	XMLFiles *f = xml_setup();
	int64_t nodes = 0, ref_nodes = 0;
	if (count_elements_xmlparser(f->buffer, &nodes) != count_elements_libxml2(xmlReaderForMemory((const char *)f->bytes.data(), (int)f->bytes.size(), nullptr, nullptr, 0), &ref_nodes))
		state.SkipWithError("the parsers disagree on the element count");
	for (auto _ : state) {
		benchmark::DoNotOptimize(count_elements_xmlparser(f->buffer, &nodes));
	}
	state.counters["nodes/s"] = benchmark::Counter((double)nodes * state.iterations(), benchmark::Counter::kIsRate);
	state.SetBytesProcessed((int64_t)f->bytes.size() * state.iterations());
}
BENCHMARK(BM_XMLParser_Read)->Unit(benchmark::kMillisecond);

void BM_Libxml2Reader_Read(benchmark::State &state) {
	XMLFiles *f = xml_setup();
	int64_t nodes = 0;
	for (auto _ : state) {
		xmlTextReaderPtr r = xmlReaderForMemory((const char *)f->bytes.data(), (int)f->bytes.size(), nullptr, nullptr, 0);
		benchmark::DoNotOptimize(count_elements_libxml2(r, &nodes));
	}
	state.counters["nodes/s"] = benchmark::Counter((double)nodes * state.iterations(), benchmark::Counter::kIsRate);
	state.SetBytesProcessed((int64_t)f->bytes.size() * state.iterations());
}
BENCHMARK(BM_Libxml2Reader_Read)->Unit(benchmark::kMillisecond);

void BM_XMLResource_Load(benchmark::State &state) {
	XMLFiles *f = xml_setup();
	{
		Ref<BinTestResource> r = ResourceLoader::load(f->doc_path, "", true);
		if (r.is_null() || Array(r->get("subs")).size() != XML_SUB_COUNT || int(RES(Array(r->get("subs"))[XML_SUB_COUNT - 1])->get("index")) != XML_SUB_COUNT - 1)
			state.SkipWithError("the load does not give the saved resource back");
	}
	for (auto _ : state) {
		RES r = ResourceLoader::load(f->doc_path, "", true);
		benchmark::DoNotOptimize(r.ptr());
	}
	state.counters["resources/s"] = benchmark::Counter((double)(XML_SUB_COUNT + 1) * state.iterations(), benchmark::Counter::kIsRate);
	state.SetBytesProcessed((int64_t)f->bytes.size() * state.iterations());
}
BENCHMARK(BM_XMLResource_Load)->Unit(benchmark::kMillisecond);

void BM_Libxml2Reader_File(benchmark::State &state) {
	XMLFiles *f = xml_setup();
	std::string path = f->dir + "/many.xml";
	{
		// One "resource" element per sub-resource, and the main one.
		xmlTextReaderPtr r = xmlReaderForFile(path.c_str(), nullptr, 0);
		int64_t resources = 0;
		while (r && xmlTextReaderRead(r) == 1) {
			const xmlChar *name = xmlTextReaderConstName(r);
			if (xmlTextReaderNodeType(r) == XML_READER_TYPE_ELEMENT && name && (xmlStrEqual(name, BAD_CAST "resource") || xmlStrEqual(name, BAD_CAST "main_resource")) && xmlTextReaderDepth(r) == 1)
				resources++;
		}
		if (r)
			xmlFreeTextReader(r);
		if (resources != XML_SUB_COUNT + 1)
			state.SkipWithError("the reference does not see every resource");
	}
	int64_t nodes = 0;
	for (auto _ : state) {
		benchmark::DoNotOptimize(count_elements_libxml2(xmlReaderForFile(path.c_str(), nullptr, 0), &nodes));
	}
	state.SetBytesProcessed((int64_t)f->bytes.size() * state.iterations());
}
BENCHMARK(BM_Libxml2Reader_File)->Unit(benchmark::kMillisecond);

} // namespace
