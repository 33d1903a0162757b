/*
 * Implements a file browser dialog for opening and saving, plus a text field with a browse button
 * that drives it. The dialog browses through one owned directory object, directory_access; its
 * tree, path line, file line and filter selector show that state or collect input. Changes go
 * through invalidate, which rebuilds the tree now or at the next popup. Accepting runs
 * _action_pressed, which checks the input for the current mode, then emits a signal and hides.
 * Child controls are kept as instance IDs and looked up again at each use, so a method has to cope
 * with a part being absent.
 */
#include "scene/gui/file_dialog.h"

#include "core/object_type_db.h"
#include "scene/gui/button.h"
#include "scene/gui/label.h"
#include "scene/gui/line_edit.h"
#include "scene/gui/option_button.h"
#include "scene/gui/tree.h"

// Optional hooks, null until set. get_icon_func is given a full path and supplies a row's icon;
// the other two are told when a dialog is built and destroyed.
FileDialog::GetIconFunc FileDialog::get_icon_func = nullptr;
FileDialog::RegisterFunc FileDialog::register_func = nullptr;
FileDialog::RegisterFunc FileDialog::unregister_func = nullptr;
bool FileDialog::default_show_hidden_files = true;

// Turns a stored ID back into a control. The result is null when the ID is unset, the object was
// freed, it has another type, or it no longer sits below this dialog, so callers test it before
// use.
template <class T>
T *FileDialog::_part(Part p_part) const {
	Object *o = parts[p_part] ? ObjectDB::get_instance(parts[p_part]) : nullptr;
	T *c = o ? o->cast_to<T>() : nullptr;
	return c && is_a_parent_of(c) ? c : nullptr;
}

Tree *FileDialog::get_file_tree() const { return _part<Tree>(PART_FILE_TREE); }
LineEdit *FileDialog::get_file_line() const { return _part<LineEdit>(PART_FILE_LINE); }
LineEdit *FileDialog::get_path_line() const { return _part<LineEdit>(PART_PATH_LINE); }
LineEdit *FileDialog::get_folder_name_line() const { return _part<LineEdit>(PART_FOLDER_NAME_LINE); }
OptionButton *FileDialog::get_filter_selector() const { return _part<OptionButton>(PART_FILTER_SELECTOR); }
VBoxContainer *FileDialog::get_vbox() const { return _part<VBoxContainer>(PART_VBOX); }
ConfirmationDialog *FileDialog::get_overwrite_dialog() const { return _part<ConfirmationDialog>(PART_OVERWRITE_DIALOG); }

// Maps 0 to the folder error, 1 to the extension error and 2 to the name error. Another index
// gives null.
AcceptDialog *FileDialog::get_error_dialog(int p_which) const {
	static const Part which[] = { PART_FOLDER_ERROR_DIALOG, PART_EXTENSION_ERROR_DIALOG, PART_NAME_ERROR_DIALOG };
	CHECK_INDEX_V(p_which, 3, nullptr);
	return _part<AcceptDialog>(which[p_which]);
}

// Accepts a single path component. "../x" and "/abs/x" fail on the slash and "C:x" on the colon,
// while "a..b" passes because two dots are refused just as a whole name. File names, new folder
// names and appended extensions go through this check.
bool FileDialog::is_valid_entry_name(const String &p_name) {
	if (p_name.empty() || p_name == "." || p_name == "..") {
		return false;
	}
	for (int i = 0; i < p_name.length(); i++) {
		const CharType c = p_name[i];
		if (c == '/' || c == '\\' || c == ':' || c == 0) {
			return false;
		}
	}
	return true;
}

namespace {
// Ignores case, so "Zoo" sorts after "apple". Names differing in case alone compare as equal, and
// their relative order is not fixed here.
struct FileNameOrder {
	bool operator()(const String &p_a, const String &p_b) const { return p_a.nocasecmp_to(p_b) < 0; }
};

// The stripped comma-separated patterns of a filter's pattern part.
void filter_patterns(const String &p_filter, Vector<String> &r_patterns) {
	// The text before the first ";" holds the patterns: "*.png, *.jpg;Images" yields "*.png" and
	// "*.jpg". Results are appended, which lets _patterns collect several filters in one vector.
	const String part = p_filter.get_slice(";", 0);
	const int count = part.get_slice_count(",");
	for (int j = 0; j < count; j++) {
		r_patterns.push_back(part.get_slice(",", j).strip_edges());
	}
}
} // namespace

