#pragma once

// The GLES2 renderer: the only Rasterizer, drawing through OpenGL 2.1 level
// calls (entry points loaded by GLEW in `init`) and GLSL 1.20 programs.
//
// Every GPU-side object lives behind an RID of one of the owners below; the
// records refer to each other by RID and are released only through `free`.
// Program variants compile on first bind (ShaderGLES2); shading-language
// shaders are translated at the next `begin_frame`.
//
// Canvas drawing batches: the triangles of consecutive items that need the
// same GL state (program, uniforms, texture, blend, scissor) are collected
// with the item transform applied on the CPU and drawn with one call from a
// stream buffer when the state changes (see "Batching" in
// rasterizer_gles2_canvas.cpp). What cannot batch (lines, points, items with
// custom shaders or 2D lights) is drawn from client memory, one call per
// primitive. A primitive whose program variant failed to compile is skipped. Texture unit 0 holds the item's
// texture and stays the active unit between draws; custom textures take
// units 1 and up, the screen copy unit max - 1, the 2D light texture max - 2
// and the 2D shadow map max - 3.
//
// Everything runs on the one thread that owns the GL context; the
// constructor and destructor make no GL call.

#include "core/self_list.h"
#include "drivers/gles2/shader_compiler_gles2.h"
#include "drivers/gles2/shaders/canvas_shader_gles2.h"
#include "drivers/gles2/shaders/canvas_shadow_shader_gles2.h"
#include "drivers/gles2/shaders/copy_shader_gles2.h"
#include "drivers/gles2/shaders/material_shader_gles2.h"
#include "servers/visual/particle_system_sw.h"
#include "servers/visual/rasterizer.h"

#include <atomic>

class RasterizerGLES2 : public Rasterizer {
public:
	struct RenderTarget;

	struct Texture {
		uint32_t flags = 0;
		int width = 0, height = 0;             // reported size
		int alloc_width = 0, alloc_height = 0; // size of the GL storage
		Image::Format format = Image::FORMAT_GRAYSCALE;
		unsigned int target = 0x0DE1; // GL_TEXTURE_2D
		int gl_format = 0;            // pixel format of uploads
		int gl_internal_format = 0;
		int data_size = 0; // bytes of the last converted image, all levels
		bool has_alpha = false;
		bool compressed = false;
		int uploaded_size = 0; // bytes handed to GL by the last upload
		bool ignore_mipmaps = false;
		// The last upload left the mipmaps to be generated: they are made by
		// the first draw that may minify the texture (_texture_make_mipmaps),
		// and until then the texture is read through the filter it has
		// without them, which is what a magnified read uses anyway (a text
		// or a sprite drawn at its size never needs them). The mipmap
		// generator costs a software rasterizer a compile in every process.
		bool mipmaps_pending = false;
		uint8_t cube_faces = 0;    // bit per cube side uploaded since allocation
		uint32_t reload_owner = 0; // object instance ID
		StringName reload_method;
		Image images[6]; // kept copies, by cube side
		bool active = false;
		unsigned int tex_id = 0;
		RenderTarget *render_target = nullptr;
		// The texels GL holds, as RGBA8 rows, kept for small single-level 2D
		// images (at most TEXEL_PROBE_MAX texels) so the canvas can tell a
		// region of one opaque colour; empty otherwise. The last region
		// asked about (texel bounds, inclusive) and its answer are cached:
		// a style box asks about the same one every frame.
		Vector<uint8_t> probe_texels;
		int probe_width = 0, probe_height = 0;
		bool probe_opaque = false; // every texel's alpha is 255
		int probe_region[4] = { 0, 0, -1, -1 };
		bool probe_region_flat = false;
		uint32_t probe_region_rgba = 0;
		int probe_clear_region[4] = { 0, 0, -1, -1 }; // the last box _texture_region_clear scanned
		bool probe_region_clear = false;
		// The last boxes _texture_span_uniform scanned, replaced in turn: a
		// style box asks six questions every frame (its four edges along
		// their stretch, its centre along both axes).
		struct ProbeSpan {
			int box[4] = { 0, 0, -1, -1 };
			int axis = -1; // -1: empty
			bool uniform = false;
		};
		enum {
			PROBE_SPANS = 8,
		};
		ProbeSpan probe_spans[PROBE_SPANS];
		int probe_span_next = 0;
		uint32_t probe_generation = 0; // changes whenever the kept texels and their answers are forgotten
		void forget_probe_regions() {
			probe_generation++;
			probe_region[2] = probe_region[3] = -1;
			probe_clear_region[2] = probe_clear_region[3] = -1;
			for (ProbeSpan &span : probe_spans)
				span.axis = -1;
		}
	};
	enum {
		TEXEL_PROBE_MAX = 4096,
	};

	struct Shader {
		String vertex_code, fragment_code, light_code;
		int vertex_line_offset = 0, fragment_line_offset = 0, light_line_offset = 0;
		VisualServer::ShaderMode mode = VisualServer::SHADER_MATERIAL;
		uint32_t custom_code_id = 0;
		uint32_t version = 1;
		bool valid = false;
		bool has_alpha = false;
		bool allows_depth_prepass = true;
		bool uses_texscreen = false;
		bool uses_screen_uv = false;
		bool writes_vertex = false;
		bool uses_model_space = false; // its vertex code reads WORLD_MATRIX, MODELVIEW_MATRIX or a SRC_ value
		bool uses_tangents = false;    // its programs interpolate tangents
		bool uses_discard = false;
		bool uses_time = false;
		bool uses_normal = false;
		bool uses_texpixel_size = false;
		ShaderCompilerGLES2::UniformTable uniforms;
		StringName first_texture_uniform;
		Map<StringName, RID> default_textures;
		SelfList<Shader> dirty_entry;
		Shader()
		    : dirty_entry(this) {}
	};

	struct Material {
		struct UniformData {
			bool in_use = false;
			bool is_texture = false;
			Variant value;
			int index = -1;
		};
		bool flags[VisualServer::MATERIAL_FLAG_MAX];
		VisualServer::MaterialBlendMode blend_mode = VisualServer::MATERIAL_BLEND_MODE_MIX;
		VisualServer::MaterialDepthDrawMode depth_draw_mode = VisualServer::MATERIAL_DEPTH_DRAW_OPAQUE_ONLY;
		float line_width = 1.0;
		uint32_t synced_shader_version = 0;
		RID shader;
		Shader *shader_cache = nullptr;
		Map<StringName, UniformData> shader_params;
		uint64_t shader_cache_frame = 0;
		RID self; // the material's own handle
		Material() {
			for (int i = 0; i < VisualServer::MATERIAL_FLAG_MAX; i++)
				flags[i] = false;
			flags[VisualServer::MATERIAL_FLAG_VISIBLE] = true;
		}
	};

	struct RenderTarget {
		Texture *texture_ptr = nullptr;
		RID texture;
		unsigned int fbo = 0;
		unsigned int color = 0;
		unsigned int depth = 0;
		int width = 0, height = 0;
		uint64_t last_pass = 0;
	};

	struct ViewportData {
		unsigned int lum_fbo = 0;
		unsigned int lum_color = 0;
	};

	struct FrameBuffer {
		unsigned int fbo = 0;
		unsigned int color = 0;
		unsigned int depth = 0;
		int width = 0, height = 0;
		int scale = 1;
		bool active = false;
		int blur_size = 0;
		struct Blur {
			unsigned int fbo = 0;
			unsigned int color = 0;
		} blur[3];
		struct Luminance {
			int size = 0;
			unsigned int fbo = 0;
			unsigned int color = 0;
		};
		Vector<Luminance> luminance;
		unsigned int sample_fbo = 0;
		unsigned int sample_color = 0;
	};

	struct CanvasOccluder {
		unsigned int vertex_id = 0;
		unsigned int index_id = 0;
		bool index_32 = false; // more segments than 16-bit indices reach
		DVector<Vector2> lines;
		int len = 0; // points turned into geometry, two per segment
	};

	struct CanvasLightShadow {
		int size = 0;
		int height = 16;
		unsigned int fbo = 0;
		unsigned int rbo = 0;
		unsigned int depth = 0;
		unsigned int rgba = 0;
	};

	struct RenderInfo {
		uint32_t texture_mem = 0;
		uint32_t vertex_count = 0;
		uint32_t object_count = 0;
		uint32_t draw_calls = 0;
		uint32_t mat_change_count = 0;
		uint32_t surface_count = 0;
		uint32_t shader_change_count = 0;
	};

	// Mesh storage. Every drawable of the 3D scene is a Geometry; a mesh
	// surface packs its attributes into one interleaved vertex array (GL
	// buffers for static surfaces, client memory for surfaces that software
	// skinning or morphing rewrites per draw).
	struct Geometry {
		enum Type {
			GEOMETRY_INVALID,
			GEOMETRY_SURFACE,
			GEOMETRY_IMMEDIATE,
			GEOMETRY_PARTICLES,
			GEOMETRY_MULTISURFACE,
		};
		Type type;
		RID material;
		bool has_alpha = false;
		bool material_owner = false; // the material is freed when replaced
		// The record material was last found to name (see _found).
		mutable Rasterizer::FoundRecord found_material;
		explicit Geometry(Type p_type)
		    : type(p_type) {}
		virtual ~Geometry() {}
	};

	// Owner of per-instance drawing state (multimeshes, particles instances).
	struct GeometryOwner {
		virtual ~GeometryOwner() {}
	};

	struct Mesh;

	struct Surface : public Geometry {
		// Where an array type sits inside a vertex; all zero when absent.
		// For ARRAY_INDEX, `size` is the bytes of one index.
		struct ArrayData {
			uint32_t ofs = 0;
			uint32_t size = 0;
			uint32_t datatype = 0; // GL component type
			int count = 0; // components
			bool normalize = false;
			bool bind = false; // bound as a vertex attribute by the draw
		};
		struct MorphTarget {
			uint32_t configured_format = 0;
			uint8_t *array = nullptr; // array_len * morph_stride bytes
		};

		Mesh *mesh = nullptr;
		Array data; // the array set, kept only with keep_copies
		Array morph_data;
		ArrayData array[VisualServer::ARRAY_MAX];
		unsigned int vertex_id = 0; // 0: vertices in array_local
		unsigned int index_id = 0;
		uint8_t *array_local = nullptr;
		uint8_t *index_array_local = nullptr;
		Vector<AABB> bone_aabb; // per bone, the vertices it weighs on
		Vector<bool> bone_used;
		MorphTarget *morph_targets_local = nullptr;
		int morph_target_count = 0;
		AABB aabb;
		int array_len = 0;
		int index_array_len = 0; // 0: not indexed
		// Vertices held in array_local or the GL buffer: array_len, or
		// fewer where equal vertices were merged (see
		// _surface_merge_equal_vertices), and then weld_index holds the
		// array_len indices that give the sequence as given back.
		int stored_len = 0;
		uint16_t *weld_index = nullptr;
		int max_bone = 0;
		// Triangles whose three corners carry the same normal, as packed,
		// every one of them (see _surface_face_normals).
		bool face_normals = false;
		VisualServer::PrimitiveType primitive = VisualServer::PRIMITIVE_POINTS;
		uint32_t format = 0; // array types given
		uint32_t configured_format = 0; // array types packed; drawn only when equal to format
		int stride = 0;
		int morph_stride = 0; // position to UV2 of a morph target, same offsets
		uint32_t morph_format = 0;

		Surface()
		    : Geometry(GEOMETRY_SURFACE) {}
	};

	struct Mesh {
		Vector<Surface *> surfaces; // owned
		int morph_target_count = 0; // fixed once a surface exists
		VisualServer::MorphTargetMode morph_target_mode = VisualServer::MORPH_MODE_NORMALIZED;
		AABB custom_aabb; // replaces the computed box unless all zero
		uint64_t last_pass = 0;
	};

	// Skeletons: bone matrices of skinned meshes.
	struct Skeleton {
		struct Bone {
			// 4x4 column-major: element k of column c at 4c + k.
			float mtx[16] = { 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1 };
		};
		unsigned int tex_id = 0; // bone texture of the hardware path
		float pixel_size = 1.0; // 1 / texture width
		uint32_t version = 0;   // raised by every change of a bone
		Vector<Bone> bones;
		SelfList<Skeleton> dirty_list;
		Skeleton()
		    : dirty_list(this) {}
	};

	// Multimeshes and immediate geometry.
	struct MultiMeshSurface : public Geometry {
		Surface *surface = nullptr;
		MultiMeshSurface()
		    : Geometry(GEOMETRY_MULTISURFACE) {}
	};

