#include "main/main.h"

// Start-up state shared by setup, setup2, start, iteration and cleanup.
//
// Ownership: every pointer below that setup or setup2 fills is freed exactly
// once, either by the failure path of setup (_setup_failed) or by cleanup.
// Nothing is freed twice: each is set back to null when freed.
//
// Sections: [state] [command line] [setup] [setup2] [start] [iteration]
// [cleanup].

#include "core/globals.h"
#include "core/input_map.h"
#include "core/register_core_types.h"
#include "core/image.h"
#include "core/io/file_access_network.h"
#include "core/io/file_access_pack.h"
#include "core/io/file_access_zip.h"
#include "core/io/resource_loader.h"
#include "core/message_queue.h"
#include "core/object_type_db.h"
#include "core/path_remap.h"
#include "core/os/dir_access.h"
#include "core/os/main_loop.h"
#include "core/os/os.h"
#include "core/os/thread.h"
#include "core/print_string.h"
#include "core/rid.h"
#include "core/script_debugger_local.h"
#include "core/script_debugger_remote.h"
#include "core/script_language.h"
#include "core/translation.h"
#include "drivers/register_driver_types.h"
#include "main/builtin_images.gen.h"
#include "main/input_default.h"
#include "main/performance.h"
#include "main/tests/test_main.h"
#include "modules/gridmap/register_types.h"
#include "modules/ovscript/register_types.h"
#include "scene/main/scene_main_loop.h"
#include "scene/main/viewport.h"
#include "scene/register_scene_types.h"
#include "scene/resources/packed_scene.h"
#include "scene/resources/texture.h"
#include "servers/audio_server.h"
#include "servers/physics_2d_server.h"
#include "servers/physics_server.h"
#include "servers/register_server_types.h"
#include "servers/spatial_sound_2d_server.h"
#include "servers/spatial_sound_server.h"
#include "servers/visual_server.h"

#include <cmath>
#include <cstdlib>

// ---------------------------------------------------------------------------
// [state]
// ---------------------------------------------------------------------------

static OS::VideoMode video_mode; // 640 x 480, windowed, resizable
static bool init_fullscreen = false;
static bool init_maximized = false;
static bool init_use_custom_pos = false;
static Vector2 init_custom_pos;
static String locale; // "-lang"; applied and cleared by setup2
static bool debug_collisions = false;
static bool debug_navigation = false;
static int video_driver_idx = -1;
static int audio_driver_idx = -1;
// Behind the built-in boot splash: 224/255 grey.
static Color boot_splash_bg_color(224 / 255.0, 224 / 255.0, 224 / 255.0, 1.0);

static Globals *globals = nullptr;
static InputMap *input_map = nullptr;
static Performance *performance = nullptr;
static PathRemap *path_remap = nullptr;
static TranslationServer *translation_server = nullptr;
static PackedData *packed_data = nullptr;
static FileAccessNetworkClient *file_access_network_client = nullptr; // "-rfs"
static MessageQueue *message_queue = nullptr;
static ScriptDebugger *script_debugger = nullptr; // "-debug" (local) or "-rdebug"
static bool core_types_registered = false;

static bool _start_success = false;
static bool test_ran_to_end = false; // see Main::ran_test_to_end

uint64_t Main::last_ticks = 0;
uint32_t Main::frame = 0;
int Main::frames = 0;
float Main::time_accum = 0;
uint64_t Main::target_ticks = 0;
bool Main::force_redraw_requested = false;

static uint64_t fixed_process_max = 0; // microseconds, since the last report
static uint64_t idle_process_max = 0; // microseconds, since the last report

// The remote file system password may come from this environment variable
// instead of the command line, where other users of the machine can read it.
static const char *RFS_PASSWORD_ENV = "ORVANE_RFS_PASS";

static const int DEFAULT_REMOTE_DEBUG_PORT = 6007;
static const int DEFAULT_REMOTE_FS_PORT = 6010;

// ---------------------------------------------------------------------------
// [command line]
// ---------------------------------------------------------------------------

void Main::print_help(const char *p_binary) {
	OS *os = OS::get_singleton();
	os->print("Orvane Engine v2.0.alpha.custom_build\n");
	os->print("Usage: %s [options] [scene]\n", p_binary);
	os->print("Options:\n");
	os->print("\t-path [dir] : Path to a game, containing engine.cfg\n");
	os->print("\t-test [test] : Run a test.\n");
	os->print("\t\t(");
	const char **test_names = tests_get_names();
	const char *comma = "";
	while (*test_names) {
		os->print("%s%s", comma, *test_names);
		test_names++;
		comma = ", ";
	}
	os->print(")\n");
	os->print("\t-r WIDTHxHEIGHT\t : Request Window Resolution\n");
	os->print("\t-p XxY\t : Request Window Position\n");
	os->print("\t-f\t\t : Request Fullscreen\n");
	os->print("\t-mx\t\t Request Maximized\n");
	os->print("\t-vd DRIVER\t : Video Driver (");
	for (int i = 0; i < os->get_video_driver_count(); i++) {
		if (i != 0) {
			os->print(", ");
		}
		os->print("%s", os->get_video_driver_name(i));
	}
	os->print(")\n");
	os->print("\t-ad DRIVER\t : Audio Driver (");
	for (int i = 0; i < os->get_audio_driver_count(); i++) {
		if (i != 0) {
			os->print(", ");
		}
		os->print("%s", os->get_audio_driver_name(i));
	}
	os->print(")\n");
	os->print("\t-rthread <mode>\t : Render Thread Mode ('unsafe', 'safe', 'separate).");
	os->print(")\n");
	os->print("\t-s,-script [script] : Run a script.\n");
	os->print("\t-d,-debug : Debug (local stdout debugger).\n");
	os->print("\t-rdebug ADDRESS : Remote debug (<ip>:<port> host address).\n");
	os->print("\t-fdelay [msec]: Simulate high CPU load (delay each frame by [msec]).\n");
	os->print("\t-timescale [scale]: Scale the game's time (2 runs it twice as fast).\n");
	os->print("\t-bp : breakpoint list as source::line comma separated pairs, no spaces (%%20,%%2C,etc instead).\n");
	os->print("\t-v : Verbose stdout mode\n");
	os->print("\t-lang [locale]: Use a specific locale\n");
	os->print("\t-rfs <host/ip>[:<port>] : Remote FileSystem.\n");
	os->print("\t-rfs_pass <password> : Password for Remote FileSystem.\n");
}

