// The console page of orvanta-server: it reads the server's API under /api/
// and shows it. Every text from the server goes into the page as text, never
// as HTML, and every request goes to this page's own server.
'use strict';

const Status_Every_Ms = 2000;
const Stream_Every_Ms = 1000;
const Poll_Every_Ms = 1000;
const Reconnect_After_Ms = 1000;
const Events_Retry_Ms = 10000;
const Row_Limit = 500;
const Letters = 'VDTAIRBPCGW';

// The host's defaults (its --help) for what a query leaves out.
const Example_Query = {
  symbol: 'EURUSD', timeframe: '60', usertime: '2026.12.01 00:00:00',
  lastopen: '2026.12.01 00:00:00', instrument: 'EURUSD', lastloaded: '2026.12.01 00:00:00',
  mtgmt: '2', orvanta: '2.0', ver: '2.1', days: '5', customstart: '2026.11.30 00:00:00',
  customend: '2026.12.01 00:00:00', company: 'Demo Broker', account: '12345',
};
// The query fields orvanta-host query takes as options of the same name.
const Host_Options = ['symbol', 'timeframe', 'usertime', 'lastopen', 'instrument', 'lastloaded',
  'mtgmt', 'ver', 'days', 'customstart', 'customend', 'company', 'account'];

const state = {
  token: sessionStorage.getItem('orvanta-token') || '',
  entries: new Map(),  // id -> entry, the table's rows
  last_id: 0,
  events: null,
  events_retry_at: 0,
  polling: false,
  selected: null,
  subscriptions: new Map(),  // key -> {id, lines_sent, at, rate}
  outage_until: 0,
  status: null,
  no_faults: false,
};

const $ = (id) => document.getElementById(id);

function Note(id, text) { $(id).textContent = text || ''; }

function Element(tag, text, attributes) {
  const element = document.createElement(tag);
  if (text !== undefined && text !== null) element.textContent = String(text);
  for (const [name, value] of Object.entries(attributes || {})) element.setAttribute(name, value);
  return element;
}

function Fill_List(list, pairs) {
  list.replaceChildren();
  for (const [name, value] of pairs) {
    list.append(Element('dt', name), Element('dd', value));
  }
}

// A request of the API; the answer's JSON, or an Error whose message says why.
async function Api(method, path, body) {
  const headers = {};
  if (state.token) headers.Authorization = 'Bearer ' + state.token;
  const options = { method, headers, cache: 'no-store' };
  if (body !== undefined) {
    headers['Content-Type'] = 'application/json';
    options.body = JSON.stringify(body);
  }
  let answer;
  try {
    answer = await fetch(path, options);
  } catch (error) {
    throw new Error('the server does not answer');
  }
  if (answer.status === 401) $('token-form').hidden = false;
  let json = null;
  try { json = await answer.json(); } catch (error) { json = null; }
  if (!answer.ok) {
    const reason = json && json.error ? json.error : 'HTTP ' + answer.status;
    const error = new Error(answer.status === 404 ? 'not on this server (' + reason + ')' : reason);
    error.status = answer.status;
    throw error;
  }
  return json;
}

// The server's status, and the outage's time left that it tells.
async function Refresh_Status() {
  try {
    const status = await Api('GET', '/api/status');
    state.status = status;
    const source = status.source || {};
    const requests = Object.entries(status.requests || {}).map(([k, v]) => k + ': ' + v);
    Fill_List($('status'), [
      ['version', status.version + ' (' + status.platform + ')'],
      ['source', [source.kind, source.folder, source.upstream].filter(Boolean).join(', ')],
      ['ports', 'HTTP ' + status.address + ':' + status.http_port + ', stream ' + status.stream_port],
      ['calendar', status.calendar],
      ['uptime', Uptime_Text(status.uptime_s)],
      ['requests', requests.length ? requests.join('; ') : 'none yet'],
      ['connections', status.connections],
      ['subscriptions', status.subscriptions],
      ['lines sent', status.lines_sent],
    ]);
    $('stream-connections').textContent = String(status.connections);
    if (status.outage && status.outage.remaining_ms > 0) {
      state.outage_until = Math.max(state.outage_until, Date.now() + status.outage.remaining_ms);
    }
    if ('faults' in status) Show_Faults(status.faults);
    Note('status-note', '');
    $('connection').textContent = 'connected to ' + location.host;
  } catch (error) {
    Note('status-note', 'status: ' + error.message);
    $('connection').textContent = 'not connected: ' + error.message;
  }
}

