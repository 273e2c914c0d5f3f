// Runs one scan through the bridge of the real host and reports, as console
// lines "E2E {name, value}", what the page's channel handler had received
// by the time the call resolved.
const log = (name, value) => console.log('E2E ' + JSON.stringify({ name, value }));
const bridge = window.__GRADEWISE__;

const received = [];
const channel = new bridge.Channel();
channel.onmessage = (message) => {
  received.push(
    message.kind === 'page'
      ? { kind: 'page', jpeg: message.data.startsWith('/9j/'), keys: Object.keys(message) }
      : { kind: message.kind, message: message.message },
  );
};

try {
  const pages = await bridge.invoke('scanner_scan', {
    device: { id: 'test:0', name: 'Noname frontend-tester' },
    settings: { dpi: 30, color: 'gray', paper: 'A5', duplex: false, engine: 'auto' },
    onEvent: channel,
  });
  log('scan', { pages, received: received.slice() });
} catch (error) {
  log('scan', { error: String(error), received: received.slice() });
}
log('done', true);
