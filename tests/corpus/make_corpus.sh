#!/usr/bin/env bash
# Builds the test corpus of the --verify check (src/fax/coding_check.h): fax image data made by
# real encoders from pages that this script makes itself, plus files that must never be
# confirmed as 2-D coded.
#
#   tests/corpus/make_corpus.sh OUTDIR         the whole corpus
#   tests/corpus/make_corpus.sh --ci OUTDIR    the small subset kept in tests/data/corpus
#
# OUTDIR gets the files and MANIFEST, one line per file: its name, the answer CheckCoding must
# give, and the 0-based offset where the data starts ("-" where no reading stands):
#
#   mr-gs-faxg32d-k4-msb-h64.fax Confirmed 64
#
# The subset holds the same kinds of file, each cut to its first CI_BYTES bytes (a cut-off
# sample is what the check sees of any long file), and of each set of header lengths one
# (taken in turn), so that it stays small.
#
# Needs ghostscript, libtiff-tools, netpbm, efax, mgetty-fax and perl; ImageMagick only where
# /usr/bin/convert (or magick) is the real one.
set -euo pipefail

ci=0
if [[ "${1:-}" == "--ci" ]]; then
  ci=1
  shift
fi
out=${1:?usage: make_corpus.sh [--ci] OUTDIR}
CI_BYTES=${CI_BYTES:-2048}
turn=0

mkdir -p "$out"
out=$(cd "$out" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
: >"$out/MANIFEST"

# ----- helpers -------------------------------------------------------------------------------

# Reverses the bit order within every byte (MSB-first <-> LSB-first).
reverse_bits() { perl -0777 -ne 'print pack("b*", unpack("B*", $_))'; }

# The image data of a TIFF file: its first image's strips, concatenated.
tiff_strips() {
  perl -0777 -ne '
    my $d = $_;
    my $e = substr($d, 0, 2) eq "II" ? "v" : "n";
    my $E = $e eq "v" ? "V" : "N";
    my $ifd = unpack($E, substr($d, 4, 4));
    my $n = unpack($e, substr($d, $ifd, 2));
    my (%tag);
    for my $i (0 .. $n - 1) {
      my ($tag, $type, $count, $raw) = unpack("$e$e${E}a4", substr($d, $ifd + 2 + 12 * $i, 12));
      my $size = $type == 3 ? 2 : 4;
      my $at = $count * $size <= 4 ? $ifd + 2 + 12 * $i + 8 : unpack($E, $raw);
      my $f = $type == 3 ? $e : $E;
      $tag{$tag} = [unpack("$f$count", substr($d, $at, $count * $size))];
    }
    my @off = @{$tag{273}}; my @len = @{$tag{279}};
    print substr($d, $off[$_], $len[$_]) for 0 .. $#off;'
}

# Prints N bytes of a header: 16 like a real unmarked one (1-based byte 13 = 1, 15 and 16 = 0),
# the others text and then seeded random bytes; never a TIFF signature, byte 15 never 2.
header() {
  local n=$1
  perl -e '
    my $n = shift;
    if ($n == 0) { exit 0 }
    my $h = "VESTRALOFAX\x00\x01\x00\x00\x00";
    if ($n != 16) {
      srand($n);
      $h = sprintf("VESTRALO FAX HEADER %-8d", $n);
      $h .= chr(1 + int(rand(255))) while length($h) < $n;
      substr($h, 14, 1) = "\x00";
    }
    print substr($h, 0, $n);' "$n"
}

# Seeded random bytes.
random_bytes() { perl -e 'srand($ARGV[1]); print map { chr(int(rand(256))) } 1 .. $ARGV[0]' "$@"; }

# Repeats a byte string given as hex until it has N bytes.
repeat_hex() { perl -e 'my $s = pack("H*", $ARGV[0]); print substr($s x (1 + $ARGV[1] / length $s), 0, $ARGV[1])' "$@"; }

# add NAME EXPECT START < data   (START "h" means the header length)
add() {
  local name=$1 expect=$2 start=$3
  cat >"$out/$name"
  if ((ci)); then
    local keep=$CI_BYTES
    [[ $name == tiff-* ]] && keep=256 # only the signature counts
    head -c "$keep" "$out/$name" >"$out/$name.cut" && mv "$out/$name.cut" "$out/$name"
  fi
  echo "$name $expect $start" >>"$out/MANIFEST"
}

# with_headers BASE KIND(mr|mh|none) DATAFILE [HEADERS...]: one file per header length.
with_headers() {
  local base=$1 kind=$2 data=$3
  shift 3
  local headers=("$@")
  ((${#headers[@]})) || headers=(0 16 64 128)
  if ((ci)); then
    headers=("${headers[turn % ${#headers[@]}]}")
    turn=$((turn + 1))
  fi
  local h expect start
  for h in "${headers[@]}"; do
    case $kind in
      mr) if ((h >= 16)); then expect=Confirmed; else expect=DataInHeader; fi; start=$h ;;
      mh) expect=OneDimensional; start=$h ;;
      none) expect=NoGroup3Data; start=- ;;
      tiff) expect=TiffFile; start=- ;;
    esac
    { header "$h"; cat "$data"; } | add "$base-h$h.fax" "$expect" "$start"
  done
}

