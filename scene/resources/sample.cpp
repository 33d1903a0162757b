/*
 * Creates a server sample, fills it with bytes, and saves and reloads it as a dictionary. A
 * successful create has to come first: it replaces the previous sample and resets the rate and
 * loop, so settings made earlier are lost, and data given while there is no sample is dropped.
 * Loading takes the same path, create and then set_data, once the dictionary has passed its
 * checks.
 */
#include "scene/resources/sample.h"

#include "core/object_type_db.h"

// Multiplies frames by channels and bytes per value: 100 stereo frames of 16-bit PCM give 100 * 2
// * 2 = 400. An ADPCM length is first rounded up to even, so 5 mono frames give 6 / 2 + 4 = 7.
int64_t Sample::get_data_size(Format p_format, bool p_stereo, int64_t p_length) {
	if (p_length <= 0)
		return -1;
	switch (p_format) {
		case FORMAT_PCM8:
			return p_length * (p_stereo ? 2 : 1);
		case FORMAT_PCM16:
			return p_length * (p_stereo ? 2 : 1) * 2;
		case FORMAT_IMA_ADPCM:
			return p_stereo ? -1 : (p_length + (p_length % 2)) / 2 + 4;
	}
	return -1;
}

// The old sample is freed only after the length and server checks, so a call that stops at either
// leaves the current sample and its parameters in place.
void Sample::create(Format p_format, bool p_stereo, int p_length) {
	if (p_length <= 0)
		return;
	AudioServer *as = AudioServer::get_singleton();
	CHECK_NULL(as);
	if (sample.is_valid())
		as->free(sample);

	mix_rate = 44100;
	length = p_length;
	stereo = p_stereo;
	format = p_format;
	loop_format = LOOP_NONE;
	loop_begin = 0;
	loop_end = 0;
	// A new server sample already plays at 44100 Hz without a loop.
	sample = as->sample_create(AudioServer::SampleFormat(p_format), p_stereo, p_length);
}

void Sample::set_data(const DVector<uint8_t> &p_buffer) {
	if (sample.is_valid())
		AudioServer::get_singleton()->sample_set_data(sample, p_buffer);
}

// The bytes come back from the server, as no copy is kept here; without a sample the result is
// empty.
DVector<uint8_t> Sample::get_data() const {
	if (sample.is_valid())
		return AudioServer::get_singleton()->sample_get_data(sample);
	return DVector<uint8_t>();
}

// Without a sample the rate is only remembered, and the next successful create sets it back to
// 44100. The loop setters below behave alike.
void Sample::set_mix_rate(int p_rate) {
	mix_rate = p_rate;
	if (sample.is_valid())
		AudioServer::get_singleton()->sample_set_mix_rate(sample, mix_rate);
}

void Sample::set_loop_format(LoopFormat p_format) {
	if (sample.is_valid())
		AudioServer::get_singleton()->sample_set_loop_format(sample, AudioServer::SampleLoopFormat(p_format));
	loop_format = p_format;
}

void Sample::set_loop_begin(int p_pos) {
	if (sample.is_valid())
		AudioServer::get_singleton()->sample_set_loop_begin(sample, p_pos);
	loop_begin = p_pos;
}

void Sample::set_loop_end(int p_pos) {
	if (sample.is_valid())
		AudioServer::get_singleton()->sample_set_loop_end(sample, p_pos);
	loop_end = p_pos;
}

// Stored names of the formats, indexed by Format.
static const char *const _sample_format_names[] = { "pcm8", "pcm16", "ima_adpcm" };

// Each check returns before create runs, so a dictionary refused here leaves the current sample as
// it was.
void Sample::_set_data(const Dictionary &p_data) {
	CHECK_COND(!p_data.has("packing"));
	String packing = p_data["packing"];
	if (packing != "raw") {
		EXPLAIN("Invalid packing for sample data: " + packing);
		FAIL_NOW();
	}

	CHECK_COND(!p_data.has("stereo"));
	CHECK_COND(!p_data.has("format"));
	CHECK_COND(!p_data.has("length"));

	bool stereo_in = p_data["stereo"];
	int length_in = p_data["length"];
	String format_name = p_data["format"];
	int format_in = -1;
	// The matching index is cast to Format below, so the name table must keep the order of the
	// enum's values. An unknown name leaves -1 and is refused.
	for (int i = 0; i < 3; i++) {
		if (format_name == _sample_format_names[i])
			format_in = i;
	}
	if (format_in == -1) {
		EXPLAIN("Invalid format for sample: " + format_name);
		FAIL_NOW();
	}

	CHECK_COND(!p_data.has("data"));

	// The size check comes before create: a stored length must not make the
	// server allocate a sample that the stored bytes cannot fill.
	DVector<uint8_t> bytes = p_data["data"];
	// A stereo 16-bit sample of 1000 frames needs exactly 4000 bytes; 3999 and 4001 are both
	// refused. At 2000000000 frames the product is 8000000000, more than a 32-bit int holds.
	const int64_t expected = get_data_size(Format(format_in), stereo_in, length_in);
	if (expected > 0 && expected != bytes.size()) {
		EXPLAIN("Sample buffer size does not match sample size.");
		FAIL_NOW();
	}

	create(Format(format_in), stereo_in, length_in);
	if (sample.is_valid())
		set_data(bytes);
}

