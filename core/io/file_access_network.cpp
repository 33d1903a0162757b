/*
 * File operations become requests on one shared connection, and the answers become file state. A
 * caller writes its command under `client_lock`, posts `request_semaphore` and sleeps on its own
 * `reply_semaphore`; the worker flushes queued page requests, reads one reply and routes it by
 * file ID. Reads go page by page: `get_buffer` queues missing pages, sleeps on `page_semaphore`
 * and copies from the pages held. Locks nest in the order `client_lock`, `page_lock`,
 * `queue_lock`; the reverse order can deadlock. The client has to exist before a file is
 * constructed, since the constructor takes the file's ID from it.
 */
#include "core/io/file_access_network.h"

#include "core/globals.h"
#include "core/io/ip.h"
#include "core/os/os.h"
#include "core/print_string.h"

#include <cstring>

// No name in the error table: "no connection was made".
static const Error CONNECTION_NOT_MADE = (Error)25;

static void _report(const char *p_function, int p_line, const String &p_text) {
	_err_print_error(p_function, "core/io/file_access_network", p_line, p_text);
}

// Without an OS object the time stays at 0, so limits computed from it do not run out.
static uint64_t _now_usec() {
	return OS::get_singleton() ? OS::get_singleton()->get_ticks_usec() : 0;
}

static void _sleep_usec(uint32_t p_usec) {
	if (OS::get_singleton()) {
		OS::get_singleton()->delay_usec(p_usec);
	}
}

FileAccessNetworkClient *FileAccessNetworkClient::singleton = nullptr;

FileAccessNetworkClient::FileAccessNetworkClient() {
	request_semaphore = Semaphore::create();
	client_lock = Mutex::create(true);
	queue_lock = Mutex::create(true);
	stream = StreamPeerTCP::create_ref();
	io = stream;
	singleton = this;
}

FileAccessNetworkClient::~FileAccessNetworkClient() {
	if (worker) {
		// The flag is set before the post because the worker tests it right after waking. A worker
		// busy with a reply sees it in `_get_exact` when a read brings nothing. The locks and the
		// semaphore may go only after the join, as the worker uses them until then.
		quit_requested = true;
		request_semaphore->post();
		Thread::wait_to_finish(worker);
		memdelete(worker);
		worker = nullptr;
	}
	memdelete(queue_lock);
	memdelete(client_lock);
	memdelete(request_semaphore);
	io = Ref<StreamPeer>();
	stream = Ref<StreamPeerTCP>();
	accesses.clear();
	pending_blocks.clear();
	if (singleton == this) {
		singleton = nullptr;
	}
}

void FileAccessNetworkClient::set_timeouts(uint64_t p_connect_usec, uint64_t p_reply_usec) {
	connect_timeout_usec = p_connect_usec;
	reply_timeout_usec = p_reply_usec;
}

void FileAccessNetworkClient::lock_mutex() {
	client_lock->lock();
	// Changed only while the lock is held; the count serves nothing but a trace line.
	lock_depth++;
}

void FileAccessNetworkClient::unlock_mutex() {
	lock_depth--;
	client_lock->unlock();
}

// Sends the lowest byte first whatever the host's byte order: 258 goes out as 2, 1, 0, 0. A
// failure only sets `write_failed`, so a caller can write a whole request and test once at its
// end.
void FileAccessNetworkClient::put_32(int32_t p_value) {
	uint8_t buf[4];
	for (int i = 0; i < 4; i++) {
		buf[i] = (uint8_t)((uint32_t)p_value >> (i * 8));
	}
	if (io.is_null() || io->put_data(buf, 4) != OK) {
		write_failed = true;
	}
	print_line("put32: " + itos(p_value));
}

void FileAccessNetworkClient::put_64(int64_t p_value) {
	uint8_t buf[8];
	for (int i = 0; i < 8; i++) {
		buf[i] = (uint8_t)((uint64_t)p_value >> (i * 8));
	}
	if (io.is_null() || io->put_data(buf, 8) != OK) {
		write_failed = true;
	}
	print_line("put64: " + itos(p_value));
}

