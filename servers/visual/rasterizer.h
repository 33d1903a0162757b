#pragma once

// What the raster visual server asks of a renderer.
//
// The renderer keeps every GPU-side resource (textures, shaders, materials,
// meshes, multimeshes, immediates, particle systems, skeletons, lights and
// light instances, environments, render targets, canvas shadow buffers and
// occluder shapes) behind RIDs, and draws what the visual server hands it
// each frame. It is not an engine Object and takes no locks: every call comes
// from the one thread that drives the visual server and owns the GL context.
//
// The order of calls in a drawn frame, which implementations rely on:
//   begin_frame
//   per viewport with a render target, then with an empty RID for the window:
//     set_render_target, then per viewport:
//       set_viewport, clear_viewport when cleared without a camera
//       per camera: set_camera, shadow_clear_near,
//         per redrawn shadow pass: begin_shadow_map, casters' add calls,
//         end_shadow_map;
//         begin_scene, set_viewport again (shadow passes leave their own GL
//         viewport behind), add_light for every light before any geometry,
//         add_mesh / add_multimesh / add_immediate / add_particles, end_scene
//       begin_canvas_bg when the environment draws the canvas behind
//       canvas shadow buffers, then per canvas layer with something to
//       draw (and every layer before the 3D view drawn over the canvas)
//       canvas_begin and one canvas_render_items per z value
//       capture_viewport on request
//   cursors and black bars as canvas rectangles, after a canvas_begin when
//   one is shown
//   end_frame (presents), then needs_to_draw_next_frame
// Resource operations may come at any point between init and finish; what
// needs a frame (shader translation, fixed-material regeneration, bone
// uploads) is applied at the next begin_frame.
//
// The records below are declared here because both sides read them: the
// visual server creates and fills them, the renderer reads them while it
// draws. Fields marked "per frame" are rewritten by the visual server every
// frame and are meaningful only during it.

#include "core/color.h"
#include "core/dvector.h"
#include "core/image.h"
#include "core/map.h"
#include "core/math/aabb.h"
#include "core/math/camera_matrix.h"
#include "core/math/math_2d.h"
#include "core/math/plane.h"
#include "core/math/transform.h"
#include "core/rid.h"
#include "core/self_list.h"
#include "core/set.h"
#include "core/vector.h"
#include "servers/visual_server.h"

class Rasterizer {
public:
	// Result of light_instance_get_shadow_type; 4 is never produced.
	enum ShadowType {
		SHADOW_NONE = 0,
		SHADOW_SIMPLE = 1,
		SHADOW_ORTHOGONAL = 2,
		SHADOW_DUAL_PARABOLOID = 3,
		SHADOW_PSSM = 5, // parallel split, 2 or 4 splits
		SHADOW_PSM = 6, // perspective
	};

	// Baked lighting of a region, as the renderer reads it through an
	// instance's `baked_light`. The visual server's baked-light record holds
	// one and fills it from the baked blobs; the quoted names are the
	// renderer's uniforms fed from each field.
	struct BakedLightData {
		VisualServer::BakedLightMode mode = VisualServer::BAKED_LIGHT_OCTREE;
		RID octree_texture;
		RID light_texture; // may be empty
		float color_multiplier = 1.0; // reset to 1.0 by every mode change
		Transform octree_transform;
		Map<int, RID> lightmaps; // lightmap id -> texture
		float octree_lattice_size = 0; // "ambient_octree_lattice_size"
		float octree_lattice_divide = 0; // octree width / 4, "ambient_octree_lattice_divide"
		float texture_multiplier = 1.0; // "ambient_octree_multiplier"
		float lightmap_multiplier = 1.0; // "ambient_lightmap_multiplier"
		int octree_steps = 1; // "ambient_octree_steps"
		Vector2 octree_tex_pixel_size; // (1/width, 1/height), "ambient_octree_pix_size"
		Vector2 light_tex_pixel_size; // "ambient_octree_light_pix_size"
	};

	// The record a handle was last found to name, kept by a renderer from
	// frame to frame so that it need not look the handle up again: the
	// handle's ID and the renderer's count of freed handles at the time. A
	// record never moves or changes under its handle, so it is the one the
	// handle names while the ID is the same and nothing has been freed
	// since.
	struct FoundRecord {
		void *record = nullptr;
		uint32_t id = 0;
		uint32_t frees = 0;
	};

	// Per geometry instance, passed by address to the four add calls. The
	// visual server keeps one inside each instance record, alive for as long
	// as the instance; the renderer holds the pointer until end_scene.
	struct InstanceData {
		// Kept by the renderer alone: the record of the base the instance
		// was last drawn with.
		mutable FoundRecord found_base;
		Transform transform; // world transform
		RID skeleton;
		RID material_override; // drawn instead of the base's own materials
		RID sampled_light; // the lighting sampler's texture, or empty
		Vector<RID> light_instances; // non-directional light instances touching the instance
		Vector<float> morph_values; // one weight per morph target
		BakedLightData *baked_light = nullptr;
		int32_t baked_lightmap_id = -1; // -1: none
		bool mirror = false; // the basis has a negative determinant
		bool depth_scale = false; // INSTANCE_FLAG_DEPTH_SCALE
		bool billboard = false; // INSTANCE_FLAG_BILLBOARD
		bool billboard_y = false; // INSTANCE_FLAG_BILLBOARD_FIX_Y
		// Read only where there is a baked light: last, where a frame's
		// adds need not fetch it.
		Transform *baked_light_octree_xform = nullptr; // world to octree space
	};

	struct CanvasItem;

	// One per canvas item material handle.
	struct CanvasItemMaterial {
		RID shader; // a canvas item shader, or empty
		Map<StringName, Variant> shader_params;
		int32_t shader_version = 0; // kept by the renderer: the shader version the parameters were prepared for
		Set<CanvasItem *> owners; // items whose `material` is this one
		VisualServer::CanvasItemShadingMode shading_mode = VisualServer::CANVAS_ITEM_SHADING_NORMAL;
	};

