// Shows the early sign-in form of index.html on a start without a stored
// session, so the teacher can type while the client loads; with a stored
// session the signed-in screens are expected instead, and the form stays
// hidden. index.html loads it first in its head, ahead of every style sheet
// and script, so the form shows with the first paint. The client's sign-in
// page takes over what was typed, the focus and a submit made before it
// arrived (src/app/earlySignIn.ts). The storage keys are the client's session
// token and theme keys.
(() => {
  const stored = (key) => {
    try {
      return localStorage.getItem(key);
    } catch {
      return null;
    }
  };
  if (stored('gradewise.session-token') !== null) return;
  const root = document.documentElement;
  if (stored('gradewise.theme') === 'dark') root.classList.add('dark');
  root.dataset.earlySignIn = 'shown';
  document.addEventListener('submit', (event) => {
    const early = document.getElementById('early-sign-in');
    if (!early || !early.contains(event.target)) return;
    event.preventDefault();
    if (early.dataset.submitted) return;
    const button = early.querySelector('button[type=submit]');
    const alert = early.querySelector('[role=alert]');
    // The sign-in page submits it on arrival, and checks the fields then.
    early.dataset.submitted = 'true';
    alert.hidden = true;
    if ([...early.querySelectorAll('input')].some((input) => input.value === '')) return;
    button.disabled = true;
    button.textContent = 'Signing in…';
    // Should the client never arrive, say so rather than wait for ever.
    setTimeout(() => {
      if (!early.isConnected) return;
      delete early.dataset.submitted;
      button.disabled = false;
      button.textContent = 'Sign in';
      alert.textContent = 'Gradewise has not finished starting. Check your connection, then reload the page.';
      alert.hidden = false;
    }, 20000);
  });
})();
