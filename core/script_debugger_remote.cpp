#include "core/script_debugger_remote.h"

#include "core/dictionary.h"
#include "core/globals.h"
#include "core/io/ip.h"
#include "core/io/marshalls.h"
#include "core/object_type_db.h"
#include "core/os/os.h"
#include "core/reference.h"

// ---------------------------------------------------------------------------
// Reports
// ---------------------------------------------------------------------------

// A failed packet or command check, as the engine's "continue" checks word
// it; the tested condition is given as text.
#define REPORT_CONTINUE(m_cond_text) \
	_err_print_error(__FUNCTION__, __FILE__, __LINE__, "Condition ' " m_cond_text " ' is true. Continuing..:")

static void _refuse(const char *p_function, int p_line, const String &p_command, const String &p_why) {
	_err_print_error(p_function, __FILE__, p_line, "Remote Debugger: refused \"" + p_command + "\": " + p_why);
}

#define REFUSE(m_command, m_why) _refuse(__FUNCTION__, __LINE__, m_command, m_why)

// ---------------------------------------------------------------------------
// Argument checks
// ---------------------------------------------------------------------------
//
// A command's arguments are described by a signature, one letter per
// element after the name:
//   i  int                    b  bool
//   s  String                 p  node path (NodePath or String)
//   r  resource file path     c  Node class name (String)
//   v  any value

static bool _is_res_path(const String &p_path) {
	if (!p_path.begins_with("res://")) {
		return false;
	}
	// ".." as a whole segment, with either separator, would climb out of
	// the project; names that merely contain two dots are fine.
	String rest = p_path.substr(6, p_path.length() - 6).replace("\\", "/");
	Vector<String> parts = rest.split("/");
	for (int i = 0; i < parts.size(); i++) {
		if (parts[i] == "..") {
			return false;
		}
	}
	return true;
}

static bool _is_node_class(const String &p_class) {
	StringName name = p_class;
	return p_class != "" && ObjectTypeDB::type_exists(name) && ObjectTypeDB::is_type(name, "Node") &&
	       ObjectTypeDB::can_instance(name);
}

// Checks p_command against p_signature; on failure reports why (naming the
// element) and returns false.
static bool _check_arguments(const Array &p_command, const char *p_signature) {
	String name = p_command[0];
	int expected = (int)strlen(p_signature);
	if (p_command.size() != expected + 1) {
		REFUSE(name, "expected " + itos(expected) + " arguments, got " + itos(p_command.size() - 1) + ".");
		return false;
	}
	for (int i = 0; i < expected; i++) {
		const Variant &v = p_command[i + 1];
		Variant::Type t = v.get_type();
		bool ok = true;
		const char *what = "";
		switch (p_signature[i]) {
			case 'i':
				ok = t == Variant::INT;
				what = "an int";
				break;
			case 'b':
				ok = t == Variant::BOOL;
				what = "a bool";
				break;
			case 's':
				ok = t == Variant::STRING;
				what = "a String";
				break;
			case 'p':
				ok = t == Variant::NODE_PATH || t == Variant::STRING;
				what = "a node path";
				break;
			case 'r':
				ok = t == Variant::STRING && _is_res_path(v);
				what = "a \"res://\" path without \"..\"";
				break;
			case 'c':
				ok = t == Variant::STRING && _is_node_class(v);
				what = "the name of a Node class that can be instanced";
				break;
			default: // 'v'
				break;
		}
		if (!ok) {
			REFUSE(name, "argument " + itos(i + 1) + " must be " + what + ".");
			return false;
		}
	}
	return true;
}

// ---------------------------------------------------------------------------
// Live-edit commands
// ---------------------------------------------------------------------------

typedef ScriptDebugger::LiveEditFuncs LiveEditFuncs;

struct LiveEditCommand {
	const char *name;
	const char *signature;
	// Calls the callback when it is set; the arguments are checked.
	void (*apply)(const LiveEditFuncs &f, const Array &c);
};

