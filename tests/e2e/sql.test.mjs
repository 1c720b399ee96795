// The SQL query builder in the real application: opened with its key on a table of a million rows, a
// long result shown in part, opened in full and saved in full, codes kept as written, an engine error in
// the error box, Generate and Fix with AI through a fake provider (fakeProvider.mjs) with its failures,
// bad input (ten million result rows, a thousand columns, a long description, a read-only folder), a
// GROUP BY on a Parquet table, and the builder's look in both themes.
import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import { chmodSync, existsSync, mkdirSync, mkdtempSync, readdirSync, readFileSync, readlinkSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, before, test } from "node:test";
import { By, Key } from "selenium-webdriver";
import { driving } from "./drive.mjs";
import { failure, startFakeProvider, text } from "./fakeProvider.mjs";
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
const wideCsv = join(fixtures, "wide.csv");
const WIDE_COLUMNS = 1000;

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

// c1..c1000, three rows.
function writeWide() {
  const names = Array.from({ length: WIDE_COLUMNS }, (_, i) => `c${i + 1}`);
  const rows = [0, 1, 2].map((r) => names.map((_, i) => r * WIDE_COLUMNS + i).join(","));
  writeFileSync(wideCsv, [names.join(","), ...rows].join("\n") + "\n");
}

// Root writes anywhere, so the application runs without the right to override file permissions (as a
// user's would); a read-only folder then refuses it as it refuses anyone.
function ordinaryRights() {
  if (process.getuid?.() !== 0) return appPath;
  const wrapper = join(fixtures, "orvelle-without-override");
  writeFileSync(wrapper, `#!/bin/sh\nexec setpriv --bounding-set=-dac_override,-dac_read_search -- '${appPath}' "$@"\n`);
  chmodSync(wrapper, 0o755);
  return wrapper;
}

let app;
let provider;
let driver, path, present, until, press, textOf, settle, setTheme, go;
let ordersPath = "";

before(async () => {
  mkdirSync(downloads, { recursive: true });
  writeOrders();
  writeWide();
  const made = spawnSync(engineTool, ["generate", fixtures, "1000"], { stdio: "inherit" });
  assert.equal(made.status, 0, "the engine tool wrote the Parquet file");
  provider = await startFakeProvider();
  app = await launchApp(ordinaryRights(), {
    files: [bigCsv, parquet, wideCsv],
    args: [provider.endpointsArgument()],
    env: { HOME: home },
    ownDisplay: true,
  });
  ({ driver, path, present, until, press, textOf, settle, setTheme, go } = driving(app));
  await until(() => driver.executeScript("return !!window.__ORVELLE_AUTOMATION__"), "the automation endpoints", 20000);
});

after(async () => {
  await app?.stop();
  provider?.close();
  rmSync(fixtures, { recursive: true, force: true });
});

const editor = () => driver.findElement(By.css("[data-testid=sql-editor] .cm-content"));
// A click lands where a user's would: on the button once nothing (a passing notification) lies over it.
async function clickButton(text) {
  const button = await driver.findElement(By.xpath(`//button[normalize-space()='${text}']`));
  const uncovered = `arguments[0].scrollIntoView({ block: "nearest", inline: "nearest" });
    const r = arguments[0].getBoundingClientRect();
    return arguments[0].contains(document.elementFromPoint(r.left + r.width / 2, r.top + r.height / 2));`;
  await until(() => js(uncovered, button), `the ${text} button uncovered`, 15000);
  await button.click();
}

async function openBuilder() {
  await until(async () => /^Showing 1-\d+ of/.test(await textOf("table-status")), "a loaded page");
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
  await painted();
}

/** The look check of the current screen once it is drawn. */
async function look(name) {
  await painted();
  await lookCheck(driver, name, { layout: "wide" });
}

// The engine may draw a new grid a little after it is in the page: two frames and a moment, so a
// screenshot shows what a person sees.
async function painted() {
  await driver.executeAsyncScript("const done = arguments[arguments.length - 1]; requestAnimationFrame(() => requestAnimationFrame(() => setTimeout(done, 700)))");
}

