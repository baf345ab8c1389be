#!/usr/bin/python3
"""Checks the cam road against ezdxf's own geometry on the family of make_drawings.py.

For each drawing: the program of `orvalia-cli FILE --mode cam` against the visible entities,
blocks expanded by ezdxf's virtual_entities() and each entity flattened by ezdxf: cut length
within 0.1 %, every point of the program within 0.01 mm of the expected path and every
expected point within 0.01 mm of the program's path, bounding boxes within 0.01 mm.
  check_cam_road.py ORVALIA_CLI WORKDIR
"""
import concurrent.futures
import json
import math
import pathlib
import re
import subprocess
import sys

try:
    import numpy as np
    from ezdxf import path as ezpath

    import make_drawings
except ImportError as missing:  # ctest reads 77 as skipped
    print(f"skipped: {missing} (apt-get install python3-ezdxf python3-numpy)")
    sys.exit(77)

# The bounds the cam road is held to.
LENGTH_TOLERANCE = 0.001  # relative
POINT_TOLERANCE = 0.01  # mm
BOX_TOLERANCE = 0.01  # mm
CENTRE_TOLERANCE = 0.001  # mm: an arc's centre as written, equidistant from its ends
# Flattening of the expected curves and of the program's arcs: a chord stands off its arc by at
# most this (mm), far below the point tolerance, and shortens an arc of radius r by about
# SAGITTA / (3 r) relative: 0.02 % at r = 1 mm.
SAGITTA = 0.0005

MM_PER_UNIT = {0: 1.0, 1: 25.4, 4: 1.0}


def hidden_layers(doc):
    return {layer.dxf.name.upper() for layer in doc.layers if layer.is_frozen() or layer.is_off()}


def expected_paths(doc):
    """Polylines (arrays of XY in mm) of every visible cuttable entity, as ezdxf sees them."""
    hidden = hidden_layers(doc)
    # R12 has no $INSUNITS: its drawings are taken as millimetres.
    units = 0 if doc.dxfversion <= "AC1009" else doc.header.get("$INSUNITS", 0)
    scale = MM_PER_UNIT[units]
    paths = []

    def visit(entity, inherited):
        layer = entity.dxf.layer
        if inherited is not None and layer == "0":
            layer = inherited
        if layer.upper() in hidden:
            return
        kind = entity.dxftype()
        if kind in ("INSERT", "MINSERT"):
            copies = entity.multi_insert() if entity.mcount > 1 else [entity]
            for copy in copies:
                for child in copy.virtual_entities():
                    visit(child, layer)
            return
        if kind not in ("LINE", "ARC", "CIRCLE", "LWPOLYLINE", "POLYLINE", "ELLIPSE", "SPLINE"):
            return
        if kind in ("ELLIPSE", "SPLINE"):
            # Their own flattening evaluates the curve; a path would stand in Béziers for it.
            flat = entity.flattening(SAGITTA / scale)
        else:
            flat = ezpath.make_path(entity).flattening(SAGITTA / scale)
        points = [(v.x * scale, v.y * scale) for v in flat]
        if len(points) >= 2:
            paths.append(np.array(points))

    for entity in doc.modelspace():
        visit(entity, None)
    return paths


WORD = re.compile(r"([GXYIJ])(-?[0-9.]+)")


def program_paths(text):
    """Polylines of the program's cuts, arcs flattened; the exact cut length; and the largest
    difference between an arc's radius at its start and at its end, as the numbers are written."""
    paths, current, length, mismatch = [], None, 0.0, 0.0
    x = y = 0.0
    for block in text.splitlines():
        words = dict(WORD.findall(block))
        if "G" not in words or "X" not in words:
            continue
        g = int(float(words["G"]))
        nx, ny = float(words["X"]), float(words["Y"])
        if g == 0:
            current = [(nx, ny)]
            paths.append(current)
        elif g == 1:
            current.append((nx, ny))
            length += math.hypot(nx - x, ny - y)
        else:
            cx, cy = x + float(words["I"]), y + float(words["J"])
            r = math.hypot(x - cx, y - cy)
            mismatch = max(mismatch, abs(r - math.hypot(nx - cx, ny - cy)))
            a0 = math.atan2(y - cy, x - cx)
            a1 = math.atan2(ny - cy, nx - cx)
            sweep = (a1 - a0) % (2 * math.pi) if g == 3 else -((a0 - a1) % (2 * math.pi))
            length += abs(sweep) * r
            step = 2 * math.acos(max(-1.0, 1 - SAGITTA / r)) if r > SAGITTA else math.pi
            n = max(2, int(math.ceil(abs(sweep) / step)) + 1)
            for k in range(1, n):
                a = a0 + sweep * k / (n - 1)
                current.append((cx + r * math.cos(a), cy + r * math.sin(a)))
            current[-1] = (nx, ny)
        x, y = nx, ny
    return [np.array(p) for p in paths if len(p) >= 2], length, mismatch


