// SPDX-License-Identifier: GPL-3.0-or-later
// A team's station: the login, then the exchange as every team sees it (the stream) and the team's own holdings
// (/api/me, asked with the token at every state the stream brings). The token lives in this tab's sessionStorage
// and goes only in the Authorization header: never in an address, never in a cookie.
"use strict";

const kTokenKey = "torvalen-token";
const kTeamKey = "torvalen-team";

let token = sessionStorage.getItem(kTokenKey);
let state = null; // what every team sees, as the stream last sent it
let me = null;    // the team's own, as /api/me last answered
let events = null;
let asking = false, askAgain = false;
let selected = 1;

function byId(id) { return document.getElementById(id); }

function show(id, text) {
  const element = byId(id);
  element.textContent = text || "";
  element.hidden = !text;
}

const money = new Intl.NumberFormat("ru-RU", { minimumFractionDigits: 2, maximumFractionDigits: 2 });
const count = new Intl.NumberFormat("ru-RU", { maximumFractionDigits: 2 });
const percent = new Intl.NumberFormat("ru-RU", { minimumFractionDigits: 1, maximumFractionDigits: 1,
                                                 signDisplay: "exceptZero" });

function amount(value) { return value === null || value === undefined ? "—" : money.format(value); }
function units(value) { return value === null || value === undefined ? "—" : count.format(value); }
function change(value) {
  if (value === null || value === undefined)
    return "—";
  const rounded = Math.round(value * 10) / 10;
  return percent.format(rounded === 0 ? 0 : rounded) + " %";
}
function trend(value) {
  if (value === null || value === undefined || Math.abs(value) < 0.05)
    return "";
  return value > 0 ? "up" : "down";
}

async function call(method, path, body) {
  const headers = { "Accept": "application/json" };
  if (body !== undefined)
    headers["Content-Type"] = "application/json";
  if (token)
    headers["Authorization"] = "Bearer " + token;
  const answer = await fetch(path, { method, headers, body: body === undefined ? undefined : JSON.stringify(body),
                                     cache: "no-store", credentials: "omit" });
  let json = {};
  try {
    json = await answer.json();
  } catch (error) {
    json = {};
  }
  return { status: answer.status, json };
}

// --- The login.

async function showLogin(message) {
  token = null;
  me = null;
  sessionStorage.removeItem(kTokenKey);
  byId("station").hidden = true;
  byId("login").hidden = false;
  show("login-message", message);
  try {
    const answer = await call("GET", "/api/teams");
    const select = byId("team");
    const chosen = select.value || sessionStorage.getItem(kTeamKey);
    select.replaceChildren(...(answer.json.teams || []).map((name) => {
      const option = document.createElement("option");
      option.value = name;
      option.textContent = name;
      return option;
    }));
    if (chosen && [...select.options].some((option) => option.value === chosen))
      select.value = chosen;
    if (select.options.length === 0)
      show("login-message", message || "Команд ещё нет: учитель регистрирует их в консоли.");
  } catch (error) {
    show("login-message", "Нет связи с биржей. Попробуйте ещё раз через минуту.");
  }
  byId("password").focus();
}

async function login(event) {
  event.preventDefault();
  const team = byId("team").value;
  const password = byId("password").value;
  byId("enter").disabled = true;
  try {
    const answer = await call("POST", "/api/login", { team, password });
    if (answer.status === 200 && answer.json.token) {
      token = answer.json.token;
      sessionStorage.setItem(kTokenKey, token);
      sessionStorage.setItem(kTeamKey, team);
      byId("password").value = "";
      show("login-message", "");
      enter();
    } else {
      show("login-message", answer.json.message || "Войти не удалось.");
    }
  } catch (error) {
    show("login-message", "Нет связи с биржей. Попробуйте ещё раз.");
  } finally {
    byId("enter").disabled = false;
  }
}

async function logout() {
  try {
    await call("POST", "/api/logout");
  } catch (error) {
    // The token is forgotten here whatever the exchange heard.
  }
  showLogin("");
}

// --- The station.

function enter() {
  byId("login").hidden = true;
  byId("station").hidden = false;
  byId("me-team").textContent = sessionStorage.getItem(kTeamKey) || "";
  show("result", "");
  drawState();
  askMe();
}

// The team's figures on the page are older than the last look: /api/me failed.
let stale = false;