Dictionary Sample::_get_data() const {
	Dictionary d;
	// The range check guards the table lookup; for a format outside it the key is left out.
	if (format >= FORMAT_PCM8 && format <= FORMAT_IMA_ADPCM)
		d["format"] = _sample_format_names[format];
	d["stereo"] = stereo;
	d["length"] = length;
	d["packing"] = "raw";
	d["data"] = get_data();
	return d;
}

void Sample::_bind_methods() {
	const StringName cls = get_type_static();
	ObjectTypeDB::bind_method(_MD("create", "format", "stereo", "length"), &Sample::create);
	ObjectTypeDB::bind_method(_MD("get_format"), &Sample::get_format);
	ObjectTypeDB::bind_method(_MD("is_stereo"), &Sample::is_stereo);
	ObjectTypeDB::bind_method(_MD("get_length"), &Sample::get_length);
	ObjectTypeDB::bind_method(_MD("set_data", "data"), &Sample::set_data);
	ObjectTypeDB::bind_method(_MD("get_data"), &Sample::get_data);
	ObjectTypeDB::bind_method(_MD("set_mix_rate", "hz"), &Sample::set_mix_rate);
	ObjectTypeDB::bind_method(_MD("get_mix_rate"), &Sample::get_mix_rate);
	ObjectTypeDB::bind_method(_MD("set_loop_format", "format"), &Sample::set_loop_format);
	ObjectTypeDB::bind_method(_MD("get_loop_format"), &Sample::get_loop_format);
	ObjectTypeDB::bind_method(_MD("set_loop_begin", "pos"), &Sample::set_loop_begin);
	ObjectTypeDB::bind_method(_MD("get_loop_begin"), &Sample::get_loop_begin);
	ObjectTypeDB::bind_method(_MD("set_loop_end", "pos"), &Sample::set_loop_end);
	ObjectTypeDB::bind_method(_MD("get_loop_end"), &Sample::get_loop_end);
	ObjectTypeDB::bind_method(_MD("_set_data"), &Sample::_set_data);
	ObjectTypeDB::bind_method(_MD("_get_data"), &Sample::_get_data);

	ObjectTypeDB::add_property(cls, PropertyInfo(Variant::DICTIONARY, "data", PROPERTY_HINT_NONE, "", PROPERTY_USAGE_STORAGE | PROPERTY_USAGE_NETWORK), "_set_data", "_get_data");
	// Stereo and length have no setter because they are fixed when the sample is created; a save
	// carries them inside "data".
	ObjectTypeDB::add_property(cls, PropertyInfo(Variant::BOOL, "stereo"), StringName(), "is_stereo");
	ObjectTypeDB::add_property(cls, PropertyInfo(Variant::INT, "length", PROPERTY_HINT_NONE, ""), StringName(), "get_length");
	// The ranges here and below are hints for the property: the setters themselves store and
	// forward the int they are given.
	ObjectTypeDB::add_property(cls, PropertyInfo(Variant::INT, "mix_rate", PROPERTY_HINT_RANGE, "1,192000,1"), "set_mix_rate", "get_mix_rate");
	ObjectTypeDB::add_property(cls, PropertyInfo(Variant::INT, "loop_format", PROPERTY_HINT_ENUM, "None,Forward,PingPong"), "set_loop_format", "get_loop_format");
	const String loop_range = "0," + itos(99999999) + ",1";
	ObjectTypeDB::add_property(cls, PropertyInfo(Variant::INT, "loop_begin", PROPERTY_HINT_RANGE, loop_range), "set_loop_begin", "get_loop_begin");
	ObjectTypeDB::add_property(cls, PropertyInfo(Variant::INT, "loop_end", PROPERTY_HINT_RANGE, loop_range), "set_loop_end", "get_loop_end");

	BIND_CONSTANT(FORMAT_PCM8);
	BIND_CONSTANT(FORMAT_PCM16);
	BIND_CONSTANT(FORMAT_IMA_ADPCM);
	BIND_CONSTANT(LOOP_NONE);
	BIND_CONSTANT(LOOP_FORWARD);
	BIND_CONSTANT(LOOP_PING_PONG);
}

// The server can be gone before the last Sample is, and then the free is skipped.
Sample::~Sample() {
	if (sample.is_valid() && AudioServer::get_singleton())
		AudioServer::get_singleton()->free(sample);
}
