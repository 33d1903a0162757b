// Voices: new-note actions, binding channels to voices, envelopes,
// automatic vibrato, fade, filter, and the mixer update.

#include "drivers/zumel/zp_player_data.h"

#include <cstring>

// Turns per-channel note state into per-voice mixer settings, one pass at a time. process_NNAs
// runs first, while a channel's KICK_NOTE is still set, and decides what happens to the voice that
// channel was already playing. setup_voices then binds channels to voices, copies channel state
// across and clears the channel kick. update_mixer consumes the voice kick, advances envelopes,
// vibrato and fade, and pushes volume, pan, frequency and filter to the mixer. The channel and
// voice arrays are the shared state, linked by slave_voice one way and master_channel the other.
// The queries at the end only read that state.
template <class T>
static T zp_vclamp(T p_value, T p_min, T p_max) {
	return p_value < p_min ? p_min : (p_value > p_max ? p_max : p_value);
}

void ZPPlayer::Filter_Control::process() {
	final_cutoff = cutoff;
	if (envelope_cutoff >= 0) {
		envelope_cutoff = (envelope_cutoff * 255) >> 6;
		final_cutoff = cutoff * envelope_cutoff / 255;
		if (final_cutoff > 254) {
			final_cutoff = 254;
		}
	}
}

// Zeroes the raw bytes first, then sets the fields whose idle value is not zero, such as the index
// and envelope cutoff of -1. The order cannot be swapped.
void ZPPlayer::Voice_Control::reset() {
	memset((void *)this, 0, sizeof(*this));
	instrument_ptr = nullptr;
	sample_ptr = nullptr;
	master_channel = nullptr;
	has_master_channel = false;
	instrument_index = -1;
	reverb_send = 0;
	chorus_send = 0;
	filter.cutoff = 255;
	filter.resonance = 0;
	filter.envelope_cutoff = -1;
	filter.final_cutoff = 255;
	display_volume = 0;
}

// Needs a non-null master_channel. It copies only the active flags of the envelopes, so their
// positions, the fade level and the vibrato state stay with the voice. Copying period afresh also
// discards the vibrato and pitch envelope offsets that update_mixer added on the previous pass.
void ZPPlayer::Voice_Control::update_info_from_master_channel() {
	const Channel_Control &c = *master_channel;
	filter = c.filter;
	reverb_send = c.reverb_send;
	chorus_send = c.chorus_send;
	instrument_ptr = c.instrument_ptr;
	sample_ptr = c.sample_ptr;
	period = c.output_period;
	sample_start_index = c.sample_start_index;
	instrument_index = c.instrument_index;
	sample_index = c.sample_index;
	NNA_type = c.NNA_type;
	note_end_flags = c.note_end_flags;
	final_volume = c.final_volume;
	channel_volume = uint8_t(c.channel_volume);
	kick = c.kick;
	note = c.note;
	panning = c.panning;
	volume_envelope_ctrl.active = c.volume_envelope_on;
	panning_envelope_ctrl.active = c.panning_envelope_on;
	pitch_envelope_ctrl.active = c.pitch_envelope_on;
}

void ZPPlayer::Voice_Control::start_envelope(const ZPEnvelope *p_envelope, Envelope_Control *p_envelope_ctrl, const Envelope_Control *p_from_env) {
	// Carry continues the previous note's envelope by copying its whole state, the active flag
	// included. A terminated envelope is not carried and starts again from tick 0.
	if (p_from_env && p_envelope->is_carry_enabled() && !p_from_env->terminated) {
		*p_envelope_ctrl = *p_from_env;
		return;
	}
	p_envelope_ctrl->pos_index = 0;
	p_envelope_ctrl->status = 1;
	p_envelope_ctrl->sustain_looping = p_envelope->is_sustain_loop_enabled();
	p_envelope_ctrl->looping = p_envelope->is_loop_enabled();
	p_envelope_ctrl->terminated = false;
	p_envelope_ctrl->kill = false;
	p_envelope_ctrl->value = p_envelope->get_height_at_pos(0);
}

