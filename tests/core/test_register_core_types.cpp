// Core registration and tear-down, each run in a child process: they
// replace the process-wide lock, the name table and the class database that
// the rest of the test binary shares.

#include "core/core_string_names.h"
#include "core/globals.h"
#include "core/input_map.h"
#include "core/io/ip.h"
#include "core/object_type_db.h"
#include "core/os/mutex.h"
#include "core/path_remap.h"
#include "core/register_core_types.h"
#include "core/translation.h"
#include "tests/support/core_test_support.h"

#include <gtest/gtest.h>

#include <unistd.h>

namespace {

// Exits the child with the number of the first failed check, 0 when all held.
#define CHILD_CHECK(m_n, m_cond) \
	if (!(m_cond))               \
	_exit(m_n)

void register_and_check() {
	// The name table and instance table are the test binary's, set up already:
	// their reports about that are expected here.
	ErrorCapture errors;
	_global_mutex = nullptr; // the one of the test binary stays with the parent
	ObjectTypeDB::init();
	register_core_types();
	CHILD_CHECK(1, _global_mutex != nullptr);
	CHILD_CHECK(2, CoreStringNames::singleton != nullptr);
	CHILD_CHECK(3, ObjectTypeDB::type_exists("ConfigFile"));
	CHILD_CHECK(4, ObjectTypeDB::type_inherits_from("ConfigFile") == StringName("Reference"));
	CHILD_CHECK(5, ObjectTypeDB::can_instance("Resource"));
	Object *o = ObjectTypeDB::instance("ConfigFile");
	CHILD_CHECK(6, o && o->get_type() == "ConfigFile");
	memdelete(o);
	CHILD_CHECK(14, ObjectTypeDB::type_inherits_from("PacketPeerUDP") == StringName("PacketPeer"));
	CHILD_CHECK(15, !ObjectTypeDB::can_instance("StreamPeer") && ObjectTypeDB::can_instance("TCP_Server"));
	CHILD_CHECK(16, ObjectTypeDB::can_instance("MainLoop"));
	// Scripts create these themselves; the singletons' classes they cannot.
	for (const char *type : { "_File", "_Directory", "_Thread", "_Mutex", "_Semaphore" }) {
		CHILD_CHECK(23, ObjectTypeDB::can_instance(type) && ObjectTypeDB::type_inherits_from(type) == StringName("Reference"));
	}
	CHILD_CHECK(24, ObjectTypeDB::type_exists("_OS") && !ObjectTypeDB::can_instance("_OS"));

	Globals *g = memnew(Globals);
	InputMap *im = memnew(InputMap);
	PathRemap *pr = memnew(PathRemap);
	TranslationServer *ts = memnew(TranslationServer);
	Object perf;
	g->add_singleton(Globals::Singleton("Performance", &perf));
	register_core_singletons();
	List<Globals::Singleton> s;
	g->get_singletons(&s);
	// The twelve of the core, in their published order, after the one that
	// was there before.
	const char *names[] = { "Performance", "Globals", "IP", "Geometry", "ResourceLoader", "ResourceSaver", "PathRemap", "OS",
		"Marshalls", "TranslationServer", "TS", "Input", "InputMap" };
	CHILD_CHECK(7, s.size() == 13);
	int at = 0;
	for (List<Globals::Singleton>::Element *E = s.front(); E; E = E->next(), at++) {
		CHILD_CHECK(8, E->get().name == names[at]);
	}
	CHILD_CHECK(21, g->get_singleton_object("OS") && g->get_singleton_object("OS")->get_type() == "_OS");
	CHILD_CHECK(22, g->get_singleton_object("Marshalls") && g->get_singleton_object("Geometry") &&
			g->get_singleton_object("ResourceLoader") && g->get_singleton_object("ResourceSaver"));
	CHILD_CHECK(9, g->get_singleton_object("Globals") == g);
	CHILD_CHECK(10, g->get_singleton_object("InputMap") == im);
	CHILD_CHECK(17, g->get_singleton_object("IP") == IP::get_singleton());
	CHILD_CHECK(18, g->get_singleton_object("PathRemap") == pr);
	CHILD_CHECK(19, g->get_singleton_object("TranslationServer") == ts && g->get_singleton_object("TS") == ts);
	CHILD_CHECK(20, ObjectTypeDB::type_inherits_from("PHashTranslation") == StringName("Translation"));
	memdelete(ts);
	memdelete(pr);
	memdelete(im);
	memdelete(g);

	unregister_core_types();
	CHILD_CHECK(11, _global_mutex == nullptr);
	CHILD_CHECK(12, CoreStringNames::singleton == nullptr);
	CHILD_CHECK(13, !ObjectTypeDB::type_exists("ConfigFile"));
	_exit(0);
}

TEST(RegisterCoreTypes, RegistersAndTearsDown) {
	EXPECT_EXIT(register_and_check(), ::testing::ExitedWithCode(0), "");
}

} // namespace
