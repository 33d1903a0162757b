#pragma once

// A kit for the text control tests: a font of fixed metrics whose drawn
// glyphs can be read back from the canvas server, a theme that gives it (and
// empty style boxes with known margins) to every text control, key events
// sent through the tree, and the OS clipboard.
//
// The font: every character from 32 to 126, "é" and U+4E00..U+4E0F advance
// 8 pixels, height 16, ascent 12; "~" is missing; the pair ("A", "V") kerns
// by 2. Each glyph's source rectangle starts at x = its code, so a drawn
// glyph tells which character it is; its top-left corner lands at
// (pen.x, pen.y - 12).

#include <string>
#include <vector>

#include "core/message_queue.h"
#include "core/os/keyboard.h"
#include "scene/resources/style_box.h"
#include "scene/resources/theme.h"
#include "servers/visual/visual_server_raster.h"
#include "tests/scene/gui/gui_test.h"

// Records a signal's string argument, for connecting to text controls.
class TextSignalLog : public Object {
	OV_CLASS(TextSignalLog, Object);

public:
	std::vector<std::string> lines;
	void on(const Variant &p_arg, const String &p_name) { lines.push_back(std::string(p_name.utf8().get_data()) + ":" + String(p_arg).utf8().get_data()); }
	void on0(const String &p_name) { lines.push_back(p_name.utf8().get_data()); }
	void on2(const Variant &p_a, const Variant &p_b, const String &p_name) { lines.push_back(std::string(p_name.utf8().get_data()) + ":" + String(p_a).utf8().get_data() + "," + String(p_b).utf8().get_data()); }
	std::vector<std::string> take() {
		std::vector<std::string> r;
		r.swap(lines);
		return r;
	}
	static void _bind_methods() {
		ObjectTypeDB::bind_method(_MD("on"), &TextSignalLog::on);
		ObjectTypeDB::bind_method(_MD("on0"), &TextSignalLog::on0);
		ObjectTypeDB::bind_method(_MD("on2"), &TextSignalLog::on2);
	}
	// Logs p_signal of p_obj, with p_args arguments (0 to 2).
	void watch(Object *p_obj, const char *p_signal, bool p_with_arg = true, int p_args = 1) {
		Vector<Variant> binds;
		binds.push_back(String(p_signal));
		const char *method = !p_with_arg ? "on0" : p_args == 2 ? "on2" : "on";
		const Error err = p_obj->connect(p_signal, this, method, binds);
		EXPECT_EQ(err, OK) << p_signal;
	}
};

class TextControlTest : public GuiTest {
protected:
	static constexpr int ADV = 8;
	static constexpr int HEIGHT = 16;
	static constexpr int ASCENT = 12;

	Ref<Font> font;
	Ref<ImageTexture> glyph_texture;
	Ref<Theme> theme;
	Control *win = nullptr;

	struct Glyph {
		CharType c;
		int x, y; // the pen on the baseline
		Color color;
		bool operator==(const Glyph &p_o) const { return c == p_o.c && x == p_o.x && y == p_o.y && color == p_o.color; }
	};

	// Every character ADV wide; p_kerning adds the pair A, V (which makes
	// layout ask the font for each character with the next one).
	static Ref<Font> make_font(Ref<ImageTexture> &r_texture, bool p_kerning = true) {
		Ref<Font> f = memnew(Font);
		r_texture = Ref<ImageTexture>(memnew(ImageTexture));
		r_texture->create(4, 4, Image::FORMAT_RGBA);
		f->add_texture(r_texture);
		f->set_height(HEIGHT);
		f->set_ascent(ASCENT);
		auto add = [&](CharType c) { f->add_char(c, 0, Rect2(c, 0, ADV, HEIGHT), Vector2(), ADV); };
		for (CharType c = 32; c < 127; c++) {
			if (c != '~') {
				add(c);
			}
		}
		add(0xE9);
		for (CharType c = 0x4E00; c < 0x4E10; c++) {
			add(c);
		}
		if (p_kerning) {
			f->add_kerning_pair('A', 'V', 2);
		}
		return f;
	}

	// An empty style box with the content margins left, top, right, bottom.
	static Ref<StyleBox> margins(float l, float t, float r, float b) {
		Ref<StyleBoxEmpty> sb = memnew(StyleBoxEmpty);
		sb->set_default_margin(MARGIN_LEFT, l);
		sb->set_default_margin(MARGIN_TOP, t);
		sb->set_default_margin(MARGIN_RIGHT, r);
		sb->set_default_margin(MARGIN_BOTTOM, b);
		return sb;
	}

	template <class T>
	static void register_once() {
		if (!ObjectTypeDB::type_exists(T::get_type_static())) {
			ObjectTypeDB::register_type<T>();
		}
	}

