// Differential fuzzing of the engine's containers: each input byte pair
// picks an operation and an operand, applied to Vector, HashMap, Map, Set and
// List and to std containers alongside; any disagreement aborts. Keys come
// from a small range so that inserts, finds and erases meet often, and
// HashMap's table grows and shrinks across its thresholds.
//
// An input starting with 'D' instead drives two Dictionaries, one written
// and read as the script interpreter does (int values kept packed while
// they can be) and one only through operator[] and getptr, with byte
// triples: they must hold the same keys, values and order throughout, and
// copies taken of either keep what they held (non-shared ones). An input
// starting with 'I' does the same with int keys the dense form cannot keep
// (the int table), its checks along the way walking with keys(). An input
// starting with 'S' drives a dictionary of many String keys (texts of one
// hash among them) beside one that never gets a finder for them and a
// plain model: the same keys, values and order throughout. An input starting
// with 'P' drives three pooled arrays of ints and three of Strings (grown one
// element at a time, resized, shrunk, copied, appended to each other, grown
// while read) beside models: their elements throughout, copies that do not see
// later writes, and the dynamic pool's usage always the exact size of the
// distinct blocks alive.

#include "core/array.h"
#include "core/dictionary_private.h"
#include "core/dvector.h"
#include "core/hash_map.h"
#include "core/list.h"
#include "core/map.h"
#include "core/set.h"
#include "core/variant.h"
#include "core/vector.h"
#include "fuzz/fuzz_core_setup.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <list>
#include <map>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

void fail(const char *p_what, int p_step) {
	fprintf(stderr, "container_ops: %s differs at step %d\n", p_what, p_step);
	abort();
}

// Silences the reports of deliberate misuse (out-of-range indices).
void quiet_errors() {
	_print_error_enabled = false;
}

// The interpreter's write: packed where the dictionary can, else operator[].
void script_set(Dictionary &p_dict, const Variant &p_key, const Variant &p_value) {
	if (p_key.get_type() == Variant::INT && p_value.get_type() == Variant::INT && p_dict._dense_set_int(int(p_key), int(p_value))) {
		return;
	}
	p_dict[p_key] = p_value;
}

// The interpreter's read (a slot, or a packed int); "-" when missing.
std::string script_get(const Dictionary &p_dict, const Variant &p_key) {
	if (p_key.get_type() == Variant::INT) {
		if (const Variant *v = p_dict._dense_getptr(int(p_key))) {
			return String(*v).utf8().get_data();
		}
		int32_t packed;
		if (p_dict._dense_get_int(int(p_key), &packed)) {
			return String(Variant(packed)).utf8().get_data();
		}
	}
	if (p_dict._dense_is_packed()) {
		return "-";
	}
	const Variant *v = p_dict.getptr(p_key);
	return v ? String(*v).utf8().get_data() : "-";
}

std::string slot_get(const Dictionary &p_dict, const Variant &p_key) {
	const Variant *v = p_dict.getptr(p_key);
	return v ? String(*v).utf8().get_data() : "-";
}

// Keys in walk order with their kinds and values, read without slots.
std::string contents(const Dictionary &p_dict) {
	std::string out;
	for (const Variant *k = p_dict.next(nullptr); k; k = p_dict.next(k)) {
		out += String(*k).utf8().get_data();
		out += "/" + std::to_string(k->get_type()) + "=" + String(p_dict.get_valid(*k)).utf8().get_data() + ";";
	}
	return out;
}

Variant dictionary_key(uint8_t p_byte) {
	if (p_byte < 200) {
		return p_byte % 70;
	}
	if (p_byte < 230) {
		return 199 - p_byte; // negative
	}
	if (p_byte < 250) {
		return 1000 + p_byte * 37; // past the buckets
	}
	return String("s") + itos(p_byte);
}

// Int keys the dense form cannot keep: sharing buckets, spread wide,
// negative; now and then a string.
Variant int_table_key(uint8_t p_byte) {
	if (p_byte < 100) {
		return p_byte * 64;
	}
	if (p_byte < 190) {
		return (p_byte - 100) * 7919 + 9;
	}
	if (p_byte < 250) {
		return 189 - p_byte; // negative
	}
	return String("s") + itos(p_byte);
}

