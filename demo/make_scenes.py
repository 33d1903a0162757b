#!/usr/bin/env python3
"""Writes the demo's scenes (*.xscn) in the engine's XML resource format.

The engine has no editor yet, so the scenes are described here as node lists
and written out the way the engine's XML saver writes a packed scene: one
"_bundled" dictionary holding the names table, the values table, and the node
and connection records as flat integer arrays. Run it after changing a scene
and commit the .xscn files; the engine itself only reads them.
"""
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


def number(v):
    return "%.6g" % v


def escape(s):
    return (s.replace("&", "&amp;").replace("<", "&lt;").replace(">", "&gt;")
            .replace('"', "&quot;").replace("'", "&apos;"))


def value_xml(v, externals, tabs):
    pad = "\t" * tabs
    if isinstance(v, Ext):
        return '%s<resource  external="%d"></resource>\n' % (pad, externals.index(v))
    if isinstance(v, bool):
        return "%s<bool> %s </bool>\n" % (pad, "True" if v else "False")
    if isinstance(v, int):
        return "%s<int> %d </int>\n" % (pad, v)
    if isinstance(v, float):
        return "%s<real> %s </real>\n" % (pad, number(v))
    if isinstance(v, str):
        return '%s<string> "%s" </string>\n' % (pad, escape(v))
    if isinstance(v, Vec2):
        return "%s<vector2> %s </vector2>\n" % (pad, ", ".join(number(c) for c in v))
    if isinstance(v, Rect):
        return "%s<rect2> %s </rect2>\n" % (pad, ", ".join(number(c) for c in v))
    raise TypeError(v)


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


def sprite_scene(name, script, cell):
    return [{"name": name, "type": "Sprite", "props": [
        ("texture", SHEET), ("region", True), ("region_rect", Rect((cell * 32.0, 0.0, 32.0, 32.0))),
        ("script/script", Ext(script, "OVScript"))]}]


def main_scene():
    nodes = [
        {"name": "Main", "type": "Node2D", "props": [("script/script", Ext("res://main.ov", "OVScript"))]},
        {"name": "Player", "type": "Sprite", "parent": 0,
         "instance": Ext("res://player.xscn", "PackedScene")},
        {"name": "Camera", "type": "Camera2D", "parent": 1, "props": [
            ("current", True),
            ("limit/left", -484), ("limit/top", -356), ("limit/right", 484), ("limit/bottom", 356)]},
        {"name": "Gems", "type": "Node2D", "parent": 0},
    ]
    for i in range(5):
        nodes.append({"name": "Gem%d" % (i + 1), "type": "Sprite", "parent": 3,
                      "instance": Ext("res://gem.xscn", "PackedScene"), "groups": ["gems"]})
    nodes += [
        {"name": "Hazards", "type": "Node2D", "parent": 0},
        {"name": "HazardTimer", "type": "Timer", "parent": 0, "props": [("wait_time", 4.0)]},
        {"name": "Hud", "type": "CanvasLayer", "parent": 0},
        {"name": "Score", "type": "Node2D", "parent": len(nodes) + 2,
         "props": [("script/script", Ext("res://hud.ov", "OVScript"))]},
    ]
    timer = len(nodes) - 3
    return scene_xml(nodes, [(timer, "timeout", 0, "_on_hazard_timer_timeout")])


def write(name, text):
    path = os.path.join(HERE, name)
    with open(path, "w") as f:
        f.write(text)
    print(path)


def main():
    write("player.xscn", scene_xml(sprite_scene("Player", "res://player.ov", 0), []))
    write("gem.xscn", scene_xml(sprite_scene("Gem", "res://gem.ov", 1), []))
    write("hazard.xscn", scene_xml(sprite_scene("Hazard", "res://hazard.ov", 2), []))
    write("main.xscn", main_scene())


if __name__ == "__main__":
    main()
