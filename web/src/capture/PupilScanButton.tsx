/** The Scan button of one pupil's (or work group's) paper: it feeds that paper, not a stack. */
import { useSchools } from '../ops/schools';
import { useCompact } from '../ui/layout';
import type { Receiver } from './pageItems';
import { isDemoSchool } from './sampleContent';
import { ScanButton } from './ScanButton';

export interface PupilScanButtonProps {
  name: string;
  assessmentName: string;
  disabled: boolean;
  receiver: Receiver;
}

export function PupilScanButton(props: PupilScanButtonProps) {
  const { schoolId } = useSchools();
  const compact = useCompact();
  return (
    <ScanButton
      target={null}
      pupilName={props.name}
      assessmentName={props.assessmentName}
      demoSchool={isDemoSchool(schoolId)}
      compact={compact}
      disabled={props.disabled}
      receiver={props.receiver}
    />
  );
}
