// Shader graphs: the slot tables, editing against a model, the code of every
// node kind (exact texts, and every kind compiled by the engine's shader
// compiler in every mode and shader type), the regeneration, the bakes, the
// stored form in both resource formats and the script interface.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <map>
#include <random>
#include <set>

#include "core/io/resource_format_binary.h"
#include "core/io/resource_format_xml.h"
#include "core/message_queue.h"
#include "scene/resources/shader_graph.h"
#include "servers/visual/shader_language.h"
#include "tests/scene/resources/resource_fixture.h"
#include "tests/scene/resources/scene_resource_test_util.h"
#include "tests/support/string_test_util.h"
#include "tests/support/temp_dir.h"

namespace {

typedef ShaderGraph SG;

const SG::ShaderType VTX = SG::SHADER_TYPE_VERTEX;
const SG::ShaderType FRG = SG::SHADER_TYPE_FRAGMENT;
const SG::ShaderType LGT = SG::SHADER_TYPE_LIGHT;

void shader_graph_register() {
	static bool done = false;
	if (done)
		return;
	done = true;
	ObjectTypeDB::register_virtual_type<ShaderGraph>();
	ObjectTypeDB::register_type<MaterialShaderGraph>();
	ObjectTypeDB::register_type<CanvasItemShaderGraph>();
}

// The compiler's verdict on one text: empty when it compiles.
std::string compile_error(const String &p_code, Shader::Mode p_mode, SG::ShaderType p_type) {
	ShaderLanguage::ShaderType t = ShaderLanguage::ShaderType((p_mode == Shader::MODE_CANVAS_ITEM ? 3 : 0) + int(p_type));
	String err;
	int line = 0, col = 0;
	Error e = ShaderLanguage::compile(p_code, t, nullptr, nullptr, &err, &line, &col);
	return e == OK ? std::string() : u8(err) + " at line " + std::to_string(line);
}

class ShaderGraphTest : public RenderResourceTest {
protected:
	void SetUp() override {
		RenderResourceTest::SetUp();
		shader_graph_register();
	}

	static Ref<ShaderGraph> make(Shader::Mode p_mode) {
		if (p_mode == Shader::MODE_CANVAS_ITEM)
			return Ref<ShaderGraph>(memnew(CanvasItemShaderGraph));
		return Ref<ShaderGraph>(memnew(MaterialShaderGraph));
	}

	// Runs the queued regeneration, if any.
	static void flush() { MessageQueue::get_singleton()->flush(); }

	static std::string code(const Ref<ShaderGraph> &p_g, SG::ShaderType p_type) {
		if (p_type == VTX)
			return u8(p_g->get_vertex_code());
		if (p_type == FRG)
			return u8(p_g->get_fragment_code());
		return u8(p_g->get_light_code());
	}

	// The text one node appends, in a graph of the given mode.
	static std::string node_code(Shader::Mode p_mode, SG::ShaderType p_type, SG::NodeType p_kind, int p_id, const Variant &p_param1,
			const Variant &p_param2, std::vector<const char *> p_inputs) {
		Ref<ShaderGraph> g = make(p_mode);
		SG::Node n;
		n.type = p_kind;
		n.id = p_id;
		n.param1 = p_param1;
		n.param2 = p_param2;
		Vector<String> inputs;
		for (const char *in : p_inputs)
			inputs.push_back(in);
		String text;
		Map<StringName, Ref<Texture>> defaults;
		g->_add_node_code(p_type, &n, inputs, text, defaults);
		return u8(text);
	}
};

// ---------------------------------------------------------------------------
// Slot tables

TEST_F(ShaderGraphTest, SlotQueriesFollowTheTablesAndTheSpecialRules) {
	const Shader::Mode MAT = Shader::MODE_MATERIAL, CI = Shader::MODE_CANVAS_ITEM;
	EXPECT_EQ(SG::get_node_input_slot_count(MAT, VTX, SG::NODE_OUTPUT), 12);
	EXPECT_EQ(SG::get_node_output_slot_count(MAT, VTX, SG::NODE_INPUT), 13);
	EXPECT_EQ(SG::get_node_input_slot_count(CI, LGT, SG::NODE_OUTPUT), 2);
	EXPECT_EQ(SG::get_node_input_slot_count(MAT, VTX, SG::NODE_VEC_TO_XFORM), 4);
	EXPECT_EQ(SG::get_node_output_slot_type(MAT, VTX, SG::NODE_XFORM_TO_VEC, 3), SG::SLOT_TYPE_VEC);
	EXPECT_EQ(SG::get_node_output_slot_count(MAT, VTX, SG::NODE_VEC_TO_SCALAR), 3);
	EXPECT_EQ(SG::get_node_input_slot_count(MAT, VTX, SG::NODE_COMMENT), 0);
	EXPECT_EQ(SG::get_node_input_slot_count(MAT, VTX, SG::NodeType(99)), 0);
	EXPECT_EQ(SG::get_node_output_slot_type(MAT, FRG, SG::NODE_RGB_CONST, 1), SG::SLOT_TYPE_SCALAR);
	{
		ErrorCapture errors;
		EXPECT_EQ(SG::get_node_input_slot_type(MAT, VTX, SG::NODE_SCALAR_OP, 2), SG::SLOT_MAX);
		EXPECT_EQ(SG::get_node_output_slot_type(MAT, VTX, SG::NodeType(99), 0), SG::SLOT_MAX);
		ASSERT_EQ(errors.count(), 2u);
		EXPECT_EQ(errors.get()[0].error, "Method/Function Failed, returning: SLOT_MAX");
	}
	List<SG::SlotInfo> info;
	SG::get_input_output_node_slot_info(CI, VTX, &info);
	ASSERT_EQ(info.size(), 14);
	EXPECT_EQ(u8(info.front()->get().name), "Vertex");
	EXPECT_EQ(info.front()->get().dir, SG::SLOT_IN);
	EXPECT_EQ(info.back()->get().dir, SG::SLOT_OUT);
}

// ---------------------------------------------------------------------------
// Editing

TEST_F(ShaderGraphTest, NewAndClearedGraphsHoldOnlyTheOutputNode) {
	for (Shader::Mode mode : { Shader::MODE_MATERIAL, Shader::MODE_CANVAS_ITEM }) {
		Ref<ShaderGraph> g = make(mode);
		for (int t = 0; t < 3; t++) {
			List<int> ids;
			g->get_node_list(SG::ShaderType(t), &ids);
			ASSERT_EQ(ids.size(), 1);
			EXPECT_EQ(ids.front()->get(), 0);
			EXPECT_EQ(g->node_get_type(SG::ShaderType(t), 0), SG::NODE_OUTPUT);
			EXPECT_EQ(g->node_get_pos(SG::ShaderType(t), 0), Vector2(250, 20));
			EXPECT_EQ(g->get_graph_error(SG::ShaderType(t)), SG::GRAPH_OK);
		}
		g->node_add(FRG, SG::NODE_TIME, 4);
		g->clear(FRG);
		List<int> ids;
		g->get_node_list(FRG, &ids);
		ASSERT_EQ(ids.size(), 1);
		EXPECT_EQ(g->node_get_pos(FRG, 0), Vector2(300, 300));
	}
}

TEST_F(ShaderGraphTest, NodeAddRefusesWhatTheGraphCannotHold) {
	Ref<ShaderGraph> g = make(Shader::MODE_MATERIAL);
	g->node_add(FRG, SG::NODE_INPUT, 1);
	struct Case {
		SG::ShaderType type;
		int kind;
		int id;
		const char *message;
	};
	const Case cases[] = {
		{ FRG, SG::NODE_TIME, 0, "Condition ' p_id==0 ' is true." },
		{ FRG, SG::NODE_TIME, -3, "Condition ' p_id<0 ' is true." },
		{ FRG, SG::NODE_OUTPUT, 2, "Condition ' p_node_type==NODE_OUTPUT ' is true." },
		{ FRG, SG::NODE_TIME, 1, "Condition ' shader[p_type].node_map.has(p_id ) ' is true." },
		{ FRG, SG::NODE_TYPE_MAX, 2, "Index p_node_type out of size (NODE_TYPE_MAX)." },
		{ FRG, -1, 2, "Index p_node_type out of size (NODE_TYPE_MAX)." },
		{ FRG, SG::NODE_INPUT, 2, "Condition ' E->get().type==NODE_INPUT ' is true." },
		{ SG::ShaderType(3), SG::NODE_TIME, 2, "Index p_type out of size (3)." },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.message);
		ErrorCapture errors;
		g->node_add(c.type, SG::NodeType(c.kind), c.id);
		ASSERT_EQ(errors.count(), 1u);
		EXPECT_EQ(errors.get()[0].error, c.message);
	}
	List<int> ids;
	g->get_node_list(FRG, &ids);
	EXPECT_EQ(ids.size(), 2);
	// One input node per graph, not per object.
	g->node_add(VTX, SG::NODE_INPUT, 1);
	EXPECT_EQ(g->node_get_type(VTX, 1), SG::NODE_INPUT);
}

TEST_F(ShaderGraphTest, UniqueNamesCountEveryNodeOfEveryGraph) {
	Ref<ShaderGraph> g = make(Shader::MODE_MATERIAL);
	g->node_add(VTX, SG::NODE_SCALAR_INPUT, 1);
	g->node_add(FRG, SG::NODE_SCALAR_INPUT, 2);
	g->node_add(LGT, SG::NODE_SCALAR_INPUT, 3);
	EXPECT_EQ(u8(g->input_node_get_name(VTX, 1)), "Scalar");
	EXPECT_EQ(u8(g->input_node_get_name(FRG, 2)), "Scalar_2");
	EXPECT_EQ(u8(g->input_node_get_name(LGT, 3)), "Scalar_3");
	g->input_node_set_name(VTX, 1, "Scalar_2");
	EXPECT_EQ(u8(g->input_node_get_name(VTX, 1)), "Scalar_2_2");
	g->node_add(FRG, SG::NODE_COMMENT, 4);
	g->comment_node_set_text(FRG, 4, "Vec3");
	g->node_add(FRG, SG::NODE_VEC_INPUT, 5);
	EXPECT_EQ(u8(g->input_node_get_name(FRG, 5)), "Vec3_2");
	{
		ErrorCapture errors;
		g->input_node_set_name(FRG, 5, "2x");
		g->input_node_set_name(FRG, 5, "a b");
		EXPECT_EQ(errors.count(), 2u);
	}
	EXPECT_EQ(u8(g->input_node_get_name(FRG, 5)), "Vec3_2");
	g->input_node_set_name(FRG, 4, "x"); // any kind takes a name
	EXPECT_EQ(u8(g->comment_node_get_text(FRG, 4)), "x");
}

