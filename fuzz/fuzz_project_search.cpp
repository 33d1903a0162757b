// Finding the project: Globals::setup with a game path, searching upward from
// it for engine.cfg / engine.cfb. The input lays out a small tree and spells
// the path: five bytes say what each of the folders T, T/d1, ..., T/d1/d2/d3/d4
// holds, the rest picks path pieces (folder names, "..", ".", a missing name,
// a file name, the tree's absolute root, extra slashes). The search starts in
// the deepest folder, made the working directory for each input.
//
// Oracle: a model of the search built on the C library (realpath, stat and
// the known content of each file): the start folder is the path when it
// names a folder, else the working directory; the first folder on the way up
// with an openable engine.cfg, or else an engine.cfb with a sound header,
// wins; its marker setting and its override.cfg's are what the store holds,
// and it becomes the resource directory.

#include "core/io/marshalls.h"
#include "fuzz/fuzz_setup_settings.h"

#include <algorithm>
#include <climits>
#include <string>
#include <vector>

#include <sys/stat.h>

static const int LEVELS = 5; // T and four folders below it

// Bits of a folder's layout byte.
enum {
	HAS_CFG = 1, // engine.cfg, text, "[m] level=<level>"
	HAS_CFB = 2, // engine.cfb with "m/level" = 100 + <level>
	BAD_CFB = 4, // engine.cfb with a damaged header (wins over HAS_CFB)
	HAS_OVERRIDE = 8, // override.cfg, "[o] level=<level>"
	CFG_IS_FOLDER = 16, // "engine.cfg" is a folder (wins over HAS_CFG)
};

static std::string tree_root;
static std::string original_dir;

// The search starts in the working directory, so each input runs inside the
// tree; a failure steps back out first, so that libFuzzer writes the crashing
// input where it was started.
[[noreturn]] static void fail() {
	if (chdir(original_dir.c_str()) != 0) {
		fprintf(stderr, "could not return to %s\n", original_dir.c_str());
	}
	abort();
}

static std::string level_dir(int p_level) {
	std::string d = tree_root;
	for (int i = 1; i <= p_level; i++) {
		d += "/d" + std::to_string(i);
	}
	return d;
}

static void write_bytes(const std::string &p_path, const std::string &p_bytes) {
	FILE *f = fopen(p_path.c_str(), "wb");
	if (!f || (p_bytes.size() && fwrite(p_bytes.data(), 1, p_bytes.size(), f) != p_bytes.size())) {
		fail();
	}
	fclose(f);
}

static std::string binary_settings(int p_value) {
	std::string key = "m/level";
	int len = 0;
	encode_variant(p_value, nullptr, len);
	std::vector<uint8_t> value(len);
	encode_variant(p_value, value.data(), len);
	auto u32 = [](uint32_t p_v) {
		return std::string{ (char)(p_v & 0xFF), (char)((p_v >> 8) & 0xFF), (char)((p_v >> 16) & 0xFF), (char)(p_v >> 24) };
	};
	return "ECFG" + u32(1) + u32((uint32_t)key.size()) + key + u32((uint32_t)len) + std::string(value.begin(), value.end());
}

