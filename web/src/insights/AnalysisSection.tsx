/**
 * The AI class analysis in the dialog: the panel that offers it, follows it
 * while it is written or queued, and tells when it failed or went stale; and
 * its findings, dimmed while a newer analysis is on its way.
 */
import { Alert, Badge, Button, Group, Loader, Paper, Stack, Text, Title } from '@mantine/core';
import { IconSparkles } from '@tabler/icons-react';
import type { Insights } from '../api/types';
import { type AnalysisPanel, analysisPanel, generatedText, resultDimmed } from './analysisPanel';
import { type QuestionChip, findings } from './analysisResult';
import { bandColor } from './bands';
import { bandBar, ShareBar } from './Charts';
import { Section } from './Section';
import { useGenerateAnalysis } from './queries';

export function AnalysisSection({ insights, copyId }: { insights: Insights; copyId: string }) {
  const generate = useGenerateAnalysis(copyId);
  const analysis = insights.analysis;
  const panel = analysisPanel({
    analysis,
    markedCount: insights.stats.markedCount,
    requesting: generate.isPending,
    canGenerate: true,
  });
  const result = analysis?.result;
  return (
    <>
      <Paper withBorder p="md" radius="md" role="region" aria-label="AI analysis">
        <PanelBody
          panel={panel}
          generatedAt={analysis?.generatedAt}
          busy={generate.isPending}
          onGenerate={() => generate.mutate()}
        />
      </Paper>
      {result && (
        <div
          style={{ opacity: resultDimmed(analysis, generate.isPending) ? 0.5 : 1, transition: 'opacity 200ms' }}
          data-testid="analysis-result"
        >
          <Findings insights={insights} />
        </div>
      )}
    </>
  );
}

function PanelBody({
  panel,
  generatedAt,
  busy,
  onGenerate,
}: {
  panel: AnalysisPanel;
  generatedAt: string | null | undefined;
  busy: boolean;
  onGenerate: () => void;
}) {
  switch (panel.kind) {
    case 'generating':
    case 'waiting':
      return (
        <Group gap="sm" wrap="nowrap" align="flex-start" role="status">
          <Loader size="sm" type={panel.kind === 'waiting' ? 'dots' : 'oval'} />
          <div>
            <Text fw={700}>{panel.title}</Text>
            <Text size="sm" c="dimmed">
              {panel.body}
            </Text>
          </div>
        </Group>
      );
    case 'offer':
      return (
        <Stack gap="xs">
          <Group gap="xs">
            <IconSparkles size={18} />
            <Text fw={700}>{panel.title}</Text>
          </Group>
          <Text size="sm" c="dimmed">
            {panel.body}
          </Text>
          {panel.failure && (
            <Alert color="red" title={panel.failure.title}>
              {panel.failure.error}
            </Alert>
          )}
          {panel.button && (
            <Button
              leftSection={<IconSparkles size={16} />}
              onClick={onGenerate}
              loading={busy}
              style={{ alignSelf: 'flex-start' }}
            >
              {panel.button}
            </Button>
          )}
          {panel.note && (
            <Text size="sm" c="dimmed">
              {panel.note}
            </Text>
          )}
        </Stack>
      );
    case 'result': {
      const when = generatedText(generatedAt, Date.now());
      return (
        <Stack gap="xs">
          <Group justify="space-between" wrap="nowrap">
            <Group gap={6}>
              <IconSparkles size={18} />
              <Text fw={700}>{panel.title}</Text>
              {when && (
                <Text size="sm" c="dimmed">
                  {when}
                </Text>
              )}
            </Group>
            <Button
              size="xs"
              variant={panel.emphasiseRegenerate ? 'filled' : 'default'}
              disabled={busy}
              onClick={onGenerate}
            >
              Regenerate
            </Button>
          </Group>
          {panel.notice && (
            <Text size="sm" c="orange" role="note">
              {panel.notice}
            </Text>
          )}
        </Stack>
      );
    }
  }
}

function Chips({ chips }: { chips: QuestionChip[] }) {
  return (
    <Group gap={4}>
      {chips.map((c) => (
        <Badge
          key={c.key}
          variant="outline"
          color="gray"
          tt="none"
          rightSection={
            c.averageText && <span style={{ color: c.band ? bandColor[c.band] : undefined }}>{c.averageText}</span>
          }
        >
          {c.text}
        </Badge>
      ))}
    </Group>
  );
}

function Findings({ insights }: { insights: Insights }) {
  const found = findings(insights.analysis!.result!, insights.stats);
  return (
    <Stack gap="lg">
      {found.themes.length > 0 && (
        <Section
          title="Where the class is struggling"
          description="Learning gaps found across every student's answers and feedback."
        >
          <Stack gap="sm">
            {found.themes.map((t) => (
              <Paper key={t.number} withBorder p="sm" radius="md">
                <Title order={6}>{`${t.number}. ${t.title}`}</Title>
                <ShareBar parts={bandBar(t.share, 'below')} />
                <Text size="xs" c="dimmed" mb={4}>
                  {t.countText}
                </Text>
                <Chips chips={t.chips} />
                {t.explanation && (
                  <Text size="sm" mt={6}>
                    {t.explanation}
                  </Text>
                )}
                {t.example && (
                  <Text size="sm" fs="italic" c="dimmed">
                    {t.example}
                  </Text>
                )}
                {t.recommendation && (
                  <Text size="sm" fw={600} mt={4}>
                    {t.recommendation}
                  </Text>
                )}
              </Paper>
            ))}
          </Stack>
        </Section>
      )}
      <Section title="What went well">
        {found.noStrengths ? (
          <Text size="sm" c="dimmed">
            {found.noStrengths}
          </Text>
        ) : (
          <Stack gap="xs">
            {found.strengths.map((s, i) => (
              <div key={i}>
                <Text size="sm" fw={600}>
                  {s.title}
                </Text>
                <Chips chips={s.chips} />
                {s.note && (
                  <Text size="sm" c="dimmed">
                    {s.note}
                  </Text>
                )}
              </div>
            ))}
          </Stack>
        )}
      </Section>
      <Section title="Suggested next steps">
        <Stack gap={4} component="ol" style={{ paddingLeft: 20, margin: 0 }}>
          {found.nextSteps.map((s) => (
            <Text key={s.number} component="li" size="sm">
              {s.text}
            </Text>
          ))}
        </Stack>
      </Section>
    </Stack>
  );
}
