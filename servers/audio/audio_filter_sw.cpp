#include "servers/audio/audio_filter_sw.h"

#include <cmath>

void AudioFilterSW::prepare_coefficients(Coeffs *p_coeffs) const {
	// A rate that is not a positive finite number designs at 44100 Hz.
	const double rate = sampling_rate > 0 && std::isfinite(sampling_rate) ? (double)sampling_rate : 44100.0;

	if (mode == BANDLIMIT) {
		double low = resonance >= 1.0f ? (double)resonance : 1.0; // the lower edge
		double high = cutoff == cutoff ? (double)cutoff : low;
		if (!(high >= 1.0))
			high = 1.0;
		if (high > rate * 0.49)
			high = rate * 0.49;
		if (low > rate * 0.49)
			low = rate * 0.49;
		// Edges given the wrong way round would make the bandwidth negative
		// and the section unstable: the band is the same either way.
		if (high < low) {
			const double t = high;
			high = low;
			low = t;
		}
		double centre = (high + low) / 2.0;
		double omega = centre * 2.0 * M_PI / rate;
		double bw = (std::log(centre) - std::log(low)) / std::log(2.0);
		double s = std::sin(omega);
		double alpha = s * std::sinh(std::log(2.0) / 2.0 * bw * omega / s);
		double b0 = alpha, b1 = 0, b2 = -alpha;
		double A1 = -2.0 * std::cos(omega), A2 = 1.0 - alpha;
		double a0 = 1.0 + alpha;
		p_coeffs->b0 = (float)(b0 / a0);
		p_coeffs->b1 = (float)(b1 / a0);
		p_coeffs->b2 = (float)(b2 / a0);
		p_coeffs->a1 = (float)(-A1 / a0);
		p_coeffs->a2 = (float)(-A2 / a0);
		return;
	}

	// Written so that NaN settles on a bound: every comparison with NaN fails.
	double fc = cutoff;
	const double limit = rate * 0.49;
	if (!(fc <= limit))
		fc = limit;
	if (!(fc >= 1.0))
		fc = 1.0;
	// At rates below 2 Hz the 1 Hz floor would pass the cap: the cap wins.
	if (fc > limit)
		fc = limit;

	double omega = fc * 2.0 * M_PI / rate;
	double s = std::sin(omega);
	double c = std::cos(omega);

	double Q = resonance > 0 ? (double)resonance : 0.0001;
	if (!(Q <= 1e6))
		Q = 1e6;
	if (mode == BANDPASS)
		Q *= 2.0;
	else if (mode == PEAK)
		Q *= 3.0;

	double G = gain >= 0.001f ? (double)gain : 0.001;
	if (!(G <= 1e6))
		G = 1e6;

	if (stages > 1) {
		if (Q > 1.0)
			Q = std::pow(Q, 1.0 / stages);
		G = std::pow(G, 1.0 / (stages + 1));
	}

	double alpha = s / (2.0 * Q);
	double a0 = 1.0 + alpha;
	double b0 = 0, b1 = 0, b2 = 0, A1 = -2.0 * c, A2 = 1.0 - alpha;

	switch (mode) {
		case BANDPASS: {
			double k = alpha * std::sqrt(Q + 1.0);
			b0 = k;
			b1 = 0;
			b2 = -k;
		} break;
		case HIGHPASS:
			b0 = (1.0 + c) / 2.0;
			b1 = -(1.0 + c);
			b2 = (1.0 + c) / 2.0;
			break;
		case NOTCH:
			b0 = 1.0;
			b1 = -2.0 * c;
			b2 = 1.0;
			break;
		case PEAK:
			b0 = 1.0 + alpha * G;
			b1 = -2.0 * c;
			b2 = 1.0 - alpha * G;
			A2 = 1.0 - alpha / G;
			// A cut (G < 1) over 1 + alpha would put a pole outside the unit
			// circle (a 100 Hz cut by half already does): the denominator
			// pairs 1 + alpha/G with 1 - alpha/G, which is stable for every
			// gain. A boost keeps 1 + alpha; at G = 1 the two agree.
			if (G < 1.0)
				a0 = 1.0 + alpha / G;
			break;
		case LOWSHELF: {
			double sq = std::sqrt(Q);
			double beta = std::sqrt(G) / (sq > 0 ? sq : 0.001) * s;
			b0 = G * ((G + 1.0) - (G - 1.0) * c + beta);
			b1 = 2.0 * G * ((G - 1.0) - (G + 1.0) * c);
			b2 = G * ((G + 1.0) - (G - 1.0) * c - beta);
			A1 = -2.0 * ((G - 1.0) + (G + 1.0) * c);
			A2 = (G + 1.0) + (G - 1.0) * c - beta;
			a0 = (G + 1.0) + (G - 1.0) * c + beta;
		} break;
		case HIGHSHELF: {
			double sq = std::sqrt(Q);
			double beta = std::sqrt(G) / (sq > 0 ? sq : 0.001) * s;
			b0 = G * ((G + 1.0) + (G - 1.0) * c + beta);
			b1 = -2.0 * G * ((G - 1.0) + (G + 1.0) * c);
			b2 = G * ((G + 1.0) + (G - 1.0) * c - beta);
			A1 = 2.0 * ((G - 1.0) - (G + 1.0) * c);
			A2 = (G + 1.0) - (G - 1.0) * c - beta;
			a0 = (G + 1.0) - (G - 1.0) * c + beta;
		} break;
		default: // LOWPASS, and any value outside the enumeration
			b0 = (1.0 - c) / 2.0;
			b1 = 1.0 - c;
			b2 = (1.0 - c) / 2.0;
			break;
	}

	p_coeffs->b0 = (float)(b0 / a0);
	p_coeffs->b1 = (float)(b1 / a0);
	p_coeffs->b2 = (float)(b2 / a0);
	p_coeffs->a1 = (float)(-A1 / a0);
	p_coeffs->a2 = (float)(-A2 / a0);
}

double AudioFilterSW::get_response(float p_freq, const Coeffs &p_coeffs) const {
	double w = (double)p_freq / sampling_rate * 2.0 * M_PI;
	double c1 = std::cos(w), c2 = std::cos(2.0 * w);
	double s1 = std::sin(w), s2 = std::sin(2.0 * w);
	double num_re = p_coeffs.b0 + p_coeffs.b1 * c1 + p_coeffs.b2 * c2;
	double num_im = -(p_coeffs.b1 * s1 + p_coeffs.b2 * s2);
	double den_re = 1.0 - p_coeffs.a1 * c1 - p_coeffs.a2 * c2;
	double den_im = p_coeffs.a1 * s1 + p_coeffs.a2 * s2;
	return (num_re * num_re + num_im * num_im) / (den_re * den_re + den_im * den_im);
}

void AudioFilterSW::Processor::set_filter(AudioFilterSW *p_filter) {
	filter = p_filter;
	ha1 = ha2 = hb1 = hb2 = 0;
}

void AudioFilterSW::Processor::update_coeffs() {
	if (filter)
		filter->prepare_coefficients(&coeffs);
}

void AudioFilterSW::Processor::process(float *p_samples, int p_count, int p_stride) {
	if (!filter || p_count <= 0)
		return;
	for (int i = 0; i < p_count; i++) {
		float &x = p_samples[(int64_t)i * p_stride];
		float in = x;
		float y = coeffs.b0 * in + coeffs.b1 * hb1 + coeffs.b2 * hb2 + coeffs.a1 * ha1 + coeffs.a2 * ha2;
		x = y;
		ha2 = ha1;
		hb2 = hb1;
		hb1 = in;
		ha1 = y;
	}
}
