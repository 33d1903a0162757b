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

// "get_data" and "get_partial_data": [error, bytes]. A count the array
// cannot be sized to (negative, or no memory) is ERR_OUT_OF_MEMORY without
// touching the stream. A failed waiting read keeps the full size; a partial
// read is cut to what arrived, and to nothing when it failed.
Array StreamPeer::_get_bytes(int p_bytes, bool p_partial) {
	Array ret;
	DVector<uint8_t> data;
	if (p_bytes < 0 || data.resize(p_bytes) != OK || data.size() != p_bytes) {
		ret.push_back(ERR_OUT_OF_MEMORY);
		ret.push_back(DVector<uint8_t>());
		return ret;
	}
	Error err = OK;
	int received = p_bytes;
	if (p_bytes > 0) {
		DVector<uint8_t>::Write w = data.write();
		if (!w.ptr()) {
			err = ERR_OUT_OF_MEMORY;
		} else if (p_partial) {
			err = get_partial_data(w.ptr(), p_bytes, received);
		} else {
			err = get_data(w.ptr(), p_bytes);
		}
	}
	if (p_partial && (err != OK || received < 0 || received > p_bytes)) {
		data.resize(0);
	} else if (p_partial && received != p_bytes) {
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
