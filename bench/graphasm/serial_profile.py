#!/usr/bin/env python3
"""Where a graphasm run is serial, from a sampling profile of its threads.

Record and print:
  perf record -F 200 -o perf.data -- graphasm-driver ...        (-g or not)
  perf script -i perf.data -F tid,time,ip,sym | serial_profile.py [--seuil 0.5] [--top 30]

Prints the share of samples per thread (the main thread is the one with most), the seconds
(one-second bins from the first sample) in which the main thread holds at least --seuil of all
samples (the serial seconds), the main thread's CPU seconds in them (samples / --hz), and the
leaf functions of the main thread in those seconds. Then the same for the seconds in which one
other thread holds --seuil (a helper thread that the main one waits for, such as the k-mer
mapper's during the gluings of the larger K): its CPU seconds and its functions. Only the leaf
frame of each sample is read, so a profile without call chains serves as well."""
import argparse
import collections
import sys

parser = argparse.ArgumentParser()
parser.add_argument("--seuil", type=float, default=0.5, help="main thread's share of a serial second")
parser.add_argument("--top", type=int, default=30)
parser.add_argument("--hz", type=float, default=200.0, help="the sampling rate given to perf record -F")
args = parser.parse_args()

par_seconde = collections.Counter()
par_fil = collections.Counter()
feuilles = []  # (tid, second, leaf symbol)
t0 = None
courant = None  # (tid, second) of a sample whose leaf frame comes on the next line
for line in sys.stdin:
    if not line.strip():
        continue
    if line.startswith("\t"):  # a frame of a call chain: the first one is the leaf
        if courant is not None:
            champs = line.split(None, 1)
            feuilles.append((courant[0], courant[1], champs[1].strip() if len(champs) > 1 else "?"))
            courant = None
        continue
    champs = line.split()
    if len(champs) < 2 or not champs[0].isdigit() or not champs[1].endswith(":"):
        continue
    tid, t = champs[0], float(champs[1].rstrip(":"))
    t0 = t if t0 is None else t0
    s = int(t - t0)
    par_seconde[s] += 1
    par_fil[tid] += 1
    if len(champs) >= 4:  # no call chain: ip and symbol on the same line
        feuilles.append((tid, s, " ".join(champs[3:])))
        courant = None
    else:
        courant = (tid, s)

total = sum(par_fil.values())
if total == 0:
    sys.exit("no sample read")
principal = par_fil.most_common(1)[0][0]
print(f"{total} samples, {len(par_fil)} threads")
for tid, n in par_fil.most_common(10):
    print(f"  thread {tid}: {100.0 * n / total:5.1f} %" + ("  (main)" if tid == principal else ""))

du_principal = collections.Counter(s for tid, s, _ in feuilles if tid == principal)
serie = sorted(s for s in par_seconde if du_principal[s] >= args.seuil * par_seconde[s] and du_principal[s] > 0)
print(f"serial seconds (main thread >= {args.seuil:.0%} of the samples): {len(serie)} of {len(par_seconde)}")
print("  " + " ".join(str(s) for s in serie))
fonctions = collections.Counter(f for tid, s, f in feuilles if tid == principal and s in set(serie))
n = sum(fonctions.values())
print(f"  main thread CPU in them: {n / args.hz:.1f} s")
for f, c in fonctions.most_common(args.top):
    print(f"  {100.0 * c / max(n, 1):5.1f} %  {f[:140]}")

# Seconds held by one thread other than the main one.
par_fil_seconde = collections.Counter((tid, s) for tid, s, _ in feuilles if tid != principal)
autre = {}
for (tid, s), c in par_fil_seconde.items():
    if c >= args.seuil * par_seconde[s] and s not in set(serie):
        autre[s] = tid
print(f"seconds held by one other thread (>= {args.seuil:.0%} of the samples): {len(autre)}")
for tid, k in collections.Counter(autre.values()).most_common(3):
    secondes = sorted(s for s, t in autre.items() if t == tid)
    siennes = collections.Counter(f for t, s, f in feuilles if t == tid and s in set(secondes))
    m = sum(siennes.values())
    print(f"  thread {tid}: {k} s, its CPU in them {m / args.hz:.1f} s; seconds " + " ".join(str(s) for s in secondes))
    for f, c in siennes.most_common(min(args.top, 8)):
        print(f"    {100.0 * c / max(m, 1):5.1f} %  {f[:140]}")
