#!/usr/bin/python3
"""The page's offline copy and its updates beside the page as it was (a
baseline commit), in one run, the two in turn each round:

- offline reload: the page kept, the server gone: seconds from the reload to
  the program's first frame, from the folder that ships (build/web/site) and,
  for the page before, from its build folder too (where its worker found the
  list it installs from);
- slow server: the page kept, every answer held back 8 s: seconds from the
  reload to the program's first frame, from the folder as built and from a
  copy of it just put up (new time stamps);
- update: build A kept, then B (every file changed, written anew) served in
  its place with Cache-Control: max-age=600: whether the reload after the
  switch ran files of one build, and for this page the seconds from that
  reload to its offer of the new version and from the offer's button to B
  running.

Medians, every run after them. Writes its own section of docs/benchmarks.md,
between the web-offline-bench markers, leaving the rest as it is.

usage: bench/web_offline_bench.py [--runs N] [--baseline REV] [--out docs/benchmarks.md]
Needs build/web/site (cmake --preset web); builds the baseline commit's page
into build/web-baseline-REV.
"""

import argparse
import datetime
import pathlib
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

ROOT = pathlib.Path(__file__).resolve().parents[1]
sys.path.insert(0, str(ROOT / "tests" / "web"))
sys.path.insert(0, str(ROOT / "bench"))

import page as page_module  # noqa: E402
import site_files  # noqa: E402
from static_server import serving_site  # noqa: E402
from page_section import write_section  # noqa: E402
from web_bench import build_baseline, chromium  # noqa: E402

START, END = "<!-- web-offline-bench:start -->", "<!-- web-offline-bench:end -->"
# The page whose worker installed from page-files.txt, network first.
BASELINE = "d6e6cd8"
SLOW_S = 8
GIVE_UP_S = 90


def browser():
    driver, _, profile = chromium(page_load_strategy="none")
    page_module.focus_the_page(driver)
    return driver, profile


def frames(driver):
    """The program's frames in the document loaded since reload(); 0 before."""
    try:
        return driver.execute_script("return !window.benchBefore && window.skivora ?"
                                     " window.skivora.frames : 0") or 0
    except Exception:  # the document is between two loads
        return 0


def reload(driver):
    driver.execute_script("window.benchBefore = true; location.reload()")


def until_running(driver, start):
    """Seconds from `start` to the program's first frame, or None."""
    while time.monotonic() - start < GIVE_UP_S:
        if frames(driver) > 0:
            return time.monotonic() - start
        time.sleep(0.02)
    return None


def kept(driver):
    """Waits for the page's worker to be active; False when none comes."""
    end = time.monotonic() + 20
    while time.monotonic() < end:
        try:
            if driver.execute_script(
                    "return navigator.serviceWorker.getRegistration().then(r =>"
                    " !!(r && r.active && r.active.state === 'activated'))"):
                # The page before claimed its first page at once: this one a
                # reload later.
                return True
        except Exception:
            pass
        time.sleep(0.1)
    return False


def open_kept(driver, url):
    driver.get(url + "index.html")
    if until_running(driver, time.monotonic()) is None or not kept(driver):
        return False
    reload(driver)
    if until_running(driver, time.monotonic()) is None:
        return False
    time.sleep(1.5)  # its own check for a new build done
    return True


def just_deployed(folder, dest):
    """The page's files of `folder` copied to `dest` with the time now, as
    on a site just put up (the HTTP cache then takes none of them for
    fresh)."""
    shutil.rmtree(dest, ignore_errors=True)
    names = site_files.page_names(folder)
    for name in names + [n for n in ("sw.js", "page-files.txt") if (folder / n).is_file()]:
        (dest / name).parent.mkdir(parents=True, exist_ok=True)
        shutil.copyfile(folder / name, dest / name)
    return dest


def start_kept(folder, slow):
    """Seconds to the first frame of a reload of the kept page, the server
    gone (offline) or (`slow`) holding every answer SLOW_S seconds."""
    driver, profile = browser()
    try:
        with serving_site(folder) as site:
            if not open_kept(driver, site.url):
                return None
            if slow:
                site.delay = SLOW_S
                reload(driver)
                return until_running(driver, time.monotonic())
        reload(driver)
        return until_running(driver, time.monotonic())
    finally:
        driver.quit()
        shutil.rmtree(profile, ignore_errors=True)


def update(folder, scratch, ours):
    """(one build after the switch, seconds to the offer, seconds to B)."""
    old = site_files.marked_build(folder, scratch / "a", "A", keep_times=False)
    time.sleep(1.1)  # B written a second later, as a real update is
    new = site_files.marked_build(folder, scratch / "b", "B", keep_times=False)
    driver, profile = browser()
    try:
        with serving_site(old, {"Cache-Control": "max-age=600"}) as site:
            if not open_kept(driver, site.url):
                return None, None, None
            site.folder = str(new)
            start = time.monotonic()
            reload(driver)
            until_running(driver, start)
            page = page_module.Page(driver, site.url)
            if not ours:
                time.sleep(1)  # every file of the page in
                return len(set(site_files.marks(page, old, running=True).values())) == 1, \
                    None, None
            offered = None
            while time.monotonic() - start < GIVE_UP_S:
                if driver.execute_script("return document.getElementById('update').textContent"
                                         ".indexOf('A new version') >= 0"):
                    offered = time.monotonic() - start
                    break
                time.sleep(0.02)
            whole = len(set(site_files.marks(page, old, running=True).values())) == 1
            if offered is None:
                return whole, None, None
            click = time.monotonic()
            driver.execute_script("document.querySelector('#update button').click()")
            switched = None
            while time.monotonic() - click < GIVE_UP_S:
                try:
                    if driver.execute_script(
                            "const m = document.querySelector('meta[name=skivora-mark]');"
                            "return m && m.content === 'B' && window.skivora &&"
                            " window.skivora.frames > 0"):
                        switched = time.monotonic() - click
                        break
                except Exception:
                    pass
                time.sleep(0.02)
            return whole, offered, switched
    finally:
        driver.quit()
        shutil.rmtree(profile, ignore_errors=True)
        shutil.rmtree(scratch / "a", ignore_errors=True)
        shutil.rmtree(scratch / "b", ignore_errors=True)


