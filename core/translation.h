#pragma once

// Translation: the messages of one locale, source text -> translated text,
// keyed by interned names so a lookup compares pointers, never texts.
// TranslationServer: the engine-wide set of translations and the current and
// fallback locales that choose among them.
//
// Locale codes are checked against one fixed list of 153 codes; the language
// of a code is its first two characters. A translation whose language matches
// the locale asked for is a candidate; among the candidates that answer, one
// for another region or variant of the language ranks above the one for the
// exact locale (with locale es_AR, an "es" translation answers before an
// "es_AR" one).

#include "core/map.h"
#include "core/resource.h"
#include "core/set.h"
#include "core/variant.h"

class Translation : public Resource {
	OV_CLASS(Translation, Resource);
	friend class TranslationServer; // reads locale in place on every translate

	String locale = "en";
	Map<StringName, StringName> translation_map; // ordered by name identity, not by text

	StringArray _get_message_list() const;
	StringArray _get_messages() const;
	void _set_messages(const StringArray &p_messages);

protected:
	static void _bind_methods();

public:
	// Saved translations keep this type and extension in every subclass.
	String get_save_type() const override { return "Translation"; }
	String get_base_extension() const override { return "xl"; }

	void set_locale(const String &p_locale);
	String get_locale() const { return locale; }

	void add_message(const StringName &p_src_text, const StringName &p_xlated_text);
	// The empty name when there is no entry for the source.
	virtual StringName get_message(const StringName &p_src_text) const;
	void erase_message(const StringName &p_src_text);

	// Appends (does not clear) every source message in table order.
	void get_message_list(List<StringName> *r_messages) const;
	int get_message_count() const { return translation_map.size(); }

	Translation() {}
};

class TranslationServer : public Object {
	OV_CLASS(TranslationServer, Object);

	String locale = "en";
	String fallback;                    // set by setup; not checked against the locale list
	Set<Ref<Translation>> translations; // ordered by object address

	// The answer for one reference locale, or the empty name.
	StringName _match(const String &p_locale, const StringName &p_message) const;

protected:
	static void _bind_methods();

public:
	static TranslationServer *singleton;
	_FORCE_INLINE_ static TranslationServer *get_singleton() { return singleton; }

	void set_locale(const String &p_locale);
	String get_locale() const { return locale; }
	String get_fallback_locale() const { return fallback; }

	void add_translation(const Ref<Translation> &p_translation);
	void remove_translation(const Ref<Translation> &p_translation);
	void clear();

	StringName translate(const StringName &p_message) const;
	// Whether any translation is loaded: none, and translate answers every
	// message with itself.
	bool has_translations() const { return !translations.empty(); }

	// Reads "locale/test" (or the OS locale) and "locale/fallback".
	void setup();
	// Loads the files listed under "locale/translations", then under the
	// current locale's language and, for a longer code, the whole code.
	void load_translations();
	// False when the setting is missing.
	bool _load_translations(const String &p_from);

	static Vector<String> get_all_locales();
	static Vector<String> get_all_locale_names();
	static bool is_locale_valid(const String &p_locale);

	TranslationServer();
	~TranslationServer();
};
