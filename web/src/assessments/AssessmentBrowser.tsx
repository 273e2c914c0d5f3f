/** The assessment browser: filters, the list read 30 at a time as it scrolls, and the create button. */
import {
  Button,
  Group,
  Loader,
  Paper,
  RingProgress,
  Select,
  Skeleton,
  Stack,
  Text,
  TextInput,
  Title,
  Tooltip,
  UnstyledButton,
} from '@mantine/core';
import { useDebouncedValue, useIntersection } from '@mantine/hooks';
import { IconChevronDown, IconPlus, IconSearch } from '@tabler/icons-react';
import { useQueryClient } from '@tanstack/react-query';
import { useNavigate } from '@tanstack/react-router';
import { type ReactNode, useEffect, useMemo, useRef, useState } from 'react';
import { api, forSchool, messageWithFallback } from '../api';
import type { Assessment } from '../api/types';
import { ChoiceSheet } from '../ui/ChoiceSheet';
import { useCompact } from '../ui/layout';
import { useSchools } from '../ops/schools';
import classes from './AssessmentBrowser.module.css';
import { CreateAssessmentDialog } from './AssessmentForm';
import { useBrowserFilters } from './browserFilters';
import { keys } from '../domain/queryKeys';
import { scoresQuery, submissionsQuery, useAssessmentList, useProgresses, useStructure } from './queries';
import { classHint, classSubjects } from './structure';

