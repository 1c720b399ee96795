// The chat page in the real application: fake AI providers on 127.0.0.1 speaking Google's and Groq's
// wire formats (pointed at through the automation-only endpoints), a fixture web server with a table
// page, journeys through browsing and extraction, attachments, errors, a hostile answer and the sidebar,
// a restart on the same data, pictures of the whole screen for the browser view's colours, and a look
// check with a screenshot of every screen in both themes.
import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import { existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync, chmodSync } from "node:fs";
import { createServer } from "node:http";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, before, test } from "node:test";
import { By, Key } from "selenium-webdriver";
import { driving } from "./drive.mjs";
import { call, gate, groqText, listen, startFakeProvider, text } from "./fakeProvider.mjs";
import { launchApp } from "./harness.mjs";
import { lookCheck, outputDir } from "./look.mjs";
import { readPng } from "./png.mjs";

const appPath = process.env.ORVELLE_APP;
if (!appPath) throw new Error("ORVELLE_APP must name the application to test");

// ---- the fake provider (fakeProvider.mjs): scripted answers in order, title requests apart ----
let provider;

// ---- the fixture web server: a table page in a known colour; every request recorded ----
const FIXTURE_COLOUR = "rgb(0, 160, 0)";
const fixtureRequests = [];
const fixtureServer = createServer((req, res) => {
  fixtureRequests.push(req.url);
  if (req.url === "/fruit.html")
    return void res.writeHead(200, { "content-type": "text/html" }).end(
      `<html><head><title>Fruit</title></head><body style="margin:0;background:${FIXTURE_COLOUR}">
       <table><tr><th>Fruit</th><th>Price</th></tr><tr><td>Apple</td><td>1.5</td></tr><tr><td>Pear</td><td>2</td></tr></table></body></html>`,
    );
  res.writeHead(404).end();
});

let fixtureBase;
const home = mkdtempSync(join(tmpdir(), "orvelle-e2e-chat-"));
const openedLinks = join(home, "opened-links.txt");

// The system browser is a recorder: links the app opens through the opener land in a file.
function prepare(dir) {
  const recorder = join(dir, "record-link.sh");
  writeFileSync(recorder, `#!/bin/sh\necho "$1" >> '${openedLinks}'\n`);
  chmodSync(recorder, 0o755);
  mkdirSync(join(dir, "data", "applications"), { recursive: true });
  writeFileSync(join(dir, "data", "applications", "record-link.desktop"),
    `[Desktop Entry]\nType=Application\nName=Link recorder\nExec=${recorder} %u\nMimeType=x-scheme-handler/http;x-scheme-handler/https;x-scheme-handler/mailto;\n`);
  mkdirSync(join(dir, "config"), { recursive: true });
  writeFileSync(join(dir, "config", "mimeapps.list"),
    "[Default Applications]\nx-scheme-handler/http=record-link.desktop\nx-scheme-handler/https=record-link.desktop\nx-scheme-handler/mailto=record-link.desktop\n");
}

let app;
let driver, path, present, until, press, textOf, settle, go, show, setTheme;
const launch = async () => {
  app = await launchApp(appPath, {
    home,
    prepare,
    // A display of its own: the journeys type into the real file dialogs and picture the whole screen.
    ownDisplay: true,
    args: [provider.endpointsArgument({ groqBaseUrl: `${provider.base}/groq/openai/v1` })],
  });
  ({ driver, path, present, until, press, textOf, settle, go, show, setTheme } = driving(app));
  await until(() => present("tables-home"), "the tables home");
  await until(() => driver.executeScript("return !!window.__ORVELLE_AUTOMATION__"), "the automation endpoints");
};

before(async () => {
  provider = await startFakeProvider();
  fixtureBase = await listen(fixtureServer);
  await launch();
});
after(async () => {
  await app?.stop();
  provider.close();
  fixtureServer.close();
  rmSync(home, { recursive: true, force: true });
});