function Uptime_Text(seconds) {
  const h = Math.floor(seconds / 3600);
  const m = Math.floor(seconds / 60) % 60;
  return (h ? h + ' h ' : '') + (h || m ? m + ' min ' : '') + (seconds % 60) + ' s';
}

// A query's fields percent-encoded, a space as %20: the server reads no "+"
// as a space.
function Query_Text(fields) {
  return Object.entries(fields)
    .map(([name, value]) => encodeURIComponent(name) + '=' + encodeURIComponent(value)).join('&');
}

// The data paths from the index text, one line "V  /path  what it serves".
async function Load_Paths() {
  let text;
  try {
    const answer = await fetch('/', { headers: { Accept: 'text/plain' }, cache: 'no-store' });
    text = await answer.text();
  } catch (error) {
    Note('paths-note', 'the index does not answer');
    return;
  }
  const list = $('paths');
  list.replaceChildren();
  const query = Query_Text(Example_Query);
  for (const line of text.split('\n')) {
    const match = /^([A-Z]) {2}(\/\S+) {2}(.*)$/.exec(line);
    if (!match) continue;
    const target = match[2] + '?' + query;
    const link = Element('a', match[2], { href: target });
    link.addEventListener('click', (event) => { event.preventDefault(); Show_Example(target); });
    const item = Element('li');
    item.append(Element('strong', match[1]), ' ', link, ' ', Element('span', match[3]));
    list.append(item);
  }
  if (!list.children.length) Note('paths-note', 'the index lists no paths');
}

async function Show_Example(target) {
  $('example').hidden = false;
  $('example-target').textContent = target;
  $('example-answer').textContent = '…';
  try {
    const answer = await fetch(target, { cache: 'no-store' });
    $('example-answer').textContent = 'HTTP ' + answer.status + '\n' + await answer.text();
  } catch (error) {
    $('example-answer').textContent = 'the server does not answer';
  }
}

// The table of exchanges, newest first, as the filters let through.
function Entry_Cells(entry) {
  if (entry.kind === 'stream') {
    return [entry.id, Time_Of(entry.time), 'stream', entry.symbol || '', entry.key || '',
      entry.event + (entry.reason ? ': ' + entry.reason : ''), entry.fault || '', ''];
  }
  const query = entry.query || {};
  const status = entry.sent === false ? 'not sent: ' + (entry.not_sent || '') : entry.status;
  return [entry.id, Time_Of(entry.arrived), entry.kind_letter || entry.path, query.symbol || '', '',
    status, entry.fault || '', entry.duration_ms];
}

function Time_Of(iso) { return iso ? iso.slice(11, 23) : ''; }

function Passes_Filters(entry) {
  const kind = $('filter-kind').value;
  const symbol = $('filter-symbol').value.trim().toUpperCase();
  const key = $('filter-key').value.trim().toUpperCase();
  const status = $('filter-status').value.trim().toLowerCase();
  const cells = Entry_Cells(entry);
  if (kind && cells[2] !== kind) return false;
  if (symbol && !String(cells[3]).toUpperCase().includes(symbol)) return false;
  if (key && !String(cells[4]).toUpperCase().includes(key)) return false;
  if (status && !String(cells[5]).toLowerCase().includes(status)) return false;
  return true;
}

function Row_Of(entry) {
  const row = Element('tr', null, { tabindex: '0', 'data-id': entry.id, 'data-kind': entry.kind });
  for (const cell of Entry_Cells(entry)) row.append(Element('td', cell));
  if (entry.kind === 'http' && (entry.sent === false || entry.status >= 400)) {
    row.classList.add('failed');
  }
  if (state.selected === entry.id) row.classList.add('selected');
  row.addEventListener('click', () => Open_Entry(entry.id));
  row.addEventListener('keydown', (event) => {
    if (event.key === 'Enter') Open_Entry(entry.id);
  });
  return row;
}