// "WIDTHxHEIGHT" / "XxY": split at the first "x". False without one.
static bool _split_pair(const String &p_arg, int *r_a, int *r_b) {
	int sep = p_arg.find("x");
	if (sep < 0) {
		return false;
	}
	*r_a = p_arg.substr(0, sep).to_int();
	*r_b = p_arg.substr(sep + 1, p_arg.length()).to_int();
	return true;
}

// Whether p_port names a port to connect to; reported as p_what's when not
// (a larger one would wrap to another port at 16 bits).
static bool _connect_port_valid(int p_port, const char *p_what) {
	if (p_port >= 1 && p_port <= 65535) {
		return true;
	}
	OS::get_singleton()->printerr("%s port %i is outside 1 to 65535.\n", p_what, p_port);
	return false;
}

// "host:port" keeps the port after the first ":"; otherwise p_default_port.
static void _split_host(const String &p_address, int p_default_port, String *r_host, int *r_port) {
	int sep = p_address.find(":");
	if (sep < 0) {
		*r_host = p_address;
		*r_port = p_default_port;
		return;
	}
	*r_host = p_address.substr(0, sep);
	*r_port = p_address.substr(sep + 1, p_address.length()).to_int();
}

// The first group of options. Each entry of the table below is one option:
// its spellings, whether it takes the next element as its argument, the line
// printed when that argument is missing, and the function that applies it.
// An apply function that returns false fails set-up (help text, exit 255);
// the parse stops there. Elements that no entry names are passed on: those
// starting with "-" to Main::start, others become the game path or pass on
// likewise.

// What the options set, for the rest of the first phase. The strings live
// in _setup_first_phase's frame, gone before a failed set-up takes the
// memory pools down.
struct CommandLine {
	String video_driver;
	String audio_driver;
	String game_path = ".";
	String debug_mode; // "", "local" or "remote"
	String debug_host;
	String main_pack;
	String remotefs;
	String remotefs_pass;
	Vector<String> breakpoints;
	List<String> main_args; // for Main::start
	int rtm = -1; // render thread mode; -1: not given
	bool force_res = false;
	bool editor = false;
	bool quiet_stdout = false;
	bool verbose = false;
};

enum OptionArgument {
	OPTION_NO_ARGUMENT,
	OPTION_TAKES_ARGUMENT, // consumes the next element
	OPTION_READS_ARGUMENT, // reads the next element, which is parsed again
};

struct CommandLineOption {
	const char *names[3]; // the spellings, unused ones null
	OptionArgument argument;
	const char *missing; // printed when the argument is missing; null: nothing
	bool (*apply)(CommandLine &r_cl, const String &p_argument);
};

static bool _opt_ignore(CommandLine &r_cl, const String &p_argument) {
	return true;
}

static bool _opt_help(CommandLine &r_cl, const String &p_argument) {
	return false;
}

static bool _opt_resolution(CommandLine &r_cl, const String &p_argument) {
	int w = 0, h = 0;
	if (!_split_pair(p_argument, &w, &h)) {
		OS::get_singleton()->print("Invalid -r argument: %s\n", p_argument.utf8().get_data());
		return false;
	}
	if (w <= 0 || h <= 0) {
		OS::get_singleton()->print("Invalid -r resolution, x and y must be >0\n");
		return false;
	}
	video_mode.width = w;
	video_mode.height = h;
	r_cl.force_res = true;
	return true;
}

static bool _opt_position(CommandLine &r_cl, const String &p_argument) {
	int x = 0, y = 0;
	if (!_split_pair(p_argument, &x, &y)) {
		OS::get_singleton()->print("Invalid -p argument: %s\n", p_argument.utf8().get_data());
		return false;
	}
	init_custom_pos = Vector2((float)x, (float)y);
	init_use_custom_pos = true;
	return true;
}

static bool _opt_maximized(CommandLine &r_cl, const String &p_argument) {
	init_maximized = true;
	return true;
}

static bool _opt_video_driver(CommandLine &r_cl, const String &p_argument) {
	r_cl.video_driver = p_argument;
	return true;
}

static bool _opt_locale(CommandLine &r_cl, const String &p_argument) {
	locale = p_argument;
	return true;
}

static bool _opt_remotefs(CommandLine &r_cl, const String &p_argument) {
	r_cl.remotefs = p_argument;
	return true;
}

static bool _opt_remotefs_pass(CommandLine &r_cl, const String &p_argument) {
	r_cl.remotefs_pass = p_argument;
	return true;
}

// Any other word is consumed and ignored.
static bool _opt_render_thread(CommandLine &r_cl, const String &p_argument) {
	if (p_argument == "safe") {
		r_cl.rtm = OS::RENDER_THREAD_SAFE;
	} else if (p_argument == "unsafe") {
		r_cl.rtm = OS::RENDER_THREAD_UNSAFE;
	} else if (p_argument == "separate") {
		r_cl.rtm = OS::RENDER_SEPARATE_THREAD;
	}
	return true;
}

static bool _opt_audio_driver(CommandLine &r_cl, const String &p_argument) {
	r_cl.audio_driver = p_argument;
	return true;
}

static bool _opt_fullscreen(CommandLine &r_cl, const String &p_argument) {
	init_fullscreen = true;
	return true;
}

static bool _opt_editor(CommandLine &r_cl, const String &p_argument) {
	init_maximized = true;
	r_cl.editor = true;
	return true;
}

static bool _opt_no_window(CommandLine &r_cl, const String &p_argument) {
	OS::get_singleton()->set_no_window_mode(true);
	return true;
}

static bool _opt_quiet(CommandLine &r_cl, const String &p_argument) {
	r_cl.quiet_stdout = true;
	return true;
}

static bool _opt_verbose(CommandLine &r_cl, const String &p_argument) {
	r_cl.verbose = true;
	return true;
}

// A folder that cannot be made the working one becomes the game path.
static bool _opt_path(CommandLine &r_cl, const String &p_argument) {
	if (OS::get_singleton()->set_cwd(p_argument) != OK) {
		r_cl.game_path = p_argument;
	}
	return true;
}

static bool _opt_breakpoints(CommandLine &r_cl, const String &p_argument) {
	r_cl.breakpoints = p_argument.split(",");
	return true;
}

static bool _opt_frame_delay(CommandLine &r_cl, const String &p_argument) {
	// A negative delay would wrap to weeks of sleep per frame.
	int delay = p_argument.to_int();
	if (delay < 0) {
		OS::get_singleton()->print("Invalid -fdelay argument: %s\n", p_argument.utf8().get_data());
		return false;
	}
	OS::get_singleton()->set_frame_delay((uint32_t)delay);
	return true;
}

