"""The built executable has the protections of the hardened build:
position-independent, full RELRO, stack protector, fortified libc calls
(level 3 in every compile command of the build), no executable stack.
Reads it with readelf (binutils), and with Debian's hardening-check
(devscripts) when that is there."""

import json
import re
import shutil
import subprocess
from pathlib import Path

import pytest


@pytest.fixture(scope="module")
def elf(linux_binary):
    def readelf(*flags):
        return subprocess.run(["readelf", *flags, "-W", str(linux_binary)], check=True,
                              capture_output=True, text=True).stdout

    return {"header": readelf("-h"), "segments": readelf("-l"), "dynamic": readelf("-d"),
            "symbols": readelf("--dyn-syms")}


def gnu_stack(segments):
    return [line for line in segments.splitlines() if "GNU_STACK" in line]


CHECKS = [
    ("position-independent executable (ELF type DYN with PIE flag)",
     lambda e: re.search(r"Type:\s*DYN", e["header"]) and re.search(r"FLAGS_1.*PIE", e["dynamic"])),
    ("RELRO segment", lambda e: "GNU_RELRO" in e["segments"]),
    ("bind now (full RELRO)",
     lambda e: re.search(r"\(BIND_NOW\)|FLAGS.*BIND_NOW|FLAGS_1.*NOW", e["dynamic"])),
    ("stack protector (__stack_chk_fail)", lambda e: "__stack_chk_fail" in e["symbols"]),
    ("fortified libc calls (__*_chk)",
     lambda e: re.search(r" __[a-z_]+_chk(@|$)", e["symbols"], re.M)),
    # GNU_STACK flags "RW " and not "RWE".
    ("stack not executable",
     lambda e: gnu_stack(e["segments"]) and all("RWE" not in l for l in gnu_stack(e["segments"]))),
]


@pytest.mark.parametrize("name, check", CHECKS, ids=[c[0] for c in CHECKS])
def test_executable(linux_binary, elf, name, check):
    ok = bool(check(elf))
    assert ok, f"expected: {name}; seen: not so in readelf -hlds --dyn-syms {linux_binary}"


def test_every_compile_command_is_hardened(pytestconfig, linux_binary):
    # Every translation unit, not just one: a library built without the flags
    # would leave its copies of libc calls unchecked.
    path = Path(pytestconfig.getoption("compile_commands") or
                linux_binary.parent / "compile_commands.json")
    assert path.is_file(), f"expected {path} to check the compile flags in; there is none"
    bad = []
    for entry in json.loads(path.read_text()):
        args = entry["command"].split()
        fortify = [a for a in args if a.startswith(("-D_FORTIFY_SOURCE", "-U_FORTIFY_SOURCE"))]
        if not fortify or fortify[-1] != "-D_FORTIFY_SOURCE=3" or \
                "-fstack-protector-strong" not in args:
            bad.append(entry["file"])
    assert not bad, (f"expected every compile command to end on -D_FORTIFY_SOURCE=3 with "
                     f"-fstack-protector-strong; seen {len(bad)} without: {bad[:5]}")


@pytest.mark.skipif(shutil.which("hardening-check") is None, reason="no devscripts")
def test_hardening_check(linux_binary):
    done = subprocess.run(["hardening-check", "--quiet", str(linux_binary)],
                          capture_output=True, text=True)
    assert done.returncode == 0, f"hardening-check: {done.stdout}{done.stderr}"
