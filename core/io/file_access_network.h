#ifndef ORVANE_CORE_IO_FILE_ACCESS_NETWORK_H
#define ORVANE_CORE_IO_FILE_ACCESS_NETWORK_H

// The remote file system: a game reads its project from a file server over
// one TCP connection instead of the local disk.
//
// FileAccessNetworkClient owns the connection and a worker thread. Files
// send their own commands (open, close, exists, modification time) under the
// client's lock and sleep until the worker hands them the reply; page
// requests are queued and the worker sends them in batches. Every request
// with a reply posts `request_semaphore` once, and the worker reads one reply
// per post, so the count of posts is the count of replies owed.
//
// Wire format (all integers little-endian): handshake = password byte count
// (32), UTF-8 bytes; the server answers 0 to accept. A request = file ID
// (32), command (32), then a path (count and bytes) or, for a page, offset
// (64) and byte count (32). A reply = file ID (32), reply code (32), then
// the code's fields.
//
// The protocol has no error replies and no time-outs of its own. So that a
// lost, slow or misbehaving server ends in an error rather than a sleeping
// game, the client gives connecting and each reply a time limit, and any
// reply it cannot account for (an ID never handed out, a code outside the
// table, a block nobody asked for or of the wrong size) marks the client
// broken: the worker stops, every waiting file wakes up with an error, and
// later commands fail at once.

#include "core/io/stream_peer_tcp.h"
#include "core/list.h"
#include "core/map.h"
#include "core/os/file_access.h"
#include "core/os/mutex.h"
#include "core/os/semaphore.h"
#include "core/os/thread.h"
#include "core/safe_refcount.h"
#include "core/vector.h"

#include <atomic>

class FileAccessNetwork;

class FileAccessNetworkClient {
	friend class FileAccessNetwork;

public:
	enum RemoteCommand {
		REMOTE_OPEN,
		REMOTE_READ_BLOCK,
		REMOTE_CLOSE,
		REMOTE_FILE_EXISTS,
		REMOTE_MODIFIED_TIME,
	};

	enum RemoteReply {
		REPLY_OPEN,
		REPLY_BLOCK,
		REPLY_FILE_EXISTS,
		REPLY_MODIFIED_TIME,
	};

	struct BlockRequest {
		int32_t file_id = 0;
		uint64_t offset = 0;
		int32_t block_size = 0;
	};

	// How long connecting, and waiting for any one reply, may take.
	static const uint64_t DEFAULT_CONNECT_TIMEOUT_USEC = 10000000;
	static const uint64_t DEFAULT_REPLY_TIMEOUT_USEC = 30000000;

private:
	List<BlockRequest> pending_blocks;
	Semaphore *request_semaphore = nullptr;
	Thread *worker = nullptr;
	std::atomic<bool> quit_requested{ false };
	Mutex *client_lock = nullptr;
	Mutex *queue_lock = nullptr;
	Map<int32_t, FileAccessNetwork *> accesses;
	Ref<StreamPeerTCP> stream;
	// Where bytes are read and written: the TCP stream, or another stream
	// that stands in for a server (the reply fuzzer).
	Ref<StreamPeer> io;
	int32_t next_id = 0;
	int32_t lock_depth = 0;

	// Set by the worker (under client_lock) when the connection can no
	// longer be trusted; never cleared.
	std::atomic<bool> broken{ false };
	// Set while a stream write fails; the next check marks the client broken.
	bool write_failed = false;
	// The largest page size any file asked for: a block for a file that is
	// gone is read and dropped only when it is no larger.
	uint32_t max_page_size = 0;
	uint64_t connect_timeout_usec = DEFAULT_CONNECT_TIMEOUT_USEC;
	uint64_t reply_timeout_usec = DEFAULT_REPLY_TIMEOUT_USEC;

	static void _thread_func(void *p_user);
	void _thread_func();

	// Reads exactly p_bytes within the reply time limit.
	Error _get_exact(uint8_t *p_buffer, int p_bytes);
	bool _read_32(int32_t &r_value);
	bool _read_64(int64_t &r_value);
	// Marks the client broken and wakes every file that may be waiting.
	// Called with client_lock held.
	void _break(const String &p_reason);
	void _put_path(const String &p_path);

public:
	static FileAccessNetworkClient *singleton;