// Compared in this order; the first equal name wins.
static const LiveEditCommand live_edit_commands[] = {
	{ "live_set_root", "pr", [](const LiveEditFuncs &f, const Array &c) {
	     if (f.root_func)
		     f.root_func(f.udata, c[1], c[2]);
	 } },
	{ "live_node_path", "pi", [](const LiveEditFuncs &f, const Array &c) {
	     if (f.node_path_func)
		     f.node_path_func(f.udata, c[1], c[2]);
	 } },
	{ "live_res_path", "ri", [](const LiveEditFuncs &f, const Array &c) {
	     if (f.res_path_func)
		     f.res_path_func(f.udata, c[1], c[2]);
	 } },
	{ "live_node_prop_res", "isr", [](const LiveEditFuncs &f, const Array &c) {
	     if (f.node_set_res_func)
		     f.node_set_res_func(f.udata, c[1], c[2], c[3]);
	 } },
	{ "live_node_prop", "isv", [](const LiveEditFuncs &f, const Array &c) {
	     if (f.node_set_func)
		     f.node_set_func(f.udata, c[1], c[2], c[3]);
	 } },
	{ "live_res_prop_res", "isr", [](const LiveEditFuncs &f, const Array &c) {
	     if (f.res_set_res_func)
		     f.res_set_res_func(f.udata, c[1], c[2], c[3]);
	 } },
	{ "live_res_prop", "isv", [](const LiveEditFuncs &f, const Array &c) {
	     if (f.res_set_func)
		     f.res_set_func(f.udata, c[1], c[2], c[3]);
	 } },
	{ "live_node_call", "isvvvvv", [](const LiveEditFuncs &f, const Array &c) {
	     if (f.node_call_func)
		     f.node_call_func(f.udata, c[1], c[2], c[3], c[4], c[5], c[6], c[7]);
	 } },
	{ "live_res_call", "isvvvvv", [](const LiveEditFuncs &f, const Array &c) {
	     if (f.res_call_func)
		     f.res_call_func(f.udata, c[1], c[2], c[3], c[4], c[5], c[6], c[7]);
	 } },
	{ "live_create_node", "pcs", [](const LiveEditFuncs &f, const Array &c) {
	     if (f.tree_create_node_func)
		     f.tree_create_node_func(f.udata, c[1], c[2], c[3]);
	 } },
	{ "live_instance_node", "prs", [](const LiveEditFuncs &f, const Array &c) {
	     if (f.tree_instance_node_func)
		     f.tree_instance_node_func(f.udata, c[1], c[2], c[3]);
	 } },
	{ "live_remove_node", "p", [](const LiveEditFuncs &f, const Array &c) {
	     if (f.tree_remove_node_func)
		     f.tree_remove_node_func(f.udata, c[1]);
	 } },
	// Object IDs are unsigned 32-bit; an int carries them bit for bit.
	{ "live_remove_and_keep_node", "pi", [](const LiveEditFuncs &f, const Array &c) {
	     if (f.tree_remove_and_keep_node_func)
		     f.tree_remove_and_keep_node_func(f.udata, c[1], (uint32_t)(int)c[2]);
	 } },
	{ "live_restore_node", "ipi", [](const LiveEditFuncs &f, const Array &c) {
	     if (f.tree_restore_node_func)
		     f.tree_restore_node_func(f.udata, (uint32_t)(int)c[1], c[2], c[3]);
	 } },
	{ "live_duplicate_node", "ps", [](const LiveEditFuncs &f, const Array &c) {
	     if (f.tree_duplicate_node_func)
		     f.tree_duplicate_node_func(f.udata, c[1], c[2]);
	 } },
	{ "live_reparent_node", "ppsi", [](const LiveEditFuncs &f, const Array &c) {
	     if (f.tree_reparent_node_func)
		     f.tree_reparent_node_func(f.udata, c[1], c[2], c[3], c[4]);
	 } },
};

ScriptDebuggerRemote::CommandResult ScriptDebuggerRemote::_parse_live_edit(const Array &p_command) {
	String name = p_command[0];
	if (!name.begins_with("live_")) {
		return COMMAND_IGNORED;
	}
	const LiveEditCommand *command = nullptr;
	for (const LiveEditCommand &c : live_edit_commands) {
		if (name == c.name) {
			command = &c;
			break;
		}
	}
	if (!command) {
		return COMMAND_IGNORED;
	}
	if (!live_edit_enabled) {
		REFUSE(name, "live editing is disabled (project setting \"debug/remote_live_edit\").");
		return COMMAND_REFUSED;
	}
	if (!_check_arguments(p_command, command->signature)) {
		return COMMAND_REFUSED;
	}
	// Before the scene tree hands over its callbacks there is nothing to
	// edit.
	if (!live_edit_funcs) {
		return COMMAND_IGNORED;
	}
	command->apply(*live_edit_funcs, p_command);
	return COMMAND_DONE;
}

