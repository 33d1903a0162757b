#ifndef ORVANE_SCENE_GUI_RANGE_H
#define ORVANE_SCENE_GUI_RANGE_H

// Range: a number between two limits, with a step and a page, kept in a value
// model (Range::Shared) that several ranges may point to. Invariants: a range
// is an owner of exactly the model it points to; a model lives while it has an
// owner; the value is clamped to [min, max - page] (min winning) only when it
// is set. Owners are kept in instance-ID order and notified from a snapshot of
// their IDs, so handlers may link, unlink or free ranges mid-walk.

#include "scene/gui/control.h"

class Range : public Control {
	OV_CLASS(Range, Control);

	struct Shared {
		double value = 1;
		double min = 0;
		double max = 100;
		double step = 1;
		double page = 0;
		bool exp_unit_value = false;
		Vector<Range *> owners; // sorted by instance ID

		void emit_value_changed();
		void emit_changed();
		Vector<uint32_t> _owner_ids() const;
	};

	Shared *shared = nullptr;
	bool rounded_values = false;

	void _share(Node *p_range);

protected:
	virtual void _value_changed(double) {}
	static void _bind_methods();

public:
	double get_val() const { return shared->value; }
	double get_min() const { return shared->min; }
	double get_max() const { return shared->max; }
	double get_step() const { return shared->step; }
	double get_page() const { return shared->page; }
	void set_val(double p_val);
	void set_min(double p_min);
	void set_max(double p_max);
	void set_step(double p_step);
	void set_page(double p_page);
	// 0..1 along the range (base-2 logarithmic with exp_unit_value while
	// 0 < min < max); 0 where the span is empty or the result not finite.
	double get_unit_value() const;
	void set_unit_value(double p_value);
	void set_rounded_values(bool p_enable) { rounded_values = p_enable; }
	bool get_rounded_values() const { return rounded_values; }
	void set_exp_unit_value(bool p_enable) { shared->exp_unit_value = p_enable; }
	bool is_unit_value_exp() const { return shared->exp_unit_value; }

	void share(Range *p_range);
	void unshare();
	void _value_changed_notify();
	void _changed_notify();
	void _ref_shared(Shared *p_shared);
	void _unref_shared();

	Range();
	~Range();
};

// Whole-unit conversion of a unit value for drawing and hit tests: clamped to
// [0, 1] (NaN as 0) before it scales a pixel length.
double range_unit_clamped(double p_unit);

#endif // ORVANE_SCENE_GUI_RANGE_H
