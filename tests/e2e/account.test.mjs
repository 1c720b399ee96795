// The service account, the settings and self-update on an installed copy of the app (PREFIX/bin/orvelle
// beside PREFIX/lib/orvelle in the test home): sign-in by a link given at start against a fake service on
// 127.0.0.1:3000, an update refused for its signature, Log out, a Groq key saved and cleared on the
// settings page against a fake Groq, the theme kept over a relaunch, then an update installed and the
// restart into the installed program with the app's options only.
import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import { randomBytes } from "node:crypto";
import { chmodSync, copyFileSync, existsSync, mkdirSync, mkdtempSync, readdirSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { createServer } from "node:http";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, before, test } from "node:test";
import { By, Key } from "selenium-webdriver";
import { driving } from "./drive.mjs";
import { groqText, startFakeProvider } from "./fakeProvider.mjs";
import { launchApp } from "./harness.mjs";

const builtApp = process.env.ORVELLE_APP;
const engine = process.env.ORVELLE_ENGINE_LIBRARY;
if (!builtApp || !engine) throw new Error("ORVELLE_APP and ORVELLE_ENGINE_LIBRARY must name the application and its engine");

const work = mkdtempSync(join(tmpdir(), "orvelle-e2e-account-"));
const home = join(work, "home");
const prefix = join(home, "prefix");
const installed = join(prefix, "bin", "orvelle");
const ranWith = join(work, "ran-with.txt");
const browserOpened = join(work, "browser-opened.txt");
const csv = join(work, "prices.csv");
writeFileSync(csv, "item,price\ntea,3\n");

// A throwaway minisign key pair; the app gets the public key as its build would carry it.
const keys = join(work, "keys");
mkdirSync(keys);
for (const name of ["good", "other"])
  assert.equal(spawnSync("minisign", ["-G", "-W", "-p", join(keys, `${name}.pub`), "-s", join(keys, `${name}.sec`)]).status, 0, "minisign");
const publicKey = readFileSync(join(keys, "good.pub")).toString("base64");

// The release (the update notification lasts 10 s, so its journey runs first): a stand-in program that records the arguments it was started with.
const stage = join(work, "stage");
mkdirSync(join(stage, "bin"), { recursive: true });
writeFileSync(join(stage, "bin", "orvelle"), `#!/bin/sh\nprintf '%s\\n' "$@" > '${ranWith}'\n`);
chmodSync(join(stage, "bin", "orvelle"), 0o755);
const payloadFile = join(work, "release.tar.gz");
assert.equal(spawnSync("tar", ["-czf", payloadFile, "-C", stage, "bin/orvelle"]).status, 0);
const payload = readFileSync(payloadFile);
const signature = (key) => {
  assert.equal(spawnSync("minisign", ["-S", "-s", join(keys, `${key}.sec`), "-m", payloadFile, "-x", `${payloadFile}.${key}.minisig`, "-t", "release 9.9.9"]).status, 0);
  return readFileSync(`${payloadFile}.${key}.minisig`).toString("base64");
};
const signatures = { good: signature("good"), other: signature("other") };

// The fake service (the account paths) and the release feed, on the loopback port the app may reach.
const token = ["eyJhbGciOiJIUzI1NiJ9", Buffer.from(JSON.stringify({ email: "ada@example.test", name: "Ada Lovelace", exp: 4102444800 })).toString("base64url"), "c2ln"].join(".");
const browserToken = ["eyJhbGciOiJIUzI1NiJ9", Buffer.from(JSON.stringify({ email: "grace@example.test", name: "Grace Hopper", exp: 4102444800 })).toString("base64url"), "c2ln"].join(".");
let signedBy = "other";
const service = createServer((req, res) => {
  const answer = (status, type, body) => res.writeHead(status, { "content-type": type }).end(body);
  if (req.url.startsWith("/auth/connect?"))
    return res.writeHead(302, { location: `orvelle://auth/callback?token=${browserToken}` }).end();
  if (req.url === "/api/auth/verify") return answer(200, "application/json", JSON.stringify({ valid: true }));
  if (req.url === "/api/auth/sync") return answer(200, "application/json", JSON.stringify({ ok: true }));
  if (req.url === "/releases/latest/download/latest.json")
    return answer(200, "application/json", JSON.stringify({
      version: "9.9.9", notes: "Stand-in release", published: "2026-12-15T00:00:00Z",
      "linux-x86_64": { url: "http://127.0.0.1:3000/release.tar.gz", size: payload.length, signature: signatures[signedBy] },
    }));
  if (req.url === "/release.tar.gz") return answer(200, "application/gzip", payload);
  answer(404, "text/plain", "not here");
});