// Reads the value at the current tick, then advances. A false return means there is no usable
// value, and update_mixer substitutes a neutral one.
bool ZPPlayer::Voice_Control::process_envelope(const ZPEnvelope *p_envelope, Envelope_Control *p_envelope_ctrl) {
	if (!p_envelope_ctrl->active) {
		return false;
	}
	// Note off releases the sustain loop for good, so the position can move on into the normal
	// loop or to the end.
	if (note_end_flags & END_NOTE_OFF) {
		p_envelope_ctrl->sustain_looping = false;
	}
	p_envelope_ctrl->value = p_envelope->get_height_at_pos(p_envelope_ctrl->pos_index);
	if (p_envelope_ctrl->value == ZPEnvelope::NO_POINT) {
		return false;
	}
	p_envelope_ctrl->pos_index++;
	// The end tick itself is played before wrapping: with a loop from 10 to 20, tick 20 is read,
	// the position becomes 21 and returns to 10. The sustain loop takes precedence over the normal
	// one.
	if (p_envelope_ctrl->sustain_looping && p_envelope_ctrl->pos_index > p_envelope->get_node(p_envelope->get_sustain_loop_end()).tick_offset) {
		p_envelope_ctrl->pos_index = p_envelope->get_node(p_envelope->get_sustain_loop_begin()).tick_offset;
	} else if (p_envelope_ctrl->looping && p_envelope_ctrl->pos_index > p_envelope->get_node(p_envelope->get_loop_end()).tick_offset) {
		p_envelope_ctrl->pos_index = p_envelope->get_node(p_envelope->get_loop_begin()).tick_offset;
	}
	const ZPEnvelope::Point &last = p_envelope->get_node(p_envelope->get_node_count() - 1);
	// Past the last node the position is pinned there, so later passes keep reading the final
	// value. A final value of 0 also asks for the voice to be silenced rather than faded.
	if (p_envelope_ctrl->pos_index > last.tick_offset) {
		p_envelope_ctrl->terminated = true;
		p_envelope_ctrl->pos_index = last.tick_offset;
		if (last.value == 0) {
			p_envelope_ctrl->kill = true;
		}
	}
	return true;
}

void ZPPlayer::process_NNAs() {
	if (!song->has_instruments()) {
		return;
	}
	for (int i = 0; i < ZPPattern::WIDTH; i++) {
		Channel_Control &c = channel[i];
		if (c.kick != KICK_NOTE) {
			continue;
		}
		Voice_Control *v = c.slave_voice;
		if (v) {
			// The old voice's envelopes are saved in the channel now, because the new note may
			// land on another voice. They are usable for carry only if the instrument is
			// unchanged.
			if (c.instrument_index == v->instrument_index) {
				c.volume_envelope_ctrl = v->volume_envelope_ctrl;
				c.panning_envelope_ctrl = v->panning_envelope_ctrl;
				c.pitch_envelope_ctrl = v->pitch_envelope_ctrl;
				c.carry_valid = true;
			} else {
				c.carry_valid = false;
			}
			// With note cut the link is kept, so setup_voices restarts the same voice. Any other
			// action detaches the voice to play on by itself and lets the channel get a new one.
			// master_channel stays set after detaching, since the duplicate check and the volume
			// calculation still use it.
			if (v->NNA_type != ZPInstrument::NNA_NOTE_CUT) {
				c.slave_voice = nullptr;
				v->has_master_channel = false;
				switch (v->NNA_type) {
					case ZPInstrument::NNA_NOTE_OFF:
						v->note_end_flags |= END_NOTE_OFF;
						// Note off alone only releases the sustain loop. Without an active volume
						// envelope, or with one that loops, the note might never end, so a fade is
						// started as well.
						if (!(v->volume_envelope_ctrl.active && v->instrument_ptr && !v->instrument_ptr->get_volume_envelope()->is_loop_enabled())) {
							v->note_end_flags |= END_NOTE_FADE;
						}
						break;
					case ZPInstrument::NNA_NOTE_FADE:
						v->note_end_flags |= END_NOTE_FADE;
						break;
					default:
						break;
				}
			}
		}
		if (c.duplicate_check_type == ZPInstrument::DCT_DISABLED) {
			continue;
		}
		for (int j = 0; j < voice_count; j++) {
			Voice_Control &d = voice[j];
			// Matching on master_channel finds voices this channel detached earlier as well as its
			// current one. The instrument must match for every check type.
			if (!mixer->is_voice_active(j) || d.master_channel != &c || d.instrument_index != c.instrument_index) {
				continue;
			}
			bool duplicate = false;
			switch (c.duplicate_check_type) {
				case ZPInstrument::DCT_NOTE:
					duplicate = d.note == c.note;
					break;
				case ZPInstrument::DCT_SAMPLE:
					duplicate = d.sample_ptr == c.sample_ptr;
					break;
				case ZPInstrument::DCT_INSTRUMENT:
					duplicate = true;
					break;
				default:
					break;
			}
			if (!duplicate) {
				continue;
			}
			switch (c.duplicate_check_action) {
				case ZPInstrument::DCA_NOTE_CUT:
					// A zero fade level makes update_mixer stop the voice. If setup_voices reuses
					// that voice for the new note, the kick restores the level to 1024.
					d.fadeout_volume = 0;
					break;
				case ZPInstrument::DCA_NOTE_OFF:
					d.note_end_flags |= END_NOTE_OFF;
					if (!(d.volume_envelope_ctrl.active && c.instrument_ptr && !c.instrument_ptr->get_volume_envelope()->is_loop_enabled())) {
						d.note_end_flags |= END_NOTE_FADE;
					}
					break;
				case ZPInstrument::DCA_NOTE_FADE:
					d.note_end_flags |= END_NOTE_FADE;
					break;
				default:
					break;
			}
		}
	}
}

