#pragma once

// CPU particles for the renderer.
//
// The renderer keeps one ParticleSystemSW (the parameters) per particles
// resource and one ParticleSystemProcessSW (the simulated particles) per
// instance that shows it. Each drawn frame it calls `process`, and when that
// left the state valid, `prepare`, which turns the particles into
// camera-facing quads sorted back to front in a fixed table.
//
// The cycle: particle i is reborn once per lifetime, at i * lifetime /
// amount, so a steady system keeps every particle alive with staggered ages
// and a particle's point in its life follows from its index alone. All state
// is 32-bit floats; one small generator (rand_seed) makes every random draw,
// in a fixed order, so a seed always gives the same particles.

#include "core/color.h"
#include "core/dvector.h"
#include "core/math/aabb.h"
#include "core/math/transform.h"
#include "core/vector.h"
#include "servers/visual_server.h"

class ParticleSystemSW {
public:
	enum {
		MAX_PARTICLES = 1024 // draw table capacity and cap on simulated particles
	};

	struct ColorPhase {
		float pos = 1.0; // point of life, 0 at birth, 1 at death
		Color color = Color(0, 0, 1, 1);
	};

	struct Attractor {
		Vector3 pos; // in the system's local space
		float force = 0; // positive pushes particles away, negative pulls
	};

	float particle_vars[VisualServer::PARTICLE_VAR_MAX];
	float particle_randomness[VisualServer::PARTICLE_VAR_MAX];

	Vector3 emission_half_extents = Vector3(1, 1, 1);
	DVector<Vector3> emission_points; // when not empty, replaces the box
	Vector3 gravity_normal = Vector3(0, -1, 0);
	Vector3 emission_base_velocity;
	int amount = 8;
	bool emitting = true; // dead particles are reborn
	bool height_from_velocity = false; // quads stretch along the velocity
	AABB visibility_aabb = AABB(Vector3(-64, -64, -64), Vector3(128, 128, 128));
	bool local_coordinates = false; // particles live in the system's space

	int color_phase_count = 0; // 0 to MAX_PARTICLE_COLOR_PHASES
	ColorPhase color_phases[VisualServer::MAX_PARTICLE_COLOR_PHASES];
	int attractor_count = 0; // 0 to MAX_PARTICLE_ATTRACTORS
	Attractor attractors[VisualServer::MAX_PARTICLE_ATTRACTORS];

	ParticleSystemSW();
};

class ParticleSystemProcessSW {
public:
	struct ParticleData {
		Vector3 pos; // local or world space, as local_coordinates says
		Vector3 vel; // units per second
		float rot = 0; // quad angle, radians
		bool active = false; // alive and drawn
		// Drawn at birth in [-1, 1]: the particle's share of the randomness
		// of gravity, linear, radial and tangential acceleration, angular
		// velocity, initial size, final size, and height.
		float random[8] = { 0, 0, 0, 0, 0, 0, 0, 0 };
	};

	bool valid = false; // the last process found the parameters usable
	float time = 0; // seconds into the current cycle, in [0, lifetime)
	uint32_t rand_seed = 1234567;
	Vector<ParticleData> particle_data;

	// One random value in [-1, 1].
	float random();
	// One random index below p_count.
	uint32_t random_index(uint32_t p_count);

	// Advances the particles by p_time seconds; `valid` tells whether the
	// parameters were usable (if not, nothing changed).
	void process(const ParticleSystemSW *p_system, const Transform &p_transform, float p_time);
};

class ParticleSystemDrawInfoSW {
public:
	struct ParticleDrawInfo {
		ParticleSystemProcessSW::ParticleData *data = nullptr; // valid until the next process
		float depth = 0; // along the camera's viewing axis, the sort key
		// The particle's own flag, kept here so that a draw in depth order
		// reads no scattered particle record.
		bool active = false;
		// Origin: the particle in world space; basis: the quad's axes scaled
		// by size (right, up, towards the camera).
		Transform transform;
		Color color;
	};

	// After prepare, entries below the system's amount are filled (but for
	// a batch, see there); the rest are stale. The order holds pointers so that sorting moves no records.
	ParticleDrawInfo draw_info[ParticleSystemSW::MAX_PARTICLES];
	ParticleDrawInfo *draw_info_order[ParticleSystemSW::MAX_PARTICLES];
	// Every entry below the amount is active: a draw need not look at them
	// for it.
	bool all_active = false;

