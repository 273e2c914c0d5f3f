/**
 * The class insights of one assessment copy as the dialog shows them, in
 * reading order: the four tiles, where each pupil sits, the distribution,
 * each question and section, who missed what, the AI analysis, and who needs
 * help. Everything here renders figures worked out by the pure modules beside it.
 * One module past the usual length, so that it reads in the dialog's own order.
 */
import {
  Anchor,
  Badge,
  Collapse,
  Group,
  Paper,
  SegmentedControl,
  SimpleGrid,
  Stack,
  Table,
  Text,
  Title,
  Tooltip,
  UnstyledButton,
} from '@mantine/core';
import { IconAlertTriangleFilled } from '@tabler/icons-react';
import { type ReactNode, useState } from 'react';
import type { Insights } from '../api/types';
import type { QuestionResult } from '../domain/score';
import { AnalysisSection } from './AnalysisSection';
import { Section } from './Section';
import { type Band, bandColor } from './bands';
import { DistributionChart, DotStripChart, Ring, ShareBar, Swatch, bandBar } from './Charts';
import { distribution } from './distribution';
import { dotStrip } from './dotStrip';
import { belowLegend, gridLegend, missedGrid } from './missedGrid';
import { type HelpPupil, needHelp } from './needHelp';
import { type QuestionOrder, type QuestionRow, questionOrderLabel, questionRows, sectionRows } from './questionRows';
import { passLabel, passMarkTooltip } from './text';
import { nothingMarked, nothingMarkedTexts, tiles } from './tiles';

/** Opens a pupil's paper from anywhere in the view. */
export type OpenPupil = (studentId: string) => void;

export const resultColor: Record<QuestionResult, string> = {
  correct: bandColor.top,
  partial: bandColor.pass,
  missed: bandColor.below,
};

export function InsightsView({ insights, copyId, onOpen }: { insights: Insights; copyId: string; onOpen: OpenPupil }) {
  if (nothingMarked(insights)) {
    const empty = nothingMarkedTexts(insights.stats.rosterSize);
    return (
      <Stack align="center" gap={4} py="xl">
        <Title order={4}>{empty.title}</Title>
        <Text c="dimmed" size="sm" ta="center" maw={460}>
          {empty.body}
        </Text>
      </Stack>
    );
  }
  const { stats } = insights;
  return (
    <Stack gap="xl">
      <Tiles insights={insights} />
      <Section title="Where each student sits" description="Each dot is a student — click one to open their paper.">
        <DotStripChart strip={dotStrip(stats.students, stats.passPct)} onOpen={onOpen} />
      </Section>
      <Section title="Score distribution" description="How many students scored in each range.">
        <DistributionChart
          bars={distribution(stats.students, stats.passPct)}
          passPct={stats.passPct}
          passLabel={passLabel(stats.passPct)}
        />
      </Section>
      <Questions insights={insights} onOpen={onOpen} />
      <Sections insights={insights} />
      <MissedGrid insights={insights} onOpen={onOpen} />
      <AnalysisSection insights={insights} copyId={copyId} />
      <NeedHelp insights={insights} onOpen={onOpen} />
    </Stack>
  );
}

function Tile({ title, children }: { title: string; children: ReactNode }) {
  return (
    <Paper withBorder p="sm" radius="md" role="group" aria-label={title}>
      <Text size="xs" c="dimmed" fw={600} mb={6}>
        {title}
      </Text>
      {children}
    </Paper>
  );
}

function Tiles({ insights }: { insights: Insights }) {
  const t = tiles(insights);
  return (
    <SimpleGrid cols={{ base: 2, md: 4 }} spacing="sm">
      <Tile title="Class average">
        <Group gap="sm" wrap="nowrap">
          <Ring share={t.average.ring} color={bandColor[t.average.band]} label={t.average.ringText}>
            {t.average.ringText}
          </Ring>
          <div>
            <Text fw={700}>{t.average.value}</Text>
            <Text size="xs" c="dimmed">
              {t.average.note}
            </Text>
          </div>
        </Group>
      </Tile>
      <Tile title={t.passed.title}>
        <Text fw={700}>{t.passed.value}</Text>
        <ShareBar parts={bandBar(t.passed.bar, 'top')} />
        <Text size="xs" c="dimmed" mt={4}>
          {t.passed.note}
        </Text>
      </Tile>
      <Tile title="Highest · lowest">
        <Text fw={700}>
          <span style={{ color: bandColor[t.spread.highest.band] }}>{t.spread.highest.text}</span>
          {' · '}
          <span style={{ color: bandColor[t.spread.lowest.band] }}>{t.spread.lowest.text}</span>
        </Text>
        <Text size="xs" c="dimmed">
          {t.spread.note}
        </Text>
      </Tile>
      <Tile title="Marked">
        <Group gap="sm" wrap="nowrap">
          <Ring share={t.marked.ring} color="var(--mantine-color-indigo-6)" label={t.marked.value}>
            {t.marked.ringText}
          </Ring>
          <div style={{ minWidth: 0 }}>
            <Text fw={700}>{t.marked.value}</Text>
            <Tooltip label={t.marked.tooltip} disabled={!t.marked.tooltip} multiline maw={320}>
              <Text size="xs" c="dimmed" lineClamp={2}>
                {t.marked.note}
              </Text>
            </Tooltip>
          </div>
        </Group>
      </Tile>
    </SimpleGrid>
  );
}

