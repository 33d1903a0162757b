#include "modules/ovscript/ov_script.h"

// ---------------------------------------------------------------------------
// OVFunction records
// ---------------------------------------------------------------------------

static const int8_t _opcode_words[OVFunction::OPCODE_MAX][2] = {
#define OV_OPCODE_WORDS(m_name, m_words, m_per_arg) { m_words, m_per_arg },
	OV_OPCODE_LIST(OV_OPCODE_WORDS)
#undef OV_OPCODE_WORDS
};

static const char *const _opcode_names[OVFunction::OPCODE_MAX] = {
#define OV_OPCODE_NAME(m_name, m_words, m_per_arg) #m_name,
	OV_OPCODE_LIST(OV_OPCODE_NAME)
#undef OV_OPCODE_NAME
};

int OVFunction::get_opcode_length(int32_t p_opcode, int32_t p_count) {
	if (p_opcode < 0 || p_opcode >= OPCODE_MAX) {
		return -1;
	}
	return _opcode_words[p_opcode][0] + _opcode_words[p_opcode][1] * p_count;
}

const char *OVFunction::get_opcode_name(int32_t p_opcode) {
	if (p_opcode < 0 || p_opcode >= OPCODE_MAX) {
		return "";
	}
	return _opcode_names[p_opcode];
}

// The first element after making the storage exclusive (a shared block would
// be copied at the first write through the view otherwise); null when empty.
template <class T>
static T *_exclusive_ptr(Vector<T> &p_vector) {
	return p_vector.size() ? &p_vector[0] : nullptr;
}

void OVFunction::_update_views() {
	_constant_count = constants.size();
	_constants_ptr = _exclusive_ptr(constants);
	_global_names_count = global_names.size();
	_global_names_ptr = _exclusive_ptr(global_names);
	_default_arg_count = default_arguments.size() ? default_arguments.size() - 1 : 0;
	_default_arg_ptr = _exclusive_ptr(default_arguments);
	_code_size = code.size();
	_code_ptr = _exclusive_ptr(code);
}

Variant OVFunction::get_constant(int p_idx) const {
	CHECK_INDEX_V(p_idx, constants.size(), "<errconst>");
	return constants[p_idx];
}

StringName OVFunction::get_global_name(int p_idx) const {
	CHECK_INDEX_V(p_idx, global_names.size(), "<errgname>");
	return global_names[p_idx];
}

int OVFunction::get_default_argument_addr(int p_idx) const {
	CHECK_INDEX_V(p_idx, default_arguments.size(), -1);
	return default_arguments[p_idx];
}

void OVFunction::debug_get_stack_member_state(int p_line, List<Pair<StringName, int>> *r_stackvars) const {
}

Variant OVFunction::call(OVInstance *p_instance, const Variant **p_args, int p_argcount, Variant::CallError &r_err,
		CallState *p_state) {
	return Variant();
}

String OVFunction::_get_call_error(const Variant::CallError &p_err, const String &p_where, const Variant **p_argptrs) const {
	return String();
}

String OVFunction::_get_var_type(const Variant *p_var) {
	return String();
}

OVFunction::OVFunction() :
		name("<anonymous>") {
}

OVFunction::~OVFunction() {
}

// ---------------------------------------------------------------------------
// OVFunctionState
// ---------------------------------------------------------------------------

void OVFunctionState::_bind_methods() {
}

Variant OVFunctionState::_signal_callback(const Variant **p_args, int p_argcount, Variant::CallError &r_error) {
	return Variant();
}

Variant OVFunctionState::resume(const Variant &p_arg) {
	return Variant();
}

OVFunctionState::~OVFunctionState() {
}

// ---------------------------------------------------------------------------
// OVNativeClass
// ---------------------------------------------------------------------------

void OVNativeClass::_bind_methods() {
}

bool OVNativeClass::_get(const StringName &p_name, Variant &r_ret) const {
	return false;
}

Variant OVNativeClass::_new() {
	return Variant();
}

Object *OVNativeClass::instance() {
	return nullptr;
}

OVNativeClass::OVNativeClass(const StringName &p_name) :
		name(p_name) {
}

// ---------------------------------------------------------------------------
// OVScript
// ---------------------------------------------------------------------------

void OVScript::_bind_methods() {
}