	// A node of a canvas's item tree as the renderer sees it: a transform,
	// state and an ordered list of drawing commands. The visual server's own
	// canvas item derives from it and adds the tree. Owns its commands and
	// its back-buffer copy request.
	struct CanvasItem {
		struct Command {
			enum Type {
				TYPE_LINE,
				TYPE_RECT,
				TYPE_STYLE,
				TYPE_PRIMITIVE,
				TYPE_POLYGON,
				TYPE_POLYGON_PTR,
				TYPE_CIRCLE,
				TYPE_TRANSFORM,
				TYPE_BLEND_MODE,
				TYPE_CLIP_IGNORE,
			};

			Type type;
			// Placed in the item's own storage by CommandList::add (destroyed
			// in place there) rather than made with memnew.
			bool pooled = false;

			explicit Command(Type p_type) :
					type(p_type) {}
			virtual ~Command() {}
		};

		struct CommandLine : public Command {
			Point2 from;
			Point2 to;
			Color color;
			float width = 1.0;
			CommandLine() :
					Command(TYPE_LINE) {}
		};

		struct CommandRect : public Command {
			enum Flags {
				RECT_FLAG_REGION = 1, // draw `source` of the texture
				RECT_FLAG_TILE = 2, // repeat the texture over the rectangle
				RECT_FLAG_FLIP_H = 4,
				RECT_FLAG_FLIP_V = 8,
				RECT_FLAG_TRANSPOSE = 16, // texture axes swapped
			};

			Rect2 rect;
			RID texture;
			Color modulate;
			Rect2 source;
			uint8_t flags = 0;
			CommandRect() :
					Command(TYPE_RECT) {}
		};

		// A nine-patch.
		struct CommandStyle : public Command {
			Rect2 rect;
			RID texture;
			float margin[4] = { 0, 0, 0, 0 }; // top-left x, y, bottom-right x, y
			float draw_center = 1.0; // 1.0 when the centre patch is drawn, else 0.0
			Color color;
			CommandStyle() :
					Command(TYPE_STYLE) {}
		};

		struct CommandPrimitive : public Command {
			Vector<Point2> points;
			Vector<Point2> uvs;
			Vector<Color> colors;
			RID texture;
			float width = 1.0;
			CommandPrimitive() :
					Command(TYPE_PRIMITIVE) {}
		};

		struct CommandPolygon : public Command {
			Vector<int> indices;
			Vector<Point2> points;
			Vector<Point2> uvs;
			Vector<Color> colors;
			RID texture;
			int count = 0; // number of indices
			CommandPolygon() :
					Command(TYPE_POLYGON) {}
		};

		// Refers to the caller's arrays, which the caller keeps alive and
		// unchanged until the item is cleared.
		struct CommandPolygonPtr : public Command {
			const int *indices = nullptr;
			const Point2 *points = nullptr;
			const Point2 *uvs = nullptr;
			const Color *colors = nullptr;
			RID texture;
			int count = 0; // number of indices (3 per triangle)
			CommandPolygonPtr() :
					Command(TYPE_POLYGON_PTR) {}
		};

		struct CommandCircle : public Command {
			Point2 pos;
			float radius = 0;
			Color color;
			CommandCircle() :
					Command(TYPE_CIRCLE) {}
		};

		struct CommandTransform : public Command {
			Matrix32 transform;
			CommandTransform() :
					Command(TYPE_TRANSFORM) {}
		};

		struct CommandBlendMode : public Command {
			VisualServer::MaterialBlendMode blend_mode = VisualServer::MATERIAL_BLEND_MODE_MIX;
			CommandBlendMode() :
					Command(TYPE_BLEND_MODE) {}
		};

		struct CommandClipIgnore : public Command {
			bool ignore = false;
			CommandClipIgnore() :
					Command(TYPE_CLIP_IGNORE) {}
		};

		// The ordered commands of an item, and the storage of the ones the
		// visual server records, kept from one redraw to the next.
		//
		// `items` holds `count` command pointers in drawing order (room for
		// `capacity`). A command either lives in the list's chunks (`add`,
		// with `pooled` set) or was made by the caller with memnew and handed
		// over by `push_back`; the list owns both kinds. The chunks are a
		// singly linked list of blocks, each a 16-byte header and then its
		// payload, 16-byte aligned; payloads double from MIN_CHUNK to
		// MAX_CHUNK bytes. The first block also holds, in front of its chunk,
		// where the next command goes and the first few pointers (`Storage`),
		// so the list itself stays three words and a one-command item makes
		// one block: the frame walk reads every item record, and small records
		// packed close keep that walk in fewer cache lines. Commands are placed one
		// after another, each at its own alignment, and never move until
		// `reset`.
		//
		// `reset` runs every command's destructor (the polygon and primitive
		// commands own arrays), frees the handed-over ones and rewinds to the
		// first chunk, keeping the chunks: recording the same commands again
		// allocates nothing. It keeps only as many chunks as hold twice the
		// bytes just used, and room for twice the commands just recorded, so
		// an item that drew 100k glyphs once and 10 since gives the memory
		// back at its next redraw.
		class CommandList {
		public:
			static constexpr size_t CHUNK_ALIGN = 16;
			// Payload bytes of the first and of the largest chunk. The first
			// holds any one command; with their headers, the first block takes
			// 176 bytes and the largest 32 KB.
			static constexpr size_t MIN_CHUNK = 96;
			static constexpr size_t MAX_CHUNK = 32768 - CHUNK_ALIGN;