	void lock_mutex();
	void unlock_mutex();

	void put_32(int32_t p_value);
	void put_64(int64_t p_value);
	int32_t get_32();
	int64_t get_64();

	Error connect(const String &p_host, int p_port, const String &p_password = String());

	// Reads and hands on one reply; false when the client is broken or the
	// worker must stop. The worker runs it once per post of
	// `request_semaphore`.
	bool _read_reply();

	bool is_broken() const { return broken; }
	void set_timeouts(uint64_t p_connect_usec, uint64_t p_reply_usec);
	// Replaces the stream the client reads and writes (tests and fuzzing
	// speak to the client without a socket).
	void _set_io(const Ref<StreamPeer> &p_io) { io = p_io; }

	FileAccessNetworkClient();
	~FileAccessNetworkClient();
};

class FileAccessNetwork : public FileAccess {
	friend class FileAccessNetworkClient;

public:
	// Page-table entries an open file may have (16 MiB of table).
	static const uint32_t MAX_PAGE_COUNT = 1 << 20;

private:
	struct Page {
		bool requested = false;
		Vector<uint8_t> bytes;
		uint64_t last_used = 0; // of page_clock, when it arrived or was read
	};

	Semaphore *reply_semaphore = nullptr;
	Semaphore *page_semaphore = nullptr;
	Mutex *page_lock = nullptr;
	bool opened = false;
	uint32_t total_size = 0;
	mutable uint32_t position = 0;
	int32_t id = -1;
	mutable bool eof_hit = false;
	mutable int32_t current_page = -1;
	mutable const uint8_t *current_page_bytes = nullptr;
	uint32_t page_size = 0;
	int32_t page_read_ahead = 0;
	int32_t max_pages = 0;
	mutable int32_t awaited_page = -1;
	mutable Vector<Page> pages;
	// The pages holding bytes, at most max_pages once the reader moved on
	// (plus those that arrived since): the least recently used go first.
	// Under page_lock.
	mutable Vector<int> resident_pages;
	mutable uint64_t page_clock = 0;
	// Reader side, under page_lock: drops the least recently used pages
	// beyond max_pages, never p_keep (the page being read).
	void _evict_pages(int p_keep) const;
	Error reply_status = OK;
	uint64_t reply_value = 0;
	// The reply code this file waits for (-1: none) and whether it came;
	// both under the client's lock. A reply nobody waits for is a fault.
	int expected_reply = -1;
	bool reply_received = false;
	// Set when the client broke while this file waited for a page.
	mutable bool connection_lost = false;

	// Sends a command that has a reply and sleeps until it arrives; false
	// when the client is (or becomes) broken. p_posted is the trace line
	// printed once the request is out.
	bool _command_with_reply(int p_command, int p_reply, const String &p_path, const char *p_posted);
	// Why a block of p_count bytes at p_offset cannot be this open file's
	// next page, or empty when it can.
	String _block_fault(uint64_t p_offset, int32_t p_count) const;

protected:
	Error _open(const String &p_path, int p_mode_flags) override;
	uint64_t _get_modified_time(const String &p_file) override;

public:
	void close() override;
	bool is_open() const override;

	void seek(size_t p_position) override;
	void seek_end(int64_t p_position = 0) override;
	size_t get_pos() const override;
	size_t get_len() const override;

	bool eof_reached() const override;

	uint8_t get_8() const override;
	int get_buffer(uint8_t *p_dst, int p_length) const override;

	Error get_error() const override;

	void store_8(uint8_t p_dest) override;

	bool file_exists(const String &p_path) override;

	// Called by the client's worker.
	void _respond(uint32_t p_len, Error p_status);
	void _set_block(uint32_t p_offset, const Vector<uint8_t> &p_block);
	// Asks for a page (the reader's read-ahead does this).
	void _queue_page(int p_page) const;
	// Lets the worker accept one reply of this code, as a caller waiting in
	// a command would (the reply fuzzer stands in for such a caller).
	void _expect_reply(int p_reply);

	uint32_t get_page_size() const { return page_size; }
	int get_page_count() const { return pages.size(); }
	// Pages whose bytes are held now.
	int get_resident_page_count() const;

	FileAccessNetwork();
	~FileAccessNetwork();
};

#endif // ORVANE_CORE_IO_FILE_ACCESS_NETWORK_H
