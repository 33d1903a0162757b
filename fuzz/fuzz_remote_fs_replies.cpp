// The remote file system client's reply handling, fed arbitrary server bytes
// through a stream that stands in for the socket, against a model of which
// replies it must accept.
//
// Set-up per input: pages of 8 bytes; file 0 open with a length and a set of
// requested pages taken from the input; file 1 registered and waiting for the
// reply code the input names (or none); file 2 destroyed (its late pages are
// dropped). The rest of the input is what the server sends. The model parses
// the same bytes: a reply is accepted only when it is whole, names a live
// file that waits for that code, or is a block for a page that was asked for
// and not yet filled, of exactly the page's size; a block for file 2 of at
// most a page is read and dropped. Anything else breaks the client, and
// nothing after that is read. The pages that arrive must hold the bytes the
// model saw.

#include "core/core_string_names.h"
#include "core/globals.h"
#include "core/object_type_db.h"
#include "core/io/file_access_network.h"
#include "fuzz/fuzz_core_setup.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

const uint32_t PAGE = 8;

struct FeedStream : public StreamPeer {
	std::string incoming;
	size_t pos = 0;
	int chunk = 1;

	Error put_data(const uint8_t *, int) override { return OK; }
	Error put_partial_data(const uint8_t *, int p_bytes, int &r_sent) override {
		r_sent = p_bytes;
		return OK;
	}
	Error get_data(uint8_t *, int) override { return ERR_UNAVAILABLE; }
	Error get_partial_data(uint8_t *p_buffer, int p_bytes, int &r_received) override {
		r_received = 0;
		if (pos >= incoming.size()) {
			return ERR_FILE_EOF; // the server hung up
		}
		int n = std::min({ p_bytes, chunk, (int)(incoming.size() - pos) });
		memcpy(p_buffer, incoming.data() + pos, (size_t)n);
		pos += (size_t)n;
		r_received = n;
		return OK;
	}
};

struct ModelFile {
	bool live = true;
	int expected = -1;
	uint32_t size = 0;
	std::vector<bool> requested;
	std::vector<std::string> bytes; // empty: not arrived
	bool open() const { return !requested.empty(); }
};

struct Reader {
	const std::string &s;
	size_t pos;
	bool get(size_t p_n, uint64_t &r_v) {
		if (s.size() - pos < p_n) {
			return false;
		}
		r_v = 0;
		for (size_t i = p_n; i-- > 0;) {
			r_v = r_v << 8 | (uint8_t)s[pos + i];
		}
		pos += p_n;
		return true;
	}
};

// One reply against the model: true when it must be accepted.
bool model_reply(Reader &r, std::vector<ModelFile> &p_files) {
	uint64_t id64, code64;
	if (!r.get(4, id64) || !r.get(4, code64)) {
		return false;
	}
	int32_t id = (int32_t)(uint32_t)id64, code = (int32_t)(uint32_t)code64;
	bool known = id >= 0 && id < (int32_t)p_files.size();
	ModelFile *f = known && p_files[id].live ? &p_files[id] : nullptr;
	if (code != FileAccessNetworkClient::REPLY_BLOCK) {
		if (!f || code < 0 || f->expected != code) {
			return false;
		}
		uint64_t v = 0, len = 0;
		switch (code) {
			case FileAccessNetworkClient::REPLY_OPEN:
				if (!r.get(4, v) || (v == 0 && !r.get(8, len))) {
					return false;
				}
				if (v == 0 && len <= UINT32_MAX && (len + PAGE - 1) / PAGE <= FileAccessNetwork::MAX_PAGE_COUNT) {
					f->size = (uint32_t)len;
					size_t n = (len + PAGE - 1) / PAGE;
					f->requested.assign(n, false);
					f->bytes.assign(n, std::string());
				}
				break;
			case FileAccessNetworkClient::REPLY_FILE_EXISTS:
				if (!r.get(4, v)) {
					return false;
				}
				break;
			default:
				if (!r.get(8, v)) {
					return false;
				}
		}
		f->expected = -1;
		return true;
	}
	uint64_t offset, count64;
	if (!r.get(8, offset) || !r.get(4, count64)) {
		return false;
	}
	int32_t count = (int32_t)(uint32_t)count64;
	if (!known || count < 0 || (uint32_t)count > PAGE) {
		return false;
	}
	std::string block;
	if (f && f->open()) {
		uint64_t page = offset / PAGE;
		if (page >= f->requested.size() || offset % PAGE != 0 || !f->requested[page] || !f->bytes[page].empty()) {
			return false;
		}
		uint64_t expected = page == f->requested.size() - 1 ? f->size - page * PAGE : PAGE;
		if ((uint64_t)count != expected || r.s.size() - r.pos < (size_t)count) {
			return false;
		}
		f->bytes[page] = r.s.substr(r.pos, (size_t)count);
		f->requested[page] = false;
	} else if (r.s.size() - r.pos < (size_t)count) {
		return false;
	}
	r.pos += (size_t)count;
	return true;
}

