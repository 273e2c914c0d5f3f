export {
  NativeCommandError,
  NotInShellError,
  attachBridge,
  createChannel,
  hostFetch,
  hostVersion,
  hostWindow,
  insideShell,
  invoke,
  restartHost,
  type Channel,
} from './bridge';
export { checkForUpdate, downloadAndInstallUpdate, downloadUpdate, installUpdate, type UpdateHandle } from './updater';
export { detectPlatform, drawsWindowControls, platform, type PlatformFlags } from './platform';
export { printCommands, type PrintCommands, type PrintJobWire, type Printer, type SpoolJob } from './printing';
