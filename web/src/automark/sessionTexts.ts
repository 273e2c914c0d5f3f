/** Notices of the auto-mark workflow, word for word. */

const count = (n: number, one: string, many: string) => (n === 1 ? `1 ${one}` : `${n} ${many}`);

export const identifyFailed = "Couldn't identify this page.";
export const uploadingRefused = 'That paper is uploading — try again in a moment.';
export const nothingToMark = 'Nothing to mark — assign the unassigned papers first.';
export const startFailed = "Couldn't start marking.";
export const savedAsDrafts = ' Uploaded papers were saved as drafts.';
export const somethingWentWrong = 'Something went wrong.';

export function uploadFailed(name: string | null, message: string): string {
  const who = name ? `${name}'s paper couldn't be uploaded.` : "One paper couldn't be uploaded.";
  return `${who} ${message} Select it again to retry.`;
}

export const markingStarted = (n: number) => `Marking started for ${count(n, 'student', 'students')}.`;

export function keptForLater(n: number): string {
  return n === 1
    ? '1 unassigned paper kept for later — assign it under Unassigned papers.'
    : `${n} unassigned papers kept for later — assign them under Unassigned papers.`;
}

export function keepFailure(failed: number, serverMessage: string | null): string {
  const head =
    failed === 1
      ? "1 unassigned paper couldn't be kept online — it's still here on this device."
      : `${failed} unassigned papers couldn't be kept online — they're still here on this device.`;
  return serverMessage ? `${head} ${serverMessage}` : head;
}

export const stackNotCleared = (failure: string) => `${failure} The stack wasn't cleared.`;

export const keepRetrying = (failure: string) => `${failure} Trying again in a minute.`;

export function pickedUp(assessmentName: string | null, pages: number): string {
  const on = assessmentName ? ` on ${assessmentName}` : '';
  return `Picked up where you left off${on} — ${count(pages, 'page', 'pages')} from last time, going up as each paper is ready.`;
}

export const uprightChecking = (n: number) => `Checking ${n} scanned pages are the right way up…`;
export const uprightProgress = (i: number, n: number) => `Checking scanned pages are the right way up… ${i}/${n}`;

export function uprightDone(checked: number, turned: number): string {
  return turned === 0
    ? `All ${checked} scanned pages were already the right way up.`
    : `Turned ${count(turned, 'upside-down page', 'upside-down pages')} the right way up.`;
}

export function uprightFailed(failed: number, turned: number): string {
  const head =
    failed === 1
      ? "Couldn't check 1 scanned page the right way up — it'll be checked next launch."
      : `Couldn't check ${failed} scanned pages the right way up — they'll be checked next launch.`;
  return turned > 0 ? `${head} Turned ${turned} upside down.` : head;
}