bool OVScript::_get(const StringName &p_name, Variant &r_ret) const {
	return false;
}

bool OVScript::_set(const StringName &p_name, const Variant &p_value) {
	return false;
}

void OVScript::_get_property_list(List<PropertyInfo> *p_properties) const {
}

OVInstance *OVScript::_create_instance(const Variant **p_args, int p_argcount, Object *p_owner, bool p_isref) {
	return nullptr;
}

Variant OVScript::_new(const Variant **p_args, int p_argcount, Variant::CallError &r_error) {
	return Variant();
}

void OVScript::_clear() {
	for (Map<StringName, OVFunction *>::Element *E = member_functions.front(); E; E = E->next()) {
		memdelete(E->get());
	}
	member_functions.clear();
	initializer = nullptr;
	member_indices.clear();
	declared_members.clear();
	constants.clear();
	subclasses.clear();
	script_signals.clear();
	member_exports.clear();
}

bool OVScript::can_instance() const {
	return valid;
}

StringName OVScript::get_instance_base_type() const {
	return StringName();
}

ScriptInstance *OVScript::instance_create(Object *p_this) {
	return nullptr;
}

bool OVScript::instance_has(const Object *p_this) const {
	return instances.has((Object *)p_this);
}

bool OVScript::has_source_code() const {
	return source != "";
}

String OVScript::get_source_code() const {
	return source;
}

void OVScript::set_source_code(const String &p_code) {
	source = p_code;
}

Error OVScript::reload() {
	return ERR_UNAVAILABLE;
}

ScriptLanguage *OVScript::get_language() const {
	return OVScriptLanguage::get_singleton();
}

bool OVScript::has_script_signal(const StringName &p_signal) const {
	return false;
}

void OVScript::get_script_signal_list(List<MethodInfo> *r_signals) const {
}

Variant OVScript::call(const StringName &p_method, const Variant **p_args, int p_argcount, Variant::CallError &r_error) {
	return Object::call(p_method, p_args, p_argcount, r_error);
}

StringName OVScript::debug_get_member_by_index(int p_idx) const {
	return "<error>";
}

DVector<uint8_t> OVScript::get_as_byte_code() const {
	return DVector<uint8_t>();
}

Error OVScript::load_source_code(const String &p_path) {
	return ERR_UNAVAILABLE;
}

Error OVScript::load_byte_code(const String &p_path) {
	return ERR_UNAVAILABLE;
}

void OVScript::_set_subclass_path(Ref<OVScript> &p_sc, const String &p_path) {
}

OVScript::OVScript() {
	self_variant = Variant(static_cast<Object *>(this));
}

OVScript::~OVScript() {
	_clear();
}

// ---------------------------------------------------------------------------
// OVInstance
// ---------------------------------------------------------------------------

bool OVInstance::set(const StringName &p_name, const Variant &p_value) {
	return false;
}

bool OVInstance::get(const StringName &p_name, Variant &r_ret) const {
	return false;
}

void OVInstance::get_property_list(List<PropertyInfo> *p_properties) const {
}

void OVInstance::get_method_list(List<MethodInfo> *p_list) const {
}

bool OVInstance::has_method(const StringName &p_method) const {
	return false;
}

Variant OVInstance::call(const StringName &p_method, const Variant **p_args, int p_argcount, Variant::CallError &r_error) {
	r_error.error = Variant::CallError::CALL_INVALID_METHOD;
	return Variant();
}

void OVInstance::call_multilevel(const StringName &p_method, const Variant **p_args, int p_argcount) {
}

void OVInstance::call_multilevel_reversed(const StringName &p_method, const Variant **p_args, int p_argcount) {
}

void OVInstance::_ml_call_reversed(OVScript *p_script, const StringName &p_method, const Variant **p_args, int p_argcount) {
}

void OVInstance::notification(int p_notification) {
}

Ref<Script> OVInstance::get_script() const {
	return script;
}

ScriptLanguage *OVInstance::get_language() {
	return OVScriptLanguage::get_singleton();
}

OVInstance::OVInstance() {
}

OVInstance::~OVInstance() {
}

// ---------------------------------------------------------------------------
// OVScriptLanguage
// ---------------------------------------------------------------------------

OVScriptLanguage *OVScriptLanguage::singleton = nullptr;

