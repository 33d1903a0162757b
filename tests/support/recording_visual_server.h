#pragma once

// A visual server that only records: every operation logs its name, the
// thread it ran on and its arguments as text, and answers a value made from
// its name, so that a caller can tell the answer it got came from this
// server. The overrides are generated from the wrapper's table of forwarded
// calls (servers/visual/visual_server_wrap_mt_calls.h), plus the eight calls
// the wrapper does not forward as plain calls.
//
// vsw_sample<T>(k) makes the k-th sample value of an argument type and
// vsw_describe(v) its text; the tests call through the wrapper with samples
// and compare the texts that arrived here with the texts of what they sent.
//
// Thread-safe: the log is guarded by a mutex, handles come from an atomic
// counter.

#include "core/array.h"
#include "core/dvector.h"
#include "core/image.h"
#include "core/list.h"
#include "core/math/bsp_tree.h"
#include "core/object.h"
#include "core/os/thread.h"
#include "core/rid.h"
#include "core/string_db.h"
#include "core/ustring.h"
#include "core/variant.h"
#include "core/vector.h"
#include "servers/visual/visual_server_wrap_mt_calls.h"
#include "servers/visual_server.h"

#include <atomic>
#include <cstdio>
#include <mutex>
#include <string>
#include <type_traits>
#include <vector>

// Handles with chosen numbers, owned by nobody real.
struct VswFakeRIDs : public RID_OwnerBase {
	RID make(uint32_t p_id) {
		RID rid;
		_set_data(rid, p_id);
		return rid;
	}
	static VswFakeRIDs &get() {
		static VswFakeRIDs owner;
		return owner;
	}
};

// ---------------------------------------------------------------------------
// Text of a value

inline std::string vsw_text(const String &p_string) {
	return std::string(p_string.utf8().get_data());
}

template <class T>
std::string vsw_describe(const T &p_value) {
	if constexpr (std::is_same_v<T, bool>)
		return p_value ? "true" : "false";
	else if constexpr (std::is_floating_point_v<T>) {
		char buf[32];
		snprintf(buf, sizeof(buf), "%.9g", (double)p_value);
		return buf;
	} else if constexpr (std::is_integral_v<T> || std::is_enum_v<T>)
		return std::to_string((long long)p_value);
	else if constexpr (std::is_pointer_v<T>) {
		char buf[32];
		snprintf(buf, sizeof(buf), "%p", (const void *)p_value);
		return buf;
	} else
		return vsw_text(Variant(p_value).get_type_name(Variant(p_value).get_type())) + ":" + vsw_text(Variant(p_value));
}

inline std::string vsw_describe(const RID &p_rid) {
	return "#" + std::to_string(p_rid.get_id());
}
inline std::string vsw_describe(const String &p_string) {
	return "\"" + vsw_text(p_string) + "\"";
}
inline std::string vsw_describe(const StringName &p_name) {
	return "&\"" + vsw_text(String(p_name)) + "\"";
}
inline std::string vsw_describe(const Image &p_image) {
	DVector<uint8_t> data = p_image.get_data();
	uint32_t hash = 2166136261u;
	DVector<uint8_t>::Read r = data.read();
	for (int i = 0; i < data.size(); i++)
		hash = (hash ^ r[i]) * 16777619u;
	return "Image:" + std::to_string(p_image.get_width()) + "x" + std::to_string(p_image.get_height()) + "/" + std::to_string((int)p_image.get_format()) + "/" + std::to_string(hash);
}
inline std::string vsw_describe(const BSP_Tree &p_tree) {
	return "BSP:" + vsw_text(Variant(p_tree.get_aabb()));
}
inline std::string vsw_describe(const VisualServer::ViewportRect &p_rect) {
	return "VR:" + std::to_string(p_rect.x) + "," + std::to_string(p_rect.y) + "," + std::to_string(p_rect.width) + "," + std::to_string(p_rect.height);
}
inline std::string vsw_describe(const List<PropertyInfo> &p_list) {
	std::string out = "[";
	for (const List<PropertyInfo>::Element *e = p_list.front(); e; e = e->next())
		out += vsw_text(e->get().name) + ";";
	return out + "]";
}
template <class T>
std::string vsw_describe(const Vector<T> &p_vector) {
	std::string out = "V[";
	for (int i = 0; i < p_vector.size(); i++)
		out += vsw_describe(p_vector[i]) + ";";
	return out + "]";
}

// ---------------------------------------------------------------------------
// Sample values: the k-th value of a type, different for different k.

template <class T>
struct VswSample {
	static T make(int p_k) {
		if constexpr (std::is_same_v<T, bool>)
			return p_k % 2 == 1;
		else if constexpr (std::is_floating_point_v<T>)
			return T(1.25 + p_k);
		else if constexpr (std::is_enum_v<T>)
			return T(p_k % 2); // enumerations of one value have their own sample below
		else if constexpr (std::is_integral_v<T>)
			return T(100 + p_k);
		else
			return T();
	}
};

