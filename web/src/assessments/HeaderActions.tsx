/** Actions reached from the assessment header: setting it for more classes, and (from the edit form) deleting this copy. */
import { Button, Checkbox, Group, Modal, Stack, Text, Tooltip, getDefaultZIndex } from '@mantine/core';
import { modals } from '@mantine/modals';
import { notifications } from '@mantine/notifications';
import { IconPlus, IconTrash } from '@tabler/icons-react';
import { useQueryClient } from '@tanstack/react-query';
import { useNavigate } from '@tanstack/react-router';
import { useState } from 'react';
import { api, messageWithFallback } from '../api';
import type { Assessment } from '../api/types';
import { reread } from '../lib/reread';
import { useSchools } from '../ops/schools';
import { resetLists } from './createAssessment';
import { keys } from '../domain/queryKeys';
import { changeLists, deleteQuestion } from './listCache';
import { useStructure } from './queries';

export function SetForMoreClasses({ assessment }: { assessment: Assessment }) {
  const structure = useStructure();
  const client = useQueryClient();
  const { schoolId } = useSchools();
  const [open, setOpen] = useState(false);
  const [chosen, setChosen] = useState<string[]>([]);
  const [saving, setSaving] = useState(false);
  const sitting = new Set((assessment.classes ?? []).map((c) => c.classId).concat(assessment.classId));
  const subject = structure.creatable.find(
    (s) => s.subjectId === assessment.subjectId && s.classes.some((c) => sitting.has(c.id)),
  );
  const candidates = (subject?.classes ?? []).filter((c) => !sitting.has(c.id));
  if (candidates.length === 0) return null;
  const add = async () => {
    setSaving(true);
    try {
      const updated = await api.assessments.addClasses(assessment.id, chosen);
      client.setQueryData(keys.one(schoolId, assessment.id), updated);
      for (const c of updated.classes ?? []) void reread(client, { queryKey: keys.one(schoolId, c.assessmentId) });
      notifications.show({
        color: 'green',
        message: chosen.length === 1 ? 'Class added.' : `${chosen.length} classes added.`,
      });
      setOpen(false);
      setChosen([]);
      await resetLists(client, schoolId);
    } catch (error) {
      notifications.show({ color: 'red', message: messageWithFallback(error, "Couldn't add the classes.") });
    } finally {
      setSaving(false);
    }
  };
  return (
    <>
      <Tooltip label="Set this assessment for more classes">
        <Button variant="subtle" size="xs" leftSection={<IconPlus size={14} />} onClick={() => setOpen(true)}>
          Set for more classes
        </Button>
      </Tooltip>
      <Modal opened={open} onClose={() => setOpen(false)} title="Set for more classes">
        <Stack gap="sm">
          <Text size="sm">Each class gets the same paper, marking guide and instructions, with its own students.</Text>
          <Checkbox.Group value={chosen} onChange={setChosen}>
            <Stack gap={4}>
              {candidates.map((c) => (
                <Checkbox key={c.id} value={c.id} label={c.hint ? `${c.name} · ${c.hint}` : c.name} />
              ))}
            </Stack>
          </Checkbox.Group>
          <Group justify="flex-end">
            <Button disabled={chosen.length === 0} loading={saving} onClick={() => void add()}>
              {saving ? 'Adding…' : chosen.length <= 1 ? 'Add class' : `Add ${chosen.length} classes`}
            </Button>
          </Group>
        </Stack>
      </Modal>
    </>
  );
}

/** `onDeleting` runs once the teacher has confirmed, so the form the button sits in can close. */
export function DeleteAssessment({ assessment, onDeleting }: { assessment: Assessment; onDeleting?: () => void }) {
  const client = useQueryClient();
  const navigate = useNavigate();
  const { schoolId } = useSchools();
  const own = assessment.classes?.find((c) => c.assessmentId === assessment.id)?.className ?? '';
  const others = (assessment.classes ?? []).filter((c) => c.assessmentId !== assessment.id).map((c) => c.className);
  const question = deleteQuestion(assessment.name, own, others);
  const remove = async () => {
    onDeleting?.();
    void navigate({ to: '/' });
    const undo = await changeLists(client, schoolId, (a) => (a.id === assessment.id ? null : a));
    try {
      await api.assessments.delete(assessment.id);
      notifications.show({ color: 'green', message: 'Assessment deleted.' });
      client.removeQueries({ queryKey: keys.one(schoolId, assessment.id) });
      for (const c of assessment.classes ?? []) void reread(client, { queryKey: keys.one(schoolId, c.assessmentId) });
      void reread(client, { queryKey: keys.lists(schoolId) });
    } catch (error) {
      undo();
      notifications.show({ color: 'red', message: messageWithFallback(error, "Couldn't delete the assessment.") });
    }
  };
  return (
    <Button
      variant="subtle"
      color="red"
      size="xs"
      leftSection={<IconTrash size={14} />}
      onClick={() =>
        modals.openConfirmModal({
          title: question.title,
          children: <Text size="sm">{question.body}</Text>,
          labels: { confirm: 'Delete', cancel: 'Cancel' },
          confirmProps: { color: 'red' },
          // Above the edit form it is asked from, which sits in a stack of its own.
          zIndex: getDefaultZIndex('popover'),
          onConfirm: () => void remove(),
        })
      }
    >
      {' Delete'}
    </Button>
  );
}