TEST_F(ShaderGraphTest, ConnectChecksSlotsAndTypesAndReplacesTheSource) {
	Ref<ShaderGraph> g = make(Shader::MODE_MATERIAL);
	g->node_add(FRG, SG::NODE_SCALAR_CONST, 1);
	g->node_add(FRG, SG::NODE_SCALAR_CONST, 2);
	g->node_add(FRG, SG::NODE_VEC_FUNC, 3);
	g->node_add(FRG, SG::NODE_SCALAR_FUNC, 4);
	g->node_add(FRG, SG::NODE_INPUT, 5);
	struct Case {
		int src, src_slot, dst, dst_slot;
		Error result;
	};
	const Case cases[] = {
		{ 1, 0, 3, 0, ERR_INVALID_PARAMETER }, // scalar into a vector
		{ 1, 0, 4, 0, OK },
		{ 2, 0, 4, 0, OK }, // replaces the first source
		{ 4, 0, 4, 0, ERR_INVALID_PARAMETER }, // a node into itself
		{ 9, 0, 4, 0, ERR_INVALID_PARAMETER }, // no such source
		{ 1, 1, 4, 0, ERR_INVALID_PARAMETER }, // no such output slot
		{ 1, 0, 4, 1, ERR_INVALID_PARAMETER }, // no such input slot
		{ 0, 0, 4, 0, ERR_INVALID_PARAMETER }, // the output node declares nothing
		{ 1, 0, 5, 5, ERR_INVALID_PARAMETER }, // the input node reads nothing
		{ 5, 2, 0, 7, OK }, // Normal in to Normal out
	};
	ErrorCapture errors;
	for (const Case &c : cases) {
		SCOPED_TRACE(testing::Message() << c.src << ":" << c.src_slot << " -> " << c.dst << ":" << c.dst_slot);
		EXPECT_EQ(g->connect_node(FRG, c.src, c.src_slot, c.dst, c.dst_slot), c.result);
	}
	std::vector<std::string> want = {
		"Condition ' get_node_output_slot_type(get_mode(),p_type,type_src,p_src_slot) != get_node_input_slot_type(get_mode(),p_type,type_dst,p_dst_slot) ' is true. returned: ERR_INVALID_PARAMETER",
		"Condition ' p_src_id==p_dst_id ' is true. returned: ERR_INVALID_PARAMETER",
		"Condition ' !shader[p_type].node_map.has(p_src_id) ' is true. returned: ERR_INVALID_PARAMETER",
		"Index p_src_slot out of size (get_node_output_slot_count(get_mode(),p_type,type_src)).",
		"Index p_dst_slot out of size (get_node_input_slot_count(get_mode(),p_type,type_dst)).",
		"Condition ' type_src==NODE_OUTPUT ' is true. returned: ERR_INVALID_PARAMETER",
		"Condition ' type_dst==NODE_INPUT ' is true. returned: ERR_INVALID_PARAMETER",
	};
	EXPECT_EQ(errors.texts(), want);
	EXPECT_FALSE(g->is_node_connected(FRG, 1, 0, 4, 0));
	EXPECT_TRUE(g->is_node_connected(FRG, 2, 0, 4, 0));
	errors.clear();
	EXPECT_FALSE(g->is_node_connected(FRG, 1, 0, 77, 0));
	EXPECT_EQ(errors.count(), 0u);

	// Disconnecting another source leaves the connection.
	g->disconnect_node(FRG, 1, 0, 4, 0);
	EXPECT_TRUE(g->is_node_connected(FRG, 2, 0, 4, 0));
	g->disconnect_node(FRG, 2, 0, 4, 0);
	EXPECT_FALSE(g->is_node_connected(FRG, 2, 0, 4, 0));
}

TEST_F(ShaderGraphTest, RemovingANodeDropsEveryConnectionThatReadsIt) {
	Ref<ShaderGraph> g = make(Shader::MODE_MATERIAL);
	g->node_add(FRG, SG::NODE_SCALAR_CONST, 1);
	g->node_add(FRG, SG::NODE_SCALAR_FUNC, 2);
	g->node_add(FRG, SG::NODE_SCALAR_FUNC, 3);
	ASSERT_EQ(g->connect_node(FRG, 1, 0, 2, 0), OK);
	ASSERT_EQ(g->connect_node(FRG, 1, 0, 3, 0), OK);
	ASSERT_EQ(g->connect_node(FRG, 3, 0, 0, 1), OK);
	g->node_remove(FRG, 1);
	List<SG::Connection> conns;
	g->get_node_connections(FRG, &conns);
	ASSERT_EQ(conns.size(), 1);
	EXPECT_EQ(conns.front()->get().src_id, 3);
	EXPECT_EQ(conns.front()->get().dst_id, 0);
	EXPECT_EQ(conns.front()->get().dst_slot, 1);
	ErrorCapture errors;
	g->node_remove(FRG, 0);
	ASSERT_EQ(errors.count(), 1u);
	EXPECT_EQ(errors.get()[0].error, "Condition ' p_id==0 ' is true.");
}

// Random edits on a graph and on a plain model of it: the connections must
// agree after every step, and after a regeneration the graph's error must be
// what the model's own cycle and completeness checks say.
TEST_F(ShaderGraphTest, RandomEditsAgreeWithAModel) {
	const SG::NodeType kinds[] = { SG::NODE_SCALAR_CONST, SG::NODE_SCALAR_OP, SG::NODE_SCALAR_FUNC, SG::NODE_VEC_CONST,
		SG::NODE_VEC_LEN, SG::NODE_SCALAR_TO_VEC, SG::NODE_VEC_OP };
	const Shader::Mode mode = Shader::MODE_MATERIAL;
	std::mt19937 rng(1234);
	ErrorCapture errors;
	for (int round = 0; round < 20; round++) {
		Ref<ShaderGraph> g = make(mode);
		struct MNode {
			SG::NodeType type;
			std::map<int, std::pair<int, int>> conns;
		};
		std::map<int, MNode> model;
		model[0] = MNode{ SG::NODE_OUTPUT, {} };
		for (int step = 0; step < 60; step++) {
			int op = rng() % 4;
			int a = rng() % 12, b = rng() % 12;
			if (op == 0) {
				SG::NodeType k = kinds[rng() % 7];
				g->node_add(FRG, k, a);
				if (a > 0 && !model.count(a))
					model[a] = MNode{ k, {} };
			} else if (op == 1) {
				g->node_remove(FRG, a);
				if (a > 0 && model.erase(a)) {
					for (auto &m : model) {
						for (auto it = m.second.conns.begin(); it != m.second.conns.end();)
							it = it->second.first == a ? m.second.conns.erase(it) : std::next(it);
					}
				}
			} else {
				int ss = rng() % 2, ds = rng() % 4;
				bool ok = a != b && model.count(a) && model.count(b) && model[a].type != SG::NODE_OUTPUT &&
						ss < SG::get_node_output_slot_count(mode, FRG, model[a].type) &&
						ds < SG::get_node_input_slot_count(mode, FRG, model[b].type) &&
						SG::get_node_output_slot_type(mode, FRG, model[a].type, ss) == SG::get_node_input_slot_type(mode, FRG, model[b].type, ds);
				if (op == 2) {
					EXPECT_EQ(g->connect_node(FRG, a, ss, b, ds), ok ? OK : ERR_INVALID_PARAMETER);
					if (ok)
						model[b].conns[ds] = { a, ss };
				} else {
					g->disconnect_node(FRG, a, ss, b, ds);
					if (model.count(b) && model[b].conns.count(ds) && model[b].conns[ds] == std::make_pair(a, ss))
						model[b].conns.erase(ds);
				}
			}
			List<SG::Connection> conns;
			g->get_node_connections(FRG, &conns);
			std::vector<std::array<int, 4>> got, want;
			for (List<SG::Connection>::Element *E = conns.front(); E; E = E->next())
				got.push_back({ E->get().src_id, E->get().src_slot, E->get().dst_id, E->get().dst_slot });
			for (auto &m : model) {
				for (auto &c : m.second.conns)
					want.push_back({ c.second.first, c.second.second, m.first, c.first });
			}
			ASSERT_EQ(got, want) << "round " << round << " step " << step;
		}
		// The model's verdict: a cycle, else an unconnected input, else fine.
		std::map<int, int> state;
		std::function<bool(int)> cyclic = [&](int v) {
			if (state[v] == 1)
				return true;
			if (state[v] == 2)
				return false;
			state[v] = 1;
			for (auto &c : model[v].conns) {
				if (cyclic(c.second.first))
					return true;
			}
			state[v] = 2;
			return false;
		};
		bool has_cycle = false;
		for (auto &m : model)
			has_cycle = has_cycle || cyclic(m.first);
		bool missing = false;
		for (auto &m : model) {
			if (m.second.type == SG::NODE_OUTPUT)
				continue;
			for (int s = 0; s < SG::get_node_input_slot_count(mode, FRG, m.second.type); s++)
				missing = missing || !m.second.conns.count(s);
		}
		flush();
		SG::GraphError want = has_cycle ? SG::GRAPH_ERROR_CYCLIC : missing ? SG::GRAPH_ERROR_MISSING_CONNECTIONS
		                                                                 : SG::GRAPH_OK;
		EXPECT_EQ(g->get_graph_error(FRG), want) << "round " << round;
		if (want == SG::GRAPH_OK) {
			EXPECT_EQ(compile_error(g->get_fragment_code(), mode, FRG), "");
		}
	}
}