// Prefers an idle voice, otherwise picks the one whose loss should be heard least. Voices holding
// a pending note or restart are skipped, so two channels starting in one pass cannot take the same
// voice. Returns -1 if there is no candidate.
int ZPPlayer::find_empty_voice() {
	for (int i = 0; i < voice_count; i++) {
		const uint8_t k = voice[i].kick;
		if ((k == KICK_NOTHING || k == KICK_ENVELOPE) && !mixer->is_voice_active(i)) {
			return i;
		}
	}
	ZPSampleManager *sm = ZPSampleManager::get_singleton();
	int best = -1;
	int64_t best_weight = 0;
	for (int i = 0; i < voice_count; i++) {
		const Voice_Control &v = voice[i];
		if (v.kick != KICK_NOTHING && v.kick != KICK_ENVELOPE) {
			continue;
		}
		// The lowest weight loses its voice. Looped samples count double and voices still bound to
		// their channel count four times: a bound, looped voice at volume 100 weighs 800, so a
		// detached, unlooped one at 700 is taken first.
		int64_t weight = v.total_volume;
		if (v.sample_ptr && sm && sm->check(v.sample_ptr->get_sample_data()) && sm->get_loop_type(v.sample_ptr->get_sample_data()) != ZP_LOOP_NONE) {
			weight *= 2;
		}
		if (v.has_master_channel && v.master_channel && v.master_channel->slave_voice == &v) {
			weight *= 4;
		}
		if (best == -1 || weight < best_weight) {
			best = i;
			best_weight = weight;
		}
	}
	if (best == -1 || best_weight > 56000) {
		return -1;
	}
	return best;
}

void ZPPlayer::setup_voices() {
	for (int i = 0; i < ZPPattern::WIDTH; i++) {
		Channel_Control &c = channel[i];
		// A delayed channel keeps its kick, so the note starts on a later pass once the delay has
		// run out.
		if (c.note_delay > 0) {
			continue;
		}
		if (c.kick == KICK_NOTE) {
			int index;
			if (song->has_instruments() && !force_no_nna) {
				index = c.slave_voice ? c.slave_voice_index : find_empty_voice();
			} else {
				// Without new-note actions channel i uses voice i, and channels beyond the last
				// voice share that one. With no voices the index is -1 and nothing is bound.
				index = i < voice_count ? i : voice_count - 1;
			}
			if (index >= 0) {
				Voice_Control &v = voice[index];
				// Drops any earlier owner of the voice. Otherwise that channel would keep copying
				// its own state over the new note through the branch below.
				for (Channel_Control &other : channel) {
					if (other.slave_voice == &v) {
						other.slave_voice = nullptr;
					}
				}
				v.master_channel = &c;
				v.master_channel_index = i;
				v.has_master_channel = true;
				c.slave_voice = &v;
				c.slave_voice_index = uint8_t(index);
				v.update_info_from_master_channel();
			}
		} else if (c.slave_voice) {
			c.slave_voice->update_info_from_master_channel();
		}
		// Cleared only after the voice has copied it, and also when no voice was found, in which
		// case the note is dropped.
		c.kick = KICK_NOTHING;
	}
}

