declare const __GW_PROFILE__: Readonly<Record<string, string>>;
declare const __GW_VERSION__: string;
