// Back-end settings fixed at build time (see build-config.ts).

export const webConfig = __TVR_WEB_CONFIG__;

/** Absolute address of the service's sign-in relay page. */
export const relayPageUrl: string = __TVR_RELAY_PAGE_URL__;

/** Origin of the local cloud in local builds; null in production builds. */
export const localCloudOrigin: string | null = __TVR_CLOUD_ORIGIN__;
