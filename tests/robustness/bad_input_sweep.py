#!/usr/bin/env python3
"""Runs the engine on damaged JPEG files made from the test photographs and checks how every run ends.

Damage: flipped bits, truncations at every marker boundary, marker lengths that point past the end,
absurd image sizes in the frame header, wrong component counts in the frame and scan headers. Each
damaged file is run with one of several option sets (automatic repair, BMP output, quality save, a
pixel map, as a dark frame for repair and for subtraction, as the dark frame of a map creation,
the block-exact save), and
every run must end without a signal, within the time limit, with status 0 or -1 (255) (status 1,
a file that cannot be opened, cannot happen here), and leave no unfinished output file behind. A
failed run leaves no output and an existing destination as it was; a successful one leaves an output
that decodes. The undamaged photographs are run as well and must come through.

    bad_input_sweep.py --fleckfix build/bin/fleckfix --fixtures tests/fixtures [--count N]

Without --count every damaged file is run (several hundred); with it, a fixed sample of N.
"""

import argparse
import collections
import os
import random
import resource
import shutil
import struct
import subprocess
import sys
import tempfile

# Small photographs cover the marker layouts of the fixtures (JFIF, Exif first, restart intervals,
# 4:4:4, 4:2:2, 4:2:0) and keep each run short.
BASE_PHOTOGRAPHS = [
    "Canon_40D.jpg",
    "Nikon_D70.jpg",
    "PaintTool_sample.jpg",
    "exif-org_canon-ixus.jpg",
    "exif-org_nikon-e950.jpg",
    "exif-org_sony-d700.jpg",
]

EXISTING_DESTINATION = b"an earlier file that a failed run must not touch"

# Markers that stand alone, without a length: SOI, EOI, RST0..RST7, TEM.
STANDALONE_MARKERS = {0xD8, 0xD9, 0x01} | set(range(0xD0, 0xD8))
FRAME_MARKERS = {0xC0, 0xC1, 0xC2, 0xC3, 0xC5, 0xC6, 0xC7, 0xC9, 0xCA, 0xCB, 0xCD, 0xCE, 0xCF}
SCAN_MARKER = 0xDA


class Segment:
    """One marker in a file: its offset, its code, and for segments with a length the payload span."""

    def __init__(self, offset, marker, length=None):
        self.offset = offset
        self.marker = marker
        self.length = length  # the value of the length field, which counts itself

    @property
    def end(self):
        return self.offset + 2 + (self.length or 0)


def read_segments(data):
    """Every marker of a well-formed file, including the restart markers inside the scan data."""
    segments = []
    position = 2 if data[:2] == b"\xff\xd8" else 0
    segments.append(Segment(0, 0xD8))
    while position + 4 <= len(data):
        if data[position] != 0xFF:
            break
        marker = data[position + 1]
        if marker == 0xFF:
            position += 1
            continue
        if marker in STANDALONE_MARKERS:
            segments.append(Segment(position, marker))
            position += 2
            if marker == 0xD9:
                break
            continue
        (length,) = struct.unpack(">H", data[position + 2:position + 4])
        segment = Segment(position, marker, length)
        segments.append(segment)
        position = segment.end
        if marker == SCAN_MARKER:
            # Entropy-coded data runs to the next marker that is not a stuffed zero or a fill byte.
            while position + 1 < len(data):
                if data[position] == 0xFF and data[position + 1] not in (0x00, 0xFF):
                    if 0xD0 <= data[position + 1] <= 0xD7:
                        segments.append(Segment(position, data[position + 1]))
                        position += 2
                        continue
                    break
                position += 1
    return segments


def frame_of(segments):
    return next(s for s in segments if s.marker in FRAME_MARKERS)


def with_bytes(data, offset, replacement):
    damaged = bytearray(data)
    damaged[offset:offset + len(replacement)] = replacement
    return bytes(damaged)