# ----- pages ---------------------------------------------------------------------------------

# A text page (text from the top rows on), a page of drawings and grey, and a nearly blank one;
# each takes the page size from the clip path, so they fit any size that they are rendered at.
cat >text.ps <<'EOF'
%!PS
clippath pathbbox /top exch def /right exch def pop pop
/Times-Roman findfont 11 scalefont setfont
/y top 10 sub def
/i 0 def
{
  y 10 lt { exit } if
  6 y moveto (Line ) show i 3 string cvs show
  ( - Pack my box with five dozen liquor jugs; THE QUICK BROWN FOX 0123456789 !?) show
  /y y 12.5 sub def /i i 1 add def
} loop
showpage
EOF
cat >drawing.ps <<'EOF'
%!PS
clippath pathbbox /top exch def /right exch def pop pop
/Helvetica-Bold findfont 16 scalefont setfont 6 top 16 sub moveto (VESTRALO drawing page) show
0.5 setgray 10 top 140 sub right 20 sub 90 rectfill
0 setgray 3 setlinewidth
0 25 right { 0 moveto right 2 div top 160 sub lineto } for stroke
0.8 setgray right 2 div top 2 div top 5 div 0 360 arc fill
0.2 setgray 40 40 moveto right 40 sub 40 lineto right 2 div top 3 div lineto closepath fill
showpage
EOF
cat >blank.ps <<'EOF'
%!PS
/Helvetica findfont 9 scalefont setfont 400 20 moveto (page 1/1) show
showpage
EOF

# render PS W H XRES YRES OUT.pbm: a page as a PBM of exactly W x H pels.
render() {
  gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=pbmraw -g"$2x$3" -r"$4x$5" -sOutputFile=- "$1" |
    pamcut -left 0 -top 0 >"$6"
}
render text.ps 1728 1100 204 196 text.pbm
render text.ps 1728 550 204 98 text-lo.pbm
render drawing.ps 1728 1100 204 196 drawing.pbm
render blank.ps 1728 1100 204 196 blank.pbm
render text.ps 2048 900 240 196 text-2048.pbm
render text.ps 2432 900 290 196 text-2432.pbm
render drawing.ps 3456 900 408 392 drawing-3456.pbm
render text.ps 864 900 102 98 text-864.pbm
render text.ps 1216 900 144 196 text-1216.pbm
render drawing.ps 4864 600 576 392 drawing-4864.pbm
render text.ps 1000 900 118 196 text-1000.pbm
# A page of PBM text that this script writes itself (pbmtext's built-in font), padded to 1728.
{
  for i in $(seq 1 40); do echo "VESTRALO corpus page, line $i: 2-D or not 2-D, that is the question."; done
} | pbmtext -builtin fixed | pnmpad -white -width=1728 -halign=0 -height=1100 -valign=0 |
  pamcut -left 0 -top 0 >pbmtext.pbm
# The image bits of a PBM, without its header.
pbm_bits() { perl -0777 -ne 's/^P4\s+\d+\s+\d+\s//s or die "not P4"; print' "$1"; }
pbm_width() { perl -0777 -ne '/^P4\s+(\d+)\s+(\d+)\s/ or die; print $1' "$1"; }
pbm_height() { perl -0777 -ne '/^P4\s+(\d+)\s+(\d+)\s/ or die; print $2' "$1"; }

