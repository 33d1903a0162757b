#include "core/math/octree.h"

#include "core/error_macros.h"
#include "core/math/math_funcs.h"
#include "core/os/memory.h"
#include "core/ustring.h"

// Factor on an element's longest side before the placement test, and the
// share of an octant's edge it must exceed to be stored there.
static const real_t PLACEMENT_FACTOR = 1.01;
static const real_t PLACEMENT_SHARE = 0.25;
// A box whose three sizes are all at or below this has no surface: it is
// kept by id but placed nowhere.
static const real_t NO_SURFACE = 0.00001;

bool OctreeBase::_box_has_surface(const AABB &p_box) {
	return !(p_box.size.x <= NO_SURFACE && p_box.size.y <= NO_SURFACE && p_box.size.z <= NO_SURFACE);
}

// Strict on every axis: boxes that share only a face do not overlap.
bool OctreeBase::_boxes_overlap(const AABB &p_a, const AABB &p_b) {
	return p_a.pos.x < p_b.pos.x + p_b.size.x && p_b.pos.x < p_a.pos.x + p_a.size.x &&
	       p_a.pos.y < p_b.pos.y + p_b.size.y && p_b.pos.y < p_a.pos.y + p_a.size.y &&
	       p_a.pos.z < p_b.pos.z + p_b.size.z && p_b.pos.z < p_a.pos.z + p_a.size.z;
}

// Every comparison with a NaN is false, so the range tests alone would let a
// NaN position through; it is refused with the sizes.
bool OctreeBase::_check_box(const AABB &p_aabb) const {
	CHECK_COND_V(p_aabb.pos.x > 1e15 || p_aabb.pos.x < -1e15, false);
	CHECK_COND_V(p_aabb.pos.y > 1e15 || p_aabb.pos.y < -1e15, false);
	CHECK_COND_V(p_aabb.pos.z > 1e15 || p_aabb.pos.z < -1e15, false);
	CHECK_COND_V(p_aabb.size.x > 1e15 || p_aabb.size.x < 0.0, false);
	CHECK_COND_V(p_aabb.size.y > 1e15 || p_aabb.size.y < 0.0, false);
	CHECK_COND_V(p_aabb.size.z > 1e15 || p_aabb.size.z < 0.0, false);
	CHECK_COND_V(Math::is_nan(p_aabb.size.x), false);
	CHECK_COND_V(Math::is_nan(p_aabb.size.y), false);
	CHECK_COND_V(Math::is_nan(p_aabb.size.z), false);
	CHECK_COND_V(Math::is_nan(p_aabb.pos.x), false);
	CHECK_COND_V(Math::is_nan(p_aabb.pos.y), false);
	CHECK_COND_V(Math::is_nan(p_aabb.pos.z), false);
	return true;
}

// Grows (or starts) the root until it encloses p_box. False, with the root
// as it was, when that would take an edge beyond 1e15.
bool OctreeBase::_ensure_valid_root(const AABB &p_box) {
	if (!root) {
		AABB base(Vector3(), Vector3(root_edge, root_edge, root_edge));
		while (!base.encloses(p_box)) {
			if (base.size.x > COORD_LIMIT) {
				EXPLAIN("Octree upper size limit reeached, does the AABB supplied contain NAN?");
				PRINT_ERROR("Method/Function Failed.");
				return false;
			}
			if (Math::abs(base.pos.x) >= Math::abs(base.pos.x + base.size.x)) {
				base.size *= 2.0;
			} else {
				base.pos -= base.size;
				base.size *= 2.0;
			}
		}
		root = memnew(Octant);
		root->box = base;
		octant_count++;
		return true;
	}

	// Check the whole chain of new parents first, so that a refused box
	// leaves the tree untouched.
	AABB probe = root->box;
	int grow = 0;
	while (!probe.encloses(p_box)) {
		if (probe.size.x > COORD_LIMIT) {
			EXPLAIN("Octree upper size limit reeached, does the AABB supplied contain NAN?");
			PRINT_ERROR("Method/Function Failed.");
			return false;
		}
		if (Math::abs(probe.pos.x) < Math::abs(probe.pos.x + probe.size.x))
			probe.pos -= probe.size;
		probe.size *= 2.0;
		grow++;
	}
	for (int i = 0; i < grow; i++) {
		Octant *gp = memnew(Octant);
		octant_count++;
		root->parent = gp;
		if (Math::abs(root->box.pos.x) >= Math::abs(root->box.pos.x + root->box.size.x)) {
			gp->box.pos = root->box.pos;
			gp->box.size = root->box.size * 2.0;
			gp->children[0] = root;
			root->parent_index = 0;
		} else {
			gp->box.pos = root->box.pos - root->box.size;
			gp->box.size = root->box.size * 2.0;
			gp->children[7] = root;
			root->parent_index = 7;
		}
		gp->child_count = 1;
		root = gp;
	}
	return true;
}

