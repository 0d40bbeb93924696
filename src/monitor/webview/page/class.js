// SPDX-License-Identifier: GPL-3.0-or-later
// Follows the monitor's stream of the class view and draws it. Nothing is computed here that the monitor computes:
// the texts and numbers come ready; this file only puts them on the page and draws the chart.
"use strict";

let chart = null;
let ended = false;
// The whole state as the monitor last sent it: a change comes as the parts that differ from it.
let state = null;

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

// Seconds since the game began as the axis reads them: 4:05, 1:02:30.
function clockText(seconds) {
  const total = Math.max(0, Math.round(seconds));
  const h = Math.floor(total / 3600), m = Math.floor(total % 3600 / 60), s = total % 60;
  const two = (n) => String(n).padStart(2, "0");
  return h > 0 ? h + ":" + two(m) + ":" + two(s) : m + ":" + two(s);
}

function drawClock(clock) {
  byId("counts").textContent = clock.counts || "";
  byId("counts").hidden = !clock.counts;
  const progress = byId("progress");
  progress.hidden = clock.fraction === null || clock.fraction === undefined;
  if (!progress.hidden) {
    const percent = Math.round(clock.fraction * 1000) / 10;
    byId("progress-bar").style.width = percent + "%";
    progress.setAttribute("aria-valuenow", String(percent));
  }
  ended = !!clock.ended;
  byId("ended").hidden = !ended;
}

function drawBoard(board, problem) {
  const list = byId("board");
  const items = board.map((record) => {
    const item = document.createElement("li");
    item.textContent = record.text;
    if (record.newest)
      item.className = "newest";
    return item;
  });
  if (items.length === 0) {
    const item = document.createElement("li");
    item.className = "empty";
    item.textContent = problem || "Новостей пока нет";
    items.push(item);
  }
  list.replaceChildren(...items);
}

// The goods carry their line's colour before their name: the chart needs no legend.
function drawMarket(market) {
  const table = byId("market");
  const head = document.createElement("tr");
  for (const name of market.columns) {
    const cell = document.createElement("th");
    cell.textContent = name;
    head.appendChild(cell);
  }
  table.tHead.replaceChildren(head);
  table.tBodies[0].replaceChildren(...market.rows.map((row) => {
    const line = document.createElement("tr");
    row.cells.forEach((value, column) => {
      const cell = document.createElement("td");
      if (column === 0) {
        const swatch = document.createElement("span");
        swatch.className = "swatch";
        swatch.style.backgroundColor = row.colour;
        cell.appendChild(swatch);
        cell.appendChild(document.createTextNode(value));
      } else {
        cell.textContent = value;
      }
      if (column === 3)
        cell.className = row.trend > 0 ? "up" : row.trend < 0 ? "down" : "";
      line.appendChild(cell);
    });
    return line;
  }));
  show("market-problem", market.problem);
}

// The first teams by place and worth; the rest only counted. No team, no section.
function drawRanking(ranking) {
  const section = byId("ranking-section");
  section.hidden = !ranking || (ranking.rows.length === 0 && !ranking.problem);
  if (section.hidden)
    return;
  const table = byId("ranking");
  const head = document.createElement("tr");
  for (const name of ranking.columns) {
    const cell = document.createElement("th");
    cell.textContent = name;
    head.appendChild(cell);
  }
  table.tHead.replaceChildren(head);
  table.hidden = ranking.rows.length === 0;
  table.tBodies[0].replaceChildren(...ranking.rows.map((row) => {
    const line = document.createElement("tr");
    for (const value of [row.place, row.team, row.worth]) {
      const cell = document.createElement("td");
      cell.textContent = value;
      line.appendChild(cell);
    }
    return line;
  }));
  show("ranking-more", ranking.more);
  show("ranking-problem", ranking.problem);
}

// The chart's type in pixels, from the page's root size as the rest of the page is sized: read across a classroom
// on a projector, still room for the axis on a phone.
function typeSize(share) {
  const root = parseFloat(getComputedStyle(document.documentElement).fontSize) || 16;
  return Math.round(root * share);
}