static bool is_regular(const std::string &p_path) {
	struct stat st;
	return stat(p_path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

static bool is_searchable_folder(const std::string &p_path) {
	struct stat st;
	return stat(p_path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && access(p_path.c_str(), X_OK) == 0;
}

static std::string parent_of(const std::string &p_dir) {
	size_t slash = p_dir.find_last_of('/');
	return slash == 0 || slash == std::string::npos ? "/" : p_dir.substr(0, slash);
}

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
	fuzz_setup_settings(".cfg");
	char tmpl[] = "/tmp/orvane_fuzz_search_XXXXXX";
	if (!mkdtemp(tmpl)) {
		abort();
	}
	char *real = realpath(tmpl, nullptr);
	tree_root = real;
	free(real);
	for (int i = 1; i < LEVELS; i++) {
		if (mkdir(level_dir(i).c_str(), 0755) != 0) {
			abort();
		}
	}
	char cwd[PATH_MAX];
	if (!getcwd(cwd, sizeof(cwd))) {
		abort();
	}
	original_dir = cwd;
	atexit([]() {
		std::string cmd = "rm -rf '" + tree_root + "'";
		if (system(cmd.c_str()) != 0) {
			fprintf(stderr, "could not remove %s\n", tree_root.c_str());
		}
	});
	return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *p_data, size_t p_size) {
	if (p_size < LEVELS || p_size > 64) {
		return 0;
	}
	if (chdir(level_dir(LEVELS - 1).c_str()) != 0) {
		fail();
	}

	// The tree.
	uint8_t layout[LEVELS];
	for (int i = 0; i < LEVELS; i++) {
		layout[i] = p_data[i];
		std::string d = level_dir(i);
		unlink((d + "/engine.cfg").c_str());
		rmdir((d + "/engine.cfg").c_str());
		unlink((d + "/engine.cfb").c_str());
		unlink((d + "/override.cfg").c_str());
		if (layout[i] & CFG_IS_FOLDER) {
			mkdir((d + "/engine.cfg").c_str(), 0755);
		} else if (layout[i] & HAS_CFG) {
			write_bytes(d + "/engine.cfg", "[m]\nlevel=" + std::to_string(i) + "\n");
		}
		if (layout[i] & BAD_CFB) {
			write_bytes(d + "/engine.cfb", "ECFX\x01");
		} else if (layout[i] & HAS_CFB) {
			write_bytes(d + "/engine.cfb", binary_settings(100 + i));
		}
		if (layout[i] & HAS_OVERRIDE) {
			write_bytes(d + "/override.cfg", "[o]\nlevel=" + std::to_string(i) + "\n");
		}
	}

	// The path.
	static const char *const pieces[] = { "d1", "d2", "d3", "d4", "..", ".", "missing", "engine.cfg", "", "/" };
	std::string path;
	for (size_t i = LEVELS; i < p_size; i++) {
		uint8_t b = p_data[i];
		if (b == 0xFF) {
			path += tree_root;
			continue;
		}
		if (b & 0x80 && !path.empty()) {
			path += "/";
		}
		path += pieces[(b & 0x7F) % (sizeof(pieces) / sizeof(pieces[0]))];
	}

	// The model.
	std::string cwd = level_dir(LEVELS - 1);
	std::string start = cwd;
	if (!path.empty()) {
		std::string full = path[0] == '/' ? path : cwd + "/" + path;
		char *real = realpath(full.c_str(), nullptr);
		if (real) {
			if (is_searchable_folder(real)) {
				start = real;
			}
			free(real);
		}
	}
	std::string found_dir;
	bool found = false;
	bool binary = false;
	for (std::string d = start;; d = parent_of(d)) {
		if (is_regular(d + "/engine.cfg")) {
			found = true;
		} else if (is_regular(d + "/engine.cfb")) {
			// A damaged one counts as not found; outside the tree any file
			// of that name is taken as sound.
			bool inside = d.compare(0, tree_root.size(), tree_root) == 0;
			int level = inside ? (int)std::count(d.begin() + tree_root.size(), d.end(), '/') : -1;
			found = !inside || !(layout[level] & BAD_CFB);
			binary = found;
		}
		if (found) {
			found_dir = d;
			break;
		}
		if (d == "/") {
			break;
		}
	}
	bool in_tree = found && found_dir.compare(0, tree_root.size(), tree_root) == 0;
	int level = in_tree ? (int)std::count(found_dir.begin() + tree_root.size(), found_dir.end(), '/') : -1;

	// The engine.
	Globals *g = memnew(Globals);
	Error err = g->setup(String::utf8(path.c_str()), "");
	std::string resource_dir = g->get_resource_path().utf8().get_data();
	if (err != (found ? OK : ERR_FILE_NOT_FOUND)) {
		fprintf(stderr, "path '%s': setup gave %d\n", path.c_str(), (int)err);
		fail();
	}
	if (resource_dir != (found ? found_dir : start)) {
		fprintf(stderr, "path '%s': resource directory '%s', expected '%s'\n", path.c_str(), resource_dir.c_str(), (found ? found_dir : start).c_str());
		fail();
	}
	if (!found || in_tree) {
		int marker = in_tree ? (binary ? 100 + level : level) : -1;
		if (g->has("m/level") != (marker != -1) || (marker != -1 && (int)g->get("m/level") != marker)) {
			fail();
		}
		bool override = in_tree && (layout[level] & HAS_OVERRIDE);
		if (g->has("o/level") != override || (override && (int)g->get("o/level") != level)) {
			fail();
		}
	}
	memdelete(g);
	if (chdir(original_dir.c_str()) != 0) {
		fail();
	}
	return 0;
}
