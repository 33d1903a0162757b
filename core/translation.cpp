/*
 * Stores translated messages by locale and answers lookups for the current locale, then for a
 * fallback. The server normally starts with setup, which picks both locales, then
 * load_translations, which reads file lists from the project settings and collects the resulting
 * Translation objects in a set. A translate call walks that set through _match, which asks each
 * translation of the right language for the message. An empty name stands for "no answer" all
 * along this path, and translate turns it into the original message at the end. Both classes
 * accept only locale codes found in the table below.
 */
#include "core/translation.h"

#include "core/globals.h"
#include "core/object_type_db.h"
#include "core/os/os.h"
#include "core/print_string.h"

#include "core/io/resource_loader.h"

// The accepted locale codes and, at the same index, their English names. Both
// end with a null entry. Indonesian and Hebrew use their older codes, in and iw.
static const char *locale_list[] = {
	"ar", "ar_AE", "ar_BH", "ar_DZ", "ar_EG", "ar_IQ", "ar_JO", "ar_KW", "ar_LB", "ar_LY",
	"ar_MA", "ar_OM", "ar_QA", "ar_SA", "ar_SD", "ar_SY", "ar_TN", "ar_YE", "be", "be_BY",
	"bg", "bg_BG", "ca", "ca_ES", "cs", "cs_CZ", "da", "da_DK", "de", "de_AT",
	"de_CH", "de_DE", "de_LU", "el", "el_CY", "el_GR", "en", "en_AU", "en_CA", "en_GB",
	"en_IE", "en_IN", "en_MT", "en_NZ", "en_PH", "en_SG", "en_US", "en_ZA", "es", "es_AR",
	"es_BO", "es_CL", "es_CO", "es_CR", "es_DO", "es_EC", "es_ES", "es_GT", "es_HN", "es_MX",
	"es_NI", "es_PA", "es_PE", "es_PR", "es_PY", "es_SV", "es_US", "es_UY", "es_VE", "et",
	"et_EE", "fi", "fi_FI", "fr", "fr_BE", "fr_CA", "fr_CH", "fr_FR", "fr_LU", "ga",
	"ga_IE", "hi", "hi_IN", "hr", "hr_HR", "hu", "hu_HU", "in", "in_ID", "is",
	"is_IS", "it", "it_CH", "it_IT", "iw", "iw_IL", "ja", "ja_JP", "ja_JP_JP", "ko",
	"ko_KR", "lt", "lt_LT", "lv", "lv_LV", "mk", "mk_MK", "ms", "ms_MY", "mt",
	"mt_MT", "nl", "nl_BE", "nl_NL", "no", "no_NO", "no_NO_NY", "pl", "pl_PL", "pt",
	"pt_BR", "pt_PT", "ro", "ro_RO", "ru", "ru_RU", "sk", "sk_SK", "sl", "sl_SI",
	"sq", "sq_AL", "sr", "sr_BA", "sr_CS", "sr_ME", "sr_RS", "sv", "sv_SE", "th",
	"th_TH", "th_TH_TH", "tr", "tr_TR", "uk", "uk_UA", "vi", "vi_VN", "zh", "zh_CN",
	"zh_HK", "zh_SG", "zh_TW",
	nullptr
};

