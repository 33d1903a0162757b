/*
 * Plugs the optional codecs, resource formats and stream classes into the loader, saver and type
 * registries and takes the loaders and savers out again, through a core pair of functions and a
 * later driver pair. A register function creates each loader or saver, hands its pointer to the
 * matching table and keeps that pointer in a file static, which is how its partner finds what to
 * remove and free. Those statics are the only state the two halves of a pair share, so the
 * register function has to run first. The type registrations have no undo step in the unregister
 * functions.
 */
#include "drivers/register_driver_types.h"

#include "core/io/image_loader.h"
#include "core/io/resource_loader.h"
#include "core/io/resource_saver.h"
#include "core/object.h"
#include "core/object_type_db.h"
#include "drivers/openssl/register_openssl.h"
#include "drivers/ovrex/regex.h"
#include "drivers/dds/texture_loader_dds.h"
#include "drivers/etc1/image_etc.h"
#include "drivers/jpg/image_loader_jpg.h"
#include "drivers/mpc/audio_stream_mpc.h"
#include "drivers/png/image_loader_png.h"
#include "drivers/png/resource_saver_png.h"
#include "drivers/pvr/texture_loader_pvr.h"
#include "drivers/speex/audio_stream_speex.h"
#include "drivers/webp/image_loader_webp.h"
#include "drivers/opus/audio_stream_opus.h"
#include "drivers/vorbis/audio_stream_ogg_vorbis.h"
#include "drivers/zumel/event_stream_zumel.h"

// Registration runs under the process-wide lock, like every type
// registration step.

// Created at registration, deleted at unregistration in the same order. The
// image hooks their constructors install stay set.
static ImageLoaderPNG *image_loader_png = nullptr;
static ResourceSaverPNG *resource_saver_png = nullptr;
static ImageLoaderWEBP *image_loader_webp = nullptr;
static ImageLoaderJPG *image_loader_jpg = nullptr;
static ResourceFormatDDS *resource_loader_dds = nullptr;
static ResourceFormatPVR *resource_loader_pvr = nullptr;
static ResourceFormatLoaderAudioStreamOGGVorbis *vorbis_stream_loader = nullptr;
static ResourceFormatLoaderAudioStreamOpus *opus_stream_loader = nullptr;
static ResourceFormatLoaderAudioStreamSpeex *speex_stream_loader = nullptr;
static ResourceFormatLoaderAudioStreamMPC *mpc_stream_loader = nullptr;

// The image codecs go into ImageLoader in the order PNG, WebP, JPG. The PNG saver goes into a
// different table, ResourceSaver, so it needs its own remove call later.
void register_core_driver_types() {
	_global_lock();
	image_loader_png = memnew(ImageLoaderPNG);
	ImageLoader::add_image_format_loader(image_loader_png);
	resource_saver_png = memnew(ResourceSaverPNG);
	ResourceSaver::add_resource_format_saver(resource_saver_png);
	image_loader_webp = memnew(ImageLoaderWEBP);
	ImageLoader::add_image_format_loader(image_loader_webp);
	image_loader_jpg = memnew(ImageLoaderJPG);
	ImageLoader::add_image_format_loader(image_loader_jpg);
	// RegEx is a class and not a format: no object is created for it, so
	// unregister_core_driver_types has nothing to free.
	ObjectTypeDB::register_type<RegEx>();
	_global_unlock();
}

// Passes the statics on unchecked, so it relies on register_core_driver_types having filled them;
// a second call would hand nulls to the remove functions.
void unregister_core_driver_types() {
	// The saver and the loaders leave their tables before they are freed.
	ResourceSaver::remove_resource_format_saver(resource_saver_png);
	ImageLoader::remove_image_format_loader(image_loader_png);
	ImageLoader::remove_image_format_loader(image_loader_webp);
	ImageLoader::remove_image_format_loader(image_loader_jpg);
	memdelete(image_loader_png);
	memdelete(resource_saver_png);
	memdelete(image_loader_webp);
	memdelete(image_loader_jpg);
	// Back to the value held before registration, so no static keeps the address of a freed
	// object.
	image_loader_png = nullptr;
	resource_saver_png = nullptr;
	image_loader_webp = nullptr;
	image_loader_jpg = nullptr;
}

