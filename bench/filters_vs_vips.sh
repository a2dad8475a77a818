#!/usr/bin/env bash
# The scaler against libvips on the same 6000x4000 image of 4-byte pixels, as whole processes
# that read the image from and write the result to a memory file system (/dev/shm when there is
# one): ours is bench_filters scale-file on the raw pixels, vips reads the same pixels from its
# own format (.v, converted once before timing). 2x enlarge (vips resize --kernel linear) and
# 1/2 shrink (vips shrink), at 1 thread and at all cores (VIPS_CONCURRENCY and our CPU count set
# to the same number). Then the in-process medians of bench_filters kernels: scaler runs and the
# image processor's turns, mirror and inversion on 48 MP against one memcpy of the same buffer.
# Prints medians and ratios measured in this run; it never fails on a figure.
#
# Usage: bench/filters_vs_vips.sh [BUILD_DIR (default build/release)] [RUNS (default 5)]
set -euo pipefail
build=${1:-build/release}
runs=${2:-5}
bench=$build/bench/bench_filters
[ -x "$bench" ] || { echo "no $bench: configure with -DPICTRA_BENCH=ON and build" >&2; exit 2; }
command -v vips >/dev/null || { echo "vips not found (package libvips-tools)" >&2; exit 2; }

base=/dev/shm
[ -d "$base" ] && [ -w "$base" ] || base=${TMPDIR:-/tmp}
work=$(mktemp -d "$base/pictra-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT

W=6000 H=4000
"$bench" make-raw "$work/in.raw" $W $H
vips rawload "$work/in.raw" "$work/in.v" $W $H 4

# Median wall time in seconds of `runs` runs of a command.
median() {
	local times=() start end
	for ((i = 0; i < runs; i++)); do
		start=$(date +%s%N)
		"$@" >/dev/null 2>&1 || { echo "failed: $*" >&2; exit 1; }
		end=$(date +%s%N)
		times+=($((end - start)))
		rm -f "$work"/out.*
	done
	printf '%s\n' "${times[@]}" | sort -n | awk '{a[NR] = $1} END {printf "%.4f", a[int((NR + 1) / 2)] / 1e9}'
}

cores=$(nproc)
echo "machine: $cores CPUs, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ *//'); vips $(vips --version | cut -d- -f2)"
echo "image ${W}x${H}, 4 bytes per pixel; whole-process medians of $runs runs, seconds"
printf '%-8s %-34s %9s %9s %9s\n' threads case pictra vips ratio
for threads in 1 "$cores"; do
	export VIPS_CONCURRENCY=$threads
	vips_enlarge=$(median vips resize "$work/in.v" "$work/out.v" 2 --kernel linear)
	vips_shrink=$(median vips shrink "$work/in.v" "$work/out.v" 2 2)
	# vips has no dithering: the dithered runs are set against its plain resampling.
	for row in "2x enlarge:12000:8000::$vips_enlarge" "2x enlarge + dither (vips plain):12000:8000:--dither:$vips_enlarge" \
		"1/2 shrink:3000:2000::$vips_shrink" "1/2 shrink + dither (vips plain):3000:2000:--dither:$vips_shrink"; do
		IFS=: read -r name dw dh flag peer <<<"$row"
		ours=$(median "$bench" scale-file "$work/in.raw" $W $H "$work/out.raw" "$dw" "$dh" $flag --threads "$threads")
		printf '%-8s %-34s %9s %9s %9s\n' "$threads" "$name" "$ours" "$peer" \
			"$(awk -v a="$ours" -v b="$peer" 'BEGIN {printf "%.2f", a / b}')"
	done
done
echo
for threads in 1 "$cores"; do
	"$bench" kernels --threads "$threads" --reps "$runs"
done
