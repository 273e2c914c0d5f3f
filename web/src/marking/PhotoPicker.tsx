/** A button that picks page images (or what `accept` names); cleared after each pick so that choosing the same files again still adds them. */
import { FileButton } from '@mantine/core';
import { type ReactElement, useRef } from 'react';

export function PhotoPicker(props: {
  onFiles: (files: File[]) => void;
  accept?: string;
  children: (open: { onClick: () => void }) => ReactElement;
}) {
  const reset = useRef<() => void>(null);
  return (
    <FileButton
      accept={props.accept ?? 'image/*'}
      multiple
      resetRef={reset}
      onChange={(files) => {
        reset.current?.();
        props.onFiles(files);
      }}
    >
      {props.children}
    </FileButton>
  );
}