		private:
			struct alignas(CHUNK_ALIGN) Chunk {
				Chunk *next;
				size_t size; // payload bytes
				uint8_t *payload() { return reinterpret_cast<uint8_t *>(this + 1); }
			};
			static_assert(sizeof(Chunk) == CHUNK_ALIGN, "the payload starts one alignment unit after the chunk");

			static constexpr int INLINE_ITEMS = 4;

			// At the start of the first block, before the first chunk. The
			// first INLINE_ITEMS command pointers live here too, so an item of
			// a few commands makes one block.
			struct alignas(CHUNK_ALIGN) Storage {
				Chunk *current; // chunk being filled; null before the first add since reset
				uintptr_t cursor; // next free byte of `current`
				uintptr_t limit; // end of `current`'s payload
				Command *inline_items[INLINE_ITEMS];
				Chunk *first() { return reinterpret_cast<Chunk *>(this + 1); }
			};
			static_assert(sizeof(Storage) % CHUNK_ALIGN == 0, "the first chunk follows the storage record aligned");

			Command **items = nullptr;
			int count = 0;
			int capacity = 0;
			Storage *storage = nullptr; // null until the first command

			bool _make_storage();
			bool _grow();
			void *_place_in_next_chunk(size_t p_size);
			void _destroy_commands();

		public:
			// The command recorded in the list's storage, appended; null (with a
			// report) when memory ran out.
			template <class T>
			T *add() {
				static_assert(std::is_base_of<Command, T>::value, "only commands are recorded");
				static_assert(alignof(T) <= CHUNK_ALIGN && sizeof(T) <= MIN_CHUNK, "every command fits a chunk at its alignment");
				if (count == capacity && !_grow())
					return nullptr;
				void *mem = nullptr;
				if (storage) {
					const uintptr_t at = (storage->cursor + (alignof(T) - 1)) & ~(uintptr_t)(alignof(T) - 1);
					if (at + sizeof(T) <= storage->limit) {
						storage->cursor = at + sizeof(T);
						mem = reinterpret_cast<void *>(at);
					}
				}
				if (!mem) {
					mem = _place_in_next_chunk(sizeof(T));
					if (!mem)
						return nullptr;
				}
				T *command = new (mem) T;
				command->pooled = true;
				items[count++] = command;
				return command;
			}

			// Takes ownership of a command made with memnew. True when it
			// failed (the command is then not owned).
			bool push_back(Command *p_command);

			// Destroys every command (see above).
			void reset();

			int size() const { return count; }
			bool empty() const { return count == 0; }
			Command *operator[](int p_index) const {
				CHECK_INDEX_V(p_index, count, nullptr);
				return items[p_index];
			}
			Command *const *begin() const { return items; }
			Command *const *end() const { return items + count; }

			// Payload bytes of the chunks held.
			size_t get_reserved_bytes() const;

			CommandList() {}
			CommandList(const CommandList &) = delete;
			CommandList &operator=(const CommandList &) = delete;
			~CommandList();
		};

		// Copy of the screen made before the item is drawn.
		struct CopyToBackbuffer {
			Rect2 rect; // requested, in the item's local coordinates
			Rect2 screen_rect; // per frame, in viewport pixels
			bool full = false; // `rect` was empty: copy the whole viewport
		};

		// An embedded viewport to draw before the item; made per frame by the
		// visual server, consumed and deleted by the renderer, which passes
		// the three fields to draw_viewport_func.
		struct ViewportDraw {
			VisualServer *server = nullptr;
			void *viewport = nullptr;
			Rect2 rect; // screen position and size
		};

		Matrix32 transform; // relative to the parent
		bool clip = false; // the subtree is clipped to this item's rectangle
		bool visible = true;
		bool on_top = true; // drawn over the parent; false draws it behind
		VisualServer::MaterialBlendMode blend_mode = VisualServer::MATERIAL_BLEND_MODE_MIX;
		int32_t light_mask = 1; // matched against the lights' masks
		CommandList commands; // owned, in drawing order
		bool custom_rect = false; // `rect` is given by the user, never computed
		mutable bool rect_dirty = true;
		mutable Rect2 rect; // local bounding rectangle, cached or custom
		CanvasItem *next_in_z = nullptr; // per frame: next item of the same z
		CanvasItemMaterial *material = nullptr;
		CopyToBackbuffer *copy_to_backbuffer = nullptr; // owned
		float draw_opacity = 1.0; // per frame
		Matrix32 draw_transform; // per frame: canvas item to viewport
		Rect2 draw_clip_rect; // per frame: screen rectangle this item clips its subtree to
		CanvasItem *clip_owner = nullptr; // per frame: whose draw_clip_rect limits this item
		CanvasItem *material_source = nullptr; // per frame: ancestor whose material is used, null for the own
		ViewportDraw *viewport_draw = nullptr; // per frame
		bool distance_field_mode = false; // textures are distance fields
		Rect2 visible_rect; // per frame: the rectangle in viewport coordinates, for light culling

		// The local bounding rectangle of the commands, recomputed when stale.
		const Rect2 &get_rect() const;

		// Deletes the back-buffer request (the list deletes the commands).
		virtual ~CanvasItem();
	};

	// One per canvas light handle.
	struct CanvasLight {
		bool enabled = true;
		Color color = Color(1, 1, 1, 1);
		Matrix32 transform; // placement in the canvas
		float height = 0; // above the canvas
		float energy = 1.0;
		float scale = 1.0; // of the texture
		int32_t z_min = -1024; // z range of the items it lights
		int32_t z_max = 1024;
		int32_t layer_min = 0; // canvas layer range it is used in
		int32_t layer_max = 0;
		int32_t item_mask = 1; // lights items whose light_mask shares a bit
		int32_t item_shadow_mask = -1; // shadows items whose light_mask shares a bit
		VisualServer::CanvasLightMode mode = VisualServer::CANVAS_LIGHT_MODE_ADD;
		RID texture; // a light without texture is skipped
		Vector2 texture_offset; // of the texture's centre from the light origin
		RID canvas;
		RID shadow_buffer; // set exactly while shadows are enabled
		int32_t shadow_buffer_size = 2048; // a power of two, 32 to 16384
		float shadow_esm_multiplier = 80.0;
		Color shadow_color = Color(0, 0, 0, 0);
		void *renderer_scratch = nullptr; // per frame; reset for each light kept