	struct MultiMesh : public GeometryOwner {
		// 68 bytes: the instance matrix, 4x4 column-major (column c at
		// floats 4c..4c+3), then R, G, B, A bytes.
		struct Element {
			float matrix[16] = { 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1 };
			uint8_t color[4] = { 255, 255, 255, 255 };
		};
		AABB aabb; // given by the caller, never computed
		RID mesh;
		int visible = -1; // instances drawn; out of 0..count: all
		Vector<Element> elements;
		Vector<MultiMeshSurface> cache_surfaces;
		uint64_t last_pass = 0;
		// The frame of the last change to the instances, and the least
		// distance apart of any two instances' boxes (the surface's box
		// gap_box under each instance's matrix, in the multimesh's own
		// space), worked out when first asked after a change (see
		// _multimesh_instance_gap).
		uint64_t changed_frame = 0;
		bool gap_known = false;
		AABB gap_box;
		float gap = 0;
		// A box holding every instance's box (bound_box under each
		// instance's matrix, with room for the rounding of the products),
		// in the multimesh's own space; bound_finite false where an
		// instance's box is not finite. Made, as the gap, when first asked
		// once the instances stayed unchanged for a frame (see
		// _multimesh_all_in_view).
		bool bound_known = false, bound_finite = false;
		AABB bound_box;
		Vector3 bound_centre, bound_half;
	};

	struct Immediate : public Geometry {
		struct Chunk {
			RID texture;
			VisualServer::PrimitiveType primitive = VisualServer::PRIMITIVE_POINTS;
			Vector<Vector3> vertices;
			Vector<Vector3> normals;
			Vector<Plane> tangents;
			Vector<Color> colors;
			Vector<Vector2> uvs;
			Vector<Vector2> uvs2;
		};
		List<Chunk> chunks;
		bool building = false;
		uint32_t mask = 0; // array format bits in use by the chunk being built
		AABB aabb;
		Immediate()
		    : Geometry(GEOMETRY_IMMEDIATE) {}
	};

	// Particles: CPU-simulated emitters.
	struct Particles : public Geometry {
		ParticleSystemSW data;
		Particles()
		    : Geometry(GEOMETRY_PARTICLES) {}
	};

	struct ParticlesInstance : public GeometryOwner {
		RID particles; // not owned
		ParticleSystemProcessSW process_state;
		Transform transform;
		uint64_t last_process_frame = ~(uint64_t)0; // frame of the last simulation step
	};

	// Lights, light instances and sampled lights.
	struct ShadowBuffer;

	struct Light {
		VisualServer::LightType type = VisualServer::LIGHT_OMNI;
		float vars[VisualServer::LIGHT_PARAM_MAX];
		Color colors[3];
		bool shadow_enabled = false;
		RID projector;
		bool volumetric_enabled = false;
		VisualServer::LightOmniShadowMode omni_shadow_mode = VisualServer::LIGHT_OMNI_SHADOW_DEFAULT;
		VisualServer::LightDirectionalShadowMode directional_shadow_mode = VisualServer::LIGHT_DIRECTIONAL_SHADOW_ORTHOGONAL;
		float directional_shadow_param[3] = { 0.0, 0.5, 2.0 };
		Light();
	};

	struct LightInstance {
		RID light;
		// Cleared when the light is freed first: readers test it.
		Light *base = nullptr;
		Transform transform;
		CameraMatrix projection;
		Transform custom_transform[4];
		CameraMatrix custom_projection[4];
		float shadow_split[4] = { 0, 0, 0, 0 };
		CameraMatrix shadow_projection[4];
		Vector2 dp;
		uint16_t sort_key = 0;
		uint64_t last_pass = 0;
		ShadowBuffer *near_shadow_buffer = nullptr;
		// Where an omni or spot light's box lands on the screen this scene,
		// in normalised device coordinates (-1 to 1 each way); unset when
		// the box reaches the camera's plane. Past the box the light adds
		// nothing, so its additive draws are scissored to this.
		bool screen_bounds_valid = false;
		Vector2 screen_min, screen_max;
	};

	struct SampledLight {
		int w = 0, h = 0;
		unsigned int texture = 0;
		float multiplier = 1.0;
		bool is_float = false;
	};

	// Shadow maps.
	struct ShadowBuffer {
		int size = 0;
		unsigned int fbo = 0;
		unsigned int rbo = 0;
		unsigned int depth = 0;
		LightInstance *owner = nullptr;
		// The box of texels (x0, y0 to x1, y1, ends excluded) that may hold
		// something other than what a clear leaves: every texel outside it
		// was cleared and not drawn over since, so a pass clears only its
		// part of the box. The whole map once made (its first contents are
		// not known).
		int dirty[4] = { 0, 0, 0, 0 };
		bool init(int p_size, bool p_use_depth);
		void release();
	};

	// Environment and post-processing.
	struct Environment {
		VisualServer::EnvironmentBG bg_mode = VisualServer::ENV_BG_DEFAULT_COLOR;
		Variant bg_param[VisualServer::ENV_BG_PARAM_MAX];
		bool fx_enabled[VisualServer::ENV_FX_MAX];
		Variant fx_param[VisualServer::ENV_FX_PARAM_MAX];
		Environment();
	};

	// Scene render list: the per-light elements made of drawable records
	// and the three sort orders.
	struct RenderList {
		enum {
			MAX_LIGHTS = 4,
			SORT_FLAG_SKELETON = 1,
			SORT_FLAG_INSTANCING = 2,
		};
		static int max_elements;

		// For the cut of its additive draws: the element's world box
		// (_element_world_box) and where it lands on the screen
		// (_project_box), worked out once when the element is added with
		// its lights, for the camera of that time.
		enum ScreenBox : uint8_t {
			SCREEN_BOX_UNKNOWN, // not worked out: the pass does it
			SCREEN_BOX_NONE, // no box its vertices keep to
			SCREEN_BOX_OFF_SCREEN, // a box, not projected (it reaches behind the camera)
			SCREEN_BOX_ON_SCREEN, // a box, from screen_lo to screen_hi
		};
		// What belongs to an instance's surface rather than to one light's
		// draw of it: one View for the element of the first light and
		// every further light's copy of it.
		struct alignas(64) View {
			// With RUN_VIEW_MADE: the camera's inverse times the
			// instance's transform, in the columns the program takes,
			// made when the element was added. A run uploads it from here
			// for every light's pass instead of making it again; the
			// views of a list lie side by side in the order their first
			// elements were added.
			float modelview[16];
			// The second line is written only where it is used: the
			// skeleton with SORT_FLAG_SKELETON, the boxes when the
			// element is added with lights (stamped with the list's
			// generation and the camera's version; a stamp of another
			// list, scene or camera reads as SCREEN_BOX_UNKNOWN).
			const Skeleton *skeleton = nullptr;
			uint64_t box_generation = 0;
			uint32_t box_camera_version = 0;
			ScreenBox screen_box = SCREEN_BOX_UNKNOWN;
			AABB world_box;
			Vector2 screen_lo, screen_hi;
		};
		static_assert(offsetof(View, skeleton) == 64 && sizeof(View) == 128, "a view's matrix fills its first line, the rest its second");

		// An element is one cache line (the pool starts on one): what the
		// sorts, the forward walk and a run read of one light's draw. A
		// run of draws reads the element and its view's matrix, never the
		// instance.
		struct alignas(64) Element {
			const InstanceData *instance = nullptr;
			const Geometry *geometry = nullptr;
			const Geometry *geometry_key = nullptr;
			const Material *material = nullptr;
			const GeometryOwner *owner = nullptr;
			// Its own, or for a further light's element the first's (as
			// is its drawn-once flag, by the view's place in the list).
			View *view = nullptr;
			// Ties between equal sort keys, materials and geometries break on
			// this, the order of addition in the scene, so that frames and
			// tests do not depend on where the allocator put the records.
			uint32_t order = 0;
			float depth = 0;
			uint16_t light = 0xFFFF; // sort_key of the light instance, 0xFFFF none
			uint8_t light_type = 0;  // bits 0-1 kind (3 none), 2 linear attenuation, 3 shadow, 4 PSSM, 5 PSSM4, 6 not directional
			uint8_t sort_flags = 0;  // SORT_FLAG_SKELETON exactly where the view holds a skeleton
			bool mirror = false;
			// What a run needs of the instance, read when the element is
			// added (RUN_*), so that a run never loads the instance.
			uint8_t run_flags = 0;
			const Skeleton *skeleton() const { return (sort_flags & SORT_FLAG_SKELETON) ? view->skeleton : nullptr; }
			// Light, then light kind, then skeleton/instancing flags in the
			// high byte: one unsigned comparison groups all three.
			uint32_t sort_key() const { return (uint32_t)light | ((uint32_t)light_type << 16) | ((uint32_t)sort_flags << 24); }
		};
		static_assert(sizeof(Element) == 64, "an element is one cache line");
		enum {
			RUN_PLAIN = 1, // no depth scale, billboard, morph or sampled light
			RUN_BAKED = 2, // a baked light (its first draw binds it)
			RUN_VIEW_MADE = 4, // modelview holds the scene camera's product
		};

		// Raw memory of the pool: element_pool is its first cache line.
		void *element_memory = nullptr;
		Element *element_pool = nullptr;
		int max_elements_made = 0; // the pool's size, for its release
		Element **elements = nullptr;
		int element_count = 0;
		// The views, and whether each view's elements have been drawn
		// once, side by side: the flags of a frame's elements stay in the
		// cache, where the elements' own lines do not.
		View *views = nullptr;
		bool *drawn = nullptr;
		int view_count = 0;
		// Counts the list's fillings (clear starts the next; a view is
		// made with 0), so that a view's stamped boxes are known to be
		// this filling's.
		uint64_t generation = 0;
		// The opaque sort's working space, max_elements of each: the
		// elements counted out into their groups, and each one's group.
		Element **sort_scratch = nullptr;
		uint8_t *sort_groups = nullptr;
		// More sort keys than this in one list: the whole list is sorted.
		enum { SORT_GROUPS_MAX = 64 };

		void clear() {
			element_count = 0;
			view_count = 0;
			generation++;
		}
		void init();
		void _free_pool();
		// An element with a view of its own, not drawn yet.
		Element *add_element() {
			if (element_count >= max_elements)
				return nullptr;
			Element *e = &element_pool[element_count];
			elements[element_count++] = e;
			drawn[view_count] = false;
			e->view = &views[view_count++];
			return e;
		}
		// A copy of p_of (an element of this list) for a further light,
		// sharing its view and drawn-once flag.
		Element *add_copy(const Element *p_of) {
			if (element_count >= max_elements)
				return nullptr;
			Element *e = &element_pool[element_count];
			elements[element_count++] = e;
			*e = *p_of;
			return e;
		}
		bool &drawn_of(const Element *p_element) { return drawn[p_element->view - views]; }
		bool drawn_of(const Element *p_element) const { return drawn[p_element->view - views]; }
		// The view's boxes, when they were stamped in this filling for the
		// camera of p_camera_version; SCREEN_BOX_UNKNOWN otherwise.
		ScreenBox screen_box_of(const Element *p_element, uint32_t p_camera_version) const {
			const View *v = p_element->view;
			return v->box_generation == generation && v->box_camera_version == p_camera_version ? v->screen_box : SCREEN_BOX_UNKNOWN;
		}
		void sort_mat_light_type_flags();
		void sort_z();
		void sort_mat_geom();
		RenderList() {}
		RenderList(const RenderList &) = delete;
		RenderList &operator=(const RenderList &) = delete;
		~RenderList();
	};

private:
	static RasterizerGLES2 *_singleton;

	// Scene state, built between begin_scene and end_scene.
	enum {
		MAX_SCENE_LIGHTS = 2048,
	};
	uint64_t scene_pass = 1;
	uint32_t camera_version = 1; // counts set_camera calls
	Environment *current_env = nullptr;
	ViewportData *current_vd = nullptr;
	VisualServer::ScenarioDebugMode current_debug = VisualServer::SCENARIO_DEBUG_DISABLED;
	Transform camera_transform;
	Transform camera_transform_inverse;
	ShaderGLES2::ColumnLanes camera_inverse_lanes; // of camera_transform_inverse
	CameraMatrix camera_projection;
	Plane camera_plane;
	float camera_z_far = 0;
	float camera_z_near = 0;
	bool camera_ortho = false;
	LightInstance *light_instances[MAX_SCENE_LIGHTS];
	int light_instance_count = 0;
	LightInstance *directional_lights[RenderList::MAX_LIGHTS];
	int directional_light_count = 0;
	RenderList opaque_render_list;
	RenderList alpha_render_list;
	bool texscreen_used = false;
	bool cull_front = true;
	uint32_t element_order = 0; // next RenderList::Element::order

