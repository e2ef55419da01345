// The Firestore client (the lite one: one-time reads and simple writes over
// plain REST, nothing kept on disk). Created the first time a module that
// reads courses is loaded, not at start: the sign-in view needs only auth.
import { connectFirestoreEmulator, getFirestore } from 'firebase/firestore/lite';
import { app } from './firebase-app';
import { localCloudOrigin } from './config';

export const firestore = getFirestore(app);

if (localCloudOrigin) {
  const { hostname, port } = new URL(localCloudOrigin);
  connectFirestoreEmulator(firestore, hostname, Number(port));
}