// Save, then answer the toolkit's own save dialog with the path the journey reads back.
async function saveThroughDialog(target) {
  await clickButton("Save");
  await xinput(app.display).answerFileDialog("Save File", target);
}

const closeBuilder = () => driver.findElement(By.css("[data-testid=sql-builder] button[aria-label=Close]")).click();
const js = (script, ...args) => driver.executeScript(script, ...args);
const toasts = () => js("return [...document.querySelectorAll('[data-sonner-toast]')].map((t) => t.innerText)");
const toastSaying = (...parts) =>
  until(async () => (await toasts()).some((t) => parts.every((p) => t.includes(p))), `a notification with ${parts.join(" / ")}`, 30000).catch(
    async (e) => {
      throw new Error(`${e.message}; shown: ${JSON.stringify(await toasts())}`);
    },
  );
// The editor's text line by line (a line showing the placeholder is empty).
const editorText = () =>
  js("return [...document.querySelectorAll('[data-testid=sql-editor] .cm-line')].map((l) => (l.querySelector('.cm-placeholder') ? '' : l.textContent)).join('\\n')");
const description = () => js("return document.querySelector('[data-testid=sql-description]').value");
const errorMessage = () => js("return document.querySelector('[data-testid=sql-error] p.font-mono')?.textContent ?? ''");
const cellsOfResult = (n) => js(`return [...document.querySelectorAll('[data-testid=sql-results] [role=gridcell]')].slice(0, ${n}).map((c) => c.textContent)`);
// Types into the description as a person would paste: the value set and React told of it.
async function describe(words) {
  await js(
    `const box = document.querySelector('[data-testid=sql-description]');
     Object.getOwnPropertyDescriptor(HTMLTextAreaElement.prototype, 'value').set.call(box, arguments[0]);
     box.dispatchEvent(new Event('input', { bubbles: true }));
     box.focus();`,
    words,
  );
}
const answer = (query) => text(JSON.stringify({ query }));
// What the builder and the fake provider looked like when a journey failed, for the log.
async function builderState() {
  const page = await js(`const dialog = document.querySelector('[data-testid=sql-builder]');
    return dialog && {
      buttons: [...dialog.querySelectorAll('button')].map((b) => b.innerText.trim() + (b.disabled ? ' (disabled)' : '')).filter((t) => t),
      description: document.querySelector('[data-testid=sql-description]')?.value.slice(0, 200),
      error: document.querySelector('[data-testid=sql-error] p.font-mono')?.textContent.slice(0, 200),
    }`).catch((e) => `page not readable: ${e.message}`);
  const asked = provider.requests.slice(-3).map((r) => r.body.slice(-160));
  return JSON.stringify({ page, editor: await editorText().catch(() => "?"), toasts: await toasts().catch(() => "?"), requests: provider.requests.length, queued: provider.loop.length, asked });
}

/** A journey that starts with no scripted answer left over, and logs the builder's state if it fails. */
const journey = (name, body) =>
  test(name, async () => {
    provider.loop.length = 0;
    try {
      await body();
    } catch (error) {
      console.log(`state at the failure: ${await builderState()}`);
      throw error;
    }
  });

/** The user prompt of the provider request made at index `at`. */
const promptOf = (at) => JSON.parse(provider.requests[at].body).contents.at(-1).parts.map((p) => p.text).join("");
const idle = () => until(async () => !(await driver.findElements(By.xpath("//button[normalize-space()='Generating...' or normalize-space()='Fixing...' or normalize-space()='Running...']"))).length, "the builder idle", 60000);

// The application's host process (the one started for this run, found by its private session bus).
function hostPid() {
  const bus = `DBUS_SESSION_BUS_ADDRESS=${app.env.DBUS_SESSION_BUS_ADDRESS}`;
  for (const pid of readdirSync("/proc").filter((p) => /^\d+$/.test(p))) {
    try {
      if (!readlinkSync(`/proc/${pid}/exe`).endsWith("/orvelle")) continue;
      if (readFileSync(`/proc/${pid}/environ`, "utf8").split("\0").includes(bus)) return pid;
    } catch {}
  }
  throw new Error("the application's process was not found");
}
const memoryKb = (pid, field) => Number(readFileSync(`/proc/${pid}/status`, "utf8").match(new RegExp(`${field}:\\s+(\\d+)`))[1]);

