#!/usr/bin/env python3
"""A project of many receivers for the tracing phase's scaling with the pair count: the diffuse
10 x 8 x 4 m shoebox, one source of 20,000 rays, 1 s responses, receivers of 0.3 m radius
1.2 m above the floor, twelve to a row 0.8 m apart from x = 0.5 m, the rows evenly spread over
y = 2.0-7.5 m.

The work grows a little faster than the pair count: every receiver adds a ray aimed at it, whose
reflections reach every pair as the other rays' do. The 1,200-receiver project traces 21,452
rays against 20,372, so its pairs take 10.5 times the arrivals of the 120-receiver one.

    bench/receiver_grid.py 120 > grid-120.txt    (10 rows)
    bench/receiver_grid.py 1200 > grid-1200.txt  (100 rows)
"""
import sys

PER_ROW = 12

HEAD = """<ENVIRONMENT>
TEMPERATURE = 20.0
PRESSURE = 1.00
HUMIDITY = 50.0
</ENVIRONMENT>

<SIMULATION>
MAX_TIME = 1.00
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
Speaker OMNI -3.0 -1.5 0.0 0.0 0.0 0.0 -1.0 -2.0 -4.0
</LAYERS::SOURCE>

<SOURCES>
2.00 4.00 1.50 20000 0.0 0.0 94.0 Speaker NONE
</SOURCES>

<LAYERS::RECEIVER>
Listener OMNI
</LAYERS::RECEIVER>

<RECEIVERS>
"""

TAIL = """</RECEIVERS>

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
4 0.00 0.00 0.00 10.00 0.00 0.00 10.00 8.00 0.00 0.00 8.00 0.00 Walls
4 0.00 0.00 4.00 0.00 8.00 4.00 10.00 8.00 4.00 10.00 0.00 4.00 Walls
4 0.00 0.00 0.00 0.00 0.00 4.00 10.00 0.00 4.00 10.00 0.00 0.00 Walls
4 0.00 8.00 0.00 10.00 8.00 0.00 10.00 8.00 4.00 0.00 8.00 4.00 Walls
4 0.00 0.00 0.00 0.00 8.00 0.00 0.00 8.00 4.00 0.00 0.00 4.00 Walls
4 10.00 0.00 0.00 10.00 0.00 4.00 10.00 8.00 4.00 10.00 8.00 0.00 Walls
</PLANES>
"""


def main():
    if len(sys.argv) != 2 or not sys.argv[1].isdigit() or int(sys.argv[1]) % PER_ROW or int(sys.argv[1]) == 0:
        sys.exit("usage: receiver_grid.py COUNT  (a multiple of %d)" % PER_ROW)
    rows = int(sys.argv[1]) // PER_ROW
    out = [HEAD]
    for r in range(rows):
        y = 2.0 + (5.5 * r / (rows - 1) if rows > 1 else 0.0)
        for k in range(PER_ROW):
            out.append("%.2f %.4f 1.20 0.3 0.0 Listener\n" % (0.5 + 0.8 * k, y))
    out.append(TAIL)
    sys.stdout.write("".join(out))


if __name__ == "__main__":
    main()