	// Forward pass: GL state cached between elements, and the per-element
	// set-up and draw calls.
	Transform pass_view_inverse; // the forward pass's camera inverse
	// Set by the forward pass before it draws a multimesh surface: the
	// pass's frustum in world space (planes pointing out) and the element's
	// world transform, so that an instance whose box lies wholly outside is
	// not drawn. No planes: every instance is drawn.
	struct InstanceCull {
		Plane planes[6];
		int plane_count = 0;
		Transform world;
	} instance_cull;
	// Set beside instance_cull where the program takes its instances in
	// camera space (INSTANCE_IN_VIEW): the element's modelview (the pass's
	// camera inverse times the element's transform), column-major, by which
	// each instance's matrix is multiplied before it is handed over.
	struct InstanceView {
		bool on = false;
		float modelview[16] = {};
	} instance_view;
	bool instance_products = true; // off only to compare the pictures
	// Set beside instance_cull where a multimesh's instances may be drawn
	// nearest first (see _multimesh_nearest_first): the pass's view of the
	// element's space, and for a pass that writes colour (apart) the
	// projection, the viewport's size and the depth buffer's bits that
	// bound how close two instances' fragments may come in depth.
	struct InstanceOrder {
		bool on = false;
		bool apart = false;
		Transform view;
		CameraMatrix projection;
		int width = 0, height = 0, depth_bits = 0;
	} instance_order;
	bool multimesh_orders_free = true; // off only to compare the pictures
	uint32_t multimesh_nearest_first_draws = 0; // ever: the multimesh draws taken nearest first
	uint32_t multimesh_all_in_draws = 0; // ever: the multimesh draws whose instances were kept untested
	int *instance_order_scratch = nullptr;
	int instance_order_scratch_size = 0;
	void *instance_depth_scratch = nullptr; // the sort's keys
	int instance_depth_scratch_size = 0;
	void _multimesh_changed(MultiMesh *p_multimesh) {
		p_multimesh->gap_known = false;
		p_multimesh->bound_known = false;
		p_multimesh->changed_frame = frame;
	}
	bool _multimesh_all_in_view(MultiMesh *p_multimesh, const AABB &p_box, const InstanceCull &p_cull);
	float _multimesh_instance_gap(MultiMesh *p_multimesh, const AABB &p_box);
	bool _multimesh_nearest_first(MultiMesh *p_multimesh, const Surface *p_surface, int *r_order, int p_drawn);
	bool current_depth_test = true;
	bool current_depth_mask = true;
	int current_blend_mode = VisualServer::MATERIAL_BLEND_MODE_MIX; // with BLEND_WITHOUT_ALPHA
	static const int BLEND_WITHOUT_ALPHA = 0x100;                    // the source alpha's factor left out
	bool texscreen_copied = false;
	int restore_tex_unit = 0;
	unsigned int restore_tex_id = 0;
	bool _env_fx(VisualServer::EnvironmentFx p_fx) const;
	Color _scene_color(const Color &p_color) const;
	int _material_texture_unit_limit() const;
	bool _setup_material(Material *p_material, bool p_opaque_pass, bool p_fragment_light, bool p_additive);
	void _setup_light(uint16_t p_light);
	Error _blend_morphs(const Surface *p_surface, const float *p_weights, bool p_keep_bones);
	Error _setup_geometry(const Geometry *p_geometry, const Skeleton *p_skeleton, const float *p_morphs);
	// p_batch_view_inverse: the pass's camera inverse for a particles element
	// drawn in one batch (see particle_batch), its program bound;
	// p_batch_order: the order of its quads (only farthest first changes
	// the picture where the order can, see _particle_fragments_alike and
	// _particle_blend_commutes).
	void _render(const Geometry *p_geometry, const GeometryOwner *p_owner, const Transform *p_batch_view_inverse = nullptr, bool p_batch_tangents = false, ParticleSystemDrawInfoSW::Order p_batch_order = ParticleSystemDrawInfoSW::ORDER_DEPTH);
	void _draw_primitive(int p_points, const Vector3 *p_vertices, const Vector3 *p_normals, const Color *p_colors, const Vector3 *p_uvs, const Plane *p_tangents);
	void _set_forward_blend(int p_mode, bool p_alpha_pass, bool p_opaque_alpha = false);
	void _reset_forward_blend();
	void _bind_texture_on_unit(RID p_texture, int p_unit);
	void _draw_tex_bg();
	void _render_list_forward(RenderList *p_render_list, const Transform &p_view_transform, const Transform &p_view_transform_inverse, const CameraMatrix &p_projection, bool p_reverse_cull, bool p_fragment_light, bool p_alpha_pass);
	void _forward_scissor(const RenderList *p_list, const RenderList::Element *p_e, bool p_additive, bool p_fragment_light, const int32_t *p_viewport, bool p_scissoring, const int32_t *p_scissor_rect, bool &r_cut, bool &r_keep, int32_t *r_rect) const;
	// A run: the elements after one the forward pass has just drawn that
	// it would draw with the same program, material, geometry, light and
	// states, each with nothing but its own matrices and its draw (see
	// _forward_run). Their matrices are made first, FORWARD_RUN_MAX at a
	// time, so that between two draws the driver runs nothing but its own
	// code for the matrix and the draw.
	enum { FORWARD_RUN_MAX = 64 };
	static bool _forward_run_instance(const InstanceData *p_instance, bool p_additive);
	static uint8_t _forward_run_flags(const InstanceData *p_instance);
	bool _forward_run_starts(const RenderList::Element *p_e, bool p_additive) const;
	int _forward_run(const RenderList *p_list, int p_first, const Transform &p_view_transform_inverse, bool p_views_made, bool p_additive, bool p_fragment_light, const int32_t *p_viewport, bool p_scissoring, const int32_t *p_scissor_rect);
	// camera_version at begin_scene: elements added under that camera
	// make their modelview (RUN_VIEW_MADE); a set_camera after it turns
	// that off for the scene.
	uint32_t element_views_version = 0;
	bool forward_runs = true;       // off only to compare the pictures
	bool attributes_widened = true; // off only to compare the pictures
	uint32_t forward_run_draws = 0; // ever: the draws made in runs

	void _refresh_shader_cache(Material *p_material, bool p_note_texscreen);
	void _light_screen_bounds(LightInstance *p_light);
	bool _project_box(const AABB &p_box, const Transform &p_to_view, Vector2 &r_min, Vector2 &r_max) const;
	bool _shadow_pass_reach(const Transform &p_camera_inverse, const CameraMatrix &p_projection, const int32_t *p_rect, int32_t *r_box) const;
	bool _element_world_box(const RenderList::Element *p_element, AABB &r_box) const;
	bool _lit_screen_bounds(const LightInstance *p_light, const AABB &p_box, Vector2 &r_min, Vector2 &r_max) const;
	// The pixels an additive draw's own scissor must leave out to be worth
	// a scissor change (see _render_list_forward): a 64x64 block.
	static const int64_t SCISSOR_MIN_SAVED = 64 * 64;
	void _add_geometry(const Geometry *p_geometry, const InstanceData *p_instance, const Geometry *p_geometry_cmp, const GeometryOwner *p_owner);

	uint8_t *skinned_buffer = nullptr;
	int skinned_buffer_size = 0;
	// The skinned copies of a frame, so that an instance drawn by several
	// elements (a pass per light, the shadow passes) is skinned once: they
	// fill skinned_buffer from its start, each found by its surface and
	// skeleton in a small open-addressed table and valid while its fill
	// lasts and its skeleton's bones are unchanged. The frame's start, a copy that does
	// not fit what is left, and a morph blend (which takes the buffer from
	// its start) begin a new fill.
	struct SkinnedCopy {
		const Surface *surface = nullptr;
		const Skeleton *skeleton = nullptr;
		uint32_t bones_version = 0; // the skeleton's version when skinned
		uint32_t fill = 0;          // the fill it belongs to; 0 none
		int offset = 0;             // in skinned_buffer
		int stride = 0;
	};
	enum {
		SKINNED_COPY_SLOT_BITS = 8,
		SKINNED_COPY_SLOTS = 1 << SKINNED_COPY_SLOT_BITS,
	};
	SkinnedCopy skinned_copies[SKINNED_COPY_SLOTS];
	uint32_t skinned_fill = 1;
	int skinned_fill_top = 0; // bytes of skinned_buffer the fill holds
	void _skinned_copies_clear();
	int max_render_elements = 4096;

	int shadow_filter = 1;
	bool use_fp16_fb = true;
	bool use_fast_texture_filter = false;
	bool fragment_lighting = true;
	float anisotropic_level = 4.0;
	float shader_time_rollback = 300;
	int max_texture_size = 0;
	int max_texture_units = 0;

	RID_Owner<Texture> texture_owner;
	// Frees every resource p_owner still holds, at shut-down.
	template <class T>
	void _free_owned(RID_Owner<T> &p_owner);
	// The handles free() has been given, by every renderer of the
	// process (one that is gone freed all of its own), counted up to
	// FOUND_NONE, where records stop being kept: a FoundRecord of another
	// count may name a record since freed.
	enum : uint32_t { FOUND_NONE = 0xFFFFFFFF };
	static std::atomic<uint32_t> freed_handles;
	// The record p_rid names in p_owner: r_found's where it was found
	// under this handle and no handle has been freed since, else
	// p_owner.get's (with its report of a handle it does not hold), kept
	// in r_found when there is one.
	template <class T>
	T *_found(RID_Owner<T> &p_owner, const RID &p_rid, Rasterizer::FoundRecord &r_found) {
		const uint32_t frees = freed_handles.load(std::memory_order_relaxed);
		if (r_found.record && r_found.id == p_rid.get_id() && r_found.frees == frees)
			return static_cast<T *>(r_found.record);
		T *record = p_owner.get(p_rid);
		if (record && frees != FOUND_NONE) {
			r_found.record = record;
			r_found.id = p_rid.get_id();
			r_found.frees = frees;
		}
		return record;
	}
	RID_Owner<Shader> shader_owner;
	SelfList<Shader>::List shader_update_list;
	RID_Owner<Material> material_owner;
	RID_Owner<ViewportData> viewport_data_owner;
	RID_Owner<RenderTarget> render_target_owner;
	RID_Owner<CanvasOccluder> canvas_occluder_owner;
	RID_Owner<CanvasLightShadow> canvas_light_shadow_owner;

	// Mesh storage.
	RID_Owner<Mesh> mesh_owner;
	Error _surface_set_arrays(Surface *p_surface, uint8_t *p_mem, uint8_t *p_index_mem, const Array &p_arrays, bool p_main);
	void _surface_release(Surface *p_surface);
	void _surface_merge_equal_vertices(Surface *p_surface, uint8_t *p_vertices);
	static bool _surface_face_normals(const Surface *p_surface, const uint8_t *p_vertices, const uint8_t *p_indices);
	bool merge_equal_vertices = true; // off only to compare the pictures

	// Skeletons.
	RID_Owner<Skeleton> skeleton_owner;
	SelfList<Skeleton>::List skeleton_dirty_list;
	void _update_skeleton_textures();

	// Release and video-memory reload of the geometry records above.
	bool _free_geometry_storage(RID p_rid);
	void _reload_geometry_storage();

	// Multimeshes and immediate geometry.
	RID_Owner<MultiMesh> multimesh_owner;
	RID_Owner<Immediate> immediate_owner;
	Vector3 chunk_normal;
	Plane chunk_tangent;
	Color chunk_color = Color(1, 1, 1, 1);
	Vector2 chunk_uv;
	Vector2 chunk_uv2;

