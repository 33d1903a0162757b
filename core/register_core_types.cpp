/*
 * Builds the core's shared state in dependency order and takes it down largely in reverse. The
 * objects register_core_types makes, apart from the lock, are kept in file-level pointers, which
 * unregister_core_types deletes and sets to null. register_core_singletons makes nothing: it
 * fetches objects through their get_singleton and hands them to the settings store under script
 * names, so register_core_types has to run first. The resource formats are lent to the loader and
 * saver lists and must leave those lists before they are deleted.
 */
#include "core/register_core_types.h"

#include "core/bind/core_bind.h"
#include "core/core_string_names.h"
#include "core/func_ref.h"
#include "core/compressed_translation.h"
#include "core/globals.h"
#include "core/input_map.h"
#include "core/io/config_file.h"
#include "core/io/http_client.h"
#include "core/io/ip.h"
#include "core/io/packet_peer.h"
#include "core/io/resource_format_binary.h"
#include "core/io/resource_format_xml.h"
#include "core/io/xml_parser.h"
#include "core/io/resource_loader.h"
#include "core/io/resource_saver.h"
#include "core/io/packet_peer_udp.h"
#include "core/io/stream_peer.h"
#include "core/io/stream_peer_ssl.h"
#include "core/io/stream_peer_tcp.h"
#include "core/io/tcp_server.h"
#include "core/io/translation_loader_po.h"
#include "core/object_type_db.h"
#include "core/os/input.h"
#include "core/os/main_loop.h"
#include "core/os/memory.h"
#include "core/os/mutex.h"
#include "core/reference.h"
#include "core/packed_data_container.h"
#include "core/path_remap.h"
#include "core/resource.h"
#include "core/string_db.h"

// The resolver made here; none when one existed already or the platform
// installed no resolver factory.
static IP *ip = nullptr;

// The script-facing singletons made here.
static _ResourceLoader *_resource_loader = nullptr;
static _ResourceSaver *_resource_saver = nullptr;
static _OS *_os = nullptr;
static _Marshalls *_marshalls = nullptr;
static _Geometry *_geometry = nullptr;
// Freed with the resource formats, not with the script singletons, because the loader list holds a
// pointer to it.
static TranslationLoaderPO *resource_format_po = nullptr;

// The resource formats made here, in registration order.
static ResourceFormatSaverBinary *resource_saver_binary = nullptr;
static ResourceFormatLoaderBinary *resource_loader_binary = nullptr;
static ResourceFormatSaverXML *resource_saver_xml = nullptr;
static ResourceFormatLoaderXML *resource_loader_xml = nullptr;

void register_core_types() {
	// Resource paths and the resource cache work under this lock, so it has to exist before the
	// first resource gets a path.
	_global_mutex = Mutex::create(true);

	StringName::setup();
	CoreStringNames::create();
	register_variant_methods();

	// The PO loader goes ahead of the binary and text resource loaders.
	resource_format_po = memnew(TranslationLoaderPO);
	ResourceLoader::add_resource_format_loader(resource_format_po);
	resource_saver_binary = memnew(ResourceFormatSaverBinary);
	ResourceSaver::add_resource_format_saver(resource_saver_binary);
	resource_loader_binary = memnew(ResourceFormatLoaderBinary);
	ResourceLoader::add_resource_format_loader(resource_loader_binary);
	resource_saver_xml = memnew(ResourceFormatSaverXML);
	ResourceSaver::add_resource_format_saver(resource_saver_xml);
	resource_loader_xml = memnew(ResourceFormatLoaderXML);
	ResourceLoader::add_resource_format_loader(resource_loader_xml);

	ObjectTypeDB::register_type<Object>();
	// Registered after its base Object and ahead of WeakRef, ResourceImportMetadata and Resource,
	// which derive from it.
	ObjectTypeDB::register_type<Reference>();
	ObjectTypeDB::register_type<WeakRef>();
	ObjectTypeDB::register_type<ResourceImportMetadata>();
	// Resource::_duplicate makes its copy through ObjectTypeDB::instance by type name, so a
	// resource class unknown to the class database cannot be duplicated.
	ObjectTypeDB::register_type<Resource>();
	ObjectTypeDB::register_type<FuncRef>();
	ObjectTypeDB::register_virtual_type<StreamPeer>();
	ObjectTypeDB::register_create_type<StreamPeerTCP>();
	ObjectTypeDB::register_create_type<TCP_Server>();
	ObjectTypeDB::register_create_type<PacketPeerUDP>();
	ObjectTypeDB::register_create_type<StreamPeerSSL>();
	ObjectTypeDB::register_virtual_type<IP>();
	ObjectTypeDB::register_virtual_type<PacketPeer>();
	ObjectTypeDB::register_type<PacketPeerStream>();
	ObjectTypeDB::register_type<MainLoop>();
	ObjectTypeDB::register_type<_File>();
	ObjectTypeDB::register_type<_Directory>();
	ObjectTypeDB::register_type<_Thread>();
	ObjectTypeDB::register_type<_Mutex>();
	ObjectTypeDB::register_type<_Semaphore>();
	ObjectTypeDB::register_type<Translation>();
	ObjectTypeDB::register_type<PHashTranslation>();
	ObjectTypeDB::register_type<HTTPClient>();
	ObjectTypeDB::register_virtual_type<ResourceInteractiveLoader>();
	ObjectTypeDB::register_type<ConfigFile>();
	ObjectTypeDB::register_type<XMLParser>();
	ObjectTypeDB::register_type<PackedDataContainer>();
	ObjectTypeDB::register_virtual_type<PackedDataContainerRef>();

	ip = IP::create();

	// Made here but not visible to scripts until register_core_singletons publishes them.
	_geometry = memnew(_Geometry);
	_resource_loader = memnew(_ResourceLoader);
	_resource_saver = memnew(_ResourceSaver);
	_os = memnew(_OS);
	_marshalls = memnew(_Marshalls);
}