TEST_F(ShaderGraphTest, ValueAccessorsCheckTheKindAndQueueOneRegeneration) {
	Ref<ShaderGraph> g = make(Shader::MODE_MATERIAL);
	g->node_add(FRG, SG::NODE_SCALAR_CONST, 1);
	g->node_add(FRG, SG::NODE_XFORM_VEC_MULT, 2);
	g->node_add(FRG, SG::NODE_SCALAR_OP, 3);
	g->node_add(FRG, SG::NODE_SCREEN_TEX, 4);
	g->node_add(FRG, SG::NODE_TEXTURE_INPUT, 5);
	EXPECT_EQ(g->scalar_const_node_get_value(FRG, 1), 0.0f);
	EXPECT_FALSE(g->xform_vec_mult_node_get_no_translation(FRG, 2));
	g->scalar_op_node_set_op(FRG, 3.9f, SG::SCALAR_OP_POW); // the id truncates
	EXPECT_EQ(g->scalar_op_node_get_op(FRG, 3), SG::SCALAR_OP_POW);
	g->texture_node_set_filter_size(FRG, 4, 3);
	g->texture_node_set_filter_strength(FRG, 4, 0.5f);
	EXPECT_EQ(g->texture_node_get_filter_size(FRG, 4), 3);
	EXPECT_EQ(g->texture_node_get_filter_strength(FRG, 4), 0.5f);
	{
		ErrorCapture errors;
		g->scalar_const_node_set_value(FRG, 3, 1.0f);
		EXPECT_EQ(g->vec_const_node_get_value(FRG, 1), Vector3());
		g->scalar_func_node_set_function(FRG, 3, SG::SCALAR_FUNC_SIN);
		g->scalar_op_node_set_op(FRG, NAN, SG::SCALAR_OP_ADD);
		// A texture input keeps its texture where the filter values would go.
		g->texture_node_set_filter_size(FRG, 5, 2);
		g->color_ramp_node_set_ramp(FRG, 1, DVector<Color>(), DVector<float>());
		std::vector<std::string> want = {
			"Condition ' n.type!=NODE_SCALAR_CONST ' is true.",
			"Condition ' n.type!=NODE_VEC_CONST ' is true. returned: Vector3()",
			"Condition ' n.type!=NODE_SCALAR_FUNC ' is true.",
			"Condition ' !shader[p_type].node_map.has(p_id) ' is true.",
			"Condition ' n.param2.get_type()!=Variant::ARRAY || arr.size()<2 ' is true.",
		};
		EXPECT_EQ(errors.texts(), want);
	}
	EXPECT_EQ(g->texture_node_get_filter_size(FRG, 5), 0);
	EXPECT_EQ(g->scalar_op_node_get_op(FRG, 3), SG::SCALAR_OP_POW);

	// Edits queue a regeneration; it runs at the queue's flush.
	EXPECT_TRUE(ObjectTypeDB::has_signal("ShaderGraph", "updated"));
	Ref<ShaderGraph> s = make(Shader::MODE_MATERIAL);
	s->node_add(FRG, SG::NODE_SCALAR_CONST, 1);
	flush();
	std::string before = code(s, FRG);
	s->scalar_const_node_set_value(FRG, 1, 2.0f);
	s->node_set_pos(FRG, 1, Vector2(5, 5));
	EXPECT_EQ(code(s, FRG), before); // deferred
	flush();
	EXPECT_EQ(code(s, FRG), "vec3 DIFFUSE_OUT=vec3(0,0,0);\nfloat ALPHA_OUT=0;\nDIFFUSE=DIFFUSE_OUT;\nfloat nd1sl0=2;\n");
}

TEST_F(ShaderGraphTest, NodeStateNeedsAllThreeEntries) {
	Ref<ShaderGraph> g = make(Shader::MODE_MATERIAL);
	g->node_add(FRG, SG::NODE_SCALAR_CONST, 1);
	Dictionary partial;
	partial["pos"] = Vector2(3, 4);
	partial["param2"] = 1;
	{
		ErrorCapture errors;
		g->node_set_state(FRG, 1, partial);
		ASSERT_EQ(errors.count(), 1u);
		EXPECT_EQ(errors.get()[0].error, "Condition ' !d.has(\"param1\") ' is true.");
	}
	EXPECT_EQ(g->node_get_pos(FRG, 1), Vector2());
	partial["param1"] = 0.75;
	g->node_set_state(FRG, 1, partial);
	Dictionary back = g->node_get_state(FRG, 1);
	EXPECT_EQ(Vector2(back["pos"]), Vector2(3, 4));
	EXPECT_EQ(double(back["param1"]), 0.75);
}

// ---------------------------------------------------------------------------
// Node code: exact texts

TEST_F(ShaderGraphTest, NodeCodeTexts) {
	const Shader::Mode MAT = Shader::MODE_MATERIAL, CI = Shader::MODE_CANVAS_ITEM;
	Transform moved;
	moved.origin = Vector3(1, 2, 3);
	struct Case {
		Shader::Mode mode;
		SG::ShaderType type;
		SG::NodeType kind;
		int id;
		Variant p1, p2;
		std::vector<const char *> in;
		const char *text;
	};
	const Case cases[] = {
		{ MAT, FRG, SG::NODE_SCALAR_CONST, 3, 0.5, Variant(), {}, "float nd3sl0=0.5;\n" },
		{ MAT, FRG, SG::NODE_SCALAR_CONST, 3, -0.0000001, Variant(), {}, "float nd3sl0=-0;\n" },
		{ MAT, FRG, SG::NODE_SCALAR_CONST, 3, 0.1234567, Variant(), {}, "float nd3sl0=0.123457;\n" },
		{ MAT, FRG, SG::NODE_SCALAR_CONST, 3, 1234567.1, Variant(), {}, "float nd3sl0=1234567.1;\n" },
		{ MAT, FRG, SG::NODE_RGB_CONST, 3, Color(1, 0.5, 0, 1), Variant(), {}, "vec3 nd3sl0=vec3(1,0.5,0);\nfloat nd3sl1=1;\n" },
		{ MAT, FRG, SG::NODE_TIME, 3, Variant(), Variant(), {}, "float nd3sl0=TIME;\n" },
		{ MAT, FRG, SG::NODE_XFORM_CONST, 3, moved, Variant(), {},
				"mat4 nd3sl0=mat4(\n\tvec4(vec3(1,0,0),0),\n\tvec4(vec3(0,1,0),0),\n\tvec4(vec3(0,0,1),0),\n\tvec4(vec3(1,2,3),1)\n);" },
		{ MAT, FRG, SG::NODE_SCALAR_INPUT, 3, "Scalar", 2, {}, "uniform float Scalar=2;\nfloat nd3sl0=Scalar;\n" },
		{ MAT, FRG, SG::NODE_SCALAR_INPUT, 3, "Scalar", 1234567.1, {}, "uniform float Scalar=1234567.125;\nfloat nd3sl0=Scalar;\n" },
		{ MAT, FRG, SG::NODE_RGB_INPUT, 3, "Color", Color(0.2, 0.4, 0.6, 1), {}, "uniform color Color=vec4(0.2,0.4,0.6,1);\nvec3 nd3sl0=Color.rgb;\n" },
		{ MAT, FRG, SG::NODE_XFORM_INPUT, 3, "XForm", Transform(), {}, "uniform mat4 XForm;\nmat4 nd3sl0=XForm;\n" },
		{ MAT, FRG, SG::NODE_SCALAR_OP, 5, SG::SCALAR_OP_ADD, Variant(), { "nd1sl0", "nd2sl0" }, "float nd5sl0=nd1sl0+nd2sl0;\n" },
		{ MAT, FRG, SG::NODE_SCALAR_OP, 5, SG::SCALAR_OP_ATAN2, Variant(), { "nd1sl0", "nd2sl0" }, "float nd5sl0=atan2(nd1sl0,nd2sl0);\n" },
		{ MAT, FRG, SG::NODE_VEC_OP, 6, SG::VEC_OP_CROSS, Variant(), { "nd1sl0", "nd2sl0" }, "vec3 nd6sl0=cross(nd1sl0,nd2sl0);\n" },
		{ MAT, FRG, SG::NODE_VEC_SCALAR_OP, 4, SG::VEC_SCALAR_OP_DIV, Variant(), { "nd1sl0", "nd2sl0" }, "vec3 nd4sl0=nd1sl0/nd2sl0;\n" },
		{ MAT, FRG, SG::NODE_RGB_OP, 2, SG::RGB_OP_DIFFERENCE, Variant(), { "nd1sl0", "nd3sl0" }, "vec3 nd2sl0=abs(nd1sl0-nd3sl0);\n" },
		{ MAT, FRG, SG::NODE_RGB_OP, 2, SG::RGB_OP_SCREEN, Variant(), { "nd1sl0", "nd3sl0" }, "vec3 nd2sl0=vec3(1.0)-(vec3(1.0)-nd1sl0)*(vec3(1.0)-nd3sl0);\n" },
		{ MAT, FRG, SG::NODE_XFORM_VEC_MULT, 3, true, Variant(), { "nd1sl0", "nd2sl0" }, "vec3 nd3sl0=(nd1sl0*vec4(nd2sl0,0)).xyz;\n" },
		{ MAT, FRG, SG::NODE_XFORM_VEC_INV_MULT, 3, Variant(), Variant(), { "nd2sl0", "nd1sl0" }, "vec3 nd3sl0=(nd1sl0*vec4(nd2sl0,1)).xyz;\n" },
		{ MAT, FRG, SG::NODE_XFORM_MULT, 3, Variant(), Variant(), { "nd1sl0", "nd2sl0" }, "mat4 nd3sl0=nd1sl0*nd2sl0;\n" },
		{ MAT, FRG, SG::NODE_SCALAR_FUNC, 4, SG::SCALAR_FUNC_SATURATE, Variant(), { "nd2sl0" }, "float nd4sl0=min(max(nd2sl0,0),1);\n" },
		{ MAT, FRG, SG::NODE_SCALAR_FUNC, 3, SG::SCALAR_FUNC_NEGATE, Variant(), { "nd1sl0" }, "float nd3sl0=-(nd1sl0);\n" },
		{ MAT, FRG, SG::NODE_VEC_FUNC, 3, SG::VEC_FUNC_NEGATE, Variant(), { "nd1sl0" }, "vec3 nd3sl0=-(nd1sl0);\n" },
		{ MAT, FRG, SG::NODE_VEC_LEN, 3, Variant(), Variant(), { "nd1sl0" }, "float nd3sl0=length(nd1sl0);\n" },
		{ MAT, FRG, SG::NODE_DOT_PROD, 7, Variant(), Variant(), { "nd1sl0", "nd2sl0" }, "float nd7sl0=dot(nd2sl0,nd1sl0);\n" },
		{ MAT, FRG, SG::NODE_VEC_TO_SCALAR, 6, Variant(), Variant(), { "nd2sl0" }, "float nd6sl0=nd2sl0.x;\nfloat nd6sl1=nd2sl0.y;\nfloat nd6sl2=nd2sl0.z;\n" },
		{ MAT, FRG, SG::NODE_SCALAR_TO_VEC, 9, Variant(), Variant(), { "nd1sl0", "nd2sl0", "nd3sl0" }, "vec3 nd9sl0=vec3(nd1sl0,nd2sl0,nd3sl0);\n" },
		{ MAT, FRG, SG::NODE_XFORM_TO_VEC, 5, Variant(), Variant(), { "nd1sl0" },
				"vec4 nd5sl0c=nd1sl0.x;\nvec3 nd5sl0=nd5sl0c.xyz;\nvec4 nd5sl1c=nd1sl0.y;\nvec3 nd5sl1=nd5sl1c.xyz;\n"
				"vec4 nd5sl2c=nd1sl0.z;\nvec3 nd5sl2=nd5sl2c.xyz;\nvec4 nd5sl3c=nd1sl0.w;\nvec3 nd5sl3=nd5sl3c.xyz;\n" },
		{ MAT, FRG, SG::NODE_VEC_TO_XFORM, 5, Variant(), Variant(), { "nd1sl0", "nd2sl0", "nd3sl0", "nd4sl0" },
				"mat4 nd5sl0=mat4(vec4(nd1sl0,0),vec4(nd2sl0,0),vec4(nd3sl0,0),vec4(nd4sl0,1));\n" },
		{ MAT, FRG, SG::NODE_SCALAR_INTERP, 5, Variant(), Variant(), { "nd1sl0", "nd2sl0", "nd3sl0" }, "float nd5sl0=mix(nd1sl0,nd2sl0,nd3sl0);\n" },
		{ MAT, FRG, SG::NODE_TEXTURE_INPUT, 4, "Tex", Variant(), { "nd1sl6" },
				"uniform texture Tex;vec4 rt_read_tex4=tex(Tex,nd1sl6.xy);\nvec3 nd4sl0=rt_read_tex4.rgb;\nfloat nd4sl1=rt_read_tex4.a;\n" },
		{ MAT, FRG, SG::NODE_CUBEMAP_INPUT, 6, "Cube", Variant(), { "nd1sl0" },
				"uniform cubemap Cube;vec4 rt_read_tex6=texcube(Cube,nd1sl0);\nvec3 nd6sl0=rt_read_tex6.rgb;\nfloat nd6sl1=rt_read_tex6.a;\n" },
		{ CI, FRG, SG::NODE_DEFAULT_TEXTURE, 2, Variant(), Variant(), { "nd1sl0" },
				"vec4 rt_default_tex2=tex(TEXTURE,nd1sl0.xy);\nvec3 nd2sl0=rt_default_tex2.rgb;\nfloat nd2sl1=rt_default_tex2.a;\n" },
		{ CI, VTX, SG::NODE_DEFAULT_TEXTURE, 2, Variant(), Variant(), { "nd1sl0" }, "vec3 nd2sl0=vec3(0,0,0);\nfloat nd2sl1=1.0;\n" },
		{ MAT, FRG, SG::NODE_DEFAULT_TEXTURE, 2, Variant(), Variant(), { "nd1sl0" }, "vec3 nd2sl0=vec3(0,0,0);\nfloat nd2sl1=1.0;\n" },
		{ MAT, FRG, SG::NODE_SCREEN_TEX, 3, Variant(), Variant(), { "nd1sl0" }, "vec3 nd3sl0=texscreen(nd1sl0.xy);\n" },
		{ MAT, FRG, SG::NODE_COLOR_RAMP, 7, Variant(), Variant(), { "nd3sl0" },
				"uniform texture cramp_7;\nvec4 cramp_7_r=tex(cramp_7,vec2(nd3sl0,0));\nvec3 nd7sl0=cramp_7_r.rgb;\nfloat nd7sl1=cramp_7_r.a;\n" },
		{ MAT, FRG, SG::NODE_CURVE_MAP, 9, Variant(), Variant(), { "nd2sl0" }, "uniform texture cmap_9;\nfloat nd9sl0=tex(cmap_9,vec2(nd2sl0,0)).r;\n" },
		{ MAT, FRG, SG::NODE_COMMENT, 9, "text", Variant(), {}, "" },
		{ MAT, FRG, SG::NodeType(40), 9, Variant(), Variant(), {}, "" },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.text);
		EXPECT_EQ(node_code(c.mode, c.type, c.kind, c.id, c.p1, c.p2, c.in), c.text);
	}

	// The per-channel blend blocks: a declaration and three blocks of nine.
	std::string overlay = node_code(MAT, FRG, SG::NODE_RGB_OP, 8, SG::RGB_OP_OVERLAY, Variant(), { "nd1sl0", "nd2sl0" });
	const std::string overlay_x = "vec3 nd8sl0;\n{\n\tfloat base=nd1sl0.x;\n\tfloat blend=nd2sl0.x;\n\tif (base < 0.5) {\n\t\tnd8sl0.x = 2.0 * base * blend;\n\t} else {\n\t\tnd8sl0.x = 1.0 - 2.0 * (1.0 - blend) * (1.0 - base);\n\t}\n}\n";
	EXPECT_EQ(overlay.substr(0, overlay_x.size()), overlay_x);
	EXPECT_EQ(std::count(overlay.begin(), overlay.end(), '\n'), 28);
	std::string hard = node_code(MAT, FRG, SG::NODE_RGB_OP, 8, SG::RGB_OP_HARD_LIGHT, Variant(), { "nd1sl0", "nd2sl0" });
	EXPECT_EQ(std::count(hard.begin(), hard.end(), '\n'), 28);

	// Screen reads ignore their filter values.
	Array f1, f2;
	f1.push_back(0);
	f1.push_back(0);
	f2.push_back(4);
	f2.push_back(0.5);
	EXPECT_EQ(node_code(MAT, FRG, SG::NODE_SCREEN_TEX, 3, Variant(), f1, { "a" }), node_code(MAT, FRG, SG::NODE_SCREEN_TEX, 3, Variant(), f2, { "a" }));

	// A function out of range writes nothing and says so.
	ErrorCapture errors;
	EXPECT_EQ(node_code(MAT, FRG, SG::NODE_SCALAR_FUNC, 3, 20, Variant(), { "a" }), "");
	EXPECT_EQ(node_code(MAT, FRG, SG::NODE_VEC_FUNC, 3, -1, Variant(), { "a" }), "");
	ASSERT_EQ(errors.count(), 2u);
	EXPECT_EQ(errors.get()[0].error, "Index func out of size (SCALAR_MAX_FUNC).");
	EXPECT_EQ(errors.get()[1].error, "Index func out of size (VEC_MAX_FUNC).");
}

