// SPDX-License-Identifier: GPL-3.0-or-later
// Follows the monitor's stream of the class view and draws it. The texts and numbers come ready from the monitor;
// this file puts them on the page, pages through the goods where a projector cannot hold them all at a size the back
// row reads, and draws the chart.
"use strict";

// The goods' colours, good 1 first: each at least 3.3:1 against the white page and at least 20 apart (CIE ΔE 2000;
// at least 23 in ΔE 1976) from every other, so that no two lines are taken for one.
const palette = [
  "#0066bb", "#cc7700", "#554455", "#664411", "#990000", "#556600", "#8888aa", "#1100ee",
  "#888877", "#ff3377", "#009988", "#335555", "#ff2200", "#dd00ff", "#009922", "#aa0077",
];
const markColour = "#800000";
// The class.css block for a projector: one screen, sizes a share of its height.
const projector = window.matchMedia("(min-width: 1000px) and (min-height: 560px) and (min-aspect-ratio: 5/4)");
// Every good shows within this, however many pages the goods take.
const cycleMs = 9000;

let chart = null;
// The whole state as the monitor last sent it: a change comes as the parts that differ from it.
let state = null;
let page = 0, pages = 1, pageTimer = null;

function byId(id) { return document.getElementById(id); }

function show(id, text) {
  const element = byId(id);
  if (text) {
    element.textContent = text;
    element.hidden = false;
  } else {
    element.hidden = true;
  }
}

function colourOf(good) { return palette[(good - 1) % palette.length]; }

// The page's type in pixels: 1 is the root size, a share of the height on a projector.
function typeSize(share) {
  const root = parseFloat(getComputedStyle(document.documentElement).fontSize) || 16;
  return Math.round(root * share);
}

function fontFamily() { return getComputedStyle(document.body).fontFamily; }

function drawClock(clock) {
  // A game that is over says how it ended, not a count that looks one event short.
  const over = !!clock.ended && !!clock.words;
  byId("counts").textContent = over ? "" : clock.counts || "";
  byId("counts").hidden = over || !clock.counts;
  const progress = byId("progress");
  progress.hidden = clock.fraction === null || clock.fraction === undefined;
  if (!progress.hidden) {
    const percent = Math.round(clock.fraction * 1000) / 10;
    byId("progress-bar").style.width = percent + "%";
    progress.setAttribute("aria-valuenow", String(percent));
  }
  const band = byId("state");
  band.hidden = !clock.words;
  band.className = "state " + (clock.ended ? "ended" : "interrupted");
  byId("state-words").textContent = clock.words || "";
  show("state-detail", clock.detail);
}

function drawBoard(board, problem) {
  const newest = board.find((record) => record.newest) || board[0];
  const band = byId("newest");
  band.classList.toggle("empty", !newest);
  band.querySelector(".tag").hidden = !newest;
  byId("newest-text").textContent = newest ? newest.text : problem || "Новостей пока нет";
  byId("board").replaceChildren(...board.filter((record) => record !== newest).map((record) => {
    const item = document.createElement("li");
    item.textContent = record.text;
    return item;
  }));
}

function headRow(table, columns) {
  const head = document.createElement("tr");
  for (const name of columns) {
    const cell = document.createElement("th");
    cell.textContent = name;
    head.appendChild(cell);
  }
  table.tHead.replaceChildren(head);
}

// The goods carry their line's colour before their name.
function drawMarket(market) {
  const table = byId("market");
  headRow(table, market.columns);
  table.tBodies[0].replaceChildren(...market.rows.map((row) => {
    const line = document.createElement("tr");
    if (row.moved)
      line.className = "moved";
    row.cells.forEach((value, column) => {
      const cell = document.createElement("td");
      if (column === 0) {
        const swatch = document.createElement("span");
        swatch.className = "swatch";
        swatch.style.backgroundColor = colourOf(row.good);
        cell.appendChild(swatch);
        cell.appendChild(document.createTextNode(value));
      } else {
        cell.textContent = value;
      }
      const trend = column === 2 ? row.moved : column === 3 ? row.trend : 0;
      if (trend)
        cell.className = trend > 0 ? "up" : "down";
      line.appendChild(cell);
    });
    return line;
  }));
  show("market-problem", market.problem);
}

