// The script runtime end to end: each script under tests/data/ovscript/run/
// is loaded through the resource loader, instanced, and its "run" function
// called; what it prints, with the runtime errors it reports (function, file
// name and line), must equal <name>.out. Every script runs three ways: from
// source, from a compiled token buffer (".ovc") and from an encrypted one
// (".ove", with a test key), all made from the same source.
//
// The .out files were written by this test with ORVANE_UPDATE_GOLDEN=1 and
// checked by hand against the scripts.

#include "core/globals.h"
#include "core/io/file_access_encrypted.h"
#include "core/io/resource_loader.h"
#include "core/io/resource_saver.h"
#include "core/os/file_access.h"
#include "core/print_string.h"
#include "modules/ovscript/ov_script.h"
#include "modules/ovscript/ov_tokenizer.h"
#include "modules/ovscript/register_types.h"
#include "tests/support/ovscript_test_support.h"
#include "tests/support/string_test_util.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace {

std::string data_path(const std::string &p_name) {
	const char *root = getenv("ORVANE_SOURCE_DIR");
	return std::string(root && root[0] ? root : "../..") + "/tests/data/ovscript/run/" + p_name;
}

std::string read_file(const std::string &p_path) {
	std::ifstream in(p_path, std::ios::binary);
	std::stringstream ss;
	ss << in.rdbuf();
	return ss.str();
}

void write_file(const std::string &p_path, const std::string &p_bytes) {
	std::ofstream(p_path, std::ios::binary) << p_bytes;
}

Vector<uint8_t> test_key() {
	Vector<uint8_t> key;
	key.resize(32);
	for (int i = 0; i < 32; i++) {
		key.set(i, uint8_t(i * 7 + 3));
	}
	return key;
}

bool write_encrypted(const String &p_path, const Vector<uint8_t> &p_plain, const Vector<uint8_t> &p_key) {
	FileAccess *f = FileAccess::open(p_path, FileAccess::WRITE);
	if (!f) {
		return false;
	}
	FileAccessEncrypted *fae = memnew(FileAccessEncrypted);
	if (fae->open_and_parse(f, p_key, FileAccessEncrypted::MODE_ENCRYPT_AES256) != OK) {
		memdelete(fae);
		memdelete(f);
		return false;
	}
	fae->store_buffer(p_plain.ptr(), p_plain.size());
	memdelete(fae);
	return true;
}

// Prints and reports in the order they happen, as one text.
class OutputCapture {
	PrintHandlerList print_handler;
	ErrorHandlerList error_handler;
	bool print_was_enabled;

	static void _print(void *p_self, const String &p_string) {
		static_cast<OutputCapture *>(p_self)->text += u8(p_string) + "\n";
	}
	static void _error(void *p_self, const char *p_function, const char *p_file, int p_line, const char *p_error,
	                   const char *p_detail, ErrorHandlerType p_type) {
		std::string &t = static_cast<OutputCapture *>(p_self)->text;
		if (p_type == HANDLER_TYPE_SCRIPT) {
			// The file name without folder or extension: the same for the
			// three forms of one script.
			String file = String::utf8(p_file).get_file().basename();
			t += std::string("SCRIPT ERROR: ") + p_function + " (" + u8(file) + ":" + std::to_string(p_line) + "): " + p_error + "\n";
		} else {
			t += std::string(p_type == HANDLER_TYPE_WARNING ? "WARNING: " : "ERROR: ") + (p_detail && p_detail[0] ? p_detail : p_error) + "\n";
		}
	}

public:
	std::string text;

	OutputCapture() {
		print_handler.callback = _print;
		print_handler.user_data = this;
		add_print_handler(&print_handler);
		error_handler.callback = _error;
		error_handler.user_data = this;
		add_error_handler(&error_handler);
		print_was_enabled = _print_error_enabled;
		_print_error_enabled = false;
	}
	~OutputCapture() {
		_print_error_enabled = print_was_enabled;
		remove_error_handler(&error_handler);
		remove_print_handler(&print_handler);
	}
};

// The module registered as start-up registers it, with the language's
// global scope filled and "res://" pointing at a temporary project holding
// the run scripts in their three forms.
class OVRuntimeTest : public OVScriptTest {
protected:
	static TempDir *project;
	static String saved_resource_path;
	static Globals *own_globals;

