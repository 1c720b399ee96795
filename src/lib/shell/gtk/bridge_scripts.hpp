/*
 * Carries calls from a page to the host and answers and events back, through two scripts that
 * share only the document. The page script numbers a call, keeps its promise and dispatches
 * "orvelle:invoke"; the isolated script tags the id and posts the call to the host. The host
 * answers by running reply in the isolated world, which strips the tag and dispatches
 * "orvelle:reply", and the page script settles the promise. Host events take the same way back
 * through emit.
 */
#pragma once
// The scripts injected into every page at document start.
//
// The message handler lives only in the isolated world "app-ipc" and only in the top frame, so frames
// inside a page cannot post at all. The page-world `invoke` talks to it through events on the top
// document; ids are tagged on the way in so replies to the isolated world's own calls cannot be forged.
namespace orvelle::shell::gtk {

// The handler, the isolated script and the host's reply and emit calls must all use this world, or
// they do not see each other.
inline constexpr const char* ipc_world = "app-ipc";
// The isolated script spells this name out as messageHandlers.ipc, so the two must change
// together.
inline constexpr const char* ipc_handler = "ipc";

// Ids start with "w" for this world's own calls and "p" for the page's, then 16 hex digits of
// document mark, then the number. Page call 3 goes out as "p", mark, "3", and slice(17) gives "3"
// back. The prefix is added whatever id the page sends, so a page id never reaches the `own` map.
// Event details are JSON text in both directions, and anything but a string is ignored on arrival.
inline constexpr const char* isolated_bridge_js = R"JS((() => {
  const post = (text) => window.webkit.messageHandlers.ipc.postMessage(text);
  const own = new Map();
  let next = 1;
  // This document's mark on every call id it sends. A reloaded page numbers its calls afresh: an answer
  // meant for the document before carries that one's mark and is dropped, not taken for this
  // document's call of the same number.
  const doc = Array.from(crypto.getRandomValues(new Uint8Array(8)), (b) => b.toString(16).padStart(2, '0')).join('');
  const invoke = (cmd, args) => new Promise((resolve, reject) => {
    const id = 'w' + doc + next++;
    own.set(id, { resolve, reject });
    post(JSON.stringify({ id, cmd: String(cmd), args: args === undefined ? {} : args }));
  });
  document.addEventListener('orvelle:invoke', (event) => {
    if (typeof event.detail !== 'string') return;
    let message;
    try { message = JSON.parse(event.detail); } catch (_) { return; }
    if (!message || typeof message !== 'object') return;
    if (typeof message.cancel === 'string') { post(JSON.stringify({ cancel: 'p' + doc + message.cancel })); return; }
    post(JSON.stringify({ id: 'p' + doc + String(message.id), cmd: message.cmd, args: message.args }));
  });
  const reply = (id, ok, value) => {
    if (id.startsWith('w' + doc)) {
      const call = own.get(id);
      if (!call) return;
      own.delete(id);
      ok ? call.resolve(value) : call.reject(value);
    } else if (id.startsWith('p' + doc)) {
      // A text answer follows its one-line header as it is: a file's text of many megabytes is not
      // encoded and decoded once more on its way to the page.
      const detail = typeof value === 'string'
        ? JSON.stringify({ id: id.slice(1 + doc.length), ok, text: true }) + '\n' + value
        : JSON.stringify({ id: id.slice(1 + doc.length), ok, value });
      document.dispatchEvent(new CustomEvent('orvelle:reply', { detail }));
    }
  };
  const emit = (event, payload) => {
    document.dispatchEvent(new CustomEvent('orvelle:event', { detail: JSON.stringify({ event, payload }) }));
  };
  Object.defineProperty(window, '__orvelleBridge', { value: Object.freeze({ reply, emit }) });
  Object.defineProperty(window, '__ORVELLE__', { value: Object.freeze({ invoke }) });
})();)JS";

// Ids are strings because the Map lookup is strict and replies bring the id back as text. Aborting
// only sends a cancel; the promise stays pending until the host answers. A signal aborted
// beforehand fires no event, hence the check after the call is sent. Handlers run from a copy of
// their set, so one may unsubscribe while an event is delivered, and one that throws does not stop
// the rest. The same function registered twice for an event runs once.
inline constexpr const char* page_bridge_js = R"JS((() => {
  if (window.__ORVELLE__) return;
  const pending = new Map();
  const listeners = new Map();
  let next = 1;
  document.addEventListener('orvelle:reply', (event) => {
    const detail = event.detail;
    if (typeof detail !== 'string') return;
    const end = detail.indexOf('\n');  // a JSON text of its own has no raw line break
    let r;
    try { r = JSON.parse(end < 0 ? detail : detail.slice(0, end)); } catch (_) { return; }
    if (!r || typeof r !== 'object') return;
    if (r.text === true) r.value = end < 0 ? '' : detail.slice(end + 1);
    const call = pending.get(r.id);
    if (!call) return;
    pending.delete(r.id);
    r.ok ? call.resolve(r.value) : call.reject(r.value);
  });
  document.addEventListener('orvelle:event', (event) => {
    let e;
    try { e = JSON.parse(event.detail); } catch (_) { return; }
    for (const handler of [...(listeners.get(e.event) || [])]) {
      try { handler({ event: e.event, payload: e.payload }); } catch (err) { console.error(err); }
    }
  });
  // With options.signal, aborting tells the host that nobody waits for the answer any more: the command
  // stops and the promise is rejected with its error.
  const invoke = (cmd, args = {}, options) => new Promise((resolve, reject) => {
    const id = String(next++);
    pending.set(id, { resolve, reject });
    const signal = options && options.signal;
    const cancel = () => {
      if (pending.has(id)) document.dispatchEvent(new CustomEvent('orvelle:invoke', { detail: JSON.stringify({ cancel: id }) }));
    };
    if (signal && typeof signal.addEventListener === 'function') signal.addEventListener('abort', cancel, { once: true });
    document.dispatchEvent(new CustomEvent('orvelle:invoke',
      { detail: JSON.stringify({ id, cmd: String(cmd), args: args === undefined || args === null ? {} : args }) }));
    if (signal && signal.aborted) cancel();
  });
  const listen = (event, handler) => {
    if (!listeners.has(event)) listeners.set(event, new Set());
    listeners.get(event).add(handler);
    return () => { const set = listeners.get(event); if (set) set.delete(handler); };
  };
  Object.defineProperty(window, '__ORVELLE__', { value: Object.freeze({ invoke, listen }) });
})();)JS";

}  // namespace orvelle::shell::gtk