		Rect2 light_rect; // per frame: textured area in light space
		Matrix32 light_transform; // per frame: light to viewport
		float radius = 0; // per frame: diagonal of light_rect (shadowed lights)
		CameraMatrix shadow_matrix; // written by the renderer's shadow update
		Matrix32 shader_transform; // per frame: viewport to the texture's unit square
		Vector2 shader_position; // per frame: origin of light_transform
		CanvasLight *next_shadowed = nullptr; // per frame lists
		CanvasLight *next_visible = nullptr;
		CanvasLight *next_in_canvas = nullptr;
	};

	// One per light occluder handle: an occluder polygon placed in a canvas.
	struct CanvasLightOccluderInstance {
		bool enabled = true;
		RID canvas;
		RID polygon;
		RID rasterizer_occluder; // the polygon's renderer shape; empty once the polygon is gone
		Rect2 bounds; // the polygon's bounding box
		Matrix32 transform; // placement in the canvas
		Matrix32 canvas_transform; // per frame: occluder to viewport
		int32_t light_mask = 1; // casts shadows of lights whose mask shares a bit
		VisualServer::CanvasOccluderPolygonCullMode cull_mode = VisualServer::CANVAS_OCCLUDER_POLYGON_CULL_DISABLED;
		CanvasLightOccluderInstance *next = nullptr; // per frame: shadow-casting list
	};

	// Installed by the visual server right after it is built: draws an
	// embedded viewport (ViewportDraw's fields) during canvas drawing.
	void (*draw_viewport_func)(VisualServer *p_server, void *p_viewport, const Rect2 &p_rect) = nullptr;