// The patterns of the selected filter item; empty for "All Files (*)".
Vector<String> FileDialog::_patterns() const {
	Vector<String> patterns;
	OptionButton *sel = get_filter_selector();
	if (!sel) {
		return patterns;
	}
	const int s = sel->get_selected();
	const int c = sel->get_item_count();
	const int n = filters.size();
	// The last item is "All Files (*)". With no filters it is the sole item, so index 0 also ends
	// here.
	if (s == c - 1) {
		return patterns;
	}
	if (n > 1 && s == 0) {
		for (int i = 0; i < n; i++) {
			filter_patterns(filters[i], patterns);
		}
		return patterns;
	}
	// With two or more filters, item 0 is "All Recognized" and the filters shift by one. For two
	// filters the items are 0 to 3, and selecting 2 gives filters[1]; for one filter, item 0 is
	// filters[0]. With nothing selected the index is negative and no pattern is returned.
	const int idx = n > 1 ? s - 1 : s;
	if (idx >= 0 && idx < n) {
		filter_patterns(filters[idx], patterns);
	}
	return patterns;
}

// Rebuilds the tree from the current directory: directories first, then the files that match the
// selected filter. Each row carries a dictionary with "name" and "dir", which the selection
// handlers rely on.
void FileDialog::update_file_list() {
	Tree *tree = get_file_tree();
	if (!tree) {
		return;
	}
	tree->clear();
	TreeItem *root = tree->create_item();
	if (!directory_access || !root) {
		return;
	}
	// An empty name ends the listing. current_is_hidden refers to the entry just fetched, so it
	// has to be asked before the next get_next call.
	directory_access->list_dir_begin();
	Ref<Texture> folder = get_icon("folder", "FileDialog");
	Vector<String> dirs, files;
	bool is_dir = false;
	for (String name = directory_access->get_next(&is_dir); !name.empty(); name = directory_access->get_next(&is_dir)) {
		if (show_hidden_files || !directory_access->current_is_hidden()) {
			(is_dir ? dirs : files).push_back(name);
		}
	}
	dirs.sort_custom<FileNameOrder>();
	files.sort_custom<FileNameOrder>();
	for (int i = 0; i < dirs.size(); i++) {
		// The entry for the directory itself is dropped, but ".." stays as a row that leads up
		// when activated.
		if (dirs[i] == ".") {
			continue;
		}
		TreeItem *ti = tree->create_item(root);
		// The slash is for display. The metadata keeps the bare name, which is what change_dir
		// receives later.
		ti->set_text(0, dirs[i] + "/");
		ti->set_icon(0, folder);
		Dictionary d;
		d["name"] = dirs[i];
		d["dir"] = true;
		ti->set_metadata(0, d);
	}
	const Vector<String> patterns = _patterns();
	const String dir = directory_access->get_current_dir();
	LineEdit *file_line = get_file_line();
	const String typed = file_line ? file_line->get_text() : String();
	const Color disabled = get_color("files_disabled", "FileDialog");
	for (int i = 0; i < files.size(); i++) {
		const String &name = files[i];
		// No patterns means no filtering. Otherwise one match is enough, and matchn ignores case,
		// so "*.png" also lists "A.PNG".
		bool listed = patterns.empty();
		for (int j = 0; !listed && j < patterns.size(); j++) {
			listed = name.matchn(patterns[j]);
		}
		if (!listed) {
			continue;
		}
		TreeItem *ti = tree->create_item(root);
		ti->set_text(0, name);
		if (get_icon_func) {
			ti->set_icon(0, get_icon_func(dir.plus_file(name)));
		}
		// When choosing a directory, files remain visible for orientation but are greyed out and
		// cannot be selected.
		if (mode == MODE_OPEN_DIR) {
			ti->set_custom_color(0, disabled);
			ti->set_selectable(0, false);
		}
		Dictionary d;
		d["name"] = name;
		d["dir"] = false;
		ti->set_metadata(0, d);
		if (typed == name) {
			ti->select(0);
		}
	}
	// Selecting runs the tree's selection signals; the tree may be gone after.
	tree = get_file_tree();
	if (tree && tree->get_root() && tree->get_root()->get_children()) {
		tree->get_root()->get_children()->select(0);
	}
}

// Fills the selector in the order that _patterns and _action_pressed decode by index: "All
// Recognized" if there are at least two filters, then one item per filter, then "All Files (*)".
// Changing this order means changing both of them.
void FileDialog::update_filters() {
	OptionButton *sel = get_filter_selector();
	if (!sel) {
		return;
	}
	sel->clear();
	if (filters.size() > 1) {
		String all;
		// This shortens the label and nothing else. With six filters, five are spelled out and ",
		// ..." follows, yet the item still stands for the patterns of all six.
		const int shown = MIN(filters.size(), 5);
		for (int i = 0; i < shown; i++) {
			all += (i ? "," : "") + filters[i].get_slice(";", 0);
		}
		if (filters.size() > 5) {
			all += ", ...";
		}
		sel->add_item("All Recognized ( " + all + " )");
	}
	for (int i = 0; i < filters.size(); i++) {
		// "*.png,*.jpg;Images" becomes "Images ( *.png,*.jpg )". If the description is empty, the
		// patterns stand alone in parentheses.
		const String patterns = filters[i].get_slice(";", 0).strip_edges();
		const String desc = filters[i].get_slice(";", 1).strip_edges();
		sel->add_item(desc.empty() ? "( " + patterns + " )" : desc + " ( " + patterns + " )");
	}
	sel->add_item("All Files (*)");
}