// One question at a time: a state that comes while one is under way asks once more after it.
async function askMe() {
  if (!token)
    return;
  if (asking) {
    askAgain = true;
    return;
  }
  asking = true;
  try {
    do {
      askAgain = false;
      const answer = await call("GET", "/api/me");
      if (answer.status === 401) {
        showLogin(answer.json.message || "Войдите снова.");
        return;
      }
      if (answer.status === 200) {
        me = answer.json;
        drawMe();
        if (stale) {
          stale = false;
          show("link", "");
        }
      } else {
        // The team's own figures could not be read: say that those shown are the last ones.
        stale = true;
        show("link", "Деньги и товары команды сейчас не прочесть, показаны последние полученные. " +
          (answer.json.message || "Ответ биржи " + answer.status + "."));
      }
    } while (askAgain && token);
  } catch (error) {
    // The stream says when the link is lost; the next state asks again.
  } finally {
    asking = false;
  }
}

function goods() {
  return state && state.market ? state.market.goods : [];
}

function drawTrading() {
  const trading = state ? state.trading : null;
  const element = byId("trading");
  element.textContent = trading ? trading.reason : "Связь с биржей…";
  element.className = "trading " + (trading ? trading.state : "closed");
  const open = !!trading && trading.state === "open";
  const good = goods()[selected - 1];
  const suspended = !good || good.suspended;
  byId("buy").disabled = !open || suspended;
  byId("sell").disabled = !open || suspended;
}

function drawMarket() {
  const held = me ? me.goods : null;
  const rows = goods().map((good, index) => {
    const row = document.createElement("tr");
    row.dataset.good = String(good.good);
    if (good.good === selected)
      row.classList.add("selected");
    if (good.suspended)
      row.classList.add("suspended");
    const cells = [
      good.name,
      good.suspended ? null : amount(good.price),
      change(good.step),
      change(good.start),
      units(good.quantity),
      held ? units(held[index]) : "—",
    ];
    cells.forEach((text, column) => {
      const cell = document.createElement(column === 0 ? "th" : "td");
      if (column === 0)
        cell.scope = "row";
      if (text === null) {
        // A phone has room for the short word only.
        const long = document.createElement("span");
        long.className = "long";
        long.textContent = "приостановлен";
        const short = document.createElement("span");
        short.className = "short";
        short.textContent = "приост.";
        cell.append(long, short);
        cell.title = "Торги товаром приостановлены: у него нет цены.";
      } else {
        cell.textContent = text;
      }
      if (column === 2 || column === 3)
        cell.className = trend(column === 2 ? good.step : good.start);
      if (column === 3)
        cell.classList.add("wide");
      if (column === 5)
        cell.classList.add("mine");
      row.appendChild(cell);
    });
    row.addEventListener("click", () => choose(good.good));
    return row;
  });
  byId("market").tBodies[0].replaceChildren(...rows);
  show("market-problem", state && state.market ? state.market.problem : "");

  const select = byId("good");
  if (select.options.length !== goods().length) {
    select.replaceChildren(...goods().map((good) => {
      const option = document.createElement("option");
      option.value = String(good.good);
      return option;
    }));
  }
  goods().forEach((good, index) => {
    select.options[index].textContent = good.suspended ? good.name + " — торги приостановлены"
                                                       : good.name + " — " + amount(good.price);
  });
  select.value = String(selected);
  drawSum();
}

function drawSum() {
  const good = goods()[selected - 1];
  const quantity = Number(byId("quantity").value);
  if (!good) {
    show("sum", "");
  } else if (good.suspended) {
    show("sum", "Торги товаром «" + good.name + "» приостановлены: у него нет цены.");
  } else if (Number.isInteger(quantity) && quantity >= 1) {
    const held = me ? me.goods[selected - 1] : null;
    show("sum", quantity + " × " + amount(good.price) + " = " + amount(quantity * good.price) +
                (held === null ? "" : "; у команды " + units(held) + " ед."));
  } else {
    show("sum", "Количество — целое число от 1 до 1 000 000.");
  }
}

function drawBoard() {
  const board = state ? state.board : null;
  const items = (board ? board.headlines : []).map((headline) => {
    const item = document.createElement("li");
    item.textContent = headline.text;
    if (headline.newest)
      item.className = "newest";
    return item;
  });
  if (items.length === 0) {
    const item = document.createElement("li");
    item.className = "empty";
    item.textContent = board && board.problem ? board.problem : "Новостей пока нет";
    items.push(item);
  }
  byId("board").replaceChildren(...items);
}

