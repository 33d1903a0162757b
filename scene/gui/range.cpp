/*
 * Implements a bounded number whose model can be shared by several controls. Writes funnel through
 * set_val, which clamps and, on a real change, has the model notify its owners; each owner then
 * runs its hook, emits its signal and redraws. Since hooks and handlers can free objects, code
 * that goes on after a call out first looks the object up by instance ID.
 */
#include "scene/gui/range.h"

#include <cmath>

#include "core/object_type_db.h"
#include "scene/scene_string_names.h"

double range_unit_clamped(double p_unit) {
	// Negated so that NaN lands here; a plain `p_unit <= 0` would let it fall through to the last
	// line and come out as 1.
	if (!(p_unit > 0)) {
		return 0;
	}
	return p_unit < 1 ? p_unit : 1;
}

Vector<uint32_t> Range::Shared::_owner_ids() const {
	Vector<uint32_t> ids;
	ids.resize(owners.size());
	for (int i = 0; i < owners.size(); i++) {
		ids.set(i, owners[i]->get_instance_ID());
	}
	return ids;
}

// Both walks run on a snapshot: a handler may free this model (by unlinking
// its last other owner) or any owner, so nothing of `this` is read after the
// first call out.
void Range::Shared::emit_value_changed() {
	const Vector<uint32_t> ids = _owner_ids();
	for (int i = 0; i < ids.size(); i++) {
		Object *o = ObjectDB::get_instance(ids[i]);
		Range *r = o ? o->cast_to<Range>() : nullptr;
		// Owners outside the tree share the new value but get no hook, signal or redraw from this
		// walk.
		if (r && r->is_inside_tree()) {
			r->_value_changed_notify();
		}
	}
}

void Range::Shared::emit_changed() {
	const Vector<uint32_t> ids = _owner_ids();
	for (int i = 0; i < ids.size(); i++) {
		Object *o = ObjectDB::get_instance(ids[i]);
		Range *r = o ? o->cast_to<Range>() : nullptr;
		if (r && r->is_inside_tree()) {
			r->_changed_notify();
		}
	}
}

void Range::_value_changed_notify() {
	const uint32_t id = get_instance_ID();
	// The hook runs before the signal, and the value is read again afterwards, so if the hook
	// changes it, listeners receive the newer number.
	_value_changed(shared->value);
	if (!ObjectDB::get_instance(id)) {
		return;
	}
	emit_signal(SceneStringNames::singleton->value_changed, shared->value);
	if (ObjectDB::get_instance(id)) {
		update();
	}
}

void Range::_changed_notify() {
	const uint32_t id = get_instance_ID();
	emit_signal(SceneStringNames::singleton->changed, shared->value);
	if (ObjectDB::get_instance(id)) {
		update();
	}
}

void Range::set_val(double p_val) {
	// Rounding precedes clamping, so a fractional limit can still give a fractional value: with
	// max 10.5 and page 0, 12.4 becomes 12, then 10.5. The step is not applied here.
	if (rounded_values) {
		p_val = Math::round(p_val);
	}
	// Upper clamp first, so min wins when max - page < min; the negated test
	// also takes NaN to max - page.
	if (!(p_val <= shared->max - shared->page)) {
		p_val = shared->max - shared->page;
	}
	if (p_val < shared->min) {
		p_val = shared->min;
	}
	// Setting the current value again is silent, which also lets a handler write the same value
	// back without endless recursion.
	if (p_val == shared->value) {
		return;
	}
	shared->value = p_val;
	shared->emit_value_changed();
}

// The setters of the limits re-clamp, then announce the change. The re-clamp
// may run handlers that unlink this range: the model is read again after it.
void Range::set_min(double p_min) {
	const uint32_t id = get_instance_ID();
	// The limit is stored first because set_val clamps against it. Lowering max from 100 to 50
	// with value 80 and page 0 moves the value to 50, so "value_changed" goes out before
	// "changed".
	shared->min = p_min;
	set_val(shared->value);
	if (ObjectDB::get_instance(id)) {
		shared->emit_changed();
	}
}