// ---------------------------------------------------------------------------
// Commands
// ---------------------------------------------------------------------------

ScriptDebuggerRemote::CommandResult ScriptDebuggerRemote::handle_command(const Variant &p_command, ScriptLanguage *p_stopped) {
	if (p_command.get_type() != Variant::ARRAY) {
		REPORT_CONTINUE("var.get_type()!=Variant::ARRAY");
		return COMMAND_REFUSED;
	}
	Array cmd = p_command;
	if (cmd.size() == 0) {
		REPORT_CONTINUE("cmd.size()==0");
		return COMMAND_REFUSED;
	}
	if (cmd[0].get_type() != Variant::STRING) {
		REPORT_CONTINUE("cmd[0].get_type()!=Variant::STRING");
		return COMMAND_REFUSED;
	}
	String name = cmd[0];

	if (name == "breakpoint") {
		if (!_check_arguments(cmd, "sib")) {
			return COMMAND_REFUSED;
		}
		String source = breakpoint_find_source(cmd[1]);
		int line = cmd[2];
		if (source == "" || source.length() > MAX_BREAKPOINT_SOURCE_LENGTH) {
			REFUSE(name, "the source must have 1 to " + itos(MAX_BREAKPOINT_SOURCE_LENGTH) + " characters.");
			return COMMAND_REFUSED;
		}
		if (line < 0) {
			REFUSE(name, "the line must not be negative.");
			return COMMAND_REFUSED;
		}
		if ((bool)cmd[3]) {
			insert_breakpoint(line, source);
		} else {
			remove_breakpoint(line, source);
		}
		return COMMAND_DONE;
	}
	if (name == "request_scene_tree") {
		if (!_check_arguments(cmd, "")) {
			return COMMAND_REFUSED;
		}
		if (scene_tree_request_func) {
			scene_tree_request_func(scene_tree_request_userdata);
		}
		return COMMAND_DONE;
	}

	if (!p_stopped) {
		if (name == "break") {
			if (!_check_arguments(cmd, "")) {
				return COMMAND_REFUSED;
			}
			if (get_break_language()) {
				debug(get_break_language(), true);
			}
			return COMMAND_DONE;
		}
		return _parse_live_edit(cmd);
	}

	if (name == "get_stack_dump") {
		if (!_check_arguments(cmd, "")) {
			return COMMAND_REFUSED;
		}
		_send_stack_dump(p_stopped);
		return COMMAND_DONE;
	}
	if (name == "get_stack_frame_vars") {
		if (cmd.size() != 2) {
			REPORT_CONTINUE("cmd.size()!=1");
			return COMMAND_REFUSED;
		}
		if (!_check_arguments(cmd, "i")) {
			return COMMAND_REFUSED;
		}
		int level = cmd[1];
		int levels = p_stopped->debug_get_stack_level_count();
		if (level < 0 || level >= levels) {
			REFUSE(name, "no stack level " + itos(level) + " (the stack has " + itos(levels) + ").");
			return COMMAND_REFUSED;
		}
		_send_stack_frame_vars(p_stopped, level);
		return COMMAND_DONE;
	}

	// What resuming sets: step -1/1 stops inside calls too, next 0/1 stays in
	// this function or its caller, continue -1/-1 stops only at breakpoints.
	static const struct {
		const char *name;
		int depth;
		int lines_left;
	} resumes[] = {
		{ "step", -1, 1 },
		{ "next", 0, 1 },
		{ "continue", -1, -1 },
	};
	for (const auto &r : resumes) {
		if (name == r.name) {
			if (!_check_arguments(cmd, "")) {
				return COMMAND_REFUSED;
			}
			set_depth(r.depth);
			set_lines_left(r.lines_left);
			return COMMAND_RESUME;
		}
	}
	if (name == "break") {
		if (!_check_arguments(cmd, "")) {
			return COMMAND_REFUSED;
		}
		_err_print_error(__FUNCTION__, __FILE__, __LINE__, "Got break when already broke!");
		return COMMAND_RESUME;
	}
	return _parse_live_edit(cmd);
}

