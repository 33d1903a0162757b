#include "core/dictionary.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "core/dictionary_private.h"

#include "core/array.h"
#include "core/list.h"
#include "core/node_path.h"
#include "core/string_db.h"
#include "core/variant.h"
#include "tests/support/core_test_support.h"
#include "tests/support/string_test_util.h"

namespace {

TEST(Dictionary, NewIsEmpty) {
	for (bool shared : { false, true }) {
		Dictionary d(shared);
		EXPECT_EQ(d.size(), 0);
		EXPECT_EQ(d.keys().size(), 0);
		EXPECT_EQ(d.next(nullptr), nullptr);
	}
}

// Value semantics for copies, in-place writes for a lone holder: a write
// through one of two holders moves it to its own record; a dictionary that
// holds its record alone keeps it (and its identity) across writes, which is
// what keeps filling one linear.
TEST(Dictionary, NonSharedCopiesOnlyWhenHeldTwice) {
	Dictionary a(false);
	Dictionary b = a;
	EXPECT_TRUE(a == b);
	b["k"] = 1;
	EXPECT_FALSE(a.has("k"));
	EXPECT_FALSE(a == b);

	const uint32_t h = b.hash();
	b["j"] = 2;
	b.erase("missing");
	b.erase("k");
	EXPECT_EQ(b.hash(), h);

	// A copy held in a Variant counts as a holder too.
	Variant held = b;
	b["x"] = 3;
	EXPECT_NE(b.hash(), h);
	const Dictionary kept = held;
	EXPECT_FALSE(kept.has("x"));
	EXPECT_TRUE(kept.has("j"));
	EXPECT_TRUE(b.has("x"));

	// The same through a const read that inserts.
	Dictionary c = b;
	const Dictionary &cc = c;
	(void)cc["new"];
	EXPECT_TRUE(c.has("new"));
	EXPECT_FALSE(b.has("new"));

	// A key both copies hold, under a text that knows its hash (as a
	// looked-up key or a script's literal does), in a small map and in one
	// with a finder: written into the writer's own copy.
	for (int size : { 1, 40 }) {
		SCOPED_TRACE(size);
		Dictionary d(false);
		for (int i = 0; i < size; i++) {
			d[String("f") + itos(i)] = i;
		}
		const String key = "f0";
		key.hash();
		for (int i = 0; i < 200; i++) {
			(void)d.has(key); // enough lookups for a finder where it pays
		}
		Dictionary e = d;
		e[key] = 100;
		const Dictionary &cd = d;
		const Dictionary &ce = e;
		EXPECT_EQ(int(cd[key]), 0);
		EXPECT_EQ(int(ce[key]), 100);
		EXPECT_EQ(e.size(), size);
	}
}

TEST(Dictionary, SharedWritesInPlace) {
	Dictionary a(true);
	Dictionary b = a;
	b["k"] = 1;
	EXPECT_TRUE(a.has("k"));
	EXPECT_TRUE(a == b);
	uint32_t h = a.hash();
	a["j"] = 2;
	EXPECT_EQ(a.hash(), h);
}

TEST(Dictionary, KeysOfDifferentKindsNeverMatch) {
	Dictionary d;
	d[1] = "int";
	d[1.0] = "real";
	d[NodePath("a")] = 1;
	d["a"] = 2;
	EXPECT_EQ(d.size(), 4);
	EXPECT_EQ(d.get_valid("zz").get_type(), Variant::NIL);
	EXPECT_EQ(d.size(), 4);
	const Dictionary &cd = d;
	(void)cd["zz"];
	EXPECT_EQ(d.size(), 5);
}

// Keys of every kind that is held in place, shared or counted, each
// found with its own value (and none twice) while the table grows past
// them, is copied before a write and shrinks again: a stored key's hash is
// kept beside its kind, so a key that a copy or a resize read with the
// wrong hash shows up in the wrong bucket, missing.
TEST(Dictionary, KeysOfEveryKindStayFoundThroughResizesAndCopies) {
	Array arr;
	arr.push_back(1);
	Dictionary inner;
	inner["x"] = 1;
	const std::vector<Variant> keys = {
		Variant(), true, 7, -7, 2.5, String("text"), Vector2(1, 2), Rect2(1, 2, 3, 4), Vector3(1, 2, 3),
		Plane(1, 0, 0, 2), Quat(0, 0, 0, 1), Color(1, 0, 0), NodePath("a/b"), Matrix32(), AABB(Vector3(), Vector3(1, 1, 1)),
		Transform(), arr, inner, DVector<int>(), DVector<String>()
	};
	for (bool shared : { false, true }) {
		SCOPED_TRACE(shared ? "shared" : "non-shared");
		Dictionary d(shared);
		for (size_t i = 0; i < keys.size(); i++) {
			d[keys[i]] = int(i);
		}
		const auto all_found = [&](const Dictionary &p_d, const char *p_when) {
			for (size_t i = 0; i < keys.size(); i++) {
				const Variant *v = p_d.getptr(keys[i]);
				ASSERT_TRUE(v) << p_when << ": key " << i;
				EXPECT_EQ(int(*v), int(i)) << p_when << ": key " << i;
			}
		};
		all_found(d, "filled");
		for (int i = 1000; i < 1600; i++) {
			d[i] = i; // grows through 1024 buckets
		}
		all_found(d, "grown");
		Dictionary held = d;
		d[-1] = 0; // a non-shared record held twice is copied first
		all_found(d, "written after a copy");
		all_found(held, "the other holder");
		for (int i = 1000; i < 1600; i++) {
			d.erase(i);
		}
		d.erase(-1);
		all_found(d, "shrunk");
		EXPECT_EQ(d.size(), (int)keys.size());
	}
}

TEST(Dictionary, NextWithMissingKeyReports) {
	Dictionary d;
	d["a"] = 1;
	ErrorCapture errors;
	Variant missing = "b";
	EXPECT_EQ(d.next(&missing), nullptr);
	ASSERT_EQ(errors.count(), 1u);
}

TEST(Dictionary, IterationVisitsEveryKeyOnce) {
	Dictionary d(true);
	for (int i = 0; i < 100; i++) {
		d[i] = i * 2;
	}
	int count = 0;
	for (const Variant *k = d.next(nullptr); k; k = d.next(k)) {
		EXPECT_EQ((int)d[*k], (int)*k * 2);
		count++;
	}
	EXPECT_EQ(count, 100);
	Array keys = d.keys();
	EXPECT_EQ(keys.size(), 100);
	EXPECT_FALSE(keys.is_shared());
}

TEST(Dictionary, ParseJsonAddsAndReports) {
	Dictionary d;
	d["keep"] = 1;
	EXPECT_EQ(d.parse_json(""), OK);
	EXPECT_EQ(d.size(), 1);
	EXPECT_EQ(d.parse_json("{\"a\":2}"), OK);
	EXPECT_EQ(d.size(), 2);
	EXPECT_EQ(u8(d["a"]), "2");
	ErrorCapture errors;
	EXPECT_EQ(d.parse_json("{\"b\":1,\n\"c\" 2}"), ERR_PARSE_ERROR);
	EXPECT_TRUE(d.has("b"));
	ASSERT_EQ(errors.count(), 1u);
	EXPECT_EQ(errors.get()[0].error, "Condition ' err!=OK ' is true. returned: err");
	EXPECT_EQ(errors.get()[0].detail, "Error parsing JSON: Expected ':' at line: 1");
}

} // namespace

