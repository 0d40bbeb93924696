#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
# The class view's page in a real browser: Debian's Chromium, headless, driven by chromium-driver through Selenium.
# The real `torvalen-monitor --serve` serves a game the console played; the page must load without a console error,
# show that game and its teams' places, show a new headline within 2 s of the board file's change, follow the teams'
# trades, fit a projector, a station's screen and a phone without horizontal scrolling, say when the server is gone
# and come back by itself, and say when a game has ended.
#
# browser_test.py MONITOR WEB_GAME [SCREENS_DIR]   (SCREENS_DIR: where to save the screenshots)
import json
import math
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import time
import urllib.request

MONITOR, WEB_GAME = sys.argv[1], sys.argv[2]
SCREENS = sys.argv[3] if len(sys.argv) > 3 else None
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
import browser_kit  # noqa: E402
from browser_kit import By, check, chromium, failures, stop, wait_for  # noqa: E402


def prepare(folder, event, spread=0):
    work = subprocess.run([WEB_GAME, folder, str(event), str(spread)], check=True, capture_output=True, text=True,
                          timeout=60).stdout.strip()
    return work


def serve(folder, work, address="127.0.0.1:0"):
    return browser_kit.serve(MONITOR, "monitor", folder, work, address)


def doubles(path):
    """Goods 1 to 16 of a market file: an 8-byte little-endian double every 9 bytes, from byte 9."""
    data = open(path, "rb").read()
    return [struct.unpack_from("<d", data, 9 * r)[0] for r in range(1, 17)]


def shown(value):
    return ("%.2f" % value).replace(".", ",")


def console_errors(driver):
    return [entry for entry in driver.get_log("browser") if entry.get("level") == "SEVERE"]


def viewport(driver, width, height):
    driver.execute_cdp_cmd("Emulation.setDeviceMetricsOverride",
                           {"width": width, "height": height, "deviceScaleFactor": 1, "mobile": width < 800})
    time.sleep(0.3)


def axis(driver):
    """The chart's time labels and the type of its labels and axis titles, in pixels, as Chart.js laid them out."""
    return driver.execute_script("""
        const chart = Chart.getChart("chart");
        const x = chart.scales.x, y = chart.scales.y;
        return { labels: x.ticks.map((tick) => tick.label),
                 sizes: [x.options.ticks.font.size, y.options.ticks.font.size, x.options.title.font.size,
                         y.options.title.font.size] };""")


def check_axis(driver, smallest, what, fewest=2):
    shape = wait_for(lambda: axis(driver), 3)
    if not check(shape, "the chart is drawn " + what):
        return
    labels, sizes = shape["labels"], shape["sizes"]
    check(len(labels) >= fewest and len(set(labels)) == len(labels), "time labels all different %s: %r" % (what, labels))
    check(min(sizes) >= smallest, "the chart's type at least %d px %s: %r" % (smallest, what, sizes))
    return labels


def state_now(url):
    """The whole state as the monitor serves it on /state."""
    with urllib.request.urlopen(url + "state", timeout=5) as answer:
        return json.loads(answer.read())


def page_lines(driver):
    """The points of each line the page's chart draws, by good, as Chart.js holds them."""
    return driver.execute_script("""
        return Object.fromEntries(Chart.getChart("chart").data.datasets
            .map((d) => [d.label, d.data.map((p) => [p.x, p.y])]));""")


def served_lines(state):
    return [series["points"] for series in state["chart"]["series"] if not series["unknown"]]


def text_of(element):
    """An element's text whether or not its page of the departure board is showing."""
    return element.get_attribute("textContent")


def headlines_shown(driver):
    """The newest headline, then the older ones."""
    return [text_of(driver.find_element(By.ID, "newest-text"))] + \
        [text_of(item) for item in driver.find_elements(By.CSS_SELECTOR, "#board li")]


