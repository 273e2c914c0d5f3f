import { Button, Code, Paper, Stack, Text, Title } from '@mantine/core';
import { useEffect, useState } from 'react';
import { reportRenderError } from './crash';

/** What a route that throws shows instead of its screen. */
export function ErrorPanel({ error }: { error: unknown }) {
  const [shown, setShown] = useState(false);
  useEffect(() => reportRenderError(error), [error]);
  const message = error instanceof Error ? error.message : String(error);
  return (
    <Paper p="lg" m="lg" withBorder role="alert">
      <Stack gap="sm" align="flex-start">
        <Title order={3}>Something went wrong!</Title>
        <Button size="xs" variant="light" onClick={() => setShown((s) => !s)}>
          {shown ? 'Hide Error' : 'Show Error'}
        </Button>
        {shown && (
          <Code block>
            <Text size="sm">{message}</Text>
          </Code>
        )}
      </Stack>
    </Paper>
  );
}
