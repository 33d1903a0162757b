// Irrlicht 1.8's side of the 3D visual node benchmarks
// (bench_visual_nodes_3d.cpp): the same scenes through its scene manager and
// OpenGL driver, in a window of the same size on the same X display (the
// private Xvfb the drawn-frame rig starts, or the DISPLAY given). A frame is
// beginScene, drawAll and endScene (the swap). Shadows, where a row has them,
// are Irrlicht's stencil volumes, one per cube or character, cast from the
// directional light; rows without them make no stencil buffer.
//
// Compiled outside the unity batches: Irrlicht's names (core, scene, video
// namespaces) stay out of the engine's files.

#include "bench/scene/3d/covered_place.h"
#include "bench/scene/gui/drawn_frame_rig.h"

#include <irrlicht/irrlicht.h>

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace {

// The window sizes of the rows, by their window argument.
const int IRR_VIEW_W[2] = { 320, 1280 }, IRR_VIEW_H[2] = { 240, 720 };
const int IRR_CHARACTER_BONES = 30;
// The frames drawn before a row is timed: as many as the engine's rows
// (VIS3D_SETTLE_FRAMES), whose second frame still compiles programs.
const int IRR_SETTLE_FRAMES = 2;

struct IrrScene {
	irr::IrrlichtDevice *device = nullptr;
	irr::video::IVideoDriver *driver = nullptr;
	irr::scene::ISceneManager *smgr = nullptr;

	bool open(bool p_stencil, int p_size) {
		if (!drawn_frame_display_ready())
			return false;
		irr::SIrrlichtCreationParameters params;
		params.DriverType = irr::video::EDT_OPENGL;
		params.WindowSize = irr::core::dimension2d<irr::u32>(IRR_VIEW_W[p_size], IRR_VIEW_H[p_size]);
		params.Bits = 24;
		params.Stencilbuffer = p_stencil;
		params.Vsync = false;
		device = irr::createDeviceEx(params);
		if (!device)
			return false;
		driver = device->getVideoDriver();
		smgr = device->getSceneManager();
		return true;
	}
	// The directional light and p_lights - 1 omni lights (at most two).
	void lights(int p_lights = 3) {
		irr::scene::ILightSceneNode *sun = smgr->addLightSceneNode(nullptr, irr::core::vector3df(10, 40, 10), irr::video::SColorf(1, 1, 1), 100);
		sun->setLightType(irr::video::ELT_DIRECTIONAL);
		sun->setRotation(irr::core::vector3df(60, 45, 0));
		sun->enableCastShadow(true);
		for (int i = 0; i < p_lights - 1 && i < 2; i++)
			smgr->addLightSceneNode(nullptr, irr::core::vector3df(i ? -10 : 10, 5, 0), irr::video::SColorf(1, 1, 1), 30);
	}
	void camera(const irr::core::vector3df &p_pos, const irr::core::vector3df &p_target) {
		irr::scene::ICameraSceneNode *cam = smgr->addCameraSceneNode(nullptr, p_pos, p_target);
		cam->setFOV(float(M_PI / 3));
		cam->setNearValue(0.1f);
		cam->setFarValue(500);
	}
	// Irrlicht's clock (whole milliseconds) moves 1/60 s a frame, as ours
	// does with DrawnScene::use_frame_clock.
	bool frame_clock = false;
	unsigned long long frames = 0;
	irr::u32 clock_start = 0;
	void use_frame_clock() {
		device->getTimer()->stop();
		clock_start = device->getTimer()->getTime();
		frame_clock = true;
		frames = 0;
	}
	void frame() {
		if (frame_clock)
			device->getTimer()->setTime(clock_start + irr::u32(++frames * DRAWN_FRAME_USEC / 1000));
		device->run();
		driver->beginScene(true, true, irr::video::SColor(255, 64, 64, 64));
		smgr->drawAll();
		driver->endScene();
	}
	~IrrScene() {
		if (device) {
			device->closeDevice();
			device->run();
			device->drop();
		}
	}
};

// n cubes on the grid of the engine's rows, under p_lights lights, each
// with a shadow volume when asked.
void irr_cubes(benchmark::State &state, int p_n, int p_lights, bool p_shadows, int p_size) {
	IrrScene s;
	if (!s.open(p_shadows, p_size)) {
		state.SkipWithError("no Irrlicht OpenGL device");
		return;
	}
	const int n = p_n;
	const int side = int(std::ceil(std::sqrt(double(n))));
	s.camera(irr::core::vector3df(0, side * 1.2f, side * 1.5f), irr::core::vector3df(0, 0, 0));
	s.lights(p_lights);
	for (int i = 0; i < n; i++) {
		irr::scene::IMeshSceneNode *cube = s.smgr->addCubeSceneNode(1.0f, nullptr, -1, irr::core::vector3df((i % side - side / 2) * 1.5f, 0, (i / side - side / 2) * 1.5f));
		cube->getMaterial(0).DiffuseColor = irr::video::SColor(255, 204, 178, 128);
		cube->getMaterial(0).Lighting = true;
		if (p_shadows)
			cube->addShadowVolumeSceneNode();
	}
	for (int i = 0; i < IRR_SETTLE_FRAMES; i++)
		s.frame();
	auto frame = [&] { s.frame(); };
	drawn_timed_frames(state, frame, n);
}

// Arguments: cubes, lights (1 to 3), shadows (0 or 1), window.
void BM_Irrlicht_MeshInstances(benchmark::State &state) {
	irr_cubes(state, state.range(0), state.range(1), state.range(2) != 0, state.range(3));
}
BENCHMARK(BM_Irrlicht_MeshInstances)->ArgsProduct({ { 100, 250, 1000 }, { 1, 2, 3 }, { 0, 1 }, { 0, 1 } })->Unit(benchmark::kMillisecond);

// The peer of the engine's MultiMesh rows (Irrlicht has no instanced
// drawing): the same cubes as scene nodes under the one light. Arguments:
// instances, shadows, window.
void BM_Irrlicht_MultiMesh(benchmark::State &state) {
	irr_cubes(state, state.range(0), 1, state.range(1) != 0, state.range(2));
}
BENCHMARK(BM_Irrlicht_MultiMesh)->ArgsProduct({ { 1000, 8000, 10000 }, { 0, 1 }, { 0, 1 } })->Unit(benchmark::kMillisecond);

// The character: the same strip of 30 segments, each segment's vertices
// weighted fully to its joint, joints chained one unit apart, each turned a
// little about z by rotation keys that swing over the animation.
irr::scene::ISkinnedMesh *irr_character(irr::scene::ISceneManager *p_smgr) {
	irr::scene::ISkinnedMesh *mesh = p_smgr->createSkinnedMesh();
	irr::scene::SSkinMeshBuffer *buf = mesh->addMeshBuffer();
	irr::scene::ISkinnedMesh::SJoint *parent = nullptr;
	for (int i = 0; i < IRR_CHARACTER_BONES; i++) {
		const float xs[6] = { -0.5f, 0.5f, 0.5f, -0.5f, 0.5f, -0.5f };
		const float ys[6] = { 0, 0, 1, 0, 1, 1 };
		irr::scene::ISkinnedMesh::SJoint *joint = mesh->addJoint(parent);
		joint->Name = irr::core::stringc("b") + irr::core::stringc(i);
		joint->LocalMatrix.setTranslation(irr::core::vector3df(0, parent ? 1.0f : 0.0f, 0));
		for (int f = 0; f < 2; f++) {
			irr::scene::ISkinnedMesh::SRotationKey *key = mesh->addRotationKey(joint);
			key->frame = f * 10.0f;
			key->rotation.fromAngleAxis(f ? 0.02f : -0.02f, irr::core::vector3df(0, 0, 1));
		}
		for (int k = 0; k < 6; k++) {
			const irr::u32 index = buf->Vertices_Standard.size();
			buf->Vertices_Standard.push_back(irr::video::S3DVertex(xs[k], i + ys[k], 0, 0, 0, 1, irr::video::SColor(255, 204, 178, 128), 0, 0));
			buf->Indices.push_back(irr::u16(index));
			irr::scene::ISkinnedMesh::SWeight *w = mesh->addWeight(joint);
			w->buffer_id = 0;
			w->vertex_id = index;
			w->strength = 1;
		}
		parent = joint;
	}
	buf->recalculateBoundingBox();
	mesh->finalize();
	return mesh;
}

// Arguments: characters, shadows, window.
void BM_Irrlicht_SkinnedCharacters(benchmark::State &state) {
	IrrScene s;
	const bool shadows = state.range(1) != 0;
	if (!s.open(shadows, state.range(2))) {
		state.SkipWithError("no Irrlicht OpenGL device");
		return;
	}
	const int n = state.range(0);
	s.camera(irr::core::vector3df(0, 15, 60), irr::core::vector3df(0, 15, 0));
	s.lights();
	irr::scene::ISkinnedMesh *mesh = irr_character(s.smgr);
	for (int c = 0; c < n; c++) {
		irr::scene::IAnimatedMeshSceneNode *node = s.smgr->addAnimatedMeshSceneNode(mesh, nullptr, -1, irr::core::vector3df((c % 10 - 5) * 4.0f, 0, -(c / 10) * 4.0f));
		node->setFrameLoop(0, 10);
		node->setAnimationSpeed(30);
		// A phase of its own: the characters share one mesh, which Irrlicht
		// skins once for all of them while they show the same frame.
		node->setCurrentFrame(std::fmod(c * 0.7f * 10 / (2 * float(M_PI)), 10.0f));
		node->setMaterialFlag(irr::video::EMF_BACK_FACE_CULLING, false);
		if (shadows)
			node->addShadowVolumeSceneNode();
	}
	mesh->drop();
	s.use_frame_clock();
	for (int i = 0; i < IRR_SETTLE_FRAMES; i++)
		s.frame();
	auto frame = [&] { s.frame(); };
	drawn_timed_frames(state, frame, n);
}
BENCHMARK(BM_Irrlicht_SkinnedCharacters)->ArgsProduct({ { 10, 25, 50 }, { 0, 1 }, { 0, 1 } })->Unit(benchmark::kMillisecond);

// p_textured: as bench_visual_nodes_3d.cpp's: a soft spot of 16 texels a
// side, filtered, repeating (its default), no mipmaps, the colour fading to black over the life,
// added without writing depth.
// Arguments: particles, window.
void irr_particles(benchmark::State &state, bool p_textured) {
	IrrScene s;
	if (!s.open(false, state.range(1))) {
		state.SkipWithError("no Irrlicht OpenGL device");
		return;
	}
	const int emitters = state.range(0) / 1000;
	s.camera(irr::core::vector3df(0, 5, 30), irr::core::vector3df(0, 5, 0));
	irr::video::ITexture *spot = nullptr;
	if (p_textured) {
		irr::video::IImage *img = s.driver->createImage(irr::video::ECF_A8R8G8B8, irr::core::dimension2d<irr::u32>(16, 16));
		for (int y = 0; y < 16; y++) {
			for (int x = 0; x < 16; x++) {
				const float d = std::sqrt((x - 7.5f) * (x - 7.5f) + (y - 7.5f) * (y - 7.5f)) / 8.0f;
				const irr::u32 v = irr::u32((d < 1 ? 1 - d : 0) * 255 + 0.5f);
				img->setPixel(x, y, irr::video::SColor(255, v, v, v));
			}
		}
		s.driver->setTextureCreationFlag(irr::video::ETCF_CREATE_MIP_MAPS, false);
		spot = s.driver->addTexture("spot", img);
		img->drop();
	}
	for (int i = 0; i < emitters; i++) {
		irr::scene::IParticleSystemSceneNode *ps = s.smgr->addParticleSystemSceneNode(false, nullptr, -1, irr::core::vector3df((i - emitters / 2) * 3.0f, 0, 0));
		// 1,000 a second for 1 second: 1,000 alive. The emitter counts whole
		// milliseconds and emits only past one interval, so an interval of
		// exactly 1 ms loses nothing to rounding at any frame time.
		irr::scene::IParticleEmitter *em = ps->createBoxEmitter(irr::core::aabbox3df(-0.1f, -0.1f, -0.1f, 0.1f, 0.1f, 0.1f), irr::core::vector3df(0, 0.004f, 0), 1000, 1000,
				irr::video::SColor(255, 255, 255, 255), irr::video::SColor(255, 255, 255, 255), 1000, 1000, 10, irr::core::dimension2df(0.2f, 0.2f), irr::core::dimension2df(0.2f, 0.2f));
		ps->setEmitter(em);
		em->drop();
		ps->setMaterialFlag(irr::video::EMF_LIGHTING, false);
		if (p_textured) {
			irr::scene::IParticleAffector *fade = ps->createFadeOutParticleAffector(irr::video::SColor(0, 0, 0, 0), 1000);
			ps->addAffector(fade);
			fade->drop();
			ps->setMaterialTexture(0, spot);
			ps->setMaterialType(irr::video::EMT_TRANSPARENT_ADD_COLOR);
			ps->setMaterialFlag(irr::video::EMF_ZWRITE_ENABLE, false);
		}
	}
	s.use_frame_clock();
	for (int i = 0; i < 90; i++) // 1.5 s, past the lifetime: the systems are full
		s.frame();
	auto frame = [&] { s.frame(); };
	drawn_timed_frames(state, frame, emitters * 1000);
	// The pixels the last frame's particles cover, beside ours.
	const unsigned char background[3] = { 64, 64, 64 };
	state.counters["covered"] = drawn_frame_covered(IRR_VIEW_W[state.range(1)], IRR_VIEW_H[state.range(1)], background);
	const CoveredPlace place = covered_place(IRR_VIEW_W[state.range(1)], IRR_VIEW_H[state.range(1)], background);
	state.counters["covered_x"] = place.mean_x;
	state.counters["covered_y"] = place.mean_y;
}

void BM_Irrlicht_Particles(benchmark::State &state) {
	irr_particles(state, false);
}
BENCHMARK(BM_Irrlicht_Particles)->ArgsProduct({ { 1000, 5000, 10000 }, { 0, 1 } })->Unit(benchmark::kMillisecond);

void BM_Irrlicht_ParticlesTextured(benchmark::State &state) {
	irr_particles(state, true);
}
BENCHMARK(BM_Irrlicht_ParticlesTextured)->ArgsProduct({ { 1000, 5000, 10000 }, { 0, 1 } })->Unit(benchmark::kMillisecond);

} // namespace