// Nothing checks that the two tables stay in step: adding or removing a code means changing the
// same position here, or the later names move to the wrong codes. Names are not unique ("Hindi
// (India)" stands for both hi and hi_IN), so a name cannot be turned back into one code.
static const char *locale_names[] = {
	"Arabic",                           // ar
	"Arabic (United Arab Emirates)",    // ar_AE
	"Arabic (Bahrain)",                 // ar_BH
	"Arabic (Algeria)",                 // ar_DZ
	"Arabic (Egypt)",                   // ar_EG
	"Arabic (Iraq)",                    // ar_IQ
	"Arabic (Jordan)",                  // ar_JO
	"Arabic (Kuwait)",                  // ar_KW
	"Arabic (Lebanon)",                 // ar_LB
	"Arabic (Libya)",                   // ar_LY
	"Arabic (Morocco)",                 // ar_MA
	"Arabic (Oman)",                    // ar_OM
	"Arabic (Qatar)",                   // ar_QA
	"Arabic (Saudi Arabia)",            // ar_SA
	"Arabic (Sudan)",                   // ar_SD
	"Arabic (Syria)",                   // ar_SY
	"Arabic (Tunisia)",                 // ar_TN
	"Arabic (Yemen)",                   // ar_YE
	"Belarusian",                       // be
	"Belarusian (Belarus)",             // be_BY
	"Bulgarian",                        // bg
	"Bulgarian (Bulgaria)",             // bg_BG
	"Catalan",                          // ca
	"Catalan (Spain)",                  // ca_ES
	"Czech",                            // cs
	"Czech (Czech Republic)",           // cs_CZ
	"Danish",                           // da
	"Danish (Denmark)",                 // da_DK
	"German",                           // de
	"German (Austria)",                 // de_AT
	"German (Switzerland)",             // de_CH
	"German (Germany)",                 // de_DE
	"German (Luxembourg)",              // de_LU
	"Greek",                            // el
	"Greek (Cyprus)",                   // el_CY
	"Greek (Greece)",                   // el_GR
	"English",                          // en
	"English (Australia)",              // en_AU
	"English (Canada)",                 // en_CA
	"English (United Kingdom)",         // en_GB
	"English (Ireland)",                // en_IE
	"English (India)",                  // en_IN
	"English (Malta)",                  // en_MT
	"English (New Zealand)",            // en_NZ
	"English (Philippines)",            // en_PH
	"English (Singapore)",              // en_SG
	"English (United States)",          // en_US
	"English (South Africa)",           // en_ZA
	"Spanish",                          // es
	"Spanish (Argentina)",              // es_AR
	"Spanish (Bolivia)",                // es_BO
	"Spanish (Chile)",                  // es_CL
	"Spanish (Colombia)",               // es_CO
	"Spanish (Costa Rica)",             // es_CR
	"Spanish (Dominican Republic)",     // es_DO
	"Spanish (Ecuador)",                // es_EC
	"Spanish (Spain)",                  // es_ES
	"Spanish (Guatemala)",              // es_GT
	"Spanish (Honduras)",               // es_HN
	"Spanish (Mexico)",                 // es_MX
	"Spanish (Nicaragua)",              // es_NI
	"Spanish (Panama)",                 // es_PA
	"Spanish (Peru)",                   // es_PE
	"Spanish (Puerto Rico)",            // es_PR
	"Spanish (Paraguay)",               // es_PY
	"Spanish (El Salvador)",            // es_SV
	"Spanish (United States)",          // es_US
	"Spanish (Uruguay)",                // es_UY
	"Spanish (Venezuela)",              // es_VE
	"Estonian",                         // et
	"Estonian (Estonia)",               // et_EE
	"Finnish",                          // fi
	"Finnish (Finland)",                // fi_FI
	"French",                           // fr
	"French (Belgium)",                 // fr_BE
	"French (Canada)",                  // fr_CA
	"French (Switzerland)",             // fr_CH
	"French (France)",                  // fr_FR
	"French (Luxembourg)",              // fr_LU
	"Irish",                            // ga
	"Irish (Ireland)",                  // ga_IE
	"Hindi (India)",                    // hi
	"Hindi (India)",                    // hi_IN
	"Croatian",                         // hr
	"Croatian (Croatia)",               // hr_HR
	"Hungarian",                        // hu
	"Hungarian (Hungary)",              // hu_HU
	"Indonesian",                       // in
	"Indonesian (Indonesia)",           // in_ID
	"Icelandic",                        // is
	"Icelandic (Iceland)",              // is_IS
	"Italian",                          // it
	"Italian (Switzerland)",            // it_CH
	"Italian (Italy)",                  // it_IT
	"Hebrew",                           // iw
	"Hebrew (Israel)",                  // iw_IL
	"Japanese",                         // ja
	"Japanese (Japan)",                 // ja_JP
	"Japanese (Japan JP)",              // ja_JP_JP
	"Korean",                           // ko
	"Korean (South Korea)",             // ko_KR
	"Lithuanian",                       // lt
	"Lithuanian (Lithuania)",           // lt_LT
	"Latvian",                          // lv
	"Latvian (Latvia)",                 // lv_LV
	"Macedonian",                       // mk
	"Macedonian (Macedonia)",           // mk_MK
	"Malay",                            // ms
	"Malay (Malaysia)",                 // ms_MY
	"Maltese",                          // mt
	"Maltese (Malta)",                  // mt_MT
	"Dutch",                            // nl
	"Dutch (Belgium)",                  // nl_BE
	"Dutch (Netherlands)",              // nl_NL
	"Norwegian",                        // no
	"Norwegian (Norway)",               // no_NO
	"Norwegian (Norway Nynorsk)",       // no_NO_NY
	"Polish",                           // pl
	"Polish (Poland)",                  // pl_PL
	"Portuguese",                       // pt
	"Portuguese (Brazil)",              // pt_BR
	"Portuguese (Portugal)",            // pt_PT
	"Romanian",                         // ro
	"Romanian (Romania)",               // ro_RO
	"Russian",                          // ru
	"Russian (Russia)",                 // ru_RU
	"Slovak",                           // sk
	"Slovak (Slovakia)",                // sk_SK
	"Slovenian",                        // sl
	"Slovenian (Slovenia)",             // sl_SI
	"Albanian",                         // sq
	"Albanian (Albania)",               // sq_AL
	"Serbian",                          // sr
	"Serbian (Bosnia and Herzegovina)", // sr_BA
	"Serbian (Serbia and Montenegro)",  // sr_CS
	"Serbian (Montenegro)",             // sr_ME
	"Serbian (Serbia)",                 // sr_RS
	"Swedish",                          // sv
	"Swedish (Sweden)",                 // sv_SE
	"Thai",                             // th
	"Thai (Thailand)",                  // th_TH
	"Thai (Thailand TH)",               // th_TH_TH
	"Turkish",                          // tr
	"Turkish (Turkey)",                 // tr_TR
	"Ukrainian",                        // uk
	"Ukrainian (Ukraine)",              // uk_UA
	"Vietnamese",                       // vi
	"Vietnamese (Vietnam)",             // vi_VN
	"Chinese",                          // zh
	"Chinese (China)",                  // zh_CN
	"Chinese (Hong Kong)",              // zh_HK
	"Chinese (Singapore)",              // zh_SG
	"Chinese (Taiwan)",                 // zh_TW
	nullptr
};

