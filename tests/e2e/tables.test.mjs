// The tables screens in the real application, with real X input: a million-row file handed over at
// start, paging from the engine and the cache, cell selection copied to the real clipboard, the real
// file dialogs (split, export, open) and real drops from a drag-source window.
import assert from "node:assert/strict";
import { createWriteStream, existsSync, mkdirSync, mkdtempSync, readFileSync, readdirSync, rmSync, unlinkSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, before, test } from "node:test";
import { By, Key } from "selenium-webdriver";
import { driving } from "./drive.mjs";
import { launchApp } from "./harness.mjs";
import { lookCheck } from "./look.mjs";
import { xinput } from "./xinput.mjs";

const appPath = process.env.ORVELLE_APP;
if (!appPath) throw new Error("ORVELLE_APP must name the application to test");

const ROWS = 1_000_000;
const fixtures = mkdtempSync(join(tmpdir(), "orvelle-e2e-tables-"));
const bigCsv = join(fixtures, "million rows.csv");
const screenshots = process.env.ORVELLE_TEST_OUTPUT;

let app, x;
let driver, present, until, press, textOf, settle, clickFree;

async function writeBigCsv() {
  const out = createWriteStream(bigCsv);
  out.write("id,name,code\n");
  for (let start = 1; start <= ROWS; start += 50_000) {
    let chunk = "";
    for (let i = start; i < start + 50_000 && i <= ROWS; i++) chunk += `${i},Person ${i},0${i % 1000}\n`;
    if (!out.write(chunk)) await new Promise((r) => out.once("drain", r));
  }
  await new Promise((r) => out.end(r));
}

const dataLines = (text) => text.split("\n").slice(1).filter((line) => line !== "");
const status = () => textOf("table-status");
const tableNames = () => driver.executeScript("return [...document.querySelectorAll('[data-testid=table-list] li > button:first-child')].map((b) => b.title)");
const logLines = (pattern) => readFileSync(join(app.dataDir, "logs", "Orvelle.log"), "utf8").split("\n").filter((l) => pattern.test(l)).length;
const notified = (text) => until(() => driver.executeScript(`return document.body.innerText.includes(${JSON.stringify(text)})`), `the notification "${text}"`, 20000);
const screenshot = (name) => screenshots && x.takeScreenshot(join(screenshots, `${name}.png`));

before(async () => {
  await writeBigCsv();
  app = await launchApp(appPath, { files: [bigCsv], ownDisplay: true });
  ({ driver, present, until, press, textOf, settle, clickFree } = driving(app));
  x = xinput(app.display, { dragSource: process.env.ORVELLE_DRAG_SOURCE, screenshot: process.env.ORVELLE_ROOT_SCREENSHOT });
  if (screenshots) mkdirSync(screenshots, { recursive: true });
});

after(async () => {
  await app?.stop();
  rmSync(fixtures, { recursive: true, force: true });
});

test("a million-row file handed over at start opens at page 1; the last page comes from the engine, the one before from the cache", async () => {
  await until(async () => (await status()).startsWith("Showing 1-100 of 1,000,000 rows"), "the first page of the million rows", 30000);
  await until(async () => !(await present("importing-overlay")), "the import's end");
  await clickFree(By.xpath("//button[normalize-space()='Page 1']"));
  await driver.findElement(By.css("[data-testid=go-to-page] input")).sendKeys("10000", Key.ENTER);
  await until(async () => (await status()).startsWith("Showing 999901-1000000 of 1,000,000 rows"), "the last page");
  const lastRow = await driver.executeScript("return [...document.querySelectorAll('[role=gridcell]')].slice(0, 3).map((c) => c.textContent)");
  assert.deepEqual(lastRow, ["999901", "Person 999901", "0901"]);
  // The neighbour was fetched ahead; going back to it reads nothing more from the file.
  const neighbour = /\[get_table_data\] Starting .* page: 9998,/;
  await until(async () => logLines(neighbour) === 1, "the neighbour fetched ahead");
  await clickFree(By.xpath("//button[normalize-space()='Previous']"));
  await until(async () => (await status()).startsWith("Showing 999801-999900 of 1,000,000 rows"), "the page before the last");
  assert.equal(logLines(neighbour), 1);
});