void FileDialog::update_dir() {
	if (LineEdit *pl = get_path_line()) {
		pl->set_text(directory_access ? directory_access->get_current_dir() : String());
	}
}

// Reading a directory is put off while the dialog is hidden. Several setters called before a popup
// therefore cost one scan, done by _post_popup when it finds list_stale set.
void FileDialog::invalidate() {
	if (is_visible()) {
		update_file_list();
		list_stale = false;
	} else {
		list_stale = true;
	}
}

void FileDialog::_post_popup() {
	ConfirmationDialog::_post_popup();
	if (list_stale) {
		update_file_list();
		list_stale = false;
	}
	// Saving starts at the file name, the other modes at the tree. The casts give both branches of
	// the conditional a common type, and a null part stays null.
	Control *focus = mode == MODE_SAVE_FILE ? (Control *)get_file_line() : (Control *)get_file_tree();
	if (focus) {
		focus->grab_focus();
	}
}

// Emits, then hides unless a handler freed the dialog.
bool FileDialog::_emit_and_hide(const char *p_signal, const Variant &p_arg) {
	// The ID is taken before emitting because a handler may delete the dialog, after which no
	// member may be read. A false result means the object is gone; the callers here return
	// straight after this call.
	const uint32_t id = get_instance_ID();
	emit_signal(p_signal, p_arg);
	if (!ObjectDB::get_instance(id)) {
		return false;
	}
	hide();
	return true;
}

void FileDialog::_popup_error(Part p_dialog, const Size2 &p_size) {
	if (AcceptDialog *d = _part<AcceptDialog>(p_dialog)) {
		d->popup_centered_minsize(p_size);
	}
}

// Reached from the "confirmed" signal, from Enter in the file line and from activating a file row.
// OK does not hide this dialog by itself, so a branch that emits nothing leaves it open for
// another try.
void FileDialog::_action_pressed() {
	if (!directory_access) {
		return;
	}
	const String dir = directory_access->get_current_dir();
	if (mode == MODE_OPEN_FILES) {
		Tree *tree = get_file_tree();
		StringArray paths;
		// Passing null starts the walk over the selected rows. This mode takes its files from the
		// tree and ignores the file line.
		for (TreeItem *ti = tree ? tree->get_next_selected(nullptr) : nullptr; ti; ti = tree->get_next_selected(ti)) {
			// Directory rows ("../" among them) are not files.
			const Dictionary d = ti->get_metadata(0);
			if (bool(d["dir"])) {
				continue;
			}
			paths.push_back(dir.plus_file(ti->get_text(0)));
		}
		// With no file selected, nothing is emitted and the dialog stays open.
		if (paths.size()) {
			_emit_and_hide("files_selected", paths);
		}
		return;
	}
	if (mode == MODE_OPEN_DIR) {
		// The result is the directory being browsed, not a highlighted row, so a folder has to be
		// entered before it can be chosen. Backslashes become forward slashes: "C:\art" is emitted
		// as "C:/art".
		_emit_and_hide("dir_selected", dir.replace("\\", "/"));
		return;
	}
	if (mode != MODE_OPEN_FILE && mode != MODE_SAVE_FILE) {
		return;
	}
	LineEdit *file_line = get_file_line();
	String name = file_line ? file_line->get_text() : String();
	if (!is_valid_entry_name(name)) {
		// A name that would leave the directory ("../x", "/abs/x") is
		// neither tested nor emitted.
		if (mode == MODE_SAVE_FILE || !name.empty()) {
			// An empty name is reported when saving; when opening a file it is passed over without
			// a message.
			_popup_error(PART_NAME_ERROR_DIALOG, Size2(250, 80));
		}
		return;
	}
	String f = dir.plus_file(name);
	if (mode == MODE_OPEN_FILE) {
		if (directory_access->file_exists(f)) {
			_emit_and_hide("file_selected", f);
		}
		return;
	}
	// Saving: the extension check.
	OptionButton *sel = get_filter_selector();
	// Without a selector these defaults make s equal to c - 1, the same as "All Files (*)", so the
	// extension check is skipped.
	const int s = sel ? sel->get_selected() : 0;
	const int c = sel ? sel->get_item_count() : 1;
	const int n = filters.size();
	bool valid = true;
	if (s != c - 1) {
		if (n > 1 && s == 0) {
			// Under "All Recognized", one match from any filter will do. No extension is appended
			// here, since there is no single filter to take it from.
			valid = false;
			for (int i = 0; !valid && i < n; i++) {
				Vector<String> patterns;
				filter_patterns(filters[i], patterns);
				for (int j = 0; !valid && j < patterns.size(); j++) {
					valid = f.match(patterns[j]);
				}
			}
		} else {
			const int idx = n > 1 ? s - 1 : s;
			if (idx >= 0 && idx < n) {
				Vector<String> patterns;
				filter_patterns(filters[idx], patterns);
				valid = false;
				for (int j = 0; !valid && j < patterns.size(); j++) {
					valid = f.match(patterns[j]);
				}
				if (!valid && patterns.size()) {
					// Only a plain "*.ext" gives an extension to append; a
					// pattern with more wildcards has none to offer.
					const String ext = patterns[0].substr(1, patterns[0].length() - 1);
					// ext is the first pattern without its star. With "*.png,*.jpg" selected,
					// "hero" matches neither, so ".png" is appended and "hero.png" is saved. "*.*"
					// is refused for its second star, "*." because only the dot remains, and an
					// ext containing a path separator by the name check.
					if (patterns[0].begins_with("*.") && ext.length() > 1 && ext.find("*") < 0 && ext.find("?") < 0 && is_valid_entry_name(ext)) {
						f += ext;
						if (file_line) {
							// The field must show the completed name, because
							// _save_confirm_pressed builds its path from this text. Otherwise
							// confirming an overwrite would emit the path without the extension.
							file_line->set_text(f.get_file());
						}
						valid = true;
					}
				}
			}
		}
	}
	if (!valid) {
		_popup_error(PART_EXTENSION_ERROR_DIALOG, Size2(250, 80));
		return;
	}
	// This test comes after the extension is added, so it looks at the final path. For an existing
	// file nothing is emitted here; the overwrite dialog's "confirmed" signal continues in
	// _save_confirm_pressed.
	if (directory_access->file_exists(f)) {
		if (ConfirmationDialog *ow = get_overwrite_dialog()) {
			ow->set_text("File Exists, Overwrite?");
			ow->popup_centered(Size2(200, 80));
		}
		return;
	}
	_emit_and_hide("file_selected", f);
}

