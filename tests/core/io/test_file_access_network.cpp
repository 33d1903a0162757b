// The remote file system client against a file server on a loopback port
// (tests/support/remote_fs_test_server.h), over a real temporary folder.

#include "core/io/file_access_network.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/globals.h"
#include "core/print_string.h"
#include "drivers/unix/file_access_unix.h"
#include "tests/support/core_test_support.h"
#include "tests/support/object_test_support.h"
#include "tests/support/remote_fs_test_server.h"
#include "tests/support/string_test_util.h"
#include "tests/support/temp_dir.h"

namespace {

typedef RemoteFSTestServer Server;

std::string pattern(size_t p_len) {
	std::string s(p_len, '\0');
	for (size_t i = 0; i < p_len; i++) {
		s[i] = (char)(i * 7 + i / 251);
	}
	return s;
}

std::string le32(int32_t p_v) {
	std::string s;
	for (int i = 0; i < 4; i++) {
		s.push_back((char)((uint32_t)p_v >> (8 * i)));
	}
	return s;
}

std::string le64(uint64_t p_v) {
	std::string s;
	for (int i = 0; i < 8; i++) {
		s.push_back((char)(p_v >> (8 * i)));
	}
	return s;
}

class RemoteFS : public ObjectTest {
protected:
	TempDir dir{ "orvane_rfs" };
	std::unique_ptr<Server> server;
	FileAccessNetworkClient *client = nullptr;
	Globals *own_globals = nullptr;
	bool print_was_enabled = true;

	void SetUp() override {
		ObjectTest::SetUp();
		if (!Globals::get_singleton()) {
			own_globals = memnew(Globals);
		}
		// The client traces every integer it sends; keep the test log short.
		print_was_enabled = _print_line_enabled;
		_print_line_enabled = false;
	}

	void TearDown() override {
		if (client) {
			memdelete(client);
		}
		server.reset();
		if (own_globals) {
			memdelete(own_globals);
		}
		_print_line_enabled = print_was_enabled;
		ObjectTest::TearDown();
	}

	void put(const std::string &p_name, const std::string &p_bytes) {
		TempDir::write(dir.path(p_name), std::vector<uint8_t>(p_bytes.begin(), p_bytes.end()));
	}

	Error start(Server::Fault p_fault = Server::NO_FAULT, const std::string &p_server_pass = "", const std::string &p_client_pass = "") {
		server.reset(new Server(dir.path(), p_server_pass, p_fault));
		client = memnew(FileAccessNetworkClient);
		// A reply limit well above what a loaded machine takes to answer
		// over loopback (the server is a thread of this process), so only
		// the server that stalls on purpose runs into it.
		client->set_timeouts(5000000, 5000000);
		return client->connect("127.0.0.1", server->port(), from_u8(p_client_pass));
	}

