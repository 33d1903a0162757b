/*
 * Decoding walks the static loader array from index 0, skips loaders that do not name the path's
 * extension, and hands the rest the same open file in turn. Registration and removal keep the
 * array free of gaps, so every loop needs only loader_count. A decoding error ends the search just
 * as success does.
 */
#include "core/io/image_loader.h"

#include "core/error_macros.h"
#include "core/print_string.h"

bool ImageFormatLoader::recognize(const String &p_extension) const {
	List<String> extensions;
	get_recognized_extensions(&extensions);
	// The whole argument when it holds no '.'.
	String ext = p_extension.extension();
	for (const List<String>::Element *E = extensions.front(); E; E = E->next()) {
		if (E->get().nocasecmp_to(ext) == 0) {
			return true;
		}
	}
	return false;
}

ImageFormatLoader *ImageLoader::loader[ImageLoader::MAX_LOADERS];
int ImageLoader::loader_count = 0;

Error ImageLoader::load_image(const String &p_path, Image *p_image, FileAccess *p_file) {
	CHECK_NULL_V(p_image, ERR_INVALID_PARAMETER);

	FileAccess *f = p_file;
	if (!f) {
		Error err = OK;
		f = FileAccess::open(p_path, FileAccess::READ, &err);
		if (!f) {
			print_line("ERROR OPENING FILE: " + p_path);
			return err;
		}
	}

	// Loaders read on from wherever the previous one stopped: a loader that
	// steps aside is expected to have read no more than its signature.
	String extension = p_path.extension();
	// Stays as it is when no loader names the extension, so an empty table and a table of refusals
	// give the same answer.
	Error result = ERR_FILE_UNRECOGNIZED;
	for (int i = 0; i < loader_count; i++) {
		if (!loader[i]->recognize(extension)) {
			continue;
		}
		result = loader[i]->load_image(p_image, f);
		if (result != ERR_FILE_UNRECOGNIZED) {
			break;
		}
	}
	if (result == ERR_FILE_UNRECOGNIZED) {
		print_line("NO LOADER?");
	}

	// They differ only when the file was opened above; deleting it also closes it.
	if (f != p_file) {
		memdelete(f);
	}
	return result;
}

void ImageLoader::get_recognized_extensions(List<String> *p_extensions) {
	CHECK_NULL(p_extensions);
	for (int i = 0; i < loader_count; i++) {
		loader[i]->get_recognized_extensions(p_extensions);
	}
}

bool ImageLoader::recognize(const String &p_extension) {
	for (int i = 0; i < loader_count; i++) {
		if (loader[i]->recognize(p_extension)) {
			return true;
		}
	}
	return false;
}

void ImageLoader::add_image_format_loader(ImageFormatLoader *p_loader) {
	CHECK_NULL(p_loader);
	// Valid indices end at 7, so a ninth loader stops here before the write.
	CHECK_COND(loader_count >= MAX_LOADERS);
	loader[loader_count++] = p_loader;
}

void ImageLoader::remove_image_format_loader(ImageFormatLoader *p_loader) {
	for (int i = 0; i < loader_count; i++) {
		if (loader[i] == p_loader) {
			// Closes the gap: removing index 1 of 4 moves 2 to 1 and 3 to 2. Only the first match
			// goes, so a loader added twice needs two removals.
			for (int j = i + 1; j < loader_count; j++) {
				loader[j - 1] = loader[j];
			}
			loader_count--;
			return;
		}
	}
}
