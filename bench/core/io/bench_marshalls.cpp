// The Variant binary form against a plain memcpy of the same bytes, the most
// any encoder or decoder of a byte-for-byte layout can hope for:
// - encode_variant of a 64 KB RawArray into a buffer against memcpy of the
//   64 KB into a buffer;
// - decode_variant of that encoding against memcpy of the 64 KB into a new
//   std::vector<uint8_t>; the same for a RealArray of 16,384 floats (decoded
//   word by word) against memcpy into a std::vector<float>;
// - decode_variant of a Dictionary of 4,000 int pairs (one 64 KB datagram)
//   and of 100,000, against reading the same words pair by pair into a
//   std::unordered_map<int, int>.
// Before timing, each pair checks that both sides produce the same data.

#include "core/dictionary.h"
#include "core/io/marshalls.h"
#include "core/variant.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <unordered_map>
#include <vector>

namespace {

typedef std::vector<uint8_t> Bytes;

Bytes encode(const Variant &p_v) {
	int len = 0;
	encode_variant(p_v, nullptr, len);
	Bytes buf(len);
	encode_variant(p_v, buf.data(), len);
	return buf;
}

DVector<uint8_t> raw_array(int p_size) {
	DVector<uint8_t> d;
	d.resize(p_size);
	DVector<uint8_t>::Write w = d.write();
	for (int i = 0; i < p_size; i++) {
		w[i] = (uint8_t)(i * 31 + 7);
	}
	return d;
}

DVector<real_t> real_array(int p_size) {
	DVector<real_t> d;
	d.resize(p_size);
	DVector<real_t>::Write w = d.write();
	for (int i = 0; i < p_size; i++) {
		w[i] = i * 0.25f;
	}
	return d;
}

// The payload of a typed array's encoding: after the type and count words.
const uint8_t *payload(const Bytes &p_encoded) {
	return p_encoded.data() + 8;
}

template <class T>
bool same_elements(const Variant &p_decoded, const T *p_ref, int p_count) {
	const DVector<T> d = p_decoded;
	if (d.size() != p_count) {
		return false;
	}
	typename DVector<T>::Read r = d.read();
	return memcmp(r.ptr(), p_ref, p_count * sizeof(T)) == 0;
}

void BM_EncodeVariant_RawArray(benchmark::State &state) {
	const int n = (int)state.range(0);
	const Variant v = raw_array(n);
	Bytes buf = encode(v);
	DVector<uint8_t> src = v;
	if (memcmp(payload(buf), src.read().ptr(), n) != 0) {
		state.SkipWithError("the encoding does not hold the bytes");
		return;
	}
	for (auto _ : state) {
		int len = 0;
		encode_variant(v, buf.data(), len);
		benchmark::DoNotOptimize(buf.data());
	}
	state.SetBytesProcessed(state.iterations() * n);
}

void BM_Memcpy_RawArray(benchmark::State &state) {
	const int n = (int)state.range(0);
	const DVector<uint8_t> src = raw_array(n);
	DVector<uint8_t>::Read r = src.read();
	Bytes buf(n + 8);
	memcpy(buf.data() + 8, r.ptr(), n);
	if (memcmp(payload(encode(src)), payload(buf), n) != 0) {
		state.SkipWithError("the copy does not hold the bytes");
		return;
	}
	for (auto _ : state) {
		memcpy(buf.data() + 8, r.ptr(), n);
		benchmark::DoNotOptimize(buf.data());
	}
	state.SetBytesProcessed(state.iterations() * n);
}

template <class T>
void decode_typed(benchmark::State &state, const Variant &p_value) {
	const Bytes buf = encode(p_value);
	const int count = (int)state.range(0);
	Variant v;
	if (decode_variant(v, buf.data(), (int)buf.size()) != OK || !same_elements<T>(v, (const T *)payload(buf), count)) {
		state.SkipWithError("decoding does not give the bytes back");
		return;
	}
	for (auto _ : state) {
		Variant out;
		decode_variant(out, buf.data(), (int)buf.size());
		benchmark::DoNotOptimize(out);
	}
	state.SetBytesProcessed(state.iterations() * count * (int64_t)sizeof(T));
}

template <class T>
void memcpy_typed(benchmark::State &state, const Variant &p_value) {
	const Bytes buf = encode(p_value);
	const int count = (int)state.range(0);
	std::vector<T> check(count);
	memcpy(check.data(), payload(buf), count * sizeof(T));
	if (!same_elements<T>(p_value, check.data(), count)) {
		state.SkipWithError("the copy does not give the bytes back");
		return;
	}
	for (auto _ : state) {
		std::vector<T> out(count);
		memcpy(out.data(), payload(buf), count * sizeof(T));
		benchmark::DoNotOptimize(out.data());
	}
	state.SetBytesProcessed(state.iterations() * count * (int64_t)sizeof(T));
}

void BM_DecodeVariant_RawArray(benchmark::State &state) { decode_typed<uint8_t>(state, raw_array((int)state.range(0))); }
void BM_MemcpyToVector_RawArray(benchmark::State &state) { memcpy_typed<uint8_t>(state, raw_array((int)state.range(0))); }
void BM_DecodeVariant_RealArray(benchmark::State &state) { decode_typed<real_t>(state, real_array((int)state.range(0))); }
void BM_MemcpyToVector_RealArray(benchmark::State &state) { memcpy_typed<real_t>(state, real_array((int)state.range(0))); }

BENCHMARK(BM_EncodeVariant_RawArray)->Arg(65536);
BENCHMARK(BM_Memcpy_RawArray)->Arg(65536);
BENCHMARK(BM_DecodeVariant_RawArray)->Arg(65536);
BENCHMARK(BM_MemcpyToVector_RawArray)->Arg(65536);
BENCHMARK(BM_DecodeVariant_RealArray)->Arg(16384);
BENCHMARK(BM_MemcpyToVector_RealArray)->Arg(16384);

// A non-shared dictionary of p_pairs int keys, key i holding 3 * i.
Bytes dictionary_encoding(int p_pairs) {
	Dictionary d;
	for (int i = 0; i < p_pairs; i++) {
		d[i] = i * 3;
	}
	return encode(d);
}

// The reference reader: the same words, the same kind checks, into a
// std::unordered_map.
bool read_pairs(const Bytes &p_buf, std::unordered_map<int, int> &r_map) {
	const uint8_t *p = p_buf.data();
	if (p_buf.size() < 8 || decode_uint32(p) != Variant::DICTIONARY) {
		return false;
	}
	const uint32_t count = decode_uint32(p + 4) & 0x7FFFFFFF;
	if ((uint64_t)count * 16 > p_buf.size() - 8) {
		return false;
	}
	r_map.clear();
	p += 8;
	for (uint32_t i = 0; i < count; i++, p += 16) {
		if (decode_uint32(p) != Variant::INT || decode_uint32(p + 8) != Variant::INT) {
			return false;
		}
		r_map[(int32_t)decode_uint32(p + 4)] = (int32_t)decode_uint32(p + 12);
	}
	return true;
}

bool same_pairs(const Bytes &p_buf) {
	Variant v;
	std::unordered_map<int, int> m;
	if (decode_variant(v, p_buf.data(), (int)p_buf.size()) != OK || !read_pairs(p_buf, m)) {
		return false;
	}
	const Dictionary d = v;
	if (d.size() != (int)m.size()) {
		return false;
	}
	for (const auto &kv : m) {
		const Variant *value = d.getptr(kv.first);
		if (!value || (int)*value != kv.second) {
			return false;
		}
	}
	return true;
}

void BM_DecodeVariant_Dictionary(benchmark::State &state) {
	const Bytes buf = dictionary_encoding((int)state.range(0));
	if (!same_pairs(buf)) {
		state.SkipWithError("decode_variant and the reference disagree");
		return;
	}
	for (auto _ : state) {
		Variant out;
		decode_variant(out, buf.data(), (int)buf.size());
		benchmark::DoNotOptimize(out);
	}
	state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_StdUnorderedMap_ReadPairs(benchmark::State &state) {
	const Bytes buf = dictionary_encoding((int)state.range(0));
	if (!same_pairs(buf)) {
		state.SkipWithError("decode_variant and the reference disagree");
		return;
	}
	for (auto _ : state) {
		std::unordered_map<int, int> m;
		read_pairs(buf, m);
		benchmark::DoNotOptimize(m.size());
	}
	state.SetItemsProcessed(state.iterations() * state.range(0));
}

BENCHMARK(BM_DecodeVariant_Dictionary)->Arg(4000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StdUnorderedMap_ReadPairs)->Arg(4000)->Arg(100000)->Unit(benchmark::kMillisecond);

} // namespace