// Groq's chat completions, on a port of its own (started in `before`).
let groq;
// launchApp starts every run with "--automation"; these follow it.
let args;
const endpointsArgument = () =>
  `--automation-endpoints=${JSON.stringify({
    serviceApiBase: "http://127.0.0.1:3000",
    serviceBase: "http://127.0.0.1:3000",
    updateFeed: "http://127.0.0.1:3000/releases/latest/download/latest.json",
    updatePublicKey: publicKey,
    groqBaseUrl: `${groq.base}/groq/openai/v1`,
  })}`;

// Lays the built app out as an installation in the test home.
function install() {
  mkdirSync(join(prefix, "bin"), { recursive: true });
  mkdirSync(join(prefix, "lib", "orvelle"), { recursive: true });
  copyFileSync(builtApp, installed);
  chmodSync(installed, 0o755);
  copyFileSync(engine, join(prefix, "lib", "orvelle", "libduckdb.so"));
  // The launcher the desktop starts for orvelle:// links, and a stand-in system browser that follows
  // the sign-in page's redirect and hands the link to the desktop (gio open), as a browser would.
  const apps = join(prefix, "share", "applications");
  mkdirSync(apps, { recursive: true });
  writeFileSync(join(apps, "orvelle.studio.desk.desktop"), `[Desktop Entry]\nType=Application\nName=Orvelle\nExec=${installed} %U\nMimeType=x-scheme-handler/orvelle;\n`);
  const browser = join(work, "browser.sh");
  writeFileSync(browser, `#!/bin/sh\nprintf '%s\\n' "$1" > '${browserOpened}'\nexec gio open "$(curl -s -o /dev/null -w '%{redirect_url}' "$1")" 2> '${join(work, "browser.log")}'\n`);
  chmodSync(browser, 0o755);
  writeFileSync(join(apps, "orvelle-test-browser.desktop"), `[Desktop Entry]\nType=Application\nName=Browser\nExec=${browser} %u\nMimeType=x-scheme-handler/http;\n`);
  mkdirSync(join(home, "config"), { recursive: true });
  writeFileSync(join(home, "config", "mimeapps.list"), "[Default Applications]\nx-scheme-handler/orvelle=orvelle.studio.desk.desktop\nx-scheme-handler/http=orvelle-test-browser.desktop\n");
}
// Everything the app and its web processes write goes under the test home (caches too), so a search of
// the home sees every file a secret could have reached.
const desktopEnv = { XDG_DATA_DIRS: `${join(prefix, "share")}:/usr/local/share:/usr/share`, HOME: home, XDG_CACHE_HOME: join(home, "cache") };

/**
 * Files under `dir` holding `text` as UTF-8 or as UTF-16 (local storage keeps its values as UTF-16, where
 * a byte search for the UTF-8 form finds nothing).
 */
function filesHolding(dir, text) {
  const forms = [Buffer.from(text, "utf8"), Buffer.from(text, "utf16le")];
  const found = [];
  for (const entry of readdirSync(dir, { withFileTypes: true, recursive: true })) {
    if (!entry.isFile()) continue;
    const file = join(entry.parentPath ?? entry.path, entry.name);
    let bytes;
    try {
      bytes = readFileSync(file);
    } catch {
      continue; // gone meanwhile
    }
    if (forms.some((form) => bytes.includes(form))) found.push(file);
  }
  return found;
}

let app, driver, path, until, go;
const js = (script) => driver.executeScript(script);
const toasts = () => js("return [...document.querySelectorAll('[data-sonner-toast]')].map((t) => t.innerText)");
const toastShown = (text, ms = 30000) => until(async () => (await toasts()).some((t) => t.includes(text)), `the notification "${text}"`, ms);
const clickButton = (text) => js(`const b = [...document.querySelectorAll('button')].find((b) => b.innerText.trim() === ${JSON.stringify(text)}); b?.click(); return !!b`);

// The native HTTP tests borrow the same port for a moment when they run beside this file: wait for it.
async function listenOnServicePort() {
  for (let attempt = 0; ; attempt++) {
    try {
      return await new Promise((resolve, reject) => service.once("error", reject).listen(3000, "127.0.0.1", resolve));
    } catch (error) {
      if (error.code !== "EADDRINUSE" || attempt >= 60) throw error;
      await new Promise((r) => setTimeout(r, 500));
    }
  }
}

before(async () => {
  await listenOnServicePort();
  groq = await startFakeProvider();
  args = [endpointsArgument()];
  mkdirSync(home, { recursive: true });
  install();
  app = await launchApp(installed, { home, args, files: [csv, `orvelle://auth/callback?token=${token}`], env: desktopEnv });
  ({ driver, path, until, go } = driving(app));
  await until(() => js("return !!window.__ORVELLE__"), "the page's bridge", 20000);
});