namespace {

// With no memory for a record the dictionary reads as empty and refuses
// writes with an error, and a copy that cannot be made never lets a write
// show through the other holders of the record.
TEST(Dictionary, RecordAllocationFailure) {
	ErrorCapture errors;
	Dictionary d = [] {
		ScopedAllocFailure fail;
		Dictionary made;
		made["k"] = 1;
		made.erase("k");
		made.clear();
		EXPECT_EQ(made.getptr(Variant("k")), nullptr);
		return made;
	}();
	EXPECT_EQ(d.size(), 0);
	EXPECT_FALSE(d.has("k"));
	std::vector<std::string> texts = errors.texts();
	EXPECT_NE(std::find(texts.begin(), texts.end(), std::string("Out of memory: a dictionary could not be made or copied.")), texts.end());
	d["k"] = 1; // memory is back
	EXPECT_EQ(u8(Variant(d["k"])), "1");

	Dictionary held = d; // two holders: a write must copy first
	{
		ScopedAllocFailure fail;
		held["k"] = 2;
		held.erase("k");
		held.clear();
	}
	EXPECT_EQ(u8(Variant(d["k"])), "1");
	EXPECT_EQ(u8(Variant(held["k"])), "1");
}

} // namespace

namespace {

// The order keys(), next() and get_key_list() give is kept in stored and
// printed output, so it is checked against a plain model of the table: 2^p
// buckets of chains, a new key at the head of its chain (bucket = hash &
// (2^p - 1)); from 8 buckets, grown when the count passes the bucket count
// and shrunk below half of it, each resize walking the old buckets in
// ascending order and every chain from its head onto the heads of the new
// chains; erasing the last key drops the table; a copy before a write
// (a non-shared record held twice) walks the same way, which reverses every
// chain.
struct DictionaryOrderModel {
	int power = 0; // 0: no table
	int count = 0;
	std::vector<std::vector<Variant>> buckets; // each chain from its head

	uint32_t mask() const { return (1u << power) - 1; }

	static std::vector<std::vector<Variant>> relinked(const std::vector<std::vector<Variant>> &p_from, int p_power) {
		std::vector<std::vector<Variant>> to(size_t(1) << p_power);
		for (const std::vector<Variant> &chain : p_from) {
			for (const Variant &k : chain) {
				std::vector<Variant> &dst = to[k.hash() & ((1u << p_power) - 1)];
				dst.insert(dst.begin(), k);
			}
		}
		return to;
	}

	void fit() {
		int q = power;
		while (count > (1 << q)) {
			q++;
		}
		if (q == power && power > 3 && count < (1 << (power - 1))) {
			q = power - 1;
			while (q > 3 && count < (1 << (q - 1))) {
				q--;
			}
		}
		if (q != power) {
			buckets = relinked(buckets, q);
			power = q;
		}
	}

	bool has(const Variant &p_key) const {
		if (!power) {
			return false;
		}
		const std::vector<Variant> &chain = buckets[p_key.hash() & mask()];
		return std::find(chain.begin(), chain.end(), p_key) != chain.end();
	}

	void insert(const Variant &p_key) {
		if (has(p_key)) {
			return;
		}
		if (!power) {
			power = 3;
			buckets.assign(8, {});
		}
		std::vector<Variant> &chain = buckets[p_key.hash() & mask()];
		chain.insert(chain.begin(), p_key);
		count++;
		fit();
	}

	void erase(const Variant &p_key) {
		if (!has(p_key)) {
			return;
		}
		std::vector<Variant> &chain = buckets[p_key.hash() & mask()];
		chain.erase(std::find(chain.begin(), chain.end(), p_key));
		if (--count == 0) {
			*this = DictionaryOrderModel();
		} else {
			fit();
		}
	}

	// The table as a copy made before a write sees it.
	void copy() {
		for (std::vector<Variant> &chain : buckets) {
			std::reverse(chain.begin(), chain.end());
		}
	}

