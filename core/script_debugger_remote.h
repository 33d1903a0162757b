#ifndef ORVANE_CORE_SCRIPT_DEBUGGER_REMOTE_H
#define ORVANE_CORE_SCRIPT_DEBUGGER_REMOTE_H

// The remote debugger ("-rdebug host:port"): the game's side of a TCP link to
// a debugging host.
//
// Wire: one Variant per packet (PacketPeerStream framing: 32-bit length, then
// the encoded value). No greeting, no acknowledgement.
//   game -> host  a message is a run of packets: its name (String), a count
//                 N (int), then N values, one packet each.
//   host -> game  a command is one packet holding an Array: element 0 is the
//                 name (String), the rest its arguments.
//
// The host is outside input. Every command is checked before it acts: the
// element count and the kind of each argument must match the command, stack
// levels must exist, breakpoint sources are bounded in length, a frame
// longer than MAX_PACKET_SIZE ends the connection. A command that fails a
// check is reported and changes nothing. Live-edit commands ("live_*") are
// refused unless live editing was enabled by the game (set_live_edit_enabled,
// from the project setting "debug/remote_live_edit"); the file paths they
// carry must be "res://" paths without a ".." segment, and created nodes
// must be of a class that derives from Node and can be instanced.
//
// Threads: commands, stops and every send run on the main thread. The print
// and error handlers may run on any thread; they only append to the queues
// under `queue_lock`, which is taken after the process-wide lock, never
// before. A flush takes the queued items out under `queue_lock` and sends
// them after releasing it, so an error raised by a send (which reaches the
// error handler through the process-wide lock) cannot invert the order; the
// flushing thread drops what it would queue itself meanwhile (`sending`).
//
// A lost connection (closed by the host, a failed read, an oversized frame)
// resumes a stopped game and disables the debugger for good: breakpoints and
// step counters are cleared, later stops return at once and nothing more is
// queued.

#include "core/io/packet_peer.h"
#include "core/io/stream_peer_tcp.h"
#include "core/list.h"
#include "core/os/mutex.h"
#include "core/os/thread.h"
#include "core/print_string.h"
#include "core/script_language.h"

#include <atomic>

class ScriptDebuggerRemote : public ScriptDebugger {
public:
	struct Message {
		String name;
		Array arguments;
	};

	struct OutputError {
		int hour = 0; // ticks / 3,600,000, not wrapped at 24
		int minute = 0;
		int second = 0;
		int millisecond = 0;
		String source_file;
		String source_function;
		int source_line = 0;
		String error_text;
		String error_detail;
		bool is_warning = false;
		Array call_stack; // per frame, innermost first: script path, line
	};

	enum {
		// Packets of up to this many bytes fit the packet peer's buffers
		// (1 MiB each); a longer one from the host ends the connection, a
		// longer value to the host goes as nil.
		MAX_PACKET_SIZE = (1 << 20) - 5,
		// Characters of a breakpoint's source name.
		MAX_BREAKPOINT_SOURCE_LENGTH = 4096,
		CONNECT_TRIES = 3,      // one second apart
		// The longest a message waits for a host that stopped reading
		// before the connection is given up.
		SEND_WAIT_LIMIT_MSEC = 3000,
		STOP_POLL_USEC = 10000, // how often a stopped game looks for commands
		LINES_PER_POLL = 512,   // line_poll reads commands on every 512th line
	};

	// What handling one command did.
	enum CommandResult {
		COMMAND_DONE,    // acted on (or a known command with nothing to do)
		COMMAND_RESUME,  // a stopped game goes on
		COMMAND_IGNORED, // not a command of this state; nothing changed
		COMMAND_REFUSED, // failed a check (reported); nothing changed
	};

	typedef ScriptDebugger::LiveEditFuncs LiveEditFuncs;

private:
	Ref<StreamPeerTCP> tcp_peer;
	Ref<PacketPeerStream> packet_peer;

	uint64_t last_performance_report = 0; // ticks in ms
	// The "Performance" singleton, looked up by ID each time: it may go first
	// at shutdown.
	uint32_t performance_id = 0;
	bool quit_requested = false;

	Mutex *queue_lock;
	// Guarded by queue_lock: the three queues, `sending`, `sending_thread`
	// and the output budget.
	List<String> pending_output;
	List<Message> pending_messages;
	List<OutputError> pending_errors;
	int max_chars_per_second;
	int chars_this_second = 0;
	uint64_t last_output_msec = 0;
	uint64_t output_window_msec = 0;
	bool sending = false;
	Thread::ID sending_thread = 0;

	PrintHandlerList print_handler;
	ErrorHandlerList error_handler;

	int line_poll_count = 0;
	RequestSceneTreeMessageFunc scene_tree_request_func = nullptr;
	void *scene_tree_request_userdata = nullptr;
	LiveEditFuncs *live_edit_funcs = nullptr; // not owned
	bool live_edit_enabled = false;

	// True while connected; read by the handlers on any thread.
	std::atomic<bool> connected{ false };
	// Set once a connection was lost; the debugger stays quiet after.
	bool connection_lost = false;

	static void _print_handler(void *p_this, const String &p_text);
	static void _err_handler(void *p_this, const char *p_function, const char *p_file, int p_line, const char *p_error,
	                         const char *p_detail, ErrorHandlerType p_type);

	bool _can_queue() const;
	void _put_message(const String &p_name, const Array &p_values);
	void _send_stack_dump(ScriptLanguage *p_language);
	void _send_stack_frame_vars(ScriptLanguage *p_language, int p_level);
	void _send_performance();
	// Reads and checks one packet; false (reported) when it is not a command.
	bool _read_command(Array &r_command);
	// False once the connection is gone (then handled: see above).
	bool _check_connection();
	void _lose_connection(const String &p_why);
	void _poll_events();
	void _get_output();
	CommandResult _parse_live_edit(const Array &p_command);

public:
	Error connect_to_host(const String &p_host, uint16_t p_port);
	bool is_connected() const { return connected.load(); }

	// Handles one decoded command as if it came from the host: while
	// stopped in p_stopped (not null) or, with null, while the game runs.
	CommandResult handle_command(const Variant &p_command, ScriptLanguage *p_stopped);

	// Off by default: live-edit commands are refused until the game turns
	// them on.
	void set_live_edit_enabled(bool p_enabled) { live_edit_enabled = p_enabled; }

	// The budget of printed characters sent to the host each second. The
	// constructor reads "debug/max_remote_stdout_chars_per_second"; start-up
	// sets it again once the project's settings are loaded.
	void set_max_chars_per_second(int p_chars);
	bool is_live_edit_enabled() const { return live_edit_enabled; }

	void debug(ScriptLanguage *p_language, bool p_can_continue = true) override;
	void idle_poll() override;
	void line_poll() override;
	void send_message(const String &p_message, const Array &p_args) override;
	bool is_remote() const override { return true; }
	void request_quit() override { quit_requested = true; }
	void set_request_scene_tree_message_func(RequestSceneTreeMessageFunc p_func, void *p_udata) override;
	void set_live_edit_funcs(LiveEditFuncs *p_funcs) override { live_edit_funcs = p_funcs; }

	ScriptDebuggerRemote();
	~ScriptDebuggerRemote();
};

#endif // ORVANE_CORE_SCRIPT_DEBUGGER_REMOTE_H
