#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds everything (the benchmark and the screenshot tool too) with the address and undefined-behaviour sanitizers
# and warnings as errors, and runs every test, headless (the window checks also on Xvfb).
set -euo pipefail
cd "$(dirname "$0")/.."
# The browser test drives Debian's Chromium with Debian's Selenium; the web server's test watches it with strace.
# The HTTPS test makes its certificates with openssl and fetches with curl.
# The package's test runs lintian; the QR codes are read back by zbarimg.
bash scripts/packages.sh xvfb xauth dpkg-dev file groff-base man-db strace util-linux chromium chromium-driver \
  openssl curl python3-selenium lintian zbar-tools
cmake -S . -B build-test -DCMAKE_BUILD_TYPE=Debug -DTORVALEN_SANITIZE=ON -DTORVALEN_WERROR=ON -DTORVALEN_BENCH=ON \
  -DTORVALEN_SCREENS=ON >/dev/null
cmake --build build-test --parallel "$(nproc)"
ctest --test-dir build-test --output-on-failure --parallel "$(nproc)"