// Second half of a save over an existing file. The path is put together again from the file line
// and the current directory, so the name is checked again too.
void FileDialog::_save_confirm_pressed() {
	LineEdit *file_line = get_file_line();
	const String name = file_line ? file_line->get_text() : String();
	if (!directory_access || !is_valid_entry_name(name)) {
		return;
	}
	_emit_and_hide("file_selected", directory_access->get_current_dir().plus_file(name));
}

void FileDialog::_cancel_pressed() {
	if (LineEdit *fl = get_file_line()) {
		fl->set_text("");
	}
	invalidate();
	hide();
}

void FileDialog::_file_entered(const String &) {
	_action_pressed();
}

void FileDialog::_filter_selected(int) {
	update_file_list();
}

// Copies a selected file's name into the file line. Selecting a directory leaves the line alone,
// which keeps a typed name while moving through the rows.
void FileDialog::_tree_selected() {
	Tree *tree = get_file_tree();
	TreeItem *ti = tree ? tree->get_selected() : nullptr;
	if (!ti) {
		return;
	}
	const Dictionary d = ti->get_metadata(0);
	if (!bool(d["dir"])) {
		if (LineEdit *fl = get_file_line()) {
			fl->set_text(d["name"]);
		}
	}
}

// Activating a file acts like pressing OK; activating a directory enters it.
void FileDialog::_tree_dc_selected() {
	Tree *tree = get_file_tree();
	TreeItem *ti = tree ? tree->get_selected() : nullptr;
	if (!ti) {
		return;
	}
	const Dictionary d = ti->get_metadata(0);
	if (!bool(d["dir"])) {
		_action_pressed();
		return;
	}
	if (directory_access) {
		directory_access->change_dir(d["name"]);
	}
	// When saving, the typed name survives a change of directory. In the other modes it named a
	// file in the directory just left, so it is cleared.
	if (mode != MODE_SAVE_FILE) {
		if (LineEdit *fl = get_file_line()) {
			fl->set_text("");
		}
	}
	// This handler runs while the tree is still emitting "item_activated". Rebuilding at once
	// would clear the rows under it, so both updates wait until the call has unwound.
	call_deferred("_update_file_list");
	call_deferred("_update_dir");
}

void FileDialog::_dir_entered(const String &p_dir) {
	if (directory_access) {
		directory_access->change_dir(p_dir);
	}
	if (LineEdit *fl = get_file_line()) {
		fl->set_text("");
	}
	invalidate();
	// The path line is rewritten from directory_access, so it ends up showing the directory
	// actually in use and not the text that was entered.
	update_dir();
}

void FileDialog::set_current_dir(const String &p_dir) {
	if (directory_access) {
		directory_access->change_dir(p_dir);
	}
	update_dir();
	invalidate();
}

void FileDialog::set_current_file(const String &p_file) {
	LineEdit *fl = get_file_line();
	if (fl) {
		fl->set_text(p_file);
	}
	update_dir();
	invalidate();
	const int dot = p_file.find_last(".");
	// Looked up again because invalidate may rebuild the list, which runs selection signals whose
	// handlers could remove the line.
	fl = get_file_line();
	if (fl && dot >= 0) {
		// Selects the part before the last dot so that typing replaces it and keeps the extension:
		// in "hero.png" the dot is at 4 and "hero" is selected.
		fl->select(0, dot);
		if (fl->is_inside_tree()) {
			fl->grab_focus();
		}
	}
}

