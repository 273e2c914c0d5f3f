export { UpdateButton } from './UpdateButton';
export { updater } from './updaterInstance';
