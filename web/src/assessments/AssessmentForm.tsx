/**
 * The fields "New assessment" and "Edit assessment" share, with their rules
 * and the subject change that keeps the other choices consistent, and the
 * "New assessment" form that creates from them. One module past the usual
 * length: the fields share one state and the rules that tie them together.
 */
import { Button, Chip, FileButton, Group, Modal, Radio, Select, Stack, Text, TextInput, Textarea } from '@mantine/core';
import { useQueryClient } from '@tanstack/react-query';
import { useNavigate, useRouter } from '@tanstack/react-router';
import { useCallback, useEffect, useMemo, useRef, useState } from 'react';
import { dateLayout, numericDate } from '../lib/format';
import { GroupSizeStepper } from '../ui/GroupSizeStepper';
import { createAssessment } from './createAssessment';
import { DateField } from './DateField';
import { type SavedGuide, SavedGuideLink } from './EditSavedGuide';
import {
  type FormErrors,
  createBody,
  defaultTerm,
  digitsOnly,
  formErrors,
  guideError,
  localDate,
  pagesFromText,
  sizeText,
} from './formRules';
import { useStructure, useTerms } from './queries';
import { type CreatableSubject, createDefaults } from './structure';

export interface FieldValues {
  subjectKey: string | null;
  name: string;
  outOf: string;
  classIds: string[];
  termId: string | null;
  categoryKey: string | null;
  /** `YYYY-MM-DD`, empty for none, or the text typed when it reads as no date (which the rules refuse). */
  date: string;
  workMode: 'individual' | 'group';
  groupChoice: 'split' | 'manual';
  groupSize: number;
  pages: number | null;
  /** A newly chosen guide file. */
  guide: File | null;
  /** Why the last chosen file was refused. */
  guideMessage: string | null;
  /** Whether the guide the server keeps stays (editing only). */
  savedGuideKept: boolean;
  notes: string;
}

export function useFieldValues(initial: () => FieldValues) {
  const [values, setValues] = useState(initial);
  const set = useCallback((patch: Partial<FieldValues>) => setValues((v) => ({ ...v, ...patch })), []);
  return useMemo(() => ({ values, set }), [values, set]);
}
export type FieldState = ReturnType<typeof useFieldValues>;

/** The rules' messages; the term counts only where the form lets the teacher pick one. */
export function useFieldErrors(values: FieldValues, termShown: boolean): FieldErrors {
  const { name, outOf, classIds, termId, notes, date } = values;
  return useMemo(() => {
    const errors: FieldErrors = formErrors({ name, outOf, classIds, termId: termShown ? termId : 'unchanged', notes });
    if (date !== '' && numericDate(date) === null) errors.date = `Enter the date as ${dateLayout().pattern}.`;
    return errors;
  }, [name, outOf, classIds, termId, notes, date, termShown]);
}

export type FieldErrors = FormErrors & { date?: string };

export function readDataUrl(file: File): Promise<string> {
  return new Promise((resolve, reject) => {
    const reader = new FileReader();
    reader.onload = () => resolve(String(reader.result));
    reader.onerror = () => reject(reader.error);
    reader.readAsDataURL(file);
  });
}

export interface FieldsProps {
  form: FieldState;
  subjects: readonly CreatableSubject[];
  yearId: string | null;
  yearName: string;
  termShown: boolean;
  /** Messages to show (none before the first attempt to submit). */
  errors: FieldErrors;
  onEnter: () => void;
  /** The guide, instructions, pages and work mode belong to assessments marked with marks. */
  marks: boolean;
  savedGuide: SavedGuide | null;
  workModeNote: string | null;
  individualLockNote: string | null;
  offerSplit: boolean;
}

