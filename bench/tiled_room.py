#!/usr/bin/env python3
"""A large hall drawn as many small planes, for the checks a run makes before its first ray
(external planes, the room's metrics, the positions of sources and receivers): a 30 x 21 x 9 m
box whose six faces are cut into square tiles, one source of 2,000 rays, 0.5 s responses and a
grid of receivers of 0.3 m radius 1.2 m above the floor.

    bench/tiled_room.py 0.75 40 30 > hall-3872.txt   (3,872 planes, 1,200 receivers)
    bench/tiled_room.py 0.5 35 35 > hall-8712.txt    (8,712 planes, 1,225 receivers)

The arguments are the tile's side in metres (it must divide 30, 21 and 9) and the receivers
along x and along y.
"""
import sys

L, W, H = 30.0, 21.0, 9.0

HEAD = """<ENVIRONMENT>
TEMPERATURE = 20.0
PRESSURE = 1.00
HUMIDITY = 50.0
</ENVIRONMENT>

<SIMULATION>
MAX_TIME = 0.50
STOP_DECAY = -60
SAMPLE_RATE = 44100
MAX_RAYTRAC_REF = -1
SAVE_LATE_RAYS = 0
DIFFUSE_PROCESSING = 1
SAVE_DIFFUSE_RAYS = 0
ARTIFICIAL_TAIL = 0
AURALIZATION = 0
</SIMULATION>

<LAYERS::SOURCE>
Speaker OMNI 0.0 0.0 0.0 0.0 0.0 0.0 0.0 0.0 0.0
</LAYERS::SOURCE>

<SOURCES>
3.00 10.50 1.50 2000 0.0 0.0 94.0 Speaker NONE
</SOURCES>

<LAYERS::RECEIVER>
Listener OMNI
</LAYERS::RECEIVER>

<RECEIVERS>
"""

MIDDLE = """</RECEIVERS>

<MATERIALS>
Concrete 0.20 0.22 0.25 0.28 0.30 0.32 0.34 0.36 0.38 0.50
</MATERIALS>

<LAYERS::PLANE>
Walls Concrete
</LAYERS::PLANE>

<LAYERS::COLOR>
Walls 200 200 200
</LAYERS::COLOR>

<PLANES>
"""

TAIL = """</PLANES>
"""


def tiles(step):
    """Every face's tiles as four corners each, facing into the room."""
    def count(length):
        n = round(length / step)
        if n < 1 or abs(n * step - length) > 1e-9:
            sys.exit("the tile's side must divide %g" % length)
        return n

    nx, ny, nz = count(L), count(W), count(H)
    out = []
    for i in range(nx):
        for j in range(ny):
            x0, x1, y0, y1 = i * step, (i + 1) * step, j * step, (j + 1) * step
            out.append([(x0, y0, 0), (x1, y0, 0), (x1, y1, 0), (x0, y1, 0)])
            out.append([(x0, y0, H), (x0, y1, H), (x1, y1, H), (x1, y0, H)])
    for i in range(nx):
        for k in range(nz):
            x0, x1, z0, z1 = i * step, (i + 1) * step, k * step, (k + 1) * step
            out.append([(x0, 0, z0), (x0, 0, z1), (x1, 0, z1), (x1, 0, z0)])
            out.append([(x0, W, z0), (x1, W, z0), (x1, W, z1), (x0, W, z1)])
    for j in range(ny):
        for k in range(nz):
            y0, y1, z0, z1 = j * step, (j + 1) * step, k * step, (k + 1) * step
            out.append([(0, y0, z0), (0, y1, z0), (0, y1, z1), (0, y0, z1)])
            out.append([(L, y0, z0), (L, y0, z1), (L, y1, z1), (L, y1, z0)])
    return out


def main():
    try:
        step, rx, ry = float(sys.argv[1]), int(sys.argv[2]), int(sys.argv[3])
        if not (step > 0 and rx > 0 and ry > 0) or len(sys.argv) != 4:
            raise ValueError
    except (IndexError, ValueError):
        sys.exit("usage: tiled_room.py TILE_SIDE RECEIVERS_X RECEIVERS_Y")
    out = [HEAD]
    for a in range(rx):
        for b in range(ry):
            out.append("%.2f %.2f 1.20 0.3 0.0 Listener\n" % (1.0 + 28.0 * (a + 0.5) / rx, 1.0 + 19.0 * (b + 0.5) / ry))
    out.append(MIDDLE)
    for q in tiles(step):
        out.append("4 " + " ".join("%.2f %.2f %.2f" % c for c in q) + " Walls\n")
    out.append(TAIL)
    sys.stdout.write("".join(out))


if __name__ == "__main__":
    main()
