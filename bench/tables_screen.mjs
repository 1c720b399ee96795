// Figures for the tables screen in the real application (see tables_screen.sh). Times are taken in the
// page: from the drop event or the click to the animation frame that first shows the awaited status.
// The page is watched through its changes, not by polling every frame: without a GPU each frame is
// composited on the CPU, and a poll per frame would take that CPU from the work being timed.
import { linkSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { By, driving, Key } from "../tests/e2e/drive.mjs";
import { launchApp } from "../tests/e2e/harness.mjs";
import { xinput } from "../tests/e2e/xinput.mjs";

const csv = process.env.BENCH_CSV;
const rows = Number(process.env.BENCH_ROWS);
const pages = Math.ceil(rows / 100);
const work = mkdtempSync(join(tmpdir(), "orvelle-bench-tables-"));
// The host's own times are taken on a second name of the same file, so nothing the app kept for the
// first name (the page cache, a record index) helps them.
const twin = join(work, "twin.csv");
linkSync(csv, twin);
const wide = (columns) => {
  const path = join(work, `wide-${columns}.csv`);
  const header = Array.from({ length: columns }, (_, i) => `column_${i + 1}`).join(",");
  const body = Array.from({ length: 1000 }, (_, r) => Array.from({ length: columns }, (_, c) => `v${r}_${c}`).join(",")).join("\n");
  writeFileSync(path, `${header}\n${body}\n`);
  return path;
};

// The home is kept across a restart: the table page is opened once more with nothing cached.
const home = mkdtempSync(join(tmpdir(), "orvelle-bench-home-"));
let app = await launchApp(process.env.ORVELLE_APP, { ownDisplay: true, home });
await app.driver.manage().setTimeouts({ script: 120000 });
let { driver, until, present, settle, go } = driving(app);
const x = xinput(app.display, { dragSource: process.env.ORVELLE_DRAG_SOURCE });
const fmt = (n) => n.toLocaleString("en-US");
const line = (label, ours, refLabel, ref, goal) =>
  console.log(`${label.padEnd(56)} ${ours.toFixed(1).padStart(8)} ms   ${refLabel.padEnd(34)} ${ref.toFixed(1).padStart(8)} ms   ratio ${(ours / ref).toFixed(2).padStart(5)}   goal ${goal}`);

// In the page: `whenPainted(test, at)` calls `at(time)` with the time of the first frame after a change
// of the page that makes `test()` true.
const WHEN_PAINTED = `
  const whenPainted = (test, at) => {
    const check = () => { if (!test()) return false; requestAnimationFrame((t) => at(t)); return true; };
    if (check()) return;
    const mo = new MutationObserver(() => { if (check()) mo.disconnect(); });
    mo.observe(document, { subtree: true, childList: true, characterData: true, attributes: true });
  };`;
const statusStarts = (prefix) => `() => (document.querySelector('[data-testid=table-status]')?.textContent ?? '').startsWith(${JSON.stringify(prefix)})`;

// Starts watching for a status text; the answer is read later with `shownAt`.
const watchStatus = (prefix) =>
  driver.executeScript(`${WHEN_PAINTED}
    const bench = (window.__bench = { start: null, shown: null });
    const begin = () => { bench.start ??= performance.now(); };
    whenPainted(${statusStarts(prefix)}, (t) => (bench.shown = t));
    addEventListener("click", begin, { capture: true, once: true });
    addEventListener("keydown", begin, { capture: true, once: true });`);
const shownAt = async (what) => {
  await until(() => driver.executeScript("return window.__bench.shown !== null"), what, 120000);
  return driver.executeScript("return window.__bench.shown - window.__bench.start");
};
const hostTime = (cmd, args) =>
  driver.executeAsyncScript(`
    const done = arguments[arguments.length - 1];
    const s = performance.now();
    window.__ORVELLE__.invoke(arguments[0], arguments[1]).then(() => done(performance.now() - s), (e) => done(-1));`, cmd, args);
const goToPage = async (n) => {
  await driver.findElement(By.xpath("//*[@data-testid='pager']//button[starts-with(normalize-space(), 'Page ')]")).click();
  const field = await driver.findElement(By.css("[data-testid=go-to-page] input"));
  await field.sendKeys(String(n));
  await watchStatus(`Showing ${(n - 1) * 100 + 1}-`);
  await field.sendKeys(Key.ENTER);
  return shownAt(`page ${n}`);
};

try {
  await until(() => present("tables-home"), "the tables home", 20000);
  console.log(`tables screen on ${fmt(rows)} rows (${csv})`);

  // Drops to the first page shown, from the moment the page hears the drop, each from the tables home:
  // the file itself, then other names of it (a second drop of one name only opens its table). The host's
  // own times for each import are in its log (the first metadata call includes loading the engine); the
  // encoding check logs no time and is taken again on the twin.
  const DROPS = 3;
  const median = (t) => [...t].sort((a, b) => a - b)[t.length >> 1];
  const logPath = join(app.dataDir, "logs", "Orvelle.log");
  await driver.executeScript(`${WHEN_PAINTED}
    window.__ORVELLE__.listen("drag-drop", () => {
      const bench = window.__bench;
      if (!bench || bench.start !== null) return;
      bench.start = performance.now();
      whenPainted(${statusStarts(`Showing 1-100 of ${fmt(rows)}`)}, (t) => (bench.shown = t));
    });`);
  const dropTimes = [];
  const dropHostTimes = [];
  for (let d = 0; d < DROPS; d++) {
    const file = d === 0 ? csv : join(work, `drop-${d}.csv`);
    if (d > 0) {
      linkSync(csv, file);
      await go("/tables");
      await until(() => present("tables-home"), "the tables home");
      await settle();
    }
    const logFrom = readFileSync(logPath).length;
    await driver.executeScript("window.__bench = { start: null, shown: null }");
    await x.dropFiles([file], { x: 700, y: 400 });
    dropTimes.push(await shownAt(`dropped file ${d + 1}'s first page`));
    const log = readFileSync(logPath).subarray(logFrom).toString("utf8");
    const logged = (pattern) => Number(pattern.exec(log)?.[1] ?? NaN);
    const metadata = logged(/\[get_file_metadata\] Total execution time: ([\d.]+)ms/);
    const page0 = logged(/\[get_table_data\] Completed in ([\d.]+)ms - returned \d+ rows from page 0 /);
    const encoding = await hostTime("check_file_encoding", { filePath: twin });
    console.log(`  drop ${d + 1}: ${dropTimes[d].toFixed(1)} ms (host: encoding ${encoding.toFixed(1)} ms, metadata ${metadata.toFixed(1)} ms, page 0 ${page0.toFixed(1)} ms)`);
    dropHostTimes.push(encoding + metadata + page0);
    await settle();
  }
  line(`drop to first page shown, median of ${DROPS}`, median(dropTimes), "encoding + metadata + page 0 (host)", median(dropHostTimes), "<= 1.25");

  // Uncached pages in the middle, each followed by its prefetched neighbour; then jumps from the middle to
  // the last page. Each figure is the median of ROUNDS: one flip alone is at the mercy of where the frame
  // clock stands when it lands.
  const ROUNDS = 5;
  const half = Math.floor(pages / 2);
  const apart = Math.max(3, Math.floor(pages / (3 * ROUNDS))); // no page is cached or a neighbour of another
  const middles = Array.from({ length: ROUNDS }, (_, r) => Math.min(pages - 2, half + r * apart));
  await settle(); // the first page's neighbours are read
  const uncachedTimes = [];
  const middleHostTimes = [];
  const prefetchedTimes = [];
  for (const middle of middles) {
    uncachedTimes.push(await goToPage(middle));
    middleHostTimes.push(await hostTime("get_table_data", { filepath: twin, page: middle - 1, pageSize: 100, totalRows: rows }));
    await settle();
    await settle();
    await watchStatus(`Showing ${middle * 100 + 1}-`);
    await driver.findElement(By.xpath("//button[normalize-space()='Next']")).click();
    prefetchedTimes.push(await shownAt("the next page"));
    await settle();
  }
  const uncached = median(uncachedTimes);
  line(`Go to Page (middle) to shown, median of ${ROUNDS}`, uncached, "get_table_data of that page (host)", median(middleHostTimes), "<= 1.5");
  line(`Next to a prefetched page shown, median of ${ROUNDS}`, median(prefetchedTimes), "the uncached Go to Page above", uncached, "<= 0.2");
  // The last page against the first: in the engine alone (the record index's read of it, the same
  // request as page 0's), and in the app (the jump to it shown, against the uncached jumps above: the end
  // of the file is no further away than its middle).
  const lastTimes = [];
  const lastHostTimes = [];
  const page0HostTimes = [];
  for (let r = 0; r < ROUNDS; r++) {
    if (r > 0) await goToPage(half);
    await settle();
    lastTimes.push(await goToPage(pages));
    page0HostTimes.push(await hostTime("get_table_data", { filepath: twin, page: 0, pageSize: 100, totalRows: rows }));
    lastHostTimes.push(await hostTime("get_table_data", { filepath: twin, page: pages - 1, pageSize: 100, totalRows: rows }));
  }
  line(`the last page read (host), median of ${ROUNDS}`, median(lastHostTimes), "page 0 of the twin (host)", median(page0HostTimes), "<= 1.5");
  line(`Go to the last page (${fmt(pages)}) to shown, median of ${ROUNDS}`, median(lastTimes), "the uncached Go to Page above", uncached, "<= 1.5");

  // A 500-column page against a 20-column one of the same rows, each shown again from the tables home
  // (its page cached), in turns; then a sideways scroll of the 500 columns.
  const urls = {};
  for (const columns of [20, 500]) {
    await watchStatus("Showing 1-100 of 1,000 rows");
    await x.dropFiles([wide(columns)], { x: 700, y: 400 });
    await shownAt(`the ${columns}-column file`);
    await settle(); // the page's neighbours are read
    urls[columns] = await driver.executeScript("return location.pathname");
  }
  const renders = { 20: [], 500: [] };
  for (let r = 0; r < ROUNDS; r++) {
    for (const columns of [20, 500]) {
      await go("/tables");
      await until(() => present("tables-home"), "the tables home");
      await settle();
      renders[columns].push(await driver.executeAsyncScript(`${WHEN_PAINTED}
        const done = arguments[arguments.length - 1];
        const s = performance.now();
        whenPainted(() => document.querySelector('[role=gridcell]'), (t) => done(t - s));
        history.pushState({}, '', arguments[0]); dispatchEvent(new PopStateEvent('popstate'));`, urls[columns]));
    }
  }
  line(`500-column page rendered (cached page), median of ${ROUNDS}`, median(renders[500]), "20-column page rendered", median(renders[20]), "<= 2");
  await settle();
  const [scrollP95, idleP95] = await driver.executeAsyncScript(`
    const done = arguments[arguments.length - 1];
    const grid = document.querySelector('[data-testid=data-grid]');
    const p95 = (t) => t.sort((a, b) => a - b)[Math.floor(t.length * 0.95)];
    const frames = (n, each) => new Promise((resolve) => {
      const t = []; let last = performance.now();
      const step = (now) => { t.push(now - last); last = now; each?.(); t.length < n ? requestAnimationFrame(step) : resolve(t); };
      requestAnimationFrame(step);
    });
    frames(120).then((idle) => frames(240, () => { grid.scrollLeft += 240; }).then((scroll) => done([p95(scroll), p95(idle)])));`);
  line("sideways scroll, 95th percentile frame", scrollP95, "idle frame", idleP95, "<= 2");

  // After a restart nothing is cached: the big table's page opened from the sidebar to its first page.
  const RESTARTS = 3;
  const reopenTimes = [];
  const reopenHostTimes = [];
  const name = csv.split("/").pop();
  const entry = By.xpath(`//*[@data-testid='table-list']//button[@title='${name}']`);
  for (let r = 0; r < RESTARTS; r++) {
    await app.stop();
    app = await launchApp(process.env.ORVELLE_APP, { ownDisplay: true, home });
    await app.driver.manage().setTimeouts({ script: 120000 });
    ({ driver, until, present, settle, go } = driving(app));
    await until(() => present("tables-home"), "the tables home after a restart", 20000);
    await until(() => driver.findElements(entry).then((e) => e.length > 0), "the big table in the list");
    await hostTime("get_table_data", { filepath: twin, page: 1, pageSize: 100, totalRows: rows }); // the engine loaded
    await watchStatus("Showing 1-100 of");
    await driver.findElement(entry).click();
    reopenTimes.push(await shownAt("the table page's first page"));
    reopenHostTimes.push(await hostTime("get_table_data", { filepath: twin, page: 0, pageSize: 100, totalRows: rows }));
  }
  line(`table page opened to first page shown, median of ${RESTARTS}`, median(reopenTimes), "get_table_data of page 0 (host)", median(reopenHostTimes), "<= 1.5");
} finally {
  await app.stop();
  rmSync(work, { recursive: true, force: true });
  rmSync(home, { recursive: true, force: true });
}