// ---------------------------------------------------------------------------
// Sending
// ---------------------------------------------------------------------------

void ScriptDebuggerRemote::_put_message(const String &p_name, const Array &p_values) {
	// Results are ignored: a lost connection shows at the next read. A value
	// too large for one packet goes as nil, so that the host still counts
	// the message's values right.
	packet_peer->put_var(p_name);
	packet_peer->put_var(p_values.size());
	int max_size = packet_peer->get_max_packet_size() - 4;
	for (int i = 0; i < p_values.size(); i++) {
		int len = 0;
		if (encode_variant(p_values[i], nullptr, len) != OK || len > max_size) {
			packet_peer->put_var(Variant());
		} else {
			packet_peer->put_var(p_values[i]);
		}
	}
}

void ScriptDebuggerRemote::_send_stack_dump(ScriptLanguage *p_language) {
	Array frames;
	int count = p_language->debug_get_stack_level_count();
	for (int i = 0; i < count; i++) {
		Dictionary d;
		d["file"] = p_language->debug_get_stack_level_source(i);
		d["line"] = p_language->debug_get_stack_level_line(i);
		d["function"] = p_language->debug_get_stack_level_function(i);
		d["id"] = 0;
		frames.push_back(d);
	}
	_put_message("stack_dump", frames);
}

// The instance ID of an object value without touching a freed object: a
// counted reference keeps its object alive; a raw pointer is used only when
// the object database still knows the address (0 when it does not).
static int _safe_get_instance_id(const Variant &p_value) {
	Object *obj = p_value;
	if (!obj) {
		return 0;
	}
	if (p_value.is_ref() || ObjectDB::instance_validate(obj)) {
		return (int)obj->get_instance_ID();
	}
	return 0;
}

static void _append_pairs(Array &r_values, const List<String> &p_names, const List<Variant> &p_values) {
	r_values.push_back(p_names.size());
	const List<Variant>::Element *v = p_values.front();
	for (const List<String>::Element *n = p_names.front(); n; n = n->next(), v = v->next()) {
		if (v->get().get_type() == Variant::OBJECT) {
			r_values.push_back("*" + n->get());
			r_values.push_back(_safe_get_instance_id(v->get()));
		} else {
			r_values.push_back(n->get());
			r_values.push_back(v->get());
		}
	}
}

void ScriptDebuggerRemote::_send_stack_frame_vars(ScriptLanguage *p_language, int p_level) {
	List<String> members;
	List<Variant> member_vals;
	p_language->debug_get_stack_level_members(p_level, &members, &member_vals, -1, -1);
	if (members.size() != member_vals.size()) {
		REPORT_CONTINUE("members.size() !=member_vals.size()");
		return;
	}
	List<String> locals;
	List<Variant> local_vals;
	p_language->debug_get_stack_level_locals(p_level, &locals, &local_vals, -1, -1);
	if (locals.size() != local_vals.size()) {
		REPORT_CONTINUE("locals.size() !=local_vals.size()");
		return;
	}
	Array values;
	_append_pairs(values, members, member_vals);
	_append_pairs(values, locals, local_vals);
	_put_message("stack_frame_vars", values);
}

void ScriptDebuggerRemote::_send_performance() {
	Object *perf = ObjectDB::get_instance(performance_id);
	if (!perf) {
		return;
	}
	// The count comes from the class constant; bounded in case a script
	// class answers something absurd.
	int max = perf->get("MONITOR_MAX");
	if (max < 0 || max > 1024) {
		max = 0;
	}
	Array monitors;
	for (int i = 0; i < max; i++) {
		monitors.push_back(perf->call("get_monitor", i));
	}
	Array values;
	values.push_back(monitors);
	_put_message("performance", values);
}

