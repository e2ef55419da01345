// The Realtime Database client. Created when the relay sign-in or a module
// that follows live sessions first needs it, not at start: the sign-in view
// needs only auth.
//
// The client lives on an app handle of its own, whose account tokens come
// from the page's auth with one difference: while auth is still restoring a
// stored account (its account lookup, a round trip), the connection's first
// authentication uses that account's stored token, when the early start has
// one (shell/early-start). The socket's opening and authentication then
// overlap the lookup instead of following it. Auth's restored account, or
// none, takes over the connection as soon as auth has restored (its token
// listener re-authenticates or signs the connection out); a token the service
// refuses makes the client reconnect with a token from auth itself.
import * as firebaseApp from 'firebase/app';
import { Component, type ComponentType } from '@firebase/component';
import { connectDatabaseEmulator, forceWebSockets, getDatabase, goOnline } from 'firebase/database';
import { app } from './firebase-app';
import { localCloudOrigin, webConfig } from './config';
import { takeEarlyDatabaseToken } from './early-start';

/** What the database client asks of auth (the SDK's internal auth interface). */
interface AuthTokens {
  getToken(forceRefresh?: boolean): Promise<{ accessToken: string } | null>;
  getUid(): string | null;
  addAuthTokenListener(listener: (token: string | null) => void): void;
  removeAuthTokenListener(listener: (token: string | null) => void): void;
}

/** Auth's tokens, with the early start's stored token for a connection made before auth has restored. */
export class DatabaseAuth implements AuthTokens {
  private restored = false;

  constructor(
    private readonly auth: AuthTokens,
    restoredAccount: Promise<void>,
    private readonly earlyToken: () => string | null,
  ) {
    void restoredAccount.then(
      () => (this.restored = true),
      () => (this.restored = true),
    );
  }

  async getToken(forceRefresh?: boolean): Promise<{ accessToken: string } | null> {
    if (!forceRefresh && !this.restored) {
      const accessToken = this.earlyToken();
      if (accessToken) return { accessToken };
    }
    return this.auth.getToken(forceRefresh);
  }

  getUid(): string | null {
    return this.auth.getUid();
  }

  addAuthTokenListener(listener: (token: string | null) => void): void {
    this.auth.addAuthTokenListener(listener);
  }

  removeAuthTokenListener(listener: (token: string | null) => void): void {
    this.auth.removeAuthTokenListener(listener);
  }
}

/**
 * The app SDK's component interface, which its own clients use to find each
 * other; its published types leave it out. The versions are pinned, and the
 * database tests fail should it change.
 */
interface AppComponents {
  _addOrOverwriteComponent(app: firebaseApp.FirebaseApp, component: Component): void;
  _getProvider(app: firebaseApp.FirebaseApp, name: 'auth-internal'): { getImmediate(): AuthTokens };
  _getProvider(app: firebaseApp.FirebaseApp, name: 'auth'): { getImmediate(): { authStateReady(): Promise<void> } };
}
const { _addOrOverwriteComponent, _getProvider } = firebaseApp as unknown as AppComponents;

const databaseApp = firebaseApp.initializeApp(webConfig, 'database');
_addOrOverwriteComponent(
  databaseApp,
  new Component(
    'auth-internal' as never,
    () =>
      new DatabaseAuth(
        _getProvider(app, 'auth-internal').getImmediate(),
        _getProvider(app, 'auth').getImmediate().authStateReady(),
        takeEarlyDatabaseToken,
      ) as never,
    'PRIVATE' as ComponentType,
  ),
);

if (localCloudOrigin) {
  // The local cloud speaks WebSockets only; never fall back to long-polling.
  forceWebSockets();
}
export const database = getDatabase(databaseApp);

if (localCloudOrigin) {
  const { hostname, port } = new URL(localCloudOrigin);
  connectDatabaseEmulator(database, hostname, Number(port));
}

/**
 * Starts the connection now instead of at the first listen: with a stored
 * account the socket opens and authenticates while auth restores, so the
 * live marks' listens go out as soon as the course list has them.
 */
export function openDatabaseConnection(): void {
  goOnline(database);
}