static bool _opt_time_scale(CommandLine &r_cl, const String &p_argument) {
	float scale = p_argument.to_float();
	if (!std::isfinite(scale)) {
		OS::get_singleton()->print("Invalid -timescale argument: %s\n", p_argument.utf8().get_data());
		return false;
	}
	OS::get_singleton()->set_time_scale(scale);
	return true;
}

static bool _opt_main_pack(CommandLine &r_cl, const String &p_argument) {
	r_cl.main_pack = p_argument;
	return true;
}

static bool _opt_debug(CommandLine &r_cl, const String &p_argument) {
	r_cl.debug_mode = "local";
	return true;
}

static bool _opt_debug_collisions(CommandLine &r_cl, const String &p_argument) {
	debug_collisions = true;
	return true;
}

static bool _opt_debug_navigation(CommandLine &r_cl, const String &p_argument) {
	debug_navigation = true;
	return true;
}

// The argument is read again as the next element.
static bool _opt_editor_scene(CommandLine &r_cl, const String &p_argument) {
	r_cl.game_path = p_argument;
	globals->set("editor_scene", r_cl.game_path);
	return true;
}

static bool _opt_remote_debug(CommandLine &r_cl, const String &p_argument) {
	r_cl.debug_mode = "remote";
	r_cl.debug_host = p_argument;
	if (r_cl.debug_host.find(":") < 0) {
		OS::get_singleton()->print("Invalid debug host string\n");
		return false;
	}
	return true;
}

static const CommandLineOption first_group_options[] = {
	{ { "-noop" }, OPTION_NO_ARGUMENT, nullptr, _opt_ignore },
	{ { "-h", "--help", "/?" }, OPTION_NO_ARGUMENT, nullptr, _opt_help },
	{ { "-r" }, OPTION_TAKES_ARGUMENT, "Invalid -r argument, needs resolution\n", _opt_resolution },
	{ { "-p" }, OPTION_TAKES_ARGUMENT, "Invalid -p argument, needs position\n", _opt_position },
	{ { "-mx" }, OPTION_NO_ARGUMENT, nullptr, _opt_maximized },
	{ { "-vd" }, OPTION_TAKES_ARGUMENT, "Invalid -vd argument, needs driver name\n", _opt_video_driver },
	{ { "-lang" }, OPTION_TAKES_ARGUMENT, "Invalid -lang argument, needs language code\n", _opt_locale },
	{ { "-rfs" }, OPTION_TAKES_ARGUMENT, nullptr, _opt_remotefs },
	{ { "-rfs_pass" }, OPTION_TAKES_ARGUMENT, nullptr, _opt_remotefs_pass },
	{ { "-rthread" }, OPTION_TAKES_ARGUMENT, nullptr, _opt_render_thread },
	{ { "-ad" }, OPTION_TAKES_ARGUMENT, nullptr, _opt_audio_driver },
	{ { "-f" }, OPTION_NO_ARGUMENT, nullptr, _opt_fullscreen },
	{ { "-e", "-editor" }, OPTION_NO_ARGUMENT, nullptr, _opt_editor },
	{ { "-nowindow" }, OPTION_NO_ARGUMENT, nullptr, _opt_no_window },
	{ { "-quiet" }, OPTION_NO_ARGUMENT, nullptr, _opt_quiet },
	{ { "-v" }, OPTION_NO_ARGUMENT, nullptr, _opt_verbose },
	{ { "-path" }, OPTION_TAKES_ARGUMENT, nullptr, _opt_path },
	{ { "-bp" }, OPTION_TAKES_ARGUMENT, nullptr, _opt_breakpoints },
	{ { "-fdelay" }, OPTION_TAKES_ARGUMENT, nullptr, _opt_frame_delay },
	{ { "-timescale" }, OPTION_TAKES_ARGUMENT, nullptr, _opt_time_scale },
	{ { "-pack" }, OPTION_TAKES_ARGUMENT, nullptr, _opt_ignore },
	{ { "-main_pack" }, OPTION_TAKES_ARGUMENT, nullptr, _opt_main_pack },
	{ { "-debug", "-d" }, OPTION_NO_ARGUMENT, nullptr, _opt_debug },
	{ { "-debugcol", "-dc" }, OPTION_NO_ARGUMENT, nullptr, _opt_debug_collisions },
	{ { "-debugnav", "-dn" }, OPTION_NO_ARGUMENT, nullptr, _opt_debug_navigation },
	{ { "-editor_scene" }, OPTION_READS_ARGUMENT, nullptr, _opt_editor_scene },
	{ { "-rdebug" }, OPTION_TAKES_ARGUMENT, nullptr, _opt_remote_debug },
};

static const CommandLineOption *_find_option(const String &p_arg) {
	for (const CommandLineOption &option : first_group_options) {
		for (const char *name : option.names) {
			if (name && p_arg == name) {
				return &option;
			}
		}
	}
	return nullptr;
}

// Left to right; false when an option failed (its line already printed).
static bool _parse_first_group(const List<String> &p_args, CommandLine &r_cl) {
	for (const List<String>::Element *I = p_args.front(); I; I = I->next()) {
		const String &arg = I->get();
		const List<String>::Element *N = I->next();
		const CommandLineOption *option = _find_option(arg);

		if (!option) {
			if (arg.begins_with("-")) {
				r_cl.main_args.push_back(arg);
				continue;
			}
			DirAccess *da = r_cl.game_path == "" ? DirAccess::open(arg) : nullptr;
			if (da) {
				r_cl.game_path = arg;
				memdelete(da);
			} else {
				r_cl.main_args.push_back(arg);
			}
			continue;
		}

		if (option->argument == OPTION_NO_ARGUMENT) {
			if (!option->apply(r_cl, String())) {
				return false;
			}
			continue;
		}
		if (!N) {
			if (option->missing) {
				OS::get_singleton()->print("%s", option->missing);
			}
			return false;
		}
		if (!option->apply(r_cl, N->get())) {
			return false;
		}
		if (option->argument == OPTION_TAKES_ARGUMENT) {
			I = N;
		}
	}
	return true;
}

// ---------------------------------------------------------------------------
// [setup]
// ---------------------------------------------------------------------------

template <class T>
static void _free(T *&r_object) {
	if (r_object) {
		memdelete(r_object);
		r_object = nullptr;
	}
}

// The core singletons, the pack registry, the message queue and the core
// types: the part of shut-down that a failed start-up shares with cleanup.
static void _free_core() {
	_free(packed_data);
	_free(file_access_network_client);
	_free(performance);
	_free(translation_server);
	_free(path_remap);
	_free(input_map);
	_free(globals);
	_free(message_queue);
	if (core_types_registered) {
		unregister_core_driver_types();
		unregister_core_types();
		core_types_registered = false;
	}
}