	std::vector<std::string> order() const {
		std::vector<std::string> out;
		for (const std::vector<Variant> &chain : buckets) {
			for (const Variant &k : chain) {
				out.push_back(u8(String(k)));
			}
		}
		return out;
	}
};

// keys() and get_key_list() as text: the walks that need no key slots, so
// they leave an int table as it is (next() gives it over to the map).
std::vector<std::vector<std::string>> dictionary_walks_without_slots(const Dictionary &p_dict) {
	std::vector<std::string> by_keys, by_list;
	Array keys = p_dict.keys();
	for (int i = 0; i < keys.size(); i++) {
		by_keys.push_back(u8(String(keys[i])));
	}
	List<Variant> list;
	p_dict.get_key_list(&list);
	for (List<Variant>::Element *E = list.front(); E; E = E->next()) {
		by_list.push_back(u8(String(E->get())));
	}
	return { by_keys, by_list };
}

// The three ways of walking a dictionary, each as text (the keys used
// below have distinct texts).
std::vector<std::vector<std::string>> dictionary_orders(const Dictionary &p_dict) {
	std::vector<std::string> by_next;
	for (const Variant *k = p_dict.next(nullptr); k; k = p_dict.next(k)) {
		by_next.push_back(u8(String(*k)));
	}
	std::vector<std::vector<std::string>> orders = dictionary_walks_without_slots(p_dict);
	orders.insert(orders.begin(), by_next);
	return orders;
}

// Random fills, erasures, clears and copies, each step checked against the
// model. p_pick chooses the next key.
template <class Pick>
void check_order_against_model(std::mt19937 &p_rng, int p_steps, Pick p_pick) {
	for (bool shared : { false, true }) {
		SCOPED_TRACE(shared ? "shared" : "non-shared");
		Dictionary d(shared);
		DictionaryOrderModel model;
		for (int step = 0; step < p_steps; step++) {
			// Fill for the first half (growth through 128 buckets), then
			// mostly erase (shrinking back and dropping the table).
			const int r = int(p_rng() % 100);
			const bool filling = step < p_steps / 2;
			const Variant key = p_pick();
			const bool copies = r % 7 == 0;
			Dictionary held;
			if (copies) {
				held = d; // the write below copies a non-shared record first
			}
			const std::vector<std::vector<std::string>> before = copies ? dictionary_orders(d) : std::vector<std::vector<std::string>>();
			if (r == 0) {
				d.clear();
				model = DictionaryOrderModel();
			} else if (filling ? r < 75 : r < 25) {
				if (copies && !shared) {
					model.copy();
				}
				d[key] = step;
				model.insert(key);
			} else {
				if (copies && !shared) {
					model.copy();
				}
				d.erase(key);
				model.erase(key);
			}
			ASSERT_EQ(d.size(), model.count) << "step " << step;
			const std::vector<std::string> expected = model.order();
			for (const std::vector<std::string> &walk : dictionary_orders(d)) {
				ASSERT_EQ(walk, expected) << "step " << step;
			}
			if (copies && !shared) {
				// The other holder keeps the record as it was.
				ASSERT_EQ(dictionary_orders(held), before) << "step " << step;
			}
		}
	}
}

TEST(Dictionary, IterationOrderFollowsBucketsAndChains) {
	// Keys that share low bits (multiples of 64 meet in one bucket of every
	// table up to 64 buckets, so chains grow long and resizes split them),
	// small ints, negative ints, reals and strings.
	std::vector<Variant> pool;
	for (int i = 0; i < 40; i++) {
		pool.push_back(i * 64);
		pool.push_back(i);
	}
	for (int i = 0; i < 12; i++) {
		pool.push_back(-1 - i * 16);
		pool.push_back(0.5 + i);
		pool.push_back(String("k") + itos(i));
	}
	std::mt19937 rng(79);
	check_order_against_model(rng, 1600, [&] { return pool[rng() % pool.size()]; });
	// Mostly ints below the bucket count, kept by key while they all are,
	// and now and then a key that is not: a larger int, a negative one, a
	// real 1.0 beside the int 1, a string.
	const Variant strays[] = { 700, -3, 1.0, "s" };
	for (int top : { 16, 100 }) {
		SCOPED_TRACE(top);
		check_order_against_model(rng, 800, [&] { return rng() % 64 == 0 ? strays[rng() % 4] : Variant(int(rng() % top)); });
	}
}

// Keys filled in order keep ascending order through every growth, and
// erasing from the top shrinks the table with no key past it; with the 100
// lowest keys erased first, a shrink leaves keys past the smaller table,
// which from then on keeps the chained order.
TEST(Dictionary, SmallIntKeysKeepTheTablesOrder) {
	for (int low_erased : { 0, 100 }) {
		SCOPED_TRACE(low_erased);
		Dictionary d;
		DictionaryOrderModel model;
		for (int i = 0; i < 3000; i++) {
			d[i] = i * 2;
			model.insert(i);
		}
		for (int i = 0; i < low_erased; i++) {
			d.erase(i);
			model.erase(i);
		}
		for (int i = 2999; i >= 200; i--) {
			ASSERT_EQ(int(d[i]), i * 2);
			d.erase(i);
			model.erase(i);
			if (i % 97 == 0) {
				ASSERT_EQ(dictionary_orders(d)[0], model.order()) << i;
			}
		}
		for (const std::vector<std::string> &walk : dictionary_orders(d)) {
			ASSERT_EQ(walk, model.order());
		}
		EXPECT_EQ(d.size(), model.count);
		EXPECT_EQ(d.getptr(Variant(200)), nullptr);
		EXPECT_EQ(int(*d.getptr(Variant(199))), 398);
	}
}

} // namespace