	// Particles.
	RID_Owner<Particles> particles_owner;
	RID_Owner<ParticlesInstance> particles_instance_owner;
	ParticleSystemDrawInfoSW particle_draw_info;
	// A system's quads in one draw: each corner comes in the pass's camera
	// space, its particle's transform and the camera's inverse applied once
	// a particle on this side (USE_VIEW_SPACE_VERTICES), with the quad's
	// normal, colour and tangent in the same space for the programs that
	// read them (the arrays a program's linker dropped are left out); the
	// uvs are the same every frame. Each quad is its two triangles' six
	// corners, drawn without indices. The quads' triangles keep their
	// order: the pictures of one draw per particle, within rounding. A
	// material whose vertex code reads the model's own space (WORLD_MATRIX,
	// MODELVIEW_MATRIX, the SRC_ values) would not find it, so its
	// particles are drawn one by one.
	// The room a corner takes with every field; fewer fields are packed
	// closer.
	struct ParticleBatchVertex {
		float vertex[4]; // w = 1
		float normal[3];
		float color[4];
	};
	static_assert(sizeof(ParticleBatchVertex) == 44, "tightly packed: 11 floats");
	ParticleBatchVertex *particle_batch = nullptr; // six a particle, for the largest system drawn
	float *particle_batch_tangents = nullptr;      // four floats a corner, beside particle_batch
	float *particle_batch_uvs = nullptr;           // two floats a corner, the same for every quad
	bool particle_batch_uvs_pattern = true;        // false once a batch left triangles out of them
	int particle_batch_capacity = 0;               // particles particle_batch holds
	// Where a batch's corners land, for a pass whose pixels are each one
	// sample at its centre: a triangle whose area reaches no pixel centre
	// makes no fragment, and is left out of the batch (see
	// ParticleSystemDrawInfoSW::batch_keep). Set by _render_list_forward
	// for the batch it draws.
	ParticleSystemDrawInfoSW::BatchScreen particle_screen;
	bool particle_screen_on = false;
	int particle_subpixel_bits = 0;
	uint32_t particle_batch_triangles_left_out = 0; // ever
	bool particles_batched = true;                 // off only to compare the two pictures
	bool particle_orders_free = true;              // off (always farthest first) likewise
	bool particle_triangles_left_out = true;       // off (every triangle drawn) likewise
	uint32_t particle_batch_draws = 0;             // systems drawn in one call, ever
	uint32_t particle_batch_nearest_first = 0;     // of them, drawn nearest first
	uint32_t particle_batch_index_order = 0;       // of them, drawn in index order
	bool _particles_draw_batched(const Geometry *p_geometry, const Material *p_material) const;
	bool _particle_fragments_alike(const Material *p_material) const;
	static bool _particle_blend_commutes();
	// p_view_inverse: the pass's camera inverse when drawn in one batch;
	// p_order: the order prepared (a batch in the rough order goes
	// nearest first: it is allowed only where the order changes no pixel).
	void _draw_particles(const Particles *p_particles, const ParticleSystemDrawInfoSW *p_info, const Transform *p_view_inverse, bool p_tangents, ParticleSystemDrawInfoSW::Order p_order = ParticleSystemDrawInfoSW::ORDER_DEPTH);
	// Returns the triangles written, which take 3 corners each; r_left_out
	// counts those left out (p_keep: with a screen, the table's
	// batch_keep or a copy of it). EXTRA: tangents or uvs may be written (else
	// neither is, whatever p_tangents and r_uvs say).
	template <bool NORMAL, bool COLOR, bool EXTRA>
	static int _particle_batch_fill(float *r_vertices, float *r_tangents, float *r_uvs, const ParticleSystemDrawInfoSW *p_info, int p_amount, bool p_tangents, bool p_nearest_first, const uint8_t *p_keep, uint32_t &r_left_out);
	// The quads hidden by nearer ones (see there).
	const uint8_t *_particle_keep_unhidden(const ParticleSystemDrawInfoSW *p_info, int p_amount, bool p_fragments_alike);
	bool _particle_fragments_kept(const Material *p_material, bool p_blending) const;
	uint8_t particle_keep[ParticleSystemSW::MAX_PARTICLES];
	int32_t particle_cell_at[ParticleSystemSW::MAX_PARTICLES]; // each quad's first centre in particle_nearest
	float *particle_nearest = nullptr; // the nearest depth at each centre, a grid over the quads' centres
	int64_t particle_nearest_capacity = 0;

	unsigned int base_framebuffer = 0;
	unsigned int gui_quad_buffer = 0;
	unsigned int white_tex = 0;
	RID canvas_shadow_blur;
	bool initialized = false;

	FrameBuffer framebuffer;
	RenderTarget *current_rt = nullptr;
	bool current_rt_transparent = false;
	bool current_rt_vflip = false;
	VisualServer::ViewportRect viewport;
	Vector2 window_size;
	bool using_canvas_bg = false;

	RenderInfo render_info;
	uint64_t frame = 0;
	double last_time = 0;
	double time_delta = 0;
	bool draw_next_frame = false;
	bool keep_copies;
	bool use_reload_hooks;

	// Canvas state, reset by canvas_begin.
	float canvas_opacity = 1.0;
	VisualServer::MaterialBlendMode canvas_blend_mode = VisualServer::MATERIAL_BLEND_MODE_MIX;
	Color canvas_modulate = Color(1, 1, 1, 1);
	bool canvas_use_modulate = false;
	Transform canvas_transform;
	RID canvas_last_texture;
	// While commands play into the open batch, a change of canvas texture
	// binds nothing (each batch binds its own texture when it is drawn):
	// canvas_gl_texture is then what unit 0 still has bound, and drawing the
	// batches binds canvas_last_texture again (_canvas_batch_flush_triangles)
	// before anything else reads the binding.
	bool canvas_texture_lagging = false;
	RID canvas_gl_texture;
	CanvasItemMaterial *canvas_last_material = nullptr;
	bool canvas_texscreen_used = false;
	bool canvas_uses_texpixel_size = false;
	bool rebind_texpixel_size = false;
	Vector2 normal_flip;
	// Whether the canvas program samples the texture as a distance field,
	// and whether GL_BLEND is on (canvas_begin turns it on).
	bool canvas_distance_field = false;
	bool canvas_blend_enabled = true;
	// Constant colour (attribute 3) of the next primitive without colours.
	Color canvas_color = Color(1, 1, 1, 1);

	// Canvas batch: triangles waiting for one draw, positions already in
	// canvas space. Empty outside canvas_render_items.
	struct CanvasBatchVertex {
		float x, y; // attribute 0
		float u, v; // attribute 4
		float r, g, b, a; // attribute 3
	};
	static_assert(sizeof(CanvasBatchVertex) == 32, "the stream buffer's stride");
	// Indices are 16-bit: a batch that would pass this many vertices is drawn
	// first. Polygons of more points than CANVAS_BATCH_MAX_POLYGON are drawn
	// on their own.
	enum {
		CANVAS_BATCH_MAX_VERTICES = 65536,
		CANVAS_BATCH_MAX_POLYGON = 4096,
	};
	bool canvas_batching = true;
	// Flat opaque regions of a texture drawn as colour (see
	// _canvas_draw_flat_center); off only to compare the two pictures.
	bool canvas_flat_regions = true;
	bool canvas_opaque_unblended = true; // off only to compare the two pictures
	// Set while the commands of a batchable item play: the primitives go to
	// the batch instead of GL.
	bool canvas_batch_open = false;
	unsigned int canvas_batch_vbo = 0, canvas_batch_ibo = 0;
	// The playing item's transform and the extra transform of its commands;
	// whether the program's matrix uniforms hold them (else identity or
	// another item's).
	Matrix32 canvas_batch_xform, canvas_batch_extra;
	bool canvas_batch_extra_identity = true;
	bool canvas_batch_xform_uploaded = false;
	// How the batch's textured triangles may be sampled. A quad whose
	// vertices sit on whole pixels with texel coordinates their pixel
	// coordinates plus a whole offset samples every pixel at a texel's
	// centre, where a linear filter (and the mipmap level a 1:1 footprint
	// selects) returns that texel: such a batch is drawn with the nearest
	// filter, which a software rasterizer reads far more cheaply.
	enum CanvasBatchSampling {
		CANVAS_SAMPLING_ANY,      // nothing textured yet
		CANVAS_SAMPLING_TEXEL,    // every textured quad is texel-aligned
		CANVAS_SAMPLING_FILTERED, // as the texture says
	};
	// A nearest batch of at least this many pixels is drawn on its own when a
	// filtered quad follows; a smaller one is drawn filtered with it.
	static constexpr float CANVAS_TEXEL_SPLIT_AREA = 1024;
	// A flat centre of fewer pixels in the viewport than this is sampled in
	// the batch with its box's edges (see _canvas_draw_flat_center).
	static constexpr float CANVAS_FLAT_MIN_AREA = 4096;
	// Two batches of two textures can wait at once: icons and text of a
	// list alternate textures row by row, and would otherwise cost a draw
	// each. One is drawn before the other; a triangle that joins the one
	// drawn first (after triangles of the other came) must meet none of the
	// other's, whose boxes are kept for that, up to CANVAS_BATCH_MAX_BOXES
	// (past that their union stands for them). A box that neighbours the one
	// kept last (the next glyph of a text, the next part of a style box) is
	// merged into it when their union covers little more than the two: a
	// button's label is one box, not one a glyph, and a panel of buttons
	// stays two batches. The boxes are looked up a group of
	// CANVAS_BATCH_BOX_GROUP at a time through the group's union.
	enum {
		CANVAS_BATCH_MAX_BOXES = 1024,
		CANVAS_BATCH_BOX_GROUP = 32,
	};
	struct CanvasBatch {
		CanvasBatchVertex *vertices = nullptr;
		uint16_t *indices = nullptr;
		int vertex_count = 0, vertex_capacity = 0;
		int index_count = 0, index_capacity = 0;
		CanvasBatchSampling sampling = CANVAS_SAMPLING_ANY;
		float texel_area = 0;                  // pixels of its quads while sampling is TEXEL
		RID texture;                           // invalid: the white texture
		int texel_width = 0, texel_height = 0; // canvas_texel_width of its texture
		bool base_level = true;                // no textured triangle minifies (see canvas_mip_width)
		bool opaque = true;                    // every triangle writes alpha 1 by mixing (see _canvas_batch_draw)
		Rect2 box;                             // union of its triangles' boxes
		Rect2 boxes[CANVAS_BATCH_MAX_BOXES];   // each covers one or more of its triangles
		Rect2 box_groups[CANVAS_BATCH_MAX_BOXES / CANVAS_BATCH_BOX_GROUP]; // union of each group of boxes
		int box_count = 0;                     // boxes kept
		bool boxes_full = false;               // a triangle came past the last box: only the union holds
		bool finite = true;                    // every position finite (see CANVAS_IN_CANVAS_MIN_VERTICES)
		uint64_t stamp = 0;                    // changes whenever its triangles do
	};
	// A box in canvas space that meets nothing of batch canvas_clear_batch
	// while that batch's stamp is canvas_clear_stamp: a box inside it meets
	// nothing of it either (see _canvas_batch_box_meets_known).
	Rect2 canvas_clear_box;
	int canvas_clear_batch = -1;
	uint64_t canvas_clear_stamp = 0;
	// What _canvas_batch_style_stretch worked out for the pieces of the last
	// style box it added (its eight sides and corners, and its centre apart)
	// from their texture coordinates and their sizes once placed: each
	// piece's texture coordinates, its area of nearest texels (-1 where it
	// needs the filter) and whether it is magnified. Kept only for pieces
	// placed on whole pixels within the range of texel alignment, where those
	// answers are the same for the same piece moved by whole pixels: the
	// buttons of a panel ask them once. Good for the textures and the state
	// in `key` while canvas_begin does not forget them.
	struct CanvasStylePiece {
		float source[4];  // as given: x, y, width, height
		float extent[2];  // right less left, bottom less top, once placed
		Vector2 uvs[4];
		float texel_area;
		bool magnified;
		bool known = false;
	};
	struct CanvasStyleShape {
		struct Key {
			uint64_t texture = 0; // the bound canvas texture's RID
			const Texture *span_texture = nullptr;
			uint32_t flags = 0, generation = 0; // of span_texture
			float tex_size[2] = { 0, 0 };
			int texel_size[2] = { 0, 0 }, mip_size[2] = { 0, 0 };
			bool operator==(const Key &p_other) const {
				return texture == p_other.texture && span_texture == p_other.span_texture && flags == p_other.flags && generation == p_other.generation && tex_size[0] == p_other.tex_size[0] && tex_size[1] == p_other.tex_size[1] && texel_size[0] == p_other.texel_size[0] && texel_size[1] == p_other.texel_size[1] && mip_size[0] == p_other.mip_size[0] && mip_size[1] == p_other.mip_size[1];
			}
		};
		Key key;
		CanvasStylePiece pieces[8];
		void forget() {
			key = Key();
			for (CanvasStylePiece &piece : pieces)
				piece.known = false;
		}
	};
	CanvasStyleShape canvas_style_shapes[2]; // the sides and corners, the centre
	CanvasBatch canvas_batches[2];
	// A batch of at least this many vertices, every position finite, is drawn
	// by the program variant that leaves out the modelview and extra
	// products (identity for a batch; each product of a finite position with
	// the identity is that position exactly) and takes of the projection
	// (canvas_transform, a scale and a move of x and y) its four terms that
	// are not zeros. Switching programs for the
	// draw and back costs more than the products of a few vertices.
	enum {
		CANVAS_IN_CANVAS_MIN_VERTICES = 256,
	};
	bool canvas_in_canvas_program = true; // off only to compare the two pictures
	bool canvas_batch_fast_quads = true;  // off only to compare the two pictures (see _canvas_batch_moved_quad)
	bool canvas_batch_rect_runs = true;   // off only to compare the two pictures (see _canvas_batch_rect_run, _canvas_batch_style_stretch)
	bool canvas_batch_lagging_binds = true; // off only to compare the two pictures (see canvas_texture_lagging)
	int canvas_batch_current = 0;   // the batch primitives are added to
	int canvas_batch_first = 0;     // the batch drawn first
	bool canvas_batch_pairs = true; // off only to compare the two pictures
	// The bound canvas texture's storage size when its filters are not
	// nearest already and a texel-aligned quad may sample it nearest; 0
	// otherwise.
	int canvas_texel_width = 0, canvas_texel_height = 0;
	bool canvas_texel_exact = true;  // off only to compare the two pictures
	bool canvas_texel_spans = true;  // off only to compare the two pictures (see _canvas_quad_span_area)
	// Mipmaps matter only where a texture is minified. Where every pixel of
	// a triangle steps at most one texel along each screen axis (a sprite
	// drawn at its size or larger, turned or not), GL takes the texture as
	// magnified and samples the base level with the magnification filter:
	// a batch of only such triangles is drawn with that filter as its
	// minification filter too, which gives the same pixels while a software
	// rasterizer skips the level of detail of every pixel quad. The bound
	// texture's storage size when that can apply (a mipmapped 2D texture,
	// linear magnification, no anisotropy), else 0.
	int canvas_mip_width = 0, canvas_mip_height = 0;
	bool canvas_base_level = true;      // off only to compare the two pictures
	uint32_t canvas_base_level_draws = 0; // batches drawn from the base level since canvas_begin
	uint32_t canvas_texel_draws = 0; // batches drawn nearest since canvas_begin
	uint32_t canvas_centres_skipped = 0; // style box centres of alpha 0 not drawn since canvas_begin
	uint32_t canvas_opaque_draws = 0;    // batches drawn without blending since canvas_begin
	uint32_t canvas_in_canvas_draws = 0; // batches drawn by the in-canvas variant since canvas_begin
	// Lines of a batched item wait in their own list and are drawn together
	// (one GL_LINES draw with the white texture) after the triangles of the
	// batch. That changes no pixel as long as no triangle that comes after a
	// line in the commands covers it: a triangle whose box meets a waiting
	// line's box first draws the batch and the lines. Only lines placed by
	// translations wait (their positions are then the same floats the
	// vertex program gives), all of one width, at most
	// CANVAS_MAX_PENDING_LINES.
	enum {
		CANVAS_MAX_PENDING_LINES = 64,
	};
	CanvasBatchVertex canvas_lines[CANVAS_MAX_PENDING_LINES * 2];
	Rect2 canvas_line_boxes[CANVAS_MAX_PENDING_LINES]; // pixels each may touch
	Rect2 canvas_lines_box;                            // their union
	int canvas_line_count = 0;
	float canvas_lines_width = 1;