// Frees everything setup made so far, so that a failed start-up (help, bad
// option, no project) leaves nothing behind.
static void _setup_failed() {
	_free(script_debugger);
	_free_core();
	OS *os = OS::get_singleton();
	os->set_cmdline("", List<String>());
	os->finalize_core();
	locale = String();
}

Error Main::setup(const char *p_execpath, int p_argc, char *p_argv[], bool p_second_phase) {
	// The working values of the first phase (strings, argument lists) live in
	// _setup_first_phase and are gone before the failure path takes the memory
	// pools down.
	if (_setup_first_phase(p_execpath, p_argc, p_argv) != OK) {
		print_help(p_execpath);
		_setup_failed();
		return ERR_INVALID_PARAMETER;
	}
	if (p_second_phase) {
		Error err = setup2();
		if (err != OK) {
			_setup_failed();
		}
		return err;
	}
	return OK;
}

Error Main::_setup_first_phase(const char *p_execpath, int p_argc, char *p_argv[]) {
	RID_OwnerBase::init_rid();
	OS *os = OS::get_singleton();
	os->initialize_core();

	ObjectTypeDB::init();
	register_core_types();
	register_core_driver_types();
	core_types_registered = true;

	Thread::_main_thread_id = Thread::get_caller_ID();

	globals = memnew(Globals);
	input_map = memnew(InputMap);
	path_remap = memnew(PathRemap);
	translation_server = memnew(TranslationServer);
	performance = memnew(Performance);
	globals->add_singleton(Globals::Singleton("Performance", performance));

	List<String> args;
	for (int i = 0; i < p_argc; i++) {
		String arg;
		arg.parse_utf8(p_argv[i]);
		args.push_back(arg.strip_escapes().replace("%20", " "));
	}

	CommandLine cl;
	cl.remotefs_pass = os->get_environment(RFS_PASSWORD_ENV);

	video_mode = os->get_default_video_mode();

	packed_data = PackedData::get_singleton();
	if (!packed_data) {
		packed_data = memnew(PackedData);
	}
	// Native packs are tried first, then zip archives.
	packed_data->add_pack_source(ZipArchive::get_singleton());

	bool failed = !_parse_first_group(args, cl);
	if (cl.verbose) {
		os->verbose_stdout = true;
	}

	// Short names for the parse's results.
	String &video_driver = cl.video_driver;
	String &audio_driver = cl.audio_driver;
	String &game_path = cl.game_path;
	const String &debug_mode = cl.debug_mode;
	const String &debug_host = cl.debug_host;
	const String &main_pack = cl.main_pack;
	const String &remotefs = cl.remotefs;
	const Vector<String> &breakpoints = cl.breakpoints;
	List<String> &main_args = cl.main_args;
	int rtm = cl.rtm;
	bool force_res = cl.force_res;
	bool use_custom_res = true;
	bool editor = cl.editor;
	bool quiet_stdout = cl.quiet_stdout;

	if (!failed) {
		GLOBAL_DEF("debug/max_remote_stdout_chars_per_second", 2048);

		if (debug_mode == "remote") {
			String host;
			int port = 0;
			_split_host(debug_host, (int)GLOBAL_DEF("debug/remote_port", DEFAULT_REMOTE_DEBUG_PORT), &host, &port);
			// A failed connection leaves the game running without a debugger.
			if (_connect_port_valid(port, "Remote debugger")) {
				ScriptDebuggerRemote *sdr = memnew(ScriptDebuggerRemote);
				if (sdr->connect_to_host(host, (uint16_t)port) != OK) {
					memdelete(sdr);
				} else {
					script_debugger = sdr;
				}
			}
		} else if (debug_mode == "local") {
			script_debugger = memnew(ScriptDebuggerLocal);
		}

		if (remotefs != "") {
			String host;
			int port = 0;
			_split_host(remotefs, DEFAULT_REMOTE_FS_PORT, &host, &port);
			// The password is never printed: only its byte count is traced.
			file_access_network_client = memnew(FileAccessNetworkClient);
			if (!_connect_port_valid(port, "Remote file system") || file_access_network_client->connect(host, port, cl.remotefs_pass) != OK) {
				os->printerr("Could not connect to remotefs: %s:%i\n", host.utf8().get_data(), port);
				failed = true;
			} else {
				FileAccess::make_default<FileAccessNetwork>(FileAccess::ACCESS_RESOURCES);
			}
		}
	}

	// Breakpoints need a debugger; without "-debug" or "-rdebug" the list
	// is ignored. A malformed element is reported and skipped.
	if (!failed && script_debugger) {
		for (int i = 0; i < breakpoints.size(); i++) {
			const String &bp = breakpoints[i];
			int sp = bp.find_last(":");
			if (sp == -1) {
				// Reported as set-up's own check, whatever helper runs it.
				EXPLAIN("Invalid breakpoint: '" + bp + "', expected file:line format.");
				_err_print_error("setup", __FILE__, __LINE__, "Condition ' sp==-1 ' is true. Continuing..:");
				continue;
			}
			script_debugger->insert_breakpoint(bp.substr(sp + 1, bp.length()).to_int(), bp.substr(0, sp));
		}
	}

	if (!failed && globals->setup(game_path, main_pack) != OK) {
		os->print("error: Couldn't load game path '%s'\n", game_path.ascii().get_data());
		failed = true;
	}
	// The debugger was made before the project's settings were read.
	if (!failed && script_debugger && script_debugger->is_remote()) {
		static_cast<ScriptDebuggerRemote *>(script_debugger)->set_max_chars_per_second(GLOBAL_DEF("debug/max_remote_stdout_chars_per_second", 2048));
	}

	if (failed) {
		return ERR_INVALID_PARAMETER;
	}

	if (editor) {
		main_args.push_back("-editor");
		use_custom_res = false;
	}

	// Host commands that change the running scene are the game's choice,
	// made in its project settings.
	if (script_debugger && script_debugger->is_remote()) {
		static_cast<ScriptDebuggerRemote *>(script_debugger)->set_live_edit_enabled(GLOBAL_DEF("debug/remote_live_edit", false));
	}

	if (globals->get("application/disable_stdout")) {
		quiet_stdout = true;
	}
	if (globals->get("application/disable_stderr")) {
		_print_error_enabled = false;
	}
	if (quiet_stdout) {
		_print_line_enabled = false;
	}

	os->set_cmdline(p_execpath, main_args);

	input_map->load_from_globals();

	if (video_driver == "") {
		video_driver = GLOBAL_DEF("display/driver", String(os->get_video_driver_name(0)));
	}

	if (use_custom_res) {
		if (!force_res && globals->has("display/width")) {
			video_mode.width = globals->get("display/width");
		}
		if (!force_res && globals->has("display/height")) {
			video_mode.height = globals->get("display/height");
		}
		if (globals->has("display/fullscreen")) {
			video_mode.fullscreen = globals->get("display/fullscreen");
		}
		if (globals->has("display/resizable")) {
			video_mode.resizable = globals->get("display/resizable");
		}
		if (!force_res && globals->has("display/test_width") && globals->has("display/test_height")) {
			int tw = globals->get("display/test_width");
			int th = globals->get("display/test_height");
			if (tw > 0 && th > 0) {
				video_mode.width = tw;
				video_mode.height = th;
			}
		}
	}

	GLOBAL_DEF("display/width", video_mode.width);
	GLOBAL_DEF("display/height", video_mode.height);
	GLOBAL_DEF("display/fullscreen", video_mode.fullscreen);
	GLOBAL_DEF("display/resizable", video_mode.resizable);
	GLOBAL_DEF("display/test_width", 0);
	GLOBAL_DEF("display/test_height", 0);

	if (rtm == -1) {
		rtm = GLOBAL_DEF("render/thread_model", (int)OS::RENDER_THREAD_SAFE);
		// The settings choose only unsafe (0) or safe (1); "separate" comes
		// from the command line alone.
		if (rtm >= 1) {
			rtm = 1;
		}
	}
	if (rtm >= 0 && rtm < 3) {
		os->_render_thread_mode = OS::RenderThreadMode(rtm);
	}

	if (audio_driver == "") {
		audio_driver = GLOBAL_DEF("audio/driver", String(os->get_audio_driver_name(0)));
	}

	for (int i = 0; i < os->get_video_driver_count(); i++) {
		if (video_driver == os->get_video_driver_name(i)) {
			video_driver_idx = i;
			break;
		}
	}
	if (video_driver_idx < 0) {
		os->alert("Invalid Video Driver: " + video_driver);
		video_driver_idx = 0;
	}

	for (int i = 0; i < os->get_audio_driver_count(); i++) {
		if (audio_driver == os->get_audio_driver_name(i)) {
			audio_driver_idx = i;
			break;
		}
	}
	if (audio_driver_idx < 0) {
		os->alert("Invalid Audio Driver: " + audio_driver);
		return ERR_INVALID_PARAMETER;
	}

	{
		String orientation = GLOBAL_DEF("display/orientation", "landscape");
		struct Named {
			const char *name;
			OS::ScreenOrientation orientation;
		} const names[] = {
			{ "portrait", OS::SCREEN_ORIENTATION_PORTRAIT },
			{ "reverse_landscape", OS::SCREEN_ORIENTATION_REVERSE_LANDSCAPE },
			{ "reverse_portrait", OS::SCREEN_ORIENTATION_REVERSE_PORTRAIT },
			{ "sensor_landscape", OS::SCREEN_ORIENTATION_SENSOR_LANDSCAPE },
			{ "sensor_portrait", OS::SCREEN_ORIENTATION_SENSOR_PORTRAIT },
			{ "sensor", OS::SCREEN_ORIENTATION_SENSOR },
		};
		OS::ScreenOrientation so = OS::SCREEN_ORIENTATION_LANDSCAPE;
		for (const Named &n : names) {
			if (orientation == n.name) {
				so = n.orientation;
				break;
			}
		}
		os->set_screen_orientation(so);
	}

	// Zero or negative rates would make the fixed step infinite or negative.
	int fixed_fps = GLOBAL_DEF("physics/fixed_fps", 60);
	os->set_iterations_per_second(fixed_fps < 1 ? 1 : fixed_fps);
	os->set_target_fps(GLOBAL_DEF("application/target_fps", 0));

	if (!os->verbose_stdout) {
		os->verbose_stdout = GLOBAL_DEF("debug/verbose_stdout", false);
	}

	message_queue = memnew(MessageQueue);

	globals->register_global_defaults();
	return OK;
}

