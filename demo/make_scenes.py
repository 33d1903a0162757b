#!/usr/bin/env python3
"""Writes the demo's scenes (*.xscn) in the engine's XML resource format.

The engine has no editor yet, so the scenes are described here as node lists
and written out the way the engine's XML saver writes a packed scene: one
"_bundled" dictionary holding the names table, the values table, and the node
and connection records as flat integer arrays. Run it after changing a scene
and commit the .xscn files; the engine itself only reads them.
"""
import math
import os

HERE = os.path.dirname(os.path.abspath(__file__))
VERSION_NAME = "Orvane Engine v2.0.alpha.custom_build"


class Ext:
    """A file the scene refers to: a script, a texture or another scene."""

    def __init__(self, path, kind):
        self.path, self.kind = path, kind

    def __eq__(self, other):
        return isinstance(other, Ext) and self.path == other.path

    def __hash__(self):
        return hash(self.path)


class Vec2(tuple):
    pass


class Rect(tuple):
    pass


class Col(tuple):
    pass


class IntArray(tuple):
    pass


class Vec3(tuple):
    pass


class Xform(tuple):
    """A transform: the basis's three rows, then the origin (12 numbers)."""


def translated(x, y, z):
    return Xform((1.0, 0.0, 0.0, 0.0, 1.0, 0.0, 0.0, 0.0, 1.0, x, y, z))


def turned_x(degrees, origin):
    """A turn about the x axis by degrees, then a move to origin."""
    c, s = math.cos(math.radians(degrees)), math.sin(math.radians(degrees))
    return Xform((1.0, 0.0, 0.0, 0.0, c, -s, 0.0, s, c) + tuple(origin))


class NodePath(str):
    pass


class Dict(tuple):
    """A dictionary as (key, value) pairs, in their order."""


def number(v):
    return "%.6g" % v


def escape(s):
    return (s.replace("&", "&amp;").replace("<", "&lt;").replace(">", "&gt;")
            .replace('"', "&quot;").replace("'", "&apos;"))


def value_xml(v, externals, tabs, name=None):
    pad = "\t" * tabs
    attr = ' name="%s"' % escape(name) if name is not None else ""
    if isinstance(v, Ext):
        return '%s<resource%s  external="%d"></resource>\n' % (pad, attr, externals.index(v))
    if isinstance(v, bool):
        return "%s<bool%s> %s </bool>\n" % (pad, attr, "True" if v else "False")
    if isinstance(v, int):
        return "%s<int%s> %d </int>\n" % (pad, attr, v)
    if isinstance(v, float):
        return "%s<real%s> %s </real>\n" % (pad, attr, number(v))
    if isinstance(v, NodePath):
        return '%s<node_path%s> "%s" </node_path>\n' % (pad, attr, escape(v))
    if isinstance(v, str):
        return '%s<string%s> "%s" </string>\n' % (pad, attr, escape(v))
    if isinstance(v, Vec2):
        return "%s<vector2%s> %s </vector2>\n" % (pad, attr, ", ".join(number(c) for c in v))
    if isinstance(v, Rect):
        return "%s<rect2%s> %s </rect2>\n" % (pad, attr, ", ".join(number(c) for c in v))
    if isinstance(v, Col):
        return "%s<color%s> %s </color>\n" % (pad, attr, ", ".join(number(c) for c in v))
    if isinstance(v, Vec3):
        return "%s<vector3%s> %s </vector3>\n" % (pad, attr, ", ".join(number(c) for c in v))
    if isinstance(v, Xform):
        return "%s<transform%s> %s </transform>\n" % (pad, attr, ", ".join(number(c) for c in v))
    if isinstance(v, Dict):
        inner = "".join(value_xml(k, externals, tabs + 1) + value_xml(e, externals, tabs + 1) for k, e in v)
        return '%s<dictionary%s shared="false">\n%s%s</dictionary>\n' % (pad, attr, inner, pad)
    if isinstance(v, IntArray):
        return '%s<int_array%s  len="%d"> \t\t\t\t%s </int_array>\n' % (pad, attr, len(v), ", ".join(map(str, v)))
    raise TypeError(v)