function turnPage() {
  page = (page + 1) % pages;
  layout();
  if (document.body.classList.contains("narrow") && state !== null)
    drawChart(state.chart);
}

function setPages(count) {
  if (count === pages && (pageTimer !== null) === (count > 1))
    return;
  pages = count;
  page %= pages;
  clearInterval(pageTimer);
  pageTimer = count > 1 ? setInterval(turnPage, cycleMs / count) : null;
}

// The older headlines below the goods, as many as fit whole: the list is cut only between two headlines.
function fitBoard() {
  const section = byId("board-section");
  const items = [...byId("board").children];
  items.forEach((item) => { item.hidden = false; });
  section.hidden = items.length === 0;
  if (!projector.matches || section.hidden)
    return;
  const bottom = document.querySelector("section.market").getBoundingClientRect().bottom;
  let room = true;
  for (const item of items) {
    room = room && item.getBoundingClientRect().bottom <= bottom;
    item.hidden = !room;
  }
  section.hidden = items[0].hidden;
}

// On a projector the goods go in pages of as many as fit, like a departure board: "товары 1–8 из 16". A projector
// too narrow for the chart beside them (4:3) shows the chart and the ranking as a page of their own.
function layoutMarket() {
  const rows = [...byId("market").tBodies[0].rows];
  const caption = byId("market-caption");
  const market = document.querySelector("section.market"), side = document.querySelector("div.side");
  const narrow = projector.matches && window.innerWidth < 1.5 * window.innerHeight;
  document.body.classList.toggle("narrow", narrow);
  rows.forEach((row) => { row.hidden = false; });
  market.hidden = side.hidden = false;
  if (!projector.matches || rows.length === 0) {
    caption.textContent = "Рынок";
    setPages(1);
    return;
  }
  byId("board-section").hidden = true;
  const box = market.getBoundingClientRect();
  const problem = byId("market-problem");
  const room = box.bottom - byId("market").tBodies[0].getBoundingClientRect().top -
               (problem.hidden ? 0 : problem.getBoundingClientRect().height + typeSize(0.6));
  const height = Math.max(...rows.map((row) => row.getBoundingClientRect().height));
  const fit = Math.max(1, Math.floor(room / height));
  const count = Math.ceil(rows.length / fit);
  setPages(count + (narrow ? 1 : 0));
  const per = Math.ceil(rows.length / count);
  if (narrow) {
    const chartPage = page === count;
    market.hidden = chartPage;
    side.hidden = !chartPage;
    if (chartPage)
      return;
  }
  rows.forEach((row, i) => { row.hidden = Math.floor(i / per) !== page; });
  const first = page * per + 1, last = Math.min(rows.length, (page + 1) * per);
  caption.textContent = count > 1 ? "Рынок: товары " + first + "–" + last + " из " + rows.length : "Рынок";
}

function layout() {
  layoutMarket();
  fitBoard();
}

// The first teams by place and worth; the rest only counted. No team, no section.
function drawRanking(ranking) {
  const section = byId("ranking-section");
  section.hidden = !ranking || (ranking.rows.length === 0 && !ranking.problem);
  if (section.hidden)
    return;
  const table = byId("ranking");
  headRow(table, ranking.columns);
  table.hidden = ranking.rows.length === 0;
  table.tBodies[0].replaceChildren(...ranking.rows.map((row) => {
    const line = document.createElement("tr");
    for (const value of [row.place, row.team, row.worth]) {
      const cell = document.createElement("td");
      cell.textContent = value;
      if (value === row.team)
        cell.title = value;
      line.appendChild(cell);
    }
    return line;
  }));
  show("ranking-more", ranking.more);
  show("ranking-problem", ranking.problem);
}

