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

Array StreamPeer::_get_data(int p_bytes) {
	Array ret;
	DVector<uint8_t> data;
	// A negative count leaves the array at another size: refused below.
	if (p_bytes < 0 || data.resize(p_bytes) != OK || data.size() != p_bytes) {
		ret.push_back(ERR_OUT_OF_MEMORY);
		ret.push_back(DVector<uint8_t>());
		return ret;
	}
	Error err = OK;
	if (p_bytes > 0) {
		DVector<uint8_t>::Write w = data.write();
		err = w.ptr() ? get_data(w.ptr(), p_bytes) : ERR_OUT_OF_MEMORY;
	}
	ret.push_back(err);
	ret.push_back(data);
	return ret;
}

Array StreamPeer::_get_partial_data(int p_bytes) {
	Array ret;
	DVector<uint8_t> data;
	if (p_bytes < 0 || data.resize(p_bytes) != OK || data.size() != p_bytes) {
		ret.push_back(ERR_OUT_OF_MEMORY);
		ret.push_back(DVector<uint8_t>());
		return ret;
	}
	Error err = OK;
	int received = 0;
	if (p_bytes > 0) {
		DVector<uint8_t>::Write w = data.write();
		err = w.ptr() ? get_partial_data(w.ptr(), p_bytes, received) : ERR_OUT_OF_MEMORY;
	}
	if (err != OK || received < 0 || received > p_bytes) {
		data.resize(0);
	} else if (received != data.size()) {
		data.resize(received);
	}
	ret.push_back(err);
	ret.push_back(data);
	return ret;
}

void StreamPeer::_bind_methods() {
	ObjectTypeDB::bind_method(_MD("put_data", "data"), &StreamPeer::_put_data);
	ObjectTypeDB::bind_method(_MD("put_partial_data", "data"), &StreamPeer::_put_partial_data);
	ObjectTypeDB::bind_method(_MD("get_data", "bytes"), &StreamPeer::_get_data);
	ObjectTypeDB::bind_method(_MD("get_partial_data", "bytes"), &StreamPeer::_get_partial_data);
}