test("a notice coming or going never passes over the pager, so it never takes a click meant for Next", async () => {
  // Every frame: any notice that could take a click (visible, not let through) and reaches into the pager.
  await driver.executeScript(`
    const pager = document.querySelector("[data-testid=pager]").getBoundingClientRect();
    const watch = (window.__overPager = { hits: [], seen: 0, running: true });
    const frame = () => {
      for (const toast of document.querySelectorAll("[data-sonner-toast]")) {
        watch.seen++;
        const r = toast.getBoundingClientRect();
        const style = getComputedStyle(toast);
        if (r.bottom > pager.top && Number(style.opacity) > 0.05 && style.pointerEvents !== "none")
          watch.hits.push(toast.textContent + " at " + Math.round(r.bottom) + " over " + Math.round(pager.top));
      }
      if (watch.running) requestAnimationFrame(frame);
    };
    requestAnimationFrame(frame);`);
  await clickFree(By.xpath("//button[normalize-space()='Refresh']"));
  await notified("Table data refreshed");
  await settle();
  const close = By.xpath("//li[@data-sonner-toast][contains(., 'Table data refreshed')]//button[@data-close-button]");
  await driver.findElement(close).click();
  await until(async () => !(await driver.executeScript("return document.body.innerText.includes('Table data refreshed')")), "the notice gone");
  const watch = await driver.executeScript("window.__overPager.running = false; return window.__overPager");
  assert.ok(watch.seen > 10, "the notice was watched on its way in and out");
  assert.deepEqual(watch.hits, []);
});

test("another page shows from its first row, with the columns scrolled as they were", async () => {
  const grid = await driver.findElement(By.css("[data-testid=data-grid]"));
  const left = await driver.executeScript("arguments[0].scrollTop = arguments[0].scrollHeight; arguments[0].scrollLeft = 40; return arguments[0].scrollLeft", grid);
  const range = (text) => text.replace(/ \(.*\)$/, ""); // without the read's time
  const before = range(await status());
  await clickFree(By.xpath("//button[normalize-space()='Previous']"));
  await until(async () => /^Showing/.test(await status()) && range(await status()) !== before, "the page before");
  assert.deepEqual(await driver.executeScript("return [arguments[0].scrollTop, arguments[0].scrollLeft]", grid), [0, left]);
  const firstRow = await driver.executeScript("return document.querySelector('[role=rowheader]').textContent");
  assert.equal(firstRow.replaceAll(",", ""), (await status()).match(/^Showing (\d+)-/)[1]);
  await clickFree(By.xpath("//button[normalize-space()='Next']"));
  await until(async () => range(await status()) === before, "the page the journey was on");
});

test("cells selected with the mouse and Shift+arrows copy as tab-separated text to the clipboard", async () => {
  const cell = (row, col) => driver.findElement(By.css(`[data-row="${row}"][data-col="${col}"]`));
  await cell(0, 1).click();
  await driver.actions().keyDown(Key.SHIFT).click(await cell(2, 2)).keyUp(Key.SHIFT).perform();
  await press([Key.SHIFT], Key.ARROW_DOWN);
  await press([Key.CONTROL], "c");
  await notified("Copied 8 cells to clipboard");
  const clip = x.readClipboard();
  assert.equal(clip, ["Person 999801\t0801", "Person 999802\t0802", "Person 999803\t0803", "Person 999804\t0804"].join("\n"));
  await lookCheck(driver, "table-page-cells-selected", { layout: "wide" });
});

test("split into 3 through the real folder dialog gives files whose records are the source's", async () => {
  const folder = join(fixtures, "split out");
  mkdirSync(folder);
  await press([Key.CONTROL], "d");
  await until(() => present("split-panel"), "the split panel");
  await driver.findElement(By.css("[data-testid=split-panel] input")).sendKeys("3", Key.ENTER);
  await x.answerFileDialog("Select Folder", folder);
  await notified("Successfully split CSV into 3 files");
  const parts = readdirSync(folder).sort();
  assert.equal(parts.length, 3);
  const records = parts.flatMap((p) => dataLines(readFileSync(join(folder, p), "utf8")));
  assert.equal(records.length, ROWS);
  assert.deepEqual(records, dataLines(readFileSync(bigCsv, "utf8")));
});

test("export through the real save dialog writes a byte-identical copy", async () => {
  const target = join(fixtures, "exported copy.csv");
  await press([Key.CONTROL], "s");
  await x.answerFileDialog("Save File", target);
  await notified("CSV exported successfully");
  assert.ok(readFileSync(target).equals(readFileSync(bigCsv)), "the exported bytes are the source's");
});