void FileDialog::set_current_path(const String &p_path) {
	if (p_path.empty()) {
		return;
	}
	const int pos = MAX(p_path.find_last("/"), p_path.find_last("\\"));
	if (pos < 0) {
		set_current_file(p_path);
		return;
	}
	set_current_dir(p_path.substr(0, pos));
	set_current_file(p_path.substr(pos + 1, p_path.length() - pos - 1));
}

// Reads the path line, not directory_access. Text typed there but not yet entered is returned
// here, while emitted paths come from directory_access.
String FileDialog::get_current_dir() const {
	LineEdit *pl = get_path_line();
	return pl ? pl->get_text() : String();
}

String FileDialog::get_current_file() const {
	LineEdit *fl = get_file_line();
	return fl ? fl->get_text() : String();
}

String FileDialog::get_current_path() const {
	return get_current_dir().plus_file(get_current_file());
}

void FileDialog::set_mode(int p_mode) {
	// A kind outside the four would be stored as an enum value that does
	// not exist.
	CHECK_INDEX(p_mode, 4);
	mode = Mode(p_mode);
	// Indexed by p_mode, so the rows have to stay in the order of the Mode values. make_folder
	// decides whether the "Create Folder" button is shown.
	static const struct {
		const char *ok, *title;
		bool make_folder;
	} looks[] = {
		{ "Open", "Open a File", false },
		{ "Open", "Open File(s)", false },
		{ "Open", "Open a Directory", true },
		{ "Save", "Save a File", true },
	};
	if (Button *ok = get_ok()) {
		ok->set_text(looks[p_mode].ok);
	}
	set_title(looks[p_mode].title);
	if (Button *mf = _part<Button>(PART_MAKE_FOLDER_BUTTON)) {
		if (looks[p_mode].make_folder) {
			mf->show();
		} else {
			mf->hide();
		}
	}
	if (Tree *tree = get_file_tree()) {
		tree->set_select_mode(p_mode == MODE_OPEN_FILES ? Tree::SELECT_MULTI : Tree::SELECT_SINGLE);
	}
}

// Changes how the tree selects but not the mode, so _action_pressed still follows the mode. The
// next set_mode call overrides this setting.
void FileDialog::set_enable_multiple_selection(bool p_enable) {
	if (Tree *tree = get_file_tree()) {
		tree->set_select_mode(p_enable ? Tree::SELECT_MULTI : Tree::SELECT_SINGLE);
	}
}

Vector<String> FileDialog::get_selected_files() const {
	Vector<String> list;
	Tree *tree = get_file_tree();
	if (!tree || !directory_access) {
		return list;
	}
	const String dir = directory_access->get_current_dir();
	for (TreeItem *ti = tree->get_next_selected(tree->get_root()); ti; ti = tree->get_next_selected(ti)) {
		list.push_back(dir.plus_file(ti->get_text(0)));
	}
	return list;
}

// A new directory object stands in the process's working directory. The
// resource and user-data kinds browse below their root, so one whose
// working directory lies outside it (user data always does) starts at the
// root: otherwise it showed the project's folder as "user://" followed by
// its absolute path, and handed back paths no file could be opened at.
static DirAccess *_create_dir_access(DirAccess::AccessType p_access) {
	DirAccess *da = DirAccess::create(p_access);
	// Entering "." is a probe: it stays in the same directory, and its error reveals that the
	// directory lies outside the root.
	if (da && p_access != DirAccess::ACCESS_FILESYSTEM && da->change_dir(".") != OK) {
		da->change_dir(p_access == DirAccess::ACCESS_USERDATA ? "user://" : "res://");
	}
	return da;
}

void FileDialog::set_access(int p_access) {
	CHECK_INDEX(p_access, 3);
	// Asking for the current kind again does nothing, unless no directory object exists yet; then
	// creation is tried once more.
	if (p_access == access && directory_access) {
		return;
	}
	// The new object first: when no implementation exists for the kind, the
	// dialog keeps browsing with the old one.
	DirAccess *da = _create_dir_access(DirAccess::AccessType(p_access));
	CHECK_NULL(da);
	if (directory_access) {
		memdelete(directory_access);
	}
	directory_access = da;
	// One integer is read as DirAccess::AccessType above and as Access here, so the two enums must
	// keep matching values. Both members are set before the refresh calls below, which read them.
	access = Access(p_access);
	_update_drives();
	invalidate();
	update_filters();
	update_dir();
}

void FileDialog::set_show_hidden_files(bool p_show) {
	show_hidden_files = p_show;
	invalidate();
}

void FileDialog::clear_filters() {
	filters.clear();
	update_filters();
	invalidate();
}

void FileDialog::add_filter(const String &p_filter) {
	filters.push_back(p_filter);
	// The selector is rebuilt before the list because update_file_list asks it for the patterns.
	// Adding a second filter also brings in "All Recognized" at index 0 and shifts the others.
	update_filters();
	invalidate();
}