void ScriptDebuggerRemote::_get_output() {
	List<String> output;
	List<Message> messages;
	List<OutputError> errors;
	{
		MutexLock lock(queue_lock);
		if (sending) {
			return; // a flush already runs on this thread further up
		}
		output = pending_output;
		messages = pending_messages;
		errors = pending_errors;
		pending_output.clear();
		pending_messages.clear();
		pending_errors.clear();
		sending = true;
		sending_thread = Thread::get_caller_ID();
	}

	if (!output.empty()) {
		Array lines;
		for (const List<String>::Element *e = output.front(); e; e = e->next()) {
			lines.push_back(e->get());
		}
		_put_message("output", lines);
	}
	for (const List<Message>::Element *e = messages.front(); e; e = e->next()) {
		_put_message("message:" + e->get().name, e->get().arguments);
	}
	for (const List<OutputError>::Element *e = errors.front(); e; e = e->next()) {
		const OutputError &oe = e->get();
		Array error;
		error.push_back(oe.hour);
		error.push_back(oe.minute);
		error.push_back(oe.second);
		error.push_back(oe.millisecond);
		error.push_back(oe.source_function);
		error.push_back(oe.source_file);
		error.push_back(oe.source_line);
		error.push_back(oe.error_text);
		error.push_back(oe.error_detail);
		error.push_back(oe.is_warning);
		Array values;
		values.push_back(error);
		values.push_back(oe.call_stack.size());
		for (int i = 0; i < oe.call_stack.size(); i++) {
			values.push_back(oe.call_stack[i]);
		}
		_put_message("error", values);
	}

	MutexLock lock(queue_lock);
	sending = false;
}

// ---------------------------------------------------------------------------
// Queues, filled from any thread
// ---------------------------------------------------------------------------

// Under queue_lock.
bool ScriptDebuggerRemote::_can_queue() const {
	if (sending && sending_thread == Thread::get_caller_ID()) {
		return false; // would feed the flush that is sending it
	}
	return connected.load();
}

void ScriptDebuggerRemote::_print_handler(void *p_this, const String &p_text) {
	ScriptDebuggerRemote *sdr = static_cast<ScriptDebuggerRemote *>(p_this);
	OS *os = OS::get_singleton();
	uint64_t now = os ? os->get_ticks_usec() / 1000 : 0;

	MutexLock lock(sdr->queue_lock);
	sdr->output_window_msec += now - sdr->last_output_msec;
	sdr->last_output_msec = now;
	if (sdr->output_window_msec > 1000) {
		sdr->chars_this_second = 0;
		sdr->output_window_msec = 0;
	}

	int room = sdr->max_chars_per_second - sdr->chars_this_second;
	if (room < 0) {
		room = 0;
	}
	int take = MIN(room, p_text.length());
	if (take == 0) {
		return;
	}
	String text = take < p_text.length() ? p_text.substr(0, take) : p_text;
	sdr->chars_this_second += take;
	if (sdr->chars_this_second >= sdr->max_chars_per_second) {
		text += "\n[output overflow, print less text!]\n";
	}
	if (sdr->_can_queue()) {
		sdr->pending_output.push_back(text);
	}
}

void ScriptDebuggerRemote::_err_handler(void *p_this, const char *p_function, const char *p_file, int p_line,
                                        const char *p_error, const char *p_detail, ErrorHandlerType p_type) {
	if (p_type == HANDLER_TYPE_SCRIPT) {
		return;
	}
	ScriptDebuggerRemote *sdr = static_cast<ScriptDebuggerRemote *>(p_this);
	if (!sdr->connected.load()) {
		return; // nothing is queued without a connection: skip the work
	}

	OutputError oe;
	oe.error_text = p_error ? p_error : "";
	oe.error_detail = p_detail ? p_detail : "";
	oe.source_file = p_file ? p_file : "";
	oe.source_line = p_line;
	oe.source_function = p_function ? p_function : "";
	oe.is_warning = p_type == HANDLER_TYPE_WARNING;
	OS *os = OS::get_singleton();
	uint64_t time = os ? os->get_ticks_msec() : 0;
	oe.hour = (int)(time / 3600000);
	oe.minute = (int)((time / 60000) % 60);
	oe.second = (int)((time / 1000) % 60);
	oe.millisecond = (int)(time % 1000);

	for (int i = 0; i < ScriptServer::get_language_count(); i++) {
		ScriptLanguage *lang = ScriptServer::get_language(i);
		Vector<ScriptLanguage::StackInfo> si = lang ? lang->debug_get_current_stack_info() : Vector<ScriptLanguage::StackInfo>();
		if (si.size() == 0) {
			continue;
		}
		for (int j = 0; j < si.size(); j++) {
			oe.call_stack.push_back(si[j].script.is_valid() ? si[j].script->get_path() : String());
			oe.call_stack.push_back(si[j].line);
		}
		break;
	}

	MutexLock lock(sdr->queue_lock);
	if (sdr->_can_queue()) {
		sdr->pending_errors.push_back(oe);
	}
}