	CopyShaderGLES2 copy_shader;
	CanvasShaderGLES2 canvas_shader;
	CanvasShadowShaderGLES2 canvas_shadow_shader;
	ShaderCompilerGLES2 shader_precompiler;

	// Material program: draws every 3D surface.
	MaterialShaderGLES2 material_shader;

	// Built-in materials of the scene passes: the fallback of geometry
	// without a material, the material of shadow casters and the overdraw
	// view's material.
	RID default_material;
	RID shadow_mat;
	Material *shadow_mat_ptr = nullptr;
	RID overdraw_material;

	void _update_framebuffer();
	void _release_framebuffer();
	void _apply_texture_sampling(Texture *p_texture);
	// Whether the flags ask for mipmapped minification (made or pending).
	bool _texture_mipmapped(const Texture *p_texture) const;
	// The minification filter in force: mipmapped once the mipmaps exist.
	unsigned int _texture_min_filter(const Texture *p_texture) const;
	// Makes a texture's pending mipmaps, binding it on the active unit; for
	// every draw that may minify it.
	void _texture_make_mipmaps(Texture *p_texture);
	unsigned int _texture_mag_filter(const Texture *p_texture) const;
	unsigned int _texture_wrap(const Texture *p_texture) const;
	Image _get_gl_image_and_format(const Image &p_image, Image::Format p_format, uint32_t p_flags, int &r_gl_format, int &r_gl_internal_format, bool &r_compressed);
	void _update_shader(Shader *p_shader);
	void _update_material_shader_params(Material *p_material) const;
	void _set_mix_blend();
	void _set_blend_mode(VisualServer::MaterialBlendMode p_mode);
	void _set_canvas_scissor(const Rect2 &p_rect);
	bool _canvas_ready() const { return canvas_shader.is_bound_ok(); }
	bool _canvas_bind_in_canvas_program();
	void _canvas_item_render_commands(CanvasItem *p_item, CanvasItem *p_current_clip, bool &r_reclip, bool p_lit);
	void _canvas_item_setup_shader_params(CanvasItemMaterial *p_material, Shader *p_shader);
	void _canvas_item_setup_shader_uniforms(CanvasItemMaterial *p_material, Shader *p_shader);
	void _copy_screen_to_sample(int p_x, int p_y, int p_w, int p_h);
	void _draw_quad(const Rect2 &p_rect);
	void _draw_gui_primitive(int p_points, const Vector2 *p_vertices, const Color *p_colors, const Vector2 *p_uvs);
	void _canvas_direct_draw_mipmaps();
	void _canvas_normal_set_flip(const Vector2 &p_flip);
	void _canvas_set_color(const Color &p_color);
	int _canvas_batch_rect_run(CanvasItem::Command *const *p_commands, int p_count);
	int _canvas_batch_rect_stretch(CanvasItem::Command *const *p_commands, int p_from, int p_count, RID p_texture, const Size2 &p_tex_size, float p_opacity);
	__attribute__((always_inline)) static inline void _canvas_batch_count_texels(CanvasBatch &r_batch, float p_texel_area);
	__attribute__((always_inline)) static inline void _canvas_batch_keep_box(CanvasBatch &r_batch, const Rect2 &p_box);
	static void _canvas_batch_add_box(CanvasBatch &r_batch, const Rect2 &p_box);
	static bool _canvas_batch_box_meets(const CanvasBatch &p_batch, const Rect2 &p_box);
	bool _canvas_batch_box_meets_known(int p_batch, const Rect2 &p_box) const;
	void _canvas_batch_find_clear_box(const Rect2 &p_rect, const float *p_margins);
	bool _texture_region_texels(Texture *p_texture, const Rect2 &p_region, int *r_box);
	bool _texture_region_opaque_flat(Texture *p_texture, const Rect2 &p_region, Color &r_color);
	bool _texture_region_clear(Texture *p_texture, const Rect2 &p_region);
	bool _canvas_center_invisible(Texture *p_texture, const Rect2 &p_src_region);
	bool _canvas_flat_center_allowed(const Color &p_modulate) const;
	bool _canvas_draw_flat_center(Texture *p_texture, const Rect2 &p_rect, const Rect2 &p_src_region, const Color &p_modulate);
	bool _canvas_clear_under_style_box(Texture *p_texture, const Rect2 &p_rect, const Rect2 &p_src_region, const Color &p_modulate);
	bool _canvas_item_batchable(const CanvasItem *p_item, const CanvasItemMaterial *p_material, bool p_unshaded, int p_z, const CanvasLight *p_lights) const;
	void _canvas_batch_add(int p_vertex_count, const Vector2 *p_points, const Color *p_colors, const Vector2 *p_uvs, const int *p_indices, int p_index_count, float p_texel_area = -1, bool p_placed = false, bool p_magnified = false);
	__attribute__((always_inline)) inline void _canvas_batch_append(int p_vertex_count, const Vector2 *p_points, const Color *p_colors, const Vector2 *p_uvs, const int *p_indices, int p_index_count, float p_texel_area, bool p_placed, bool p_magnified, const Rect2 *p_finite_box = nullptr);
	// A textured quad of _draw_textured_quad's corners and texture
	// coordinates, neither flipped nor transposed, into the open batch of an
	// item placed by a translation with no extra transform (see there).
	void _canvas_batch_moved_quad(const Vector2 *p_coords, const Vector2 *p_uvs);
	// p_span_texture, when given, is what _canvas_span_texture answered
	// for the bound texture (null: no quad of it samples spans).
	__attribute__((always_inline)) inline void _canvas_batch_moved_quad_in_line(const Vector2 *p_coords, const Vector2 *p_uvs, Texture *const *p_span_texture = nullptr);
	// A style box's pieces (rectangles and their regions of the bound
	// texture) into the open batch of an item that is only moved, each as
	// _draw_textured_quad adds it, the texture looked up once for them all.
	void _canvas_batch_style_pieces(const Rect2 *p_rects, const Rect2 *p_sources, int p_count, const Size2 &p_tex_size);
	int _canvas_batch_style_stretch(const Rect2 *p_rects, const Rect2 *p_sources, int p_count, const Size2 &p_tex_size, Texture *p_span_texture);
	// Whether the playing item's transform only moves and no extra
	// transform applies: a rectangle on the axes stays on them.
	bool _canvas_batch_moves_only() const {
		return canvas_batch_extra_identity && canvas_batch_xform.cols[0] == Vector2(1, 0) && canvas_batch_xform.cols[1] == Vector2(0, 1);
	}
	bool _canvas_mipmaps_skippable(const Texture *p_texture) const;
	bool _canvas_quad_magnified(const Vector2 *p_placed, const Vector2 *p_uvs, int p_points) const;
	// A point of the playing item in canvas space, as the vertex program
	// places it: the extra transform, then the item's.
	Vector2 _canvas_batch_point(const Vector2 &p_point) const {
		Vector2 pos = p_point;
		if (!canvas_batch_extra_identity)
			pos = canvas_batch_extra.xform(pos);
		return canvas_batch_xform.xform(pos);
	}
	float _canvas_quad_texel_area(const Vector2 *p_placed, const Vector2 *p_uvs) const;
	float _canvas_quad_span_area(const Vector2 *p_placed, const Vector2 *p_uvs);
	Texture *_canvas_span_texture();
	float _canvas_quad_span_area_of(Texture *p_texture, const Vector2 *p_placed, const Vector2 *p_uvs);
	bool _texture_span_uniform(Texture *p_texture, const int *p_box, int p_axis);
	bool _canvas_batch_line(const Vector2 &p_from, const Vector2 &p_to, const Color &p_color, float p_width);
	void _canvas_batch_flush_triangles();
	void _canvas_batch_draw(CanvasBatch &p_batch, RID &r_bound);
	void _canvas_lines_flush();
	void _canvas_batch_flush();
	void _canvas_batch_direct();
	void _canvas_batch_release();
	void _create_white_tex();
	void _free_canvas_light_shadow_gl(CanvasLightShadow *p_cls);

	// Lights, light instances and sampled lights.
	RID_Owner<Light> light_owner;
	RID_Owner<LightInstance> light_instance_owner;
	RID_Owner<SampledLight> sampled_light_owner;
	void _free_light(RID p_rid);
	void _free_light_instance(RID p_rid);
	void _free_sampled_light(RID p_rid);

	// Shadow maps. The pool and the blur buffer are made when a light first
	// asks for a buffer (_make_shadow_pool), at the size read at init.
	Vector<ShadowBuffer *> near_shadow_buffers; // largest first
	ShadowBuffer blur_shadow_buffer;
	int shadow_pool_size = 0;
	bool shadow_pool_made = false;
	LightInstance *shadow = nullptr;
	int shadow_pass = 0;
	bool _test_depth_shadow_buffer();
	void _init_shadow_buffers();
	void _make_shadow_pool();
	void _release_shadow_buffers();
	void _debug_shadows();

	// Environment and post-processing.
	RID_Owner<Environment> environment_owner;
	void _free_environment(RID p_rid);
	void _draw_copy_quad(const Vector2 *p_uvs, const Vector2 *p_uv2s);

public:
	// Capabilities: fixed values, not probed (only depth textures are tested);
	// the passes of the 3D renderer read the rest.
	bool use_framebuffers = true;
	bool use_shadow_mapping = true;
	bool pvr_supported = false;
	bool s3tc_supported = true;
	bool s3tc_srgb_supported = true;
	bool latc_supported = true;
	bool etc_supported = false;
	bool atitc_supported = false;
	bool srgb_supported = true;
	bool npo2_textures_available = true;
	bool float_supported = true;
	bool float_linear_supported = true;
	bool use_depth24 = true;
	bool use_hw_skeleton_xform = false;
	// A multimesh instance's matrix as the four constant attributes
	// instance_row0..3, or (by default) as the uniform instance_transform.
	// Both give the same bits: the vertex program multiplies the same
	// floats. A uniform costs the GL less a draw: changing a constant
	// attribute makes it set up the vertex arrays again.
	bool use_attribute_instancing = false;
	// Where GL draws instances (ARB_instanced_arrays and draw_instanced),
	// a multimesh surface is one instanced draw whose instance matrices are
	// per-instance arrays of the attributes above, from instance_buffer
	// (refilled at each draw from instance_scratch, 16 floats an instance,
	// room for instance_scratch_size); else one draw an instance.
	bool use_instanced_arrays = false;
	uint32_t instance_buffer = 0; // a GL buffer name
	float *instance_scratch = nullptr;
	int instance_scratch_size = 0;
	bool use_anisotropic_filter = true;
	bool use_half_float = true;
	bool read_depth_supported = true;
	bool use_rgba_shadows = false;

