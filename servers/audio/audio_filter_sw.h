#pragma once

// Designer of one second-order (biquad) section from a mode, a cutoff, a
// resonance, a gain and a sampling rate.
//
// `Coeffs` hold the difference equation
//     y[n] = b0 x[n] + b1 x[n-1] + b2 x[n-2] + a1 y[n-1] + a2 y[n-2]
// with the feedback terms already divided by the leading denominator term
// and sign-reversed, so every user only adds. Design happens in double
// precision; the coefficients are stored as floats.
//
// Stability: the cutoff is capped at 0.49 of the sampling rate (closer to
// Nyquist the high-resonance poles leave the unit circle) and the band
// limit's lower edge at 1 Hz (its bandwidth takes a logarithm of it).

#include <cstdint>

class AudioFilterSW {
public:
	struct Coeffs {
		float a1 = 0, a2 = 0;
		float b0 = 0, b1 = 0, b2 = 0;
	};

	enum Mode {
		BANDPASS,
		HIGHPASS,
		LOWPASS,
		NOTCH,
		PEAK,
		BANDLIMIT,
		LOWSHELF,
		HIGHSHELF,
	};

	// Runs one section over a buffer of floats in place.
	class Processor {
		AudioFilterSW *filter = nullptr;
		Coeffs coeffs;
		float ha1 = 0, ha2 = 0, hb1 = 0, hb2 = 0;

	public:
		// Attaches a designer and clears the history.
		void set_filter(AudioFilterSW *p_filter);
		// Designs the coefficients again; the history stays.
		void update_coeffs();
		// Filters p_count samples, each p_stride floats apart.
		void process(float *p_samples, int p_count, int p_stride = 1);
		const Coeffs &get_coeffs() const { return coeffs; }
	};

private:
	float cutoff = 5000; // Hz
	float resonance = 0.5; // Q; the lower edge in Hz for BANDLIMIT
	float gain = 1; // linear; PEAK and the shelves
	float sampling_rate = 44100; // Hz
	int stages = 1; // sections the caller cascades
	Mode mode = LOWPASS;

public:
	void set_mode(Mode p_mode) { mode = p_mode; }
	void set_cutoff(float p_cutoff) { cutoff = p_cutoff; }
	void set_resonance(float p_resonance) { resonance = p_resonance; }
	void set_gain(float p_gain) { gain = p_gain; }
	void set_sampling_rate(float p_rate) { sampling_rate = p_rate; }
	void set_stages(int p_stages) { stages = p_stages; }

	void prepare_coefficients(Coeffs *p_coeffs) const;
	// Squared magnitude (a power ratio) of p_coeffs at p_freq Hz.
	double get_response(float p_freq, const Coeffs &p_coeffs) const;
};
