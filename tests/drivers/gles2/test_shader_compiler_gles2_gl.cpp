// The translation's output compiled by a real GLSL compiler (Mesa on a
// private Xvfb display): for each shader type, a program that uses the
// stage's built-ins, intrinsics, uniforms, user functions, matrices and
// branches. The renderer's programs provide the vocabulary the name tables
// produce; here a stand-in preamble declares each such name with its type.
// The two helper functions the programs define themselves, roundfix (for
// round) and get_texpos (for texpos), are left out of the stand-in: they are
// compiled through the real programs (RasterizerGLES2Test and
// RasterizerGLES2SceneTest).

#define GL_GLEXT_PROTOTYPES
#include <GL/gl.h>
#include <GL/glext.h>
#include <GL/glx.h>
#include <X11/Xlib.h>

#include <gtest/gtest.h>

#include "drivers/gles2/shader_compiler_gles2.h"
#include "tests/support/core_test_support.h"
#include "tests/support/gl_driver_allocations.h"
#include "tests/support/machine_requirements.h"
#include "tests/support/string_test_util.h"
#include "tests/support/x11_test_display.h"

namespace {

// Translates one shader per ShaderLanguage type and hands the result to the GL driver, which only
// has to compile it; nothing is linked or drawn. Each row of stages pairs a type with a GL stage,
// a GLSL preamble and a body; the test joins that body to SHARED_CODE, translates both and wraps
// the output in COMMON, the preamble and main(). The fixture supplies the current GL context,
// without which compile_log cannot work. An empty log means success.
typedef ShaderLanguage SL;

// What the renderer's programs declare, reduced to plain globals.
const char *COMMON =
		"#version 120\n"
		"uniform float time;\n"
		"uniform sampler2D texscreen_tex;\n"
		"uniform vec2 texscreen_screen_mult;\n"
		"uniform vec4 texscreen_screen_clamp;\n";

// Attributes are legal only in a vertex shader, so this text cannot serve the fragment stages.
// Values a real program would pass on as varyings are plain globals here, which is enough for a
// shader compiled alone.
const char *MATERIAL_VERTEX =
		"attribute vec4 vertex_in;\nattribute vec3 normal_in;\nattribute vec3 tangent_in;\nfloat binormalf;\n"
		"vec3 vertex_interp;\nvec3 normal_interp;\nvec3 tangent_interp;\nvec3 binormal_interp;\nvec4 uv_interp;\n"
		"vec4 color_interp;\nfloat vertex_specular_exp;\nuniform mat4 world_transform;\nuniform mat4 camera_inverse_transform;\n"
		"uniform mat4 projection_transform;\nmat4 modelview;\nvec4 var1_interp;\nvec4 var2_interp;\nfloat instance_id;\n";

// discard is a GLSL keyword, hence the trailing underscore in discard_.
const char *MATERIAL_FRAGMENT =
		"vec3 vertex;\nvec3 normal;\nvec3 tangent;\nvec3 binormal;\nvec3 normalmap;\nfloat normaldepth;\nvec4 var1_interp;\n"
		"vec4 var2_interp;\nvec2 uv;\nvec2 uv2;\nvec2 screen_uv;\nvec4 color;\nvec4 diffuse;\nvec3 specular;\nvec3 emission;\n"
		"float shade_param;\nfloat specular_exp;\nfloat glow;\nbool discard_;\nuniform mat4 camera_inverse_transform;\n";

const char *MATERIAL_LIGHT =
		"vec3 normal;\nvec3 light_dir;\nvec3 light_diffuse;\nvec3 light_specular;\nvec3 eye_vec;\nvec3 mdiffuse;\n"
		"vec3 specular;\nfloat specular_exp;\nfloat shade_param;\nvec3 light;\n";

// uv_interp is a vec2 here but a vec4 in MATERIAL_VERTEX. Such clashes mean the preambles cannot
// be merged; exactly one goes into each source.
const char *CANVAS_VERTEX =
		"attribute vec2 src_vtx;\nvec4 outvec;\nvec2 uv_interp;\nvec4 color_interp;\nvec4 var1_interp;\nvec4 var2_interp;\n"
		"uniform mat4 modelview_matrix;\nuniform mat4 projection_matrix;\nuniform mat4 extra_matrix;\n";

const char *CANVAS_FRAGMENT =
		"vec3 normal;\nvec3 normal_map;\nfloat normal_depth;\nvec2 uv_interp;\nvec4 color_interp;\nvec4 color;\n"
		"uniform sampler2D texture;\nuniform vec2 texpixel_size;\nvec4 var1_interp;\nvec4 var2_interp;\nvec2 screen_uv;\n";

// light is a vec4 here and a vec3 in MATERIAL_LIGHT.
const char *CANVAS_LIGHT =
		"vec3 normal;\nvec2 uv_interp;\nvec4 color;\nuniform sampler2D texture;\nuniform vec2 texpixel_size;\n"
		"vec4 var1_interp;\nvec4 var2_interp;\nvec2 light_vec;\nfloat light_height;\nvec4 light;\nvec2 light_uv;\n"
		"vec4 light_out;\nvec4 shadow_color;\nvec2 screen_uv;\n";

// Shared by every stage: functions, uniforms of each kind, constants of
// every type, matrix and vector products, branches, the hyperbolic helpers.
const char *SHARED_CODE =
		"uniform texture tx;\nuniform cubemap cm;\nuniform color tint = vec4(1.0, 0.5, 0.25, 1.0);\nuniform float k = 2.0;\n"
		"float wave(float x, float t) { if (x > t) { return sinh(x) + cosh(t) + tanh(x * t); } return atan2(x, t); }\n"
		"vec3 shade(vec3 n) { return normalize(n) * 0.5 + vec3(0.5); }\n"
		"mat2 m2; mat3 m3; mat4 m4; vec2 v2 = vec2(1.0, -2.0); vec3 v3 = vec3(0.0, 1.0, 2.0); vec4 v4;\n"
		"v2 = m4 * v2; v2 = v2 * m4; v2 = m3 * v2; v2 = v2 * m3; v2 = m2 * v2;\n"
		"v3 = m4 * v3; v3 = m3 * v3; v3 *= m4; v3 *= m3; v4 = m4 * v4; v4 = v4 * m4;\n"
		"vec4 t = tex(tx, v2) * tint + texcube(cm, v3) * k;\n"
		"float w = wave(v2.x - -1.0, - -TIME);\n"
		"if (w < 0.5 && !(w > 2.0) || false) { v4 = t.wzyx; } else if (w == 1.0) { v4 = vec4(shade(v3), w); } else ;\n"
		"v3 = m3.y + texscreen(v2); v4 = m4.w;\n"
		"m2 = mat2(v2, v2); m3 = mat3(v3, v3, v3); m4 = mat4(v4, v4, v4, v4);\n";

struct Stage {
	SL::ShaderType type;
	// Both light types compile as GL_FRAGMENT_SHADER: GL has no light stage, so type and gl_stage
	// must be set separately.
	GLenum gl_stage;
	const char *preamble;
	// Written in the engine's shader language, unlike the preamble, which is GLSL. It follows
	// SHARED_CODE in the same body, so it must not redeclare names such as v2, t or w.
	const char *code; // uses the stage's own built-ins
};

const Stage stages[] = {
	{ SL::SHADER_MATERIAL_VERTEX, GL_VERTEX_SHADER, MATERIAL_VERTEX, "VERTEX = (MODELVIEW_MATRIX * SRC_VERTEX) + NORMAL + TANGENT + BINORMAL + SRC_NORMAL + SRC_TANGENT * SRC_BINORMALF;\nUV = UV2 + vec2(INSTANCE_ID); COLOR = VAR1 + VAR2; SPEC_EXP = 1.0; POINT_SIZE = 2.0;\nVERTEX = (WORLD_MATRIX * INV_CAMERA_MATRIX * PROJECTION_MATRIX * VERTEX);\n" },
	{ SL::SHADER_MATERIAL_FRAGMENT, GL_FRAGMENT_SHADER, MATERIAL_FRAGMENT, "DIFFUSE = VERTEX + NORMAL + TANGENT + BINORMAL + NORMALMAP * NORMALMAP_DEPTH;\nDIFFUSE_ALPHA = VAR1 + VAR2 + COLOR + vec4(UV, UV2) + vec4(SCREEN_UV, POINT_COORD);\nSPECULAR = EMISSION * SPEC_EXP * GLOW * SHADE_PARAM; DISCARD = DIFFUSE_ALPHA.a < 0.5;\nEMISSION = (INV_CAMERA_MATRIX * EMISSION);\n" },
	{ SL::SHADER_MATERIAL_LIGHT, GL_FRAGMENT_SHADER, MATERIAL_LIGHT, "LIGHT = NORMAL * dot(LIGHT_DIR, EYE_VEC) * LIGHT_DIFFUSE * DIFFUSE + LIGHT_SPECULAR * SPECULAR * pow(SPECULAR_EXP, SHADE_PARAM) + vec3(POINT_COORD, TIME);\n" },
	{ SL::SHADER_CANVAS_ITEM_VERTEX, GL_VERTEX_SHADER, CANVAS_VERTEX, "VERTEX = SRC_VERTEX + WORLD_VERTEX + UV; COLOR = VAR1 + VAR2; POINT_SIZE = 1.0;\nVERTEX = (WORLD_MATRIX * PROJECTION_MATRIX * EXTRA_MATRIX * VERTEX);\n" },
	{ SL::SHADER_CANVAS_ITEM_FRAGMENT, GL_FRAGMENT_SHADER, CANVAS_FRAGMENT, "COLOR = tex(TEXTURE, UV + TEXTURE_PIXEL_SIZE) * SRC_COLOR + VAR1 + VAR2 + vec4(SCREEN_UV, POINT_COORD);\nNORMAL = NORMALMAP * NORMALMAP_DEPTH;\n" },
	{ SL::SHADER_CANVAS_ITEM_LIGHT, GL_FRAGMENT_SHADER, CANVAS_LIGHT, "LIGHT = LIGHT_COLOR * SHADOW * tex(TEXTURE, UV + TEXTURE_PIXEL_SIZE + LIGHT_VEC * LIGHT_HEIGHT + LIGHT_UV + SCREEN_UV + POINT_COORD) + COLOR + VAR1 + VAR2 + vec4(NORMAL, 1.0);\n" },
};

class ShaderCompilerGLES2GLTest : public ::testing::Test {
protected:
	// As a member it outlives TearDown, so the display connection is closed before this object is
	// destroyed.
	X11TestDisplay server;
	Display *display = nullptr;
	// Zero or null in these handles means not created yet; TearDown relies on that after a SetUp
	// that stopped halfway.
	Window window = 0;
	Colormap colormap = 0;
	GLXContext context = nullptr;