void FileAccessNetworkClient::_put_path(const String &p_path) {
	CharString utf8 = p_path.utf8();
	// The count is in UTF-8 bytes, not characters: a path of one "é" sends 2. An empty path sends
	// just the count 0.
	int len = utf8.length();
	put_32(len);
	if (len > 0 && (io.is_null() || io->put_data((const uint8_t *)utf8.get_data(), len) != OK)) {
		write_failed = true;
	}
}

Error FileAccessNetworkClient::_get_exact(uint8_t *p_buffer, int p_bytes) {
	if (io.is_null()) {
		return ERR_UNCONFIGURED;
	}
	// One deadline covers all of p_bytes and arriving data does not extend it. It is tested only
	// when a read brings nothing, so a block that keeps flowing is not cut off.
	uint64_t deadline = _now_usec() + reply_timeout_usec;
	int done = 0;
	while (done < p_bytes) {
		int got = 0;
		Error err = io->get_partial_data(p_buffer + done, p_bytes - done, got);
		if (err != OK) {
			return err;
		}
		// A count outside the range asked for would move `done` past the caller's buffer.
		if (got < 0 || got > p_bytes - done) {
			return ERR_BUG;
		}
		done += got;
		if (done == p_bytes) {
			break;
		}
		if (got == 0) {
			// A socket that the server closed reads as no data with the
			// peer gone; anything else is waited for, up to the limit.
			if (io == stream && stream->get_status() != StreamPeerTCP::STATUS_CONNECTED) {
				return ERR_FILE_EOF;
			}
			if (quit_requested) {
				return ERR_UNAVAILABLE;
			}
			if (_now_usec() > deadline) {
				return ERR_TIMEOUT;
			}
			_sleep_usec(1000);
		}
	}
	return OK;
}

// Builds the value from the last byte down, so the first byte ends up lowest: 2, 1, 0, 0 gives 1 *
// 256 + 2 = 258. On failure r_value is left as it was.
bool FileAccessNetworkClient::_read_32(int32_t &r_value) {
	uint8_t buf[4];
	if (_get_exact(buf, 4) != OK) {
		return false;
	}
	uint32_t v = 0;
	for (int i = 3; i >= 0; i--) {
		v = (v << 8) | buf[i];
	}
	r_value = (int32_t)v;
	return true;
}

bool FileAccessNetworkClient::_read_64(int64_t &r_value) {
	uint8_t buf[8];
	if (_get_exact(buf, 8) != OK) {
		return false;
	}
	uint64_t v = 0;
	for (int i = 7; i >= 0; i--) {
		v = (v << 8) | buf[i];
	}
	r_value = (int64_t)v;
	return true;
}

// A failed read gives 0 as well, so code that must tell failure from a real 0 uses `_read_32`.
int32_t FileAccessNetworkClient::get_32() {
	int32_t v = 0;
	return _read_32(v) ? v : 0;
}

int64_t FileAccessNetworkClient::get_64() {
	int64_t v = 0;
	return _read_64(v) ? v : 0;
}

Error FileAccessNetworkClient::connect(const String &p_host, int p_port, const String &p_password) {
	IP_Address ip;
	if (p_host.is_valid_ip_address()) {
		ip = IP_Address(p_host);
	} else if (IP::get_singleton()) {
		ip = IP::get_singleton()->resolve_hostname(p_host);
	}

	print_line("IP: " + String(ip) + " port " + itos(p_port));
	// The whole 127.x.x.x range is loopback, so the first field settles it. An address of zero
	// gets no warning and is left to the connect call below.
	if (ip.host != 0 && ip.field[0] != 127) {
		_err_print_error(__FUNCTION__, "core/io/file_access_network", __LINE__,
				"The remote file system at " + String(ip) + " is not on this machine: its password and every file it serves cross the network unencrypted.",
				HANDLER_TYPE_WARNING);
	}

	Error err = stream.is_valid() ? stream->connect(ip, (uint16_t)p_port) : ERR_UNCONFIGURED;
	if (err != OK) {
		_report(__FUNCTION__, __LINE__, "Condition ' err ' is true. returned: err");
		return err;
	}

	// The protocol itself would wait for ever on a host that never answers.
	uint64_t deadline = _now_usec() + connect_timeout_usec;
	while (stream->get_status() == StreamPeerTCP::STATUS_CONNECTING) {
		if (_now_usec() > deadline) {
			stream->disconnect();
			_report(__FUNCTION__, __LINE__, "Timed out connecting to the remote file system.");
			return ERR_TIMEOUT;
		}
		_sleep_usec(1000);
	}
	if (stream->get_status() != StreamPeerTCP::STATUS_CONNECTED) {
		return CONNECTION_NOT_MADE;
	}

	// Only the byte count is traced, never the password's bytes.
	CharString pass = p_password.utf8();
	// Cleared so that the test below judges the writes of this handshake alone.
	write_failed = false;
	put_32(pass.length());
	if (pass.length() > 0 && io->put_data((const uint8_t *)pass.get_data(), pass.length()) != OK) {
		write_failed = true;
	}
	int32_t result = 0;
	// The write flag is tested first: a server that got half a handshake may never answer, and the
	// read would then wait out the full reply limit.
	if (write_failed || !_read_32(result)) {
		stream->disconnect();
		return CONNECTION_NOT_MADE;
	}
	if (result != 0) {
		return ERR_INVALID_PARAMETER;
	}

	// The worker starts only after the handshake; earlier, it and this function could both be
	// reading from the stream.
	worker = Thread::create(_thread_func, this);
	return worker ? OK : ERR_CANT_CREATE;
}

