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
#include "core/message_queue.h"
#include "core/os/file_access.h"
#include "core/os/main_loop.h"
#include "core/os/memory_pool_static.h"
#include "core/os/thread.h"
#include "core/print_string.h"
#include "modules/ovscript/ov_script.h"
#include "modules/ovscript/ov_tokenizer.h"
#include "modules/ovscript/register_types.h"
#include "tests/support/ovscript_test_support.h"
#include "tests/support/string_test_util.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <pthread.h>

#include <algorithm>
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

// A built-in class whose methods and properties take numbers of each kind
// (a float, an int, a bool, a double, an enum): each result shows what the
// member was given.
class NumberParams : public Reference {
	OV_CLASS(NumberParams, Reference);

public:
	enum Mode : int {
		MODE_A,
		MODE_B,
	};

private:
	float f = 0;
	int i = 0;
	bool b = false;

public:
	void set_f(float p_f) { f = p_f; }
	float get_f() const { return f; }
	void set_i(int p_i) { i = p_i; }
	int get_i() const { return i; }
	void set_b(bool p_b) { b = p_b; }
	bool get_b() const { return b; }
	String mix(int p_i, double p_d, bool p_b, Mode p_m) const { return itos(p_i) + "/" + rtos(p_d) + "/" + (p_b ? "t" : "f") + "/" + itos(p_m); }

protected:
	static void _bind_methods() {
		ObjectTypeDB::bind_method(_MD("set_f", "f"), &NumberParams::set_f);
		ObjectTypeDB::bind_method(_MD("get_f"), &NumberParams::get_f);
		ObjectTypeDB::bind_method(_MD("set_i", "i"), &NumberParams::set_i);
		ObjectTypeDB::bind_method(_MD("get_i"), &NumberParams::get_i);
		ObjectTypeDB::bind_method(_MD("set_b", "b"), &NumberParams::set_b);
		ObjectTypeDB::bind_method(_MD("get_b"), &NumberParams::get_b);
		ObjectTypeDB::bind_method(_MD("mix", "i", "d", "b", "m"), &NumberParams::mix);
		ObjectTypeDB::add_property(get_type_static(), PropertyInfo(Variant::REAL, "fv"), "set_f", "get_f");
		ObjectTypeDB::add_property(get_type_static(), PropertyInfo(Variant::INT, "iv"), "set_i", "get_i");
		ObjectTypeDB::add_property(get_type_static(), PropertyInfo(Variant::BOOL, "bv"), "set_b", "get_b");
	}
};

// A plain object (no reference count) whose setter and method take their
// texts by value.
class TextParams : public Object {
	OV_CLASS(TextParams, Object);

	String t;

public:
	void set_t(String p_t) { t = std::move(p_t); }
	String get_t() const { return t; }
	String pair(String p_a, String p_b) const { return p_a + "|" + p_b; }

protected:
	static void _bind_methods() {
		ObjectTypeDB::bind_method(_MD("set_t", "t"), &TextParams::set_t);
		ObjectTypeDB::bind_method(_MD("get_t"), &TextParams::get_t)->set_runs_no_script();
		ObjectTypeDB::bind_method(_MD("pair", "a", "b"), &TextParams::pair);
		ObjectTypeDB::add_property(get_type_static(), PropertyInfo(Variant::STRING, "tv"), "set_t", "get_t");
	}
};

// A counted object whose property "hook" is read through a getter that
// first calls on_read() on the object set as its listener: a read that runs
// script code.
class ReadHook : public Reference {
	OV_CLASS(ReadHook, Reference);

	uint32_t listener = 0;
	String text;

public:
	void set_listener(Object *p_listener) { listener = p_listener ? p_listener->get_instance_ID() : 0; }
	void set_text(String p_text) { text = std::move(p_text); }
	String read() {
		if (Object *o = ObjectDB::get_instance(listener)) {
			o->call("on_read");
		}
		return text;
	}

protected:
	static void _bind_methods() {
		ObjectTypeDB::bind_method(_MD("set_listener", "listener"), &ReadHook::set_listener);
		ObjectTypeDB::bind_method(_MD("set_text", "text"), &ReadHook::set_text);
		ObjectTypeDB::bind_method(_MD("read"), &ReadHook::read);
		ObjectTypeDB::add_property(get_type_static(), PropertyInfo(Variant::STRING, "hook"), "set_text", "read");
	}
};

// A built-in class with an emit_signal of its own, which a call of that
// name on it reaches instead of Object's: it answers the signal's name.
class OwnEmitter : public Reference {
	OV_CLASS(OwnEmitter, Reference);

public:
	String own_emit(const String &p_signal, const Variant &p_arg) const { return p_signal + "/" + String(p_arg); }

protected:
	static void _bind_methods() {
		ObjectTypeDB::bind_method(_MD("emit_signal", "signal", "arg"), &OwnEmitter::own_emit);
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
		ObjectTypeDB::register_type<NumberParams>();
		ObjectTypeDB::register_type<TextParams>();
		ObjectTypeDB::register_type<OwnEmitter>();
		ObjectTypeDB::register_type<ReadHook>();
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

	// Runs p_body on a new instance of p_script with the fast paths on, then
	// on another with the stored code, and puts the setting back.
	template <typename F>
	static void in_both_modes(Ref<OVScript> p_script, F p_body) {
		const bool saved = OVFunction::fast_paths;
		for (const bool fast : { true, false }) {
			SCOPED_TRACE(fast ? "fast paths" : "stored code");
			OVFunction::fast_paths = fast;
			Variant::CallError ce;
			Variant obj = p_script->_new(nullptr, 0, ce);
			EXPECT_EQ(obj.get_type(), Variant::OBJECT);
			if (obj.get_type() == Variant::OBJECT) {
				p_body(obj);
			}
		}
		OVFunction::fast_paths = saved;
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

namespace {

// A script compiled from text, with a path for its reports.
Ref<OVScript> make_script(const char *p_source, const char *p_path = "res://inline.ov") {
	Ref<OVScript> s = memnew(OVScript);
	s->set_source_code(String::utf8(p_source));
	s->path = p_path;
	s->set_path(p_path);
	s->reload();
	return s;
}

// Every captured report, text and detail, in order.
std::string reports_of(const ErrorCapture &p_errors) {
	std::string reports;
	for (const CapturedError &e : p_errors.get()) {
		reports += e.error + "|" + e.detail + ";";
	}
	return reports;
}

// Whether a captured report's text or detail holds p_part.
bool has_text(const ErrorCapture &p_errors, const std::string &p_part) {
	for (const CapturedError &e : p_errors.get()) {
		if (e.error.find(p_part) != std::string::npos || e.detail.find(p_part) != std::string::npos) {
			return true;
		}
	}
	return false;
}

} // namespace

// Code that detaches or frees the instance a call runs on: the rest of that
// call, and the rest of a multilevel call, never touch the instance again
// (the sanitizers catch any write into the freed members).
TEST_F(OVRuntimeTest, InstanceFreedDuringCallIsNotTouched) {
	Ref<OVScript> script = make_script(
	    "var after = 0\n"
	    "func drop():\n"
	    "\tset_script(null)\n"
	    "\tafter = 5\n"
	    "\treturn 1\n"
	    "class A:\n"
	    "\tvar seen = 0\n"
	    "\tfunc _notification(what):\n"
	    "\t\tprint(\"A notified\")\n"
	    "class B extends A:\n"
	    "\tfunc _notification(what):\n"
	    "\t\tset_script(null)\n"
	    "\t\tseen = what\n");
	ASSERT_TRUE(script->valid);

	Object *obj = memnew(Object);
	obj->set_script(script.get_ref_ptr());
	ASSERT_NE(obj->get_script_instance(), nullptr);
	EXPECT_EQ(script->_instance_count, 1);
	Variant ret = obj->call("drop");
	EXPECT_EQ(ret.get_type(), Variant::NIL);
	EXPECT_EQ(obj->get_script_instance(), nullptr);
	EXPECT_EQ(script->_instance_count, 0);

	OutputCapture out;
	obj->set_script(script->subclasses["B"].get_ref_ptr());
	ASSERT_NE(obj->get_script_instance(), nullptr);
	obj->get_script_instance()->notification(123);
	EXPECT_EQ(obj->get_script_instance(), nullptr);
	EXPECT_EQ(out.text, "");
	memdelete(obj);
}

// An object that is no Reference emitting its own signal, whose handler (on
// another object) frees it: refused while the emission runs, whether the emitting call holds
// the object's call lock itself (an own call nested in a call from outside)
// or nothing does (a notification, which no call lock covers); with the
// fast paths on and off alike.
TEST_F(OVRuntimeTest, AnEmitterIsLockedThroughItsOwnEmission) {
	Ref<OVScript> script = make_script(
	    "signal s\n"
	    "func fire():\n"
	    "\treturn fire2()\n"
	    "func fire2():\n"
	    "\temit_signal(\"s\")\n"
	    "\treturn 3\n"
	    "func on_s(e):\n"
	    "\te.free()\n"
	    "func _notification(what):\n"
	    "\tif what == 4242:\n"
	    "\t\temit_signal(\"s\")\n");
	ASSERT_TRUE(script->valid);
	for (bool fast : { true, false }) {
		const bool saved = OVFunction::fast_paths;
		OVFunction::fast_paths = fast;
		Object *obj = memnew(Object);
		obj->set_script(script.get_ref_ptr());
		ASSERT_NE(obj->get_script_instance(), nullptr);
		// The handler runs on another object, whose own call lock does not
		// cover the emitter.
		Object *handler = memnew(Object);
		handler->set_script(script.get_ref_ptr());
		Vector<Variant> binds;
		binds.push_back(obj);
		obj->connect("s", handler, "on_s", binds);
		for (const char *entry : { "fire", "notification" }) {
			ErrorCapture errors;
			if (std::string(entry) == "fire") {
				EXPECT_EQ(int(obj->call("fire")), 3) << fast;
			} else {
				obj->notification(4242);
			}
			EXPECT_TRUE(ObjectDB::instance_validate(obj)) << entry << " " << fast;
			std::vector<std::string> texts = errors.texts();
			EXPECT_NE(std::find(texts.begin(), texts.end(), "Attempted to free a locked object (calling or emitting)."), texts.end()) << entry << " " << fast;
		}
		OVFunction::fast_paths = saved;
		Variant::CallError ce;
		obj->call("free", nullptr, 0, ce);
		EXPECT_EQ(ce.error, Variant::CallError::CALL_OK) << fast;
		memdelete(handler);
	}
}

// An object stays locked through every depth of its own nested calls:
// free() from the innermost one is refused, however the chain was entered
// (a call from outside, or a suspended call resumed), and the lock is gone
// once the calls return.
TEST_F(OVRuntimeTest, OwnNestedCallsKeepTheObjectLocked) {
	Ref<OVScript> script = make_script(
	    "func a():\n"
	    "\treturn b()\n"
	    "func b():\n"
	    "\treturn c()\n"
	    "func c():\n"
	    "\tfree()\n"
	    "\treturn 7\n"
	    "func later():\n"
	    "\tyield()\n"
	    "\treturn a()\n");
	ASSERT_TRUE(script->valid);
	Object *obj = memnew(Object);
	obj->set_script(script.get_ref_ptr());
	ASSERT_NE(obj->get_script_instance(), nullptr);
	for (const char *entry : { "a", "b", "c", "later" }) {
		ErrorCapture errors;
		Variant ret = obj->call(entry);
		if (ret.get_type() == Variant::OBJECT) {
			Ref<OVFunctionState> state = ret;
			ASSERT_TRUE(state.is_valid()) << entry;
			ret = state->resume();
		}
		EXPECT_TRUE(ObjectDB::instance_validate(obj)) << entry;
		EXPECT_EQ(ret.get_type(), Variant::NIL) << entry; // the refused free ends c
		std::vector<std::string> texts = errors.texts();
		EXPECT_NE(std::find(texts.begin(), texts.end(), "Attempted to free a locked object (calling or emitting)."), texts.end()) << entry;
	}
	// No lock outlives the calls: a free from outside succeeds.
	Variant::CallError ce;
	obj->call("free", nullptr, 0, ce);
	EXPECT_EQ(ce.error, Variant::CallError::CALL_OK);
}

// A Reference called through a plain pointer is first counted inside its
// own call: the nested calls made from then on hold it by counted reference
// of their own (one a callee makes, lends on and drops when it ends), with
// a member holding it or not. Every count taken is given back: direct calls
// and the stored code's calls leave the same single count.
TEST_F(OVRuntimeTest, ReferenceFirstCountedInsideItsOwnCalls) {
	Ref<OVScript> script = make_script(
	    "extends Reference\n"
	    "var holder\n"
	    "func a(drop):\n"
	    "\tinit_ref()\n"
	    "\tholder = instance_from_id(get_instance_ID())\n"
	    "\tvar r = b(drop)\n"
	    "\treturn r + 1\n"
	    "func b(drop):\n"
	    "\tif drop:\n"
	    "\t\tholder = null\n"
	    "\treturn c() * 10\n"
	    "func c():\n"
	    "\treturn 4\n"
	    "func let_go():\n"
	    "\tholder = null\n"
	    "\treturn 1\n");
	ASSERT_TRUE(script->valid);
	const bool saved = OVFunction::fast_paths;
	for (bool fast : { true, false }) {
		for (bool drop : { false, true }) {
			OVFunction::fast_paths = fast;
			Reference *r = memnew(Reference);
			r->set_script(script.get_ref_ptr());
			EXPECT_FALSE(r->is_referenced());
			ErrorCapture errors;
			EXPECT_EQ(int(r->call("a", drop)), 41) << fast << drop;
			EXPECT_TRUE(r->is_referenced());
			EXPECT_EQ(r->reference_get_count(), drop ? 1 : 2) << fast;
			if (!drop) {
				EXPECT_EQ(int(r->call("let_go")), 1) << fast;
				EXPECT_EQ(r->reference_get_count(), 1) << fast;
			}
			EXPECT_TRUE(errors.get().empty()) << fast << drop;
			// The count init_ref took over is the test's to drop.
			if (r->unreference()) {
				memdelete(r);
			}
		}
	}
	OVFunction::fast_paths = saved;
}

// A suspended call is spent before it continues, and refuses to continue
// once the object it ran on is gone.
TEST_F(OVRuntimeTest, YieldStates) {
	Ref<OVScript> script = make_script(
	    "var st\n"
	    "func wait():\n"
	    "\tyield()\n"
	    "\treturn 1\n"
	    "func again():\n"
	    "\tyield()\n"
	    "\tst.resume()\n"
	    "\treturn 2\n"
	    "func run():\n"
	    "\tst = again()\n"
	    "\treturn st.resume()\n");
	ASSERT_TRUE(script->valid);
	Object *obj = memnew(Object);
	obj->set_script(script.get_ref_ptr());
	{
		ErrorCapture errors;
		EXPECT_EQ(int(obj->call("run")), 2);
		EXPECT_TRUE(has_text(errors, "Condition ' !function ' is true. returned: Variant()"));
	}
	Variant st = obj->call("wait");
	Ref<OVFunctionState> state = st;
	ASSERT_TRUE(state.is_valid());
	EXPECT_TRUE(state->is_valid());
	obj->set_script(RefPtr());
	memdelete(obj);
	{
		ErrorCapture errors;
		EXPECT_EQ(state->resume().get_type(), Variant::NIL);
		EXPECT_FALSE(state->is_valid());
		ASSERT_EQ(errors.count(), 1u);
		EXPECT_NE(errors.get()[0].detail.find("freed"), std::string::npos);
	}
	// The state keeps its script alive: the function is there to refuse.
	EXPECT_EQ(state->resume().get_type(), Variant::NIL);
}

// A reload frees the script's functions: a state suspended in a static one
// is spent from then on (the sanitizers catch a resume of freed code), and
// its saved values are released once.
TEST_F(OVRuntimeTest, ReloadSpendsTheStatesOfItsStaticFunctions) {
	Ref<OVScript> script = make_script(
	    "extends Reference\n"
	    "static func wait(keep):\n"
	    "\tyield()\n"
	    "\treturn keep\n",
	    "res://reload_yield.ov");
	ASSERT_TRUE(script->valid);
	Ref<Reference> kept = memnew(Reference);
	Variant::CallError ce;
	Variant arg = kept;
	const Variant *args[1] = { &arg };
	Ref<OVFunctionState> state = script->call("wait", args, 1, ce);
	ASSERT_TRUE(state.is_valid());
	EXPECT_TRUE(state->is_valid());
	arg = Variant();
	EXPECT_EQ(kept->reference_get_count(), 2) << "the saved argument holds it";

	script->set_source_code("extends Reference\nstatic func wait(keep):\n\treturn 0\n");
	ASSERT_EQ(script->reload(), OK);
	EXPECT_FALSE(state->is_valid());
	EXPECT_EQ(kept->reference_get_count(), 1);
	ErrorCapture errors;
	EXPECT_EQ(state->resume().get_type(), Variant::NIL);
	EXPECT_EQ(errors.count(), 1u);
}

// A state made by a continued call takes over what the spent one held: the
// script stays alive through a chain of resumes once nothing else holds it
// (the sanitizers catch a resume of freed code), and a chained state still
// refuses to run once its owner is freed.
TEST_F(OVRuntimeTest, ChainedStatesKeepTheirScriptAndCheckTheirOwner) {
	Ref<Reference> kept = memnew(Reference);
	{
		Ref<OVScript> script = make_script(
		    "extends Reference\n"
		    "static func steps(keep):\n"
		    "\tyield()\n"
		    "\tyield()\n"
		    "\treturn keep\n",
		    "res://chain_yield.ov");
		ASSERT_TRUE(script->valid);
		Variant::CallError ce;
		Variant arg = kept;
		const Variant *args[1] = { &arg };
		Ref<OVFunctionState> first = script->call("steps", args, 1, ce);
		ASSERT_TRUE(first.is_valid());
		arg = Variant();
		script = Ref<OVScript>();
		Ref<OVFunctionState> second = first->resume();
		ASSERT_TRUE(second.is_valid());
		EXPECT_FALSE(first->is_valid());
		first = Ref<OVFunctionState>();
		const Variant result = second->resume();
		EXPECT_EQ(result.operator Object *(), kept.ptr());
		EXPECT_FALSE(second->is_valid());
	}
	EXPECT_EQ(kept->reference_get_count(), 1);

	Ref<OVScript> script = make_script(
	    "func steps():\n"
	    "\tyield()\n"
	    "\tyield()\n"
	    "\treturn 1\n");
	ASSERT_TRUE(script->valid);
	Object *obj = memnew(Object);
	obj->set_script(script.get_ref_ptr());
	Ref<OVFunctionState> first = obj->call("steps");
	ASSERT_TRUE(first.is_valid());
	Ref<OVFunctionState> second = first->resume();
	ASSERT_TRUE(second.is_valid());
	memdelete(obj);
	ErrorCapture errors;
	EXPECT_EQ(second->resume().get_type(), Variant::NIL);
	EXPECT_FALSE(second->is_valid());
	ASSERT_EQ(errors.count(), 1u);
	EXPECT_NE(errors.get()[0].detail.find("freed"), std::string::npos);
}

// A new state starts with exactly the holds of whoever has it: one count for
// the call's result (plus the connection's, for the signal form), a holder
// that finds it through ObjectDB raises that count, and the last drop frees
// it (its ID no longer resolves).
TEST_F(OVRuntimeTest, NewStatesAreCountedOnceByTheirHolders) {
	struct Case {
		const char *what;
		const char *source; // `start(o)` returns a pending state
		int resumes;        // resumes before the state looked at
		int counted;        // its count, held by one Ref here
	};
	const Case cases[] = {
		{ "a yield in the called function", "func start(o):\n\tyield()\n\treturn 1\n", 0, 1 },
		{ "a continued call's new state", "func start(o):\n\tyield()\n\tyield()\n\tyield()\n\treturn 1\n", 2, 1 },
		{ "a yield one call down", "func down():\n\tyield()\n\treturn 2\nfunc start(o):\n\treturn down()\n", 0, 1 },
		{ "the signal form", "func start(o):\n\tyield(o, \"script_changed\")\n\treturn 1\n", 0, 2 },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.what);
		Ref<OVScript> script = make_script(c.source);
		ASSERT_TRUE(script->valid);
		Object *owner = memnew(Object);
		owner->set_script(script.get_ref_ptr());
		Object *source = memnew(Object);
		Ref<OVFunctionState> state = owner->call("start", source);
		ASSERT_TRUE(state.is_valid());
		for (int i = 0; i < c.resumes; i++) {
			state = state->resume();
			ASSERT_TRUE(state.is_valid());
		}
		EXPECT_TRUE(state->is_valid());
		EXPECT_EQ(state->reference_get_count(), c.counted);
		const uint32_t id = state->get_instance_ID();
		{
			Ref<OVFunctionState> found = Ref<OVFunctionState>(ObjectDB::get_instance(id)->cast_to<OVFunctionState>());
			EXPECT_EQ(found.ptr(), state.ptr());
			EXPECT_EQ(state->reference_get_count(), c.counted + 1);
		}
		EXPECT_EQ(state->reference_get_count(), c.counted);
		memdelete(source); // drops the signal form's connection
		EXPECT_EQ(state->reference_get_count(), 1);
		state = Ref<OVFunctionState>();
		EXPECT_EQ(ObjectDB::get_instance(id), nullptr);
		owner->set_script(RefPtr());
		memdelete(owner);
	}
}

// States resumed in a loop into the local that holds them, with and without
// the fast paths: each spent state is freed as the next takes its place (a
// count left behind keeps them all registered).
TEST_F(OVRuntimeTest, StatesResumedInALoopAreFreed) {
	Ref<OVScript> script = make_script(
	    "extends Reference\n"
	    "func gen(n):\n\tfor i in range(n):\n\t\tyield()\n\treturn n\n"
	    "func run(n):\n\tvar st = gen(n)\n\tfor i in range(n):\n\t\tst = st.resume(i)\n\treturn st\n"
	    "func run_while(n):\n\tvar st = gen(n)\n\tvar i = 0\n\twhile typeof(st) == TYPE_OBJECT:\n\t\tst = st.resume(i)\n\t\ti += 1\n\treturn st + i\n");
	ASSERT_TRUE(script->valid);
	in_both_modes(script, [](Variant &obj) {
		const int before = ObjectDB::get_object_count();
		EXPECT_EQ(int(obj.call("run", 6)), 6);
		EXPECT_EQ(int(obj.call("run_while", 5)), 10);
		EXPECT_EQ(ObjectDB::get_object_count(), before);
	});
}

// A freed state's block is taken again by a later yield: each state is
// still a new object, with a higher ID and found by it only while it
// lives, and a state held elsewhere keeps its block. A state freed on
// another thread leaves its block to that thread, which gives its blocks
// back at its end (the leak checker sees any left behind).
TEST_F(OVRuntimeTest, StatesInReusedBlocksAreNewObjects) {
	Ref<OVScript> script = make_script(
	    "extends Reference\n"
	    "func gen(n):\n\tfor i in range(n):\n\t\tyield()\n\treturn n\n"
	    "func run(n):\n"
	    "\tvar st = gen(n)\n\tvar last = st.get_instance_ID()\n\tvar fresh = 0\n"
	    "\twhile typeof(st) == TYPE_OBJECT:\n"
	    "\t\tst = st.resume()\n"
	    "\t\tif typeof(st) == TYPE_OBJECT:\n"
	    "\t\t\tif st.get_instance_ID() > last and instance_from_id(last) == null and st.is_valid():\n"
	    "\t\t\t\tfresh += 1\n"
	    "\t\t\tlast = st.get_instance_ID()\n"
	    "\treturn fresh\n");
	ASSERT_TRUE(script->valid);
	in_both_modes(script, [](Variant &obj) {
		EXPECT_EQ(int(obj.call("run", 9)), 8);

		std::vector<Ref<OVFunctionState>> held;
		Ref<OVFunctionState> st = obj.call("gen", 12);
		ASSERT_TRUE(st.is_valid());
		for (int i = 0; i < 10; i++) {
			Ref<OVFunctionState> next = st->resume();
			ASSERT_TRUE(next.is_valid());
			EXPECT_GT(next->get_instance_ID(), st->get_instance_ID());
			for (const Ref<OVFunctionState> &h : held) {
				EXPECT_NE(h.ptr(), next.ptr());
				EXPECT_FALSE(h->is_valid());
			}
			if (i % 2) {
				held.push_back(st);
			}
			st = next;
		}

		struct Work {
			Variant obj;
			std::vector<Ref<OVFunctionState>> *held;
			int fresh = 0;
		} work{ obj, &held };
		Thread *thread = Thread::create([](void *p_work) {
			Work *w = static_cast<Work *>(p_work);
			w->held->clear();
			w->fresh = w->obj.call("run", 7);
		},
				&work);
		ASSERT_NE(thread, nullptr);
		Thread::wait_to_finish(thread);
		memdelete(thread);
		EXPECT_EQ(work.fresh, 6);
		EXPECT_TRUE(held.empty());
		EXPECT_TRUE(st->is_valid());
	});
}

// Calling an engine method of the base class needs an object to call it on.
TEST_F(OVRuntimeTest, BaseEngineCallFromStaticFunctionFails) {
	Ref<OVScript> script = make_script(
	    "extends Reference\n"
	    "static func kind():\n"
	    "\treturn .get_type()\n"
	    "func kind2():\n"
	    "\treturn .get_type()\n");
	ASSERT_TRUE(script->valid);
	ErrorCapture errors;
	Variant::CallError ce;
	EXPECT_EQ(script->call("kind", nullptr, 0, ce).get_type(), Variant::NIL);
	EXPECT_EQ(ce.error, Variant::CallError::CALL_OK);
	EXPECT_TRUE(has_text(errors, "from a static function"));
	Variant obj = script->_new(nullptr, 0, ce);
	EXPECT_EQ(u8(String(obj.call("kind2"))), "Reference");
}

// A script that keeps an object it freed and hands it to an engine method:
// the method gets null and refuses it with its own report, through a direct
// call, "call", "callv", a funcref and a deferred call alike.
TEST_F(OVRuntimeTest, FreedObjectPassedToAnEngineMethodArrivesAsNull) {
	Ref<OVScript> script = make_script(
	    "extends Reference\n"
	    "func run(gone):\n"
	    "\tvar kept = [gone]\n"
	    "\tvar f = FuncRef.new()\n"
	    "\tf.set_instance(kept[0])\n"
	    "\tf.call(\"set_instance\", kept[0])\n"
	    "\tf.callv(\"set_instance\", kept)\n"
	    "\tvar g = funcref(f, \"set_instance\")\n"
	    "\tg.call_func(kept[0])\n"
	    "\tf.call_deferred(\"set_instance\", kept[0])\n"
	    "\treturn f\n");
	ASSERT_TRUE(script->valid);
	ErrorCapture errors;
	Variant::CallError ce;
	Variant obj = script->_new(nullptr, 0, ce);
	Object *doomed = memnew(Object);
	Variant gone = doomed;
	memdelete(doomed);
	Variant f = obj.call("run", gone);
	MessageQueue::get_singleton()->flush();
	int refused = 0;
	for (const CapturedError &e : errors.get()) {
		EXPECT_EQ(e.error, "Parameter ' p_obj ' is null.");
		refused++;
	}
	EXPECT_EQ(refused, 5);
}

TEST_F(OVRuntimeTest, BuiltInFunctions) {
	struct Case {
		OVFunctions::Function func;
		std::vector<Variant> args;
		Variant::CallError::Error error;
		int argument;
		const char *result; // the result as text, or null for Nil
	} cases[] = {
		{ OVFunctions::MATH_SIN, {}, Variant::CallError::CALL_TOO_FEW_ARGUMENTS, 1, nullptr },
		{ OVFunctions::MATH_SIN, { 1, 2 }, Variant::CallError::CALL_TOO_MANY_ARGUMENTS, 1, nullptr },
		{ OVFunctions::MATH_ATAN2, { 1, "x" }, Variant::CallError::CALL_INVALID_ARGUMENT, 1, nullptr },
		{ OVFunctions::MATH_ABS, { -2147483647 - 1 }, Variant::CallError::CALL_OK, 0, "-2147483648" },
		{ OVFunctions::MATH_DECIMALS, { 0.123456 }, Variant::CallError::CALL_OK, 0, "4" },
		{ OVFunctions::MATH_ISNAN, { NAN }, Variant::CallError::CALL_OK, 0, "True" },
		{ OVFunctions::MATH_ISNAN, { 0 }, Variant::CallError::CALL_OK, 0, "False" },
		{ OVFunctions::LOGIC_NEAREST_PO2, { -4 }, Variant::CallError::CALL_OK, 0, "0" },
		{ OVFunctions::LOGIC_NEAREST_PO2, { (1 << 30) + 1 }, Variant::CallError::CALL_OK, 0, "-2147483648" },
		{ OVFunctions::TYPE_CONVERT, { "12", 2 }, Variant::CallError::CALL_OK, 0, "12" },
		{ OVFunctions::GEN_RANGE, {}, Variant::CallError::CALL_TOO_FEW_ARGUMENTS, 1, nullptr },
		{ OVFunctions::GEN_RANGE, { 1, 2, 3, 4 }, Variant::CallError::CALL_TOO_MANY_ARGUMENTS, 3, nullptr },
		{ OVFunctions::GEN_RANGE, { 0, 10, 0 }, Variant::CallError::CALL_INVALID_METHOD, 0, nullptr },
		{ OVFunctions::GEN_RANGE, { 2147483647, -2147483647 - 1, -1 }, Variant::CallError::CALL_INVALID_METHOD, 0, nullptr },
		{ OVFunctions::GEN_RANGE, { 2147483640, 2147483647, 3 }, Variant::CallError::CALL_OK, 0, "2147483640, 2147483643, 2147483646" },
		{ OVFunctions::STR_TO_VAR, { 5 }, Variant::CallError::CALL_INVALID_ARGUMENT, 0, nullptr },
		{ OVFunctions::STR_TO_VAR, { "Vector3( 1, 2.5, -3 )" }, Variant::CallError::CALL_OK, 0, "1, 2.5, -3" },
		{ OVFunctions::DICT2INST, { 5 }, Variant::CallError::CALL_INVALID_ARGUMENT, 0, nullptr },
		{ OVFunctions::INSTANCE_FROM_ID, { "x" }, Variant::CallError::CALL_INVALID_ARGUMENT, 0, nullptr },
	};
	ErrorCapture errors;
	for (const Case &c : cases) {
		std::vector<const Variant *> ptrs;
		for (const Variant &v : c.args) {
			ptrs.push_back(&v);
		}
		Variant ret;
		Variant::CallError ce;
		OVFunctions::call(c.func, ptrs.data(), (int)ptrs.size(), ret, ce);
		SCOPED_TRACE(OVFunctions::get_func_name(c.func));
		EXPECT_EQ(ce.error, c.error);
		if (c.error != Variant::CallError::CALL_OK && c.error != Variant::CallError::CALL_INVALID_METHOD) {
			EXPECT_EQ(ce.argument, c.argument);
		}
		if (c.result) {
			EXPECT_EQ(u8(String(ret)), c.result);
		} else {
			EXPECT_EQ(ret.get_type(), Variant::NIL);
		}
	}
	EXPECT_TRUE(has_text(errors, "step argument is zero!"));

	// What var2str writes, str2var reads back.
	Array values;
	values.push_back(Vector2(1.5, -2));
	values.push_back(Color(0.5, 0.25, 1, 1));
	values.push_back("quote\"d");
	values.push_back(-7);
	values.push_back(2.5);
	Dictionary d;
	d["k"] = Array(values);
	values.push_back(d);
	for (int i = 0; i < values.size(); i++) {
		const Variant *arg = &values[i];
		Variant text, back;
		Variant::CallError ce;
		OVFunctions::call(OVFunctions::VAR_TO_STR, &arg, 1, text, ce);
		const Variant *targ = &text;
		OVFunctions::call(OVFunctions::STR_TO_VAR, &targ, 1, back, ce);
		EXPECT_EQ(back.get_type(), values[i].get_type()) << u8(String(text));
		EXPECT_EQ(u8(back.get_construct_string()), u8(String(text)));
	}
}

// Without a key (none configured and none set by a test) an encrypted
// script does not load, and the report says why.
TEST_F(OVRuntimeTest, EncryptedScriptNeedsTheBuildKey) {
	install("keyed", "extends Reference\nfunc run():\n\tprint(1)\n");
	Vector<uint8_t> build_key;
	{
		ErrorCapture quiet;
		if (FileAccessEncrypted::get_script_encryption_key(&build_key) == OK) {
			GTEST_SKIP() << "this build has a script key";
		}
	}
	OVScript::_set_encryption_key_for_tests(Vector<uint8_t>());
	ErrorCapture errors;
	Ref<OVScript> s = memnew(OVScript);
	EXPECT_EQ(s->load_byte_code(String::utf8((project->path() + "/keyed.ove").c_str())), ERR_UNCONFIGURED);
	OVScript::_set_encryption_key_for_tests(test_key());
	bool said = false;
	for (const CapturedError &e : errors.get()) {
		said = said || e.detail.find("no script encryption key") != std::string::npos;
	}
	EXPECT_TRUE(said);
	// With another key the digest does not match and nothing compiles.
	Vector<uint8_t> other = test_key();
	other.set(0, other[0] ^ 1);
	OVScript::_set_encryption_key_for_tests(other);
	EXPECT_NE(s->load_byte_code(String::utf8((project->path() + "/keyed.ove").c_str())), OK);
	OVScript::_set_encryption_key_for_tests(test_key());
	EXPECT_TRUE(s->member_functions.empty());
}

TEST_F(OVRuntimeTest, LoaderSaverAndRegistration) {
	ResourceFormatLoaderOVScript loader;
	EXPECT_EQ(u8(loader.get_resource_type("a/b.OVC")), "OVScript");
	EXPECT_EQ(u8(loader.get_resource_type("a/b.txt")), "");
	EXPECT_TRUE(loader.handles_type("Script"));

	// A ".ovc" buffer that does not parse: no resource, the slot says so.
	std::string bad = project->path() + "/bad.ovc";
	write_file(bad, "OVSC garbage");
	{
		ErrorCapture errors;
		Error err = OK;
		RES r = loader.load(String::utf8(bad.c_str()), "res://bad.ovc", &err);
		EXPECT_TRUE(r.is_null());
		EXPECT_EQ(err, ERR_FILE_CANT_OPEN);
	}
	// A source with a syntax error still loads, not valid.
	write_file(project->path() + "/syntax.ov", "func (:\n");
	{
		ErrorCapture errors;
		Error err = ERR_BUG;
		Ref<OVScript> s = loader.load(String::utf8((project->path() + "/syntax.ov").c_str()), "res://syntax.ov", &err);
		ASSERT_TRUE(s.is_valid());
		EXPECT_EQ(err, OK);
		EXPECT_FALSE(s->valid);
		EXPECT_FALSE(s->can_instance());
	}

	ResourceFormatSaverOVScript saver;
	Ref<OVScript> s = memnew(OVScript);
	s->set_source_code(String::utf8("# h\xc3\xa9\n"));
	std::string out = project->path() + "/saved.ov";
	EXPECT_EQ(saver.save(String::utf8(out.c_str()), s), OK);
	EXPECT_EQ(read_file(out), "# h\xc3\xa9\n");
	{
		ErrorCapture errors;
		EXPECT_EQ(saver.save(String::utf8(out.c_str()), RES(memnew(Resource))), ERR_INVALID_PARAMETER);
	}

	// Unregistration takes the language, the loader and the saver out of
	// the tables before deleting them.
	int languages = ScriptServer::get_language_count();
	int loaders = ResourceLoader::get_loader_count();
	int savers = ResourceSaver::get_saver_count();
	unregister_ovscript_types();
	EXPECT_EQ(ScriptServer::get_language_count(), languages - 1);
	EXPECT_EQ(ResourceLoader::get_loader_count(), loaders - 1);
	EXPECT_EQ(ResourceSaver::get_saver_count(), savers - 1);
	EXPECT_EQ(OVScriptLanguage::get_singleton(), nullptr);
	register_ovscript_types();
	OVScriptLanguage::get_singleton()->init();
	Object *o = ObjectTypeDB::instance("OVScript");
	ASSERT_NE(o, nullptr);
	memdelete(o);
	{
		ErrorCapture errors;
		EXPECT_EQ(ObjectTypeDB::instance("OVFunctionState"), nullptr);
	}
}

TEST_F(OVRuntimeTest, LanguageTexts) {
	OVScriptLanguage *lang = OVScriptLanguage::get_singleton();
	List<String> words;
	lang->get_reserved_words(&words);
	EXPECT_EQ(words.size(), 93);
	EXPECT_EQ(u8(lang->get_template("X", "Node2D")), "\nextends Node2D\n\n# member variables here, example:\n# var a=2\n# var b=\"textvar\"\n\nfunc _ready():\n\t# Initialization here\n\tpass\n\n\n");
	DVector<String> args;
	EXPECT_EQ(u8(lang->make_function("X", "f", args)), "func f():\n\tpass # replace with function body\n");
	args.push_back("a");
	args.push_back("b");
	EXPECT_EQ(u8(lang->make_function("X", "f", args)), "func f( a, b ):\n\tpass # replace with function body\n");
	String code = "a\n    b\n        c\n  d";
	lang->auto_indent_code(code, 0, 0);
	EXPECT_EQ(u8(code), "a\n\tb\n\t\tc\nd");
	String src = "func a():\n\tpass\nclass B:\n\tfunc inner():\n\t\tpass\n\n\n\nfunc nine():\n\tpass\n";
	EXPECT_EQ(lang->find_function("nine", src), 9);
	EXPECT_EQ(lang->find_function("inner", src), -1);
	List<String> funcs;
	int line = 0, col = 0;
	String err;
	EXPECT_TRUE(lang->validate(src, line, col, err, "res://v.ov", &funcs));
	ASSERT_EQ(funcs.size(), 2);
	EXPECT_EQ(u8(funcs.front()->get()), "a:1");
	EXPECT_EQ(u8(funcs.back()->get()), "nine:9");
	EXPECT_FALSE(lang->validate("func (:\n", line, col, err, "res://v.ov", &funcs));
	EXPECT_EQ(funcs.size(), 2);
}

namespace {

// Records what the language reports each time it stops.
class RecordingDebugger : public ScriptDebugger {
public:
	struct Stop {
		std::string error;
		int levels = 0;
		int line = 0;
		std::string function;
		std::string source;
		std::string locals;
		std::string members;
	};
	std::vector<Stop> stops;

	void debug(ScriptLanguage *p_language, bool p_can_continue) override {
		Stop s;
		s.error = u8(p_language->debug_get_error());
		s.levels = p_language->debug_get_stack_level_count();
		s.line = p_language->debug_get_stack_level_line(0);
		s.function = u8(p_language->debug_get_stack_level_function(0));
		s.source = u8(p_language->debug_get_stack_level_source(0));
		List<String> names;
		List<Variant> values;
		p_language->debug_get_stack_level_locals(0, &names, &values);
		List<Variant>::Element *L = values.front();
		for (List<String>::Element *E = names.front(); E; E = E->next(), L = L->next()) {
			s.locals += u8(E->get()) + "=" + u8(String(L->get())) + " ";
		}
		List<String> mnames;
		List<Variant> mvalues;
		p_language->debug_get_stack_level_members(0, &mnames, &mvalues);
		List<Variant>::Element *V = mvalues.front();
		for (List<String>::Element *E = mnames.front(); E; E = E->next(), V = V->next()) {
			s.members += u8(E->get()) + "=" + u8(String(V->get())) + " ";
		}
		stops.push_back(s);
	}
	void send_message(const String &p_message, const Array &p_args) override {}
};

} // namespace

// With a debugger the language keeps the call stack: a breakpoint stops
// with the levels, the line, the function, the source, the live locals and
// the members; runtime errors stop it too. Without one nothing is recorded.
TEST_F(OVRuntimeTest, DebuggerCallStack) {
	EXPECT_EQ(OVScriptLanguage::get_singleton()->debug_get_stack_level_count(), 0);
	RecordingDebugger *dbg = new RecordingDebugger;
	unregister_ovscript_types();
	register_ovscript_types();
	OVScriptLanguage::get_singleton()->init();

	Ref<OVScript> script = make_script(
	    "extends Reference\n"
	    "var hp = 7\n"
	    "func inner(a):\n"
	    "\tvar b = a + 1\n"
	    "\tif b:\n"
	    "\t\tvar c = 2\n"
	    "\treturn b\n"
	    "func outer():\n"
	    "\treturn inner(4)\n"
	    "func broken():\n"
	    "\tvar e = []\n"
	    "\treturn e[1]\n"
	    "func show():\n"
	    "\tprint_stack()\n"
	    "func outer_show():\n"
	    "\tshow()\n",
	    "res://dbg.ov");
	ASSERT_TRUE(script->valid);
	Variant::CallError ce;
	Variant obj = script->_new(nullptr, 0, ce);
	dbg->insert_breakpoint(6, StringName("res://dbg.ov"));

	obj.call("outer");
	obj.call("broken");
	ASSERT_EQ(dbg->stops.size(), 2u);
	EXPECT_EQ(dbg->stops[0].error, "Breakpoint");
	EXPECT_EQ(dbg->stops[0].levels, 2);
	EXPECT_EQ(dbg->stops[0].line, 6);
	EXPECT_EQ(dbg->stops[0].function, "inner");
	EXPECT_EQ(dbg->stops[0].source, "res://dbg.ov");
	EXPECT_EQ(dbg->stops[0].locals, "a=4 b=5 ");
	EXPECT_EQ(dbg->stops[0].members, "hp=7 ");
	EXPECT_EQ(dbg->stops[1].levels, 1);
	EXPECT_EQ(dbg->stops[1].function, "broken");
	EXPECT_NE(dbg->stops[1].error.find("Invalid get index"), std::string::npos);
	EXPECT_EQ(OVScriptLanguage::get_singleton()->_debug_call_stack_pos, 0);
	// print_stack lists the frames, innermost first.
	TestOS::get()->begin_capture();
	obj.call("outer_show");
	EXPECT_EQ(TestOS::get()->end_capture(), "Frame 0 - res://dbg.ov:14 in function 'show'\nFrame 1 - res://dbg.ov:16 in function 'outer_show'\n");

	obj = Variant();
	script = Ref<OVScript>();
	delete dbg;
	unregister_ovscript_types();
	register_ovscript_types();
	OVScriptLanguage::get_singleton()->init();
}

// A debugger stepping line by line stops at the same lines with the fast
// paths on and off: the executed form takes an `if`'s two LINEs in one step,
// and a loop's test or step the LINE after it, only while no debugger runs
// (a range loop by one and by another step count each their own way).
TEST_F(OVRuntimeTest, DebuggerStepsAlikeWithFastPaths) {
	RecordingDebugger *dbg = new RecordingDebugger;
	unregister_ovscript_types();
	register_ovscript_types();
	OVScriptLanguage::get_singleton()->init();
	struct Case {
		const char *source;
		std::vector<int> lines; // where the n-th step stops, 0 for none
	};
	const Case cases[] = {
		{ "extends Reference\n"
		  "func f(a):\n"
		  "\tvar b = a\n"
		  "\tif b > 1:\n"
		  "\t\tb += 1\n"
		  "\tif b > 100:\n"
		  "\t\tb = 0\n"
		  "\tfor i in range(2):\n"
		  "\t\tb = b + i\n"
		  "\twhile b > 5:\n"
		  "\t\tb -= 1\n"
		  "\tfor j in range(3, 0, -2):\n"
		  "\t\tb += j\n"
		  "\treturn b\n",
		  { 3, 4, 4, 5, 6, 6, 8, 9, 9, 10, 11, 11, 12, 13, 13, 14, 0, 0 } },
		// Member writes of another object and `for` over a list, whose
		// steps take the next statement's line when no debugger follows.
		{ "extends Reference\n"
		  "class P:\n"
		  "\tvar x = 0\n"
		  "func f(a):\n"
		  "\tvar p = P.new()\n"
		  "\tp.x = a\n"
		  "\tvar l = [p, p]\n"
		  "\tfor e in l:\n"
		  "\t\te.x += 1\n"
		  "\t\tp.x = e.x\n"
		  "\tvar o = l[a - 5]\n"
		  "\treturn o.x\n",
		  { 5, 3, 6, 7, 8, 9, 10, 9, 10, 11, 12, 0, 0 } },
	};
	for (const Case &c : cases) {
		std::vector<int> lines[2];
		for (int fast = 0; fast < 2; fast++) {
			const bool saved = OVFunction::fast_paths;
			OVFunction::fast_paths = fast == 1;
			Ref<OVScript> script = make_script(c.source, "res://step.ov");
			ASSERT_TRUE(script->valid);
			Variant::CallError ce;
			Variant obj = script->_new(nullptr, 0, ce);
			for (int left = 1; left <= (int)c.lines.size(); left++) {
				dbg->stops.clear();
				dbg->set_depth(-1); // step: every line counts, called ones too
				dbg->set_lines_left(left);
				obj.call("f", 5);
				dbg->set_lines_left(-1);
				lines[fast].push_back(dbg->stops.empty() ? 0 : dbg->stops[0].line);
			}
			OVFunction::fast_paths = saved;
		}
		EXPECT_EQ(lines[1], lines[0]) << c.source;
		EXPECT_EQ(lines[1], c.lines) << c.source;
	}

	delete dbg;
	unregister_ovscript_types();
	register_ovscript_types();
	OVScriptLanguage::get_singleton()->init();
}

// A debugger stopping on every line of a walk by its links (`s = o`, then
// `o = o.next` or `o = s.next`, which the executed form runs as one step
// when no debugger follows) sees the locals the stored code has there.
// Objects are named by the order they were first seen in.
TEST_F(OVRuntimeTest, DebuggerSeesAWalksLocalsAsTheStoredCode) {
	RecordingDebugger *dbg = new RecordingDebugger;
	unregister_ovscript_types();
	register_ovscript_types();
	OVScriptLanguage::get_singleton()->init();
	const char *const source = "extends Reference\n"
	                           "class L:\n"
	                           "\tvar next = null\n"
	                           "func f(k):\n"
	                           "\tvar h = L.new()\n"
	                           "\th.next = L.new()\n"
	                           "\th.next.next = L.new()\n"
	                           "\tvar s = h\n"
	                           "\tvar o = s.next\n"
	                           "\twhile o != null:\n"
	                           "\t\ts = o\n"
	                           "\t\to = o.next\n"
	                           "\to = h\n"
	                           "\tfor i in range(k):\n"
	                           "\t\ts = o\n"
	                           "\t\to = s.next\n"
	                           "\treturn k\n";
	std::vector<std::string> seen[2];
	for (int fast = 0; fast < 2; fast++) {
		const bool saved = OVFunction::fast_paths;
		OVFunction::fast_paths = fast == 1;
		Ref<OVScript> script = make_script(source, "res://walk.ov");
		ASSERT_TRUE(script->valid);
		Variant::CallError ce;
		Variant obj = script->_new(nullptr, 0, ce);
		dbg->stops.clear();
		for (int line : { 11, 12, 15, 16 }) {
			dbg->insert_breakpoint(line, StringName("res://walk.ov"));
		}
		obj.call("f", 2);
		for (int line : { 11, 12, 15, 16 }) {
			dbg->remove_breakpoint(line, StringName("res://walk.ov"));
		}
		std::vector<std::string> ids;
		for (const RecordingDebugger::Stop &stop : dbg->stops) {
			std::string text = std::to_string(stop.line) + ": ";
			for (size_t at = 0; at < stop.locals.size();) {
				const size_t open = stop.locals.find("[Reference:", at);
				if (open == std::string::npos) {
					text += stop.locals.substr(at);
					break;
				}
				const size_t close = stop.locals.find(']', open);
				ASSERT_NE(close, std::string::npos);
				const std::string id = stop.locals.substr(open, close - open);
				size_t k = std::find(ids.begin(), ids.end(), id) - ids.begin();
				if (k == ids.size()) {
					ids.push_back(id);
				}
				text += stop.locals.substr(at, open - at) + "#" + std::to_string(k);
				at = close + 1;
			}
			seen[fast].push_back(text);
		}
		OVFunction::fast_paths = saved;
	}
	EXPECT_EQ(seen[1], seen[0]);
	const std::vector<std::string> expected = {
		"11: k=2 h=#0 s=#0 o=#1 ", "12: k=2 h=#0 s=#1 o=#1 ", "11: k=2 h=#0 s=#1 o=#2 ", "12: k=2 h=#0 s=#2 o=#2 ",
		"15: k=2 h=#0 s=#2 o=#0 i=0 ", "16: k=2 h=#0 s=#0 o=#0 ", "15: k=2 h=#0 s=#0 o=#1 i=1 ", "16: k=2 h=#0 s=#1 o=#1 ",
	};
	EXPECT_EQ(seen[1], expected);

	delete dbg;
	unregister_ovscript_types();
	register_ovscript_types();
	OVScriptLanguage::get_singleton()->init();
}

// A suspended call goes on in the form it stopped in (a range loop keeps
// other values in each), whether or not a debugger follows it now: every
// mix of steps with and without one over a call and its three
// continuations gives the same result, and each step a debugger follows
// stops at the line after the yield.
TEST_F(OVRuntimeTest, SuspendedCallsContinueWithAndWithoutADebugger) {
	RecordingDebugger *dbg = new RecordingDebugger;
	unregister_ovscript_types();
	register_ovscript_types();
	OVScriptLanguage::get_singleton()->init();
	{
		Ref<OVScript> script = make_script("extends Reference\n"
		                                   "func gen(k):\n"
		                                   "\tvar s = 0\n"
		                                   "\tfor i in range(k):\n"
		                                   "\t\tvar got = yield()\n"
		                                   "\t\ts = s * 3 + got + i\n"
		                                   "\treturn s\n",
		                                   "res://gen.ov");
		ASSERT_TRUE(script->valid);
		Variant::CallError ce;
		Variant obj = script->_new(nullptr, 0, ce);
		for (int mix = 0; mix < 16; mix++) {
			std::vector<int> stopped;
			Variant st;
			for (int step = 0; step < 4; step++) {
				const bool followed = (mix >> step) & 1;
				if (followed && !dbg) {
					dbg = new RecordingDebugger;
				} else if (!followed && dbg) {
					delete dbg;
					dbg = nullptr;
				}
				if (dbg) {
					dbg->stops.clear();
					dbg->set_depth(-1);
					dbg->set_lines_left(1);
				}
				st = step == 0 ? obj.call("gen", 3) : st.call("resume", step);
				if (dbg) {
					dbg->set_lines_left(-1);
					stopped.push_back(dbg->stops.empty() ? 0 : dbg->stops[0].line);
				}
			}
			EXPECT_EQ(st, Variant(23)) << mix;
			std::vector<int> expected;
			for (int step = 0; step < 4; step++) {
				if ((mix >> step) & 1) {
					expected.push_back(step == 0 ? 3 : 6);
				}
			}
			EXPECT_EQ(stopped, expected) << mix;
		}
	}
	delete dbg;
	unregister_ovscript_types();
	register_ovscript_types();
	OVScriptLanguage::get_singleton()->init();
}

// The runtime's own reports, byte for byte.
TEST_F(OVRuntimeTest, ReportTextsOfTheRuntime) {
	for (const char *source : { "var a = $\n", "var a = 1 +\n" }) {
		// A lexical error is reported with one prefix, as a grammar error is.
		ErrorCapture errors;
		Ref<OVScript> s = make_script(source, "res://lexical.ov");
		EXPECT_FALSE(s->can_instance());
		std::vector<std::string> texts = errors.texts();
		ASSERT_FALSE(texts.empty()) << source;
		EXPECT_EQ(texts[0].rfind("Parse Error: ", 0), 0u) << texts[0];
		EXPECT_EQ(texts[0].find("Parse Error: ", 1), std::string::npos) << texts[0];
	}
	{
		// An initializer that fails undoes the instance.
		Ref<OVScript> s = make_script("extends Reference\nfunc _init(a):\n\tpass\n", "res://init_fails.ov");
		ASSERT_TRUE(s->can_instance());
		ErrorCapture errors;
		Variant::CallError ce;
		EXPECT_EQ(s->_new(nullptr, 0, ce).get_type(), Variant::NIL);
		ASSERT_GE(errors.count(), 1u);
		EXPECT_EQ(errors.texts().back(), "Condition ' err.error!=Variant::CallError::CALL_OK ' is true. returned: __null");
	}
	{
		Ref<OVScript> s = make_script("extends Reference\nfunc f(a, b = 1):\n\treturn b\n", "res://defaults_report.ov");
		const Map<StringName, OVFunction *>::Element *E = s->debug_get_member_functions().find("f");
		ASSERT_NE(E, nullptr);
		const OVFunction *f = E->get();
		ErrorCapture errors;
		EXPECT_EQ(f->get_default_argument_addr(5), -1);
		EXPECT_EQ(errors.texts(), (std::vector<std::string>{ "Index p_arg out of size (default_arguments.size())." }));
	}
	{
		write_file(project->path() + "/empty.ovc", "");
		Ref<OVScript> s = memnew(OVScript);
		ErrorCapture errors;
		EXPECT_EQ(s->load_byte_code(String::utf8((project->path() + "/empty.ovc").c_str())), ERR_PARSE_ERROR);
		EXPECT_EQ(errors.texts(), (std::vector<std::string>{ "Condition ' bytecode.size()==0 ' is true. returned: ERR_PARSE_ERROR" }));
	}
	{
		Ref<OVScript> s = make_script("extends Reference\nfunc _get_property_list():\n\treturn [{\"name\": \"t\", \"type\": 99}, {\"name\": \"\", \"type\": 2}, {\"name\": \"ok\", \"type\": 2}]\n",
		                              "res://plist_report.ov");
		Variant::CallError ce;
		Variant obj = s->_new(nullptr, 0, ce);
		ASSERT_EQ(obj.get_type(), Variant::OBJECT);
		ErrorCapture errors;
		List<PropertyInfo> props;
		((Object *)obj)->get_script_instance()->get_property_list(&props);
		EXPECT_EQ(errors.texts(), (std::vector<std::string>{
		                                  "Condition ' pinfo.type<0 || pinfo.type>=Variant::VARIANT_MAX ' is true. Continuing..:",
		                                  "Condition ' pinfo.name==\"\" ' is true. Continuing..:",
		                          }));
		ASSERT_EQ(props.size(), 1);
		EXPECT_EQ(u8(props.front()->get().name), "ok");
	}
}

// Methods, signals and the debugger's members are listed by name, not in
// the order the names happen to lie in memory.
TEST_F(OVRuntimeTest, ListsAreInNameOrder) {
	Ref<OVScript> s = make_script("extends Reference\nsignal zq_sig\nsignal aq_sig(x)\nsignal mq_sig\n"
	                              "func zq_last():\n\tpass\nfunc aq_first(a, b):\n\tpass\nfunc mq_mid():\n\tpass\n",
	                              "res://name_order.ov");
	ASSERT_TRUE(s->can_instance());
	Variant::CallError ce;
	Variant obj = s->_new(nullptr, 0, ce);
	ASSERT_EQ(obj.get_type(), Variant::OBJECT);
	List<MethodInfo> methods;
	((Object *)obj)->get_script_instance()->get_method_list(&methods);
	std::vector<std::string> names;
	for (const List<MethodInfo>::Element *E = methods.front(); E; E = E->next()) {
		names.push_back(u8(E->get().name));
	}
	// The implicit initializer sorts first ("_" before letters).
	EXPECT_EQ(names, (std::vector<std::string>{ "_init", "aq_first", "mq_mid", "zq_last" }));
	EXPECT_EQ(methods.front()->next()->get().arguments.size(), 2);

	List<MethodInfo> signals;
	s->get_script_signal_list(&signals);
	names.clear();
	for (const List<MethodInfo>::Element *E = signals.front(); E; E = E->next()) {
		names.push_back(u8(E->get().name));
	}
	EXPECT_EQ(names, (std::vector<std::string>{ "aq_sig", "mq_sig", "zq_sig" }));
}

// The built-ins that reach outside the script: preload and load of another
// script, an engine class's handle making an object, weak and function
// references, hashing. Expected values are worked out by hand.
TEST_F(OVRuntimeTest, PreloadLoadNewWeakrefFuncrefHash) {
	install("pre_other", "extends Reference\nfunc value():\n\treturn 42\n");
	install("uses", "extends Reference\n"
	                "const Other = preload(\"res://pre_other.ov\")\n"
	                "func twice(a):\n"
	                "\treturn a * 2\n"
	                "func run():\n"
	                "\tprint(Other.new().value())\n"
	                "\tprint(load(\"res://pre_other.ov\") == Other)\n"
	                "\tvar r = Reference.new()\n"
	                "\tprint(r extends Reference)\n"
	                "\tvar w = weakref(r)\n"
	                "\tprint(w.get_ref() == r)\n"
	                "\tr = null\n"
	                "\tprint(w.get_ref() == null)\n"
	                "\tvar f = funcref(self, \"twice\")\n"
	                "\tprint(f.call_func(21))\n"
	                // djb2 of "abc"; of [1, 2]: one step for the array, one per element.
	                "\tprint(hash(\"abc\"), \" \", hash([1, 2]))\n");
	EXPECT_EQ(run("uses.ov"), "42\nTrue\nTrue\nTrue\nTrue\n42\n193485963 193377032\n");
}

namespace {

// What "run" of a script made from p_source prints and reports, then its
// value, with the interpreter's fast paths on or off.
std::string run_with_fast_paths_here(const std::string &p_source, bool p_fast) {
	const bool saved = OVFunction::fast_paths;
	OVFunction::fast_paths = p_fast;
	Ref<OVScript> script = make_script(p_source.c_str());
	OutputCapture out;
	if (script->valid) {
		Variant::CallError ce;
		Variant obj = script->_new(nullptr, 0, ce);
		Variant ret = obj.call("run");
		out.text += "= " + u8(ret.get_construct_string()) + "\n";
	} else {
		out.text += "<not compiled>\n";
	}
	OVFunction::fast_paths = saved;
	return out.text;
}

// The same on a thread with a stack large enough that recursion stops at the
// call-depth limit in both modes: the stored path takes more native stack
// per call, so under the sanitizers the native-stack guard would stop it
// sooner.
std::string run_with_fast_paths(const std::string &p_source, bool p_fast) {
	std::string result;
	struct Request {
		const std::string *source;
		bool fast;
		std::string *result;
	} request = { &p_source, p_fast, &result };
	pthread_attr_t attr;
	pthread_attr_init(&attr);
	pthread_attr_setstacksize(&attr, size_t(512) << 20);
	pthread_t thread;
	auto body = [](void *p_request) -> void * {
		Request *r = static_cast<Request *>(p_request);
		*r->result = run_with_fast_paths_here(*r->source, r->fast);
		return nullptr;
	};
	EXPECT_EQ(pthread_create(&thread, &attr, body, &request), 0);
	pthread_join(thread, nullptr);
	pthread_attr_destroy(&attr);
	return result;
}

} // namespace

// The int and real paths, range loops and direct calls against the stored
// code: each case prints the same, byte for byte, with the fast paths on and
// off, and what it prints is what the language gives.
// Objects that print their release, linked by `next`: chain(k, base) makes k
// of them numbered from base up, and returns the first.
#define LINKED_NOISY_NODES \
	"class Noisy:\n" \
	"\tvar n = 0\n" \
	"\tvar next = null\n" \
	"\tfunc _notification(what):\n" \
	"\t\tif what == 1:\n" \
	"\t\t\tprint(\"freed \", n)\n" \
	"func chain(k, base):\n" \
	"\tvar h = null\n" \
	"\tfor i in range(k):\n" \
	"\t\tvar z = Noisy.new()\n" \
	"\t\tz.n = base + k - 1 - i\n" \
	"\t\tz.next = h\n" \
	"\t\th = z\n" \
	"\treturn h\n"

// The body of a walk wN(base): the locals p_locals, then a walk through
// chain(3, base) by its links with locals, then the comparison p_test,
// which decides an if.
#define LINKED_WALK_THEN(p_locals, p_test) \
	p_locals \
	"\tvar m = chain(3, base)\n" \
	"\tvar o = m.next\n" \
	"\twhile o:\n" \
	"\t\tm = o\n" \
	"\t\to = m.next\n" \
	"\tif " p_test ":\n" \
	"\t\tprint(\"end \", m.n)\n" \
	"\tprint(\"after \", base)\n"

// Locals of each kind a comparison takes: ints, a text, an object.
#define WALK_LOCALS_OF_EACH_KIND "\tvar c = 0\n\tvar d = 1\n\tvar s = \"t\"\n\tvar q = self\n"
// What seventy calls of ty (a plain object's get_type, the script's first
// function) on freed objects print.
#define FREED_CALL "SCRIPT ERROR: ty (inline:3): Attempt to call function 'get_type' in base 'previously freed instance' on a null instance.\n"
#define TEN_FREED_CALLS FREED_CALL FREED_CALL FREED_CALL FREED_CALL FREED_CALL FREED_CALL FREED_CALL FREED_CALL FREED_CALL FREED_CALL
#define SEVENTY_FREED_CALLS TEN_FREED_CALLS TEN_FREED_CALLS TEN_FREED_CALLS TEN_FREED_CALLS TEN_FREED_CALLS TEN_FREED_CALLS TEN_FREED_CALLS
// A list holding a resource named "nm", the name, and the resource.
#define WALK_LOCALS_OF_A_RESOURCE "\tvar ea = [Resource.new()]\n\tea[0].set_name(\"nm\")\n\tvar w = \"nm\"\n\tvar r = ea[0]\n"

// Objects that print their release, for locals that read them out of a
// list: n numbers them; k holds a Keeper, whose release empties the list it
// names; reading v runs a getter that empties the list the object names.
// make(k) gives a list of k of them, numbered from 0; plain(k) the same of
// objects that run nothing when released.
#define BORROW_NOISY \
	"class Plain:\n" \
	"\tvar n = 0\n" \
	"func plain(k):\n" \
	"\tvar l = []\n" \
	"\tfor i in range(k):\n" \
	"\t\tvar z = Plain.new()\n" \
	"\t\tz.n = i\n" \
	"\t\tl.append(z)\n" \
	"\treturn l\n" \
	"class Keeper:\n" \
	"\tvar list = null\n" \
	"\tfunc _notification(what):\n" \
	"\t\tif what == 1 and list != null:\n" \
	"\t\t\tprint(\"keeper empties\")\n" \
	"\t\t\tlist.clear()\n" \
	"class Noisy:\n" \
	"\tvar n = 0\n" \
	"\tvar k = null\n" \
	"\tvar list = null\n" \
	"\tvar v = 0 setget set_v, get_v\n" \
	"\tfunc set_v(x):\n" \
	"\t\tv = x\n" \
	"\tfunc get_v():\n" \
	"\t\tif list != null:\n" \
	"\t\t\tprint(\"getter empties\")\n" \
	"\t\t\tlist.clear()\n" \
	"\t\t\tlist = null\n" \
	"\t\treturn v\n" \
	"\tfunc _notification(what):\n" \
	"\t\tif what == 1:\n" \
	"\t\t\tprint(\"freed \", n)\n" \
	"func make(k):\n" \
	"\tvar l = []\n" \
	"\tfor i in range(k):\n" \
	"\t\tvar z = Noisy.new()\n" \
	"\t\tz.n = i\n" \
	"\t\tz.v = i * 10\n" \
	"\t\tl.append(z)\n" \
	"\treturn l\n"

TEST_F(OVRuntimeTest, FastPathsEdgeCases) {
	struct Case {
		const char *name;
		const char *source; // the script after "extends Reference"
		const char *expected;
	};
	const Case cases[] = {
		{ "int wraps at 32 bits",
		  "func run():\n\tvar a = 2147483647\n\tvar b = -2147483648\n\tvar c = 46341\n"
		  "\tprint(a + 1, \" \", b - 1, \" \", c * c, \" \", 65536 * c * 65536, \" \", -b)\n",
		  "-2147483648 2147483647 -2147479015 0 -2147483648\n= null\n" },
		{ "INT_MIN over -1",
		  "func run():\n\tvar m = -2147483648\n\tvar n = -1\n\tprint(m / n, \" \", m % n, \" \", 7 / n, \" \", -7 % 3, \" \", -7 / 2)\n",
		  "-2147483648 0 -7 -1 -3\n= null\n" },
		{ "int and real mixed",
		  "func run():\n\tvar i = 7\n\tvar r = 2.0\n"
		  "\tprint(i / r, \" \", i * r, \" \", i - 0.5, \" \", r - i, \" \", i / 2, \" \", -r, \" \", typeof(i + r), \" \", typeof(i * 1))\n"
		  "\tvar b = true\n\tprint(b + 1, \" \", b < 2, \" \", 1 == b)\n",
		  "3.5 14 6.5 -5 3 -2 3 2\n2 True True\n= null\n" },
		// The same two locals hold two ints, an int and a real either way
		// round and two reals in turn, so each step sees every pair at one
		// site, and its temporaries change kind between rounds.
		{ "one site over every pair of ints and reals",
		  "func run():\n\tvar v = [3, -2, 0.5, 2.0, 4, 0.25]\n\tvar s = \"\"\n"
		  "\tfor i in range(6):\n\t\tvar x = v[i]\n\t\tvar y = v[(i + 1) % 6]\n"
		  "\t\ts += str(x + y) + \" \" + str(x - y) + \" \" + str(x * y) + \" \" + str(y / x) + \" \" + str(x < y) + \" \" + str(x >= y) + \";\"\n"
		  "\tprint(s)\n",
		  "1 5 -6 0 False True;-1.5 -2.5 -1 -0.25 True False;2.5 -1.5 1 4 True False;"
		  "6 -2 8 2 True False;4.25 3.75 1 0.0625 False True;3.25 -2.75 0.75 12 True False;\n= null\n" },
		{ "int division by zero",
		  "func run():\n\tvar z = 0\n\tprint(\"before\")\n\tprint(1 / z)\n\tprint(\"after\")\n",
		  "before\nSCRIPT ERROR: run (inline:5): Division By Zero in operator '/'.\n= null\n" },
		{ "int modulo by zero",
		  "func run():\n\tvar z = 0\n\treturn 5 % z\n",
		  "SCRIPT ERROR: run (inline:4): Division By Zero in operator '%'.\n= null\n" },
		{ "real division by zero and real modulo",
		  "func run():\n\tvar z = 0.0\n\tprint(1 / z, \" \", -1 / z, \" \", 0 / z != 0 / z)\n\tvar f = 5.5\n\treturn f % 2\n",
		  "inf -inf True\nSCRIPT ERROR: run (inline:6): Invalid operands 'float' and 'int' in operator '%'.\n= null\n" },
		{ "comparisons of mixed kinds",
		  "func run():\n\tvar i = 3\n\tvar r = 3.0\n\tvar n = null\n"
		  "\tprint(i == r, \" \", i < 3.5, \" \", r >= i, \" \", i != r, \" \", n == 0, \" \", \"3\" == \"3\")\n"
		  "\treturn i < \"4\"\n",
		  "True True True False False True\nSCRIPT ERROR: run (inline:7): Invalid operands 'int' and 'String' in operator '<'.\n= null\n" },
		// Each comparison deciding a branch both ways: `if` and `and` jump
		// on a false result, `or` on a true one; ints, reals and an int
		// constant.
		{ "comparisons that decide branches",
		  "func t(x, y):\n\tvar s = \"\"\n"
		  "\tif x < y:\n\t\ts += \"a\"\n\tif x <= y:\n\t\ts += \"b\"\n"
		  "\tif x > y:\n\t\ts += \"c\"\n\tif x >= y:\n\t\ts += \"d\"\n"
		  "\tif x == y:\n\t\ts += \"e\"\n\tif x != y:\n\t\ts += \"f\"\n"
		  "\tif x < y or x > y:\n\t\ts += \"g\"\n\tif x <= y and x >= y:\n\t\ts += \"h\"\n"
		  "\tif x < 3 or x > 3:\n\t\ts += \"i\"\n\tif x <= 3 and x >= 3:\n\t\ts += \"j\"\n"
		  "\tif x == 3 or x != 3 and x < 0:\n\t\ts += \"k\"\n"
		  "\treturn s\n"
		  "func run():\n"
		  "\tprint(t(2, 3), \" \", t(3, 2), \" \", t(3, 3), \" \", t(2.5, 3), \" \", t(3, 2.5), \" \", t(3.0, 3))\n"
		  "\treturn 0\n",
		  "abfgi cdfgjk bdehjk abfgi cdfgjk bdehjk\n= 0\n" },
		// The same with one side the fast step cannot reach in place
		// (self), which the stored operator compares; the test after it
		// still decides the branch.
		{ "comparisons with self deciding branches",
		  "func t(x):\n\tvar s = \"\"\n"
		  "\tif x == self:\n\t\ts += \"a\"\n\telif x != null and x != self:\n\t\ts += \"b\"\n"
		  "\tif self == x or x == null:\n\t\ts += \"c\"\n\tif self != x and null != x:\n\t\ts += \"d\"\n"
		  "\treturn s\n"
		  "func run():\n"
		  "\tprint(t(self), \" \", t(Reference.new()), \" \", t(null))\n"
		  "\treturn 0\n",
		  "ac bd c\n= 0\n" },
		// `and` and `or` deciding an `if`, `elif` or `while` jump on each
		// comparison in turn, the operands evaluated in the expression's
		// order and no further than it decides; real constants of whole
		// values compared as the reals they are (ints, reals, -0.0, NaN,
		// the int range's ends, a real past it).
		{ "and and or of comparisons deciding branches",
		  "var calls = \"\"\n"
		  "func f(v):\n"
		  "\tif v == v:\n"
		  "\t\tcalls += str(v) + \",\"\n"
		  "\telse:\n"
		  "\t\tcalls += \"nan,\"\n"
		  "\treturn v\n"
		  "func t(x, y):\n"
		  "\tvar s = \"\"\n"
		  "\tif x < 1.0 and y > -1.0:\n"
		  "\t\ts += \"a\"\n"
		  "\tif x < y or y < 0:\n"
		  "\t\ts += \"b\"\n"
		  "\tif (x > 0 and y > 0) or (x < 0 and y < 0):\n"
		  "\t\ts += \"c\"\n"
		  "\telse:\n"
		  "\t\ts += \"C\"\n"
		  "\tif x > 0 or y > 0 and x < 5:\n"
		  "\t\ts += \"d\"\n"
		  "\tif not (x == y) and x != 2.0:\n"
		  "\t\ts += \"e\"\n"
		  "\telif x >= 3.0 or y <= -2.0:\n"
		  "\t\ts += \"f\"\n"
		  "\telif x == 2.0 and (y == 0 or y == 1):\n"
		  "\t\ts += \"g\"\n"
		  "\tvar i = 0\n"
		  "\twhile i < 4 and x + i < 6.0 or i < 1:\n"
		  "\t\ti += 1\n"
		  "\ts += str(i)\n"
		  "\tif x > 2147483647.0 or x < -2147483648.0 or x == 0.5:\n"
		  "\t\ts += \"h\"\n"
		  "\tif x <= -0.0 and x >= 0.0:\n"
		  "\t\ts += \"z\"\n"
		  "\tif f(x) > 1 and f(y) < 1 or f(x + y) == 3:\n"
		  "\t\ts += \"i\"\n"
		  "\treturn s\n"
		  "func run():\n"
		  "\tvar z = 0.0\n"
		  "\tvar out = \"\"\n"
		  "\tfor p in [[0, 1], [2, 0], [-1, -2.0], [0.5, 3], [-0.0, 0], [z / z, 1], [7, -3.5], [2.0, 1], [2147483647, 1e10], [1.5, -1], [1, 1.0]]:\n"
		  "\t\tout += t(p[0], p[1]) + \" \"\n"
		  "\tprint(out, calls)\n"
		  "\treturn 0\n",
		  "abCde4z Cdg4i bce4 abcde4h aC4z Ce1 bCde1i cdg4i bcde4 bCde4i cd4 0,1,2,0,-1,-3,0.5,3.5,0,0,nan,nan,7,-3.5,2,1,3,2147483647,10000000000,12147483647,1.5,-1,1,2,\n= 0\n" },
		// The comparison that fails in such a condition reports as alone.
		{ "a failing comparison in a condition of and",
		  "func run():\n\tvar s = \"x\"\n\tvar k = 1\n\tif k > 0.0 and s < 2.0:\n\t\tprint(\"no\")\n\tprint(\"not reached\")\n",
		  "SCRIPT ERROR: run (inline:5): Invalid operands 'String' and 'float' in operator '<'.\n= null\n" },
		// `s = (s + x) % k` in one step: a sum that wraps before the
		// modulus, negative sums (the remainder takes the sign), a loop
		// that feeds the result back, the smallest divisor, a target
		// holding a string and a real operand (both the stored path).
		{ "sum then modulus by a constant",
		  "func run():\n\tvar s = 2147483000\n\tvar d = 1000\n\ts = (s + d) % 1000003\n"
		  "\tvar n = -7\n\tvar m = 3\n\tvar r = (n + m) % 5\n"
		  "\tvar t = 0\n\tfor i in range(10):\n\t\tt = (t + i) % 7\n"
		  "\tvar lo = -2147483648\n\tvar one = -1\n\tvar w = (lo + one) % 2\n"
		  "\tvar q = \"text\"\n\tq = (m + n) % 5\n"
		  "\tprint(s, \" \", r, \" \", t, \" \", w, \" \", q)\n"
		  "\tvar f = 2.5\n\ts = (f + m) % 5\n\tprint(\"after\")\n",
		  "-476855 -4 3 1 -4\nSCRIPT ERROR: run (inline:19): Invalid operands 'float' and 'int' in operator '%'.\n= null\n" },
		// Operands naming the language's globals, read in place by the
		// operators and comparisons: engine constants on either side, in
		// stored results and deciding branches, an engine class and a
		// number compared (the stored operator's report), and a loop whose
		// test stops holding when the tested value changes kind.
		{ "operators with the language's globals as operands",
		  "func run():\n\tvar o = Reference.new()\n\tvar i = 3\n\tvar r = 1.5\n"
		  "\tprint(typeof(o) == TYPE_OBJECT, \" \", typeof(i) == TYPE_OBJECT, \" \", typeof(r) != TYPE_REAL, \" \", TYPE_INT == typeof(i))\n"
		  "\tprint(i < TYPE_REAL, \" \", i + TYPE_INT, \" \", r * TYPE_REAL, \" \", PI > r, \" \", -PI < r, \" \", TYPE_OBJECT - i)\n"
		  "\tprint(o == Reference, \" \", Reference != null, \" \", Reference == Reference)\n"
		  "\tvar n = 0\n\twhile typeof(o) == TYPE_OBJECT:\n\t\tn += 1\n\t\tif n == 3:\n\t\t\to = n\n"
		  "\tif typeof(o) != TYPE_INT or n < TYPE_NIL:\n\t\tn = -1\n"
		  "\tprint(n)\n"
		  "\treturn i > Reference\n",
		  "True False False True\nFalse 5 4.5 True True 15\nFalse True True\n3\n"
		  "SCRIPT ERROR: run (inline:17): Invalid operands 'int' and 'Object' in operator '>'.\n= null\n" },
		{ "range with negative, zero and real arguments",
		  "func run():\n\tvar out = []\n"
		  "\tfor i in range(5, 0, -2):\n\t\tout.append(i)\n"
		  "\tfor i in range(0):\n\t\tout.append(100)\n"
		  "\tfor i in range(-3):\n\t\tout.append(101)\n"
		  "\tfor i in range(3, 3):\n\t\tout.append(102)\n"
		  "\tfor i in range(2.7):\n\t\tout.append(i)\n"
		  "\tfor i in range(-2147483647, -2147483648, -1):\n\t\tout.append(i)\n"
		  "\tfor i in range(2147483640, 2147483647, 3):\n\t\tout.append(i)\n"
		  "\tvar st = 2\n\tfor i in range(0, 5, st):\n\t\tout.append(i)\n"
		  "\tfor i in range(3):\n\t\ti += 10\n\t\tout.append(i)\n"
		  "\tprint(out)\n\tprint(range(3), \" \", range(4, 0, -3))\n",
		  "5, 3, 1, 0, 1, -2147483647, 2147483640, 2147483643, 2147483646, 0, 2, 4, 10, 11, 12\n0, 1, 2 4, 1\n= null\n" },
		{ "range loops with break, continue and nesting",
		  "func run():\n\tvar s = 0\n"
		  "\tfor i in range(10):\n\t\tif i == 2:\n\t\t\tcontinue\n\t\tif i == 6:\n\t\t\tbreak\n"
		  "\t\tfor j in range(i, 0, -1):\n\t\t\ts = s * 3 + j\n"
		  "\treturn s\n",
		  "= 1235716\n" },
		// Counting up by one takes a step of its own: the top and bottom of
		// the int range, empty ranges, a loop variable given a counted
		// value in the body (released by the next step), break and continue
		// as the body's first statement, a nested loop as the whole body.
		{ "range loops counting up by one",
		  "func run():\n\tvar out = []\n"
		  "\tfor i in range(2147483644, 2147483647):\n\t\tout.append(i)\n"
		  "\tfor i in range(-2147483648, -2147483646):\n\t\tout.append(i)\n"
		  "\tfor i in range(-2, 1):\n\t\tout.append(i)\n"
		  "\tfor i in range(5, 5):\n\t\tout.append(100)\n"
		  "\tfor i in range(-2147483648):\n\t\tout.append(101)\n"
		  "\tfor i in range(3):\n\t\ti = str(i) + \"s\"\n\t\tout.append(i)\n"
		  "\tfor i in range(2):\n\t\ti = [i]\n\t\tout.append(i)\n"
		  "\tfor i in range(6):\n\t\tif i % 2 == 0:\n\t\t\tcontinue\n\t\tif i == 5:\n\t\t\tbreak\n\t\tout.append(i)\n"
		  "\tfor i in range(3):\n\t\tfor j in range(i):\n\t\t\tout.append(i * 10 + j)\n"
		  "\tprint(out)\n",
		  "2147483644, 2147483645, 2147483646, -2147483648, -2147483647, -2, -1, 0, 0s, 1s, 2s, 0, 1, 1, 3, 10, 20, 21\n= null\n" },
		// A step held in a variable is read once, when the loop starts.
		{ "range loops with a variable step",
		  "func run():\n\tvar out = []\n\tvar st = -2\n"
		  "\tfor i in range(5, -1, st):\n\t\tst = 1\n\t\tout.append(i)\n"
		  "\tst = 2.5\n\tfor i in range(0, 6, st):\n\t\tout.append(i)\n"
		  "\tprint(out)\n\tst = 0\n\tfor i in range(0, 6, st):\n\t\tout.append(i)\n",
		  "5, 3, 1, 0, 2, 4\nERROR: step argument is zero!\nSCRIPT ERROR: run (inline:13): Invalid call. Nonexistent built-in function 'range'.\n= null\n" },
		{ "range with a zero step",
		  "func run():\n\tfor i in range(0, 10, 0):\n\t\tprint(i)\n\treturn 1\n",
		  "ERROR: step argument is zero!\nSCRIPT ERROR: run (inline:3): Invalid call. Nonexistent built-in function 'range'.\n= null\n" },
		{ "range of a string",
		  "func run():\n\tfor i in range(\"3\"):\n\t\tprint(i)\n",
		  "SCRIPT ERROR: run (inline:3): Invalid type in built-in function 'range'. Cannot convert argument 1 from String to float.\n= null\n" },
		// The name always means the built-in: a script cannot declare its own.
		{ "range cannot be shadowed", "func range(n):\n\treturn n\nfunc run():\n\treturn 1\n", "<not compiled>\n" },
		{ "range's array as a value",
		  "func run():\n\tvar r = range(3)\n\tr.append(9)\n\tvar s = 0\n\tfor i in r:\n\t\ts = s * 10 + i\n\treturn s\n",
		  "= 129\n" },
		// A loop's first step over a list: empty lists (the variable keeps
		// what it held), lists grown by the body, of texts, of lists, lists
		// read out of a dictionary, and an object the variable alone holds
		// when the next loop starts, let go as the first element replaces it.
		{ "first steps of loops over lists",
		  LINKED_NOISY_NODES
		  "func run():\n\tvar out = []\n\tvar lists = [[], [1, 2], [\"a\", \"b\"], [chain(1, 7), 8], [], [[3]], []]\n"
		  "\tfor l in lists:\n\t\tfor e in l:\n"
		  "\t\t\tif typeof(e) == TYPE_OBJECT:\n\t\t\t\tout.append(e.n)\n\t\t\t\tl.clear()\n\t\t\telse:\n\t\t\t\tout.append(e)\n"
		  "\t\t\tif typeof(e) == TYPE_INT and e < 3:\n\t\t\t\tl.append(e + 10)\n"
		  "\t\tprint(\"list \", l.size())\n"
		  "\tvar d = {\"k\": [5, 6], \"e\": []}\n"
		  "\tfor key in [\"e\", \"k\", \"e\"]:\n\t\tfor v in d[key]:\n\t\t\tout.append(v * 2)\n"
		  "\tprint(out)\n",
		  "list 0\nlist 4\nlist 2\nlist 0\nfreed 7\nlist 0\nlist 1\nlist 0\n1, 2, 11, 12, a, b, 7, 3, 10, 12\n= null\n" },
		// Loops started again over the list or dictionary they walked last
		// time (their container slot holds its record already), through
		// another holder of it, after it grew, and after the local was given
		// another one.
		{ "loops started again over the same list and dictionary",
		  "func run():\n\tvar l = [1, 2]\n\tvar m = l\n\tvar d = {\"a\": 1}\n\tvar e = d\n\tvar out = []\n"
		  "\tfor i in range(4):\n\t\tfor x in l:\n\t\t\tout.append(x)\n\t\tfor x in m:\n\t\t\tout.append(-x)\n"
		  "\t\tfor k in d:\n\t\t\tout.append(k)\n\t\tfor k in e:\n\t\t\tout.append(k + \"!\")\n"
		  "\t\tl.append(i + 10)\n\t\td[str(i)] = i\n"
		  "\t\tif i == 1:\n\t\t\tl = [7]\n\t\t\td = {\"z\": 0}\n\t\tout.append(\"|\")\n"
		  "\tprint(out)\n",
		  "1, 2, -1, -2, a, a!, |, 1, 2, 10, -1, -2, -10, 0, a, 0!, a!, |, 7, -1, -2, -10, -11, z, 0!, 1!, a!, |, 7, 12, -1, -2, -10, -11, 2, z, 0!, 1!, a!, |\n= null\n" },
		{ "calls of the script's own functions",
		  "var m = 1\n"
		  "func fib(n):\n\tif n < 2:\n\t\treturn n\n\treturn fib(n - 1) + fib(n - 2)\n"
		  "func bump(d):\n\tm += d\n"
		  "func two(a, b):\n\treturn a\n"
		  "func run():\n\tbump(4)\n\tprint(fib(15), \" \", m, \" \", self.fib(10))\n\treturn two(1)\n",
		  "610 5 55\nSCRIPT ERROR: run (inline:14): Invalid call to function 'two' in base 'Reference (inline.ov)'. Expected 2 arguments.\n= null\n" },
		// An int step that is the one argument of a call on self goes
		// straight into the callee's frame: wrapping, a real operand, a
		// default argument, a call whose result is dropped, recursion, and
		// an operand the step cannot take.
		{ "int steps passed to calls on self",
		  "var m = 0\n"
		  "func id(v):\n\treturn v\n"
		  "func two(a, b = 10):\n\treturn a * 100 + b\n"
		  "func count(n):\n\tif n <= 0:\n\t\treturn 0\n\treturn 1 + count(n - 1)\n"
		  "func bump(d):\n\tm += d\n"
		  "func run():\n\tvar i = 2147483647\n\tvar r = 2.5\n\tvar s = \"x\"\n\tbump(i - 2147483640)\n"
		  "\tprint(id(i + 1), \" \", id(r - 1), \" \", two(i - 2147483600), \" \", count(5), \" \", m)\n"
		  "\tprint(id(s - 1))\n",
		  "-2147483648 1.5 4710 5 7\nSCRIPT ERROR: run (inline:19): Invalid operands 'String' and 'int' in operator '-'.\n= null\n" },
		// `return a + b` and `return a - b` of two locals hand the result
		// straight to the call site: ints wrapping, reals and strings, a
		// result dropped, a failing operator, and the first call's own
		// return to its native caller.
		{ "returns of a sum or a difference",
		  "func add(a, b):\n\treturn a + b\n"
		  "func sub(a, b):\n\treturn a - b\n"
		  "func run():\n\tvar big = 2147483647\n\tadd(1, 2)\n"
		  "\tprint(add(big, 1), \" \", sub(-big, 2), \" \", add(1.5, 2), \" \", sub(2, 0.5), \" \", add(\"a\", \"b\"))\n"
		  "\tadd(1, \"s\")\n\tvar x = 3\n\tvar y = 4\n\treturn x - y\n",
		  "-2147483648 2147483647 3.5 1.5 ab\nSCRIPT ERROR: add (inline:3): Invalid operands 'int' and 'String' in operator '+'.\n= -1\n" },
		{ "an error on the first line inside an if",
		  "func run():\n\tvar z = 0\n\tif z == 0:\n\t\treturn 1 / z\n",
		  "SCRIPT ERROR: run (inline:5): Division By Zero in operator '/'.\n= null\n" },
		{ "int constant second operands",
		  "func run():\n\tvar m = -2147483648\n\tvar r = 7.5\n\tvar b = true\n\tvar z = 5\n"
		  "\tprint(m / -1, \" \", m % -1, \" \", m * 2, \" \", m - 1, \" \", r / 2, \" \", r * 2, \" \", r - 1, \" \", r + 1)\n"
		  "\tprint(r < 8, \" \", r == 7, \" \", m <= -2147483648, \" \", b == 1, \" \", b + 1, \" \", z > 5, \" \", z >= 5, \" \", z != 5)\n"
		  "\tvar n = null\n"
		  "\tprint(z % 3, \" \", -z % 3, \" \", z / -2, \" \", z / 2, \" \", n == 0)\n"
		  "\treturn r % 2\n",
		  "-2147483648 0 0 2147483647 3.75 15 6.5 8.5\nTrue False True True 2 False True False\n2 -2 -2 2 False\n"
		  "SCRIPT ERROR: run (inline:11): Invalid operands 'float' and 'int' in operator '%'.\n= null\n" },
		{ "resume of suspended calls",
		  "var held\n"
		  "func gen(n):\n\tvar got = yield()\n\tprint(\"got \", got)\n\tyield()\n\treturn n * 2\n"
		  "func drop():\n\tyield()\n\theld = null\n\treturn 5\n"
		  "func run():\n\tvar st = gen(4)\n\tst = st.resume(\"a\")\n\tst.resume()\n\tprint(st.is_valid())\n"
		  "\tvar again = gen(1)\n\tvar spent = again\n\tagain = again.resume()\n\tprint(spent.resume(), \" \", again.resume())\n"
		  "\theld = drop()\n\tprint(held.resume())\n"
		  "\tprint(Reference.new().has_method(\"resume\"))\n"
		  "\tvar two = gen(3)\n\ttwo.resume(1, 2)\n\treturn 1\n",
		  "got a\nFalse\ngot \nERROR: Condition ' !function ' is true. returned: Variant()\n 2\n5\nFalse\n"
		  "SCRIPT ERROR: run (inline:25): Invalid call to function 'resume' in base 'OVFunctionState'. Expected 1 arguments.\n= null\n" },
		// One call site reaching functions of several scripts, ones a
		// class inherits and values that are no script object, twice
		// over: what a site found for one target never answers for
		// another.
		{ "a call site reaching several classes",
		  "class A:\n\tfunc f(x):\n\t\treturn x + 1\n"
		  "class B:\n\tfunc f(x):\n\t\treturn x * 10\n"
		  "class C extends A:\n\tfunc g():\n\t\treturn f(100)\n"
		  "class D extends A:\n\tfunc f(x):\n\t\treturn -x\n"
		  "func call_f(o, x):\n\treturn o.f(x)\n"
		  "func run():\n"
		  "\tvar objs = [A.new(), B.new(), C.new(), D.new(), 5, Reference.new(), null, A.new()]\n"
		  "\tvar out = []\n"
		  "\tfor k in range(2):\n\t\tfor i in range(objs.size()):\n\t\t\tout.append(call_f(objs[i], i))\n"
		  "\tout.append(objs[2].g())\n\tprint(out)\n",
		  "SCRIPT ERROR: call_f (inline:15): Invalid call. Nonexistent function 'f' in base 'int'.\nSCRIPT ERROR: call_f (inline:15): Invalid call. Nonexistent function 'f' in base 'Reference'.\nSCRIPT ERROR: call_f (inline:15): Invalid call. Nonexistent function 'f' in base 'Nil'.\n"
		  "SCRIPT ERROR: call_f (inline:15): Invalid call. Nonexistent function 'f' in base 'int'.\nSCRIPT ERROR: call_f (inline:15): Invalid call. Nonexistent function 'f' in base 'Reference'.\nSCRIPT ERROR: call_f (inline:15): Invalid call. Nonexistent function 'f' in base 'Nil'.\n"
		  "1, 10, 3, -3, , , , 8, 1, 10, 3, -3, , , , 8, 101\n= null\n" },
		// A suspended call's values move to each new state: an object only
		// the frame holds, a string it grows, and a spent state kept aside.
		{ "values carried through several yields",
		  "var got = []\n"
		  "class Box:\n\tvar v = 0\n"
		  "func gen(n):\n\tvar box = Box.new()\n\tvar s = \"x\"\n"
		  "\tfor i in range(n):\n\t\tbox.v += i\n\t\ts += str(i)\n\t\tgot.append(yield())\n"
		  "\treturn str(box.v) + s\n"
		  "func run():\n\tvar st = gen(3)\n\tvar first = st\n\tvar k = 0\n"
		  "\twhile typeof(st) == 18:\n\t\tk += 1\n\t\tst = st.resume(k)\n"
		  "\tprint(first.is_valid(), \" \", got, \" \", first.resume())\n\treturn st\n",
		  "ERROR: Condition ' !function ' is true. returned: Variant()\nFalse 1, 2, 3 \n= \"3x012\"\n" },
		// Index reads and writes of a dictionary take a path of their own in
		// the executed form: plain and counted values over each other, the
		// slot holding the only reference to the dictionary read getting
		// its own value (`nest()[k]` reads into the call's slot), keys of
		// two kinds with one number, a missing key.
		{ "dictionary indexing",
		  "func nest():\n\treturn {\"in\": {\"x\": 7}}\n"
		  "func run():\n\tvar d = {}\n\tfor i in range(5):\n\t\td[i] = i * i\n"
		  "\td[1.0] = \"one\"\n\td[\"k\"] = [1, 2]\n"
		  "\tvar s = \"text\"\n\ts = d[3]\n\tvar t = 0\n\tt = d[1.0]\n"
		  "\tprint(d.size(), \" \", d[4], \" \", s, \" \", t, \" \", d[1], \" \", d[\"k\"][1])\n"
		  "\tvar k = \"in\"\n\tvar m = nest()[k]\n\td[2] += 10\n"
		  "\tprint(m[\"x\"], \" \", d[2])\n"
		  "\treturn d[99]\n",
		  "7 16 9 one 1 2\n7 14\nSCRIPT ERROR: run (inline:19): Invalid get index '99' (on base: 'Dictionary').\n= null\n" },
		// An int key of a dictionary in its dense form is read and written
		// in line: keys held, new keys within the buckets, the key that
		// resizes (the ninth), writes through a second name of the same
		// dictionary, a counted value replaced by a plain one, a negative
		// key (the form left for the map, keys then in bucket order), and a
		// missing key within the buckets.
		{ "dense dictionary indexing",
		  "func run():\n\tvar d = {}\n\tfor i in range(10):\n\t\td[i] = i * 3\n"
		  "\tvar e = d\n\te[2] = -1\n\te[10] = 5\n\td[9] += 1\n"
		  "\tprint(d[2], \" \", e[2], \" \", d.size(), \" \", e.size(), \" \", e[9], \" \", d.keys())\n"
		  "\tvar f = {}\n\tf[3] = \"x\"\n\tf[3] = 4\n\tf[0] = 1\n\tf[-1] = 2\n\tf[100] = 7\n"
		  "\tprint(f.keys(), \" \", f[3], \" \", f[-1], \" \", f[100])\n"
		  "\treturn d[5] + d[11]\n",
		  "-1 -1 11 11 28 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10\n0, 3, 100, -1 4 2 7\n"
		  "SCRIPT ERROR: run (inline:18): Invalid get index '11' (on base: 'Dictionary').\n= null\n" },
		// Int values under int keys are kept packed: read in line, as the
		// element of an element, walked, added to; a real written among
		// them; low keys erased until the table shrinks below a key held;
		// a missing key.
		{ "packed int dictionary values",
		  "func run():\n\tvar d = {}\n\tfor i in range(40):\n\t\td[i] = i * 2\n"
		  "\tvar g = [d, {}]\n\tvar x = g[0][7]\n\tvar s = 0\n\tfor k in d:\n\t\ts += d[k]\n\td[3] += 1\n"
		  "\tprint(x, \" \", s, \" \", d[3], \" \", d.size(), \" \", d.has(39), \" \", d.has(40))\n"
		  "\tvar e = {}\n\tfor i in range(20):\n\t\te[i] = i\n\te[5] = 0.5\n\te[6] = 7\n"
		  "\tprint(e[5], \" \", e[6], \" \", e[19], \" \", e.size())\n"
		  "\tvar h = {}\n\tfor i in range(100):\n\t\th[i] = i\n\tfor i in range(61):\n\t\th.erase(i)\n\th[99] += 1\n"
		  "\tprint(h.size(), \" \", h[61], \" \", h[99], \" \", h.keys())\n"
		  "\treturn d[40]\n",
		  "14 1560 7 40 True False\n0.5 7 19 20\n"
		  "39 61 100 64, 65, 66, 67, 68, 69, 70, 71, 72, 73, 74, 75, 76, 77, 78, 79, 80, 81, 82, 83, 84, 85, 86, 87, 88, 89, 90, 91, 92, 93, 94, 95, 96, 97, 98, 99, 61, 62, 63\n"
		  "SCRIPT ERROR: run (inline:26): Invalid get index '40' (on base: 'Dictionary').\n= null\n" },
		// Member reads into plain and counted slots, of plain and counted
		// values, and into the slot that holds the only reference to the
		// object read.
		{ "member reads of plain and counted values",
		  "class Cell:\n\tvar v = 3\n\tvar s = \"t\"\n\tvar next\n"
		  "func run():\n\tvar a = Cell.new()\n"
		  "\tvar x = a.s\n\tx = a.v\n\tvar y = a.v\n\ty = a.s\n\tvar z = 0\n\tz = a.v\n"
		  "\tvar o = Cell.new()\n\to.next = Cell.new()\n\to.next.v = 4\n\to = o.next\n"
		  "\tprint(x, \" \", y, \" \", z, \" \", o.v, \" \", o.next)\n",
		  "3 t 3 4 \n= null\n" },
		// An int or real result goes into a slot that holds its kind by its
		// value alone, into any other plain slot with its kind, and over a
		// counted value (a local, a member, an expression's slot) by the
		// path that releases it: a string, an array and an object in locals
		// are overwritten, a slot changes kind every step, and an
		// expression's slot holds a string before each int.
		{ "number results over values of every kind",
		  "var m = \"member\"\n"
		  "func run():\n\tvar out = []\n\tvar i = 9\n\tvar s = \"text\"\n\ts = i % 7\n\tout.append(s)\n"
		  "\tvar t = [1]\n\tt = i + i\n\tout.append(t)\n"
		  "\tvar r = 1.5\n\tvar o = Reference.new()\n\to = r * 2\n\tout.append(o)\n"
		  "\tvar x = 0\n\tfor k in range(4):\n\t\tif k % 2 == 0:\n\t\t\tx = k + 1\n\t\telse:\n\t\t\tx = k + 0.5\n\t\tout.append(x)\n"
		  "\tm = i % 4\n\tout.append(m)\n\tm = m + 0.25\n\tout.append(m)\n"
		  "\tfor k in range(3):\n\t\tout.append(str(k) + \"a\")\n\t\tout.append(k * 3 + 1)\n"
		  "\tprint(out)\n",
		  "2, 18, 3, 1, 1.5, 3, 3.5, 1, 1.25, 0a, 1, 1a, 4, 2a, 7\n= null\n" },
		// The line a step takes with it (a range loop's body, either side
		// of a test, after an assignment, an `if` body's two lines) is the
		// line each report gives.
		{ "lines taken with the step before them",
		  "func a():\n\tfor i in range(3):\n\t\tprint(10 / (1 - i))\n"
		  "func b():\n\tvar k = 0\n\twhile k < 3:\n\t\tprint(10 / (1 - k))\n\t\tk += 1\n"
		  "func c():\n\tvar k = 1\n\tk = k - 1\n\tprint(10 / k)\n"
		  "func d():\n\tvar k = 0\n\tif k > 0:\n\t\tk = 1\n\tprint(10 / k)\n"
		  "func e():\n\tvar k = 0\n\tif k == 0:\n\t\tprint(10 / k)\n"
		  "func run():\n\ta()\n\tb()\n\tc()\n\td()\n\te()\n",
		  "10\nSCRIPT ERROR: a (inline:4): Division By Zero in operator '/'.\n"
		  "10\nSCRIPT ERROR: b (inline:8): Division By Zero in operator '/'.\n"
		  "SCRIPT ERROR: c (inline:13): Division By Zero in operator '/'.\n"
		  "SCRIPT ERROR: d (inline:18): Division By Zero in operator '/'.\n"
		  "SCRIPT ERROR: e (inline:22): Division By Zero in operator '/'.\n= null\n" },
		// A remainder by an int constant above 1 is worked out by
		// multiplication, by one below 2 by the plain operator: every sign,
		// both extremes, divisors from 1 to INT_MAX and negative ones,
		// against the values C's % gives.
		{ "remainders by int constants",
		  "func run():\n"
		  "\tvar xs = [0, 1, -1, 6, 7, -7, 8, -8, 999, 1000, -1001, 65535, 65536, -65537, 1000002, 1000003, -1000004,"
		  " 2147483647, -2147483648, -2147483647, 123456789, -987654321]\n"
		  "\tvar out = []\n\tfor x in xs:\n"
		  "\t\tfor r in [x % 2, x % 3, x % 7, x % 1000, x % 65536, x % 1000003, x % 2147483647, x % 1, x % -3, x % -1, x % -7]:\n"
		  "\t\t\tout.append(r)\n"
		  "\tprint(out)\n",
		  "0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 0, 1, 0, 1, -1, -1, -1, -1, -1, -1, -1, 0, -1, 0, -1, 0, "
		  "0, 6, 6, 6, 6, 6, 0, 0, 0, 6, 1, 1, 0, 7, 7, 7, 7, 0, 1, 0, 0, -1, -1, 0, -7, -7, -7, -7, 0, -1, 0, 0, 0, 2, "
		  "1, 8, 8, 8, 8, 0, 2, 0, 1, 0, -2, -1, -8, -8, -8, -8, 0, -2, 0, -1, 1, 0, 5, 999, 999, 999, 999, 0, 0, 0, 5, "
		  "0, 1, 6, 0, 1000, 1000, 1000, 0, 1, 0, 6, -1, -2, 0, -1, -1001, -1001, -1001, 0, -2, 0, 0, 1, 0, 1, 535, "
		  "65535, 65535, 65535, 0, 0, 0, 1, 0, 1, 2, 536, 0, 65536, 65536, 0, 1, 0, 2, -1, -2, -3, -537, -1, -65537, "
		  "-65537, 0, -2, 0, -3, 0, 0, 3, 2, 16962, 1000002, 1000002, 0, 0, 0, 3, 1, 1, 4, 3, 16963, 0, 1000003, 0, 1, 0, "
		  "4, 0, -2, -5, -4, -16964, -1, -1000004, 0, -2, 0, -5, 1, 1, 1, 647, 65535, 477206, 0, 0, 1, 0, 1, 0, -2, -2, "
		  "-648, 0, -477207, -1, 0, -2, 0, -2, -1, -1, -1, -647, -65535, -477206, 0, 0, -1, 0, -1, 1, 0, 1, 789, 52501, "
		  "456420, 123456789, 0, 0, 0, 1, -1, 0, -3, -321, -26801, -651360, -987654321, 0, 0, 0, -3\n= null\n" },
		// `s += t` grows s in place: texts that share s's (an array's
		// elements, another variable) keep theirs, a member and s itself
		// can be appended, and a value that turns into a string mid-loop
		// takes the same path.
		{ "strings grown in place",
		  "var m = \"m\"\n"
		  "func run():\n\tvar s = \"\"\n\tvar kept = []\n"
		  "\tfor i in range(4):\n\t\ts += str(i)\n\t\tkept.append(s)\n"
		  "\tvar t = s\n\ts += \"!\"\n\ts = s + \"?\"\n\ts += s\n"
		  "\tm += \"e\"\n\tm = m + m\n"
		  "\tvar e = \"\"\n\te += \"\"\n\te += s\n"
		  "\tvar v = 1\n\tfor i in range(3):\n\t\tv = str(v)\n\t\tv += \"x\"\n"
		  "\tprint(kept, \" \", t, \" \", s, \" \", m, \" \", e, \" \", v)\n"
		  "\ts += 1\n",
		  "0, 01, 012, 0123 0123 0123!?0123!? meme 0123!?0123!? 1xxx\n"
		  "SCRIPT ERROR: run (inline:23): Invalid operands 'String' and 'int' in operator '+'.\n= null\n" },
		// Array index reads and writes take a path of their own in the
		// executed form: ints in range over plain and counted elements of a
		// script's (shared) array, a real index, a counted value read into
		// the slot holding the array, and the report of each miss. The
		// array rand_seed() gives is not shared: a copy holds the same
		// elements until one side writes, and the array written into
		// itself keeps the elements it had.
		{ "array indexing",
		  "func get_at(a, i):\n\treturn a[i]\n"
		  "func set_at(a, i):\n\ta[i] = 1\n"
		  "func run():\n\tvar a = [0, 1, \"two\", 3]\n\tvar b = a\n\tb[0] = 10\n\ta[1] = \"one\"\n\ta[2] = 2\n"
		  "\tvar r = 7\n\tr = a[1]\n\tvar t = \"t\"\n\tt = a[0]\n\ta[1.7] = 5\n"
		  "\tprint(a, \" \", b, \" \", r, \" \", t, \" \", a[2.2])\n"
		  "\tvar p = rand_seed(5)\n\tvar q = p\n\tq[0] = 1\n\tq[1] = 2\n\tp[0] = 3\n\tp[1] = p\n"
		  "\tprint(q, \" \", p[0], \" \", p[1][0], \" \", p[1][1] != 2)\n"
		  "\tvar n = [[4, 5]]\n\tn = n[0]\n\tprint(n, \" \", n[-0])\n"
		  "\tfor i in [-1, 4, -2147483648, \"x\", null]:\n\t\tget_at(a, i)\n\t\tset_at(a, i)\n"
		  "\treturn a\n",
		  "10, 5, 2, 3 10, 5, 2, 3 one 10 2\n1, 2 3 3 True\n4, 5 4\n"
		  "SCRIPT ERROR: get_at (inline:3): Invalid get index '-1' (on base: 'Array').\n"
		  "SCRIPT ERROR: set_at (inline:5): Invalid set index '-1' (on base: 'Array').\n"
		  "SCRIPT ERROR: get_at (inline:3): Invalid get index '4' (on base: 'Array').\n"
		  "SCRIPT ERROR: set_at (inline:5): Invalid set index '4' (on base: 'Array').\n"
		  "SCRIPT ERROR: get_at (inline:3): Invalid get index '-2147483648' (on base: 'Array').\n"
		  "SCRIPT ERROR: set_at (inline:5): Invalid set index '-2147483648' (on base: 'Array').\n"
		  "SCRIPT ERROR: get_at (inline:3): Invalid get index 'x' (on base: 'Array').\n"
		  "SCRIPT ERROR: set_at (inline:5): Invalid set index 'x' (on base: 'Array').\n"
		  "SCRIPT ERROR: get_at (inline:3): Invalid get index of type 'Nil' (on base: 'Array').\n"
		  "SCRIPT ERROR: set_at (inline:5): Invalid set index of type 'Nil' (on base: 'Array').\n"
		  "= [10, 5, 2, 3]\n" },
		// Index reads and writes of values that are neither a dictionary
		// nor an array go the general way in both forms.
		{ "indexing other kinds of values",
		  "func run():\n\tvar v = Vector2(1, 2)\n\tv[0] = 5\n\tv[\"y\"] = 7\n\tvar s = \"abc\"\n"
		  "\tprint(v[0], \" \", v[1], \" \", v[\"x\"], \" \", s[1])\n"
		  "\tv[2] = 1\n",
		  "5 7 5 b\nSCRIPT ERROR: run (inline:8): Invalid set index '2' (on base: 'Vector2').\n= null\n" },
		{ "index errors off dictionaries",
		  "func run():\n\tvar a = [1]\n\tprint(a[0])\n\ta[5] = 2\n",
		  "1\nSCRIPT ERROR: run (inline:5): Invalid set index '5' (on base: 'Array').\n= null\n" },
		// Calls between script functions lend the callee its frame's
		// values; what a callee does must end only the callee.
		{ "errors inside called functions",
		  "func inner(x):\n\tvar z = 0\n\treturn x / z\n"
		  "func middle(x):\n\tvar r = inner(x)\n\tprint(\"middle \", typeof(r))\n\treturn [r, x]\n"
		  "func one(a):\n\treturn a\n"
		  "func run():\n\tprint(middle(3))\n\tprint(one(1, 2))\n\tprint(\"after\")\n\treturn one()\n",
		  "SCRIPT ERROR: inner (inline:4): Division By Zero in operator '/'.\nmiddle 0\n, 3\n"
		  "SCRIPT ERROR: run (inline:13): Invalid call to function 'one' in base 'Reference (inline.ov)'. Expected 1 arguments.\n= null\n" },
		{ "yields inside nested calls",
		  "func leaf(k):\n\tvar got = yield()\n\treturn got * k\n"
		  "func mid(k):\n\tvar st = leaf(k)\n\tprint(\"mid \", typeof(st))\n\treturn st\n"
		  "func gen():\n\tvar a = yield()\n\tvar st = mid(a)\n\treturn st.resume(a + 1)\n"
		  "func run():\n\tvar st = mid(3)\n\tprint(st.resume(7))\n"
		  "\tvar g = gen()\n\tprint(g.resume(4))\n\treturn g.is_valid()\n",
		  "mid 18\n21\nmid 18\n20\n= false\n" },
		// The values a nested call holds move into its state at the yield
		// and are dropped once, by the state.
		{ "a nested call's values through its yield",
		  "func leaf(s):\n\tvar t = s + \"-\"\n\tvar got = yield()\n\treturn t + got\n"
		  "func run():\n\tvar st = leaf(\"a\")\n\tprint(st.resume(\"b\"))\n\treturn st.is_valid()\n",
		  "a-b\n= false\n" },
		// A suspended call's self moves into each new state and is still
		// there when it continues: calls on self, its own functions, and
		// self as the signal form's object.
		{ "self through several yields",
		  "signal ping\nvar n = 0\n"
		  "func gen():\n\tvar id = get_instance_ID()\n\tfor i in range(3):\n\t\tyield()\n\t\tn += 1\n"
		  "\t\tprint(get_instance_ID() == id, \" \", bump())\n"
		  "\tyield(self, \"ping\")\n\tprint(\"pinged \", self.bump())\n\treturn 1\n"
		  "func bump():\n\treturn n * 10\n"
		  "func run():\n\tvar st = gen()\n\tfor i in range(3):\n\t\tst = st.resume()\n"
		  "\tprint(typeof(st))\n\temit_signal(\"ping\")\n\treturn n\n",
		  "True 10\nTrue 20\nTrue 30\n18\npinged 30\n= 3\n" },
		// The signal form of yield inside called functions, at several
		// depths: its operands (self, a name passed down) are read before
		// the call's slots move into its state, and each continues with the
		// value the signal or a resume hands it.
		{ "yields on a signal inside called functions",
		  "signal ping\nsignal pong\nvar got = []\n"
		  "func _init():\n\tw(\"ping\")\n"
		  "func w(name):\n\tvar v = yield(self, name)\n\tgot.append(v)\n\treturn v * 2\n"
		  "func mid(name):\n\tvar st = w(name)\n\tgot.append(typeof(st))\n\treturn st\n"
		  "func deep(name, k):\n\tif k <= 0:\n\t\tvar a = yield(self, name)\n\t\tvar b = yield(self, name)\n"
		  "\t\tgot.append(a + b)\n\t\treturn a * b\n\treturn deep(name, k - 1)\n"
		  "func later(name, k):\n\tif k <= 0:\n\t\tvar a = yield()\n\t\tvar b = yield(self, name)\n"
		  "\t\tgot.append(a - b)\n\t\treturn b\n\treturn later(name, k - 1)\n"
		  "func run():\n\tmid(\"pong\")\n\tdeep(\"pong\", 3)\n"
		  "\temit_signal(\"ping\", 7)\n\temit_signal(\"pong\", 5)\n\temit_signal(\"pong\", 6)\n"
		  "\tvar d = later(\"ping\", 2)\n\td = d.resume(10)\n\tprint(typeof(d))\n\temit_signal(\"ping\", 4)\n\tprint(got)\n"
		  "\tvar e = yield(self, 3)\n",
		  "18\n18, 7, 5, 11, 6\nSCRIPT ERROR: run (inline:40): Second argument of yield() not a string (for signal name).\n= OVFunctionState.new()\n" },
		// A FuncRef's call_func runs a script function of its target in
		// the caller's loop: a counted target and one that is not (self in
		// _init, before its first count: held by its call lock),
		// self, a default argument, results kept and dropped, and what
		// the stored path reports: too many arguments, a method the target
		// lacks, a freed target, `free`, and a target whose last reference
		// the call drops.
		{ "calls through a funcref",
		  "var keep\nvar n = 0\n"
		  "class Acc:\n\tvar total = 0\n\tfunc add(v, w = 2):\n\t\ttotal += v * w\n\t\treturn total\n"
		  "class Plain:\n\tvar k = 3\n\tfunc times_k(v):\n\t\treturn v * k\n\tfunc free_self():\n\t\tfree()\n\t\treturn k\n"
		  "func _init():\n\tprint(\"init \", funcref(self, \"bump_n\").call_func(5))\n"
		  "func bump_n(v):\n\tn += v\n\treturn n\n"
		  "func attempt(f):\n\treturn f.call_func(1)\nfunc attempt0(f):\n\treturn f.call_func()\nfunc attempt3(f):\n\treturn f.call_func(1, 2, 3)\n"
		  "func release_keep(o):\n\tkeep = null\n\treturn o.total\n"
		  "func run():\n\tvar a = Acc.new()\n\tvar f = funcref(a, \"add\")\n\tvar g = funcref(self, \"bump_n\")\n"
		  "\tvar s = 0\n\tfor i in range(4):\n\t\ts += f.call_func(i, 3) + g.call_func(i)\n\tf.call_func(10)\n"
		  "\tvar p = Plain.new()\n\tvar h = funcref(p, \"times_k\")\n\tprint(s, \" \", a.total, \" \", h.call_func(7), \" \", funcref(p, \"free_self\").call_func())\n"
		  "\tprint(attempt3(f), \" \", attempt(funcref(a, \"nothing\")))\n\tp = null\n\tprint(attempt(h), \" \", attempt0(funcref(a, \"free\")))\n"
		  "\tkeep = Acc.new()\n\tprint(funcref(self, \"release_keep\").call_func(keep), \" \", keep)\n",
		  "init 5\nERROR: Can't 'free' a reference.\nSCRIPT ERROR: Plain.free_self (inline:14): Attempted to free a reference.\n60 38 21 \n"
		  "SCRIPT ERROR: attempt3 (inline:26): Invalid call to function 'call_func' in base 'FuncRef'. Expected 2 arguments.\n"
		  "SCRIPT ERROR: attempt (inline:22): Invalid call. Nonexistent function 'call_func' in base 'FuncRef'.\n \n"
		  "SCRIPT ERROR: attempt (inline:22): Attempt to call function 'call_func' in base 'FuncRef' on a null instance.\n"
		  "ERROR: Can't 'free' a reference.\n"
		  "SCRIPT ERROR: attempt0 (inline:24): Invalid call. Nonexistent function 'call_func' in base 'FuncRef'.\n \n0 \n= null\n" },
		// `o.call("name", ...)` and `o.callv("name", [...])` with a constant
		// name run the target's function in the caller's loop: results used
		// and dropped, a default argument, an inherited function, a yield
		// in the called function, an array that is not a literal, a script
		// with a `call` of its own, a native method by name, the target's script changed between two
		// calls of the same sites, and what the stored path reports: too
		// many and too few arguments, a name the target lacks, `free`, and
		// an error inside the called function.
		{ "calls by name",
		  "class Acc:\n\tvar total = 0\n\tfunc add(v, w = 2):\n\t\ttotal += v * w\n\t\treturn total\n"
		  "\tfunc gen(n):\n\t\tvar s = 0\n\t\tfor i in range(n):\n\t\t\ts += yield()\n\t\treturn s\n"
		  "class Other:\n\tfunc add(v, w = 2):\n\t\treturn -v\n"
		  "class Calls:\n\tfunc call(a, b = 0):\n\t\treturn \"own call \" + str(a)\n"
		  "class Sub extends Acc:\n\tfunc twice(v):\n\t\treturn add(v, 2) * 2\n"
		  "func too_many(o):\n\treturn o.call(\"add\", 1, 2, 3)\n"
		  "func too_few(o):\n\treturn o.callv(\"add\", [])\n"
		  "func missing(o):\n\treturn o.call(\"nothing\", 1)\n"
		  "func freeing(o):\n\treturn o.callv(\"free\", [])\n"
		  "func bad_operand(o):\n\treturn o.call(\"add\", \"s\", {})\n"
		  "func run():\n\tvar a = Acc.new()\n\tvar s = 0\n\tfor i in range(3):\n"
		  "\t\ts += a.call(\"add\", i, 3)\n\t\ts += a.callv(\"add\", [i, 5])\n\t\ta.call(\"add\", 1)\n\t\ta.callv(\"add\", [1])\n"
		  "\tvar args = [2, 2]\n\tprint(s, \" \", a.total, \" \", a.callv(\"add\", args))\n"
		  "\tvar st = a.call(\"gen\", 2)\n\tst = st.resume(4)\n\tprint(st.resume(5), \" \", typeof(a.callv(\"gen\", [1])))\n"
		  "\tvar sub = Sub.new()\n"
		  "\tprint(sub.call(\"twice\", 3), \" \", sub.callv(\"add\", [1, 1]), \" \", sub.call(\"get_instance_ID\") == sub.get_instance_ID())\n"
		  "\tvar c = Calls.new()\n\tprint(c.call(\"add\", 1), \" \", c.callv(\"add\", [2]))\n"
		  "\tvar o = Acc.new()\n\tvar out = []\n\tfor i in range(4):\n\t\tif i == 2:\n\t\t\to.set_script(Other)\n"
		  "\t\tout.append(o.call(\"add\", 5))\n\t\tout.append(o.callv(\"add\", [5, 1]))\n\tprint(out)\n"
		  "\tprint(too_many(a), \" \", too_few(a), \" \", missing(a), \" \", freeing(a), \" \", bad_operand(a), \" \", a.total)\n",
		  "73 36 40\n9 18\n12 7 True\nown call add \n10, 15, 25, 30, -5, -5, -5, -5\n"
		  "SCRIPT ERROR: too_many (inline:22): Invalid call to function 'add (via call)' in base 'Reference ()'. Expected 2 arguments.\n"
		  "SCRIPT ERROR: missing (inline:26): Invalid call. Nonexistent function 'nothing (via call)' in base 'Reference ()'.\n"
		  "ERROR: Can't 'free' a reference.\n"
		  "SCRIPT ERROR: Acc.add (inline:5): Invalid operands 'String' and 'Dictionary' in operator '*'.\n     40\n= null\n" },
		// emit_signal of a constant name reaches the emission directly, on
		// self and on another object: handlers on other objects and on
		// self, bound arguments, a one-shot connection, a handler that
		// disconnects the next one and one that changes what the arguments
		// were read from, a yield resumed by the signal, an undeclared
		// name, the emission's value used, counted arguments (released
		// after the emission), a script with an emit_signal of its own,
		// more arguments than an emission passes, and a handler's error.
		// Handlers of one object run in an order the engine leaves open, so
		// `cut` keeps its own list apart from the trail.
		{ "signals emitted by name",
		  "signal hit(v)\nsignal two(a, b)\nvar m = 1\nvar trail = []\nvar cuts = []\n"
		  "class Acc:\n\tsignal done(x)\n\tvar total = 0\n\tfunc add(v, w = 0):\n\t\ttotal += v + w\n"
		  "class Own:\n\tvar got = []\n\tfunc emit_signal(a, b = 0):\n\t\tgot.append(a)\n"
		  "func on_hit(v):\n\ttrail.append([\"hit\", v, m])\n\tm += 1\n"
		  "func cut(v, other):\n\tcuts.append([\"cut\", v])\n\tif is_connected(\"hit\", other, \"add\"):\n\t\tdisconnect(\"hit\", other, \"add\")\n"
		  "func on_two(a, b):\n\ttrail.append(a + b)\n"
		  "func bad(a, b):\n\treturn a.nope\n"
		  "func waits():\n\tvar got = yield(self, \"hit\")\n\ttrail.append([\"resumed\", got])\n"
		  "func run():\n\tvar a = Acc.new()\n\tvar b = Acc.new()\n"
		  "\tconnect(\"hit\", self, \"on_hit\")\n\tconnect(\"hit\", a, \"add\", [10])\n\tconnect(\"hit\", b, \"add\", [], CONNECT_ONESHOT)\n"
		  "\tfor i in range(3):\n\t\temit_signal(\"hit\", m)\n"
		  "\tprint(a.total, \" \", b.total, \" \", trail)\n\ttrail = []\n"
		  "\tconnect(\"hit\", self, \"cut\", [a])\n\twaits()\n\tvar r = emit_signal(\"hit\", 5)\n\temit_signal(\"hit\", 6)\n"
		  "\tprint(r, \" \", a.total, \" \", trail, \" \", cuts)\n\ttrail = []\n"
		  "\tconnect(\"two\", self, \"on_two\")\n\temit_signal(\"two\", 1, 2)\n\temit_signal(\"two\", \"x\", str(m))\n\temit_signal(\"two\", 1, 2, 3, 4, 5, 6, 7)\n\temit_signal(\"nothing\", 1)\n"
		  "\ta.connect(\"done\", b, \"add\")\n\ta.emit_signal(\"done\", 4)\n\tprint(trail, \" \", b.total)\n"
		  "\tvar o = Own.new()\n\to.emit_signal(\"done\", 1)\n\tprint(o.got)\n"
		  "\tdisconnect(\"two\", self, \"on_two\")\n\tconnect(\"two\", self, \"bad\")\n\temit_signal(\"two\", 1, 2)\n\tprint(\"end\")\n",
		  "36 1 hit, 1, 1, hit, 2, 2, hit, 3, 3\n 51 hit, 5, 4, resumed, 5, hit, 6, 5 cut, 5, cut, 6\n3, x6 5\ndone\n"
		  "SCRIPT ERROR: bad (inline:26): Invalid get index 'nope' (on base: 'int').\nend\n= null\n" },
		// Elements of elements read in place into the temporary both GETs
		// share: arrays and dictionaries inside each other, the outer one
		// a call's result, and each way the direct reads step aside for
		// the stored GET (a real index, an index out of range, a string
		// inside).
		{ "elements of elements",
		  "func rows():\n\treturn [[1, 2], {\"k\": [7]}]\n"
		  "func run():\n\tvar g = [[1, 2, 3], [4, 5, 6]]\n\tvar d = {\"a\": [10, 20], 3: {\"b\": 30}}\n\tvar s = 0\n"
		  "\tfor i in range(2):\n\t\tfor j in range(3):\n\t\t\ts = s * 2 + g[i][j]\n"
		  "\tprint(s, \" \", d[\"a\"][1], \" \", d[3][\"b\"], \" \", rows()[1][\"k\"][0], \" \", g[1][1.5], \" \", [\"text\"][0][1])\n"
		  "\tg[1][2] = 60\n\tprint(g)\n\tprint(d[\"a\"][5])\n",
		  "120 20 30 7 5 e\n1, 2, 3, 4, 5, 60\n"
		  "SCRIPT ERROR: run (inline:14): Invalid get index '5' (on base: 'Array').\n= null\n" },
		// A variable read in its own initial value is Nil, whatever an
		// earlier expression left in its slot (here the list `a`, which
		// would have been put into itself).
		{ "a variable read in its own initial value",
		  "func run():\n\tvar a = [1]\n\tvar e = a\n\tvar b = a.push_back(b)\n\tprint(a, \" \", typeof(b), \" \", e.size())\n"
		  "\tvar c = [c, 2]\n\tvar d = {\"k\": d}\n\tvar q = str(q) + \"!\"\n\tvar size = c.size()\n\tprint(c, \" \", d, \" \", q, \" \", size)\n",
		  "1,  0 2\n, 2 (k:) ! 2\n= null\n" },
		// `has` writing its result over a slot that holds an object's last
		// count, a list holding one, a text, or a temporary still sharing a
		// record read out of a list (whose replacement then frees it): each
		// released after the lookup, where the stored call's write releases
		// it.
		{ "has over slots that held objects",
		  "class Noisy:\n\tvar n = 0\n\tfunc _notification(what):\n\t\tif what == 1:\n\t\t\tprint(\"freed \", n)\n"
		  "func run():\n\tvar d = {\"a\": 1, 2: 3}\n\tvar r = Noisy.new()\n\tr.n = 1\n\tprint(\"before\")\n\tr = d.has(\"a\")\n\tprint(\"after \", r)\n"
		  "\tvar q = [Noisy.new()]\n\tq[0].n = 2\n\tvar t = q\n\tq = null\n\tt = d.has(5)\n\tprint(t)\n"
		  "\tvar m = {}\n\tfor i in range(3):\n\t\tvar k = Noisy.new()\n\t\tk.n = 10 + i\n\t\tif m.has(i - 1):\n\t\t\tprint(\"seen \", i - 1)\n\t\tk = m.has(i)\n\t\tm[i] = k\n"
		  "\tvar s = \"text\"\n\ts = m.has(1)\n\tprint(m, \" \", s)\n"
		  "\tvar recs = [{\"name\": \"a\"}, {\"name\": \"b\"}]\n\tvar tot = {}\n"
		  "\tfor k in range(4):\n\t\tvar it = recs[k % 2]\n\t\tvar nm = it[\"name\"]\n"
		  "\t\tif tot.has(nm):\n\t\t\ttot[nm] += 1\n\t\telse:\n\t\t\ttot[nm] = 1\n\t\trecs[k % 2] = {\"name\": nm + \"x\", \"o\": Noisy.new()}\n"
		  "\tprint(tot)\n",
		  "before\nfreed 1\nafter True\nFalse\nfreed 2\nfreed 10\nseen 0\nfreed 11\nseen 1\nfreed 12\n(0:False), (1:False), (2:False) True\n"
		  "freed 0\n(a:1), (ax:1), (b:1), (bx:1)\nfreed 0\nfreed 0\nfreed 0\n= null\n" },
		// Elements of elements at an index worked out between the two reads
		// (`g[i][j - 1]`): arrays and dictionaries inside each other, the
		// outer one a call's result, an index that wraps, and each way the
		// stored steps run instead (a real operand, a text inside, an index
		// out of range, a slot that held a text).
		{ "elements of elements at a worked-out index",
		  "func rows():\n\treturn [[1, 2], {\"k\": [7, 8]}]\n"
		  "func run():\n\tvar g = [[1, 2, 3], [4, 5, 6]]\n\tvar d = {\"a\": [10, 20], 3: {\"b\": 30, 4: 40}}\n\tvar s = 0\n"
		  "\tfor i in range(2):\n\t\tfor j in range(1, 3):\n\t\t\ts = s * 2 + g[i][j - 1] + g[i][j + 0] * 3\n"
		  "\tvar k = 3\n\tvar r = 1.5\n\tvar t = \"x\"\n\tt = k - 2\n"
		  "\tprint(s, \" \", d[\"a\"][k - 2], \" \", d[3][k + 1], \" \", rows()[1][\"k\"][k - 2], \" \", g[1][r - 0.5], \" \", [\"text\"][0][k - 2], \" \", g[t][t - 1])\n"
		  "\tvar m = 2147483647\n\tprint(g[0][m + 1])\n\tprint(\"end\")\n",
		  "161 20 40 8 5 e 4\nSCRIPT ERROR: run (inline:17): Invalid get index '-2147483648' (on base: 'Array').\n= null\n" },
		// The same with an index of several steps between the reads
		// (`g[at / w][at % w]`, `g[y][x + dx]`, `g[i][j * 2 + 1]`), one of
		// them writing over the first read's index: every operator's
		// result, a dictionary row, a bit step, and each way the stored
		// steps take over part-way (a real operand, a zero divisor, whose
		// report is the operator's, an index out of range, a text index).
		{ "elements of elements at an index of several steps",
		  "func run():\n\tvar g = [[1, 2, 3], [4, 5, 6], [7, 8, 9]]\n\tvar d = {0: [10, 20, 30], \"k\": [40, 50, 60]}\n\tvar w = 3\n\tvar s = 0\n"
		  "\tfor at in range(9):\n\t\ts = s * 3 + g[at / w][at % w]\n"
		  "\tvar dx = -1\n\tvar y = 2\n\tvar x = 1\n\tvar z = 0\n\tvar r = 1.0\n"
		  "\tprint(s, \" \", g[y][x + dx], \" \", g[y - 1][x * 2], \" \", g[x][(x + 5) % 4 - 1], \" \", g[y][x & 1], \" \", d[z][y * 2 - 3 + z])\n"
		  "\tvar m = -2147483648\n\tvar n = -1\n"
		  "\tprint(g[x][x * 2 - r], \" \", d[\"k\"][-7 / (x - 5) - 1], \" \", g[2][m / n + 2147483647 + 1], \" \", g[0][m % n])\n"
		  "\tprint(g[1][(x + 1) % z])\n\tprint(\"end\")\n",
		  "14757 7 6 5 8 20\n5 40 7 1\nSCRIPT ERROR: run (inline:18): Division By Zero in operator '%'.\n= null\n" },
		// A row's has() answered where the row lies (`seen[y].has(x)`):
		// rows of a list and of a dictionary, the key the row's own index,
		// a miss, a row replaced meanwhile, and a row of another kind at
		// the same call, which the stored steps report.
		{ "a row's has() where it lies",
		  "func run():\n\tvar seen = [{1: true, \"a\": 0}, {}, {2: null}]\n\tvar by = {\"k\": {\"k\": 1}, 3: {}}\n\tvar n = 0\n"
		  "\tfor y in range(3):\n\t\tfor x in range(3):\n\t\t\tif seen[y].has(x):\n\t\t\t\tn = n * 10 + y * 3 + x + 1\n"
		  "\tvar k = \"k\"\n\tvar t = by[k].has(k)\n\tvar u = by[3].has(k)\n\tseen[1] = {0: 1}\n\tvar v = seen[1].has(0)\n"
		  "\tprint(n, \" \", t, \" \", u, \" \", v, \" \", seen[0].has(\"a\"))\n"
		  "\tseen[2] = [2]\n\tfor y in range(3):\n\t\tprint(seen[y].has(2))\n\tprint(\"end\")\n",
		  "29 True False True True\nFalse\nFalse\nSCRIPT ERROR: run (inline:18): Invalid call. Nonexistent function 'has' in base 'Array'.\n= null\n" },
		// A queue's push_back() and size() on an IntArray or a RealArray
		// at one site each: ints and reals into both kinds (a real into an
		// IntArray goes the wrapper's way), a copy taken before the pushes
		// keeps its own elements, a result kept (null), another kind at the
		// same site, and a text, which the IntArray takes as the wrapper
		// converts it.
		{ "pushes and sizes of int and real arrays",
		  "func run():\n\tvar qs = [IntArray(), FloatArray(), IntArray([7]), []]\n\tvar vals = [3, 2.5, -4, 1.75]\n\tvar old = qs[2]\n\tvar n = 0\n"
		  "\tfor i in range(4):\n\t\tvar q = qs[i]\n\t\tfor v in vals:\n\t\t\tq.push_back(v)\n\t\t\tn += q.size()\n\t\tprint(q)\n"
		  "\tvar q = qs[0]\n\tvar r = q.push_back(9)\n\tprint(n, \" \", old, \" \", r, \" \", q.size(), \" \", qs[0].size())\n"
		  "\tfor v in [5, \"x\"]:\n\t\tq.push_back(v)\n\t\tprint(q.size())\n\tprint(\"end\")\n",
		  "3, 2, -4, 1\n3, 2.5, -4, 1.75\n7, 3, 2, -4, 1\n3, 2.5, -4, 1.75\n44 7  1 0\n2\n3\nend\n= null\n" },
		// Elements read where they lie: a list's element as a dictionary's
		// key or another list's index (`d[a[i]]`), and copied straight into
		// a local (`var k = a[i]`). The temporaries the stored path would
		// leave holding an object keep it alive as it does ("freed" prints
		// where the stored path frees it), one holding an object before is
		// dropped where the stored path drops it (before "after"), objects
		// read by a loop's index held by the temporary until the next read
		// (`var q = objs[i]`), a list assigned its own element, and misses
		// that report as the stored GET.
		{ "elements read where they lie",
		  "class Noisy:\n\tvar n = 0\n\tfunc _notification(what):\n\t\tif what == 1:\n\t\t\tprint(\"freed \", n)\n"
		  "func noisy(n):\n\tvar z = Noisy.new()\n\tz.n = n\n\treturn z\n"
		  "func run():\n\tvar keys = [\"a\", \"b\", \"c\"]\n\tvar d = {\"a\": 1, \"b\": 2, \"c\": 3, 1: \"one\", \"one\": 7}\n\tvar s = 0\n"
		  "\tfor i in range(3):\n\t\tvar key = keys[i]\n\t\td[key] = d[key] + d[keys[(i + 1) % 3]]\n\t\ts = s * 10 + d[keys[i]]\n"
		  "\tvar n = [1, 0]\n\tvar m = d[n[0]]\n\tprint(s, \" \", m, \" \", n[n[0]], \" \", d[d[1]], \" \", d[keys[1.5]])\n"
		  "\tvar t = [\"text\"]\n\tt = t[0]\n\tprint(t)\n"
		  "\tvar k = \"\"\n\tvar y = null\n\tvar a = [noisy(1)]\n\ty = a[0]\n\ta = n\n\ty = null\n\tk = keys[0]\n\tprint(\"after \", k)\n"
		  "\tvar o = noisy(2)\n\tvar od = {o: \"val\"}\n\tvar oa = [o]\n\tvar got = od[oa[0]]\n\toa.clear()\n\tod.clear()\n\to = null\n\tprint(\"got \", got)\n"
		  "\tvar ia = IntArray([4, 5])\n\tvar v = ia[1]\n\tprint(v, \" \", d[keys[0]])\n"
		  "\tvar objs = [noisy(3), noisy(4)]\n\tfor i in range(2):\n\t\tvar q = objs[i]\n\t\tobjs[i] = null\n\t\tq = null\n\t\tprint(\"read \", i)\n"
		  "\tprint(d[keys[3]])\n",
		  "356 one 0 7 5\ntext\nfreed 1\nafter a\ngot val\nfreed 2\n5 3\nread 0\nfreed 3\nread 1\n"
		  "SCRIPT ERROR: run (inline:50): Invalid get index '3' (on base: 'Array').\nfreed 4\n= null\n" },
		// Members of other objects written straight into their slots: a
		// plain member, one with a setter (called), one of the base
		// class, self.member, a member the object lacks, and an old value
		// whose release runs its notification.
		{ "members of other objects written",
		  "class Noisy:\n\tfunc _notification(what):\n\t\tif what == 1:\n\t\t\tprint(\"freed\")\n"
		  "class Base:\n\tvar b = 1\n"
		  "class P extends Base:\n\tvar x = 0\n\tvar w = 0 setget set_w\n\tfunc set_w(v):\n\t\tw = v * 10\n"
		  "var m = 0\n"
		  "func run():\n\tvar p = P.new()\n\tfor i in range(3):\n\t\tp.x = p.x + i\n\t\tp.w = i\n\t\tp.b = p.b * 3\n\t\tself.m = m + p.x\n"
		  "\tp.x = Noisy.new()\n\tp.x = 5\n\tprint(p.x, \" \", p.w, \" \", p.b, \" \", m)\n\tp.nothing = 1\n",
		  "freed\n5 20 27 4\nSCRIPT ERROR: run (inline:24): Invalid set index 'nothing' (on base: 'Reference ()').\n= null\n" },
		// `for` over an array's elements read in place: the array changed
		// in place, grown and shrunk inside the loop, elements of every
		// kind, and the array emptied under the loop (its last element
		// then held by the iterator alone, released when the call ends).
		{ "for over the elements of arrays",
		  "class Noisy:\n\tvar n = 0\n\tfunc _notification(what):\n\t\tif what == 1:\n\t\t\tprint(\"freed \", n)\n"
		  "func run():\n\tvar a = [1, \"s\", 2.5, [3], null]\n\tvar out = []\n\tfor e in a:\n\t\tout.append(e)\n"
		  "\tvar b = [1, 2, 3]\n\tfor e in b:\n\t\tif e == 1:\n\t\t\tb.append(4)\n\t\t\tb[1] = 20\n\t\tif e == 3:\n\t\t\tb.remove(0)\n\t\tout.append(e)\n"
		  "\tvar c = []\n\tfor i in range(2):\n\t\tvar z = Noisy.new()\n\t\tz.n = i\n\t\tc.append(z)\n"
		  "\tfor e in c:\n\t\tc.clear()\n\t\tprint(\"in \", e.n)\n\tprint(out)\n",
		  "in 0\n1, s, 2.5, 3, , 1, 20, 3\nfreed 0\nfreed 1\n= null\n" },
		{ "a script detached inside nested calls",
		  "func detach():\n\tset_script(null)\n\treturn 1\n"
		  "func mid():\n\tvar r = detach()\n\tprint(\"mid after\")\n\treturn r\n"
		  "func run():\n\tvar r = mid()\n\tprint(\"run after\")\n\treturn r\n",
		  "= null\n" },
		{ "the last reference to a callee dropped by the callee",
		  "var keep\n"
		  "class Inner:\n\tvar v = 5\n\tfunc drop(o):\n\t\to.keep = null\n\t\tprint(\"dropped \", v)\n\t\treturn v + again()\n"
		  "\tfunc again():\n\t\treturn v * 10\n"
		  "func run():\n\tkeep = Inner.new()\n\tvar r = keep.drop(self)\n\treturn [r, keep]\n",
		  "dropped 5\n= [55, null]\n" },
		// A callee on another object whose script goes while it runs, reached
		// each way a call is made: a method call, through a funcref, as a
		// signal's target, twice on one object at once, and resumed after a
		// yield. Each such call ends where its instance went; its callers go
		// on.
		{ "another object's script detached inside its own calls",
		  "signal hit(o)\n"
		  "class Inner:\n\tvar v = 5\n"
		  "\tfunc cut(o):\n\t\to.detach(self)\n\t\tprint(\"after cut \", v)\n\t\treturn v\n"
		  "\tfunc twice(o, other):\n\t\tvar r = other.cut(o)\n\t\tprint(\"after twice \", v)\n\t\treturn r\n"
		  "\tfunc outer(o):\n\t\tvar r = o.bounce(self)\n\t\tprint(\"after outer \", v)\n\t\treturn r\n"
		  "\tfunc gen(o):\n\t\tvar x = yield()\n\t\to.detach(self)\n\t\tprint(\"after resume \", x)\n\t\treturn x\n"
		  "func detach(x):\n\tx.set_script(null)\n"
		  "func bounce(x):\n\treturn x.cut(self)\n"
		  "func run():\n"
		  "\tvar a = Inner.new()\n\tprint(\"method \", a.cut(self), \" \", a.get_script() == null)\n"
		  "\tvar b = Inner.new()\n\tvar f = funcref(b, \"cut\")\n\tprint(\"funcref \", f.call_func(self))\n"
		  "\tvar c = Inner.new()\n\tconnect(\"hit\", c, \"cut\")\n\temit_signal(\"hit\", self)\n\tprint(\"signal \", c.get_script() == null)\n"
		  "\tvar d = Inner.new()\n\tprint(\"nested \", d.outer(self))\n"
		  "\tvar e = Inner.new()\n\tvar e2 = Inner.new()\n\tprint(\"two \", e.twice(self, e2), \" \", e.v)\n"
		  "\tvar g = Inner.new()\n\tvar st = g.gen(self)\n\tprint(\"resumed \", st.resume(3), \" \", st.is_valid())\n"
		  "\treturn 0\n",
		  "method  True\nfuncref \nsignal True\nnested \nafter twice 5\ntwo  5\nresumed  False\n= 0\n" },
		// Calls on other objects that end plainly (a plain result or none,
		// plain slots): the caller's self, members and script are its own
		// again after each, whatever the receiver (a local, a member, a
		// funcref's target) and whatever the result's slot held; nil where
		// the callee ends without a return.
		{ "calls on other objects that end plainly",
		  "class Acc:\n\tvar total = 0\n\tvar name = \"acc\"\n"
		  "\tfunc add(v):\n\t\ttotal += v\n\tfunc get_total():\n\t\treturn total\n"
		  "\tfunc half():\n\t\treturn total / 2.0\n\tfunc label():\n\t\treturn name\n"
		  "var keep = null\nvar mine = 7\n"
		  "func mine_plus(k):\n\treturn mine + k\n"
		  "func run():\n\tvar a = Acc.new()\n\tkeep = Acc.new()\n\tvar s = \"text\"\n\tvar n = 0\n"
		  "\tfor i in range(5):\n\t\ta.add(i)\n\t\tkeep.add(i * 2)\n\t\tn = a.get_total() + mine_plus(i)\n\t\ts = a.add(1)\n"
		  "\tvar f = funcref(keep, \"add\")\n\tf.call_func(100)\n\tvar g = funcref(a, \"get_total\")\n"
		  "\tprint(a.total, \" \", keep.total, \" \", n, \" \", s, \" \", keep.half(), \" \", a.label(), \" \", g.call_func(), \" \", mine_plus(1), \" \", keep.get_total())\n"
		  "\treturn n\n",
		  "15 120 25  60 acc 15 8 120\n= 25\n" },
		// The caller's script detached by a callee on another object that
		// then returns a plain value or nothing: the caller ends there, its
		// own caller goes on.
		{ "a caller's script detached by a callee that returns plainly",
		  "class Caller:\n\tvar w = 1\n\tfunc go(i, how):\n\t\tvar r = i.cut(self, how)\n\t\tprint(\"caller after \", r, w)\n\t\treturn r\n"
		  "class Inner:\n\tvar v = 5\n\tfunc cut(o, how):\n\t\to.set_script(null)\n\t\tif how == 1:\n\t\t\treturn v\n"
		  "func run():\n\tvar c1 = Caller.new()\n\tprint(\"a \", c1.go(Inner.new(), 1), \" \", c1.get_script() == null)\n"
		  "\tvar c2 = Caller.new()\n\tprint(\"b \", c2.go(Inner.new(), 0))\n\treturn 0\n",
		  "a  True\nb \n= 0\n" },
		// A base function run on instances of its own class and of four
		// derived ones (more than keep their constants), in turn at the same
		// sites: a derived class's own constant of the name comes first, one
		// without it sees the base's, and `Class.new()` of a class constant
		// makes that class, whichever derived class asked first.
		{ "class constants of base functions run on derived instances",
		  "class Made:\n\tvar tag = \"made\"\n"
		  "class Base:\n\tconst K = 1\n\tfunc k():\n\t\treturn K\n\tfunc made():\n\t\treturn Made.new().tag\n"
		  "class D1 extends Base:\n\tconst K = 10\n"
		  "class D2 extends Base:\n\tconst K = 20\n"
		  "class D3 extends Base:\n\tvar x = 0\n"
		  "class D4 extends Base:\n\tconst K = 40\n"
		  "func run():\n\tvar objs = [D1.new(), Base.new(), D2.new(), D3.new(), D4.new(), D1.new()]\n\tvar out = []\n"
		  "\tfor r in range(3):\n\t\tfor o in objs:\n\t\t\tout.append(o.k())\n\t\t\tout.append(o.made())\n"
		  "\treturn out\n",
		  "= [10, \"made\", 1, \"made\", 20, \"made\", 1, \"made\", 40, \"made\", 10, \"made\", "
		  "10, \"made\", 1, \"made\", 20, \"made\", 1, \"made\", 40, \"made\", 10, \"made\", "
		  "10, \"made\", 1, \"made\", 20, \"made\", 1, \"made\", 40, \"made\", 10, \"made\"]\n" },
		{ "recursion beyond the limit through two objects",
		  "class Other:\n\tfunc ping(o, n):\n\t\treturn o.pong(self, n + 1)\n"
		  "func pong(x, n):\n\treturn x.ping(self, n)\n"
		  "func run():\n\tprint(\"start\")\n\treturn pong(Other.new(), 0)\n",
		  "start\nSCRIPT ERROR: Other.ping (inline:3): Stack overflow: too many nested script calls.\n= null\n" },
		{ "a constant a class lacks, named by its class",
		  "func run():\n\tprint(Reference.new() != null)\n\treturn Reference.NO_SUCH\n",
		  "True\nSCRIPT ERROR: run (inline:4): Invalid get index 'NO_SUCH' (on base: 'Reference').\n= null\n" },
		{ "recursion beyond the limit",
		  "func deep(n):\n\treturn deep(n + 1)\n"
		  "func run():\n\tprint(\"start\")\n\treturn deep(0)\n",
		  "start\nSCRIPT ERROR: deep (inline:2): Stack overflow: too many nested script calls.\n= null\n" },
		// Calls that omit arguments start at their default's entry; one
		// that omits a required one is refused.
		{ "calls with default arguments",
		  "func f(a, b = 10, c = \"s\"):\n\treturn str(a) + str(b) + c\n"
		  "func g(x = 5):\n\treturn x * 2\n"
		  "func run():\n\tprint(f(1), \" \", f(1, 2), \" \", f(1, 2, \"t\"), \" \", g(), \" \", g(3))\n\treturn f()\n",
		  "110s 12s 12t 10 6\nSCRIPT ERROR: run (inline:8): Invalid call to function 'f' in base 'Reference (inline.ov)'. Expected 1 arguments.\n= null\n" },
		// Engine calls (call, callv, a funcref, a signal) in between calls
		// run in the loop: each starts a loop of its own, whose block is
		// taken on top of the pushed frames and given back before them.
		{ "script calls nested in engine calls",
		  "signal ping\nvar got = []\n"
		  "func leaf(n):\n\tvar s = \"v\" + str(n)\n\treturn s.length() + n\n"
		  "func through(n):\n\tif n <= 0:\n\t\treturn leaf(0)\n\treturn call(\"through\", n - 1) + leaf(n)\n"
		  "func on_ping(v):\n\tgot.append(through(v))\n"
		  "func run():\n\tconnect(\"ping\", self, \"on_ping\")\n\temit_signal(\"ping\", 3)\n\tvar f = funcref(self, \"through\")\n"
		  "\tprint(through(5), \" \", f.call_func(2), \" \", callv(\"leaf\", [4]), \" \", got)\n",
		  "27 9 6 14\n= null\n" },
		// A callee's locals holding counted values are released when it
		// returns (the sanitizers' leak check sees any that is not), plain
		// ones are left as they are.
		{ "callees holding counted values",
		  "func make(n):\n\tvar a = [n]\n\tvar s = str(n) + \"x\"\n\tvar d = {\"k\": a}\n\treturn n\n"
		  "func keep(n):\n\tvar a = [n, \"y\"]\n\treturn a\n"
		  "func plain(n):\n\tvar r = n * 0.5\n\tvar b = n > 1\n\treturn r\n"
		  "func run():\n\tvar t = 0\n\tfor i in range(3):\n\t\tt += make(i) + plain(i)\n\tvar k = keep(7)\n\tprint(t, \" \", k)\n",
		  "4.5 7, y\n= null\n" },
		// Results handed back to the call site: plain ones of every kind
		// from slots, constants and members, counted ones, into slots that
		// held a counted value, into members, as arguments and dropped.
		{ "results handed back to call sites",
		  "var m = 0\nvar s = \"text\"\n"
		  "func num(x):\n\treturn x * 2\n"
		  "func half(x):\n\treturn x / 2.0\n"
		  "func flag(x):\n\treturn x > 1\n"
		  "func konst():\n\treturn 7\n"
		  "func member():\n\treturn m\n"
		  "func text():\n\treturn s\n"
		  "func nothing():\n\treturn null\n"
		  "func two(a, b):\n\tvar l = [a]\n\treturn a - b\n"
		  "func run():\n\tvar t = \"held\"\n\tt = num(3)\n\tm = num(4)\n\tvar u = []\n\tu.append(num(1))\n\tnum(5)\n"
		  "\tvar r = half(3)\n\tr = two(m, konst())\n"
		  "\tprint(t, \" \", m, \" \", r, \" \", half(3), \" \", flag(2), \" \", konst(), \" \", member(), \" \", text(), \" \", nothing(), \" \", num(m), \" \", u)\n"
		  "\tvar v = konst()\n\tv = text()\n\tv = member() + num(v.length())\n\treturn v\n",
		  "6 8 1 1.5 True 7 8 text  16 2\n= 16\n" },
		// `x = a + b` puts the sum straight into x, leaving the temporary
		// that would hold it as it was, only while that temporary holds a
		// plain value: one that holds the last reference to an object
		// releases it there, as the stored code does.
		// (The call's second argument is a temporary the sum reuses.)
		{ "a temporary's object released by the operator that reuses it",
		  "class Noisy:\n\tfunc _notification(what):\n\t\tif what == 1:\n\t\t\tprint(\"freed\")\n"
		  "func pair(a, b):\n\treturn a\n"
		  "func run():\n\tvar s = 0\n\tprint(pair(str(s), Noisy.new()))\n\ts = s + 1\n\tprint(\"after \", s)\n",
		  "0\nfreed\nafter 1\n= null\n" },
		// Int and real arrays: reads and writes in place, the conversions
		// Variant::set makes, a copy sharing the block until one of them is
		// written, an index that is a real, and the element written into
		// the slot that held the array.
		{ "int and real array elements",
		  "func run():\n\tvar a = IntArray([1, 2, 3])\n\tvar r = FloatArray([0.5, 1.5])\n\tvar b = a\n"
		  "\ta[0] = 7\n\ta[1] = 2.9\n\ta[2] = -1e20\n\tr[0] = 3\n\tr[1] = 0.1\n"
		  "\tprint(a, \" \", b, \" \", r, \" \", a[0] + a[1], \" \", typeof(a[0]), \" \", typeof(r[0]), \" \", r[1] * 2)\n"
		  "\tb[0] = 9\n\tvar c = b\n\tc[1] = -4\n\ta[1.5] = 5\n"
		  "\tprint(a, \" \", b, \" \", c, \" \", a[1.5], \" \", r[0.5])\n"
		  "\tfor i in range(2):\n\t\tr[i] = r[i] + a[i]\n\tprint(r)\n"
		  "\tc = c[2]\n\tr = r[1]\n\treturn [c, r]\n",
		  "7, 2, -2147483648 1, 2, 3 3, 0.1 9 2 3 0.2\n"
		  "7, 5, -2147483648 9, 2, 3 9, -4, 3 5 3\n10, 5.1\n= [3, 5.1]\n" },
		// `a[i] += n` and `-=` of int, real, vector and vector3 arrays,
		// updated where they lie: 32-bit wrap, a real operand into an int
		// element (the SET's conversion), ints and reals into 32-bit floats,
		// a copy sharing the block (left as it was), an index in a local
		// and a member, a bool operand.
		{ "typed array elements updated in place",
		  "var at = 1\n"
		  "func run():\n\tvar a = IntArray([2147483647, 2, -1])\n\tvar b = a\n\tvar r = FloatArray([0.5, 1.5])\n\tvar i = 0\n\tvar j = 1\n\tvar k2 = 2\n"
		  "\ta[i] += 1\n\ta[j] += 0.75\n\ta[k2] -= 2.5\n\ta[at] -= 0\n\tr[i] += 1\n\tr[j] -= 0.1\n\tb[i] -= 3\n"
		  "\tprint(a, \" \", b, \" \", r, \" \", r[1] == 1.4)\n"
		  "\tvar c = b\n\tfor k in range(3):\n\t\tb[k] += k\n\tb[0] += true\n"
		  "\tprint(b, \" \", c)\n"
		  "\tvar v = Vector2Array([Vector2(1, 2), Vector2(3, 4)])\n\tvar w = v\n\tvar d = Vector2(0.5, -1)\n"
		  "\tv[i] += d\n\tv[j] -= d\n\tvar t = Vector3Array([Vector3(1, 2, 3)])\n\tvar u = t\n\tt[i] += Vector3(1, 1, 1)\n\tu[i] -= Vector3(0, 0, 1)\n"
		  "\tprint(v[0], \" \", v[1], \" \", w[0], \" \", w[1], \" \", t[0], \" \", u[0])\n"
		  "\treturn 0\n",
		  "-2147483648, 2, -3 2147483644, 2, -1 1.5, 1.4 True\n"
		  "2147483645, 3, 1 2147483644, 2, -1\n"
		  "1.5,1 2.5,5 1,2 3,4 2, 3, 4 1, 2, 2\n= 0\n" },
		// `*=` and `/=` of the same: ints wrap and divide as C does
		// (INT_MIN / -1 wraps), a real divisor into an int element, vectors
		// scaled by numbers and by vectors; a division by zero is the
		// stored operator's.
		{ "typed array and list elements scaled in place",
		  "func d(a, i, n):\n\ta.push_back(a[0])\n\ta[i] /= n\n\treturn a[i]\n"
		  "func run():\n\tvar a = IntArray([65536, -7, -2147483648, 9])\n\tvar r = FloatArray([0.5, 3])\n\tvar i = 0\n\tvar j = 1\n\tvar k2 = 2\n\tvar m = -1\n"
		  "\ta[i] *= 65536\n\ta[j] /= 2\n\ta[k2] /= m\n\tvar k3 = 3\n\ta[k3] /= 2.5\n\tr[i] *= 3\n\tr[j] /= 4\n"
		  "\tvar v = Vector2Array([Vector2(1, 2), Vector2(3, 4)])\n\tvar w = v\n\tv[i] *= 0.5\n\tv[j] *= Vector2(2, -1)\n\tvar t = Vector3Array([Vector3(1, 2, 3)])\n\tt[i] *= 2\n"
		  "\tvar l = [7, 2.5, Vector2(1, 1), 3]\n\tl[i] /= 2\n\tl[j] *= 2\n\tvar k = 2\n\tl[k] *= 3\n\tl[k3] /= 2.0\n"
		  "\tprint(a, \" \", r, \" \", v[0], \" \", v[1], \" \", w[0], \" \", t[0], \" \", l)\n"
		  "\tprint(d(IntArray([1]), 0, 0), \" \", d(Vector2Array([Vector2(1, 1)]), 0, 2), \" \", d(FloatArray([1]), 0, 0))\n"
		  "\treturn 0\n",
		  "0, -3, -2147483648, 3 1.5, 0.75 0.5,1 6,-4 1,2 2, 4, 6 3, 5, 3,3, 1.5\n"
		  "SCRIPT ERROR: d (inline:4): Division By Zero in operator '/'.\n 0.5,0.5 inf\n= 0\n" },
		// `l[i] += n` and `-=` of a list's numbers and vectors: ints wrap,
		// an int element takes a real result, a text goes the stored way,
		// another holder of the list sees the write; a vector and an int
		// refused.
		{ "list elements updated in place",
		  "func run():\n\tvar l = [1, 2.5, Vector2(1, 1), Vector3(1, 2, 3), \"s\", 2147483647, 3]\n\tvar m = l\n"
		  "\tvar k = 0\n\tl[k] += 1\n\tk = 1\n\tl[k] -= 0.5\n\tk = 2\n\tl[k] += Vector2(0.5, 2)\n\tk = 3\n\tl[k] -= Vector3(1, 1, 1)\n"
		  "\tk = 4\n\tl[k] += \"t\"\n\tk = 5\n\tl[k] += 1\n\tk = 6\n\tl[k] += 0.5\n"
		  "\tprint(l, \" \", m[0], \" \", typeof(l[6]))\n"
		  "\tk = 2\n\tl[k] += 1\n\treturn l\n",
		  "2, 2, 1.5,3, 0, 1, 2, st, -2147483648, 3.5 2 3\n"
		  "SCRIPT ERROR: run (inline:21): Invalid operands 'Vector2' and 'int' in operator '+'.\n= null\n" },
		// The same updates that the stored steps refuse or report, each in
		// a block the array alone holds: an index out of range, a negative
		// one, an operand of another kind, and a text array.
		{ "typed array element updates refused",
		  "func f(a, i, n):\n\ta.push_back(a[0])\n\ta[i] += n\n\treturn a[i]\n"
		  "func run():\n\tprint(f(IntArray([1]), 5, 1))\n\tprint(f(FloatArray([1]), -1, 1))\n"
		  "\tprint(f(Vector2Array([Vector2()]), 0, 1))\n\tprint(f(IntArray([1]), 0, \"x\"))\n"
		  "\tprint(f(Vector3Array([Vector3()]), 0, Vector2()))\n\tprint(f(StringArray([\"a\"]), 0, \"b\"))\n"
		  "\treturn 0\n",
		  "SCRIPT ERROR: f (inline:4): Invalid get index '5' (on base: 'IntArray').\n\n"
		  "SCRIPT ERROR: f (inline:4): Invalid get index '-1' (on base: 'RealArray').\n\n"
		  "SCRIPT ERROR: f (inline:4): Invalid operands 'Vector2' and 'int' in operator '+'.\n\n"
		  "SCRIPT ERROR: f (inline:4): Invalid operands 'int' and 'String' in operator '+'.\n\n"
		  "SCRIPT ERROR: f (inline:4): Invalid operands 'Vector3' and 'Vector2' in operator '+'.\n\n"
		  "ab\n= 0\n" },
		{ "int array read out of range",
		  "func run():\n\tvar a = IntArray([1, 2])\n\tprint(a[1])\n\treturn a[2]\n",
		  "2\nSCRIPT ERROR: run (inline:5): Invalid get index '2' (on base: 'IntArray').\n= null\n" },
		{ "int array written at a negative index",
		  "func run():\n\tvar a = IntArray([1, 2])\n\ta[-1] = 4\n\treturn a\n",
		  "SCRIPT ERROR: run (inline:4): Invalid set index '-1' (on base: 'IntArray').\n= null\n" },
		{ "real array written with a string",
		  "func run():\n\tvar r = FloatArray([1.0])\n\tr[0] = \"2\"\n\treturn r\n",
		  "SCRIPT ERROR: run (inline:4): Invalid set index '0' (on base: 'RealArray').\n= null\n" },
		{ "real array read at a string",
		  "func run():\n\tvar r = FloatArray([1.0])\n\treturn r[\"0\"]\n",
		  "SCRIPT ERROR: run (inline:4): Invalid get index '0' (on base: 'RealArray').\n= null\n" },
		// Comparisons taken with the test after them, inside `and` and
		// `or` whose result is stored, and int operators whose operands
		// are members, constants or slots that held a string.
		{ "tests and operators on slots, members and constants",
		  "var m = 3\n"
		  "func run():\n\tvar out = []\n\tfor x in range(4):\n"
		  "\t\tvar b = x < 2 and x != 0\n\t\tvar c = x > 2 or x == 0\n\t\tout.append(b)\n\t\tout.append(c)\n"
		  "\t\tif x < 1.5:\n\t\t\tout.append(\"lt\")\n"
		  "\t\tvar s = str(x) + \"s\"\n\t\tvar n = x + 1\n\t\tout.append(s)\n\t\tout.append(n * 2)\n"
		  "\tvar a = 0\n\tfor i in range(3):\n\t\ta = m + i\n\t\tm = m * 2 - i\n"
		  "\tprint(out, \" \", a, \" \", m)\n",
		  "False, True, lt, 0s, 2, True, False, lt, 1s, 4, False, False, 2s, 6, False, True, 3s, 8 13 20\n= null\n" },
		// Built-in objects' properties by get/set of a constant name and
		// by `a.name`, and their methods, each site seeing objects of
		// different classes (a Resource, a WeakRef, one scripted with
		// _get and _set, one with a setget member, a Reference without the
		// property), a script set
		// and cleared on an object between calls at the same site, values
		// of the wrong type, an integer constant, a name the class lacks, a
		// null object and a method's wrong arguments.
		{ "built-in objects' properties and methods",
		  "class Res extends Resource:\n\tvar seen = []\n"
		  "\tfunc _get(p):\n\t\tif p == \"resource/name\":\n\t\t\treturn \"from _get\"\n"
		  "\tfunc _set(p, v):\n\t\tseen.append(p)\n\t\treturn p == \"resource/name\"\n"
		  "class Held extends Resource:\n\tvar locale = \"x\" setget set_own\n\tfunc set_own(v):\n\t\tlocale = str(v) + \"!\"\n"
		  "func rget(o):\n\treturn o.get(\"resource/name\")\n"
		  "func rset(o, v):\n\to.set(\"resource/name\", v)\n"
		  "func lget(o):\n\treturn o.get(\"resource/path\")\n"
		  "func lset(o, v):\n\to.set(\"resource/path\", v)\n"
		  "func cget(o):\n\treturn o.CONNECT_ONESHOT\n"
		  "func fget(o):\n\treturn o.locale\n"
		  "func fset(o, v):\n\to.locale = v\n"
		  "func nm(o):\n\treturn o.get_name()\n"
		  "func setnm(o, v):\n\to.set_name(v)\n"
		  "func bad_args(o):\n\treturn o.get_name(1)\n"
		  "func run():\n\tvar out = []\n"
		  "\tvar r = Resource.new()\n\tvar t = Resource.new()\n\tvar ob = weakref(r)\n"
		  "\tvar objs = [r, ob, Res.new(), Reference.new(), Held.new()]\n"
		  "\tfor i in range(2):\n\t\tfor o in objs:\n\t\t\trset(o, \"x\" + str(i))\n\t\t\tout.append(rget(o))\n\t\t\tout.append(cget(o))\n"
		  "\tvar r2 = Resource.new()\n\trset(r2, \"a\")\n\tout.append(rget(r2))\n"
		  "\tr2.set_script(Res)\n\trset(r2, \"b\")\n\tout.append(rget(r2))\n\tout.append(r2.seen)\n"
		  "\tr2.set_script(null)\n\tout.append(rget(r2))\n"
		  "\tfor v in [\"fr\", 1, {}, \"de\", null]:\n\t\tlset(t, v)\n\t\tout.append(lget(t))\n"
		  "\tout.append(lget(r))\n\tout.append(t.get(\"CONNECT_DEFERRED\"))\n"
		  "\tt.set(\"CONNECT_DEFERRED\", 9)\n\tout.append(t.get(\"nothing\"))\n\tt.set(\"nothing\", 1)\n"
		  "\tvar h = Held.new()\n\tfor i in range(2):\n\t\tfset(h, \"it\")\n\t\tout.append(fget(h))\n\t\tout.append(cget(h))\n\t\tlset(h, \"es\")\n\t\tout.append(lget(h))\n\t\tout.append(nm(h))\n\t\tif i == 0:\n\t\t\th.set_script(null)\n"
		  "\tsetnm(r, \"res\")\n\tsetnm(t, \"tr\")\n"
		  "\tfor o in [r, t, r]:\n\t\tout.append(nm(o))\n"
		  "\tprint(out)\n"
		  "\tprint(nm(ob))\n\tprint(nm(r))\n\tprint(bad_args(r))\n\tsetnm(t, {})\n\tprint(nm(t))\n"
		  "\tprint(fget(h))\n\tfset(r, 1)\n"
		  "\tprint(nm(ob.get_ref()), \" \", nm(weakref(Resource.new()).get_ref()))\n",
		  "SCRIPT ERROR: fset (inline:27): Invalid set index 'locale' (on base: 'Resource').\n"
		  "SCRIPT ERROR: fget (inline:25): Invalid get index 'locale' (on base: 'Resource').\n"
		  "x0, 4, , 4, from _get, 4, , 4, x0, 4, x1, 4, , 4, from _get, 4, , 4, x1, 4, a, from _get, resource/name, a, "
		  "fr, fr, fr, de, de, , 1, , it!, 4, es, , , 4, es, , res, tr, res\n"
		  "SCRIPT ERROR: nm (inline:29): Invalid call. Nonexistent function 'get_name' in base 'WeakRef'.\n\nres\n"
		  "SCRIPT ERROR: bad_args (inline:33): Invalid call to function 'get_name' in base 'Resource'. Expected 0 arguments.\n\n"
		  "SCRIPT ERROR: setnm (inline:31): Invalid type in function 'set_name' in base 'Resource'. Cannot convert argument 1 from Dictionary to String.\n"
		  "tr\nSCRIPT ERROR: fget (inline:25): Invalid get index 'locale' (on base: 'Resource').\n\n"
		  "SCRIPT ERROR: fset (inline:27): Invalid set index 'locale' (on base: 'Resource').\n"
		  "SCRIPT ERROR: nm (inline:29): Invalid call. Nonexistent function 'get_name' in base 'Nil'.\nres \n= null\n" },
		// A list's elements handed to a built-in object's setter and to its
		// method of one argument (`b.set("resource/name", a[i])`,
		// `b.set_name(a[i])`): elements of each kind, the base a Resource,
		// one scripted with _set or a WeakRef; the list's texts edited and
		// replaced after they were handed on (the name keeps a share of its
		// own), an index past the list's end, and the element read again.
		{ "list elements handed to built-in setters",
		  "class Res extends Resource:\n\tfunc _set(p, v):\n\t\tprint(\"_set \", p, \" \", v)\n\t\treturn false\n"
		  "func named(o, a, i):\n\to.set_name(a[i])\n\treturn o.get_name()\n"
		  "func run():\n\tvar names = [\"a\", \"b\" + \"b\", 3, null, 2.5, {}, \"ccc\"]\n\tvar r = Resource.new()\n\tvar out = []\n"
		  "\tfor b in [r, Res.new()]:\n\t\tfor i in range(names.size()):\n"
		  "\t\t\tb.set(\"resource/name\", names[i])\n\t\t\tout.append(b.get_name())\n"
		  "\t\t\tb.set_name(names[i % 2])\n\t\t\tout.append(b.get_name())\n"
		  "\tr.set_name(names[0])\n\tnames[0] += \"x\"\n\tout.append(r.get_name() + names[0])\n"
		  "\tr.set(\"resource/name\", names[6])\n\tnames[6] = null\n\tout.append(r.get_name())\n"
		  "\tr.set_name(names[1])\n\tnames.clear()\n\tout.append(r.get_name())\n"
		  "\tvar w = weakref(r)\n\tnames = [\"d\", {}]\n\tw.set(\"resource/name\", names[0])\n\tout.append(r.get_name())\n"
		  "\tprint(out)\n"
		  "\tprint(named(r, names, 0), \" \", named(r, names, 1), \" \", named(w, names, 0), \" \", named(r, names, 2), \" \", named(r, [\"e\"], 0))\n",
		  "_set resource/name a\n_set resource/name bb\n_set resource/name 3\n_set resource/name \n_set resource/name 2.5\n_set resource/name \n_set resource/name ccc\n"
		  "a, a, bb, bb, bb, a, a, bb, bb, a, a, bb, ccc, a, a, a, bb, bb, bb, a, a, bb, bb, a, a, bb, ccc, a, aax, ccc, bb, bb\n"
		  "SCRIPT ERROR: named (inline:7): Invalid type in function 'set_name' in base 'Resource'. Cannot convert argument 1 from Dictionary to String.\n"
		  "SCRIPT ERROR: named (inline:7): Invalid call. Nonexistent function 'set_name' in base 'WeakRef'.\n"
		  "SCRIPT ERROR: named (inline:7): Invalid get index '2' (on base: 'Array').\nd    e\n= null\n" },
		// A getter's result written over what its slot held: a text, a
		// counted object (this object's last hold among them), a number, a
		// vector, the same text again; by get() of a constant name, by
		// the getter method and by `a.name`, into temporaries, locals and
		// a member; read at once and kept; a result the next call of the
		// same getter overwrites while the old one is still in use.
		{ "getter results over the values their slots held",
		  "var m = \"member\"\n"
		  "func run():\n\tvar out = []\n\tvar r = Resource.new()\n"
		  "\tvar olds = [\"old\" + str(1), Reference.new(), 7, Vector2(1, 2), null]\n"
		  "\tfor i in range(5):\n"
		  "\t\tr.set(\"resource/name\", \"v\" + str(i))\n"
		  "\t\tvar s = olds[i]\n\t\tvar h = s\n\t\ts = r.get(\"resource/name\")\n"
		  "\t\tvar t = olds[4 - i]\n\t\tt = r.get_name()\n"
		  "\t\tm = r.get(\"resource/name\")\n"
		  "\t\tvar k = r.get(\"resource/name\") + r.get_name() + str(r.get(\"resource/name\").length())\n"
		  "\t\tvar p = r.get(\"resource/path\")\n\t\tp = r.get_path()\n"
		  "\t\tout.append([s, t, m, k, p, typeof(h), s == t])\n"
		  "\tvar last = r.get_name()\n\tr.set_name(\"z\")\n\tout.append(last + r.get_name())\n"
		  "\tprint(out)\n",
		  "v0, v0, v0, v0v02, , 4, True, v1, v1, v1, v1v12, , 18, True, v2, v2, v2, v2v22, , 2, True, "
		  "v3, v3, v3, v3v32, , 5, True, v4, v4, v4, v4v42, , 0, True, v4z\n= null\n" },
		// Properties read out of list elements by get() of a constant name,
		// by a getter method and as members, into the temporary that held
		// the last read's text or the list's element: Resources, a plain
		// object, a property the class lacks; a getter that runs script code
		// which empties the list (the element must live on until the read
		// ends), read each of the three ways; a freed plain object.
		{ "properties read out of list elements",
		  "var res = []\n"
		  "func on_read():\n\tprint(\"read \", res.size())\n\tres.clear()\n"
		  "func hooked(how):\n\tvar h = ReadHook.new()\n\th.set_listener(self)\n\th.set_text(\"h\" + str(how))\n"
		  "\tres = [h]\n\th = null\n\tvar v = \"v\" + str(how)\n"
		  "\tif how == 0:\n\t\tv = res[0].get(\"hook\")\n\telif how == 1:\n\t\tv = res[0].hook\n\telse:\n\t\tv = res[0].read()\n"
		  "\treturn [v, res.size()]\n"
		  "func run():\n\tvar out = []\n"
		  "\tfor k in range(3):\n\t\tvar r = Resource.new()\n\t\tr.set_name(\"r\" + str(k))\n\t\tres.append(r)\n"
		  "\tvar p = TextParams.new()\n\tp.tv = \"p\"\n"
		  "\tvar mixed = [res[0], p, res[1], res[2]]\n"
		  "\tvar s = \"s\" + str(0)\n"
		  "\tfor k in range(4):\n\t\ts = mixed[k].get(\"resource/name\")\n\t\tout.append(s)\n"
		  "\t\tout.append(mixed[3 - k].get(\"tv\"))\n"
		  "\t\tif mixed[k].get(\"resource/name\") == \"r1\":\n\t\t\tout.append(k)\n"
		  "\tfor k in range(3):\n\t\tout.append(res[k].get_name() + mixed[1].tv + mixed[1].get_t())\n\t\ts = res[2 - k].get_path()\n"
		  "\tmixed = []\n"
		  "\tfor k in range(3):\n\t\tout.append(hooked(k))\n"
		  "\tprint(out)\n"
		  "\tvar objs = [p]\n\tp.free()\n\treturn objs[0].tv\n",
		  "read 1\nread 1\nread 1\nr0, , , , r1, p, 2, r2, , r0pp, r1pp, r2pp, h0, 0, h1, 0, h2, 0\n"
		  "SCRIPT ERROR: run (inline:45): Invalid get index 'tv' (on base: 'previously freed instance').\n= null\n" },
		// Texts of list elements compared with `==` and `!=` in tests (a
		// Resource's own name and path, a plain getter's copy, a property
		// the class lacks, either side, a number on the other side, a name
		// changed meanwhile), and kept in locals that held a text, a number
		// and an object: a kept text stays what it was when its element is
		// renamed. The same for objects held in locals, and their texts'
		// lengths.
		{ "texts of list elements compared and kept",
		  "func run():\n\tvar out = []\n\tvar ea = []\n"
		  "\tfor k in range(3):\n\t\tvar r = Resource.new()\n\t\tr.set_name(\"n\" + str(k))\n\t\tea.append(r)\n"
		  "\tvar p = TextParams.new()\n\tp.tv = \"n1\"\n\tea.append(p)\n"
		  "\tvar want = \"n\" + str(1)\n\tvar kept = \"k\" + str(0)\n\tvar num = 5\n\tvar o = Reference.new()\n"
		  "\tfor k in range(4):\n"
		  "\t\tif ea[k].get(\"resource/name\") == want:\n\t\t\tout.append(k)\n"
		  "\t\tif ea[k].get(\"tv\") != want:\n\t\t\tout.append(-k)\n"
		  "\t\tif k < 3 and want != ea[k].get_name():\n\t\t\tout.append(10 + k)\n"
		  "\t\tif k < 3 and ea[k].get_path() != \"\":\n\t\t\tout.append(30 + k)\n"
		  "\tfor k in range(3):\n"
		  "\t\tkept = ea[k].get_name()\n\t\tnum = ea[2 - k].get(\"resource/name\")\n\t\to = ea[k].get_name()\n"
		  "\t\tea[k].set_name(\"z\" + str(k))\n\t\tea[2 - k].set_name(\"y\" + str(k))\n"
		  "\t\tout.append([kept, num, o, ea[k].get_name()])\n"
		  "\t\tif ea[1].get_name() == \"y\" + str(1):\n\t\t\tout.append(\"renamed\")\n"
		  "\tvar j = 0\n\twhile ea[j].get_name() != \"z2\":\n\t\tj += 1\n"
		  "\tout.append(j)\n"
		  "\tvar r = ea[1]\n\tvar t = TextParams.new()\n\tt.tv = \"abc\"\n"
		  "\tfor k in range(2):\n"
		  "\t\tout.append(r.get_name().length() + r.get(\"resource/name\").length() * 10 + t.get_t().length() * 100 + t.get(\"tv\").length() * 1000)\n"
		  "\t\tout.append(ea[k].get_name().length() + ea[2].get_path().length() * 10)\n"
		  "\t\tif r.get_name() != \"y1\":\n\t\t\tout.append(\"ne\")\n"
		  "\t\tif want == r.get(\"resource/name\"):\n\t\t\tout.append(\"eq\")\n"
		  "\t\tkept = r.get_name()\n\t\tnum = t.get_t()\n\t\tr.set_name(want + str(k) + str(k))\n\t\tt.tv = kept\n"
		  "\t\tout.append([kept, num, r.get_name().to_upper()])\n"
		  "\tprint(out)\n\treturn ea[0].get_name() == j\n",
		  "0, 10, 1, -1, -2, 12, n0, n2, n0, z0, n1, n1, n1, y1, renamed, y0, z0, y0, z2, renamed, 2, 3322, 2, y1, abc, N100, 2244, 4, ne, n100, y1, N111\n"
		  "SCRIPT ERROR: run (inline:54): Invalid operands 'String' and 'int' in operator '=='.\n= null\n" },
		// A list element's name read and taken with the step after it, at
		// sites that see a Resource (whose getter hands out its own text) and
		// a plain object (whose getter gives a copy): tests that jump when
		// the texts are equal and when they are not, either side, joined by
		// `and` and `or`; the name's length and the name itself written over
		// texts, numbers and objects that print when they go (dropped where
		// the stored ASSIGN drops them: one held nowhere else, one another
		// local holds too, and the object read itself), and a member read
		// the same way.
		{ "list elements' names and the steps after them",
		  "class Noisy:\n\tvar n = 0\n\tfunc _notification(what):\n\t\tif what == 1:\n\t\t\tprint(\"freed \", n)\n"
		  "func noisy(n):\n\tvar z = Noisy.new()\n\tz.n = n\n\treturn z\n"
		  "func run():\n\tvar out = []\n\tvar ea = []\n"
		  "\tfor k in range(3):\n\t\tvar r = Resource.new()\n\t\tr.set_name(\"nm\" + str(k))\n\t\tea.append(r)\n"
		  "\tvar p = TextParams.new()\n\tp.tv = \"nm1\"\n\tea.append(p)\n"
		  "\tvar w = \"nm\" + str(1)\n\tvar held = noisy(1)\n\tvar l = noisy(2)\n\tvar m = noisy(3)\n"
		  "\tfor k in range(4):\n"
		  "\t\tif ea[k].get(\"resource/name\") == w or ea[k].get(\"tv\") == w:\n\t\t\tout.append(k)\n\t\telse:\n\t\t\tout.append(-k)\n"
		  "\t\tif ea[k].get(\"resource/name\") != w and k < 3:\n\t\t\tout.append(10 + k)\n"
		  "\t\tif k < 3 and w != ea[k].get_name():\n\t\t\tout.append(20 + k)\n"
		  "\t\tif k == 3 and ea[k].tv == w:\n\t\t\tout.append(30 + k)\n"
		  "\tprint(\"held\")\n\theld = ea[1].get(\"resource/name\")\n\tprint(\"length\")\n\tl = ea[2].get(\"resource/name\").length()\n"
		  "\tprint(\"member\")\n\tm = ea[3].tv\n\tout.append([held, l, m])\n"
		  "\tfor k in range(3):\n\t\tl = ea[k].get_name().length() + k\n\t\tm = ea[3].tv.length()\n\t\theld = ea[2 - k].get_name()\n"
		  "\t\tea[2 - k].set_name(held + \"x\")\n\t\tout.append([held, l, m, ea[2 - k].get_name()])\n"
		  "\tprint(over(ea))\n"
		  "\tprint(out)\n"
		  "func over(ea):\n"
		  "\tvar n2 = noisy(4)\n\tvar n3 = n2\n\tn2 = ea[0].get_name()\n\tprint(\"kept \", n3.n)\n\tn3 = null\n"
		  "\tvar r0 = ea[1]\n\tvar n4 = noisy(5)\n\tvar n5 = n4\n\tn4 = r0.get_name()\n\tn5 = null\n\tr0 = r0.get_name()\n"
		  "\treturn n2 + \" \" + n4 + \" \" + r0\n",
		  "held\nfreed 1\nlength\nfreed 2\nmember\nfreed 3\nkept 4\nfreed 4\nfreed 5\nnm0x nm1x nm1x\n"
		  "0, 10, 20, 1, -2, 12, 22, 3, 33, nm1, 3, nm1, nm2, 3, 3, nm2x, nm1, 4, 3, nm1x, nm0, 6, 3, nm0x\n= null\n" },
		// Methods of values that are not objects: each site sees several
		// kinds (one that lacks the method among them), wrong argument
		// counts and kinds, a default argument, and methods that change
		// their receiver in place (a local, a member, a pooled array and
		// the copy sharing its block, a parameter).
		{ "built-in kinds' methods",
		  "var mem = [1]\n"
		  "func ln(x):\n\treturn x.length()\n"
		  "func sz(x):\n\treturn x.size()\n"
		  "func fd(x, w):\n\treturn x.find(w)\n"
		  "func fd2(x, w):\n\treturn x.find(w, 2)\n"
		  "func nz(x):\n\treturn x.normalized()\n"
		  "func dt(x, y):\n\treturn x.dot(y)\n"
		  "func ap(x, v):\n\tx.append(v)\n\treturn x\n"
		  "func sz1(x):\n\treturn x.size(1)\n"
		  "func no(x):\n\treturn x.nothing()\n"
		  "func run():\n\tvar out = []\n"
		  "\tfor x in [\"abc\", Vector2(3, 4), Vector3(0, 3, 4), \"\", Quat(0, 0, 0, 2), [1], \"de\"]:\n\t\tout.append(ln(x))\n"
		  "\tfor x in [[1, 2], {1: 2}, IntArray([1, 2, 3]), \"s\", [], null, FloatArray([1.5])]:\n\t\tout.append(sz(x))\n"
		  "\tfor x in [\"hello\", [\"l\", 1], \"ll\", {}, \"a\"]:\n\t\tout.append(fd(x, \"l\"))\n\t\tout.append(fd2(x, \"l\"))\n"
		  "\tout.append(fd(\"abc\", 5))\n\tout.append(fd(\"abc\", []))\n"
		  "\tfor x in [Vector2(0, 5), Vector3(2, 0, 0), Plane(0, 2, 0, 4), 7, Vector2(3, 4)]:\n\t\tout.append(nz(x))\n"
		  "\tout.append(dt(Vector2(1, 2), Vector2(3, 4)))\n\tout.append(dt(Vector3(1, 2, 3), Vector3(1, 1, 1)))\n"
		  "\tout.append(dt(Vector2(1, 2), Vector3(1, 1, 1)))\n\tout.append(dt(Vector2(1, 2), 3))\n"
		  "\tvar a = [0]\n\ta.append(1)\n\tap(a, 2)\n\tmem.append(2)\n\tvar s = \"ab\"\n\ts.insert(1, \"x\")\n"
		  "\tvar ia = IntArray([1])\n\tvar ib = ia\n\tib.push_back(2)\n\tib.set(0, 9)\n"
		  "\tout.append([a, mem, s, ia, ib, ap([4], 5), ap(\"st\", 1)])\n"
		  "\tout.append(\"lit\".length())\n\tout.append(sz1(a))\n\tout.append(no(s))\n\tout.append(sz1(ia))\n"
		  "\treturn out\n",
		  "SCRIPT ERROR: ln (inline:4): Invalid call. Nonexistent function 'length' in base 'Array'.\n"
		  "SCRIPT ERROR: sz (inline:6): Invalid call. Nonexistent function 'size' in base 'String'.\n"
		  "SCRIPT ERROR: sz (inline:6): Invalid call. Nonexistent function 'size' in base 'Nil'.\n"
		  "SCRIPT ERROR: fd2 (inline:10): Invalid call to function 'find' in base 'Array'. Expected 1 arguments.\n"
		  "SCRIPT ERROR: fd (inline:8): Invalid call. Nonexistent function 'find' in base 'Dictionary'.\n"
		  "SCRIPT ERROR: fd2 (inline:10): Invalid call. Nonexistent function 'find' in base 'Dictionary'.\n"
		  "SCRIPT ERROR: fd (inline:8): Invalid type in function 'find' in base 'String'. Cannot convert argument 1 from int to String.\n"
		  "SCRIPT ERROR: fd (inline:8): Invalid type in function 'find' in base 'String'. Cannot convert argument 1 from Array to String.\n"
		  "SCRIPT ERROR: nz (inline:12): Invalid call. Nonexistent function 'normalized' in base 'int'.\n"
		  "SCRIPT ERROR: dt (inline:14): Invalid type in function 'dot' in base 'Vector2'. Cannot convert argument 1 from Vector3 to Vector2.\n"
		  "SCRIPT ERROR: dt (inline:14): Invalid type in function 'dot' in base 'Vector2'. Cannot convert argument 1 from int to Vector2.\n"
		  "SCRIPT ERROR: ap (inline:16): Invalid call. Nonexistent function 'append' in base 'String'.\n"
		  "SCRIPT ERROR: sz1 (inline:19): Invalid call to function 'size' in base 'Array'. Expected 0 arguments.\n"
		  "SCRIPT ERROR: no (inline:21): Invalid call. Nonexistent function 'nothing' in base 'String'.\n"
		  "SCRIPT ERROR: sz1 (inline:19): Invalid call to function 'size' in base 'IntArray'. Expected 0 arguments.\n"
		  "= [3, 5, 5, 0, 2, null, 2, 2, 1, 3, null, 0, null, 1, 2, 2, 0, null, 0, -1, null, null, -1, -1, null, null, "
		  "Vector2(0,1), Vector3(1, 0, 0), Plane(0, 1, 0, 2), null, Vector2(0.6,0.8), 11, 6, null, null, "
		  "[[0, 1, 2], [1, 2], \"ab\", IntArray([1]), IntArray([9, 2]), [4, 5], null], 3, null, null, null]\n" },
		// String methods, string comparisons and string copies, each at one
		// site seeing strings (empty, non-ASCII) and other kinds, arguments of
		// the declared kinds and others, too few and too many; copies out
		// of a list kept and changed apart from it.
		{ "strings as receivers, arguments, operands and copies",
		  "func m(s, a, b):\n\treturn [s.find(a), s.find(a, b), s.begins_with(a), s.substr(b, 2), s.ord_at(b), s.length(), s.empty()]\n"
		  "func sp(s, d):\n\treturn [s.split(d), s.split(d, false), s.split(d, 0)]\n"
		  "func cmp(a, b):\n\tvar r = [a == b, a != b, a < b, a <= b, a > b, a >= b]\n\tif a < b:\n\t\tr.append(\"lt\")\n"
		  "\tif a >= b:\n\t\tr.append(\"ge\")\n\treturn r\n"
		  "func hs(d, k):\n\treturn [d.has(k), d.size()]\n"
		  "func ln1(s):\n\treturn s.length(1)\n"
		  "func run():\n\tvar out = []\n"
		  "\tfor c in [[\"h\u00e9llo\", \"l\", 1], [\"h\u00e9llo\", \"\u00e9\", -3], [\"\", \"\", 0], [\"abc\", \"abcd\", 9], [\"abc\", \"\", 2]]:\n"
		  "\t\tout.append(m(c[0], c[1], c[2]))\n"
		  "\tout.append(m(\"abc\", \"b\", 1.5))\n\tout.append(m(\"abc\", 7, 0))\n\tout.append(m([\"abc\"], \"b\", 0))\n"
		  "\tfor c in [[\"a,b,,c\", \",\"], [\"\", \",\"], [\"\u00e9,\u00e9\", \"\u00e9\"], [\"abc\", \"\"]]:\n\t\tout.append(sp(c[0], c[1]))\n"
		  "\tout.append(sp(\"a b\", 1))\n"
		  "\tfor c in [[\"a\", \"b\"], [\"b\", \"a\"], [\"\", \"\"], [\"\u00e9\", \"e\"], [\"ab\", \"abc\"], [\"x\", \"x\"]]:\n"
		  "\t\tout.append(cmp(c[0], c[1]))\n"
		  "\tout.append(cmp(\"a\", null))\n\tout.append(cmp(\"1\", 1))\n"
		  "\tvar d = {\"k\": 1, 2: 3}\n\tout.append(hs(d, \"k\"))\n\tout.append(hs(d, \"\u00e9\"))\n\tout.append(hs(d, 2))\n"
		  "\tout.append(hs([1], 1))\n\tout.append(hs(\"k\", \"k\"))\n"
		  "\tvar names = [\"one\", \"tw\u00f6\", \"\"]\n\tvar kept = []\n"
		  "\tfor i in range(6):\n\t\tvar n = names[i % 3]\n\t\tkept.append(n)\n\t\tn += \"!\"\n\t\tnames[i % 3] = n\n\t\tout.append(n)\n"
		  "\tout.append(kept)\n\tout.append(names)\n"
		  "\tvar key = names[0]\n\tnames[0] = 5\n\tout.append(key)\n\tkey = names[0]\n\tout.append(key)\n"
		  "\tout.append(\"abc\".find(\"c\"))\n\tout.append(ln1(\"abc\"))\n"
		  "\treturn out\n",
		  "ERROR: Index p_idx out of size (length()).\n"
		  "ERROR: Index p_idx out of size (length()).\n"
		  "ERROR: Index p_idx out of size (length()).\n"
		  "SCRIPT ERROR: m (inline:3): Invalid type in function 'find' in base 'String'. Cannot convert argument 1 from int to String.\n"
		  "SCRIPT ERROR: m (inline:3): Invalid call to function 'find' in base 'Array'. Expected 1 arguments.\n"
		  "SCRIPT ERROR: sp (inline:5): Invalid type in function 'split' in base 'String'. Cannot convert argument 1 from int to String.\n"
		  "SCRIPT ERROR: cmp (inline:7): Invalid operands 'String' and 'Nil' in operator '<'.\n"
		  "SCRIPT ERROR: cmp (inline:7): Invalid operands 'String' and 'int' in operator '=='.\n"
		  "SCRIPT ERROR: hs (inline:14): Invalid call. Nonexistent function 'has' in base 'Array'.\n"
		  "SCRIPT ERROR: hs (inline:14): Invalid call. Nonexistent function 'has' in base 'String'.\n"
		  "SCRIPT ERROR: ln1 (inline:16): Invalid call to function 'length' in base 'String'. Expected 0 arguments.\n"
		  "= [[2, 2, false, \"\u00e9l\", 233, 5, false], [1, -1, false, \"\", 0, 5, false], [-1, -1, true, \"\", 0, 0, true], [-1, -1, false, \"\", 0, 3, "
		  "false], [-1, -1, true, \"c\", 99, 3, false], [1, 1, false, \"bc\", 98, 3, false], null, null, [StringArray([\"a\", \"b\", \"\", \"c\"]), "
		  "StringArray([\"a\", \"b\", \"c\"]), StringArray([\"a\", \"b\", \"c\"])], [StringArray([\"\"]), StringArray([]), StringArray([])], [StringArray([\"\", "
		  "\",\", \"\"]), StringArray([\",\"]), StringArray([\",\"])], [StringArray([\"abc\"]), StringArray([\"abc\"]), StringArray([\"abc\"])], null, [false, "
		  "true, true, true, false, false, \"lt\"], [false, true, false, false, true, true, \"ge\"], [true, false, false, true, false, true, \"ge\"], [false, "
		  "true, false, false, true, true, \"ge\"], [false, true, true, true, false, false, \"lt\"], [true, false, false, true, false, true, \"ge\"], null, "
		  "null, [true, 2], [false, 2], [true, 2], null, null, \"one!\", \"tw\u00f6!\", \"!\", \"one!!\", \"tw\u00f6!!\", \"!!\", [\"one\", \"tw\u00f6\", \"\", "
		  "\"one!\", \"tw\u00f6!\", \"!\"], [5, \"tw\u00f6!!\", \"!!\"], \"one!!\", 5, 2, null]\n" },
		// The loop variable over a list of strings, a string array, a
		// dictionary's keys and an int array, changed in the body: the
		// container keeps its elements, and an element replaced or added
		// during the loop is what the next step reads.
		{ "loops over strings and string containers",
		  "func run():\n\tvar out = []\n\tvar names = [\"a\", \"\u00e9\", \"\", 4, \"b\"]\n"
		  "\tfor n in names:\n\t\tout.append(n)\n\t\tif typeof(n) == TYPE_STRING:\n\t\t\tn += \"!\"\n\t\t\tnames[4] = n\n\t\tout.append(n)\n"
		  "\tvar parts = \"x,\u00e9,,y\".split(\",\")\n"
		  "\tfor w in parts:\n\t\tw += \"+\"\n\t\tout.append(w)\n"
		  "\tfor k in {\"k\": 1, \"\u00e9\": 2}:\n\t\tout.append(k)\n\t\tk += \"#\"\n"
		  "\tfor i in IntArray([3, 4]):\n\t\tout.append(i)\n"
		  "\tout.append(names)\n\tout.append(parts)\n"
		  "\treturn out\n",
		  "= [\"a\", \"a!\", \"\u00e9\", \"\u00e9!\", \"\", \"!\", 4, 4, \"!\", \"!!\", \"x+\", \"\u00e9+\", \"+\", \"y+\", \"k\", \"\u00e9\", 3, 4, "
		  "[\"a\", \"\u00e9\", \"\", 4, \"!!\"], StringArray([\"x\", \"\u00e9\", \"\", \"y\"])]\n" },
		// Arguments of a built-in object's bound methods and setters handed
		// over in place from the call's own slots (a local, a temporary, a
		// parameter) beside ones from a member and a constant; the slot
		// written after the call (the object keeps its own copy), values of
		// another kind, and a null object at the same sites.
		{ "built-in objects' arguments in place",
		  "var mem = \"m\"\n"
		  "func nm(o, v):\n\to.set_name(v)\n\treturn o.get_name()\n"
		  "func pset(o, v):\n\to.set(\"resource/name\", v)\n\treturn o.get(\"resource/name\")\n"
		  "func meta(o, k):\n\to.set_meta(k, [k])\n\treturn o.get_meta(k)\n"
		  "func run():\n\tvar out = []\n\tvar r = Resource.new()\n"
		  "\tvar s = \"ab\"\n\tr.set_name(s)\n\ts += \"c\"\n\tout.append(r.get_name())\n\tout.append(s)\n"
		  "\tr.set_name(s + \"d\")\n\tout.append(r.get_name())\n\tr.set_name(mem)\n\tmem = \"n\"\n\tout.append(r.get_name())\n"
		  "\tr.set_name(\"k\")\n\tout.append(r.get_name())\n"
		  "\tfor v in [\"x\", 7, [1], \"y\", null, 2.5]:\n\t\tout.append(nm(r, v))\n\t\tout.append(pset(r, v))\n"
		  "\tvar t = Resource.new()\n"
		  "\tfor v in [\"a\", 7, \"b\"]:\n\t\tout.append(meta(t, v))\n\t\tout.append(meta(r, v))\n"
		  "\tprint(out)\n\tt = null\n\tmeta(t, \"d\")\n",
		  "SCRIPT ERROR: nm (inline:4): Invalid type in function 'set_name' in base 'Resource'. Cannot convert argument 1 from int to String.\n"
		  "SCRIPT ERROR: nm (inline:4): Invalid type in function 'set_name' in base 'Resource'. Cannot convert argument 1 from Array to String.\n"
		  "SCRIPT ERROR: nm (inline:4): Invalid type in function 'set_name' in base 'Resource'. Cannot convert argument 1 from Nil to String.\n"
		  "SCRIPT ERROR: nm (inline:4): Invalid type in function 'set_name' in base 'Resource'. Cannot convert argument 1 from float to String.\n"
		  "SCRIPT ERROR: meta (inline:10): Invalid type in function 'set_meta' in base 'Resource'. Cannot convert argument 1 from int to String.\n"
		  "SCRIPT ERROR: meta (inline:10): Invalid type in function 'set_meta' in base 'Resource'. Cannot convert argument 1 from int to String.\n"
		  "ab, abc, abcd, m, k, x, x, , x, , x, y, y, , y, , y, a, a, , , b, b\n"
		  "SCRIPT ERROR: meta (inline:10): Invalid call. Nonexistent function 'set_meta' in base 'Nil'.\n= null\n" },
		// Number steps whose result slot, a temporary, still holds what an
		// earlier expression left there (a string, an array, a dictionary,
		// a Reference): each kind in turn at the same steps, ints and reals,
		// an int constant operand, a comparison, a division by zero.
		{ "number steps over a temporary holding a value",
		  "var vals = [\"ab\", [1, 2], {1: 2}, Reference.new(), 3, 1.5]\n"
		  "func run():\n\tvar out = []\n\tvar s = 0\n\tvar f = 0.5\n\tvar z = 0\n"
		  "\tfor i in range(12):\n"
		  "\t\tout.append(vals[i % 6])\n\t\ts = (s + i * 3) % 1000003\n"
		  "\t\tout.append(vals[(i + 1) % 6])\n\t\tf = f * 2 + i\n"
		  "\t\tout.append(vals[(i + 2) % 6])\n\t\tout.append((i + 1) * 2 < s)\n"
		  "\t\tout.append(vals[(i + 3) % 6])\n\t\tout.append(i - 1 + 0.25)\n"
		  "\tprint(s, \" \", f, \" \", out.size(), \" \", out[47])\n"
		  "\tout.append(vals[0])\n\treturn s / z\n",
		  "198 6131 72 6.25\nSCRIPT ERROR: run (inline:19): Division By Zero in operator '/'.\n= null\n" },
		// Int values under int keys the dense form cannot keep (scattered,
		// negative, wide): filled in a scattered order, read through a
		// nested index, updated in place, half erased (shrinking), written
		// through a copy, walked, then given a value of another kind; a
		// missing key reports.
		{ "int dictionary values under scattered keys",
		  "func run():\n\tvar d = {}\n\tvar k = 0\n\tfor i in range(60):\n\t\tk = (k + 37) % 101\n\t\td[k * 1000 - 30000] = i\n"
		  "\tvar g = [d]\n\tvar x = g[0][7000]\n\tvar s = 0\n\tfor key in d.keys():\n\t\ts += d[key] * (key % 7)\n\td[-20000] += 5\n"
		  "\tprint(x, \" \", s, \" \", d[-20000], \" \", d.size(), \" \", d.has(7000), \" \", d.has(7001))\n"
		  "\tk = 0\n\tfor i in range(45):\n\t\tk = (k + 37) % 101\n\t\td.erase(k * 1000 - 30000)\n"
		  "\tprint(d.size(), \" \", d.keys())\n"
		  "\tvar e = d\n\te[123456] = 1\n\tvar t = 0\n\tfor key in d:\n\t\tt += key\n"
		  "\tprint(t, \" \", e.size(), \" \", d.size(), \" \", e.keys())\n"
		  "\td[5] = 0.5\n\tprint(d[5], \" \", d.size(), \" \", d.keys())\n"
		  "\treturn d[7001]\n",
		  "0 2354 7 60 True False\n"
		  "15 2000, 66000, 22000, 32000, -8000, 56000, 12000, -25000, 39000, -5000, 59000, 69000, 29000, -15000, 49000\n"
		  "505456 16 16 123456, 2000, 66000, 22000, 32000, -8000, 56000, 12000, -25000, 39000, -5000, 59000, 69000, 29000, -15000, 49000\n"
		  "0.5 17 12000, 56000, -8000, 32000, 123456, 5, 49000, -15000, 29000, 69000, 22000, 66000, 2000, 59000, -5000, 39000, -25000\n"
		  "SCRIPT ERROR: run (inline:28): Invalid get index '7001' (on base: 'Dictionary').\n= null\n" },
		// Counted objects copied out of a list into a local and the
		// temporary the stored path leaves holding them, with the counts
		// moved once per object: the local and the temporary holding the
		// same object before (its last holds, dropped at once), the element
		// the same as what they held, a string in the local, two objects
		// each at its last hold (the temporary's freed first), an object
		// member read into the slot holding its container, and a loop's
		// element over the last hold of another.
		{ "counted objects copied into locals",
		  "class Noisy:\n\tvar n = 0\n\tvar child\n\tfunc _notification(what):\n\t\tif what == 1:\n\t\t\tprint(\"freed \", n)\n"
		  "func noisy(n):\n\tvar z = Noisy.new()\n\tz.n = n\n\treturn z\n"
		  "func run():\n\tvar a = [noisy(1), noisy(2), noisy(3)]\n\tvar q = a[0]\n\ta[0] = null\n\tq = a[1]\n\tprint(\"one \", q.n)\n"
		  "\ta[1] = null\n\tq = \"s\"\n\tq = a[2]\n\tprint(\"two \", q.n)\n"
		  "\tvar p = a[2]\n\tq = a[2]\n\ta.clear()\n\tp = null\n\tq = null\n\tprint(\"three\")\n"
		  "\tvar y = null\n\tvar z2 = null\n\tvar c = [noisy(6), noisy(7), noisy(8)]\n\ty = c[1]\n\tz2 = c[0]\n\tc[0] = null\n\tc[1] = null\n\tz2 = null\n\ty = c[2]\n\tprint(\"four \", y.n)\n"
		  "\tvar o = noisy(9)\n\to.child = noisy(10)\n\to = o.child\n\tprint(\"six \", o.n)\n"
		  "\tvar it = noisy(11)\n\tvar d = [noisy(12)]\n\tfor e in d:\n\t\tit = e\n\t\td.clear()\n\t\tprint(\"seven \", e.n)\n"
		  "\tfor e in [noisy(13), noisy(14)]:\n\t\tprint(\"in \", e.n)\n\tprint(\"end\")\n",
		  "freed 1\none 2\nfreed 2\ntwo 3\nthree\nfreed 3\nfreed 6\nfour 8\nfreed 7\nfreed 9\nsix 10\nfreed 11\nseven 12\n"
		  "in 13\nin 14\nend\nfreed 8\nfreed 10\nfreed 12\nfreed 13\nfreed 14\n= null\n" },
		// A number computed into slots that held an object read out of a
		// list (the temporary of `var q = objs[i]`, then `var dx`'s slot):
		// the object dropped where the stored path drops it ("freed" before
		// the step's print when it was the last hold), reals and ints
		// mixed, and a string in the slot taking the stored path.
		{ "numbers over slots that held objects",
		  "class Noisy:\n\tvar n = 0\n\tvar x = 0.5\n\tfunc _notification(what):\n\t\tif what == 1:\n\t\t\tprint(\"freed \", n)\n"
		  "func noisy(n):\n\tvar z = Noisy.new()\n\tz.n = n\n\treturn z\n"
		  "func run():\n\tvar objs = [noisy(1), noisy(2), noisy(3), \"s\"]\n\tvar p = noisy(9)\n\tvar k = 2\n"
		  "\tfor i in range(4):\n\t\tvar q = objs[i]\n\t\tobjs[i] = null\n\t\tq = null\n"
		  "\t\tvar dx = p.x - 0.25 * i\n\t\tvar dy = p.x * k + dx / 2\n\t\tvar dz = k * p.x\n\t\tprint(\"step \", dx, \" \", dy, \" \", dz)\n"
		  "\tprint(\"end\")\n",
		  "freed 1\nstep 0.5 1.25 1\nfreed 2\nstep 0.25 1.125 1\nfreed 3\nstep 0 1 1\nstep -0.25 0.875 1\nend\nfreed 9\n= null\n" },
		// The same for int steps: +, -, *, / and % of two ints (by 100, -1
		// and 0) into the temporary that held the object, the object
		// dropped where the stored path drops it, ints wrapping, and a
		// division by zero over an object.
		{ "int steps over slots that held objects",
		  "class Noisy:\n\tvar n = 0\n\tfunc _notification(what):\n\t\tif what == 1:\n\t\t\tprint(\"freed \", n)\n"
		  "func noisy(n):\n\tvar z = Noisy.new()\n\tz.n = n\n\treturn z\n"
		  "func run():\n\tvar s = 2147483600\n"
		  "\tfor k in [100, -1, 0]:\n\t\tvar objs = [noisy(1), noisy(2), noisy(3), noisy(4), noisy(5)]\n"
		  "\t\tvar o1 = objs[0]\n\t\tobjs[0] = null\n\t\to1 = null\n\t\ts = (s + k) - 1\n\t\tprint(s)\n"
		  "\t\tvar o2 = objs[1]\n\t\tobjs[1] = null\n\t\to2 = null\n\t\ts = (s - k) - 1\n\t\tprint(s)\n"
		  "\t\tvar o3 = objs[2]\n\t\tobjs[2] = null\n\t\to3 = null\n\t\ts = (s * k) - 1\n\t\tprint(s)\n"
		  "\t\tvar o4 = objs[3]\n\t\tobjs[3] = null\n\t\to4 = null\n\t\ts = (s / k) - 1\n\t\tprint(s)\n"
		  "\t\tvar o5 = objs[4]\n\t\tobjs[4] = null\n\t\to5 = null\n\t\ts = (s % k) - 1\n\t\tprint(s)\n"
		  "\treturn s\n",
		  "freed 1\n-2147483597\nfreed 2\n2147483598\nfreed 3\n-5001\nfreed 4\n-51\nfreed 5\n-52\n"
		  "freed 1\n-54\nfreed 2\n-54\nfreed 3\n53\nfreed 4\n-54\nfreed 5\n-1\n"
		  "freed 1\n-2\nfreed 2\n-3\nfreed 3\n-1\nSCRIPT ERROR: run (inline:33): Division By Zero in operator '/'.\nfreed 5\nfreed 4\n= null\n" },
		// Lists, dictionaries and objects of another object's members read
		// into locals whose temporaries take no share of their own: the
		// member replaced by a method while the local holds it (freed when
		// the local lets go), replaced by a write and the local let go
		// while the temporary still holds it (freed when the temporary is
		// written), replaced before a call that fails, its owner freed, a
		// loop over the owners replacing each member, and a loop over a
		// member replaced inside it.
		{ "members of another object in locals",
		  "class Noisy:\n\tvar n = 0\n\tfunc _notification(what):\n\t\tif what == 1:\n\t\t\tprint(\"freed \", n)\n"
		  "class Bag:\n\tvar items = []\n\tvar table = {}\n\tvar kid = null\n"
		  "\tfunc swap():\n\t\titems = []\n\t\ttable = {}\n\t\tkid = null\n\t\treturn 0\n"
		  "class Holder extends TextParams:\n\tvar items = []\n"
		  "func noisy(n):\n\tvar z = Noisy.new()\n\tz.n = n\n\treturn z\n"
		  "func filled(n):\n\tvar b = Bag.new()\n\tb.items = [noisy(n), noisy(n + 1)]\n\tb.table = {\"k\": noisy(n + 2)}\n\tb.kid = noisy(n + 3)\n\treturn b\n"
		  "func replaced(b):\n\tvar l = b.items\n\tvar t = b.table\n\tvar k = b.kid\n\tb.swap()\n"
		  "\tprint(\"swapped \", l.size(), \" \", t.size(), \" \", k.n)\n"
		  "\tl = null\n\tprint(\"l gone\")\n\tt = null\n\tprint(\"t gone\")\n\tk = null\n\tprint(\"k gone\")\n\treturn 0\n"
		  "func rewritten(b, other):\n\tvar l = b.items\n\tb.items = other\n\tl = null\n\tprint(\"rewritten\")\n\treturn 0\n"
		  "func fails(b):\n\tvar l = b.items\n\tb.items = []\n\tl.missing()\n\treturn l\n"
		  "func owner_freed(n):\n\tvar h = Holder.new()\n\th.items = [noisy(n)]\n\tvar l = h.items\n\th.free()\n"
		  "\tprint(\"owner freed \", l[0].n)\n\treturn l.size()\n"
		  "func owners(bags):\n\tvar s = 0\n\tfor b in bags:\n\t\tvar l = b.items\n\t\tb.items = []\n\t\ts += l.size()\n\t\tprint(\"round \", s)\n\treturn s\n"
		  "func walked(b):\n\tvar s = 0\n\tfor e in b.items:\n\t\tb.items = []\n\t\ts += e.n\n\t\tprint(\"walk \", e.n)\n\tprint(\"walked\")\n\tvar t = b.table\n\tprint(\"table\")\n\treturn s\n"
		  "func run():\n\tprint(replaced(filled(1)))\n\tprint(rewritten(filled(5), []))\n\tprint(fails(filled(9)))\n\tprint(owner_freed(13))\n"
		  "\tprint(owners([filled(14), filled(18)]))\n\tprint(walked(filled(22)))\n\tprint(\"end\")\n",
		  "swapped 2 1 4\nfreed 1\nfreed 2\nl gone\nfreed 3\nt gone\nfreed 4\nk gone\n0\nrewritten\nfreed 5\nfreed 6\nfreed 7\nfreed 8\n0\n"
		  "SCRIPT ERROR: fails (inline:50): Invalid call. Nonexistent function 'missing' in base 'Array'.\nfreed 9\nfreed 10\nfreed 11\nfreed 12\n\n"
		  "owner freed 13\nfreed 13\n1\nround 2\nfreed 14\nfreed 15\nround 4\nfreed 18\nfreed 19\nfreed 16\nfreed 17\n4\n"
		  "walk 22\nwalk 23\nwalked\nfreed 22\nfreed 23\ntable\nfreed 24\nfreed 25\n45\nend\nfreed 20\nfreed 21\n= null\n" },
		// Built-in objects of several classes in turn at the same call
		// sites (bound methods, get() and set() by a constant name): values
		// of the parameter's kind, of kinds that convert and of kinds that
		// do not, a local and a member as arguments, a class without the
		// method or the property, an object whose script defines the method
		// and the property, a script attached between two calls, and a null
		// base.
		{ "built-in objects of several classes at one site",
		  "class Named extends Resource:\n\tvar title = \"t\"\n\tfunc get_name():\n\t\treturn \"named \" + title\n"
		  "\tfunc _get(p):\n\t\tif p == \"resource/name\":\n\t\t\treturn \"got \" + p\n"
		  "var mem = \"m\"\n"
		  "func blk(o, b):\n\to.set_block_signals(b)\n\treturn o.is_blocking_signals()\n"
		  "func nm(o):\n\treturn o.get_name()\n"
		  "func pget(o):\n\treturn o.get(\"resource/name\")\n"
		  "func pset(o, v):\n\to.set(\"resource/name\", v)\n"
		  "func run():\n\tvar out = []\n\tvar a = Resource.new()\n\ta.set_name(\"a\")\n\tvar d = Resource.new()\n\td.set_name(mem)\n"
		  "\tvar items = [a, Reference.new(), weakref(a), Named.new(), d]\n"
		  "\tfor i in range(10):\n\t\tvar o = items[i % 5]\n"
		  "\t\tout.append(blk(o, i % 3 == 0))\n\t\tout.append(blk(o, i))\n\t\tout.append(blk(o, 0.0))\n"
		  "\t\tif i % 5 == 0 or i % 5 >= 3:\n"
		  "\t\t\tout.append(nm(o))\n\t\t\tpset(o, \"n\" + str(i))\n\t\t\tout.append(pget(o))\n"
		  "\t\t\tpset(o, mem)\n\t\t\tout.append(pget(o))\n\t\t\tpset(o, i)\n\t\t\tout.append(pget(o))\n"
		  "\tprint(out)\n"
		  "\tprint(pget(items[1]), \" \", pget(items[2]))\n"
		  "\tvar r = Resource.new()\n\tr.set_name(\"plain\")\n\tprint(nm(r), \" \", pget(r))\n"
		  "\tr.set_script(Named)\n\tprint(nm(r), \" \", pget(r))\n"
		  "\tprint(nm(items[1]))\n\tprint(nm(null))\n",
		  "True, False, False, a, n0, m, m, False, True, False, False, True, False, True, True, False, named t, got resource/name, got resource/name, got resource/name, "
		  "False, True, False, m, n4, m, m, False, True, False, m, n5, m, m, True, True, False, False, True, False, False, True, False, named t, got resource/name, got resource/name, got resource/name, True, True, False, m, n9, m, m\n"
		  " \nplain plain\nnamed t got resource/name\n"
		  "SCRIPT ERROR: nm (inline:14): Invalid call. Nonexistent function 'get_name' in base 'Reference'.\n\n"
		  "SCRIPT ERROR: nm (inline:14): Invalid call. Nonexistent function 'get_name' in base 'Nil'.\n\n= null\n" },
		// Each method at one site seeing arrays, dictionaries, int and real
		// arrays and kinds without it; arguments of the declared kinds, of
		// kinds that convert, of the wrong count; indexes out of range; a
		// block shared with a copy; a clear that frees an object; results
		// over a slot holding an object, over an argument and over the
		// receiver.
		{ "container methods as a site's value changes kind",
		  "class Noisy:\n\tvar n = 0\n\tfunc _notification(what):\n\t\tif what == 1:\n\t\t\tprint(\"freed \", n)\n"
		  "func noisy(n):\n\tvar z = Noisy.new()\n\tz.n = n\n\treturn z\n"
		  "func sz(c):\n\treturn c.size()\n"
		  "func em(c):\n\treturn c.empty()\n"
		  "func fi(c, x):\n\treturn c.find(x)\n"
		  "func ha(c, x):\n\treturn c.has(x)\n"
		  "func ge(c, i):\n\treturn c.get(i)\n"
		  "func se(c, i, v):\n\tc.set(i, v)\n\treturn str(c)\n"
		  "func ap(c, v):\n\tc.push_back(v)\n\tc.append(v)\n\treturn str(c)\n"
		  "func ins(c, i, v):\n\tc.insert(i, v)\n\treturn str(c)\n"
		  "func rm(c, i):\n\tc.remove(i)\n\treturn str(c)\n"
		  "func er(c, k):\n\tvar r = c.erase(k)\n\treturn [str(c), r]\n"
		  "func cl(c):\n\tvar r = c.clear()\n\treturn [str(c), r]\n"
		  "func bad(c):\n\treturn c.size(1)\n"
		  "func bad2(c):\n\tc.append()\n"
		  "func run():\n\tvar out = []\n"
		  "\tvar a = [1, \"b\", 2.5]\n\tvar d = {1: 2, \"k\": 3}\n\tvar ia = IntArray([7, 8, 9])\n\tvar ra = FloatArray([0.5, 2])\n"
		  "\tfor c in [a, d, ia, ra, [], {}, IntArray(), \"text\"]:\n\t\tout.append(sz(c))\n\t\tout.append(em(c))\n"
		  "\tfor c in [[a, 2.5], [a, \"b\"], [a, 7], [a, 2], [d, 1], [ia, 8]]:\n\t\tout.append(fi(c[0], c[1]))\n"
		  "\tfor c in [[d, \"k\"], [d, 2], [{}, null], [a, 1]]:\n\t\tout.append(ha(c[0], c[1]))\n"
		  "\tfor c in [[ia, 1], [ia, 5], [ia, -1], [ia, 1.5], [ra, 0], [ra, 1], [ra, 2], [ra, true], [ia, [1]], [a, 0]]:\n\t\tout.append(ge(c[0], c[1]))\n"
		  "\tvar ib = ia\n"
		  "\tfor c in [[ib, 0, 5], [ib, 1, 2.7], [ib, 9, 1], [ib, -1, 1], [ra, 1, 0.25], [ra, 0, 3], [ra, 4, 1.0], [ib, 0, \"x\"], [ra, 0, [1]], [a, 0, 1]]:\n"
		  "\t\tout.append(se(c[0], c[1], c[2]))\n"
		  "\tout.append(ia)\n\tout.append(ib)\n"
		  "\tfor c in [[a, 4], [ia, 3], [ia, 2.5], [ra, 1.5], [ra, 2], [IntArray(), 1], [d, 1], [a, [9]]]:\n\t\tout.append(ap(c[0], c[1]))\n"
		  "\tfor c in [[a, 0, \"z\"], [a, 3, 1], [a, 9, 1], [a, -1, 1], [a, 1.0, 2], [[], 0, 6], [ia, 0, 1]]:\n\t\tout.append(ins(c[0], c[1], c[2]))\n"
		  "\tfor c in [[a, 1], [a, 2], [a, 7], [a, -1], [a, 0.0], [[5], 0], [d, 1]]:\n\t\tout.append(rm(c[0], c[1]))\n"
		  "\tfor c in [[d, \"k\"], [d, 99], [{1: noisy(3)}, 1], [a, 1]]:\n\t\tout.append(er(c[0], c[1]))\n"
		  "\tfor c in [[1, noisy(4), 2], {2: 3}, ia, []]:\n\t\tout.append(cl(c))\n"
		  "\tfor c in [[1], \"s\"]:\n\t\tout.append(bad(c))\n\t\tout.append(bad2(c))\n"
		  "\tvar r = noisy(5)\n\tr = a.size()\n\tout.append(r)\n"
		  "\tr = noisy(6)\n\tr = a.find(r)\n\tout.append(r)\n"
		  "\tvar x = 2.5\n\tvar b = [1, 2.5]\n\tx = b.find(x)\n\tout.append(x)\n"
		  "\tvar y = [1, 2]\n\ty = y.size()\n\tout.append(y)\n"
		  "\tvar z = [1, 2]\n\tz = z.append(1)\n\tout.append(z)\n"
		  "\tvar e = [[3]]\n\te.append(e[0])\n\te[0].append(4)\n\tout.append(e)\n"
		  "\treturn out\n",
		  "SCRIPT ERROR: em (inline:14): Invalid call. Nonexistent function 'empty' in base 'IntArray'.\n"
		  "SCRIPT ERROR: em (inline:14): Invalid call. Nonexistent function 'empty' in base 'RealArray'.\n"
		  "SCRIPT ERROR: em (inline:14): Invalid call. Nonexistent function 'empty' in base 'IntArray'.\n"
		  "SCRIPT ERROR: sz (inline:12): Invalid call. Nonexistent function 'size' in base 'String'.\n"
		  "SCRIPT ERROR: fi (inline:16): Invalid call. Nonexistent function 'find' in base 'Dictionary'.\n"
		  "SCRIPT ERROR: fi (inline:16): Invalid call. Nonexistent function 'find' in base 'IntArray'.\n"
		  "SCRIPT ERROR: ha (inline:18): Invalid call. Nonexistent function 'has' in base 'Array'.\n"
		  "ERROR: Condition ' p_index<0 || p_index>=size() ' is true. returned: aux\n"
		  "ERROR: Condition ' p_index<0 || p_index>=size() ' is true. returned: aux\n"
		  "ERROR: Condition ' p_index<0 || p_index>=size() ' is true. returned: aux\n"
		  "SCRIPT ERROR: ge (inline:20): Invalid type in function 'get' in base 'IntArray'. Cannot convert argument 1 from Array to int.\n"
		  "SCRIPT ERROR: ge (inline:20): Invalid call. Nonexistent function 'get' in base 'Array'.\n"
		  "ERROR: Condition ' p_index<0 || p_index>=size() ' is true.\n"
		  "ERROR: Condition ' p_index<0 || p_index>=size() ' is true.\n"
		  "ERROR: Condition ' p_index<0 || p_index>=size() ' is true.\n"
		  "SCRIPT ERROR: se (inline:22): Invalid type in function 'set' in base 'RealArray'. Cannot convert argument 2 from Array to float.\n"
		  "SCRIPT ERROR: se (inline:22): Invalid call. Nonexistent function 'set' in base 'Array'.\n"
		  "SCRIPT ERROR: ap (inline:26): Invalid call. Nonexistent function 'append' in base 'IntArray'.\n"
		  "SCRIPT ERROR: ap (inline:26): Invalid call. Nonexistent function 'append' in base 'IntArray'.\n"
		  "SCRIPT ERROR: ap (inline:26): Invalid call. Nonexistent function 'append' in base 'RealArray'.\n"
		  "SCRIPT ERROR: ap (inline:26): Invalid call. Nonexistent function 'append' in base 'RealArray'.\n"
		  "SCRIPT ERROR: ap (inline:26): Invalid call. Nonexistent function 'append' in base 'IntArray'.\n"
		  "SCRIPT ERROR: ap (inline:25): Invalid call. Nonexistent function 'push_back' in base 'Dictionary'.\n"
		  "ERROR: Index p_pos out of size (size()+1).\n"
		  "SCRIPT ERROR: ins (inline:29): Invalid call. Nonexistent function 'insert' in base 'IntArray'.\n"
		  "ERROR: Index p_index out of size (size()).\n"
		  "SCRIPT ERROR: rm (inline:32): Invalid call. Nonexistent function 'remove' in base 'Dictionary'.\n"
		  "freed 3\n"
		  "freed 4\n"
		  "SCRIPT ERROR: cl (inline:38): Invalid call. Nonexistent function 'clear' in base 'IntArray'.\n"
		  "SCRIPT ERROR: bad (inline:41): Invalid call to function 'size' in base 'Array'. Expected 0 arguments.\n"
		  "SCRIPT ERROR: bad2 (inline:43): Invalid call to function 'append' in base 'Array'. Expected 1 arguments.\n"
		  "SCRIPT ERROR: bad (inline:41): Invalid call. Nonexistent function 'size' in base 'String'.\n"
		  "SCRIPT ERROR: bad2 (inline:43): Invalid call. Nonexistent function 'append' in base 'String'.\n"
		  "freed 5\n"
		  "freed 6\n"
		  "= [3, false, 2, false, 3, null, 2, null, 0, true, 0, true, 0, null, null, false, 2, 1, -1, -1, null, null, true, false, false, null, 8, 0, 0, 8, 0.5, "
		  "2, 0, 2, null, null, \"5, 8, 9\", \"7, 2, 9\", \"7, 8, 9\", \"7, 8, 9\", \"0.5, 0.25\", \"3, 2\", \"0.5, 2\", \"0, 8, 9\", null, null, IntArray([7, "
		  "8, 9]), IntArray([7, 8, 9]), \"1, b, 2.5, 4, 4\", null, null, null, null, null, null, \"1, b, 2.5, 4, 4, 9, 9\", \"z, 1, b, 2.5, 4, 4, 9, 9\", \"z, "
		  "1, b, 1, 2.5, 4, 4, 9, 9\", \"z, 1, b, 1, 2.5, 4, 4, 9, 9, 1\", \"z, 1, b, 1, 2.5, 4, 4, 9, 9, 1\", \"z, 2, 1, b, 1, 2.5, 4, 4, 9, 9, 1\", \"6\", "
		  "null, \"z, 1, b, 1, 2.5, 4, 4, 9, 9, 1\", \"z, 1, 1, 2.5, 4, 4, 9, 9, 1\", \"z, 1, 1, 2.5, 4, 4, 9, 1\", \"z, 1, 1, 2.5, 4, 4, 9, 1\", \"1, 1, 2.5, "
		  "4, 4, 9, 1\", \"\", null, [\"(1:2)\", null], [\"(1:2)\", null], [\"\", null], [\"1, 2.5, 4, 4, 9, 1\", null], [\"\", null], [\"\", null], null, "
		  "[\"\", null], null, null, null, null, 6, -1, 1, 2, null, [[3, 4], [3, 4]]]\n" },
		// A script call's counted result placed in its temporary and
		// assigned to a local in one step: the object it replaced freed at
		// the assignment (in a loop, where the temporary still held it too),
		// kept by another holder or already the local's, and a call on
		// another object, whose end drops that object first.
		{ "called functions' objects assigned to locals",
		  "class Noisy:\n\tvar n = 0\n\tfunc _notification(what):\n\t\tif what == 1:\n\t\t\tprint(\"freed \", n)\n"
		  "\tfunc next(z):\n\t\tz.n = n + 1\n\t\treturn z\n"
		  "func noisy(n):\n\tvar z = Noisy.new()\n\tz.n = n\n\treturn z\n"
		  "func same(o):\n\treturn o\n"
		  "func gen(n):\n\tfor i in range(n):\n\t\tyield()\n\treturn noisy(n)\n"
		  "func pump(st):\n\treturn st.resume()\n"
		  "func run():\n\tvar a = noisy(1)\n\tfor i in range(3):\n\t\ta = noisy(i + 2)\n\tprint(\"made \", a.n)\n"
		  "\ta = same(a)\n\tprint(\"same \", a.n)\n\tvar b = a\n\ta = noisy(9)\n\tprint(\"b \", b.n)\n\tb = 0\n\tprint(\"zero\")\n"
		  "\tvar st = gen(3)\n\tfor i in range(3):\n\t\tst = pump(st)\n\tprint(\"st \", st.n)\n"
		  "\tvar c = noisy(20)\n\tfor i in range(2):\n\t\tc = c.next(noisy(0))\n\tprint(\"c \", c.n)\n\tc = null\n\tst = null\n\tprint(\"end\")\n",
		  "freed 1\nfreed 2\nfreed 3\nmade 4\nsame 4\nb 4\nzero\nfreed 4\nst 3\nfreed 20\nfreed 21\nc 22\nfreed 3\nend\nfreed 9\nfreed 22\n= null\n" },
		// A resume's result placed in its temporary and assigned to a local
		// in one step: the state it replaced freed at the assignment (or kept
		// by another holder), a local that already held the result, a value
		// over an object, and the temporary's own hold (an object returned
		// last lives until the temporary is written again).
		{ "resumed results assigned to locals",
		  "class Noisy:\n\tvar n = 0\n\tfunc _notification(what):\n\t\tif what == 1:\n\t\t\tprint(\"freed \", n)\n"
		  "func noisy(n):\n\tvar z = Noisy.new()\n\tz.n = n\n\treturn z\n"
		  "var me = null\n"
		  "func gen(n):\n\tfor i in range(n):\n\t\tvar v = yield()\n\t\tprint(\"got \", v)\n\treturn noisy(n)\n"
		  "func again():\n\tyield()\n\treturn me\n"
		  "func run():\n\tvar st = gen(2)\n\tvar w = weakref(st)\n\tst = st.resume(1)\n\tprint(w.get_ref() == null, \" \", st.is_valid())\n"
		  "\tvar keep = st\n\tst = st.resume(2)\n\tprint(keep.is_valid(), \" \", st.n, \" \", w.get_ref() == null)\n\tst = null\n\tprint(\"dropped\")\n"
		  "\tkeep = again()\n\tme = keep\n\tkeep = keep.resume(3)\n\tprint(keep == me, \" \", keep.is_valid())\n\tme = null\n"
		  "\tvar o = Noisy.new()\n\to.n = 7\n\tst = gen(1)\n\to = st.resume(4)\n\tprint(o.n)\n"
		  "\tst = gen(1)\n\tst = st.resume(5)\n\tst = gen(3)\n\tfor i in range(3):\n\t\tst = st.resume(i)\n\tprint(st.n)\n"
		  "\tst = 3\n\tprint(\"end \", st)\n",
		  "got 1\nFalse True\ngot 2\nFalse 2 True\ndropped\nfreed 2\nTrue False\ngot 4\nfreed 7\n1\ngot 5\nfreed 1\ngot 0\ngot 1\ngot 2\n3\nend 3\nfreed 1\nfreed 3\n= null\n" },
		// `for` over string arrays: split's temporaries (which the loop
		// alone holds) with the element kept as a key, changed, replaced by
		// an int and compared, an iterator slot that held an int; a kept
		// array grown under its loop and one a member shares; an empty
		// one; a loop suspended by yield and resumed; every array and key
		// read after.
		{ "string arrays walked by for",
		  "var kept = \"m,n\".split(\",\")\n"
		  "func words():\n\treturn kept\n"
		  "func gen(out):\n\tfor w in \"p,\u00e9\".split(\",\"):\n\t\tout.append(w)\n\t\tyield()\n\t\tout.append(w + \"+\")\n\tout.append(\"end\")\n"
		  "func run():\n\tvar out = []\n\tvar seen = {}\n\tvar last = \"\"\n"
		  "\tfor i in range(2):\n\t\tout.append(i)\n"
		  "\tfor w in \"a,\u00e9,,a\".split(\",\"):\n\t\tif seen.has(w):\n\t\t\tseen[w] += 1\n\t\telse:\n\t\t\tseen[w] = 1\n\t\tlast = w\n\t\tw += \"!\"\n\t\tout.append(w)\n"
		  "\tvar parts = \"x,y\".split(\",\")\n"
		  "\tfor w in parts:\n\t\tparts.push_back(w + \"2\")\n\t\tout.append(w)\n"
		  "\tfor w in words():\n\t\tout.append(w)\n"
		  "\tfor w in \"\".split(\",\", false):\n\t\tout.append(\"never\")\n"
		  "\tfor w in (last + \" b c\").split(\" \"):\n\t\tif w == \"b\":\n\t\t\tcontinue\n\t\tif w > \"b\":\n\t\t\tbreak\n\t\tout.append(w)\n\t\tw = 3\n\t\tout.append(w)\n"
		  "\tvar st = gen(out)\n\twhile typeof(st) == TYPE_OBJECT:\n\t\tout.append(\"on\")\n\t\tst = st.resume()\n"
		  "\tout.append(parts)\n\tout.append(kept)\n\tout.append(seen)\n\tout.append(last)\n"
		  "\treturn out\n",
		  "= [0, 1, \"a!\", \"\u00e9!\", \"!\", \"a!\", \"x\", \"y\", \"m\", \"n\", \"a\", 3, \"p\", \"on\", \"p+\", \"\u00e9\", \"on\", \"\u00e9+\", \"end\", "
		  "StringArray([\"x\", \"y\", \"x2\", \"y2\"]), StringArray([\"m\", \"n\"]), {(\"\":1), (\"a\":2), (\"\u00e9\":1)}, \"a\"]\n" },
		// `d[k] += n` and `d[k] -= n` under string keys (non-ASCII, empty)
		// and others: an int at the 32-bit edge, a real, a string and an
		// int key beside them, a local and a constant operand, a member
		// dictionary, a second name for the same dictionary; a missing key,
		// an operand of another kind and a list as the base report.
		{ "string-keyed values updated in place",
		  "var md = {\"m\": 1}\n"
		  "func bump(d, k, v):\n\td[k] += v\n\treturn d\n"
		  "func run():\n\tvar out = []\n"
		  "\tvar d = {\"a\": 1, \"\u00e9\": 2147483646, \"\": -5, \"r\": 0.5, \"s\": \"t\", 3: 4}\n"
		  "\tvar n = 7\n\tvar same = d\n"
		  "\tvar ka = \"a\"\n\tvar ke = \"\u00e9\"\n\tvar k0 = \"\"\n\tvar kr = \"r\"\n\tvar ks = \"s\"\n\tvar k3 = 3\n\tvar km = \"m\"\n"
		  "\tfor i in range(2):\n\t\td[ka] += 1\n\t\td[ke] += 1\n\t\td[k0] -= n\n\t\td[kr] += 1\n"
		  "\t\td[ks] += \"u\"\n\t\td[k3] += 1\n\t\tmd[km] += n\n\t\tsame[ka] -= 10\n\t\tout.append(d[ka])\n"
		  "\tout.append(d)\n\tout.append(md)\n"
		  "\tout.append(bump(d, \"a\", 2))\n\tout.append(bump(d, \"zz\", 1))\n\tout.append(bump(d, \"a\", \"x\"))\n"
		  "\tout.append(bump(d, \"r\", n))\n\tout.append(bump([1], \"a\", 1))\n\tout.append(bump({\"q\": 1}, \"q\", -2147483648))\n"
		  "\treturn out\n",
		  "SCRIPT ERROR: bump (inline:4): Invalid get index 'zz' (on base: 'Dictionary').\n"
		  "SCRIPT ERROR: bump (inline:4): Invalid operands 'int' and 'String' in operator '+'.\n"
		  "SCRIPT ERROR: bump (inline:4): Invalid get index 'a' (on base: 'Array').\n"
		  "= [-8, -17, {(\"\":-19), (\"a\":-15), (\"r\":9.5), (\"s\":\"tuu\"), (\"\u00e9\":-2147483648), (3:6)}, {(\"m\":15)}, "
		  "{(\"\":-19), (\"a\":-15), (\"r\":9.5), (\"s\":\"tuu\"), (\"\u00e9\":-2147483648), (3:6)}, null, null, "
		  "{(\"\":-19), (\"a\":-15), (\"r\":9.5), (\"s\":\"tuu\"), (\"\u00e9\":-2147483648), (3:6)}, null, {(\"q\":-2147483647)}]\n" },
		// `d[k] += n` and `d[k] -= n` under int keys, in each form a
		// dictionary keeps them: the dense form (keys 0..7), packed or not,
		// an int table of scattered keys, a map beside string keys; the
		// 32-bit edge, a real and a string value, a local and a constant
		// operand, a second name for the same dictionary; a missing key, an
		// operand of another kind and a real key report or take the stored
		// path.
		{ "int-keyed values updated in place",
		  "func bump(d, k, v):\n\td[k] += v\n\treturn d\n"
		  "func run():\n\tvar out = []\n"
		  "\tvar dense = {0: 1, 1: 2147483647, 2: 0.5, 3: \"s\"}\n"
		  "\tvar holed = {0: 1, 5: 2}\n\tholed[1] = [1]\n"
		  "\tvar ints = {}\n\tfor i in range(20):\n\t\tints[i * 1000 - 7000] = i\n"
		  "\tvar mixed = {\"a\": 1, 7: 3, -2: 4}\n"
		  "\tvar same = ints\n\tvar n = 5\n"
		  "\tfor r in range(2):\n\t\tdense[0] += 1\n\t\tdense[1] += 1\n\t\tdense[2] += n\n\t\tdense[3] += \"t\"\n"
		  "\t\tholed[5] -= n\n\t\tints[-7000] += n\n\t\tints[12000] -= 1\n\t\tsame[0] += 100\n\t\tmixed[7] += 1\n\t\tmixed[-2] -= n\n"
		  "\t\tout.append(ints[-7000])\n"
		  "\tout.append(dense)\n\tout.append(holed)\n\tout.append(mixed)\n\tout.append(ints[0])\n\tout.append(ints[12000])\n"
		  "\tout.append(bump(dense, 9, 1))\n\tout.append(bump(ints, 1, 1))\n\tout.append(bump(ints, 0, \"x\"))\n"
		  "\tout.append(bump({1: 2}, 1.0, 1))\n\tout.append(bump({1: -2147483648}, 1, -1))\n"
		  "\treturn out\n",
		  "SCRIPT ERROR: bump (inline:3): Invalid get index '9' (on base: 'Dictionary').\n"
		  "SCRIPT ERROR: bump (inline:3): Invalid get index '1' (on base: 'Dictionary').\n"
		  "SCRIPT ERROR: bump (inline:3): Invalid operands 'int' and 'String' in operator '+'.\n"
		  "SCRIPT ERROR: bump (inline:3): Invalid get index '1' (on base: 'Dictionary').\n"
		  "= [5, 10, {(0:3), (1:-2147483647), (2:10.5), (3:\"stt\")}, {(0:1), (1:[1]), (5:-8)}, {(\"a\":1), (-2:-6), (7:5)}, 207, 17, "
		  "null, null, null, null, {(1:2147483647)}]\n" },
		// `a[i][j] = v` writes a[i] back after the inner write: over the
		// same shared record it changes nothing; an inner list replaced
		// while the value is worked out gets the old one back, as the
		// stored path writes it; a list held twice, dictionaries in lists
		// and lists in dictionaries, a list that is not shared (`keys()`
		// makes one), and an index out of range report as before.
		{ "containers written back over themselves",
		  "var g = []\n"
		  "func swap_row():\n\tg[1] = [8, 8]\n\treturn 1\n"
		  "func run():\n\tg = [[0, 0], [0, 0]]\n\tvar row = g[0]\n"
		  "\tg[0][1] = 5\n\tg[1][0] = 6\n\tg[0][0] = 7\n\tg[0][0] += 1\n\tprint(g, \" \", row)\n"
		  "\tg[1][1] = swap_row()\n\tprint(g)\n"
		  "\tvar inner = [0]\n\tvar twice = [inner, inner]\n\ttwice[0][0] = 1\n\ttwice[1][0] += 2\n\tprint(twice, \" \", inner)\n"
		  "\tvar ds = [{\"a\": 1}, {\"a\": 2}]\n\tvar d0 = ds[0]\n\tds[0][\"a\"] = 3\n\tds[1].a = 4\n\tds[0].b = 5\n\tprint(ds, \" \", d0)\n"
		  "\tvar m = {\"k\": [1, 2], 3: {\"x\": 0}}\n\tm[\"k\"][0] = 9\n\tm[3][\"x\"] += 1\n\tprint(m)\n"
		  "\tvar ks = [{\"p\": 1, \"q\": 2}.keys(), [0]]\n\tvar k0 = ks[0]\n\tks[0][1] = \"z\"\n\tks[0][0] = \"y\"\n\tprint(ks, \" \", k0)\n"
		  "\tg[0][2] = 1\n\tprint(\"end\")\n",
		  "8, 5, 6, 0 8, 5\n8, 5, 6, 1\n3, 3 3\n(a:3), (b:5), (a:4) (a:3), (b:5)\n(3:(x:1)), (k:9, 2)\ny, z, 0 p, q\n"
		  "SCRIPT ERROR: run (inline:36): Invalid set index '2' (on base: 'Array').\n= null\n" },
		// A number written over a number in a row of a list of lists, in
		// place: a row shared by two grids shows the write in both; a list
		// that is not shared (`keys()` makes one) is copied first, its
		// other holder keeping the old cells; a row replaced while the
		// value is worked out gets the old one back; reals, nils and bools
		// over ints and back, a text cell, rows kept in a dictionary, and an
		// index from the end, as before.
		{ "numbers written into rows in place",
		  "func swap(l):\n\tl[1] = [8, 8, 8]\n\treturn 4\n"
		  "func run():\n\tvar a = 0\n\tvar b = 1\n\tvar c = 2\n\tvar v = 5\n\tvar g = [[0, 0, 0], [1, 1, 1]]\n\tvar h = [g[0], [2, 2]]\n"
		  "\tg[a][b] = v\n\tg[a][c] = 0.5\n\tg[b][a] = null\n\tg[b][b] = true\n\tg[a][c] = 3\n\tprint(g, \" \", h)\n"
		  "\tvar ks = [{4: 0, 5: 0}.keys(), [0]]\n\tvar k0 = ks[0]\n\tks[a][a] = 7\n\tks[a][b] = 8.5\n\tprint(ks, \" \", k0)\n"
		  "\tvar old = g[b]\n\tg[b][c] = swap(g)\n\tprint(g, \" \", g[b] == old)\n"
		  "\tvar t = [[\"a\", 1]]\n\tt[a][a] = c\n\tprint(t)\n"
		  "\tvar d = {1: [0, 0]}\n\td[b][b] = 6\n\tprint(d)\n"
		  "\tvar m = -1\n\tg[b][m] = 1\n\tprint(\"end\")\n",
		  "0, 5, 3, , True, 1 0, 5, 3, 2, 2\n7, 8.5, 0 4, 5\n0, 5, 3, , True, 4 True\n2, 1\n(1:0, 6)\n"
		  "SCRIPT ERROR: run (inline:33): Invalid set index '-1' (on base: 'Array').\n= null\n" },
		// Cells of a list of lists in stack slots written with a number
		// over a number in place, and anything else as before: an object
		// in a cell is released when a number is written over it, a list
		// cell is dropped, a text or a list written into a cell is kept by
		// its share; a row held at the write-back's index by another list
		// than the one read (a call replaced it) gets the old one back.
		{ "cells of rows written over other kinds",
		  "class Cell:\n\tvar n = 0\n\tfunc _notification(what):\n\t\tif what == 1:\n\t\t\tprint(\"gone \", n)\n"
		  "func cell(n):\n\tvar c = Cell.new()\n\tc.n = n\n\treturn c\n"
		  "func swap(g):\n\tg[0] = [6, 6]\n\treturn 2.5\n"
		  "func run():\n\tvar a = 0\n\tvar b = 1\n\tvar v = 5\n\tvar g = [[0, cell(7)], [cell(8), [1]]]\n"
		  "\tg[a][b] = v\n\tprint(\"after\")\n\tg[b][a] = 2.5\n\tg[b][a] += v\n"
		  "\tvar t = \"x\" + str(v)\n\tvar l = [9]\n\tg[b][b] = t\n\tg[a][a] = l\n\tt = null\n\tl.append(v)\n\tprint(g)\n"
		  "\tg[a][a] = v\n\tg[b][b] = a\n\tvar old = g[a]\n\tg[a][b] = swap(g)\n\tprint(g, \" \", old, \" \", g[a] == old)\n",
		  "gone 7\nafter\ngone 8\n9, 5, 5, 7.5, x5\n5, 2.5, 7.5, 0 5, 2.5 True\n= null\n" },
		// Numbers, bools, nil and a text read out of a list into a local (a
		// queue walked by a head index): over a local holding an object,
		// which is released when the value comes in, and over one holding a
		// number.
		{ "plain elements read into locals over objects",
		  "class Cell:\n\tvar n = 0\n\tfunc _notification(what):\n\t\tif what == 1:\n\t\t\tprint(\"gone \", n)\n"
		  "func cell(n):\n\tvar c = Cell.new()\n\tc.n = n\n\treturn c\n"
		  "func run():\n\tvar q = [4, 2.5, null, true, \"s\" + str(1)]\n\tvar x = cell(3)\n\tvar head = 0\n"
		  "\twhile head < q.size():\n\t\tx = q[head]\n\t\thead += 1\n\t\tprint(typeof(x), \" \", x)\n"
		  "\tx = cell(5)\n\tprint(\"swapped\")\n\tx = q[head - 4]\n\tprint(\"end \", x)\n",
		  "gone 3\n2 4\n3 2.5\n0 \n1 True\n4 s1\nswapped\ngone 5\nend 2.5\n= null\n" },
		// `a + b` of texts whose left one lies in a temporary: the text of a
		// call's result grows where it lies; a temporary sharing its text
		// with a local, a member or a constant leaves that one as it was; a
		// local on the left is never taken; a left text that is not a text,
		// or a right one, reports as the stored operator.
		{ "texts joined from temporaries",
		  "var m = \"m\"\n"
		  "class Named:\n\tvar name = \"n\u00e9\"\n"
		  "func bad(x):\n\treturn str(x) + x\n"
		  "func run():\n\tvar out = []\n\tvar o = Named.new()\n\tvar s = \"ab\"\n"
		  "\tfor i in range(3):\n\t\tvar key = str(i) + \":\" + str(i * 2)\n\t\tout.append(key)\n"
		  "\tvar t = s + \"c\"\n\tvar u = (s + \"\") + \"d\"\n\tvar v = o.name + \"!\" + o.name\n"
		  "\tm = str(7) + m\n\tvar w = \"\" + str(5) + \"\"\n\tvar y = (\"k\" + \"\") + s\n"
		  "\tout.append([s, t, u, v, o.name, m, w, y])\n"
		  "\tvar chain = \"\"\n\tfor i in range(30):\n\t\tchain = str(i % 10) + chain + \"-\"\n"
		  "\tout.append(chain)\n"
		  "\tout.append(bad(1))\n\tout.append(bad(\"q\"))\n\tout.append(bad([2]))\n"
		  "\treturn out\n",
		  "SCRIPT ERROR: bad (inline:6): Invalid operands 'String' and 'int' in operator '+'.\n"
		  "SCRIPT ERROR: bad (inline:6): Invalid operands 'String' and 'Array' in operator '+'.\n"
		  "= [\"0:0\", \"1:2\", \"2:4\", [\"ab\", \"abc\", \"abd\", \"n\u00e9!n\u00e9\", \"n\u00e9\", \"7m\", \"5\", \"kab\"], "
		  "\"987654321098765432109876543210------------------------------\", null, \"qq\", null]\n" },
		// Literal keys (`d["k"]`, `d.k`) read, written, inserted and updated
		// on dictionaries made in another function, a member and an empty one:
		// a name some method also has, a non-ASCII and a one-letter key, the
		// int edge, a string value, a key a local holds; a missing key (and
		// one that names a method) and an operand of another kind report.
		{ "dictionaries under literal keys",
		  "var md = {\"hp\": 3}\n"
		  "func mk():\n\treturn {\"hp\": 1, \"name\": \"n\", \"\u00e9t\u00e9\": 0.5, \"z\": [1]}\n"
		  "func miss(d):\n\treturn d[\"nope\"]\n"
		  "func method_name():\n\tvar f = {}\n\treturn f[\"size\"]\n"
		  "func bad(d):\n\td[\"hp\"] += \"x\"\n\treturn d\n"
		  "func run():\n\tvar out = []\n\tvar d = mk()\n"
		  "\tfor i in range(3):\n\t\td[\"hp\"] += 2\n\t\td[\"hp\"] -= 10\n\t\tmd[\"hp\"] += i\n\t\td[\"\u00e9t\u00e9\"] += 1\n\t\tout.append(d[\"hp\"])\n"
		  "\td[\"mp\"] = 5\n\td[\"mp\"] += 1\n\td[\"name\"] += \"!\"\n\td[\"size\"] = 9\n\td[\"z\"].append(2)\n"
		  "\tvar k = \"hp\"\n\tout.append(d[k])\n\td[k] = 2147483647\n\td[\"hp\"] += 1\n\tout.append(d[\"hp\"])\n"
		  "\tvar e = {}\n\te[\"x\"] = [1]\n\tout.append(e[\"x\"])\n\tout.append(k == \"hp\")\n"
		  "\te.y = 4\n\te.y += 1\n\te.y -= k.length()\n\tout.append(e.y)\n\tout.append(e[\"y\"])\n"
		  "\tout.append(miss(d))\n\tout.append(method_name())\n\tout.append(bad(d))\n"
		  "\tout.append(d)\n\tout.append(md)\n"
		  "\treturn out\n",
		  "SCRIPT ERROR: miss (inline:6): Invalid get index 'nope' (on base: 'Dictionary').\n"
		  "SCRIPT ERROR: method_name (inline:9): Invalid get index 'size' (on base: 'Dictionary'). Did you mean '.size()' ?\n"
		  "SCRIPT ERROR: bad (inline:11): Invalid operands 'int' and 'String' in operator '+'.\n"
		  "= [-7, -15, -23, -23, -2147483648, [1], true, 3, 3, null, null, null, "
		  "{(\"hp\":-2147483648), (\"mp\":6), (\"name\":\"n!\"), (\"size\":9), (\"z\":[1, 2]), (\"\u00e9t\u00e9\":3.5)}, {(\"hp\":6)}]\n" },
		// Elements of string arrays by index: copied into locals that are
		// then changed, over a string, an int and an array, through a nested
		// index; a negative index and one past the end read as the stored
		// path reads or reports them.
		{ "string array elements by index",
		  "func at(p, i):\n\treturn p[i]\n"
		  "func run():\n\tvar out = []\n\tvar parts = \"a,\u00e9,,b\".split(\",\")\n"
		  "\tfor i in range(parts.size()):\n\t\tvar f = parts[i]\n\t\tf += \"!\"\n\t\tout.append(f)\n\t\tout.append(parts[i])\n"
		  "\tvar t = parts[1]\n\tt = parts[3]\n\tout.append(t)\n\tvar n = 5\n\tn = parts[0]\n\tout.append(n)\n"
		  "\tvar rows = [\"x y\".split(\" \"), \"z\".split(\" \")]\n\tout.append(rows[0][1])\n\tout.append(rows[1][0])\n"
		  "\tvar g = [1]\n\tg = parts[2]\n\tout.append(g)\n"
		  "\tout.append(at(parts, -1))\n\tout.append(at(parts, 4))\n\tout.append(at(parts, \"1\"))\n\tout.append(parts)\n"
		  "\treturn out\n",
		  "SCRIPT ERROR: at (inline:3): Invalid get index '-1' (on base: 'StringArray').\n"
		  "SCRIPT ERROR: at (inline:3): Invalid get index '4' (on base: 'StringArray').\n"
		  "SCRIPT ERROR: at (inline:3): Invalid get index '1' (on base: 'StringArray').\n"
		  "= [\"a!\", \"a\", \"\u00e9!\", \"\u00e9\", \"!\", \"\", \"b!\", \"b\", \"b\", \"a\", \"y\", \"z\", \"\", null, null, null, "
		  "StringArray([\"a\", \"\u00e9\", \"\", \"b\"])]\n" },
		// Members of list elements read and written where the elements lie
		// (`a[i].x`): two classes with the member at other slots at one
		// site, a member holding an object read through, a getter, the
		// element dropped after a read (freed then, no hold left behind),
		// the element replaced while a write's value is made (the old one
		// written back over the new), and an element of another kind.
		{ "members of list elements",
		  "class Noisy:\n\tvar n = 0\n\tvar x = 0.5\n\tvar child\n\tvar g = 1 setget , get_g\n"
		  "\tfunc get_g():\n\t\tprint(\"getter \", n)\n\t\treturn g * 10\n"
		  "\tfunc _notification(what):\n\t\tif what == 1:\n\t\t\tprint(\"freed \", n)\n"
		  "class Other:\n\tvar y = 3\n\tvar w = 0\n\tvar x = 2.5\n"
		  "func noisy(n):\n\tvar z = Noisy.new()\n\tz.n = n\n\treturn z\n"
		  "func swap_in(l, e):\n\tl[0] = e\n\tprint(\"in \", l[0].n)\n\treturn 7\n"
		  "func run():\n\tvar a = [noisy(1), Other.new(), noisy(2)]\n\tvar s = 0.0\n"
		  "\tfor i in range(3):\n\t\ts += a[i].x * (i + 1)\n\tprint(\"sum \", s)\n"
		  "\ta[0].child = noisy(3)\n\tprint(\"child \", a[0].child.n, \" \", a[0].child.x)\n"
		  "\tprint(\"got \", a[2].g)\n"
		  "\ta[0].x += 1.0\n\ta[2].x = a[0].x * 2\n\tprint(\"x \", a[0].x, \" \", a[2].x)\n"
		  "\tvar v = a[2].n\n\ta[2] = null\n\tprint(\"dropped \", v)\n"
		  "\ta[0].n = swap_in(a, noisy(4))\n\tprint(\"back \", a[0].n)\n"
		  "\tvar b = a\n\tb[1].y += 1\n\tprint(\"y \", a[1].y, \" \", b[1].x)\n"
		  "\ta.append(5)\n\tprint(a[3].x)\n",
		  "sum 7\nchild 3 0.5\ngetter 2\ngot 10\nx 1.5 3\nfreed 2\ndropped 2\nin 4\nback 7\nfreed 4\ny 4 2.5\n"
		  "SCRIPT ERROR: run (inline:46): Invalid get index 'x' (on base: 'int').\nfreed 7\nfreed 3\n= null\n" },
		// Members of values of other kinds at one site: a vector's
		// components, a colour's channels, a rectangle's end, a
		// dictionary's key of that name, an object's member, a local whose
		// kind changes between reads, and a kind without the member.
		{ "members of vectors, colours and other values",
		  "class P:\n\tvar x = 9\n"
		  "func run():\n\tvar vs = [Vector2(1.5, -2), Vector3(1, 2, 3), {\"x\": 7}, P.new()]\n"
		  "\tvar out = []\n\tfor v in vs:\n\t\tout.append(v.x)\n"
		  "\tvar c = Color(0.25, 0.5, 1)\n\tout.append(c.g + c.b)\n\tvar r = Rect2(1, 2, 3, 4)\n\tout.append(r.end)\n\tout.append(r.size)\n\tprint(out)\n"
		  "\tvar w = Vector2(3, 4)\n\tfor i in range(3):\n\t\tprint(w.y)\n\t\tw = [w, Rect2(0, 0, 1, 1), w][i]\n",
		  "1.5, 1, 7, 9, 1.5, 4,6, 3,4\n4\n4\nSCRIPT ERROR: run (inline:17): Invalid get index 'y' (on base: 'Rect2').\n= null\n" },
		// Elements of the pooled arrays of vectors and colours by index at
		// one site, beside the other pooled kinds, a list and a string; a
		// copy grown after it shared the block; an element read over a
		// slot holding a list; indexes out of range and of another kind.
		{ "vector and colour array elements by index",
		  "func at(p, i):\n\treturn p[i]\n"
		  "func run():\n\tvar out = []\n"
		  "\tvar arrs = [Vector2Array([Vector2(1, 2), Vector2(3.5, -4)]), Vector3Array([Vector3(1, 2, 3)]), ColorArray([Color(0.5, 0.25, 1)]), "
		  "StringArray([\"s\"]), IntArray([7]), [Vector2(9, 9)], \"text\"]\n"
		  "\tfor a in arrs:\n\t\tout.append(at(a, 0))\n"
		  "\tvar v = Vector2Array([Vector2(5, 6)])\n\tvar w = v\n\tw.push_back(Vector2(7, 8))\n"
		  "\tvar g = [1]\n\tg = w[1]\n\tout.append(g)\n\tout.append(v[0] + w[1])\n"
		  "\tout.append(at(v, 1))\n\tout.append(at(w, -1))\n\tout.append(at(w, 1.0))\n\tout.append(at(arrs[2], 1))\n\tout.append(at(arrs[1], \"0\"))\n"
		  "\treturn out\n",
		  "SCRIPT ERROR: at (inline:3): Invalid get index '1' (on base: 'Vector2Array').\n"
		  "SCRIPT ERROR: at (inline:3): Invalid get index '-1' (on base: 'Vector2Array').\n"
		  "SCRIPT ERROR: at (inline:3): Invalid get index '1' (on base: 'ColorArray').\n"
		  "SCRIPT ERROR: at (inline:3): Invalid get index '0' (on base: 'Vector3Array').\n"
		  "= [Vector2(1,2), Vector3(1, 2, 3), Color(0.5,0.25,1,1), \"s\", 7, Vector2(9,9), \"t\", Vector2(7,8), Vector2(12,14), null, null, "
		  "Vector2(7,8), null, null]\n" },
		// The methods of the pooled arrays of vectors and colours at sites
		// whose value changes kind: exact arguments, converting and refused
		// ones, wrong counts, an index out of range, and a block shared
		// with a copy written through either.
		{ "vector and colour array methods as a site's value changes kind",
		  "func use(a, v, w):\n\tvar out = [a.size()]\n\ta.push_back(v)\n\ta.set(0, w)\n\tout.append(a.get(0))\n\tout.append(a.get(a.size() - 1))\n\tout.append(a.size())\n\treturn [out, a]\n"
		  "func bad(a, how):\n\tif how == 0:\n\t\treturn a.get(\"0\")\n\tif how == 1:\n\t\treturn a.set(0)\n\tif how == 2:\n\t\treturn a.push_back(\"x\")\n\treturn a.size(1)\n"
		  "func run():\n\tvar p = Vector2Array([Vector2(1, 2)])\n\tvar q = p\n"
		  "\tprint(use(p, Vector2(3, 4), Vector2(5, 6)))\n\tprint(p.size(), \" \", q.size(), \" \", p.get(0), \" \", q.get(0))\n"
		  "\tprint(use(Vector3Array([Vector3(1, 2, 3)]), Vector3(4, 5, 6), Vector3(0, 0, 1)))\n"
		  "\tprint(use(ColorArray([Color(1, 0, 0)]), Color(0, 1, 0), Color(0, 0, 1, 0.5)))\n"
		  "\tprint(use(IntArray([1]), 2, 3))\n\tprint(use([1], 2, 3))\n"
		  "\tprint(use(Vector2Array(), 7, 8.5))\n\tprint(use(Vector2Array(), Vector3(1, 1, 1), Vector2(1, 1)))\n"
		  "\tprint(p.get(5), \" \", ColorArray().get(0))\n\tp.set(-1, Vector2())\n"
		  "\tfor k in [Vector2Array([Vector2()]), Vector3Array([Vector3()]), ColorArray([Color()])]:\n"
		  "\t\tfor how in range(4):\n\t\t\tprint(bad(k, how))\n"
		  "\treturn p\n",
		  "1, 5,6, 3,4, 2, [Vector2Array]\n"
		  "1 1 1,2 1,2\n"
		  "1, 0, 0, 1, 4, 5, 6, 2, 0, 0, 1, 4, 5, 6\n"
		  "1, 0,0,1,0.5, 0,1,0,1, 2, [ColorArray]\n"
		  "1, 3, 2, 2, 3, 2\n"
		  "SCRIPT ERROR: use (inline:5): Invalid call. Nonexistent function 'set' in base 'Array'.\n"
		  "\n"
		  "SCRIPT ERROR: use (inline:4): Invalid type in function 'push_back' in base 'Vector2Array'. Cannot convert argument 1 from int to Vector2.\n"
		  "\n"
		  "SCRIPT ERROR: use (inline:4): Invalid type in function 'push_back' in base 'Vector2Array'. Cannot convert argument 1 from Vector3 to Vector2.\n"
		  "\n"
		  "ERROR: Condition ' p_index<0 || p_index>=size() ' is true. returned: aux\n"
		  "ERROR: Condition ' p_index<0 || p_index>=size() ' is true. returned: aux\n"
		  "0,0 0,0,0,1\n"
		  "ERROR: Condition ' p_index<0 || p_index>=size() ' is true.\n"
		  "0,0\n"
		  "SCRIPT ERROR: bad (inline:14): Invalid call to function 'set' in base 'Vector2Array'. Expected 2 arguments.\n"
		  "\n"
		  "SCRIPT ERROR: bad (inline:16): Invalid type in function 'push_back' in base 'Vector2Array'. Cannot convert argument 1 from String to Vector2.\n"
		  "\n"
		  "SCRIPT ERROR: bad (inline:17): Invalid call to function 'size' in base 'Vector2Array'. Expected 0 arguments.\n"
		  "\n"
		  "0, 0, 0\n"
		  "SCRIPT ERROR: bad (inline:14): Invalid call to function 'set' in base 'Vector3Array'. Expected 2 arguments.\n"
		  "\n"
		  "SCRIPT ERROR: bad (inline:16): Invalid type in function 'push_back' in base 'Vector3Array'. Cannot convert argument 1 from String to Vector3.\n"
		  "\n"
		  "SCRIPT ERROR: bad (inline:17): Invalid call to function 'size' in base 'Vector3Array'. Expected 0 arguments.\n"
		  "\n"
		  "0,0,0,1\n"
		  "SCRIPT ERROR: bad (inline:14): Invalid call to function 'set' in base 'ColorArray'. Expected 2 arguments.\n"
		  "\n"
		  "ERROR: Invalid Color Code: x\n"
		  "\n"
		  "SCRIPT ERROR: bad (inline:17): Invalid call to function 'size' in base 'ColorArray'. Expected 0 arguments.\n"
		  "\n"
		  "= [Vector2Array]\n" },
		// k is a double no float holds: a 3D vector is scaled by it in
		// doubles, rounded per component, a 2D one by k as a float, and a
		// constructor rounds it to a float (x * 1e9 shows the bits). The
		// components are read into a slot that held a string, and one site
		// sees four kinds.
		{ "vector arithmetic and components",
		  "func run():\n\tvar vs = [Vector2(1.5, -2), Vector3(7, 11, 0.3), Color(0.25, 0.5, 1, 0.75)]\n"
		  "\tvar k = -2.5 / 3\n\tvar a = vs[0]\n\tvar b = vs[1]\n\tvar c = vs[2]\n"
		  "\tfor i in range(2):\n\t\tprint(a.x, \" \", a.y, \" \", a.width, \" \", a.height, \" \", b.y, \" \", b.z, \" \", c.r, \" \", c.a, \" \", c.h)\n"
		  "\tprint((b * k).x * 1e9, \" \", (k * b).y * 1e9, \" \", (a * k).x * 1e9, \" \", (k * a).y * 1e9)\n"
		  "\tprint(a + a, \" \", a - Vector2(0.5, 1), \" \", a * a, \" \", a * 2, \" \", 3 * a, \" \", b + b, \" \", b - b, \" \", b * b, \" \", 2 * b)\n"
		  "\tvar e = [Vector2(k, 1), Vector3(2, k, 3), Color(k, 0.5, 1), Color(1, k, 0.5, k)]\n"
		  "\tprint(e[0].x * 1e9, \" \", e[1].y * 1e9, \" \", e[2].r * 1e9, \" \", e[3].a * 1e9, \" \", e[3].b)\n"
		  "\tvar t = \"t\"\n\tfor i in range(2):\n\t\tt = a.y\n\t\tprint(t, \" \", a * true)\n\t\tt = \"t\"\n"
		  "\tfor v in [a, b, c, Rect2(1, 2, 3, 4)]:\n\t\tprint(v.x)\n",
		  "1.5 -2 1.5 -2 11 0.3 0.25 0.75 0.611111\n1.5 -2 1.5 -2 11 0.3 0.25 0.75 0.611111\n-5833333492.279053 -9166666984.558105 -1250000000 1666666626.930237\n"
		  "3,-4 1,-3 2.25,4 3,-4 4.5,-6 14, 22, 0.6 0, 0, 0 49, 121, 0.09 14, 22, 0.6\n"
		  "-833333313.465118 -833333313.465118 -833333313.465118 -833333313.465118 0.5\n-2 1.5,-2\n-2 1.5,-2\n1.5\n7\n"
		  "SCRIPT ERROR: run (inline:20): Invalid get index 'x' (on base: 'Color').\n= null\n" },
		// `and` and `or` put their results into temporaries that held an
		// object, a string, a real and nothing; the object is freed once
		// the list lets it go.
		// The four operators of vectors of both kinds at the same sites,
		// with a vector of the other kind, an int, a real no float holds
		// (a 3D vector is scaled in doubles, a 2D one by a float: x * 1e9
		// shows the bits), zero and kinds refused; an int constant; results
		// over locals that held a text, an object, a vector of the other
		// kind and a number.
		{ "vector operators at sites whose kinds change",
		  "func add(a, b):\n\tvar r = a + b\n\treturn r\nfunc sub(a, b):\n\treturn a - b\n"
		  "func mul(a, b):\n\tvar r = a * b\n\treturn r\nfunc div(a, b):\n\treturn a / b\n"
		  "func f(a, b):\n\treturn [add(a, b), sub(a, b), mul(a, b), div(a, b)]\n"
		  "func g(a):\n\tvar h = a * 2\n\tvar q = a / 2\n\treturn [h, q, a - a]\n"
		  "func run():\n\tvar k = -2.5 / 3\n"
		  "\tfor x in [Vector2(1.5, -2), Vector3(7, 11, 0.3), 3, Color(1, 0.5, 0.25)]:\n"
		  "\t\tfor y in [Vector2(2, 4), Vector3(1, -1, 2), 2, 0.5, 0, \"s\"]:\n\t\t\tprint(f(x, y))\n"
		  "\t\tprint(g(x))\n"
		  "\tprint((Vector2(1, 3) * k).y * 1e9, \" \", (Vector3(1, 3, 5) * k).z * 1e9, \" \", (Vector2(1, 3) / k).x * 1e9, \" \", (Vector3(1, 3, 5) / k).y * 1e9)\n"
		  "\tvar t = \"x\" + str(1)\n\tvar o = Reference.new()\n\tvar w = weakref(o)\n\tvar u = Vector3(1, 1, 1)\n\tvar n = 4\n"
		  "\tvar a = Vector2(0.5, 2)\n\tvar b = Vector2(4, -1)\n"
		  "\tfor i in range(2):\n\t\tt = a + b\n\t\to = a * k\n\t\tu = b - a\n\t\tn = a / b\n"
		  "\t\tprint(t, \" \", o, \" \", u, \" \", n, \" \", w.get_ref() == null)\n\t\tt = \"y\" + str(i)\n\t\tu = Vector3(i, i, i)\n"
		  "\treturn a * b\n",
		  "3.5,2, -0.5,-6, 3,-8, 0.75,-0.5\nSCRIPT ERROR: add (inline:3): Invalid operands 'Vector2' and 'Vector3' in operator '+'.\n"
		  "SCRIPT ERROR: sub (inline:6): Invalid operands 'Vector2' and 'Vector3' in operator '-'.\n"
		  "SCRIPT ERROR: mul (inline:8): Invalid operands 'Vector2' and 'Vector3' in operator '*'.\n"
		  "SCRIPT ERROR: div (inline:11): Invalid operands 'Vector2' and 'Vector3' in operator '/'.\n, , , \n"
		  "SCRIPT ERROR: add (inline:3): Invalid operands 'Vector2' and 'int' in operator '+'.\n"
		  "SCRIPT ERROR: sub (inline:6): Invalid operands 'Vector2' and 'int' in operator '-'.\n, , 3,-4, 0.75,-1\n"
		  "SCRIPT ERROR: add (inline:3): Invalid operands 'Vector2' and 'float' in operator '+'.\n"
		  "SCRIPT ERROR: sub (inline:6): Invalid operands 'Vector2' and 'float' in operator '-'.\n, , 0.75,-1, 3,-4\n"
		  "SCRIPT ERROR: add (inline:3): Invalid operands 'Vector2' and 'int' in operator '+'.\n"
		  "SCRIPT ERROR: sub (inline:6): Invalid operands 'Vector2' and 'int' in operator '-'.\n, , 0,-0, inf,-inf\n"
		  "SCRIPT ERROR: add (inline:3): Invalid operands 'Vector2' and 'String' in operator '+'.\n"
		  "SCRIPT ERROR: sub (inline:6): Invalid operands 'Vector2' and 'String' in operator '-'.\n"
		  "SCRIPT ERROR: mul (inline:8): Invalid operands 'Vector2' and 'String' in operator '*'.\n"
		  "SCRIPT ERROR: div (inline:11): Invalid operands 'Vector2' and 'String' in operator '/'.\n, , , \n3,-4, 0.75,-1, 0,0\n"
		  "SCRIPT ERROR: add (inline:3): Invalid operands 'Vector3' and 'Vector2' in operator '+'.\n"
		  "SCRIPT ERROR: sub (inline:6): Invalid operands 'Vector3' and 'Vector2' in operator '-'.\n"
		  "SCRIPT ERROR: mul (inline:8): Invalid operands 'Vector3' and 'Vector2' in operator '*'.\n"
		  "SCRIPT ERROR: div (inline:11): Invalid operands 'Vector3' and 'Vector2' in operator '/'.\n, , , \n8, 10, 2.3, 6, 12, -1.7, 7, -11, 0.6, 7, -11, 0.15\n"
		  "SCRIPT ERROR: add (inline:3): Invalid operands 'Vector3' and 'int' in operator '+'.\n"
		  "SCRIPT ERROR: sub (inline:6): Invalid operands 'Vector3' and 'int' in operator '-'.\n, , 14, 22, 0.6, 3.5, 5.5, 0.15\n"
		  "SCRIPT ERROR: add (inline:3): Invalid operands 'Vector3' and 'float' in operator '+'.\n"
		  "SCRIPT ERROR: sub (inline:6): Invalid operands 'Vector3' and 'float' in operator '-'.\n, , 3.5, 5.5, 0.15, 14, 22, 0.6\n"
		  "SCRIPT ERROR: add (inline:3): Invalid operands 'Vector3' and 'int' in operator '+'.\n"
		  "SCRIPT ERROR: sub (inline:6): Invalid operands 'Vector3' and 'int' in operator '-'.\n, , 0, 0, 0, inf, inf, inf\n"
		  "SCRIPT ERROR: add (inline:3): Invalid operands 'Vector3' and 'String' in operator '+'.\n"
		  "SCRIPT ERROR: sub (inline:6): Invalid operands 'Vector3' and 'String' in operator '-'.\n"
		  "SCRIPT ERROR: mul (inline:8): Invalid operands 'Vector3' and 'String' in operator '*'.\n"
		  "SCRIPT ERROR: div (inline:11): Invalid operands 'Vector3' and 'String' in operator '/'.\n, , , \n14, 22, 0.6, 3.5, 5.5, 0.15, 0, 0, 0\n"
		  "SCRIPT ERROR: add (inline:3): Invalid operands 'int' and 'Vector2' in operator '+'.\n"
		  "SCRIPT ERROR: sub (inline:6): Invalid operands 'int' and 'Vector2' in operator '-'.\n"
		  "SCRIPT ERROR: div (inline:11): Invalid operands 'int' and 'Vector2' in operator '/'.\n, , 6,12, \n"
		  "SCRIPT ERROR: add (inline:3): Invalid operands 'int' and 'Vector3' in operator '+'.\n"
		  "SCRIPT ERROR: sub (inline:6): Invalid operands 'int' and 'Vector3' in operator '-'.\n"
		  "SCRIPT ERROR: div (inline:11): Invalid operands 'int' and 'Vector3' in operator '/'.\n, , 3, -3, 6, \n5, 1, 6, 1\n3.5, 2.5, 1.5, 6\n"
		  "SCRIPT ERROR: div (inline:11): Division By Zero in operator '/'.\n3, 3, 0, \n"
		  "SCRIPT ERROR: add (inline:3): Invalid operands 'int' and 'String' in operator '+'.\n"
		  "SCRIPT ERROR: sub (inline:6): Invalid operands 'int' and 'String' in operator '-'.\n"
		  "SCRIPT ERROR: mul (inline:8): Invalid operands 'int' and 'String' in operator '*'.\n"
		  "SCRIPT ERROR: div (inline:11): Invalid operands 'int' and 'String' in operator '/'.\n, , , \n6, 1, 0\n"
		  "SCRIPT ERROR: add (inline:3): Invalid operands 'Color' and 'Vector2' in operator '+'.\n"
		  "SCRIPT ERROR: sub (inline:6): Invalid operands 'Color' and 'Vector2' in operator '-'.\n"
		  "SCRIPT ERROR: mul (inline:8): Invalid operands 'Color' and 'Vector2' in operator '*'.\n"
		  "SCRIPT ERROR: div (inline:11): Invalid operands 'Color' and 'Vector2' in operator '/'.\n, , , \n"
		  "SCRIPT ERROR: add (inline:3): Invalid operands 'Color' and 'Vector3' in operator '+'.\n"
		  "SCRIPT ERROR: sub (inline:6): Invalid operands 'Color' and 'Vector3' in operator '-'.\n"
		  "SCRIPT ERROR: mul (inline:8): Invalid operands 'Color' and 'Vector3' in operator '*'.\n"
		  "SCRIPT ERROR: div (inline:11): Invalid operands 'Color' and 'Vector3' in operator '/'.\n, , , \n"
		  "SCRIPT ERROR: add (inline:3): Invalid operands 'Color' and 'int' in operator '+'.\n"
		  "SCRIPT ERROR: sub (inline:6): Invalid operands 'Color' and 'int' in operator '-'.\n"
		  "SCRIPT ERROR: mul (inline:8): Invalid operands 'Color' and 'int' in operator '*'.\n"
		  "SCRIPT ERROR: div (inline:11): Invalid operands 'Color' and 'int' in operator '/'.\n, , , \n"
		  "SCRIPT ERROR: add (inline:3): Invalid operands 'Color' and 'float' in operator '+'.\n"
		  "SCRIPT ERROR: sub (inline:6): Invalid operands 'Color' and 'float' in operator '-'.\n"
		  "SCRIPT ERROR: mul (inline:8): Invalid operands 'Color' and 'float' in operator '*'.\n"
		  "SCRIPT ERROR: div (inline:11): Invalid operands 'Color' and 'float' in operator '/'.\n, , , \n"
		  "SCRIPT ERROR: add (inline:3): Invalid operands 'Color' and 'int' in operator '+'.\n"
		  "SCRIPT ERROR: sub (inline:6): Invalid operands 'Color' and 'int' in operator '-'.\n"
		  "SCRIPT ERROR: mul (inline:8): Invalid operands 'Color' and 'int' in operator '*'.\n"
		  "SCRIPT ERROR: div (inline:11): Invalid operands 'Color' and 'int' in operator '/'.\n, , , \n"
		  "SCRIPT ERROR: add (inline:3): Invalid operands 'Color' and 'String' in operator '+'.\n"
		  "SCRIPT ERROR: sub (inline:6): Invalid operands 'Color' and 'String' in operator '-'.\n"
		  "SCRIPT ERROR: mul (inline:8): Invalid operands 'Color' and 'String' in operator '*'.\n"
		  "SCRIPT ERROR: div (inline:11): Invalid operands 'Color' and 'String' in operator '/'.\n, , , \n"
		  "SCRIPT ERROR: g (inline:15): Invalid operands 'Color' and 'int' in operator '*'.\n\n"
		  "-2500000000 -4166666507.720947 -1200000047.683716 -3599999904.632568\n4.5,1 -0.416667,-1.666667 3.5,-3 0.125,-2 True\n"
		  "4.5,1 -0.416667,-1.666667 3.5,-3 0.125,-2 True\n= Vector2(2,-2)\n" },
		{ "results of and and or over other values",
		  "func run():\n\tvar o = [Reference.new(), \"s\", 1.5, null]\n\tvar w = weakref(o[0])\n\tvar out = []\n"
		  "\tfor i in range(4):\n\t\tvar x = o[i]\n\t\tout.append(o[i] != null and i > 0)\n\t\tout.append(o[i] == null or i == 1)\n"
		  "\t\tx = x != null and i < 3\n\t\tout.append(x)\n"
		  "\to[0] = null\n\tprint(out, \" \", w.get_ref() == null, \" \", typeof(out[0]) == TYPE_BOOL)\n",
		  "False, False, True, True, True, True, True, False, True, False, True, False True True\n= null\n" },
		// `o.m += n` and `o.m -= n` on objects of two classes at the same
		// sites, the member at another slot in each, one with a setter in
		// one class alone, kinds changing from int to real, an int wrapping,
		// and a string member.
		{ "members of other objects counted up and down",
		  "class P:\n\tvar f = 1\n\tvar r = 0.5\n\tvar s = 0 setget set_s\n\tvar g = \"x\"\n\tfunc set_s(v):\n\t\ts = v * 10\n"
		  "class Q:\n\tvar r = 7\n\tvar f = 2147483647\n\tvar g = 2\n\tvar s = 3\n"
		  "func run():\n\tvar os = [P.new(), Q.new(), P.new()]\n\tvar out = []\n\tvar h = 0.25\n"
		  "\tfor i in range(6):\n\t\tvar o = os[i % 3]\n\t\to.f += 1\n\t\to.f -= i\n\t\to.r += i\n\t\to.r -= h\n"
		  "\t\to.s += 1\n\t\to.g += o.g\n\t\tif i == 3:\n\t\t\to.f -= h\n\t\tout.append([o.f, o.r, o.s, o.g])\n"
		  "\tprint(out)\n\tvar q = os[1]\n\tq.r -= \"s\"\n",
		  "2, 0.25, 10, xx, 2147483647, 7.75, 4, 4, 0, 2.25, 10, xx, -0.25, 3, 110, xxxx, 2147483644, 11.5, 5, 8, -4, 7, 110, xxxx\n"
		  "SCRIPT ERROR: run (inline:31): Invalid operands 'float' and 'String' in operator '-'.\n= null\n" },
		{ "vector operators refused",
		  "func run():\n\tvar a = [Vector2(1, 2), Vector3(1, 2, 3), true, \"s\"]\n\tvar out = []\n"
		  "\tfor i in range(3):\n\t\tout.append(a[i] * a[i])\n\t\tout.append(a[i] * a[2])\n\tprint(out)\n"
		  "\tprint(a[0] - a[1])\n",
		  "1,4, 1,2, 1, 4, 9, 1, 2, 3, 1, 1\nSCRIPT ERROR: run (inline:9): Invalid operands 'Vector2' and 'Vector3' in operator '-'.\n= null\n" },
		{ "vectors and colours made from slots",
		  "func run():\n\tvar n = [1, 0.5, 2147483647, 1e39, true, \"2\", null]\n"
		  "\tprint(Vector2(n[0], n[1]), \" \", Vector3(n[2], n[1], n[0]), \" \", Color(n[1], n[1], n[0]), \" \", Color(n[0], n[1], n[1], n[1]))\n"
		  "\tprint(Vector2(n[3], n[0]), \" \", Vector2(n[4], n[0]), \" \", Vector2(n[5], n[0]), \" \", Color(n[0], n[1], n[1], n[4]))\n"
		  "\tprint(Vector3(n[0], n[1]))\n",
		  "1,0.5 2147483648, 0.5, 1 0.5,0.5,1,1 1,0.5,0.5,0.5\ninf,1 1,1 2,1 1,0.5,0.5,1\n"
		  "SCRIPT ERROR: run (inline:6): Invalid call. Nonexistent 'Vector3' constructor.\n= null\n" },
		// Elements of a list replaced by objects and texts where they lie:
		// an object over a number, over another object (its release sees
		// the element as the stored path leaves it), over a text and back,
		// an object written over itself, an array into an element and into
		// itself, through a second handle, and an old element whose release
		// clears the member the new value is read from (the value is copied
		// before the release, so the element keeps it).
		{ "list elements replaced by objects and texts",
		  "class Noisy:\n"
		  "\tvar n = 0\n"
		  "\tvar l\n"
		  "\tvar owner\n"
		  "\tfunc _notification(what):\n"
		  "\t\tif what == 1:\n"
		  "\t\t\tprint(\"freed \", n, \" sees \", l[0] == null, \" \", typeof(l[0]), \" \", l.size())\n"
		  "\t\t\tif owner:\n"
		  "\t\t\t\towner.m = null\n"
		  "var m\n"
		  "func noisy(n, l):\n"
		  "\tvar z = Noisy.new()\n"
		  "\tz.n = n\n"
		  "\tz.l = l\n"
		  "\treturn z\n"
		  "func put(l, n, o):\n"
		  "\tl[0] = noisy(n, l)\n"
		  "\tl[0].owner = o\n"
		  "func run():\n"
		  "\tvar a = [0, \"x\", null]\n"
		  "\ta[0] = noisy(1, a)\n"
		  "\ta[0] = noisy(2, a)\n"
		  "\tvar keep = noisy(3, a)\n"
		  "\ta[0] = keep\n"
		  "\ta[1] = \"y\"\n"
		  "\ta[1] = keep\n"
		  "\ta[0] = \"t\"\n"
		  "\ta[1] = a[1]\n"
		  "\ta[2] = [1]\n"
		  "\tprint(a[0], \" \", a[1].n, \" \", a[2].size())\n"
		  "\ta[2] = a\n"
		  "\tprint(a[2][0])\n"
		  "\tvar b = a\n"
		  "\tb[0] = noisy(4, [7])\n"
		  "\ta[0] = 5\n"
		  "\ta[1] = null\n"
		  "\tkeep = null\n"
		  "\tput(a, 9, self)\n"
		  "\tm = noisy(6, [8])\n"
		  "\ta[0] = m\n"
		  "\tprint(\"kept \", a[0].n, \" \", m)\n"
		  "\ta.clear()\n"
		  "\tprint(\"end\")\n",
		  "freed 1 sees True 18 3\nfreed 2 sees False 4 3\nt 3 1\nt\nfreed 3 sees False 18 3\nfreed 9 sees True 18 3\n"
		  "kept 6 \nfreed 6 sees False 2 1\nend\nfreed 4 sees False 2 1\n= null\n" },
		// The pieces of a split, made side by side in one allocation,
		// edited one by one in place and by +=, kept as keys and in a
		// member after their array is gone, and read after each edit.
		{ "split pieces edited and kept",
		  "var kept = []\n"
		  "func run():\n\tvar d = {}\n\tvar parts = \"ab,c\u00e9,,def,g\".split(\",\")\n"
		  "\tparts[1] += \"xyz\"\n\tparts[0] = parts[0] + parts[3]\n\tvar p3 = parts[3]\n\tp3 += \"!\"\n"
		  "\tprint(parts, \" \", p3)\n"
		  "\tfor w in \"k1 k2 k3 k1\".split(\" \"):\n\t\tif d.has(w):\n\t\t\td[w] += 1\n\t\telse:\n\t\t\td[w] = 1\n\t\tw += \"!!\"\n\t\tkept.append(w)\n\t\tw += w\n\t\tkept.append(w)\n"
		  "\tparts = null\n\tprint(d, \" \", kept, \" \", kept[0] == kept[6], \" \", p3.length())\n",
		  "abdef, c\u00e9xyz, , def, g def!\n(k1:2), (k2:1), (k3:1) k1!!, k1!!k1!!, k2!!, k2!!k2!!, k3!!, k3!!k3!!, k1!!, k1!!k1!! True 4\n= null\n" },		// int(), float() and bool() of numbers past the int range, NaN,
		// the infinities, -0 and reals on either side of zero, of bools and
		// of texts; into the slot they read and over a member whose old
		// object, released, reads the member; and refused kinds and counts,
		// each ending only its own call.
		{ "int, float and bool of every kind",
		  "class Noisy:\n\tvar owner\n\tfunc _notification(what):\n\t\tif what == 1:\n\t\t\tprint(\"freed sees \", owner.m)\n"
		  "var m\n"
		  "func conv(v):\n\treturn [int(v), float(v), bool(v), typeof(int(v)), typeof(float(v)), typeof(bool(v))]\n"
		  "func bad(v, how):\n\tif how == 0:\n\t\treturn int(v, v)\n\tif how == 1:\n\t\treturn float(v, 1)\n\treturn bool(v, v, v)\n"
		  "func run():\n\tvar z = 0.0\n"
		  "\tvar n = [-0.5, 2.9, -2.9, 0.5, 1e30, -1e30, 2147483647.9, -2147483648.9, 2147483648.0, z / z, 1 / z, -1 / z, -z, 7, -7, 0, 2147483647, true, false, \"12\", \"-2.5\", \"\"]\n"
		  "\tfor v in n:\n\t\tprint(conv(v))\n"
		  "\tvar x = n[1]\n\tx = int(x)\n\tprint(x, \" \", typeof(x))\n\tx = bool(x)\n\tprint(x)\n\tx = float(x)\n\tprint(x, \" \", typeof(x))\n"
		  "\tm = Noisy.new()\n\tm.owner = self\n\tm = int(n[2])\n\tprint(m)\n"
		  "\tprint(int(), \" \", float(), \" \", bool())\n"
		  "\tfor v in [null, self, Vector2(1, 2), [1], {}]:\n\t\tprint(conv(v))\n"
		  "\tfor how in range(3):\n\t\tprint(bad(n[0], how))\n",
		  "0, -0.5, True, 2, 3, 1\n"
		  "2, 2.9, True, 2, 3, 1\n"
		  "-2, -2.9, True, 2, 3, 1\n"
		  "0, 0.5, True, 2, 3, 1\n"
		  "2147483647, 1000000015047466219876688855040, True, 2, 3, 1\n"
		  "-2147483648, -1000000015047466219876688855040, True, 2, 3, 1\n"
		  "2147483647, 2147483648, True, 2, 3, 1\n"
		  "-2147483648, -2147483648, True, 2, 3, 1\n"
		  "2147483647, 2147483648, True, 2, 3, 1\n"
		  "0, -nan, True, 2, 3, 1\n"
		  "2147483647, inf, True, 2, 3, 1\n"
		  "-2147483648, -inf, True, 2, 3, 1\n"
		  "0, -0, False, 2, 3, 1\n"
		  "7, 7, True, 2, 3, 1\n"
		  "-7, -7, True, 2, 3, 1\n"
		  "0, 0, False, 2, 3, 1\n"
		  "2147483647, 2147483647, True, 2, 3, 1\n"
		  "1, 1, True, 2, 3, 1\n"
		  "0, 0, False, 2, 3, 1\n"
		  "12, 12, True, 2, 3, 1\n"
		  "-2, -2.5, True, 2, 3, 1\n"
		  "0, 0, False, 2, 3, 1\n"
		  "2 2\nTrue\n1 3\nfreed sees [Object:null]\n-2\n0 0 False\n"
		  "SCRIPT ERROR: conv (inline:9): Invalid call. Nonexistent 'int' constructor.\n\nSCRIPT ERROR: conv (inline:9): Invalid call. Nonexistent 'int' constructor.\n\nSCRIPT ERROR: conv (inline:9): Invalid call. Nonexistent 'int' constructor.\n\nSCRIPT ERROR: conv (inline:9): Invalid call. Nonexistent 'int' constructor.\n\nSCRIPT ERROR: conv (inline:9): Invalid call. Nonexistent 'int' constructor.\n\n"
		  "SCRIPT ERROR: bad (inline:12): Invalid call. Nonexistent 'int' constructor.\n\n"
		  "SCRIPT ERROR: bad (inline:14): Invalid call. Nonexistent 'float' constructor.\n\n"
		  "SCRIPT ERROR: bad (inline:15): Invalid call. Nonexistent 'bool' constructor.\n\n= null\n" },
		// Numbers of another kind for a bound method's number parameters (a
		// real for an int, an int or a bool for a real, a number for a bool),
		// at sites that see the parameter's own kind too, the edges among
		// them (NaN, -0, past float's range); and kinds no number parameter
		// takes, each refused call ending only its own function.
		{ "numbers of every kind for number parameters",
		  "func bad(o, v, how):\n\tif how == 0:\n\t\to.set_f(v)\n\telif how == 1:\n\t\to.iv = v\n\telse:\n\t\to.set(\"bv\", v)\n\treturn [o.fv, o.iv, o.bv]\n"
		  "func run():\n\tvar z = 0.0\n\tvar o = NumberParams.new()\n\tvar out = []\n"
		  "\tfor v in [1, 2.5, true, 0, false, -z, z / z, 1e300, -7.9, 2147483647, 3]:\n"
		  "\t\to.set_f(v)\n\t\tout.append(o.get_f())\n\t\to.set_i(v)\n\t\tout.append(o.get_i())\n\t\to.set_b(v)\n\t\tout.append(o.get_b())\n"
		  "\t\to.fv = v\n\t\to.iv = v\n\t\to.bv = v\n\t\tout.append([o.fv, o.iv, o.bv])\n"
		  "\t\to.set(\"fv\", v)\n\t\to.set(\"iv\", v)\n\t\to.set(\"bv\", v)\n\t\tout.append([o.get(\"fv\"), o.get(\"iv\"), o.get(\"bv\")])\n"
		  "\t\tout.append(o.mix(v, v, v, v))\n"
		  "\tprint(out)\n"
		  "\tfor how in range(3):\n\t\tprint(bad(o, \"2\", how), \" \", bad(o, null, how), \" \", bad(o, [1], how), \" \", bad(o, o, how))\n",
		  "1, 1, True, 1, 1, True, 1, 1, True, 1/1/t/1, 2.5, 2, True, 2.5, 2, True, 2.5, 2, True, 2/2.5/t/2, 1, 1, True, 1, 1, True, 1, 1, True, 1/1/t/1, 0, 0, "
		  "False, 0, 0, False, 0, 0, False, 0/0/f/0, 0, 0, False, 0, 0, False, 0, 0, False, 0/0/f/0, -0, 0, False, -0, 0, False, -0, 0, False, 0/-0/f/0, -nan, "
		  "0, True, -nan, 0, True, -nan, 0, True, 0/-nan/t/0, inf, 2147483647, True, inf, 2147483647, True, inf, 2147483647, True, 2147483647/inf/t/2147483647, "
		  "-7.9, -7, True, -7.9, -7, True, -7.9, -7, True, -7/-7.9/t/-7, 2147483648, 2147483647, True, 2147483648, 2147483647, True, 2147483648, 2147483647, "
		  "True, 2147483647/2147483647/t/2147483647, 3, 3, True, 3, 3, True, 3, 3, True, 3/3/t/3\n"
		  "SCRIPT ERROR: bad (inline:4): Invalid type in function 'set_f' in base 'NumberParams'. Cannot convert argument 1 from String to float.\n"
		  "SCRIPT ERROR: bad (inline:4): Invalid type in function 'set_f' in base 'NumberParams'. Cannot convert argument 1 from Nil to float.\n"
		  "SCRIPT ERROR: bad (inline:4): Invalid type in function 'set_f' in base 'NumberParams'. Cannot convert argument 1 from Array to float.\n"
		  "SCRIPT ERROR: bad (inline:4): Invalid type in function 'set_f' in base 'NumberParams'. Cannot convert argument 1 from Object to float.\n"
		  "   \n"
		  "3, 3, True 3, 3, True 3, 3, True 3, 3, True\n"
		  "3, 3, True 3, 3, True 3, 3, True 3, 3, True\n"
		  "= null\n" },
		// Scripts waiting on other objects' signals, more of them than an
		// emission walks in place and than the kept states number, each
		// connected anew at every wait (by a constant name, by a name passed
		// down, from a called function), an emission from inside one (which
		// reaches the spent states of the waits it has not yet taken away),
		// the yields the signal form refuses, and a waiter whose signal's
		// object goes while it waits.
		{ "waits on signals, connected anew at every wait",
		  "signal ping(v)\n"
		  "var events = []\n"
		  "class Clock:\n"
		  "\tsignal tick(f)\n"
		  "\tsignal done\n"
		  "\tfunc fire(f):\n"
		  "\t\temit_signal(\"tick\", f)\n"
		  "class Waiter:\n"
		  "\tvar acc = 0\n"
		  "\tvar id = 0\n"
		  "\tvar events = null\n"
		  "\tvar relay = -1\n"
		  "\tfunc wait(clock, count, name):\n"
		  "\t\tfor i in range(count):\n"
		  "\t\t\tvar f = yield(clock, \"tick\")\n"
		  "\t\t\tacc = acc * 3 + f + id\n"
		  "\t\t\tif id == relay and i == 0:\n"
		  "\t\t\t\tclock.fire(100)\n"
		  "\t\tvar g = yield(clock, name)\n"
		  "\t\tevents.append([id, g])\n"
		  "\t\treturn acc\n"
		  "func deep(clock, n):\n"
		  "\tif n > 0:\n"
		  "\t\treturn deep(clock, n - 1)\n"
		  "\tvar f = yield(clock, \"tick\")\n"
		  "\tevents.append([\"deep\", f])\n"
		  "\treturn f\n"
		  "func bad(o, name):\n"
		  "\tvar r = yield(o, name)\n"
		  "\treturn r\n"
		  "func waiters(clock, n, relay):\n"
		  "\tvar ws = []\n"
		  "\tfor k in range(n):\n"
		  "\t\tvar w = Waiter.new()\n"
		  "\t\tw.id = k\n"
		  "\t\tw.events = events\n"
		  "\t\tw.relay = relay\n"
		  "\t\tws.append(w)\n"
		  "\t\tw.wait(clock, 3, [\"done\", \"tick\"][k % 2])\n"
		  "\treturn ws\n"
		  "func sum(ws):\n"
		  "\tvar s = 0\n"
		  "\tfor w in ws:\n"
		  "\t\ts = (s * 7 + w.acc) % 1000003\n"
		  "\treturn s\n"
		  "func run():\n"
		  "\tvar clock = Clock.new()\n"
		  "\tvar ws = waiters(clock, 40, -1)\n"
		  "\tdeep(clock, 3)\n"
		  "\tfor f in range(4):\n"
		  "\t\tclock.emit_signal(\"tick\", f)\n"
		  "\tclock.emit_signal(\"done\")\n"
		  "\tprint(sum(ws), \" \", events)\n"
		  "\tevents.clear()\n"
		  "\tvar c1 = Clock.new()\n"
		  "\tws = waiters(c1, 3, 1)\n"
		  "\tfor f in range(3):\n"
		  "\t\tc1.fire(f)\n"
		  "\tprint(sum(ws), \" \", events)\n"
		  "\tvar c2 = Clock.new()\n"
		  "\tvar w2 = Waiter.new()\n"
		  "\tw2.events = events\n"
		  "\tvar st = w2.wait(c2, 2, \"done\")\n"
		  "\tvar wr = weakref(w2)\n"
		  "\tw2 = null\n"
		  "\tprint(wr.get_ref() != null, \" \", typeof(st))\n"
		  "\tst = null\n"
		  "\tc2 = null\n"
		  "\tprint(wr.get_ref() == null)\n"
		  "\tprint(typeof(bad(self, \"\")), \" \", typeof(bad(self, \"nope\")), \" \", typeof(bad(null, \"ping\")), \" \", typeof(bad(self, 3)))\n"
		  "\tvar pending = bad(self, \"ping\")\n"
		  "\temit_signal(\"ping\", 9)\n"
		  "\tvar pw = weakref(pending)\n"
		  "\tpending = null\n"
		  "\tprint(pw.get_ref() == null)\n"
		  "\treturn sum(ws)\n",
		  "959310 deep, 0, 1, 3, 3, 3, 5, 3, 7, 3, 9, 3, 11, 3, 13, 3, 15, 3, 17, 3, 19, 3, 21, 3, 23, 3, 25, 3, 27, 3, 29, 3, 31, 3, 33, 3, 35, 3, 37, 3, 39, 3, 0, , 2, , 4, , 6, , 8, , 10, , 12, , 14, , 16, , 18, , 20, , 22, , 24, , 26, , 28, , 30, , 32, , 34, , 36, , 38, \n"
		  "ERROR: Condition ' !function ' is true. returned: Variant()\n"
		  "ERROR: Condition ' !function ' is true. returned: Variant()\n"
		  "ERROR: Condition ' !function ' is true. returned: Variant()\n"
		  "15806 \n"
		  "True 18\n"
		  "False\n"
		  "SCRIPT ERROR: bad (inline:30): Second argument of yield() is an empty string (for signal name).\n"
		  "ERROR: Attempt to connect nonexistent signal 'nope' to method '_signal_callback'\n"
		  "SCRIPT ERROR: bad (inline:30): Error connecting to signal: nope during yield().\n"
		  "SCRIPT ERROR: bad (inline:30): First argument of yield() not of type object.\n"
		  "SCRIPT ERROR: bad (inline:30): Second argument of yield() not a string (for signal name).\n"
		  "18 18 18 18\n"
		  "False\n"
		  "= 15806\n" },
		// Objects read out of a list or a dictionary into a local whose
		// temporary takes no count of its own: the list giving its
		// element up while the local holds it, a call that fails with the
		// element held by the local alone, slots between the local and
		// the temporary holding the last count of an object from an
		// earlier block or of a list made by `+` (each freed before the
		// element, as the temporary's count went after them), the local
		// written over before the temporary, and a loop whose callee
		// takes its element out of the list.
		{ "object elements in locals counted once",
		  "class Noisy:\n\tvar n = 0\n\tfunc _notification(what):\n\t\tif what == 1:\n\t\t\tprint(\"freed \", n)\n"
		  "\tfunc take(list, i):\n\t\tlist[i] = null\n\t\tprint(\"taken \", n)\n\t\treturn n\n"
		  "func noisy(n):\n\tvar z = Noisy.new()\n\tz.n = n\n\treturn z\n"
		  "func fails(objs):\n\tvar o = objs[0]\n\tobjs.clear()\n\to.missing()\n\tobjs = o.n\n\treturn objs\n"
		  "func fails_keyed(d, k):\n\tvar o = d[k]\n\td.clear()\n\to.missing()\n\td = o.n\n\treturn d\n"
		  "func stale(objs):\n\tvar s = 0\n\tif objs.size() > 0:\n\t\tvar a = 0\n\t\tvar keep = noisy(5)\n\t\ta = a - 1\n"
		  "\tvar o = objs[0]\n\tobjs.clear()\n\to.missing()\n\ts = o.n\n\treturn s\n"
		  "func between(objs):\n\tvar o = objs[0]\n\tvar dx = [noisy(7)] + []\n\tobjs.clear()\n\to.missing(o.n - 1)\n\tvar dy = o.n * 2\n\treturn dy\n"
		  "func numbers_between(objs):\n\tvar o = objs[0]\n\tvar dx = o.n - 1\n\tobjs.clear()\n\to.missing(o.n - 1)\n\tvar dy = o.n * 2\n\treturn dy\n"
		  "func say(t):\n\tprint(t)\n"
		  "func rewritten(objs):\n\tvar o = objs[0]\n\tobjs.clear()\n\to = null\n\tsay(\"between\")\n\tobjs = [o]\n\treturn objs.size()\n"
		  "func branch(objs, flag):\n\tvar o = objs[0]\n\tobjs.clear()\n\tif flag:\n\t\to = null\n\t\tsay(\"branch\")\n\tobjs = [o]\n\treturn objs.size()\n"
		  "func looped(objs):\n\tfor i in range(2):\n\t\tvar o = objs[i]\n\t\tobjs[i] = null\n\t\tsay(\"looped\")\n\treturn objs.size()\n"
		  "func run():\n\tvar objs = [noisy(1), noisy(2), noisy(3)]\n\tvar s = 0\n"
		  "\tfor i in range(3):\n\t\tvar o = objs[i]\n\t\ts = s * 10 + o.take(objs, i)\n\t\tprint(\"held \", o.n)\n\tprint(s)\n"
		  "\tprint(fails([noisy(4)]))\n\tprint(fails_keyed({\"k\": noisy(6)}, \"k\"))\n\tprint(stale([noisy(8)]))\n"
		  "\tprint(between([noisy(9)]))\n\tprint(numbers_between([noisy(10)]))\n\tprint(rewritten([noisy(14)]))\n\tprint(branch([noisy(15)], false))\n\tprint(branch([noisy(16)], true))\n\tprint(looped([noisy(17), noisy(18)]))\n"
		  "\tvar q = [noisy(11)]\n\tfor i in range(1):\n\t\tvar o = q[i]\n\t\tq[i] = null\n\t\to = null\n\t\tprint(\"read \", i)\n"
		  "\tvar bullets = [noisy(12), noisy(13)]\n\tfor i in range(2):\n\t\tvar b = bullets[i]\n\t\tb.take(bullets, i)\n\t\tprint(\"after \", b.n)\n"
		  "\tprint(\"end\")\n",
		  "taken 1\nheld 1\nfreed 1\ntaken 2\nheld 2\nfreed 2\ntaken 3\nheld 3\n123\n"
		  "SCRIPT ERROR: fails (inline:18): Invalid call. Nonexistent function 'missing' in base 'Reference ()'.\nfreed 4\n\n"
		  "SCRIPT ERROR: fails_keyed (inline:24): Invalid call. Nonexistent function 'missing' in base 'Reference ()'.\n\n"
		  "SCRIPT ERROR: stale (inline:35): Invalid call. Nonexistent function 'missing' in base 'Reference ()'.\nfreed 5\nfreed 8\n\n"
		  "SCRIPT ERROR: between (inline:42): Invalid call. Nonexistent function 'missing' in base 'Reference ()'.\nfreed 7\nfreed 9\n\n"
		  "SCRIPT ERROR: numbers_between (inline:49): Invalid call. Nonexistent function 'missing' in base 'Reference ()'.\nfreed 10\n\n"
		  "between\nfreed 14\n1\nfreed 15\n1\nbranch\nfreed 16\n1\nfreed 6\nlooped\nfreed 17\nlooped\n2\n"
		  "freed 3\nfreed 18\nread 0\ntaken 12\nafter 12\nfreed 11\nfreed 12\ntaken 13\nafter 13\nend\nfreed 13\n= null\n" },
		// Strings taken out of the temporaries of member reads, str() and
		// `+` into locals (in loops, on both sides of a branch, a local
		// read again after); a split's elements read into locals, over the
		// local holding the array and out of range; objects that print
		// their release read out of a dictionary keyed by their names over
		// temporaries that held strings, let go while the walk goes on.
		{ "strings taken into locals and objects read over strings",
		  "class Node:\n\tvar name = \"\"\n\tvar next = \"\"\n\tvar alt = \"\"\n\tvar w = 0\n"
		  "\tfunc _notification(what):\n\t\tif what == 1:\n\t\t\tprint(\"freed \", name)\n"
		  "func mk(nodes, name, next, alt, w):\n\tvar g = Node.new()\n\tg.name = name\n\tg.next = next\n\tg.alt = alt\n\tg.w = w\n\tnodes[name] = g\n"
		  "func walk(nodes, steps):\n\tvar cur = \"a\"\n\tvar path = \"\"\n\tfor i in range(steps):\n\t\tvar node = nodes[cur]\n"
		  "\t\tif node.w % 2 == 0:\n\t\t\tcur = node.alt\n\t\telse:\n\t\t\tcur = node.next\n"
		  "\t\tif cur == node.name:\n\t\t\tpath += \"=\"\n\t\tpath += cur\n\treturn path + \" \" + cur\n"
		  "func run():\n\tvar nodes = {}\n\tmk(nodes, \"a\", \"b\", \"c\", 1)\n\tmk(nodes, \"b\", \"c\", \"b\", 2)\n\tmk(nodes, \"c\", \"a\", \"b\", 3)\n"
		  "\tprint(walk(nodes, 6))\n"
		  "\tvar keys = \"\"\n\tfor i in range(3):\n\t\tvar k = str(i) + \",\"\n\t\tvar t = k\n\t\tk = k + t\n\t\tkeys += k\n\tprint(keys)\n"
		  "\tvar u = str(4)\n\tvar v = u\n\tu = nodes[\"a\"].next\n\tprint(u, v, u)\n"
		  "\tvar words = \"x yy zzz\".split(\" \")\n\tvar got = \"\"\n"
		  "\tfor i in range(4):\n\t\tvar w = words[i % 3]\n\t\tgot += w + str(i)\n\t\tw = words[2 - i % 3]\n\t\tgot += w\n\tprint(got)\n"
		  "\tvar kept = words\n\twords = words[1]\n\tprint(words, \" \", kept.size())\n"
		  "\tvar cur = \"a\"\n\tfor i in range(3):\n\t\tvar node = nodes[cur]\n\t\tnodes.erase(cur)\n\t\tcur = node.next\n\t\tprint(\"at \", node.name, \" \", cur == node.alt)\n"
		  "\tprint(\"end\")\n\tvar w = kept[3]\n\treturn w\n",
		  "b=b=b=b=b=b b\n0,0,1,1,2,2,\nb4b\nx0zzzyy1yyzzz2xx3zzz\nyy 3\nat a False\nfreed a\nat b False\nfreed b\nat c False\nend\n"
		  "SCRIPT ERROR: run (inline:65): Invalid get index '3' (on base: 'StringArray').\nfreed c\n= null\n" },
		// Reals arrays given numbers of both kinds (and others) by
		// push_back and set; int arrays grown past their room while a copy
		// holds the old block, shrunk and grown again.
		{ "pooled arrays grown and written with numbers of every kind",
		  "func put(f, v):\n\tf.push_back(v)\n\tf.set(0, v)\n\treturn f\n"
		  "func at(p, i):\n\treturn p[i]\n"
		  "func put_at(p, i, v):\n\tp[i] = v\n\treturn p\n"
		  "func run():\n\tvar f = FloatArray()\n"
		  "\tfor v in [1, 2.5, 16777217, -3, 2147483647, 1e40, -0.0, true]:\n\t\tf.push_back(v)\n"
		  "\tprint(f.size(), \" \", f)\n\tvar g = f\n\tg.push_back(7)\n\tg.set(0, 9)\n\tf.set(1, 4)\n\tprint(f, \" \", g)\n"
		  "\tprint(put(FloatArray([5]), 3), \" \", put(FloatArray([5]), 0.125), \" \", put(IntArray([5]), 3))\n"
		  "\tf.set(9, 1)\n\tf.set(-1, 1)\n\tprint(put(f, \"x\"))\n\tprint(put(f, null))\n"
		  "\tvar ia = IntArray()\n\tfor i in range(40):\n\t\tia.push_back(i)\n\tvar ib = ia\n"
		  "\tfor i in range(40):\n\t\tia.push_back(i * 2)\n\tib.push_back(-1)\n"
		  "\tprint(ia.size(), \" \", ib.size(), \" \", ia[79], \" \", ib[40], \" \", ia[40])\n"
		  "\tia.resize(2)\n\tfor i in range(5):\n\t\tia.push_back(i + 100)\n\tprint(ia, \" \", ib[39])\n"
		  "\tfor i in [-1, 7, 8, 2147483647, -2147483648]:\n\t\tprint(at(ia, i), \" \", at(FloatArray([0.5]), i + 1), \" \", at(ColorArray([Color(1, 0, 0)]), i + 1))\n"
		  "\t\tprint(put_at(ia, i, 1), \" \", put_at(FloatArray([0.5]), i + 1, 2), \" \", put_at(f, i, 0.25))\n"
		  "\tvar ic = ia\n\tic[0] = 55\n\tia[1] = 66\n\tprint(ia, \" \", ic)\n"
		  "\treturn f.size()\n",
		  "8 1, 2.5, 16777216, -3, 2147483648, inf, -0, 1\n"
		  "1, 4, 16777216, -3, 2147483648, inf, -0, 1 9, 2.5, 16777216, -3, 2147483648, inf, -0, 1, 7\n"
		  "3, 3 0.125, 0.125 3, 3\n"
		  "ERROR: Condition ' p_index<0 || p_index>=size() ' is true.\n"
		  "ERROR: Condition ' p_index<0 || p_index>=size() ' is true.\n"
		  "0, 4, 16777216, -3, 2147483648, inf, -0, 1, 0\n"
		  "SCRIPT ERROR: put (inline:3): Invalid type in function 'push_back' in base 'RealArray'. Cannot convert argument 1 from Nil to float.\n\n"
		  "80 41 78 -1 0\n"
		  "0, 1, 100, 101, 102, 103, 104 39\n"
		  "SCRIPT ERROR: at (inline:7): Invalid get index '-1' (on base: 'IntArray').\n"
		  " 0.5 1,0,0,1\n"
		  "SCRIPT ERROR: put_at (inline:9): Invalid set index '-1' (on base: 'IntArray').\n"
		  "SCRIPT ERROR: put_at (inline:9): Invalid set index '-1' (on base: 'RealArray').\n"
		  " 2 \n"
		  "SCRIPT ERROR: at (inline:7): Invalid get index '7' (on base: 'IntArray').\n"
		  "SCRIPT ERROR: at (inline:7): Invalid get index '8' (on base: 'RealArray').\n"
		  "SCRIPT ERROR: at (inline:7): Invalid get index '8' (on base: 'ColorArray').\n"
		  "  \n"
		  "SCRIPT ERROR: put_at (inline:9): Invalid set index '7' (on base: 'IntArray').\n"
		  "SCRIPT ERROR: put_at (inline:9): Invalid set index '8' (on base: 'RealArray').\n"
		  "  1, 4, 16777216, -3, 2147483648, inf, -0, 0.25\n"
		  "SCRIPT ERROR: at (inline:7): Invalid get index '8' (on base: 'IntArray').\n"
		  "SCRIPT ERROR: at (inline:7): Invalid get index '9' (on base: 'RealArray').\n"
		  "SCRIPT ERROR: at (inline:7): Invalid get index '9' (on base: 'ColorArray').\n"
		  "  \n"
		  "SCRIPT ERROR: put_at (inline:9): Invalid set index '8' (on base: 'IntArray').\n"
		  "SCRIPT ERROR: put_at (inline:9): Invalid set index '9' (on base: 'RealArray').\n"
		  "SCRIPT ERROR: put_at (inline:9): Invalid set index '8' (on base: 'RealArray').\n"
		  "  \n"
		  "SCRIPT ERROR: at (inline:7): Invalid get index '2147483647' (on base: 'IntArray').\n"
		  "SCRIPT ERROR: at (inline:7): Invalid get index '-2147483648' (on base: 'RealArray').\n"
		  "SCRIPT ERROR: at (inline:7): Invalid get index '-2147483648' (on base: 'ColorArray').\n"
		  "  \n"
		  "SCRIPT ERROR: put_at (inline:9): Invalid set index '2147483647' (on base: 'IntArray').\n"
		  "SCRIPT ERROR: put_at (inline:9): Invalid set index '-2147483648' (on base: 'RealArray').\n"
		  "SCRIPT ERROR: put_at (inline:9): Invalid set index '2147483647' (on base: 'RealArray').\n"
		  "  \n"
		  "SCRIPT ERROR: at (inline:7): Invalid get index '-2147483648' (on base: 'IntArray').\n"
		  "SCRIPT ERROR: at (inline:7): Invalid get index '-2147483647' (on base: 'RealArray').\n"
		  "SCRIPT ERROR: at (inline:7): Invalid get index '-2147483647' (on base: 'ColorArray').\n"
		  "  \n"
		  "SCRIPT ERROR: put_at (inline:9): Invalid set index '-2147483648' (on base: 'IntArray').\n"
		  "SCRIPT ERROR: put_at (inline:9): Invalid set index '-2147483647' (on base: 'RealArray').\n"
		  "SCRIPT ERROR: put_at (inline:9): Invalid set index '-2147483648' (on base: 'RealArray').\n"
		  "  \n"
		  "0, 66, 100, 101, 102, 103, 104 55, 1, 100, 101, 102, 103, 104\n"
		  "= 8\n" },
		// `for v in` over pooled arrays of every kind: the elements as
		// get() gives them, the array changed inside the loop through the
		// variable that was iterated, the loop variable given an object.
		{ "loops over pooled arrays of every kind",
		  "func run():\n\tvar out = []\n"
		  "\tfor a in [RawArray([1, 255]), IntArray([3, -4]), FloatArray([0.5, 1e30]), Vector2Array([Vector2(1, 2)]), Vector3Array([Vector3(1, 2, 3)]), ColorArray([Color(1, 0, 0)]), IntArray(), StringArray([\"s\"])]:\n"
		  "\t\tfor v in a:\n\t\t\tout.append([v, typeof(v)])\n"
		  "\tvar g = IntArray([1, 2, 3])\n\tfor v in g:\n\t\tif g.size() < 6:\n\t\t\tg.push_back(v * 10)\n\t\tout.append(v)\n"
		  "\tvar h = FloatArray([1, 2, 3, 4])\n\tfor v in h:\n\t\th.resize(2)\n\t\tout.append(v)\n"
		  "\tvar k = IntArray([7, 8])\n\tfor v in k:\n\t\tv = Reference.new()\n\t\tout.append(typeof(v))\n"
		  "\tprint(out)\n\treturn g\n",
		  "1, 2, 255, 2, 3, 2, -4, 2, 0.5, 3, 1000000015047466219876688855040, 3, 1,2, 5, 1, 2, 3, 7, 1,0,0,1, 14, s, 4, 1, 2, 3, 1, 2, 3, 4, 18, 18\n"
		  "= IntArray([1, 2, 3, 10, 20, 30])\n" },
		// Lengths, sizes and emptiness tests written over what their
		// result slot held: the receiver's own text (the last holder of a
		// made one among them), another text, a number, a list and an
		// object whose release runs its script before the next line; one
		// site seeing every kind, a kind without the method among them.
		{ "queries of texts and containers over any old value",
		  "class Noisy:\n\tvar n = 0\n\tfunc _notification(what):\n\t\tif what == 1:\n\t\t\tprint(\"freed \", n)\n"
		  "func e(x):\n\treturn x.empty()\n"
		  "func run():\n\tvar out = []\n"
		  "\tvar s = \"ab\" + str(12)\n\ts = s.length()\n\tout.append(s)\n"
		  "\tvar o = Noisy.new()\n\to.n = 1\n\to = \"xyz\".length()\n\tprint(\"after \", o)\n"
		  "\tvar k = \"old\"\n\tk = [1, 2, 3].size()\n\tout.append(k)\n"
		  "\tvar l = [k]\n\tl = {1: 2, 3: 4}.size()\n\tout.append(l)\n"
		  "\tvar f = 1.5\n\tf = \"\".empty()\n\tout.append(f)\n"
		  "\tvar p = Noisy.new()\n\tp.n = 2\n\tp = {}.empty()\n\tprint(\"after \", p)\n"
		  "\tfor x in [\"\", [1], {}, \"z\", 3, [], {1: 1}, null]:\n\t\tout.append(e(x))\n"
		  "\treturn out\n",
		  "freed 1\nafter 3\nfreed 2\nafter True\n"
		  "SCRIPT ERROR: e (inline:8): Invalid call. Nonexistent function 'empty' in base 'int'.\n"
		  "SCRIPT ERROR: e (inline:8): Invalid call. Nonexistent function 'empty' in base 'Nil'.\n"
		  "= [4, 3, 2, true, true, false, true, false, null, true, false, null]\n" },
		// The statement after a member write of another object and the
		// first of a `for` body over a list fail: each report names its
		// own line, whether the member held a number, a list or an
		// object, and whether the element is an object or a number.
		{ "lines after member writes and list loop steps",
		  "class P:\n\tvar x = 0.0\n\tvar o = null\n"
		  "func plain(p):\n\tp.x = 1.5\n\treturn p.x + \"a\"\n"
		  "func counted(p, l):\n\tp.o = l\n\tp.o = p\n\treturn p.o + 1\n"
		  "func looped(l):\n\tvar s = 0\n\tfor e in l:\n\t\tprint(e.x + \"b\")\n\t\ts += 1\n\treturn s\n"
		  "func numbers(l):\n\tfor e in l:\n\t\tprint(e + \"c\")\n\t\tvar k = e\n\treturn 0\n"
		  "func tested(p):\n\tp.x = 2\n\tif p.x > 1:\n\t\tp.x = 3\n\treturn p.x * \"d\"\n"
		  "func read(l):\n\tfor i in range(2):\n\t\tvar o = l[i]\n\t\tprint(o.x + \"e\")\n\treturn 0\n"
		  "func run():\n\tvar p = P.new()\n\tprint(plain(p))\n\tprint(counted(p, [p]))\n\tp.o = null\n"
		  "\tvar q = P.new()\n\tq.x = \"s\"\n\tprint(looped([q, p]))\n\tprint(numbers([\"x\", 2]))\n\tprint(tested(p))\n\tprint(read([q, p]))\n\treturn p.x\n",
		  "SCRIPT ERROR: plain (inline:7): Invalid operands 'float' and 'String' in operator '+'.\n\n"
		  "SCRIPT ERROR: counted (inline:11): Invalid operands 'Object' and 'int' in operator '+'.\n\n"
		  "sb\nSCRIPT ERROR: looped (inline:15): Invalid operands 'float' and 'String' in operator '+'.\n\n"
		  "xc\nSCRIPT ERROR: numbers (inline:20): Invalid operands 'int' and 'String' in operator '+'.\n\n"
		  "SCRIPT ERROR: tested (inline:27): Invalid operands 'int' and 'String' in operator '*'.\n\n"
		  "se\nSCRIPT ERROR: read (inline:31): Invalid operands 'int' and 'String' in operator '+'.\n\n"
		  "= 3\n" },
		// Writes through an element found by an index that is itself an
		// element: the write-back after the inner write (`g[k][0] = v`,
		// `v[k].x = n`, `o[k].t = n`) and `d[k] += n` read that index again,
		// in straight-line code and in a loop whose earlier lines leave
		// texts in the temporaries; the reads beside them as values.
		{ "writes through an element found by an element",
		  "class U:\n\tvar t = 0\n"
		  "func run():\n\tvar idx = [0, 1, 2]\n\tvar names = [\"a\", \"b\", \"c\"]\n"
		  "\tvar g = [[0, 0], [0, 0], [0, 0]]\n\tg[idx[0]][0] = 5\n\tg[idx[2]][1] = 7\n\tg[idx[1]][1] += 3\n\tprint(g, \" \", g[0] == g[2])\n"
		  "\tvar v = [Vector2(), Vector2(), Vector2()]\n\tv[idx[0]].x = 5\n\tv[idx[2]].y = 7\n\tv[idx[1]].x += 2\n\tprint(v)\n"
		  "\tvar o = [U.new(), U.new(), U.new()]\n\to[idx[0]].t = 5\n\to[idx[2]].t += 7\n"
		  "\tprint(o[0].t, \" \", o[1].t, \" \", o[2].t, \" \", o[0] == o[2])\n"
		  "\tvar d = {\"a\": 0.5, \"b\": \"x\", \"c\": [0, 0]}\n\td[names[0]] += 1\n\td[names[1]] += \"y\"\n\td[names[2]][1] = 4\n"
		  "\tprint(d[\"a\"], \" \", d[\"b\"], \" \", d[\"c\"])\n"
		  "\tvar m = [[0, 0, 0], [0, 0, 0]]\n\tvar s = \"\"\n\tvar read = 0\n"
		  "\tfor i in range(6):\n\t\ts = \"k\" + str(i)\n\t\tm[idx[i % 2]][idx[i % 3]] += i\n\t\to[idx[i % 3]].t = i\n\t\td[names[i % 3]] = s\n"
		  "\t\tread += m[idx[i % 2]][idx[i % 3]] + o[idx[i % 3]].t\n"
		  "\tprint(m, \" \", o[0].t, \" \", o[1].t, \" \", o[2].t, \" \", d[\"a\"], d[\"b\"], d[\"c\"], \" \", read)\n"
		  "\treturn 0\n",
		  "5, 0, 0, 3, 0, 7 False\n5,0, 2,0, 0,7\n5 0 7 False\n1.5 xy 0, 4\n0, 4, 2, 3, 1, 5 3 4 5 k3k4k5 30\n= 0\n" },
		// `o.call(name, ...)` and `o.callv(name, args)` with the name held
		// in a value (a local, an element, a member, a dictionary's value,
		// a text built with `+`, changing from call to call), on the same
		// target and after its script was replaced: a default argument, an
		// inherited function, a native method by name, a yield in the
		// called function, a script with a `call` / `callv` of its own, an
		// array kept or built each time and one the called function
		// clears; and what the stored path reports: too many and too few
		// arguments, a name the target lacks or never seen, an empty name,
		// `free`, a name that is not a text, arguments that are not an
		// array, and an error inside the called function.
		{ "calls by names held in values",
		  "class Acc:\n"
		  "\tvar total = 0\n"
		  "\tvar args = [1, 1]\n"
		  "\tfunc add(v, w = 2):\n"
		  "\t\ttotal += v * w\n"
		  "\t\treturn total\n"
		  "\tfunc gen(n):\n"
		  "\t\tvar s = 0\n"
		  "\t\tfor i in range(n):\n"
		  "\t\t\ts += yield()\n"
		  "\t\treturn s\n"
		  "\tfunc clear_args(v, w):\n"
		  "\t\targs.clear()\n"
		  "\t\targs = null\n"
		  "\t\treturn v + w\n"
		  "class Other:\n"
		  "\tfunc add(v, w = 2):\n"
		  "\t\treturn -v\n"
		  "\tfunc extra(v):\n"
		  "\t\treturn v * 100\n"
		  "class Calls:\n"
		  "\tfunc call(a, b = 0):\n"
		  "\t\treturn \"own call \" + str(a)\n"
		  "\tfunc callv(a, b):\n"
		  "\t\treturn \"own callv \" + str(a)\n"
		  "class Sub extends Acc:\n"
		  "\tfunc twice(v):\n"
		  "\t\treturn add(v, 2) * 2\n"
		  "var cmd = \"add\"\n"
		  "func vc(o, n):\n"
		  "\treturn o.call(n, 1, 2, 3)\n"
		  "func vv(o, n, args):\n"
		  "\treturn o.callv(n, args)\n"
		  "func run():\n"
		  "\tvar a = Acc.new()\n"
		  "\tvar names = [\"add\", \"ad\" + \"d\", \"twice\", \"nothing\", \"\", \"free\", 7, \"get_instance_ID\"]\n"
		  "\tvar s = 0\n"
		  "\tfor i in range(3):\n"
		  "\t\tvar n = names[i % 2]\n"
		  "\t\ts += a.call(n, i, 3)\n"
		  "\t\ts += a.callv(names[1], [i, 5])\n"
		  "\t\ta.call(cmd, 1)\n"
		  "\t\tvar kept = [1]\n"
		  "\t\ta.callv(n, kept)\n"
		  "\tprint(s, \" \", a.total)\n"
		  "\tvar st = a.call(\"g\" + \"en\", 2)\n"
		  "\tst = st.resume(4)\n"
		  "\tprint(st.resume(5), \" \", typeof(a.callv(\"gen\" + \"\", [1])))\n"
		  "\tvar sub = Sub.new()\n"
		  "\tvar tw = \"twice\"\n"
		  "\tprint(sub.call(tw, 3), \" \", sub.callv(cmd, [1, 1]), \" \", sub.call(names[7]) == sub.get_instance_ID(), \" \", sub.callv(\"get_\" + \"instance_ID\", []) == sub.get_instance_ID())\n"
		  "\tvar c = Calls.new()\n"
		  "\tprint(c.call(cmd, 1), \" \", c.callv(cmd, [2]))\n"
		  "\tvar o = Acc.new()\n"
		  "\tvar out = []\n"
		  "\tfor i in range(4):\n"
		  "\t\tif i == 2:\n"
		  "\t\t\to.set_script(Other)\n"
		  "\t\tout.append(o.call(cmd, 5))\n"
		  "\t\tout.append(o.callv(cmd, [5, 1]))\n"
		  "\t\tif i >= 2:\n"
		  "\t\t\tout.append(o.call(\"ext\" + \"ra\", 1))\n"
		  "\tprint(out)\n"
		  "\tvar d = {\"k\": cmd}\n"
		  "\tprint(a.call(d[\"k\"], 1), \" \", a.callv(d.k, a.args))\n"
		  "\tprint(a.callv(\"clear_args\", a.args), \" \", a.args)\n"
		  "\tvar kept = [3, 4]\n\tvar plain = Reference.new()\n\tvar gt = \"get_type\"\n"
		  "\tprint(a.callv(\"add\", kept), \" \", c.callv(\"add\", kept), \" \", plain.callv(gt, []), \" \", plain.callv(\"get_type\", []), \" \", plain.call(gt))\n"
		  "\tprint(vc(a, cmd), \" \", vv(a, cmd, []), \" \", vv(a, cmd, [1, 2, 3]), \" \", a.total)\n"
		  "\tfor k in range(3, 7):\n"
		  "\t\tprint(vc(a, names[k]), \" \", vv(a, names[k], [1]), \" \", vv(a, names[k], []))\n"
		  "\tprint(vv(a, cmd, 5), \" \", vv(a, cmd, {1: 2}), \" \", vv(a, cmd, \"s\"), \" \", a.total)\n"
		  "\tprint(a.call(cmd, \"s\", {}), \" \", a.total)\n"
		  "\tprint(vv(a, \"zq\" + \"x\", [1]), \" \", a.call(\"zq\" + \"x\", 1))\n",
		  "73 36\n9 18\n12 7 True True\nown call add own callv add\n10, 15, 25, 30, -5, -5, 100, -5, -5, 100\n38 39\n2 \n51 own callv add Reference Reference Reference\n"
		  "SCRIPT ERROR: vc (inline:32): Invalid call to function 'add (via call)' in base 'Reference ()'. Expected 2 arguments.\n"
		  "   51\n"
		  "SCRIPT ERROR: vc (inline:32): Invalid call. Nonexistent function 'nothing (via call)' in base 'Reference ()'.\n"
		  "  \nSCRIPT ERROR: vc (inline:32): Invalid call. Nonexistent function ' (via call)' in base 'Reference ()'.\n"
		  "  \n"
		  "SCRIPT ERROR: vc (inline:32): Invalid call to function 'free (via call)' in base 'Reference ()'. Expected 0 arguments.\n"
		  "ERROR: Can't 'free' a reference.\n  \n"
		  "SCRIPT ERROR: vc (inline:32): Invalid type in function '7 (via call)' in base 'Reference ()'. Cannot convert argument 2 from int to String.\n"
		  "SCRIPT ERROR: vv (inline:34): Invalid type in function 'callv' in base 'Reference ()'. Cannot convert argument 1 from int to String.\n"
		  "SCRIPT ERROR: vv (inline:34): Invalid type in function 'callv' in base 'Reference ()'. Cannot convert argument 1 from int to String.\n"
		  "  \n"
		  "SCRIPT ERROR: vv (inline:34): Invalid type in function 'callv' in base 'Reference ()'. Cannot convert argument 2 from int to Array.\n"
		  "SCRIPT ERROR: vv (inline:34): Invalid type in function 'callv' in base 'Reference ()'. Cannot convert argument 2 from Dictionary to Array.\n"
		  "SCRIPT ERROR: vv (inline:34): Invalid type in function 'callv' in base 'Reference ()'. Cannot convert argument 2 from String to Array.\n"
		  "   51\nSCRIPT ERROR: Acc.add (inline:6): Invalid operands 'String' and 'Dictionary' in operator '*'.\n 51\n"
		  "SCRIPT ERROR: run (inline:77): Invalid call. Nonexistent function 'zqx (via call)' in base 'Reference ()'.\n"
		  "= null\n" },
		// A site calling by names held in values that change from call to
		// call: more names than the site keeps, objects of two classes with
		// the same names, an object whose script is replaced, names built
		// at run time (equal texts in other blocks) and a subclass's own
		// and inherited functions.
		// `o.callv(name, args)` with the name held in a value, pushed where
		// a call that lent its callee objects ran before: the arguments
		// copied out of the array hold counts of their own, which the
		// frame's end drops.
		{ "callv by a name held in a value after calls with lent objects",
		  "class Tok:\n\tvar lg\n\tvar n = 0\n"
		  "\tfunc _notification(what):\n\t\tif what == 1 and typeof(lg) == TYPE_ARRAY:\n\t\t\tlg.append([\"gone\", n])\n"
		  "class Sink:\n"
		  "\tfunc take(a, b):\n\t\treturn a == b\n"
		  "\tfunc keep(a, b):\n\t\tvar t = str(a.n) + \"/\" + str(b.n)\n\t\treturn t\n"
		  "func mk(lg, n):\n\tvar t = Tok.new()\n\tt.lg = lg\n\tt.n = n\n\treturn t\n"
		  "func run():\n"
		  "\tvar lg = []\n\tvar s = Sink.new()\n\tvar names = [\"keep\", \"take\"]\n"
		  "\tvar x = mk(lg, 1)\n\tvar y = mk(lg, 2)\n"
		  "\tfor i in range(3):\n"
		  "\t\tvar args = [mk(lg, 10 + i), mk(lg, 20 + i)]\n"
		  "\t\tlg.append(s.take(x, y))\n"
		  "\t\tlg.append(s.callv(names[i % 2], args))\n"
		  "\t\targs = null\n"
		  "\tx = null\n\ty = null\n"
		  "\tprint(lg)\n",
		  "False, 10/20, gone, 10, gone, 20, False, False, gone, 11, gone, 21, False, 12/22, gone, 12, gone, 22, gone, 1, gone, 2\n= null\n" },
		{ "a site calling by many names",
		  "class A:\n"
		  "\tfunc f0(v):\n\t\treturn v\n\tfunc f1(v):\n\t\treturn v * 10\n\tfunc f2(v):\n\t\treturn v * 100\n"
		  "\tfunc f3(v):\n\t\treturn -v\n\tfunc f4(v):\n\t\treturn v + 1000\n\tfunc f5(v):\n\t\treturn v - 7\n"
		  "class B:\n"
		  "\tfunc f1(v):\n\t\treturn v * 3\n\tfunc f3(v):\n\t\treturn v * 5\n\tfunc f5(v):\n\t\treturn 9\n"
		  "class S extends A:\n"
		  "\tfunc f1(v):\n\t\treturn v * 4\n"
		  "func run():\n"
		  "\tvar names = [\"f0\", \"f1\", \"f2\", \"f3\", \"f4\", \"f5\"]\n"
		  "\tvar a = A.new()\n\tvar objs = [a, B.new()]\n"
		  "\tvar out = []\n"
		  "\tfor i in range(12):\n\t\tout.append(a.call(names[i % 6], i))\n"
		  "\tprint(out)\n\tout = []\n"
		  "\tfor i in range(12):\n\t\tout.append(objs[i % 2].callv(names[(i / 2 % 3) * 2 + 1], [i]))\n"
		  "\tprint(out)\n\tout = []\n"
		  "\tvar c = A.new()\n"
		  "\tfor i in range(4):\n\t\tif i == 2:\n\t\t\tc.set_script(B)\n\t\tout.append(c.call(names[1], i))\n"
		  "\tfor k in range(6):\n\t\tout.append(a.call(\"f\" + str(k), 2))\n"
		  "\tvar s = S.new()\n"
		  "\tfor i in range(2):\n\t\tout.append(s.call(names[1], 1))\n\t\tout.append(s.call(names[2], 1))\n\t\tout.append(a.call(names[1], 1))\n"
		  "\tprint(out)\n",
		  "0, 10, 200, -3, 1004, -2, 6, 70, 800, -9, 1010, 4\n"
		  "0, 3, -2, 15, -3, 9, 60, 21, -8, 45, 3, 9\n"
		  "0, 10, 6, 9, 2, 20, 200, -2, 1002, -5, 4, 100, 10, 4, 100, 10\n"
		  "= null\n" },
		// `call(name, ...)`, `self.call(...)` and `callv(...)` on self, the
		// name held in a value or constant, changing from call to call: a
		// default argument, an inherited function, a native method by
		// name, a script with a `call` of its own, a self not yet counted
		// (in `_init`), yields and a
		// yield on a signal in the called function; and what the stored
		// path reports: too many arguments, a name self lacks, an empty
		// name, `free`, a name that is not a text, an error inside the
		// called function.
		{ "calls by names on self",
		  "signal done(v)\n"
		  "class Acc:\n"
		  "\tvar total = 0\n"
		  "\tvar seen = []\n"
		  "\tfunc _init():\n\t\tcall(\"add\", 100)\n"
		  "\tfunc add(v, w = 2):\n\t\ttotal += v * w\n\t\treturn total\n"
		  "\tfunc gen(n):\n\t\tvar s = 0\n\t\tfor i in range(n):\n\t\t\ts += yield()\n\t\treturn s\n"
		  "\tfunc wait(o):\n\t\tvar got = yield(o, \"done\")\n\t\tseen.append(got)\n\t\treturn got\n"
		  "\tfunc names(list):\n\t\tvar s = 0\n\t\tfor i in range(list.size()):\n\t\t\ts += call(list[i], i, 3)\n\t\treturn s\n"
		  "\tfunc forms(n):\n\t\treturn [self.call(n, 1), call(\"add\", 2), callv(\"add\", [1, 1]), callv(n, [5]), call(\"get_\" + \"instance_ID\") == get_instance_ID()]\n"
		  "\tfunc start(n, v):\n\t\treturn call(n, v)\n"
		  "\tfunc bad(n):\n\t\treturn call(n, 1, 2, 3)\n"
		  "\tfunc bad_v(n, args):\n\t\treturn callv(n, args)\n"
		  "class Sub extends Acc:\n"
		  "\tfunc twice(v):\n\t\treturn call(\"add\", v, 2) * 2\n"
		  "\tfunc up(n):\n\t\treturn call(n, 3)\n"
		  "class Calls:\n"
		  "\tfunc call(a, b = 0):\n\t\treturn \"own call \" + str(a)\n"
		  "\tfunc go():\n\t\treturn call(\"x\", 1)\n"
		  "func run():\n"
		  "\tvar a = Acc.new()\n"
		  "\tprint(a.total, \" \", a.names([\"add\", \"ad\" + \"d\", \"add\", \"add\"]), \" \", a.total)\n"
		  "\tprint(a.forms(\"add\"), \" \", a.forms(\"a\" + \"dd\"))\n"
		  "\tvar st = a.start(\"gen\", 2)\n\tst = st.resume(4)\n\tprint(st.resume(5))\n"
		  "\tst = a.start(\"wait\", self)\n\temit_signal(\"done\", 7)\n\tprint(a.seen, \" \", typeof(st))\n"
		  "\tvar s = Sub.new()\n\tprint(s.twice(3), \" \", s.up(\"add\"), \" \", s.up(\"twice\"), \" \", s.total)\n"
		  "\tprint(Calls.new().go())\n"
		  "\tfor n in [\"add\", \"nothing\", \"\", \"free\", 7]:\n\t\tprint(a.bad(n), \" \", a.bad_v(n, [1]))\n"
		  "\tprint(a.bad_v(\"add\", 5), \" \", a.start(\"add\", \"s\"), \" \", a.total)\n",
		  "200 830 218\n220, 224, 225, 235, True 237, 241, 242, 252, True\n9\n7 18\n412 212 436 218\nown call x\n"
		  "SCRIPT ERROR: Acc.bad (inline:30): Invalid call to function 'add (via call)' in base 'Reference ()'. Expected 2 arguments.\n 254\n"
		  "SCRIPT ERROR: Acc.bad (inline:30): Invalid call. Nonexistent function 'nothing (via call)' in base 'Reference ()'.\n \n"
		  "SCRIPT ERROR: Acc.bad (inline:30): Invalid call. Nonexistent function ' (via call)' in base 'Reference ()'.\n \n"
		  "SCRIPT ERROR: Acc.bad (inline:30): Invalid call to function 'free (via call)' in base 'Reference ()'. Expected 0 arguments.\n \n"
		  "SCRIPT ERROR: Acc.bad (inline:30): Invalid type in function '7 (via call)' in base 'Reference ()'. Cannot convert argument 2 from int to String.\n"
		  "SCRIPT ERROR: Acc.bad_v (inline:32): Invalid type in function 'callv' in base 'Reference ()'. Cannot convert argument 1 from int to String.\n \n"
		  "SCRIPT ERROR: Acc.bad_v (inline:32): Invalid type in function 'callv' in base 'Reference ()'. Cannot convert argument 2 from int to Array.\n"
		  "SCRIPT ERROR: Acc.add (inline:9): Invalid operands 'String' and 'int' in operator '*'.\n  254\n= null\n" },
		// Texts handed to binds that take them by value, by method, by
		// set() and by property: what no way on reads again goes with its
		// share; a local read after the call (straight on, on the next
		// round of a loop, in one branch, by the return), a member and one
		// slot given twice keep theirs; a number is refused as before.
		{ "texts handed to setters that take them",
		  "var mem = \"m\"\n"
		  "func nm(o):\n\treturn o.get_name()\n"
		  "func run():\n\tvar out = []\n\tvar r = Resource.new()\n\tvar p = TextParams.new()\n"
		  "\tvar t = \"kept\"\n\tr.set_name(t)\n\tout.append(t)\n\tout.append(nm(r))\n"
		  "\tfor i in range(3):\n\t\tout.append(t)\n\t\tr.set_name(t)\n\t\tt = \"t\" + str(i)\n"
		  "\tout.append(nm(r))\n"
		  "\tfor i in range(2):\n\t\tr.set_name(\"n\" + str(i))\n\t\tout.append(nm(r))\n"
		  "\t\tr.set(\"resource/name\", \"s\" + str(i))\n\t\tout.append(r.get(\"resource/name\"))\n"
		  "\t\tp.tv = \"v\" + str(i)\n\t\tout.append(p.tv)\n\t\tp.set_t(\"w\" + str(i))\n\t\tout.append(p.get_t())\n"
		  "\tvar u = \"u\" + str(7)\n\tr.set(\"resource/name\", u)\n\tout.append(u + nm(r))\n"
		  "\tvar x = \"x\" + str(8)\n\tp.tv = x\n\tout.append(x + p.tv)\n"
		  "\tvar y = \"y\" + str(9)\n\tout.append(p.pair(y, y))\n"
		  "\tvar z = \"z\" + str(1)\n\tout.append(p.pair(z, \"c\" + str(2)))\n"
		  "\tr.set_name(mem)\n\tp.tv = mem\n\tout.append(mem + nm(r) + p.tv)\n"
		  "\tvar q = \"q\" + str(3)\n\tif out.size() > 0:\n\t\tp.set_t(q)\n\telse:\n\t\tq = \"no\"\n\tout.append(q + p.tv)\n"
		  "\tprint(out)\n\tp.free()\n"
		  "\tvar v = \"v\" + str(4)\n\tr.set_name(v)\n\tprint(v + nm(r))\n\tr.set_name(5)\n\treturn nm(r)\n",
		  "kept, kept, kept, t0, t1, t1, n0, s0, v0, w0, n1, s1, v1, w1, u7u7, x8x8, y9|y9, z1|c2, mmm, q3q3\nv4v4\n"
		  "SCRIPT ERROR: run (inline:51): Invalid type in function 'set_name' in base 'Resource'. Cannot convert argument 1 from int to String.\n= null\n" },
		// Plain objects, more of them than a site meets in a row, called in
		// turn; two more made and two freed, then all called again: the
		// freed ones reported, the new ones found. (The new ones are made
		// before the frees, so that no allocator can hand them a freed
		// object's address.)
		{ "many plain objects called in turn, some freed",
		  "func ty(o):\n\treturn o.get_type()\n"
		  "func count(objs):\n\tvar n = 0\n\tfor o in objs:\n\t\tif ty(o) == \"TextParams\":\n\t\t\tn += 1\n\treturn n\n"
		  "func run():\n\tvar objs = []\n\tfor i in range(100):\n\t\tobjs.append(TextParams.new())\n"
		  "\tprint(count(objs), \" \", count(objs))\n"
		  "\tvar made = [TextParams.new(), TextParams.new()]\n\tobjs[3].free()\n\tobjs[70].free()\n"
		  "\tprint(count(objs), \" \", count(made))\n\tobjs.remove(70)\n\tobjs.remove(3)\n"
		  "\tfor o in objs + made:\n\t\to.free()\n\treturn objs.size()\n",
		  "100 100\n"
		  "SCRIPT ERROR: ty (inline:3): Attempt to call function 'get_type' in base 'previously freed instance' on a null instance.\n"
		  "SCRIPT ERROR: ty (inline:3): Attempt to call function 'get_type' in base 'previously freed instance' on a null instance.\n"
		  "98 2\n= 98\n" },
		// More plain objects than a record of the ones seen alive has
		// classes of addresses, so that some share a class; all called,
		// all freed, all called again: every one reported, wherever in
		// the record it was kept.
		{ "plain objects sharing a class of addresses, all freed",
		  "func ty(o):\n\treturn o.get_type()\n"
		  "func run():\n\tvar objs = []\n\tfor i in range(70):\n\t\tobjs.append(TextParams.new())\n"
		  "\tvar n = 0\n\tfor o in objs:\n\t\tif ty(o) == \"TextParams\":\n\t\t\tn += 1\n"
		  "\tfor o in objs:\n\t\to.free()\n"
		  "\tfor o in objs:\n\t\tif ty(o) == \"TextParams\":\n\t\t\tn += 1\n\treturn n\n",
		  SEVENTY_FREED_CALLS "= 70\n" },
		// Plain objects read out of a list into locals and temporaries:
		// over a number, over another plain object, over a text, over a
		// counted object (which goes at that read, before the next line
		// prints), over a local that held a counted object the list held
		// too; a vector's component read into the temporary that held one;
		// a freed one read and then called reports as the stored path.
		{ "plain objects read out of lists over any old value",
		  "class Noisy:\n\tfunc _notification(what):\n\t\tif what == 1:\n\t\t\tprint(\"freed\")\n"
		  "func run():\n\tvar objs = [TextParams.new(), TextParams.new(), TextParams.new()]\n\tvar out = []\n"
		  "\tvar n = 5\n\tvar t = \"text\"\n\tvar o = Noisy.new()\n"
		  "\tvar w = Vector2()\n"
		  "\tfor k in range(3):\n\t\tw = Vector2(k, 0.25)\n\t\tvar e = objs[k]\n\t\tif w.x > 0.5:\n\t\t\tout.append(w.y)\n"
		  "\t\tn = objs[2 - k]\n\t\tout.append(e == objs[k])\n\t\tout.append(n == objs[2 - k])\n"
		  "\t\tout.append(objs[k].get_type())\n"
		  "\tt = objs[1]\n\tout.append(t == objs[1])\n\to = objs[0]\n\tprint(\"after \", o == objs[0])\n"
		  "\tvar mixed = [Noisy.new(), objs[1]]\n\tvar m = mixed[0]\n\tmixed[0] = null\n\tm = mixed[1]\n\tprint(\"after \", m == objs[1])\n"
		  "\tobjs[2].free()\n\tvar g = objs[2]\n\tprint(out)\n"
		  "\tobjs[0].free()\n\tobjs[1].free()\n\tg.get_type()\n\treturn n == g\n",
		  "freed\nafter True\nfreed\nafter True\n"
		  "True, True, TextParams, 0.25, True, True, TextParams, 0.25, True, True, TextParams, True\n"
		  "SCRIPT ERROR: run (inline:36): Attempt to call function 'get_type' in base 'previously freed instance' on a null instance.\n= null\n" },
		// A vector's component read into the temporary that a call on a
		// list's element left holding the element, the list's own hold
		// dropped since: a plain object there is overwritten as it is; a
		// counted one, whose last share the temporary holds, goes at that
		// read, before the line after it prints.
		{ "a component read over a temporary that holds the last share of an element",
		  "class Noisy:\n\tfunc f():\n\t\treturn 1\n\tfunc _notification(what):\n\t\tif what == 1:\n\t\t\tprint(\"freed\")\n"
		  "func run():\n\tvar tp = TextParams.new()\n\tvar objs = [Noisy.new(), tp, Noisy.new()]\n\tvar w = Vector2(1, 0.25)\n"
		  "\tfor k in range(3):\n\t\tif k != 1:\n\t\t\tobjs[k].f()\n\t\telse:\n\t\t\tobjs[k].get_type()\n\t\tobjs[k] = null\n"
		  "\t\tif w.x > 0.5:\n\t\t\tprint(\"read \", k)\n"
		  "\ttp.free()\n\treturn objs\n",
		  "freed\nread 0\nread 1\nfreed\nread 2\n= [null, null, null]\n" },
		// Vector2(x, y), Vector3 and Color made over a slot holding a
		// number, a vector, a text and an object (which goes when the
		// vector is made over it), from ints and reals, a text converted as
		// the stored path converts it and a list refused.
		{ "vectors made over any old value",
		  "class Noisy:\n\tfunc _notification(what):\n\t\tif what == 1:\n\t\t\tprint(\"freed\")\n"
		  "func run():\n\tvar olds = [1, 2.5, Vector2(9, 9), \"s\", Noisy.new(), null]\n\tvar out = []\n"
		  "\tfor i in range(olds.size()):\n\t\tvar v = olds[i]\n\t\tolds[i] = null\n\t\tv = Vector2(i, 0.5 * i)\n\t\tout.append(v)\n"
		  "\t\tv = Vector3(i, 1, 2.5)\n\t\tout.append(v)\n\t\tv = Color(0.5, i, 1)\n\t\tout.append(v)\n"
		  "\tprint(out[12], \" \", out[13], \" \", out[14])\n\tvar w = \"t\"\n\tw = Vector2(1, \"2\")\n\tprint(w)\n\tw = Vector2(1, [2])\n\treturn w\n",
		  "freed\n4,2 4, 1, 2.5 0.5,4,1,1\n1,2\n"
		  "SCRIPT ERROR: run (inline:22): Invalid type in 'Vector2' constructor. Cannot convert argument 2 from Array to float.\n= null\n" },
		// Lookups keyed by another object's member (`d[o.key]`, `a[o.i]`):
		// a chain walked through a dictionary by the keys its objects
		// hold, instances of classes that keep the key at other places,
		// behind a getter, or in a dictionary at the same line; `+=` and a
		// write through the same key; the object that holds the key freed
		// when the local it was read from takes the element; a missing key
		// and a null base report as the stored GET does.
		{ "lookups keyed by a member of another object",
		  "class N:\n\tvar key = \"\"\n\tvar i = 0\n\tvar n = 0\n"
		  "class Noisy:\n\tvar key = \"\"\n\tvar n = 0\n\tfunc _notification(what):\n\t\tif what == 1:\n\t\t\tprint(\"freed \", n)\n"
		  "class G:\n\tvar key = \"a\" setget , get_key\n\tfunc get_key():\n\t\treturn \"b\"\n"
		  "class W:\n\tvar pad = 1.5\n\tvar key = \"c\"\n"
		  "func node(n, key, i):\n\tvar o = N.new()\n\to.n = n\n\to.key = key\n\to.i = i\n\treturn o\n"
		  "func noisy(n, key):\n\tvar o = Noisy.new()\n\to.n = n\n\to.key = key\n\treturn o\n"
		  "func miss(d, u):\n\treturn d[u.key]\n"
		  "func nul(d):\n\tvar z = null\n\tvar e = d[z.key]\n\treturn e\n"
		  "func run():\n\tvar d = {\"a\": node(0, \"b\", 1), \"b\": node(1, \"c\", 2), \"c\": node(2, \"a\", 0)}\n"
		  "\tvar a = [10, 20, 30]\n\tvar out = []\n\tvar t = d[\"a\"]\n"
		  "\tfor k in range(4):\n\t\tt = d[t.key]\n\t\tout.append(t.n)\n\t\tout.append(a[t.i])\n"
		  "\tvar g = G.new()\n\tvar w = W.new()\n"
		  "\tfor o in [g, w, t, {\"key\": \"a\"}]:\n\t\tvar e = d[o.key]\n\t\tout.append(e.n)\n\t\tout.append(a[w.pad])\n"
		  "\tvar m = {\"a\": 1, \"b\": \"x\"}\n\tvar u = N.new()\n\tu.key = \"a\"\n\tm[u.key] += 5\n\tvar s = m[u.key]\n\tout.append(s)\n"
		  "\tu.key = \"b\"\n\tm[u.key] += \"y\"\n\tout.append(m[u.key])\n\tu.key = \"a\"\n\td[u.key].n = 7\n\tu.key = \"c\"\n\td[u.key].n = 8\n\tout.append([d[\"a\"].n, d[\"b\"].n, d[\"c\"].n, d.size(), m.size()])\n"
		  "\tvar h = {\"p\": noisy(5, \"q\"), \"q\": noisy(6, \"p\")}\n\tvar c = h[\"p\"]\n\th[\"p\"] = null\n"
		  "\tc = h[c.key]\n\tprint(\"after \", c.n)\n"
		  "\tu.key = \"zz\"\n\tprint(miss(d, u))\n\tprint(nul(d))\n"
		  "\treturn out\n",
		  "freed 5\nafter 6\n"
		  "SCRIPT ERROR: miss (inline:31): Invalid get index 'zz' (on base: 'Dictionary').\n\n"
		  "SCRIPT ERROR: nul (inline:34): Invalid get index 'key' (on base: 'Nil').\n\n"
		  "freed 6\n"
		  "= [1, 30, 2, 10, 0, 20, 1, 30, 1, 20, 2, 20, 2, 20, 0, 20, 6, \"xy\", [7, 1, 8, 3, 2]]\n" },
		// Objects and nulls compared with `==` and `!=`, as values and as
		// the tests of `if` and `while`: a chain walked to its null end,
		// the same object and another, self, two nulls, and an object
		// against a number, which the stored comparison refuses.
		{ "objects and nulls compared",
		  "class L:\n\tvar next = null\n"
		  "func walk(h):\n\tvar n = 0\n\twhile h != null:\n\t\tn += 1\n\t\th = h.next\n\treturn n\n"
		  "func cmp(a, b):\n\tvar s = \"\"\n\tif a == b:\n\t\ts += \"e\"\n\tif a != b:\n\t\ts += \"n\"\n"
		  "\tvar x = a == b\n\tvar y = b != a\n\treturn s + str(x) + str(y)\n"
		  "func run():\n\tvar a = L.new()\n\tvar b = L.new()\n\ta.next = b\n\tb.next = L.new()\n"
		  "\tprint(walk(a), \" \", walk(null), \" \", cmp(a, a), \" \", cmp(a, b), \" \", cmp(a, null), \" \", cmp(null, b), \" \", cmp(null, null))\n"
		  "\tprint(cmp(self, self), \" \", cmp(self, a), \" \", self == null, \" \", null != self)\n"
		  "\treturn cmp(a, 1)\n",
		  "3 0 eTrueFalse nFalseTrue nFalseTrue nFalseTrue eTrueFalse\n"
		  "eTrueFalse nFalseTrue False True\n"
		  "SCRIPT ERROR: cmp (inline:12): Invalid operands 'Object' and 'int' in operator '=='.\n= null\n" },
		// Objects read into locals out of a dictionary by keys read out of
		// a list (`var e = d[names[i]]`), the entry replaced while the
		// local holds the object and the local then given the next one,
		// which frees the old; the same through a list of objects; a key
		// the dictionary lacks.
		{ "objects read by keys read out of a list",
		  "class Noisy:\n\tvar n = 0\n\tfunc _notification(what):\n\t\tif what == 1:\n\t\t\tprint(\"freed \", n)\n"
		  "func mk(n):\n\tvar o = Noisy.new()\n\to.n = n\n\treturn o\n"
		  "func miss(d, names):\n\tvar e = d[names[1]]\n\treturn e\n"
		  "func run():\n\tvar names = [\"a\", \"b\", \"c\", \"a\"]\n\tvar d = {\"a\": mk(0), \"b\": mk(1), \"c\": mk(2)}\n\tvar s = 0\n"
		  "\tfor i in range(4):\n\t\tvar e = d[names[i]]\n\t\ts = s * 10 + e.n\n\t\td[names[i]] = mk(i + 5)\n\t\tprint(\"step \", i, \" \", e.n)\n"
		  "\tvar k = [0, 1]\n\tvar l = [mk(17), mk(18)]\n\tvar m = l[k[1]]\n\tl[1] = null\n\tprint(\"m \", m.n)\n"
		  "\tm = l[k[0]]\n\tprint(\"after \", m.n)\n\tprint(miss(d, [\"a\", \"zz\"]))\n\td = {}\n\tprint(\"cleared\")\n\treturn s\n",
		  "step 0 0\nfreed 0\nstep 1 1\nfreed 1\nstep 2 2\nfreed 2\nstep 3 5\nfreed 5\nm 18\nfreed 18\nafter 17\n"
		  "SCRIPT ERROR: miss (inline:12): Invalid get index 'zz' (on base: 'Dictionary').\n\n"
		  "freed 7\nfreed 8\nfreed 6\ncleared\nfreed 17\n= 125\n" },
		// The bit operators of ints: shift counts past 31 and below 0 taken
		// modulo 32, right shifts of negative numbers, masks in a loop; a
		// real operand the stored operator refuses.
		{ "bit operators of ints",
		  "func run():\n\tvar a = -20\n\tvar b = 3\n\tvar m = 4095\n\tvar s = 0\n"
		  "\tfor i in range(4094, 4100):\n\t\ts = s * 10 + (i & m) % 10\n"
		  "\tprint(s, \" \", a >> b, \" \", a << b, \" \", a >> 33, \" \", 1 << 35, \" \", b << -1, \" \", a >> 0, \" \", a & b, \" \", a | b, \" \", a ^ b, \" \", -1 >> 31)\n"
		  "\tvar r = 1.5\n\treturn r & b\n",
		  "450123 -3 -160 -10 8 -2147483648 -20 0 -17 -17 -1\n"
		  "SCRIPT ERROR: run (inline:11): Invalid operands 'float' and 'int' in operator '&'.\n= null\n" },
		// Components of vectors and colours read, written and updated by
		// name at sites whose value changes kind (a vector of the other
		// size, a colour, a quaternion, an object and a dictionary with
		// such members), numbers of both kinds and other values written,
		// floats that round, a component the kind lacks; == and != of
		// vectors with NaN components and of mismatched kinds.
		{ "vector and colour components by name",
		  "class H:\n\tvar x = 1\n\tvar y = 2\n\tvar z = 3\n"
		  "func rd(v):\n\treturn [v.x, v.y]\n"
		  "func wr(v, k):\n\tv.x = k\n\tv.y += k\n\tv.x -= 0.1\n\treturn v\n"
		  "func ch(c):\n\tc.r = 0.5\n\tc.a -= 0.25\n\tc.g += 1\n\treturn [c.r, c.g, c.b, c.a, c]\n"
		  "func zed(v):\n\tv.z += 1\n\treturn v.z\n"
		  "func eq(a, b):\n\treturn [a == b, a != b]\n"
		  "func run():\n\tvar out = []\n"
		  "\tfor v in [Vector2(1.5, -2), Vector3(3, 4, 5), Quat(6, 7, 8, 9), {\"x\": 10, \"y\": 11}]:\n\t\tout.append(rd(v))\n"
		  "\tfor v in [Vector2(1, 2), Vector3(3, 4, 5), Quat(1, 2, 3, 4), {\"x\": 1, \"y\": 2}]:\n\t\tout.append(wr(v, 3))\n\t\tout.append(wr(v, 0.7))\n"
		  "\tvar o = H.new()\n\tout.append(wr(o, 2).x)\n\tout.append(o.y)\n"
		  "\tout.append(ch(Color(0.1, 0.2, 0.3)))\n"
		  "\tout.append(zed(Vector3(1, 2, 3)))\n\tout.append(zed(o))\n\tout.append(zed(Vector2(1, 2)))\n"
		  "\tvar z = 0.0\n\tvar n = Vector2(z / z, 1)\n\tvar m = Vector3(1, 2, z / z)\n"
		  "\tout.append(eq(n, n))\n\tout.append(eq(m, m))\n\tout.append(eq(Vector2(1, 2), Vector2(1, 2)))\n\tout.append(eq(Vector3(1, 2, 3), Vector3(1, 2, 4)))\n"
		  "\tout.append(eq(Vector2(-0.0, 0), Vector2(0, 0)))\n\tout.append(eq(Color(1, 0, 0), Color(1, 0, 0)))\n"
		  "\tprint(out)\n"
		  "\tout = [eq(Vector2(), Vector3())]\n"
		  "\tprint(wr(Vector2(), \"s\"))\n\tprint(wr(Vector2(), true))\n\tprint(rd(Color()))\n\treturn out\n",
		  "SCRIPT ERROR: zed (inline:19): Invalid get index 'z' (on base: 'Vector2').\n"
		  "1.5, -2, 3, 4, 6, 7, 10, 11, 2.9,5, 0.6,2.7, 2.9, 7, 5, 0.6, 4.7, 5, 2.9,5,3,4, 0.6,2.7,3,4, (x:0.6), (y:5.7), (x:0.6), (y:5.7), 1.9, 4, 0.5, 1.2, 0.3, 0.75, 0.5,1.2,0.3,0.75, 4, 4, , False, True, False, True, True, False, False, True, True, False, True, False\n"
		  "SCRIPT ERROR: eq (inline:22): Invalid operands 'Vector2' and 'Vector3' in operator '=='.\n"
		  "SCRIPT ERROR: wr (inline:9): Invalid set index 'x' (on base: 'Vector2').\n\n"
		  "SCRIPT ERROR: wr (inline:9): Invalid set index 'x' (on base: 'Vector2').\n\n"
		  "SCRIPT ERROR: rd (inline:7): Invalid get index 'x' (on base: 'Color').\n\n= [null]\n" },
		// One component of a vector or a colour written on its own
		// (`o.pos.x = k`, `pos.y = k` in the object's own method, `v.x = k`
		// of a local), at sites whose value changes kind, with ints, reals,
		// an int a float rounds, and values the write refuses: the float
		// lands in its own place and the rest of the value stays.
		{ "vector and colour components written alone",
		  "class B:\n\tvar pos = Vector2(1, 2)\n\tvar col = Color(0.1, 0.2, 0.3)\n\tvar v3 = Vector3(1, 2, 3)\n"
		  "\tfunc own(k):\n\t\tpos.y = k\n\t\tv3.z = k\n\t\tcol.b = k\n\t\treturn [pos, v3, col]\n"
		  "func put(o, k):\n\to.pos.x = k\n\to.v3.y = k\n\to.col.a = k\n\treturn [o.pos, o.v3, o.col]\n"
		  "func any(v, k):\n\tv.y = k\n\treturn v\n"
		  "func run():\n\tvar b = B.new()\n\tvar out = []\n"
		  "\tfor k in [3, 0.7, 16777217, -2.5]:\n\t\tout.append(put(b, k))\n\t\tout.append(b.own(k))\n"
		  "\tfor v in [Vector2(1, 2), Vector3(3, 4, 5), Quat(1, 2, 3, 4), {\"y\": 1}, b]:\n\t\tout.append(any(v, 9))\n"
		  "\tprint(out)\n\tprint(b.pos)\n"
		  "\tprint(put(b, true))\n\tprint(any(Vector3(), \"s\"))\n\treturn any(Color(), 1)\n",
		  "SCRIPT ERROR: any (inline:17): Invalid set index 'y' (on base: 'Reference ()').\n"
		  "3,2, 1, 3, 3, 0.1,0.2,0.3,3, 3,3, 1, 3, 3, 0.1,0.2,3,3, 0.7,3, 1, 0.7, 3, 0.1,0.2,3,0.7, 0.7,0.7, 1, 0.7, 0.7, 0.1,0.2,0.7,0.7, 16777216,0.7, 1, 16777216, 0.7, 0.1,0.2,0.7,16777216, 16777216,16777216, 1, 16777216, 16777216, 0.1,0.2,16777216,16777216, -2.5,16777216, 1, -2.5, 16777216, 0.1,0.2,16777216,-2.5, -2.5,-2.5, 1, -2.5, -2.5, 0.1,0.2,-2.5,-2.5, 1,9, 3, 9, 5, 1,9,3,4, (y:9), \n"
		  "-2.5,-2.5\n"
		  "SCRIPT ERROR: put (inline:12): Invalid set index 'x' (on base: 'Vector2').\n\n"
		  "SCRIPT ERROR: any (inline:17): Invalid set index 'y' (on base: 'Vector3').\n\n"
		  "SCRIPT ERROR: any (inline:17): Invalid set index 'y' (on base: 'Color').\n= null\n" },
		// A float of another object's vector or colour member updated
		// (`o.pos.x += k` and the other three): by ints, reals, constants
		// and zero, at sites that see objects of a class whose member has
		// a setter, a dictionary, and a member that came to hold an int.
		{ "vector and colour components of another object's members updated",
		  "class A:\n\tvar pos = Vector2(1, 2)\n\tvar col = Color(0.5, 0.5, 0.5)\n\tvar v3 = Vector3(1, 2, 3)\n"
		  "class S:\n\tvar pos = Vector2(1, 2) setget set_pos\n\tvar col = 0\n\tvar v3 = Vector3()\n\tfunc set_pos(p):\n\t\tpos = p * 2\n"
		  "func bump(o, k):\n\to.pos.x += k\n\to.pos.y -= k\n\to.v3.z *= k\n\to.col.g /= k\n\treturn [o.pos, o.v3, o.col]\n"
		  "func run():\n\tvar a = A.new()\n\tvar out = []\n"
		  "\tfor k in [1, 0.5, 3, -2, 16777217]:\n\t\tout.append(bump(a, k))\n"
		  "\tvar mixed = [a, S.new(), a, {\"pos\": Vector2(), \"v3\": Vector3()}, a]\n"
		  "\tfor o in mixed:\n\t\to.pos.x += 1\n\t\to.v3.y -= 2.5\n\t\tout.append([o.pos, o.v3])\n"
		  "\tout.append(bump(a, 0))\n\tprint(out)\n"
		  "\tvar s = S.new()\n\tprint(bump(s, 1))\n\tprint(s.pos)\n"
		  "\ta.pos = 7\n\treturn bump(a, 1)\n",
		  "2,1, 1, 2, 3, 0.5,0.5,0.5,1, 2.5,0.5, 1, 2, 1.5, 0.5,1,0.5,1, 5.5,-2.5, 1, 2, 4.5, 0.5,0.333333,0.5,1, 3.5,-0.5, 1, 2, -9, 0.5,-0.166667,0.5,1, 16777220,-16777218, 1, 2, -150994960, 0.5,-0,0.5,1, 16777220,-16777218, 1, -0.5, -150994960, 4,4, 0, -2.5, 0, 16777220,-16777218, 1, -3, -150994960, 1,0, 0, -2.5, 0, 16777220,-16777218, 1, -5.5, -150994960, 16777220,-16777218, 1, -5.5, -0, 0.5,-inf,0.5,1\n"
		  "SCRIPT ERROR: bump (inline:16): Invalid get index 'g' (on base: 'int').\n\n8,6\n"
		  "SCRIPT ERROR: bump (inline:13): Invalid get index 'x' (on base: 'int').\n= null\n" },
		// Elements of pooled arrays read into locals by an index and by an
		// element of an int array, and written back by index: every kind
		// at one site, indexes out of range on either array and of other
		// kinds, a local holding an object whose release prints, writes to
		// an array that shares its block with a copy (which keeps its
		// elements) and then holds it alone, values of other kinds.
		{ "pooled array elements read into locals and written by index",
		  "class Noisy:\n\tfunc _notification(what):\n\t\tif what == 1:\n\t\t\tprint(\"freed\")\n"
		  "func at(a, i):\n\tvar e = a[i]\n\treturn e\n"
		  "func by(a, order, k):\n\tvar e = a[order[k]]\n\treturn e\n"
		  "func put(a, i, v):\n\ta[i] = v\n\treturn show(a)\n"
		  "func show(a):\n\tvar s = []\n\tfor e in a:\n\t\ts.append(e)\n\treturn s\n"
		  "func run():\n\tvar out = []\n"
		  "\tvar arrs = [Vector2Array([Vector2(1, 2), Vector2(3, 4)]), Vector3Array([Vector3(1, 2, 3)]), ColorArray([Color(1, 0, 0)]), IntArray([5, 6]), FloatArray([0.5]), [Vector2(7, 8)], \"ab\"]\n"
		  "\tvar order = IntArray([1, 0])\n"
		  "\tfor a in arrs:\n\t\tout.append(at(a, 0))\n\t\tout.append(by(a, order, 1))\n"
		  "\tout.append(at(arrs[0], 1.9))\n\tout.append(by(arrs[0], [1], 0))\n"
		  "\tprint(out)\n"
		  "\tprint(at(arrs[0], 2))\n\tprint(at(arrs[1], -1))\n\tprint(by(arrs[0], IntArray([9]), 0))\n\tprint(by(arrs[0], order, 2))\n"
		  "\tvar pa = arrs[0]\n\tvar o = Noisy.new()\n\to = pa[1]\n\tprint(\"after \", o)\n"
		  "\tvar p = Vector2Array([Vector2(1, 1), Vector2(2, 2)])\n\tvar q = p\n\tp[1] = Vector2(5, 5)\n\tp[0] = Vector2(6, 6)\n"
		  "\tfor k in range(2):\n\t\tvar e = p[k]\n\t\te.x += 10\n\t\tp[k] = e\n\t\tp[k].y -= 1\n"
		  "\tvar r = p\n\tp[0] = Vector2(-1, -1)\n\tp[1.5] = Vector2(-2, -2)\n\tprint(show(p), \" \", show(q), \" \", show(r))\n"
		  "\tvar c3 = Vector3Array([Vector3()])\n\tc3[0] = Vector3(1, 2, 3)\n\tvar cc = ColorArray([Color()])\n\tcc[0] = Color(0.5, 0.25, 1)\n\tprint(show(c3), \" \", show(cc))\n"
		  "\tprint(put(p, 2, Vector2()))\n\tprint(put(p, -1, Vector2()))\n\tprint(put(p, 0, Vector3()))\n\tprint(put(c3, 0, Vector2()))\n"
		  "\tprint(put(cc, 0, 5))\n\tprint(put(p, \"0\", Vector2()))\n\tprint(put(c3, 0, Vector3(7, 7, 7)), \" \", show(c3))\n"
		  "\treturn show(p)\n",
		  "1,2, 1,2, 1, 2, 3, 1, 2, 3, 1,0,0,1, 1,0,0,1, 5, 5, 0.5, 0.5, 7,8, 7,8, a, a, 3,4, 3,4\n"
		  "SCRIPT ERROR: at (inline:7): Invalid get index '2' (on base: 'Vector2Array').\n\n"
		  "SCRIPT ERROR: at (inline:7): Invalid get index '-1' (on base: 'Vector3Array').\n\n"
		  "SCRIPT ERROR: by (inline:10): Invalid get index '9' (on base: 'Vector2Array').\n\n"
		  "SCRIPT ERROR: by (inline:10): Invalid get index '2' (on base: 'IntArray').\n\nfreed\nafter 3,4\n"
		  "-1,-1, -2,-2 1,1, 2,2 16,5, 15,4\n1, 2, 3 0.5,0.25,1,1\n"
		  "SCRIPT ERROR: put (inline:13): Invalid set index '2' (on base: 'Vector2Array').\n\n"
		  "SCRIPT ERROR: put (inline:13): Invalid set index '-1' (on base: 'Vector2Array').\n\n"
		  "SCRIPT ERROR: put (inline:13): Invalid set index '0' (on base: 'Vector2Array').\n\n"
		  "SCRIPT ERROR: put (inline:13): Invalid set index '0' (on base: 'Vector3Array').\n\n"
		  "SCRIPT ERROR: put (inline:13): Invalid set index '0' (on base: 'ColorArray').\n\n"
		  "SCRIPT ERROR: put (inline:13): Invalid set index '0' (on base: 'Vector2Array').\n\n7, 7, 7 1, 2, 3\n"
		  "= [Vector2(-1,-1), Vector2(-2,-2)]\n" },
		// `==` and `!=` of objects, nils and vectors, alone and deciding
		// branches both ways (`if`, `or`, `and`, `while`), beside pairs the
		// stored operator decides or refuses: vectors of two kinds, a NaN
		// component, an object against a number, a freed object, and a
		// result slot holding a text.
		{ "comparisons of objects, nils and vectors",
		  "class Link:\n\tvar next = null\n"
		  "func t(a, b):\n\tvar s = \"\"\n"
		  "\tif a == b:\n\t\ts += \"e\"\n\telif a != b:\n\t\ts += \"n\"\n"
		  "\tif a != b or b == a:\n\t\ts += \"o\"\n\tif a == b and a != null:\n\t\ts += \"a\"\n"
		  "\tvar r = a == b\n\tprint(s + \"|\")\n\tvar q = a != b\n"
		  "\treturn s + str(r) + str(q)\n"
		  "func run():\n\tvar o = Reference.new()\n\tvar p = Reference.new()\n\tvar n = Vector2(sqrt(-1), 0)\n"
		  "\tvar out = []\n"
		  "\tvar pairs = [[o, o], [o, p], [o, null], [null, o], [null, null], [Vector2(1, 2), Vector2(1, 2)], [Vector2(1, 2), Vector2(1, 3)]]\n"
		  "\tpairs += [[Vector3(1, 2, 3), Vector3(1, 2, 3)], [Vector3(1, 2, 3), Vector3(1, 2, 4)], [n, n], [Vector2(1, 2), Vector3(1, 2, 0)]]\n"
		  "\tpairs += [[o, 1], [Vector2(1, 2), \"v\"]]\n"
		  "\tfor pair in pairs:\n"
		  "\t\tout.append(t(pair[0], pair[1]))\n"
		  "\tvar f = TextParams.new()\n\tvar g = f\n\tf.free()\n\tout.append(t(f, g))\n\tout.append(t(f, null))\n"
		  "\tvar head = Link.new()\n\thead.next = Link.new()\n\thead.next.next = Link.new()\n"
		  "\tvar k = 0\n\tvar m = head\n\twhile m != null:\n\t\tk += 1\n\t\tm = m.next\n"
		  "\tout.append(k)\n\treturn out\n",
		  "eoa|\nno|\nno|\nno|\neo|\neoa|\nno|\neoa|\nno|\nno|\n"
		  "SCRIPT ERROR: t (inline:6): Invalid operands 'Vector2' and 'Vector3' in operator '=='.\n"
		  "SCRIPT ERROR: t (inline:6): Invalid operands 'Object' and 'int' in operator '=='.\n"
		  "SCRIPT ERROR: t (inline:6): Invalid operands 'Vector2' and 'String' in operator '=='.\neoa|\nno|\n"
		  "= [\"eoaTrueFalse\", \"noFalseTrue\", \"noFalseTrue\", \"noFalseTrue\", \"eoTrueFalse\", \"eoaTrueFalse\", \"noFalseTrue\", "
		  "\"eoaTrueFalse\", \"noFalseTrue\", \"noFalseTrue\", null, null, null, \"eoaTrueFalse\", \"noFalseTrue\", 3]\n" },
		// Bit operators with an int constant: every operator on negative
		// numbers and the int bounds, shift counts of 0, 31, past 31 and
		// below 0, results fed back in a loop and written over a text;
		// texts and reals the stored operator refuses, one with the
		// temporary the result would go to holding an object whose release
		// comes after the report, as it does in the stored step.
		{ "bit operators with an int constant",
		  "class L:\n\tfunc tag():\n\t\tprint(\"made\")\n\tfunc _notification(what):\n\t\tif what == 1:\n\t\t\tprint(\"freed\")\n"
		  "func mk():\n\treturn L.new()\n"
		  "func f(r):\n\tmk().tag()\n\treturn r & 3\n"
		  "func g(v):\n\tvar s = str(v) + \"!\"\n\ts = v >> 2\n\treturn s\n"
		  "func run():\n\tvar a = -20\n\tvar m = -2147483648\n\tvar out = []\n"
		  "\tfor i in range(4093, 4098):\n\t\tout.append(i & 4095)\n\t\tout.append(i | 6)\n\t\tout.append(i ^ -1)\n"
		  "\tprint(out)\n"
		  "\tprint([a & 12, a | 3, a ^ 5, a << 3, a >> 2, a >> 0, a << 32, a >> 33, a << -1, a >> -31, m >> 31, m << 1, m ^ -1, m | 1, m >> 1])\n"
		  "\tvar k = 0\n\tfor i in range(5):\n\t\tk = (k << 3) ^ i\n\t\tk = k & 255\n"
		  "\tprint(k, \" \", g(100), \" \", g(-7))\n"
		  "\tprint(f(6))\n\tprint(f(1.5))\n\treturn g(\"t\")\n",
		  "4093, 4095, -4094, 4094, 4094, -4095, 4095, 4095, -4096, 0, 4102, -4097, 1, 4103, -4098\n"
		  "12, -17, -23, -160, -5, -20, -20, -10, 0, -10, -1, 0, 2147483647, -2147483647, -1073741824\n156 25 -2\n"
		  "made\nfreed\n2\nmade\nSCRIPT ERROR: f (inline:12): Invalid operands 'float' and 'int' in operator '&'.\nfreed\n\n"
		  "SCRIPT ERROR: g (inline:15): Invalid operands 'String' and 'int' in operator '>>'.\n= null\n" },
		// Operators of numbers the operator refuses (a real under `%`, an
		// int divided by an int 0) whose result would go to a
		// temporary still holding an object: the report comes first, the
		// object's release after it, as on the stored path; beside them the
		// same steps that give a result, which release it first.
		{ "refused operators over a temporary holding an object",
		  "class L:\n\tfunc tag():\n\t\tprint(\"made\")\n\tfunc _notification(what):\n\t\tif what == 1:\n\t\t\tprint(\"freed\")\n"
		  "func mk():\n\treturn L.new()\n"
		  "func m(r):\n\tmk().tag()\n\treturn r % 3\n"
		  "func d(i, z):\n\tmk().tag()\n\treturn i / z\n"
		  "func run():\n\tprint(m(7))\n\tprint(m(7.5))\n\tprint(d(7, 2))\n\tprint(d(7.5, 0))\n\treturn d(7, 0)\n",
		  "made\nfreed\n1\nmade\nSCRIPT ERROR: m (inline:12): Invalid operands 'float' and 'int' in operator '%'.\nfreed\n\n"
		  "made\nfreed\n3\nmade\nfreed\ninf\nmade\nSCRIPT ERROR: d (inline:15): Division By Zero in operator '/'.\nfreed\n= null\n" },
		// Counted objects handed to calls and dropped when the calls end:
		// arguments whose only holders are the callee's slots (released
		// in their order), one whose other holder goes while the call
		// runs, the target of a funcref whose last holder goes while its
		// function runs, and arguments of a call that fails.
		{ "counted arguments and targets released at a call's end",
		  "class L:\n\tvar n = 0\n\tvar h = null\n\tfunc go(o):\n\t\to.kept = null\n\t\tprint(\"going \", n)\n\t\treturn n\n"
		  "\tfunc me():\n\t\treturn self\n"
		  "\tfunc _notification(what):\n\t\tif what == 1:\n\t\t\tprint(\"freed \", n)\n"
		  "var kept = null\n"
		  "func mk(n):\n\tvar l = L.new()\n\tl.n = n\n\treturn l\n"
		  "func take(a, b, c):\n\tprint(\"in \", a.n, \" \", b.n)\n\tkept = null\n\tprint(\"dropped\")\n\treturn c\n"
		  "func bad(a, b):\n\tprint(\"bad \", a.n)\n\treturn b.nothing\n"
		  "func run():\n\tkept = mk(2)\n\tprint(take(mk(1), kept, 3))\n"
		  "\tkept = mk(4)\n\tvar f = funcref(kept, \"go\")\n\tprint(f.call_func(self))\n"
		  "\tprint(bad(mk(5), mk(6)))\n\tprint(mk(7).me().me().n)\n\tvar m = mk(8).me()\n\tprint(m.n)\n\tm = null\n\treturn kept\n",
		  "in 1 2\ndropped\nfreed 2\nfreed 1\n3\ngoing 4\nfreed 4\n4\nbad 5\n"
		  "SCRIPT ERROR: bad (inline:26): Invalid get index 'nothing' (on base: 'Reference ()').\nfreed 5\n\n"
		  "freed 7\n7\nfreed 6\n8\nfreed 8\n= null\n" },
		// Emissions at one site on script objects whose built-in classes
		// differ in turn: Object's emit_signal for one, the class's own
		// for the other, whose answer the site returns.
		{ "emissions on objects of built-in classes with and without an emit_signal of their own",
		  "class Plain:\n\tsignal hit(v)\n\tvar got = 0\n\tfunc take(v):\n\t\tgot += v\n"
		  "class Own extends OwnEmitter:\n\tsignal hit(v)\n"
		  "func fire(o, v):\n\treturn o.emit_signal(\"hit\", v)\n"
		  "func run():\n\tvar p = Plain.new()\n\tp.connect(\"hit\", p, \"take\")\n\tvar out = []\n"
		  "\tfor o in [p, Own.new(), p, Own.new(), p]:\n\t\tout.append(fire(o, out.size() + 1))\n"
		  "\tprint(out, \" \", p.got)\n\treturn 0\n",
		  ", hit/2, , hit/4,  9\n= 0\n" },
		// A funcref whose target's last count went: called while the
		// target is being freed (its own function and a method of another
		// object calling back through the funcref), the call holds
		// nothing, so the target is freed once; then the funcref of the
		// freed target, and one retargeted to a new object.
		{ "a funcref called while its target is being freed",
		  "class D:\n\tvar n = 3\n\tvar f = null\n\tvar o = null\n\tfunc peek(k):\n\t\treturn str(n * k, \" \", self == null)\n"
		  "\tfunc _notification(what):\n\t\tif what == 1:\n\t\t\tprint(\"freeing \", f.call_func(2), \" \", o.back(f))\n"
		  "class O:\n\tfunc back(g):\n\t\treturn g.call_func(5)\n"
		  "func attempt(f, k):\n\treturn f.call_func(k)\n"
		  "func run():\n\tvar d = D.new()\n\td.o = O.new()\n\tvar f = funcref(d, \"peek\")\n\td.f = f\n"
		  "\tprint(f.call_func(1))\n\td = null\n\tprint(\"after \", attempt(f, 4))\n"
		  "\td = D.new()\n\td.n = 7\n\td.o = O.new()\n\td.f = f\n\tf.set_instance(d)\n\tprint(f.call_func(1))\n\treturn 0\n",
		  "3 False\nfreeing 6 True 15 True\nSCRIPT ERROR: attempt (inline:15): Attempt to call function 'call_func' in base 'FuncRef' on a null instance.\n"
		  "after \n7 False\nfreeing 14 True 35 True\n= 0\n" },
		// Text keys counted as games count them: texts read out of a list
		// into locals (over a text, a plain value, a counted object whose
		// release prints first, the list's own slot), `has` answering into
		// a slot that held a text, `d[k] += n` and `-= n` under a text key
		// (the int edge, a real and a text value, a missing key, a shared
		// copy), with and without the finder a dictionary gets once read
		// often, two keys of one hash ("Ab", "BA") and keys built anew.
		{ "text keys counted in place",
		  "class Noisy:\n\tfunc _notification(what):\n\t\tif what == 1:\n\t\t\tprint(\"freed\")\n"
		  "func bump(d, k, v):\n\td[k] += v\n\treturn d[k]\n"
		  "func run():\n\tvar out = []\n"
		  "\tvar names = [\"Ab\", \"BA\", \"b\u00e9\", \"\", \"w\", \"r\", \"s\", \"gone\"]\n"
		  "\tvar d = {}\n\tfor i in range(20):\n\t\td[\"k\" + str(i)] = i\n"
		  "\tfor n in names:\n\t\td[n] = 0\n"
		  "\td.erase(\"gone\")\n\td[\"w\"] = 2147483640\n\td[\"r\"] = 0.5\n\td[\"s\"] = \"t\"\n"
		  "\tvar same = d\n\tvar m = 2\n"
		  "\tfor r in range(30):\n\t\tfor i in range(names.size() - 1):\n"
		  "\t\t\tvar name = names[i]\n\t\t\tif d.has(name):\n\t\t\t\tif name != \"s\":\n\t\t\t\t\td[name] += 1\n"
		  "\t\t\tvar other = names[i + 1]\n\t\t\tif d.has(other):\n\t\t\t\tif other == \"Ab\" or other == \"BA\":\n\t\t\t\t\tsame[other] -= m\n"
		  "\t\t\telif r == 0:\n\t\t\t\tout.append(other)\n"
		  "\t\tvar built = str(r % 3) + \"k\"\n\t\tif not d.has(built):\n\t\t\td[built] = 0\n\t\td[built] += r\n"
		  "\tvar got = []\n\tfor i in range(4):\n\t\tgot.append(d[names[i]])\n\tout.append(got)\n"
		  "\tout.append([d[\"Ab\"], d[\"BA\"], d[\"b\u00e9\"], d[\"\"], d[\"w\"], d[\"r\"], d[\"0k\"], d[\"1k\"], d[\"2k\"], d.has(\"gone\"), d.size()])\n"
		  "\tvar held = Noisy.new()\n\theld = names[1]\n\tprint(\"after \", held)\n"
		  "\tvar l = [\"x\", \"y\"]\n\tl = l[1]\n\tout.append(l)\n"
		  "\tout.append(bump(d, \"s\", 1))\n\tout.append(bump(d, \"gone\", 1))\n\tout.append(bump(d, \"w\", 10))\n"
		  "\treturn out\n",
		  "freed\nafter BA\n"
		  "SCRIPT ERROR: bump (inline:7): Invalid operands 'String' and 'int' in operator '+'.\n"
		  "SCRIPT ERROR: bump (inline:7): Invalid get index 'gone' (on base: 'Dictionary').\n"
		  "= [\"gone\", [30, -30, 30, 30], [30, -30, 30, 30, -2147483626, 30.5, 135, 145, 155, false, 30], \"y\", null, null, -2147483616]\n" },
		// Temporaries left holding texts (a join's emptied left operand, a
		// key built for a write), then counts under text, int and named keys
		// taking those slots: counted in place, the texts dropped as the
		// stored steps drop them (one never dropped is a leak); a real value
		// and a missing key after them compute and report as before.
		{ "keys counted over temporaries that held texts",
		  "func count(miss):\n\tvar d = {\"a\": 0, 7: 0, \"k0\": 0, \"k1\": 0, \"r\": 0.5}\n"
		  "\tvar k = \"a\"\n\tvar j = 7\n\tvar t = \"\"\n"
		  "\tfor i in range(4):\n"
		  "\t\tt = str(i) + \"<\" + str(i) + \">\"\n\t\td[k] += 1\n"
		  "\t\tvar u = \"k\" + str(i % 2)\n\t\td[u] += 1\n"
		  "\t\tt = t + str(i) + str(i)\n\t\td[j] -= 2\n"
		  "\t\tt = str(i) + \"=\" + t\n\t\td[\"a\"] += 3\n"
		  "\t\tt = t + \"!\" + str(i)\n\t\tvar r = \"k0\"\n\t\td[r] += 1\n"
		  "\t\tt = \"(\" + t + \")\"\n\t\td[\"r\"] += 1\n"
		  "\t\tvar w = str(i) + str(i + 1)\n\t\td[w + \"x\"] = i\n\t\td[k] += 1\n"
		  "\tif miss:\n\t\tvar m = \"m\" + str(j)\n\t\td[m] += 1\n"
		  "\treturn [d, t]\n"
		  "func run():\n\treturn [count(false), count(true)]\n",
		  "SCRIPT ERROR: count (inline:26): Invalid get index 'm7' (on base: 'Dictionary').\n"
		  "= [[{(\"01x\":0), (\"12x\":1), (\"23x\":2), (\"34x\":3), (\"a\":20), (\"k0\":6), (\"k1\":2), (\"r\":4.5), (7:-8)}, \"(3=3<3>33!3)\"], null]\n" },
		// "Aa" and "B@" hash alike: equal hashes never decide equality.
		// Texts built at run time next to constants, hashed by lookups or
		// not, of equal and unequal lengths.
		{ "texts compared by lengths and known hashes",
		  "func run():\n\tvar d = {\"Aa\": 1, \"abc\": 2}\n"
		  "\tvar l = [\"Aa\", \"B\" + \"@\", \"A\" + \"a\", \"abc\", \"ab\" + \"c\", \"abd\", \"\", \"A\"]\n"
		  "\tvar s = \"\"\n"
		  "\tfor p in range(2):\n"
		  "\t\tfor a in l:\n"
		  "\t\t\tfor b in l:\n"
		  "\t\t\t\tif a == b:\n\t\t\t\t\ts += \"1\"\n"
		  "\t\t\t\telse:\n\t\t\t\t\ts += \"0\"\n"
		  "\t\t\tif a == \"B@\":\n\t\t\t\ts += \"b\"\n"
		  "\t\t\tif a != \"Aa\":\n\t\t\t\ts += \"n\"\n"
		  "\t\t\ts += \"|\"\n"
		  "\t\t\td.has(a)\n"
		  "\t\ts += \"/\"\n"
		  "\treturn s\n",
		  "= \"10100000|01000000bn|10100000|00011000n|00011000n|00000100n|00000010n|00000001n|/"
		  "10100000|01000000bn|10100000|00011000n|00011000n|00000100n|00000010n|00000001n|/\"\n" },
		// str() into temporaries and locals holding texts, nothing, numbers,
		// objects and lists, its argument the slot it writes among them;
		// ints at both ends of their range.
		{ "str() over what its target held",
		  "func run():\n\tvar o = []\n\tvar t = \"x\"\n\tvar n = null\n\tvar r = Reference.new()\n\tvar a = [1]\n"
		  "\tfor i in range(3):\n"
		  "\t\tt = str(i) + str(t)\n\t\tn = str(i)\n\t\to.append(str(n) + str(i * 2))\n"
		  "\t\tn = str(n)\n\t\ta = str(a)\n\t\tt = str(t)\n"
		  "\tr = str(r == null)\n\tvar f = 1.5\n\tf = str(f)\n\tvar m = -2147483648\n\tm = str(m) + str(-7) + str(0) + str(2147483647)\n"
		  "\to.append([t, n, r, a, f, m])\n\treturn o\n",
		  "= [\"00\", \"12\", \"24\", [\"210x\", \"2\", \"False\", \"1\", \"1.5\", \"-2147483648-702147483647\"]]\n" },
		// Appends into a list's room and past it: its own elements (texts,
		// lists, objects, which the copy counts), through a second name of
		// the list, and into a copy.
		{ "appends of a list's own elements",
		  "func run():\n\tvar a = [\"s\", [1], Reference.new(), 2]\n"
		  "\tfor i in range(13):\n\t\ta.append(a[i % 4])\n"
		  "\tvar b = a\n\tb.push_back(str(a.size()))\n"
		  "\tvar c = a + []\n\tc.append(a[2])\n\ta[1].append(3)\n"
		  "\ta.clear()\n\ta.append(c[1])\n\ta.append(c[c.size() - 1])\n"
		  "\treturn [a.size(), b.size(), c.size(), c[0], c[1], c[5], c[13], c[16], c[17], c[18] == c[2], a[0], a[1] == c[2]]\n",
		  "= [2, 2, 19, \"s\", [1, 3], [1, 3], [1, 3], \"s\", \"17\", true, [1, 3], true]\n" },
		// Counted objects assigned between locals and members: over
		// another object that lives on and one that goes, over the same
		// object, over and under numbers, a list walked by its links (the
		// taking assignment), and a member whose old object's notification
		// sees the member emptied and changes the source before the copy
		// reads it.
		{ "objects assigned over objects and numbers",
		  "class Noisy:\n\tvar n = 0\n\tvar back = null\n\tvar next = null\n"
		  "\tfunc _notification(what):\n\t\tif what == 1:\n\t\t\tvar o = back.get_ref()\n"
		  "\t\t\tprint(\"freed \", n, \" \", typeof(o.cur), \" \", o.cur == null, \" \", typeof(o.nxt))\n"
		  "\t\t\tif n == 3:\n\t\t\t\to.nxt = 7\n"
		  "var cur = null\nvar nxt = null\n"
		  "func noisy(n):\n\tvar z = Noisy.new()\n\tz.n = n\n\tz.back = weakref(self)\n\treturn z\n"
		  "func run():\n\tvar a = noisy(1)\n\tvar b = noisy(2)\n\tvar c = a\n\tc = b\n\tprint(\"kept \", a.n)\n\ta = c\n"
		  "\tprint(\"same \", a == b)\n\ta = b\n\tvar x = 0\n\tx = a\n\tx = 5\n\tprint(\"x \", x, \" \", b.n)\n\tx = c\n\tc = 1\n\tb = 2\n\ta = x\n\tx = 3\n"
		  "\tprint(\"a \", a.n)\n\ta = 4\n"
		  "\tcur = noisy(3)\n\tnxt = noisy(4)\n\tcur = nxt\n\tprint(\"cur \", cur, \" \", nxt)\n"
		  "\tvar h = noisy(10)\n\tvar l = noisy(11)\n\th.next = l\n\tl.next = noisy(12)\n\tl = null\n\tvar m = h\n\tvar o = m.next\n\tvar s = 0\n"
		  "\tfor i in range(2):\n\t\ts = s * 100 + o.n\n\t\tm = o\n\t\to = m.next\n"
		  "\th = null\n\tprint(\"walk \", s, \" \", m.n)\n\tm = o\n\treturn s\n",
		  "kept 1\nfreed 1 0 True 0\nsame True\nx 5 2\na 2\nfreed 2 0 True 0\nfreed 3 18 True 18\ncur 7 7\n"
		  "freed 4 2 False 2\nfreed 10 2 False 2\nfreed 11 2 False 2\nwalk 1112 12\nfreed 12 2 False 2\n= 1112\n" },
		// Lists and dictionaries read into locals share their element's
		// record: writes through either name are seen through the other.
		// A list dropped from its container is freed where the stored
		// path frees it: with the local (`q = null`) where nothing else
		// holds it, after the next read where its temporary kept it; a
		// local that held an object, a text, a number or the container
		// itself, and texts or objects in the slots near the local.
		{ "lists and dictionaries read into locals",
		  "class Noisy:\n\tvar n = 0\n\tfunc _notification(what):\n\t\tif what == 1:\n\t\t\tprint(\"freed \", n)\n"
		  "func noisy(n):\n\tvar z = Noisy.new()\n\tz.n = n\n\treturn z\n"
		  "func run():\n\tvar rs = [[noisy(1)], [noisy(2)], [noisy(3)]]\n\tvar ds = {\"a\": {\"k\": 1}, \"b\": {\"k\": 2}}\n"
		  "\tfor i in range(3):\n\t\tvar r = rs[i]\n\t\tr.append(i)\n\t\trs[i] = null\n\t\tprint(\"kept \", r[0].n, \" \", r.size())\n"
		  "\tprint(\"after loop\")\n"
		  "\tvar ls = [[noisy(4)], [noisy(5)]]\n"
		  "\tfor i in range(2):\n\t\tvar w = \"t\" + str(i)\n\t\tvar q = ls[i]\n\t\tls[i] = null\n\t\tq = null\n\t\tprint(\"read \", i, w)\n"
		  "\tvar x = noisy(6)\n\tvar keys = [\"a\", \"b\"]\n"
		  "\tfor i in range(2):\n\t\tx = ds[keys[i]]\n\t\tx[\"k\"] += 10\n\t\tx = i\n"
		  "\tvar y = \"text\"\n\ty = ds[\"b\"]\n\ty[\"new\"] = 3\n"
		  "\tvar nest = [[1, [2]], 0]\n\tnest = nest[0]\n\tvar inner = nest[1]\n\tinner.append(3)\n"
		  "\tvar z = rs\n\tz = z[0]\n"
		  "\treturn [ds, y, nest, z]\n",
		  "kept 1 2\nfreed 1\nkept 2 2\nfreed 2\nkept 3 2\nafter loop\nfreed 3\nread 0t0\nfreed 4\nread 1t1\nfreed 5\nfreed 6\n"
		  "= [{(\"a\":{(\"k\":11)}), (\"b\":{(\"k\":12), (\"new\":3)})}, {(\"k\":12), (\"new\":3)}, [1, [2, 3]], null]\n" },
		// A value's methods with their arguments from every kind of operand
		// (a stack slot, a constant, a member, self, a class constant, null,
		// the class), one to four of them, a member changing kind between
		// calls, results into a local, a member and nowhere, and receivers
		// that are members, constants and temporaries.
		{ "built-in kinds' methods with arguments of every operand kind",
		  "const K = \"k\"\n"
		  "var mem = \"l\"\n"
		  "var arr = [1, 2]\n"
		  "var got = 0\n"
		  "func run():\n\tvar out = []\n\tvar s = \"hello\"\n\tvar d = {\"k\": 1, 3: \"three\", null: 5}\n"
		  "\tfor i in range(3):\n"
		  "\t\tout.append(s.find(\"l\"))\n\t\tout.append(s.find(mem))\n\t\tout.append(s.find(mem, i))\n"
		  "\t\tout.append(d.has(K))\n\t\tout.append(d.has(self))\n\t\tout.append(d.has(null))\n"
		  "\t\tout.append(s.replace(mem, K))\n\t\tout.append(K.insert(i, mem))\n\t\tout.append(arr.find(self))\n\t\tarr.insert(0, mem)\n"
		  "\t\tgot = s.length()\n\t\tout.append(got)\n\t\tarr.size()\n\t\tout.append(arr.size())\n"
		  "\t\tout.append(K.length())\n\t\tout.append(\"lit\".begins_with(mem))\n"
		  "\t\tout.append(Vector2(1, 0).cubic_interpolate(Vector2(3, 0), Vector2(0, 0), Vector2(4, 0), 0.5))\n"
		  "\t\tvar l = []\n\t\tl.append(self)\n\t\tl.append(mem)\n\t\tl.append(K)\n\t\tout.append(l.size())\n\t\tout.append(l.find(self))\n\t\tl.clear()\n"
		  "\t\tout.append(d.has(out.size()))\n"
		  "\t\tprint(out)\n\t\tout.clear()\n\t\tif i == 0:\n\t\t\tmem = \"e\"\n\t\telse:\n\t\t\tmem = 7\n"
		  "\treturn out\n",
		  "2, 2, 2, True, False, True, hekko, lk, -1, 5, 3, 1, True, 2,0, 3, 0, False\n"
		  "2, 1, 1, True, False, True, hkllo, ke, -1, 5, 4, 1, False, 2,0, 3, 0, False\n"
		  "SCRIPT ERROR: run (inline:12): Invalid type in function 'find' in base 'String'. Cannot convert argument 1 from int to String.\n"
		  "= null\n" },
		// Built-in objects' names compared and read into locals: texts of
		// one length whose hashes agree ("Aa" and "B@", "AaB@" and "B@Aa"),
		// texts too long for their hashes to be noted, empty names, names
		// renamed to texts of the same length after they were compared, and
		// names read into locals that held a text, a number, an object held
		// elsewhere too (freed where the stored ASSIGN frees it) and the
		// object read, from the list and from a local.
		{ "built-in objects' names compared and kept in locals",
		  "class Noisy:\n\tvar n = 0\n\tfunc _notification(what):\n\t\tif what == 1:\n\t\t\tprint(\"freed \", n)\n"
		  "func noisy(n):\n\tvar z = Noisy.new()\n\tz.n = n\n\treturn z\n"
		  "func run():\n\tvar out = []\n\tvar ea = []\n\tvar tl = \"AaAaAaAaAaAaAaAaAaAaAaAaAaAaAaAaAaAaAaAa\"\n"
		  "\tfor t in [\"Aa\", \"B@\", \"\", \"AaB@\", tl + \"Aa\", tl + \"B@\"]:\n\t\tvar r = Resource.new()\n\t\tr.set_name(t)\n\t\tea.append(r)\n"
		  "\tfor w in [\"B\" + \"@\", \"A\" + \"a\", \"\", \"B@\" + \"Aa\", tl + \"B@\", tl + \"A\" + \"a\", tl]:\n\t\tvar hits = []\n"
		  "\t\tfor k in range(ea.size()):\n"
		  "\t\t\tif ea[k].get_name() == w:\n\t\t\t\thits.append(k)\n"
		  "\t\t\tif w != ea[k].get(\"resource/name\"):\n\t\t\t\thits.append(10 + k)\n"
		  "\t\t\tvar r = ea[k]\n\t\t\tif r.get_name() == w:\n\t\t\t\thits.append(20 + k)\n"
		  "\t\tout.append(hits)\n"
		  "\tea[0].set_name(\"B@\")\n\tea[1].set_name(\"A\" + \"a\")\n\tea[3].set_name(\"B@Aa\")\n"
		  "\tfor w in [\"Aa\", \"B@\", \"B@Aa\"]:\n\t\tfor k in range(4):\n\t\t\tif ea[k].get_name() == w:\n\t\t\t\tout.append([w, k])\n"
		  "\tvar n1 = noisy(1)\n\tvar n2 = n1\n\tvar x = 5\n\tvar t = \"old\"\n"
		  "\tn1 = ea[0].get_name()\n\tprint(\"kept \", n2.n)\n\tn2 = null\n\tx = ea[1].get_name()\n\tt = ea[3].get_name()\n"
		  "\tvar r0 = ea[4]\n\tvar n3 = noisy(3)\n\tvar n4 = n3\n\tn3 = r0.get_name()\n\tprint(\"kept \", n4.n)\n\tn4 = null\n"
		  "\tr0 = r0.get_name()\n\tvar e = ea[2].get_name()\n"
		  "\tout.append([n1, x, t, r0.length(), n3.length(), e.length()])\n"
		  "\treturn out\n",
		  "kept 1\nfreed 1\nkept 3\nfreed 3\n"
		  "= [[10, 1, 21, 12, 13, 14, 15], [0, 20, 11, 12, 13, 14, 15], [10, 11, 2, 22, 13, 14, 15], [10, 11, 12, 13, 14, 15], "
		  "[10, 11, 12, 13, 14, 5, 25], [10, 11, 12, 13, 4, 24, 15], [10, 11, 12, 13, 14, 15], "
		  "[\"Aa\", 1], [\"B@\", 0], [\"B@Aa\", 3], [\"B@\", \"Aa\", \"B@Aa\", 42, 42, 0]]\n" },
		// Texts handed to setters that take them by value, from temporaries
		// the numbers after them write over and from locals: a local read
		// again after the call keeps its text, the empty one too.
		{ "texts handed to setters that take them",
		  "func run():\n\tvar out = []\n\tvar r = Resource.new()\n\tvar p = TextParams.new()\n\tvar names = [\"\", \"a\", \"bb\"]\n"
		  "\tfor i in range(4):\n\t\tr.set_name(names[i % 3])\n\t\tvar k = i % 3\n"
		  "\t\tp.set(\"tv\", names[(i + 1) % 3])\n\t\tvar j = (i + 1) * 2\n\t\tp.tv = names[(i + 2) % 3]\n"
		  "\t\tvar t = names[i % 3]\n\t\tr.set_name(t)\n"
		  "\t\tout.append([k, j, typeof(t), t, r.get_name(), p.tv, p.pair(t, names[k])])\n"
		  "\tvar e = \"\"\n\tp.set_t(e)\n\tr.set_name(e)\n\tout.append([typeof(e), e, r.get_name(), p.tv])\n"
		  "\tp.free()\n\treturn out\n",
		  "= [[0, 2, 4, \"\", \"\", \"bb\", \"|\"], [1, 4, 4, \"a\", \"a\", \"\", \"a|a\"], [2, 6, 4, \"bb\", \"bb\", \"a\", \"bb|bb\"], "
		  "[0, 8, 4, \"\", \"\", \"bb\", \"|\"], [4, \"\", \"\", \"\"]]\n" },
		// A list made by a call and walked by its links (`var o = m.next`,
		// then `m = o` and `o = m.next`): the call's temporary holds the
		// first node, and through it every node the walk left. The
		// comparison after the loop writes its result over that temporary
		// and so releases them there, in its forms fused with the jump
		// too (ints, an int constant, a real constant, objects, texts).
		{ "a comparison and its jump over a temporary holding an object",
		  LINKED_NOISY_NODES
		  "func w1(base):\n"
		  LINKED_WALK_THEN(WALK_LOCALS_OF_EACH_KIND, "c < 1")
		  "func w2(base):\n"
		  LINKED_WALK_THEN(WALK_LOCALS_OF_EACH_KIND, "c < d")
		  "func w3(base):\n"
		  LINKED_WALK_THEN(WALK_LOCALS_OF_EACH_KIND, "1.5 >= c")
		  "func w4(base):\n"
		  LINKED_WALK_THEN(WALK_LOCALS_OF_EACH_KIND, "q == m")
		  "func w5(base):\n"
		  LINKED_WALK_THEN(WALK_LOCALS_OF_EACH_KIND, "s != \"u\"")
		  "func w6(base):\n"
		  LINKED_WALK_THEN(WALK_LOCALS_OF_EACH_KIND, "q != m")
		  "func run():\n"
		  "\tw1(10)\n"
		  "\tw2(20)\n"
		  "\tw3(30)\n"
		  "\tw4(40)\n"
		  "\tw5(50)\n"
		  "\tw6(60)\n",
		  "freed 10\nfreed 11\nend 12\nafter 10\nfreed 12\nfreed 20\nfreed 21\nend 22\nafter 20\nfreed 22\nfreed 30\nfreed 31\nend 32\nafter 30\nfreed 32\nfreed 40\nfreed 41\nafter 40\nfreed 42\nfreed 50\nfreed 51\nend 52\nafter 50\nfreed 52\nfreed 60\nfreed 61\nend 62\nafter 60\nfreed 62\n= null\n" },
		// The same over a built-in object's text, the read taken with the
		// comparison after it: a list element's getter, a local's getter
		// and its property by name.
		{ "a text read compared over a temporary holding an object",
		  LINKED_NOISY_NODES
		  "func w1(base):\n"
		  LINKED_WALK_THEN(WALK_LOCALS_OF_A_RESOURCE, "w != ea[0].get_name()")
		  "func w2(base):\n"
		  LINKED_WALK_THEN(WALK_LOCALS_OF_A_RESOURCE, "w != r.get_name()")
		  "func w3(base):\n"
		  LINKED_WALK_THEN(WALK_LOCALS_OF_A_RESOURCE, "r.get(\"resource/name\") != w")
		  "func run():\n"
		  "\tw1(10)\n"
		  "\tw2(20)\n"
		  "\tw3(30)\n",
		  "freed 10\nfreed 11\nafter 10\nfreed 12\nfreed 20\nfreed 21\nafter 20\nfreed 22\nfreed 30\nfreed 31\nafter 30\nfreed 32\n= null\n" },
		// Members updated by members of objects, the same one's and
		// another's (`p.x = p.x + p.v`, `p.x += q.v`, `p.pos += p.vel`): ints
		// wrapping, vectors, a real, and a text the operator refuses.
		{ "members updated by members of objects",
		  "class P:\n\tvar x = 0\n\tvar v = 2\n\tvar pos = Vector2(1, 2)\n\tvar vel = Vector2(0.5, -1)\n"
		  "func run():\n"
		  "\tvar p = P.new()\n"
		  "\tvar q = P.new()\n"
		  "\tq.v = 2147483647\n"
		  "\tfor i in range(3):\n"
		  "\t\tp.x = p.x + p.v\n"
		  "\t\tp.x += q.v\n"
		  "\t\tp.pos += p.vel\n"
		  "\t\tp.pos = p.pos - q.vel * 2\n"
		  "\tp.vel *= p.v\n"
		  "\tprint(p.x, \" \", p.pos, \" \", p.vel)\n"
		  "\tq.v = 1.5\n"
		  "\tp.x *= q.v\n"
		  "\tprint(p.x)\n"
		  "\tq.v = \"s\"\n"
		  "\tp.x -= q.v\n"
		  "\tprint(\"not here\")\n",
		  "-2147483645 -0.5,5 1,-2\n-3221225467.5\nSCRIPT ERROR: run (inline:22): Invalid operands 'float' and 'String' in operator '-'.\n= null\n" },
		// Objects written over another object's member: over nil, over the
		// same object, over one whose last count the member held (released
		// by the write, while the member holds a null object, as its
		// notification shows), under a number, and the object itself.
		{ "objects written over another object's member, released in order",
		  "class Noisy:\n"
		  "\tvar n = 0\n"
		  "\tvar next = null\n"
		  "\tvar holder = null\n"
		  "\tfunc _notification(what):\n"
		  "\t\tif what == 1:\n"
		  "\t\t\tprint(\"freed \", n)\n"
		  "\t\t\tif holder != null and holder.get_ref() != null:\n"
		  "\t\t\t\tprint(\"holds \", typeof(holder.get_ref().next), \" \", holder.get_ref().next == null)\n"
		  "func noisy(n, h):\n"
		  "\tvar z = Noisy.new()\n"
		  "\tz.n = n\n"
		  "\tif h != null:\n"
		  "\t\tz.holder = weakref(h)\n"
		  "\treturn z\n"
		  "func run():\n"
		  "\tvar a = noisy(0, null)\n"
		  "\ta.next = noisy(1, a)\n"
		  "\ta.next = a.next\n"
		  "\tprint(\"same \", a.next.n)\n"
		  "\ta.next = noisy(2, a)\n"
		  "\tprint(\"then \", a.next.n)\n"
		  "\tvar b = a.next\n"
		  "\ta.next = b\n"
		  "\ta.next = 5\n"
		  "\tprint(\"kept \", b.n, \" \", a.next)\n"
		  "\tb = null\n"
		  "\ta.next = a\n"
		  "\ta.next = null\n"
		  "\tprint(\"end\")\n",
		  "same 1\nfreed 1\nholds 18 True\nthen 2\nkept 2 5\nfreed 2\nholds 2 False\nend\nfreed 0\n= null\n" },
		// A member compared over a temporary whose object, released by
		// the comparison, changes that member: the result is the one made
		// before the release, as the stored step makes it.
		{ "a member compared over a temporary whose release changes it",
		  "class Noisy:\n"
		  "\tvar n = 0\n"
		  "\tvar back = null\n"
		  "\tfunc _notification(what):\n"
		  "\t\tif what == 1:\n"
		  "\t\t\tprint(\"freed \", n)\n"
		  "\t\t\tback.get_ref().k = 5\n"
		  "var k = 0\n"
		  "func noisy(n):\n"
		  "\tvar z = Noisy.new()\n"
		  "\tz.n = n\n"
		  "\tz.back = weakref(self)\n"
		  "\treturn z\n"
		  "func w1():\n"
		  "\tvar c = 0\n"
		  "\tvar m = noisy(1)\n"
		  "\tvar o = m.n\n"
		  "\tm = null\n"
		  "\tif k < 1:\n"
		  "\t\tprint(\"less \", k)\n"
		  "\tprint(\"after \", k)\n"
		  "func w2():\n"
		  "\tvar j = 0\n"
		  "\tvar m = noisy(2)\n"
		  "\tvar o = m.n\n"
		  "\tm = null\n"
		  "\tif k == j:\n"
		  "\t\tprint(\"same \", k)\n"
		  "\tprint(\"after \", k)\n"
		  "func run():\n"
		  "\tw1()\n"
		  "\tk = 0\n"
		  "\tw2()\n",
		  "freed 1\nless 5\nafter 5\nfreed 2\nsame 5\nafter 5\n= null\n" },
		// Queries of no argument (length, size, empty) over receivers that
		// change kind at one site (a text, a list, a dictionary), with
		// their results over texts; append() of numbers, texts and objects
		// (freed where the stored path frees them) to a list that turns
		// into an IntArray and then into a text, which has no append().
		{ "queries and append() of values at sites that see several kinds",
		  "class Noisy:\n\tvar n = 0\n\tfunc _notification(what):\n\t\tif what == 1:\n\t\t\tprint(\"freed \", n)\n"
		  "func run():\n\tvar out = []\n"
		  "\tfor r in [\"abc\", \"\", [1, 2], [], {1: 2}, {}, \"\u00e9\"]:\n"
		  "\t\tvar t = \"t\" + str(r)\n\t\tt = r.empty()\n\t\tout.append(t)\n"
		  "\t\tif typeof(r) != TYPE_STRING:\n\t\t\tout.append(r.size())\n\t\telse:\n\t\t\tout.append(r.length())\n"
		  "\tvar l = []\n\tvar o = Noisy.new()\n\to.n = 1\n"
		  "\tfor i in range(3):\n\t\tvar x = str(i)\n\t\tl.append(x)\n\t\tl.append(i)\n\t\tl.append(o)\n\t\to = Noisy.new()\n\t\to.n = i + 2\n"
		  "\tprint(\"appended \", l.size())\n\tl = []\n\tprint(\"cleared\")\n"
		  "\tfor i in range(4):\n\t\tl.push_back(i * 3)\n\t\tif i == 1:\n\t\t\tout.append(l)\n\t\t\tl = IntArray()\n"
		  "\tprint(out, \" \", l)\n\tl = \"text\"\n\tfor i in range(2):\n\t\tl.append(i)\n",
		  "appended 9\nfreed 1\nfreed 2\nfreed 3\ncleared\n"
		  "False, 3, True, 0, False, 2, True, 0, False, 1, True, 0, False, 1, 0, 3 6, 9\n"
		  "SCRIPT ERROR: run (inline:38): Invalid call. Nonexistent function 'append' in base 'String'.\nfreed 4\n= null\n" },
		// A dictionary's has() whose key and result are stack slots: keys of
		// every kind, the result over a local holding a text, a number, an
		// object (freed where the stored step frees it) and the key itself,
		// into a test's temporary, and the receiver turning into a list,
		// which has no has().
		{ "has() of a dictionary into stack slots",
		  "class Noisy:\n\tvar n = 0\n\tfunc _notification(what):\n\t\tif what == 1:\n\t\t\tprint(\"freed \", n)\n"
		  "func noisy(n):\n\tvar z = Noisy.new()\n\tz.n = n\n\treturn z\n"
		  "func run():\n\tvar d = {1: \"a\", \"k\": 2, null: 3, 2.5: 4}\n\tvar out = []\n"
		  "\tfor k in [1, \"k\", null, 2.5, 2, \"kk\", self, \"\", 1.0]:\n"
		  "\t\tvar h = \"text\" + str(k)\n\t\th = d.has(k)\n\t\tout.append(h)\n"
		  "\t\tif d.has(k):\n\t\t\tout.append(\"y\")\n"
		  "\t\tvar t = d.has(k)\n\t\tt = d.has(t)\n\t\tout.append(t)\n"
		  "\t\tout.append(d.has(str(k)))\n\t\tout.append(d.has([k][0]))\n"
		  "\t\tk = d.has(k)\n\t\tout.append(k)\n"
		  "\tvar o = Noisy.new()\n\to.n = 1\n\to = d.has(1)\n\tprint(\"after \", o)\n"
		  "\td[\"True\"] = 1\n\tprint(d.has(noisy(2)), \" \", d.has(str(true)), \" \", d.has(\"x\" + \"y\"))\n"
		  "\tprint(out)\n\td = [1]\n\tprint(d.has(1))\n\tprint(\"end\")\n",
		  "freed 1\nafter True\nFalse True False\n"
		  "True, y, False, False, True, True, True, y, False, True, True, True, True, y, False, False, True, True, True, y, False, False, True, True, "
		  "False, False, False, False, False, False, False, False, False, False, False, False, False, "
		  "False, False, False, False, False, False, False, False, False, False, False, False\n"
		  "freed 2\nSCRIPT ERROR: run (inline:35): Invalid call. Nonexistent function 'has' in base 'Array'.\n= null\n" },
		// Another object's list or dictionary indexed where it lies: read
		// into temporaries and locals, with a getter or a comparison on
		// the element, updated in place and written back; the member turned
		// into a dictionary, a text, a number; a member behind a getter, an
		// object without the member, an object that is not counted before and
		// after it is freed; an index past the end; the holder's last hold dropped by
		// the write of the element read out of its own list.
		{ "another object's containers indexed in place",
		  "class Reg:\n\tvar items = []\n\tvar counts = {}\n\tvar n = 0\n"
		  "\tfunc _notification(what):\n\t\tif what == 1:\n\t\t\tprint(\"freed reg \", n)\n"
		  "class Held:\n\tvar tag = \"\"\n\tvar items setget , get_items\n"
		  "\tfunc get_items():\n\t\tprint(\"getter \", tag)\n\t\treturn [tag]\n"
		  "func at(o, i):\n\treturn o.items[i]\n"
		  "func name_at(o, i):\n\treturn o.items[i].get_name()\n"
		  "func run():\n\tvar out = []\n\tvar reg = Reg.new()\n"
		  "\tfor k in range(3):\n\t\tvar r = Resource.new()\n\t\tr.set_name(\"r\" + str(k))\n\t\treg.items.append(r)\n"
		  "\tfor i in range(3):\n\t\tout.append(reg.items[i].get_name())\n"
		  "\t\tif reg.items[i].get_name() == \"r1\":\n\t\t\tout.append(\"eq\")\n"
		  "\t\tvar e = reg.items[i]\n\t\tout.append(e.get_name() + reg.items[2 - i].get(\"resource/name\"))\n"
		  "\treg.counts[\"a\"] = 1\n\treg.counts[2] = \"two\"\n"
		  "\tfor key in [\"a\", 2]:\n\t\treg.counts[key] += reg.counts[key]\n\t\tvar v = reg.counts[key]\n\t\tout.append(v)\n"
		  "\tvar d = reg.counts\n\treg.counts[\"b\"] = 3\n\tout.append(d.size())\n"
		  "\treg.items = {0: \"zero\", \"k\": reg}\n\tout.append(reg.items[0])\n\tout.append(reg.items[\"k\"].counts[\"b\"])\n"
		  "\treg.items = \"text\"\n\tout.append(reg.items[1])\n"
		  "\tvar h = Held.new()\n\th.tag = \"g\"\n\tout.append(h.items[0])\n"
		  "\tprint(out)\n"
		  "\tvar p = TextParams.new()\n\tprint(at(p, 0), \" \", at(Resource.new(), 0), \" \", at(reg, 9), \" \", name_at(h, 0))\n"
		  "\tp.free()\n\tprint(at(p, 0))\n"
		  "\treg.n = 1\n\tvar inner = Reg.new()\n\tinner.n = 2\n\tinner.items = [\"in\"]\n\treg.items = [inner]\n\tinner = null\n"
		  "\treg = reg.items[0]\n\tprint(\"now \", reg.n, \" \", reg.items[0], \" \", at(reg, 1))\n",
		  "getter g\nr0, r0r2, r1, eq, r1r1, r2, r2r0, 2, twotwo, 3, zero, 3, e, g\n"
		  "SCRIPT ERROR: at (inline:16): Invalid get index 'items' (on base: 'TextParams').\n"
		  "SCRIPT ERROR: at (inline:16): Invalid get index 'items' (on base: 'Resource').\n"
		  "SCRIPT ERROR: at (inline:16): Invalid get index '9' (on base: 'String').\n"
		  "getter g\nSCRIPT ERROR: name_at (inline:18): Invalid call. Nonexistent function 'get_name' in base 'String'.\n   \n"
		  "SCRIPT ERROR: at (inline:16): Invalid get index 'items' (on base: 'previously freed instance').\n\n"
		  "freed reg 1\nSCRIPT ERROR: at (inline:16): Invalid get index '1' (on base: 'Array').\nnow 2 in \nfreed reg 2\n= null\n" },
		// Another object's member asked for its size, length, emptiness or
		// a key where it lies: the answer into the temporary, a local
		// holding a text, a number or an object that prints its release;
		// one site over a list, a dictionary and a text; the member turned
		// into a kind without the method, behind a getter, or on an object
		// that is not counted.
		{ "queries and has() of another object's member",
		  "class Box:\n\tvar items = [1, 2]\n\tvar counts = {\"a\": 1}\n\tvar name = \"box\"\n"
		  "class Loud:\n\tvar n = 0\n\tfunc _notification(what):\n\t\tif what == 1:\n\t\t\tprint(\"freed loud \", n)\n"
		  "class Held:\n\tvar items setget , get_items\n\tfunc get_items():\n\t\tprint(\"getter\")\n\t\treturn [7]\n"
		  "func size_of(o):\n\treturn o.items.size()\n"
		  "func has_of(o, k):\n\treturn o.counts.has(k)\n"
		  "func run():\n\tvar out = []\n\tvar b = Box.new()\n"
		  "\tfor r in range(2):\n"
		  "\t\tout.append(b.items.size())\n\t\tout.append(b.counts.has(\"a\"))\n\t\tout.append(b.counts.has(\"z\"))\n"
		  "\t\tout.append(b.name.length())\n\t\tout.append(b.items.empty())\n\t\tout.append(b.counts.size())\n"
		  "\t\tvar t = \"x\" + str(r)\n\t\tt = b.counts.has(\"a\")\n\t\tout.append(t)\n"
		  "\t\tvar l = Loud.new()\n\t\tl.n = r\n\t\tl = b.items.size()\n\t\tout.append(l)\n"
		  "\t\tif b.counts.has(\"a\"):\n\t\t\tout.append(\"yes\")\n"
		  "\t\tb.counts[\"b\"] = r\n"
		  "\tfor v in [[1], {\"a\": 2, \"b\": 3}, \"abc\", []]:\n\t\tb.items = v\n\t\tif typeof(v) == TYPE_STRING:\n\t\t\tout.append(b.items.length())\n\t\telse:\n\t\t\tout.append(size_of(b))\n"
		  "\tb.counts[\"z\"] = 0\n\tout.append(has_of(b, \"z\"))\n"
		  "\tprint(out)\n"
		  "\tb.counts = [\"a\"]\n\tprint(has_of(b, \"a\"))\n"
		  "\tb.items = \"text\"\n\tprint(size_of(b))\n"
		  "\tprint(size_of(Held.new()))\n\tvar p = TextParams.new()\n\tprint(size_of(p))\n\tp.free()\n",
		  "freed loud 0\nfreed loud 1\n2, True, False, 3, False, 1, True, 2, yes, 2, True, False, 3, False, 2, True, 2, yes, 1, 2, 3, 0, True\n"
		  "SCRIPT ERROR: has_of (inline:19): Invalid call. Nonexistent function 'has' in base 'Array'.\n\n"
		  "SCRIPT ERROR: size_of (inline:17): Invalid call. Nonexistent function 'size' in base 'String'.\n\n"
		  "getter\n1\nSCRIPT ERROR: size_of (inline:17): Invalid get index 'items' (on base: 'TextParams').\n\n= null\n" },
		// sort_custom()'s comparator, which a sort finds once and calls
		// again while the object's script stays: its own function and one
		// of its base class, the same object in two sorts, one whose script
		// changes after three comparisons (the rest by the new script's),
		// one that gives no order, one that errors on some pairs, a name the
		// script has none of (a built-in method, and none at all).
		{ "sort_custom() comparators found once per sort",
		  "class Asc:\n\tvar calls = 0\n\tfunc before(a, b):\n\t\tcalls += 1\n\t\treturn a < b\n"
		  "class Desc:\n\tfunc after(a, b):\n\t\treturn a < b\n\tfunc before(a, b):\n\t\treturn a > b\n\tfunc later(a, b):\n\t\treturn a < b\n"
		  "class Kid extends Desc:\n\tvar k = 0\n"
		  "class Flip:\n\tvar calls = 0\n\tvar to\n\tfunc before(a, b):\n\t\tcalls += 1\n\t\tif calls == 3:\n\t\t\tset_script(to)\n\t\treturn a < b\n"
		  "class Any:\n\tfunc before(a, b):\n\t\treturn true\n"
		  "class Other:\n\tfunc other(a, b):\n\t\treturn a > b\n"
		  "func sorted(l, o, f):\n\tvar c = []\n\tfor x in l:\n\t\tc.append(x)\n\tc.sort_custom(o, f)\n\treturn c\n"
		  "func run():\n\tvar l = [5, 3, 9, 1, 7, 2, 8, 3, 6]\n\tvar a = Asc.new()\n"
		  "\tprint(sorted(l, a, \"before\"), \" \", sorted(l, Kid.new(), \"before\"))\n"
		  "\tvar n = a.calls\n\tprint(sorted(l + [4, 0], a, \"before\"), \" \", a.calls > n)\n"
		  "\tvar f = Flip.new()\n\tf.to = Desc\n\tprint(sorted(l, f, \"before\"), \" \", f.get_script() == Desc)\n"
		  "\tf = Flip.new()\n\tf.to = Other\n\tprint(sorted(l, f, \"before\"))\n"
		  "\tprint(sorted(l, Any.new(), \"before\").size(), \" \", sorted(l, a, \"nope\").size(), \" \", sorted(l, a, \"get_reference_count\").size())\n"
		  "\tprint(sorted([2, \"x\", 1], a, \"before\").size())\n",
		  "1, 2, 3, 3, 5, 6, 7, 8, 9 9, 8, 7, 6, 5, 3, 3, 2, 1\n0, 1, 2, 3, 3, 4, 5, 6, 7, 8, 9 True\n3, 5, 9, 8, 7, 6, 3, 2, 1 True\n3, 5, 9, 1, 7, 2, 8, 3, 6\n9 9 9\n"
		  "SCRIPT ERROR: Asc.before (inline:6): Invalid operands 'String' and 'int' in operator '<'.\n"
		  "SCRIPT ERROR: Asc.before (inline:6): Invalid operands 'int' and 'String' in operator '<'.\n3\n= null\n" },
		// sort_custom() over objects compared by a member, the elements and
		// the comparator's object used in place where nothing can change
		// them: a comparator that only reads its arguments, one that
		// writes their slots, one that keeps them, and one whose object
		// loses its other holders during the sort (released when the sort
		// and the call's argument let it go).
		{ "sort_custom() comparators over objects, one released mid-sort",
		  "class Item:\n\tvar v = 0\n"
		  "class ByV:\n\tfunc before(a, b):\n\t\treturn a.v < b.v\n"
		  "class Rewrites:\n\tfunc before(a, b):\n\t\tvar x = a.v\n\t\ta = b\n\t\tb = null\n\t\treturn x < a.v\n"
		  "class Keeps:\n\tvar last\n\tvar seen = []\n\tfunc before(a, b):\n\t\tlast = a\n\t\tseen.append(b)\n\t\treturn a.v < b.v\n"
		  "class Drops:\n\tvar calls = 0\n\tvar owner\n\tfunc _notification(what):\n\t\tif what == 1:\n\t\t\tprint(\"freed after \", calls)\n"
		  "\tfunc before(a, b):\n\t\tcalls += 1\n\t\tif calls == 4:\n\t\t\towner.cmp = null\n\t\treturn a.v < b.v\n"
		  "class Owner:\n\tvar cmp\n"
		  "func vs(l):\n\tvar out = []\n\tfor x in l:\n\t\tout.append(x.v)\n\treturn out\n"
		  "func items():\n\tvar l = []\n\tfor x in [5, 3, 9, 1, 7, 2, 8, 3, 6, 4, 0, 11, 10, 15, 12, 14, 13, 16, 19, 17, 18]:\n\t\tvar it = Item.new()\n\t\tit.v = x\n\t\tl.append(it)\n\treturn l\n"
		  "func run():\n\tvar l = items()\n\tl.sort_custom(ByV.new(), \"before\")\n\tprint(vs(l))\n"
		  "\tl = items()\n\tl.sort_custom(Rewrites.new(), \"before\")\n\tprint(vs(l))\n"
		  "\tl = items()\n\tvar k = Keeps.new()\n\tl.sort_custom(k, \"before\")\n\tprint(vs(l), \" \", k.last.v >= 0, \" \", k.seen.size() > 20)\n"
		  "\tl = items()\n\tvar o = Owner.new()\n\to.cmp = Drops.new()\n\to.cmp.owner = o\n\tl.sort_custom(o.cmp, \"before\")\n\tprint(\"sorted \", vs(l))\n"
		  "\tl = items()\n\tvar d = Drops.new()\n\td.owner = o\n\to.cmp = d\n\td = null\n\tl.sort_custom(o.cmp, \"before\")\n\tprint(\"sorted \", vs(l))\n",
		  "0, 1, 2, 3, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19\n"
		  "0, 1, 2, 3, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19\n"
		  "0, 1, 2, 3, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19 True True\n"
		  "sorted 0, 1, 2, 3, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19\nfreed after 60\nfreed after 60\n"
		  "sorted 0, 1, 2, 3, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19\n= null\n" },
		// sort_custom() over lists and dictionaries, which the comparator
		// uses in place where a copy would share the same record: one that
		// reads them, one that grows its arguments (a shared list shows the
		// growth, a list of its own, made from an int array, is the
		// comparator's copy and does not), one that keeps them and one that
		// yields with them.
		{ "sort_custom() comparators over lists and dictionaries",
		  "class ByCount:\n\tfunc before(a, b):\n\t\tif a[1] != b[1]:\n\t\t\treturn a[1] > b[1]\n\t\treturn a[0] < b[0]\n"
		  "class Grows:\n\tfunc before(a, b):\n\t\ta.append(0)\n\t\treturn a[0] < b[0]\n"
		  "class Keeps:\n\tvar seen = []\n\tfunc before(a, b):\n\t\tseen.append(a)\n\t\treturn a[\"k\"] < b[\"k\"]\n"
		  "class Waits:\n\tfunc before(a, b):\n\t\tyield()\n\t\treturn a[0] < b[0]\n"
		  "func run():\n\tvar l = [[\"b\", 2], [\"a\", 2], [\"c\", 5], [\"d\", 1], [\"e\", 2]]\n\tl.sort_custom(ByCount.new(), \"before\")\n\tprint(l)\n"
		  "\tvar p = [Array(IntArray([3])), Array(IntArray([1])), Array(IntArray([2]))]\n\tp.sort_custom(Grows.new(), \"before\")\n\tprint(p)\n"
		  "\tvar q = [[3], [1], [2]]\n\tq.sort_custom(Grows.new(), \"before\")\n"
		  "\tprint(q[0][0], \" \", q[1][0], \" \", q[2][0], \" \", q[0].size() + q[1].size() + q[2].size() > 3)\n"
		  "\tvar k = Keeps.new()\n\tvar d = [{\"k\": 2}, {\"k\": 1}, {\"k\": 3}]\n\td.sort_custom(k, \"before\")\n"
		  "\tk.seen[0][\"k\"] += 10\n\tprint(d[0][\"k\"] + d[1][\"k\"] + d[2][\"k\"], \" \", k.seen.size() > 0)\n"
		  "\tvar w = [[2], [1]]\n\tw.sort_custom(Waits.new(), \"before\")\n\tprint(w)\n",
		  "c, 5, a, 2, b, 2, e, 2, d, 1\n1, 2, 3\n1 2 3 True\n16 True\n1, 2\n= null\n" },
		// A comparator that yields: its call's state takes the call's self
		// with it, and the object stays until its holders let it go.
		{ "sort_custom() comparator that yields",
		  "class Cmp:\n\tvar n = 0\n\tfunc _notification(what):\n\t\tif what == 1:\n\t\t\tprint(\"freed cmp\")\n"
		  "\tfunc before(a, b):\n\t\tn += 1\n\t\tyield()\n\t\treturn a < b\n"
		  "func run():\n\tvar c = Cmp.new()\n\tvar h = [c]\n\tvar l = [5, 3, 9, 1, 7, 2, 8, 3, 6]\n"
		  "\tl.sort_custom(h[0], \"before\")\n\tprint(c.n > 8, \" \", l.size())\n\th = null\n\tprint(c.n > 8)\n\tc = null\n\tprint(\"end\")\n",
		  "True 9\nTrue\nend\nfreed cmp\n= null\n" },
		// sort_custom() with a comparator on a plain object (no count; a
		// call on it holds its call lock): one that reads object elements
		// through its own method and emits its own signal, one that writes
		// and keeps its arguments, one that tries to free itself, one whose
		// script changes mid-sort, one that yields, and names it has no
		// function of (a bind of its class, and none at all).
		{ "sort_custom() comparators on plain objects",
		  "class Item:\n\tvar v = 0\n"
		  "class Seen:\n\tvar n = 0\n\tfunc on_cmp(a):\n\t\tn += a\n"
		  "class ByKey extends TextParams:\n\tsignal cmp(a)\n\tvar calls = 0\n\tfunc key(x):\n\t\treturn x.v * 2\n"
		  "\tfunc before(a, b):\n\t\tcalls += 1\n\t\temit_signal(\"cmp\", 1)\n\t\treturn key(a) < key(b)\n"
		  "class Keeps extends TextParams:\n\tvar kept = []\n\tfunc before(a, b):\n\t\tvar x = a.v\n\t\tkept.append(b)\n\t\ta = b\n\t\tb = null\n\t\treturn x < a.v\n"
		  "class Frees extends TextParams:\n\tvar calls = 0\n\tfunc before(a, b):\n\t\tcalls += 1\n\t\tif calls == 2:\n\t\t\tfree()\n\t\treturn a.v < b.v\n"
		  "class Other extends TextParams:\n\tfunc before(a, b):\n\t\treturn a.v > b.v\n"
		  "class Flips extends TextParams:\n\tvar calls = 0\n\tvar to\n\tfunc before(a, b):\n\t\tcalls += 1\n\t\tif calls == 3:\n\t\t\tset_script(to)\n\t\treturn a.v < b.v\n"
		  "class Waits extends TextParams:\n\tvar n = 0\n\tfunc before(a, b):\n\t\tn += 1\n\t\tyield()\n\t\treturn a.v < b.v\n"
		  "func vs(l):\n\tvar out = []\n\tfor x in l:\n\t\tout.append(x.v)\n\treturn out\n"
		  "func items():\n\tvar l = []\n\tfor x in [5, 3, 9, 1, 7, 2, 8, 3, 6, 4, 0, 11, 10]:\n\t\tvar it = Item.new()\n\t\tit.v = x\n\t\tl.append(it)\n\treturn l\n"
		  "func run():\n\tvar l = items()\n\tvar s = Seen.new()\n\tvar c = ByKey.new()\n\tc.connect(\"cmp\", s, \"on_cmp\")\n"
		  "\tl.sort_custom(c, \"before\")\n\tprint(vs(l), \" \", s.n == c.calls, \" \", c.calls > 12)\n\tc.free()\n"
		  "\tl = items()\n\tvar k = Keeps.new()\n\tl.sort_custom(k, \"before\")\n\tprint(vs(l), \" \", k.kept.size() > 12, \" \", k.kept[0].v >= 0)\n\tk.free()\n"
		  "\tl = items()\n\tvar f = Frees.new()\n\tl.sort_custom(f, \"before\")\n\tprint(vs(l), \" \", f.calls > 12)\n\tf.free()\n"
		  "\tl = items()\n\tvar p = Flips.new()\n\tp.to = Other\n\tl.sort_custom(p, \"before\")\n\tprint(l.size(), \" \", p.get_script() == Other)\n\tp.free()\n"
		  "\tl = items()\n\tvar w = Waits.new()\n\tl.sort_custom(w, \"before\")\n\tprint(l.size(), \" \", w.n > 12)\n\tw.free()\n"
		  "\tl = items()\n\tvar o = Other.new()\n\tl.sort_custom(o, \"get_t\")\n\tl.sort_custom(o, \"nope\")\n\tprint(vs(l))\n\tl.sort_custom(o, \"before\")\n\tprint(vs(l))\n\to.free()\n",
		  "0, 1, 2, 3, 3, 4, 5, 6, 7, 8, 9, 10, 11 True True\n0, 1, 2, 3, 3, 4, 5, 6, 7, 8, 9, 10, 11 True True\n"
		  "ERROR: Object is locked and can't be freed.\nSCRIPT ERROR: Frees.before (inline:30): Attempted to free a locked object (calling or emitting).\n"
		  "0, 1, 2, 3, 3, 4, 5, 6, 7, 8, 9, 10, 11 True\n13 True\n13 True\n5, 3, 9, 1, 7, 2, 8, 3, 6, 4, 0, 11, 10\n11, 10, 9, 8, 7, 6, 5, 4, 3, 3, 2, 1, 0\n= null\n" },
		// A signal carrying objects to script handlers, which may use the
		// emitted and bound values in place: handlers that read them, write
		// their slots, keep them, and one of a plain object (under its call
		// lock) that is freed between the emissions; the values emitted from
		// locals, list elements and temporaries, the objects released when
		// their last holder goes.
		{ "signals carrying objects to script handlers",
		  "class Thing:\n\tvar n = 0\n\tfunc _notification(what):\n\t\tif what == 1:\n\t\t\tprint(\"freed \", n)\n"
		  "class Bus:\n\tsignal hit(a, b, c)\n\tsignal tag(a)\n\tfunc fire(a, b, c):\n\t\temit_signal(\"hit\", a, b, c)\n"
		  "class Reader:\n\tvar sum = 0\n\tfunc on_hit(a, b, c):\n\t\tsum += a.n * 10 + b + c.n\n\tfunc on_tag(a, bound):\n\t\tsum += a.n * 100 + bound.n\n"
		  "class Writer:\n\tfunc on_hit(a, b, c):\n\t\ta = null\n\t\tc = b\n\t\tprint(\"w \", c, \" \", a)\n"
		  "class Keeper:\n\tvar kept = []\n\tfunc on_hit(a, b, c):\n\t\tkept.append(a)\n\t\tkept.append(c)\n"
		  "class Plain extends TextParams:\n\tvar seen = 0\n\tfunc on_hit(a, b, c):\n\t\tseen += a.n + c.n\n\t\tprint(\"p \", seen)\n"
		  "func thing(n):\n\tvar t = Thing.new()\n\tt.n = n\n\treturn t\n"
		  "func run():\n\tvar bus = Bus.new()\n\tvar r = Reader.new()\n\tvar w = Writer.new()\n\tvar k = Keeper.new()\n\tvar p = Plain.new()\n"
		  "\tfor o in [r, w, k, p]:\n\t\tbus.connect(\"hit\", o, \"on_hit\")\n"
		  "\tbus.connect(\"tag\", r, \"on_tag\", [thing(9)])\n"
		  "\tvar t = thing(1)\n\tvar u = thing(2)\n\tbus.emit_signal(\"hit\", t, 5, u)\n"
		  "\tvar h = [t, u]\n\tt = null\n\tu = null\n\tbus.fire(h[0], 7, h[1])\n\th = null\n"
		  "\tbus.emit_signal(\"tag\", thing(3))\n"
		  "\tprint(r.sum, \" \", k.kept.size())\n\tk.kept.clear()\n\tp.free()\n"
		  "\tbus.fire(thing(4), 1, thing(5))\n\tbus.emit_signal(\"hit\", thing(6), 2, thing(7))\n"
		  "\tprint(r.sum, \" \", k.kept.size())\n\tk = null\n\tprint(\"end\")\n",
		  "w 5 \np 3\nw 7 \np 6\nfreed 3\n345 4\nfreed 1\nfreed 2\nw 1 \nw 2 \n460 4\nfreed 6\nend\nfreed 9\nfreed 4\nfreed 5\nfreed 7\n= null\n" },
		// Texts and numbers read out of lists and dictionaries into locals
		// and temporaries that held a list from the last round (the slot of
		// `var l = d[k]` is a temporary of the loop's first statements): a
		// list another value still holds, and one whose last share the
		// temporary held, whose release frees an object that writes the
		// containers read from; the stored steps copy the element before
		// that release.
		{ "elements read over temporaries that held lists",
		  "class Noisy:\n\tvar n = 0\n\tvar seen\n\tvar named\n"
		  "\tfunc _notification(what):\n\t\tif what == 1:\n\t\t\tprint(\"freed \", n)\n"
		  "\t\t\tif n < 10:\n\t\t\t\tseen[0] = \"late\" + str(n)\n\t\t\telse:\n\t\t\t\tnamed[0] = \"a\" + str(n)\n\t\t\t\tnamed[1] = \"a\" + str(n)\n"
		  "func noisy(n, seen, named):\n\tvar z = Noisy.new()\n\tz.n = n\n\tz.seen = seen\n\tz.named = named\n\treturn z\n"
		  "func lists(keep, words):\n\tvar names = {0: \"n0\", 1: \"n1\", 2: 5}\n\tvar d = {}\n\tvar out = []\n"
		  "\tfor k in range(5):\n\t\tvar w = words[k % 1]\n\t\tvar key = k % 2\n\t\tif not d.has(key):\n\t\t\td[key] = []\n"
		  "\t\tvar l = d[key]\n\t\tl.append(noisy(k, words, names))\n\t\tif k >= keep:\n\t\t\td[key] = []\n"
		  "\t\tout.append(w)\n\tprint(out)\n"
		  "\tout = []\n\td = {}\n"
		  "\tfor k in range(5):\n\t\tvar m = names[k % 2]\n\t\tvar c = names[2]\n\t\tvar key = k % 2\n\t\tvar z = noisy(10 + k, words, names)\n"
		  "\t\tif not d.has(key):\n\t\t\td[key] = []\n"
		  "\t\tvar l = d[key]\n\t\tif l.size() < 9:\n\t\t\tl.append(z)\n\t\tz = null\n\t\tif k >= keep:\n\t\t\td[key] = []\n\t\t\tl = null\n"
		  "\t\tif \"m\" < names[key]:\n\t\t\tout.append(m)\n\t\telse:\n\t\t\tout.append(c)\n"
		  "\tprint(out)\n"
		  "func run():\n\tlists(2, [\"w0\", \"w1\"])\n\tlists(2, {0: \"w0\", 1: \"w1\"})\n\tlists(9, [\"w0\", \"w1\"])\n\treturn 0\n",
		  "freed 0\nfreed 2\nw0, w0, w0, w0, late2\nfreed 4\nfreed 1\nfreed 3\nfreed 10\nfreed 12\nfreed 14\nn0, n1, n0, 5, 5\nfreed 11\nfreed 13\n"
		  "freed 0\nfreed 2\nw0, w0, w0, w0, late2\nfreed 4\nfreed 1\nfreed 3\nfreed 10\nfreed 12\nfreed 14\nn0, n1, n0, 5, 5\nfreed 11\nfreed 13\n"
		  "w0, w0, w0, w0, w0\nfreed 0\nfreed 2\nfreed 4\nfreed 1\nfreed 3\nn0, n1, n0, n1, n0\nfreed 10\nfreed 12\nfreed 14\nfreed 11\nfreed 13\n= 0\n" },
		// `not` of a bool, from a call, a local and a dictionary's has(),
		// into a local, a test and over a temporary that held a text; and
		// of every other kind, which the stored operator turns.
		{ "not of bools and other values",
		  "func t():\n\treturn true\n"
		  "func run():\n\tvar d = {1: 2}\n\tvar out = []\n\tvar b = false\n"
		  "\tfor k in range(3):\n\t\tvar s = \"x\" + str(k)\n\t\ts = not d.has(k)\n\t\tout.append(s)\n"
		  "\t\tif not d.has(k):\n\t\t\tout.append(\"no\")\n\t\tb = not b\n\t\tout.append(b)\n\t\tout.append(not t())\n"
		  "\tprint(out)\n"
		  "\tfor v in [null, 0, 1, 2.5, 0.0, \"\", \"a\", Reference.new(), Vector2(), Vector2(1, 0), [1]]:\n\t\tprint(not v)\n"
		  "\treturn 0\n",
		  "True, no, True, False, False, False, False, True, no, True, False\nTrue\nTrue\nFalse\nFalse\nTrue\nTrue\nFalse\nFalse\n"
		  "SCRIPT ERROR: run (inline:19): Invalid operands 'Vector2' and 'Vector2' in operator 'not'.\n= null\n" },
		// Joins of two texts into temporaries and locals: constants on
		// either side, empty texts, a text joined with itself, a join over
		// a temporary that held a list or an object, and a join's result
		// joined again.
		{ "joins of two texts",
		  "class Noisy:\n\tvar n = 0\n\tfunc _notification(what):\n\t\tif what == 1:\n\t\t\tprint(\"freed \", n)\n"
		  "func run():\n\tvar out = []\n\tvar e = \"\"\n\tvar t = \"ab\"\n"
		  "\tfor k in range(3):\n\t\tvar s = \"res_\" + str(k)\n\t\tout.append(s)\n\t\tout.append(e + t)\n\t\tout.append(t + e)\n"
		  "\t\tout.append(e + e)\n\t\tout.append(t + t)\n\t\tout.append(str(k) + \":\" + t)\n\t\tout.append(\"<\" + (t + str(k)) + \">\")\n"
		  "\t\tvar o = Noisy.new()\n\t\to.n = k\n\t\to = \"x\" + t\n\t\tout.append(o)\n"
		  "\t\tvar l = [k]\n\t\tl = t + \"y\"\n\t\tout.append(l)\n"
		  "\tprint(out)\n\treturn \"\" + t\n",
		  "freed 0\nfreed 1\nfreed 2\n"
		  "res_0, ab, ab, , abab, 0:ab, <ab0>, xab, aby, res_1, ab, ab, , abab, 1:ab, <ab1>, xab, aby, res_2, ab, ab, , abab, 2:ab, <ab2>, xab, aby\n= \"ab\"\n" },
		// A global int (TYPE_*) as the second operand, which the executed
		// form reads as an int constant: its value, and every other kind on
		// the first side still going to the stored operator, including the
		// errors of a zero divisor (TYPE_NIL) and the modulus of one
		// (TYPE_BOOL), which keep the stored form.
		// An int constant's step whose temporary holds what a call's result
		// left there (an object its local dropped since, so that the
		// temporary holds its last count, or one a local still holds) or a
		// text: the result written in, the old value released after it,
		// as the stored operator releases it.
		{ "int steps over temporaries that held objects",
		  "class Noisy:\n\tvar n = 0\n\tfunc _notification(what):\n\t\tif what == 1:\n\t\t\tprint(\"freed \", n)\n"
		  "func mk(n):\n\tvar o = Noisy.new()\n\to.n = n\n\treturn o\n"
		  "func run():\n\tvar out = []\n\tvar r = 0.5\n"
		  "\tfor i in range(3):\n"
		  "\t\tvar st = mk(i)\n\t\tst = null\n\t\tprint(\"dropped \", i)\n\t\tout.append(i % 7)\n"
		  "\t\tvar kept = mk(10 + i)\n\t\tout.append(r * 3)\n\t\tout.append(kept.n)\n"
		  "\t\tvar t = str(i) + \"s\"\n\t\tout.append(i - 1)\n"
		  "\tprint(out)\n\treturn out.size()\n",
		  "dropped 0\nfreed 0\ndropped 1\nfreed 10\nfreed 1\ndropped 2\nfreed 11\nfreed 2\n0, 1.5, 10, -1, 1, 1.5, 11, 0, 2, 1.5, 12, 1\nfreed 12\n= 12\n" },
		{ "global ints as operands",
		  "func t(v):\n\tvar s = \"\"\n"
		  "\tif typeof(v) == TYPE_OBJECT:\n\t\ts += \"o\"\n\tif typeof(v) != TYPE_INT:\n\t\ts += \"n\"\n"
		  "\treturn s + str(typeof(v) == TYPE_ARRAY)\n"
		  "func num(v):\n\tif v == TYPE_REAL or v < TYPE_STRING:\n\t\treturn \"r\"\n\treturn \"-\"\n"
		  "func text(v):\n\treturn v + TYPE_INT\n"
		  "func run():\n"
		  "\tprint(t(3), \" \", t(3.0), \" \", t(self), \" \", t([1]), \" \", t(null), \" \", num(3), num(3.0), num(-1), num(4.5), num(5))\n"
		  "\tvar x = -41\n\tvar r = 7.5\n"
		  "\tprint(x + TYPE_OBJECT, \" \", x * TYPE_ARRAY, \" \", x % TYPE_OBJECT, \" \", x / TYPE_REAL, \" \", r - TYPE_INT, \" \", r * TYPE_VECTOR2)\n"
		  "\tprint(x & TYPE_OBJECT, \" \", x | TYPE_STRING, \" \", x ^ TYPE_REAL, \" \", 1 << TYPE_VECTOR3, \" \", x % TYPE_BOOL, \" \", r == PI)\n"
		  "\tprint(text(\"a\"), \" \", num(self), \" \", x / TYPE_NIL)\n",
		  "False nFalse onFalse nTrue nFalse rrr--\n-23 -861 -5 -13 5.5 37.5\n18 -41 -44 128 0 False\n"
		  "SCRIPT ERROR: text (inline:14): Invalid operands 'String' and 'int' in operator '+'.\n"
		  "SCRIPT ERROR: num (inline:10): Invalid operands 'Object' and 'int' in operator '=='.\n"
		  "SCRIPT ERROR: run (inline:21): Division By Zero in operator '/'.\n= null\n" },
		// Names and literal keys of small dictionaries, found by the text
		// they share with the stored key: a key stored from a text of its
		// own, and "Aa" beside "B@", which hash alike, are found or missed
		// by their texts, read, counted in place and tested; a map past
		// the size that gets a finder and back below it, an int-keyed one.
		{ "text keys found by the text they share",
		  "func miss(d):\n\treturn d.name\n"
		  "func run():\n\tvar out = []\n"
		  "\tvar k = \"na\"\n\tk += \"me\"\n\tvar d = {}\n\td[k] = 1\n\td[\"count\"] = 0\n"
		  "\tout.append(d.name)\n\tout.append(d[\"name\"])\n\td.name += 2\n\td[\"name\"] -= 1\n\tvar n = 3\n\td.name += n\n"
		  "\tout.append(d.has(\"name\"))\n\tout.append(d[k])\n\td[\"count\"] += 1\n\tout.append(d)\n"
		  "\tvar c = {\"B@\": 1}\n\tout.append(c.has(\"Aa\"))\n\tout.append(miss(c))\n"
		  "\tc[\"Aa\"] = 2\n\tc.Aa += 5\n\tc[\"B@\"] -= n\n\tout.append([c[\"Aa\"], c[\"B@\"], c.Aa, c.has(\"Aa\"), c.has(\"B@\")])\n"
		  "\tvar big = {}\n\tfor i in range(20):\n\t\tbig[\"k\" + str(i)] = i\n"
		  "\tbig[\"name\"] = 7\n\tout.append(big.name)\n\tbig.name += 1\n\tout.append(big[\"name\"])\n"
		  "\tfor i in range(20):\n\t\tbig.erase(\"k\" + str(i))\n\tbig.name -= 10\n\tout.append([big.name, big.has(\"name\"), big.has(\"k1\")])\n"
		  "\tvar dense = {0: 1, 1: 2}\n\tout.append(dense.has(\"name\"))\n\tout.append(miss(dense))\n"
		  "\treturn out\n",
		  "SCRIPT ERROR: miss (inline:3): Invalid get index 'name' (on base: 'Dictionary').\n"
		  "SCRIPT ERROR: miss (inline:3): Invalid get index 'name' (on base: 'Dictionary').\n"
		  "= [1, 1, true, 5, {(\"count\":1), (\"name\":5)}, false, null, [7, -2, 7, true, true], 7, 8, [-2, true, false], false, null]\n" },
		// `g[y][x] = v` and `+=` through the temporary that holds the row,
		// the rows changing from write to write (lists and a dictionary,
		// each holding an object that tells when it is freed), then rows
		// replaced: a replaced row is freed only once the temporary that
		// still holds it is written again, as with the stored steps. The
		// temporary also holds numbers between the writes.
		{ "rows written through a temporary as the rows change",
		  "class Noisy:\n\tvar n = 0\n\tfunc _notification(what):\n\t\tif what == 1:\n\t\t\tprint(\"freed \", n)\n"
		  "func mk(n):\n\tvar o = Noisy.new()\n\to.n = n\n\treturn o\n"
		  "func run():\n\tvar g = [[mk(0), 0], [mk(1), 0], {\"o\": mk(2), \"k\": 0}, [mk(3), 0]]\n\tvar at = [1, 1, \"k\", 1]\n"
		  "\tfor y in [0, 1, 0, 2, 3, 1]:\n"
		  "\t\tvar x = at[y]\n\t\tg[y][x] = y * 3\n\t\tvar m = y % 2\n\t\tg[y][x] += 10 + m\n\t\tprint(\"wrote \", y)\n"
		  "\t\tif y == 2:\n\t\t\tg[2] = null\n\t\t\tprint(\"row 2 replaced\")\n"
		  "\t\tif y == 3:\n\t\t\tg[0] = 0\n\t\t\tprint(\"row 0 replaced\")\n"
		  "\tprint(g[1][1], \" \", g[3][1])\n\tg[3] = null\n\tprint(\"row 3 replaced\")\n\treturn g\n",
		  "wrote 0\nwrote 1\nwrote 0\nwrote 2\nrow 2 replaced\nfreed 2\nwrote 3\nfreed 0\nrow 0 replaced\nwrote 1\n14 20\nfreed 3\nrow 3 replaced\n"
		  "= [0, [Reference.new(), 14], null, null]\nfreed 1\n" },
		// `g[y][x] = v` and `+=` with the write-back of the row left out
		// where it would copy the row over itself: rows of lists and
		// dictionaries (packed int keys, text keys, a new key), cells that
		// hold texts and objects (their release is the stored SET's), a
		// list written into a cell, an index out of range, and a value
		// worked out by a call that replaces the row meanwhile, whose
		// write-back puts the old row back, as the stored steps do.
		{ "cells of rows written and the rows written back",
		  "class Noisy:\n\tvar n = 0\n\tfunc _notification(what):\n\t\tif what == 1:\n\t\t\tprint(\"freed \", n)\n"
		  "var g\n"
		  "func swap_row(y, v):\n\tvar old = g[y]\n\tg[y] = [\"new\", 0, 0]\n\treturn v\n"
		  "func run():\n\tvar o = Noisy.new()\n\to.n = 1\n"
		  "\tg = [[0, 1, 2], {1: 5, 2: 6}, {\"a\": 1, \"b\": \"t\"}, [\"x\", o, 2.5]]\n\to = null\n"
		  "\tfor i in range(3):\n"
		  "\t\tg[0][i] = i * 2\n\t\tg[1][i] = i + 10\n\t\tg[2][\"a\"] += i\n\t\tg[2][str(i)] = i\n\t\tg[0][i] += 1\n"
		  "\tg[3][0] = \"y\"\n\tprint(\"text cell\")\n\tg[3][1] = 4\n\tprint(\"object cell\")\n\tg[3][2] = [1]\n\tg[3][2] += [2]\n"
		  "\tg[1][1] = swap_row(1, 7)\n\tprint(g)\n"
		  "\tg[0][5] = 1\n\treturn g\n",
		  "text cell\nfreed 1\nobject cell\n1, 3, 5, (0:10), (1:7), (2:12), (0:0), (1:1), (2:2), (a:4), (b:t), y, 4, 1, 2\n"
		  "SCRIPT ERROR: run (inline:31): Invalid set index '5' (on base: 'Array').\n= null\n" },
		// `var l = d[k]` again and again for the same key, l holding that
		// list already: the temporary the read goes through drops what it
		// held (here an object that tells when it is freed) where the
		// stored GET drops it.
		{ "a list read into the local that holds it",
		  "class Noisy:\n\tvar n = 0\n\tfunc _notification(what):\n\t\tif what == 1:\n\t\t\tprint(\"freed \", n)\n"
		  "func mk(n):\n\tvar o = Noisy.new()\n\to.n = n\n\treturn o\n"
		  "func run():\n\tvar d = {\"k\": [0], 3: [1]}\n\tvar key = \"k\"\n\tvar rows = [[2], [3]]\n\tvar l = null\n"
		  "\tfor i in range(3):\n"
		  "\t\tvar z = mk(i)\n\t\tz = null\n\t\tl = d[key]\n\t\tprint(\"read \", i)\n\t\tl.append(i)\n"
		  "\t\tz = mk(10 + i)\n\t\tz = null\n\t\tvar m = rows[1]\n\t\tprint(\"row \", m.size())\n"
		  "\treturn [d, rows]\n",
		  "freed 0\nread 0\nrow 1\nfreed 10\nfreed 1\nread 1\nrow 1\nfreed 11\nfreed 2\nread 2\nrow 1\nfreed 12\n"
		  "= [{(\"k\":[0, 0, 1, 2]), (3:[1])}, [[2], [3]]]\n" },
		// `rows[i].size()` and the other queries of an element answered
		// where it lies: lists, dictionaries and texts inside a list and a
		// dictionary, an element whose kind changes under a site that kept
		// another kind's method, a kind without the method, an index out of
		// range, and a temporary that held a text.
		{ "queries of elements",
		  "func q(c, k):\n\treturn str(c[k].size()) + \" \" + str(c[k].empty())\n"
		  "func l(c, k):\n\treturn c[k].length()\n"
		  "func run():\n\tvar rows = [[1, 2, 3], {}, \"abcd\", [], 5, {\"a\": 1}]\n\tvar s = \"\"\n"
		  "\tfor i in [0, 0, 1, 1, 3, 5, 0, 3]:\n\t\ts += q(rows, i) + \",\"\n"
		  "\tvar d = {\"x\": [1], \"y\": {1: 2, 3: 4}, 7: \"\"}\n\ts += q(d, \"x\") + \",\" + q(d, \"y\") + \",\"\n"
		  "\ts += str(l(rows, 2)) + str(l(d, 7)) + str(l([\"xyz\"], 0)) + \",\"\n"
		  "\tvar t = \"text\"\n\tfor i in range(4):\n\t\tt = str(rows[i % 2 * 3].size() + t.length())\n\ts += t\n"
		  "\tprint(s)\n\tprint(q(rows, 2))\n\tprint(l(rows, 0))\n\tprint(q(rows, 4))\n\treturn q(rows, 9)\n",
		  "3 False,3 False,0 True,0 True,0 True,1 False,3 False,0 True,1 False,2 False,403,1\n"
		  "SCRIPT ERROR: q (inline:3): Invalid call. Nonexistent function 'size' in base 'String'.\n\n"
		  "SCRIPT ERROR: l (inline:5): Invalid call. Nonexistent function 'length' in base 'Array'.\n\n"
		  "SCRIPT ERROR: q (inline:3): Invalid call. Nonexistent function 'size' in base 'int'.\n\n"
		  "SCRIPT ERROR: q (inline:3): Invalid get index '9' (on base: 'Array').\n= null\n" },
		// `*=` and `/=` on members of other objects (two classes at the
		// same sites, the member at another slot in each, one with a
		// setter, ints that wrap and an int divided by an int, reals
		// divided by zero) and on components of vectors and colours, then
		// operands the operators refuse, each ending one call.
		{ "members and components scaled in place",
		  "class P:\n\tvar f = 3\n\tvar r = 0.5\n\tvar s = 2 setget set_s\n\tvar g = 1.5\n\tfunc set_s(v):\n\t\ts = v + 100\n"
		  "class Q:\n\tvar r = 6\n\tvar f = 2147483647\n\tvar g = 7\n\tvar s = 4\n"
		  "func bad(o, k):\n\to.r /= k\n\treturn o.r\n"
		  "func vbad(v, k):\n\tv.y *= k\n\treturn v\n"
		  "func idiv(o, k):\n\to.g /= k\n\treturn o.g\n"
		  "func run():\n\tvar os = [P.new(), Q.new(), P.new()]\n\tvar out = []\n\tvar h = 0.25\n\tvar z = 0\n"
		  "\tvar v = Vector2(1.5, -2)\n\tvar c = Color(0.5, 0.25, 1)\n\tvar w = Vector3(1, 2, 3)\n"
		  "\tfor i in range(6):\n\t\tvar o = os[i % 3]\n\t\to.f *= 3\n\t\to.r *= h\n\t\to.r /= 2\n\t\to.g /= 2\n\t\to.s *= 2\n"
		  "\t\tv.x *= 3\n\t\tv.y /= h\n\t\tc.g *= h\n\t\tw.z /= 2\n\t\tw.y *= i\n"
		  "\t\tif i == 4:\n\t\t\tv.x /= z\n\t\t\to.r /= 0.0\n\t\t\to.f *= 0.5\n"
		  "\t\tout.append([o.f, o.r, o.s, o.g])\n"
		  "\tprint(out)\n\tprint(v, \" \", c, \" \", w)\n"
		  "\tprint(bad(os[1], 0), \" \", bad(os[0], \"s\"), \" \", vbad(v, null), \" \", bad(os[1], 4))\n"
		  "\tprint(idiv(os[1], -1), \" \", idiv(os[1], 0), \" \", idiv(os[0], 0))\n",
		  "9, 0.0625, 104, 0.75, 2147483645, 0.75, 8, 3, 9, 0.0625, 104, 0.75, 27, 0.007812, 308, 0.375, 1073741819.5, inf, 16, 1, 27, 0.007812, 308, 0.375\n"
		  "inf,-8192 0.5,0.000061,1,1 1, 0, 0.046875\n"
		  "SCRIPT ERROR: bad (inline:15): Invalid operands 'float' and 'String' in operator '/'.\n"
		  "SCRIPT ERROR: vbad (inline:18): Invalid operands 'float' and 'Nil' in operator '*'.\ninf   inf\n"
		  "SCRIPT ERROR: idiv (inline:21): Division By Zero in operator '/'.\n-1  inf\n= null\n" },
		// Vector arithmetic whose result goes into temporaries that held
		// a call's object (released there, as the stored step's exchange
		// releases it), a text and numbers, and values it refuses.
		{ "vector results over temporaries that held other values",
		  "class Noisy:\n\tvar n = 0\n\tfunc _notification(what):\n\t\tif what == 1:\n\t\t\tprint(\"freed \", n)\n"
		  "func mk(n):\n\tvar o = Noisy.new()\n\to.n = n\n\treturn o\n"
		  "func bad(a, b):\n\treturn a * b\n"
		  "func run():\n\tvar out = []\n\tvar v = Vector2(0.5, 4)\n\tvar w = Vector3(1, 2, 3)\n\tvar l = [Vector2(2, 1), 3, \"s\"]\n"
		  "\tfor i in range(3):\n"
		  "\t\tvar st = mk(i)\n\t\tst = null\n\t\tprint(\"dropped \", i)\n\t\tout.append(v * 2)\n"
		  "\t\tvar kept = mk(10 + i)\n\t\tout.append(w - w * i)\n\t\tout.append(kept.n)\n"
		  "\t\tvar t = str(i) + \"s\"\n\t\tout.append(v + l[0] * i)\n\t\tout.append(v == l[0])\n"
		  "\tprint(out)\n\tprint(bad(v, w), \" \", bad(v, l[2]), \" \", bad(l[1], w))\n",
		  "dropped 0\nfreed 0\ndropped 1\nfreed 10\nfreed 1\ndropped 2\nfreed 11\nfreed 2\n"
		  "1,8, 1, 2, 3, 10, 0.5,4, False, 1,8, 0, 0, 0, 11, 2.5,5, False, 1,8, -1, -2, -3, 12, 4.5,6, False\n"
		  "SCRIPT ERROR: bad (inline:12): Invalid operands 'Vector2' and 'Vector3' in operator '*'.\n"
		  "SCRIPT ERROR: bad (inline:12): Invalid operands 'Vector2' and 'String' in operator '*'.\nfreed 12\n  3, 6, 9\n= null\n" },
		// A member of another object read into a local over what the
		// local held: an object over the object an earlier turn read (freed
		// there once nothing else holds it), a number, a text, a number
		// over a local holding an object, and a member whose kind changes.
		{ "members of another object read into locals over their old values",
		  "class Noisy:\n\tvar n = 0\n\tvar next = null\n\tvar x = 1.5\n\tvar t = \"a\"\n"
		  "\tfunc _notification(what):\n\t\tif what == 1:\n\t\t\tprint(\"freed \", n)\n"
		  "func mk(n):\n\tvar o = Noisy.new()\n\to.n = n\n\treturn o\n"
		  "func rx(a):\n\tvar x = a.x\n\tif typeof(x) == TYPE_OBJECT:\n\t\treturn x.n\n\treturn x\n"
		  "func rt(a):\n\tvar t = a.t\n\treturn t\n"
		  "func walk(a):\n\tvar k = 0\n\tvar m = a\n\twhile m != null:\n\t\tk += m.n\n\t\tm = m.next\n\treturn k\n"
		  "func run():\n\tvar a = mk(1)\n\ta.next = mk(2)\n\tvar out = []\n"
		  "\tfor i in range(4):\n\t\tvar m = a.next\n\t\tvar x = a.x\n\t\tvar t = a.t\n\t\tvar k = m\n\t\tk = a.x\n"
		  "\t\tout.append([m.n, x, t, k])\n\t\tprint(\"turn \", i, \" \", rx(a), \" \", rt(a), \" \", walk(a))\n\t\ta.next = mk(10 + i)\n"
		  "\t\tif typeof(a.x) == TYPE_REAL:\n\t\t\ta.x += 1\n\t\t\ta.t += \"b\"\n"
		  "\t\tif i == 1:\n\t\t\ta.x = a.next\n\t\t\ta.t = 7\n"
		  "\tprint(out.size(), \" \", out[0], \" \", out[1])\n",
		  "turn 0 1.5 a 3\nfreed 2\nturn 1 2.5 ab 11\nfreed 10\nturn 2 11 7 12\nturn 3 11 7 13\n4 2, 1.5, a, 1.5 10, 2.5, ab, 2.5\nfreed 1\nfreed 12\nfreed 11\nfreed 13\n= null\n" },
		// Objects handed to calls as arguments and then dropped by the
		// caller or the callee, each freed where the stored path frees it:
		// kept in a list, handed to a bind that takes its values, returned,
		// assigned over, a member that the callee clears while reading the
		// argument, self, an error in the callee, a callee that yields, an
		// argument handed on from an argument, and a default argument.
		{ "objects handed to calls as arguments",
		  "class Noisy:\n\tvar n = 0\n\tfunc _notification(what):\n\t\tif what == 1:\n\t\t\tprint(\"freed \", n)\n"
		  "\tfunc get_n():\n\t\treturn n\n"
		  "\tfunc give(h):\n\t\treturn h.got(self)\n"
		  "var item = null\nvar kept = []\n"
		  "func mk(n):\n\tvar o = Noisy.new()\n\to.n = n\n\treturn o\n"
		  "func keep(p, q):\n\tkept.append(q)\n\treturn p.get_n() + q.n\n"
		  "func take(p):\n\tvar l = []\n\tl.append(p)\n\treturn l\n"
		  "func back(p):\n\treturn p\n"
		  "func over(p):\n\tp = null\n\treturn 1\n"
		  "func clear_and_read(p):\n\titem = null\n\treturn p.n\n"
		  "func fail(p):\n\treturn p.n + \"x\"\n"
		  "func sleep(p):\n\tyield()\n\treturn p.n\n"
		  "func on(p):\n\treturn back(p).n + keep(p, p)\n"
		  "func got(o):\n\tkept.append(o)\n\treturn o.n * 10\n"
		  "func dflt(p, q = null):\n\tif q == null:\n\t\treturn p.n\n\treturn q.n\n"
		  "func run():\n"
		  "\tvar a = mk(1)\n\tvar b = mk(2)\n\tprint(keep(a, b))\n\tb = null\n\tprint(\"b dropped\")\n\tkept.clear()\n\tprint(\"cleared\")\n"
		  "\tvar l = take(a)\n\ta = null\n\tprint(\"a dropped \", l.size())\n\tl = null\n\tprint(\"l dropped\")\n"
		  "\tvar c = back(mk(3))\n\tprint(c.n)\n\tc = null\n"
		  "\tvar d = mk(4)\n\tprint(over(d), \" \", d.n)\n\td = null\n"
		  "\titem = mk(5)\n\tprint(clear_and_read(item))\n\tprint(\"after clear\")\n"
		  "\tvar e = mk(6)\n\tprint(fail(e))\n\te = null\n\tprint(\"after fail\")\n"
		  "\tvar f = mk(7)\n\tvar st = sleep(f)\n\tf = null\n\tprint(\"slept\")\n\tprint(st.resume())\n\tst = null\n\tprint(\"resumed\")\n"
		  "\tvar g = mk(8)\n\tprint(on(g))\n\tkept.clear()\n\tg = null\n"
		  "\tvar h = mk(9)\n\tprint(dflt(h), \" \", dflt(h, mk(10)))\n\th = null\n"
		  "\tprint(mk(11).give(self))\n\tprint(\"given\")\n\tkept.clear()\n\tprint(\"end\")\n"
		  "\treturn 0\n",
		  "3\nb dropped\ncleared\na dropped 1\nfreed 2\nfreed 1\nl dropped\n3\nfreed 3\n1 4\nfreed 5\n5\nafter clear\n"
		  "SCRIPT ERROR: fail (inline:33): Invalid operands 'int' and 'String' in operator '+'.\nfreed 4\n\nafter fail\nfreed 6\n"
		  "slept\nfreed 7\n7\nresumed\n24\nfreed 8\n9 10\n110\ngiven\nfreed 11\nend\nfreed 9\nfreed 10\n= 0\n" },
		// Equality of objects and nils beside values of other kinds at one
		// site: an object against null and against itself, a nil, a zero,
		// an empty text, a vector and a freed object.
		{ "objects and nils compared with values of every kind",
		  "class L:\n\tvar nx = null\n"
		  "func run():\n\tvar a = L.new()\n\ta.nx = L.new()\n\tvar gone = TextParams.new()\n\tvar same = gone\n\tgone.free()\n"
		  "\tvar l = [a, null, 0, \"\", Vector2(), a.nx, 0.0, false, gone, [], {}]\n\tvar out = []\n"
		  "\tfor e in l:\n\t\tout.append([e != null, e == null, null == e])\n"
		  "\tfor e in [a, a.nx, gone, null]:\n\t\tout.append([e == a, a != e, e == same, same != e])\n"
		  "\tvar o = a\n\tvar n = 0\n\twhile o != null:\n\t\tn += 1\n\t\to = o.nx\n"
		  "\tprint(out)\n\tprint(n)\n",
		  "True, False, False, False, True, True, True, False, False, True, False, False, True, False, False, "
		  "True, False, False, True, False, False, True, False, False, True, False, False, True, False, False, "
		  "True, False, False, "
		  "True, False, False, True, False, True, False, True, False, True, True, False, False, True, False, True\n2\n= null\n" },
		{ "references to the calling object's own methods",
		  "class Unit:\n\tvar n = 0\n\tvar hp = 10\n\tvar outer = null\n"
		  "\tfunc _notification(what):\n\t\tif what == 1:\n\t\t\tprint(\"freed \", n)\n"
		  "\tfunc hit(d):\n\t\thp -= d\n\t\treturn hp * 100 + n\n"
		  "\tfunc drop_me():\n\t\touter.u = null\n\t\tprint(\"dropped \", n)\n\t\treturn hp\n"
		  "\tfunc wait(k):\n\t\tvar got = yield()\n\t\treturn got + k + n\n"
		  "\tfunc bad(d):\n\t\treturn hp + \"x\"\n"
		  "\tfunc two(a, b = 5):\n\t\treturn a * b + n\n"
		  "\tfunc duel(other):\n"
		  "\t\tvar mine = funcref(self, \"hit\")\n\t\tvar theirs = funcref(other, \"hit\")\n"
		  "\t\tvar them = funcref(other, \"who\").call_func()\n\t\tvar me = funcref(self, \"who\").call_func()\n"
		  "\t\treturn str(mine.call_func(1), \" \", theirs.call_func(2), \" \", mine.call_func(3), \" \", them == other, me == self, them == self)\n"
		  "\tfunc who():\n\t\treturn self\n"
		  "\tfunc go():\n\t\tvar f = funcref(self, \"drop_me\")\n\t\tvar r = f.call_func()\n\t\tprint(\"back \", r, \" \", n)\n\t\treturn r\n"
		  "\tfunc later():\n\t\treturn funcref(self, \"wait\").call_func(100)\n"
		  "\tfunc wrong():\n\t\tvar f = funcref(self, \"bad\")\n\t\tprint(f.call_func(1))\n"
		  "\t\tprint(funcref(self, \"two\").call_func(2), \" \", funcref(self, \"two\").call_func(2, 3))\n"
		  "\t\treturn hp\n"
		  "\tfunc none():\n\t\tprint(funcref(self, \"nope\").call_func(1))\n\t\treturn 1\n"
		  "\tfunc few():\n\t\tprint(funcref(self, \"two\").call_func())\n\t\treturn 2\n"
		  "var u = null\nvar total = 0\n"
		  "func add(v):\n\ttotal += v\n\treturn total\n"
		  "func mk(n):\n\tvar o = Unit.new()\n\to.n = n\n\to.outer = self\n\treturn o\n"
		  "func run():\n"
		  "\tvar a = mk(1)\n\tvar b = mk(2)\n\tprint(a.duel(b), \" \", b.duel(a), \" \", a.hp, \" \", b.hp)\n"
		  "\tvar me = funcref(self, \"add\")\n\tfor i in range(4):\n\t\tme.call_func(i)\n\tprint(\"total \", total)\n"
		  "\tu = mk(3)\n\tprint(u.go())\n\tprint(\"after go\")\n"
		  "\tvar w = mk(4)\n\tvar st = w.later()\n\tw = null\n\tprint(\"waiting\")\n\tprint(st.resume(7))\n\tst = null\n\tprint(\"resumed\")\n"
		  "\tprint(a.wrong(), \" \", a.none(), \" \", a.few())\n\ta = null\n\tb = null\n"
		  "\treturn total\n",
		  "901 802 601 TrueTrueFalse 702 401 402 TrueTrueFalse 4 4\ntotal 6\ndropped 3\nback 10 3\nfreed 3\n10\nafter go\nwaiting\n111\nresumed\n"
		  "SCRIPT ERROR: Unit.bad (inline:20): Invalid operands 'int' and 'String' in operator '+'.\n\n11 7\n"
		  "SCRIPT ERROR: Unit.none (inline:44): Invalid call. Nonexistent function 'call_func' in base 'FuncRef'.\n"
		  "SCRIPT ERROR: Unit.few (inline:47): Invalid call to function 'call_func' in base 'FuncRef'. Expected 1 arguments.\n"
		  "4  \nfreed 1\nfreed 2\nfreed 4\n= 6\n" },
		// Calls on an object held by a member or by a FuncRef whose callee
		// runs nothing but its own steps need no share of the object,
		// unless a member the callee writes holds a value whose release
		// may drop the object's last holder (a Noisy that clears `held` as
		// it goes), or the callee makes calls of its own (poke). Every Unit must go at the end of
		// the call that dropped its holder, not inside it.
		{ "calls whose callee can drop no share of the object",
		  "class Noisy:\n\tvar n = 0\n\tvar outer = null\n"
		  "\tfunc _notification(what):\n\t\tif what == 1:\n\t\t\tprint(\"noisy going \", n)\n\t\t\touter.held = null\n\t\t\tprint(\"noisy gone \", n)\n"
		  "class Unit:\n\tvar n = 0\n\tvar hp = 10\n\tvar junk = 0\n\tvar outer = null\n"
		  "\tfunc _notification(what):\n\t\tif what == 1:\n\t\t\tprint(\"freed unit \", n)\n"
		  "\tfunc bump(d):\n\t\thp += d\n\t\treturn hp\n"
		  "\tfunc reset():\n\t\tjunk = 0\n\t\thp += 1\n\t\treturn hp\n"
		  "\tfunc poke():\n\t\touter.held = null\n\t\thp += 1\n\t\treturn hp\n"
		  "var held = null\n"
		  "func unit(n):\n\tvar u = Unit.new()\n\tu.n = n\n\tu.outer = self\n\treturn u\n"
		  "func noisy(n):\n\tvar z = Noisy.new()\n\tz.n = n\n\tz.outer = self\n\treturn z\n"
		  "func arm(u, n):\n\tu.junk = noisy(n)\n"
		  "func run():\n"
		  "\theld = unit(1)\n\tvar f = funcref(held, \"bump\")\n\tvar a = held.bump(2)\n\tvar b = f.call_func(3)\n\tprint(a, \" \", b, \" \", held.hp)\n"
		  "\tfor i in range(3):\n\t\theld.bump(i)\n\t\tf.call_func(i)\n\tprint(held.hp)\n"
		  "\tarm(held, 1)\n\tprint(held.reset())\n"
		  "\theld = unit(2)\n\tarm(held, 2)\n\tf = funcref(held, \"reset\")\n\tprint(f.call_func())\n"
		  "\theld = unit(3)\n\tprint(held.poke())\n"
		  "\theld = unit(4)\n\tf = funcref(held, \"poke\")\n\tprint(f.call_func())\n"
		  "\theld = null\n\treturn 0\n",
		  "12 15 15\n21\nnoisy going 1\nnoisy gone 1\nfreed unit 1\n22\nnoisy going 2\nnoisy gone 2\nfreed unit 2\n11\n"
		  "freed unit 3\n11\nfreed unit 4\n11\n= 0\n" },
		// `st = st.step(c)` answered with `return self` (the slot holds
		// that object already) or with another state, with a local that
		// holds an object (its release may run code) or only numbers, into
		// a slot that holds the same state or another one, and as a
		// statement.
		{ "results the call site's slot already holds",
		  "class Noisy:\n\tvar n = 0\n\tfunc _notification(what):\n\t\tif what == 1:\n\t\t\tprint(\"freed \", n)\n"
		  "class State:\n\tvar n = 0\n\tvar other = null\n\tvar seen = 0\n"
		  "\tfunc step(c):\n\t\tif c == 1:\n\t\t\treturn other\n\t\treturn self\n"
		  "\tfunc heavy(c):\n\t\tvar z = Noisy.new()\n\t\tz.n = n * 10 + c\n\t\tif c == 1:\n\t\t\treturn other\n\t\treturn self\n"
		  "\tfunc me():\n\t\treturn self\n"
		  "func run():\n"
		  "\tvar a = State.new()\n\ta.n = 1\n\tvar b = State.new()\n\tb.n = 2\n\ta.other = b\n\tb.other = a\n"
		  "\tvar st = a\n\tvar path = []\n"
		  "\tfor c in [0, 1, 0, 0, 1, 1, 0]:\n\t\tst.seen += 1\n\t\tst = st.step(c)\n\t\tpath.append(st.n)\n"
		  "\tfor c in [1, 0, 2]:\n\t\tst = st.heavy(c)\n\t\tpath.append(st.n)\n"
		  "\tvar other = b\n\tother = st.me()\n\tpath.append(other.n)\n\tother = b.step(0)\n\tpath.append(other.n)\n"
		  "\tvar got = []\n\tfor o in [a, b, b, a, a]:\n\t\tgot.append(o.step(0))\n\tfor o in got:\n\t\tpath.append(o.n)\n"
		  "\tst.me()\n\tst.step(1)\n"
		  "\tprint(path, \" \", a.seen, \" \", b.seen, \" \", st == a)\n"
		  "\ta.other = null\n\tb.other = null\n\treturn 0\n",
		  "freed 21\nfreed 10\nfreed 12\n1, 2, 2, 2, 1, 2, 2, 1, 1, 1, 1, 2, 1, 2, 2, 1, 1 3 4 True\n= 0\n" },
		// `var r = bag[i]` each round, the read's temporary sharing the
		// slot of `other`, a local declared after r: when the next read
		// comes the two slots hold two records that both go then (what the
		// temporary held first), one record twice (it goes with the second
		// of its two shares), a text and a record, a number, or r the
		// element itself; a text element between. Each record holds an
		// object that tells when it is freed.
		{ "records read out of a list over the records the slots held",
		  "class Noisy:\n\tvar n = 0\n\tfunc _notification(what):\n\t\tif what == 1:\n\t\t\tprint(\"freed \", n)\nfunc mk(n):\n\tvar o = Noisy.new()\n"
		  "\to.n = n\n\treturn o\nfunc mkd(n):\n\treturn {\"o\": mk(n)}\nfunc run():\n\tvar bag = [{\"o\": mk(0)}, [mk(1)], {\"o\": mk(2)}, [mk(3)], \"t\"]\n"
		  "\tvar extra = [[mk(20)], {\"o\": mk(21)}, \"text\", 5, null]\n\tfor i in [0, 1, 2, 3, 3, 4, 0, 1, 2, 0]:\n\t\tvar r = bag[i]\n"
		  "\t\tvar gap = i\n\t\tvar other = extra[i]\n\t\tprint(\"read \", i, \" \", typeof(r), \" \", typeof(other))\n\t\tif gap == 0:\n"
		  "\t\t\tbag[0] = {\"o\": mk(10)}\n\t\t\tother = mkd(40)\n\t\t\tgap = extra[4]\n\t\telif gap == 1:\n\t\t\tbag[1] = [mk(11)]\n\t\t\tother = r\n"
		  "\t\telif gap == 2:\n\t\t\tother = \"t\" + str(i)\n\t\telif gap == 3:\n\t\t\tgap = r\n\tprint(\"loop done\")\n\tbag = null\n\textra = null\n"
		  "\tprint(\"end\")\n\treturn 0\n",
		  "read 0 20 21\nfreed 40\nfreed 0\nread 1 21 20\nfreed 1\nread 2 20 4\nread 3 21 2\nread 3 21 2\nread 4 4 0\nread 0 20 21\nfreed 40\nfreed 10\n"
		  "read 1 21 20\nfreed 11\nread 2 20 4\nread 0 20 21\nloop done\nfreed 11\nfreed 2\nfreed 3\nfreed 20\nfreed 21\nend\nfreed 10\nfreed 40\nfreed 10\n= 0\n" },
		// A loop over a split's own array takes each piece out of it; the
		// loop's variable kept, written over, or the loop left early, and
		// texts written in the code (their blocks kept for good) held and
		// written by the loop, read back as they were.
		{ "a split's pieces as a loop's variable, and texts written in the code",
		  "var names = [\"ab\", \"cd\"]\n"
		  "func run():\n\tvar kept = []\n\tvar out = \"\"\n"
		  "\tfor w in \"ab,cd,,ef,gh\".split(\",\"):\n\t\tif w == \"cd\":\n\t\t\tkept.append(w)\n"
		  "\t\tif w == \"ef\":\n\t\t\tw = w + \"!\"\n\t\tout += w + \"|\"\n"
		  "\tprint(out, \" \", kept)\n"
		  "\tvar last = \"\"\n\tout = \"\"\n"
		  "\tfor w in \"x y z\".split(\" \"):\n\t\tlast = w\n\t\tfor v in (w + \"1 \" + w + \"2\").split(\" \"):\n\t\t\tout += v + w\n"
		  "\tprint(last, \" \", out)\n"
		  "\tvar n = 0\n\tfor w in \"p q r s\".split(\" \"):\n\t\tn += 1\n\t\tif w == \"q\":\n\t\t\tkept.append(w)\n\t\t\tbreak\n"
		  "\tprint(n, \" \", kept)\n"
		  "\tvar r = Resource.new()\n\tr.set_name(names[1])\n\tvar nm = r.get_name()\n\tnm += \"!\"\n"
		  "\tnames[0] += \"?\"\n\tr.set(\"resource/name\", \"ab\")\n"
		  "\tprint(nm, \" \", names, \" \", r.get_name(), \" \", r.get_name() == names[0], \" \", \"cd\" == names[1])\n"
		  "\treturn 0\n",
		  "ab|cd||ef!|gh| cd\nz x1xx2xy1yy2yz1zz2z\n2 cd, q\ncd! ab?, cd ab False True\n= 0\n" },
		// A plain object's setter, getter and method called from every kind
		// of site (by name, as a member, through its accessors, with an
		// element handed over), each under the object's call lock: the lock
		// is dropped after each, so the object is freed at the end, and
		// called again it is reported gone.
		{ "a plain object's accessors and methods under its call lock, then freed",
		  "var names = [\"a\", \"bb\"]\n"
		  "func run():\n\tvar p = TextParams.new()\n\tvar out = []\n"
		  "\tfor i in range(3):\n\t\tp.set(\"tv\", names[i % 2])\n\t\tout.append(p.get(\"tv\"))\n"
		  "\t\tp.set_t(names[(i + 1) % 2])\n\t\tvar t = p.get_t()\n\t\tout.append(p.pair(t, p.get(\"tv\")))\n"
		  "\t\tp.tv = t + \"!\"\n\t\tout.append(p.tv.length())\n"
		  "\tprint(out)\n\tp.free()\n\treturn p.get_t()\n",
		  "a, bb|bb, 3, bb, a|a, 2, a, bb|bb, 3\n"
		  "SCRIPT ERROR: run (inline:16): Attempt to call function 'get_t' in base 'previously freed instance' on a null instance.\n= null\n" },
		// Records read into a local by a key held in a member (`var job =
		// jobs[t.route]`): a record, a list, a number and a missing key at
		// one site, the record changed through the local and replaced in
		// the dictionary, and the dictionary's own slot written with the
		// record it holds.
		{ "records read into locals by keys held in members",
		  "class Truck:\n\tvar route = \"a\"\n"
		  "func own(t):\n\tvar jobs = {\"a\": {\"pay\": 1, \"next\": {\"pay\": 2}}}\n\tjobs = jobs[t.route]\n\treturn jobs\n"
		  "func run():\n\tvar t = Truck.new()\n\tvar jobs = {\"a\": {\"pay\": 1}, \"b\": [5, 6], \"c\": 3}\n\tvar out = []\n"
		  "\tfor r in [\"a\", \"b\", \"a\", \"c\"]:\n\t\tt.route = r\n\t\tvar job = jobs[t.route]\n\t\tout.append(job)\n"
		  "\t\tif typeof(job) == TYPE_DICTIONARY:\n\t\t\tjob[\"pay\"] += 1\n\t\t\tjobs[\"a\"] = {\"pay\": 10}\n\t\t\tout.append(job.pay)\n"
		  "\tt.route = \"a\"\n\tprint(out, \" \", jobs.a, \" \", own(t))\n\tt.route = \"zz\"\n\tvar job = jobs[t.route]\n\treturn job\n",
		  "(pay:2), 2, 5, 6, (pay:11), 11, 3 (pay:10) (next:(pay:2)), (pay:1)\n"
		  "SCRIPT ERROR: run (inline:23): Invalid get index 'zz' (on base: 'Dictionary').\n= null\n" },
		// Values read into a local (a record's, a list's element, a member)
		// whose holder goes, with a local declared after it that takes over
		// the last share of another value, then the frame's end on the way
		// before the read's temporary is written again: at a return, at an
		// error in a later read (the local between holding the round
		// before's value), at an error in the step that writes the
		// temporary, and in a read in a loop. Each value goes where the
		// stored path's temporary drops it, after the local between.
		{ "values read into locals dropped at a frame's end after the slots between",
		  "class Noisy:\n\tvar n = 0\n\tvar item = null\n\tfunc _notification(what):\n\t\tif what == 1:\n\t\t\tprint(\"freed \", n)\n"
		  "func noisy(n):\n\tvar z = Noisy.new()\n\tz.n = n\n\treturn z\n"
		  "func made(base):\n\tvar d = {}\n\tfor i in range(3):\n\t\td[i] = noisy(base + i)\n\treturn d\n"
		  "func at_return(k):\n\tvar keep = noisy(90)\n\tvar east = made(0)\n\tvar a = east[k]\n\tvar b = keep\n\tkeep = null\n\teast = null\n\treturn k\n"
		  "func at_error(k):\n\tvar east = made(10)\n\tvar west = made(20)\n\twest.erase(k)\n\tvar s = 0\n"
		  "\tfor j in [0, k]:\n\t\tvar a = east[j]\n\t\tvar b = west[j]\n\t\ts += a.n + b.n\n\treturn s\n"
		  "func at_writer(k):\n\tvar keep = noisy(91)\n\tvar east = made(30)\n\tvar a = east[k]\n\tvar b = keep\n\tkeep = null\n\teast = null\n\treturn a.missing\n"
		  "func from_member(k):\n\tvar keep = noisy(92)\n\tvar h = noisy(40)\n\th.item = noisy(41)\n\tvar a = h.item\n\tvar b = keep\n\tkeep = null\n\th = null\n\treturn k\n"
		  "func from_list(k):\n\tvar keep = noisy(93)\n\tvar l = [noisy(50), noisy(51)]\n\tvar a = l[k]\n\tvar b = keep\n\tkeep = null\n\tl = null\n\treturn k\n"
		  "func run():\n\tprint(\"r \", at_return(1))\n\tprint(\"e \", at_error(2))\n\tprint(\"w \", at_writer(2))\n"
		  "\tprint(\"m \", from_member(3))\n\tprint(\"l \", from_list(1))\n\treturn 0\n",
		  "freed 0\nfreed 2\nfreed 90\nfreed 1\nr 1\n"
		  "freed 22\nSCRIPT ERROR: at_error (inline:32): Invalid get index '2' (on base: 'Dictionary').\nfreed 10\nfreed 11\nfreed 21\nfreed 20\nfreed 12\ne \n"
		  "freed 30\nfreed 31\nSCRIPT ERROR: at_writer (inline:42): Invalid get index 'missing' (on base: 'Reference ()').\nfreed 91\nfreed 32\nw \n"
		  "freed 40\nfreed 92\nfreed 41\nm 3\nfreed 50\nfreed 93\nfreed 51\nl 1\n= 0\n" },
		// Links read out of members into locals (`o = m.next`), each node
		// freed where the stored path frees it: by the walk that holds the
		// only shares, behind a walk of two locals, at a return and an
		// error mid-walk (the frame torn down), with a loop's variable
		// holding an object between the local and its temporary, and with
		// the link changing kind (a number, a text, a list, a plain object).
		{ "links read out of members into locals as nodes are freed",
		  LINKED_NOISY_NODES
		  "func own(base):\n\tvar o = chain(3, base)\n\tvar k = 0\n\twhile o != null:\n\t\tk += o.n\n\t\to = o.next\n\t\tprint(\"on \", k)\n\treturn k\n"
		  "func pair(base):\n\tvar m = chain(3, base)\n\tvar o = m.next\n\twhile o != null:\n\t\tm = o\n\t\to = m.next\n\t\tprint(\"at \", m.n)\n\treturn m.n\n"
		  "func stop(base):\n\tvar o = chain(4, base)\n\tvar d = 0.5\n\twhile o != null:\n\t\td += o.n\n\t\to = o.next\n\t\tif o.n == base + 2:\n\t\t\treturn d\n\treturn -1\n"
		  "func fail(base):\n\tvar o = chain(3, base)\n\twhile o != null:\n\t\tvar d = o.n * 2.0\n\t\to = o.next\n\t\tif o.n == base + 2:\n\t\t\treturn d + o.n + \"x\"\n\treturn 0\n"
		  "func after_loop(base):\n\tvar ms = [chain(3, base), chain(2, base + 10)]\n\tvar s = 0.0\n"
		  "\tfor step in range(2):\n\t\tvar m = ms[step]\n\t\tvar o = m.next\n\t\twhile o != null:\n\t\t\tvar d = o.n * 1.0\n\t\t\ts += d\n\t\t\tm = o\n\t\t\to = m.next\n"
		  "\t\tfor q in ms:\n\t\t\tif q != null:\n\t\t\t\ts += q.n\n\t\tms[step] = null\n\t\tprint(\"step \", step, \" \", s)\n\treturn s\n"
		  "func kinds(base):\n\tvar h = chain(3, base)\n\tvar p = TextParams.new()\n\tvar links = [3, \"t\", [1, 2], p, null]\n\tvar out = []\n"
		  "\tfor v in links:\n\t\th.next.next = v\n\t\tvar m = h.next\n\t\tvar o = m.next\n\t\tout.append(o)\n\t\to = m.next\n\t\tout.append(typeof(o))\n"
		  "\tp.free()\n\tprint(out.size(), \" \", out[0], \" \", out[2], \" \", out[4], \" \", out[8])\n\treturn h.n\n"
		  "func between(base):\n\tvar head = chain(2, base)\n\tfor step in range(3):\n\t\tvar m = head\n\t\tvar o = m.next\n"
		  "\t\thead = null\n\t\twhile o != null:\n\t\t\tvar d = o.n * 1.0\n\t\t\tm = o\n\t\t\to = m.next\n\t\t\tif step == 2:\n\t\t\t\treturn d\n"
		  "\t\tfor q in [chain(1, base + 10 + step)]:\n\t\t\tprint(\"q \", q.n)\n\t\thead = chain(3, base + 20 + 5 * step)\n\treturn 0\n"
		  "func run():\n\tprint(\"own \", own(0))\n\tprint(\"between \", between(80))\n\tprint(\"pair \", pair(10))\n\tprint(\"stop \", stop(20))\n\tprint(\"fail \", fail(30))\n"
		  "\tprint(\"after_loop \", after_loop(40))\n\tprint(\"kinds \", kinds(60))\n\treturn 0\n",
		  "freed 0\non 0\nfreed 1\non 1\nfreed 2\non 3\nown 3\n"
		  "freed 80\nq 90\nfreed 81\nfreed 90\nfreed 100\nfreed 101\nq 91\nfreed 102\nfreed 91\nfreed 105\nfreed 106\nfreed 107\nbetween 106\n"
		  "freed 10\nat 11\nfreed 11\nat 12\nfreed 12\npair 12\n"
		  "freed 20\nfreed 21\nfreed 22\nfreed 23\nstop 41.5\nfreed 30\nfreed 31\n"
		  "SCRIPT ERROR: fail (inline:47): Invalid operands 'float' and 'String' in operator '+'.\nfreed 32\nfail \n"
		  "freed 40\nfreed 41\nstep 0 173\nfreed 42\nstep 1 274\nfreed 50\nfreed 51\nafter_loop 274\n"
		  "freed 62\n10 3 t 1, 2 \nfreed 60\nfreed 61\nkinds 60\n= 0\n" },
		// A walk's `p = p.next` whose frame ends in the loop's body, the
		// loop's head entered from before the loop too: by an error or a
		// return on the first round (p from before the loop) and on a later
		// one (p read by the walk), with a local declared in the body
		// holding the last share of another link, the link before kept
		// (`s = p`), a walk run again from an outer loop, and a next that
		// turns a number. Each link goes where the stored path drops it.
		{ "walks whose frames end in the loop body after the loop head",
		  LINKED_NOISY_NODES
		  "func body_error(base, k):\n\tvar p = chain(4, base)\n\twhile p != null:\n\t\tvar b = chain(1, base + 50)\n"
		  "\t\tif p.n == base + k:\n\t\t\treturn p.missing\n\t\tp = p.next\n\treturn -1\n"
		  "func body_return(base, k):\n\tvar p = chain(3, base)\n\tvar s = null\n\twhile p:\n\t\tvar b = chain(1, base + 60)\n"
		  "\t\tif p.n == base + k:\n\t\t\treturn b.n\n\t\ts = p\n\t\tp = p.next\n\treturn -1\n"
		  "func again(base):\n\tvar keep = chain(1, base + 70)\n\tfor r in range(2):\n\t\tvar p = chain(2, base + 10 * r)\n\t\twhile p != null:\n"
		  "\t\t\tvar b = keep\n\t\t\tif r == 1:\n\t\t\t\treturn p.missing\n\t\t\tp = p.next\n\treturn -1\n"
		  "func turns(base):\n\tvar p = chain(3, base)\n\tp.next.next = 7\n\twhile p != null:\n\t\tvar b = chain(1, base + 80)\n\t\tprint(\"at \", p.n)\n\t\tp = p.next\n\treturn 0\n"
		  "func flagged(base, k):\n\tvar p = chain(4, base)\n\tvar b = chain(1, base + 50)\n\tvar n = str(k).replace(\"-1\", \"\")\n\twhile p != null:\n"
		  "\t\tif n == \"\":\n\t\t\treturn p.n\n\t\tb = chain(1, base + 50)\n\t\tif p.n == base + k:\n\t\t\tn = \"\"\n\t\tp = p.next\n\treturn -1\n"
		  "func run():\n\tprint(\"f1 \", flagged(600, 1))\n\tprint(\"f-1 \", flagged(700, -1))\n\tprint(\"e0 \", body_error(0, 0))\n\tprint(\"e2 \", body_error(100, 2))\n\tprint(\"r0 \", body_return(200, 0))\n"
		  "\tprint(\"r2 \", body_return(300, 2))\n\tprint(\"again \", again(400))\n\tprint(\"turns \", turns(500))\n\treturn 0\n",
		  "freed 650\nfreed 600\nfreed 650\nfreed 601\nfreed 650\nfreed 602\nfreed 603\nf1 602\nfreed 700\nfreed 701\n"
		  "freed 702\nfreed 703\nfreed 750\nf-1 700\nSCRIPT ERROR: body_error (inline:21): Invalid get index 'missing' (on base: 'Reference ()').\n"
		  "freed 0\nfreed 1\nfreed 2\nfreed 3\nfreed 50\ne0 \nfreed 100\nfreed 150\nfreed 101\nfreed 150\nSCRIPT ERROR: body_error (inline:21): Invalid get index 'missing' (on base: 'Reference ()').\n"
		  "freed 102\nfreed 103\nfreed 150\ne2 \nfreed 200\nfreed 201\nfreed 202\nfreed 260\nr0 260\nfreed 360\n"
		  "freed 300\nfreed 360\nfreed 301\nfreed 302\nfreed 360\nr2 360\nfreed 400\nfreed 401\nSCRIPT ERROR: again (inline:41): Invalid get index 'missing' (on base: 'Reference ()').\n"
		  "freed 410\nfreed 411\nfreed 470\nagain \nfreed 502\nat 500\nfreed 500\nfreed 580\nat 501\nfreed 501\n"
		  "freed 580\nSCRIPT ERROR: turns (inline:49): Invalid get index 'n' (on base: 'int').\nfreed 580\nturns \n"
		  "= 0\n" },
		// Links read into a local whose temporary may hold the last count
		// after: a slot between the two is given an object later (a second
		// walk's local, a kept link), so both slots take the link. Links
		// freed as a walk leaves them, the head dropped, the local dropped
		// while the temporary still holds its link, a next holding a text or
		// a number, and an error mid-walk.
		{ "links read into locals over a slot that later holds an object",
		  LINKED_NOISY_NODES
		  "func hold(base):\n\tvar h = chain(2, base)\n\tvar b = h\n\tvar w = null\n\tb = b.next\n\tw = h\n"
		  "\th.next = null\n\tb = null\n\tprint(\"dropped\")\n\tprint(\"w \", w.n)\n\treturn 1\n"
		  "func rewalk(base):\n\tvar first = chain(4, base)\n\tvar s = 0\n\tfor step in range(3):\n"
		  "\t\tvar a = first\n\t\tvar b = a.next\n\t\tif step == 2:\n\t\t\tfirst = null\n"
		  "\t\twhile typeof(b) == TYPE_OBJECT:\n\t\t\tvar d = b.n - a.n\n\t\t\ts += d\n\t\t\ta = b\n\t\t\tb = b.next\n\t\t\tprint(\"at \", a.n)\n"
		  "\t\tvar c = first\n\t\twhile typeof(c) == TYPE_OBJECT:\n\t\t\ts += c.n\n\t\t\tc = c.next\n"
		  "\t\tif step == 0:\n\t\t\ta.next = \"end\"\n\t\telse:\n\t\t\ta.next = 7\n\treturn s\n"
		  "func fail(base):\n\tvar a = chain(3, base)\n\tvar b = a\n\tvar k = null\n\twhile b != null:\n"
		  "\t\tb = b.next\n\t\tk = a\n\t\tif b.n == base + 2:\n\t\t\treturn b.n + \"x\"\n\treturn 0\n"
		  "func run():\n\tprint(\"hold \", hold(0))\n\tprint(\"rewalk \", rewalk(10))\n\tprint(\"fail \", fail(30))\n\treturn 0\n",
		  "dropped\nfreed 1\nw 0\nfreed 0\nhold 1\n"
		  "at 11\nat 12\nat 13\nat 11\nat 12\nat 13\nfreed 10\nat 11\nfreed 11\nat 12\nfreed 12\nat 13\nfreed 13\nrewalk 101\n"
		  "SCRIPT ERROR: fail (inline:58): Invalid operands 'int' and 'String' in operator '+'.\nfreed 30\nfreed 31\nfreed 32\nfail \n= 0\n" },
		// Cuts and case changes at one site: texts (empty, non-ASCII) and
		// other receivers, positions of the declared kind and others, out of
		// range, too few and too many arguments; the result written over a
		// text, a number and an array.
		{ "text cuts and case changes",
		  "func cut(s, n):\n\treturn [s.left(n), s.right(n), s.to_upper(), s.to_lower()]\n"
		  "func bad(s):\n\treturn s.left()\n"
		  "func bad2(s):\n\treturn s.to_upper(1)\n"
		  "func run():\n\tvar out = []\n"
		  "\tfor c in [[\"H\u00e9llo\", 2], [\"abc\", 0], [\"abc\", 3], [\"abc\", 9], [\"abc\", -1], [\"\", 1], [\"aBc\", 1.5], [\"abc\", \"1\"], [[1], 1], [5, 1]]:\n"
		  "\t\tout.append(cut(c[0], c[1]))\n"
		  "\tvar r = \"old\"\n"
		  "\tfor s in [\"x\", \"yZ\"]:\n\t\tr = s.to_upper()\n\t\tout.append(r)\n\t\tr = 7\n\t\tr = s.left(1)\n\t\tout.append(r)\n"
		  "\t\tr = [1]\n\t\tr = s.right(1)\n\t\tout.append(r)\n\t\tr = s.to_lower()\n\t\tout.append(r)\n"
		  "\t\tr = [2]\n\t\tr = s.find(\"Z\")\n\t\tout.append(r)\n\t\tr = {1: 2}\n\t\tr = s.begins_with(\"y\")\n\t\tout.append(r)\n"
		  "\t\tr = s + \"q\"\n\t\tr = r.substr(1, 5)\n\t\tout.append(r)\n\t\tr = r.find(r)\n\t\tout.append(r)\n"
		  "\tout.append(bad(\"ab\"))\n\tout.append(bad2(\"ab\"))\n"
		  "\treturn out\n",
		  "SCRIPT ERROR: cut (inline:3): Invalid call. Nonexistent function 'left' in base 'Array'.\n"
		  "SCRIPT ERROR: cut (inline:3): Invalid call. Nonexistent function 'left' in base 'int'.\n"
		  "SCRIPT ERROR: bad (inline:5): Invalid call to function 'left' in base 'String'. Expected 1 arguments.\n"
		  "SCRIPT ERROR: bad2 (inline:7): Invalid call to function 'to_upper' in base 'String'. Expected 0 arguments.\n"
		  "= [[\"H\u00e9\", \"llo\", \"H\u00c9LLO\", \"h\u00e9llo\"], [\"\", \"abc\", \"ABC\", \"abc\"], [\"abc\", \"\", \"ABC\", \"abc\"], "
		  "[\"abc\", \"abc\", \"ABC\", \"abc\"], [\"\", \"\", \"ABC\", \"abc\"], [\"\", \"\", \"\", \"\"], [\"a\", \"Bc\", \"ABC\", \"abc\"], "
		  "[\"a\", \"bc\", \"ABC\", \"abc\"], null, null, \"X\", \"x\", \"\", \"x\", -1, false, \"q\", 0, \"YZ\", \"y\", \"Z\", \"yz\", 1, true, \"Zq\", 0, null, null]\n" },
		// A registry of 40 built texts, read often enough to get a finder
		// for its keys, counted and read by the texts it stores, by equal
		// texts of their own and by literals; "AB<i>" and "B!<i>" have the
		// same hash, so a key and its twin sit in one probe's walk.
		{ "a large registry read by held texts, equal texts and twins of one hash",
		  "func run():\n\tvar reg = {}\n\tvar names = []\n"
		  "\tfor i in range(20):\n\t\tnames.append(\"AB\" + str(i))\n\t\tnames.append(\"B!\" + str(i))\n"
		  "\tfor n in names:\n\t\treg[n] = names.find(n)\n"
		  "\tfor r in range(12):\n\t\tfor n in names:\n\t\t\tif reg.has(n):\n\t\t\t\treg[n] += 1\n"
		  "\tvar own = \"AB\" + str(3)\n\tvar twin = \"B!\" + str(3)\n"
		  "\treg[twin] += 100\n\treg[\"AB4\"] -= 50\n\treg.erase(\"AB5\")\n\treg[\"B!6\"] = \"six\"\n"
		  "\tprint(reg.has(own), \" \", reg[own], \" \", reg[twin], \" \", reg[\"AB4\"], \" \", reg[\"B!4\"], \" \", reg.has(\"AB5\"), \" \", reg.has(\"B!5\"), \" \", reg.size())\n"
		  "\tvar s = 0\n\tfor n in names:\n\t\tif reg.has(n) and typeof(reg[n]) == TYPE_INT:\n\t\t\ts = (s * 3 + reg[n]) % 1000003\n"
		  "\treg[\"AB5\"] = 1\n\treg[own] += 1\n"
		  "\treturn [s, reg[\"B!6\"], reg[\"AB5\"], reg[\"AB3\"], reg.keys()[39]]\n",
		  "True 18 119 -30 21 False True 39\n= [85259, \"six\", 1, 19, \"AB19\"]\n" },
		// Keys of one to ten letters and a suffix, each with a twin of the
		// same hash ("AB" and "B!" as the last two letters), in a small
		// map and in a large one read often enough to get a finder; every
		// read by a text built again. Twins are never found (has, and +=,
		// which fails), a key's text changed after it was stored finds
		// nothing while the stored key stays, and an int, a real and a
		// text of one value are three keys.
		{ "keys built again of every length, beside twins of their hash",
		  "func run():\n\tvar alpha = \"abcdefghijklmnopqrstuvwxyz\"\n\tvar stems = []\n"
		  "\tfor n in range(1, 11):\n\t\tvar s = \"\"\n\t\tfor i in range(n):\n\t\t\ts += alpha.substr((i * 7 + n) % 26, 1)\n\t\tstems.append(s)\n"
		  "\tvar small = {}\n\tvar big = {}\n\tfor i in range(30):\n\t\tbig[\"f\" + str(i)] = -i\n"
		  "\tfor s in stems:\n\t\tsmall[s + \"AB\"] = s.length()\n\t\tbig[s + \"AB\"] = s.length()\n"
		  "\tvar twins = 0\n\tvar sum = 0\n"
		  "\tfor r in range(12):\n\t\tfor s in stems:\n\t\t\tvar k = s + \"AB\"\n\t\t\tvar t = s + \"B!\"\n"
		  "\t\t\tif big.has(k):\n\t\t\t\tbig[k] += 1\n\t\t\tif big.has(t) or small.has(t):\n\t\t\t\ttwins += 1\n"
		  "\t\t\tsum += small[k] + big[k]\n"
		  "\tvar m = stems[4] + \"AB\"\n\tsmall[m] = 99\n\tm += \"x\"\n"
		  "\tprint(twins, \" \", sum, \" \", small.has(m), \" \", small.has(stems[4] + \"AB\"), \" \", small[stems[4] + \"AB\"], \" \", small.size(), \" \", big.size())\n"
		  "\tsmall[1] = \"int\"\n\tsmall[1.0] = \"real\"\n\tsmall[\"1\"] = \"text\"\n\tprint(small[1], \" \", small[1.0], \" \", small[\"1\"], \" \", small.size())\n"
		  "\tvar t = stems[9] + \"B!\"\n\tbig[t] += 1\n\treturn big.size()\n",
		  "0 2100 False True 99 10 40\nint real text 13\n"
		  "SCRIPT ERROR: run (inline:37): Invalid get index 'kryfmtahovB!' (on base: 'Dictionary').\n= null\n" },
		// Vectors divided at one site by ints, reals (k is a double no
		// float holds: a 3D vector is divided in doubles rounded per
		// component, a 2D one by k as a float; x * 1e9 shows the bits),
		// vectors of their kind and zero, as the site's kinds change; a
		// number divided by a vector and vectors of two kinds are refused.
		// Then `a[i] /= n` of vector array and list elements, one array
		// shared with a copy that keeps its values.
		{ "vectors divided",
		  "func div(a, b):\n\treturn a / b\n"
		  "func run():\n\tvar k = -2.5 / 3\n\tvar out = []\n"
		  "\tfor v in [Vector2(3, -4.5), Vector3(7, 11, 0.3), 9, Vector2(1, -2)]:\n"
		  "\t\tfor d in [2, k, Vector2(2, -0.5), Vector3(2, 4, -1), 0, 0.0]:\n"
		  "\t\t\tif typeof(v) != typeof(d) and typeof(d) >= TYPE_VECTOR2 or typeof(v) == TYPE_INT and typeof(d) != TYPE_INT:\n\t\t\t\tcontinue\n"
		  "\t\t\tvar q = div(v, d)\n\t\t\tout.append(q)\n"
		  "\tvar a = Vector2(3, -4.5)\n\tvar b = Vector3(7, 11, 0.3)\n"
		  "\tprint(out)\n\tprint((a / k).x * 1e9, \" \", (b / k).y * 1e9, \" \", (b / k).z * 1e9, \" \", (a / 2).y, \" \", b / 4)\n"
		  "\tvar va = Vector2Array([Vector2(1, 2), Vector2(3, 4)])\n\tvar vc = va\n\tvar i = 0\n\tvar j = 1\n\tva[i] /= 2\n\tva[j] /= Vector2(2, 8)\n"
		  "\tvar ta = Vector3Array([Vector3(1, 2, 3)])\n\tta[i] /= k\n\tvar l = [Vector2(4, 8), Vector3(3, 6, 9)]\n\tvar m = l\n\tl[i] /= 4\n\tl[j] /= Vector3(3, 2, 1)\n"
		  "\tprint(va[0], \" \", va[1], \" \", vc[0], \" \", vc[1], \" \", ta[0].x * 1e9, \" \", m)\n"
		  "\tprint(div(2, a))\n\tprint(div(a, b))\n",
		  "SCRIPT ERROR: div (inline:3): Division By Zero in operator '/'.\n"
		  "1.5,-2.25, -3.6,5.4, 1.5,9, inf,-inf, inf,-inf, 3.5, 5.5, 0.15, -8.4, -13.2, -0.36, 3.5, 2.75, -0.3, inf, inf, inf, inf, inf, inf, 4, , 0.5,-1, -1.2,2.4, 0.5,4, inf,-inf, inf,-inf\n"
		  "-3600000143.051147 -13199999809.265137 -360000014.305115 -2.25 1.75, 2.75, 0.075\n"
		  "0.5,1 1.5,0.5 1,2 3,4 -1200000047.683716 1,2, 1, 3, 9\n"
		  "SCRIPT ERROR: div (inline:3): Invalid operands 'int' and 'Vector2' in operator '/'.\n"
		  "\n"
		  "SCRIPT ERROR: div (inline:3): Invalid operands 'Vector2' and 'Vector3' in operator '/'.\n"
		  "\n"
		  "= null\n" },
		// The vectors' common methods at sites whose receivers change kind
		// (a 2D vector, a 3D one, a text, an int), of arguments of the
		// declared kind and of other kinds, read from slots and members;
		// results written over texts, objects, numbers and the receiver's
		// or the argument's own slot. x * 1e9 shows a result's bits (a
		// float's, made from the floats).
		{ "vector methods at sites of changing kinds",
		  "var far = Vector2(30, 40)\nvar up = Vector3(0, 1, 0)\n"
		  "func m2(v, w):\n\treturn [v.length() * 1e9, v.length_squared(), v.normalized(), v.floor(), v.distance_to(w) * 1e9, v.distance_squared_to(w), v.dot(w)]\n"
		  "func m3(v, w):\n\treturn [v.length() * 1e9, v.length_squared(), v.normalized().y * 1e9, v.cross(w), v.distance_to(w) * 1e9, v.distance_squared_to(w), v.dot(w)]\n"
		  "func lengths(v):\n\treturn v.length()\n"
		  "func dot_of(v, w):\n\treturn v.dot(w)\n"
		  "func run():\n\tprint(m2(Vector2(1.5, -2.25), Vector2(0.1, 3)))\n\tprint(m2(Vector2(-0.7, 0), Vector2(-0.7, 0)))\n"
		  "\tprint(m3(Vector3(1, -2, 0.3), Vector3(0.1, 3, 7)))\n\tprint(m3(Vector3(0, 0, 0), up))\n"
		  "\tfor v in [Vector2(3, 4), Vector3(1, 2, 2), \"abc\", 5]:\n\t\tprint(lengths(v))\n"
		  "\tvar r = \"text\"\n\tvar a = Vector2(6, 8)\n\tr = a.length()\n\tprint(r)\n\tr = Reference.new()\n\tvar wr = weakref(r)\n\tr = a.normalized()\n\tprint(r, \" \", wr.get_ref() == null)\n"
		  "\ta = a.normalized()\n\tvar d = Vector2(1, 1)\n\td = far.distance_to(d)\n\tprint(a, \" \", d, \" \", far.dot(Vector2(1, 0)), \" \", up.cross(Vector3(1, 0, 0)), \" \", far.distance_squared_to(far))\n"
		  "\tfor w in [Vector2(2, 1), Vector3(1, 2, 3), 5]:\n\t\tprint(dot_of(Vector2(1, 2), w))\n\tprint(Vector3(1, 2, 3).cross(Vector2(1, 1)))\n",
		  "2704163551.330566, 7.3125, 0.5547,-0.83205, 1,-3, 5433461189.27002, 29.522499, -6.6\n"
		  "699999988.079071, 0.49, -1,0, -1,0, 0, 0, 0.49\n"
		  "2256102800.369263, 5.09, -886484444.141388, -14.9, -6.97, 3.2, 8408329010.009766, 70.699997, -3.8\n"
		  "0, 0, 0, 0, 0, 0, 1000000000, 1, 0\n"
		  "5\n"
		  "3\n"
		  "3\n"
		  "SCRIPT ERROR: lengths (inline:9): Invalid call. Nonexistent function 'length' in base 'int'.\n"
		  "\n"
		  "10\n"
		  "0.6,0.8 False\n"
		  "0.6,0.8 48.60041 30 0, 0, -1 0\n"
		  "4\n"
		  "SCRIPT ERROR: dot_of (inline:11): Invalid type in function 'dot' in base 'Vector2'. Cannot convert argument 1 from Vector3 to Vector2.\n"
		  "\n"
		  "SCRIPT ERROR: dot_of (inline:11): Invalid type in function 'dot' in base 'Vector2'. Cannot convert argument 1 from int to Vector2.\n"
		  "\n"
		  "SCRIPT ERROR: run (inline:33): Invalid type in function 'cross' in base 'Vector3'. Cannot convert argument 1 from Vector2 to Vector3.\n"
		  "= null\n" },
		// A key of a large map found by has() and then read or written
		// while the map changes in between: the key erased (and put back),
		// another key erased, the map shared by another value and written
		// through it, the map cleared, and values whose release reads the
		// map by keys it holds, during an erase and during a clear (a key
		// still there, one already gone).
		{ "keys found by has and the map changed before they are read",
		  "class Noisy:\n\tvar n = 0\n\tvar reg = null\n\tvar key = \"\"\n"
		  "\tfunc _notification(what):\n\t\tif what == 1 and reg != null:\n\t\t\tprint(\"freed \", n, \" \", reg.has(key), \" \", reg.size())\n"
		  "\t\t\tif n % 4 == 0:\n\t\t\t\tprint(reg[key].n)\n"
		  "func peek(d, k):\n\treturn d[k]\n"
		  "func run():\n\tvar names = []\n\tfor i in range(20):\n\t\tnames.append(\"k\" + str(i))\n"
		  "\tvar reg = {}\n\tfor n in names:\n\t\treg[n] = 0\n"
		  "\tfor r in range(12):\n\t\tfor n in names:\n\t\t\tif reg.has(n):\n\t\t\t\treg[n] += 1\n"
		  "\tvar out = []\n\tvar k = names[3]\n"
		  "\tif reg.has(names[2]):\n\t\treg.erase(names[2])\n\t\tout.append(peek(reg, names[2]))\n"
		  "\tif reg.has(k):\n\t\treg.erase(k)\n\t\tout.append(reg.has(k))\n\t\tout.append(reg.size())\n\t\treg[k] = 5\n\t\treg[k] += 1\n\t\tout.append(reg[k])\n"
		  "\tif reg.has(names[4]):\n\t\treg.erase(names[5])\n\t\treg[names[4]] += 100\n\t\tout.append(reg[names[4]])\n"
		  "\tvar other = reg\n\tif reg.has(names[6]):\n\t\tother[names[6]] += 1000\n\t\tout.append([reg[names[6]], other[names[6]]])\n"
		  "\tvar dup = {}\n\tfor x in reg.keys():\n\t\tdup[x] = reg[x]\n\tif reg.has(names[7]):\n\t\tdup[names[7]] -= 1\n\t\tout.append([reg[names[7]], dup[names[7]]])\n"
		  "\tif reg.has(names[8]):\n\t\treg.clear()\n\t\tout.append(reg.has(names[8]))\n\t\tvar twin = {}\n\t\tfor n in names:\n\t\t\ttwin[n] = 50\n"
		  "\t\tfor n in names:\n\t\t\treg[n] = 1\n\t\tout.append([reg[names[8]], twin[names[8]]])\n"
		  "\tif reg.has(names[9]):\n\t\tfor n in names:\n\t\t\treg.erase(n)\n\t\tvar twin = {}\n\t\tfor n in names:\n\t\t\ttwin[n] = 60\n"
		  "\t\tfor n in names:\n\t\t\treg[n] = 3\n\t\tout.append([reg[names[9]], twin[names[9]]])\n"
		  "\tprint(out)\n"
		  "\tvar objs = {}\n\tfor i in range(20):\n\t\tvar o = Noisy.new()\n\t\to.n = i\n\t\to.reg = objs\n\t\to.key = names[(i + 1) % 20]\n\t\tobjs[names[i]] = o\n"
		  "\tfor r in range(12):\n\t\tfor n in names:\n\t\t\tif objs.has(n):\n\t\t\t\tobjs[n].n += 0\n"
		  "\tif objs.has(names[8]):\n\t\tobjs.erase(names[8])\n\t\tprint(objs.has(names[8]), \" \", objs[names[9]].n)\n"
		  "\tif objs.has(names[11]):\n\t\tobjs.erase(names[12])\n\t\tprint(objs[names[11]].n)\n"
		  "\tif objs.has(names[1]):\n\t\tobjs.clear()\n\t\tprint(objs.has(names[1]), \" \", objs.size())\n"
		  "\treturn reg.size()\n",
		  "SCRIPT ERROR: peek (inline:12): Invalid get index 'k2' (on base: 'Dictionary').\n"
		  ", False, 18, 6, 112, 1012, 1012, 12, 11, False, 1, 50, 3, 60\nfreed 8 True 20\n9\nFalse 9\nfreed 12 True 19\n13\n11\n"
		  "freed 0 True 18\n1\nfreed 1 True 18\nfreed 2 True 18\nfreed 3 True 18\nfreed 4 True 18\n5\nfreed 5 True 18\n"
		  "freed 6 True 18\nfreed 7 False 18\nfreed 9 True 18\nfreed 10 True 18\nfreed 11 False 18\nfreed 13 True 18\n"
		  "freed 14 True 18\nfreed 15 True 18\nfreed 16 True 18\n17\nfreed 17 True 18\nfreed 18 True 18\nFalse 0\n"
		  "freed 19 False 0\n= 20\n" },
		// Records read by a key held in a list or a dictionary (`var q =
		// book[ids[i]]`), the records replaced as they are read (each holds
		// an object that tells when it is freed), values of other kinds at
		// the same site (a list, a text, a number), a missing key, and a
		// return in the middle of the round.
		{ "records read by a key held elsewhere as they are replaced",
		  "class Noisy:\n\tvar n = 0\n\tfunc _notification(what):\n\t\tif what == 1:\n\t\t\tprint(\"freed \", n)\n"
		  "func rec(n):\n\tvar o = Noisy.new()\n\to.n = n\n\treturn {\"n\": n, \"o\": o}\n"
		  "func walk(book, ids, stop):\n\tvar s = 0\n\tfor i in range(ids.size()):\n\t\tvar q = book[ids[i]]\n"
		  "\t\tif typeof(q) == TYPE_DICTIONARY:\n\t\t\ts += q[\"n\"]\n\t\telse:\n\t\t\ts += 100\n"
		  "\t\tif i == stop:\n\t\t\treturn s\n\t\tbook[ids[i]] = rec(s)\n\t\tprint(\"step \", i, \" \", s)\n\treturn s\n"
		  "func by_map(book, keys):\n\tvar s = 0\n\tfor i in range(keys.size()):\n\t\tvar q = book[keys[i]]\n\t\tvar m = i * 2\n"
		  "\t\ts += q[\"n\"] + m\n\t\tbook[keys[i]] = 0\n\t\tprint(\"map \", i, \" \", s)\n\treturn s\n"
		  "func run():\n\tvar book = {\"a\": rec(1), \"b\": rec(2), \"c\": [3], \"d\": \"t\", \"e\": 5}\n"
		  "\tvar ids = [\"a\", \"b\", \"a\", \"c\", \"d\", \"e\", \"b\"]\n"
		  "\tprint(\"walk \", walk(book, ids, 100))\n\tprint(\"stop \", walk(book, ids, 2))\n"
		  "\tprint(\"missing \", walk(book, [\"a\", \"zz\", \"b\"], 100))\n"
		  "\tvar keys = {0: \"b\", 1: \"a\"}\n\tprint(\"by_map \", by_map(book, keys))\n"
		  "\tbook = null\n\treturn 0\n",
		  "step 0 1\nfreed 1\nstep 1 3\nstep 2 4\nfreed 1\nstep 3 104\nstep 4 204\nstep 5 304\nstep 6 307\nfreed 3\nwalk 307\n"
		  "step 0 4\nfreed 4\nstep 1 311\nfreed 307\nstop 315\nstep 0 4\n"
		  "SCRIPT ERROR: walk (inline:14): Invalid get index 'zz' (on base: 'Dictionary').\nfreed 4\nmissing \n"
		  "map 0 311\nfreed 311\nmap 1 317\nfreed 4\nby_map 317\nfreed 104\nfreed 204\nfreed 304\nfreed 2\n= 0\n" },
		// Objects read out of a list into locals, one by one (pair loops,
		// an element read again, rounds over a list cleared and refilled)
		// and into a local and a temporary holding the one before (an
		// element replaced as the loop reads it, kept or not): each freed
		// when the last of its holders moves on, in the order the stored
		// path frees them.
		{ "objects read out of a list into locals, freed as the locals move on",
		  "class Nz:\n"
		  "\tvar n = 0\n"
		  "\tvar x = 0.0\n"
		  "\tvar vx = 1.0\n"
		  "\tfunc _notification(what):\n"
		  "\t\tif what == 1:\n"
		  "\t\t\tprint(\"freed \", n)\n"
		  "func mk(n):\n"
		  "\tvar o = Nz.new()\n"
		  "\to.n = n\n"
		  "\to.x = float(n % 4)\n"
		  "\treturn o\n"
		  "func pairs(l):\n"
		  "\tvar s = 0\n"
		  "\tfor i in range(l.size()):\n"
		  "\t\tvar a = l[i]\n"
		  "\t\tfor j in range(i + 1, l.size()):\n"
		  "\t\t\tvar b = l[j]\n"
		  "\t\t\tvar dx = a.x - b.x\n"
		  "\t\t\tif dx > -1.5 and dx < 1.5:\n"
		  "\t\t\t\tvar t = a.vx\n"
		  "\t\t\t\ta.vx = b.vx\n"
		  "\t\t\t\tb.vx = t + 1.0\n"
		  "\t\t\t\ts += 1\n"
		  "\treturn s\n"
		  "func again(l, k):\n"
		  "\tvar c = 0.0\n"
		  "\tfor j in range(3):\n"
		  "\t\tvar e = l[k]\n"
		  "\t\tc += e.vx\n"
		  "\treturn c\n"
		  "func rounds(l):\n"
		  "\tvar s = 0\n"
		  "\tfor r in range(3):\n"
		  "\t\tfor j in range(l.size()):\n"
		  "\t\t\tvar b = l[j]\n"
		  "\t\t\tvar dx = b.x - 1.0\n"
		  "\t\t\tif dx > -0.5 and dx < 0.5:\n"
		  "\t\t\t\ts += 1\n"
		  "\t\tprint(\"round \", r, \" \", s)\n"
		  "\t\tif r == 0:\n"
		  "\t\t\tl.clear()\n"
		  "\t\telse:\n"
		  "\t\t\tl.append(mk(10 + r))\n"
		  "\treturn s\n"
		  "func swap_out(l):\n"
		  "\tvar s = 0\n"
		  "\tfor j in range(l.size()):\n"
		  "\t\tvar b = l[j]\n"
		  "\t\tvar dx = b.x - 1.0\n"
		  "\t\tl[j] = mk(20 + j)\n"
		  "\t\tif dx > -0.5:\n"
		  "\t\t\ts += 1\n"
		  "\tprint(\"swapped\")\n"
		  "\treturn s\n"
		  "func keep_last(l):\n"
		  "\tvar last = null\n"
		  "\tfor k in range(l.size()):\n"
		  "\t\tvar e = l[k]\n"
		  "\t\tl[k] = k\n"
		  "\t\tlast = e\n"
		  "\tprint(\"kept\")\n"
		  "\treturn last.n\n"
		  "func shown(l):\n"
		  "\tfor i in range(l.size()):\n"
		  "\t\tvar o = l[i]\n"
		  "\t\tprint(\"at \", o.n)\n"
		  "\t\tl[i] = 0\n"
		  "\treturn l.size()\n"
		  "func run():\n"
		  "\tvar l = [mk(0), mk(1), mk(2), mk(3), mk(5)]\n"
		  "\tprint(\"pairs \", pairs(l), \" \", l[1].vx)\n"
		  "\tprint(\"again \", again(l, 2))\n"
		  "\tprint(\"pairs \", pairs([l[0], l[1], l[2], \"t\"]))\n"
		  "\tprint(\"swap \", swap_out(l))\n"
		  "\tprint(\"rounds \", rounds(l))\n"
		  "\tprint(\"last \", keep_last([mk(30), mk(31), mk(32)]))\n"
		  "\tprint(\"shown \", shown([mk(40), mk(41), mk(42)]))\n"
		  "\tl[0] = 2.5\n"
		  "\tprint(\"pairs \", pairs(l))\n"
		  "\tl = null\n"
		  "\treturn 0\n",
		  "pairs 6 2\nagain 6\nSCRIPT ERROR: pairs (inline:20): Invalid get index 'x' (on base: 'String').\npairs \nfreed 0\nswapped\nswap 4\n"
		  "round 0 1\nfreed 20\nfreed 21\nfreed 22\nfreed 23\nfreed 24\nround 1 1\nround 2 1\nrounds 1\nfreed 1\nfreed 2\nfreed 30\nkept\nlast 32\n"
		  "freed 31\nfreed 32\nat 40\nfreed 40\nat 41\nat 42\nshown 3\nfreed 11\n"
		  "SCRIPT ERROR: pairs (inline:20): Invalid get index 'x' (on base: 'float').\npairs \nfreed 12\nfreed 41\nfreed 42\nfreed 3\nfreed 5\n= 0\n" },
		// floor, ceil, sqrt, abs, min and max of reals in a member, a
		// local and a list element, and at one site of arguments whose kind
		// changes (an int, a real past single precision, a negative zero, a
		// text, which fails): abs, min and max work in single precision.
		{ "built-in functions of reals and of other kinds",
		  "var sm = -2.5\n"
		  "func run():\n\tvar third = 1.0 / 3.0\n\tvar l = [2.25, -1.25]\n"
		  "\tprint(floor(third * 3.0 + 0.5), \" \", ceil(l[1]), \" \", sqrt(l[0]), \" \", abs(sm), \" \", min(sm, -1.0), \" \", max(l[1], sm))\n"
		  "\tprint(abs(-third) == third, \" \", min(third, 1.0) == third, \" \", max(-third, -1.0) == -third, \" \", floor(third) == 0, \" \", sqrt(third) * sqrt(third) - third < 1e-15)\n"
		  "\tvar m = min(1, 2)\n\tvar f = floor(3)\n\tprint(typeof(m) == TYPE_INT, \" \", typeof(f) == TYPE_REAL, \" \", min(2, -0.5), \" \", max(0.25, 1))\n"
		  "\tfor v in [2.5, -3, 1e30 * 1e10, -0.0, \"4\"]:\n\t\tprint(floor(v), \" \", abs(v), \" \", min(v, 1.0), \" \", max(-1.0, v))\n"
		  "\treturn 0\n",
		  "1 -1 1.5 2.5 -2.5 -1.25\nFalse False False True True\nTrue True -0.5 1\n2 2.5 1 2.5\n-3 3 -3 -1\n10000000150474662198766888550400000000000 inf 1 inf\n-0 0 -0 -0\n"
		  "SCRIPT ERROR: run (inline:12): Invalid type in built-in function 'floor'. Cannot convert argument 1 from String to float.\n= null\n" },
		// The same functions and clamp at sites whose arguments are ints,
		// reals and both in turn (ints give ints, a mix gives a real), from
		// locals, members, constants and list elements, abs of the least
		// int wrapping, a result over a local that holds a text, and a
		// text among the arguments, which fails.
		{ "built-in functions of ints and of mixed kinds",
		  "var lo = 0\n"
		  "func f(a, b, c):\n\treturn [abs(a), floor(a), sqrt(c), min(a, b), max(b, a), clamp(a, b, c), clamp(c, lo, 10)]\n"
		  "func run():\n\tvar m = -2147483648\n\tvar t = \"text\"\n\tvar l = [3, -4.5]\n"
		  "\tprint(abs(m), \" \", abs(m + 1), \" \", min(m, 5), \" \", max(m, -1), \" \", clamp(m, -3, 3), \" \", clamp(7, l[0], 5))\n"
		  "\tt = clamp(l[1], -3, 3)\n\tprint(t, \" \", typeof(clamp(2, 1, 3)) == TYPE_INT, \" \", typeof(clamp(2, 1.0, 3)) == TYPE_REAL, \" \", typeof(abs(-2)) == TYPE_INT)\n"
		  "\tfor v in [[-3, 1, 9], [2.5, 1, 2], [5, 6.5, 8], [-0.0, -1, 0.25], [16777217, 0, 16777217.0], [1, 2, \"3\"]]:\n"
		  "\t\tprint(f(v[0], v[1], v[2]))\n"
		  "\treturn 0\n",
		  "-2147483648 2147483647 -2147483648 -1 -3 5\n-3 True True True\n3, -3, 3, -3, 1, 1, 9\n2.5, 2, 1.414214, 1, 2.5, 2, 2\n"
		  "5, 5, 2.828427, 5, 6.5, 6.5, 8\n0, -0, 0.5, -1, -0, -0, 0.25\n16777217, 16777217, 4096, 0, 16777217, 16777216, 10\n"
		  "SCRIPT ERROR: f (inline:4): Invalid type in built-in function 'sqrt'. Cannot convert argument 1 from String to float.\n\n= 0\n" },
		// A float of an element read where it lies (`p[i].x`): vector,
		// vector3 and colour arrays and a list's vectors and colour, each
		// component of each kind, members a kind lacks, elements of other
		// kinds, indexes out of range and of another kind.
		{ "components of array elements",
		  "func cx(a, i):\n\treturn a[i].x\nfunc cy(a, i):\n\treturn a[i].y\nfunc cz(a, i):\n\treturn a[i].z\nfunc cg(a, i):\n\treturn a[i].g\n"
		  "func run():\n\tvar v2 = Vector2Array([Vector2(1.5, -2), Vector2(3, 4.25)])\n\tvar v3 = Vector3Array([Vector3(1, 2, 3.5)])\n"
		  "\tvar c = ColorArray([Color(0.5, 0.25, 1)])\n\tvar l = [Vector2(7, 8), Vector3(9, 10, 11), Color(0.75, 0.125, 0), 5, \"s\", null]\n"
		  "\tvar out = [cx(v2, 0), cy(v2, 1), cx(v2, 1.0), cz(v2, 0), cx(v2, 2), cy(v2, -1)]\n"
		  "\tout += [cx(v3, 0), cy(v3, 0), cz(v3, 0), cg(v3, 0), cg(c, 0), cx(c, 0)]\n"
		  "\tout += [cx(l, 0), cy(l, 1), cz(l, 1), cg(l, 2), cz(l, 0), cx(l, 3), cx(l, 4), cx(l, 5), cx(l, 6)]\n"
		  "\tl[0] = Vector3(-1, -2, -3)\n\tout += [cz(l, 0), cx(IntArray([1]), 0)]\n"
		  "\treturn out\n",
		  "SCRIPT ERROR: cz (inline:7): Invalid get index 'z' (on base: 'Vector2').\n"
		  "SCRIPT ERROR: cx (inline:3): Invalid get index '2' (on base: 'Vector2Array').\n"
		  "SCRIPT ERROR: cy (inline:5): Invalid get index '-1' (on base: 'Vector2Array').\n"
		  "SCRIPT ERROR: cg (inline:9): Invalid get index 'g' (on base: 'Vector3').\n"
		  "SCRIPT ERROR: cx (inline:3): Invalid get index 'x' (on base: 'Color').\n"
		  "SCRIPT ERROR: cz (inline:7): Invalid get index 'z' (on base: 'Vector2').\n"
		  "SCRIPT ERROR: cx (inline:3): Invalid get index 'x' (on base: 'int').\n"
		  "SCRIPT ERROR: cx (inline:3): Invalid get index 'x' (on base: 'String').\n"
		  "SCRIPT ERROR: cx (inline:3): Invalid get index 'x' (on base: 'Nil').\n"
		  "SCRIPT ERROR: cx (inline:3): Invalid get index '6' (on base: 'Array').\n"
		  "SCRIPT ERROR: cx (inline:3): Invalid get index 'x' (on base: 'int').\n"
		  "= [1.5, 4.25, 3, null, null, null, 1, 2, 3.5, null, 0.25, null, 7, 10, 11, 0.125, null, null, null, null, null, -3, null]\n" },
		// A list's element at an int array's element (`l[ia[i]]`): plain
		// values of each kind, values that are not plain (a text, a list),
		// keys out of either's range, a negative key, elements replaced by
		// other kinds between reads, a target that held a text, and a
		// vector array and a dictionary at the same site.
		{ "list elements at an int array's element",
		  "func pick(l, ia, i):\n\treturn l[ia[i]]\n"
		  "func into(l, ia):\n\tvar r = \"none\"\n\tvar s = []\n\tfor i in range(ia.size()):\n\t\tr = l[ia[i]]\n\t\ts.append(r)\n\treturn s\n"
		  "func run():\n\tvar l = [Vector2(1, 2), 3, 4.5, \"t\", [6], Color(1, 0, 0), null, true]\n"
		  "\tvar ia = IntArray([0, 1, 2, 3, 4, 5, 6, 7, 8, -1])\n\tvar out = []\n"
		  "\tfor i in range(ia.size()):\n\t\tout.append(pick(l, ia, i))\n"
		  "\tout.append(pick(l, ia, 10))\n\tprint(into(l, IntArray([1, 3, 0, 7, 4, 2])))\n"
		  "\tl[1] = \"now\"\n\tl[3] = 9\n\tprint(into(l, IntArray([1, 3])))\n"
		  "\tout.append(pick(Vector2Array([Vector2(5, 6)]), IntArray([0]), 0))\n\tout.append(pick({0: \"d\", 1: 2}, IntArray([1]), 0))\n"
		  "\treturn out\n",
		  "SCRIPT ERROR: pick (inline:3): Invalid get index '8' (on base: 'Array').\n"
		  "SCRIPT ERROR: pick (inline:3): Invalid get index '-1' (on base: 'Array').\n"
		  "SCRIPT ERROR: pick (inline:3): Invalid get index '10' (on base: 'IntArray').\n"
		  "3, t, 1,2, True, 6, 4.5\nnow, 9\n"
		  "= [Vector2(1,2), 3, 4.5, \"t\", [6], Color(1,0,0,1), null, true, null, null, null, Vector2(5,6), 2]\n" },
		// Functions reached through base scripts, one and two levels down,
		// past a level that replaces some of them: by names held in values
		// at one site over four classes and three names (more than the site
		// keeps), at a call site over the same classes, by a constant name,
		// through callv and a FuncRef, and on an object whose script is
		// replaced between calls.
		{ "inherited functions by name and at call sites",
		  "class A:\n"
		  "\tfunc f(v):\n\t\treturn v + 1\n\tfunc g(v):\n\t\treturn v * 2\n\tfunc h(v):\n\t\treturn \"A\" + str(v)\n"
		  "class B extends A:\n"
		  "\tfunc g(v):\n\t\treturn v * 3\n"
		  "class C extends B:\n"
		  "\tfunc h(v):\n\t\treturn \"C\" + str(v)\n"
		  "class D extends A:\n"
		  "\tvar z = 0\n"
		  "func run():\n"
		  "\tvar objs = [A.new(), B.new(), C.new(), D.new()]\n"
		  "\tvar names = [\"f\", \"g\", \"h\"]\n"
		  "\tvar out = []\n"
		  "\tfor i in range(24):\n"
		  "\t\tvar o = objs[i % 4]\n"
		  "\t\tout.append(o.call(names[i / 4 % 3], i))\n"
		  "\t\tout.append(o.g(i))\n"
		  "\tprint(out)\n"
		  "\tout = []\n"
		  "\tvar fr = funcref(objs[2], \"f\")\n"
		  "\tfor i in range(3):\n"
		  "\t\tout.append(fr.call_func(i))\n"
		  "\t\tout.append(objs[3].call(\"g\", i))\n"
		  "\t\tout.append(objs[2].callv(\"g\", [i]))\n"
		  "\tvar x = C.new()\n"
		  "\tfor i in range(4):\n"
		  "\t\tif i == 2:\n"
		  "\t\t\tx.set_script(D)\n"
		  "\t\tout.append(x.call(names[2], i))\n"
		  "\t\tout.append(x.h(i))\n"
		  "\t\tout.append(x.call(\"g\", i))\n"
		  "\tprint(out)\n",
		  "1, 0, 2, 3, 3, 6, 4, 6, 8, 8, 15, 15, 18, 18, 14, 14, A8, 16, A9, 27, C10, 30, A11, 22, 13, 24, 14, 39, 15, 42, 16, 30, "
		  "32, 32, 51, 51, 54, 54, 38, 38, A20, 40, A21, 63, C22, 66, A23, 46\n"
		  "1, 0, 0, 2, 2, 3, 3, 4, 6, C0, C0, 0, C1, C1, 3, A2, A2, 4, A3, A3, 6\n= null\n" },
		// Text keys made at run time, not stored from the same text: "ab"
		// and "bA" share a hash, so either may stand first on the other's
		// chain; a key not there, a new one written, a large map with a
		// finder and a missing key's report.
		{ "text keys made at run time, two of one hash",
		  "func mk(a, b):\n\treturn a + b\n"
		  "func run():\n\tvar d = {\"ab\": 1, \"bA\": 2}\n\tvar e = {\"bA\": 3, \"ab\": 4}\n"
		  "\tvar k1 = mk(\"a\", \"b\")\n\tvar k2 = mk(\"b\", \"A\")\n"
		  "\tprint(k1.hash() == k2.hash(), \" \", d[k1], \" \", d[k2], \" \", e[k1], \" \", e[k2], \" \", d.has(k2), \" \", e.has(mk(\"a\", \"c\")))\n"
		  "\td[k2] += 10\n\te[k1] -= 1\n\td[mk(\"x\", \"y\")] = 7\n\tif e.has(mk(\"b\", \"A\")):\n\t\te[mk(\"b\", \"A\")] += 100\n"
		  "\tprint(d[\"ab\"], \" \", d[\"bA\"], \" \", d[\"xy\"], \" \", e[\"ab\"], \" \", e[\"bA\"], \" \", d.size())\n"
		  "\tvar big = {}\n\tfor i in range(40):\n\t\tbig[\"k\" + str(i)] = i\n\tbig[\"bA\"] = 200\n\tbig[\"ab\"] = 100\n"
		  "\tvar s = 0\n\tfor j in range(3):\n\t\tfor i in range(40):\n\t\t\tvar k = \"k\" + str(i)\n\t\t\tif big.has(k):\n\t\t\t\ts += big[k]\n\t\t\t\tbig[k] += 1\n"
		  "\tprint(s, \" \", big[k1], \" \", big[k2], \" \", big.has(mk(\"k\", \"40\")), \" \", big[mk(\"k\", \"39\")])\n"
		  "\treturn d[mk(\"q\", \"q\")]\n",
		  "True 1 2 4 3 True False\n1 12 7 3 103 3\n2460 100 200 False 42\n"
		  "SCRIPT ERROR: run (inline:29): Invalid get index 'qq' (on base: 'Dictionary').\n= null\n" },
		// A record's text read by name into a local (`var k = r.kind`, also
		// `c = r["kind"]`): over the same text, another text, a number;
		// a list and a number read the same way, the list still the
		// record's; a script object's text member; a missing key reported.
		{ "texts read by name into locals",
		  "class Box:\n\tvar kind = \"box\"\n"
		  "func run():\n\tvar recs = [{\"kind\": \"a\", \"n\": 1, \"l\": [1]}, {\"kind\": \"b\" + str(2), \"n\": 2, \"l\": [3]}, {\"kind\": \"a\", \"n\": 3, \"l\": []}]\n"
		  "\tvar out = []\n\tvar c = 5\n"
		  "\tfor r in recs:\n\t\tvar k = r.kind\n\t\tout.append(k)\n\t\tc = r[\"kind\"]\n\t\tout.append(c + k)\n"
		  "\t\tvar l = r.l\n\t\tl.append(9)\n\t\tvar m = r.n\n\t\tout.append(m)\n"
		  "\tvar b = Box.new()\n\tvar t = b.kind\n\tb.kind = \"lid\"\n\tout.append(t + b.kind)\n"
		  "\tprint(out, \" \", recs[0][\"l\"], \" \", recs[2].l, \" \", c)\n"
		  "\tvar bad = {\"n\": 1}\n\tvar k2 = bad.kind\n\treturn k2\n",
		  "a, aa, 1, b2, b2b2, 2, a, aa, 3, boxlid 1, 9 9 a\n"
		  "SCRIPT ERROR: run (inline:23): Invalid get index 'kind' (on base: 'Dictionary').\n= null\n" },
		// A record's field as the key of another lookup and as the list
		// read from (`totals[r.kind]`, `r.tags[0]`, `a[r.i]`); a record
		// keyed by its own field; a record replaced between rounds; a
		// missing field reported.
		{ "record fields as keys and as lists",
		  "func run():\n\tvar totals = {\"a\": 0, \"b2\": 0}\n\tvar arr = [10, 20]\n"
		  "\tvar recs = [{\"kind\": \"a\", \"v\": 2, \"tags\": [\"x\", \"yy\"], \"i\": 1}, {\"kind\": \"b\" + str(2), \"v\": 5, \"tags\": [\"zzz\"], \"i\": 0}]\n"
		  "\tvar s = 0\n"
		  "\tfor j in range(2):\n\t\tfor r in recs:\n\t\t\tvar x = totals[r.kind]\n\t\t\ttotals[r.kind] = x + r.v\n"
		  "\t\t\tvar t = r.tags[0]\n\t\t\ts += t.length() + arr[r.i] + totals[r.kind]\n"
		  "\t\trecs[0] = {\"kind\": \"b2\", \"v\": 1, \"tags\": [\"q\"], \"i\": 0}\n"
		  "\tvar own = {\"k\": \"k\", \"n\": [4]}\n\tvar y = own[own.k]\n\tvar z = own.n[0]\n"
		  "\tprint(s, \" \", totals[\"a\"], \" \", totals[\"b2\"], \" \", y, \" \", z)\n"
		  "\tvar w = totals[own.nope]\n\treturn w\n",
		  "82 2 11 k 4\nSCRIPT ERROR: run (inline:18): Invalid get index 'nope' (on base: 'Dictionary').\n= null\n" },
		// Compound updates at computed indices (`a[y * w + x] += v`): of
		// typed arrays, a list whose elements change kind, a dictionary
		// under a built text key, a member's array and another object's,
		// with every operator, a negated, inverted and real index, and an
		// index holding a call, which runs for the read and again for the
		// write; then a division by zero in an index and an index out of
		// range, each reported once.
		{ "compound updates at computed indices",
		  "class Holder:\n\tvar cells = [0, 0, 0]\n"
		  "var row = 1\nvar grid = IntArray()\n"
		  "func at(k):\n\tprint(\"at \", k)\n\treturn k\n"
		  "func past(v, w):\n\tv[w + 1] += Vector2(1, 1)\n\treturn v\n"
		  "func run():\n\tvar w = 3\n\tvar ints = IntArray()\n\tints.resize(6)\n\tvar reals = FloatArray()\n\treals.resize(4)\n"
		  "\tvar vecs = Vector2Array()\n\tvecs.resize(3)\n\tgrid.resize(6)\n\tvar h = Holder.new()\n"
		  "\tfor y in range(2):\n\t\tfor x in range(3):\n"
		  "\t\t\tints[y * w + x] += y * 10 + x\n\t\t\tints[(y * w + x + 1) % 6] *= 2\n"
		  "\t\t\treals[(x + y) % 4] -= 0.5\n\t\t\tvecs[x - y + y] += Vector2(x, y)\n\t\t\tvecs[(x + 1) % w] *= 0.5\n"
		  "\t\t\tgrid[row * w + x - y] |= 1 << x\n\t\t\th.cells[w - 1 - x] += y + 1\n"
		  "\tvar list = [1, \"a\", Vector2(1, 2), 4]\n"
		  "\tfor k in range(2):\n\t\tlist[w - 3] += 1\n\t\tlist[w - 2] += \"b\"\n\t\tlist[w - 1] *= 2\n\t\tlist[-w + 6] /= 2.0\n"
		  "\tvar d = {\"k1\": 1, 3: 2}\n\tvar s = \"1\"\n\td[\"k\" + s] += 5\n\td[w * 1] -= 7\n"
		  "\tints[w ^ 1] ^= 7\n\tints[w & 1] &= 6\n\tints[1 << 1] >>= 1\n\tints[w >> 1] <<= 3\n\tints[-(-w)] %= 4\n\tints[~(-w)] -= 1\n\tints[w * 0.5] += 1\n"
		  "\tints[at(1) + 0] += 100\n"
		  "\tprint(ints, \" \", reals, \" \", vecs[0], \" \", vecs[1], \" \", vecs[2], \" \", grid, \" \", h.cells, \" \", list, \" \", d[\"k1\"], \" \", d[3])\n"
		  "\tprint(past(vecs, w))\n\tvar z = 0\n\tprint(\"before\")\n\tints[w / z] += 1\n\treturn ints\n",
		  "at 1\nat 1\n0, 101, 1, 2, 11, 12 -0.5, -1, -1, -0.5 0,0.5 1.5,1 3,1 0, 0, 1, 3, 6, 4 3, 3, 3 3, abb, 4,8, 1 6 -5\n"
		  "SCRIPT ERROR: past (inline:10): Invalid get index '4' (on base: 'Vector2Array').\n\n"
		  "before\nSCRIPT ERROR: run (inline:53): Division By Zero in operator '/'.\n= null\n" },
		// Totals kept by a key a local holds and counted by an int a local
		// holds (`totals[c] += v`, `-= v`): text and int keys, a real
		// total, a count that is a real or a text, a total that is a list,
		// the int edge; then fields written under literal keys over ints,
		// texts and lists, a key put in anew, the record copied before the
		// writes (the copy shares it), one of the sixteen-key size that
		// gets a finder; a field read over a slot that held a text; a
		// missing key reported.
		{ "totals counted by locals and fields written by literal keys",
		  "func add(d, k, v):\n\td[k] += v\n\treturn d[k]\n"
		  "func sub(d, k, v):\n\td[k] -= v\n\treturn d[k]\n"
		  "func nf_text():\n\treturn \"made\" + str(2)\n"
		  "func run():\n\tvar out = []\n\tvar totals = {\"a\": 1, 7: 2, \"r\": 0.5, \"l\": [1], \"e\": 2147483647}\n"
		  "\tvar keys = [\"a\", 7, \"r\", \"a\", \"e\"]\n"
		  "\tfor i in range(5):\n\t\tvar c = keys[i]\n\t\tvar v = i + 3\n\t\ttotals[c] += v\n\t\ttotals[c] -= 1\n\t\tout.append(totals[c])\n"
		  "\tout.append(add(totals, \"a\", 2.5))\n\tout.append(sub(totals, 7, 9))\n\tout.append(add(totals, \"l\", [2]))\n"
		  "\tvar big = {}\n\tfor i in range(20):\n\t\tbig[\"k\" + str(i)] = i\n"
		  "\tvar rec = {\"n\": 1, \"name\": \"x\", \"tags\": [1]}\n\tvar alias = rec\n"
		  "\tfor i in range(40):\n\t\tbig[\"k7\"] = i\n\t\tbig[\"k19\"] = big[\"k7\"] + 1\n"
		  "\trec[\"n\"] = 5\n\trec[\"name\"] = 6\n\trec[\"tags\"] = \"t\"\n\trec[\"new\"] = [3]\n\trec[\"n\"] = \"five\"\n"
		  "\tvar s = rec.name\n\tout.append(s)\n\tvar t = \"held\" + str(1)\n\tt = alias[\"name\"]\n\tvar u = nf_text()\n\tu = alias[\"n\"]\n\tout.append(t + 1)\n\tout.append(u)\n"
		  "\tout.append(big[\"k7\"])\n\tout.append(big[\"k19\"])\n\tout.append(big.size())\n\tout.append(alias)\n"
		  "\tprint(out)\n\tprint(add(totals, \"a\", \"x\"))\n\tprint(sub(totals, \"gone\", 1))\n\treturn totals\n",
		  "3, 5, 4.5, 8, -2147483643, 10.5, -4, 1, 2, 6, 7, five, 39, 40, 20, (n:five), (name:6), (new:3), (tags:t)\n"
		  "SCRIPT ERROR: add (inline:3): Invalid operands 'float' and 'String' in operator '+'.\n\n"
		  "SCRIPT ERROR: sub (inline:6): Invalid get index 'gone' (on base: 'Dictionary').\n\n"
		  "= {(\"a\":10.5), (\"e\":-2147483643), (\"l\":[1, 2]), (\"r\":4.5), (7:-4)}\n" },
		// Fields of dictionaries held in a list read in one step
		// (`recs[i]["n"]`, `recs[i].name`): ints, reals, texts read over
		// the last round's text, a list field, a record replaced between
		// rounds; an element of another kind, a missing field and an index
		// out of range reported as the stored reads report them.
		{ "fields of records held in a list",
		  "func field(recs, i):\n\treturn recs[i][\"n\"]\n"
		  "func run():\n\tvar recs = [{\"n\": 1, \"name\": \"ab\", \"w\": 0.5}, {\"n\": 2, \"name\": \"c\" + str(3), \"w\": 2}, 7, {\"name\": \"z\", \"l\": [4, 5]}]\n"
		  "\tvar s = 0\n\tvar out = \"\"\n"
		  "\tfor j in range(3):\n\t\tfor i in range(2):\n"
		  "\t\t\ts += recs[i][\"n\"] * 10 + recs[i].n\n\t\t\tout += recs[i][\"name\"] + str(recs[i].w) + \",\"\n"
		  "\t\trecs[1] = {\"n\": j + 5, \"name\": \"d\", \"w\": 1.5}\n"
		  "\tvar t = recs[3][\"name\"]\n\tvar u = recs[3].l\n"
		  "\tprint(s, \" \", out, \" \", t, u, \" \", recs[3][\"l\"][1])\n"
		  "\tprint(field(recs, 0), \" \", field(recs, 2), \" \", field(recs, 3), \" \", field(recs, 9))\n"
		  "\treturn recs[3].n\n",
		  "176 ab0.5,c32,ab0.5,d1.5,ab0.5,d1.5, z4, 5 5\n"
		  "SCRIPT ERROR: field (inline:3): Invalid get index 'n' (on base: 'int').\n"
		  "SCRIPT ERROR: field (inline:3): Invalid get index 'n' (on base: 'Dictionary').\n"
		  "SCRIPT ERROR: field (inline:3): Invalid get index '9' (on base: 'Array').\n"
		  "1   \nSCRIPT ERROR: run (inline:17): Invalid get index 'n' (on base: 'Dictionary').\n= null\n" },
		// A loop over a list read by a built text, with locals declared
		// before it: its counter's slot holds the key's text when the loop
		// starts, which goes as the loop's first step writes the counter;
		// lists of numbers, texts and none, and a dictionary.
		{ "loops started over a text left in the counter's slot",
		  "func run():\n\tvar keys = [\"a\" + str(1), \"b\" + str(1), \"c\" + str(1), \"d\" + str(1)]\n"
		  "\tvar d = {keys[0]: [1, 2], keys[1]: [], keys[2]: [\"x\" + str(3), \"y\"], keys[3]: {\"p\": 5}}\n"
		  "\tvar out = []\n"
		  "\tfor k in range(5):\n\t\tvar l = d[keys[k % 4]]\n\t\tvar j = 0\n"
		  "\t\tfor x in l:\n\t\t\tout.append(x)\n\t\t\tj += 1\n\t\tout.append(j)\n"
		  "\treturn out\n",
		  "= [1, 2, 2, 0, \"x3\", \"y\", 2, \"p\", 1, 1, 2, 2]\n" },
		// New instances of classes whose members start from constants: each
		// its own values (a list its own too), a subclass's base members
		// set, arguments refused without _init, and a class attached to an
		// object.
		{ "instances made from constant member values",
		  "class P:\n\tvar a = 1\n\tvar b = 2.5\n\tvar s = \"x\"\n\tvar v = Vector2(1, 2)\n\tvar n\n\tvar l = []\n\tvar t = true setget set_t\n"
		  "\tfunc set_t(x):\n\t\tt = [x]\n"
		  "class Q extends P:\n\tvar c = 3\n"
		  "func run():\n\tvar p = P.new()\n\tvar q = P.new()\n"
		  "\tp.a += 1\n\tp.s += \"y\"\n\tp.l.append(1)\n\tp.v.x = 5\n"
		  "\tprint(p.a, \" \", q.a, \" \", p.b, \" \", p.s, \" \", q.s, \" \", p.l.size(), \" \", q.l.size(), \" \", p.v, \" \", q.v, \" \", q.n == null, \" \", q.t)\n"
		  "\tvar r = Q.new()\n\tprint(r.a, \" \", r.c, \" \", r.s)\n"
		  "\tvar o = Reference.new()\n\to.set_script(P)\n\tprint(o.a, \" \", o.s)\n"
		  "\treturn P.new(1)\n",
		  "2 1 2.5 xy x 1 0 5,2 1,2 True True\n1 3 x\n1 x\n"
		  "ERROR: Condition ' err.error!=Variant::CallError::CALL_OK ' is true. returned: __null\n= null\n" },
		// A walk's step to the next link, `s = o` then `o = o.next` (or
		// `o = s.next`), run as one step: links ending in null, an int, a
		// text, a list and a vector; s holding a text first; two links
		// holding each other, where s ends on the link the member read
		// gives. Every link is freed once, when its last holder lets go.
		{ "a walk's step to the next link over links of every kind",
		  LINKED_NOISY_NODES
		  "func link(n, next):\n\tvar l = Noisy.new()\n\tl.n = n\n\tl.next = next\n\treturn l\n"
		  "func walk(head):\n\tvar s = head\n\tvar o = s.next\n"
		  "\twhile typeof(o) == typeof(s):\n\t\tprint(\"at \", o.n)\n\t\ts = o\n\t\to = o.next\n"
		  "\tprint(\"stop \", s.n, \" \", o)\n"
		  "func walk_by_s(head):\n\tvar s = \"text\"\n\tvar o = head\n"
		  "\tfor k in range(2):\n\t\ts = o\n\t\to = s.next\n"
		  "\tprint(\"stop \", s.n, \" \", o.length())\n"
		  "func run():\n"
		  "\twalk(link(1, link(2, link(3, null))))\n"
		  "\twalk(link(4, link(5, 7)))\n"
		  "\twalk(link(6, link(7, \"end\")))\n"
		  "\twalk(link(8, link(9, [1])))\n"
		  "\twalk(link(10, link(11, Vector2(1, 2))))\n"
		  "\twalk_by_s(link(12, link(13, \"\")))\n"
		  "\tvar a = link(14, null)\n\tvar b = link(15, a)\n\ta.next = b\n"
		  "\tvar s = a\n\tvar o = b\n"
		  "\tfor i in range(3):\n\t\ts = o\n\t\to = o.next\n"
		  "\tprint(s.n, \" \", o.n)\n"
		  "\ta.next = null\n",
		  "at 2\nat 3\nstop 3 \nfreed 1\nfreed 2\nat 5\nstop 5 7\nfreed 4\nfreed 5\nat 7\nstop 7 end\nfreed 3\nfreed 6\nfreed 7\n"
		  "at 9\nstop 9 1\nfreed 8\nfreed 9\nat 11\nstop 11 1,2\nfreed 10\nfreed 11\nstop 13 0\nfreed 12\nfreed 13\n15 14\nfreed 15\nfreed 14\n= null\n" },
		// The same step where s holds the last count of the link it leaves:
		// its release runs a script, which cuts the walk at the next link,
		// before the member step reads it.
		{ "a walk's step that frees the link it leaves",
		  "class Cut:\n\tvar n = 0\n\tvar next = null\n\tfunc _notification(what):\n\t\tif what == 1:\n"
		  "\t\t\tprint(\"freed \", n)\n\t\t\tif next != null:\n\t\t\t\tnext.next = null\n"
		  "func chain():\n\tvar h = null\n\tfor i in range(4):\n\t\tvar z = Cut.new()\n\t\tz.n = 3 - i\n\t\tz.next = h\n\t\th = z\n\treturn h\n"
		  "func run():\n\tvar s = chain()\n\tvar o = s.next\n"
		  "\twhile o != null:\n\t\tprint(\"at \", o.n)\n\t\ts = o\n\t\to = o.next\n"
		  "\tprint(\"end \", s.n)\n",
		  "at 1\nfreed 0\nfreed 2\nfreed 3\nend 1\nfreed 1\n= null\n" },
		// Records found by name and read into locals whose slots the
		// temporaries of the reads before reuse: a text field read over a
		// temporary that still holds a record a later local keeps, a
		// number over one that holds the record it lies in (the last share
		// of a call's result among them); records replaced, erased and
		// made again between rounds, fields that change kind.
		{ "record fields read over temporaries that held records",
		  "func rec(n, p):\n\treturn {\"name\": n, \"price\": p}\n"
		  "func run():\n"
		  "\tvar east = {\"salt\": rec(\"salt\", 3), \"iron\": rec(\"iron\", 5)}\n"
		  "\tvar west = {\"salt\": rec(\"salt\", 9), \"iron\": rec(\"iron\", 1)}\n"
		  "\tvar cargo = [{\"good\": \"salt\"}, {\"good\": \"iron\"}, {\"good\": \"salt\"}]\n"
		  "\tvar out = \"\"\n"
		  "\tfor k in range(7):\n"
		  "\t\tvar i = k % 3\n\t\tvar c = cargo[i]\n\t\tvar g = c.good\n\t\tvar a = east[g]\n\t\tvar b = west[g]\n"
		  "\t\tif a.price < b.price:\n\t\t\ta[\"price\"] += 1\n\t\telse:\n\t\t\tb[\"price\"] += 2\n"
		  "\t\tout += g + str(a.price) + \"/\" + str(b[\"price\"]) + \" \"\n"
		  "\t\tif k == 2:\n\t\t\teast[\"salt\"] = rec(\"salt\", 20)\n"
		  "\t\tif k == 4:\n\t\t\twest.erase(\"iron\")\n\t\t\twest[\"iron\"] = {\"name\": 4, \"price\": 0.5}\n"
		  "\t\tif k == 5:\n\t\t\tcargo[0][\"good\"] = \"iron\"\n"
		  "\tprint(out)\n"
		  "\tprint(rec(\"x\", 4).price, \" \", rec(\"y\", 6)[\"name\"], \" \", east[\"salt\"].price, \" \", west[\"iron\"].name)\n",
		  "salt4/9 iron5/3 salt5/9 salt20/11 iron5/5 salt20/13 iron5/2.5 \n4 y 20 4\n= null\n" },
		// States that answer with themselves or with another object's
		// member (`s = s.step(k)`), and members holding objects read into
		// temporaries that held numbers, whose holders then let them go:
		// each object freed where the stored steps free it.
		{ "objects returned and read over numbers",
		  "class Noisy:\n\tvar n = 0\n\tvar next = null\n\tfunc _notification(what):\n\t\tif what == 1:\n\t\t\tprint(\"freed \", n)\n"
		  "\tfunc step(k):\n\t\tif k == 0:\n\t\t\treturn self\n\t\tif k == 1:\n\t\t\treturn next\n\t\tvar x = next\n\t\tnext = null\n\t\treturn x\n"
		  "\tfunc hand(o):\n\t\treturn o.next\n"
		  "func run():\n\tvar a = Noisy.new()\n\ta.n = 1\n\tvar b = Noisy.new()\n\tb.n = 2\n\ta.next = b\n\tb.next = a\n\tb = null\n"
		  "\tvar s = a\n\ta = null\n\tvar seen = []\n"
		  "\tfor k in [0, 1, 0, 1, 1, 0]:\n\t\ts = s.step(k)\n\t\tseen.append(s.n)\n"
		  "\tprint(seen)\n\tvar c = Noisy.new()\n\tc.n = 3\n\ts.next = c\n\tc = null\n"
		  "\tvar t = 7\n\tt = s.next\n\ts.next = null\n\tprint(\"kept \", t.n)\n\tt = 8\n\tprint(\"after \", t)\n"
		  "\tvar e = Noisy.new()\n\te.n = 5\n\ts.next = e\n\te = null\n\tvar h = s.hand(s)\n\ts.next = null\n\tprint(\"handed \", h.n)\n\th = null\n"
		  "\tvar d = Noisy.new()\n\td.n = 4\n\ts.next = d\n\td = null\n\tvar u = s.step(2)\n\tprint(\"took \", u.n)\n\tu = s.step(2)\n\tprint(u)\n"
		  "\ts = null\n\tprint(\"end\")\n",
		  "1, 2, 2, 1, 2, 2\nfreed 1\nkept 3\nfreed 3\nafter 8\nhanded 5\nfreed 5\ntook 4\nfreed 4\n\nfreed 2\nend\n= null\n" },
		// Links tested and read through their members: `e.next != null`
		// deciding a loop, an `if`, an `or` and a local's value, `e.next.n`
		// read through the link, a link cut right after its test (freed
		// where the stored steps free it), the member given a number, a
		// text and a plain object later freed, a member behind a getter,
		// a value member (`h.pos.x`), a built-in object's property, and a
		// link read through a null one.
		{ "links compared and read through members",
		  "class Noisy:\n\tvar n = 0\n\tvar next = null\n\tvar pos = Vector2(1, 2)\n\tvar w = 0 setget set_w, get_w\n"
		  "\tfunc set_w(v):\n\t\tw = v\n\tfunc get_w():\n\t\treturn w + 1\n"
		  "\tfunc _notification(what):\n\t\tif what == 1:\n\t\t\tprint(\"freed \", n)\n"
		  "func mk(n, nx):\n\tvar o = Noisy.new()\n\to.n = n\n\to.next = nx\n\treturn o\n"
		  "func run():\n\tvar h = mk(1, mk(2, mk(3, null)))\n\tvar k = 0\n\tvar e = h\n"
		  "\twhile e.next != null:\n\t\tk += e.next.n * 10 + e.n\n\t\te = e.next\n"
		  "\tif e.next == null or h.next == e:\n\t\tprint(\"k \", k, \" \", e.n)\n"
		  "\tvar b = h.next != null\n\tvar c = e == h.next.next\n\tprint(b, \" \", c, \" \", h.next.next.n, \" \", h.pos.x, \" \", h.w, \" \", h.next.w)\n"
		  "\te = null\n\tif h.next.next != null:\n\t\th.next.next = null\n\t\tprint(\"cut\")\n"
		  "\tif h.next != null:\n\t\th.next = null\n\t\tprint(\"cut \", h.next == null)\n"
		  "\th.next = 5\n\tprint(h.next != null, \" \", h.next == 5, \" \", h.next == 5.0)\n"
		  "\th.next = \"a\"\n\tprint(h.next == \"a\", \" \", h.next != null)\n"
		  "\th.next = TextParams.new()\n\tvar ob = h.next\n\tprint(h.next == ob, \" \", h.next != null)\n\tob.free()\n\tprint(h.next == null, \" \", h.next != ob)\n"
		  "\tvar tp = TextParams.new()\n\ttp.tv = \"p\"\n\tprint(tp.tv == \"p\", \" \", tp.tv != null)\n\ttp.free()\n"
		  "\th.next = mk(4, null)\n\tprint(h.next.next == null, \" \", h.next.n)\n"
		  "\th = mk(5, null)\n\tprint(\"end\")\n\treturn h.next.n\n",
		  "k 53 3\nTrue True 3 1 1 1\nfreed 3\ncut\ncut True\nfreed 2\nTrue True True\nTrue True\nTrue True\n"
		  "False False\nTrue True\nTrue 4\nfreed 1\nfreed 4\nend\n"
		  "SCRIPT ERROR: run (inline:55): Invalid get index 'n' (on base: 'Nil').\nfreed 5\n= null\n" },
		// Null tests of locals whose result's slot a body's local holds
		// between rounds (an object released at the test, where the stored
		// step's write of the result releases it), in `while`, `if`, `or`
		// and into a local, and of a plain object freed while a local
		// holds it.
		{ "null tests over slots that held objects",
		  "class Noisy:\n\tvar n = 0\n\tvar next = null\n\tfunc _notification(what):\n\t\tif what == 1:\n\t\t\tprint(\"freed \", n)\n"
		  "func run():\n\tvar h = null\n\tfor i in range(3):\n\t\tvar z = Noisy.new()\n\t\tz.n = i\n\t\tz.next = h\n\t\th = z\n"
		  "\tvar d = h\n\twhile d != null:\n\t\tvar a = Noisy.new()\n\t\ta.n = 10 + d.n\n\t\tprint(\"at \", d.n)\n\t\td = d.next\n"
		  "\tprint(\"after\")\n\td = h\n\tvar k = 0\n\twhile k < 3:\n\t\tif d == null or k == 1:\n\t\t\tprint(\"null \", k)\n"
		  "\t\tvar b = Noisy.new()\n\t\tb.n = 20 + k\n\t\tk += 1\n"
		  "\tvar t = d != null\n\tvar p = TextParams.new()\n\tprint(t, \" \", p == null, \" \", p != null)\n\tp.free()\n\tprint(p == null, \" \", p != null)\n"
		  "\th = null\n\td = null\n\tprint(\"end\")\n",
		  "at 2\nfreed 12\nat 1\nfreed 11\nat 0\nfreed 10\nafter\nfreed 20\nnull 1\nfreed 21\nfreed 22\n"
		  "True False True\nFalse True\nfreed 2\nfreed 1\nfreed 0\nend\n= null\n" },
		// A record read out of a dictionary by name into a local, its text
		// field into another, while a later local keeps another record of
		// the same dictionary, replaced in the middle; then a missing name.
		{ "records read by name into locals",
		  "func run():\n"
		  "\tvar shop = {\"bow\": {\"cat\": \"arms\", \"n\": 1}, \"cap\": {\"cat\": 2, \"n\": 3}, \"axe\": {\"cat\": \"arms\", \"n\": 5}}\n"
		  "\tvar names = [\"bow\", \"cap\", \"axe\", \"bow\", \"axe\"]\n"
		  "\tvar seen = []\n\tvar last = null\n"
		  "\tfor nm in names:\n"
		  "\t\tvar it = shop[nm]\n\t\tvar c = it.cat\n\t\tvar later = shop[\"axe\"]\n"
		  "\t\tseen.append(c)\n\t\tseen.append(it.n + later.n)\n"
		  "\t\tif nm == \"cap\":\n\t\t\tshop[\"axe\"] = {\"cat\": \"tools\", \"n\": 9}\n"
		  "\t\tlast = later\n"
		  "\tprint(seen, \" \", last.cat, \" \", shop[\"axe\"].n)\n"
		  "\tvar gone = shop[\"missing\"]\n",
		  "arms, 6, 2, 8, tools, 18, arms, 10, tools, 18 tools 9\n"
		  "SCRIPT ERROR: run (inline:17): Invalid get index 'missing' (on base: 'Dictionary').\n= null\n" },
		// Objects of inner classes made and dropped one after another, so
		// that each is made where the one before lay: a new one's members
		// are its own (one with no initializer is null, a list is fresh),
		// the dropped one's ID and weak reference lead nowhere, and its
		// notification handler (its own or a base's) still runs.
		{ "objects made where dropped ones lay",
		  "class Unit:\n\tvar hp\n\tvar tag = \"u\"\n\tvar bag = []\n"
		  "class Loud:\n\tvar n = 0\n\tfunc _notification(what):\n\t\tif what == NOTIFICATION_PREDELETE:\n\t\t\tprint(\"gone \", n)\n"
		  "class Louder extends Loud:\n\tvar m = 1\n"
		  "func run():\n"
		  "\tvar first = Unit.new()\n\tvar id = first.get_instance_ID()\n\tvar w = weakref(first)\n"
		  "\tfirst.hp = 5\n\tfirst.bag.append(1)\n\tfirst.tag = \"x\"\n\tfirst = null\n"
		  "\tvar out = []\n"
		  "\tfor i in range(3):\n"
		  "\t\tvar u = Unit.new()\n\t\tout.append(u.hp)\n\t\tout.append(u.bag.size())\n\t\tout.append(u.tag)\n"
		  "\t\tout.append(u.get_instance_ID() > id)\n\t\tu.hp = i\n\t\tu.bag.append(i)\n\t\tu.tag = str(i)\n"
		  "\tprint(out, \" \", w.get_ref() == null, \" \", instance_from_id(id) == null)\n"
		  "\tvar l = Louder.new()\n\tl.n = 7\n\tl = null\n"
		  "\tvar k = Loud.new()\n\tk.n = 8\n\tk = null\n"
		  "\tvar again = Louder.new()\n\tprint(again.n, \" \", again.m, \" \", again.get_type())\n",
		  ", 0, u, True, , 0, u, True, , 0, u, True True True\ngone 7\ngone 8\n0 1 Reference\ngone 0\n= null\n" },
		// `new` reached by name: through call() and callv(), a script's own
		// static function of the name, which comes first, and too many
		// arguments for _init.
		{ "new by name and its errors",
		  "class Shot:\n\tvar x = 1\n\tfunc _init(px):\n\t\tx = px\n"
		  "class Maker:\n\tstatic func new():\n\t\treturn 42\n"
		  "func run():\n"
		  "\tprint(Shot.new(3).x, \" \", Shot.call(\"new\", 4).x, \" \", Shot.callv(\"new\", [5]).x, \" \", Maker.new())\n"
		  "\treturn Shot.new(1, 2)\n",
		  "3 4 5 42\nERROR: Condition ' err.error!=Variant::CallError::CALL_OK ' is true. returned: __null\n= null\n" },
		// A local reading objects out of a list, only read until the next
		// round: it holds each without a count of its own while the loop
		// runs, and takes one where anything might let the list drop its
		// share: the loop's end (the list cleared after it), script code a
		// getter or a release runs (emptying the list), an error on the
		// way, another kind of element, and a round that copies the local
		// elsewhere. Where the loop calls, writes the list or its slot,
		// returns the local or yields, it keeps its counts as before.
		// An object in a list that clears the list when it goes, the list
		// cleared: the list is empty before its elements go, so the second
		// clear finds nothing (it dropped the elements' block a second
		// time, under the first clear's feet).
		{ "a list cleared while an element's release clears it again",
		  "class Clearer:\n\tvar l\n\tvar n = 0\n"
		  "\tfunc _notification(what):\n\t\tif what == 1 and l != null:\n"
		  "\t\t\tprint(\"clearing \", n, \" \", l.size())\n\t\t\tvar m = l\n\t\t\tl = null\n\t\t\tm.clear()\n\t\t\tm.append(n)\n"
		  "func add(a, n):\n\tvar c = Clearer.new()\n\tc.n = n\n\tc.l = a\n\ta.append(c)\n"
		  "func run():\n\tvar a = []\n\tfor i in range(3):\n\t\tadd(a, i)\n\ta.clear()\n\tprint(\"cleared \", a)\n",
		  "clearing 0 0\nclearing 1 1\nclearing 2 1\ncleared 2\n= null\n" },
		{ "locals reading objects out of a list: the list cleared after the loop",
		  BORROW_NOISY
		  "func run():\n\tvar list = plain(3)\n\tvar s = 0\n"
		  "\tfor j in range(list.size()):\n\t\tvar c = list[j]\n\t\ts += c.n\n"
		  "\tlist.clear()\n\tprint(\"cleared \", s)\n\tvar t = plain(2)\n\tprint(\"end \", t[1].n)\n",
		  "cleared 3\nend 1\n= null\n" },
		{ "locals reading objects out of a list: a getter empties it",
		  BORROW_NOISY
		  "func run():\n\tvar list = make(3)\n\tlist[1].list = list\n\tvar s = 0\n"
		  "\tfor j in range(2):\n\t\tvar c = list[j]\n\t\ts += c.v\n\t\ts += c.n * 100\n"
		  "\tprint(\"end \", s, \" \", list.size())\n",
		  "getter empties\nfreed 0\nfreed 2\nfreed 1\nend 110 0\n= null\n" },
		{ "locals reading objects out of a list: a release empties it",
		  BORROW_NOISY
		  "func run():\n\tvar list = make(3)\n\tvar k = Keeper.new()\n\tk.list = list\n\tlist[1].k = k\n\tk = null\n\tvar s = 0\n"
		  "\tfor j in range(2):\n\t\tvar c = list[j]\n\t\tc.k = null\n\t\ts += c.n\n"
		  "\tprint(\"end \", s, \" \", list.size())\n",
		  "keeper empties\nfreed 0\nfreed 2\nfreed 1\nend 1 0\n= null\n" },
		{ "locals reading objects out of a list: an error in a called function and in the first",
		  BORROW_NOISY
		  "func f(list):\n\tvar s = 0\n\tfor j in range(list.size()):\n\t\tvar c = list[j]\n\t\ts += c.n\n\t\ts += c.missing\n\treturn s\n"
		  "func g():\n\tvar list = make(3)\n\tvar s = 0\n\tfor j in range(3):\n\t\tvar c = list[j]\n\t\ts += c.n\n\t\ts += c.missing\n"
		  "func run():\n\tvar list = make(3)\n\tprint(f(list))\n\tprint(\"after \", list[0].n)\n\tlist = null\n\tprint(\"then\")\n\tg()\n\tprint(\"end\")\n",
		  "SCRIPT ERROR: f (inline:46): Invalid get index 'missing' (on base: 'Reference ()').\n\nafter 0\nfreed 0\nfreed 1\nfreed 2\nthen\n"
		  "SCRIPT ERROR: g (inline:54): Invalid get index 'missing' (on base: 'Reference ()').\nfreed 1\nfreed 2\nfreed 0\nend\n= null\n" },
		{ "locals reading objects out of a list: elements of other kinds",
		  BORROW_NOISY
		  "func run():\n\tvar list = make(3)\n\tlist.insert(1, 5)\n\tlist.insert(3, \"t\")\n\tlist.append([1])\n\tvar s = 0\n"
		  "\tfor j in range(list.size()):\n\t\tvar c = list[j]\n\t\ts += 1\n"
		  "\tprint(\"counted \", s)\n\tlist.clear()\n\tprint(\"cleared\")\n",
		  "counted 6\nfreed 0\nfreed 1\nfreed 2\ncleared\n= null\n" },
		{ "locals reading objects out of a list: the local copied elsewhere",
		  BORROW_NOISY
		  "func run():\n\tvar list = plain(3)\n\tvar keep = Noisy.new()\n\tkeep.n = 9\n\tvar d = null\n\tvar s = 0\n"
		  "\tfor j in range(3):\n\t\tvar c = list[j]\n\t\tkeep.k = c\n\t\td = c\n\t\ts += c.n\n"
		  "\tlist = null\n\tprint(\"dropped \", s, \" \", keep.k.n, \" \", d.n)\n\tkeep = null\n\td = null\n\tprint(\"end\")\n",
		  "dropped 3 2 2\nfreed 9\nend\n= null\n" },
		{ "locals reading objects out of a list: the list changed in the loop",
		  BORROW_NOISY
		  "func run():\n\tvar list = make(4)\n\tvar other = make(2)\n\tvar s = 0\n"
		  "\tfor j in range(2):\n\t\tvar c = list[j]\n\t\tlist[j] = null\n\t\ts += c.n\n"
		  "\tprint(\"set \", s)\n"
		  "\tfor j in range(2):\n\t\tvar c = list[2]\n\t\tlist.remove(2)\n\t\ts += c.n\n"
		  "\tprint(\"removed \", s)\n"
		  "\tfor j in range(2):\n\t\tvar c = other[0]\n\t\tother = [c]\n\t\ts += c.n\n"
		  "\tprint(\"replaced \", s)\n",
		  "freed 0\nset 1\nfreed 1\nfreed 2\nremoved 6\nfreed 3\nfreed 1\nreplaced 6\nfreed 0\n= null\n" },
		{ "locals reading objects out of a list: the local returned or held over a yield",
		  BORROW_NOISY
		  "func first(list):\n\tfor j in range(list.size()):\n\t\tvar c = list[j]\n\t\tif c.n == 1:\n\t\t\treturn c\n"
		  "func slow(list):\n\tvar s = 0\n\tfor j in range(2):\n\t\tvar c = list[j]\n\t\tyield()\n\t\ts += c.n\n\treturn s\n"
		  "func run():\n\tvar list = make(3)\n\tvar f = first(list)\n\tlist.clear()\n\tprint(\"first \", f.n)\n\tf = null\n"
		  "\tlist = make(2)\n\tvar st = slow(list)\n\tlist[0] = null\n\tprint(\"dropped\")\n\tst = st.resume()\n\tprint(\"resumed\")\n\tst = st.resume()\n\tprint(\"sum \", st)\n",
		  "freed 0\nfreed 2\nfirst 1\nfreed 1\ndropped\nfreed 0\nresumed\nsum 1\nfreed 1\n= null\n" },
		// A component read tested against an int constant, each test
		// deciding a branch both ways (`if`, `elif`, `and`, `or`, a `while`
		// that loops back), at sites whose value is a Vector2, a Vector3,
		// a value that is not a number, an object and a dictionary with
		// members of those names, and last an int, which has none.
		{ "component tests deciding branches",
		  "class Pt:\n\tvar x = 2\n\tvar y = 7.5\n"
		  "func t(v):\n\tvar s = \"\"\n"
		  "\tif v.x < 2:\n\t\ts += \"a\"\n\tif v.x <= 2:\n\t\ts += \"b\"\n"
		  "\tif v.x > 2:\n\t\ts += \"c\"\n\tif v.x >= 2:\n\t\ts += \"d\"\n"
		  "\tif v.x == 2:\n\t\ts += \"e\"\n\tif v.x != 2:\n\t\ts += \"f\"\n"
		  "\tif v.y < -1 or v.y > 1:\n\t\ts += \"g\"\n\tif v.y >= -1 and v.y <= 1:\n\t\ts += \"h\"\n"
		  "\tif v.x > 5:\n\t\ts += \"i\"\n\telif v.y < 0:\n\t\ts += \"j\"\n\telse:\n\t\ts += \"k\"\n"
		  "\tvar n = 0\n\tvar w = v\n\twhile w.x < 4:\n\t\tw.x += 1\n\t\tn += 1\n"
		  "\treturn s + str(n)\n"
		  "func run():\n\tvar z = 0.0\n"
		  "\tprint(t(Vector2(1, 0)), \" \", t(Vector2(2, 2)), \" \", t(Vector2(3.5, -3)), \" \", t(Vector2(-7, 1)))\n"
		  "\tprint(t(Vector3(2, -1, 9)), \" \", t(Vector2(z / z, z / z)), \" \", t(Pt.new()), \" \", t({\"x\": 9, \"y\": -0.5}))\n"
		  "\tvar c = Color(0.5, 1, 0)\n\tif c.r < 1 and c.g >= 1 and c.b == 0:\n\t\tprint(\"rgb\")\n"
		  "\tprint(t(3))\n",
		  "abfhk3 bdegk2 cdfgj1 abfhk11\nbdehj2 fk0 bdegk2 cdfhi0\nrgb\n"
		  "SCRIPT ERROR: t (inline:7): Invalid get index 'x' (on base: 'int').\n\n= null\n" },
		// One call site, one member read, one member update and one member
		// write that meet five classes in turn, more than a site keeps: a
		// base, a subclass overriding the call, an unrelated class with the
		// members in another order, a subclass of the subclass inheriting
		// it, and a class whose member has a setter and a getter; then a
		// function only some of them have.
		{ "sites over more classes than they keep",
		  "class A:\n\tvar v = 1\n\tvar w = 2\n\tfunc f(x):\n\t\treturn x + v\n\tfunc g():\n\t\treturn \"A\"\n"
		  "class B extends A:\n\tvar u = 5\n\tfunc f(x):\n\t\treturn x * 10 + w\n"
		  "class C:\n\tvar w = 30\n\tvar v = 40\n\tfunc f(x):\n\t\treturn x - v\n\tfunc g():\n\t\treturn \"C\"\n"
		  "class D extends B:\n\tfunc g():\n\t\treturn \"D\" + str(u)\n"
		  "class E:\n\tvar w = 8\n\tvar v = 7 setget set_v, get_v\n\tfunc set_v(x):\n\t\tv = x * 2\n\tfunc get_v():\n\t\treturn v + 100\n\tfunc f(x):\n\t\treturn -x\n"
		  "func run():\n"
		  "\tvar objs = [A.new(), B.new(), C.new(), D.new(), E.new(), A.new(), D.new()]\n"
		  "\tvar out = []\n"
		  "\tfor r in range(3):\n"
		  "\t\tfor o in objs:\n"
		  "\t\t\tout.append(o.f(r))\n\t\t\tout.append(o.v)\n\t\t\to.w += 1\n\t\t\to.v = o.w + r\n"
		  "\tfor o in objs:\n\t\tout.append(o.w)\n"
		  "\tfor k in range(8):\n\t\tout.append(objs[k % 4].g())\n"
		  "\tprint(out)\n"
		  "\treturn objs[4].g()\n",
		  "1, 1, 2, 1, -40, 40, 2, 1, 0, 107, 1, 1, 2, 1, 4, 3, 13, 3, -30, 31, 13, 3, -1, 118, 4, 3, 13, 3, 7, 5, 24, 5, -31, 33, 24, 5, -2, 122, "
		  "7, 5, 24, 5, 5, 5, 33, 5, 11, 5, 5, A, A, C, D5, A, A, C, D5\n"
		  "SCRIPT ERROR: run (inline:46): Invalid call. Nonexistent function 'g' in base 'Reference ()'.\n= null\n" },
		// A site's objects change class under it (set_script to another
		// class, to a subclass, to one with the members in another order)
		// while its entries keep the classes it met; then a dictionary at
		// the member read, and a freed object at both.
		{ "sites whose objects change class",
		  "class P:\n\tvar hp = 10\n\tvar lives = 3\n\tfunc hit(d):\n\t\thp -= d\n\t\treturn hp\n"
		  "class Q:\n\tvar armor = 1\n\tvar hp = 50\n\tfunc hit(d):\n\t\thp -= d * 2\n\t\treturn hp + armor\n"
		  "class R extends P:\n\tfunc hit(d):\n\t\thp -= 1\n\t\treturn hp * 100\n"
		  "func sweep(objs, out):\n"
		  "\tfor i in range(6):\n\t\tvar o = objs[i % 3]\n\t\tout.append(o.hit(i))\n\t\tout.append(o.hp)\n"
		  "func run():\n"
		  "\tvar a = P.new()\n\tvar b = Q.new()\n\tvar c = R.new()\n"
		  "\tvar objs = [a, c, b]\n\tvar out = []\n"
		  "\tsweep(objs, out)\n"
		  "\tb.set_script(R)\n\tc.set_script(Q)\n"
		  "\tsweep(objs, out)\n"
		  "\ta.set_script(Q)\n\tb.set_script(P)\n"
		  "\tsweep(objs, out)\n"
		  "\tprint(out)\n"
		  "\tvar d = {\"hp\": 3}\n"
		  "\tfor o in [d, a, d]:\n\t\tprint(o.hp)\n"
		  "\tvar p = TextParams.new()\n\tobjs[1] = p\n\tp.free()\n"
		  "\tsweep(objs, out)\n",
		  "10, 10, 900, 9, 47, 46, 7, 7, 800, 8, 37, 36, 7, 7, 49, 48, 900, 9, 4, 4, 41, 40, 800, 8, 51, 50, 39, 38, 8, 8, 45, 44, 31, 30, 3, 3\n"
		  "3\n44\n3\nSCRIPT ERROR: sweep (inline:21): Attempt to call function 'hit' in base 'previously freed instance' on a null instance.\n= null\n" },
		// Two records' fields compared to decide a branch (`if a.p < b.p:`,
		// one step where both are ints found in line): every comparison
		// both ways, a `while` and an `elif`; fields that turn real, bool
		// and text; one record seen through both names; temporaries that
		// still hold the records read before; a record grown past the size
		// where its keys get a finder, one whose key was made from pieces
		// (another text buffer), one cleared; then a missing field.
		{ "record fields compared",
		  "func cmp(a, b):\n\tvar s = \"\"\n"
		  "\tif a.p < b.p:\n\t\ts += \"a\"\n\tif a[\"p\"] <= b.p:\n\t\ts += \"b\"\n"
		  "\tif a.p > b[\"p\"]:\n\t\ts += \"c\"\n\tif a[\"p\"] >= b[\"p\"]:\n\t\ts += \"d\"\n"
		  "\tif a.p == b.p:\n\t\ts += \"e\"\n\telif a.p != b.p:\n\t\ts += \"f\"\n"
		  "\tif b.p < a.p or a.q == b.q:\n\t\ts += \"g\"\n"
		  "\treturn s\n"
		  "func climb(a, b):\n\tvar n = 0\n\twhile a.p < b.p:\n\t\ta[\"p\"] += 1\n\t\tn += 1\n\treturn n\n"
		  "func run():\n"
		  "\tvar rs = {\"x\": {\"p\": 2, \"q\": 1}, \"y\": {\"p\": 3, \"q\": 1}}\n"
		  "\tfor k in range(9):\n"
		  "\t\tvar a = rs[\"x\"]\n\t\tvar b = rs[\"y\"]\n"
		  "\t\tprint(cmp(a, b), \" \", cmp(b, a), \" \", cmp(a, a))\n"
		  "\t\tif typeof(a.p) == typeof(b.p) and typeof(a.p) == typeof(1):\n\t\t\tprint(climb(a, b), \" \", a.p)\n"
		  "\t\tif k == 1:\n\t\t\tb[\"p\"] = 4.5\n"
		  "\t\tif k == 2:\n\t\t\tb[\"p\"] = true\n\t\t\ta[\"p\"] = 0\n"
		  "\t\tif k == 3:\n\t\t\ta[\"p\"] = \"m\"\n\t\t\tb[\"p\"] = \"n\"\n"
		  "\t\tif k == 4:\n\t\t\ta[\"p\"] = 1\n\t\t\tb[\"p\"] = 9\n\t\t\tfor i in range(20):\n\t\t\t\tb[str(i)] = i\n"
		  "\t\tif k == 5:\n\t\t\trs[\"x\"] = {\"q\": 1}\n\t\t\trs[\"x\"][\"p\" + str(\"\")] = -1\n"
		  "\t\tif k == 6:\n\t\t\ta.clear()\n\t\t\trs[\"x\"] = {\"p\": 0, \"q\": 2}\n"
		  "\t\tif k == 7:\n\t\t\trs[\"y\"] = rs[\"x\"]\n"
		  "\tvar c = {\"q\": 0}\n"
		  "\tif c.q < c.p:\n\t\tprint(\"no\")\n",
		  "abfg cdfg bdeg\n1 3\nbdeg bdeg bdeg\n0 3\nabfg cdfg bdeg\nabfg cdfg bdeg\nabfg cdfg bdeg\nabfg cdfg bdeg\n8 9\n"
		  "abfg cdfg bdeg\n10 9\nabf cdfg bdeg\n9 9\nbdeg bdeg bdeg\n0 9\n"
		  "SCRIPT ERROR: run (inline:55): Invalid get index 'p' (on base: 'Dictionary').\n= null\n" },
		// Two records' fields compared where one or both are reals: an int
		// beside a real, equal ones (1 and 1.0), a NaN, infinities, -0.0
		// beside 0, an int too large for a float's exact range, every
		// comparison both ways; then a field turned text, and a missing one.
		{ "record fields compared as reals",
		  "func cmp(a, b):\n\tvar s = \"\"\n"
		  "\tif a.p < b.p:\n\t\ts += \"<\"\n\tif a[\"p\"] <= b.p:\n\t\ts += \"l\"\n"
		  "\tif a.p > b[\"p\"]:\n\t\ts += \">\"\n\tif a[\"p\"] >= b[\"p\"]:\n\t\ts += \"g\"\n"
		  "\tif a.p == b.p:\n\t\ts += \"=\"\n\tif a.p != b.p:\n\t\ts += \"!\"\n"
		  "\treturn s\n"
		  "func run():\n"
		  "\tvar z = 0.0\n"
		  "\tvar ps = [[1, 1.0], [2.5, 2], [-0.0, 0], [z / z, 1.0], [1.0 / z, 16777217], [16777217, 16777216.0], [2147483647, 2147483648.0], [-1.0 / z, -2147483648], [0.5, \"h\"]]\n"
		  "\tfor pr in ps:\n"
		  "\t\tvar a = {\"p\": pr[0]}\n\t\tvar b = {\"p\": pr[1]}\n\t\tb[\"q\"] = 0\n"
		  "\t\tprint(cmp(a, b), \" \", cmp(b, a))\n"
		  "\tprint(cmp({\"p\": 1.5}, {\"q\": 1}))\n",
		  "lg= lg=\n>g! <l!\nlg= lg=\n! !\n>g! <l!\n>g! <l!\n<l! >g!\n<l! >g!\n"
		  "SCRIPT ERROR: cmp (inline:4): Invalid operands 'float' and 'String' in operator '<'.\n"
		  "SCRIPT ERROR: cmp (inline:4): Invalid operands 'String' and 'float' in operator '<'.\n \n"
		  "SCRIPT ERROR: cmp (inline:4): Invalid get index 'p' (on base: 'Dictionary').\n\n= null\n" },
		// A record's field counted by index under its name by the result of
		// one int step (`d["n"] -= by + 1`, `d["m"] += by * other`): counts
		// and steps that wrap, an operand turned real, a field turned real,
		// a record another local keeps replaced, an object in its place,
		// then a record that lacks the field.
		{ "record fields counted by one step",
		  "class Box:\n\tvar n = 5\n\tvar m = 1\n"
		  "func run():\n"
		  "\tvar d = {\"n\": 10, \"m\": 1}\n\tvar keep = d\n\tvar by = 3\n\tvar other = 4\n"
		  "\tfor k in range(9):\n"
		  "\t\td[\"n\"] -= by + 1\n\t\td[\"m\"] += by * 2\n\t\td[\"n\"] += by / 2\n"
		  "\t\td[\"m\"] -= by * other\n\t\td[\"n\"] += other - by\n\t\td[\"m\"] += 7 - by\n"
		  "\t\tprint(d.n, \"/\", d[\"m\"], \"/\", keep.m)\n"
		  "\t\tif k == 1:\n\t\t\tby = -2147483648\n"
		  "\t\tif k == 2:\n\t\t\tby = 1.5\n"
		  "\t\tif k == 3:\n\t\t\tby = 2\n\t\t\td[\"m\"] = 0.5\n"
		  "\t\tif k == 4:\n\t\t\td = {\"m\": 0, \"n\": 2147483647}\n"
		  "\t\tif k == 5:\n\t\t\td = Box.new()\n"
		  "\t\tif k == 6:\n\t\t\td = {\"m\": 3}\n",
		  "8/-1/-1\n6/-3/-3\n-1073741815/-2147483644/-2147483644\n-1073741814.25/-2147483641.5/-2147483641.5\n-1073741814.25/1.5/1.5\n"
		  "2147483647/1/1.5\n5/2/1.5\nSCRIPT ERROR: run (inline:11): Invalid get index 'n' (on base: 'Dictionary').\n= null\n" },
		// Two fields tested by `==` and `!=` at sites that see records and
		// objects (whose second read has the member-and-comparison step of
		// its own): ints, an int beside a real, texts, objects and nulls
		// held in the fields, a record beside an object, a record that
		// lacks the field, then an object that lacks it.
		{ "record and object fields tested for equality",
		  "class Tag:\n\tvar id = 0\n\tvar to = null\n"
		  "func eq(a, b):\n\tvar s = \"\"\n"
		  "\tif a.id == b.id:\n\t\ts += \"e\"\n\tif a[\"id\"] != b.id:\n\t\ts += \"n\"\n"
		  "\tif a.to == b[\"to\"] and a.id != b[\"id\"]:\n\t\ts += \"t\"\n"
		  "\treturn s\n"
		  "func run():\n"
		  "\tvar t = Tag.new()\n\tvar u = Tag.new()\n\tu.to = t\n"
		  "\tvar rs = [{\"id\": 1, \"to\": null}, {\"id\": 1, \"to\": null}, {\"id\": 2, \"to\": t}, {\"id\": 1.0, \"to\": t}, {\"id\": 0, \"to\": u}, t, u]\n"
		  "\tfor i in range(rs.size()):\n"
		  "\t\tvar line = \"\"\n"
		  "\t\tfor j in range(rs.size()):\n"
		  "\t\t\tline += eq(rs[i], rs[j]) + \",\"\n"
		  "\t\tprint(line)\n"
		  "\t\tif i == 2:\n\t\t\tt.id = 1\n\t\t\trs[1][\"id\"] = 2\n"
		  "\tu.to = null\n"
		  "\tprint(eq({\"id\": \"a\", \"to\": 1}, {\"id\": \"a\", \"to\": 1}), eq({\"id\": \"a\", \"to\": 1}, {\"id\": \"b\", \"to\": 1}))\n"
		  "\tprint(eq({\"id\": 3}, {\"id\": 3, \"to\": null}))\n"
		  "\tprint(eq({\"id\": 3, \"to\": null}, Tag.new()))\n"
		  "\tprint(eq({\"to\": null}, t))\n",
		  "e,e,n,e,n,nt,n,\ne,e,n,e,n,nt,n,\nn,n,e,nt,n,n,nt,\ne,n,nt,e,n,e,nt,\nn,n,n,n,e,n,e,\ne,nt,n,e,n,e,n,\nn,n,nt,nt,e,n,e,\nent\n"
		  "SCRIPT ERROR: eq (inline:11): Invalid get index 'to' (on base: 'Dictionary').\n\nnt\n"
		  "SCRIPT ERROR: eq (inline:7): Invalid get index 'id' (on base: 'Dictionary').\n\n= null\n" },
		// A record's field added into another's, or its own (`c["paid"] +=
		// a.price`, one step where both are ints found in line): a sum that
		// wraps, a field that turns real or text, a record another local
		// shares, one grown past the finder's size, one whose key was made
		// from pieces, one record seen through both names and the same
		// field on both sides; then a text subtracted.
		{ "record fields added into fields",
		  "func run():\n"
		  "\tvar c = {\"paid\": 0, \"held\": 1}\n\tvar a = {\"price\": 5, \"n\": 2}\n"
		  "\tfor k in range(9):\n"
		  "\t\tvar keep = c\n"
		  "\t\tc[\"paid\"] += a.price\n\t\tc.held -= a[\"n\"]\n\t\ta[\"n\"] += a.n\n"
		  "\t\tprint(c.paid, \"/\", c[\"held\"], \"/\", a.n, \"/\", keep.paid)\n"
		  "\t\tif k == 1:\n\t\t\ta[\"price\"] = 2147483647\n"
		  "\t\tif k == 2:\n\t\t\ta[\"price\"] = 0.5\n"
		  "\t\tif k == 3:\n\t\t\tc[\"paid\"] = 1\n\t\t\ta[\"price\"] = 3\n\t\t\tfor i in range(20):\n\t\t\t\tc[str(i)] = i\n"
		  "\t\tif k == 4:\n\t\t\tc = {\"held\": 0}\n\t\t\tc[\"pa\" + \"id\"] = 7\n"
		  "\t\tif k == 5:\n\t\t\tc[\"price\"] = 1\n\t\t\tc[\"n\"] = 2\n\t\t\ta = c\n"
		  "\t\tif k == 6:\n\t\t\tc = {\"paid\": 1, \"held\": 1}\n\t\t\ta = {\"price\": 1, \"n\": \"t\"}\n",
		  "5/-1/4/5\n10/-5/8/10\n-2147483639/-13/16/-2147483639\n-2147483638.5/-29/32/-2147483638.5\n4/-61/64/4\n10/-64/128/10\n11/-66/4/11\n"
		  "SCRIPT ERROR: run (inline:8): Invalid operands 'int' and 'String' in operator '-'.\n= null\n" },
		// Fields written and counted under literal names on records held in
		// locals and in temporaries that hold other records: a key written
		// anew, a record another local shares, then a value turned text
		// counted.
		{ "record fields written and counted by literal names",
		  "func run():\n"
		  "\tvar shop = {\"a\": {\"stock\": 2, \"price\": 1}, \"b\": {\"stock\": 0, \"price\": 4}}\n"
		  "\tvar names = [\"a\", \"b\"]\n"
		  "\tfor k in range(6):\n"
		  "\t\tvar it = shop[names[k % 2]]\n"
		  "\t\tvar other = shop[\"b\"]\n\t\tvar alias = it\n"
		  "\t\tit[\"stock\"] -= 1\n\t\tit.stock += 3\n\t\tit[\"price\"] = k * 2\n\t\tit[\"seen\"] = k\n"
		  "\t\tprint(it.stock, \"/\", alias[\"price\"], \"/\", other.stock, \"/\", it.seen)\n"
		  "\t\tif k == 3:\n\t\t\tit[\"stock\"] = \"none\"\n",
		  "4/0/0/0\n2/2/2/1\n6/4/2/2\n4/6/4/3\n8/8/none/4\n"
		  "SCRIPT ERROR: run (inline:9): Invalid operands 'String' and 'int' in operator '-'.\n= null\n" },
		// Objects of classes with as many members, made and dropped in turn
		// on kept blocks: plain constant members taken as a whole, one given
		// a list or a text before its drop, a class whose initializer makes
		// a list (its member without a value null again), one with a text
		// among its constants; held in a local, a list and a dictionary.
		{ "objects made and dropped with their members' first values",
		  "class Shot:\n\tvar x = 0\n\tvar y = 1.5\n\tvar on = true\n\tvar tag = null\n"
		  "class Bag:\n\tvar x = 0\n\tvar y = []\n\tvar tag\n\tvar on = false\n"
		  "class Named:\n\tvar x = 3\n\tvar y = \"y\"\n\tvar on = false\n\tvar tag = 7\n"
		  "func run():\n\tvar keep = []\n\tvar holder = {\"s\": null}\n"
		  "\tfor i in range(5):\n"
		  "\t\tvar s = Shot.new()\n\t\ts.x += i\n"
		  "\t\tif i % 2 == 0:\n\t\t\ts.tag = [i]\n\t\telse:\n\t\t\ts.tag = \"t\" + str(i)\n"
		  "\t\tvar b = Bag.new()\n\t\tb.y.append(i)\n\t\tvar n = Named.new()\n\t\tn.x -= i\n"
		  "\t\tprint(s.x, \" \", s.y, \" \", s.on, \" \", s.tag, \" \", b.y, \" \", b.on, \" \", b.tag == null, \" \", n.x, n.y, n.tag)\n"
		  "\t\tif i == 2:\n\t\t\tkeep.append(s)\n"
		  "\t\tholder[\"s\"] = n\n"
		  "\tprint(keep[0].tag, \" \", holder.s.x, \" \", Shot.new().tag == null, \" \", Bag.new().tag == null)\n",
		  "0 1.5 True 0 0 False True 3y7\n1 1.5 True t1 1 False True 2y7\n2 1.5 True 2 2 False True 1y7\n"
		  "3 1.5 True t3 3 False True 0y7\n4 1.5 True 4 4 False True -1y7\n2 -1 True True\n= null\n" },
		// Handlers seen at objects' ends: one of the class, one of its base
		// only, none; _init with arguments, one given too few (refused, the
		// object freed) and one whose body fails (the object made all the
		// same); looked up by ID and through a weak reference after their
		// drop, while new objects take their blocks.
		{ "objects made and dropped with handlers, _init and lookups",
		  "class Base:\n\tvar n = 0\n\tfunc _notification(what):\n\t\tif what == 1:\n\t\t\tprint(\"freed \", n)\n"
		  "class Sub extends Base:\n\tvar m = 2\n"
		  "class Quiet:\n\tvar n = 0\n"
		  "class Init:\n\tvar n = 5\n\tvar w = 1\n\tfunc _init(a, b = 1):\n\t\tn = a * 10 + b\n\t\tw = a / b\n"
		  "\tfunc _notification(what):\n\t\tif what == 1:\n\t\t\tprint(\"init freed \", n)\n"
		  "func run():\n"
		  "\tfor i in range(3):\n"
		  "\t\tvar b = Base.new()\n\t\tb.n = i\n\t\tvar s = Sub.new()\n\t\ts.n = 10 + i\n\t\tvar q = Quiet.new()\n\t\tq.n = i\n"
		  "\t\tvar id = q.get_instance_ID()\n\t\tvar w = weakref(s)\n"
		  "\t\tb = null\n\t\tprint(\"dropped \", i)\n\t\tq = Quiet.new()\n\t\ts = Sub.new()\n"
		  "\t\tprint(instance_from_id(id) == null, \" \", w.get_ref() == null, \" \", q.n, \" \", s.m)\n"
		  "\tvar a = Init.new(2)\n\tprint(a.n, \" \", a.w)\n\tvar c = Init.new(3, 0)\n\tprint(c == null)\n"
		  "\tvar d = Init.new()\n\tprint(d == null)\n\ta = Init.new(4, 2)\n\tprint(a.n, \" \", a.w)\n",
		  "freed 0\ndropped 0\nfreed 10\nTrue True 0 2\nfreed 0\nfreed 1\ndropped 1\nfreed 11\nTrue True 0 2\n"
		  "freed 0\nfreed 2\ndropped 2\nfreed 12\nTrue True 0 2\n21 2\n"
		  "SCRIPT ERROR: Init._init (inline:16): Division By Zero in operator '/'.\nFalse\n"
		  "ERROR: Condition ' err.error!=Variant::CallError::CALL_OK ' is true. returned: __null\nTrue\n"
		  "init freed 21\n42 2\ninit freed 30\ninit freed 42\nfreed 0\n= null\n" },
		// An object whose script instance goes while its own method runs
		// (the method takes its script away): the call learns of the end
		// at once and stops with null, though the next objects made take
		// the blocks the gone instance left, and they are whole.
		{ "objects made again while a call of a gone one runs",
		  "class Det:\n\tvar n = 1\n\tfunc cut(o, k, top):\n\t\to.set_script(null)\n\t\tvar fresh = top.make()\n\t\tfresh.n = k\n"
		  "\t\tprint(\"fresh \", fresh.n, \" \", fresh.more())\n\t\tn += 1\n\t\treturn n\n"
		  "\tfunc more():\n\t\tn += 10\n\t\treturn n\n"
		  "func make():\n\treturn Det.new()\n"
		  "func run():\n\tfor i in range(3):\n\t\tvar d = Det.new()\n\t\tprint(d.cut(d, i, self))\n\t\tprint(Det.new().more(), \" \", d.get_script() == null)\n",
		  "\n11 True\n\n11 True\n\n11 True\n= null\n" },
		// `new` on classes where a script of the chain has a function of
		// that name (the class's own or its base's), and where none has.
		{ "objects made where a class of the chain has its own new",
		  "class Made:\n\tvar n = 1\n"
		  "class Odd extends Made:\n\tstatic func new(a = 3):\n\t\treturn a * 2\n"
		  "class Odder extends Odd:\n\tvar m = 2\n"
		  "func run():\n\tprint(Made.new().n, \" \", Odd.new(), \" \", Odder.new(5), \" \", typeof(Made.new()))\n",
		  "1 6 10 18\n= null\n" },
		// `new` of class constants: with arguments in slots, members,
		// constants and self; an _init that ends the calling instance, whose
		// call stops at once; and a constant that is no class.
		{ "objects made through class constants of every kind",
		  "const K = 5\n"
		  "class Shot:\n\tvar x = 1\n\tvar who = null\n\tfunc _init(px, w = null):\n\t\tx = px\n\t\twho = w\n"
		  "class Cut:\n\tfunc _init(o):\n\t\to.set_script(null)\n\t\tprint(\"cut\")\n"
		  "class Holder:\n\tvar n = 3\n"
		  "\tfunc make():\n\t\tvar me = self\n\t\tvar c = Cut.new(me)\n\t\tprint(\"not reached\")\n\t\treturn c\n"
		  "\tfunc own():\n\t\treturn Shot.new(n).x\n"
		  "func run():\n"
		  "\tvar a = Shot.new(2)\n\tvar b = Shot.new(K, self)\n\tvar h = Holder.new()\n"
		  "\tprint(a.x, \" \", b.x, \" \", b.who == self, \" \", a.who, \" \", h.own())\n"
		  "\tprint(h.make(), \" \", h.get_script() == null)\n"
		  "\tb = null\n"
		  "\treturn K.new()\n",
		  "2 5 True  3\ncut\n True\nSCRIPT ERROR: run (inline:29): Invalid call. Nonexistent function 'new' in base 'int'.\n= null\n" },
		// int(), float() and bool() written into a temporary that the
		// statement before left holding a text, of a member, a constant, a
		// component and typed arrays' elements, with the argument's kind
		// changing round by round until one the conversion refuses.
		{ "conversions over temporaries of other kinds",
		  "class Noisy:\n\tfunc _notification(what):\n\t\tif what == 1:\n\t\t\tprint(\"freed\")\n"
		  "var m = 2.75\n"
		  "func run():\n\tvar vals = [3.7, -2, true, \"5\", -0.5, 7, false, Vector2(1, 2)]\n"
		  "\tvar ia = IntArray([4, -9])\n\tvar ra = FloatArray([1.5, -2.25])\n\tvar p = Vector2(-3.5, 8.25)\n"
		  "\tvar v\n\tvar f\n\tvar b\n\tvar i\n"
		  "\tfor k in range(8):\n\t\tv = vals[k]\n"
		  "\t\tprint(str(v) + \"|\", int(v))\n\t\tif Noisy.new() == null:\n\t\t\treturn\n\t\tf = float(v)\n"
		  "\t\tprint(str(f) + \"|\", bool(v))\n\t\tif [Noisy.new()] == []:\n\t\t\treturn\n\t\tb = bool(f)\n"
		  "\t\ti = int(m) + int(2.5) + int(p.x) + int(ra[k % 2]) + int(float(ia[k % 2]))\n"
		  "\t\tprint(f, \" \", b, \" \", i, \" \", float(ia[k % 2]) / 2, \" \", typeof(float(k)), \" \", bool(ra[k % 2] + 1.5))\n"
		  "\t\tm = v\n",
		  "3.7|3\nfreed\n3.7|True\nfreed\n3.7 True 6 2 3 True\n-2|-2\nfreed\n-2|True\nfreed\n-2 True -9 -4.5 3 True\n"
		  "True|1\nfreed\n1|True\nfreed\n1 True 2 2 3 True\n5|5\nfreed\n5|True\nfreed\n5 True -11 -4.5 3 True\n"
		  "-0.5|0\nfreed\n-0.5|True\nfreed\n-0.5 True 9 2 3 True\n7|7\nfreed\n7|True\nfreed\n7 True -12 -4.5 3 True\n"
		  "False|0\nfreed\n0|False\nfreed\n0 False 11 2 3 True\n"
		  "SCRIPT ERROR: run (inline:18): Invalid call. Nonexistent 'int' constructor.\n= null\n" },
		// Texts made by str() of one value and joined by the `+` after it:
		// ints of every length and sign, on either side, into a temporary,
		// a local and a list; two str() side by side; a text appended to
		// itself; a real, a text, null and a list, which str() makes its own
		// way; then an int on the other side, which `+` refuses.
		{ "str() of ints joined with texts",
		  "func grow(i, n):\n\tvar t = \"<\"\n\tfor j in range(3):\n\t\tt += str(n * j - 12)\n\tprint(t)\n\ti += str(n)\n\treturn i\n"
		  "func run():\n"
		  "\tvar ns = [0, 7, -7, 10, -10, 99999, 2147483647, -2147483648, 1.5, \"t\", null, [1]]\n"
		  "\tvar out = []\n\tvar s = \"\"\n\tvar sep = \"|\"\n"
		  "\tfor k in range(ns.size()):\n"
		  "\t\tvar n = ns[k]\n"
		  "\t\tvar a = \"r_\" + str(n)\n"
		  "\t\tout.append(str(n) + sep)\n"
		  "\t\tout.append(str(n))\n"
		  "\t\ts = s + str(k)\n\t\ts += str(-k)\n"
		  "\t\tprint(a, \" \", str(n) + str(k), \" \", \"\" + str(n) + \"\", \" \", (a + str(n)).length(), \" \", out[out.size() - 2], out[out.size() - 1])\n"
		  "\tprint(s)\n"
		  "\tprint(grow(\"g\", 4), grow(4, -30))\n"
		  "\tvar i = 3\n"
		  "\treturn i + str(i)\n",
		  "r_0 00 0 4 0|0\nr_7 71 7 4 7|7\nr_-7 -72 -7 6 -7|-7\nr_10 103 10 6 10|10\nr_-10 -104 -10 8 -10|-10\n"
		  "r_99999 999995 99999 12 99999|99999\nr_2147483647 21474836476 2147483647 22 2147483647|2147483647\n"
		  "r_-2147483648 -21474836487 -2147483648 24 -2147483648|-2147483648\nr_1.5 1.58 1.5 8 1.5|1.5\nr_t t9 t 4 t|t\nr_ 10  2 |\nr_1 111 1 4 1|1\n"
		  "001-12-23-34-45-56-67-78-89-910-1011-11\n"
		  "<-12-8-4\n<-12-42-72\nSCRIPT ERROR: grow (inline:7): Invalid operands 'int' and 'String' in operator '+'.\ng4\n"
		  "SCRIPT ERROR: run (inline:25): Invalid operands 'int' and 'String' in operator '+'.\n= null\n" },
		// Calls on other objects that return a plain value or nothing, into
		// temporaries, locals, a member and a slot that held a text; with
		// lent objects, four arguments and more slots than the first run
		// among their arguments; a callee holding a list, one that fails,
		// one called with too few arguments and one that yields.
		{ "calls on other objects returning plain values or nothing",
		  "class Unit:\n\tvar hp = 10\n\tvar hits = 0\n\tvar tag = null\n"
		  "\tfunc take(d):\n\t\tvar got = d - 1\n\t\thp -= got\n\t\treturn got\n"
		  "\tfunc note(d):\n\t\thits += d\n"
		  "\tfunc strike(t, d):\n\t\treturn t.take(d) + hp\n"
		  "\tfunc strike_void(t, d, e, f):\n\t\tt.note(d + e + f)\n"
		  "\tfunc hp_of():\n\t\treturn hp\n"
		  "\tfunc many(a, b, c, d):\n\t\tvar w = a * b\n\t\tvar x = c - d\n\t\tvar y = w + x\n\t\treturn y * 2 + hp\n"
		  "\tfunc holding(t):\n\t\tvar l = [t]\n\t\treturn l.size()\n"
		  "\tfunc named():\n\t\ttag = \"unit\"\n\t\treturn tag\n"
		  "\tfunc sleepy(d):\n\t\tyield()\n\t\treturn d\n"
		  "var m = 0\nvar keep = null\n"
		  "func few(u):\n\tvar r = u.take()\n\tprint(\"after few\")\n\treturn r\n"
		  "func run():\n\tvar a = Unit.new()\n\tvar b = Unit.new()\n\tkeep = Unit.new()\n\tvar s = 0\n"
		  "\tfor i in range(3):\n\t\ts += a.take(i + 2)\n\t\tvar x = b.strike(a, i)\n\t\tb.strike_void(a, 1, 2, 3)\n"
		  "\t\ts += x + a.hp_of() + b.many(i, 2, 3, 1)\n"
		  "\tprint(s, \" \", a.hp, \" \", a.hits, \" \", b.hp)\n"
		  "\tvar v = a.note(1)\n\tprint(v, \" \", a.hits)\n"
		  "\tvar t = \"text\"\n\tt = a.take(2)\n\tm = a.take(3)\n"
		  "\tprint(t, \" \", m, \" \", keep.take(4), \" \", b.holding(a), \" \", a.named())\n"
		  "\tprint(a.take(\"x\"))\n\tprint(b.strike(a, \"y\"))\n\tprint(few(a))\n"
		  "\tvar st = a.sleepy(5)\n\tprint(st.resume())\n"
		  "\treturn a.hp\n",
		  "112 4 18 10\n 19\n1 2 3 1 unit\n"
		  "SCRIPT ERROR: Unit.take (inline:7): Invalid operands 'String' and 'int' in operator '-'.\n\n"
		  "SCRIPT ERROR: Unit.take (inline:7): Invalid operands 'String' and 'int' in operator '-'.\n"
		  "SCRIPT ERROR: Unit.strike (inline:13): Invalid operands 'Nil' and 'int' in operator '+'.\n\n"
		  "SCRIPT ERROR: few (inline:35): Invalid call to function 'take' in base 'Reference ()'. Expected 1 arguments.\n\n5\n= 1\n" },
		// Objects lent to calls on other objects, released as the callee's
		// other values are: a callee whose slots hold nothing else, one that
		// holds an object of its own, and an element a local borrows out of
		// a list handed on.
		{ "objects lent to calls on other objects",
		  "class Noisy:\n\tvar n = 0\n\tfunc _notification(what):\n\t\tif what == 1:\n\t\t\tprint(\"freed \", n)\n"
		  "class Unit:\n\tvar seen = 0\n"
		  "\tfunc look(o):\n\t\tseen += o.n\n\t\treturn o.n\n"
		  "\tfunc look_void(o, p):\n\t\tseen += o.n + p.n\n"
		  "\tfunc make_and_look(o):\n\t\tvar z = Noisy.new()\n\t\tz.n = o.n * 10\n\t\treturn o.n + z.n\n"
		  "func mk(n):\n\tvar o = Noisy.new()\n\to.n = n\n\treturn o\n"
		  "func run():\n\tvar u = Unit.new()\n\tvar a = mk(1)\n\tvar b = mk(2)\n"
		  "\tprint(u.look(a), \" \", u.look(b))\n\tu.look_void(a, b)\n\tprint(u.make_and_look(b))\n\tprint(\"made\")\n"
		  "\tvar l = [mk(3), mk(4)]\n\tvar s = 0\n"
		  "\tfor i in range(2):\n\t\tvar e = l[i]\n\t\ts += u.look(e)\n\t\tu.look_void(e, a)\n"
		  "\tl.clear()\n\tprint(\"cleared \", s, \" \", u.seen)\n"
		  "\ta = null\n\tprint(\"a dropped\")\n\tb = null\n\tprint(\"end\")\n"
		  "\treturn u.seen\n",
		  "1 2\nfreed 20\n22\nmade\nfreed 3\nfreed 4\ncleared 7 22\nfreed 1\na dropped\nfreed 2\nend\n= 22\n" },
		// The caller's self handed to methods of other objects: lent to a
		// callee that only reads it (among other arguments, in a statement
		// and in an expression), copied for one that keeps or returns it,
		// at one site that meets both; a plain object's self; members of
		// the caller and constants as arguments, numbers and texts; a
		// callee that fails on an argument or is given too few, one that
		// yields, and one that drops the list holding the caller.
		{ "self handed to calls on other objects",
		  "class Noisy:\n\tvar n = 0\n\tvar tag = \"t\"\n\tvar power = 3\n\tfunc _notification(what):\n\t\tif what == 1:\n\t\t\tprint(\"freed \", n)\n"
		  "\tfunc hit(u, d):\n\t\treturn u.take(d, self)\n"
		  "\tfunc hit_void(u, a, b):\n\t\tu.note(a, self, b)\n"
		  "\tfunc hit_keep(u):\n\t\tu.keep(self)\n"
		  "\tfunc hit_bad(u):\n\t\treturn u.take(\"x\", self)\n"
		  "\tfunc hit_few(u):\n\t\treturn u.take(self)\n"
		  "\tfunc hit_sleepy(u):\n\t\treturn u.sleepy(self)\n"
		  "\tfunc hit_gone(u):\n\t\treturn u.forget(self, 1)\n"
		  "\tfunc hit_member(u):\n\t\treturn u.take(power, self)\n"
		  "\tfunc hit_tag(u):\n\t\treturn u.take(tag, self)\n"
		  "\tfunc hit_const(u):\n\t\treturn u.take(2, self)\n"
		  "class Plain extends TextParams:\n\tvar n = 5\n\tfunc hit(u):\n\t\treturn u.take(1, self)\n"
		  "class Unit:\n\tvar hp = 100\n\tvar kept = null\n\tvar list = null\n"
		  "\tfunc take(d, from):\n\t\thp -= d + from.n\n\t\treturn hp\n"
		  "\tfunc note(a, from, b):\n\t\thp += a + b + from.n\n"
		  "\tfunc keep(from):\n\t\tkept = from\n"
		  "\tfunc sleepy(from):\n\t\tyield()\n\t\treturn from.n\n"
		  "\tfunc forget(from, k):\n\t\tlist.clear()\n\t\treturn from.n + k\n"
		  "class Wall:\n\tvar last = null\n"
		  "\tfunc take(d, from):\n\t\tlast = from\n\t\treturn d * 10\n"
		  "\tfunc note(a, from, b):\n\t\tlast = from\n"
		  "\tfunc keep(from):\n\t\treturn from\n"
		  "func mk(n):\n\tvar o = Noisy.new()\n\to.n = n\n\treturn o\n"
		  "func run():\n\tvar u = Unit.new()\n\tvar w = Wall.new()\n\tvar a = mk(1)\n\tvar s = 0\n"
		  "\tfor i in range(4):\n\t\tvar t = u\n\t\tif i % 2 == 1:\n\t\t\tt = w\n"
		  "\t\ts += a.hit(t, i)\n\t\ta.hit_void(t, i, 2)\n"
		  "\tprint(s, \" \", u.hp)\n"
		  "\tvar b = mk(2)\n\tb.hit_keep(u)\n\tb.hit_void(w, 0, 0)\n\tb = null\n\tprint(\"b dropped\")\n"
		  "\tu.kept = null\n\tprint(\"kept dropped\")\n\tw.last = null\n\tprint(\"last dropped\")\n"
		  "\tvar p = Plain.new()\n\tprint(p.hit(u))\n\tp.free()\n"
		  "\tprint(a.hit_bad(u))\n\tprint(a.hit_few(u))\n\tprint(a.hit_member(u), \" \", u.hp)\n\tprint(a.hit_tag(u))\n\tprint(a.hit_const(u), \" \", u.hp)\n"
		  "\tvar st = a.hit_sleepy(u)\n\tprint(\"slept\")\n\tprint(st.resume())\n"
		  "\tu.list = [mk(3)]\n\tprint(u.list[0].hit_gone(u))\n\tprint(\"gone\")\n"
		  "\ta = null\n\tprint(\"end\")\n\treturn u.hp\n",
		  "238 104\nb dropped\nkept dropped\nlast dropped\nfreed 2\n98\n"
		  "SCRIPT ERROR: Unit.take (inline:38): Invalid operands 'String' and 'int' in operator '+'.\n\n"
		  "SCRIPT ERROR: Noisy.hit_few (inline:18): Invalid call to function 'take' in base 'Reference ()'. Expected 2 arguments.\n\n"
		  "94 94\nSCRIPT ERROR: Unit.take (inline:38): Invalid operands 'String' and 'int' in operator '+'.\n\n"
		  "91 91\nslept\n1\nfreed 3\n4\ngone\nfreed 1\nend\n= 91\n" },
		// `d[k] += n` and `-=` with the dictionary and the key in locals: text
		// keys built at run time and equal texts in other buffers, int keys
		// beside a real key of the same number, constant and int operands, a
		// copy that shares the record, a key erased and put back, and what
		// the stored steps decide (a missing key, a real or text value, a
		// real operand, a key of another kind, temporaries that held texts).
		{ "dictionary values updated by keys held in values",
		  "func bump(d, k, n):\n\td[k] += n\n\treturn d[k]\n"
		  "func drop(d, k, n):\n\tvar s = str(k) + \"!\"\n\td[k] -= n\n\treturn [s, d[k]]\n"
		  "func run():\n\tvar out = []\n\tvar k = \"it\"\n\tk += \"em\"\n"
		  "\tvar d = {\"item\": 1, 3: 10, 3.0: 20, true: 1}\n\tvar e = d\n\tvar n = 4\n\tvar i = 3\n"
		  "\td[k] += 2\n\td[k] -= n\n\td[i] += n\n\td[i] -= 1\n\tvar r = 3.0\n\td[r] += 1\n"
		  "\tout.append([d[k], d[i], d[r], e[k], e[i]])\n"
		  "\tvar t = \"ite\"\n\tt += \"m\"\n\td[t] += n\n\tout.append([d[k], d[\"item\"]])\n"
		  "\td.erase(k)\n\tout.append(d.has(t))\n\td[t] = 5\n\td[k] -= 1\n\tout.append(d[\"item\"])\n"
		  "\tvar big = {}\n\tfor j in range(40):\n\t\tbig[\"n\" + str(j)] = j\n"
		  "\tfor j in range(40):\n\t\tvar w = \"n\" + str(j % 7)\n\t\tbig[w] += 1\n\t\tbig[w] -= n\n"
		  "\tout.append([big[\"n0\"], big[\"n6\"], big[\"n7\"]])\n"
		  "\td[\"half\"] = 0.5\n\tout.append(bump(d, \"half\", n))\n\tout.append(bump(d, k, r))\n"
		  "\tout.append(bump(d, true, n))\n\tout.append(drop(d, k, n))\n\tout.append(drop(d, i, 1))\n"
		  "\tout.append(bump(d, \"none\", 1))\n\td[\"text\"] = \"x\"\n\tout.append(drop(d, \"text\", n))\n"
		  "\tout.append(bump(d, 3.5, 1))\n\treturn out\n",
		  "SCRIPT ERROR: bump (inline:3): Invalid get index 'none' (on base: 'Dictionary').\n"
		  "SCRIPT ERROR: drop (inline:7): Invalid operands 'String' and 'int' in operator '-'.\n"
		  "SCRIPT ERROR: bump (inline:3): Invalid get index '3.5' (on base: 'Dictionary').\n"
		  "= [[-1, 13, 21, -1, 13], [3, 3], false, 4, [-18, -9, 7], 4.5, 7, 5, [\"item!\", 3], [\"3!\", 12], null, null, null]\n" },
		// A dictionary's value read, worked on and written back under the
		// same key in one step: reals in the dense form, packed ints, reals
		// and ints under scattered and negative keys, a text key and a real
		// key beside the int equal to it (no slot kept); the order of the
		// keys after.
		{ "values worked on and written back under their keys",
		  "func run():\n\tvar h = {}\n\tfor i in range(12):\n\t\th[i] = float(i % 5) * 0.5\n"
		  "\tfor i in range(11):\n\t\th[i] = h[i] * 0.5 + h[i + 1] * 0.25 + 1.0\n"
		  "\tvar p = {}\n\tfor i in range(12):\n\t\tp[i] = i * 7\n"
		  "\tfor i in range(12):\n\t\tp[i] = (p[i] * 3 + p[(i * 5) % 12] + 1) % 10 - i / 2\n"
		  "\tvar s = {}\n\tvar t = {}\n\tfor i in range(10):\n\t\ts[i * 37 - 100] = i * 0.25\n\t\tt[i * 37 - 100] = i\n"
		  "\tfor i in range(9):\n\t\tvar k = i * 37 - 100\n\t\ts[k] = s[k] - s[k + 37] * 2 / 4\n\t\tt[k] = t[k] * t[k + 37] - 2147483647\n"
		  "\tvar m = {\"a\": 2, 1: 3.5, -1: 4}\n\tm[\"a\"] = m[\"a\"] * 10 + m[1]\n\tm[1.0] = 0.25\n\tm[1.0] = m[1.0] * 2 - m[1]\n\tm[-1] = m[-1] % 3 + m[\"a\"]\n"
		  "\tprint(h, \" \", p, \" \", h.keys())\n"
		  "\tprint(s, \" \", t, \" \", s.keys())\n"
		  "\tprint(m, \" \", m.keys())\n"
		  "\tvar q = {}\n\tfor i in range(4):\n\t\tq[i] = i * 7\n\tvar n = -3\n"
		  "\tfor i in range(4):\n\t\tq[i] = q[i] % n + q[i]\n\tq[1] = q[1] * 0.5 + q[1] - q[2]\n\tprint(q)\n",
		  "(0:1.125), (1:1.5), (10:1.125), (11:0.5), (2:1.875), (3:2.25), (4:2), (5:1.125), (6:1.5), (7:1.875), (8:2.25), (9:2) (0:1), (1:7), (10:-2), (11:-1), (2:2), (3:4), (4:-1), (5:1), (6:6), (7:2), (8:4), (9:-1) 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11\n"
		  "(-100:-0.125), (-26:0.125), (-63:0), (11:0.25), (122:0.625), (159:0.75), (196:0.875), (233:2.25), (48:0.375), (85:0.5) (-100:-2147483647), (-26:-2147483641), (-63:-2147483645), (11:-2147483635), (122:-2147483605), (159:-2147483591), (196:-2147483575), (233:9), (48:-2147483627), (85:-2147483617) 48, -63, 196, 85, -26, 233, 122, 11, -100, 159\n"
		  "(-1:24.5), (1:-3), (1:3.5), (a:23.5) 1, 1, a, -1\n"
		  "(0:0), (1:-4), (2:16), (3:21)\n"
		  "= null\n" },
		// The same steps where one cannot be run so: a value of another
		// kind, a missing key, an int divided by zero, an int value made a
		// real (the packed values unpacked by the write), the dictionary
		// held by a second name beside one filled alike, a key of another
		// kind, and a list where the dictionary was.
		{ "values written back under their keys, every other case",
		  "func f(d, k, z):\n\td[k] = d[k] * 2 + d[k + 1] / z\n\treturn d[k]\n"
		  "func run():\n\tvar d = {}\n\tfor i in range(6):\n\t\td[i] = i\n"
		  "\tvar e = d\n\tvar c = {}\n\tfor i in range(6):\n\t\tc[i] = i\n\tprint(f(d, 1, 1), \" \", e[1], \" \", c[1])\n"
		  "\tprint(f(d, 2, 0.5), \" \", d, \" \", c)\n"
		  "\tprint(f(d, 5, 1))\n\tprint(f(c, 3, 0))\n\td[4] = \"x\"\n\tprint(f(d, 4, 1))\n"
		  "\tprint(f(d, 1.0, 2), \" \", f([1, 2, 3], 0, 1), \" \", f({0: 1.5, 1: 2}, 0, 2), \" \", f({-2: 3, -1: 4}, -2, 4))\n"
		  "\tprint(f({0: \"a\", 1: 1}, 0, 1))\n\tprint(d.keys(), \" \", c.keys())\n",
		  "4 4 1\n"
		  "10 (0:0), (1:4), (2:10), (3:3), (4:4), (5:5) (0:0), (1:1), (2:2), (3:3), (4:4), (5:5)\n"
		  "SCRIPT ERROR: f (inline:3): Invalid get index '6' (on base: 'Dictionary').\n"
		  "\n"
		  "SCRIPT ERROR: f (inline:3): Division By Zero in operator '/'.\n"
		  "\n"
		  "SCRIPT ERROR: f (inline:3): Invalid operands 'String' and 'int' in operator '*'.\n"
		  "\n"
		  "SCRIPT ERROR: f (inline:3): Invalid get index '1' (on base: 'Dictionary').\n"
		  " 4 4 7\n"
		  "SCRIPT ERROR: f (inline:3): Invalid operands 'String' and 'int' in operator '*'.\n"
		  "\n"
		  "0, 1, 2, 3, 4, 5 0, 1, 2, 3, 4, 5\n"
		  "= null\n" },
		// One step between the read and the write (`d[k] *= 3`, `d[k] =
		// d[k] - 0.5`): ints, reals, an int turned real, a negative and a
		// text key, the dictionary held by a second name; a list, a value
		// of another kind, a zero divisor and a missing key through the
		// same steps, which report them.
		{ "values worked on by one step and written back",
		  "func g(d, k, m):\n\td[k] = d[k] * m\n\treturn d[k]\n"
		  "func h(d, k, m):\n\td[k] %= m\n\treturn d[k]\n"
		  "func run():\n\tvar d = {0: 3, 1: 2.5, -4: 7, \"w\": 5}\n\tvar e = d\n\tvar at = [0, 1, -4, \"w\"]\n"
		  "\tfor i in range(3):\n\t\tvar k = at[0]\n\t\td[k] *= 3\n\t\tk = at[1]\n\t\td[k] = d[k] - 0.5\n"
		  "\t\tk = at[2]\n\t\td[k] %= 4\n\t\tk = at[3]\n\t\td[k] = d[k] / 2\n"
		  "\tprint(d[0], \" \", d[1], \" \", d[-4], \" \", e[\"w\"], \" \", d.keys())\n"
		  "\tprint(g(d, 0, 2), \" \", g(d, -4, 0.5), \" \", e[-4], \" \", g([4, 5], 1, 3), \" \", h(d, 0, 5))\n"
		  "\tprint(g({2: \"ab\"}, 2, 2))\n\tprint(h(d, 0, 0))\n\tprint(g(d, 9, 1))\n\tprint(d)\n",
		  "81 1 3 0 0, 1, w, -4\n162 1.5 1.5 15 2\n"
		  "SCRIPT ERROR: g (inline:3): Invalid operands 'String' and 'int' in operator '*'.\n\n"
		  "SCRIPT ERROR: h (inline:6): Division By Zero in operator '%'.\n\n"
		  "SCRIPT ERROR: g (inline:3): Invalid get index '9' (on base: 'Dictionary').\n\n"
		  "(-4:1.5), (0:2), (1:1), (w:0)\n= null\n" },
		// The same steps on lists, which take the steps as they are: an
		// element worked on and written back, the list seen through a
		// second name, a copy made before the writes (which keeps its
		// values), reals, and an element made a text, which the stored
		// steps work on and report.
		{ "list elements worked on and written back",
		  "func run():\n\tvar a = [1, 2, 3, 4]\n\tvar b = a\n\tvar c = []\n\tfor v in a:\n\t\tc.append(v)\n"
		  "\tfor i in range(1, 4):\n\t\ta[i] = (a[i - 1] + a[i] * 3 + i) % 1000\n"
		  "\tvar r = [0.5, 1.5, 2.5]\n\tfor i in range(3):\n\t\tr[i] = r[i] * 0.5 + 1.0\n"
		  "\tprint(a, \" \", b, \" \", c, \" \", r)\n"
		  "\ta[2] = \"t\"\n\tfor i in range(4):\n\t\ta[i] = a[i] * 2 + 1\n\t\tprint(a[i], \" \", b[i])\n",
		  "1, 8, 19, 34 1, 8, 19, 34 1, 2, 3, 4 1.25, 1.75, 2.25\n3 3\n17 17\n"
		  "SCRIPT ERROR: run (inline:16): Invalid operands 'String' and 'int' in operator '*'.\n= null\n" },
		// A record's fields counted under their names (`r.n += 1`, `r["n"]
		// -= by + 1`) by constants, locals and expressions, the record held
		// by another local too: a count that wraps, a field turned real (by
		// a real operand, then counted by ints), a record grown past the
		// finder's size, replaced while the other local keeps the old one,
		// a constant's record counted through a local, a local turned real,
		// then a record cleared under the count.
		{ "record fields counted by name",
		  "const BASE = {\"n\": 1, \"m\": 2}\n"
		  "func run():\n"
		  "\tvar acc = {\"n\": 10, \"m\": 0, \"f\": 0}\n\tvar alias = acc\n\tvar by = 3\n\tvar r = 1.5\n"
		  "\tfor k in range(8):\n"
		  "\t\tacc[\"n\"] -= by + 1\n\t\tacc.m += 1\n\t\tacc[\"m\"] += by\n\t\talias.f -= 2\n"
		  "\t\tprint(acc.n, \"/\", acc[\"m\"], \"/\", alias.f, \"/\", alias.m)\n"
		  "\t\tif k == 1:\n\t\t\tacc[\"m\"] = 2147483646\n"
		  "\t\tif k == 2:\n\t\t\tacc.n += r\n\t\t\tfor i in range(20):\n\t\t\t\tacc[str(i)] = i\n"
		  "\t\tif k == 3:\n\t\t\tacc = {\"m\": 1, \"n\": 0}\n\t\t\tacc[\"f\" + \"\"] = 5\n"
		  "\t\tif k == 4:\n\t\t\tvar b = BASE\n\t\t\tb.n += 1\n\t\t\tb[\"m\"] -= by\n\t\t\tprint(b.n, \"/\", BASE.n, \"/\", b.m, \"/\", BASE[\"m\"])\n"
		  "\t\tif k == 5:\n\t\t\tby = 0.25\n"
		  "\t\tif k == 6:\n\t\t\tacc.clear()\n",
		  "6/4/-2/4\n2/8/-4/8\n-2/-2147483646/-6/-2147483646\n-4.5/-2147483642/-8/-2147483642\n-4/5/-10/-2147483642\n2/1/-1/2\n"
		  "-8/9/-12/-2147483642\n-9.25/10.25/-14/-2147483642\n"
		  "SCRIPT ERROR: run (inline:9): Invalid get index 'n' (on base: 'Dictionary').\n= null\n" },
		// The same with reals: a real field by real constants, by a real
		// and an int in locals and by an int constant, an int field turned
		// real by a real, a constant's record counted through a local, a
		// field turned text and a missing one, which the stored steps
		// report.
		{ "record fields counted by reals",
		  "const BASE = {\"w\": 0.5}\n"
		  "func bump(r, by):\n\tr.w += by\n\treturn r.w\n"
		  "func run():\n"
		  "\tvar t = {\"w\": 0.5, \"h\": 1.0, \"n\": 2}\n\tvar alias = t\n\tvar dt = 0.25\n\tvar k = 3\n"
		  "\tfor i in range(3):\n"
		  "\t\tt.w += 0.5\n\t\tt[\"h\"] -= 1.5\n\t\talias.w -= dt\n\t\tt.h += k\n\t\tt[\"h\"] += 1\n\t\tt.n += dt\n"
		  "\t\tprint(t.w, \"/\", t.h, \"/\", alias.n)\n"
		  "\tvar b = BASE\n\tb.w += 0.25\n\tprint(b.w, \"/\", BASE.w)\n"
		  "\tt.w = \"x\"\n\tprint(bump(t, 0.5))\n\tprint(bump({}, 0.5))\n\tprint(bump({\"w\": 1}, 0.5), \"/\", bump({\"w\": 1.5}, 2))\n",
		  "0.75/3.5/2.25\n1/6/2.5\n1.25/8.5/2.75\n0.75/0.5\n"
		  "SCRIPT ERROR: bump (inline:4): Invalid operands 'String' and 'float' in operator '+'.\n\n"
		  "SCRIPT ERROR: bump (inline:4): Invalid get index 'w' (on base: 'Dictionary').\n\n"
		  "1.5/3.5\n= null\n" },
		// Number constants the operators read in loops from slots of the
		// frame's own, filled at the function's first step: on either side,
		// over ints, reals, NaN, infinities and a value that becomes a
		// text; int division and `%` by zero with a constant first operand;
		// functions called by a call pushed in the loop and one entered
		// from outside; beside them a function without a loop, which reads
		// its constants where they are.
		{ "number constants read from slots",
		  "func soften(v):\n\tvar s = \"\"\n"
		  "\tfor k in range(2):\n"
		  "\t\ts += str(v * 0.5) + \",\" + str(1.5 - v) + \",\" + str(v + 2.25) + \",\" + str(v / 4.0) + \",\" + str(3 * v) + \";\"\n"
		  "\t\tif v > 2.5:\n\t\t\ts += \"g\"\n\t\tif 0.5 < v:\n\t\t\ts += \"h\"\n"
		  "\t\tif v == 0.75 or v != 0.25 and v <= 1.5:\n\t\t\ts += \"e\"\n\t\tif v >= v + 1.0:\n\t\t\ts += \"n\"\n"
		  "\treturn s\n"
		  "func cut(v):\n\tif v > 0.5:\n\t\treturn v * 0.25 + 0.125\n\treturn v - 0.5 - 1.5 * v\n"
		  "func divs(z):\n\tvar t = 0.0\n\tfor k in range(2):\n\t\tt += 1.5 / z\n\t\tprint(t, \" \", 7 % z)\n\treturn 7 / z\n"
		  "func run():\n\tvar z = 0.0\n\tvar q = z / z\n\tvar big = 1.0 / z\n"
		  "\tfor v in [3, 0.75, 0.25, -1, q, big, -big]:\n\t\tprint(soften(v), \" \", cut(v))\n"
		  "\tprint(divs(2))\n\tprint(divs(0.5))\n\tprint(divs(0))\n"
		  "\treturn soften(\"t\")\n",
		  "1.5,-1.5,5.25,0.75,9;gh1.5,-1.5,5.25,0.75,9;gh 0.875\n"
		  "0.375,0.75,3,0.1875,2.25;he0.375,0.75,3,0.1875,2.25;he 0.3125\n"
		  "0.125,1.25,2.5,0.0625,0.75;0.125,1.25,2.5,0.0625,0.75; -0.625\n"
		  "-0.5,2.5,1.25,-0.25,-3;e-0.5,2.5,1.25,-0.25,-3;e 0\n-nan,-nan,-nan,-nan,-nan;-nan,-nan,-nan,-nan,-nan; -nan\n"
		  "inf,-inf,inf,inf,inf;ghninf,-inf,inf,inf,inf;ghn inf\n"
		  "-inf,inf,-inf,-inf,-inf;en-inf,inf,-inf,-inf,-inf;en -nan\n0.75 1\n1.5 1\n3\n"
		  "SCRIPT ERROR: divs (inline:23): Invalid operands 'int' and 'float' in operator '%'.\n\n"
		  "SCRIPT ERROR: divs (inline:23): Division By Zero in operator '%'.\n\n"
		  "SCRIPT ERROR: soften (inline:5): Invalid operands 'String' and 'float' in operator '*'.\n= null\n" },
		// A function that starts with its loop, whose first LINE is taken
		// with the loop's test, and one whose loop follows a first
		// statement.
		{ "number constants read in a function's first loop",
		  "func climb(v):\n\twhile v < 100.5:\n\t\tv = v * 1.5 + 0.25\n\treturn v\n"
		  "func fall(v):\n\tvar n = 0\n\twhile v > 0.5 and n < 40:\n\t\tv = v * 0.5 - 0.125\n\t\tn += 1\n\treturn [v, n]\n"
		  "func run():\n\tvar z = 0.0\n\tprint(climb(1), \" \", climb(z / z), \" \", fall(1000), \" \", fall(-1.0 / z), \" \", fall(1.0 / z))\n"
		  "\treturn climb(\"t\")\n",
		  "129.246338 -nan 0.238403, 11 -inf, 0 inf, 40\n"
		  "SCRIPT ERROR: climb (inline:3): Invalid operands 'String' and 'float' in operator '<'.\n= null\n" },
		// More constants in a loop than get slots: the first eight read
		// from slots, the rest where they lie.
		{ "more number constants in a loop than slots",
		  "func many(v):\n\tvar s = 0.0\n\tfor i in range(3):\n"
		  "\t\ts = s + v * 0.5 + v * 1.5 + v * 2.5 + v * 3.5 + v * 4.5 + v * 5.5 + v * 6.5 + v * 7.5 + v * 8.5 + v * 9.5 - 0.25\n"
		  "\treturn s\n"
		  "func run():\n\tprint(many(1), \" \", many(2.0), \" \", many(-0.5))\n\treturn many(\"x\")\n",
		  "149.25 299.25 -75.75\nSCRIPT ERROR: many (inline:5): Invalid operands 'String' and 'float' in operator '*'.\n= null\n" },
		// A call suspended and resumed keeps the constants in its slots;
		// a recursion that reads constants and holds no loop reads them where
		// they are.
		{ "number constant slots across yields and recursion",
		  "func gen(n):\n\tvar t = 0.5\n\tfor i in range(n):\n\t\tt = t * 0.5 + 1.25\n\t\tyield()\n\t\tt -= 0.125 * i\n\treturn t\n"
		  "func rec(n, x):\n\tif n <= 0:\n\t\treturn x * 0.5\n\treturn rec(n - 1, x * 1.5 + 0.25) - 0.125\n"
		  "func run():\n\tvar st = gen(3)\n\tvar a = gen(2)\n\tst = st.resume()\n\ta = a.resume()\n\tst = st.resume()\n"
		  "\ta = a.resume()\n\tprint(a)\n\tst = st.resume()\n\tprint(st)\n\treturn rec(5, 1.0)\n",
		  "1.875\n1.9375\n= 4.820312\n" },
		// Fields read alone into expressions (`a.n + 1`, `a["r"] * 2.0`)
		// from bases some statement writes by a text key: ints, reals,
		// texts, bools and nulls into temporaries and locals; over
		// temporaries that still hold a record or a list read before (the
		// last share of a call's result among them, and a record written
		// right after, which must be written in place, not copied); a
		// record grown past the finder's size, one whose key was made from
		// pieces, one replaced; fields turned text, list and record; an
		// object with the same members at the same site; then a missing
		// field, a null and an int as the base.
		{ "record fields read alone",
		  "class Box:\n\tvar n = 4\n\tvar r = 0.5\n\tvar t = \"box\"\n"
		  "class Tag:\n\tvar n = 0\n\tfunc _notification(what):\n\t\tif what == 1:\n\t\t\tprint(\"freed \", n)\n"
		  "func rec(n):\n\treturn {\"n\": n, \"r\": 1.5, \"t\": \"rec\"}\n"
		  "func tagged(n):\n\tvar o = Tag.new()\n\to.n = n\n\treturn {\"n\": n, \"o\": o}\n"
		  "func look(a):\n\tvar s = str(a.n + 1) + \" \" + str(a[\"r\"] * 2.0) + \" \" + a.t\n\ta[\"n\"] = a.n * 2\n\treturn s + \" \" + str(a[\"n\"])\n"
		  "func probe(v):\n\tvar s = v.n + 1\n\tv[\"n\"] = s\n\treturn s\n"
		  "func run():\n"
		  "\tvar recs = [{\"n\": 1, \"r\": 0.25, \"t\": \"a\", \"b\": true, \"z\": null}, {\"n\": -3, \"r\": 2.0, \"t\": \"b\", \"b\": false, \"z\": null}]\n"
		  "\tvar lists = [[1, 2], [3]]\n\tvar keep = recs[0]\n\tvar out = \"\"\n"
		  "\tfor k in range(8):\n"
		  "\t\tvar a = recs[k % 2]\n\t\tvar l = lists[k % 2]\n\t\tvar x = a.n + a[\"n\"] * 3\n\t\tvar y = a.r - a[\"r\"] / 4\n\t\tvar t = a.t\n\t\tt = a[\"t\"]\n"
		  "\t\tout += str(x) + \",\" + str(y) + \",\" + str(t) + \",\" + str(a.b) + \",\" + str(a[\"z\"]) + \",\" + str(l.size()) + \" \"\n"
		  "\t\ta[\"n\"] += 1\n\t\tl.push_back(k)\n"
		  "\t\tif k == 1:\n\t\t\tfor i in range(20):\n\t\t\t\trecs[0][str(i)] = i\n"
		  "\t\tif k == 2:\n\t\t\trecs[1] = {\"t\": \"c\", \"b\": 1, \"z\": 2}\n\t\t\trecs[1][\"n\" + str(\"\")] = 7\n\t\t\trecs[1][\"r\"] = 1\n"
		  "\t\tif k == 3:\n\t\t\trecs[0][\"t\"] = [1]\n\t\t\trecs[0][\"b\"] = {\"q\": 1}\n"
		  "\t\tif k == 5:\n\t\t\trecs[0][\"t\"] = \"d\"\n\t\t\trecs[0][\"z\"] = recs[1]\n"
		  "\tprint(out)\n\tprint(lists)\n"
		  "\tprint(keep.n, \" \", recs[0].n, \" \", rec(5).n + rec(6)[\"n\"], \" \", rec(2).t)\n"
		  "\tprint(look(rec(3)), \" | \", look(Box.new()))\n"
		  "\tvar w = tagged(1)\n\tw[\"n\"] = 2\n\tprint(\"in\")\n\tvar u = tagged(5).n + w.n\n\tprint(\"out \", u)\n\tw = null\n\tprint(\"end\")\n"
		  "\tvar m = {\"n\": 1}\n\tvar b = Box.new()\n"
		  "\tfor v in [m, b, m, null, 3, {\"r\": 1}, m]:\n\t\tprint(probe(v), \" \", m.n, \" \", b.n)\n",
		  "4,0.1875,a,True,,2 -12,1.5,b,False,,1 8,0.1875,a,True,,3 28,1,c,1,2,2 12,0.1875,1,(q:1),,4 32,1,c,1,2,3 "
		  "16,0.1875,d,(q:1),(b:1), (n:9), (r:1), (t:c), (z:2),5 36,1,c,1,2,4 \n1, 2, 0, 2, 4, 6, 3, 1, 3, 5, 7\n5 5 11 rec\n4 3 rec 6 | 5 1 box 8\n"
		  "in\nfreed 5\nout 7\nfreed 1\nend\n2 2 4\n5 2 5\n3 3 5\n"
		  "SCRIPT ERROR: probe (inline:22): Invalid get index 'n' (on base: 'Nil').\n 3 5\n"
		  "SCRIPT ERROR: probe (inline:22): Invalid get index 'n' (on base: 'int').\n 3 5\n"
		  "SCRIPT ERROR: probe (inline:22): Invalid get index 'n' (on base: 'Dictionary').\n 3 5\n4 4 5\n= null\n" },
		// Texts made again each round (`stems[a] + "-" + stems[b]`) tested
		// with has() and then read and written under their keys, in a
		// dictionary, a second one stored from the same texts and an alias,
		// after an erasure and a re-insertion, with the local changed
		// after the lookup (the stored key must keep its text), the has()
		// written over its own key, and a dictionary large enough for a
		// finder of its text keys.
		{ "text keys made again, tested with has() and then used",
		  "func run():\n"
		  "\tvar stems = [\"ab\", \"c\", \"abc\", \"\u00e9\"]\n\tvar seen = {}\n\tvar also = {}\n\tvar alias = seen\n"
		  "\tfor k in range(10):\n"
		  "\t\tvar t = stems[k % 4] + \"-\" + stems[(k / 3) % 4]\n"
		  "\t\tif seen.has(t):\n\t\t\tseen[t] += 1\n\t\telse:\n\t\t\tseen[t] = 1\n\t\t\talso[t] = stems[(k / 3) % 4] + \"-\" + stems[k % 4]\n"
		  "\t\tvar o = also[t]\n"
		  "\t\tif seen.has(o) and seen[o] >= seen[t]:\n\t\t\tprint(t, \" \", o, \" \", seen[o])\n"
		  "\t\tif k == 6:\n\t\t\tif alias.has(t):\n\t\t\t\talias[t] = 100\n"
		  "\t\t\tprint(alias[t], \" \", seen[t])\n\t\t\talias.erase(t)\n\t\t\tseen[t] = 9\n"
		  "\t\tt += \"!\"\n\t\tprint(t, \" \", seen.has(t), \" \", also.has(t))\n"
		  "\tvar x = \"c\" + \"-\" + \"c\"\n\tx = seen.has(x)\n\tprint(x, \" \", seen)\n\tprint(seen.keys(), \" \", also.keys())\n"
		  "\tvar big = {}\n\tfor i in range(40):\n\t\tbig[str(i) + \"k\"] = i\n\tbig[7] = -1\n\tvar s = 0\n"
		  "\tfor r in range(500):\n\t\tvar w = str((r * 7) % 45) + \"k\"\n"
		  "\t\tif big.has(w):\n\t\t\tbig[w] += 1\n\t\t\ts += big[w]\n\t\tw += \"k\"\n\t\tif big.has(w):\n\t\t\ts = -1000000\n"
		  "\tprint(s, \" \", big.size(), \" \", big[\"7k\"], \" \", big[7], \" \", big.has(\"7kk\"))\n",
		  "ab-ab ab-ab 1\nab-ab! False False\nc-ab! False False\nabc-ab! False False\n\u00e9-c! False False\nab-c c-ab 1\nab-c! False False\n"
		  "c-c c-c 1\nc-c! False False\nabc-abc abc-abc 1\n100 100\nabc-abc! False False\n\u00e9-abc! False False\nab-abc abc-ab 1\nab-abc! False False\n"
		  "c-\u00e9 \u00e9-c 1\nc-\u00e9! False False\n"
		  "True (ab-ab:1), (ab-abc:1), (ab-c:1), (abc-ab:1), (abc-abc:9), (c-ab:1), (c-c:1), (c-\u00e9:1), (\u00e9-abc:1), (\u00e9-c:1)\n"
		  "\u00e9-abc, ab-ab, c-ab, ab-c, c-c, abc-ab, ab-abc, c-\u00e9, \u00e9-c, abc-abc \u00e9-abc, ab-ab, c-ab, ab-c, c-c, abc-ab, ab-abc, c-\u00e9, \u00e9-c, abc-abc\n"
		  "11350 41 19 -1 False\n= null\n" },
		// Int keys past the dense range (a packed coordinate, y * 1000 + x)
		// read into locals, compared and written back, tested with has(),
		// beside a negative key, a real key equal to an int and a text key,
		// then erased and put back.
		{ "sparse int keys read, compared and written back",
		  "func run():\n\tvar t = {}\n"
		  "\tfor i in range(12):\n\t\tt[(i % 4) * 1000 + i * 2] = float(i % 5)\n\t\tt[(i % 4) * 1000 + i * 2 + 1] = float(i % 3)\n"
		  "\tt[-7] = 1.5\n\tt[3000.0] = \"r\"\n\tt[\"k\"] = 2\n\tvar moved = 0\n"
		  "\tfor r in range(3):\n\t\tfor i in range(12):\n\t\t\tvar k = (i % 4) * 1000 + i * 2\n"
		  "\t\t\tvar a = t[k]\n\t\t\tvar b = t[k + 1]\n"
		  "\t\t\tif a > b + 1.0:\n\t\t\t\tt[k] = a - 0.5\n\t\t\t\tt[k + 1] = b + 0.5\n\t\t\t\tmoved += 1\n"
		  "\t\t\tif t.has(k - 1000):\n\t\t\t\tvar c = t[k - 1000]\n\t\t\t\tif c < a:\n\t\t\t\t\tt[k - 1000] = c + 0.25\n"
		  "\tprint(moved, \" \", t.has(3000), \" \", t[3000.0], \" \", t.has(-7), \" \", t[-7], \" \", t[\"k\"])\n"
		  "\tt.erase(8)\n\tt[8] = 0.5\n\tvar u = t\n\tu[2004] -= 1\n\tprint(t.keys())\n\tvar vs = []\n\tfor k in t:\n\t\tvs.append(t[k])\n\tprint(vs)\n",
		  "7 False r True 1.5 2\n3000, 0, 1, 2020, 2021, 3014, 3015, 8, 9, 1002, 1003, 3022, 3023, k, 16, 17, 1010, 1011, 2004, 2005, -7, 1018, 1019, 2012, 2013, 3006, 3007\n"
		  "r, 0, 0, 0, 1, 2, 1, 0.5, 2, 1, 1, 1, 2, 2, 3, 2, 0, 2, 1, 2, 1.5, 2.5, 1.5, 1, 0, 2, 1\n= null\n" },
		// Chains of `+` made at once (`a + "-" + b`): pieces from locals,
		// members, literals and empty texts, the same local twice, the
		// result over one of its own pieces and into a member; a piece that
		// is not a text at each place of the chain stops it at that step,
		// with that step's message. A literal joined to an element read
		// after it (`l[0] + "-" + l[i]`): the element a text, an empty one,
		// a node path (which joins as its text), a number and null, and the
		// first element not a text.
		{ "chains of joins made at once, a piece of another kind at each place",
		  "class Box:\n\tvar p = \"m\"\n\tvar q = \"\"\n"
		  "func join3(a, b):\n\treturn a + \"-\" + b\n"
		  "func join4(a, b, c):\n\treturn \"(\" + a + b + c\n"
		  "func join_read(l, i):\n\treturn l[0] + \"-\" + l[i] + \";\"\n"
		  "func run():\n\tvar o = Box.new()\n\tvar a = \"ab\"\n\tvar b = \"\u00e9\"\n\tvar e = \"\"\n"
		  "\tprint(a + \"-\" + b, \" \", a + a + a, \" [\", e + e + e, \"] \", a + e + \"\" + e)\n"
		  "\tprint(o.p + \":\" + a + o.q, \" \", \"[\" + o.p + \"]\")\n"
		  "\ta = a + \"-\" + b\n\to.q = a + o.p + b\n\tprint(a, \" \", o.q)\n"
		  "\tfor v in [\"x\", 2, null, \"y\"]:\n\t\tprint(join3(\"k\", v), \" \", join3(v, \"k\"))\n"
		  "\tprint(join4(1, \"b\", \"c\"))\n\tprint(join4(\"a\", [1], \"c\"))\n\tprint(join4(\"a\", \"b\", 2.5))\n"
		  "\tvar l = [\"k\", \"x\", 2, NodePath(\"n/p\"), null, \"\"]\n"
		  "\tfor i in range(1, 6):\n\t\tprint(join_read(l, i))\n\tl[0] = 7\n\tprint(join_read(l, 1))\n",
		  "ab-\u00e9 ababab [] ab\nm:ab [m]\nab-\u00e9 ab-\u00e9m\u00e9\n"
		  "k-x x-k\n"
		  "SCRIPT ERROR: join3 (inline:6): Invalid operands 'String' and 'int' in operator '+'.\n"
		  "SCRIPT ERROR: join3 (inline:6): Invalid operands 'int' and 'String' in operator '+'.\n \n"
		  "SCRIPT ERROR: join3 (inline:6): Invalid operands 'String' and 'Nil' in operator '+'.\n"
		  "SCRIPT ERROR: join3 (inline:6): Invalid operands 'Nil' and 'String' in operator '+'.\n \nk-y y-k\n"
		  "SCRIPT ERROR: join4 (inline:8): Invalid operands 'String' and 'int' in operator '+'.\n\n"
		  "SCRIPT ERROR: join4 (inline:8): Invalid operands 'String' and 'Array' in operator '+'.\n\n"
		  "SCRIPT ERROR: join4 (inline:8): Invalid operands 'String' and 'float' in operator '+'.\n\nk-x;\n"
		  "SCRIPT ERROR: join_read (inline:10): Invalid operands 'String' and 'int' in operator '+'.\n\nk-n/p;\n"
		  "SCRIPT ERROR: join_read (inline:10): Invalid operands 'String' and 'Nil' in operator '+'.\n\nk-;\n"
		  "SCRIPT ERROR: join_read (inline:10): Invalid operands 'int' and 'String' in operator '+'.\n\n= null\n" },
	};
	for (const Case &c : cases) {
		const std::string source = std::string("extends Reference\n") + c.source;
		const std::string fast = run_with_fast_paths(source, true);
		EXPECT_EQ(fast, run_with_fast_paths(source, false)) << c.name;
		EXPECT_EQ(fast, c.expected) << c.name;
	}

	// Recursion past the limit whose results are used: the refused call
	// gives null, and each of the 1,023 levels that ran reports its sum.
	const std::string source = "extends Reference\n"
	                           "func rec(n):\n\tif n <= 0:\n\t\treturn 1\n\treturn rec(n - 1) + 1\n"
	                           "func run():\n\treturn rec(1100)\n";
	std::string expected = "SCRIPT ERROR: rec (inline:2): Stack overflow: too many nested script calls.\n";
	for (int i = 0; i < OVScriptLanguage::MAX_CALL_DEPTH - 1; i++) {
		expected += "SCRIPT ERROR: rec (inline:5): Invalid operands 'Nil' and 'int' in operator '+'.\n";
	}
	expected += "= null\n";
	const std::string fast = run_with_fast_paths(source, true);
	EXPECT_EQ(fast, run_with_fast_paths(source, false));
	EXPECT_EQ(fast, expected);
}

#undef LINKED_NOISY_NODES
#undef BORROW_NOISY
#undef LINKED_WALK_THEN
#undef WALK_LOCALS_OF_EACH_KIND
#undef WALK_LOCALS_OF_A_RESOURCE
#undef SEVENTY_FREED_CALLS
#undef TEN_FREED_CALLS
#undef FREED_CALL

// Plain objects (no reference count) at one call site: made, freed between
// calls, made anew. The site reports a freed one as the stored path does,
// with the fast paths on and off.
TEST_F(OVRuntimeTest, PlainObjectsFreedBetweenCallsAtOneSite) {
	const char *const source = "extends Reference\n"
	                           "func ty(o):\n\treturn o.get_type()\n"
	                           "func hm(o):\n\treturn o.has_method(\"get_type\")\n";
	std::string texts[2];
	for (int pass = 0; pass < 2; pass++) {
		const bool saved = OVFunction::fast_paths;
		OVFunction::fast_paths = pass == 0;
		Ref<OVScript> script = make_script(source);
		ASSERT_TRUE(script->valid);
		Variant::CallError ce;
		Variant obj = script->_new(nullptr, 0, ce);
		OutputCapture out;
		std::string &text = texts[pass];
		auto call = [&](const char *p_function, const Variant &p_arg) {
			text += u8(obj.call(p_function, p_arg).get_construct_string()) + " ";
		};
		MainLoop *n = memnew(MainLoop);
		MainLoop *t = memnew(MainLoop);
		Variant nv = n;
		Variant tv = t;
		for (int i = 0; i < 3; i++) {
			call("ty", nv);
			call("hm", tv);
		}
		// Made before n is freed, so that it cannot take n's address (a
		// new object there is alive to both paths).
		MainLoop *m = memnew(MainLoop);
		memdelete(n);
		call("ty", nv);
		call("ty", Variant(m));
		memdelete(t);
		call("hm", tv);
		t = memnew(MainLoop);
		call("hm", Variant(t));
		call("ty", Variant(t));
		memdelete(m);
		memdelete(t);
		text += "| " + out.text;
		OVFunction::fast_paths = saved;
	}
	EXPECT_EQ(texts[0], texts[1]);
	EXPECT_EQ(texts[0], "\"MainLoop\" true \"MainLoop\" true \"MainLoop\" true null \"MainLoop\" null true \"MainLoop\" | "
	                    "SCRIPT ERROR: ty (inline:3): Attempt to call function 'get_type' in base 'previously freed instance' on a null instance.\n"
	                    "SCRIPT ERROR: hm (inline:5): Attempt to call function 'has_method' in base 'previously freed instance' on a null instance.\n");
}

// Recursion on a thread the engine starts (a script's Thread), whose native
// stack is the engine's thread size: through engine calls each level is a
// native call of the interpreter, so the native-stack guard, not the depth
// count, must stop it there, with the same report as on the main thread.
TEST_F(OVRuntimeTest, RecursionOnAnEngineThreadIsRefusedBeforeItsStackEnds) {
	struct Case {
		const char *name;
		const char *call; // how rec calls itself again
	};
	const Case cases[] = {
		{ "call", "call(\"rec\", n + 1)" },
		{ "callv", "callv(\"rec\", [n + 1])" },
		{ "a funcref", "funcref(self, \"rec\").call_func(n + 1)" },
		{ "a plain call", "rec(n + 1)" },
	};
	for (const Case &c : cases) {
		for (bool fast : { true, false }) {
			struct Request {
				std::string source;
				bool fast;
				std::string result;
			} request{ std::string("extends Reference\nfunc rec(n):\n\tvar r = ") + c.call + "\n\tif r == null:\n\t\treturn n\n\treturn r\n"
				                   "func run():\n\treturn rec(0)\n",
				fast, "" };
			Thread *thread = Thread::create([](void *p_request) {
				Request *r = static_cast<Request *>(p_request);
				r->result = run_with_fast_paths_here(r->source, r->fast);
			},
					&request);
			ASSERT_NE(thread, nullptr);
			Thread::wait_to_finish(thread);
			memdelete(thread);
			// One report, then the depth the refused call's caller reached.
			const std::string report = "SCRIPT ERROR: rec (inline:2): Stack overflow: too many nested script calls.\n";
			ASSERT_EQ(request.result.substr(0, report.size()), report) << c.name << " " << fast;
			const int depth = atoi(request.result.substr(report.size() + 2).c_str());
			EXPECT_EQ(request.result, report + "= " + std::to_string(depth) + "\n") << c.name << " " << fast;
			EXPECT_GT(depth, 0) << c.name << " " << fast;
		}
	}
}

// A range loop counts without range()'s array, so its count has no bound
// but the ints': loops of 2^31 - 1 and 2^32 - 1 steps that stop early, and
// one that counts the whole int range down by a variable step. The stored
// code makes the array, which range() refuses with its one report, and so
// it does in both forms for range() as a value.
TEST_F(OVRuntimeTest, RangeLoopsHaveNoArrayBound) {
	const std::string source = "extends Reference\n"
	                           "func run():\n\tvar out = []\n\tvar n = 2147483647\n"
	                           "\tfor i in range(n):\n\t\tif i == 2:\n\t\t\tbreak\n\t\tout.append(i)\n"
	                           "\tfor i in range(-2147483648, n):\n\t\tif out.size() == 4:\n\t\t\tbreak\n\t\tout.append(i)\n"
	                           "\tvar st = -1073741824\n\tfor i in range(n, -2147483648, st):\n\t\tout.append(i)\n"
	                           "\tprint(out)\n\treturn range(n)\n";
	const std::string refused = "ERROR: range() would make more elements than an array holds.\n= null\n";
	EXPECT_EQ(run_with_fast_paths(source, true), "0, 1, -2147483648, -2147483647, 2147483647, 1073741823, -1, -1073741825\n" + refused);
	EXPECT_EQ(run_with_fast_paths(source, false), refused);
}

// Call and member-read sites of another script's functions and members
// follow that script when it is compiled again: they reach the new function
// and the member's new slot, a getter added meanwhile runs, and a name that
// is gone is reported instead of reaching whatever now sits where the old
// one was; objects of another script the same sites meet in between keep
// reaching theirs.
TEST_F(OVRuntimeTest, SitesFollowAScriptCompiledAgain) {
	const bool saved = OVFunction::fast_paths;
	for (bool fast : { true, false }) {
		OVFunction::fast_paths = fast;
		Ref<OVScript> caller = make_script("extends Reference\nfunc call_f(o):\n\treturn o.f()\nfunc read_v(o):\n\treturn o.v\n", "res://caller.ov");
		Ref<OVScript> target = make_script("extends Reference\nvar v = 1\nfunc f():\n\treturn 1\n", "res://target.ov");
		Ref<OVScript> other = make_script("extends Reference\nvar w = 0\nvar v = 7\nfunc e():\n\treturn 0\nfunc f():\n\treturn 70\n", "res://other.ov");
		ASSERT_TRUE(caller->valid);
		ASSERT_TRUE(target->valid);
		ASSERT_TRUE(other->valid);
		Variant::CallError ce;
		Variant c = caller->_new(nullptr, 0, ce);
		Variant u = other->_new(nullptr, 0, ce);
		const struct Step {
			const char *source; // the target script after "extends Reference\n"
			int f;              // what call_f gives, or -1 for a reported call
			int v;              // what read_v gives
		} steps[] = {
			{ "var v = 1\nfunc f():\n\treturn 1\n", 1, 1 },
			{ "var a = 10\nvar b = 20\nvar v = 2\nfunc a():\n\treturn 10\nfunc b():\n\treturn 20\nfunc f():\n\treturn 2\nfunc g():\n\treturn 30\n", 2, 2 },
			{ "var a = 10\nvar v = 3 setget , get_v\nfunc get_v():\n\treturn 33\nfunc g():\n\treturn 30\n", -1, 33 },
		};
		for (const Step &step : steps) {
			target->set_source_code(String("extends Reference\n") + step.source);
			ASSERT_EQ(target->reload(), OK) << step.source;
			Variant t = target->_new(nullptr, 0, ce);
			for (int round = 0; round < 2; round++) {
				ErrorCapture errors;
				const Variant f = c.call("call_f", t);
				if (step.f < 0) {
					EXPECT_EQ(f.get_type(), Variant::NIL) << fast << " " << step.source;
					EXPECT_TRUE(has_text(errors, "Invalid call. Nonexistent function 'f' in base 'Reference (target.ov)'.")) << fast;
				} else {
					EXPECT_EQ(int(f), step.f) << fast << " " << step.source;
				}
				EXPECT_EQ(int(c.call("read_v", t)), step.v) << fast << " " << step.source;
				EXPECT_EQ(int(c.call("call_f", u)), 70) << fast << " " << step.source;
				EXPECT_EQ(int(c.call("read_v", u)), 7) << fast << " " << step.source;
			}
		}
	}
	OVFunction::fast_paths = saved;
}

// `new` of a class constant that a base script holds follows that script
// when it alone is compiled again: the inherited function, compiled once,
// makes the class the base has now (its members' first values, its _init),
// reaches a static `new` the class gained, and reports a constant that is
// no class any more; the same with the fast paths on as with them off.
TEST_F(OVRuntimeTest, ClassConstantsFollowABaseCompiledAgain) {
	const bool saved = OVFunction::fast_paths;
	std::vector<std::string> seen[2];
	for (bool fast : { true, false }) {
		OVFunction::fast_paths = fast;
		Ref<OVScript> base = make_script("extends Reference\nclass Shot:\n\tvar v = 1\n", "res://consts_base.ov");
		Ref<OVScript> sub = make_script("extends \"res://consts_base.ov\"\n"
		                                "func make():\n\tvar s = Shot.new()\n\tif typeof(s) == typeof(self):\n\t\treturn s.v\n\treturn s\n",
		        "res://consts_sub.ov");
		ASSERT_TRUE(base->valid);
		ASSERT_TRUE(sub->valid);
		Variant::CallError ce;
		Variant o = sub->_new(nullptr, 0, ce);
		const struct Step {
			const char *source; // the base script after "extends Reference\n"
			int made;           // what make gives, or -1 for a reported call
		} steps[] = {
			{ "class Shot:\n\tvar v = 1\n", 1 },
			{ "class Other:\n\tvar w = 0\nclass Shot:\n\tvar u = 0\n\tvar v = 2\n\tfunc _init():\n\t\tv += 20\n", 22 },
			{ "const Shot = 5\n", -1 },
			{ "class Shot:\n\tstatic func new():\n\t\treturn 42\n", 42 },
			{ "const A = 1\nconst B = 2\nclass Shot:\n\tvar v = 3\n", 3 },
		};
		for (const Step &step : steps) {
			if (&step != steps) {
				base->set_source_code(String("extends Reference\n") + step.source);
				ASSERT_EQ(base->reload(), OK) << step.source;
			}
			for (int round = 0; round < 2; round++) {
				ErrorCapture errors;
				const Variant made = o.call("make");
				if (step.made < 0) {
					EXPECT_EQ(made.get_type(), Variant::NIL) << fast << " " << step.source;
					EXPECT_TRUE(has_text(errors, "Nonexistent function 'new' in base 'int'")) << fast << " " << step.source;
				} else {
					EXPECT_EQ(int(made), step.made) << fast << " " << step.source;
				}
				seen[fast ? 0 : 1].push_back(String(Variant(made)).utf8().get_data() + std::string(" ") + reports_of(errors));
			}
		}
	}
	OVFunction::fast_paths = saved;
	EXPECT_EQ(seen[0], seen[1]);
}

// Calls that reach a function a script inherits (at a call site, by a name
// held in a value, by a constant name, through a FuncRef) follow the base
// script when it alone is compiled again: the new function runs, and a
// name that is gone is reported, with the fast paths on as with them off;
// the same at a call site that meets objects of two scripts inheriting it.
TEST_F(OVRuntimeTest, InheritedCallsFollowABaseCompiledAgain) {
	const bool saved = OVFunction::fast_paths;
	std::vector<std::string> seen[2];
	for (bool fast : { true, false }) {
		OVFunction::fast_paths = fast;
		Ref<OVScript> base = make_script("extends Reference\nfunc f(v):\n\treturn v + 1\n", "res://chain_base.ov");
		Ref<OVScript> sub = make_script("extends \"res://chain_base.ov\"\nfunc g(v):\n\treturn 2\n", "res://chain_sub.ov");
		Ref<OVScript> sub2 = make_script("extends \"res://chain_base.ov\"\nvar pad = 0\nfunc a(v):\n\treturn 3\n", "res://chain_sub2.ov");
		Ref<OVScript> caller = make_script("extends Reference\nvar n = \"f\"\n"
		                                   "func at_site(o):\n\treturn o.f(1)\n"
		                                   "func by_value(o):\n\treturn o.call(n, 1)\n"
		                                   "func by_name(o):\n\treturn o.call(\"f\", 1)\n"
		                                   "func by_ref(r):\n\treturn r.call_func(1)\n"
		                                   "func ref_of(o):\n\treturn funcref(o, \"f\")\n",
		        "res://chain_caller.ov");
		ASSERT_TRUE(base->valid);
		ASSERT_TRUE(sub->valid);
		ASSERT_TRUE(sub2->valid);
		ASSERT_TRUE(caller->valid);
		Variant::CallError ce;
		Variant c = caller->_new(nullptr, 0, ce);
		Variant o = sub->_new(nullptr, 0, ce);
		Variant o2 = sub2->_new(nullptr, 0, ce);
		Variant r = c.call("ref_of", o);
		const struct Step {
			const char *source; // the base script after "extends Reference\n"
			int f;              // what each call gives, or -1 for a reported call
		} steps[] = {
			{ "func f(v):\n\treturn v + 1\n", 2 },
			{ "func e():\n\treturn 0\nfunc f(v):\n\treturn v * 10\n", 10 },
			{ "func e():\n\treturn 0\n", -1 },
			{ "func f(v):\n\treturn v + 100\nfunc h():\n\treturn 0\n", 101 },
		};
		for (const Step &step : steps) {
			if (&step != steps) {
				// The first step runs on the base as first compiled.
				base->set_source_code(String("extends Reference\n") + step.source);
				ASSERT_EQ(base->reload(), OK) << step.source;
			}
			for (int round = 0; round < 2; round++) {
				for (const char *how : { "at_site", "by_value", "by_name", "by_ref", "at_site 2" }) {
					ErrorCapture errors;
					const String name = String(how) == "at_site 2" ? String("at_site") : String(how);
					const Variant got = c.call(StringName(name), name == "by_ref" ? r : String(how) == "at_site 2" ? o2 : o);
					if (step.f < 0) {
						EXPECT_EQ(got.get_type(), Variant::NIL) << fast << " " << how << " " << step.source;
						EXPECT_FALSE(errors.get().empty()) << fast << " " << how << " " << step.source;
					} else {
						EXPECT_EQ(int(got), step.f) << fast << " " << how << " " << step.source;
					}
					seen[fast ? 0 : 1].push_back(std::string(how) + " " + String(Variant(got)).utf8().get_data() + " " + reports_of(errors));
				}
			}
		}
		EXPECT_EQ(int(o.call("g", 0)), 2);
	}
	OVFunction::fast_paths = saved;
	EXPECT_EQ(seen[0], seen[1]);
}

// Damaged code, in both forms: operands that name stack slots past the
// frame, or that are negative words (which the run forms use for stack
// slots of their own), are reported and never read past the frame; code
// whose instructions cannot be told apart (its last one runs past the end)
// runs as stored, its operands resolved one by one. A call whose second
// argument is damaged fails after its first (a string, whose copy must be
// dropped again) went into the callee's frame.
TEST_F(OVRuntimeTest, DamagedCodeIsReportedOrRunsAsStored) {
	enum Damage {
		STACK_PAST_THE_FRAME,
		NEGATIVE_OPERANDS,
		LAST_INSTRUCTION_OVERRUNS,
		UNKNOWN_OPCODE,
	};
	const struct Case {
		const char *name;
		Damage damage;
		bool reported; // else run(4) gives 13 without a report
		bool through_a_call = false; // run passes its argument on to a call
		const char *report = "Internal Script Error!";
	} cases[] = {
		{ "stack slots past the frame", STACK_PAST_THE_FRAME, true },
		{ "negative operand words", NEGATIVE_OPERANDS, true },
		{ "the last instruction runs past the end", LAST_INSTRUCTION_OVERRUNS, false },
		{ "a call's argument past the frame", STACK_PAST_THE_FRAME, true, true },
		{ "an opcode no handler knows", UNKNOWN_OPCODE, true, false, "Illegal opcode 100000 at address 0" },
	};
	const bool saved = OVFunction::fast_paths;
	for (const Case &c : cases) {
		for (bool fast : { true, false }) {
			OVFunction::fast_paths = fast;
			Ref<OVScript> script = make_script(c.through_a_call ? "extends Reference\nfunc pick(s, x):\n\treturn x * 3\nfunc again():\n\treturn pick(\"u\", 5)\nfunc run(a):\n\tvar b = pick(\"s\", a)\n\treturn b + 1\n"
			                                                    : "extends Reference\nfunc run(a):\n\tvar b = a * 3\n\treturn b + 1\n");
			ASSERT_TRUE(script->valid);
			Variant::CallError ce;
			Variant obj = script->_new(nullptr, 0, ce);
			EXPECT_EQ(int(obj.call("run", 4)), 13) << c.name << " " << fast;

			OVFunction *f = script->member_functions["run"];
			int rewritten = 0;
			if (c.damage == LAST_INSTRUCTION_OVERRUNS) {
				ASSERT_EQ(f->code[f->code.size() - 1], OVFunction::OPCODE_END);
				f->code.set(f->code.size() - 1, OVFunction::OPCODE_LINE);
				rewritten++;
			} else if (c.damage == UNKNOWN_OPCODE) {
				f->code.set(0, 100000);
				rewritten++;
			} else {
				for (int i = 0; i < f->code.size(); i++) {
					const int32_t kind = f->code[i] >> OVFunction::ADDR_BITS;
					if (kind == OVFunction::ADDR_STACK || kind == OVFunction::ADDR_VAR_STACK) {
						f->code.set(i, c.damage == NEGATIVE_OPERANDS ? -1 : OVFunction::make_address(kind, f->_stack_size + 2));
						rewritten++;
					}
				}
			}
			ASSERT_GT(rewritten, 0);
			f->_update_views();
			ErrorCapture errors;
			const Variant ret = obj.call("run", 4);
			if (c.reported) {
				EXPECT_EQ(ret.get_type(), Variant::NIL) << c.name << " " << fast;
				EXPECT_TRUE(has_text(errors, c.report)) << c.name << " " << fast;
			} else {
				EXPECT_EQ(int(ret), 13) << c.name << " " << fast;
				EXPECT_TRUE(errors.get().empty()) << c.name << " " << fast;
			}
			if (c.through_a_call) {
				// The frame stack is whole again: a call run in the caller's
				// loop still works.
				EXPECT_EQ(int(obj.call("again")), 15) << c.name << " " << fast;
				// Again, now that the first run filled the site's entry: a
				// call on self whose callee the entry names takes a way of
				// its own, which must drop the copy and the frame as well.
				ErrorCapture again_errors;
				EXPECT_EQ(obj.call("run", 4).get_type(), Variant::NIL) << c.name << " " << fast;
				EXPECT_TRUE(has_text(again_errors, "Internal Script Error!")) << c.name << " " << fast;
				EXPECT_EQ(int(obj.call("again")), 15) << c.name << " " << fast;
			}
		}
	}
	OVFunction::fast_paths = saved;
}

namespace {

// Counts the blocks taken from the static pool while counting is on, and
// hands every request to the pool it replaced. Installed once and kept: the
// pool in use must outlive every block.
class CountingPool : public MemoryPoolStatic {
	MemoryPoolStatic *inner;

public:
	bool counting = false;
	int allocations = 0;

	explicit CountingPool(MemoryPoolStatic *p_inner) :
	        inner(p_inner) {}
	void *alloc(size_t p_bytes, const char *p_description) override {
		allocations += counting;
		return inner->alloc(p_bytes, p_description);
	}
	void *realloc(void *p_memory, size_t p_bytes) override {
		allocations += counting;
		return inner->realloc(p_memory, p_bytes);
	}
	void free(void *p_ptr) override { inner->free(p_ptr); }
	size_t get_available_mem() const override { return inner->get_available_mem(); }
	size_t get_total_usage() override { return inner->get_total_usage(); }
	size_t get_max_usage() override { return inner->get_max_usage(); }
	int get_alloc_count() override { return inner->get_alloc_count(); }
	void *get_alloc_ptr(int p_alloc_idx) override { return inner->get_alloc_ptr(p_alloc_idx); }
	const char *get_alloc_description(int p_alloc_idx) override { return inner->get_alloc_description(p_alloc_idx); }
	size_t get_alloc_size(int p_alloc_idx) override { return inner->get_alloc_size(p_alloc_idx); }
	void dump_mem_to_file(const char *p_file) override { inner->dump_mem_to_file(p_file); }
};

} // namespace

// A plain call (a few arguments and locals) keeps its frame on the native
// stack: a loop of calls, a recursion and a call through the engine take no
// block from the pool, however many calls they make.
TEST_F(OVRuntimeTest, PlainCallsAllocateNothing) {
	static CountingPool *pool = new CountingPool(MemoryPoolStatic::get_singleton());
	Ref<OVScript> script = make_script(
	    "extends Reference\n"
	    "var total = 0\n"
	    "func add(a, b):\n\tvar c = a + b\n\treturn c % 1000\n"
	    "func fib(n):\n\tif n < 2:\n\t\treturn n\n\treturn fib(n - 1) + fib(n - 2)\n"
	    "func run(n):\n\tvar s = 0\n\tfor i in range(n):\n\t\ts = add(s, i)\n\t\ttotal += 1\n\treturn s + fib(12)\n");
	ASSERT_TRUE(script->valid);
	Variant::CallError ce;
	Variant obj = script->_new(nullptr, 0, ce);
	const Variant n = 1000;
	const Variant *args[1] = { &n };
	for (bool fast : { true, false }) {
		OVFunction::fast_paths = fast;
		pool->counting = true;
		pool->allocations = 0;
		Variant ret = obj.call("run", args, 1, ce);
		pool->counting = false;
		OVFunction::fast_paths = true;
		EXPECT_EQ(int(ret), 644) << fast;
		if (fast) {
			EXPECT_EQ(pool->allocations, 0);
		} else {
			// The stored path builds range()'s array, and nothing per call.
			EXPECT_LE(pool->allocations, 2);
		}
	}
}

// Fields of records and members of an object tested against constants
// (`if r.hp <= 0:`, `if r["kind"] == "ore":`), which the executed form
// reads, tests and jumps on in one step, and record fields read by member
// syntax alone: the same answers with the fast paths on and off, as the
// field turns another kind, is missing, or the base is no record.
TEST_F(OVRuntimeTest, FieldsTestedAgainstConstantsAlike) {
	// Records alone, under names no class declares; then beside an object
	// whose class declares them.
	const std::string records = "func run():\n\tvar nan = (1e308 * 10.0) - (1e308 * 10.0)\n"
	                            "\tvar rs = [{\"hp\": 0, \"kind\": \"ore\", \"heat\": nan}, {\"hp\": 3, \"kind\": \"fish\", \"heat\": 39}]\n";
	const std::string mixed = "class P:\n\tvar hp = 0\n\tvar kind = \"ore\"\n\tvar heat = 0.5\n" + records + "\trs.append(P.new())\n";
	struct Case {
		const std::string *head;
		const char *body;
		const char *expected;
	};
	const Case cases[] = {
		// ints and reals against int and real constants, NaN among them,
		// and a field read alone
		{ &records, "\tvar s = []\n\tfor r in rs:\n\t\tif r.hp <= 0:\n\t\t\ts.append(1)\n\t\tif r[\"heat\"] > 38.0:\n\t\t\ts.append(2)\n\t\tif r.heat != 0:\n\t\t\ts.append(r.hp)\n\treturn s\n",
		  "= [1, 0, 2, 3]\n" },
		{ &mixed, "\tvar s = []\n\tfor r in rs:\n\t\tif r.hp <= 0:\n\t\t\ts.append(1)\n\t\tif r[\"heat\"] > 38.0:\n\t\t\ts.append(2)\n\treturn s\n",
		  "= [1, 2, 1]\n" },
		// texts against texts
		{ &mixed, "\tvar s = []\n\tfor r in rs:\n\t\tif r.kind == \"ore\":\n\t\t\ts.append(1)\n\t\tif r[\"kind\"] != \"\":\n\t\t\ts.append(2)\n\treturn s\n",
		  "= [1, 2, 2, 1, 2]\n" },
		// a field that turned a text, and a text against a number: the
		// stored comparison's report
		{ &records, "\trs[1].hp = \"x\"\n\tfor r in rs:\n\t\tif r.hp > 0:\n\t\t\treturn 1\n\treturn 0\n", "Invalid operands 'String' and 'int' in operator '>'.\n= null\n" },
		{ &mixed, "\tfor r in rs:\n\t\tif r.kind == 1:\n\t\t\treturn 1\n\treturn 0\n", "Invalid operands 'String' and 'int' in operator '=='.\n= null\n" },
		// a missing key, and a base that is no record, end the call with
		// the stored read's report
		{ &records, "\tvar s = 0\n\trs[1].erase(\"hp\")\n\tfor r in rs:\n\t\tif r.hp < 5:\n\t\t\ts += 1\n\treturn s\n", "= null\n" },
		{ &records, "\trs.append([1])\n\tvar s = 0\n\tfor r in rs:\n\t\tif r.heat < 50.0:\n\t\t\ts += 1\n\treturn s\n", "= null\n" },
	};
	for (const Case &c : cases) {
		const std::string source = *c.head + c.body;
		const std::string fast = run_with_fast_paths(source, true);
		EXPECT_EQ(fast, run_with_fast_paths(source, false)) << c.body;
		EXPECT_NE(fast.find(c.expected), std::string::npos) << fast;
	}
}
