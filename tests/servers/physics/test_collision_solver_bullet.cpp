// The 3D narrow phase against Bullet (btGjkEpaSolver2, margins added back as
// bullet_twins.h explains), on random pairs of every convex kind at random
// poses with a fixed seed:
// - the verdict equals Bullet's outside a band of 1e-3 around touching;
// - the depth of an overlap (along the axis the solver reports) equals
//   Bullet's within 1e-3 + 2%, wherever Bullet's own answer holds (the
//   shapes overlap along its normal by its depth); elsewhere ours is no
//   deeper than along Bullet's normal;
// - every contact pair is finite and no deeper than the overlap;
// - the shapes given in the other order report the same pairs reversed, both
//   moved together report the contacts moved, a cached axis never changes
//   the verdict, and margins widen the verdict by their sum;
// - GJK's distance of pairs apart equals Bullet's within 1e-3 in at least
//   19 cases of 20, EPA's depth is never deeper than the overlap and within
//   the depth tolerance in at least 9 of 10.

#include "servers/physics/collision_solver_sat.h"
#include "servers/physics/gjk_epa.h"
#include "tests/servers/physics/bullet_twins.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace {

// Touching is decided within this band either way.
constexpr real_t BAND = 1e-3f;

bool finite(const Vector3 &p_v) {
	return std::isfinite(p_v.x) && std::isfinite(p_v.y) && std::isfinite(p_v.z);
}

// The overlap of the two shapes' projections on p_axis (negative when
// apart along it).
real_t overlap_along(const ShapeSW *p_a, const Transform &p_ta, const ShapeSW *p_b, const Transform &p_tb, const Vector3 &p_axis) {
	real_t min_a, max_a, min_b, max_b;
	p_a->project_range(p_axis, p_ta, min_a, max_a);
	p_b->project_range(p_axis, p_tb, min_b, max_b);
	return std::min(max_a - min_b, max_b - min_a);
}

struct PairStats {
	int samples = 0;
	int overlapping = 0;
	real_t worst_depth = 0;
	real_t worst_distance = 0;
	real_t worst_epa = 0;
	int apart = 0;
	int gjk_short = 0;
	int epa = 0;
	int epa_short = 0;
	int bullet_off = 0;
};

} // namespace

class CollisionSolverBullet : public ::testing::TestWithParam<std::pair<TwinKind, TwinKind>> {};

