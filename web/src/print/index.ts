export { ClassPrintMenu, type ClassPrintProps, PagePrintButton, PaperPrintActions, type PaperPrintProps } from './PrintMenus';
export { PrintPanel } from './PrintPanel';
export type { InsightsPrintRequest, PrintRequest } from './request';
