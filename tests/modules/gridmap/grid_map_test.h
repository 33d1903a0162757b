/*
 * Supplies the fixture the grid map tests run on. SetUp builds the servers and then the scene
 * tree, and TearDown removes the tree before the servers it uses. A test edits the map, calls
 * flush() to run the queued work, then searches a server's CallLog by prefix or reads the server's
 * state back; clear_logs() beforehand limits the search to the calls that follow. Creating calls
 * are recorded after the base class returns, since the RID is not known earlier, and the others
 * before they are passed on.
 */
#pragma once

// A running scene tree for the grid map tests, on servers that record what
// the grid map asks of them: the raster visual server (instances, frees,
// portals, debug meshes and multimesh instance writes) and the null 3D
// physics server (bodies and their shapes, spaces and transforms). Each
// call is also carried out, so the servers' state can be read back.
//
// A record is "name(id,args)" with id the RID's number; vectors print as
// "(x,y,z)" with %g, transforms as their origin only.

#include "core/message_queue.h"
#include "core/print_string.h"
#include "modules/gridmap/grid_map.h"
#include "scene/main/scene_main_loop.h"
#include "scene/main/viewport.h"
#include "scene/resources/box_shape.h"
#include "scene/resources/packed_scene.h"
#include "scene/resources/world.h"
#include "servers/physics/physics_server_sw.h"
#include "servers/physics_2d/physics_2d_server_sw.h"
#include "servers/spatial_sound/spatial_sound_server_sw.h"
#include "servers/spatial_sound_2d/spatial_sound_2d_server_sw.h"
#include "servers/visual/visual_server_raster.h"
#include "tests/support/recording_rasterizer.h"
#include "tests/support/scene_test_support.h"

#include <string>
#include <vector>

namespace gridmap_test {

inline std::string num(double p_v) {
	char buf[32];
	// %g keeps six significant digits: 1234567 prints as 1.23457e+06, so values that differ only
	// beyond that give equal records.
	snprintf(buf, sizeof(buf), "%g", p_v + 0.0); // -0 prints as 0
	return buf;
}
inline std::string v3(const Vector3 &p_v) { return "(" + num(p_v.x) + "," + num(p_v.y) + "," + num(p_v.z) + ")"; }
// A null RID prints as 0, so taking instance 7 out of its scenario reads
// "instance_set_scenario(7,0)".
inline std::string id(RID p_rid) { return std::to_string(p_rid.get_id()); }

// The records whose text starts with a prefix.
struct CallLog {
	std::vector<std::string> calls;
	// While false, rec() drops calls; the servers still carry them out.
	bool recording = true;

	// Without arguments the comma is left out too: "free(7)", but "body_set_space(7,none)".
	void rec(const char *p_name, RID p_rid, const std::string &p_args = "") {
		if (recording)
			calls.push_back(std::string(p_name) + "(" + id(p_rid) + (p_args.empty() ? "" : "," + p_args) + ")");
	}
	// Matches plain text, so "free(1" also finds "free(12)"; end the id with "," or ")" to mean
	// one object. An empty prefix returns every record. The result is a copy and survives
	// clear_logs().
	std::vector<std::string> filtered(const std::string &p_prefix) const {
		std::vector<std::string> out;
		for (const std::string &c : calls)
			if (c.compare(0, p_prefix.size(), p_prefix) == 0)
				out.push_back(c);
		return out;
	}
	int count(const std::string &p_prefix) const { return (int)filtered(p_prefix).size(); }
};

class GridVisualServer : public VisualServerRaster {
public:
	CallLog log;