# ghostscript's CCITTFaxEncode filter: gs_filter PBM K EOL ALIGN OUT
cat >encode.ps <<'EOF'
/src InFile (r) file def
/dst OutFile (w) file
  << /K KParam /Columns Width /Rows Height /EndOfLine EolParam /EncodedByteAlign AlignParam
     /BlackIs1 true /EndOfBlock true >> /CCITTFaxEncode filter def
/buf 4096 string def
{ src buf readstring exch dst exch writestring not { exit } if } loop
dst closefile
EOF
gs_filter() {
  pbm_bits "$1" >filter-in.bits
  gs -q -dNOSAFER -dBATCH -dNODISPLAY -sInFile=filter-in.bits -sOutFile="$5" -dKParam="$2" \
    -dWidth="$(pbm_width "$1")" -dHeight="$(pbm_height "$1")" -dEolParam="$3" -dAlignParam="$4" \
    encode.ps
}

# A PBM as an uncompressed TIFF of the given vertical resolution (libtiff picks K = 2 at 98
# lines/inch, K = 4 above 150).
pbm_tiff() { pnmtotiff -none -xresolution 204 -yresolution "$2" "$1" >"$3" 2>/dev/null; }

# ----- two-dimensional (MR) data: must be Confirmed (DataInHeader without a header) ----------

# ghostscript fax devices, both bit orders, K = 2 (low resolution) and 4.
for fo in 1 2; do
  bo=$([[ $fo == 1 ]] && echo msb || echo lsb)
  gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=faxg32d -dFillOrder=$fo -g1728x1100 -r204x196 \
    -sOutputFile=g.raw text.ps
  with_headers "mr-gs-faxg32d-k4-$bo" mr g.raw
  gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=faxg32d -dFillOrder=$fo -g1728x550 -r204x98 \
    -sOutputFile=g.raw drawing.ps
  with_headers "mr-gs-faxg32d-k2-$bo" mr g.raw 0 16
  # tiffg32d: a TIFF with byte-aligned EOLs; its strip is the raw data.
  gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=tiffg32d -dFillOrder=$fo -g1728x1100 -r204x196 \
    -sOutputFile=g.tif drawing.ps
  tiff_strips <g.tif >g.raw
  with_headers "mr-gs-tiffg32d-fill-$bo" mr g.raw 16 64
done

# ghostscript's CCITTFaxEncode filter: K = 2, 4 and large, with and without byte alignment,
# several page widths; LSB-first by reversing the bits.
filter_pages="text drawing pbmtext"
((ci)) && filter_pages="text drawing"
for page in $filter_pages; do
  for k in 2 4 1000; do
    for align in false true; do
      gs_filter "$page.pbm" $k true $align g.raw
      a=$([[ $align == true ]] && echo -fill || echo)
      with_headers "mr-gsfilter-$page-k$k$a-msb" mr g.raw 16 64
      reverse_bits <g.raw >g.rev
      with_headers "mr-gsfilter-$page-k$k$a-lsb" mr g.rev 0 128
    done
  done
done
for page in text-2048 text-2432 drawing-3456 text-864 text-1216 drawing-4864; do
  gs_filter "$page.pbm" 4 true false g.raw
  with_headers "mr-gsfilter-$page-k4-msb" mr g.raw 16
done

# libtiff's encoder (tiffcp, fax2tiff, pnmtotiff): K = 2 and 4, fill or not, both bit orders.
tiffcp_pages="text drawing blank pbmtext"
((ci)) && tiffcp_pages="drawing pbmtext"
for page in $tiffcp_pages; do
  for yres in 98 196; do
    k=$([[ $yres == 98 ]] && echo 2 || echo 4)
    pbm_tiff "$page.pbm" $yres page.tif
    for opts in g3:2d g3:2d:fill; do
      for fill in msb2lsb lsb2msb; do
        bo=$([[ $fill == msb2lsb ]] && echo msb || echo lsb)
        tiffcp -c "$opts" -f "$fill" -r 100000 page.tif g.tif
        tiff_strips <g.tif >g.raw
        a=$([[ $opts == *fill ]] && echo -fill || echo)
        with_headers "mr-tiffcp-$page-k$k$a-$bo" mr g.raw 16 64
      done
    done
  done
