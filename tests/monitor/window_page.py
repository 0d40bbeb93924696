#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
# The page the monitor's window serves, in a real browser: loads URL in headless Chromium, waits for the market's 16
# rows the page's script draws from the server's state, and prints the first row's cells as JSON. Exit 77 when the
# browser or its driver is missing, 1 when the rows never come.
import json
import os
import shutil
import sys
import tempfile
import time

SKIP = 77
try:
    from selenium import webdriver
    from selenium.webdriver.chrome.service import Service
    from selenium.webdriver.common.by import By
except ImportError:
    print("python3-selenium is not installed; skipped")
    sys.exit(SKIP)
CHROMIUM = shutil.which("chromium")
DRIVER = shutil.which("chromedriver")
if not CHROMIUM or not DRIVER:
    print("chromium or chromium-driver is not installed; skipped")
    sys.exit(SKIP)

url = sys.argv[1]
with tempfile.TemporaryDirectory() as root:
    options = webdriver.ChromeOptions()
    options.binary_location = CHROMIUM
    for argument in ("--headless=new", "--no-sandbox", "--disable-gpu", "--disable-dev-shm-usage",
                     "--user-data-dir=" + os.path.join(root, "profile"), "--window-size=1366,768", "--no-first-run",
                     "--no-default-browser-check", "--disable-extensions", "--disable-background-networking"):
        options.add_argument(argument)
    driver = webdriver.Chrome(service=Service(DRIVER, log_output=os.path.join(root, "chromedriver.log")),
                              options=options)
    try:
        driver.set_page_load_timeout(20)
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
