#pragma once

// World: one 3D world. Owns a physics space, a visual-server scenario and a
// sound space, holds the world's Environment (handed to the scenario), and
// its visibility indexer.
//
// SpatialIndexerT is that indexer: it tells notifiers when a camera's view
// volume starts or stops holding their box. Notifier and camera are Objects;
// the notifier has `_enter_camera(C*)` and `_exit_camera(C*)`, the camera
// `get_frustum()` (planes with outward normals). An update runs at most once
// per frame number and only when something changed. The boxes live in an
// octree, so a camera's cull visits the octants its frustum meets rather than
// every notifier; the enter calls of one camera follow the octree's walk.
//
// As in the 2D indexer, calls out may reach scripts that change or free
// anything: deliveries walk lists made before the first call and check
// before each call that both objects exist (by instance ID) and are still
// registered. Boxes that are not finite, or lie beyond 1e15, are refused; a
// box without surface (every size at most 0.00001) is kept but never seen.

#include "core/map.h"
#include "core/math/aabb.h"
#include "core/math/octree.h"
#include "core/math/plane.h"
#include "core/object.h"
#include "core/resource.h"
#include "core/vector.h"
#include "scene/resources/environment.h"

#include <cmath>
#include <vector>

template <class N, class C>
class SpatialIndexerT {
public:
	static constexpr int MAX_CULL = 32768; // notifiers one camera sees at most in one pass

	// Finite, within 1e15, sizes not negative.
	static bool is_box_valid(const AABB &p_box) {
		for (int i = 0; i < 3; i++) {
			if (!std::isfinite(p_box.pos[i]) || !std::isfinite(p_box.size[i]))
				return false;
			if (p_box.pos[i] > 1e15 || p_box.pos[i] < -1e15 || p_box.size[i] > 1e15 || p_box.size[i] < 0)
				return false;
		}
		return true;
	}

private:
	struct NotifierData {
		AABB aabb;
		OctreeElementID element = 0; // in `octree`
		uint32_t id = 0;             // the notifier's instance ID
	};
	struct CameraData {
		Map<N *, uint64_t> seen; // notifier -> pass in which it was last seen
		uint32_t id = 0;
	};
	struct Call {
		N *notifier;
		uint32_t notifier_id;
		C *camera;
		uint32_t camera_id;
	};

	// One element per registered notifier, the notifier its user pointer.
	// Boxes without surface are kept out of its tree, so no cull meets them.
	Octree<N> octree;
	Map<N *, NotifierData> notifiers;
	Map<C *, CameraData> cameras;
	std::vector<N *> cull; // scratch of one cull, MAX_CULL entries
	bool changed = false;
	uint64_t pass = 0;
	uint64_t last_frame = 0;

	// The octree's own test: a box is flat when every size is at most 0.00001.
	static bool _has_surface(const AABB &p_box) {
		return p_box.size.x > 0.00001 || p_box.size.y > 0.00001 || p_box.size.z > 0.00001;
	}

	bool _can_call(const Call &p_call) const {
		return ObjectDB::get_instance(p_call.notifier_id) == p_call.notifier && ObjectDB::get_instance(p_call.camera_id) == p_call.camera &&
		       notifiers.has(p_call.notifier) && cameras.has(p_call.camera);
	}

public:
	void _notifier_add(N *p_notifier, const AABB &p_box) {
		CHECK_COND(notifiers.has(p_notifier));
		if (!is_box_valid(p_box)) {
			PRINT_ERROR("Visibility box is not finite or out of range.");
			return;
		}
		// The octree may still refuse a box it cannot grow its root to hold
		// (it reports that itself): such a notifier is not registered either.
		// Culls skip elements whose type bits miss their mask, so the element
		// carries one bit (the cull asks for all of them); it never pairs.
		OctreeElementID element = octree.create(p_notifier, p_box, 0, false, 1, 0);
		if (!element)
			return;
		NotifierData &nd = notifiers[p_notifier];
		nd.aabb = p_box;
		nd.element = element;
		nd.id = p_notifier->get_instance_ID();
		changed = true;
	}

	void _notifier_update(N *p_notifier, const AABB &p_box) {
		typename Map<N *, NotifierData>::Element *E = notifiers.find(p_notifier);
		CHECK_COND(!E);
		if (E->get().aabb == p_box)
			return;
		if (!is_box_valid(p_box)) {
			PRINT_ERROR("Visibility box is not finite or out of range.");
			return;
		}
		octree.move(E->get().element, p_box);
		// The octree refuses (and reports) only a box with surface that its
		// root cannot grow to hold; it then keeps the element's old box, and
		// so does the indexer. A flat box is never refused, but the octree
		// keeps no copy of it to compare with.
		if (_has_surface(p_box) && !(octree.get_aabb(E->get().element) == p_box))
			return;
		E->get().aabb = p_box;
		changed = true;
	}

