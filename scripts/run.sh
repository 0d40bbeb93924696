#!/usr/bin/env bash
# Builds the console and starts it; on a first run it prepares the demo game and the settings that point at it.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/packages.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build --parallel "$(nproc)" --target torvalen-console torvalen-make-demo
work=$(build/src/torvalen-make-demo)
echo "Рабочий каталог консоли: $work"
cd "$work"
exec "$OLDPWD/build/src/torvalen-console"