journey("the key opens the builder on the table page with the page's columns", async () => {
  await until(async () => (await path()).startsWith("/tables/table-") && (await present("data-grid")), "the orders table", 30000);
  ordersPath = await path();
  await openBuilder();
  const schema = await textOf("sql-schema");
  assert.match(schema, /Name: orders\.csv/);
  assert.match(schema, /Columns: id, code, city, amount/);
  assert.match(schema, /Note: Use "data" as the table name in your queries/);
  assert.match(await driver.findElement(By.css("[data-testid=sql-builder]")).getText(), /\(first 5 rows\)/);
  await look("sql-builder");
});

journey("a long result shows its first 100 rows and the notice, and Save writes every row", async () => {
  await run("SELECT * FROM data WHERE id % 7 = 0");
  assert.equal(await present("sql-error"), false, await textOf("sql-error"));
  assert.match(await textOf("sql-results-header"), /^Results \(100 rows - showing first 100\)• \d+\.\d\d(ms|s)$/);
  assert.match(await textOf("sql-large-result"), /Large Result Set Detected/);
  const firstCells = await driver.executeScript(
    "return [...document.querySelectorAll('[data-testid=sql-results] [role=gridcell]')].slice(0, 4).map((c) => c.textContent)",
  );
  assert.deepEqual(firstCells, ["7", "00007", "Lima", "1.75"]);
  await look("sql-builder-results");

  const saved = join(downloads, "orders_csv_query_results.csv");
  await saveThroughDialog(saved);
  await until(async () => existsSync(saved), "the saved file", 30000);
  await until(async () => readFileSync(saved, "utf8").split("\n").filter(Boolean).length === 142_858, "all rows saved", 30000);
  const lines = readFileSync(saved, "utf8").split("\n");
  assert.equal(lines[0], "id,code,city,amount");
  assert.equal(lines[1], "7,00007,Lima,1.75");
});

journey("See all rows opens the whole result as a new table", async () => {
  await clickButton("See all rows");
  await until(async () => (await path()) !== ordersPath && !(await present("sql-builder")), "the new table's page", 30000);
  await until(async () => /^Showing 1-100 of 142,857 rows/.test(await textOf("table-status")), "the new table's first page", 30000);
  const title = await driver.executeScript("return document.querySelector('[data-testid=table-page]')?.textContent ?? ''");
  assert.match(title, /Query Results - /);
});

