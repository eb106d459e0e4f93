#!/usr/bin/env bash
# Writes the sample fax files of the README's sample run into samples/ (or the directory given):
# one page, drawn here in PostScript, rendered as fax data and put behind a 128-byte header.
#   FINE2D.FAX    2-D coded, fine resolution, unmarked, byte 13 the digit 7: adopted, 13 kept
#   LETTER1D.FAX  1-D coded, every line padded to 24 bytes: not 2-D coded
#   marked2d.fax  2-D coded and marked: skipped
#   memo2d.fax    2-D coded, unmarked, byte 13 zero: adopted, 13 set to 4
# Needs ghostscript (gs) and mgetty-fax (pbm2g3, g3cat).
set -euo pipefail

out=${1:-$(cd "$(dirname "$0")" && pwd)}

page() {
  cat <<'EOF'
%!PS
<< /PageSize [595 420] >> setpagedevice
/Helvetica-Bold findfont 24 scalefont setfont
60 360 moveto (Sample fax page) show
/Helvetica findfont 12 scalefont setfont
60 330 moveto (Drawn by samples/make_samples.sh for the vestralo README.) show
60 312 moveto (One page, rendered as 1-D and as 2-D coded fax data.) show
2 setlinewidth
60 296 moveto 535 296 lineto stroke
1 setlinewidth
60 60 moveto 535 60 lineto 535 270 lineto 60 270 lineto closepath stroke
60 60 moveto 535 270 lineto stroke
showpage
EOF
}

render() {  # device, resolution: the page's fax data on standard output
  page | gs -q -dSAFER -dBATCH -dNOPAUSE -r"$2" -sDEVICE="$1" -sOutputFile=- -
}

# 128 bytes: byte 13 as given, byte 15 the 2-D mark as given, every other byte 0.
header() {  # byte 13, byte 15
  head -c 12 /dev/zero
  printf %b "$(printf '\\%03o\\0\\%03o\\0' "$1" "$2")"
  head -c 112 /dev/zero
}

fax() {  # name, byte 13, byte 15; the data on standard input
  { header "$2" "$3" && cat; } >"$out/$1"
}

# 1-D data padded with fill bits, as from a sender with a minimum time per line: its padding
# makes more than half of its bytes zero.
render pbmraw 204x98 | pbm2g3 | g3cat -a -p 24 - | fax LETTER1D.FAX 0 0
render faxg32d 204x98 | fax marked2d.fax 4 2
render faxg32d 204x98 | fax memo2d.fax 0 0
render faxg32d 204x196 | fax FINE2D.FAX 55 0

# Another renderer's version may code the page otherwise: make sure each file still gets the
# verdict it stands for in the sample run.
python3 - "$out" <<'EOF'
import pathlib
import sys

expected = {"FINE2D.FAX": "2-D", "LETTER1D.FAX": "1-D", "marked2d.fax": "marked",
            "memo2d.fax": "2-D"}
for name, want in expected.items():
    data = (pathlib.Path(sys.argv[1]) / name).read_bytes()
    positions = min(len(data) + 1, 25001)
    zeros = data[:25001].count(0) + positions - len(data[:25001])
    got = "marked" if data[14] == 2 else "2-D" if 200 * zeros < 99 * positions else "1-D"
    print(f"{name:13} {len(data):6} bytes, {zeros / positions:6.1%} zero: {got}")
    if got != want:
        sys.exit(f"make_samples.sh: {name} came out {got}, not {want}")
EOF
