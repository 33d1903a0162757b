/*
 * Pushes a plane's four components through a camera matrix and prints the raw and adjusted
 * results, while test() just prints a formatted integer.
 */
#include "main/tests/test_math.h"

#include "core/math/camera_matrix.h"
#include "core/print_string.h"
#include "core/ustring.h"

namespace TestMath {

void test_vec(Plane p_plane) {
	CameraMatrix cm;
	cm.set_perspective(45, 1, 0, 100);
	Plane v0 = cm.xform4(p_plane);
	print_line("out: " + String(v0));
	v0.normal.z = (v0.d * (v0.d * 0.02 - 1));
	print_line("out_F: " + String(v0));
}

MainLoop *test() {
	print_line("NUM: " + itos(-128));
	return nullptr;
}

} // namespace TestMath