// Compares the whole text, case included, with each code in turn: "en_US" is accepted, while
// "en_us", "en-US" and "en_US.UTF-8" are not. The empty string matches no entry either. The loop
// relies on the null entry that ends the table.
static bool is_valid_locale(const String &p_locale) {
	for (const char **code = locale_list; *code; code++) {
		if (p_locale == *code) {
			return true;
		}
	}
	return false;
}

// ---------------------------------------------------------------------------
// Translation
// ---------------------------------------------------------------------------

void Translation::set_locale(const String &p_locale) {
	EXPLAIN("Invalid Locale: " + p_locale);
	// The check comes before the assignment so that a rejected code leaves the previous locale in
	// place.
	CHECK_COND(!is_valid_locale(p_locale));
	locale = p_locale;
}

// A source text has one entry, so adding it again replaces the earlier translation. An empty
// translation is stored and counted, yet the server reads it as no answer.
void Translation::add_message(const StringName &p_src_text, const StringName &p_xlated_text) {
	translation_map[p_src_text] = p_xlated_text;
}

StringName Translation::get_message(const StringName &p_src_text) const {
	const Map<StringName, StringName>::Element *E = translation_map.find(p_src_text);
	// A missing entry is an ordinary case here, reported by the empty name and not by an error:
	// the server asks translation after translation and expects many of them not to know the
	// message.
	if (!E) {
		return StringName();
	}
	return E->get();
}

