/** Open panels of the signed-in area, shared by the header, the account sheet and the home screens. */
import { create } from 'zustand';

interface ShellUi {
  activityOpen: boolean;
  accountSheetOpen: boolean;
  setActivityOpen: (open: boolean) => void;
  setAccountSheetOpen: (open: boolean) => void;
}

export const useShellUi = create<ShellUi>()((set) => ({
  activityOpen: false,
  accountSheetOpen: false,
  setActivityOpen: (activityOpen) => set({ activityOpen }),
  setAccountSheetOpen: (accountSheetOpen) => set({ accountSheetOpen }),
}));
