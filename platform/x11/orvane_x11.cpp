// Entry point of the orvane executable.
//
// Start-up proper (settings, window, servers, main loop) is not wired in yet:
// until it is, the program prints its banner and usage and exits cleanly.

#include <cstdio>

int main(int argc, char *argv[]) {
	std::printf("Orvane Engine v2.0.alpha.custom_build\n");
	std::printf("Usage: %s [options] [scene]\n", argc > 0 ? argv[0] : "orvane");
	return 0;
}