	// The virtual operations, in slot order. Fixed materials, flush_frame and
	// reload_vram are the base's own; everything else is abstract.
	virtual RID texture_create() = 0;
	virtual void texture_allocate(RID p_texture, int p_width, int p_height, Image::Format p_format, unsigned int p_flags) = 0;
	virtual void texture_set_data(RID p_texture, const Image &p_image, VisualServer::CubeMapSide p_side) = 0;
	virtual Image texture_get_data(RID p_texture, VisualServer::CubeMapSide p_side) = 0;
	virtual void texture_set_flags(RID p_texture, unsigned int p_flags) = 0;
	virtual unsigned int texture_get_flags(RID p_texture) = 0;
	virtual Image::Format texture_get_format(RID p_texture) = 0;
	virtual int texture_get_width(RID p_texture) = 0;
	virtual int texture_get_height(RID p_texture) = 0;
	virtual bool texture_has_alpha(RID p_texture) = 0;
	virtual void texture_set_size_override(RID p_texture, int p_width, int p_height) = 0;
	virtual void texture_set_reload_hook(RID p_texture, unsigned int p_object_id, const StringName &p_method) = 0;
	virtual RID shader_create(VisualServer::ShaderMode p_mode) = 0;
	virtual void shader_set_mode(RID p_shader, VisualServer::ShaderMode p_mode) = 0;
	virtual VisualServer::ShaderMode shader_get_mode(RID p_shader) = 0;
	virtual void shader_set_code(RID p_shader, const String &p_vertex, const String &p_fragment, const String &p_light, int p_vertex_ofs, int p_fragment_ofs, int p_light_ofs) = 0;
	virtual String shader_get_fragment_code(RID p_shader) = 0;
	virtual String shader_get_vertex_code(RID p_shader) = 0;
	virtual String shader_get_light_code(RID p_shader) = 0;
	virtual void shader_get_param_list(RID p_shader, List<PropertyInfo> *p_out_list) = 0;
	virtual void shader_set_default_texture_param(RID p_shader, const StringName &p_name, RID p_texture) = 0;
	virtual RID shader_get_default_texture_param(RID p_shader, const StringName &p_name) = 0;
	virtual Variant shader_get_default_param(RID p_shader, const StringName &p_name) = 0;
	virtual RID material_create() = 0;
	virtual void material_set_shader(RID p_material, RID p_shader) = 0;
	virtual RID material_get_shader(RID p_material) = 0;
	virtual void material_set_param(RID p_material, const StringName &p_name, const Variant &p_value) = 0;
	virtual Variant material_get_param(RID p_material, const StringName &p_name) = 0;
	virtual void material_set_flag(RID p_material, VisualServer::MaterialFlag p_flag, bool p_enabled) = 0;
	virtual bool material_get_flag(RID p_material, VisualServer::MaterialFlag p_flag) = 0;
	virtual void material_set_depth_draw_mode(RID p_material, VisualServer::MaterialDepthDrawMode p_mode) = 0;
	virtual VisualServer::MaterialDepthDrawMode material_get_depth_draw_mode(RID p_material) = 0;
	virtual void material_set_blend_mode(RID p_material, VisualServer::MaterialBlendMode p_mode) = 0;
	virtual VisualServer::MaterialBlendMode material_get_blend_mode(RID p_material) = 0;
	virtual void material_set_line_width(RID p_material, float p_width) = 0;
	virtual float material_get_line_width(RID p_material) = 0;
	// Fixed materials: implemented here once for every renderer (see the
	// fixed-material block below).
	virtual RID fixed_material_create();
	virtual void fixed_material_set_flag(RID p_material, VisualServer::FixedMaterialFlags p_flag, bool p_enabled);
	virtual bool fixed_material_get_flag(RID p_material, VisualServer::FixedMaterialFlags p_flag);
	virtual void fixed_material_set_parameter(RID p_material, VisualServer::FixedMaterialParam p_param, const Variant &p_value);
	virtual Variant fixed_material_get_parameter(RID p_material, VisualServer::FixedMaterialParam p_param);
	virtual void fixed_material_set_texture(RID p_material, VisualServer::FixedMaterialParam p_param, RID p_texture);
	virtual RID fixed_material_get_texture(RID p_material, VisualServer::FixedMaterialParam p_param);
	virtual void fixed_material_set_texcoord_mode(RID p_material, VisualServer::FixedMaterialParam p_param, VisualServer::FixedMaterialTexCoordMode p_mode);
	virtual VisualServer::FixedMaterialTexCoordMode fixed_material_get_texcoord_mode(RID p_material, VisualServer::FixedMaterialParam p_param);
	virtual void fixed_material_set_uv_transform(RID p_material, const Transform &p_transform);
	virtual Transform fixed_material_get_uv_transform(RID p_material);
	virtual void fixed_material_set_light_shader(RID p_material, VisualServer::FixedMaterialLightShader p_shader);
	virtual VisualServer::FixedMaterialLightShader fixed_material_get_light_shader(RID p_material);
	virtual void fixed_material_set_point_size(RID p_material, float p_size);
	virtual float fixed_material_get_point_size(RID p_material);
	virtual RID mesh_create() = 0;
	virtual void mesh_add_surface(RID p_mesh, VisualServer::PrimitiveType p_primitive, const Array &p_arrays, const Array &p_morph_arrays, bool p_alpha_sort) = 0;
	virtual Array mesh_get_surface_arrays(RID p_mesh, int p_surface) = 0;
	virtual Array mesh_get_surface_morph_arrays(RID p_mesh, int p_surface) = 0;
	virtual void mesh_add_custom_surface(RID p_mesh, const Variant &p_data) = 0;
	virtual void mesh_set_morph_target_count(RID p_mesh, int p_count) = 0;
	virtual int mesh_get_morph_target_count(RID p_mesh) = 0;
	virtual void mesh_set_morph_target_mode(RID p_mesh, VisualServer::MorphTargetMode p_mode) = 0;
	virtual VisualServer::MorphTargetMode mesh_get_morph_target_mode(RID p_mesh) = 0;
	virtual void mesh_surface_set_material(RID p_mesh, int p_surface, RID p_material, bool p_owned) = 0;
	virtual RID mesh_surface_get_material(RID p_mesh, int p_surface) = 0;
	virtual int mesh_surface_get_array_len(RID p_mesh, int p_surface) = 0;
	virtual int mesh_surface_get_array_index_len(RID p_mesh, int p_surface) = 0;
	virtual unsigned int mesh_surface_get_format(RID p_mesh, int p_surface) = 0;
	virtual VisualServer::PrimitiveType mesh_surface_get_primitive_type(RID p_mesh, int p_surface) = 0;
	virtual void mesh_remove_surface(RID p_mesh, int p_surface) = 0;
	virtual int mesh_get_surface_count(RID p_mesh) = 0;
	virtual AABB mesh_get_aabb(RID p_mesh, RID p_skeleton) = 0;
	virtual void mesh_set_custom_aabb(RID p_mesh, const AABB &p_aabb) = 0;
	virtual AABB mesh_get_custom_aabb(RID p_mesh) = 0;
	virtual RID multimesh_create() = 0;
	virtual void multimesh_set_instance_count(RID p_multimesh, int p_count) = 0;
	virtual int multimesh_get_instance_count(RID p_multimesh) = 0;
	virtual void multimesh_set_mesh(RID p_multimesh, RID p_mesh) = 0;
	virtual void multimesh_set_aabb(RID p_multimesh, const AABB &p_aabb) = 0;
	virtual void multimesh_instance_set_transform(RID p_multimesh, int p_index, const Transform &p_transform) = 0;
	virtual void multimesh_instance_set_color(RID p_multimesh, int p_index, const Color &p_color) = 0;
	// Instances p_first .. p_first + p_count - 1 given p_transforms and each
	// the colour p_color: the same, reports included, as a
	// multimesh_instance_set_transform and a multimesh_instance_set_color
	// for each in index order, which is what the base does. A renderer whose
	// instances sit in one array finds the multimesh once instead.
	virtual void multimesh_instances_set(RID p_multimesh, int p_first, const Transform *p_transforms, int p_count, const Color &p_color);
	virtual RID multimesh_get_mesh(RID p_multimesh) = 0;
	virtual AABB multimesh_get_aabb(RID p_multimesh) = 0;
	virtual Transform multimesh_instance_get_transform(RID p_multimesh, int p_index) = 0;
	virtual Color multimesh_instance_get_color(RID p_multimesh, int p_index) = 0;
	virtual void multimesh_set_visible_instances(RID p_multimesh, int p_visible) = 0;
	virtual int multimesh_get_visible_instances(RID p_multimesh) = 0;
	virtual RID immediate_create() = 0;
	virtual void immediate_begin(RID p_immediate, VisualServer::PrimitiveType p_primitive, RID p_texture) = 0;
	virtual void immediate_vertex(RID p_immediate, const Vector3 &p_vertex) = 0;
	virtual void immediate_normal(RID p_immediate, const Vector3 &p_normal) = 0;
	virtual void immediate_tangent(RID p_immediate, const Plane &p_tangent) = 0;
	virtual void immediate_color(RID p_immediate, const Color &p_color) = 0;
	virtual void immediate_uv(RID p_immediate, const Vector2 &p_uv) = 0;
	virtual void immediate_uv2(RID p_immediate, const Vector2 &p_uv2) = 0;
	virtual void immediate_end(RID p_immediate) = 0;
	virtual void immediate_clear(RID p_immediate) = 0;
	virtual AABB immediate_get_aabb(RID p_immediate) = 0;
	virtual void immediate_set_material(RID p_immediate, RID p_material) = 0;
	virtual RID immediate_get_material(RID p_immediate) = 0;
	virtual RID particles_create() = 0;
	virtual void particles_set_amount(RID p_particles, int p_amount) = 0;
	virtual int particles_get_amount(RID p_particles) = 0;
	virtual void particles_set_emitting(RID p_particles, bool p_emitting) = 0;
	virtual bool particles_is_emitting(RID p_particles) = 0;
	virtual void particles_set_visibility_aabb(RID p_particles, const AABB &p_aabb) = 0;
	virtual AABB particles_get_visibility_aabb(RID p_particles) = 0;
	virtual void particles_set_emission_half_extents(RID p_particles, const Vector3 &p_half_extents) = 0;
	virtual Vector3 particles_get_emission_half_extents(RID p_particles) = 0;
	virtual void particles_set_emission_base_velocity(RID p_particles, const Vector3 &p_velocity) = 0;
	virtual Vector3 particles_get_emission_base_velocity(RID p_particles) = 0;
	virtual void particles_set_emission_points(RID p_particles, const DVector<Vector3> &p_points) = 0;
	virtual DVector<Vector3> particles_get_emission_points(RID p_particles) = 0;
	virtual void particles_set_gravity_normal(RID p_particles, const Vector3 &p_normal) = 0;
	virtual Vector3 particles_get_gravity_normal(RID p_particles) = 0;
	virtual void particles_set_variable(RID p_particles, VisualServer::ParticleVariable p_variable, float p_value) = 0;
	virtual float particles_get_variable(RID p_particles, VisualServer::ParticleVariable p_variable) = 0;
	virtual void particles_set_randomness(RID p_particles, VisualServer::ParticleVariable p_variable, float p_randomness) = 0;
	virtual float particles_get_randomness(RID p_particles, VisualServer::ParticleVariable p_variable) = 0;
	virtual void particles_set_color_phase_pos(RID p_particles, int p_phase, float p_pos) = 0;
	virtual float particles_get_color_phase_pos(RID p_particles, int p_phase) = 0;
	virtual void particles_set_color_phases(RID p_particles, int p_phases) = 0;
	virtual int particles_get_color_phases(RID p_particles) = 0;
	virtual void particles_set_color_phase_color(RID p_particles, int p_phase, const Color &p_color) = 0;
	virtual Color particles_get_color_phase_color(RID p_particles, int p_phase) = 0;
	virtual void particles_set_attractors(RID p_particles, int p_attractors) = 0;
	virtual int particles_get_attractors(RID p_particles) = 0;
	virtual void particles_set_attractor_pos(RID p_particles, int p_attractor, const Vector3 &p_pos) = 0;
	virtual Vector3 particles_get_attractor_pos(RID p_particles, int p_attractor) = 0;
	virtual void particles_set_attractor_strength(RID p_particles, int p_attractor, float p_strength) = 0;
	virtual float particles_get_attractor_strength(RID p_particles, int p_attractor) = 0;
	virtual void particles_set_material(RID p_particles, RID p_material, bool p_owned) = 0;
	virtual RID particles_get_material(RID p_particles) = 0;
	virtual AABB particles_get_aabb(RID p_particles) = 0;
	virtual void particles_set_height_from_velocity(RID p_particles, bool p_enabled) = 0;
	virtual bool particles_has_height_from_velocity(RID p_particles) = 0;
	virtual void particles_set_use_local_coordinates(RID p_particles, bool p_enabled) = 0;
	virtual bool particles_is_using_local_coordinates(RID p_particles) = 0;
	virtual RID skeleton_create() = 0;
	virtual void skeleton_resize(RID p_skeleton, int p_bones) = 0;
	virtual int skeleton_get_bone_count(RID p_skeleton) = 0;
	virtual void skeleton_bone_set_transform(RID p_skeleton, int p_bone, const Transform &p_transform) = 0;
	virtual Transform skeleton_bone_get_transform(RID p_skeleton, int p_bone) = 0;
	virtual RID light_create(VisualServer::LightType p_type) = 0;
	virtual VisualServer::LightType light_get_type(RID p_light) = 0;
	virtual void light_set_color(RID p_light, VisualServer::LightColor p_kind, const Color &p_color) = 0;
	virtual Color light_get_color(RID p_light, VisualServer::LightColor p_kind) = 0;
	virtual void light_set_shadow(RID p_light, bool p_enabled) = 0;
	virtual bool light_has_shadow(RID p_light) = 0;
	virtual void light_set_volumetric(RID p_light, bool p_enabled) = 0;
	virtual bool light_is_volumetric(RID p_light) = 0;
	virtual void light_set_projector(RID p_light, RID p_texture) = 0;
	virtual RID light_get_projector(RID p_light) = 0;
	virtual void light_set_var(RID p_light, VisualServer::LightParam p_param, float p_value) = 0;
	virtual float light_get_var(RID p_light, VisualServer::LightParam p_param) = 0;
	virtual void light_set_operator(RID p_light, VisualServer::LightOp p_op) = 0;
	virtual VisualServer::LightOp light_get_operator(RID p_light) = 0;
	virtual void light_omni_set_shadow_mode(RID p_light, VisualServer::LightOmniShadowMode p_mode) = 0;
	virtual VisualServer::LightOmniShadowMode light_omni_get_shadow_mode(RID p_light) = 0;
	virtual void light_directional_set_shadow_mode(RID p_light, VisualServer::LightDirectionalShadowMode p_mode) = 0;
	virtual VisualServer::LightDirectionalShadowMode light_directional_get_shadow_mode(RID p_light) = 0;
	virtual void light_directional_set_shadow_param(RID p_light, VisualServer::LightDirectionalShadowParam p_param, float p_value) = 0;
	virtual float light_directional_get_shadow_param(RID p_light, VisualServer::LightDirectionalShadowParam p_param) = 0;
	virtual AABB light_get_aabb(RID p_light) = 0;
	virtual RID light_instance_create(RID p_light) = 0;
	virtual void light_instance_set_transform(RID p_light_instance, const Transform &p_transform) = 0;
	virtual ShadowType light_instance_get_shadow_type(RID p_light_instance, bool p_far) = 0;
	virtual int light_instance_get_shadow_passes(RID p_light_instance) = 0;
	virtual void light_instance_set_shadow_transform(RID p_light_instance, int p_index, const CameraMatrix &p_projection, const Transform &p_transform, float p_split_near, float p_split_far) = 0;
	virtual int light_instance_get_shadow_size(RID p_light_instance, int p_index) = 0;
	virtual bool light_instance_get_pssm_shadow_overlap(RID p_light_instance) = 0;
	virtual void shadow_clear_near() = 0;
	virtual bool shadow_allocate_near(RID p_light_instance) = 0;
	virtual bool shadow_allocate_far(RID p_light_instance) = 0;
	virtual RID particles_instance_create(RID p_particles) = 0;
	virtual void particles_instance_set_transform(RID p_particles_instance, const Transform &p_transform) = 0;
	virtual RID viewport_data_create() = 0;
	virtual RID render_target_create() = 0;
	virtual void render_target_set_size(RID p_render_target, int p_width, int p_height) = 0;
	virtual RID render_target_get_texture(RID p_render_target) = 0;
	virtual bool render_target_renedered_in_frame(RID p_render_target) = 0;
	virtual void begin_frame() = 0;
	virtual void set_viewport(const VisualServer::ViewportRect &p_rect) = 0;
	virtual void set_render_target(RID p_render_target, bool p_transparent_bg, bool p_vflip) = 0;
	virtual void clear_viewport(const Color &p_color) = 0;
	virtual void capture_viewport(Image *p_image) = 0;
	virtual void begin_scene(RID p_viewport_data, RID p_environment, VisualServer::ScenarioDebugMode p_debug) = 0;
	virtual void begin_shadow_map(RID p_light_instance, int p_pass) = 0;
	virtual void set_camera(const Transform &p_camera_transform, const CameraMatrix &p_projection, bool p_orthogonal) = 0;
	virtual void add_light(RID p_light_instance) = 0;
	virtual void add_mesh(RID p_mesh, const InstanceData *p_instance_data) = 0;
	virtual void add_multimesh(RID p_multimesh, const InstanceData *p_instance_data) = 0;
	virtual void add_immediate(RID p_immediate, const InstanceData *p_instance_data) = 0;
	virtual void add_particles(RID p_particles_instance, const InstanceData *p_instance_data) = 0;
	virtual void end_scene() = 0;
	virtual void end_shadow_map() = 0;
	virtual void end_frame() = 0;
	virtual void flush_frame() {}
	virtual void begin_canvas_bg() = 0;
	virtual void canvas_begin() = 0;
	virtual void canvas_disable_blending() = 0;
	virtual void canvas_set_opacity(float p_opacity) = 0;
	virtual void canvas_set_blend_mode(VisualServer::MaterialBlendMode p_mode) = 0;
	virtual void canvas_begin_rect(const Matrix32 &p_transform) = 0;
	virtual void canvas_set_clip(bool p_enabled, const Rect2 &p_rect) = 0;
	virtual void canvas_end_rect() = 0;
	virtual void canvas_draw_line(const Vector2 &p_from, const Vector2 &p_to, const Color &p_color, float p_width) = 0;
	virtual void canvas_draw_rect(const Rect2 &p_rect, int p_flags, const Rect2 &p_source, RID p_texture, const Color &p_modulate) = 0;
	virtual void canvas_draw_style_box(const Rect2 &p_rect, RID p_texture, const float *p_margins, bool p_draw_center, const Color &p_modulate) = 0;
	virtual void canvas_draw_primitive(const Vector<Vector2> &p_points, const Vector<Color> &p_colors, const Vector<Vector2> &p_uvs, RID p_texture, float p_width) = 0;
	virtual void canvas_draw_polygon(int p_count, const int *p_indices, const Vector2 *p_points, const Vector2 *p_uvs, const Color *p_colors, RID p_texture, bool p_singlecolor) = 0;
	virtual void canvas_set_transform(const Matrix32 &p_transform) = 0;
	virtual void canvas_render_items(CanvasItem *p_item_list, int p_z, const Color &p_modulate, CanvasLight *p_lights) = 0;
	virtual void canvas_debug_viewport_shadows(CanvasLight *p_lights_cull) = 0;
	virtual RID canvas_light_occluder_create() = 0;
	virtual void canvas_light_occluder_set_polylines(RID p_occluder, const DVector<Vector2> &p_lines) = 0;
	virtual RID canvas_light_shadow_buffer_create(int p_size) = 0;
	virtual void canvas_light_shadow_buffer_update(RID p_buffer, const Matrix32 &p_light_transform, int p_item_mask, float p_near, float p_far, CanvasLightOccluderInstance *p_occluders, CameraMatrix *p_shadow_matrix) = 0;
	virtual RID environment_create() = 0;
	virtual void environment_set_background(RID p_environment, VisualServer::EnvironmentBG p_bg) = 0;
	virtual VisualServer::EnvironmentBG environment_get_background(RID p_environment) = 0;
	virtual void environment_set_background_param(RID p_environment, VisualServer::EnvironmentBGParam p_param, const Variant &p_value) = 0;
	virtual Variant environment_get_background_param(RID p_environment, VisualServer::EnvironmentBGParam p_param) = 0;
	virtual void environment_set_enable_fx(RID p_environment, VisualServer::EnvironmentFx p_effect, bool p_enabled) = 0;
	virtual bool environment_is_fx_enabled(RID p_environment, VisualServer::EnvironmentFx p_effect) = 0;
	virtual void environment_fx_set_param(RID p_environment, VisualServer::EnvironmentFxParam p_param, const Variant &p_value) = 0;
	virtual Variant environment_fx_get_param(RID p_environment, VisualServer::EnvironmentFxParam p_param) = 0;
	virtual RID sampled_light_dp_create(int p_width, int p_height) = 0;
	virtual void sampled_light_dp_update(RID p_sampled_light, const Color *p_colors, float p_multiplier) = 0;
	virtual bool is_texture(RID p_rid) = 0;
	virtual bool is_material(RID p_rid) = 0;
	virtual bool is_mesh(RID p_rid) = 0;
	virtual bool is_multimesh(RID p_rid) = 0;
	virtual bool is_immediate(RID p_rid) = 0;
	virtual bool is_particles(RID p_rid) = 0;
	virtual bool is_light(RID p_rid) = 0;
	virtual bool is_light_instance(RID p_rid) = 0;
	virtual bool is_particles_instance(RID p_rid) = 0;
	virtual bool is_skeleton(RID p_rid) = 0;
	virtual bool is_environment(RID p_rid) = 0;
	virtual bool is_shader(RID p_rid) = 0;
	virtual bool is_canvas_light_occluder(RID p_rid) = 0;
	virtual void free(RID p_rid) = 0;
	virtual void init() = 0;
	virtual void finish() = 0;
	virtual bool needs_to_draw_next_frame() = 0;
	virtual void reload_vram() {}
	virtual bool has_feature(VisualServer::Features p_feature) = 0;
	virtual void restore_framebuffer() = 0;
	virtual int get_render_info(VisualServer::RenderInfo p_info) = 0;

