#pragma once

// The wrapper's table of forwarded calls (servers/visual/
// visual_server_wrap_mt_calls.h) as a list of calls to make: each entry calls
// its operation on a visual server with sample arguments (vsw_sample, the
// k-th set), and tells the text the recording server must log for them and
// the answer it must hand back (tests/support/recording_visual_server.h).

#include "tests/support/recording_visual_server.h"

#include <string>
#include <vector>

// The forwarding kinds: queued and returning at once, queued and waiting
// for the answer, queued and waiting for a list to be filled.
enum VswKind {
	VSW_PUSH,
	VSW_RET,
	VSW_SYNC,
};

// One forwarded call made with samples: what was sent and what must come back.
struct VswEntry {
	const char *name;
	VswKind kind;
	int args;
	std::string (*call)(VisualServer *, int);
	std::string (*sent)(int);
	std::string (*answer)();
};

inline std::string vsw_none() {
	return std::string();
}
inline std::string vsw_none_k(int) {
	return std::string();
}

#define S(T, i) vsw_sample<T>(p_k + i)
#define VS_PUSH0(m) { #m, VSW_PUSH, 0, [](VisualServer *vs, int) { vs->m(); return std::string(); }, vsw_none_k, vsw_none },
#define VS_PUSH1(m, T1) { #m, VSW_PUSH, 1, [](VisualServer *vs, int p_k) { vs->m(S(T1, 1)); return std::string(); }, [](int p_k) { return RecordingVisualServer::args_text(S(T1, 1)); }, vsw_none },
#define VS_PUSH2(m, T1, T2) { #m, VSW_PUSH, 2, [](VisualServer *vs, int p_k) { vs->m(S(T1, 1), S(T2, 2)); return std::string(); }, [](int p_k) { return RecordingVisualServer::args_text(S(T1, 1), S(T2, 2)); }, vsw_none },
#define VS_PUSH3(m, T1, T2, T3) { #m, VSW_PUSH, 3, [](VisualServer *vs, int p_k) { vs->m(S(T1, 1), S(T2, 2), S(T3, 3)); return std::string(); }, [](int p_k) { return RecordingVisualServer::args_text(S(T1, 1), S(T2, 2), S(T3, 3)); }, vsw_none },
#define VS_PUSH4(m, T1, T2, T3, T4) { #m, VSW_PUSH, 4, [](VisualServer *vs, int p_k) { vs->m(S(T1, 1), S(T2, 2), S(T3, 3), S(T4, 4)); return std::string(); }, [](int p_k) { return RecordingVisualServer::args_text(S(T1, 1), S(T2, 2), S(T3, 3), S(T4, 4)); }, vsw_none },
#define VS_PUSH5(m, T1, T2, T3, T4, T5) { #m, VSW_PUSH, 5, [](VisualServer *vs, int p_k) { vs->m(S(T1, 1), S(T2, 2), S(T3, 3), S(T4, 4), S(T5, 5)); return std::string(); }, [](int p_k) { return RecordingVisualServer::args_text(S(T1, 1), S(T2, 2), S(T3, 3), S(T4, 4), S(T5, 5)); }, vsw_none },
#define VS_PUSH6(m, T1, T2, T3, T4, T5, T6) { #m, VSW_PUSH, 6, [](VisualServer *vs, int p_k) { vs->m(S(T1, 1), S(T2, 2), S(T3, 3), S(T4, 4), S(T5, 5), S(T6, 6)); return std::string(); }, [](int p_k) { return RecordingVisualServer::args_text(S(T1, 1), S(T2, 2), S(T3, 3), S(T4, 4), S(T5, 5), S(T6, 6)); }, vsw_none },
#define VS_PUSH7(m, T1, T2, T3, T4, T5, T6, T7) { #m, VSW_PUSH, 7, [](VisualServer *vs, int p_k) { vs->m(S(T1, 1), S(T2, 2), S(T3, 3), S(T4, 4), S(T5, 5), S(T6, 6), S(T7, 7)); return std::string(); }, [](int p_k) { return RecordingVisualServer::args_text(S(T1, 1), S(T2, 2), S(T3, 3), S(T4, 4), S(T5, 5), S(T6, 6), S(T7, 7)); }, vsw_none },
#define VSW_ANSWER(R, m) [] { return vsw_describe(vsw_sample<R>(vsw_seed(#m))); }
#define VS_RET0(R, m) { #m, VSW_RET, 0, [](VisualServer *vs, int) { return vsw_describe(vs->m()); }, vsw_none_k, VSW_ANSWER(R, m) },
#define VS_RET1(R, m, T1) { #m, VSW_RET, 1, [](VisualServer *vs, int p_k) { return vsw_describe(vs->m(S(T1, 1))); }, [](int p_k) { return RecordingVisualServer::args_text(S(T1, 1)); }, VSW_ANSWER(R, m) },
#define VS_RET2(R, m, T1, T2) { #m, VSW_RET, 2, [](VisualServer *vs, int p_k) { return vsw_describe(vs->m(S(T1, 1), S(T2, 2))); }, [](int p_k) { return RecordingVisualServer::args_text(S(T1, 1), S(T2, 2)); }, VSW_ANSWER(R, m) },
#define VS_RET3(R, m, T1, T2, T3) { #m, VSW_RET, 3, [](VisualServer *vs, int p_k) { return vsw_describe(vs->m(S(T1, 1), S(T2, 2), S(T3, 3))); }, [](int p_k) { return RecordingVisualServer::args_text(S(T1, 1), S(T2, 2), S(T3, 3)); }, VSW_ANSWER(R, m) },
#define VS_SYNC2(m, T1, T2) { #m, VSW_SYNC, 2, [](VisualServer *vs, int p_k) { List<PropertyInfo> list; vs->m(S(T1, 1), &list); return vsw_describe(list); }, [](int p_k) { return RecordingVisualServer::args_text(S(T1, 1)); }, [] { return std::string("[" #m ";]"); } },

// Expanded inside a class of the visual server's family, where the table's
// unqualified type names (ShaderMode, CubeMapSide...) resolve. Never made.
struct VswTable : public VisualServer {
	static const std::vector<VswEntry> &entries() {
		static const std::vector<VswEntry> table = { VS_WRAP_CALLS_ALL };
		return table;
	}
};

#undef S
#undef VS_PUSH0
#undef VS_PUSH1
#undef VS_PUSH2
#undef VS_PUSH3
#undef VS_PUSH4
#undef VS_PUSH5
#undef VS_PUSH6
#undef VS_PUSH7
#undef VSW_ANSWER
#undef VS_RET0
#undef VS_RET1
#undef VS_RET2
#undef VS_RET3
#undef VS_SYNC2

