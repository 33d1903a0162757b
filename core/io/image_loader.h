#pragma once

// Image files become Image values through a small static table of format
// loaders. Each loader names its file extensions and decodes an already open
// file; the table asks them in registration order and the first answer other
// than ERR_FILE_UNRECOGNIZED wins, so a loader that finds the bytes are not
// its kind steps aside for the next one naming the same extension.
//
// The table holds at most MAX_LOADERS entries and owns none of them: whoever
// registers a loader takes it out of the table and deletes it when the drivers
// are unregistered, so that a later start-up in the same process finds the
// table as the first one did. It is filled on the main thread during driver
// registration, before any image loads, and only read afterwards, so it has
// no lock.

#include "core/error_list.h"
#include "core/image.h"
#include "core/list.h"
#include "core/os/file_access.h"
#include "core/ustring.h"

class ImageFormatLoader {
public:
	// Decodes p_file from its current position into *p_image. Answers
	// ERR_FILE_UNRECOGNIZED when the bytes are not this loader's format, so
	// that the table tries the next loader.
	virtual Error load_image(Image *p_image, FileAccess *p_file) = 0;
	// Appends this loader's extensions: lower case, without the dot.
	virtual void get_recognized_extensions(List<String> *p_extensions) const = 0;

	// p_extension is a bare extension ("png") or a whole path ("a/b.PNG"):
	// only the text after its last '.' is compared, ignoring case.
	bool recognize(const String &p_extension) const;

	virtual ~ImageFormatLoader() {}
};

class ImageLoader {
protected:
	enum {
		MAX_LOADERS = 8
	};

	static ImageFormatLoader *loader[MAX_LOADERS];
	static int loader_count; // Entries in use, from index 0.

public:
	// p_file may be null (the usual case): the path is then opened here and
	// closed before returning, whatever the outcome; a file given by the
	// caller is read from its current position and left open.
	static Error load_image(const String &p_path, Image *p_image, FileAccess *p_file = nullptr);

	// Every loader's extensions, in registration order (duplicates kept).
	static void get_recognized_extensions(List<String> *p_extensions);
	static bool recognize(const String &p_extension);

	// Refused with a report when the table is full.
	static void add_image_format_loader(ImageFormatLoader *p_loader);
	// The others keep their order; a loader not in the table changes nothing.
	static void remove_image_format_loader(ImageFormatLoader *p_loader);
};