function chartType(options) {
  const ticks = { size: typeSize(0.9) }, titles = { size: typeSize(1) };
  for (const axis of [options.scales.x, options.scales.y]) {
    axis.ticks.font = ticks;
    axis.title.font = titles;
  }
  options.plugins.tooltip.titleFont = { size: typeSize(0.9), weight: "bold" };
  options.plugins.tooltip.bodyFont = { size: typeSize(0.9) };
}

// Steps a clock reads well at: whole seconds, then minutes, then hours.
const clockSteps = [1, 2, 5, 10, 15, 20, 30, 60, 120, 300, 600, 900, 1200, 1800, 3600, 7200, 10800, 21600];

// Ticks at whole, round times, as many as the axis has room for: a game of a few seconds reads 0:00, 0:01, …
// rather than a row of the same label.
function clockTicks(scale) {
  const room = Math.max(2, Math.floor(scale.width / (typeSize(0.9) * 4)));
  const span = scale.max - scale.min;
  const step = clockSteps.find((s) => span / s <= room - 1) || Math.ceil(span / (room - 1) / 3600) * 3600;
  const ticks = [];
  for (let at = Math.ceil(scale.min / step) * step; at <= scale.max + 1e-9; at += step)
    ticks.push({ value: at });
  scale.ticks = ticks.length ? ticks : [{ value: scale.min }];
}

function drawChart(data) {
  byId("chart-title").textContent = data.title;
  if (typeof Chart === "undefined") {
    byId("chart-missing").hidden = false;
    return;
  }
  const datasets = data.series.filter((series) => !series.unknown).map((series) => ({
    label: series.name,
    data: series.points.map((p) => ({ x: p[0], y: p[1] })),
    borderColor: series.colour,
    backgroundColor: series.colour,
    borderWidth: 3,
    pointRadius: 0,
  }));
  datasets.push({
    label: "События",
    type: "scatter",
    data: data.marks.map((m) => ({ x: m.at, y: data.bottom, headline: m.headline })),
    borderColor: "#000",
    backgroundColor: "#000",
    pointStyle: "triangle",
    pointRadius: 8,
  });
  const range = { x: [data.left, data.right], y: [data.bottom, data.top] };
  if (chart === null) {
    const options = {
      animation: false,
      responsive: true,
      maintainAspectRatio: false,
      parsing: false,
      normalized: true,
      scales: {
        x: { type: "linear", min: range.x[0], max: range.x[1], ticks: { callback: clockText, maxRotation: 0 },
             afterBuildTicks: clockTicks, title: { display: true, text: "время с начала игры" } },
        y: { suggestedMin: range.y[0], suggestedMax: range.y[1], ticks: {},
             title: { display: true, text: data.valueTitle } },
      },
      plugins: {
        legend: { display: false },
        tooltip: {
          callbacks: {
            title: (items) => items.length ? clockText(items[0].parsed.x) : "",
            label: (item) => item.raw.headline !== undefined ? item.raw.headline
                                                               : item.dataset.label + ": " + item.parsed.y,
          },
        },
      },
    };
    chartType(options);
    chart = new Chart(byId("chart"), { type: "line", data: { datasets }, options });
    // The page's type follows the window (a phone turned, a projector's browser leaving full screen).
    window.addEventListener("resize", () => {
      chartType(chart.options);
      chart.update("none");
    });
  } else {
    chart.data.datasets = datasets;
    chart.options.scales.x.min = range.x[0];
    chart.options.scales.x.max = range.x[1];
    chart.options.scales.y.suggestedMin = range.y[0];
    chart.options.scales.y.suggestedMax = range.y[1];
    chart.options.scales.y.title.text = data.valueTitle;
    chart.update("none");
  }
}

function drawState() {
  byId("title").textContent = state.title;
  show("notice", state.notice);
  drawClock(state.clock);
  drawBoard(state.board, state.boardProblem);
  drawMarket(state.market);
  drawRanking(state.ranking);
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
  events.addEventListener("clock", (event) => drawClock(JSON.parse(event.data)));
  events.addEventListener("open", () => show("link", ""));
  // The browser asks again by itself; until then the page says the picture may be old.
  events.addEventListener("error", () => {
    show("link", "Нет связи с монитором игры: показано последнее, что было получено. Подключаюсь снова…");
    // A refused stream (a busy server) is not asked again by the browser itself.
    if (events.readyState === EventSource.CLOSED)
      setTimeout(follow, 3000);
  });
}

follow();
