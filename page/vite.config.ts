import { defineConfig, loadEnv, type Plugin } from 'vite';
import solid from 'vite-plugin-solid';
import tailwindcss from '@tailwindcss/vite';
import { buildManifest, localBuildConfig, productionBuildConfig, type BuildConfig } from './build-config';

/** Writes dist/tvr-build.json, which tells the host's embedder what kind of build this is. */
function buildManifestPlugin(config: BuildConfig): Plugin {
  return {
    name: 'tvr-build-manifest',
    apply: 'build',
    generateBundle() {
      this.emitFile({ type: 'asset', fileName: 'tvr-build.json', source: buildManifest(config) + '\n' });
    },
  };
}

/**
 * The desktop host's content-security policy, less the script hashes it adds
 * (with hashes present it ignores 'unsafe-inline', so 'self' alone is the
 * same rule here). The preview server sends it so that browser tests run the
 * built page under the rules it meets in the app.
 */
function hostPolicy(cloudOrigin: string | null): string {
  const loopback = cloudOrigin ? ` ${cloudOrigin} ${cloudOrigin.replace(/^http/, 'ws')}` : '';
  // The local cloud also serves the local build's video stand-in: its player pages and media files.
  const videoStandIn = cloudOrigin ? ` ${cloudOrigin}` : '';
  return [
    "default-src 'self'",
    `frame-src https://www.youtube.com${videoStandIn}`,
    "script-src 'self' https://www.youtube.com https://s.ytimg.com https://*.firebaseio.com",
    `connect-src 'self' https: wss:${loopback}`,
    'font-src https://fonts.gstatic.com',
    "style-src 'self' 'unsafe-inline' https://fonts.googleapis.com",
    "img-src 'self' data: https: blob:",
    `media-src blob: 'self' https://*.googlevideo.com https://*.youtube.com${videoStandIn}`,
    "form-action 'none'",
  ].join('; ');
}

export default defineConfig(({ mode, isPreview }) => {
  // Only an explicit production mode builds against the deployment; every
  // other mode (loopback, development, test) uses the local cloud. Previewing
  // serves an existing dist/ and needs no settings.
  const config =
    mode === 'production' && !isPreview
      ? productionBuildConfig(loadEnv(mode, process.cwd(), 'VITE_'))
      : localBuildConfig();
  return {
    plugins: [solid(), tailwindcss(), buildManifestPlugin(config)],
    define: {
      __TVR_WEB_CONFIG__: JSON.stringify(config.webConfig),
      __TVR_RELAY_PAGE_URL__: JSON.stringify(config.relayPageUrl),
      __TVR_CLOUD_ORIGIN__: JSON.stringify(config.cloudOrigin),
      __TVR_VIDEO_SERVICE__: JSON.stringify(config.videoService),
    },
    build: {
      outDir: 'dist',
      emptyOutDir: true,
      target: 'es2022',
      // The entry document names exactly one script and one style sheet; views
      // are loaded by the entry module on first show.
      modulePreload: false,
      assetsDir: 'assets',
      rollupOptions: {
        // The modules that create the Firestore, database and functions
        // clients matter only through their exports: where nothing uses
        // them they are left out, so the entry carries auth alone.
        treeshake: { moduleSideEffects: (id) => !/\/shell\/(firestore|database|functions)-client\.ts$/.test(id) },
      },
    },
    preview: {
      host: '127.0.0.1',
      port: 4173,
      strictPort: true,
      headers: { 'Content-Security-Policy': hostPolicy(config.cloudOrigin) },
    },
    test: {
      include: ['tests/unit/**/*.test.{ts,tsx}'],
      environment: 'jsdom',
      pool: 'forks',
      poolOptions: { forks: { maxForks: 2, minForks: 1 } },
      globalSetup: ['tests/unit/global-setup.ts'],
      setupFiles: ['tests/unit/setup.ts'],
      testTimeout: 30000,
      hookTimeout: 60000,
    },
  };
});
