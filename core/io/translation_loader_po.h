#pragma once

// TranslationLoaderPO: reads gettext ".po" text files into a Translation.
//
// Only a small subset of the format is read: entries of one msgid and one
// msgstr, each continued over any number of quoted lines, and comment lines.
// The first line of a file is never parsed. The header (the first entry with
// an empty msgid and a non-empty msgstr) must be present; its "X-Language"
// field sets the locale. Anything else (plural and context lines, a second
// msgstr) is reported with the path and the line number, and the load fails.

#include "core/translation.h"

class FileAccess;

#if __has_include("core/io/resource_loader.h")
#include "core/io/resource_loader.h"
#define ORVANE_PO_LOADER_BASE : public ResourceFormatLoader
#ifndef ORVANE_HAS_RESOURCE_LOADER
#define ORVANE_HAS_RESOURCE_LOADER 1
#endif
#define ORVANE_PO_LOADER_OVERRIDE override
#else
#define ORVANE_PO_LOADER_BASE
#define ORVANE_PO_LOADER_OVERRIDE
#endif

class TranslationLoaderPO ORVANE_PO_LOADER_BASE {
public:
	// Parses an open file; p_path names it in the reports. The file stays
	// open (the caller closes it). r_error: ERR_FILE_CORRUPT or OK.
	static RES load_translation(FileAccess *f, const String &p_path, Error *r_error = nullptr);

	RES load(const String &p_path, const String &p_original_path = "", Error *r_error = nullptr) ORVANE_PO_LOADER_OVERRIDE;
	void get_recognized_extensions(List<String> *p_extensions) const ORVANE_PO_LOADER_OVERRIDE;
	bool handles_type(const String &p_type) const ORVANE_PO_LOADER_OVERRIDE;
	String get_resource_type(const String &p_path) const ORVANE_PO_LOADER_OVERRIDE;

	TranslationLoaderPO() {}
	virtual ~TranslationLoaderPO() {}
};