def resource_xml(kind, props):
    """A resource of class kind with props, a list of (name, value), as the
    engine's XML saver writes one; values may refer to other files (Ext)."""
    externals = []
    for _, v in props:
        if isinstance(v, Ext) and v not in externals:
            externals.append(v)
    out = ['<?xml version="1.0" encoding="UTF-8" ?>\n',
           '<resource_file type="%s" subresource_count="%d" version="2.0" version_name="%s">\n'
           % (kind, len(externals) + 1, VERSION_NAME)]
    for i, e in enumerate(externals):
        out.append('\t<ext_resource path="%s" type="%s" index="%d"></ext_resource>\n' % (e.path, e.kind, i))
    out.append("\t<main_resource>\n")
    for name, v in props:
        out.append(value_xml(v, externals, 2, name))
    out.append("\t</main_resource>\n</resource_file>")
    return "".join(out)


def scene_xml(nodes, connections):
    """nodes: dicts with name, type, instance (Ext of a sub-scene), parent (index or None),
    props (list of (name, value)), groups; connections: (from, signal, to,
    method) with node indices."""
    names, values = [], []

    def name_index(n):
        if n not in names:
            names.append(n)
        return names.index(n)

    def value_index(v):
        for i, old in enumerate(values):
            if type(old) is type(v) and old == v:
                return i
        values.append(v)
        return len(values) - 1

    ints = []
    for node in nodes:
        parent = -1 if node.get("parent") is None else node["parent"]
        owner = -1 if parent == -1 else 0
        # The name comes before the class in the names table, as packing
        # adds them. A sub-scene instance stores the class of the sub-scene's
        # root: instancing skips a record whose class it does not know.
        name = name_index(node["name"])
        ints += [parent, owner, name_index(node["type"]), name,
                 value_index(node["instance"]) if "instance" in node else -1]
        props = node.get("props", [])
        ints.append(len(props))
        for pname, pvalue in props:
            ints += [name_index(pname), value_index(pvalue)]
        groups = node.get("groups", [])
        ints.append(len(groups))
        ints += [name_index(g) for g in groups]
    conns = []
    for source, signal, target, method in connections:
        method_index = name_index(method)  # packing looks the method up first
        conns += [source, target, name_index(signal), method_index, 2, 0]

    externals = []
    for v in values:
        if isinstance(v, Ext) and v not in externals:
            externals.append(v)

    out = ['<?xml version="1.0" encoding="UTF-8" ?>\n',
           '<resource_file type="PackedScene" subresource_count="%d" version="2.0" version_name="%s">\n'
           % (len(externals) + 1, VERSION_NAME)]
    for i, e in enumerate(externals):
        out.append('\t<ext_resource path="%s" type="%s" index="%d"></ext_resource>\n' % (e.path, e.kind, i))
    out.append("\t<main_resource>\n")
    out.append('\t\t<dictionary name="_bundled" shared="false">\n')
    # Keys in the order the saver sorts them.
    out.append(value_xml("conn_count", externals, 3))
    out.append(value_xml(len(connections), externals, 3))
    out.append(value_xml("conns", externals, 3))
    out.append('\t\t\t<int_array  len="%d"> \t\t\t\t%s </int_array>\n' % (len(conns), ", ".join(map(str, conns))))
    out.append(value_xml("names", externals, 3))
    out.append('\t\t\t<string_array  len="%d">\n' % len(names))
    for n in names:
        out.append('\t\t\t\t<string> "%s" </string>\n' % escape(n))
    out.append("\t\t\t</string_array>\n")
    out.append(value_xml("node_count", externals, 3))
    out.append(value_xml(len(nodes), externals, 3))
    out.append(value_xml("nodes", externals, 3))
    out.append('\t\t\t<int_array  len="%d"> \t\t\t\t%s </int_array>\n' % (len(ints), ", ".join(map(str, ints))))
    out.append(value_xml("variants", externals, 3))
    out.append('\t\t\t<array  len="%d" shared="false">\n' % len(values))
    for v in values:
        out.append(value_xml(v, externals, 4))
    out.append("\t\t\t</array>\n")
    out.append(value_xml("version", externals, 3))
    out.append(value_xml(1, externals, 3))
    out.append("\t\t</dictionary>\n\n\t</main_resource>\n</resource_file>")
    return "".join(out)