#define VSW_SAMPLE(m_type, m_expr)   \
	template <>                      \
	struct VswSample<m_type> {       \
		static m_type make(int p_k) { \
			return m_expr;           \
		}                            \
	};

// A value of 1 is outside an enumeration whose only value is 0.
VSW_SAMPLE(VisualServer::LightOmniShadowMode, ((void)p_k, VisualServer::LIGHT_OMNI_SHADOW_DEFAULT))
VSW_SAMPLE(RID, VswFakeRIDs::get().make(1000 + p_k))
VSW_SAMPLE(String, String("text ") + itos(p_k))
VSW_SAMPLE(StringName, StringName(String("name_") + itos(p_k)))
VSW_SAMPLE(Variant, (p_k % 2) ? Variant(p_k * 10) : Variant(String("v") + itos(p_k)))
VSW_SAMPLE(Color, Color(0.125f * (p_k % 8), 0.5f, 0.25f, 1.0f))
VSW_SAMPLE(Vector2, Vector2(p_k, p_k + 0.5f))
VSW_SAMPLE(Vector3, Vector3(p_k, -p_k, 0.25f))
VSW_SAMPLE(Rect2, Rect2(p_k, 2, 30 + p_k, 40))
VSW_SAMPLE(Plane, Plane(0, 1, 0, p_k))
VSW_SAMPLE(AABB, AABB(Vector3(p_k, 0, 0), Vector3(1, 2, 3)))
VSW_SAMPLE(Matrix32, Matrix32(0.5f * p_k, Vector2(p_k, 3)))
VSW_SAMPLE(Transform, Transform(Matrix3(), Vector3(p_k, 1, 2)))
VSW_SAMPLE(BSP_Tree, BSP_Tree())
#undef VSW_SAMPLE

template <>
struct VswSample<Image> {
	static Image make(int p_k) {
		DVector<uint8_t> data;
		data.resize(2 * 2 * 3);
		DVector<uint8_t>::Write w = data.write();
		for (int i = 0; i < 12; i++)
			w[i] = uint8_t(p_k * 7 + i);
		return Image(2, 2, 0, Image::FORMAT_RGB, data);
	}
};
template <>
struct VswSample<Array> {
	static Array make(int p_k) {
		Array a;
		a.push_back(p_k);
		a.push_back(String("item"));
		return a;
	}
};
template <>
struct VswSample<VisualServer::ViewportRect> {
	static VisualServer::ViewportRect make(int p_k) {
		VisualServer::ViewportRect r;
		r.x = p_k;
		r.y = p_k + 1;
		r.width = 640;
		r.height = 480;
		return r;
	}
};
template <>
struct VswSample<List<PropertyInfo>> {
	static List<PropertyInfo> make(int p_k) {
		List<PropertyInfo> list;
		list.push_back(PropertyInfo(Variant::INT, String("param_") + itos(p_k)));
		return list;
	}
};
template <class T>
struct VswSample<DVector<T>> {
	static DVector<T> make(int p_k) {
		DVector<T> v;
		for (int i = 0; i <= p_k % 4; i++)
			v.push_back(VswSample<T>::make(p_k + i));
		return v;
	}
};
template <class T>
struct VswSample<Vector<T>> {
	static Vector<T> make(int p_k) {
		Vector<T> v;
		for (int i = 0; i <= p_k % 4; i++)
			v.push_back(VswSample<T>::make(p_k + i));
		return v;
	}
};
// Pointer arguments point at data that lives as long as the process.
template <class T>
struct VswSample<const T *> {
	static const T *make(int p_k) {
		// Made once, thread-safely, by the first caller.
		static const std::vector<T> values = [] {
			std::vector<T> v;
			for (int i = 0; i < 16; i++)
				v.push_back(VswSample<T>::make(i));
			return v;
		}();
		return &values[p_k % 16];
	}
};

template <class T>
std::decay_t<T> vsw_sample(int p_k) {
	return VswSample<std::decay_t<T>>::make(p_k);
}

// The value the recording server answers for the call named p_name.
inline int vsw_seed(const char *p_name) {
	uint32_t h = 2166136261u;
	for (const char *c = p_name; *c; c++)
		h = (h ^ uint8_t(*c)) * 16777619u;
	return int(h % 1000);
}

// ---------------------------------------------------------------------------
// The recording server

class RecordingVisualServer : public VisualServer {
	OV_CLASS(RecordingVisualServer, VisualServer);

public:
	struct Call {
		std::string name;
		Thread::ID thread;
		std::string args;
	};

