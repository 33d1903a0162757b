// JSON::parse and JSON::print of one object of 10^4 and 10^5 number members
// against RapidJSON (rapidjson-dev) doing the same work: parsing the same
// text into a DOM and filling a std::unordered_map<std::string, double> from
// it, and writing that DOM back as text. The engine reads its text as a
// String (wide characters, decoded beforehand), RapidJSON as the UTF-8 bytes
// of the same text. Before timing, each pair checks that both sides read the
// same members, and that both printed texts read back to them.

#include "core/dictionary.h"
#include "core/io/json.h"
#include "core/variant.h"

#include <benchmark/benchmark.h>

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <string>
#include <unordered_map>

namespace {

typedef std::unordered_map<std::string, double> StdMap;

const std::string &utf8_text(int p_members) {
	static std::unordered_map<int, std::string> made;
	std::string &t = made[p_members];
	if (t.empty()) {
		t = "{";
		for (int i = 0; i < p_members; i++) {
			t += (i ? ", \"key_" : "\"key_") + std::to_string(i * 7919) + "\":" + std::to_string(i);
		}
		t += "}";
	}
	return t;
}

String engine_text(int p_members) {
	String s;
	s.parse_utf8(utf8_text(p_members).c_str());
	return s;
}

Dictionary engine_parse(const String &p_text) {
	Dictionary d;
	String err;
	int line = 0;
	JSON::parse(p_text, d, err, line);
	return d;
}

StdMap rapidjson_parse(const std::string &p_text) {
	rapidjson::Document doc;
	doc.Parse(p_text.c_str(), p_text.size());
	StdMap m;
	if (doc.IsObject()) {
		m.reserve(doc.MemberCount());
		for (const auto &member : doc.GetObject()) {
			m[std::string(member.name.GetString(), member.name.GetStringLength())] = member.value.GetDouble();
		}
	}
	return m;
}

std::string rapidjson_print(const rapidjson::Document &p_doc) {
	rapidjson::StringBuffer buf;
	rapidjson::Writer<rapidjson::StringBuffer> writer(buf);
	p_doc.Accept(writer);
	return std::string(buf.GetString(), buf.GetSize());
}

bool same_members(const Dictionary &p_dict, const StdMap &p_map) {
	if (p_dict.size() != (int)p_map.size()) {
		return false;
	}
	for (const auto &kv : p_map) {
		const Variant *v = p_dict.getptr(String(kv.first.c_str()));
		if (!v || v->get_type() != Variant::REAL || (double)*v != kv.second) {
			return false;
		}
	}
	return true;
}

// Both readers agree on the text; both printed texts read back (through
// RapidJSON) to the same members.
bool same_answer(int p_members) {
	const std::string &text = utf8_text(p_members);
	const Dictionary d = engine_parse(engine_text(p_members));
	const StdMap m = rapidjson_parse(text);
	if ((int)m.size() != p_members || !same_members(d, m)) {
		return false;
	}
	rapidjson::Document doc;
	doc.Parse(text.c_str(), text.size());
	return same_members(d, rapidjson_parse(JSON::print(d).utf8().get_data())) && same_members(d, rapidjson_parse(rapidjson_print(doc)));
}

#define CHECK_SAME_ANSWER(m_state)                                   \
	if (!same_answer((int)m_state.range(0))) {                       \
		m_state.SkipWithError("the engine and RapidJSON disagree"); \
		return;                                                      \
	}

void BM_JSON_Parse(benchmark::State &state) {
	CHECK_SAME_ANSWER(state);
	const String text = engine_text((int)state.range(0));
	for (auto _ : state) {
		Dictionary d = engine_parse(text);
		benchmark::DoNotOptimize(d.size());
	}
	state.SetBytesProcessed(state.iterations() * (int64_t)utf8_text((int)state.range(0)).size());
}

void BM_RapidJSON_ParseToUnorderedMap(benchmark::State &state) {
	CHECK_SAME_ANSWER(state);
	const std::string &text = utf8_text((int)state.range(0));
	for (auto _ : state) {
		StdMap m = rapidjson_parse(text);
		benchmark::DoNotOptimize(m.size());
	}
	state.SetBytesProcessed(state.iterations() * (int64_t)text.size());
}

void BM_JSON_Print(benchmark::State &state) {
	CHECK_SAME_ANSWER(state);
	const Dictionary d = engine_parse(engine_text((int)state.range(0)));
	for (auto _ : state) {
		String s = JSON::print(d);
		benchmark::DoNotOptimize(s.length());
	}
}

void BM_RapidJSON_Print(benchmark::State &state) {
	CHECK_SAME_ANSWER(state);
	const std::string &text = utf8_text((int)state.range(0));
	rapidjson::Document doc;
	doc.Parse(text.c_str(), text.size());
	for (auto _ : state) {
		std::string s = rapidjson_print(doc);
		benchmark::DoNotOptimize(s.size());
	}
}

BENCHMARK(BM_JSON_Parse)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RapidJSON_ParseToUnorderedMap)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JSON_Print)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RapidJSON_Print)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

} // namespace
