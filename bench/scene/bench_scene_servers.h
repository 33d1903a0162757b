#pragma once

// Makes current each server a scene tree needs that is not: a visual server
// on a renderer that draws nothing, the 3D and 2D physics servers and the 3D
// and 2D spatial sound servers. Call it at the start of every run of a
// benchmark that needs them: the benchmarks of this executable run in any
// order (random interleaving), and a drawn scene or a benchmark with a test
// server of its own makes its servers current and may free them when it
// ends. The visual server made here is made again whenever another has been
// current since; a physics or sound server that is current is used as it is
// (the first of each stays its singleton).
void bench_scene_servers();
