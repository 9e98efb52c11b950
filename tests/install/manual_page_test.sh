#!/usr/bin/env bash
# Renders the manual page as man does; any warning of groff fails the test,
# and so does a setting of the parameters file that the page leaves out.
#   manual_page_test.sh PAGE SOURCE_DIR
set -euo pipefail
page=$1 source=$2
command -v groff >/dev/null || { echo "groff is not installed (Debian: groff-base)"; exit 77; }
warnings=$(groff -man -Tutf8 -ww -z "$page" 2>&1)
[ -z "$warnings" ] || { echo "$warnings"; exit 1; }
text=$(groff -man -Tutf8 -P-cbou "$page" 2>/dev/null)
status=0
for section in NAME SYNOPSIS DESCRIPTION OPTIONS "THE CORPUS NOTATION" "THE PARAMETERS FILE" \
  "THE REPORT" "EXIT STATUS" ENVIRONMENT EXAMPLES; do
  grep -q "^$section" <<<"$text" || { echo "no section $section"; status=1; }
done
# Every keyword of the settings table (rows such as on_off("VERBOSE", ...)).
for keyword in $(grep -oE "(on_off|integer|real|choice|word)\(\"[A-Z_]+\"" "$source/src/ground/settings.cpp" | cut -d\" -f2); do
  grep -q "$keyword" <<<"$text" || { echo "the page does not describe $keyword"; status=1; }
done
exit $status