void FileAccessNetworkClient::_thread_func(void *p_user) {
	static_cast<FileAccessNetworkClient *>(p_user)->_thread_func();
}

void FileAccessNetworkClient::_thread_func() {
	if (stream.is_valid() && io == stream) {
		stream->set_nodelay(true);
	}
	if (quit_requested) {
		return;
	}
	while (true) {
		print_line("SEM WAIT - " + itos(request_semaphore->get()));
		request_semaphore->wait();
		if (quit_requested) {
			return;
		}
		print_line("MUTEX LOCK " + itos(lock_depth));
		print_line("POPO");
		print_line("PEPE");
		// The lock is held while requests are sent and one whole reply is read. Commands from
		// other threads therefore wait for the reply to end, and their bytes cannot mix with the
		// worker's requests.
		lock_mutex();
		print_line("MUTEX PASS");

		bool go_on = !broken;
		if (go_on) {
			queue_lock->lock();
			// The first pass sends everything queued, while each request keeps its own post. With
			// 4 pages queued and nothing else going on, the first pass sends 4 requests and reads
			// 1 reply; the next 3 passes send nothing and read 1 reply each.
			while (!pending_blocks.empty()) {
				const BlockRequest &br = pending_blocks.front()->get();
				put_32(br.file_id);
				put_32(REMOTE_READ_BLOCK);
				put_64((int64_t)br.offset);
				put_32(br.block_size);
				// `br` refers into the list, so the entry is removed only after its last field is
				// sent.
				pending_blocks.pop_front();
			}
			queue_lock->unlock();
			// The flag may also come from `close`, which does not test it itself.
			if (write_failed) {
				_break("The connection to the remote file system is lost (a request could not be sent).");
				go_on = false;
			} else {
				print_line("THREAD ITER");
				go_on = _read_reply();
			}
		}
		unlock_mutex();
		if (!go_on || quit_requested) {
			return;
		}
	}
}

void FileAccessNetworkClient::_break(const String &p_reason) {
	if (broken) {
		return;
	}
	// Set before the posts below, because a woken reader tests it to decide whether to sleep
	// again. It also limits the report to the first reason.
	broken = true;
	_report(__FUNCTION__, __LINE__, p_reason);
	// Every file that may sleep on a reply or a page wakes up, sees the
	// broken client and fails; a file that does not sleep keeps a stale post
	// it will never wait for.
	for (Map<int32_t, FileAccessNetwork *>::Element *e = accesses.front(); e; e = e->next()) {
		e->get()->reply_semaphore->post();
		e->get()->page_semaphore->post();
	}
	if (stream.is_valid() && io == stream) {
		stream->disconnect();
	}
}

