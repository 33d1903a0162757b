#pragma once

// A test-only producer of compressed-translation tables, keeping the
// invariants a lookup relies on: a message's slot is its seed-0 hash modulo
// the table size, each bucket's seed tells its messages apart, every text
// lies within the strings and a compressed text decodes to at most its
// decoded length. Texts are Smaz-encoded by a greedy longest-match encoder.
// Shared by the tests and the fuzz target.

#include "core/compressed_translation.h"

#include <map>
#include <string>
#include <vector>

inline std::string smaz_entry(int p_token) {
	uint8_t in = (uint8_t)p_token;
	uint8_t out[8];
	int n = PHashTranslation::smaz_decompress(&in, 1, out, 8);
	return std::string((const char *)out, n);
}

// Greedy Smaz encoder: the longest codebook entry at each position, else the
// byte verbatim (254).
inline std::vector<uint8_t> smaz_encode(const std::string &p_text) {
	static std::vector<std::string> book;
	if (book.empty()) {
		for (int i = 0; i < 254; i++) {
			book.push_back(smaz_entry(i));
		}
	}
	std::vector<uint8_t> out;
	size_t i = 0;
	while (i < p_text.size()) {
		int best = -1;
		size_t best_len = 0;
		for (int c = 0; c < 254; c++) {
			const std::string &e = book[c];
			if (e.size() > best_len && p_text.compare(i, e.size(), e) == 0) {
				best = c;
				best_len = e.size();
			}
		}
		if (best >= 0) {
			out.push_back((uint8_t)best);
			i += best_len;
		} else {
			out.push_back(254);
			out.push_back((uint8_t)p_text[i]);
			i++;
		}
	}
	return out;
}

struct Message {
	std::string src;
	std::string text;
	bool compress;
};

struct Tables {
	IntArray hash_table;
	IntArray bucket_table;
	ByteArray strings;
};

// Builds the three arrays the way an outside producer must: slot by the
// seed-0 hash, per bucket the first seed that tells its messages apart.
inline Tables generate(const std::vector<Message> &p_messages, int p_slots) {
	std::vector<std::vector<const Message *>> slots(p_slots);
	for (const Message &m : p_messages) {
		slots[PHashTranslation::message_hash(0, m.src.c_str()) % (uint32_t)p_slots].push_back(&m);
	}
	std::vector<int> ht(p_slots, -1);
	std::vector<int> bt;
	std::vector<uint8_t> st;
	for (int s = 0; s < p_slots; s++) {
		if (slots[s].empty()) {
			continue;
		}
		uint32_t seed = 0;
		while (true) {
			std::map<uint32_t, int> seen;
			bool ok = true;
			for (const Message *m : slots[s]) {
				ok = ok && seen[PHashTranslation::message_hash(seed, m->src.c_str())]++ == 0;
			}
			if (ok) {
				break;
			}
			seed++;
		}
		ht[s] = (int)bt.size();
		bt.push_back((int)slots[s].size());
		bt.push_back((int)seed);
		for (const Message *m : slots[s]) {
			std::vector<uint8_t> bytes(m->text.begin(), m->text.end());
			if (m->compress) {
				bytes = smaz_encode(m->text);
				// Equal lengths would read as plain text: store such a text plain.
				if (bytes.size() == m->text.size()) {
					bytes.assign(m->text.begin(), m->text.end());
				}
			}
			bt.push_back((int)PHashTranslation::message_hash(seed, m->src.c_str()));
			bt.push_back((int)st.size());
			bt.push_back((int)bytes.size());
			bt.push_back((int)m->text.size());
			st.insert(st.end(), bytes.begin(), bytes.end());
		}
	}
	Tables t;
	for (int v : ht) {
		t.hash_table.push_back(v);
	}
	for (int v : bt) {
		t.bucket_table.push_back(v);
	}
	for (uint8_t v : st) {
		t.strings.push_back(v);
	}
	return t;
}