	RID instance_create() override {
		RID r = VisualServerRaster::instance_create();
		log.rec("instance_create", r);
		return r;
	}
	// Recorded before it is passed on, so an overridden call made by the base class while carrying
	// it out would appear after its cause.
	void instance_set_base(RID p_instance, RID p_base) override {
		log.rec("instance_set_base", p_instance, id(p_base));
		VisualServerRaster::instance_set_base(p_instance, p_base);
	}
	void instance_set_scenario(RID p_instance, RID p_scenario) override {
		log.rec("instance_set_scenario", p_instance, id(p_scenario));
		VisualServerRaster::instance_set_scenario(p_instance, p_scenario);
	}
	void instance_set_transform(RID p_instance, const Transform &p_transform) override {
		log.rec("instance_set_transform", p_instance, v3(p_transform.origin));
		VisualServerRaster::instance_set_transform(p_instance, p_transform);
	}
	void instance_set_room(RID p_instance, RID p_room) override {
		log.rec("instance_set_room", p_instance, id(p_room));
		VisualServerRaster::instance_set_room(p_instance, p_room);
	}
	void instance_geometry_set_baked_light(RID p_instance, RID p_baked_light_instance) override {
		log.rec("instance_geometry_set_baked_light", p_instance, id(p_baked_light_instance));
		VisualServerRaster::instance_geometry_set_baked_light(p_instance, p_baked_light_instance);
	}
	RID mesh_create() override {
		RID r = VisualServerRaster::mesh_create();
		log.rec("mesh_create", r);
		return r;
	}
	void mesh_clear(RID p_mesh) override {
		log.rec("mesh_clear", p_mesh);
		VisualServerRaster::mesh_clear(p_mesh);
	}
	// Only the primitive type's number is kept; the arrays have to be read back from the server.
	void mesh_add_surface(RID p_mesh, PrimitiveType p_primitive, const Array &p_arrays, const Array &p_morph_arrays, bool p_alpha_sort) override {
		log.rec("mesh_add_surface", p_mesh, std::to_string(p_primitive));
		VisualServerRaster::mesh_add_surface(p_mesh, p_primitive, p_arrays, p_morph_arrays, p_alpha_sort);
	}
	RID portal_create() override {
		RID r = VisualServerRaster::portal_create();
		log.rec("portal_create", r);
		return r;
	}
	RID multimesh_create() override {
		RID r = VisualServerRaster::multimesh_create();
		log.rec("multimesh_create", r);
		return r;
	}
	void multimesh_set_instance_count(RID p_multimesh, int p_count) override {
		log.rec("multimesh_set_instance_count", p_multimesh, std::to_string(p_count));
		VisualServerRaster::multimesh_set_instance_count(p_multimesh, p_count);
	}
	// The basis is not in the record, so a test of turn, scale or clipping has to read the
	// transform back, for example through ServerMultiMesh.
	void multimesh_instance_set_transform(RID p_multimesh, int p_index, const Transform &p_transform) override {
		log.rec("multimesh_instance_set_transform", p_multimesh, std::to_string(p_index) + "," + v3(p_transform.origin));
		VisualServerRaster::multimesh_instance_set_transform(p_multimesh, p_index, p_transform);
	}
	void multimesh_instance_set_color(RID p_multimesh, int p_index, const Color &p_color) override {
		log.rec("multimesh_instance_set_color", p_multimesh, std::to_string(p_index));
		VisualServerRaster::multimesh_instance_set_color(p_multimesh, p_index, p_color);
	}
	// Instances, meshes, multimeshes and portals share this record name. To count the frees of one
	// kind, take the ids from its create records.
	void free(RID p_rid) override {
		log.rec("free", p_rid);
		VisualServerRaster::free(p_rid);
	}

	explicit GridVisualServer(Rasterizer *p_rasterizer)
	    : VisualServerRaster(p_rasterizer) {}
};

class GridPhysicsServer : public PhysicsServerSW {
public:
	CallLog log;

	// A space makes its own bodies through the same calls; they are the
	// server's, freed with the space, and not recorded.
	RID space_create() override {
		// The earlier value is restored instead of true, so a log that was already switched off
		// stays off.
		const bool was = log.recording;
		log.recording = false;
		RID r = PhysicsServerSW::space_create();
		log.recording = was;
		return r;
	}

	RID body_create(BodyMode p_mode, bool p_init_sleeping) override {
		RID r = PhysicsServerSW::body_create(p_mode, p_init_sleeping);
		log.rec("body_create", r, std::to_string(p_mode) + "," + (p_init_sleeping ? "1" : "0"));
		return r;
	}
	void body_set_space(RID p_body, RID p_space) override {
		// Tells only whether a space was given, not which one; body_get_space() answers that.
		log.rec("body_set_space", p_body, p_space.is_valid() ? "space" : "none");
		PhysicsServerSW::body_set_space(p_body, p_space);
	}
	void body_set_state(RID p_body, BodyState p_state, const Variant &p_value) override {
		// The value is read as a transform whatever the state, so the origin is meaningful only
		// for BODY_STATE_TRANSFORM. The number before it tells the states apart.
		log.rec("body_set_state", p_body, std::to_string(p_state) + "," + v3(Transform(p_value).origin));
		PhysicsServerSW::body_set_state(p_body, p_state, p_value);
	}
	void body_add_shape(RID p_body, RID p_shape, const Transform &p_transform) override {
		// The shape's RID is left out, so items with different shapes at one place give equal
		// records; body_get_shape() tells them apart.
		log.rec("body_add_shape", p_body, v3(p_transform.origin));
		PhysicsServerSW::body_add_shape(p_body, p_shape, p_transform);
	}
	void body_clear_shapes(RID p_body) override {
		log.rec("body_clear_shapes", p_body);
		PhysicsServerSW::body_clear_shapes(p_body);
	}
	void free(RID p_rid) override {
		log.rec("free", p_rid);
		PhysicsServerSW::free(p_rid);
	}
};

// An octant's multimesh, read from the visual server that holds it.
struct ServerMultiMesh {
	// Only the id is held, so each getter shows the server's present state and needs the visual
	// server and the multimesh to be alive.
	RID rid;
	int get_instance_count() const { return VisualServer::get_singleton()->multimesh_get_instance_count(rid); }
	Transform get_instance_transform(int p_index) const { return VisualServer::get_singleton()->multimesh_instance_get_transform(rid, p_index); }
	AABB get_aabb() const { return VisualServer::get_singleton()->multimesh_get_aabb(rid, AABB()); }
	// Lets tests write mm->get_instance_count() on a plain value, as they would with a pointer.
	const ServerMultiMesh *operator->() const { return this; }
};

template <class T>
void register_once() {
	// SetUp runs for each test, so an earlier one in the same process may already have registered
	// the type.
	if (!ObjectTypeDB::type_exists(T::get_type_static()))
		ObjectTypeDB::register_type<T>();
}

} // namespace gridmap_test