namespace {

// Entry blocks of the largest size outlive a big dictionary for the next
// ones: two dictionaries filled side by side after one was dropped must each
// get blocks of their own (string values, so an entry built over another's
// slot shows as a wrong value or under the sanitizers), and the reused
// blocks hold whatever is written.
TEST(Dictionary, BigDictionariesReuseBlocksOfTheirOwn) {
	const int n = 3 * 4096 + 100; // several blocks of the largest size
	{
		Dictionary dropped;
		for (int i = 0; i < n; i++) {
			dropped[i] = String("old") + itos(i);
		}
	}
	Dictionary a;
	Dictionary b(true);
	for (int i = 0; i < n; i++) {
		a[i] = String("a") + itos(i);
		b[String("k") + itos(i)] = String("b") + itos(i);
	}
	for (int round = 0; round < 2; round++) {
		ASSERT_EQ(a.size(), n);
		ASSERT_EQ(b.size(), n);
		for (int i = 0; i < n; i++) {
			ASSERT_EQ(u8(a[i]), "a" + std::to_string(i));
			ASSERT_EQ(u8(b[String("k") + itos(i)]), "b" + std::to_string(i));
		}
		int walked = 0;
		for (const Variant *k = a.next(nullptr); k; k = a.next(k)) {
			walked++;
		}
		ASSERT_EQ(walked, n);
		// Erased and filled again: blocks go back and come out again.
		a.clear();
		for (int i = 0; i < n; i++) {
			a[i] = String("a") + itos(i);
		}
	}
}

// A dictionary whose keys and values need no releasing goes back without a
// walk of its chains; one value that does, wherever it sits (written through
// a pointer, as the script runtime writes values), must still be released.
// A non-shared dictionary as that value shows it: once released it is its
// record's only holder again, and a write keeps the record's identity.
TEST(Dictionary, ClearingReleasesEveryValueThatNeedsIt) {
	const int n = 5000; // several entry blocks
	struct Case {
		const char *name;
		int key;
		bool erase_around;
		bool drop; // destroyed rather than cleared
	};
	const Case cases[] = {
		{ "in the first block", 0, false, false },
		{ "the newest entry", n - 1, false, false },
		{ "beside erased slots", n / 2, true, false },
		{ "dropped", 7, true, true },
		{ "among 64 keys in a row, cleared", 1000, false, false },
		{ "among 64 keys in a row, dropped", 1000, false, true },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		Dictionary probe;
		probe["x"] = 1;
		const uint32_t identity = probe.hash();
		{
			Dictionary d(true);
			for (int i = 0; i < n; i++) {
				d[i] = i;
			}
			if (c.erase_around) {
				for (int i = 1; i < n; i += 3) {
					if (i != c.key) {
						d.erase(i);
					}
				}
			}
			*d.getptr(c.key) = probe;
			if (!c.drop) {
				d.clear();
				EXPECT_EQ(d.size(), 0);
			}
		}
		probe["y"] = 2;
		EXPECT_EQ(probe.hash(), identity);
	}
}

// Int keys past 2^20, in segments of megabytes. Each value must read back
// where it was written, in a copy once the copy is written (it then has
// segments of its own), after the dictionary leaves the form for the map,
// and when it is released (string values there, for the sanitizers).
TEST(Dictionary, LargeIntKeyedDictionaryKeepsEveryValue) {
	const int n = (1 << 20) + 1000;
	const int strings[] = { 1 << 19, (1 << 19) + 1, (1 << 20) - 1, 1 << 20, n - 1 };
	enum Then { KEPT, COPIED_AND_WRITTEN, LEFT_FOR_THE_MAP };
	for (Then then : { KEPT, COPIED_AND_WRITTEN, LEFT_FOR_THE_MAP }) {
		SCOPED_TRACE(then);
		Dictionary d;
		for (int i = 0; i < n; i++) {
			d[i] = i * 3;
		}
		for (int k : strings) {
			d[k] = String("v") + itos(k);
		}
		Dictionary read = d;
		if (then == COPIED_AND_WRITTEN) {
			for (int i = 0; i < n; i += 4099) {
				read[i] = -i;
			}
		} else if (then == LEFT_FOR_THE_MAP) {
			read["stray"] = 1;
		}
		ASSERT_EQ(read.size(), n + (then == LEFT_FOR_THE_MAP ? 1 : 0));
		for (int i = 0; i < n; i++) {
			const Variant *v = read.getptr(Variant(i));
			ASSERT_NE(v, nullptr) << i;
			if (std::find(std::begin(strings), std::end(strings), i) != std::end(strings)) {
				ASSERT_EQ(String(*v), String("v") + itos(i)) << i;
			} else if (then == COPIED_AND_WRITTEN && i % 4099 == 0) {
				ASSERT_EQ(int(*v), -i) << i;
			} else {
				ASSERT_EQ(int(*v), i * 3) << i;
			}
		}
		if (then == COPIED_AND_WRITTEN) {
			EXPECT_EQ(int(*d.getptr(Variant(4099))), 4099 * 3);
		}
		const Variant before_segment((1 << 20) - 1);
		EXPECT_EQ(int(*read.next(&before_segment)), 1 << 20);
	}
}

} // namespace