def page_is_state(driver, url):
    """The page shows the state on /state: its lines point for point, its board and its market."""
    state = state_now(url)
    board = headlines_shown(driver)
    cells = [[text_of(cell) for cell in row.find_elements(By.TAG_NAME, "td")]
             for row in driver.find_elements(By.CSS_SELECTOR, "#market tbody tr")]
    lines = page_lines(driver)
    served = {series["name"]: series["points"] for series in state["chart"]["series"] if not series["unknown"]}
    ranking = [[row["place"], row["team"], row["worth"].replace("\u00a0", " ")] for row in state["ranking"]["rows"]]
    return (lines and all(served.get(name) == points for name, points in lines.items())
            and board == [record["text"] for record in state["board"]]
            and cells == [row["cells"] for row in state["market"]["rows"]]
            and (ranking_shown(driver) or []) == ranking)


def team_file(path, money, holdings=(), record=None):
    """A team file: its password record, then money and goods 1 to 16 as doubles 9 bytes apart from byte 9."""
    data = bytearray(record if record is not None else b"\x08\x00\x01\x00" + b"1")
    data.extend(b"\0" * (9 + 17 * 9 - len(data)))
    if record is None:
        struct.pack_into("<d", data, 9, money)
        for good, holding in holdings:
            struct.pack_into("<d", data, 9 + 9 * good, holding)
    with open(path, "wb") as file:
        file.write(data)


def worth_text(value):
    """A worth as the page shows it: digits grouped by threes, a decimal comma."""
    return ("{:,.2f}".format(value)).replace(",", " ").replace(".", ",")


def expected_ranking(worths):
    """(place, team, worth) by worth, highest first; equal worths share a place, teams of no worth last."""
    known = sorted([(w, t) for t, w in worths if w is not None], key=lambda pair: -pair[0])
    lines, place = [], 0
    for k, (worth, team) in enumerate(known):
        if k == 0 or worth != known[k - 1][0]:
            place = k + 1
        lines.append([str(place), team, worth_text(worth)])
    return lines + [["—", team, "—"] for team, worth in worths if worth is None]


def ranking_shown(driver):
    """The ranking's lines as the page shows them, a no-break space read as a space."""
    if not driver.find_element(By.ID, "ranking-section").is_displayed():
        return None
    return [[cell.text.replace("\u00a0", " ") for cell in row.find_elements(By.TAG_NAME, "td")]
            for row in driver.find_elements(By.CSS_SELECTOR, "#ranking tbody tr")]


def fits(driver):
    return driver.execute_script(
        "return document.documentElement.scrollWidth <= document.documentElement.clientWidth")


# What a view must hold, measured in the browser. A letter's height is measured, not assumed: the ascent of the
# glyph "Н" (a capital; Liberation Sans' digits stand as tall) drawn on a canvas in the element's own computed font.
MEASURE = """
const height = window.innerHeight, width = window.innerWidth;
const ink = document.createElement("canvas").getContext("2d");
const cap = (element) => {
  const style = getComputedStyle(element);
  ink.font = style.fontWeight + " " + style.fontSize + " " + style.fontFamily;
  return ink.measureText("Н").actualBoundingBoxAscent;
};
const visible = (element) => element.getClientRects().length > 0 && getComputedStyle(element).visibility !== "hidden";
const texts = [...document.querySelectorAll("body *")].filter((e) => visible(e) &&
    [...e.childNodes].some((n) => n.nodeType === 3 && n.textContent.trim()));
const rect = (e) => { const r = e.getBoundingClientRect(); return [r.left, r.top, r.right, r.bottom]; };
const rows = [...document.querySelectorAll("#market tbody tr")].filter(visible);
const big = [...rows.flatMap((r) => [...r.cells].slice(1)), document.getElementById("newest-text")];
const chart = Chart.getChart("chart");
return {
  height, width,
  smallest: Math.min(...texts.map(cap)), smallestText: texts.reduce((a, b) => cap(a) <= cap(b) ? a : b).textContent,
  bigSmallest: Math.min(...big.map(cap)),
  fontSizes: [...document.querySelectorAll("#market td, #market th, #ranking td")].filter(visible)
      .map((e) => parseFloat(getComputedStyle(e).fontSize)),
  outside: texts.concat([...document.querySelectorAll("canvas, table")].filter(visible))
      .filter((e) => { const r = rect(e); return r[0] < -0.5 || r[2] > width + 0.5; }).map((e) => e.tagName + " " + e.id),
  below: texts.filter((e) => rect(e)[3] > height + 0.5).map((e) => e.textContent.slice(0, 30)),
  firstPrice: rows.length ? rect(rows[0].cells[1])[3] : null,
  scrollWidth: document.documentElement.scrollWidth, clientWidth: document.documentElement.clientWidth,
  headlines: [...document.querySelectorAll("#board li")].filter(visible).map((e) => rect(e)),
  boardBottom: document.querySelector("section.market").getBoundingClientRect().bottom,
  newestBand: [getComputedStyle(document.getElementById("newest")).backgroundColor,
               getComputedStyle(document.getElementById("newest-text")).color],
  arrows: rows.map((r) => [r.cells[0].textContent, r.cells[2].textContent, r.cells[2].className]),
  lineWidths: chart.data.datasets.map((d) => d.borderWidth),
  colours: chart.data.datasets.map((d) => d.borderColor),
  labels: chart.$endLabels || [], marks: chart.$marksDrawn || [],
  charted: chart.data.datasets.map((d) => d.label),
  chartBox: rect(document.getElementById("chart")),
};"""


