export { ClassPrintMenu, type ClassPrintProps, PaperPrintActions, type PaperPrintProps } from './PrintMenus';
export { PrintPanel } from './PrintPanel';
export type { InsightsPrintRequest, PrintRequest } from './request';
export type { MarksSheetComponent, MarksSheetProps } from './sheets';
