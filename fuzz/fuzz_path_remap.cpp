// PathRemap::load_remaps on settings spelled by the input: the all-platform
// list, the platform list and the per-locale dictionary. Oracle (model): the
// same settings applied to a std::map model by the rules of the loader (pairs
// in order, an odd list stops everything after it, "target:locale" split at
// the last colon), then every source looked up under several locales.

#include "core/core_string_names.h"
#include "core/globals.h"
#include "core/object_type_db.h"
#include "core/os/os.h"
#include "core/path_remap.h"
#include "core/translation.h"
#include "fuzz/fuzz_core_setup.h"

#include <cstdlib>
#include <map>
#include <string>
#include <vector>

namespace {

// An empty fallback means no default target: the lookup then yields the source path itself. A
// by_locale match is tried first.
struct ModelEntry {
	std::string fallback;
	std::map<std::string, std::string> by_locale;
};

const char *sources[] = { "res://a", "res://b", "res://c:d", "" };
const char *targets[] = { "res://x", "res://y:z", "", "res://a" };
const char *locales[] = { "de", "de_AT", "pt_BR", "pt", "", "en" };

// Yields 0 to p_max - 1 strings, sources at even positions and targets at odd ones, so odd lengths
// occur and exercise the stop rule.
std::vector<std::string> read_list(FuzzReader &r_in, int p_max) {
	std::vector<std::string> out;
	int n = r_in.u8() % p_max;
	for (int i = 0; i < n; i++) {
		out.push_back(i % 2 == 0 ? sources[r_in.u8() % 4] : targets[r_in.u8() % 4]);
	}
	return out;
}

StringArray to_array(const std::vector<std::string> &p_list) {
	StringArray a;
	for (const std::string &s : p_list) {
		a.push_back(String::utf8(s.c_str()));
	}
	return a;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
	fuzz_core_setup();
	CoreStringNames::create();
	ObjectTypeDB::init();
	// The class database's binds are freed at exit, so the leak check sees nothing.
	atexit([]() { ObjectTypeDB::cleanup(); });
	static Globals *g = new Globals;
	static TranslationServer *ts = new TranslationServer;
	static PathRemap *pr = new PathRemap;
	(void)g;
	(void)ts;
	(void)pr;
	return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *p_data, size_t p_size) {
	FuzzReader in(p_data, p_size);
	Globals *g = Globals::get_singleton();
	PathRemap *pr = PathRemap::get_singleton();
	// The singletons outlive each input, so remaps loaded for an earlier one must go before the
	// model is compared.
	pr->clear_remaps();

	std::vector<std::string> all = read_list(in, 8);
	std::vector<std::string> platform = read_list(in, 8);
	g->set("remap/all", to_array(all));
	g->set("remap/" + OS::get_singleton()->get_name(), to_array(platform));

	std::map<std::string, std::vector<std::string>> by_locale;
	bool has_locale_setting = in.u8() & 1;
	if (has_locale_setting) {
		Dictionary d;
		int keys = in.u8() % 4;
		for (int k = 0; k < keys; k++) {
			std::string src = sources[in.u8() % 4];
			std::vector<std::string> elems;
			int n = in.u8() % 4;
			for (int i = 0; i < n; i++) {
				std::string e = targets[in.u8() % 4];
				uint8_t how = in.u8() % 3;
				if (how) {
					e += std::string(":") + locales[in.u8() % 6];
				}
				elems.push_back(e);
			}
			by_locale[src] = elems;
			d[String::utf8(src.c_str())] = to_array(elems);
		}
		g->set("locale/translation_remaps", d);
	} else if (g->has("locale/translation_remaps")) {
		// Settings persist between inputs too; a leftover dictionary would load remaps the model
		// does not expect.
		g->clear("locale/translation_remaps");
	}

	pr->load_remaps();

	std::map<std::string, ModelEntry> model;
	bool stop = false;
	for (const std::vector<std::string> *list : { &all, &platform }) {
		// An odd first list drops both lists and the locales; an odd platform list keeps the pairs
		// already applied from the first.
		if (stop || list->size() % 2) {
			stop = true;
			break;
		}
		for (size_t i = 0; i < list->size(); i += 2) {
			// Later pairs win, so the platform list overrides the general one. An empty target
			// still creates an entry.
			model[(*list)[i]].fallback = (*list)[i + 1];
		}
	}
	if (!stop && has_locale_setting) {
		// Sorted order here may differ from the dictionary's, which is harmless because each
		// source changes only its own entry.
		for (const auto &kv : by_locale) {
			for (const std::string &e : kv.second) {
				size_t colon = e.rfind(':');
				if (colon == std::string::npos) {
					continue;
				}
				std::string locale = e.substr(colon + 1);
				if (locale.empty()) {
					model[kv.first].fallback = e.substr(0, colon);
				} else {
					model[kv.first].by_locale[locale] = e.substr(0, colon);
				}
			}
		}
	}

	for (const char *locale : { "de", "de_AT", "pt_BR", "en" }) {
		TranslationServer::get_singleton()->set_locale(locale);
		for (const char *src : sources) {
			std::string expect = src;
			auto it = model.find(src);
			if (it != model.end()) {
				const ModelEntry &m = it->second;
				std::string loc = locale;
				auto l = m.by_locale.find(loc);
				// The exact locale goes first, then the language alone: "pt_BR" falls back to
				// "pt".
				if (l == m.by_locale.end() && loc.find('_') != std::string::npos) {
					l = m.by_locale.find(loc.substr(0, loc.find('_')));
				}
				if (l != m.by_locale.end()) {
					// Taken even when empty: ":de" makes the expected path "" under "de", whereas
					// an empty fallback is ignored.
					expect = l->second;
				} else if (!m.fallback.empty()) {
					expect = m.fallback;
				}
			}
			// An entry counts as a remap even if no target applies under this locale and the
			// source comes back unchanged.
			if (pr->has_remap(src) != (it != model.end())) {
				abort();
			}
			if (std::string(pr->get_remap(src).utf8().get_data()) != expect) {
				abort();
			}
		}
	}
	return 0;
}
