// One running instance per user: later starts of the program against the running app hand their
// arguments to it and end; the running window's page sees the events and opens the files.
import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, before, test } from "node:test";
import { driving } from "./drive.mjs";
import { launchApp } from "./harness.mjs";

const appPath = process.env.ORVELLE_APP;
if (!appPath) throw new Error("ORVELLE_APP must name the application to test");

let app, driver, path, until;
const fixtures = mkdtempSync(join(tmpdir(), "orvelle-e2e-instance-"));
mkdirSync(join(fixtures, "sub"));
writeFileSync(join(fixtures, "sub", "cities.csv"), "city,people\nLyon,522000\nNantes,320000\n");
const elsewhere = join(fixtures, "elsewhere");
mkdirSync(elsewhere);

before(async () => {
  app = await launchApp(appPath);
  ({ driver, path, until } = driving(app));
  await until(() => driver.executeScript("return !!window.__ORVELLE__"), "the page's bridge", 20000);
  // Every host event of interest, in arrival order.
  await driver.executeScript(`
    window.__seen = [];
    for (const name of ["deep-link://new-url", "deep-link-received", "single-instance", "file-opened"])
      window.__ORVELLE__.listen(name, (e) => window.__seen.push([e.event, e.payload]));`);
});

after(async () => {
  await app?.stop();
  rmSync(fixtures, { recursive: true, force: true });
});

// A later start of the program as the desktop would make it, in `cwd`; its exit and output.
function startAgain(args, cwd = elsewhere) {
  const run = spawnSync(appPath, args, { cwd, env: app.env, encoding: "utf8", timeout: 30000 });
  return { status: run.status, stdout: run.stdout, stderr: run.stderr };
}

// The events seen since the last call, once `count` have arrived (and a moment for any stray one more).
async function takeEvents(count) {
  await until(() => driver.executeScript(`return window.__seen.length >= ${count}`), `${count} events`);
  await new Promise((r) => setTimeout(r, 300));
  return driver.executeScript("const seen = window.__seen; window.__seen = []; return seen");
}

test("a later start with one link hands it over: both link events, then single-instance", async () => {
  const link = "orvelle://auth/callback?token=s3cr3t";
  const run = startAgain([link]);
  assert.equal(run.status, 0, run.stderr);
  assert.equal(run.stdout, "", "the later start writes nothing");
  const seen = await takeEvents(3);
  assert.deepEqual(seen, [
    ["deep-link://new-url", [link]],
    ["deep-link-received", [link]],
    ["single-instance", [appPath, link]],
  ]);
  const current = await driver.executeAsyncScript("const done = arguments[0]; window.__ORVELLE__.invoke('deep-link:get_current').then(done, (e) => done(String(e)))");
  assert.deepEqual(current, [link]);
});

test("a later start without arguments sends only single-instance with the program path", async () => {
  const run = startAgain([]);
  assert.equal(run.status, 0, run.stderr);
  assert.deepEqual(await takeEvents(1), [["single-instance", [appPath]]]);
});

test("a later start with two links sends no link event", async () => {
  const run = startAgain(["orvelle://a", "orvelle://b"]);
  assert.equal(run.status, 0, run.stderr);
  assert.deepEqual(await takeEvents(1), [["single-instance", [appPath, "orvelle://a", "orvelle://b"]]]);
});

test("a later start with a relative path opens that table in the running window", async () => {
  const run = startAgain(["sub/cities.csv"], fixtures);
  assert.equal(run.status, 0, run.stderr);
  const seen = await takeEvents(2);
  assert.deepEqual(seen, [
    ["single-instance", [appPath, "sub/cities.csv"]],
    ["file-opened", [join(fixtures, "sub", "cities.csv")]],
  ]);
  await until(async () => (await path()).startsWith("/tables/table-"), "the opened table's page", 20000);
  await until(
    () => driver.executeScript("return [...document.querySelectorAll('[data-testid=table-list] li')].some((li) => li.innerText.includes('cities.csv'))"),
    "cities.csv in the table list",
  );
  const opened = await driver.executeAsyncScript("const done = arguments[0]; window.__ORVELLE__.invoke('get_opened_files').then(done, (e) => done(String(e)))");
  assert.deepEqual(opened, [], "files of a later start do not join the opened files");
});
