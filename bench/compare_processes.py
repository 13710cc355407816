#!/usr/bin/env python3
"""Whole-process costs of the stampwell command, measured side by side.

Sets up two software keys in a temporary home (nine small seals; one 4000 x
4000 full-colour seal), then runs every case of a comparison alternately, so
machine load hits both sides alike. Each process's CPU time (user + system)
and peak resident memory come from the kernel. Prints medians and the
ratio of each pair.

    python3 bench/compare_processes.py [--build build] [--runs 21]
"""

import argparse
import os
import shutil
import statistics
import struct
import subprocess
import sys
import tempfile
import time

GNU_TIME = "/usr/bin/time"
USER_PIN = "123456"
SO_PIN = "12345678"
SOFTHSM_MODULES = [
    "/usr/lib/softhsm/libsofthsm2.so",
    "/usr/lib/x86_64-linux-gnu/softhsm/libsofthsm2.so",
    "/usr/lib/aarch64-linux-gnu/softhsm/libsofthsm2.so",
]


def measure(command, env):
    """CPU seconds, wall seconds and peak RSS in MB of one run.

    GNU time starts the program and reports its peak RSS: one taken by this
    Python process's wait4 would never fall below the RSS the child had before
    its exec. CPU time comes from wait4, which counts the program (reaped by
    GNU time) at full clock resolution.
    """
    with tempfile.NamedTemporaryFile("r") as report:
        start = time.perf_counter()
        process = subprocess.Popen([GNU_TIME, "-o", report.name, "-f", "%M", *command],
                                   env=env, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        errors = process.stderr.read()
        process.stderr.close()
        _, status, usage = os.wait4(process.pid, 0)
        process.returncode = os.waitstatus_to_exitcode(status)
        wall = time.perf_counter() - start
        if process.returncode != 0:
            sys.exit(f"failed: {' '.join(command)}\n{errors.decode(errors='replace')}")
        peak_kb = int(report.read().split()[-1])
    return usage.ru_utime + usage.ru_stime, wall, peak_kb / 1024


def write_full_colour_bmp(path, size):
    """A size x size 24-bit BMP in bands of colour gradients."""
    row_bytes = size * 3
    header = b"BM" + struct.pack("<IHHI", 54 + row_bytes * size, 0, 0, 54)
    header += struct.pack("<IiiHHIIiiII", 40, size, size, 1, 24, 0, 0, 0, 0, 0, 0)
    bands = []
    for band in range(16):
        row = bytearray(row_bytes)
        for x in range(size):
            row[3 * x] = (x * 255 // size + band * 16) & 0xFF
            row[3 * x + 1] = (band * 37 + x // 16) & 0xFF
            row[3 * x + 2] = 200 if (x // 40 + band) % 2 else 40
        bands.append(bytes(row))
    with open(path, "wb") as out:
        out.write(header)
        for y in range(size):
            out.write(bands[(y // 25) % len(bands)])


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", default="build", help="the CMake build folder")
    parser.add_argument("--runs", type=int, default=21, help="runs of each case")
    args = parser.parse_args()

    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    stampwell = os.path.join(os.path.abspath(args.build), "bin", "stampwell")
    module = next((m for m in SOFTHSM_MODULES if os.path.exists(m)), None)
    pkcs11_tool = shutil.which("pkcs11-tool")
    if (not os.path.exists(stampwell) or module is None or pkcs11_tool is None
            or not os.path.exists(GNU_TIME)):
        sys.exit("needs the built stampwell, SoftHSM2, pkcs11-tool and GNU time (scripts/setup.sh)")

    work = tempfile.mkdtemp(prefix="stampwell-bench-")
    try:
        homes = {"small": os.path.join(work, "small"), "large": os.path.join(work, "large")}

        def env_of(home):
            env = dict(os.environ, STAMPWELL_HOME=home, STAMPWELL_PIN=USER_PIN,
                       STAMPWELL_SO_PIN=SO_PIN,
                       SOFTHSM2_CONF=os.path.join(home, "softtoken", "softhsm2.conf"))
            for name in ("STAMPWELL_LIBRARIES", "STAMPWELL_LIBRARY_PATH"):
                env.pop(name, None)
            return env

        def stampwell_run(home, *arguments):
            subprocess.run([stampwell, *arguments], env=env_of(home), check=True,
                           stdout=subprocess.DEVNULL)

        samples = [os.path.join(root, "samples", name) for name in
                   ("red-round-seal.png", "blue-oval-seal.png", "black-square-seal.png")]
        stampwell_run(homes["small"], "key", "init")
        for n in range(9):
            stampwell_run(homes["small"], "add", samples[n % 3], "--kind", f"合同专用章{n + 1}",
                          "--start", "2025-01-01", "--end", "2027-12-31")
        large_image = os.path.join(work, "large.bmp")
        write_full_colour_bmp(large_image, 4000)
        stampwell_run(homes["large"], "key", "init")
        stampwell_run(homes["large"], "add", large_image, "--kind", "合同专用章", "--start",
                      "2025-01-01", "--end", "2027-12-31", "--full-colour")

        exported = os.path.join(work, "exported.bmp")
        raw_read = [pkcs11_tool, "--module", module, "--login", "--pin", USER_PIN,
                    "--read-object", "--type", "data", "--label", "REZIRA",
                    "--output-file", os.path.join(work, "raw.bin")]
        small, large = env_of(homes["small"]), env_of(homes["large"])
        cases = {
            "list": ([stampwell, "list"], small),
            "info": ([stampwell, "info"], small),
            "export": ([stampwell, "export", "1", exported], small),
            "--help": ([stampwell, "--help"], small),
            "raw read": (raw_read, small),
            "list, one 4000² seal": ([stampwell, "list"], large),
            "raw read, one 4000² seal": (raw_read, large),
        }
        comparisons = [
            ("list", "raw read"),
            ("info", "raw read"),
            ("export", "raw read"),
            ("--help", "list"),
            ("list, one 4000² seal", "list"),
            ("list, one 4000² seal", "raw read, one 4000² seal"),
        ]

        results = {name: [] for name in cases}
        for _ in range(args.runs):
            for name, (command, env) in cases.items():
                results[name].append(measure(command, env))

        def medians(name):
            cpu, wall, rss = zip(*results[name])
            return statistics.median(cpu), statistics.median(wall), max(rss)

        print(f"{args.runs} runs of each case, alternating; medians, peak RSS the largest seen\n")
        print(f"{'case':<28}{'CPU ms':>9}{'wall ms':>9}{'peak MB':>9}")
        for name in cases:
            cpu, wall, rss = medians(name)
            print(f"{name:<28}{cpu * 1000:>9.1f}{wall * 1000:>9.1f}{rss:>9.1f}")
        print(f"\n{'comparison':<52}{'CPU':>7}{'wall':>7}")
        for left, right in comparisons:
            (lc, lw, _), (rc, rw, _) = medians(left), medians(right)
            print(f"{left + ' ÷ ' + right:<52}{lc / rc:>7.2f}{lw / rw:>7.2f}")
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
