/** Build-time settings of the chosen profile (profiles/<name>.json), fixed when the bundle is built. */
export interface Profile {
  environment: string;
  apiOrigin: string;
  fileServer: string;
  errorReportingDsn: string;
  jobServiceApiHost: string;
  jobServiceDomain: string;
}

export const profile: Profile = {
  environment: __GW_PROFILE__.environment ?? 'demo',
  apiOrigin: __GW_PROFILE__.apiOrigin ?? '',
  fileServer: __GW_PROFILE__.fileServer ?? '',
  errorReportingDsn: __GW_PROFILE__.errorReportingDsn ?? '',
  jobServiceApiHost: __GW_PROFILE__.jobServiceApiHost ?? '',
  jobServiceDomain: __GW_PROFILE__.jobServiceDomain ?? '',
};

/** The bundle's version: shown in the header and used as the persisted cache's buster. */
export const bundleVersion: string = __GW_VERSION__;