/** `account` is the signed-in account's menu, shown beside the title. */
export function AssessmentBrowser({ account }: { account: ReactNode }) {
  const compact = useCompact();
  const { active } = useSchools();
  const structure = useStructure();
  const { classId, subjectName, search, setClassId, setSubjectName, setSearch } = useBrowserFilters(structure.schoolId);
  const [q] = useDebouncedValue(search.trim(), 250);
  const [creating, setCreating] = useState(false);
  const [sheet, setSheet] = useState<'class' | 'subject' | null>(null);

  const shownClasses = classId ? structure.classes.filter((c) => c.id === classId) : structure.classes;
  const subjectNames = useMemo(() => {
    const names = new Set<string>();
    for (const c of shownClasses)
      for (const s of classSubjects(c, structure.programs, structure.assignments)) names.add(s.name);
    return [...names].sort((a, b) => a.localeCompare(b));
  }, [shownClasses, structure.programs, structure.assignments]);
  const subjectIds = useMemo(() => {
    if (!subjectName) return [];
    const ids = new Set<string>();
    for (const c of shownClasses)
      for (const s of classSubjects(c, structure.programs, structure.assignments))
        if (s.name === subjectName) ids.add(s.id);
    return [...ids].sort();
  }, [subjectName, shownClasses, structure.programs, structure.assignments]);

  useEffect(() => {
    if (classId && structure.classes.length > 0 && !structure.classes.some((c) => c.id === classId)) setClassId(null);
  }, [classId, structure.classes]);
  useEffect(() => {
    if (subjectName && subjectNames.length > 0 && !subjectNames.includes(subjectName)) setSubjectName(null);
  }, [subjectName, subjectNames]);

  const filters = { academicYearId: structure.yearId, classId, subjectIds, q };
  const list = useAssessmentList(filters);
  const { ref: endRef, entry } = useIntersection({ rootMargin: '600px' });
  useEffect(() => {
    if (entry?.isIntersecting && list.hasNextPage && !list.isFetchingNextPage) void list.fetchNextPage();
  }, [entry?.isIntersecting, list]);

  const rows = useMemo(() => {
    const all = list.data?.pages.flatMap((p) => p.data) ?? [];
    if (classId) return all.map((a) => ({ lead: a, copies: [a] }));
    const byGroup = new Map<string, { lead: Assessment; copies: Assessment[] }>();
    const out: { lead: Assessment; copies: Assessment[] }[] = [];
    for (const a of all) {
      const group = a.groupId ? byGroup.get(a.groupId) : undefined;
      if (group) group.copies.push(a);
      else {
        const row = { lead: a, copies: [a] };
        if (a.groupId) byGroup.set(a.groupId, row);
        out.push(row);
      }
    }
    return out;
  }, [list.data, classId]);

  const cannotCreate = structure.creatable.length === 0;
  const createButton = (
    <Tooltip label="None of your classes use a marks scheme" disabled={!cannotCreate}>
      <Button
        leftSection={<IconPlus size={16} />}
        disabled={cannotCreate}
        fullWidth={compact}
        onClick={() => setCreating(true)}
      >
        {' Create assessment'}
      </Button>
    </Tooltip>
  );
  const classOptions = structure.classes.map((c) => ({
    value: c.id,
    label: c.name,
    hint: classHint(c, structure.programs),
  }));
  const searchField = (
    <TextInput
      leftSection={<IconSearch size={16} />}
      placeholder="Search"
      aria-label="Search assessments"
      value={search}
      onChange={(e) => setSearch(e.currentTarget.value)}
    />
  );
  const title = (
    <div>
      <Title order={2}>Assessments</Title>
      <Text c="dimmed" data-testid="active-school">
        {active ? active.name : 'No schools'}
      </Text>
    </div>
  );
  const body = (
    <>
      {structure.schoolId === null ? null : structure.years.error ? (
        <LoadFailure error={structure.years.error} onRetry={structure.years.retry} />
      ) : structure.years.none ? (
        <Stack align="center" p="xl" gap={4}>
          <Text fw={600}>No school year yet</Text>
          <Text c="dimmed" ta="center">
            Assessments belong to a school year, and this school has none set up.
          </Text>
        </Stack>
      ) : list.isPending ? (
        <Stack gap="xs">
          {[0, 1, 2].map((i) => (
            <Skeleton key={i} height={64} />
          ))}
        </Stack>
      ) : list.isError ? (
        <LoadFailure error={list.error} onRetry={() => void list.refetch()} />
      ) : rows.length === 0 ? (
        q ? (
          <Text c="dimmed">No matches</Text>
        ) : (
          <Stack align="center" p="xl">
            <Text fw={600}>No assessments yet</Text>
            {!compact && createButton}
          </Stack>
        )
      ) : (
        <Stack gap="xs" style={{ opacity: list.isPlaceholderData ? 0.5 : 1 }} aria-label="Assessment list" role="list">
          {rows.map((row) => (
            <BrowserRow
              key={row.lead.id}
              lead={row.lead}
              copies={row.copies}
              showClasses={!classId}
              showSubject={!subjectName}
            />
          ))}
          <div ref={endRef} />
          {list.isFetchingNextPage && <Loader size="sm" mx="auto" />}
        </Stack>
      )}
      <CreateAssessmentDialog
        opened={creating}
        onClose={() => setCreating(false)}
        filterClassId={classId}
        filterSubjectName={subjectName}
      />
    </>
  );

  if (compact) {
    return (
      <Stack gap="md" mih="100%" p="md" pb={0}>
        <Group justify="space-between" wrap="nowrap">
          {title}
          {account}
        </Group>
        <Group grow gap="sm">
          <SheetButton
            caption="Class"
            value={structure.classes.find((c) => c.id === classId)?.name ?? 'All classes'}
            onClick={() => setSheet('class')}
          />
          <SheetButton caption="Subject" value={subjectName ?? 'All subjects'} onClick={() => setSheet('subject')} />
        </Group>
        {searchField}
        <div style={{ flex: 1 }}>{body}</div>
        <div className={classes.foot}>{createButton}</div>
        <ChoiceSheet
          opened={sheet === 'class'}
          onClose={() => setSheet(null)}
          title="Class"
          options={[{ value: null, label: 'All classes' }, ...classOptions]}
          value={classId}
          onChange={setClassId}
        />
        <ChoiceSheet
          opened={sheet === 'subject'}
          onClose={() => setSheet(null)}
          title="Subject"
          options={[{ value: null, label: 'All subjects' }, ...subjectNames.map((n) => ({ value: n, label: n }))]}
          value={subjectName}
          onChange={setSubjectName}
        />
      </Stack>
    );
  }

  return (
    <Stack p="md" gap="md" maw={960} mx="auto">
      <Group justify="space-between">
        {title}
        {createButton}
      </Group>
      <Group gap="sm">
        <Select
          aria-label="Class"
          data={[
            { value: '', label: 'All classes' },
            ...classOptions.map((c) => ({ value: c.value, label: c.hint ? `${c.label} · ${c.hint}` : c.label })),
          ]}
          value={classId ?? ''}
          onChange={(v) => setClassId(v || null)}
          allowDeselect={false}
        />
        <Select
          aria-label="Subject"
          data={[{ value: '', label: 'All subjects' }, ...subjectNames.map((n) => ({ value: n, label: n }))]}
          value={subjectName ?? ''}
          onChange={(v) => setSubjectName(v || null)}
          allowDeselect={false}
        />
        {searchField}
      </Group>
      {body}
    </Stack>
  );
}

