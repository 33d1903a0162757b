#include "modules/ovscript/ov_script.h"

#include "core/global_constants.h"
#include "core/globals.h"
#include "core/io/file_access_encrypted.h"
#include "core/math/math_defs.h"
#include "core/os/file_access.h"
#include "core/os/thread.h"
#include "modules/ovscript/ov_compiler.h"
#include "modules/ovscript/ov_parser.h"
#include "modules/ovscript/ov_tokenizer.h"

#include <alloca.h>
#include <pthread.h>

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
	if (p_idx < 0 || p_idx >= default_arguments.size()) {
		_err_print_error(__FUNCTION__, __FILE__, __LINE__, "Index p_arg out of size (default_arguments.size()).");
		return -1;
	}
	return default_arguments[p_idx];
}

// ---------------------------------------------------------------------------
// Call depth and working blocks
// ---------------------------------------------------------------------------

// Script calls nested on this thread. Checked on every call, with or without
// a debugger, so runaway recursion ends in a report instead of exhausting
// the native stack.
static thread_local int _ov_call_depth = 0;

// Working blocks up to this size come from the native stack; larger ones
// from the heap, so one big function cannot take the thread's stack.
static constexpr size_t _OV_MAX_STACK_BLOCK = 4096;

// Native stack kept free below the deepest script call: a script call takes
// a few native frames (more in instrumented builds), so the depth count
// alone does not bound the native stack on a thread with a small one.
static constexpr size_t _OV_NATIVE_STACK_MARGIN = 256 * 1024;

OVFunction::OVFunction()
    : name("<anonymous>") {
}

OVFunction::~OVFunction() {
	// Every pending state becomes spent before its saved values go: their
	// destruction may free other states (which then find themselves spent
	// and leave the list alone), so the lists are taken first.
	Vector<OVFunctionState *> states = _pending_states;
	_pending_states.clear();
	Vector<Vector<uint8_t>> stacks;
	Vector<int32_t> sizes;
	for (int i = 0; i < states.size(); i++) {
		OVFunctionState *st = states[i];
		st->function = nullptr;
		stacks.push_back(st->state.stack);
		sizes.push_back(st->state.stack_size);
		st->state.stack = Vector<uint8_t>();
		st->state.stack_size = 0;
	}
	for (int i = 0; i < stacks.size(); i++) {
		Variant *saved = (Variant *)stacks[i].ptr();
		for (int j = 0; j < sizes[i]; j++) {
			saved[j].~Variant();
		}
	}
}

// The lowest address this thread's native stack may reach, with a margin
// left for whatever a refused call still runs (the report, the debugger).
// Null when it cannot be learned; the depth count alone then applies.
static const char *_native_stack_limit() {
	static thread_local const char *limit = nullptr;
	static thread_local bool known = false;
	if (!known) {
		known = true;
		pthread_attr_t attr;
		if (pthread_getattr_np(pthread_self(), &attr) == 0) {
			void *addr = nullptr;
			size_t size = 0;
			if (pthread_attr_getstack(&attr, &addr, &size) == 0 && addr && size > 2 * _OV_NATIVE_STACK_MARGIN) {
				limit = (const char *)addr + _OV_NATIVE_STACK_MARGIN;
			}
			pthread_attr_destroy(&attr);
		}
	}
	return limit;
}

static inline bool _is_main_thread() {
	return Thread::get_caller_ID() == Thread::get_main_ID();
}

void OVFunction::debug_get_stack_member_state(int p_line, List<Pair<StringName, int>> *r_stackvars) const {
	struct Entry {
		int order = 0;
		Vector<int> pos;
	};
	Map<StringName, Entry> sdmap;
	int order = 0;
	for (const List<StackDebug>::Element *E = stack_debug.front(); E; E = E->next()) {
		const StackDebug &sd = E->get();
		if (sd.line > p_line) {
			break;
		}
		if (sd.added) {
			Map<StringName, Entry>::Element *F = sdmap.find(sd.identifier);
			if (F) {
				F->get().pos.push_back(sd.pos);
			} else {
				Entry e;
				e.order = order++;
				e.pos.push_back(sd.pos);
				sdmap[sd.identifier] = e;
			}
		} else {
			CHECK_CONTINUE(!sdmap.has(sd.identifier));
			Entry &e = sdmap[sd.identifier];
			e.pos.resize(e.pos.size() - 1);
			if (e.pos.empty()) {
				sdmap.erase(sd.identifier);
			}
		}
	}
	struct Item {
		int order = 0;
		StringName id;
		int pos = 0;
		bool operator<(const Item &p_o) const { return order < p_o.order; }
	};
	Vector<Item> items;
	for (Map<StringName, Entry>::Element *E = sdmap.front(); E; E = E->next()) {
		Item it;
		it.order = E->get().order;
		it.id = E->key();
		it.pos = E->get().pos[E->get().pos.size() - 1];
		items.push_back(it);
	}
	items.sort();
	for (int i = 0; i < items.size(); i++) {
		r_stackvars->push_back(Pair<StringName, int>(items[i].id, items[i].pos));
	}
}

String OVFunction::_get_call_error(const Variant::CallError &p_err, const String &p_where, const Variant **p_argptrs) const {
	switch (p_err.error) {
		case Variant::CallError::CALL_INVALID_METHOD:
			return "Invalid call. Nonexistent " + p_where + ".";
		case Variant::CallError::CALL_INVALID_ARGUMENT: {
			String from = "?";
			if (p_argptrs && p_err.argument >= 0) {
				from = Variant::get_type_name(p_argptrs[p_err.argument]->get_type());
			}
			return "Invalid type in " + p_where + ". Cannot convert argument " + itos(p_err.argument + 1) + " from " + from + " to " + Variant::get_type_name(p_err.expected) + ".";
		}
		case Variant::CallError::CALL_TOO_MANY_ARGUMENTS:
		case Variant::CallError::CALL_TOO_FEW_ARGUMENTS:
			return "Invalid call to " + p_where + ". Expected " + itos(p_err.argument) + " arguments.";
		case Variant::CallError::CALL_INSTANCE_IS_NULL:
			return "Attempt to call " + p_where + " on a null instance.";
		default:
			return "Bug, call error: #" + itos(p_err.error);
	}
}

String OVFunction::_get_var_type(const Variant *p_var) {
	if (p_var->get_type() != Variant::OBJECT) {
		return Variant::get_type_name(p_var->get_type());
	}
	Object *obj = *p_var;
	if (!obj) {
		return "null instance";
	}
	if (!ObjectDB::instance_validate(obj)) {
		return "previously freed instance";
	}
	String txt = obj->get_type();
	if (obj->get_script_instance()) {
		Ref<Script> s = obj->get_script_instance()->get_script();
		if (s.is_valid()) {
			txt += " (" + s->get_path().get_file() + ")";
		}
	}
	return txt;
}

// Resolves an operand address; null with the failure reported (or, for the
// two instance failures, left in r_error) when it names nothing.
inline Variant *OVFunction::_get_variant(int p_address, OVInstance *p_instance, OVScript *p_script, Variant &p_self,
                                         Variant *p_stack, String &r_error) const {
	int address = p_address & ADDR_MAX_INDEX;
	switch (p_address >> ADDR_BITS) {
		case ADDR_SELF: {
			if (_ERR_UNLIKELY(!p_instance)) {
				r_error = "Cannot access self without instance.";
				return nullptr;
			}
			return &p_self;
		}
		case ADDR_CLASS:
			return &p_script->self_variant;
		case ADDR_MEMBER: {
			if (_ERR_UNLIKELY(!p_instance)) {
				r_error = "Cannot access member without instance.";
				return nullptr;
			}
			CHECK_INDEX_V(address, p_instance->members.size(), nullptr);
			return &p_instance->members.ptr()[address];
		}
		case ADDR_CLASS_CONST: {
			CHECK_INDEX_V(address, _global_names_count, nullptr);
			const StringName &sn = _global_names_ptr[address];
			for (OVScript *o = p_script; o; o = o->owner_script) {
				for (OVScript *s = o; s; s = s->_base) {
					Map<StringName, Variant>::Element *E = s->constants.find(sn);
					if (E) {
						return &E->get();
					}
				}
			}
			EXPLAIN("OVCompiler bug..");
			FAIL_NOW_V(nullptr);
		}
		case ADDR_CONST:
			CHECK_INDEX_V(address, _constant_count, nullptr);
			return &_constants_ptr[address];
		case ADDR_STACK:
		case ADDR_VAR_STACK:
			CHECK_INDEX_V(address, _stack_size, nullptr);
			return &p_stack[address];
		case ADDR_GLOBAL: {
			OVScriptLanguage *lang = OVScriptLanguage::get_singleton();
			CHECK_INDEX_V(address, lang ? lang->get_global_array_size() : 0, nullptr);
			return &lang->_global_array[address];
		}
		case ADDR_NIL:
			return const_cast<Variant *>(&nil);
	}
	EXPLAIN("Bad Code! (Addressing Mode)");
	FAIL_NOW_V(nullptr);
}

// Reports a runtime error of a script function: to the debugger on the main
// thread, else through the error printer with the script's place.
static void _ov_report_error(const OVFunction *p_func, OVInstance *p_instance, OVScript *p_class, int p_line,
                             const String &p_error) {
	String file;
	if (p_instance && p_instance->script.is_valid()) {
		file = p_instance->script->path;
	} else if (p_class) {
		file = p_class->path;
	}
	if (file == "") {
		file = "<built-in>";
	}
	String func = p_func->name;
	if (p_instance && p_instance->script.is_valid() && p_instance->script->name != "") {
		func = p_instance->script->name + "." + func;
	}
	OVScriptLanguage *lang = OVScriptLanguage::get_singleton();
	if (lang && lang->debug_break(p_error, false)) {
		return;
	}
	_err_print_error(func.utf8().get_data(), file.utf8().get_data(), p_line, p_error, HANDLER_TYPE_SCRIPT);
}

