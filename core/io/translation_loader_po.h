#pragma once

// TranslationLoaderPO: reads gettext ".po" text files into a Translation.
//
// Only a small subset of the format is read: entries of one msgid and one
// msgstr, each continued over any number of quoted lines, and comment lines.
// The first line of a file is never parsed. The header (the first entry with
// an empty msgid and a non-empty msgstr) must be present; its "X-Language"
// field sets the locale. Anything else (plural and context lines, a second
// msgstr) is reported with the path and the line number, and the load fails.

#include "core/io/resource_loader.h"
#include "core/translation.h"

class FileAccess;

class TranslationLoaderPO : public ResourceFormatLoader {
public:
	// Parses an open file; p_path names it in the reports. The file stays
	// open (the caller closes it). r_error: ERR_FILE_CORRUPT or OK.
	static RES load_translation(FileAccess *f, const String &p_path, Error *r_error = nullptr);

	RES load(const String &p_path, const String &p_original_path = "", Error *r_error = nullptr) override;
	void get_recognized_extensions(List<String> *p_extensions) const override;
	bool handles_type(const String &p_type) const override;
	String get_resource_type(const String &p_path) const override;

	TranslationLoaderPO() {}
	virtual ~TranslationLoaderPO() {}
};