SHEET = Ext("res://sprites.png", "ImageTexture")
SOUNDS = Ext("res://sounds.xml", "SampleLibrary")
TILES = Ext("res://tiles.xml", "TileSet")
MUSIC = Ext("res://music.xm", "EventStreamZumel")
THEME = Ext("res://theme.xml", "Theme")

# The field, a whole number of 32-pixel floor tiles each way: cells -15..14
# across and -11..10 down (main.ov's FIELD).
FIELD_CELLS = (-15, -11, 30, 22)


def sprite(cell, parent):
    return {"name": "Sprite", "type": "Sprite", "parent": parent, "props": [
        ("texture", SHEET), ("region", True), ("region_rect", Rect((cell * 32.0, 0.0, 32.0, 32.0)))]}


def script(path):
    return ("script/script", Ext(path, "OVScript"))


def box(left, top, right, bottom):
    """A control's rectangle in its parent, anchored at the top left."""
    return [("margin/left", left), ("margin/top", top), ("margin/right", right), ("margin/bottom", bottom)]


def player_scene():
    return [{"name": "Player", "type": "KinematicBody2D", "props": [script("res://player.ov"), ("collision/mask", 3)]},
            sprite(0, 0),
            # A warm light around the player. Without shadows: on Mesa's
            # software renderer the hazards' shadows made a frame cost 1.5 to
            # 1.7 times the first round's (scripts/demo-frame-time.sh
            # --rounds), the light alone about 1.3 times.
            {"name": "Light", "type": "Light2D", "parent": 0, "props": [
                ("texture", Ext("res://light.png", "ImageTexture")), ("scale", 1.5),
                ("color", Col((1.0, 0.9, 0.7, 1.0))), ("energy", 0.9)]},
            {"name": "Sound", "type": "SamplePlayer2D", "parent": 0, "props": [("config/samples", SOUNDS)]}]


def gem_scene():
    # Only the player's layer (1) is watched: hazards (layer 2) pass through.
    return [{"name": "Gem", "type": "Area2D", "props": [script("res://gem.ov"), ("collision/mask", 1)]},
            sprite(1, 0),
            {"name": "Sound", "type": "SamplePlayer2D", "parent": 0, "props": [("config/samples", SOUNDS)]},
            # Played by fixed steps, as everything in the world is: the same
            # frames at any frame rate.
            {"name": "Sway", "type": "AnimationPlayer", "parent": 0, "props": [("playback/process_mode", 0)]}]


def hazard_scene():
    return [{"name": "Hazard", "type": "RigidBody2D", "props": [
        script("res://hazard.ov"), ("collision/layers", 2), ("collision/mask", 3),
        ("friction", 0.0), ("bounce", 1.0), ("gravity_scale", 0.0),
        ("damp_override/linear", 0.0), ("damp_override/angular", 0.0),
        ("contact_monitor", True), ("contacts_reported", 4)]},
        sprite(2, 0)]


def floor_tiles():
    x0, y0, w, h = FIELD_CELLS
    data = []
    for y in range(y0, y0 + h):
        for x in range(x0, x0 + w):
            key = (x & 0xFFFF) | ((y & 0xFFFF) << 16)
            data += [key - (1 << 32) if key >= 1 << 31 else key, 0]
    return IntArray(data)


