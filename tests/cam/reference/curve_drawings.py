#!/usr/bin/python3
"""The curve cases of the cam road's reference family, made with ezdxf: ellipses, splines,
circles and arcs in unevenly scaled blocks, entities on tilted planes, and mixtures with the
kinds of lines and arcs. ELLIPSE and SPLINE need R2000 or later."""
import math

VERSIONS = ("R2000", "R2010", "R2018")


def ellipses(doc, msp, version):
    msp.add_ellipse((0, 0), major_axis=(40, 0), ratio=0.5)  # full
    msp.add_ellipse((100, 0), major_axis=(30, 10), ratio=0.3, start_param=0.4, end_param=2.5)
    msp.add_ellipse((0, 100), major_axis=(-12, 20), ratio=0.8, start_param=1, end_param=5.5)
    msp.add_ellipse((100, 100), major_axis=(25, 0), ratio=0.6, start_param=5.5, end_param=0.9)
    e = msp.add_ellipse((200, 0), major_axis=(20, 0), ratio=0.5, start_param=0.2, end_param=2.0)
    e.dxf.extrusion = (0, 0, -1)  # seen from below: travels clockwise, mirrored in X
    e = msp.add_ellipse((200, 100), major_axis=(0, 30), ratio=0.25)
    e.dxf.extrusion = (0, 0, -1)
    msp.add_ellipse((300, 0), major_axis=(50, 50), ratio=1.0, start_param=0, end_param=math.pi)
    msp.add_ellipse((300, 100), major_axis=(60, 0), ratio=0.05)  # thin


def splines(doc, msp, version):
    wave = [(10 * i, 15 * math.sin(i * 0.9) + (i % 3), 0) for i in range(10)]
    msp.add_open_spline(wave, degree=3)
    msp.add_open_spline([(x, y + 50, 0) for x, y, _ in wave[:7]], degree=2)
    w = math.sqrt(0.5)
    msp.add_rational_spline([(150, 0, 0), (150, 30, 0), (120, 30, 0)], [1, w, 1], degree=2,
                            knots=[0, 0, 0, 1, 1, 1])  # an exact quarter circle
    msp.add_rational_spline([(x + 150, y + 50, 0) for x, y, _ in wave[:8]],
                            [1, 2, 0.5, 1, 3, 1, 0.7, 1], degree=3)
    ring = [(250, 0, 0), (290, -10, 0), (320, 20, 0), (300, 60, 0), (260, 70, 0), (230, 30, 0)]
    s = msp.add_spline()
    s.set_closed(ring, degree=3)  # closed and periodic
    s = msp.add_spline()
    s.set_closed([(x, y + 120, 0) for x, y, _ in ring], degree=2)
    s = msp.add_spline()
    s.set_uniform([(x, y - 100, 0) for x, y, _ in wave], degree=3)  # unclamped


def fit_splines(doc, msp, version):
    pts = [(0, 0), (20, 15), (45, 10), (60, 40), (90, 35), (110, 0)]
    msp.add_spline(pts)  # fit points only, tangents estimated
    s = msp.add_spline([(x, y + 60) for x, y in pts])
    s.dxf.start_tangent = (0, 1, 0)
    s.dxf.end_tangent = (1, -1, 0)
    msp.add_spline([(0, -50), (30, -40), (60, -70)])
    msp.add_spline_control_frame([(x + 150, y) for x, y in pts], degree=3)  # with a control frame
    msp.add_cad_spline_control_frame([(x + 150, y + 60) for x, y in pts])


def scaled_blocks(doc, msp, version):
    block = doc.blocks.new("ROUND", base_point=(0, 0))
    block.add_circle((0, 0), 10)
    block.add_arc((30, 0), 8, 20, 250)
    block.add_lwpolyline([(0, 20, 0.6), (20, 20, 0), (20, 30, -0.4), (0, 30, 0)], format="xyb",
                         close=True)
    msp.add_blockref("ROUND", (0, 0), dxfattribs={"xscale": 2, "yscale": 0.5})
    msp.add_blockref("ROUND", (100, 0), dxfattribs={"xscale": 1.5, "yscale": 3, "rotation": 30})
    msp.add_blockref("ROUND", (0, 100), dxfattribs={"xscale": -1, "yscale": 2, "rotation": 200})
    msp.add_blockref("ROUND", (100, 100), dxfattribs={"xscale": 1.25, "yscale": 1.25})  # even


def tilted(doc, msp, version):
    n = (0.3, -0.4, 0.866)
    msp.add_circle((10, 10, 5), 15, dxfattribs={"extrusion": n})
    msp.add_arc((50, 0, 0), 12, 30, 300, dxfattribs={"extrusion": (1, 1, 1)})
    msp.add_lwpolyline([(0, 0, 0.5), (30, 0, 0), (30, 20, -0.3), (0, 20, 0)], format="xyb",
                       close=True, dxfattribs={"extrusion": (0, 0.5, 0.8), "elevation": 4})
    p = msp.add_polyline2d([(60, 60), (90, 70), (100, 100)], dxfattribs={"extrusion": (0.2, 0, 1)})
    for v in p.vertices:
        v.dxf.bulge = 0.3
    msp.add_polyline3d([(0, 100, 0), (20, 110, 30), (40, 90, -10), (60, 120, 5)])


def curve_mixture(doc, msp, version):
    msp.add_line((0, 0), (100, 0))
    msp.add_arc((50, 50), 20, 0, 90)
    msp.add_circle((-30, -30), 12)
    msp.add_lwpolyline([(0, -20, 0.4), (40, -20, 0), (40, -40, 0)], format="xyb")
    msp.add_ellipse((150, 50), major_axis=(30, 5), ratio=0.4, start_param=3, end_param=1)
    msp.add_open_spline([(200, 0, 0), (220, 40, 0), (250, -10, 0), (280, 30, 0)], degree=3)
    msp.add_spline([(0, 100), (30, 120), (70, 90)])
    doc.layers.add("FROZEN").freeze()
    msp.add_ellipse((1000, 1000), major_axis=(10, 0), ratio=0.5, dxfattribs={"layer": "FROZEN"})
    block = doc.blocks.new("CURVY")
    block.add_ellipse((0, 0), major_axis=(8, 0), ratio=0.5)
    block.add_open_spline([(0, 0, 0), (5, 10, 0), (10, -5, 0), (15, 0, 0)])
    msp.add_blockref("CURVY", (100, -100), dxfattribs={"xscale": 2, "yscale": -1, "rotation": 45})


CASES = {f.__name__: f for f in (ellipses, splines, fit_splines, scaled_blocks, tilted,
                                 curve_mixture)}