void OctreeBase::_place_in_octant(Element *p_element, Octant *p_octant) {
	OctantOwner owner;
	owner.octant = p_octant;
	if (p_element->pairable)
		owner.member_link = p_octant->pairable_members.push_back(p_element);
	else
		owner.member_link = p_octant->members.push_back(p_element);
	p_element->octant_owners.push_back(owner);

	if (!p_element->common_parent) {
		p_element->common_parent = p_octant;
		p_element->container_box = p_octant->box;
	} else {
		p_element->container_box.merge_with(p_octant->box);
	}

	if (use_pairs && p_octant->child_count > 0) {
		pass_stamp++;
		for (int i = 0; i < 8; i++) {
			if (p_octant->children[i])
				_pair_element(p_element, p_octant->children[i]);
		}
	}
}

void OctreeBase::_insert_element(Element *p_element, Octant *p_octant) {
	real_t element_size = p_element->box.get_longest_axis_size() * PLACEMENT_FACTOR;

	if (element_size > p_octant->box.size.x * PLACEMENT_SHARE) {
		_place_in_octant(p_element, p_octant);
	} else {
		bool first_descent = !p_element->common_parent;
		int splits = 0;
		for (int i = 0; i < 8; i++) {
			if (p_octant->children[i]) {
				if (_boxes_overlap(p_octant->children[i]->box, p_element->box)) {
					_insert_element(p_element, p_octant->children[i]);
					splits++;
				}
				continue;
			}
			AABB child_box = p_octant->box;
			child_box.size *= 0.5;
			if (i & 1)
				child_box.pos.x += child_box.size.x;
			if (i & 2)
				child_box.pos.y += child_box.size.y;
			if (i & 4)
				child_box.pos.z += child_box.size.z;
			if (!_boxes_overlap(child_box, p_element->box))
				continue;
			Octant *child = memnew(Octant);
			child->box = child_box;
			child->parent = p_octant;
			child->parent_index = i;
			p_octant->children[i] = child;
			p_octant->child_count++;
			octant_count++;
			_insert_element(p_element, child);
			splits++;
		}
		if (splits == 0) {
			// A box flat on the plane that divides the children overlaps none
			// of them strictly: keep it here rather than nowhere, so every
			// element with a surface has a placement.
			_place_in_octant(p_element, p_octant);
		} else if (first_descent && splits > 1) {
			p_element->common_parent = p_octant;
		}
	}

	if (!use_pairs)
		return;
	for (List<Element *>::Element *E = p_octant->pairable_members.front(); E; E = E->next())
		_pair_reference(p_element, E->get());
	if (p_element->pairable) {
		for (List<Element *>::Element *E = p_octant->members.front(); E; E = E->next())
			_pair_reference(p_element, E->get());
	}
}

void OctreeBase::_pair_reference(Element *p_a, Element *p_b) {
	if (p_a == p_b || (p_a->object && p_a->object == p_b->object))
		return;
	if (!(p_b->pair_mask & p_a->type_bits) && !(p_a->pair_mask & p_b->type_bits))
		return;

	PairKey key;
	key.low_id = MIN(p_a->id, p_b->id);
	key.high_id = MAX(p_a->id, p_b->id);
	typename Map<PairKey, PairData>::Element *E = pairs_by_key.find(key);
	if (E) {
		E->get().ref_count++;
		return;
	}
	PairData data;
	data.ref_count = 1;
	data.first = p_a;
	data.second = p_b;
	E = pairs_by_key.insert(key, data);
	CHECK_NULL(E);
	PairData *pd = &E->get();
	pd->first_link = p_a->pairs.push_back(pd);
	pd->second_link = p_b->pairs.push_back(pd);
}

