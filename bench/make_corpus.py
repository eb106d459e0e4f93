#!/usr/bin/env python3
"""Writes a directory of fax-like files for bench/run.sh, the same bytes for the same seed.

Each file is a 128-byte header and image data, 16 KiB to 60 KiB in all, named F0000001.FAX and
on. The mix decides what a run does with them:
  read   half carry the 2-D header mark, half hold padded 1-D data (at least half zero bytes):
         a run reads every file and writes none;
  adopt  every file holds 2-D coded data without the mark: a run rewrites every header.
With --restore PRISTINE it instead writes the headers of PRISTINE's files back over the same
files of an existing directory, in place, which undoes an adopt run without rewriting the data.
"""

import argparse
import pathlib
import random

HEADER_SIZE = 128
MIN_SIZE = 16 * 1024
MAX_SIZE = 60 * 1024
SAMPLE_BOUND = 25001
MARK_OFFSET = 14  # byte 15
FORMAT_OFFSET = 12  # byte 13

# Shares of zero bytes in the image data, far enough from one half that no file lands near the
# classifier's threshold.
CODED_2D_ZEROS = (0.10, 0.35)
PADDED_1D_ZEROS = (0.55, 0.85)

# Byte 13 as found in the field: digits the adoption keeps ('4', '7') and values it replaces.
FORMAT_BYTES = (0, 1, ord("0"), ord("1"), ord("4"), ord("7"))


def image_data(rng, size, zeros):
    """Random bytes of which about the share `zeros` are 0, made at C speed with a table."""
    cut = round(zeros * 256)
    table = bytes(0 if value < cut else value for value in range(256))
    return rng.randbytes(size).translate(table)


def fax_file(rng, kind):
    size = rng.randint(MIN_SIZE, MAX_SIZE)
    header = bytearray(HEADER_SIZE)
    header[:12] = b"PAGE%08d" % rng.randrange(10**8)
    header[FORMAT_OFFSET] = rng.choice(FORMAT_BYTES)
    zeros = PADDED_1D_ZEROS if kind == "1d" else CODED_2D_ZEROS
    if kind == "marked":
        header[MARK_OFFSET] = 2
    data = bytes(header) + image_data(rng, size - HEADER_SIZE, rng.uniform(*zeros))
    if verdict(data) != kind:
        raise AssertionError(f"a {kind} file came out {verdict(data)}")
    return data


def verdict(data):
    """The classifier's rule, so that the corpus is known to be what its mix says."""
    if data[MARK_OFFSET] == 2:
        return "marked"
    sample = data[:SAMPLE_BOUND]
    positions = min(len(data) + 1, SAMPLE_BOUND)
    zeros = sample.count(0) + (positions - len(sample))
    return "2d" if 200 * zeros < 99 * positions else "1d"


def restore_headers(pristine, directory):
    """In place, so that the data blocks stay where they are and the next run finds the same
    layout on disk; only the header pages are dirtied."""
    for source in sorted(pristine.iterdir()):
        with source.open("rb") as original:
            header = original.read(HEADER_SIZE)
        with (directory / source.name).open("r+b") as target:
            target.write(header)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("directory", type=pathlib.Path, help="created; must not exist")
    parser.add_argument("--mix", choices=("read", "adopt"))
    parser.add_argument("--count", type=int, default=2000)
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--restore", type=pathlib.Path, metavar="PRISTINE")
    args = parser.parse_args()
    if args.restore:
        restore_headers(args.restore, args.directory)
        return

    if args.mix is None:
        parser.error("--mix is needed to write a corpus")
    rng = random.Random(f"{args.mix}-{args.seed}")
    args.directory.mkdir(parents=True)
    for number in range(1, args.count + 1):
        kind = rng.choice(("marked", "1d")) if args.mix == "read" else "2d"
        (args.directory / f"F{number:07d}.FAX").write_bytes(fax_file(rng, kind))


if __name__ == "__main__":
    main()