# The 3D level (level3d.xscn and the scenes of its things). Its layout is
# level3d.map, read here for the grid map's cells and where the things
# start, and by make_level.ov for the navigation mesh; make_level.ov writes
# the meshes and the mesh library these scenes refer to, and describes the
# map and the level's coordinates.
LEVEL3D_ORIGIN = (-14.0, 0.0, -10.0)
LEVEL3D_CELL = 2.0
LEVEL3D_ITEMS = Ext("res://level3d_items.xml", "MeshLibrary")
FLOOR_LIGHT, FLOOR_DARK, WALL = 0, 1, 2
# Where the camera follows the player from: above and behind (+z), looking
# down at it.
CAMERA_OFFSET = (0.0, 12.0, 7.0)
CAMERA_PITCH = -math.degrees(math.atan2(CAMERA_OFFSET[1], CAMERA_OFFSET[2]))


def level3d_map():
    with open(os.path.join(HERE, "level3d.map")) as f:
        return [line.rstrip("\n") for line in f if line.strip()]


def cell_centre(x, z, y=0.0):
    ox, _, oz = LEVEL3D_ORIGIN
    return (ox + LEVEL3D_CELL * x + LEVEL3D_CELL / 2, y, oz + LEVEL3D_CELL * z + LEVEL3D_CELL / 2)


def places(rows, mark):
    return [(x, z) for z, row in enumerate(rows) for x, c in enumerate(row) if c == mark]


def grid_cells(rows):
    """The grid map's stored cells: three integers per cell, the key's two
    words (x and y in the first, z in the second, 16 bits each) and the cell
    word (the item; orientation 0)."""
    data = []
    for z, row in enumerate(rows):
        for x, c in enumerate(row):
            item = WALL if c == "#" else (FLOOR_LIGHT if (x + z) % 2 == 0 else FLOOR_DARK)
            low = x & 0xFFFF  # y = 0
            data += [low - (1 << 32) if low >= 1 << 31 else low, z & 0xFFFF, item]
    return IntArray(data)


def mesh_instance(mesh, parent, props=()):
    return {"name": "Mesh", "type": "MeshInstance", "parent": parent,
            "props": [("mesh/mesh", Ext(mesh, "Mesh"))] + list(props)}


def player3d_scene():
    return [{"name": "Player", "type": "KinematicBody", "props": [script("res://player3d.ov")]},
            # The body's origin is 0.45 above the floor: the mesh stands on it.
            mesh_instance("res://player3d_mesh.xml", 0),
            # A warm light that goes with the player, just above it.
            {"name": "Light", "type": "OmniLight", "parent": 0, "props": [
                ("transform/local", translated(0.0, 1.6, 0.0)), ("params/radius", 4.0), ("params/energy", 0.9),
                ("colors/diffuse", Col((1.0, 0.85, 0.6, 1.0)))]},
            # What the level's camera moves to, frame by frame.
            {"name": "CameraSpot", "type": "Position3D", "parent": 0, "props": [
                ("transform/local", turned_x(CAMERA_PITCH, CAMERA_OFFSET))]},
            {"name": "Sound", "type": "SpatialSamplePlayer", "parent": 0, "props": [("config/samples", SOUNDS)]}]


def gem3d_scene():
    return [{"name": "Gem", "type": "Area", "props": [script("res://gem3d.ov")]},
            mesh_instance("res://gem3d_mesh.xml", 0, [("transform/local", translated(0.0, 0.5, 0.0))]),
            {"name": "Sound", "type": "SpatialSamplePlayer", "parent": 0, "props": [("config/samples", SOUNDS)]},
            # By fixed steps, as the 2D gems' sway.
            {"name": "Spin", "type": "AnimationPlayer", "parent": 0, "props": [("playback/process_mode", 0)]}]