const js = (script, ...args) => driver.executeScript(script, ...args);
const rows = () => js("return [...document.querySelectorAll('[data-testid=chat-row] button[title]')].map((b) => b.textContent)");
const messages = () => js("return [...document.querySelectorAll('[data-testid=message]')].map((m) => ({ user: m.dataset.user === 'true', type: m.dataset.type, text: m.querySelector('[data-testid=message-body]').innerText }))");
/** Rows of the app's own store, read through its SQL facility. */
const storeRows = (query, values = []) => js("return window.__ORVELLE__.invoke('sql:select', { db: 'sqlite:orvelle_local.db', query: arguments[0], values: arguments[1] })", query, values);
const toasts = () => js("return [...document.querySelectorAll('[data-sonner-toast]')].map((t) => t.innerText)");
const typeAndSend = async (message) => {
  const box = await driver.findElement(By.css("textarea[aria-label=Message]"));
  await until(async () => (await box.getAttribute("disabled")) === null, "the input free");
  await box.sendKeys(message, Key.ENTER);
};
const openChats = async () => {
  await go("/chats");
  await until(() => present("chat-page"), "the chat page", 20000);
  await settle();
};
const newChat = async () => {
  await driver.findElement(By.xpath("//button[normalize-space()='New Chat']")).click();
  await until(async () => (await messages()).length === 1, "a fresh conversation");
};
const clickDelete = async (title) => {
  await js(`document.querySelector('[aria-label=${JSON.stringify("Delete " + title)}]').click()`);
  await until(() => present("delete-chat"), "the delete question");
  await driver.findElement(By.xpath("//div[@data-testid='delete-chat']//button[normalize-space()='Delete']")).click();
};

const x11 = (cmd, args) => spawnSync(cmd, args, { env: { ...process.env, DISPLAY: app.display }, timeout: 20000 }).stdout.toString();
const currentLabel = async () => "webview-" + (await js("return JSON.parse(localStorage.getItem('chat-storage')).state.currentChatId"));
/** The view window's rectangle on the screen, or null while it is not shown. */
const viewRect = (label) => {
  const ids = x11("xdotool", ["search", "--onlyvisible", "--name", `^${label}$`]).trim().split("\n").filter(Boolean);
  if (ids.length !== 1) return null;
  const info = x11("xwininfo", ["-id", ids[0]]);
  const num = (re) => Number(info.match(re)[1]);
  return { x: num(/Absolute upper-left X:\s+(-?\d+)/), y: num(/Absolute upper-left Y:\s+(-?\d+)/), width: num(/Width:\s+(\d+)/), height: num(/Height:\s+(\d+)/) };
};
/** The region's rectangle on the screen, as the page and the host see it. */
const regionRect = async () => {
  const origin = await js("return window.__ORVELLE__.invoke('window:content_origin')");
  const r = await js("return document.querySelector('[data-testid=browser-region]').getBoundingClientRect().toJSON()");
  return { x: origin.x / origin.scale + r.left, y: origin.y / origin.scale + r.top, width: r.width, height: r.height };
};
const covers = async (label) => {
  const view = viewRect(label);
  const region = await regionRect();
  return view !== null && ["x", "y", "width", "height"].every((k) => Math.abs(view[k] - region[k]) <= 1);
};

/** Puts `file` into the open dialog titled `title` (the real GTK file dialog) and accepts it. */
const pickFile = async (title, file) => {
  await until(async () => x11("xdotool", ["search", "--onlyvisible", "--name", `^${title}$`]).trim() !== "", "the file dialog", 15000);
  // Real key events to the focused dialog (events sent to a window directly are ignored by GTK); the
  // dialog may still be settling, so the path is typed again while it stays open.
  const pause = (ms) => new Promise((r) => setTimeout(r, ms));
  for (let attempt = 0; attempt < 4 && !(await present("file-chip")); attempt++) {
    const dialog = x11("xdotool", ["search", "--onlyvisible", "--name", `^${title}$`]).trim().split("\n")[0];
    if (!dialog) break;
    await pause(700);
    x11("xdotool", ["windowfocus", "--sync", dialog]);
    await pause(300);
    x11("xdotool", ["key", "ctrl+l"]);
    await pause(300);
    x11("xdotool", ["key", "ctrl+a"]);
    x11("xdotool", ["type", "--delay", "5", file]);
    await pause(300);
    x11("xdotool", ["key", "Return"]);
    await pause(1500);
  }
  await until(() => present("file-chip"), "the file chip", 15000);
  // A select-all typed while the dialog was still taking the keyboard may have reached the page.
  await js("getSelection().removeAllRanges()");
};

const FIXTURE_RGB = [0, 160, 0];
const near = (a, b, tolerance = 3) => a.every((v, i) => Math.abs(v - b[i]) <= tolerance);
/**
 * A picture of the whole screen (saved as `name`): inside the region the view shows the fixture page's
 * colour edge to edge; just outside it, above and to the left, the app's own surface in its theme.
 */
