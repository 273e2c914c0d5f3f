/** The compact layout's footer: the paper's one marking action and the ways to add photos. */
import { Button, Group, Paper } from '@mantine/core';
import { IconCamera, IconPhoto, IconPlayerStop, IconRefresh } from '@tabler/icons-react';
import type { SubmissionStatus } from '../api/types';
import { type MarkingAction, footerButton } from './paperActions';
import { PhotoPicker } from './PhotoPicker';

const icons = { stop: <IconPlayerStop size={16} />, remark: <IconRefresh size={16} />, start: null };

export function CompactFooter(props: {
  status: SubmissionStatus | undefined;
  uploading: boolean;
  busy: boolean;
  onAction: (action: MarkingAction) => void;
  onPhotos: (files: File[]) => void;
  onCamera: () => void;
}) {
  const main = footerButton(props.status, props.uploading);
  const marking = props.status === 'grading' || props.status === 'waiting';
  return (
    <Paper withBorder p="xs" aria-label="Paper actions" style={{ position: 'sticky', bottom: 0, zIndex: 2 }}>
      {/* On the narrowest phones the main button takes a row of its own rather than losing its label. */}
      <Group gap="xs" wrap="wrap">
        <Button
          variant="default"
          leftSection={<IconCamera size={16} />}
          disabled={props.busy || marking}
          onClick={props.onCamera}
        >
          Camera
        </Button>
        <PhotoPicker onFiles={props.onPhotos}>
          {(p) => (
            <Button {...p} variant="default" leftSection={<IconPhoto size={16} />} disabled={props.busy || marking}>
              Photos
            </Button>
          )}
        </PhotoPicker>
        <Button
          style={{ flex: '1 0 auto' }}
          color={main.action === 'stop' ? 'red' : undefined}
          variant={main.action === 'stop' ? 'light' : 'filled'}
          leftSection={main.action ? icons[main.action] : null}
          disabled={main.action === null || props.busy || props.uploading}
          onClick={() => main.action && props.onAction(main.action)}
        >
          {main.label}
        </Button>
      </Group>
    </Paper>
  );
}
