#!/usr/bin/env python3
"""Draws the figures of the Tamrix help (ljcurve.png, lattice.png, ising.png)
with ImageMagick. Run from help/tamrix: python3 tools/draw_figures.py"""
import math
import subprocess

FONT = "DejaVu-Sans"


def render(name, width, height, commands):
    mvg = "\n".join(commands)
    subprocess.run(["convert", "-size", f"{width}x{height}", "xc:white", "-font", FONT,
                    "-draw", mvg, "-strip", "-colors", "64", name], check=True)


def lennard_jones_curve():
    w, h = 400, 260
    left, right, top, bottom = 50, 385, 15, 225
    rmin, rmax, vmin, vmax = 0.8, 3.0, -1.25, 1.5

    def px(r):
        return left + (r - rmin) / (rmax - rmin) * (right - left)

    def py(v):
        return top + (vmax - v) / (vmax - vmin) * (bottom - top)

    cmds = ["stroke-antialias 1", "fill none", "stroke #808080", "stroke-width 1",
            f"line {left},{py(0):.1f} {right},{py(0):.1f}",
            f"line {left},{top} {left},{bottom}",
            f"line {left},{bottom} {right},{bottom}"]
    # grid ticks on the r axis
    for r in (1.0, 1.5, 2.0, 2.5, 3.0):
        x = px(r)
        cmds.append(f"line {x:.1f},{bottom} {x:.1f},{bottom + 4}")
    for v in (-1.0, 0.0, 1.0):
        y = py(v)
        cmds.append(f"line {left - 4},{y:.1f} {left},{y:.1f}")
    # dashed guides at r = sigma and r = 2^(1/6) sigma, and at V = -epsilon
    r0 = 2 ** (1 / 6)
    cmds += ["push graphic-context", "stroke #b0b0b0", "stroke-dasharray 4 3",
             f"line {px(r0):.1f},{py(-1):.1f} {px(r0):.1f},{bottom}",
             f"line {left},{py(-1):.1f} {px(r0):.1f},{py(-1):.1f}",
             "pop graphic-context"]
    points = []
    r = 0.95
    while r <= rmax + 1e-9:
        v = 4 * (r ** -12 - r ** -6)
        if v <= vmax:
            points.append(f"{px(r):.1f},{py(v):.1f}")
        r += 0.005
    cmds += ["stroke #1f3f73", "stroke-width 2", "polyline " + " ".join(points)]
    cmds += ["stroke none", "fill #1a1a1a", "font-size 11"]
    for r in (1.0, 1.5, 2.0, 2.5, 3.0):
        cmds.append(f"text {px(r) - 8:.1f},{bottom + 16} '{r:.1f}'")
    for v in (-1.0, 0.0, 1.0):
        cmds.append(f"text {left - 28},{py(v) + 4:.1f} '{v:+.0f}'" if v else
                    f"text {left - 16},{py(v) + 4:.1f} '0'")
    cmds += [f"text {right - 40},{bottom - 6} 'r / sigma'",
             f"text {left + 6},{top + 10} 'V / epsilon'",
             f"text {px(r0) + 6:.1f},{py(-1) + 14:.1f} 'minimum -epsilon at 1.1225 sigma'",
             f"text {px(1.0) + 8:.1f},{py(0) - 6:.1f} 'V = 0 at r = sigma'"]
    render("ljcurve.png", w, h, cmds)


def starting_lattice():
    # Helium in the default 40 angstrom box: spacing 29 grid units, box 400.
    size, box, spacing = 300, 400, 29
    scale = size / box
    cmds = ["fill none", "stroke #808080", "stroke-width 1", f"rectangle 0,0 {size - 1},{size - 1}",
            "stroke #1f3f73", "stroke-width 1"]
    x = y = 0
    rows, per_row = box // (2 * spacing) + 1, box // spacing + 1
    for _ in range(rows * per_row):
        cx, cy = x * scale, size - y * scale
        r = spacing * 0.5 * scale
        cmds.append(f"circle {cx:.2f},{cy:.2f} {cx + r:.2f},{cy:.2f}")
        if x + spacing <= box:
            x += spacing
        else:
            x, y = 0, y + spacing
    render("lattice.png", size, size, cmds)


def ising_start():
    size = 200
    scale = size / 20
    cmds = ["fill none", "stroke #808080", "stroke-width 1", f"rectangle 0,0 {size - 1},{size - 1}",
            "stroke #1f3f73"]
    for column in range(1, 21):
        for row in range(1, 11):
            cx, cy = column * scale, size - row * scale
            cmds.append(f"circle {cx:.2f},{cy:.2f} {cx + 0.45 * scale:.2f},{cy:.2f}")
    render("ising.png", size, size, cmds)


if __name__ == "__main__":
    lennard_jones_curve()
    starting_lattice()
    ising_start()
