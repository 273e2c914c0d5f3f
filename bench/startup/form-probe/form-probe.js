// Reports, on the page's console, the moment the page's sign-in form can be
// used: an e-mail field and an enabled submit button are in the document at
// an animation frame. The in-host sign-in benchmark times process start to
// this line, for the web client and for a plain form page alike.
const ready = () => {
  const button = document.querySelector('button[type=submit]');
  return button && !button.disabled && document.querySelector('input[type=email]');
};
const check = () => {
  if (ready()) console.log('E2E {"name":"form-interactive"}');
  else requestAnimationFrame(check);
};
requestAnimationFrame(check);