const viewColours = async (name) => {
  const file = join(outputDir, `${name}.png`);
  mkdirSync(outputDir, { recursive: true });
  const shot = spawnSync(process.env.ORVELLE_ROOT_SCREENSHOT, [file], { env: { ...process.env, DISPLAY: app.display }, encoding: "utf8", timeout: 20000 });
  assert.equal(shot.status, 0, `screenshot: ${shot.stderr}`);
  const png = readPng(file);
  const r = await regionRect();
  const inside = {
    centre: [r.x + r.width / 2, r.y + r.height / 2],
    "top right": [r.x + r.width - 3, r.y + 3],
    "bottom left": [r.x + 3, r.y + r.height - 3],
    "bottom right": [r.x + r.width - 3, r.y + r.height - 3],
  };
  for (const [where, [x, y]] of Object.entries(inside))
    assert.ok(near(png.at(x, y), FIXTURE_RGB), `${name}: the view's ${where} shows ${png.at(x, y)}, not the page's colour`);
  const dark = await js("return document.documentElement.classList.contains('dark')");
  const outside = { left: [r.x - 6, r.y + r.height / 2], above: [r.x + r.width / 2, r.y - 6] };
  for (const [where, [x, y]] of Object.entries(outside)) {
    const rgb = png.at(x, y);
    const light = (rgb[0] + rgb[1] + rgb[2]) / 3;
    assert.ok(!near(rgb, FIXTURE_RGB, 40), `${name}: the page's colour spills ${where} of the region`);
    assert.ok(dark ? light < 80 : light > 200, `${name}: ${where} of the region ${rgb} is not the ${dark ? "dark" : "light"} theme`);
  }
};

test("8. sidebar: New Chat adds no row, the key adds Untitled Chat at once, delete resets the open chat", async () => {
  await openChats();
  assert.deepEqual(await rows(), []);
  assert.ok((await textOf("chat-list")).includes("No chats yet"));
  const welcome = await messages();
  assert.equal(welcome.length, 1);
  assert.ok(welcome[0].text.startsWith("Hello! 👋 I'm your AI assistant, ready to help you work with data."));
  await lookCheck(driver, "chat-page", { layout: "wide" });
  await newChat();
  assert.deepEqual(await rows(), []);
  await press([Key.CONTROL], "n");
  await until(async () => (await rows()).join() === "Untitled Chat", "the new row");
  assert.deepEqual((await storeRows("SELECT title FROM chats")).map((r) => r.title), ["Untitled Chat"]);
  assert.equal(await js("return document.querySelector('[data-testid=chat-row] button[aria-current=true]')?.title"), "Untitled Chat");
  await js("document.querySelector('[aria-label=\"Delete Untitled Chat\"]').click()");
  await until(() => present("delete-chat"), "the delete question");
  await lookCheck(driver, "chat-delete", { layout: "wide" });
  await driver.findElement(By.xpath("//div[@data-testid='delete-chat']//button[normalize-space()='Delete']")).click();
  await until(async () => (await rows()).length === 0, "the row gone");
  assert.deepEqual(await storeRows("SELECT id FROM chats"), [], "the chat gone from the store");
  assert.equal(await textOf("chat-title"), "Untitled Chat");
});