	// Fixed materials. Each distinct combination of the inputs that shape the
	// code (switches, which parameters have textures, their coordinate
	// modes, the light model) gets one generated shading-language shader,
	// shared by reference count; values travel as ordinary material
	// parameters named "fmp_" + the parameter's base name. Key changes only
	// queue the material; _update_fixed_materials (run by the renderer's
	// begin_frame) swaps shaders once per frame.
	struct FixedMaterialShaderKey {
		uint32_t key = 0;
		// Bits 0-15 texture-coordinate modes (2 per textured parameter),
		// 16-23 textured parameters, 24-25 light model, 26 alpha, 27 colour
		// array, 28 point size, 29 discard alpha, 30 XY normal map, 31 valid.
		bool is_valid() const { return key & (1u << 31); }
		int get_texcoord_mode(int p_param) const { return (key >> (p_param * 2)) & 3; }
		bool has_texture(int p_param) const { return key & (1u << (16 + p_param)); }
		int get_light_shader() const { return (key >> 24) & 3; }
		bool uses_color_array() const { return key & (1u << 27); }
		bool operator<(const FixedMaterialShaderKey &p_other) const { return key < p_other.key; }
		bool operator==(const FixedMaterialShaderKey &p_other) const { return key == p_other.key; }
		bool operator!=(const FixedMaterialShaderKey &p_other) const { return key != p_other.key; }
	};

