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

export interface BuildConfig {
  mode: 'local' | 'production';
  webConfig: WebConfig;
  relayPageUrl: string;
  /** Origin of the local cloud, or null for production builds. */
  cloudOrigin: string | null;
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
  };
}

/** The manifest the host's asset embedder reads (and does not embed). */
export function buildManifest(config: BuildConfig): string {
  return JSON.stringify(
    config.mode === 'local' ? { mode: 'local', cloudOrigin: config.cloudOrigin } : { mode: 'production' },
  );
}