test("a file opened with the real Open dialog, then deleted, shows File Not Found on refresh", async () => {
  const doomed = join(fixtures, "soon gone #1.csv");
  writeFileSync(doomed, "a,b\n1,2\n3,4\n");
  await press([Key.CONTROL], "o");
  await x.answerFileDialog("Import Data Files", doomed);
  await notified("Imported: soon gone #1.csv");
  await until(async () => (await status()).startsWith("Showing 1-2 of 2 rows"), "the opened file's rows");
  unlinkSync(doomed);
  await press([Key.CONTROL], "r");
  await until(() => present("file-not-found"), "File Not Found");
  assert.ok((await textOf("file-not-found")).includes(doomed));
  await lookCheck(driver, "table-file-not-found", { layout: "wide" });
  await driver.findElement(By.xpath("//button[normalize-space()='Back to Tables']")).click();
  await until(() => present("tables-home"), "the tables home");
});

test("a dropped windows-1252 CSV opens from the converted copy with its accents right", async () => {
  const latin = join(fixtures, "städte.csv");
  const text = "name,city,note\nRené Müller,Köln,Straße\nFrançois Lefèvre,Besançon,déjà vu\nJosé Núñez,Málaga,año\nZoë Ågård,Århus,smørrebrød\n";
  writeFileSync(latin, Buffer.from(text, "latin1"));
  await x.dropFiles([latin], { x: 700, y: 400 });
  await notified("Imported: städte.csv");
  await until(async () => (await status()).startsWith("Showing 1-4 of 4 rows"), "the dropped file's rows");
  const cells = await driver.executeScript("return [...document.querySelectorAll('[role=gridcell]')].map((c) => c.textContent)");
  assert.deepEqual(cells.slice(0, 6), ["René Müller", "Köln", "Straße", "François Lefèvre", "Besançon", "déjà vu"]);
  await press([Key.CONTROL], "i");
  await until(() => present("details-dialog"), "the details dialog");
  const details = await textOf("details-dialog");
  assert.match(details, /converted\/städte_\d+\.csv/);
  screenshot("drop-windows-1252-details");
  await driver.findElement(By.css("[data-testid=details-dialog] button[aria-label=Close]")).click();
});

test("a dropped JSON of 100,001 objects: yes converts it to JSONL, no keeps JSON", async () => {
  const objects = "[" + Array.from({ length: 100_001 }, (_, i) => `{"id":${i + 1},"label":"item ${i + 1}"}`).join(",\n") + "]";
  for (const [name, answer, kind] of [["yes.json", "Yes", "JSONL File"], ["no.json", "No", "JSON File"]]) {
    const path = join(fixtures, name);
    writeFileSync(path, objects);
    await x.dropFiles([path], { x: 700, y: 400 });
    await until(() => present("confirm-dialog"), "the JSONL offer", 30000);
    assert.match(await textOf("confirm-dialog"), /This JSON file has 100,001 rows/);
    if (answer === "Yes") screenshot("jsonl-offer");
    await driver.findElement(By.xpath(`//*[@data-testid='confirm-dialog']//button[normalize-space()='${answer}']`)).click();
    await notified(`Imported: ${name}`);
    await until(async () => (await status()).startsWith("Showing 1-100 of 100,001 rows"), `the rows of ${name}`, 30000);
    await press([Key.CONTROL], "i");
    await until(() => present("details-dialog"), "the details dialog");
    assert.ok((await textOf("details-dialog")).includes(kind), `${name} is a ${kind}`);
    await driver.findElement(By.css("[data-testid=details-dialog] button[aria-label=Close]")).click();
    await settle();
  }
});

test("dropping an .xlsx and a .txt says both were ignored and opens nothing", async () => {
  const before = await tableNames();
  const sheet = join(fixtures, "budget.xlsx");
  const notes = join(fixtures, "notes.txt");
  writeFileSync(sheet, "PK\u0003\u0004 not really a workbook");
  writeFileSync(notes, "just words\n");
  await x.dropFiles([sheet, notes], { x: 700, y: 400 });
  await notified("2 unsupported files ignored");
  await settle();
  assert.deepEqual(await tableNames(), before);
  assert.ok(existsSync(sheet) && existsSync(notes));
});