void Translation::erase_message(const StringName &p_src_text) {
	translation_map.erase(p_src_text);
}

void Translation::get_message_list(List<StringName> *r_messages) const {
	for (const Map<StringName, StringName>::Element *E = translation_map.front(); E; E = E->next()) {
		r_messages->push_back(E->key());
	}
}

// The form given to scripts, which get an array back instead of filling a caller's List. The array
// is sized once up front, and idx then follows the walk, so the order equals that of
// get_message_list.
StringArray Translation::_get_message_list() const {
	StringArray msgs;
	msgs.resize(translation_map.size());
	int idx = 0;
	for (const Map<StringName, StringName>::Element *E = translation_map.front(); E; E = E->next()) {
		msgs.set(idx++, E->key());
	}
	return msgs;
}

// The stored form: source 2k, translation 2k + 1.
StringArray Translation::_get_messages() const {
	StringArray msgs;
	// Two slots for each entry: three messages give six elements, with the third pair at indexes 4
	// and 5. _set_messages reads the same layout, so the two must change together, and with them
	// any translation already saved.
	msgs.resize(translation_map.size() * 2);
	int idx = 0;
	for (const Map<StringName, StringName>::Element *E = translation_map.front(); E; E = E->next()) {
		msgs.set(idx + 0, E->key());
		msgs.set(idx + 1, E->get());
		idx += 2;
	}
	return msgs;
}

// Adds the pairs to what the table already holds, without clearing it: sources that are not in the
// array keep their entries, and where a source occurs twice in the array the later pair wins.
void Translation::_set_messages(const StringArray &p_messages) {
	int msg_count = p_messages.size();
	if (msg_count == 0) {
		return;
	}
	// An odd count means some source lacks its translation. The array is refused before anything
	// is stored, and the even count also keeps r[i + 1] in range in the loop below.
	if (msg_count % 2) {
		PRINT_ERROR("Condition ' msg_count%2 ' is true.");
		return;
	}
	StringArray::Read r = p_messages.read();
	for (int i = 0; i < msg_count; i += 2) {
		add_message(r[i + 0], r[i + 1]);
	}
}

void Translation::_bind_methods() {
	ObjectTypeDB::bind_method(_MD("set_locale", "locale"), &Translation::set_locale);
	ObjectTypeDB::bind_method(_MD("get_locale"), &Translation::get_locale);
	ObjectTypeDB::bind_method(_MD("add_message", "src_message", "xlated_message"), &Translation::add_message);
	ObjectTypeDB::bind_method(_MD("get_message", "src_message"), &Translation::get_message);
	ObjectTypeDB::bind_method(_MD("erase_message", "src_message"), &Translation::erase_message);
	// Scripts see the array form under the plain name; the public C++ method of that name takes a
	// List pointer instead.
	ObjectTypeDB::bind_method(_MD("get_message_list"), &Translation::_get_message_list);
	ObjectTypeDB::bind_method(_MD("get_message_count"), &Translation::get_message_count);
	ObjectTypeDB::bind_method(_MD("_set_messages"), &Translation::_set_messages);
	ObjectTypeDB::bind_method(_MD("_get_messages"), &Translation::_get_messages);

	// The whole table travels as one array property, flagged for storage and network use. The
	// property name and the pair layout are therefore part of the saved form of a translation.
	ObjectTypeDB::add_property(get_type_static(), PropertyInfo(Variant::STRING_ARRAY, "messages", PROPERTY_HINT_NONE, "", PROPERTY_USAGE_STORAGE | PROPERTY_USAGE_NETWORK), "_set_messages", "_get_messages");
	ObjectTypeDB::add_property(get_type_static(), PropertyInfo(Variant::STRING, "locale"), "set_locale", "get_locale");
}