after(async () => {
  await app?.stop();
  service.close();
  groq?.close();
  if (!process.env.ORVELLE_KEEP_TEST_HOME) rmSync(work, { recursive: true, force: true });
});

test("an update whose signature does not verify fails and leaves the installed program as it was", async () => {
  const before = readFileSync(installed);
  await toastShown("Update available: v9.9.9");
  assert.ok(await clickButton("Update Now"), "the Update Now action");
  await toastShown("Update failed");
  assert.ok(readFileSync(installed).equals(before), "the installed program is unchanged");
  await go("/help");
  await until(async () => (await path()) === "/help", "the app still answers");
});

test("a sign-in link given at start signs in, and its token is in no log", async () => {
  await until(async () => (await js("return localStorage.getItem('user-storage') ?? ''")).includes("v1:"), "the sealed token stored", 20000);
  await js("document.querySelector('[data-testid=account-button]').click()");
  await until(async () => (await js("return document.querySelector('[data-testid=account-menu]')?.innerText ?? ''")).includes("Ada Lovelace"), "the profile in the account menu");
  await js("document.querySelector('[data-testid=account-button]').click()");
  assert.deepEqual(filesHolding(home, token.split(".")[1]), [], "files holding the token");
});

test("Log out goes to the sign-in page and leaves no settings behind", async () => {
  await go("/tables");
  await js("document.querySelector('[data-testid=account-button]').click()");
  await until(() => clickButton("Log out"), "the Log out item");
  await until(async () => (await path()) === "/login", "the sign-in page", 20000);
  const left = await js("return ['api-keys-storage', 'provider-storage', 'user-storage'].filter((k) => (localStorage.getItem(k) ?? '').includes('v1:'))");
  assert.deepEqual(left, []);
});

test("Continue with Google: the system browser's redirect comes back through the launcher and signs in", async () => {
  await until(() => clickButton("Continue with Google"), "the Google way in");
  await until(async () => existsSync(browserOpened), "the stand-in browser", 20000);
  const opened = new URL(readFileSync(browserOpened, "utf8").trim());
  assert.equal(opened.origin + opened.pathname, "http://127.0.0.1:3000/auth/connect");
  assert.equal(opened.searchParams.get("redirect_uri"), "orvelle://auth/callback");
  assert.equal(opened.searchParams.get("provider"), "google");
  await until(async () => (await path()) !== "/login", "leaving the sign-in page", 30000);
  await until(() => js("const b = document.querySelector('[data-testid=account-button]'); b?.click(); return !!b"), "the account menu");
  await until(async () => (await js("return document.querySelector('[data-testid=account-menu]')?.innerText ?? ''")).includes("Grace Hopper"), "the new profile");
  await js("document.querySelector('[data-testid=account-button]').click()");
  assert.deepEqual(filesHolding(home, browserToken.split(".")[1]), [], "files holding the token");
  // The copy the launcher started handed the link over and ended.
  await until(async () => spawnSync("pgrep", ["-c", "-f", `^${installed}`], { encoding: "utf8" }).stdout.trim() === "1", "one app process");
});