function drawRanking() {
  const ranking = state ? state.ranking : null;
  const mine = me ? me.team : sessionStorage.getItem(kTeamKey);
  const items = (ranking ? ranking.teams : []).map((team) => {
    const item = document.createElement("li");
    const place = document.createElement("span");
    place.className = "place";
    place.textContent = team.place > 0 ? team.place : "—";
    const name = document.createElement("span");
    name.className = "name";
    name.textContent = team.team;
    const worth = document.createElement("span");
    worth.className = "worth";
    worth.textContent = amount(team.worth);
    item.append(place, name, worth);
    if (team.team === mine)
      item.className = "mine";
    return item;
  });
  byId("ranking").replaceChildren(...items);
}

function drawMe() {
  if (!me)
    return;
  byId("me-team").textContent = me.team;
  byId("money").textContent = amount(me.money);
  byId("worth").textContent = amount(me.worth);
  byId("place").textContent = me.place > 0 ? String(me.place) : "—";
  const names = goods().map((good) => good.name);
  const items = (me.trades || []).slice().reverse().map((trade) => {
    const item = document.createElement("li");
    const name = names[trade.good - 1] || "товар " + trade.good;
    item.textContent = (trade.side === "buy" ? "Купили " : "Продали ") + units(trade.quantity) + " ед. «" + name +
                       "» по " + amount(trade.price);
    item.className = trade.side === "buy" ? "bought" : "sold";
    return item;
  });
  if (items.length === 0) {
    const item = document.createElement("li");
    item.className = "empty";
    item.textContent = "Сделок пока нет";
    items.push(item);
  }
  byId("trades").replaceChildren(...items);
  drawMarket();
  drawRanking();
}

function drawState() {
  drawTrading();
  drawMarket();
  drawBoard();
  drawRanking();
}

function choose(good) {
  selected = good;
  byId("good").value = String(good);
  for (const row of byId("market").tBodies[0].rows)
    row.classList.toggle("selected", Number(row.dataset.good) === good);
  drawTrading();
  drawSum();
}

// Every answer is said beside the buttons: the done trade in full, a refusal in the exchange's own words.
async function trade(side) {
  const quantity = Number(byId("quantity").value);
  const good = goods()[selected - 1];
  const result = byId("result");
  for (const id of ["buy", "sell"])
    byId(id).disabled = true;
  result.className = "message";
  show("result", "Сделка отправлена…");
  try {
    const answer = await call("POST", "/api/trade", { good: selected, side, quantity });
    if (answer.status === 401) {
      showLogin(answer.json.message || "Войдите снова.");
      return;
    }
    if (answer.status === 200) {
      const done = answer.json;
      result.className = "message done";
      show("result", (side === "buy" ? "Куплено: " : "Продано: ") + units(done.quantity) + " ед. «" +
                     (good ? good.name : "товар " + done.good) + "» по " + amount(done.price) + " = " +
                     amount(done.quantity * done.price) + ". Денег теперь " + amount(done.money) + ", товара " +
                     units(done.holding) + " ед.");
      if (me) {
        me.money = done.money;
        me.goods[done.good - 1] = done.holding;
      }
      askMe();
    } else {
      result.className = "message refused";
      show("result", answer.json.message || "Сделка не прошла (ответ биржи " + answer.status + ").");
    }
  } catch (error) {
    result.className = "message refused";
    show("result", "Нет связи с биржей: сделка могла не дойти. Посмотрите на деньги команды, когда связь вернётся.");
  } finally {
    drawTrading();
  }
}

function follow() {
  events = new EventSource("/events");
  events.addEventListener("state", (event) => {
    show("link", "");
    state = JSON.parse(event.data);
    drawState();
    askMe();
  });
  // A stream sends a change only after the whole state it applies to.
  events.addEventListener("change", (event) => {
    if (state === null)
      return;
    show("link", "");
    Object.assign(state, JSON.parse(event.data));
    drawState();
    askMe();
  });
  events.addEventListener("open", () => show("link", ""));
  // The browser asks again by itself; until then the page says what it shows may be old.
  events.addEventListener("error", () => {
    show("link", "Нет связи с биржей: показано последнее, что было получено. Подключаюсь снова…");
    // A refused stream (a busy server) is not asked again by the browser itself.
    if (events.readyState === EventSource.CLOSED)
      setTimeout(follow, 3000);
  });
}

byId("login-form").addEventListener("submit", login);
byId("logout").addEventListener("click", logout);
byId("buy").addEventListener("click", () => trade("buy"));
byId("sell").addEventListener("click", () => trade("sell"));
byId("trade-form").addEventListener("submit", (event) => event.preventDefault());
byId("good").addEventListener("change", () => choose(Number(byId("good").value)));
byId("quantity").addEventListener("input", drawSum);

if (token)
  enter();
else
  showLogin("");
follow();
