#ifndef ORVANE_CORE_OBJECT_H
#define ORVANE_CORE_OBJECT_H

// Object: the base of every engine class, and ObjectDB, the registry of live
// objects.
//
// Every object carries an instance ID, assigned at construction from a counter
// that never hands out a number twice (the first object gets 2). Deferred work
// (message-queue records, signal targets, weak and function references) holds
// IDs, never pointers, and turns them back into objects with
// ObjectDB::get_instance, which answers null once the object is gone.
//
// Life cycle: constructed (registered) -> memnew runs postinitialize_handler
// (type name cached, class registered, NOTIFICATION_POSTINITIALIZE) -> in use
// -> memdelete runs predelete_handler (NOTIFICATION_PREDELETE, most-derived
// first; cancel_delete abandons the deletion) -> destructor (script instance
// deleted, connections in both directions removed, unregistered, ID 0) ->
// the block back to the static pool, or to the class's keeper for its next
// object (_keeps_block).
//
// Names are resolved in a fixed order: the script instance first, then the
// class database, then the built-in names ("free", "script/script",
// "__meta__"), then the per-class _set/_get hooks. Writes offer a name to base
// classes first, reads to the most-derived class first.
//
// Sections: property and method descriptions; the class-declaration macro;
// Object; ObjectDB.

#include "core/dictionary.h"
#include "core/array.h"
#include "core/hash_map.h"
#include "core/list.h"
#include "core/set.h"
#include "core/vmap.h"
#include "core/variant.h"

#include <atomic>
#include <type_traits>

// ---------------------------------------------------------------------------
// [SECTION] Property and method descriptions
// ---------------------------------------------------------------------------

// How a property's value is presented or constrained. Descriptive only:
// nothing in the object core enforces a hint.
enum PropertyHint {
	PROPERTY_HINT_NONE = 0,
	PROPERTY_HINT_RANGE = 1, // "min,max[,step]"
	PROPERTY_HINT_EXP_RANGE = 2, // same form, exponential scale
	PROPERTY_HINT_ENUM = 3, // "A,B,C": the value is the index of the name
	PROPERTY_HINT_EXP_EASING = 4,
	PROPERTY_HINT_LENGTH = 5,
	PROPERTY_HINT_FRAME_INDEX = 6, // no global constant carries this value
	PROPERTY_HINT_KEY_ACCEL = 7,
	PROPERTY_HINT_FLAGS = 8, // "Bit0,Bit1,...", lowest bit first
	PROPERTY_HINT_ALL_FLAGS = 9,
	PROPERTY_HINT_FILE = 10, // "*.png,*.webp"
	PROPERTY_HINT_DIR = 11,
	PROPERTY_HINT_GLOBAL_FILE = 12,
	PROPERTY_HINT_GLOBAL_DIR = 13,
	PROPERTY_HINT_RESOURCE_TYPE = 14, // the class name the object value must have
	PROPERTY_HINT_MULTILINE_TEXT = 15,
	PROPERTY_HINT_COLOR_NO_ALPHA = 16,
	PROPERTY_HINT_IMAGE_COMPRESS_LOSSY = 17,
	PROPERTY_HINT_IMAGE_COMPRESS_LOSSLESS = 18,
	PROPERTY_HINT_MAX = 19,
};

enum PropertyUsageFlags {
	PROPERTY_USAGE_STORAGE = 1,
	PROPERTY_USAGE_EDITOR = 2,
	PROPERTY_USAGE_NETWORK = 4,
	PROPERTY_USAGE_DEFAULT = PROPERTY_USAGE_STORAGE | PROPERTY_USAGE_EDITOR | PROPERTY_USAGE_NETWORK,
	PROPERTY_USAGE_TRANSLATABLE = 64,
	PROPERTY_USAGE_BUNDLE = 128, // savers also write these when asked to bundle
	PROPERTY_USAGE_SECTION = 256, // no value: opens a section of a list
	PROPERTY_USAGE_SKIP_IF_ZERO = 512,
	PROPERTY_USAGE_SKIP_IF_ONE = 1024,
	PROPERTY_USAGE_NO_INSTANCE_STATE = 2048,
};

enum MethodFlags {
	METHOD_FLAG_REGULAR = 1,
	METHOD_FLAG_EDIT_ACTION = 2,
	METHOD_FLAG_CONST = 8,
	METHOD_FLAG_OVERRIDABLE = 32,
	METHOD_FLAGS_DEFAULT = METHOD_FLAG_REGULAR,
};

// One property, one method argument or one return value.
struct PropertyInfo {
	Variant::Type type = Variant::NIL;
	String name;
	PropertyHint hint = PROPERTY_HINT_NONE;
	String hint_string;
	uint32_t usage = PROPERTY_USAGE_DEFAULT;

	PropertyInfo() {}
	PropertyInfo(Variant::Type p_type, const String &p_name, PropertyHint p_hint = PROPERTY_HINT_NONE,
			const String &p_hint_string = "", uint32_t p_usage = PROPERTY_USAGE_DEFAULT) :
			type(p_type), name(p_name), hint(p_hint), hint_string(p_hint_string), usage(p_usage) {}
};

// The dictionary form of a property list: one {"name", "type", "hint",
// "hint_string", "usage"} dictionary per description, in list order.
Array convert_property_list(const List<PropertyInfo> *p_list);