def hazard3d_scene():
    return [{"name": "Hazard", "type": "RigidBody", "props": [
        script("res://hazard3d.ov"), ("friction", 0.0), ("bounce", 1.0),
        ("damp_override/linear", 0.0), ("damp_override/angular", 0.0), ("can_sleep", False),
        ("contact_monitor", True), ("contacts_reported", 4)]},
        mesh_instance("res://hazard3d_mesh.xml", 0)]


def chaser3d_scene():
    return [{"name": "Chaser", "type": "KinematicBody", "props": [script("res://chaser3d.ov")]},
            mesh_instance("res://chaser3d_mesh.xml", 0, [("transform/local", translated(0.0, 0.1, 0.0))])]


def level3d_scene():
    rows = level3d_map()
    nodes = []

    def add(node):
        nodes.append(node)
        return len(nodes) - 1

    # The level stops while the game is paused, as the 2D world does.
    level = add({"name": "Level3D", "type": "Spatial", "props": [script("res://level3d.ov"), ("process/pause_mode", 1)]})
    # First, so that its fixed step comes before the player's (main.ov).
    add({"name": "Replay", "type": "Node", "parent": level, "props": [script("res://replay.ov")]})
    add({"name": "Environment", "type": "WorldEnvironment", "parent": level, "props": [
        ("environment", Ext("res://level3d_env.xml", "Environment"))]})
    # The sun: from high up in the south-west, casting the shadows. They
    # reach 24 units from the camera, a little past the farthest floor the
    # view shows (about 21), so that the shadow map (512 texels a side,
    # engine.cfg) spreads over what is seen.
    sun = turned_x(-50.0, (0.0, 20.0, 0.0))
    add({"name": "Sun", "type": "DirectionalLight", "parent": level, "props": [
        ("transform/local", yawed(sun, 35.0)), ("params/energy", 1.0), ("colors/diffuse", Col((1.0, 0.97, 0.9, 1.0))),
        ("shadow/shadow", True), ("shadow/darkening", 0.2), ("shadow/max_distance", 24.0)]})
    ox, oy, oz = LEVEL3D_ORIGIN
    # The cells' origins on the floor's middle: 0.25 down, the floor's top
    # at y = 0 (make_level.ov). Octants of one cell: a light draws again
    # only the cells it reaches (with octants of 4 cells a side the player's
    # light redrew whole blocks of floor, and a frame took about a fifth
    # more CPU on Mesa's software renderer).
    add({"name": "Level", "type": "GridMap", "parent": level, "props": [
        ("transform/local", translated(ox, oy - 0.25, oz)), ("theme/theme", LEVEL3D_ITEMS), ("cell/size", LEVEL3D_CELL),
        ("cell/octant_size", 1), ("cell/center_y", False), ("data", Dict((("cells", grid_cells(rows)),)))]})
    nav = add({"name": "Navigation", "type": "Navigation", "parent": level})
    add({"name": "Floor", "type": "NavigationMeshInstance", "parent": nav, "props": [
        ("navmesh", Ext("res://level3d_nav.xml", "NavigationMesh"))]})
    (px, pz), = places(rows, "P")
    start = cell_centre(px, pz, 0.45)
    add({"name": "Player", "type": "KinematicBody", "parent": level,
         "instance": Ext("res://player3d.xscn", "PackedScene"), "groups": ["player"],
         "props": [("transform/local", translated(*start))]})
    # Starts where it goes to, so that the first frame is the settled view.
    spot = turned_x(CAMERA_PITCH, tuple(a + b for a, b in zip(start, CAMERA_OFFSET)))
    add({"name": "Camera", "type": "InterpolatedCamera", "parent": level, "props": [
        ("transform/local", spot), ("fov", 55.0), ("near", 0.5), ("far", 80.0), ("current", True),
        ("target", NodePath("../Player/CameraSpot")), ("speed", 4.0), ("enabled", True)]})
    gems = add({"name": "Gems", "type": "Spatial", "parent": level})
    for i, (x, z) in enumerate(places(rows, "G")):
        add({"name": "Gem%d" % (i + 1), "type": "Area", "parent": gems, "instance": Ext("res://gem3d.xscn", "PackedScene"),
             "groups": ["gems"], "props": [("transform/local", translated(*cell_centre(x, z)))]})
    hazards = add({"name": "Hazards", "type": "Spatial", "parent": level})
    for i, (x, z) in enumerate(places(rows, "H")):
        add({"name": "Hazard%d" % (i + 1), "type": "RigidBody", "parent": hazards,
             "instance": Ext("res://hazard3d.xscn", "PackedScene"), "groups": ["hazards"],
             "props": [("transform/local", translated(*cell_centre(x, z, 0.36)))]})
    (cx, cz), = places(rows, "C")
    add({"name": "Chaser", "type": "KinematicBody", "parent": level, "instance": Ext("res://chaser3d.xscn", "PackedScene"),
         "props": [("transform/local", translated(*cell_centre(cx, cz, 0.45)))]})
    # A burst of sparks where a gem is taken.
    add({"name": "Burst", "type": "Particles", "parent": level, "props": [
        ("material", Ext("res://spark3d_material.xml", "FixedMaterial")), ("amount", 32), ("emitting", False), ("emit_timeout", 0.15), ("emission_extents", Vec3((0.2, 0.2, 0.2))),
        ("vars/lifetime", 0.7), ("vars/spread", 1.0), ("vars/linear_vel", 3.0), ("vars/gravity", 4.0),
        ("vars/initial_size", 0.2), ("vars/final_size", 0.08),
        ("color_phases/count", 2), ("phase_0/pos", 0.0), ("phase_0/color", Col((1.0, 0.95, 0.4, 1.0))),
        ("phase_1/pos", 1.0), ("phase_1/color", Col((1.0, 0.6, 0.1, 0.5)))]})
    return scene_xml(nodes, [])


