// The real application driven through WebDriver: first journeys through the frame of the UI.
import assert from "node:assert/strict";
import { after, before, test } from "node:test";
import { By, Key } from "selenium-webdriver";
import { launchApp } from "./harness.mjs";

const appPath = process.env.ORVELLE_APP;
if (!appPath) throw new Error("ORVELLE_APP must name the application to test");

let app;
let driver;
const path = () => driver.executeScript("return location.pathname");
const present = async (testId) => (await driver.findElements(By.css(`[data-testid="${testId}"]`))).length > 0;
const until = (check, what) => app.waitFor(check, 10000, what);
const press = async (modifier, key) => {
  await driver.actions().keyDown(modifier).sendKeys(key).keyUp(modifier).perform();
};

before(async () => {
  app = await launchApp(appPath);
  driver = app.driver;
});

after(async () => {
  await app?.stop();
});

test("the app opens at the tables home", async () => {
  await until(() => present("tables-home"), "the tables home");
  assert.equal(await path(), "/tables");
  assert.equal(await driver.executeScript("return location.origin"), "orvelle://localhost");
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

test("Meta+2 goes to the chat page and Ctrl+2 does not", async () => {
  await driver.findElement(By.css("body")).click();
  await press(Key.CONTROL, "2");
  await new Promise((r) => setTimeout(r, 300));
  assert.equal(await path(), "/tables");
  await press(Key.META, "2");
  await until(async () => (await path()) === "/chats", "the chat page");
  assert.ok(await present("chat-page"));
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
  await driver.executeScript("history.pushState({}, '', '/no/such/page'); dispatchEvent(new PopStateEvent('popstate'))");
  await until(async () => (await path()) === "/tables", "the tables home");
  assert.ok(await present("tables-home"));
});