def median(values):
    got = [v for v in values if v is not None]
    return f"{statistics.median(got):.3g} s" if got else "never"


def every(values):
    return " ".join("–" if v is None else f"{v:.3g}" for v in values)


def section(results, runs, baseline):
    chromium = subprocess.run(["chromium", "--version"], capture_output=True,
                              text=True).stdout.strip()
    r = results

    def row(what, before, after, unit=True):
        if before is None:  # nothing of the kind before
            return f"| {what} | – | {median(after)} | | {every(after)} |"
        return (f"| {what} | {median(before) if unit else before} | "
                f"{median(after) if unit else after} | {every(before) if unit else ''} | "
                f"{every(after) if unit else ''} |")

    def whole(values):
        return f"{sum(1 for v in values if v)} of {len(values)}"

    lines = [
        START,
        "### The offline copy and its updates",
        "",
        f"Written by `bench/web_offline_bench.py` on {datetime.date.today()}, {chromium} "
        f"headless, {runs} rounds, this page and the page of commit `{baseline}` in turn. "
        "Seconds from the navigation (or reload) to the program's first frame, polled every "
        f"20 ms; \"never\": not within {GIVE_UP_S} s. Served by the tests' server, which "
        "answers as `scripts/serve-web.sh` does.",
        "",
        "| | page before | this page | page before runs | this page runs |",
        "|---|---:|---:|---|---|",
        row("offline reload, the site folder", r["offline_site_before"], r["offline_site"]),
        f"| offline reload, the page before's build folder | "
        f"{median(r['offline_build_before'])} | (not what ships) | "
        f"{every(r['offline_build_before'])} | |",
        row(f"start, page kept, every answer held {SLOW_S} s", r["slow_before"], r["slow"]),
        row("the same, the site just put up", r["slow_new_before"], r["slow_new"]),
        row("update: reloads after the switch that ran one build",
            whole(r["whole_before"]), whole(r["whole"]), unit=False),
        row("update: reload to the offer of the new version", None, r["offered"]),
        row("update: the offer's button to the new version running", None, r["switched"]),
        "",
        "The page before installed from `page-files.txt`, which its site folder does not "
        "hold, so it kept nothing there; from its build folder it did, but fetched every file "
        "network first with no time limit and through the HTTP cache: a file the HTTP cache "
        "took for fresh (one changed long before, by the heuristic of the `Last-Modified` "
        "the server sends) came from there, the others waited for the network one after "
        "another (the page, its scripts, then `skivora.js`). This page never waits for the "
        "network for its own files, and switches builds whole; the offer of the new build "
        "comes once every file of it is in and checked.",
        "",
        "Reproduce: `bench/web_offline_bench.py [--runs N] [--baseline REV]`.",
        END,
    ]
    return "\n".join(lines) + "\n"


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--baseline", default=BASELINE)
    parser.add_argument("--out", type=pathlib.Path, default=ROOT / "docs" / "benchmarks.md")
    args = parser.parse_args()
    site = ROOT / "build" / "web" / "site"
    if not (site / "sw.js").is_file():
        sys.exit(f"{site} missing: cmake --preset web && cmake --build --preset web")
    before = build_baseline(args.baseline)
    names = ("offline_site", "offline_site_before", "offline_build_before", "slow", "slow_before",
             "slow_new", "slow_new_before", "whole", "whole_before", "offered", "switched")
    results = {name: [] for name in names}
    scratch = pathlib.Path(tempfile.mkdtemp(prefix="skivora-offline-bench-"))
    try:
        for run in range(args.runs):
            for ours in ((True, False) if run % 2 == 0 else (False, True)):
                if ours:
                    results["offline_site"].append(start_kept(site, slow=False))
                    results["slow"].append(start_kept(site, slow=True))
                    results["slow_new"].append(
                        start_kept(just_deployed(site, scratch / "new"), slow=True))
                    whole, offered, switched = update(site, scratch, True)
                    results["whole"].append(whole)
                    results["offered"].append(offered)
                    results["switched"].append(switched)
                else:
                    results["offline_site_before"].append(start_kept(before / "site", False))
                    results["offline_build_before"].append(start_kept(before, slow=False))
                    results["slow_before"].append(start_kept(before, slow=True))
                    results["slow_new_before"].append(
                        start_kept(just_deployed(before, scratch / "new"), slow=True))
                    results["whole_before"].append(update(before, scratch, False)[0])
            print(f"round {run + 1}: " + ", ".join(f"{k} {v[-1]}" for k, v in results.items()),
                  flush=True)
    finally:
        shutil.rmtree(scratch, ignore_errors=True)
    text = section(results, args.runs, args.baseline)
    write_section(args.out, text, START, END)
    print(text)


if __name__ == "__main__":
    main()