function Redraw_Rows() {
  const rows = [];
  const ids = [...state.entries.keys()].sort((a, b) => b - a);
  for (const id of ids) {
    const entry = state.entries.get(id);
    if (Passes_Filters(entry)) rows.push(Row_Of(entry));
  }
  // A row that has the focus keeps it as rows come in above it.
  const focused = document.activeElement && document.activeElement.closest('#exchange-rows tr');
  $('exchange-rows').replaceChildren(...rows);
  if (focused) {
    const again = rows.find((row) => row.dataset.id === focused.dataset.id);
    if (again) again.focus({ preventScroll: true });
  }
}

function Add_Entries(entries) {
  let added = false;
  for (const entry of entries) {
    if (typeof entry.id !== 'number') continue;
    state.entries.set(entry.id, entry);
    state.last_id = Math.max(state.last_id, entry.id);
    added = true;
  }
  if (!added) return;
  const ids = [...state.entries.keys()].sort((a, b) => a - b);
  for (const id of ids.slice(0, Math.max(0, ids.length - Row_Limit))) state.entries.delete(id);
  Redraw_Rows();
  if (state.selected !== null && state.entries.has(state.selected)) Show_Detail();
}

// New entries come by the event stream; where it is not there or not open,
// by reading the journal from the last id seen.
function Open_Events() {
  if (state.token) return;  // an EventSource cannot send the token
  state.events_retry_at = Date.now() + Events_Retry_Ms;
  const events = new EventSource('/api/events?since=' + state.last_id);
  let opened = false;
  state.events = events;
  events.addEventListener('open', () => {
    opened = true;
    Note('exchanges-note', '');
  });
  events.addEventListener('entry', (event) => {
    try { Add_Entries([JSON.parse(event.data)]); } catch (error) { /* a broken line is skipped */ }
  });
  events.addEventListener('lagging', () => Reopen_Events(events, true));
  events.addEventListener('error', () => {
    if (!opened) Note('exchanges-note', 'no event stream: reading the journal every second');
    Reopen_Events(events, opened);
  });
}

// The page reconnects by itself, from the last id it has, soon after a
// stream that was open ends (the server came back from an outage), or after
// Events_Retry_Ms when the stream never opened.
function Reopen_Events(events, soon) {
  events.close();
  if (state.events !== events) return;
  state.events = null;
  if (soon) setTimeout(() => { if (!state.events) Open_Events(); }, Reconnect_After_Ms);
}

async function Poll_Journal() {
  if (state.events && state.events.readyState === EventSource.OPEN) return;
  if (state.polling) return;
  state.polling = true;
  try {
    const reading = await Api('GET', '/api/journal?since=' + state.last_id);
    Add_Entries(reading.entries || []);
  } catch (error) {
    Note('exchanges-note', 'journal: ' + error.message);
  } finally {
    state.polling = false;
  }
}

// A row's details, the same query as commands, and its symbol's chart.
function Open_Entry(id) {
  state.selected = id;
  $('detail-panel').hidden = false;
  Show_Detail();
  for (const row of $('exchange-rows').children) {
    row.classList.toggle('selected', Number(row.dataset.id) === id);
  }
  Show_Chart(Symbol_Of(state.entries.get(id)));
}

function Symbol_Of(entry) {
  if (!entry) return '';
  return entry.kind === 'stream' ? entry.symbol || '' : (entry.query || {}).symbol || '';
}