	void SetUp() override {
		REQUIRE_MACHINE_PROGRAM("Xvfb");
		ASSERT_TRUE(server.start(64, 64));
		// A null name makes Xlib read the DISPLAY environment variable, so the server has to be
		// started first.
		display = XOpenDisplay(nullptr);
		ASSERT_NE(display, nullptr);
		GLDriverAllocations driver;
		// Both attributes are flags without a value, and None ends the list.
		int attributes[] = { GLX_RGBA, GLX_DOUBLEBUFFER, None };
		XVisualInfo *visual = glXChooseVisual(display, DefaultScreen(display), attributes);
		ASSERT_NE(visual, nullptr);
		const Window root = RootWindow(display, visual->screen);
		// A window's colormap must belong to the window's own visual, and the chosen visual need
		// not be the root's default.
		colormap = XCreateColormap(display, root, visual->visual, AllocNone);
		XSetWindowAttributes swa = {};
		swa.colormap = colormap;
		// The window is never mapped; it only gives the context a drawable to be made current on.
		window = XCreateWindow(display, root, 0, 0, 16, 16, 0, visual->depth, InputOutput, visual->visual, CWColormap, &swa);
		context = glXCreateContext(display, visual, nullptr, True);
		// Freed after its last use but before the assertion, which would otherwise return early
		// and leak it.
		XFree(visual);
		ASSERT_NE(context, nullptr);
		ASSERT_TRUE(glXMakeCurrent(display, window, context));
	}