bool FileAccessNetworkClient::_read_reply() {
	if (broken) {
		return false;
	}
	int32_t id = 0, code = 0;
	if (!_read_32(id) || !_read_32(code)) {
		_break("The remote file system did not answer (connection lost or timed out).");
		return false;
	}
	print_line("GET RESPONSE: " + itos(code));

	Map<int32_t, FileAccessNetwork *>::Element *e = accesses.find(id);
	FileAccessNetwork *fa = e ? e->get() : nullptr;
	// IDs below next_id belonged to files that are gone: only a page they
	// asked for may still arrive. Any other ID was never handed out.
	bool known_id = id >= 0 && id < next_id;

	// Blocks are exempt here: they answer the page queue rather than a waiting command, and may
	// arrive after their file is gone.
	if (code != REPLY_BLOCK) {
		if (!fa) {
			_break("Condition ' !accesses.has(id) ' is true.");
			return false;
		}
		if (fa->expected_reply != code) {
			_break("The remote file system sent reply " + itos(code) + " for file " + itos(id) + ", which asked for none.");
			return false;
		}
	}

	switch (code) {
		case REPLY_OPEN: {
			int32_t status = 0;
			int64_t len = 0;
			// The length follows only a status of 0. Reading it after a failure would swallow the
			// first 8 bytes of the next reply.
			if (!_read_32(status) || (status == 0 && !_read_64(len))) {
				_break("The remote file system did not finish an open reply.");
				return false;
			}
			if (status == 0 && (len < 0 || len > (int64_t)UINT32_MAX)) {
				// Lengths beyond 32 bits would wrap and read as a shorter
				// file: refuse the open instead.
				fa->_respond(0, ERR_FILE_CANT_OPEN);
			} else if (status < 0 || status > ERR_WTF) {
				// Not an error code of this engine.
				fa->_respond(0, ERR_FILE_CANT_OPEN);
			} else {
				fa->_respond(status == 0 ? (uint32_t)len : 0, (Error)status);
			}
			// Cleared here rather than left to the woken caller, so a second reply arriving before
			// that caller runs counts as unasked for.
			fa->expected_reply = -1;
			fa->reply_received = true;
			// The post comes last, since the sleeper goes on to use the fields set above.
			fa->reply_semaphore->post();
		} break;
		case REPLY_BLOCK: {
			int64_t offset = 0;
			int32_t count = 0;
			if (!_read_64(offset) || !_read_32(count)) {
				_break("The remote file system did not finish a block reply.");
				return false;
			}
			if (!fa && !known_id) {
				_break("The remote file system sent a block for file " + itos(id) + ", which does not exist.");
				return false;
			}
			// A file that is gone has no page size to compare with, so the largest one in use
			// bounds the allocation instead.
			uint32_t limit = fa ? fa->page_size : max_page_size;
			if (count < 0 || (uint32_t)count > limit) {
				_break("The remote file system sent a block of " + itos(count) + " bytes; pages hold " + itos(limit) + ".");
				return false;
			}
			// A closed or empty file has no pages, so its block skips this test. The bytes are
			// still read, which keeps the stream at the start of the next reply, and `_set_block`
			// then turns them away.
			if (fa && fa->pages.size() > 0) {
				// An open file takes only the pages it asked for, each whole.
				String fault = fa->_block_fault((uint64_t)offset, count);
				if (fault != "") {
					_break(fault);
					return false;
				}
			}
			Vector<uint8_t> block;
			block.resize(count);
			if (count > 0 && _get_exact(block.ptr(), count) != OK) {
				_break("The remote file system did not finish a block reply.");
				return false;
			}
			if (fa) {
				fa->_set_block((uint32_t)offset, block);
			}
		} break;
		case REPLY_FILE_EXISTS: {
			int32_t v = 0;
			if (!_read_32(v)) {
				_break("The remote file system did not finish a reply.");
				return false;
			}
			fa->reply_value = v != 0 ? 1 : 0;
			fa->expected_reply = -1;
			fa->reply_received = true;
			fa->reply_semaphore->post();
		} break;
		case REPLY_MODIFIED_TIME: {
			int64_t v = 0;
			if (!_read_64(v)) {
				_break("The remote file system did not finish a reply.");
				return false;
			}
			fa->reply_value = (uint64_t)v;
			fa->expected_reply = -1;
			fa->reply_received = true;
			fa->reply_semaphore->post();
		} break;
		default:
			// Unreachable: expected_reply only ever holds codes of the table.
			_break("The remote file system sent the unknown reply " + itos(code) + ".");
			return false;
	}
	return true;
}

// FileAccessNetwork