void ZPPlayer::update_mixer() {
	const bool instruments = song->has_instruments();
	for (int i = 0; i < voice_count; i++) {
		Voice_Control &v = voice[i];
		// A voice with a pending start is not yet active in the mixer, so its kick has to let it
		// through.
		if (!(v.kick == KICK_NOTE || v.kick == KICK_RESTART || mixer->is_voice_active(i))) {
			continue;
		}
		if (!v.sample_ptr || !v.master_channel) {
			continue;
		}
		const ZPSample_ID data = v.sample_ptr->get_sample_data();
		const int32_t c5 = get_sample_c5(v.sample_ptr);
		v.period = zp_vclamp<int32_t>(v.period, 40, 50000);

		if (v.kick == KICK_NOTE || v.kick == KICK_RESTART) {
			mixer->setup_voice(i, data, v.sample_start_index < 0 ? 0 : v.sample_start_index);
			v.auto_vibrato_sweep_pos = 0;
			v.fadeout_volume = 1024;
		}
		// KICK_RESTART is left out here: it restarts the sample and the fade while the envelopes
		// run on. KICK_ENVELOPE does the reverse.
		if (instruments && v.instrument_ptr && (v.kick == KICK_NOTE || v.kick == KICK_ENVELOPE)) {
			const Channel_Control *m = v.master_channel;
			const bool carry = v.has_master_channel && m->carry_valid;
			v.start_envelope(v.instrument_ptr->get_volume_envelope(), &v.volume_envelope_ctrl, carry ? &m->volume_envelope_ctrl : nullptr);
			v.start_envelope(v.instrument_ptr->get_pan_envelope(), &v.panning_envelope_ctrl, carry ? &m->panning_envelope_ctrl : nullptr);
			v.start_envelope(v.instrument_ptr->get_pitch_filter_envelope(), &v.pitch_envelope_ctrl, carry ? &m->pitch_envelope_ctrl : nullptr);
		}
		v.kick = KICK_NOTHING;

		if (instruments && v.instrument_ptr) {
			// The fallbacks are neutral: 64 is full envelope volume, and 0 moves neither pan nor
			// pitch.
			if (!v.process_envelope(v.instrument_ptr->get_volume_envelope(), &v.volume_envelope_ctrl)) {
				v.volume_envelope_ctrl.value = 64;
			}
			if (!v.process_envelope(v.instrument_ptr->get_pan_envelope(), &v.panning_envelope_ctrl)) {
				v.panning_envelope_ctrl.value = 0;
			}
			if (!v.process_envelope(v.instrument_ptr->get_pitch_filter_envelope(), &v.pitch_envelope_ctrl)) {
				v.pitch_envelope_ctrl.value = 0;
			}
			if (v.volume_envelope_ctrl.terminated) {
				if (v.volume_envelope_ctrl.kill) {
					v.fadeout_volume = 0;
				} else {
					v.note_end_flags |= END_NOTE_FADE;
				}
			}
		}

		// Volume, in 64-bit: fade 1024 x channel 64 x channel global 255 x
		// final 256 x envelope 64, then mixing 128 x global 128.
		const int64_t env = (instruments && v.instrument_ptr) ? v.volume_envelope_ctrl.value : 64;
		// With every factor at its maximum the product is 255 x 2^30. Shifting by 22 gives 65280,
		// which fits 16 bits, and the total below comes to 510, just under its cap of 512.
		const int64_t product = int64_t(v.fadeout_volume) * v.channel_volume * v.master_channel->channel_global_volume * v.final_volume * env;
		v.display_volume = uint16_t(product >> 22);
		int64_t total = (product * song->get_mixing_volume() * global_volume) >> 43;
		if (total > 512) {
			total = 512;
		}
		if (total < 0) {
			total = 0;
		}
		v.total_volume = int32_t(total);
		const int channel_index = v.master_channel_index;
		// Muting silences only the mixer. total_volume keeps its real value, so find_empty_voice
		// still weighs the voice by it. Reserved channels ignore the mute.
		if (song->is_channel_mute(channel_index) && !v.master_channel->reserved) {
			mixer->set_voice_volume(i, 0);
		} else {
			mixer->set_voice_volume(i, v.total_volume);
		}

		// Pan.
		if (!song->is_stereo()) {
			mixer->set_voice_panning(i, 128);
		} else if (v.panning == 512) {
			mixer->set_voice_panning(i, 512);
		} else if (!instruments) {
			mixer->set_voice_panning(i, v.panning);
		} else {
			const int p = v.panning;
			// The envelope swing is scaled by the distance to the nearer edge. At pan 192 that is
			// 64, so an envelope value of 16 adds 32 and gives 224.
			const int d = p <= 127 ? p : 256 - p;
			mixer->set_voice_panning(i, zp_vclamp(p + d * v.panning_envelope_ctrl.value / 32, 0, 255));
		}

		// Automatic vibrato.
		const uint8_t depth = v.sample_ptr->get_vibrato_depth();
		const int pos = v.auto_vibrato_pos & 0xFF;
		int value = 0;
		if (v.period > 0 && depth != 0) {
			switch (v.sample_ptr->get_vibrato_type()) {
				case ZPSample::VIBRATO_SINE:
					// The table holds half a cycle; the other half is the same values negated.
					value = auto_vibrato_table[pos & 127];
					if (pos >= 128) {
						value = -value;
					}
					break;
				case ZPSample::VIBRATO_RAMP_DOWN:
					// Runs from -1 down to -64, jumps to 63 at position 128 and falls to 0.
					value = 63 - ((pos + 128) % 256) / 2;
					break;
				case ZPSample::VIBRATO_SQUARE:
					value = pos < 128 ? 64 : -64;
					break;
				default:
					// Reading the position as signed gives a rising ramp: 0 to 63, then -64 to -1.
					value = int8_t(pos) >> 1;
					break;
			}
		}
		int amount;
		// The sweep fades vibrato in. Its position has 8 fractional bits and grows by the speed
		// until it reaches the depth: depth 4 at speed 64 takes 16 passes to reach 1024, which is
		// 4 << 8.
		if ((v.auto_vibrato_sweep_pos >> 8) < depth) {
			v.auto_vibrato_sweep_pos = uint16_t(v.auto_vibrato_sweep_pos + v.sample_ptr->get_vibrato_speed());
			amount = v.auto_vibrato_sweep_pos;
		} else {
			amount = depth << 8;
		}
		v.period -= (value * amount) >> (song->has_linear_slides() ? 17 : 16);
		v.auto_vibrato_pos = uint16_t((v.auto_vibrato_pos + v.sample_ptr->get_vibrato_rate()) % 256);

		// Pitch/filter envelope.
		int32_t envelope_cutoff = -1;
		if (instruments && v.instrument_ptr && v.pitch_envelope_ctrl.active) {
			int e = v.pitch_envelope_ctrl.value;
			if (v.instrument_ptr->is_pitch_use_as_filter()) {
				// Shifts -32..32 to the 0..64 that Filter_Control::process expects.
				envelope_cutoff = e + 32;
			} else {
				// Notes are doubled because get_period is indexed in half steps here, so one
				// envelope unit moves half a note. The clamp keeps the index from going below 0.
				const int n = v.note * 2;
				if (n + e <= 0) {
					e = -n;
				}
				// Adding the difference between two periods, rather than replacing the period,
				// preserves slides and vibrato already applied. A change that would make the
				// period negative is dropped.
				const int32_t d = get_period(n + e, c5) - get_period(n, c5);
				if (v.period - d >= 0) {
					v.period += d;
				}
			}
		}

		if (v.fadeout_volume == 0 || (v.note_end_flags & END_NOTE_KILL)) {
			mixer->stop_voice(i);
			continue;
		}

		// Frequency, relative to the sample's note 60. The period is clamped
		// again: vibrato and the pitch envelope may have moved it.
		v.period = zp_vclamp<int32_t>(v.period, 40, 50000);
		const uint64_t base = get_frequency(get_period(120, c5));
		// A period equal to that of note 60 yields 66976, and other periods scale from there. The
		// 64-bit product avoids overflow, and a zero base yields 0 instead of a division by zero.
		const uint64_t f = base ? uint64_t(get_frequency(v.period)) * 66976 / base : 0;
		mixer->set_voice_frequency(i, int32_t(f > 0x7FFFFFFF ? 0x7FFFFFFF : f));

		if (instruments && v.instrument_ptr && (v.note_end_flags & END_NOTE_FADE)) {
			const int fade = v.instrument_ptr->get_volume_fadeout();
			// The volume was computed earlier, so each step is heard on the next pass. A fadeout
			// of 256 plays at 1024, 768, 512 and 256, then the voice stops on the fifth pass.
			// Flooring at 0 keeps the unsigned level from wrapping.
			v.fadeout_volume = uint16_t(v.fadeout_volume > fade ? v.fadeout_volume - fade : 0);
		}

		v.filter.envelope_cutoff = envelope_cutoff;
		v.filter.process();
		if (v.filter.final_cutoff <= 254 && filters_enabled) {
			mixer->set_voice_filter(i, true, uint8_t(v.filter.final_cutoff), uint8_t(zp_vclamp(v.filter.resonance, 0, 255)));
		} else {
			mixer->set_voice_filter(i, false, 0, 0);
		}
		mixer->set_voice_reverb_send(i, v.reverb_send);
		mixer->set_voice_chorus_send(i, v.chorus_send);
	}

	const int mode = song->get_reverb_mode();
	// A mode outside this range leaves the mixer's current reverb mode in place.
	if (mode >= 0 && mode <= 8) {
		mixer->set_reverb_mode(ZPMixer::ReverbMode(mode));
	}
	mixer->set_chorus_params(song->get_chorus_delay_ms(), song->get_chorus_separation_ms(), song->get_chorus_depth_ms10(), song->get_chorus_speed_hz10());
}

