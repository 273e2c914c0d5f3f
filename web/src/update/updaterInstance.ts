/** The page's one updater, wired to the host's updater component and process control. */
import {
  checkForUpdate,
  downloadAndInstallUpdate,
  downloadUpdate,
  insideShell,
  installUpdate,
  restartHost,
} from '../native';
import { createUpdater } from './updater';

export const updater = createUpdater({
  check: checkForUpdate,
  download: downloadUpdate,
  install: installUpdate,
  downloadAndInstall: downloadAndInstallUpdate,
  restart: restartHost,
  inShell: insideShell(),
  userAgent: typeof navigator === 'undefined' ? '' : navigator.userAgent,
  maxTouchPoints: typeof navigator === 'undefined' ? 0 : navigator.maxTouchPoints,
  setInterval: (run, ms) => setInterval(run, ms),
});
