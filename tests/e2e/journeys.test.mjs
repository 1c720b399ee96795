// The real application driven through WebDriver: journeys through the frame of the UI, with a look
// check and a screenshot of every screen in both themes.
import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import { existsSync, mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, before, test } from "node:test";
import { By, Key } from "selenium-webdriver";
import { driving } from "./drive.mjs";
import { launchApp } from "./harness.mjs";
import { lookCheck, measure } from "./look.mjs";

const appPath = process.env.ORVELLE_APP;
if (!appPath) throw new Error("ORVELLE_APP must name the application to test");

let app;
let driver, path, present, until, press, textOf, settle, go, show, setTheme;

// A data file handed over on the command line, as "Open with" does: 1,000 rows in 10 pages.
const fixtures = mkdtempSync(join(tmpdir(), "orvelle-e2e-files-"));
const peopleCsv = join(fixtures, "people.csv");
writeFileSync(peopleCsv, "id,name,code\n" + Array.from({ length: 1000 }, (_, i) => `${i + 1},Person ${i + 1},0${i}`).join("\n") + "\n");
let tablePath = "";

before(async () => {
  app = await launchApp(appPath, { files: [peopleCsv] });
  ({ driver, path, present, until, press, textOf, settle, go, show, setTheme } = driving(app));
});

after(async () => {
  await app?.stop();
  rmSync(fixtures, { recursive: true, force: true });
});

test("a file handed over at start opens as a table at its first page, light and styled", async () => {
  await until(async () => (await path()).startsWith("/tables/table-") && (await present("data-grid")), "the handed-over file's table");
  tablePath = await path();
  assert.equal(await driver.executeScript("return location.origin"), "orvelle://localhost");
  await until(async () => /^Showing 1-100 of 1,000 rows \((<1|\d+)ms\)$/.test(await textOf("table-status")), "the first page's status");
  const firstRow = await driver.executeScript("return [...document.querySelectorAll('[role=gridcell]')].slice(0, 3).map((c) => c.textContent)");
  assert.deepEqual(firstRow, ["1", "Person 1", "00"]);
  const m = await lookCheck(driver, "table-page", { layout: "wide" });
  assert.equal(m.dark, false, "a fresh install opens light");
  assert.equal(m.width, 1280);
  assert.equal(m.height, 800);
  const listed = await driver.executeScript("return [...document.querySelectorAll('[data-testid=table-list] li')].map((li) => li.innerText.replace(/\\s+/g, ' ').trim())");
  assert.deepEqual(listed, ["people.csv 1,000 rows · 3 columns"]);
});

test("the table page goes to the last page and back from the cache, and hides a column", async () => {
  await driver.findElement(By.xpath("//button[normalize-space()='Page 1']")).click();
  const field = await driver.findElement(By.css("[data-testid=go-to-page] input"));
  await field.sendKeys("10", Key.ENTER);
  const status = () => textOf("table-status");
  await until(async () => (await status()).startsWith("Showing 901-1000 of 1,000 rows"), "the last page");
  await driver.findElement(By.xpath("//button[normalize-space()='Previous']")).click();
  await until(async () => (await status()).startsWith("Showing 801-900 of 1,000 rows"), "the page before");
  await driver.executeScript("document.querySelector('[aria-label=\"Hide column name\"]').click()");
  await until(async () => (await driver.findElements(By.css("[data-testid=active-badge]"))).length === 1, "the active badge");
  const headers = () => driver.executeScript("return [...document.querySelectorAll('[role=columnheader]')].map((h) => h.textContent).join()");
  await until(async () => (await headers()) === "#,id,code", "the grid without the hidden column");
  await lookCheck(driver, "table-page-column-hidden", { layout: "wide" });
  await press([Key.CONTROL], "i");
  await until(() => present("details-dialog"), "the details dialog");
  await lookCheck(driver, "table-details", { layout: "wide" });
  await driver.findElement(By.xpath("//button[normalize-space()='Select All']")).click();
  await driver.findElement(By.css("[data-testid=details-dialog] button[aria-label=Close]")).click();
  await until(async () => (await driver.findElements(By.css("[data-testid=active-badge]"))).length === 0, "all columns back");
});

test("a command called from the page reaches the host and comes back", async () => {
  const version = await driver.executeScript("return window.__ORVELLE__.invoke('app:version')");
  assert.equal(version, "0.1.3");
  const refused = await driver.executeScript(
    "return window.__ORVELLE__.invoke('get_file_metadata', {filePath: ''}).then(() => 'resolved', (e) => String(e))",
  );
  assert.equal(typeof refused, "string");
  assert.notEqual(refused, "resolved");
});

test("every screen looks finished in both themes, folded and unfolded", async () => {
  const backgrounds = {};
  for (const theme of ["light", "dark"]) {
    await setTheme(theme);
    const screens = [
      ["tables-home", "/tables", "tables-home", "wide"],
      ["table-page", tablePath, "data-grid", "wide"],
      ["chats", "/chats", "chat-page", "wide"],
      ["help", "/help", "help-page", "narrow"],
      ["account", "/account", "account-page", "narrow"],
      ["login", "/login", "login-page", "none"],
    ];
    for (const [name, to, testId, layout] of screens) {
      await show(to, testId);
      const m = await lookCheck(driver, name, { layout });
      assert.equal(m.dark, theme === "dark", `${name} in the ${theme} theme`);
      backgrounds[theme] = m.background;
    }
    // Folded with the header's toggle, then unfolded again.
    await show("/tables", "tables-home");
    await driver.findElement(By.css('button[aria-label="Toggle sidebar"]')).click();
    await settle();
    await lookCheck(driver, "tables-home-folded", { layout: "narrow" });
    await driver.findElement(By.css('button[aria-label="Toggle sidebar"]')).click();
    await settle();
    assert.equal((await measure(driver)).sidebar.width, 350);
  }
  assert.notEqual(backgrounds.light, backgrounds.dark, "the themes change the page background");
  await setTheme("light");
});