def yawed(xform, degrees):
    """xform turned about the world's y axis by degrees (its origin stays)."""
    c, s = math.cos(math.radians(degrees)), math.sin(math.radians(degrees))
    b = xform[:9]
    rows = [(c * b[0] + s * b[6], c * b[1] + s * b[7], c * b[2] + s * b[8]),
            (b[3], b[4], b[5]),
            (-s * b[0] + c * b[6], -s * b[1] + c * b[7], -s * b[2] + c * b[8])]
    return Xform(rows[0] + rows[1] + rows[2] + tuple(xform[9:]))


def main_scene():
    nodes = []

    def add(node):
        nodes.append(node)
        return len(nodes) - 1

    # The world stops while the game is paused (pause mode 1); the menus and
    # the main script go on (2).
    main = add({"name": "Main", "type": "Node2D", "props": [script("res://main.ov"), ("process/pause_mode", 2)]})
    world = add({"name": "World", "type": "Node2D", "parent": main, "props": [("process/pause_mode", 1)]})
    # Plays a recording (main.ov's "-replay="): first in the world, so that
    # its fixed step comes before the player's.
    add({"name": "Replay", "type": "Node", "parent": world, "props": [script("res://replay.ov")]})
    # Quadrants of 2x2 tiles: the player's light draws again only the
    # quadrants it reaches, and lit items are not batched.
    add({"name": "Floor", "type": "TileMap", "parent": world, "props": [
        ("tile_set", TILES), ("cell/size", Vec2((32.0, 32.0))), ("cell/quadrant_size", 2), ("tile_data", floor_tiles())]})
    add({"name": "Walls", "type": "StaticBody2D", "parent": world, "props": [
        ("collision/layers", 1), ("friction", 0.0), ("bounce", 1.0)]})
    player = add({"name": "Player", "type": "KinematicBody2D", "parent": world,
                  "instance": Ext("res://player.xscn", "PackedScene"), "groups": ["player"]})
    add({"name": "Camera", "type": "Camera2D", "parent": player, "props": [
        ("current", True),
        ("limit/left", -484), ("limit/top", -356), ("limit/right", 484), ("limit/bottom", 356)]})
    gems = add({"name": "Gems", "type": "Node2D", "parent": world})
    for i in range(5):
        add({"name": "Gem%d" % (i + 1), "type": "Area2D", "parent": gems,
             "instance": Ext("res://gem.xscn", "PackedScene"), "groups": ["gems"]})
    add({"name": "Hazards", "type": "Node2D", "parent": world})
    # Counted in fixed steps, like the physics (process mode 0): a hazard
    # joins at the same step on any machine.
    timer = add({"name": "HazardTimer", "type": "Timer", "parent": world, "props": [
        ("wait_time", 4.0), ("process_mode", 0)]})
    # A burst of sparks where a gem is taken: every particle at once, for
    # a tenth of a second of emission.
    add({"name": "Burst", "type": "Particles2D", "parent": world, "props": [
        ("config/amount", 24), ("config/lifetime", 0.6), ("config/emitting", False),
        ("config/explosiveness", 1.0), ("config/emit_timeout", 0.1),
        ("params/linear_velocity", 120.0), ("params/spread", 180.0), ("params/initial_size", 3.0),
        ("params/final_size", 1.0), ("color/color", Col((1.0, 0.9, 0.3, 1.0)))]})
    add({"name": "Music", "type": "EventPlayer", "parent": main, "props": [
        ("stream/stream", MUSIC), ("stream/loop", True), ("stream/autoplay", True)]})
    hud = add({"name": "Hud", "type": "CanvasLayer", "parent": main})
    add({"name": "Score", "type": "Label", "parent": hud, "props": box(12, 8, 160, 24) + [("text", "Score: 0")]})
    add({"name": "Best", "type": "Label", "parent": hud, "props": box(12, 26, 160, 42) + [("text", "Best: 0")]})
    add({"name": "Message", "type": "Label", "parent": hud, "props": box(220, 120, 420, 150) + [
        ("text", "Round over"), ("align", 1), ("valign", 1), ("visibility/visible", False)]})
    # Every lost round's score, shown under "Round over".
    add({"name": "Rounds", "type": "ItemList", "parent": hud, "props": box(250, 160, 390, 300) + [
        ("visibility/visible", False)]})
    add({"name": "ScoreTween", "type": "Tween", "parent": hud})
    title = add({"name": "Title", "type": "Panel", "parent": hud, "props": box(0, 0, 640, 480) + [("theme/theme", THEME)]})
    title_box = add({"name": "Box", "type": "VBoxContainer", "parent": title, "props": box(240, 150, 400, 330)})
    add({"name": "Heading", "type": "Label", "parent": title_box, "props": [("text", "Gem Run"), ("align", 1)]})
    # The two levels side by side: Right goes from "Play" to "Play 3D".
    start_row = add({"name": "Start", "type": "HBoxContainer", "parent": title_box})
    play = add({"name": "Play", "type": "Button", "parent": start_row, "props": [("text", "Play"), ("size_flags/horizontal", 3)]})
    play3d = add({"name": "Play3D", "type": "Button", "parent": start_row, "props": [("text", "Play 3D"), ("size_flags/horizontal", 3)]})
    quit_button = add({"name": "Quit", "type": "Button", "parent": title_box, "props": [("text", "Quit")]})
    add({"name": "VolumeLabel", "type": "Label", "parent": title_box, "props": [("text", "Music volume")]})
    volume = add({"name": "Volume", "type": "HSlider", "parent": title_box, "props": [
        ("range/min", 0.0), ("range/max", 1.0), ("range/step", 0.1), ("range/value", 0.8)]})
    add({"name": "Help", "type": "RichTextLabel", "parent": title, "props": box(120, 350, 520, 410) + [
        ("bbcode/enabled", True),
        ("bbcode/bbcode", "[center]Collect the [color=#ffd84a]gems[/color], keep away from the "
                          "[color=#ff6a4a]hazards[/color].\nThe arrow keys move, Escape pauses.[/center]")]})
    pause = add({"name": "Pause", "type": "PopupPanel", "parent": hud, "props": box(240, 170, 400, 262) + [
        ("visibility/visible", False), ("theme/theme", THEME)]})
    pause_box = add({"name": "Box", "type": "VBoxContainer", "parent": pause, "props": box(8, 8, 152, 84)})
    add({"name": "Paused", "type": "Label", "parent": pause_box, "props": [("text", "Paused"), ("align", 1)]})
    resume = add({"name": "Resume", "type": "Button", "parent": pause_box, "props": [("text", "Resume")]})
    pause_quit = add({"name": "Quit", "type": "Button", "parent": pause_box, "props": [("text", "Quit")]})
    return scene_xml(nodes, [
        (timer, "timeout", main, "_on_hazard_timer_timeout"),
        (play, "pressed", main, "_on_play_pressed"),
        (play3d, "pressed", main, "_on_play3d_pressed"),
        (quit_button, "pressed", main, "_on_quit_pressed"),
        (volume, "value_changed", main, "_on_volume_changed"),
        (resume, "pressed", main, "_on_resume_pressed"),
        (pause_quit, "pressed", main, "_on_quit_pressed"),
    ])