def rgb(text):
    if text.startswith("#"):
        return tuple(int(text[i:i + 2], 16) for i in (1, 3, 5))
    return tuple(int(float(v)) for v in text[text.index("(") + 1:text.index(")")].split(",")[:3])


def luminance(colour):
    def channel(c):
        c /= 255
        return c / 12.92 if c <= 0.04045 else ((c + 0.055) / 1.055) ** 2.4
    r, g, b = (channel(c) for c in colour)
    return 0.2126 * r + 0.7152 * g + 0.0722 * b


def contrast(a, b):
    la, lb = sorted((luminance(a), luminance(b)), reverse=True)
    return (la + 0.05) / (lb + 0.05)


def lab(colour):
    """CIE L*a*b* (D65) of an sRGB colour."""
    def channel(c):
        c /= 255
        return c / 12.92 if c <= 0.04045 else ((c + 0.055) / 1.055) ** 2.4
    r, g, b = (channel(c) for c in colour)
    x, y, z = ((0.4124 * r + 0.3576 * g + 0.1805 * b) / 0.95047, 0.2126 * r + 0.7152 * g + 0.0722 * b,
               (0.0193 * r + 0.1192 * g + 0.9505 * b) / 1.08883)
    f = lambda t: t ** (1 / 3) if t > 216 / 24389 else (24389 / 27 * t + 16) / 116
    return 116 * f(y) - 16, 500 * (f(x) - f(y)), 200 * (f(y) - f(z))


def apart(boxes):
    """No two of the boxes (left, top, right, bottom) touch."""
    for i, a in enumerate(boxes):
        for b in boxes[i + 1:]:
            if a[0] < b[2] and b[0] < a[2] and a[1] < b[3] and b[1] < a[3]:
                return False
    return True


