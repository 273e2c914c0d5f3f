/**
 * One work-group member's adjustment: points on top of the group's mark
 * with an optional reason the pupil sees. Saving with no points removes it.
 */
import { Button, Group, Stack, Text, TextInput } from '@mantine/core';
import { notifications } from '@mantine/notifications';
import { useQueryClient } from '@tanstack/react-query';
import { useState } from 'react';
import { api, fieldErrors, messageWithFallback } from '../api';
import { adjustmentBody, adjustmentChars, readAdjustment } from './adjustmentRules';
import { keys } from '../domain/queryKeys';
import { reread } from '../lib/reread';
import { adjustmentPreviewLine } from '../domain/paper';
import { useSchools } from '../ops/schools';

export interface AdjustmentTarget {
  assessmentId: string;
  workGroupId: string;
  studentId: string;
  name: string;
  firstName: string;
  adjustment: number | null;
  reason: string | null;
}

export function AdjustmentPanel(props: {
  member: AdjustmentTarget;
  groupMark: number | null;
  maxScore: number | null;
  onDone: () => void;
}) {
  const { member } = props;
  const client = useQueryClient();
  const { schoolId } = useSchools();
  const [points, setPoints] = useState(member.adjustment === null ? '' : String(member.adjustment));
  const [reason, setReason] = useState(member.reason ?? '');
  const [saving, setSaving] = useState(false);
  const [serverErrors, setServerErrors] = useState<Record<string, string>>({});
  const read = readAdjustment(points);

  const save = async (typed: string) => {
    const input = readAdjustment(typed);
    if (!input.ok || saving) return;
    const body = adjustmentBody(input.adjustment, reason);
    setSaving(true);
    setServerErrors({});
    try {
      await api.assessments.workGroups.adjust(member.assessmentId, member.workGroupId, member.studentId, body);
    } catch (error) {
      setServerErrors(fieldErrors(error));
      notifications.show({ color: 'red', message: messageWithFallback(error, "Couldn't save the adjustment.") });
      return;
    } finally {
      setSaving(false);
    }
    notifications.show({
      color: 'green',
      message: body.adjustment === null ? 'Adjustment removed.' : 'Adjustment saved.',
    });
    for (const key of [keys.workGroups, keys.submissions, keys.scores]) {
      void reread(client, { queryKey: key(schoolId, member.assessmentId) });
    }
    props.onDone();
  };

  const preview =
    read.ok && read.adjustment !== null && props.groupMark !== null
      ? adjustmentPreviewLine(props.groupMark, read.adjustment, props.maxScore)
      : null;

  return (
    <form
      onSubmit={(e) => {
        e.preventDefault();
        void save(points);
      }}
    >
      <Stack gap="xs" w={300}>
        <Text fw={600}>{member.name}</Text>
        <Text size="sm" c="dimmed">
          {`Points on top of the group's mark — negative takes marks off, e.g. for missing the practical. ${member.firstName} sees the reason with their result.`}
        </Text>
        <TextInput
          label="Points"
          placeholder="0"
          inputMode="decimal"
          value={points}
          onChange={(e) => setPoints(adjustmentChars(e.currentTarget.value))}
          error={read.ok ? serverErrors.adjustment : read.error}
          data-autofocus
        />
        <TextInput
          label="Reason (optional)"
          placeholder="e.g. absent for the practical"
          maxLength={500}
          value={reason}
          onChange={(e) => setReason(e.currentTarget.value)}
          error={serverErrors.reason}
        />
        {preview && (
          <Text size="sm" data-testid="adjustment-preview">
            {preview}
          </Text>
        )}
        <Group justify="flex-end" gap="xs">
          {member.adjustment !== null && (
            <Button variant="subtle" color="red" disabled={saving} onClick={() => void save('')}>
              Remove
            </Button>
          )}
          <Button type="submit" disabled={saving || !read.ok}>
            {saving ? 'Saving…' : 'Save'}
          </Button>
        </Group>
      </Stack>
    </form>
  );
}