void FileDialog::_update_drives() {
	OptionButton *ds = _part<OptionButton>(PART_DRIVE_SELECTOR);
	if (!ds) {
		return;
	}
	// Drives make sense for the whole file system alone; for the resource and user-data kinds, or
	// when there are none, the selector is hidden.
	if (!directory_access || directory_access->get_drive_count() == 0 || access != ACCESS_FILESYSTEM) {
		ds->hide();
		return;
	}
	ds->clear();
	ds->show();
	for (int i = 0; i < directory_access->get_drive_count(); i++) {
		ds->add_item(directory_access->get_drive(i));
	}
	ds->select(directory_access->get_current_drive());
}

void FileDialog::_select_drive(int p_idx) {
	OptionButton *ds = _part<OptionButton>(PART_DRIVE_SELECTOR);
	if (ds && directory_access) {
		// Each item's text is the string get_drive returned, so it can be passed on as a
		// directory.
		directory_access->change_dir(ds->get_item_text(p_idx));
	}
	if (LineEdit *fl = get_file_line()) {
		fl->set_text("");
	}
	invalidate();
	update_dir();
}

void FileDialog::_make_dir() {
	if (ConfirmationDialog *d = _part<ConfirmationDialog>(PART_MAKE_FOLDER_DIALOG)) {
		d->popup_centered_minsize(Size2(250, 80));
	}
	if (LineEdit *l = get_folder_name_line()) {
		l->grab_focus();
	}
}

void FileDialog::_make_dir_confirm() {
	LineEdit *l = get_folder_name_line();
	const String name = l ? l->get_text() : String();
	// One new folder inside the browsed one: "../x" or "/abs/x" would make it
	// elsewhere, outside the access kind's root too.
	Error err = ERR_INVALID_PARAMETER;
	if (directory_access && is_valid_entry_name(name)) {
		err = directory_access->make_dir(name);
	}
	// A missing directory object, an unacceptable name and a failed make_dir share this one
	// message.
	if (err != OK) {
		_popup_error(PART_FOLDER_ERROR_DIALOG, Size2(250, 50));
		return;
	}
	// The new folder is entered at once, so the list and path line are refreshed for it.
	directory_access->change_dir(name);
	invalidate();
	update_filters();
	update_dir();
}

void FileDialog::_notification(int p_what) {
	// Connected once the class is registered: a constructor's own signals
	// do not exist yet for the first instance.
	if (p_what == NOTIFICATION_POSTINITIALIZE) {
		connect("confirmed", this, "_action_pressed");
	}
}

void FileDialog::_bind_methods() {
	ObjectTypeDB::bind_method(_MD("_tree_selected"), &FileDialog::_tree_selected);
	// The bound name differs from the C++ name. connect and call_deferred find methods by the
	// bound string, so the constructor's "_tree_db_selected" has to agree with this one.
	ObjectTypeDB::bind_method(_MD("_tree_db_selected"), &FileDialog::_tree_dc_selected);
	ObjectTypeDB::bind_method(_MD("_dir_entered"), &FileDialog::_dir_entered);
	ObjectTypeDB::bind_method(_MD("_file_entered"), &FileDialog::_file_entered);
	ObjectTypeDB::bind_method(_MD("_action_pressed"), &FileDialog::_action_pressed);
	ObjectTypeDB::bind_method(_MD("_cancel_pressed"), &FileDialog::_cancel_pressed);
	ObjectTypeDB::bind_method(_MD("_filter_selected"), &FileDialog::_filter_selected);
	ObjectTypeDB::bind_method(_MD("_save_confirm_pressed"), &FileDialog::_save_confirm_pressed);
	ObjectTypeDB::bind_method(_MD("clear_filters"), &FileDialog::clear_filters);
	ObjectTypeDB::bind_method(_MD("add_filter", "filter"), &FileDialog::add_filter);
	ObjectTypeDB::bind_method(_MD("get_current_dir"), &FileDialog::get_current_dir);
	ObjectTypeDB::bind_method(_MD("get_current_file"), &FileDialog::get_current_file);
	ObjectTypeDB::bind_method(_MD("get_current_path"), &FileDialog::get_current_path);
	ObjectTypeDB::bind_method(_MD("set_current_dir", "dir"), &FileDialog::set_current_dir);
	ObjectTypeDB::bind_method(_MD("set_current_file", "file"), &FileDialog::set_current_file);
	ObjectTypeDB::bind_method(_MD("set_current_path", "path"), &FileDialog::set_current_path);
	ObjectTypeDB::bind_method(_MD("set_mode", "mode"), &FileDialog::set_mode);
	ObjectTypeDB::bind_method(_MD("get_mode"), &FileDialog::get_mode);
	ObjectTypeDB::bind_method(_MD("get_vbox:VBoxContainer"), &FileDialog::get_vbox);
	ObjectTypeDB::bind_method(_MD("set_access", "access"), &FileDialog::set_access);
	ObjectTypeDB::bind_method(_MD("get_access"), &FileDialog::get_access);
	ObjectTypeDB::bind_method(_MD("set_show_hidden_files"), &FileDialog::set_show_hidden_files);
	ObjectTypeDB::bind_method(_MD("is_showing_hidden_files"), &FileDialog::is_showing_hidden_files);
	ObjectTypeDB::bind_method(_MD("_select_drive"), &FileDialog::_select_drive);
	ObjectTypeDB::bind_method(_MD("_make_dir"), &FileDialog::_make_dir);
	ObjectTypeDB::bind_method(_MD("_make_dir_confirm"), &FileDialog::_make_dir_confirm);
	ObjectTypeDB::bind_method(_MD("_update_file_list"), &FileDialog::update_file_list);
	ObjectTypeDB::bind_method(_MD("_update_dir"), &FileDialog::update_dir);
	ObjectTypeDB::bind_method(_MD("invalidate"), &FileDialog::invalidate);
	const StringName cls = get_type_static();
	ObjectTypeDB::add_signal(cls, MethodInfo("file_selected", PropertyInfo(Variant::STRING, "path")));
	ObjectTypeDB::add_signal(cls, MethodInfo("files_selected", PropertyInfo(Variant::STRING_ARRAY, "paths")));
	ObjectTypeDB::add_signal(cls, MethodInfo("dir_selected", PropertyInfo(Variant::STRING, "dir")));
	const struct {
		const char *name;
		int value;
	} constants[] = {
		{ "MODE_OPEN_FILE", MODE_OPEN_FILE },
		{ "MODE_OPEN_FILES", MODE_OPEN_FILES },
		{ "MODE_OPEN_DIR", MODE_OPEN_DIR },
		{ "MODE_SAVE_FILE", MODE_SAVE_FILE },
		{ "ACCESS_RESOURCES", ACCESS_RESOURCES },
		{ "ACCESS_USERDATA", ACCESS_USERDATA },
		{ "ACCESS_FILESYSTEM", ACCESS_FILESYSTEM },
	};
	for (const auto &c : constants) {
		ObjectTypeDB::bind_integer_constant(cls, c.name, c.value);
	}
}

