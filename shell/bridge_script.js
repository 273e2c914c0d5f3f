// The bridge the shell injects into every page of the main window before any
// page script runs (shell/bridge_script.cpp puts its configuration in place of
// GRADEWISE_BRIDGE_CONFIG, so the file stays a whole script a formatter or
// linter can read). Every call leaves as one JSON string with the per-process
// token; the host answers with a JSON string {ok, value | error}. Channels
// live in a map from the call's start until it settles: the host sends every
// channel message before the answer, so nothing is lost by dropping them then.
(function (config) {
  'use strict';
  if (window.__GRADEWISE__) return;
  const handlers = window.webkit && window.webkit.messageHandlers;
  const handler = handlers && handlers[config.handler];
  if (!handler) return;

  const channels = new Map();
  let nextChannelId = 1;

  function post(payload) {
    const text = JSON.stringify(Object.assign({ token: config.token }, payload));
    return handler.postMessage(text).then(
      (reply) => {
        const answer = JSON.parse(reply);
        if (answer.ok) return answer.value;
        throw answer.error;
      },
      () => {
        throw 'The Gradewise window did not answer.';
      },
    );
  }

  class Channel {
    constructor() {
      Object.defineProperty(this, 'id', { value: nextChannelId++, enumerable: true });
      this.onmessage = () => {};
    }
    toJSON() {
      return { __gradewiseChannel: this.id };
    }
  }

  // Channels among the arguments live until the call settles.
  function callWithChannels(payload, args, what) {
    const used = [];
    if (args !== null && typeof args === 'object') {
      for (const value of Object.values(args)) {
        if (value instanceof Channel) {
          channels.set(value.id, value);
          used.push(value.id);
        }
      }
    }
    const release = () => used.forEach((id) => channels.delete(id));
    let sent;
    try {
      sent = post(Object.assign({ args: args }, payload));
    } catch (error) {
      release();
      return Promise.reject('The arguments of ' + what + ' cannot be sent to Gradewise.');
    }
    return sent.then(
      (value) => {
        release();
        return value;
      },
      (error) => {
        release();
        throw error;
      },
    );
  }

  function invoke(command, args) {
    if (args === undefined) args = {};
    return callWithChannels({ kind: 'invoke', command: String(command) }, args, String(command));
  }

  // The host's HTTP client for the job service, step by step, and a fetch()
  // on top of it that answers like the browser's own.
  const httpOp = (op, args) => callWithChannels({ kind: 'http', op: op }, args, 'http.' + op);
  const http = {
    send: (request) => httpOp('send', request),
    response: (id) => httpOp('response', { id: id }),
    readBody: (id, channel) => httpOp('readBody', { id: id, onChunk: channel }),
    cancel: (id) => httpOp('cancel', { id: id }),
    cancelBody: (id) => httpOp('cancelBody', { id: id }),
  };

  function toBase64(bytes) {
    let text = '';
    for (let i = 0; i < bytes.length; i += 0x8000) {
      text += String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000));
    }
    return btoa(text);
  }

  function fromBase64(text) {
    const binary = atob(text);
    const bytes = new Uint8Array(binary.length);
    for (let i = 0; i < binary.length; i++) bytes[i] = binary.charCodeAt(i);
    return bytes;
  }

  const abortError = () => new DOMException('The operation was aborted.', 'AbortError');

  async function httpFetch(input, init) {
    init = init || {};
    const request = input instanceof Request ? input : null;
    const url = request ? request.url : String(input);
    const method = String(init.method || (request && request.method) || 'GET').toUpperCase();
    const headers = [];
    new Headers(init.headers || (request && request.headers) || {}).forEach((value, name) => {
      headers.push([name, value]);
    });
    const signal = init.signal || (request && request.signal) || null;
    if (signal && signal.aborted) throw abortError();
    let body = null;
    if (init.body !== undefined && init.body !== null) {
      body = toBase64(new Uint8Array(await new Response(init.body).arrayBuffer()));
    } else if (request && request.body) {
      body = toBase64(new Uint8Array(await request.arrayBuffer()));
    }
    const fail = (error) => (signal && signal.aborted ? abortError() : new TypeError(String(error)));

    let id;
    try {
      id = await http.send({ method: method, url: url, headers: headers, body: body });
    } catch (error) {
      throw fail(error);
    }
    const onAbort = () => {
      http.cancel(id);
    };
    if (signal) signal.addEventListener('abort', onAbort, { once: true });
    const done = () => {
      if (signal) signal.removeEventListener('abort', onAbort);
    };
    if (signal && signal.aborted) onAbort();

    let head;
    try {
      head = await http.response(id);
    } catch (error) {
      done();
      throw fail(error);
    }
    const options = { status: head.status, statusText: head.statusText, headers: head.headers };
    if (method === 'HEAD' || [101, 103, 204, 205, 304].includes(head.status)) {
      done();
      http.cancelBody(id);
      return new Response(null, options);
    }
    const stream = new ReadableStream({
      start(controller) {
        const channel = new Channel();
        channel.onmessage = (chunk) => {
          try {
            controller.enqueue(fromBase64(chunk));
          } catch (error) {
            /* the reader has gone */
          }
        };
        http.readBody(id, channel).then(
          () => {
            done();
            try {
              controller.close();
            } catch (error) {
              /* cancelled by the reader */
            }
          },
          (error) => {
            done();
            try {
              controller.error(fail(error));
            } catch (e) {
              /* cancelled */
            }
          },
        );
      },
      cancel() {
        done();
        return http.cancelBody(id);
      },
    });
    return new Response(stream, options);
  }

  function deliver(batch) {
    for (const item of batch) {
      const channel = channels.get(item.channel);
      if (!channel) continue;
      try {
        channel.onmessage(item.message);
      } catch (error) {
        // One faulty handler must not stop the messages behind it.
        setTimeout(() => {
          throw error;
        });
      }
    }
  }

  // WebKit lays out the page's own print() on the sheet of its print
  // operation and ignores the page's @page rule, so the host is told that
  // rule just before the view's print dialog opens. The message reaches the
  // host before the view's request to print: both travel in send order.
  function pageBox() {
    let rule = null;
    for (const sheet of Array.from(document.styleSheets)) {
      let rules = [];
      try {
        rules = Array.from(sheet.cssRules);
      } catch (error) {
        // A sheet of another origin keeps its rules to itself.
      }
      for (const candidate of rules) {
        // The last rule for every page wins; :first, :left and :right pages are left to the page.
        if (candidate instanceof CSSPageRule && !/:/.test(candidate.selectorText || '')) rule = candidate;
      }
    }
    if (!rule) return null;
    const style = rule.style;
    return {
      size: style.getPropertyValue('size'),
      margins: ['top', 'right', 'bottom', 'left'].map((side) => style.getPropertyValue('margin-' + side)),
    };
  }
  const viewPrint = window.print;
  window.print = function print() {
    try {
      post({ kind: 'print', op: 'pageBox', args: pageBox() }).catch(() => {});
    } catch (error) {
      // The page prints on the view's default sheet.
    }
    return viewPrint.call(window);
  };

  const windowOp = (op, args) => post({ kind: 'window', op: op, args: args || {} });
  const bridge = {
    platform: config.platform,
    app: Object.freeze({ name: config.appName, version: config.appVersion }),
    invoke: invoke,
    Channel: Channel,
    window: Object.freeze({
      startDragging: () => windowOp('startDragging'),
      minimize: () => windowOp('minimize'),
      toggleMaximize: () => windowOp('toggleMaximize'),
      unmaximize: () => windowOp('unmaximize'),
      close: () => windowOp('close'),
      setSize: (width, height) => windowOp('setSize', { width: width, height: height }),
      center: () => windowOp('center'),
      setResizable: (resizable) => windowOp('setResizable', { value: resizable }),
      setMaximizable: (maximizable) => windowOp('setMaximizable', { value: maximizable }),
      isMaximized: () => windowOp('isMaximized'),
    }),
    process: Object.freeze({
      restart: () => post({ kind: 'process', op: 'restart', args: {} }),
      exit: () => post({ kind: 'process', op: 'exit', args: {} }),
    }),
    http: Object.freeze(Object.assign({ fetch: httpFetch }, http)),
  };
  Object.defineProperty(bridge, config.deliver, { value: deliver });
  Object.defineProperty(window, '__GRADEWISE__', { value: Object.freeze(bridge), enumerable: false });
})(GRADEWISE_BRIDGE_CONFIG);
