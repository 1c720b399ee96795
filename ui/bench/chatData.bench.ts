// The chat screen benchmark's chats (bench/chat_screen.mjs): made through the store layer on a store
// file of their own, then copied into the application's store file named by BENCH_CHAT_DB (the two
// files share the schema; only the migration bookkeeping differs).
import Database from "better-sqlite3";
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { it } from "vitest";
import { useDataStore } from "../store/useDataStore";
import { installNodeHost } from "../test/support/nodeHost";
import { makeChat } from "./benchChats";

it("makes the benchmark chats", async () => {
  const target = process.env.BENCH_CHAT_DB;
  if (!target) throw new Error("BENCH_CHAT_DB must name the application's store file");
  const dir = mkdtempSync(join(tmpdir(), "orvelle-bench-chats-"));
  installNodeHost(dir);
  console.log = () => undefined;
  await useDataStore.getState().initDb();
  await makeChat("Short chat", 20);
  await makeChat("Long chat", 1000);
  const db = new Database(target);
  db.pragma("busy_timeout = 10000");
  db.prepare("ATTACH DATABASE ? AS made").run(join(dir, "orvelle_local.db"));
  db.transaction(() => {
    for (const table of ["chats", "chat_messages", "reasoning_steps"]) db.exec(`INSERT INTO main.${table} SELECT * FROM made.${table}`);
  })();
  db.exec("DETACH DATABASE made");
  db.close();
  rmSync(dir, { recursive: true, force: true });
});
