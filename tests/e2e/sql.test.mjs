// The SQL query builder in the real application: opened with its key on a table of a million rows, a
// long result shown in part, opened in full and saved in full, codes kept as written, an engine error in
// the error box, a GROUP BY on a Parquet table, and the builder's look in both themes.
import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import { existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, before, test } from "node:test";
import { By, Key } from "selenium-webdriver";
import { driving } from "./drive.mjs";
import { launchApp } from "./harness.mjs";
import { lookCheck } from "./look.mjs";
import { xinput } from "./xinput.mjs";

const appPath = process.env.ORVELLE_APP;
const engineTool = process.env.ORVELLE_ENGINE_TOOL;
if (!appPath || !engineTool) throw new Error("ORVELLE_APP and ORVELLE_ENGINE_TOOL must name the application and the engine tool");

const ROWS = 1_000_000;
const fixtures = mkdtempSync(join(tmpdir(), "orvelle-e2e-sql-"));
const home = join(fixtures, "home");
const downloads = join(home, "Downloads");
const bigCsv = join(fixtures, "orders.csv");
const parquet = join(fixtures, "data.parquet");

// id 1..1,000,000; a product code of five digits, leading zeros kept (one letter code early on makes the
// column text, as product codes are); a city; an amount.
function writeOrders() {
  const cities = ["Oslo", "Rome", "Lima", "Pune", "Kyiv"];
  const parts = ["id,code,city,amount\n"];
  for (let i = 1; i <= ROWS; ++i) {
    const code = i === 2 ? "X0002" : String(i % 100000).padStart(5, "0");
    parts.push(`${i},${code},${cities[i % 5]},${(i % 1000) / 4}\n`);
  }
  writeFileSync(bigCsv, parts.join(""));
}

let app;
let driver, path, present, until, press, textOf, settle, setTheme, go;
let ordersPath = "";

before(async () => {
  mkdirSync(downloads, { recursive: true });
  writeOrders();
  const made = spawnSync(engineTool, ["generate", fixtures, "1000"], { stdio: "inherit" });
  assert.equal(made.status, 0, "the engine tool wrote the Parquet file");
  app = await launchApp(appPath, { files: [bigCsv, parquet], env: { HOME: home }, ownDisplay: true });
  ({ driver, path, present, until, press, textOf, settle, setTheme, go } = driving(app));
});

after(async () => {
  await app?.stop();
  rmSync(fixtures, { recursive: true, force: true });
});

const editor = () => driver.findElement(By.css("[data-testid=sql-editor] .cm-content"));
const clickButton = (text) => driver.findElement(By.xpath(`//button[normalize-space()='${text}']`)).click();

async function openBuilder() {
  await until(async () => /^Showing 1-100 of/.test(await textOf("table-status")), "a loaded page");
  await press([Key.CONTROL], "k");
  await until(() => present("sql-builder"), "the SQL query builder", 20000);
  await until(() => present("sql-editor"), "the SQL editor");
}

async function run(sql) {
  const box = await editor();
  await box.click();
  await press([Key.CONTROL], "a");
  await box.sendKeys(Key.BACK_SPACE);
  await box.sendKeys(sql);
  await press([Key.CONTROL], Key.ENTER);
  await until(
    async () => (await present("sql-results-header")) || (await present("sql-error")),
    "the query's result or its error",
    60000,
  );
  await until(async () => !(await driver.findElements(By.xpath("//button[normalize-space()='Running...']"))).length, "the run's end", 60000);
}

// Save, then answer the toolkit's own save dialog with the path the journey reads back.
async function saveThroughDialog(target) {
  await clickButton("Save");
  await xinput(app.display).answerFileDialog("Save File", target);
}

const closeBuilder = () => driver.findElement(By.css("[data-testid=sql-builder] button[aria-label=Close]")).click();

test("the key opens the builder on the table page with the page's columns", async () => {
  await until(async () => (await path()).startsWith("/tables/table-") && (await present("data-grid")), "the orders table", 30000);
  ordersPath = await path();
  await openBuilder();
  const schema = await textOf("sql-schema");
  assert.match(schema, /Name: orders\.csv/);
  assert.match(schema, /Columns: id, code, city, amount/);
  assert.match(schema, /Note: Use "data" as the table name in your queries/);
  assert.match(await driver.findElement(By.css("[data-testid=sql-builder]")).getText(), /\(first 5 rows\)/);
  await lookCheck(driver, "sql-builder", { layout: "wide" });
});

test("a long result shows its first 100 rows and the notice, and Save writes every row", async () => {
  await run("SELECT * FROM data WHERE id % 7 = 0");
  assert.equal(await present("sql-error"), false, await textOf("sql-error"));
  assert.match(await textOf("sql-results-header"), /^Results \(100 rows - showing first 100\)• \d+\.\d\d(ms|s)$/);
  assert.match(await textOf("sql-large-result"), /Large Result Set Detected/);
  const firstCells = await driver.executeScript(
    "return [...document.querySelectorAll('[data-testid=sql-results] [role=gridcell]')].slice(0, 4).map((c) => c.textContent)",
  );
  assert.deepEqual(firstCells, ["7", "00007", "Lima", "1.75"]);
  await lookCheck(driver, "sql-builder-results", { layout: "wide" });

  const saved = join(downloads, "orders_csv_query_results.csv");
  await saveThroughDialog(saved);
  await until(async () => existsSync(saved), "the saved file", 30000);
  await until(async () => readFileSync(saved, "utf8").split("\n").filter(Boolean).length === 142_858, "all rows saved", 30000);
  const lines = readFileSync(saved, "utf8").split("\n");
  assert.equal(lines[0], "id,code,city,amount");
  assert.equal(lines[1], "7,00007,Lima,1.75");
});

