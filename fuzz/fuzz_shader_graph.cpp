// Shader graphs: stored graph data and editing operations from arbitrary
// bytes, then a regeneration.
//
// Input: byte 0: bit 0 the mode (material or canvas item); bit 1 chooses
// stored data (set) or editing operations (clear). The rest is read as
// records until the input ends:
//   stored data: per record, a graph (byte % 3) and a node: id, kind (any
//     value, also out of range), position, two values of a kind the byte
//     picks (nil, ints, reals with NaN, names, vectors, colours, transforms,
//     ramps of unequal lengths, curve points) and up to three connections
//     with slots and sources that may not exist. A record may instead add a
//     chain of up to 2,000 nodes, closed into a cycle or not, so that large
//     graphs and long cycles are cheap to reach.
//   operations: node_add, node_remove, connect_node, disconnect_node, the
//     value setters (operators and functions out of range, names good and
//     bad), node_set_state and clear, with small ids.
// Oracles:
// - No sanitizer report; the regeneration is linear in nodes plus
//   connections (the replay's time bound catches a quadratic pass).
// - Every graph that regenerates without an error gives text that the
//   engine's shader compiler accepts: bad data is a graph error, never code
//   the compiler rejects.
// - The stored form is a fixed point: a fresh graph given the saved
//   dictionary saves the same node list and regenerates the same texts.

#include <cmath>
#include <cstdlib>

#include "core/message_queue.h"
#include "fuzz/fuzz_render_resources_setup.h"
#include "scene/resources/shader_graph.h"
#include "servers/visual/shader_language.h"

