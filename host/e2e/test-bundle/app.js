// Reports what the host under test lets this page do, one console line per
// probe: "E2E {name, value}". The test reads them from the host's output.
const log = (name, value) => console.log('E2E ' + JSON.stringify({ name, value }));
// The start-up benchmark times process start to this line.
addEventListener('load', () => log('load', performance.now()));

async function probe(name, run) {
  try {
    log(name, await run());
  } catch (error) {
    log(name, { error: typeof error === 'string' ? error : String((error && error.message) || error) });
  }
}

const HOSTILE = '"</script><script>alert(1)</script>\u2028\'';
const bridge = window.__GRADEWISE__;

// A header like the client's: a press moves the window, a double click
// maximizes or restores it.
const header = Object.assign(document.createElement('div'), { id: 'drag-region' });
header.style.cssText = 'position:fixed;top:0;left:0;right:0;height:40px;background:#0f172a';
header.addEventListener('mousedown', (event) => {
  if (bridge && event.button === 0 && event.detail === 1) bridge.window.startDragging();
});
header.addEventListener('dblclick', () => {
  log('dblclick', true);
  if (bridge) bridge.window.toggleMaximize();
});
document.body.prepend(header);

await probe('bridge', () => bridge && { platform: bridge.platform, app: bridge.app });
await probe('greet', () => bridge.invoke('greet', { name: 'Ann' }));
await probe(
  'hostile',
  async () => (await bridge.invoke('greet', { name: HOSTILE })) === `Hello, ${HOSTILE}! Gradewise is wired up.`,
);
await probe('unknown', () => bridge.invoke('GREET', { name: 'Ann' }));
await probe('badArgs', () => bridge.invoke('greet', {}));
await probe('untokened', () =>
  window.webkit.messageHandlers.gradewise
    .postMessage(JSON.stringify({ kind: 'invoke', command: 'greet', args: { name: 'Eve' } }))
    .then((reply) => JSON.parse(reply)),
);
await probe('windowOp', () => bridge.window.isMaximized());
await probe('csp', async () => (await fetch(location.href)).headers.get('content-security-policy'));
await probe('scriptType', async () => (await fetch('/app.js')).headers.get('content-type'));
await probe('route', async () => (await fetch('/assessments/42')).status);
await probe('secureContext', () => window.isSecureContext);
await probe('subtle', async () => (await crypto.subtle.digest('SHA-256', new Uint8Array([1]))).byteLength);
await probe('localStorage', () => {
  localStorage.setItem('gradewise.e2e', 'kept');
  return localStorage.getItem('gradewise.e2e');
});
await probe(
  'indexedDB',
  () =>
    new Promise((resolve, reject) => {
      const request = indexedDB.open('gradewise-e2e');
      request.onsuccess = () => {
        request.result.close();
        resolve(true);
      };
      request.onerror = () => reject(request.error);
    }),
);
log('done', true);