test("the error screen shows a thrown value's text and Try Again renders the page again", async () => {
  await show("/tables", "tables-home");
  // Hands the error screen a thrown text through its own error-to-state rule, as React would.
  await driver.executeScript(`
    const container = document.getElementById("root");
    const key = Object.keys(container).find((k) => k.startsWith("__reactContainer"));
    const walk = (fiber) => {
      for (let f = fiber; f; f = f.sibling) {
        if (f.type && typeof f.type.getDerivedStateFromError === "function") return f;
        const found = walk(f.child);
        if (found) return found;
      }
      return null;
    };
    const boundary = walk(container[key].child);
    boundary.stateNode.setState(boundary.type.getDerivedStateFromError("the page broke"));
  `);
  await until(() => present("error-screen"), "the error screen");
  assert.ok((await driver.findElement(By.css("[data-testid=error-screen]")).getText()).includes("the page broke"));
  await lookCheck(driver, "error-screen", { layout: "none" });
  await driver.findElement(By.xpath("//button[text()='Try Again']")).click();
  await until(() => present("tables-home"), "the tables home again");
});

test("Ctrl+1, 2, 0 and comma go to their pages on Linux; Alt+Ctrl+2 and Super+2 do not", async () => {
  await show("/tables", "tables-home");
  await driver.findElement(By.css("body")).click();
  await press([Key.ALT, Key.CONTROL], "2");
  await press([Key.META], "2");
  await settle();
  assert.equal(await path(), "/tables");
  for (const [key, to] of [["2", "/chats"], ["0", "/help"], [",", "/account"], ["1", "/tables"]]) {
    await press([Key.CONTROL], key);
    await until(async () => (await path()) === to, to);
  }
  // The everywhere keys also work on the sign-in page.
  await show("/login", "login-page");
  await driver.findElement(By.css("body")).click();
  await press([Key.CONTROL], "0");
  await until(async () => (await path()) === "/help", "help from the sign-in page");
});

test("the help page lists the shortcuts with this platform's key labels", async () => {
  await show("/help", "help-page");
  const rows = await driver.executeScript(
    "return [...document.querySelectorAll('[data-testid=shortcut-row]')].map((r) => r.innerText.replace(/\\s+/g, ' ').trim())",
  );
  assert.deepEqual(rows.slice(0, 4), ["Tables Ctrl+1", "Chats Ctrl+2", "Help Ctrl+0", "Account Ctrl+,"]);
  assert.ok(rows.includes("Generate / Execute Ctrl+Enter"));
  assert.equal(rows.length, 16);
  assert.ok(rows.every((r) => !r.includes("⌘")));
  const steps = await driver.findElement(By.css("[data-testid=help-page]")).getText();
  assert.ok(steps.includes('1. Click "Open" in the Tables sidebar or press Ctrl+O'));
});

test("the help questions open one at a time", async () => {
  await driver.findElement(By.css('button[aria-label="Help"]')).click();
  await until(async () => (await path()) === "/help", "the help page");
  const questions = await driver.findElements(By.css('[data-testid="faq-question"]'));
  assert.equal(questions.length, 8);
  const openAnswers = () =>
    driver.executeScript(
      "return [...document.querySelectorAll('[data-testid=faq-answer][data-state=open]')].map(a => a.textContent)",
    );
  await questions[0].click();
  await until(async () => (await openAnswers()).length === 1, "the first answer");
  await questions[1].click();
  await until(async () => {
    const open = await openAnswers();
    return open.length === 1 && open[0].startsWith("You can browse and edit your existing chats offline");
  }, "only the second answer");
  await questions[1].click();
  await until(async () => (await openAnswers()).length === 0, "no answer open");
});

test("an unknown route shows the tables home", async () => {
  await go("/no/such/page");
  await until(async () => (await path()) === "/tables", "the tables home");
  assert.ok(await present("tables-home"));
});

test("a saved provider key is kept sealed: no file of the app holds it in plain text, and it is back after a reload", async () => {
  const secret = "gsk-e2e-0123456789abcdef";
  await show("/account", "account-page");
  const field = await driver.findElement(By.css("input[placeholder='Enter your Groq API key']"));
  await field.sendKeys(secret, Key.ENTER);
  await until(async () => (await driver.executeScript("return localStorage.getItem('api-keys-storage') ?? ''")).includes("v1:"), "the sealed key stored");
  await until(async () => (await textOf("key-section-groq")).includes("Current model:"), "the Groq model choice");
  const stored = await driver.executeScript("return JSON.stringify({ ...localStorage })");
  assert.ok(!stored.includes(secret), "local storage holds no plain key");
  await lookCheck(driver, "account-with-key", { layout: "narrow" });
  await driver.executeScript("location.reload()");
  await until(() => present("account-page"), "the settings page after reload");
  await until(async () => (await driver.executeScript("return document.querySelector(\"input[placeholder='Enter your Groq API key']\")?.value ?? ''")) === secret, "the key opened again");
  // Whatever WebKit wrote to disk for the page holds only the sealed form.
  const found = spawnSync("grep", ["-rl", "--binary-files=text", secret, app.home], { encoding: "utf8" }).stdout.trim();
  assert.equal(found, "", `files holding the key: ${found}`);
  // The sealing key itself is in the session's keyring, not in a file of the app.
  assert.ok(existsSync(join(app.home, "data", "keyrings", "login.keyring")), "the keyring's file");
  assert.ok(!existsSync(join(app.dataDir, "secret.key")), "no key file beside the store");
});