FileAccessNetwork::FileAccessNetwork() {
	reply_semaphore = Semaphore::create();
	page_semaphore = Semaphore::create();
	page_lock = Mutex::create(true);

	page_size = (uint32_t)(int)GLOBAL_DEF("remote_fs/page_size", 65536);
	page_read_ahead = (int)GLOBAL_DEF("remote_fs/page_read_ahead", 4);
	max_pages = (int)GLOBAL_DEF("remote_fs/max_pages", 20);
	// The page arithmetic divides by it.
	if (page_size < 1) {
		page_size = 1;
	}

	FileAccessNetworkClient *client = FileAccessNetworkClient::singleton;
	// A file made while there is no client keeps the ID -1, and its commands fail without sending
	// anything.
	if (client) {
		client->lock_mutex();
		id = client->next_id++;
		client->accesses[id] = this;
		if (page_size > client->max_page_size) {
			client->max_page_size = page_size;
		}
		client->unlock_mutex();
	}
}

FileAccessNetwork::~FileAccessNetwork() {
	close();
	// Out of the client's table before the semaphores go, so that the worker
	// can no longer post them.
	FileAccessNetworkClient *client = FileAccessNetworkClient::singleton;
	if (client && id >= 0) {
		// Taking the lock also waits out a reply in progress, during which the worker may be using
		// this object.
		client->lock_mutex();
		Map<int32_t, FileAccessNetwork *>::Element *e = client->accesses.find(id);
		if (e && e->get() == this) {
			client->accesses.erase(e);
		}
		client->unlock_mutex();
	}
	memdelete(reply_semaphore);
	memdelete(page_semaphore);
	memdelete(page_lock);
}

void FileAccessNetwork::_expect_reply(int p_reply) {
	FileAccessNetworkClient *client = FileAccessNetworkClient::singleton;
	if (client) {
		client->lock_mutex();
		expected_reply = p_reply;
		reply_received = false;
		client->unlock_mutex();
	}
}

// Writes ID, command and path under one hold of the lock, so the request reaches the stream in one
// piece, then sleeps until the worker or `_break` posts.
bool FileAccessNetwork::_command_with_reply(int p_command, int p_reply, const String &p_path, const char *p_posted) {
	FileAccessNetworkClient *client = FileAccessNetworkClient::singleton;
	if (!client || id < 0) {
		return false;
	}
	client->lock_mutex();
	if (client->broken) {
		client->unlock_mutex();
		return false;
	}
	client->write_failed = false;
	client->put_32(id);
	if (p_command == FileAccessNetworkClient::REMOTE_OPEN) {
		client->accesses[id] = this;
	}
	client->put_32(p_command);
	client->_put_path(p_path);
	if (p_command == FileAccessNetworkClient::REMOTE_OPEN) {
		// Only the cursor state is reset here; the length and page table are set by `_respond`
		// once the server accepts.
		position = 0;
		eof_hit = false;
		connection_lost = false;
		current_page = -1;
		current_page_bytes = nullptr;
	}
	if (client->write_failed) {
		client->_break("The connection to the remote file system is lost (a request could not be sent).");
		client->unlock_mutex();
		return false;
	}
	// Must be set before the lock is released. The worker may still be serving earlier posts and
	// could read this reply before the post below; finding -1 here, it would take the reply as
	// unasked for and break the client.
	expected_reply = p_reply;
	reply_received = false;
	client->unlock_mutex();

	print_line(p_posted);
	client->request_semaphore->post();
	if (p_command == FileAccessNetworkClient::REMOTE_OPEN) {
		print_line("WAIT...");
	}
	reply_semaphore->wait();
	if (p_command == FileAccessNetworkClient::REMOTE_OPEN) {
		print_line("WAIT ENDED...");
	}

	client->lock_mutex();
	// `_break` posts the semaphore without setting this flag, which is how a lost connection is
	// told from an answer.
	bool received = reply_received;
	expected_reply = -1;
	client->unlock_mutex();
	return received;
}

Error FileAccessNetwork::_open(const String &p_path, int p_mode_flags) {
	if (p_mode_flags != READ) {
		_report(__FUNCTION__, __LINE__, "Condition ' p_mode_flags!=READ ' is true. returned: ERR_UNAVAILABLE");
		return ERR_UNAVAILABLE;
	}
	if (opened) {
		close();
	}
	print_line("open: " + p_path);
	if (!_command_with_reply(FileAccessNetworkClient::REMOTE_OPEN, FileAccessNetworkClient::REPLY_OPEN, p_path, "OPEN POST")) {
		return ERR_FILE_CANT_OPEN;
	}
	// The server's code, unless the worker put another in its place, for instance because the page
	// table would be too large.
	return reply_status;
}