namespace {

// The script interpreter's int writes and reads (packed while they can be),
// each falling back to the operators as the interpreter does.
void script_set(Dictionary &p_dict, const Variant &p_key, const Variant &p_value) {
	if (p_key.get_type() == Variant::INT && p_value.get_type() == Variant::INT && p_dict._dense_set_int(int(p_key), int(p_value))) {
		return;
	}
	p_dict[p_key] = p_value;
}

// The value under p_key as the interpreter reads it; Nil when missing.
Variant script_get(const Dictionary &p_dict, const Variant &p_key) {
	if (p_key.get_type() == Variant::INT) {
		if (const Variant *v = p_dict._dense_getptr(int(p_key))) {
			return *v;
		}
		int32_t packed;
		if (p_dict._dense_get_int(int(p_key), &packed)) {
			return packed;
		}
	}
	if (p_dict._dense_is_packed()) {
		return Variant();
	}
	const Variant *v = p_dict.getptr(p_key);
	return v ? *v : Variant();
}

std::map<std::string, std::string> dictionary_contents(const Dictionary &p_dict) {
	std::map<std::string, std::string> out;
	for (const Variant *k = p_dict.next(nullptr); k; k = p_dict.next(k)) {
		out[u8(String(*k)) + "/" + u8(itos(k->get_type()))] = u8(String(p_dict.get_valid(*k)));
	}
	return out;
}

// A dictionary written and read the interpreter's way beside one written
// only through operator[] and read through getptr: the same keys, values,
// size and order after every step, through packing, every way of leaving
// it (a C++ read or write, a key past the buckets or of another kind, a
// value of another kind, a shrink below a key held) and copies held
// elsewhere, which keep what they held unless the record is shared.
TEST(Dictionary, PackedIntValuesMatchTheSlotPath) {
	struct Case {
		const char *name;
		int keys;        // int keys drawn from 0 .. keys - 1
		int stray_every; // one step in this many uses a key or value that leaves packing; 0: never
		int cpp_read_every; // one step in this many reads through getptr; 0: never
	};
	const Case cases[] = {
		{ "ints only", 300, 0, 0 },
		{ "ints, a C++ read now and then", 300, 0, 40 },
		{ "ints and strays", 200, 30, 0 },
		{ "few keys, everything", 24, 12, 25 },
	};
	const Variant strays[] = { 5000, -7, 1.5, "s", Variant() };
	for (const Case &c : cases) {
		for (bool shared : { false, true }) {
			SCOPED_TRACE(std::string(c.name) + (shared ? ", shared" : ", non-shared"));
			std::mt19937 rng(1234);
			Dictionary fast(shared), slow(shared);
			bool was_packed = false;
			for (int step = 0; step < 2500; step++) {
				const int r = int(rng() % 100);
				const bool stray = c.stray_every && rng() % c.stray_every == 0;
				// Mostly keys the dense form keeps (below the count and a
				// little past it), now and then any below c.keys.
				const int span = rng() % 8 ? std::min(c.keys, slow.size() + 8) : c.keys;
				Variant key = int(rng() % span);
				Variant value = int(rng() % 1000) - 500;
				if (stray) {
					(rng() % 2 ? key : value) = strays[rng() % 5];
				}
				Dictionary fast_held, slow_held;
				std::map<std::string, std::string> held_before;
				if (rng() % 9 == 0) {
					fast_held = fast;
					slow_held = slow;
					held_before = dictionary_contents(fast_held);
				}
				if (step % 800 == 799) {
					fast.clear();
					slow.clear();
				} else if (r < (step % 800 < 500 ? 80 : 30)) {
					script_set(fast, key, value);
					slow[key] = value;
				} else {
					fast.erase(key);
					slow.erase(key);
				}
				if (c.cpp_read_every && rng() % c.cpp_read_every == 0) {
					const Variant *v = fast.getptr(key);
					const Variant *w = slow.getptr(key);
					ASSERT_EQ(v == nullptr, w == nullptr) << step;
				}
				was_packed = was_packed || fast._dense_is_packed();
				ASSERT_EQ(fast.size(), slow.size()) << step;
				const Variant probe = int(rng() % c.keys);
				ASSERT_EQ(fast.has(probe), slow.has(probe)) << step;
				const Variant *w = slow.getptr(probe);
				ASSERT_EQ(u8(String(script_get(fast, probe))), w ? u8(String(*w)) : "") << step;
				if (step % 50 == 0 || fast_held.size()) {
					ASSERT_EQ(dictionary_orders(fast), dictionary_orders(slow)) << step;
					ASSERT_EQ(dictionary_contents(fast), dictionary_contents(slow)) << step;
				}
				if (!shared && (fast_held.size() || slow_held.size())) {
					ASSERT_EQ(dictionary_contents(fast_held), held_before) << step;
					ASSERT_EQ(dictionary_contents(slow_held), held_before) << step;
				}
			}
			EXPECT_TRUE(was_packed);
		}
	}
}

// Reads that need no value slot leave a packed dictionary packed; one that
// needs a slot unpacks it once, with every value where it was; a copy of a
// packed record written through the interpreter's path takes a packed copy.
TEST(Dictionary, PackedIntValuesUnpackOnlyForASlot) {
	Dictionary d;
	for (int i = 0; i < 5000; i++) {
		ASSERT_TRUE(d._dense_set_int(i, i * 7));
	}
	ASSERT_TRUE(d._dense_is_packed());
	EXPECT_EQ(d.size(), 5000);
	EXPECT_TRUE(d.has(4999));
	EXPECT_FALSE(d.has(5000));
	EXPECT_EQ(int(d.get_valid(1234)), 1234 * 7);
	EXPECT_EQ(d.get_valid(-1).get_type(), Variant::NIL);
	EXPECT_EQ(d.keys().size(), 5000);
	const Variant last(4998);
	EXPECT_EQ(int(*d.next(&last)), 4999);
	Dictionary held = d;
	ASSERT_TRUE(d._dense_set_int(3, -3)); // copies, packed
	EXPECT_TRUE(d._dense_is_packed());
	EXPECT_TRUE(held._dense_is_packed());
	EXPECT_EQ(int(held.get_valid(3)), 21);
	EXPECT_EQ(int(d.get_valid(3)), -3);
	d.erase(10);
	EXPECT_TRUE(d._dense_is_packed());
	EXPECT_EQ(d.size(), 4999);

	const Variant *v = d.getptr(Variant(4000));
	ASSERT_NE(v, nullptr);
	EXPECT_EQ(int(*v), 28000);
	EXPECT_FALSE(d._dense_is_packed());
	EXPECT_FALSE(d._dense_set_int(4000, 1)); // the slot path's from now on
	for (int i = 0; i < 5000; i++) {
		const Variant *e = d.getptr(Variant(i));
		if (i == 10) {
			EXPECT_EQ(e, nullptr);
		} else {
			ASSERT_NE(e, nullptr) << i;
			EXPECT_EQ(int(*e), i == 3 ? -3 : i * 7) << i;
		}
	}
	EXPECT_TRUE(held._dense_is_packed());

	// Erasing the low keys of a packed dictionary shrinks the table below
	// the high ones: it leaves for the map with its values.
	Dictionary low;
	for (int i = 0; i < 100; i++) {
		ASSERT_TRUE(low._dense_set_int(i, 1000 + i));
	}
	for (int i = 0; i < 61; i++) {
		low.erase(i);
	}
	EXPECT_FALSE(low._dense_is_packed());
	EXPECT_FALSE(low._dense_set_int(99, 0));
	ASSERT_EQ(low.size(), 39);
	for (int i = 61; i < 100; i++) {
		EXPECT_EQ(int(low.get_valid(i)), 1000 + i) << i;
	}

	// A key the next() walk does not hold reports as the map does.
	ErrorCapture errors;
	const Variant missing(10);
	ASSERT_NE(held.next(&missing), nullptr);
	EXPECT_EQ(int(*held.next(&missing)), 11);
	EXPECT_EQ(errors.count(), 0u);
	EXPECT_EQ(d.next(&missing), nullptr);
	EXPECT_EQ(errors.count(), 1u);
}

// Fills a dictionary through the interpreter's writer, the value i + round
// under p_key(i), then reads it from two holders on two threads at once,
// each through a slot (which gives the packed values up) and through the
// interpreter's reader; p_after checks the dictionary once both are done.
template <typename KeyOf, typename After>
static void read_packed_from_two_threads(KeyOf p_key, After p_after) {
	for (int round = 0; round < 20; round++) {
		Dictionary d;
		for (int i = 0; i < 4000; i++) {
			d._dense_set_int(p_key(i), i + round);
		}
		ASSERT_TRUE(d._dense_is_packed());
		Dictionary a = d, b = d;
		int bad[2] = { 0, 0 };
		auto reader = [round, &p_key](const Dictionary &p_dict, int *r_bad) {
			for (int i = 0; i < 4000; i += 3) {
				const int key = p_key(i);
				int32_t packed;
				if (p_dict._dense_get_int(key, &packed) && packed != i + round) {
					(*r_bad)++;
				}
				const Variant *v = p_dict.getptr(Variant(key));
				if (!v || int(*v) != i + round) {
					(*r_bad)++;
				}
			}
		};
		std::thread t1(reader, std::cref(a), &bad[0]);
		std::thread t2(reader, std::cref(b), &bad[1]);
		t1.join();
		t2.join();
		EXPECT_EQ(bad[0] + bad[1], 0) << round;
		EXPECT_FALSE(d._dense_is_packed());
		p_after(d, round);
	}
}

// Two holders of one packed record on two threads, each reading values
// through a slot (which unpacks it) and through the packed reader.
TEST(Dictionary, PackedRecordUnpackedFromTwoThreads) {
	read_packed_from_two_threads([](int i) { return i; }, [](const Dictionary &, int) {});
}

} // namespace