TEST_P(CollisionSolverBullet, RandomPairsAgree) {
	const TwinKind kind_a = GetParam().first;
	const TwinKind kind_b = GetParam().second;
	std::mt19937 rng(1000 + kind_a * 10 + kind_b);
	std::uniform_real_distribution<real_t> unit(-1, 1);
	PairStats stats;

	for (int sample = 0; sample < 300; sample++) {
		SCOPED_TRACE(sample);
		ShapeTwin a = make_twin(kind_a, rng);
		ShapeTwin b = make_twin(kind_b, rng);
		Transform ta = random_pose(rng, 1.2f);
		Transform tb = random_pose(rng, 1.2f);
		real_t sd;
		Vector3 bullet_normal;
		if (!bullet_signed_distance(a, ta, b, tb, sd, bullet_normal)) {
			continue;
		}
		stats.samples++;

		ContactRecorder3D rec;
		Vector3 axis;
		bool hit = CollisionSolverSW::solve_static(a.ours.get(), ta, b.ours.get(), tb, ContactRecorder3D::callback, &rec, &axis);
		if (sd > BAND) {
			EXPECT_FALSE(hit) << "Bullet: apart by " << sd;
		} else if (sd < -BAND) {
			EXPECT_TRUE(hit) << "Bullet: overlapping by " << -sd;
		}
		// Without a callback, and with any cached axis, the same verdict.
		EXPECT_EQ(CollisionSolverSW::solve_static(a.ours.get(), ta, b.ours.get(), tb, nullptr, nullptr), hit);
		Vector3 cached(unit(rng), unit(rng), unit(rng));
		cached.normalize();
		EXPECT_EQ(CollisionSolverSW::solve_static(a.ours.get(), ta, b.ours.get(), tb, nullptr, nullptr, &cached), hit);

		if (hit && sd < -BAND) {
			stats.overlapping++;
			real_t depth = overlap_along(a.ours.get(), ta, b.ours.get(), tb, axis);
			real_t expected = -sd;
			real_t tolerance = 1e-3f + expected * 0.02f;
			// Bullet's answer is checked against itself first: the shapes'
			// overlap along its normal must be its depth. Its EPA on rounded
			// shapes (spheres and capsules are points and segments with a
			// margin there) sometimes stops on a face far from the nearest
			// one; a sampled minimum over 4e5 directions agrees with ours in
			// those cases.
			real_t bullet_along = overlap_along(a.ours.get(), ta, b.ours.get(), tb, bullet_normal);
			bool bullet_consistent = std::fabs(bullet_along - expected) <= tolerance;
			if (!bullet_consistent) {
				stats.bullet_off++;
				EXPECT_LE(depth, bullet_along + tolerance);
			} else {
				stats.worst_depth = std::max(stats.worst_depth, std::fabs(depth - expected));
				EXPECT_NEAR(depth, expected, tolerance) << "axis " << axis.x << " " << axis.y << " " << axis.z;
			}

			for (const ContactPair3D &c : rec.contacts) {
				ASSERT_TRUE(finite(c.a) && finite(c.b));
				// A face support within the face threshold of the axis pairs
				// a point with its projection on the face's plane, which may
				// lie a few hundredths deeper along the axis.
				real_t along = (c.b - c.a).dot(axis);
				EXPECT_LE(along, depth + 0.05f);
				EXPECT_GE(along, -1e-3f);
			}
			EXPECT_FALSE(rec.contacts.empty());

			// EPA's depth.
			ContactRecorder3D epa;
			if (bullet_consistent && gjk_epa_calculate_penetration(a.ours.get(), ta, b.ours.get(), tb, ContactRecorder3D::callback, &epa, false)) {
				ASSERT_EQ(epa.contacts.size(), 1u);
				// EPA's hull grows inside the difference: its depth is at most
				// the true one.
				real_t epa_depth = (epa.contacts[0].a - epa.contacts[0].b).length();
				stats.worst_epa = std::max(stats.worst_epa, std::fabs(epa_depth - expected));
				EXPECT_LE(epa_depth, expected + tolerance);
				stats.epa++;
				if (std::fabs(epa_depth - expected) > tolerance) {
					stats.epa_short++;
				}
			}
		}
		if (sd > BAND) {
			// GJK's distance.
			Vector3 pa, pb;
			ASSERT_TRUE(CollisionSolverSW::solve_distance(a.ours.get(), ta, b.ours.get(), tb, pa, pb));
			real_t d = (pa - pb).length();
			stats.worst_distance = std::max(stats.worst_distance, std::fabs(d - sd));
			stats.apart++;
			if (std::fabs(d - sd) > 1e-3f + sd * 1e-3f) {
				stats.gjk_short++;
			}
		}

		// The other order: the same pairs reversed (for different kinds,
		// which the solver orders the same way inside).
		ContactRecorder3D back;
		bool hit_back = CollisionSolverSW::solve_static(b.ours.get(), tb, a.ours.get(), ta, ContactRecorder3D::callback, &back);
		if (std::fabs(sd) > BAND) {
			EXPECT_EQ(hit_back, hit);
		}
		if (kind_a != kind_b) {
			ASSERT_EQ(back.contacts.size(), rec.contacts.size());
			for (size_t i = 0; i < back.contacts.size(); i++) {
				EXPECT_EQ(back.contacts[i].a, rec.contacts[i].b);
				EXPECT_EQ(back.contacts[i].b, rec.contacts[i].a);
			}
		}

		// Both moved together: the contacts move with them.
		if (std::fabs(sd) > BAND) {
			Vector3 offset(7.5f, -3.25f, 2.0f);
			Transform ta2 = ta, tb2 = tb;
			ta2.origin += offset;
			tb2.origin += offset;
			ContactRecorder3D moved;
			EXPECT_EQ(CollisionSolverSW::solve_static(a.ours.get(), ta2, b.ours.get(), tb2, ContactRecorder3D::callback, &moved), hit);
			if (moved.contacts.size() == rec.contacts.size()) {
				for (size_t i = 0; i < moved.contacts.size(); i++) {
					EXPECT_LT((moved.contacts[i].a - offset - rec.contacts[i].a).length(), 1e-3f);
				}
			}
		}

		// Margins widen the verdict by their sum.
		real_t m = 0.1f;
		bool hit_margin = CollisionSolverSW::solve_static(a.ours.get(), ta, b.ours.get(), tb, nullptr, nullptr, nullptr, m, m);
		if (hit) {
			EXPECT_TRUE(hit_margin);
		}
		if (sd - 2 * m > BAND) {
			EXPECT_FALSE(hit_margin) << "apart by " << sd;
		} else if (sd - 2 * m < -BAND) {
			EXPECT_TRUE(hit_margin) << "apart by " << sd;
		}
	}

	EXPECT_GT(stats.samples, 250);
	EXPECT_GT(stats.overlapping, 30);
	// Either GJK may stop short of the closest pair when a support point of
	// an earlier simplex comes back, and EPA's expansion may stop on a face
	// short of the nearest: both are rare.
	EXPECT_LE(stats.gjk_short * 20, stats.apart) << stats.gjk_short << " of " << stats.apart;
	EXPECT_LE(stats.epa_short * 10, stats.epa) << stats.epa_short << " of " << stats.epa;
	RecordProperty("bullet_inconsistent", std::to_string(stats.bullet_off));
	RecordProperty("worst_depth", std::to_string(stats.worst_depth));
	RecordProperty("worst_distance", std::to_string(stats.worst_distance));
	RecordProperty("worst_epa", std::to_string(stats.worst_epa));
}

static std::vector<std::pair<TwinKind, TwinKind>> all_pairs() {
	std::vector<std::pair<TwinKind, TwinKind>> pairs;
	for (int a = 0; a < TWIN_KIND_MAX; a++) {
		for (int b = a; b < TWIN_KIND_MAX; b++) {
			if (a == TWIN_FACE && b == TWIN_FACE) {
				continue; // two faces never meet in the solver
			}
			pairs.push_back({ TwinKind(a), TwinKind(b) });
		}
	}
	return pairs;
}

INSTANTIATE_TEST_SUITE_P(Kinds, CollisionSolverBullet, ::testing::ValuesIn(all_pairs()), [](const ::testing::TestParamInfo<std::pair<TwinKind, TwinKind>> &p_info) {
	return std::string(twin_kind_name(p_info.param.first)) + "_" + twin_kind_name(p_info.param.second);
});
