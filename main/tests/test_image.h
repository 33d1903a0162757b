/*
 * Declares the entry that resizes an image and returns an idle loop.
 */
#ifndef ORVANE_MAIN_TESTS_TEST_IMAGE_H
#define ORVANE_MAIN_TESTS_TEST_IMAGE_H

class MainLoop;

namespace TestImage {

MainLoop *test();

} // namespace TestImage

#endif // ORVANE_MAIN_TESTS_TEST_IMAGE_H