	static RasterizerGLES2 *get_singleton() { return _singleton; }

	// Geometry storage limits and what the draw of each kind relies on.
	enum {
		MAX_SKELETON_BONES = 65536, // bone indices are 16-bit in memory
		MAX_MULTIMESH_INSTANCES = 1 << 20,
	};
	// Skins p_elements vertices (see rasterizer_gles2_skeleton.cpp for the
	// layout); the caller guarantees bone indices and destination size.
	template <bool USE_NORMAL, bool USE_TANGENT, bool INPLACE>
	static void _skeleton_xform(const uint8_t *p_src_array, int p_src_stride, uint8_t *p_dst_array, int p_dst_stride, int p_elements, const uint8_t *p_src_bones, const uint8_t *p_src_weights, const Skeleton::Bone *p_bone_xforms);
	// Skins a client-memory surface into skinned_buffer and returns it, with
	// its stride in r_stride; null (draw unskinned) when the skeleton lacks
	// a bone the surface names or the result would not fit the buffer.
	// p_in_place: the morph-blended vertices already sit in skinned_buffer
	// with the full stride.
	// p_offset: where in skinned_buffer the skinned vertices go (not in
	// place).
	const uint8_t *_skin_surface(const Surface *p_surface, const Skeleton *p_skeleton, bool p_in_place, int &r_stride, int p_offset = 0);
	// The surface skinned by the skeleton's bones of now, skinned once a
	// frame however many elements draw it (see SkinnedCopy); null when it
	// is drawn unskinned.
	const uint8_t *_skinned_copy(const Surface *p_surface, const Skeleton *p_skeleton, int &r_stride);
	// Instances a multimesh draws: `visible` when in 0..count, else all.
	static int _multimesh_draw_count(const MultiMesh *p_multimesh);
	// Advances the instance's simulation (once per frame, however many
	// elements draw it) and builds the draw list seen from p_view; null when
	// nothing is to be drawn.
	// p_order: farthest first, or another where the draw's picture does
	// not depend on the order (see ParticleSystemDrawInfoSW::prepare).
	// p_batch_view_inverse: a batch's view, whose corners the list then holds
	// in place of the entries' transforms (see prepare).
	const ParticleSystemDrawInfoSW *_prepare_particles(ParticlesInstance *p_instance, const Particles *p_particles, const Transform &p_view, ParticleSystemDrawInfoSW::Order p_order = ParticleSystemDrawInfoSW::ORDER_DEPTH, const Transform *p_batch_view_inverse = nullptr, bool p_batch_axes = false, bool p_batch_colors = false, const ParticleSystemDrawInfoSW::BatchScreen *p_batch_screen = nullptr);
	// Geometry records by RID, null when absent (read by tests and the
	// benchmark).
	const Mesh *get_mesh(RID p_mesh) { return mesh_owner.owns(p_mesh) ? mesh_owner.get(p_mesh) : nullptr; }
	Skeleton *get_skeleton(RID p_skeleton) { return skeleton_owner.owns(p_skeleton) ? skeleton_owner.get(p_skeleton) : nullptr; }
	const MultiMesh *get_multimesh(RID p_multimesh) { return multimesh_owner.owns(p_multimesh) ? multimesh_owner.get(p_multimesh) : nullptr; }
	const Immediate *get_immediate(RID p_immediate) { return immediate_owner.owns(p_immediate) ? immediate_owner.get(p_immediate) : nullptr; }
	Particles *get_particles(RID p_particles) { return particles_owner.owns(p_particles) ? particles_owner.get(p_particles) : nullptr; }
	ParticlesInstance *get_particles_instance(RID p_instance) { return particles_instance_owner.owns(p_instance) ? particles_instance_owner.get(p_instance) : nullptr; }

	// Half-float bits of p_value: values past the half range become
	// infinity, magnitudes under 2^-14 become +0.
	static uint16_t make_half_float(float p_value);
	// The pixels of p_viewport (x, y, width, height) that the screen box
	// from p_lo to p_hi (normalized device coordinates) covers, a pixel
	// wider on each side, as glScissor takes them.
	static void _screen_rect(const Vector2 &p_lo, const Vector2 &p_hi, const int32_t *p_viewport, int32_t *r_rect);
	Color _convert_color(const Color &p_color) const;

	RID texture_create() override;
	void texture_allocate(RID p_texture, int p_width, int p_height, Image::Format p_format, unsigned int p_flags) override;
	void texture_set_data(RID p_texture, const Image &p_image, VisualServer::CubeMapSide p_side) override;
	Image texture_get_data(RID p_texture, VisualServer::CubeMapSide p_side) override;
	void texture_set_flags(RID p_texture, unsigned int p_flags) override;
	unsigned int texture_get_flags(RID p_texture) override;
	Image::Format texture_get_format(RID p_texture) override;
	int texture_get_width(RID p_texture) override;
	int texture_get_height(RID p_texture) override;
	bool texture_has_alpha(RID p_texture) override;
	void texture_set_size_override(RID p_texture, int p_width, int p_height) override;
	void texture_set_reload_hook(RID p_texture, unsigned int p_object_id, const StringName &p_method) override;

	RID shader_create(VisualServer::ShaderMode p_mode) override;
	void shader_set_mode(RID p_shader, VisualServer::ShaderMode p_mode) override;
	VisualServer::ShaderMode shader_get_mode(RID p_shader) override;
	void shader_set_code(RID p_shader, const String &p_vertex, const String &p_fragment, const String &p_light, int p_vertex_ofs, int p_fragment_ofs, int p_light_ofs) override;
	String shader_get_fragment_code(RID p_shader) override;
	String shader_get_vertex_code(RID p_shader) override;
	String shader_get_light_code(RID p_shader) override;
	void shader_get_param_list(RID p_shader, List<PropertyInfo> *p_out_list) override;
	void shader_set_default_texture_param(RID p_shader, const StringName &p_name, RID p_texture) override;
	RID shader_get_default_texture_param(RID p_shader, const StringName &p_name) override;
	Variant shader_get_default_param(RID p_shader, const StringName &p_name) override;

	RID material_create() override;
	void material_set_shader(RID p_material, RID p_shader) override;
	RID material_get_shader(RID p_material) override;
	void material_set_param(RID p_material, const StringName &p_name, const Variant &p_value) override;
	Variant material_get_param(RID p_material, const StringName &p_name) override;
	void material_set_flag(RID p_material, VisualServer::MaterialFlag p_flag, bool p_enabled) override;
	bool material_get_flag(RID p_material, VisualServer::MaterialFlag p_flag) override;
	void material_set_depth_draw_mode(RID p_material, VisualServer::MaterialDepthDrawMode p_mode) override;
	VisualServer::MaterialDepthDrawMode material_get_depth_draw_mode(RID p_material) override;
	void material_set_blend_mode(RID p_material, VisualServer::MaterialBlendMode p_mode) override;
	VisualServer::MaterialBlendMode material_get_blend_mode(RID p_material) override;
	void material_set_line_width(RID p_material, float p_width) override;
	float material_get_line_width(RID p_material) override;

