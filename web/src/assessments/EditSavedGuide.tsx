/** A marking guide the server already keeps: its size as a link that opens it in a dialog. */
import { Button, Image, Modal, Text } from '@mantine/core';
import { useState } from 'react';
import type { Assessment } from '../api/types';
import { sizeText } from './formRules';

export type SavedGuide = NonNullable<Assessment['markingGuide']>;

export function SavedGuideLink({ guide }: { guide: SavedGuide }) {
  const [open, setOpen] = useState(false);
  const label = guide.size != null ? `${sizeText(guide.size)} · attached` : 'attached';
  return (
    <>
      <Button size="compact-xs" variant="subtle" onClick={() => setOpen(true)}>
        {label}
      </Button>
      <Modal stackId="marking-guide" opened={open} onClose={() => setOpen(false)} title={guide.fileName} size="xl">
        <Text size="sm" c="dimmed" mb="sm">
          The marking guide Gradewise marks every paper with.
        </Text>
        {guide.contentType === 'application/pdf' ? (
          <iframe src={guide.url} title={guide.fileName} style={{ width: '100%', height: '70vh', border: 0 }} />
        ) : (
          <Image src={guide.url} alt={guide.fileName} fit="contain" mah="70vh" />
        )}
      </Modal>
    </>
  );
}
