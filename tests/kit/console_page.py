#!/usr/bin/env python3
"""The console page in headless Chromium against orvanta-server on loopback:
orvanta-host's query and stream show up in its table, a fault applied from its
controls reaches the next query of its kind, and an outage started from it
ends with the stream client connected and subscribed again. Screenshots of
each step go to $SCREENSHOTS. Skipped (exit 77) when chromium or chromedriver
is missing.

Each step first waits, by the API, until the server has journaled what the
step made (a limit far above what a loaded machine needs), then gives the page
Page_Limit_S to show it: the page's own delay is what is bounded."""
import json
import os
import shutil
import subprocess
import sys
import tempfile
import time
import urllib.error
import urllib.request

Skipped = 77
Page_Limit_S = 2.0
Server_Limit_S = 30.0
Chromedriver = "/usr/bin/chromedriver"

SERVER = os.environ["SERVER"]
HOST = os.environ["HOST"]
REQUEST_MODULE = os.environ["REQUEST_MODULE"]
STREAMING_MODULE = os.environ["STREAMING_MODULE"]
HTTP_PORT = int(os.environ["HTTP_PORT"])
STREAM_PORT = int(os.environ["STREAM_PORT"])
SCREENSHOTS = os.environ["SCREENSHOTS"]
ORIGIN = f"http://127.0.0.1:{HTTP_PORT}"
BARS = ["--symbol", "EURUSD", "--timeframe", "60", "--customstart", "2026.11.30 00:00:00",
        "--customend", "2026.12.01 00:00:00"]


def Fail(message):
    print(f"FAIL: {message}", file=sys.stderr)
    sys.exit(1)


def Wait_For(what, check, limit_s):
    """check's first true answer within limit_s, polled; fails the test else."""
    deadline = time.monotonic() + limit_s
    while True:
        found = check()
        if found:
            return found
        if time.monotonic() > deadline:
            Fail(f"{what}: not within {limit_s} s")
        time.sleep(0.05)


def Journal(query=""):
    """The journal's entries by the API; none while the server does not answer."""
    try:
        with urllib.request.urlopen(f"{ORIGIN}/api/journal{query}", timeout=2) as answer:
            return json.load(answer)["entries"]
    except (OSError, urllib.error.URLError):
        return []


def Api(path):
    with urllib.request.urlopen(ORIGIN + path, timeout=2) as answer:
        return json.load(answer)


def Start_Server(work):
    log = open(os.path.join(work, "server.log"), "w+")
    server = subprocess.Popen([SERVER, "--http-port", str(HTTP_PORT), "--stream-port",
                               str(STREAM_PORT), "--calendar", "24x7"],
                              stdout=log, stderr=subprocess.STDOUT)
    def Listening():
        log.seek(0)
        if server.poll() is not None:
            Fail("orvanta-server did not start: " + log.read())
        return "listening" in log.read()
    Wait_For("orvanta-server listening", Listening, 10)
    return server


def Start_Browser(work):
    from selenium import webdriver
    from selenium.webdriver.chrome.service import Service
    options = webdriver.ChromeOptions()
    options.binary_location = shutil.which("chromium")
    for argument in ["--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
                     "--disable-background-networking", "--disable-component-update",
                     "--disable-sync", "--user-data-dir=" + os.path.join(work, "profile"),
                     "--window-size=1280,800"]:
        options.add_argument(argument)
    if os.geteuid() == 0:
        options.add_argument("--no-sandbox")
    browser = webdriver.Chrome(service=Service(executable_path=Chromedriver), options=options)
    browser.set_window_size(1280, 800)
    return browser


def Rows(browser):
    """The exchanges table's rows as their cells' texts: id, time, kind,
    symbol, key, status, fault, ms."""
    return browser.execute_script(
        "return [...document.querySelectorAll('#exchange-rows tr')]"
        ".map(row => [...row.cells].map(cell => cell.textContent));")


def Page_Shows(browser, what, entry):
    """Waits until the page has the journal entry's row."""
    Wait_For(what + " in the page",
             lambda: any(row[0] == str(entry["id"]) for row in Rows(browser)), Page_Limit_S)


def Journaled(what, check, query=""):
    return Wait_For(what + " journaled",
                    lambda: next((e for e in Journal(query) if check(e)), None), Server_Limit_S)


def Shot(browser, name, section=None):
    """A screenshot, scrolled to the section the step is about."""
    if section:
        browser.execute_script(f"document.getElementById('{section}').scrollIntoView()")
    browser.save_screenshot(os.path.join(SCREENSHOTS, name + ".png"))


