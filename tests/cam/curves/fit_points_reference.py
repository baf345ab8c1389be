#!/ usr / bin / python3
"""Writes the control points and knots that ezdxf interpolates for a table of fit points,
the reference the fit-point test compares against. Run with the system's python3 after
`apt-get install python3-ezdxf`:  tests/cam/curves/fit_points_reference.py > FILE"""
import math
from ezdxf.math import fit_points_to_cad_cv

CASES = [
    ("three points", [(0, 0, 0), (10, 5, 0), (20, 0, 0)], None),
    ("s curve", [(0, 0, 0), (10, 10, 0), (20, 0, 0), (30, -10, 0), (40, 0, 0)], None),
    ("tangents given", [(0, 0, 0), (10, 10, 0), (20, 0, 0), (30, -10, 0), (40, 0, 0)],
     [(0, 1, 0), (1, 0, 0)]),
    ("uneven spacing", [(0, 0, 0), (1, 2, 0), (2, 2.5, 0), (12, 3, 0), (13, 1, 0), (20, -4, 0)], None),
    ("in space", [(0, 0, 0), (5, 2, 3), (9, -1, 4), (14, 0, 0)], [(1, 1, 1), (0, -1, 2)]),
    ("two points", [(0, 0, 0), (3, 4, 0)], [(1, 0, 0), (0, 1, 0)]),
    ("many", [(math.cos(i / 3) * (10 + i), math.sin(i / 3) * (10 + i), 0) for i in range(40)], None),
]

for name, fit, tangents in CASES:
    s = fit_points_to_cad_cv(fit, tangents=tangents)
    print("case", name)
    for p in fit:
        print("fit", *(repr(float(v)) for v in p))
    if tangents:
        for t in tangents:
            print("tangent", *(repr(float(v)) for v in t))
    for c in s.control_points:
        print("control", repr(c.x), repr(c.y), repr(c.z))
    print("knots", *(repr(float(k)) for k in s.knots()))
    print("end")
