#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The layers' arrows, checked on every source file: a folder includes only its own
# headers and those of the layers below it, and only the window shell includes
# GLUT, GL or ImGui. (The build's link dependencies follow the same arrows.)
#
#   scene <- render <- files <- batch, vector, editor; vector <- export; export <- video;
#   batch, export <- jobs; all of them <- app
set -uo pipefail
root=${1:?usage: layering_test.sh <source root>}
cd "$root" || exit 2

declare -A allowed=(
  [scene]="scene"
  [render]="scene render"
  [files]="scene render files"
  [batch]="scene render files batch"
  [vector]="scene files vector"
  [export]="scene render files vector export"
  [video]="scene render files export video"
  [jobs]="scene render files batch vector export jobs"
  [editor]="scene render files editor"
  [app]="scene render files batch vector export video jobs editor app"
)
window_shell="app/interactive.cpp app/panel_imgui.cpp app/render_window_view.cpp app/edit_screen_view.cpp"

failures=0
for layer in "${!allowed[@]}"; do
  for file in "$layer"/*.cpp "$layer"/*.h; do
    [ -e "$file" ] || continue
    while IFS= read -r line; do
      target=$(sed -n 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"\([^/"]*\)\/.*".*/\1/p' <<<"$line")
      if [ -n "$target" ] && [[ " ${!allowed[*]} tests " == *" $target "* ]] &&
         [[ " ${allowed[$layer]} " != *" $target "* ]]; then
        echo "$file: $line (a $layer file may include only: ${allowed[$layer]})"
        failures=$((failures + 1))
      fi
      if grep -Eq '^[[:space:]]*#[[:space:]]*include[[:space:]]*[<"](GL/|imgui|backends/)' <<<"$line" &&
         [[ " $window_shell " != *" $file "* ]]; then
        echo "$file: $line (only the window shell talks to GLUT, GL or ImGui)"
        failures=$((failures + 1))
      fi
    done < <(grep -E '^[[:space:]]*#[[:space:]]*include' "$file")
  done
done
if [ "$failures" -ne 0 ]; then
  echo "$failures include(s) against the layers"
  exit 1
fi
echo "every include follows the layers"
