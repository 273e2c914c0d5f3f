/**
 * The assessment browser's filters, kept outside the screen so that coming
 * back from an assessment (or a compact page stack rebuilding the browser
 * beneath it) finds them as the teacher left them. They belong to the school
 * they were chosen in; another school starts without filters.
 */
import { create } from 'zustand';

export interface Filters {
  classId: string | null;
  subjectName: string | null;
  search: string;
}

const none: Filters = { classId: null, subjectName: null, search: '' };

interface Store {
  schoolId: string | null;
  filters: Filters;
  update: (schoolId: string | null, change: Partial<Filters>) => void;
}

const useStore = create<Store>()((set, get) => ({
  schoolId: null,
  filters: none,
  update: (schoolId, change) => {
    const base = get().schoolId === schoolId ? get().filters : none;
    set({ schoolId, filters: { ...base, ...change } });
  },
}));

export function useBrowserFilters(schoolId: string | null) {
  const stored = useStore((s) => (s.schoolId === schoolId ? s.filters : none));
  const update = useStore((s) => s.update);
  return {
    ...stored,
    setClassId: (classId: string | null) => update(schoolId, { classId }),
    setSubjectName: (subjectName: string | null) => update(schoolId, { subjectName }),
    setSearch: (search: string) => update(schoolId, { search }),
  };
}
