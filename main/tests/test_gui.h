/*
 * Declares the entry that returns the control gallery's scene tree.
 */
#ifndef ORVANE_MAIN_TESTS_TEST_GUI_H
#define ORVANE_MAIN_TESTS_TEST_GUI_H

class MainLoop;

namespace TestGUI {

MainLoop *test();

} // namespace TestGUI

#endif // ORVANE_MAIN_TESTS_TEST_GUI_H