namespace {

// Int keys the dense form cannot keep, written the interpreter's way in
// scattered orders: kept as an int table, they walk in the chained table's
// order after every insertion, erasure, growth, shrink, drop and copy (the
// model above), read the same as a dictionary written through operator[],
// and stay in the table while nothing needs a slot; a held copy keeps what
// it held.
TEST(Dictionary, IntTableKeepsTheChainedOrder) {
	struct Case {
		const char *name;
		int steps;
		std::function<int(std::mt19937 &, int)> key; // (rng, step)
	};
	const Case cases[] = {
		// 0 .. 1199 in a scattered order: each key alone in its bucket by
		// the end of the fill, sharing one on the way.
		{ "a permutation", 2400, [](std::mt19937 &, int p_step) { return int((p_step * 731u + 17) % 1200); } },
		// Multiples of 4096 share one bucket of every table up to 4096
		// buckets: long chains, split and merged again.
		{ "one bucket", 1200, [](std::mt19937 &p_rng, int) { return int(p_rng() % 300) * 4096; } },
		{ "negative and wide", 2400, [](std::mt19937 &p_rng, int) { return int(p_rng() % 2 ? -1 - int(p_rng() % 1500) : int(p_rng() % 1000000)); } },
		// Small keys first take the dense form, then one past it moves them.
		{ "dense first", 2400, [](std::mt19937 &p_rng, int p_step) { return p_step < 400 ? p_step : int(p_rng() % 5000); } },
	};
	for (const Case &c : cases) {
		for (bool shared : { false, true }) {
			SCOPED_TRACE(std::string(c.name) + (shared ? ", shared" : ", non-shared"));
			std::mt19937 rng(4321);
			Dictionary fast(shared), slow(shared);
			DictionaryOrderModel model;
			bool was_table = false;
			for (int step = 0; step < c.steps; step++) {
				const int r = int(rng() % 100);
				const Variant key = c.key(rng, step);
				const Variant value = int(rng() % 100000) - 50000;
				const bool copies = r % 11 == 0;
				Dictionary fast_held, slow_held;
				std::vector<std::vector<std::string>> held_before;
				if (copies) {
					fast_held = fast;
					slow_held = slow;
					held_before = dictionary_walks_without_slots(fast_held);
				}
				const bool filling = step < c.steps / 2;
				if (copies && !shared) {
					model.copy();
				}
				if (filling ? r < 80 : r < 30) {
					script_set(fast, key, value);
					slow[key] = value;
					model.insert(key);
				} else {
					fast.erase(key);
					slow.erase(key);
					model.erase(key);
				}
				was_table = was_table || (fast._dense_is_packed() && !fast._dense_getptr(0) && fast.size() > 0 && !fast.has(-1000001));
				ASSERT_TRUE(fast.empty() || fast._dense_is_packed()) << "step " << step;
				ASSERT_EQ(fast.size(), model.count) << "step " << step;
				ASSERT_EQ(slow.size(), model.count) << "step " << step;
				const Variant probe = c.key(rng, step);
				ASSERT_EQ(fast.has(probe), slow.has(probe)) << "step " << step;
				ASSERT_EQ(u8(String(script_get(fast, probe))), u8(String(slow.get_valid(probe)))) << "step " << step;
				ASSERT_EQ(u8(String(fast.get_valid(key))), u8(String(slow.get_valid(key)))) << "step " << step;
				if (step % 40 == 0 || (copies && step % 4 == 0)) {
					const std::vector<std::string> expected = model.order();
					for (const std::vector<std::string> &walk : dictionary_walks_without_slots(fast)) {
						ASSERT_EQ(walk, expected) << "step " << step;
					}
					ASSERT_EQ(dictionary_orders(slow)[0], expected) << "step " << step;
				}
				if (copies && !shared) {
					ASSERT_EQ(dictionary_walks_without_slots(fast_held), held_before) << "step " << step;
					ASSERT_EQ(dictionary_walks_without_slots(slow_held), held_before) << "step " << step;
				}
			}
			EXPECT_TRUE(was_table);
			// A walk with next() and a read through a slot give the keys to
			// the map, in the same order, with the same values.
			const std::vector<std::vector<std::string>> orders = dictionary_orders(fast);
			ASSERT_EQ(orders, dictionary_orders(slow));
			EXPECT_EQ(orders[0], model.order());
			for (int i = 0; i < slow.keys().size(); i++) {
				const Variant k = slow.keys()[i];
				ASSERT_NE(fast.getptr(k), nullptr);
				EXPECT_EQ(int(*fast.getptr(k)), int(*slow.getptr(k)));
			}
			EXPECT_FALSE(fast._dense_is_packed() && fast.size() > 0);
		}
	}
}

// An int table whose growth finds no memory keeps its keys and values at
// the buckets it had, reports it, and grows at the next key once memory is
// back, every key then found once by a walk and by the interpreter's read.
TEST(Dictionary, IntTableGrowthRefusedKeepsTheTable) {
	struct Case {
		const char *name;
		int refused_at; // the key whose insertion grows the table
		std::function<int(int)> key;
	};
	const Case cases[] = {
		// The refused key alone in its bucket, the others in one chain.
		{ "8 to 16 buckets", 8, [](int p_i) { return p_i == 8 ? -3 : -8 * (p_i + 1); } },
		{ "16 to 32 buckets, scattered", 16, [](int p_i) { return -1 - p_i * 37; } },
		// Multiples of 64 share one bucket of every table up to 64 buckets.
		{ "one long chain", 16, [](int p_i) { return -64 * (p_i + 1); } },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		Dictionary d;
		for (int i = 0; i < c.refused_at; i++) {
			script_set(d, c.key(i), i * 10);
		}
		ASSERT_TRUE(d._dense_is_packed());
		ErrorCapture errors;
		{
			ScopedAllocFailure fail;
			script_set(d, c.key(c.refused_at), c.refused_at * 10);
		}
		const std::vector<std::string> texts = errors.texts();
		EXPECT_NE(std::find(texts.begin(), texts.end(), std::string("Out of Memory")), texts.end());
		const int n = c.refused_at + 8;
		for (int i = c.refused_at + 1; i < n; i++) {
			script_set(d, c.key(i), i * 10);
		}
		ASSERT_TRUE(d._dense_is_packed());
		ASSERT_EQ(d.size(), n);
		for (int i = 0; i < n; i++) {
			EXPECT_EQ(int(script_get(d, c.key(i))), i * 10) << i;
		}
		std::map<int, int> seen;
		for (const Variant *k = d.next(nullptr); k; k = d.next(k)) {
			seen[int(*k)]++;
		}
		ASSERT_EQ(int(seen.size()), n);
		for (int i = 0; i < n; i++) {
			EXPECT_EQ(seen[c.key(i)], 1) << i;
		}
	}
}

// An int table read through a slot from two holders on two threads at once
// (which gives the keys to the map), and through the interpreter's reader.
TEST(Dictionary, IntTableReadThroughSlotsFromTwoThreads) {
	read_packed_from_two_threads([](int i) { return (i * 1831 + 7) % 4000 * 3 + 11; }, [](const Dictionary &p_dict, int p_round) {
		EXPECT_EQ(int(p_dict.get_valid(32)), p_round); // i = 0's key
	});
}

} // namespace

