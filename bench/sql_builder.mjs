import { spawnSync } from "node:child_process";
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { driving } from "../tests/e2e/drive.mjs";
import { launchApp } from "../tests/e2e/harness.mjs";

const rows = process.env.ROWS ?? "1000000";
const dir = mkdtempSync(join(tmpdir(), "orvelle-bench-sql-"));
const made = spawnSync(process.env.ORVELLE_ENGINE_TOOL, ["generate", dir, rows], { stdio: "inherit" });
if (made.status !== 0) throw new Error("the engine tool failed");
const csv = join(dir, "data.csv");
const SQL = "SELECT region, COUNT(*) AS n, AVG(amount) AS average FROM data GROUP BY region ORDER BY region";
const RUNS = 7;
// In-page waiting for the screen to change: a check again after each change of the page, not a busy
// loop, which would take a core from the engine on a small machine and weigh on the app's side only.
const WAIT =
  " const wait = (f) => { const mo = new MutationObserver(() => { mo.disconnect(); f(); });" +
  " mo.observe(document, { subtree: true, childList: true, characterData: true, attributes: true }); };";
const CONTROL = "\uE009"; // WebDriver's key code for Control

const app = await launchApp(process.env.ORVELLE_APP, { files: [csv] });
const { driver, until, press, present, textOf } = driving(app);
const median = (t) => [...t].sort((a, b) => a - b)[t.length >> 1];
try {
  await until(async () => /^Showing 1-100 of/.test(await textOf("table-status")), "the table's first page", 120000);
  const ownOnce = () =>
    driver.executeAsyncScript(`
      const done = arguments[arguments.length - 1];${WAIT}
      const start = performance.now();
      window.__ORVELLE__.invoke("execute_sql", { inputPath: ${JSON.stringify(csv)}, sql: ${JSON.stringify(SQL)} })
        .then(() => done(performance.now() - start), (e) => done(-1));`);
  // The builder: a click on Execute until the result rows are in the grid.
  const shownOnce = () =>
    driver.executeAsyncScript(`
      const done = arguments[arguments.length - 1];${WAIT}
      const execute = [...document.querySelectorAll("button")].find((b) => b.textContent === "Execute");
      const start = performance.now();
      let left = false;
      execute.click();
      const check = () => {
        const running = [...document.querySelectorAll("button")].some((b) => b.textContent === "Running...");
        if (running) left = true;
        if (left && !running && document.querySelector("[data-testid=sql-results] [role=gridcell]")) return done(performance.now() - start);
        wait(check);
      };
      check();`);
  await press([CONTROL], "k");
  await until(() => present("sql-editor"), "the builder", 20000);
  const editor = await driver.findElement({ css: "[data-testid=sql-editor] .cm-content" });
  await editor.click();
  await editor.sendKeys(SQL);
  // Taken in turns, so the machine's other load weighs on both alike.
  const own = [];
  const shown = [];
  for (let i = 0; i < RUNS; i++) {
    own.push(await ownOnce());
    shown.push(await shownOnce());
  }
  await driver.findElement({ css: "[data-testid=sql-builder] button[aria-label=Close]" }).click();

  // A whole-table sort from the column header to its first page shown, against the same query alone.
  const sortSql = "SELECT * FROM data ORDER BY id DESC NULLS LAST";
  const last = String(Number(rows) - 1);
  const sortOwn = [];
  const sortShown = [];
  const sortOwnOnce = () =>
    driver.executeAsyncScript(`
      const done = arguments[arguments.length - 1];${WAIT}
      const start = performance.now();
      window.__ORVELLE__.invoke("execute_sql", { inputPath: ${JSON.stringify(csv)}, sql: ${JSON.stringify(sortSql)}, maxRows: 0 })
        .then(() => done(performance.now() - start), () => done(-1));`);
  const sortShownOnce = () =>
    driver.executeAsyncScript(`
      const done = arguments[arguments.length - 1];${WAIT}
      document.querySelector('[aria-label="Column menu id"]').click();
      setTimeout(() => {
        const item = [...document.querySelectorAll("[role=menuitem]")].find((b) => b.textContent === "Sort descending");
        const start = performance.now();
        item.click();
        const check = () => {
          if (document.querySelector("[data-testid=table-page] [role=gridcell]")?.textContent === ${JSON.stringify(last)}) return done(performance.now() - start);
          wait(check);
        };
        check();
      }, 50);`);
  // The two take turns going first: each writes a whole sorted copy of the table, and the disk's
  // write-back of one would otherwise always weigh on the other.
  for (let i = 0; i < 6; i++) {
    if (i % 2 === 0) {
      sortOwn.push(await sortOwnOnce());
      sortShown.push(await sortShownOnce());
    } else {
      sortShown.push(await sortShownOnce());
      sortOwn.push(await sortOwnOnce());
    }
    await driver.findElement({ css: "[aria-label='Clear sort and filter']" }).click();
    await until(async () => (await driver.executeScript("return document.querySelector('[data-testid=table-page] [role=gridcell]')?.textContent")) === "0", "the table's own order");
  }

  // A column profile (first asked, so computed) against its aggregate query alone.
  const profileOwn = [];
  const profileShown = [];
  // Each column is profiled once (a profile is kept for the run), so five columns give five samples.
  for (const column of ["amount", "region", "name", "note", "active"]) {
    const aggregate = `SELECT COUNT(*), COUNT(*) - COUNT(${column}), COUNT(DISTINCT ${column}), MIN(${column}), MAX(${column}) FROM data`;
    profileOwn.push(await driver.executeAsyncScript(`
      const done = arguments[arguments.length - 1];${WAIT}
      const start = performance.now();
      window.__ORVELLE__.invoke("execute_sql", { inputPath: ${JSON.stringify(csv)}, sql: ${JSON.stringify(aggregate)} })
        .then(() => done(performance.now() - start), () => done(-1));`));
    profileShown.push(await driver.executeAsyncScript(`
      const done = arguments[arguments.length - 1];${WAIT}
      document.querySelector('[aria-label="Column menu ${column}"]').click();
      setTimeout(() => {
        const item = [...document.querySelectorAll("[role=menuitem]")].find((b) => b.textContent === "Profile column");
        const start = performance.now();
        item.click();
        const check = () => (document.querySelector("[data-testid=profile-chart]") ? done(performance.now() - start) : wait(check));
        check();
      }, 50);`));
    await driver.findElement({ css: "[data-testid=column-profile] button[aria-label=Close]" }).click();
  }
  // Opening: the builder (its key to the editor in place and the description focused, ready to type)
  // against the details dialog (its key to the dialog shown). The builder's first opening loads its
  // code and is reported apart.
  const openOnce = (key, ready) =>
    driver.executeAsyncScript(`
      const done = arguments[arguments.length - 1];${WAIT}
      const start = performance.now();
      window.dispatchEvent(new KeyboardEvent("keydown", { key: ${JSON.stringify(key)}, ctrlKey: true, bubbles: true }));
      const check = () => (${ready} ? done(performance.now() - start) : wait(check));
      check();`);
  const builderReady = `document.querySelector("[data-testid=sql-editor] .cm-content") && document.activeElement === document.querySelector("[data-testid=sql-description]")`;
  const detailsReady = `document.querySelector("[data-testid=details-dialog]")`;
  const closeWithEscape = async (testId) => {
    await driver.actions().sendKeys("\uE00C").perform();
    await until(async () => !(await present(testId)), `${testId} closed`);
  };
  const builderOpen = [];
  const detailsOpen = [];
  for (let i = 0; i < RUNS; i++) {
    builderOpen.push(await openOnce("k", builderReady));
    await closeWithEscape("sql-builder");
    detailsOpen.push(await openOnce("i", detailsReady));
    await closeWithEscape("details-dialog");
  }

  // See all rows: from the click to the new table's first page shown, against the host's own metadata
  // and first-page reads of a result file of the same query.
  const allSql = "SELECT * FROM data WHERE id % 2 = 0";
  const half = Math.ceil(Number(rows) / 2).toLocaleString("en-US");
  const tablePath = await driver.executeScript("return location.pathname");
  const seeOwn = [];
  const seeShown = [];
  for (let i = 0; i < 3; i++) {
    seeOwn.push(await driver.executeAsyncScript(`
      const done = arguments[arguments.length - 1];${WAIT}
      const invoke = window.__ORVELLE__.invoke;
      invoke("execute_sql", { inputPath: ${JSON.stringify(csv)}, sql: ${JSON.stringify(allSql)} }).then(async (r) => {
        const start = performance.now();
        const meta = await invoke("get_file_metadata", { filePath: r.outputPath });
        await invoke("get_table_data", { filepath: r.outputPath, page: 1, pageSize: 100, totalRows: meta.num_rows, columnNames: meta.column_names });
        done(performance.now() - start);
      }, () => done(-1));`));
    await press([CONTROL], "k");
    await until(() => present("sql-editor"), "the builder", 20000);
    const box = await driver.findElement({ css: "[data-testid=sql-editor] .cm-content" });
    await box.click();
    await box.sendKeys(allSql);
    await driver.findElement({ xpath: "//button[normalize-space()='Execute']" }).click();
    await until(() => present("sql-large-result"), "the long result", 120000);
    seeShown.push(await driver.executeAsyncScript(`
      const done = arguments[arguments.length - 1];${WAIT}
      const from = location.pathname;
      const button = [...document.querySelectorAll("button")].find((b) => b.textContent === "See all rows");
      const start = performance.now();
      button.click();
      const check = () =>
        location.pathname !== from && (document.querySelector("[data-testid=table-status]")?.textContent ?? "").startsWith("Showing 1-100 of ${half} rows")
          ? done(performance.now() - start)
          : wait(check);
      check();`));
    await driver.executeScript(`history.pushState({}, '', ${JSON.stringify(tablePath)}); dispatchEvent(new PopStateEvent('popstate'))`);
    await until(async () => /^Showing 1-100 of/.test(await textOf("table-status")) && (await driver.executeScript("return location.pathname")) === tablePath, "the table again", 60000);
  }

  const a = median(shown);
  const b = median(own);
  console.log(`${"SQL builder, GROUP BY on " + Number(rows).toLocaleString("en-US") + " rows".padEnd(10)}`.padEnd(52) + `${"builder".padStart(10)} ${"execute_sql".padStart(12)}  ratio`);
  console.log(`${"Execute to rows shown (median of " + RUNS + ")"}`.padEnd(52) + `${a.toFixed(1).padStart(7)} ms ${b.toFixed(1).padStart(9)} ms  ${(a / b).toFixed(2)}x (goal <= 1.15x)`);
  const line = (label, x, y, goal) =>
    console.log(label.padEnd(52) + `${median(x).toFixed(1).padStart(7)} ms ${median(y).toFixed(1).padStart(9)} ms  ${(median(x) / median(y)).toFixed(2)}x (goal <= ${goal}x)`);
  line("Sort by id to first page shown (median of 6)", sortShown, sortOwn, 1.2);
  line("Column profile vs its aggregate (median of 5)", profileShown, profileOwn, 1.2);
  console.log(`${"Builder opening, first (loads its code)".padEnd(52)}${builderOpen[0].toFixed(1).padStart(7)} ms`);
  line(`Builder vs details dialog opening (median of ${RUNS - 1})`, builderOpen.slice(1), detailsOpen.slice(1), 1.5);
  line("See all rows to the first page vs metadata + page (median of 3)", seeShown, seeOwn, 1.3);
} finally {
  await app.stop();
  rmSync(dir, { recursive: true, force: true });
}
