#include "core/io/stream_peer.h"

#include "core/array.h"
#include "core/object_type_db.h"

Error StreamPeer::_put_data(const DVector<uint8_t> &p_data) {
	int len = p_data.size();
	if (len == 0) {
		return OK;
	}
	DVector<uint8_t>::Read r = p_data.read();
	if (!r.ptr()) {
		return ERR_OUT_OF_MEMORY;
	}
	return put_data(r.ptr(), len);
}

Array StreamPeer::_put_partial_data(const DVector<uint8_t> &p_data) {
	Array ret;
	int len = p_data.size();
	if (len == 0) {
		ret.push_back(OK);
		ret.push_back(0);
		return ret;
	}
	DVector<uint8_t>::Read r = p_data.read();
	int sent = 0;
	Error err = r.ptr() ? put_partial_data(r.ptr(), len, sent) : ERR_OUT_OF_MEMORY;
	if (err != OK) {
		sent = 0;
	}
	ret.push_back(err);
	ret.push_back(sent);
	return ret;
}

// The first window of a script read; each further window doubles what the
// array holds, up to the requested count.
static const int GET_BYTES_FIRST_WINDOW = 64 * 1024;

// "get_data" and "get_partial_data": [error, bytes]. The array grows as bytes
// arrive instead of being sized to the count first, so a read asking for far
// more than ever comes (up to 2 GiB) holds only about twice what arrived.
// A negative count is ERR_OUT_OF_MEMORY without touching the stream. A failed
// waiting read hands back an array of the requested size, its unfilled tail
// undefined; a partial read is cut to what arrived, the bytes that came
// before an error (such as the peer closing) included.
Array StreamPeer::_get_bytes(int p_bytes, bool p_partial) {
	Array ret;
	DVector<uint8_t> data;
	if (p_bytes < 0) {
		ret.push_back(ERR_OUT_OF_MEMORY);
		ret.push_back(DVector<uint8_t>());
		return ret;
	}

	Error err = OK;
	int received = 0;
	bool bad_count = false;
	while (received < p_bytes) {
		int64_t window = data.size() ? (int64_t)data.size() * 2 : GET_BYTES_FIRST_WINDOW;
		int size = (int)MIN(window, (int64_t)p_bytes);
		if (data.resize(size) != OK || data.size() != size) {
			err = ERR_OUT_OF_MEMORY;
			break;
		}
		int want = size - received;
		int got = 0;
		{
			DVector<uint8_t>::Write w = data.write();
			if (!w.ptr()) {
				err = ERR_OUT_OF_MEMORY;
				break;
			}
			if (p_partial) {
				err = get_partial_data(w.ptr() + received, want, got);
			} else {
				err = get_data(w.ptr() + received, want);
				got = want;
			}
		}
		if (got < 0 || got > want) {
			bad_count = true; // a peer reporting more than it was given room for
			break;
		}
		if (err != OK) {
			// What arrived before the error (the peer's last bytes before it
			// closed) is handed back with it.
			if (p_partial) {
				received += got;
			}
			break;
		}
		received += got;
		if (got < want) {
			break; // a partial read took what there was
		}
	}

	if (p_partial) {
		data.resize(bad_count ? 0 : received);
	} else if (err != OK && err != ERR_OUT_OF_MEMORY) {
		data.resize(p_bytes); // stays as it is when even that fails
	} else if (err == ERR_OUT_OF_MEMORY) {
		data.resize(received);
	}
	ret.push_back(err);
	ret.push_back(data);
	return ret;
}

Array StreamPeer::_get_data(int p_bytes) {
	return _get_bytes(p_bytes, false);
}

Array StreamPeer::_get_partial_data(int p_bytes) {
	return _get_bytes(p_bytes, true);
}

void StreamPeer::_bind_methods() {
	ObjectTypeDB::bind_method(_MD("put_data", "data"), &StreamPeer::_put_data);
	ObjectTypeDB::bind_method(_MD("put_partial_data", "data"), &StreamPeer::_put_partial_data);
	ObjectTypeDB::bind_method(_MD("get_data", "bytes"), &StreamPeer::_get_data);
	ObjectTypeDB::bind_method(_MD("get_partial_data", "bytes"), &StreamPeer::_get_partial_data);
}
