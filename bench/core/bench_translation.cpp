// Message translation, the path every user-facing text takes.
//   TranslationServer::translate with translations of six languages loaded
//   (current locale de_AT: "de" and "de_AT" are candidates) beside a
//   std::unordered_map<std::string, std::string> per locale searched the same
//   way (other region first, then the exact locale) on std::string keys.
//   PHashTranslation::get_message beside one std::unordered_map lookup of the
//   message's UTF-8 bytes.
// Each pair is checked once, before timing, to give the same texts.

#include "core/compressed_translation.h"
#include "core/core_string_names.h"
#include "core/object_type_db.h"
#include "core/translation.h"
#include "tests/support/phash_builder.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

const int MESSAGES = 1000;
const char *const LOCALES[] = { "fr", "es", "it", "pt_BR", "de", "de_AT" };

std::string source(int p_i) {
	return "Menu entry number " + std::to_string(p_i);
}

std::string text(const std::string &p_locale, int p_i) {
	return p_locale + " text of entry " + std::to_string(p_i);
}

void setup_core() {
	static bool done = false;
	if (!done) {
		done = true;
		CoreStringNames::create();
		ObjectTypeDB::init();
	}
}

struct ServerFixture {
	TranslationServer *ts;
	std::vector<StringName> names;
	std::unordered_map<std::string, std::unordered_map<std::string, std::string>> reference;

	ServerFixture() {
		setup_core();
		ts = memnew(TranslationServer);
		for (const char *l : LOCALES) {
			Ref<Translation> t;
			t.instance();
			t->set_locale(l);
			for (int i = 0; i < MESSAGES; i++) {
				// de_AT holds only every other message, so both ranks are used.
				if (std::string(l) == "de" && i % 2) {
					continue;
				}
				t->add_message(String(source(i).c_str()), String(text(l, i).c_str()));
				reference[l][source(i)] = text(l, i);
			}
			ts->add_translation(t);
		}
		ts->set_locale("de_AT");
		for (int i = 0; i < MESSAGES; i++) {
			names.push_back(StringName(String(source(i).c_str())));
		}
	}
	~ServerFixture() { memdelete(ts); }

	std::string reference_translate(const std::string &p_message) const {
		const std::string &other = reference.at("de").count(p_message) ? reference.at("de").at(p_message) : std::string();
		if (!other.empty()) {
			return other;
		}
		auto e = reference.at("de_AT").find(p_message);
		return e == reference.at("de_AT").end() ? p_message : e->second;
	}
};

ServerFixture &server_fixture() {
	static ServerFixture f;
	static bool checked = false;
	if (!checked) {
		checked = true;
		for (int i = 0; i < MESSAGES; i++) {
			std::string engine = String(f.ts->translate(f.names[i])).utf8().get_data();
			if (engine != f.reference_translate(source(i))) {
				abort();
			}
		}
	}
	return f;
}

void BM_TranslationServer_Translate(benchmark::State &state) {
	ServerFixture &f = server_fixture();
	int i = 0;
	for (auto _ : state) {
		StringName r = f.ts->translate(f.names[i]);
		benchmark::DoNotOptimize(r);
		i = (i + 1) % MESSAGES;
	}
}

void BM_StdUnorderedMap_Translate(benchmark::State &state) {
	ServerFixture &f = server_fixture();
	std::vector<std::string> keys;
	for (int i = 0; i < MESSAGES; i++) {
		keys.push_back(source(i));
	}
	int i = 0;
	for (auto _ : state) {
		std::string r = f.reference_translate(keys[i]);
		benchmark::DoNotOptimize(r.data());
		i = (i + 1) % MESSAGES;
	}
}

struct PHashFixture {
	Ref<PHashTranslation> t;
	std::vector<StringName> names;
	std::unordered_map<std::string, std::string> reference;

	PHashFixture() {
		setup_core();
		std::vector<Message> messages;
		for (int i = 0; i < MESSAGES; i++) {
			messages.push_back({ source(i), text("the other tongue", i), i % 2 == 0 });
			reference[source(i)] = text("the other tongue", i);
			names.push_back(StringName(String(source(i).c_str())));
		}
		Tables tables = generate(messages, MESSAGES);
		t.instance();
		t->set("hash_table", tables.hash_table);
		t->set("bucket_table", tables.bucket_table);
		t->set("strings", tables.strings);
		for (int i = 0; i < MESSAGES; i++) {
			if (std::string(String(t->get_message(names[i])).utf8().get_data()) != reference[source(i)]) {
				abort();
			}
		}
	}
};

PHashFixture &phash_fixture() {
	static PHashFixture f;
	return f;
}

void BM_PHashTranslation_GetMessage(benchmark::State &state) {
	PHashFixture &f = phash_fixture();
	int i = 0;
	for (auto _ : state) {
		StringName r = f.t->get_message(f.names[i]);
		benchmark::DoNotOptimize(r);
		i = (i + 1) % MESSAGES;
	}
}

void BM_StdUnorderedMap_GetMessage(benchmark::State &state) {
	PHashFixture &f = phash_fixture();
	int i = 0;
	for (auto _ : state) {
		// The same conversions the compressed lookup pays for: the message's
		// UTF-8 form in, a new text out.
		std::string key = String(f.names[i]).utf8().get_data();
		std::string r = f.reference.at(key);
		benchmark::DoNotOptimize(r.data());
		i = (i + 1) % MESSAGES;
	}
}

} // namespace

BENCHMARK(BM_TranslationServer_Translate);
BENCHMARK(BM_StdUnorderedMap_Translate);
BENCHMARK(BM_PHashTranslation_GetMessage);
BENCHMARK(BM_StdUnorderedMap_GetMessage);
