/**
 * Focus across a native dialog (folder chooser, save dialog, print dialog).
 * While the dialog is up the window's focus is the dialog's; the control that
 * opened it may meanwhile have been disabled or replaced by the screen, which
 * leaves the page's focus on the document body once the dialog closes. A
 * keyboard user would then start again from the top of the page, so the focus
 * goes back to the control, or, when it is gone, to the first control left in
 * the part of the screen that held it.
 */

const focusable = 'button, [href], input, select, textarea, [tabindex]:not([tabindex="-1"])';

function lost(): boolean {
  return document.activeElement === null || document.activeElement === document.body;
}

function take(element: HTMLElement): boolean {
  element.focus({ preventScroll: true });
  return document.activeElement === element;
}

/** Where the focus should go back to; null when it was on nothing. */
function remember(): { control: HTMLElement; around: HTMLElement[] } | null {
  const control = document.activeElement;
  if (!(control instanceof HTMLElement) || control === document.body) return null;
  const around: HTMLElement[] = [];
  for (let e = control.parentElement; e && e !== document.body; e = e.parentElement) around.push(e);
  return { control, around };
}

function giveBack(place: { control: HTMLElement; around: HTMLElement[] }): void {
  if (!lost()) return;
  const { control, around } = place;
  if (!control.isConnected) {
    const still = around.find((e) => e.isConnected);
    if (still) [...still.querySelectorAll<HTMLElement>(focusable)].find(take);
    return;
  }
  if (take(control)) return;
  // Still disabled: it takes the focus once it is enabled again, unless the
  // focus has gone somewhere else by then.
  const stop = () => {
    observer.disconnect();
    document.removeEventListener('focusin', stop);
  };
  const observer = new MutationObserver(() => {
    if (!control.isConnected || !lost() || take(control)) stop();
  });
  observer.observe(control, { attributes: true });
  document.addEventListener('focusin', stop);
}

/** Runs a command that shows a native dialog, and gives the page its focus back after it. */
export async function withNativeDialog<T>(call: () => Promise<T>): Promise<T> {
  const place = typeof document === 'undefined' ? null : remember();
  try {
    return await call();
  } finally {
    if (typeof window !== 'undefined') window.focus();
    if (place) giveBack(place);
  }
}