class GridMapTest : public SceneTest {
protected:
	// A member held by value, so it outlives vs, which is given its address and is deleted in
	// TearDown.
	RecordingRasterizer rasterizer;
	gridmap_test::GridVisualServer *vs = nullptr;
	gridmap_test::GridPhysicsServer *ps = nullptr;
	Physics2DServerSW *ps2 = nullptr;
	SpatialSoundServerSW *ss = nullptr;
	SpatialSound2DServerSW *ss2 = nullptr;
	SceneTree *tree = nullptr;

	void SetUp() override {
		SceneTest::SetUp();
		gridmap_test::register_once<World>();
		gridmap_test::register_once<Spatial>();
		gridmap_test::register_once<GridMap>();
		gridmap_test::register_once<MeshLibrary>();
		gridmap_test::register_once<Mesh>();
		gridmap_test::register_once<MultiMesh>();
		gridmap_test::register_once<BoxShape>();
		gridmap_test::register_once<PackedScene>();
		// The servers come before the tree, whose world takes its scenario and space from them.
		vs = memnew(gridmap_test::GridVisualServer(&rasterizer));
		vs->init();
		ps = memnew(gridmap_test::GridPhysicsServer);
		ps2 = memnew(Physics2DServerSW);
		ss = memnew(SpatialSoundServerSW);
		ss2 = memnew(SpatialSound2DServerSW);
		TestOS::get()->video_mode = OS::VideoMode(320, 240);
		tree = memnew(SceneTree);
		tree->init();
		root()->set_name("root");
	}
	// A test may call this early to look at the servers once the tree is gone. The null check then
	// makes TearDown's own call do nothing.
	void end_tree() {
		if (!tree)
			return;
		tree->finish();
		memdelete(tree);
		tree = nullptr;
		// Runs whatever ending the tree left in the queue while the servers still exist.
		MessageQueue::get_singleton()->flush();
	}
	void TearDown() override {
		// Comes first because nodes leaving the tree free their bodies and instances through the
		// servers deleted below.
		end_tree();
		memdelete(ss2);
		memdelete(ss);
		memdelete(ps2);
		memdelete(ps);
		// The visual server was made first and goes last; finish() pairs with the init() in SetUp
		// and must precede the delete.
		vs->finish();
		memdelete(vs);
		TestOS::get()->video_mode = OS::VideoMode();
		SceneTest::TearDown();
	}
	// Valid only until end_tree(), as tree is not checked for null.
	Viewport *root() { return tree->get_root(); }
	// Queued calls, such as the grid map's deferred rebuild, run first; then nodes that moved get
	// their transform notifications. Without this a test would see the servers as they were before
	// its edits.
	void flush() {
		MessageQueue::get_singleton()->flush();
		tree->_flush_transform_notifications();
	}
	// Empties the records only: server objects and the recording flags stay as they are.
	void clear_logs() {
		vs->log.calls.clear();
		ps->log.calls.clear();
	}
};

// The lines print_line writes while it lives.
class PrintCapture {
	// Registered by address, so a PrintCapture must not be copied or moved while it lives.
	PrintHandlerList handler;
	// Static because the handler takes a plain function pointer; the object comes back through
	// user_data.
	static void _record(void *p_self, const String &p_string) {
		static_cast<PrintCapture *>(p_self)->lines.push_back(p_string.utf8().get_data());
	}

public:
	std::vector<std::string> lines;
	PrintCapture() {
		handler.callback = &_record;
		handler.user_data = this;
		// Registered last, once the callback and user_data it will be called with are set.
		add_print_handler(&handler);
	}
	~PrintCapture() { remove_print_handler(&handler); }
};