done
pnmtotiff -g3 -2d -fill -lsb2msb -yresolution 196 text.pbm >g.tif 2>/dev/null
tiff_strips <g.tif >g.raw
with_headers "mr-pnmtotiff-text-k4-fill-lsb" mr g.raw 0 16 128
pbmtog3 <text.pbm >mh.raw
fax2tiff -M -6 -a -m -o g.tif mh.raw 2>/dev/null
tiff_strips <g.tif >g.raw
with_headers "mr-fax2tiff-text-fill-msb" mr g.raw 16 64
fax2tiff -M -6 -p -l -o g.tif mh.raw 2>/dev/null
tiff_strips <g.tif >g.raw
with_headers "mr-fax2tiff-text-lsb" mr g.raw 16 64

# The boundary: data that begins at 0-based offset 15 overlaps the rewritten bytes.
gs_filter text.pbm 4 true false g.raw
with_headers "mr-boundary-text-k4-msb" mr g.raw 8 15 17

# ----- one-dimensional (MH) data: must be OneDimensional ------------------------------------

for fo in 1 2; do
  bo=$([[ $fo == 1 ]] && echo msb || echo lsb)
  gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=faxg3 -dFillOrder=$fo -g1728x1100 -r204x196 \
    -sOutputFile=g.raw text.ps
  with_headers "mh-gs-faxg3-$bo" mh g.raw
  gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=tiffg3 -dFillOrder=$fo -g1728x1100 -r204x196 \
    -sOutputFile=g.tif drawing.ps
  tiff_strips <g.tif >g.raw
  with_headers "mh-gs-tiffg3-fill-$bo" mh g.raw 16
done
for page in text drawing; do
  pbmtog3 <"$page.pbm" >g.raw
  with_headers "mh-pbmtog3-$page-msb" mh g.raw 16 64
  pbmtog3 -reversebits <"$page.pbm" >g.raw
  with_headers "mh-pbmtog3-$page-lsb" mh g.raw 16
  pbmtog3 -align8 <"$page.pbm" >g.raw
  with_headers "mh-pbmtog3-$page-align8" mh g.raw 16
  pbmtog3 -align16 <"$page.pbm" >g.raw
  with_headers "mh-pbmtog3-$page-align16" mh g.raw 16
  pbm2g3 "$page.pbm" >g.raw
  with_headers "mh-pbm2g3-$page-msb" mh g.raw 16
  pbm2g3 -r "$page.pbm" >g.raw
  with_headers "mh-pbm2g3-$page-lsb" mh g.raw 64
  pbm2g3 -a "$page.pbm" >g.raw
  with_headers "mh-pbm2g3-$page-fill" mh g.raw 16
  # mgetty's g3cat: lines padded with 0 bits to at least 40 bytes, and byte-aligned EOLs.
  pbm2g3 "$page.pbm" | g3cat -p 40 - >g.raw 2>/dev/null
  with_headers "mh-g3cat-$page-pad40" mh g.raw 16 128
  pbm2g3 "$page.pbm" | g3cat -a - >g.raw 2>/dev/null
  with_headers "mh-g3cat-$page-fill" mh g.raw 16
  efix -i pbm -o fax "$page.pbm" >g.raw 2>/dev/null
  with_headers "mh-efix-$page" mh g.raw 16 64
  for fill in msb2lsb lsb2msb; do
    bo=$([[ $fill == msb2lsb ]] && echo msb || echo lsb)
    pbm_tiff "$page.pbm" 196 page.tif
    tiffcp -c g3:1d:fill -f "$fill" -r 100000 page.tif g.tif
    tiff_strips <g.tif >g.raw
    with_headers "mh-tiffcp-$page-fill-$bo" mh g.raw 16
  done
  gs_filter "$page.pbm" 0 true false g.raw
  with_headers "mh-gsfilter-$page-msb" mh g.raw 0 16
  gs_filter "$page.pbm" 0 true true g.raw
  with_headers "mh-gsfilter-$page-fill-msb" mh g.raw 16
done
for page in text-2048 text-2432 drawing-3456 text-864 text-1216 drawing-4864; do
  gs_filter "$page.pbm" 0 true false g.raw
  with_headers "mh-gsfilter-$page" mh g.raw 16
done
convert_bin=
if command -v magick >/dev/null; then
  convert_bin="magick"
elif [[ -x /usr/bin/convert ]] && /usr/bin/convert -version 2>/dev/null | grep -q ImageMagick; then
  convert_bin=/usr/bin/convert