def write(name, text):
    path = os.path.join(HERE, name)
    with open(path, "w") as f:
        f.write(text)
    print(path)


def main():
    write("player.xscn", scene_xml(player_scene(), []))
    write("gem.xscn", scene_xml(gem_scene(), []))
    write("hazard.xscn", scene_xml(hazard_scene(), []))
    write("main.xscn", main_scene())
    write("player3d.xscn", scene_xml(player3d_scene(), []))
    write("gem3d.xscn", scene_xml(gem3d_scene(), []))
    write("hazard3d.xscn", scene_xml(hazard3d_scene(), []))
    write("chaser3d.xscn", scene_xml(chaser3d_scene(), []))
    write("level3d.xscn", level3d_scene())
    # The 3D level's sky and air: a pale blue sky, warm light in the
    # shadows, and a haze that thickens with distance into the sky's colour.
    sky = Col((0.55, 0.72, 0.9, 1.0))
    write("level3d_env.xml", resource_xml("Environment", [
        ("ambient_light/enabled", True), ("ambient_light/color", Col((0.32, 0.3, 0.36, 1.0))), ("ambient_light/energy", 1.0),
        ("background/mode", 2), ("background/color", sky),
        ("fog/enabled", True), ("fog/begin", 12.0), ("fog/begin_color", Col((0.55, 0.72, 0.9, 1.0))),
        ("fog/end_color", sky), ("fog/attenuation", 2.0), ("fog/bg", True)]))
    # The gem and round-lost sounds, for the sample players.
    write("sounds.xml", resource_xml("SampleLibrary", [
        ("samples/gem", Ext("res://gem.wav", "Sample")),
        ("samples/lost", Ext("res://lost.wav", "Sample"))]))
    # The menus' theme over the default one: warm label text, buttons a
    # little further apart.
    write("theme.xml", resource_xml("Theme", [
        ("Label/colors/font_color", Col((1.0, 0.85, 0.45, 1.0))),
        ("VBoxContainer/constants/separation", 6)]))
    # One floor tile, the sheet's fourth cell.
    write("tiles.xml", resource_xml("TileSet", [
        ("0/name", "floor"), ("0/texture", SHEET), ("0/region", Rect((96.0, 0.0, 32.0, 32.0)))]))


if __name__ == "__main__":
    main()