// ---------------------------------------------------------------------------
// Regeneration

TEST_F(ShaderGraphTest, RegenerationTexts) {
	{
		Ref<ShaderGraph> g = make(Shader::MODE_MATERIAL);
		g->_update_shader();
		EXPECT_EQ(code(g, FRG), "vec3 DIFFUSE_OUT=vec3(0,0,0);\nfloat ALPHA_OUT=0;\nDIFFUSE=DIFFUSE_OUT;\n");
		EXPECT_EQ(code(g, VTX), "");
		EXPECT_EQ(code(g, LGT), "");
		Ref<ShaderGraph> c = make(Shader::MODE_CANVAS_ITEM);
		c->_update_shader();
		EXPECT_EQ(code(c, FRG), "");
	}
	{
		Ref<ShaderGraph> g = make(Shader::MODE_MATERIAL);
		g->node_add(FRG, SG::NODE_INPUT, 1);
		ASSERT_EQ(g->connect_node(FRG, 1, 2, 0, 7), OK);
		g->_update_shader();
		EXPECT_EQ(code(g, FRG), "vec3 IN_NORMAL=NORMAL;\nvec3 nd1sl2=IN_NORMAL;\nvec3 DIFFUSE_OUT=vec3(0,0,0);\nfloat ALPHA_OUT=0;\nNORMAL=nd1sl2;\nDIFFUSE=DIFFUSE_OUT;\n");
	}
	{
		Ref<ShaderGraph> g = make(Shader::MODE_MATERIAL);
		g->node_add(VTX, SG::NODE_INPUT, 1);
		ASSERT_EQ(g->connect_node(VTX, 1, 6, 0, 4), OK);
		g->_update_shader();
		EXPECT_EQ(code(g, VTX), "vec3 SRC_UV=vec3(UV,0);\nvec3 nd1sl6=SRC_UV;\nUV=nd1sl6.xy;\n");
		EXPECT_EQ(compile_error(g->get_vertex_code(), Shader::MODE_MATERIAL, VTX), "");
	}
	{
		// DiffuseAlpha connected, the discard postfix.
		Ref<ShaderGraph> g = make(Shader::MODE_MATERIAL);
		g->node_add(FRG, SG::NODE_SCALAR_CONST, 7);
		ASSERT_EQ(g->connect_node(FRG, 7, 0, 0, 1), OK);
		ASSERT_EQ(g->connect_node(FRG, 7, 0, 0, 10), OK);
		g->_update_shader();
		EXPECT_EQ(code(g, FRG), "vec3 DIFFUSE_OUT=vec3(0,0,0);\nfloat ALPHA_OUT=0;\nfloat nd7sl0=0;\nALPHA_OUT=nd7sl0;\nDISCARD=nd7sl0>0.5;\nDIFFUSE_ALPHA=vec4(DIFFUSE_OUT,ALPHA_OUT);\n");
		EXPECT_EQ(compile_error(g->get_fragment_code(), Shader::MODE_MATERIAL, FRG), "");
	}
}

// The canvas-item vertex colour and alpha read SRC_COLOR, which only this
// graph declares; the point coordinate is widened to the vector it is typed.
TEST_F(ShaderGraphTest, CanvasVertexColourAndPointCoordCompile) {
	Ref<ShaderGraph> g = make(Shader::MODE_CANVAS_ITEM);
	g->node_add(VTX, SG::NODE_INPUT, 1);
	ASSERT_EQ(g->connect_node(VTX, 1, 2, 0, 2), OK); // Color -> Color
	ASSERT_EQ(g->connect_node(VTX, 1, 3, 0, 3), OK); // Alpha -> Alpha
	g->node_add(FRG, SG::NODE_INPUT, 1);
	ASSERT_EQ(g->connect_node(FRG, 1, 7, 0, 0), OK); // PointCoord -> Color
	g->_update_shader();
	EXPECT_EQ(code(g, VTX), "vec4 SRC_COLOR=COLOR;\nfloat nd1sl3=SRC_COLOR.a;\nvec3 nd1sl2=SRC_COLOR.rgb;\nCOLOR.rgb=nd1sl2;\nCOLOR.a=nd1sl3;\n");
	EXPECT_EQ(compile_error(g->get_vertex_code(), Shader::MODE_CANVAS_ITEM, VTX), "");
	EXPECT_EQ(code(g, FRG), "vec3 nd1sl7=vec3(POINT_COORD,0);\nCOLOR.rgb=nd1sl7;\n");
	EXPECT_EQ(compile_error(g->get_fragment_code(), Shader::MODE_CANVAS_ITEM, FRG), "");
}

