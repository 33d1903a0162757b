#include "core/register_core_types.h"

#include "core/core_string_names.h"
#include "core/func_ref.h"
#include "core/globals.h"
#include "core/input_map.h"
#include "core/io/config_file.h"
#include "core/object_type_db.h"
#include "core/os/memory.h"
#include "core/os/mutex.h"
#include "core/reference.h"
#include "core/resource.h"
#include "core/string_db.h"

// FIXME: the rest of the core is registered here as it lands, each in its
// place in this order:
//   - register_variant_methods / unregister_variant_methods (value-type
//     method table), after the interned-name table;
//   - resource formats: TranslationLoaderPO, ResourceFormatSaverBinary,
//     ResourceFormatLoaderBinary, ResourceFormatSaverXML,
//     ResourceFormatLoaderXML;
//   - classes: ResourceImportMetadata (after WeakRef); StreamPeer,
//     StreamPeerTCP, TCP_Server, PacketPeerUDP, StreamPeerSSL, IP,
//     PacketPeer, PacketPeerStream, MainLoop, Translation, PHashTranslation,
//     HTTPClient, ResourceInteractiveLoader, _File, _Directory, _Thread,
//     _Mutex, _Semaphore, XMLParser (after FuncRef); PackedDataContainer,
//     PackedDataContainerRef (after ConfigFile);
//   - objects: IP::create(), _Geometry, _ResourceLoader, _ResourceSaver,
//     _OS, _Marshalls, and their deletion in unregister_core_types;
//   - singletons: "IP", "Geometry", "ResourceLoader", "ResourceSaver",
//     "PathRemap", "OS", "Marshalls", "TranslationServer", "TS", "Input"
//     between "Globals" and "InputMap".

void register_core_types() {
	_global_mutex = Mutex::create(true);

	StringName::setup();
	CoreStringNames::create();

	ObjectTypeDB::register_type<Object>();
	ObjectTypeDB::register_type<Reference>();
	ObjectTypeDB::register_type<WeakRef>();
	ObjectTypeDB::register_type<Resource>();
	ObjectTypeDB::register_type<FuncRef>();
	ObjectTypeDB::register_type<ConfigFile>();
}

void register_core_singletons() {
	Globals *g = Globals::get_singleton();
	CHECK_NULL(g);
	g->add_singleton(Globals::Singleton("Globals", g));
	g->add_singleton(Globals::Singleton("InputMap", InputMap::get_singleton()));
}

void unregister_core_types() {
	ObjectDB::cleanup();
	ObjectTypeDB::cleanup();
	ResourceCache::clear();

	CoreStringNames::free();
	StringName::cleanup();

	if (_global_mutex) {
		memdelete(_global_mutex);
		_global_mutex = nullptr;
	}
}
