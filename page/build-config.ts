// Build-time configuration of the back end. The default (local) build points
// every client at the local stand-in cloud on loopback; a production build
// takes the deployment's settings from its environment and refuses to build
// without all of them.

export const LOCAL_CLOUD_ORIGIN = 'http://127.0.0.1:9500';

export interface WebConfig {
  apiKey: string;
  authDomain: string;
  databaseURL: string;
  projectId: string;
  storageBucket: string;
  messagingSenderId: string;
  appId: string;
}

/** The video service's addresses (see modules/video-service.ts). */
export interface VideoServiceSettings {
  /** Origin of the embeddable player pages (`<origin>/embed/<id>`). */
  embedOrigin: string;
  /** Host of the service's short links (`https://<host>/<id>`). */
  shortLinkHost: string;
  /** Domain name of the service's main site (watch and embed addresses). */
  mainDomain: string;
}

/** The public video service's addresses. */
export const PUBLIC_VIDEO_SERVICE: VideoServiceSettings = {
  embedOrigin: 'https://www.youtube.com',
  shortLinkHost: 'youtu.be',
  mainDomain: 'youtube.com',
};

/** Optional environment variables of a production build that replace the public video service's addresses. */
export const VIDEO_SERVICE_VARIABLES = {
  embedOrigin: 'VITE_VIDEO_EMBED_ORIGIN',
  shortLinkHost: 'VITE_VIDEO_SHORT_LINK_HOST',
  mainDomain: 'VITE_VIDEO_MAIN_DOMAIN',
} as const;

export interface BuildConfig {
  mode: 'local' | 'production';
  webConfig: WebConfig;
  relayPageUrl: string;
  /** Origin of the local cloud, or null for production builds. */
  cloudOrigin: string | null;
  videoService: VideoServiceSettings;
}

/** Environment variables a production build reads, by setting. */
export const PRODUCTION_VARIABLES = {
  apiKey: 'VITE_FIREBASE_API_KEY',
  authDomain: 'VITE_FIREBASE_AUTH_DOMAIN',
  databaseURL: 'VITE_FIREBASE_DATABASE_URL',
  projectId: 'VITE_FIREBASE_PROJECT_ID',
  storageBucket: 'VITE_FIREBASE_STORAGE_BUCKET',
  messagingSenderId: 'VITE_FIREBASE_MESSAGING_SENDER_ID',
  appId: 'VITE_FIREBASE_APP_ID',
  relayPageUrl: 'VITE_RELAY_PAGE_URL',
} as const;

export function localBuildConfig(): BuildConfig {
  return {
    mode: 'local',
    webConfig: {
      apiKey: 'demo-api-key',
      authDomain: 'demo-tavrel.firebaseapp.com',
      databaseURL: `${LOCAL_CLOUD_ORIGIN}?ns=demo-tavrel-default-rtdb`,
      projectId: 'demo-tavrel',
      storageBucket: 'demo-tavrel.appspot.com',
      messagingSenderId: '000000000000',
      appId: '1:000000000000:web:0000000000000000000000',
    },
    relayPageUrl: `${LOCAL_CLOUD_ORIGIN}/auth-relay`,
    cloudOrigin: LOCAL_CLOUD_ORIGIN,
    // Course material keeps naming videos by the public service's addresses;
    // offline, the local cloud's stand-in plays them.
    videoService: { ...PUBLIC_VIDEO_SERVICE, embedOrigin: LOCAL_CLOUD_ORIGIN },
  };
}

export function productionBuildConfig(env: Record<string, string | undefined>): BuildConfig {
  const value = (key: keyof typeof PRODUCTION_VARIABLES) => (env[PRODUCTION_VARIABLES[key]] ?? '').trim();
  const missing = Object.entries(PRODUCTION_VARIABLES)
    .filter(([key]) => value(key as keyof typeof PRODUCTION_VARIABLES) === '')
    .map(([, variable]) => variable);
  if (missing.length > 0) {
    throw new Error(
      `Production build refused: missing ${missing.join(', ')}. ` +
        'Set them in the environment (or .env.production), or run `npm run build` for the local build.',
    );
  }
  return {
    mode: 'production',
    webConfig: {
      apiKey: value('apiKey'),
      authDomain: value('authDomain'),
      databaseURL: value('databaseURL'),
      projectId: value('projectId'),
      storageBucket: value('storageBucket'),
      messagingSenderId: value('messagingSenderId'),
      appId: value('appId'),
    },
    relayPageUrl: value('relayPageUrl'),
    cloudOrigin: null,
    videoService: videoServiceFromEnv(env),
  };
}

function videoServiceFromEnv(env: Record<string, string | undefined>): VideoServiceSettings {
  const setting = (key: keyof VideoServiceSettings) => (env[VIDEO_SERVICE_VARIABLES[key]] ?? '').trim() || PUBLIC_VIDEO_SERVICE[key];
  return { embedOrigin: setting('embedOrigin'), shortLinkHost: setting('shortLinkHost'), mainDomain: setting('mainDomain') };
}

/** Region of the callable functions the page calls (the functions SDK's default, as shell/early-start.ts forms it). */
const CALLABLE_REGION = 'us-central1';

/**
 * The exact origins the page's back-end clients send their authorised requests to (auth, the document store, the
 * callable functions): the local cloud alone in a local build. The realtime database is left out: it speaks over a
 * WebSocket, which no CORS check concerns.
 */
export function backendOrigins(config: BuildConfig): string[] {
  if (config.cloudOrigin) return [config.cloudOrigin];
  return [
    'https://identitytoolkit.googleapis.com',
    'https://securetoken.googleapis.com',
    'https://firestore.googleapis.com',
    `https://${CALLABLE_REGION}-${config.webConfig.projectId}.cloudfunctions.net`,
  ];
}

/** The manifest the host's asset embedder reads (and does not embed). */
export function buildManifest(config: BuildConfig): string {
  const backend = { backendOrigins: backendOrigins(config) };
  return JSON.stringify(
    config.mode === 'local'
      ? { mode: 'local', cloudOrigin: config.cloudOrigin, ...backend }
      : { mode: 'production', ...backend },
  );
}
