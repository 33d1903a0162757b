// ConfigFile::load on arbitrary text: never a crash, and the file always
// loads. Oracle: the first save normalises what the input held, or refuses
// it (a real the text made infinite, a vector cut out of an array, a key
// whose quote and its value's ";" would cut the line) with ERR_INVALID_DATA,
// writing nothing; loading a save that went through and
// saving again always goes through, and loading the second save gives the
// same sections, keys and values as the first load. (The bytes may differ: a
// dictionary writes its keys in the order of its table's history.)

#include "core/io/config_file.h"
#include "core/os/file_access.h"
#include "fuzz/fuzz_same_value.h"
#include "fuzz/fuzz_setup_settings.h"

#include <cstdio>

static Ref<ConfigFile> load_and_save(const String &p_path, const String &p_out) {
	Ref<ConfigFile> cf = memnew(ConfigFile);
	if (cf->load(p_path) != OK || cf->save(p_out) != OK) {
		abort();
	}
	return cf;
}

static bool same_config(const Ref<ConfigFile> &p_a, const Ref<ConfigFile> &p_b) {
	List<String> sa, sb;
	p_a->get_sections(&sa);
	p_b->get_sections(&sb);
	if (sa.size() != sb.size()) {
		return false;
	}
	for (const List<String>::Element *S = sa.front(), *T = sb.front(); S && T; S = S->next(), T = T->next()) {
		if (S->get() != T->get()) {
			return false;
		}
		List<String> ka, kb;
		p_a->get_section_keys(S->get(), &ka);
		p_b->get_section_keys(S->get(), &kb);
		if (ka.size() != kb.size()) {
			return false;
		}
		for (const List<String>::Element *K = ka.front(), *L = kb.front(); K && L; K = K->next(), L = L->next()) {
			if (K->get() != L->get() || !fuzz_same_value(p_a->get_value(S->get(), K->get()), p_b->get_value(S->get(), K->get()))) {
				return false;
			}
		}
	}
	return true;
}

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
	fuzz_setup_settings(".conf");
	ObjectTypeDB::register_type<Reference>();
	ObjectTypeDB::register_type<ConfigFile>();
	return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *p_data, size_t p_size) {
	if (!fuzz_settings_write(p_data, p_size)) {
		return 0;
	}
	String first = fuzz_settings_file() + ".out";
	String second = fuzz_settings_file() + ".out2";
	String third = fuzz_settings_file() + ".out3";
	Ref<ConfigFile> input = memnew(ConfigFile);
	if (input->load(fuzz_settings_file()) != OK) {
		abort();
	}
	remove(first.utf8().get_data()); // the last input's
	Error err = input->save(first);
	if (err != OK) {
		if (err != ERR_INVALID_DATA || FileAccess::exists(first)) {
			abort();
		}
		return 0;
	}
	Ref<ConfigFile> a = load_and_save(first, second);
	Ref<ConfigFile> b = load_and_save(second, third);
	if (!same_config(a, b)) {
		abort();
	}
	return 0;
}