TEST_F(ShaderGraphTest, BrokenGraphsKeepTheOldCodeAndTextures) {
	Ref<ShaderGraph> g = make(Shader::MODE_MATERIAL);
	g->node_add(FRG, SG::NODE_COLOR_RAMP, 3);
	g->node_add(FRG, SG::NODE_SCALAR_CONST, 2);
	ASSERT_EQ(g->connect_node(FRG, 2, 0, 3, 0), OK);
	g->_update_shader();
	ASSERT_TRUE(g->get_default_texture_param("cramp_3").is_valid());
	String good = g->get_fragment_code();

	// Only the light graph breaks: nothing is handed over, "updated" fires.
	g->node_add(LGT, SG::NODE_VEC_OP, 4);
	g->node_add(LGT, SG::NODE_VEC_CONST, 5);
	ASSERT_EQ(g->connect_node(LGT, 5, 0, 4, 0), OK);
	g->node_remove(FRG, 3);
	g->_update_shader();
	EXPECT_EQ(g->get_graph_error(LGT), SG::GRAPH_ERROR_MISSING_CONNECTIONS);
	EXPECT_EQ(g->get_fragment_code(), good);
	EXPECT_TRUE(g->get_default_texture_param("cramp_3").is_valid());

	// Mended: the light graph; the removed ramp loses its texture.
	ASSERT_EQ(g->connect_node(LGT, 5, 0, 4, 1), OK);
	g->_update_shader();
	EXPECT_EQ(g->get_graph_error(LGT), SG::GRAPH_OK);
	EXPECT_FALSE(g->get_default_texture_param("cramp_3").is_valid());
	EXPECT_NE(g->get_fragment_code(), good);
}

TEST_F(ShaderGraphTest, CyclesAndSelfLoopsAreReported) {
	Ref<ShaderGraph> g = make(Shader::MODE_MATERIAL);
	g->node_add(FRG, SG::NODE_SCALAR_FUNC, 1);
	g->node_add(FRG, SG::NODE_SCALAR_FUNC, 2);
	ASSERT_EQ(g->connect_node(FRG, 1, 0, 2, 0), OK);
	ASSERT_EQ(g->connect_node(FRG, 2, 0, 1, 0), OK);
	g->_update_shader();
	EXPECT_EQ(g->get_graph_error(FRG), SG::GRAPH_ERROR_CYCLIC);
	EXPECT_EQ(code(g, FRG), "");

	// A node reading itself, possible only through stored data.
	Dictionary d = g->_get_data();
	Array shaders = d["shaders"];
	Array frag;
	for (int v : { 0, int(SG::NODE_OUTPUT) }) {
		frag.push_back(v);
	}
	frag.push_back(Vector2());
	frag.push_back(Variant());
	frag.push_back(Variant());
	frag.push_back(Array());
	Array self_conn;
	self_conn.push_back(0);
	self_conn.push_back(1);
	self_conn.push_back(0);
	frag.push_back(1);
	frag.push_back(SG::NODE_SCALAR_FUNC);
	frag.push_back(Vector2());
	frag.push_back(0);
	frag.push_back(Variant());
	frag.push_back(self_conn);
	shaders[1] = frag;
	d["shaders"] = shaders;
	g->_set_data(d);
	EXPECT_EQ(g->get_graph_error(FRG), SG::GRAPH_ERROR_CYCLIC);
}

// A graph that cannot be generated says why, once until the cause changes
// or the graph is mended; "updated" marks a change of the shader's code or
// textures, not every regeneration.
TEST_F(ShaderGraphTest, UngeneratableGraphsAreReportedOnceAndUpdatedMarksChanges) {
	if (!ObjectTypeDB::type_exists("ChangeCounter"))
		ObjectTypeDB::register_type<ChangeCounter>();
	Ref<ShaderGraph> g = make(Shader::MODE_MATERIAL);
	ChangeCounter updated;
	g->connect("updated", &updated, "_changed");
	g->node_add(FRG, SG::NODE_SCALAR_FUNC, 1);
	g->node_add(FRG, SG::NODE_SCALAR_FUNC, 2);
	g->node_add(FRG, SG::NODE_SCALAR_CONST, 3);
	ASSERT_EQ(g->connect_node(FRG, 3, 0, 2, 0), OK);
	ASSERT_EQ(g->connect_node(FRG, 2, 0, 1, 0), OK);
	flush();
	EXPECT_EQ(updated.count, 1);
	const String good = g->get_fragment_code();

	// A move changes no code: no signal.
	g->node_set_pos(FRG, 1, Vector2(40, 50));
	flush();
	EXPECT_EQ(updated.count, 1);

	const std::string prefix = "Shader graph: the fragment graph cannot be generated: ";
	const std::string suffix = "; the shader keeps its previous code.";
	struct Step {
		const char *what;
		std::function<void()> edit;
		std::string cause; // empty: generated
	};
	const Step steps[] = {
		{ "a cycle", [&] { g->connect_node(FRG, 1, 0, 2, 0); }, "node 1 reads its own output through the nodes it feeds" },
		{ "the same cycle, moved", [&] { g->node_set_pos(FRG, 2, Vector2(1, 1)); }, "" },
		{ "an input without a source", [&] { g->disconnect_node(FRG, 1, 0, 2, 0); }, "input 0 of node 2 has no source" },
		{ "mended", [&] { g->connect_node(FRG, 3, 0, 2, 0); }, "" },
	};
	for (const Step &step : steps) {
		ErrorCapture errors;
		step.edit();
		flush();
		EXPECT_EQ(errors.texts(), step.cause.empty() ? std::vector<std::string>{} : std::vector<std::string>{ prefix + step.cause + suffix }) << step.what;
		EXPECT_EQ(g->get_fragment_code(), good) << step.what;
		EXPECT_EQ(updated.count, 1) << step.what; // the code never changed
	}
	EXPECT_EQ(g->get_graph_error(FRG), SG::GRAPH_OK);

	// Stored data naming a slot that does not exist.
	Dictionary d = g->_get_data();
	Array shaders = d["shaders"];
	Array frag = shaders[1];
	for (int i = 0; i < frag.size(); i += 6) {
		if (int(frag[i]) == 1) {
			Array conns;
			for (int v : { 5, 2, 0 })
				conns.push_back(v);
			frag[i + 5] = conns;
		}
	}
	shaders[1] = frag;
	d["shaders"] = shaders;
	{
		ErrorCapture errors;
		g->_set_data(d);
		EXPECT_EQ(errors.texts(), std::vector<std::string>{ prefix + "input 5 of node 1 does not exist" + suffix });
	}
	EXPECT_EQ(updated.count, 1);

	// A change of the code is a change.
	g->clear(FRG);
	flush();
	EXPECT_EQ(updated.count, 2);
	EXPECT_NE(g->get_fragment_code(), good);
}

// A chain whose ids run against its order needs one swap pass per node;
// the regeneration orders it all the same, with every source first.
TEST_F(ShaderGraphTest, LongReversedChainsAreOrdered) {
	Ref<ShaderGraph> g = make(Shader::MODE_MATERIAL);
	const int n = 300;
	for (int i = 1; i <= n; i++)
		g->node_add(FRG, i == n ? SG::NODE_SCALAR_CONST : SG::NODE_SCALAR_FUNC, i);
	for (int i = 1; i < n; i++)
		ASSERT_EQ(g->connect_node(FRG, i + 1, 0, i, 0), OK);
	ASSERT_EQ(g->connect_node(FRG, 1, 0, 0, 1), OK);
	g->_update_shader();
	ASSERT_EQ(g->get_graph_error(FRG), SG::GRAPH_OK);
	EXPECT_EQ(compile_error(g->get_fragment_code(), Shader::MODE_MATERIAL, FRG), "");
}

// Stored data the editing operations would refuse becomes a graph error,
// never code the compiler rejects.
TEST_F(ShaderGraphTest, StoredGraphsTheCodeCannotHoldAreErrors) {
	struct Case {
		const char *what;
		int kind;
		Variant p1, p2;
		std::vector<int> conns; // slot, source id, source slot
	};
	const Case cases[] = {
		{ "missing source", SG::NODE_SCALAR_FUNC, 0, Variant(), { 0, 9, 0 } },
		{ "source slot out of range", SG::NODE_SCALAR_FUNC, 0, Variant(), { 0, 2, 3 } },
		{ "input slot out of range", SG::NODE_SCALAR_FUNC, 0, Variant(), { 0, 2, 0, 4, 2, 0 } },
		{ "slot types differ", SG::NODE_VEC_FUNC, 0, Variant(), { 0, 2, 0 } },
		{ "the output node as a source", SG::NODE_SCALAR_FUNC, 0, Variant(), { 0, 0, 0 } },
		{ "scalar operator out of range", SG::NODE_SCALAR_OP, 9, Variant(), { 0, 2, 0, 1, 2, 0 } },
		{ "colour operator out of range", SG::NODE_RGB_OP, -1, Variant(), {} },
		{ "function out of range", SG::NODE_SCALAR_FUNC, 20, Variant(), { 0, 2, 0 } },
		{ "constant not a number", SG::NODE_SCALAR_CONST, NAN, Variant(), {} },
		{ "uniform value infinite", SG::NODE_SCALAR_INPUT, "S", INFINITY, {} },
		{ "uniform name not an identifier", SG::NODE_SCALAR_INPUT, "a b", 0, {} },
		{ "uniform name a keyword", SG::NODE_SCALAR_INPUT, "uniform", 0, {} },
		{ "uniform name a built-in", SG::NODE_VEC_INPUT, "NORMAL", Vector3(), {} },
		{ "uniform name a generated variable", SG::NODE_SCALAR_INPUT, "nd2sl0", 0, {} },
		{ "uniform name taken", SG::NODE_SCALAR_INPUT, "Scalar", 0, {} },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.what);
		Ref<ShaderGraph> g = make(Shader::MODE_MATERIAL);
		g->node_add(FRG, SG::NODE_SCALAR_CONST, 2);
		g->node_add(FRG, SG::NODE_SCALAR_INPUT, 5); // named "Scalar"
		g->_update_shader();
		String good = g->get_fragment_code();
		Dictionary d = g->_get_data();
		Array shaders = d["shaders"];
		Array frag = shaders[1];
		Array conns;
		for (int v : c.conns)
			conns.push_back(v);
		frag.push_back(7);
		frag.push_back(c.kind);
		frag.push_back(Vector2());
		frag.push_back(c.p1);
		frag.push_back(c.p2);
		frag.push_back(conns);
		shaders[1] = frag;
		d["shaders"] = shaders;
		ErrorCapture errors;
		g->_set_data(d);
		EXPECT_NE(g->get_graph_error(FRG), SG::GRAPH_OK);
		EXPECT_EQ(g->get_fragment_code(), good);
	}
}