FileDialog::FileDialog() {
	show_hidden_files = default_show_hidden_files;
	VBoxContainer *vbox = memnew(VBoxContainer);
	add_child(vbox);
	set_child_rect(vbox);
	_hold(PART_VBOX, vbox);
	// Assigned directly because the tree and the "Create Folder" button that set_mode adjusts are
	// not built yet.
	mode = MODE_SAVE_FILE;
	set_title("Save a File");

	HBoxContainer *path_row = memnew(HBoxContainer);
	LineEdit *path_line = memnew(LineEdit);
	path_line->set_h_size_flags(SIZE_EXPAND_FILL);
	path_row->add_child(path_line);
	_hold(PART_PATH_LINE, path_line);
	OptionButton *drives = memnew(OptionButton);
	path_row->add_child(drives);
	_hold(PART_DRIVE_SELECTOR, drives);
	drives->connect("item_selected", this, "_select_drive");
	Button *make_folder = memnew(Button);
	make_folder->set_text("Create Folder");
	path_row->add_child(make_folder);
	_hold(PART_MAKE_FOLDER_BUTTON, make_folder);
	make_folder->connect("pressed", this, "_make_dir");

	vbox->add_margin_child("Path:", path_row);
	Tree *tree = memnew(Tree);
	tree->set_hide_root(true);
	vbox->add_margin_child("Directories & Files:", tree, true);
	_hold(PART_FILE_TREE, tree);
	LineEdit *file_line = memnew(LineEdit);
	vbox->add_margin_child("File:", file_line);
	_hold(PART_FILE_LINE, file_line);
	OptionButton *filter = memnew(OptionButton);
	vbox->add_margin_child("Filter:", filter);
	filter->set_clip_text(true);
	_hold(PART_FILTER_SELECTOR, filter);

	directory_access = _create_dir_access(DirAccess::ACCESS_RESOURCES);
	access = ACCESS_RESOURCES;
	// With resource access this hides the drive selector, which appears once set_access switches
	// to the file system and drives exist.
	_update_drives();

	// Deferred because update_file_list selects rows while it is still filling the tree. The
	// handler then runs on the finished list and asks the tree which row is selected.
	tree->connect("cell_selected", this, "_tree_selected", Vector<Variant>(), CONNECT_DEFERRED);
	tree->connect("item_activated", this, "_tree_db_selected");
	path_line->connect("text_entered", this, "_dir_entered");
	file_line->connect("text_entered", this, "_file_entered");
	filter->connect("item_selected", this, "_filter_selected");

	ConfirmationDialog *overwrite = memnew(ConfirmationDialog);
	overwrite->set_as_toplevel(true);
	add_child(overwrite);
	_hold(PART_OVERWRITE_DIALOG, overwrite);
	overwrite->connect("confirmed", this, "_save_confirm_pressed");

	ConfirmationDialog *make_folder_dialog = memnew(ConfirmationDialog);
	make_folder_dialog->set_title("Create Folder");
	VBoxContainer *mf_box = memnew(VBoxContainer);
	make_folder_dialog->add_child(mf_box);
	make_folder_dialog->set_child_rect(mf_box);
	LineEdit *folder_name = memnew(LineEdit);
	mf_box->add_margin_child("Name:", folder_name);
	add_child(make_folder_dialog);
	_hold(PART_MAKE_FOLDER_DIALOG, make_folder_dialog);
	_hold(PART_FOLDER_NAME_LINE, folder_name);
	make_folder_dialog->register_text_enter(folder_name);
	make_folder_dialog->connect("confirmed", this, "_make_dir_confirm");

	const struct {
		Part part;
		const char *text;
	} messages[] = {
		{ PART_FOLDER_ERROR_DIALOG, "Could not create folder." },
		{ PART_EXTENSION_ERROR_DIALOG, "Must use a valid extension." },
		{ PART_NAME_ERROR_DIALOG, "Invalid file name." },
	};
	for (const auto &m : messages) {
		AcceptDialog *d = memnew(AcceptDialog);
		d->set_text(m.text);
		add_child(d);
		_hold(m.part, d);
	}

	// No filters exist yet, so this leaves just "All Files (*)", which accepts any valid name.
	update_filters();
	update_dir();
	// _action_pressed may reject the input, so pressing OK must not close the dialog. Hiding is
	// left to _emit_and_hide.
	set_hide_on_ok(false);
	// No directory is scanned during construction; the first popup does it.
	list_stale = true;
	if (register_func) {
		// Called last, so the hook receives a dialog whose parts are in place.
		register_func(this);
	}
}