test("1. browse and extract: live steps, the view over its region, a stored table, title and emoji; restart restores the chat", async () => {
  await openChats();
  await newChat();
  const final = gate();
  const page = `${fixtureBase}/fruit.html`;
  provider.titles.push(text(JSON.stringify({ title: "Fruit prices", emoji: "🍎" })));
  provider.loop.push(
    call("goto", { url: page }),
    call("evaluate", { script: "(() => { return [...document.querySelectorAll('tr')].map((r) => [...r.cells].map((c) => c.textContent)); })()" }),
    call("generate_table", { content_source: "evaluate_result" }),
    text(JSON.stringify({ name: "Fruit prices", columns: ["Fruit", "Price"], rows: [["Apple", 1.5], ["Pear", 2]] })),
    { ...text("## Fruit prices\n\n| Fruit | Price |\n|---|---|\n| Apple | 1.5 |\n| Pear | 2 |"), hold: final.hold },
  );
  await typeAndSend(`Get the fruit prices from ${page}`);
  // Live: the running answer carries the steps so far, and the table shows as it arrives.
  await until(async () => (await messages()).at(-1)?.type === "reasoning", "live reasoning steps", 30000);
  await until(async () => (await js("return [...document.querySelectorAll('[role=tab]')].map((t) => t.textContent)")).includes("Fruit prices"), "the new table selected", 30000);
  await until(() => js("return document.querySelector('[data-testid=chat-title]')?.textContent === 'Fruit prices'"), "the title");
  await lookCheck(driver, "chat-running", { layout: "wide" });

  // The browser view lies exactly over the Web tab's region.
  await driver.findElement(By.xpath("//button[normalize-space()='Web']")).click();
  await until(() => js("return document.querySelector('[data-testid=browser-panel]')?.dataset.state === 'placed'"), "the view placed", 20000);
  await settle();
  const origin = await js("return window.__ORVELLE__.invoke('window:content_origin')");
  const region = await js("return document.querySelector('[data-testid=browser-region]').getBoundingClientRect().toJSON()");
  const label = "webview-" + (await js("return JSON.parse(localStorage.getItem('chat-storage')).state.currentChatId"));
  const found = spawnSync("xdotool", ["search", "--onlyvisible", "--name", `^${label}$`], { env: { ...process.env, DISPLAY: app.display } }).stdout.toString().trim().split("\n").filter(Boolean);
  assert.equal(found.length, 1, "one visible view window");
  const info = spawnSync("xwininfo", ["-id", found[0]], { env: { ...process.env, DISPLAY: app.display } }).stdout.toString();
  const num = (re) => Number(info.match(re)[1]);
  const rect = { x: num(/Absolute upper-left X:\s+(-?\d+)/), y: num(/Absolute upper-left Y:\s+(-?\d+)/), width: num(/Width:\s+(\d+)/), height: num(/Height:\s+(\d+)/) };
  const expected = { x: origin.x / origin.scale + region.left, y: origin.y / origin.scale + region.top, width: region.width, height: region.height };
  for (const k of ["x", "y", "width", "height"]) assert.ok(Math.abs(rect[k] - expected[k]) <= 1, `${label} ${k}: ${rect[k]} vs ${expected[k]}`);
  await viewColours("chat-web-screen-light");
  await lookCheck(driver, "chat-web", { layout: "wide" });

  final.open();
  await until(async () => (await messages()).at(-1)?.text.startsWith("Fruit prices"), "the answer", 30000);
  const steps = await js("return [...document.querySelectorAll('[data-testid=reasoning-steps]')].at(-1).innerText");
  assert.ok(steps.includes("Reasoning Steps (6)"), steps);
  assert.ok(!steps.includes("Success: false"), "every tool call worked: " + steps);
  const answer = await js("return [...document.querySelectorAll('[data-testid=message]')].at(-1).querySelector('[data-testid=message-body] table') !== null");
  assert.equal(answer, true, "the Markdown table rendered");
  assert.equal(await textOf("header-title"), "🍎Fruit prices");
  await until(async () => (await rows()).join() === "🍎Fruit prices", "the titled row").catch(async (e) => {
    throw new Error(`${e.message}: ${JSON.stringify(await rows())}`);
  });
  // The list scrolls smoothly to its end after the answer and measures its rows: once at rest, the
  // follow-up is in view under the answer.
  const followUp = "[...document.querySelectorAll('button')].find((b) => b.textContent === 'Analyze with SQL')";
  await until(async () => {
    const a = await js(`return ${followUp}?.getBoundingClientRect().toJSON()`);
    await settle();
    const b = await js(`return ${followUp}?.getBoundingClientRect().toJSON()`);
    return !!a && !!b && a.top === b.top && b.bottom <= (await js("return innerHeight"));
  }, "the follow-up at rest in view");
  await js(`${followUp}.click()`);
  await until(() => js("return JSON.parse(localStorage.getItem('preview-storage')).state.previewType === 'table'"), "the table tab");
  // The follow-up opens the SQL query builder on the chat's table.
  await until(() => present("sql-builder"), "the SQL query builder", 20000).catch(async (e) => {
    // Seen now and then under load: the app's error screen ("Maximum update depth exceeded").
    throw new Error(`${e.message}: ${await js("return document.body.innerText.slice(0, 300)")}`);
  });
  await driver.findElement(By.css("[data-testid=sql-builder] button[aria-label=Close]")).click();
  await until(async () => !(await present("sql-builder")), "the builder closed");
  await lookCheck(driver, "chat-answer", { layout: "wide" });
  const before = await messages();

  // Restart on the same data: the open chat comes back, and opened from the list it is the same.
  await app.stop();
  await launch();
  await openChats();
  assert.deepEqual((await messages()).map((m) => m.text), before.map((m) => m.text));
  await newChat();
  await driver.findElement(By.css("[data-testid=chat-row] button[title='Fruit prices']")).click();
  await until(async () => (await messages()).length === before.length - 1, "the stored chat");
  assert.deepEqual((await messages()).map((m) => m.text), before.slice(1).map((m) => m.text), "no welcome in a loaded chat");
  await until(async () => (await js("return [...document.querySelectorAll('[role=tab]')].map((t) => t.textContent)")).includes("Fruit prices"), "its table");
});