// ---------------------------------------------------------------------------
// Every node kind through the compiler

// One case per kind and operator or function.
struct KindCase {
	SG::NodeType kind;
	int param;
};

std::vector<KindCase> every_kind() {
	std::vector<KindCase> out;
	for (int k = SG::NODE_SCALAR_CONST; k < SG::NODE_TYPE_MAX; k++) {
		int variants = 1;
		switch (k) {
			case SG::NODE_SCALAR_OP: variants = SG::SCALAR_MAX_OP; break;
			case SG::NODE_VEC_OP: variants = SG::VEC_MAX_OP; break;
			case SG::NODE_VEC_SCALAR_OP: variants = SG::VEC_SCALAR_MAX_OP; break;
			case SG::NODE_RGB_OP: variants = SG::RGB_MAX_OP; break;
			case SG::NODE_SCALAR_FUNC: variants = SG::SCALAR_MAX_FUNC; break;
			case SG::NODE_VEC_FUNC: variants = SG::VEC_MAX_FUNC; break;
			case SG::NODE_XFORM_VEC_MULT:
			case SG::NODE_XFORM_VEC_INV_MULT: variants = 2; break;
			case SG::NODE_OUTPUT: variants = 0; break;
			default: break;
		}
		for (int v = 0; v < variants; v++)
			out.push_back({ SG::NodeType(k), v });
	}
	return out;
}

// The kind under test as node 10, each input fed by a constant of its type,
// its first output (when one fits) feeding the output node.
Ref<ShaderGraph> graph_for_kind(Shader::Mode p_mode, SG::ShaderType p_type, const KindCase &p_case) {
	Ref<ShaderGraph> g = p_mode == Shader::MODE_CANVAS_ITEM ? Ref<ShaderGraph>(memnew(CanvasItemShaderGraph)) : Ref<ShaderGraph>(memnew(MaterialShaderGraph));
	g->node_add(p_type, p_case.kind, 10);
	switch (p_case.kind) {
		case SG::NODE_SCALAR_OP: g->scalar_op_node_set_op(p_type, 10, SG::ScalarOp(p_case.param)); break;
		case SG::NODE_VEC_OP: g->vec_op_node_set_op(p_type, 10, SG::VecOp(p_case.param)); break;
		case SG::NODE_VEC_SCALAR_OP: g->vec_scalar_op_node_set_op(p_type, 10, SG::VecScalarOp(p_case.param)); break;
		case SG::NODE_RGB_OP: g->rgb_op_node_set_op(p_type, 10, SG::RGBOp(p_case.param)); break;
		case SG::NODE_SCALAR_FUNC: g->scalar_func_node_set_function(p_type, 10, SG::ScalarFunc(p_case.param)); break;
		case SG::NODE_VEC_FUNC: g->vec_func_node_set_function(p_type, 10, SG::VecFunc(p_case.param)); break;
		case SG::NODE_XFORM_VEC_MULT:
		case SG::NODE_XFORM_VEC_INV_MULT: g->xform_vec_mult_node_set_no_translation(p_type, 10, p_case.param != 0); break;
		default: break;
	}
	const Shader::Mode mode = g->get_mode();
	int ins = SG::get_node_input_slot_count(mode, p_type, p_case.kind);
	for (int s = 0; s < ins; s++) {
		SG::SlotType st = SG::get_node_input_slot_type(mode, p_type, p_case.kind, s);
		int id = 20 + s;
		SG::NodeType feed = st == SG::SLOT_TYPE_SCALAR ? SG::NODE_SCALAR_CONST : st == SG::SLOT_TYPE_VEC ? SG::NODE_VEC_CONST
		                                                                                                 : SG::NODE_XFORM_CONST;
		g->node_add(p_type, feed, id);
		if (feed == SG::NODE_SCALAR_CONST)
			g->scalar_const_node_set_value(p_type, id, 0.25f);
		else if (feed == SG::NODE_VEC_CONST)
			g->vec_const_node_set_value(p_type, id, Vector3(0.25, 0.5, 0.75));
		g->connect_node(p_type, id, 0, 10, s);
	}
	if (SG::get_node_output_slot_count(mode, p_type, p_case.kind) > 0) {
		SG::SlotType out = SG::get_node_output_slot_type(mode, p_type, p_case.kind, 0);
		for (int k = 0; k < SG::get_node_input_slot_count(mode, p_type, SG::NODE_OUTPUT); k++) {
			if (SG::get_node_input_slot_type(mode, p_type, SG::NODE_OUTPUT, k) == out) {
				g->connect_node(p_type, 10, 0, 0, k);
				break;
			}
		}
	}
	return g;
}

TEST_F(ShaderGraphTest, EveryNodeKindCompilesInEveryModeAndShaderType) {
	int compiled = 0;
	for (Shader::Mode mode : { Shader::MODE_MATERIAL, Shader::MODE_CANVAS_ITEM }) {
		for (int t = 0; t < 3; t++) {
			for (const KindCase &c : every_kind()) {
				SCOPED_TRACE(testing::Message() << "mode " << mode << " type " << t << " kind " << c.kind << " variant " << c.param);
				if (c.kind == SG::NODE_INPUT)
					continue;
				Ref<ShaderGraph> g = graph_for_kind(mode, SG::ShaderType(t), c);
				g->_update_shader();
				ASSERT_EQ(g->get_graph_error(SG::ShaderType(t)), SG::GRAPH_OK);
				std::string text = code(g, SG::ShaderType(t));
				EXPECT_EQ(compile_error(from_u8(text), mode, SG::ShaderType(t)), "") << text;
				compiled++;
			}
		}
	}
	EXPECT_GT(compiled, 0);
}

// Every built-in input read and every built-in output written.
TEST_F(ShaderGraphTest, EveryBuiltInInputAndOutputCompiles) {
	for (Shader::Mode mode : { Shader::MODE_MATERIAL, Shader::MODE_CANVAS_ITEM }) {
		for (int ti = 0; ti < 3; ti++) {
			SG::ShaderType t = SG::ShaderType(ti);
			SCOPED_TRACE(testing::Message() << "mode " << mode << " type " << t);
			Ref<ShaderGraph> g = make(mode);
			g->node_add(t, SG::NODE_INPUT, 1);
			g->node_add(t, SG::NODE_SCALAR_CONST, 2);
			g->node_add(t, SG::NODE_VEC_CONST, 3);
			int outs = SG::get_node_output_slot_count(mode, t, SG::NODE_INPUT);
			// Each input read by a node of its type (a sum with itself).
			for (int k = 0; k < outs; k++) {
				SG::SlotType st = SG::get_node_output_slot_type(mode, t, SG::NODE_INPUT, k);
				SG::NodeType reader = st == SG::SLOT_TYPE_SCALAR ? SG::NODE_SCALAR_OP : st == SG::SLOT_TYPE_VEC ? SG::NODE_VEC_OP
				                                                                                              : SG::NODE_XFORM_MULT;
				g->node_add(t, reader, 100 + k);
				ASSERT_EQ(g->connect_node(t, 1, k, 100 + k, 0), OK);
				ASSERT_EQ(g->connect_node(t, 1, k, 100 + k, 1), OK);
			}
			int ins = SG::get_node_input_slot_count(mode, t, SG::NODE_OUTPUT);
			for (int k = 0; k < ins; k++) {
				SG::SlotType st = SG::get_node_input_slot_type(mode, t, SG::NODE_OUTPUT, k);
				if (st == SG::SLOT_TYPE_SCALAR)
					ASSERT_EQ(g->connect_node(t, 2, 0, 0, k), OK);
				else
					ASSERT_EQ(g->connect_node(t, 3, 0, 0, k), OK);
			}
			g->_update_shader();
			ASSERT_EQ(g->get_graph_error(t), SG::GRAPH_OK);
			std::string text = code(g, t);
			EXPECT_EQ(compile_error(from_u8(text), mode, t), "") << text;
		}
	}
}

// ---------------------------------------------------------------------------
// Bakes

namespace {

std::vector<uint8_t> ramp_pixels(const Ref<ShaderGraph> &p_g, int p_id) {
	Ref<ImageTexture> tex = p_g->get_default_texture_param(StringName("cramp_" + itos(p_id)));
	if (tex.is_null())
		return {};
	Image img = tex->get_data();
	DVector<uint8_t> data = img.get_data();
	DVector<uint8_t>::Read r = data.read();
	return std::vector<uint8_t>(r.ptr(), r.ptr() + data.size());
}

std::vector<uint8_t> curve_heights(const Ref<ShaderGraph> &p_g, int p_id) {
	Ref<ImageTexture> tex = p_g->get_default_texture_param(StringName("cmap_" + itos(p_id)));
	if (tex.is_null())
		return {};
	Image img = tex->get_data();
	DVector<uint8_t> data = img.get_data();
	DVector<uint8_t>::Read r = data.read();
	return std::vector<uint8_t>(r.ptr(), r.ptr() + data.size());
}

} // namespace