	mutable std::mutex log_mutex;
	std::vector<Call> log;
	std::atomic<uint32_t> next_handle{ 1 << 20 };
	std::atomic<bool> changed{ false };
	// Called, when set, inside every recorded call (after it is logged).
	void (*on_call)(const char *p_name) = nullptr;

	void record(const char *p_name, std::string p_args) const {
		{
			std::lock_guard<std::mutex> lock(log_mutex);
			const_cast<RecordingVisualServer *>(this)->log.push_back(Call{ p_name, Thread::get_caller_ID(), std::move(p_args) });
		}
		if (on_call)
			on_call(p_name);
	}
	std::vector<Call> calls() const {
		std::lock_guard<std::mutex> lock(log_mutex);
		return log;
	}
	void clear_log() {
		std::lock_guard<std::mutex> lock(log_mutex);
		log.clear();
	}
	int count(const std::string &p_name) const {
		std::lock_guard<std::mutex> lock(log_mutex);
		int n = 0;
		for (const Call &c : log)
			n += c.name == p_name;
		return n;
	}

	template <class... A>
	static std::string args_text(const A &...p_args) {
		std::string out;
		((out += (out.empty() ? "" : ", ") + vsw_describe(p_args)), ...);
		return out;
	}

#define VS_PUSH0(m) \
	void m() override { record(#m, ""); }
#define VS_PUSH1(m, T1) \
	void m(T1 p1) override { record(#m, args_text(p1)); }
#define VS_PUSH2(m, T1, T2) \
	void m(T1 p1, T2 p2) override { record(#m, args_text(p1, p2)); }
#define VS_PUSH3(m, T1, T2, T3) \
	void m(T1 p1, T2 p2, T3 p3) override { record(#m, args_text(p1, p2, p3)); }
#define VS_PUSH4(m, T1, T2, T3, T4) \
	void m(T1 p1, T2 p2, T3 p3, T4 p4) override { record(#m, args_text(p1, p2, p3, p4)); }
#define VS_PUSH5(m, T1, T2, T3, T4, T5) \
	void m(T1 p1, T2 p2, T3 p3, T4 p4, T5 p5) override { record(#m, args_text(p1, p2, p3, p4, p5)); }
#define VS_PUSH6(m, T1, T2, T3, T4, T5, T6) \
	void m(T1 p1, T2 p2, T3 p3, T4 p4, T5 p5, T6 p6) override { record(#m, args_text(p1, p2, p3, p4, p5, p6)); }
#define VS_PUSH7(m, T1, T2, T3, T4, T5, T6, T7) \
	void m(T1 p1, T2 p2, T3 p3, T4 p4, T5 p5, T6 p6, T7 p7) override { record(#m, args_text(p1, p2, p3, p4, p5, p6, p7)); }
#define VS_RET0(R, m) \
	R m() override { record(#m, ""); return vsw_sample<R>(vsw_seed(#m)); }
#define VS_RET1(R, m, T1) \
	R m(T1 p1) override { record(#m, args_text(p1)); return vsw_sample<R>(vsw_seed(#m)); }
#define VS_RET2(R, m, T1, T2) \
	R m(T1 p1, T2 p2) override { record(#m, args_text(p1, p2)); return vsw_sample<R>(vsw_seed(#m)); }
#define VS_RET3(R, m, T1, T2, T3) \
	R m(T1 p1, T2 p2, T3 p3) override { record(#m, args_text(p1, p2, p3)); return vsw_sample<R>(vsw_seed(#m)); }
#define VS_SYNC2(m, T1, T2) \
	void m(T1 p1, T2 p2) override { record(#m, args_text(p1)); p2->push_back(PropertyInfo(Variant::REAL, #m)); }

	VS_WRAP_CALLS_ALL

#undef VS_PUSH0
#undef VS_PUSH1
#undef VS_PUSH2
#undef VS_PUSH3
#undef VS_PUSH4
#undef VS_PUSH5
#undef VS_PUSH6
#undef VS_PUSH7
#undef VS_RET0
#undef VS_RET1
#undef VS_RET2
#undef VS_RET3
#undef VS_SYNC2

	RID texture_create() override {
		RID rid = VswFakeRIDs::get().make(next_handle++);
		record("texture_create", vsw_describe(rid));
		return rid;
	}
	RID mesh_create() override {
		RID rid = VswFakeRIDs::get().make(next_handle++);
		record("mesh_create", vsw_describe(rid));
		return rid;
	}
	bool has_feature(Features p_feature) override {
		record("has_feature", args_text(p_feature));
		return p_feature == FEATURE_NEEDS_RELOAD_HOOK;
	}
	void init() override { record("init", ""); }
	void finish() override { record("finish", ""); }
	void draw() override {
		record("draw", "");
		changed = false;
	}
	void sync() override { record("sync", ""); }
	bool has_changed() const override {
		record("has_changed", "");
		return changed.load();
	}
};