function LoadFailure(props: { error: unknown; onRetry: () => void }) {
  return (
    <Paper withBorder p="lg" role="alert">
      <Stack gap="xs" align="flex-start">
        <Text fw={600}>Couldn't load assessments</Text>
        <Text c="dimmed">{messageWithFallback(props.error, 'Try again in a moment.')}</Text>
        <Button size="xs" variant="light" onClick={props.onRetry}>
          Try again
        </Button>
      </Stack>
    </Paper>
  );
}

/** A compact filter: what it filters by, and the current choice. */
function SheetButton(props: { caption: string; value: string; onClick: () => void }) {
  return (
    <UnstyledButton className={classes.sheetButton} onClick={props.onClick}>
      <Group justify="space-between" wrap="nowrap" gap={4}>
        <div style={{ minWidth: 0 }}>
          <Text size="xs" c="dimmed">
            {props.caption}
          </Text>
          <Text size="sm" fw={500} truncate>
            {props.value}
          </Text>
        </div>
        <IconChevronDown size={16} aria-hidden />
      </Group>
    </UnstyledButton>
  );
}

function BrowserRow(props: { lead: Assessment; copies: Assessment[]; showClasses: boolean; showSubject: boolean }) {
  const { lead, copies } = props;
  const { schoolId } = useSchools();
  const client = useQueryClient();
  const navigate = useNavigate();
  const progress = useProgresses(copies.map((c) => c.id));
  const sum = (k: 'total' | 'marked' | 'grading' | 'waiting') => progress.reduce((t, p) => t + (p?.[k] ?? 0), 0);
  const total = sum('total');
  const marked = sum('marked');
  const grading = sum('grading');
  const waiting = sum('waiting');
  const inRow = new Set(copies.map((c) => c.id));
  const rowClassNames = (lead.classes ?? []).filter((c) => inRow.has(c.assessmentId)).map((c) => c.className);
  const others = (lead.classes ?? []).filter((c) => !inRow.has(c.assessmentId)).map((c) => c.className);
  const detail = [
    props.showClasses && rowClassNames.length > 0 ? rowClassNames.join(', ') : null,
    others.length > 0 ? `also ${others.join(', ')}` : null,
    props.showSubject ? lead.subjectName : null,
    lead.categoryName,
    lead.maxScore != null ? `${lead.maxScore} pts` : null,
    lead.expectedPaper ? `${lead.expectedPaper.pageCount}-page paper` : null,
  ].filter(Boolean);
  const state =
    grading > 0
      ? `${grading} marking…`
      : waiting > 0
        ? `${waiting} queued`
        : total > 0 && marked === total
          ? 'Done'
          : 'marked';
  const readAhead = () => {
    void client.prefetchQuery({
      queryKey: keys.one(schoolId, lead.id),
      queryFn: ({ signal }) => api.assessments.get(lead.id, forSchool(schoolId, { signal })),
    });
    void client.prefetchQuery(scoresQuery(schoolId, lead.id));
    void client.prefetchQuery(submissionsQuery(schoolId, lead.id));
  };
  const hover = useRef<ReturnType<typeof setTimeout>>(undefined);
  return (
    <Paper
      withBorder
      p="sm"
      role="listitem"
      tabIndex={0}
      style={{ cursor: 'pointer' }}
      onMouseEnter={() => (hover.current = setTimeout(readAhead, 200))}
      onMouseLeave={() => clearTimeout(hover.current)}
      onFocus={readAhead}
      onPointerDown={readAhead}
      onClick={() => void navigate({ to: '/assessments/$assessmentId', params: { assessmentId: lead.id } })}
      onKeyDown={(e) => {
        if (e.key === 'Enter') void navigate({ to: '/assessments/$assessmentId', params: { assessmentId: lead.id } });
      }}
    >
      <Group wrap="nowrap">
        <RingProgress
          size={40}
          thickness={4}
          sections={[
            { value: total > 0 ? (marked / total) * 100 : 0, color: total > 0 && marked === total ? 'teal' : 'indigo' },
          ]}
        />
        <div style={{ flex: 1, minWidth: 0 }}>
          <Text fw={600} truncate>
            {lead.name}
          </Text>
          <Text size="sm" c="dimmed" truncate>
            {detail.join(' · ')}
          </Text>
        </div>
        <Text size="sm" c="dimmed">
          {marked}/{total} {state}
        </Text>
      </Group>
    </Paper>
  );
}
