import { readFileSync } from 'node:fs';
import { afterEach, describe, expect, it } from 'vitest';
import { sessionTokenKey } from '../api';
import { readEarlySignIn, removeEarlySignIn } from './earlySignIn';
import { themeKey } from './theme';

// Tests run from the client's folder.
const indexHtml = readFileSync('index.html', 'utf8');
const earlyScript = readFileSync('public/early-sign-in.js', 'utf8');

/** The early form as index.html has it, shown or not, with what was typed. */
function earlyForm({ shown = true, email = '', password = '', submitted = false } = {}) {
  const body = /<div id="early-sign-in">[\s\S]*?<\/form>\s*<\/div>/.exec(indexHtml)![0];
  document.body.innerHTML = `${body}</div><div id="root"></div>`;
  if (shown) document.documentElement.dataset.earlySignIn = 'shown';
  const [emailInput, passwordInput] = [...document.querySelectorAll('input')];
  emailInput!.value = email;
  passwordInput!.value = password;
  if (submitted) document.getElementById('early-sign-in')!.dataset.submitted = 'true';
  return { emailInput: emailInput!, passwordInput: passwordInput! };
}

afterEach(() => {
  document.body.innerHTML = '';
  delete document.documentElement.dataset.earlySignIn;
});

describe('the early sign-in form', () => {
  it('hands over what was typed, the focused field with its selection, and a submit', () => {
    const { passwordInput } = earlyForm({ email: 'teacher@school.test', password: 'secret', submitted: true });
    passwordInput.focus();
    passwordInput.setSelectionRange(2, 4);
    expect(readEarlySignIn()).toEqual({
      email: 'teacher@school.test',
      password: 'secret',
      focus: { field: 'password', selection: [2, 4] },
      submitted: true,
    });
  });

  it.each([
    ['the email field', (f: ReturnType<typeof earlyForm>) => f.emailInput.focus(), { field: 'email', selection: null }],
    ['neither field', () => {}, null],
  ])('knows the focus is in %s', (_name, focus, expected) => {
    const form = earlyForm({ email: 'a@b.test' });
    focus(form);
    expect(readEarlySignIn()?.focus).toEqual(expected);
    expect(readEarlySignIn()?.submitted).toBe(false);
  });

  it('has nothing to hand over when it is hidden (a stored session) or gone', () => {
    earlyForm({ shown: false, email: 'a@b.test' });
    expect(readEarlySignIn()).toBeNull();
    earlyForm({ email: 'a@b.test' });
    removeEarlySignIn();
    expect(document.getElementById('early-sign-in')).toBeNull();
    expect(document.documentElement.dataset.earlySignIn).toBeUndefined();
    expect(readEarlySignIn()).toBeNull();
  });

  it("reads the client's own session token and theme keys, first thing in index.html's head", () => {
    expect(earlyScript).toContain(`stored('${sessionTokenKey}')`);
    expect(earlyScript).toContain(`stored('${themeKey}')`);
    const head = /<head>([\s\S]*)<\/head>/.exec(indexHtml)![1]!;
    expect(head.search(/<script|<link rel="stylesheet"/)).toBe(
      head.indexOf('<script src="/early-sign-in.js"></script>'),
    );
  });

  it('sends nothing by itself: its form never navigates and its fields have no names', () => {
    earlyForm();
    expect(document.querySelector('#early-sign-in form')!.getAttribute('method')).toBe('dialog');
    expect(document.querySelectorAll('#early-sign-in input[name]')).toHaveLength(0);
  });
});