void fail(const char *p_what) {
	fprintf(stderr, "%s\n", p_what);
	abort();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
	fuzz_core_setup();
	CoreStringNames::create();
	ObjectTypeDB::init();
	ObjectTypeDB::register_type<Object>();
	ObjectTypeDB::register_type<Reference>();
	ObjectTypeDB::register_type<Globals>();
	memnew(Globals); // the files read their settings
	Globals::get_singleton()->set("remote_fs/page_size", (int)PAGE);
	atexit([]() {
		memdelete(Globals::get_singleton());
		ObjectTypeDB::cleanup();
	});
	return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *p_data, size_t p_size) {
	if (p_size < 4 || p_size > 4096) {
		return 0;
	}
	uint32_t len0 = p_data[0] % 41; // up to 6 pages
	uint8_t mask = p_data[1];
	int expect1 = (int)(p_data[2] % 5) - 1; // -1: waits for nothing
	std::string server((const char *)p_data + 4, p_size - 4);

	FileAccessNetworkClient *client = memnew(FileAccessNetworkClient);
	Ref<FeedStream> feed(memnew(FeedStream));
	feed->incoming = server;
	feed->chunk = 1 + p_data[3] % 16;
	client->_set_io(feed);

	FileAccessNetwork *f0 = memnew(FileAccessNetwork);
	FileAccessNetwork *f1 = memnew(FileAccessNetwork);
	memdelete(memnew(FileAccessNetwork)); // id 2, gone
	std::vector<ModelFile> model(3);
	model[2].live = false;

	f0->_respond(len0, OK);
	model[0].size = len0;
	size_t n0 = (len0 + PAGE - 1) / PAGE;
	model[0].requested.assign(n0, false);
	model[0].bytes.assign(n0, std::string());
	for (size_t p = 0; p < n0; p++) {
		if (mask & (1u << p)) {
			f0->_queue_page((int)p);
			model[0].requested[p] = true;
		}
	}
	if (expect1 >= 0) {
		f1->_expect_reply(expect1);
		model[1].expected = expect1;
	}

	Reader reader{ server, 0 };
	bool model_broken = false;
	for (int i = 0; i < 1000 && !model_broken; i++) {
		bool want = model_reply(reader, model);
		bool got = client->_read_reply();
		if (want != got) {
			fail(want ? "a valid reply was refused" : "an invalid reply was accepted");
		}
		if (!want) {
			model_broken = true;
			if (!client->is_broken()) {
				fail("a refused reply left the client usable");
			}
		} else if (feed->pos != reader.pos) {
			fail("the client read a different number of bytes than the reply holds");
		}
	}
	if (client->is_broken() && client->_read_reply()) {
		fail("a broken client read on");
	}

	// The pages that arrived hold exactly what the server sent for them.
	if (f0->get_page_count() != (int)model[0].requested.size()) {
		fail("page table changed size");
	}
	for (size_t p = 0; p < model[0].bytes.size(); p++) {
		if (model[0].bytes[p].empty()) {
			continue;
		}
		f0->seek(p * PAGE);
		std::string got(model[0].bytes[p].size(), '\0');
		// The page is there, so this does not wait.
		if (f0->get_buffer((uint8_t *)&got[0], (int)got.size()) != (int)got.size() || got != model[0].bytes[p]) {
			fail("a page holds other bytes than the server sent");
		}
	}

	memdelete(f0);
	memdelete(f1);
	memdelete(client);
	return 0;
}