// The clock as the class view's axis reads it: 10:05, or 10:05:30 where the game takes seconds.
function clockText(secondsOfDay, withSeconds) {
  const total = ((Math.round(secondsOfDay) % 86400) + 86400) % 86400;
  const two = (n) => String(n).padStart(2, "0");
  const text = two(Math.floor(total / 3600)) + ":" + two(Math.floor(total % 3600 / 60));
  return withSeconds ? text + ":" + two(total % 60) : text;
}

// Steps a clock reads well at: whole seconds, then minutes, then hours.
const clockSteps = [1, 2, 5, 10, 15, 20, 30, 60, 120, 180, 300, 600, 900, 1200, 1800, 3600, 7200, 10800, 21600];

// Ticks at round times of the clock, as many as the axis has room for without two labels touching.
function clockTicks(scale) {
  const at0 = state ? state.chart.clockAt0 || 0 : 0;
  const span = scale.max - scale.min;
  const withSeconds = span < 180;
  const room = Math.max(2, Math.floor(scale.width / (typeSize(1) * (withSeconds ? 5.2 : 3.3))) + 1);
  // The finest step whose ticks within the axis are no more than it has room for.
  const count = (s) => Math.floor((scale.max + at0) / s) - Math.ceil((scale.min + at0) / s) + 1;
  const step = clockSteps.find((s) => count(s) <= room && (withSeconds || s >= 60)) ||
               Math.ceil(span / (room - 1) / 3600) * 3600;
  const ticks = [];
  for (let day = Math.ceil((scale.min + at0) / step) * step; day - at0 <= scale.max + 1e-9; day += step)
    ticks.push({ value: day - at0 });
  // None so near the left end that its label would reach the value labels' corner.
  const corner = span * typeSize(1) * (withSeconds ? 2.4 : 1.5) / Math.max(1, scale.width);
  const inside = ticks.filter((tick) => tick.value - scale.min >= corner);
  scale.ticks = inside.length ? inside : ticks.length ? ticks : [{ value: scale.min }];
  scale.$withSeconds = withSeconds;
}

function lineWidth() { return Math.max(2, Math.round(window.innerHeight * 0.005)); }

// Each line's good named at its end, right of the plot: the names moved apart so that no two touch, joined to
// their lines' ends by a stroke of the line's colour. Where they went is kept for the tests.
const endLabels = {
  id: "endLabels",
  afterDatasetsDraw(target) {
    const ctx = target.ctx, area = target.chartArea, y = target.scales.y;
    const size = typeSize(1), step = Math.ceil(size * 1.25), stub = Math.round(size * 0.8);
    const labels = target.data.datasets.filter((d) => d.endLabel && d.data.length).map((d) => ({
      name: d.label, colour: d.borderColor, width: d.borderWidth,
      at: Math.min(area.bottom, Math.max(area.top, y.getPixelForValue(d.data[d.data.length - 1].y))),
    }));
    labels.sort((a, b) => a.at - b.at);
    let top = area.top + step / 2;
    for (const label of labels) {
      label.y = Math.max(label.at, top);
      top = label.y + step;
    }
    let bottom = area.bottom - step / 2;
    for (let i = labels.length - 1; i >= 0; --i) {
      labels[i].y = Math.min(labels[i].y, bottom);
      bottom = labels[i].y - step;
    }
    ctx.save();
    ctx.font = "bold " + size + "px " + fontFamily();
    ctx.textBaseline = "middle";
    ctx.textAlign = "left";
    target.$endLabels = labels.map((label) => {
      ctx.strokeStyle = ctx.fillStyle = label.colour;
      ctx.lineWidth = label.width;
      ctx.beginPath();
      ctx.moveTo(area.right, label.at);
      ctx.lineTo(area.right + stub / 2, label.at);
      ctx.lineTo(area.right + stub, label.y);
      ctx.stroke();
      const left = area.right + stub + Math.round(size * 0.2);
      ctx.fillText(label.name, left, label.y);
      return { name: label.name, left, right: left + ctx.measureText(label.name).width,
               top: label.y - size / 2, bottom: label.y + size / 2 };
    });
    ctx.restore();
  },
};