	// The order of draw_info_order: farthest particle first; for a caller
	// whose picture no order changes, only roughly farthest first (by 256
	// slices of the depths' range, in index order within a slice), or the
	// index order.
	enum Order {
		ORDER_DEPTH,
		ORDER_ROUGH,
		ORDER_INDEX,
	};
	// A batch's quads, for a draw that takes every quad in camera space,
	// each in tables of its own so that a batch writes (and its draw reads)
	// only what the draw takes: the corners (-1, 1), (1, 1), (1, -1),
	// (-1, -1) of quad i at batch_corners[i * 12] (four floats past the
	// last quad, so that a corner can be read as four floats), and when
	// asked the normal and the quad's right axis turned by the view's
	// inverse (a fourth component each, as four-float fields carry it), the
	// particle's flag and its colour. A batch fills no draw_info entry.
	struct BatchAxes {
		float normal[4];
		float right[4];
	};
	float batch_corners[ParticleSystemSW::MAX_PARTICLES * 12 + 4];
	BatchAxes batch_axes[ParticleSystemSW::MAX_PARTICLES];
	bool batch_active[ParticleSystemSW::MAX_PARTICLES];
	Color batch_colors[ParticleSystemSW::MAX_PARTICLES];
	// Where a batch's corners land in the window of a pass whose pixels
	// are each one sample at its centre.
	struct BatchScreen {
		float projection[16]; // the pass's, column by column
		float x0, y0, half_width, half_height; // its viewport
		float reach; // how far GL may put a corner from where it is worked out here, in x and in y, in pixels
		bool cover = false; // also batch_sure and the rest below
		// The quads the draw keeps (culling drops the others): 0 either
		// way round, +1 those whose corners 0..3 go counter-clockwise in
		// the window (its y up), -1 those going clockwise.
		int facing = 0;
	};
	enum {
		COVER_SPAN = 8 // the centres a quad looked at for cover may cover, at most, each way
	};
	// With a screen, for each quad: bit 0 unless its triangle of corners
	// 0, 1, 2 surely covers no pixel centre there, bit 1 likewise for
	// corners 2, 3, 0 (the quads are split along the diagonal from corner
	// 0 to corner 2). Worked out for some quads only (see prepare); the
	// others have both bits.
	uint8_t batch_keep[ParticleSystemSW::MAX_PARTICLES];
	// With a screen asking for them, bit 2 of batch_keep for the quads of
	// at most COVER_SPAN pixel centres each way looked at there, for which:
	// the centres it may cover, those at column batch_cell_x[i] + dx and
	// row batch_cell_y[i] + dy (the window's, from its lower left) for dx
	// up to the low four bits of batch_span[i] and dy up to its high four
	// (it covers no other); those it surely covers, bit dx + COVER_SPAN * dy
	// of batch_sure[i] (none where it reaches past the near or far plane,
	// which may clip it, nor where it is not kept as the screen faces); and
	// the range of its depths (clip z / w) wherever it is drawn.
	uint64_t batch_sure[ParticleSystemSW::MAX_PARTICLES];
	uint8_t batch_span[ParticleSystemSW::MAX_PARTICLES];
	int32_t batch_cell_x[ParticleSystemSW::MAX_PARTICLES];
	int32_t batch_cell_y[ParticleSystemSW::MAX_PARTICLES];
	float batch_depth_lo[ParticleSystemSW::MAX_PARTICLES];
	float batch_depth_hi[ParticleSystemSW::MAX_PARTICLES];

	// Fills the table for p_process in p_order; refuses (and keeps the
	// previous table) when the particles do not match the amount.
	// p_batch_view_inverse: instead of the entries, the batch's tables,
	// the corners seen through it (the normal and right axis only when
	// p_batch_axes, the colours only when p_batch_colors). draw_info_order
	// points into draw_info either way: an entry's index is its quad's.
	// p_batch_screen (with a batch): batch_keep for that screen.
	void prepare(const ParticleSystemSW *p_system, const ParticleSystemProcessSW *p_process, const Transform &p_system_transform, const Transform &p_camera_transform, Order p_order = ORDER_DEPTH, const Transform *p_batch_view_inverse = nullptr, bool p_batch_axes = false, bool p_batch_colors = false, const BatchScreen *p_batch_screen = nullptr);

private:
	// The sort runs on the depths side by side with their entries, not
	// through the pointers: the same comparisons in the same order, so the
	// same order of entries, without a load from a scattered record per
	// comparison.
	struct SortKey {
		float depth;
		ParticleDrawInfo *info;
	};
	SortKey sort_keys[ParticleSystemSW::MAX_PARTICLES];

	// The entries' depths in index order; the two buffers of the radix
	// sort over their buckets (bucket and index in one word), and the
	// depths in bucket order.
	float sort_depths[ParticleSystemSW::MAX_PARTICLES];
	uint32_t radix_keys[2][ParticleSystemSW::MAX_PARTICLES];
	float bucket_depths[ParticleSystemSW::MAX_PARTICLES];
	// Sorts the entries into draw_info_order: a radix sort on the depths
	// (none NaN, from p_nearest to p_farthest) cut into 65536 buckets over
	// their range, finished by an insertion pass; false (the order
	// unfinished) when two depths are equal or the range is not finite,
	// where only the comparison sort tells the order, and when the buckets
	// leave too much for the insertion pass.
	bool _radix_order(int p_amount, float p_nearest, float p_farthest);
	// The rough order: one counting pass over the slices (in index order
	// when the range is empty, not finite or a depth is NaN).
	uint8_t rough_slices[ParticleSystemSW::MAX_PARTICLES];
	void _rough_order(int p_amount, float p_nearest, float p_farthest, bool p_usable);
};