void OctreeBase::_pair_unreference(Element *p_a, Element *p_b) {
	if (p_a == p_b)
		return;
	PairKey key;
	key.low_id = MIN(p_a->id, p_b->id);
	key.high_id = MAX(p_a->id, p_b->id);
	typename Map<PairKey, PairData>::Element *E = pairs_by_key.find(key);
	if (!E)
		return;
	PairData *pd = &E->get();
	pd->ref_count--;
	if (pd->ref_count > 0)
		return;

	if (pd->overlapping) {
		if (unpair_callback)
			unpair_callback(unpair_user_data, p_a->id, p_a->object, p_a->sub_index, p_b->id, p_b->object, p_b->sub_index, pd->callback_data);
		overlap_count--;
	}
	pd->first->pairs.erase(pd->first_link);
	pd->second->pairs.erase(pd->second_link);
	pairs_by_key.erase(E);
}

void OctreeBase::_pair_element(Element *p_element, Octant *p_octant) {
	for (List<Element *>::Element *E = p_octant->pairable_members.front(); E; E = E->next()) {
		Element *e = E->get();
		if (e->last_stamp == pass_stamp)
			continue;
		_pair_reference(p_element, e);
		e->last_stamp = pass_stamp;
	}
	if (p_element->pairable) {
		for (List<Element *>::Element *E = p_octant->members.front(); E; E = E->next()) {
			Element *e = E->get();
			if (e->last_stamp == pass_stamp)
				continue;
			_pair_reference(p_element, e);
			e->last_stamp = pass_stamp;
		}
	}
	p_octant->last_stamp = pass_stamp;
	if (p_octant->child_count == 0)
		return;
	for (int i = 0; i < 8; i++) {
		if (p_octant->children[i])
			_pair_element(p_element, p_octant->children[i]);
	}
}

void OctreeBase::_unpair_element(Element *p_element, Octant *p_octant) {
	for (List<Element *>::Element *E = p_octant->pairable_members.front(); E; E = E->next()) {
		Element *e = E->get();
		if (e->last_stamp == pass_stamp)
			continue;
		_pair_unreference(p_element, e);
		e->last_stamp = pass_stamp;
	}
	if (p_element->pairable) {
		for (List<Element *>::Element *E = p_octant->members.front(); E; E = E->next()) {
			Element *e = E->get();
			if (e->last_stamp == pass_stamp)
				continue;
			_pair_unreference(p_element, e);
			e->last_stamp = pass_stamp;
		}
	}
	p_octant->last_stamp = pass_stamp;
	if (p_octant->child_count == 0)
		return;
	for (int i = 0; i < 8; i++) {
		if (p_octant->children[i])
			_unpair_element(p_element, p_octant->children[i]);
	}
}

void OctreeBase::_element_check_pairs(Element *p_element) {
	// A callback may not reach back into this octree, so the list is stable.
	for (List<PairData *>::Element *E = p_element->pairs.front(); E; E = E->next()) {
		PairData *pd = E->get();
		Element *a = pd->first;
		Element *b = pd->second;
		bool overlap = _boxes_overlap(a->box, b->box);
		if (overlap && !pd->overlapping) {
			if (pair_callback)
				pd->callback_data = pair_callback(pair_user_data, a->id, a->object, a->sub_index, b->id, b->object, b->sub_index);
			pd->overlapping = true;
			overlap_count++;
		} else if (!overlap && pd->overlapping) {
			if (unpair_callback)
				unpair_callback(unpair_user_data, a->id, a->object, a->sub_index, b->id, b->object, b->sub_index, pd->callback_data);
			pd->overlapping = false;
			overlap_count--;
		}
	}
}