// The events as marks along the bottom: thinned from the newest back so that no two touch; the newest with its line.
const eventMarks = {
  id: "eventMarks",
  afterDatasetsDraw(target) {
    const marks = target.$marks || [], x = target.scales.x, area = target.chartArea, ctx = target.ctx;
    const half = Math.max(6, Math.round(typeSize(0.4)));
    const drawn = [];
    for (let i = marks.length - 1; i >= 0; --i) {
      const at = x.getPixelForValue(marks[i].at);
      if (at < area.left - 0.5 || at > area.right + 0.5)
        continue;
      if (drawn.length === 0 || drawn[drawn.length - 1] - at >= 2.6 * half)
        drawn.push(at);
    }
    ctx.save();
    ctx.fillStyle = ctx.strokeStyle = markColour;
    drawn.forEach((at, i) => {
      if (i === 0) {
        ctx.setLineDash([half / 2, half / 2]);
        ctx.lineWidth = Math.max(2, Math.round(lineWidth() / 2));
        ctx.beginPath();
        ctx.moveTo(at, area.top);
        ctx.lineTo(at, area.bottom);
        ctx.stroke();
        ctx.setLineDash([]);
      }
      ctx.beginPath();
      ctx.moveTo(at, area.bottom - 1.7 * half);
      ctx.lineTo(at - half, area.bottom - 1);
      ctx.lineTo(at + half, area.bottom - 1);
      ctx.closePath();
      ctx.fill();
    });
    ctx.restore();
    target.$marksDrawn = drawn.map((at) => ({ left: at - half, right: at + half }));
  },
};

function axisFonts(options) {
  const ticks = { size: typeSize(1) }, titles = { size: typeSize(1) };
  for (const axis of [options.scales.x, options.scales.y]) {
    axis.ticks.font = ticks;
    axis.title.font = titles;
  }
  options.plugins.tooltip.titleFont = { size: typeSize(1), weight: "bold" };
  options.plugins.tooltip.bodyFont = { size: typeSize(1) };
}

// The goods charted: those that moved most so far, as many as the class view's window charts (4), fewer when their
// names have no room.
function chartedGoods(data, height) {
  const room = Math.floor(height / (typeSize(1) * 1.6)) - 2;
  const count = Math.max(1, Math.min(4, room));
  const order = data.moved || data.series.map((_, i) => i);
  return order.slice(0, count).sort((a, b) => a - b);
}