def check_view(driver, width, height, what=""):
    what = "at %dx%d%s" % (width, height, " (" + what + ")" if what else "")
    time.sleep(0.3)
    view = driver.execute_script(MEASURE)
    projector = width >= 1000
    check(view["scrollWidth"] <= view["clientWidth"] and not view["outside"],
          "nothing outside the view horizontally %s: %r" % (what, view["outside"]))
    if projector:
        check(view["bigSmallest"] >= 0.033 * height, "prices, changes and the newest headline at least 3.3 %% of "
              "the height %s: %.1f px" % (what, view["bigSmallest"]))
        check(view["smallest"] >= 0.025 * height, "every text at least 2.5 %% of the height %s: %.1f px (%r)" %
              (what, view["smallest"], view["smallestText"]))
        check(not view["below"], "nothing below the screen %s: %r" % (what, view["below"]))
        check(all(h[3] <= view["boardBottom"] + 0.5 for h in view["headlines"]),
              "the older headlines cut only between two %s: %r" % (what, view["headlines"]))
    else:
        check(min(view["fontSizes"]) >= 16, "table text at least 16 px %s: %r" % (what, min(view["fontSizes"])))
        check(view["firstPrice"] is not None and view["firstPrice"] <= height,
              "the first price within the first screen %s: %r" % (what, view["firstPrice"]))
    band, ink = (rgb(c) for c in view["newestBand"])
    check(contrast(band, ink) >= 4.5, "the newest headline's band %.1f:1 %s" % (contrast(band, ink), what))
    # What the newest headline's market step did: an arrow of its own beside the number, up and down apart.
    marked = [a for a in view["arrows"] if a[1].startswith(("▲ ", "▼ "))]
    check(all((a[1][0] == "▲") == (a[2] == "up") and (a[1][0] == "▼") == (a[2] == "down") for a in view["arrows"]
              if a[2]), "arrows agree with their colours %s: %r" % (what, view["arrows"]))
    if not projector:
        check(marked, "a good the last event moved is marked with its arrow %s: %r" % (what, view["arrows"]))
    check(min(view["lineWidths"]) >= 0.004 * height, "lines at least 0.4 %% of the height %s: %r" %
          (what, view["lineWidths"]))
    colours = [rgb(c) for c in view["colours"]]
    check(all(contrast(c, (255, 255, 255)) >= 3 for c in colours), "lines at 3:1 against the page %s" % what)
    check(view["labels"] and [l["name"] for l in view["labels"]] and
          sorted(l["name"] for l in view["labels"]) == sorted(view["charted"]),
          "each charted good named at its line's end %s: %r" % (what, view["labels"]))
    check(apart([(l["left"], l["top"], l["right"], l["bottom"]) for l in view["labels"]]),
          "the line names never touch %s" % what)
    check(all(l["right"] <= view["chartBox"][2] - view["chartBox"][0] + 0.5 for l in view["labels"]),
          "the line names inside the chart %s" % what)
    check(apart([(m["left"], 0, m["right"], 1) for m in view["marks"]]), "the event marks apart %s" % what)
    return view


def check_palette(driver):
    """The page's 16 colours: 3:1 against the page, at least 10 apart (CIE ΔE 1976) from each other."""
    palette = [rgb(c) for c in driver.execute_script("return palette")]
    check(len(palette) == 16 and all(contrast(c, (255, 255, 255)) >= 3 for c in palette), "16 colours at 3:1")
    closest = min(math.dist(lab(a), lab(b)) for i, a in enumerate(palette) for b in palette[i + 1:])
    check(closest >= 10, "every two colours at least ΔE 10 apart: %.1f" % closest)


def check_pages(driver):
    """On a projector, the goods as a departure board: which are shown said, every good within 10 s."""
    viewport(driver, 1366, 768)
    seen, captions = set(), set()
    deadline = time.monotonic() + 10
    while time.monotonic() < deadline:
        shown_now = driver.execute_script("""return [...document.querySelectorAll("#market tbody tr")]
            .filter((r) => r.getClientRects().length).map((r) => r.cells[0].textContent)""")
        seen.update(shown_now)
        captions.add((driver.find_element(By.ID, "market-caption").text, len(shown_now)))
        time.sleep(0.2)
    check(len(seen) == 16, "every good shown within 10 s at 1366x768: %r" % sorted(seen))
    check(all(re.fullmatch(r"Рынок: товары (\d+)–(\d+) из 16", c) and
              int(re.fullmatch(r"Рынок: товары (\d+)–(\d+) из 16", c).group(2)) -
              int(re.fullmatch(r"Рынок: товары (\d+)–(\d+) из 16", c).group(1)) + 1 == n for c, n in captions),
          "each page says which goods it shows: %r" % captions)


