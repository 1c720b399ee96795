// Start-up with stored secrets (see startup_secrets.sh): exec to the tables home interactive, read from
// the page's own clock at its first commit, with three provider keys and a signed-in user's token stored
// (sealed by the app itself: the keys set through its settings store, the token by a sign-in link
// against a fake service), against the same start with nothing stored. Plain starts, no automation,
// alternating between the two data folders; each folder's first start is not counted.
import { spawn } from "node:child_process";
import { mkdirSync, mkdtempSync, rmSync } from "node:fs";
import { createServer } from "node:http";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { createInterface } from "node:readline";
import { launchApp, startSessionBus } from "../tests/e2e/harness.mjs";

const appPath = process.env.ORVELLE_APP;
const runs = Number(process.env.STARTUP_SECRETS_RUNS ?? 21);
const pause = (ms) => new Promise((r) => setTimeout(r, ms));
const median = (values) => [...values].sort((a, b) => a - b)[values.length >> 1];

const work = mkdtempSync(join(tmpdir(), "orvelle-bench-secrets-"));
const homes = { none: join(work, "none"), secrets: join(work, "secrets") };
for (const home of Object.values(homes)) mkdirSync(home);

// The service's verify call, answered on the loopback, for the sign-in that stores the token.
const service = createServer((req, res) => {
  const body = req.url === "/api/auth/verify" ? { valid: true } : { success: false, error: "not here" };
  res.writeHead(200, { "content-type": "application/json" }).end(JSON.stringify(body));
});
// The app reaches the loopback on port 3000 only; a test may hold it for a moment.
for (let attempt = 0; ; attempt++) {
  try {
    await new Promise((resolve, reject) => service.once("error", reject).listen(3000, "127.0.0.1", resolve));
    break;
  } catch (error) {
    if (error.code !== "EADDRINUSE" || attempt >= 120) throw error;
    await pause(500);
  }
}
const serviceBase = "http://127.0.0.1:3000";

const payload = Buffer.from(JSON.stringify({ email: "ada@example.test", name: "Ada Lovelace", exp: 4102444800 })).toString("base64url");
const token = `eyJhbGciOiJIUzI1NiJ9.${payload}.c2ln`;
const keys = { geminiApiKey: "AIza-bench-gemini", openaiApiKey: "sk-bench-openai", groqApiKey: "gsk_bench_groq", textGenerationProvider: "gemini" };

/** The secrets stored the app's own way, then read back by a second start to be sure they open. */
async function storeSecrets(home) {
  const args = [`--automation-endpoints=${JSON.stringify({ serviceApiBase: serviceBase, settings: keys })}`];
  let app = await launchApp(appPath, { home, args, files: [`orvelle://auth/callback?token=${token}`] });
  const sealedCount = () =>
    app.driver.executeScript(
      "return ['api-keys-storage', 'user-storage'].map((k) => (localStorage.getItem(k) ?? '').split('\"v1:').length - 1).reduce((a, b) => a + b, 0)",
    );
  await app.waitFor(async () => (await sealedCount()) === 5, 30000, "three keys and the token sealed in two records");
  await app.stop();
  app = await launchApp(appPath, { home });
  try {
    await app.waitFor(async () => (await sealedCount()) === 5, 20000, "the sealed records after a restart");
    const sealed = await app.driver.executeScript("return JSON.parse(localStorage.getItem('api-keys-storage')).state.groqApiKey");
    const opened = await app.driver.executeAsyncScript(
      "const done = arguments[arguments.length - 1]; window.__ORVELLE__.invoke('secrets:unprotect', { value: arguments[0] }).then(done, (e) => done(String(e)))",
      sealed,
    );
    if (opened !== keys.groqApiKey) throw new Error(`the stored key does not open: ${opened}`);
  } finally {
    await app.stop();
  }
}

// One display for the measured starts, and for each folder a session bus with its keyring unlocked,
// as a desktop session has.
function startDisplay() {
  if (process.env.DISPLAY) return { display: process.env.DISPLAY, stop() {} };
  const n = 400 + Math.floor(Math.random() * 200);
  const xvfb = spawn("Xvfb", [`:${n}`, "-screen", "0", "1600x1000x24", "-nolisten", "tcp"], { stdio: "ignore" });
  return { display: `:${n}`, stop: () => xvfb.kill() };
}

/** One plain start: milliseconds from exec to the page's ready mark; the app is then ended. */
async function timedStart(home, bus, display) {
  const env = {
    ...process.env,
    DISPLAY: display,
    DBUS_SESSION_BUS_ADDRESS: bus.address,
    HOME: home,
    XDG_DATA_HOME: join(home, "data"),
    XDG_CONFIG_HOME: join(home, "config"),
    XDG_CACHE_HOME: join(home, "cache"),
    // The stored token is synced with the service when the window gains focus; a proxy that answers
    // nothing keeps a benchmark from reaching the real service.
    https_proxy: "http://127.0.0.1:9",
    http_proxy: "http://127.0.0.1:9",
  };
  const start = performance.timeOrigin + performance.now();
  const child = spawn(appPath, [], { env, stdio: ["ignore", "pipe", "ignore"] });
  const exited = new Promise((r) => child.on("exit", r));
  const ready = await new Promise((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error("no ready line in 60 s")), 60000);
    createInterface({ input: child.stdout }).on("line", (line) => {
      // "User interface ready <ms> ms after navigation start (<epoch ms of navigation start>)"
      const m = line.match(/User interface ready (\d+) ms after navigation start \((\d+)\)/);
      if (m) {
        clearTimeout(timer);
        resolve(Number(m[2]) + Number(m[1]));
      }
    });
  });
  // The start-up tasks (the settings opened among them) finish before the app is ended.
  await pause(1500);
  child.kill("SIGTERM");
  await exited;
  return ready - start;
}

const display = startDisplay();
const buses = {};
try {
  await storeSecrets(homes.secrets);
  service.close();
  const times = { none: [], secrets: [] };
  for (const kind of ["none", "secrets"]) buses[kind] = await startSessionBus(homes[kind]);
  for (let i = -1; i < runs; i++) {
    for (const kind of i % 2 ? ["none", "secrets"] : ["secrets", "none"]) {
      const ms = await timedStart(homes[kind], buses[kind], display.display);
      if (i >= 0) times[kind].push(ms);
    }
  }
  const a = median(times.secrets);
  const b = median(times.none);
  console.log(`${"start-up with stored secrets (medians of " + runs + ")"}`.padEnd(46) + ` ${"secrets".padStart(10)} ${"none".padStart(10)} ${"ratio".padStart(8)}`);
  console.log(`${"exec to tables home interactive".padEnd(46)} ${a.toFixed(0).padStart(7)} ms ${b.toFixed(0).padStart(7)} ms ${(a / b).toFixed(2).padStart(8)}  (goal <= 1.05)`);
  // Starts side by side share the machine's load of the moment: the median of each pair's ratio.
  const paired = median(times.secrets.map((t, i) => t / times.none[i]));
  console.log(`${"the same, median of the paired ratios".padEnd(46)} ${"".padStart(10)} ${"".padStart(10)} ${paired.toFixed(2).padStart(8)}`);
} finally {
  for (const bus of Object.values(buses)) bus.stop();
  display.stop();
  service.close();
  rmSync(work, { recursive: true, force: true });
}