TEST_F(ShaderGraphTest, ColourRampBakes) {
	struct Px {
		int index;
		uint8_t rgba[4];
	};
	struct Case {
		const char *what;
		std::vector<std::pair<float, Color>> stops;
		std::vector<Px> pixels;
	};
	const Case cases[] = {
		{ "no colours", {}, { { 0, { 0, 0, 0, 255 } }, { 1, { 0, 0, 0, 255 } }, { 2, { 1, 1, 1, 255 } }, { 511, { 255, 255, 255, 255 } } } },
		{ "red at one half", { { 0.5f, Color(1, 0, 0, 1) } },
				{ { 128, { 128, 0, 0, 255 } }, { 255, { 254, 0, 0, 255 } }, { 256, { 255, 0, 0, 255 } }, { 511, { 255, 254, 254, 255 } } } },
		{ "ends at 0 and 1", { { 0.0f, Color(0, 0, 1, 1) }, { 1.0f, Color(1, 0, 0, 1) } }, { { 0, { 0, 0, 255, 255 } }, { 256, { 128, 0, 128, 255 } }, { 511, { 255, 0, 0, 255 } } } },
		{ "last offset 0.9999", { { 0.0f, Color(0, 0, 1, 1) }, { 0.9999f, Color(1, 0, 0, 1) } }, { { 511, { 255, 0, 0, 255 } }, { 510, { 255, 0, 0, 255 } }, { 509, { 254, 0, 1, 255 } } } },
		// Offsets that are no number, or below 0, are taken at 0.
		{ "not a number", { { NAN, Color(1, 0, 0, 1) } }, { { 0, { 255, 0, 0, 255 } } } },
		{ "negative", { { -3.0f, Color(1, 0, 0, 1) } }, { { 0, { 255, 0, 0, 255 } } } },
		{ "huge", { { 1e30f, Color(1, 0, 0, 1) } }, { { 510, { 254, 0, 0, 255 } }, { 511, { 255, 0, 0, 255 } } } },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.what);
		Ref<ShaderGraph> g = make(Shader::MODE_MATERIAL);
		g->node_add(FRG, SG::NODE_COLOR_RAMP, 3);
		g->node_add(FRG, SG::NODE_SCALAR_CONST, 2);
		ASSERT_EQ(g->connect_node(FRG, 2, 0, 3, 0), OK);
		DVector<Color> colors;
		DVector<float> offsets;
		for (auto &s : c.stops) {
			offsets.push_back(s.first);
			colors.push_back(s.second);
		}
		g->color_ramp_node_set_ramp(FRG, 3, colors, offsets);
		g->_update_shader();
		std::vector<uint8_t> px = ramp_pixels(g, 3);
		ASSERT_EQ(px.size(), 2048u);
		for (const Px &p : c.pixels) {
			for (int ch = 0; ch < 4; ch++)
				EXPECT_EQ(px[p.index * 4 + ch], p.rgba[ch]) << "pixel " << p.index << " channel " << ch;
		}
	}
	// A computed cross-check of the plain gradient: round(255 p / 512).
	Ref<ShaderGraph> g = make(Shader::MODE_MATERIAL);
	g->node_add(FRG, SG::NODE_COLOR_RAMP, 3);
	g->node_add(FRG, SG::NODE_SCALAR_CONST, 2);
	ASSERT_EQ(g->connect_node(FRG, 2, 0, 3, 0), OK);
	g->_update_shader();
	std::vector<uint8_t> px = ramp_pixels(g, 3);
	ASSERT_EQ(px.size(), 2048u);
	for (int p = 0; p < 512; p += 37)
		EXPECT_NEAR(px[p * 4], 255.0 * p / 512.0, 0.5001) << p;
}

TEST_F(ShaderGraphTest, CurveMapBakes) {
	struct Case {
		const char *what;
		std::vector<Vector2> points;
		std::vector<std::pair<int, int>> heights;
	};
	const Case cases[] = {
		{ "no points", {}, { { 0, 0 }, { 1, 1 }, { 128, 128 }, { 255, 255 } } },
		{ "the middle point", { Vector2(0.5, 0.5) }, { { 0, 0 }, { 64, 64 }, { 200, 200 }, { 255, 255 } } },
		{ "a peak at one half", { Vector2(0.5, 1) }, { { 126, 254 }, { 127, 255 }, { 200, 255 }, { 255, 255 } } },
		{ "points that are no numbers", { Vector2(NAN, INFINITY), Vector2(-1e30f, 1e30f) }, {} },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.what);
		Ref<ShaderGraph> g = make(Shader::MODE_MATERIAL);
		g->node_add(FRG, SG::NODE_CURVE_MAP, 3);
		g->node_add(FRG, SG::NODE_SCALAR_CONST, 2);
		ASSERT_EQ(g->connect_node(FRG, 2, 0, 3, 0), OK);
		DVector<Vector2> pts;
		for (const Vector2 &p : c.points)
			pts.push_back(p);
		g->curve_map_node_set_points(FRG, 3, pts);
		g->_update_shader();
		std::vector<uint8_t> h = curve_heights(g, 3);
		ASSERT_EQ(h.size(), 256u);
		for (auto &e : c.heights)
			EXPECT_EQ(h[e.first], e.second) << "x " << e.first;
	}
	// The identity curve, computed.
	Ref<ShaderGraph> g = make(Shader::MODE_MATERIAL);
	g->node_add(FRG, SG::NODE_CURVE_MAP, 3);
	g->node_add(FRG, SG::NODE_SCALAR_CONST, 2);
	ASSERT_EQ(g->connect_node(FRG, 2, 0, 3, 0), OK);
	g->_update_shader();
	std::vector<uint8_t> h = curve_heights(g, 3);
	ASSERT_EQ(h.size(), 256u);
	for (int x = 0; x < 256; x++)
		ASSERT_EQ(h[x], x);
}

// ---------------------------------------------------------------------------
// Stored form

TEST_F(ShaderGraphTest, StoredFormOfNewAndSmallGraphs) {
	Ref<ShaderGraph> g = make(Shader::MODE_CANVAS_ITEM);
	Dictionary d = g->_get_data();
	Array shaders = d["shaders"];
	ASSERT_EQ(shaders.size(), 3);
	for (int t = 0; t < 3; t++) {
		Array a = shaders[t];
		ASSERT_EQ(a.size(), 6);
		EXPECT_EQ(int(a[0]), 0);
		EXPECT_EQ(int(a[1]), 33);
		EXPECT_EQ(Vector2(a[2]), Vector2(250, 20));
		EXPECT_EQ(a[3].get_type(), Variant::NIL);
		EXPECT_EQ(Array(a[5]).size(), 0);
	}
	g->node_add(FRG, SG::NODE_SCALAR_FUNC, 5);
	g->node_add(FRG, SG::NODE_SCALAR_CONST, 3);
	ASSERT_EQ(g->connect_node(FRG, 3, 0, 5, 0), OK);
	Array frag = Array(g->_get_data()["shaders"])[1];
	ASSERT_EQ(frag.size(), 18);
	EXPECT_EQ(int(frag[6]), 3);
	EXPECT_EQ(int(frag[12]), 5);
	Array conns = frag[17];
	ASSERT_EQ(conns.size(), 3);
	EXPECT_EQ(int(conns[0]), 0);
	EXPECT_EQ(int(conns[1]), 3);
	EXPECT_EQ(int(conns[2]), 0);

	// Three empty graphs: no nodes at all, the fragment prelude alone.
	Ref<ShaderGraph> m = make(Shader::MODE_MATERIAL);
	Dictionary empty;
	Array three;
	three.push_back(Array());
	three.push_back(Array());
	three.push_back(Array());
	empty["shaders"] = three;
	m->_set_data(empty);
	List<int> ids;
	m->get_node_list(VTX, &ids);
	EXPECT_EQ(ids.size(), 0);
	EXPECT_EQ(code(m, FRG), "vec3 DIFFUSE_OUT=vec3(0,0,0);\nfloat ALPHA_OUT=0;\n");
}

TEST_F(ShaderGraphTest, BadStoredDataChangesNothing) {
	Ref<ShaderGraph> g = make(Shader::MODE_MATERIAL);
	g->node_add(VTX, SG::NODE_TIME, 4);
	Dictionary before = g->_get_data();
	auto with_graph = [&](int p_t, const Array &p_graph) {
		Array old = before["shaders"];
		Array sh;
		for (int i = 0; i < 3; i++)
			sh.push_back(i == p_t ? Variant(p_graph) : old[i]);
		Dictionary d;
		d["shaders"] = sh;
		return d;
	};
	Array seven;
	for (int i = 0; i < 7; i++)
		seven.push_back(0);
	Array bad_conns;
	bad_conns.push_back(1);
	bad_conns.push_back(SG::NODE_TIME);
	bad_conns.push_back(Vector2());
	bad_conns.push_back(Variant());
	bad_conns.push_back(Variant());
	Array two;
	two.push_back(0);
	two.push_back(0);
	bad_conns.push_back(two);
	Array negative;
	negative.push_back(-5);
	negative.push_back(SG::NODE_TIME);
	negative.push_back(Vector2());
	negative.push_back(Variant());
	negative.push_back(Variant());
	negative.push_back(Array());
	Array unknown_kind;
	unknown_kind.push_back(5);
	unknown_kind.push_back(SG::NODE_TYPE_MAX);
	unknown_kind.push_back(Vector2());
	unknown_kind.push_back(Variant());
	unknown_kind.push_back(Variant());
	unknown_kind.push_back(Array());
	Dictionary no_key;
	Dictionary two_graphs;
	Array sh2;
	sh2.push_back(Array());
	sh2.push_back(Array());
	two_graphs["shaders"] = sh2;
	struct Case {
		const char *message;
		Dictionary data;
	};
	const Case cases[] = {
		{ "Condition ' !d.has(\"shaders\") ' is true.", no_key },
		{ "Condition ' sh.size()!=3 ' is true.", two_graphs },
		{ "Condition ' (data.size()%6)!=0 ' is true.", with_graph(1, seven) },
		{ "Condition ' (conns.size()%3)!=0 ' is true.", with_graph(2, bad_conns) },
		{ "Condition ' n.id<0 ' is true.", with_graph(0, negative) },
		{ "Condition ' type<0 || type>=NODE_TYPE_MAX ' is true.", with_graph(0, unknown_kind) },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.message);
		ErrorCapture errors;
		g->_set_data(c.data);
		ASSERT_EQ(errors.count(), 1u);
		EXPECT_EQ(errors.get()[0].error, c.message);
		EXPECT_EQ(g->node_get_type(VTX, 4), SG::NODE_TIME);
	}
	// Two groups with one id: the second stays.
	Array dup;
	for (int k : { SG::NODE_TIME, SG::NODE_SCALAR_CONST }) {
		dup.push_back(3);
		dup.push_back(k);
		dup.push_back(Vector2());
		dup.push_back(Variant());
		dup.push_back(Variant());
		dup.push_back(Array());
	}
	g->_set_data(with_graph(0, dup));
	EXPECT_EQ(g->node_get_type(VTX, 3), SG::NODE_SCALAR_CONST);
}

