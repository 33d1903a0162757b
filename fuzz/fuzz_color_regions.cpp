// TextEdit colour regions: keys that are empty, equal, prefixes of each
// other or line-only, over text edited line by line, by insertions and
// removals across lines, and by undo.
//
// Oracle (differential and invariant): the line cache kept up to date edit
// by edit must equal a fresh TextEdit given the final text and the same
// regions: for every line the same key marks and the same region open at
// its start. Every mark lies in its line and is a key of its region
// (the begin key, or the end key for an end mark) found there, in strictly
// increasing columns; region indices name a region.
//
// Input: byte 0 the region count (0-3), then per region its keys and flags,
// then one edit per byte followed by its operand bytes.

#include "fuzz/fuzz_gui_setup.h"
#include "scene/gui/text_edit.h"

#include <cstdio>

namespace {

void cr_check(bool p_cond, const char *p_what, int p_line = -1) {
	if (!p_cond) {
		fprintf(stderr, "colour regions: %s (line %d)\n", p_what, p_line);
		abort();
	}
}

String cr_text(FuzzReader &r, int p_max) {
	String s;
	const int len = r.u8() % p_max;
	for (int i = 0; i < len; i++) {
		s += CharType("/*\"#a \n'"[r.u8() % 8]);
	}
	return s;
}

String cr_key(FuzzReader &r) {
	const char *keys[] = { "", "/*", "*/", "\"", "#", "/", "*", "'", "//", "a" };
	return keys[r.u8() % 10];
}

struct CrRegion {
	String begin, end;
	bool line_only;
};

void cr_compare(const TextEdit *p_live, const Vector<CrRegion> &p_regions) {
	TextEdit *fresh = memnew(TextEdit);
	fresh->set_syntax_coloring(true);
	for (int i = 0; i < p_regions.size(); i++) {
		fresh->add_color_region(p_regions[i].begin, p_regions[i].end, Color(1, 0, 0), p_regions[i].line_only);
	}
	fresh->set_text(p_live->get_text());
	const TextEdit::Text &a = p_live->get_text_store();
	const TextEdit::Text &b = fresh->get_text_store();
	cr_check(a.size() == b.size(), "line counts differ");
	for (int l = 0; l < a.size(); l++) {
		const TextEdit::Text::RegionMarks &ma = a.get_color_region_info(l);
		const TextEdit::Text::RegionMarks &mb = b.get_color_region_info(l);
		cr_check(ma.size() == mb.size(), "mark counts differ from a fresh cache", l);
		int last = -1;
		for (size_t k = 0; k < ma.size(); k++) {
			cr_check(ma[k].first == mb[k].first && ma[k].second.region_index == mb[k].second.region_index && ma[k].second.is_end == mb[k].second.is_end, "marks differ from a fresh cache", l);
			const int col = ma[k].first, idx = ma[k].second.region_index;
			cr_check(col > last, "marks out of column order", l);
			last = col;
			cr_check(idx >= 0 && idx < p_regions.size(), "a mark names no region", l);
			const String &key = ma[k].second.is_end ? p_regions[idx].end : p_regions[idx].begin;
			cr_check(!key.empty() && col >= 0 && col + key.length() <= a[l].length() && a[l].substr(col, key.length()) == key, "a mark where its key is not", l);
		}
		const int sa = a.get_region_state(l), sb = b.get_region_state(l);
		cr_check(sa == sb, "the region open at a line's start differs from a fresh cache", l);
		cr_check(sa >= -1 && sa < p_regions.size(), "an open region that does not exist", l);
	}
	memdelete(fresh);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
	fuzz_gui_setup();
	return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *p_data, size_t p_size) {
	fuzz_gui_setup();
	FuzzReader r(p_data, p_size);
	TextEdit *edit = memnew(TextEdit);
	edit->set_syntax_coloring(true);
	Vector<CrRegion> regions;
	const int count = r.u8() % 4;
	for (int i = 0; i < count; i++) {
		CrRegion g;
		g.begin = cr_key(r);
		g.end = cr_key(r);
		g.line_only = r.u8() & 1;
		edit->add_color_region(g.begin, g.end, Color(0, 1, 0), g.line_only);
		regions.push_back(g);
	}
	edit->set_text(cr_text(r, 40));
	for (int step = 0; step < 32 && r.remaining(); step++) {
		const int lines = edit->get_line_count();
		switch (r.u8() % 5) {
			case 0: {
				const int line = r.u8() % lines;
				edit->set_line(line, cr_text(r, 12).replace("\n", ""));
			} break;
			case 1: {
				const int l = r.u8() % lines;
				edit->cursor_set_line(l);
				edit->cursor_set_column(r.u8() % (edit->get_line(l).length() + 1));
				edit->insert_text_at_cursor(cr_text(r, 12));
			} break;
			case 2: { // a removal across lines
				const int l0 = r.u8() % lines, l1 = l0 + r.u8() % (lines - l0);
				const int c0 = r.u8() % (edit->get_line(l0).length() + 1), c1 = r.u8() % (edit->get_line(l1).length() + 1);
				if (l0 < l1 || c0 <= c1) {
					edit->select(l0, c0, l1, c1);
					edit->cut();
				}
			} break;
			case 3:
				edit->undo();
				break;
			case 4: // read a line's marks early: the cache is filled part way
				edit->get_text_store().get_color_region_info(r.u8() % lines);
				edit->get_text_store().get_region_state(r.u8() % lines);
				break;
		}
		if (step % 4 == 3) {
			cr_compare(edit, regions);
		}
	}
	cr_compare(edit, regions);
	memdelete(edit);
	MessageQueue::get_singleton()->flush();
	return 0;
}
