#pragma once

// The distance between two convex shapes given as point sets (their hulls)
// with radii, by Box2D's GJK (b2Distance): 0 when they overlap. The oracle of
// the 2D narrow-phase tests and fuzz target; B may be moved by an offset.

#include <box2d/b2_distance.h>
#include <box2d/box2d.h>

#include <vector>

inline float box2d_distance_2d(const std::vector<b2Vec2> &p_a, float p_radius_a, const std::vector<b2Vec2> &p_b, float p_radius_b, const b2Vec2 &p_offset_b = b2Vec2(0, 0)) {
	b2DistanceInput in;
	in.proxyA.Set(p_a.data(), int32(p_a.size()), p_radius_a);
	in.proxyB.Set(p_b.data(), int32(p_b.size()), p_radius_b);
	in.transformA.SetIdentity();
	in.transformB.Set(p_offset_b, 0);
	in.useRadii = true;
	b2SimplexCache cache;
	cache.count = 0;
	b2DistanceOutput out;
	b2Distance(&out, &cache, &in);
	return out.distance;
}
