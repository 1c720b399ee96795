// From Enter to the first request at the provider, against the page posting the same thing with a
// plain fetch: a message in a 20-message chat against a fetch of that request's body, and a message
// with a 10 MB attachment against a fetch of a body holding the same base64. Times run from the press
// (or the fetch call) in the page to the moment the fake provider has the whole request, both on the
// machine's wall clock.
import { writeFileSync } from "node:fs";
import { join } from "node:path";
import { text } from "../../tests/e2e/fakeProvider.mjs";
import { openChat } from "./opening.mjs";
import { median, ratioLine, SEND } from "./inPage.mjs";

const ROUNDS = 5;
const ATTACHMENT_BYTES = 10 * 1024 * 1024;

// The attachment's bytes: the same pseudo-random sequence in Node and, as this function's text, in the
// page (xorshift32).
const bytesOf = (size) => {
  const bytes = new Uint8Array(size);
  let x = 2463534242;
  for (let i = 0; i < size; i++) {
    x ^= x << 13; x >>>= 0; x ^= x >>> 17; x ^= x << 5; x >>>= 0;
    bytes[i] = x & 255;
  }
  return bytes;
};

/** The first request of the run after `since` (the title request aside). */
async function firstRequest({ provider, until }, since) {
  let found;
  await until(async () => (found = provider.requests.find((r) => !r.title && r.receivedAt >= since)), "the request at the provider", 60000);
  return found;
}

/** Sends `message` in the open chat; answers the time to the first request and that request. */
async function timedSend(ctx, message) {
  const { driver, provider, until } = ctx;
  provider.loop.push(text("Sent"));
  const sentAt = await driver.executeScript(`const text = arguments[0]; ${SEND} return sentAt;`, message);
  const request = await firstRequest(ctx, sentAt);
  await until(() => driver.executeScript("return !document.querySelector('button[aria-label=\"Stop processing\"]')"), "the answer", 60000);
  return { ms: request.receivedAt - sentAt, request };
}

/** Posts `body` (page script that makes it) from the page to `url`; answers the time to its arrival. */
async function timedFetch(ctx, url, makeBody) {
  const { driver, provider } = ctx;
  provider.loop.push(text("Fetched"));
  const startedAt = await driver.executeAsyncScript(`
    const [url, done] = arguments;
    const body = ${makeBody};
    const startedAt = Date.now();
    fetch(url, { method: 'POST', headers: { 'content-type': 'application/json', 'x-goog-api-key': 'test-key' }, body })
      .then((r) => r.text()).then(() => done(startedAt), (e) => done(String(e)));`, url);
  if (typeof startedAt !== "number") throw new Error(`the page's fetch: ${startedAt}`);
  const request = await firstRequest(ctx, startedAt);
  return request.receivedAt - startedAt;
}

export async function benchSending(ctx, shortChat) {
  const { driver, settle, app } = ctx;
  await openChat(driver, shortChat);
  await settle();
  // Once first, so the page has asked the provider's permission (preflight) before anything is timed.
  const { request } = await timedSend(ctx, "Warm up");
  const url = ctx.provider.base + request.path;
  const sends = [];
  const fetches = [];
  for (let r = 0; r < ROUNDS; r++) {
    const sent = await timedSend(ctx, `Hello ${r}`);
    sends.push(sent.ms);
    fetches.push(await timedFetch(ctx, url, JSON.stringify(sent.request.body)));
    await settle();
  }

  const file = join(app.dataDir, "bench-photo.png");
  writeFileSync(file, bytesOf(ATTACHMENT_BYTES));
  // Enter as soon as the file shows, and a second later, as when the message is typed after attaching
  // (the file's bytes are read meanwhile).
  const attached = [];
  const typedAfter = [];
  const posted = [];
  const sendAttached = async (message, pauseMs) => {
    await driver.executeAsyncScript("const [path, done] = arguments; window.__ORVELLE_AUTOMATION__.attach(path).then(() => done(), done)", file);
    await ctx.until(() => ctx.present("file-chip"), "the attachment");
    await new Promise((resolve) => setTimeout(resolve, pauseMs));
    const sent = await timedSend(ctx, message);
    if (!sent.request.body.includes('"mimeType":"image/png"')) throw new Error("the attachment is not in the request");
    return sent.ms;
  };
  for (let r = 0; r < ROUNDS; r++) {
    attached.push(await sendAttached(`Describe ${r}`, 0));
    await settle();
    typedAfter.push(await sendAttached(`Describe ${r} again`, 1000));
    posted.push(await timedFetch(ctx, url, `(() => {
      const bytes = (${bytesOf})(${ATTACHMENT_BYTES});
      let binary = '';
      for (let i = 0; i < bytes.length; i += 0x8000) binary += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
      return JSON.stringify({ contents: [{ role: 'user', parts: [{ text: 'Describe' }, { inlineData: { mimeType: 'image/png', data: btoa(binary) } }] }] });
    })()`));
    await settle();
  }
  console.log(`send to first request: median of ${ROUNDS}, in the 20-message chat`);
  ratioLine("send, Enter to first request", ["fetch", median(fetches)], ["chat", median(sends)], 1.5);
  ratioLine("send with a 10 MB attachment, Enter at once", ["fetch", median(posted)], ["chat", median(attached)], 3);
  ratioLine("the same, Enter a second after attaching", ["fetch", median(posted)], ["chat", median(typedAfter)], 3);
}