def damaged_files(name, data, rng):
    """(label, bytes) for every kind of damage to one photograph."""
    segments = read_segments(data)
    header_end = next(s.end for s in segments if s.marker == SCAN_MARKER)
    cases = []

    # Truncations at every marker boundary: before the marker, inside it and after its length field.
    # Restart markers in the scan data are many; a spread of them is enough.
    restarts = [s for s in segments if 0xD0 <= s.marker <= 0xD7]
    chosen = [s for s in segments if not 0xD0 <= s.marker <= 0xD7] + restarts[::max(1, len(restarts) // 6)]
    for segment in chosen:
        for cut in (0, 1, 2, 3, 4):
            at = segment.offset + cut
            if 0 < at < len(data):
                cases.append((f"{name}: cut at {at} (marker {segment.marker:02X} +{cut})", data[:at]))

    # Length fields that point past the end of the file, or are too small to hold themselves.
    for segment in segments:
        if segment.length is None:
            continue
        remaining = len(data) - segment.offset - 2
        for length in (0, 1, 0xFFFF, min(0xFFFF, remaining + 1)):
            cases.append((f"{name}: marker {segment.marker:02X} at {segment.offset} length {length}",
                          with_bytes(data, segment.offset + 2, struct.pack(">H", length))))

    # Absurd image sizes in the frame header (height, then width).
    frame = frame_of(segments)
    height, width = struct.unpack(">HH", data[frame.offset + 5:frame.offset + 9])
    for new_height, new_width in ((65535, 65535), (65500, 65500), (40000, 40000), (0, width), (height, 0),
                                  (65500, 1), (1, 65500), (height * 4, width * 4), (1, 1)):
        cases.append((f"{name}: frame size {new_width} x {new_height}",
                      with_bytes(data, frame.offset + 5, struct.pack(">HH", new_height, new_width))))

    # Wrong component counts in the frame and in the first scan, and bad sampling factors.
    for count in (0, 1, 2, 4, 5, 255):
        cases.append((f"{name}: frame with {count} components", with_bytes(data, frame.offset + 9, bytes([count]))))
    scan = next(s for s in segments if s.marker == SCAN_MARKER)
    for count in (0, 2, 4, 5):
        cases.append((f"{name}: scan with {count} components", with_bytes(data, scan.offset + 4, bytes([count]))))
    for sampling in (0x00, 0x55, 0x41):
        cases.append((f"{name}: first component sampled {sampling:02X}",
                      with_bytes(data, frame.offset + 11, bytes([sampling]))))

    # Flipped bits, in the headers and anywhere.
    for flip in range(24):
        damaged = bytearray(data)
        limit = header_end if flip % 2 == 0 else len(data)
        for _ in range(rng.randint(1, 8)):
            damaged[rng.randrange(2, limit)] ^= 1 << rng.randrange(8)
        cases.append((f"{name}: bits flipped #{flip}", bytes(damaged)))
    return cases


def base_photographs(fixtures, work):
    """The base photographs, with a progressive and a grayscale copy of the first when jpegtran exists."""
    bases = [(name, open(os.path.join(fixtures, name), "rb").read()) for name in BASE_PHOTOGRAPHS]
    jpegtran = shutil.which("jpegtran")
    if jpegtran:
        first = os.path.join(fixtures, BASE_PHOTOGRAPHS[0])
        for label, switches in (("progressive", ["-progressive", "-copy", "all"]), ("grayscale", ["-grayscale"])):
            output = os.path.join(work, f"{label}.jpg")
            subprocess.run([jpegtran, *switches, "-outfile", output, first], check=True)
            bases.append((f"{BASE_PHOTOGRAPHS[0]} ({label})", open(output, "rb").read()))
    return bases


class Outcome:
    def __init__(self):
        self.by_status = collections.Counter()
        self.failures = []


# Warnings about metadata, which the engine copies from the input unchanged; any other warning
# means damaged data.
METADATA_WARNINGS = ("Warning: unknown JFIF revision number", "Unknown Adobe color transform code",
                     "Corrupt JPEG data: bad ICC marker")


def decodes(path, djpeg):
    """True when djpeg decodes the file without an error or a warning of damaged data."""
    result = subprocess.run([djpeg, "-outfile", os.devnull, path], capture_output=True, timeout=120)
    warnings = result.stderr.decode(errors="replace").splitlines()
    return result.returncode in (0, 2) and all(line.startswith(METADATA_WARNINGS) for line in warnings)


def complete_bmp(path):
    data = open(path, "rb").read()
    if len(data) < 54 or data[:2] != b"BM":
        return False
    (file_size,) = struct.unpack("<I", data[2:6])
    width, height = struct.unpack("<ii", data[18:26])
    row_size = (width * 3 + 3) // 4 * 4
    return file_size == len(data) and width > 0 and height > 0 and 54 + row_size * height == len(data)


OPTION_SETS = 8  # the kinds of run in run_case
BMP_OUTPUT, QUALITY_SAVE, BLOCK_EXACT_SAVE = 1, 2, 7


def run_case(index, kind, damaged, args, work, good_photo):
    """Runs one file with the option set `kind`; returns (status, problems). The index names the
    case's folder and decides whether the destination exists beforehand."""
    folder = os.path.join(work, f"case-{index}")
    os.makedirs(folder)
    damaged_path = os.path.join(folder, "damaged.jpg")
    with open(damaged_path, "wb") as file:
        file.write(damaged)

    map_path = os.path.join(folder, "map.txt")
    with open(map_path, "w") as file:
        file.write("10|10|12|12|3\n30|20|31|21|2\n")
    output_is = "jpeg"
    if kind == 0:
        output, switches = "out.jpg", [damaged_path]
    elif kind == 1:
        output, switches, output_is = "out.bmp", ["-o1", damaged_path], "bmp"
    elif kind == 2:
        output, switches = "out.jpg", ["-q90", damaged_path]
    elif kind == 3:
        output, switches = "out.jpg", ["-r" + map_path, damaged_path]
    elif kind == 4:
        output, switches = "out.jpg", ["-k" + damaged_path, good_photo]
    elif kind == 5:
        output, switches = "out.jpg", ["-k" + damaged_path, "-a5", good_photo]
    elif kind == 6:
        output, switches, output_is = "new-map.txt", [damaged_path], "map"
    else:
        output, switches = "out.jpg", ["-o2", damaged_path]
    output_path = os.path.join(folder, output)
    command = [args.fleckfix, "-v0", *switches]
    command += ["-n" + output_path] if output_is == "map" else [output_path]

    destination_existed = index % 2 == 1
    if destination_existed:
        with open(output_path, "wb") as file:
            file.write(EXISTING_DESTINATION)

    problems = []
    try:
        result = subprocess.run(command, capture_output=True, timeout=args.timeout, cwd=folder,
                                env=args.environment, preexec_fn=args.limit_memory)
    except subprocess.TimeoutExpired:
        return "hang", [f"no end within {args.timeout} s"]
    status = result.returncode
    stderr = result.stderr.decode(errors="replace")
    if status < 0:
        problems.append(f"ended by signal {-status}")
    elif status == 1:
        problems.append("exit status 1, although every file can be opened")
    elif status not in (0, 255):
        problems.append(f"exit status {status}")
    if "ERROR: AddressSanitizer" in stderr or "ERROR: LeakSanitizer" in stderr or "runtime error:" in stderr:
        problems.append("sanitizer report")
    leftovers = [name for name in os.listdir(folder) if ".fleckfix-" in name]
    if leftovers:
        problems.append(f"unfinished output left behind: {leftovers}")
    if open(damaged_path, "rb").read() != damaged:
        problems.append("the input file changed")

    if status == 0:
        if not os.path.exists(output_path):
            problems.append("success without an output file")
        elif output_is == "bmp" and not complete_bmp(output_path):
            problems.append("the BMP output is incomplete")
        elif output_is == "jpeg" and not decodes(output_path, args.djpeg):
            problems.append("the JPEG output does not decode cleanly")
        elif output_is == "map" and not open(output_path, "rb").read().startswith(b"# Pixel Map File\n"):
            problems.append("the map file is incomplete")
    elif destination_existed:
        if not os.path.exists(output_path) or open(output_path, "rb").read() != EXISTING_DESTINATION:
            problems.append("a failed run changed the existing destination")
    elif os.path.exists(output_path):
        problems.append("a failed run left an output file")

    if problems:
        problems.append("command: " + " ".join(command))
        problems.append("standard error: " + stderr.strip()[-2000:])
    return status, problems


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--fleckfix", required=True, help="the engine to run")
    parser.add_argument("--fixtures", required=True, help="the folder of test photographs")
    parser.add_argument("--count", type=int, default=0, help="run a fixed sample of this many files (0: all)")
    parser.add_argument("--seed", type=int, default=9, help="seed of the bit flips and the sample")
    parser.add_argument("--timeout", type=float, default=120, help="seconds a run may take")
    parser.add_argument("--memory-limit-mb", type=int, default=3072,
                        help="address-space limit of each run, so that sizes that fit no machine are tested "
                             "the same way everywhere (0: none)")
    parser.add_argument("--sanitized", action="store_true",
                        help="the engine is built with AddressSanitizer, which needs the whole address space: "
                             "large allocations fail instead of the address-space limit")
    parser.add_argument("--keep", help="copy each failing damaged file into this folder")
    args = parser.parse_args()

    args.fleckfix = os.path.abspath(args.fleckfix)
    args.djpeg = shutil.which("djpeg")
    if not args.djpeg:
        sys.exit("djpeg (libjpeg-turbo-progs) is needed to check the outputs")
    args.environment = dict(os.environ)
    args.limit_memory = None
    if args.sanitized:
        # Reports come to standard error, where each run's are looked for, whatever log_path says.
        options = args.environment.get("ASAN_OPTIONS", "")
        args.environment["ASAN_OPTIONS"] = ":".join(filter(None, [
            options, "allocator_may_return_null=1", f"max_allocation_size_mb={args.memory_limit_mb}",
            "log_path=stderr"]))
        options = args.environment.get("UBSAN_OPTIONS", "")
        args.environment["UBSAN_OPTIONS"] = ":".join(filter(None, [options, "log_path=stderr"]))
    elif args.memory_limit_mb > 0:
        limit = args.memory_limit_mb * 1024 * 1024
        args.limit_memory = lambda: resource.setrlimit(resource.RLIMIT_AS, (limit, limit))

    rng = random.Random(args.seed)
    outcome = Outcome()
    with tempfile.TemporaryDirectory(prefix="fleckfix-sweep-") as work:
        bases = base_photographs(args.fixtures, work)
        cases = []
        for name, data in bases:
            cases += damaged_files(name, data, rng)
        if 0 < args.count < len(cases):
            cases = random.Random(args.seed).sample(cases, args.count)
        good_photo = os.path.join(args.fixtures, BASE_PHOTOGRAPHS[0])

        for index, (label, damaged) in enumerate(cases):
            status, problems = run_case(index, index % OPTION_SETS, damaged, args, work, good_photo)
            outcome.by_status[status] += 1
            if problems:
                outcome.failures.append((label, problems))
                if args.keep:
                    os.makedirs(args.keep, exist_ok=True)
                    with open(os.path.join(args.keep, f"case-{index}.jpg"), "wb") as file:
                        file.write(damaged)
            shutil.rmtree(os.path.join(work, f"case-{index}"))

        # The undamaged photographs must come through, or the checks above prove nothing.
        for index, (name, data) in enumerate(bases, start=len(cases)):
            for kind in (BMP_OUTPUT, QUALITY_SAVE, BLOCK_EXACT_SAVE):
                status, problems = run_case(index, kind, data, args, work, good_photo)
                if status != 0:
                    problems.insert(0, "an undamaged photograph did not come through")
                if problems:
                    outcome.failures.append((f"{name} (undamaged)", problems))
                shutil.rmtree(os.path.join(work, f"case-{index}"))

    for label, problems in outcome.failures:
        print(f"FAILED {label}")
        for problem in problems:
            print(f"    {problem}")
    statuses = ", ".join(f"{status}: {count}" for status, count in sorted(outcome.by_status.items(), key=str))
    print(f"Damaged files tried: {len(cases)} (and {len(bases)} undamaged photographs, three times each)")
    print(f"Outcomes by exit status: {statuses}")
    print(f"Failures: {len(outcome.failures)}")
    return 1 if outcome.failures else 0


if __name__ == "__main__":
    sys.exit(main())
