import { ActionIcon, TextInput } from '@mantine/core';
import { IconCalendar } from '@tabler/icons-react';
import { useMemo, useRef, useState } from 'react';
import { dateLayout, numericDate, readNumericDate } from '../lib/format';
import classes from './DateField.module.css';

/**
 * The date as the teacher's locale writes it, typed or picked from a calendar. The browser's own
 * date field writes it in the order of the browser's language rather than the teacher's, which
 * turns 4 January into 1 April for half the world.
 */
export function DateField({
  date,
  onDate,
  error,
  onKeyDown,
}: {
  /** `YYYY-MM-DD`, empty for none, or the text typed when it reads as no date. */
  date: string;
  onDate: (date: string) => void;
  error: string | undefined;
  onKeyDown: (e: React.KeyboardEvent) => void;
}) {
  const [text, setText] = useState(() => numericDate(date) ?? date);
  const picker = useRef<HTMLInputElement>(null);
  const pattern = useMemo(() => dateLayout().pattern, []);
  const type = (typed: string) => {
    setText(typed);
    onDate(typed.trim() === '' ? '' : (readNumericDate(typed) ?? typed));
  };
  const pick = (iso: string) => {
    setText(numericDate(iso) ?? '');
    onDate(iso);
  };
  return (
    <TextInput
      label="Date"
      placeholder={pattern}
      value={text}
      onChange={(e) => type(e.currentTarget.value)}
      // What was read shows back in the locale's own form: "4/1/2027" becomes "04/01/2027".
      onBlur={() => setText(numericDate(date) ?? text)}
      onKeyDown={onKeyDown}
      error={error}
      rightSection={
        <>
          <ActionIcon
            variant="subtle"
            color="gray"
            aria-label="Choose the date from a calendar"
            onClick={() => picker.current?.showPicker?.()}
          >
            <IconCalendar size={16} />
          </ActionIcon>
          <input
            ref={picker}
            type="date"
            tabIndex={-1}
            aria-hidden
            className={classes.picker}
            value={numericDate(date) === null ? '' : date}
            onChange={(e) => pick(e.currentTarget.value)}
          />
        </>
      }
    />
  );
}