// Keys in walk order with their values, by keys() (which an int table
// answers itself, where next() gives it over to the map).
std::string contents_by_keys(const Dictionary &p_dict) {
	std::string out;
	Array keys = p_dict.keys();
	for (int i = 0; i < keys.size(); i++) {
		out += String(keys[i]).utf8().get_data();
		out += "/" + std::to_string(keys[i].get_type()) + "=" + String(p_dict.get_valid(keys[i])).utf8().get_data() + ";";
	}
	return out;
}

Variant dictionary_value(uint8_t p_byte) {
	if (p_byte < 240) {
		return p_byte - 120;
	}
	switch (p_byte % 3) {
		case 0:
			return 0.5 + p_byte;
		case 1:
			return String("v") + itos(p_byte);
		default:
			return Variant();
	}
}

// p_walk_by_next: the checks along the way walk with next() (else keys(),
// which leaves an int table in place); the last walks both ways.
void dictionary_mode(const uint8_t *p_data, size_t p_size, Variant (*p_key)(uint8_t), bool p_walk_by_next) {
	std::string (*const walk)(const Dictionary &) = p_walk_by_next ? contents : contents_by_keys;
	if (!p_size) {
		return;
	}
	// A flag byte, then the triples.
	const bool shared = p_data[0] & 1;
	p_data++;
	p_size--;
	Dictionary fast(shared), slow(shared);
	Dictionary fast_held, slow_held;
	std::string held_contents;
	const size_t steps = p_size / 3;
	for (size_t s = 0; s < steps; s++) {
		const uint8_t op = p_data[3 * s];
		const Variant key = p_key(p_data[3 * s + 1]);
		const Variant value = dictionary_value(p_data[3 * s + 2]);
		const int step = (int)s;
		switch (op % 8) {
			case 0:
			case 1:
			case 2:
			case 3:
				script_set(fast, key, value);
				slow[key] = value;
				break;
			case 4:
				fast.erase(key);
				slow.erase(key);
				break;
			case 5:
				fast_held = fast;
				slow_held = slow;
				held_contents = walk(slow_held);
				break;
			case 6:
				if (slot_get(fast, key) != slot_get(slow, key)) {
					fail("Dictionary slot read", step);
				}
				break;
			default:
				if (p_data[3 * s + 2] == 0) {
					fast.clear();
					slow.clear();
				}
				break;
		}
		if (fast.size() != slow.size() || fast.has(key) != slow.has(key)) {
			fail("Dictionary size or key", step);
		}
		if (script_get(fast, key) != slot_get(slow, key)) {
			fail("Dictionary read", step);
		}
		if (s % 16 == 15 && walk(fast) != walk(slow)) {
			fail("Dictionary contents", step);
		}
	}
	if (contents_by_keys(fast) != contents_by_keys(slow) || contents(fast) != contents(slow)) {
		fail("Dictionary contents", -1);
	}
	if (!shared && (walk(fast_held) != held_contents || walk(slow_held) != held_contents)) {
		fail("held Dictionary copy", -1);
	}
	Array fk = fast.keys(), sk = slow.keys();
	for (int i = 0; i < sk.size(); i++) {
		if (!(fk[i] == sk[i]) || slot_get(fast, sk[i]) != slot_get(slow, sk[i])) {
			fail("Dictionary keys", -1);
		}
	}
}

// Texts "AB…" and "B!…" share their whole hash ('A' * 33 + 'B' is
// 'B' * 33 + '!'), so their keys meet in the finder's slots as in the
// map's chains; now and then the empty text, an int, a real or a path.
Variant text_key(uint8_t p_byte) {
	if (p_byte < 200) {
		return String("k") + itos(p_byte);
	}
	if (p_byte < 240) {
		return String(p_byte & 1 ? "AB" : "B!") + itos(p_byte % 20);
	}
	switch (p_byte % 4) {
		case 0:
			return String();
		case 1:
			return int(p_byte);
		case 2:
			return 0.5 + p_byte;
		default:
			return NodePath(String("k") + itos(p_byte % 8));
	}
}

