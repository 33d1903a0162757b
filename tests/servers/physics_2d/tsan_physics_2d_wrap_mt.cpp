// Thread model 2 under ThreadSanitizer: the 2D physics engine behind its
// thread wrapper with a physics thread of its own, driven as the main loop
// drives it (sync, query flush, end of sync, step) while a second thread
// keeps calling the server (setters that queue, getters that wait). The
// engine's physics sources and the wrapper are compiled into this program
// with -fsanitize=thread (bench/servers/CMakeLists.txt, release build with
// benchmarks: `make build-bench`, then build/release/bench/servers/
// tsan_physics_2d); the core and the drivers are linked uninstrumented, so
// their own memory is not watched, but their locks and threads are. Exits 0
// when the run ends with the same state hash as the engine called directly;
// a race report makes ThreadSanitizer exit with 66.

#include "core/os/mutex.h"
#include "core/os/thread.h"
#include "core/rid.h"
#include "core/string_db.h"
#include "drivers/unix/os_unix.h"
#include "servers/physics_2d/physics_2d_server_sw.h"
#include "servers/physics_2d/physics_2d_server_wrap_mt.h"

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <thread>
#include <vector>

namespace {

using PS = Physics2DServer;

uint64_t tsan_fnv1a(uint64_t p_hash, const void *p_data, size_t p_len) {
	const uint8_t *b = static_cast<const uint8_t *>(p_data);
	for (size_t i = 0; i < p_len; i++)
		p_hash = (p_hash ^ b[i]) * 1099511628211ULL;
	return p_hash;
}

// A small pile of boxes and circles on a floor with a pinned pendulum and
// an area, 240 steps; the hash of every pose and velocity after the last.
// p_side, when given, runs beside the steps and calls the server from a
// thread of its own until told to stop.
uint64_t tsan_run(PS *p_ps, bool p_side) {
	RID space = p_ps->space_create();
	p_ps->space_set_active(space, true);
	p_ps->area_set_param(space, PS::AREA_PARAM_GRAVITY, 98);
	p_ps->area_set_param(space, PS::AREA_PARAM_GRAVITY_VECTOR, Vector2(0, 1));
	std::vector<RID> rids, bodies;
	auto body = [&](PS::BodyMode p_mode, RID p_shape, const Vector2 &p_pos) {
		RID b = p_ps->body_create(p_mode, false);
		p_ps->body_add_shape(b, p_shape, Matrix32());
		p_ps->body_set_state(b, PS::BODY_STATE_TRANSFORM, Matrix32(0, p_pos));
		p_ps->body_set_space(b, space);
		rids.push_back(b);
		if (p_mode != PS::BODY_MODE_STATIC)
			bodies.push_back(b);
		return b;
	};
	RID floor = p_ps->shape_create(PS::SHAPE_RECTANGLE);
	p_ps->shape_set_data(floor, Vector2(300, 10));
	RID box = p_ps->shape_create(PS::SHAPE_RECTANGLE);
	p_ps->shape_set_data(box, Vector2(8, 8));
	RID ball = p_ps->shape_create(PS::SHAPE_CIRCLE);
	p_ps->shape_set_data(ball, 6.0f);
	body(PS::BODY_MODE_STATIC, floor, Vector2(0, 10));
	for (int i = 0; i < 40; i++)
		body(PS::BODY_MODE_RIGID, i % 2 ? box : ball, Vector2(-100 + (i % 10) * 20.0f, -20 - (i / 10) * 20.0f));
	RID bob = body(PS::BODY_MODE_RIGID, ball, Vector2(150, -100));
	rids.push_back(p_ps->pin_joint_create(Vector2(150, -150), bob, RID()));
	RID area = p_ps->area_create();
	p_ps->area_add_shape(area, box, Matrix32());
	p_ps->area_set_transform(area, Matrix32(0, Vector2(0, -40)));
	p_ps->area_set_space(area, space);
	rids.push_back(area);

	std::atomic<bool> stop{ false };
	std::thread side;
	if (p_side) {
		// Calls that change nothing the hash sees: a setter that queues and
		// a getter that waits for the physics thread.
		side = std::thread([&]() {
			int n = 0;
			while (!stop.load()) {
				p_ps->body_set_param(rids[0], PS::BODY_PARAM_FRICTION, 1.0f);
				(void)p_ps->body_get_param(rids[0], PS::BODY_PARAM_FRICTION);
				(void)p_ps->body_get_state(bodies[n++ % bodies.size()], PS::BODY_STATE_TRANSFORM);
			}
		});
	}
	for (int i = 0; i < 240; i++) {
		p_ps->sync();
		p_ps->flush_queries();
		Physics2DDirectSpaceState::RayResult r;
		p_ps->space_get_direct_state(space)->intersect_ray(Vector2(-300, -5), Vector2(300, -5), r, Set<RID>(), 0xFFFFFFFF, Physics2DDirectSpaceState::TYPE_MASK_COLLISION);
		p_ps->end_sync();
		p_ps->step(1.0f / 60);
	}
	// The side thread stops before the window opens: inside it, its calls
	// wait for the window to close.
	stop.store(true);
	if (side.joinable())
		side.join();
	p_ps->sync();
	uint64_t h = 1469598103934665603ULL;
	for (RID b : bodies) {
		Matrix32 t = p_ps->body_get_state(b, PS::BODY_STATE_TRANSFORM);
		Vector2 v = p_ps->body_get_state(b, PS::BODY_STATE_LINEAR_VELOCITY);
		h = tsan_fnv1a(h, &t, sizeof(t));
		h = tsan_fnv1a(h, &v, sizeof(v));
	}
	p_ps->end_sync();
	for (size_t i = rids.size(); i-- > 0;)
		p_ps->free(rids[i]);
	p_ps->free(ball);
	p_ps->free(box);
	p_ps->free(floor);
	p_ps->free(space);
	return h;
}

} // namespace

int main() {
	OS_Unix *os = new OS_Unix; // lives for the whole process
	os->initialize_core();
	_global_mutex = Mutex::create(true);
	Thread::_main_thread_id = Thread::get_caller_ID();
	StringName::setup();
	RID_OwnerBase::init_rid();

	Physics2DServerSW *direct = memnew(Physics2DServerSW);
	direct->init();
	uint64_t expected = tsan_run(direct, false);
	direct->finish();
	memdelete(direct);

	Physics2DServerSW *inner = memnew(Physics2DServerSW);
	Physics2DServerWrapMT *wrap = memnew(Physics2DServerWrapMT(inner, true));
	wrap->init();
	uint64_t threaded = tsan_run(wrap, true);
	wrap->finish();
	memdelete(wrap);

	if (threaded != expected) {
		fprintf(stderr, "thread model 2: state hash %016llx, directly %016llx\n", (unsigned long long)threaded, (unsigned long long)expected);
		return 1;
	}
	printf("thread model 2: the same state hash as directly (%016llx)\n", (unsigned long long)expected);
	return 0;
}
