/// <reference types="vite/client" />

// Build-time constants (see build-config.ts and vite.config.ts).
declare const __TVR_WEB_CONFIG__: import('./build-config').WebConfig;
declare const __TVR_RELAY_PAGE_URL__: string;
declare const __TVR_CLOUD_ORIGIN__: string | null;
declare const __TVR_VIDEO_SERVICE__: import('./build-config').VideoServiceSettings;

interface TvrBridge {
  invoke(command: string, args?: Record<string, unknown>, options?: unknown): Promise<unknown>;
  listen(eventName: string, handler: (payload: unknown) => void): () => void;
}

interface Window {
  __TVR_HOSTED__?: boolean;
  __TVR_BRIDGE__?: TvrBridge;
  /** Set by the desktop host when it can push bytes to this page. */
  __TVR_PAGE_BYTES__?: boolean;
}

interface ImportMetaEnv {
  /** Video service addresses of a production build (defaults in build-config.ts). */
  readonly VITE_VIDEO_EMBED_ORIGIN?: string;
  readonly VITE_VIDEO_SHORT_LINK_HOST?: string;
  readonly VITE_VIDEO_MAIN_DOMAIN?: string;
}