function Show_Detail() {
  const entry = state.entries.get(state.selected);
  if (!entry) return;
  $('detail-id').textContent = String(entry.id);
  const pairs = [];
  if (entry.kind === 'http') {
    pairs.push(['request', entry.method + ' ' + entry.path],
      ['kind', (entry.kind_letter || '–') + ' ' + (entry.data_kind || '')]);
    for (const [name, value] of Object.entries(entry.query || {})) pairs.push([name, value]);
    pairs.push(['status', entry.sent === false ? 'not sent: ' + entry.not_sent : entry.status],
      ['bytes', entry.body_bytes], ['arrived', entry.arrived], ['answered', entry.answered],
      ['took', entry.duration_ms + ' ms'], ['fault', entry.fault || 'none']);
    if (entry.reason) pairs.push(['reason', entry.reason]);
  } else {
    for (const name of ['event', 'time', 'reason', 'key', 'symbol', 'line_kind', 'timeframe',
      'lines_sent', 'lines_dropped', 'last_line', 'last_line_time']) {
      if (name in entry) pairs.push([name, entry[name]]);
    }
  }
  pairs.push(['client', entry.client + ':' + entry.client_port]);
  Fill_List($('detail'), pairs);
  const http = entry.kind === 'http';
  $('detail-head').textContent = http ? ('body_head' in entry ? entry.body_head : 'the server keeps no answer head')
    : entry.last_line || '';
  $('commands').hidden = !http || !entry.kind_letter;
  if (http && entry.kind_letter) {
    $('host-command').textContent = Host_Command(entry);
    $('curl-command').textContent = Curl_Command(entry);
  }
}