test("a Groq key saved on the settings page serves the next chat with the chosen model; after Clear the key is not configured; no file holds it", async () => {
  const groqKey = `gsk_e2e_${randomBytes(12).toString("hex")}`;
  const section = "//section[@data-testid='key-section-groq']";
  await go("/account");
  await until(async () => (await driver.findElements(By.xpath(section))).length > 0, "the Groq key section");
  await driver.findElement(By.css("#key-groq")).sendKeys(groqKey);
  await driver.findElement(By.xpath(`${section}//button[normalize-space()='Save']`)).click();
  // A stored key shows its model choice.
  await until(async () => (await driver.findElements(By.xpath(`${section}//button[normalize-space()='GPT OSS 20B']`))).length > 0, "the Groq models", 20000);
  await driver.findElement(By.xpath(`${section}//button[normalize-space()='GPT OSS 20B']`)).click();
  await until(async () => (await driver.findElement(By.xpath(section)).getText()).includes("Current model: openai/gpt-oss-20b"), "the chosen model");
  // Signed in, the managed provider is the choice; Groq is chosen here.
  await driver.findElement(By.xpath("//div[@data-testid='provider-settings']//button[@aria-haspopup='listbox']")).click();
  await driver.findElement(By.xpath("//li[@role='option'][normalize-space()='Groq']")).click();
  await until(async () => (await driver.findElement(By.css("[data-testid=provider-settings]")).getText()).includes("Used for: Chat conversations and title generation"), "Groq chosen");

  const sendInNewChat = async (message) => {
    await go("/chats");
    await until(async () => (await driver.findElements(By.css("[data-testid=chat-page]"))).length > 0, "the chat page", 20000);
    await driver.findElement(By.xpath("//button[normalize-space()='New Chat']")).click();
    const box = await driver.findElement(By.css("textarea[aria-label=Message]"));
    await until(async () => (await box.getAttribute("disabled")) === null, "the input free");
    await box.sendKeys(message, Key.ENTER);
  };
  groq.loop.push(groqText("Tea costs 3."));
  groq.titles.push(groqText(JSON.stringify({ title: "Tea price", emoji: "🍵" })));
  await sendInNewChat("What does tea cost?");
  const answers = () => js("return [...document.querySelectorAll('[data-testid=message-body]')].map((m) => m.innerText)");
  await until(async () => (await answers()).some((t) => t.startsWith("Tea costs 3.")), "Groq's answer", 30000);
  // The agent's request, and the title's once it has gone out: Groq's path, the saved key, the chosen model.
  await until(async () => groq.requests.length === 2, "the title request");
  for (const request of groq.requests) {
    assert.equal(request.path, "/groq/openai/v1/chat/completions");
    assert.equal(request.authorization, `Bearer ${groqKey}`);
    assert.equal(JSON.parse(request.body).model, "openai/gpt-oss-20b");
  }

  // Stored, the key is on disk only sealed: the sealed text is written out, the key itself nowhere.
  const sealed = await js("return JSON.parse(localStorage.getItem('api-keys-storage')).state.groqApiKey");
  assert.match(sealed, /^v1:/);
  await until(async () => filesHolding(home, sealed).length > 0, "the sealed key written to disk", 20000);
  assert.deepEqual(filesHolding(home, groqKey), [], "files holding the Groq key while it is stored");

  await go("/account");
  await until(async () => (await driver.findElements(By.xpath(`${section}//button[normalize-space()='Clear']`))).length > 0, "the Clear button");
  await driver.findElement(By.xpath(`${section}//button[normalize-space()='Clear']`)).click();
  await until(async () => (await driver.findElements(By.xpath(`${section}//button[normalize-space()='Clear']`))).length === 0, "the key cleared");
  const asked = groq.requests.length;
  await sendInNewChat("And coffee?");
  await toastShown("groq API key not configured");
  assert.ok((await toasts()).some((t) => t.includes("Please visit Account settings to configure your API key.")), "the notification's description");
  assert.equal(groq.requests.length, asked, "nothing sent to Groq without its key");
  assert.equal(await js("return JSON.parse(localStorage.getItem('api-keys-storage')).state.groqApiKey"), null);
  assert.deepEqual(filesHolding(home, groqKey), [], "files holding the Groq key after Clear");
});

test("the theme chosen in the account menu is kept after a relaunch on the same data", async () => {
  await go("/tables");
  const dark = () => js("return document.documentElement.classList.contains('dark')");
  assert.equal(await dark(), false, "light before");
  await js("document.querySelector('[data-testid=account-button]').click()");
  await until(() => js("const i = [...document.querySelectorAll('[data-testid=account-menu] [role=menuitem]')].find((b) => b.textContent.trim() === 'Dark mode'); i?.click(); return !!i"), "the Dark mode item");
  await until(dark, "the dark theme");
  // Local storage reaches its file a moment after the page wrote it; a person takes longer to quit.
  await until(async () => filesHolding(join(app.dataDir, "webview", "localstorage"), "dark").length > 0, "the theme written to disk");
  // The relaunch also serves the next journey: the feed now offers a release signed by the trusted key.
  await app.stop();
  signedBy = "good";
  app = await launchApp(installed, { home, args, files: [csv], env: desktopEnv });
  ({ driver, path, until, go } = driving(app));
  await until(() => js("return !!window.__ORVELLE__"), "the page's bridge", 20000);
  await until(dark, "the dark theme after the relaunch");
  assert.equal(await js("return localStorage.getItem('theme')"), "dark");
});

test("after a relaunch a signed update installs and the app restarts into it with its options only", async () => {
  await toastShown("Update available: v9.9.9");
  assert.ok(await clickButton("Update Now"), "the Update Now action");
  // The app restarts into the stand-in, which ends at once: the page goes with it.
  const end = Date.now() + 30000;
  while (!existsSync(ranWith) && Date.now() < end) await new Promise((r) => setTimeout(r, 200));
  assert.ok(existsSync(ranWith), "the installed update ran");
  assert.deepEqual(readFileSync(ranWith, "utf8").trim().split("\n"), ["--automation", ...args]);
  assert.ok(readFileSync(installed, "utf8").startsWith("#!/bin/sh"), "the update is installed in place");
});
