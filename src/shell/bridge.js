// Installed into every window of the shell before the page's own scripts run.
// The native side replaces the placeholder below with this window's settings:
// {"label": "main" | "tray-panel", "apiBase": "https://...", "version": "x.y.z"}.
(function (settings) {
  'use strict';

  const channel = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.ostrel;
  const listeners = new Map(); // event name -> Set of handlers

  function asText(reason) {
    if (typeof reason === 'string') return reason;
    if (reason && typeof reason.message === 'string') return reason.message;
    return String(reason);
  }

  // Calls a native command. Resolves with its JSON answer; rejects with a plain string.
  function invoke(name, args) {
    if (!channel) return Promise.reject('bridge unavailable');
    let message;
    try {
      message = { cmd: String(name), args: args === undefined || args === null ? {} : JSON.parse(JSON.stringify(args)) };
    } catch (e) {
      return Promise.reject(asText(e));
    }
    return channel.postMessage(message).then(
      (answer) => {
        const parsed = typeof answer === 'string' ? JSON.parse(answer) : answer;
        if (parsed && parsed.ok === true) return parsed.value;
        throw parsed && typeof parsed.error === 'string' ? parsed.error : 'bridge error';
      },
      (reason) => {
        throw asText(reason);
      },
    );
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
    return Promise.resolve(() => {
      set.delete(entry);
    });
  }

  // Called by the native side for each event delivered to this window.
  function emit(event, payload) {
    const set = listeners.get(event);
    if (!set) return;
    for (const entry of Array.from(set)) {
      try {
        entry(payload);
      } catch (e) {
        setTimeout(() => {
          throw e;
        });
      }
    }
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
      invoke,
      listen,
    }),
    enumerable: true,
  });
})(__OSTREL_SETTINGS__);