std::string model_key(const Variant &p_key) {
	return std::to_string(p_key.get_type()) + ":" + String(p_key).utf8().get_data();
}

// Byte pairs: an operation and a key. The dictionary without a finder is
// only ever used with finders turned off, so it never makes one.
void text_mode(const uint8_t *p_data, size_t p_size) {
	// A flag byte (shared or not), then the pairs.
	if (!p_size) {
		return;
	}
	const bool shared = p_data[0] & 1;
	p_data++;
	p_size--;
	Dictionary fast(shared), slow(shared);
	Dictionary fast_held, slow_held;
	bool held_is_fast = false; // a shared copy: the same record
	std::map<std::string, int> model;
	auto on_slow = [](auto p_do) {
		Dictionary::text_index = false;
		p_do();
		Dictionary::text_index = true;
	};
	const size_t steps = p_size / 2;
	for (size_t s = 0; s < steps; s++) {
		const uint8_t op = p_data[2 * s];
		const Variant key = text_key(p_data[2 * s + 1]);
		const int step = (int)s;
		switch (op % 8) {
			case 0:
			case 1:
			case 2:
				fast[key] = step;
				on_slow([&] { slow[key] = step; });
				model[model_key(key)] = step;
				break;
			case 3:
				fast.erase(key);
				on_slow([&] { slow.erase(key); });
				model.erase(model_key(key));
				break;
			case 4: {
				// Enough reads for a finder to be made, of every key the
				// pool holds (held or not).
				const int rounds = op < 128 ? 1 : 12;
				for (int r = 0; r < rounds; r++) {
					for (int b = 0; b < 256; b++) {
						const Variant k = text_key((uint8_t)b);
						const std::map<std::string, int>::const_iterator m = model.find(model_key(k));
						const Variant *v = static_cast<const Dictionary &>(fast).getptr(k);
						if ((v != nullptr) != (m != model.end()) || (v && int(*v) != m->second) || fast.has(k) != (m != model.end())) {
							fail("Dictionary text read", step);
						}
					}
				}
				break;
			}
			case 5:
				fast_held = fast;
				on_slow([&] { slow_held = slow; });
				held_is_fast = shared;
				break;
			case 6:
				if (op < 32) {
					fast.clear();
					on_slow([&] { slow.clear(); });
					model.clear();
				}
				break;
			default:
				// A write to a copy held twice moves it to a record of its own.
				fast_held[key] = -step;
				on_slow([&] { slow_held[key] = -step; });
				if (held_is_fast) {
					model[model_key(key)] = -step;
				}
				break;
		}
		const std::map<std::string, int>::const_iterator m = model.find(model_key(key));
		const Variant *v = static_cast<const Dictionary &>(fast).getptr(key);
		if (fast.size() != (int)model.size() || (v != nullptr) != (m != model.end()) || (v && int(*v) != m->second)) {
			fail("Dictionary text key", step);
		}
		if (s % 32 == 31) {
			std::string a, b, ha, hb;
			on_slow([&] {
				a = contents(fast);
				b = contents(slow);
				ha = contents(fast_held);
				hb = contents(slow_held);
			});
			if (a != b || ha != hb) {
				fail("Dictionary text contents", step);
			}
		}
	}
	std::string a, b, ha, hb;
	on_slow([&] {
		a = contents(fast);
		b = contents(slow);
		ha = contents(fast_held);
		hb = contents(slow_held);
	});
	if (a != b || ha != hb) {
		fail("Dictionary text contents", -1);
	}
}

// The element value an operand stands for.
template <class T>
T pool_value(int p_arg);
template <>
int pool_value<int>(int p_arg) {
	return p_arg * 7919 - 3;
}
template <>
String pool_value<String>(int p_arg) {
	return itos(p_arg);
}