void register_core_singletons() {
	Globals *g = Globals::get_singleton();
	// Without a settings store nothing is published.
	CHECK_NULL(g);
	g->add_singleton(Globals::Singleton("Globals", g));
	// Published through get_singleton and not through the file's own ip, which is null when a
	// resolver existed before IP::create ran.
	g->add_singleton(Globals::Singleton("IP", IP::get_singleton()));
	g->add_singleton(Globals::Singleton("Geometry", _Geometry::get_singleton()));
	g->add_singleton(Globals::Singleton("ResourceLoader", _ResourceLoader::get_singleton()));
	g->add_singleton(Globals::Singleton("ResourceSaver", _ResourceSaver::get_singleton()));
	// PathRemap, like TranslationServer, Input and InputMap below, is not made by
	// register_core_types; whoever makes it must have done so by now.
	g->add_singleton(Globals::Singleton("PathRemap", PathRemap::get_singleton()));
	g->add_singleton(Globals::Singleton("OS", _OS::get_singleton()));
	g->add_singleton(Globals::Singleton("Marshalls", _Marshalls::get_singleton()));
	g->add_singleton(Globals::Singleton("TranslationServer", TranslationServer::get_singleton()));
	// A second script name for the same object, not a second server.
	g->add_singleton(Globals::Singleton("TS", TranslationServer::get_singleton()));
	g->add_singleton(Globals::Singleton("Input", Input::get_singleton()));
	g->add_singleton(Globals::Singleton("InputMap", InputMap::get_singleton()));
}

void unregister_core_types() {
	// The array holds copies of the pointers, so deleting through it leaves the file-level ones
	// unchanged; they are set to null separately below.
	Object *bindings[] = { _resource_loader, _resource_saver, _os, _marshalls, _geometry };
	for (Object *binding : bindings) {
		if (binding) {
			memdelete(binding);
		}
	}
	_resource_loader = nullptr;
	_resource_saver = nullptr;
	_os = nullptr;
	_marshalls = nullptr;
	_geometry = nullptr;

	if (ip) {
		memdelete(ip);
		ip = nullptr;
	}

	// Both lists are emptied before the formats are deleted, so neither is left naming a freed
	// object. The formats then go in the reverse of the order they were made, from the XML loader
	// back to the PO loader.
	ResourceLoader::remove_all_resource_format_loaders();
	ResourceSaver::remove_all_resource_format_savers();
	if (resource_loader_xml) {
		memdelete(resource_loader_xml);
		resource_loader_xml = nullptr;
	}
	if (resource_saver_xml) {
		memdelete(resource_saver_xml);
		resource_saver_xml = nullptr;
	}
	if (resource_loader_binary) {
		memdelete(resource_loader_binary);
		resource_loader_binary = nullptr;
	}
	if (resource_saver_binary) {
		memdelete(resource_saver_binary);
		resource_saver_binary = nullptr;
	}
	if (resource_format_po) {
		memdelete(resource_format_po);
		resource_format_po = nullptr;
	}

	ObjectDB::cleanup();
	ObjectTypeDB::cleanup();
	// Comes after the bindings and formats are gone, so whatever the cache still lists is held, or
	// was left behind, by something else and gets reported.
	ResourceCache::clear();
	unregister_variant_methods();

	// Mirrors the start: the core names were created after StringName::setup, so they are released
	// before the name table itself is cleaned up.
	CoreStringNames::free();
	StringName::cleanup();

	// A resource with a path takes the global lock in its destructor, so the lock has to outlast
	// every step above that may free one.
	if (_global_mutex) {
		memdelete(_global_mutex);
		_global_mutex = nullptr;
	}
}