void Range::set_max(double p_max) {
	const uint32_t id = get_instance_ID();
	shared->max = p_max;
	set_val(shared->value);
	if (ObjectDB::get_instance(id)) {
		shared->emit_changed();
	}
}

void Range::set_page(double p_page) {
	const uint32_t id = get_instance_ID();
	shared->page = p_page;
	set_val(shared->value);
	if (ObjectDB::get_instance(id)) {
		shared->emit_changed();
	}
}

void Range::set_step(double p_step) {
	// The step plays no part in clamping, so the value is not set again.
	shared->step = p_step;
	shared->emit_changed();
}

double Range::get_unit_value() const {
	const double mn = shared->min, mx = shared->max, v = shared->value;
	double u;
	if (shared->exp_unit_value && mn > 0 && mx > mn) {
		const double lmin = std::log(mn) / std::log(2.0);
		const double lmax = std::log(mx) / std::log(2.0);
		// With limits 1 and 1024, a value of 32 gives (5 - 0) / (10 - 0) = 0.5. The page is not
		// subtracted from the span in either branch, so a range with a page above zero tops out
		// below 1.
		u = (std::log(v) / std::log(2.0) - lmin) / (lmax - lmin);
	} else {
		if (mx == mn) {
			return 0;
		}
		u = (v - mn) / (mx - mn);
	}
	// Limits so far apart that their difference overflows can produce infinity over infinity,
	// which is NaN.
	return std::isfinite(u) ? u : 0;
}

// Inverse of get_unit_value, with the same condition choosing the scale: 0.5 between 1 and 1024
// gives 2^5 = 32. The input is not limited here; set_val clamps the outcome, so 1 with max 100 and
// page 20 stores 80.
void Range::set_unit_value(double p_value) {
	const double mn = shared->min, mx = shared->max;
	if (shared->exp_unit_value && mn > 0 && mx > mn) {
		const double lmin = std::log(mn) / std::log(2.0);
		const double lmax = std::log(mx) / std::log(2.0);
		set_val(std::pow(2.0, lmin + p_value * (lmax - lmin)));
	} else {
		set_val(mn + p_value * (mx - mn));
	}
}

// Moves p_range onto this range's model, giving up the values it had. Only p_range is notified,
// since nothing changes for the existing owners, and it is looked up again between the two
// notifications because a "changed" handler may free it.
void Range::share(Range *p_range) {
	CHECK_NULL(p_range);
	const uint32_t id = p_range->get_instance_ID();
	p_range->_ref_shared(shared);
	p_range->_changed_notify();
	Object *o = ObjectDB::get_instance(id);
	if (o) {
		p_range->_value_changed_notify();
	}
}

void Range::_share(Node *p_range) {
	Range *r = p_range ? p_range->cast_to<Range>() : nullptr;
	CHECK_COND(!r);
	share(r);
}

// Continues on a private copy of the model, owners left out. The numbers stay the same, so no
// signal is emitted.
void Range::unshare() {
	Shared *copy = memnew(Shared);
	copy->value = shared->value;
	copy->min = shared->min;
	copy->max = shared->max;
	copy->step = shared->step;
	copy->page = shared->page;
	copy->exp_unit_value = shared->exp_unit_value;
	_ref_shared(copy);
}

void Range::_ref_shared(Shared *p_shared) {
	// Without this return, a sole owner given its own model would delete it in _unref_shared and
	// then go on using it.
	if (shared == p_shared) {
		return;
	}
	if (shared) {
		_unref_shared();
	}
	shared = p_shared;
	const uint32_t id = get_instance_ID();
	int at = 0;
	// Finds the first owner with an ID not below this one: 5 joining owners 3 and 9 goes in at
	// index 1.
	while (at < shared->owners.size() && shared->owners[at]->get_instance_ID() < id) {
		at++;
	}
	shared->owners.insert(at, this);
}

