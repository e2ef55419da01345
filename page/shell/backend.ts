// The back-end clients, created once, in this order, when the page starts.
import { initializeApp } from 'firebase/app';
import {
  browserLocalPersistence,
  connectAuthEmulator,
  indexedDBLocalPersistence,
  initializeAuth,
} from 'firebase/auth';
import { connectFirestoreEmulator, getFirestore } from 'firebase/firestore/lite';
import { connectDatabaseEmulator, forceWebSockets, getDatabase } from 'firebase/database';
import { connectFunctionsEmulator, getFunctions } from 'firebase/functions';
import { localCloudOrigin, webConfig } from './config';

export const app = initializeApp(webConfig);

// initializeAuth instead of getAuth: getAuth installs the popup/redirect
// resolver, which loads a third-party script in WebKit-based views. The
// account persists in IndexedDB (local storage as fallback) so a student
// stays signed in across restarts.
export const auth = initializeAuth(app, {
  persistence: [indexedDBLocalPersistence, browserLocalPersistence],
});

// The lite client: one-time reads and simple writes over plain REST, nothing
// kept on disk.
export const firestore = getFirestore(app);

if (localCloudOrigin) {
  // The local cloud speaks WebSockets only; never fall back to long-polling.
  forceWebSockets();
}
export const database = getDatabase(app);

export const functions = getFunctions(app);

if (localCloudOrigin) {
  const { hostname, port } = new URL(localCloudOrigin);
  const portNumber = Number(port);
  connectAuthEmulator(auth, localCloudOrigin, { disableWarnings: true });
  connectFirestoreEmulator(firestore, hostname, portNumber);
  connectDatabaseEmulator(database, hostname, portNumber);
  connectFunctionsEmulator(functions, hostname, portNumber);
}
