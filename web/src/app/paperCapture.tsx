/**
 * Page capture handed to a pupil's paper: the file chooser's types, PDF
 * expansion with its notices, the photo dialog, which a paper opens only in
 * the compact layout and therefore shows full screen, and the Scan button.
 */
import { fileChooserAccept } from '../capture/files';
import { captureNotices } from '../ops/notices';
import { expandFiles } from '../capture/pdf';
import { PhotoDialog, photographPages } from '../capture/PhotoDialog';
import { PupilScanButton } from '../capture/PupilScanButton';
import type { PaperCapture } from '../marking/PaperPanel';

export const paperCapture: PaperCapture = {
  accept: fileChooserAccept,
  expand: (files) => expandFiles(files, captureNotices),
  PhotoDialog: (props) => <PhotoDialog {...props} title={photographPages} fullScreen />,
  ScanButton: PupilScanButton,
};
