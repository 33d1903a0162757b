#include "servers/audio_server.h"

AudioServer *AudioServer::singleton = nullptr;

AudioServer::AudioServer() {
	singleton = this;
}

AudioServer::~AudioServer() {
	if (singleton == this)
		singleton = nullptr;
}
