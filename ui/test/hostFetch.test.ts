// fetch through the host's HTTP facility against a real server on 127.0.0.1.
import { createServer, type IncomingMessage, type Server } from "node:http";
import type { AddressInfo } from "node:net";
import { afterAll, beforeAll, beforeEach, describe, expect, it } from "vitest";
import { hostFetch } from "../bridge/hostFetch";
import { errorText, invoke } from "../bridge/invoke";
import { installNodeHost, type NodeHost } from "./support/nodeHost";
import { tempDir } from "./support/tempDirs";

let server: Server;
let base: string;
let host: NodeHost;
let lastRequest: { method?: string; headers: IncomingMessage["headers"]; body: string } | null = null;
let releaseSlow: () => void = () => undefined;

beforeAll(async () => {
  server = createServer((req, res) => {
    const chunks: Buffer[] = [];
    req.on("data", (c: Buffer) => chunks.push(c));
    req.on("end", () => {
      lastRequest = { method: req.method, headers: req.headers, body: Buffer.concat(chunks).toString() };
      if (req.url === "/204") return void res.writeHead(204).end();
      if (req.url === "/empty") return void res.writeHead(200, { "content-length": "0" }).end();
      if (req.url === "/stream") {
        res.writeHead(200, { "content-type": "text/plain" });
        res.write("first,");
        setTimeout(() => res.end("second"), 30);
        return;
      }
      if (req.url === "/slow-body") {
        res.writeHead(200, { "content-type": "text/plain" });
        res.write("start");
        releaseSlow = () => res.end("end");
        return;
      }
      res.writeHead(200, { "content-type": "application/json" }).end(JSON.stringify({ ok: true }));
    });
  });
  await new Promise<void>((r) => server.listen(0, "127.0.0.1", r));
  base = `http://127.0.0.1:${(server.address() as AddressInfo).port}`;
});

afterAll(() => {
  releaseSlow();
  server.close();
});

beforeEach(() => {
  host = installNodeHost(tempDir("orvelle-fetch-"));
  lastRequest = null;
});

describe("hostFetch", () => {
  it("sends nothing when the signal is raised before the call", async () => {
    const controller = new AbortController();
    controller.abort();
    await expect(hostFetch(`${base}/json`, { signal: controller.signal })).rejects.toThrow("Request cancelled");
    expect(host.calls).toEqual([]);
  });

  it("keeps transfer options out of the headers and lets the init's headers win", async () => {
    const response = await hostFetch(`${base}/json`, {
      method: "POST",
      body: "hello",
      headers: { "Content-Type": "application/json", "X-Orvelle-Token": "t" },
      maxRedirections: 3,
      connectTimeout: 1000,
    });
    expect(await response.json()).toEqual({ ok: true });
    expect(lastRequest!.headers["content-type"]).toBe("application/json");
    expect(lastRequest!.headers["x-orvelle-token"]).toBe("t");
    expect(lastRequest!.body).toBe("hello");
    const start = host.calls.find((c) => c.cmd === "http:fetch")!.args.clientConfig as Record<string, unknown>;
    expect(start).toMatchObject({ method: "POST", maxRedirections: 3, connectTimeout: 1000 });
    expect((start.headers as string[][]).map(([n]) => n)).not.toContain("maxredirections");
    expect(response.url).toBe(`${base}/json`);
  });

  it("sends an empty body as null and answers 204 without a body, an empty 200 with a stream that ends at once", async () => {
    const none = await hostFetch(`${base}/204`);
    expect(none.status).toBe(204);
    expect(none.body).toBeNull();
    expect((host.calls.find((c) => c.cmd === "http:fetch")!.args.clientConfig as { data: unknown }).data).toBeNull();
    expect(host.calls.some((c) => c.cmd === "http:fetch_read_body")).toBe(false);
    // The host lets go of a transfer whose body nobody reads.
    const rid = host.calls.find((c) => c.cmd === "http:fetch_send")!.args.rid;
    await expect.poll(() => host.calls.some((c) => c.cmd === "http:fetch_cancel" && c.args.rid === rid)).toBe(true);
    await expect(invoke("http:fetch_read_body", { rid })).rejects.toThrow("unknown request");
    const empty = await hostFetch(`${base}/empty`);
    expect(empty.status).toBe(200);
    expect(await empty.text()).toBe("");
  });

  it("streams the body chunk by chunk", async () => {
    const response = await hostFetch(`${base}/stream`);
    const reader = response.body!.getReader();
    const decoder = new TextDecoder();
    const parts: string[] = [];
    for (let next = await reader.read(); !next.done; next = await reader.read()) parts.push(decoder.decode(next.value));
    expect(parts.join("")).toBe("first,second");
    expect(parts.length).toBeGreaterThanOrEqual(2);
  });

  it("cancels on abort in the middle of the body", async () => {
    const controller = new AbortController();
    const response = await hostFetch(`${base}/slow-body`, { signal: controller.signal });
    const reader = response.body!.getReader();
    expect(new TextDecoder().decode((await reader.read()).value)).toBe("start");
    controller.abort();
    await expect(reader.read()).rejects.toThrow("Request cancelled");
    expect(host.calls.some((c) => c.cmd === "http:fetch_cancel")).toBe(true);
  });

  it("fails with the host's text when the connection fails", async () => {
    await expect(hostFetch("http://127.0.0.1:1/nothing")).rejects.toBe("connection failed");
  });
});

describe("invoke", () => {
  it("passes the host's error text unchanged and defaults the arguments to an object", async () => {
    await expect(invoke("no_such_command")).rejects.toBe("command no_such_command not found");
    expect(host.calls.at(-1)!.args).toEqual({});
    expect(errorText("plain text")).toBe("plain text");
    expect(errorText(new Error("from an error"))).toBe("from an error");
  });
});