// The bounds test every instruction makes before reading its words.
#define OV_CHECK_SPACE(m_space)                                                                                                  \
	do {                                                                                                                         \
		if (_ERR_UNLIKELY(ip + (m_space) > _code_size)) {                                                                        \
			_err_print_error(__FUNCTION__, __FILE__, __LINE__, "Condition ' ip+" #m_space ">_code_size ' is true. Breaking..:"); \
			goto fail;                                                                                                           \
		}                                                                                                                        \
	} while (0)

#define OV_GET_VARIANT(m_v, m_ofs)                                                                   \
	Variant *m_v = _get_variant(_code_ptr[ip + (m_ofs)], p_instance, _class, self, stack, err_text); \
	if (_ERR_UNLIKELY(!m_v)) {                                                                       \
		goto fail;                                                                                   \
	}

// After anything that may run foreign code: the instance (and with it the
// owner, the members and maybe this function's script) may be gone.
#define OV_CHECK_ALIVE()                                    \
	do {                                                    \
		if (_ERR_UNLIKELY(alive && !alive->alive.load())) { \
			goto instance_gone;                             \
		}                                                   \
	} while (0)

#define OV_CHECK_NAME(m_idx)                                                                                                                          \
	do {                                                                                                                                              \
		if (_ERR_UNLIKELY((m_idx) < 0 || (m_idx) >= _global_names_count)) {                                                                           \
			_err_print_error(__FUNCTION__, __FILE__, __LINE__, "Condition ' " #m_idx "<0 || " #m_idx ">=_global_names_count ' is true. Breaking..:"); \
			goto fail;                                                                                                                                \
		}                                                                                                                                             \
	} while (0)

#define OV_CHECK_JUMP(m_to)                                                                                                               \
	do {                                                                                                                                  \
		if (_ERR_UNLIKELY((m_to) < 0 || (m_to) > _code_size)) {                                                                           \
			_err_print_error(__FUNCTION__, __FILE__, __LINE__, "Condition ' " #m_to "<0 || " #m_to ">_code_size ' is true. Breaking..:"); \
			goto fail;                                                                                                                    \
		}                                                                                                                                 \
	} while (0)

Variant OVFunction::call(OVInstance *p_instance, const Variant **p_args, int p_argcount, Variant::CallError &r_err,
                         CallState *p_state) {
	if (!_code_ptr) {
		if (p_state) {
			// A resumed call always takes over the saved values.
			Variant *saved = (Variant *)p_state->stack.ptr();
			for (int i = 0; i < p_state->stack_size; i++) {
				saved[i].~Variant();
			}
		}
		return Variant();
	}
	r_err.error = Variant::CallError::CALL_OK;

	Variant self;
	Variant retvalue;
	Variant *stack = nullptr;
	const Variant **argptrs = nullptr;
	int defarg = 0;
	int ip = 0;
	int line = _initial_line;
	OVScript *_class;
	String err_text;
	int last_opcode = -1;
	bool entered = false;
	bool heap_block = false;
	int stack_size = 0;
	OVInstance::AliveToken *alive = nullptr;
	Ref<OVInstance::AliveToken> alive_ref;
	OVScriptLanguage *lang = OVScriptLanguage::get_singleton();
	bool debugging = ScriptDebugger::get_singleton() != nullptr && lang;

	if (!p_state) {
		if (p_argcount != _argument_count) {
			if (p_argcount > _argument_count) {
				r_err.error = Variant::CallError::CALL_TOO_MANY_ARGUMENTS;
				r_err.argument = _argument_count;
				return Variant();
			} else if (p_argcount < _argument_count - _default_arg_count) {
				r_err.error = Variant::CallError::CALL_TOO_FEW_ARGUMENTS;
				r_err.argument = _argument_count - _default_arg_count;
				return Variant();
			}
			defarg = _argument_count - p_argcount;
		}
		size_t block = sizeof(Variant) * _stack_size + sizeof(Variant *) * _call_size;
		if (block) {
			void *mem;
			if (block <= _OV_MAX_STACK_BLOCK) {
				mem = alloca(block);
			} else {
				mem = memalloc(block);
				heap_block = true;
			}
			stack = (Variant *)mem;
			argptrs = (const Variant **)(stack + _stack_size);
		}
		stack_size = _stack_size;
		for (int i = 0; i < p_argcount; i++) {
			new (&stack[i]) Variant(*p_args[i]);
		}
		for (int i = p_argcount; i < _stack_size; i++) {
			new (&stack[i]) Variant();
		}
		if (p_instance) {
			if (p_instance->base_ref && static_cast<Reference *>(p_instance->owner)->is_referenced()) {
				self = REF(static_cast<Reference *>(p_instance->owner));
			} else {
				self = p_instance->owner;
			}
			_class = p_instance->script.ptr();
			alive_ref = p_instance->alive;
			alive = alive_ref.ptr();
		} else {
			_class = _script;
		}
	} else {
		stack = (Variant *)p_state->stack.ptr();
		stack_size = p_state->stack_size;
		argptrs = (const Variant **)(p_state->stack.ptr() + sizeof(Variant) * stack_size);
		ip = p_state->ip;
		line = p_state->line;
		defarg = p_state->defarg;
		p_instance = p_state->instance;
		_class = p_state->_class;
		self = p_state->self;
		if (p_instance) {
			alive_ref = p_state->alive;
			alive = alive_ref.ptr();
		}
	}

	const char *stack_limit = _native_stack_limit();
	if (_ERR_UNLIKELY(_ov_call_depth >= OVScriptLanguage::MAX_CALL_DEPTH || (stack_limit && (const char *)&retvalue < stack_limit))) {
		err_text = "Stack overflow: too many nested script calls.";
		_ov_report_error(this, p_instance, _class, line, err_text);
		goto cleanup;
	}
	_ov_call_depth++;

	if (debugging) {
		entered = lang->enter_function(p_instance, this, stack, &ip, &line);
		if (!entered && _is_main_thread()) {
			// Refused for depth: the debugger was told; the call does not run.
			_ov_call_depth--;
			goto cleanup;
		}
	}

	while (ip < _code_size) {
		last_opcode = _code_ptr[ip];
		switch (last_opcode) {
			case OPCODE_OPERATOR: {
				OV_CHECK_SPACE(5);
				int op = _code_ptr[ip + 1];
				if (_ERR_UNLIKELY(op < 0 || op >= Variant::OP_MAX)) {
					_err_print_error(__FUNCTION__, __FILE__, __LINE__, "Condition ' op>=Variant::OP_MAX ' is true. Breaking..:");
					goto fail;
				}
				OV_GET_VARIANT(a, 2);
				OV_GET_VARIANT(b, 3);
				OV_GET_VARIANT(dst, 4);
				bool valid;
				Variant ret;
				Variant::evaluate(Variant::Operator(op), *a, *b, ret, valid);
				if (_ERR_UNLIKELY(!valid)) {
					if (ret.get_type() == Variant::STRING) {
						err_text = String(ret) + " in operator '" + Variant::get_operator_name(Variant::Operator(op)) + "'.";
					} else {
						err_text = "Invalid operands '" + Variant::get_type_name(a->get_type()) + "' and '" + Variant::get_type_name(b->get_type()) + "' in operator '" + Variant::get_operator_name(Variant::Operator(op)) + "'.";
					}
					goto fail;
				}
				*dst = ret;
				ip += 5;
			} break;
			case OPCODE_EXTENDS_TEST: {
				OV_CHECK_SPACE(4);
				OV_GET_VARIANT(a, 1);
				OV_GET_VARIANT(b, 2);
				OV_GET_VARIANT(dst, 3);
				if (a->get_type() != Variant::OBJECT || a->operator Object *() == nullptr) {
					err_text = "Left operand of 'extends' is not an instance of anything.";
					goto fail;
				}
				if (b->get_type() != Variant::OBJECT || b->operator Object *() == nullptr) {
					err_text = "Right operand of 'extends' is not a class.";
					goto fail;
				}
				Object *obj_A = *a;
				Object *obj_B = *b;
				if (!ObjectDB::instance_validate(obj_A)) {
					err_text = "Left operand of 'extends' is a previously freed instance.";
					goto fail;
				}
				if (!ObjectDB::instance_validate(obj_B)) {
					err_text = "Right operand of 'extends' is a previously freed instance.";
					goto fail;
				}
				OVScript *scr_B = obj_B->cast_to<OVScript>();
				bool extends_ok = false;
				if (scr_B) {
					ScriptInstance *si = obj_A->get_script_instance();
					if (si && si->get_language() == OVScriptLanguage::get_singleton()) {
						OVScript *cmp = static_cast<OVInstance *>(si)->script.ptr();
						while (cmp) {
							if (cmp == scr_B) {
								extends_ok = true;
								break;
							}
							cmp = cmp->_base;
						}
					}
				} else {
					OVNativeClass *nc = obj_B->cast_to<OVNativeClass>();
					if (!nc) {
						err_text = "Right operand of 'extends' is not a class (type: '" + obj_B->get_type() + "').";
						goto fail;
					}
					extends_ok = ObjectTypeDB::is_type(obj_A->get_type_name(), nc->get_name());
				}
				*dst = extends_ok;
				ip += 4;
			} break;
			case OPCODE_SET: {
				OV_CHECK_SPACE(4);
				OV_GET_VARIANT(dst, 1);
				OV_GET_VARIANT(index, 2);
				OV_GET_VARIANT(value, 3);
				bool valid;
				dst->set(*index, *value, &valid);
				OV_CHECK_ALIVE();
				if (_ERR_UNLIKELY(!valid)) {
					String v = index->operator String();
					if (v != "") {
						v = "'" + v + "'";
					} else {
						v = "of type '" + _get_var_type(index) + "'";
					}
					err_text = "Invalid set index " + v + " (on base: '" + _get_var_type(dst) + "').";
					goto fail;
				}
				ip += 4;
			} break;
			case OPCODE_GET: {
				OV_CHECK_SPACE(4);
				OV_GET_VARIANT(src, 1);
				OV_GET_VARIANT(index, 2);
				bool valid;
				Variant ret = src->get(*index, &valid);
				OV_CHECK_ALIVE();
				if (_ERR_UNLIKELY(!valid)) {
					String v = index->operator String();
					if (v != "") {
						v = "'" + v + "'";
					} else {
						v = "of type '" + _get_var_type(index) + "'";
					}
					err_text = "Invalid get index " + v + " (on base: '" + _get_var_type(src) + "').";
					goto fail;
				}
				OV_GET_VARIANT(dst, 3);
				*dst = ret;
				ip += 4;
			} break;
			case OPCODE_SET_NAMED: {
				OV_CHECK_SPACE(4);
				OV_GET_VARIANT(dst, 1);
				OV_GET_VARIANT(value, 3);
				int indexname = _code_ptr[ip + 2];
				OV_CHECK_NAME(indexname);
				const StringName &index = _global_names_ptr[indexname];
				bool valid;
				dst->set_named(index, *value, &valid);
				OV_CHECK_ALIVE();
				if (_ERR_UNLIKELY(!valid)) {
					err_text = "Invalid set index '" + String(index) + "' (on base: '" + _get_var_type(dst) + "').";
					goto fail;
				}
				ip += 4;
			} break;
			case OPCODE_GET_NAMED: {
				OV_CHECK_SPACE(4);
				OV_GET_VARIANT(src, 1);
				int indexname = _code_ptr[ip + 2];
				OV_CHECK_NAME(indexname);
				const StringName &index = _global_names_ptr[indexname];
				bool valid;
				Variant ret = src->get_named(index, &valid);
				OV_CHECK_ALIVE();
				if (_ERR_UNLIKELY(!valid)) {
					if (src->has_method(index)) {
						err_text = "Invalid get index '" + String(index) + "' (on base: '" + _get_var_type(src) + "'). Did you mean '." + String(index) + "()' ?";
					} else {
						err_text = "Invalid get index '" + String(index) + "' (on base: '" + _get_var_type(src) + "').";
					}
					goto fail;
				}
				OV_GET_VARIANT(dst, 3);
				*dst = ret;
				ip += 4;
			} break;
			case OPCODE_ASSIGN: {
				OV_CHECK_SPACE(3);
				OV_GET_VARIANT(dst, 1);
				OV_GET_VARIANT(src, 2);
				*dst = *src;
				ip += 3;
			} break;
			case OPCODE_ASSIGN_TRUE: {
				OV_CHECK_SPACE(2);
				OV_GET_VARIANT(dst, 1);
				*dst = true;
				ip += 2;
			} break;
			case OPCODE_ASSIGN_FALSE: {
				OV_CHECK_SPACE(2);
				OV_GET_VARIANT(dst, 1);
				*dst = false;
				ip += 2;
			} break;
			case OPCODE_CONSTRUCT: {
				OV_CHECK_SPACE(3);
				int argc = _code_ptr[ip + 2];
				if (_ERR_UNLIKELY(argc < 0 || argc > _call_size)) {
					_err_print_error(__FUNCTION__, __FILE__, __LINE__, "Condition ' argc<0 || argc>_call_size ' is true. Breaking..:");
					goto fail;
				}
				OV_CHECK_SPACE(4 + argc);
				Variant::Type t = Variant::Type(_code_ptr[ip + 1]);
				for (int i = 0; i < argc; i++) {
					OV_GET_VARIANT(v, 3 + i);
					argptrs[i] = v;
				}
				OV_GET_VARIANT(dst, 3 + argc);
				Variant::CallError err;
				*dst = Variant::construct(t, argptrs, argc, err);
				if (_ERR_UNLIKELY(err.error != Variant::CallError::CALL_OK)) {
					if (err.error == Variant::CallError::CALL_INVALID_ARGUMENT && (err.argument < 0 || err.argument >= argc)) {
						err.argument = argc > 0 ? argc - 1 : 0;
					}
					err_text = _get_call_error(err, "'" + Variant::get_type_name(t) + "' constructor", argc ? argptrs : nullptr);
					goto fail;
				}
				ip += 4 + argc;
			} break;
			case OPCODE_MAKE_ARRAY: {
				OV_CHECK_SPACE(2);
				int argc = _code_ptr[ip + 1];
				if (_ERR_UNLIKELY(argc < 0)) {
					_err_print_error(__FUNCTION__, __FILE__, __LINE__, "Condition ' argc<0 ' is true. Breaking..:");
					goto fail;
				}
				OV_CHECK_SPACE(3 + argc);
				Array array(true);
				array.resize(argc);
				for (int i = 0; i < argc; i++) {
					OV_GET_VARIANT(v, 2 + i);
					array[i] = *v;
				}
				OV_GET_VARIANT(dst, 2 + argc);
				*dst = array;
				ip += 3 + argc;
			} break;
			case OPCODE_MAKE_DICT: {
				OV_CHECK_SPACE(2);
				int argc = _code_ptr[ip + 1];
				if (_ERR_UNLIKELY(argc < 0 || argc > (_code_size - ip) / 2)) {
					_err_print_error(__FUNCTION__, __FILE__, __LINE__, "Condition ' argc<0 || argc*2>_code_size-ip ' is true. Breaking..:");
					goto fail;
				}
				OV_CHECK_SPACE(3 + argc * 2);
				Dictionary dict(true);
				for (int i = 0; i < argc; i++) {
					OV_GET_VARIANT(k, 2 + i * 2);
					OV_GET_VARIANT(v, 2 + i * 2 + 1);
					dict[*k] = *v;
				}
				OV_GET_VARIANT(dst, 2 + argc * 2);
				*dst = dict;
				ip += 3 + argc * 2;
			} break;
			case OPCODE_CALL_RET:
			case OPCODE_CALL: {
				OV_CHECK_SPACE(4);
				bool call_ret = _code_ptr[ip] == OPCODE_CALL_RET;
				int argc = _code_ptr[ip + 1];
				if (_ERR_UNLIKELY(argc < 0 || argc > _call_size)) {
					_err_print_error(__FUNCTION__, __FILE__, __LINE__, "Condition ' argc<0 ' is true. Breaking..:");
					goto fail;
				}
				OV_CHECK_SPACE(5 + argc);
				OV_GET_VARIANT(base, 2);
				int nameg = _code_ptr[ip + 3];
				OV_CHECK_NAME(nameg);
				const StringName *methodname = &_global_names_ptr[nameg];
				for (int i = 0; i < argc; i++) {
					OV_GET_VARIANT(v, 4 + i);
					argptrs[i] = v;
				}
				Variant::CallError err;
				if (call_ret) {
					Variant ret = base->call(*methodname, argptrs, argc, err);
					OV_CHECK_ALIVE();
					if (err.error == Variant::CallError::CALL_OK) {
						OV_GET_VARIANT(dst, 4 + argc);
						*dst = ret;
					}
				} else {
					base->call(*methodname, argptrs, argc, err);
					OV_CHECK_ALIVE();
				}
				if (_ERR_UNLIKELY(err.error != Variant::CallError::CALL_OK)) {
					String methodstr = *methodname;
					String basestr = _get_var_type(base);
					if (methodstr == "call") {
						if (argc >= 1) {
							methodstr = String(*argptrs[0]) + " (via call)";
							if (err.error == Variant::CallError::CALL_INVALID_ARGUMENT) {
								// The object counts the arguments of the called
								// method; the instruction's list has the name first.
								err.argument += 1;
							}
						}
					} else if (methodstr == "free") {
						if (err.error == Variant::CallError::CALL_INVALID_METHOD) {
							if (base->is_ref()) {
								err_text = "Attempted to free a reference.";
								goto fail;
							} else if (base->get_type() == Variant::OBJECT) {
								err_text = "Attempted to free a locked object (calling or emitting).";
								goto fail;
							}
						}
					}
					if (err.error == Variant::CallError::CALL_INVALID_ARGUMENT && (err.argument < 0 || err.argument >= argc)) {
						err.argument = argc > 0 ? argc - 1 : 0;
					}
					err_text = _get_call_error(err, "function '" + methodstr + "' in base '" + basestr + "'", argc ? argptrs : nullptr);
					goto fail;
				}
				ip += 5 + argc;
			} break;
			case OPCODE_CALL_BUILT_IN: {
				OV_CHECK_SPACE(3);
				int func = _code_ptr[ip + 1];
				int argc = _code_ptr[ip + 2];
				if (_ERR_UNLIKELY(argc < 0 || argc > _call_size)) {
					_err_print_error(__FUNCTION__, __FILE__, __LINE__, "Condition ' argc<0 ' is true. Breaking..:");
					goto fail;
				}
				OV_CHECK_SPACE(4 + argc);
				for (int i = 0; i < argc; i++) {
					OV_GET_VARIANT(v, 3 + i);
					argptrs[i] = v;
				}
				Variant ret;
				Variant::CallError err;
				OVFunctions::call(OVFunctions::Function(func), argptrs, argc, ret, err);
				OV_CHECK_ALIVE();
				if (_ERR_UNLIKELY(err.error != Variant::CallError::CALL_OK)) {
					String methodstr = (func >= 0 && func < OVFunctions::FUNC_MAX) ? OVFunctions::get_func_name(OVFunctions::Function(func)) : "?";
					if (err.error == Variant::CallError::CALL_INVALID_ARGUMENT && (err.argument < 0 || err.argument >= argc)) {
						err.argument = argc > 0 ? argc - 1 : 0;
					}
					err_text = _get_call_error(err, "built-in function '" + methodstr + "'", argc ? argptrs : nullptr);
					goto fail;
				}
				OV_GET_VARIANT(dst, 3 + argc);
				*dst = ret;
				ip += 4 + argc;
			} break;
			case OPCODE_CALL_SELF: {
				goto fail;
			}
			case OPCODE_CALL_SELF_BASE: {
				OV_CHECK_SPACE(3);
				int self_fun = _code_ptr[ip + 1];
				if (_ERR_UNLIKELY(self_fun < 0 || self_fun >= _global_names_count)) {
					err_text = "compiler bug, function name not found";
					goto fail;
				}
				const StringName *methodname = &_global_names_ptr[self_fun];
				int argc = _code_ptr[ip + 2];
				if (_ERR_UNLIKELY(argc < 0 || argc > _call_size)) {
					_err_print_error(__FUNCTION__, __FILE__, __LINE__, "Condition ' argc<0 ' is true. Breaking..:");
					goto fail;
				}
				OV_CHECK_SPACE(4 + argc);
				for (int i = 0; i < argc; i++) {
					OV_GET_VARIANT(v, 3 + i);
					argptrs[i] = v;
				}
				const OVScript *ovs = _script;
				Map<StringName, OVFunction *>::Element *E = nullptr;
				while (ovs && ovs->_base) {
					ovs = ovs->_base;
					E = const_cast<OVScript *>(ovs)->member_functions.find(*methodname);
					if (E) {
						break;
					}
				}
				Variant::CallError err;
				Variant ret;
				if (E) {
					ret = E->get()->call(p_instance, argptrs, argc, err);
				} else {
					if (ovs && ovs->native_class.is_valid()) {
						if (*methodname != lang->strings._init) {
							MethodBind *mb = ObjectTypeDB::get_method(ovs->native_class->get_name(), *methodname);
							if (!mb) {
								err.error = Variant::CallError::CALL_INVALID_METHOD;
							} else if (!p_instance) {
								err_text = "Cannot call the engine method '" + String(*methodname) + "' of the base class from a static function.";
								goto fail;
							} else {
								ret = mb->call(p_instance->owner, argptrs, argc, err);
							}
						}
					} else if (*methodname != lang->strings._init) {
						err.error = Variant::CallError::CALL_INVALID_METHOD;
					}
				}
				OV_CHECK_ALIVE();
				if (_ERR_UNLIKELY(err.error != Variant::CallError::CALL_OK)) {
					if (err.error == Variant::CallError::CALL_INVALID_ARGUMENT && (err.argument < 0 || err.argument >= argc)) {
						err.argument = argc > 0 ? argc - 1 : 0;
					}
					err_text = _get_call_error(err, "function '" + String(*methodname) + "'", argc ? argptrs : nullptr);
					goto fail;
				}
				OV_GET_VARIANT(dst, 3 + argc);
				*dst = ret;
				ip += 4 + argc;
			} break;
			case OPCODE_YIELD:
			case OPCODE_YIELD_SIGNAL: {
				int ipofs = 1;
				if (_code_ptr[ip] == OPCODE_YIELD_SIGNAL) {
					OV_CHECK_SPACE(4);
					ipofs += 2;
				}
				Ref<OVFunctionState> gdfs = memnew(OVFunctionState);
				gdfs->_attach(this);
				gdfs->state.block_size = sizeof(Variant) * stack_size + sizeof(Variant *) * _call_size;
				gdfs->state.stack.resize(gdfs->state.block_size);
				Variant *saved = (Variant *)gdfs->state.stack.ptr();
				for (int i = 0; i < stack_size; i++) {
					new (&saved[i]) Variant(stack[i]);
				}
				gdfs->state.stack_size = stack_size;
				gdfs->state.self = self;
				gdfs->state._class = _class;
				gdfs->state.ip = ip + ipofs;
				gdfs->state.line = line;
				gdfs->state.defarg = defarg;
				gdfs->state.instance = p_instance;
				if (p_instance) {
					gdfs->state.instance_id = p_instance->owner->get_instance_ID();
					gdfs->state.alive = p_instance->alive;
				}
				if (_script) {
					gdfs->state.script = Ref<Reference>(_script);
				}
				retvalue = gdfs;
				if (_code_ptr[ip] == OPCODE_YIELD_SIGNAL) {
					OV_GET_VARIANT(argobj, 1);
					OV_GET_VARIANT(argname, 2);
					if (argobj->get_type() != Variant::OBJECT) {
						err_text = "First argument of yield() not of type object.";
						goto fail;
					}
					if (argname->get_type() != Variant::STRING) {
						err_text = "Second argument of yield() not a string (for signal name).";
						goto fail;
					}
					Object *obj = argobj->operator Object *();
					String signal = argname->operator String();
					if (!obj) {
						err_text = "First argument of yield() is null.";
						goto fail;
					}
					if (!ObjectDB::instance_validate(obj)) {
						err_text = "First argument of yield() is a previously freed instance.";
						goto fail;
					}
					if (signal.length() == 0) {
						err_text = "Second argument of yield() is an empty string (for signal name).";
						goto fail;
					}
					Vector<Variant> binds;
					binds.push_back(gdfs);
					Error err = obj->connect(signal, gdfs.ptr(), "_signal_callback", binds, Object::CONNECT_ONESHOT);
					if (err != OK) {
						err_text = "Error connecting to signal: " + signal + " during yield().";
						goto fail;
					}
				}
				goto done;
			}
			case OPCODE_YIELD_RESUME: {
				OV_CHECK_SPACE(2);
				if (!p_state) {
					err_text = "Invalid Resume (bug?)";
					goto fail;
				}
				OV_GET_VARIANT(result, 1);
				*result = p_state->result;
				ip += 2;
			} break;
			case OPCODE_JUMP: {
				OV_CHECK_SPACE(2);
				int to = _code_ptr[ip + 1];
				OV_CHECK_JUMP(to);
				ip = to;
			} break;
			case OPCODE_JUMP_IF:
			case OPCODE_JUMP_IF_NOT: {
				OV_CHECK_SPACE(3);
				OV_GET_VARIANT(test, 1);
				bool valid;
				bool result = test->booleanize(valid);
				if (_ERR_UNLIKELY(!valid)) {
					err_text = "cannot evaluate conditional expression of type: " + Variant::get_type_name(test->get_type());
					goto fail;
				}
				if (result == (_code_ptr[ip] == OPCODE_JUMP_IF)) {
					int to = _code_ptr[ip + 2];
					OV_CHECK_JUMP(to);
					ip = to;
				} else {
					ip += 3;
				}
			} break;
			case OPCODE_JUMP_TO_DEFAULT_ARGUMENT: {
				if (_ERR_UNLIKELY(defarg < 0 || defarg >= default_arguments.size())) {
					_err_print_error(__FUNCTION__, __FILE__, __LINE__, "Condition ' defarg>=default_arguments.size() ' is true. Breaking..:");
					goto fail;
				}
				int to = _default_arg_ptr[defarg];
				OV_CHECK_JUMP(to);
				ip = to;
			} break;
			case OPCODE_RETURN: {
				OV_CHECK_SPACE(2);
				OV_GET_VARIANT(r, 1);
				retvalue = *r;
				goto done;
			}
			case OPCODE_FOR_INIT:
			case OPCODE_FOR_LOOP: {
				OV_CHECK_SPACE(5);
				bool init = _code_ptr[ip] == OPCODE_FOR_INIT;
				OV_GET_VARIANT(counter, 1);
				OV_GET_VARIANT(container, 2);
				bool valid;
				bool more = init ? container->iter_init(*counter, valid) : container->iter_next(*counter, valid);
				OV_CHECK_ALIVE();
				if (more) {
					OV_GET_VARIANT(iterator, 4);
					*iterator = container->iter_get(*counter, valid);
					OV_CHECK_ALIVE();
					if (_ERR_UNLIKELY(!valid)) {
						err_text = "Unable to obtain iterator object of type  " + Variant::get_type_name(container->get_type()) + (init ? "'." : "' (but was obtained on first iteration?).");
						goto fail;
					}
					ip += 5;
				} else {
					if (_ERR_UNLIKELY(!valid)) {
						err_text = "Unable to iterate on object of type  " + Variant::get_type_name(container->get_type()) + (init ? "'." : "' (type changed since first iteration?).");
						goto fail;
					}
					int jumpto = _code_ptr[ip + 3];
					OV_CHECK_JUMP(jumpto);
					ip = jumpto;
				}
			} break;
			case OPCODE_ASSERT: {
				OV_CHECK_SPACE(2);
				OV_GET_VARIANT(test, 1);
				bool valid;
				bool result = test->booleanize(valid);
				if (_ERR_UNLIKELY(!valid)) {
					err_text = "cannot evaluate conditional expression of type: " + Variant::get_type_name(test->get_type());
					goto fail;
				}
				if (!result) {
					err_text = "Assertion failed.";
					goto fail;
				}
				ip += 2;
			} break;
			case OPCODE_LINE: {
				OV_CHECK_SPACE(2);
				line = _code_ptr[ip + 1];
				ip += 2;
				if (debugging && entered) {
					ScriptDebugger *dbg = ScriptDebugger::get_singleton();
					bool do_break = false;
					if (dbg->get_lines_left() > 0) {
						if (dbg->get_depth() <= 0) {
							dbg->set_lines_left(dbg->get_lines_left() - 1);
						}
						if (dbg->get_lines_left() <= 0) {
							do_break = true;
						}
					}
					if (dbg->is_breakpoint(line, source)) {
						do_break = true;
					}
					if (do_break) {
						lang->debug_break("Breakpoint", true);
					}
					dbg->line_poll();
					OV_CHECK_ALIVE();
				}
			} break;
			case OPCODE_END: {
				goto done;
			}
			default: {
				err_text = "Illegal opcode " + itos(_code_ptr[ip]) + " at address " + itos(ip);
				goto fail;
			}
		}
	}
	goto done;

fail:
	if (err_text == "") {
		err_text = "Internal Script Error! - opcode #" + itos(last_opcode) + " (report please).";
	}
	_ov_report_error(this, p_instance, _class, line, err_text);
	goto done;

instance_gone:
	// The instance was freed by code this call ran: its members, its owner
	// and perhaps this function's script are gone, so the call ends here
	// without touching any of them.
	retvalue = Variant();

done:
	_ov_call_depth--;
	if (entered) {
		lang->exit_function();
	}

cleanup:
	for (int i = 0; i < stack_size; i++) {
		stack[i].~Variant();
	}
	if (heap_block) {
		memfree(stack);
	}
	return retvalue;
}

#undef OV_CHECK_SPACE
#undef OV_GET_VARIANT
#undef OV_CHECK_ALIVE
#undef OV_CHECK_NAME
#undef OV_CHECK_JUMP

// ---------------------------------------------------------------------------
// OVFunctionState
// ---------------------------------------------------------------------------

void OVFunctionState::_bind_methods() {
	ObjectTypeDB::bind_method(_MD("resume:var", "arg"), &OVFunctionState::resume, DEFVAL(Variant()));
	ObjectTypeDB::bind_method(_MD("is_valid"), &OVFunctionState::is_valid);
	ObjectTypeDB::bind_native_method(METHOD_FLAGS_DEFAULT, "_signal_callback", &OVFunctionState::_signal_callback,
	                                 MethodInfo("_signal_callback"));
}

void OVFunctionState::_release_saved() {
	Variant *saved = (Variant *)state.stack.ptr();
	for (int i = 0; i < state.stack_size; i++) {
		saved[i].~Variant();
	}
	state.stack_size = 0;
}

void OVFunctionState::_attach(OVFunction *p_function) {
	function = p_function;
	function->_pending_states.push_back(this);
}

void OVFunctionState::_detach() {
	if (function) {
		int at = function->_pending_states.find(this);
		if (at != -1) {
			function->_pending_states.remove(at);
		}
		function = nullptr;
	}
}

Variant OVFunctionState::_continue(const Variant &p_arg, Variant::CallError &r_error) {
	// Spent before anything runs: a resume from inside the continued call,
	// or a second signal, finds it spent.
	OVFunction *f = function;
	_detach();
	if (state.instance) {
		OVInstance::AliveToken *token = static_cast<OVInstance::AliveToken *>(state.alive.ptr());
		if (!token || !token->alive.load() || !ObjectDB::get_instance(state.instance_id)) {
			_release_saved();
			EXPLAIN("Resumed a function after yield, but the object it ran on was freed meanwhile.");
			FAIL_NOW_V(Variant());
		}
	}
	state.result = p_arg;
	Variant ret = f->call(nullptr, nullptr, 0, r_error, &state);
	state.stack_size = 0; // the continued call released the saved values
	state.result = Variant();
	return ret;
}

Variant OVFunctionState::_signal_callback(const Variant **p_args, int p_argcount, Variant::CallError &r_error) {
	r_error.error = Variant::CallError::CALL_OK;
	CHECK_COND_V(!function, Variant());
	if (p_argcount == 0) {
		r_error.error = Variant::CallError::CALL_TOO_FEW_ARGUMENTS;
		r_error.argument = 1;
		return Variant();
	}
	Variant arg;
	if (p_argcount == 2) {
		arg = *p_args[0];
	} else if (p_argcount > 2) {
		Array extra;
		for (int i = 0; i < p_argcount - 1; i++) {
			extra.push_back(*p_args[i]);
		}
		arg = extra;
	}
	Ref<OVFunctionState> self = *p_args[p_argcount - 1];
	if (self.is_null()) {
		r_error.error = Variant::CallError::CALL_INVALID_ARGUMENT;
		r_error.argument = p_argcount - 1;
		r_error.expected = Variant::OBJECT;
		return Variant();
	}
	return _continue(arg, r_error);
}

Variant OVFunctionState::resume(const Variant &p_arg) {
	CHECK_COND_V(!function, Variant());
	Variant::CallError err;
	return _continue(p_arg, err);
}

OVFunctionState::~OVFunctionState() {
	if (function) {
		_detach();
		_release_saved();
	}
}

// ---------------------------------------------------------------------------
// OVNativeClass
// ---------------------------------------------------------------------------

void OVNativeClass::_bind_methods() {
	ObjectTypeDB::bind_method(_MD("new"), &OVNativeClass::_new);
}

bool OVNativeClass::_get(const StringName &p_name, Variant &r_ret) const {
	bool ok = false;
	int v = ObjectTypeDB::get_integer_constant(name, p_name, &ok);
	if (ok) {
		r_ret = v;
	}
	return ok;
}

Variant OVNativeClass::_new() {
	Object *o = instance();
	if (!o) {
		EXPLAIN("Class type: '" + String(name) + "' is not instantiable.");
		CHECK_COND_V(!o, Variant());
	}
	Reference *ref = o->cast_to<Reference>();
	if (ref) {
		return REF(ref);
	}
	return o;
}

Object *OVNativeClass::instance() {
	return ObjectTypeDB::instance(name);
}

OVNativeClass::OVNativeClass(const StringName &p_name)
    : name(p_name) {
}

// ---------------------------------------------------------------------------
// OVScript
// ---------------------------------------------------------------------------

void OVScript::_bind_methods() {
	ObjectTypeDB::bind_native_method(METHOD_FLAGS_DEFAULT, "new", &OVScript::_new, MethodInfo("new"));
	ObjectTypeDB::bind_method(_MD("get_as_byte_code"), &OVScript::get_as_byte_code);
}

bool OVScript::_get(const StringName &p_name, Variant &r_ret) const {
	for (const OVScript *top = this; top; top = top->_base) {
		const Map<StringName, Variant>::Element *E = top->constants.find(p_name);
		if (E) {
			r_ret = E->get();
			return true;
		}
	}
	OVScriptLanguage *lang = OVScriptLanguage::get_singleton();
	if (lang && p_name == lang->strings._script_source) {
		r_ret = get_source_code();
		return true;
	}
	return false;
}

bool OVScript::_set(const StringName &p_name, const Variant &p_value) {
	OVScriptLanguage *lang = OVScriptLanguage::get_singleton();
	if (lang && p_name == lang->strings._script_source) {
		set_source_code(p_value);
		reload();
		return true;
	}
	return false;
}

void OVScript::_get_property_list(List<PropertyInfo> *p_properties) const {
	p_properties->push_back(PropertyInfo(Variant::STRING, "script/source", PROPERTY_HINT_NONE, "", PROPERTY_USAGE_STORAGE | PROPERTY_USAGE_NETWORK));
}

OVInstance *OVScript::_create_instance(const Variant **p_args, int p_argcount, Object *p_owner, bool p_isref) {
	// Undoing a failed instance drops the instance's reference to this
	// script, which may be the last one.
	Ref<OVScript> keep;
	if (is_referenced()) {
		keep = Ref<OVScript>(this);
	}
	OVInstance *instance = memnew(OVInstance);
	instance->base_ref = p_isref;
	instance->members.resize(member_indices.size());
	instance->script = Ref<OVScript>(this);
	instance->owner = p_owner;
	p_owner->set_script_instance(instance);
	instances.insert(p_owner);

	Variant::CallError err;
	Ref<OVInstance::AliveToken> alive = instance->alive;
	if (initializer) {
		initializer->call(instance, p_args, p_argcount, err);
	}
	if (!alive->alive.load()) {
		// The initializer detached or freed its own instance.
		return nullptr;
	}
	if (err.error != Variant::CallError::CALL_OK) {
		instance->script = Ref<OVScript>();
		p_owner->set_script_instance(nullptr);
		instances.erase(p_owner);
		_err_print_error(__FUNCTION__, __FILE__, __LINE__, "Condition ' err.error!=Variant::CallError::CALL_OK ' is true. returned: __null");
		return nullptr;
	}
	return instance;
}

Variant OVScript::_new(const Variant **p_args, int p_argcount, Variant::CallError &r_error) {
	r_error.error = Variant::CallError::CALL_OK;
	OVScript *top = this;
	while (top->_base) {
		top = top->_base;
	}
	if (!initializer) {
		EXPLAIN("Can't create an instance of a script that did not compile.");
		FAIL_NOW_V(Variant());
	}
	Object *owner = nullptr;
	if (top->native_class.is_valid()) {
		owner = top->native_class->instance();
		if (!owner) {
			EXPLAIN("Class type: '" + String(top->native_class->get_name()) + "' is not instantiable.");
			FAIL_NOW_V(Variant());
		}
	} else {
		owner = memnew(Reference);
	}
	Reference *r = owner->cast_to<Reference>();
	REF ref;
	if (r) {
		ref = REF(r);
	}
	OVInstance *instance = _create_instance(p_args, p_argcount, owner, r != nullptr);
	if (!instance) {
		if (ref.is_null()) {
			memdelete(owner);
		}
		return Variant();
	}
	if (ref.is_valid()) {
		return ref;
	}
	return owner;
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
	return valid || (!tool && !ScriptServer::is_scripting_enabled());
}

StringName OVScript::get_instance_base_type() const {
	if (native_class.is_valid()) {
		return native_class->get_name();
	}
	if (base.is_valid()) {
		return base->get_instance_base_type();
	}
	return StringName();
}

ScriptInstance *OVScript::instance_create(Object *p_this) {
	if (!tool && !ScriptServer::is_scripting_enabled()) {
		return nullptr;
	}
	OVScript *top = this;
	while (top->_base) {
		top = top->_base;
	}
	if (top->native_class.is_valid()) {
		if (!ObjectTypeDB::is_type(p_this->get_type_name(), top->native_class->get_name())) {
			if (ScriptDebugger::get_singleton() && OVScriptLanguage::get_singleton()) {
				OVScriptLanguage::get_singleton()->debug_break_parse(get_path(), 0, "Script inherits from native type '" + String(top->native_class->get_name()) + "', so it can't be instanced in object of type: '" + p_this->get_type() + "'");
			}
			EXPLAIN("Script inherits from native type '" + String(top->native_class->get_name()) + "', so it can't be instanced in object of type: '" + p_this->get_type() + "'");
			FAIL_NOW_V(nullptr);
		}
	}
	return _create_instance(nullptr, 0, p_this, p_this->cast_to<Reference>() != nullptr);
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
	if (source == p_code) {
		return;
	}
	source = p_code;
}

// The entries of a map keyed by interned names, in the order of the names'
// text. The map itself walks in the order of the names' addresses, which
// change from run to run: whatever a script lists to the outside (methods,
// signals, members) is listed in this order instead.
template <class V>
static Vector<const typename Map<StringName, V>::Element *> _by_name(const Map<StringName, V> &p_map) {
	typedef typename Map<StringName, V>::Element Entry;
	struct ByText {
		bool operator()(const Entry *p_a, const Entry *p_b) const { return String(p_a->key()) < String(p_b->key()); }
	};
	Vector<const Entry *> entries;
	for (const Entry *E = p_map.front(); E; E = E->next()) {
		entries.push_back(E);
	}
	entries.template sort_custom<ByText>();
	return entries;
}

// The base directory a compile resolves relative paths against.
static String _base_dir_of(const OVScript *p_script) {
	String basedir = p_script->path;
	if (basedir == "") {
		basedir = p_script->get_path();
	}
	if (basedir != "") {
		basedir = basedir.get_base_dir();
	}
	return basedir;
}

// Nested classes compile with their outer script: when it succeeded they
// are valid too, so they can be attached like any script.
static void _mark_subclasses_valid(OVScript *p_script) {
	for (Map<StringName, Ref<OVScript>>::Element *E = p_script->subclasses.front(); E; E = E->next()) {
		E->get()->valid = true;
		_mark_subclasses_valid(E->get().ptr());
	}
}

static void _report_script_error(const char *p_function, const String &p_file, int p_line, const String &p_text) {
	String file = p_file == "" ? String("built-in") : p_file;
	_err_print_error(p_function, file.utf8().get_data(), p_line, p_text, HANDLER_TYPE_SCRIPT);
}

Error OVScript::reload() {
	CHECK_COND_V(instances.size(), ERR_ALREADY_IN_USE);
	String basedir = _base_dir_of(this);
	valid = false;
	OVParser parser;
	Error err = parser.parse(source, basedir, false, path);
	if (err) {
		if (ScriptDebugger::get_singleton() && OVScriptLanguage::get_singleton()) {
			OVScriptLanguage::get_singleton()->debug_break_parse(get_path(), parser.get_error_line(), "Parser Error: " + parser.get_error());
		}
		_report_script_error("OVScript::reload", path, parser.get_error_line(), "Parse Error: " + parser.get_error());
		FAIL_NOW_V(ERR_PARSE_ERROR);
	}
	OVCompiler compiler;
	err = compiler.compile(&parser, this);
	if (err) {
		if (ScriptDebugger::get_singleton() && OVScriptLanguage::get_singleton()) {
			OVScriptLanguage::get_singleton()->debug_break_parse(get_path(), compiler.get_error_line(), "Parser Error: " + compiler.get_error());
		}
		_report_script_error("OVScript::reload", path, compiler.get_error_line(), "Compile Error: " + compiler.get_error());
		FAIL_NOW_V(ERR_COMPILATION_FAILED);
	}
	valid = true;
	for (Map<StringName, Ref<OVScript>>::Element *E = subclasses.front(); E; E = E->next()) {
		_set_subclass_path(E->get(), path);
	}
	_mark_subclasses_valid(this);
	return OK;
}

ScriptLanguage *OVScript::get_language() const {
	return OVScriptLanguage::get_singleton();
}

bool OVScript::has_script_signal(const StringName &p_signal) const {
	if (script_signals.has(p_signal)) {
		return true;
	}
	return base.is_valid() && base->has_script_signal(p_signal);
}

void OVScript::get_script_signal_list(List<MethodInfo> *r_signals) const {
	Vector<const Map<StringName, Vector<StringName>>::Element *> signals = _by_name(script_signals);
	for (int s = 0; s < signals.size(); s++) {
		const Map<StringName, Vector<StringName>>::Element *E = signals[s];
		MethodInfo mi;
		mi.name = E->key();
		for (int i = 0; i < E->get().size(); i++) {
			PropertyInfo arg;
			arg.name = E->get()[i];
			mi.arguments.push_back(arg);
		}
		r_signals->push_back(mi);
	}
	if (base.is_valid()) {
		base->get_script_signal_list(r_signals);
	}
}

Variant OVScript::call(const StringName &p_method, const Variant **p_args, int p_argcount, Variant::CallError &r_error) {
	for (OVScript *top = this; top; top = top->_base) {
		Map<StringName, OVFunction *>::Element *E = top->member_functions.find(p_method);
		if (E) {
			if (!E->get()->is_static()) {
				_err_print_error("call", "modules/ovscript/ov_script", __LINE__,
				                 "Can't call non-static function: '" + String(p_method) + "' in script.", HANDLER_TYPE_WARNING);
			}
			// The script is held for the call: a static function may drop
			// the last outside reference to it.
			Ref<OVScript> keep(this);
			return E->get()->call(nullptr, p_args, p_argcount, r_error);
		}
	}
	return Object::call(p_method, p_args, p_argcount, r_error);
}

StringName OVScript::debug_get_member_by_index(int p_idx) const {
	for (const Map<StringName, MemberInfo>::Element *E = member_indices.front(); E; E = E->next()) {
		if (E->get().index == p_idx) {
			return E->key();
		}
	}
	return "<error>";
}

DVector<uint8_t> OVScript::get_as_byte_code() const {
	Vector<uint8_t> buf = OVTokenizerBuffer::parse_code_string(source);
	DVector<uint8_t> ret;
	ret.resize(buf.size());
	{
		DVector<uint8_t>::Write w = ret.write();
		for (int i = 0; i < buf.size(); i++) {
			w[i] = buf[i];
		}
	}
	return ret;
}

Error OVScript::load_source_code(const String &p_path) {
	Error err;
	FileAccess *f = FileAccess::open(p_path, FileAccess::READ, &err);
	if (err) {
		CHECK_COND_V(err, err);
	}
	size_t len = f->get_len();
	Vector<uint8_t> buffer;
	buffer.resize(len + 1);
	uint8_t *w = buffer.ptr();
	int r = f->get_buffer(w, len);
	f->close();
	memdelete(f);
	CHECK_COND_V(r != (int)len, ERR_CANT_OPEN);
	w[len] = 0;
	String s;
	if (s.parse_utf8((const char *)w)) {
		EXPLAIN("Script '" + p_path + "' contains invalid unicode (utf-8), so it was not loaded. Please ensure that scripts are saved in valid utf-8 unicode.");
		FAIL_NOW_V(ERR_INVALID_DATA);
	}
	source = s;
	path = p_path;
	return OK;
}

static Vector<uint8_t> _test_encryption_key;

void OVScript::_set_encryption_key_for_tests(const Vector<uint8_t> &p_key) {
	_test_encryption_key = p_key;
}

Error OVScript::load_byte_code(const String &p_path) {
	Vector<uint8_t> bytecode;
	if (p_path.ends_with("ove")) {
		FileAccess *fa = FileAccess::open(p_path, FileAccess::READ);
		CHECK_COND_V(!fa, ERR_CANT_OPEN);
		Vector<uint8_t> key = _test_encryption_key;
		Error err = key.size() ? OK : FileAccessEncrypted::get_script_encryption_key(&key);
		if (err) {
			memdelete(fa);
			CHECK_COND_V(err, err);
		}
		FileAccessEncrypted *fae = memnew(FileAccessEncrypted);
		err = fae->open_and_parse(fa, key, FileAccessEncrypted::MODE_DECRYPT);
		if (err) {
			memdelete(fae);
			memdelete(fa);
			CHECK_COND_V(err, err);
		}
		bytecode.resize(fae->get_len());
		fae->get_buffer(bytecode.ptr(), bytecode.size());
		memdelete(fae);
	} else {
		bytecode = FileAccess::get_file_as_array(p_path);
	}
	if (bytecode.size() == 0) {
		_err_print_error(__FUNCTION__, __FILE__, __LINE__, "Condition ' bytecode.size()==0 ' is true. returned: ERR_PARSE_ERROR");
		return ERR_PARSE_ERROR;
	}
	path = p_path;
	String basedir = _base_dir_of(this);
	valid = false;
	OVParser parser;
	Error err = parser.parse_bytecode(bytecode, basedir, get_path());
	if (err) {
		_report_script_error("OVScript::load_byte_code", path, parser.get_error_line(), "Parse Error: " + parser.get_error());
		FAIL_NOW_V(ERR_PARSE_ERROR);
	}
	OVCompiler compiler;
	err = compiler.compile(&parser, this);
	if (err) {
		_report_script_error("OVScript::load_byte_code", path, compiler.get_error_line(), "Compile Error: " + compiler.get_error());
		FAIL_NOW_V(ERR_COMPILATION_FAILED);
	}
	valid = true;
	for (Map<StringName, Ref<OVScript>>::Element *E = subclasses.front(); E; E = E->next()) {
		_set_subclass_path(E->get(), path);
	}
	_mark_subclasses_valid(this);
	return OK;
}

void OVScript::_set_subclass_path(Ref<OVScript> &p_sc, const String &p_path) {
	p_sc->path = p_path;
	for (Map<StringName, Ref<OVScript>>::Element *E = p_sc->subclasses.front(); E; E = E->next()) {
		_set_subclass_path(E->get(), p_path);
	}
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
	const Map<StringName, OVScript::MemberInfo>::Element *E = script->member_indices.find(p_name);
	if (E) {
		if (E->get().setter) {
			const Variant *val = &p_value;
			Variant::CallError err;
			call(E->get().setter, &val, 1, err);
		} else {
			members.ptr()[E->get().index] = p_value;
		}
		return true;
	}
	const StringName &set_name = OVScriptLanguage::get_singleton()->strings._set;
	Ref<AliveToken> token = alive;
	for (OVScript *sptr = script.ptr(); sptr; sptr = sptr->_base) {
		Map<StringName, OVFunction *>::Element *F = sptr->member_functions.find(set_name);
		if (F) {
			Variant name = p_name;
			const Variant *args[2] = { &name, &p_value };
			Variant::CallError err;
			Variant ret = F->get()->call(this, args, 2, err);
			if (err.error == Variant::CallError::CALL_OK && ret.get_type() == Variant::BOOL && ret.operator bool()) {
				return true;
			}
			if (!token->alive.load()) {
				return false;
			}
		}
	}
	return false;
}

bool OVInstance::get(const StringName &p_name, Variant &r_ret) const {
	if (script.is_null()) {
		return false;
	}
	const OVScript *sptr = script.ptr();
	const Map<StringName, OVScript::MemberInfo>::Element *E = sptr->member_indices.find(p_name);
	if (E) {
		if (E->get().getter) {
			Variant::CallError err;
			Ref<AliveToken> token = alive;
			r_ret = const_cast<OVInstance *>(this)->call(E->get().getter, nullptr, 0, err);
			if (err.error == Variant::CallError::CALL_OK || !token->alive.load()) {
				return true;
			}
		}
		r_ret = members[E->get().index];
		return true;
	}
	const Map<StringName, Variant>::Element *C = sptr->constants.find(p_name);
	if (C) {
		r_ret = C->get();
		return true;
	}
	const StringName &get_name = OVScriptLanguage::get_singleton()->strings._get;
	Ref<AliveToken> token = alive;
	for (; sptr; sptr = sptr->_base) {
		const Map<StringName, OVFunction *>::Element *F = sptr->member_functions.find(get_name);
		if (F) {
			Variant name = p_name;
			const Variant *args[1] = { &name };
			Variant::CallError err;
			Variant ret = F->get()->call(const_cast<OVInstance *>(this), args, 1, err);
			if (err.error == Variant::CallError::CALL_OK && ret.get_type() != Variant::NIL) {
				r_ret = ret;
				return true;
			}
			if (!token->alive.load()) {
				return false;
			}
		}
	}
	return false;
}

void OVInstance::get_property_list(List<PropertyInfo> *p_properties) const {
	struct MemberSort {
		int index = 0;
		StringName name;
		bool operator<(const MemberSort &p_o) const { return index < p_o.index; }
	};
	const StringName &gpl = OVScriptLanguage::get_singleton()->strings._get_property_list;
	Ref<AliveToken> token = alive;
	List<PropertyInfo> props;
	for (const OVScript *sptr = script.ptr(); sptr; sptr = sptr->_base) {
		const Map<StringName, OVFunction *>::Element *E = sptr->member_functions.find(gpl);
		if (E) {
			Variant::CallError err;
			Variant ret = E->get()->call(const_cast<OVInstance *>(this), nullptr, 0, err);
			if (!token->alive.load()) {
				return;
			}
			if (err.error == Variant::CallError::CALL_OK) {
				if (ret.get_type() != Variant::ARRAY) {
					EXPLAIN("Wrong type for _get_property list, must be an array of dictionaries.");
					FAIL_NOW();
				}
				Array arr = ret;
				for (int i = 0; i < arr.size(); i++) {
					Dictionary d = arr[i];
					CHECK_CONTINUE(!d.has("name"));
					CHECK_CONTINUE(!d.has("type"));
					PropertyInfo pinfo;
					pinfo.type = Variant::Type(d["type"].operator int());
					if (pinfo.type < 0 || pinfo.type >= Variant::VARIANT_MAX) {
						_err_print_error(__FUNCTION__, __FILE__, __LINE__, "Condition ' pinfo.type<0 || pinfo.type>=Variant::VARIANT_MAX ' is true. Continuing..:");
						continue;
					}
					pinfo.name = d["name"];
					if (pinfo.name == "") {
						_err_print_error(__FUNCTION__, __FILE__, __LINE__, "Condition ' pinfo.name==\"\" ' is true. Continuing..:");
						continue;
					}
					if (d.has("hint")) {
						pinfo.hint = PropertyHint(d["hint"].operator int());
					}
					if (d.has("hint_string")) {
						pinfo.hint_string = d["hint_string"];
					}
					if (d.has("usage")) {
						pinfo.usage = d["usage"];
					}
					props.push_back(pinfo);
				}
			}
		}
		Vector<MemberSort> msort;
		for (const Map<StringName, PropertyInfo>::Element *F = sptr->member_exports.front(); F; F = F->next()) {
			if (!sptr->member_indices.has(F->key())) {
				_err_print_error(__FUNCTION__, __FILE__, __LINE__, "Condition ' !sptr->member_indices.has(E->key()) ' is true. Continuing..:");
				continue;
			}
			MemberSort ms;
			ms.index = sptr->member_indices[F->key()].index;
			ms.name = F->key();
			msort.push_back(ms);
		}
		msort.sort();
		for (int i = msort.size() - 1; i >= 0; i--) {
			props.push_front(sptr->member_exports[msort[i].name]);
		}
	}
	for (List<PropertyInfo>::Element *E = props.front(); E; E = E->next()) {
		p_properties->push_back(E->get());
	}
}

void OVInstance::get_method_list(List<MethodInfo> *p_list) const {
	for (const OVScript *sptr = script.ptr(); sptr; sptr = sptr->_base) {
		Vector<const Map<StringName, OVFunction *>::Element *> functions = _by_name(sptr->member_functions);
		for (int f = 0; f < functions.size(); f++) {
			const Map<StringName, OVFunction *>::Element *E = functions[f];
			MethodInfo mi;
			mi.name = E->key();
			for (int i = 0; i < E->get()->_argument_count; i++) {
				mi.arguments.push_back(PropertyInfo(Variant::NIL, "arg" + itos(i)));
			}
			p_list->push_back(mi);
		}
	}
}

bool OVInstance::has_method(const StringName &p_method) const {
	for (const OVScript *sptr = script.ptr(); sptr; sptr = sptr->_base) {
		if (sptr->member_functions.has(p_method)) {
			return true;
		}
	}
	return false;
}

Variant OVInstance::call(const StringName &p_method, const Variant **p_args, int p_argcount, Variant::CallError &r_error) {
	for (OVScript *sptr = script.ptr(); sptr; sptr = sptr->_base) {
		Map<StringName, OVFunction *>::Element *E = sptr->member_functions.find(p_method);
		if (E) {
			return E->get()->call(this, p_args, p_argcount, r_error);
		}
	}
	r_error.error = Variant::CallError::CALL_INVALID_METHOD;
	return Variant();
}

void OVInstance::call_multilevel(const StringName &p_method, const Variant **p_args, int p_argcount) {
	// The chain is walked with the script held and the instance's token
	// tested between levels: a level may free the owner or detach the
	// script.
	Ref<AliveToken> token = alive;
	Ref<OVScript> keep = script;
	for (OVScript *sptr = keep.ptr(); sptr; sptr = sptr->_base) {
		Map<StringName, OVFunction *>::Element *E = sptr->member_functions.find(p_method);
		if (E) {
			Variant::CallError err;
			E->get()->call(this, p_args, p_argcount, err);
			if (!token->alive.load()) {
				return;
			}
		}
	}
}

void OVInstance::_ml_call_reversed(OVScript *p_script, const StringName &p_method, const Variant **p_args, int p_argcount) {
	Ref<AliveToken> token = alive;
	if (p_script->_base) {
		_ml_call_reversed(p_script->_base, p_method, p_args, p_argcount);
		if (!token->alive.load()) {
			return;
		}
	}
	Map<StringName, OVFunction *>::Element *E = p_script->member_functions.find(p_method);
	if (E) {
		Variant::CallError err;
		E->get()->call(this, p_args, p_argcount, err);
	}
}

void OVInstance::call_multilevel_reversed(const StringName &p_method, const Variant **p_args, int p_argcount) {
	if (script.is_null()) {
		return;
	}
	Ref<OVScript> keep = script;
	_ml_call_reversed(keep.ptr(), p_method, p_args, p_argcount);
}

void OVInstance::notification(int p_notification) {
	Variant value = p_notification;
	const Variant *args[1] = { &value };
	const StringName &name = OVScriptLanguage::get_singleton()->strings._notification;
	Ref<AliveToken> token = alive;
	Ref<OVScript> keep = script;
	for (OVScript *sptr = keep.ptr(); sptr; sptr = sptr->_base) {
		Map<StringName, OVFunction *>::Element *E = sptr->member_functions.find(name);
		if (E) {
			Variant::CallError err;
			E->get()->call(this, args, 1, err);
			if (!token->alive.load()) {
				return;
			}
		}
	}
}

Ref<Script> OVInstance::get_script() const {
	return script;
}

ScriptLanguage *OVInstance::get_language() {
	return OVScriptLanguage::get_singleton();
}

OVInstance::OVInstance() {
	alive = Ref<AliveToken>(memnew(AliveToken));
}

OVInstance::~OVInstance() {
	alive->alive.store(false);
	if (script.is_valid() && owner) {
		script->instances.erase(owner);
	}
}

// ---------------------------------------------------------------------------
// OVScriptLanguage
// ---------------------------------------------------------------------------

OVScriptLanguage *OVScriptLanguage::singleton = nullptr;

void OVScriptLanguage::_add_global(const StringName &p_name, const Variant &p_value) {
	if (globals.has(p_name)) {
		global_array.set(globals[p_name], p_value);
		_global_array = _exclusive_ptr(global_array);
		return;
	}
	globals[p_name] = global_array.size();
	global_array.push_back(p_value);
	_global_array = _exclusive_ptr(global_array);
}

bool OVScriptLanguage::enter_function(OVInstance *p_instance, OVFunction *p_function, Variant *p_stack, int *p_ip, int *p_line) {
	if (!_is_main_thread() || !_call_stack) {
		return false;
	}
	ScriptDebugger *dbg = ScriptDebugger::get_singleton();
	if (dbg && dbg->get_lines_left() > 0 && dbg->get_depth() >= 0) {
		dbg->set_depth(dbg->get_depth() + 1);
	}
	if (_debug_call_stack_pos >= _debug_max_call_stack) {
		// Refused: the call does not run, so the exit that would pair
		// with this entry never comes.
		_debug_error = "Stack Overflow (Stack Size: " + itos(_debug_max_call_stack) + ")";
		if (dbg) {
			dbg->debug(this);
			if (dbg->get_lines_left() > 0 && dbg->get_depth() >= 0) {
				dbg->set_depth(dbg->get_depth() - 1);
			}
		}
		return false;
	}
	CallLevel &cl = _call_stack[_debug_call_stack_pos];
	cl.stack = p_stack;
	cl.function = p_function;
	cl.instance = p_instance;
	cl.ip = p_ip;
	cl.line = p_line;
	_debug_call_stack_pos++;
	return true;
}

void OVScriptLanguage::exit_function() {
	if (!_is_main_thread() || !_call_stack) {
		return;
	}
	ScriptDebugger *dbg = ScriptDebugger::get_singleton();
	if (dbg && dbg->get_lines_left() > 0 && dbg->get_depth() >= 0) {
		dbg->set_depth(dbg->get_depth() - 1);
	}
	if (_debug_call_stack_pos == 0) {
		_debug_error = "Stack Underflow (Engine Bug)";
		if (dbg) {
			dbg->debug(this);
		}
		return;
	}
	_debug_call_stack_pos--;
}

bool OVScriptLanguage::debug_break(const String &p_error, bool p_allow_continue) {
	ScriptDebugger *dbg = ScriptDebugger::get_singleton();
	if (!dbg || !_is_main_thread()) {
		return false;
	}
	_debug_parse_err_line = -1;
	_debug_parse_err_file = "";
	_debug_error = p_error;
	dbg->debug(this, p_allow_continue);
	return true;
}

bool OVScriptLanguage::debug_break_parse(const String &p_file, int p_line, const String &p_error) {
	ScriptDebugger *dbg = ScriptDebugger::get_singleton();
	if (!dbg || !_is_main_thread()) {
		return false;
	}
	_debug_parse_err_line = p_line;
	_debug_parse_err_file = p_file;
	_debug_error = p_error;
	dbg->debug(this, false);
	return true;
}

String OVScriptLanguage::get_name() const {
	return "OVScript";
}

void OVScriptLanguage::init() {
	for (int i = 0; i < GlobalConstants::get_global_constant_count(); i++) {
		_add_global(StaticCString::create(GlobalConstants::get_global_constant_name(i)), GlobalConstants::get_global_constant_value(i));
	}
	_add_global(StaticCString::create("PI"), Math_PI);

	List<StringName> types;
	ObjectTypeDB::get_type_list(&types);
	for (List<StringName>::Element *E = types.front(); E; E = E->next()) {
		StringName n = E->get();
		String s = String(n);
		if (s.begins_with("_")) {
			n = s.substr(1, s.length());
		}
		if (globals.has(n)) {
			continue;
		}
		Ref<OVNativeClass> nc = memnew(OVNativeClass(E->get()));
		_add_global(n, nc);
	}

	if (Globals::get_singleton()) {
		List<Globals::Singleton> singletons;
		Globals::get_singleton()->get_singletons(&singletons);
		for (List<Globals::Singleton>::Element *E = singletons.front(); E; E = E->next()) {
			_add_global(E->get().name, E->get().ptr);
		}
	}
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

static const char *const _reserved_words[] = {
	"break", "class", "continue", "const", "else", "elif", "enum", "extends", "for", "func", "if", "in", "null",
	"not", "return", "self", "while", "true", "false", "tool", "var", "setget", "pass", "and", "or", "export",
	"assert", "yield", "static", "float", "int", "signal", nullptr
};

void OVScriptLanguage::get_reserved_words(List<String> *p_words) const {
	for (const char *const *w = _reserved_words; *w; w++) {
		p_words->push_back(*w);
	}
	for (int i = 0; i < OVFunctions::FUNC_MAX; i++) {
		p_words->push_back(OVFunctions::get_func_name(OVFunctions::Function(i)));
	}
}

void OVScriptLanguage::get_comment_delimiters(List<String> *p_delimiters) const {
	p_delimiters->push_back("#");
	p_delimiters->push_back("\"\"\" \"\"\"");
}

void OVScriptLanguage::get_string_delimiters(List<String> *p_delimiters) const {
	p_delimiters->push_back("\" \"");
	p_delimiters->push_back("' '");
}

String OVScriptLanguage::get_template(const String &p_class_name, const String &p_base_class_name) const {
	String _template = String() + "\nextends %BASE%\n\n" + "# member variables here, example:\n" + "# var a=2\n" +
	                   "# var b=\"textvar\"\n\n" + "func _ready():\n" + "\t# Initialization here\n" + "\tpass\n" + "\n\n";
	return _template.replace("%BASE%", p_base_class_name);
}

bool OVScriptLanguage::validate(const String &p_script, int &r_line_error, int &r_col_error, String &r_test_error,
                                const String &p_path, List<String> *r_functions) const {
	OVParser parser;
	Error err = parser.parse(p_script, p_path.get_base_dir(), true, p_path);
	if (err) {
		r_line_error = parser.get_error_line();
		r_col_error = parser.get_error_column();
		r_test_error = parser.get_error();
		return false;
	}
	const OVParser::Node *root = parser.get_parse_tree();
	CHECK_COND_V(root->type != OVParser::Node::TYPE_CLASS, false);
	const OVParser::ClassNode *cl = static_cast<const OVParser::ClassNode *>(root);
	Map<int, String> funcs;
	for (int i = 0; i < cl->functions.size(); i++) {
		funcs[cl->functions[i]->line] = cl->functions[i]->name;
	}
	for (int i = 0; i < cl->static_functions.size(); i++) {
		funcs[cl->static_functions[i]->line] = cl->static_functions[i]->name;
	}
	if (r_functions) {
		for (Map<int, String>::Element *E = funcs.front(); E; E = E->next()) {
			r_functions->push_back(E->get() + ":" + itos(E->key()));
		}
	}
	return true;
}

Script *OVScriptLanguage::create_script() const {
	return memnew(OVScript);
}

bool OVScriptLanguage::has_named_classes() const {
	return false;
}

int OVScriptLanguage::find_function(const String &p_function, const String &p_code) const {
	OVTokenizerText tokenizer;
	tokenizer.set_code(p_code);
	int indent = 0;
	while (tokenizer.get_token() != OVTokenizer::TK_EOF && tokenizer.get_token() != OVTokenizer::TK_ERROR) {
		if (tokenizer.get_token() == OVTokenizer::TK_NEWLINE) {
			indent = tokenizer.get_token_line_indent();
		}
		if (indent == 0 && tokenizer.get_token() == OVTokenizer::TK_FUNC && tokenizer.get_token(1) == OVTokenizer::TK_IDENTIFIER) {
			if (String(tokenizer.get_token_identifier(1)) == p_function) {
				return tokenizer.get_token_line();
			}
		}
		tokenizer.advance();
	}
	return -1;
}

String OVScriptLanguage::make_function(const String &p_class, const String &p_name, const DVector<String> &p_args) const {
	String s = "func " + p_name + "(";
	if (p_args.size()) {
		s += " ";
		for (int i = 0; i < p_args.size(); i++) {
			if (i > 0) {
				s += ", ";
			}
			s += p_args[i];
		}
		s += " ";
	}
	s += "):\n\tpass # replace with function body\n";
	return s;
}

Error OVScriptLanguage::complete_code(const String &p_code, const String &p_base_path, Object *p_owner,
                                      List<String> *r_options, String &r_call_hint) {
	return OK;
}

void OVScriptLanguage::auto_indent_code(String &p_code, int p_from_line, int p_to_line) const {
	Vector<String> lines = p_code.split("\n");
	List<int> indent_stack;
	for (int i = 0; i < lines.size(); i++) {
		String l = lines[i];
		int tc = 0;
		for (int j = 0; j < l.length(); j++) {
			if (l[j] == ' ' || l[j] == '\t') {
				tc++;
			} else {
				break;
			}
		}
		String st = l.substr(tc, l.length()).strip_edges();
		if (st == "" || st.begins_with("#")) {
			continue;
		}
		int top = indent_stack.size() ? indent_stack.back()->get() : 0;
		if (top < tc) {
			indent_stack.push_back(tc);
		} else if (top > tc) {
			while (indent_stack.size() && indent_stack.back()->get() > tc) {
				indent_stack.pop_back();
			}
			if (indent_stack.size() && indent_stack.back()->get() < tc) {
				indent_stack.push_back(tc);
			}
		}
		if (i >= p_from_line) {
			l = "";
			for (int j = 0; j < indent_stack.size(); j++) {
				l += "\t";
			}
			l += st;
		} else if (i > p_to_line) {
			break;
		}
		lines.set(i, l);
	}
	p_code = "";
	for (int i = 0; i < lines.size(); i++) {
		if (i > 0) {
			p_code += "\n";
		}
		p_code += lines[i];
	}
}

String OVScriptLanguage::debug_get_error() const {
	return _debug_error;
}

int OVScriptLanguage::debug_get_stack_level_count() const {
	if (_debug_parse_err_line >= 0) {
		return 1;
	}
	return _debug_call_stack_pos;
}

int OVScriptLanguage::debug_get_stack_level_line(int p_level) const {
	if (_debug_parse_err_line >= 0) {
		return _debug_parse_err_line;
	}
	CHECK_INDEX_V(p_level, _debug_call_stack_pos, -1);
	int l = _debug_call_stack_pos - p_level - 1;
	return *(_call_stack[l].line);
}

String OVScriptLanguage::debug_get_stack_level_function(int p_level) const {
	if (_debug_parse_err_line >= 0) {
		return "";
	}
	CHECK_INDEX_V(p_level, _debug_call_stack_pos, "");
	int l = _debug_call_stack_pos - p_level - 1;
	return _call_stack[l].function->get_name();
}

String OVScriptLanguage::debug_get_stack_level_source(int p_level) const {
	if (_debug_parse_err_line >= 0) {
		return _debug_parse_err_file;
	}
	CHECK_INDEX_V(p_level, _debug_call_stack_pos, "");
	int l = _debug_call_stack_pos - p_level - 1;
	OVScript *s = _call_stack[l].function->get_script();
	return s ? s->get_path() : String();
}

void OVScriptLanguage::debug_get_stack_level_locals(int p_level, List<String> *p_locals, List<Variant> *p_values,
                                                    int p_max_subitems, int p_max_depth) {
	if (_debug_parse_err_line >= 0) {
		return;
	}
	CHECK_INDEX(p_level, _debug_call_stack_pos);
	int l = _debug_call_stack_pos - p_level - 1;
	OVFunction *f = _call_stack[l].function;
	List<Pair<StringName, int>> locals;
	f->debug_get_stack_member_state(*_call_stack[l].line, &locals);
	for (List<Pair<StringName, int>>::Element *E = locals.front(); E; E = E->next()) {
		p_locals->push_back(E->get().first);
		p_values->push_back(_call_stack[l].stack[E->get().second]);
	}
}

void OVScriptLanguage::debug_get_stack_level_members(int p_level, List<String> *p_members, List<Variant> *p_values,
                                                     int p_max_subitems, int p_max_depth) {
	if (_debug_parse_err_line >= 0) {
		return;
	}
	CHECK_INDEX(p_level, _debug_call_stack_pos);
	int l = _debug_call_stack_pos - p_level - 1;
	OVInstance *instance = _call_stack[l].instance;
	if (!instance) {
		return;
	}
	Ref<OVScript> script = instance->get_script();
	CHECK_COND(script.is_null());
	const Map<StringName, OVScript::MemberInfo> &mi = script->member_indices;
	Vector<const Map<StringName, OVScript::MemberInfo>::Element *> members = _by_name(mi);
	for (int m = 0; m < members.size(); m++) {
		const Map<StringName, OVScript::MemberInfo>::Element *E = members[m];
		p_members->push_back(E->key());
		p_values->push_back(instance->members[E->get().index]);
	}
}

void OVScriptLanguage::debug_get_globals(List<String> *p_locals, List<Variant> *p_values, int p_max_subitems,
                                         int p_max_depth) {
}

String OVScriptLanguage::debug_parse_stack_level_expression(int p_level, const String &p_expression,
                                                            int p_max_subitems, int p_max_depth) {
	return "";
}

Vector<ScriptLanguage::StackInfo> OVScriptLanguage::debug_get_current_stack_info() {
	Vector<StackInfo> csi;
	if (!_is_main_thread()) {
		return csi;
	}
	csi.resize(_debug_call_stack_pos);
	for (int i = 0; i < _debug_call_stack_pos; i++) {
		StackInfo si;
		si.line = _call_stack[i].line ? *_call_stack[i].line : 0;
		si.script = Ref<Script>(_call_stack[i].function->get_script());
		csi.set(_debug_call_stack_pos - i - 1, si);
	}
	return csi;
}

void OVScriptLanguage::get_recognized_extensions(List<String> *p_extensions) const {
	p_extensions->push_back("ov");
}

void OVScriptLanguage::get_public_functions(List<MethodInfo> *p_functions) const {
	for (int i = 0; i < OVFunctions::FUNC_MAX; i++) {
		p_functions->push_back(OVFunctions::get_info(OVFunctions::Function(i)));
	}
}

void OVScriptLanguage::get_public_constants(List<Pair<String, Variant>> *p_constants) const {
	p_constants->push_back(Pair<String, Variant>("PI", Math_PI));
}

void OVScriptLanguage::frame() {
}

OVScriptLanguage::OVScriptLanguage() {
	if (singleton) {
		CHECK_COND(singleton);
	}
	singleton = this;
	strings._init = StaticCString::create("_init");
	strings._notification = StaticCString::create("_notification");
	strings._set = StaticCString::create("_set");
	strings._get = StaticCString::create("_get");
	strings._get_property_list = StaticCString::create("_get_property_list");
	strings._script_source = StaticCString::create("script/source");

	int dmcs = GLOBAL_DEF("debug/script_max_call_stack", 1024);
	if (ScriptDebugger::get_singleton()) {
		_debug_max_call_stack = dmcs < 1024 ? 1024 : dmcs;
		_call_stack = memnew_arr(CallLevel, _debug_max_call_stack + 1);
	}
}

OVScriptLanguage::~OVScriptLanguage() {
	if (_call_stack) {
		memdelete_arr(_call_stack);
		_call_stack = nullptr;
	}
	if (singleton == this) {
		singleton = nullptr;
	}
}
