// The script language registry and the base behaviour of the interfaces.

#include "core/script_language.h"
#include "tests/support/object_test_support.h"
#include "tests/support/test_script_language.h"

namespace {

class ScriptServerTest : public ObjectTest {
protected:
	void TearDown() override {
		ScriptServer::_reset_for_tests();
		ObjectTest::TearDown();
	}
};

} // namespace

TEST_F(ScriptServerTest, AtMostFourLanguages) {
	ScriptServer::_reset_for_tests();
	TestScriptLanguage langs[5];
	ErrorCapture ec;
	for (TestScriptLanguage &l : langs)
		ScriptServer::register_language(&l);
	EXPECT_EQ(ScriptServer::get_language_count(), 4);
	ASSERT_EQ(ec.count(), 1u);
	EXPECT_EQ(ec.texts()[0], "Condition ' _language_count >= MAX_LANGUAGES ' is true.");
	EXPECT_EQ(ScriptServer::get_language(3), &langs[3]);
	EXPECT_EQ(ScriptServer::get_language(-1), nullptr);
	EXPECT_EQ(ScriptServer::get_language(4), nullptr);
	EXPECT_EQ(ec.texts().back(), "Index p_idx out of size (_language_count).");
	ScriptServer::init_languages();
	EXPECT_EQ(langs[0].init_count, 1);
	EXPECT_EQ(langs[4].init_count, 0);
}

TEST_F(ScriptServerTest, BaseBehaviour) {
	TestScriptLanguage lang;
	List<String> options;
	String hint = "unchanged";
	EXPECT_EQ(lang.ScriptLanguage::complete_code("", "", nullptr, &options, hint), ERR_UNAVAILABLE);
	EXPECT_EQ(options.size(), 0);
	EXPECT_EQ(hint, "unchanged");
	EXPECT_EQ(lang.debug_get_current_stack_info().size(), 0);

	// The five-argument call counts up to the first Nil.
	Ref<TestScript> s = memnew(TestScript);
	int seen = -1;
	s->add_method("m", [&](TestScriptInstance *, const Variant **, int p_argcount, Variant::CallError &) {
		seen = p_argcount;
		return Variant();
	});
	Object *o = memnew(Object);
	o->set_script(s.get_ref_ptr());
	o->get_script_instance()->call("m", 1, Variant(), 3, 4);
	EXPECT_EQ(seen, 1);
	memdelete(o);
}
