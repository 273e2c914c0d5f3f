// Drives the printing commands from a page in the real host, one console line
// per step: "E2E {name, value}". The test answers the save dialog and reads
// the lines from the host's output.
const log = (name, value) => console.log('E2E ' + JSON.stringify({ name, value }));
const bridge = window.__GRADEWISE__;

async function step(name, run) {
  try {
    log(name, await run());
  } catch (error) {
    log(name, { error: typeof error === 'string' ? error : String((error && error.message) || error) });
  }
}

const job = (printer) => ({
  printer,
  copies: 0,
  landscape: false,
  margins: [20, 14, 16, 30],
  grayscale: false,
  title: 'Marked Papers — 7B',
});

await step('dialog', () => bridge.invoke('print_page', { job: job('office'), dialog: true }));
await step('page', () => bridge.invoke('print_page', { job: job('office'), dialog: false }));
await step('pdf', () => bridge.invoke('print_pdf', { job: job(null), fileName: 'Marked Papers - 7B.pdf' }));
log('done', true);
