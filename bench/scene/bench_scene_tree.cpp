// The scene tree's per-frame hot paths beside outside references:
//   processing    one idle frame of N processing nodes (ns per node per frame
//                 = time / N), against a std::vector of N objects receiving a
//                 virtual call each;
//   queue_free    10,000 nodes queued and freed by one flush, against
//                 deleting 10,000 heap objects held in a std::vector;
//   free siblings a node with N plain children freed at once (every child
//                 detached and freed first to last), against the same
//                 std::vector deletion;
//   same names    1,000 siblings added with one name (the counter scheme
//                 names 999 of them), against a std::vector<std::string>
//                 with a linear uniqueness check per insertion.

#include "core/core_string_names.h"
#include "core/message_queue.h"
#include "core/object_type_db.h"
#include "core/os/memory.h"
#include "scene/main/scene_main_loop.h"
#include "scene/main/viewport.h"
#include "scene/scene_string_names.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace {

int64_t processed = 0; // 64-bit: fast loops reach 10^10 calls

class ProcessCountingNode : public Node {
	OV_CLASS(ProcessCountingNode, Node);

protected:
	void _notification(int p_what) {
		if (p_what == NOTIFICATION_PROCESS) {
			processed++;
		}
	}
};

struct PlainBase {
	virtual void process(float p_delta) = 0;
	virtual ~PlainBase() {}
};

struct PlainNode : PlainBase {
	void process(float p_delta) override { processed++; }
};

void setup() {
	static std::once_flag once;
	// The OS object, class database, core names and message queue come from
	// bench_scene_setup.cpp, shared by the scene benchmarks.
	std::call_once(once, []() {
		SceneStringNames::create();
		Node::init_node_hrcr();
		ObjectTypeDB::register_type<Node>();
		ObjectTypeDB::register_type<Viewport>();
		ObjectTypeDB::register_type<SceneTree>();
		ObjectTypeDB::register_type<ProcessCountingNode>();
	});
}

struct TreeFixture {
	SceneTree *tree;
	TreeFixture() {
		setup();
		tree = memnew(SceneTree);
		tree->init();
	}
	~TreeFixture() {
		tree->finish();
		memdelete(tree);
	}
};

void BM_SceneTree_IdleProcess(benchmark::State &state) {
	TreeFixture t;
	// Ten branches, so that the nodes are not all siblings.
	std::vector<Node *> branches;
	for (int b = 0; b < 10; b++) {
		Node *branch = memnew(Node);
		t.tree->get_root()->add_child(branch);
		branches.push_back(branch);
	}
	for (int i = 0; i < state.range(0); i++) {
		ProcessCountingNode *n = memnew(ProcessCountingNode);
		branches[i % 10]->add_child(n);
		n->set_process(true);
	}
	t.tree->idle(0.016f); // sorts the group once
	processed = 0;
	for (auto _ : state) {
		t.tree->idle(0.016f);
	}
	if (processed != state.range(0) * (int64_t)state.iterations()) {
		state.SkipWithError("wrong number of process notifications");
	}
	state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_SceneTree_IdleProcess)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);

void BM_VectorVirtual_Process(benchmark::State &state) {
	std::vector<std::unique_ptr<PlainBase>> nodes;
	for (int i = 0; i < state.range(0); i++) {
		nodes.emplace_back(new PlainNode);
	}
	processed = 0;
	for (auto _ : state) {
		for (auto &n : nodes) {
			n->process(0.016f);
			// Keeps the compiler from folding the loop into one addition.
			benchmark::ClobberMemory();
		}
	}
	if (processed != state.range(0) * (int64_t)state.iterations()) {
		state.SkipWithError("wrong number of calls");
	}
	state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_VectorVirtual_Process)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);

void BM_SceneTree_QueueFree10k(benchmark::State &state) {
	TreeFixture t;
	Node *parent = memnew(Node);
	t.tree->get_root()->add_child(parent);
	for (auto _ : state) {
		state.PauseTiming();
		for (int i = 0; i < 10000; i++) {
			parent->add_child(memnew(Node));
		}
		state.ResumeTiming();
		for (int i = 0; i < 10000; i++) {
			parent->get_child(i)->queue_delete();
		}
		t.tree->idle(0.016f);
	}
	if (parent->get_child_count() != 0) {
		state.SkipWithError("nodes left");
	}
	state.SetItemsProcessed(state.iterations() * 10000);
}
BENCHMARK(BM_SceneTree_QueueFree10k)->Unit(benchmark::kMillisecond);

void BM_VectorDelete10k(benchmark::State &state) {
	for (auto _ : state) {
		state.PauseTiming();
		std::vector<PlainBase *> v;
		for (int i = 0; i < 10000; i++) {
			v.push_back(new PlainNode);
		}
		state.ResumeTiming();
		for (PlainBase *p : v) {
			delete p;
		}
	}
	state.SetItemsProcessed(state.iterations() * 10000);
}
BENCHMARK(BM_VectorDelete10k)->Unit(benchmark::kMillisecond);

void BM_Node_FreeManyChildren(benchmark::State &state) {
	setup();
	for (auto _ : state) {
		state.PauseTiming();
		Node *parent = memnew(Node);
		for (int i = 0; i < state.range(0); i++) {
			parent->add_child(memnew(Node));
		}
		state.ResumeTiming();
		memdelete(parent);
	}
	state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_Node_FreeManyChildren)->Arg(10000)->Arg(30000)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_VectorDelete_Many(benchmark::State &state) {
	for (auto _ : state) {
		state.PauseTiming();
		std::vector<PlainBase *> v;
		for (int i = 0; i < state.range(0); i++) {
			v.push_back(new PlainNode);
		}
		state.ResumeTiming();
		for (PlainBase *p : v) {
			delete p;
		}
	}
	state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_VectorDelete_Many)->Arg(10000)->Arg(30000)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_Node_SameNamedSiblings1k(benchmark::State &state) {
	setup();
	for (auto _ : state) {
		Node *parent = memnew(Node);
		for (int i = 0; i < 1000; i++) {
			Node *n = memnew(Node);
			n->set_name("Bullet");
			parent->add_child(n);
		}
		memdelete(parent);
	}
	state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_Node_SameNamedSiblings1k)->Unit(benchmark::kMicrosecond);

void BM_StdVector_UniqueNames1k(benchmark::State &state) {
	int counter = 1;
	for (auto _ : state) {
		std::vector<std::string> names;
		for (int i = 0; i < 1000; i++) {
			std::string name = "Bullet";
			bool taken = false;
			for (const std::string &s : names) {
				if (s == name) {
					taken = true;
					break;
				}
			}
			if (taken) {
				name = "@Node" + std::to_string(++counter);
			}
			names.push_back(name);
		}
		benchmark::DoNotOptimize(names.data());
	}
	state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_StdVector_UniqueNames1k)->Unit(benchmark::kMicrosecond);

} // namespace