export function AssessmentFields(props: FieldsProps) {
  const { form, subjects, errors } = props;
  const v = form.values;
  const subject = subjects.find((s) => s.key === v.subjectKey);
  const terms = useTerms(props.yearId, subject?.programId ?? null);
  const termList = useMemo(() => terms.data?.data ?? [], [terms.data]);
  const { set } = form;
  useEffect(() => {
    if (v.termId === null && termList.length > 0)
      set({ termId: defaultTerm(termList, localDate(new Date()))?.id ?? null });
  }, [v.termId, termList, set]);

  const changeSubject = (key: string | null) => {
    const next = subjects.find((s) => s.key === key);
    if (!next) return;
    form.set({
      subjectKey: next.key,
      classIds: v.classIds.filter((id) => next.classes.some((c) => c.id === id)),
      termId: next.programId === subject?.programId ? v.termId : null,
      categoryKey: next.categories.some((c) => c.key === v.categoryKey) ? v.categoryKey : null,
    });
  };
  const onEnter = (e: React.KeyboardEvent) => {
    if (e.key === 'Enter') props.onEnter();
  };
  const sharedNames = new Map<string, number>();
  for (const s of subjects) sharedNames.set(s.name, (sharedNames.get(s.name) ?? 0) + 1);

  return (
    <>
      <TextInput
        label="Name"
        placeholder="e.g. Mid-term test"
        value={v.name}
        onChange={(e) => form.set({ name: e.currentTarget.value })}
        onKeyDown={onEnter}
        error={errors.name}
      />
      <TextInput
        label="Out of"
        inputMode="numeric"
        value={v.outOf}
        onChange={(e) => form.set({ outOf: digitsOnly(e.currentTarget.value) })}
        onKeyDown={onEnter}
        error={errors.outOf}
      />
      {subjects.length > 1 && (
        <Select
          label="Subject"
          data={subjects.map((s) => ({
            value: s.key,
            label:
              (sharedNames.get(s.name) ?? 0) > 1 ? `${s.name} (${s.classes.map((c) => c.name).join(', ')})` : s.name,
          }))}
          value={v.subjectKey}
          onChange={changeSubject}
          allowDeselect={false}
        />
      )}
      <div>
        <Text size="sm" fw={500}>
          Classes
        </Text>
        <Chip.Group multiple value={v.classIds} onChange={(classIds) => form.set({ classIds })}>
          <Group gap="xs" mt={4}>
            {subject?.classes.map((c) => (
              <Chip key={c.id} value={c.id}>
                {c.name}
                {c.hint ? ` · ${c.hint}` : ''}
              </Chip>
            ))}
          </Group>
        </Chip.Group>
        {errors.classes && (
          <Text size="xs" c="red">
            {errors.classes}
          </Text>
        )}
      </div>
      {props.termShown && (
        <Select
          label={`Term · ${props.yearName}`}
          data={termList.map((t) => ({ value: t.id, label: t.name }))}
          value={v.termId}
          onChange={(termId) => form.set({ termId })}
          error={errors.term}
        />
      )}
      {subject && subject.categories.length > 0 && (
        <Select
          label="Category"
          data={[{ value: '', label: 'None' }, ...subject.categories.map((c) => ({ value: c.key, label: c.name }))]}
          value={v.categoryKey ?? ''}
          onChange={(key) => form.set({ categoryKey: key || null })}
          allowDeselect={false}
        />
      )}
      <DateField
        date={form.values.date}
        onDate={(date) => form.set({ date })}
        error={errors.date}
        onKeyDown={onEnter}
      />
      {props.marks && <WorkModeField {...props} />}
      {props.marks && <PagesField form={form} />}
      {props.marks && <GuideField form={form} savedGuide={props.savedGuide} />}
      {props.marks && (
        <Textarea
          label="Marking instructions (optional)"
          rows={3}
          placeholder="e.g. Accept g = 9.8 or 10. Half marks for the right method with a wrong answer."
          value={v.notes}
          onChange={(e) => form.set({ notes: e.currentTarget.value })}
          error={errors.notes}
        />
      )}
    </>
  );
}

function WorkModeField({ form, workModeNote, individualLockNote, offerSplit }: FieldsProps) {
  const v = form.values;
  return (
    <>
      <Radio.Group
        label="Who hands in a paper"
        value={v.workMode}
        onChange={(mode) => form.set({ workMode: mode as FieldValues['workMode'] })}
      >
        <Group mt={4}>
          <Radio value="individual" label="Each student" disabled={individualLockNote !== null} />
          <Radio value="group" label="Each group" />
        </Group>
      </Radio.Group>
      {individualLockNote && (
        <Text size="xs" c="dimmed">
          {individualLockNote}
        </Text>
      )}
      {workModeNote && (
        <Text size="xs" c="orange">
          {workModeNote}
        </Text>
      )}
      {offerSplit && (
        <Radio.Group
          value={v.groupChoice}
          onChange={(choice) => form.set({ groupChoice: choice as FieldValues['groupChoice'] })}
        >
          <Stack gap={4}>
            <Group gap="xs">
              <Radio value="split" label="Put the class in groups of" />
              <GroupSizeStepper value={v.groupSize} onChange={(groupSize) => form.set({ groupSize })} />
              <Text size="sm" c="dimmed">
                (random — change them later)
              </Text>
            </Group>
            <Radio value="manual" label="I'll make the groups myself" />
            {v.groupChoice === 'manual' && (
              <Text size="xs" c="dimmed">
                Or turn on Auto and scan all the papers together — Gradewise reads the names on each group's first page.
              </Text>
            )}
          </Stack>
        </Radio.Group>
      )}
    </>
  );
}

function PagesField({ form }: { form: FieldState }) {
  const pages = form.values.pages;
  return (
    <Group gap="xs" align="end">
      <Button
        variant="default"
        aria-label="One page fewer"
        onClick={() => form.set({ pages: pages === null || pages <= 1 ? null : pages - 1 })}
      >
        −
      </Button>
      <TextInput
        label="Pages per student"
        placeholder="—"
        w={120}
        value={pages === null ? '' : String(pages)}
        onChange={(e) => form.set({ pages: pagesFromText(e.currentTarget.value) })}
      />
      <Button
        variant="default"
        aria-label="One page more"
        onClick={() => form.set({ pages: Math.min(40, (pages ?? 0) + 1) })}
      >
        +
      </Button>
    </Group>
  );
}

