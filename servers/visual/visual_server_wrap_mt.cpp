#include "servers/visual/visual_server_wrap_mt.h"

#include "core/array.h"
#include "core/error_macros.h"
#include "core/globals.h"
#include "core/os/memory.h"
#include "core/os/os.h"
#include "core/print_string.h"
#include "core/variant.h"

#include <chrono>
#include <thread>

// The rendering context follows the server thread: the initialising thread
// gives it up before the render thread starts, the render thread gives it
// up once the wrapped server has finished, and the finishing thread takes
// it back, so whatever tears down the context afterwards finds it where
// thread model 1 would have left it.

static void _vsw_delay_usec(uint32_t p_usec) {
	if (OS::get_singleton())
		OS::get_singleton()->delay_usec(p_usec);
	else
		std::this_thread::sleep_for(std::chrono::microseconds(p_usec));
}

static void _vsw_make_rendering_thread() {
	if (OS::get_singleton())
		OS::get_singleton()->make_rendering_thread();
}

static void _vsw_release_rendering_thread() {
	if (OS::get_singleton())
		OS::get_singleton()->release_rendering_thread();
}

// A pool size from the settings: at least one handle per refill, or a taker
// would find the pool as empty after its refill as before it.
static int _vsw_pool_size(const char *p_key, int p_default) {
	int size = GLOBAL_DEF(p_key, p_default);
	return size < 1 ? 1 : size;
}

class VisualServerWrapMT::ServingLock : public Mutex {
	Mutex *inner;
	VisualServerWrapMT *wrapper;

public:
	ServingLock(Mutex *p_inner, VisualServerWrapMT *p_wrapper) :
			inner(p_inner), wrapper(p_wrapper) {}
	~ServingLock() { memdelete(inner); }

	void lock() override {
		if (wrapper->with_render_thread || !wrapper->_on_server_thread()) {
			inner->lock();
			return;
		}
		while (inner->try_lock() != OK) {
			wrapper->_run_queued();
			std::this_thread::yield();
		}
	}
	void unlock() override { inner->unlock(); }
	Error try_lock() override { return inner->try_lock(); }
};

VisualServerWrapMT::VisualServerWrapMT(VisualServer *p_wrapped_server, bool p_with_render_thread) :
		wrapped_server(p_wrapped_server),
		call_queue(p_with_render_thread),
		server_thread_id(0),
		render_thread_ready(false),
		with_render_thread(p_with_render_thread),
		finished(false) {
	pool_lock = Mutex::create(true);
	Mutex *inner = Mutex::create(true);
	if (inner)
		base_lock = memnew(ServingLock(inner, this));
	cache_lock = base_lock;
	texture_pool_size = _vsw_pool_size("render/thread_textures_prealloc", 5);
	mesh_pool_size = _vsw_pool_size("core/rid_pool_prealloc", 20);
	wait_server.user = this;
	wait_server.serves_caller = _wait_serves_caller;
	wait_server.serve = _wait_serve;
	wait_server.wake = _wait_wake;
	if (!with_render_thread)
		_serve_here();
}

void VisualServerWrapMT::_serve_here() {
	server_thread_id = Thread::get_caller_ID();
	call_queue.set_wakes_serving_waits(true);
	Thread::install_wait_server(&wait_server);
}

VisualServerWrapMT::~VisualServerWrapMT() {
	Thread::uninstall_wait_server(&wait_server);
	// Deleted without finish: the render thread still uses the wrapped
	// server and the queue, so it is stopped first.
	if (render_thread)
		finish();
	if (draw_lock)
		memdelete(draw_lock);
	if (frame_drawn)
		memdelete(frame_drawn);
	if (wrapped_server)
		memdelete(wrapped_server); // with the object model's pre-delete step
	if (pool_lock)
		memdelete(pool_lock);
	cache_lock = nullptr;
	if (base_lock)
		memdelete(base_lock);
	// call_queue's destructor destroys what is still queued and releases
	// the callers waiting for it.
}

bool VisualServerWrapMT::_refused() const {
	if (!finished.load())
		return false;
	PRINT_ERROR("The visual server has finished: nothing runs calls from this thread any more.");
	return true;
}

Array VisualServerWrapMT::_queued_copy(const Array &p_array) {
	if (!p_array.is_shared())
		return p_array; // copy-on-write already
	Array copy;
	copy.resize(p_array.size());
	for (int i = 0; i < p_array.size(); i++)
		copy[i] = p_array[i];
	return copy;
}

// ---------------------------------------------------------------------------
// Lifecycle

void VisualServerWrapMT::init() {
	if (!with_render_thread) {
		wrapped_server->init();
		return;
	}
	if (render_thread) {
		// Initialised again (the window changed): on the server thread.
		_push(&VisualServer::init);
		return;
	}
	CHECK_COND(finished.load());

	draw_lock = Mutex::create(true);
	frame_drawn = Semaphore::create();
	print_line("CREATING RENDER THREAD");
	_vsw_release_rendering_thread();
	render_thread = Thread::create(_thread_callback, this);
	if (!render_thread) {
		// No thread to render on: this thread renders, as in thread model 1.
		// What was queued so far runs at its first sync.
		PRINT_ERROR("Cannot start the render thread: rendering on the calling thread.");
		_vsw_make_rendering_thread();
		memdelete(draw_lock);
		draw_lock = nullptr;
		if (frame_drawn)
			memdelete(frame_drawn);
		frame_drawn = nullptr;
		with_render_thread = false;
		_serve_here();
		wrapped_server->init();
		return;
	}
	print_line("STARTING RENDER THREAD");
	while (!render_thread_ready.load())
		_vsw_delay_usec(1000);
	print_line("DONE RENDER THREAD");
}

