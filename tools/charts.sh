#!/usr/bin/env bash
# Draws the performance charts in docs/ from one run of the frame benchmarks (JSON kept beside
# them): growth with balls, and where a frame's time goes.
# Usage: bash tools/charts.sh [build-dir] [--reuse]   (--reuse draws from the JSON of the last run)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
command -v gnuplot >/dev/null || bash tools/deps.sh
[ -x "$build/salvo_bench" ] || bash tools/build.sh "$build"
json=docs/perf-frames.json
[ "${2:-}" = --reuse ] && [ -f "$json" ] || "$build/salvo_bench" --benchmark_filter='BM_FrameGrowth|BM_WorstBoardFrame|BM_RealVolley' \
  --benchmark_min_time=2 --benchmark_out="$json" --benchmark_out_format=json >/dev/null
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
python3 - "$json" "$tmp" <<'PY'
import json, sys
runs = json.load(open(sys.argv[1]))["benchmarks"]
out = sys.argv[2]
growth = sorted((r for r in runs if r["name"].startswith("BM_FrameGrowth/")), key=lambda r: r["balls"])
with open(out + "/growth.dat", "w") as f:
    for r in growth:
        f.write(f'{r["balls"]:.0f} {r["median_us"]} {r["engine_us"]} {r["box2d_us"]}\n')
with open(out + "/phases.dat", "w") as f:
    for r in runs:
        if "physics_us" not in r: continue
        label = ("worst board" if r["name"].startswith("BM_WorstBoard") else
                 f'real volley\\n{r["balls"]:.0f} balls' if r["name"].startswith("BM_RealVolley") else
                 f'{r["balls"]:.0f} ball' + ('' if round(r["balls"]) == 1 else 's'))
        # Shares of the median frame; the phases' own medians need not add up to it exactly.
        total = r["median_us"]
        engine = min(r["engine_us"], r["physics_us"])
        parts = [engine, r["physics_us"] - engine, r["steps_us"]]
        parts.append(max(0.0, total - sum(parts)))
        f.write(f'"{label}\\n{total:.0f} us" ' + " ".join(f"{100 * p / total:.1f}" for p in parts) + "\n")
PY
gnuplot <<GP
set terminal pngcairo size 900,580 font "DejaVu Sans,11"
set output "docs/perf-growth.png"
set title "A frame without drawing, by balls in flight (medians, microseconds)"
set logscale xy
set xlabel "balls in flight"
set ylabel "microseconds"
set key top left
set grid
plot "$tmp/growth.dat" using 1:2 with linespoints lw 2 title "runtime frame", \
     "" using 1:3 with linespoints lw 2 title "Box2D's Step inside it", \
     "" using 1:4 with linespoints lw 2 title "bare Box2D world"
set output "docs/perf-phases.png"
unset logscale
set title "Where a frame goes (share of the median frame)"
set style data histograms
set style histogram rowstacked
set style fill solid 0.8 border -1
set boxwidth 0.6
set xlabel ""
set ylabel "% of the frame"
set bmargin 8
set yrange [0:100]
set key outside bottom center horizontal
plot "$tmp/phases.dat" using 2:xtic(1) title "Box2D Step", "" using 3 title "physics around it (events, sensors)", \
     "" using 4 title "frame steps", "" using 5 title "starts, removals, rest"
GP
echo "docs/perf-growth.png docs/perf-phases.png from $json"