	RID mesh_create() override;
	void mesh_add_surface(RID p_mesh, VisualServer::PrimitiveType p_primitive, const Array &p_arrays, const Array &p_morph_arrays, bool p_alpha_sort) override;
	Array mesh_get_surface_arrays(RID p_mesh, int p_surface) override;
	Array mesh_get_surface_morph_arrays(RID p_mesh, int p_surface) override;
	void mesh_add_custom_surface(RID p_mesh, const Variant &p_data) override;
	void mesh_set_morph_target_count(RID p_mesh, int p_count) override;
	int mesh_get_morph_target_count(RID p_mesh) override;
	void mesh_set_morph_target_mode(RID p_mesh, VisualServer::MorphTargetMode p_mode) override;
	VisualServer::MorphTargetMode mesh_get_morph_target_mode(RID p_mesh) override;
	void mesh_surface_set_material(RID p_mesh, int p_surface, RID p_material, bool p_owned) override;
	RID mesh_surface_get_material(RID p_mesh, int p_surface) override;
	int mesh_surface_get_array_len(RID p_mesh, int p_surface) override;
	int mesh_surface_get_array_index_len(RID p_mesh, int p_surface) override;
	unsigned int mesh_surface_get_format(RID p_mesh, int p_surface) override;
	VisualServer::PrimitiveType mesh_surface_get_primitive_type(RID p_mesh, int p_surface) override;
	void mesh_remove_surface(RID p_mesh, int p_surface) override;
	int mesh_get_surface_count(RID p_mesh) override;
	AABB mesh_get_aabb(RID p_mesh, RID p_skeleton) override;
	void mesh_set_custom_aabb(RID p_mesh, const AABB &p_aabb) override;
	AABB mesh_get_custom_aabb(RID p_mesh) override;
	RID multimesh_create() override;
	void multimesh_set_instance_count(RID p_multimesh, int p_count) override;
	int multimesh_get_instance_count(RID p_multimesh) override;
	void multimesh_set_mesh(RID p_multimesh, RID p_mesh) override;
	void multimesh_set_aabb(RID p_multimesh, const AABB &p_aabb) override;
	void multimesh_instance_set_transform(RID p_multimesh, int p_index, const Transform &p_transform) override;
	void multimesh_instance_set_color(RID p_multimesh, int p_index, const Color &p_color) override;
	void multimesh_instances_set(RID p_multimesh, int p_first, const Transform *p_transforms, int p_count, const Color &p_color) override;
	RID multimesh_get_mesh(RID p_multimesh) override;
	AABB multimesh_get_aabb(RID p_multimesh) override;
	Transform multimesh_instance_get_transform(RID p_multimesh, int p_index) override;
	Color multimesh_instance_get_color(RID p_multimesh, int p_index) override;
	void multimesh_set_visible_instances(RID p_multimesh, int p_visible) override;
	int multimesh_get_visible_instances(RID p_multimesh) override;
	RID immediate_create() override;
	void immediate_begin(RID p_immediate, VisualServer::PrimitiveType p_primitive, RID p_texture) override;
	void immediate_vertex(RID p_immediate, const Vector3 &p_vertex) override;
	void immediate_normal(RID p_immediate, const Vector3 &p_normal) override;
	void immediate_tangent(RID p_immediate, const Plane &p_tangent) override;
	void immediate_color(RID p_immediate, const Color &p_color) override;
	void immediate_uv(RID p_immediate, const Vector2 &p_uv) override;
	void immediate_uv2(RID p_immediate, const Vector2 &p_uv2) override;
	void immediate_end(RID p_immediate) override;
	void immediate_clear(RID p_immediate) override;
	AABB immediate_get_aabb(RID p_immediate) override;
	void immediate_set_material(RID p_immediate, RID p_material) override;
	RID immediate_get_material(RID p_immediate) override;
	RID particles_create() override;
	void particles_set_amount(RID p_particles, int p_amount) override;
	int particles_get_amount(RID p_particles) override;
	void particles_set_emitting(RID p_particles, bool p_emitting) override;
	bool particles_is_emitting(RID p_particles) override;
	void particles_set_visibility_aabb(RID p_particles, const AABB &p_aabb) override;
	AABB particles_get_visibility_aabb(RID p_particles) override;
	void particles_set_emission_half_extents(RID p_particles, const Vector3 &p_half_extents) override;
	Vector3 particles_get_emission_half_extents(RID p_particles) override;
	void particles_set_emission_base_velocity(RID p_particles, const Vector3 &p_velocity) override;
	Vector3 particles_get_emission_base_velocity(RID p_particles) override;
	void particles_set_emission_points(RID p_particles, const DVector<Vector3> &p_points) override;
	DVector<Vector3> particles_get_emission_points(RID p_particles) override;
	void particles_set_gravity_normal(RID p_particles, const Vector3 &p_normal) override;
	Vector3 particles_get_gravity_normal(RID p_particles) override;
	void particles_set_variable(RID p_particles, VisualServer::ParticleVariable p_variable, float p_value) override;
	float particles_get_variable(RID p_particles, VisualServer::ParticleVariable p_variable) override;
	void particles_set_randomness(RID p_particles, VisualServer::ParticleVariable p_variable, float p_randomness) override;
	float particles_get_randomness(RID p_particles, VisualServer::ParticleVariable p_variable) override;
	void particles_set_color_phase_pos(RID p_particles, int p_phase, float p_pos) override;
	float particles_get_color_phase_pos(RID p_particles, int p_phase) override;
	void particles_set_color_phases(RID p_particles, int p_phases) override;
	int particles_get_color_phases(RID p_particles) override;
	void particles_set_color_phase_color(RID p_particles, int p_phase, const Color &p_color) override;
	Color particles_get_color_phase_color(RID p_particles, int p_phase) override;
	void particles_set_attractors(RID p_particles, int p_attractors) override;
	int particles_get_attractors(RID p_particles) override;
	void particles_set_attractor_pos(RID p_particles, int p_attractor, const Vector3 &p_pos) override;
	Vector3 particles_get_attractor_pos(RID p_particles, int p_attractor) override;
	void particles_set_attractor_strength(RID p_particles, int p_attractor, float p_strength) override;
	float particles_get_attractor_strength(RID p_particles, int p_attractor) override;
	void particles_set_material(RID p_particles, RID p_material, bool p_owned) override;
	RID particles_get_material(RID p_particles) override;
	AABB particles_get_aabb(RID p_particles) override;
	void particles_set_height_from_velocity(RID p_particles, bool p_enabled) override;
	bool particles_has_height_from_velocity(RID p_particles) override;
	void particles_set_use_local_coordinates(RID p_particles, bool p_enabled) override;
	bool particles_is_using_local_coordinates(RID p_particles) override;
	RID skeleton_create() override;
	void skeleton_resize(RID p_skeleton, int p_bones) override;
	int skeleton_get_bone_count(RID p_skeleton) override;
	void skeleton_bone_set_transform(RID p_skeleton, int p_bone, const Transform &p_transform) override;
	Transform skeleton_bone_get_transform(RID p_skeleton, int p_bone) override;
	RID light_create(VisualServer::LightType p_type) override;
	VisualServer::LightType light_get_type(RID p_light) override;
	void light_set_color(RID p_light, VisualServer::LightColor p_kind, const Color &p_color) override;
	Color light_get_color(RID p_light, VisualServer::LightColor p_kind) override;
	void light_set_shadow(RID p_light, bool p_enabled) override;
	bool light_has_shadow(RID p_light) override;
	void light_set_volumetric(RID p_light, bool p_enabled) override;
	bool light_is_volumetric(RID p_light) override;
	void light_set_projector(RID p_light, RID p_texture) override;
	RID light_get_projector(RID p_light) override;
	void light_set_var(RID p_light, VisualServer::LightParam p_param, float p_value) override;
	float light_get_var(RID p_light, VisualServer::LightParam p_param) override;
	void light_set_operator(RID p_light, VisualServer::LightOp p_op) override;
	VisualServer::LightOp light_get_operator(RID p_light) override;
	void light_omni_set_shadow_mode(RID p_light, VisualServer::LightOmniShadowMode p_mode) override;
	VisualServer::LightOmniShadowMode light_omni_get_shadow_mode(RID p_light) override;
	void light_directional_set_shadow_mode(RID p_light, VisualServer::LightDirectionalShadowMode p_mode) override;
	VisualServer::LightDirectionalShadowMode light_directional_get_shadow_mode(RID p_light) override;
	void light_directional_set_shadow_param(RID p_light, VisualServer::LightDirectionalShadowParam p_param, float p_value) override;
	float light_directional_get_shadow_param(RID p_light, VisualServer::LightDirectionalShadowParam p_param) override;
	AABB light_get_aabb(RID p_light) override;
	RID light_instance_create(RID p_light) override;
	void light_instance_set_transform(RID p_light_instance, const Transform &p_transform) override;
	ShadowType light_instance_get_shadow_type(RID p_light_instance, bool p_far) override;
	int light_instance_get_shadow_passes(RID p_light_instance) override;
	void light_instance_set_shadow_transform(RID p_light_instance, int p_index, const CameraMatrix &p_projection, const Transform &p_transform, float p_split_near, float p_split_far) override;
	int light_instance_get_shadow_size(RID p_light_instance, int p_index) override;
	bool light_instance_get_pssm_shadow_overlap(RID p_light_instance) override;
	void shadow_clear_near() override;
	bool shadow_allocate_near(RID p_light_instance) override;
	bool shadow_allocate_far(RID p_light_instance) override;
	RID particles_instance_create(RID p_particles) override;
	void particles_instance_set_transform(RID p_particles_instance, const Transform &p_transform) override;
	void begin_scene(RID p_viewport_data, RID p_environment, VisualServer::ScenarioDebugMode p_debug) override;
	void begin_shadow_map(RID p_light_instance, int p_pass) override;
	void set_camera(const Transform &p_camera_transform, const CameraMatrix &p_projection, bool p_orthogonal) override;
	void add_light(RID p_light_instance) override;
	void add_mesh(RID p_mesh, const InstanceData *p_instance_data) override;
	void add_multimesh(RID p_multimesh, const InstanceData *p_instance_data) override;
	void add_immediate(RID p_immediate, const InstanceData *p_instance_data) override;
	void add_particles(RID p_particles_instance, const InstanceData *p_instance_data) override;
	void end_scene() override;
	void end_shadow_map() override;
	void begin_canvas_bg() override;
	RID environment_create() override;
	void environment_set_background(RID p_environment, VisualServer::EnvironmentBG p_bg) override;
	VisualServer::EnvironmentBG environment_get_background(RID p_environment) override;
	void environment_set_background_param(RID p_environment, VisualServer::EnvironmentBGParam p_param, const Variant &p_value) override;
	Variant environment_get_background_param(RID p_environment, VisualServer::EnvironmentBGParam p_param) override;
	void environment_set_enable_fx(RID p_environment, VisualServer::EnvironmentFx p_effect, bool p_enabled) override;
	bool environment_is_fx_enabled(RID p_environment, VisualServer::EnvironmentFx p_effect) override;
	void environment_fx_set_param(RID p_environment, VisualServer::EnvironmentFxParam p_param, const Variant &p_value) override;
	Variant environment_fx_get_param(RID p_environment, VisualServer::EnvironmentFxParam p_param) override;
	RID sampled_light_dp_create(int p_width, int p_height) override;
	void sampled_light_dp_update(RID p_sampled_light, const Color *p_colors, float p_multiplier) override;

	RID viewport_data_create() override;
	RID render_target_create() override;
	void render_target_set_size(RID p_render_target, int p_width, int p_height) override;
	RID render_target_get_texture(RID p_render_target) override;
	bool render_target_renedered_in_frame(RID p_render_target) override;
	void begin_frame() override;
	void set_viewport(const VisualServer::ViewportRect &p_rect) override;
	void set_render_target(RID p_render_target, bool p_transparent_bg, bool p_vflip) override;
	void clear_viewport(const Color &p_color) override;
	void capture_viewport(Image *p_image) override;
	void end_frame() override;
	void flush_frame() override;

	void canvas_begin() override;
	void canvas_disable_blending() override;
	void canvas_set_opacity(float p_opacity) override;
	void canvas_set_blend_mode(VisualServer::MaterialBlendMode p_mode) override;
	void canvas_begin_rect(const Matrix32 &p_transform) override;
	void canvas_set_clip(bool p_enabled, const Rect2 &p_rect) override;
	void canvas_end_rect() override;
	void canvas_draw_line(const Vector2 &p_from, const Vector2 &p_to, const Color &p_color, float p_width) override;
	void canvas_draw_rect(const Rect2 &p_rect, int p_flags, const Rect2 &p_source, RID p_texture, const Color &p_modulate) override;
	void canvas_draw_style_box(const Rect2 &p_rect, RID p_texture, const float *p_margins, bool p_draw_center, const Color &p_modulate) override;
	void canvas_draw_primitive(const Vector<Vector2> &p_points, const Vector<Color> &p_colors, const Vector<Vector2> &p_uvs, RID p_texture, float p_width) override;
	void canvas_draw_polygon(int p_count, const int *p_indices, const Vector2 *p_points, const Vector2 *p_uvs, const Color *p_colors, RID p_texture, bool p_singlecolor) override;
	void canvas_set_transform(const Matrix32 &p_transform) override;
	void canvas_render_items(CanvasItem *p_item_list, int p_z, const Color &p_modulate, CanvasLight *p_lights) override;
	void canvas_debug_viewport_shadows(CanvasLight *p_lights_cull) override;
	RID canvas_light_occluder_create() override;
	void canvas_light_occluder_set_polylines(RID p_occluder, const DVector<Vector2> &p_lines) override;
	RID canvas_light_shadow_buffer_create(int p_size) override;
	void canvas_light_shadow_buffer_update(RID p_buffer, const Matrix32 &p_light_transform, int p_item_mask, float p_near, float p_far, CanvasLightOccluderInstance *p_occluders, CameraMatrix *p_shadow_matrix) override;

	// Bound texture of canvas drawing: the record, or null when the white
	// texture was bound instead.
	// Binds p_texture for the canvas (see _bind_canvas_texture_anew) and
	// gives its record, or null for the white texture; the texture bound
	// already is only looked up.
	Texture *_bind_canvas_texture(const RID &p_texture) {
		// (Outside the open batch a draw reads unit 0: a binding left to the
		// batches is made first.)
		if (p_texture == canvas_last_texture && !rebind_texpixel_size && !(canvas_texture_lagging && !canvas_batch_open))
			return p_texture.is_valid() ? texture_owner.get_or_null(p_texture) : nullptr;
		return _bind_canvas_texture_anew(p_texture);
	}
	Texture *_bind_canvas_texture_anew(const RID &p_texture);
	void _canvas_bind_texture_gl(unsigned int p_name);
	void _draw_textured_quad(const Rect2 &p_rect, const Rect2 &p_src_region, const Size2 &p_tex_size, bool p_flip_h = false, bool p_flip_v = false, bool p_transpose = false);

	bool is_texture(RID p_rid) override { return texture_owner.owns(p_rid); }
	bool is_material(RID p_rid) override { return material_owner.owns(p_rid); }
	bool is_mesh(RID p_rid) override { return mesh_owner.owns(p_rid); }
	bool is_multimesh(RID p_rid) override { return multimesh_owner.owns(p_rid); }
	bool is_immediate(RID p_rid) override { return immediate_owner.owns(p_rid); }
	bool is_particles(RID p_rid) override { return particles_owner.owns(p_rid); }
	bool is_light(RID p_rid) override { return light_owner.owns(p_rid); }
	bool is_light_instance(RID p_rid) override { return light_instance_owner.owns(p_rid); }
	bool is_particles_instance(RID p_rid) override { return particles_instance_owner.owns(p_rid); }
	bool is_skeleton(RID p_rid) override { return skeleton_owner.owns(p_rid); }
	bool is_environment(RID p_rid) override { return environment_owner.owns(p_rid); }
	bool is_shader(RID p_rid) override { return shader_owner.owns(p_rid); }
	bool is_canvas_light_occluder(RID p_rid) override { return false; }
	void free(RID p_rid) override;

	void init() override;
	void finish() override;
	bool needs_to_draw_next_frame() override { return draw_next_frame; }
	void reload_vram() override;
	bool has_feature(VisualServer::Features p_feature) override;
	void restore_framebuffer() override;
	int get_render_info(VisualServer::RenderInfo p_info) override;

	// For hosts that draw into a framebuffer of their own.
	void set_base_framebuffer(unsigned int p_framebuffer, Vector2 p_size = Vector2());
	void set_use_framebuffers(bool p_use) { use_framebuffers = p_use; }