void ScriptDebuggerRemote::send_message(const String &p_message, const Array &p_args) {
	MutexLock lock(queue_lock);
	if (_can_queue()) {
		Message msg;
		msg.name = p_message;
		// A copy of its own: a shared array may change before the flush.
		for (int i = 0; i < p_args.size(); i++) {
			msg.arguments.push_back(p_args[i]);
		}
		pending_messages.push_back(msg);
	}
}

// ---------------------------------------------------------------------------
// Connection and polling
// ---------------------------------------------------------------------------

Error ScriptDebuggerRemote::connect_to_host(const String &p_host, uint16_t p_port) {
	IP_Address ip;
	if (p_host.is_valid_ip_address()) {
		ip = IP_Address(p_host);
	} else if (IP::get_singleton()) {
		ip = IP::get_singleton()->resolve_hostname(p_host);
	}
	if (ip.host != 0 && ip.field[0] != 127) {
		_err_print_error(__FUNCTION__, __FILE__, __LINE__,
		                 "The remote debugger at " + String(ip) +
		                     " is not on this machine: the game's output, variables and commands cross the network unencrypted.",
		                 HANDLER_TYPE_WARNING);
	}

	if (tcp_peer.is_null() || packet_peer.is_null()) {
		print_line("Remote Debugger: Unable to connect");
		return FAILED;
	}
	tcp_peer->connect(ip, p_port);

	OS *os = OS::get_singleton();
	for (int i = 0; i < CONNECT_TRIES; i++) {
		if (tcp_peer->get_status() == StreamPeerTCP::STATUS_CONNECTED) {
			break;
		}
		if (os) {
			os->delay_usec(1000000);
		}
		print_line("Remote Debugger: Connection failed with status: " + itos(tcp_peer->get_status()) + "'', retrying in 1 sec.");
	}

	if (tcp_peer->get_status() != StreamPeerTCP::STATUS_CONNECTED) {
		print_line("Remote Debugger: Unable to connect");
		return FAILED;
	}
	packet_peer->set_stream_peer(tcp_peer);
	// Messages are sent with waiting writes from the main loop: a host that
	// stops reading must not stop the game.
	tcp_peer->set_wait_limit_msec(SEND_WAIT_LIMIT_MSEC);
	connected = true;
	connection_lost = false;
	return OK;
}

void ScriptDebuggerRemote::_lose_connection(const String &p_why) {
	connected = false;
	connection_lost = true;
	if (tcp_peer.is_valid()) {
		tcp_peer->disconnect();
	}
	{
		MutexLock lock(queue_lock);
		pending_output.clear();
		pending_messages.clear();
		pending_errors.clear();
	}
	// Nobody is left to resume the game or to see where it stops.
	clear_breakpoints();
	set_lines_left(-1);
	set_depth(-1);
	_err_print_error(__FUNCTION__, __FILE__, __LINE__,
	                 "Remote Debugger: " + p_why + " The game goes on without the debugger.");
}

bool ScriptDebuggerRemote::_check_connection() {
	if (!connected.load()) {
		return false;
	}
	if (tcp_peer->get_status() != StreamPeerTCP::STATUS_CONNECTED) {
		_lose_connection("the connection to the debugging host was lost.");
		return false;
	}
	if (packet_peer->has_oversized_packet()) {
		_lose_connection("the debugging host sent a packet larger than " + itos(packet_peer->get_max_packet_size() - 4) + " bytes.");
		return false;
	}
	return true;
}

bool ScriptDebuggerRemote::_read_command(Array &r_command) {
	Variant var;
	Error err = packet_peer->get_var(var);
	if (err != OK) {
		REPORT_CONTINUE("err != OK");
		return false;
	}
	if (var.get_type() != Variant::ARRAY) {
		REPORT_CONTINUE("var.get_type()!=Variant::ARRAY");
		return false;
	}
	r_command = var;
	return true;
}