root = tempfile.mkdtemp(prefix="torvalen-web-")
processes = []
driver = None
try:
    game = os.path.join(root, "game")
    # Events 90 s apart, as a class sees a game: the chart's time axis spans minutes.
    work = prepare(game, 5, 90)
    # Four teams as the exchange leaves them after trades, at the game's prices: Альфа 1000 + 10 of good 2, Бета
    # 500 + 40 of good 16, Гамма exactly Альфа's worth in money (the two share a place), Дельта's password record
    # running over its money slot (no worth, no place).
    teams = os.path.join(game, "z", "resource", "team")
    os.makedirs(teams, exist_ok=True)
    game_prices = doubles(os.path.join(game, "z", "resource", "rfefsfcen"))
    alpha = 1000 + 10 * game_prices[1]
    team_file(os.path.join(teams, "Альфа"), 1000, [(2, 10)])
    team_file(os.path.join(teams, "Бета"), 500, [(16, 40)])
    team_file(os.path.join(teams, "Гамма"), alpha)
    team_file(os.path.join(teams, "Дельта"), 0, record=b"\x08\x00\x0c\x00abcdefghijkl")
    worths = [("Альфа", alpha), ("Бета", 500 + 40 * game_prices[15]), ("Гамма", alpha), ("Дельта", None)]
    monitor, url = serve(game, work)
    processes.append(monitor)
    check(url.startswith("http://127.0.0.1:"), "a bare port listens on the loopback address: " + url)

    driver = chromium(root, 1920, 1080)
    viewport(driver, 1920, 1080)
    driver.get(url)

    # --- The prepared game: five headlines (the fifth newest), the market as its files hold it, the counts.
    items = wait_for(lambda: len(headlines_shown(driver)) == 5 and headlines_shown(driver), 10)
    check(items, "the page shows the five headlines of the prepared game")
    news = open(os.path.join(game, "z", "resource", "news"), "rb").read()
    headlines = [news[150 * i:150 * i + 150].rstrip(b" \0").decode("cp1251") for i in range(30)]
    if items:
        check(items == [h for h in reversed(headlines[:5])], "the headlines are the board's, newest first: %r" % items)
    # The console left the game in event 5: the page says the game is interrupted, in large type.
    check(wait_for(lambda: driver.find_element(By.ID, "state-words").text == "Игра прервана", 5),
          "the page says the game is interrupted")
    check(text_of(driver.find_element(By.ID, "title")) == 'Биржевая игра "ТОРВАЛЕН"', "the title")
    check(driver.find_element(By.ID, "counts").text.startswith("Событий: 5 из 27"),
          "the counts: " + driver.find_element(By.ID, "counts").text)
    quantities = doubles(os.path.join(game, "z", "resource", "rfefsfbir"))
    prices = doubles(os.path.join(game, "z", "resource", "rfefsfcen"))
    rows = driver.find_elements(By.CSS_SELECTOR, "#market tbody tr")
    check(len(rows) == 16, "16 goods in the market table")
    cells = [[text_of(cell) for cell in row.find_elements(By.TAG_NAME, "td")] for row in rows]
    check(all(shown(q) not in c[1:] for c, q in zip(cells, quantities)), "no quantity shown to the class: %r" % cells)
    check([c[1] for c in cells] == [shown(p) for p in prices], "prices as the file holds them")
    # Soy (good 15) started at 10 + 15 = 25 and was moved by the events: its change is the file's against 25.
    check(cells[14][0] == "Соя" and cells[14][3] == ("%+.1f %%" % ((prices[14] / 25 - 1) * 100)).replace(".", ","),
          "soy's change since the game began: %r" % cells[14])
    check(driver.execute_script("return typeof Chart !== 'undefined' && Chart.version") == "3.9.1",
          "Debian's Chart.js 3.9.1 is loaded from the server")
    check(driver.find_element(By.ID, "chart").size["height"] > 100, "the chart has room")
    check(driver.find_element(By.ID, "link").is_displayed() is False, "no word of a lost link while it stands")
    check(fits(driver), "no horizontal scrolling at 1920x1080")
    check_palette(driver)
    # --- The teams by place and worth, in order, and nothing of their money or goods.
    ranking = expected_ranking(worths)
    check(wait_for(lambda: ranking_shown(driver) == ranking, 5),
          "the ranking in order %r: %r" % (ranking, ranking_shown(driver)))
    check(ranking[1][0] == ranking[2][0] == "2" and ranking[3][0] == "—", "the fixture has its tie and its unknown")
    check(driver.find_element(By.ID, "ranking-more").is_displayed() is False, "four teams: none left out")
    check("abcdefghijkl" not in driver.find_element(By.TAG_NAME, "body").text, "no password record shown")
    # The game began nine minutes ago: its axis reads minutes, at a size read from the back of the classroom.
    labels = check_axis(driver, 20, "at 1920x1080")
    # The clock's time, as the class view's axis reads it: whole minutes of the game's nine, a few minutes apart.
    minutes = [int(label[:2]) * 60 + int(label[3:]) for label in labels or [] if re.fullmatch(r"\d\d:\d\d", label)]
    check(len(minutes) == len(labels or [None]) and all(0 < b - a <= 5 for a, b in zip(minutes, minutes[1:])),
          "the axis reads the clock in whole minutes: %r" % labels)
    for size in ((1920, 1080), (1366, 768), (844, 390), (390, 844)):
        viewport(driver, *size)
        check_view(driver, *size)
    check_pages(driver)
    viewport(driver, 1920, 1080)
    if SCREENS:
        driver.save_screenshot(os.path.join(SCREENS, "web-class-1920x1080.png"))
    # The phone, with the game's own headlines only (a test headline comes below).
    viewport(driver, 1366, 768)
    check(fits(driver), "no horizontal scrolling at 1366x768")
    check(driver.find_element(By.ID, "ranking").size["width"] <= 1366, "the ranking fits 1366x768")
    if SCREENS:
        driver.save_screenshot(os.path.join(SCREENS, "web-class-1366x768.png"))
    viewport(driver, 390, 844)
    check(fits(driver), "no horizontal scrolling at 390x844")
    check(driver.find_element(By.ID, "ranking").size["width"] <= 390, "the ranking fits a phone")
    check(wait_for(lambda: driver.find_element(By.ID, "chart").size["width"] <= 390, 3), "the chart fits a phone")
    check_axis(driver, 16, "at 390x844")
    if SCREENS:
        driver.save_screenshot(os.path.join(SCREENS, "web-class-390x844.png"))
        # On a phone the chart is below the market: the same screen scrolled down to it.
        driver.execute_script("document.querySelector('section.chart').scrollIntoView({block: 'end'})")
        time.sleep(0.2)
        driver.save_screenshot(os.path.join(SCREENS, "web-class-390x844-chart.png"))
        driver.execute_script("window.scrollTo(0, 0)")
    viewport(driver, 1920, 1080)

    # --- A new headline reaches the page within 2 s of the board file's change.
    headline = "На бирже торгуют по-новому: проверка браузером"
    record = headline.encode("cp1251").ljust(150, b" ")
    board = os.path.join(game, "z", "resource", "news")
    with open(board, "r+b") as file:
        file.seek(150 * 5)
        file.write(record)
    written = time.monotonic()
    seen = wait_for(lambda: text_of(driver.find_element(By.ID, "newest-text")).endswith(headline), 5)
    delay = time.monotonic() - written
    check(seen and delay <= 2.0, "the new headline is shown within 2 s (after %.2f s)" % delay)
    print("new headline shown after %.2f s" % delay)

    # It came as what changed, applied to what the page had: the page is the state the monitor serves.
    check(wait_for(lambda: page_is_state(driver, url), 3), "after the headline the page is the served state")

    # --- The exchange's programs move soy's price: the table and the chart's line follow, as changes.
    prices_file = os.path.join(game, "z", "resource", "rfefsfcen")
    data = bytearray(open(prices_file, "rb").read())
    struct.pack_into("<d", data, 9 * 15, 31.5)
    with open(prices_file, "r+b") as file:
        file.write(data)
    check(wait_for(lambda: driver.find_elements(By.CSS_SELECTOR, "#market tbody tr")[14]
                   .find_elements(By.TAG_NAME, "td")[1].get_attribute("textContent") == "31,50", 5), "soy's new price is shown")
    check(wait_for(lambda: page_is_state(driver, url), 3), "after the price the page is the served state")
    soy = served_lines(state_now(url))[14]
    check(soy and abs(soy[-1][1] - (31.5 / 25 - 1) * 100) < 0.001, "soy's line ends at its new change: %r" % soy[-1:])
    # --- A trade: Гамма's money into 60 of good 16; three teams more, one with a long name. The page follows.
    team_file(os.path.join(teams, "Гамма"), 40, [(16, 60)])
    team_file(os.path.join(teams, "Ж1"), 3000)
    team_file(os.path.join(teams, "Юные биржевики 7 «Б» класса гимназии имени Ломоносова"), 2500)
    team_file(os.path.join(teams, "Ж3"), 100)
    worths = [("Альфа", alpha), ("Бета", 500 + 40 * game_prices[15]), ("Гамма", 40 + 60 * game_prices[15]), ("Дельта", None),
              ("Ж1", 3000), ("Юные биржевики 7 «Б» класса гимназии имени Ломоносова", 2500), ("Ж3", 100)]
    ranking = expected_ranking(worths)[:5]
    check(wait_for(lambda: ranking_shown(driver) == ranking, 5),
          "the ranking after the trades %r: %r" % (ranking, ranking_shown(driver)))
    check(wait_for(lambda: driver.find_element(By.ID, "ranking-more").text == "и ещё 2 команды", 3),
          "the teams left out are counted: " + driver.find_element(By.ID, "ranking-more").text)
    check(wait_for(lambda: page_is_state(driver, url), 3), "after the trades the page is the served state")
    for width, height in ((1366, 768), (390, 844)):
        viewport(driver, width, height)
        check(fits(driver), "no horizontal scrolling at %dx%d with seven teams" % (width, height))
    viewport(driver, 1920, 1080)

    # A page opened now is sent the whole state at once.
    driver.get(url)
    check(wait_for(lambda: page_is_state(driver, url), 10), "a page opened later is the served state")

    viewport(driver, 390, 844)
    check(fits(driver), "no horizontal scrolling at 390x844 with a long headline")
    viewport(driver, 1920, 1080)

    # --- The server goes away: the page says so; it comes back on the same port: the page follows it again.
    port = url.rstrip("/").rsplit(":", 1)[1]
    check(stop(monitor) == 0, "the server ends at SIGTERM with status 0")
    check(wait_for(lambda: driver.find_element(By.ID, "link").is_displayed(), 10), "the page says the link is lost")
    check("Нет связи" in driver.find_element(By.ID, "link").text, "in words: " + driver.find_element(By.ID, "link").text)
    monitor, url = serve(game, work, "127.0.0.1:" + port)
    processes.append(monitor)
    check(wait_for(lambda: not driver.find_element(By.ID, "link").is_displayed(), 10),
          "the page reconnects by itself when the server is back")

    # --- Errors in the console: none but the refused connections while the server was away.
    errors = [e for e in console_errors(driver) if "ERR_CONNECTION_REFUSED" not in e.get("message", "") and
              "ERR_EMPTY_RESPONSE" not in e.get("message", "")]
    check(not errors, "no console error: %r" % errors)

    # --- A finished game: the page says the game has ended.
    finished = os.path.join(root, "finished")
    done_work = prepare(finished, 0)
    ended, ended_url = serve(finished, done_work)
    processes.append(ended)
    driver.get(ended_url)
    check(wait_for(lambda: driver.find_element(By.ID, "state-words").text == "Игра окончена: проведено 27 событий", 10),
          "the page says the game ended, with the events played: " + driver.find_element(By.ID, "state").text)
    check(not driver.find_element(By.ID, "counts").is_displayed(), "no count that looks one event short")
    viewport(driver, 1366, 768)
    check_view(driver, 1366, 768, "the finished game")
    if SCREENS:
        driver.save_screenshot(os.path.join(SCREENS, "web-class-ended-1366x768.png"))
    # A game played within a second or two (half-interval 0): no row of the same label.
    viewport(driver, 1920, 1080)
    check_axis(driver, 20, "for a game of a second or two", 1)
    check(not console_errors(driver), "no console error on the finished game: %r" % console_errors(driver))
finally:
    if driver:
        driver.quit()
    for process in processes:
        if process.poll() is None:
            stop(process)
    shutil.rmtree(root, ignore_errors=True)

if failures:
    print("%d failure(s)" % len(failures))
    sys.exit(1)
print("the page follows the game in Chromium")