// ---------------------------------------------------------------------------
// TranslationServer
// ---------------------------------------------------------------------------

TranslationServer *TranslationServer::singleton = nullptr;

TranslationServer::TranslationServer() {
	// The server constructed last becomes the one get_singleton returns.
	singleton = this;
}

TranslationServer::~TranslationServer() {
	// Clears the pointer only if it still refers to this object, so destroying an older server
	// does not unregister a newer one.
	if (singleton == this) {
		singleton = nullptr;
	}
}

bool TranslationServer::is_locale_valid(const String &p_locale) {
	return is_valid_locale(p_locale);
}

// Changes only which translations are matched, from the next translate call on. It loads nothing,
// so files listed for the new locale come in only when load_translations is called again.
void TranslationServer::set_locale(const String &p_locale) {
	EXPLAIN("Invalid Locale: " + p_locale);
	CHECK_COND(!is_valid_locale(p_locale));
	locale = p_locale;
}

void TranslationServer::add_translation(const Ref<Translation> &p_translation) {
	// _match dereferences the set's elements without a null check, so null references have to be
	// kept out here.
	if (p_translation.is_null()) {
		return;
	}
	// The set holds each object once, so adding the same translation again changes nothing. Two
	// separate objects for the same locale both stay and can both be asked.
	translations.insert(p_translation);
}

void TranslationServer::remove_translation(const Ref<Translation> &p_translation) {
	// Looks for the same object, not for an equal locale or equal messages. A translation that was
	// not added is ignored.
	Set<Ref<Translation>>::Element *E = translations.find(p_translation);
	if (E) {
		translations.erase(E);
	}
}

void TranslationServer::clear() {
	// The current and fallback locales stay as they are; until translations are added again,
	// translate returns its argument.
	translations.clear();
}

// Equal first two characters (a shorter code compares whole), without
// building the two-character texts: this runs for every loaded translation on
// every translate.
static bool same_language(const String &p_a, const String &p_b) {
	// "es_AR" and "es" both give length 2 and then compare equal on 'e' and 's'. A one-character
	// text never equals a longer one, because the clipped lengths 1 and 2 differ.
	int la = MIN(p_a.length(), 2);
	int lb = MIN(p_b.length(), 2);
	if (la != lb) {
		return false;
	}
	for (int i = 0; i < la; i++) {
		if (p_a[i] != p_b[i]) {
			return false;
		}
	}
	return true;
}

// Walks the set once. A translation of the same language but a different code ends the walk with
// its answer, while one with exactly p_locale is only remembered. With p_locale "en" and both "en"
// and "en_GB" loaded, the "en_GB" text is returned wherever the two stand in the set. If several
// other regions know the message, the first in set order wins, and that order follows object
// addresses, so it should not be relied on.
StringName TranslationServer::_match(const String &p_locale, const StringName &p_message) const {
	StringName exact;
	for (const Set<Ref<Translation>>::Element *E = translations.front(); E; E = E->next()) {
		const Translation *t = E->get().ptr();
		if (!same_language(t->locale, p_locale)) {
			continue;
		}
		StringName r = t->get_message(p_message);
		// A translation that lacks the message does not end the search, so partly filled
		// translations can complete one another.
		if (!r) {
			continue;
		}
		if (t->locale != p_locale) {
			// Another region of the language answers before the exact locale.
			return r;
		}
		// Keeps the first exact answer and goes on, since a translation for another region may
		// still follow and take precedence.
		if (!exact) {
			exact = r;
		}
	}
	return exact;
}