void register_driver_types() {
	_global_lock();
	// The stream loaders come first in the table, the image ones between
	// Opus and the other stream formats.
	vorbis_stream_loader = memnew(ResourceFormatLoaderAudioStreamOGGVorbis);
	ResourceLoader::add_resource_format_loader(vorbis_stream_loader);
	ObjectTypeDB::register_type<AudioStreamOGGVorbis>();
	ObjectTypeDB::register_virtual_type<AudioStreamPlaybackOGGVorbis>();
	opus_stream_loader = memnew(ResourceFormatLoaderAudioStreamOpus);
	ResourceLoader::add_resource_format_loader(opus_stream_loader);
	ObjectTypeDB::register_type<AudioStreamOpus>();
	ObjectTypeDB::register_virtual_type<AudioStreamPlaybackOpus>();
	resource_loader_dds = memnew(ResourceFormatDDS);
	ResourceLoader::add_resource_format_loader(resource_loader_dds);
	// Creating this object does more than prepare a loader: its constructor also installs the
	// PVRTC decompression and compression hooks for Image.
	resource_loader_pvr = memnew(ResourceFormatPVR);
	ResourceLoader::add_resource_format_loader(resource_loader_pvr);
	speex_stream_loader = memnew(ResourceFormatLoaderAudioStreamSpeex);
	ResourceLoader::add_resource_format_loader(speex_stream_loader);
	ObjectTypeDB::register_type<AudioStreamSpeex>();
	// The playback class is registered beside its stream because the two work as a pair:
	// AudioStreamSpeex::instance_playback creates the playback and gives it the file's bytes.
	ObjectTypeDB::register_virtual_type<AudioStreamPlaybackSpeex>();
	mpc_stream_loader = memnew(ResourceFormatLoaderAudioStreamMPC);
	ResourceLoader::add_resource_format_loader(mpc_stream_loader);
	ObjectTypeDB::register_type<AudioStreamMPC>();
	ObjectTypeDB::register_virtual_type<AudioStreamPlaybackMPC>();
	initialize_zumel();
	// Leaves no object behind in a static, so unregister_driver_types has no matching step.
	_register_etc1_compress_func();
	_global_unlock();
	// Outside the lock: loading the trusted certificates reads files.
	register_openssl();
}

void unregister_driver_types() {
	// OpenSSL was set up last and goes first, followed by zumel, which was set up just before the
	// ETC1 function; the resource loaders go after both.
	unregister_openssl();
	finalize_zumel();
	// The loaders leave in two batches, Vorbis and Opus and then the other four. Within a batch
	// each removal comes before the first delete, so ResourceLoader never holds a pointer to a
	// freed loader.
	ResourceLoader::remove_resource_format_loader(vorbis_stream_loader);
	ResourceLoader::remove_resource_format_loader(opus_stream_loader);
	memdelete(vorbis_stream_loader);
	memdelete(opus_stream_loader);
	vorbis_stream_loader = nullptr;
	opus_stream_loader = nullptr;
	ResourceLoader::remove_resource_format_loader(resource_loader_dds);
	ResourceLoader::remove_resource_format_loader(resource_loader_pvr);
	ResourceLoader::remove_resource_format_loader(speex_stream_loader);
	ResourceLoader::remove_resource_format_loader(mpc_stream_loader);
	memdelete(resource_loader_dds);
	memdelete(resource_loader_pvr);
	memdelete(speex_stream_loader);
	memdelete(mpc_stream_loader);
	resource_loader_dds = nullptr;
	resource_loader_pvr = nullptr;
	speex_stream_loader = nullptr;
	mpc_stream_loader = nullptr;
}