bool OctreeBase::_remove_element_from_octant(Element *p_element, Octant *p_octant, Octant *p_limit) {
	bool deleted = false;
	Octant *octant = p_octant;
	while (octant && octant != p_limit) {
		bool unpaired = false;
		if (use_pairs && octant->last_stamp != pass_stamp) {
			for (List<Element *>::Element *E = octant->pairable_members.front(); E; E = E->next())
				_pair_unreference(p_element, E->get());
			if (p_element->pairable) {
				for (List<Element *>::Element *E = octant->members.front(); E; E = E->next())
					_pair_unreference(p_element, E->get());
			}
			octant->last_stamp = pass_stamp;
			unpaired = true;
		}

		bool removed = false;
		Octant *parent = octant->parent;
		if (octant->child_count == 0 && octant->members.empty() && octant->pairable_members.empty()) {
			if (octant == root) {
				root = nullptr;
			} else {
				CHECK_INDEX_V(octant->parent_index, 8, deleted);
				parent->children[octant->parent_index] = nullptr;
				parent->child_count--;
			}
			memdelete(octant);
			octant_count--;
			removed = true;
			deleted = true;
		}
		if (!unpaired && !removed)
			break;
		octant = parent;
	}
	return deleted;
}

void OctreeBase::_remove_element(Element *p_element) {
	pass_stamp++;
	for (List<OctantOwner>::Element *E = p_element->octant_owners.front(); E; E = E->next())
		_remove_element_from_octant(p_element, E->get().octant, nullptr);

	for (List<OctantOwner>::Element *E = p_element->octant_owners.front(); E; E = E->next()) {
		Octant *o = E->get().octant;
		pass_stamp++;
		if (use_pairs && o->child_count > 0) {
			for (int i = 0; i < 8; i++) {
				if (o->children[i])
					_unpair_element(p_element, o->children[i]);
			}
		}
		if (p_element->pairable)
			o->pairable_members.erase(E->get().member_link);
		else
			o->members.erase(E->get().member_link);
	}
	p_element->octant_owners.clear();

	if (use_pairs) {
		bool remaining = !p_element->pairs.empty();
		CHECK_COND(remaining);
	}
}

void OctreeBase::_optimize() {
	while (root && root->child_count < 2 && root->members.empty() && root->pairable_members.empty()) {
		Octant *new_root = nullptr;
		if (root->child_count == 1) {
			for (int i = 0; i < 8; i++) {
				if (root->children[i]) {
					new_root = root->children[i];
					root->children[i] = nullptr;
					break;
				}
			}
			CHECK_COND(!new_root);
			new_root->parent = nullptr;
			new_root->parent_index = -1;
		}
		memdelete(root);
		octant_count--;
		root = new_root;
	}
}

OctreeElementID OctreeBase::_create(void *p_object, const AABB &p_aabb, int p_subindex, bool p_pairable, uint32_t p_type_bits, uint32_t p_pair_mask) {
	CHECK_COND_V(!_check_box(p_aabb), 0);
	bool surface = _box_has_surface(p_aabb);
	// Grown before the id is taken, so a refused box consumes none.
	if (surface && !_ensure_valid_root(p_aabb))
		return 0;

	OctreeElementID id = next_element_id++;
	typename Map<OctreeElementID, Element>::Element *E = elements_by_id.insert(id, Element());
	CHECK_NULL_V(E, 0);
	Element &e = E->get();
	e.box = p_aabb;
	e.object = p_object;
	e.sub_index = p_subindex;
	e.octree = this;
	e.pairable = p_pairable;
	e.type_bits = p_type_bits;
	e.pair_mask = p_pair_mask;
	e.id = id;

	if (surface) {
		_insert_element(&e, root);
		if (use_pairs)
			_element_check_pairs(&e);
	}
	return id;
}

void *OctreeBase::_get(OctreeElementID p_id) const {
	const typename Map<OctreeElementID, Element>::Element *E = elements_by_id.find(p_id);
	CHECK_COND_V(!E, nullptr);
	return E->get().object;
}

bool OctreeBase::is_pairable(OctreeElementID p_id) const {
	const typename Map<OctreeElementID, Element>::Element *E = elements_by_id.find(p_id);
	CHECK_COND_V(!E, false);
	return E->get().pairable;
}

AABB OctreeBase::get_aabb(OctreeElementID p_id) const {
	const typename Map<OctreeElementID, Element>::Element *E = elements_by_id.find(p_id);
	CHECK_COND_V(!E, AABB());
	return E->get().box;
}