def Run_Steps(browser, work):
    from selenium.webdriver.common.by import By
    from selenium.webdriver.common.keys import Keys
    from selenium.webdriver.support.ui import Select
    find = lambda id: browser.find_element(By.ID, id)
    text = lambda id: browser.execute_script(f"return document.getElementById('{id}').textContent")

    browser.get(ORIGIN + "/console")
    Wait_For("the page connected", lambda: text("connection").startswith("connected"), 10)
    Shot(browser, "1-loaded")

    subprocess.run([HOST, "query", REQUEST_MODULE, "--key", "KITV0001", *BARS],
                   stdout=subprocess.DEVNULL, check=True)
    query = Journaled("orvanta-host query", lambda e: e.get("kind_letter") == "V", "?kind=http")
    Page_Shows(browser, "the query", query)
    # A row opens by keyboard, with its details and its symbol's chart.
    find_row = lambda: browser.find_element(By.CSS_SELECTOR, f"tr[data-id='{query['id']}']")
    find_row().send_keys(Keys.ENTER)
    Wait_For("the row's host command", lambda: "--key ORVV0001" in text("host-command"), 10)
    Wait_For("the row's chart", lambda: browser.execute_script(
        "const chart = document.getElementById('chart');"
        "return !chart.hidden && chart.complete && chart.naturalWidth > 0;"), Server_Limit_S)

    stream = subprocess.Popen([HOST, "stream", STREAMING_MODULE, "--key", "KITTICK1",
                               "--instrument", "EURUSD", "--seconds", "60", "--lines"],
                              stdout=subprocess.DEVNULL)
    try:
        subscribe = Journaled("orvanta-host stream's subscription",
                              lambda e: e.get("event") == "subscribe", "?kind=stream")
        Page_Shows(browser, "the subscription", subscribe)
        Wait_For("the subscription's lines in the stream panel",
                 lambda: "KITTICK1" in text("subscription-rows"), Server_Limit_S)
        Shot(browser, "2-query-and-stream")

        Select(find("http-fault")).select_by_value("silent")
        find("http-value").send_keys("1")
        Select(find("fault-kind")).select_by_value("V")
        find("apply-faults").click()
        Wait_For("the fault applied", lambda: "silent" in text("active-faults"), 10)
        # Held silent for 1 s, then closed: the host files the no-data text.
        subprocess.run([HOST, "query", REQUEST_MODULE, "--key", "KITV0002", *BARS],
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        faulted = Journaled("the silent query", lambda e: e["id"] > query["id"] and
                            e.get("kind_letter") == "V", "?kind=http")
        if not faulted["fault"].startswith("silent"):
            Fail(f"the V query after the fault got fault [{faulted['fault']}]")
        Page_Shows(browser, "the silent query", faulted)
        if not any(row[0] == str(faulted["id"]) and row[6].startswith("silent")
                   for row in Rows(browser)):
            Fail("the page's row of the silent query shows no fault")
        Shot(browser, "3-silent-fault", "exchanges-panel")
        find("clear-faults").click()
        Wait_For("the faults cleared", lambda: text("active-faults") == "none", 10)
        if Api("/api/faults") != {}:
            Fail("Clear left faults: " + json.dumps(Api("/api/faults")))

        last = max(e["id"] for e in Journal("?kind=stream"))
        outage_seconds = find("outage-seconds")
        outage_seconds.clear()
        outage_seconds.send_keys("3")
        find("start-outage").click()
        Wait_For("the outage's countdown", lambda: "left" in text("outage-state"), 10)
        Shot(browser, "4-outage", "faults-panel")
        connect = Journaled("the stream client's new connect",
                            lambda e: e["id"] > last and e["event"] == "connect", "?kind=stream")
        again = Journaled("its new subscription",
                          lambda e: e["id"] > connect["id"] and e["event"] == "subscribe",
                          "?kind=stream")
        Page_Shows(browser, "the new connect", connect)
        Page_Shows(browser, "the new subscription", again)
        Wait_For("the countdown's end", lambda: text("outage-state") == "no outage", 10)
        Shot(browser, "5-after-outage", "exchanges-panel")
    finally:
        stream.terminate()
        stream.wait()


def main():
    missing = [name for name, found in [("chromium", shutil.which("chromium")),
                                        ("chromedriver", os.access(Chromedriver, os.X_OK))]
               if not found]
    if missing:
        print(f"SKIPPED: {' and '.join(missing)} not installed (tools/install-deps.sh tests)")
        return Skipped
    os.makedirs(SCREENSHOTS, exist_ok=True)
    with tempfile.TemporaryDirectory() as work:
        server = Start_Server(work)
        browser = None
        try:
            browser = Start_Browser(work)
            Run_Steps(browser, work)
        finally:
            if browser is not None:
                browser.quit()
            server.terminate()
            server.wait()
    print(f"screenshots in {SCREENSHOTS}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
