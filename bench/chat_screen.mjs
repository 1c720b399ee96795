// Figures for the chat page in the real application (see chat_screen.sh), each against a reference
// measured in the same run: opening and progress (chat_screen/opening.mjs), scrolling a long chat
// (scrolling.mjs), a 10-iteration agent run (agentRun.mjs), sending with and without a large attachment
// (sending.mjs) and placing the browser view after a resize (placing.mjs). The fake provider of the
// journeys answers on 127.0.0.1; the chats are made through the store layer (ui/bench/chatData.bench.ts).
import { spawnSync } from "node:child_process";
import { join } from "node:path";
import { driving } from "../tests/e2e/drive.mjs";
import { startFakeProvider } from "../tests/e2e/fakeProvider.mjs";
import { launchApp } from "../tests/e2e/harness.mjs";
import { benchAgentRun, startBigPage } from "./chat_screen/agentRun.mjs";
import { benchChats, benchOpening } from "./chat_screen/opening.mjs";
import { benchPlacing } from "./chat_screen/placing.mjs";
import { benchScrolling } from "./chat_screen/scrolling.mjs";
import { benchSending } from "./chat_screen/sending.mjs";

const root = join(import.meta.dirname, "..");
const provider = await startFakeProvider();
const bigPage = await startBigPage();
const app = await launchApp(process.env.ORVELLE_APP, { ownDisplay: true, args: [provider.endpointsArgument()] });
await app.driver.manage().setTimeouts({ script: 180000 });
const ctx = { app, provider, ...driving(app) };
const { driver, until, present, settle, go } = ctx;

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
  await until(() => driver.executeScript("return !!window.__ORVELLE_AUTOMATION__"), "the automation endpoints after reload", 30000);
  await go("/chats");
  await until(() => present("chat-page"), "the chat page", 30000);
  await until(() => driver.executeScript("return document.querySelectorAll('[data-testid=chat-row]').length === 2"), "the two chats", 30000);
  await driver.manage().window().setRect({ x: 0, y: 0, width: 1280, height: 800 });
  await settle();

  const only = process.env.BENCH_ONLY ? process.env.BENCH_ONLY.split(",") : null;
  const part = (name) => !only || only.includes(name);
  if (part("open")) await benchOpening(ctx);
  if (part("scroll")) await benchScrolling(ctx, benchChats.long);
  if (part("send")) await benchSending(ctx, benchChats.short);
  if (part("agent")) await benchAgentRun(ctx, bigPage.url);
  if (part("resize")) await benchPlacing(ctx, bigPage.url);
} finally {
  await app.stop();
  provider.close();
  bigPage.close();
}
