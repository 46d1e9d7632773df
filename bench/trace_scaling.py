#!/usr/bin/env python3
"""The tracing phase's thread scaling: runs the console program on a project pinned to 1, 2, 4
and 6 cores (taskset; the tracer takes as many threads as the cores it may use) and prints the
tracing phase, the whole run and the peak memory per thread count, as medians and ranges over
the rounds, and the tracing phase's speed-up over one thread. With several programs (builds
to compare) the runs alternate program by program within each round, on the same cores, each
round starting with the next program, and each run after the disk has taken the last one's writes.

    bench/trace_scaling.py build/Sorvi bench/shoebox_diffuse_100k.txt
    bench/trace_scaling.py --threads 1,4 --rounds 5 old/Sorvi build/Sorvi bench/shoebox_diffuse_1m.txt

The tracing phase runs from the first progress line ("... % - SOURCE ...") to the end of the
last one. Each run works in a folder of its own beside the project (--work to choose another;
keep it off a tmpfs to measure the disk's writes), removed after the run unless --keep.
"""
import argparse
import os
import shutil
import statistics
import subprocess
import sys
import time


def run_once(program, project, cores, work):
    os.makedirs(work, exist_ok=True)
    target = os.path.join(work, os.path.basename(project))
    shutil.copyfile(project, target)
    cpus = ",".join(str(c) for c in cores)
    # Unbuffered standard output, so that the progress lines come as they are printed.
    cmd = ["taskset", "-c", cpus, "stdbuf", "-o0", os.path.abspath(program), os.path.basename(target)]
    start = time.monotonic()
    proc = subprocess.Popen(cmd, cwd=work, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    first = end = None
    tail = b""
    fd = proc.stdout.fileno()
    while True:
        data = os.read(fd, 1 << 16)
        if not data:
            break
        now = time.monotonic()
        fresh = b"% - SOURCE" in data
        tail = (tail + data)[-(1 << 16):]
        if fresh:
            first = first or now
            end = None
        # The last progress line ends with a line break.
        if first is not None and end is None and b"\n" in tail[tail.rfind(b"% - SOURCE"):]:
            end = now
    _, status, usage = os.wait4(proc.pid, 0)
    total = time.monotonic() - start
    if status != 0 or first is None:
        raise RuntimeError("%s %s ended with status %d" % (program, project, status))
    return (end or start + total) - first, total, usage.ru_maxrss / 1024.0


def spread(values):
    return "%.2f (%.2f-%.2f)" % (statistics.median(values), min(values), max(values))


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("programs", nargs="+", help="console programs to run, then the project file")
    parser.add_argument("--threads", default="1,2,4,6")
    parser.add_argument("--rounds", type=int, default=3)
    parser.add_argument("--first-core", type=int, default=0, help="cores first-core .. first-core + n - 1")
    parser.add_argument("--work", help="folder for the runs (default: beside the project)")
    parser.add_argument("--keep", action="store_true", help="keep each run's results")
    args = parser.parse_args()
    if len(args.programs) < 2:
        parser.error("give the program(s) and then the project file")
    programs, project = args.programs[:-1], args.programs[-1]
    threads = [int(t) for t in args.threads.split(",")]
    work_root = args.work or os.path.join(os.path.dirname(os.path.abspath(project)), "trace-scaling-runs")
    results = {(p, n): [] for p in range(len(programs)) for n in threads}
    for r in range(args.rounds):
        for n in threads:
            # The program that runs second found the disk still busy with the first one's files:
            # every run starts with the disk's cache written, and the order turns round by round.
            for k in range(len(programs)):
                p = (r + k) % len(programs)
                program = programs[p]
                os.sync()
                work = os.path.join(work_root, "p%d-t%d-r%d" % (p, n, r))
                cores = list(range(args.first_core, args.first_core + n))
                trace, total, peak = run_once(program, project, cores, work)
                results[(p, n)].append((trace, total, peak))
                print("round %d  %-40s %d threads: tracing %.2f s, run %.2f s, peak %.0f MB"
                      % (r + 1, program, n, trace, total, peak), file=sys.stderr)
                if not args.keep:
                    shutil.rmtree(work, ignore_errors=True)
    print("project: %s, %d rounds" % (project, args.rounds))
    print("%-40s %7s %22s %22s %18s %8s" % ("program", "threads", "tracing s", "run s", "peak MB", "speedup"))
    for p, program in enumerate(programs):
        one = statistics.median(v[0] for v in results[(p, threads[0])])
        for n in threads:
            v = results[(p, n)]
            trace = [x[0] for x in v]
            print("%-40s %7d %22s %22s %18s %7.2fx" % (program, n, spread(trace), spread([x[1] for x in v]),
                                                       spread([x[2] for x in v]), one / statistics.median(trace)))


if __name__ == "__main__":
    main()
