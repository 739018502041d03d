// Installed into every window of the shell, in the page's own script world, before
// the page's scripts run. Calls reach native code through the channel script.
// The native side delivers events with window.__OSTREL_EMIT__(event, payload, kept). An event
// nobody listens to is dropped, unless it is `kept`: one that must not be lost, sent into a view
// rebuilt while it was away, possibly before the page registered its listeners. The last kept
// event of each name waits for the first listener of that name, which gets it right after it
// registered.
// The native side replaces the placeholder below with this window's settings:
// {"label": "main" | "tray-panel", "apiBase": "https://...", "version": "x.y.z",
//  "reloaded": whether the document is loaded again, after its web process died or into a view
//  rebuilt after the shell let it go while its window was hidden,
//  "viewState": what the shell kept of the window's last view, drawn before the first paint, or
//  null}.
(function (settings) {
  'use strict';

  const listeners = new Map(); // event name -> Set of handlers
  const unheard = new Map(); // event name -> payload of a kept event that found no listener
  const pending = new Map(); // call id -> { resolve, reject }
  let nextId = 1;

  // A failure of a module whose failures have codes: the text as the message, the code the page
  // chooses its words by, and the text without its heading, to follow those words.
  class CommandError extends Error {
    constructor(text, code, detail) {
      super(text);
      this.name = 'CommandError';
      this.code = code;
      this.detail = detail;
    }
  }

  function asText(reason) {
    if (typeof reason === 'string') return reason;
    if (reason && typeof reason.message === 'string') return reason.message;
    return String(reason);
  }

  // Answers come back from the shell's channel script (bridge_channel.js), which
  // alone can reach native code.
  document.addEventListener('ostrel:answer', (event) => {
    let result;
    try {
      result = JSON.parse(event.detail);
    } catch (e) {
      return;
    }
    const call = result && pending.get(result.id);
    if (!call) return;
    pending.delete(result.id);
    if (typeof result.answer === 'string') call.resolve(result.answer);
    else call.reject(typeof result.failure === 'string' ? result.failure : 'bridge error');
  });

  // Calls a native command. Resolves with its JSON answer; rejects with a plain string, or with a
  // CommandError when the failure has a code.
  function invoke(name, args) {
    let message;
    try {
      const argsText = args === undefined || args === null ? '{}' : JSON.stringify(args);
      if (typeof argsText !== 'string') return Promise.reject('arguments cannot be sent: ' + typeof args);
      message = '{"cmd":' + JSON.stringify(String(name)) + ',"args":' + argsText + '}';
    } catch (e) {
      return Promise.reject(asText(e));
    }
    const id = nextId++;
    return new Promise((resolve, reject) => {
      pending.set(id, { resolve, reject });
      const call = new CustomEvent('ostrel:call', { detail: JSON.stringify({ id, message }), cancelable: true });
      // Nobody took the call: the document runs outside the shell.
      if (document.dispatchEvent(call)) {
        pending.delete(id);
        reject('bridge unavailable');
      }
    }).then((answer) => {
      const parsed = JSON.parse(answer);
      if (parsed && parsed.ok === true) return parsed.value;
      const text = parsed && typeof parsed.error === 'string' ? parsed.error : 'bridge error';
      if (parsed && typeof parsed.code === 'string') {
        throw new CommandError(text, parsed.code, typeof parsed.detail === 'string' ? parsed.detail : text);
      }
      throw text;
    });
  }

  // Registers a handler for a native event; it gets the payload as parsed JSON.
  // Resolves with a function that removes the handler.
  function listen(event, handler) {
    const name = String(event);
    if (typeof handler !== 'function') return Promise.reject('listen needs a handler function');
    let set = listeners.get(name);
    if (!set) listeners.set(name, (set = new Set()));
    const entry = (payload) => handler(payload);
    set.add(entry);
    if (unheard.has(name)) {
      const payload = unheard.get(name);
      unheard.delete(name);
      // After the caller has its handler registered, as any later event would find it.
      setTimeout(() => {
        if (set.has(entry)) deliver(entry, payload);
      });
    }
    return Promise.resolve(() => {
      set.delete(entry);
    });
  }

  // A handler's fault is rethrown later, outside the delivery, so it still reaches the console
  // without keeping the event from the other handlers.
  function deliver(entry, payload) {
    try {
      entry(payload);
    } catch (e) {
      setTimeout(() => {
        throw e;
      });
    }
  }

  // Called by the native side for each event delivered to this window; `kept` marks one that
  // waits for a listener when there is none yet.
  function emit(event, payload, kept) {
    const set = listeners.get(event);
    if (!set || set.size === 0) {
      if (kept === true) unheard.set(event, payload);
      return;
    }
    for (const entry of Array.from(set)) deliver(entry, payload);
  }

  // Undecorated windows move by their drag regions: a primary-button press whose
  // target's closest element marked data-ostrel-drag-region or data-ostrel-no-drag
  // is a drag region, and that is not on a control.
  const controls = 'button, a, input, select, textarea, label, [role="button"]';
  window.addEventListener('mousedown', (e) => {
    if (e.button !== 0 || !(e.target instanceof Element)) return;
    if (e.target.closest(controls)) return;
    const marked = e.target.closest('[data-ostrel-drag-region], [data-ostrel-no-drag]');
    if (!marked || !marked.hasAttribute('data-ostrel-drag-region')) return;
    e.preventDefault();
    invoke('window|start_dragging', {}).catch(() => {});
  });

  Object.defineProperty(window, '__OSTREL_EMIT__', { value: emit });
  Object.defineProperty(window, '__OSTREL__', {
    value: Object.freeze({
      label: settings.label,
      apiBase: settings.apiBase,
      version: settings.version,
      reloaded: settings.reloaded === true,
      viewState: settings.viewState ?? null,
      invoke,
      listen,
    }),
    enumerable: true,
  });
})(__OSTREL_SETTINGS__);