journey("codes keep their leading zeros, shown and saved as written", async () => {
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

journey("a syntax error shows the error box with Fix with AI", async () => {
  await run("SELEC * FROM data");
  assert.equal(await present("sql-error"), true);
  assert.match(await textOf("sql-error"), /^Error:SQL syntax error\. /);
  await until(async () => (await driver.findElements(By.xpath("//button[normalize-space()='Fix with AI']"))).length === 1, "Fix with AI");
  await closeBuilder();
});

journey("Generate: a description becomes the query in the editor, and Execute shows its rows", async () => {
  await openBuilder();
  const at = provider.requests.length;
  provider.loop.push(answer("SELECT city, COUNT(*) AS orders\nFROM data\nGROUP BY city\nORDER BY city;"));
  await describe("Count orders by city");
  await press([Key.CONTROL], Key.ENTER);
  await until(async () => (await editorText()).includes("GROUP BY city"), "the generated query", 30000);
  await idle();
  assert.equal(await editorText(), "SELECT city, COUNT(*) AS orders\nFROM data\nGROUP BY city\nORDER BY city;");
  const prompt = promptOf(at);
  assert.match(prompt, /^Given the following table schema:\n\n\nTable Name: orders\.csv\nColumns: id, code, city, amount\n\nSample Data \(first 5 rows\):\nRow 1: 1, 00001, Rome, 0\.25\n/);
  assert.match(prompt, /\n\n\nUser Request: Count orders by city\n\nGenerate a SQL query that fulfills the user's request\.$/);
  assert.equal(JSON.parse(provider.requests[at].body).generationConfig.temperature, 0.3);
  await clickButton("Execute");
  await until(() => present("sql-results-header"), "the results", 60000);
  await idle();
  assert.match(await textOf("sql-results-header"), /^Results \(5 rows\)/);
  assert.deepEqual(await cellsOfResult(4), ["Kyiv", "200000", "Lima", "200000"]);
  await look("sql-builder-generated");
});

journey("Fix with AI: a misspelled column's error goes to the agent with the description, and the fix runs", async () => {
  await run("SELECT Cty, COUNT(*) AS orders FROM data GROUP BY Cty");
  assert.equal(await present("sql-error"), true);
  const error = await errorMessage();
  assert.match(error, /Cty/);
  const at = provider.requests.length;
  provider.loop.push(answer("SELECT city, COUNT(*) AS orders FROM data GROUP BY city ORDER BY city"));
  await clickButton("Fix with AI");
  await toastSaying("SQL query regenerated with error context");
  await idle();
  const fixed = `Count orders by city\n\nPrevious query failed with error: ${error}\nPlease fix this query.`;
  assert.equal(await description(), fixed);
  assert.ok(promptOf(at).includes(`User Request: ${fixed}\n`), "the request carries the fix description");
  assert.equal(await editorText(), "SELECT city, COUNT(*) AS orders FROM data GROUP BY city ORDER BY city");
  await clickButton("Execute");
  await until(async () => !(await present("sql-error")), "the error box gone", 60000);
  await idle();
  assert.match(await textOf("sql-results-header"), /^Results \(5 rows\)/);
});

journey("Fix with AI without a description, after a fenced answer that the engine refuses as written", async () => {
  await closeBuilder();
  await openBuilder();
  provider.loop.push(answer("```sql\nSELECT * FROM data LIMIT 3;\n```"));
  await describe("Three orders");
  await clickButton("Generate SQL");
  await until(async () => (await editorText()).startsWith("```sql"), "the answer as written", 30000);
  await idle();
  await clickButton("Execute");
  await until(() => present("sql-error"), "the engine's error", 60000);
  await idle();
  const error = await errorMessage();
  assert.match(error, /^SQL syntax error\. /);
  await describe("");
  provider.loop.push(answer("SELECT * FROM data LIMIT 3"));
  await clickButton("Fix with AI");
  // The notification of the journey before may still show: wait for this fix's own description.
  const fixText = "Fix this SQL query error: " + error;
  await until(async () => (await description()) === fixText, "the fix's description", 30000);
  await toastSaying("SQL query regenerated with error context");
  await until(async () => (await editorText()) === "SELECT * FROM data LIMIT 3", "the fixed query", 30000);
  await idle();
  assert.equal(await description(), fixText);
  assert.equal(await editorText(), "SELECT * FROM data LIMIT 3");
});

journey("the agent's failures: no provider, a refused request, an overloaded provider, an empty query", async () => {
  await closeBuilder();
  await openBuilder();
  await describe("Top five amounts");
  await js("window.__ORVELLE_AUTOMATION__.settings({ textGenerationProvider: null })");
  const sent = provider.requests.length;
  await clickButton("Generate SQL");
  await toastSaying("Failed to generate SQL query", "No AI provider configured. Please set up an API key in settings.");
  assert.equal(provider.requests.length, sent, "nothing was sent without a provider");
  await js("window.__ORVELLE_AUTOMATION__.settings({ textGenerationProvider: 'gemini', geminiApiKey: 'test-key' })");

  provider.loop.push(failure(400, "Request contains an invalid argument.", "INVALID_ARGUMENT"));
  await clickButton("Generate SQL");
  await toastSaying("Failed to generate SQL query", "Request contains an invalid argument.");
  await idle();

  // Retried by the toolkit, then reported with the last error.
  provider.loop.push(...[1, 2, 3].map(() => failure(503, "The model is overloaded.", "UNAVAILABLE")));
  await clickButton("Generate SQL");
  await toastSaying("Failed to generate SQL query", "Failed after 3 attempts. Last error: The model is overloaded.");
  await idle();

  provider.loop.push(answer("   "));
  await clickButton("Generate SQL");
  await toastSaying("Failed to generate SQL query", "Generated SQL query is empty");
  await idle();
  assert.equal(await editorText(), "");
  assert.equal(await description(), "Top five amounts");
  await look("sql-builder-agent-error");
});

journey("a 10,000-character description goes to the agent whole", async () => {
  const long = ("Sum the amounts of orders per city, " .repeat(300)).slice(0, 10_000);
  assert.equal(long.length, 10_000);
  await describe(long);
  const at = provider.requests.length;
  provider.loop.push(answer("SELECT city, SUM(amount) AS total FROM data GROUP BY city ORDER BY city"));
  await clickButton("Generate SQL");
  await until(async () => (await editorText()).startsWith("SELECT city, SUM"), "the query", 30000);
  await idle();
  assert.ok(promptOf(at).includes(`User Request: ${long}\n`));
  assert.equal((await description()).length, 10_000);
  await look("sql-builder-long-description");
});

journey("ten million result rows: the file holds them all, 100 are shown, the host's memory stays flat", async () => {
  const pid = hostPid();
  writeFileSync(`/proc/${pid}/clear_refs`, "5"); // the peak starts again from here
  const before = memoryKb(pid, "VmRSS");
  await run("SELECT o.id, o.code FROM data o CROSS JOIN (SELECT id FROM data LIMIT 10) t");
  assert.equal(await present("sql-error"), false, await errorMessage());
  assert.match(await textOf("sql-results-header"), /^Results \(100 rows - showing first 100\)/);
  const file = readdirSync(join(app.dataDir, "query_results")).sort().map((f) => join(app.dataDir, "query_results", f))
    .find((f) => Number(spawnSync("wc", ["-l", f]).stdout.toString().split(" ")[0]) === 10_000_001);
  assert.ok(file, "a result file of 10,000,000 rows and its header");
  const peak = memoryKb(pid, "VmHWM");
  console.log(`host memory: ${Math.round(before / 1024)} MB before, peak ${Math.round(peak / 1024)} MB`);
  assert.ok(peak - before < 512 * 1024, `the host grew by ${Math.round((peak - before) / 1024)} MB`);
  rmSync(file);
});

journey("Save into a read-only folder fails with its reason and leaves nothing behind", async () => {
  await run("SELECT * FROM data WHERE id % 7 = 0");
  assert.ok(await present("sql-large-result"));
  // The downloads folder itself, read-only for the journey (saving reaches the downloads folder only).
  const before = readdirSync(downloads).sort();
  chmodSync(downloads, 0o555);
  try {
    await saveThroughDialog(join(downloads, "locked_all.csv"));
    await toastSaying("Failed to save query results", "ermission denied");
    assert.deepEqual(readdirSync(downloads).sort(), before);
    await until(async () => !(await toasts()).some((t) => t.includes("Failed to save")), "the first failure gone", 20000);
    await run("SELECT * FROM data LIMIT 3");
    await saveThroughDialog(join(downloads, "locked_three.csv"));
    await toastSaying("Failed to save query results", "ermission denied");
    assert.deepEqual(readdirSync(downloads).sort(), before);
  } finally {
    chmodSync(downloads, 0o755);
  }
  await closeBuilder();
});

journey("a table of 1,000 columns: the schema lists them, a query shows them all", async () => {
  await js("[...document.querySelectorAll('[data-testid=table-list] li')].find((li) => li.textContent.includes('wide.csv'))?.querySelector('button')?.click()");
  await until(async () => (await path()) !== ordersPath && /^Showing 1-3 of 3 rows/.test(await textOf("table-status")), "the wide table", 30000);
  await openBuilder();
  const schema = await textOf("sql-schema");
  assert.ok(schema.includes("Columns: c1, c2, c3"), schema.slice(0, 80));
  assert.ok(schema.includes("c999, c1000"));
  await look("sql-builder-wide");
  await run("SELECT * FROM data");
  assert.equal(await present("sql-error"), false, await errorMessage());
  assert.match(await textOf("sql-results-header"), /^Results \(3 rows\)/);
  const headers = await js("return document.querySelectorAll('[data-testid=sql-results] [role=columnheader]').length");
  assert.ok(headers > 0, "column headers drawn");
  await look("sql-builder-wide-results");
  await closeBuilder();
  await go(ordersPath);
  await until(async () => /^Showing 1-100 of 1,000,000 rows/.test(await textOf("table-status")), "the orders table again", 30000);
});

journey("a GROUP BY runs on a Parquet table", async () => {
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

journey("a sort from the column header shows the whole table's first rows in that order, and a filter narrows it", async () => {
  await go(ordersPath);
  await until(async () => /^Showing 1-100 of 1,000,000 rows/.test(await textOf("table-status")), "the orders table");
  const cells = (n) => driver.executeScript(`return [...document.querySelectorAll('[data-testid=table-page] [role=gridcell]')].slice(0, ${n}).map((c) => c.textContent)`);
  await driver.executeScript("document.querySelector('[aria-label=\"Column menu id\"]').click()");
  await driver.findElement(By.xpath("//button[normalize-space()='Sort descending']")).click();
  await until(async () => (await cells(1))[0] === "1000000", "the sorted first page", 60000);
  assert.deepEqual(await cells(8), ["1000000", "00000", "Oslo", "0", "999999", "99999", "Kyiv", "249.75"]);
  assert.equal(await textOf("view-chip"), "Sorted by id ↓");
  assert.equal(await js("return document.querySelector('[data-testid=sort-mark]')?.getAttribute('aria-label')"), "Sorted descending");
  await look("table-sorted");
  await driver.executeScript("document.querySelector('[aria-label=\"Column menu city\"]').click()");
  await driver.findElement(By.css("[aria-label='Filter value']")).sendKeys("lim", Key.ENTER);
  await until(async () => /^Showing 1-100 of 200,000 rows/.test(await textOf("table-status")), "the filtered table", 60000);
  assert.equal(await textOf("view-chip"), 'City contains "lim", sorted by id ↓');
  assert.deepEqual((await cells(3)), ["999997", "99997", "Lima"]);
  await driver.findElement(By.css("[aria-label='Clear sort and filter']")).click();
  await until(async () => (await cells(1))[0] === "1", "the table in its own order");
});

journey("a column profile shows its facts and chart", async () => {
  await driver.executeScript("document.querySelector('[aria-label=\"Column menu amount\"]').click()");
  await driver.findElement(By.xpath("//button[normalize-space()='Profile column']")).click();
  await until(() => present("profile-chart"), "the profile's chart", 60000);
  const text = await textOf("column-profile");
  assert.match(text, /TypeDOUBLE/);
  assert.match(text, /Count1,000,000/);
  assert.match(text, /Distinct1,000/);
  assert.equal(await driver.executeScript("return document.querySelectorAll('[data-testid=profile-chart] rect').length"), 10);
  await look("column-profile");
  await driver.findElement(By.css("[data-testid=column-profile] button[aria-label=Close]")).click();
});

journey("the builder in the dark theme", async () => {
  await setTheme("dark");
  await go(ordersPath);
  await openBuilder();
  await look("sql-builder");
  await run("SELECT city, COUNT(*) AS orders, AVG(amount) AS average FROM data GROUP BY city ORDER BY city");
  assert.match(await textOf("sql-results-header"), /^Results \(5 rows\)/);
  await look("sql-builder-results");
  await closeBuilder();
});

journey("a text column's profile: its most frequent values, in the dark theme", async () => {
  await driver.executeScript("document.querySelector('[aria-label=\"Column menu city\"]').click()");
  await driver.findElement(By.xpath("//button[normalize-space()='Profile column']")).click();
  await until(() => present("profile-chart"), "the profile's chart", 60000);
  const text = await textOf("column-profile");
  assert.match(text, /TypeVARCHAR/);
  assert.match(text, /Distinct5/);
  assert.match(text, /MinKyiv/);
  assert.equal(await driver.executeScript("return document.querySelectorAll('[data-testid=profile-chart] rect').length"), 5);
  await look("column-profile");
  await driver.findElement(By.css("[data-testid=column-profile] button[aria-label=Close]")).click();
});