fi
if [[ -n $convert_bin ]]; then
  $convert_bin text.pbm -compress Fax g.tif
  tiff_strips <g.tif >g.raw
  with_headers "mh-imagemagick-text" mh g.raw 16
  cp g.tif im.tif
  with_headers "tiff-imagemagick-g3" tiff im.tif 0
fi

# ----- T.6, uncompressed, non-standard widths: NoGroup3Data ---------------------------------

gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=faxg4 -g1728x1100 -r204x196 -sOutputFile=g.raw text.ps
with_headers "t6-gs-faxg4" none g.raw 0 16
for page in text drawing; do
  gs_filter "$page.pbm" -1 false false g.raw
  with_headers "t6-gsfilter-$page" none g.raw 16 64
  gs_filter "$page.pbm" -1 true false g.raw # T.6 lines with EOL codes before them
  with_headers "t6-gsfilter-$page-eol" none g.raw 16
  pbm_tiff "$page.pbm" 196 page.tif
  tiffcp -c g4 -r 100000 page.tif g.tif
  tiff_strips <g.tif >g.raw
  with_headers "t6-tiffcp-$page" none g.raw 16
  pbm_bits "$page.pbm" >g.raw
  with_headers "uncompressed-$page" none g.raw 16 128
  pbm_bits "$page.pbm" | reverse_bits >g.raw
  with_headers "uncompressed-$page-lsb" none g.raw 16
  pnminvert "$page.pbm" >inv.pbm
  pbm_bits inv.pbm >g.raw
  with_headers "uncompressed-$page-inverted" none g.raw 16
done
gs_filter text-1000.pbm 4 true false g.raw
with_headers "mr-nonstandard-width-1000" none g.raw 16
gs_filter text-1000.pbm 0 true false g.raw
with_headers "mh-nonstandard-width-1000" none g.raw 16

# ----- whole TIFF files: TiffFile -----------------------------------------------------------

for d in tiffg3 tiffg32d tiffg4 tiffcrle tiffpack; do
  gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=$d -g1728x1100 -r204x196 -sOutputFile=g.tif text.ps
  with_headers "tiff-gs-$d" tiff g.tif 0
done
pbm_tiff text.pbm 196 page.tif
for c in g3:2d g3:2d:fill g4 none; do
  for e in -B -L; do
    tiffcp $e -c $c page.tif g.tif
    with_headers "tiff-tiffcp-${c//:/-}${e,,}" tiff g.tif 0
  done
done
fax2tiff -M -6 -o g.tif mh.raw 2>/dev/null
with_headers "tiff-fax2tiff" tiff g.tif 0
# A TIFF signature followed by bare MR data is still a TIFF file.
gs_filter text.pbm 4 true false g.raw
{ printf 'II*\0'; head -c 60 /dev/zero; cat g.raw; } | add "tiff-signature-ii-mr.fax" TiffFile -
{ printf 'MM\0*'; head -c 60 /dev/zero; cat g.raw; } | add "tiff-signature-mm-mr.fax" TiffFile -

# ----- random and synthetic files: NoGroup3Data ---------------------------------------------

for n in 0 1 2 3 4 7 12 13 15 16 17 31 64 100 1000 4096 25001 40000; do
  random_bytes $n $((n + 7)) | add "random-$n.fax" NoGroup3Data -
done
for n in 0 1 16 100 25001 30000; do
  head -c $n /dev/zero | add "zeros-$n.fax" NoGroup3Data -
done
for hex in ff 55 aa 01 80 0001 001001 ffff0000 0000000100; do
  for n in 100 25001; do
    repeat_hex $hex $n | add "pattern-$hex-$n.fax" NoGroup3Data -
  done
done
# End-of-line codes with random bytes between them, and a blank MR line's code with a 1 bit
# missing each time (the width is never reached).
perl -e 'srand(3); print "\x00\x10" . join("", map { chr(int(rand(256))) } 1 .. 20) for 1 .. 1000' |
  head -c 25001 | add "eol-garbage.fax" NoGroup3Data -
# RTC (six EOLs) over and over, MH and MR style.
repeat_hex 001001001001001001 25001 | add "rtc-mh.fax" NoGroup3Data -
perl -e 'print pack("B*", ("0000000000011" x 6 . "000") x 3000)' | head -c 25001 |
  add "rtc-mr.fax" NoGroup3Data -

echo "$(wc -l <"$out/MANIFEST") files in $out"