function drawChart(data) {
  byId("chart-title").textContent = data.title;
  if (typeof Chart === "undefined") {
    byId("chart-missing").hidden = false;
    return;
  }
  const box = byId("chart").parentElement.getBoundingClientRect();
  const width = lineWidth();
  const datasets = chartedGoods(data, box.height).map((i) => data.series[i]).filter((s) => !s.unknown).map((s) => ({
    label: s.name,
    data: s.points.map((p) => ({ x: p[0], y: p[1] })),
    borderColor: colourOf(s.good),
    backgroundColor: colourOf(s.good),
    borderWidth: width,
    pointRadius: 0,
    endLabel: true,
  }));
  // Room right of the plot for the longest name.
  const measure = document.createElement("canvas").getContext("2d");
  measure.font = "bold " + typeSize(1) + "px " + fontFamily();
  const names = Math.max(0, ...datasets.map((d) => measure.measureText(d.label).width));
  const padding = { right: Math.ceil(names + typeSize(1.2)), top: Math.ceil(typeSize(0.6)) };
  const valueTicksLimit = Math.max(3, Math.floor(box.height / (typeSize(1) * 2.4)));
  if (chart === null) {
    const options = {
      animation: false,
      responsive: true,
      maintainAspectRatio: false,
      parsing: false,
      normalized: true,
      locale: "ru-RU",
      layout: { padding },
      scales: {
        x: { type: "linear", min: data.left, max: data.right,
             ticks: { callback: (value, index, ticks) => clockText((state.chart.clockAt0 || 0) + value,
                                                                   !!chart && chart.scales.x.$withSeconds),
                      maxRotation: 0, autoSkip: false, color: "#222" },
             afterBuildTicks: clockTicks, title: { display: true, text: "Время", color: "#222" } },
        y: { suggestedMin: data.bottom, suggestedMax: data.top,
             ticks: { maxTicksLimit: valueTicksLimit, color: "#222" },
             title: { display: true, text: data.valueTitle, color: "#222" } },
      },
      plugins: {
        legend: { display: false },
        tooltip: {
          callbacks: {
            title: (items) => items.length ? clockText((state.chart.clockAt0 || 0) + items[0].parsed.x, true) : "",
            label: (item) => item.dataset.label + ": " + item.parsed.y.toLocaleString("ru-RU"),
          },
        },
      },
    };
    axisFonts(options);
    chart = new Chart(byId("chart"), { type: "line", data: { datasets }, options,
                                       plugins: [endLabels, eventMarks] });
  } else {
    const options = chart.options;
    chart.data.datasets = datasets;
    options.layout.padding = padding;
    options.scales.x.min = data.left;
    options.scales.x.max = data.right;
    options.scales.y.suggestedMin = data.bottom;
    options.scales.y.suggestedMax = data.top;
    options.scales.y.ticks.maxTicksLimit = valueTicksLimit;
    options.scales.y.title.text = data.valueTitle;
    axisFonts(options);
  }
  chart.$marks = data.marks;
  chart.update("none");
}

function drawState() {
  byId("title").textContent = state.title;
  show("notice", state.notice);
  drawClock(state.clock);
  drawBoard(state.board, state.boardProblem);
  drawMarket(state.market);
  drawRanking(state.ranking);
  layout();
  drawChart(state.chart);
}

// The parts that changed replace the state's; of the chart's series only the points past those kept come.
function applyChange(change) {
  for (const [key, value] of Object.entries(change)) {
    if (key !== "chart")
      state[key] = value;
  }
  if (!change.chart)
    return;
  for (const [key, value] of Object.entries(change.chart)) {
    if (key !== "tails")
      state.chart[key] = value;
  }
  for (const tail of change.chart.tails || []) {
    const points = state.chart.series[tail.series].points;
    points.length = tail.keep;
    points.push(...tail.points);
  }
}

function follow() {
  const events = new EventSource("/events");
  events.addEventListener("state", (event) => {
    show("link", "");
    state = JSON.parse(event.data);
    drawState();
  });
  // A stream sends a change only after the whole state it applies to.
  events.addEventListener("change", (event) => {
    if (state === null)
      return;
    show("link", "");
    applyChange(JSON.parse(event.data));
    drawState();
  });
  events.addEventListener("clock", (event) => {
    if (state === null)
      return;
    state.clock = JSON.parse(event.data);
    drawClock(state.clock);
    layout();
  });
  events.addEventListener("open", () => show("link", ""));
  // The browser asks again by itself; until then the page says the picture may be old.
  events.addEventListener("error", () => {
    show("link", "Нет связи с монитором игры: показано последнее, что было получено. Подключаюсь снова…");
    layout();
    // A refused stream (a busy server) is not asked again by the browser itself.
    if (events.readyState === EventSource.CLOSED)
      setTimeout(follow, 3000);
  });
}

// The page's type follows the window (a phone turned, a projector's browser leaving full screen).
window.addEventListener("resize", () => {
  if (state !== null)
    drawState();
});

follow();
