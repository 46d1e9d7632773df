#!/usr/bin/python3
"""Checks a run's responses against an analysis that uses no Sorvi code (numpy and scipy from
Debian: run it with /usr/bin/python3).

    bench/response_check.py [--bands] [--undo-causal-cut] FOLDER [S001-R001 ...]
                                                       (default: every S###-R###.txt)

For each pair it prints the share of the response's energy below 20 Hz and the response's sum;
the broadband EDT, T30 and C80 of the response (Schroeder curve from the direct sound) and of
the arrivals in its ray file (needs SAVE_LATE_RAYS = 1: each arrival's band energies weighted by
the band's share of the spectrum and ISO 9613-1 air absorption, summed as energies); the band
levels of class-1 octave filters (sixth-order Butterworth, scaled to read a flat source's share)
against the PARAMS file; and, for a pair whose response is the direct sound alone (C80 above
40 dB), each band against its share of SPL(dir). Projects at 44.1 kHz, 20 degrees, 50 %.

With a ray file it also prints the late part's level against the arrivals' energy: the energy
past the last clustered (early) arrival relative to the direct sound's (the samples within 1 ms of
it), response minus arrivals, in dB. --bands adds every octave band's C80, D50, centre time, EDT,
T20 and T30 of the response (class-1 filters run both ways, no delay) and of the arrivals.
--undo-causal-cut adds the lowest band's figures of the response with the phase of a causal
sixth-order high-pass at 0.85 times that band's lower edge taken off (the same magnitude without
delay, what it puts ahead of the response's start kept), for responses made with that cut.
"""
import glob
import math
import os
import re
import sys

import numpy as np
from scipy import signal

FS = 44100.0
C = 343.2  # m/s at 20 degrees
CENTRES = [62.5 * 2**b for b in range(9)]


def air_db_per_m(f, t=20.0, hr=50.0, pa=101.325):
    """ISO 9613-1 attenuation of air, dB per metre."""
    t0, t01, pr = 293.15, 273.16, 101.325
    tk = t + 273.15
    psat = pr * 10 ** (-6.8346 * (t01 / tk) ** 1.261 + 4.6151)
    h = hr * psat / pa
    fro = pa / pr * (24 + 4.04e4 * h * (0.02 + h) / (0.391 + h))
    frn = pa / pr * (tk / t0) ** -0.5 * (9 + 280 * h * math.exp(-4.170 * ((tk / t0) ** (-1 / 3) - 1)))
    return 8.686 * f**2 * (1.84e-11 * (pr / pa) * (tk / t0) ** 0.5 + (tk / t0) ** -2.5 * (
        0.01275 * math.exp(-2239.1 / tk) / (fro + f**2 / fro) + 0.1068 * math.exp(-3352.0 / tk) / (frn + f**2 / frn)))


AIR_DB = [air_db_per_m(f) for f in CENTRES]
# Each band's share of a flat spectrum 0 ... fs/2: its octave; the top one up to where Sorvi's
# responses end (flat to 19025 Hz, a linear skirt to 21609 Hz).
SHARE = [(f * math.sqrt(2) - f / math.sqrt(2)) / (FS / 2) for f in CENTRES]
SHARE[-1] = (19025.0 - 11313.7 + (21609.0 - 19025.0) / 3) / (FS / 2)


def band_sos(b):
    lo, hi = CENTRES[b] / math.sqrt(2), CENTRES[b] * math.sqrt(2)
    if hi >= 0.98 * FS / 2:
        return signal.butter(6, lo, btype='highpass', fs=FS, output='sos')
    return signal.butter(3, [lo, hi], btype='bandpass', fs=FS, output='sos')


_SCALE = {}


def band_scale_db(b):
    """dB that make the class-1 filter read a flat source's share (its noise bandwidth is not the
    octave's)."""
    if b not in _SCALE:
        f = np.linspace(0.0, FS / 2, 400001)[1:]
        _, h = signal.sosfreqz(band_sos(b), worN=f, fs=FS)
        source = np.clip((21609.0 - f) / (21609.0 - 19025.0), 0.0, 1.0)
        got = np.trapz(np.abs(h) ** 2 * source**2, f) / (FS / 2)
        _SCALE[b] = 10 * np.log10(SHARE[b] / got)
    return _SCALE[b]


def decay_db(e):
    s = np.cumsum(e[::-1])[::-1]
    with np.errstate(divide='ignore'):
        return 10 * np.log10(s / s[0])


