// What the end-to-end drivers share: waiting for the page, finding things in
// it as a person would by their text and labels, typing, and signing in.
export const teacher = { email: 'teacher@host-e2e.demo', password: 'host-e2e-pass-5310' };

export const log = (message) => console.log(`e2e: ${message}`);
export const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

/** Waits for `probe` (which may answer a promise) to answer something truthy, and answers it. */
export async function until(what, probe, ms = 30_000) {
  const end = Date.now() + ms;
  for (;;) {
    const found = await probe();
    if (found) return found;
    if (Date.now() > end) throw new Error(`timed out waiting for ${what}`);
    await sleep(100);
  }
}

export const all = (selector, root = document) => [...root.querySelectorAll(selector)];
export const withText = (selector, pattern, root = document) =>
  all(selector, root).find((e) => pattern.test(e.textContent.trim()));
export const labelled = (label) => document.querySelector(`[aria-label="${label}"]`);

// React reads what a person types from input events, not from the value alone.
export function type(input, value) {
  Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set.call(input, value);
  input.dispatchEvent(new Event('input', { bubbles: true }));
}

export function field(label) {
  const tag = withText('label', new RegExp(`^${label}`));
  return tag && document.getElementById(tag.htmlFor);
}

export async function signIn() {
  type(await until('the e-mail field', () => field('Email')), teacher.email);
  type(field('Password'), teacher.password);
  withText('button[type=submit]', /Sign in/).click();
  await until('the signed-in header', () => labelled('Switch school'));
  log('signed in');
}

/** Makes Lakeside the active school and opens its Physics Paper 1 at the pupil list. */
export async function openPhysics() {
  labelled('Switch school').click();
  (await until('the Lakeside menu item', () => withText('[role=menuitem]', /Lakeside Demo School/))).click();
  await until('Lakeside as the active school', () => withText('[data-testid=active-school]', /Lakeside Demo School/));
  const list = await until('the assessment list', () => labelled('Assessment list'));
  (await until('Physics Paper 1', () => withText('[role=listitem]', /Physics Paper 1/, list))).click();
  await until('the pupil list', () => labelled('Students'));
}