// ---------------------------------------------------------------------------
// [setup2]
// ---------------------------------------------------------------------------

Error Main::setup2() {
	OS *os = OS::get_singleton();
	// A window that cannot be opened leaves nothing behind; start-up stops.
	Error err = os->initialize(video_mode, video_driver_idx, audio_driver_idx);
	if (err != OK) {
		return err;
	}

	if (init_use_custom_pos) {
		os->set_window_position(init_custom_pos);
	}
	if (init_maximized) {
		os->set_window_maximized(true);
	} else if (init_fullscreen) {
		os->set_window_fullscreen(true);
	}

	register_core_singletons();

	if (init_maximized) {
		os->set_window_maximized(true);
	}

	path_remap->load_remaps();

	String boot_logo_path = GLOBAL_DEF("application/boot_splash", String());
	bool boot_logo_scale = GLOBAL_DEF("application/boot_splash_fullsize", true);
	globals->set_custom_property_info("application/boot_splash", PropertyInfo(Variant::STRING, "application/boot_splash", PROPERTY_HINT_FILE, "*.png"));
	print_line("BOOT SPLASH: " + boot_logo_path);
	boot_logo_path = boot_logo_path.strip_edges();
	print_line("BOOT SPLASH IS : " + boot_logo_path);

	Image boot_logo;
	if (boot_logo_path != "") {
		Error lerr = boot_logo.load(boot_logo_path);
		if (lerr != OK) {
			print_line(String::utf8("ËRROR LOADING BOOT LOGO SPLASH :") + boot_logo_path);
		} else {
			print_line("BOOT SPLASH OK!");
		}
	}

	VisualServer *vs = VisualServer::get_singleton();
	if (!boot_logo.empty()) {
		os->_msec_splash = os->get_ticks_msec();
		Color clear = GLOBAL_DEF("render/default_clear_color", Color(0.3, 0.3, 0.3));
		Color boot_bg = GLOBAL_DEF("application/boot_bg_color", clear);
		if (vs) {
			vs->set_default_clear_color(clear);
			vs->set_boot_image(boot_logo, boot_bg, boot_logo_scale);
		}
	} else {
		// Empty until a PNG codec is registered: the background shows alone.
		Image splash(boot_splash_png, (int)sizeof(boot_splash_png));
		Color clear = GLOBAL_DEF("render/default_clear_color", Color(0.3, 0.3, 0.3));
		if (vs) {
			vs->set_default_clear_color(boot_splash_bg_color);
			vs->set_boot_image(splash, boot_splash_bg_color, false);
			vs->set_default_clear_color(clear);
		}
	}

	os->set_icon(Image(app_icon_png, (int)sizeof(app_icon_png)));
	GLOBAL_DEF("application/icon", String());
	globals->set_custom_property_info("application/icon", PropertyInfo(Variant::STRING, "application/icon", PROPERTY_HINT_FILE, "*.png,*.webp"));

	if (bool(GLOBAL_DEF("display/emulate_touchscreen", false)) && !os->has_touchscreen_ui_hint()) {
		InputDefault *id = Input::get_singleton() ? Input::get_singleton()->cast_to<InputDefault>() : nullptr;
		if (id) {
			id->set_emulate_touch(true);
		}
	}

	register_scene_types();
	register_server_types();

	String cursor = GLOBAL_DEF("display/custom_mouse_cursor", String());
	Vector2 hotspot = GLOBAL_DEF("display/custom_mouse_cursor_hotspot", Vector2());
	globals->set_custom_property_info("display/custom_mouse_cursor", PropertyInfo(Variant::STRING, "display/custom_mouse_cursor", PROPERTY_HINT_FILE, "*.png,*.webp"));
	if (cursor != "") {
		print_line("use custom cursor");
		// A path that does not load, or loads something else than a
		// texture, leaves the system cursor.
		Ref<Texture> texture = ResourceLoader::load(cursor);
		if (texture.is_valid() && Input::get_singleton()) {
			print_line("loaded ok");
			Input::get_singleton()->set_custom_mouse_cursor(texture, hotspot);
		}
	}

	register_module_types();
	register_driver_types();

	ScriptServer::init_languages();

	// Translations are loaded for the locale current now; a later change of
	// locale picks among what is loaded but loads nothing.
	translation_server->setup();
	if (locale != "") {
		translation_server->set_locale(locale);
	}
	translation_server->load_translations();

	_start_success = true;
	locale = String();
	return OK;
}

