#!/usr/bin/python3
"""The family of modern drawings the cam road is checked on, made with ezdxf.

Each case is drawn in R12, R2000, R2010 and R2018 and written with LF, CR LF and CR line
ends. Hidden geometry is drawn far from the visible, so that cutting it would show.
  make_drawings.py OUTDIR      writes every drawing into OUTDIR
"""
import io
import math
import pathlib
import sys

import ezdxf

import curve_drawings

VERSIONS = ("R12", "R2000", "R2010", "R2018")
LINE_ENDS = {"lf": "\n", "crlf": "\r\n", "cr": "\r"}


def polyline(msp, version, points, closed=False, **attribs):
    """An LWPOLYLINE where the version has them, else a 2D POLYLINE; points are (x, y, bulge)."""
    if version == "R12":
        attribs = dict(attribs)
        elevation = attribs.pop("elevation", 0)
        p = msp.add_polyline2d(
            [(x, y) for x, y, _ in points], format="xy", close=closed, dxfattribs=attribs
        )
        p.dxf.elevation = (0, 0, elevation)
        for vertex, (_, _, bulge) in zip(p.vertices, points):
            vertex.dxf.bulge = bulge
        return p
    return msp.add_lwpolyline(points, format="xyb", close=closed, dxfattribs=attribs)


def lines_arcs(doc, msp, version):
    msp.add_line((0, 0), (100, 0))
    msp.add_line((100, 0), (100, 50))
    msp.add_line((-20.5, 10.25), (-3.125, 77.75))
    msp.add_arc((50, 50), 20, 0, 90)
    msp.add_arc((20, 30), 7.5, 300, 60)  # through 0 degrees
    msp.add_arc((70, 20), 12.345, 135, 134)  # nearly the whole circle
    msp.add_circle((10, 10), 5)
    msp.add_circle((80, 70), 0.75)
    msp.add_circle((-30, -30), 25)


def lwpolylines(doc, msp, version):
    polyline(msp, version, [(0, 0, 0.5), (10, 0, 0), (10, 10, -1), (0, 10, 0)], closed=True)
    polyline(msp, version, [(20, 0, 0), (30, 5, 0.25), (40, 0, -0.4), (50, 5, 0), (50, 5, 0),
                            (60, 0, 0)])
    polyline(msp, version, [(0, 30, 1), (20, 30, 1)], closed=True, elevation=3)
    polyline(msp, version, [(30, 30, 0), (45, 40, 2.5), (60, 30, 0), (60, 50, 0.1)], closed=True)


def polylines2d(doc, msp, version):
    for i, bulge in enumerate((0.3, -0.7, 1.0)):
        p = msp.add_polyline2d([(0, 20 * i), (15, 20 * i + 5), (30, 20 * i), (30, 20 * i + 15)],
                               close=i == 1)
        for v in p.vertices:
            v.dxf.bulge = bulge


def part_block(doc, version):
    block = doc.blocks.new("PART", base_point=(5, 5))
    block.add_line((0, 0), (20, 0))
    block.add_arc((20, 10), 10, 270, 90)
    block.add_circle((8, 8), 3, dxfattribs={"layer": "HOLES"})
    polyline(block, version, [(0, 20, 0), (0, 0, -0.3)])
    return block


def blocks_nested(doc, msp, version):
    doc.layers.add("HOLES")
    part_block(doc, version)
    pair = doc.blocks.new("PAIR", base_point=(0, 0))
    pair.add_blockref("PART", (0, 0))
    pair.add_blockref("PART", (50, 0), dxfattribs={"rotation": 90, "xscale": 0.5,
                                                   "yscale": 0.5, "zscale": 0.5})
    pair.add_line((0, -10), (60, -10))
    msp.add_blockref("PAIR", (100, 100), dxfattribs={"rotation": 30, "xscale": 2, "yscale": 2,
                                                      "zscale": 2})
    msp.add_blockref("PART", (-50, 0), dxfattribs={"xscale": -1})  # mirrored
    msp.add_blockref("PART", (-50, -60), dxfattribs={"yscale": -1.5, "xscale": 1.5,
                                                     "rotation": 200})
    grid = msp.add_blockref("PART", (0, -150), dxfattribs={"rotation": 15})
    grid.grid(size=(2, 3), spacing=(40, 50))  # a MINSERT of two rows and three columns


def extrusion(doc, msp, version):
    down = {"extrusion": (0, 0, -1)}
    msp.add_arc((30, 20), 10, 0, 120, dxfattribs=down)
    msp.add_arc((-10, 5), 4, 200, 10, dxfattribs=down)
    msp.add_circle((5, 40), 6, dxfattribs=down)
    polyline(msp, version, [(0, 0, 0.4), (20, 0, 0), (20, 10, -0.6)], closed=True, **down)
    polyline(msp, version, [(40, 40, 0.2), (60, 45, 0)], elevation=2, **down)
    part_block(doc, version)
    doc.layers.add("HOLES")
    msp.add_blockref("PART", (-40, -40), dxfattribs={"rotation": 45, **down})


