#!/usr/bin/env python3
"""Median wall time of the built game reading large settings and dumping a store with many keys.

Usage: python3 bench/hostile_inputs.py [BINARY] [RUNS]   (default build/salvo, 5 runs)
"""
import os
import sqlite3
import statistics
import subprocess
import sys
import tempfile
import time

binary = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else "build/salvo")
runs = int(sys.argv[2]) if len(sys.argv) > 2 else 5


def members(n):
    return "{\"many\":{" + ",".join(f"\"k{i}\":0" for i in range(n)) + "}}"


def median_seconds(args, cwd):
    times = []
    for _ in range(runs):
        start = time.perf_counter()
        subprocess.run([binary, *args], cwd=cwd, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=600)
        times.append(time.perf_counter() - start)
    return statistics.median(times)


with tempfile.TemporaryDirectory() as d:
    base = ["--headless", "--frames", "1", "--store", "s.sqlite"]
    for n in (40000, 80000):
        with open(os.path.join(d, f"m{n}.json"), "w") as f:
            f.write(members(n))
        print(f"settings with {n} members: {median_seconds(base + ['--settings', f'm{n}.json'], d):.3f} s")
    db = sqlite3.connect(os.path.join(d, "big.sqlite"))
    db.execute("CREATE TABLE kv (key TEXT PRIMARY KEY NOT NULL, type TEXT NOT NULL "
               "CHECK (type IN ('int','real')), value NUMERIC NOT NULL)")
    db.executemany("INSERT INTO kv VALUES (?, 'int', ?)", ((f"extra{i}", i) for i in range(50000)))
    db.commit()
    db.close()
    dump = ["--headless", "--frames", "1", "--store", "big.sqlite", "--dump", "d.json"]
    print(f"dump of a store with 50000 extra keys: {median_seconds(dump, d):.3f} s")
    print(f"plain run of one frame: {median_seconds(base, d):.3f} s")
