#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
# The page the monitor's window serves, in a real browser: loads URL in headless Chromium, waits for the market's 16
# rows the page's script draws from the server's state, and prints the first row's cells as JSON. Exit 77 when the
# browser or its driver is missing, 1 when the rows never come.
import json
import os
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from browser_kit import By, chromium  # noqa: E402

url = sys.argv[1]
with tempfile.TemporaryDirectory() as root:
    driver = chromium(root, 1366, 768)
    try:
        driver.get(url)
        deadline = time.monotonic() + 15
        while True:
            rows = driver.find_elements(By.CSS_SELECTOR, "#market tbody tr")
            if len(rows) == 16:
                cells = [cell.text for cell in rows[0].find_elements(By.CSS_SELECTOR, "td, th")]
                if all(cells):
                    print(json.dumps(cells, ensure_ascii=False))
                    sys.exit(0)
            if time.monotonic() >= deadline:
                print("the market's rows never came: %d rows" % len(rows))
                sys.exit(1)
            time.sleep(0.05)
    finally:
        driver.quit()