// ------------------------------------------------------------ queries

int ZPPlayer::get_voice_volume(int p_voice) {
	return voice[p_voice].display_volume;
}

// Counts a note that is bound but not yet handed to the mixer, matching the test in update_mixer.
bool ZPPlayer::is_voice_active(int p_voice) {
	const uint8_t k = voice[p_voice].kick;
	return k == KICK_NOTE || k == KICK_RESTART || mixer->is_voice_active(p_voice);
}

int ZPPlayer::get_channel_voice(int p_channel) {
	return channel[p_channel].slave_voice ? channel[p_channel].slave_voice_index : -1;
}

int ZPPlayer::get_voice_sample_index(int p_voice) {
	return voice[p_voice].sample_index;
}

const char *ZPPlayer::get_voice_sample_name(int p_voice) {
	return voice[p_voice].sample_ptr ? voice[p_voice].sample_ptr->get_name() : nullptr;
}

const char *ZPPlayer::get_voice_instrument_name(int p_voice) {
	return voice[p_voice].instrument_ptr ? voice[p_voice].instrument_ptr->get_name() : nullptr;
}

ZPEnvelope *ZPPlayer::get_voice_envelope(int p_voice, ZPInstrument::EnvelopeType p_type) {
	ZPInstrument *ins = voice[p_voice].instrument_ptr;
	if (!ins) {
		return nullptr;
	}
	switch (p_type) {
		case ZPInstrument::ENVELOPE_VOLUME:
			return ins->get_volume_envelope();
		case ZPInstrument::ENVELOPE_PAN:
			return ins->get_pan_envelope();
		case ZPInstrument::ENVELOPE_PITCH_FILTER:
			return ins->get_pitch_filter_envelope();
		default:
			return nullptr;
	}
}