function BandText({ band, children }: { band: Band; children: ReactNode }) {
  return (
    <Text fw={700} size="sm" style={{ color: bandColor[band], flex: 'none' }}>
      {children}
    </Text>
  );
}

function Questions({ insights, onOpen }: { insights: Insights; onOpen: OpenPupil }) {
  const [order, setOrder] = useState<QuestionOrder>('paper');
  const rows = questionRows(insights.stats, insights.analysis?.result, order);
  return (
    <Section
      title="Question by question"
      description="How the class did on each question, and the mistake most students made."
      actions={
        <SegmentedControl
          size="xs"
          aria-label="Question order"
          value={order}
          onChange={(v) => setOrder(v as QuestionOrder)}
          data={(['paper', 'hardest'] as const).map((value) => ({ value, label: questionOrderLabel[value] }))}
        />
      }
    >
      <Stack gap="sm" role="list" aria-label="Questions">
        {rows.map((q) => (
          <QuestionItem key={q.key} row={q} passPct={insights.stats.passPct} onOpen={onOpen} />
        ))}
      </Stack>
    </Section>
  );
}

function QuestionItem({ row, passPct, onOpen }: { row: QuestionRow; passPct: number; onOpen: OpenPupil }) {
  const [showNames, setShowNames] = useState(false);
  return (
    <Paper withBorder p="sm" radius="md" role="listitem" aria-label={`Question ${row.label}`}>
      <Group justify="space-between" wrap="nowrap" align="flex-start">
        <Group gap="sm" wrap="nowrap" align="flex-start" style={{ minWidth: 0 }}>
          <Badge variant="light" style={{ flex: 'none' }}>
            {row.label}
          </Badge>
          <div style={{ minWidth: 0 }}>
            <Text size="sm" fw={600}>
              {row.title}
            </Text>
            {row.text && (
              <Text size="xs" c="dimmed">
                {row.text}
              </Text>
            )}
          </div>
        </Group>
        <BandText band={row.band}>{row.averageText}</BandText>
      </Group>
      <div style={{ marginTop: 6 }}>
        <ShareBar
          parts={[
            { share: row.shares.correct, color: resultColor.correct },
            { share: row.shares.partial, color: resultColor.partial },
            { share: row.shares.missed, color: resultColor.missed },
          ]}
          passPct={passPct}
          passTooltip={passMarkTooltip(passPct)}
        />
      </div>
      <Text size="xs" c="dimmed" mt={4}>
        {row.countsText}
      </Text>
      {row.mistake && (
        <>
          <Group gap={6} mt={4} wrap="wrap">
            <Text size="xs">
              {row.mistake.text}
              {row.mistake.countText}
            </Text>
            {row.mistake.pupils.length > 0 && (
              <Anchor
                component="button"
                type="button"
                size="xs"
                aria-expanded={showNames}
                onClick={() => setShowNames((v) => !v)}
              >
                {row.mistake.toggleLabel}
              </Anchor>
            )}
          </Group>
          <Collapse expanded={showNames}>
            <Group gap={6} mt={4}>
              {row.mistake.pupils.map((p) => (
                <PupilLink key={p.studentId} name={p.name} onClick={() => onOpen(p.studentId)} />
              ))}
            </Group>
          </Collapse>
        </>
      )}
    </Paper>
  );
}

function PupilLink({ name, onClick }: { name: string; onClick: () => void }) {
  return (
    <Anchor component="button" type="button" size="sm" onClick={onClick}>
      {name}
    </Anchor>
  );
}

function Sections({ insights }: { insights: Insights }) {
  const rows = sectionRows(insights.stats);
  if (rows.length === 0) return null;
  return (
    <Section title="By section" description="Class average per section of the paper.">
      <Stack gap="xs">
        {rows.map((s) => (
          <div key={s.name}>
            <Group justify="space-between" wrap="nowrap">
              <Text size="sm" fw={600}>
                {s.name}
              </Text>
              <Group gap="sm" wrap="nowrap">
                <Text size="xs" c="dimmed">
                  {s.questionsText}
                </Text>
                <BandText band={s.band}>{s.averageText}</BandText>
              </Group>
            </Group>
            <ShareBar
              parts={bandBar(Math.min(Math.max(s.averagePct, 0), 100) / 100, s.band)}
              passPct={insights.stats.passPct}
            />
          </div>
        ))}
      </Stack>
    </Section>
  );
}