void ScriptDebuggerRemote::_poll_events() {
	while (connected.load()) {
		int count = packet_peer->get_available_packet_count();
		if (!_check_connection() || count == 0) {
			return;
		}
		_get_output();
		Array cmd;
		if (_read_command(cmd)) {
			handle_command(cmd, nullptr);
		}
	}
}

void ScriptDebuggerRemote::debug(ScriptLanguage *p_language, bool p_can_continue) {
	if (connection_lost) {
		return; // reported when it was lost
	}
	if (!connected.load()) {
		EXPLAIN("Script Debugger failed to connect, but being used anyway.");
		_err_print_error(__FUNCTION__, __FILE__, __LINE__, "Method/Function Failed.");
		return;
	}
	CHECK_NULL(p_language);

	Array enter;
	enter.push_back(p_can_continue);
	enter.push_back(p_language->debug_get_error());
	_put_message("debug_enter", enter);

	OS *os = OS::get_singleton();
	while (true) {
		_get_output();
		int count = packet_peer->get_available_packet_count();
		if (!_check_connection()) {
			return; // resumes: the host is gone
		}
		if (count == 0) {
			if (os) {
				os->delay_usec(STOP_POLL_USEC);
			}
			continue;
		}
		Array cmd;
		if (_read_command(cmd) && handle_command(cmd, p_language) == COMMAND_RESUME) {
			break;
		}
	}

	_put_message("debug_exit", Array());
}

void ScriptDebuggerRemote::idle_poll() {
	if (!connected.load()) {
		return;
	}
	_get_output();

	if (quit_requested) {
		_put_message("kill_me", Array());
		quit_requested = false;
	}

	OS *os = OS::get_singleton();
	if (performance_id && os) {
		uint64_t now = os->get_ticks_msec();
		if (now - last_performance_report > 1000) {
			last_performance_report = now;
			_send_performance();
		}
	}

	_poll_events();
}

void ScriptDebuggerRemote::line_poll() {
	if ((line_poll_count % LINES_PER_POLL) == 0) {
		_poll_events();
	}
	// Wraps at 2^31, a multiple of the period, so the rhythm holds.
	line_poll_count = (line_poll_count + 1) & 0x7fffffff;
}

void ScriptDebuggerRemote::set_request_scene_tree_message_func(RequestSceneTreeMessageFunc p_func, void *p_udata) {
	scene_tree_request_func = p_func;
	scene_tree_request_userdata = p_udata;
}

void ScriptDebuggerRemote::set_max_chars_per_second(int p_chars) {
	MutexLock lock(queue_lock);
	max_chars_per_second = p_chars;
}

ScriptDebuggerRemote::ScriptDebuggerRemote() {
	tcp_peer = StreamPeerTCP::create_ref();
	packet_peer = Ref<PacketPeerStream>(memnew(PacketPeerStream));
	if (tcp_peer.is_valid()) {
		packet_peer->set_stream_peer(tcp_peer);
	}
	packet_peer->set_input_buffer_max_size(MAX_PACKET_SIZE);

	Globals *globals = Globals::get_singleton();
	Object *perf = globals ? globals->get_singleton_object("Performance") : nullptr;
	performance_id = perf ? perf->get_instance_ID() : 0;

	queue_lock = Mutex::create(true);
	max_chars_per_second = GLOBAL_DEF("debug/max_remote_stdout_chars_per_second", 2048);

	print_handler.callback = _print_handler;
	print_handler.user_data = this;
	add_print_handler(&print_handler);
	error_handler.callback = _err_handler;
	error_handler.user_data = this;
	add_error_handler(&error_handler);
}

ScriptDebuggerRemote::~ScriptDebuggerRemote() {
	remove_print_handler(&print_handler);
	remove_error_handler(&error_handler);
	connected = false;
	if (queue_lock) {
		memdelete(queue_lock);
	}
	pending_output.clear();
	pending_messages.clear();
	pending_errors.clear();
	packet_peer = Ref<PacketPeerStream>();
	tcp_peer = Ref<StreamPeerTCP>();
}