namespace {

// String keys are found by kind and text whatever buffer holds the text:
// the string a key was stored from, a copy of it, a text built anew; a
// text of the same hash, or a path of the same text, is another
// key. Each way of looking up (a const read, a write to a key held, has)
// sees the same, through the table's growth.
TEST(Dictionary, StringKeysFoundByKindAndText) {
	// Two texts of one full hash (found by a search over "c" + i).
	const std::pair<String, String> twins(String("c500"), String("c9584083"));
	ASSERT_EQ(twins.first.hash(), twins.second.hash());
	ASSERT_NE(twins.first, twins.second);
	// Records that held int keys first, in the dense form or the int
	// table the interpreter fills, before the texts moved them into a map.
	enum First {
		TEXTS,
		DENSE,
		INT_TABLE,
	};
	for (First first : { TEXTS, DENSE, INT_TABLE }) {
		for (int filler : { 0, 5, 300 }) {
			SCOPED_TRACE(filler);
			SCOPED_TRACE(int(first));
			Dictionary d;
			if (first == DENSE) {
				d[0] = 10;
				d[1] = 11;
			} else if (first == INT_TABLE) {
				ASSERT_TRUE(d._dense_set_int(-7, 10));
				ASSERT_TRUE(d._dense_set_int(100000, 11));
			}
			for (int i = 0; i < filler; i++) {
				d[String("f") + itos(i)] = i;
			}
			const String stored = "key";
			d[stored] = 1;
			d[twins.first] = 2;
			d[String()] = 3;
			const int size = d.size();
			struct Probe {
				const char *name;
				Variant key;
				int expected; // -1: missing
			};
			// A text built anew that already knows its hash, as a looked-up
			// key does: the same hash as the stored key, another buffer.
			auto hashed = [](const String &p_text) {
				p_text.hash();
				return p_text;
			};
			const Probe probes[] = {
				{ "the stored string", stored, 1 },
				{ "a text built anew", String("k") + "ey", 1 },
				{ "a text built anew that knows its hash", hashed(String("k") + "ey"), 1 },
				{ "the first twin built anew, hashed", hashed(String(u8(twins.first).c_str())), 2 },
				{ "the other twin built anew, hashed", hashed(String(u8(twins.second).c_str())), -1 },
				{ "the first twin", twins.first, 2 },
				{ "the first twin built anew", String(u8(twins.first).c_str()), 2 },
				{ "the other twin", twins.second, -1 },
				{ "a name's text", StringName("key"), 1 },
				{ "a path of the same text", NodePath("key"), -1 },
				{ "the empty text", String(""), 3 },
				{ "a text of another length", String("keys"), -1 },
			};
			for (const Probe &p : probes) {
				SCOPED_TRACE(p.name);
				const Dictionary &cd = d;
				const Variant *v = cd.getptr(p.key);
				ASSERT_EQ(v != nullptr, p.expected >= 0);
				EXPECT_EQ(d.has(p.key), p.expected >= 0);
				if (p.key.get_type() == Variant::STRING) {
					// The interpreter's in-line probes.
					EXPECT_EQ(cd._text_getptr(p.key), v);
					EXPECT_EQ(d._text_slot(p.key), v);
				}
				if (v) {
					EXPECT_EQ(int(*v), p.expected);
					d[p.key] = p.expected + 10; // a key held: no new key
					EXPECT_EQ(d.size(), size);
					EXPECT_EQ(int(*cd.getptr(p.key)), p.expected + 10);
					d[p.key] = p.expected;
				}
			}
			// The other twin goes in as a key of its own beside the first.
			d[twins.second] = 4;
			EXPECT_EQ(d.size(), size + 1);
			EXPECT_EQ(int(d[twins.first]), 2);
			EXPECT_EQ(int(d[twins.second]), 4);
		}
	}
}

// Keys of every length, found (or not) by texts built anew: the same
// text, or one of the same hash that differs in two neighbouring elements
// (x + 1 and y - 33 in place of x and y) at the start, the middle or the
// end, where the last element's neighbour in the in-line comparison is
// the terminator. A few keys (chains walked) and many (the finder, once
// made), texts that know their hash and texts that do not, through every
// lookup.
TEST(Dictionary, StringKeysMadeAgainMatchOnlyTheirText) {
	for (int filler : { 0, 100 }) {
		SCOPED_TRACE(filler);
		Dictionary d;
		for (int i = 0; i < filler; i++) {
			d[String("f") + itos(i)] = -1;
		}
		std::vector<String> stored;
		for (int len = 1; len <= 36; len++) {
			String k;
			for (int i = 0; i < len; i++) {
				k += (CharType)('a' + (i * 7 + len) % 26);
			}
			stored.push_back(k);
			d[k] = len;
		}
		const int size = d.size();
		for (int round = 0; round < 12; round++) { // enough reads for a finder
			for (const String &k : stored) {
				const int len = k.length();
				SCOPED_TRACE(len);
				for (bool hashed : { false, true }) {
					const String again = from_u8(u8(k));
					if (hashed) {
						again.hash();
					}
					const Dictionary &cd = d;
					const Variant *v = cd.getptr(again);
					ASSERT_TRUE(v != nullptr);
					EXPECT_EQ(int(*v), len);
					EXPECT_EQ(cd._text_getptr(again), v);
					EXPECT_EQ(d._text_slot(again), v);
					EXPECT_EQ(&d[again], v);
					for (int at : { 0, (len - 2) / 2, len - 2 }) {
						if (at < 0 || at + 1 >= len) {
							continue;
						}
						String other = from_u8(u8(k));
						other.set(at, k[at] + 1);
						other.set(at + 1, k[at + 1] - 33);
						ASSERT_EQ(other.hash(), k.hash());
						other = from_u8(u8(other)); // its hash not known yet
						if (hashed) {
							other.hash();
						}
						EXPECT_EQ(cd.getptr(other), nullptr) << at;
						EXPECT_FALSE(d.has(other)) << at;
						EXPECT_EQ(cd._text_getptr(other), nullptr) << at;
						EXPECT_EQ(d._text_slot(other), nullptr) << at;
					}
				}
			}
		}
		EXPECT_EQ(d.size(), size);
	}
}

} // namespace