function MissedGrid({ insights, onOpen }: { insights: Insights; onOpen: OpenPupil }) {
  const grid = missedGrid(insights.stats);
  return (
    <Section title="Who missed what" description="Every student against every question, lowest overall score first.">
      <Table.ScrollContainer minWidth={300}>
        <Table withRowBorders={false} verticalSpacing={2} horizontalSpacing={4} aria-label="Who missed what">
          <Table.Thead>
            <Table.Tr>
              <Table.Th>Student</Table.Th>
              <Table.Th>%</Table.Th>
              {grid.columns.map((c) => (
                <Table.Th key={c.key} ta="center">
                  <Tooltip label={c.tooltip}>
                    <span>{c.label}</span>
                  </Tooltip>
                </Table.Th>
              ))}
            </Table.Tr>
          </Table.Thead>
          <Table.Tbody>
            {grid.rows.map((r) => (
              <Table.Tr key={r.studentId}>
                <Table.Td>
                  <Group gap={4} wrap="nowrap">
                    {r.below ? (
                      <IconAlertTriangleFilled
                        size={12}
                        color={bandColor.below}
                        aria-label={belowLegend(insights.stats.passPct)}
                      />
                    ) : (
                      <span style={{ width: 12, display: 'inline-block' }} />
                    )}
                    <PupilLink name={r.name} onClick={() => onOpen(r.studentId)} />
                  </Group>
                </Table.Td>
                <Table.Td>
                  <Text size="xs">{r.pctText}</Text>
                </Table.Td>
                {r.cells.map((cell, i) => (
                  <Table.Td key={grid.columns[i]!.key} ta="center">
                    <Tooltip label={cell.tooltip}>
                      <span
                        aria-label={cell.tooltip}
                        role="img"
                        style={{
                          width: 14,
                          height: 14,
                          borderRadius: 3,
                          display: 'inline-block',
                          background: cell.result ? resultColor[cell.result] : 'transparent',
                          opacity: cell.result ? cell.opacity : 1,
                          border: cell.result ? undefined : '1px dashed var(--mantine-color-default-border)',
                        }}
                      />
                    </Tooltip>
                  </Table.Td>
                ))}
              </Table.Tr>
            ))}
          </Table.Tbody>
        </Table>
      </Table.ScrollContainer>
      <Group gap="md" mt="xs">
        <Swatch color={resultColor.correct} label={gridLegend[0]} />
        <Swatch color={resultColor.partial} opacity={0.7} label={gridLegend[1]} />
        <Swatch color={resultColor.missed} label={gridLegend[2]} />
        <Group gap={6} wrap="nowrap">
          <IconAlertTriangleFilled size={12} color={bandColor.below} aria-hidden />
          <Text size="xs" c="dimmed">
            {belowLegend(insights.stats.passPct)}
          </Text>
        </Group>
      </Group>
    </Section>
  );
}

function NeedHelp({ insights, onOpen }: { insights: Insights; onOpen: OpenPupil }) {
  const help = needHelp(insights.stats, insights.analysis?.result);
  const pupils = (list: HelpPupil[]) => (
    <Stack gap="xs" role="list">
      {list.map((p) => (
        <HelpRow
          key={p.studentId}
          pupil={p}
          passPct={insights.stats.passPct}
          passTooltip={help.passTooltip}
          onOpen={onOpen}
        />
      ))}
    </Stack>
  );
  return (
    <Section title="Students who need help" description={help.heading}>
      {help.allClear && <Text size="sm">{` ${help.allClear}`}</Text>}
      <Stack gap="md">
        {help.groups.map((g) => (
          <div key={g.group} role="group" aria-label={g.title}>
            <Group gap="xs" mb={4}>
              <Text size="sm" fw={700}>
                {g.title}
              </Text>
              <Badge size="sm" variant="light" color="gray">
                {g.pupils.length}
              </Badge>
              <Text size="xs" c="dimmed">
                {g.hint}
              </Text>
            </Group>
            {pupils(g.pupils)}
          </div>
        ))}
        {help.others && (
          <div role="group" aria-label={help.others.title ?? help.heading}>
            {help.others.title && (
              <Group gap="xs" mb={4}>
                <Text size="sm" fw={700}>
                  {help.others.title}
                </Text>
                <Text size="xs" c="dimmed">
                  {help.others.note}
                </Text>
              </Group>
            )}
            {pupils(help.others.pupils)}
          </div>
        )}
      </Stack>
    </Section>
  );
}

function HelpRow({
  pupil,
  passPct,
  passTooltip,
  onOpen,
}: {
  pupil: HelpPupil;
  passPct: number;
  passTooltip: string;
  onOpen: OpenPupil;
}) {
  return (
    <Paper withBorder p="xs" radius="md" role="listitem">
      <Group justify="space-between" wrap="nowrap">
        <UnstyledButton onClick={() => onOpen(pupil.studentId)}>
          <Text size="sm" fw={600} c="indigo">
            {pupil.name}
          </Text>
        </UnstyledButton>
        <BandText band="below">{pupil.pctText}</BandText>
      </Group>
      <Tooltip label={passTooltip}>
        <div>
          <ShareBar parts={bandBar(pupil.bar / 100, 'below')} passPct={passPct} passTooltip={passTooltip} />
        </div>
      </Tooltip>
      {pupil.gaps && (
        <Text size="xs" mt={4}>
          {pupil.gaps}
        </Text>
      )}
      {pupil.action && (
        <Text size="xs" c="dimmed">
          {pupil.action}
        </Text>
      )}
    </Paper>
  );
}
