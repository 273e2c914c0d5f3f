/** The "New assessment" form: its fields, the rules' messages after the first attempt, and the create. */
import { Button, Chip, Group, Modal, NumberInput, Radio, Select, Stack, Text, TextInput, Textarea } from '@mantine/core';
import { useQueryClient } from '@tanstack/react-query';
import { useNavigate } from '@tanstack/react-router';
import { useEffect, useMemo, useState } from 'react';
import type { AssessmentFieldsIn } from '../api/types';
import { createAssessment } from './createAssessment';
import { defaultTerm, digitsOnly, formErrors, guideError, localDate, pagesFromText, sizeText } from './formRules';
import { useStructure, useTerms } from './queries';
import { defaultSubject } from './structure';

interface Props {
  opened: boolean;
  onClose: () => void;
  filterClassId: string | null;
  filterSubjectName: string | null;
}

function readDataUrl(file: File): Promise<string> {
  return new Promise((resolve, reject) => {
    const reader = new FileReader();
    reader.onload = () => resolve(String(reader.result));
    reader.onerror = () => reject(reader.error);
    reader.readAsDataURL(file);
  });
}

export function CreateAssessmentDialog(props: Props) {
  return (
    <Modal opened={props.opened} onClose={props.onClose} title="New assessment" size="lg">
      {props.opened && <CreateForm {...props} />}
    </Modal>
  );
}