// One method or one signal.
struct MethodInfo {
	String name;
	List<PropertyInfo> arguments;
	Vector<Variant> default_arguments; // as the producer supplies them
	PropertyInfo return_val; // type nil for none
	uint32_t flags = METHOD_FLAGS_DEFAULT;
	int id = 0;

	MethodInfo() {}
	explicit MethodInfo(Variant::Type p_ret) { return_val.type = p_ret; }
	template <class... P>
	explicit MethodInfo(const String &p_name, const P &...p_args) :
			name(p_name) {
		static_assert(sizeof...(P) <= 5, "at most five argument descriptions");
		(arguments.push_back(p_args), ...);
	}
	template <class... P>
	MethodInfo(Variant::Type p_ret, const String &p_name, const P &...p_args) :
			name(p_name) {
		static_assert(sizeof...(P) <= 5, "at most five argument descriptions");
		return_val.type = p_ret;
		(arguments.push_back(p_args), ...);
	}
	MethodInfo(const MethodInfo &p_other) { *this = p_other; }
	MethodInfo &operator=(const MethodInfo &p_other);
};

// ---------------------------------------------------------------------------
// [SECTION] The class-declaration macro
// ---------------------------------------------------------------------------
//
// OV_CLASS(T, P) declares T (derived from P) to the object model: its name,
// its class tag, its registration in the class database and the chains that
// pass property reads and writes, property listing and notifications through
// every level of the hierarchy. A class may declare, or not, each of the
// hooks `static void _bind_methods()`, `bool _set(const StringName&, const
// Variant&)`, `bool _get(const StringName&, Variant&) const`,
// `void _get_property_list(List<PropertyInfo>*) const` and
// `void _notification(int)`; a level that does not declare a hook adds no
// call for it. "Declared at this level" is read from the member pointer's
// class: `&T::_get` names T only when T itself declares `_get`.

class MethodBind;
class ObjectTypeDB;
class ScriptInstance;

void _global_lock();
void _global_unlock();

// Which filling of the class database this is: ObjectTypeDB::cleanup() moves
// it on, so that each class's initialize_type() adds the class again when the
// database is set up anew (a start-up after a shut-down in one process).
// Starts at 1; a class not yet added in any filling remembers 0.
extern uint32_t _type_db_filling;

#define OV_CLASS(m_type, m_inherits)                                                                          \
private:                                                                                                      \
	friend class ObjectTypeDB;                                                                                \
                                                                                                              \