	struct FixedMaterialShader {
		int refcount = 0;
		RID shader;
	};

	struct FixedMaterial {
		RID material;
		bool use_alpha = false;
		bool use_color_array = false;
		bool discard_alpha = false;
		bool use_point_size = false;
		bool use_xy_normalmap = false;
		float point_size = 1.0;
		Transform uv_transform;
		VisualServer::FixedMaterialLightShader light_shader = VisualServer::FIXED_MATERIAL_LIGHT_SHADER_LAMBERT;
		RID textures[VisualServer::FIXED_MATERIAL_PARAM_MAX];
		Variant params[VisualServer::FIXED_MATERIAL_PARAM_MAX];
		VisualServer::FixedMaterialTexCoordMode texcoord_modes[VisualServer::FIXED_MATERIAL_PARAM_MAX];
		SelfList<FixedMaterial> dirty_entry;
		FixedMaterialShaderKey current_key;

		FixedMaterialShaderKey get_key() const;
		FixedMaterial();
	};

	// The texts a key generates, exactly as they are handed to shader_set_code.
	static void generate_fixed_material_code(const FixedMaterialShaderKey &p_key, String &r_vertex, String &r_fragment, String &r_light);

	// Read by tests: the shared shader of a key and its reference count.
	const FixedMaterialShader *get_fixed_material_shader(const FixedMaterialShaderKey &p_key) const;
	const FixedMaterial *get_fixed_material(RID p_material) const;
	int get_fixed_material_shader_count() const { return fixed_material_shaders.size(); }

protected:
	Map<FixedMaterialShaderKey, FixedMaterialShader> fixed_material_shaders;
	StringName fixed_param_names[VisualServer::FIXED_MATERIAL_PARAM_MAX];
	StringName fixed_texture_names[VisualServer::FIXED_MATERIAL_PARAM_MAX];
	StringName uv_transform_param_name;
	StringName point_size_param_name;
	Map<RID, FixedMaterial *> fixed_materials;
	SelfList<FixedMaterial>::List fixed_material_update_list;

	RID _create_shader(const FixedMaterialShaderKey &p_key);
	void _free_shader(const FixedMaterialShaderKey &p_key);
	void _free_fixed_material(const RID &p_material);
	void _update_fixed_materials();
	RID create_default_material();
	RID create_overdraw_debug_material();

public:
	Rasterizer();
	virtual ~Rasterizer();
};