	static void SetUpTestSuite() {
		ovscript_test_setup();
		own_globals = Globals::get_singleton() ? nullptr : memnew(Globals);
		register_ovscript_types();
		OVScriptLanguage::get_singleton()->init();
		project = new TempDir("ovrt");
		saved_resource_path = Globals::get_singleton()->get_resource_path();
		Globals::get_singleton()->set_resource_path(String::utf8(project->path().c_str()));
		OVScript::_set_encryption_key_for_tests(test_key());
	}
	static void TearDownTestSuite() {
		OVScript::_set_encryption_key_for_tests(Vector<uint8_t>());
		Globals::get_singleton()->set_resource_path(saved_resource_path);
		delete project;
		project = nullptr;
		unregister_ovscript_types();
		if (own_globals) {
			memdelete(own_globals);
			own_globals = nullptr;
		}
	}

	// Writes <name>.ov, .ovc and .ove into the project.
	static void install(const std::string &p_name, const std::string &p_source) {
		std::string base = project->path() + "/" + p_name;
		write_file(base + ".ov", p_source);
		Vector<uint8_t> buf = OVTokenizerBuffer::parse_code_string(String::utf8(p_source.c_str()));
		write_file(base + ".ovc", std::string((const char *)buf.ptr(), buf.size()));
		ASSERT_TRUE(write_encrypted(String::utf8((base + ".ove").c_str()), buf, test_key()));
	}

	// Loads res://<file>, makes an instance and calls its "run"; the
	// captured output.
	static std::string run(const std::string &p_file) {
		// Capturing starts after the load: an encrypted file prints its
		// header as it opens.
		Ref<OVScript> script = ResourceLoader::load(String::utf8(("res://" + p_file).c_str()));
		if (script.is_null() || !script->can_instance()) {
			return "<not loaded>";
		}
		OutputCapture out;
		{
			Variant::CallError ce;
			Variant obj = script->_new(nullptr, 0, ce);
			if (obj.get_type() != Variant::OBJECT) {
				return out.text + "<no instance>";
			}
			obj.call("run");
			script = Ref<OVScript>();
		}
		return out.text;
	}
};

// The output of a compiled or encrypted run in the source run's terms: the
// script's own file name shown with the source extension, and without the
// header lines that opening an encrypted file prints.
std::string as_source_output(const std::string &p_text, const std::string &p_name) {
	std::string out;
	std::istringstream in(p_text);
	std::string line;
	while (std::getline(in, line)) {
		if (line.rfind("MAGIC: ", 0) == 0 || line.rfind("MODE: ", 0) == 0) {
			continue;
		}
		for (const char *ext : { ".ovc", ".ove" }) {
			std::string from = p_name + ext;
			for (size_t at = line.find(from); at != std::string::npos; at = line.find(from, at)) {
				line.replace(at, from.size(), p_name + ".ov");
			}
		}
		out += line + "\n";
	}
	return out;
}

TempDir *OVRuntimeTest::project = nullptr;
String OVRuntimeTest::saved_resource_path;
Globals *OVRuntimeTest::own_globals = nullptr;

const char *const run_cases[] = {
	"arithmetic",
	"defaults",
	"loops",
	"inheritance",
	"setget",
	"yields",
	"errors",
	"instdict",
};

} // namespace

TEST_F(OVRuntimeTest, ScriptsPrintTheirExpectedOutput) {
	for (const char *name : run_cases) {
		std::string source = read_file(data_path(std::string(name) + ".ov"));
		ASSERT_FALSE(source.empty()) << name;
		install(name, source);
		std::string from_source = run(std::string(name) + ".ov");
		std::string golden_path = data_path(std::string(name) + ".out");
		if (getenv("ORVANE_UPDATE_GOLDEN")) {
			write_file(golden_path, from_source);
		}
		std::string golden = read_file(golden_path);
		EXPECT_EQ(from_source, golden) << name << " (source)";
		EXPECT_EQ(as_source_output(run(std::string(name) + ".ovc"), name), golden) << name << " (compiled)";
		EXPECT_EQ(as_source_output(run(std::string(name) + ".ove"), name), golden) << name << " (encrypted)";
	}
}
