#ifndef ORVANE_MAIN_TESTS_TEST_OVSCRIPT_H
#define ORVANE_MAIN_TESTS_TEST_OVSCRIPT_H

class MainLoop;

namespace TestOVScript {

enum TestType {
	TEST_TOKENIZER, // every token, interleaved with the source lines
	TEST_PARSER, // the parse tree printed back as indented script text
	TEST_COMPILER, // the bytecode listing of every function up the base chain
	TEST_BYTECODE, // the compiled token buffer written beside the source
};

// Runs one front-end stage over the script named by the last command-line
// argument and prints what it made of it. Returns no main loop.
MainLoop *test(TestType p_type);

} // namespace TestOVScript

#endif // ORVANE_MAIN_TESTS_TEST_OVSCRIPT_H