void register_module_types() {
	register_ovscript_types();
	register_gridmap_types();
}

void unregister_module_types() {
	unregister_gridmap_types();
	unregister_ovscript_types();
}

// ---------------------------------------------------------------------------
// [start]
// ---------------------------------------------------------------------------

// The scene tree's settings at start-up: the debug hints; without the editor
// the stretch, quit behaviour and window title from the project settings;
// with it, the two stretch settings declared for the editor and the quit
// behaviour only.
static void _configure_scene_tree(SceneTree *p_tree, bool p_editor) {
	if (debug_collisions) {
		p_tree->set_debug_collisions_hint(true);
	}
	if (debug_navigation) {
		p_tree->set_debug_navigation_hint(true);
	}
	if (p_editor) {
		GLOBAL_DEF("display/stretch_mode", "disabled");
		globals->set_custom_property_info("display/stretch_mode", PropertyInfo(Variant::STRING, "display/stretch_mode", PROPERTY_HINT_ENUM, "disabled,2d,viewport"));
		GLOBAL_DEF("display/stretch_aspect", "ignore");
		globals->set_custom_property_info("display/stretch_aspect", PropertyInfo(Variant::STRING, "display/stretch_aspect", PROPERTY_HINT_ENUM, "ignore,keep,keep_width,keep_height"));
		p_tree->set_auto_accept_quit(GLOBAL_DEF("application/auto_accept_quit", true));
		return;
	}
	const String stretch_mode = GLOBAL_DEF("display/stretch_mode", "disabled");
	const String stretch_aspect = GLOBAL_DEF("display/stretch_aspect", "ignore");
	const int stretch_height = (float)GLOBAL_DEF("display/height", 0);
	const int stretch_width = (float)GLOBAL_DEF("display/width", 0);
	SceneTree::StretchMode mode = SceneTree::STRETCH_MODE_DISABLED;
	if (stretch_mode == "2d") {
		mode = SceneTree::STRETCH_MODE_2D;
	} else if (stretch_mode == "viewport") {
		mode = SceneTree::STRETCH_MODE_VIEWPORT;
	}
	SceneTree::StretchAspect aspect = SceneTree::STRETCH_ASPECT_IGNORE;
	if (stretch_aspect == "keep") {
		aspect = SceneTree::STRETCH_ASPECT_KEEP;
	} else if (stretch_aspect == "keep_width") {
		aspect = SceneTree::STRETCH_ASPECT_KEEP_WIDTH;
	} else if (stretch_aspect == "keep_height") {
		aspect = SceneTree::STRETCH_ASPECT_KEEP_HEIGHT;
	}
	p_tree->set_screen_stretch(mode, aspect, Vector2(stretch_width, stretch_height));
	p_tree->set_auto_accept_quit(GLOBAL_DEF("application/auto_accept_quit", true));
	const String appname = globals->get("application/name");
	OS::get_singleton()->set_window_title(TranslationServer::get_singleton()->translate(appname));
}

// The scene path as the user wrote it, made a resource path: backslashes
// become slashes; a relative path is taken from the pack's root, or from the
// current directory (the directory part resolved when it has one).
static String _scene_path_to_resource(String p_path) {
	String path = p_path.replace("\\", "/");
	const bool absolute = path.length() > 1 && (path[0] == '/' || path[1] == ':');
	if (!path.begins_with("res://") && !absolute) {
		if (Globals::get_singleton()->is_using_datapack()) {
			path = "res://" + path;
		} else if (path.find("/") == -1) {
			DirAccess *da = DirAccess::create(DirAccess::ACCESS_FILESYSTEM);
			if (da) {
				path = da->get_current_dir() + "/" + path;
				memdelete(da);
			}
		} else {
			const int last = path.rfind("/");
			DirAccess *da = DirAccess::open(path.substr(0, last));
			if (da) {
				path = da->get_current_dir() + path.substr(last, path.length() - last);
				memdelete(da);
			}
		}
	}
	return Globals::get_singleton()->localize_path(path);
}

