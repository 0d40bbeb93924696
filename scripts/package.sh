#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds the Debian package of the console and the game monitor from a Release build without sanitizers and puts
# it in the source folder's root: torvalen-console_<version>_<architecture>.deb.
set -euo pipefail
cd "$(dirname "$0")/.."
# dpkg-shlibdeps (dpkg-dev) and file compute the package's dependencies from the binaries.
bash scripts/packages.sh dpkg-dev file
build=build-pkg
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DTORVALEN_SANITIZE=OFF -DBUILD_TESTING=OFF \
      -DCMAKE_SKIP_INSTALL_ALL_DEPENDENCY=ON >/dev/null
cmake --build "$build" --parallel "$(nproc)" --target torvalen-console torvalen-monitor torvalen-new-game torvalen-exchange \
  torvalen-guide
rm -f "$build"/*.deb
(cd "$build" && cpack -G DEB)
packages=("$build"/*.deb)
if [ ${#packages[@]} -ne 1 ] || [ ! -f "${packages[0]}" ]; then
  echo "CPack не собрал пакет в $build" >&2
  exit 1
fi
cp "${packages[0]}" .
echo "Пакет: ./$(basename "${packages[0]}")"
echo "Установка: sudo apt install ./$(basename "${packages[0]}")"