// The dynamic pool's bytes that the arrays' distinct blocks take (a block is
// its share count, then the elements; see DVector).
template <class T>
size_t pool_blocks_bytes(DVector<T> *p_arrays, int p_count) {
	constexpr size_t header = alignof(T) > 4 ? alignof(T) : 4;
	std::vector<typename DVector<T>::Read> reads;
	std::vector<const T *> seen;
	size_t bytes = 0;
	for (int i = 0; i < p_count; i++) {
		reads.push_back(p_arrays[i].read());
		const T *at = reads.back().ptr();
		if (at && std::find(seen.begin(), seen.end(), at) == seen.end()) {
			seen.push_back(at);
			bytes += header + (size_t)p_arrays[i].size() * sizeof(T);
		}
	}
	return bytes;
}

template <class T>
void pool_check(DVector<T> *p_arrays, const std::vector<T> *p_models, int p_count, size_t p_base, int p_step) {
	for (int i = 0; i < p_count; i++) {
		if (p_arrays[i].size() != (int)p_models[i].size()) {
			fail("pooled array size", p_step);
		}
		typename DVector<T>::Read r = p_arrays[i].read();
		for (int e = 0; e < p_arrays[i].size(); e++) {
			if (!(r[e] == p_models[i][e]) || !(p_arrays[i][e] == p_models[i][e])) {
				fail("pooled array element", p_step);
			}
		}
	}
	if (Memory::get_dynamic_mem_usage() - p_base != pool_blocks_bytes(p_arrays, p_count)) {
		fail("dynamic pool usage", p_step);
	}
}

// The most elements an array of pool_mode grows to by appending.
constexpr size_t POOL_MODE_MOST_ELEMENTS = 4096;