void OctreeBase::move(OctreeElementID p_id, const AABB &p_aabb) {
	if (!_check_box(p_aabb))
		return;
	typename Map<OctreeElementID, Element>::Element *E = elements_by_id.find(p_id);
	CHECK_COND(!E);
	Element &e = E->get();

	bool old_has_surface = _box_has_surface(e.box);
	bool new_has_surface = _box_has_surface(p_aabb);

	if (old_has_surface != new_has_surface) {
		if (old_has_surface) {
			_remove_element(&e);
			e.common_parent = nullptr;
			e.box = AABB();
			_optimize();
		} else {
			if (!_ensure_valid_root(p_aabb))
				return;
			e.common_parent = nullptr;
			e.box = p_aabb;
			_insert_element(&e, root);
			if (use_pairs)
				_element_check_pairs(&e);
		}
		return;
	}
	if (!old_has_surface)
		return;

	if (e.container_box.encloses(p_aabb)) {
		e.box = p_aabb;
		if (use_pairs)
			_element_check_pairs(&e);
		return;
	}

	AABB combined = e.box;
	combined.merge_with(p_aabb);
	if (!_ensure_valid_root(combined))
		return;

	// clang-format off
	CHECK_COND(e.octant_owners.front()==__null);
	// clang-format on

	List<OctantOwner> owners = e.octant_owners;
	Octant *common_parent = e.common_parent;
	CHECK_COND(!common_parent);

	pass_stamp++;
	while (common_parent && !common_parent->box.encloses(p_aabb))
		common_parent = common_parent->parent;
	CHECK_COND(!common_parent);

	e.octant_owners.clear();
	e.common_parent = nullptr;
	e.box = p_aabb;
	_insert_element(&e, common_parent);

	pass_stamp++;
	for (List<OctantOwner>::Element *F = owners.front(); F;) {
		Octant *o = F->get().octant;
		List<OctantOwner>::Element *next = F->next();
		if (e.pairable)
			o->pairable_members.erase(F->get().member_link);
		else
			o->members.erase(F->get().member_link);
		if (_remove_element_from_octant(&e, o, common_parent->parent))
			owners.erase(F);
		F = next;
	}

	if (use_pairs) {
		for (List<OctantOwner>::Element *F = owners.front(); F; F = F->next()) {
			Octant *o = F->get().octant;
			pass_stamp++;
			if (o->child_count == 0)
				continue;
			for (int i = 0; i < 8; i++) {
				if (o->children[i])
					_unpair_element(&e, o->children[i]);
			}
		}
		_element_check_pairs(&e);
	}
	_optimize();
}

void OctreeBase::set_pairable(OctreeElementID p_id, bool p_pairable, uint32_t p_type_bits, uint32_t p_pair_mask) {
	typename Map<OctreeElementID, Element>::Element *E = elements_by_id.find(p_id);
	CHECK_COND(!E);
	Element &e = E->get();
	if (p_pairable == e.pairable && e.type_bits == p_type_bits && e.pair_mask == p_pair_mask)
		return;

	bool surface = _box_has_surface(e.box);
	if (surface)
		_remove_element(&e);

	e.pairable = p_pairable;
	e.type_bits = p_type_bits;
	e.pair_mask = p_pair_mask;
	e.common_parent = nullptr;

	if (surface) {
		// The root already encloses the box, so this cannot be refused.
		_ensure_valid_root(e.box);
		_insert_element(&e, root);
		if (use_pairs)
			_element_check_pairs(&e);
	}
}

void OctreeBase::erase(OctreeElementID p_id) {
	typename Map<OctreeElementID, Element>::Element *E = elements_by_id.find(p_id);
	CHECK_COND(!E);
	Element &e = E->get();
	if (_box_has_surface(e.box))
		_remove_element(&e);
	elements_by_id.erase(E);
	_optimize();
}