	// Environment and post-processing: what the end of a scene runs.
	// Whether the scene must be drawn into the scene framebuffer.
	bool _env_needs_framebuffer(const Environment *p_env, bool p_texscreen_used) const;
	bool _material_without_specular(const Material *p_material) const;
	bool _material_flat_colors(const Material *p_material, Color &r_diffuse, Color &r_emission) const;
	void _material_identity_terms(const Material *p_material, bool p_fragment_light, bool p_additive, bool &r_white_diffuse, bool &r_no_ambient, bool &r_no_emission) const;
	bool identity_terms_left_out = true; // off only to compare the pictures
	// A surface of face normals (Surface::face_normals; a multimesh's
	// too), neither skinned nor morphed, under a directional light in a
	// per-pixel pass: the element _setup_material sets up for, which may
	// then take N.L from its vertices (FACE_NORMALS).
	bool pass_face_normals = false;
	bool face_normals_from_vertices = true; // off only to compare the pictures
	// With face normals and one side drawn, the vertices make a flat
	// material's whole colour (FACE_COLOR): off only to compare the
	// pictures.
	bool face_colors_from_vertices = true;
	// Culled, a fixed material's per-pixel programs take normals the
	// vertices turned to the side drawn (SIDE_FROM_CULLING): off only to
	// compare the pictures.
	bool sides_from_culling = true;
	// A pass through a perspective about the view axis places its vertices
	// without the projection's zero terms (PERSPECTIVE_ON_AXIS), one
	// through an affine projection without its w row (AFFINE_PROJECTION):
	// off only to compare the pictures.
	bool projection_zeros_left_out = true;
	static bool _projection_on_axis(const CameraMatrix &p_projection);
	static bool _projection_affine(const CameraMatrix &p_projection);
	// Lit per vertex, a material of single colours also draws with its
	// light products made on the CPU (FLAT_DIFFUSE): off only to compare
	// the pictures.
	bool vertex_flat_colors = true;
	// The material _setup_material last set up, when its colours are
	// single (see _material_flat_colors), and the light colour of the last
	// light set up.
	bool flat_colors = false;
	Color flat_diffuse, flat_emission;
	Vector3 current_light_diffuse;
	// The environment's ambient light, as a forward pass's first draws of
	// an element take it (additive draws take none).
	Vector3 pass_ambient;
	// After the scene's lists were drawn into the framebuffer: HDR, glow,
	// the composite into the target and the HDR debug view.
	void _env_post_process(Environment *p_env, ViewportData *p_vd);
	void _copy_screen_quad();
	void _copy_to_texscreen();
	void _process_hdr(Environment *p_env, ViewportData *p_vd);
	void _process_glow_bloom(Environment *p_env, ViewportData *p_vd);
	void _debug_luminances(ViewportData *p_vd);
	void _debug_samplers();

	// Read by tests and the benchmark: lights, shadow maps, environments.
	const Light *get_light(RID p_light) { return light_owner.owns(p_light) ? light_owner.get(p_light) : nullptr; }
	const LightInstance *get_light_instance(RID p_instance) { return light_instance_owner.owns(p_instance) ? light_instance_owner.get(p_instance) : nullptr; }
	const SampledLight *get_sampled_light(RID p_light) { return sampled_light_owner.owns(p_light) ? sampled_light_owner.get(p_light) : nullptr; }
	Environment *get_environment(RID p_env) { return environment_owner.owns(p_env) ? environment_owner.get(p_env) : nullptr; }
	ViewportData *get_viewport_data(RID p_vd) { return viewport_data_owner.owns(p_vd) ? viewport_data_owner.get(p_vd) : nullptr; }
	const Vector<ShadowBuffer *> &get_near_shadow_buffers() const { return near_shadow_buffers; }
	const ShadowBuffer &get_blur_shadow_buffer() const { return blur_shadow_buffer; }
	const LightInstance *get_shadow() const { return shadow; }
	int get_shadow_pass() const { return shadow_pass; }
	int get_shadow_filter() const { return shadow_filter; }
	bool is_using_canvas_bg() const { return using_canvas_bg; }
	void set_time_delta(double p_delta) { time_delta = p_delta; }

	// Read by tests and the benchmark.
	bool is_initialized() const { return initialized; }
	bool get_keep_copies() const { return keep_copies; }
	bool get_use_reload_hooks() const { return use_reload_hooks; }
	int get_max_texture_size() const { return max_texture_size; }
	int get_skinned_buffer_size() const { return skinned_buffer_size; }
	int get_max_render_elements() const { return max_render_elements; }
	const FrameBuffer &get_framebuffer() const { return framebuffer; }
	const Texture *get_texture(RID p_texture) { return (texture_owner.owns(p_texture) ? texture_owner.get(p_texture) : nullptr); }
	const Shader *get_shader(RID p_shader) { return (shader_owner.owns(p_shader) ? shader_owner.get(p_shader) : nullptr); }
	int get_canvas_compile_count() const { return canvas_shader.get_compile_count(); }
	// Canvas batching is on by default; off draws every primitive on its
	// own, as the reference the batched pictures are compared with.
	void set_canvas_batching(bool p_enabled) { canvas_batching = p_enabled; }
	bool is_canvas_batching() const { return canvas_batching; }
	// Flat opaque centres drawn as colour and clear ones not drawn (see
	// _canvas_draw_flat_center, _canvas_center_invisible): on by default;
	// the count says how many centres were left out since canvas_begin.
	void set_canvas_flat_regions(bool p_enabled) { canvas_flat_regions = p_enabled; }
	uint32_t get_canvas_centres_skipped() const { return canvas_centres_skipped; }
	// Opaque batches drawn without blending (see _canvas_batch_draw): on by
	// default; the count since canvas_begin.
	void set_canvas_opaque_unblended(bool p_enabled) { canvas_opaque_unblended = p_enabled; }
	uint32_t get_canvas_opaque_draws() const { return canvas_opaque_draws; }
	// Texel-aligned quads sampled nearest (see CanvasBatchSampling): on by
	// default; the count says how many batches took it since canvas_begin.
	void set_canvas_texel_exact(bool p_enabled) { canvas_texel_exact = p_enabled; }
	// Stretched quads over texels alike along the stretch sampled nearest
	// too (see _canvas_quad_span_area): on by default.
	void set_canvas_texel_spans(bool p_enabled) { canvas_texel_spans = p_enabled; }
	// Two textures' batches waiting at once (see CanvasBatch): on by default.
	void set_canvas_batch_pairs(bool p_enabled) { canvas_batch_pairs = p_enabled; }
	uint32_t get_canvas_texel_draws() const { return canvas_texel_draws; }
	// Magnified mipmapped batches sampled from the base level (see
	// canvas_mip_width): on by default.
	void set_canvas_base_level(bool p_enabled) { canvas_base_level = p_enabled; }
	uint32_t get_canvas_base_level_draws() const { return canvas_base_level_draws; }
	// Large batches drawn by the program variant of positions in canvas
	// space (see CANVAS_IN_CANVAS_MIN_VERTICES): on by default; the count
	// since canvas_begin.
	void set_canvas_in_canvas_program(bool p_enabled) { canvas_in_canvas_program = p_enabled; }
	uint32_t get_canvas_in_canvas_draws() const { return canvas_in_canvas_draws; }
	// Quads of rectangles under transforms that only move batched by the
	// path that knows their shape (see _canvas_batch_moved_quad): on by
	// default.
	void set_canvas_batch_fast_quads(bool p_enabled) { canvas_batch_fast_quads = p_enabled; }
	void set_canvas_batch_rect_runs(bool p_enabled) { canvas_batch_rect_runs = p_enabled; }
	// Texture changes in the open batch left to the batches' draws (see
	// canvas_texture_lagging): on by default.
	void set_canvas_batch_lagging_binds(bool p_enabled) { canvas_batch_lagging_binds = p_enabled; }
	// A particle system's quads in one draw (see particle_batch): on by
	// default; the count says how many systems were drawn so.
	void set_particles_batched(bool p_enabled) { particles_batched = p_enabled; }
	uint32_t get_particle_batch_draws() const { return particle_batch_draws; }
	// How a multimesh hands each instance's matrix to its program (see
	// use_attribute_instancing): off by default.
	void set_attribute_instancing(bool p_enabled) { use_attribute_instancing = p_enabled; }
	// Whether a multimesh surface is drawn as one instanced draw (see
	// use_instanced_arrays): on where GL offers it.
	void set_instanced_arrays(bool p_enabled);
	uint32_t get_particle_batch_nearest_first_draws() const { return particle_batch_nearest_first; }
	uint32_t get_particle_batch_index_order_draws() const { return particle_batch_index_order; }
	uint32_t get_particle_batch_triangles_left_out() const { return particle_batch_triangles_left_out; }
	// Off: every batch farthest first, also where the order changes no
	// pixel (to compare the pictures).
	void set_particle_orders_free(bool p_enabled) { particle_orders_free = p_enabled; }
	// Off: a batch draws every triangle, also those that cover no pixel
	// centre (to compare the pictures).
	void set_particle_triangles_left_out(bool p_enabled) { particle_triangles_left_out = p_enabled; }
	// Off: surfaces added later keep every vertex as given (see
	// _surface_merge_equal_vertices), to compare the pictures.
	void set_equal_vertices_merged(bool p_enabled) { merge_equal_vertices = p_enabled; }
	// Off: no program leaves out the terms its material's constants make
	// identities (see _material_identity_terms), to compare the pictures.
	void set_identity_terms_left_out(bool p_enabled) { identity_terms_left_out = p_enabled; }
	// Off: every element drawn by the whole walk, none in runs (see
	// _forward_run), to compare the pictures and the GL state.
	void set_forward_runs(bool p_enabled) { forward_runs = p_enabled; }
	// Off: positions and normals packed in bytes are handed to GL with the
	// three components the programs read, not widened to four (see
	// _setup_geometry), to compare the pictures.
	void set_attributes_widened(bool p_enabled) { attributes_widened = p_enabled; }
	// Off: a multimesh hands over its instances' own matrices and the
	// vertex program turns them into camera space at every vertex (see
	// instance_view), to compare the pictures.
	void set_instance_products(bool p_enabled) { instance_products = p_enabled; }
	uint32_t get_forward_run_draws() const { return forward_run_draws; }
	// Off: a multimesh's instances are always drawn in their own order,
	// never nearest first (see _multimesh_nearest_first), to compare the
	// pictures.
	void set_multimesh_orders_free(bool p_enabled) { multimesh_orders_free = p_enabled; }
	uint32_t get_multimesh_nearest_first_draws() const { return multimesh_nearest_first_draws; }
	uint32_t get_multimesh_all_in_draws() const { return multimesh_all_in_draws; }
	// Off: no program takes N.L from the vertices of a surface of face
	// normals (FACE_NORMALS), to compare the pictures.
	void set_face_normals_from_vertices(bool p_enabled) { face_normals_from_vertices = p_enabled; }
	// Whether those programs also take a flat material's whole colour from
	// the vertices where one side of the faces is drawn (FACE_COLOR), to
	// compare the pictures.
	void set_face_colors_from_vertices(bool p_enabled) { face_colors_from_vertices = p_enabled; }
	// Off: every program places its vertices by the whole projection,
	// also a perspective about the view axis (see _projection_on_axis) or
	// an affine one (_projection_affine), to compare the pictures.
	void set_projection_zeros_left_out(bool p_enabled) { projection_zeros_left_out = p_enabled; }
	// Off: every per-pixel program turns its normal by the side each pixel
	// is seen from (no SIDE_FROM_CULLING), to compare the pictures.
	void set_sides_from_culling(bool p_enabled) { sides_from_culling = p_enabled; }
	// Off: programs lit per vertex multiply by the diffuse colour in each
	// pixel and add the ambient and emission products there, as for any
	// material, to compare the pictures.
	void set_vertex_flat_colors(bool p_enabled) { vertex_flat_colors = p_enabled; }
	// Whether surface p_surface of p_mesh holds one normal a triangle (see
	// Surface::face_normals).
	bool get_surface_face_normals(RID p_mesh, int p_surface) {
		const Mesh *mesh = mesh_owner.get(p_mesh);
		return mesh && p_surface >= 0 && p_surface < mesh->surfaces.size() && mesh->surfaces[p_surface]->face_normals;
	}
	const ParticleSystemDrawInfoSW &get_particle_draw_info() const { return particle_draw_info; }
	uint64_t get_frame() const { return frame; }
	MaterialShaderGLES2 &get_material_shader() { return material_shader; }
	RID get_default_material() const { return default_material; }
	RID get_overdraw_material() const { return overdraw_material; }
	void set_fragment_lighting(bool p_enabled) { fragment_lighting = p_enabled; }
	const RenderList &get_opaque_render_list() const { return opaque_render_list; }
	const RenderList &get_alpha_render_list() const { return alpha_render_list; }
	// Adds one geometry of an instance to the scene being built, as the add
	// calls do (tests drive it with stand-in geometry).
	void add_geometry(const Geometry *p_geometry, const InstanceData *p_instance) { _add_geometry(p_geometry, p_instance, p_geometry, nullptr); }

	// The first and third option are accepted and have no effect.
	RasterizerGLES2(bool p_compress_arrays = false, bool p_keep_copies = true, bool p_default_fragment_lighting = true, bool p_use_reload_hooks = false);
	~RasterizerGLES2();
};
