#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds the console and the game monitor and starts both on the demo game. On a first run torvalen-new-game
# makes the demo game (and the settings that point at it, when there are none yet); later runs use it as it is.
# The monitor goes when the console ends.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/packages.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build --parallel "$(nproc)" --target torvalen-console torvalen-monitor torvalen-new-game
demo=${XDG_DATA_HOME:-$HOME/.local/share}/torvalen/console/demo
if [ ! -d "$demo" ]; then
  build/src/torvalen-new-game "$demo"
fi
work=$demo/work
echo "Рабочий каталог консоли: $work"
build/src/torvalen-monitor --workdir "$work" &
monitor=$!
trap 'kill "$monitor" 2>/dev/null || true' EXIT
cd "$work"
"$OLDPWD/build/src/torvalen-console"
