#include "shell/bridge_script.h"

#include <nlohmann/json.hpp>

#include "shell/page_json.h"

namespace gw::shell {
namespace {

// Every call leaves as one JSON string with the per-process token; the host
// answers with a JSON string {ok, value | error}. Channels live in a map from
// the call's start until it settles: the host sends every channel message
// before the answer, so nothing is lost by dropping them then.
constexpr const char* kScript = R"JS(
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
      });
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

  function invoke(command, args) {
    if (args === undefined) args = {};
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
      sent = post({ kind: 'invoke', command: String(command), args: args });
    } catch (error) {
      release();
      return Promise.reject('The arguments of ' + String(command) + ' cannot be sent to Gradewise.');
    }
    return sent.then(
      (value) => { release(); return value; },
      (error) => { release(); throw error; });
  }

  function deliver(batch) {
    for (const item of batch) {
      const channel = channels.get(item.channel);
      if (!channel) continue;
      try {
        channel.onmessage(item.message);
      } catch (error) {
        // One faulty handler must not stop the messages behind it.
        setTimeout(() => { throw error; });
      }
    }
  }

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
  };
  Object.defineProperty(bridge, config.deliver, { value: deliver });
  Object.defineProperty(window, '__GRADEWISE__', { value: Object.freeze(bridge), enumerable: false });
})
)JS";

}  // namespace

std::string bridge_script(const BridgeScriptOptions& options) {
  const nlohmann::json config = {
      {"handler", kBridgeHandler},   {"deliver", kDeliverFunction},       {"token", options.token},
      {"platform", options.platform}, {"appName", options.app_name}, {"appVersion", options.app_version},
  };
  return std::string(kScript) + "(" + json_for_script(config) + ");\n";
}

}  // namespace gw::shell
