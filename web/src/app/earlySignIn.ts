/**
 * The early sign-in form: plain HTML in index.html, shown by
 * public/early-sign-in.js (which marks the root element
 * `data-early-sign-in="shown"`) on a start without a stored session, so the
 * teacher can type while the client loads. The sign-in page takes it over
 * (what was typed, the field with the focus, a submit already made); any
 * other first screen removes it.
 */
const earlySignInId = 'early-sign-in';

export interface EarlySignIn {
  email: string;
  password: string;
  /** The field that had the focus, with the caret or selection of the password (an email field has none). */
  focus: { field: 'email' | 'password'; selection: [number, number] | null } | null;
  /** Sign in was pressed before the client arrived. */
  submitted: boolean;
}

/** What the early form holds, or null when it is not on show. */
export function readEarlySignIn(doc: Document = document): EarlySignIn | null {
  const early = doc.getElementById(earlySignInId);
  const email = early?.querySelector<HTMLInputElement>('input[type=email]');
  const password = early?.querySelector<HTMLInputElement>('input[type=password]');
  if (!early || doc.documentElement.dataset.earlySignIn !== 'shown' || !email || !password) return null;
  const focused = doc.activeElement === email ? email : doc.activeElement === password ? password : null;
  const selection: [number, number] | null =
    focused === password && password.selectionStart !== null && password.selectionEnd !== null
      ? [password.selectionStart, password.selectionEnd]
      : null;
  return {
    email: email.value,
    password: password.value,
    focus: focused ? { field: focused === email ? 'email' : 'password', selection } : null,
    submitted: early.dataset.submitted === 'true',
  };
}

export function removeEarlySignIn(doc: Document = document): void {
  doc.getElementById(earlySignInId)?.remove();
  delete doc.documentElement.dataset.earlySignIn;
}