function CreateForm({ onClose, filterClassId, filterSubjectName }: Props) {
  const structure = useStructure();
  const client = useQueryClient();
  const navigate = useNavigate();
  const initial = defaultSubject(structure.creatable, filterClassId, filterSubjectName);
  const [subjectKey, setSubjectKey] = useState(initial?.key ?? null);
  const subject = structure.creatable.find((s) => s.key === subjectKey);
  const [name, setName] = useState('');
  const [outOf, setOutOf] = useState('100');
  const [classIds, setClassIds] = useState<string[]>(
    filterClassId && initial?.classes.some((c) => c.id === filterClassId) ? [filterClassId] : [],
  );
  const [termId, setTermId] = useState<string | null>(null);
  const [categoryKey, setCategoryKey] = useState<string | null>(null);
  const [date, setDate] = useState('');
  const [workMode, setWorkMode] = useState<'individual' | 'group'>('individual');
  const [groupChoice, setGroupChoice] = useState<'split' | 'manual'>('split');
  const [groupSize, setGroupSize] = useState(4);
  const [pages, setPages] = useState<number | null>(null);
  const [guide, setGuide] = useState<File | null>(null);
  const [guideMessage, setGuideMessage] = useState<string | null>(null);
  const [notes, setNotes] = useState('');
  const [attempted, setAttempted] = useState(false);
  const [submitting, setSubmitting] = useState(false);

  const terms = useTerms(structure.yearId, subject?.programId ?? null);
  const termList = terms.data?.data ?? [];
  useEffect(() => {
    if (termId === null && termList.length > 0) setTermId(defaultTerm(termList, localDate(new Date()))?.id ?? null);
  }, [termId, termList]);

  const errors = useMemo(() => formErrors({ name, outOf, classIds, termId, notes }), [name, outOf, classIds, termId, notes]);
  const shown = attempted ? errors : {};

  const changeSubject = (key: string | null) => {
    const next = structure.creatable.find((s) => s.key === key);
    if (!next) return;
    setClassIds((ids) => ids.filter((id) => next.classes.some((c) => c.id === id)));
    if (next.programId !== subject?.programId) setTermId(null);
    if (!next.categories.some((c) => c.key === categoryKey)) setCategoryKey(null);
    setSubjectKey(key);
  };

  const submit = async () => {
    if (submitting || !structure.schoolId) return;
    setAttempted(true);
    if (Object.keys(errors).length > 0 || guideMessage || !subject || !termId) return;
    setSubmitting(true);
    const body: AssessmentFieldsIn = {
      subjectId: subject.subjectId,
      termId,
      name: name.trim(),
      maxScore: Number(outOf),
      workMode,
      ...(categoryKey ? { categoryKey } : {}),
      ...(date ? { administeredOn: date } : {}),
      ...(guide ? { markingGuide: { data: await readDataUrl(guide), contentType: guide.type, fileName: guide.name } } : {}),
      ...(notes.trim() ? { markingNotes: notes.trim() } : {}),
      ...(pages ? { expectedPaper: { pageCount: pages } } : {}),
    };
    const classes = subject.classes.filter((c) => classIds.includes(c.id)).map((c) => ({ id: c.id, name: c.name }));
    onClose();
    void createAssessment(client, {
      schoolId: structure.schoolId,
      body,
      classes,
      subjectName: subject.name,
      categoryName: subject.categories.find((c) => c.key === categoryKey)?.name ?? null,
      split: workMode === 'group' && groupChoice === 'split' ? { size: groupSize } : null,
      open: (id) => void navigate({ to: '/assessments/$assessmentId', params: { assessmentId: id } }),
      close: () => void navigate({ to: '/' }),
    });
  };
  const onEnter = (e: React.KeyboardEvent) => {
    if (e.key === 'Enter') void submit();
  };

  const sharedNames = new Map<string, number>();
  for (const s of structure.creatable) sharedNames.set(s.name, (sharedNames.get(s.name) ?? 0) + 1);

  return (
    <Stack gap="sm">
      <TextInput label="Name" placeholder="e.g. Mid-term test" value={name} onChange={(e) => setName(e.currentTarget.value)} onKeyDown={onEnter} error={shown.name} />
      <TextInput label="Out of" inputMode="numeric" value={outOf} onChange={(e) => setOutOf(digitsOnly(e.currentTarget.value))} onKeyDown={onEnter} error={shown.outOf} />
      {structure.creatable.length > 1 && (
        <Select
          label="Subject"
          data={structure.creatable.map((s) => ({
            value: s.key,
            label: (sharedNames.get(s.name) ?? 0) > 1 ? `${s.name} (${s.classes.map((c) => c.name).join(', ')})` : s.name,
          }))}
          value={subjectKey}
          onChange={changeSubject}
          allowDeselect={false}
        />
      )}
      <div>
        <Text size="sm" fw={500}>
          Classes
        </Text>
        <Chip.Group multiple value={classIds} onChange={setClassIds}>
          <Group gap="xs" mt={4}>
            {subject?.classes.map((c) => (
              <Chip key={c.id} value={c.id}>
                {c.name}
                {c.hint ? ` · ${c.hint}` : ''}
              </Chip>
            ))}
          </Group>
        </Chip.Group>
        {shown.classes && (
          <Text size="xs" c="red">
            {shown.classes}
          </Text>
        )}
      </div>
      <Select
        label={`Term · ${structure.year?.name ?? ''}`}
        data={termList.map((t) => ({ value: t.id, label: t.name }))}
        value={termId}
        onChange={setTermId}
        error={shown.term}
      />
      {subject && subject.categories.length > 0 && (
        <Select
          label="Category"
          data={[{ value: '', label: 'None' }, ...subject.categories.map((c) => ({ value: c.key, label: c.name }))]}
          value={categoryKey ?? ''}
          onChange={(v) => setCategoryKey(v || null)}
          allowDeselect={false}
        />
      )}
      <TextInput label="Date" type="date" value={date} onChange={(e) => setDate(e.currentTarget.value)} />
      <Radio.Group label="Who hands in a paper" value={workMode} onChange={(v) => setWorkMode(v as 'individual' | 'group')}>
        <Group mt={4}>
          <Radio value="individual" label="Each student" />
          <Radio value="group" label="Each group" />
        </Group>
      </Radio.Group>
      {workMode === 'group' && (
        <Radio.Group value={groupChoice} onChange={(v) => setGroupChoice(v as 'split' | 'manual')}>
          <Stack gap={4}>
            <Group gap="xs">
              <Radio value="split" label="Put the class in groups of" />
              <NumberInput w={80} min={2} max={12} value={groupSize} onChange={(v) => setGroupSize(Math.min(12, Math.max(2, Number(v) || 2)))} aria-label="Group size" />
              <Text size="sm" c="dimmed">
                (random — change them later)
              </Text>
            </Group>
            <Radio value="manual" label="I'll make the groups myself" />
            {groupChoice === 'manual' && (
              <Text size="xs" c="dimmed">
                Or turn on Auto and scan all the papers together — Gradewise reads the names on each group's first page.
              </Text>
            )}
          </Stack>
        </Radio.Group>
      )}
      <Group gap="xs" align="end">
        <Button variant="default" aria-label="One page fewer" onClick={() => setPages((p) => (p === null || p <= 1 ? null : p - 1))}>
          −
        </Button>
        <TextInput
          label="Pages per student"
          placeholder="—"
          w={120}
          value={pages === null ? '' : String(pages)}
          onChange={(e) => setPages(pagesFromText(e.currentTarget.value))}
        />
        <Button variant="default" aria-label="One page more" onClick={() => setPages((p) => Math.min(40, (p ?? 0) + 1))}>
          +
        </Button>
      </Group>
      <div>
        <Text size="sm" fw={500}>
          Marking guide (optional)
        </Text>
        {guide ? (
          <Group gap="xs">
            <Text size="sm">
              {guide.name} · {sizeText(guide.size)}
            </Text>
            <Button size="xs" variant="subtle" aria-label="Remove marking guide" onClick={() => setGuide(null)}>
              Remove
            </Button>
          </Group>
        ) : (
          <Button component="label" size="xs" variant="default">
            Attach PDF or photo
            <input
              hidden
              type="file"
              accept="application/pdf,image/jpeg,image/png,image/webp"
              onChange={(e) => {
                const file = e.currentTarget.files?.[0];
                if (!file) return;
                const message = guideError(file);
                setGuideMessage(message);
                if (!message) setGuide(file);
              }}
            />
          </Button>
        )}
        {guideMessage && (
          <Text size="xs" c="red">
            {guideMessage}
          </Text>
        )}
      </div>
      <Textarea
        label="Marking instructions (optional)"
        rows={3}
        placeholder="e.g. Accept g = 9.8 or 10. Half marks for the right method with a wrong answer."
        value={notes}
        onChange={(e) => setNotes(e.currentTarget.value)}
        error={shown.notes}
      />
      <Group justify="flex-end">
        <Button variant="default" onClick={onClose}>
          Cancel
        </Button>
        <Button onClick={() => void submit()} loading={submitting}>
          Create assessment
        </Button>
      </Group>
    </Stack>
  );
}
