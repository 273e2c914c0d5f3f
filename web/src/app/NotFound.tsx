/** The screen of an address the client has no screen for: said plainly, with the way back to the assessments. */
import { Button, Stack, Text, Title } from '@mantine/core';
import { Link } from '@tanstack/react-router';
import { drawsWindowControls } from '../native';
import { DragRegion, WindowControls } from '../ui/WindowControls';

/** It keeps the window's drag region and controls, since the program's window has no frame of its own. */
export function NotFound() {
  return (
    <Stack role="main" align="center" justify="center" gap="sm" p="lg" mih="100dvh" pos="relative">
      <DragRegion
        style={{
          position: 'absolute',
          top: 0,
          left: 0,
          right: 0,
          height: 40,
          display: 'flex',
          justifyContent: 'flex-end',
        }}
      >
        {drawsWindowControls && <WindowControls />}
      </DragRegion>
      <Title order={2}>Page not found</Title>
      <Text c="dimmed" ta="center">
        There is nothing at this address. The link may be incomplete, or what it led to has gone.
      </Text>
      <Button component={Link} to="/">
        Back to assessments
      </Button>
    </Stack>
  );
}
