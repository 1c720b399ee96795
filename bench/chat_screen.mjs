// Figures for the chat page in the real application (see chat_screen.sh): opening a 1,000-message chat
// against a 20-message one, and a progress report painted with each open. The chats are made through
// the store layer (ui/bench/chatData.bench.ts). Times are taken in the page: from the click to the
// animation frame that first shows the chat's last message, and from the moment the fake provider's
// answer has arrived to the frame that shows the step it reported.
import { spawnSync } from "node:child_process";
import { createServer } from "node:http";
import { join } from "node:path";
import { driving } from "../tests/e2e/drive.mjs";
import { cors } from "../tests/e2e/fakeProvider.mjs";
import { launchApp } from "../tests/e2e/harness.mjs";

const root = join(import.meta.dirname, "..");
const ROUNDS = 7;
const REPORTS = 8;
const REPORT_GAP_MS = 250;

// A fake Gemini: each loop request is answered after a pause with one tool call that fails at once (a
// script that is not a self-contained function), so every report costs the same outside the screen;
// after REPORTS of them, the answer.
let calls = 0;
const provider = createServer((req, res) => {
  if (req.method === "OPTIONS") return void res.writeHead(204, cors(req)).end();
  req.resume();
  req.on("end", () => {
    const part = ++calls % (REPORTS + 1) === 0 ? { text: "Done" } : { functionCall: { name: "evaluate", args: { script: "1" } } };
    const body = { candidates: [{ content: { role: "model", parts: [part] }, finishReason: "STOP", index: 0 }] };
    setTimeout(() => res.writeHead(200, { "content-type": "application/json", ...cors(req) }).end(JSON.stringify(body)), REPORT_GAP_MS);
  });
});
const providerBase = await new Promise((r) => provider.listen(0, "127.0.0.1", () => r(`http://127.0.0.1:${provider.address().port}`)));

const app = await launchApp(process.env.ORVELLE_APP, {
  ownDisplay: true,
  args: [`--automation-endpoints=${JSON.stringify({ geminiBaseUrl: `${providerBase}/gemini/v1beta`, settings: { textGenerationProvider: "gemini", geminiApiKey: "bench" } })}`],
});
await app.driver.manage().setTimeouts({ script: 120000 });
const { driver, until, present, settle, go } = driving(app);
const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const line = (label, short, long, goal) =>
  console.log(`${label.padEnd(44)} 20: ${short.toFixed(1).padStart(7)} ms   1,000: ${long.toFixed(1).padStart(7)} ms   ratio ${(long / short).toFixed(2).padStart(5)}   goal ≤ ${goal}`);

// Clicks the chat's row and answers the time until a frame shows its last message.
const open = async (title, last) => {
  const time = await driver.executeAsyncScript(`
    const [title, last, done] = arguments;
    const row = document.querySelector('[data-testid=chat-row] button[title="' + title + '"]');
    let start = 0;
    const look = () => {
      const shown = document.querySelector('[data-testid=chat-title]')?.textContent.includes(title) &&
        [...document.querySelectorAll('[data-testid=message-body]')].some((b) => b.textContent.includes(last));
      if (shown) done(performance.now() - start);
      else if (performance.now() - start > 30000)
        done("not shown: title " + document.querySelector('[data-testid=chat-title]')?.textContent + ", bodies " +
          [...document.querySelectorAll('[data-testid=message-body]')].map((b) => b.textContent.slice(0, 30)).join(" | "));
      else requestAnimationFrame(look);
    };
    start = performance.now();
    row.click();
    requestAnimationFrame(look);`, title, last);
  if (typeof time !== "number") throw new Error(`${title}: ${time}`);
  return time;
};

// Sends a message in the open chat and answers, for each progress report, the time from the arrival of
// the provider's answer to the frame that shows the new step count.
const progress = () =>
  driver.executeAsyncScript(`
    const [base, reports, done] = arguments;
    performance.clearResourceTimings();
    const count = () => {
      const heading = [...document.querySelectorAll('[data-testid=message]')].at(-1)?.querySelector('[data-testid=reasoning-steps]');
      return heading ? Number(heading.textContent.match(/Reasoning Steps \\((\\d+)\\)/)?.[1] ?? 0) : 0;
    };
    let seen = 0;
    const times = [];
    const look = () => {
      const n = count();
      if (n > seen) {
        seen = n;
        const answers = performance.getEntriesByType('resource').filter((e) => e.name.startsWith(base));
        times.push(performance.now() - answers.at(-1).responseEnd);
      }
      if (times.length >= reports) done(times); else requestAnimationFrame(look);
    };
    const box = document.querySelector('textarea[aria-label=Message]');
    const set = Object.getOwnPropertyDescriptor(HTMLTextAreaElement.prototype, 'value').set;
    set.call(box, 'Go on');
    box.dispatchEvent(new Event('input', { bubbles: true }));
    box.dispatchEvent(new KeyboardEvent('keydown', { key: 'Enter', bubbles: true }));
    requestAnimationFrame(look);`, providerBase, REPORTS);

try {
  await until(() => present("tables-home"), "the tables home", 30000);
  await until(() => driver.executeScript("return !!window.__ORVELLE_AUTOMATION__"), "the automation endpoints", 30000);
  const made = spawnSync("npx", ["vitest", "run", "--config", "vitest.bench.config.ts", "bench/chatData.bench.ts"], {
    cwd: join(root, "ui"),
    env: { ...process.env, BENCH_CHAT_DB: join(app.dataDir, "orvelle_local.db") },
    encoding: "utf8",
  });
  if (made.status !== 0) throw new Error(`making the chats failed:\n${made.stdout}\n${made.stderr}`);
  await driver.executeScript("location.reload()");
  await until(() => present("tables-home"), "the tables home after reload", 30000);
  await go("/chats");
  await until(() => present("chat-page"), "the chat page", 30000);
  await until(() => driver.executeScript("return document.querySelectorAll('[data-testid=chat-row]').length === 2"), "the two chats", 30000);
  await settle();

  const chats = { short: ["Short chat", "Message 19 with"], long: ["Long chat", "Message 999 with"] };
  const opens = { short: [], long: [] };
  for (let r = 0; r < ROUNDS; r++)
    for (const which of ["long", "short"]) {
      opens[which].push(await open(...chats[which]));
      await settle();
    }
  const paints = { short: [], long: [] };
  for (const which of ["short", "long"]) {
    await open(...chats[which]);
    await settle();
    // The first report also carries the send itself; the others only the report.
    paints[which] = (await progress()).slice(1);
    await until(() => driver.executeScript("return !document.querySelector('button[aria-label=\"Stop processing\"]')"), "the run's end", 60000);
    await settle();
  }
  console.log(`chat page (medians of ${ROUNDS} opens, ${REPORTS - 1} progress reports each)`);
  line("chat open, 20 against 1,000 messages", median(opens.short), median(opens.long), 3);
  line("progress report painted, 20 against 1,000", median(paints.short), median(paints.long), 2);
} finally {
  await app.stop();
  provider.close();
}
