"""A root of its own to install packages in: this machine's /usr, /etc and
/var seen through overlays whose changes go to a tmpfs, in a private mount
namespace. dpkg and apt-get work there as on the machine, the programs they
install run there (on the machine's displays: /tmp is shared), and nothing
they change reaches the machine or another root.

A root can be made over another (over=...), seeing what that one installed:
its layers are stacked in one overlay rather than overlays nested, so that a
machine whose own root is an overlay (a container) can still mount them.
Needs root, or sudo."""

import os
import select
import subprocess
from pathlib import Path

TREES = ("usr", "etc", "var")


def _as_root():
    return [] if os.geteuid() == 0 else ["sudo", "-E"]


class PrivateRoot:
    def __init__(self, workdir, over=None):
        self.workdir = Path(workdir)
        self.over = over
        self.holder = None
        self.pid = None  # of the process that holds the namespace
        # Each tree's layers, top first, as paths in this root's namespace.
        layers = self.workdir / "layers"
        self.upper = {t: layers / "upper" / t for t in TREES}
        if over is None:
            self.lower = {t: [self.workdir / "machine" / t] for t in TREES}
        else:
            self.lower = {t: [over.upper[t], *over.lower[t]] for t in TREES}

    def __enter__(self):
        return self.start()

    def __exit__(self, *exc):
        self.close()

    def start(self):
        layers = self.workdir / "layers"
        layers.mkdir(parents=True, exist_ok=True)
        steps = ["set -e", f"mount -t tmpfs -o mode=0755 private-root '{layers}'"]
        for t in TREES:
            if self.over is None:
                # The machine's tree, reachable under its own name once the
                # overlay covers /t, for a root made over this one.
                machine = self.workdir / "machine" / t
                steps += [f"mkdir -p '{machine}'", f"mount --rbind '/{t}' '{machine}'"]
            work = layers / "work" / t
            lowers = ":".join(str(p) for p in self.lower[t])
            steps += [f"mkdir -p '{self.upper[t]}' '{work}'",
                      f"mount -t overlay private-root -o 'lowerdir={lowers},"
                      f"upperdir={self.upper[t]},workdir={work}' '/{t}'"]
        steps += ["echo ready $$", "exec sleep infinity"]
        enter = self.over.command([]) if self.over is not None else _as_root()
        self.holder = subprocess.Popen(
            [*enter, "unshare", "--mount", "--propagation", "private", "--", "sh", "-c",
             "\n".join(steps)], stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        ready, _, _ = select.select([self.holder.stdout], [], [], 30)
        line = self.holder.stdout.readline().split() if ready else []
        if line[:1] != ["ready"]:
            self.holder.kill()
            _, err = self.holder.communicate(timeout=10)
            raise RuntimeError(f"no private root in {self.workdir}: {err.strip() or line}")
        self.pid = int(line[1])
        return self

    def command(self, args):
        """The command line that runs `args` in this root."""
        return [*_as_root(), "nsenter", f"--target={self.pid}", "--mount", "--",
                *[str(a) for a in args]]

    def run(self, *args, timeout=600, **kwargs):
        env = dict(os.environ, DEBIAN_FRONTEND="noninteractive")
        return subprocess.run(self.command(args), capture_output=True, text=True, env=env,
                              timeout=timeout, **kwargs)

    def close(self):
        # The namespace, its mounts and the tmpfs go with the last process in it.
        if self.holder is not None and self.holder.poll() is None:
            subprocess.run([*_as_root(), "kill", str(self.pid)], check=False)
            self.holder.wait(timeout=10)
