#ifndef ORVANE_MAIN_TESTS_TEST_SHADER_LANG_H
#define ORVANE_MAIN_TESTS_TEST_SHADER_LANG_H

class MainLoop;

namespace TestShaderLang {

// Reads the shader file named by the last command-line argument, prints its
// tokens, compiles it as a material fragment shader and prints either the
// error or the parse tree written back as shader code, then runs the GLES2
// compiler over it. Returns no main loop.
MainLoop *test();

} // namespace TestShaderLang

#endif // ORVANE_MAIN_TESTS_TEST_SHADER_LANG_H
