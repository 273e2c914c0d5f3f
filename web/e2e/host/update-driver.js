// Works the update button of the real web client inside a per-user
// installation of the real host, for update.sh beside it. The running
// version decides the part: the old one signs in, waits for "Restart to
// update", reads its tooltip and clicks it; the new one, started by that
// restart, reports its version and closes. Reports on the console:
// "e2e: <step>" lines, then "e2e: PASS" or "e2e: FAIL <reason>".
import { field, labelled, log, signIn, until, withText } from './page.js';

const bridge = window.__GRADEWISE__;
const updated = '0.0.42';

async function restartToUpdate() {
  const button = await until('the Restart to update button', () => withText('button', /^Restart to update$/), 120_000);
  button.dispatchEvent(new MouseEvent('mouseover', { bubbles: true }));
  button.dispatchEvent(new PointerEvent('pointerenter', { bubbles: true }));
  button.dispatchEvent(new MouseEvent('mouseenter', { bubbles: false }));
  const tooltip = await until('the tooltip', () => withText('div', /^Gradewise \S+ is ready$/));
  log(`tooltip: ${tooltip.textContent.trim()}`);
  button.click();
  log('clicked Restart to update');
  await until('the button to be disabled', () => button.disabled);
  log('the button is disabled while restarting');
}

(async () => {
  try {
    log(`running ${bridge.app.version}`);
    // A restarted program finds the session of the one before it.
    await until('the sign-in page or the signed-in header', () => field('Email') || labelled('Switch school'));
    if (!labelled('Switch school')) await signIn();
    if (bridge.app.version !== updated) {
      await restartToUpdate();
      return;
    }
    log('PASS');
    await bridge.process.exit();
  } catch (error) {
    log(`FAIL ${error instanceof Error ? error.message : String(error)}`);
  }
})();
