/*
 * Keeps a local copy of a view's settings in arrays indexed by enum value, beside the handle of
 * the server object they are forwarded to. The background and effect values are set equal to the
 * visual server's own, so one number serves as index here and as argument there. Entries ending in
 * _MAX that size the arrays are limits, not selectable values. A new background, effect or
 * parameter therefore has to exist on the server side first.
 */
#pragma once

// Environment: how a 3D view fills its background and which post-processing
// effects run on it. Owns one visual-server environment; every setter keeps
// a copy (the getters never ask the server) and forwards the value. The
// parameter slots are plain Variants: no slot checks the kind it is given.

#include "core/resource.h"
#include "servers/visual_server.h"

class Environment : public Resource {
	OV_CLASS(Environment, Resource);

public:
	enum BG : int {
		BG_KEEP = VisualServer::ENV_BG_KEEP,
		BG_DEFAULT_COLOR = VisualServer::ENV_BG_DEFAULT_COLOR,
		BG_COLOR = VisualServer::ENV_BG_COLOR,
		BG_TEXTURE = VisualServer::ENV_BG_TEXTURE,
		BG_CUBEMAP = VisualServer::ENV_BG_CUBEMAP,
		BG_CANVAS = VisualServer::ENV_BG_CANVAS,
		BG_MAX = VisualServer::ENV_BG_MAX,
	};

	enum BGParam : int {
		BG_PARAM_CANVAS_MAX_LAYER = VisualServer::ENV_BG_PARAM_CANVAS_MAX_LAYER,
		BG_PARAM_COLOR = VisualServer::ENV_BG_PARAM_COLOR,
		BG_PARAM_TEXTURE = VisualServer::ENV_BG_PARAM_TEXTURE,
		BG_PARAM_CUBEMAP = VisualServer::ENV_BG_PARAM_CUBEMAP,
		BG_PARAM_ENERGY = VisualServer::ENV_BG_PARAM_ENERGY,
		BG_PARAM_SCALE = VisualServer::ENV_BG_PARAM_SCALE, // no script constant
		BG_PARAM_GLOW = VisualServer::ENV_BG_PARAM_GLOW,
		BG_PARAM_MAX = VisualServer::ENV_BG_PARAM_MAX,
	};

	// Indexes fx_enabled only. Switches and parameters are held apart, with separate numbering, so
	// an Fx value must not be used to reach a slot of fx_param.
	enum Fx : int {
		FX_AMBIENT_LIGHT = VisualServer::ENV_FX_AMBIENT_LIGHT,
		FX_FXAA = VisualServer::ENV_FX_FXAA,
		FX_GLOW = VisualServer::ENV_FX_GLOW,
		FX_DOF_BLUR = VisualServer::ENV_FX_DOF_BLUR,
		FX_HDR = VisualServer::ENV_FX_HDR,
		FX_FOG = VisualServer::ENV_FX_FOG,
		FX_BCS = VisualServer::ENV_FX_BCS,
		FX_SRGB = VisualServer::ENV_FX_SRGB,
		FX_MAX = VisualServer::ENV_FX_MAX,
	};

	enum FxBlurBlendMode : int {
		FX_BLUR_BLEND_MODE_ADDITIVE,
		FX_BLUR_BLEND_MODE_SCREEN,
		FX_BLUR_BLEND_MODE_SOFTLIGHT,
	};

	enum FxHDRToneMapper : int {
		FX_HDR_TONE_MAPPER_LINEAR,
		FX_HDR_TONE_MAPPER_LOG,
		FX_HDR_TONE_MAPPER_REINHARDT,
		FX_HDR_TONE_MAPPER_REINHARDT_AUTOWHITE,
	};

	// These entries count up from 0 instead of naming the server's constants, so their order has
	// to match the server's list one by one. A new entry goes at the same place in both.
	enum FxParam : int {
		FX_PARAM_AMBIENT_LIGHT_COLOR,
		FX_PARAM_AMBIENT_LIGHT_ENERGY,
		FX_PARAM_GLOW_BLUR_PASSES,
		FX_PARAM_GLOW_BLUR_SCALE,
		FX_PARAM_GLOW_BLUR_STRENGTH,
		FX_PARAM_GLOW_BLUR_BLEND_MODE,
		FX_PARAM_GLOW_BLOOM,
		FX_PARAM_GLOW_BLOOM_TRESHOLD,
		FX_PARAM_DOF_BLUR_PASSES,
		FX_PARAM_DOF_BLUR_BEGIN,
		FX_PARAM_DOF_BLUR_RANGE,
		FX_PARAM_HDR_TONEMAPPER,
		FX_PARAM_HDR_EXPOSURE,
		FX_PARAM_HDR_WHITE,
		FX_PARAM_HDR_GLOW_TRESHOLD,
		FX_PARAM_HDR_GLOW_SCALE,
		FX_PARAM_HDR_MIN_LUMINANCE,
		FX_PARAM_HDR_MAX_LUMINANCE,
		FX_PARAM_HDR_EXPOSURE_ADJUST_SPEED,
		FX_PARAM_FOG_BEGIN,
		FX_PARAM_FOG_BEGIN_COLOR,
		FX_PARAM_FOG_END_COLOR,
		FX_PARAM_FOG_ATTENUATION,
		FX_PARAM_FOG_BG,
		FX_PARAM_BCS_BRIGHTNESS,
		FX_PARAM_BCS_CONTRAST,
		FX_PARAM_BCS_SATURATION,
		FX_PARAM_MAX,
	};

	// Compares the totals only: an entry added on one side stops the build, while two swapped
	// entries would still pass.
	static_assert((int)FX_PARAM_MAX == (int)VisualServer::ENV_FX_PARAM_MAX, "effect parameters are passed to the server unchanged");

private:
	BG bg_mode = BG_KEEP;
	// Every slot begins as a nil Variant until something is stored in it.
	Variant bg_param[BG_PARAM_MAX];
	bool fx_enabled[FX_MAX] = {};
	Variant fx_param[FX_PARAM_MAX];
	RID environment; // owned

protected:
	static void _bind_methods();

public:
	void set_background(BG p_bg);
	BG get_background() const { return bg_mode; }
	void set_background_param(BGParam p_param, const Variant &p_value);
	Variant get_background_param(BGParam p_param) const;
	void set_enable_fx(Fx p_effect, bool p_enabled);
	bool is_fx_enabled(Fx p_effect) const;
	void fx_set_param(FxParam p_param, const Variant &p_value);
	Variant fx_get_param(FxParam p_param) const;

	// Lends the handle without giving up ownership, so a caller must not free it.
	RID get_rid() const override { return environment; }

	Environment();
	~Environment();
};
