// FLTK's Fl_Tree, the outside reference of bench_list_controls.cpp, in a file
// of its own: FLTK's headers bring X11's names (Font, Window), which clash
// with the engine's, so this file includes nothing of the engine and stays
// out of the unity batches.

#include <FL/Fl_Tree.H>

#include <string>

// The same items as the engine's benchmark tree: below the root, flat or as
// one chain, labelled by their index.
void *bench_fltk_tree_make(bool p_deep, int p_count) {
	Fl_Tree *t = new Fl_Tree(0, 0, 400, 600);
	Fl_Tree_Item *parent = t->root();
	for (int i = 0; i < p_count; i++) {
		Fl_Tree_Item *it = t->add(parent, std::to_string(i).c_str());
		if (p_deep) {
			parent = it;
		}
	}
	return t;
}

void bench_fltk_tree_free(void *p_tree) {
	delete static_cast<Fl_Tree *>(p_tree);
}

// From the root, p_steps shown rows down, each made the only selected item
// (as a cursor key in single selection does); the label of the last one.
std::string bench_fltk_tree_down(void *p_tree, int p_steps) {
	Fl_Tree *t = static_cast<Fl_Tree *>(p_tree);
	Fl_Tree_Item *item = t->root();
	t->select_only(item, 0);
	for (int i = 0; i < p_steps && item; i++) {
		Fl_Tree_Item *next = t->next_item(item, FL_Down, true);
		if (!next) {
			break;
		}
		item = next;
		t->select_only(item, 0);
	}
	return item && item->label() ? item->label() : "";
}

// Closes (p_closed) or opens the root without the callback, as the engine's
// set_collapsed does.
void bench_fltk_tree_collapse_root(void *p_tree, bool p_closed) {
	Fl_Tree *t = static_cast<Fl_Tree *>(p_tree);
	if (p_closed) {
		t->close(t->root(), 0);
	} else {
		t->open(t->root(), 0);
	}
}

// The label of the first shown row after the root ("" when none).
std::string bench_fltk_tree_row_after_root(void *p_tree) {
	Fl_Tree *t = static_cast<Fl_Tree *>(p_tree);
	Fl_Tree_Item *next = t->next_item(t->root(), FL_Down, true);
	return next && next->label() ? next->label() : "";
}
