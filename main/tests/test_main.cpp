#include "main/tests/test_main.h"

#include "main/tests/test_string.h"

const char **tests_get_names() {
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

MainLoop *test_main(const String &p_test, const List<String> &p_args) {
	if (p_test == "string") {
		return TestString::test();
	}
	// The other listed tests need the scene system and the renderer; they
	// are not part of this build.
	return nullptr;
}