namespace {

typedef ShaderGraph SG;

void setup() {
	fuzz_render_resources_setup("shader_graph");
	ObjectTypeDB::register_type<CanvasItemShader>();
	ObjectTypeDB::register_virtual_type<ShaderGraph>();
	ObjectTypeDB::register_type<MaterialShaderGraph>();
	ObjectTypeDB::register_type<CanvasItemShaderGraph>();
	if (!MessageQueue::get_singleton())
		new MessageQueue; // lives for the whole process
}

const char *const names[] = { "Scalar", "Tex", "a", "a b", "", "2x", "uniform", "COLOR", "nd1sl0", "cramp_3", "base", "Vec3_2", "float" };

float real(FuzzReader &in) {
	switch (in.u8() % 6) {
		case 0: return NAN;
		case 1: return INFINITY;
		case 2: return 0.5f;
		case 3: return -1e30f;
		default: return in.f32();
	}
}

Variant value(FuzzReader &in) {
	switch (in.u8() % 14) {
		case 0: return Variant();
		case 1: return int(in.i16());
		case 2: return real(in);
		case 3: return names[in.u8() % (sizeof(names) / sizeof(names[0]))];
		case 4: return Vector3(real(in), real(in), real(in));
		case 5: return Color(real(in), real(in), real(in), real(in));
		case 6: {
			Transform t;
			t.origin = Vector3(real(in), 1, 2);
			t.basis[1][2] = real(in);
			return t;
		}
		case 7: {
			DVector<Color> c;
			int n = in.u8() % 6;
			for (int i = 0; i < n; i++)
				c.push_back(Color(real(in), 0.5, 0.25, 1));
			return c;
		}
		case 8: {
			DVector<real_t> o;
			int n = in.u8() % 6;
			for (int i = 0; i < n; i++)
				o.push_back(real(in));
			return o;
		}
		case 9: {
			DVector<Vector2> p;
			int n = in.u8() % 6;
			for (int i = 0; i < n; i++)
				p.push_back(Vector2(real(in), real(in)));
			return p;
		}
		case 10: return in.u8() & 1;
		case 11: {
			Array a;
			a.push_back(int(in.i16()));
			a.push_back(real(in));
			return a;
		}
		case 12: return int(in.u8() % 24) - 2;
		default: return Vector2(real(in), real(in));
	}
}

int node_id(FuzzReader &in) {
	uint8_t b = in.u8();
	if (b == 255)
		return int(int16_t(in.u16())) * 1000;
	return b % 16 - 1;
}

void build_stored(ShaderGraph *p_g, FuzzReader &in) {
	Array graphs[3];
	int next_chain_id = 1000;
	while (in.remaining()) {
		Array &data = graphs[in.u8() % 3];
		if (in.u8() % 8 == 0) {
			// A chain of scalar functions, each reading the one before.
			int n = in.u16() % 2001;
			bool cyclic = in.u8() & 1;
			int first = next_chain_id;
			for (int i = 0; i < n; i++) {
				int id = next_chain_id++;
				Array conns;
				if (i > 0 || cyclic) {
					conns.push_back(0);
					conns.push_back(i > 0 ? id - 1 : first + n - 1);
					conns.push_back(0);
				}
				data.push_back(id);
				data.push_back(i == 0 && !cyclic ? int(SG::NODE_SCALAR_CONST) : int(SG::NODE_SCALAR_FUNC));
				data.push_back(Vector2());
				data.push_back(int(in.u8() % 21));
				data.push_back(Variant());
				data.push_back(conns);
			}
			continue;
		}
		data.push_back(node_id(in));
		int kind = in.u8();
		data.push_back(kind < 200 ? kind % 37 - 1 : kind);
		data.push_back(Vector2(in.i16(), in.i16()));
		data.push_back(value(in));
		data.push_back(value(in));
		Array conns;
		int c = in.u8() % 4;
		for (int i = 0; i < c; i++) {
			conns.push_back(int(in.u8() % 14) - 1);
			conns.push_back(node_id(in));
			conns.push_back(int(in.u8() % 14) - 1);
		}
		if (in.u8() == 7)
			conns.push_back(1); // not a multiple of three
		data.push_back(conns);
	}
	Dictionary d;
	Array sh;
	for (int t = 0; t < 3; t++)
		sh.push_back(graphs[t]);
	d["shaders"] = sh;
	p_g->_set_data(d);
}

void run_operations(ShaderGraph *p_g, FuzzReader &in) {
	int ops = 0;
	while (in.remaining() && ops++ < 4000) {
		SG::ShaderType t = SG::ShaderType(in.u8() % 4);
		int id = node_id(in);
		switch (in.u8() % 16) {
			case 0:
			case 1:
			case 2: p_g->node_add(t, SG::NodeType(int(in.u8() % 38) - 1), id); break;
			case 3: p_g->node_remove(t, id); break;
			case 4:
			case 5:
			case 6: {
				int ss = in.u8() % 14 - 1, dst = node_id(in), ds = in.u8() % 14 - 1;
				p_g->connect_node(t, id, ss, dst, ds);
			} break;
			case 7: {
				int ss = in.u8() % 14 - 1, dst = node_id(in), ds = in.u8() % 14 - 1;
				p_g->disconnect_node(t, id, ss, dst, ds);
			} break;
			case 8: {
				int op = int(in.u8() % 14) - 2;
				p_g->scalar_op_node_set_op(t, float(id), SG::ScalarOp(op));
				p_g->vec_op_node_set_op(t, float(id), SG::VecOp(op));
				p_g->vec_scalar_op_node_set_op(t, float(id), SG::VecScalarOp(op));
				p_g->rgb_op_node_set_op(t, real(in), SG::RGBOp(op));
			} break;
			case 9: {
				int f = int(in.u8() % 24) - 2;
				p_g->scalar_func_node_set_function(t, id, SG::ScalarFunc(f));
				p_g->vec_func_node_set_function(t, id, SG::VecFunc(f));
			} break;
			case 10: p_g->input_node_set_name(t, id, names[in.u8() % (sizeof(names) / sizeof(names[0]))]); break;
			case 11: {
				p_g->scalar_const_node_set_value(t, id, real(in));
				p_g->scalar_input_node_set_value(t, id, real(in));
				p_g->vec_input_node_set_value(t, id, Vector3(real(in), 0, 1));
				p_g->rgb_const_node_set_value(t, id, Color(real(in), 0, 1));
			} break;
			case 12: {
				DVector<Color> c = value(in);
				DVector<float> o = value(in);
				p_g->color_ramp_node_set_ramp(t, id, c, o);
				p_g->curve_map_node_set_points(t, id, value(in));
			} break;
			case 13: {
				Dictionary st;
				st["pos"] = value(in);
				st["param1"] = value(in);
				st["param2"] = value(in);
				p_g->node_set_state(t, id, in.u8() & 1 ? Variant(st) : value(in));
			} break;
			case 14:
				p_g->texture_node_set_filter_size(t, id, in.i16());
				p_g->texture_node_set_filter_strength(t, real(in), real(in));
				p_g->xform_vec_mult_node_set_no_translation(t, id, in.u8() & 1);
				break;
			default:
				if (in.u8() % 8 == 0)
					p_g->clear(t);
				break;
		}
	}
	p_g->_update_shader();
}

void check_compiles(const Ref<ShaderGraph> &p_g) {
	bool all_ok = true;
	for (int t = 0; t < 3; t++)
		all_ok = all_ok && p_g->get_graph_error(SG::ShaderType(t)) == SG::GRAPH_OK;
	if (!all_ok)
		return;
	const int base = p_g->get_mode() == Shader::MODE_CANVAS_ITEM ? ShaderLanguage::SHADER_CANVAS_ITEM_VERTEX : ShaderLanguage::SHADER_MATERIAL_VERTEX;
	const String texts[3] = { p_g->get_vertex_code(), p_g->get_fragment_code(), p_g->get_light_code() };
	for (int t = 0; t < 3; t++) {
		String err;
		int line = 0, col = 0;
		if (ShaderLanguage::compile(texts[t], ShaderLanguage::ShaderType(base + t), nullptr, nullptr, &err, &line, &col) != OK) {
			fprintf(stderr, "rejected (%s, line %d):\n%s\n", err.utf8().get_data(), line, texts[t].utf8().get_data());
			abort();
		}
	}
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *p_data, size_t p_size) {
	FuzzForgetServerCalls forget;
	static bool ready = (setup(), true);
	(void)ready;
	FuzzReader in(p_data, p_size);
	uint8_t head = in.u8();
	const bool canvas = head & 1;
	auto make = [&]() {
		return canvas ? Ref<ShaderGraph>(memnew(CanvasItemShaderGraph)) : Ref<ShaderGraph>(memnew(MaterialShaderGraph));
	};
	Ref<ShaderGraph> g = make();
	if (head & 2)
		build_stored(g.ptr(), in);
	else
		run_operations(g.ptr(), in);
	// A refused dictionary leaves the graph as it was, never regenerated.
	g->_update_shader();
	check_compiles(g);

	// The stored form read into a fresh graph regenerates the same texts.
	const bool all_ok = g->get_graph_error(SG::SHADER_TYPE_VERTEX) == SG::GRAPH_OK && g->get_graph_error(SG::SHADER_TYPE_FRAGMENT) == SG::GRAPH_OK &&
			g->get_graph_error(SG::SHADER_TYPE_LIGHT) == SG::GRAPH_OK;
	Ref<ShaderGraph> again = make();
	again->_set_data(g->_get_data());
	for (int t = 0; t < 3; t++) {
		if (again->get_graph_error(SG::ShaderType(t)) != g->get_graph_error(SG::ShaderType(t)))
			abort();
		List<int> a, b;
		g->get_node_list(SG::ShaderType(t), &a);
		again->get_node_list(SG::ShaderType(t), &b);
		if (a.size() != b.size())
			abort();
	}
	if (all_ok && (again->get_vertex_code() != g->get_vertex_code() || again->get_fragment_code() != g->get_fragment_code() ||
						  again->get_light_code() != g->get_light_code()))
		abort();
	MessageQueue::get_singleton()->flush();
	return 0;
}