	void SetUp() override {
		GuiTest::SetUp();
		register_once<Control>();
		register_once<TextSignalLog>();
		font = make_font(glyph_texture);
		theme = Ref<Theme>(memnew(Theme));
		for (const char *type : { "Label", "LineEdit", "TextEdit", "RichTextLabel", "GraphNode" }) {
			theme->set_font("font", type, font);
		}
		theme->set_color("font_color", "Label", Color(1, 1, 1));
		theme->set_color("font_color_shadow", "Label", Color(0, 0, 0, 0));
		theme->set_stylebox("normal", "LineEdit", margins(2, 3, 4, 5));
		theme->set_stylebox("read_only", "LineEdit", margins(2, 3, 4, 5));
		theme->set_stylebox("focus", "LineEdit", margins(0, 0, 0, 0));
		theme->set_color("font_color", "LineEdit", Color(1, 1, 1));
		theme->set_color("font_color_selected", "LineEdit", Color(0, 0, 0));
		theme->set_color("selection_color", "LineEdit", Color(0, 0, 1));
		theme->set_color("cursor_color", "LineEdit", Color(1, 0, 0));
		theme->set_constant("minimum_spaces", "LineEdit", 1);
		win = rect(root(), "win", 0, 0, 320, 240);
		win->set_theme(theme);
	}
	void TearDown() override {
		font = Ref<Font>();
		glyph_texture = Ref<ImageTexture>();
		theme = Ref<Theme>();
		GuiTest::TearDown();
	}

	void settle() { MessageQueue::get_singleton()->flush(); }

	// The glyphs the item drew at its last redraw, in drawing order.
	std::vector<Glyph> glyphs(CanvasItem *p_item) {
		settle();
		std::vector<Glyph> out;
		VisualServerRaster::CanvasItem *ci = server->get_canvas_item(p_item->get_canvas_item());
		if (!ci) {
			return out;
		}
		const RID tex = glyph_texture->get_rid();
		for (int i = 0; i < ci->commands.size(); i++) {
			const Rasterizer::CanvasItem::Command *c = ci->commands[i];
			if (c->type != Rasterizer::CanvasItem::Command::TYPE_RECT) {
				continue;
			}
			const auto *r = static_cast<const Rasterizer::CanvasItem::CommandRect *>(c);
			if (r->texture != tex) {
				continue;
			}
			out.push_back({ CharType(r->source.pos.x), int(r->rect.pos.x), int(r->rect.pos.y) + ASCENT, r->modulate });
		}
		return out;
	}
	// The drawn characters as UTF-8, in drawing order.
	std::string drawn_text(CanvasItem *p_item) {
		String s;
		for (const Glyph &g : glyphs(p_item)) {
			s += String::chr(g.c);
		}
		return s.utf8().get_data();
	}
	// The untextured rectangles (selection, cursor) the item drew.
	std::vector<std::pair<Rect2, Color>> plain_rects(CanvasItem *p_item) {
		settle();
		std::vector<std::pair<Rect2, Color>> out;
		VisualServerRaster::CanvasItem *ci = server->get_canvas_item(p_item->get_canvas_item());
		for (int i = 0; ci && i < ci->commands.size(); i++) {
			const Rasterizer::CanvasItem::Command *c = ci->commands[i];
			if (c->type == Rasterizer::CanvasItem::Command::TYPE_RECT) {
				const auto *r = static_cast<const Rasterizer::CanvasItem::CommandRect *>(c);
				if (!r->texture.is_valid()) {
					out.push_back({ r->rect, r->modulate });
				}
			}
		}
		return out;
	}

	// A key press (and its release) through the tree: the focused control
	// gets it. p_mods: KEY_MASK_* bits.
	void key(uint32_t p_scancode, uint32_t p_unicode = 0, uint32_t p_mods = 0, bool p_release = true) {
		for (bool pressed : { true, false }) {
			if (!pressed && !p_release) {
				break;
			}
			InputEvent ev;
			ev.type = InputEvent::KEY;
			ev.key.mod.shift = p_mods & KEY_MASK_SHIFT;
			ev.key.mod.alt = p_mods & KEY_MASK_ALT;
			ev.key.mod.control = p_mods & KEY_MASK_CTRL;
			ev.key.mod.meta = p_mods & KEY_MASK_META;
			ev.key.pressed = pressed;
			ev.key.scancode = p_scancode;
			ev.key.unicode = p_unicode;
			ev.key.echo = false;
			tree->input_event(ev);
		}
	}
	// Typed text: one key per character, its code as both scan code and
	// character.
	void type(const String &p_text) {
		for (int i = 0; i < p_text.length(); i++) {
			key(p_text[i] < 128 ? String::char_uppercase(p_text[i]) : p_text[i], p_text[i]);
		}
	}
	// Whether the focused control accepted a key press.
	bool key_accepted(uint32_t p_scancode, uint32_t p_unicode = 0, uint32_t p_mods = 0) {
		key(p_scancode, p_unicode, p_mods, false);
		return win->get_window_record()->key_event_accepted;
	}
	void click(int x, int y, bool p_double = false) {
		InputEvent ev;
		ev.type = InputEvent::MOUSE_BUTTON;
		ev.mouse_button.x = ev.mouse_button.global_x = x;
		ev.mouse_button.y = ev.mouse_button.global_y = y;
		ev.mouse_button.button_index = BUTTON_LEFT;
		ev.mouse_button.pressed = true;
		ev.mouse_button.doubleclick = p_double;
		ev.mouse_button.button_mask = BUTTON_MASK_LEFT;
		tree->input_event(ev);
		ev.mouse_button.pressed = false;
		ev.mouse_button.doubleclick = false;
		ev.mouse_button.button_mask = 0;
		tree->input_event(ev);
	}
};

