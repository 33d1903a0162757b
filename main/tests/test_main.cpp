/*
 * Maps a test name to the function that starts it. Both test_is_known and test_main look the name
 * up through find_test, so they cannot disagree on which names exist. The names for the help are a
 * separate list, to be kept in step with the table by hand.
 */
#include "main/tests/test_main.h"

#include "main/tests/test_containers.h"
#include "main/tests/test_gui.h"
#include "main/tests/test_image.h"
#include "main/tests/test_io.h"
#include "main/tests/test_math.h"
#include "main/tests/test_misc.h"
#include "main/tests/test_multimesh.h"
#include "main/tests/test_ovscript.h"
#include "main/tests/test_particles.h"
#include "main/tests/test_physics.h"
#include "main/tests/test_physics_2d.h"
#include "main/tests/test_render.h"
#include "main/tests/test_shader_lang.h"
#include "main/tests/test_sound.h"
#include "main/tests/test_string.h"

// The help shows nine of the names; selection accepts all of the table's.
const char **tests_get_names() {
	// Static, so the returned pointer stays valid after the call; the closing null marks the end
	// for a reader, as no count is returned.
	static const char *names[] = {
		"string",
		"containers",
		"math",
		"render",
		"particles",
		"multimesh",
		"gui",
		"io",
		"shaderlang",
		nullptr
	};
	return names;
}

namespace {

// Table entries take no arguments, so each script stage needs a small function that fixes its own.
MainLoop *test_ov_tokenizer() {
	return TestOVScript::test(TestOVScript::TEST_TOKENIZER);
}
MainLoop *test_ov_parser() {
	return TestOVScript::test(TestOVScript::TEST_PARSER);
}
MainLoop *test_ov_compiler() {
	return TestOVScript::test(TestOVScript::TEST_COMPILER);
}
MainLoop *test_ov_bytecode() {
	return TestOVScript::test(TestOVScript::TEST_BYTECODE);
}

struct TestEntry {
	const char *name;
	MainLoop *(*entry)();
};

// Compared in order, whole and case-sensitive; the first match runs.
const TestEntry tests[] = {
	{ "string", TestString::test },
	{ "containers", TestContainers::test },
	{ "math", TestMath::test },
	{ "physics", TestPhysics::test },
	{ "physics_2d", TestPhysics2D::test },
	{ "misc", TestMisc::test },
	{ "render", TestRender::test },
	{ "gui", TestGUI::test },
	{ "sound", TestSound::test },
	{ "io", TestIO::test },
	{ "particles", TestParticles::test },
	{ "multimesh", TestMultiMesh::test },
	{ "shaderlang", TestShaderLang::test },
	{ "ov_tokenizer", test_ov_tokenizer },
	{ "ov_parser", test_ov_parser },
	{ "ov_compiler", test_ov_compiler },
	{ "ov_bytecode", test_ov_bytecode },
	{ "image", TestImage::test },
	{ "detailer", TestMultiMesh::test },
};

// The first entry of the table named p_test, compared whole and case-
// sensitively; null when there is none.
const TestEntry *find_test(const String &p_test) {
	for (const TestEntry &t : tests) {
		if (p_test == t.name) {
			return &t;
		}
	}
	return nullptr;
}

} // namespace

bool test_is_known(const String &p_test) {
	return find_test(p_test) != nullptr;
}

// Null has two meanings: the name is unknown, or the test did all its work at once, as
// "containers" does. Ask test_is_known to tell them apart. p_args is not passed on to the test.
MainLoop *test_main(const String &p_test, const List<String> &p_args) {
	const TestEntry *t = find_test(p_test);
	return t ? t->entry() : nullptr;
}