	std::string read_all(FileAccessNetwork *p_file, int p_len) {
		std::string out((size_t)p_len, '\0');
		int got = p_file->get_buffer((uint8_t *)&out[0], p_len);
		out.resize(got > 0 ? (size_t)got : 0);
		return out;
	}
};

TEST_F(RemoteFS, HandshakeSendsThePasswordAsCountAndBytes) {
	ASSERT_EQ(start(Server::NO_FAULT, "pässword", "pässword"), OK);
	FileAccessNetwork f; // the worker is up once a command round-trips
	EXPECT_FALSE(f.file_exists("res://nothing"));
	EXPECT_EQ(server->handshake_password(), "pässword");
	memdelete(client);
	client = nullptr;

	ErrorCapture errors;
	EXPECT_EQ(start(Server::NO_FAULT, "right", "wrong"), ERR_INVALID_PARAMETER);
	EXPECT_EQ(server->handshake_password(), "wrong");
}

TEST_F(RemoteFS, ConnectFailures) {
	ErrorCapture errors;
	client = memnew(FileAccessNetworkClient);
	// A port held by a socket that never listens refuses the connection.
	int port = 0;
	int fd = net_test_bound_socket(SOCK_DGRAM, port);
	ASSERT_GE(fd, 0);
	EXPECT_NE(client->connect("127.0.0.1", port, ""), OK);
	::close(fd);
	// A name that does not resolve gives the all-zero address, which the
	// stream refuses.
	memdelete(client);
	client = memnew(FileAccessNetworkClient);
	EXPECT_EQ(client->connect("no-such-host.invalid", 6010, ""), ERR_INVALID_PARAMETER);
}

TEST_F(RemoteFS, RequestsOnTheWire) {
	put("seven.b", "1234567");
	ASSERT_EQ(start(), OK);
	FileAccessNetwork f;
	ASSERT_EQ(f.reopen("res://a.bin", FileAccess::READ), ERR_FILE_NOT_FOUND); // 12 bytes: "res://a.bin" is 11
	FileAccessNetwork g;
	ASSERT_EQ(g.reopen("res://seven.b", FileAccess::READ), OK);
	EXPECT_EQ(g.get_len(), 7u);
	EXPECT_EQ(read_all(&g, 7), "1234567");
	g.close();
	// A close has no reply: wait until the server has read it.
	EXPECT_TRUE(net_test_wait_for([&]() { return server->closed_ids().size() == 1; }));

	std::string expect = le32(0) + le32(0) + le32(11) + "res://a.bin" + //
			le32(1) + le32(0) + le32(13) + "res://seven.b" + //
			le32(1) + le32(1) + le64(0) + le32(65536) + //
			le32(1) + le32(2);
	EXPECT_EQ(server->raw_requests(), expect);
}

TEST_F(RemoteFS, ReadsPagedFiles) {
	struct Case {
		size_t len;
		int pages;
	} cases[] = { { 100000, 2 }, { 131072, 2 }, { 65536, 1 }, { 1, 1 }, { 300000, 5 } };
	ASSERT_EQ(start(), OK);
	for (const Case &c : cases) {
		std::string name = "f" + std::to_string(c.len);
		std::string data = pattern(c.len);
		put(name, data);
		FileAccessNetwork f;
		ASSERT_EQ(f.reopen(from_u8("res://" + name), FileAccess::READ), OK) << c.len;
		EXPECT_EQ(f.get_len(), c.len);
		EXPECT_EQ(f.get_page_count(), c.pages);
		EXPECT_EQ(read_all(&f, (int)c.len), data) << c.len;
		EXPECT_EQ(f.get_error(), ERR_FILE_EOF);
		EXPECT_FALSE(f.eof_reached());
		// The last byte again, through a seek.
		f.seek(c.len - 1);
		EXPECT_EQ(f.get_8(), (uint8_t)data[c.len - 1]);
	}
	// Every page was asked for exactly once.
	std::map<std::pair<int32_t, uint64_t>, int> asked;
	for (const Server::BlockRequest &b : server->block_requests()) {
		EXPECT_EQ(b.count, 65536);
		asked[{ b.id, b.offset }]++;
	}
	for (auto &a : asked) {
		EXPECT_EQ(a.second, 1) << a.first.first << " " << a.first.second;
	}
	EXPECT_EQ(asked.size(), 2u + 2u + 1u + 1u + 5u);
}

// An open file holds at most "remote_fs/max_pages" pages (plus the pages
// asked ahead that arrived since): a large file does not stay in memory
// whole. Pages dropped are asked for again when read again.
TEST_F(RemoteFS, PageCacheIsBounded) {
	Globals *g = Globals::get_singleton();
	g->set("remote_fs/max_pages", 3);
	g->set("remote_fs/page_read_ahead", 1);
	ASSERT_EQ(start(), OK);
	const size_t len = 20 * 65536;
	const std::string data = pattern(len);
	put("big", data);
	{
		FileAccessNetwork f;
		ASSERT_EQ(f.reopen(from_u8("res://big"), FileAccess::READ), OK);
		ASSERT_EQ(f.get_page_count(), 20);
		std::string got;
		for (int i = 0; i < 20; i++) {
			got += read_all(&f, 65536);
			EXPECT_LE(f.get_resident_page_count(), 3 + 1) << i;
		}
		EXPECT_TRUE(got == data);
		f.seek(0);
		EXPECT_EQ(read_all(&f, 16), data.substr(0, 16));
		EXPECT_LE(f.get_resident_page_count(), 3 + 1);
	}
	int first_page_asked = 0;
	for (const Server::BlockRequest &b : server->block_requests())
		first_page_asked += b.offset == 0;
	EXPECT_EQ(first_page_asked, 2);
	g->set("remote_fs/max_pages", 20);
	g->set("remote_fs/page_read_ahead", 4);
}

TEST_F(RemoteFS, EmptyFilesSeeksAndQueries) {
	put("empty", "");
	put("ten", "0123456789");
	ASSERT_EQ(start(), OK);

	FileAccessNetwork e;
	ASSERT_EQ(e.reopen("res://empty", FileAccess::READ), OK);
	EXPECT_EQ(e.get_page_count(), 0);
	uint8_t b[4];
	EXPECT_EQ(e.get_buffer(b, 4), 0);
	EXPECT_TRUE(e.eof_reached());
	EXPECT_EQ(e.get_8(), 0);

	FileAccessNetwork t;
	ASSERT_EQ(t.reopen("res://ten", FileAccess::READ), OK);
	t.seek(20);
	EXPECT_EQ(t.get_pos(), 10u);
	EXPECT_TRUE(t.eof_reached());
	t.seek(3);
	EXPECT_FALSE(t.eof_reached());
	EXPECT_EQ(t.get_error(), OK);
	EXPECT_EQ(t.get_8(), '3');
	t.seek_end(-2);
	EXPECT_EQ(read_all(&t, 5), "89");
	EXPECT_TRUE(t.eof_reached());

	EXPECT_TRUE(t.file_exists("res://ten"));
	EXPECT_FALSE(t.file_exists("res://eleven"));
	// A file that was never opened asks too: its ID is known from the start.
	FileAccessNetwork q;
	EXPECT_TRUE(q.file_exists("res://empty"));
	{
		FileAccess::make_default<FileAccessNetwork>(FileAccess::ACCESS_RESOURCES);
		uint64_t t_mod = FileAccess::get_modified_time("res://ten");
		uint64_t none = FileAccess::get_modified_time("res://none");
		FileAccess::make_default<FileAccessUnix>(FileAccess::ACCESS_RESOURCES);
		EXPECT_EQ(t_mod, 1234567890123u);
		EXPECT_EQ(none, 0u);
	}

	// Re-opening sends a close for the same ID first.
	ASSERT_EQ(t.reopen("res://ten", FileAccess::READ), OK);
	ASSERT_EQ(server->closed_ids(), std::vector<int32_t>{ 1 });
	EXPECT_EQ(server->opened_paths().size(), 3u);
}

TEST_F(RemoteFS, RefusedOperationsSendNothing) {
	put("x", "x");
	ASSERT_EQ(start(), OK);
	ErrorCapture errors;
	FileAccessNetwork f;
	EXPECT_EQ(f.reopen("res://x", FileAccess::READ_WRITE), ERR_UNAVAILABLE);
	ASSERT_EQ(errors.count(), 1u);
	EXPECT_EQ(errors.texts()[0], "Condition ' p_mode_flags!=READ ' is true. returned: ERR_UNAVAILABLE");
	f.store_8(1);
	EXPECT_EQ(f.get_len(), 0u);
	f.seek(0);
	EXPECT_FALSE(f.eof_reached());
	{
		FileAccessNetwork unused;
	}
	EXPECT_EQ(server->raw_requests(), "");
}

// A server that misbehaves ends in an error, the stalled one at the reply
// limit: the reader gets what arrived, later commands fail at once, nothing
// hangs (the test's own time limit would end a hang).
TEST_F(RemoteFS, ServerFaultsEndInErrors) {
	struct Case {
		Server::Fault fault;
		const char *name;
	} cases[] = {
		{ Server::OVERSIZED_BLOCK, "oversized block" },
		{ Server::DUPLICATE_BLOCK, "duplicate block" },
		{ Server::SHORT_BLOCK, "short block" },
		{ Server::CLOSE_ON_BLOCK, "closed socket" },
		{ Server::STALL_ON_BLOCK, "no answer" },
	};
	std::string data = pattern(200000);
	put("big", data);
	for (const Case &c : cases) {
		ErrorCapture errors;
		ASSERT_EQ(start(c.fault), OK) << c.name;
		{
			FileAccessNetwork f;
			ASSERT_EQ(f.reopen("res://big", FileAccess::READ), OK) << c.name;
			std::string got = read_all(&f, (int)data.size());
			EXPECT_LT(got.size(), data.size()) << c.name;
			EXPECT_EQ(got, data.substr(0, got.size())) << c.name;
			EXPECT_EQ(f.get_error(), ERR_FILE_CANT_READ) << c.name;
		}
		EXPECT_TRUE(client->is_broken()) << c.name;
		FileAccessNetwork g;
		EXPECT_EQ(g.reopen("res://big", FileAccess::READ), ERR_FILE_CANT_OPEN) << c.name;
		EXPECT_FALSE(g.file_exists("res://big")) << c.name;
		memdelete(client);
		client = nullptr;
	}
}

TEST_F(RemoteFS, ReplyForAFileThatDoesNotExistBreaksTheClient) {
	put("x", "x");
	ASSERT_EQ(start(Server::UNKNOWN_ID), OK);
	ErrorCapture errors;
	FileAccessNetwork f;
	EXPECT_EQ(f.reopen("res://x", FileAccess::READ), ERR_FILE_CANT_OPEN);
	EXPECT_TRUE(client->is_broken());
	std::vector<std::string> texts = errors.texts();
	EXPECT_NE(std::find(texts.begin(), texts.end(), "Condition ' !accesses.has(id) ' is true."), texts.end());
}

} // namespace