// Every "autoload/NAME" setting, in settings order: a scene or a script of a
// node type, added under NAME to the root viewport.
static void _add_autoloads(SceneTree *p_tree) {
	List<PropertyInfo> props;
	Globals::get_singleton()->get_property_list(&props);
	for (const List<PropertyInfo>::Element *E = props.front(); E; E = E->next()) {
		const String &s = E->get().name;
		if (!s.begins_with("autoload/")) {
			continue;
		}
		const String name = s.get_slicec('/', 1);
		const String path = Globals::get_singleton()->get(s);
		RES res = ResourceLoader::load(path);
		EXPLAIN("Can't autoload: " + path);
		CHECK_CONTINUE(res.is_null());
		Node *n = nullptr;
		if (res->is_type("PackedScene")) {
			const Ref<PackedScene> ps = res;
			n = ps->instance();
		} else if (res->is_type("Script")) {
			const Ref<Script> scr = res;
			const StringName ibt = scr->get_instance_base_type();
			// Asked before the explanation is set: the class lookup runs
			// checks of its own, and a passing one clears pending text.
			if (!ObjectTypeDB::is_type(ibt, "Node")) {
				EXPLAIN("Script does not inherit a Node: " + path);
				_err_print_error(__FUNCTION__, __FILE__, __LINE__, "Condition ' !ObjectTypeDB::is_type(ibt,\"Node\") ' is true. Continuing..:");
				_err_error_exists = false;
				continue;
			}
			Object *obj = ObjectTypeDB::instance(ibt);
			EXPLAIN("Cannot instance node for autoload type: " + String(ibt));
			if (!obj) {
				_err_print_error(__FUNCTION__, __FILE__, __LINE__, "Condition ' obj==__null ' is true. Continuing..:");
				_err_error_exists = false;
				continue;
			}
			_err_clear_pending();
			n = obj->cast_to<Node>();
			if (!n) {
				memdelete(obj);
			} else {
				n->set_script(scr.get_ref_ptr());
			}
		}
		EXPLAIN("Path in autoload not a node or script: " + path);
		CHECK_CONTINUE(!n);
		n->set_name(name);
		p_tree->get_root()->add_child(n);
	}
}

// The autoloads, then the first scene as the tree's current scene, then the
// project icon.
static bool _start_scene(SceneTree *p_tree, const String &p_game_path) {
	const String local_path = _scene_path_to_resource(p_game_path);
	_add_autoloads(p_tree);

	const Ref<PackedScene> packed = ResourceLoader::load(local_path);
	Node *scene = packed.is_valid() ? packed->instance() : nullptr;
	EXPLAIN("Failed loading scene: " + local_path);
	CHECK_COND_V(!scene, false);
	p_tree->add_current_scene(scene);

	const String icon_path = GLOBAL_DEF("application/icon", "Variant()");
	if (icon_path != "") {
		Image icon;
		if (icon.load(icon_path) == OK) {
			OS::get_singleton()->set_icon(icon);
		}
	}
	return true;
}

bool Main::ran_test_to_end() {
	return test_ran_to_end;
}

bool Main::start() {
	CHECK_COND_V(!_start_success, false);

	OS *os = OS::get_singleton();
	String doc_tool;
	String script;
	String test;
	String game_path; // the scene path
	String stored; // values of options that nothing reads
	bool editor = false;

	List<String> args = os->get_cmdline_args();
	for (List<String>::Element *I = args.front(); I; I = I->next()) {
		const String &arg = I->get();
		List<String>::Element *N = I->next();
		// Options with an argument take it only when one follows.
		if (N && arg == "-doctool") {
			doc_tool = N->get();
			I = N;
		} else if (arg == "-nodocbase") {
		} else if (N && (arg == "-script" || arg == "-s")) {
			script = N->get();
			I = N;
		} else if (N && (arg == "-level" || arg == "-l")) {
			os->_custom_level = N->get();
			I = N;
		} else if (N && arg == "-test") {
			test = N->get();
			I = N;
		} else if (N && (arg == "-optimize" || arg == "-optimize_preset")) {
			stored = N->get();
			I = N;
		} else if (N && (arg == "-export" || arg == "-export_debug" || arg == "-import" || arg == "-import_script" || arg == "-dumpstrings")) {
			stored = N->get();
			editor = true;
			I = N;
		} else if (arg == "-noquit" || arg == "-convert_old") {
		} else if (arg == "-editor" || arg == "-e") {
			editor = true;
		} else if (arg.length() && arg[0] != '-' && game_path == "") {
			game_path = arg;
		}
	}

	if (editor) {
		globals->set("editor_active", true);
	}

	if (script == "" && game_path == "" && !editor) {
		String main_scene = GLOBAL_DEF("application/main_scene", String());
		if (main_scene != "") {
			game_path = main_scene;
		}
	}

	MainLoop *main_loop = nullptr;
	if (editor) {
		main_loop = memnew(SceneTree);
	}

	if (test != "") {
		if (main_loop) {
			memdelete(main_loop);
		}
		main_loop = test_main(test, args);
		if (!main_loop) {
			test_ran_to_end = test_is_known(test);
			return false;
		}
	} else if (script != "") {
		if (main_loop) {
			memdelete(main_loop);
			main_loop = nullptr;
		}
		Ref<Script> script_res = ResourceLoader::load(script);
		if (script_res.is_null()) {
			EXPLAIN("Can't load script: " + script);
			CHECK_COND_V(script_res.is_null(), false);
		}
		if (!script_res->can_instance()) {
			return false;
		}
		StringName instance_type = script_res->get_instance_base_type();
		Object *obj = ObjectTypeDB::instance(instance_type);
		MainLoop *script_loop = obj ? obj->cast_to<MainLoop>() : nullptr;
		if (!script_loop) {
			if (obj) {
				memdelete(obj);
			}
			EXPLAIN("Can't load script '" + script + "', it does not inherit from a MainLoop type");
			CHECK_COND_V(!script_loop, false);
		}
		script_loop->set_init_script(script_res);
		main_loop = script_loop;
	} else {
		String main_loop_type = GLOBAL_DEF("application/main_loop_type", String());
		if (main_loop_type == "") {
			main_loop_type = "SceneTree";
		}
		if (main_loop) {
			// The editor's tree.
		} else if (!ObjectTypeDB::type_exists(main_loop_type)) {
			os->alert("orvane: error: MainLoop type doesn't exist: " + main_loop_type);
			return false;
		} else {
			Object *ml = ObjectTypeDB::instance(main_loop_type);
			if (!ml) {
				EXPLAIN("Can't instance MainLoop type");
				FAIL_NOW_V(false);
			}
			main_loop = ml->cast_to<MainLoop>();
			if (!main_loop) {
				memdelete(ml);
				EXPLAIN("Invalid MainLoop type");
				FAIL_NOW_V(false);
			}
		}
	}

	if (main_loop->is_type("SceneTree")) {
		_configure_scene_tree(main_loop->cast_to<SceneTree>(), editor);
	}
	if (main_loop->is_type("SceneTree") && game_path != "") {
		if (!_start_scene(main_loop->cast_to<SceneTree>(), game_path)) {
			// The root viewport and the autoloads below it go with the tree.
			main_loop->finish();
			memdelete(main_loop);
			return false;
		}
	}

	os->set_main_loop(main_loop);
	return true;
}