public:                                                                                                       \
	virtual String get_type() const override { return String(#m_type); }                                     \
	virtual const StringName *_get_type_namev() const override {                                             \
		static StaticStringName name(#m_type);                                                                \
		return &name.get();                                                                                   \
	}                                                                                                         \
	static void *get_type_ptr_static() {                                                                     \
		static int ptr;                                                                                       \
		return &ptr;                                                                                          \
	}                                                                                                         \
	static String get_type_static() { return String(#m_type); }                                              \
	static String get_parent_type_static() { return m_inherits::get_type_static(); }                          \
	static void get_inheritance_list_static(List<String> *p_list) {                                           \
		m_inherits::get_inheritance_list_static(p_list);                                                      \
		p_list->push_back(String(#m_type));                                                                   \
	}                                                                                                         \
	virtual bool is_type(const String &p_type) const override {                                              \
		return (p_type == (#m_type)) ? true : m_inherits::is_type(p_type);                                    \
	}                                                                                                         \
	virtual bool is_type_ptr(void *p_ptr) const override {                                                   \
		return (p_ptr == get_type_ptr_static()) ? true : m_inherits::is_type_ptr(p_ptr);                      \
	}                                                                                                         \
	static void get_valid_parents_static(List<String> *p_parents) {                                          \
		if (&m_type::_get_valid_parents_static != &m_inherits::_get_valid_parents_static)                    \
			m_type::_get_valid_parents_static(p_parents);                                                     \
		m_inherits::get_valid_parents_static(p_parents);                                                      \
	}                                                                                                         \
	static void initialize_type() {                                                                          \
		static uint32_t added_in = 0;                                                                         \
		if (added_in == _type_db_filling)                                                                     \
			return;                                                                                           \
		_global_lock();                                                                                       \
		if (added_in != _type_db_filling) {                                                                   \
			m_inherits::initialize_type();                                                                    \
			ObjectTypeDB::_add_type<m_type>();                                                                \
			if (&m_type::_bind_methods != &m_inherits::_bind_methods)                                         \
				m_type::_bind_methods();                                                                      \
			added_in = _type_db_filling;                                                                      \
		}                                                                                                     \
		_global_unlock();                                                                                     \
	}                                                                                                         \
                                                                                                              \
protected:                                                                                                    \
	virtual void _initialize_typev() override { initialize_type(); }                                         \
	virtual bool _setv(const StringName &p_name, const Variant &p_value) override {                          \
		if (m_inherits::_setv(p_name, p_value))                                                               \
			return true;                                                                                      \
		if constexpr (std::is_same_v<decltype(&m_type::_set), bool (m_type::*)(const StringName &, const Variant &)>) \
			return m_type::_set(p_name, p_value);                                                             \
		return false;                                                                                         \
	}                                                                                                         \
	virtual bool _getv(const StringName &p_name, Variant &r_ret) const override {                            \
		if constexpr (std::is_same_v<decltype(&m_type::_get), bool (m_type::*)(const StringName &, Variant &) const>) { \
			if (m_type::_get(p_name, r_ret))                                                                  \
				return true;                                                                                  \
		}                                                                                                     \
		return m_inherits::_getv(p_name, r_ret);                                                              \
	}                                                                                                         \
	virtual void _get_property_listv(List<PropertyInfo> *p_list, bool p_reversed) const override {           \
		if (!p_reversed)                                                                                      \
			m_inherits::_get_property_listv(p_list, p_reversed);                                              \
		p_list->push_back(PropertyInfo(Variant::NIL, get_type_static(), PROPERTY_HINT_NONE, String(),          \
				PROPERTY_USAGE_SECTION));                                                                     \
		ObjectTypeDB::get_property_list(StringName(#m_type), p_list, true);                                   \
		if constexpr (std::is_same_v<decltype(&m_type::_get_property_list), void (m_type::*)(List<PropertyInfo> *) const>) \
			m_type::_get_property_list(p_list);                                                               \
		if (p_reversed)                                                                                       \
			m_inherits::_get_property_listv(p_list, p_reversed);                                              \
	}                                                                                                         \
	virtual void _notificationv(int p_what, bool p_reversed) override {                                      \
		if (!p_reversed)                                                                                      \
			m_inherits::_notificationv(p_what, p_reversed);                                                   \
		if constexpr (std::is_same_v<decltype(&m_type::_notification), void (m_type::*)(int)>)                \
			m_type::_notification(p_what);                                                                    \
		if (p_reversed)                                                                                       \
			m_inherits::_notificationv(p_what, p_reversed);                                                   \
	}                                                                                                         \
                                                                                                              \
private:

// ---------------------------------------------------------------------------
// [SECTION] Object
// ---------------------------------------------------------------------------

// The calling thread's serial for the call lock (see Object::_thread_serial);
// 0 until the thread first takes a lock.
extern __thread uint32_t _object_thread_serial;

class Object {
public:
	enum ConnectFlags {
		CONNECT_DEFERRED = 1, // queue the call on the MessageQueue
		CONNECT_PERSIST = 2, // carried only: savers and duplication keep these
		CONNECT_ONESHOT = 4, // removed right after the first emission reaching it
	};

	enum {
		NOTIFICATION_POSTINITIALIZE = 0,
		NOTIFICATION_PREDELETE = 1,
	};

	// One signal connection. Ordered by the source's address, then the
	// signal's identity, the target's address and the method's identity.
	struct Connection {
		Object *source = nullptr;
		StringName signal;
		Object *target = nullptr;
		StringName method;
		uint32_t flags = 0;
		Vector<Variant> binds;

		bool operator<(const Connection &p_conn) const;
		// {"source", "signal", "target", "method", "flags", "binds"}
		operator Variant() const;
		Connection() {}
		// Takes each key present in the value converted to a Dictionary; a
		// missing key leaves its field at the default.
		Connection(const Variant &p_variant);
	};

private:
	struct Signal;

public:
	// This thread's kept connection blocks back to the pool (ObjectDB's
	// cleanup does it for the thread that ends the engine).
	static void _release_kept_connections();

	// One connection, made once by connect and shared by the source's slot
	// array, the target's incoming list and every emission walking it: a
	// disconnection marks it removed and drops the slot array's share, and
	// the record (with its bound values) goes with the last share. Its
	// fields other than the cache and the links never change after connect.
	struct _Conn {
		Object *source = nullptr;
		Signal *sig = nullptr; // the source's record; valid while !removed
		Object *target = nullptr;
		uint32_t target_id = 0;
		uint32_t flags = 0;
		StringName method;
		// The bound values: one held in place (bind_one), or the
		// connect call's vector, shared.
		Vector<Variant> binds;
		Variant bind_one;
		bool bind_in_place = false;
		bool removed = false;
		// The slot array's share while connected, and one per emission
		// walking the record. Signals are connected and emitted on one
		// thread at a time, as the slot array itself is.
		uint32_t shares = 1;
		// The bind an emission calls directly (see _resolve_slot), for the
		// target class `type` as of the class database's `generation`: a
		// cache, not part of the connection.
		uint64_t generation = 0;
		const void *type = nullptr;
		MethodBind *bind = nullptr;
		// The target's incoming list.
		_Conn *in_prev = nullptr;
		_Conn *in_next = nullptr;

		const Variant *bind_ptr() const { return bind_in_place ? &bind_one : binds.ptr(); }
		int bind_count() const { return bind_in_place ? 1 : binds.size(); }
	};

private:
	struct Signal {
		// A slot's key: by instance ID, then by the method name's identity
		// (the name's entry, which the connection's name keeps alive).
		struct Target {
			uint32_t _id = 0;
			const void *method = nullptr;

			bool operator<(const Target &p_target) const {
				return (_id == p_target._id) ? ((uintptr_t)method < (uintptr_t)p_target.method) : (_id < p_target._id);
			}
			bool operator==(const Target &p_target) const { return _id == p_target._id && method == p_target.method; }
			Target() {}
			Target(uint32_t p_id, const StringName &p_method) :
					_id(p_id), method(p_method.data_unique_pointer()) {}
		};

		struct Slot {
			Target key;
			_Conn *conn = nullptr; // null: a gap (see SlotMap)
		};

		// The slots in target order. Disconnecting a slot other than the last
		// leaves a gap (its key kept, so the order holds) instead of shifting
		// the rest, so that taking many targets off one source (a texture
		// drawn by thousands of sprites, freed with their scene) costs no
		// more than connecting them; the gaps go all at once when they
		// outnumber the slots. Walkers visit every index below span() and
		// skip the gaps. Emissions walk the connections as they were when
		// they began (see _emit_signal_locking), never this array.
		class SlotMap {
			Slot *_slots = nullptr;
			int _size = 0;
			int _capacity = 0;
			int _gaps = 0;

			void _compact();

		public:
			// The first index whose key is not below p_target.
			int lower_bound(const Target &p_target) const {
				int lo = 0, hi = _size;
				while (lo < hi) {
					const int mid = (lo + hi) >> 1;
					if (_slots[mid].key < p_target)
						lo = mid + 1;
					else
						hi = mid;
				}
				return lo;
			}
			// The index of p_target's live slot, or -1.
			int find(const Target &p_target) const {
				const int pos = lower_bound(p_target);
				return (pos < _size && _slots[pos].conn && _slots[pos].key == p_target) ? pos : -1;
			}
			bool has(const Target &p_target) const { return find(p_target) >= 0; }
			bool empty() const { return _size == _gaps; }
			int span() const { return _size; }
			int live() const { return _size - _gaps; }
			bool is_gap(int p_index) const { return !_slots[p_index].conn; }
			_Conn *conn(int p_index) const { return _slots[p_index].conn; }
			// p_conn under p_target, at p_pos (its lower_bound), where
			// p_target has no live slot.
			void insert(int p_pos, const Target &p_target, _Conn *p_conn);
			// Takes the live slot at p_index away.
			void erase(int p_index);
			// Takes away every slot whose connection is marked removed.
			void drop_removed();

			SlotMap() {}
			~SlotMap();
			SlotMap(const SlotMap &) = delete;
			SlotMap &operator=(const SlotMap &) = delete;
			SlotMap &operator=(SlotMap &&p_from) {
				std::swap(_slots, p_from._slots);
				std::swap(_size, p_from._size);
				std::swap(_capacity, p_from._capacity);
				std::swap(_gaps, p_from._gaps);
				return *this;
			}
		};

		StringName name; // this record's key in signal_map
		MethodInfo user; // name empty unless declared with add_user_signal
		SlotMap slot_map;
	};

	friend bool predelete_handler(Object *);
	friend void postinitialize_handler(Object *);
	friend class ObjectDB;

	HashMap<StringName, Signal, StringNameHasher> signal_map;
	_Conn *_incoming = nullptr; // connections whose target is this, newest first
	// The call lock: held for the duration of each call, multilevel call,
	// emission and script-instance creation; "free" is refused while any
	// thread holds it (see _call_locked). The first thread to take it owns
	// _owner_calls from then on, a count that thread alone writes, so its
	// own calls raise and lower it without a locked step; any other
	// thread's calls count in _lock_index, only raised while non-zero, held
	// at 2 or more while one runs. The owner never changes: a thread that
	// reads its own serial there reads the value it stored.
	std::atomic<int32_t> _lock_index;
	std::atomic<uint32_t> _call_owner{ 0 }; // a thread serial (see _thread_serial); 0: none yet
	std::atomic<int32_t> _owner_calls{ 0 };
	bool _block_signals = false;
	// A Reference (set by its constructor): "free" is refused for it
	// whatever the lock says, so its calls and emissions take no lock.
	bool _counted = false;
	// Set by a class that keeps its objects' blocks for the objects it makes
	// next: predelete_handler destroys such an object itself and hands its
	// block to _get_block_keeper() instead of the static pool.
	bool _keeps_block = false;
	// Set with _keeps_block by a class whose keeper follows
	// ObjectDB::_next_in_kept_block: the address table keeps a kept
	// block's slot, parked, for the next object made in the block. Cleared
	// by predelete_handler when the block goes to no keeper.
	bool _parks_kept_block = false;
	int _predelete_ok = 0;
	// Where ObjectDB's address table put this object: where its removal
	// looks first (entries move, so the slot is checked).
	uint32_t _address_slot = 0;
	Set<Object *> change_receptors;
	uint32_t _instance_ID = 0;
	bool _can_translate = true;
	ScriptInstance *script_instance = nullptr;
	RefPtr script;
	// The "__meta__" dictionary, made at the first write or read of the
	// whole: most objects never have metadata, and making one costs an
	// allocation per object.
	class _Metadata {
		mutable Dictionary *dict = nullptr;

	public:
		Dictionary &get() const;
		bool has(const Variant &p_key) const { return dict && dict->has(p_key); }
		bool empty() const { return !dict || dict->empty(); }
		void erase(const Variant &p_key) {
			if (dict)
				dict->erase(p_key);
		}
		const Variant &operator[](const Variant &p_key) const { return get()[p_key]; }
		Variant &operator[](const Variant &p_key) { return get()[p_key]; }
		void get_key_list(List<Variant> *p_keys) const {
			if (dict)
				dict->get_key_list(p_keys);
		}
		_Metadata() {}
		_Metadata(const _Metadata &) = delete;
		_Metadata &operator=(const _Metadata &) = delete;
		~_Metadata();
	};
	_Metadata metadata;
	mutable const StringName *_type_ptr = nullptr;
	bool _is_queued_for_deletion = false;

	// One per emission running on this object, innermost first; the
	// destructor clears `alive` in each, so an emission whose handler freed
	// the emitter stops without touching it again.
	struct _EmitGuard {
		bool alive = true;
		_EmitGuard *prev = nullptr;
	};
	_EmitGuard *_emit_guards = nullptr;

	void _add_user_signal(const String &p_name, const Array &p_args = Array());
	bool _has_user_signal(const StringName &p_name) const;
	Variant _emit_signal(const Variant **p_args, int p_argcount, Variant::CallError &r_error);
	Array _get_signal_list() const;
	Variant _call_bind(const Variant **p_args, int p_argcount, Variant::CallError &r_error);
	Variant _call_deferred_bind(const Variant **p_args, int p_argcount, Variant::CallError &r_error);
	void _set_bind(const String &p_set, const Variant &p_value);
	Variant _get_bind(const String &p_name) const;
	Array _get_property_list_bind() const;
	Array _get_method_list_bind() const;
	DVector<String> _get_meta_list_bind() const;
	void _notification_bind(int p_what, bool p_reversed);
	void _set_script_bind(const Object *p_script);
	Object *_get_script_bind() const;
	Error _connect_bind(const StringName &p_signal, Object *p_to_object, const StringName &p_to_method,
			const Array &p_binds, uint32_t p_flags);
	void _disconnect_bind(const StringName &p_signal, Object *p_to_object, const StringName &p_to_method);
	bool _is_connected_bind(const StringName &p_signal, Object *p_to_object, const StringName &p_to_method) const;

	void _clear_internal_resource_paths(const Variant &p_var);
	static MethodBind *_resolve_slot(_Conn *p_conn, Object *p_target);
	// connect's work for both public forms (its reports name "connect").
	Error connect(const StringName &p_signal, Object *p_to_object, const StringName &p_to_method,
			const Vector<Variant> *p_binds, const Variant *p_bind, uint32_t p_flags);
	// Takes p_conn, a connection of this object's that is not removed, away
	// as disconnect would.
	void _disconnect_conn(_Conn *p_conn);
	// A new record, in a kept block when this thread has one.
	static _Conn *_make_conn();
	// See _emit_signal_locking.
	void _remove_oneshots(const StringName &p_name, _Conn **p_walk, int p_walk_size);
	// Drops one share of p_conn; the last keeps its block for _make_conn.
	static void _release_conn(_Conn *p_conn);
	// This thread's serial, never 0 and never given to another thread (an
	// ended thread's is not reused, so an object it owned stays another
	// thread's for every thread after it).
	static _FORCE_INLINE_ uint32_t _thread_serial() {
		const uint32_t serial = _object_thread_serial;
		return __builtin_expect(serial != 0, 1) ? serial : _new_thread_serial();
	}
	static uint32_t _new_thread_serial();
	// A relaxed load and store: the owner's count has one writer. Another
	// thread's "free" reads it after whatever ordered that free after the
	// call began (an acquire of something the caller released since), which
	// shows it the raised count.
	_FORCE_INLINE_ void _add_owner_calls(int32_t p_delta) {
		_owner_calls.store(_owner_calls.load(std::memory_order_relaxed) + p_delta, std::memory_order_relaxed);
	}
	// _lock_index starts at 1 and only our own unlock lowers it, so on a live
	// object it is never 0 here and the plain increment is the conditional
	// one. A call unlocks on the thread that locked, so both find the same
	// owner: it is set once, by the first lock of all.
	// Answers whether this thread owns the lock, which _unlock_call_as takes
	// to drop it without finding the owner again.
	_FORCE_INLINE_ bool _lock_call() {
		const uint32_t me = _thread_serial();
		uint32_t owner = _call_owner.load(std::memory_order_relaxed);
		if (__builtin_expect(owner == me, 1) || (owner == 0 && _call_owner.compare_exchange_strong(owner, me, std::memory_order_relaxed))) {
			_add_owner_calls(1);
			return true;
		}
		_lock_index.fetch_add(1);
		return false;
	}
	// _unlock_call on the thread that took the lock, p_owned what its
	// _lock_call answered (the owner, once set, never changes).
	_FORCE_INLINE_ void _unlock_call_as(bool p_owned) {
		if (__builtin_expect(p_owned, 1)) {
			_add_owner_calls(-1);
		} else {
			_lock_index.fetch_sub(1);
		}
	}
	_FORCE_INLINE_ void _unlock_call() {
		if (__builtin_expect(_call_owner.load(std::memory_order_relaxed) == _thread_serial(), 1)) {
			_add_owner_calls(-1);
		} else {
			_lock_index.fetch_sub(1);
		}
	}
	// The two out of line, for a caller whose code must stay small (the
	// script interpreter's dispatch loop).
	void _lock_call_out_of_line();
	void _unlock_call_out_of_line();
	// Whether some thread is inside a call of this object.
	bool _call_locked() const { return _lock_index.load() > 1 || _owner_calls.load() > 0; }
	// call_unscripted's body, the bind reached through MethodBind::call or,
	// for p_stable, MethodBind::call_stable.
	template <bool p_stable>
	Variant _call_unscripted(MethodBind *p_method, const Variant **p_args, int p_argcount, Variant::CallError &r_error);
	// Object::call's bind called, the lock (p_locked) dropped after it
	// unless the call freed the object (p_id, p_removals: see
	// ObjectDB::alive_after_call).
	Variant _call_bind_unlocking(MethodBind *p_method, const Variant **p_args, int p_argcount, Variant::CallError &r_error, bool p_locked, uint32_t p_id, uint64_t p_removals);
	// Object::call on an object with a script instance: the script asked
	// first, then the class's bind; the lock as for _call_bind_unlocking.
	Variant _call_script_first(const StringName &p_method, const Variant **p_args, int p_argcount, Variant::CallError &r_error, bool p_locked, uint32_t p_id, uint64_t p_removals);
	// call_unscripted_exact for an object that is no Reference: the call
	// under the lock, its result made where the caller wants it.
	Variant _call_unscripted_exact_locked(MethodBind *p_method, const Variant **p_args, int p_args_mode);
	// call_unscripted_exact for a Reference: the bind called, no lock.
	Variant _call_exact_counted(MethodBind *p_method, const Variant **p_args, int p_args_mode);
	// emit_signal, taking the call lock around the emission when p_lock (an
	// object that is no Reference; see Object::call). A caller that holds
	// the lock itself for the whole emission passes false.
	void _emit_signal_locking(const StringName &p_name, const Variant &p_arg1, const Variant &p_arg2, const Variant &p_arg3,
			const Variant &p_arg4, const Variant &p_arg5, bool p_lock);
	// The script interpreter calls a script's own functions without
	// Object::call, holding the same call lock.
	friend class OVFunction;
	friend class Reference;

	Object(const Object &) = delete;
	Object &operator=(const Object &) = delete;

protected:
	void _postinitialize();
	bool _predelete();

	// Takes the block of a destroyed object whose constructor called
	// _keep_block() (a static-pool block of its class's size); null: the pool
	// frees it.
	typedef void (*BlockKeeper)(void *p_block);
	virtual BlockKeeper _get_block_keeper() const { return nullptr; }
	void _keep_block() { _keeps_block = true; }
	// _keep_block() for a class whose keeper parks its blocks' slots (see
	// ObjectDB::_next_in_kept_block).
	void _keep_block_parked() { _keeps_block = _parks_kept_block = true; }

	virtual bool _use_builtin_script() const { return false; }
	virtual void _initialize_typev() { initialize_type(); }
	virtual bool _setv(const StringName &p_name, const Variant &p_property) { return false; }
	virtual bool _getv(const StringName &p_name, Variant &r_property) const { return false; }
	virtual void _get_property_listv(List<PropertyInfo> *p_list, bool p_reversed) const {}
	virtual void _notificationv(int p_notification, bool p_reversed) {}

	static void _bind_methods();
	// The hooks below are never called on Object itself: OV_CLASS calls a
	// hook only at the level that declares it.
	bool _set(const StringName &p_name, const Variant &p_property) { return false; }
	bool _get(const StringName &p_name, Variant &r_property) const { return false; }
	void _get_property_list(List<PropertyInfo> *p_list) const {}
	void _notification(int p_notification) {}

	static void _get_valid_parents_static(List<String> *p_parents) {}

	virtual void _changed_callback(Object *p_changed, const char *p_prop) {}

	// Reports the argument errors of a multilevel call; false only for
	// CALL_INVALID_METHOD.
	static bool _test_call_error(const StringName &p_func, const Variant::CallError &p_error);

public:
	// Class-declaration glue of the root class (OV_CLASS writes the same
	// members for every other class).
	static void *get_type_ptr_static() {
		static int ptr;
		return &ptr;
	}
	static String get_type_static() { return String("Object"); }
	static String get_parent_type_static() { return String(); }
	static void get_inheritance_list_static(List<String> *p_list) { p_list->push_back(String("Object")); }
	static void get_valid_parents_static(List<String> *p_parents) {}
	static void initialize_type();
	// Hook of the class registration templates: resource classes register
	// their base file extension here.
	static void register_custom_data_to_otdb() {}

	// The class's name, one per class rather than per object.
	virtual const StringName *_get_type_namev() const {
		static StaticStringName name("Object");
		return &name.get();
	}
	virtual String get_type() const { return String("Object"); }
	virtual String get_save_type() const { return get_type(); }
	virtual bool is_type(const String &p_type) const { return p_type == "Object"; }
	virtual bool is_type_ptr(void *p_ptr) const { return p_ptr == get_type_ptr_static(); }

	// Run-time type test through the class tags: null when this object is
	// not a T.
	template <class T>
	T *cast_to() {
		return is_type_ptr(T::get_type_ptr_static()) ? static_cast<T *>(this) : nullptr;
	}
	template <class T>
	const T *cast_to() const {
		return is_type_ptr(T::get_type_ptr_static()) ? static_cast<const T *>(this) : nullptr;
	}

	uint32_t get_instance_ID() const { return _instance_ID; }
	const StringName &get_type_name() const {
		if (!_type_ptr)
			return *_get_type_namev();
		return *_type_ptr;
	}

	void cancel_delete() { _predelete_ok = 0; }

	// Properties.
	void set(const StringName &p_name, const Variant &p_value, bool *r_valid = nullptr);
	Variant get(const StringName &p_name, bool *r_valid = nullptr) const;
	virtual Variant getvar(const Variant &p_key, bool *r_valid = nullptr) const;
	virtual void setvar(const Variant &p_key, const Variant &p_value, bool *r_valid = nullptr);
	void get_property_list(List<PropertyInfo> *p_list, bool p_reversed = false) const;
	virtual void get_translatable_strings(List<String> *p_strings) const;
	virtual void get_argument_options(const StringName &p_function, int p_idx, List<String> *r_options) const {}
	void clear_internal_resource_paths();

	// Metadata.
	void set_meta(const String &p_name, const Variant &p_value);
	Variant get_meta(const String &p_name) const;
	bool has_meta(const String &p_name) const;
	void get_meta_list(List<String> *p_list) const;

	// Calls.
	bool has_method(const StringName &p_method) const;
	void get_method_list(List<MethodInfo> *p_list) const;
	Variant callv(const StringName &p_method, const Array &p_args);
	virtual Variant call(const StringName &p_method, const Variant **p_args, int p_argcount, Variant::CallError &r_error);
	// What call() does for an object without a script instance once it has
	// found p_method's bind (a class whose call() is its own aside): the
	// bind called under the call lock, which "free" of the object refuses.
	Variant call_unscripted(MethodBind *p_method, const Variant **p_args, int p_argcount, Variant::CallError &r_error);
	// The same for arguments that stay as they are until the bind returns
	// (see MethodBind::call_stable).
	Variant call_unscripted_stable(MethodBind *p_method, const Variant **p_args, int p_argcount, Variant::CallError &r_error);
	// The same through MethodBind::call_exact, for arguments the caller
	// found exact for p_method (its error would be CALL_OK), handed over as
	// p_args_mode says (a MethodBind::ExactArgs; true: stable). In line, so
	// that a caller that tested is_counted() itself calls the form it
	// needs straight away.
	_FORCE_INLINE_ Variant call_unscripted_exact(MethodBind *p_method, const Variant **p_args, int p_args_mode) {
		return _counted ? _call_exact_counted(p_method, p_args, p_args_mode) : _call_unscripted_exact_locked(p_method, p_args, p_args_mode);
	}
	// call_unscripted_exact with the lock, the call and the unlock made in
	// the caller's own frame, for a caller that is a step out of line of
	// its own (a script's call site): the same lock, result and order,
	// without a frame and a second look for the lock's owner between them.
	// Defined in method_bind.h, where the bind is whole.
	_FORCE_INLINE_ Variant call_unscripted_exact_here(MethodBind *p_method, const Variant **p_args, int p_args_mode);
	// call() of a script method for a caller that calls p_method on this
	// object again and again (a sort's comparator),
	// through the script instance's call_kept with the caller's word r_kept
	// (see ScriptInstance::call_kept), the call lock held around it as
	// call() holds it; p_held as there (CALL_OWNER_HELD only for a
	// Reference). r_ret and r_error as call() gives them.
	// False, with nothing run, where call() is to decide: no script
	// instance, "free", or nothing the instance keeps for the name. For a
	// class that does not replace call() (see ObjectTypeDB::overrides_call),
	// which the caller checked.
	bool call_kept(const StringName &p_method, uint64_t &r_kept, const Variant **p_args, int p_argcount, Variant &r_ret, Variant::CallError &r_error,
			int p_held);
	// A Reference: its calls take no call lock (see _counted).
	bool is_counted() const { return _counted; }
	virtual void call_multilevel(const StringName &p_method, const Variant **p_args, int p_argcount);
	virtual void call_multilevel_reversed(const StringName &p_method, const Variant **p_args, int p_argcount);
	// Convenience forms: the argument list ends at the first Nil.
	Variant call(const StringName &p_name, const Variant &p_arg1 = Variant(), const Variant &p_arg2 = Variant(),
			const Variant &p_arg3 = Variant(), const Variant &p_arg4 = Variant(), const Variant &p_arg5 = Variant());
	void call_multilevel(const StringName &p_name, const Variant &p_arg1 = Variant(), const Variant &p_arg2 = Variant(),
			const Variant &p_arg3 = Variant(), const Variant &p_arg4 = Variant(), const Variant &p_arg5 = Variant());
	void call_deferred(const StringName &p_method, const Variant &p_arg1 = Variant(), const Variant &p_arg2 = Variant(),
			const Variant &p_arg3 = Variant(), const Variant &p_arg4 = Variant(), const Variant &p_arg5 = Variant());

	void notification(int p_notification, bool p_reversed = false);

	// Scripts.
	void set_script(const RefPtr &p_script);
	RefPtr get_script() const { return script; }
	void set_script_instance(ScriptInstance *p_instance);
	ScriptInstance *get_script_instance() const { return script_instance; }

	// Signals.
	void add_user_signal(const MethodInfo &p_signal);
	void emit_signal(const StringName &p_name, const Variant &p_arg1 = Variant(), const Variant &p_arg2 = Variant(),
			const Variant &p_arg3 = Variant(), const Variant &p_arg4 = Variant(), const Variant &p_arg5 = Variant());
	void get_signal_list(List<MethodInfo> *p_signals) const;
	void get_signal_connection_list(const StringName &p_signal, List<Connection> *p_connections) const;
	void get_all_signal_connections(List<Connection> *p_connections) const;
	Error connect(const StringName &p_signal, Object *p_to_object, const StringName &p_to_method,
			const Vector<Variant> &p_binds = Vector<Variant>(), uint32_t p_flags = 0);
	// connect with the one bound value p_bind, held in the connection itself.
	Error connect_bound(const StringName &p_signal, Object *p_to_object, const StringName &p_to_method,
			const Variant &p_bind, uint32_t p_flags = 0);
	void disconnect(const StringName &p_signal, Object *p_to_object, const StringName &p_to_method);
	bool is_connected(const StringName &p_signal, Object *p_to_object, const StringName &p_to_method) const;

	void set_block_signals(bool p_block) { _block_signals = p_block; }
	bool is_blocking_signals() const { return _block_signals; }

	// Translation.
	void set_message_translation(bool p_enable) { _can_translate = p_enable; }
	bool can_translate_messages() const { return _can_translate; }
	StringName XL_MESSAGE(const StringName &p_message) const;
	// The same answer for a text, which is made a name (interned under the
	// name table's lock, and dropped from it again) only where a
	// translation could answer it: a setter's text (a label's, a button's)
	// comes back as it is from an object that does not translate its
	// messages or while no translation is loaded.
	String XL_MESSAGE(const String &p_message) const;
	// The same for a text the caller gives up: handed back as it is where
	// the one above would copy it.
	String XL_MESSAGE(String &&p_message) const;
	StringName XL_MESSAGE(const char *p_message) const { return XL_MESSAGE(StringName(p_message)); }
	StringName tr(const StringName &p_message) const { return XL_MESSAGE(p_message); }

	void add_change_receptor(Object *p_receptor) { change_receptors.insert(p_receptor); }
	void remove_change_receptor(Object *p_receptor) { change_receptors.erase(p_receptor); }
	void property_list_changed_notify() {}

	void _set_queued_for_deletion(bool p_queued) { _is_queued_for_deletion = p_queued; }
	bool is_queued_for_deletion() const { return _is_queued_for_deletion; }

	Object();
	virtual ~Object();
};

void postinitialize_handler(Object *p_object);
bool predelete_handler(Object *p_object);

// ---------------------------------------------------------------------------
// [SECTION] ObjectDB
// ---------------------------------------------------------------------------
//
// The process-wide table of live objects, by ID and by address.
//
// Locking: the tables and the ID counter are guarded by a small lock of
// their own (`table_lock` in the .cpp), held only for one lookup or one
// change and never while anything is called. Registration, removal,
// get_instance and instance_validate take only that one, so objects come
// and go, and the message queue and signal emission look targets up,
// without waiting for whoever holds the process-wide lock (a name lookup, a
// resource load). debug_objects and cleanup also hold the process-wide lock
// while they call out. An object is visible to lookups from the moment it
// is registered, whatever lock its maker holds, so the process-wide lock
// never made registration any more atomic than the table lock does.
//
// Both tables are open-addressed arrays (in the .cpp): registering or
// removing an object writes one slot in each and allocates nothing until the
// live count passes half the capacity, when both double. They never shrink
// before cleanup, so a program that makes and frees objects in waves does
// not rehash on every wave. instance_validate reads only the table, never
// the object, so it answers for the address of a freed object too.

class ObjectDB {
private:
	static uint32_t instance_counter;
	friend class Object;
	static uint32_t add_instance(Object *p_object);
	static void remove_instance(Object *p_object);

public:
	// Objects removed so far. A caller that calls out of an object reads it
	// before and after: unchanged, nothing was freed and the object needs
	// no lookup to be touched again.
	static std::atomic<uint64_t> removals;

	static Object *get_instance(uint32_t p_instance_ID);
	// Whether the object of ID p_id still exists after a call out that
	// began when `removals` read p_removals: no removal since means yes
	// without a lookup.
	static bool alive_after_call(uint32_t p_id, uint64_t p_removals) {
		return removals.load(std::memory_order_relaxed) == p_removals || get_instance(p_id) != nullptr;
	}
	// Whether the address belongs to a live object.
	static bool instance_validate(Object *p_ptr);
	static int get_object_count();
	// Calls p_func on every live object in ID order; an object freed by an
	// earlier call is skipped.
	static void debug_objects(void (*p_func)(Object *));
	// Reports the objects still alive ("ObjectDB Instances still exist!",
	// one "Leaked Instance: " line each in ID order with verbose output) and
	// empties the tables; the objects themselves are not touched.
	static void cleanup();

	// For tests: move the counter so that the next registration gets p_next.
	static void _set_instance_counter_for_tests(uint32_t p_next);

	// Blocks kept for their class's next objects (Object::_keep_block_parked)
	// keep their slot in the address table while they wait, marked parked
	// (the address with its low bit set, which no lookup asks for): an
	// object made and freed at every step, in the same few blocks, then
	// costs one probe each way instead of an insertion and a removal that
	// shifts the entries after it. The next object registered on this
	// thread is made in p_block, whose slot may be parked. (A keeping
	// class derives from Object alone: its Object starts its block.)
	static void _next_in_kept_block(void *p_block);
	// p_block leaves its keeper for the static pool: its parked slot goes.
	// A keeper that parks calls it for every block it frees.
	static void _drop_parked(void *p_block);
};

// Every class declared with OV_CLASS registers itself through the class
// database, so its declaration must be complete wherever the macro is used.
#include "core/object_type_db.h"

#endif // ORVANE_CORE_OBJECT_H