	void _notifier_remove(N *p_notifier) {
		typename Map<N *, NotifierData>::Element *E = notifiers.find(p_notifier);
		CHECK_COND(!E);
		uint32_t id = E->get().id;
		octree.erase(E->get().element);
		notifiers.erase(E);
		std::vector<Call> removed;
		for (typename Map<C *, CameraData>::Element *F = cameras.front(); F; F = F->next()) {
			if (F->get().seen.erase(p_notifier))
				removed.push_back({ p_notifier, id, F->key(), F->get().id });
		}
		for (const Call &c : removed) {
			if (ObjectDB::get_instance(c.notifier_id) == c.notifier && ObjectDB::get_instance(c.camera_id) == c.camera && cameras.has(c.camera))
				c.notifier->_exit_camera(c.camera);
		}
		changed = true;
	}

	void _add_camera(C *p_camera) {
		CHECK_COND(cameras.has(p_camera));
		cameras[p_camera].id = p_camera->get_instance_ID();
		changed = true;
	}

	void _update_camera(C *p_camera) {
		CHECK_COND(!cameras.has(p_camera));
		changed = true;
	}

	void _remove_camera(C *p_camera) {
		typename Map<C *, CameraData>::Element *E = cameras.find(p_camera);
		CHECK_COND(!E);
		std::vector<Call> removed;
		for (typename Map<N *, uint64_t>::Element *F = E->get().seen.front(); F; F = F->next())
			removed.push_back({ F->key(), notifiers[F->key()].id, p_camera, E->get().id });
		cameras.erase(E);
		for (const Call &c : removed) {
			if (ObjectDB::get_instance(c.notifier_id) == c.notifier && ObjectDB::get_instance(c.camera_id) == c.camera && notifiers.has(c.notifier))
				c.notifier->_exit_camera(c.camera);
		}
	}

	void _update(uint64_t p_frame) {
		if (p_frame == last_frame)
			return;
		last_frame = p_frame;
		if (!changed)
			return;
		if (cull.size() != MAX_CULL)
			cull.resize(MAX_CULL);

		std::vector<C *> order;
		for (typename Map<C *, CameraData>::Element *E = cameras.front(); E; E = E->next())
			order.push_back(E->key());

		for (C *camera : order) {
			typename Map<C *, CameraData>::Element *E = cameras.find(camera);
			if (!E)
				continue;
			pass++;
			uint32_t camera_id = E->get().id;
			Vector<Plane> planes = camera->get_frustum();
			// The frustum is read from outside: the camera may be gone.
			E = cameras.find(camera);
			if (!E || ObjectDB::get_instance(camera_id) != camera)
				continue;
			CameraData &cd = E->get();
			int count = octree.cull_convex(planes, cull.data(), MAX_CULL);

			std::vector<Call> added;
			for (int i = 0; i < count; i++) {
				typename Map<N *, uint64_t>::Element *S = cd.seen.find(cull[i]);
				if (S)
					S->get() = pass;
				else
					added.push_back({ cull[i], notifiers[cull[i]].id, camera, camera_id });
			}
			std::vector<Call> removed;
			for (typename Map<N *, uint64_t>::Element *S = cd.seen.front(); S; S = S->next()) {
				if (S->get() != pass)
					removed.push_back({ S->key(), notifiers[S->key()].id, camera, camera_id });
			}

			// A notifier joins `seen` as it is told, so one removed by an
			// earlier call is never told it left a view it never entered.
			for (const Call &c : added) {
				if (!_can_call(c))
					continue;
				cameras[c.camera].seen[c.notifier] = pass;
				c.notifier->_enter_camera(c.camera);
			}
			for (const Call &c : removed) {
				typename Map<C *, CameraData>::Element *W = cameras.find(c.camera);
				if (!W || !W->get().seen.erase(c.notifier))
					continue;
				if (_can_call(c))
					c.notifier->_exit_camera(c.camera);
			}
		}
		changed = false;
	}

	bool is_changed() const { return changed; }
	uint64_t get_pass() const { return pass; }
};

class Camera;
class VisibilityNotifier;
class PhysicsDirectSpaceState;

typedef SpatialIndexerT<VisibilityNotifier, Camera> SpatialIndexer;

class World : public Resource {
	OV_CLASS(World, Resource);

	RID space;
	RID scenario;
	RID sound_space;
	SpatialIndexer *indexer = nullptr; // owned
	Ref<Environment> environment;

protected:
	static void _bind_methods();

public:
	RID get_space() const { return space; }
	RID get_scenario() const { return scenario; }
	RID get_sound_space() const { return sound_space; }

	void set_environment(const Ref<Environment> &p_environment);
	Ref<Environment> get_environment() const { return environment; }

	PhysicsDirectSpaceState *get_direct_space_state();

	// The visibility indexer. The current camera of each viewport registers
	// itself; notifiers pass their box in world space. Both remove
	// themselves before they are destroyed. `_update` runs at the end of
	// every fixed and idle step with the tree's frame number.
	void _register_camera(Camera *p_camera);
	void _update_camera(Camera *p_camera);
	void _remove_camera(Camera *p_camera);
	void _register_notifier(VisibilityNotifier *p_notifier, const AABB &p_box);
	void _update_notifier(VisibilityNotifier *p_notifier, const AABB &p_box);
	void _remove_notifier(VisibilityNotifier *p_notifier);
	void _update(uint64_t p_frame);

	String get_base_extension() const override { return "wrd"; }

	World();
	~World();
};