function Quoted(text) {
  return /^[A-Za-z0-9_.:\/=-]+$/.test(text) ? text : "'" + String(text).replace(/'/g, "'\\''") + "'";
}

function Host_Command(entry) {
  const query = entry.query || {};
  const words = ['orvanta-host', 'query', 'dist/linux/request/orvanta.so',
    '--key', 'ORV' + entry.kind_letter + '0001'];
  for (const name of Host_Options) {
    if (!(name in query) || query[name] === '***') continue;
    words.push('--' + name, Quoted(query[name]));
  }
  return words.join(' ');
}

function Curl_Command(entry) {
  const query = Query_Text(entry.query || {});
  return 'curl -s ' + Quoted(location.origin + entry.path + (query ? '?' + query : ''));
}

async function Copy(id) {
  const text = $(id).textContent;
  try {
    await navigator.clipboard.writeText(text);
  } catch (error) {
    const range = document.createRange();
    range.selectNodeContents($(id));
    getSelection().removeAllRanges();
    getSelection().addRange(range);
  }
}

function Show_Chart(symbol) {
  const image = $('chart');
  $('chart-symbol').textContent = symbol || '–';
  if (!symbol) {
    image.hidden = true;
    Note('chart-note', 'the row names no symbol');
    return;
  }
  if (state.token) {
    image.hidden = true;
    Note('chart-note', 'an image cannot send the token: no chart while the API asks for one');
    return;
  }
  Note('chart-note', '');
  image.hidden = false;
  image.src = '/api/chart.svg?symbol=' + encodeURIComponent(symbol);
}

// The subscriptions, their counts read again every second.
async function Refresh_Stream() {
  let reading;
  try {
    reading = await Api('GET', '/api/journal?kind=stream');
  } catch (error) {
    Note('stream-note', 'stream: ' + error.message);
    return;
  }
  Note('stream-note', '');
  const now = Date.now();
  const latest = new Map();
  for (const entry of reading.entries || []) {
    if (entry.event === 'subscribe') latest.set(entry.key, entry);
  }
  const rows = [];
  for (const [key, entry] of [...latest].sort()) {
    const before = state.subscriptions.get(key);
    let rate = 0;
    if (before && before.id === entry.id && now > before.at) {
      rate = (entry.lines_sent - before.lines_sent) * 1000 / (now - before.at);
    }
    state.subscriptions.set(key, { id: entry.id, lines_sent: entry.lines_sent, at: now, rate });
    const row = Element('tr');
    row.append(Element('td', key), Element('td', entry.symbol), Element('td', entry.lines_sent),
      Element('td', rate.toFixed(1)), Element('td', entry.last_line, { class: 'last' }));
    rows.push(row);
  }
  $('subscription-rows').replaceChildren(...rows);
}

// The faults: the form makes the object GET /api/faults answers.
function Show_Faults(faults) {
  const text = JSON.stringify(faults || {});
  $('active-faults').textContent = text === '{}' ? 'none' : text;
}

// A server without faults at run time answers 404, and is not asked again.
async function Refresh_Faults() {
  if (state.no_faults) return;
  try {
    Show_Faults(await Api('GET', '/api/faults'));
    Note('faults-note', '');
  } catch (error) {
    state.no_faults = error.status === 404;
    Note('faults-note', 'faults: ' + error.message);
  }
}

function Faults_Of_Form() {
  const faults = {};
  const http = $('http-fault').value;
  const value = $('http-value').value.trim();
  if (http) faults.http = value ? http + ':' + value : http;
  const choice = $('fault-choice').value;
  const number = Number($('fault-number').value);
  if (choice && number > 0) faults[choice] = number;
  if ($('fault-kind').value) faults.kind = $('fault-kind').value;
  const symbol = $('fault-symbol').value.trim();
  if (symbol) faults.symbol = symbol;
  const stream = $('stream-fault').value;
  const seconds = $('stream-seconds').value.trim();
  if (stream) faults.stream = seconds ? stream + ':' + seconds : stream;
  return faults;
}

async function Change_Faults(method, body) {
  try {
    Show_Faults(await Api(method, '/api/faults', body));
    Note('faults-note', '');
  } catch (error) {
    Note('faults-note', 'faults: ' + error.message);
  }
}

// The outage: its countdown runs here, while the server may not answer.
async function Start_Outage() {
  const sides = [];
  if ($('outage-http').checked) sides.push('http');
  if ($('outage-stream').checked) sides.push('stream');
  const seconds = Number($('outage-seconds').value);
  try {
    const answer = await Api('POST', '/api/outage', { seconds, sides });
    state.outage_until = Date.now() + answer.seconds * 1000;
    Note('outage-note', '');
  } catch (error) {
    Note('outage-note', 'outage: ' + error.message);
  }
  Show_Outage();
}

function Show_Outage() {
  const left = state.outage_until - Date.now();
  $('outage-state').textContent = left > 0 ? 'outage: ' + (left / 1000).toFixed(1) + ' s left'
    : 'no outage';
}

function Every(ms, task) {
  task();
  setInterval(task, ms);
}

function Start() {
  for (const letter of Letters) {
    $('filter-kind').append(Element('option', letter, { value: letter }));
    $('fault-kind').append(Element('option', letter, { value: letter }));
  }
  $('filter-kind').append(Element('option', 'stream', { value: 'stream' }));
  for (const id of ['filter-kind', 'filter-symbol', 'filter-key', 'filter-status']) {
    $(id).addEventListener('input', Redraw_Rows);
  }
  $('filters').addEventListener('submit', (event) => event.preventDefault());
  $('token-form').addEventListener('submit', (event) => {
    event.preventDefault();
    state.token = $('token').value;
    sessionStorage.setItem('orvanta-token', state.token);
    $('token-form').hidden = true;
    Refresh_Status();
  });
  $('faults-form').addEventListener('submit', (event) => {
    event.preventDefault();
    Change_Faults('PUT', Faults_Of_Form());
  });
  $('clear-faults').addEventListener('click', () => Change_Faults('DELETE'));
  $('outage-form').addEventListener('submit', (event) => {
    event.preventDefault();
    Start_Outage();
  });
  $('copy-host').addEventListener('click', () => Copy('host-command'));
  $('copy-curl').addEventListener('click', () => Copy('curl-command'));
  $('chart').addEventListener('error', () => {
    if ($('chart').hidden) return;
    $('chart').hidden = true;
    Note('chart-note', 'no chart for this symbol from this server');
  });
  Load_Paths();
  Every(Status_Every_Ms, Refresh_Status);
  Every(Stream_Every_Ms, Refresh_Stream);
  Every(Status_Every_Ms, Refresh_Faults);
  Every(100, Show_Outage);
  Poll_Journal().then(() => {
    Open_Events();
    Every(Poll_Every_Ms, () => {
      Poll_Journal();
      if (!state.events && Date.now() > state.events_retry_at) Open_Events();
    });
  });
}

document.addEventListener('DOMContentLoaded', Start);