	// GoogleTest calls this even when an assertion in SetUp failed, so each handle is checked. If
	// glXChooseVisual finds nothing, for example, only the display is there to close.
	void TearDown() override {
		if (display) {
			// A context that is still current is not destroyed at once, so it is released first.
			glXMakeCurrent(display, None, nullptr);
			if (context) {
				glXDestroyContext(display, context);
			}
			if (window) {
				XDestroyWindow(display, window);
			}
			if (colormap) {
				XFreeColormap(display, colormap);
			}
			XCloseDisplay(display);
		}
	}

	// The compiler's log, or "" when the source compiled.
	static std::string compile_log(GLenum p_stage, const std::string &p_source) {
		// Needs the context made current by SetUp.
		GLDriverAllocations driver;
		const GLuint shader = glCreateShader(p_stage);
		const char *text = p_source.c_str();
		glShaderSource(shader, 1, &text, nullptr);
		glCompileShader(shader);
		GLint ok = GL_FALSE;
		glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
		char log[4096] = "";
		if (!ok) {
			// The size limits the copy: a log over 4095 characters is cut and still
			// null-terminated.
			glGetShaderInfoLog(shader, sizeof(log), nullptr, log);
		}
		glDeleteShader(shader);
		// The prefix keeps a failure distinct from success even if the driver leaves the log
		// empty.
		return ok ? std::string() : std::string("failed: ") + log;
	}
};

} // namespace

TEST_F(ShaderCompilerGLES2GLTest, EveryStageCompilesWithTheRealCompiler) {
	ShaderCompilerGLES2 compiler;
	for (const Stage &stage : stages) {
		// Declared inside the loop so that no stage sees the text of the one before, while the
		// compiler object is reused for all of them.
		String code;
		String globals;
		ShaderCompilerGLES2::Flags flags;
		// SHARED_CODE goes first because its uniforms and functions must precede the statements. A
		// refused translation ends the test here, as there would be nothing to compile.
		ASSERT_EQ(compiler.compile(from_u8(std::string(SHARED_CODE) + stage.code), stage.type, code, globals, flags, nullptr), OK) << stage.type;
		// COMMON leads because #version must come before any declaration. The globals stand
		// outside main(), where GLSL requires uniforms and functions; the translated code has to
		// bring its own braces.
		const std::string source = std::string(COMMON) + stage.preamble + u8(globals) + "void main() " + u8(code);
		// Non-fatal, so the remaining stages are still tried, and the full source is printed on
		// failure. This catches slips that only a GLSL parser sees: v2.x - -1.0 written without
		// the space would read as a decrement and fail.
		EXPECT_EQ(compile_log(stage.gl_stage, source), "") << source;
	}
	// The stand-in itself is not what passes: a broken body fails.
	EXPECT_NE(compile_log(GL_FRAGMENT_SHADER, std::string(COMMON) + "void main() { undeclared = 1.0; }"), "");
}