StringName TranslationServer::translate(const StringName &p_message) const {
	StringName r = _match(locale, p_message);
	// The fallback is tried only when the current locale gave nothing at all. Translations hold
	// codes of at least two characters, so a shorter fallback, such as the empty one before setup,
	// could match none of them and the second walk is spared.
	if (!r && fallback.length() >= 2) {
		r = _match(fallback, p_message);
	}
	// The caller gets its own text back when nobody knows the message, so an untranslated text
	// still shows as its source.
	return r ? r : p_message;
}

void TranslationServer::setup() {
	// Surrounding blanks are removed first, so a setting made only of spaces counts as unset. A
	// test locale that is set but not in the table is refused by set_locale; the OS locale is not
	// tried in its place.
	String test = String(GLOBAL_DEF("locale/test", "")).strip_edges();
	if (!test.empty()) {
		set_locale(test);
	} else {
		// "C" and "POSIX" are the standard default locale, and an empty LANG
		// chooses none: the current locale then stays as it is, quietly.
		const String os_locale = OS::get_singleton()->get_locale();
		if (os_locale != "C" && os_locale != "POSIX" && !os_locale.empty()) {
			set_locale(os_locale);
		}
	}
	// Stored without going through set_locale, so an unlisted code is kept silently. It can still
	// work by its first two characters: "en_XX" finds the translations for "en".
	fallback = GLOBAL_DEF("locale/fallback", "en");
}

bool TranslationServer::_load_translations(const String &p_from) {
	Globals *g = Globals::get_singleton();
	// A missing setting is reported only through the return value, since lists for a particular
	// locale are optional.
	if (!g || !g->has(p_from)) {
		return false;
	}
	StringArray paths = g->get(p_from);
	for (int i = 0; i < paths.size(); i++) {
		String path = paths.get(i);
		print_line("Loading translation from " + path);
		RES res = ResourceLoader::load(path);
		Ref<Translation> tr;
		tr = res;
		// An entry that did not yield a Translation is skipped and the remaining paths are still
		// loaded. The method then returns true all the same: the result tells that the list
		// exists, not that its files were loaded.
		if (tr.is_valid()) {
			add_translation(tr);
		}
	}
	return true;
}

// Uses the locale current at the time of the call, so setup or set_locale has to run first. With
// "es_AR" it reads "locale/translations", "locale/translations_es" and
// "locale/translations_es_AR". What was loaded earlier stays in the set; call clear first to drop
// it.
void TranslationServer::load_translations() {
	String lang = locale.substr(0, 2);
	_load_translations("locale/translations");
	_load_translations("locale/translations_" + lang);
	// For a bare code such as "es" the language and the locale are the same text, and without this
	// test the same list would be loaded twice.
	if (lang != locale) {
		_load_translations("locale/translations_" + locale);
	}
}

Vector<String> TranslationServer::get_all_locales() {
	Vector<String> locales;
	for (const char **code = locale_list; *code; code++) {
		locales.push_back(*code);
	}
	return locales;
}

Vector<String> TranslationServer::get_all_locale_names() {
	Vector<String> names;
	for (const char **name = locale_names; *name; name++) {
		// Decoded as UTF-8, unlike the codes above: the plain String constructor takes each byte
		// as one character, which would garble a name with letters outside ASCII.
		names.push_back(String::utf8(*name));
	}
	return names;
}

// Scripts can switch the locale, manage the set and translate. Setup, the loading of the listed
// files and the fallback locale are not bound here and remain on the C++ side.
void TranslationServer::_bind_methods() {
	ObjectTypeDB::bind_method(_MD("set_locale", "locale"), &TranslationServer::set_locale);
	ObjectTypeDB::bind_method(_MD("get_locale"), &TranslationServer::get_locale);
	ObjectTypeDB::bind_method(_MD("translate"), &TranslationServer::translate);
	ObjectTypeDB::bind_method(_MD("add_translation"), &TranslationServer::add_translation);
	ObjectTypeDB::bind_method(_MD("remove_translation"), &TranslationServer::remove_translation);
	ObjectTypeDB::bind_method(_MD("clear"), &TranslationServer::clear);
}
