// The Firestore client (the lite one: one-time reads and simple writes over
// plain REST, nothing kept on disk), with the SDK functions its readers and
// writers use. Loaded the first time a read or write needs it (loadFirestore,
// shell/backend), not at start: the sign-in view needs only auth, and the
// course list's cards are drawn from the launch's own reads
// (shell/early-start) before any of it has loaded.
import { connectFirestoreEmulator, getFirestore } from 'firebase/firestore/lite';
import { app } from './firebase-app';
import { localCloudOrigin } from './config';

export {
  arrayRemove,
  arrayUnion,
  collection,
  deleteField,
  doc,
  FieldPath,
  getDoc,
  getDocs,
  query,
  setDoc,
  Timestamp,
  updateDoc,
  where,
} from 'firebase/firestore/lite';

export const firestore = getFirestore(app);

if (localCloudOrigin) {
  const { hostname, port } = new URL(localCloudOrigin);
  connectFirestoreEmulator(firestore, hostname, Number(port));
}