template <class T>
void pool_mode(const uint8_t *p_data, size_t p_size) {
	const size_t base = Memory::get_dynamic_mem_usage();
	{
		DVector<T> arrays[3];
		std::vector<T> models[3];
		const size_t steps = p_size / 2;
		for (size_t s = 0; s < steps; s++) {
			const uint8_t op = p_data[2 * s];
			const int arg = p_data[2 * s + 1];
			const int k = (op >> 4) % 3;
			const int j = (op >> 6) % 3;
			DVector<T> &a = arrays[k];
			std::vector<T> &m = models[k];
			switch (op & 15) {
				case 0:
				case 1:
				case 2:
					a.push_back(pool_value<T>(arg));
					m.push_back(pool_value<T>(arg));
					break;
				case 3: {
					// Grown by a few; new ints hold what the pool's memory held,
					// so each new element is written before any check.
					const int from = a.size();
					const int to = from + arg % 9 + 1;
					if (a.resize(to) != OK) {
						fail("pooled array resize up", (int)s);
					}
					for (int e = from; e < to; e++) {
						if constexpr (std::is_same<T, String>::value) {
							if (!(a[e] == String())) {
								fail("pooled array new element", (int)s);
							}
						}
						a.set(e, pool_value<T>(arg + e));
						m.push_back(pool_value<T>(arg + e));
					}
				} break;
				case 4: {
					const int to = (int)(m.size() * (size_t)arg / 256);
					a.resize(to);
					m.resize(to);
				} break;
				case 5: {
					// Index size() is out of range: reported, nothing written.
					const int at = arg % ((int)m.size() + 1);
					a.set(at, pool_value<T>(arg + 1000));
					if (at < (int)m.size()) {
						m[at] = pool_value<T>(arg + 1000);
					}
				} break;
				case 6:
					a = arrays[j];
					m = models[j];
					break;
				case 7: {
					// An array appended to itself doubles: bounded, so that
					// an input's memory and time stay linear in its length.
					if (m.size() + models[j].size() > POOL_MODE_MOST_ELEMENTS) {
						break;
					}
					const std::vector<T> tail = models[j];
					a.append_array(arrays[j]);
					m.insert(m.end(), tail.begin(), tail.end());
				} break;
				case 8: {
					// Grown while read: refused when the block is this array's
					// alone, made after a copy when it is shared (or there is
					// none); the reader sees its block as it was.
					typename DVector<T>::Read r = a.read();
					bool shared = false;
					for (int o = 0; o < 3; o++) {
						shared = shared || (o != k && r.ptr() && arrays[o].read().ptr() == r.ptr());
					}
					const std::vector<T> before = m;
					a.push_back(pool_value<T>(arg));
					if (shared || m.empty()) {
						m.push_back(pool_value<T>(arg));
					}
					for (int e = 0; e < (int)before.size(); e++) {
						if (!(r[e] == before[e])) {
							fail("pooled array read while grown", (int)s);
						}
					}
				} break;
				case 9: {
					// A fresh array, made large at once, in place of this one.
					DVector<T> fresh;
					std::vector<T> fresh_model;
					for (int e = 0; e < arg * 3; e++) {
						fresh.push_back(pool_value<T>(e));
						fresh_model.push_back(pool_value<T>(e));
					}
					a = fresh;
					m = fresh_model;
				} break;
				case 10:
					a.resize(0);
					m.clear();
					break;
				default:
					pool_check(arrays, models, 3, base, (int)s);
					break;
			}
		}
		pool_check(arrays, models, 3, base, -1);
	}
	if (Memory::get_dynamic_mem_usage() != base) {
		fail("dynamic pool usage after the arrays went", -1);
	}
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
	fuzz_core_setup();
	quiet_errors();
	return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *p_data, size_t p_size) {
	if (p_size && p_data[0] == 'D') {
		dictionary_mode(p_data + 1, p_size - 1, dictionary_key, true);
		return 0;
	}
	if (p_size && p_data[0] == 'I') {
		dictionary_mode(p_data + 1, p_size - 1, int_table_key, false);
		return 0;
	}
	if (p_size && p_data[0] == 'S') {
		text_mode(p_data + 1, p_size - 1);
		return 0;
	}
	if (p_size && p_data[0] == 'P') {
		pool_mode<int>(p_data + 1, p_size - 1);
		pool_mode<String>(p_data + 1, p_size - 1);
		return 0;
	}
	Vector<int> vec;
	Vector<int> vec_shared; // a copy that must not see later writes
	std::vector<int> vec_shared_ref;
	std::vector<int> vec_ref;
	HashMap<int, int> hm;
	std::unordered_map<int, int> hm_ref;
	Map<int, int> map;
	std::map<int, int> map_ref;
	Set<int> set;
	std::set<int> set_ref;
	List<int> list;
	std::list<int> list_ref;

	const size_t steps = p_size / 2;
	for (size_t s = 0; s < steps; s++) {
		const uint8_t op = p_data[2 * s];
		const int arg = p_data[2 * s + 1];
		const int key = arg % 97 - 10; // negative keys too
		const int step = (int)s;

		switch (op % 20) {
			case 0:
				vec.push_back(arg);
				vec_ref.push_back(arg);
				break;
			case 1:
				if (!vec_ref.empty()) {
					int idx = arg % (int)vec_ref.size();
					vec.remove(idx);
					vec_ref.erase(vec_ref.begin() + idx);
				} else {
					vec.remove(arg); // out of range: reported, no change
				}
				break;
			case 2: {
				int pos = arg % ((int)vec_ref.size() + 2);
				Error err = vec.insert(pos, key);
				if (pos <= (int)vec_ref.size()) {
					vec_ref.insert(vec_ref.begin() + pos, key);
					if (err != OK) {
						fail("Vector::insert result", step);
					}
				} else if (err == OK) {
					fail("Vector::insert past the end", step);
				}
			} break;
			case 3:
				if (!vec_ref.empty()) {
					int idx = arg % (int)vec_ref.size();
					vec.set(idx, key);
					vec_ref[idx] = key;
				}
				break;
			case 4:
				vec_shared = vec;
				vec_shared_ref = vec_ref;
				break;
			case 5: {
				int n = arg % 40;
				vec.resize(n);
				// Growing leaves plain ints unset: write them.
				for (int i = (int)vec_ref.size(); i < n; i++) {
					vec.set(i, i);
				}
				size_t old = vec_ref.size();
				vec_ref.resize(n);
				for (size_t i = old; i < (size_t)n; i++) {
					vec_ref[i] = (int)i;
				}
			} break;
			case 6:
				vec.sort();
				std::sort(vec_ref.begin(), vec_ref.end());
				break;
			case 7:
				vec.invert();
				std::reverse(vec_ref.begin(), vec_ref.end());
				break;
			case 8:
				hm[key] = arg;
				hm_ref[key] = arg;
				break;
			case 9:
				if (hm.erase(key) != (hm_ref.erase(key) == 1)) {
					fail("HashMap::erase", step);
				}
				break;
			case 10: {
				const int *p = hm.getptr(key);
				auto it = hm_ref.find(key);
				if ((p != nullptr) != (it != hm_ref.end()) || (p && *p != it->second)) {
					fail("HashMap::getptr", step);
				}
			} break;
			case 11: {
				HashMap<int, int> copy = hm;
				hm = copy;
			} break;
			case 12:
				map.insert(key, arg);
				map_ref[key] = arg;
				break;
			case 13:
				if (map.erase(key) != (map_ref.erase(key) == 1)) {
					fail("Map::erase", step);
				}
				break;
			case 14:
				map[key] += 1;
				map_ref[key] += 1;
				break;
			case 15:
				set.insert(key);
				set_ref.insert(key);
				break;
			case 16:
				if (set.erase(key) != (set_ref.erase(key) == 1)) {
					fail("Set::erase", step);
				}
				break;
			case 17:
				if (arg & 1) {
					list.push_back(key);
					list_ref.push_back(key);
				} else {
					list.push_front(key);
					list_ref.push_front(key);
				}
				break;
			case 18:
				if (list.erase(key) != (std::find(list_ref.begin(), list_ref.end(), key) != list_ref.end())) {
					fail("List::erase", step);
				}
				if (auto it = std::find(list_ref.begin(), list_ref.end(), key); it != list_ref.end()) {
					list_ref.erase(it);
				}
				break;
			default:
				list.sort();
				list_ref.sort();
				break;
		}
	}

	// Final comparison of every container.
	if (vec.size() != (int)vec_ref.size()) {
		fail("Vector size", -1);
	}
	for (int i = 0; i < vec.size(); i++) {
		if (vec[i] != vec_ref[i]) {
			fail("Vector element", -1);
		}
	}
	if (vec_shared.size() != (int)vec_shared_ref.size()) {
		fail("shared Vector size", -1);
	}
	for (int i = 0; i < vec_shared.size(); i++) {
		if (vec_shared[i] != vec_shared_ref[i]) {
			fail("shared Vector element", -1);
		}
	}
	if (hm.size() != (int)hm_ref.size()) {
		fail("HashMap size", -1);
	}
	int visited = 0;
	for (const int *k = hm.next(nullptr); k; k = hm.next(k)) {
		auto it = hm_ref.find(*k);
		if (it == hm_ref.end() || it->second != hm.get(*k)) {
			fail("HashMap iteration", -1);
		}
		visited++;
	}
	if (visited != (int)hm_ref.size()) {
		fail("HashMap iteration count", -1);
	}
	if (map.size() != (int)map_ref.size() || !map._is_valid()) {
		fail("Map shape", -1);
	}
	auto mit = map_ref.begin();
	for (const Map<int, int>::Element *E = map.front(); E; E = E->next(), ++mit) {
		if (E->key() != mit->first || E->value() != mit->second) {
			fail("Map element", -1);
		}
	}
	if (set.size() != (int)set_ref.size() || !set._is_valid()) {
		fail("Set shape", -1);
	}
	auto sit = set_ref.begin();
	for (const Set<int>::Element *E = set.front(); E; E = E->next(), ++sit) {
		if (E->get() != *sit) {
			fail("Set element", -1);
		}
	}
	if (list.size() != (int)list_ref.size()) {
		fail("List size", -1);
	}
	auto lit = list_ref.begin();
	for (const List<int>::Element *E = list.front(); E; E = E->next(), ++lit) {
		if (E->get() != *lit) {
			fail("List element", -1);
		}
	}
	return 0;
}
