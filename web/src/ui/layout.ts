/** The compact-or-desktop layout decision. */
import { useEffect, useState } from 'react';
import { platform } from '../native';

export const compactBelowWidth = 768;

export function isCompact(mobile: boolean, innerWidth: number): boolean {
  return mobile || innerWidth < compactBelowWidth;
}

/** Re-read on every resize, except while printing, so that a narrow print page does not flip the layout. */
export function useCompact(): boolean {
  const [compact, setCompact] = useState(() => isCompact(platform.mobile, window.innerWidth));
  useEffect(() => {
    let printing = false;
    const onResize = () => {
      if (!printing) setCompact(isCompact(platform.mobile, window.innerWidth));
    };
    const beforePrint = () => {
      printing = true;
    };
    const afterPrint = () => {
      printing = false;
      onResize();
    };
    window.addEventListener('resize', onResize);
    window.addEventListener('beforeprint', beforePrint);
    window.addEventListener('afterprint', afterPrint);
    return () => {
      window.removeEventListener('resize', onResize);
      window.removeEventListener('beforeprint', beforePrint);
      window.removeEventListener('afterprint', afterPrint);
    };
  }, []);
  return compact;
}