void FileAccessNetwork::_respond(uint32_t p_len, Error p_status) {
	print_line("GOT RESPONSE - len: " + itos(p_len) + " status: " + itos(p_status));
	reply_status = p_status;
	if (p_status != OK) {
		return;
	}
	// Rounds up: 65537 bytes in pages of 65536 give (65537 + 65535) / 65536 = 2 pages, and 0 bytes
	// give none. The sum is taken in 64 bits because it could wrap in 32 for lengths near the
	// limit.
	uint64_t page_count = ((uint64_t)p_len + page_size - 1) / page_size;
	if (page_count > MAX_PAGE_COUNT) {
		// The table would be larger than any file this client can read is
		// worth (tiny pages and a huge length from the server).
		_report(__FUNCTION__, __LINE__, "The remote file of " + itos(p_len) + " bytes needs more than " + itos(MAX_PAGE_COUNT) + " pages of " + itos(page_size) + " bytes.");
		reply_status = ERR_OUT_OF_MEMORY;
		return;
	}
	page_lock->lock();
	opened = true;
	total_size = p_len;
	pages.clear();
	pages.resize((int)page_count);
	resident_pages.clear();
	page_lock->unlock();
}

void FileAccessNetwork::close() {
	if (!opened) {
		return;
	}
	print_line("CLOSE");
	FileAccessNetworkClient *client = FileAccessNetworkClient::singleton;
	if (client) {
		// Held until the pages are gone, so the worker cannot be storing a block for this file
		// meanwhile.
		client->lock_mutex();
		if (!client->broken) {
			client->put_32(id);
			// No post follows, because a close has no reply; an extra post would make the worker
			// wait for one that never comes.
			client->put_32(FileAccessNetworkClient::REMOTE_CLOSE);
		}
	}
	page_lock->lock();
	pages.clear();
	resident_pages.clear();
	opened = false;
	current_page = -1;
	current_page_bytes = nullptr;
	page_lock->unlock();
	if (client) {
		client->unlock_mutex();
	}
}

bool FileAccessNetwork::is_open() const {
	return opened;
}

bool FileAccessNetwork::file_exists(const String &p_path) {
	if (!_command_with_reply(FileAccessNetworkClient::REMOTE_FILE_EXISTS, FileAccessNetworkClient::REPLY_FILE_EXISTS, p_path, "FILE EXISTS POST")) {
		// A broken client and a missing file look the same to the caller.
		return false;
	}
	return reply_value != 0;
}

uint64_t FileAccessNetwork::_get_modified_time(const String &p_file) {
	if (!_command_with_reply(FileAccessNetworkClient::REMOTE_MODIFIED_TIME, FileAccessNetworkClient::REPLY_MODIFIED_TIME, p_file, "MODTIME POST")) {
		return 0;
	}
	return reply_value;
}

// `get_buffer` calls this with `page_lock` held, which guards the page's state while it is tested
// and changed.
void FileAccessNetwork::_queue_page(int p_page) const {
	if (p_page < 0 || p_page >= pages.size()) {
		return;
	}
	const Page &page = pages[p_page];
	// A page held or on its way must not be asked for twice: the second block would fail
	// `_block_fault` and break the client.
	if (!page.bytes.empty() || page.requested) {
		return;
	}
	FileAccessNetworkClient *client = FileAccessNetworkClient::singleton;
	if (!client || client->broken) {
		return;
	}
	FileAccessNetworkClient::BlockRequest br;
	br.file_id = id;
	br.offset = (uint64_t)p_page * page_size;
	// The last page is asked for at full size too, though its block must hold only the bytes left
	// in the file.
	br.block_size = (int32_t)page_size;
	client->queue_lock->lock();
	client->pending_blocks.push_back(br);
	// Marked before `queue_lock` is released, so the worker cannot send the request, and get its
	// block, while the page still counts as not asked for.
	pages.ptr()[p_page].requested = true;
	client->queue_lock->unlock();

	print_line("QUEUE PAGE POST");
	// One post for each page, matching the one block that answers it.
	client->request_semaphore->post();
	print_line("queued " + itos(p_page));
}