test("6. panel: the view follows resizes and moves, hides on another tab, page or reload, and comes back", async () => {
  try {
    await openChats();
    await newChat();
    provider.titles.push(text(JSON.stringify({ title: "Panel" })));
    provider.loop.push(call("goto", { url: `${fixtureBase}/fruit.html` }), text("Opened the page"));
    await typeAndSend(`Open ${fixtureBase}/fruit.html`);
    await until(async () => (await messages()).at(-1)?.text.startsWith("Opened the page"), "the answer", 30000);
    await driver.findElement(By.xpath("//button[normalize-space()='Web']")).click();
    const label = await currentLabel();
    await until(() => covers(label), "the view over the region", 15000);
    await driver.manage().window().setRect({ width: 1100, height: 720 });
    await until(() => covers(label), "the view after a resize", 15000);
    await driver.manage().window().setRect({ x: 60, y: 40 });
    await until(() => covers(label), "the view after a move", 15000);
    // Below the panel's breakpoint the region has no size: no placement, the view hidden.
    await driver.manage().window().setRect({ width: 700, height: 720 });
    await until(async () => viewRect(label) === null, "the view hidden in a narrow window");
    await driver.manage().window().setRect({ width: 1100, height: 720 });
    await until(() => covers(label), "the view back in a wide window", 15000);
    // The other theme: the app changes around the view, which keeps its page's own colours.
    const toggleTheme = async (to) => {
      await driver.findElement(By.css("[data-testid=account-button]")).click();
      // The account button's tooltip may still lie over the menu.
      await until(() => present("account-menu"), "the account menu");
      await js(`[...document.querySelectorAll('[data-testid=account-menu] [role=menuitem]')].find((b) => b.textContent.trim() === ${JSON.stringify(to)}).click()`);
      await until(() => js(`return document.documentElement.classList.contains('dark') === ${to === "Dark mode"}`), to);
      await until(() => covers(label), `the view in ${to}`, 15000);
      await settle();
    };
    await toggleTheme("Dark mode");
    await viewColours("chat-web-screen-dark");
    await toggleTheme("Light mode");
    await viewColours("chat-web-screen-light-again");
    await driver.findElement(By.xpath("//button[normalize-space()='Tips']")).click();
    await until(async () => viewRect(label) === null, "the view hidden on another tab");
    await driver.findElement(By.xpath("//button[normalize-space()='Web']")).click();
    await until(() => covers(label), "the view back", 15000);
    await go("/tables");
    await until(async () => viewRect(label) === null, "the view hidden on the tables page");
    await openChats();
    await until(() => covers(label), "the view back on the chat page", 15000);
    await js("location.reload()");
    await until(() => present("tables-home").then((t) => t || present("chat-page")), "the page after reload", 20000);
    await until(async () => viewRect(label) === null, "the view hidden after a reload");
  } finally {
    // The later journeys and their screenshots expect the usual window.
    await driver.manage().window().setRect({ x: 0, y: 0, width: 1280, height: 800 });
    await until(() => js("return innerWidth === 1280 && innerHeight === 800"), "the window back at 1280x800");
  }
});

