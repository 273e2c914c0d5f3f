/**
 * The client-drawn window frame inside the desktop shell: drag regions and
 * the minimize/maximize/close buttons that replace the removed system frame.
 */
import { UnstyledButton } from '@mantine/core';
import { IconCopy, IconMinus, IconSquare, IconX } from '@tabler/icons-react';
import { type CSSProperties, type MouseEvent, type ReactNode, useEffect, useState } from 'react';
import { drawsWindowControls, hostWindow, insideShell } from '../native';
import classes from './WindowControls.module.css';

const interactive = 'button, a, input, select, textarea, label, [role="button"], [role="menuitem"], [data-no-drag]';

function ignore(): void {
  // A refused window call leaves the window as it is; there is nothing to tell the user.
}

/** A region that moves the window on a left-button press and toggles maximise on a double click. */
export function DragRegion({
  children,
  style,
  className,
}: {
  children?: ReactNode;
  style?: CSSProperties;
  className?: string;
}) {
  const onMouseDown = (event: MouseEvent) => {
    if (!insideShell() || event.button !== 0 || event.detail > 1) return;
    if ((event.target as Element).closest(interactive)) return;
    hostWindow.startDragging().catch(ignore);
  };
  const onDoubleClick = (event: MouseEvent) => {
    if (!insideShell() || (event.target as Element).closest(interactive)) return;
    hostWindow.toggleMaximize().catch(ignore);
  };
  return (
    <div
      data-drag-region=""
      className={className}
      style={style}
      onMouseDown={onMouseDown}
      onDoubleClick={onDoubleClick}
    >
      {children}
    </div>
  );
}

export function WindowControls({ height = 40 }: { height?: number }) {
  const [maximized, setMaximized] = useState(false);
  useEffect(() => {
    if (!drawsWindowControls) return;
    let live = true;
    const check = () =>
      hostWindow
        .isMaximized()
        .then((m) => live && setMaximized(m))
        .catch(ignore);
    check();
    window.addEventListener('resize', check);
    return () => {
      live = false;
      window.removeEventListener('resize', check);
    };
  }, []);
  if (!drawsWindowControls) return null;
  const button = (label: string, icon: ReactNode, action: () => Promise<void>, extra = '') => (
    <UnstyledButton
      aria-label={label}
      title={label}
      className={`${classes.control} ${extra}`}
      style={{ height }}
      onClick={() => action().catch(ignore)}
    >
      {icon}
    </UnstyledButton>
  );
  return (
    <div className={classes.controls} data-no-drag="">
      {button('Minimize', <IconMinus size={14} />, hostWindow.minimize)}
      {maximized
        ? button('Restore', <IconCopy size={13} />, hostWindow.toggleMaximize)
        : button('Maximize', <IconSquare size={12} />, hostWindow.toggleMaximize)}
      {button('Close', <IconX size={15} />, hostWindow.close, classes.close)}
    </div>
  );
}