def inch(doc, msp, version):
    doc.header["$INSUNITS"] = 1
    doc.header["$MEASUREMENT"] = 0
    msp.add_line((0, 0), (4, 0))
    msp.add_arc((2, 2), 1.5, 10, 170)
    msp.add_circle((5, 5), 0.25)
    polyline(msp, version, [(0, 6, 0.5), (3, 6, 0), (3, 8, 0)])
    part_block(doc, version)
    doc.layers.add("HOLES")
    msp.add_blockref("PART", (10, 0), dxfattribs={"xscale": 0.1, "yscale": 0.1, "zscale": 0.1})


def hidden_layers(doc, msp, version):
    doc.layers.add("FROZEN").freeze()
    doc.layers.add("OFF").off()
    doc.layers.add("SHOWN")
    far = 1000
    msp.add_line((0, 0), (50, 0), dxfattribs={"layer": "SHOWN"})
    msp.add_circle((25, 25), 10)
    msp.add_line((far, far), (far + 50, far), dxfattribs={"layer": "FROZEN"})
    msp.add_circle((far, -far), 5, dxfattribs={"layer": "OFF"})
    polyline(msp, version, [(-far, far, 0.5), (-far + 10, far, 0)], layer="off")  # any case
    block = doc.blocks.new("MIXED")
    block.add_line((0, 0), (10, 10))  # on 0: takes the INSERT's layer
    block.add_circle((0, 0), 2, dxfattribs={"layer": "OFF"})
    block.add_arc((0, 0), 4, 0, 90, dxfattribs={"layer": "SHOWN"})
    msp.add_blockref("MIXED", (60, 60), dxfattribs={"layer": "SHOWN"})
    msp.add_blockref("MIXED", (-far, -far), dxfattribs={"layer": "FROZEN"})
    msp.add_blockref("MIXED", (far, 0), dxfattribs={"layer": "OFF"})


def mixture(doc, msp, version):
    lines_arcs(doc, msp, version)
    doc.layers.add("FROZEN").freeze()
    part_block(doc, version)
    doc.layers.add("HOLES")
    msp.add_blockref("PART", (150, 0), dxfattribs={"rotation": -30, "xscale": -1.25,
                                                   "yscale": 1.25, "zscale": 1.25})
    msp.add_blockref("PART", (2000, 0), dxfattribs={"layer": "FROZEN"})
    polyline(msp, version, [(0, -40, 0.2), (40, -40, -0.2), (80, -40, 0)], closed=True,
             extrusion=(0, 0, -1))
    msp.add_text("cut nothing here", dxfattribs={"insert": (0, 90), "height": 5})
    msp.add_point((5, 95))
    msp.add_3dface([(0, 100, 0), (10, 100, 5), (10, 110, 5), (0, 110, 0)])
    if version != "R12":
        msp.add_mtext("nor here", dxfattribs={"insert": (0, 120)})
        hatch = msp.add_hatch()
        hatch.paths.add_polyline_path([(0, 130), (10, 130), (10, 140)], is_closed=True)


CASES = {f.__name__: f for f in (lines_arcs, lwpolylines, polylines2d, blocks_nested, extrusion,
                                 inch, hidden_layers, mixture)}


CASES.update(curve_drawings.CASES)


def make(case, version):
    doc = ezdxf.new(version)
    # ezdxf's default is metres; unitless (taken as mm) and mm are the common cases, inch sets its own.
    doc.header["$INSUNITS"] = 0 if case == "lines_arcs" else 4
    CASES[case](doc, doc.modelspace(), version)
    return doc


def dxf_bytes(doc, line_end):
    text = io.StringIO()
    doc.write(text)
    lf = text.getvalue().replace("\r\n", "\n")
    return lf.replace("\n", LINE_ENDS[line_end]).encode(doc.output_encoding)


def family():
    """(name, case, version, line end) of every drawing."""
    for case in CASES:
        # ELLIPSE and SPLINE came with R2000.
        for version in curve_drawings.VERSIONS if case in curve_drawings.CASES else VERSIONS:
            for end in LINE_ENDS:
                yield f"{case}-{version}-{end}", case, version, end


def main():
    out = pathlib.Path(sys.argv[1])
    out.mkdir(parents=True, exist_ok=True)
    docs = {}
    for name, case, version, end in family():
        doc = docs.setdefault((case, version), make(case, version))
        (out / f"{name}.dxf").write_bytes(dxf_bytes(doc, end))


if __name__ == "__main__":
    main()
