/**
 * The pages the stack keeps out of every paper (blank sheets, the second
 * copy of a paper scanned twice): how many, and, opened, each page with a
 * way to bring it back (a blank page may be a pupil's empty answer sheet).
 */
import { Button, Group, Stack, Text } from '@mantine/core';
import { useState } from 'react';
import type { StackPage } from './model';
import { bringBack, hideSetAside, setAsideText, showSetAside } from './texts';

export interface SetAsidePagesProps {
  pages: readonly StackPage[];
  /** Bringing a page back is refused while the session is busy. */
  disabled: boolean;
  onBringBack(pageId: string): void;
}

export function SetAsidePages({ pages, disabled, onBringBack }: SetAsidePagesProps) {
  const [open, setOpen] = useState(false);
  const copies = pages.filter((p) => p.setAsideCopy).length;
  const line = setAsideText(pages.length - copies, copies);
  if (!line) return null;
  return (
    <Stack gap="xs" role="group" aria-label="Set-aside pages">
      <Group gap="xs">
        <Text size="sm" c="dimmed">
          {line}
        </Text>
        <Button size="xs" variant="subtle" onClick={() => setOpen(!open)} aria-expanded={open}>
          {open ? hideSetAside : showSetAside}
        </Button>
      </Group>
      {open && (
        <Group gap="xs" wrap="wrap" role="list" aria-label="Pages set aside">
          {pages.map((page, i) => (
            <Stack key={page.id} gap={4} align="center" role="listitem" aria-label={`Set-aside page ${i + 1}`}>
              <img
                src={page.url}
                alt=""
                style={{
                  width: 64,
                  aspectRatio: '210 / 297',
                  objectFit: 'cover',
                  border: '1px solid var(--mantine-color-default-border)',
                  borderRadius: 4,
                }}
              />
              <Button size="compact-xs" variant="light" disabled={disabled} onClick={() => onBringBack(page.id)}>
                {bringBack}
              </Button>
            </Stack>
          ))}
        </Group>
      )}
    </Stack>
  );
}
