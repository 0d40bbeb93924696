#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Saves a PNG of each of the console's twelve windows into docs/screens, drawn by a real X server (Xvfb).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/packages.sh xvfb xauth
cmake -S . -B build >/dev/null
cmake --build build --parallel "$(nproc)" --target torvalen-screens
xvfb-run -a -s "-screen 0 1920x1080x24" build/src/torvalen-screens docs/screens
