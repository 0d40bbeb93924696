# SPDX-License-Identifier: GPL-3.0-or-later
# What the browser tests share: Debian's Chromium, headless, driven by chromium-driver through Selenium, or exit 77
# (skipped) where either is missing; the checks that count failures; the wait for a page between two states; a
# program of the project serving its pages, started and stopped.
import os
import shutil
import signal
import subprocess
import sys
import time

SKIP = 77

try:
    from selenium import webdriver
    from selenium.webdriver.chrome.service import Service
    from selenium.webdriver.common.by import By  # noqa: F401 (for the tests)
    from selenium.webdriver.support.ui import Select  # noqa: F401 (for the tests)
except ImportError:
    print("python3-selenium is not installed; skipped")
    sys.exit(SKIP)
CHROMIUM = shutil.which("chromium")
DRIVER = shutil.which("chromedriver")
if not CHROMIUM or not DRIVER:
    print("chromium or chromium-driver is not installed; skipped")
    sys.exit(SKIP)

failures = []


def check(condition, what):
    if not condition:
        failures.append(what)
        print("FAIL:", what, flush=True)
    return condition


def wait_for(predicate, seconds):
    """The first true value of predicate() within `seconds`, or None."""
    deadline = time.monotonic() + seconds
    while True:
        try:
            value = predicate()
        except Exception:  # the page is between two states
            value = None
        if value:
            return value
        if time.monotonic() >= deadline:
            return None
        time.sleep(0.05)


def chromium(root, width, height):
    """A headless Chromium with its profile and driver's log in `root`, its console kept, in Russian."""
    options = webdriver.ChromeOptions()
    options.binary_location = CHROMIUM
    for argument in ("--headless=new", "--no-sandbox", "--disable-gpu", "--disable-dev-shm-usage",
                     "--user-data-dir=" + os.path.join(root, "profile"), "--window-size=%d,%d" % (width, height),
                     "--no-first-run", "--no-default-browser-check", "--disable-extensions",
                     "--disable-background-networking", "--lang=ru"):
        options.add_argument(argument)
    options.set_capability("goog:loggingPrefs", {"browser": "ALL"})
    driver = webdriver.Chrome(service=Service(DRIVER, log_output=os.path.join(root, "chromedriver.log")),
                              options=options)
    driver.set_page_load_timeout(20)
    return driver


def serve(program, name, folder, work, address="127.0.0.1:0"):
    """`program --serve address --workdir work` with the settings in folder/config and no display: it and its URL."""
    environment = dict(os.environ, XDG_CONFIG_HOME=os.path.join(folder, "config"))
    for variable in ("DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"):
        environment.pop(variable, None)
    process = subprocess.Popen([program, "--serve", address, "--workdir", work], stdout=subprocess.PIPE,
                               stderr=subprocess.PIPE, text=True, env=environment)
    line = process.stdout.readline()
    if "http://" not in line:
        process.kill()
        raise SystemExit("the %s printed no address: %r %r" % (name, line, process.stderr.read()))
    url = line[line.index("http://"):].split()[0]
    return process, url


def stop(process):
    """SIGTERM, and its exit status; None when it had to be killed."""
    process.send_signal(signal.SIGTERM)
    try:
        return process.wait(timeout=10)
    except subprocess.TimeoutExpired:
        process.kill()
        process.wait()
        return None
