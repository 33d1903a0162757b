#include "main/tests/test_sound.h"

#include "core/error_macros.h"
#include "core/io/resource_loader.h"
#include "core/os/main_loop.h"
#include "core/os/os.h"
#include "core/print_string.h"
#include "scene/resources/sample.h"
#include "servers/audio_server.h"

// Plays the sample named by the last command-line argument on one voice of
// the audio server, then runs until the process is ended from outside.

namespace TestSound {

class TestMainLoop : public MainLoop {
	bool quit = false;
	Ref<Sample> sample;

public:
	void input_event(const InputEvent &p_event) override {}

	void init() override {
		quit = false;
		List<String> cmdline = OS::get_singleton()->get_cmdline_args();
		if (cmdline.size() > 0) {
			sample = ResourceLoader::load(cmdline.back()->get());
		}
		CHECK_COND(sample.is_null());
		print_line("Sample loaded OK");
		RID voice = AudioServer::get_singleton()->voice_create();
		AudioServer::get_singleton()->voice_play(voice, sample->get_rid());
	}

	bool iteration(float p_time) override { return quit; }
	bool idle(float p_time) override { return false; }
	void finish() override {}
	virtual void request_quit() { quit = true; }
	~TestMainLoop() { sample = Ref<Sample>(); }
};

MainLoop *test() {
	return memnew(TestMainLoop);
}

} // namespace TestSound