FileDialog::~FileDialog() {
	if (unregister_func) {
		// The hook runs before directory_access is deleted, while the dialog can still answer
		// queries. The directory object belongs to the dialog and is freed with it.
		unregister_func(this);
	}
	if (directory_access) {
		memdelete(directory_access);
	}
}

// Null once the button has been freed. Unlike FileDialog::_part, these getters do not check that
// the control is still a child of the chooser.
Button *LineEditFileChooser::get_button() const {
	Object *o = button_id ? ObjectDB::get_instance(button_id) : nullptr;
	return o ? o->cast_to<Button>() : nullptr;
}

LineEdit *LineEditFileChooser::get_line_edit() const {
	Object *o = line_edit_id ? ObjectDB::get_instance(line_edit_id) : nullptr;
	return o ? o->cast_to<LineEdit>() : nullptr;
}

FileDialog *LineEditFileChooser::get_file_dialog() const {
	Object *o = file_dialog_id ? ObjectDB::get_instance(file_dialog_id) : nullptr;
	return o ? o->cast_to<FileDialog>() : nullptr;
}

void LineEditFileChooser::_browse() {
	if (FileDialog *fd = get_file_dialog()) {
		fd->popup_centered_ratio(0.75);
	}
}

void LineEditFileChooser::_chosen(const String &p_path) {
	LineEdit *le = get_line_edit();
	if (!le) {
		return;
	}
	le->set_text(p_path);
	// Emitting "text_entered" by hand lets code listening to the field treat a browsed path like
	// one typed and entered.
	le->emit_signal("text_entered", p_path);
}

void LineEditFileChooser::_bind_methods() {
	ObjectTypeDB::bind_method(_MD("_browse"), &LineEditFileChooser::_browse);
	ObjectTypeDB::bind_method(_MD("_chosen"), &LineEditFileChooser::_chosen);
	ObjectTypeDB::bind_method(_MD("get_button:Button"), &LineEditFileChooser::get_button);
	ObjectTypeDB::bind_method(_MD("get_line_edit:LineEdit"), &LineEditFileChooser::get_line_edit);
	ObjectTypeDB::bind_method(_MD("get_file_dialog:FileDialog"), &LineEditFileChooser::get_file_dialog);
}

LineEditFileChooser::LineEditFileChooser() {
	LineEdit *le = memnew(LineEdit);
	add_child(le);
	le->set_h_size_flags(SIZE_EXPAND_FILL);
	line_edit_id = le->get_instance_ID();
	Button *b = memnew(Button);
	b->set_text(" .. ");
	add_child(b);
	button_id = b->get_instance_ID();
	b->connect("pressed", this, "_browse");
	FileDialog *fd = memnew(FileDialog);
	add_child(fd);
	file_dialog_id = fd->get_instance_ID();
	// Both signals carry one path and share a handler, so the chooser works for files and
	// directories. The dialog starts in MODE_SAVE_FILE, as its constructor sets it, until a caller
	// changes the mode.
	fd->connect("file_selected", this, "_chosen");
	fd->connect("dir_selected", this, "_chosen");
	// "files_selected" carries several paths, which a one-line field cannot
	// show: the chooser leaves it to scripts that set MODE_OPEN_FILES.
}