// Returns -1 for a silent voice and for an envelope that is off or has ended.
int ZPPlayer::get_voice_envelope_pos(int p_voice, ZPInstrument::EnvelopeType p_type) {
	if (!is_voice_active(p_voice)) {
		return -1;
	}
	const Voice_Control &v = voice[p_voice];
	const Voice_Control::Envelope_Control *ctrl = nullptr;
	switch (p_type) {
		case ZPInstrument::ENVELOPE_VOLUME:
			ctrl = &v.volume_envelope_ctrl;
			break;
		case ZPInstrument::ENVELOPE_PAN:
			ctrl = &v.panning_envelope_ctrl;
			break;
		case ZPInstrument::ENVELOPE_PITCH_FILTER:
			ctrl = &v.pitch_envelope_ctrl;
			break;
		default:
			return -1;
	}
	return (ctrl->active && !ctrl->terminated) ? ctrl->pos_index : -1;
}

// Identifies the envelope by comparing pointers with those of the voice's instrument. Unlike the
// overload above, it still reports the pinned last position after the envelope has ended, until
// the fade level reaches 0.
int ZPPlayer::get_voice_envelope_pos(int p_voice, ZPEnvelope *p_envelope) {
	const Voice_Control &v = voice[p_voice];
	if (!song->has_instruments() || !v.instrument_ptr || v.fadeout_volume == 0) {
		return -1;
	}
	ZPInstrument *ins = v.instrument_ptr;
	if (p_envelope == ins->get_volume_envelope() && p_envelope->is_enabled()) {
		return v.volume_envelope_ctrl.pos_index;
	}
	if (p_envelope == ins->get_pan_envelope() && p_envelope->is_enabled()) {
		return v.panning_envelope_ctrl.pos_index;
	}
	if (p_envelope == ins->get_pitch_filter_envelope() && p_envelope->is_enabled()) {
		return v.pitch_envelope_ctrl.pos_index;
	}
	return -1;
}
