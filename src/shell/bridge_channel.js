// The only script that can reach the native message handler. The shell runs it in
// a script world of its own and in the top frame only, and registers the handler
// for that world alone: no page script, and no script of any subframe, can post
// to native code. The page's bridge (bridge.js, in the page's world) hands calls
// over through events on the shared document, as JSON texts.
// The native side replaces the placeholder below with our pages' origin.
(function (pageOrigin) {
  'use strict';

  const channel = window.webkit.messageHandlers.ostrel;

  // The sending frame must be the top frame showing one of our pages, checked at
  // each call: this world's `location` and `window.top` are its own wrappers,
  // which no page script can replace.
  function fromOwnPage() {
    return window.top === window && location.href.startsWith(pageOrigin + '/');
  }

  function answer(id, result) {
    document.dispatchEvent(new CustomEvent('ostrel:answer', { detail: JSON.stringify(Object.assign({ id }, result)) }));
  }

  document.addEventListener('ostrel:call', (event) => {
    let call;
    try {
      call = JSON.parse(event.detail);
    } catch (e) {
      return;
    }
    if (!call || typeof call.message !== 'string' || !fromOwnPage()) return;
    // Tells the caller, during its dispatch, that the call was taken.
    event.preventDefault();
    channel.postMessage(call.message).then(
      (text) => answer(call.id, { answer: String(text) }),
      (reason) => answer(call.id, { failure: reason && typeof reason.message === 'string' ? reason.message : String(reason) }),
    );
  });
})(__OSTREL_PAGE_ORIGIN__);