// A graph using most kinds, saved in the binary and the text format, loads
// back node for node and regenerates the same code.
TEST_F(ShaderGraphTest, SavedGraphsLoadBackIdenticalInBothFormats) {
	static ResourceFormatLoaderBinary bin_loader;
	static ResourceFormatSaverBinary bin_saver;
	static ResourceFormatLoaderXML xml_loader;
	static ResourceFormatSaverXML xml_saver;
	ResourceLoader::add_resource_format_loader(&bin_loader);
	ResourceSaver::add_resource_format_saver(&bin_saver);
	ResourceLoader::add_resource_format_loader(&xml_loader);
	ResourceSaver::add_resource_format_saver(&xml_saver);
	ResourceFormatSaverBinary::singleton = &bin_saver;
	ResourceFormatSaverXML::singleton = &xml_saver;

	Ref<ShaderGraph> g = make(Shader::MODE_MATERIAL);
	g->node_add(FRG, SG::NODE_INPUT, 1);
	g->node_add(FRG, SG::NODE_TEXTURE_INPUT, 2);
	Ref<ImageTexture> tex = memnew(ImageTexture);
	tex->create_from_image(make_image(4, 2), Texture::FLAG_FILTER);
	g->texture_input_node_set_value(FRG, 2, tex);
	ASSERT_EQ(g->connect_node(FRG, 1, 5, 2, 0), OK);
	g->node_add(FRG, SG::NODE_COLOR_RAMP, 3);
	DVector<Color> colors;
	colors.push_back(Color(1, 0, 0, 1));
	colors.push_back(Color(0, 1, 0, 0.5));
	DVector<float> offsets;
	offsets.push_back(0.25f);
	offsets.push_back(0.75f);
	g->color_ramp_node_set_ramp(FRG, 3, colors, offsets);
	ASSERT_EQ(g->connect_node(FRG, 2, 1, 3, 0), OK);
	g->node_add(FRG, SG::NODE_RGB_OP, 4);
	g->rgb_op_node_set_op(FRG, 4, SG::RGB_OP_SOFT_LIGHT);
	ASSERT_EQ(g->connect_node(FRG, 2, 0, 4, 0), OK);
	ASSERT_EQ(g->connect_node(FRG, 3, 0, 4, 1), OK);
	ASSERT_EQ(g->connect_node(FRG, 4, 0, 0, 0), OK);
	g->node_add(FRG, SG::NODE_COMMENT, 6);
	g->comment_node_set_text(FRG, 6, String::utf8("h\xc3\xa9llo"));
	g->node_set_pos(FRG, 6, Vector2(12.5, -3));
	g->node_add(VTX, SG::NODE_XFORM_CONST, 7);
	Transform t;
	t.origin = Vector3(1, 2, 3);
	g->xform_const_node_set_value(VTX, 7, t);
	g->node_add(VTX, SG::NODE_CURVE_MAP, 8);
	DVector<Vector2> pts;
	pts.push_back(Vector2(0.25, 0.75));
	g->curve_map_node_set_points(VTX, 8, pts);
	g->node_add(VTX, SG::NODE_SCALAR_CONST, 9);
	g->scalar_const_node_set_value(VTX, 9, 0.5f);
	ASSERT_EQ(g->connect_node(VTX, 9, 0, 8, 0), OK);
	g->node_add(LGT, SG::NODE_VEC_INPUT, 1);
	g->vec_input_node_set_value(LGT, 1, Vector3(0.5, 0.25, 1));
	ASSERT_EQ(g->connect_node(LGT, 1, 0, 0, 0), OK);
	g->_update_shader();
	for (int ti = 0; ti < 3; ti++)
		ASSERT_EQ(g->get_graph_error(SG::ShaderType(ti)), SG::GRAPH_OK);

	TempDir dir("orvane_sgraph");
	for (const char *name : { "graph.sgp", "graph.xsgp" }) {
		SCOPED_TRACE(name);
		String path = dir.spath(name);
		ASSERT_EQ(ResourceSaver::save(path, g), OK);
		Ref<ShaderGraph> back = ResourceLoader::load(path, "", true);
		ASSERT_TRUE(back.is_valid());
		EXPECT_EQ(back->get_type(), "MaterialShaderGraph");
		for (int ti = 0; ti < 3; ti++) {
			SG::ShaderType st = SG::ShaderType(ti);
			List<int> a, b;
			g->get_node_list(st, &a);
			back->get_node_list(st, &b);
			ASSERT_EQ(a.size(), b.size());
			for (List<int>::Element *E = a.front(), *F = b.front(); E; E = E->next(), F = F->next()) {
				int id = E->get();
				ASSERT_EQ(F->get(), id);
				EXPECT_EQ(back->node_get_type(st, id), g->node_get_type(st, id));
				Dictionary sa = g->node_get_state(st, id), sb = back->node_get_state(st, id);
				EXPECT_EQ(Vector2(sa["pos"]), Vector2(sb["pos"]));
				for (const char *key : { "param1", "param2" }) {
					Variant va = sa[key], vb = sb[key];
					ASSERT_EQ(va.get_type(), vb.get_type()) << id << " " << key;
					if (va.get_type() == Variant::OBJECT) {
						Ref<ImageTexture> ta = va, tb = vb;
						ASSERT_TRUE(tb.is_valid());
						EXPECT_EQ(tb->get_width(), ta->get_width());
					} else {
						EXPECT_TRUE(va == vb) << id << " " << key << ": " << u8(String(va)) << " vs " << u8(String(vb));
					}
				}
			}
			List<SG::Connection> ca, cb;
			g->get_node_connections(st, &ca);
			back->get_node_connections(st, &cb);
			ASSERT_EQ(ca.size(), cb.size());
			for (List<SG::Connection>::Element *E = ca.front(), *F = cb.front(); E; E = E->next(), F = F->next()) {
				EXPECT_EQ(E->get().src_id, F->get().src_id);
				EXPECT_EQ(E->get().src_slot, F->get().src_slot);
				EXPECT_EQ(E->get().dst_id, F->get().dst_id);
				EXPECT_EQ(E->get().dst_slot, F->get().dst_slot);
			}
			EXPECT_EQ(code(back, st), code(g, st));
		}
		EXPECT_TRUE(back->get_default_texture_param("Tex").is_valid());
		EXPECT_TRUE(back->get_default_texture_param("cramp_3").is_valid());
	}
	ResourceLoader::remove_resource_format_loader(&bin_loader);
	ResourceSaver::remove_resource_format_saver(&bin_saver);
	ResourceLoader::remove_resource_format_loader(&xml_loader);
	ResourceSaver::remove_resource_format_saver(&xml_saver);
}

// ---------------------------------------------------------------------------
// Script interface

TEST_F(ShaderGraphTest, ScriptCallsCheckTheirArguments) {
	Ref<ShaderGraph> g = make(Shader::MODE_MATERIAL);
	Variant type = int(FRG), kind = int(SG::NODE_TIME), id = 4, extra = 1;
	{
		const Variant *args[] = { &type, &kind };
		Variant::CallError ce;
		g->call("node_add", args, 2, ce);
		EXPECT_EQ(ce.error, Variant::CallError::CALL_TOO_FEW_ARGUMENTS);
		EXPECT_EQ(ce.argument, 3);
	}
	{
		const Variant *args[] = { &type, &kind, &id, &extra };
		Variant::CallError ce;
		g->call("node_add", args, 4, ce);
		EXPECT_EQ(ce.error, Variant::CallError::CALL_TOO_MANY_ARGUMENTS);
		EXPECT_EQ(ce.argument, 3);
	}
	List<int> ids;
	g->get_node_list(FRG, &ids);
	EXPECT_EQ(ids.size(), 1);
	{
		Variant sid = "4";
		const Variant *args[] = { &type, &sid };
		Variant::CallError ce;
		g->call("node_remove", args, 2, ce);
		EXPECT_EQ(ce.error, Variant::CallError::CALL_INVALID_ARGUMENT);
		EXPECT_EQ(ce.argument, 1);
		EXPECT_EQ(ce.expected, Variant::INT);
	}
	g->call("node_add", int(FRG), int(SG::NODE_SCALAR_OP), 3);
	g->call("scalar_op_node_set_op", int(FRG), 3.9, int(SG::SCALAR_OP_MIN));
	EXPECT_EQ(int(g->call("scalar_op_node_get_op", int(FRG), 3)), int(SG::SCALAR_OP_MIN));
	g->call("node_add", int(FRG), int(SG::NODE_SCALAR_CONST), 5);
	g->call("scalar_const_node_set_value", int(FRG), 5, 0.25);
	EXPECT_EQ(double(g->call("scalar_const_node_get_value", int(FRG), 5)), 0.25);
	EXPECT_EQ(int(g->call("connect_node", int(FRG), 5, 0, 3, 0)), int(OK));
	Array conns = g->call("get_node_connections", int(FRG));
	ASSERT_EQ(conns.size(), 1);
	EXPECT_EQ(int(Dictionary(conns[0])["src_id"]), 5);
	g->call("node_add", int(FRG), int(SG::NODE_TEXTURE_INPUT), 6);
	g->call("texture_input_node_set_value", int(FRG), 6, Variant());
	EXPECT_TRUE(g->texture_input_node_get_value(FRG, 6).is_null());
	Array colors;
	colors.push_back(Color(1, 0, 0));
	Array offsets;
	offsets.push_back(0.5);
	g->call("color_ramp_node_set_ramp", int(FRG), 3, colors, offsets);
	EXPECT_EQ(g->color_ramp_node_get_offsets(FRG, 3).size(), 1);

	EXPECT_TRUE(g->is_type("Resource"));
	EXPECT_TRUE(g->is_type("ShaderGraph"));
	EXPECT_FALSE(g->is_type("Texture"));
	EXPECT_EQ(g->get_base_extension(), "sgp");
	EXPECT_EQ(g->get_save_type(), "Shader");

	List<String> constants;
	ObjectTypeDB::get_integer_constant_list("ShaderGraph", &constants, true);
	EXPECT_EQ(constants.size(), 112);
	std::vector<std::string> names;
	for (List<String>::Element *E = constants.front(); E; E = E->next())
		names.push_back(u8(E->get()));
	auto at = [&](const char *n) { return std::find(names.begin(), names.end(), n) - names.begin(); };
	EXPECT_LT(at("NODE_VEC_TO_XFORM"), at("NODE_XFORM_TO_VEC"));
	EXPECT_EQ(ObjectTypeDB::get_integer_constant("ShaderGraph", "NODE_XFORM_TO_VEC"), 20);

	List<MethodInfo> methods;
	ObjectTypeDB::get_method_list("ShaderGraph", &methods, true);
	EXPECT_EQ(methods.size(), 63);
	for (List<MethodInfo>::Element *E = methods.front(); E; E = E->next()) {
		if (E->get().name == "input_node_get_name") {
			EXPECT_EQ(E->get().flags & METHOD_FLAG_CONST, 0u);
		} else if (E->get().name == "comment_node_get_text") {
			EXPECT_NE(E->get().flags & METHOD_FLAG_CONST, 0u);
		}
	}
}

} // namespace