test("hostile files dropped together each open with a clear state, never a crash", async () => {
  const dir = join(fixtures, "hostile");
  mkdirSync(dir);
  const file = (name, content) => {
    const path = join(dir, name);
    writeFileSync(path, content);
    return path;
  };
  const folder = join(dir, "folder.csv");
  mkdirSync(folder);
  const cases = [
    file("empty.csv", ""),
    file("header only.csv", "a,b,c\n"),
    file("ragged.csv", "a,b\n1,2\n3,4,5,6\n7,8\n"),
    file("names.csv", "a,a,,b\n1,2,3,4\n"),
    file("huge cell.csv", "id,text\n1," + "x".repeat(1_000_000) + "\n"),
    file(`it's "quoted".CSV`, "k\n1\n2\n"),
    folder,
  ];
  await x.dropFiles(cases, { x: 700, y: 400 });
  await notified("Not a file: folder.csv");
  await until(async () => (await tableNames()).includes(`it's "quoted".CSV`), "the last file imported", 30000);
  assert.ok(!(await tableNames()).includes("folder.csv"), "a folder is no table");
  const pageOf = async (name) => {
    await driver.executeScript("[...document.querySelectorAll('[data-testid=table-list] li > button:first-child')].find((b) => b.title === arguments[0]).click()", name);
    await until(async () => (await textOf("page-title-name").catch(() => "")) === name || (await driver.executeScript("return document.querySelector('[data-testid=table-page]')?.innerText.includes(arguments[0])", name)), `the page of ${name}`);
    await until(async () => !(await status()).includes("Loading"), `${name} loaded`, 20000);
    await settle();
    return {
      text: await driver.executeScript("return document.querySelector('[data-testid=table-page]').innerText"),
      headers: await driver.executeScript("return [...document.querySelectorAll('[role=columnheader]')].map((h) => h.textContent).join()"),
      pager: await present("pager"),
    };
  };
  const empty = await pageOf("empty.csv");
  assert.match(empty.text, /Failed to load table data\s+.*empty CSV file: there is no header line/);
  const headerOnly = await pageOf("header only.csv");
  assert.match(headerOnly.text, /No data available/);
  assert.equal(headerOnly.pager, false);
  const ragged = await pageOf("ragged.csv");
  assert.match(ragged.text, /Inconsistent column count.*Check row 3/s);
  const names = await pageOf("names.csv");
  assert.equal(names.headers.split(",").length, 5, `every column shown: ${names.headers}`);
  const huge = await pageOf("huge cell.csv");
  const shown = await driver.executeScript("return document.querySelector('[data-row=\"0\"][data-col=\"1\"]').textContent");
  assert.equal(shown, "x".repeat(1000) + "…");
  assert.match(huge.text, /Showing 1-1 of 1 rows/);
  const quoted = await pageOf(`it's "quoted".CSV`);
  assert.match(quoted.text, /Showing 1-2 of 2 rows/);
  await lookCheck(driver, "table-page-quoted-name", { layout: "wide" });
});

test("a table clicked in the list is marked at once, and its page then comes with its rows", async () => {
  // From the click on: every state the entry and the page's status line go through (the mark comes with
  // the click's own rendering, before the next frame).
  const seen = await driver.executeAsyncScript(`
    const done = arguments[arguments.length - 1];
    const button = [...document.querySelectorAll('[data-testid=table-list] li > button:first-child')].find((b) => b.title === 'names.csv');
    const states = [];
    const look = () => {
      const status = document.querySelector('[data-testid=table-status]')?.textContent ?? '';
      const state = (button.classList.contains('list-row-active') ? 'marked' : 'plain') + ' ' + (location.pathname.includes('/tables/') ? status.replace(/ \\(.*\\)$/, '') : 'home');
      if (states.at(-1) !== state) states.push(state);
      if (status.startsWith('Showing') && location.pathname.includes('/tables/')) { watch.disconnect(); done(states); }
    };
    const watch = new MutationObserver(look);
    history.pushState({}, '', '/tables');
    dispatchEvent(new PopStateEvent('popstate'));
    setTimeout(() => {
      watch.observe(document, { subtree: true, childList: true, characterData: true, attributes: true });
      button.click();
    }, 100);`);
  assert.deepEqual(seen, ["marked home", "marked Showing 1-1 of 1 rows"]);
});
