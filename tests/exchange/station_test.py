#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
# A team's station in a real browser: Debian's Chromium, headless, driven by chromium-driver through Selenium. The
# real `torvalen-exchange --serve` serves a game web_game prepared while station_console holds the drive's game range
# as a playing console does. A pupil logs in, buys, sells and is refused; the page follows a market step, a headline,
# the console's end and return and a restart of the exchange by itself; it fits a station's screen and a phone with
# the team's money, its goods and the buttons on the first screen.
#
# station_test.py EXCHANGE WEB_GAME STATION_CONSOLE [SCREENS_DIR]   (SCREENS_DIR: where to save the screenshots)
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import time

EXCHANGE, WEB_GAME, CONSOLE = sys.argv[1], sys.argv[2], sys.argv[3]
SCREENS = sys.argv[4] if len(sys.argv) > 4 else None
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
import browser_kit  # noqa: E402
from browser_kit import By, Select, check, chromium, failures, stop, wait_for  # noqa: E402


def serve(folder, work, address="127.0.0.1:0"):
    return browser_kit.serve(EXCHANGE, "exchange", folder, work, address)


class Console:
    """station_console: the drive's game range held, and the console's moves on a line each."""

    def __init__(self, folder):
        self.process = subprocess.Popen([CONSOLE, folder], stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
        line = self.process.stdout.readline().strip()
        if line != "playing":
            raise SystemExit("station_console did not start: %r" % line)

    def say(self, command):
        self.process.stdin.write(command + "\n")
        self.process.stdin.flush()
        return self.process.stdout.readline().strip()

    def end(self):
        self.process.stdin.close()
        self.process.wait(timeout=10)


def doubles(path, first=1, last=16):
    """Slots first..last of a slot file from byte 9: an 8-byte little-endian double every 9 bytes."""
    data = open(path, "rb").read()
    return [struct.unpack_from("<d", data, 9 * r)[0] for r in range(first, last + 1)]


def team_slots(path):
    """Money and goods 1 to 16 of a team file: slots from position 10, byte 9 + 9r."""
    data = open(path, "rb").read()
    return [struct.unpack_from("<d", data, 9 + 9 * r)[0] for r in range(17)]


def rub(value):
    """As the page shows money: two decimals, a comma, the thousands apart."""
    whole, cents = ("%.2f" % value).split(".")
    groups = []
    while len(whole) > 3:
        groups.insert(0, whole[-3:])
        whole = whole[:-3]
    groups.insert(0, whole)
    return "\u00a0".join(groups) + "," + cents


def plain(text):
    """Without the spaces of the thousands' groups, whichever kind Intl puts there."""
    return text.replace("\u202f", "").replace("\u00a0", "").replace(" ", "")


def units(value):
    """As the page shows a count: up to two decimals, none when whole."""
    text = ("%.2f" % value).rstrip("0").rstrip(".")
    return text.replace(".", ",")


def console_errors(driver):
    return [entry for entry in driver.get_log("browser") if entry.get("level") == "SEVERE"]


def viewport(driver, width, height):
    driver.execute_cdp_cmd("Emulation.setDeviceMetricsOverride",
                           {"width": width, "height": height, "deviceScaleFactor": 1, "mobile": width < 800})
    time.sleep(0.3)


def fits(driver):
    return driver.execute_script(
        "return document.documentElement.scrollWidth <= document.documentElement.clientWidth")


def on_first_screen(driver, selectors):
    """The selectors whose elements are not wholly inside the first screen, scrolled to the top."""
    driver.execute_script("window.scrollTo(0, 0)")
    return driver.execute_script("""
        const outside = [];
        for (const selector of arguments[0]) {
          const element = document.querySelector(selector);
          const box = element ? element.getBoundingClientRect() : null;
          if (!box || box.height === 0 || box.top < 0 || box.bottom > window.innerHeight || box.left < 0 ||
              box.right > window.innerWidth)
            outside.push(selector);
        }
        return outside;""", selectors)


def cells(driver, good):
    row = driver.find_elements(By.CSS_SELECTOR, "#market tbody tr")[good - 1]
    return [plain(cell.text) for cell in row.find_elements(By.CSS_SELECTOR, "th, td")]


def result(driver):
    element = driver.find_element(By.ID, "result")
    return element.is_displayed() and plain(element.text), element.get_attribute("class")


FIRST_SCREEN = ["#money", "#me-team", "#trading", "#good", "#quantity", "#buy", "#sell",
                "#market thead", "#market tbody tr:last-child td.mine"]

root = tempfile.mkdtemp(prefix="torvalen-station-")
processes = []
driver = None
console = None
try:
    game = os.path.join(root, "game")
    work = subprocess.run([WEB_GAME, game, "3"], check=True, capture_output=True, text=True,
                          timeout=60).stdout.strip()
    resource = os.path.join(game, "z", "resource")
    # Caoutchouc (good 16) has no price: its trade is suspended.
    prices_file = os.path.join(resource, "rfefsfcen")
    data = bytearray(open(prices_file, "rb").read())
    struct.pack_into("<d", data, 9 * 16, 0.0)
    open(prices_file, "r+b").write(data)
    console = Console(game)
    exchange, url = serve(game, work)
    processes.append(exchange)

    driver = chromium(root, 1366, 768)
    viewport(driver, 1366, 768)
    driver.get(url)

    # --- The login: the teams from /api/teams; a wrong password is said, the right one lets the team in.
    check(wait_for(lambda: len(Select(driver.find_element(By.ID, "team")).options) == 2, 10),
          "the login offers the two teams")
    check([o.text for o in Select(driver.find_element(By.ID, "team")).options] == ["Альфа", "Бета"],
          "the teams by name")
    Select(driver.find_element(By.ID, "team")).select_by_visible_text("Альфа")
    driver.find_element(By.ID, "password").send_keys("а2")
    driver.find_element(By.ID, "enter").click()
    check(wait_for(lambda: driver.find_element(By.ID, "login-message").text == "Неверный пароль команды «Альфа».", 5),
          "a wrong password is said: %r" % driver.find_element(By.ID, "login-message").text)
    driver.find_element(By.ID, "password").clear()
    driver.find_element(By.ID, "password").send_keys("а1")
    driver.find_element(By.ID, "enter").click()
    check(wait_for(lambda: driver.find_element(By.ID, "station").is_displayed(), 5), "the station opens")
    check(wait_for(lambda: plain(driver.find_element(By.ID, "money").text) == plain(rub(1000)), 5),
          "the team's money: %r" % driver.find_element(By.ID, "money").text)
    check(driver.find_element(By.ID, "me-team").text == "Альфа", "the team's name")
    token = driver.execute_script("return sessionStorage.getItem('torvalen-token')")
    check(token and len(token) == 32, "the token is kept in the tab's session storage")
    check(driver.execute_script("return document.cookie") == "", "no cookie")
    check(token not in driver.current_url, "no token in the address")
    check(wait_for(lambda: "открыты" in driver.find_element(By.ID, "trading").text, 5),
          "trading is open: %r" % driver.find_element(By.ID, "trading").text)

    # --- The market as its files hold it, the team's goods beside it, the suspended good said so.
    quantities = doubles(os.path.join(resource, "rfefsfbir"))
    prices = doubles(prices_file)
    check(wait_for(lambda: cells(driver, 1)[5] == "5", 5), "the team's 5 of good 1 beside the market")
    first = cells(driver, 1)
    check(first[0] == "Бензин" and first[1] == plain(rub(prices[0])) and first[4] == units(quantities[0]),
          "good 1 as the files hold it: %r" % first)
    check(cells(driver, 16)[1] == "приостановлен", "a good without a price is suspended: %r" % cells(driver, 16))
    check(driver.find_element(By.ID, "good").find_elements(By.TAG_NAME, "option")[15].text ==
          "Каучук — торги приостановлены", "and so it is offered")
    check(all(c != "—" for c in cells(driver, 1)[2:4]), "good 1's changes come from the journal: %r" % first)
    check(fits(driver), "no horizontal scrolling at 1366x768")
    outside = on_first_screen(driver, FIRST_SCREEN)
    check(not outside, "on the first screen at 1366x768: %r" % outside)

    # --- Buy 2 of good 1: the answer beside the buttons, the money and the team file moved by 2·p.
    team_file = os.path.join(resource, "team", "Альфа")
    driver.find_elements(By.CSS_SELECTOR, "#market tbody tr")[0].click()
    quantity = driver.find_element(By.ID, "quantity")
    quantity.clear()
    quantity.send_keys("2")
    driver.find_element(By.ID, "buy").click()
    text = wait_for(lambda: result(driver)[0] if result(driver)[0].startswith("Куплено") else None, 5)
    check(text, "the purchase is said beside the buttons: %r" % (result(driver),))
    money = 1000 - 2 * prices[0]
    check(text and plain(rub(money)) in plain(text), "the purchase says the new money: %r" % text)
    check(abs(team_slots(team_file)[0] - money) == 0 and team_slots(team_file)[1] == 7, "the team file holds it")
    check(wait_for(lambda: plain(driver.find_element(By.ID, "money").text) == plain(rub(money)), 5),
          "the money shown follows")
    check(wait_for(lambda: cells(driver, 1)[5] == "7", 5), "the holding shown follows: %r" % cells(driver, 1))
    check(wait_for(lambda: len(driver.find_elements(By.CSS_SELECTOR, "#trades li.bought")) == 1, 5),
          "the trade is in the team's list")

    # --- Sell 3 of good 2.
    Select(driver.find_element(By.ID, "good")).select_by_index(1)
    quantity.clear()
    quantity.send_keys("3")
    driver.find_element(By.ID, "sell").click()
    check(wait_for(lambda: result(driver)[0].startswith("Продано"), 5), "the sale is said: %r" % (result(driver),))
    check(team_slots(team_file)[2] == 2, "the team file holds 5 − 3 of good 2")
    check(wait_for(lambda: cells(driver, 2)[5] == "2", 5), "the holding of good 2 follows")

    # --- Refused: more than the team holds; the exchange's own words, and nothing moved.
    before = open(team_file, "rb").read()
    quantity.clear()
    quantity.send_keys("4")
    driver.find_element(By.ID, "sell").click()
    refused = wait_for(lambda: result(driver) if "refused" in result(driver)[1] else None, 5)
    check(refused and refused[0] == plain("У команды только 2 ед. товара «Зерно»."),
          "the refusal is said beside the buttons: %r" % (refused,))
    check(open(team_file, "rb").read() == before, "a refusal leaves the team file as it was")

    # --- A market step: the console cuts good 1's quantity; the page follows by itself.
    check(console.say("step") == "stepped", "the console's market step")
    stepped_quantity = doubles(os.path.join(resource, "rfefsfbir"))[0]
    stepped_price = doubles(prices_file)[0]
    check(stepped_price != prices[0], "the step moved good 1's price")
    check(wait_for(lambda: cells(driver, 1)[1] == plain(rub(stepped_price)), 3),
          "the page shows the step's price: %r against %r" % (cells(driver, 1), rub(stepped_price)))
    check(cells(driver, 1)[4] == units(stepped_quantity), "and its quantity: %r" % cells(driver, 1))

    # --- A headline on the board: the newest is marked.
    headline = "Биржа открыта для команд: проверка станции"
    with open(os.path.join(resource, "news"), "r+b") as board:
        board.seek(150 * 3)
        board.write(headline.encode("cp1251").ljust(150, b" "))
    check(wait_for(lambda: driver.find_element(By.CSS_SELECTOR, "#board li.newest").text == headline, 3),
          "the new headline is shown, marked newest")
    check(len(driver.find_elements(By.CSS_SELECTOR, "#board li.newest")) == 1, "only one is marked")

    if SCREENS:
        driver.execute_script("window.scrollTo(0, 0)")
        driver.save_screenshot(os.path.join(SCREENS, "station-1366.png"))

    # --- A phone.
    viewport(driver, 390, 844)
    check(fits(driver), "no horizontal scrolling at 390x844")
    outside = on_first_screen(driver, FIRST_SCREEN)
    check(not outside, "on the first screen at 390x844: %r" % outside)
    if SCREENS:
        driver.save_screenshot(os.path.join(SCREENS, "station-390.png"))
    viewport(driver, 1366, 768)

    # --- The console ends: trading closes, the buttons with it, and the page says why; it comes back.
    check(console.say("release") == "released", "the console lets the game range go")
    check(wait_for(lambda: "закрыты" in driver.find_element(By.ID, "trading").text, 3),
          "the page says trading is closed: %r" % driver.find_element(By.ID, "trading").text)
    check(not driver.find_element(By.ID, "buy").is_enabled(), "no purchase while trading is closed")
    check(console.say("take") == "taken", "the console takes the game range again")
    check(wait_for(lambda: "открыты" in driver.find_element(By.ID, "trading").text, 3), "trading opens again")
    check(driver.find_element(By.ID, "buy").is_enabled(), "the purchase is offered again")

    # --- The exchange restarts on the same port: the page says the link is lost, then goes on with its token.
    port = url.rstrip("/").rsplit(":", 1)[1]
    check(stop(exchange) == 0, "the exchange ends at SIGTERM with status 0")
    check(wait_for(lambda: driver.find_element(By.ID, "link").is_displayed(), 10), "the page says the link is lost")
    exchange, url = serve(game, work, "127.0.0.1:" + port)
    processes.append(exchange)
    check(wait_for(lambda: not driver.find_element(By.ID, "link").is_displayed(), 10),
          "the page reconnects by itself")
    check(driver.find_element(By.ID, "station").is_displayed() and
          driver.find_element(By.ID, "me-team").text == "Альфа", "the token outlived the restart")

    # --- The token is no longer valid (logged out elsewhere): at the next state the page goes back to the login.
    driver.execute_script("""
        fetch("/api/logout", {method: "POST", headers: {"Authorization": "Bearer " + arguments[0]}});""", token)
    time.sleep(0.3)
    check(console.say("step") == "stepped", "another market step")
    check(wait_for(lambda: driver.find_element(By.ID, "login").is_displayed(), 5),
          "a token the exchange no longer knows brings the login back")
    check(driver.execute_script("return sessionStorage.getItem('torvalen-token')") is None, "and is forgotten")

    errors = [e for e in console_errors(driver) if not any(
        word in e.get("message", "") for word in ("ERR_CONNECTION_REFUSED", "ERR_EMPTY_RESPONSE", "/events",
                                                 "401", "409"))]
    check(not errors, "no console error: %r" % errors)
finally:
    if driver:
        driver.quit()
    for process in processes:
        if process.poll() is None:
            stop(process)
    if console:
        console.end()
    shutil.rmtree(root, ignore_errors=True)

if failures:
    print("%d failure(s)" % len(failures))
    sys.exit(1)
print("a team trades at its station in Chromium")