def distances(points, paths):
    """The distance of each point to the nearest segment of `paths`."""
    a = np.concatenate([p[:-1] for p in paths])
    b = np.concatenate([p[1:] for p in paths])
    d = b - a
    dd = np.maximum((d * d).sum(axis=1), 1e-300)
    best = np.full(len(points), np.inf)
    for start in range(0, len(points), 512):
        p = points[start:start + 512, None, :]
        t = np.clip(((p - a) * d).sum(axis=2) / dd, 0, 1)
        q = a + t[..., None] * d
        best[start:start + 512] = np.sqrt(((p - q) ** 2).sum(axis=2)).min(axis=1)
    return best


def check(cli, dxf, doc, work):
    iso = work / (dxf.stem + ".iso")
    run = subprocess.run([cli, str(dxf), "--mode", "cam", "--iso", str(iso), "--json"],
                         capture_output=True, text=True)
    if run.returncode != 0:
        return [f"exit status {run.returncode}: {run.stderr.strip()}"]
    report = json.loads(run.stdout)
    problems = []
    if report.get("mode") != "cam":
        problems.append("the JSON says mode " + str(report.get("mode")))
    got, got_length, mismatch = program_paths(iso.read_text())
    if mismatch > CENTRE_TOLERANCE:
        problems.append(f"an arc's centre is {mismatch:.4f} mm nearer one end than the other")
    want = expected_paths(doc)
    want_length = sum(np.hypot(*np.diff(p, axis=0).T).sum() for p in want)
    if not got or not want:
        return problems + [f"{len(got)} paths cut, {len(want)} expected"]
    if abs(got_length - want_length) > LENGTH_TOLERANCE * want_length:
        problems.append(f"cut length {got_length:.4f} mm, expected {want_length:.4f} mm")
    got_points = np.concatenate(got)
    want_points = np.concatenate(want)
    off = distances(got_points, want)
    if off.max() > POINT_TOLERANCE:
        i = int(off.argmax())
        problems.append(f"program point {got_points[i]} is {off[i]:.4f} mm off the drawing")
    missed = distances(want_points, got)
    if missed.max() > POINT_TOLERANCE:
        i = int(missed.argmax())
        problems.append(f"drawing point {want_points[i]} is {missed[i]:.4f} mm off the program")
    box_got = np.concatenate([got_points.min(axis=0), got_points.max(axis=0)])
    box_want = np.concatenate([want_points.min(axis=0), want_points.max(axis=0)])
    if np.abs(box_got - box_want).max() > BOX_TOLERANCE:
        problems.append(f"bounding box {box_got}, expected {box_want}")
    # The JSON's extents are the analysis's, in single precision.
    box_json = np.array([report["min_x"], report["min_y"], report["max_x"], report["max_y"]])
    if np.abs(box_json - box_want).max() > BOX_TOLERANCE + 1e-6 * np.abs(box_want).max():
        problems.append(f"extents {box_json}, expected {box_want}")
    return problems


def check_one(job):
    cli, work, name, case, version, end = job
    doc = make_drawings.make(case, version)
    dxf = work / f"{name}.dxf"
    dxf.write_bytes(make_drawings.dxf_bytes(doc, end))
    return name, check(cli, dxf, doc, work)


def main():
    cli, work = sys.argv[1], pathlib.Path(sys.argv[2])
    work.mkdir(parents=True, exist_ok=True)
    jobs = [(cli, work, *drawing) for drawing in make_drawings.family()]
    failures = 0
    with concurrent.futures.ProcessPoolExecutor(max_workers=4) as pool:
        for name, problems in pool.map(check_one, jobs):
            if problems:
                failures += 1
                print(f"FAIL {name}:\n  " + "\n  ".join(problems))
    print(f"{len(jobs) - failures} of {len(jobs)} drawings follow ezdxf's geometry")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
