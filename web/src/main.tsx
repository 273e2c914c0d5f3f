/**
 * The entry script. While the early sign-in form is on show the client starts
 * after the form's first frame, so that the form paints and takes input
 * before the client's code is fetched and run; otherwise it starts at once.
 * The client's modules are fetched side by side when it starts.
 */
const start = () => import('./start');
if (document.documentElement.dataset.earlySignIn === 'shown')
  requestAnimationFrame(() => setTimeout(() => void start(), 0));
else void start();
