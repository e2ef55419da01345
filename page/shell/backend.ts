// The back-end clients. The app handle and the Authentication client are
// created when the page starts; the Firestore, Realtime Database and
// Functions clients each live in a module of their own that is evaluated
// the first time something uses it (the build treats those modules as free
// of side effects, so an unused re-export here does not pull them in), which
// keeps their SDKs out of the entry chunk.
import { browserLocalPersistence, connectAuthEmulator, initializeAuth } from 'firebase/auth';
import { localCloudOrigin } from './config';
import { app } from './firebase-app';

export { app };

// initializeAuth instead of getAuth: getAuth installs the popup/redirect
// resolver, which loads a third-party script in WebKit-based views. The
// account persists in local storage so a student stays signed in across
// restarts. Not IndexedDB: opening it held every start back by 150–300 ms
// before the first view could show, and the SDK then reads it again every
// 800 ms for as long as the page lives, to follow other tabs this
// single-window app does not have.
export const auth = initializeAuth(app, { persistence: browserLocalPersistence });

if (localCloudOrigin) {
  connectAuthEmulator(auth, localCloudOrigin, { disableWarnings: true });
}

export { firestore } from './firestore-client';

/**
 * The Firestore client and the SDK functions that go with it, loaded on
 * first use: the page's readers and writers of documents await this rather
 * than import the SDK, so that nothing on the way to the course list's first
 * cards waits for it to load.
 */
export const loadFirestore = () => import('./firestore-client');
export { database } from './database-client';
export { functions } from './functions-client';