void Range::_unref_shared() {
	if (!shared) {
		return;
	}
	const int at = shared->owners.find(this);
	if (at >= 0) {
		shared->owners.remove(at);
	}
	// The last owner to leave deletes the model, so `shared` must not be used after this call
	// until a new model is linked.
	if (shared->owners.empty()) {
		memdelete(shared);
	}
	shared = nullptr;
}

void Range::_bind_methods() {
	ObjectTypeDB::bind_method(_MD("get_val"), &Range::get_val);
	ObjectTypeDB::bind_method(_MD("get_value"), &Range::get_val);
	ObjectTypeDB::bind_method(_MD("get_min"), &Range::get_min);
	ObjectTypeDB::bind_method(_MD("get_max"), &Range::get_max);
	ObjectTypeDB::bind_method(_MD("get_step"), &Range::get_step);
	ObjectTypeDB::bind_method(_MD("get_page"), &Range::get_page);
	ObjectTypeDB::bind_method(_MD("get_unit_value"), &Range::get_unit_value);
	ObjectTypeDB::bind_method(_MD("get_rounded_values"), &Range::get_rounded_values);
	ObjectTypeDB::bind_method(_MD("set_val", "value"), &Range::set_val);
	ObjectTypeDB::bind_method(_MD("set_value", "value"), &Range::set_val);
	ObjectTypeDB::bind_method(_MD("set_min", "minimum"), &Range::set_min);
	ObjectTypeDB::bind_method(_MD("set_max", "maximum"), &Range::set_max);
	ObjectTypeDB::bind_method(_MD("set_step", "step"), &Range::set_step);
	ObjectTypeDB::bind_method(_MD("set_page", "pagesize"), &Range::set_page);
	ObjectTypeDB::bind_method(_MD("set_unit_value", "value"), &Range::set_unit_value);
	ObjectTypeDB::bind_method(_MD("set_rounded_values"), &Range::set_rounded_values);
	ObjectTypeDB::bind_method(_MD("set_exp_unit_value", "enabled"), &Range::set_exp_unit_value);
	ObjectTypeDB::bind_method(_MD("is_unit_value_exp"), &Range::is_unit_value_exp);
	ObjectTypeDB::bind_method(_MD("share", "with"), &Range::_share);
	ObjectTypeDB::bind_method(_MD("unshare"), &Range::unshare);

	const StringName cls = get_type_static();
	ObjectTypeDB::add_signal(cls, MethodInfo("value_changed", PropertyInfo(Variant::REAL, "value")));
	ObjectTypeDB::add_signal(cls, MethodInfo("changed"));

	ObjectTypeDB::add_property(cls, PropertyInfo(Variant::REAL, "range/min"), "set_min", "get_min");
	ObjectTypeDB::add_property(cls, PropertyInfo(Variant::REAL, "range/max"), "set_max", "get_max");
	ObjectTypeDB::add_property(cls, PropertyInfo(Variant::REAL, "range/step"), "set_step", "get_step");
	ObjectTypeDB::add_property(cls, PropertyInfo(Variant::REAL, "range/page"), "set_page", "get_page");
	// Comes after the limits because set_val clamps to those in force: applied in this order, max
	// 1000 and value 500 both hold, while value first would be cut to the default max of 100.
	ObjectTypeDB::add_property(cls, PropertyInfo(Variant::REAL, "range/value"), "set_val", "get_val");
	ObjectTypeDB::add_property(cls, PropertyInfo(Variant::BOOL, "range/exp_edit"), "set_exp_unit_value", "is_unit_value_exp");
	ObjectTypeDB::add_property(cls, PropertyInfo(Variant::BOOL, "rounded_values"), "set_rounded_values", "get_rounded_values");
}

Range::Range() {
	// From here on `shared` is non-null, which the getters and setters rely on without checking.
	_ref_shared(memnew(Shared));
}

Range::~Range() {
	_unref_shared();
}
