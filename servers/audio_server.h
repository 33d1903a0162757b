#pragma once

// The audio interface the rest of the engine plays sound through. One audio
// server exists at a time; `get_singleton` finds it. So far it offers only its
// life cycle and the main thread's per-frame work: voices, samples and
// streams join the interface with the real mixer.

#include "core/object.h"

class AudioServer : public Object {
	OV_CLASS(AudioServer, Object);

	static AudioServer *singleton;

public:
	static AudioServer *get_singleton() { return singleton; }

	virtual void init() = 0;
	virtual void finish() = 0;
	// The main thread's work once per frame.
	virtual void update() = 0;

	AudioServer();
	virtual ~AudioServer();
};
