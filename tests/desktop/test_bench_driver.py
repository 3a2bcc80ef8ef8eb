"""The benchmark driver (bench/side_by_side.py) runs through once, briefly,
with ours and the floors only: what it measures comes out, in the shape
bench/report.py reads. Its figures are not judged here."""

import subprocess
import sys
from pathlib import Path

import pytest

REPO = Path(__file__).resolve().parents[2]


def test_a_short_run_measures_every_figure(linux_binary, tmp_path):
    first_frame = linux_binary.parent / "bench" / "first_frame"
    if not first_frame.exists():
        pytest.skip(f"no {first_frame} (build the linux preset's benchmarks)")
    moves = 12
    done = subprocess.run(
        [sys.executable, str(REPO / "bench/side_by_side.py"), str(linux_binary), "--no-wine",
         "--runs", "1", "--seconds", "0.5", "--moves", str(moves), "--out", str(tmp_path),
         "--first-frame", str(first_frame)],
        capture_output=True, text=True, timeout=180)
    assert done.returncode == 0, f"driver failed: {done.stderr[-1500:]}"
    rows = {}
    for line in (tmp_path / "summary.tsv").read_text().splitlines()[1:]:
        cells = line.split("\t")
        rows[cells[0]] = cells
    expected = {
        # metric: (ours, floor) must be there
        "first_frame_ms": (True, True), "kept_picture_share": (True, True),
        "cpu_idle_pct": (True, True), "cpu_sleep_only_pct": (False, True),
        "cpu_idle_over_sleep": (True, False), "cpu_drag_pct": (True, True),
        "xvfb_idle_pct": (True, False), "xvfb_drag_pct": (True, False),
        "fps_idle": (True, False), "fps_drag": (True, False),
        "latency_median_ms": (True, True), "latency_p95_ms": (True, True),
        "rss_peak_kb": (True, False),
    }
    missing = [f"{metric} ({who})" for metric, (ours, floor) in expected.items()
               for who, wanted, column in (("ours", ours, 1), ("floor", floor, 4))
               if wanted and not (metric in rows and rows[metric][column])]
    assert not missing, f"expected every figure; missing: {missing}; summary: {rows}"
    assert float(rows["fps_idle"][1]) > 10 and float(rows["first_frame_ms"][1]) > 0, rows
    # Every move timed, and each one the time a picture took: never zero, never the cap.
    timed = [line.split("\t") for line in (tmp_path / "latency.tsv").read_text().splitlines()]
    per_program = {p: [float(ms) for r, q, ms in timed if q == p and r != "0"]
                   for p in ("ours", "floor")}
    for program, samples in per_program.items():
        assert len(samples) == moves and all(0 < ms < 1000 for ms in samples), (
            f"{program}: expected {moves} moves timed below 1 s; seen {samples}")