def fit_time(curve, top, span):
    """Seconds for 60 dB at the slope of a line fitted from `top` dB down `span` dB."""
    i1 = int(np.argmax(curve < top))
    below = np.nonzero(curve <= top - span)[0]
    i2 = int(below[0]) if len(below) else len(curve) - 1
    if i2 <= i1 + 1:
        return float('nan')
    slope = np.polyfit(np.arange(i1, i2) / FS, curve[i1:i2], 1)[0]
    return -60.0 / slope


def decay_figures(energy, start):
    e = energy[start:]
    curve = decay_db(e)
    n80 = int(0.08 * FS)
    late = np.sum(e[n80:])
    return {'EDT': fit_time(curve, 0.0, 10.0), 'T30': fit_time(curve, -5.0, 30.0),
            'C80': 10 * np.log10(np.sum(e[:n80]) / late) if late > 0 else float('inf')}


def read_params(path):
    rows = {}
    with open(path) as f:
        for line in f:
            parts = line.rstrip('\n').split('\t')
            if len(parts) == 11 and parts[0] != '-----':
                rows[parts[0].strip()] = [float(x) for x in parts[1:]]
            m = re.search(r'Distance = ([\d.]+) m', line)
            if m:
                rows['distance'] = float(m.group(1))
            m = re.search(r'SPL\(dir\): (-?[\d.]+)', line)
            if m:
                rows['direct'] = float(m.group(1))
    return rows


def arrivals(path, n):
    """Energy per sample and band of a ray file's arrivals (band shares and air absorption
    applied), the direct sound's sample, and the first sample past every clustered arrival."""
    data = np.loadtxt(path, ndmin=2)
    index = data[:, 0].astype(int)
    order = data[:, 4].astype(int)
    metres = index * C / FS
    weight = 10 ** (-np.outer(metres, AIR_DB) / 10) * np.array(SHARE)
    e = np.zeros((n, 9))
    inside = index < n
    np.add.at(e, index[inside], (data[:, 7:16] * weight)[inside])
    direct = index[order == 0].min() if np.any(order == 0) else index.min()
    # A run writes the late arrivals first, then the clustered ones in ascending order.
    q = len(order)
    while q > 0 and (q == len(order) or order[q - 1] <= order[q]):
        q -= 1
    late_from = int(index[q:].max()) + 1 if q < len(order) else 0
    return e, int(direct), late_from


def band_figures(energy, start):
    """C80 (dB), D50 (%), centre time (ms), EDT, T20, T30 (s) of an energy curve from `start`."""
    e = energy[start:]
    curve = decay_db(e)
    n80, n50 = int(0.08 * FS), int(0.05 * FS)
    total = np.sum(e)
    late = np.sum(e[n80:])
    return [10 * np.log10(np.sum(e[:n80]) / late) if late > 0 else float('inf'),
            100 * np.sum(e[:n50]) / total, 1000 * np.sum(np.arange(len(e)) / FS * e) / total,
            fit_time(curve, 0.0, 10.0), fit_time(curve, -5.0, 20.0), fit_time(curve, -5.0, 30.0)]


FIGURES = ['C80', 'D50', 'CT', 'EDT', 'T20', 'T30']


def zero_phase_band(x, b):
    lead = int(FS)
    padded = np.concatenate([np.zeros(lead), x, np.zeros(lead)])
    return signal.sosfiltfilt(band_sos(b), padded)[lead:lead + len(x)]


def undo_causal_cut(x):
    """x with the phase of the causal low cut under the lowest band taken off, and what that
    puts ahead of its first sample (one second of lead room)."""
    sos = signal.butter(6, 0.85 * CENTRES[0] / math.sqrt(2), btype='highpass', fs=FS, output='sos')
    lead = int(FS)
    size = 1 << int(math.ceil(math.log2(len(x) + 2 * lead)))
    f = np.fft.rfftfreq(size, 1 / FS)
    _, h = signal.sosfreqz(sos, worN=f, fs=FS)
    phase = np.ones_like(h)
    phase[1:] = np.conj(h[1:]) / np.abs(h[1:])
    padded = np.zeros(size)
    padded[lead:lead + len(x)] = x
    return np.fft.irfft(np.fft.rfft(padded) * phase, size)[:lead + len(x)], lead


def row(values, fmt):
    return ' '.join(fmt.format(v) for v in values)


