/**
 * "Edit assessment": the shared fields started from the assessment, notes on
 * what saving will do to other classes and marked papers, and the save that
 * sends only what changed.
 */
import { Alert, Button, Group, Loader, Modal, Stack, Text } from '@mantine/core';
import { useQueries, useQueryClient } from '@tanstack/react-query';
import { useNavigate } from '@tanstack/react-router';
import { useMemo, useState } from 'react';
import type { Assessment } from '../api/types';
import { useSchools } from '../ops/schools';
import { AssessmentFields, readDataUrl, useFieldErrors, useFieldValues } from './AssessmentForm';
import { splitCopies } from './createAssessment';
import {
  type GuideChoice,
  copiesOf,
  editPatch,
  editSubjects,
  groupLockNote,
  individualLocked,
  isMarks,
  remainingOthers,
  remarkNote,
  removalNote,
  removedCopies,
  saveLabel,
  sharedNote,
  toIndividualNote,
} from './editRules';
import { DeleteAssessment } from './HeaderActions';
import { submissionsQuery, useProgresses, useStructure } from './queries';
import { updateAssessment } from './updateAssessment';

interface Props {
  assessment: Assessment;
  opened: boolean;
  onClose: () => void;
}

export function EditAssessmentDialog(props: Props) {
  const structure = useStructure();
  // A stack, so that Escape in the guide's own dialog closes only that one.
  return (
    <Modal.Stack>
      <Modal stackId="edit-assessment" opened={props.opened} onClose={props.onClose} title="Edit assessment" size="lg">
        {/* The form starts from the school's structure, so it waits for it rather than start from an empty one. */}
        {props.opened && (structure.loading ? <Loader m="md" /> : <EditForm {...props} />)}
      </Modal>
    </Modal.Stack>
  );
}

function EditForm({ assessment: a, onClose }: Props) {
  const structure = useStructure();
  const { schoolId } = useSchools();
  const client = useQueryClient();
  const navigate = useNavigate();
  const marks = isMarks(a);
  const copies = copiesOf(a);
  const originalMode = a.workMode ?? 'individual';
  const { subjects, currentKey } = useMemo(
    () => editSubjects(a, structure.creatable, structure.classes, structure.programs),
    [a, structure.creatable, structure.classes, structure.programs],
  );
  const form = useFieldValues(() => ({
    subjectKey: currentKey,
    name: a.name,
    outOf: a.maxScore != null ? String(a.maxScore) : '',
    classIds: copies.map((c) => c.classId),
    termId: a.termId ?? null,
    categoryKey: a.categoryKey ?? null,
    date: a.administeredOn ?? '',
    workMode: originalMode,
    groupChoice: 'split',
    groupSize: 4,
    pages: a.expectedPaper?.pageCount ?? null,
    guide: null,
    guideMessage: null,
    savedGuideKept: true,
    notes: a.markingNotes ?? '',
  }));
  const v = form.values;
  const subject = subjects.find((s) => s.key === v.subjectKey);
  const termShown = subjects.length > 1;
  const errors = useFieldErrors(v, termShown);
  const [attempted, setAttempted] = useState(false);
  const [saving, setSaving] = useState(false);

  const progress = useProgresses(copies.map((c) => c.assessmentId));
  const groupPapers = useQueries({
    queries: copies.map((c) => submissionsQuery(schoolId, c.assessmentId, originalMode === 'group')),
  });
  const locked = individualLocked(
    originalMode,
    groupPapers.flatMap((q) => q.data ?? []),
  );

  const removed = removedCopies(a, v.classIds);
  const others = remainingOthers(a, v.classIds);
  // Marked pupils of the copies that would go, from their progress records.
  const markedInRemoved = removed.reduce(
    (sum, c) => sum + (progress.find((p) => p?.assessmentId === c.assessmentId)?.marked ?? 0),
    0,
  );
  const guideChanged = v.guide !== null || (!!a.markingGuide && !v.savedGuideKept);
  const notesChanged = v.notes.trim() !== (a.markingNotes ?? '').trim();
  const removedNames = removed.map((c) => c.className);
  const notes = [
    removalNote(removedNames, markedInRemoved),
    marks && (guideChanged || notesChanged) ? remarkNote : null,
    sharedNote(others.map((c) => c.className)),
  ].filter((n): n is string => n !== null);

  const submit = async () => {
    if (saving || !schoolId) return;
    setAttempted(true);
    if (Object.keys(errors).length > 0 || v.guideMessage || !subject) return;
    setSaving(true);
    const guide: GuideChoice = v.guide
      ? { kind: 'new', file: { data: await readDataUrl(v.guide), contentType: v.guide.type, fileName: v.guide.name } }
      : guideChanged
        ? { kind: 'removed' }
        : { kind: 'kept' };
    const changes = editPatch(a, { ...v, subjectId: subject.subjectId, guide });
    onClose();
    if (Object.keys(changes).length === 0) return;
    // The removed copy's page has nothing to go back to.
    const open = (id: string) =>
      void navigate({ to: '/assessments/$assessmentId', params: { assessmentId: id }, replace: true });
    const openedRemoved = removed.some((c) => c.assessmentId === a.id);
    if (openedRemoved && others[0]) open(others[0].assessmentId);
    const saved = await updateAssessment(client, {
      schoolId,
      assessment: a,
      changes,
      otherIds: others.map((c) => c.assessmentId),
      removedIds: removed.map((c) => c.assessmentId),
      names: {
        subjectName: subject.name,
        categoryName: subject.categories.find((c) => c.key === v.categoryKey)?.name ?? null,
      },
      onSaved: (record) => {
        if (openedRemoved && !others[0]) open(record.id);
      },
    });
    if (saved && changes.workMode === 'group' && v.groupChoice === 'split') {
      const ids = (saved.classes ?? []).map((c) => c.assessmentId);
      await splitCopies(client, schoolId, ids.length > 0 ? ids : [saved.id], v.groupSize);
    }
  };

  return (
    <Stack gap="sm">
      <AssessmentFields
        form={form}
        subjects={subjects}
        yearId={structure.yearId}
        yearName={structure.year?.name ?? ''}
        termShown={termShown}
        errors={attempted ? errors : {}}
        onEnter={() => void submit()}
        marks={marks}
        savedGuide={a.markingGuide ?? null}
        workModeNote={originalMode === 'group' && v.workMode === 'individual' ? toIndividualNote : null}
        individualLockNote={locked ? groupLockNote : null}
        offerSplit={originalMode === 'individual' && v.workMode === 'group'}
      />
      {notes.length > 0 && (
        <Alert color={removed.length > 0 ? 'red' : 'blue'} p="xs">
          <Stack gap={4}>
            {notes.map((note) => (
              <Text key={note} size="sm">
                {note}
              </Text>
            ))}
          </Stack>
        </Alert>
      )}
      <Group justify="space-between">
        <DeleteAssessment assessment={a} onDeleting={onClose} />
        <Group gap="xs">
          <Button variant="default" onClick={onClose}>
            Cancel
          </Button>
          <Button color={removed.length > 0 ? 'red' : undefined} onClick={() => void submit()} disabled={saving}>
            {saveLabel(removedNames, saving)}
          </Button>
        </Group>
      </Group>
    </Stack>
  );
}