// Calls the render thread runs per wait at most; exit_requested is looked
// at between batches (calls behind the exit request run either way).
static const int RENDER_BATCH = 64;

void VisualServerWrapMT::_thread_callback(void *p_user) {
	static_cast<VisualServerWrapMT *>(p_user)->thread_loop();
}

void VisualServerWrapMT::thread_loop() {
	server_thread_id = Thread::get_caller_ID();
	_vsw_make_rendering_thread();
	wrapped_server->init();
	exit_requested = false;
	render_thread_ready = true;

	while (!exit_requested)
		call_queue.wait_and_run_unlocked(RENDER_BATCH);
	// Calls queued behind the exit request still run.
	while (call_queue.run_next_unlocked()) {
	}

	wrapped_server->finish();
	_vsw_release_rendering_thread();
}

void VisualServerWrapMT::thread_exit() {
	exit_requested = true;
}

void VisualServerWrapMT::draw() {
	if (!with_render_thread) {
		wrapped_server->draw();
		return;
	}
	if (_refused() || !draw_lock)
		return;
	draw_lock->lock();
	while (pending_draws > 0 && frame_drawn) {
		draw_waiters++;
		draw_lock->unlock();
		frame_drawn->wait();
		draw_lock->lock();
	}
	pending_draws++;
	draw_lock->unlock();
	call_queue.push(this, &VisualServerWrapMT::thread_draw);
}

void VisualServerWrapMT::thread_draw() {
	// Drawn after everything queued before it.
	wrapped_server->draw();
	_frame_done();
}

void VisualServerWrapMT::_frame_done() {
	draw_lock->lock();
	pending_draws--;
	const int waiters = draw_waiters;
	draw_waiters = 0;
	draw_lock->unlock();
	for (int i = 0; i < waiters; i++)
		frame_drawn->post();
}

void VisualServerWrapMT::_run_queued() {
	call_queue.run_queued_unlocked();
}

bool VisualServerWrapMT::_wait_serves_caller(void *p_wrapper) {
	VisualServerWrapMT *self = static_cast<VisualServerWrapMT *>(p_wrapper);
	return !self->with_render_thread && !self->finished.load() && self->_on_server_thread();
}

void VisualServerWrapMT::_wait_serve(void *p_wrapper, bool p_sleep) {
	VisualServerWrapMT *self = static_cast<VisualServerWrapMT *>(p_wrapper);
	if (p_sleep)
		self->call_queue.wait_for_command();
	self->_run_queued();
}

void VisualServerWrapMT::_wait_wake(void *p_wrapper) {
	VisualServerWrapMT *self = static_cast<VisualServerWrapMT *>(p_wrapper);
	self->call_queue.push(self, &VisualServerWrapMT::_wake_nothing);
}

void VisualServerWrapMT::sync() {
	if (with_render_thread)
		return; // the render thread runs calls as they come
	_run_queued();
}

bool VisualServerWrapMT::has_changed() const {
	if (_on_server_thread())
		return wrapped_server->has_changed();
	if (_refused())
		return false;
	bool changed = false;
	call_queue.push_and_ret(wrapped_server, &VisualServer::has_changed, &changed);
	return changed;
}

void VisualServerWrapMT::finish() {
	CHECK_COND(finished.load());
	// The base bodies' handles and the pooled ones were made by the wrapped
	// server: released there, before it finishes (queued ahead of the exit
	// request with a render thread, at once without one).
	{
		MutexLock lock(base_lock);
		_free_internal_rids();
	}
	{
		MutexLock lock(pool_lock);
		for (const List<RID>::Element *e = texture_pool.front(); e; e = e->next())
			free(e->get());
		texture_pool.clear();
		for (const List<RID>::Element *e = mesh_pool.front(); e; e = e->next())
			free(e->get());
		mesh_pool.clear();
	}

	if (render_thread) {
		call_queue.push(this, &VisualServerWrapMT::thread_exit);
		finished = true;
		Thread::wait_to_finish(render_thread);
		memdelete(render_thread);
		render_thread = nullptr;
		_vsw_make_rendering_thread();
	} else {
		wrapped_server->finish();
		finished = true;
	}
	if (draw_lock) {
		memdelete(draw_lock);
		draw_lock = nullptr;
	}
	if (frame_drawn) {
		memdelete(frame_drawn);
		frame_drawn = nullptr;
	}
}

// ---------------------------------------------------------------------------
// Pooled handles

int VisualServerWrapMT::textureallocn() {
	// Runs on the server thread while the taker holds pool_lock and waits.
	for (int i = 0; i < texture_pool_size; i++)
		texture_pool.push_back(wrapped_server->texture_create());
	return 0;
}

int VisualServerWrapMT::meshallocn() {
	for (int i = 0; i < mesh_pool_size; i++)
		mesh_pool.push_back(wrapped_server->mesh_create());
	return 0;
}

RID VisualServerWrapMT::_pooled(List<RID> &p_pool, int (VisualServerWrapMT::*p_refill)(), RID (VisualServer::*p_create)()) {
	if (_on_server_thread())
		return (wrapped_server->*p_create)();
	if (_refused())
		return RID();
	MutexLock lock(pool_lock);
	if (p_pool.empty()) {
		int done = 0;
		call_queue.push_and_ret(this, p_refill, &done);
	}
	CHECK_COND_V(p_pool.empty(), RID());
	RID rid = p_pool.front()->get();
	p_pool.pop_front();
	return rid;
}

RID VisualServerWrapMT::texture_create() {
	return _pooled(texture_pool, &VisualServerWrapMT::textureallocn, &VisualServer::texture_create);
}

RID VisualServerWrapMT::mesh_create() {
	return _pooled(mesh_pool, &VisualServerWrapMT::meshallocn, &VisualServer::mesh_create);
}