String FileAccessNetwork::_block_fault(uint64_t p_offset, int32_t p_count) const {
	MutexLock guard(page_lock);
	uint64_t page = p_offset / page_size;
	if (page >= (uint64_t)pages.size()) {
		return "Index page out of size (pages.size()).";
	}
	if (p_offset % page_size != 0) {
		return "The remote file system sent a block at offset " + itos((int64_t)p_offset) + ", which starts no page.";
	}
	const Page &pg = pages[(int)page];
	if (!pg.requested || !pg.bytes.empty()) {
		return "The remote file system sent page " + itos((int64_t)page) + ", which was not asked for.";
	}
	// The last page holds the remainder: 100000 bytes in pages of 65536 need 65536 for page 0 and
	// 100000 - 65536 = 34464 for page 1.
	uint64_t expected = (int)page == pages.size() - 1 ? total_size - page * page_size : page_size;
	if ((uint64_t)p_count != expected) {
		return "Condition ' p_block.size()!=page_size ' is true.";
	}
	return String();
}

void FileAccessNetwork::_set_block(uint32_t p_offset, const Vector<uint8_t> &p_block) {
	int page = (int)(p_offset / page_size);
	if (page < 0 || page >= pages.size()) {
		// A page of a file that was closed meanwhile.
		_report(__FUNCTION__, __LINE__, "Index page out of size (pages.size()).");
		return;
	}
	uint64_t expected = page == pages.size() - 1 ? total_size - (uint64_t)page * page_size : page_size;
	if ((uint64_t)p_block.size() != expected) {
		_report(__FUNCTION__, __LINE__, "Condition ' p_block.size()!=page_size ' is true.");
		return;
	}
	page_lock->lock();
	Page &pg = pages.ptr()[page];
	// Lists a page only when it had no bytes, so it does not stand in `resident_pages` twice.
	if (pg.bytes.empty()) {
		resident_pages.push_back(page);
	}
	pg.bytes = p_block;
	pg.requested = false;
	pg.last_used = ++page_clock;
	// Only the page the reader sleeps on posts. Pages read ahead arrive silently; otherwise their
	// posts would pile up and wake later waits too early.
	bool wake = awaited_page == page;
	if (wake) {
		awaited_page = -1;
	}
	page_lock->unlock();

	if (wake) {
		page_semaphore->post();
	}
}

// Drops pages by lowest `last_used` until the limit is met. With a limit of 2 and pages last used
// at 5, 9 and 3, the one at 3 goes. The limit is at least 1, as the page being read has to stay.
// `requested` was cleared on arrival, so a dropped page can be queued again.
void FileAccessNetwork::_evict_pages(int p_keep) const {
	const int keep = max_pages < 1 ? 1 : max_pages;
	while (resident_pages.size() > keep) {
		int oldest = -1;
		for (int i = 0; i < resident_pages.size(); i++) {
			int pg = resident_pages[i];
			if (pg != p_keep && (oldest < 0 || pages[pg].last_used < pages[resident_pages[oldest]].last_used)) {
				oldest = i;
			}
		}
		if (oldest < 0) {
			return;
		}
		// Dropped pages are asked for again when read again.
		pages.ptr()[resident_pages[oldest]].bytes.clear();
		resident_pages.remove(oldest);
	}
}

int FileAccessNetwork::get_resident_page_count() const {
	MutexLock guard(page_lock);
	return resident_pages.size();
}

