#ifndef ORVANE_SCENE_GUI_FILE_DIALOG_H
#define ORVANE_SCENE_GUI_FILE_DIALOG_H

// FileDialog: browses one directory of the resource, user-data or file-system
// tree through an owned DirAccess and reports a chosen file, files or
// directory. Every name that reaches the directory object from the user (a
// typed file or folder name) is a single path component: names with a
// separator or a drive colon, "." and ".." are refused, so nothing is created,
// tested or emitted outside the browsed directory. The child controls are held
// by instance ID: scripts can free them.
//
// LineEditFileChooser: a line edit and a " .. " button that opens its own
// FileDialog and puts the chosen path into the line edit.

#include "core/os/dir_access.h"
#include "scene/gui/box_container.h"
#include "scene/gui/dialogs.h"

class LineEdit;
class OptionButton;
class Tree;
class VBoxContainer;

class FileDialog : public ConfirmationDialog {
	OV_CLASS(FileDialog, ConfirmationDialog);

public:
	enum Mode {
		MODE_OPEN_FILE,
		MODE_OPEN_FILES,
		MODE_OPEN_DIR,
		MODE_SAVE_FILE,
	};
	enum Access {
		ACCESS_RESOURCES,
		ACCESS_USERDATA,
		ACCESS_FILESYSTEM,
	};

	typedef Ref<Texture> (*GetIconFunc)(const String &);
	typedef void (*RegisterFunc)(FileDialog *);

	static GetIconFunc get_icon_func;
	static RegisterFunc register_func;
	static RegisterFunc unregister_func;

private:
	// The controls, by instance ID; see _part().
	enum Part {
		PART_MAKE_FOLDER_DIALOG,
		PART_FOLDER_NAME_LINE,
		PART_MAKE_FOLDER_BUTTON,
		PART_VBOX,
		PART_PATH_LINE,
		PART_DRIVE_SELECTOR,
		PART_FILE_TREE,
		PART_FILE_LINE,
		PART_FOLDER_ERROR_DIALOG,
		PART_EXTENSION_ERROR_DIALOG,
		PART_NAME_ERROR_DIALOG,
		PART_FILTER_SELECTOR,
		PART_OVERWRITE_DIALOG,
		PART_MAX
	};
	uint32_t parts[PART_MAX] = {};

	Access access = ACCESS_RESOURCES;
	Mode mode = MODE_SAVE_FILE;
	DirAccess *directory_access = nullptr;
	Vector<String> filters;
	bool show_hidden_files;
	bool list_stale = true;

	static bool default_show_hidden_files;

	template <class T>
	T *_part(Part p_part) const;
	void _hold(Part p_part, Object *p_object) { parts[p_part] = p_object->get_instance_ID(); }

	Vector<String> _patterns() const;
	bool _emit_and_hide(const char *p_signal, const Variant &p_arg);
	void _tree_selected();
	void _tree_dc_selected();
	void _dir_entered(const String &p_dir);
	void _file_entered(const String &p_file);
	void _action_pressed();
	void _cancel_pressed();
	void _filter_selected(int);
	void _save_confirm_pressed();
	void _select_drive(int p_idx);
	void _make_dir();
	void _make_dir_confirm();
	void _update_drives();
	void _popup_error(Part p_dialog, const Size2 &p_size);

protected:
	void _post_popup() override;
	void _notification(int p_what);
	static void _bind_methods();

public:
	// A single path component the dialog may join to its directory.
	static bool is_valid_entry_name(const String &p_name);

	void clear_filters();
	void add_filter(const String &p_filter);
	String get_current_dir() const;
	String get_current_file() const;
	String get_current_path() const;
	void set_current_dir(const String &p_dir);
	void set_current_file(const String &p_file);
	void set_current_path(const String &p_path);
	void set_mode(int p_mode);
	Mode get_mode() const { return mode; }
	VBoxContainer *get_vbox() const;
	void set_access(int p_access);
	Access get_access() const { return access; }
	void set_show_hidden_files(bool p_show);
	bool is_showing_hidden_files() const { return show_hidden_files; }
	static void set_default_show_hidden_files(bool p_show) { default_show_hidden_files = p_show; }
	void set_enable_multiple_selection(bool p_enable);
	Vector<String> get_selected_files() const;
	void update_filters();
	void update_file_list();
	void update_dir();
	void invalidate();

	Tree *get_file_tree() const;
	LineEdit *get_file_line() const;
	LineEdit *get_path_line() const;
	LineEdit *get_folder_name_line() const;
	OptionButton *get_filter_selector() const;
	AcceptDialog *get_error_dialog(int p_which) const; // 0 folder, 1 extension, 2 name
	ConfirmationDialog *get_overwrite_dialog() const;

	FileDialog();
	~FileDialog();
};

class LineEditFileChooser : public HBoxContainer {
	OV_CLASS(LineEditFileChooser, HBoxContainer);

	uint32_t button_id = 0;
	uint32_t line_edit_id = 0;
	uint32_t file_dialog_id = 0;

	void _chosen(const String &p_path);
	void _browse();

protected:
	static void _bind_methods();

public:
	Button *get_button() const;
	LineEdit *get_line_edit() const;
	FileDialog *get_file_dialog() const;

	LineEditFileChooser();
};

#endif // ORVANE_SCENE_GUI_FILE_DIALOG_H
