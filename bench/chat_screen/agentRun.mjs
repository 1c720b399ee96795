// A 10-iteration agent run over a 2 MB page: the fake provider scripts ten tool calls (open the page,
// read its content, eight scripts over it) against a local fixture page, and the loop stops at its
// iteration limit. The chat's time, from Enter to the frame that shows the answer, is compared with
// the loop's own time for the same script, run by itself in the same page (no chat attached).
import { createServer } from "node:http";
import { By } from "../../tests/e2e/drive.mjs";
import { call, listen, text } from "../../tests/e2e/fakeProvider.mjs";
import { median, ratioLine, SEND } from "./inPage.mjs";

const ROUNDS = 3;
const PAGE_BYTES = 2 * 1024 * 1024;
const ANSWER = "Reached maximum iterations";

/** A local page of about 2 MB: one long table. */
export async function startBigPage() {
  const row = (i) => `<tr><td>Item ${i}</td><td>${(i * 1.25).toFixed(2)}</td><td>A plain description of item number ${i}</td></tr>\n`;
  let rows = "";
  for (let i = 0; rows.length < PAGE_BYTES; i++) rows += row(i);
  const html = `<!doctype html><html><head><title>Big</title></head><body><table>${rows}</table></body></html>`;
  const server = createServer((req, res) => {
    if (req.url === "/big.html") return void res.writeHead(200, { "content-type": "text/html" }).end(html);
    res.writeHead(404).end();
  });
  const base = await listen(server);
  return { url: `${base}/big.html`, close: () => server.close() };
}

const script = (page) => [
  call("goto", { url: page }),
  call("get_content", {}),
  ...Array.from({ length: 8 }, (_, i) => call("evaluate", { script: `(() => { return document.querySelectorAll('tr').length + ${i}; })()` })),
];

export async function benchAgentRun({ driver, provider, until, settle }, page) {
  const request = `Read the table at ${page}`;
  const loop = [];
  const chat = [];
  for (let r = 0; r < ROUNDS; r++) {
    provider.loop.push(...script(page));
    const alone = await driver.executeAsyncScript(`
      const [text, label, done] = arguments;
      const start = performance.now();
      window.__ORVELLE_AUTOMATION__.agentLoop(text, label).then(
        (result) => done({ ms: performance.now() - start, text: result.finalText }),
        (error) => done({ error: String(error) }));`, request, `webview-bench-loop-${r}`);
    if (alone.error || !alone.text.includes(ANSWER)) throw new Error(`the loop by itself: ${JSON.stringify(alone)}`);
    loop.push(alone.ms);
    await settle();

    await driver.findElement(By.xpath("//button[normalize-space()='New Chat']")).click();
    await until(() => driver.executeScript("return document.querySelectorAll('[data-testid=message]').length === 1"), "a fresh conversation");
    provider.titles.push(text(JSON.stringify({ title: `Big page ${r}` })));
    provider.loop.push(...script(page));
    const shown = await driver.executeAsyncScript(`
      const [text, answer, done] = arguments;
      const start = performance.now();
      const look = () => {
        const last = [...document.querySelectorAll('[data-testid=message]')].at(-1);
        if (last?.querySelector('[data-testid=message-body]')?.textContent.includes(answer)) done(performance.now() - start);
        else if (performance.now() - start > 120000) done('no answer: ' + last?.innerText.slice(0, 200));
        else requestAnimationFrame(look);
      };
      ${SEND}
      requestAnimationFrame(look);`, request, ANSWER);
    if (typeof shown !== "number") throw new Error(`the chat's run: ${shown}`);
    chat.push(shown);
    await until(() => driver.executeScript("return !document.querySelector('button[aria-label=\"Stop processing\"]')"), "the run's end", 60000);
    await settle();
  }
  console.log(`agent run: 10 tool calls over a ${(PAGE_BYTES / 1048576).toFixed(0)} MB page, median of ${ROUNDS}`);
  ratioLine("agent run, Enter to answer painted", ["loop alone", median(loop)], ["chat", median(chat)], 1.2);
}