test("2. attachment: a picked IMG_1.JPG outside Downloads goes inline as image/jpeg with its name, once", async () => {
  const pictures = join(home, "Pictures");
  mkdirSync(pictures, { recursive: true });
  const jpeg = Buffer.from([0xff, 0xd8, 0xff, 0xe0, 0x00, 0x10, 0x4a, 0x46, 0x49, 0x46, 0x00, 0xff, 0xd9]);
  writeFileSync(join(pictures, "IMG_1.JPG"), jpeg);
  await openChats();
  await newChat();
  await driver.findElement(By.css("button[aria-label='Upload file']")).click();
  await driver.findElement(By.xpath("//button[@role='menuitem' and normalize-space()='Image']")).click();
  await pickFile("Select Image", join(pictures, "IMG_1.JPG"));
  assert.ok((await textOf("file-chip")).includes("IMG_1.JPG"));
  await lookCheck(driver, "chat-attachment", { layout: "wide" });
  const before = provider.requests.length;
  provider.titles.push(text(JSON.stringify({ title: "Receipt" })));
  provider.loop.push(text("A receipt"), text("Plain answer"));
  await driver.findElement(By.xpath("//button[normalize-space()='Extract table data']")).click();
  await until(async () => (await messages()).at(-1)?.text.startsWith("A receipt"), "the answer", 30000);
  const sent = provider.requests.slice(before).filter((r) => !r.title).map((r) => JSON.parse(r.body));
  const turn = sent[0].contents.at(-1);
  assert.deepEqual(turn.parts.slice(0, 2), [{ text: "Extract table data from this image" }, { text: "Filename: IMG_1.JPG" }]);
  assert.deepEqual(turn.parts[2].inlineData, { mimeType: "image/jpeg", data: jpeg.toString("base64") });
  assert.equal(await present("file-chip"), false);
  await typeAndSend("And without the file?");
  await until(async () => (await messages()).at(-1)?.text.startsWith("Plain answer"), "the plain answer", 30000);
  const plain = JSON.parse(provider.requests.filter((r) => !r.title).at(-1).body).contents.at(-1);
  assert.deepEqual(plain.parts, [{ text: "And without the file?" }]);
});

test("2. PDF with Groq: the adapter refuses the file before any loop request, the error is stored; Groq answers plain text", async () => {
  const documents = join(home, "Documents");
  mkdirSync(documents, { recursive: true });
  const pdf = join(documents, "Report.PDF");
  writeFileSync(pdf, "%PDF-1.4\n1 0 obj << /Type /Catalog >> endobj\ntrailer << /Root 1 0 R >>\n%%EOF\n");
  await js("window.__ORVELLE_AUTOMATION__.settings({ textGenerationProvider: 'groq', groqApiKey: 'test-groq-key' })");
  try {
    await openChats();
    await newChat();
    await driver.findElement(By.css("button[aria-label='Upload file']")).click();
    await driver.findElement(By.xpath("//button[@role='menuitem' and normalize-space()='PDF']")).click();
    await pickFile("Select PDF", pdf);
    assert.ok((await textOf("file-chip")).includes("Report.PDF"));
    const before = provider.requests.length;
    provider.titles.push(groqText(JSON.stringify({ title: "Quarterly report", emoji: "📄" })));
    await driver.findElement(By.xpath("//button[normalize-space()='Summarize']")).click();
    const failure = "Sorry, I encountered an error while processing your request: ";
    await until(async () => (await messages()).at(-1)?.text.startsWith(failure), "the error message", 30000);
    assert.ok((await messages()).at(-1).text.includes("Non-image file content parts"), (await messages()).at(-1).text);
    await until(async () => (await rows()).includes("📄Quarterly report"), "the title from Groq", 30000);
    // Only the title request reached the fake, in Groq's form with the user's key.
    const sent = provider.requests.slice(before);
    assert.deepEqual(sent.map((r) => [r.path, r.title]), [["/groq/openai/v1/chat/completions", true]]);
    assert.equal(sent[0].authorization, "Bearer test-groq-key");
    assert.equal(await js("return document.querySelector('textarea[aria-label=Message]').disabled"), false);
    assert.equal(await present("file-chip"), false);
    await lookCheck(driver, "chat-groq-pdf", { layout: "wide" });

    // Stored: opened from the list, the question with its file and the error message.
    await newChat();
    await driver.findElement(By.css("[data-testid=chat-row] button[title='Quarterly report']")).click();
    await until(async () => (await messages()).length === 2, "the stored chat");
    const stored = await messages();
    assert.deepEqual(stored.map((m) => [m.user, m.type]), [[true, "text_file"], [false, "text"]]);
    // The file is listed under the text as a numbered list ("1. Report.PDF").
    assert.equal(stored[0].text.trim(), "Summarize this pdf\nReport.PDF");
    assert.equal(await js("return document.querySelector('[data-testid=message] [data-testid=message-body] ol')?.textContent.trim()"), "Report.PDF");
    assert.ok(stored[1].text.startsWith(failure) && stored[1].text.includes("Non-image file content parts"));

    // The same chat goes on with Groq: a plain message is sent and answered in Groq's wire format.
    provider.loop.push(groqText("Groq answers in plain text"));
    await typeAndSend("Say hello");
    await until(async () => (await messages()).at(-1)?.text.startsWith("Groq answers in plain text"), "Groq's answer", 30000);
    const loop = provider.requests.at(-1);
    assert.equal(loop.path, "/groq/openai/v1/chat/completions");
    const body = JSON.parse(loop.body);
    assert.equal(body.model, "moonshotai/kimi-k2-instruct-0905");
    assert.deepEqual(body.messages.at(-1), { role: "user", content: "Say hello" });
    // The message with the file is not part of the history.
    assert.ok(!body.messages.some((m) => JSON.stringify(m).includes("Report.PDF")));
  } finally {
    await js("window.__ORVELLE_AUTOMATION__.settings({ textGenerationProvider: 'gemini', geminiApiKey: 'test-key' })");
  }
});

