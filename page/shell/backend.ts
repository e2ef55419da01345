// The back-end clients. The app handle and the Authentication client are
// created when the page starts; the Firestore, Realtime Database and
// Functions clients each live in a module of their own that is evaluated
// the first time something uses it (the build treats those modules as free
// of side effects, so an unused re-export here does not pull them in), which
// keeps their SDKs out of the entry chunk.
import { browserLocalPersistence, connectAuthEmulator, indexedDBLocalPersistence, initializeAuth } from 'firebase/auth';
import { localCloudOrigin } from './config';
import { app } from './firebase-app';

export { app };

// initializeAuth instead of getAuth: getAuth installs the popup/redirect
// resolver, which loads a third-party script in WebKit-based views. The
// account persists in IndexedDB (local storage as fallback) so a student
// stays signed in across restarts.
export const auth = initializeAuth(app, {
  persistence: [indexedDBLocalPersistence, browserLocalPersistence],
});

if (localCloudOrigin) {
  connectAuthEmulator(auth, localCloudOrigin, { disableWarnings: true });
}

export { firestore } from './firestore-client';
export { database } from './database-client';
export { functions } from './functions-client';