namespace {

// A dictionary read often enough gets a finder for its String keys; with
// it every lookup, write, erasure, copy and clear must answer as one that
// never gets a finder (Dictionary::text_index off while it is used) and as
// a plain model, and keep the same order. The keys: many texts, families
// of texts of one full hash ('A' * 33 + 'B' is 'B' * 33 + '!'), the empty
// text, and an int, a real and a path that the finder must not match.
TEST(Dictionary, StringKeysFoundThroughTheirFinder) {
	// Making, growing and dropping a finder reports nothing.
	ErrorCapture errors;
	std::vector<Variant> pool;
	for (int i = 0; i < 300; i++) {
		pool.push_back(String("k") + itos(i));
	}
	for (int i = 0; i < 20; i++) {
		pool.push_back(String("AB") + itos(i));
		pool.push_back(String("B!") + itos(i));
	}
	pool.push_back(String());
	pool.push_back(7);
	pool.push_back(7.5);
	pool.push_back(NodePath("k1"));
	ASSERT_EQ(String("AB3").hash(), String("B!3").hash());

	for (bool shared : { false, true }) {
		SCOPED_TRACE(shared ? "shared" : "non-shared");
		Dictionary d(shared), plain(shared);
		std::map<std::string, int> model;
		auto model_key = [](const Variant &p_key) { return std::to_string(p_key.get_type()) + ":" + u8(String(p_key)); };
		auto on_plain = [](const std::function<void()> &p_do) {
			Dictionary::text_index = false;
			p_do();
			Dictionary::text_index = true;
		};
		auto put = [&](const Variant &p_key, int p_value) {
			d[p_key] = p_value;
			on_plain([&] { plain[p_key] = p_value; });
			model[model_key(p_key)] = p_value;
		};
		auto erase = [&](const Variant &p_key) {
			d.erase(p_key);
			on_plain([&] { plain.erase(p_key); });
			model.erase(model_key(p_key));
		};
		auto check = [&](const char *p_when) {
			SCOPED_TRACE(p_when);
			ASSERT_EQ(d.size(), (int)model.size());
			// Three reads of each key: enough for the finder to be made.
			for (int round = 0; round < 3; round++) {
				for (const Variant &k : pool) {
					const std::map<std::string, int>::const_iterator m = model.find(model_key(k));
					const Variant *v = static_cast<const Dictionary &>(d).getptr(k);
					ASSERT_EQ(v != nullptr, m != model.end()) << u8(String(k));
					ASSERT_EQ(d.has(k), m != model.end()) << u8(String(k));
					if (v) {
						ASSERT_EQ(int(*v), m->second) << u8(String(k));
					}
					if (k.get_type() == Variant::STRING) {
						// The interpreter's reads and writes by a held text
						// find the same slot, by the text the stored key
						// shares and by an equal text of its own.
						const Variant own = from_u8(u8(String(k)));
						ASSERT_EQ(static_cast<const Dictionary &>(d)._text_getptr(k), v) << u8(String(k));
						ASSERT_EQ(static_cast<const Dictionary &>(d)._text_getptr(own), v) << u8(String(k));
						if (!d._held_elsewhere()) {
							ASSERT_EQ(d._text_slot(k), v) << u8(String(k));
							ASSERT_EQ(d._text_slot(own), v) << u8(String(k));
						}
					}
				}
			}
			std::vector<std::vector<std::string>> orders, plain_orders;
			on_plain([&] {
				orders = dictionary_orders(d);
				plain_orders = dictionary_orders(plain);
			});
			ASSERT_EQ(orders, plain_orders);
		};

		for (size_t i = 0; i < pool.size(); i++) {
			put(pool[i], (int)i);
		}
		check("filled");
		for (size_t i = 0; i < pool.size(); i += 3) {
			erase(pool[i]);
		}
		erase(String("k9999")); // missing
		check("a third erased");
		for (size_t i = 0; i < pool.size(); i += 2) {
			put(pool[i], 1000 + (int)i); // held or new
		}
		check("written again");

		// A copy written moves to a record of its own (non-shared); the
		// original keeps what it held.
		Dictionary held = d;
		Dictionary plain_held;
		on_plain([&] { plain_held = plain; });
		held[String("k1")] = -1;
		held.erase(String("k2"));
		on_plain([&] {
			plain_held[String("k1")] = -1;
			plain_held.erase(String("k2"));
		});
		if (shared) {
			model[model_key(String("k1"))] = -1;
			model.erase(model_key(String("k2")));
		}
		check("a copy written");
		EXPECT_EQ(int(held[String("k1")]), -1);
		EXPECT_FALSE(held.has(String("k2")));
		std::vector<std::vector<std::string>> held_orders, plain_held_orders;
		on_plain([&] {
			held_orders = dictionary_orders(held);
			plain_held_orders = dictionary_orders(plain_held);
		});
		EXPECT_EQ(held_orders, plain_held_orders);

		for (const Variant &k : pool) {
			erase(k);
		}
		check("erased to empty");
		put(String("AB1"), 1);
		put(String("B!1"), 2);
		check("two of one hash");
		for (size_t i = 0; i < pool.size(); i++) {
			put(pool[i], (int)i);
		}
		check("filled again");
		d.clear();
		on_plain([&] { plain.clear(); });
		model.clear();
		check("cleared");
	}
	EXPECT_EQ(errors.texts(), std::vector<std::string>());
}

} // namespace

namespace {

// Copies of one record read on two threads at once, often enough that the
// readers make the finder of its String keys while the other reads: every
// value is found by both, and the record reads the same afterwards.
TEST(Dictionary, StringKeysReadFromTwoThreads) {
	for (int round = 0; round < 10; round++) {
		Dictionary d;
		for (int i = 0; i < 500; i++) {
			d[String("t") + itos(i)] = i + round;
		}
		Dictionary a = d, b = d;
		int bad[2] = { 0, 0 };
		auto reader = [round](const Dictionary &p_dict, int *r_bad) {
			for (int pass = 0; pass < 6; pass++) {
				for (int i = 0; i < 520; i++) {
					const Variant *v = p_dict.getptr(String("t") + itos(i));
					if ((v != nullptr) != (i < 500) || (v && int(*v) != i + round)) {
						(*r_bad)++;
					}
				}
			}
		};
		std::thread t1(reader, std::cref(a), &bad[0]);
		std::thread t2(reader, std::cref(b), &bad[1]);
		t1.join();
		t2.join();
		EXPECT_EQ(bad[0] + bad[1], 0) << round;
		for (int i = 0; i < 500; i++) {
			ASSERT_EQ(int(d[String("t") + itos(i)]), i + round);
		}
	}
}

} // namespace