// ---------------------------------------------------------------------------
// [iteration]
// ---------------------------------------------------------------------------

bool Main::iteration() {
	OS *os = OS::get_singleton();
	uint64_t ticks = os->get_ticks_usec();
	uint64_t ticks_elapsed = ticks - last_ticks;
	last_ticks = ticks;
	frame += (uint32_t)ticks_elapsed;

	// A rate below 1 cannot come from the settings (clamped at start-up);
	// guard anyway so that the loop below can never spin on a zero slice.
	int ips = os->get_iterations_per_second();
	float frame_slice = 1.0f / (ips < 1 ? 1 : ips);

	// At most eight fixed steps' worth of time per frame.
	float step = ticks_elapsed * 0.000001f;
	if (step > 8 * frame_slice) {
		step = 8 * frame_slice;
	}
	time_accum += step;

	float time_scale = os->get_time_scale();
	bool exit = false;
	MessageQueue *mq = MessageQueue::get_singleton();

	while (time_accum > frame_slice) {
		uint64_t fixed_begin = os->get_ticks_usec();

		PhysicsServer *ps = PhysicsServer::get_singleton();
		Physics2DServer *ps2 = Physics2DServer::get_singleton();
		if (ps) {
			ps->sync();
			ps->flush_queries();
		}
		if (ps2) {
			ps2->sync();
			ps2->flush_queries();
		}

		MainLoop *ml = os->get_main_loop();
		if (ml && ml->iteration(frame_slice * time_scale)) {
			exit = true;
			break;
		}

		if (mq) {
			mq->flush();
		}
		if (ps) {
			ps->step(frame_slice * time_scale);
		}
		if (ps2) {
			ps2->end_sync();
			ps2->step(frame_slice * time_scale);
		}

		time_accum -= frame_slice;
		if (mq) {
			mq->flush();
		}

		uint64_t fixed_time = os->get_ticks_usec() - fixed_begin;
		if (fixed_time > fixed_process_max) {
			fixed_process_max = fixed_time;
		}
	}

	uint64_t idle_begin = os->get_ticks_usec();
	// A main loop may ask to quit from either step; the frame still ends
	// as usual.
	if (os->get_main_loop() && os->get_main_loop()->idle(step * time_scale)) {
		exit = true;
	}
	if (mq) {
		mq->flush();
	}

	if (SpatialSoundServer::get_singleton()) {
		SpatialSoundServer::get_singleton()->update(step * time_scale);
	}
	if (SpatialSound2DServer::get_singleton()) {
		SpatialSound2DServer::get_singleton()->update(step * time_scale);
	}

	VisualServer *vs = VisualServer::get_singleton();
	if (vs) {
		vs->sync();
	}
	if (os->can_draw()) {
		if (force_redraw_requested || !os->is_in_low_processor_usage_mode()) {
			if (vs) {
				vs->draw();
			}
			os->frames_drawn++;
			force_redraw_requested = false;
		} else if (vs && vs->has_changed()) {
			vs->draw();
			os->frames_drawn++;
		}
	}

	if (AudioServer::get_singleton()) {
		AudioServer::get_singleton()->update();
	}

	for (int i = 0; i < ScriptServer::get_language_count(); i++) {
		ScriptServer::get_language(i)->frame();
	}

	uint64_t idle_time = os->get_ticks_usec() - idle_begin;
	if (idle_time > idle_process_max) {
		idle_process_max = idle_time;
	}

	if (script_debugger) {
		script_debugger->idle_poll();
	}

	frames++;

	if (frame > 1000000) {
		if (globals && bool(GLOBAL_DEF("debug/print_fps", os->is_stdout_verbose()))) {
			print_line("FPS: " + itos(frames));
		}
		os->_fps = frames;
		if (performance) {
			performance->set_process_time(idle_process_max * 0.000001f);
			performance->set_fixed_process_time(fixed_process_max * 0.000001f);
		}
		idle_process_max = 0;
		fixed_process_max = 0;
		if (globals) {
			GLOBAL_DEF("debug/print_metrics", false);
		}
		frames = 0;
		frame %= 1000000;
	}

	if (os->is_in_low_processor_usage_mode() || !os->can_draw()) {
		os->delay_usec(25000);
	} else {
		uint32_t frame_delay = os->get_frame_delay();
		if (frame_delay) {
			// Milliseconds to microseconds without wrapping 32 bits.
			uint64_t usec = (uint64_t)frame_delay * 1000;
			os->delay_usec(usec > UINT32_MAX ? UINT32_MAX : (uint32_t)usec);
		}
	}

	int target_fps = (int)os->get_target_fps();
	if (target_fps > 0) {
		uint64_t time_step = 1000000 / target_fps;
		target_ticks += time_step;
		uint64_t current_ticks = os->get_ticks_usec();
		if (current_ticks < target_ticks) {
			os->delay_usec((uint32_t)(target_ticks - current_ticks));
		}
		current_ticks = os->get_ticks_usec();
		// Never more than one frame behind or ahead of the clock.
		if (target_ticks + time_step < current_ticks) {
			target_ticks = current_ticks - time_step;
		}
		if (target_ticks > current_ticks + time_step) {
			target_ticks = current_ticks + time_step;
		}
	}

	return exit;
}

void Main::_reset_frame_state() {
	last_ticks = 0;
	frame = 0;
	frames = 0;
	time_accum = 0;
	target_ticks = 0;
	force_redraw_requested = false;
	fixed_process_max = 0;
	idle_process_max = 0;
}

void Main::force_redraw() {
	force_redraw_requested = true;
}

// ---------------------------------------------------------------------------
// [cleanup]
// ---------------------------------------------------------------------------

void Main::cleanup() {
	CHECK_COND(!_start_success);

	OS *os = OS::get_singleton();
	_free(script_debugger);

	os->delete_main_loop();
	// The custom cursor's texture lives in the visual server, which goes
	// before the input object that holds it.
	if (Input::get_singleton()) {
		Input::get_singleton()->set_custom_mouse_cursor(RES());
	}

	os->_cmdline.clear();
	os->_execpath = "";
	os->_local_clipboard = "";
	os->_custom_level = "";

	unregister_driver_types();
	unregister_module_types();
	unregister_scene_types();
	unregister_server_types();

	os->finalize();

	_free_core();

	os->clear_last_error();
	os->finalize_core();
	_start_success = false;
}
