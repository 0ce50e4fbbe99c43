#!/bin/sh
# Stands in for the k-mer aligner's mapping run: records its arguments and leaves the
# result and alignment files named by MUTSCAN_TEST_RES and MUTSCAN_TEST_ALN under the
# output prefix given with -o. Exits with status 3 to show that the status is not read.
prefix=""
previous=""
for word in "$@"; do
  if [ "$previous" = "-o" ]; then prefix="$word"; fi
  previous="$word"
done
printf '%s\n' "$@" > "$prefix.args"
[ -n "$MUTSCAN_TEST_RES" ] && cp "$MUTSCAN_TEST_RES" "$prefix.res"
[ -n "$MUTSCAN_TEST_ALN" ] && cp "$MUTSCAN_TEST_ALN" "$prefix.aln"
exit 3