void OVScriptLanguage::_add_global(const StringName &p_name, const Variant &p_value) {
	if (globals.has(p_name)) {
		global_array.set(globals[p_name], p_value);
		return;
	}
	globals[p_name] = global_array.size();
	global_array.push_back(p_value);
	_global_array = _exclusive_ptr(global_array);
}

void OVScriptLanguage::enter_function(OVInstance *p_instance, OVFunction *p_function, Variant *p_stack, int *p_ip, int *p_line) {
}

void OVScriptLanguage::exit_function() {
}

bool OVScriptLanguage::debug_break(const String &p_error, bool p_allow_continue) {
	return false;
}

bool OVScriptLanguage::debug_break_parse(const String &p_file, int p_line, const String &p_error) {
	return false;
}

String OVScriptLanguage::get_name() const {
	return "OVScript";
}

void OVScriptLanguage::init() {
}

String OVScriptLanguage::get_type() const {
	return "OVScript";
}

String OVScriptLanguage::get_extension() const {
	return "ov";
}

Error OVScriptLanguage::execute_file(const String &p_path) {
	return OK;
}

void OVScriptLanguage::finish() {
}

void OVScriptLanguage::get_reserved_words(List<String> *p_words) const {
}

void OVScriptLanguage::get_comment_delimiters(List<String> *p_delimiters) const {
}

void OVScriptLanguage::get_string_delimiters(List<String> *p_delimiters) const {
}

String OVScriptLanguage::get_template(const String &p_class_name, const String &p_base_class_name) const {
	return String();
}

bool OVScriptLanguage::validate(const String &p_script, int &r_line_error, int &r_col_error, String &r_test_error,
		const String &p_path, List<String> *r_functions) const {
	return false;
}

Script *OVScriptLanguage::create_script() const {
	return memnew(OVScript);
}

bool OVScriptLanguage::has_named_classes() const {
	return false;
}

int OVScriptLanguage::find_function(const String &p_function, const String &p_code) const {
	return -1;
}

String OVScriptLanguage::make_function(const String &p_class, const String &p_name, const DVector<String> &p_args) const {
	return String();
}

Error OVScriptLanguage::complete_code(const String &p_code, const String &p_base_path, Object *p_owner,
		List<String> *r_options, String &r_call_hint) {
	return OK;
}

void OVScriptLanguage::auto_indent_code(String &p_code, int p_from_line, int p_to_line) const {
}

String OVScriptLanguage::debug_get_error() const {
	return _debug_error;
}

int OVScriptLanguage::debug_get_stack_level_count() const {
	return 0;
}

int OVScriptLanguage::debug_get_stack_level_line(int p_level) const {
	return -1;
}

String OVScriptLanguage::debug_get_stack_level_function(int p_level) const {
	return String();
}

String OVScriptLanguage::debug_get_stack_level_source(int p_level) const {
	return String();
}

void OVScriptLanguage::debug_get_stack_level_locals(int p_level, List<String> *p_locals, List<Variant> *p_values,
		int p_max_subitems, int p_max_depth) {
}

void OVScriptLanguage::debug_get_stack_level_members(int p_level, List<String> *p_members, List<Variant> *p_values,
		int p_max_subitems, int p_max_depth) {
}

void OVScriptLanguage::debug_get_globals(List<String> *p_locals, List<Variant> *p_values, int p_max_subitems,
		int p_max_depth) {
}

String OVScriptLanguage::debug_parse_stack_level_expression(int p_level, const String &p_expression,
		int p_max_subitems, int p_max_depth) {
	return String();
}

Vector<ScriptLanguage::StackInfo> OVScriptLanguage::debug_get_current_stack_info() {
	return Vector<StackInfo>();
}

void OVScriptLanguage::get_recognized_extensions(List<String> *p_extensions) const {
	p_extensions->push_back("ov");
}

void OVScriptLanguage::get_public_functions(List<MethodInfo> *p_functions) const {
}

void OVScriptLanguage::get_public_constants(List<Pair<String, Variant>> *p_constants) const {
}

void OVScriptLanguage::frame() {
}

OVScriptLanguage::OVScriptLanguage() {
	if (singleton) {
		CHECK_COND(singleton);
	}
	singleton = this;
}

OVScriptLanguage::~OVScriptLanguage() {
	if (singleton == this) {
		singleton = nullptr;
	}
}