test("See all rows opens the whole result as a new table", async () => {
  await clickButton("See all rows");
  await until(async () => (await path()) !== ordersPath && !(await present("sql-builder")), "the new table's page", 30000);
  await until(async () => /^Showing 1-100 of 142,857 rows/.test(await textOf("table-status")), "the new table's first page", 30000);
  const title = await driver.executeScript("return document.querySelector('[data-testid=table-page]')?.textContent ?? ''");
  assert.match(title, /Query Results - /);
});

test("codes keep their leading zeros, shown and saved as written", async () => {
  await go(ordersPath);
  await openBuilder();
  await run("SELECT code, amount FROM data WHERE code = '01234' LIMIT 3");
  assert.match(await textOf("sql-results-header"), /^Results \(3 rows\)/);
  const cells = await driver.executeScript(
    "return [...document.querySelectorAll('[data-testid=sql-results] [role=gridcell]')].slice(0, 2).map((c) => c.textContent)",
  );
  assert.deepEqual(cells, ["01234", "58.5"]);
  const saved = join(downloads, "orders_csv_query_results.csv");
  rmSync(saved, { force: true });
  await saveThroughDialog(saved);
  await until(async () => existsSync(saved), "the saved codes", 30000);
  assert.equal(readFileSync(saved, "utf8"), '"code","amount"\n"01234","58.5"\n"01234","58.5"\n"01234","58.5"');
});

test("a syntax error shows the error box with Fix with AI", async () => {
  await run("SELEC * FROM data");
  assert.equal(await present("sql-error"), true);
  assert.match(await textOf("sql-error"), /^Error:SQL syntax error\. /);
  await until(async () => (await driver.findElements(By.xpath("//button[normalize-space()='Fix with AI']"))).length === 1, "Fix with AI");
  await closeBuilder();
});

test("a GROUP BY runs on a Parquet table", async () => {
  const id = await driver.executeScript(
    "return [...document.querySelectorAll('[data-testid=table-list] li')].find((li) => li.textContent.includes('data.parquet'))?.querySelector('button')?.click() ?? true",
  );
  assert.ok(id);
  await until(async () => (await path()) !== ordersPath && (await present("data-grid")), "the Parquet table");
  await openBuilder();
  await run("SELECT region, COUNT(*) AS n FROM data GROUP BY region ORDER BY region");
  assert.equal(await present("sql-error"), false, await textOf("sql-error"));
  assert.match(await textOf("sql-results-header"), /^Results \(50 rows\)/);
  const cells = await driver.executeScript(
    "return [...document.querySelectorAll('[data-testid=sql-results] [role=gridcell]')].slice(0, 2).map((c) => c.textContent)",
  );
  assert.deepEqual(cells, ["0", "20"]);
});

test("a sort from the column header shows the whole table's first rows in that order, and a filter narrows it", async () => {
  await go(ordersPath);
  await until(async () => /^Showing 1-100 of 1,000,000 rows/.test(await textOf("table-status")), "the orders table");
  const cells = (n) => driver.executeScript(`return [...document.querySelectorAll('[data-testid=table-page] [role=gridcell]')].slice(0, ${n}).map((c) => c.textContent)`);
  await driver.executeScript("document.querySelector('[aria-label=\"Column menu id\"]').click()");
  await driver.findElement(By.xpath("//button[normalize-space()='Sort descending']")).click();
  await until(async () => (await cells(1))[0] === "1000000", "the sorted first page", 60000);
  assert.deepEqual(await cells(8), ["1000000", "00000", "Oslo", "0", "999999", "99999", "Kyiv", "249.75"]);
  assert.equal(await textOf("view-chip"), "Sorted by id ↓");
  await lookCheck(driver, "table-sorted", { layout: "wide" });
  await driver.executeScript("document.querySelector('[aria-label=\"Column menu city\"]').click()");
  await driver.findElement(By.css("[aria-label='Filter value']")).sendKeys("lim", Key.ENTER);
  await until(async () => /^Showing 1-100 of 200,000 rows/.test(await textOf("table-status")), "the filtered table", 60000);
  assert.equal(await textOf("view-chip"), 'City contains "lim", sorted by id ↓');
  assert.deepEqual((await cells(3)), ["999997", "99997", "Lima"]);
  await driver.findElement(By.css("[aria-label='Clear sort and filter']")).click();
  await until(async () => (await cells(1))[0] === "1", "the table in its own order");
});

test("a column profile shows its facts and chart", async () => {
  await driver.executeScript("document.querySelector('[aria-label=\"Column menu amount\"]').click()");
  await driver.findElement(By.xpath("//button[normalize-space()='Profile column']")).click();
  await until(() => present("profile-chart"), "the profile's chart", 60000);
  const text = await textOf("column-profile");
  assert.match(text, /TypeDOUBLE/);
  assert.match(text, /Count1,000,000/);
  assert.match(text, /Distinct1,000/);
  assert.equal(await driver.executeScript("return document.querySelectorAll('[data-testid=profile-chart] rect').length"), 10);
  await lookCheck(driver, "column-profile", { layout: "wide" });
  await driver.findElement(By.css("[data-testid=column-profile] button[aria-label=Close]")).click();
});

test("the builder in the dark theme", async () => {
  await setTheme("dark");
  await go(ordersPath);
  await openBuilder();
  await lookCheck(driver, "sql-builder", { layout: "wide" });
  await run("SELECT city, COUNT(*) AS orders, AVG(amount) AS average FROM data GROUP BY city ORDER BY city");
  assert.match(await textOf("sql-results-header"), /^Results \(5 rows\)/);
  await lookCheck(driver, "sql-builder-results", { layout: "wide" });
});