test("3. Stop: the input is free at once, the next answer takes its place, the stopped one lands under its question", async () => {
  await openChats();
  await newChat();
  const first = gate();
  provider.titles.push(text(JSON.stringify({ title: "Stopped" })));
  provider.loop.push({ ...text("Answer 1"), hold: first.hold }, text("Answer 2"));
  await typeAndSend("Question 1");
  await until(() => present("chat-input").then(() => js("return !!document.querySelector('button[aria-label=\"Stop processing\"]')")), "the stop button");
  await driver.findElement(By.css("button[aria-label='Stop processing']")).click();
  assert.equal(await js("return document.querySelector('textarea[aria-label=Message]').disabled"), false);
  await typeAndSend("Question 2");
  await until(async () => (await messages()).some((m) => m.text.startsWith("Answer 2")), "answer 2", 30000);
  first.open();
  await until(async () => (await messages()).some((m) => m.text.startsWith("Answer 1")), "answer 1", 30000);
  const texts = async () => (await messages()).slice(1).map((m) => m.text.trim());
  assert.deepEqual(await texts(), ["Question 1", "Answer 1", "Question 2", "Answer 2"]);
  await lookCheck(driver, "chat-stopped", { layout: "wide" });
  await app.stop();
  await launch();
  await openChats();
  await driver.findElement(By.css("[data-testid=chat-row] button[title='Stopped']")).click();
  await until(async () => (await messages()).length === 4, "the stopped chat");
  // A loaded chat has no welcome message.
  const stored = (await messages()).map((m) => m.text.trim());
  assert.ok(!stored.includes("Processing..."));
  assert.deepEqual(stored, ["Question 1", "Answer 1", "Question 2", "Answer 2"]);
});

test("4. two chats: B opens unchanged while A runs, A's view is hidden, A's late title renames A only", async () => {
  await openChats();
  await newChat();
  await typeAndSend("B's question");
  provider.loop.push(text("B's answer"));
  provider.titles.push(text(JSON.stringify({ title: "Chat B" })));
  await until(async () => (await rows()).includes("Chat B"), "chat B titled", 30000);
  await newChat();
  const answer = gate();
  const title = gate();
  provider.titles.push({ ...text(JSON.stringify({ title: "Chat A" })), hold: title.hold });
  provider.loop.push(call("goto", { url: `${fixtureBase}/fruit.html` }), { ...text("A's answer"), hold: answer.hold });
  await typeAndSend(`Open ${fixtureBase}/fruit.html for A`);
  await driver.findElement(By.xpath("//button[normalize-space()='Web']")).click();
  const a = await currentLabel();
  await until(() => covers(a), "A's view over the region", 30000);
  await driver.findElement(By.css("[data-testid=chat-row] button[title='Chat B']")).click();
  await until(async () => (await textOf("chat-title")) === "Chat B", "chat B open");
  assert.deepEqual((await messages()).map((m) => m.text.trim()), ["B's question", "B's answer"]);
  await until(async () => viewRect(a) === null, "A's view hidden");
  await driver.findElement(By.xpath("//button[normalize-space()='Web']")).click();
  await until(async () => (await textOf("browser-region")).includes("Browser agent not running"), "B's empty panel");
  title.open();
  answer.open();
  await until(async () => (await rows()).includes("Chat A"), "A's late title", 30000);
  assert.equal(await textOf("chat-title"), "Chat B");
  assert.deepEqual((await messages()).map((m) => m.text.trim()), ["B's question", "B's answer"]);
});