def check(folder, pair):
    r = np.loadtxt(os.path.join(folder, pair + '.txt'), ndmin=1)
    if r.ndim > 1:
        r = r.mean(axis=1)
    n = len(r)
    p = read_params(os.path.join(folder, 'PARAMS-' + pair + '.txt'))
    print(f'== {folder} {pair}')
    power = np.abs(np.fft.rfft(r, 4 * n)) ** 2
    f = np.fft.rfftfreq(4 * n, 1 / FS)
    print(f'  energy below 20 Hz {100 * power[f < 20].sum() / power.sum():.3f} %, sum of the response {r.sum():.4g}')

    start = int(round(p.get('distance', 0.0) / C * FS))
    rays = os.path.join(folder, 'RAYS-' + pair + '.txt')
    have_rays = os.path.exists(rays) and os.path.getsize(rays) > 0
    if have_rays:
        eb, start, late_from = arrivals(rays, n)
        e = eb.sum(axis=1)
    g = decay_figures(r**2, start)
    print(f'  response : EDT {g["EDT"]:.3f} s  T30 {g["T30"]:.3f} s  C80 {g["C80"]:.2f} dB'
          f'  (PARAMS {p["EDT(s)"][9]:.2f} s, {p["T30(s)"][9]:.2f} s, {p["C80(dB)"][9]:.2f} dB)')
    a = decay_figures(e, start) if have_rays else {}
    if have_rays and np.isfinite(a['C80']):
        print(f'  arrivals : EDT {a["EDT"]:.3f} s  T30 {a["T30"]:.3f} s  C80 {a["C80"]:.2f} dB'
              f'  (response {100 * (g["EDT"] / a["EDT"] - 1):+.1f} %, {100 * (g["T30"] / a["T30"] - 1):+.1f} %,'
              f' {g["C80"] - a["C80"]:+.2f} dB)')

    if have_rays and 0 < late_from < n:
        near = slice(max(start - 44, 0), start + 45)
        resp = 10 * np.log10(np.sum(r[late_from:] ** 2) / np.sum(r[near] ** 2))
        arr = 10 * np.log10(np.sum(e[late_from:]) / np.sum(e[near]))
        print(f'  late part from {1000 * late_from / FS:.1f} ms: response {resp:+.2f} dB, arrivals {arr:+.2f} dB'
              f' (relative to the direct sound), response - arrivals {resp - arr:+.2f} dB')
    if BANDS:
        print('  band figures      ' + ' '.join(f'{x:>8}' for x in FIGURES))
        for b in range(9):
            y = zero_phase_band(r, b)
            print(f'  {CENTRES[b]:7.1f} response ' + row(band_figures(y**2, start), '{:8.2f}'))
            if have_rays:
                print(f'  {CENTRES[b]:7.1f} arrivals ' + row(band_figures(eb[:, b], start), '{:8.2f}'))
            if UNDO and b == 0:
                x, lead = undo_causal_cut(r)
                y = zero_phase_band(x, b)
                print(f'  {CENTRES[b]:7.1f} no delay ' + row(band_figures(y**2, start + lead), '{:8.2f}'))
    padded = np.concatenate([r, np.zeros(int(FS))])
    levels = [10 * np.log10(np.sum(signal.sosfilt(band_sos(b), padded) ** 2)) + 94 + band_scale_db(b)
              for b in range(9)]
    spl = p['SPL(dB)'][:9]
    print('  class-1 SPL       ' + row(levels, '{:7.2f}'))
    print('  PARAMS - class-1  ' + row([x - y for x, y in zip(spl, levels)], '{:+7.2f}'))
    if p.get('distance', 0.0) > 0 and 'direct' in p and p['C80(dB)'][9] > 40:
        d = p['distance']
        parts = [s * 10 ** (-a * d / 10) for s, a in zip(SHARE, AIR_DB)]
        want = [p['direct'] + 10 * math.log10(x / sum(parts)) for x in parts]
        print('  free field: PARAMS - share of SPL(dir) ' + row([x - y for x, y in zip(spl, want)], '{:+6.2f}'))


BANDS = False
UNDO = False


def main():
    global BANDS, UNDO
    args = sys.argv[1:]
    while args and args[0].startswith('--'):
        if args[0] == '--bands':
            BANDS = True
        elif args[0] == '--undo-causal-cut':
            UNDO = BANDS = True
        else:
            sys.exit(__doc__)
        args = args[1:]
    if not args:
        sys.exit(__doc__)
    folder = args[0]
    pairs = args[1:] or sorted(os.path.basename(x)[:-4] for x in glob.glob(os.path.join(folder, 'S???-R???.txt')))
    for pair in pairs:
        check(folder, pair)


if __name__ == '__main__':
    main()
