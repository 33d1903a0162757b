// Polygon2D: the one triangle-array command a redraw sends (points with the
// offset, indices, colour, texture coordinates from the texture transform or
// the uv array), the inverted outline, the cached item rectangle, and an
// outline of NaN points that cannot be inverted drawing nothing.

#include "scene/2d/polygon_2d.h"

#include "tests/scene/2d/tree_2d_test.h"

#include <cmath>
#include <string>
#include <vector>

namespace {

typedef std::vector<std::string> Log;

class PolyTestTexture : public Texture {
	OV_CLASS(PolyTestTexture, Texture);

public:
	RID rid;
	RID get_rid() const override { return rid; }
	int get_width() const override { return 64; }
	int get_height() const override { return 32; }
	Size2 get_size() const override { return Size2(64, 32); }
	bool has_alpha() const override { return false; }
	void set_flags(uint32_t p_flags) override {}
	uint32_t get_flags() const override { return 0; }
};

DVector<Vector2> points(std::initializer_list<Vector2> p_points) {
	DVector<Vector2> d;
	for (const Vector2 &p : p_points)
		d.push_back(p);
	return d;
}

class Polygon2DTest : public Tree2DTest {
protected:
	Polygon2D *poly = nullptr;

	void SetUp() override {
		Tree2DTest::SetUp();
		if (!ObjectTypeDB::type_exists("Texture"))
			ObjectTypeDB::register_virtual_type<Texture>();
		if (!ObjectTypeDB::type_exists("PolyTestTexture"))
			ObjectTypeDB::register_type<PolyTestTexture>();
		if (!ObjectTypeDB::type_exists("Polygon2D"))
			ObjectTypeDB::register_type<Polygon2D>();
		poly = add<Polygon2D>(root(), "poly");
		poly->set_polygon(points({ Vector2(0, 0), Vector2(100, 0), Vector2(0, 100) }));
	}
	Log redraw() {
		poly->update();
		vs->calls.clear();
		MessageQueue::get_singleton()->flush();
		return vs->filtered("canvas_item_add");
	}
	std::string cmd(const std::string &p_args) const { return "canvas_item_add_triangle_array(" + std::to_string(poly->get_canvas_item().get_id()) + "," + p_args + ")"; }
};

TEST_F(Polygon2DTest, ATriangleIsSentWithItsIndicesAndOneColour) {
	EXPECT_EQ(redraw(), Log({ cmd("[2,0,1][(0,0)(100,0)(0,100)],1,[],0,-1") }));
	EXPECT_EQ(poly->get_item_rect(), Rect2(-20, -20, 140, 140));
	poly->set_offset(Vector2(10, 5));
	EXPECT_EQ(redraw(), Log({ cmd("[2,0,1][(10,5)(110,5)(10,105)],1,[],0,-1") }));
	EXPECT_EQ(poly->get_item_rect(), Rect2(-10, -15, 140, 140));
	// Colour, texture and inversion redraw but keep the cached rectangle.
	poly->set_polygon(DVector<Vector2>());
	EXPECT_EQ(redraw(), Log());
	EXPECT_EQ(poly->get_item_rect(), Rect2(-20, -20, 40, 40));
}

TEST_F(Polygon2DTest, InvertingWrapsTheBorderRectangleAroundAHole) {
	poly->set_invert(true);
	poly->set_invert_border(100);
	// Winding -10000, lowest vertex 2: the slit runs down from (0, 100) and
	// comes back up 0.00001 to its left.
	const Log got = redraw();
	ASSERT_EQ(got.size(), 1u);
	EXPECT_NE(got[0].find("[(0,0)(100,0)(0,100)(0,200)(200,200)(200,-100)(-100,-100)(-100,200)(-1e-05,200)(-1e-05,100)]"), std::string::npos) << got[0];

	// The other winding walks the rectangle the other way round.
	Vector<Vector2> ccw;
	ccw.push_back(Vector2(0, 0));
	ccw.push_back(Vector2(0, 100));
	ccw.push_back(Vector2(100, 0));
	ASSERT_TRUE(Polygon2D::make_inverted(ccw, 100));
	ASSERT_EQ(ccw.size(), 10);
	EXPECT_EQ(ccw[1], Vector2(-0.00001f, 100));
	EXPECT_EQ(ccw[2], Vector2(-0.00001f, 200));
	EXPECT_EQ(ccw[3], Vector2(-100, 200));
	EXPECT_EQ(ccw[8], Vector2(0, 100));

	// NaN rows find no lowest vertex: nothing is drawn.
	poly->set_polygon(points({ Vector2(NAN, NAN), Vector2(1, NAN), Vector2(2, NAN) }));
	EXPECT_EQ(redraw(), Log());
	poly->set_polygon(points({ Vector2(0, -1e30f), Vector2(1, -1e30f), Vector2(2, -1e30f) }));
	EXPECT_EQ(redraw(), Log());
}

TEST_F(Polygon2DTest, TextureCoordinatesComeFromTheTransformOrTheUvArray) {
	Ref<PolyTestTexture> t = memnew(PolyTestTexture);
	poly->set_texture(t);
	poly->set_polygon(points({ Vector2(32, 16), Vector2(0, 0), Vector2(16, 8) }));
	auto uvs = [&]() {
		const Log got = redraw();
		const std::string &c = got.at(0);
		const size_t start = c.find(",1,[") + 4;
		return c.substr(start, c.find(']', start) - start);
	};
	EXPECT_EQ(uvs(), "(0.5,0.5)(0,0)(0.25,0.25)");
	poly->set_texture_offset(Vector2(16, 0));
	EXPECT_EQ(uvs(), "(0.75,0.5)(0.25,0)(0.5,0.25)");
	poly->set_texture_offset(Vector2());
	poly->set_texture_scale(Vector2(2, 2));
	EXPECT_EQ(uvs(), "(1,1)(0,0)(0.5,0.5)");
	poly->set_texture_scale(Vector2(1, 1));
	poly->set_uv(points({ Vector2(64, 32), Vector2(0, 0), Vector2(0, 32) }));
	EXPECT_EQ(uvs(), "(1,1)(0,0)(0,1)");
	// A uv array of another length than the drawn outline is not used.
	poly->set_uv(points({ Vector2(64, 32) }));
	EXPECT_EQ(uvs(), "(0.5,0.5)(0,0)(0.25,0.25)");

	poly->set("texture/rotation", 90.0);
	EXPECT_FLOAT_EQ(poly->get_texture_rotation(), Math_PI / 2);
	EXPECT_FLOAT_EQ(poly->get("texture/rotation"), 90.0);
}

} // namespace