function FilePick({ form, label }: { form: FieldState; label: string }) {
  // Cleared after every pick, so choosing the same file again after removing it still counts.
  const reset = useRef<() => void>(null);
  return (
    <FileButton
      resetRef={reset}
      accept="application/pdf,image/jpeg,image/png,image/webp"
      onChange={(file) => {
        reset.current?.();
        if (!file) return;
        const message = guideError(file);
        form.set(message ? { guideMessage: message } : { guideMessage: null, guide: file });
      }}
    >
      {(props) => (
        <Button {...props} size="xs" variant="default">
          {label}
        </Button>
      )}
    </FileButton>
  );
}

function GuideField({ form, savedGuide }: { form: FieldState; savedGuide: SavedGuide | null }) {
  const { guide, guideMessage, savedGuideKept } = form.values;
  const saved = savedGuide && savedGuideKept ? savedGuide : null;
  return (
    <div>
      <Text size="sm" fw={500}>
        Marking guide (optional)
      </Text>
      {guide ? (
        <Group gap="xs">
          <Text size="sm">
            {guide.name} · {sizeText(guide.size)}
          </Text>
          <Button
            size="xs"
            variant="subtle"
            aria-label="Remove marking guide"
            onClick={() => form.set({ guide: null })}
          >
            Remove
          </Button>
        </Group>
      ) : saved ? (
        <Group gap="xs">
          <Text size="sm">{saved.fileName}</Text>
          <SavedGuideLink guide={saved} />
          <FilePick form={form} label="Replace" />
          <Button
            size="xs"
            variant="subtle"
            aria-label="Remove marking guide"
            onClick={() => form.set({ savedGuideKept: false })}
          >
            Remove
          </Button>
        </Group>
      ) : (
        <FilePick form={form} label="Attach PDF or photo" />
      )}
      {guideMessage && (
        <Text size="xs" c="red">
          {guideMessage}
        </Text>
      )}
    </div>
  );
}

const assessmentRouteId = '/signed-in/assessments/$assessmentId';

const openedAssessment = (matches: readonly { routeId: string; params: object }[]): string | null => {
  const match = matches.find((m) => m.routeId === assessmentRouteId);
  return match ? ((match.params as { assessmentId?: string }).assessmentId ?? null) : null;
};

interface CreateProps {
  opened: boolean;
  onClose: () => void;
  filterClassId: string | null;
  filterSubjectName: string | null;
}

export function CreateAssessmentDialog(props: CreateProps) {
  return (
    <Modal opened={props.opened} onClose={props.onClose} title="New assessment" size="lg">
      {props.opened && <CreateForm {...props} />}
    </Modal>
  );
}

function CreateForm({ onClose, filterClassId, filterSubjectName }: CreateProps) {
  const structure = useStructure();
  const client = useQueryClient();
  const navigate = useNavigate();
  const router = useRouter();
  const form = useFieldValues(() => {
    const initial = createDefaults(structure.creatable, filterClassId, filterSubjectName);
    return {
      subjectKey: initial.subject?.key ?? null,
      name: '',
      outOf: '100',
      classIds: initial.classIds,
      termId: null,
      categoryKey: null,
      date: '',
      workMode: 'individual',
      groupChoice: 'split',
      groupSize: 4,
      pages: null,
      guide: null,
      guideMessage: null,
      savedGuideKept: false,
      notes: '',
    };
  });
  const v = form.values;
  const subject = structure.creatable.find((s) => s.key === v.subjectKey);
  const [attempted, setAttempted] = useState(false);
  const [submitting, setSubmitting] = useState(false);
  const errors = useFieldErrors(v, true);

  const submit = async () => {
    if (submitting || !structure.schoolId) return;
    setAttempted(true);
    if (Object.keys(errors).length > 0 || v.guideMessage || !subject || !v.termId) return;
    setSubmitting(true);
    const guide = v.guide
      ? { data: await readDataUrl(v.guide), contentType: v.guide.type, fileName: v.guide.name }
      : null;
    const body = createBody({ ...v, subjectId: subject.subjectId, termId: v.termId, guide });
    const classes = subject.classes.filter((c) => v.classIds.includes(c.id)).map((c) => ({ id: c.id, name: c.name }));
    onClose();
    void createAssessment(client, {
      schoolId: structure.schoolId,
      body,
      classes,
      subjectName: subject.name,
      categoryName: subject.categories.find((c) => c.key === v.categoryKey)?.name ?? null,
      split: v.workMode === 'group' && v.groupChoice === 'split' ? { size: v.groupSize } : null,
      open: (id) => void navigate({ to: '/assessments/$assessmentId', params: { assessmentId: id } }),
      opened: () => openedAssessment(router.state.matches),
      // The failed assessment never existed: going back must not lead to it again.
      close: () => void navigate({ to: '/', replace: true }),
    });
  };

  return (
    <Stack gap="sm">
      <AssessmentFields
        form={form}
        subjects={structure.creatable}
        yearId={structure.yearId}
        yearName={structure.year?.name ?? ''}
        termShown
        errors={attempted ? errors : {}}
        onEnter={() => void submit()}
        marks
        savedGuide={null}
        workModeNote={null}
        individualLockNote={null}
        offerSplit={v.workMode === 'group'}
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