int FileAccessNetwork::get_buffer(uint8_t *p_dst, int p_length) const {
	CHECK_COND_V(p_length < 0, -1);
	CHECK_COND_V(!p_dst && p_length > 0, -1);
	if (!opened) {
		// Reading a closed file is not supported; it reads nothing.
		return 0;
	}
	uint32_t n = (uint32_t)p_length;
	// With 100 bytes, position 90 and 20 asked for, 110 is past the end: `n` becomes 10 and the
	// flag is raised. A read ending exactly at 100 leaves the flag alone. The subtraction cannot
	// wrap because the position is kept at or below `total_size`.
	if ((uint64_t)position + n > total_size) {
		eof_hit = true;
		n = total_size - position;
	}
	uint32_t done = 0;
	FileAccessNetworkClient *client = FileAccessNetworkClient::singleton;
	while (done < n) {
		int page = (int)(position / page_size);
		// Further reads within the current page take no lock. Its bytes stay put because eviction
		// runs only on the reader's side and spares the page passed to it.
		if (page != current_page) {
			int ahead = page_read_ahead < 1 ? 1 : page_read_ahead;
			page_lock->lock();
			bool have = !pages[page].bytes.empty();
			// Announced under the same hold of the lock that found the page missing. The worker
			// stores pages under this lock, so a block cannot arrive between the test and the
			// announcement and leave the reader asleep without a post.
			if (!have) {
				awaited_page = page;
			}
			// With a read-ahead of 4, reaching page 7 asks for pages 7 to 10, less those past the
			// end, held or on their way. A setting below 1 still asks for the page itself.
			for (int j = page; j < page + ahead && j < pages.size(); j++) {
				_queue_page(j);
			}
			page_lock->unlock();
			if (!have) {
				print_line("wait");
				while (!have) {
					if (!client || client->broken) {
						break;
					}
					page_semaphore->wait();
					page_lock->lock();
					// Waking does not prove the page came, since `_break` posts too; the bytes are
					// looked at again, and the loop then tests for a broken client.
					have = !pages[page].bytes.empty();
					page_lock->unlock();
				}
				print_line("done");
				if (!have) {
					// The server is gone: what was read so far is all there is.
					page_lock->lock();
					awaited_page = -1;
					page_lock->unlock();
					connection_lost = true;
					eof_hit = true;
					return (int)done;
				}
			}
			page_lock->lock();
			current_page_bytes = pages[page].bytes.ptr();
			pages.ptr()[page].last_used = ++page_clock;
			_evict_pages(page);
			page_lock->unlock();
			current_page = page;
		}
		// Position 70000 with pages of 65536 is byte 4464 of page 1, so at most 61072 bytes are
		// taken before the next page. On the last page the limit is `n`, already cut to the end of
		// the file.
		uint32_t in_page = position - (uint32_t)page * page_size;
		uint32_t take = page_size - in_page;
		if (take > n - done) {
			take = n - done;
		}
		memcpy(p_dst + done, current_page_bytes + in_page, take);
		done += take;
		position += take;
	}
	return (int)n;
}

uint8_t FileAccessNetwork::get_8() const {
	uint8_t v = 0;
	// The end of an open file and a stored zero byte both give 0; `eof_reached` tells them apart.
	if (get_buffer(&v, 1) != 1) {
		return 0;
	}
	return v;
}

void FileAccessNetwork::seek(size_t p_position) {
	if (!opened) {
		_report(__FUNCTION__, __LINE__, "Condition ' !opened ' is true.");
		return;
	}
	// Seeking exactly to the end does not raise the flag. A position beyond it does and is held at
	// `total_size`, which the subtraction in `get_buffer` relies on.
	eof_hit = p_position > total_size;
	position = p_position > total_size ? total_size : (uint32_t)p_position;
}

void FileAccessNetwork::seek_end(int64_t p_position) {
	seek((uint32_t)((int64_t)total_size + p_position));
}

size_t FileAccessNetwork::get_pos() const {
	if (!opened) {
		_report(__FUNCTION__, __LINE__, "Condition ' !opened ' is true. returned: 0");
		return 0;
	}
	return position;
}

size_t FileAccessNetwork::get_len() const {
	if (!opened) {
		_report(__FUNCTION__, __LINE__, "Condition ' !opened ' is true. returned: 0");
		return 0;
	}
	return total_size;
}

bool FileAccessNetwork::eof_reached() const {
	if (!opened) {
		_report(__FUNCTION__, __LINE__, "Condition ' !opened ' is true. returned: false");
		return false;
	}
	return eof_hit;
}

// Reports the end as soon as the position reaches it, whereas `eof_reached` waits for a read or
// seek beyond. A lost connection takes precedence and stays reported until the next open request
// is sent.
Error FileAccessNetwork::get_error() const {
	if (connection_lost) {
		return ERR_FILE_CANT_READ;
	}
	return position == total_size ? ERR_FILE_EOF : OK;
}

// `_open` accepts only READ, so a write stores nothing and just reports an error.
void FileAccessNetwork::store_8(uint8_t p_dest) {
	_report(__FUNCTION__, __LINE__, "Method/Function Failed.");
}