template <class Test>
void OctreeBase::_cull(Octant *p_octant, const Test &p_test, void **p_result, int *r_count, int p_max, int *p_subindex, uint32_t p_mask) {
	if (*r_count >= p_max)
		return;
	for (int pass = 0; pass < 2; pass++) {
		List<Element *> &list = pass == 0 ? p_octant->members : p_octant->pairable_members;
		for (List<Element *>::Element *I = list.front(); I; I = I->next()) {
			Element *e = I->get();
			if (e->last_stamp == pass_stamp || !(e->type_bits & p_mask))
				continue;
			e->last_stamp = pass_stamp;
			if (!p_test(e->box))
				continue;
			if (*r_count >= p_max)
				return;
			if (p_subindex)
				p_subindex[*r_count] = e->sub_index;
			p_result[*r_count] = e->object;
			(*r_count)++;
		}
	}
	for (int i = 0; i < 8; i++) {
		if (p_octant->children[i] && p_test(p_octant->children[i]->box))
			_cull(p_octant->children[i], p_test, p_result, r_count, p_max, p_subindex, p_mask);
	}
}

int OctreeBase::_cull_aabb(const AABB &p_aabb, void **p_result, int p_max, int *p_subindex, uint32_t p_mask) {
	if (!root)
		return 0;
	pass_stamp++;
	int count = 0;
	_cull(
	    root, [&](const AABB &p_box) { return _boxes_overlap(p_aabb, p_box); }, p_result, &count, p_max, p_subindex, p_mask);
	return count;
}

int OctreeBase::_cull_segment(const Vector3 &p_from, const Vector3 &p_to, void **p_result, int p_max, int *p_subindex, uint32_t p_mask) {
	if (!root)
		return 0;
	pass_stamp++;
	int count = 0;
	_cull(
	    root, [&](const AABB &p_box) { return p_box.intersects_segment(p_from, p_to); }, p_result, &count, p_max, p_subindex, p_mask);
	return count;
}

int OctreeBase::_cull_point(const Vector3 &p_point, void **p_result, int p_max, int *p_subindex, uint32_t p_mask) {
	if (!root)
		return 0;
	pass_stamp++;
	int count = 0;
	_cull(
	    root, [&](const AABB &p_box) {
		    return p_box.pos.x <= p_point.x && p_point.x <= p_box.pos.x + p_box.size.x &&
		           p_box.pos.y <= p_point.y && p_point.y <= p_box.pos.y + p_box.size.y &&
		           p_box.pos.z <= p_point.z && p_point.z <= p_box.pos.z + p_box.size.z;
	    },
	    p_result, &count, p_max, p_subindex, p_mask);
	return count;
}

int OctreeBase::_cull_convex(const Vector<Plane> &p_planes, void **p_result, int p_max, uint32_t p_mask) {
	if (!root)
		return 0;
	pass_stamp++;
	int count = 0;
	const Plane *planes = p_planes.empty() ? nullptr : &p_planes[0];
	int plane_count = p_planes.size();
	_cull(
	    root, [&](const AABB &p_box) { return p_box.intersects_convex_shape(planes, plane_count); }, p_result, &count, p_max, nullptr, p_mask);
	return count;
}

void OctreeBase::_remove_tree(Octant *p_octant) {
	if (!p_octant)
		return;
	for (int i = 0; i < 8; i++)
		_remove_tree(p_octant->children[i]);
	memdelete(p_octant);
	octant_count--;
}

bool OctreeBase::check_consistency() const {
	int overlapping = 0;
	for (const typename Map<PairKey, PairData>::Element *E = pairs_by_key.front(); E; E = E->next()) {
		const PairData &pd = E->get();
		if (pd.ref_count <= 0)
			return false;
		if (pd.overlapping)
			overlapping++;
	}
	if (overlapping != overlap_count)
		return false;
	for (const typename Map<OctreeElementID, Element>::Element *E = elements_by_id.front(); E; E = E->next()) {
		const Element &e = E->get();
		bool placed = !e.octant_owners.empty();
		if (placed != _box_has_surface(e.box))
			return false;
		for (const List<OctantOwner>::Element *O = e.octant_owners.front(); O; O = O->next()) {
			if (O->get().member_link->get() != &e)
				return false;
		}
	}
	return true;
}

OctreeBase::OctreeBase(real_t p_root_edge, bool p_use_pairs)
    : root_edge(p_root_edge),
      use_pairs(p_use_pairs) {
}

OctreeBase::~OctreeBase() {
	_remove_tree(root);
	root = nullptr;
	pairs_by_key.clear();
	elements_by_id.clear();
}