test("5. errors: no provider, a missing key, a provider's 400", async () => {
  await openChats();
  await newChat();
  await js("window.__ORVELLE_AUTOMATION__.settings({ textGenerationProvider: null })");
  await typeAndSend("Hello without a provider");
  await until(async () => (await toasts()).some((t) => t.includes("Text generation provider not configured")), "the provider notification");
  const sent = provider.requests.length;
  await lookCheck(driver, "chat-no-provider", { layout: "wide" });
  await driver.findElement(By.xpath("//button[normalize-space()='Go to Account']")).click();
  await until(async () => (await path()) === "/account", "the account page");
  assert.equal(provider.requests.length, sent);
  await openChats();
  assert.equal((await messages()).at(-1).text.trim(), "Hello without a provider");
  assert.equal((await storeRows("SELECT content FROM chat_messages WHERE content = $1", ["Hello without a provider"])).length, 1, "the message stored");

  await js("window.__ORVELLE_AUTOMATION__.settings({ textGenerationProvider: 'openai', openaiApiKey: null })");
  await typeAndSend("Hello without a key");
  await until(async () => (await toasts()).some((t) => t.includes("OpenAI API key not configured")), "the key notification");

  await js("window.__ORVELLE_AUTOMATION__.settings({ textGenerationProvider: 'gemini', geminiApiKey: 'test-key' })");
  provider.loop.push({ status: 400, body: { error: { code: 400, message: "Request contains an invalid argument.", status: "INVALID_ARGUMENT" } } });
  await typeAndSend("Now with a broken request");
  await until(async () => (await messages()).at(-1)?.text.startsWith("Sorry, I encountered an error while processing your request: "), "the error message", 30000);
  await until(async () => (await toasts()).some((t) => t.includes("Agent encountered an error")), "the agent notification");
  assert.equal(await js("return document.querySelector('textarea[aria-label=Message]').disabled"), false);
});

test("7. a hostile answer: nothing runs, no image is fetched, a link goes to the system browser", async () => {
  await openChats();
  await newChat();
  provider.titles.push(text(JSON.stringify({ title: "Hostile" })));
  provider.loop.push(text([
    `<img src="${fixtureBase}/pixel.png" onerror="window.__pwned = 1">`,
    `![chart](${fixtureBase}/track.png?secret=1)`,
    "[run](javascript:window.__pwned=2)",
    "<script>window.__pwned = 3</script>",
    `[the docs](https://docs.example.test/page)`,
    "- [x] done",
  ].join("\n\n")));
  await typeAndSend("Say something");
  await until(async () => (await messages()).at(-1)?.text.includes("the docs"), "the hostile answer", 30000);
  await settle();
  const body = "[...document.querySelectorAll('[data-testid=message]')].at(-1).querySelector('[data-testid=message-body]')";
  assert.equal(await js(`return ${body}.querySelectorAll('img, script, iframe').length`), 0);
  assert.equal(await js("return window.__pwned"), null);
  assert.equal(await js(`return [...${body}.querySelectorAll('a')].map((a) => a.getAttribute('href')).join()`), `${fixtureBase}/track.png?secret=1,https://docs.example.test/page`);
  assert.equal(await js(`return ${body}.querySelector('input[type=checkbox]').disabled`), true);
  await lookCheck(driver, "chat-hostile", { layout: "wide" });
  await js(`[...${body}.querySelectorAll('a')].find((a) => a.textContent === 'the docs').click()`);
  await until(async () => existsSync(openedLinks) && readFileSync(openedLinks, "utf8").includes("https://docs.example.test/page"), "the link at the system browser");
  assert.equal(await js("return location.origin + location.pathname"), "orvelle://localhost/chats");
  assert.deepEqual(fixtureRequests.filter((u) => u.includes("png")), []);
});

test("the chat screens in dark", async () => {
  await setTheme("dark");
  await openChats();
  await lookCheck(driver, "chat-page", { layout: "wide" });
  await driver.findElement(By.css("[data-testid=chat-row] button[title='Fruit prices']")).click();
  await until(async () => (await messages()).some((m) => m.text.startsWith("Fruit prices")), "the stored chat");
  await settle(); // the list's and the tabs' colour transitions
  await lookCheck(driver, "chat-answer", { layout: "wide" });
  await driver.findElement(By.xpath("//button[normalize-space()='Tips']")).click();
  await settle();
  await lookCheck(driver, "chat-tips", { layout: "wide" });
  await setTheme("light");
  await openChats();
  await driver.findElement(By.xpath("//button[normalize-space()='Tips']")).click();
  await settle();
  await lookCheck(driver, "chat-tips", { layout: "wide" });
});
